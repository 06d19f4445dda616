// The map view's object editing: the add-object mode's release, the
// context menu's "Add object" and "Edit", and the object dialog they open.
#include <QMenu>

#include "mapapp/MapDoc.h"
#include "mapapp/ui/DlgEditObj.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GeoObj.h"
#include "maplayers/Gmap.h"
#include "platform/MessageBox.h"
#include "platform/ui/ChildFrame.h"

namespace {
// The position of an object in a layer's list, -1 when the layer lacks it.
int IndexIn(QZ_Gmap* layer, const QZ_GeoObj* object) {
  for (int i = 0; layer && i < layer->GetObjectCount(); ++i)
    if (layer->GetObjectAt(i) == object) return i;
  return -1;
}

// Whether the document still lists the layer.
bool Holds(CTerrovaDoc* doc, const QZ_Gmap* layer) {
  for (int list = 0; layer && list < CTerrovaDoc::kListCount; ++list)
    for (const QZ_MapLayer& l : doc->Layers(list))
      if (l.layer.get() == layer) return true;
  return false;
}
}  // namespace

void CTerrovaView::AddObjectCommands() {
  OnCommand(ID_MAP_EDIT_OBJECT, [this] { EditHoveredObject(); });
  OnUpdateCommand(ID_MAP_EDIT_OBJECT, [this](platform::CmdUI& ui) { ui.Enable(CanEditHovered()); });
}

int CTerrovaView::AddObjectAt(int x, int y) {
  CTerrovaDoc* doc = GetDoc();
  QZ_Gmap* layer = doc ? doc->ActiveLayer() : nullptr;
  if (!layer || layer->GetObjectCount() < 1) return -1;
  double lon = 0, lat = 0;
  if (!LonLatAt(x, y, &lon, &lat)) return -1;
  QZ_GeoObj* copy = layer->GetObjectAt(layer->GetObjectCount() - 1)->Clone();
  if (!copy) {
    platform::MessageBox::Show("Out of memory!!");
    return -1;
  }
  copy->SetPosition(float(lon), float(lat));
  layer->AddObject(copy);
  ++layer->editCount;
  CDlgEditObj dlg(layer, copy, this);
  if (dlg.DoModal() == platform::IDOK) {
    doc->SetModifiedFlag(true);
    doc->UpdateAllViews(nullptr, kMapHintLayers);
    return 1;
  }
  // Cancelled: the layer's last object goes again.
  layer->RemoveObject(layer->GetObjectCount() - 1);
  ++layer->editCount;
  if (dlg.Changed()) doc->SetModifiedFlag(true);
  // Objects may have gone: the views drop what they point at.
  doc->UpdateAllViews(nullptr, kMapHintLayers);
  return 0;
}

void CTerrovaView::NoteHovered(int x, int y) {
  hovered_ = nullptr;
  CTerrovaDoc* doc = GetDoc();
  if (!doc) return;
  if (dirty_ || cache_.isNull()) {
    cache_ = Picture(width(), height());  // the layers' drawn positions follow the view
    dirty_ = false;
  }
  const platform::POINT l = LogicalPoint(x, y);
  hovered_ = doc->FindObjectsNear(l.x, l.y);
}

bool CTerrovaView::CanEditHovered() const {
  CTerrovaDoc* doc = GetDoc();
  if (!doc || !hovered_ || hovered_ != selected_) return false;
  QZ_Gmap* layer = doc->PickedLayer();
  return Holds(doc, layer) && IndexIn(layer, hovered_) >= 0;
}

void CTerrovaView::EditHoveredObject() {
  if (!CanEditHovered()) return;
  CTerrovaDoc* doc = GetDoc();
  QZ_Gmap* layer = doc->PickedLayer();
  CDlgEditObj dlg(layer, hovered_, this);
  dlg.DoModal();
  // Saved texts stay saved, and copies added or objects removed stay so,
  // whichever way the dialog closed.
  if (dlg.Changed()) {
    doc->SetModifiedFlag(true);
    doc->UpdateAllViews(nullptr, kMapHintLayers);
  }
}

void CTerrovaView::FillObjectMenu(QMenu& menu) {
  menu.addSeparator();
  struct Item {
    int id;
    const char* text;
  };
  static const Item items[] = {{ID_MAP_ADD_OBJECT, "Add object"}, {ID_MAP_EDIT_OBJECT, "Edit"}};
  for (const Item& it : items) {
    // "Add object" is the frame's command, "Edit" the view's own.
    platform::CmdUI ui;
    ui.id = it.id;
    platform::CommandTarget* target = it.id == ID_MAP_EDIT_OBJECT
                                          ? static_cast<platform::CommandTarget*>(this)
                                          : static_cast<platform::CommandTarget*>(GetParentFrame());
    if (target) target->OnUpdateCmdUI(ui);
    QAction* a = menu.addAction(QString::fromUtf8(it.text));
    a->setData(it.id);
    a->setEnabled(target && ui.enabled);
    if (ui.checkable) {
      a->setCheckable(true);
      a->setChecked(ui.check != 0);
    }
    const int id = it.id;
    connect(a, &QAction::triggered, this, [this, id] {
      if (id == ID_MAP_EDIT_OBJECT)
        OnCmdMsg(id);
      else if (platform::MdiChildFrame* f = GetParentFrame())
        f->OnCmdMsg(id);
    });
  }
}
