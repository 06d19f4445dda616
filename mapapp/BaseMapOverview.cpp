// The overview of a base map: its scale, the view frame and the drawing.
#include <algorithm>
#include <cmath>

#include "mapapp/BaseMap.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"
#include "platform/Dib.h"
#include "platform/ImageKit.h"
#include "platform/Log.h"
#include "platform/UrlReader.h"

namespace {
int OverviewUnits(double v) { return std::isfinite(v) ? int(std::clamp(v, -1e9, 1e9)) : 0; }

bool OverviewIsHttp(const std::string& url) {
  auto starts = [&](const char* p) {
    const std::size_t n = std::char_traits<char>::length(p);
    if (url.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}
}  // namespace

int DrawImageUrl(platform::DC& dc, const std::string& url, int x, int y, int w, int h) {
  if (!OverviewIsHttp(url)) {
    platform::LogText(platform::LogLevel::Warning,
                      "overview picture: only http and https addresses are read: " + url);
    return 0;
  }
  platform::UrlOptions options;
  options.connectTimeoutSeconds = 20;
  options.timeoutSeconds = 60;
  options.maxBytes = 16u << 20;
  const platform::UrlResult r = platform::ReadUrl(url, options);
  if (!r.ok) {
    platform::LogText(platform::LogLevel::Warning, "overview picture " + url + ": " + r.error);
    return 0;
  }
  platform::Dib dib;
  if (!platform::DecodeQt(reinterpret_cast<const std::uint8_t*>(r.data.data()), r.data.size(),
                          nullptr, dib) ||
      dib.IsEmpty()) {
    platform::LogText(platform::LogLevel::Warning, "overview picture " + url + ": not a picture");
    return 0;
  }
  dc.StretchDib(x, y, w, h, dib);
  return 1;
}

void CBaseMap::ScaleBy(double factor, int* w, int* h) {
  if (std::isfinite(factor) && factor > 0) {
    const double s = printScale_ / factor;
    if (std::isfinite(s) && s > 0) printScale_ = s;
  }
  int a = 0, b = 0;
  GetMapSize(&a, &b);
  if (w) *w = a;
  if (h) *h = b;
}

platform::RECT CBaseMap::ViewFrameRect() const {
  double a[2] = {0, 0}, b[2] = {0, 0};
  mapProj_->ToMapXYOffset(vw_, vn_, a);
  mapProj_->ToMapXYOffset(ve_, vs_, b);
  const double f = 100000.0 / printScale_;
  return platform::RECT{OverviewUnits(a[0] * f), OverviewUnits(a[1] * f), OverviewUnits(b[0] * f),
                        OverviewUnits(b[1] * f)};
}

void CBaseMap::InvertViewFrame(platform::DC& dc) const {
  const platform::RECT r = ViewFrameRect();
  const int saved = dc.SaveDC();
  dc.SetROP2(platform::R2_NOT);
  // The frame's edges, inverted: a filled block would hide the part of the
  // map the view shows (all of it, while the view shows the whole map).
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 60, platform::RGB(0, 0, 0)));
  platform::BrushSelect brush(dc, platform::Brush::Hollow());
  dc.Rectangle(r.left, r.top, r.right, r.bottom);
  dc.RestoreDC(saved);
}

double CBaseMap::DrawOverview(platform::DC& dc) {
  int w = 0, h = 0;
  GetMapSize(&w, &h);
  if (!overviewPath.empty()) {
    // A web address is read as a web picture (http and https only); any
    // other name is a local file, whatever it holds ("/data/http_maps/").
    if (platform::IsWebAddress(overviewPath)) {
      DrawImageUrl(dc, overviewPath, 0, 0, w, -h);
    } else {
      const platform::Dib dib = platform::LoadImageAsDib(overviewPath);
      if (!dib.IsEmpty()) dc.StretchDib(0, 0, w, -h, dib);
    }
  }
  const double f = 100000.0 / printScale_;
  const int level = FirstLevel();
  if (FileCount(level) > 0) {
    const double clip[4] = {west_, east_, south_, north_};
    DrawDataFile(dc, 0, 0, level, 0, clip, f, 4, mapProj_.get());
  }
  const double dlon = GridLon(level), dlat = GridLat(level);
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 0, platform::RGB(128, 128, 128)));
  auto at = [&](double lon, double lat) {
    double m[2];
    mapProj_->ToMapXYOffset(lon, lat, m);
    return platform::POINT{OverviewUnits(m[0] * f), OverviewUnits(m[1] * f)};
  };
  // At most 1000 lines each way, whatever the intervals say.
  if (dlon > 0 && (east_ - west_) / dlon < 1000)
    for (double lon = std::ceil(west_ / dlon) * dlon; lon <= east_ + 1e-9; lon += dlon) {
      const platform::POINT a = at(lon, south_), b = at(lon, north_);
      dc.MoveTo(a.x, a.y);
      dc.LineTo(b.x, b.y);
    }
  if (dlat > 0 && (north_ - south_) / dlat < 1000)
    for (double lat = std::ceil(south_ / dlat) * dlat; lat <= north_ + 1e-9; lat += dlat) {
      const platform::POINT a = at(west_, lat), b = at(east_, lat);
      dc.MoveTo(a.x, a.y);
      dc.LineTo(b.x, b.y);
    }
  return f;
}
