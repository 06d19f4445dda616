#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "core/MathUtil.h"
#include "tests/scratch_dir.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"

namespace {
// Gutenberg-Richter magnitudes above mMin with the given b (continuous).
std::vector<double> GrMagnitudes(int n, double b, double mMin, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> m(n);
  for (double& v : m) v = mMin - std::log10(1.0 - u(rng)) / b;
  return m;
}
}  // namespace

TEST(MFdist, BValueOfSimulatedCatalogueWithAndWithoutBinning) {
  const auto m = GrMagnitudes(50000, 1.0, 2.0, 42);
  auto raw = QZ_MFdist::MaxLikelihoodB(m.data(), int(m.size()), 2.0, 0.0);
  EXPECT_NEAR(raw.b, 1.0, 0.03);
  EXPECT_EQ(raw.n, 50000);
  // Shi-Bolt error of b/sqrt(n) order.
  EXPECT_NEAR(raw.sigmaB, 1.0 / std::sqrt(50000.0), 0.002);
  // Binned to 0.1: events drawn from Mc - dM/2 and rounded to the bin centre.
  auto c = GrMagnitudes(50000, 1.0, 1.95, 7);
  for (double& v : c) v = std::round(v * 10) / 10;
  auto binned = QZ_MFdist::MaxLikelihoodB(c.data(), int(c.size()), 2.0, 0.1);
  EXPECT_NEAR(binned.b, 1.0, 0.03);
  // Without the half-bin correction the estimate would be about 5 % high.
  auto uncorrected = QZ_MFdist::MaxLikelihoodB(c.data(), int(c.size()), 2.0, 0.0);
  EXPECT_GT(std::fabs(uncorrected.b - 1.0), 0.03);

  QZ_MFdist mf;
  mf.M0 = 0.0f;
  mf.dM = 0.1f;
  mf.Mc = 2.0f;
  mf.Mtr = 5.0f;
  ASSERT_EQ(mf.Compute(c.data(), int(c.size())), 1);
  EXPECT_NEAR(mf.bML, 1.0, 0.03);
  EXPECT_NEAR(mf.fit.b, 1.0, 0.1);
  EXPECT_EQ(mf.FitFirstBin(), 20);
  EXPECT_NEAR(mf.logCumulative[20], std::log10(50000.0), 1e-4);
}

TEST(MFdist, EventsBelowCompletenessDoNotBiasTheLikelihoodAndFewBinsRefuseTheFit) {
  auto m = GrMagnitudes(20000, 1.0, 2.95, 3);
  auto low = GrMagnitudes(5000, 1.0, 1.0, 4);
  for (double v : low)
    if (v < 2.95) m.push_back(v);
  for (double& v : m) v = std::round(v * 10) / 10;
  QZ_MFdist mf;
  mf.M0 = 0.0f;
  mf.dM = 0.1f;
  mf.Mc = 3.0f;
  mf.Compute(m.data(), int(m.size()));
  EXPECT_NEAR(mf.bML, 1.0, 0.05);  // with events down to 1.0 in the sum: about 0.5
  const QZ_LineFitRecord before = mf.fit;
  mf.Mc = 5.9f;
  mf.Mtr = 6.1f;
  EXPECT_EQ(mf.Compute(m.data(), int(m.size())), 0);
  EXPECT_EQ(mf.fit.b, before.b);
}

TEST(MFdist, CompletenessMagnitudeOfACatalogueCompleteAboveThree) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  auto all = GrMagnitudes(200000, 1.0, 1.0, 12);
  std::vector<double> seen;
  for (double v : all) {
    // Detection falls off below 3.0 (normal cumulative, 3.0 at two sigma).
    const double p = 0.5 * std::erfc(-(v - 2.7) / (0.15 * std::sqrt(2.0)));
    if (u(rng) < p) seen.push_back(std::round(v * 10) / 10);
  }
  const double gft = QZ_MFdist::McGoodnessOfFit(seen.data(), int(seen.size()), 0.1, 90);
  EXPECT_NEAR(gft, 3.0, 0.2);
  const double maxc = QZ_MFdist::McMaxCurvature(seen.data(), int(seen.size()), 0.1);
  EXPECT_NEAR(maxc, 2.8, 0.25);
  const double none = QZ_MFdist::McMaxCurvature(nullptr, 0, 0.1);
  EXPECT_EQ(none, 0);
}

namespace {
std::vector<QZ_PsEvent> Series(int n, double t0, double dt) {
  std::vector<QZ_PsEvent> ev(n);
  for (int i = 0; i < n; ++i) {
    ev[i].time = float(t0 + i * dt);
    ev[i].x = 10 + i;
    ev[i].y = 20 + i;
    ev[i].z = -5;
    ev[i].magnitude = float(2.3 + 1.8 * (i % 2));
  }
  return ev;
}
}  // namespace

TEST(PSdata, LoadingSetsOriginUnitsAndRanges) {
  QZ_PSdata s;
  ASSERT_EQ(s.LoadEvents(Series(100, 23.4, 1.0), 2450000.0, 0, "t", "km", "day"), 100);
  EXPECT_EQ(s.GetColumnCount(), 7);
  EXPECT_EQ(s.names[6], "Count");
  EXPECT_DOUBLE_EQ(s.timeOrigin, 2450020.0);
  EXPECT_NEAR(s.GetColumn(0)[0], 3.4, 1e-5);
  EXPECT_EQ(s.axisMin[0], 3.0);
  // Magnitudes 2.3 .. 4.1: axis 1 .. 5, selection keeps the data extent.
  EXPECT_EQ(s.axisMin[4], 1.0);
  EXPECT_EQ(s.axisMax[4], 5.0);
  EXPECT_NEAR(s.selectionMin[4], 2.3, 1e-6);
  EXPECT_NEAR(s.selectionMax[4], 4.1, 1e-6);
  EXPECT_EQ(s.options.symbolType, 2);
  // Small extent in metres goes to millimetres.
  auto tiny = Series(10, 0, 1);
  for (auto& e : tiny) e.x = e.y = 0.3 * (&e - &tiny[0]);
  QZ_PSdata m;
  m.LoadEvents(tiny, 0, 0, "t", "m", "day", 0, 0, nullptr, 1);
  EXPECT_EQ(m.spaceUnit, "mm");
  EXPECT_DOUBLE_EQ(m.spaceScale, 0.001);
  EXPECT_EQ(m.GetColumnCount(), 8);
  EXPECT_NEAR(m.GetColumn(1)[9], 2700, 1e-6);
  EXPECT_EQ(m.names[1], "X(E), mm");
}

TEST(PSdata, EventsOutOfOrderAreSortedNotLostAndPolygonFilters) {
  auto ev = Series(6, 0, 1);
  std::swap(ev[1], ev[4]);
  QZ_PSdata s;
  ASSERT_EQ(s.LoadEvents(ev, 0, 0, "t", "km", "day"), 6);
  EXPECT_EQ(s.OutOfOrder(), 2);
  for (int i = 1; i < 6; ++i) EXPECT_LE(s.GetColumn(0)[i - 1], s.GetColumn(0)[i]);
  EXPECT_EQ(s.eventIndex[1], 4);
  std::vector<QZ_PsPoint> poly{{0, 0}, {12, 0}, {12, 100}, {0, 100}};
  QZ_PSdata p;
  EXPECT_EQ(p.LoadEvents(Series(6, 0, 1), 0, 0, "t", "km", "day", 0, 0, &poly), 3);  // x 10..12
}

TEST(PSdata, WritesPsdata01WithPatchedCount) {
  const lvtest::ScratchDir scratch;
  const std::filesystem::path dirPath = scratch.path();
  QZ_PSdata s;
  s.LoadEvents(Series(123, 0.5, 0.01), 0, 0, "cat", "km", "day");
  const std::string path = dirPath.string() + "/a.ps0";
  ASSERT_EQ(s.WritePSData01(path), 1);
  std::ifstream f(path);
  std::string l1, l2, l3;
  std::getline(f, l1);
  std::getline(f, l2);
  std::getline(f, l3);
  EXPECT_EQ(l1, "PSDATA01 cat");
  EXPECT_EQ(l2, "SAMPLES 000123 ");
  EXPECT_EQ(l3, "Time, day\tM\tCount");
  // A filter on the magnitude keeps the small events only.
  s.filterFlags[4] = 1;
  s.selectionMax[4] = 3.0;
  ASSERT_EQ(s.WritePSData01(path), 1);
  std::ifstream g(path);
  std::getline(g, l1);
  std::getline(g, l2);
  EXPECT_EQ(l2, "SAMPLES 000062 ");
  EXPECT_EQ(s.WritePSData01(dirPath.string() + "/no/such/dir/a.ps0"), 0);
}

TEST(PSdata, WindowStatisticsOfAKnownSeries) {
  QZ_PSdata s;
  s.LoadEvents(Series(100, 0, 1.0), 0, 0, "t", "km", "day");
  s.GetMFdist()->Mc = 2.3f;
  s.GetMFdist()->dM = 0.1f;
  ASSERT_EQ(s.MovingWindows(10, 5), 19);
  const auto& w = s.Windows();
  EXPECT_EQ(w[3].first, 15);
  EXPECT_EQ(w[3].last, 24);
  EXPECT_DOUBLE_EQ(w[3].tMean, 19.5);
  EXPECT_DOUBLE_EQ(w[3].rate, 1.0);
  EXPECT_NEAR(w[3].meanM, 3.2, 1e-6);
  EXPECT_NEAR(w[3].maxM, 4.1, 1e-6);
  // b = log10(e) / (mean - (Mc - dM/2)) = 0.4343 / 0.95.
  EXPECT_NEAR(w[3].b, 0.4342945 / 0.95, 1e-5);
  EXPECT_EQ(s.MovingWindows(101, 5), 0);
  QZ_PSdata nine;
  nine.LoadEvents(Series(9, 0, 1), 0, 0, "t", "km", "day");
  EXPECT_EQ(nine.MovingWindows(10, 1), 0);
}

// Bin counts: each cumulative count is the number of magnitudes at or above
// the bin (brute force), magnitudes beyond the last bin in every cumulative
// count, those more than half a bin below M0 in none; with Mc 1.0, M0 -3.0
// and dM 0.125 the least-squares fit starts at bin 32.
TEST(MFdist, CumulativeCountsAndFitStart) {
  const auto m = GrMagnitudes(20000, 1.0, -3.5, 3);
  QZ_MFdist mf;  // M0 -3.0, dM 0.125, Mc 1.0
  ASSERT_EQ(mf.Compute(m.data(), int(m.size())), 1);
  EXPECT_EQ(mf.FitFirstBin(), 32);
  EXPECT_FLOAT_EQ(mf.magnitudes[32], 1.0f);
  for (int k : {0, 1, 10, 32, 50, 99}) {
    const double lo = mf.M0 + (k - 0.5) * mf.dM;
    int c = 0;
    for (double v : m) c += v >= lo;
    EXPECT_NEAR(mf.logCumulative[k], c ? std::log10(double(c)) : -2.0, 1e-5) << k;
  }
}

// The nonextensive fits recover the parameters of counts drawn from the
// model itself, for both energy laws; too few bins keep the start values.
TEST(MFdist, NonextensiveFitRecoversTheModel) {
  struct Case {
    int model;
    float logA, q;
  } cases[] = {{0, -2.0f, 1.6f}, {1, -1.0f, 1.5f}};
  for (const Case& c : cases) {
    QZ_MFdist mf;
    mf.M0 = -3.0f;
    mf.dM = 0.1f;
    for (int i = 0; i < QZ_MFdist::kBins; ++i) {
      mf.magnitudes[i] = mf.M0 + i * mf.dM;
      const float v = c.model ? QZ_Math::NonextensiveLogNR(c.logA, c.q, mf.magnitudes[i])
                              : QZ_Math::NonextensiveLogNR3(c.logA, c.q, mf.magnitudes[i]);
      mf.logCumulative[i] = std::isfinite(v) && v > -5 ? 4 + v : -2.0f;
    }
    float alpha = 0.01f, q = 1.7f;
    // From the first bin (the model is ~0 there), up to 3.
    mf.FitNonextensive(alpha, q, -3.05f, 3.0f, c.model);
    EXPECT_NEAR(std::log10(alpha), c.logA, 0.05) << c.model;
    EXPECT_NEAR(q, c.q, 0.02) << c.model;
    float a2 = 0.01f, q2 = 1.7f;
    mf.FitNonextensive(a2, q2, 2.95f, 3.1f, c.model);  // one bin: unchanged
    EXPECT_FLOAT_EQ(a2, 0.01f);
    EXPECT_FLOAT_EQ(q2, 1.7f);
  }
}

// Column services: the first row at or above a value, the menu texts.
TEST(PSdata, ColumnServicesAndRateBin) {
  std::vector<QZ_PsEvent> ev(40);
  for (int i = 0; i < 40; ++i) ev[i].time = float(i * 100), ev[i].magnitude = float(i % 5);
  QZ_PSdata s;
  s.LoadEvents(ev, 0, 0, "c", "km", "day");
  EXPECT_EQ(s.FindRowAtOrAbove(0, 250, 0), 3);
  EXPECT_EQ(s.FindRowAtOrAbove(0, 250, 5), 5);
  EXPECT_EQ(s.FindRowAtOrAbove(0, 1e9f, 0), -1);
  EXPECT_EQ(s.FindRowAtOrAbove(9, 0, 0), -1);
  EXPECT_EQ(s.ColumnMenuText(4, true), "05:M");
  EXPECT_EQ(s.ColumnMenuText(4, false), "M");
  EXPECT_EQ(s.ColumnMenuText(7, true), "00:None");
  EXPECT_EQ(s.ColumnMenuText(-1, true), "00:None");
  // 3900 days: 1 and 2 give more than 1000 bins, 5 does not.
  EXPECT_FLOAT_EQ(s.timeBin, 5.0f);
  EXPECT_FALSE(s.IsRowSelected(-1));
  EXPECT_FALSE(s.IsRowSelected(40));
}
