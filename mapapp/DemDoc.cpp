/*
 * Opens a terrain grid or synthesises one, takes the region, projection and colour range from its
 * header, and renders it into picture_, after which the views are notified. An open has a fixed
 * order: the new grid replaces dem_, AdoptDem fills settings_ from it, and MakeElevationImage
 * colours with those settings. ComputeOpenness builds derived_ from dem_, and the two pictures of
 * derived bands do nothing until it has succeeded. Elevation and derived pictures share picture_,
 * so the last one rendered is the one the document holds.
 */
#include "mapapp/DemDoc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "core/Tokens.h"
#include "maplayers/Dem.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "numerics/Rand.h"
#include "platform/MessageBox.h"

CDemDoc::CDemDoc() : table_(std::make_unique<QZ_MultiVarObj>()) { table_->Allocate(201, 2000); }

CDemDoc::~CDemDoc() = default;

bool CDemDoc::OnNewDocument() { return QZ_Doc::OnNewDocument(); }

double CDemDoc::HurstOfName(const std::string& path) {
  const std::size_t k = path.find("DEM_HURST");
  if (k == std::string::npos) return -1;
  int h = 5;
  // The 9 skips the letters of DEM_HURST: "DEM_HURST7" reads 7 and gives 0.7, while
  // "DEM_HURST.lem" has no number there and falls back to 5, giving 0.5.
  if (std::sscanf(path.c_str() + k + 9, "%d", &h) != 1) h = 5;
  return h / 10.0;
}

bool CDemDoc::IsDemName(const std::string& path) {
  // TIFF needs its own entry, because a name ending in TIFF does not end in TIF.
  for (const char* e : {"LEM", "HGT", "GRD", "TIF", "TIFF", "ASC"})
    if (EndsWithNoCase(path, e)) return true;
  return false;
}

bool CDemDoc::OnSaveDocument(const std::string& path) {
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
  // kept as the name.
  const std::string name = path.substr(path.find_last_of("/\\") + 1);
  const bool lem = name.size() > 4 && EndsWithNoCase(name, ".lem");
  if (!dem_ || !lem) {
    platform::MessageBox::Show(
        name +
            ": a changed grid is saved as a LEM file (File > Save As.. with the .lem "
            "extension, or the sheet's \"Save as\" buttons); nothing was written.",
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  if (!dem_->WriteLem(path, false)) {
    platform::MessageBox::Show(name + " could not be written; nothing was replaced.",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  // Reached only after a successful write, so a refused or failed save leaves the modified flag as
  // it was.
  SetModifiedFlag(false);
  return true;
}

bool CDemDoc::OnOpenDocument(const std::string& path) {
  const double hurst = HurstOfName(path);
  // The grid is built in a local and moved into dem_ only when complete, so a failed open leaves
  // the current grid, settings and picture untouched.
  auto dem = std::make_unique<QZ_Dem>();
  if (hurst >= 0) {
    const QZ_Rand_Fract_BM fbm(hurst, 5000.0, 100000.0);
    if (!QZ_Dem::CreateGeometryTerrain(dem.get(), &fbm, 5000, 103.5, 104.5, 29.5, 30.5, 512, 512,
                                       0))
      return false;
    // The value range of the cells with heights.
    float lo = 1e30f, hi = -1e30f;
    const std::int64_t n = std::int64_t(dem->GetColumnCount()) * dem->GetRowCount();
    const float* v = dem->GetHeights();
    // Cells below -29900 count as empty and are skipped. If no cell has a height, lo stays above
    // hi and the header range is not overwritten.
    for (std::int64_t i = 0; i < n; ++i)
      if (!(v[i] < -29900.0f)) lo = std::min(lo, v[i]), hi = std::max(hi, v[i]);
    if (lo <= hi) dem->header.vmin = lo, dem->header.vmax = hi;
  } else {
    if (!IsDemName(path) || !dem->ReadFile(path)) return false;
  }
  dem_ = std::move(dem);
  // The derived model and the points belong to the previous grid and must not outlive it.
  derived_.reset();
  points_.clear();
  AdoptDem();
  MakeElevationImage(true);
  const std::size_t slash = path.find_last_of("/\\");
  SetTitle(slash == std::string::npos ? path : path.substr(slash + 1));
  return true;
}

// Works on the grid already in dem_, so a caller has to put it there first.
void CDemDoc::AdoptDem() {
  if (!dem_) return;
  const QZ_LemHeader& h = dem_->header;
  CDemSettings& s = settings_;
  // A flat or unset value range would give the palette no width; the previous limits are kept
  // then.
  if (h.vmin < h.vmax) {
    s.paletteLow = QZ_Math::FloorOneDigitF(h.vmin);
    s.paletteHigh = QZ_Math::CeilOneDigitF(h.vmax);
  }
  s.west = h.x0, s.east = h.x1, s.south = h.y0, s.north = h.y1;
  s.centreLon = (double(s.west) + s.east) / 2;
  s.centreLat = (double(s.south) + s.north) / 2;
  projection_ = std::make_unique<QZ_GeoProj>(s.centreLon, s.centreLat, "WGS 84");
  projection_->SetCentre(s.centreLon, s.centreLat);
  // The palette limits also serve as the region's height range, so they have to be set before this
  // call.
  projection_->SetRegion(s.west, s.east, s.south, s.north, s.paletteLow, s.paletteHigh);
  double w = 0, hh = 0, x0 = 0, y0 = 0;
  projection_->MapExtent(s.west, s.east, s.south, s.north, &w, &hh, &x0, &y0);
  s.xMin = float(x0), s.xMax = float(x0 + w), s.yMin = float(y0), s.yMax = float(y0 + hh);
}

void CDemDoc::MakeElevationImage(bool fullUpdate) {
  if (dem_) {
    QZ_Pal1C pal;
    pal.SetName("H, m");
    pal.Set(settings_.paletteLow, settings_.paletteHigh, settings_.hueFrom, settings_.hueTo,
            settings_.paletteIndex);
    // The old picture goes before the new one is rendered, unlike in the derived pictures, which
    // keep it until a replacement exists.
    picture_.Free();
    const QZ_Vector3D vertical(0.0, 0.0);
    // Modes 2 and 4 swap the user's light for the vertical one; an unknown mode is drawn like mode
    // 1.
    switch (shadingMode) {
      case 0: picture_ = dem_->MakeLegendImage(&pal, 0, &shadingLight); break;
      case 2: picture_ = dem_->MakeLegendImage(&pal, 1, &vertical); break;
      case 3: picture_ = dem_->MakeAnaglyph(phantogramFactor, &shadingLight); break;
      case 4: picture_ = dem_->MakeAnaglyph(phantogramFactor, &vertical); break;
      default: picture_ = dem_->MakeLegendImage(&pal, 1, &shadingLight); break;
    }
  }
  UpdateAllViews(nullptr, fullUpdate ? 4 : 4100, nullptr);
}

bool CDemDoc::ComputeOpenness(float lmaxMetres, float zoom, int /*directions*/) {
  if (!dem_ || dem_->GetColumnCount() < 1) return false;
  // Starting from a copy of the DEM's header gives the model the same grid and region; only the
  // value format, frame count and titles change.
  QZ_LemHeader h = dem_->header;
  h.version = 3;
  h.valueBytes = 4;
  h.frameCount = 5;
  h.bands = 1;
  h.SetTitle1(GetPathName());
  h.SetTitle2("Model derived from DEM");
  // Dropped before the new model is allocated, so a failure further down leaves no model rather
  // than a stale one.
  derived_.reset();
  auto model = std::make_unique<QZ_DemEx>();
  if (!model->Create(h)) return false;
  static const char* const kNames[5] = {"Zenith openness", "Nadir openness", "(Z+N)/2", "Slope",
                                        "Aspect"};
  float** grids[5];
  for (int b = 0; b < 5; ++b) {
    // The frame order is fixed by kNames and relied on elsewhere: band 4 of the picture methods is
    // frame 3, the slope.
    grids[b] = model->Frame(b);
    if (!grids[b]) return false;
    if (QZ_TerrainFrameInfo* info = model->FrameInfo(b)) info->SetName(kNames[b]);
  }
  dem_->ComputeOpenness(grids, lmaxMetres, zoom);
  derived_ = std::move(model);
  return true;
}

void CDemDoc::MakeOpennessImage(int band, float low, float high) {
  if (!derived_ || band < 1 || band > 5) return;
  QZ_Pal1C pal;
  pal.SetName("Openness");
  pal.Set(low, high, settings_.hueFrom, settings_.hueTo, settings_.paletteIndex);
  platform::ImageDesc image = derived_->MakeImage(band - 1, &pal, -1, 0, 0);
  // An empty result returns before picture_ is touched, so the views keep the earlier picture.
  if (image.IsEmpty()) return;
  picture_.Free();
  picture_ = image;
  UpdateAllViews(nullptr, 4, nullptr);
}

void CDemDoc::MakeShadedSlopeImage(int band, float shadeLow, float shadeHigh, float low,
                                   float high) {
  if (!derived_ || band < 1 || band > 5) return;
  QZ_Pal1C pal;
  pal.SetName("Shaded slope");
  pal.Set(low, high, settings_.hueFrom, settings_.hueTo, settings_.paletteIndex);
  // Frame 3, the slope, gives the colour and frame band - 1 the brightness: band 1 shades by
  // zenith openness.
  platform::ImageDesc image = derived_->MakeImage(3, &pal, band - 1, shadeLow, shadeHigh);
  if (image.IsEmpty()) return;
  picture_.Free();
  picture_ = image;
  UpdateAllViews(nullptr, 4, nullptr);
}
