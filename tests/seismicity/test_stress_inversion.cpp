// The damped stress-tensor inversion on mechanisms made from known stress
// tensors: recovered principal directions and shape ratio, thrusts under
// horizontal compression, boxes of one stress tied by damping, the
// trade-off between misfit and model variance, the bootstrap files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/MultiVar.h"
#include "seismicity/SparseRowMatrix.h"
#include "seismicity/StressInversion.h"

namespace {
constexpr double kDeg = 0.017453292519943295;

struct Dir {
  std::filesystem::path path;
  Dir() {
    path = std::filesystem::temp_directory_path() /
           ("lv_strinv_" + std::to_string(getpid()) + "_" + std::to_string(counter()++));
    std::filesystem::create_directories(path);
  }
  ~Dir() { std::filesystem::remove_all(path); }
  std::string File(const std::string& name) const { return (path / name).string(); }
  static int& counter() {
    static int n = 0;
    return n;
  }
};

// Unit vector of trend and plunge (degrees, plunge downwards), x east, y
// north, z up.
void Axis(double trend, double plunge, double v[3]) {
  v[0] = std::cos(plunge * kDeg) * std::sin(trend * kDeg);
  v[1] = std::cos(plunge * kDeg) * std::cos(trend * kDeg);
  v[2] = -std::sin(plunge * kDeg);
}

// Tension-positive tensor with s1 along (t1, p1), s3 along the axis 90
// degrees away in the plane of `t3` and s1, eigenvalues -1, 1 - 2R... scaled
// so that R = (l2 - l3) / (l1 - l3).
struct Tensor {
  double t[3][3] = {};
  double a1[3], a2[3], a3[3];
  Tensor(double t1, double p1, double t3, double p3, double R) {
    Axis(t1, p1, a1);
    Axis(t3, p3, a3);
    // Make a3 exactly normal to a1, then a2 = a3 x a1.
    const double d = a1[0] * a3[0] + a1[1] * a3[1] + a1[2] * a3[2];
    double n = 0;
    for (int i = 0; i < 3; ++i) a3[i] -= d * a1[i], n += a3[i] * a3[i];
    for (int i = 0; i < 3; ++i) a3[i] /= std::sqrt(n);
    a2[0] = a3[1] * a1[2] - a3[2] * a1[1];
    a2[1] = a3[2] * a1[0] - a3[0] * a1[2];
    a2[2] = a3[0] * a1[1] - a3[1] * a1[0];
    const double l1 = -1, l3 = 1, l2 = l3 + R * (l1 - l3);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        t[i][j] = l1 * a1[i] * a1[j] + l2 * a2[i] * a2[j] + l3 * a3[i] * a3[j];
  }
};

// Dip direction, dip and rake (degrees) of the plane of upward normal n
// slipping along the shear traction of the tensor (hanging-wall motion).
void Mechanism(const Tensor& s, double n[3], double& dipDir, double& dip, double& rake) {
  if (n[2] < 0)
    for (int i = 0; i < 3; ++i) n[i] = -n[i];
  double sn[3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) sn[i] += s.t[i][j] * n[j];
  const double nn = sn[0] * n[0] + sn[1] * n[1] + sn[2] * n[2];
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = sn[i] - nn * n[i];
  const double de = std::acos(std::min(1.0, n[2]));
  const double f = std::atan2(-n[1], n[0]);
  const double strikeDir[3] = {std::sin(f), std::cos(f), 0};
  const double upDip[3] = {-std::cos(de) * std::cos(f), std::cos(de) * std::sin(f), std::sin(de)};
  rake = std::atan2(d[0] * upDip[0] + d[1] * upDip[1] + d[2] * upDip[2],
                    d[0] * strikeDir[0] + d[1] * strikeDir[1]) /
         kDeg;
  dip = de / kDeg;
  dipDir = f / kDeg + 90;
  while (dipDir < 0) dipDir += 360;
  while (dipDir > 360) dipDir -= 360;
}

struct Line {
  int ix, iy, iz, it;
  double dipDir, dip, rake;
};

void WriteData(const std::string& path, int nX, int nY, int nZ, int nT,
               const std::vector<Line>& lines) {
  std::ofstream f(path);
  const bool four = nZ * nT > 1;
  if (four)
    f << "data.txt, nX=" << nX << ", nY=" << nY << ", nZ=" << nZ << ", nT=" << nT
      << ", w=130.000, e=132.000, s=30.000, n=32.000, zu=0, zd=-20000, TS=x, TE=y\n";
  else
    f << "data.txt, nX=" << nX << ", nY=" << nY << ", w=130.000, e=132.000, s=30.000, n=32.000\n";
  char buf[128];
  for (const Line& l : lines) {
    if (four)
      std::snprintf(buf, sizeof buf, "%d %d %d %d %.0f %.0f %.0f\n", l.ix, l.iy, l.iz, l.it,
                    l.dipDir, l.dip, l.rake);
    else
      std::snprintf(buf, sizeof buf, "%d %d %.0f %.0f %.0f\n", l.ix, l.iy, l.dipDir, l.dip, l.rake);
    f << buf;
  }
}

std::vector<Line> Synthetic(const Tensor& s, int count, int ix, int iy, unsigned seed, int it = 0) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0, 1);
  std::vector<Line> out;
  while (int(out.size()) < count) {
    double n[3] = {g(rng), g(rng), g(rng)};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len < 1e-3) continue;
    for (double& c : n) c /= len;
    Line l{ix, iy, 0, it, 0, 0, 0};
    Mechanism(s, n, l.dipDir, l.dip, l.rake);
    out.push_back(l);
  }
  return out;
}

double AngleTo(const double a[3], const double b[3]) {
  const double c = std::fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
  return std::acos(std::min(1.0, c)) / kDeg;
}

struct Result {
  double s1[3], s2[3], s3[3], R;
};

// Axes in increasing order of their values (columns of the solver's result).
Result Principal(const StressBoxRecord& b) {
  const double t[3][3] = {{b.see, b.sen, b.seu}, {b.sen, b.snn, b.snu}, {b.seu, b.snu, b.suu}};
  double l[3], v[3][3];
  StressTensorPrincipalAxes(t, l, v);
  int o[3] = {0, 1, 2};
  std::sort(o, o + 3, [&](int a, int c) { return l[a] < l[c]; });
  Result r{};
  for (int i = 0; i < 3; ++i) r.s1[i] = v[i][o[0]], r.s2[i] = v[i][o[1]], r.s3[i] = v[i][o[2]];
  r.R = (l[o[1]] - l[o[2]]) / (l[o[0]] - l[o[2]]);
  return r;
}

std::vector<StressBoxRecord> Boxes(QZ_StressInversion& inv, const std::string& path) {
  int n = -1;
  std::unique_ptr<StressBoxRecord[]> r(inv.ReadBoxTable(path.c_str(), &n));
  if (!r) return {};
  return std::vector<StressBoxRecord>(r.get(), r.get() + n);
}

std::string StrInvTestSlurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}
}  // namespace

TEST(StressInversion, PrincipalAxesOfADiagonalTensorInColumns) {
  const double t[3][3] = {{2, 0, 0}, {0, -3, 0}, {0, 0, 1}};
  double l[3], v[3][3];
  StressTensorPrincipalAxes(t, l, v);
  // Values in the diagonal's order, each vector a column.
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(l[k], t[k][k], 1e-9);
    EXPECT_NEAR(std::fabs(v[k][k]), 1, 1e-9);
  }
}

// Tensors of several regimes: the inversion of 60 mechanisms (angles
// rounded to whole degrees as the data file keeps them) gives s1 and s3
// within 6 degrees and the shape ratio within 0.1 (the linear form takes
// every shear traction of one size, which leaves a small bias).
TEST(StressInversion, RecoversPrincipalDirectionsAndShapeRatio) {
  struct Case {
    double t1, p1, t3, p3, R;
  } cases[] = {
      {90, 0, 0, 0, 0.5},     // strike-slip, s1 east-west
      {45, 10, 135, 5, 0.3},  // oblique
      {0, 85, 90, 5, 0.7},    // normal faulting
      {120, 5, 30, 80, 0.2},  // thrust faulting
  };
  Dir dir;
  for (const Case& c : cases) {
    const Tensor s(c.t1, c.p1, c.t3, c.p3, c.R);
    const std::string path = dir.File("data.txt");
    WriteData(path, 1, 1, 1, 1, Synthetic(s, 60, 0, 0, 7));
    QZ_StressInversion inv;
    double misfit = -1, variance = -1;
    ASSERT_EQ(inv.Run(path.c_str(), 1.4, &misfit, &variance, 0), 1) << inv.LastError();
    EXPECT_LT(misfit, 0.5) << c.t1;
    EXPECT_EQ(variance, 0);
    std::vector<StressBoxRecord> boxes = Boxes(inv, dir.File("data_inversion.txt"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(StrInvTestSlurp(dir.File("data_inversion.txt")).find("numEQs=60, nBox=1"),
              std::string::npos);
    EXPECT_NEAR(boxes[0].x, 131, 1e-9);
    EXPECT_NEAR(boxes[0].y, 31, 1e-9);
    const Result r = Principal(boxes[0]);
    EXPECT_LT(AngleTo(r.s1, s.a1), 6) << "s1 of case " << c.t1;
    EXPECT_LT(AngleTo(r.s3, s.a3), 6) << "s3 of case " << c.t1;
    EXPECT_NEAR(r.R, c.R, 0.1) << c.t1;
    // One box: no map rows and no optimal faults.
    EXPECT_FALSE(std::filesystem::exists(dir.File("data_inversion_tri_mesh.txt")));
  }
}

// Pure thrusts on north-south planes dipping east and west: s1 horizontal
// east-west and s3 vertical, as reverse faulting asks.
TEST(StressInversion, ThrustsGiveHorizontalCompressionAcrossTheirStrike) {
  Dir dir;
  std::vector<Line> lines;
  for (double dip : {30.0, 40.0, 50.0, 60.0})
    for (double dd : {90.0, 270.0, 80.0, 100.0, 260.0, 280.0})
      lines.push_back({0, 0, 0, 0, dd, dip, 90});
  const std::string path = dir.File("thrust.txt");
  WriteData(path, 1, 1, 1, 1, lines);
  QZ_StressInversion inv;
  double misfit = 0, variance = 0;
  ASSERT_EQ(inv.Run(path.c_str(), 0, &misfit, &variance, 0), 1);
  std::vector<StressBoxRecord> boxes = Boxes(inv, dir.File("thrust_inversion.txt"));
  ASSERT_EQ(boxes.size(), 1u);
  const Result r = Principal(boxes[0]);
  const double up[3] = {0, 0, 1};
  // Pure dip slip on planes of several strikes also fits equal horizontal
  // compression: s3 vertical, s1 and s2 horizontal and nearly equal.
  EXPECT_LT(AngleTo(r.s3, up), 5);
  EXPECT_NEAR(AngleTo(r.s1, up), 90, 5);
  EXPECT_GT(r.R, 0.9);
}

// Nine boxes of one stress with six mechanisms each and noisy rakes: the
// damped solution keeps every box near the true axes and is smoother than
// the undamped one; misfit grows and model variance falls with damping.
TEST(StressInversion, DampingTiesBoxesOfOneStress) {
  const Tensor s(60, 10, 150, 20, 0.4);
  std::vector<Line> lines;
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0, 12);
  for (int ix = 0; ix < 3; ++ix)
    for (int iy = 0; iy < 3; ++iy)
      for (Line l : Synthetic(s, 6, ix, iy, 100 + 3 * ix + iy)) {
        l.rake += noise(rng);
        lines.push_back(l);
      }
  Dir dir;
  const std::string path = dir.File("boxes.txt");
  WriteData(path, 3, 3, 1, 1, lines);
  QZ_StressInversion inv;
  double lastMisfit = -1, lastVariance = 1e9;
  for (double e : {0.0, 0.5, 1.4, 5.0, 50.0}) {
    double misfit = 0, variance = 0;
    ASSERT_EQ(inv.Run(path.c_str(), e, &misfit, &variance, 0), 1);
    EXPECT_GE(misfit, lastMisfit - 1e-12) << e;
    EXPECT_LE(variance, lastVariance + 1e-12) << e;
    lastMisfit = misfit, lastVariance = variance;
    std::vector<StressBoxRecord> boxes = Boxes(inv, dir.File("boxes_inversion.txt"));
    ASSERT_EQ(boxes.size(), 9u);
    double worst = 0;
    for (const StressBoxRecord& b : boxes) worst = std::max(worst, AngleTo(Principal(b).s1, s.a1));
    if (e >= 1.4) {
      EXPECT_LT(worst, 10) << "damping " << e;
    }
    if (e == 50.0) {
      EXPECT_LT(variance, 1e-3);
    }
  }
}

// Two halves of different stress in time: without time damping each half
// keeps its own s1; strong time damping pulls them together.
TEST(StressInversion, TimeDampingActsAlongTheTimeIndex) {
  const Tensor a(0, 0, 90, 0, 0.5), b(90, 0, 0, 0, 0.5);
  std::vector<Line> lines = Synthetic(a, 30, 0, 0, 1, 0);
  for (const Line& l : Synthetic(b, 30, 0, 0, 2, 1)) lines.push_back(l);
  Dir dir;
  const std::string path = dir.File("time.txt");
  WriteData(path, 1, 1, 1, 2, lines);
  QZ_StressInversion inv;
  double misfit = 0, variance = 0;
  ASSERT_EQ(inv.Run(path.c_str(), 100, &misfit, &variance, 0), 1);
  std::vector<StressBoxRecord> boxes = Boxes(inv, dir.File("time_inversion.txt"));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_LT(AngleTo(Principal(boxes[0]).s1, a.a1), 6);
  EXPECT_LT(AngleTo(Principal(boxes[1]).s1, b.a1), 6);
  // The time rows weigh dampf^2 dampf_t^2: space damping 1 and time damping 100.
  ASSERT_EQ(inv.Run(path.c_str(), 1, &misfit, &variance, 100), 1);
  boxes = Boxes(inv, dir.File("time_inversion.txt"));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_LT(AngleTo(Principal(boxes[0]).s1, Principal(boxes[1]).s1), 2);
}

// The bootstrap of a clean box: the best result and every resample of the
// box in the result table (best first), all close to the truth with listed
// planes only; the uncertainty map lists the boxes with enough events; the
// grid of the bootstrap comes from the data.
TEST(StressInversion, BootstrapResultsAndUncertaintyMap) {
  const Tensor s(30, 20, 120, 5, 0.5);
  std::vector<Line> lines = Synthetic(s, 25, 0, 0, 11);
  for (const Line& l : Synthetic(s, 4, 1, 0, 12)) lines.push_back(l);
  Dir dir;
  const std::string path = dir.File("bs.txt");
  WriteData(path, 10, 1, 1, 1, lines);
  QZ_StressInversion inv;
  ASSERT_EQ(inv.RunBootstrap(path.c_str(), 40, 0.0, 1.4, 0), 1) << inv.LastError();
  const std::string boot = dir.File("bs_bootstrape.txt");
  const std::string text = StrInvTestSlurp(boot);
  EXPECT_NE(text.find("nX=2, nY=1, dampf=1.40, nBoot=40, frac_plane=0.00, numEQs=29, seed=1\n"),
            std::string::npos);
  EXPECT_NE(text.find("bootstrape#:40\n"), std::string::npos);
  QZ_MultiVarObj table;
  ASSERT_EQ(inv.ReadResults(boot.c_str(), 95, 8, 0, 0, 0, 0, &table), 1);
  EXPECT_EQ(table.dataRowCount, 41);
  EXPECT_EQ(table.header[0], "File: bs_bootstrape");
  double own[3];
  Axis(table.GetColumns()[2][0], table.GetColumns()[3][0], own);
  EXPECT_LT(AngleTo(own, s.a1), 8);
  for (int r = 0; r < 41; ++r) {
    double v[3];
    Axis(table.GetColumns()[2][r], table.GetColumns()[3][r], v);
    EXPECT_LT(AngleTo(v, own), 15) << r;
    EXPECT_GE(table.GetColumns()[2][r], 0);
    EXPECT_LT(table.GetColumns()[2][r], 360);
  }
  EXPECT_TRUE(std::filesystem::exists(dir.File("bs_bootstrape_mean.txt")));
  EXPECT_EQ(inv.ReadResults(boot.c_str(), 95, 8, 1, 0, 0, 0, &table), 0);
  EXPECT_EQ(inv.ReadResults(boot.c_str(), 95, 1, 2, 0, 0, 0, &table), 0);
  auto rows = [&](int minEvents) {
    EXPECT_EQ(inv.WriteUncertainty(boot.c_str(), 95, minEvents), 1);
    std::ifstream u(dir.File("bs_bootstrape_uncert_STRINV.txt"));
    std::string l, first;
    std::getline(u, first);
    EXPECT_EQ(first, "[GEO_OBJ_FILE_VER1.0 TRI_MESH]");
    int n = 0;
    bool data = false;
    while (std::getline(u, l)) {
      if (data && !l.empty() && l[0] != '!') ++n;
      if (l.rfind("Lo\tLaDep,km", 0) == 0) data = true;
    }
    return n;
  };
  EXPECT_EQ(rows(25), 1);
  EXPECT_EQ(rows(26), 0);
  EXPECT_EQ(rows(2), 2);
  // Half of the planes exchanged for their auxiliaries spreads the axes.
  ASSERT_EQ(inv.RunBootstrap(path.c_str(), 40, 0.5, 1.4, 0), 1);
  ASSERT_EQ(inv.ReadResults(boot.c_str(), 95, 8, 0, 0, 0, 0, &table), 1);
  double worst = 0;
  for (int r = 1; r < table.dataRowCount; ++r) {
    double v[3];
    Axis(table.GetColumns()[2][r], table.GetColumns()[3][r], v);
    worst = std::max(worst, AngleTo(v, own));
  }
  EXPECT_GT(worst, 1);
}

// The resampling is reproducible: one seed gives the same file, the seed of
// the data's first line another one, and the seed is written with the
// results. A numEQs= limit that leaves events out is told to the caller.
TEST(StressInversion, BootstrapSeedsAndTheEventLimit) {
  const Tensor s(30, 20, 120, 5, 0.5);
  std::vector<Line> lines = Synthetic(s, 30, 0, 0, 21);
  Dir dir;
  const std::string path = dir.File("seed.txt"), boot = dir.File("seed_bootstrape.txt");
  WriteData(path, 1, 1, 1, 1, lines);
  struct Run {
    const char* firstLineEnd;  // appended to the first line
    unsigned seed;
  } runs[] = {{"", 1}, {"", 1}, {", seed=7", 7}, {", seed=7", 7}, {", seed=8", 8}};
  std::vector<std::string> files;
  for (const Run& r : runs) {
    std::string text = StrInvTestSlurp(path);
    const std::size_t eol = text.find('\n');
    const std::size_t was = text.find(", seed=");
    text = text.substr(0, was != std::string::npos && was < eol ? was : eol) + r.firstLineEnd +
           text.substr(eol);
    std::ofstream(path) << text;
    QZ_StressInversion inv;
    ASSERT_EQ(inv.RunBootstrap(path.c_str(), 20, 0.5, 1.0, 0), 1) << inv.LastError();
    EXPECT_EQ(inv.LastSeed(), r.seed);
    EXPECT_TRUE(inv.LastNotice().empty());
    files.push_back(StrInvTestSlurp(boot));
    EXPECT_NE(files.back().find("numEQs=30, seed=" + std::to_string(r.seed) + "\n"),
              std::string::npos);
  }
  auto results = [](const std::string& f) { return f.substr(f.find("Best results")); };
  EXPECT_EQ(results(files[0]), results(files[1]));
  EXPECT_EQ(results(files[2]), results(files[3]));
  EXPECT_NE(results(files[0]), results(files[2]));
  EXPECT_NE(results(files[2]), results(files[4]));
  // numEQs=12 of 30 events: 12 used, and the caller learns it.
  std::string text = StrInvTestSlurp(path);
  text.insert(text.find('\n'), ", numEQs=12");
  std::ofstream(path) << text;
  QZ_StressInversion inv;
  ASSERT_EQ(inv.RunBootstrap(path.c_str(), 5, 0.5, 1.0, 0), 1);
  EXPECT_NE(inv.LastNotice().find("Only the first 12 events"), std::string::npos)
      << inv.LastNotice();
  double m = 0, v = 0;
  ASSERT_EQ(inv.Run(path.c_str(), 1.0, &m, &v, 0), 1);
  EXPECT_NE(inv.LastNotice().find("numEQs=12"), std::string::npos);
}

// Auxiliary planes, the bootstrap generator and the gap boxes of a grid.
TEST(StressInversion, AuxiliaryPlanesGeneratorAndGapBoxes) {
  struct Case {
    float dd, dip, rake, add, adip, arake;
  } cases[] = {{90, 45, -90, 270, 45, -90}, {90, 90, 0, 0, 90, 180}, {0, 30, 90, 180, 60, 90}};
  for (const Case& c : cases) {
    float a = 0, b = 0, r = 0;
    AuxiliaryPlane(c.dd, c.dip, c.rake, &a, &b, &r);
    EXPECT_NEAR(a, c.add, 1e-3) << c.dd << " " << c.dip << " " << c.rake;
    EXPECT_NEAR(b, c.adip, 1e-3);
    EXPECT_NEAR(r, c.arake, 1e-3);
  }
  double u = 0.25;
  for (int i = 0; i < 1000; ++i) {
    const double v = NextRandom(&u);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 1);
  }
  // Data boxes (0,0) and (0,3): the gaps (0,1), (0,2) are solved by damping
  // alone and never written.
  const Tensor s(45, 0, 135, 0, 0.5);
  std::vector<Line> lines = Synthetic(s, 20, 0, 0, 5);
  for (Line l : Synthetic(s, 20, 0, 3, 6)) lines.push_back(l);
  Dir dir;
  const std::string path = dir.File("gap.txt");
  WriteData(path, 1, 4, 1, 1, lines);
  QZ_StressInversion inv;
  double misfit = 0, norm = 0;
  ASSERT_EQ(inv.Run(path.c_str(), 1, &misfit, &norm, 0), 1);
  std::vector<StressBoxRecord> boxes = Boxes(inv, dir.File("gap_inversion.txt"));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NEAR(boxes[1].y, 30 + 2 * 3.5 / 4, 1e-9);
  for (const StressBoxRecord& b : boxes) EXPECT_LT(AngleTo(Principal(b).s1, s.a1), 5);
  EXPECT_GT(norm, 0);
  const std::string map = StrInvTestSlurp(dir.File("gap_inversion_tri_mesh.txt"));
  EXPECT_EQ(map.rfind("[GEO_OBJ_FILE_VER1.0 TRI_MESH]\nStress inversion: gap\n", 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(dir.File("gap_inversion_optfault_CSV.cmt")));
  // The solver without a report still gives its misfit; one box ignores the damping.
  std::vector<float> dd, dp, rk;
  for (const Line& l : Synthetic(s, 12, 0, 0, 9))
    dd.push_back(float(l.dipDir)), dp.push_back(float(l.dip)), rk.push_back(float(l.rake));
  double m1 = -1, m2 = -1, n1 = -1;
  inv.SolveSingle(dp.data(), dd.data(), rk.data(), 12, 0.1f, &m1, &n1, nullptr, 1);
  inv.SolveSingle(dp.data(), dd.data(), rk.data(), 12, 9.0f, &m2, &n1, nullptr, 1);
  EXPECT_GE(m1, 0);
  EXPECT_EQ(m1, m2);
  EXPECT_EQ(n1, 0);
}

// The sparse storage: a dense 5 x 5 normal matrix fits, elements of size
// exactly 1e-5 are dropped, the solver reaches the tolerance.
TEST(StressInversion, SparseNormalEquations) {
  SparseRowBuilder b(5);
  const double a[5][5] = {
      {4, 1, 0, 0, 0}, {1, 3, 1, 0, 0}, {0, 1, 5, 1, 0}, {0, 0, 1, 2, 1}, {0, 0, 0, 1, 6}};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      if (a[i][j] != 0) b.Add(i, j, a[i][j]);
  const SparseRowMatrix G = b.Finish();
  const double want[5] = {1, -2, 3, 0.5, -1};
  double d[5] = {};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) d[i] += a[i][j] * want[j];
  double x[5];
  SolveNormalEquations(G, 5, 5, x, d);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(x[i], want[i], 1e-5);
  // Threshold: an off-diagonal product of exactly 1e-5 is dropped, a larger one kept.
  for (const double small : {1e-5, 2e-5}) {
    SparseRowBuilder t(2);
    t.Add(0, 0, 1), t.Add(1, 0, small);
    const SparseRowMatrix T = t.Finish();
    std::vector<double> sc(8);
    std::vector<int> ijc(8);
    SparseMultiplyTransposed(T.sa.data(), T.ija.data(), T.sa.data(), T.ija.data(), 1e-5, 8,
                             sc.data(), ijc.data(), 2);
    EXPECT_EQ(ijc[2] - ijc[0], small > 1e-5 ? 2 : 0) << small;
    EXPECT_DOUBLE_EQ(sc[0], 1);
  }
  double z[2];
  const double r[2] = {3, 4}, diag[2] = {0, 2};
  ApplyDiagonalPreconditioner(2, r, z, diag);
  EXPECT_EQ(z[0], 3);
  EXPECT_EQ(z[1], 2);
}

// Files the readers refuse or take in part, as a table of cases.
TEST(StressInversion, BadFilesAreRefusedOrReadInPart) {
  struct Case {
    const char* text;
    int run;
    const char* params;
  } cases[] = {
      {"x.txt, nX=100000, nY=100000, w=0, e=1, s=0, n=1\n0 0 1 2 3\n", 0, ""},
      {"x.txt, nX=0, nY=1, w=0, e=1, s=0, n=1\n0 0 1 2 3\n", 0, ""},
      {"", 1, "nX=1, nY=1, dampf=1.00, numEQs=0, nBox=0"},
      {"x.txt no header\n0 0 10 20 30\n", 1, "numEQs=1, nBox=1"},
      {"x.txt, nX=1, nY=1, w=0, e=1, s=0, n=1\n5 0 10 20 30\n", 1, "numEQs=0, nBox=0"},
      {"x.txt, nX=1, nY=1, w=0, e=1, s=0, n=1\n0 0 ten 20 30\n0 0 10\n", 1, "numEQs=0"},
      {"x.txt, nX=2, nY=1, numEQs=999999999, w=0, e=1\n0 0 10 20 30\n1 0 nan 1 1\n", 1,
       "numEQs=1, nBox=1"},
  };
  Dir dir;
  for (const Case& c : cases) {
    const std::string path = dir.File("bad.txt");
    std::filesystem::remove(dir.File("bad_inversion.txt"));
    std::ofstream(path) << c.text;
    QZ_StressInversion inv;
    double m = 1, v = 1;
    EXPECT_EQ(inv.Run(path.c_str(), 1, &m, &v, 0), c.run) << c.text;
    if (c.run) {
      EXPECT_NE(StrInvTestSlurp(dir.File("bad_inversion.txt")).find(c.params), std::string::npos)
          << c.text;
    } else {
      EXPECT_FALSE(inv.LastError().empty());
      EXPECT_FALSE(std::filesystem::exists(dir.File("bad_inversion.txt")));
    }
  }
  QZ_StressInversion inv;
  int count = -1;
  EXPECT_EQ(inv.ReadBoxTable(dir.File("none.txt").c_str(), &count), nullptr);
  EXPECT_EQ(count, 0);
  // A result file with more box lines than its nBox: only nBox are read.
  std::ofstream(dir.File("r.txt")) << "r.txt, nX=1, nY=2, w=0, e=1, s=0, n=1\n"
                                      "nX=1, nY=2, dampf=1.00, numEQs=9, nBox=1\n"
                                      "Normalized stress tensor\n"
                                      "0 0 1 0 0 0 0 -1 0.5 0 0 0 0 0 0\n"
                                      "0 1 1 0 0 0 0 -1 0.5 0 0 0 0 0 0\n";
  std::unique_ptr<StressBoxRecord[]> r(inv.ReadBoxTable(dir.File("r.txt").c_str(), &count));
  EXPECT_EQ(count, 1);
  QZ_MultiVarObj table;
  EXPECT_EQ(inv.ReadResults(dir.File("none.txt").c_str(), 95, 1, 0, 0, 0, 0, &table), 0);
  EXPECT_EQ(inv.WriteUncertainty(dir.File("none.txt").c_str(), 95, 1), 0);
}

// A 4-D data file whose events all lie in depth and time box 0 becomes a
// 2-D run with the 2-D parameter line; a 4-D run joins time neighbours and
// ends its map rows with the depth and time indices; nX = 1, nY = 3 writes
// the map rows of a grid.
TEST(StressInversion, FourIndexFilesAndMapRows) {
  const Tensor s(45, 0, 135, 0, 0.5);
  Dir dir;
  std::vector<Line> flat = Synthetic(s, 20, 0, 0, 21);
  for (Line l : Synthetic(s, 20, 1, 0, 22)) flat.push_back(l);
  WriteData(dir.File("flat.txt"), 2, 1, 3, 2, flat);
  QZ_StressInversion inv;
  double misfit = 0, norm = 0;
  ASSERT_EQ(inv.Run(dir.File("flat.txt").c_str(), 1, &misfit, &norm, 1), 1);
  std::string text = StrInvTestSlurp(dir.File("flat_inversion.txt"));
  EXPECT_NE(text.find("\nnX=2, nY=1, dampf=1.00, numEQs=40, nBox=2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Number of earthquakes in each box\n0 0 20\n1 0 20\n"), std::string::npos);
  std::vector<Line> timed = Synthetic(s, 20, 0, 0, 23, 0);
  for (Line l : Synthetic(s, 20, 0, 0, 24, 1)) timed.push_back(l);
  WriteData(dir.File("timed.txt"), 1, 1, 1, 2, timed);
  ASSERT_EQ(inv.Run(dir.File("timed.txt").c_str(), 1, &misfit, &norm, 1), 1);
  text = StrInvTestSlurp(dir.File("timed_inversion.txt"));
  EXPECT_NE(text.find("nX=1, nY=1, nZ=1, nT=2, dampf=1.00, dampf_t=1.00, numEQs=40, nBox=2\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("0 0 0 0 20\n0 0 0 1 20\n"), std::string::npos);
  // One box in x and y: no map rows, the 4-D per-box lines all the same.
  std::vector<StressBoxRecord> boxes = Boxes(inv, dir.File("timed_inversion.txt"));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(dir.File("timed_inversion_tri_mesh.txt")));
  std::vector<Line> column;
  for (int iy = 0; iy < 3; ++iy)
    for (Line l : Synthetic(s, 15, 0, iy, 30 + iy)) column.push_back(l);
  WriteData(dir.File("col.txt"), 1, 3, 1, 1, column);
  ASSERT_EQ(inv.Run(dir.File("col.txt").c_str(), 1, &misfit, &norm, 0), 1);
  const std::string map = StrInvTestSlurp(dir.File("col_inversion_tri_mesh.txt"));
  const std::size_t cols = map.find("Lo\tLa\tFai\tS1_Az(deg)\tS1_Pl\t");
  ASSERT_NE(cols, std::string::npos);
  EXPECT_NE(map.find("TAGS=14\n00 P. Coord\n01 Ns Fai(S2-S3)/(S1-S3)\n"), std::string::npos);
  std::istringstream rows(map.substr(map.find('\n', cols) + 1));
  std::string row;
  int n = 0;
  while (std::getline(rows, row)) {
    ++n;
    double lon = 0, lat = 0;
    ASSERT_EQ(std::sscanf(row.c_str(), "%lf\t%lf", &lon, &lat), 2) << row;
    EXPECT_NEAR(lat, 30 + (n - 0.5) * 2.0 / 3, 1e-4);
    EXPECT_NE(row.find("\t15"), std::string::npos) << row;  // events of the box
  }
  EXPECT_EQ(n, 3);
  const std::string faults = StrInvTestSlurp(dir.File("col_inversion_optfault_CSV.cmt"));
  EXPECT_EQ(faults.rfind("!Favorable faults under estimated stress regime from col\n", 0), 0u);
  EXPECT_NE(faults.find("\n2100/01/01 01:00:01 "), std::string::npos) << faults;
  EXPECT_NE(faults.find("\n2100/01/01 03:00:01 "), std::string::npos);
}
