// The map view's picture made of cached per-layer pictures: only the layers
// whose drawing changed are drawn again, and the picture is the one the whole
// document draws in one pass.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Vector.h"
#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/MapPictures.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapPs.h"
#include "platform/DC.h"
#include "platform/MessageRecorder.h"

namespace {

using map_test::ReadAll;

void EnsureGui() {
  static int argc = 1;
  static char name[] = "test_mappictures";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

constexpr int kW = 600, kH = 500, kDpi = 96;

// The sample map (elevation grid and sites) fitted into a 600 x 500 view.
struct SampleView {
  CTerrovaDoc doc;
  QZ_MapPictures pictures;
  int ox = 0, oy = 0;
  explicit SampleView(const std::string& map) {
    EXPECT_EQ(doc.ReadMapFile(map), 1) << doc.LastMessage();
    CBaseMap* bm = doc.GetBaseMap();
    const double k = 2540.0 / kDpi;
    bm->SetScale(bm->FitScale(int((kW - 20) * k), int((kH - 20) * k)));
    int mw = 0, mh = 0;
    bm->PixelSize(&mw, &mh);
    ox = int(std::lround((kW - mw / k) / 2));
    oy = int(std::lround((kH - mh / k) / 2));
  }
  QImage Compose() { return pictures.Compose(doc, kW, kH, ox, oy, kDpi, kDpi); }
  // The whole document drawn in one pass onto one picture, shaded after.
  QImage OnePass() {
    QImage image(kW, kH, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(int(std::lround(kDpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(kDpi / 0.0254)));
    const double k = 2540.0 / kDpi;
    int mw = 0, mh = 0;
    doc.GetBaseMap()->PixelSize(&mw, &mh);
    {
      platform::DC dc(&image);
      dc.SetMapMode(platform::MM_HIMETRIC);
      dc.SetViewportOrg(ox, oy);
      const int left = int(std::max(0, -ox) * k), top = int(std::max(0, -oy) * k);
      doc.SetRasterWindow(left, top, std::min(mw, int((kW - ox) * k)) - left,
                          std::min(mh, int((kH - oy) * k)) - top);
      doc.RenderMap(dc, 0, 0, mw, mh);
      dc.Close();
    }
    doc.ShadeTerrain(image.bits(), kW, kH, long(image.bytesPerLine()), 4, ox, oy, k);
    return image;
  }
};

// Share of pixels whose colour differs by more than tol in some channel.
double Differing(const QImage& a, const QImage& b, int tol) {
  if (a.size() != b.size()) return 1;
  long n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      n += std::abs(qRed(p) - qRed(q)) > tol || std::abs(qGreen(p) - qGreen(q)) > tol ||
           std::abs(qBlue(p) - qBlue(q)) > tol;
    }
  return double(n) / (double(a.width()) * a.height());
}

}  // namespace

// Steps of the sample: terrain image, base map, the sites, the user polygon.
TEST(MapPictures, DrawsOnlyTheLayersThatChanged) {
  EnsureGui();
  platform::MessageRecorder rec;
  SampleView v(std::string(LV_SAMPLES) + "/kanto.gmp");
  ASSERT_EQ(v.doc.LayerCount(), 2);
  QZ_Gmap* sites = v.doc.Layers(CTerrovaDoc::kObjectMaps).at(0).layer.get();
  CBaseMap* bm = v.doc.GetBaseMap();
  struct Case {
    const char* what;
    std::function<void()> change;
    int drawn, composed;
  };
  const Case cases[] = {
      {"first picture", [] {}, 4, 4},
      {"nothing changed", [] {}, 0, 4},
      {"pan within the margins", [&] { v.ox += 40, v.oy -= 30; }, 0, 4},
      {"pan back", [&] { v.ox -= 40, v.oy += 30; }, 0, 4},
      {"pan beyond the margins", [&] { v.ox += 400; }, 4, 4},
      {"layer hidden", [&] { sites->SetVisible(0); }, 0, 3},
      {"layer shown again (its picture kept)", [&] { sites->SetVisible(1); }, 0, 4},
      {"a layer option edited", [&] { sites->GetOptionRow(3)->value += 1; }, 1, 4},
      {"option edit counted", [&] { ++sites->editCount; }, 1, 4},
      {"three polygon vertices",
       [&] {
         auto& poly = bm->GetGeoProj()->GetPolygon();
         poly = {{139.5, 35.5}, {140.5, 35.5}, {140, 36.5}};
       },
       1, 4},
      {"zoom", [&] { bm->SetScale(bm->GetScale() / 1.25); }, 4, 4},
      {"terrain hidden", [&] { v.doc.Layers(CTerrovaDoc::kTerrain).at(0).layer->SetVisible(0); }, 1,
       4},
      {"a layer added",
       [&] { ASSERT_EQ(v.doc.AddFile(std::string(LV_SAMPLES) + "/map/kanto_sites.txt"), 1); }, 1,
       5},
      {"a section added",
       [&] {
         ASSERT_EQ(v.doc.AddSection(v.doc.GetProjection(), 139.2, 35.6, 139.9, 35.9, 10000, -20000,
                                    90, 1),
                   1);
       },
       1, 6},
      {"the section moved",
       [&] {
         auto& sec = (*v.doc.GetSections())[0];
         sec.lo2 += 0.2, sec.la2 -= 0.2;
       },
       1, 6},
      {"all cleared", [&] { v.pictures.Clear(); }, 6, 6},
  };
  for (const Case& c : cases) {
    c.change();
    v.Compose();
    EXPECT_EQ(v.pictures.LastDrawn(), c.drawn) << c.what;
    EXPECT_EQ(v.pictures.LastComposed(), c.composed) << c.what;
  }
  // The user polygon is drawn from a copy: the list keeps its vertices, also
  // when fewer than three lie inside the map (nothing is drawn then).
  EXPECT_EQ(bm->GetGeoProj()->GetPolygon().size(), 3u);
  auto& poly = bm->GetGeoProj()->GetPolygon();
  poly = {{139.5, 35.5}, {140.5, 35.5}, {150, 20}, {160, 10}};
  v.Compose();
  EXPECT_EQ(v.pictures.LastDrawn(), 1);
  EXPECT_EQ(poly.size(), 4u);
}

// The composed picture is the one-pass picture (terrain lit, sites on top),
// whether the layers were drawn at once or one after another, and after a
// pan that reused the pictures.
TEST(MapPictures, ComposedPictureIsTheOnePassPicture) {
  EnsureGui();
  platform::MessageRecorder rec;
  SampleView v(std::string(LV_SAMPLES) + "/kanto.gmp");
  const QImage one = v.OnePass();
  const QImage parallel = v.Compose();
  EXPECT_LT(Differing(one, parallel, 8), 0.002);
  // Enough of the picture is terrain and sites for the comparison to mean
  // something.
  QImage white(kW, kH, QImage::Format_RGB32);
  white.fill(Qt::white);
  EXPECT_GT(Differing(parallel, white, 8), 0.3);
  v.pictures.Clear();
  v.pictures.parallel = false;
  EXPECT_EQ(v.Compose(), parallel) << "drawn at once or in turn: the same picture";
  v.pictures.parallel = true;

  v.ox += 50, v.oy += 20;
  const QImage panned = v.Compose();
  EXPECT_EQ(v.pictures.LastDrawn(), 0);
  EXPECT_LT(Differing(v.OnePass(), panned, 8), 0.002);
  if (const char* out = std::getenv("LV_MAP_PICTURES")) {
    one.save(QString(out) + "/onepass.png");
    panned.save(QString(out) + "/composed.png");
  }
}

// A point layer of catalogue size over the terrain: the fast path (bands,
// circles from stamps, pictures laid over each other in row bands) draws the
// picture the plain path draws (the whole document in one pass, the painter
// drawing every symbol), pixel for pixel.
TEST(MapPictures, LargePointLayerFastPathIsThePlainPicture) {
  EnsureGui();
  platform::MessageRecorder rec;
  SampleView v(std::string(LV_SAMPLES) + "/kanto.gmp");
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<QZ_TimedPoint> points(40000);
  for (std::size_t i = 0; i < points.size(); ++i) {
    QZ_TimedPoint& t = points[i];
    t.x = -60000 + 120000 * u(rng), t.y = -60000 + 120000 * u(rng);
    t.z = -20000 * u(rng);
    t.t = float(i) * 0.01f;
    t.m = float(6 * u(rng) * u(rng));
  }
  auto* layer = new QZ_GmapPs_("points.ps0", "points");
  ASSERT_EQ(layer->LoadEvents(points, 0, 2451544.5, "day", "m", nullptr), 40000);
  ASSERT_TRUE(v.doc.AddObject(layer));
  const QImage fast = v.Compose();
  QZ_Gmap::allowBandedDrawing = false;
  QZ_Gmap::allowSymbolStamps = false;
  const QImage plain = v.OnePass();
  QZ_Gmap::allowBandedDrawing = true;
  QZ_Gmap::allowSymbolStamps = true;
  EXPECT_EQ(Differing(plain, fast, 0), 0.0) << "pixel for pixel";
  // The layer covers enough of the picture for the comparison to mean
  // something.
  layer->SetVisible(0);
  const QImage without = v.Compose();
  layer->SetVisible(1);
  EXPECT_GT(Differing(without, fast, 8), 0.05);
}

namespace {
QImage StepPicture(SampleView& v, QZ_RenderStep::Kind kind, int mx, int my);
}  // namespace

// With the view's margins the map's corner is drawn at the logical point
// (1500, -1500): the terrain's colour scale stands right of the map and the
// title block (the map's title and the shown layers' titles) below it; the
// map itself stays where it was.
TEST(MapPictures, LegendsAndTitleBlockInTheMargins) {
  EnsureGui();
  platform::MessageRecorder rec;
  SampleView v(std::string(LV_SAMPLES) + "/kanto.gmp");
  int mw = 0, mh = 0;
  v.doc.GetBaseMap()->PixelSize(&mw, &mh);
  const double k = 2540.0 / kDpi;
  const int right = v.ox + int(mw / k), bottom = v.oy + int(mh / k);
  const int w = right + 200, h = bottom + 200;
  auto ink = [](const QImage& im, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(im.height(), y1); ++y)
      for (int x = std::max(0, x0); x < std::min(im.width(), x1); ++x)
        n += im.pixel(x, y) != qRgb(255, 255, 255);
    return n;
  };
  const QImage plain = v.pictures.Compose(v.doc, w, h, v.ox, v.oy, kDpi, kDpi);
  const QImage margins = v.pictures.Compose(v.doc, w, h, v.ox, v.oy, kDpi, kDpi, 1500, -1500);
  EXPECT_EQ(v.pictures.LastDrawn(), 6)
      << "every step again at the new origin, the graticule and the legends";
  // Below the map: the title block (about 30 px below its bottom edge).
  EXPECT_EQ(ink(plain, v.ox, bottom + 5, right, h), 0);
  EXPECT_GT(ink(margins, v.ox, bottom + 5, right, h), 50);
  // Right of the map: the relief's colour scale.
  EXPECT_EQ(ink(plain, right + 5, v.oy, w, bottom), 0);
  EXPECT_GT(ink(margins, right + 5, v.oy, w, bottom), 100);
  // The map itself: the same picture but for the graticule over it (drawn
  // only with the margins).
  const QImage grid = StepPicture(v, QZ_RenderStep::kGrid, 1500, -1500);
  long differ = 0, inside = 0;
  for (int y = std::max(0, v.oy); y < bottom - 2; ++y)
    for (int x = std::max(0, v.ox); x < right - 2; ++x) {
      if (qAlpha(grid.pixel(x, y)) != 0) continue;
      const QRgb p = plain.pixel(x, y), q = margins.pixel(x, y);
      ++inside;
      differ += std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
                std::abs(qBlue(p) - qBlue(q)) > 8;
    }
  EXPECT_GT(inside, 100000);
  EXPECT_LT(double(differ) / double(inside), 0.01);
  // Legends switched off: the colour scale goes, the title block stays.
  v.doc.SetLegendSwitch(0);
  const QImage noLegend = v.pictures.Compose(v.doc, w, h, v.ox, v.oy, kDpi, kDpi, 1500, -1500);
  EXPECT_EQ(v.pictures.LastDrawn(), 1);
  EXPECT_EQ(ink(noLegend, right + 5, v.oy, w, bottom), 0);
  EXPECT_GT(ink(noLegend, v.ox, bottom + 5, right, h), 50);
  if (const char* out = std::getenv("LV_MAP_PICTURES")) margins.save(QString(out) + "/margins.png");
}

namespace {

// One step of the document drawn alone on a transparent picture, the map's
// corner at the logical point (mx, my) as the view's pictures draw it.
QImage StepPicture(SampleView& v, QZ_RenderStep::Kind kind, int mx, int my) {
  QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDotsPerMeterX(int(std::lround(kDpi / 0.0254)));
  image.setDotsPerMeterY(int(std::lround(kDpi / 0.0254)));
  const double k = 2540.0 / kDpi;
  int mw = 0, mh = 0;
  v.doc.GetBaseMap()->PixelSize(&mw, &mh);
  platform::DC dc(&image);
  dc.SetMapMode(platform::MM_HIMETRIC);
  dc.SetViewportOrg(v.ox - int(std::lround(mx / k)), v.oy - int(std::lround(-my / k)));
  for (const QZ_RenderStep& st : v.doc.RenderSteps())
    if (st.kind == kind) v.doc.RenderStep(dc, st, mx, my, mw, mh);
  dc.Close();
  return image;
}

int Opaque(const QImage& im) {
  int n = 0;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x) n += qAlpha(im.pixel(x, y)) == 255;
  return n;
}

}  // namespace

// The graticule is the last layer of the map: after the object maps and the
// user polygon, and only with room left of the map for its labels (x0 > 0;
// on a printer x0 > 100). The base map's own step draws no graticule.
TEST(MapPictures, GraticuleOverEveryLayerOnlyWithMargins) {
  EnsureGui();
  platform::MessageRecorder rec;
  SampleView v(std::string(LV_SAMPLES) + "/kanto.gmp");
  // No terrain (its shading would recolour the lines).
  v.doc.SetGroupSwitch(CTerrovaDoc::kGroupTerrain, 0);
  // A triangle over most of the map, crossing the graticule.
  const float* r = v.doc.GetBaseMap()->GetGeoProj()->GetRegionF();
  const double w = r[QZ_GeoProj::kWest], e = r[QZ_GeoProj::kEast];
  const double s = r[QZ_GeoProj::kSouth], n = r[QZ_GeoProj::kNorth];
  v.doc.GetBaseMap()->GetGeoProj()->GetPolygon() = {{w + 0.1 * (e - w), s + 0.13 * (n - s)},
                                                    {w + 0.9 * (e - w), s + 0.17 * (n - s)},
                                                    {w + 0.47 * (e - w), s + 0.9 * (n - s)}};
  std::vector<QZ_RenderStep::Kind> kinds;
  for (const QZ_RenderStep& st : v.doc.RenderSteps()) kinds.push_back(st.kind);
  const std::vector<QZ_RenderStep::Kind> order = {
      QZ_RenderStep::kBaseMap, QZ_RenderStep::kObjectMap, QZ_RenderStep::kUserPolygon,
      QZ_RenderStep::kGrid, QZ_RenderStep::kLegends};
  EXPECT_EQ(kinds, order);

  const QImage grid = StepPicture(v, QZ_RenderStep::kGrid, 1500, -1500);
  const QImage polygon = StepPicture(v, QZ_RenderStep::kUserPolygon, 1500, -1500);
  EXPECT_GT(Opaque(grid), 500);
  EXPECT_GT(Opaque(polygon), 100);
  EXPECT_EQ(Opaque(StepPicture(v, QZ_RenderStep::kGrid, 0, 0)), 0);
  const QImage baseMap = StepPicture(v, QZ_RenderStep::kBaseMap, 1500, -1500);
  // Where the polygon crosses the graticule, the graticule's colour shows.
  const QImage composed = v.pictures.Compose(v.doc, kW, kH, v.ox, v.oy, kDpi, kDpi, 1500, -1500);
  int crossings = 0, gridOnly = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const QRgb g = grid.pixel(x, y);
      if (qAlpha(g) != 255) continue;
      gridOnly += qAlpha(baseMap.pixel(x, y)) == 0;
      if (qAlpha(polygon.pixel(x, y)) != 255) continue;
      ++crossings;
      const QRgb c = composed.pixel(x, y);
      EXPECT_LE(std::abs(qRed(c) - qRed(g)) + std::abs(qGreen(c) - qGreen(g)) +
                    std::abs(qBlue(c) - qBlue(g)),
                24)
          << x << ", " << y;
    }
  EXPECT_GT(crossings, 4);
  EXPECT_GT(gridOnly, 400) << "the base map's step leaves the graticule to its own";
  // Without margins the view shows no graticule.
  const QImage plain = v.pictures.Compose(v.doc, kW, kH, v.ox, v.oy, kDpi, kDpi);
  int lost = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      lost += qAlpha(grid.pixel(x, y)) == 255 && qAlpha(polygon.pixel(x, y)) == 0 &&
              qAlpha(baseMap.pixel(x, y)) == 0 && plain.pixel(x, y) == qRgb(255, 255, 255);
  EXPECT_GT(lost, 400);

  // On a printer the origin must lie beyond 100.
  struct PrintCase {
    int x0;
    bool drawn;
  };
  for (const PrintCase pc : {PrintCase{100, false}, PrintCase{101, true}}) {
    QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    platform::DC dc(&image);
    dc.SetPrinting(true);
    dc.SetMapMode(platform::MM_HIMETRIC);
    dc.SetViewportOrg(v.ox - 4, v.oy - 4);
    int mw = 0, mh = 0;
    v.doc.GetBaseMap()->PixelSize(&mw, &mh);
    v.doc.RenderStep(dc, {QZ_RenderStep::kGrid, nullptr}, pc.x0, -pc.x0, mw, mh);
    dc.Close();
    EXPECT_EQ(Opaque(image) > 100, pc.drawn) << pc.x0;
  }
}

// A rendering reports its steps in the status bar: progress 0 and 1 first,
// the step messages in drawing order, 60 once the pictures under the object
// maps are drawn, 100 (which clears the progress) last.
TEST(MapPictures, RenderingReportsProgress) {
  EnsureGui();
  platform::MessageRecorder rec;
  SampleView v(std::string(LV_SAMPLES) + "/kanto.gmp");
  std::vector<std::pair<int, std::string>> got;
  CTerrovaDoc::SetProgressSink(
      [&](int value, const std::string& message) { got.emplace_back(value, message); });
  auto messages = [&] {
    std::vector<std::string> m;
    for (const auto& [value, text] : got)
      if (!text.empty())
        m.push_back(text);
      else if (value == 60)
        m.push_back("60");
    return m;
  };
  const std::vector<std::string> all = {"Create img from dem", "Drawing BM", "60", "Drawing ObjM",
                                        "Drawing Grid"};
  {
    QImage image(kW, kH, QImage::Format_RGB32);
    platform::DC dc(&image);
    dc.SetMapMode(platform::MM_HIMETRIC);
    int mw = 0, mh = 0;
    v.doc.GetBaseMap()->PixelSize(&mw, &mh);
    v.doc.RenderMap(dc, 1500, -1500, mw, mh);
    dc.Close();
  }
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[0].first, 0);
  EXPECT_EQ(got[1].first, 1);
  EXPECT_EQ(got.back().first, 100);
  EXPECT_EQ(messages(), all);
  // The view's pictures: the steps drawn in turn report the same way.
  got.clear();
  v.pictures.parallel = false;
  v.pictures.Compose(v.doc, kW, kH, v.ox, v.oy, kDpi, kDpi, 1500, -1500);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[0].first, 0);
  EXPECT_EQ(got.back().first, 100);
  // (The dearest steps first: the messages in that order.)
  std::vector<std::string> texts;
  for (const auto& m : messages())
    if (m != "60") texts.push_back(m);
  std::sort(texts.begin(), texts.end());
  std::vector<std::string> sorted = {"Create img from dem", "Drawing BM", "Drawing Grid",
                                     "Drawing ObjM"};
  EXPECT_EQ(texts, sorted);
  // Nothing changed: no step drawn, only the start and the end.
  got.clear();
  v.pictures.Compose(v.doc, kW, kH, v.ox, v.oy, kDpi, kDpi, 1500, -1500);
  EXPECT_EQ(got.size(), 3u);
  CTerrovaDoc::SetProgressSink(nullptr);
}

// A narrowed view record leaves sites beyond the map's frame: the layer
// would draw them there (over the margins), the rendering keeps them inside.
TEST(MapPictures, LayersStayInsideTheMapFrame) {
  EnsureGui();
  platform::MessageRecorder rec;
  SampleView v(std::string(LV_SAMPLES) + "/kanto.gmp");
  CBaseMap* bm = v.doc.GetBaseMap();
  const float* r = bm->GetGeoProj()->GetRegionF();
  const double w = r[QZ_GeoProj::kWest], e = r[QZ_GeoProj::kEast];
  const double s = r[QZ_GeoProj::kSouth], n = r[QZ_GeoProj::kNorth];
  ASSERT_TRUE(bm->SetViewRect(w + 0.3 * (e - w), e - 0.3 * (e - w), s + 0.3 * (n - s),
                              n - 0.3 * (n - s), false));
  int mw = 0, mh = 0;
  bm->PixelSize(&mw, &mh);
  const double k = 2540.0 / kDpi;
  const QRect frame(v.ox, v.oy, int(std::lround(mw / k)), int(std::lround(mh / k)));
  auto outside = [&](const QImage& im) {
    int count = 0;
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x)
        count += qAlpha(im.pixel(x, y)) != 0 && !frame.adjusted(-1, -1, 1, 1).contains(x, y);
    return count;
  };
  // The sites layer drawn by itself, without the frame.
  QZ_Gmap* sites = nullptr;
  for (QZ_MapLayer& l : v.doc.Layers(CTerrovaDoc::kObjectMaps))
    if (l.layer->IsVisible()) sites = l.layer.get();
  ASSERT_NE(sites, nullptr);
  QImage alone(kW, kH, QImage::Format_ARGB32_Premultiplied);
  alone.fill(Qt::transparent);
  alone.setDotsPerMeterX(int(std::lround(kDpi / 0.0254)));
  alone.setDotsPerMeterY(int(std::lround(kDpi / 0.0254)));
  {
    platform::DC dc(&alone);
    dc.SetMapMode(platform::MM_HIMETRIC);
    dc.SetViewportOrg(v.ox - int(std::lround(1500 / k)), v.oy - int(std::lround(1500 / k)));
    sites->Draw(dc, 1500, -1500, bm->GetGeoProj(), bm->Factor());
    dc.Close();
  }
  ASSERT_GT(outside(alone), 0) << "the narrowed record should leave sites outside";
  for (QZ_RenderStep::Kind kind : {QZ_RenderStep::kObjectMap, QZ_RenderStep::kBaseMap}) {
    const QImage step = StepPicture(v, kind, 1500, -1500);
    EXPECT_EQ(outside(step), 0) << int(kind);
  }
  EXPECT_GT(Opaque(StepPicture(v, QZ_RenderStep::kObjectMap, 1500, -1500)), 0);
}
