// The base map's zoom levels as the map view and the frame use them: the
// zoom-in click and the zoom list narrow or widen the base map's view
// record, and the view then shows the new record fitted into its window.
#include <algorithm>

#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapView.h"

void CTerrovaView::ShowViewRecord() {
  ZoomFit(true);
  dirty_ = true;
  update();
}

int CTerrovaView::ZoomInClick(int x, int y) {
  CTerrovaDoc* doc = GetDoc();
  CBaseMap* bm = doc ? doc->GetBaseMap() : nullptr;
  double lon = 0, lat = 0;
  if (!bm || !PositionAt(x, y, &lon, &lat)) return 0;
  const int step =
      levelZoom_ ? std::min(zoomLevel_, bm->LastLevel()) - bm->CurrentLevel() : zoomStep_;
  if (step <= 0 || !bm->ZoomAt(lon, lat, step)) return 0;
  // Another level has other base-map parts for the tree.
  doc->UpdateAllViews(this, kMapHintTree);
  ShowViewRecord();
  if (platform::MdiChildFrame* f = GetParentFrame()) f->OnCmdMsg(ID_MAP_REFRESH);
  return 1;
}

void CGmapFrame::GoToZoomLevel(int level) {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  CBaseMap* bm = doc ? doc->GetBaseMap() : nullptr;
  if (!bm || !map_) return;
  const int current = bm->CurrentLevel();
  if (level == current) return;
  // A deeper level waits for a click in the map, which zooms in there.
  if (level > current) {
    map_->ArmLevelZoom(level);
    return;
  }
  if (!bm->SetZoomLevel(level)) return;
  doc->UpdateAllViews(nullptr, kMapHintTree);
  map_->ShowViewRecord();
  OnCmdMsg(ID_MAP_REFRESH);
}
