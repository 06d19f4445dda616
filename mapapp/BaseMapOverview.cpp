// The overview of a base map: its scale, the view frame and the drawing.
#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QTimer>
#include <memory>

#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"
#include "platform/Dib.h"
#include "platform/ImageKit.h"
#include "platform/Log.h"
#include "platform/UrlReader.h"
#include "platform/ui/Application.h"
#include "platform/ui/BackgroundJob.h"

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

struct CBaseMap::OverviewWeb {
  enum State { kWaiting, kFetching, kReady, kFailed };
  std::string url;
  State state = kWaiting;
  platform::Dib dib;
};

namespace {

// The worker's part: reads the picture (http or https only, at most 16 MB,
// 20 s to connect and 60 s in all) and decodes it; the reason when not.
bool OverviewRead(const std::string& url, platform::Dib& dib, std::string& why) {
  platform::UrlOptions options;
  options.connectTimeoutSeconds = 20;
  options.timeoutSeconds = 60;
  options.maxBytes = 16u << 20;
  const platform::UrlResult r = platform::ReadUrl(url, options);
  if (!r.ok) {
    why = r.error;
    return false;
  }
  // DecodeQt says kImgOk (0) when it decoded the picture.
  if (platform::DecodeQt(reinterpret_cast<const std::uint8_t*>(r.data.data()), r.data.size(),
                         nullptr, dib) != platform::kImgOk ||
      dib.IsEmpty()) {
    why = "not a picture";
    return false;
  }
  return true;
}

// The documents whose base map waits for this picture draw again.
void OverviewArrived(const std::shared_ptr<CBaseMap::OverviewWeb>& web) {
  platform::Application* app = platform::Application::Instance();
  if (!app) return;
  for (platform::Document* d : app->Documents())
    if (auto* doc = dynamic_cast<CTerrovaDoc*>(d))
      if (CBaseMap* bm = doc->GetBaseMap(); bm && bm->GetOverviewWeb() == web)
        doc->UpdateAllViews(nullptr, 0x1001);
}

// Starts the reading from the event loop (not inside the drawing that asked)
// when the worker is free; else a later drawing asks again.
void OverviewFetch(const std::shared_ptr<CBaseMap::OverviewWeb>& web) {
  if (!QCoreApplication::instance()) {
    web->state = CBaseMap::OverviewWeb::kFailed;
    return;
  }
  web->state = CBaseMap::OverviewWeb::kFetching;
  QTimer::singleShot(0, QCoreApplication::instance(), [web] {
    using W = CBaseMap::OverviewWeb;
    if (platform::BackgroundJob::Running()) {
      web->state = W::kWaiting;
      return;
    }
    auto dib = std::make_shared<platform::Dib>();
    auto why = std::make_shared<std::string>();
    const std::string url = web->url;
    const bool started = platform::BackgroundJob::Start(
        "Reading the overview picture",
        [url, dib, why](platform::JobControl&) { OverviewRead(url, *dib, *why); },
        [web, dib, why](const platform::JobOutcome& out) {
          if (out.stopped || !out.error.empty() || !why->empty()) {
            web->state = W::kFailed;
            platform::LogText(platform::LogLevel::Warning, "overview picture " + web->url + ": " +
                                                               (out.stopped ? std::string("stopped")
                                                                : !why->empty() ? *why
                                                                                : out.error));
            return;
          }
          web->dib = std::move(*dib);
          web->state = W::kReady;
          OverviewArrived(web);
        });
    if (!started) web->state = W::kWaiting;
  });
}

}  // namespace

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
      if (!OverviewIsHttp(overviewPath)) {
        platform::LogText(
            platform::LogLevel::Warning,
            "overview picture: only http and https addresses are read: " + overviewPath);
      } else {
        if (!overviewWeb_ || overviewWeb_->url != overviewPath) {
          overviewWeb_ = std::make_shared<OverviewWeb>();
          overviewWeb_->url = overviewPath;
        }
        if (overviewWeb_->state == OverviewWeb::kReady)
          dc.StretchDib(0, 0, w, -h, overviewWeb_->dib);
        else if (overviewWeb_->state == OverviewWeb::kWaiting)
          OverviewFetch(overviewWeb_);
      }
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
