// Surface loads: the water of a sloping cell against its closed form, the
// correction factor between key levels, the level history with rows too
// close together, load changes, a write and read back that keeps dry cells
// and the real history, the sample valley, and the field of one wet cell
// against the Boussinesq surface displacement of a point load.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "core/Vector.h"
#include "earth/Earth.h"
#include "faults/GeoProjMapper.h"
#include "maplayers/GeoProj.h"
#include "platform/Portable.h"
#include "porepressure/SurfLoadWater.h"
#include "porepressure/SurfaceLoad.h"

namespace {
constexpr double kPi = 3.141592653589793;

QZ_SurfLoadCell Cell(float bottom, float top, double half = 50) {
  QZ_SurfLoadCell c;
  c.halfLength = c.halfWidth = half;
  c.bottom = bottom;
  c.top = top;
  c.state = 1;
  return c;
}

double Day(int y, int m, int d) { return JulianDayOfDate(y, m, d, 0, 0, 0.0f, 0.0f); }

TEST(SurfaceLoad, WaterOfASlopingCell) {
  QZ_SurfLoad s;
  s.cells = {Cell(100, 110)};  // A = 10000 m^2
  struct Case {
    double level, area, volume;
  } cases[] = {
      {90, 0, 0}, {100, 0, 0}, {105, 5000, 12500}, {110, 10000, 50000}, {112, 10000, 70000}};
  for (const auto& c : cases) {
    double a = -1;
    EXPECT_NEAR(s.AreaVolumeAtLevel(c.level, &a), c.volume, 1e-6) << c.level;
    EXPECT_NEAR(a, c.area, 1e-6) << c.level;
  }
  s.cells[0].state = -1;  // dry cells are not summed
  EXPECT_EQ(s.AreaVolumeAtLevel(112, nullptr), 0);
}

TEST(SurfaceLoad, CorrectionFactorAndLevelHistory) {
  QZ_SurfLoad s;
  EXPECT_DOUBLE_EQ(s.CorrectionFactorAt(5), 1.0);
  s.keyLevelCount = 2;
  s.keyLevels[0] = {20, 110, 100};  // ratio 1.1
  s.keyLevels[1] = {10, 90, 100};   // ratio 0.9, listed out of order
  EXPECT_NEAR(s.CorrectionFactorAt(15), 1.0, 1e-9);
  EXPECT_NEAR(s.CorrectionFactorAt(0), 0.9, 1e-6);
  EXPECT_NEAR(s.CorrectionFactorAt(30), 1.1, 1e-6);

  s.baseMax = 150;
  EXPECT_DOUBLE_EQ(s.LevelAtTime(Day(2020, 1, 1)), 150);  // no history: full
  QZ_MultiVarObj t;
  EXPECT_EQ(s.FillLevelHistoryTable(t), 0);
  s.history = {{Day(2020, 1, 1), 100, 0}, {Day(2020, 1, 11), 120, 0}};
  EXPECT_DOUBLE_EQ(s.LevelAtTime(Day(2019, 1, 1)), 100);
  EXPECT_DOUBLE_EQ(s.LevelAtTime(Day(2020, 1, 6)), 110);
  EXPECT_DOUBLE_EQ(s.LevelAtTime(Day(2021, 1, 1)), 120);
  EXPECT_EQ(s.FillLevelHistoryTable(t), 6);
  EXPECT_EQ(t.dataRowCount, 2);
  EXPECT_DOUBLE_EQ(t.columnTable[0][1], 10);
  EXPECT_NE(t.header[1].find("START_TIME: "), std::string::npos);
}

TEST(SurfaceLoad, LoadsAtTimesAndTheirChange) {
  QZ_SurfLoad s;
  s.cells = {Cell(100, 100), Cell(130, 130)};
  s.history = {{Day(2020, 1, 1), 100, 0}, {Day(2020, 1, 11), 120, 0}, {Day(2020, 1, 21), 120, 0}};
  // 10 m over the first cell: 10 * 10000 m^3.
  EXPECT_NEAR(s.UpdateLoadsAtTime(Day(2020, 1, 6)), 0.1, 1e-9);
  EXPECT_EQ(s.cells[0].state, 1);
  EXPECT_EQ(s.cells[1].state, -1);
  EXPECT_NEAR(s.cells[0].load, 1e5 * 9800, 1);
  // Same level at both times: nothing changes and every cell is marked -1.
  EXPECT_NEAR(s.LoadChange(Day(2020, 1, 11), Day(2020, 1, 21)), 0, 1e-12);
  for (const auto& c : s.cells) EXPECT_EQ(c.state, -1);
  EXPECT_NEAR(s.LoadChange(Day(2020, 1, 1), Day(2020, 1, 11)), 0.2, 1e-9);
  EXPECT_NEAR(s.cells[0].depth, 20, 1e-5);
  // Excluded cells stay out of every update.
  s.cells[1].state = -2;
  s.UpdateLoadsAtTime(Day(2020, 1, 21));
  EXPECT_EQ(s.cells[1].state, -2);
}

std::string ReadBack(const QZ_SurfLoad& s, const QZ_LonLatMapper& m, QZ_SurfLoad& out) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/load.xml";
  EXPECT_EQ(s.WriteXml(path), 1);
  std::string error;
  EXPECT_TRUE(out.ReadXmlFile(path, &m, &error)) << error;
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SurfaceLoad, WrittenAndReadBackKeepsDryCellsAndTheRealHistory) {
  QZ_GeoProj proj(138.0, 36.0);
  QZ_GeoProjMapper m(&proj);
  QZ_SurfLoad s;
  s.BuildSample(138.26, 36.5, 8000, 6000, &m);
  s.name = "Sample lake";
  s.history[2].time += 0.25;               // a time of day survives
  s.UpdateLoadsAtTime(s.history[0].time);  // level 50: every cell dry
  for (const auto& c : s.cells) ASSERT_EQ(c.state, -1);
  s.cells[0].state = -2;

  QZ_SurfLoad r;
  const std::string text = ReadBack(s, m, r);
  EXPECT_EQ(r.name, "Sample lake");
  EXPECT_NEAR(r.centreLon, 138.26, 1e-6);
  EXPECT_NEAR(r.sizeX, 8000, 1e-3);
  EXPECT_NEAR(r.sizeY, 6000, 1e-3);
  EXPECT_EQ(r.nx, 5);
  EXPECT_EQ(r.ny, 5);
  EXPECT_FLOAT_EQ(r.baseMin, 50);
  EXPECT_FLOAT_EQ(r.baseMax, 150);
  ASSERT_EQ(r.keyLevelCount, 2);
  EXPECT_NEAR(r.keyLevels[1].volume, s.keyLevels[1].volume, 1e-4 * s.keyLevels[1].volume);
  ASSERT_EQ(r.cells.size(), s.cells.size());  // dry and excluded cells kept
  EXPECT_EQ(r.cells[0].state, -2);
  for (size_t i = 0; i < s.cells.size(); ++i) {
    EXPECT_NEAR(r.cells[i].longitude, s.cells[i].longitude, 1e-6);
    EXPECT_NEAR(r.cells[i].halfLength, s.cells[i].halfLength, 0.05);
    EXPECT_FLOAT_EQ(r.cells[i].bottom, s.cells[i].bottom);
    EXPECT_NEAR(r.cells[i].x, s.cells[i].x, 1.0);
  }
  ASSERT_EQ(r.history.size(), s.history.size());
  for (size_t i = 0; i < s.history.size(); ++i) {
    EXPECT_NEAR(r.history[i].time, s.history[i].time, 1e-5);
    EXPECT_FLOAT_EQ(r.history[i].level, s.history[i].level);
  }
  EXPECT_EQ(text.find("t=20061001"), std::string::npos);  // no made-up rows
}

TEST(SurfaceLoad, ReaderRulesForHistoryRowsAndKeyLevels) {
  const std::string text =
      "<title>t</title>\n<geometry>\n<center>xc=0.5, yc=0.5</center>\n"
      "<grid unit=\"km\">sx=2, sy=1, nx=2, ny=1</grid>\n<base>min=0m, max=10m</base>\n"
      "<key_level id=1>level=5, volume=1</key_level>\n<key_level id=12>level=5</key_level>\n"
      "</geometry>\n<impoundment>num=3\n"
      "<hist>t=20200101, level=1, volume=0</hist>\n"
      "<hist>t=20200101, level=2, volume=0</hist>\n"
      "<hist>t=20200105, level=3, volume=0</hist>\n"
      "<hist>t=20200110, level=4, volume=0</hist>\n"
      "</impoundment>\n<dem>\n<cell>x=1, y=0, Zbase=2, Zmax=4</cell>\n</dem>\n</surface_load>\n"
      "AFTER\n";
  QZ_GeoProj proj(0.5, 0.5);
  QZ_GeoProjMapper m(&proj);
  auto f = platform::File::FromBytes(text, "x.xml");
  QZ_SurfLoad s;
  ASSERT_TRUE(s.ReadXml(f.get(), &m));
  // The second row is within 0.1 day of the first and does not count.
  ASSERT_EQ(s.history.size(), 3u);
  EXPECT_FLOAT_EQ(s.history[1].level, 3);
  EXPECT_FLOAT_EQ(s.history[2].level, 4);
  EXPECT_EQ(s.keyLevelCount, 1);  // id 12 is out of range
  ASSERT_EQ(s.cells.size(), 1u);
  // Column 1 of 2 in a 2 km wide grid centred on the projection centre.
  EXPECT_NEAR(s.cells[0].x, 500, 1.0);
  EXPECT_NEAR(s.cells[0].y, 0, 1.0);
  EXPECT_FLOAT_EQ(s.cells[0].depth, 8);
  char line[256];
  ASSERT_TRUE(ReadDataLine(line, f.get(), 256));  // the block's end ends the reader
  EXPECT_STREQ(line, "AFTER");

  auto bad = platform::File::FromBytes("<geometry>\n<grid>sx=1, nx=1e12</grid>\n", "y.xml");
  QZ_SurfLoad b;
  std::string error;
  EXPECT_FALSE(b.ReadXml(bad.get(), &m, &error));
  EXPECT_FALSE(error.empty());
}

TEST(SurfaceLoad, OneCellAgainstTheBoussinesqSurfaceDisplacement) {
  const double mu = 3.0e10, lambda = 3.0e10;
  QZ_Earth_EHS earth(lambda, mu, 2700);
  QZ_SurfLoad s;
  QZ_SurfLoadCell c = Cell(0, 0);
  c.depth = 10;
  s.cells = {c};
  s.halfThickness = 1;
  s.sizeX = s.sizeY = 100;
  s.xy1 = {-50, 50};
  const double F = 10 * 1e4 * 9800;
  for (double r : {1000.0, 5000.0}) {
    QZ_Vector3D u;
    double e[6] = {};
    s.FieldAtPoint(static_cast<float>(r), 0, 0, u, e, &earth);
    // uz = -F (lambda + 2 mu) / (4 pi mu (lambda + mu) r) at the surface.
    const double uz = -F * (lambda + 2 * mu) / (4 * kPi * mu * (lambda + mu) * r);
    EXPECT_NEAR(u.z, uz, 1e-6 * std::fabs(uz)) << r;
    // ur = -F (1 - 2 nu)/(4 pi mu r) with nu = 1/4: towards the load.
    const double ur = -F / (8 * kPi * mu * r);
    EXPECT_NEAR(u.x, ur, 1e-6 * std::fabs(ur)) << r;
  }
  float bottom = -1, depth = -1;
  EXPECT_EQ(s.FindCell(10, -10, 0, bottom, depth), 1);
  EXPECT_FLOAT_EQ(depth, 10);
  EXPECT_EQ(s.FindCell(10, -10, -5, bottom, depth), 0);  // beyond the thickness
  EXPECT_EQ(s.FindCell(200, 0, 0, bottom, depth), 0);
}

TEST(SurfaceLoad, SampleValley) {
  QZ_GeoProj proj(138.26, 36.5);
  QZ_GeoProjMapper m(&proj);
  QZ_SurfLoad s;
  s.BuildSample(138.26, 36.5, 8000, 6000, &m);
  // Rows of 5, 3 and 1 cells from the south edge.
  EXPECT_EQ(s.cells.size(), 9u);
  EXPECT_EQ(s.computed, 1);
  EXPECT_EQ(s.history.size(), 5u);
  const double cell = 1600.0 * 1200.0;
  EXPECT_NEAR(s.AreaVolumeAtLevel(150, nullptr), 9 * cell * 100, 1);
  EXPECT_NEAR(s.cells[0].load, cell * 100 * 9800, 1e-6 * cell * 100 * 9800);
  QZ_MultiVarObj t;
  EXPECT_EQ(s.FillAreaCapacityTable(t), 1);
  EXPECT_EQ(t.columnCount, 3);
  EXPECT_EQ(t.dataRowCount, 101);
}
}  // namespace

namespace {
// A valley: ground rises 10 m per 100 m east of x = 0; no data west of -400 m.
class Valley : public QZ_TerrainRange {
public:
  bool ElevationRangeInRect(double x0, double, double x1, double, float& zmin,
                            float& zmax) const override {
    if (x0 < -400) return false;
    zmin = static_cast<float>(100 + std::fabs(std::min(std::fabs(x0), std::fabs(x1))) * 0.1);
    zmax = static_cast<float>(100 + std::max(std::fabs(x0), std::fabs(x1)) * 0.1);
    if (x0 < 0 && x1 > 0) zmin = 100;
    return true;
  }
};

TEST(SurfaceLoad, CellsFromATerrainModel) {
  QZ_GeoProj proj(138.0, 36.0);
  QZ_GeoProjMapper m(&proj);
  QZ_SurfLoad s;
  s.SetGeometry(138.0, 36.0, 1000, 200, &m);
  s.nx = 10;
  s.ny = 2;
  s.baseMax = 110;
  s.keyLevelCount = 1;
  // Ten columns of 100 m from x = -500: the westmost has no terrain, the
  // eastmost lies above the full level.
  ASSERT_EQ(s.BuildCellsFromDem(Valley(), &m, nullptr), 16);
  EXPECT_EQ(s.keyLevelCount, 0);
  const QZ_SurfLoadCell& c = s.cells[4];  // first row, the cell from 0 to 100 m
  EXPECT_NEAR(c.x, 50, 1e-6);
  EXPECT_FLOAT_EQ(c.bottom, 80);
  EXPECT_FLOAT_EQ(c.top, 90);
  EXPECT_FLOAT_EQ(c.depth, 30);
  EXPECT_DOUBLE_EQ(c.halfLength, 50);
  const std::vector<QZ_Vector2D> east = {{0, -1000}, {600, -1000}, {600, 1000}, {0, 1000}};
  EXPECT_EQ(s.BuildCellsFromDem(Valley(), &m, &east), 8);
}
}  // namespace

namespace {
TEST(SurfaceLoad, TopWaterOfAFaultUnderTheLake) {
  // A fault whose top edge runs east along y = 0 from x = 0 to 10 km.
  QZ_FaultPatch f;
  f.xy1 = {0, 0};
  f.xy2 = {10000, 0};
  f.topZ = 0;
  f.bottomZ = -5000;
  f.dip = static_cast<float>(kPi / 4);
  f.UpdateFault(1);
  // Three cells centred at x = 2, 3 and 4 km with beds 20, 40 and 10 m deep.
  QZ_SurfLoad s;
  s.xy1 = {1500, 500};
  s.sizeX = 3000;
  s.sizeY = 1000;
  s.topZ = 0;
  s.halfThickness = 1;
  for (auto [x, bottom] : {std::pair{2000.0, -20.0f}, {3000.0, -40.0f}, {4000.0, -10.0f}}) {
    QZ_SurfLoadCell c = Cell(bottom, 0, 500);
    c.x = x;
    c.y = 0;
    s.cells.push_back(c);
  }
  s.history = {{Day(2020, 1, 1), 0, 0}, {Day(2020, 1, 11), -25, 0}};
  QZ_SurfLoadWetCells wet(s);
  // Full lake: 2 to 4 km wet, a dry sample on either side; the slab is 5 m
  // whatever the load's own thickness.
  ASSERT_EQ(f.TopWaterFromLoads({&wet}, 1000, 3, Day(2020, 1, 1)), 5);
  EXPECT_FLOAT_EQ(s.halfThickness, 1);
  const float distance[] = {1000, 2000, 3000, 4000, 5000}, depth[] = {0, 20, 40, 10, 0},
              base[] = {0, -20, -40, -10, 0};
  for (int k = 0; k < 5; ++k) {
    EXPECT_FLOAT_EQ(f.waterDistance[k], distance[k]) << k;
    EXPECT_FLOAT_EQ(f.waterDepth[k], depth[k]) << k;
    EXPECT_FLOAT_EQ(f.waterBase[k], base[k]) << k;
  }
  // Drawn down by 25 m only the deepest cell is wet: no profile.
  EXPECT_EQ(f.TopWaterFromLoads({&wet}, 1000, 0, Day(2020, 1, 11)), 0);
  EXPECT_TRUE(f.waterDepth.empty());
}
}  // namespace
