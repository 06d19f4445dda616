#include "mapapp/ui/LayerTree.h"

#include <QKeyEvent>

#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "maplayers/Gmap.h"

namespace {
constexpr int kLayerRole = Qt::UserRole + 1;
}

CLayerTreeView::CLayerTreeView(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("LayerTree"));
  setHeaderLabel(QStringLiteral("Layers"));
  setMinimumWidth(160);
  connect(this, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int column) { OnItemChanged(item, column); });
}

CTerrovaDoc* CLayerTreeView::GetDoc() const { return dynamic_cast<CTerrovaDoc*>(GetDocument()); }

void CLayerTreeView::OnUpdate(platform::View*, long hint, void*) {
  if (hint == 0 || (hint & kMapHintLayers) || hint == kMapHintAddedFile) Rebuild();
}

QZ_Gmap* CLayerTreeView::LayerOf(QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  return static_cast<QZ_Gmap*>(item->data(0, kLayerRole).value<void*>());
}

void CLayerTreeView::Rebuild() {
  CTerrovaDoc* doc = GetDoc();
  building_ = true;
  QZ_Gmap* current = LayerOf(currentItem());
  clear();
  if (doc) {
    static const char* const names[] = {"Base images", "Terrain", "Object maps"};
    for (int list : {CTerrovaDoc::kObjectMaps, CTerrovaDoc::kBaseImages, CTerrovaDoc::kTerrain}) {
      auto* branch = new QTreeWidgetItem(this, QStringList(QString::fromUtf8(names[list])));
      for (QZ_MapLayer& l : doc->Layers(list)) {
        auto* item = new QTreeWidgetItem(branch);
        std::string title = l.layer->GetTitle();
        if (title.empty()) title = l.layer->GetPath();
        item->setText(0, QString::fromStdString(title));
        item->setData(0, kLayerRole, QVariant::fromValue<void*>(l.layer.get()));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, l.layer->IsVisible() ? Qt::Checked : Qt::Unchecked);
        if (l.layer.get() == current) setCurrentItem(item);
      }
      branch->setExpanded(true);
    }
    if (CBaseMap* bm = doc->GetBaseMap()) {
      auto* item = new QTreeWidgetItem(this, QStringList(QStringLiteral("Base map")));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, bm->IsVisible() ? Qt::Checked : Qt::Unchecked);
      item->setData(0, Qt::UserRole + 2, 1);
    }
  }
  building_ = false;
}

QTreeWidgetItem* CLayerTreeView::FindItem(const std::string& title) const {
  const QList<QTreeWidgetItem*> found =
      findItems(QString::fromStdString(title), Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

void CLayerTreeView::SetShown(QTreeWidgetItem* item, bool shown) {
  if (item) item->setCheckState(0, shown ? Qt::Checked : Qt::Unchecked);
}

void CLayerTreeView::OnItemChanged(QTreeWidgetItem* item, int) {
  if (building_) return;
  CTerrovaDoc* doc = GetDoc();
  if (!doc) return;
  const bool shown = item->checkState(0) == Qt::Checked;
  if (QZ_Gmap* layer = LayerOf(item)) {
    if ((layer->IsVisible() != 0) == shown) return;
    layer->SetVisible(shown ? 1 : 0);
  } else if (item->data(0, Qt::UserRole + 2).toInt() == 1 && doc->GetBaseMap()) {
    doc->GetBaseMap()->SetVisible(shown ? 1 : 0);
  } else {
    return;
  }
  doc->SetModifiedFlag(true);
  doc->UpdateAllViews(this, kMapHintRedraw);
}

bool CLayerTreeView::MoveCurrent(int step) {
  CTerrovaDoc* doc = GetDoc();
  QZ_Gmap* layer = LayerOf(currentItem());
  if (!doc || !layer || !doc->MoveLayer(layer, step)) return false;
  doc->SetModifiedFlag(true);
  Rebuild();
  doc->UpdateAllViews(this, kMapHintRedraw);
  return true;
}

void CLayerTreeView::keyPressEvent(QKeyEvent* e) {
  if (e->modifiers() & Qt::AltModifier) {
    if (e->key() == Qt::Key_Up && MoveCurrent(-1)) return;
    if (e->key() == Qt::Key_Down && MoveCurrent(+1)) return;
  }
  QTreeWidget::keyPressEvent(e);
}
