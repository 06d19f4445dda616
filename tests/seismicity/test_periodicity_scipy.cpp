// Periodicity statistics and the monthly-count spectrum analysis against
// SciPy and NumPy (Debian python3-scipy): Schuster spectra over trial
// periods, binomial probabilities, the Kolmogorov-Smirnov test of Schuster's
// p under uniform phases, and the eigenvalues of the monthly counts' lag
// covariance; the Omori-law fits of stacked aftershock rates against SciPy's
// curve_fit on the same bins. Skipped when python3 or SciPy is missing. The
// calendar-month counting and the analysis window are checked case by case.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/Rounding.h"
#include "seismicity/PSdata.h"
#include "seismicity/Stati.h"

extern char** environ;

namespace {
constexpr double kPeriodicityScipyPi = 3.14159265358979323846;

int PeriodicityScipyRun(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// One request per run: the first line names it, the numbers follow; the
// answer is one number a line.
const char* kPeriodicityScipyScript = R"(import sys
try:
    import numpy as np
    from scipy import stats
except ImportError:
    sys.exit(77)
f = open(sys.argv[1])
kind = f.readline().strip()
v = [float(x) for x in f.read().split()]
out = []
if kind == "spectrum":
    nt = int(v[0]); t = np.array(v[1:1 + nt]); periods = v[1 + nt:]
    span = np.float32(t[-1] - t[0])
    for P in periods:
        k = np.floor(span / P); stop = t[0] + k * P
        u = t[t <= stop]
        ph = 2 * np.pi * (u - t[0]) / P
        C = np.cos(ph).sum(); S = np.sin(ph).sum()
        out.append(np.exp(-(C * C + S * S) / len(u)))
elif kind == "korrect":
    nt = int(v[0]); t = np.array(v[1:1 + nt]); P, pulse, step = v[1 + nt:4 + nt]
    for k in range(int(P / step)):
        h = float(np.float32(step) * np.float32(k))
        d = t - (t[0] + h)
        out.append(int((d - P * np.floor(d / P) < pulse).sum()))
elif kind == "binom":
    for i in range(0, len(v), 2):
        out.append(stats.binom.pmf(int(v[i + 1]), int(v[i]), 0.5))
elif kind == "ks":
    out.append(stats.kstest(np.array(v), "uniform").pvalue)
elif kind == "omori":
    from scipy.optimize import curve_fit
    n = int(v[0]); c = v[1]; p = v[2]; t = np.array(v[3:3 + n]); y = np.array(v[3 + n:3 + 2 * n])
    k, _ = curve_fit(lambda x, K, q: K * (x + c) ** (-q), t, y, p0=[y.mean(), 0.95], maxfev=20000)
    f, _ = curve_fit(lambda x, K, cc: K * (x + cc) ** (-p), t, y, p0=[y.mean(), 0.1],
                     bounds=([0, 1e-6], [np.inf, 10]), xtol=1e-14, ftol=1e-14, gtol=1e-14)
    out = [k[0], k[1], f[0], f[1]]
elif kind == "ssa":
    L = int(v[0]); x = np.array(v[1:], dtype=np.float64); K = len(x) - L
    X = np.array([[x[i + j] for j in range(K)] for i in range(L)])
    out = sorted(np.linalg.eigvalsh(X @ X.T), reverse=True)
with open(sys.argv[2], "w") as g:
    for o in out:
        g.write("%.17g\n" % o)
)";

// The answer of the script to a request, empty when SciPy is missing
// (skipped flags it).
std::vector<double> PeriodicityScipy(const std::string& kind, const std::vector<double>& values,
                                     bool& skipped) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() /
                       ("lv_periodicity_scipy_" + std::to_string(::getpid()) + "_" + kind);
  fs::create_directories(dir);
  const std::string script = (dir / "check.py").string(), in = (dir / "in.txt").string(),
                    out = (dir / "out.txt").string();
  std::ofstream(script) << kPeriodicityScipyScript;
  {
    std::ofstream f(in);
    f.precision(17);
    f << kind << "\n";
    for (double v : values) f << v << "\n";
  }
  int rc = PeriodicityScipyRun({"/usr/bin/python3", script, in, out});
  if (rc < 0) rc = PeriodicityScipyRun({"python3", script, in, out});
  std::vector<double> answer;
  skipped = rc == 77 || rc < 0;
  if (rc == 0) {
    std::ifstream f(out);
    for (double v; f >> v;) answer.push_back(v);
  }
  fs::remove_all(dir);
  return answer;
}

std::vector<QZ_PsEvent> PeriodicityScipyEvents(const std::vector<double>& t,
                                               const std::vector<double>& phase = {}) {
  std::vector<QZ_PsEvent> ev(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    ev[i].time = float(t[i]);
    ev[i].magnitude = 3.0f;
    ev[i].x = double(i % 7);
    ev[i].y = double(i % 5);
    ev[i].tidalPhase = phase.empty() ? 0.0f : float(phase[i]);
  }
  return ev;
}

double PeriodicityScipyHeader(const std::string& h, const char* key) {
  const size_t at = h.find(key);
  if (at == std::string::npos) return std::nan("");
  return std::atof(h.c_str() + at + std::char_traits<char>::length(key));
}
}  // namespace

// Schuster's p over 400 trial periods of a catalogue modulated at the M2
// tide, period by period against NumPy on the same (float) times.
TEST(PeriodicityScipy, SchusterSpectrumMatchesNumpy) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> t;
  while (t.size() < 1500) {
    const double x = 90 * u(rng);
    if (u(rng) < 0.5 * (1 + 0.4 * std::cos(2 * kPeriodicityScipyPi * x / 0.5175))) t.push_back(x);
  }
  std::sort(t.begin(), t.end());
  QZ_PSdata s;
  ASSERT_EQ(s.LoadEvents(PeriodicityScipyEvents(t), 2451545.0, 0, "m2", "km", "day"), 1500);
  QZ_MultiVarObj table;
  ASSERT_TRUE(s.SchusterSpectrum(&table, "0.3, 0.7, +=0.001", 0, 0));
  double** c = table.GetColumns();
  std::vector<double> request{double(t.size())};
  for (double x : t) request.push_back(double(float(x)));
  for (int j = 0; j < table.dataRowCount; ++j) request.push_back(c[0][j]);
  bool skipped = false;
  const std::vector<double> p = PeriodicityScipy("spectrum", request, skipped);
  if (skipped) GTEST_SKIP() << "python3 with SciPy is not installed";
  ASSERT_EQ(int(p.size()), table.dataRowCount);
  ASSERT_GE(table.dataRowCount, 400);
  for (int j = 0; j < table.dataRowCount; ++j) {
    // p spans many decades: compared as -ln p.
    const double a = -std::log(c[1][j]), b = -std::log(p[size_t(j)]);
    EXPECT_NEAR(a, b, 1e-5 * std::max(1.0, b)) << "T=" << c[0][j];
  }
}

// The KORRECT pulse counts per phase shift of a semi-diurnal catalogue
// against NumPy on the same times; the densest shift sits where the events
// cluster.
TEST(PeriodicityScipy, KorrectDensityMatchesNumpy) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> u(0, 1);
  const double P = double(0.5175f);
  std::vector<double> t;
  while (t.size() < 2000) {
    const double x = 60 * u(rng);
    if (u(rng) < 0.5 * (1 + 0.8 * std::cos(2 * kPeriodicityScipyPi * x / P)))
      t.push_back(double(float(x)));
  }
  std::sort(t.begin(), t.end());
  QZ_PSdata s;
  ASSERT_EQ(s.LoadEvents(PeriodicityScipyEvents(t), 2451545.0, 0, "k", "km", "day"), 2000);
  const float pulse = 0.125f, step = 0.0078125f;
  QZ_MultiVarObj table;
  ASSERT_TRUE(s.KorrectDensity(&table, float(P), pulse, step));
  std::vector<double> request{double(t.size())};
  for (double x : t) request.push_back(x);
  request.push_back(P), request.push_back(pulse), request.push_back(step);
  bool skipped = false;
  const std::vector<double> ref = PeriodicityScipy("korrect", request, skipped);
  if (skipped) GTEST_SKIP() << "python3 with SciPy is not installed";
  ASSERT_EQ(int(ref.size()), table.dataRowCount);
  ASSERT_EQ(table.dataRowCount, 66);
  double** c = table.GetColumns();
  for (int k = 0; k < table.dataRowCount; ++k) EXPECT_EQ(c[1][k], ref[size_t(k)]) << k;
  // Events cluster at phase 0 of the first event's cycle: a window of a
  // quarter period centred there (shift P - pulse/2) holds the most events.
  int best = 0;
  for (int k = 0; k < table.dataRowCount; ++k)
    if (c[1][k] > c[1][best]) best = k;
  const double phase = c[0][best];
  const double expected = 360.0 * (1 - 0.5 * pulse / P) - 360.0 * (t[0] / P - std::floor(t[0] / P));
  const double diff = std::remainder(phase - expected, 360.0);
  EXPECT_LT(std::fabs(diff), 30.0) << phase << " " << expected;
}

// The binomial probability of n+ of N phases in the loading half against
// scipy.stats.binom.pmf over a table of counts, and its header value in the
// tidal-phase test.
TEST(PeriodicityScipy, BinomialProbabilityMatchesScipy) {
  const std::vector<std::pair<int, int>> cases = {{10, 5},     {10, 0},      {10, 10},
                                                  {57, 20},    {300, 150},   {300, 171},
                                                  {1200, 640}, {3000, 1460}, {3000, 1600}};
  std::vector<double> request;
  for (const auto& [n, k] : cases) request.push_back(n), request.push_back(k);
  bool skipped = false;
  const std::vector<double> ref = PeriodicityScipy("binom", request, skipped);
  if (skipped) GTEST_SKIP() << "python3 with SciPy is not installed";
  ASSERT_EQ(ref.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const double p = QZ_Stati::BinomialProbability(cases[i].first, cases[i].second, 0.5f);
    EXPECT_NEAR(p, ref[i], 1e-9 * ref[i] + 1e-300) << cases[i].first << " " << cases[i].second;
  }
  // 640 of 1200 phases in -90 .. 90.
  std::vector<double> phase, t;
  for (int i = 0; i < 1200; ++i) {
    const double f = (i + 0.5) / 1200;
    const double back = 91 + 178 * f;  // the other half, -180 .. -90 and 90 .. 180
    phase.push_back(i < 640 ? -89 + 178 * f : back > 180 ? back - 360 : back);
    t.push_back(0.01 * i);
  }
  QZ_PSdata s;
  ASSERT_EQ(s.LoadEvents(PeriodicityScipyEvents(t, phase), 2451545.0, 0, "b", "km", "day", 0, 0,
                         nullptr, 1),
            1200);
  QZ_MultiVarObj table;
  s.TidalPhaseTest(&table, 30.0f);
  const double pb = PeriodicityScipyHeader(table.header[0], "pb=");
  EXPECT_NEAR(pb, ref[6], 0.006 * ref[6]) << table.header[0];
}

// Under uniform phases Schuster's p of 500 seeded catalogues is uniform:
// SciPy's Kolmogorov-Smirnov test does not reject it at 1 %.
TEST(PeriodicityScipy, SchusterProbabilityPassesScipyKsTest) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> u(-180, 180);
  std::vector<double> ps;
  for (int k = 0; k < 500; ++k) {
    std::vector<double> phase(300), t(300);
    for (int i = 0; i < 300; ++i) phase[size_t(i)] = u(rng), t[size_t(i)] = 0.01 * i;
    QZ_PSdata s;
    s.LoadEvents(PeriodicityScipyEvents(t, phase), 2451545.0, 0, "u", "km", "day", 0, 0, nullptr,
                 1);
    QZ_MultiVarObj table;
    s.TidalPhaseTest(&table, 30.0f);
    ps.push_back(PeriodicityScipyHeader(table.header[0], "ps="));
  }
  bool skipped = false;
  const std::vector<double> ks = PeriodicityScipy("ks", ps, skipped);
  if (skipped) GTEST_SKIP() << "python3 with SciPy is not installed";
  ASSERT_EQ(ks.size(), 1u);
  EXPECT_GT(ks[0], 0.01);
  // A concentrated catalogue is rejected: its p values sit near 0.
  std::vector<double> low(ps.size());
  for (size_t i = 0; i < ps.size(); ++i) low[i] = 0.05 * ps[i];
  const std::vector<double> ks2 = PeriodicityScipy("ks", low, skipped);
  ASSERT_EQ(ks2.size(), 1u);
  EXPECT_LT(ks2[0], 1e-6);
}

// The analysis window of N months.
TEST(MonthlySsa, WindowOfTheMonthCount) {
  const std::vector<std::pair<int, int>> cases = {{30, 13}, {6, 1},    {5, 0},
                                                  {40, 18}, {100, 24}, {120, 24}};
  for (const auto& [n, w] : cases) EXPECT_EQ(QZ_PSdata::MonthlySsaWindow(n), w) << n;
}

// Calendar months in the series' zone: empty months are rows of 0, an event
// at 00:00 of a month's first day counts in the month before, the month of
// the last event is stored, unselected rows are not counted.
TEST(MonthlySsa, CalendarMonthCounts) {
  const float zone = 9;
  const double jd0 = JulianDayOfDate(2010, 1, 1, 0, 0, 0, zone);
  auto at = [&](int m, int d, int h) { return JulianDayOfDate(2010, m, d, h, 0, 0, zone) - jd0; };
  const std::vector<double> t = {at(1, 5, 3),  at(1, 20, 12), at(3, 1, 0),
                                 at(3, 10, 6), at(5, 2, 1),   at(5, 20, 1)};
  QZ_PSdata s;
  ASSERT_EQ(s.LoadEvents(PeriodicityScipyEvents(t), jd0, zone, "cal", "km", "day"), 6);
  const int tc = s.timeColumn;
  s.axisMin[size_t(tc)] = 0;
  s.axisMax[size_t(tc)] = float(t.back());
  std::vector<float> counts, times;
  double b0 = 0;
  int y0 = 0, m0 = 0;
  ASSERT_EQ(s.MonthlyCounts(counts, times, b0, y0, m0), 5);
  EXPECT_EQ(counts, (std::vector<float>{2, 1, 1, 0, 2}));
  EXPECT_EQ(times, (std::vector<float>{15, 46, 74, 105, 135}));
  EXPECT_DOUBLE_EQ(b0, jd0);
  EXPECT_EQ(y0, 2010);
  EXPECT_EQ(m0, 1);
  // A time axis from mid-February starts in February and skips January.
  s.axisMin[size_t(tc)] = float(at(2, 15, 0));
  ASSERT_EQ(s.MonthlyCounts(counts, times, b0, y0, m0), 4);
  EXPECT_EQ(counts, (std::vector<float>{1, 1, 0, 2}));
  EXPECT_EQ(m0, 2);
  // An empty series counts nothing and the analysis leaves the table.
  QZ_PSdata empty;
  QZ_MultiVarObj table;
  EXPECT_EQ(empty.MonthlyCountSSA(&table, 0), 0);
  EXPECT_EQ(table.columnCount, 0);
}

// Ten years of monthly counts with a yearly cycle: the eigenvalues of the
// lag covariance equal NumPy's, the components add up to the counts, and
// the contributions to 100 %.
TEST(MonthlySsa, ComponentsAgainstNumpy) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0, 1);
  const double jd0 = JulianDayOfDate(2000, 1, 1, 0, 0, 0, 0);
  std::vector<double> t;
  // 120 months, the last one holding the last event.
  for (int month = 0; month < 120; ++month) {
    const int y = 2000 + month / 12, m = month % 12 + 1;
    const double start = JulianDayOfDate(y, m, 1, 0, 0, 0, 0) - jd0;
    const int n = 20 + int(10 * std::sin(2 * kPeriodicityScipyPi * month / 12.0)) + int(6 * u(rng));
    for (int k = 0; k < n; ++k) t.push_back(start + 0.5 + 27 * (k + u(rng)) / n);
  }
  std::sort(t.begin(), t.end());
  QZ_PSdata s;
  ASSERT_EQ(s.LoadEvents(PeriodicityScipyEvents(t), jd0, 0, "ten years", "km", "day"),
            int(t.size()));
  s.axisMin[size_t(s.timeColumn)] = 0;
  s.axisMax[size_t(s.timeColumn)] = float(t.back());
  QZ_MultiVarObj table;
  table.child = std::make_unique<QZ_MultiVarObj>();
  const int L = s.MonthlyCountSSA(&table, 1);
  ASSERT_EQ(L, 2 * 12);  // 2 RoundToInt(2.5 ln 120)
  EXPECT_EQ(table.header[0], "SSA component, N=120, M=24");
  ASSERT_EQ(table.columnCount, L + 2);
  double** c = table.GetColumns();
  std::vector<double> request{double(L)};
  for (int i = 0; i < 120; ++i) {
    double sum = 0;
    for (int k = 0; k < L; ++k) sum += c[k + 2][i];
    EXPECT_NEAR(sum, c[1][i], 1e-3 * std::max(1.0, c[1][i])) << i;
    request.push_back(c[1][i]);
  }
  EXPECT_DOUBLE_EQ(c[0][0], 15.0);
  EXPECT_DOUBLE_EQ(c[0][119], JulianDayOfDate(2009, 12, 1, 0, 0, 0, 0) - jd0 + 15);
  QZ_MultiVarObj& eig = *table.child;
  ASSERT_EQ(eig.columnCount, 4);
  EXPECT_NEAR(eig.GetColumns()[3][L - 1], 100.0, 1e-3);
  bool skipped = false;
  const std::vector<double> ref = PeriodicityScipy("ssa", request, skipped);
  if (skipped) GTEST_SKIP() << "python3 with SciPy is not installed";
  ASSERT_EQ(int(ref.size()), L);
  for (int k = 0; k < L; ++k)
    EXPECT_NEAR(eig.GetColumns()[1][k], ref[size_t(k)], 1e-4 * ref[0]) << k;
}

// Aftershocks of 50 main events simulated from the Omori-Utsu law (p = 1.1,
// c = 0.05 d), stacked in 200 bins over 2 days: the kit's fits with c fixed
// (K, p) and with p fixed (K, c) of the stacked rates against SciPy's
// curve_fit on the same bins, to 1e-3.
TEST(PeriodicityScipy, StackedOmoriFitsMatchCurveFit) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  const double kC = 0.05, kP = 1.1, q = 1 - kP;
  std::vector<std::pair<double, float>> ev;
  for (int k = 0; k < 50; ++k) {
    const double t0 = 30.0 * k + 1;
    ev.push_back({t0, 7.2f});
    const double a = std::pow(kC, q), b = std::pow(2.5 + kC, q);
    for (int j = 0; j < 300; ++j)
      ev.push_back({t0 + std::pow(a + u(rng) * (b - a), 1 / q) - kC, 3.0f});
  }
  std::sort(ev.begin(), ev.end());
  std::vector<QZ_PsEvent> events(ev.size());
  for (size_t i = 0; i < ev.size(); ++i) {
    events[i].time = float(ev[i].first);
    events[i].magnitude = ev[i].second;
    events[i].x = 1, events[i].y = 1;
  }
  QZ_PSdata s;
  ASSERT_EQ(s.LoadEvents(events, 2451545.0, 0, "omori", "km", "day"), int(ev.size()));
  QZ_PSdataOptions& o = s.options;
  o.mainMcMin = 7.0f, o.mainMcMax = 9.0f;
  o.stackTimeMax = 2.0f, o.stackGrids = 200;
  o.omoriModel = 2, o.omoriN0 = 0, o.omoriC = 0.05f, o.omoriP = 1.0f;
  o.distanceMin = 0, o.distanceMax = 100;
  QZ_MultiVarObj table;
  ASSERT_EQ(s.StackForeAftershocks(&table, false, nullptr), 50);
  ASSERT_EQ(table.dataRowCount, 400);
  double** c = table.GetColumns();
  std::vector<float> tb(200), rb(200);
  std::vector<double> request{200, kC, kP};
  for (int r = 0; r < 200; ++r) {
    tb[size_t(r)] = float(c[0][200 + r]), rb[size_t(r)] = float(c[1][200 + r]);
    request.push_back(double(tb[size_t(r)]));
  }
  for (float y : rb) request.push_back(double(y));
  QZ_OmoriPar fixedC;
  fixedC.c = kC;
  QZ_Stati::FitOmoriFixedC(tb.data(), rb.data(), 0, 200, &fixedC, 0);
  QZ_OmoriPar fixedP;
  fixedP.p = kP;
  QZ_Stati::FitOmoriFixedP(tb.data(), rb.data(), 0, 200, &fixedP, 0);
  bool skipped = false;
  const std::vector<double> sp = PeriodicityScipy("omori", request, skipped);
  if (skipped) GTEST_SKIP() << "python3 with SciPy is not installed";
  ASSERT_EQ(sp.size(), 4u);
  EXPECT_NEAR(fixedC.K, sp[0], 1e-3 * sp[0]);
  EXPECT_NEAR(fixedC.p, sp[1], 1e-3);
  EXPECT_NEAR(fixedP.K, sp[2], 1e-3 * sp[2]);
  EXPECT_NEAR(fixedP.c, sp[3], 1e-3);
  // And the simulated law within the fits' half-widths (c fixed: p).
  EXPECT_NEAR(fixedC.p, kP, std::max(fixedC.dp, 0.03));
  EXPECT_EQ(fixedC.dc, 0.0);
  EXPECT_EQ(fixedP.dp, 0.0);
}
