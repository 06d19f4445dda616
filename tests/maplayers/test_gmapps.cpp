// Point-set, timed point-set and earthquake catalogue layers: reading,
// filtering into drawn points, symbol sizes, drawing on a picture, marking
// commands, the writers with their round trips and the KML placemarks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "core/DateTime.h"
#include "core/Vector.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapPsEq.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"

namespace {

// Creates the application object only when none exists, so each drawing test can call it in any
// order. The object is not deleted and lives until the process ends. The arguments are static
// because Qt keeps referring to argc and argv for the application's whole life.
void PsStartGui() {
  static int argc = 1;
  static char name[] = "test_maplayers";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// A scratch directory per test. QTemporaryDir removes it with its files when the object goes out
// of scope, so it must outlive every layer or reader that still uses a path from it.
class PsDir {
public:
  // Only joins the names and creates nothing, so it also serves for output paths and for files
  // that are meant to be missing.
  std::string Path(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }
  // The stream is a temporary, closed and flushed at the end of its statement, so the file is
  // complete before the path is returned. Binary mode keeps line ends exactly as given, and a
  // repeated name overwrites the earlier file.
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Splits at line feeds. A final line feed adds no empty entry, so the tests can compare size()
  // with the number of lines written.
  std::vector<std::string> Lines(const std::string& name) const {
    std::istringstream in(Read(name));
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

private:
  QTemporaryDir dir_;
};

// Builds an event from date, place, depth and magnitude. Errors, probability and cluster keep the
// defaults of QZ_EqEvent. Latitude comes before longitude here, while the projection calls take
// longitude first.
QZ_EqEvent PsQuake(int y, int mo, int d, int h, int mi, float s, double lat, double lon, float dep,
                   float mag) {
  QZ_EqEvent e;
  e.year = std::int16_t(y);
  e.month = std::uint8_t(mo), e.day = std::uint8_t(d), e.hour = std::uint8_t(h);
  e.minute = std::uint8_t(mi);
  e.second = s;
  e.latitude = lat, e.longitude = lon;
  e.depth = dep, e.magnitude = mag;
  return e;
}

// A catalogue layer read from an EQT file of the given events.
std::unique_ptr<QZ_GmapPs_EQ> PsCatalogue(const PsDir& dir, const std::string& name,
                                          const std::vector<QZ_EqEvent>& events, float zone = 0) {
  // The zone goes into the file, so the event times count as local times of that zone. The checks
  // here do not stop the test and the result may be null, which is why callers assert the layer
  // before using it.
  QZ_EqtWriteOptions o;
  o.zone = zone;
  const std::string path = dir.Path(name);
  EXPECT_TRUE(QZ_EqCatalogue::WriteEqt(path, events, o));
  std::string why;
  auto layer = QZ_CreateQuakeLayer(path, nullptr, &why);
  EXPECT_TRUE(layer) << why;
  return layer;
}

}  // namespace

// ---------------------------------------------------------------------------
// Point-set layer.

TEST(PointSet, ReadsPointMapsAndStopsAtTheFirstBadLine) {
  PsDir dir;
  platform::LogRecorder log;
  // In "dms" a position is degrees, minutes and seconds: 135 30 0 is 135.5 and 35 45 0 is 35.75.
  // Its third row lacks numbers and ends the reading, so the complete fourth row is not counted.
  // "short" takes decimal degrees and accepts semicolons, commas and blanks as separators; its
  // last row again falls short.
  struct Case {
    const char* name;
    std::string text;
    int count;
    double lon, lat, value;
  } cases[] = {
      {"dms",
       "PS_MAP\nD\nTAGS=2\n00 P. Pos\n01 N. V\n[DATA]\nlon lat v\n"
       "135 30 0 35 45 0 2.5\n136 0 0 36 0 0 4\n137 0 0 37 0\n138 0 0 38 0 0 9\n",
       2, 135.5, 35.75, 2.5},
      {"short",
       "PS_MAP\nS\nTAGS=2\n00 P. Pos\n01 N. V\n[DATA-SHORT]\nheading\n"
       "135.5;35.5,1.5\n136 36 2\n1\n",
       2, 135.5, 35.5, 1.5},
      {"empty", "PS_MAP\nE\nTAGS=2\n00 P. Pos\n01 N. V\n[DATA-SHORT]\nheading\n", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QZ_GmapPs ps(dir.Write(std::string(c.name) + ".psm", c.text), "");
    ASSERT_EQ(ps.ReadFile(), 1) << ps.LastError();
    ASSERT_EQ(ps.ItemCount(), c.count);
    if (c.count == 0) {
      // The data box stays empty.
      EXPECT_EQ(ps.header.west, 180);
      // West above east and south above north make an inverted box, which contains no position.
      EXPECT_EQ(ps.header.east, -180);
      EXPECT_EQ(ps.header.south, 90);
      EXPECT_EQ(ps.header.north, -90);
      continue;
    }
    EXPECT_NEAR(ps.ItemAt(0)->position.x, c.lon, 1e-9);
    EXPECT_NEAR(ps.ItemAt(0)->position.y, c.lat, 1e-9);
    EXPECT_FLOAT_EQ(ps.ItemAt(0)->GetValues()[0], float(c.value));
    // Show ranges become the data ranges; the box holds every point.
    EXPECT_FLOAT_EQ(float(ps.GetVariableMin(0)), float(c.value));
    // The second point lies at 136 in both filled cases, so the east side must come from it and
    // not from the first point.
    EXPECT_EQ(ps.header.east, 136);
    EXPECT_EQ(ps.GetTitle(), std::string(1, char(std::toupper(c.name[0]))));  // the map's name line
  }
  // A polyline map: each point carries its vertices.
  QZ_GmapPs lines(dir.Write("l.psm",
                            "PS_MAP LINEMAP\nL\nTAGS=2\n00 P. Pos\n01 N. V\n[DATA-SHORT]\nh\n"
                            "135 35 1\n[LINE] 2 3\n135 35\n135.5 35.5\n136 36 2\n[LINE] 9 0\n"
                            "1 1\n"),
                  "Lines");
  ASSERT_EQ(lines.ReadFile(), 1);
  // The first [LINE] announces two vertices and closure 3. The second announces nine but only one
  // follows, so that point is dropped altogether.
  ASSERT_EQ(lines.ItemCount(), 1);  // the second's vertices run out
  EXPECT_EQ(lines.ItemAt(0)->vertices.size(), 2u);
  EXPECT_EQ(lines.ItemAt(0)->closure, 3);
  // The map's own name line replaces the title "Lines" given to the constructor. Without reading,
  // a given title is used, and an empty one falls back to the file name without its directory.
  EXPECT_EQ(lines.GetTitle(), "L");
  EXPECT_EQ(QZ_GmapPs("a/b.psm", "").GetTitle(), "b.psm");
  EXPECT_EQ(QZ_GmapPs("a/b.psm", "T").GetTitle(), "T");
  // Refused headers and other sections leave the layer as it was.
  QZ_GmapPs bad(dir.Write("b.psm", "not a map\n"), "");
  EXPECT_EQ(bad.ReadFile(), 0);
  // A section of a kind this layer does not read makes ReadFile return 0, with the reason in
  // LastError.
  QZ_GmapPs large(dir.Write("g.psm", "PS_MAP\nG\nTAGS=1\n00 P. Pos\n[DATA-LARGE]\n"), "");
  EXPECT_EQ(large.ReadFile(), 0);
  EXPECT_FALSE(large.LastError().empty());
  QZ_GmapPs none(dir.Path("missing.psm"), "");
  EXPECT_EQ(none.ReadFile(), 0);
}

TEST(PointSet, SizeOfValueInterpolatesBetweenWholeMagnitudes) {
  // Nothing is read here: the size depends on the value alone, so the path need not exist.
  QZ_GmapPs_EQ eq("x.eqt", "x");
  const struct {
    float v, size;
  } cases[] = {{1, 3},
               {4, 10},
               {6, 30},
               {9, 60},
               {4.5f, 15},
               {0.5f, 2 + 0.5f / 11},
               {-3, 2 - 3.0f / 11},
               {9.5f, 60 + 0.5f * 10 / 6},
               {12, 60 + 3.0f * 10 / 6}};
  // Sizes are linear between whole magnitudes: 4.5 lies halfway between 10 and 20, giving 15.
  // Below 1 the tested values follow 2 + v/11, so -3 gives about 1.73. Above 9 the last slope of
  // 10/6 goes on, so 12 gives 65 and the size has no upper limit there.
  for (auto c : cases) EXPECT_NEAR(eq.SizeOfValue(c.v), c.size, 1e-5) << c.v;
}

// Follows one small map through projection, the show range and drawing. The [SYMBOL] table gives
// value 2 the size 100 and value 7 the size 200; at size factor 1 these become radii of 10 and 20
// pixels.
TEST(PointSet, ProjectsFiltersAndDrawsSizedSymbols) {
  PsStartGui();
  PsDir dir;
  QZ_GmapPs ps(dir.Write("s.psm",
                         "PS_MAP\nS\nTAGS=2\n00 P. Pos\n01 N. V\n[SYMBOL]\nSIZE=2\n"
                         "0 0 5 100\n5 0 10 200\n[DATA-SHORT]\nh\n135 35 2\n135.5 35.5 7\n"
                         "140 35 3\n"),
               "");
  ASSERT_EQ(ps.ReadFile(), 1) << ps.LastError();
  ASSERT_EQ(ps.ItemCount(), 3);
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, 0, 0);
  // Project returns 0 for this layer even though points pass, so the outcome has to be read from
  // GetPointList.
  EXPECT_EQ(ps.Project(&proj), 0);
  ASSERT_EQ(ps.GetPointList()->size(), 2u);  // the third lies outside the region
  double off[2];
  proj.ToMapXYOffset(135, 35, off);
  EXPECT_DOUBLE_EQ((*ps.GetPointList())[0].x, off[0]);
  // The z of a drawn point holds the negated value: 2 becomes -2.
  EXPECT_DOUBLE_EQ((*ps.GetPointList())[0].z, -2);
  float values[4];
  // The third argument of the buffer pair is its capacity; the two values are those of the points
  // inside the region, in file order.
  EXPECT_EQ(ps.GetFilteredValues(values, 4, 0, &proj), 2);
  EXPECT_EQ(values[1], 7);
  // Changing a show range has no effect on the point list until Project runs again. Value 7 lies
  // above the new limit of 5, value 2 stays.
  ps.header.upper[0] = 5;  // the show range drops the second
  ps.Project(&proj);
  EXPECT_EQ(ps.GetPointList()->size(), 1u);
  // The range is widened again without calling Project. Draw below still returns 2, so it filters
  // the points by the current ranges itself instead of using the shorter list.
  ps.header.upper[0] = 10;

  QImage image(400, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The DC paints on the image and is closed before any pixel is read, so that all drawing has
    // reached the picture.
    platform::DC dc(&image);
    ps.GetOptionRow(7)->value = 1;  // size factor 1: radius 10 and 20 pixels
    EXPECT_EQ(ps.Draw(dc, 100, 300, &proj, 1e-3f), 2);
    dc.Close();
  }
  // Ink within a pixel of the point (outlines are smoothed).
  auto dark = [&](int x, int y) {
    // Looks at a 3 by 3 block, so a caller must stay at least one pixel inside the image border.
    // The grey limit of 200 accepts smoothed outline pixels and rejects the white ground.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (qGray(image.pixel(x + dx, y + dy)) < 200) return true;
    return false;
  };
  // Repeats the placing Draw uses: picture origin plus map offset times scale. At 1e-3 pixels per
  // map unit, half a degree, or 50 000 units, is 50 pixels.
  const int sx = int(100 + 1e-3 * off[0]), sy = int(300 + 1e-3 * off[1]);
  EXPECT_TRUE(dark(sx + 10, sy) || dark(sx + 9, sy));
  // The block around +15 covers columns 14 to 16, just outside a radius of 10, so a symbol drawn
  // too large would be noticed.
  EXPECT_FALSE(dark(sx + 15, sy));
  proj.ToMapXYOffset(135.5, 35.5, off);
  const int tx = int(100 + 1e-3 * off[0]), ty = int(300 + 1e-3 * off[1]);
  EXPECT_TRUE(dark(tx + 20, ty) || dark(tx + 19, ty));
  // Ten pixels from the centre is inside the radius of 20 and has no ink, so these symbols are
  // outlines and not filled discs.
  EXPECT_FALSE(dark(tx + 10, ty));
  // Size factor 0 draws nothing; no drawn points, no OpenGL crosses.
  ps.GetOptionRow(7)->value = 0;
  platform::DC dc2(&image);
  EXPECT_EQ(ps.Draw(dc2, 100, 300, &proj, 1e-3f), 0);
  QZ_GmapPs empty("e.psm", "");
  EXPECT_EQ(empty.DrawGL(&proj, 1, 0, 0, 0), 0);
  // The copied text has one line per tag with six decimals, ended by carriage return and line
  // feed.
  EXPECT_EQ(ps.CopyObjectText(0), "[00]\t135.000000 35.000000\r\n[01]\t2.000000\r\n");
}

// ---------------------------------------------------------------------------
// Timed point set and PSDATA01.

TEST(TimedPointSet, ReadsPsdataUnitsAndWritesWhatItReads) {
  PsDir dir;
  platform::LogRecorder log;
  // The column heading decides the units. Here tf turns the file's time into days and lf turns its
  // lengths into metres: hours give 1/24, kilometres give 1000, and a heading without units leaves
  // the numbers as they are.
  struct Case {
    const char* columns;
    double tf, lf;
  } cases[] = {{"Time(day)  X(E,km)  Y(N,km)  H(km) Mag", 1, 1000},
               {"Time(hour) X(m) Y(m) Z(m) Mag", 1.0 / 24, 1},
               {"Time(day) X Y Z M", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    // The first number of a row is an index, the second the time. The rows come with times 1.5, 3
    // and 2, so events[1] must be the last row and events[2] the row with x = -10.
    const std::string path = dir.Write("p.txt", std::string("PSDATA01 test\n2001:02:03 04:05:06\n"
                                                            "SAMPLES 4\n") +
                                                    c.columns +
                                                    "\n0 1.5 10 20 -5 3.2\nbroken row\n"
                                                    "1 3 -10 -20 -15 4.1\n2 2 0 0 -1 1\n");
    QZ_GmapPs_ layer(path, "PS");
    ASSERT_EQ(layer.ReadFile(), 1);
    ASSERT_EQ(layer.events.size(), 3u);  // the broken row is skipped, the rest sorted
    EXPECT_FLOAT_EQ(layer.events[0].t, float(1.5 * c.tf));
    EXPECT_FLOAT_EQ(layer.events[1].t, float(2 * c.tf));
    EXPECT_DOUBLE_EQ(layer.events[2].x, -10 * c.lf);
    EXPECT_DOUBLE_EQ(layer.events[2].z, -15 * c.lf);
    // Event times are days counted from this start time, which is the Julian day of the file's
    // second line.
    EXPECT_DOUBLE_EQ(layer.GetStartTime(), JulianDayOfDate(2001, 2, 3, 4, 5, 6, 0));
    // The time range ends with the last event: for hours, 3 becomes 3/24 = 0.125 days after the
    // start.
    EXPECT_DOUBLE_EQ(layer.GetVariableMax(2), layer.GetStartTime() + 3 * c.tf);
    // Depth window in km below the surface, rounded out.
    EXPECT_LE(layer.GetVariableMin(0), 0.005 * c.lf);
    // The z values are metres, positive upwards, while the window is in kilometres downwards. For
    // the kilometre heading, z from -5000 to -15000 gives depths 5 to 15. Inequalities are used
    // because the range is rounded outwards.
    EXPECT_GE(layer.GetVariableMax(0), 0.015 * c.lf);
    // With a null projection there is no map region to filter by, so all three events pass. For
    // this class the result is the number of drawn points.
    EXPECT_EQ(layer.Project(nullptr), 3);

    // PSDATA01 round trip: index column, km, the real row count.
    const std::string out = dir.Path("p.ps0");
    EXPECT_EQ(layer.WriteFile(out, nullptr, nullptr), 3);
    const auto lines = dir.Lines("p.ps0");
    // Title, date, SAMPLES and column heading come first, then one line per event: 4 + 3 = 7.
    // SAMPLES holds 3, the events written, and not the 4 claimed by the source.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "2001:02:03 04:05:06");
    EXPECT_EQ(lines[2], "SAMPLES 3");
    QZ_GmapPs_ back(out, "back");
    ASSERT_EQ(back.ReadFile(), 1);
    ASSERT_EQ(back.events.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      // Both layers hold metres and days whatever the source units were, so one set of tolerances
      // serves all cases: 1 mm for x and y, 0.1 m for z.
      EXPECT_NEAR(back.events[i].t, layer.events[i].t, 1e-6);
      EXPECT_NEAR(back.events[i].x, layer.events[i].x, 1e-3);
      EXPECT_NEAR(back.events[i].y, layer.events[i].y, 1e-3);
      EXPECT_NEAR(back.events[i].z, layer.events[i].z, 0.1);
      EXPECT_NEAR(back.events[i].m, layer.events[i].m, 1e-5);
    }
  }
  // A long title line (a deep path) and a row longer than a line buffer
  // are taken whole: neither leaks into the next line.
  const std::string longTitle = "PSDATA01 EQ data from /" + std::string(400, 'p') + "\n";
  // The row carries a 9 after 300 blanks. If the line were cut, that tail would be taken for a row
  // of its own.
  const std::string longRow = "3 4 1 1 -1 2" + std::string(300, ' ') + "9\n";
  QZ_GmapPs_ longOnes(dir.Write("long.ps0", longTitle +
                                                "2001:02:03 04:05:06\nSAMPLES 2\n"
                                                "Time(day) X Y Z M\n0 1 2 3 -4 5\n" +
                                                longRow + "1 2 0 0 -1 3\n"),
                      "L");
  ASSERT_EQ(longOnes.ReadFile(), 1);
  EXPECT_DOUBLE_EQ(longOnes.GetStartTime(), JulianDayOfDate(2001, 2, 3, 4, 5, 6, 0));
  // Three rows follow a SAMPLES line of 2, and two events are taken, so the count limits the
  // reading.
  EXPECT_EQ(longOnes.events.size(), 2u);
  // A file that cannot be read is reported; the simulation layer is named.
  QZ_GmapPs_ missing(dir.Path("none.ps0"), "n");
  EXPECT_EQ(missing.ReadFile(), 0);
  // An empty path makes the simulation layer. It has 4 variables where a layer with a path has 8,
  // and its ReadFile succeeds without reading because there is no file.
  QZ_GmapPs_ sim("", "");
  EXPECT_EQ(sim.header.shortName, "SimEQs");
  EXPECT_EQ(sim.GetTitle(), "");  // nothing simulated yet
  EXPECT_EQ(sim.GetVariableCount(), 4);
  EXPECT_EQ(sim.ReadFile(), 1);
  QZ_GmapPs_ withPath("a.ps0", "A");
  EXPECT_EQ(withPath.GetOptionRowCount(), 16);
  EXPECT_EQ(withPath.GetVariableCount(), 8);
  // Nothing drawn until a file sets the window (2100 to 2109).
  EXPECT_DOUBLE_EQ(withPath.GetVariableMin(2), JulianDayOfDate(2100, 1, 1, 0, 0, 0, 0));
}

// Project walks the events in list order and ends at the first one it finds beyond the time
// window. The list must therefore be sorted by time; the event at 5 is put last on purpose to show
// that it is lost although it lies in the window.
TEST(TimedPointSet, WindowDepthSizeAndProbabilityFilters) {
  QZ_GmapPs_ layer("a.ps0", "A");
  // Event times are days from refTime, so the window from 2450001 to 2450005 means t from 1 to 5.
  // Both the reference and the window are needed before Project can compare them.
  layer.refTime = 2450000;
  auto point = [](float t, double z, float m, float p) {
    QZ_TimedPoint q;
    q.t = t, q.z = z, q.m = m, q.probability = p;
    return q;
  };
  layer.events = {
      point(0.5, -1000, 2, 0), point(1, -1000, 2, 0),       point(2, -50000, 2, 0),
      point(3, -1000, 0.5, 0), point(4, -1000, 2, 1.0001f), point(4.5, -1000, 2, 1.0002f),
      point(6, -90000, 2, 0),  point(7, -1000, 2, 0),       point(5, -1000, 2, 0)};
  // The limits are in kilometres and positive downwards, the events in metres and negative: z =
  // -1000 is depth 1 and passes, z = -50000 is depth 50 and does not.
  layer.header.lower[0] = 0, layer.header.upper[0] = 10;  // depth km
  layer.header.lower[1] = 1, layer.header.upper[1] = 3;
  layer.header.lower[2] = 2450001, layer.header.upper[2] = 2450005;
  layer.header.lower[3] = 0, layer.header.upper[3] = 1;
  // 0.5 before the window; 2 too deep; 3 too small; 4 passes at 0.0001
  // outside; 4.5 does not; 6 is too deep (no stop); 7 stops the walk before 5.
  EXPECT_EQ(layer.Project(nullptr), 2);
  EXPECT_FLOAT_EQ(layer.drawn[0].t, 1);
  EXPECT_FLOAT_EQ(layer.drawn[1].t, 4);
  EXPECT_EQ(layer.drawn[0].size, 100);
  // An empty event list leaves the drawn points.
  layer.DeleteAllPoints();
  // The return value tells that nothing passed, but drawn keeps its former content. After an empty
  // list the two no longer agree.
  EXPECT_EQ(layer.Project(nullptr), 0);
  EXPECT_EQ(layer.drawn.size(), 2u);
}

// ---------------------------------------------------------------------------
// Earthquake catalogue layer.

TEST(QuakeLayer, ReadingSetsStartTimeRangesAndName) {
  PsDir dir;
  platform::LogRecorder log;
  platform::MessageRecorder messages;
  // The start of the time range is rounded back more coarsely for longer catalogues: under a year
  // it is the first event's day, for about three years the first of that month, for about twenty
  // years the first of January.
  struct Case {
    int y1, m1, d1, y2, m2, d2;
    int sy, sm, sd;
  } cases[] = {{2000, 3, 15, 2001, 2, 10, 2000, 3, 15},
               {2000, 3, 15, 2003, 6, 1, 2000, 3, 1},
               {1990, 5, 20, 2010, 1, 1, 1990, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y2);
    auto layer = PsCatalogue(dir, "c.eqt",
                             {PsQuake(c.y1, c.m1, c.d1, 1, 0, 0, 35, 135, 5, 3),
                              PsQuake(c.y2, c.m2, c.d2, 13, 45, 10, 36, 136, 15, 5.5f)},
                             9);
    ASSERT_TRUE(layer);
    EXPECT_FLOAT_EQ(layer->GetTimeZone(), 9);
    // The rounded start is midnight in the catalogue's own zone, hence the 9 in the conversion.
    EXPECT_DOUBLE_EQ(layer->GetStartTime(), JulianDayOfDate(c.sy, c.sm, c.sd, 0, 0, 0, 9));
    // The range ends with the last event's hour.
    EXPECT_DOUBLE_EQ(layer->GetVariableMax(2), JulianDayOfDate(c.y2, c.m2, c.d2, 14, 0, 0, 9));
    EXPECT_FLOAT_EQ(float(layer->GetVariableMin(0)), 5);
    EXPECT_FLOAT_EQ(float(layer->GetVariableMax(1)), 5.5f);
    EXPECT_EQ(layer->header.west, 135);
    EXPECT_EQ(layer->header.north, 36);
  }
  // A header line names the layer; the limit flag reads at most 2000.
  std::string text = "! time zone: 0\n! ref=Tohoku link=x\nyyyy\n";
  // 2100 events one second apart. The minute starts at 10 and reaches 44 at the most, so every
  // time is valid and the list is already in order.
  for (int i = 0; i < 2100; ++i)
    text += "2011\t03\t11\t05\t" + std::to_string(10 + i / 60) + "\t" + std::to_string(i % 60) +
            ".00\t38.1000\t142.8600\t010.00\t3.00\t\n";
  const std::string big = dir.Write("big.eqt", text);
  QZ_GmapPs_EQ limited(big, "big");
  ASSERT_EQ(limited.ReadFile(1), 1);
  EXPECT_EQ(limited.quakes.size(), 2000u);
  EXPECT_EQ(limited.GetTitle().substr(0, 8), "Tohoku, ");
  // Region reading keeps the events inside and rounds the ranges out.
  QZ_GeoProj proj(142, 38);
  proj.SetRegion(140, 145, 35, 40, 0, 0);
  auto inRegion = QZ_CreateQuakeLayer(big, &proj);
  ASSERT_TRUE(inRegion);
  EXPECT_EQ(inRegion->quakes.size(), 2100u);
  EXPECT_EQ(inRegion->GetVariableMin(0), 10);
  EXPECT_EQ(inRegion->GetVariableMax(1), 3);
  // A region with no events gives a null layer and a reason, just as a missing file gives a null
  // layer. Callers cannot tell the two apart by the pointer.
  QZ_GeoProj away(0, 0);
  away.SetRegion(-1, 1, -1, 1, 0, 0);
  std::string why;
  EXPECT_FALSE(QZ_CreateQuakeLayer(big, &away, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(QZ_CreateQuakeLayer(dir.Path("none.eqt"), nullptr, &why));
  // A failed read keeps what the layer held.
  QZ_GmapPs_EQ keep(big, "k");
  ASSERT_EQ(keep.ReadFile(1), 1);
  keep.SetPath(dir.Path("none.eqt"));
  EXPECT_EQ(keep.ReadFile(0), 0);
  EXPECT_EQ(keep.quakes.size(), 2000u);
}

// Fills the event list directly, so the ranges and the reference time that reading would set must
// be given by hand before Project.
TEST(QuakeLayer, ProjectionFiltersLabelsAndDisplayStates) {
  QZ_GmapPs_EQ layer("x.eqt", "x");
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, 0, 0);
  layer.refTime = JulianDayOfDate(2020, 1, 1, 0, 0, 0, 0);
  for (int i = 0; i < 150; ++i) {
    const float m = i < 30 ? 1.5f : i < 70 ? 2.2f : 3.0f;  // 120 of 2.0+, 80 of 2.5+
    layer.quakes.push_back(PsQuake(2020, 1, 2, 0, i / 60, float(i % 60), 35, 135, 10, m));
  }
  layer.header.lower[2] = layer.refTime;
  layer.header.upper[2] = layer.refTime + 10;
  layer.header.lower[3] = -1;  // events without a probability (-1), as reading sets it
  EXPECT_EQ(layer.Project(&proj), 150);
  // Labels are limited by magnitude: 150 events from M1.5 and 120 from M2.0 are passed over in
  // favour of the 80 from M2.5.
  EXPECT_EQ(layer.GetObjectCount(), 80);  // labels from M2.5
  // The first labelled event has index 70, the first one of M3.0. Index 70 is minute 1 and second
  // 10, which gives 00:01:10.
  EXPECT_EQ(layer.CopyObjectText(0).substr(0, 26), "[00]\t2020/01/02 00:01:10\r\n");
  // A drawn point refers to its event by address. Adding or removing quakes may move them, so
  // Project must run again before source is used.
  EXPECT_EQ(layer.drawn[0].source, &layer.quakes[0]);
  // The size is kept as an integer in tenths of the symbol size.
  EXPECT_EQ(layer.drawn[149].size, int(layer.SizeOfValue(3.0f) * 10));

  // pos is the index of the range: 3 probability, 4 error in x, 7 cluster. An upper limit below
  // the lower one turns a filter off, yet cluster -10 stays hidden even then. A lower cluster
  // limit of -10 makes the upper one a bit mask: 12 & 4 is not zero and passes, 3 & 4 is zero and
  // fails. Error and probability each accept a small excess.
  struct Case {
    const char* what;
    int pos;
    double lo, hi;
    void (*set)(QZ_EqEvent&);
    bool shown;
  } cases[] = {
      {"error off", 4, 0, -1, [](QZ_EqEvent& e) { e.errorX = 99; }, true},
      {"error within", 4, 0, 0.5, [](QZ_EqEvent& e) { e.errorX = 0.5f; }, true},
      {"error beyond", 4, 0, 0.5, [](QZ_EqEvent& e) { e.errorX = 0.6f; }, false},
      {"probability at edge", 3, 0, 1, [](QZ_EqEvent& e) { e.probability = 1.00005f; }, true},
      {"probability beyond", 3, 0, 1, [](QZ_EqEvent& e) { e.probability = 1.0002f; }, false},
      {"cluster bits 4", 7, -10, 4, [](QZ_EqEvent& e) { e.cluster = 12; }, true},
      {"cluster bits 3", 7, -10, 4, [](QZ_EqEvent& e) { e.cluster = 3; }, false},
      {"cluster off", 7, 0, -1, [](QZ_EqEvent& e) { e.cluster = -9; }, true},
      {"cluster off low", 7, 0, -1, [](QZ_EqEvent& e) { e.cluster = -10; }, false},
      {"cluster range", 7, 2, 5, [](QZ_EqEvent& e) { e.cluster = 6; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QZ_GmapPs_EQ one("y.eqt", "y");
    one.refTime = layer.refTime;
    one.header.lower[2] = layer.refTime;
    one.header.upper[2] = layer.refTime + 10;
    one.header.lower[3] = -1;
    QZ_EqEvent e = PsQuake(2020, 1, 2, 0, 0, 0, 35, 135, 10, 3);
    c.set(e);
    // The window ends ten days after 1 January, so the event of 20 January is beyond it whatever
    // the tested filter does.
    one.quakes = {e, PsQuake(2020, 1, 20, 0, 0, 0, 35, 135, 10, 3)};
    one.header.lower[c.pos] = c.lo, one.header.upper[c.pos] = c.hi;
    EXPECT_EQ(one.Project(&proj), c.shown ? 1 : 0);
    // The state records the reason per event: 0 is shown, -1 is rejected by a filter, -2 lies
    // after the window.
    EXPECT_EQ(one.quakes[0].state, c.shown ? 0 : -1);
    EXPECT_EQ(one.quakes[1].state, -2);  // after the window
  }
  // The short-filter variant keeps only window, depth and magnitude.
  QZ_GmapPs_EQ_Ms ms("z.eqt", "z");
  ms.refTime = layer.refTime;
  ms.header.lower[2] = layer.refTime;
  ms.header.upper[2] = layer.refTime + 10;
  QZ_EqEvent e = PsQuake(2020, 1, 2, 0, 0, 0, 35, 135, 10, 3);
  // Each of these three values would hide the event in the full filter. Here it is still drawn;
  // the other two events fail by region and by time.
  e.errorX = 99, e.probability = 5, e.cluster = -10;
  ms.quakes = {e, PsQuake(2020, 1, 2, 1, 0, 0, 35, 139, 10, 3),
               PsQuake(2020, 1, 20, 0, 0, 0, 35, 135, 10, 3)};
  // This variant returns 0 although one point is drawn, so drawn.size() must be used. It also
  // makes no labels and leaves the point's probability at 0 instead of copying the event's 5.
  EXPECT_EQ(ms.Project(&proj), 0);
  EXPECT_EQ(ms.drawn.size(), 1u);
  EXPECT_EQ(ms.GetObjectCount(), 0);
  EXPECT_EQ(ms.drawn[0].probability, 0);
  EXPECT_EQ(ms.ImportFile(&proj, 0), 0);
}

// Covers the commands that rewrite the events themselves: marking a sequence, declustering by
// probability, converting positions and taking clusters from a file.
TEST(QuakeLayer, MarkingDeclusteringAndCorrections) {
  platform::LogRecorder log;
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(130, 140, 30, 40, 0, 0);
  // The plain projection: 100 000 map units (metres) per degree.
  auto east = [](double km) { return 135 + km / 100.0; };
  QZ_GmapPs_EQ layer("m.eqt", "m");
  layer.header.lower[2] = JulianDayOfDate(2000, 1, 1, 0, 0, 0, 0);
  layer.header.upper[2] = JulianDayOfDate(2001, 1, 1, 0, 0, 0, 0);
  layer.quakes = {
      PsQuake(2000, 1, 1, 0, 0, 0, 35, east(7.9), 10, 4.0f),   // foreshock within 8 km
      PsQuake(2000, 1, 1, 1, 0, 0, 35, east(8.2), 10, 4.0f),   // beyond 8 km
      PsQuake(2000, 1, 2, 0, 0, 0, 35, 135, 10, 6.0f),         // main event
      PsQuake(2000, 1, 3, 0, 0, 0, 35, east(25.8), 10, 3.0f),  // aftershock within 25.85 km
      PsQuake(2000, 1, 4, 0, 0, 0, 35, east(26.0), 10, 3.0f),  // beyond the radius
      PsQuake(2000, 1, 21, 0, 0, 0, 35, 135, 10, 3.0f),        // 19 days after: within e^3
      PsQuake(2000, 1, 23, 0, 0, 0, 35, 135, 10, 3.0f),        // 21 days: after the span
  };
  // Only the M6.0 event reaches the limit of 4.5 and becomes a main event. Its marks depend on
  // distance and time: 8 km before it, 25.85 km and e^3, about 20.1 days, after it.
  EXPECT_EQ(layer.MarkForeMainAfter(&proj, 4.5, 1.0), 2);
  // The marks are -1 for a foreshock, 7 for the main event, -2 for an aftershock and 0 for events
  // outside the sequence. The values matter to the cluster filter and to the selected-events
  // writer.
  const int expected[] = {-1, 0, 7, -2, 0, -2, 0};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(layer.quakes[i].cluster, expected[i]) << i;
  // The command shows only the marked sequence and saves it.
  layer.GetOptionRow(16)->value = 6;
  EXPECT_EQ(layer.RunOption(&proj, 16, nullptr), 3);
  EXPECT_EQ(layer.refreshRows[0], 7);
  EXPECT_EQ(layer.GetVariableMin(7), -1);

  // Declustering: a running sum of the probabilities.
  QZ_GmapPs_EQ d("d.eqt", "d");
  for (float p : {0.4f, 0.4f, 0.4f, 0.8f}) {
    QZ_EqEvent e;
    e.probability = p;
    d.quakes.push_back(e);
  }
  d.Decluster();
  // An event is kept when the sum reaches a new whole unit: 0.4 and 0.8 do not, 1.2 passes one and
  // 2.0 passes two. The result, 1 for kept and 0 for dropped, replaces the probability, so the
  // original values are gone afterwards.
  const float dec[] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.quakes[std::size_t(i)].probability, dec[i]) << i;
  // A point-set layer's events decluster by the same rule (a sum just short
  // of a whole unit by less than 1e-9 keeps its event).
  {
    const float probs[] = {0.4f, 0.4f, 0.4f, 0.8f, 1.0f, 0.0f, 0.25f, 0.25f, 0.25f, 0.25f};
    QZ_GmapPs_ points("", "PS");
    QZ_GmapPs_EQ quakes("q.eqt", "q");
    for (float p : probs) {
      QZ_TimedPoint t;
      t.probability = p;
      points.events.push_back(t);
      QZ_EqEvent e;
      e.probability = p;
      quakes.quakes.push_back(e);
    }
    // The two functions leave the same marks but return 1 and 0, so neither result is a count of
    // kept events.
    EXPECT_EQ(points.DeclusterEvents(), 1);
    EXPECT_EQ(quakes.Decluster(), 0);
    // After the fourth event the sum is 2. The probability 1.0 lifts it to 3 and is kept, 0.0 adds
    // nothing and is dropped, and of the four quarters only the last completes a unit.
    const float kept[] = {0, 0, 1, 1, 1, 0, 0, 0, 0, 1};
    for (std::size_t i = 0; i < std::size(probs); ++i) {
      EXPECT_EQ(points.events[i].probability, kept[i]) << i;
      EXPECT_EQ(quakes.quakes[i].probability, kept[i]) << i;
    }
  }
  // Degree-minute positions.
  d.quakes[0].latitude = 35.30, d.quakes[0].longitude = -135.45;
  // The decimals are read as minutes and the sign applies to the whole: -135.45 is -(135 + 45/60)
  // = -135.75. The list is changed in place, so a second call would convert the converted numbers
  // again.
  d.ConvertDegMinToDeg();
  EXPECT_NEAR(d.quakes[0].latitude, 35.5, 1e-9);
  EXPECT_NEAR(d.quakes[0].longitude, -135.75, 1e-9);

  // Clusters from a cluster file; positions beyond the list are ignored.
  PsDir dir;
  // Lines after a "Cluster:" heading are positions in the event list, counted from 0. The line
  // "noise" belongs to neither kind and does not end the reading, as cluster 5 after it is still
  // taken.
  const std::string cls = dir.Write("c.cls",
                                    "header\nCluster:3 events=2\n0\n2\nnoise\nCluster:5 events=2\n"
                                    "1\n99\n");
  // The result counts clusters: three events receive a mark here, but 2 is returned.
  EXPECT_EQ(d.MarkClustersFromFile(cls), 2);
  EXPECT_EQ(d.quakes[0].cluster, 3);
  EXPECT_EQ(d.quakes[1].cluster, 5);
  EXPECT_EQ(d.quakes[2].cluster, 3);
  EXPECT_EQ(d.MarkClustersFromFile(dir.Path("none.cls")), 0);
}

// The extension chooses the format and the header ranges choose the events. Each block below
// changes one range and switches it off again, so the order of the blocks matters for the expected
// counts.
TEST(QuakeLayer, WritersFollowExtensionAndFilters) {
  PsDir dir;
  platform::LogRecorder log;
  platform::MessageRecorder messages;
  std::vector<QZ_EqEvent> events;
  const int clusters[] = {4, 5, 12, -1, -3, 1, 2, 3, 0, -2};
  for (int i = 0; i < 10; ++i) {
    // Every event differs by one day, 0.01 degrees, 1 km of depth and 0.1 magnitudes, so a limit
    // can cut the list at a known place.
    QZ_EqEvent e = PsQuake(2010, 5, 1 + i, 12, 30, 15.25f, 35 + 0.01 * i, 135 + 0.01 * i,
                           5 + float(i), 3 + 0.1f * float(i));
    e.cluster = std::int16_t(clusters[i]);
    e.errorX = 0.5f, e.errorY = 0.25f, e.errorZ = 1.0f;
    events.push_back(e);
  }
  auto layer = PsCatalogue(dir, "w.eqt", events, 9);
  ASSERT_TRUE(layer);
  // Errors finer than the file's two decimals.
  layer->quakes[1].errorX = 0.5001f;
  layer->quakes[2].errorX = 0.5002f;
  // Reading set the error ranges to the data's ([0, 0.5] for x); off here.
  EXPECT_FLOAT_EQ(float(layer->GetVariableMax(4)), 0.5f);
  for (int k = 4; k < 7; ++k) layer->header.lower[k] = 0, layer->header.upper[k] = -1;
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, 0, 0);
  // Standard, longitude-first and binary round trips of every event.
  for (const char* name : {"all.eqt", "all.DAT", "all.equ"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(layer->WriteFile(dir.Path(name), &proj, nullptr), 10);
    std::vector<QZ_EqEvent> back;
    QZ_EqEvent first, last;
    float zone = 0;
    ASSERT_NE(
        QZ_EqCatalogue::ImportCatalogue(dir.Path(name), back, &first, &last, &zone, nullptr, 0), 0);
    ASSERT_EQ(back.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
      // Times are compared as Julian days with each list's own zone, so the check holds whatever
      // zone the format stores.
      EXPECT_NEAR(EventJulianDay(back[i], zone), EventJulianDay(events[i], 9), 1e-6);
      EXPECT_NEAR(back[i].longitude, events[i].longitude, 1e-4);
      EXPECT_NEAR(back[i].magnitude, events[i].magnitude, 1e-2);
    }
    if (std::string(name) == "all.eqt") {
      EXPECT_EQ(back[3].cluster, -1);
      EXPECT_NEAR(back[0].errorY, 0.25, 1e-6);
    }
  }
  // The comma operator makes sure the file is written before its lines are read. The eleven lines
  // are one heading and ten events.
  const auto etas = (layer->WriteFile(dir.Path("x.etas"), &proj, nullptr), dir.Lines("x.etas"));
  ASSERT_EQ(etas.size(), 11u);
  EXPECT_EQ(etas[0], "'formatted_for_etas'");
  // Filters: error x within 0.5 (+0.0001) and a cluster bit set of 6.
  layer->header.lower[4] = -1, layer->header.upper[4] = 0.5;
  EXPECT_EQ(layer->WriteFile(dir.Path("e.eqt"), &proj, nullptr), 9);  // 0.5002 is not written
  layer->header.upper[4] = -1;
  layer->header.lower[7] = -20, layer->header.upper[7] = 6;
  // The mask 6 is binary 110, so 4, 5, 12, 2 and 3 pass while 1 and 0 do not. The negative marks
  // would have such bits set as plain integers, but they are not written: they are treated apart
  // from the mask.
  EXPECT_EQ(layer->WriteFile(dir.Path("c.eqt"), &proj, nullptr), 5);  // 4, 5, 12, 2, 3
  layer->header.lower[7] = 0, layer->header.upper[7] = -1;
  // The time maximum: an event exactly at it is written, later ones end it.
  layer->header.upper[2] = EventJulianDay(events[4], 9);
  EXPECT_EQ(layer->WriteFile(dir.Path("t.eqt"), &proj, nullptr), 5);
  layer->header.upper[2] = EventJulianDay(events[9], 9) + 1;
  // The selected-events writer: foreshocks and main events.
  EXPECT_EQ(layer->WriteEqt(dir.Path("sel.eqt"), &proj, nullptr), 5);  // 4, 5, 12, -1, -3
  const auto sel = dir.Lines("sel.eqt");
  EXPECT_NE(sel.back().find("Cls=-3Err:"), std::string::npos) << sel.back();
  // A polygon around the first three events.
  const std::vector<QZ_Vector2D> poly = {
      {134.9, 34.9}, {135.025, 34.9}, {135.025, 35.025}, {134.9, 35.025}};
  EXPECT_EQ(layer->WriteFile(dir.Path("p.eqt"), &proj, &poly), 3);
  // PSDATA01: the row count in SAMPLES; no polygon by the extension.
  layer->header.upper[1] = 3.45;
  EXPECT_EQ(layer->WriteFile(dir.Path("r.ps0"), &proj, &poly), 5);
  const auto ps = dir.Lines("r.ps0");
  // Four heading lines and five rows; ps[4] is the first row and its index starts at 0.
  ASSERT_EQ(ps.size(), 9u);
  EXPECT_EQ(ps[2], "SAMPLES 5");
  EXPECT_EQ(ps[4].substr(0, 2), "0 ");
  // A file that cannot be written gives 0 and leaves nothing behind.
  EXPECT_EQ(layer->WriteFile(dir.Path("no/such/dir.eqt"), &proj, nullptr), 0);
}

// WriteKmlFile takes no projection or ranges of its own. It uses what the last Project left, so
// Project must run after any change of the ranges.
TEST(QuakeLayer, KmlPlacemarksFollowTheLastProjection) {
  PsDir dir;
  platform::LogRecorder log;
  platform::MessageRecorder messages;
  auto layer = PsCatalogue(dir, "k.eqt",
                           {PsQuake(2011, 3, 11, 14, 46, 18, 38.1, 142.86, 24, 9.0f),
                            PsQuake(2011, 3, 11, 15, 8, 0, 39.0, 142.0, 10, 3.9f),
                            PsQuake(2011, 3, 11, 15, 15, 0, 36.1, 141.2, 40, 4.0f),
                            PsQuake(2011, 4, 7, 23, 32, 0, 38.2, 141.9, 66, 7.1f)},
                           9);
  ASSERT_TRUE(layer);
  QZ_GeoProj proj(142, 38);
  proj.SetRegion(140, 144, 35, 40, 0, 0);
  // The limit is 0.01 days, about 14 minutes, after the third event.
  layer->header.upper[2] = EventJulianDay(layer->quakes[2], 9) + 0.01;  // the last is after
  layer->Project(&proj);
  const std::string path = dir.Path("k.kml");
  // Three events are in the window, but the one of M3.9 gets no placemark while the one of M4.0
  // does.
  EXPECT_EQ(layer->WriteKmlFile(path), 2);
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  QStringList names, coords;
  while (!xml.atEnd()) {
    xml.readNext();
    // Every name element in the document is collected, so a name outside the two placemarks would
    // also break the comparison. Reading to the end also checks that the XML is well formed.
    if (xml.isStartElement() && xml.name() == QLatin1String("name")) names << xml.readElementText();
    if (xml.isStartElement() && xml.name() == QLatin1String("coordinates"))
      coords << xml.readElementText();
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(names, QStringList({"20110311 1446 M9.0", "20110311 1515 M4.0"}));
  // The order is longitude, then latitude, with height 0: the event's depth is not written.
  EXPECT_EQ(coords, QStringList({"142.8600,38.1000,0", "141.2000,36.1000,0"}));
}

// Imports a catalogue kept in universal time into a layer kept in zone 9. Times must be converted
// to the layer's zone, otherwise the new events would land nine hours away.
TEST(QuakeLayer, AppendingKeepsTimesAcrossZonesAndFindsRepeats) {
  PsDir dir;
  platform::LogRecorder log;
  platform::MessageRecorder messages;
  auto layer = PsCatalogue(
      dir, "a.eqt",
      {PsQuake(2000, 1, 1, 9, 0, 0, 35, 135, 10, 3), PsQuake(2000, 1, 3, 9, 0, 0, 35, 135, 10, 3)},
      9);
  ASSERT_TRUE(layer);
  QZ_EqtWriteOptions utc;
  utc.zone = 0;
  // 2000-01-02 00:00 UT is 09:00 in zone 9; the second repeats the first event.
  ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(
      dir.Path("b.eqt"),
      {PsQuake(2000, 1, 1, 0, 0, 1, 35, 135, 10, 3), PsQuake(2000, 1, 2, 0, 0, 0, 36, 136, 20, 4)},
      utc));
  platform::FileDialogRecorder dialogs;
  // ImportFile asks for its file through the dialog, and the recorder supplies the answer, so it
  // must be set before the call.
  dialogs.Answer(dir.Path("b.eqt"));
  EXPECT_EQ(layer->ImportFile(nullptr, 0), 2);
  ASSERT_EQ(layer->quakes.size(), 4u);
  EXPECT_FLOAT_EQ(layer->GetTimeZone(), 9);
  // The imported events are sorted in by time: the order is now 1 January twice, 2 January, 3
  // January. Index 2 is the event of 00:00 UT, stored as 09:00.
  EXPECT_EQ(layer->quakes[2].day, 2);
  EXPECT_EQ(layer->quakes[2].hour, 9);
  EXPECT_FLOAT_EQ(float(layer->GetVariableMax(1)), 4);
  // The imported event at 09:00:01 differs from the first by one second at the same place and
  // magnitude, and counts as a repeat. Importing only adds it; finding repeats is a separate step.
  EXPECT_EQ(QZ_EqCatalogue::FindRepeatedEvents(layer->quakes, 9).size(), 1u);
  dialogs.Cancel();
  EXPECT_EQ(layer->ImportFile(nullptr, 0), 0);
  EXPECT_EQ(layer->quakes.size(), 4u);
}

// Compares the painted picture with the sizes and positions the layer computes, then checks the
// colour bar and the hidden state.
TEST(QuakeLayer, DrawnCatalogueOnAPicture) {
  PsStartGui();
  PsDir dir;
  platform::LogRecorder log;
  platform::MessageRecorder messages;
  auto layer = PsCatalogue(dir, "d.eqt",
                           {PsQuake(2000, 1, 1, 0, 0, 0, 35, 135, 10, 4.0f),
                            PsQuake(2000, 1, 2, 0, 0, 0, 35.5, 135.5, 10, 6.0f),
                            PsQuake(2000, 1, 3, 0, 0, 0, 39, 139, 10, 6.0f)},
                           0);
  ASSERT_TRUE(layer);
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, 0, 0);
  layer->GetOptionRow(1)->value = 0;    // red
  layer->GetOptionRow(6)->value = 0.1;  // factor 1: radius = symbol size
  layer->GetOptionRow(8)->value = 0;    // circles
  QImage image(400, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    platform::DC dc(&image);
    // Unlike the plain point-set layer, Draw returns 1 here and not the number of points. The
    // count is in drawn.
    EXPECT_EQ(layer->Draw(dc, 100, 300, &proj, 1e-3f), 1);
    dc.Close();
  }
  EXPECT_EQ(layer->drawn.size(), 2u);  // the third lies outside the map
  auto red = [&](int x, int y) {
    const QRgb c = image.pixel(x, y);
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
  };
  for (const QZ_TimedPoint& t : layer->drawn) {
    double off[2];
    proj.ToMapXYOffset(t.source->longitude, t.source->latitude, off);
    const int x = int(100 + 1e-3 * off[0]), y = int(300 + 1e-3 * off[1]);
    // The radii are 10 for M4 and 30 for M6. The centres are about 71 pixels apart, so the discs
    // do not overlap and each can be checked alone.
    const int r = int(layer->SizeOfValue(t.m));
    EXPECT_TRUE(red(x, y)) << x << "," << y;
    EXPECT_TRUE(red(x + r / 2, y));
    // Three pixels beyond the radius leave room for a smoothed edge.
    EXPECT_FALSE(red(x + r + 3, y));
  }
  // Colours by time draw their colour bar (500 x 4000 logical units).
  {
    QImage bar(400, 400, QImage::Format_RGB32);
    bar.fill(Qt::white);
    layer->GetOptionRow(1)->value = 5;
    platform::DC dc(&bar);
    // In this mode one logical unit is one pixel, so only the corner of the bar from (258, 100),
    // 142 by 300 pixels, falls on the image. The origin at y = 2800 puts the symbols far below the
    // picture, and any colour found must come from the bar.
    dc.SetMapMode(platform::MM_TEXT);
    EXPECT_EQ(layer->Draw(dc, 100, 2800, &proj, 1e-3f), 1);  // bar from (258, 100)
    dc.Close();
    int coloured = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 400; ++x) {
        const QRgb c = bar.pixel(x, y);
        // Counts pixels whose channels differ clearly, so black text, grey edges and the white
        // ground do not count.
        if (std::abs(qRed(c) - qGreen(c)) > 60 || std::abs(qGreen(c) - qBlue(c)) > 60) ++coloured;
      }
    EXPECT_GT(coloured, 0);
    layer->GetOptionRow(1)->value = 0;
  }
  // Nothing drawn when the layer is hidden.
  layer->SetVisible(0);
  platform::DC dc(&image);
  EXPECT_EQ(layer->Draw(dc, 100, 300, &proj, 1e-3f), 0);
}

// ---------------------------------------------------------------------------
// Simulation rows, option hooks, background cells, declustering, title and
// trigger probabilities of the timed layer.

TEST(TimedPointSet, SimulationRowsHooksAndTitle) {
  QZ_GmapPs_ sim("", "");
  ASSERT_EQ(sim.GetOptionRowCount(), 31);
  // The values and their labels in the rows come from the simulation defaults; row 22 shows the
  // strike in degrees, here 45.
  const struct {
    int row;
    double v, v2;
  } rows[] = {{13, 1.0, 2.5}, {14, 2.5, 6.6},   {15, 0.1, 0},    {16, 0, 0},       {17, 0.04, 1.0},
              {18, 0, 0.5},   {19, 0.004, 2.3}, {20, 0.05, 1.0}, {21, 0.001, 500}, {22, 1.37, 45}};
  for (auto r : rows) {
    EXPECT_NEAR(sim.GetOptionRow(r.row)->value, r.v, 1e-9) << r.row;
    EXPECT_NEAR(sim.GetOptionRow(r.row)->value2, r.v2, 1e-6) << r.row;
  }
  EXPECT_EQ(sim.GetOptionRow(30)->label, "TPS/Declustering..");
  // Rows back into the record: strike in radians with its normal.
  sim.GetOptionRow(22)->value2 = 90;
  sim.GetOptionRow(19)->value = 0.01;
  // Editing rows leaves the record alone until this call copies them over. The strike of 90
  // degrees becomes pi/2, and the normal is a quarter turn further, at pi.
  sim.RowsToEtasPar(sim.etas);
  EXPECT_NEAR(sim.etas.Strike, M_PI / 2, 1e-12);
  EXPECT_NEAR(sim.etas.StrikeConj, M_PI, 1e-12);
  EXPECT_EQ(sim.etas.K0, 0.01);

  // Row 11 relabels row 10; row 23 relabels row 24.
  const struct {
    int item;
    const char* label;
    double v, v2;
  } do11[] = {
      {5, "nX, nP", 20, 1}, {9, "Tb, Tlen", 50, 304}, {3, " ", 0, 0}, {0, "Error", 0.005, 0.5}};
  for (auto c : do11) {
    // Row 11 picks an item, and the hook gives row 10 that item's label and pair of values. An
    // item without a meaning gets a blank label and zeros. refreshRows then names the row whose
    // display is out of date.
    sim.GetOptionRow(11)->value = c.item;
    EXPECT_EQ(sim.OnOptionChanged(11), 1);
    EXPECT_EQ(sim.GetOptionRow(10)->label, c.label);
    EXPECT_EQ(sim.GetOptionRow(10)->value, c.v);
    EXPECT_EQ(sim.GetOptionRow(10)->value2, c.v2);
    EXPECT_EQ(sim.refreshRows[0], 10);
  }
  sim.GetOptionRow(23)->value = 4;
  EXPECT_EQ(sim.OnOptionChanged(23), 1);
  EXPECT_EQ(sim.GetOptionRow(24)->label, "Days, Main");
  EXPECT_EQ(sim.GetOptionRow(24)->value, 3652);
  EXPECT_EQ(sim.GetOptionRow(24)->value2, 7.5);
  QZ_GmapPs_ file("a.ps0", "A");
  file.GetOptionRow(23)->value = 4;
  // A layer with a path does not take part in this relabelling: the hook returns 0.
  EXPECT_EQ(file.OnOptionChanged(23), 0);

  // Decluster through the "Run.." row: 0.5 x 4 keeps the second and fourth.
  for (int i = 0; i < 4; ++i) {
    QZ_TimedPoint p;
    p.t = float(i);
    p.probability = 0.5f;
    sim.events.push_back(p);
  }
  sim.GetOptionRow(26)->value = 1;
  EXPECT_EQ(sim.RunOption(nullptr, 12, nullptr), 1);
  // The running sums are 0.5, 1.0, 1.5 and 2.0, and a whole unit is reached at the second and
  // fourth.
  const float kept[] = {0, 1, 0, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sim.events[std::size_t(i)].probability, kept[i]);

  // Titles by the first period.
  EXPECT_EQ(sim.GetTitle(), "");
  sim.drawn.resize(3);
  sim.etas.T1 = 0;
  EXPECT_EQ(sim.GetTitle().substr(0, 64),
            "Simulated: N=3, t(0.1000, 0.0000), s1(0.0240, 0.5000),s2(0.0400,");
  sim.etas.T1 = 0.5;
  EXPECT_EQ(sim.GetTitle().substr(0, 58),
            "Simulated: N=3, t(0.1000, 0.0000), s1(0.0400, 0.50, 0.0000");
  EXPECT_EQ(file.GetTitle(), "A");
}

// Covers the two ways background cells arise, from observed events or at random, and then the
// trigger probabilities for the simplest case.
TEST(TimedPointSet, BackgroundCellsAndTriggerProbabilities) {
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, 0, 0);
  const float* g = proj.GetRegionF();
  QZ_GmapPs_ layer("a.ps0", "A");
  // Twelve events in one cell and three in another: two cells, rates to p0.
  for (int i = 0; i < 15; ++i) {
    QZ_TimedPoint p;
    // A cell is a twentieth of the region wide, 10 000 units here, so the offsets 1000 and 150000
    // fall into different columns of the same row.
    p.x = g[QZ_GeoProj::kXmin] + (i < 12 ? 1000 : 150000);
    p.y = g[QZ_GeoProj::kYmin] + 1000;
    layer.events.push_back(p);
  }
  // The rates are divided by this count, so it is set along with the events: p0 = 0.1 is shared
  // out as 0.08 and 0.02.
  layer.observedCount = 15;
  std::vector<QZ_BackgroundCell> cells;
  ASSERT_EQ(layer.BackgroundCells(&proj, cells), 2);
  EXPECT_NEAR(cells[0].rate, 0.1 * 12 / 15, 1e-6);
  EXPECT_NEAR(cells[1].rate, 0.1 * 3 / 15, 1e-6);
  EXPECT_NEAR(cells[0].halfX * 40, g[QZ_GeoProj::kXmax] - g[QZ_GeoProj::kXmin], 1);
  // Nine events or fewer: random inner cells, about half of the 289.
  layer.observedCount = 9;
  cells.clear();
  const int n = layer.BackgroundCells(&proj, cells);
  // With an even chance for each of the 289 cells the mean is about 145 and the standard deviation
  // 8.5, so the limits are more than five deviations away and the random choice does not upset the
  // test.
  EXPECT_GT(n, 100);
  EXPECT_LT(n, 190);
  double sum = 0;
  for (const auto& c : cells) sum += c.rate;
  // However many cells are drawn, their rates add up to p0.
  EXPECT_NEAR(sum, 0.1, 1e-5);

  // Temporal ETAS: a point one day after an event of magnitude Mc.
  QZ_ETASPar par;
  QZ_SetSimulationDefaults(par);
  layer.drawn.clear();
  for (float t : {0.0f, 1.0f, 1.0f}) {
    QZ_TimedPoint p;
    p.t = t;
    p.m = 2.5f;
    layer.drawn.push_back(p);
  }
  EXPECT_EQ(layer.SetTriggerProbabilities(par), 3);
  // At magnitude Mc the exponential factor is 1, so one day later the rate is 0.004 / (1 + 0.05),
  // about 0.00381. Against the background of 0.1 the probability is about 0.037.
  const double k1 = 0.004 / 1.05;
  EXPECT_EQ(layer.drawn[0].probability, 0);
  EXPECT_NEAR(layer.drawn[1].probability, k1 / (0.1 + k1), 1e-6);
  // The third point has the same time as the second, which still counts as a trigger: the delay 0
  // adds 0.004 / 0.05 = 0.08 and lifts the probability to about 0.456.
  const double k2 = k1 + 0.004 / 0.05;
  EXPECT_NEAR(layer.drawn[2].probability, k2 / (0.1 + k2), 1e-6);
}

// The probabilities are shares of the model's whole intensity: the trend, the
// two harmonic pairs and the tidal mixtures count in the background, written
// out here term by term.
TEST(TimedPointSet, TriggerProbabilitiesCountTrendAndPeriodicBackground) {
  constexpr double kTwoPi = 6.283185307179586;
  QZ_GmapPs_ layer("a.ps0", "A");
  // The sixth time, 2.1, comes after 2.8 on purpose, to check that a later point earlier in the
  // list adds nothing to it.
  const float times[] = {0.0f, 0.3f, 0.55f, 1.25f, 2.8f, 2.1f, 6.4f};
  const float mags[] = {3.1f, 2.5f, 4.0f, 2.7f, 3.3f, 2.9f, 2.6f};
  for (int i = 0; i < 7; ++i) {
    QZ_TimedPoint p;
    p.t = times[i], p.m = mags[i];
    layer.drawn.push_back(p);
  }
  struct Case {
    const char* name;
    double p1, p2, p3, A1, B1, T1, A2, B2, T2;
  } cases[] = {
      {"trend", 0.02, -0.003, 1e-4, 0, 0, 1.0, 0, 0, 0.5},
      {"two harmonic pairs", 0, 0, 0, 0.03, -0.02, 0.7, 0.015, 0.01, 0.37},
      {"trend and harmonics", -0.01, 0.002, 0, 0.04, 0.01, 1.3, 0, 0.02, 0.45},
      {"tidal mixture 0", 0, 0, 0, 0.05, 0, 0, 0, 0, 0.5},
      {"tidal mixture -1", 0, 0, 0, 0.05, 0, -1, 0, 0, 0.5},
      {"tidal mixture -2", 0.01, 0, 0, 0.05, 0, -2, 0, 0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QZ_ETASPar par;
    QZ_SetSimulationDefaults(par);
    par.p1 = c.p1, par.p2 = c.p2, par.p3 = c.p3;
    par.A1 = c.A1, par.B1 = c.B1, par.T1 = c.T1, par.A2 = c.A2, par.B2 = c.B2, par.T2 = c.T2;
    // Each call overwrites the probabilities of the same seven points, so the cases do not depend
    // on one another.
    ASSERT_EQ(layer.SetTriggerProbabilities(par), 7);
    for (int i = 0; i < 7; ++i) {
      const double t = times[i];
      // For the case "trend" at t = 1.25 this is 0.1 + 0.025 - 0.0046875 + 0.0001953, about
      // 0.1205.
      double bg = par.p0 + c.p1 * t + c.p2 * t * t + c.p3 * t * t * t;
      if (c.T1 >= 1e-4) {
        // The second pair is the other way round from the first: A1 goes with the sine, but A2
        // goes with the cosine. Swapping them would change every case with harmonics.
        bg += c.A1 * std::sin(kTwoPi * t / c.T1) + c.B1 * std::cos(kTwoPi * t / c.T1) +
              c.A2 * std::cos(kTwoPi * t / c.T2) + c.B2 * std::sin(kTwoPi * t / c.T2);
      } else {
        const double w[3][4] = {
            {0.6, 1.0, 0.4, 0.6}, {1.0, 0.6, 0.6, 0.4}, {0.65, 0.65, 0.65, 0.65}};
        const double P[4] = {0.5, 0.52, 1.0, 1.08};
        // T1 below 1e-4 is no period but a selector: 0, -1 and -2 are rounded and negated to the
        // rows 0, 1 and 2 of the weights. Dividing by it as a period must be avoided.
        const int k = -int(std::floor(c.T1 + 0.5));
        for (int j = 0; j < 4; ++j) bg += c.A1 * w[k][j] * std::cos(kTwoPi * t / P[j]);
      }
      double trig = 0;
      for (int j = 0; j < i; ++j)
        if (times[j] <= t)  // a point out of time order triggers nothing
          trig +=
              0.004 * std::exp(2.3 * (double(mags[j]) - 2.5)) * std::pow(t - times[j] + 0.05, -1.0);
      const double want = i == 0 ? 0.0 : trig / (bg + trig);
      // The tolerance is relative with a small absolute part, which is needed because the first
      // point expects exactly 0.
      EXPECT_NEAR(layer.drawn[std::size_t(i)].probability, want, 2e-6 * want + 1e-7) << i;
    }
  }
  // No points: nothing to do.
  QZ_GmapPs_ empty("b.ps0", "B");
  QZ_ETASPar par;
  QZ_SetSimulationDefaults(par);
  EXPECT_EQ(empty.SetTriggerProbabilities(par), 0);
}
