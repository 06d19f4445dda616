#include "mapapp/BaseMap.h"

#include <algorithm>
#include <cmath>

#include "maplayers/GeoProj.h"
#include "platform/DC.h"

namespace {
constexpr QZ_ZoomLevel kLevels[CBaseMap::kLevelCount] = {{360, 20, 20, 200000000},
                                                         {90, 10, 20, 50000000},
                                                         {40, 5, 10, 20000000},
                                                         {20, 4, 5, 10000000},
                                                         {10, 2, 2, 5000000},
                                                         {5, 1, 1, 2500000},
                                                         {2, 0.5, 0.5, 1000000},
                                                         {1, 0.25, 0.25, 500000},
                                                         {0.5, 0.125, 0.125, 250000},
                                                         {0.25, 0.083333, 0.083333, 125000},
                                                         {0.1, 0.03333, 0.03333, 50000},
                                                         {0.05, 0.016666, 0.016666, 25000},
                                                         {0.025, 0.008333, 0.008333, 10000},
                                                         {0.0125, 0.00416, 0.00416, 7500}};
}  // namespace

const QZ_ZoomLevel& CBaseMap::Level(int k) { return kLevels[std::clamp(k, 0, kLevelCount - 1)]; }

int CBaseMap::SetZoomLevel(int level) {
  if (level < first_ || level > last_ || level == current_) return 0;
  SetScale(kLevels[level].scale);
  current_ = level;
  return 1;
}

CBaseMap::CBaseMap(const std::string& path)
    : path_(path), proj_(std::make_unique<QZ_GeoProj>(0.0, 0.0)) {
  proj_->SetRegion(west_, east_, south_, north_, zmin_, zmax_);
}

CBaseMap::~CBaseMap() = default;

void CBaseMap::SetRange(double west, double east, double south, double north, double zmin,
                        double zmax, int levels, int ignored, int startLevel) {
  (void)ignored;
  if (!(west < east)) std::swap(west, east);
  if (!(south < north)) std::swap(south, north);
  if (west == east) east = west + 1;
  if (south == north) north = south + 1;
  west_ = west;
  east_ = east;
  south_ = std::max(-90.0, south);
  north_ = std::min(90.0, north);
  zmin_ = zmin;
  zmax_ = zmax;
  levels_ = std::clamp(levels, 0, 14);
  startLevel_ = std::clamp(startLevel, -1, std::max(-1, levels_ - 1));
  proj_->SetRegion(west_, east_, south_, north_, zmin_, zmax_);
  // The finest level whose span covers the range is the first.
  first_ = 0;
  for (int k = kLevelCount - 1; k >= 0; --k)
    if (kLevels[k].span >= east_ - west_ && kLevels[k].span >= north_ - south_) {
      first_ = k;
      break;
    }
  last_ = std::min(kLevelCount - 1, first_ + (levels_ > 0 ? levels_ : kLevelCount - 1) - 1);
  current_ = startLevel_ >= 0 ? std::min(first_ + startLevel_, last_) : (first_ + last_) / 2;
  while (kLevels[current_].span < 1 && current_ > first_) --current_;
}

void CBaseMap::SetProjection(int kind, double lon, double lat) {
  kind_ = kind;
  if (kind == 2)
    proj_ = std::make_unique<QZ_GeoProj_LambertAEA>(lon, lat);
  else if (kind == 1)
    proj_ = std::make_unique<QZ_GeoProj_UTM>(lon, lat, 0);
  else
    proj_ = std::make_unique<QZ_GeoProj>(lon, lat);
  proj_->Init();
  proj_->SetRegion(west_, east_, south_, north_, zmin_, zmax_);
}

void CBaseMap::SetScale(double scale) {
  if (!(std::isfinite(scale) && scale > 1)) return;
  scale_ = std::clamp(scale, 10.0, 1e12);
  // The current level follows the scale (nearest on a log scale).
  int best = first_;
  for (int k = first_; k <= last_; ++k)
    if (std::fabs(std::log(kLevels[k].scale / scale_)) <
        std::fabs(std::log(kLevels[best].scale / scale_)))
      best = k;
  current_ = best;
}

void CBaseMap::PixelSize(int* w, int* h) const {
  double a[2], b[2];
  proj_->ToMapXYOffset(west_, north_, a);
  proj_->ToMapXYOffset(east_, south_, b);
  const double f = Factor();
  *w = int(std::fabs(b[0] - a[0]) * f + 0.5);
  *h = int(std::fabs(b[1] - a[1]) * f + 0.5);
}

double CBaseMap::FitScale(int w, int h) const {
  double a[2], b[2];
  proj_->ToMapXYOffset(west_, north_, a);
  proj_->ToMapXYOffset(east_, south_, b);
  const double mw = std::max(1.0, std::fabs(b[0] - a[0]));
  const double mh = std::max(1.0, std::fabs(b[1] - a[1]));
  const double f = std::min(std::max(1, w) / mw, std::max(1, h) / mh);
  return 100000.0 / f;
}

void CBaseMap::Draw(platform::DC& dc, int x0, int y0) const {
  const float f = Factor();
  auto at = [&](double lon, double lat) {
    double m[2];
    proj_->ToMapXYOffset(lon, lat, m);
    return platform::POINT{int(x0 + f * m[0]), int(y0 + f * m[1])};
  };
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 0, platform::RGB(128, 128, 128)));
  // Graticule every 1, 5, 10 or 30 degrees, about ten lines across.
  const double span = std::max(east_ - west_, north_ - south_);
  double step = 30;
  for (double s : {0.01, 0.05, 0.1, 0.5, 1.0, 5.0, 10.0, 30.0})
    if (span / s <= 12) {
      step = s;
      break;
    }
  for (double lon = std::ceil(west_ / step) * step; lon <= east_; lon += step) {
    const platform::POINT a = at(lon, north_), b = at(lon, south_);
    dc.MoveTo(a.x, a.y);
    dc.LineTo(b.x, b.y);
  }
  for (double lat = std::ceil(south_ / step) * step; lat <= north_; lat += step) {
    const platform::POINT a = at(west_, lat), b = at(east_, lat);
    dc.MoveTo(a.x, a.y);
    dc.LineTo(b.x, b.y);
  }
  platform::PenSelect frame(dc, platform::Pen(platform::PS_SOLID, 0, platform::RGB(0, 0, 0)));
  const platform::POINT nw = at(west_, north_), ne = at(east_, north_), se = at(east_, south_),
                        sw = at(west_, south_);
  dc.MoveTo(nw.x, nw.y);
  dc.LineTo(ne.x, ne.y);
  dc.LineTo(se.x, se.y);
  dc.LineTo(sw.x, sw.y);
  dc.LineTo(nw.x, nw.y);
}
