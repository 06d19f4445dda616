// Terrain analyses of one grid: single-cell pits, D8 flow paths on closed
// forms (a tilted plane, a cone), openness, slope and aspect on closed forms
// and against SAGA's topographic openness and gdaldem.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Vector.h"
#include "maplayers/Dem.h"

namespace {

constexpr double kDemTerrainTestDeg = 180.0 / 3.14159265358979323846;

// cols x rows cells of `cell` metres; the box one degree per 100 km.
template <class F>
void DemTerrainGrid(QZ_Dem& d, int cols, int rows, double cell, F value) {
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.magic1 = 20, h.magic2 = 37, h.version = 3, h.valueBytes = 4, h.scale = 1, h.bands = 1;
  h.frameCount = 1;
  h.nx = std::int16_t(cols), h.ny = std::int16_t(rows);
  h.x0 = 0, h.x1 = float(cols * cell / 1e5), h.y0 = 0, h.y1 = float(rows * cell / 1e5);
  h.bounds[0] = 0, h.bounds[1] = 0, h.bounds[2] = float(cols * cell),
  h.bounds[3] = float(rows * cell);
  ASSERT_EQ(d.Create(h), 1);
  float lo = 1e30f, hi = -1e30f;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const float v = float(value(r, c));
      d.GetGrid()[r][c] = v;
      lo = std::min(lo, v), hi = std::max(hi, v);
    }
  d.header.vmin = lo, d.header.vmax = hi;
}

// Five [column][row] result grids.
struct DemTerrainOut {
  std::vector<float> block;
  std::vector<float*> cols[5];
  float** grids[5];
  float At(int g, int c, int r) const { return cols[g][std::size_t(c)][r]; }
  DemTerrainOut(int nx, int ny) : block(std::size_t(5) * nx * ny, -1.0f) {
    for (int g = 0; g < 5; ++g) {
      for (int c = 0; c < nx; ++c) cols[g].push_back(block.data() + (std::size_t(g) * nx + c) * ny);
      grids[g] = cols[g].data();
    }
  }
};

// Runs a program from its argument list; true when it exits with 0.
bool DemTerrainRun(const char* program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(120000)) return false;
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// An ESRI ASCII grid of the DEM's heights, cell size in metres.
void DemTerrainWriteAsc(const QZ_Dem& d0, const std::string& path, double cell) {
  QZ_Dem& d = const_cast<QZ_Dem&>(d0);
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  const int nx = d.GetColumnCount(), ny = d.GetRowCount();
  std::fprintf(f, "ncols %d\nnrows %d\nxllcorner 0\nyllcorner 0\ncellsize %.6f\n", nx, ny, cell);
  for (int r = ny - 1; r >= 0; --r) {
    for (int c = 0; c < nx; ++c) std::fprintf(f, "%.6f ", double(d.GetGrid()[r][c]));
    std::fprintf(f, "\n");
  }
  std::fclose(f);
}

// The values of an ESRI ASCII grid, row 0 the southern one.
std::vector<std::vector<double>> DemTerrainReadAsc(const std::string& path) {
  std::ifstream in(path);
  std::string key;
  int nx = 0, ny = 0;
  double v;
  std::vector<std::vector<double>> rows;
  while (in >> key) {
    if (key == "ncols" || key == "NCOLS")
      in >> nx;
    else if (key == "nrows" || key == "NROWS")
      in >> ny;
    else if (std::isalpha(static_cast<unsigned char>(key[0])))
      in >> v;
    else {
      rows.assign(std::size_t(ny), std::vector<double>(std::size_t(nx)));
      rows[std::size_t(ny - 1)][0] = std::stod(key);
      for (int k = 1; k < nx * ny; ++k) {
        in >> v;
        rows[std::size_t(ny - 1 - k / nx)][std::size_t(k % nx)] = v;
      }
      break;
    }
  }
  return rows;
}

}  // namespace

TEST(DemTerrain, SingleCellPitsAreRaisedToTheirLowestNeighbour) {
  QZ_Dem d;
  DemTerrainGrid(d, 12, 12, 50, [](int r, int c) { return 10 + r + c; });
  float** z = d.GetGrid();
  z[5][5] = 0;
  z[4][4] = 5, z[4][5] = 6, z[4][6] = 7, z[5][4] = 6, z[5][6] = 7, z[6][4] = 7, z[6][5] = 7,
  z[6][6] = 7;
  z[8][8] = -3;  // a second pit
  EXPECT_EQ(d.FillPits(), 2);
  EXPECT_EQ(z[5][5], 5);
  EXPECT_EQ(z[8][8], 10 + 7 + 7);
  // A pass that raises nothing ends the filling.
  EXPECT_EQ(d.FillPits(), 0);
  QZ_Dem small;
  DemTerrainGrid(small, 9, 12, 50, [](int r, int c) { return r == 5 && c == 5 ? -1 : 1; });
  EXPECT_EQ(small.FillPits(), 0);
  EXPECT_EQ(small.GetGrid()[5][5], -1);
}

TEST(DemTerrain, FlowPathsFollowTheSteepestDescentInMetres) {
  // A plane rising to the east, 30 m cells: the path runs west along its row.
  QZ_Dem plane;
  DemTerrainGrid(plane, 40, 30, 30, [](int, int c) { return 2.0 * c; });
  QZ_MultiVarObj t;
  const std::vector<QZ_Vector2D> at{{(20.5 * 30) / 1e5, (10.5 * 30) / 1e5}, {0, 0}};
  ASSERT_EQ(plane.TraceFlowPath(at, &t), 1);
  ASSERT_EQ(t.dataRowCount, 21);
  double** col = t.GetColumns();
  EXPECT_EQ(col[1][0], 20);
  EXPECT_EQ(col[2][0], 10);
  EXPECT_EQ(col[1][20], 0);
  EXPECT_EQ(col[2][20], 10);
  EXPECT_DOUBLE_EQ(col[0][20], 20 * 30.0);  // the cell size, not a fixed 50
  EXPECT_DOUBLE_EQ(col[3][20], 0);
  EXPECT_EQ(t.GetVariables()[0].name, "L");
  EXPECT_EQ(t.header[0], "Elevation distribution");
  // A cone (a funnel): from the rim the path reaches the centre and stops
  // there, every way out climbing more than 0.1.
  QZ_Dem cone;
  DemTerrainGrid(cone, 41, 41, 10,
                 [](int r, int c) { return 0.5 * 10 * std::hypot(r - 20, c - 20); });
  const std::vector<QZ_Vector2D> rim{{(5.5 * 10) / 1e5, (20.5 * 10) / 1e5}, {0, 0}};
  ASSERT_EQ(cone.TraceFlowPath(rim, &t), 1);
  const int n = t.dataRowCount;
  ASSERT_EQ(n, 16);
  col = t.GetColumns();
  EXPECT_EQ(col[1][n - 1], 20);
  EXPECT_EQ(col[2][n - 1], 20);
  for (int k = 1; k < n; ++k) EXPECT_LT(col[3][k], col[3][k - 1]);
  // On a flat grid the path keeps its direction to the edge.
  QZ_Dem flat;
  DemTerrainGrid(flat, 20, 20, 50, [](int, int) { return 7; });
  const std::vector<QZ_Vector2D> mid{{(10.5 * 50) / 1e5, (10.5 * 50) / 1e5}, {0, 0}};
  ASSERT_EQ(flat.TraceFlowPath(mid, &t), 1);
  EXPECT_EQ(t.dataRowCount, 11);
  EXPECT_EQ(t.GetColumns()[2][10], 0);  // direction 1: toward row 0
}

TEST(DemTerrain, OpennessSlopeAndAspectOnClosedForms) {
  const int nx = 30, ny = 24;
  const double cell = 20, sx = 0.3, sy = -0.4;
  QZ_Dem plane;
  DemTerrainGrid(plane, nx, ny, cell, [&](int r, int c) { return sx * c * cell + sy * r * cell; });
  DemTerrainOut out(nx, ny);
  plane.ComputeOpenness(out.grids, float(5 * cell), 1.0f);
  const double slope = std::atan(std::hypot(sx, sy)) * kDemTerrainTestDeg;
  const double aspect = std::atan2(sy, sx) * kDemTerrainTestDeg;
  for (int r = 1; r < ny - 1; ++r)
    for (int c = 1; c < nx - 1; ++c) {
      EXPECT_NEAR(out.At(3, c, r), slope, 1e-3) << c << " " << r;
      EXPECT_NEAR(out.At(4, c, r), aspect, 1e-3);
    }
  EXPECT_EQ(out.At(0, 0, 5), -1.0f);  // edge cells are not written
  // Far from the edges all eight profiles are taken: on a plane the
  // positive and negative openness of opposite directions add to 180 each.
  const int c = 15, r = 12;
  EXPECT_NEAR(out.At(0, c, r) + out.At(1, c, r), 180.0, 1e-3);
  double pos = 0;
  const int dirs[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  for (auto& d : dirs) {
    const double run = std::hypot(d[0] * cell, d[1] * cell);
    const double rise = sx * d[1] * cell + sy * d[0] * cell;
    pos += 90 - std::atan(rise / run) * kDemTerrainTestDeg;
  }
  EXPECT_NEAR(out.At(0, c, r), pos / 8, 1e-3);
  EXPECT_NEAR(out.At(2, c, r), (out.At(0, c, r) + out.At(1, c, r)) / 2, 1e-4);
  // A radius below two cells compares nothing: 90 + atan(90) degrees.
  DemTerrainOut tiny(nx, ny);
  plane.ComputeOpenness(tiny.grids, float(1.5 * cell), 1.0f);
  const double none = 90 + std::atan(90.0) * kDemTerrainTestDeg;
  EXPECT_NEAR(tiny.At(0, c, r), none, 1e-3);
  EXPECT_NEAR(tiny.At(1, c, r), none, 1e-3);
  // Near a corner fewer profiles fit and the sum is still divided by 8: on
  // flat ground each profile gives 90.
  QZ_Dem flat;
  DemTerrainGrid(flat, nx, ny, cell, [](int, int) { return 100; });
  DemTerrainOut f(nx, ny);
  flat.ComputeOpenness(f.grids, float(6 * cell), 1.0f);
  EXPECT_NEAR(f.At(0, 15, 12), 90, 1e-4);
  EXPECT_NEAR(f.At(0, 1, 1), 90.0 * 3 / 8, 1e-4);  // up, up-right, right
}

TEST(DemTerrain, SlopeAndAspectMatchGdaldem) {
  if (QStandardPaths::findExecutable("gdaldem").isEmpty()) GTEST_SKIP() << "gdaldem is missing";
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  const int nx = 40, ny = 30;
  const double cell = 25;
  QZ_Dem d;
  DemTerrainGrid(d, nx, ny, cell, [](int r, int c) {
    return 300 + 80 * std::sin(c * 0.23) * std::cos(r * 0.17) + 3.0 * r;
  });
  DemTerrainWriteAsc(d, base + "a.asc", cell);
  // Central differences over two cells are Zevenbergen and Thorne's.
  ASSERT_TRUE(DemTerrainRun(
      "gdaldem", {"slope", "-q", "-alg", "ZevenbergenThorne", "-of", "AAIGrid",
                  QString::fromStdString(base + "a.asc"), QString::fromStdString(base + "s.asc")}));
  ASSERT_TRUE(DemTerrainRun(
      "gdaldem", {"aspect", "-q", "-alg", "ZevenbergenThorne", "-of", "AAIGrid",
                  QString::fromStdString(base + "a.asc"), QString::fromStdString(base + "p.asc")}));
  const auto slope = DemTerrainReadAsc(base + "s.asc");
  const auto aspect = DemTerrainReadAsc(base + "p.asc");
  ASSERT_EQ(slope.size(), std::size_t(ny));
  DemTerrainOut out(nx, ny);
  d.ComputeOpenness(out.grids, float(4 * cell), 1.0f);
  for (int r = 1; r < ny - 1; ++r)
    for (int c = 1; c < nx - 1; ++c) {
      EXPECT_NEAR(out.At(3, c, r), slope[std::size_t(r)][std::size_t(c)], 1e-3) << c << " " << r;
      // Our aspect is the gradient's angle from east; gdaldem gives the
      // compass azimuth of the way down.
      const double az = std::fmod(-90.0 - out.At(4, c, r) + 720.0, 360.0);
      const double g = aspect[std::size_t(r)][std::size_t(c)];
      EXPECT_NEAR(std::remainder(az - g, 360.0), 0.0, 1e-2) << c << " " << r;
    }
}

TEST(DemTerrain, OpennessFollowsSagaLineTracing) {
  if (QStandardPaths::findExecutable("saga_cmd").isEmpty() ||
      QStandardPaths::findExecutable("gdal_translate").isEmpty())
    GTEST_SKIP() << "SAGA (saga_cmd) or GDAL is missing";
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  const int nx = 60, ny = 50, k = 8;
  const double cell = 30;
  // SAGA traces its own rays up to a radius and does not give a plane 90
  // degrees (87.96 for a slope of 0.3, where each uphill angle has its
  // downhill twin); our eight cell profiles do. On rough ground both must
  // tell the same ridges and valleys: the openness of the inner cells
  // correlates closely.
  QZ_Dem d;
  DemTerrainGrid(d, nx, ny, cell, [](int r, int c) {
    return 500 + 120 * std::sin(c * 0.21) * std::cos(r * 0.16) + 40 * std::sin(0.5 * c + 0.3 * r);
  });
  DemTerrainWriteAsc(d, base + "a.asc", cell);
  ASSERT_TRUE(
      DemTerrainRun("gdal_translate", {"-q", "-of", "GTiff", QString::fromStdString(base + "a.asc"),
                                       QString::fromStdString(base + "a.tif")}));
  ASSERT_TRUE(DemTerrainRun(
      "saga_cmd",
      {"ta_lighting", "5", "-DEM", QString::fromStdString(base + "a.tif"), "-POS",
       QString::fromStdString(base + "pos.sdat"), "-NEG", QString::fromStdString(base + "neg.sdat"),
       "-RADIUS", QString::number((k - 1) * cell), "-METHOD", "1", "-UNIT", "1", "-NDIRS", "8"}));
  DemTerrainOut out(nx, ny);
  d.ComputeOpenness(out.grids, float(k * cell), 1.0f);
  for (int band : {0, 1}) {
    const char* name = band ? "neg" : "pos";
    ASSERT_TRUE(DemTerrainRun(
        "gdal_translate", {"-q", "-of", "AAIGrid", QString::fromStdString(base + name + ".sdat"),
                           QString::fromStdString(base + name + ".asc")}));
    const auto saga = DemTerrainReadAsc(base + name + ".asc");
    ASSERT_EQ(saga.size(), std::size_t(ny));
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, worst = 0;
    int n = 0;
    for (int r = k; r < ny - k; ++r)
      for (int c = k; c < nx - k; ++c) {
        const double x = out.At(band, c, r), y = saga[std::size_t(r)][std::size_t(c)];
        sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y, ++n;
        worst = std::max(worst, std::fabs(x - y));
      }
    const double cov = sxy / n - sx / n * sy / n;
    const double corr = cov / std::sqrt((sxx / n - sx / n * sx / n) * (syy / n - sy / n * sy / n));
    EXPECT_GT(corr, 0.95) << name;
    std::printf("openness (%s) against SAGA: correlation %.4f, largest difference %.2f degrees\n",
                name, corr, worst);
  }
}

TEST(DemTerrain, DistributionAndProfileTables) {
  // Heights from -2.3 to 76.4: top 77, bottom -3, bins of 0.8, 102 rows.
  QZ_Dem d;
  DemTerrainGrid(d, 20, 10, 50,
                 [](int r, int c) { return -2.3 + (76.4 + 2.3) * (r * 20 + c) / 199.0; });
  QZ_MultiVarObj t;
  ASSERT_EQ(d.ElevationDistribution(&t), 1);
  ASSERT_EQ(t.dataRowCount, 102);
  double** col = t.GetColumns();
  EXPECT_NEAR(col[0][0], -3 + 0.4, 1e-5);
  double sum = 0;
  for (int k = 0; k < 102; ++k) sum += col[1][k];
  EXPECT_NEAR(sum, 1.0, 1e-12);
  EXPECT_EQ(t.GetVariables()[0].name, "Z");
  // A flat grid has no distribution.
  QZ_Dem flat;
  DemTerrainGrid(flat, 20, 10, 50, [](int, int) { return 5; });
  EXPECT_EQ(flat.ElevationDistribution(&t), 0);
  // One segment 7.9 cells long gives 7 samples, along row 2 from column 1.
  const double cell = 50 / 1e5;
  const std::vector<QZ_Vector2D> line{{1.2 * cell, 2.5 * cell}, {9.1 * cell, 2.5 * cell}};
  ASSERT_EQ(d.ElevationProfile(line, &t), 1);
  EXPECT_EQ(t.dataRowCount, 8);  // floor(1.2) = 1 to trunc(9.1) = 9: 8 cells
  EXPECT_FLOAT_EQ(float(t.GetColumns()[1][0]), d.GetGrid()[2][1]);
  EXPECT_FLOAT_EQ(float(t.GetColumns()[1][7]), d.GetGrid()[2][8]);
  const std::vector<QZ_Vector2D> short_{{1.0 * cell, 2.5 * cell}, {8.9 * cell, 2.5 * cell}};
  ASSERT_EQ(d.ElevationProfile(short_, &t), 1);
  EXPECT_EQ(t.dataRowCount, 7);
}

TEST(DemTerrain, SpectraOfANonSquareGridWithKnownSlope) {
  // 128 x 64 cells of 30 m along rows and 50 m along columns; cosines on
  // the transform's own wave numbers with amplitudes |f|^(-beta/2): the
  // 2-D table must give log power falling with slope -beta against the
  // radial frequency its own axes give.
  const int nx = 128, ny = 64;
  const double dx = 30, dy = 50, beta = 3.0, mean = 1000;
  const int waves[][2] = {{1, 3},  {3, 1},  {5, 5},   {9, 3}, {15, 7},
                          {21, 1}, {3, 11}, {31, 15}, {45, 9}};
  double phase = 0.3;
  std::vector<double> amp;
  for (auto& w : waves)
    amp.push_back(std::pow(std::hypot(w[0] / (nx * dx), w[1] / (ny * dy)), -beta / 2) * 1e-4);
  QZ_Dem d;
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.nx = nx, h.ny = ny, h.scale = 1, h.x1 = 1, h.y1 = 1;
  h.bounds[2] = float(nx * dx), h.bounds[3] = float(ny * dy);
  ASSERT_EQ(d.Create(h), 1);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      double v = mean;
      phase = 0.3;
      for (std::size_t k = 0; k < amp.size(); ++k, phase += 0.7)
        v += amp[k] *
             std::cos(2 * M_PI * (waves[k][0] * c / double(nx) + waves[k][1] * r / double(ny)) +
                      phase);
      d.GetGrid()[r][c] = float(v);
    }
  QZ_MultiVarObj t;
  ASSERT_EQ(d.PowerSpectrum2D(&t), 1);
  ASSERT_EQ(t.columnCount, nx / 4 + 1);
  ASSERT_EQ(t.dataRowCount, ny / 4);
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (auto& w : waves) {
    const int i = (w[1] - 1) / 2, j = (w[0] - 1) / 2;  // the table's row and column
    const double fy = t.GetColumns()[0][i], fx = t.positionValues[std::size_t(j)];
    EXPECT_NEAR(fx, w[0] / (nx * dx), 1e-12);
    EXPECT_NEAR(fy, w[1] / (ny * dy), 1e-12);
    const double x = std::log10(std::hypot(fx, fy)), y = t.GetColumns()[j + 1][i];
    sx += x, sy += y, sxx += x * x, sxy += x * y;
  }
  const double n = std::size(waves);
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  EXPECT_NEAR(slope, -beta, 1e-3);
  EXPECT_LT(t.GetColumns()[2][1], -10);  // wave numbers (3, 3): no cosine there
  // The mean spectra: the strongest row bin is the strongest wave's x wave
  // number, (3, 1).
  ASSERT_EQ(d.MeanPowerSpectra(&t), 1);
  int best = 0;
  for (int i = 0; i < t.dataRowCount; ++i)
    if (t.GetColumns()[1][i] > t.GetColumns()[1][best]) best = i;
  EXPECT_NEAR(t.GetColumns()[0][best], 3 / (nx * dx), 1e-12);
  EXPECT_EQ(t.GetVariables()[1].logMode, 1);
}
