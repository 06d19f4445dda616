// Longitude, latitude and value tables gridded into 4-byte LEM grids: the
// grid counts and their limits, the nearest-node placement with its fill on
// a hand-worked table, the header bytes, and the file read back by the LEM
// reader.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "maplayers/Dem.h"
#include "maplayers/XyzGrid.h"

namespace {

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int16_t I16(const std::vector<unsigned char>& b, int at) {
  return std::int16_t(b[at] | (b[at + 1] << 8));
}

float F32(const std::vector<unsigned char>& b, int at) {
  float f;
  std::memcpy(&f, &b[at], 4);
  return f;
}

xyz_grid::Box MakeBox(double west, double east, double south, double north, double xi, double yi) {
  xyz_grid::Box b;
  b.west = west, b.east = east, b.south = south, b.north = north;
  b.xInterval = xi, b.yInterval = yi;
  return b;
}

TEST(XyzGrid, GridCountsAndTheirLimits) {
  struct Case {
    double west, east, south, north, xi, yi;
    int ngx, ngy;  // 0: refused
    const char* why;
  } cases[] = {
      // Half a degree holds 50 intervals of 36 arc-seconds, plus 1.
      {139.5, 140.0, 40.0, 40.25, 36, 30, 51, 31, nullptr},
      {10, 10, 5, 5, 30, 30, 1, 1, nullptr},  // a single node
      // 32766 intervals of one degree are the most the 16-bit fields hold.
      {0, 32766, 0, 1, 3600, 3600, 32767, 2, nullptr},
      {0, 32767, 0, 1, 3600, 3600, 0, 0, "at most 32767"},
      // 0.001 arc-second over a degree: millions of columns.
      {139, 140, 40, 40.5, 0.001, 30, 0, 0, "3600001 x 61 nodes"},
      {0, 32766, 0, 32766, 3600, 3600, 0, 0, "more than the 268435456"},
      {140, 139, 40, 41, 30, 30, 0, 0, "The box is empty"},
      {139, 140, 41, 40, 30, 30, 0, 0, "The box is empty"},
      {139, 140, 40, 41, 0, 30, 0, 0, "intervals must be positive"},
      {139, 140, 40, 41, 30, NAN, 0, 0, "intervals must be positive"},
      {NAN, 140, 40, 41, 30, 30, 0, 0, "The box is empty"},
  };
  for (const Case& c : cases) {
    int ngx = -1, ngy = -1;
    std::string why;
    const bool ok =
        xyz_grid::GridCounts(MakeBox(c.west, c.east, c.south, c.north, c.xi, c.yi), ngx, ngy, &why);
    EXPECT_EQ(ok, c.why == nullptr) << c.west << " " << c.east << " " << c.xi;
    EXPECT_EQ(ngx, c.ngx) << c.west << " " << c.east << " " << c.xi;
    EXPECT_EQ(ngy, c.ngy) << c.south << " " << c.north << " " << c.yi;
    if (c.why) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
  }
  // A refused grid is not made, and an old grid is not kept under the new box.
  QZ_Dem dem;
  std::string why;
  EXPECT_FALSE(xyz_grid::MakeGrid(MakeBox(139, 140, 40, 40.5, 0.001, 30), dem, &why));
  EXPECT_EQ(dem.GetColumnCount(), 0);
  EXPECT_EQ(dem.GetHeights(), nullptr);
}

TEST(XyzGrid, RowsParseAsThreeNumbers) {
  struct Case {
    const char* line;
    bool ok;
    double x, y, z;
  } cases[] = {
      {"139.944,40.425,155.251\r\n", true, 139.944, 40.425, 155.251},
      {"  1, 2,\t3", true, 1, 2, 3},
      {"+1,-2,3e2,extra", true, 1, -2, 300},
      {"1 ,2,3", false, 0, 0, 0},  // the comma follows the number at once
      {"1,2", false, 0, 0, 0},
      {"1,2,", false, 0, 0, 0},
      {"lon,lat,z", false, 0, 0, 0},
      {"nan,1,2", false, 0, 0, 0},
      {"1,inf,2", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    double x = 0, y = 0, z = 0;
    EXPECT_EQ(xyz_grid::ParseRow(c.line, x, y, z), c.ok) << c.line;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(x, c.x) << c.line;
      EXPECT_DOUBLE_EQ(y, c.y) << c.line;
      EXPECT_DOUBLE_EQ(z, c.z) << c.line;
    }
  }
}

// Box 0..1 E, 0..0.75 N at 900 arc-seconds (a quarter degree): 5 x 4 nodes.
// Worked by hand (fx = lon * 4 + 0.5, fy = lat * 4 + 0.5, values x 2):
//   A (0, 0, 10)      node (0, 0) = 20, fills (0, 1) and (1, 1) with 20
//   B (0.3, 0, 5)     fx 1.7: node (0, 1) = 10 (replaces the fill), fills
//                     (0, 2) and (1, 2) with 10
//   C (-0.3, 0.5, 7)  fx -0.7 truncates to column 0: node (2, 0) = 14,
//                     fills (2, 1) and (3, 1)
//   D (-0.4, 0.5, 1)  fx -1.1: outside
//   E (1, 0.25, 3)    last column: node (1, 4) = 6, no fill
//   F (0.26, 0, 8)    node (0, 1) again: the later row wins (16); its fill
//                     cells (0, 2), (1, 2) hold values and stay 10
//   G (0.5, 0.8, 9)   fy 3.7, last row: node (3, 2) = 18, fills (3, 3) only
//   H (0.5, 0.9, 1)   fy 4.1: outside
// Reading stops at "end": the row after it is not placed.
const char* const kTable =
    "lon, lat , rain mm ,extra\r\n"
    "0,0,10\r\n"
    "0.3,0,5\r\n"
    "-0.3,0.5,7\r\n"
    "-0.4,0.5,1\r\n"
    "1,0.25,3\r\n"
    "0.26,0,8\r\n"
    "0.5,0.8,9\r\n"
    "0.5,0.9,1\r\n"
    "end\r\n"
    "0.75,0.5,100\r\n";

constexpr float V = xyz_grid::kVoid;
const float kExpected[4][5] = {
    {20, 16, 10, V, V},
    {V, 20, 10, V, 6},
    {14, 14, V, V, V},
    {V, 14, 18, 18, V},
};

xyz_grid::Box TableBox() {
  xyz_grid::Box b = MakeBox(0, 1, 0, 0.75, 900, 900);
  b.zCoefficient = 2;
  b.vmin = 1;
  b.vmax = 10;
  b.valueName = "rain mm";
  return b;
}

TEST(XyzGrid, ExtentOfTheTable) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/t.csv";
  Write(path, kTable);
  xyz_grid::Extent e;
  std::string why;
  ASSERT_TRUE(xyz_grid::ScanFile(path, e, &why)) << why;
  EXPECT_EQ(e.valueName, "rain mm");
  EXPECT_EQ(e.rows, 8);
  EXPECT_DOUBLE_EQ(e.west, -0.4);
  EXPECT_DOUBLE_EQ(e.east, 1.0);
  EXPECT_DOUBLE_EQ(e.south, 0.0);
  EXPECT_DOUBLE_EQ(e.north, 0.9);
  EXPECT_DOUBLE_EQ(e.vmin, 1.0);
  EXPECT_DOUBLE_EQ(e.vmax, 10.0);
  // A missing file: refused, the extent untouched.
  xyz_grid::Extent kept;
  kept.rows = 5;
  EXPECT_FALSE(xyz_grid::ScanFile(path + ".none", kept, &why));
  EXPECT_NE(why.find("cannot be opened"), std::string::npos);
  EXPECT_EQ(kept.rows, 5);
  // A heading alone: no rows, the starting extent.
  Write(path, "x,y");
  ASSERT_TRUE(xyz_grid::ScanFile(path, e, &why));
  EXPECT_EQ(e.rows, 0);
  EXPECT_EQ(e.valueName, "");
  EXPECT_EQ(e.west, 180);
  EXPECT_EQ(e.east, -180);
}

TEST(XyzGrid, NearestNodeWithTheOneCellFill) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/t.csv";
  Write(path, kTable);
  QZ_Dem dem;
  std::int64_t placed = -1;
  std::string why;
  ASSERT_TRUE(xyz_grid::GridFile(path, TableBox(), dem, &placed, &why)) << why;
  EXPECT_EQ(placed, 6);
  ASSERT_EQ(dem.GetColumnCount(), 5);
  ASSERT_EQ(dem.GetRowCount(), 4);
  float** g = dem.GetGrid();
  for (int iy = 0; iy < 4; ++iy)
    for (int ix = 0; ix < 5; ++ix) EXPECT_EQ(g[iy][ix], kExpected[iy][ix]) << iy << "," << ix;
}

TEST(XyzGrid, HeaderBytesAndTheGridReadBack) {
  QTemporaryDir dir;
  const std::string csv = dir.path().toStdString() + "/t.csv";
  const std::string lem = dir.path().toStdString() + "/t.lem";
  Write(csv, kTable);
  QZ_Dem dem;
  std::string why;
  ASSERT_TRUE(xyz_grid::GridFile(csv, TableBox(), dem, nullptr, &why)) << why;
  ASSERT_TRUE(xyz_grid::WriteLem4(dem, lem, &why)) << why;
  const std::vector<unsigned char> b = ReadBytes(lem);
  ASSERT_EQ(b.size(), 512u + 5 * 4 * 4);
  const std::pair<int, int> shorts[] = {{0, 20},     {2, 37}, {4, 2},  {6, 4},  {8, 5},  {10, 4},
                                        {12, 27500}, {14, 0}, {44, 1}, {46, 1}, {48, 7}, {114, 4}};
  for (auto [at, v] : shorts) EXPECT_EQ(I16(b, at), v) << "byte " << at;
  const std::pair<int, float> floats[] = {{16, 0.5f}, {20, 0.0f}, {24, 0.0f}, {28, 0.75f},
                                          {32, 1.0f}, {36, 1.0f}, {40, 10.0f}};
  for (auto [at, v] : floats) EXPECT_EQ(F32(b, at), v) << "byte " << at;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[50]), 8), std::string("rain mm\0", 8));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[116]), 5), std::string("NULL\0", 5));
  // Every byte not listed is 0.
  for (int at = 0; at < 512; ++at) {
    const bool listed = at < 50 || (at >= 50 && at < 57) || (at >= 114 && at < 120);
    if (!listed) EXPECT_EQ(b[at], 0) << "byte " << at;
  }
  // The values row by row from the south, as the grid holds them.
  EXPECT_EQ(F32(b, 512), 20.0f);
  EXPECT_EQ(F32(b, 512 + 4 * (5 + 4)), 6.0f);  // row 1, column 4
  EXPECT_EQ(F32(b, 512 + 4 * 15), V);

  // The LEM reader gives the table's own values back (x 2, then x 0.5); it
  // scales every 4-byte value, the void ones too.
  QZ_Dem back;
  ASSERT_EQ(back.ReadFile(lem), 1) << back.LastError();
  ASSERT_EQ(back.GetColumnCount(), 5);
  ASSERT_EQ(back.GetRowCount(), 4);
  EXPECT_FLOAT_EQ(back.header.x0, 0.0f);
  EXPECT_FLOAT_EQ(back.header.x1, 1.0f);
  EXPECT_FLOAT_EQ(back.header.y1, 0.75f);
  float** g = back.GetGrid();
  for (int iy = 0; iy < 4; ++iy)
    for (int ix = 0; ix < 5; ++ix) {
      EXPECT_FLOAT_EQ(g[iy][ix], kExpected[iy][ix] / 2) << iy << "," << ix;
    }
}

TEST(XyzGrid, CoefficientScaleAndCellSize) {
  struct Case {
    double vmin, zc;
    float scale;
  } cases[] = {{-58000, 0.5, 2.0f},
               {-30000, 1, 1.0f},
               {-30001, -29000 / -30001.0, float(30001 / 29000.0)},
               {100, 1, 1.0f}};
  for (const Case& c : cases) {
    const double zc = xyz_grid::ProposedCoefficient(c.vmin);
    EXPECT_DOUBLE_EQ(zc, c.zc) << c.vmin;
    xyz_grid::Box b = MakeBox(0, 1, 0, 1, 30, 30);
    b.zCoefficient = zc;
    EXPECT_FLOAT_EQ(xyz_grid::MakeHeader(b, 2, 2).scale, c.scale) << c.vmin;
  }
  // Cell size: Y interval x 1100 / 36, truncated.
  const std::pair<double, int> steps[] = {{30, 916}, {36, 1100}, {0.01, 0}, {600, 18333}};
  for (auto [yi, step] : steps)
    EXPECT_EQ(xyz_grid::MakeHeader(MakeBox(0, 1, 0, 1, 30, yi), 2, 2).step, step) << yi;
  // A long value name is cut to what the header holds.
  xyz_grid::Box b = MakeBox(0, 1, 0, 1, 30, 30);
  b.valueName = std::string(80, 'n');
  EXPECT_EQ(xyz_grid::MakeHeader(b, 2, 2).title1Length, 63);
}

TEST(XyzGrid, NothingToSaveAndAFailedWriteKeepTheOldFile) {
  QTemporaryDir dir;
  const std::string lem = dir.path().toStdString() + "/old.lem";
  Write(lem, "old");
  QZ_Dem empty;
  std::string why;
  EXPECT_FALSE(xyz_grid::WriteLem4(empty, lem, &why));
  EXPECT_NE(why.find("Create DEM"), std::string::npos);
  QZ_Dem dem;
  ASSERT_TRUE(xyz_grid::MakeGrid(TableBox(), dem, &why));
  EXPECT_FALSE(xyz_grid::WriteLem4(dem, dir.path().toStdString() + "/none/x.lem", &why));
  EXPECT_NE(why.find("cannot be written"), std::string::npos);
  EXPECT_EQ(ReadBytes(lem).size(), 3u);
}

}  // namespace
