// Coulomb grids and point tables: a grid summed through the many-receiver
// path against the single-point chain at sample nodes (one rectangle and a
// whole sample project), the same grid over one thread and several, the
// header of horizontal grids, the table columns and profile end points, the
// pore pressure of a level step and a stopped grid.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "earth/Earth.h"
#include "faults/FaultPatch.h"
#include "maplayers/DemEx.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "porepressure/SurfaceLoad.h"

namespace {
constexpr double kGridPi = 3.141592653589793;
namespace R = QZ_ResultColumn;

struct GridSet {
  int rows, cols;
  std::vector<float**> g;
  GridSet(int r, int c, double x0, double x1, double y0, double y1, double z) : rows(r), cols(c) {
    g.resize(R::Count);
    for (auto& t : g) {
      t = QZ_Math::Alloc2DFloat(rows, cols);
      for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) t[i][j] = 0;
    }
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) {
        g[R::X][i][j] = static_cast<float>(x0 + (x1 - x0) * i / (rows - 1));
        g[R::Y][i][j] = static_cast<float>(y0 + (y1 - y0) * j / (cols - 1));
        g[R::Z][i][j] = static_cast<float>(z);
      }
  }
  ~GridSet() {
    for (auto& t : g) QZ_Math::Free2D(t);
  }
  float*** data() { return g.data(); }
};

std::unique_ptr<QZ_FaultPatch> GridThrust() {
  auto f = std::make_unique<QZ_FaultPatch>();
  f->SetGeometry(30 * kGridPi / 180, 40 * kGridPi / 180, 80 * kGridPi / 180, 1000, -2000, -6000,
                 16000, 8000, 1.5f);
  f->isSource = 1;
  return f;
}

// The single-point chain at one node: every source's field, then the
// stress chain of the engine.
void PointChain(QZ_Coulomb& c, double x, double y, double z, double* u3, double* e6, double* res) {
  QZ_Vector3D u(0, 0, 0);
  double e[6] = {0, 0, 0, 0, 0, 0}, s[6];
  for (const auto& f : c.faults)
    if (f->IsSource()) f->FieldAtReceiver(float(x), float(y), float(z), u, e, c.GetEarth(), 0);
  c.CoulombAtPoint(&c.receiver, x, y, z, e, s, res);
  u3[0] = u.x, u3[1] = u.y, u3[2] = u.z;
  for (int k = 0; k < 6; ++k) e6[k] = e[k];
}

void ExpectNodeMatches(QZ_Coulomb& c, GridSet& g, int i, int j) {
  double u[3], e[6], res[4];
  PointChain(c, g.g[R::X][i][j], g.g[R::Y][i][j], g.g[R::Z][i][j], u, e, res);
  const double ut = 1e-5 * std::max(1e-3, std::fabs(u[0]) + std::fabs(u[1]) + std::fabs(u[2]));
  EXPECT_NEAR(g.g[R::Ux][i][j], u[0], ut) << i << "," << j;
  EXPECT_NEAR(g.g[R::Uy][i][j], u[1], ut);
  EXPECT_NEAR(g.g[R::Uz][i][j], u[2], ut);
  EXPECT_NEAR(g.g[R::Exx][i][j], e[0], 1e-5 * std::fabs(e[0]) + 1e-11);
  EXPECT_NEAR(g.g[R::Exy][i][j], e[5], 1e-5 * std::fabs(e[5]) + 1e-11);
  EXPECT_NEAR(g.g[R::Eyz][i][j], e[3], 1e-5 * std::fabs(e[3]) + 1e-11);
  EXPECT_NEAR(g.g[R::Evol][i][j], e[0] + e[1] + e[2], 1e-4 * std::fabs(e[0]) + 1e-10);
  EXPECT_NEAR(g.g[R::Uh][i][j], std::hypot(u[0], u[1]), ut);
  const double st = 1e-4 * std::fabs(res[2]) + 1.0;  // Pa
  EXPECT_NEAR(g.g[R::Shear][i][j], res[0], st);
  EXPECT_NEAR(g.g[R::Normal][i][j], res[1], st);
  EXPECT_NEAR(g.g[R::Cfs][i][j], res[2], st);
  EXPECT_FLOAT_EQ(g.g[R::Strike][i][j], float(c.receiver.strike));
}

TEST(CoulombGrid, OneRectangleMatchesPointChainAtNodes) {
  QZ_Coulomb c;
  c.AddFault(GridThrust());
  c.receiverMode = 1;
  GridSet g(21, 17, -30000, 30000, -25000, 25000, -5000);
  ASSERT_EQ(c.ComputeGrid(g.data(), g.rows, g.cols, &c.receiver, 0), 1);
  for (auto [i, j] : {std::pair{0, 0}, {10, 8}, {5, 12}, {20, 16}, {13, 3}})
    ExpectNodeMatches(c, g, i, j);
  // Something was computed: the thrust lifts the ground above it.
  EXPECT_GT(std::fabs(g.g[R::Uz][10][8]), 1e-3);
  EXPECT_EQ(c.caption.find("\nTime: "), std::string::npos);
  EXPECT_NE(c.caption.find("S: "), std::string::npos);
}

TEST(CoulombGrid, WithoutReceiverOnlyMagnitudesAndDilatation) {
  QZ_Coulomb c;
  c.AddFault(GridThrust());
  GridSet g(5, 5, -10000, 10000, -10000, 10000, -3000);
  ASSERT_EQ(c.ComputeGrid(g.data(), 5, 5, nullptr, 0), 1);
  EXPECT_NE(g.g[R::U][2][2], 0.0f);
  EXPECT_NE(g.g[R::Evol][1][3], 0.0f);
  for (int k : {int(R::Txx), int(R::Cfs), int(R::SlipTendency), int(R::S1Azimuth)})
    EXPECT_EQ(g.g[k][1][3], 0.0f) << k;
}

TEST(CoulombGrid, OpenMpEqualsSerial) {
  QZ_Coulomb c;
  for (int k = 0; k < 4; ++k) {
    auto f = GridThrust();
    f->SetGeometry((10 + 25 * k) * kGridPi / 180, 60 * kGridPi / 180, kGridPi / 2, 3000.0f * k,
                   -1500.0f * k, -5000, 6000, 4000, 1.0f);
    f->isSource = 1;
    c.AddFault(std::move(f));
  }
  for (int mode : {1, 2}) {
    c.receiverMode = mode;
    GridSet a(40, 31, -20000, 20000, -15000, 15000, -4000),
        b(40, 31, -20000, 20000, -15000, 15000, -4000);
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    ASSERT_EQ(c.ComputeGrid(a.data(), 40, 31, &c.receiver, 0), 1);
    omp_set_num_threads(4);
    ASSERT_EQ(c.ComputeGrid(b.data(), 40, 31, &c.receiver, 0), 1);
    omp_set_num_threads(threads);
    for (int k = 0; k < R::Count; ++k)
      for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 31; ++j)
          ASSERT_NEAR(a.g[k][i][j], b.g[k][i][j], 1e-6 * std::fabs(a.g[k][i][j]) + 1e-12)
              << "column " << k << " mode " << mode;
  }
}

TEST(CoulombGrid, SampleProjectGridMatchesPointChain) {
  const std::string dir = std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string() +
                          "/samples/coulomb/";
  std::string error;
  auto c = QZ_Coulomb::OpenProject(dir + "strike_slip.xml", &error);
  ASSERT_TRUE(c) << error;
  ASSERT_GT(c->FaultCount(), 0);
  c->porePressureType = 0;
  c->surfaceLoads.clear();  // the faults only: the chain below sums faults
  const auto& d = c->domain;
  GridSet g(9, 7, d.xmin, d.xmax, d.ymin, d.ymax, -7500);
  ASSERT_EQ(c->ComputeGrid(g.data(), 9, 7, &c->receiver, 0), 1);
  for (auto [i, j] : {std::pair{0, 0}, {4, 3}, {8, 6}, {2, 5}}) ExpectNodeMatches(*c, g, i, j);
}

TEST(CoulombGrid, HorizontalGridsHeaderBytes) {
  unsigned char b[512];
  QZ_Coulomb::HorizontalGridsHeader(139.5, 140.5, 11, 35.0, 36.0, 9, b);
  auto i16 = [&](int o) { return int(std::int16_t(b[o] | (b[o + 1] << 8))); };
  auto f32 = [&](int o) {
    float f;
    std::memcpy(&f, b + o, 4);
    return f;
  };
  EXPECT_EQ(i16(0), 20);
  EXPECT_EQ(i16(2), 37);
  EXPECT_EQ(i16(4), 3);
  EXPECT_EQ(i16(8), 11);
  EXPECT_EQ(i16(10), 9);
  EXPECT_EQ(f32(16), 1.0f);
  EXPECT_EQ(f32(20), 35.0f);
  EXPECT_EQ(f32(24), 139.5f);
  EXPECT_EQ(f32(28), 36.0f);
  EXPECT_EQ(f32(32), 140.5f);
  EXPECT_EQ(f32(36), 0.0f);
  EXPECT_EQ(f32(40), 3.0f);
  EXPECT_EQ(i16(44), 35);
  EXPECT_EQ(i16(46), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 50), "Horizontal grids(deg)");
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 116), "--");
}

TEST(CoulombGrid, HorizontalGridsOverProjectBox) {
  const std::string dir = std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string() +
                          "/samples/coulomb/";
  auto c = QZ_Coulomb::OpenProject(dir + "strike_slip.xml");
  ASSERT_TRUE(c);
  const auto& d = c->domain;
  auto mesh = c->HorizontalGridsDeg(d.west, d.east, 6, d.south, d.north, 5, -5000, &c->receiver, 0);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->GetFrameCount(), 35);
  EXPECT_FLOAT_EQ(mesh->Frame(R::Z)[3][2], -5000.0f);
  EXPECT_NE(mesh->Frame(R::Ux)[3][2], 0.0f);
  EXPECT_FALSE(c->HorizontalGridsDeg(d.west, d.east, 1, d.south, d.north, 5, 0, nullptr, 0));
}

TEST(CoulombGrid, StoppedGridReportsNotFinished) {
  struct Stop : QZ_CoulombProgress {
    int calls = 0;
    bool Continue(long long, long long) override { return ++calls < 2; }
  } stop;
  QZ_Coulomb c;
  c.AddFault(GridThrust());
  c.AddFault(GridThrust());
  c.progress = &stop;
  GridSet g(4, 4, -1000, 1000, -1000, 1000, -1000);
  EXPECT_EQ(c.ComputeGrid(g.data(), 4, 4, &c.receiver, 0), 0);
  EXPECT_EQ(stop.calls, 2);
}

TEST(CoulombGrid, HydrostaticPressureIsWaterColumn) {
  QZ_Coulomb c;
  EXPECT_NEAR(c.HydrostaticPressure(-1000), 1000 * 9.81 * 1000, 1e-6);
  EXPECT_EQ(c.HydrostaticPressure(50), 0.0);
}

// An engine whose surface loads give the same excess pore pressure everywhere.
class UniformPressure : public QZ_Coulomb {
public:
  explicit UniformPressure(float p) : p_(p) {}
  float LoadPorePressure(double, double, double, double, int, float* d) override {
    if (d) *d = 0.3f;
    return p_;
  }

private:
  float p_;
};

// Closed form of the slip tendency of the default receiver (a vertical
// plane striking north, normal east-west) at depth d (m) with the excess
// pore pressure pp (Pa). Model 1: the given 40/30/20 MPa (S1 horizontal at
// N30E, S3 horizontal at N120E) as effective stresses: l^2 = 1/4 on S1,
// k^2 = 3/4 on S3. Model 4: the lithostatic stresses at d less the
// hydrostatic pressure 9810 d: SH at N30E (l^2 = 1/4), Sh at N120E
// (m^2 = 3/4), Sv vertical.
double ClosedSlipTendency(int model, double d, double pp) {
  double S1, S2;
  if (model == 1) {
    S1 = 40e6, S2 = 20e6;
  } else {
    const double rg = 2750 * 9.81, Pf = 9810 * d;
    S1 = rg * 50 + 2.0 * rg * d - Pf;
    S2 = rg * 20 + 1.5 * rg * d - Pf;
  }
  return std::sqrt(0.25 * 0.75) * (S1 - S2) / (0.25 * S1 + 0.75 * S2 - pp);
}

// Slip tendency of grids and point tables at depths over the whole range:
// the node's stress and its pore pressure are one state (dry value 0.35 of
// the given stresses, positive at every depth), where the pore term
// rho_w g depth against fixed magnitudes made it negative below 2 km.
TEST(CoulombSlipTendency, StressAndPressureAgreeAtEveryDepth) {
  const double depths[] = {0, 100, 500, 1000, 2000, 3000, 5000, 7500, 10000, 15000, 25000};
  const int n = int(std::size(depths));
  for (int model : {1, 4})
    for (double pp : {0.0, 5e6}) {
      UniformPressure c{static_cast<float>(pp)};
      c.backgroundModel = model;
      c.receiverMode = 1;
      c.porePressureType = pp > 0 ? 1 : 0;
      GridSet g(n, 2, 0, 1000, 0, 1000, 0);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < 2; ++j) g.g[R::Z][i][j] = float(-depths[i]);
      ASSERT_EQ(c.ComputeGrid(g.data(), n, 2, &c.receiver, 0), 1);
      QZ_MultiVarObj t;
      ASSERT_EQ(c.LineProfile(0, 0, 0, 0, 0, -25000, 251, t, &c.receiver, 0), 0);
      for (int i = 0; i < n; ++i) {
        const double d = depths[i], T = ClosedSlipTendency(model, d, pp);
        if (model == 1) EXPECT_NEAR(T, pp > 0 ? 0.4330 : 0.3464, 1e-4);
        if (pp == 0) EXPECT_GT(T, 0.0);
        const std::string at = "model " + std::to_string(model) + " depth " + std::to_string(d) +
                               " pp " + std::to_string(pp);
        EXPECT_NEAR(g.g[R::SlipTendency][i][0], T, 1e-4 * std::fabs(T) + 1e-6) << at;
        const int r = int(std::lround(d / 100));
        ASSERT_NEAR(t.GetColumns()[R::Z][r], -d, 0.01);
        EXPECT_NEAR(t.GetColumns()[R::SlipTendency][r], T, 1e-4 * std::fabs(T) + 1e-6) << at;
      }
    }
}

TEST(CoulombGrid, LevelStepPorePressure) {
  QZ_Coulomb c;
  auto load = std::make_unique<QZ_SurfLoad>();
  QZ_SurfLoadCell cell;
  cell.x = 100, cell.y = 200, cell.bottom = -5, cell.state = 1;
  load->cells.push_back(cell);
  load->history = {{2450000, 0.0f, 0}, {2450010, 10.0f, 0}};
  c.surfaceLoads.push_back(std::move(load));
  float C = 0;
  // At the cell itself the 10 m rise arrives in full once time has passed.
  EXPECT_NEAR(c.LoadPorePressure(100, 200, -5, 2450011, 1, &C), 98000, 1e-3);
  EXPECT_FLOAT_EQ(C, float(c.hydraulicDiffusivity));
  EXPECT_EQ(c.LoadPorePressure(100, 200, -5, 2450009, 1, &C), 0.0f);  // before the rise
  const float far = c.LoadPorePressure(100, 2200, -5, 2450011, 1, &C);
  EXPECT_GT(far, 0.0f);
  EXPECT_LT(far, 98000.0f);
  EXPECT_EQ(c.LoadPorePressure(100, 200 + 60000, -5, 2450011, 1, &C), 0.0f);  // beyond 50 km
  // Levels below the bottom of the cell give nothing.
  c.surfaceLoads[0]->history = {{2450000, -20.0f, 0}, {2450010, -10.0f, 0}};
  EXPECT_EQ(c.LoadPorePressure(100, 200, -5, 2450011, 1, &C), 0.0f);
}

TEST(CoulombTable, ColumnsHeadersAndLineProfileEnds) {
  QZ_Coulomb c;
  c.AddFault(GridThrust());
  QZ_MultiVarObj t;
  ASSERT_EQ(c.LineProfile(-20000, 0, -5000, 20000, 3000, -5000, 41, t, &c.receiver, 0), 0);
  ASSERT_EQ(t.columnCount, 36);
  const char* names[] = {
      "X",      "Y",      "Z",      "Ux",     "Uy",       "Uz",    "|U_h|",  "|U|",    "Exx",
      "Eyy",    "Ezz",    "Exy",    "Exz",    "Eyz",      "Evol",  "Txx",    "Tyy",    "Tzz",
      "Txy",    "Txz",    "Tyz",    "Shear",  "Normal",   "dCFS",  "S.Tend", "Pp",     "C",
      "LOS(1)", "LOS(2)", "LOS(3)", "LOS(4)", "R_strike", "R_dip", "R_rake", "S1(Az)", "Distance"};
  for (int k = 0; k < 36; ++k) EXPECT_EQ(t.vars[k].name, names[k]) << k;
  EXPECT_EQ(t.vars[3].unit, "mm");
  EXPECT_EQ(t.vars[35].plotXY, 1);
  EXPECT_EQ(t.vars[23].plotXY, 2);
  EXPECT_EQ(t.headerCount, 4);
  EXPECT_EQ(t.header[0], "");
  EXPECT_EQ(t.header[1], c.ReceiverFaultText(1));
  double** col = t.GetColumns();
  EXPECT_DOUBLE_EQ(col[0][0], -20000);
  EXPECT_NEAR(col[0][40], 20000, 0.02);
  EXPECT_NEAR(col[1][40], 3000, 0.02);
  EXPECT_NEAR(col[35][40], std::hypot(40000, 3000), 0.05);
  // Display units: the table's Ux in mm is the point chain's metres x 1000.
  double u[3], e[6], res[4];
  PointChain(c, col[0][17], col[1][17], col[2][17], u, e, res);
  EXPECT_NEAR(col[3][17], u[0] * 1000, 1e-6 * std::fabs(u[0] * 1000) + 1e-9);
  EXPECT_NEAR(col[8][17], e[0] * 1e6, 1e-6 * std::fabs(e[0] * 1e6) + 1e-9);
  EXPECT_NEAR(col[23][17], res[2], 1e-6 * std::fabs(res[2]) + 1e-6);
  // A later time stamps the first header line; a pore-pressure type names itself.
  c.porePressureType = 1;
  ASSERT_EQ(c.LineProfile(0, 0, -1000, 1000, 0, -1000, 3, t, &c.receiver, 2451545.0), 0);
  EXPECT_EQ(t.header[0].rfind("1-D pressure-diffusing, C=0.30m^2/s date: ", 0), 0u) << t.header[0];
  // No receiver with pore pressure on: no crash, no resolved columns.
  ASSERT_EQ(c.LineProfile(0, 0, -1000, 1000, 0, -1000, 3, t, nullptr, 0), 0);
  EXPECT_EQ(t.GetColumns()[23][1], 0.0);
  // One point: one row at P1, no division by zero.
  ASSERT_EQ(c.LineProfile(5, 6, -7, 100, 0, 0, 1, t, nullptr, 0), 0);
  EXPECT_DOUBLE_EQ(t.GetColumns()[0][0], 5);
}

TEST(CoulombTable, PolylineRepeatsLastSampledPoint) {
  QZ_Coulomb c;
  QZ_MultiVarObj t;
  // Two segments of 1000 m and 550 m, 11 points: step 155 m.
  std::vector<std::array<float, 3>> line = {{0, 0, -1000}, {1000, 0, -1000}, {1000, 550, -1000}};
  ASSERT_EQ(c.PolylineProfile(line, 11, t, nullptr, 0), 0);
  double** col = t.GetColumns();
  EXPECT_EQ(t.vars[35].name, "Dist");
  EXPECT_DOUBLE_EQ(col[0][0], 0);
  // Segment 1 samples f = 0..775 (6 rows); segment 2 restarts at its own first point.
  EXPECT_NEAR(col[0][6], 1000, 1e-3);
  EXPECT_NEAR(col[1][6], 0, 1e-3);
  EXPECT_NEAR(col[1][8], 310, 1e-2);
  // Rows after the last sample repeat it with the final distance.
  EXPECT_EQ(col[1][9], col[1][8]);
  EXPECT_EQ(col[1][10], col[1][8]);
  EXPECT_EQ(col[35][10], col[35][9]);
  EXPECT_NEAR(col[35][10], 9 * 155.0, 1e-2);
  // No segment longer than the step: every row at the first point.
  std::vector<std::array<float, 3>> tiny = {{1, 2, -3}, {1, 2, -3}};
  ASSERT_EQ(c.PolylineProfile(tiny, 4, t, nullptr, 0), 0);
  EXPECT_DOUBLE_EQ(t.GetColumns()[0][3], 1);
  EXPECT_EQ(c.PolylineProfile({}, 4, t, nullptr, 0), -1);
}
}  // namespace

namespace {
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return lines;
  char buf[1024];
  while (std::fgets(buf, sizeof buf, f)) {
    std::string l(buf);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    lines.push_back(l);
  }
  std::fclose(f);
  return lines;
}

TEST(CoulombPoint, ReportLinesAndOutputs) {
  const std::string dir = std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string() +
                          "/samples/coulomb/";
  auto c = QZ_Coulomb::OpenProject(dir + "strike_slip.xml");
  ASSERT_TRUE(c);
  c->porePressureType = 0;
  c->backgroundModel = 1;
  c->surfaceLoads.clear();  // the chain below sums faults only
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("lv_point_report_" + std::to_string(::getpid()) + ".txt"))
                               .string();
  QZ_Vector3D u(5, 5, 5);
  double e[6] = {1, 1, 1, 1, 1, 1}, s[6], res[4];
  ASSERT_EQ(c->PointReport(3000, -2000, -6000, &c->receiver, u, e, s, res, 0, 1, path), 0);
  // The outputs equal the single-point chain.
  double u3[3], e6[6], r4[4];
  PointChain(*c, 3000, -2000, -6000, u3, e6, r4);
  EXPECT_NEAR(u.x, u3[0], 1e-9);
  EXPECT_NEAR(e[3], e6[3], 1e-15);
  EXPECT_NEAR(res[2], r4[2], 1e-6);
  EXPECT_EQ(res[3], 0.0);
  const auto lines = ReadLines(path);
  std::filesystem::remove(path);
  ASSERT_GT(lines.size(), 20u);
  EXPECT_EQ(lines[0].rfind("Lo=", 0), 0u);
  EXPECT_NE(lines[0].find(", H=-6.00km, t="), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("(UTC)"), std::string::npos);
  EXPECT_EQ(lines[1], "0-D pressure-diffusing, C=0.30m^2/s" + c->ReceiverFaultText(1));
  EXPECT_EQ(lines[2].rfind("B.Stress: ", 0), 0u);
  std::size_t k = 0;
  while (k < lines.size() && lines[k] != "Strain convence: + for extension and dilatancy") ++k;
  ASSERT_LT(k + 18, lines.size());
  EXPECT_EQ(lines[k + 1].rfind("dStrain(1e-6): Ev=", 0), 0u);
  EXPECT_EQ(lines[k + 2], "Pricipal dStrain (1e-6):");
  EXPECT_EQ(lines[k + 3].rfind("  S1: Strain=", 0), 0u);
  EXPECT_EQ(lines[k + 6].rfind("dStress:   Shear=", 0), 0u);
  EXPECT_EQ(lines[k + 7], "");
  EXPECT_EQ(lines[k + 8], "");
  EXPECT_EQ(lines[k + 9], "Stress tensor (+ for compression):");
  EXPECT_EQ(lines[k + 10].rfind(" Backgound stress(MPa): Txx=", 0), 0u);
  EXPECT_EQ(lines[k + 11].rfind("     Total stress(MPa): Txx=", 0), 0u);
  EXPECT_EQ(lines[k + 12], "Pricipal stress:");
  EXPECT_EQ(lines[k + 13].rfind(" Backgroud S1: Stress=", 0), 0u);
  EXPECT_EQ(lines[k + 14].rfind("           S2: Stress=", 0), 0u);
  EXPECT_EQ(lines[k + 16].rfind("     Total S1: Stress=", 0), 0u);
  EXPECT_EQ(lines[k + 19].rfind("Stress change: ", 0), 0u);
  EXPECT_EQ(lines[k + 20].rfind("Rotation(deg): ", 0), 0u);
  // The strain line carries the values x 1e6.
  char want[64];
  std::snprintf(want, sizeof want, "Exx=%.4f,", e6[0] * 1e6);
  EXPECT_NE(lines[k + 1].find(want), std::string::npos) << lines[k + 1];
  // Without a report path nothing is written; an unwritable one is skipped.
  EXPECT_EQ(c->PointReport(0, 0, -1000, &c->receiver, u, e, s, res, 0, 1, ""), 0);
  EXPECT_EQ(c->PointReport(0, 0, -1000, &c->receiver, u, e, s, res, 0, 1, "/nonexistent/dir/r.txt"),
            0);
  EXPECT_NE(res[2], 0.0);
}

// Model 4 at its reference depth: the grid's slip tendency equals the one the
// stereoplots take from the lithostatic regional stress with the pore
// pressure (fluid / rock density) x S3, for planes of several orientations.
TEST(CoulombSlipTendency, Model4AtTheReferenceDepthAgreesWithTheStereoplots) {
  QZ_Coulomb c;
  c.backgroundModel = 4;
  c.regional[0] = {30 * kGridPi / 180, 0.0, 0.0};
  c.regional[1] = {120 * kGridPi / 180, 0.0, 0.0};
  c.regional[2] = {0.0, kGridPi / 2, 0.0};
  c.LithostaticStress(2);
  const double z = -c.referenceDepthKm * 1000.0;
  for (double strike : {0.0, 40.0, 95.0, 180.0, 300.0})
    for (double dip : {30.0, 60.0, 90.0}) {
      const double s = strike * kGridPi / 180, d = dip * kGridPi / 180;
      const double plots =
          c.SlipTendencyHydrostatic(c.regional.data(), 0.6, s, d, nullptr, nullptr, nullptr);
      EXPECT_NEAR(c.NodeSlipTendency(z, 0.0, 0.6, s, d), plots, 1e-5 * std::fabs(plots) + 1e-7)
          << strike << "/" << dip;
    }
}

// A static computation (time 1 or less) takes every load at its full level,
// whatever a time step left before: a reservoir dry at a date of its history
// gives no field, and the static run after it gives the full load again on
// every path (point, table, grid, the load field alone).
TEST(CoulombLoads, StaticRunAfterATimeRunTakesTheFullLevelAgain) {
  QZ_Coulomb c;
  auto load = std::make_unique<QZ_SurfLoad>();
  QZ_SurfLoadCell cell;
  cell.halfLength = cell.halfWidth = 500;
  cell.depth = 100;  // full level 100 m over a flat bottom at 0, as read
  load->cells.push_back(cell);
  load->baseMin = 0, load->baseMax = 100;
  const double dry = 2450000, full = 2450100;
  load->history = {{dry, -10.0f, 0}, {full, 100.0f, 0}};
  c.surfaceLoads.push_back(std::move(load));
  c.receiverMode = 1;
  const double x = 2000, y = 0, z = -1000;
  auto point = [&](double t) {
    QZ_Vector3D u;
    double e[6], s[6], r[4];
    c.PointReport(float(x), float(y), float(z), &c.receiver, u, e, s, r, t, 1, "");
    return u.z;
  };
  auto table = [&](double t) {
    QZ_MultiVarObj tab;
    EXPECT_EQ(c.LineProfile(float(x), float(y), float(z), float(x), float(y), float(z), 1, tab,
                            &c.receiver, t),
              0);
    return tab.GetColumns()[R::Uz][0] / 1000;  // mm
  };
  auto grid = [&](double t) {
    GridSet g(2, 2, x, x + 1, y, y + 1, z);
    EXPECT_EQ(c.ComputeGrid(g.data(), 2, 2, &c.receiver, t), 1);
    return double(g.g[R::Uz][0][0]);
  };
  auto field = [&](double t) {
    QZ_Vector3D u(0.0, 0.0, 0.0);
    double e[6] = {};
    c.AddSurfaceLoadField(x, y, z, t, u, e);
    return u.z;
  };
  const std::function<double(double)> paths[] = {point, table, grid, field};
  const double expected = point(0);
  ASSERT_GT(std::fabs(expected), 1e-6);  // the full reservoir presses the ground down
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(paths[k](0), expected, 1e-6 * std::fabs(expected)) << "path " << k;
    EXPECT_EQ(paths[k](dry), 0.0) << "path " << k;  // the reservoir is dry then
    EXPECT_NEAR(paths[k](0), expected, 1e-6 * std::fabs(expected)) << "path " << k;
  }
  EXPECT_NEAR(point(full), expected, 1e-6 * std::fabs(expected));
}

// Where a point lies against the source dislocations: on an edge (singular,
// the source named), on the surface away from the edges (not singular), off
// the plane; sub-patch edges of a divided patch count. A default point moves
// off the sources by rings around it.
TEST(CoulombPoint, SourceProximityAndAPointOffTheSources) {
  QZ_Coulomb c;
  auto f = std::make_unique<QZ_FaultPatch>();
  // Vertical, striking north from (0, 0) to (0, 20 km), from 0 to 10 km depth.
  f->SetGeometry(0, kGridPi / 2, kGridPi, 0, 10000, -5000, 20000, 10000, 1.0f);
  f->isSource = 1;
  f->name = "Plane";
  c.AddFault(std::move(f));
  struct Case {
    double x, y, z, surface, edge;
    bool singular;
  } cases[] = {{0, 20000, -5000, 0, 0, true},      // on the northern end edge
               {0, 10000, -10000, 0, 0, true},     // on the bottom edge
               {0, 10000, -5000, 0, 5000, false},  // the middle of the plane
               {3000, 10000, -5000, 3000, std::hypot(3000, 5000), false},
               {0, 25000, -5000, 5000, 5000, false}};
  for (const Case& k : cases) {
    const QZ_SourceProximity p = c.SourceProximity(k.x, k.y, k.z);
    EXPECT_NEAR(p.surface, k.surface, 1e-3) << k.x << "," << k.y << "," << k.z;
    EXPECT_NEAR(p.edge, k.edge, 1e-3) << k.x << "," << k.y << "," << k.z;
    EXPECT_EQ(p.singular, k.singular) << k.x << "," << k.y << "," << k.z;
    if (k.singular) EXPECT_EQ(p.name, "Plane");
  }
  double x = 0, y = 10000;
  c.PointOffSources(x, y, -5000, 2000);
  EXPECT_GE(c.SourceProximity(x, y, -5000).surface, 2000 - 1e-6);
  EXPECT_NEAR(std::hypot(x, y - 10000), 2000, 1e-6);  // the first ring
  // Divided into 2 x 2 sub-patches: their inner edges are edges too.
  c.GetFault(0)->MakeSubPatches(2, 2);
  EXPECT_TRUE(c.SourceProximity(0, 10000, -5000).singular);
  EXPECT_FALSE(c.SourceProximity(0, 5000, -2500).singular);
}

TEST(CoulombPoint, NoSourceGivesFrictionTimesPorePressure) {
  QZ_Coulomb c;
  auto load = std::make_unique<QZ_SurfLoad>();
  QZ_SurfLoadCell cell;
  cell.state = 1;
  load->cells.push_back(cell);
  load->history = {{2450000, 0.0f, 0}, {2450010, 10.0f, 0}};
  load->active = 0;  // its weight does not count; its pressure does
  c.surfaceLoads.push_back(std::move(load));
  c.porePressureType = 1;
  QZ_Vector3D u;
  double e[6], s[6], res[4];
  c.PointReport(0, 0, 0, &c.receiver, u, e, s, res, 2450011, 1, "");
  EXPECT_EQ(res[0], 0.0);
  EXPECT_EQ(res[3], 0.0);  // a switched-off load gives no pressure either
  c.surfaceLoads[0]->active = 1;
  c.surfaceLoads[0]->cells[0].load = 0;
  c.PointReport(0, 0, 0, &c.receiver, u, e, s, res, 2450011, 1, "");
  EXPECT_NEAR(res[3], 98000, 1e-3);
  EXPECT_NEAR(res[2], res[0] + c.receiver.friction * res[1] + c.receiver.friction * 98000, 1e-3);
}
}  // namespace

namespace {
TEST(CoulombSeries, RuptureIsBracketedAndStepsAreWholeMinutes) {
  QZ_Coulomb c;
  c.AddFault(GridThrust());
  const double ref = 2451545.0;
  c.faults[0]->originTime = ref + 10.2;
  QZ_MultiVarObj t;
  ASSERT_EQ(c.PointTimeSeries(2000, 3000, -4000, &c.receiver, "0, 20, +=1day", t, ref), 0);
  ASSERT_EQ(t.columnCount, 21);
  ASSERT_GE(t.dataRowCount, 20);
  double** col = t.GetColumns();
  EXPECT_DOUBLE_EQ(col[0][9], 9.0);
  EXPECT_NEAR(col[0][10], 10.2 - 0.001574, 1e-9);
  EXPECT_NEAR(col[0][11], 10.2 + 0.001574, 1e-9);
  EXPECT_DOUBLE_EQ(col[0][12], 12.0);
  // Before the rupture nothing, after it the point evaluation of the source.
  EXPECT_EQ(col[20][10], 0.0);
  QZ_Vector3D u;
  double e[6], s[6], res[4];
  c.PointReport(2000, 3000, -4000, &c.receiver, u, e, s, res, ref + 15, 1, "");
  EXPECT_NEAR(col[20][15], res[2], 1e-6 * std::fabs(res[2]));
  EXPECT_NEAR(col[3][15], u.z * 1000, 1e-9);
  EXPECT_EQ(t.vars[0].name, "Time");
  EXPECT_EQ(t.vars[20].name, "dCFS");
  EXPECT_EQ(t.header[4].rfind("START_TIME: ", 0), 0u);
  // A step of 90 s is raised to 2 minutes.
  ASSERT_EQ(c.PointTimeSeries(0, 0, -1000, &c.receiver, "0, 0.01, +=90s", t, ref), 0);
  ASSERT_GE(t.dataRowCount, 2);
  EXPECT_NEAR(t.GetColumns()[0][1], 2.0 / 1440, 1e-12);
  // A rupture before the first row moves nothing (and writes no row -1).
  c.faults[0]->originTime = ref - 5;
  ASSERT_EQ(c.PointTimeSeries(0, 0, -1000, &c.receiver, "0, 3, +=1day", t, ref), 0);
  EXPECT_DOUBLE_EQ(t.GetColumns()[0][0], 0.0);
  EXPECT_DOUBLE_EQ(t.GetColumns()[0][1], 1.0);
  EXPECT_EQ(t.GetColumns()[20][0], t.GetColumns()[20][2]);
  // A text without values gives an empty table.
  ASSERT_EQ(c.PointTimeSeries(0, 0, -1000, &c.receiver, "", t, ref), 0);
  EXPECT_EQ(t.dataRowCount, 0);
}

TEST(CoulombEvents, CatalogueTableOnOneReceiver) {
  QZ_Coulomb c;
  c.AddFault(GridThrust());
  c.geoProj = std::make_unique<QZ_GeoProj>(0.0, 0.0);
  auto ev = [](int day, double lon, double lat, float depth, float mag, int state) {
    QZ_EqEvent e;
    e.year = 2000, e.month = 1, e.day = std::uint8_t(day), e.hour = 12;
    e.longitude = lon, e.latitude = lat, e.depth = depth, e.magnitude = mag;
    e.state = std::int16_t(state);
    return e;
  };
  std::vector<QZ_EqEvent> list = {ev(1, 0.0, 0.0, 5, 3.0f, -1), ev(3, 0.05, 0.02, 6, 4.0f, 0),
                                  ev(4, -0.03, 0.01, 8, 2.5f, 0), ev(5, 0.1, 0.1, 5, 5.0f, -2),
                                  ev(6, 0.1, 0.1, 5, 5.0f, 0)};
  QZ_MultiVarObj t;
  ASSERT_EQ(t.Allocate(8, 10), 1);
  ASSERT_EQ(c.EventsDcfs(list, 0, t, nullptr), 1);
  ASSERT_EQ(t.dataRowCount, 2);  // the first is hidden, the fourth ends the list
  ASSERT_EQ(t.columnCount, 8);
  const char* names[] = {"i", "Time", "R", "M", "Evol", "dShear", "dNormal", "dCFS"};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(t.vars[k].name, names[k]);
  double** col = t.GetColumns();
  EXPECT_DOUBLE_EQ(col[1][0], 2.0);  // days after the hidden first event
  EXPECT_DOUBLE_EQ(col[1][1], 3.0);
  EXPECT_FLOAT_EQ(float(col[3][1]), 2.5f);
  double xy[2], x0[2];
  c.geoProj->ToMapXYF(0.05f, 0.02f, xy);
  c.geoProj->ToMapXYF(0.0f, 0.0f, x0);
  EXPECT_NEAR(col[2][0],
              std::sqrt(std::pow(xy[0] - x0[0], 2) + std::pow(xy[1] - x0[1], 2) + 1e6) / 1000,
              1e-3);
  QZ_Vector3D u;
  double e[6], s[6], res[4];
  c.PointReport(float(xy[0]), float(xy[1]), -6000, &c.receiver, u, e, s, res,
                list[1].year ? JulianDayOfDate(2000, 1, 3, 12, 0, 0, 0) : 0, 1, "");
  EXPECT_NEAR(col[7][0], res[2], 1e-6 * std::fabs(res[2]) + 1e-9);
  EXPECT_NE(res[2], 0.0);
  EXPECT_EQ(t.header[2], "BG stress(4): Sh/Sv=   20/z + 1.50, SH/Sv=  50/z + 2.00");
  EXPECT_EQ(t.header[3].rfind("START_TIME: ", 0), 0u);
  EXPECT_EQ(t.headerCount, 4);
  // Empty list and too narrow table: no crash, a clear result.
  ASSERT_EQ(c.EventsDcfs({}, 0, t, nullptr), 1);
  EXPECT_EQ(t.dataRowCount, 0);
  QZ_MultiVarObj narrow;
  narrow.Allocate(5, 10);
  EXPECT_EQ(c.EventsDcfs(list, 0, narrow, nullptr), 0);
}
}  // namespace

namespace {
// The day tables hold the pressure at their own times: each interval of a
// day is ten steps of 0.1 day, not eleven. The held unit step against
// erfc(d / 2 sqrt(C t)) from 500 m to 2 km over days 3 to 10, where the
// implicit steps (0.1 day, 80 m nodes) stay within 0.003 of it; an extra
// step per day put the pressure 0.02 high and 13 % too high at 1 km after
// 10 days.
TEST(CoulombResponse, DayTablesFollowErfcAtTheirOwnTimes) {
  QZ_Coulomb c;
  c.porePressureType = 1;
  QZ_MultiVarObj t;
  ASSERT_EQ(c.PorePressureOutput(t, "500, 2000, +=500", "1, 10, +=1"), 11);
  double** col = t.GetColumns();
  auto exact = [](double d, double days) {
    return std::erfc(d / (2 * std::sqrt(0.3 * 86400 * days)));
  };
  for (int e = 3; e <= 10; ++e)
    for (int p = 0; p < 4; ++p) {
      const double d = 500.0 * (p + 1);
      EXPECT_NEAR(col[e][p], exact(d, e), 0.003) << "t=" << e << " d=" << d;
    }
  EXPECT_NEAR(col[10][1], exact(1000, 10), 0.01 * exact(1000, 10));
}

// Times that are not whole steps of 0.1 day: each row is computed at its
// own time (the steps shorten to end on it), so every row follows
// erfc(d / 2 sqrt(C t)) at the time its label gives. Stepping on from the
// asked time put "P|t=1.00d" at 1.2 days, 46 % high at 500 m.
TEST(CoulombResponse, RowsBetweenWholeStepsFollowErfcAtTheirOwnTimes) {
  QZ_Coulomb c;
  c.porePressureType = 1;
  QZ_MultiVarObj t;
  ASSERT_EQ(c.PorePressureOutput(t, "500, 2000, +=500", "0.25, 6, +=0.25"), 25);
  double** col = t.GetColumns();
  EXPECT_EQ(t.vars[4].name, "P|t=1.00d");
  for (int e = 1; e <= 24; ++e) {
    const double days = 0.25 * e;
    for (int p = 0; p < 4; ++p) {
      const double d = 500.0 * (p + 1);
      const double exact = std::erfc(d / (2 * std::sqrt(0.3 * 86400 * days)));
      // The implicit steps on 80 m nodes stay within 0.008 of the closed
      // form from day 1 and 0.003 from day 2; a row 20 % late (1.2 steps per
      // quarter day) is 0.017 high at 500 m on day 1 and 0.027 at 2 km on
      // day 6.
      if (days >= 1)
        EXPECT_NEAR(col[e][p], exact, days >= 2 ? 0.003 : 0.008) << "t=" << days << " d=" << d;
    }
  }
}

TEST(CoulombResponse, OneDimensionalStepFollowsErfcAndFeedsPorePressure) {
  QZ_Coulomb c;
  c.porePressureType = 1;
  QZ_MultiVarObj t;
  ASSERT_EQ(c.PorePressureOutput(t, "0, 2000, +=250", "1, 10, +=3"), 5);
  ASSERT_EQ(t.dataRowCount, 9);
  EXPECT_EQ(t.vars[0].name, "Dist");
  EXPECT_EQ(t.vars[1].name, "P|t=1.00d");
  EXPECT_EQ(t.vars[4].name, "P|t=10.00d");
  EXPECT_EQ(t.header[0], "1-D pressure-diffusing, C=0.30m^2/s");
  double** col = t.GetColumns();
  // A held unit step: full at the source, falling with distance, rising
  // with time, as erfc(d / 2 sqrt(C t)).
  for (int e = 1; e <= 4; ++e) {
    const double days = 1 + 3 * (e - 1);
    for (int p = 1; p < 5; ++p)
      EXPECT_NEAR(col[e][p], std::erfc(250.0 * p / (2 * std::sqrt(0.3 * 86400 * days))), 0.03)
          << "t=" << days << " d=" << 250 * p;
    EXPECT_NEAR(col[e][0], 1.0, 1e-6);
    for (int p = 1; p < 9; ++p) {
      EXPECT_LE(col[e][p], col[e][p - 1]);
      EXPECT_GE(col[e][p], 0.0);
      if (e > 1) EXPECT_GE(col[e][p], col[e - 1][p] - 1e-9);
    }
  }
  ASSERT_TRUE(c.poreResponse);
  // The surface-load pressure of type 2 reads the table: a 10 m rise, 500 m
  // away, after 7 days (a table time) gives 98000 times the tabulated value.
  auto load = std::make_unique<QZ_SurfLoad>();
  QZ_SurfLoadCell cell;
  cell.state = 1;
  load->cells.push_back(cell);
  load->history = {{2450000, 0.0f, 0}, {2450010, 10.0f, 0}};
  c.surfaceLoads.push_back(std::move(load));
  float D = 0;
  EXPECT_NEAR(c.LoadPorePressure(500, 0, 0, 2450017, 2, &D), 98000 * col[3][2],
              1e-2 * 98000 * col[3][2]);
  EXPECT_EQ(c.LoadPorePressure(500, 0, 0, 2450010.5, 2, &D), 0.0f);  // before the first table time
  // A later, larger request resizes the block (no overflow).
  ASSERT_EQ(c.PorePressureOutput(t, "0, 45000, +=5000", "1, 20, +=1"), 21);
  EXPECT_EQ(c.poreResponse->values.size(), 10u * 20u);
  EXPECT_EQ(t.GetColumns()[20][9], 0.0);  // 45 km lies beyond the solver
  EXPECT_EQ(c.PorePressureOutput(t, "", ""), 0);
}
}  // namespace

namespace {
TEST(CoulombSpaceTime, ProfileAtTimesAndSeriesAlongProfile) {
  QZ_Coulomb c;
  c.AddFault(GridThrust());
  const double ref = 2451545.0;
  c.faults[0]->originTime = ref + 35;
  QZ_MultiVarObj t;
  ASSERT_EQ(c.ProfileAtTimes(-10000, 0, -5000, 10000, 0, -5000, 2, "0, 100, +=10day", t,
                             &c.receiver, ref, 4),
            1);
  ASSERT_EQ(t.columnCount, 12);
  ASSERT_EQ(t.dataRowCount, 2);
  EXPECT_EQ(t.vars[1].name, "CFS(0)");
  EXPECT_EQ(t.vars[11].name, "CFS(100)");
  EXPECT_EQ(t.vars[0].name, "Distance");
  double** col = t.GetColumns();
  EXPECT_DOUBLE_EQ(col[0][0], 0);
  EXPECT_NEAR(col[0][1], 20.0, 1e-5);  // km
  // Before the rupture (day 30) nothing; after it (day 40) the point value at P2.
  EXPECT_EQ(col[4][1], 0.0);
  EXPECT_NEAR(col[5][1], c.QuantityAt(10000, 0, -5000, &c.receiver, ref + 40, 4), 1e-9);
  EXPECT_NE(col[5][1], 0.0);
  EXPECT_EQ(t.header[t.headerCount - 1].rfind("START_TIME: ", 0), 0u);
  EXPECT_EQ(t.header[t.headerCount], "CFS, Pa");
  ASSERT_EQ(c.TimeSeriesAlongProfile(-10000, 0, -5000, 10000, 0, -5000, 3, "0, 100, +=50day", t,
                                     &c.receiver, ref, 0),
            1);
  ASSERT_EQ(t.columnCount, 4);
  ASSERT_EQ(t.dataRowCount, 3);
  EXPECT_EQ(t.vars[2].name, "Ev(10.00)");
  EXPECT_DOUBLE_EQ(t.GetColumns()[0][2], 100.0);
  EXPECT_NEAR(t.GetColumns()[3][2], c.QuantityAt(10000, 0, -5000, &c.receiver, ref + 100, 0), 1e-9);
  std::vector<std::array<float, 3>> line = {{-10000, 0, -5000}, {10000, 0, -5000}, {0, 0, 0}};
  ASSERT_EQ(c.DcfsProfileAtTimes(line, 5, "0, 100, +=10day", t, &c.receiver, ref, 0), 1);
  EXPECT_EQ(t.vars[11].name, "dCFS(100)");
  EXPECT_EQ(t.positionVar.unit, "dat");
  EXPECT_EQ(t.headerCount, 4);
  EXPECT_EQ(t.header[0].rfind("(0.0000, 0.0000, -5.00km)-(", 0), 0u) << t.header[0];
  EXPECT_EQ(t.header[4].rfind("START_TIME: ", 0), 0u);
  EXPECT_EQ(c.DcfsProfileAtTimes({}, 5, "0, 1, +=1day", t, &c.receiver, ref, 0), 0);
  // An empty range: only the distance column; one point: no division by zero.
  ASSERT_EQ(c.ProfileAtTimes(0, 0, -1000, 0, 0, -1000, 1, "", t, &c.receiver, ref, 9), 1);
  EXPECT_EQ(t.columnCount, 1);
}
}  // namespace

namespace {
// A published closed form: the surface displacement across a long vertical
// strike-slip fault slipping s from the surface to depth D is
// (s / pi) atan(D / x) (the screw dislocation of Weertman and Weertman 1964,
// as in Savage and Burford 1973), odd in x.
TEST(CoulombGrid, LongStrikeSlipFaultMatchesScrewDislocation) {
  QZ_Coulomb c;
  auto f = std::make_unique<QZ_FaultPatch>();
  const double D = 10000, s = 2.0;
  f->SetGeometry(0, kGridPi / 2, 0, 0, 0, -5000, 2000000, 10000, float(s));
  f->isSource = 1;
  c.AddFault(std::move(f));
  GridSet g(9, 3, -40000, 40000, -1000, 1000, 0);
  ASSERT_EQ(c.ComputeGrid(g.data(), 9, 3, nullptr, 0), 1);
  for (int i = 0; i < 9; ++i) {
    const double x = g.g[R::X][i][1];
    if (x == 0) continue;
    const double expect = s / kGridPi * std::atan(D / std::fabs(x));
    EXPECT_NEAR(std::fabs(g.g[R::Uy][i][1]), expect, 2e-3 * expect + 1e-5) << "x=" << x;
    EXPECT_NEAR(g.g[R::Uy][i][1], -g.g[R::Uy][8 - i][1], 1e-5);
    EXPECT_NEAR(g.g[R::Ux][i][1], 0, 1e-5);
  }
}
}  // namespace

namespace {
TEST(CoulombEvents, StartTimePointsCountFromTheFirstPoint) {
  QZ_Coulomb c;
  c.AddFault(GridThrust());
  c.receiverMode = 2;
  std::vector<QZ_StartTimePoint> pts = {{1000, 0, -5000, 4.5f, 1.0f, 0},
                                        {3000, 0, -5000, 6.5f, 2.0f, 0}};
  QZ_MultiVarObj t;
  t.Allocate(8, 4);
  ASSERT_EQ(c.EventsDcfsFromStart(pts, 2451545.0, 0, t, nullptr), 1);
  ASSERT_EQ(t.dataRowCount, 2);
  EXPECT_DOUBLE_EQ(t.GetColumns()[1][0], 0.0);
  EXPECT_DOUBLE_EQ(t.GetColumns()[1][1], 2.0);
  EXPECT_NEAR(t.GetColumns()[2][1], 2.0, 1e-6);
  EXPECT_NE(t.header[1].find("RF:(2:Opt. Fault)"), std::string::npos) << t.header[1];
  EXPECT_EQ(t.header[1].rfind("dCFS calculated for every EQs. RF:(", 0), 0u);
  EXPECT_EQ(t.header[2], "BG stress(4): Sh/Sv=   20/z + 1.50, SH/Sv=  50/z + 2.00");
  ASSERT_EQ(c.EventsDcfsFromStart({}, 2451545.0, 0, t, nullptr), 1);
  EXPECT_EQ(t.dataRowCount, 0);
}
}  // namespace
