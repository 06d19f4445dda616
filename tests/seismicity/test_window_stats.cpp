// The moving-window records of a point series and their table: the window
// loop (a last window moved back to end at the last event), the basic
// estimators against hand sums and the Aki-Utsu b of a binned
// Gutenberg-Richter sample, the tidal counts on the edges of the half
// cycles, and the table columns of the statistics that are on.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "platform/JobControl.h"
#include "seismicity/Fract.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/SelfExciteExt.h"

namespace {

// n events one day apart; magnitudes from a Gutenberg-Richter law with b = 1
// above Mc - 0.125, rounded to 0.25 (Mc = 1 of the series' defaults).
std::vector<QZ_PsEvent> WindowStatsCatalogue(int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<QZ_PsEvent> ev(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double m = 0.875 - std::log10(1.0 - u(rng));
    ev[std::size_t(i)].time = float(i);
    ev[std::size_t(i)].magnitude = float(std::round(m * 4) / 4);
  }
  return ev;
}

}  // namespace

TEST(WindowStats, WindowLoopMovesTheLastWindowBack) {
  QZ_PSdata s;
  s.LoadEvents(WindowStatsCatalogue(100, 1), 0, 0, "t", "km", "day");
  struct Case {
    int first, last, size, step;
    std::vector<std::pair<int, int>> windows;
  } cases[] = {
      {0, 99, 40, 30, {{0, 39}, {30, 69}, {60, 99}}},
      {0, 99, 40, 50, {{0, 39}, {50, 89}, {60, 99}}},
      {0, 500, 50, 50, {{0, 49}, {50, 99}}},  // last clipped to the last event
      {10, 40, 40, 5, {}},                    // fewer events than the size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    ASSERT_EQ(s.ComputeWindows(c.first, c.last, c.size, c.step, 1, 1), int(c.windows.size()));
    ASSERT_EQ(s.windowList.size(), c.windows.size());
    for (std::size_t k = 0; k < c.windows.size(); ++k) {
      EXPECT_EQ(s.windowList[k].first, c.windows[k].first) << k;
      EXPECT_EQ(s.windowList[k].last, c.windows[k].second) << k;
    }
  }
  // Without clear the records are appended.
  s.ComputeWindows(0, 99, 40, 30, 1, 1);
  EXPECT_EQ(s.ComputeWindows(0, 99, 40, 30, 1, 0), 3);
  EXPECT_EQ(s.windowList.size(), 6u);
}

TEST(WindowStats, BasicStatisticsAgainstHandSumsAndAkiUtsu) {
  const int n = 4000;
  QZ_PSdata s;
  s.LoadEvents(WindowStatsCatalogue(n, 7), 0, 0, "t", "km", "day");
  QZ_MFdist* mf = s.GetMFdist();
  ASSERT_FLOAT_EQ(mf->Mc, 1.0f);
  s.dMSetting = 0.25f;  // the sample's magnitude step
  QZ_WindowStats w;
  ASSERT_EQ(s.WindowBasicStats(0, n - 1, w), 1);
  const double* m = s.GetColumn(s.magnitudeColumn);
  double sum = 0, energy = 0;
  int used = 0;
  for (int i = 0; i < n; ++i)
    if (m[i] >= 1.0) sum += m[i] - 1.0 + 0.125, energy += std::pow(10.0, 1.5 * m[i]), ++used;
  const double D = n - 1;
  EXPECT_EQ(w.count, used);
  EXPECT_NEAR(w.stats[0].b, used / D, 1e-9);
  EXPECT_NEAR(w.stats[1].b / (energy / D), 1.0, 1e-9);
  const double b = used / (std::log(10.0) * sum);
  EXPECT_NEAR(w.stats[2].b, b, 1e-9);
  // Aki (1965): the standard error b / sqrt(n).
  EXPECT_NEAR(w.stats[2].sigmaB, b / std::sqrt(double(used)), 1e-12);
  EXPECT_NEAR(w.stats[2].a, std::log10(double(used)) + b, 1e-9);
  // The sample's b is 1: the binned estimate within three standard errors,
  // the least-squares slope of the cumulative counts close to it.
  EXPECT_NEAR(w.stats[2].b, 1.0, 3 * w.stats[2].b / std::sqrt(double(used)));
  EXPECT_NEAR(w.stats[3].b, 1.0, 0.15);
  EXPECT_NEAR(w.stats[4].b, D / std::pow(10.0, w.stats[2].a - w.stats[2].b * 6.0), 1e-6);
  EXPECT_GT(w.stats[5].b, 0);
  EXPECT_TRUE(std::isfinite(w.stats[6].b));
  const float params[5] = {1, 1.5f, 1, 0.25f, 6};
  for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(w.params[k], params[k]);

  // Every magnitude exactly Mc: all counted (Mc belongs to the window).
  std::vector<QZ_PsEvent> flat = WindowStatsCatalogue(20, 3);
  for (QZ_PsEvent& e : flat) e.magnitude = 1.0f;
  QZ_PSdata f;
  f.LoadEvents(flat, 0, 0, "t", "km", "day");
  f.GetMFdist()->Mc = 1.0f;
  f.dMSetting = 0.25f;
  QZ_WindowStats wf;
  f.WindowBasicStats(0, 19, wf);
  EXPECT_EQ(wf.count, 20);
  EXPECT_NEAR(wf.stats[2].b, 20 / (std::log(10.0) * 20 * 0.125), 1e-9);
}

namespace {
// Binned Gutenberg-Richter magnitudes with b = 1 from Mc = 1 in steps of dm.
std::vector<QZ_PsEvent> WindowStatsBinned(int n, double dm, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<QZ_PsEvent> ev(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double m = 1 - dm / 2 - std::log10(1.0 - u(rng));
    ev[std::size_t(i)].time = float(i);
    ev[std::size_t(i)].magnitude = float(std::round(m / dm) * dm);
  }
  return ev;
}

// The magnitudes of the catalogue sample, one event a day.
std::vector<QZ_PsEvent> WindowStatsSample() {
  std::vector<QZ_PsEvent> ev;
  std::ifstream in(std::string(LV_SAMPLES) + "/catalogue/japan_ne_1990_2007.eqt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() < 10 || !std::isdigit(static_cast<unsigned char>(f[0][0]))) continue;
    QZ_PsEvent e;
    e.time = float(ev.size());
    e.magnitude = std::strtof(f[9].c_str(), nullptr);
    ev.push_back(e);
  }
  return ev;
}
}  // namespace

TEST(WindowStats, BValuesTakeTheMagnitudeStepTheStatisticsShow) {
  // The moving windows and the summary use dM of the statistics (dMSetting).
  // References: the true b of binned samples (within three of Aki's
  // standard errors) and tests/scripts/aki_utsu_b.py on the catalogue sample
  // at Mc 4.5 (b = 0.937832 with dM 0.1, 0.846440 with dM 0.2).
  struct Case {
    const char* name;
    std::vector<QZ_PsEvent> events;
    float mc, dm;
    double b, tolerance;  // a tolerance of 0: three standard errors
  };
  const std::vector<QZ_PsEvent> sample = WindowStatsSample();
  ASSERT_EQ(sample.size(), 1949u);
  const Case cases[] = {
      {"binned 0.1", WindowStatsBinned(20000, 0.1, 11), 1.0f, 0.1f, 1.0, 0},
      {"binned 0.2", WindowStatsBinned(20000, 0.2, 12), 1.0f, 0.2f, 1.0, 0},
      {"sample dM 0.1", sample, 4.5f, 0.1f, 0.937832, 2e-5},
      {"sample dM 0.2", sample, 4.5f, 0.2f, 0.846440, 2e-5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QZ_PSdata s;
    s.LoadEvents(c.events, 0, 0, "t", "km", "day");
    s.GetMFdist()->Mc = c.mc;
    s.GetMFdist()->Mtr = 10;  // the summary counts every event
    s.dMSetting = c.dm;
    const int n = s.GetRowCount();
    QZ_WindowStats w, sum;
    ASSERT_EQ(s.WindowBasicStats(0, n - 1, w), 1);
    s.BValueSummary(0, n - 1, sum);
    const double tol = c.tolerance > 0 ? c.tolerance : 3 * c.b / std::sqrt(double(w.count));
    EXPECT_NEAR(w.stats[2].b, c.b, tol);
    EXPECT_NEAR(sum.stats[3].b, c.b, tol);
    EXPECT_FLOAT_EQ(w.params[3], c.dm);
  }
}

TEST(WindowStats, TidalCountsOnTheHalfCycleEdges) {
  // Ten phases of 0 (non-positive), -90 and 90 (not in the half cycle
  // around 0) and 45.
  const float phases[] = {0, 0, 0, -90, 90, 90, 45, 45, 45, 45, 45, 45};
  std::vector<QZ_PsEvent> ev = WindowStatsCatalogue(12, 5);
  for (std::size_t i = 0; i < ev.size(); ++i) ev[i].tidalPhase = phases[i];
  QZ_PSdata s;
  s.LoadEvents(ev, 0, 0, "t", "km", "day", 0, 0, nullptr, 1);
  double logP = 0, ratio = 0, pb = 0;
  ASSERT_EQ(s.TidalPhaseStats(0, 12, &logP, &ratio, &pb), 1);
  double C = 0, S = 0;
  for (float p : phases) C += std::cos(p * M_PI / 180), S += std::sin(p * M_PI / 180);
  EXPECT_NEAR(logP, std::log10(std::exp(-(C * C + S * S) / 12)), 1e-9);
  EXPECT_NEAR(ratio, 4 / (8 + 0.1), 1e-9);  // N- = three zeros and -90
  // Nh = 9 of 12 at one half: the binomial probability C(12, 9) / 2^12.
  EXPECT_NEAR(pb, 220.0 / 4096, 1e-6);
  // Fewer than 10 events, and a series without phases: the defaults.
  EXPECT_EQ(s.TidalPhaseStats(0, 9, &logP, &ratio), 0);
  EXPECT_EQ(logP, 0);
  EXPECT_EQ(ratio, -1);
  QZ_PSdata plain;
  plain.LoadEvents(ev, 0, 0, "t", "km", "day");
  EXPECT_EQ(plain.TidalPhaseStats(0, 12, &logP, &ratio), 0);
}

TEST(WindowStats, TableHoldsTheStatisticsThatAreOn) {
  QZ_PSdata s;
  s.LoadEvents(WindowStatsCatalogue(1000, 11), 0, 0, "t", "km", "day");
  QZ_MultiVarObj table;
  EXPECT_EQ(s.WindowStatsTable(&table), 0);  // no windows yet
  for (QZ_StatItem& it : s.statItems) it.on = 0;
  s.statItems[1].on = s.statItems[2].on = s.statItems[4].on = 1;
  ASSERT_EQ(s.MovingWindows(200, 100, 1), 9);
  ASSERT_EQ(s.windowList.size(), 9u);
  ASSERT_EQ(s.WindowStatsTable(&table), 4);
  EXPECT_EQ(table.columnCount, 4);
  EXPECT_EQ(table.dataRowCount, 9);
  QZ_Var1D* v = table.GetVariables();
  EXPECT_EQ(v[0].GetName(), "Time, day");
  EXPECT_EQ(v[1].GetName(), "V_AQ");
  EXPECT_EQ(v[2].GetName(), "B_ML");
  EXPECT_EQ(v[3].GetName(), "TR_ML");
  double** c = table.GetColumns();
  for (int i = 0; i < 9; ++i) {
    const QZ_WindowStats& w = s.windowList[std::size_t(i)];
    EXPECT_DOUBLE_EQ(c[0][i], (w.first + w.last) / 2);  // one event a day from 0
    EXPECT_DOUBLE_EQ(c[1][i], std::log10(w.stats[1].b));
    EXPECT_DOUBLE_EQ(c[2][i], w.stats[2].b);
    EXPECT_DOUBLE_EQ(c[3][i], w.stats[4].b);
  }
}

TEST(WindowStats, ClusteringAndEtasGroupsLeaveTheSeriesModelAlone) {
  std::vector<QZ_PsEvent> ev = WindowStatsCatalogue(300, 13);
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> u(0.0, 20.0);
  for (QZ_PsEvent& e : ev) e.x = u(rng), e.y = u(rng), e.z = -10;
  QZ_PSdata s;
  s.LoadEvents(ev, 0, 0, "t", "km", "day");
  const int loaded = s.GetEtas()->Count();
  ASSERT_EQ(s.ComputeWindows(0, 299, 150, 150, 1 | 8 | 16, 1), 2);
  for (const QZ_WindowStats& w : s.windowList) {
    EXPECT_GT(w.stats[14].b, 0);  // correlation length within the 0 .. 50 km range
    EXPECT_LE(w.stats[14].b, 50);
    for (int k = 9; k <= 13; ++k) EXPECT_TRUE(std::isfinite(w.stats[k].b)) << k;
    EXPECT_GT(w.stats[9].b, 0);  // the background of a random catalogue
  }
  EXPECT_EQ(s.GetEtas()->Count(), loaded);
  // Without the flags the groups stay 0.
  s.ComputeWindows(0, 299, 150, 150, 1, 1);
  EXPECT_EQ(s.windowList[0].stats[14].b, 0);
  EXPECT_EQ(s.windowList[0].stats[9].b, 0);
}

TEST(WindowStats, AkiErrorAgainstShiBoltAndWindowsWithoutEvents) {
  // Per window of 1000 events of a b = 1 sample: Aki's b/sqrt(n) and the
  // Shi and Bolt (1982) error 2.3 b^2 sqrt(sum (M - <M>)^2 / (n (n - 1)))
  // agree for a Gutenberg-Richter sample.
  QZ_PSdata s;
  s.LoadEvents(WindowStatsCatalogue(4000, 21), 0, 0, "t", "km", "day");
  s.GetMFdist()->Mc = 1.0f;
  s.dMSetting = 0.25f;  // the sample's magnitude step
  ASSERT_EQ(s.ComputeWindows(0, 3999, 1000, 1000, 1, 1), 4);
  const double* m = s.GetColumn(s.magnitudeColumn);
  for (const QZ_WindowStats& w : s.windowList) {
    ASSERT_TRUE(w.Has(2));
    double mean = 0;
    int n = 0;
    for (int i = w.first; i <= w.last; ++i)
      if (m[i] >= 1.0) mean += m[i], ++n;
    mean /= n;
    double ss = 0;
    for (int i = w.first; i <= w.last; ++i)
      if (m[i] >= 1.0) ss += (m[i] - mean) * (m[i] - mean);
    const double b = w.stats[2].b;
    EXPECT_NEAR(b, 1.0, 4 * b / std::sqrt(double(n)));
    EXPECT_DOUBLE_EQ(w.stats[2].sigmaB, b / std::sqrt(double(n)));
    const double shiBolt = 2.3 * b * b * std::sqrt(ss / (double(n) * (n - 1)));
    EXPECT_NEAR(w.stats[2].sigmaB / shiBolt, 1.0, 0.15);
  }
  // A window with every magnitude below Mc has no b-value, no recurrence
  // time and no q; the table leaves it out and says so.
  std::vector<QZ_PsEvent> ev = WindowStatsCatalogue(300, 4);
  for (int i = 100; i < 200; ++i) ev[std::size_t(i)].magnitude = 0.5f;
  QZ_PSdata low;
  low.LoadEvents(ev, 0, 0, "t", "km", "day");
  low.GetMFdist()->Mc = 1.0f;
  for (QZ_StatItem& it : low.statItems) it.on = 0;
  low.statItems[0].on = low.statItems[2].on = low.statItems[7].on = 1;
  ASSERT_EQ(low.MovingWindows(100, 100, 1), 3);
  ASSERT_EQ(low.windowList.size(), 3u);
  EXPECT_FALSE(low.windowList[1].Has(2));
  EXPECT_FALSE(low.windowList[1].Has(4));
  EXPECT_TRUE(low.windowList[1].Has(0));  // the rate is 0 events per day
  QZ_MultiVarObj table;
  ASSERT_EQ(low.WindowStatsTable(&table), 3);  // SE_S has no value: not a column
  EXPECT_EQ(table.dataRowCount, 2);
  for (int r = 0; r < 2; ++r) EXPECT_TRUE(std::isfinite(table.GetColumns()[2][r]));
  ASSERT_EQ(table.headerCount, 3);
  EXPECT_NE(table.header[1].find("1 of 3 windows left out"), std::string::npos);
  EXPECT_EQ(table.header[2], "Not computed: SE_S");
}

TEST(WindowStats, SegmentsDimensionsAndRtl) {
  std::vector<QZ_PsEvent> ev = WindowStatsCatalogue(400, 17);
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> u(-30.0, 30.0);
  for (QZ_PsEvent& e : ev) e.x = u(rng), e.y = u(rng), e.z = -5;
  QZ_PSdata s;
  s.LoadEvents(ev, 0, 0, "t", "km", "day");
  // The dimensions are fitted over the objects' first band: 1 .. 20 days.
  s.GetFract1D()->fitRange[0][0] = 1, s.GetFract1D()->fitRange[0][1] = 20;
  // Three positive starts give four segments, windows of each on their own.
  const int starts[3] = {100, 200, 300};
  ASSERT_EQ(s.MovingWindowsSegments(starts, 50, 50, 1 | 2 | 4), 8);
  EXPECT_EQ(s.windowCount, 6);
  EXPECT_EQ(s.lastSegmentWindows, 2);
  ASSERT_EQ(s.windowList.size(), 8u);
  for (std::size_t k = 0; k < 8; ++k) {
    const QZ_WindowStats& w = s.windowList[k];
    EXPECT_EQ(w.segment, int(k / 2));
    EXPECT_EQ(w.first, int(k) * 50);
    // Events a day apart: the times are a line (D1 = 1); points spread
    // over a square at one depth: D3 near 2 at the scales of the band.
    ASSERT_TRUE(w.Has(15) && w.Has(16) && w.Has(17)) << k;
    EXPECT_NEAR(w.stats[15].b, 1.0, 0.15);
    EXPECT_NEAR(w.stats[17].b, w.stats[15].b - w.stats[16].b, 1e-12);
    EXPECT_TRUE(w.Has(18));
  }
  // A first start of 0 ends the split at once: one segment.
  const int none[3] = {0, 200, 300};
  EXPECT_EQ(s.MovingWindowsSegments(none, 50, 50, 1), 8);
  EXPECT_EQ(s.windowCount, 0);
  // RTL: windows of the same size and step over the same range reach the
  // records; the product is finite.
  ASSERT_EQ(s.MovingWindows(50, 25, 1), 15);
  ASSERT_EQ(s.ComputeRTL(50, 25, 50, 100, 1, 1), 15);
  EXPECT_EQ(s.rtlWindowCount, 15);
  for (std::size_t k = 0; k < 15; ++k) {
    EXPECT_TRUE(std::isfinite(s.rtlList[k].rtl));
    ASSERT_TRUE(s.windowList[k].Has(21));
    EXPECT_FLOAT_EQ(float(s.windowList[k].stats[21].b), s.rtlList[k].rtl);
  }
  // Another step: the RTL windows do not match the records, which keep none.
  s.MovingWindows(50, 25, 1);
  EXPECT_EQ(s.ComputeRTL(50, 40, 50, 100, 1, 1), 10);
  EXPECT_FALSE(s.windowList[0].Has(21));
  // Fewer than size events: nothing.
  EXPECT_EQ(s.ComputeRTL(500, 40, 50, 100, 1, 1), 0);
}

TEST(WindowStats, RangeBValueSummary) {
  QZ_PSdata s;
  s.LoadEvents(WindowStatsCatalogue(3000, 31), 0, 0, "t", "km", "day");
  s.GetMFdist()->Mc = 1.0f;
  s.dMSetting = 0.25f;  // the sample's magnitude step
  // Too short a range does nothing.
  EXPECT_EQ(s.RangeBValue(0, 5), 0);
  ASSERT_EQ(s.RangeBValue(0, 2999), 1);
  const QZ_WindowStats& w = s.GetMFdist()->summary;
  ASSERT_TRUE(w.Has(3));
  EXPECT_NEAR(w.stats[3].b, 1.0, 4 * w.stats[3].sigmaB);
  EXPECT_NEAR(w.stats[3].sigmaB, w.stats[3].b / std::sqrt(double(w.count)), 1e-12);
  EXPECT_NEAR(w.stats[2].b, 1.0, 0.2);  // least squares, slope negated
  // The event rate of the whole selection: 3000 events over 2999 days.
  EXPECT_NEAR(w.stats[0].b, 3000.0 / 2999.0, 1e-9);
}

TEST(WindowStats, ScanOnACopyStopsAndIsTakenBack) {
  QZ_PSdata s;
  s.LoadEvents(WindowStatsCatalogue(600, 41), 0, 0, "t", "km", "day");
  s.GetMFdist()->Mc = 1.0f;
  ASSERT_EQ(s.MovingWindows(100, 100, 1), 6);
  const double b0 = s.windowList[0].stats[2].b;
  // A scan of the copy with other windows; Stop asked for ends it.
  std::unique_ptr<QZ_PSdata> c = s.CloneForScan();
  EXPECT_EQ(c->GetRowCount(), 600);
  EXPECT_FLOAT_EQ(c->GetMFdist()->Mc, 1.0f);
  platform::JobControl control;
  c->control = &control;
  control.RequestStop();
  EXPECT_THROW(c->MovingWindows(50, 50, 1), platform::JobStopped);
  control.Reset();
  ASSERT_EQ(c->MovingWindows(50, 50, 1), 12);
  EXPECT_EQ(control.Total(), 12);
  EXPECT_EQ(s.windowList.size(), 6u);  // the series untouched meanwhile
  s.AdoptScan(*c);
  ASSERT_EQ(s.windowList.size(), 12u);
  EXPECT_EQ(s.lastSegmentWindows, 12);
  EXPECT_EQ(s.Windows().size(), 12u);
  EXPECT_NE(s.windowList[0].stats[2].b, b0);
}
