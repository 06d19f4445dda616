// Green-function tables: files of both table programs (plain and with record
// markers), and the rectangular sources summed from them. Tables built here
// from the homogeneous point source must give back the homogeneous rectangle.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "earth/LayeredEarth.h"
#include "platform/MessageRecorder.h"

namespace {

namespace fs = std::filesystem;
constexpr double kPiG = 3.14159265358979323846;

// Little-endian records, with or without 4-byte length markers.
struct RecordWriter {
  bool markers;
  std::string bytes, rec;
  void I(int32_t v) {
    for (int i = 0; i < 4; ++i)
      rec.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
  }
  void D(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) rec.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
  }
  void End() {
    if (markers) {
      std::string m;
      for (int i = 0; i < 4; ++i) m.push_back(static_cast<char>((rec.size() >> (8 * i)) & 0xff));
      bytes += m + rec + m;
    } else {
      bytes += rec;
    }
    rec.clear();
  }
  void Save(const std::string& path) const { std::ofstream(path, std::ios::binary) << bytes; }
};

struct TableSpec {
  int nr = 161;
  double r1 = 0, r2 = 40;
  int ns = 41;
  double zs1 = 3, zs2 = 13;
  int no = 2;
  double zo1 = 0, zo2 = 2;
  double alpha = 2.0 / 3.0, lambda = 1.0, mu = 1.0, density = 1.0;
};

// Components of the homogeneous point source in the tables' frame: radial and
// tangential around the source, z positive down.
void ToTableFrame(const double* g, double theta, double* c /* uz ur ut ezz err ett ezr ert etz */) {
  const double st = std::sin(theta), ct = std::cos(theta);
  const double er[3] = {st, ct, 0}, et[3] = {ct, -st, 0};
  double E[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) E[i][j] = 0.5 * (g[3 + 3 * j + i] + g[3 + 3 * i + j]);
  auto q = [&](const double* a, const double* b) {
    double s = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s += a[i] * E[i][j] * b[j];
    return s;
  };
  const double ezDown[3] = {0, 0, -1};
  c[0] = -g[2];
  c[1] = st * g[0] + ct * g[1];
  c[2] = ct * g[0] - st * g[1];
  c[3] = E[2][2];
  c[4] = q(er, er);
  c[5] = q(et, et);
  c[6] = q(ezDown, er);
  c[7] = q(er, et);
  c[8] = q(et, ezDown);
}

// The 27 elastic components at (observation depth, source depth, distance)
// from the homogeneous point source: each fundamental source is a point
// source whose coefficients in the table sum reduce to one.
void HomogeneousComponents(const TableSpec& t, double zo, double zs, double r, double* G) {
  double g[12], c[9];
  auto at = [&](double dip, double p1, double p2, double theta) {
    QZ_Earth_EHS::OkadaPoint(t.alpha, r * std::sin(theta), r * std::cos(theta), -zo, zs, dip, p1,
                             p2, 0, 0, g);
    ToTableFrame(g, theta, c);
  };
  const int cType[6] = {0, 1, 3, 4, 5, 6}, sType[3] = {2, 7, 8};
  at(kPiG / 2, -1, 0, kPiG / 4);  // strike-slip, C terms
  for (int k : cType) G[k] = c[k];
  at(kPiG / 2, -1, 0, 0);  // strike-slip, S terms
  for (int k : sType) G[k] = c[k];
  G[9] = 0;
  at(kPiG / 2, 0, 1, 0);  // dip-slip on a vertical fault, C terms
  for (int k : cType) G[10 + k] = c[k];
  at(kPiG / 2, 0, 1, kPiG / 2);  // S terms
  for (int k : sType) G[10 + k] = c[k];
  G[19] = 0;
  at(kPiG / 4, 0, 1, kPiG / 4);  // dip-slip at 45 degrees where only the CLVD term remains
  const int clFrom[6] = {0, 1, 3, 4, 5, 6};
  for (int k = 0; k < 6; ++k) G[20 + k] = c[clFrom[k]];
  G[26] = 0;
}

std::string WriteElastic(const std::string& path, const TableSpec& t, bool markers) {
  RecordWriter w{markers, {}, {}};
  w.I(1), w.I(t.nr), w.D(t.r1), w.D(t.r2), w.I(t.ns), w.D(t.zs1), w.D(t.zs2), w.I(t.no), w.D(t.zo1),
      w.D(t.zo2);
  w.End();
  w.D(100), w.D(std::sqrt(3.0)), w.D(1.0), w.D(1.0);  // one layer: thickness, Vp, Vs, density
  w.End();
  const double dzs = (t.zs2 - t.zs1) / (t.ns - 1),
               dzo = t.no > 1 ? (t.zo2 - t.zo1) / (t.no - 1) : 0.0;
  std::vector<double> G(static_cast<size_t>(t.ns) * t.nr * 27);
  for (int o = 0; o < t.no; ++o) {
    const double zo = t.zo1 + o * dzo;
    w.D(zo), w.D(t.lambda), w.D(t.mu), w.D(t.density);
    w.End();
    for (int s = 0; s < t.ns; ++s)
      for (int i = 0; i < t.nr; ++i)
        HomogeneousComponents(t, zo, t.zs1 + s * dzs, t.r1 + i * (t.r2 - t.r1) / (t.nr - 1),
                              &G[(static_cast<size_t>(s) * t.nr + i) * 27]);
    const int groups[3][2] = {{0, 10}, {10, 10}, {20, 7}};
    for (const auto& gr : groups)
      for (int s = 0; s < t.ns; ++s)
        for (int k = gr[0]; k < gr[0] + gr[1]; ++k) {
          for (int i = 0; i < t.nr; ++i) w.D(G[(static_cast<size_t>(s) * t.nr + i) * 27 + k]);
          w.End();
        }
  }
  w.Save(path);
  return path;
}

struct GreenTempDir {
  fs::path path;
  GreenTempDir() {
    path = fs::temp_directory_path() / ("lv_green_" + std::to_string(::getpid()));
    fs::create_directories(path);
  }
  ~GreenTempDir() { fs::remove_all(path); }
  std::string operator/(const char* n) const { return (path / n).string(); }
};

// Built once: the homogeneous tables take a moment to make.
class HomogeneousTables : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = new GreenTempDir;
    plain = WriteElastic(*dir / "hom.all", TableSpec{}, false);
    marked = WriteElastic(*dir / "hom_rec.all", TableSpec{}, true);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static GreenTempDir* dir;
  static std::string plain, marked;
};
GreenTempDir* HomogeneousTables::dir = nullptr;
std::string HomogeneousTables::plain, HomogeneousTables::marked;

void StrainOf(const double* g, double* e) {  // in the layered output's places
  std::memcpy(e, g, 12 * sizeof(double));
  e[4] = e[6] = 0.5 * (g[4] + g[6]);
  e[5] = e[9] = 0.5 * (g[5] + g[9]);
  e[8] = e[10] = 0.5 * (g[8] + g[10]);
}

TEST_F(HomogeneousTables, MarkedAndPlainFilesGiveTheSameTables) {
  QZ_Earth_LayEHS a(1, 1), b(1, 1);
  ASSERT_EQ(a.ReadModel(plain), 1);
  ASSERT_EQ(b.ReadModel(marked), 1);
  EXPECT_EQ(a.greenFilePath, plain);
  EXPECT_EQ(a.Describe(0), "LEHS: " + plain + "\n");
  ASSERT_EQ(a.distanceCount, 161);
  EXPECT_DOUBLE_EQ(a.distances[4], 1.0);
  EXPECT_DOUBLE_EQ(a.sourceDepthStep, 0.25);
  EXPECT_DOUBLE_EQ(a.obsDepthStep, 2.0);
  EXPECT_EQ(a.layerCount, 1);
  EXPECT_NEAR(a.layers[0].lambda, 1.0, 1e-12);
  EXPECT_NEAR(a.layers[0].alpha, 2.0 / 3.0, 1e-12);
  for (int k = 0; k < 34; ++k)
    for (int o = 0; o < 2; ++o)
      for (int s = 0; s < a.sourceDepthCount; s += 7)
        ASSERT_EQ(std::memcmp(a.Run(k, o, s), b.Run(k, o, s), a.RunLength() * sizeof(double)), 0);
  EXPECT_EQ(a.Run(30, 1, 3)[17], 0.0);  // opening terms are not in elastic files
  // the layer lookup takes the tabulated depth at or above
  QZ_EarthLayer l;
  a.GetLayerAtDepth(1.9, l);
  EXPECT_EQ(l.topDepth, 0.0);
  a.GetLayerAtDepth(2.5, l);
  EXPECT_EQ(l.topDepth, 2.0);
  a.GetLayerAtDepth(-1.0, l);
  EXPECT_EQ(l.topDepth, 0.0);
  EXPECT_NEAR(l.alpha, 2.0 / 3.0, 1e-12);
  EXPECT_NEAR(l.vp[2], std::sqrt(3.0), 1e-12);
  // loading a velocity model discards the tables
  a.SetModelScMean();
  EXPECT_FALSE(a.HasTables());
}

TEST_F(HomogeneousTables, ReproduceTheHomogeneousRectangle) {
  QZ_Earth_LayEHS m(1, 1);
  ASSERT_EQ(m.ReadModel(plain), 1);
  struct Case {
    double dip, d1, d2, x, y, z;
  } cases[] = {
      {40 * kPiG / 180, 1.0, 0.0, 14, 9, 0},   {40 * kPiG / 180, 0.0, 1.0, -12, 5, -2},
      {kPiG / 2, 1.0, 0.5, 3, 15, 0},          {65 * kPiG / 180, -0.6, 0.8, -9, -13, -2},
      {20 * kPiG / 180, 0.3, -1.0, 18, -2, 0},
  };
  for (const Case& c : cases) {
    double lay[12], hom[12], e[12];
    EXPECT_EQ(m.Dislocation(0.5, c.x, c.y, c.z, 0, 8, c.dip, 3, 3, 2, 2, c.d1, c.d2, 0, lay), 0);
    QZ_Earth_EHS::OkadaRectangle(2.0 / 3.0, c.x, c.y, c.z, 8, c.dip, 3, 3, 2, 2, c.d1, c.d2, 0,
                                 hom);
    StrainOf(hom, e);
    double su = 0, se = 0;
    for (int i = 0; i < 3; ++i) su = std::max(su, std::fabs(e[i]));
    for (int i = 3; i < 12; ++i) se = std::max(se, std::fabs(e[i]));
    for (int i = 0; i < 12; ++i)
      EXPECT_NEAR(lay[i], e[i], 5e-3 * (i < 3 ? su : se)) << "dip " << c.dip << " place " << i;
  }
  EXPECT_EQ(m.skippedPatchCount, 0);
}

TEST_F(HomogeneousTables, PatchesOutsideTheTablesAreCountedAndReported) {
  QZ_Earth_LayEHS m(1, 1);
  ASSERT_EQ(m.ReadModel(plain), 1);
  platform::MessageRecorder rec;
  double out[12];
  // beyond the second-to-last distance
  const int far = m.Dislocation(0, 60, 0, 0, 0, 8, 1.0, 3, 3, 2, 2, 1, 0, 0, out);
  EXPECT_GT(far, 0);
  for (double v : out) EXPECT_EQ(v, 0.0);
  // deeper than the tabulated source depths: whole rows
  const int deep = m.Dislocation(0, 5, 5, 0, 0, 30, 1.0, 3, 3, 2, 2, 1, 0, 0, out);
  EXPECT_GT(deep, 0);
  EXPECT_EQ(m.skippedPatchCount, far + deep);
  // a point source is not supported
  for (double& v : out) v = 3;
  EXPECT_EQ(m.PointDislocation(0.6, 1, 1, 0, 0, 5, 1, 1, 0, 0, 0, out),
            QZ_Earth::kUnsupportedSource);
  for (double v : out) EXPECT_EQ(v, 0.0);
  EXPECT_TRUE(rec.texts.empty());  // nothing is shown inside grid loops
  EXPECT_TRUE(m.ReportIncomplete());
  ASSERT_EQ(rec.texts.size(), 1u);
  EXPECT_TRUE(rec.Saw("left out"));
  EXPECT_TRUE(rec.Saw("point-source"));
  EXPECT_EQ(m.skippedPatchCount, 0);
  EXPECT_FALSE(m.ReportIncomplete());
  EXPECT_EQ(rec.texts.size(), 1u);
  // without tables the whole source is left out, and said so
  QZ_Earth_LayEHS empty(1, 1);
  EXPECT_EQ(empty.Dislocation(0, 5, 5, 0, 0, 8, 1.0, 3, 3, 2, 2, 1, 0, 0, out), 1);
  for (double v : out) EXPECT_EQ(v, 0.0);
  EXPECT_TRUE(empty.ReportIncomplete());
}

TEST_F(HomogeneousTables, PlotsReadTheRuns) {
  QZ_Earth_LayEHS m(1, 1);
  ASSERT_EQ(m.ReadModel(plain), 1);
  QZ_MultiVarObj t;
  m.GreenTableVsDistance(5.0, 2.0, 0, t);
  EXPECT_EQ(t.columnCount, 35);
  EXPECT_EQ(t.GetColumns()[0][8], 2.0);
  EXPECT_EQ(t.GetColumns()[12][8], m.Run(11, 1, 8)[8]);
  EXPECT_EQ(t.header[0], "Green functions for layered half-space, ZS=5, Zobs=2, t=0");
  EXPECT_EQ(t.GetVariables()[1].name, "ss_uz");
  m.GreenTableVsSourceDepth(0.0, 4.1, 0, t);
  EXPECT_EQ(t.GetColumns()[0][3], 3.75);
  EXPECT_EQ(t.GetColumns()[5][3], m.Run(4, 0, 3)[17]);  // first distance beyond 4.1 is index 17
  m.GreenTableVsObservationDepth(5.0, 4.1, 0, t);
  EXPECT_EQ(t.GetColumns()[5][1], m.Run(4, 1, 8)[17]);
  // elastic tables have no time axis: the table stays as it was
  t.GetColumns()[0][0] = 123.0;
  EXPECT_EQ(m.GreenTableVsTime(5, 0, 4, t), 0);
  EXPECT_EQ(t.GetColumns()[0][0], 123.0);
}

}  // namespace

TEST(GreenTableFile, BadFilesAreRefusedAndLeaveTheModel) {
  GreenTempDir dir;
  TableSpec small;
  small.nr = 5, small.ns = 3, small.no = 1, small.r2 = 8, small.zs2 = 5;
  const std::string good = WriteElastic(dir / "small.all", small, false);
  QZ_Earth_LayEHS m(1, 1);
  m.SetModelFourLayer();
  platform::MessageRecorder rec;
  // truncated
  std::string bytes;
  {
    std::ifstream in(good, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string cut = dir / "cut.all";
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 9);
  EXPECT_EQ(m.ReadModel(cut), 0);
  EXPECT_EQ(m.layerCount, 5);  // unchanged
  EXPECT_TRUE(rec.Saw("shorter"));
  // counts far beyond the file: refused before anything is allocated
  std::string huge = bytes;
  const int32_t big = 2000000000;
  std::memcpy(&huge[4], &big, 4);
  const std::string hp = dir / "huge.all";
  std::ofstream(hp, std::ios::binary) << huge;
  EXPECT_EQ(m.ReadModel(hp), 0);
  const int32_t many = 900000;
  std::memcpy(&huge[4], &many, 4);
  std::memcpy(&huge[24], &many, 4);
  std::ofstream(hp, std::ios::binary) << huge;
  EXPECT_EQ(m.ReadModel(hp), 0);
  EXPECT_EQ(m.layerCount, 5);
  EXPECT_EQ(m.ReadModel(dir / "none.all"), 0);
  EXPECT_EQ(m.ReadModel(good), 1);
  // geometric distances when r2 is not above r1
  TableSpec geo = small;
  geo.r1 = 2, geo.r2 = 1.5;
  QZ_Earth_LayEHS g(1, 1);
  ASSERT_EQ(g.ReadModel(WriteElastic(dir / "geo.all", geo, true)), 1);
  EXPECT_DOUBLE_EQ(g.distances[1], 3.0);
  EXPECT_DOUBLE_EQ(g.distances[3], 2 * 1.5 * 1.5 * 1.5);
  // a single distance cannot be summed: zeros, counted
  TableSpec one = small;
  one.nr = 1;
  QZ_Earth_LayEHS h(1, 1);
  ASSERT_EQ(h.ReadModel(WriteElastic(dir / "one.all", one, false)), 1);
  double out[12];
  EXPECT_EQ(h.Dislocation(0, 1, 1, 0, 0, 4, 1, 1, 1, 1, 1, 1, 0, 0, out), 1);
  for (double v : out) EXPECT_EQ(v, 0.0);
}

// ---- the visco-elastic tables ---------------------------------------------------------

namespace {

// A visco-elastic file whose components are v(k, t) at every distance and
// depth, written as sample 0 doubles and later samples as mantissa and
// exponent.
std::string WriteVisco(const std::string& path, bool markers, int nt, double span, double q,
                       const std::function<double(int k, int t)>& v, int32_t expo = -3) {
  RecordWriter w{markers, {}, {}};
  const int nr = 6, ns = 3, no = 2;
  w.I(1), w.I(nr), w.D(0), w.D(10), w.D(q), w.I(ns), w.D(2), w.D(6), w.I(no), w.D(0), w.D(1),
      w.I(nt), w.D(span);
  w.End();
  for (double x : {20.0, 3.0, 2.0, 2.5, 1e19, 1e18, 0.5})
    w.D(x);  // thickness, lambda, mu, rho, Eta_m, Eta_k, Alfa
  w.End();
  static const int order[34] = {27, 28, 29, 30, 31, 32, 33, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
  for (int o = 0; o < no; ++o) {
    for (double x : {o * 1.0, 3.0, 2.0, 2.5, 1e18, 1e19, 0.5}) w.D(x);
    w.End();
    for (int s = 0; s < ns; ++s) {
      w.I(7);
      for (int i = 0; i < 7; ++i) w.D(0);
      w.End();
      for (int k : order) {
        for (int i = 0; i < nr; ++i) w.D(v(k, 0));
        w.End();
        for (int i = 0; i < nr; ++i) w.I(expo);
        w.End();
        for (int t = 1; t < nt; ++t) {
          for (int i = 0; i < nr; ++i)
            w.I(static_cast<int32_t>(std::lround(v(k, t) * std::pow(10.0, -expo))));
          w.End();
        }
      }
    }
  }
  w.Save(path);
  return path;
}

}  // namespace

TEST(ViscoTables, ReadingAndStressToStrain) {
  GreenTempDir dir;
  QZ_Earth_LayViscoEHS m(30e9, 30e9);
  EXPECT_EQ(m.GetModelType(), 3);
  EXPECT_EQ(m.name, "LEHS");
  // every normal triple holds a pure pressure a; shears hold b
  auto v = [](int k, int t) {
    const bool normal =
        (k >= 3 && k <= 5) || (k >= 13 && k <= 15) || (k >= 22 && k <= 24) || (k >= 29 && k <= 31);
    return normal ? 1.234 * (t + 1) : 0.5 * (t + 1);
  };
  for (bool markers : {false, true}) {
    ASSERT_EQ(m.ReadModel(WriteVisco(dir / "v.psg", markers, 3, 300.0, 1.0, v)), 1);
    EXPECT_EQ(m.timeCount, 3);
    EXPECT_EQ(m.timeSpan, 300.0);
    // q = 1: evenly spaced distances
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(m.distances[i], 2.0 * i, 1e-12);
    const double lambda = 3.0, mu = 2.0;
    const double a = 1.234 * 2;  // sample 1: mantissa 2468, exponent -3
    const double p = 3 * a * lambda / (3 * lambda + 2 * mu);
    EXPECT_NEAR(m.Run(14, 1, 2)[6 + 3], (a - p) / (2 * mu), 1e-12);
    EXPECT_NEAR(m.Run(3, 0, 0)[0], (1.234 - 3 * 1.234 * lambda / (3 * lambda + 2 * mu)) / (2 * mu),
                1e-12);
    EXPECT_NEAR(m.Run(7, 0, 1)[12], 1.5 / (2 * mu), 1e-12);  // shear of sample 2
    EXPECT_NEAR(m.Run(0, 0, 1)[12], 1.5, 1e-12);             // displacements stay
    EXPECT_EQ(m.layers[0].Eta_m, 1e19);
    EXPECT_EQ(m.layers[0].Eta_k, 1e18);
    EXPECT_EQ(m.obsDepthMedia[1].Eta_k, 1e18);
    EXPECT_NEAR(m.obsDepthMedia[0].alpha, 5.0 / 7.0, 1e-12);
  }
  EXPECT_EQ(m.Describe(0), "LVEHS: Layers=1 [Lamda=30GPa, G=30.00GPa)\n");
  // linearly growing steps for q = 3: d0 = 2 (r2 - r1)/((n - 1)(1 + q))
  ASSERT_EQ(m.ReadModel(WriteVisco(dir / "q.psg", false, 2, 300.0, 3.0, v)), 1);
  const double d0 = 2 * 10.0 / (5 * 4.0);
  EXPECT_NEAR(m.distances[1], d0, 1e-12);
  EXPECT_NEAR(m.distances[2] - m.distances[1], (1 + 2.0 * 1 / 5) * d0, 1e-12);
  // a decoded mantissa and exponent
  ASSERT_EQ(m.ReadModel(WriteVisco(dir / "e.psg", false, 2, 300.0, 1.0,
                                   [](int, int t) { return t ? 1.234 : 0.0; })),
            1);
  EXPECT_NEAR(m.Run(0, 0, 0)[6], 1234 * std::pow(10.0, -3), 1e-15);
}

TEST(ViscoTables, TimeInterpolation) {
  GreenTempDir dir;
  QZ_Earth_LayViscoEHS m(30e9, 30e9);
  // only the strike-slip displacements vary, linearly in the sample index
  auto v = [](int k, int t) { return (k <= 2) ? 0.01 * (t + 1) * (k + 1) : 0.0; };
  ASSERT_EQ(m.ReadModel(WriteVisco(dir / "t.psg", false, 3, 300.0, 1.0, v)), 1);
  auto at = [&](double t, double* out) {
    return m.Dislocation(0.0, 3.0, 2.0, 0.0, t, 4.0, kPiG / 2, 1.0, 1.0, 0.5, 0.5, 1.0, 0, 0, out);
  };
  double el[12], a[12], b[12], half[12], late[12], last[12], before[12];
  QZ_Earth_EHS::OkadaRectangle(5.0 / 7.0, 3.0, 2.0, 0.0, 4.0, kPiG / 2, 1.0, 1.0, 0.5, 0.5, 1.0, 0,
                               0, el);
  EXPECT_EQ(at(0.0, a), 0);
  at(150.0, b);      // sample 1
  at(75.0, half);    // halfway between samples 0 and 1
  at(300.0, last);   // sample 2 alone
  at(9000.0, late);  // beyond the window: the last sample
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(half[i] - el[i], 0.5 * ((a[i] - el[i]) + (b[i] - el[i])), 1e-12) << i;
    EXPECT_NEAR(last[i] - el[i], 3.0 * (a[i] - el[i]), 1e-12) << i;
    EXPECT_EQ(late[i], last[i]);
  }
  EXPECT_NE(a[0] - el[0], 0.0);
  // before the source: nothing
  EXPECT_EQ(at(-10.0, before), 0);
  for (double x : before) EXPECT_EQ(x, 0.0);
  // one time sample serves every time
  ASSERT_EQ(m.ReadModel(WriteVisco(dir / "one.psg", true, 1, 300.0, 1.0, v)), 1);
  at(0.0, a);
  at(1e6, b);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a[i], b[i]);
  double out[12];
  EXPECT_EQ(m.PointDislocation(0.6, 1, 1, 0, 0, 5, 1, 1, 0, 0, 0, out),
            QZ_Earth::kUnsupportedSource);
  // time plot of a table with a time axis
  ASSERT_EQ(m.ReadModel(WriteVisco(dir / "t2.psg", false, 3, 3 * 365.25 * 86400, 1.0, v)), 1);
  QZ_MultiVarObj t;
  m.GreenTableVsTime(3, 0, 1, t);
  EXPECT_EQ(t.columnCount, 35);
  EXPECT_NEAR(t.GetColumns()[0][2], 2.0, 1e-12);
  EXPECT_NEAR(t.GetColumns()[1][2], 0.03, 1e-12);
}

TEST(ViscoTables, HostileSpansAndStepsAreRefusedOrBounded) {
  GreenTempDir dir;
  auto v = [](int k, int t) { return (k <= 2) ? 0.01 * (t + 1) : 0.0; };
  QZ_Earth_LayViscoEHS m(30e9, 30e9);
  ASSERT_EQ(m.ReadModel(WriteVisco(dir / "good.psg", false, 3, 300.0, 1.0, v)), 1);
  const double spans[] = {0.0, -300.0, 1e-310, std::nan(""), HUGE_VAL, -HUGE_VAL};
  for (double span : spans) {
    SCOPED_TRACE(span);
    platform::MessageRecorder rec;
    EXPECT_EQ(m.ReadModel(WriteVisco(dir / "span.psg", false, 3, span, 1.0, v)), 0);
    EXPECT_TRUE(rec.Saw("time span is not a positive number"));
    EXPECT_EQ(m.timeSpan, 300.0);  // the model read before stays
    EXPECT_EQ(m.timeCount, 3);
  }
  // Huge times take the last sample; a distance step of 10^-12 km is summed
  // from a bounded number of patches.
  double out[12];
  auto at = [&](double t) {
    return m.Dislocation(0.0, 3.0, 2.0, 0.0, t, 4.0, kPiG / 2, 1.0, 1.0, 0.5, 0.5, 1.0, 0, 0, out);
  };
  at(1e300);
  for (double x : out) EXPECT_TRUE(std::isfinite(x));
  ASSERT_EQ(m.ReadModel(WriteVisco(dir / "tiny.psg", false, 3, 300.0, 1e13, v)), 1);
  ASSERT_LT(m.distances[1] - m.distances[0], 1e-11);
  const auto start = std::chrono::steady_clock::now();
  at(150.0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
