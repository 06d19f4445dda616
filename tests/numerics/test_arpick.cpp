// AIC onset picking: the noise model's order by least AIC, the one-model
// split, the refinement of a window, the error ratios and the running
// median.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "numerics/AR.h"

namespace {

// x[1..n]: AR(2) noise of level 1, from onset on a 5 Hz-like burst twenty
// times larger on top.
std::vector<double> ArPickOnsetSeries(int n, int onset, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> e(0.0, 1.0);
  std::vector<double> x(size_t(n) + 1, 0.0);
  double p1 = 0, p2 = 0;
  for (int i = 1; i <= n; ++i) {
    const double v = 0.5 * p1 - 0.2 * p2 + e(gen);
    p2 = p1;
    p1 = v;
    x[size_t(i)] = v;
    if (i > onset)
      x[size_t(i)] += 20 * std::exp(-(i - onset) / 200.0) * std::sin(0.3 * (i - onset));
  }
  return x;
}

}  // namespace

TEST(ArPick, OrderByAicRecoversAnAr2Model) {
  std::mt19937 gen(7);
  std::normal_distribution<double> e(0.0, 2.0);
  const int L = 3000;
  std::vector<double> x(size_t(L) + 1, 0.0);
  for (int i = 3; i <= L; ++i)
    x[size_t(i)] = 1.2 * x[size_t(i - 1)] - 0.6 * x[size_t(i - 2)] + e(gen);
  QZ_TSanaAR ar;
  double a[11] = {};
  int order = 0;
  double variance = 0;
  ar.FitOrderByAic(x.data(), L, a, &order, &variance);
  ASSERT_GE(order, 2);
  EXPECT_LE(order, 4);
  EXPECT_NEAR(a[1], 1.2, 0.06);
  EXPECT_NEAR(a[2], -0.6, 0.06);
  EXPECT_NEAR(variance, 4.0, 0.3);
  // A series without autocorrelation has no model.
  std::vector<double> zero(65, 0.0);
  ar.FitOrderByAic(zero.data(), 64, a, &order, &variance);
  EXPECT_EQ(order, 0);
}

TEST(ArPick, LevinsonStepsSolveTheYuleWalkerEquations) {
  // r of an AR(1) with a = 0.5: r[k] = 0.5^k; one step gives a1 = 0.5,
  // the second a2 = 0.
  const double r[3] = {1.0, 0.5, 0.25};
  double a[3] = {0, 0, 0};
  double p = r[0];
  QZ_TSanaAR::LevinsonStep(a, 1, &p, r);
  EXPECT_DOUBLE_EQ(a[1], 0.5);
  EXPECT_DOUBLE_EQ(p, 0.75);
  QZ_TSanaAR::LevinsonStep(a, 2, &p, r);
  EXPECT_NEAR(a[1], 0.5, 1e-15);
  EXPECT_NEAR(a[2], 0.0, 1e-15);
}

TEST(ArPick, ErrorRatiosAndTheirLimits) {
  std::vector<double> e2(101, 1.0);
  for (int i = 51; i <= 100; ++i) e2[size_t(i)] = 4.0;
  EXPECT_DOUBLE_EQ(QZ_TSanaAR::PickSnr(e2.data(), 100, 50), 2.0);
  EXPECT_EQ(QZ_TSanaAR::PickSnr(e2.data(), 100, 10), 0) << "10 samples before: too close";
  EXPECT_EQ(QZ_TSanaAR::PickSnr(e2.data(), 100, 91), 0) << "too close to the end";
  for (int i = 1; i <= 50; ++i) e2[size_t(i)] = 0;
  EXPECT_EQ(QZ_TSanaAR::PickSnr(e2.data(), 100, 50), 9999) << "capped";
}

TEST(ArPick, OneModelSplitFindsTheOnset) {
  for (int onset : {300, 600, 750}) {
    const int n = 1000;
    const std::vector<double> x = ArPickOnsetSeries(n, onset, 11u + unsigned(onset));
    QZ_TSanaAR ar;
    std::vector<double> e2(size_t(n) + 1), crit(size_t(n) + 1);
    int pick = 0;
    double ratio = 0;
    ASSERT_EQ(ar.PickOneModel(x.data(), n, 64, &pick, &ratio, e2.data(), crit.data()), 0) << onset;
    EXPECT_NEAR(pick, onset, 4) << onset;
    EXPECT_GT(ratio, 3) << onset;
  }
}

// A series without an onset has no split that beats the single model; in
// particular the splits just before the end, whose second part holds a
// handful of errors, are not taken for an onset.
TEST(ArPick, NoiseWithoutAnOnsetGivesNoPick) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const int n = 1000;
    const std::vector<double> x = ArPickOnsetSeries(n, n, seed);
    QZ_TSanaAR ar;
    std::vector<double> e2(size_t(n) + 1), crit(size_t(n) + 1);
    int pick = -1;
    double ratio = 0;
    EXPECT_EQ(ar.PickOneModel(x.data(), n, 64, &pick, &ratio, e2.data(), crit.data()), 1)
        << seed << " picked " << pick;
  }
}

TEST(ArPick, RefinedWindowAgreesWithTheOnset) {
  const int n = 256, onset = 140;
  const std::vector<double> x = ArPickOnsetSeries(n, onset, 5);
  QZ_TSanaAR ar;
  const QZ_TSanaAR::RefineResult r = ar.PickRefine(x.data(), n, 64);
  // The forward noise and backward signal models meet at the onset; the
  // one-model split of the window never comes before it (the trace picker
  // takes a refined pick only when it is earlier than the coarse one).
  ASSERT_EQ(r.twoFailed, 0);
  EXPECT_NEAR(r.twoPick, onset, 4);
  EXPECT_GT(r.twoRatio, 3);
  if (!r.oneFailed) EXPECT_GE(r.onePick, onset - 4);
  EXPECT_GT(ar.SnrAtPick(x.data(), n, 64, onset + 1), 3);
}

TEST(ArPick, RunningMedianMirrorsAtTheEnds) {
  // Positions before 1 mirror about 1, after N about N.
  double x[6] = {0, 5, 1, 2, 9, 4};
  QZ_TSana::RunningMedian(x, 5, 1);
  const double want[6] = {0, 1, 2, 2, 4, 9};
  for (int i = 1; i <= 5; ++i) EXPECT_DOUBLE_EQ(x[i], want[i]) << i;
  double y[4] = {0, 3, 1, 2};
  QZ_TSana::RunningMedian(y, 3, 0);
  EXPECT_DOUBLE_EQ(y[1], 3) << "h = 0 leaves the series";
  const double odd[5] = {7, 1, 5, 3, 9}, even[4] = {1, 2, 3, 4};
  EXPECT_DOUBLE_EQ(QZ_TSana::MedianOf(odd, 5), 5);
  EXPECT_DOUBLE_EQ(QZ_TSana::MedianOf(even, 4), 2) << "element 3 of the descending order";
}
