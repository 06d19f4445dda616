// The map document's shown picture and the edits of its render raster.
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "maplayers/Dem.h"

bool CTerrovaDoc::SetShownPicture(int which) {
  if (which != kPlainPicture && which != kProcessedPicture) return false;
  if (which == shownPicture_) return false;
  shownPicture_ = which;
  return true;
}

int CTerrovaDoc::SmoothRenderRaster() {
  if (!terrain_ || !raster_ || raster_->GetColumnCount() < 1 || raster_->GetRowCount() < 1)
    return 0;
  if (!raster_->SmoothMovingAverage()) return 0;
  ++rasterEdits_;
  return 1;
}
