// Cross-correlation differential times (dt.cc) from event waveform sets.
#include <gtest/gtest.h>
#include <omp.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "tests/waveform/wave_test_util.h"
#include "platform/JobControl.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveXcorr.h"

extern char** environ;

namespace {

float DtCcRicker(double t) {
  const double a = M_PI * M_PI * 25.0 * t * t;  // 5 Hz
  return float((1 - 2 * a) * std::exp(-a));
}

struct DtCcStation {
  const char* name;
  float t1, t2;  // picks written in the header (s from the first sample)
  float dP, dS;  // where the phases really arrive, relative to the picks
};

// A set of three components per station: the vertical holds a P wavelet,
// the horizontals an S wavelet (the second one scaled).
void DtCcWriteSet(const std::string& path, int second, float b, float evla,
                  const std::vector<DtCcStation>& stations, std::mt19937& rng) {
  QZ_WaveDataSAC_Ex w;
  w.AllocSacSet(int(stations.size()) * 3);
  const float delta = 0.01f;
  const int npts = 2000;
  std::normal_distribution<float> noise(0, 0.02f);
  for (std::size_t s = 0; s < stations.size(); ++s)
    for (int c = 0; c < 3; ++c) {
      const int k = int(3 * s + c);
      QZ_SacHeader& h = w.sacHeaders[k];
      SacNewHeader(&h, delta, npts, b);
      h.nzyear = 2020;
      h.nzjday = 100;
      h.nzhour = 12;
      h.nzmin = second / 60;
      h.nzsec = second % 60;
      h.nzmsec = 0;
      h.evla = evla;
      h.evlo = 100.0f;
      h.dist = 30;
      h.t1 = stations[s].t1;
      h.t2 = stations[s].t2;
      std::memset(h.kstnm, ' ', 8);
      std::memcpy(h.kstnm, stations[s].name, std::strlen(stations[s].name));
      std::memcpy(h.knetwk, "XX      ", 8);
      const char* cmp[3] = {"BHN     ", "BHE     ", "BHZ     "};
      std::memcpy(h.kcmpnm, cmp[c], 8);
      float* x = static_cast<float*>(std::malloc(sizeof(float) * npts));
      for (int i = 0; i < npts; ++i) {
        const double t = i * delta;
        const double arrive =
            c == 2 ? stations[s].t1 + stations[s].dP : stations[s].t2 + stations[s].dS;
        x[i] = DtCcRicker(t - arrive) * (c == 1 ? 0.7f : 1.0f) + noise(rng);
      }
      w.sacData[k] = x;
    }
  ASSERT_GE(w.WriteSacsFile(path), 0);
}

// Runs a program from its argument list; its exit code, -1 when it cannot run.
int DtCcRunArgs(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The best lag of each trace pair by numpy.correlate: for lags l >= 0 A's
// window stays at its pick and B's slides, for l < 0 the other way round;
// the window energies come from the same correlation of a window with itself.
const char* kDtCcNumpyScript = R"(import sys
try:
    import numpy as np
except ImportError:
    sys.exit(77)
shift, window = int(sys.argv[3]), int(sys.argv[4])
rows = [r.split() for r in open(sys.argv[1]).read().splitlines() if r.strip()]
out = open(sys.argv[2], 'w')
for k in range(0, len(rows), 3):
    pA, pB = int(rows[k][0]), int(rows[k][1])
    a = np.array(rows[k + 1], dtype=np.float64)
    b = np.array(rows[k + 2], dtype=np.float64)
    best, lag = 0.0, 0
    for l in range(max(-pA, -shift), min(shift, pB)):
        wa = a[pA + l:pA + l + window] if l < 0 else a[pA:pA + window]
        wb = b[pB - l:pB - l + window] if l > 0 else b[pB:pB + window]
        xy = np.correlate(wa, wb, 'valid')[0]
        root = np.sqrt(np.correlate(wa, wa, 'valid')[0] * np.correlate(wb, wb, 'valid')[0])
        cc = xy / root if root > 1e-5 else 0.0
        if cc > best:
            best, lag = cc, l
    out.write('%d %.6f\n' % (lag, best))
)";

// A data line of dt.cc in the published layout: station, differential time,
// weight, phase, and nothing else.
struct DtCcLine {
  std::string station;
  double dt = 0, weight = 0;
  char phase = 0;
};
bool DtCcParse(const std::string& line, DtCcLine* d) {
  std::istringstream s(line);
  std::string rest;
  return bool(s >> d->station >> d->dt >> d->weight >> d->phase) && !(s >> rest) &&
         (d->phase == 'P' || d->phase == 'S');
}

}  // namespace

TEST(DtCc, KnownShiftsComeBackAsDifferentialTimesAcrossAMinuteBoundary) {
  wavetest::TempDir dir;
  std::mt19937 rng(11);
  // Event 1 at 12:00:59.90 (reference 12:01:00, first sample 0.1 s later),
  // event 2 at 12:01:30; the catalogue keeps them at 12:01:00.10 and
  // 17:31:30.00 (catalogue time), in a zone 5.5 hours ahead.
  DtCcWriteSet(dir / "a.sacs", 60, 0.1f, 30.0f,
               {{"ST1", 5.0f, 8.0f, 0, 0}, {"ST2", 6.0f, 9.5f, 0, 0}, {"ST3", 4.0f, 7.0f, 0, 0}},
               rng);
  DtCcWriteSet(dir / "b.sacs", 90, 0.0f, 30.01f,
               {{"ST1", 5.2f, 8.1f, 0.05f, -0.08f},
                {"ST2", 6.1f, 9.4f, -0.03f, 0.12f},
                {"ST3", 4.3f, 7.2f, 0.0f, 0.04f}},
               rng);
  std::ofstream(dir / "event.sel") << "20200409 17310010 30.0 100.0 5.0 1.0 0 0 0 7 0\n"
                                      "20200409 17313000 30.01 100.0 5.0 1.0 0 0 0 9 0\n";
  QZ_Cc2DtPar par;
  par.fTzEvt2Sac = 5.5f;
  par.minNumLink = 4;
  ASSERT_EQ(WriteCc2DtInput(dir / "cc_2_dt.inp", par), 1);
  QZ_Cc2DtPar read;
  ASSERT_EQ(ReadCc2DtInput(dir / "cc_2_dt.inp", read), 1);
  EXPECT_FLOAT_EQ(read.fTzEvt2Sac, 5.5f);  // real hours
  EXPECT_EQ(read.minNumLink, 4);
  QZ_WaveXcorr x;
  ASSERT_EQ(
      x.WriteDtCcPairs(dir.path(), {"a.sacs", "b.sacs"}, dir / "event.sel", dir / "dt.cc", read),
      2);
  std::ifstream in(dir / "dt.cc");
  std::string line;
  std::vector<DtCcLine> lines;
  int headers = 0, countP = -1, countS = -1;
  while (std::getline(in, line)) {
    if (line.rfind("! P-phase pairs selected = ", 0) == 0) countP = std::atoi(line.c_str() + 27);
    if (line.rfind("! S-phase pairs selected = ", 0) == 0) countS = std::atoi(line.c_str() + 27);
    if (line.rfind("# 7 9", 0) == 0) {
      // The pair header with its origin-time correction.
      int id1 = 0, id2 = 0;
      double otc = -1;
      ASSERT_EQ(std::sscanf(line.c_str(), "# %d %d %lf", &id1, &id2, &otc), 3) << line;
      EXPECT_EQ(otc, 0.0);
      ++headers;
    }
    if (line.empty() || line[0] == '!' || line[0] == '#') continue;
    DtCcLine d;
    ASSERT_TRUE(DtCcParse(line, &d)) << line;
    lines.push_back(d);
  }
  ASSERT_EQ(headers, 1);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(countP, 3);
  EXPECT_EQ(countS, 3);
  const double pickP[3] = {5.0, 6.0, 4.0}, pickS[3] = {8.0, 9.5, 7.0};
  const double expectP[3] = {5.2 + 0.05, 6.1 - 0.03, 4.3};
  const double expectS[3] = {8.1 - 0.08, 9.4 + 0.12, 7.2 + 0.04};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(lines[2 * s].phase, 'P');
    EXPECT_NEAR(pickP[s] - lines[2 * s].dt, expectP[s], 0.0101) << lines[2 * s].station;
    EXPECT_EQ(lines[2 * s + 1].phase, 'S');
    EXPECT_NEAR(pickS[s] - lines[2 * s + 1].dt, expectS[s], 0.0101) << lines[2 * s + 1].station;
    // The weights are the coefficients of equal wavelets.
    EXPECT_GT(lines[2 * s].weight, 0.9) << lines[2 * s].station;
    EXPECT_LE(lines[2 * s].weight, 1.0) << lines[2 * s].station;
  }
  EXPECT_EQ(lines[0].station, "XXST1");
  // With exactly minNumLink links nothing is written.
  read.minNumLink = 6;
  ASSERT_EQ(
      x.WriteDtCcPairs(dir.path(), {"a.sacs", "b.sacs"}, dir / "event.sel", dir / "dt.cc", read),
      2);
  std::ifstream again(dir / "dt.cc");
  std::stringstream all;
  all << again.rdbuf();
  EXPECT_EQ(all.str().find("# 7 9"), std::string::npos);
  EXPECT_NE(all.str().find("! P-phase pairs selected = 00000000"), std::string::npos);
  // Without the event list nothing is written.
  EXPECT_EQ(x.WriteDtCcPairs(dir.path(), {"a.sacs"}, dir / "none.sel", dir / "dt2.cc", read), 0);
  // A job's Stop ends the run before any pair and writes no dt.cc; a job
  // left alone sees every pair done.
  platform::JobControl job;
  EXPECT_EQ(x.WriteDtCcPairs(dir.path(), {"a.sacs", "b.sacs"}, dir / "event.sel", dir / "dt3.cc",
                             read, &job),
            2);
  EXPECT_EQ(job.Total(), 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "dt3.cc"));
  job.RequestStop();
  EXPECT_THROW(x.WriteDtCcPairs(dir.path(), {"a.sacs", "b.sacs"}, dir / "event.sel", dir / "dt4.cc",
                                read, &job),
               platform::JobStopped);
  EXPECT_FALSE(std::filesystem::exists(dir / "dt4.cc"));
}

// Late picks near the end of short traces: every window stays inside both
// traces, and the lag is that of a direct loop over the same windows.
TEST(DtCc, WindowsStayInsideShortTracesAndLagsMatchADirectLoop) {
  wavetest::TempDir dir;
  std::mt19937 rng(5);
  DtCcWriteSet(dir / "a.sacs", 0, 0.0f, 30.0f, {{"ST1", 19.5f, 19.7f, 0, 0}}, rng);
  DtCcWriteSet(dir / "b.sacs", 10, 0.0f, 30.0f, {{"ST1", 19.4f, 19.6f, 0.03f, 0.02f}}, rng);
  std::ofstream(dir / "event.sel") << "20200409 12000000 30 100 5 1 0 0 0 1 0\n"
                                      "20200409 12001000 30 100 5 1 0 0 0 2 0\n";
  QZ_Cc2DtPar par;
  par.minNumLink = 0;
  par.ccmi = 0.1f;
  QZ_WaveXcorr x;
  ASSERT_EQ(
      x.WriteDtCcPairs(dir.path(), {"a.sacs", "b.sacs"}, dir / "event.sel", dir / "dt.cc", par), 2);
  // The direct loop: the vertical traces, windows clipped to both traces.
  QZ_WaveDataSAC_Ex A, B;
  ASSERT_EQ(A.ReadSacsFile(dir / "a.sacs"), 3);
  ASSERT_EQ(B.ReadSacsFile(dir / "b.sacs"), 3);
  const float* a = A.sacData[2];
  const float* b = B.sacData[2];
  const int n = 2000, shift = 100, window = 200, pA = int(19.5f / 0.01f), pB = int(19.4f / 0.01f);
  double best = 0;
  int lag = 0;
  for (int l = std::max(-pA, -shift); l < std::min(shift, pB); ++l) {
    const int sa = l < 0 ? pA + l : pA, sb = l > 0 ? pB - l : pB;
    const int len = std::min({window, n - sa, n - sb});
    double xy = 0, xx = 0, yy = 0;
    for (int i = 0; i < len; ++i) {
      xy += double(a[sa + i]) * b[sb + i];
      xx += double(a[sa + i]) * a[sa + i];
      yy += double(b[sb + i]) * b[sb + i];
    }
    const double cc = std::sqrt(xx * yy) > 1e-5 ? xy / std::sqrt(xx * yy) : 0;
    if (cc > best) best = cc, lag = l;
  }
  std::ifstream in(dir / "dt.cc");
  std::string line;
  bool seen = false;
  while (std::getline(in, line)) {
    if (line.size() < 2 || line.compare(line.size() - 2, 2, " P") != 0) continue;
    DtCcLine d;
    ASSERT_TRUE(DtCcParse(line, &d)) << line;
    const double t2 = 19.5 - d.dt;
    EXPECT_NEAR(t2, 19.4 - lag * 0.01, 1e-4);
    EXPECT_NEAR(t2, 19.43, 0.0101);
    EXPECT_NEAR(d.weight, best, 1e-3);
    seen = true;
  }
  EXPECT_TRUE(seen);
}

TEST(DtCc, ParallelSumsEqualSerialSums) {
  std::mt19937 rng(2);
  std::normal_distribution<float> g(0, 1);
  for (int n : {0, 1, 7, 4097, 100000}) {
    std::vector<float> x(n), y(n);
    for (int i = 0; i < n; ++i) x[i] = g(rng), y[i] = g(rng);
    double sxy = 1, syy = 2, sxx = 3;  // the accumulators are added to
    const int threads = omp_get_max_threads();
    omp_set_num_threads(4);
    CorrelationSums(x.data(), y.data(), n, &sxy, &syy, &sxx);
    omp_set_num_threads(threads);
    double a = 1, b = 2, c = 3;
    for (int i = 0; i < n; ++i) {
      a += double(x[i]) * y[i];
      b += double(y[i]) * y[i];
      c += double(x[i]) * x[i];
    }
    EXPECT_NEAR(sxy, a, 1e-9 * (1 + std::fabs(a)) * std::sqrt(n + 1.0)) << n;
    EXPECT_NEAR(syy, b, 1e-12 * b * std::sqrt(n + 1.0)) << n;
    EXPECT_NEAR(sxx, c, 1e-12 * c * std::sqrt(n + 1.0)) << n;
  }
}

// Lags and coefficients of dt.cc against numpy.correlate on the same windows
// (Debian python3-numpy; skipped when it is missing).
TEST(DtCc, LagsAndCoefficientsMatchNumpyCorrelate) {
  wavetest::TempDir dir;
  std::mt19937 rng(17);
  const std::vector<DtCcStation> a = {{"ST1", 5.0f, 8.0f, 0, 0},
                                      {"ST2", 6.0f, 9.5f, 0, 0},
                                      {"ST3", 4.0f, 7.0f, 0, 0},
                                      {"ST4", 3.0f, 5.5f, 0, 0}};
  const std::vector<DtCcStation> b = {{"ST1", 5.2f, 8.1f, 0.07f, -0.09f},
                                      {"ST2", 6.1f, 9.4f, -0.04f, 0.13f},
                                      {"ST3", 4.3f, 7.2f, 0.0f, 0.05f},
                                      {"ST4", 3.1f, 5.6f, -0.11f, 0.02f}};
  DtCcWriteSet(dir / "a.sacs", 0, 0.0f, 30.0f, a, rng);
  DtCcWriteSet(dir / "b.sacs", 30, 0.0f, 30.01f, b, rng);
  std::ofstream(dir / "event.sel") << "20200409 12000000 30.0 100.0 5.0 1.0 0 0 0 3 0\n"
                                      "20200409 12003000 30.01 100.0 5.0 1.0 0 0 0 4 0\n";
  QZ_Cc2DtPar par;
  par.minNumLink = 0;
  par.ccmi = 0.05f;
  QZ_WaveXcorr x;
  ASSERT_EQ(
      x.WriteDtCcPairs(dir.path(), {"a.sacs", "b.sacs"}, dir / "event.sel", dir / "dt.cc", par), 2);
  QZ_WaveDataSAC_Ex A, B;
  ASSERT_EQ(A.ReadSacsFile(dir / "a.sacs"), 12);
  ASSERT_EQ(B.ReadSacsFile(dir / "b.sacs"), 12);
  const float delta = A.sacHeaders[0].delta;
  const int shift = int(par.t_shift / delta), window = int(par.t_window / delta);
  {
    std::ofstream w(dir / "windows.txt");
    w.precision(9);
    for (int k = 0; k < 12; ++k) {
      const bool vertical = k % 3 == 2;
      const QZ_SacHeader &ha = A.sacHeaders[k], &hb = B.sacHeaders[k];
      w << int((vertical ? ha.t1 : ha.t2) / ha.delta) << ' '
        << int((vertical ? hb.t1 : hb.t2) / hb.delta) << '\n';
      for (const QZ_WaveDataSAC_Ex* set : {&A, &B}) {
        for (int i = 0; i < set->sacHeaders[k].npts; ++i) w << set->sacData[k][i] << ' ';
        w << '\n';
      }
    }
  }
  std::ofstream(dir / "correlate.py") << kDtCcNumpyScript;
  const std::vector<std::string> tail = {dir / "correlate.py", dir / "windows.txt",
                                         dir / "lags.txt", std::to_string(shift),
                                         std::to_string(window)};
  auto run = [&](const char* python) {
    std::vector<std::string> args = {python};
    args.insert(args.end(), tail.begin(), tail.end());
    return DtCcRunArgs(args);
  };
  int rc = run("/usr/bin/python3");
  if (rc != 0) rc = run("python3");
  if (rc == 77 || rc < 0) GTEST_SKIP() << "python3 with numpy is not installed";
  ASSERT_EQ(rc, 0);
  std::vector<int> lag(12);
  std::vector<double> cc(12);
  {
    std::ifstream in(dir / "lags.txt");
    for (int k = 0; k < 12; ++k) in >> lag[k] >> cc[k];
    ASSERT_TRUE(in);
  }
  std::ifstream in(dir / "dt.cc");
  std::string line;
  int station = 0, seenP = 0, seenS = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '!' || line[0] == '#') continue;
    DtCcLine d;
    ASSERT_TRUE(DtCcParse(line, &d)) << line;
    station = d.station.back() - '1';
    ASSERT_GE(station, 0);
    ASSERT_LT(station, 4);
    const double coefficient = d.weight;
    if (d.phase == 'P') {
      const int k = 3 * station + 2;
      EXPECT_NEAR(A.sacHeaders[k].t1 - d.dt, B.sacHeaders[k].t1 - lag[k] * delta, 1e-4)
          << d.station;
      EXPECT_NEAR(coefficient, cc[k], 1.5e-3) << d.station;
      ++seenP;
    } else {
      // The horizontal with the larger coefficient, the second on a tie.
      const int h = cc[3 * station] > cc[3 * station + 1] ? 0 : 1, k = 3 * station + h;
      EXPECT_NEAR(A.sacHeaders[k].t2 - d.dt, B.sacHeaders[k].t2 - lag[k] * delta, 1e-4)
          << d.station;
      EXPECT_NEAR(coefficient, cc[k], 1.5e-3) << d.station;
      ++seenS;
    }
  }
  EXPECT_EQ(seenP, 4);
  EXPECT_EQ(seenS, 4);
  // The lags are those the wavelets were shifted by (to a sample).
  for (int s = 0; s < 4; ++s) EXPECT_NEAR(-lag[3 * s + 2] * delta, b[s].dP, 0.0101) << s;
}
