// Periodicity tests of a point series: Schuster's probability against a
// hand sum and its null distribution, the binomial probability against
// GSL, the Schuster spectrum of a semi-diurnal modulation, and the
// binning edge cases of the tidal, hour-of-day, seasonal and KORRECT tables.
#include <gsl/gsl_randist.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "seismicity/PSdata.h"

namespace {
constexpr double kPeriodicityPi = 3.14159265358979323846;

// PeriodicityEvents at the given times (days) with the given tidal phases (degrees).
std::vector<QZ_PsEvent> PeriodicityEvents(const std::vector<double>& t,
                                          const std::vector<double>& phase) {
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

double PeriodicityHeaderValue(const std::string& h, const char* key) {
  const size_t at = h.find(key);
  if (at == std::string::npos) return std::nan("");
  return std::atof(h.c_str() + at + std::char_traits<char>::length(key));
}

void PeriodicityLoadPhases(QZ_PSdata& s, const std::vector<double>& phase) {
  std::vector<double> t(phase.size());
  for (size_t i = 0; i < t.size(); ++i) t[i] = 0.01 * double(i);
  ASSERT_EQ(s.LoadEvents(PeriodicityEvents(t, phase), 2451545.0, 0, "tides", "km", "day", 0, 0,
                         nullptr, 1),
            int(phase.size()));
}
}  // namespace

// Schuster (1897): p = exp(-R^2/N) with R the length of the sum of the unit
// phase vectors; the table's ps, its binomial pb (exactly n+ of N in the
// half -90..90: GSL's binomial density) and its LURR from the bins.
TEST(Periodicity, TidalPhaseTestAgainstHandSumsAndGsl) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-179.9, 179.9);
  struct Case {
    int n;
    double concentration;  // fraction of events drawn near phase 0
  };
  for (const Case c : {Case{50, 0.0}, Case{300, 0.1}, Case{1200, 0.3}}) {
    std::vector<double> phase(size_t(c.n));
    for (double& p : phase)
      p = std::uniform_real_distribution<double>(0, 1)(rng) < c.concentration ? 0.2 * u(rng)
                                                                              : u(rng);
    QZ_PSdata s;
    PeriodicityLoadPhases(s, phase);
    ASSERT_TRUE(s.HasTidalPhases());
    QZ_MultiVarObj t;
    s.TidalPhaseTest(&t, 30.0f);
    ASSERT_EQ(t.columnCount, 3);
    ASSERT_EQ(t.dataRowCount, 12);
    EXPECT_EQ(t.GetVariables()[0].GetName(), "Tidal phase angle");
    EXPECT_EQ(t.GetVariables()[1].GetName(), "Frequency");
    EXPECT_EQ(t.headerCount, 2);
    double C = 0, S = 0;
    int plus = 0;
    for (double p : phase) {
      C += std::cos(p * kPeriodicityPi / 180), S += std::sin(p * kPeriodicityPi / 180);
      if (p > -90 && p < 90) ++plus;
    }
    const double ps = std::exp(-(C * C + S * S) / c.n);
    const double pb = gsl_ran_binomial_pdf(unsigned(plus), 0.5, unsigned(c.n));
    EXPECT_EQ(PeriodicityHeaderValue(t.header[0], "N="), c.n);
    // The header shows three digits.
    EXPECT_NEAR(PeriodicityHeaderValue(t.header[0], "ps="), ps, 0.006 * ps) << t.header[0];
    EXPECT_NEAR(PeriodicityHeaderValue(t.header[0], "pb="), pb, 0.006 * pb) << t.header[0];
    // LURR: the frequencies of -180..0 over those of 0..180 (end bins averaged).
    std::vector<double> bins(12, 0);
    for (double p : phase) bins[size_t(std::floor((p + 180) / 30))] += 1;
    bins[0] = bins[11] = 0.5 * (bins[0] + bins[11]);
    double lo = 0, hi = 0;
    for (int k = 0; k < 6; ++k) lo += bins[size_t(k)], hi += bins[size_t(k + 6)];
    EXPECT_NEAR(PeriodicityHeaderValue(t.header[1], "LURR="), lo / hi, 0.006) << t.header[1];
    double sum = 0;
    for (int k = 0; k < 12; ++k) sum += t.GetColumns()[1][k];
    EXPECT_NEAR(sum, 100.0, 1e-4);  // float working arrays
  }
}

// Under the null hypothesis (uniform phases) Schuster's p is uniform on
// 0..1: 500 seeded catalogues of 400 events, Kolmogorov-Smirnov distance
// below the 1 % critical value 1.628/sqrt(500).
TEST(Periodicity, SchusterProbabilityIsUniformForUniformPhases) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> u(-180, 180);
  std::vector<double> ps;
  for (int k = 0; k < 500; ++k) {
    std::vector<double> phase(400);
    for (double& p : phase) p = u(rng);
    QZ_PSdata s;
    PeriodicityLoadPhases(s, phase);
    QZ_MultiVarObj t;
    s.TidalPhaseTest(&t, 30.0f);
    ps.push_back(PeriodicityHeaderValue(t.header[0], "ps="));
  }
  std::sort(ps.begin(), ps.end());
  double d = 0;
  const double n = double(ps.size());
  for (size_t i = 0; i < ps.size(); ++i)
    d = std::max({d, std::fabs((i + 1) / n - ps[i]), std::fabs(ps[i] - i / n)});
  EXPECT_LT(d, 1.628 / std::sqrt(n));
}

// PeriodicityEvents modulated at 12.42 h (the lunar semi-diurnal tide) over 200 days:
// the Schuster spectrum is least at 0.5175 d.
TEST(Periodicity, SchusterSpectrumFindsSemidiurnalPeriod) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  const double P = 12.42 / 24;
  std::vector<double> t;
  while (t.size() < 4000) {
    const double x = 200 * u(rng);
    if (u(rng) < 0.5 * (1 + 0.6 * std::cos(2 * kPeriodicityPi * x / P))) t.push_back(x);
  }
  std::sort(t.begin(), t.end());
  QZ_PSdata s;
  ASSERT_EQ(s.LoadEvents(PeriodicityEvents(t, {}), 2451545.0, 0, "sd", "km", "day"), 4000);
  QZ_MultiVarObj table;
  ASSERT_TRUE(s.SchusterSpectrum(&table, "0.4, 0.6, +=0.0005", 0, 0));
  ASSERT_EQ(table.columnCount, 4);
  double** c = table.GetColumns();
  int best = 0;
  for (int j = 0; j < table.dataRowCount; ++j)
    if (c[1][j] < c[1][best]) best = j;
  EXPECT_NEAR(c[0][best], 0.5175, 0.0006);
  EXPECT_LT(c[1][best], 1e-20);
  EXPECT_EQ(table.header[0].rfind("p Spectrum of Schuster's test. N=", 0), 0u);
  // The 95 % and 99 % lines: 0.05 P / span and 0.01 P / span.
  const double span = float(t.back() - t.front());
  EXPECT_NEAR(c[2][best], 0.05 * c[0][best] / span, 1e-9);
  EXPECT_NEAR(c[3][best], 0.01 * c[0][best] / span, 1e-9);
  // Too few events: false, the table has its rows.
  QZ_PSdata few;
  few.LoadEvents(PeriodicityEvents({1, 2, 3, 4, 5, 6, 7, 8, 9}, {}), 2451545.0, 0, "few", "km",
                 "day");
  EXPECT_FALSE(few.SchusterSpectrum(&table, "0.4, 0.6, +=0.1", 0, 0));
}

// The binning edges the tables keep, case by case.
TEST(Periodicity, BinningEdgeCases) {
  // An empty series leaves the table as it is.
  {
    QZ_PSdata empty;
    QZ_MultiVarObj t;
    t.Allocate(1, 3);
    t.columnCount = 1;
    t.header[0] = "kept";
    empty.TidalPhaseTest(&t, 30);
    empty.HourOfDayFrequency(&t, 24);
    empty.SeasonalSchusterTest(&t, 12);
    empty.MoonAgeSchusterTest(&t, 15);
    EXPECT_EQ(t.columnCount, 1);
    EXPECT_EQ(t.header[0], "kept");
  }
  // Tidal: a phase of exactly 180 is not counted; 15-degree bins give 24 rows.
  {
    std::vector<double> phase(20, 10.0);
    phase[3] = 180.0;
    QZ_PSdata s;
    PeriodicityLoadPhases(s, phase);
    QZ_MultiVarObj t;
    s.TidalPhaseTest(&t, 15);
    EXPECT_EQ(t.dataRowCount, 24);
    EXPECT_EQ(PeriodicityHeaderValue(t.header[0], "N="), 19);
  }
  // Hour of day: 23:59:59.9 falls into the last bin.
  {
    const double day0 = JulianDayOfDate(2001, 5, 1, 0, 0, 0, 0);
    std::vector<double> times;
    for (int i = 0; i < 11; ++i) times.push_back(i + 0.25);
    times.push_back(11 + (86399.9 / 86400.0));
    QZ_PSdata s;
    s.LoadEvents(PeriodicityEvents(times, {}), day0, 0, "h", "km", "day");
    QZ_MultiVarObj t;
    s.HourOfDayFrequency(&t, 24);
    ASSERT_EQ(t.dataRowCount, 24);
    EXPECT_EQ(t.GetColumns()[1][6], 1.0);  // 11 events at 06:00, the maximum
    EXPECT_NEAR(t.GetColumns()[1][23], 1.0 / 11, 1e-7);
    EXPECT_EQ(t.header[0], "N=12)");
  }
  // Seasonal: day 366 of a leap year counts in N, in no shown bin.
  {
    const double day0 = JulianDayOfDate(2000, 1, 1, 12, 0, 0, 0);
    std::vector<double> times;
    for (int i = 0; i < 12; ++i) times.push_back(30.0 * i + 3);
    times.push_back(365.0);  // 2000/12/31: day 366
    QZ_PSdata s;
    s.LoadEvents(PeriodicityEvents(times, {}), day0, 0, "y", "km", "day");
    QZ_MultiVarObj t;
    s.SeasonalSchusterTest(&t, 12);
    ASSERT_EQ(t.dataRowCount, 12);
    EXPECT_EQ(PeriodicityHeaderValue(t.header[0], "N="), 13);
    double events = 0;
    for (int k = 0; k < 12; ++k) events += t.GetColumns()[1][k] * 30.4;  // rate x days
    EXPECT_NEAR(events, 12, 0.8);
  }
  // KORRECT: a pulse as long as the period counts every event in every
  // row; a step longer than the period gives no rows.
  {
    std::vector<double> times;
    for (int i = 0; i < 40; ++i) times.push_back(0.37 * i);
    QZ_PSdata s;
    s.LoadEvents(PeriodicityEvents(times, {}), 2451545.0, 0, "k", "km", "day");
    QZ_MultiVarObj t;
    ASSERT_TRUE(s.KorrectDensity(&t, 0.5f, 0.5f, 0.01f));
    ASSERT_EQ(t.dataRowCount, 50);
    for (int k = 0; k < 50; ++k) EXPECT_EQ(t.GetColumns()[1][k], 40);
    EXPECT_NEAR(t.GetColumns()[0][25], 180.0, 1e-3);
    ASSERT_TRUE(s.KorrectDensity(&t, 0.5f, 0.1f, 0.6f));
    EXPECT_EQ(t.dataRowCount, 0);
  }
}
