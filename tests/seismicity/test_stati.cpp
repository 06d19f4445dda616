/*
 * Checks the QZ_Stati numerical routines against table values, GSL, hand-computable data and
 * samples generated from known parameters. The fitting tests build points from a chosen formula,
 * run the fit and require the chosen parameters back, through output pointers, a parameter array
 * or a result struct. The tests share no state, so they can run in any order.
 */
#include <gsl/gsl_randist.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <gsl/gsl_sf_bessel.h>

#include "seismicity/Stati.h"

TEST(Stati, BesselFunctionsAgainstTables) {
  struct Case {
    int n;
    double x;
    double j;
  };
  // Abramowitz and Stegun, tables 9.1 and 9.3.
  const Case cases[] = {{0, 1.0, 0.7651976866},   {1, 1.0, 0.4400505857},
                        {2, 5.0, 0.04656511628},  {5, 10.0, -0.2340615282},
                        {10, 10.0, 0.2074861066}, {5, 1.0, 2.497577302e-4}};
  for (const Case& c : cases) {
    // Starts nonzero so that the zero expected below proves the call wrote it.
    int err = -1;
    EXPECT_NEAR(QZ_Stati::BesselJn(c.n, c.x, 1e-12, &err), c.j, 1e-9) << c.n << " " << c.x;
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(QZ_Stati::BesselJnRecurrence(c.n, c.x), c.j, 1e-9) << c.n << " " << c.x;
  }
  int err = -1;
  EXPECT_EQ(QZ_Stati::BesselJn(0, 0.0, 1e-10, &err), 1.0);
  EXPECT_EQ(QZ_Stati::BesselJn(3, 0.0, 1e-10, &err), 0.0);
  // Large arguments: the asymptotic expansion or its Miller fallback.
  for (double x : {150.0, 400.0})
    EXPECT_NEAR(QZ_Stati::BesselJn(1, x, 1e-12, &err), gsl_sf_bessel_J1(x), 1e-9) << x;
  // Order 2 is even, so J(-2, -5) equals J(2, 5), the table's third case.
  EXPECT_NEAR(QZ_Stati::BesselJn(-2, -5.0, 1e-12, &err), 0.04656511628,
              1e-9);  // absolute values taken
}

TEST(Stati, BinomialProbabilities) {
  EXPECT_DOUBLE_EQ(QZ_Stati::BinomialProbability(10, 3, 0.5f), 120.0 / 1024.0);
  EXPECT_DOUBLE_EQ(QZ_Stati::BinomialProbability(0, 0, 0.3f), 1.0);
  // Impossible counts (negative trials, negative successes, more successes than trials) must give
  // exactly zero.
  EXPECT_EQ(QZ_Stati::BinomialProbability(-1, 0, 0.3f), 0.0);
  EXPECT_EQ(QZ_Stati::BinomialProbability(3, -2, 0.3f), 0.0);
  EXPECT_EQ(QZ_Stati::BinomialProbability(2, 3, 0.3f), 0.0);
  // Against GSL's binomial density over small and catalogue-sized trials
  // (either side of the switch to the log-Gamma form) and the whole range of
  // successes.
  for (int n : {1, 10, 333, 2000, 2001, 20000, 100000})
    for (double f : {0.0, 0.01, 0.3, 0.5, 0.51, 0.9, 1.0})
      for (float p : {0.5f, 0.3f}) {
        // Truncates: n = 333 with f = 0.51 gives k = 169, while n = 1 gives k = 0 for every f
        // below 1.
        const int k = int(f * n);
        // Widening the same float matters: 0.3f is not 0.3, and over 100000 trials that difference
        // would exceed the relative tolerance.
        const double want = gsl_ran_binomial_pdf(unsigned(k), double(p), unsigned(n));
        // The 1e-300 floor keeps the bound above zero where the density underflows, as 0.5 to the
        // power 100000 does.
        EXPECT_NEAR(QZ_Stati::BinomialProbability(n, k, p), want, 1e-9 * want + 1e-300)
            << n << " " << k << " " << p;
      }
}

TEST(Stati, SummaryStatistics) {
  std::vector<double> v = {2, 4, 4, 4, 5, 5, 7, 9};
  QZ_StatSummary s = QZ_Stati::SimpleStatistics(v.data(), 8);
  EXPECT_EQ(s.count, 8);
  EXPECT_DOUBLE_EQ(s.mean, 5.0);
  // The squared deviations sum to 32 and are divided by n - 1 = 7.
  EXPECT_DOUBLE_EQ(s.variance, 32.0 / 7);
  EXPECT_DOUBLE_EQ(s.range, 7.0);
  // The shape moments divide by n instead, with deviation sqrt(32 / 8) = 2: skewness is (42 / 8) /
  // 8, and kurtosis is (356 / 8) / 16 - 3, so a normal distribution scores zero.
  EXPECT_NEAR(s.skewness, 0.65625, 1e-12);
  EXPECT_NEAR(s.kurtosis, -0.21875, 1e-12);
  // t(0.975, 7) = 2.364624 (tables).
  EXPECT_NEAR(s.meanUpper - s.mean, 2.364624 * std::sqrt(32.0 / 7 / 8), 1e-5);
  // chi-square(0.025, 7) = 1.689869, (0.975, 7) = 16.012764.
  EXPECT_NEAR(s.varianceLower, 32.0 / 16.012764, 1e-4);
  EXPECT_NEAR(s.varianceUpper, 32.0 / 1.689869, 1e-3);
}

TEST(Stati, PowerLawAndExponentialTransforms) {
  std::vector<double> x = {1, 2, 4, 8}, y;
  for (double v : x) y.push_back(1 + 3 * v * v);
  double A, b, sb, sa;
  // The offset 1 is taken off y first, leaving 3 x^2, a straight line in log-log space.
  QZ_Stati::FitPowerLaw(x.data(), y.data(), 0, 1, 4, nullptr, &A, &b, &sb, &sa);
  EXPECT_NEAR(A, 3, 1e-9);
  EXPECT_NEAR(b, 2, 1e-12);
  std::vector<double> e;
  for (double v : x) e.push_back(5 * std::pow(10.0, 0.5 * v));
  QZ_Stati::FitExponential(x.data(), e.data(), 0, 0, 4, nullptr, &A, &b, &sb, &sa);
  EXPECT_NEAR(A, 5, 1e-9);
  EXPECT_NEAR(b, 0.5, 1e-12);
  // A point at the offset takes -30 in log space and spoils the line.
  std::vector<float> xf = {0, 1, 2}, yf = {1, 2, 4};
  QZ_Stati::FitPowerLawF(xf.data(), yf.data(), 0, 0, 3, nullptr, &A, &b, &sb, &sa);
  std::vector<double> lx = {-30, 0, std::log10(2.0)}, ly = {0, std::log10(2.0), std::log10(4.0)};
  double a2, b2, s1, s2;
  FitStraightLine(lx.data(), ly.data(), 3, nullptr, &a2, &b2, &s1, &s2);
  EXPECT_NEAR(b, b2, 1e-6);
  // The line's intercept is a base-10 logarithm, hence the power.
  EXPECT_NEAR(A, std::pow(10.0, a2), 1e-6);
}

TEST(Stati, NonlinearWrappersRecoverParameters) {
  std::vector<double> x, y;
  for (int i = 0; i < 40; ++i) {
    x.push_back(0.1 * i);
    y.push_back(2.5 * std::exp(-x.back() * x.back() / (1.3 * 1.3)));
  }
  double p[4] = {1.0, 1.0, 0, 0};
  QZ_Stati::FitGaussian(x.data(), y.data(), 40, p);
  EXPECT_NEAR(p[0], 2.5, 1e-3);
  // The width enters only squared, so the fit may return either sign.
  EXPECT_NEAR(std::fabs(p[1]), 1.3, 1e-3);

  // Normal density with mean 3 and variance 2; the half-widths cover the truth.
  x.clear();
  y.clear();
  for (int i = 0; i < 30; ++i) {
    x.push_back(0.25 * i);
    // The ripple of up to 2% keeps the data off the exact curve, so the half-widths checked below
    // come out positive.
    y.push_back(std::exp(-std::pow(0.25 * i - 3, 2) / 4) / std::sqrt(4 * M_PI) *
                (1 + 0.02 * std::sin(3.0 * i)));
  }
  // Mean and variance start off the truth; the last two elements receive their half-widths.
  double q[4] = {2.0, 1.0, 0, 0};
  QZ_Stati::FitNormal(x.data(), y.data(), 30, q, 0);
  EXPECT_LE(std::fabs(q[0] - 3), q[2] + 1e-3);
  EXPECT_LE(std::fabs(q[1] - 2), q[3] + 1e-3);
  EXPECT_GT(q[2], 0);
}

TEST(Stati, PhaseHistogramAndSineFit) {
  // Events at one phase: Schuster probability exp(-N); events past one period are skipped.
  std::vector<float> t = {0.25f, 1.25f - 1.0f, 0.25f, 5.0f, -1.0f};
  QZ_SineFit f;
  // Times 5 and -1 fall outside the period; the three equal phases add to a resultant of 3, giving
  // exp(-9 / 3).
  EXPECT_EQ(QZ_Stati::PhaseHistogramTest(t.data(), 1.0f, 5, 8, &f), 3);
  EXPECT_NEAR(f.schuster, std::exp(-3.0), 1e-6);

  std::vector<float> x, y;
  for (int i = 0; i < 24; ++i) {
    x.push_back(static_cast<float>(i * M_PI / 12));
    y.push_back(static_cast<float>(2 * std::sin(i * M_PI / 12 + 0.5) + 4));
  }
  QZ_SineFit s;
  // A marker value, to show that the fit leaves this field alone.
  s.schuster = 0.123;
  EXPECT_EQ(QZ_Stati::FitSine(x.data(), y.data(), 24, &s), 0);
  EXPECT_NEAR(s.amplitude, 2, 1e-3);
  EXPECT_NEAR(s.phase, 0.5, 1e-3);
  EXPECT_NEAR(s.offset, 4, 1e-3);
  EXPECT_EQ(s.schuster, 0.123);  // untouched
}
