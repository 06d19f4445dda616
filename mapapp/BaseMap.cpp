#include "mapapp/BaseMap.h"

#include <algorithm>
#include <cmath>

#include "maplayers/GeoProj.h"
#include "platform/DC.h"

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
  if (std::isfinite(scale) && scale > 1) scale_ = std::clamp(scale, 10.0, 1e12);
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
