// Distributions against their closed forms, samples against the model for a
// fixed seed, and the random media: von Karman shape, the FFT convolutions of
// the correlated series and field against direct sums, the spectral slope of
// the spectral series and the structure of the midpoint-displacement profile.
#include <gtest/gtest.h>
#include <gsl/gsl_sf_bessel.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "numerics/Rand.h"
#include "platform/Portable.h"

namespace {
constexpr double kRandPi = 3.141592653589793;
}

TEST(RandDistributions, ClosedFormsOfDensityDistributionEntropyAndBounds) {
  QZ_Rand_Uni uni(2, 6);
  QZ_Rand_Norm norm(1, 4);
  QZ_Rand_Expon ex(2);
  struct Row {
    QZ_Rand* d;
    double x, pdf, cdf, entropy, lo, hi, mean, var;
  } rows[] = {
      {&uni, 4, 0.25, 0.5, std::log(4.0), 2.2, 5.8, 4, 16.0 / 12},
      {&norm, 3, std::exp(-0.5) / std::sqrt(8 * kRandPi), 0.8413447460685429,
       0.5 * std::log(2 * kRandPi * std::exp(1.0) * 4), 1 - 20, 1 + 20, 1, 4},
      {&ex, 1, 2 * std::exp(-2.0), 1 - std::exp(-2.0), 1 - std::log(2.0), 0, std::log(20.0) / 2,
       0.5, 0.25},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.d->text);
    EXPECT_NEAR(r.d->Pdf(r.x), r.pdf, 1e-14);
    EXPECT_NEAR(r.d->Cdf(r.x), r.cdf, 1e-14);
    EXPECT_NEAR(r.d->Entropy(), r.entropy, 1e-14);
    EXPECT_NEAR(r.d->LowerBound(), r.lo, 1e-14);
    EXPECT_NEAR(r.d->UpperBound(), r.hi, 1e-14);
    EXPECT_DOUBLE_EQ(r.d->mean, r.mean);
    EXPECT_DOUBLE_EQ(r.d->variance, r.var);
  }
  EXPECT_EQ(uni.Cdf(1), 0.0);
  EXPECT_EQ(uni.Cdf(7), 1.0);
  EXPECT_EQ(uni.text, "Uniform Rnd: [ 2.00,  6.00], (mean=4.0000, variance=1.3333)");
  EXPECT_EQ(ex.text, "Exponential Rnd: Ramda= 2.00, (mean=0.5000, variance=0.2500)");

  // von Karman shape at H = 1/2 is exp(-r) (K_1/2(r) = sqrt(pi/(2r)) e^-r);
  // at H = 1/3 against the Bessel function directly. K is taken in single
  // precision, as the shape always was.
  QZ_Rand_Fract f(0, 0.5, -1);
  EXPECT_DOUBLE_EQ(f.s, 0.001);
  EXPECT_DOUBLE_EQ(f.l, 0.0);
  for (double r : {0.01, 0.3, 1.0, 4.0})
    EXPECT_NEAR(f.Correlation(r * 2, 2), std::exp(-r), 3e-7 * std::exp(-r));
  QZ_Rand_Fract f3(0, 1.0 / 3, -1);
  EXPECT_NEAR(f3.Correlation(0.7, 1),
              std::pow(2.0, 2.0 / 3) * std::pow(0.7, 1.0 / 3) * gsl_sf_bessel_Knu(1.0 / 3, 0.7) /
                  std::tgamma(1.0 / 3),
              1e-6);
  EXPECT_EQ(f.Correlation(0, 1), 1.0);
}

TEST(RandDistributions, SamplesFollowTheModelForAFixedSeed) {
  SetRandomSeed(2024);
  constexpr int N = 40000;
  std::vector<std::unique_ptr<QZ_Rand>> ds;
  ds.emplace_back(new QZ_Rand_Uni(-1, 3));
  ds.emplace_back(new QZ_Rand_Norm(2, 0.5));
  ds.emplace_back(new QZ_Rand_Expon(1.5));
  for (auto& d : ds) {
    SCOPED_TRACE(d->text);
    std::vector<double> v(N);
    ASSERT_EQ(d->Generate(v.data(), N), 1);
    double m = 0, s2 = 0;
    for (double x : v) m += x;
    m /= N;
    for (double x : v) s2 += (x - m) * (x - m);
    s2 /= N - 1;
    EXPECT_NEAR(m, d->mean, 5 * std::sqrt(d->variance / N));
    EXPECT_NEAR(s2, d->variance, 0.05 * d->variance);
    // Histogram against the model: the largest gap between the running sums
    // stays within the Kolmogorov bound (1.95/sqrt(N) at 0.1 %) plus the bin step.
    const int bins = 101;
    std::vector<double> c[5];
    double* cols[5];
    for (int k = 0; k < 5; ++k) {
      c[k].assign(bins, 0);
      cols[k] = c[k].data();
    }
    const double lo = d->mean - 4 * std::sqrt(d->variance),
                 hi = d->mean + 4 * std::sqrt(d->variance);
    d->TestHistogram(cols, lo, hi, bins, N);
    double gap = 0;
    for (int i = 0; i < bins; ++i) gap = std::max(gap, std::fabs(c[3][i] - c[4][i]));
    const double w = (hi - lo) / (bins - 1);
    EXPECT_LT(gap, 1.95 / std::sqrt(double(N)) + 0.6 * w * d->Pdf(d->mean));
  }

  // von Mises: mean resultant length I1(k)/I0(k), mean direction mu.
  QZ_Rand_vonMises vm(1.0, 2.0);
  std::vector<double> a(N);
  vm.Generate(a.data(), N);
  double C = 0, S = 0;
  for (double t : a) {
    EXPECT_LT(t, 2 * kRandPi);
    C += std::cos(t);
    S += std::sin(t);
  }
  const double R = std::hypot(C, S) / N;
  EXPECT_NEAR(R, gsl_sf_bessel_I1(2.0) / gsl_sf_bessel_I0(2.0), 0.01);
  EXPECT_NEAR(std::atan2(S, C), 1.0, 0.02);

  // Same seed, same numbers; RandomUniform steps by (b-a)/32768 and never reaches b.
  QZ_Rand_Uni u1(0, 1);
  std::vector<double> x1(50), x2(50);
  u1.Generate(x1.data(), 50);
  QZ_Rand_Uni u2(0, 1);
  u2.Generate(x2.data(), 50);
  EXPECT_EQ(x1, x2);
  platform::Rand15Seed(5);
  for (int i = 0; i < 100000; ++i) {
    const double r = RandomUniform(0, 2);
    ASSERT_LT(r, 2.0);
    ASSERT_DOUBLE_EQ(std::round(r * 16384) / 16384, r);
  }
  SetRandomSeed(1);
}

TEST(RandDistributions, HistogramBinsByNearestCentre) {
  // Bins of width 1 centred on 0..4: a value halfway goes up, one more than
  // half a bin outside the range is dropped, one less than half is kept.
  struct Fixed : QZ_Rand {
    int Generate(double* v, int n) override {
      const double x[] = {0.5, 1.49, -0.4, -0.6, 4.6, 4.4, 2.0, 2.5};
      for (int i = 0; i < n; ++i) v[i] = x[i % 8];
      return 1;
    }
  } fixed;
  std::vector<double> c[5];
  double* cols[5];
  for (int k = 0; k < 5; ++k) {
    c[k].assign(5, -1);
    cols[k] = c[k].data();
  }
  fixed.TestHistogram(cols, 0, 4, 5, 8);
  const double expect[5] = {1, 2, 1, 1, 1};  // of the 6 counted values
  for (int i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(c[0][i], i);
    EXPECT_DOUBLE_EQ(c[1][i], expect[i] / 6) << i;
    EXPECT_EQ(c[2][i], 0.0);  // the base density is 0
  }
  EXPECT_EQ(c[3][0], 0.0);
  EXPECT_DOUBLE_EQ(c[3][4], 5.0 / 6);  // bin 0 stays out of the running sum
}

TEST(RandFields, AttributeTextsBuildTheirDistributions) {
  QZ_Rand_SpatialCorrelated bm("fun=fractal_BM hurst=0.3 h_scale=2");
  auto* d = dynamic_cast<QZ_Rand_Fract_BM*>(bm.spectrum);
  ASSERT_NE(d, nullptr);
  EXPECT_FLOAT_EQ(float(d->H), 0.3f);
  EXPECT_EQ(d->hScale, 2);
  EXPECT_EQ(d->lDim, 1);
  EXPECT_EQ(d->LowerBound(), -2);
  EXPECT_EQ(d->UpperBound(), 2);

  QZ_Rand_SpatialCorrelated plain("");
  auto* u = dynamic_cast<QZ_Rand_Uni*>(plain.spectrum);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->a, 0);
  EXPECT_EQ(u->b, 1);
  EXPECT_EQ(plain.amplitude->a, -1);
  EXPECT_EQ(plain.amplitude->b, 1);

  QZ_Rand_SpatialCorrelated lambda("fun=exponential lambda=3");
  EXPECT_EQ(dynamic_cast<QZ_Rand_Expon*>(lambda.spectrum)->lambda, 1);
  QZ_Rand_SpatialCorrelated lamda("fun=exponential lamda=3");
  EXPECT_EQ(dynamic_cast<QZ_Rand_Expon*>(lamda.spectrum)->lambda, 3);
  QZ_Rand_SpatialCorrelated none("fun=nothing");
  EXPECT_EQ(none.spectrum, nullptr);
  double v[8];
  EXPECT_TRUE(none.GenerateSeries(1, v, 8));  // white noise, no crash

  // The second constructor's text reads back as an attribute text.
  QZ_RandFieldParams p;
  p.kind = "fractal";
  p.shortCut = 0.01f;
  p.hurst = 0.7f;
  QZ_Rand_SpatialCorrelated a(p);
  QZ_Rand_SpatialCorrelated b(a.text);
  auto* fb = dynamic_cast<QZ_Rand_Fract*>(b.spectrum);
  ASSERT_NE(fb, nullptr);
  EXPECT_FLOAT_EQ(float(fb->H), 0.7f);
  EXPECT_FLOAT_EQ(float(fb->l), 1.0f);
  EXPECT_FLOAT_EQ(float(b.shortCut), 0.01f);
}

TEST(RandFields, FftConvolutionsEqualDirectSums) {
  // Series: the circular convolution of the noise with the one-sided kernel.
  QZ_Rand_SpatialCorrelated s("fun=normal min=-1 max=1 SCL=3");
  const int n = 12, q = 16;
  const double x = 6;
  SeedRandomGenerators();
  std::vector<double> out(n);
  ASSERT_TRUE(s.GenerateSeries(x, out.data(), n));
  SeedRandomGenerators();
  std::vector<double> noise(q), ker(q);
  for (double& v : noise) v = RandomUniform(-1, 1);
  double sum = 0;
  for (int r = 0; r < q; ++r) sum += ker[r] = s.spectrum->Correlation(r * 2 * x / n, 3);
  for (int r = 0; r < n; ++r) {
    double c = 0;
    for (int k = 0; k < q; ++k) c += noise[(r - k + q) % q] * ker[k] / sum;
    EXPECT_NEAR(out[r], c / 2, 1e-12) << r;
  }

  // Field: 6 x 5 cells use P = 8, Q = 8.
  QZ_Rand_SpatialCorrelated f("fun=exponential SCL=2 min=0 max=1");
  const int nr = 6, nc = 5, P = 8, Q = 8;
  std::vector<std::vector<double>> rowsv(nr, std::vector<double>(nc));
  std::vector<double*> rows(nr);
  for (int i = 0; i < nr; ++i) rows[i] = rowsv[i].data();
  SeedRandomGenerators();
  ASSERT_TRUE(f.GenerateField(1.5, rows.data(), nr, nc));
  SeedRandomGenerators();
  std::vector<double> nz(P * Q), kk(P * Q);
  for (double& v : nz) v = RandomUniform(0, 1);
  double ks = 0;
  for (int i = 0; i < P; ++i)
    for (int j = 0; j < Q; ++j)
      kk[i * Q + j] = f.spectrum->Correlation(std::hypot(i, j) * 4 * 1.5 / nr, 2);
  kk[0] = 1;
  for (double v : kk) ks += v;
  for (int i = 0; i < nr; ++i)
    for (int j = 0; j < nc; ++j) {
      double c = 0;
      for (int a = 0; a < P; ++a)
        for (int b = 0; b < Q; ++b)
          c += nz[((i - a + P) % P) * Q + (j - b + Q) % Q] * kk[a * Q + b] / ks;
      EXPECT_NEAR(rows[i][j], c, 1e-12) << i << "," << j;
    }
  EXPECT_FALSE(f.GenerateField(1, rows.data(), 0, 5));
}

TEST(RandFields, SpectralSeriesSlopeAndProfileStructure) {
  // GenerateSpectral: power falls as k^-(2H+1). Averaged Hann periodograms of
  // 8 series, slope fitted over the resolved band.
  const int n = 1024;
  const double H = 0.25, beta = 2 * H + 1;
  std::vector<double> P(60, 0.0), v(n);
  SeedRandomGenerators();
  for (int rep = 0; rep < 8; ++rep) {
    ASSERT_EQ(QZ_Rand_Fract_MR::GenerateSpectral(v.data(), n, H, 0.0, 1.0), 1);
    double m = 0, s2 = 0;
    for (double y : v) m += y;
    m /= n;
    for (double y : v) s2 += (y - m) * (y - m);
    EXPECT_NEAR(m, 0.0, 1e-12);
    EXPECT_NEAR(s2 / (n - 1), 1.0, 1e-12);
    for (int mm = 4; mm < 60; ++mm) {
      double re = 0, im = 0;
      for (int i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * kRandPi * i / n);
        re += w * v[i] * std::cos(2 * kRandPi * mm * i / n);
        im += w * v[i] * std::sin(2 * kRandPi * mm * i / n);
      }
      P[mm] += re * re + im * im;
    }
  }
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int cnt = 0;
  for (int mm = 4; mm < 60; ++mm) {
    const double lx = std::log(mm), ly = std::log(P[mm]);
    sx += lx, sy += ly, sxx += lx * lx, sxy += lx * ly, ++cnt;
  }
  const double slope = (cnt * sxy - sx * sy) / (cnt * sxx - sx * sx);
  EXPECT_NEAR(slope, -beta, 0.25);

  // Midpoint displacement: mean squared increments grow as lag^(2H).
  const int N = 4096;
  std::vector<double> h(N + 1);
  double s1 = 0, s16 = 0;
  for (int rep = 0; rep < 40; ++rep) {
    ASSERT_EQ(QZ_Rand_Fract_BM::GenerateProfile(h.data(), N, 1.0, 0.7), 1);
    for (int i = 0; i + 16 <= N; ++i) {
      s1 += (h[i + 1] - h[i]) * (h[i + 1] - h[i]) / (N);
      s16 += (h[i + 16] - h[i]) * (h[i + 16] - h[i]) / (N - 15);
    }
  }
  EXPECT_NEAR(std::log(s16 / s1) / std::log(16.0), 2 * 0.7, 0.2);
  EXPECT_EQ(QZ_Rand_Fract_BM::GenerateProfile(h.data(), 12, 1.0, 0.7), 0);

  // Periodic surface: n = 4, corners 0, last row and column repeat the first.
  float g[25];
  ASSERT_EQ(QZ_Rand_Fract_BM::GenerateFractalSurface(g, 4, 1.0, 0.5), 1);
  EXPECT_EQ(g[0], 0.0f);
  EXPECT_EQ(g[4], 0.0f);
  EXPECT_EQ(g[20], 0.0f);
  EXPECT_EQ(g[24], 0.0f);
  for (int k = 0; k <= 4; ++k) {
    EXPECT_EQ(g[20 + k], g[k]);
    EXPECT_EQ(g[5 * k + 4], g[5 * k]);
  }
}

TEST(RandFields, TablesAndNodeFactors) {
  QZ_Rand_SpatialCorrelated s("fun=gauss SCL=0.2");
  QZ_MultiVarObj t;
  s.CorrelationTable(&t, 10.0f, 256);
  EXPECT_EQ(t.columnCount, 4);
  EXPECT_DOUBLE_EQ(t.GetColumns()[1][128], 1.0);  // zero lag in the middle row
  EXPECT_EQ(t.GetVariables()[3].name, "n.CC(1,2)");
  s.PowerSpectrumTable(&t, 10.0f, 100);
  EXPECT_EQ(t.GetVariables()[1].count, 64);
  EXPECT_DOUBLE_EQ(t.GetColumns()[0][0], 0.1);

  QZ_Rand_Norm norm(0, 1);
  QZ_MultiVarObj g;
  norm.FillTestTable(&g, 500, 2, 1);
  EXPECT_EQ(g.columnCount, 3);
  EXPECT_EQ(g.header[0], norm.text);
  EXPECT_EQ(g.header[1].rfind("Generated: 1, mean=", 0), 0u);

  QZ_Rand_SpatialCorrelated logf("fun=normal log10 min=-0.5 max=0.5 SCL=2");
  std::vector<double> vals(50, 2.0), mask(50, 1.0);
  mask[3] = 0;
  EXPECT_EQ(logf.ApplyToValues(vals.data(), 50, mask.data()), 0);
  EXPECT_EQ(vals[3], 2.0);
  for (int i = 0; i < 50; ++i) EXPECT_GT(vals[i], 0.0);
}
