// Tidal phases of the catalogue and timed point-set layers, and the drawing
// of their points on a section.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/Vector.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/SectionMapping.h"
#include "platform/DC.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/Log.h"
#include "platform/Profile.h"
#include "tides/SolidTides.h"

namespace {

// The casts narrow without a range check, so callers must pass values that fit: a year within 16
// bits and the other date parts within 8. The date and time are plain clock values; the zone they
// belong to is given separately to the functions that use the event.
QZ_EqEvent TidesQuake(int y, int mo, int d, int h, int mi, float s, double lat, double lon,
                      float depth = 10, float mag = 4) {
  QZ_EqEvent e;
  e.year = std::int16_t(y);
  e.month = std::uint8_t(mo), e.day = std::uint8_t(d), e.hour = std::uint8_t(h);
  e.minute = std::uint8_t(mi);
  e.second = s;
  e.latitude = lat, e.longitude = lon;
  e.depth = depth, e.magnitude = mag;
  return e;
}

// Scratch folder that is deleted with the object, so it must outlive every use of its paths. Read
// opens the file in binary, so line ends can be compared byte for byte, and a file that cannot be
// opened reads as an empty string.
struct TidesDir {
  QTemporaryDir dir;
  std::string Path(const std::string& n) const { return dir.path().toStdString() + "/" + n; }
  std::string Read(const std::string& n) const {
    std::ifstream in(Path(n), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

// Sends the events through a written .eqt file, so the layer holds what the reader made of them
// and not the caller's own structs. Each call rewrites in.eqt in the given folder. A failed read
// yields a null layer, reported here without stopping, which is why callers assert the pointer
// before they use it.
std::unique_ptr<QZ_GmapPs_EQ> TidesCatalogue(const TidesDir& dir,
                                             const std::vector<QZ_EqEvent>& events, float zone) {
  QZ_EqtWriteOptions o;
  o.zone = zone;
  EXPECT_TRUE(QZ_EqCatalogue::WriteEqt(dir.Path("in.eqt"), events, o));
  std::string why;
  auto layer = QZ_CreateQuakeLayer(dir.Path("in.eqt"), nullptr, &why);
  EXPECT_TRUE(layer) << why;
  return layer;
}

// Reference value computed straight from the tide class, without the layer. The event's clock time
// and its zone go in together, so zone must be the one the catalogue was written with. The
// optional up is in metres, while the table column it is compared with is in mm.
double SolidPhase(const QZ_EqEvent& e, float zone, double* up = nullptr) {
  QZ_SolidTides tides;
  QZ_DateTime dt;
  dt.year = e.year, dt.month = e.month, dt.day = e.day, dt.hour = e.hour, dt.minute = e.minute;
  dt.second = e.second;
  QZ_TideRecord r;
  tides.SolidTideAt(e.latitude, e.longitude, 0.0, dt, zone, r, 2);
  if (up) *up = r.v[QZ_TideRecord::kUp];
  return r.v[QZ_TideRecord::kPhase];
}

}  // namespace

TEST(CatalogueTides, TableRowsRangesAndTheTidalColumnOfTheWrittenCatalogue) {
  TidesDir dir;
  std::vector<QZ_EqEvent> ev;
  // Four events a day at 2, 7, 12 and 17 h, over three days. For i = 5 this gives 12 March 07:35
  // at 35.5 N, 140 E. Spreading them over the day lets the phases take both signs, which the last
  // checks of this test rely on.
  for (int i = 0; i < 12; ++i)
    ev.push_back(TidesQuake(2011, 3, 11 + i / 4, 2 + 5 * (i % 4), (7 * i) % 60, 12.5f, 35 + 0.1 * i,
                            139 + 0.2 * i));
  auto layer = TidesCatalogue(dir, ev, 9.0f);
  ASSERT_TRUE(layer);
  ASSERT_EQ(layer->quakes.size(), 12u) << dir.Read("in.eqt");
  // The year and latitude limits: which events get a row.
  struct Edge {
    QZ_EqEvent e;
    bool row;
  } edges[] = {
      {TidesQuake(499, 6, 1, 0, 0, 0, 35, 139), false},
      {TidesQuake(500, 6, 1, 0, 0, 0, 35, 139), true},
      {TidesQuake(5001, 1, 1, 0, 0, 0, 35, 139), false},
      {TidesQuake(5000, 1, 1, 0, 0, 0, 35, 139), true},
      {TidesQuake(2000, 1, 1, 0, 0, 0, 89.95, 10), false},
      {TidesQuake(2000, 1, 1, 0, 0, 0, -89.9, 10), true},
  };
  // Appended straight to the layer and not through the file, so they get the indices 12 to 17 and
  // event i belongs to edges[i - 12].
  for (const Edge& c : edges) layer->quakes.push_back(c.e);
  QZ_MultiVarObj table;
  platform::MessageRecorder messages;
  // The handler is a pointer to a local object, so it is reset right after the call, before the
  // recorder goes out of scope.
  platform::MessageBox::SetHandler(&messages);
  EXPECT_EQ(layer->TidalPhases(nullptr, &table), 1);
  platform::MessageBox::SetHandler(nullptr);
  EXPECT_EQ(layer->tidalFlag, 1);
  // Without the ocean-tide program: one message, and its columns absent.
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_NE(messages.texts[0].find("ocean-tide program"), std::string::npos);
  ASSERT_EQ(table.columnCount, 3);
  // Of the six edge events, three are within the limits: the years 500 and 5000, and latitude
  // -89.9.
  EXPECT_EQ(table.dataRowCount, 12 + 3);
  EXPECT_EQ(table.header[0], "Tidal phase(UD), Solid vs Gotic2");
  EXPECT_EQ(table.headerCount, 1);
  const char* names[3] = {"i", "UD(S)", "T.Pha(S)"};
  const char* units[3] = {" ", "mm", "deg"};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(table.GetVariables()[c].GetName(), names[c]);
    EXPECT_EQ(table.GetVariables()[c].GetUnit(), units[c]);
  }
  double** col = table.GetColumns();
  // Counts table rows apart from the event index, because a skipped event leaves no gap. Event 12
  // (year 499) has no row, so event 13 is found in row 12, and column 0 holds that row number.
  int row = 0;
  for (std::size_t i = 0; i < layer->quakes.size(); ++i) {
    const QZ_EqEvent& e = layer->quakes[i];
    const bool hasRow = i < 12 || edges[i - 12].row;
    if (!hasRow) {
      // -999 marks an event without a phase; it lies outside the range of angles in degrees, so it
      // cannot be mistaken for one.
      EXPECT_EQ(e.tidalPhase, -999) << i;
      continue;
    }
    double up;
    const double phase = SolidPhase(e, 9.0f, &up);
    EXPECT_EQ(col[0][row], row);
    EXPECT_NEAR(col[1][row], up * 1000, 1e-9) << i;
    EXPECT_NEAR(col[2][row], phase, 1e-9) << i;
    EXPECT_LE(std::fabs(col[1][row]), 500.0);
    // The event keeps the solid-earth phase, truncated toward zero.
    EXPECT_EQ(e.tidalPhase, std::int16_t(std::trunc(phase))) << i;
    ++row;
  }

  // The written catalogue carries the tidal column; it reads back.
  layer->quakes.resize(12);
  // The edge events were cut off just before, so the count returned is that of the 12 original
  // events.
  ASSERT_EQ(layer->WriteFile(dir.Path("out.eqt")), 12);
  const std::string text = dir.Read("out.eqt");
  EXPECT_NE(text.find(", with tidal data"), std::string::npos);
  // The newline in the pattern pins the tidal column as the last one of the format line.
  EXPECT_NE(text.find("m.mm\t+ddd\n"), std::string::npos);
  std::string why;
  auto back = QZ_CreateQuakeLayer(dir.Path("out.eqt"), nullptr, &why);
  ASSERT_TRUE(back) << why;
  ASSERT_EQ(back->quakes.size(), 12u);
  EXPECT_EQ(back->tidalFlag, 1);
  for (std::size_t i = 0; i < 12; ++i)
    EXPECT_EQ(back->quakes[i].tidalPhase, layer->quakes[i].tidalPhase) << i;
  // Phases spread over the cycle: not all of one sign.
  int negative = 0;
  for (std::size_t i = 0; i < 12; ++i) negative += layer->quakes[i].tidalPhase < 0 ? 1 : 0;
  EXPECT_GT(negative, 0);
  EXPECT_LT(negative, 12);
  // No table: nothing done.
  EXPECT_EQ(layer->TidalPhases(nullptr, nullptr), 0);
}

#ifdef LV_GOTIC2_STANDIN
// With the ocean-tide library (our stand-in, named by the setting) the two
// ocean columns carry its vertical displacement and phase (wave group 1,
// solid tides only, the default table at each event), and each event takes
// the library's phase.
TEST(CatalogueTides, OceanColumnsCarryTheLibrarysValues) {
  // Separate folders for the catalogue, the library and the settings.
  TidesDir dir, lib, home;
  const auto was = std::filesystem::current_path();
  // Redirected before the setting is written, so that SetString works on the temporary folder. The
  // default is put back at the end, since home is deleted with this test.
  platform::Profile::SetFolderForTests(home.dir.path().toStdString());
  std::filesystem::copy_file(LV_GOTIC2_STANDIN, lib.Path("libgotic2.so"));
  // The setting names the folder, with a trailing slash from Path(""), and not the library file.
  // It has to be in place before TidalPhases runs.
  platform::Profile::SetString("Settings", "OceanTideProgram", lib.Path(""));
  std::vector<QZ_EqEvent> ev;
  for (int i = 0; i < 5; ++i)
    ev.push_back(TidesQuake(2011, 3, 11 + i, 2 + 5 * i, 7 * i, 12.5f, 35 + 0.3 * i, 139 + 0.4 * i));
  auto layer = TidesCatalogue(dir, ev, 9.0f);
  ASSERT_TRUE(layer);
  QZ_MultiVarObj table;
  EXPECT_EQ(layer->TidalPhases(nullptr, &table), 1);
  ASSERT_EQ(table.dataRowCount, 5);
  double** col = table.GetColumns();
  QZ_SolidTides tides;
  for (int r = 0; r < 5; ++r) {
    const QZ_EqEvent& e = layer->quakes[std::size_t(r)];
    QZ_DateTime dt;
    dt.year = e.year, dt.month = e.month, dt.day = e.day, dt.hour = e.hour, dt.minute = e.minute;
    dt.second = e.second;
    QZ_TideRecord sea;
    ASSERT_TRUE(tides.PredictOceanTide(e.latitude, e.longitude, 0.0, dt, 9.0f, sea, 1, 2));
    EXPECT_NEAR(col[3][r], sea.v[QZ_TideRecord::kUp] * 1000, 1e-9) << r;
    EXPECT_NEAR(col[4][r], sea.v[QZ_TideRecord::kPhase], 1e-9) << r;
    // Guards the comparison above: if both sides were zero it would hold without showing that the
    // library had delivered anything.
    EXPECT_GT(std::fabs(col[3][r]), 1e-3);
    // Column 4 is the ocean phase; with the library present it takes the place of the solid-earth
    // phase of column 2 in the event.
    EXPECT_EQ(e.tidalPhase, std::int16_t(std::trunc(col[4][r]))) << r;
  }
  std::filesystem::current_path(was);
  platform::Profile::SetFolderForTests({});
}
#endif

TEST(TimedPointSetTides, PhasesAtTheUniversalInstantOfEachPoint) {
  platform::LogRecorder log;
  QZ_GeoProj proj(140, 36);
  proj.SetRegion(138, 142, 34, 38, 0, 0);
  QZ_GmapPs_ layer("", "");
  // Point times are float days from this date: 11 March 05:46 becomes about 10.2403. Near 10 a
  // float resolves about 0.1 s, whereas a full Julian day of some 2.45 million would move in steps
  // of a quarter of a day.
  layer.refTime = JulianDayOfDate(2011, 3, 1, 0, 0, 0, 0);
  layer.timeZone = 9;
  // Points at known universal instants and places; the phase must be that of
  // the same instant given in local time with the zone (a date turned to
  // universal time and then shifted again by the zone would be 9 h off).
  struct {
    int d, h, mi;
    double lat, lon;
  } pts[] = {{11, 5, 46, 38.1, 142.0}, {12, 0, 0, 35.5, 139.5}, {15, 13, 30, 36.0, 140.0}};
  for (const auto& p : pts) {
    QZ_TimedPoint t;
    double xy[2];
    // Longitude goes in first and latitude second. ToLoLaF returns them in the same order, hence
    // ll[1], ll[0] where the local event is built.
    proj.ToMapXYF(float(p.lon), float(p.lat), xy);
    t.x = xy[0], t.y = xy[1], t.z = 0;
    t.t = float(JulianDayOfDate(2011, 3, p.d, p.h, p.mi, 0, 0) - layer.refTime);
    layer.events.push_back(t);
  }
  EXPECT_EQ(layer.TidalPhases(nullptr), 0);  // positions need the projection
  EXPECT_EQ(layer.tidalFlag, 0);
  EXPECT_EQ(layer.TidalPhases(&proj), 1);
  EXPECT_EQ(layer.tidalFlag, 1);
  for (std::size_t i = 0; i < std::size(pts); ++i) {
    double ll[2];
    // The place is taken back from the stored map position and not from pts, so the reference has
    // been through the same conversion and rounding as the layer's point.
    proj.ToLoLaF(float(layer.events[i].x), float(layer.events[i].y), ll);
    // Local time: nine hours later on the clock.
    int Y, M, D, h, mi;
    float s;
    // 05:46 universal becomes 14:46 on the same day. SolidPhase then gets that clock time together
    // with zone 9, which names the same instant again.
    JulianDayToDate(double(layer.events[i].t) + layer.refTime, Y, M, D, h, mi, s, 9.0f);
    const QZ_EqEvent local = TidesQuake(Y, M, D, h, mi, s, ll[1], ll[0]);
    // Unlike the catalogue's whole degrees, a timed point keeps the fraction of its phase, so a
    // tight tolerance is possible.
    EXPECT_NEAR(layer.events[i].tidalPhase, SolidPhase(local, 9.0f), 1e-4) << i;
  }
}

TEST(CatalogueSection, PointsOnTheSectionAreDrawnAlongAndDownWithTheExaggeration) {
  TidesDir dir;
  platform::LogRecorder log;
  // Events along 35 N at 10, 20 and 30 km depth, one 40 km north of the line.
  auto layer = TidesCatalogue(dir,
                              {TidesQuake(2000, 1, 1, 0, 0, 0, 35.0, 134.8, 10, 5.0f),
                               TidesQuake(2000, 1, 2, 0, 0, 0, 35.0, 135.0, 20, 5.0f),
                               TidesQuake(2000, 1, 3, 0, 0, 0, 35.0, 135.2, 30, 5.0f),
                               TidesQuake(2000, 1, 4, 0, 0, 0, 35.36, 135.0, 15, 5.0f)},
                              0);
  ASSERT_TRUE(layer);
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, 0, 0);
  // Project fills drawn with the map positions that the section code works on; each point reaches
  // its event through source.
  ASSERT_EQ(layer->Project(&proj), 4);
  ASSERT_EQ(layer->drawn.size(), 4u);
  double a[2], b[2];
  proj.ToMapXYF(134.5f, 35.0f, a);
  proj.ToMapXYF(135.5f, 35.0f, b);
  // Points up to 5 km to either side of the line belong to the section, which leaves out the event
  // 40 km to the north.
  const QZ_VerticalSection section(a[0], a[1], b[0], b[1], 5000.0);
  layer->GetOptionRow(1)->value = 0;    // red
  layer->GetOptionRow(6)->value = 0.1;  // symbol radius = its size
  layer->GetOptionRow(8)->value = 0;    // circles
  // Positions outside the image count as not red, which also keeps QImage::pixel within its valid
  // range.
  auto red = [](const QImage& im, int x, int y) {
    if (x < 0 || y < 0 || x >= im.width() || y >= im.height()) return false;
    const QRgb c = im.pixel(x, y);
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
  };
  const float scale = 2e-3f;  // 1 pixel = 500 m
  struct {
    float exaggeration;
    int oy;
  } views[] = {{1.0f, 190}, {2.0f, 190}};
  for (const auto& v : views) {
    proj.zScale = v.exaggeration;
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      // The painter is closed before the image is read, so the pixel checks below see the finished
      // drawing.
      platform::DC dc(&image);
      EXPECT_EQ(layer->DrawOverlay(dc, 10, v.oy, &proj, scale, &section), 3);
      dc.Close();
    }
    for (const QZ_TimedPoint& t : layer->drawn) {
      double along, down;
      const bool on = section.MapToSection(t.x, t.y, t.z, along, down) == 1;
      EXPECT_EQ(on, std::fabs(t.source->latitude - 35.0) < 1e-6) << t.source->latitude;
      if (!on) continue;
      EXPECT_NEAR(down, t.source->depth * 1000.0, 1e-3);
      // At 20 km depth the offset is 40 pixels, so y = 190 - 40 = 150, and 110 with an
      // exaggeration of 2. The deepest event, at 30 km, reaches y = 70, so all marks fit into the
      // 200 rows.
      const int x = int(10 + scale * along), y = int(v.oy - scale * v.exaggeration * down);
      EXPECT_TRUE(red(image, x, y)) << x << "," << y << " ex " << v.exaggeration;
    }
    // Nothing of the off-section event: every red pixel lies near a point on
    // the section.
    int stray = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        if (!red(image, x, y)) continue;
        bool near = false;
        for (const QZ_TimedPoint& t : layer->drawn) {
          double along, down;
          if (!section.MapToSection(t.x, t.y, t.z, along, down)) continue;
          const int px = int(10 + scale * along), py = int(v.oy - scale * v.exaggeration * down);
          // The symbol's radius plus 2 pixels, to allow for the centre cut to whole pixels and for
          // the width of the outline.
          const int r = int(layer->SizeOfValue(t.m)) + 2;
          near = near || (std::abs(px - x) <= r && std::abs(py - y) <= r);
        }
        stray += near ? 0 : 1;
      }
    EXPECT_EQ(stray, 0);
  }
  // The projection's polygon keeps out events outside it; a hidden layer, no
  // section or nothing on it draws nothing.
  QImage image(300, 200, QImage::Format_RGB32);
  platform::DC dc(&image);
  // Corners are longitude and latitude in degrees. The western edge at 134.9 shuts out the event
  // at 134.8, so two of the three remain. GetPolygon gives access to the projection's own list, so
  // it is cleared before the next checks.
  proj.GetPolygon() = {{134.9, 34.5}, {135.5, 34.5}, {135.5, 35.5}, {134.9, 35.5}};
  EXPECT_EQ(layer->DrawOverlay(dc, 10, 20, &proj, scale, &section), 2);
  proj.GetPolygon().clear();
  EXPECT_EQ(layer->DrawOverlay(dc, 10, 20, &proj, scale, nullptr), 0);
  // The same line moved by 1e6 map units in y, far beyond the 5000 allowed to either side.
  const QZ_VerticalSection far(a[0], a[1] + 1e6, b[0], b[1] + 1e6, 5000.0);
  EXPECT_EQ(layer->DrawOverlay(dc, 10, 20, &proj, scale, &far), 0);
  layer->SetVisible(0);
  EXPECT_EQ(layer->DrawOverlay(dc, 10, 20, &proj, scale, &section), 0);
  dc.Close();
}

TEST(CatalogueSection, VerticalSectionMappingTable) {
  // The fifth argument is the largest distance to either side, the sixth the height from which
  // down is counted: down = 50 - z, so z = -1000 gives 1050 and z = 50 gives 0. The offsets (72,
  // -54) and (84, -63) are at right angles to the line, so along stays 2500 while the distance is
  // 90 or 105. Both ends belong to the section, but a point 5 units beyond either end does not,
  // however close to the line it is.
  const QZ_VerticalSection s(0, 0, 3000, 4000, 100, 50);  // 5 km long, azimuth atan2(3, 4)
  EXPECT_DOUBLE_EQ(s.Length(), 5000);
  EXPECT_NEAR(s.Azimuth(), std::atan2(3.0, 4.0), 1e-12);
  struct {
    double x, y, z;
    int on;
    double along, down;
  } cases[] = {
      {0, 0, 0, 1, 0, 50},
      {3000, 4000, -1000, 1, 5000, 1050},
      {1500, 2000, 50, 1, 2500, 0},
      {1500 + 72, 2000 - 54, 0, 1, 2500, 50},  // 90 m off
      {1500 + 84, 2000 - 63, 0, 0, 0, 0},      // 105 m off
      {-3, -4, 0, 0, 0, 0},
      {3003, 4004, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    double along = -1, down = -1;
    EXPECT_EQ(s.MapToSection(c.x, c.y, c.z, along, down), c.on) << c.x << "," << c.y;
    // For a point off the section only the return value is checked; along and down are left
    // unexamined.
    if (!c.on) continue;
    EXPECT_NEAR(along, c.along, 1e-9);
    EXPECT_NEAR(down, c.down, 1e-9);
  }
  // A section of no length takes only its end point.
  const QZ_VerticalSection dot(10, 10, 10, 10, 5);
  double along, down;
  // The point 2 away in y is accepted and the one 1 away in x is not: a line without length
  // behaves as if it ran along x, with the 5 units of tolerance applying in y only.
  EXPECT_EQ(dot.MapToSection(10, 12, 0, along, down), 1);
  EXPECT_EQ(dot.MapToSection(11, 10, 0, along, down), 0);
}
