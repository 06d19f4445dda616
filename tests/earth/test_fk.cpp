// Frequency-wavenumber Green's functions, their input file and file names,
// and first-arrival travel times, checked against closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/MultiVar.h"
#include "earth/Earth.h"
#include "earth/FK.h"
#include "earth/PointSource.h"
#include "numerics/IIR.h"
#include "platform/Log.h"
#include "platform/Portable.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace fs = std::filesystem;

namespace {

const double kDeg = 180.0 / 3.14159265358979323846;

// Rows: thickness, Vp, Vs, density, Qp, Qs.
QZ_FK TwoLayer(double h1, double v1, double v2, float hs, float hr) {
  const double rows[12] = {h1,  v1, v1 / std::sqrt(3.0), 2.7, 1e4, 1e4,
                           500, v2, v2 / std::sqrt(3.0), 3.3, 1e4, 1e4};
  QZ_FK fk;
  EXPECT_TRUE(fk.SetRows(rows, 2));
  fk.SetSourceReceiver(hs, hr);
  return fk;
}

bool ReadText(const std::string& text, QZ_FkInput& in, std::string* why) {
  auto f = platform::File::FromBytes(text, "fk.txt");
  return ReadFkInput(f.get(), in, why);
}

std::string FkFile(const std::string& model, const std::string& green, const std::string& dist) {
  return "<QZ_FK ver=1.10> Input file for Green function maker QZ_FK </QZ_FK>\n" + model + green +
         dist;
}

const char* kGreen =
    "<GreenFunction>\nnums=   512\ndelt=   0.10\nsigma=  2.00\ntaper=  0.30\n"
    "nump=   50 \t !samples before first-arr\nsmooth= 1 \t !number of smooth\n"
    "fftsave=0 \t ! FFT saveing flag(0/1)\nf1=     0.00 \t ! f1, (0-1)\n"
    "f2=     0.00 \t ! f2\npmin=   0.0\npmax=   1.0\ndelk=   0.30\nkmax=   15 \t !kmax at w=0\n"
    "</GreenFunction>\n";

}  // namespace

// Homogeneous half-space and a layer over a faster half-space: the direct
// wave is R'/v and beyond the crossover the head wave
// R/v2 + (2H - hs - hr) cos(ic)/v1 arrives first (both methods).
TEST(FkTravelTime, DirectAndHeadWavesAgainstClosedForms) {
  struct Case {
    double h1, v1, v2;
    float hs, R;
    bool head;
  } cases[] = {
      {30, 6.0, 6.0, 10, 50, false}, {30, 6.0, 6.0, 10, 5, false},  {30, 6.0, 8.0, 10, 30, false},
      {30, 6.0, 8.0, 10, 200, true}, {30, 6.0, 8.0, 25, 300, true}, {30, 6.0, 8.0, 5, 150, true},
  };
  for (const Case& c : cases) {
    for (int phase : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "R=" << c.R << " hs=" << c.hs << " phase=" << phase);
      const double s3 = phase == 1 ? 1.0 : std::sqrt(3.0);
      const double v1 = c.v1 / s3, v2 = c.v2 / s3;
      const double direct = std::hypot(c.R, c.hs) / v1;
      const double ic = std::asin(v1 / v2);
      const double head = c.R / v2 + (2 * c.h1 - c.hs) * std::cos(ic) / v1;
      const double expect = c.head ? head : std::min(direct, c.v2 > c.v1 ? head : 1e30);
      QZ_FK fk = TwoLayer(c.h1, c.v1, c.v2, c.hs, 0);
      float out[5];
      fk.Do_TravTime(c.hs, 0, c.R, phase, out);
      EXPECT_NEAR(out[0], expect, 1e-3);
      EXPECT_NEAR(out[1], direct, 1e-3);
      // Take-off: the direct ray leaves upward, the head wave at the critical angle.
      const double takeoff = c.head ? ic * kDeg : 180 - std::atan2(c.R, c.hs) * kDeg;
      EXPECT_NEAR(out[4], takeoff, 0.05);
      if (c.head) {
        EXPECT_NEAR(out[2], 1 / v2, 1e-5);
      }

      double tops[2] = {0, c.h1}, sp[2] = {1 / c.v1, 1 / c.v2},
             ss[2] = {std::sqrt(3.0) / c.v1, std::sqrt(3.0) / c.v2};
      int err = 0, row = 0;
      double to = 0, p = 0, dz = 0;
      const double t = QZ_Vmodel::First_Arrival(c.R, c.hs, 0, phase, tops, sp, ss, 2, &err, &row,
                                                &to, &p, &dz, nullptr);
      EXPECT_EQ(err, 0);
      EXPECT_NEAR(t, expect, 1e-3);
      EXPECT_NEAR(to, takeoff, 0.05);
      if (!c.head) {
        EXPECT_NEAR(p, c.R / std::hypot(c.R, c.hs) / v1, 1e-6);
      }
    }
  }
}

TEST(FkTravelTime, ReceiverBelowSourceIsReciprocal) {
  double tops[3] = {0, 10, 30}, sp[3] = {1 / 5.0, 1 / 6.0, 1 / 8.0}, ss[3] = {0.35, 0.3, 0.22};
  int err = 0, row = 0;
  double to1, p1, dz1, to2, p2, dz2;
  double t1 =
      QZ_Vmodel::Travel_Time(40, 15, 2, 1, tops, sp, ss, 3, &err, &row, &to1, &p1, &dz1, nullptr);
  double t2 =
      QZ_Vmodel::Travel_Time(40, 2, 15, 1, tops, sp, ss, 3, &err, &row, &to2, &p2, &dz2, nullptr);
  EXPECT_NEAR(t1, t2, 1e-9);
  EXPECT_NEAR(p1, p2, 1e-12);
  EXPECT_GT(to1, 90);
  EXPECT_LT(to2, 90);
  EXPECT_EQ(tops[1], 10);  // the caller's arrays are left as they were
}

// Interfaces at the source and receiver depths (model tops 0, 4, 16 km).
TEST(FkStack, InterfacesAtSourceAndReceiver) {
  const double rows[18] = {4,   5.0, 2.9, 2.6, 500, 250, 12,  6.0, 3.5,
                           2.8, 500, 250, 100, 8.0, 4.6, 3.3, 500, 250};
  struct Case {
    float hs, hr;
    int src, rec;
    std::vector<double> th;
  } cases[] = {
      {10, 0, 2, 0, {4, 6, 6, 100}}, {10, 2, 3, 1, {2, 2, 6, 6, 100}},
      {4, 0, 2, 0, {4, 0, 12, 100}}, {10, 0.0001f, 2, 0, {4, 6, 6, 100}},
      {200, 0, -1, 0, {4, 12, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hs=" << c.hs << " hr=" << c.hr);
    QZ_FK fk;
    ASSERT_TRUE(fk.SetRows(rows, 3));
    fk.SetSourceReceiver(c.hs, c.hr);
    EXPECT_EQ(fk.SourceIndex(), c.src);
    EXPECT_EQ(fk.ReceiverIndex(), c.rec);
    ASSERT_EQ(fk.LayerCount(), static_cast<int>(c.th.size()));
    for (int i = 0; i < fk.LayerCount(); ++i) EXPECT_NEAR(fk.Thickness(i), c.th[i], 1e-5);
  }
  std::vector<double> many(6 * 199, 1.0);
  QZ_FK fk;
  EXPECT_FALSE(fk.SetRows(many.data(), 199));  // no room left for the two interfaces
}

TEST(FkFiles, NamesAndFolder) {
  EXPECT_EQ(QZ_FK::GreenFileName(10, 0, 100, 1, 0), "grn_hs01000hr00000_x01000_");
  EXPECT_EQ(QZ_FK::GreenFileName(10, 0, 37.3f, 1, 1), "grn_hs01000hr00000_x00373");
  EXPECT_EQ(QZ_FK::GreenFileName(7.5f, 0.25f, 37.3f, 0, 1), "grn_hs00750hr00025_x00370");
  // A damaged header's distance names a file that is not there, defined.
  EXPECT_EQ(QZ_FK::GreenFileName(10, 0, 7.6e28f, 1, 1), "grn_hs01000hr00000_x2147483647");
  EXPECT_EQ(QZ_FK::GreenFileName(10, 0, std::numeric_limits<float>::quiet_NaN(), 0, 1),
            "grn_hs01000hr00000_x00000");
  EXPECT_EQ(QZ_FK::GreenFileName(10, 0, -std::numeric_limits<float>::infinity(), 0, 1),
            "grn_hs01000hr00000_x-2000000000");
}

TEST(FkInputFile, BlocksCommentsDefaultsAndRefusals) {
  const std::string model =
      "<Velocity model>\n num layers=2 \n 10.00 6.0000 3.5000 2.7000   600   300\n"
      "! a comment\n 20.00 8.0000 4.6000 3.3000  1000   500\n</Velocity model>\n";
  std::string dist = "<Distance num=2>\n  50.00\n 100.00\n</Distance>\n";
  QZ_FkInput a, b;
  std::string why;
  ASSERT_TRUE(ReadText(FkFile(model, kGreen, dist), a, &why)) << why;
  ASSERT_TRUE(
      ReadText(FkFile(dist, std::string(kGreen).insert(16, "\n! skip me\n\n"), model), b, &why))
      << why;
  for (const QZ_FkInput* in : {&a, &b}) {
    EXPECT_EQ(in->layerCount, 2);
    EXPECT_EQ(in->rows[6 + 1], 8.0);
    EXPECT_EQ(in->rows[5], 300);
    EXPECT_EQ(in->par.nums, 512);
    EXPECT_NEAR(in->par.delt, 0.1, 1e-7);
    EXPECT_EQ(in->par.kmax, 15);
    ASSERT_EQ(in->distances.size(), 2u);
    EXPECT_EQ(in->distances[1], 100.0f);
  }
  // Defaults where a line has no "=".
  QZ_FkInput c;
  ASSERT_TRUE(
      ReadText(FkFile("", "<Green>\n" + std::string("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\n"), ""),
               c, &why));
  EXPECT_EQ(c.par.nums, 1024);
  EXPECT_NEAR(c.par.delt, 0.16, 1e-7);
  // 1200 distance lines give 1000 distances.
  std::string many = "<Distance num=1200>\n";
  for (int i = 0; i < 1200; ++i) many += std::to_string(i + 1) + "\n";
  QZ_FkInput d;
  ASSERT_TRUE(ReadText(FkFile(model, kGreen, many + "</Distance>\n"), d, &why));
  EXPECT_EQ(d.distances.size(), 1000u);
  // Refusals.
  struct Bad {
    std::string text, reason;
  } bad[] = {
      {"no tag here\n", "QZ_FK"},
      {FkFile("<Velocity model>\n num layers=199\n", "", ""), "at most 198"},
      {FkFile("<Velocity model>\n num layers=3\n 1 2 3 4 5 6\n", "", ""), "1 of 3"},
      {FkFile("", "<GreenFunction>\nnums=4\n", ""), "Green-function parameters"},
  };
  for (const Bad& x : bad) {
    QZ_FkInput e;
    EXPECT_FALSE(ReadText(x.text, e, &why));
    EXPECT_NE(why.find(x.reason), std::string::npos) << why;
  }
}

TEST(PointSource, MomentTensorRadiationAndSourceFunctions) {
  double M[3][3];
  BuildMomentTensor(0, 0, 0, 90, 0, M);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(M[i][j], (i + j == 1) ? 1.0 : 0.0, 1e-12);
  BuildMomentTensor(1, 0, 33, 47, 71, M);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(M[i][j], i == j ? 0.8164966 : 0.0, 1e-12);
  // Far-field P of a double couple: zero on the fault and auxiliary planes,
  // largest (1) at 45 degrees between them on the horizontal for strike-slip.
  BuildMomentTensor(0, 0, 30, 90, 0, M);
  EXPECT_NEAR(QZ_SourcePar::RadiationAmplitude(M, 90, 30, 1), 0, 1e-12);
  EXPECT_NEAR(QZ_SourcePar::RadiationAmplitude(M, 90, 120, 1), 0, 1e-12);
  EXPECT_NEAR(std::abs(QZ_SourcePar::RadiationAmplitude(M, 90, 75, 1)), 1, 1e-12);
  EXPECT_NEAR(std::abs(QZ_SourcePar::RadiationAmplitude(M, 90, 30, 3)), 1, 1e-12);
  EXPECT_EQ(QZ_SourcePar::RadiationAmplitude(M, 90, 30, 4), 0);
  // Azimuth coefficients agree with the double-couple coefficients.
  BuildMomentTensor(0, 0, 20, 60, 110, M);
  double mc[12];
  MomentTensorAzimuthCoefs(75, M, mc);
  QZ_SourcePar sp;
  sp.SetDoubleCouple(75 - 20, 60, 110);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(mc[i], sp.coef[i], 1e-12) << i;

  int n = 0;
  double* s = MakeTrapezoidSourceFunction(0.2, 0.5, 0.1, &n, nullptr);
  const double want[7] = {0, 0.1, 0.2, 0.2, 0.2, 0.2, 0.1};
  ASSERT_EQ(n, 7);
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(s[i], want[i], 1e-12);
  delete[] s;
  s = MakeTrapezoidSourceFunction(0.01, 0.02, 0.1, &n, nullptr);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(s[1], 1.0);
  delete[] s;
  float rise = 0;
  EXPECT_NEAR(SourceDurationFromMagnitude(5.0f, &rise, 0), 1.0f, 1e-6);
  EXPECT_NEAR(rise, 0.25f, 1e-6);
  SourceDurationFromMagnitude(5.0f, &rise, 0.1f);
  EXPECT_NEAR(rise, 0.3f, 1e-6);
  double x[4] = {1, 2, 3, 4};
  const double k2[2] = {0.5, 0.5};
  ConvolveInPlace(k2, 2, x, 4);
  EXPECT_DOUBLE_EQ(x[3], 3.5);
  EXPECT_DOUBLE_EQ(x[0], 0.5);
}

namespace {

struct Trace {
  QZ_SacHeader h{};
  std::vector<float> x;
};

Trace ReadSac(const std::string& path) {
  Trace t;
  float* d = SacReadFile(path.c_str(), &t.h);
  if (d) t.x.assign(d, d + t.h.npts);
  std::free(d);
  return t;
}

// A homogeneous half-space (Poisson solid) run: source 10 km, receiver at
// the surface, distances 10 and 30 km, 512 samples at 0.1 s.
struct HalfSpaceRun {
  fs::path dir;
  int result = 0;
  std::string logText;
  HalfSpaceRun(const std::string& name, const std::string& distBlock, float* dist, int count) {
    dir = fs::temp_directory_path() / ("lv_fk_" + name + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string model =
        "<Velocity model>\n num layers=2 \n  5.00 6.0000 3.4641 2.7000 10000 10000\n"
        " 50.00 6.0000 3.4641 2.7000 10000 10000\n</Velocity model>\n";
    std::ofstream(dir / "FK_inp_dt0100ms.txt") << FkFile(model, kGreen, distBlock);
    std::FILE* log = std::fopen((dir / "fk.log").c_str(), "w");
    QZ_FK fk;
    result = fk.Run((dir / "FK_inp_dt0100ms.txt").string(), 10, 0, dist, count, log);
    std::fclose(log);
    std::ifstream in(dir / "fk.log");
    logText.assign(std::istreambuf_iterator<char>(in), {});
  }
  ~HalfSpaceRun() { fs::remove_all(dir); }
  Trace Get(float x, char c) const {
    return ReadSac((dir / "GreenFun_dt0100ms" /
                    (QZ_FK::GreenFileName(10, 0, x, 1, 0) + std::string(1, c) + ".sac"))
                       .string());
  }
};

double MaxAbs(const Trace& t, double from, double to) {
  double m = 0;
  for (size_t i = 0; i < t.x.size(); ++i) {
    const double time = t.h.b + i * t.h.delta;
    if (time >= from && time < to) m = std::max(m, std::abs(static_cast<double>(t.x[i])));
  }
  return m;
}

}  // namespace

TEST(FkRun, HalfSpaceArrivalsExplosionAndStaticLimit) {
  float dist[2] = {10.04f, 30};
  HalfSpaceRun run("hs", "", dist, 2);
  ASSERT_EQ(run.result, 1) << run.logText;
  EXPECT_FLOAT_EQ(dist[0], 10.0f);
  EXPECT_NE(run.logText.find("Started: "), std::string::npos);
  EXPECT_NE(run.logText.find(" -->Source."), std::string::npos);
  EXPECT_NE(run.logText.find("Endded: "), std::string::npos);
  const double vp = 6.0, vs = 3.4641;
  for (float x : dist) {
    SCOPED_TRACE(x);
    const double r = std::hypot(x, 10.0), tp = r / vp, ts = r / vs;
    Trace za = run.Get(x, 'a');
    ASSERT_EQ(za.x.size(), 512u);
    EXPECT_NEAR(za.h.t1, tp, 1e-3);
    EXPECT_NEAR(za.h.t2, ts, 1e-3);
    EXPECT_NEAR(za.h.b, tp - 5.0, 1e-3);
    EXPECT_NEAR(za.h.delta, 0.1, 1e-6);
    EXPECT_NEAR(za.h.xminimum, 180 - std::atan2(x, 10.0) * kDeg, 0.05);
    EXPECT_EQ(SacGetText(za.h.kcmpnm, 8), "Z0");
    EXPECT_EQ(SacGetText(za.h.kstnm, 8), "Grn_0");
    // An explosion moves nothing transversely.
    EXPECT_EQ(MaxAbs(run.Get(x, 'c'), -1e9, 1e9), 0.0);
    // Nothing before the P arrival, the P pulse at it.
    const double all = MaxAbs(za, -1e9, 1e9);
    ASSERT_GT(all, 0);
    EXPECT_LT(MaxAbs(za, -1e9, tp - 1.0), 0.01 * all);
    EXPECT_EQ(MaxAbs(za, tp - 0.4, tp + 0.4), all);
    // SH of the double couple (order 2 transverse): its largest motion is the S wave.
    Trace t8 = run.Get(x, '8');
    const double sh = MaxAbs(t8, -1e9, 1e9);
    EXPECT_LT(MaxAbs(t8, -1e9, tp - 1.0), 0.01 * sh);
    EXPECT_EQ(MaxAbs(t8, ts - 0.4, ts + 0.4), sh);
    EXPECT_EQ(SacGetText(t8.h.kcmpnm, 8), "T2");
    // Static limit: the impulse responses integrate to the static displacement
    // of the same point source in the half-space (Okada), vertical strike-slip
    // striking north with M0 = 1e20 dyne cm, seen at azimuth 30 degrees.
    const double az = 30 / kDeg, mu = 2.7 * vs * vs;  // 1e10 dyne/cm^2
    double ok[12];
    QZ_Earth_EHS::OkadaPoint(2.0 / 3.0, x * std::cos(az), -x * std::sin(az), 0, 10,
                             3.14159265358979 / 2, 1e20 / (mu * 1e10) * 1e-15, 0, 0, 0, ok);
    const double ue = -ok[1] * 1e5, un = ok[0] * 1e5, uz = ok[2] * 1e5;  // cm
    const double want[3] = {uz, un * std::cos(az) + ue * std::sin(az),
                            -un * std::sin(az) + ue * std::cos(az)};
    const double coef[3] = {-std::sin(2 * az), -std::sin(2 * az), std::cos(2 * az)};
    for (int c = 0; c < 3; ++c) {
      Trace g = run.Get(x, static_cast<char>('6' + c));
      double sum = 0;
      for (float v : g.x) sum += v * g.h.delta;
      EXPECT_NEAR(coef[c] * sum, want[c], 0.01 * std::abs(want[c])) << "component " << c;
    }
  }
}

// Frequencies are integrated independently: any thread count gives the serial sums.
TEST(FkRun, ThreadsGiveTheSerialResult) {
  const double rows[18] = {4,   5.0, 2.9, 2.6, 500, 250, 12,  6.0, 3.5,
                           2.8, 500, 250, 100, 8.0, 4.6, 3.3, 500, 250};
  QZ_FK fk;
  ASSERT_TRUE(fk.SetRows(rows, 3));
  fk.SetSourceReceiver(8, 0);
  fk.CloseHalfSpace();
  fk.par.nums = 256;
  fk.par.delt = 0.2f;
  fk.par.delk = 1.0;
  const std::vector<float> dist = {15, 40};
  fk.Derive(8, dist);
  std::vector<std::complex<double>> a, b;
  fk.Integrate(2, dist, a, 1);
  fk.Integrate(2, dist, b, 4);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b);
}

// Synthetics from a Green set: a vertical strike-slip fault striking north
// is nodal for P and SV along its strike (Z and R vanish there) and for SH at
// 45 degrees from it (T vanishes); the records are the Green functions
// weighted with the moment and the radiation coefficients.
TEST(PointSource, SynthesisFromGreenSetNodalPlanes) {
  float dist[1] = {20};
  HalfSpaceRun run("syn", "", dist, 1);
  ASSERT_EQ(run.result, 1);
  QZ_WaveDataSAC_Ex set;
  set.AllocSacSet(12);
  const char order[] = "012345678abc";
  for (int r = 0; r < 12; ++r) {
    Trace t = run.Get(20, order[r]);
    ASSERT_FALSE(t.x.empty());
    set.sacHeaders[r] = t.h;
    set.sacData[r] = static_cast<float*>(std::malloc(t.x.size() * sizeof(float)));
    std::copy(t.x.begin(), t.x.end(), set.sacData[r]);
  }
  set.recordCount = 12;
  const std::string base = QZ_FK::GreenFileName(10, 0, 20, 1, 1);
  ASSERT_GE(set.WriteSacsFile((run.dir / (base + ".sacs")).string()), 0);

  QZ_SourcePar sp;
  sp.greenFolder = run.dir.string() + "/";
  sp.greenBase = base;
  QZ_WaveDataSAC_Ex out;
  ASSERT_EQ(sp.RunDoubleCouple(0, 5.0f, 0, 90, 0, &out), 3);
  ASSERT_EQ(sp.RunDoubleCouple(45, 5.0f, 0, 90, 0, &out), 3);
  ASSERT_EQ(out.recordCount, 6);
  EXPECT_NEAR(sp.moment, std::pow(10.0, 3.6), 1e-9);
  auto peak = [&](int r) {
    double m = 0;
    for (int i = 0; i < out.sacHeaders[r].npts; ++i)
      m = std::max(m, std::abs(static_cast<double>(out.sacData[r][i])));
    return m;
  };
  // Records per call: R, T, Z.
  EXPECT_LT(peak(0), 1e-9 * peak(1));  // R along strike
  EXPECT_LT(peak(2), 1e-9 * peak(1));  // Z along strike
  EXPECT_GT(peak(1), 0.0);
  EXPECT_LT(peak(4), 1e-9 * peak(1));  // T at 45 degrees
  EXPECT_GT(peak(3), 0.0);
  EXPECT_EQ(SacGetText(out.sacHeaders[5].kcmpnm, 8), "BHZ");
  EXPECT_FLOAT_EQ(out.sacHeaders[4].cmpaz, 135);
  EXPECT_FLOAT_EQ(out.sacHeaders[3].evdp, 10);
  // The T record along strike is 1e7 M0 G8, shifted to start at the origin.
  const Trace g8 = run.Get(20, '8');
  const int shift = static_cast<int>(g8.h.b / g8.h.delta);
  EXPECT_NEAR(out.sacData[1][shift + 80], 1e7 * sp.moment * g8.x[80],
              1e-5 * std::abs(1e7 * sp.moment * g8.x[80]) + 1e-30);
  // Into the traces of an open set, after its current trace: T along strike
  // lands in trace current + 1 aligned on the Green start, scaled by 10 over
  // the trace's amplitude factor; a trace without a SAC header is left alone.
  {
    QZ_WaveDataSAC_Ex scratch;
    ASSERT_EQ(sp.RunDoubleCouple(0, 5.0f, 0, 90, 0, &scratch), 3);
    QZ_WaveData open;
    for (int i = 0; i < 4; ++i) {
      auto t = std::make_unique<QZ_WaveTrace>(10);
      if (i > 0) {
        QZ_SacHeader h;
        SacNewHeader(&h, float(g8.h.delta), int(g8.x.size()), g8.h.b);
        t->SetSacHeader(h);
      }
      t->hdr.ampFactor = i == 2 ? 2.0 : 1.0;
      open.AddTrace(std::move(t));
    }
    open.SelectTrace(1);
    const float before = open.GetTrace(0)->GetSamples()[0];
    ASSERT_EQ(sp.MakeSeismogramsFromFile(0, &open, &open), 3);
    QZ_WaveTrace* tt = open.GetTrace(2);
    ASSERT_GE(tt->GetSampleCount(), 81);
    EXPECT_NEAR(tt->GetSamples()[80], 5.0 * sp.moment * g8.x[80],
                1e-5 * std::abs(5.0 * sp.moment * g8.x[80]) + 1e-30);
    EXPECT_EQ(open.GetTrace(0)->GetSampleCount(), 10);
    EXPECT_EQ(open.GetTrace(0)->GetSamples()[0], before);
  }
  // The folder's sets in a table: one row per set, with its values.
  QZ_MultiVarObj table;
  QZ_SynthContext ctx;
  EXPECT_EQ(ctx.LoadSacSets("g/", sp.greenFolder, &table), 1);
  EXPECT_EQ(table.GetColumnCount(), 5);
  EXPECT_EQ(table.Column(3)[0], 0.0);  // the Green files carry no event depth
  EXPECT_EQ(table.header[0], "GreenFun: g/, SACx: " + sp.greenFolder);
  // An unreadable set writes nothing.
  sp.greenBase = "missing";
  platform::LogRecorder quiet;
  EXPECT_EQ(sp.RunDoubleCouple(0, 5.0f, 0, 90, 0, &out), 0);
  EXPECT_EQ(out.recordCount, 6);
}

// Runs that must stop before writing anything, with their log lines; the
// static case succeeds and writes nothing.
TEST(FkRun, RefusalsAndTheStaticCase) {
  const std::string two =
      "<Velocity model>\n num layers=2\n 10 5.0 2.9 2.6 500 250\n"
      " 40 8.0 4.6 3.3 500 250\n</Velocity model>\n";
  std::string big = "<Velocity model>\n num layers=199\n";
  for (int i = 0; i < 199; ++i) big += " 1 6 3.5 2.7 500 250\n";
  const std::string staticGreen = std::string(kGreen).replace(24, 3, "1  ");
  struct Case {
    std::string text;
    float hs;
    int result;
    std::string logPart;
  } cases[] = {
      {"<NotFK>\n" + two, 10, 0, ""},
      {FkFile(big, kGreen, ""), 10, 0, "at most 198"},
      {FkFile(two, kGreen, ""), 60, 0, "below the bottom of the half-space"},
      {FkFile("<Velocity model>\n file=../outside.txt\n", kGreen, ""), 5, 0, "folder"},
      {FkFile(two, staticGreen, ""), 5, 1, "Endded: "},
  };
  const fs::path dir = fs::temp_directory_path() / ("lv_fk_bad" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logPart);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "FK_inp_dt0100ms.txt") << c.text;
    std::FILE* log = std::fopen((dir / "fk.log").c_str(), "w");
    platform::LogRecorder rec;
    float d[1] = {50};
    QZ_FK fk;
    EXPECT_EQ(fk.Run((dir / "FK_inp_dt0100ms.txt").string(), c.hs, 0, d, 1, log), c.result);
    std::fclose(log);
    std::ifstream in(dir / "fk.log");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find(c.logPart), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(dir / "GreenFun_dt0100ms"));
  }
  fs::remove_all(dir);
}

// The record's band-pass passes its centre and stops well outside its band;
// impossible designs leave the sections as they were.
TEST(PointSource, SetBandPassFillsTheRecordsSections) {
  QZ_SourcePar p;
  p.filterOrder = 4;
  ASSERT_TRUE(p.SetBandPass(1.0f, 5.0f, 0.01f));
  EXPECT_EQ(p.filterOn, 0);
  EXPECT_EQ(p.sectionCount, 4);
  double num[3 * kIirMaxSections], den[3 * kIirMaxSections];
  int count = 0;
  DesignIirFilter(4, "BP", "BU", 1.0, 1.0, 1.0, 5.0, double(0.01f), num, den, &count);
  ASSERT_EQ(count, p.sectionCount);
  for (int i = 0; i < 3 * count; ++i) {
    EXPECT_EQ(p.filterNum[i], num[i]);
    EXPECT_EQ(p.filterDen[i], den[i]);
  }
  // Steady-state amplitude of sines through the sections.
  auto gain = [&](double f) {
    std::vector<double> x(20000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(2 * M_PI * f * 0.01 * double(i));
    ApplyIirFilter(x.data(), int(x.size()), 0, p.filterNum, p.filterDen, p.sectionCount);
    double peak = 0;
    for (size_t i = x.size() / 2; i < x.size(); ++i) peak = std::max(peak, std::fabs(x[i]));
    return peak;
  };
  EXPECT_NEAR(gain(std::sqrt(5.0)), 1.0, 0.02);
  EXPECT_LT(gain(0.1), 0.01);
  EXPECT_LT(gain(30.0), 0.01);

  const int before = p.sectionCount;
  const double first = p.filterNum[0];
  struct Bad {
    float f1, f2, dt;
    int order;
  } bad[] = {{5, 1, 0.01f, 4}, {1, 60, 0.01f, 4}, {1, 5, 0, 4}, {1, 5, 0.01f, 6}};
  for (const Bad& b : bad) {
    p.filterOrder = b.order;
    EXPECT_FALSE(p.SetBandPass(b.f1, b.f2, b.dt)) << b.f1 << " " << b.f2 << " " << b.order;
    EXPECT_EQ(p.sectionCount, before);
    EXPECT_EQ(p.filterNum[0], first);
  }
}

// Green functions that cannot be written are a failed run, said in the log:
// here a plain file stands where the Green-function folder must go.
TEST(FkRun, UnwrittenFilesFailTheRun) {
  const fs::path dir = fs::temp_directory_path() / ("lv_fk_nowrite" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string two =
      "<Velocity model>\n num layers=2\n 10 5.0 2.9 2.6 500 250\n"
      " 40 8.0 4.6 3.3 500 250\n</Velocity model>\n";
  std::ofstream(dir / "FK_inp_dt0100ms.txt") << FkFile(two, kGreen, "");
  std::ofstream(dir / "GreenFun_dt0100ms") << "not a folder";
  std::FILE* log = std::fopen((dir / "fk.log").c_str(), "w");
  platform::LogRecorder rec;
  float d[1] = {50};
  QZ_FK fk;
  EXPECT_EQ(fk.Run((dir / "FK_inp_dt0100ms.txt").string(), 5, 0, d, 1, log), 0);
  std::fclose(log);
  std::ifstream in(dir / "fk.log");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find(" Error: 12 Green-function files could not be written"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("Endded: "), std::string::npos) << text;
  EXPECT_TRUE(rec.Contains("could not be written"));
  fs::remove_all(dir);
}

namespace {
// The trapezoid source time function in closed form: two boxcars of
// round(rise/dt) and round(duration/dt) samples (at least one each)
// convolved, first sample 0, summing to 1.
std::vector<double> PointSourceTrapezoid(double rise, double duration, double dt) {
  int nr = std::max(1, int(std::floor(rise / dt + 0.5)));
  int nd = std::max(1, int(std::floor(duration / dt + 0.5)));
  if (nd < nr) std::swap(nr, nd);
  std::vector<double> box1(std::size_t(nr), 1.0 / nr), box2(std::size_t(nd), 1.0 / nd);
  std::vector<double> s(std::size_t(nr + nd), 0.0);
  // Shifted by one sample: the first sample is 0.
  for (int i = 0; i < nr; ++i)
    for (int j = 0; j < nd; ++j)
      s[std::size_t(i + j + 1)] += box1[std::size_t(i)] * box2[std::size_t(j)];
  return s;
}
}  // namespace

// Synthetics of impulse Green functions show the source time function
// itself: without a rupture direction the plain trapezoid; with one, per
// component the trapezoid seen from the station's azimuth, (1 - v/c) times
// the rise time and duration, v the rupture velocity's component towards the
// station (P on Z, S on R and T), and nothing else (it replaces the plain
// trapezoid, which would lengthen every pulse a second time).
TEST(PointSource, DirectivityReplacesThePlainSourceFunction) {
  const fs::path dir = fs::temp_directory_path() / ("lv_directivity_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const double dt = 0.05;
  const int npts = 400, at = 20;
  QZ_WaveDataSAC_Ex green;
  green.AllocSacSet(9);
  for (int k = 0; k < 9; ++k) {
    SacNewHeader(&green.sacHeaders[std::size_t(k)], float(dt), npts, 0.0f);
    green.sacData[std::size_t(k)] = static_cast<float*>(std::calloc(npts, sizeof(float)));
    green.sacData[std::size_t(k)][at] = 1.0f;
  }
  green.recordCount = 9;
  const std::string base = QZ_FK::GreenFileName(10, 0, 50, 0, 1);
  ASSERT_GE(green.WriteSacsFile((dir / (base + ".sacs")).string()), 0);
  const double rise = 0.4, duration = 1.2;
  const float strike = 20, dip = 60, rake = 40;
  for (const float direction : {-1.0f, 0.0f, 90.0f, 150.0f}) {
    for (const float az : {20.0f, 110.0f, 200.0f, 290.0f}) {
      SCOPED_TRACE(testing::Message() << "direction " << direction << " azimuth " << az);
      QZ_SourcePar sp;
      sp.greenFolder = dir.string() + "/";
      sp.greenBase = base;
      sp.SetTrapezoidSource(float(rise), float(duration), dt);
      sp.riseTime = rise, sp.duration = duration;
      sp.ruptureDirection = direction;
      QZ_WaveDataSAC_Ex out;
      ASSERT_EQ(sp.RunDoubleCouple(az, 4.0f, strike, dip, rake, &out), 3);
      ASSERT_EQ(out.recordCount, 3);
      const double phi = (az - strike) * M_PI / 180, r = direction * M_PI / 180,
                   de = dip * M_PI / 180;
      const double v = sp.ruptureVelocity *
                       (std::cos(phi) * std::cos(r) - std::cos(de) * std::sin(phi) * std::sin(r));
      // Records R, T, Z; Z sees P, R and T see S.
      for (int rec = 0; rec < 3; ++rec) {
        const double c = rec == 2 ? sp.vp : sp.vs;
        const double f = direction < 0 ? 1.0 : 1 - v / c;
        const std::vector<double> want = PointSourceTrapezoid(f * rise, f * duration, dt);
        const float* x = out.sacData[std::size_t(rec)];
        const int n = out.sacHeaders[std::size_t(rec)].npts;
        double sum = 0;
        for (int i = 0; i < n; ++i) sum += x[i];
        ASSERT_GT(std::fabs(sum), 0) << rec;
        for (int i = 0; i < n; ++i) {
          const int k = i - at;
          const double expect = k >= 0 && k < int(want.size()) ? want[std::size_t(k)] : 0.0;
          ASSERT_NEAR(x[i] / sum, expect, 1e-6) << "record " << rec << " sample " << i;
        }
      }
    }
  }
  fs::remove_all(dir);
}

// The P radiation of a vertical strike-slip fault over the whole focal
// sphere is sin^2(i) sin(2(phi - strike)) up to one sign; the Doppler factor
// of a rupture along the strike (r = 0) is 1 + v sin(dip) cos(phi - strike)
// / c, of one straight up the dip (r = 90) 1 - v sin(phi - strike) / c.
TEST(PointSource, StrikeSlipRadiationAndDirectivityOverTheWholeRange) {
  constexpr double rad = M_PI / 180;
  for (double strike : {0.0, 37.0, 152.0, 301.0}) {
    double M[3][3];
    BuildMomentTensor(0, 0, strike, 90, 0, M);
    const double ref = QZ_SourcePar::RadiationAmplitude(M, 90, strike + 45, 1);
    ASSERT_NEAR(std::abs(ref), 1, 1e-12);
    for (int i = 0; i <= 180; i += 5)
      for (int phi = 0; phi < 360; phi += 5) {
        const double want =
            ref * std::pow(std::sin(i * rad), 2) * std::sin(2 * (phi - strike) * rad);
        ASSERT_NEAR(QZ_SourcePar::RadiationAmplitude(M, i, phi, 1), want, 1e-12)
            << strike << " " << i << " " << phi;
      }
  }
  struct Case {
    double strike, dip, r, c, v;
  };
  for (const Case k : {Case{0, 90, 0, 3.0, 2.4}, Case{152, 54, 0, 3.0, 2.4},
                       Case{40, 30, 90, 3.5, 2.0}, Case{300, 89.9, 45, 3.0, 0.0}})
    for (int phi = 0; phi <= 360; phi += 15) {
      const double a = (phi - k.strike) * rad;
      double want = 1 + k.v * std::sin(k.dip * rad) * std::cos(a) / k.c;
      if (k.r == 90) want = 1 - k.v * std::sin(a) / k.c;
      if (k.r == 45)
        want = 1 - k.v * (std::sin(a) - std::sin(k.dip * rad) * std::cos(a)) / std::sqrt(2.0) / k.c;
      EXPECT_NEAR(DirectivityFactor(phi, k.strike, k.dip, k.r, k.c, k.v), want, 1e-12)
          << k.strike << " " << phi;
    }
}

// A Green set whose begin time would lead its samples by a few gigabytes of
// zeros, or is not a number, is refused before anything is allocated; one
// that begins 5 s after the origin gives records led by 5 s of zeros (40
// samples of 0.125 s). Into an
// open trace, a set that begins where no sample of the trace is leaves it as
// it was.
TEST(PointSource, GreenSetBeginTimesAreCheckedBeforeAllocating) {
  const fs::path dir = fs::temp_directory_path() / ("lv_greenb_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  struct Case {
    float b;
    int records;  // made by the synthetic, 0: refused
  } cases[] = {{5.0f, 3},
               {1e8f, 0},
               {-1e12f, 0},
               {std::numeric_limits<float>::infinity(), 0},
               {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    QZ_WaveDataSAC_Ex set;
    set.AllocSacSet(9);
    for (int r = 0; r < 9; ++r) {
      SacNewHeader(&set.sacHeaders[r], 0.125f, 16, c.b);
      set.sacData[r] = static_cast<float*>(std::calloc(16, sizeof(float)));
      set.sacData[r][3] = 1.0f;
    }
    set.recordCount = 9;
    ASSERT_GE(set.WriteSacsFile((dir / "g.sacs").string()), 0);
    QZ_SourcePar sp;
    sp.greenFolder = dir.string() + "/";
    sp.greenBase = "g";
    QZ_WaveDataSAC_Ex out;
    platform::LogRecorder log;
    EXPECT_EQ(sp.RunDoubleCouple(30, 4.0f, 0, 90, 0, &out), c.records) << c.b;
    EXPECT_EQ(out.recordCount, c.records) << c.b;
    if (c.records == 0) {
      EXPECT_TRUE(log.Contains("refused")) << c.b;
      continue;
    }
    EXPECT_EQ(out.sacHeaders[0].npts, 16 + 40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(out.sacData[1][i], 0.0f);
    // An open trace beginning 1e9 s later: the set is refused there.
    QZ_WaveData open;
    for (int i = 0; i < 3; ++i) {
      auto t = std::make_unique<QZ_WaveTrace>(10);
      QZ_SacHeader h;
      SacNewHeader(&h, 0.1f, 10, 1e9f);
      t->SetSacHeader(h);
      t->samples.assign(10, 7.0f);
      open.AddTrace(std::move(t));
    }
    open.SelectTrace(0);
    EXPECT_EQ(sp.MakeSeismogramsFromFile(30, &open, &open), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(open.GetTrace(i)->GetSamples()[0], 7.0f);
    EXPECT_TRUE(log.Contains("no sample of the set lies inside the trace"));
  }
  fs::remove_all(dir);
}
