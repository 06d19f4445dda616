// The batched Okada sources in every SIMD width the processor runs, against the
// scalar routines receiver by receiver: random receivers around sources of every
// dip, points on the edges and corners of the rectangle, at the point source, at
// and above the surface, and block lengths that leave partial vectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "earth/Earth.h"
#include "earth/OkadaBatch.h"
#include "earth/OkadaLanes.h"
#include "platform/Log.h"
#include "tests/upper_state.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Receivers {
  std::vector<double> x, y, z;
  void add(double a, double b, double c) {
    x.push_back(a);
    y.push_back(b);
    z.push_back(c);
  }
  int size() const { return static_cast<int>(x.size()); }
};

std::vector<QZ_OkadaLanes> vectorLanes() {
  std::vector<QZ_OkadaLanes> v;
  for (auto l : {QZ_OkadaLanes::SSE2, QZ_OkadaLanes::AVX2, QZ_OkadaLanes::AVX512})
    if (QZ_OkadaLanesAvailable(l)) v.push_back(l);
  return v;
}

// Every output within 1e-12 of the receiver's largest output; the same status.
void expectSameAsScalar(const Receivers& r, const std::vector<double>& ref,
                        const std::vector<int>& refStatus, const std::vector<double>& got,
                        const std::vector<int>& gotStatus, const std::string& label) {
  int bad = 0;
  for (int i = 0; i < r.size() && bad < 5; ++i) {
    const double* a = &ref[12 * i];
    const double* b = &got[12 * i];
    double scale = 0;
    for (int k = 0; k < 12; ++k) scale = std::max(scale, std::fabs(a[k]));
    bool same = gotStatus[i] == refStatus[i];
    for (int k = 0; k < 12; ++k) {
      const bool close = std::fabs(a[k] - b[k]) <= 1e-12 * scale;
      same = same && close && std::isfinite(b[k]) == std::isfinite(a[k]);
    }
    if (!same) {
      ++bad;
      ADD_FAILURE() << label << " receiver " << i << " at (" << r.x[i] << ", " << r.y[i] << ", "
                    << r.z[i] << ") status " << gotStatus[i] << " want " << refStatus[i]
                    << ", first outputs " << b[0] << " want " << a[0];
    }
  }
}

// Random receivers in a box around the source, with the edge lines, corners and
// points a hair off them, on the surface, above it and just below the source.
Receivers around(double depth, double dip, double al1, double al2, double aw1, double aw2,
                 unsigned seed) {
  Receivers r;
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const double span = 2.0 * std::max({al1, al2, aw1, aw2, depth});
  for (int i = 0; i < 200; ++i) r.add(span * u(gen), span * u(gen), -depth * (1.0 + u(gen)));
  const double cd = std::cos(dip), sd = std::sin(dip);
  // A point of the fault plane at (xi, eta): x = xi, y = eta cos(dip), z = eta sin(dip) - depth.
  auto onPlane = [&](double xi, double eta, double off) {
    r.add(xi, eta * cd - off * sd, eta * sd - depth + off * cd);
  };
  for (double off : {0.0, 1e-9, -3e-7, 1e-3}) {
    for (double xi : {-al1, al2})
      for (double eta : {-aw1, aw2, 0.3 * aw2}) onPlane(xi, eta, off);
    for (double eta : {-aw1, aw2}) onPlane(0.4 * al2, eta, off);
    onPlane(0.2 * al2, 0.1 * aw2, off);  // inside the rectangle
  }
  r.add(0.0, 0.0, 0.0);
  r.add(1.0, -2.0, 0.5);  // above the surface: taken just below it
  r.add(al2, 0.0, 0.0);
  return r;
}

TEST(OkadaBatch, RectangleLanesAgreeWithScalarForEveryDipAndOnEdges) {
  const double dips[] = {0.0, 1e-9, 0.3, kPi / 4, kPi / 3, kPi / 2 - 2e-7, kPi / 2, 2.0, kPi - 0.1};
  // every set of non-zero slips (the kernels are built once per set), none included
  const double slips[][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0},  {0.0, 0.0, 1.0},  {0.7, -0.4, 0.2},
                             {1.0, 0.5, 0.0}, {0.6, 0.0, -0.8}, {0.0, -0.3, 0.9}, {0.0, 0.0, 0.0}};
  const auto lanes = vectorLanes();
  ASSERT_FALSE(lanes.empty());
  unsigned seed = 1;
  for (double dip : dips) {
    for (const auto& slip : slips) {
      QZ_OkadaRectangleSource s;
      s.alpha = 2.0 / 3.0;
      s.depth = dip < 0.01 ? 5.0 : 8.0;  // a shallow flat fault, a deep dipping one
      s.dip = dip;
      s.al1 = 3.0, s.al2 = 5.0, s.aw1 = 2.0, s.aw2 = 4.0;
      s.disl1 = slip[0], s.disl2 = slip[1], s.disl3 = slip[2];
      const Receivers r = around(s.depth, dip, s.al1, s.al2, s.aw1, s.aw2, seed++);
      const int n = r.size();
      std::vector<double> ref(12 * n), got(12 * n);
      std::vector<int> refStatus(n), gotStatus(n);
      const int refFlagged =
          QZ_OkadaRectangleBatch(s, n, r.x.data(), r.y.data(), r.z.data(), ref.data(),
                                 refStatus.data(), QZ_OkadaLanes::Scalar);
      EXPECT_GT(refFlagged, 0) << "the edge points must be among them";
      for (int i = 0; i < n; ++i) {
        double one[12];
        ASSERT_EQ(
            QZ_Earth_EHS::OkadaRectangle(s.alpha, r.x[i], r.y[i], r.z[i], s.depth, s.dip, s.al1,
                                         s.al2, s.aw1, s.aw2, s.disl1, s.disl2, s.disl3, one),
            refStatus[i]);
        ASSERT_TRUE(std::equal(one, one + 12, &ref[12 * i]));
      }
      for (auto l : lanes) {
        std::fill(got.begin(), got.end(), -1.0);
        const int flagged = QZ_OkadaRectangleBatch(s, n, r.x.data(), r.y.data(), r.z.data(),
                                                   got.data(), gotStatus.data(), l);
        EXPECT_EQ(flagged, refFlagged);
        expectSameAsScalar(r, ref, refStatus, got, gotStatus,
                           std::string(QZ_OkadaLanesName(l)) + " dip " + std::to_string(dip));
      }
    }
  }
}

TEST(OkadaBatch, PointSourceLanesAgreeWithScalar) {
  const double dips[] = {0.0, 0.5, kPi / 2, 2.5};
  const auto lanes = vectorLanes();
  unsigned seed = 50;
  for (double dip : dips) {
    QZ_OkadaPointSource s;
    s.alpha = 0.6, s.depth = 6.0, s.dip = dip;
    s.pot1 = 1.0, s.pot2 = -0.5, s.pot3 = 0.25, s.pot4 = 0.125;
    Receivers r = around(s.depth, dip, 4, 4, 4, 4, seed++);
    r.add(0.0, 0.0, -s.depth);      // at the source
    r.add(1e-8, 0.0, -s.depth);     // within the coordinate clamp of it
    r.add(0.0, 0.0, -s.depth + 1);  // straight above it
    const int n = r.size();
    std::vector<double> ref(12 * n), got(12 * n);
    std::vector<int> refStatus(n), gotStatus(n);
    QZ_OkadaPointBatch(s, n, r.x.data(), r.y.data(), r.z.data(), ref.data(), refStatus.data(),
                       QZ_OkadaLanes::Scalar);
    EXPECT_EQ(refStatus[n - 3], 1);
    EXPECT_EQ(refStatus[n - 2], 1);
    for (auto l : lanes) {
      QZ_OkadaPointBatch(s, n, r.x.data(), r.y.data(), r.z.data(), got.data(), gotStatus.data(), l);
      expectSameAsScalar(r, ref, refStatus, got, gotStatus,
                         std::string(QZ_OkadaLanesName(l)) + " point dip " + std::to_string(dip));
    }
  }
}

// The vector kernels' exact bits, as they were when their code was last
// reordered for speed: a change of the order of evaluation, of the fused
// multiply-adds or of the lane functions shows here, where the tolerance of
// the tests above would let it pass. Each case is a source with receivers
// around it (edges and corners included, a partial vector at the end), its 12
// outputs and statuses hashed per instruction set. The values depend on the
// compiler's choice of fused multiply-adds too: after a change of compiler
// the table is renewed from the lines this test prints (when the tests above
// still pass).
std::uint64_t hashBytes(std::uint64_t h, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// Receivers of a fixed sequence (the generator's raw numbers only, the same
// with every standard library).
Receivers fixedAround(double depth, double dip, double al1, double al2, double aw1, double aw2,
                      unsigned seed) {
  Receivers r;
  std::mt19937_64 gen(seed);
  auto u = [&] { return double(gen() >> 11) * 0x1p-52 - 1.0; };
  const double span = 2.0 * std::max({al1, al2, aw1, aw2, depth});
  for (int i = 0; i < 200; ++i) {
    const double a = span * u(), b = span * u(), c = -depth * (1.0 + u());
    r.add(a, b, c);
  }
  const double cd = std::cos(dip), sd = std::sin(dip);
  auto onPlane = [&](double xi, double eta, double off) {
    r.add(xi, eta * cd - off * sd, eta * sd - depth + off * cd);
  };
  for (double off : {0.0, 1e-9, -3e-7, 1e-3}) {
    for (double xi : {-al1, al2})
      for (double eta : {-aw1, aw2, 0.3 * aw2}) onPlane(xi, eta, off);
    for (double eta : {-aw1, aw2}) onPlane(0.4 * al2, eta, off);
    onPlane(0.2 * al2, 0.1 * aw2, off);
  }
  r.add(0.0, 0.0, 0.0);
  r.add(1.0, -2.0, 0.5);
  r.add(al2, 0.0, 0.0);
  return r;
}

TEST(OkadaBatch, VectorKernelsKeepTheirExactValues) {
  std::map<std::string, std::string> want;
  {
    std::ifstream in(std::string(LV_TEST_DATA) + "/okada_lanes_values.txt");
    ASSERT_TRUE(in.good()) << "okada_lanes_values.txt";
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const auto cut = line.rfind(' ');
      want[line.substr(0, cut)] = line.substr(cut + 1);
    }
  }
  const double dips[] = {0.0, 1e-9, 0.3, kPi / 4, kPi / 3, kPi / 2 - 2e-7, kPi / 2, 2.0, kPi - 0.1};
  const double slips[][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0},  {0.0, 0.0, 1.0},  {0.7, -0.4, 0.2},
                             {1.0, 0.5, 0.0}, {0.6, 0.0, -0.8}, {0.0, -0.3, 0.9}, {0.0, 0.0, 0.0}};
  int checked = 0;
  auto check = [&](const std::string& key, const std::vector<double>& out,
                   const std::vector<int>& status, int flagged) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    h = hashBytes(h, out.data(), out.size() * sizeof(double));
    h = hashBytes(h, status.data(), status.size() * sizeof(int));
    h = hashBytes(h, &flagged, sizeof flagged);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    const auto it = want.find(key);
    EXPECT_TRUE(it != want.end() && it->second == hex) << "now: " << key << " " << hex;
    ++checked;
  };
  for (auto l : vectorLanes()) {
    const std::string name = QZ_OkadaLanesName(l);
    for (int di = 0; di < 9; ++di) {
      for (int si = 0; si < 8; ++si) {
        QZ_OkadaRectangleSource s;
        s.alpha = 2.0 / 3.0;
        s.depth = dips[di] < 0.01 ? 5.0 : 8.0;
        s.dip = dips[di];
        s.al1 = 3.0, s.al2 = 5.0, s.aw1 = 2.0, s.aw2 = 4.0;
        s.disl1 = slips[si][0], s.disl2 = slips[si][1], s.disl3 = slips[si][2];
        const Receivers r =
            fixedAround(s.depth, s.dip, s.al1, s.al2, s.aw1, s.aw2, unsigned(10 * di + si));
        const int n = r.size();
        std::vector<double> out(12 * n);
        std::vector<int> status(n);
        const int flagged = QZ_OkadaRectangleBatch(s, n, r.x.data(), r.y.data(), r.z.data(),
                                                   out.data(), status.data(), l);
        check(name + " rectangle " + std::to_string(di) + " " + std::to_string(si), out, status,
              flagged);
      }
    }
    for (int di = 0; di < 4; ++di) {
      QZ_OkadaPointSource s;
      s.alpha = 0.6, s.depth = 6.0, s.dip = std::array<double, 4>{0.0, 0.5, kPi / 2, 2.5}[di];
      s.pot1 = 1.0, s.pot2 = -0.5, s.pot3 = 0.25, s.pot4 = 0.125;
      Receivers r = fixedAround(s.depth, s.dip, 4, 4, 4, 4, unsigned(100 + di));
      r.add(0.0, 0.0, -s.depth);
      r.add(1e-8, 0.0, -s.depth);
      const int n = r.size();
      std::vector<double> out(12 * n);
      std::vector<int> status(n);
      const int flagged = QZ_OkadaPointBatch(s, n, r.x.data(), r.y.data(), r.z.data(), out.data(),
                                             status.data(), l);
      check(name + " point " + std::to_string(di), out, status, flagged);
    }
  }
  EXPECT_GT(checked, 0);
}

// Kernels of an instruction set that has run on few machines of ours are
// checked against the AVX2 ones before the dispatcher takes them: a kernel off
// by more than the tolerance in one output or one status is refused with one
// log line, one within it is taken. The AVX2 kernels stand in for agreeing
// wide ones, so the check runs on any processor with AVX2.
double gScale = 1.0;   // the factor on one output of receiver 100
int gStatusShift = 0;  // added to the status of receiver 7
int OffRectangle(const lv::okada::Medium& m, const lv::okada::Rectangle& r, int n, const double* x,
                 const double* y, const double* z, double* out, int* status) {
  const int flagged = lv::okada::RectangleAvx2(m, r, n, x, y, z, out, status);
  out[12 * 100 + 4] *= gScale;
  status[7] += gStatusShift;
  return flagged;
}
int OffPoint(const lv::okada::Medium& m, const lv::okada::Point& p, int n, const double* x,
             const double* y, const double* z, double* out, int* status) {
  const int flagged = lv::okada::PointAvx2(m, p, n, x, y, z, out, status);
  out[12 * 100 + 9] *= gScale;
  return flagged;
}

TEST(OkadaBatch, WideKernelsAreCheckedBeforeTheDispatcherTakesThem) {
  if (!QZ_OkadaLanesAvailable(QZ_OkadaLanes::AVX2)) GTEST_SKIP() << "no AVX2 on this processor";
  const int avx512 = int(QZ_OkadaLanes::AVX512), avx2 = int(QZ_OkadaLanes::AVX2);
  const lv::okada::Kernels agreeing{lv::okada::RectangleAvx2, lv::okada::PointAvx2};
  struct Case {
    const char* what;
    lv::okada::Kernels wide;
    double scale;
    int statusShift;
    int want;
  };
  const Case cases[] = {
      {"agreeing", agreeing, 1.0, 0, avx512},
      {"rectangle off by 1e-9", {OffRectangle, lv::okada::PointAvx2}, 1.0 + 1e-9, 0, avx2},
      {"rectangle off by 1e-14", {OffRectangle, lv::okada::PointAvx2}, 1.0 + 1e-14, 0, avx512},
      {"rectangle status", {OffRectangle, lv::okada::PointAvx2}, 1.0, 1, avx2},
      {"point off by 1e-9", {lv::okada::RectangleAvx2, OffPoint}, 1.0 + 1e-9, 0, avx2},
  };
  for (const Case& c : cases) {
    gScale = c.scale;
    gStatusShift = c.statusShift;
    platform::LogRecorder log;
    EXPECT_EQ(lv::okada::PickLanes(true, true, c.wide), c.want) << c.what;
    const std::size_t lines = c.want == avx2 ? 1 : 0;
    EXPECT_EQ(log.Entries().size(), lines) << c.what;
    if (lines) {
      EXPECT_TRUE(log.Contains("AVX-512")) << c.what;
    }
    // Not offered by the processor: neither checked nor taken.
    log.Clear();
    EXPECT_EQ(lv::okada::PickLanes(false, true, c.wide), avx2) << c.what;
    EXPECT_EQ(lv::okada::PickLanes(true, false, c.wide), int(QZ_OkadaLanes::SSE2)) << c.what;
    EXPECT_TRUE(log.Entries().empty()) << c.what;
  }
  gScale = 1.0;
  gStatusShift = 0;
  // Where the processor has AVX-512, its kernels pass the check and are taken.
  if (__builtin_cpu_supports("avx512f")) {
    platform::LogRecorder log;
    EXPECT_TRUE(lv::okada::KernelsAgree({lv::okada::RectangleAvx512, lv::okada::PointAvx512},
                                        agreeing, "AVX-512"));
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(QZ_OkadaBestLanes(), QZ_OkadaLanes::AVX512);
  }
}

// Partial vectors at the end of a block write nothing past it; a block of none is
// a no-op; the null status is allowed; Auto picks a width the processor has.
TEST(OkadaBatch, BlockLengthsAndDefaults) {
  QZ_OkadaRectangleSource s;
  s.alpha = 2.0 / 3.0, s.depth = 10, s.dip = 1.0, s.al1 = s.al2 = 4, s.aw1 = s.aw2 = 3;
  s.disl1 = 1;
  EXPECT_TRUE(QZ_OkadaLanesAvailable(QZ_OkadaBestLanes()));
  for (auto l : vectorLanes()) {
    for (int n : {1, 2, 3, 5, 7, 8, 9, 17}) {
      Receivers r;
      for (int i = 0; i < n; ++i) r.add(i - 3.0, 0.5 * i, -1.0 - i);
      std::vector<double> ref(12 * n), got(12 * n + 24, 42.0);
      QZ_OkadaRectangleBatch(s, n, r.x.data(), r.y.data(), r.z.data(), ref.data(), nullptr,
                             QZ_OkadaLanes::Scalar);
      EXPECT_EQ(
          QZ_OkadaRectangleBatch(s, n, r.x.data(), r.y.data(), r.z.data(), got.data(), nullptr, l),
          0);
      for (int i = 0; i < 12 * n; ++i)
        EXPECT_NEAR(got[i], ref[i], 1e-12 * std::fabs(ref[i]) + 1e-18) << n << " " << i;
      for (int i = 12 * n; i < 12 * n + 24; ++i) EXPECT_EQ(got[i], 42.0) << QZ_OkadaLanesName(l);
    }
  }
  double sentinel = 7.0;
  EXPECT_EQ(QZ_OkadaRectangleBatch(s, 0, nullptr, nullptr, nullptr, &sentinel), 0);
  EXPECT_EQ(sentinel, 7.0);
}

// Every width returns with the upper halves of the vector registers clean, on
// full and partial blocks, rectangle and point source: a kernel that leaves them
// dirty slows every later SSE instruction of the thread (the scalar routines,
// the rest of the program).
TEST(OkadaBatch, KernelsLeaveTheUpperVectorStateClean) {
  if (!lv_test::UpperStateReadable()) GTEST_SKIP() << "no XINUSE on this processor";
  QZ_OkadaRectangleSource s;
  s.alpha = 2.0 / 3.0, s.depth = 10, s.dip = 1.0, s.al1 = s.al2 = 4, s.aw1 = s.aw2 = 3;
  s.disl1 = 1, s.disl2 = 0.5, s.disl3 = 0.2;
  QZ_OkadaPointSource p;
  p.alpha = 0.6, p.depth = 6.0, p.dip = 0.5, p.pot1 = 1, p.pot2 = -0.5, p.pot3 = 0.25, p.pot4 = 0.1;
  for (auto l : vectorLanes()) {
    for (int n : {1, 3, 8, 17, 256}) {
      Receivers r;
      for (int i = 0; i < n; ++i) r.add(i - 3.0, 0.5 * i, -1.0 - 0.1 * i);
      std::vector<double> out(12 * n);
      std::vector<int> status(n);
      lv_test::ClearUpperState();
      QZ_OkadaRectangleBatch(s, n, r.x.data(), r.y.data(), r.z.data(), out.data(), status.data(),
                             l);
      const bool afterRectangle = lv_test::UpperStateDirty();
      lv_test::ClearUpperState();
      QZ_OkadaPointBatch(p, n, r.x.data(), r.y.data(), r.z.data(), out.data(), nullptr, l);
      const bool afterPoint = lv_test::UpperStateDirty();
      EXPECT_FALSE(afterRectangle) << QZ_OkadaLanesName(l) << " rectangle, " << n << " receivers";
      EXPECT_FALSE(afterPoint) << QZ_OkadaLanesName(l) << " point, " << n << " receivers";
    }
  }
}

}  // namespace
