// The map view's analyses of what the map shows ("&Utility > &Advaced"):
// correlation integrals of a point layer, box counts and gap lengths of the
// drawn lines, area shares of legend colours and the picture's mosaic.
#include <QImage>
#include <QPointer>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "mapapp/BaseMap.h"
#include "mapapp/FractalMeasures.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GeoPal.h"
#include "maplayers/GmapPs.h"
#include "platform/AtomicFile.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/ui/BackgroundJob.h"

namespace {

// Measures what the map shows and saves the result as text, or coarsens the cached picture into
// blocks. The text analyses give up with an empty string when their input is missing, compute
// first, and then settle the file through AnalysesAsk and write it through AnalysesWrite. Box
// counts, gaps and area shares start from AnalysesPicture; the first two hand that picture to the
// document before asking it for the line raster. A large correlation continues in a background
// job, so its empty return does not mean failure. Mosaic needs no file and changes the view's
// cache in place.
std::string AnalysesAsk(const std::string& given, const char* type, const char* filter,
                        const char* pattern, const char* ext) {
  if (!given.empty()) return given;
  return platform::FileDialog::AskSave(std::string("Save ") + type, filter, pattern, ext);
}

// Opens, writes and commits in that order, stopping at the first step that fails. The returned
// path is the sign of success: after a failure the user is told and the result is empty.
std::string AnalysesWrite(const std::string& path, const std::string& text) {
  platform::AtomicFile f;
  if (!f.Open(path, "w") || !f.Write(text) || !f.Commit()) {
    platform::MessageBox::Show(path + ": could not be written" +
                               (f.Error().empty() ? std::string(".") : " (" + f.Error() + ")."));
    return {};
  }
  return path;
}

// Great-circle kilometres between two points.
double AnalysesKm(double lon0, double lat0, double lon1, double lat1) {
  const double d = M_PI / 180;
  const double a = std::sin((lat1 - lat0) * d / 2), b = std::sin((lon1 - lon0) * d / 2);
  // Haversine form: h is the squared half chord on a unit sphere. One degree along the equator
  // gives h of about 0.0000762, and so about 111.2 km.
  const double h = a * a + std::cos(lat0 * d) * std::cos(lat1 * d) * b * b;
  // Rounding can lift the root slightly above 1 for nearly opposite points, where asin would give
  // NaN.
  return 2 * 6371.0 * std::asin(std::min(1.0, std::sqrt(h)));
}

}  // namespace

// The picture as shown now and the length of one of its pixels (km) across
// the middle row.
static QImage AnalysesPicture(CTerrovaView& v, double* kmPerPixel) {
  QImage p = v.LastPicture().isNull() ? v.Picture(v.width(), v.height()) : v.LastPicture();
  *kmPerPixel = 1;
  // With no picture or a single column there is no span to measure, so the scale stays 1.
  if (p.isNull() || p.width() < 2) return p;
  double lon0 = 0, lat0 = 0, lon1 = 0, lat1 = 0;
  const int y = p.height() / 2;
  // The map's own edges when the picture reaches beyond it.
  int x0 = 0, x1 = p.width() - 1;
  while (x0 < x1 && !v.LonLatAt(x0, y, &lon0, &lat0)) ++x0;
  while (x1 > x0 && !v.LonLatAt(x1, y, &lon1, &lat1)) --x1;
  // The divisor counts steps between pixels, not pixels: ends 400 km apart at x 0 and 800 give 0.5
  // km. If the two searches meet, the scale stays 1.
  if (x1 > x0) *kmPerPixel = AnalysesKm(lon0, lat0, lon1, lat1) / (x1 - x0);
  return p;
}

std::string CTerrovaView::CorrelationIntegral(const std::string& given) {
  CTerrovaDoc* doc = GetDoc();
  if (!doc) return {};
  QZ_Gmap* layer = doc->GetFirstShownLayer();
  if (!layer) return {};
  auto* ps = dynamic_cast<QZ_GmapPs*>(layer);
  // Projecting comes before the list is read, because the copies below take x and y from its
  // points.
  if (ps) ps->Project(doc->GetProjection());
  const std::vector<QZ_TimedPoint>* pts = ps ? ps->GetPointList() : nullptr;
  // At least ten points are needed. A layer of another type ends here too, since the failed cast
  // leaves pts null.
  if (!pts || pts->size() <= 9) {
    platform::MessageBox::Show("No proper PS data selected!");
    return {};
  }
  // Shared copies of the coordinates: the job can outlive this call, and must not depend on the
  // layer's own list.
  auto x = std::make_shared<std::vector<double>>(), y = std::make_shared<std::vector<double>>();
  for (const QZ_TimedPoint& p : *pts) x->push_back(p.x / 1000), y->push_back(p.y / 1000);
  // Then the file (asked for once the integrals are known) and its text.
  auto write = [given](CTerrovaDoc* d, const QZ_CorrTable& table, int n) -> std::string {
    const std::string path = AnalysesAsk(given, "MFR Text", "(*.mfr)|*.mfr||", "*.mfr", "MFR Text");
    if (path.empty()) return {};
    CBaseMap* b = d->GetBaseMap();
    // The centre is cut to whole degrees towards zero: edges 120 and 131 give 125.5, passed on as
    // 125.
    const int lon = b ? int((b->East() + b->West()) / 2) : 0,
              lat = b ? int((b->North() + b->South()) / 2) : 0;
    return AnalysesWrite(path, CorrelationMfrText(table, d->GetLayerSummary(), n, lon, lat));
  };
  // The pairs of all points: a few thousand take a moment on the window's
  // thread, more go to the worker with the read-out and Stop.
  if (x->size() <= kCorrelationOnWindow) {
    QZ_CorrTable table;
    {
      platform::WaitCursor wait;
      table = GeneralisedCorrelation(*x, *y);
    }
    return write(doc, table, int(x->size()));
  }
  auto table = std::make_shared<QZ_CorrTable>();
  // Turns null when the view is destroyed, which lets the job's last step notice that there is no
  // view left to ask for a document.
  QPointer<CTerrovaView> self(this);
  platform::BackgroundJob::Start(
      "Correlation integral",
      [x, y, table](platform::JobControl& control) {
        *table = GeneralisedCorrelation(*x, *y, &control);
      },
      [self, table, write, n = int(x->size())](const platform::JobOutcome& out) {
        // A stopped job asks for no file and shows no message. Otherwise the document is fetched
        // again from the view instead of kept from the start.
        if (!self || out.stopped) return;
        if (!out.error.empty()) {
          platform::MessageBox::Show(out.error, platform::MB_OK | platform::MB_ICONEXCLAMATION);
          return;
        }
        if (CTerrovaDoc* d = self->GetDoc()) write(d, *table, n);
      },
      this);
  // The job has been started and the path is not yet known; the caller cannot tell this from a
  // cancelled save.
  return {};
}

// The counting is finished before the file is asked for, so cancelling the dialog discards the
// counts. Without a base map the four edges are passed as 0.
std::string CTerrovaView::BoxCounting(const std::string& given) {
  CTerrovaDoc* doc = GetDoc();
  if (!doc) return {};
  double km = 1;
  const QImage picture = AnalysesPicture(*this, &km);
  if (picture.isNull()) return {};
  doc->SetMapPicture(std::make_shared<const QImage>(picture));
  int w = 0, h = 0;
  const std::vector<std::uint8_t> raster = doc->MakeLineRaster(&w, &h);
  if (raster.empty()) return {};
  const QZ_BoxCounts counts = BoxCountTable(raster.data(), w, h, false);
  const std::string path = AnalysesAsk(given, "Pelvar data", "(*.pso)|*.pso||", "*.pso", "pso");
  if (path.empty()) return {};
  CBaseMap* b = doc->GetBaseMap();
  return AnalysesWrite(
      path, BoxCountPsText(counts, doc->GetLayerSummary(), b ? b->West() : 0, b ? b->South() : 0,
                           b ? b->East() : 0, b ? b->North() : 0, km));
}

std::string CTerrovaView::GapDistribution(const std::string& given) {
  CTerrovaDoc* doc = GetDoc();
  if (!doc) return {};
  double km = 1;
  const QImage picture = AnalysesPicture(*this, &km);
  if (picture.isNull()) return {};
  doc->SetMapPicture(std::make_shared<const QImage>(picture));
  int w = 0, h = 0;
  const std::vector<std::uint8_t> raster = doc->MakeLineRaster(&w, &h);
  if (raster.empty()) return {};
  // The leading :: selects the free function; the bare name would find this member instead.
  const std::vector<int> bins = ::GapDistribution(raster.data(), w, h);
  const std::string path = AnalysesAsk(given, "MFR Text", "(*.mfr)|*.mfr||", "*.mfr", "mfr");
  if (path.empty()) return {};
  CBaseMap* b = doc->GetBaseMap();
  const int lon = b ? int((b->East() + b->West()) / 2) : 0,
            lat = b ? int((b->North() + b->South()) / 2) : 0;
  return AnalysesWrite(path, GapMfrText(bins, doc->GetLayerSummary(), lon, lat, km));
}

std::string CTerrovaView::PaletteAreaStatistics(const std::string& given) {
  CTerrovaDoc* doc = GetDoc();
  if (!doc) return {};
  QZ_Gmap* base = doc->CurrentBaseImage();
  // A missing layer, a missing palette and a palette of another type all end as null here and
  // share the message below.
  const auto* pal = base ? dynamic_cast<const QZ_GeoPal*>(base->GetPalette()) : nullptr;
  const std::vector<platform::COLORREF>* entries = pal ? pal->GetWinPalette() : nullptr;
  if (!entries || entries->empty()) {
    platform::MessageBox::Show("No statistical information!");
    return {};
  }
  double km = 1;
  const QImage picture = AnalysesPicture(*this, &km);
  if (picture.isNull()) return {};
  if (picture.format() == QImage::Format_Indexed8) {
    platform::MessageBox::Show("Not in true color!!");
    return {};
  }
  const int P = int(entries->size());
  std::vector<double> areas(std::size_t(P), 0.0);
  {
    platform::WaitCursor wait;
    // Remembers the chosen entry for each colour met, so the search through the legend runs once
    // per distinct colour and not per pixel.
    std::unordered_map<QRgb, int> nearest;
    for (int j = 0; j < picture.height(); ++j)
      for (int k = 0; k < picture.width(); ++k) {
        const QRgb c = picture.pixel(k, j) & 0xffffff;
        // White counts as empty ground: it joins neither an entry nor the sum. Pixels outside the
        // map are left out below as well.
        if (c == 0xffffff) continue;
        double lon = 0, lat = 0;
        if (!LonLatAt(k, j, &lon, &lat)) continue;
        auto it = nearest.find(c);
        if (it == nearest.end()) {
          int best = 0;
          long bestD = -1;
          for (int i = 0; i < P; ++i) {
            const platform::COLORREF e = (*entries)[std::size_t(i)];
            // COLORREF keeps red in its low byte while QRgb keeps blue there, so the channels are
            // taken apart differently on the two sides.
            const long dr = long(e & 0xff) - qRed(c), dg = long((e >> 8) & 0xff) - qGreen(c),
                       db = long((e >> 16) & 0xff) - qBlue(c);
            const long d = dr * dr + dg * dg + db * db;
            // The strict comparison lets the first of equally near entries win; -1 marks that none
            // has been tried.
            if (bestD < 0 || d < bestD) bestD = d, best = i;
          }
          it = nearest.emplace(c, best).first;
        }
        // The cell's area on the sphere shrinks with cos(latitude).
        areas[std::size_t(it->second)] += std::cos(lat * M_PI / 180);
      }
  }
  double sum = 0;
  for (double a : areas) sum += a;
  // Turns weights into shares of the counted area. One pixel at the equator (1) and one at 60
  // degrees (0.5) give 2/3 and 1/3. With nothing counted, the zeros stay and no division by zero
  // happens.
  if (sum > 0)
    for (double& a : areas) a /= sum;
  std::vector<std::string> names;
  for (int i = 0; i < P; ++i) {
    const char* n = pal->GetEntryName(i);
    names.push_back(n ? n : "");
  }
  const std::string path = AnalysesAsk(given, "Text", "(*.txt)|*.txt||", "*.txt", "txt");
  if (path.empty()) return {};
  CBaseMap* b = doc->GetBaseMap();
  return AnalysesWrite(path,
                       PaletteAreaText(areas, names, b ? int(b->West()) : 0, b ? int(b->East()) : 0,
                                       b ? int(b->South()) : 0, b ? int(b->North()) : 0));
}

bool CTerrovaView::Mosaic(int n) {
  // A block size of 0 would keep the loops below from advancing.
  if (n < 1 || cache_.isNull()) return false;
  if (cache_.format() == QImage::Format_Indexed8) {
    platform::MessageBox::Show("Not in true color!!");
    return false;
  }
  // A reference, so the conversion and the blackened blocks change the cached picture itself.
  QImage& p = cache_;
  if (p.format() != QImage::Format_RGB32 && p.format() != QImage::Format_ARGB32)
    p = p.convertToFormat(QImage::Format_RGB32);
  // Blocks at the right and bottom may be smaller: width 10 with n = 4 gives columns starting at
  // 0, 4 and 8, the last 2 pixels wide. Blocks do not overlap, so blackening one cannot ink its
  // neighbour.
  for (int by = 0; by < p.height(); by += n)
    for (int bx = 0; bx < p.width(); bx += n) {
      bool inked = false;
      for (int y = by; y < std::min(p.height(), by + n) && !inked; ++y)
        for (int x = bx; x < std::min(p.width(), bx + n); ++x)
          if ((p.pixel(x, y) & 0xffffff) != 0xffffff) {
            inked = true;
            break;
          }
      if (!inked) continue;
      for (int y = by; y < std::min(p.height(), by + n); ++y)
        for (int x = bx; x < std::min(p.width(), bx + n); ++x) p.setPixel(x, y, qRgb(0, 0, 0));
    }
  // Repaints without setting dirty_, which would have the cache drawn anew and the mosaic lost.
  update();
  return true;
}
