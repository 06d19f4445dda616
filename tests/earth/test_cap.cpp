// Cut-and-paste inversion on records made with the FK engine from known
// sources: a double couple and an explosion are found again within the grid
// step, the result files have their layouts, and the input reader refuses
// what it cannot use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "earth/CAP.h"
#include "earth/FK.h"
#include "earth/PointSource.h"
#include "platform/Log.h"
#include "platform/Portable.h"
#include "tests/upper_state.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace fs = std::filesystem;

namespace {

const char* kFkText =
    "<QZ_FK ver=1.10> Input file for Green function maker QZ_FK </QZ_FK>\n"
    "<Velocity model>\n num layers=2 \n  5.00 6.0000 3.4641 2.7000 10000 10000\n"
    " 50.00 6.0000 3.4641 2.7000 10000 10000\n</Velocity model>\n"
    "<GreenFunction>\nnums=   512\ndelt=   0.10\nsigma=  2.00\ntaper=  0.30\n"
    "nump=   50\nsmooth= 1\nfftsave=0\nf1=     0.00\nf2=     0.00\npmin=   0.0\npmax=   1.0\n"
    "delk=   0.30\nkmax=   15\n</GreenFunction>\n";

const char* kEvent = "2026_12_17_04_00_00";  // 19 characters name the event
const float kDist[3] = {30, 45, 60};
const float kAz[3] = {20, 140, 260};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One folder with Green functions of three distances (computed once for the
// whole test program) and observed records of a chosen source.
class CapRun : public ::testing::Test {
protected:
  static fs::path root;
  static void SetUpTestSuite() {
    root = fs::temp_directory_path() / ("lv_cap_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "FK_inp_dt0100ms.txt") << kFkText;
    float d[3] = {kDist[0], kDist[1], kDist[2]};
    platform::LogRecorder quiet;
    QZ_FK fk;
    ASSERT_EQ(fk.Run((root / "FK_inp_dt0100ms.txt").string(), 10, 0, d, 3, nullptr), 1);
  }
  static void TearDownTestSuite() { fs::remove_all(root); }

  // Writes the T, R, Z records of the source into sac/; every header has its
  // origin at o = 2 s and the P time in a, so a - o is the P time.
  // With share < 1 a second source (strike2, dip2, rake2) carries the rest of
  // the moment and follows the first by `delay` samples.
  void MakeRecords(double mw, double iso, double strike, double dip, double rake, double share = 1,
                   double strike2 = 0, double dip2 = 90, double rake2 = 0, int delay = 0,
                   double clvd = 0) {
    fs::create_directories(root / "sac");
    double M[3][3], M2[3][3];
    BuildMomentTensor(iso, clvd, strike, dip, rake, M);
    BuildMomentTensor(iso, 0, strike2, dip2, rake2, M2);
    const double m0 = std::pow(10.0, 1.5 * mw + 16.1 - 20);
    int ns = 0;
    double* src = MakeTrapezoidSourceFunction(0.2, 0.6, 0.1, &ns, nullptr);
    for (int s = 0; s < 3; ++s) {
      double coef[12], coef2[12];
      MomentTensorAzimuthCoefs(kAz[s], M, coef);
      MomentTensorAzimuthCoefs(kAz[s], M2, coef2);
      const double c[6] = {coef[9], coef[6], coef[3], coef[0], coef[8], coef[5]};
      const double c2[6] = {coef2[9], coef2[6], coef2[3], coef2[0], coef2[8], coef2[5]};
      const char* letters[3] = {"85", "b741", "a630"};
      const char comp[3] = {'T', 'R', 'Z'};
      for (int k = 0; k < 3; ++k) {
        std::vector<double> sum;
        QZ_SacHeader h{};
        for (int j = 0; letters[k][j]; ++j) {
          const std::string p =
              (root / "GreenFun_dt0100ms" /
               (QZ_FK::GreenFileName(10, 0, kDist[s], 1, 0) + letters[k][j] + ".sac"))
                  .string();
          double* g = SacReadFileAsDouble(p.c_str(), &h);
          ASSERT_NE(g, nullptr) << p;
          if (sum.empty()) sum.assign(h.npts, 0.0);
          const double cj = k == 0 ? c[4 + j] : c[j];
          const double dj = k == 0 ? c2[4 + j] : c2[j];
          for (int i = 0; i < h.npts; ++i) {
            sum[i] += 1e7 * m0 * share * cj * g[i];
            if (share < 1 && i + delay < h.npts)
              sum[i + delay] += 1e7 * m0 * (1 - share) * dj * g[i];
          }
          std::free(g);
        }
        ConvolveInPlace(src, ns, sum.data(), static_cast<int>(sum.size()));
        QZ_SacHeader o;
        SacNewHeader(&o, 0.1f, h.npts, h.b + 2.0f);
        o.o = 2.0f;
        o.a = h.t1 + 2.0f;
        o.dist = kDist[s];
        o.az = kAz[s];
        o.evla = o.evlo = 0;
        o.evdp = 10;
        SacSetText(o.kstnm, 8, ("ST" + std::to_string(s + 1)).c_str());
        SacSetText(o.kcmpnm, 8, (std::string("BH") + comp[k]).c_str());
        const std::string name =
            std::string(kEvent) + "ST" + std::to_string(s + 1) + "_" + comp[k] + ".sac";
        ASSERT_EQ(SacWriteFileFromDouble((root / "sac" / name).c_str(), &o, sum.data(), 1.0f), 0);
      }
    }
    delete[] src;
  }

  std::string Input(const std::string& mw, const std::string& iso, const std::string& grid,
                    const std::string& stations, const std::string& tail = "") {
    const long n = std::count(stations.begin(), stations.end(), '\n');
    return "# Input file for qzCAP\n"
           "grn=\"GreenFun_dt0100ms/\"\npath_sac=\"sac/\"\nID_VELMD=\"HS\"\n"
           "10\n0\n0\n10\n20\n1\n2\n0.1\n0.5\n" +
           tail +
           "0\n40 40 40 40 40\n0\n1.73\n30\n6.0\n3.5\n3.1\n1.0\n0.5\n2.0\n1.0\n1\n2\n"
           "TAP= 0.1 0.6 0.2\n0.05 0.4 0.05 0.3\n"
           "m0= " +
           mw + "\niso= " + iso + "\nclvd= 0 0 0\n" + grid + std::to_string(n) + " 0\n" + stations;
  }
  std::string Stations(const int* pol) {
    std::string s;
    for (int i = 0; i < 3; ++i)
      s += std::string(kEvent) + "ST" + std::to_string(i + 1) + ", " + std::to_string(kDist[i]) +
           " " + std::to_string(pol[i]) + " 0 0 1 1 1 1 1 -1 0\n";
    return s;
  }
  int RunFile(const std::string& text, QZ_CapSolution* rec = nullptr, QZ_CAP* cap = nullptr) {
    std::ofstream(root / "CAP_inp_0100.txt") << text;
    QZ_CAP local;
    QZ_CAP& c = cap ? *cap : local;
    return c.Run((root / "CAP_inp_0100.txt").string(), false, -10, -999, -1, rec);
  }
};
fs::path CapRun::root;

// The nodal planes of a double couple: the given one and its auxiliary plane.
void AuxiliaryPlane(double s, double d, double r, double out[3]) {
  const double k = 3.14159265358979323846 / 180;
  const double n[3] = {-std::sin(s * k) * std::sin(d * k), std::cos(s * k) * std::sin(d * k),
                       -std::cos(d * k)};
  const double u[3] = {
      std::cos(r * k) * std::cos(s * k) + std::sin(r * k) * std::cos(d * k) * std::sin(s * k),
      std::cos(r * k) * std::sin(s * k) - std::sin(r * k) * std::cos(d * k) * std::cos(s * k),
      -std::sin(r * k) * std::sin(d * k)};
  // Swap normal and slip: the slip vector is the normal of the auxiliary plane.
  double nn[3] = {u[0], u[1], u[2]}, uu[3] = {n[0], n[1], n[2]};
  if (nn[2] > 0)
    for (int i = 0; i < 3; ++i) nn[i] = -nn[i], uu[i] = -uu[i];
  const double dip = std::acos(-nn[2]) / k;
  const double strike = std::atan2(-nn[0], nn[1]) / k;
  const double sl = -uu[2] / std::sin(dip * k);
  const double cl = uu[0] * std::cos(strike * k) + uu[1] * std::sin(strike * k);
  out[0] = std::fmod(strike + 360, 360);
  out[1] = dip;
  out[2] = std::atan2(sl, cl) / k;
}

double TensorDistance(double s1, double d1, double r1, double s2, double d2, double r2) {
  double a[3][3], b[3][3];
  BuildMomentTensor(0, 0, s1, d1, r1, a);
  BuildMomentTensor(0, 0, s2, d2, r2, b);
  double m = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m = std::max(m, std::fabs(a[i][j] - b[i][j]));
  return m;
}

double ReadAfter(const std::string& text, const std::string& key) {
  const size_t p = text.find(key);
  if (p == std::string::npos) return -999;
  return std::atof(text.c_str() + p + key.size());
}

}  // namespace

// A double couple (strike 30, dip 60, rake 40, Mw 4.3) is found within one
// grid step on either nodal plane; the run writes its log, misfit volume,
// text result and windows, and the P time comes from a - o of the records.
TEST_F(CapRun, DoubleCoupleRecoveredWithResultFiles) {
  MakeRecords(4.3, 0, 30, 60, 40);
  double M[3][3];
  BuildMomentTensor(0, 0, 30, 60, 40, M);
  // A P polarity consistent with the source at the station where P is strongest.
  int pol[3] = {0, 0, 0};
  double best = 0;
  int at = 0;
  for (int i = 0; i < 3; ++i) {
    QZ_SacHeader gz{};
    double* g = SacReadFileAsDouble(
        (root / "GreenFun_dt0100ms" / (QZ_FK::GreenFileName(10, 0, kDist[i], 1, 0) + "0.sac"))
            .c_str(),
        &gz);
    ASSERT_NE(g, nullptr);
    std::free(g);
    const double amp = QZ_SourcePar::RadiationAmplitude(M, gz.xminimum, kAz[i], 1);
    if (std::fabs(amp) > std::fabs(best)) best = amp, at = i;
  }
  ASSERT_GT(std::fabs(best), 0.3);  // judged by the first-motion test
  pol[at] = best > 0 ? 1 : -1;
  const std::string grid = "strike= 0 350 10\ndip= 10 90 10\nrake= -90 90 10\n";
  QZ_CAP cap;
  const int rc = RunFile(Input("4.0 5.0 0.1", "0 0 0", grid, Stations(pol)), nullptr, &cap);
  const std::string log = Slurp(root / "CAP_log_HS0100.txt");
  ASSERT_GE(rc, 0) << log;
  EXPECT_NE(log.find("CAP inversion Started: "), std::string::npos);
  EXPECT_NE(log.find("Event time in " + std::string(kEvent) + "ST1 = 2.000000"), std::string::npos);
  const std::string txt = Slurp(root / "CAP_out_HS1000.txt");
  ASSERT_FALSE(txt.empty());
  EXPECT_EQ(cap.ResultPath(), (root / "CAP_out_HS1000.txt").string());
  std::istringstream lines(txt);
  std::string l1, l2, l3, l4, l5;
  std::getline(lines, l1), std::getline(lines, l2), std::getline(lines, l3),
      std::getline(lines, l4), std::getline(lines, l5);
  EXPECT_EQ(l1, "Event: " + std::string(kEvent) +
                    ", lo=0.0000, la=0.0000, dep=10.00, Model: HS, Depth:10.00");
  int s = 0, d = 0, r = 0;
  float mw = 0;
  ASSERT_EQ(std::sscanf(l2.c_str(), "FM %d %d %d, Mw %f", &s, &d, &r, &mw), 4) << l2;
  EXPECT_NEAR(mw, 4.3, 0.05);
  double aux[3];
  AuxiliaryPlane(30, 60, 40, aux);
  const bool first = std::abs(s - 30) <= 10 && std::abs(d - 60) <= 10 && std::abs(r - 40) <= 10;
  const bool second =
      std::abs(s - aux[0]) <= 10 && std::abs(d - aux[1]) <= 10 && std::abs(r - aux[2]) <= 10;
  EXPECT_TRUE(first || second) << l2 << " aux " << aux[0] << "/" << aux[1] << "/" << aux[2];
  EXPECT_LT(TensorDistance(s, d, r, 30, 60, 40), 0.2);
  EXPECT_EQ(l3.rfind(" Var. reduc.=", 0), 0u);
  EXPECT_GT(ReadAfter(l3, "Var. reduc.="), 99.0);
  EXPECT_EQ(l4.rfind(" MomentTensor = ", 0), 0u);
  EXPECT_NE(l4.find("(dyne*cm)"), std::string::npos);
  EXPECT_EQ(l5.rfind(" PotencyTensor: ISO=  0.00,  P0= ", 0), 0u) << l5;
  EXPECT_NE(l5.find("Rmx=60, Tmx=20"), std::string::npos) << l5;
  // Station lines: the name from its 20th character, five windows, polarities and tp.
  std::string st;
  int stationLines = 0;
  while (std::getline(lines, st))
    if (st.rfind("ST", 0) == 0) {
      ++stationLines;
      int on[5], cc[5];
      float e[5], sh[5];
      char name[16];
      float dist;
      ASSERT_EQ(
          std::sscanf(
              st.c_str(),
              "%15s %f/%*f/%*f/%*f/%*f %d %e %d %f %d %e %d %f %d %e %d %f %d %e %d %f %d %e %d %f",
              name, &dist, &on[0], &e[0], &cc[0], &sh[0], &on[1], &e[1], &cc[1], &sh[1], &on[2],
              &e[2], &cc[2], &sh[2], &on[3], &e[3], &cc[3], &sh[3], &on[4], &e[4], &cc[4], &sh[4]),
          22)
          << st;
      for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(on[k], 1);
        EXPECT_GE(cc[k], 90) << st;
        EXPECT_LE(std::fabs(sh[k]), 0.15f) << st;  // no shift beyond a sample or so
      }
      EXPECT_NE(st.find(", tp=-1.00"), std::string::npos);
    }
  EXPECT_EQ(stationLines, 3);
  // The misfit volume: 28-byte header and one 16-bit value per grid point.
  const std::string lm3 = Slurp(root / "CAP_out_HS1000.lm3");
  ASSERT_EQ(lm3.size(), 28u + 2u * 36 * 9 * 19);
  int16_t head[8];
  float vox[3];
  std::memcpy(head, lm3.data(), 16);
  std::memcpy(vox, lm3.data() + 16, 12);
  EXPECT_EQ(head[0], 20);
  EXPECT_EQ(head[1], 37);
  EXPECT_EQ(head[2], 3);
  EXPECT_EQ(head[4], 36);
  EXPECT_EQ(head[5], 9);
  EXPECT_EQ(head[6], 19);
  EXPECT_EQ(vox[0], 1000.0f);
  // Windows: one set of ten records per station, and single files.
  QZ_WaveDataSAC_Ex set;
  ASSERT_EQ(set.ReadSacsFile((root / "HS100" / "ST1.sacs").string()), 10);
  EXPECT_EQ(SacGetText(set.sacHeaders[0].kcmpnm, 8), "SH");
  EXPECT_EQ(SacGetText(set.sacHeaders[9].kcmpnm, 8), "Pnlz");
  EXPECT_TRUE(fs::exists(root / "HS100" / "ST3_Pnlz_syn.sac"));
  EXPECT_TRUE(fs::exists(root / "HS100" / "ST2_SH_obs.sac"));
  // Observed and synthetic SH agree where the fit is exact.
  double num = 0, den = 0;
  for (int i = 0; i < set.sacHeaders[0].npts; ++i) {
    const double a = set.sacData[0][i], b = set.sacData[1][i];
    num += (a - b) * (a - b);
    den += a * a;
  }
  EXPECT_LT(num, 0.05 * den);

  // With a result record: the log and the misfit volume, no text result.
  fs::remove(root / "CAP_out_HS1000.txt");
  auto rec = std::make_unique<QZ_CapSolution>();
  EXPECT_GE(RunFile(Input("4.0 5.0 0.1", "0 0 0", grid, Stations(pol)), rec.get()), 0);
  EXPECT_FALSE(fs::exists(root / "CAP_out_HS1000.txt"));
  EXPECT_LT(TensorDistance(rec->strike, rec->dip, rec->rake, 30, 60, 40), 0.2);
  EXPECT_GT(rec->varianceReduction, 99.0);

  // A polarity that contradicts the source pushes the solution away from it.
  int wrong[3] = {0, 0, 0};
  wrong[at] = -pol[at];
  auto rec2 = std::make_unique<QZ_CapSolution>();
  RunFile(Input("4.3 4.3 0", "0 0 0", grid, Stations(wrong)), rec2.get());
  EXPECT_GT(TensorDistance(rec2->strike, rec2->dip, rec2->rake, 30, 60, 40), 0.05);
}

// An explosion: the isotropic fraction walks to its upper end and Mw is found;
// every orientation fits equally, which is reported as a boundary warning.
TEST_F(CapRun, ExplosionRecovered) {
  MakeRecords(4.6, 1.0, 0, 90, 0);
  const int pol[3] = {0, 0, 0};
  QZ_CAP cap;
  const int rc = RunFile(Input("4.0 5.0 0.1", "0.6 1.0 0.1",
                               "strike= 0 90 30\ndip= 30 90 30\nrake= 0 90 45\n", Stations(pol)),
                         nullptr, &cap);
  EXPECT_GE(rc, 1);  // the flat grid's warning
  const std::string txt = Slurp(root / "CAP_out_HS1000.txt");
  ASSERT_FALSE(txt.empty()) << Slurp(root / "CAP_log_HS0100.txt");
  EXPECT_NEAR(ReadAfter(txt, "Mw "), 4.6, 0.05) << txt;
  EXPECT_NEAR(ReadAfter(txt, "ISO "), 1.0, 0.1) << txt;
  EXPECT_GT(ReadAfter(txt, "Var. reduc.="), 99.0);
  EXPECT_NE(cap.LastError().find("at boundary"), std::string::npos);
}

// Failures end with -1 and the reason in the log; names from the file stay
// inside the working folder.
TEST_F(CapRun, FailuresAndSafeNames) {
  MakeRecords(4.3, 0, 30, 60, 40);
  const int pol[3] = {0, 0, 0};
  const std::string grid = "strike= 0 90 45\ndip= 45 90 45\nrake= 0 90 90\n";
  struct Case {
    std::string text, message;
  } cases[] = {
      {Input("4.3 4.3 0", "0 0 0", grid, "ZZZ, 30 0 0 0 1 1 1 1 1 -1 0\n"),
       "failed to load sac/ZZZ_T.sac"},
      {Input("4.3 4.3 0", "0 0 0", grid, "ZZZ, 30 0 0 0 0 0 0 0 0 -1 0\n"), "No station available"},
      {Input("4.3 4.3 0", "0 0 0", "strike= 0 90 0\ndip= 0 9 1\nrake= 0 1 1\n", ""),
       "unusable grid"},
  };
  platform::LogRecorder quiet;
  for (const Case& c : cases) {
    QZ_CAP cap;
    EXPECT_EQ(RunFile(c.text, nullptr, &cap), -1) << c.message;
    EXPECT_NE(Slurp(root / "CAP_log_HS0100.txt").find(c.message), std::string::npos) << c.message;
    EXPECT_NE(cap.LastError().find(c.message), std::string::npos) << cap.LastError();
  }
  // No "grn=" line: nothing is run.
  EXPECT_EQ(RunFile("# nothing\n"), 0);
  // A "grn=" that names no set is refused in every mode, with its reason.
  {
    std::ofstream(root / "CAP_inp_0100.txt") << "grn=";
    const std::string p = (root / "CAP_inp_0100.txt").string();
    QZ_CAP a, b, d;
    for (QZ_CAP* c : {&a, &b, &d}) {
      const int r = c == &a   ? c->Run(p, false, -10, -999, -1, nullptr)
                    : c == &b ? c->RunFullWave(p, false, -10)
                              : c->RunDoublet(p, false, -10, 1, 0.5f, nullptr);
      EXPECT_LE(r, 0);
      if (r < 0) EXPECT_NE(c->LastError().find("Green"), std::string::npos) << c->LastError();
    }
  }
  // A model identifier with "../" writes its files as plain names here.
  std::string text = Input("4.3 4.3 0", "0 0 0", grid, Stations(pol));
  text.replace(text.find("\"HS\""), 4, "\"../x\"");
  EXPECT_GE(RunFile(text), 0);
  EXPECT_TRUE(fs::exists(root / "CAP_log__._x0100.txt"));
  EXPECT_FALSE(fs::exists(root.parent_path() / "x0100.txt"));
  EXPECT_EQ(CapFileToken("../a b/c"), "_._a_b_c");
  EXPECT_EQ(CapStationTail("short"), "");
  EXPECT_EQ(CapStationTail(std::string(kEvent) + "ABC"), "ABC");
}

// The input reader: layouts it takes and the ones it refuses.
TEST(CapInput, ReaderTable) {
  const std::string good =
      "EQ: 30.5 103.2 12\ngrn=\"g1/SurfaceH=500/\"\n100 30\n101 30\n101 31\n"
      "grn=\"g2/\"\npath_sac=\"sac/\"\nID_VELMD=\"M1\"\n8\n0\n1\n6 3.5 0.2 1 45\n"
      "10\n20\n1\n2\n0.1\n0\n2\n20 30\n0\n1.73\n30\n6\n3.5\n3.1\n1\n0.5\n2\n1\n2\n1\n"
      "TAP= 0.05 0 0\n2\n0 1\n1 3\n0.05 0.2 0.02 0.1\nm0= 4 5 0.1\niso= 0 0 0\nclvd= 0 0 0\n"
      "strike= 0 350 10\ndip= 0 90 10\nrake= -90 90 10\noption fit=1\n1 1\nAB, 10 1 -2 0 1 1 1 1 1 "
      "3.5 0.5\n"
      "CD, 20 0 0 0 0 0 0 0 0\n";
  auto parse = [](const std::string& t, QZ_CapInput& in, std::string& why) {
    auto f = platform::File::FromBytes(t, "CAP_inp_0080.txt");
    return ReadCapInput(f.get(), in, &why);
  };
  QZ_CapInput in;
  std::string why;
  ASSERT_EQ(parse(good, in, why), 1) << why;
  EXPECT_FLOAT_EQ(in.eventLat, 30.5f);
  ASSERT_EQ(in.sets.size(), 2u);
  EXPECT_FLOAT_EQ(in.sets[0].surfaceHeight, 0.5f);
  EXPECT_EQ(in.sets[0].region.size(), 3u);
  EXPECT_EQ(in.sacFolder, "sac/");
  EXPECT_EQ(in.modelId, "M1");
  EXPECT_TRUE(in.hasDirectivityLine);
  EXPECT_FLOAT_EQ(in.dirDirection, 45);
  EXPECT_FLOAT_EQ(in.cutoff[4], 20);  // Pnlz first
  EXPECT_FLOAT_EQ(in.cutoff[3], 30);
  EXPECT_FLOAT_EQ(in.cutoff[0], 10);  // missing cut-offs stay at 10
  ASSERT_EQ(in.sourceSamples.size(), 2u);
  EXPECT_DOUBLE_EQ(in.sourceSamples[1], 0.75);
  ASSERT_EQ(in.stations.size(), 2u);
  EXPECT_EQ(in.stations[0].polarity[1], -2);
  EXPECT_FLOAT_EQ(in.stations[0].tp, 3.5f);
  EXPECT_FLOAT_EQ(in.stations[1].tp, -1.0f);
  struct Bad {
    std::string from, to, why;
  } bad[] = {
      {"strike= 0 350 10", "strike= 0 350 0", "unusable grid"},
      {"m0= 4 5 0.1", "m0= 5 4 0.1", "minimum above maximum"},
      {"AB, 10 1", "AB 10 1", "without ','"},
      {"TAP= 0.05 0 0\n2\n", "TAP= 0.05 0 0\n999999999\n", "source sample count"},
      {"CD, 20 0 0 0 0 0 0 0 0\n", "", "inside the station list"},
      {"path_sac=", "path_x=", "unexpected line"},
  };
  for (const Bad& b : bad) {
    std::string t = good;
    t.replace(t.find(b.from), b.from.size(), b.to);
    QZ_CapInput x;
    std::string w;
    EXPECT_EQ(parse(t, x, w), -1) << b.why;
    EXPECT_NE(w.find(b.why), std::string::npos) << w;
  }
  QZ_CapInput none;
  EXPECT_EQ(parse("no key here\n", none, why), 0);
}

// Defaults by magnitude class and distance.
TEST(CapDefaults, ClassesAndDistanceOverrides) {
  QZ_CAP cap;
  EXPECT_FLOAT_EQ(cap.params.dt, 0.16f);
  EXPECT_FLOAT_EQ(cap.params.duration, 0.16f * 7);  // 1 s rounded up to whole dt
  cap.SetDefaults(3.5f, 50);
  EXPECT_FLOAT_EQ(cap.params.dt, 0.08f);
  EXPECT_FLOAT_EQ(cap.params.pnlWindow, 15);
  cap.SetDefaults(2.5f, 150);
  EXPECT_FLOAT_EQ(cap.params.dt, 0.04f);
  EXPECT_FLOAT_EQ(cap.params.pnlWindow, 35);
  EXPECT_FLOAT_EQ(cap.params.pnlCorners[1], 2.0f);
}

// The full-wave variant on the same records: one window per component, the
// same mechanism, its own result layout and six records per station.
TEST_F(CapRun, FullWaveRecoversTheDoubleCouple) {
  MakeRecords(4.3, 0, 30, 60, 40);
  const int pol[3] = {0, 0, 0};
  QZ_CAP cap;
  cap.workingFolder = root.string() + "/";
  cap.writeSac = 1;
  std::ofstream(root / "CAP_inp_0100.txt") << Input(
      "4.0 5.0 0.1", "0 0 0", "strike= 0 350 10\ndip= 10 90 10\nrake= -90 90 10\n", Stations(pol));
  const int rc = cap.RunFullWave((root / "CAP_inp_0100.txt").string(), false, -10);
  ASSERT_GE(rc, 0) << Slurp(root / "CAP_log_HS0100.txt");
  const std::string txt = Slurp(root / "CAP_out_HS1000.txt");
  int s = 0, d = 0, r = 0;
  float mw = 0;
  const size_t fm = txt.find("FM ");
  ASSERT_NE(fm, std::string::npos) << txt;
  ASSERT_EQ(std::sscanf(txt.c_str() + fm, "FM %d %d %d, Mw %f", &s, &d, &r, &mw), 4);
  EXPECT_NEAR(mw, 4.3, 0.05);
  EXPECT_LT(TensorDistance(s, d, r, 30, 60, 40), 0.2) << txt;
  EXPECT_NE(txt.find(" MomentTensor= "), std::string::npos);
  EXPECT_NE(txt.find(" PotencyTensor: ISO=  0.00, P0= "), std::string::npos) << txt;
  // Station lines: distance with one decimal, Z, R, T windows, three polarities.
  const size_t st = txt.find("\nST1 ");
  ASSERT_NE(st, std::string::npos) << txt;
  const std::string line = txt.substr(st + 1, txt.find('\n', st + 1) - st - 1);
  EXPECT_EQ(line.rfind("ST1  30.0/020/", 0), 0u) << line;
  int fields = 0;
  for (size_t p = line.find(' '); p != std::string::npos; p = line.find_first_of(' ', p + 1))
    if (p + 1 < line.size() && line[p + 1] != ' ') ++fields;
  EXPECT_EQ(fields, 1 + 3 * 4 + 3) << line;
  EXPECT_TRUE(fs::exists(root / "CAP_out_HS1000.lm3"));
  QZ_WaveDataSAC_Ex set;
  ASSERT_EQ(set.ReadSacsFile((root / "HS100" / "ST2.sacs").string()), 6);
  EXPECT_EQ(SacGetText(set.sacHeaders[4].kcmpnm, 8), "Z");
  EXPECT_TRUE(fs::exists(root / "HS100" / "ST2_R_syn.sac"));
}

// A doublet: 0.4 of the moment in a first source (30/60/45) and 0.6 in a
// second one (90/30/90) two seconds later; both orientations and Mw are found,
// the written synthetic is the sum of both events and fits the record.
TEST_F(CapRun, DoubletRecoversBothEvents) {
  MakeRecords(4.3, 0, 30, 60, 45, 0.4, 90, 30, 90, 20);
  const int pol[3] = {0, 0, 0};
  std::string text = Input("4.0 5.0 0.1", "0 0 0",
                           "strike= 0 90 30\ndip= 30 90 30\nrake= 0 90 45\n", Stations(pol));
  text.replace(text.find("\n10\n20\n1\n2\n"), 12, "\n10\n20\n2\n2\n");
  std::ofstream(root / "CAP_inp_doublet_0100.txt") << text;
  fs::remove(root / "CAP_out_HS1000.lm3");
  QZ_CAP cap;
  cap.InitDoublet();
  const int rc =
      cap.RunDoublet((root / "CAP_inp_doublet_0100.txt").string(), false, -10, 2.0f, 0.4f, nullptr);
  cap.DestroyDoublet();
  ASSERT_GE(rc, 0) << Slurp(root / "CAP_log_HS0100.txt");
  EXPECT_EQ(cap.delaySamples, 20);
  const std::string txt = Slurp(root / "CAP_out_HS1000.txt");
  int s1, d1, r1, s2, d2, r2;
  float mw1, mw2;
  const size_t e1 = txt.find("Event-1: FM"), e2 = txt.find("Event-2: FM");
  ASSERT_NE(e1, std::string::npos) << txt;
  ASSERT_NE(e2, std::string::npos) << txt;
  ASSERT_EQ(std::sscanf(txt.c_str() + e1, "Event-1: FM %d %d %d, Mw %f", &s1, &d1, &r1, &mw1), 4);
  ASSERT_EQ(std::sscanf(txt.c_str() + e2, "Event-2: FM %d %d %d, Mw %f", &s2, &d2, &r2, &mw2), 4);
  EXPECT_NEAR(mw1, 4.3, 0.05) << txt;
  EXPECT_LT(TensorDistance(s1, d1, r1, 30, 60, 45), 0.05) << txt;
  EXPECT_LT(TensorDistance(s2, d2, r2, 90, 30, 90), 0.05) << txt;
  EXPECT_NE(txt.find(" Event-1: MomentTensor = "), std::string::npos);
  EXPECT_NE(txt.find(" Event-2: MomentTensor = "), std::string::npos);
  EXPECT_GT(ReadAfter(txt, "Var. reduc.="), 99.0) << txt;
  EXPECT_FALSE(fs::exists(root / "CAP_out_HS1000.lm3"));  // no misfit volume
  // The written synthetic is the sum of both events: it matches the record.
  QZ_SacHeader ho{}, hs{};
  double* o = SacReadFileAsDouble((root / "HS100" / "ST2_SVz_obs.sac").c_str(), &ho);
  double* y = SacReadFileAsDouble((root / "HS100" / "ST2_SVz_syn.sac").c_str(), &hs);
  ASSERT_NE(o, nullptr);
  ASSERT_NE(y, nullptr);
  double num = 0, den = 0;
  for (int i = 0; i < ho.npts; ++i) num += (o[i] - y[i]) * (o[i] - y[i]), den += o[i] * o[i];
  std::free(o);
  std::free(y);
  EXPECT_LT(num, 0.05 * den);
}

// The bootstrap table: its header lines and one line per sample from 0; the
// exhaustive scan writes no misfit volume or text result.
TEST_F(CapRun, BootstrapTable) {
  MakeRecords(4.3, 0, 30, 60, 40);
  const int pol[3] = {0, 0, 0};
  std::string text = Input("4.2 4.4 0.1", "0 0 0",
                           "strike= 0 90 30\ndip= 30 90 30\nrake= 0 90 45\n", Stations(pol));
  text.replace(text.find("40 40 40 40 40\n0\n"), 17, "40 40 40 40 40\n2\n");
  fs::remove(root / "CAP_out_HS1000.txt");
  ASSERT_GE(RunFile(text), 0) << Slurp(root / "CAP_log_HS0100.txt");
  EXPECT_FALSE(fs::exists(root / "CAP_out_HS1000.txt"));
  std::istringstream in(Slurp(root / "CAP_Boot_out_HS1000.ps0"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "PSDATA02");
  EXPECT_EQ(lines[1], "!Event: " + std::string(kEvent) + ", Model: HS, Depth:10.00");
  EXPECT_EQ(lines[2], "SAMPLES 2");
  EXPECT_EQ(lines[6], "PLOT_XY:   1 2 2 2 0 0 0 0 0 0 0 0 0 0 0 0");
  EXPECT_EQ(lines[7].rfind("0 ", 0), 0u);
  EXPECT_EQ(lines[8].rfind("1 ", 0), 0u);
  int fields = 0;
  std::istringstream f(lines[8]);
  for (std::string w; f >> w;) ++fields;
  EXPECT_EQ(fields, 15);
}

// The grid search gives the same solution on one thread and on several.
TEST(CapSearch, ThreadsGiveTheSerialResult) {
  std::vector<QZ_CapStation> st(4);
  unsigned seed = 11;
  auto rnd = [&] {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) % 20001) / 10000.0 - 1.0;
  };
  for (int s = 0; s < 4; ++s) {
    st[s].azimuth = 90.0f * s + 10;
    for (int k = 0; k < 5; ++k) {
      QZ_CapComponent& c = st[s].components[k];
      c.on = 1;
      c.dataEnergy = 5 + rnd();
      for (double& g : c.greenProducts) g = 1 + 0.1 * rnd();
      for (auto& corr : c.correlation) {
        corr.resize(k < 3 ? 9 : 5);
        for (double& x : corr) x = rnd();
      }
    }
  }
  const int maxShift[5] = {8, 8, 8, 4, 4};
  auto run = [&](int threads) {
    QZ_CAP cap;
    cap.threads = threads;
    QZ_CapGrid g;
    g.count[0] = 36, g.count[1] = 10, g.count[2] = 19;
    g.origin[2] = -90;
    g.step[0] = g.step[1] = g.step[2] = 10;
    std::vector<double> misfit(36 * 10 * 19);
    g.misfit = misfit.data();
    QZ_CapRange r[3];
    r[0].value = 4.5f;
    auto sol = std::make_unique<QZ_CapSolution>();
    cap.GridSearch(*sol, 0, 4, st.data(), 0, nullptr, 0.1f, maxShift, 0.3f, r, g, 0, 5);
    return std::make_pair(std::move(sol), misfit);
  };
  auto a = run(1), b = run(4);
  EXPECT_EQ(a.first->strike, b.first->strike);
  EXPECT_EQ(a.first->dip, b.first->dip);
  EXPECT_EQ(a.first->rake, b.first->rake);
  EXPECT_EQ(a.first->misfit, b.first->misfit);
  EXPECT_TRUE(a.second == b.second);
  EXPECT_EQ(std::memcmp(a.first->shift, b.first->shift, sizeof a.first->shift), 0);
}

// The search's misfit at every grid point and the best point's lags and
// window errors equal a plain evaluation of the misfit (every lag tried in
// turn, the first of equal lags kept), over window counts, lag counts that
// end inside a vector of four, windows switched off, teleseismic scaling and
// correlations equal at every lag; the upper vector state is clean after it.
TEST(CapSearch, MisfitGridEqualsAPlainEvaluation) {
  struct Case {
    const char* name;
    int nc, surfShift, pnlShift;
    bool someOff, teleseismic, flat;
  } cases[] = {
      {"five windows", 5, 8, 4, false, false, false},
      {"lags 1 and 2", 5, 0, 1, false, false, false},
      {"lags 11 and 7", 5, 10, 6, true, false, false},
      {"three windows", 3, 5, 0, false, false, false},
      {"four windows", 4, 6, 2, true, false, false},
      {"teleseismic", 5, 8, 3, true, true, false},
      {"equal lags", 5, 9, 5, false, false, true},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    const int ns = 4;
    std::vector<QZ_CapStation> st(ns);
    unsigned seed = 5;
    auto rnd = [&] {
      seed = seed * 1103515245u + 12345u;
      return ((seed >> 8) % 20001) / 10000.0 - 1.0;
    };
    for (int s = 0; s < ns; ++s) {
      st[s].azimuth = 83.0f * s + 7;
      st[s].teleseismic = cs.teleseismic && s % 2 == 0;
      for (int k = 0; k < 5; ++k) {
        QZ_CapComponent& c = st[s].components[k];
        c.on = cs.someOff && (s + k) % 3 == 0 ? 0 : 1;
        c.dataEnergy = 5 + rnd();
        for (double& g : c.greenProducts) g = 1 + 0.1 * rnd();
        for (auto& corr : c.correlation) {
          corr.resize((k < 3 ? cs.surfShift : cs.pnlShift) + 1);
          const double v = rnd();
          for (double& x : corr) x = cs.flat && s % 2 == 1 ? v : rnd();
        }
      }
    }
    const int maxShift[5] = {cs.surfShift, cs.surfShift, cs.surfShift, cs.pnlShift, cs.pnlShift};
    const float tie = 0.3f;
    const double m0 = std::pow(10.0, 1.5 * 4.5f + 16.1 - 20);
    // The plain misfit of one mechanism at one station, and its lags.
    auto plain = [&](const QZ_CapStation& s, const double M[3][3], int lags[5], double err[5]) {
      double coef[12];
      MomentTensorAzimuthCoefs(s.azimuth, M, coef);
      const double a[6] = {m0 * coef[9], m0 * coef[6], m0 * coef[3],
                           m0 * coef[0], m0 * coef[8], m0 * coef[5]};
      const QZ_CapComponent* c = s.components;
      auto sum = [&](int k, int l) {
        const auto& r = c[k].correlation;
        if (k == 0) return a[4] * r[0][l] + a[5] * r[1][l];
        return a[0] * r[0][l] + a[1] * r[1][l] + a[2] * r[2][l] + a[3] * r[3][l];
      };
      auto on = [&](int k) { return k < cs.nc && c[k].on > 0 ? 1.0 : 0.0; };
      double C[5] = {}, best[3] = {-1e308, -1e308, -1e308};
      lags[0] = lags[1] = lags[2] = lags[3] = lags[4] = 0;
      for (int l = 0; l <= cs.surfShift; ++l) {
        const double sv = on(1) * sum(1, l) + on(2) * sum(2, l);
        const double e1 = (1 - tie) * on(0) * sum(0, l) + tie * sv;
        const double e2 = tie * on(0) * sum(0, l) + (1 - tie) * sv;
        if (e1 > best[0]) best[0] = e1, lags[0] = l, C[0] = sum(0, l);
        if (e2 > best[1]) best[1] = e2, lags[1] = lags[2] = l, C[1] = sum(1, l), C[2] = sum(2, l);
      }
      for (int l = 0; cs.nc > 3 && l <= cs.pnlShift; ++l) {
        const double pz = cs.nc > 4 ? sum(4, l) : 0.0, e = on(3) * sum(3, l) + on(4) * pz;
        if (e > best[2]) best[2] = e, lags[3] = lags[4] = l, C[3] = sum(3, l), C[4] = pz;
      }
      double misfit = 0;
      for (int k = 0; k < cs.nc; ++k) {
        const double* g = c[k].greenProducts;
        double S = 0;
        if (k == 0) {
          S = a[4] * a[4] * g[0] + a[5] * a[5] * g[1] + a[5] * a[4] * g[2];
        } else {
          const int pairs[10][2] = {{0, 0}, {1, 1}, {1, 0}, {2, 2}, {2, 1},
                                    {2, 0}, {3, 3}, {3, 2}, {3, 1}, {3, 0}};
          for (int t = 0; t < 10; ++t) S += a[pairs[t][0]] * a[pairs[t][1]] * g[t];
        }
        double scale = 1;
        if (s.teleseismic && c[k].on > 0) scale = C[k] > 0 && S > 0 ? C[k] / S : 0.0;
        err[k] = scale * scale * S + c[k].dataEnergy - 2 * scale * C[k];
        misfit += c[k].on * err[k];
      }
      return misfit;
    };
    QZ_CAP cap;
    cap.threads = 2;
    QZ_CapGrid g;
    g.count[0] = 18, g.count[1] = 7, g.count[2] = 9;
    g.origin[2] = -90;
    g.step[0] = g.step[1] = 20, g.step[2] = 22.5;
    std::vector<double> misfit(18 * 7 * 9);
    g.misfit = misfit.data();
    QZ_CapRange r[3];
    r[0].value = 4.5f;
    auto sol = std::make_unique<QZ_CapSolution>();
    const bool readable = lv_test::UpperStateReadable();
    if (readable) lv_test::ClearUpperState();
    cap.GridSearch(*sol, 0, ns, st.data(), 0, nullptr, 0.1f, maxShift, tie, r, g, 0, cs.nc);
    // The vector code leaves the upper register halves clean for the caller.
    if (readable) EXPECT_FALSE(lv_test::UpperStateDirty());
    int bestAt = -1, worst = 0;
    for (int p = 0; p < static_cast<int>(misfit.size()); ++p) {
      double M[3][3];
      BuildMomentTensor(0, 0, g.origin[0] + (p % 18) * g.step[0],
                        g.origin[1] + (p / 18 % 7) * g.step[1],
                        g.origin[2] + (p / (18 * 7)) * g.step[2], M);
      double total = 0;
      for (int s = 0; s < ns; ++s) {
        int lags[5];
        double err[5];
        total += plain(st[s], M, lags, err);
      }
      if (std::fabs(misfit[p] - total) > 1e-12 * std::fabs(total)) ++worst;
      if (bestAt < 0 || total < misfit[bestAt]) bestAt = p;
    }
    EXPECT_EQ(worst, 0);
    ASSERT_EQ(sol->minimaCount, 1);
    EXPECT_EQ(sol->minima[0], bestAt);
    double M[3][3];
    BuildMomentTensor(0, 0, sol->strike, sol->dip, sol->rake, M);
    for (int s = 0; s < ns; ++s) {
      int lags[5];
      double err[5];
      plain(st[s], M, lags, err);
      for (int k = 0; k < cs.nc; ++k) {
        EXPECT_EQ(sol->shift[s][k], lags[k]) << s << " " << k;
        EXPECT_NEAR(sol->error[s][k], err[k], 1e-12 * std::fabs(err[k])) << s << " " << k;
      }
    }
  }
}

// A repeat pass switches off the windows that fit below their cut-off: with a
// wrong mechanism held fixed, some windows end up off in the station lines.
TEST_F(CapRun, RepeatSwitchesOffWeakWindows) {
  MakeRecords(4.3, 0, 30, 60, 40);
  const int pol[3] = {0, 0, 0};
  std::string text = Input("4.3 4.3 0", "0 0 0",
                           "strike= 200 200 10\ndip= 20 20 10\nrake= -80 -80 10\n", Stations(pol));
  text.replace(text.find("0\n40 40 40 40 40\n"), 17, "1\n95 95 95 95 95\n");
  ASSERT_GE(RunFile(text), 1);  // the one-point grid's boundary warning
  std::istringstream in(Slurp(root / "CAP_out_HS1000.txt"));
  int off = 0, on = 0;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("ST", 0) != 0) continue;
    std::istringstream w(l.substr(l.find(' ')));
    std::string pos;
    w >> pos;
    for (int k = 0; k < 5; ++k) {
      int flag, cc;
      std::string e, sh;
      w >> flag >> e >> cc >> sh;
      (flag ? on : off)++;
    }
  }
  EXPECT_GT(off, 0);
  EXPECT_EQ(on + off, 15);
}

// A Green-function set with a surface height: the functions it lacks are
// computed at the source depth plus that height, under the names the run then
// looks for, so a run that computes them finds them.
TEST_F(CapRun, SurfaceHeightGreenFunctionsAreComputedWhereTheyAreLookedFor) {
  MakeRecords(4.3, 0, 30, 60, 40);
  const fs::path set = root / "SurfaceH500";
  fs::remove_all(set);
  fs::create_directories(set);
  std::ofstream(set / "FK_inp_dt0100ms.txt") << kFkText;
  const int pol[3] = {0, 0, 0};
  std::string text =
      Input("4.3 4.3 0", "0 0 0", "strike= 0 90 45\ndip= 45 90 45\nrake= 0 90 90\n", Stations(pol));
  text.replace(text.find("grn=\"GreenFun_dt0100ms/\""), 24,
               "grn=\"SurfaceH500/GreenFun_dt0100ms/\"");
  std::ofstream(root / "CAP_inp_0100.txt") << text;
  platform::LogRecorder quiet;
  QZ_CAP cap;
  EXPECT_GE(cap.Run((root / "CAP_inp_0100.txt").string(), true, -10, -999, -1, nullptr), 0)
      << cap.LastError();
  const std::string log = Slurp(root / "CAP_log_HS0100.txt");
  EXPECT_NE(log.find("Calculate Green function for Hs=10.50, Hr=0.00, X=30.00"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("Can not find"), std::string::npos) << log;
  for (const char* x : {"00300", "00450", "00600"})
    for (char letter : std::string("85b741a630"))
      EXPECT_TRUE(fs::exists(set / "GreenFun_dt0100ms" /
                             (std::string("grn_hs01050hr00000_x") + x + "_" + letter + ".sac")))
          << x << letter;
  // Nothing was written under the depth without the height.
  EXPECT_FALSE(fs::exists(set / "GreenFun_dt0100ms" / "grn_hs01000hr00000_x00300_8.sac"));
  // A computation stopped half way left some components of a distance: the
  // next run makes them again instead of stopping at the first one missing.
  for (const char* letter : {"4", "a", "3"})
    fs::remove(set / "GreenFun_dt0100ms" /
               (std::string("grn_hs01050hr00000_x00300_") + letter + ".sac"));
  QZ_CAP again;
  EXPECT_GE(again.Run((root / "CAP_inp_0100.txt").string(), true, -10, -999, -1, nullptr), 0)
      << again.LastError();
  const std::string second = Slurp(root / "CAP_log_HS0100.txt");
  EXPECT_NE(second.find("Calculate Green function for Hs=10.50, Hr=0.00, X=30.00"),
            std::string::npos)
      << second;
  EXPECT_EQ(second.find("Calculate Green function for Hs=10.50, Hr=0.00, X=45.00"),
            std::string::npos)
      << second;
  EXPECT_EQ(second.find("Can not find"), std::string::npos) << second;
  for (char letter : std::string("85b741a630"))
    EXPECT_TRUE(fs::exists(set / "GreenFun_dt0100ms" /
                           (std::string("grn_hs01050hr00000_x00300_") + letter + ".sac")))
        << letter;
  fs::remove_all(set);
}

namespace {

// The records of MakeRecords as a loaded set, stations ST1..ST3 selected.
std::unique_ptr<QZ_WaveDataSAC> LoadRecords(const fs::path& root) {
  std::vector<std::string> files;
  for (int s = 1; s <= 3; ++s)
    for (char c : std::string("TRZ"))
      files.push_back(
          (root / "sac" / (std::string(kEvent) + "ST" + std::to_string(s) + "_" + c + ".sac"))
              .string());
  auto set = std::make_unique<QZ_WaveDataSAC>();
  if (set->LoadSacFiles(files) != 9) return nullptr;
  return set;
}

// The CAP settings of Input() as the CAP tab leaves them in the object.
void WaveSetParams(QZ_CAP& cap, const fs::path& root, const float mw[3], const float iso[3],
                   const float clvd[3], const float start[3], const float step[3],
                   const int count[3]) {
  cap.SetDefaults(4.3f, -1);
  QZ_CapParams& p = cap.params;
  p.dt = 0.1f, p.duration = 0.6f, p.riseTime = 0.2f;
  p.pnlWindow = 10, p.surfaceWindow = 20, p.pnlShift = 1, p.surfaceShift = 2;
  p.fmThreshold = 0.1f, p.tie = 0.5f;
  p.vpVs = 1.73f, p.mu = 30, p.vP = 6, p.vLove = 3.5f, p.vRayleigh = 3.1f;
  p.powerBody = 1, p.powerSurface = 0.5f, p.weightPnl = 2, p.dofPerSample = 1;
  p.pnlCorners[0] = 0.05f, p.pnlCorners[1] = 0.4f;
  p.surfaceCorners[0] = 0.05f, p.surfaceCorners[1] = 0.3f;
  for (int k = 0; k < 3; ++k) {
    p.mwGrid[k] = mw[k], p.isoGrid[k] = iso[k], p.clvdGrid[k] = clvd[k];
    p.sdrStart[k] = start[k], p.sdrStep[k] = step[k], p.sdrCount[k] = count[k];
  }
  cap.greenFolders[0] = root.string() + "/";
  cap.workingFolder = (root / "work").string() + "/";
  fs::create_directories(root / "work");
}

std::string FmLine(const std::string& txt) {
  const size_t a = txt.find("FM ");
  return a == std::string::npos ? "" : txt.substr(a, txt.find(", rms", a) - a);
}

}  // namespace

// On the loaded set the inversion gives what the full-wave run of an input
// file over the same records gives; a depth scan over 6, 10 and 14 km puts
// the least misfit at the true 10 km (the Green functions of 6 and 14 km are
// computed on the way), with the result names of the run on a set.
TEST_F(CapRun, WaveSetRunEqualsTheFileRunAndFindsTheDepth) {
  MakeRecords(4.3, 0, 30, 60, 40);
  const int pol[3] = {0, 0, 0};
  QZ_CAP file;
  file.workingFolder = root.string() + "/";
  std::ofstream(root / "CAP_inp_0100.txt") << Input(
      "4.0 5.0 0.1", "0 0 0", "strike= 0 350 10\ndip= 10 90 10\nrake= -90 90 10\n", Stations(pol));
  ASSERT_GE(file.RunFullWave((root / "CAP_inp_0100.txt").string(), false, -10), 0)
      << file.LastError();
  const std::string fileTxt = Slurp(root / "CAP_out_HS1000.txt");

  std::unique_ptr<QZ_WaveDataSAC> set = LoadRecords(root);
  ASSERT_TRUE(set);
  QZ_CAP cap;
  const float mw[3] = {4.0f, 5.0f, 0.1f}, zero[3] = {0, 0, 0};
  const float start[3] = {0, 10, -90}, step[3] = {10, 10, 10};
  const int count[3] = {36, 9, 19};
  WaveSetParams(cap, root, mw, zero, zero, start, step, count);
  platform::LogRecorder quiet;
  const std::string model = QZ_CAP::WaveSetModelName(root.string() + "/");
  ASSERT_EQ(model, root.filename().string().substr(root.filename().string().size() - 7));
  double misfit[3] = {};
  const float depths[3] = {6, 10, 14};
  for (int i = 0; i < 3; ++i) {
    ASSERT_GE(cap.RunOnWaveSet(set.get(), depths[i]), 0) << cap.LastError();
    ASSERT_TRUE(cap.lastRun.valid);
    misfit[i] = cap.lastRun.misfit;
  }
  EXPECT_LT(misfit[1], misfit[0]);
  EXPECT_LT(misfit[1], misfit[2]);
  // The Green functions of 14 km were made beside those of 10 km.
  EXPECT_TRUE(fs::exists(root / "GreenFun_dt0100ms" / "grn_hs01400hr00000_x00450_8.sac"));
  ASSERT_GE(cap.RunOnWaveSet(set.get(), 10), 0) << cap.LastError();
  EXPECT_EQ(cap.greenFolders[0], root.string() + "/GreenFun_dt0100ms/");  // kept for the next run
  const fs::path work = root / "work";
  const std::string txt = Slurp(work / ("CAP_out_" + model + "1000.txt"));
  ASSERT_FALSE(txt.empty());
  EXPECT_EQ(FmLine(txt), FmLine(fileTxt)) << txt << fileTxt;
  EXPECT_NEAR(ReadAfter(txt, "rms "), ReadAfter(fileTxt, "rms "),
              1e-6 * std::fabs(ReadAfter(fileTxt, "rms ")));
  EXPECT_NEAR(cap.lastRun.mw, 4.3, 0.05);
  EXPECT_LT(TensorDistance(cap.lastRun.strike, cap.lastRun.dip, cap.lastRun.rake, 30, 60, 40), 0.2);
  EXPECT_NE(txt.find(" MomentTensor = "), std::string::npos) << txt;
  EXPECT_NE(txt.find("\nST1   30.0/020/"), std::string::npos) << txt;
  EXPECT_TRUE(fs::exists(work / ("CAP_log_" + model + "0100.txt")));
  EXPECT_TRUE(fs::exists(work / ("CAP_out_" + model + "1000.lm3")));
  EXPECT_TRUE(fs::exists(work / (model + "100") / "ST2_Z_obs.sac"));
  EXPECT_TRUE(fs::exists(work / (model + "100") / "ST2_T_syn.sac"));
  EXPECT_FALSE(fs::exists(work / (model + "100") / "ST2.sacs"));
  // Unselected stations take no part.
  set->stations[1]->selected = 0;
  ASSERT_GE(cap.RunOnWaveSet(set.get(), 10), 0) << cap.LastError();
  EXPECT_EQ(cap.lastRun.stations, 2);
  EXPECT_EQ(Slurp(work / ("CAP_out_" + model + "1000.txt")).find("\nST2 "), std::string::npos);
}

// A source with isotropic and CLVD parts: Mw and CLVD come back within the
// grid steps, ISO within 0.1, and the deviatoric orientation with them.
TEST_F(CapRun, WaveSetRunRecoversANonDoubleCouple) {
  MakeRecords(4.5, 0.3, 120, 50, -70, 1, 0, 90, 0, 0, -0.2);
  std::unique_ptr<QZ_WaveDataSAC> set = LoadRecords(root);
  ASSERT_TRUE(set);
  QZ_CAP cap;
  const float mw[3] = {4.0f, 5.0f, 0.1f}, iso[3] = {-0.5f, 0.5f, 0.05f},
              clvd[3] = {-0.4f, 0.4f, 0.05f};
  const float start[3] = {100, 30, -90}, step[3] = {5, 5, 5};
  const int count[3] = {9, 9, 9};
  WaveSetParams(cap, root, mw, iso, clvd, start, step, count);
  platform::LogRecorder quiet;
  ASSERT_GE(cap.RunOnWaveSet(set.get(), 10), 0) << cap.LastError();
  const std::string txt = Slurp(fs::path(cap.ResultPath()));
  SCOPED_TRACE(txt);
  EXPECT_NEAR(cap.lastRun.mw, 4.5, 0.05);
  // The full-wave windows taper the Green functions after the filter and the
  // records before it: ISO comes out 0.07 low with three stations.
  EXPECT_NEAR(cap.lastRun.iso, 0.3, 0.1);
  EXPECT_NEAR(cap.lastRun.clvd, -0.2, 0.05);
  EXPECT_NEAR(cap.lastRun.strike, 120, 5.1);
  EXPECT_NEAR(cap.lastRun.dip, 50, 5.1);
  EXPECT_NEAR(cap.lastRun.rake, -70, 5.1);
  EXPECT_GT(cap.lastRun.varianceReduction, 95.0);
}

// What the run refuses, with the reason the user reads: no set, missing
// Green functions that cannot be computed, a set not resampled to the CAP
// interval.
TEST_F(CapRun, WaveSetRunRefusals) {
  MakeRecords(4.3, 0, 30, 60, 40);
  std::unique_ptr<QZ_WaveDataSAC> set = LoadRecords(root);
  ASSERT_TRUE(set);
  const float mw[3] = {4.3f, 4.3f, 0}, zero[3] = {0, 0, 0};
  const float start[3] = {0, 45, 0}, step[3] = {45, 45, 90};
  const int count[3] = {2, 2, 2};
  platform::LogRecorder quiet;
  {
    QZ_CAP cap;
    WaveSetParams(cap, root, mw, zero, zero, start, step, count);
    EXPECT_EQ(cap.RunOnWaveSet(nullptr, 10), -1);
    EXPECT_NE(cap.LastError().find("No waveform set is loaded"), std::string::npos);
    QZ_WaveDataSAC empty;
    EXPECT_EQ(cap.RunOnWaveSet(&empty, 10), -1);
  }
  {
    // A model folder with neither Green functions nor an FK input file.
    QZ_CAP cap;
    WaveSetParams(cap, root, mw, zero, zero, start, step, count);
    fs::create_directories(root / "NoGreen");
    cap.greenFolders[0] = (root / "NoGreen").string() + "/";
    EXPECT_EQ(cap.RunOnWaveSet(set.get(), 10), -1);
    EXPECT_NE(cap.LastError().find("Green function computation failed"), std::string::npos)
        << cap.LastError();
    // The reason says which file was missing.
    EXPECT_NE(cap.LastError().find((root / "NoGreen" / "FK_inp_dt0100ms.txt").string() +
                                   " cannot be opened"),
              std::string::npos)
        << cap.LastError();
    const std::string log = Slurp(root / "work" / "CAP_log_NoGreen0100.txt");
    EXPECT_NE(log.find("Green function computation failed"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(root / "work" / "CAP_out_NoGreen1000.txt"));
  }
  {
    QZ_CAP cap;
    WaveSetParams(cap, root, mw, zero, zero, start, step, count);
    cap.params.dt = 0.2f;
    EXPECT_EQ(cap.RunOnWaveSet(set.get(), 10), -1);
    EXPECT_NE(cap.LastError().find("Unmatched sampling rate in ST1_BHT"), std::string::npos)
        << cap.LastError();
  }
  {
    // 120 stations in the list, three selected with traces: the log says
    // the list is too long, and the three take part.
    QZ_CAP cap;
    WaveSetParams(cap, root, mw, zero, zero, start, step, count);
    for (int i = 0; i < 117; ++i) {
      auto st = std::make_unique<CStationObj>("XX", "N" + std::to_string(i));
      st->selected = 0;
      set->AddStation(std::move(st));
    }
    ASSERT_GE(cap.RunOnWaveSet(set.get(), 10), 0) << cap.LastError();
    EXPECT_EQ(cap.lastRun.stations, 3);
    const std::string model = QZ_CAP::WaveSetModelName(root.string() + "/");
    EXPECT_NE(Slurp(root / "work" / ("CAP_log_" + model + "0100.txt"))
                  .find("number of station, 120, exceeds max., some stations are discarded"),
              std::string::npos);
  }
  EXPECT_EQ(QZ_CAP::WaveSetModelName("C:/models/Layered/"), "Layered");
  EXPECT_EQ(QZ_CAP::WaveSetModelName("/m/Layered/GreenFun_dt0160ms/"), "Layered");
  EXPECT_EQ(QZ_CAP::WaveSetModelName("/m/ab/"), "ab");
  EXPECT_EQ(QZ_CAP::WaveSetModelName("/m/LongModelName/"), "delName");
}

// A station whose records begin far from the event (a begin time of 1e9 s,
// or not finite) has its windows outside its record: it is left out and
// named, and the others still find the source.
TEST_F(CapRun, StationWithItsWindowOutsideItsRecordIsLeftOutAndNamed) {
  const float far[] = {1e9f, -1e9f, std::numeric_limits<float>::infinity()};
  const int pol[3] = {0, 0, 0};
  const std::string grid = "strike= 0 350 10\ndip= 10 90 10\nrake= -90 90 10\n";
  for (float b : far) {
    MakeRecords(4.3, 0, 30, 60, 40);
    for (char c : {'T', 'R', 'Z'}) {
      const fs::path p = root / "sac" / (std::string(kEvent) + "ST3_" + c + ".sac");
      QZ_SacHeader h{};
      double* x = SacReadFileAsDouble(p.c_str(), &h);
      ASSERT_NE(x, nullptr);
      h.b = b;
      ASSERT_EQ(SacWriteFileFromDouble(p.c_str(), &h, x, 1.0f), 0);
      std::free(x);
    }
    QZ_CAP cap;
    const int rc = RunFile(Input("4.0 5.0 0.1", "0 0 0", grid, Stations(pol)), nullptr, &cap);
    const std::string log = Slurp(root / "CAP_log_HS0100.txt");
    ASSERT_GE(rc, 1) << b << "\n" << log;
    EXPECT_NE(log.find("Station " + std::string(kEvent) +
                       "ST3 left out: its window lies "
                       "outside its record"),
              std::string::npos)
        << log;
    std::istringstream lines(Slurp(root / "CAP_out_HS1000.txt"));
    std::string l1, l2;
    std::getline(lines, l1), std::getline(lines, l2);
    int s = 0, d = 0, r = 0;
    float mw = 0;
    ASSERT_EQ(std::sscanf(l2.c_str(), "FM %d %d %d, Mw %f", &s, &d, &r, &mw), 4) << l2;
    EXPECT_NEAR(mw, 4.3, 0.05) << b;
  }
}
