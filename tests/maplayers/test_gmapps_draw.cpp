// Large timed and catalogue point sets are drawn on pictures in bands by
// several threads, circles, polygon symbols and pixels written from stamps;
// the picture must be the one the single pass of the painter draws, pixel
// for pixel, in every colour mode, symbol set, mapping and resolution and
// with error bars.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <omp.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/DateTime.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/GmapPs.h"
#include "platform/DC.h"

namespace {

void StartGui() {
  static int argc = 1;
  static char name[] = "test_maplayers";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// 30000 points over a map of 200 x 200 km around the centre (some beyond
// the picture's edges), magnitudes 0 to 7, depths 0 to 50 km, clusters.
std::vector<QZ_TimedPoint> Points() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<QZ_TimedPoint> v(30000);
  for (std::size_t i = 0; i < v.size(); ++i) {
    QZ_TimedPoint& t = v[i];
    t.x = -110000 + 220000 * u(rng);
    t.y = -110000 + 220000 * u(rng);
    t.z = -50000 * u(rng);
    t.t = float(i) * 0.01f;
    t.m = float(7 * u(rng) * u(rng));
    t.errorX = float(3000 * u(rng)), t.errorY = float(3000 * u(rng));
    t.cluster = std::int16_t(i % 3);
  }
  return v;
}

struct Case {
  const char* name;
  int mode, order, symbolSet;
  double factor;  // row 6: symbol size factor (negative: no pen)
  bool errorBars;
  bool himetric;
  int dotsPerMetre = 3780;  // 96 dpi
};

// Draws the layer once in bands and once in one pass; the number of
// differing pixels and of pixels the layer changed.
// (The map's scale in pixels and in page units a map metre, where the page
// units' origin lies on the picture;
// centred: the projection's centre in the picture's middle.)
struct Scales {
  float pixel = 0.003f, page = 0.08f;
  int pageX = 30, pageY = 20;
  bool centred = false;
};
std::pair<long, long> Compare(QZ_GmapPs_& layer, QZ_GeoProj& proj, const Case& c,
                              const Scales& scales = Scales()) {
  layer.GetOptionRow(1)->value = c.mode;
  layer.GetOptionRow(2)->value = c.order;
  layer.GetOptionRow(6)->value = c.factor;
  layer.GetOptionRow(7)->value = 0x208020;
  layer.GetOptionRow(8)->value = c.symbolSet;
  layer.errorBars = c.errorBars ? 1 : 0;
  const double fromCornerX = proj.OriginX() - proj.CornerX();
  const double fromCornerY = proj.OriginY() - proj.CornerY();
  auto draw = [&](bool banded) {
    QImage image(700, 520, c.himetric ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    image.fill(c.himetric ? Qt::transparent : Qt::white);
    image.setDotsPerMeterX(c.dotsPerMetre), image.setDotsPerMeterY(c.dotsPerMetre);
    QZ_Gmap::allowBandedDrawing = banded;
    {
      platform::DC dc(&image);
      if (c.himetric) {
        dc.SetMapMode(platform::MM_HIMETRIC);
        dc.SetViewportOrg(scales.pageX, scales.pageY);
        const double k = scales.centred ? scales.page : 0;
        layer.Draw(dc, int(-k * fromCornerX), int(-k * fromCornerY), &proj,
                   scales.page);  // 0.01 mm per map metre x page
      } else {
        const double k = scales.centred ? scales.pixel : 0;
        layer.Draw(dc, int(350 - k * fromCornerX), int(260 - k * fromCornerY), &proj, scales.pixel);
      }
      dc.Close();
    }
    QZ_Gmap::allowBandedDrawing = true;
    return image;
  };
  const QImage banded = draw(true), serial = draw(false);
  const QRgb blank = c.himetric ? 0 : qRgb(255, 255, 255);
  long differ = 0, changed = 0;
  for (int y = 0; y < serial.height(); ++y)
    for (int x = 0; x < serial.width(); ++x) {
      differ += banded.pixel(x, y) != serial.pixel(x, y);
      changed += serial.pixel(x, y) != blank;
    }
  return {differ, changed};
}

}  // namespace

TEST(PointSetDrawing, BandedPictureIsTheOnePassPicture) {
  StartGui();
  QZ_GmapPs_ layer("points.ps0", "points");
  ASSERT_EQ(layer.LoadEvents(Points(), 0, 2451544.5, "day", "m", nullptr), 30000);
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(133.5, 136.5, 33.5, 36.5, 0, 0);
  const Case cases[] = {
      {"the layer's own settings (time colours, outlined classes)", 5, 0, 2, 1, false, true},
      {"red filled circles, pixel mapping", 0, 0, 0, 1, false, false},
      {"large outlined circles with error bars, page units", 0, 0, 0, 2, true, true},
      {"red filled circles, page units", 0, 0, 0, 0.1, false, true},
      {"hollow symbols of magnitude classes", 3, 2, 1, 0.1, false, true},
      {"pentagons and diamonds with error bars", 1, 0, -2, 0.1, true, true},
      {"time colours, fixed size", 5, 0, 5, 0.05, false, true},
      {"depth colours, hollow, error bars", 6, 2, 2, 0.1, true, true},
      {"clusters only, no pen", 7, 0, 0, -1, false, true},
      {"points below a pixel (set pixels)", 0, 0, 0, 0.001, false, true},
      {"time colours, pixel mapping", 5, 0, 3, 1, true, false},
      {"the layer's own settings at 127 dpi (pixel edges at half units)", 5, 0, 2, 1, false, true,
       5000},
      {"filled circles at 300 dpi", 4, 1, 0, 0.5, false, true, 11811},
      {"pentagons and diamonds, page units", 0, 0, -2, 0.3, false, true},
      {"hollow stars and diamonds in time colours", 5, 2, 3, 0.3, false, true},
      {"stars and diamonds without pen at 127 dpi", 5, 0, 1, -0.5, false, true, 5000},
      {"stars and diamonds, pixel mapping", 6, 0, 3, 2, false, false},
  };
  for (const Case& c : cases) {
    const auto [differ, changed] = Compare(layer, proj, c);
    EXPECT_EQ(differ, 0) << c.name;
    EXPECT_GT(changed, 2000) << c.name << ": the layer drew too little to compare";
  }
  // Drawn from inside another team (the map draws its layers side by side):
  // the bands take the threads left over, the picture stays the same.
  const int levels = omp_get_max_active_levels();
  omp_set_max_active_levels(2);
  long nestedDiffer[2] = {-1, -1};
#pragma omp parallel num_threads(2)
  {
    QZ_GmapPs_ own("points.ps0", "points");
    own.LoadEvents(Points(), 0, 2451544.5, "day", "m", nullptr);
    QZ_GeoProj p(135, 35);
    p.SetRegion(133.5, 136.5, 33.5, 36.5, 0, 0);
#pragma omp critical
    {
      // QZ_Gmap::allowBandedDrawing is shared: one comparison at a time.
      nestedDiffer[omp_get_thread_num()] = Compare(own, p, cases[3]).first;
    }
  }
  omp_set_max_active_levels(levels);
  EXPECT_EQ(nestedDiffer[0], 0);
  EXPECT_EQ(nestedDiffer[1], 0);
}

namespace {

// A crowded set: 160000 points over 42 x 28 km (most hidden under later
// ones on a 700 x 520 picture), magnitudes 0 to 7, error bars of up to 600 m
// and one in fifty of up to 8 km, some points beyond the picture's left and
// right edges.
std::vector<QZ_TimedPoint> CrowdedPoints() {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<QZ_TimedPoint> v(160000);
  for (std::size_t i = 0; i < v.size(); ++i) {
    QZ_TimedPoint& t = v[i];
    t.x = -21000 + 42000 * u(rng);
    t.y = -14000 + 28000 * u(rng);
    t.z = -50000 * u(rng);
    t.t = float(i) * 0.001f;
    t.m = float(7 * u(rng) * u(rng));
    const double bar = u(rng) < 0.02 ? 8000 : 600;
    t.errorX = float(bar * u(rng)), t.errorY = float(bar * u(rng));
    t.cluster = std::int16_t(i % 3);
  }
  return v;
}

}  // namespace

// A crowded map is written from its latest points back, leaving out the
// points hidden under the pixels later ones set: the picture is the one the
// painter draws point by point in list order, with and without error bars,
// for small, middle and large symbols, circles and polygons, on one thread
// and on eight.
TEST(PointSetDrawing, CrowdedMapIsThePictureOfAllPointsInOrder) {
  StartGui();
  QZ_GmapPs_ layer("crowded.ps0", "crowded");
  ASSERT_EQ(layer.LoadEvents(CrowdedPoints(), 0, 2451544.5, "day", "m", nullptr), 160000);
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(133.5, 136.5, 33.5, 36.5, 0, 0);
  const Case cases[] = {
      {"filled circles in time colours", 5, 0, 2, 1.5, false, true},
      // (Drawn one after the other with the pens and brushes alone changed:
      // the symbols' stamps kept from the drawing before must not serve.)
      {"the same circles without pen", 5, 0, 2, -1.5, false, true},
      {"the same circles hollow", 5, 2, 2, 1.5, false, true},
      {"larger outlined circles in depth colours", 6, 1, 0, 2, false, true},
      {"red filled circles, pixel mapping", 0, 0, 0, 0.06, false, false},
      {"hollow circles of magnitude classes", 3, 2, 1, 1.5, false, true},
      {"circles without pen at 127 dpi", 5, 0, 2, -1.5, false, true, 5000},
      {"small circles at 300 dpi", 4, 1, 0, 0.5, false, true, 11811},
      {"stars and diamonds in time colours", 5, 0, 3, 1.5, false, true},
      {"points below a pixel among circles", 5, 0, 2, 0.2, false, true},
      {"time colours with error bars", 5, 0, 2, 1.5, true, true},
      {"red circles with error bars, pixel mapping", 0, 0, 0, 0.06, true, false},
  };
  const int before = omp_get_max_threads();
  for (const int threads : {1, 8}) {
    omp_set_num_threads(threads);
    for (const Case& c : cases) {
      const auto [differ, changed] = Compare(layer, proj, c, {0.017f, 0.45f, 350, 260, true});
      EXPECT_EQ(differ, 0) << c.name << ", " << threads << " threads";
      EXPECT_GT(changed, 20000) << c.name << ": the layer drew too little to compare";
    }
  }
  omp_set_num_threads(before);
}

// The catalogue's filtering and projection walks large catalogues in chunks
// on several threads: the drawn points, their order, every event's state
// (those after the first event past the window untouched) and the labels
// are those of the single walk.
TEST(CatalogueDrawing, ChunkedProjectionIsTheSingleWalk) {
  StartGui();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.path().toStdString() + "/big.eqt";
  std::vector<QZ_EqEvent> ev(60000);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0, 1);
  for (std::size_t i = 0; i < ev.size(); ++i) {
    QZ_EqEvent& e = ev[i];
    int y, mo, d, h, mi;
    float sec;
    JulianDayToDate(2451544.5 + double(i) * 0.01, y, mo, d, h, mi, sec, 0);
    e.year = std::int16_t(y), e.month = std::uint8_t(mo), e.day = std::uint8_t(d);
    e.hour = std::uint8_t(h), e.minute = std::uint8_t(mi), e.second = std::round(sec);
    e.latitude = 33 + 4 * u(rng), e.longitude = 133 + 4 * u(rng);
    e.depth = float(60 * u(rng)), e.magnitude = float(1 + 6 * u(rng) * u(rng));
  }
  QZ_EqtWriteOptions o;
  ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(path, ev, o));
  auto layer = std::make_unique<QZ_GmapPs_EQ>(path, "big");
  ASSERT_EQ(layer->ReadFile(0), 1);
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(133.5, 136.5, 33.5, 36.5, 0, 0);
  struct Walk {
    std::vector<QZ_TimedPoint> drawn;
    std::vector<int> states;
    std::vector<std::size_t> labels;  // the labelled events, in order
  };
  auto walk = [&](int threads) {
    for (QZ_EqEvent& e : layer->quakes) e.state = 7;  // a former walk's marks
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    layer->Project(&proj);
    omp_set_num_threads(before);
    Walk w;
    w.drawn = layer->drawn;
    for (const QZ_EqEvent& e : layer->quakes) w.states.push_back(e.state);
    w.labels.assign(layer->labelEvents.begin(), layer->labelEvents.end());
    return w;
  };
  struct Window {
    const char* name;
    double depthLo, depthHi, magLo, timeEnd;  // timeEnd: days after the start
  };
  const Window windows[] = {{"everything", -10, 100, 0, 700},
                            {"shallow large events", 0, 20, 3, 700},
                            {"window ending inside the catalogue", -10, 100, 0, 345.3},
                            {"window ending in the first chunk", -10, 100, 0, 2.0}};
  const double start = layer->header.lower[2];
  for (const Window& w : windows) {
    layer->header.lower[0] = w.depthLo, layer->header.upper[0] = w.depthHi;
    layer->header.lower[1] = w.magLo, layer->header.upper[1] = 10;
    layer->header.upper[2] = start + w.timeEnd;
    const Walk one = walk(1), many = walk(8);
    ASSERT_GT(one.drawn.size(), 0u) << w.name;
    ASSERT_EQ(one.drawn.size(), many.drawn.size()) << w.name;
    for (std::size_t k = 0; k < one.drawn.size(); ++k) {
      const QZ_TimedPoint &a = one.drawn[k], &b = many.drawn[k];
      ASSERT_TRUE(a.source == b.source && a.x == b.x && a.y == b.y && a.z == b.z && a.t == b.t &&
                  a.size == b.size)
          << w.name << " point " << k;
    }
    // Each point's time is its event's Julian day (the walks keep the day of
    // the event before).
    for (const QZ_TimedPoint& a : one.drawn)
      ASSERT_EQ(a.t, float(EventJulianDay(*a.source, layer->timeZone) - layer->refTime)) << w.name;
    EXPECT_EQ(one.states, many.states) << w.name;
    EXPECT_EQ(one.labels, many.labels) << w.name;
  }
  // The window's end inside the catalogue leaves later events' marks alone.
  layer->header.upper[2] = start + 345.3;
  const Walk cut = walk(8);
  EXPECT_EQ(cut.states.back(), 7);
  EXPECT_NE(std::find(cut.states.begin(), cut.states.end(), -2), cut.states.end());
}

namespace {

// A catalogue file of 60000 events over 133-137 E, 33-37 N; the layer read
// from it.
std::unique_ptr<QZ_GmapPs_EQ> RedrawCatalogue(const std::string& path) {
  if (!QFileInfo::exists(QString::fromStdString(path))) {
    std::vector<QZ_EqEvent> ev(60000);
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(0, 1);
    for (std::size_t i = 0; i < ev.size(); ++i) {
      QZ_EqEvent& e = ev[i];
      int y, mo, d, h, mi;
      float sec;
      JulianDayToDate(2451544.5 + double(i) * 0.01, y, mo, d, h, mi, sec, 0);
      e.year = std::int16_t(y), e.month = std::uint8_t(mo), e.day = std::uint8_t(d);
      e.hour = std::uint8_t(h), e.minute = std::uint8_t(mi), e.second = std::round(sec);
      e.latitude = 33 + 4 * u(rng), e.longitude = 133 + 4 * u(rng);
      e.depth = float(60 * u(rng)), e.magnitude = float(1 + 6 * u(rng) * u(rng));
    }
    QZ_EqtWriteOptions o;
    if (!QZ_EqCatalogue::WriteEqt(path, ev, o)) return nullptr;
  }
  auto layer = std::make_unique<QZ_GmapPs_EQ>(path, "big");
  if (layer->ReadFile(0) != 1) return nullptr;
  layer->GetOptionRow(1)->value = 5;  // time colours
  return layer;
}

QImage RedrawPicture(QZ_GmapPs_EQ& layer, QZ_GeoProj& proj) {
  QImage image(700, 520, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::DC dc(&image);
  layer.Draw(dc, 350, 260, &proj, 0.003f);
  dc.Close();
  return image;
}

// What a drawing left: the drawn points (by event), every event's state and
// the labelled events.
struct RedrawResult {
  std::vector<std::tuple<std::ptrdiff_t, double, double, float, std::int16_t>> points;
  std::vector<int> states;
  std::vector<std::size_t> labels;
  bool operator==(const RedrawResult&) const = default;
};
RedrawResult RedrawResultOf(const QZ_GmapPs_EQ& layer) {
  RedrawResult r;
  for (const QZ_TimedPoint& t : layer.drawn)
    r.points.emplace_back(t.source - layer.quakes.data(), t.x, t.y, t.t, t.size);
  for (const QZ_EqEvent& e : layer.quakes) r.states.push_back(e.state);
  r.labels = layer.labelEvents;
  return r;
}

}  // namespace

// A redraw of a large catalogue keeps the drawn points while nothing they
// come from changed; after any change of an event, a filter or the
// projection, and after the events' states were changed by others, the
// drawing, the points, the states and the labels are those of a layer that
// projects afresh: drawn in bands from stamps (the drawing checks the
// events as it places the points), with error bars, in bands without stamps
// and in one pass of the painter (the events checked before the drawing),
// and with every event filtered out (nothing drawn to check them by).
// Reading the events leaves them unmarked; every access that can write an
// event or change the list marks them, and so do copies and moves.
TEST(CatalogueEvents, EveryWritingAccessMarksTheList) {
  QZ_EqEvents events(std::vector<QZ_EqEvent>(4));
  const QZ_EqEvents& read = events;
  EXPECT_TRUE(events.TakeChanged());  // a new list counts as changed
  EXPECT_FALSE(events.TakeChanged());
  double sum = read[1].latitude + read.front().depth + read.back().depth + read.data()->depth +
               read.at(2).depth + double(read.size()) + double(read.empty());
  for (const QZ_EqEvent& e : read) sum += e.magnitude;
  const std::vector<QZ_EqEvent>& asVector = events;
  sum += double(asVector.size()) + double(read.Read().size());
  EXPECT_EQ(sum, 12.0);
  EXPECT_FALSE(events.Changed());
  struct Write {
    const char* name;
    std::function<void(QZ_EqEvents&)> apply;
  };
  const Write writes[] = {
      {"an element", [](QZ_EqEvents& l) { l[0].magnitude = 1; }},
      {"at", [](QZ_EqEvents& l) { l.at(1).magnitude = 1; }},
      {"front", [](QZ_EqEvents& l) { l.front().state = 3; }},
      {"back", [](QZ_EqEvents& l) { l.back().state = 3; }},
      {"data", [](QZ_EqEvents& l) { l.data()[2].depth = 5; }},
      {"a range over the events",
       [](QZ_EqEvents& l) {
         for (QZ_EqEvent& e : l) e.cluster = 2;
       }},
      {"the vector", [](QZ_EqEvents& l) { l.Edit()[3].depth = 1; }},
      {"push_back", [](QZ_EqEvents& l) { l.push_back(QZ_EqEvent()); }},
      {"emplace_back", [](QZ_EqEvents& l) { l.emplace_back(); }},
      {"insert", [](QZ_EqEvents& l) { l.insert(l.begin(), QZ_EqEvent()); }},
      {"erase", [](QZ_EqEvents& l) { l.erase(l.begin()); }},
      {"resize", [](QZ_EqEvents& l) { l.resize(7); }},
      {"assign", [](QZ_EqEvents& l) { l.assign(6, QZ_EqEvent()); }},
      {"swap",
       [](QZ_EqEvents& l) {
         std::vector<QZ_EqEvent> other(6);
         l.swap(other);
       }},
      {"a vector assigned", [](QZ_EqEvents& l) { l = std::vector<QZ_EqEvent>(6); }},
      {"a list assigned", [](QZ_EqEvents& l) { l = QZ_EqEvents(std::vector<QZ_EqEvent>(6)); }},
      {"clear", [](QZ_EqEvents& l) { l.clear(); }},
  };
  for (const Write& w : writes) {
    QZ_EqEvents l(std::vector<QZ_EqEvent>(6));
    l.TakeChanged();
    w.apply(l);
    EXPECT_TRUE(l.Changed()) << w.name;
    EXPECT_TRUE(l.TakeChanged()) << w.name;
    EXPECT_FALSE(l.Changed()) << w.name;
  }
  // A copy is a new list; the list moved from is changed.
  events.TakeChanged();
  QZ_EqEvents copy = events;
  EXPECT_TRUE(copy.Changed());
  EXPECT_FALSE(events.Changed());
  QZ_EqEvents moved = std::move(events);
  EXPECT_TRUE(moved.Changed());
  EXPECT_TRUE(events.Changed());
}

TEST(CatalogueDrawing, RedrawProjectsAgainAfterEveryChange) {
  StartGui();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.path().toStdString() + "/redraw.eqt";
  struct Way {
    const char* name;
    bool errorBars, banded, stamps;
  };
  const Way ways[] = {{"banded from stamps", false, true, true},
                      {"with error bars", true, true, true},
                      {"banded without stamps", false, true, false},
                      {"one pass of the painter", false, false, true}};
  struct Change {
    const char* name;
    std::function<void(QZ_GmapPs_EQ&, QZ_GeoProj&)> apply;
  };
  // (Changes of events first, while the drawing walks the points in bands;
  // each event put where every view of the changes shows it.)
  auto inView = [](QZ_EqEvent& e, double lon, double lat) {
    e.longitude = lon, e.latitude = lat, e.depth = 10;
  };
  const Change changes[] = {
      {"an event moved",
       [&](QZ_GmapPs_EQ& l, QZ_GeoProj&) { inView(l.quakes[30000], 135.1, 35.1); }},
      {"an event's magnitude",
       [&](QZ_GmapPs_EQ& l, QZ_GeoProj&) {
         inView(l.quakes[100], 135.3, 34.8);
         l.quakes[100].magnitude = 6.5f;
       }},
      {"the first and the last event moved",
       [&](QZ_GmapPs_EQ& l, QZ_GeoProj&) {
         inView(l.quakes.front(), 134.6, 35.4);
         inView(l.quakes.back(), 135.4, 34.6);
       }},
      {"an event edited through the vector",
       [&](QZ_GmapPs_EQ& l, QZ_GeoProj&) { inView(l.quakes.Edit()[40000], 134.9, 35.2); }},
      {"states set by others",
       [](QZ_GmapPs_EQ& l, QZ_GeoProj&) {
         for (QZ_EqEvent& e : l.quakes) e.state = 7;
       }},
      {"the magnitude filter", [](QZ_GmapPs_EQ& l, QZ_GeoProj&) { l.header.lower[1] = 2.5; }},
      {"the depth filter", [](QZ_GmapPs_EQ& l, QZ_GeoProj&) { l.header.upper[0] = 30; }},
      {"the size factor", [](QZ_GmapPs_EQ& l, QZ_GeoProj&) { l.GetOptionRow(6)->value = 3; }},
      {"the region", [](QZ_GmapPs_EQ&, QZ_GeoProj& p) { p.SetRegion(134, 136, 34, 36, 0, 0); }},
      {"the drawn points cleared", [](QZ_GmapPs_EQ& l, QZ_GeoProj&) { l.ClearDrawnPoints(); }},
      {"every event filtered out",
       [](QZ_GmapPs_EQ& l, QZ_GeoProj&) {
         l.header.lower[1] = 7.5, l.header.upper[1] = 10;  // the events are below 7
       }},
      {"one event brought back",
       [&](QZ_GmapPs_EQ& l, QZ_GeoProj&) {
         inView(l.quakes[20000], 135, 35);
         l.quakes[20000].magnitude = 8;
       }},
  };
  for (const Way& way : ways) {
    QZ_Gmap::allowBandedDrawing = way.banded;
    QZ_Gmap::allowSymbolStamps = way.stamps;
    std::unique_ptr<QZ_GmapPs_EQ> layer = RedrawCatalogue(path);
    ASSERT_TRUE(layer);
    layer->errorBars = way.errorBars;
    QZ_GeoProj proj(135, 35);
    proj.SetRegion(133.5, 136.5, 33.5, 36.5, 0, 0);
    const QImage first = RedrawPicture(*layer, proj);
    const RedrawResult firstResult = RedrawResultOf(*layer);
    ASSERT_GT(firstResult.points.size(), 10000u) << way.name;
    EXPECT_EQ(RedrawPicture(*layer, proj), first) << way.name;
    EXPECT_EQ(RedrawResultOf(*layer), firstResult) << way.name;
    // The drawing's own walk leaves the events unmarked: the next redraw
    // keeps its points without reading the events.
    EXPECT_FALSE(layer->quakes.Changed()) << way.name;
    for (const Change& c : changes) {
      c.apply(*layer, proj);
      const QImage changed = RedrawPicture(*layer, proj);
      // The same changes, one after another, on a layer drawn only once.
      std::unique_ptr<QZ_GmapPs_EQ> fresh = RedrawCatalogue(path);
      ASSERT_TRUE(fresh);
      fresh->errorBars = way.errorBars;
      QZ_GeoProj p(135, 35);
      p.SetRegion(133.5, 136.5, 33.5, 36.5, 0, 0);
      for (const Change& d : changes) {
        d.apply(*fresh, p);
        if (&d == &c) break;
      }
      EXPECT_EQ(changed, RedrawPicture(*fresh, p)) << way.name << ": " << c.name;
      EXPECT_EQ(RedrawResultOf(*layer), RedrawResultOf(*fresh)) << way.name << ": " << c.name;
      // And the next redraw, nothing changed, keeps that picture.
      EXPECT_EQ(RedrawPicture(*layer, proj), changed) << way.name << ": " << c.name;
    }
    EXPECT_NE(RedrawResultOf(*layer), firstResult) << way.name;
    EXPECT_EQ(RedrawResultOf(*layer).points.size(), 1u) << way.name;
  }
  QZ_Gmap::allowBandedDrawing = true;
  QZ_Gmap::allowSymbolStamps = true;
}

// The drawn points' times are the events' Julian days from the start time
// as the catalogue gives them, in every time zone, on one thread and on
// several (the walk keeps the day's and the minute's part from the event
// before).
TEST(CatalogueDrawing, PointTimesAreTheEventsJulianDays) {
  StartGui();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.path().toStdString() + "/times.eqt";
  std::vector<QZ_EqEvent> ev(60000);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  double day = 2451544.5;
  for (QZ_EqEvent& e : ev) {
    // Runs of events within a minute, and gaps of hours and days.
    day += u(rng) < 0.9 ? 0.00005 * u(rng) : 2 * u(rng);
    int y, mo, d, h, mi;
    float sec;
    JulianDayToDate(day, y, mo, d, h, mi, sec, 0);
    e.year = std::int16_t(y), e.month = std::uint8_t(mo), e.day = std::uint8_t(d);
    e.hour = std::uint8_t(h), e.minute = std::uint8_t(mi), e.second = sec;
    e.latitude = 33 + 4 * u(rng), e.longitude = 133 + 4 * u(rng);
    e.depth = float(60 * u(rng)), e.magnitude = float(1 + 6 * u(rng) * u(rng));
  }
  QZ_EqtWriteOptions o;
  ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(path, ev, o));
  QZ_GmapPs_EQ layer(path, "times");
  ASSERT_EQ(layer.ReadFile(0), 1);
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(133, 137, 33, 37, 0, 0);
  const int before = omp_get_max_threads();
  for (const int threads : {1, 8})
    for (const float zone : {9.0f, 0.0f, -3.5f, 5.75f}) {
      omp_set_num_threads(threads);
      layer.timeZone = zone;
      layer.Project(&proj);
      ASSERT_GT(layer.drawn.size(), 50000u);
      std::size_t differ = 0;
      for (const QZ_TimedPoint& t : layer.drawn)
        differ += t.t != float(EventJulianDay(*t.source, zone) - layer.refTime);
      EXPECT_EQ(differ, 0u) << threads << " threads, zone " << zone;
    }
  omp_set_num_threads(before);
}

namespace {

// A catalogue layer of another class: its drawing projects every time.
class GmapPsDrawFreshQuakes : public QZ_GmapPs_EQ {
public:
  using QZ_GmapPs_EQ::QZ_GmapPs_EQ;
};

}  // namespace

// Cold redraws (every one at a new scale, the layer's own kept print taken
// in the walk) and warm ones in between draw the picture, the points, the
// states and the labels of a layer that projects every time, on one thread
// and on several.
TEST(CatalogueDrawing, ColdRedrawsDrawThePicturesOfFreshProjections) {
  StartGui();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.path().toStdString() + "/cold.eqt";
  std::unique_ptr<QZ_GmapPs_EQ> layer = RedrawCatalogue(path);
  ASSERT_TRUE(layer);
  GmapPsDrawFreshQuakes fresh(path, "big");
  ASSERT_EQ(fresh.ReadFile(0), 1);
  fresh.GetOptionRow(1)->value = 5;
  const int before = omp_get_max_threads();
  for (const int threads : {1, 8}) {
    omp_set_num_threads(threads);
    // New regions and scales (a zoom), and one step back to the one before.
    struct View {
      double west, east, south, north;
      float scale;
    };
    const View views[] = {{133.5, 136.5, 33.5, 36.5, 0.003f},
                          {134, 136, 34, 36, 0.0045f},
                          {133.5, 136.5, 33.5, 36.5, 0.003f},
                          {133, 137, 33, 37, 0.0024f},
                          {133, 137, 33, 37, 0.0024f}};
    for (const View& v : views) {
      const float scale = v.scale;
      QZ_GeoProj a(135, 35), b(135, 35);
      a.SetRegion(v.west, v.east, v.south, v.north, 0, 0);
      b.SetRegion(v.west, v.east, v.south, v.north, 0, 0);
      auto draw = [&](QZ_GmapPs_EQ& l, QZ_GeoProj& p) {
        QImage image(700, 520, QImage::Format_RGB32);
        image.fill(Qt::white);
        platform::DC dc(&image);
        l.Draw(dc, 350, 260, &p, scale);
        dc.Close();
        return image;
      };
      const QImage ours = draw(*layer, a), again = draw(*layer, a);
      const QImage theirs = draw(fresh, b);
      EXPECT_EQ(ours, theirs) << threads << " threads, scale " << scale;
      EXPECT_EQ(again, theirs) << threads << " threads, scale " << scale;
      EXPECT_EQ(RedrawResultOf(*layer), RedrawResultOf(fresh)) << threads << " threads";
    }
  }
  omp_set_num_threads(before);
}
