#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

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
  EXPECT_EQ(s.symbolType, 2);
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
  const auto dirPath = std::filesystem::temp_directory_path() / "lv_psdata_test";
  std::filesystem::remove_all(dirPath);
  std::filesystem::create_directories(dirPath);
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
