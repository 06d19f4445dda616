/*
 * Shows the document's layer lists as a two-level tree and sends every check, selection, move and
 * delete back to the document. Rebuild stores layer pointers and numbers in the items' data roles,
 * and the handlers read them from there, so the items hold no state of their own. While Rebuild
 * runs, building_ mutes the two signal handlers, which would otherwise take the filling of the
 * tree for user input. A user's change goes to the document first, then to the other views through
 * UpdateAllViews; changes made elsewhere come in through OnUpdate.
 */
#include "mapapp/ui/LayerTree.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <algorithm>

#include "mapapp/BaseMap.h"
#include "faults/GmapProfile.h"
#include "mapapp/MapDoc.h"
#include "app/QZ_Frame.h"
#include "maplayers/Gmap.h"
#include "platform/ui/BackgroundJob.h"

namespace {
// The layer's bare pointer, not owned: the document keeps the layer, so an item must not outlive a
// change of the lists without a Rebuild.
constexpr int kLayerRole = Qt::UserRole + 1;
// The added 1 keeps group 0 apart from items without this role, whose missing value reads as 0.
constexpr int kGroupRole = Qt::UserRole + 2;  // 1 + the document's group number
// Offset for the same reason: part 0 is stored as 1, and 0 means "not a part".
constexpr int kPartRole = Qt::UserRole + 3;   // 1 + the base map's part (data file slot)
}  // namespace

CLayerTreeView::CLayerTreeView(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("LayerTree"));
  setHeaderLabel(QStringLiteral("Layers"));
  setMinimumWidth(160);
  // Qt sends itemChanged for any change of an item's data, from code as well as from a click, so
  // the handler has to sort out which ones matter.
  connect(this, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int column) { OnItemChanged(item, column); });
  connect(this, &QTreeWidget::currentItemChanged, this, [this] { OnSelected(); });
}

CTerrovaDoc* CLayerTreeView::GetDoc() const { return dynamic_cast<CTerrovaDoc*>(GetDocument()); }

// The hint is tested bit by bit, so a combined hint rebuilds when one of its bits asks for it; 0
// and kMapHintAddedFile are compared as whole values.
void CLayerTreeView::OnUpdate(platform::View*, long hint, void*) {
  if (hint == 0 || (hint & kMapHintLayers) || (hint & kMapHintTree) || (hint & kHintBuildTree) ||
      hint == kMapHintAddedFile)
    Rebuild();
}

// An item without the role gives a null pointer here, which is how groups and "Empty" lines are
// told from layers. The cast back from void* is right only because the pointers were stored as
// QZ_Gmap*, hence the casts of the base map in Rebuild.
QZ_Gmap* CLayerTreeView::LayerOf(QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  return static_cast<QZ_Gmap*>(item->data(0, kLayerRole).value<void*>());
}

void CLayerTreeView::Rebuild() {
  CTerrovaDoc* doc = GetDoc();
  // Must be set before clear(): clearing, checking and selecting items all emit signals.
  building_ = true;
  // Kept to find the selection again. It is only compared with the new items' layers, never
  // dereferenced, as the layer may have left the document by now.
  QZ_Gmap* current = LayerOf(currentItem());
  clear();
  if (doc) {
    auto group = [&](const char* text, int number) {
      auto* g = new QTreeWidgetItem(this, QStringList(QString::fromUtf8(text)));
      g->setData(0, kGroupRole, number + 1);
      g->setFlags(g->flags() | Qt::ItemIsUserCheckable);
      g->setCheckState(0, doc->GroupSwitch(number) > 0 ? Qt::Checked : Qt::Unchecked);
      g->setExpanded(true);
      return g;
    };
    // The items follow the order of the document's list, which is the order MoveCurrent changes. A
    // layer without a title is shown by its path.
    auto layersOf = [&](QTreeWidgetItem* g, const std::vector<QZ_MapLayer>& list, bool empty) {
      for (const QZ_MapLayer& l : list) {
        auto* item = new QTreeWidgetItem(g);
        std::string title = l.layer->GetTitle();
        if (title.empty()) title = l.layer->GetPath();
        item->setText(0, QString::fromStdString(title));
        item->setData(0, kLayerRole, QVariant::fromValue<void*>(l.layer.get()));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, l.layer->IsVisible() ? Qt::Checked : Qt::Unchecked);
        if (l.layer.get() == current) setCurrentItem(item);
      }
      if (empty && g->childCount() == 0)
        new QTreeWidgetItem(g, QStringList(QStringLiteral("Empty")));
    };
    auto layers = [&](QTreeWidgetItem* g, int list, bool empty) {
      layersOf(g, doc->Layers(list), empty);
    };
    // The base map's named parts (the current level's data files, at most
    // nine) stand for the base map; their boxes show and hide each file.
    QTreeWidgetItem* base = group("Base Map", CTerrovaDoc::kGroupBaseMap);
    // All parts carry the same base map pointer and differ only in kPartRole.
    if (CBaseMap* bm = doc->GetBaseMap())
      for (int p = 0; p < std::min(bm->PartCount(), 9); ++p) {
        const std::string name = bm->PartName(p);
        // A name over 12 characters keeps its tail, where files of one set tend to differ:
        // "relief_N30E100.dat" has 18, so substr(6) gives " .._N30E100.dat".
        auto* item = new QTreeWidgetItem(
            base, QStringList(QString::fromStdString(
                      " .." + (name.size() > 12 ? name.substr(name.size() - 12) : name))));
        item->setData(0, kLayerRole, QVariant::fromValue<void*>(static_cast<QZ_Gmap*>(bm)));
        item->setData(0, kPartRole, p + 1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Checked only when both the whole base map and this part are shown; hiding the base map
        // clears the boxes but leaves the slot switches alone.
        item->setCheckState(0, bm->IsVisible() && bm->SlotShown(p) ? Qt::Checked : Qt::Unchecked);
        // Every part would match the current layer, so the test of currentItem() lets the first
        // one win.
        if (static_cast<QZ_Gmap*>(bm) == current && !currentItem()) setCurrentItem(item);
      }
    layers(group("Terrain", CTerrovaDoc::kGroupTerrain), CTerrovaDoc::kTerrain, true);
    layers(group("Base Image", CTerrovaDoc::kGroupBaseImages), CTerrovaDoc::kBaseImages, true);
    {
      // The section list: each section's profile layer by its name, with
      // its ends.
      QTreeWidgetItem* sections = group("Section", CTerrovaDoc::kGroupSections);
      for (const QZ_MapSection& s : doc->Sections()) {
        auto* item = new QTreeWidgetItem(
            sections, QStringList(QString::asprintf("%s: %.3f,%.3f - %.3f,%.3f", s.name.c_str(),
                                                    s.lo1, s.la1, s.lo2, s.la2)));
        // A section without a profile stays listed by its name and ends, but selecting it makes no
        // layer active.
        if (!s.profile) continue;
        QZ_Gmap* layer = s.profile.get();
        item->setData(0, kLayerRole, QVariant::fromValue<void*>(layer));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, layer->IsVisible() ? Qt::Checked : Qt::Unchecked);
        if (layer == current) setCurrentItem(item);
      }
      if (sections->childCount() == 0)
        new QTreeWidgetItem(sections, QStringList(QStringLiteral("Empty")));
    }
    // The built-in layers head the object maps.
    QTreeWidgetItem* objectMaps = group("Object Map", CTerrovaDoc::kGroupObjectMaps);
    layersOf(objectMaps, doc->BuiltInLayers(), false);
    layers(objectMaps, CTerrovaDoc::kObjectMaps, false);
    // The groups' images, and one image for every item below them.
    static const int groupImage[CTerrovaDoc::kGroupCount] = {0, 2, 1, 1, 3};
    // The image table is indexed by group number, read back by taking off the stored 1. Setting an
    // icon emits itemChanged too, so this loop runs while building_ is still true.
    for (int i = 0; i < topLevelItemCount(); ++i) {
      QTreeWidgetItem* g = topLevelItem(i);
      const int number = g->data(0, kGroupRole).toInt() - 1;
      if (number >= 0 && number < CTerrovaDoc::kGroupCount)
        g->setIcon(0, TreeImage(groupImage[number]));
      for (int k = 0; k < g->childCount(); ++k) g->child(k)->setIcon(0, TreeImage(4));
    }
  }
  // The reselected item did not reach OnSelected, so a rebuild leaves the document's active layer
  // and the options as they were.
  building_ = false;
}

// The images are static and built on first use. They are QPixmaps, so the first call needs a
// running GUI application and belongs on the GUI thread. An index outside 0 to 4 gives an empty
// icon.
QIcon CLayerTreeView::TreeImage(int index) {
  // Drawn once: a globe with its graticule, a framed picture, a mountain,
  // scattered points and a small leaf square, on white made transparent.
  static QIcon images[5];
  if (index < 0 || index > 4) return {};
  if (images[index].isNull()) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    switch (index) {
      case 0:
        p.setPen(QPen(QColor(0, 70, 160), 1));
        p.setBrush(QColor(150, 200, 255));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        // Same centre as the globe (4.5 + 7 / 2 = 8) but narrower, so its sides read as two
        // meridians.
        p.drawEllipse(QRectF(4.5, 1.5, 7, 13));
        break;
      case 1:
        p.setPen(QPen(QColor(90, 60, 20), 1));
        p.setBrush(QColor(255, 230, 160));
        // The edges lie on half coordinates, so the one-pixel pen fills whole pixels and stays
        // sharp under antialiasing.
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 150, 60));
        p.drawPolygon(QPolygonF({QPointF(2.5, 12.5), QPointF(7, 6), QPointF(11, 12.5)}));
        p.setBrush(QColor(230, 120, 30));
        p.drawEllipse(QRectF(10, 4, 3, 3));
        break;
      case 2:
        p.setPen(QPen(QColor(80, 50, 20), 1));
        p.setBrush(QColor(170, 120, 60));
        p.drawPolygon(QPolygonF({QPointF(0.5, 14.5), QPointF(6, 3.5), QPointF(9, 8),
                                 QPointF(11, 5.5), QPointF(15.5, 14.5)}));
        break;
      case 3:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 30, 30));
        for (const QPointF c : {QPointF(4, 4), QPointF(11, 5), QPointF(6, 11), QPointF(12, 12)})
          p.drawEllipse(c, 2.2, 2.2);
        break;
      default:
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(QColor(220, 220, 220));
        p.drawRect(QRectF(4.5, 4.5, 7, 7));
        break;
    }
    // The painter has to let go of the pixmap before the icon takes it.
    p.end();
    images[index] = QIcon(pm);
  }
  return images[index];
}

QTreeWidgetItem* CLayerTreeView::GroupItem(const std::string& text) const {
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (topLevelItem(i)->text(0).toStdString() == text) return topLevelItem(i);
  return nullptr;
}

// Runs after the current item has changed, by mouse, keyboard or SelectFirstHitLayer. Going from
// one base map part to another keeps the same layer and ends at the comparison below.
void CLayerTreeView::OnSelected() {
  if (building_) return;
  CTerrovaDoc* doc = GetDoc();
  if (!doc) return;
  // Groups and "Empty" items have no layer: none is active then.
  QZ_Gmap* layer = LayerOf(currentItem());
  if (layer == doc->ActiveLayer()) return;  // the same layer: nothing rebuilt
  doc->SetActiveLayer(layer);
  if (layer) layer->refreshRows[0] = -1;  // the options are shown anew
  if (QZ_Frame* f = Frame()) f->ShowLayerOptions(1);
}

bool CLayerTreeView::SelectFirstHitLayer(QZ_Gmap* hit) {
  if (!hit) return false;
  // Groups first, then their items, as the tree shows them.
  for (int g = 0; g < topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = topLevelItem(g);
    for (int i = 0; i < group->childCount(); ++i)
      if (LayerOf(group->child(i)) == hit) {
        // This emits currentItemChanged, and OnSelected does the rest. If the item was current
        // already, no signal comes and the result is still true. For the base map the first part
        // is taken.
        setCurrentItem(group->child(i));
        return true;
      }
  }
  return false;
}

// The tree may sit several widgets deep inside the frame, so the parents are climbed; null when
// none of them is a frame.
QZ_Frame* CLayerTreeView::Frame() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* f = dynamic_cast<QZ_Frame*>(w)) return f;
  return nullptr;
}

void CLayerTreeView::focusInEvent(QFocusEvent* e) {
  QTreeWidget::focusInEvent(e);
  // The layer's options come forward, as they are.
  if (QZ_Frame* f = Frame()) f->ShowLayerOptions(0);
}

bool CLayerTreeView::DeleteCurrent() {
  CTerrovaDoc* doc = GetDoc();
  QZ_Gmap* layer = LayerOf(currentItem());
  if (!doc || !layer) return false;
  bool section = false;
  // Asked before RemoveLayer, while the layer is still in the document's lists.
  for (const QZ_MapSection& s : doc->Sections()) section |= s.profile.get() == layer;
  // A job of the map may read the layer: it ends first.
  if (!platform::BackgroundJob::AskToStopFor(doc)) return false;
  // A refusal leaves the document unmodified and the views untouched.
  if (!doc->RemoveLayer(layer)) return false;
  doc->SetModifiedFlag(true);
  // A section's panel goes from the "Section" page too.
  doc->UpdateAllViews(nullptr, section ? kMapHintSection : kMapHintLayers);
  return true;
}

// The search covers groups and base map parts as well, by their shown text: "Section" can find the
// group, and a part answers only to its shortened " .." name.
QTreeWidgetItem* CLayerTreeView::FindItem(const std::string& title) const {
  const QList<QTreeWidgetItem*> found =
      findItems(QString::fromStdString(title), Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

// A real change of the box emits itemChanged at once, so OnItemChanged has updated the document
// before this returns; setting the state it already has does nothing.
void CLayerTreeView::SetShown(QTreeWidgetItem* item, bool shown) {
  if (item) item->setCheckState(0, shown ? Qt::Checked : Qt::Unchecked);
}

// Each branch first compares the box with the document and returns when they agree. That drops
// changes of text or icon and keeps the document from being marked modified for nothing.
void CLayerTreeView::OnItemChanged(QTreeWidgetItem* item, int) {
  if (building_) return;
  CTerrovaDoc* doc = GetDoc();
  if (!doc) return;
  const bool shown = item->checkState(0) == Qt::Checked;
  // Sections and their group change the "Section" page too.
  bool sections = false;
  // Parts are tested before layers because they carry the base map's pointer too; the next branch
  // would switch the whole base map instead of one file.
  if (const int part = item->data(0, kPartRole).toInt(); part > 0) {
    // A part of the base map: its data file is drawn while checked; a
    // checked part shows the base map.
    CBaseMap* bm = doc->GetBaseMap();
    if (!bm || LayerOf(item) != static_cast<QZ_Gmap*>(bm)) return;
    // The visibility test matters when the base map is hidden and the slot is on: the box is
    // unchecked, and checking it finds the slot already equal to shown, yet the base map still has
    // to be made visible.
    if ((bm->SlotShown(part - 1) != 0) == shown && (!shown || bm->IsVisible())) return;
    bm->SetSlotShown(part - 1, shown ? 1 : 0);
    if (shown) bm->SetVisible(1);
  } else if (QZ_Gmap* layer = LayerOf(item)) {
    if ((layer->IsVisible() != 0) == shown) return;
    layer->SetVisible(shown ? 1 : 0);
    for (const QZ_MapSection& s : doc->Sections()) sections |= s.profile.get() == layer;
  } else if (const int g = item->data(0, kGroupRole).toInt(); g > 0) {
    if ((doc->GroupSwitch(g - 1) > 0) == shown) return;
    doc->SetGroupSwitch(g - 1, shown ? 1 : 0);
    sections = g - 1 == CTerrovaDoc::kGroupSections;
  } else {
    return;
  }
  doc->SetModifiedFlag(true);
  // The clicked box already shows the new state, so the tree names itself as the sender.
  doc->UpdateAllViews(this, kMapHintRedraw | (sections ? 0x20 : 0));
}

// A negative step goes towards the head of the list. False means nothing moved, and the key press
// then goes on to the tree widget.
bool CLayerTreeView::MoveCurrent(int step) {
  CTerrovaDoc* doc = GetDoc();
  QZ_Gmap* layer = LayerOf(currentItem());
  if (!doc || !layer) return false;
  // A section moves within the section list: its panel moves with it.
  const bool section = doc->MoveSection(layer, step);
  if (!section && !doc->MoveLayer(layer, step)) return false;
  doc->SetModifiedFlag(true);
  // Puts the items in the new order and selects the moved layer again by its pointer, so repeated
  // key presses keep moving the same layer.
  Rebuild();
  doc->UpdateAllViews(this, section ? kMapHintSection : kMapHintRedraw);
  return true;
}

// Alt is tested as one bit, so it may come with other modifiers, while Delete must come alone. A
// key whose action returns false falls through to the normal tree navigation.
void CLayerTreeView::keyPressEvent(QKeyEvent* e) {
  if (e->modifiers() & Qt::AltModifier) {
    if (e->key() == Qt::Key_Up && MoveCurrent(-1)) return;
    if (e->key() == Qt::Key_Down && MoveCurrent(+1)) return;
    if (e->key() == Qt::Key_Home && MoveCurrent(-100)) return;
    if (e->key() == Qt::Key_End && MoveCurrent(+100)) return;
  }
  if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::NoModifier && DeleteCurrent()) return;
  QTreeWidget::keyPressEvent(e);
}
