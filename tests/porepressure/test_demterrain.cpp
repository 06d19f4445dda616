// Surface-load cells built from an elevation grid of our own making: the
// grid nodes inside each cell give its bottom and top, cells smaller than the
// node spacing take interpolated heights, missing heights and cells outside
// the grid give no cell.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <string>

#include "core/LemFile.h"
#include "faults/GeoProjMapper.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "porepressure/DemTerrain.h"
#include "porepressure/SurfaceLoad.h"

namespace {

// 21 x 21 nodes 0.001 degree (100 m on the plain projection) apart around
// (138, 36): ground 100 m at the centre line, rising 10 m per 100 m to both
// sides; nodes west of x = -450 m are missing.
std::string WriteValley(const std::string& path) {
  QZ_LemHeader h;
  h.nx = 21, h.ny = 21, h.valueBytes = 4;
  h.x0 = 137.99f, h.x1 = 138.01f, h.y0 = 35.99f, h.y1 = 36.01f;
  h.vmin = 100, h.vmax = 200;
  unsigned char raw[QZ_LemHeader::kSize];
  h.Encode(raw);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(raw), sizeof raw);
  for (int j = 0; j < 21; ++j)
    for (int i = 0; i < 21; ++i) {
      const double x = (i - 10) * 100.0;
      const float z = x < -450 ? -30000.0f : float(100 + std::fabs(x) * 0.1);
      out.write(reinterpret_cast<const char*>(&z), sizeof z);
    }
  return path;
}

}  // namespace

TEST(DemTerrain, SurfaceLoadCellsFromAnElevationGrid) {
  QTemporaryDir dir;
  QZ_Dem dem;
  ASSERT_EQ(dem.ReadFile(WriteValley(dir.path().toStdString() + "/valley.lem")), 1)
      << dem.LastError();
  QZ_GeoProj proj(138.0, 36.0);
  QZ_GeoProjMapper m(&proj);
  const QZ_DemTerrainRange terrain(dem, m);

  // The node rectangle queries themselves.
  float lo = 0, hi = 0;
  ASSERT_TRUE(terrain.ElevationRangeInRect(-50, -50, 150, 50, lo, hi));
  EXPECT_NEAR(lo, 100, 1e-3);
  EXPECT_NEAR(hi, 110, 1e-3);
  ASSERT_TRUE(terrain.ElevationRangeInRect(25, -10, 50, 10, lo, hi));  // between nodes
  EXPECT_NEAR(lo, 102.5, 1e-2);
  EXPECT_NEAR(hi, 105, 1e-2);
  EXPECT_FALSE(terrain.ElevationRangeInRect(-560, -50, -460, 50, lo, hi));  // only missing nodes
  EXPECT_FALSE(terrain.ElevationRangeInRect(5000, 0, 5100, 100, lo, hi));   // off the grid

  QZ_SurfLoad s;
  // Twelve columns of 100 m centred on x = -500 .. 600 (one node column
  // each), two rows centred on y = 0 and 100: the westmost column has no
  // data; bottoms are 20 m below the ground, 80 + |x| / 10, so only the
  // columns from -300 to 300 lie below the full level of 110 m.
  s.SetGeometry(138.0005, 36.0005, 1200, 200, &m);
  s.nx = 12;
  s.ny = 2;
  s.baseMax = 110;
  ASSERT_EQ(s.BuildCellsFromDem(terrain, &m, nullptr), 14);
  const QZ_SurfLoadCell* c = nullptr;
  for (const QZ_SurfLoadCell& k : s.cells)
    if (std::fabs(k.x - 200) < 1 && k.y > 50) c = &k;
  ASSERT_NE(c, nullptr);
  EXPECT_NEAR(c->bottom, 100, 1e-2);
  EXPECT_NEAR(c->top, 100, 1e-2);
  EXPECT_NEAR(c->depth, 10, 1e-2);
  EXPECT_NEAR(c->longitude, 138.002, 1e-5);
  // Cells of 25 m (smaller than the node spacing) take interpolated heights.
  s.SetGeometry(138.0, 36.0, 100, 50, &m);
  s.nx = 4;
  s.ny = 2;
  s.baseMax = 110;
  ASSERT_EQ(s.BuildCellsFromDem(terrain, &m, nullptr), 8);
  EXPECT_NEAR(s.cells[1].bottom, 80, 1e-2);  // -25 .. 0 m: the ground at 0 m
  EXPECT_NEAR(s.cells[3].top, 85, 1e-2);     // 25 .. 50 m: highest corner 105 m
}
