// Autoregressive fits, AR spectra, split search and the shared generators.
#include "numerics/AR.h"

#include "core/Transform3D.h"

#include <gtest/gtest.h>
#include <Eigen/Dense>

#include <cmath>
#include <random>
#include <vector>

namespace {

// 1-based series y[1..n] from y(t) = sum a_i y(t-i) + e(t), e ~ N(0, sigma^2).
std::vector<double> arSeries(const std::vector<double>& a, int n, double sigma, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> e(0.0, sigma);
  // The recursion starts from zeros, so the first 500 samples are thrown away to let that start
  // die out; even with a coefficient of 0.9 its weight falls to 0.9^500, about 1e-23.
  const int burn = 500;
  std::vector<double> x(n + burn + 1, 0.0);
  for (int t = 1; t <= n + burn; ++t) {
    double v = e(gen);
    for (size_t i = 0; i < a.size(); ++i)
      if (t - 1 - int(i) >= 1) v += a[i] * x[t - 1 - i];
    x[t] = v;
  }
  std::vector<double> y(n + 1, 0.0);
  // Moves the kept part to y[1..n], so y[1] is x[501]; y[0] stays 0 and is never data.
  for (int t = 1; t <= n; ++t) y[t] = x[t + burn];
  return y;
}

TEST(ARFit, RecoversKnownAR1AndAR2Coefficients) {
  struct Case {
    std::vector<double> a;
    int n;
  };
  for (const Case& c :
       {Case{{0.9}, 3000}, Case{{0.75, -0.5}, 3000}, Case{{1.2, -0.6, 0.1}, 4000}}) {
    const auto y = arSeries(c.a, c.n, 1.5, 123);
    QZ_TSanaAR ar;
    // Coefficients are 1-based like the series: coef[1] belongs to lag 1, and 51 entries leave
    // room for order 50.
    std::vector<double> coef(51, 0.0);
    int order = -1;
    double var = 0.0;
    ASSERT_TRUE(ar.Fit(y.data(), c.n, coef.data(), &order, &var, 10));
    ASSERT_GE(order, int(c.a.size()));
    // AIC may add a few negligible lags; the true ones must come out.
    for (int i = 0; i < order; ++i)
      EXPECT_NEAR(coef[i + 1], i < int(c.a.size()) ? c.a[i] : 0.0, 0.06) << i;
    // The innovation variance is the square of the sigma passed to arSeries: 1.5 * 1.5 = 2.25.
    EXPECT_NEAR(var, 2.25, 0.2);
  }
}

// The blocked Householder reduction (more than 200 rows) must give the ordinary
// least-squares coefficients of every order.
TEST(ARFit, ChosenOrderCoefficientsEqualDirectLeastSquares) {
  const int n = 700, K = 6;
  const auto y = arSeries({0.5, 0.3, -0.2}, n, 1.0, 7);
  QZ_TSanaAR ar;
  std::vector<double> coef(51, 0.0);
  int p = 0;
  double var = 0.0;
  ASSERT_TRUE(ar.Fit(y.data(), n, coef.data(), &p, &var, K));
  ASSERT_GE(p, 1);
  // The first K samples serve only as lags, whatever order is chosen. All orders are thus fitted
  // to the same 700 - 6 = 694 equations, and the residual sum below must be divided by 694, not by
  // 700 - p.
  const int N = n - K;
  Eigen::MatrixXd M(N, p);
  Eigen::VectorXd rhs(N);
  for (int i = 1; i <= N; ++i) {
    // Row i predicts y[K + i]; column j holds its lag j, so row 1 with K = 6 reads y[6], y[5] and
    // so on back to y[7 - p].
    for (int j = 1; j <= p; ++j) M(i - 1, j - 1) = y[K + i - j];
    rhs(i - 1) = y[K + i];
  }
  const Eigen::VectorXd ls = M.colPivHouseholderQr().solve(rhs);
  for (int j = 1; j <= p; ++j) EXPECT_NEAR(coef[j], ls(j - 1), 1e-10);
  EXPECT_NEAR(var, (rhs - M * ls).squaredNorm() / N, 1e-10);
}

TEST(ARFit, OrderZeroLeavesCoefficientsAndGivesMeanSquare) {
  const int n = 50;
  auto y = arSeries({}, n, 1.0, 3);
  QZ_TSanaAR ar;
  // The filler 42 would show any write to the coefficients, including one to the unused element 0.
  std::vector<double> coef(51, 42.0);
  int p = -1;
  double var = 0.0;
  ASSERT_TRUE(ar.Fit(y.data(), n, coef.data(), &p, &var, 0));
  EXPECT_EQ(p, 0);
  // With a highest order of 0 no samples are held back as lags, so the mean square runs over all
  // 50.
  double ms = 0.0;
  for (int i = 1; i <= n; ++i) ms += y[i] * y[i];
  EXPECT_NEAR(var, ms / n, 1e-12);
  for (double c : coef) EXPECT_EQ(c, 42.0);
}

TEST(ARFit, OrderBeyondWorkMatricesIsRefused) {
  const int n = 400;
  const auto y = arSeries({0.5}, n, 1.0, 5);
  QZ_TSanaAR ar;
  std::vector<double> coef(60, 0.0);
  struct Case {
    int K, n;
  };
  // Orders 51 and 200 exceed the limit of 50, -1 is no order, and 10 samples at order 10 leave no
  // equation to fit.
  for (Case c : {Case{51, n}, Case{200, n}, Case{-1, n}, Case{10, 10}}) {
    // Starts at 7 so that the reset to 0 on refusal is visible.
    int p = 7;
    double var = 0.0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ar.Fit(y.data(), c.n, coef.data(), &p, &var, c.K));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("AR fit"), std::string::npos);
    EXPECT_EQ(p, 0);
    EXPECT_TRUE(std::isnan(var));
  }
  for (int i = 0; i < 60; ++i) EXPECT_EQ(coef[i], 0.0);
  int p = 0;
  double var = 0.0;
  // Order 50 is the largest accepted, which pins the limit from the other side.
  EXPECT_TRUE(ar.Fit(y.data(), n, coef.data(), &p, &var, 50));
}

TEST(ARSpectrum, AnalyticAR1AndFlatCases) {
  const int nf = 64;
  std::vector<double> a = {0.0, 0.8}, out(nf + 1);
  QZ_TSanaAR ar;
  ar.Spectrum(a.data(), 1, nullptr, 0, 2.0, out.data(), nf, false, false);
  // The nf + 1 points run from 0 to pi with both ends included. The denominator is |1 - 0.8
  // e^{-iw}|^2 = 1 - 1.6 cos w + 0.64; at w = 0 it is 0.04, giving 2 / 0.04 / 64 = 0.78125.
  for (int i = 0; i <= nf; ++i) {
    const double w = M_PI * i / nf;
    EXPECT_NEAR(out[i], 2.0 / (1 - 1.6 * std::cos(w) + 0.64) / nf, 1e-12) << i;
  }
  // With second coefficients the spectrum is multiplied by |1 - b e^{-iw}|^2.
  std::vector<double> b = {0.0, 0.5};
  ar.Spectrum(a.data(), 1, b.data(), 1, 2.0, out.data(), nf, false, false);
  for (int i = 0; i <= nf; i += 8) {
    const double w = M_PI * i / nf;
    EXPECT_NEAR(out[i], 2.0 * (1 - std::cos(w) + 0.25) / (1 - 1.6 * std::cos(w) + 0.64) / nf,
                1e-12);
  }
  ar.Spectrum(a.data(), 0, nullptr, 0, 3.0, out.data(), nf, false, false);
  for (double v : out) EXPECT_NEAR(v, 3.0 / nf, 1e-15);
  // A flat spectrum equals its own maximum, so the normalised logarithm is 0 at every point.
  ar.Spectrum(a.data(), 0, nullptr, 0, 3.0, out.data(), nf, true, true);
  for (double v : out) EXPECT_NEAR(v, 0.0, 1e-15);
  // All log values below -10: -10 is subtracted, not the maximum.
  ar.Spectrum(a.data(), 0, nullptr, 0, 1e-20, out.data(), nf, true, true);
  // Here 1e-20 / 64 + 1e-25 is about 1.56e-22, whose logarithm is about -21.81; taking off -10
  // leaves about -11.81.
  for (double v : out) EXPECT_NEAR(v, std::log10(1e-20 / nf + 1e-25) + 10.0, 1e-9);
}

TEST(ARFourier, GoertzelSumsMatchDirectSums) {
  const std::vector<double> a = {0.3, -1.0, 0.25, 2.0, -0.5};
  const int nf = 9;
  std::vector<double> re(nf), im(nf);
  // Unlike the fits, this takes a 0-based series: a[0] has phase 0. The 9 frequencies are pi / 8
  // apart, and the sine sum keeps its positive sign.
  QZ_TSana::Fourier(a.data(), int(a.size()), nf, re.data(), im.data());
  for (int i = 0; i < nf; ++i) {
    const double w = i * M_PI / (nf - 1);
    double r = 0, s = 0;
    for (size_t k = 0; k < a.size(); ++k) {
      r += a[k] * std::cos(k * w);
      s += a[k] * std::sin(k * w);
    }
    EXPECT_NEAR(re[i], r, 1e-12);
    EXPECT_NEAR(im[i], s, 1e-12);
  }
}

TEST(ARSplit, FindsChangeOfVarianceNearTheMiddle) {
  const int n = 400;
  std::mt19937 gen(17);
  std::normal_distribution<double> e(0.0, 1.0);
  std::vector<double> y(n + 1, 0.0);
  for (int t = 1; t <= n; ++t) y[t] = e(gen) * (t <= 200 ? 1.0 : 10.0);
  QZ_TSana ts;
  QZ_TSanaAR ar;
  const int K = 3, s1 = 20, s2 = 380;
  // One criterion value per candidate from s1 up to, but not including, s2. The returned index
  // counts from 0 at s1, hence s1 + idx below.
  std::vector<double> out(s2 - s1);
  const int idx = ar.FindSplitPoint(y.data(), n, K, 0, s1, s2, n, out.data(), 1);
  ASSERT_GE(idx, 0);
  EXPECT_NEAR(s1 + idx, 200, 5);
  // A change of AR coefficient (same innovation variance) is found too.
  auto first = arSeries({0.9}, 300, 1.0, 4), second = arSeries({-0.9}, 300, 1.0, 8);
  // Both halves also have the same overall variance, 1 / (1 - 0.81), so only the sign of the
  // correlation marks the change at 300.
  std::vector<double> z(601, 0.0);
  for (int t = 1; t <= 300; ++t) {
    z[t] = first[t];
    z[300 + t] = second[t];
  }
  std::vector<double> out2(500);
  const int idx2 = ar.FindSplitPoint(z.data(), 600, 2, 0, 50, 550, 600, out2.data(), 1);
  EXPECT_NEAR(50 + idx2, 300, 5);
  // Step 2 looks at every other candidate and agrees.
  std::vector<double> out3(250);
  const int idx3 = ar.FindSplitPoint(z.data(), 600, 2, 0, 50, 550, 600, out3.data(), 2);
  // With step 2 the index counts pairs of samples: index 125 means sample 50 + 250 = 300.
  EXPECT_NEAR(50 + 2 * idx3, 300, 6);
  for (int i = 0; i < 250; i += 25)
    EXPECT_NEAR(out3[i], out2[2 * i], 1e-8 * std::fabs(out2[2 * i]));
  // Bounds that would read outside the series are refused.
  testing::internal::CaptureStderr();
  // Order 60 is above the limit of 50; in the next call, candidates up to 599 leave almost nothing
  // behind the split for an order-2 model.
  EXPECT_EQ(ar.FindSplitPoint(z.data(), 600, 60, 0, 100, 500, 600, out2.data(), 1), -1);
  EXPECT_EQ(ar.FindSplitPoint(z.data(), 600, 2, 0, 50, 599, 600, out2.data(), 1), -1);
  EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
  (void)ts;
}

TEST(TSanaGenerators, RepeatableUniformAndStandardNormal) {
  int seed = -1;
  std::vector<float> first(20);
  for (auto& u : first) u = QZ_TSana::UniformDev(&seed);
  EXPECT_EQ(seed, 1);
  // Setting the seed back to -1 restarts the sequence, which must then repeat exactly.
  seed = -1;
  for (float u : first) {
    const float v = QZ_TSana::UniformDev(&seed);
    EXPECT_EQ(v, u);
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 1.0f);
  }
  double sum = 0, sq = 0;
  const int N = 40000;
  for (int i = 0; i < N; ++i) {
    const double g = QZ_TSana::GaussDev(&seed);
    sum += g;
    sq += g * g;
  }
  // For 40000 draws the standard error is 0.005 for the mean and about 0.007 for the mean square,
  // so 0.03 leaves at least four standard errors.
  EXPECT_NEAR(sum / N, 0.0, 0.03);
  EXPECT_NEAR(sq / N, 1.0, 0.03);
}

}  // namespace

namespace {

TEST(ARArrays, OneBasedArrayFormsAgreeAndRefuseShortArrays) {
  const int n = 600;
  const auto y = arSeries({0.6, -0.3}, n, 1.0, 11);
  QZ_Ary_ ya(n), coef(10);
  for (int i = 1; i <= n; ++i) ya.Set(i, y[i]);
  QZ_TSanaAR ar;
  int p1 = 0, p2 = 0;
  double v1 = 0, v2 = 0;
  std::vector<double> c(11, 0.0);
  ASSERT_TRUE(ar.Fit(ya, n, coef, &p1, &v1, 8));
  ASSERT_TRUE(ar.Fit(y.data(), n, c.data(), &p2, &v2, 8));
  EXPECT_EQ(p1, p2);
  // Exact equality is intended: both forms must carry out the same arithmetic.
  EXPECT_EQ(v1, v2);
  for (int i = 1; i <= p1; ++i) EXPECT_EQ(coef.Get(i), c[i]);
  std::vector<double> s1(33), s2(33);
  ar.Spectrum(coef, p1, nullptr, 0, v1, s1.data(), 32, false, true);
  ar.Spectrum(c.data(), p2, nullptr, 0, v2, s2.data(), 32, false, true);
  EXPECT_EQ(s1, s2);

  testing::internal::CaptureStderr();
  QZ_Ary_ small(5);
  EXPECT_FALSE(ar.Fit(ya, n + 1, coef, &p1, &v1, 8));  // series too short
  EXPECT_FALSE(ar.Fit(ya, n, small, &p1, &v1, 8));     // coefficients too short for order 8
  EXPECT_EQ(ar.FindSplitPoint(small, 400, 2, 0, 20, 380, 400, s1.data(), 1), -1);
  // Ends the capture and drops the text; GoogleTest allows only one stderr capture at a time, so
  // leaving it open would break a later one.
  testing::internal::GetCapturedStderr();

  QZ_Ary_ z(4);
  for (int i = 1; i <= 4; ++i) z.Set(i, i);
  QZ_TSana::RemoveMean(z, 4, 2);  // mean of the first two (1.5) from all four
  EXPECT_EQ(z.Get(1), -0.5);
  EXPECT_EQ(z.Get(4), 2.5);
}

}  // namespace
