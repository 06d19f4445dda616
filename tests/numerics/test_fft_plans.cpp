// The FFT families on FFTW plans against the radix-2 code they replaced: every
// layout, sign and scale must come out as before, at small sizes and at 2^20, on
// misaligned arrays, scattered rows and from many threads at once.
#include "numerics/FFT.h"
#include "numerics/FFT2D.h"
#include "numerics/FFTReference.h"
#include "numerics/FFTZ.h"
#include "numerics/FftwPlans.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <omp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

template <class T>
std::vector<T> randomValues(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<T> v(n);
  for (auto& x : v) x = static_cast<T>(u(gen));
  return v;
}

// Largest difference over the largest magnitude of the expected values.
template <class T>
double relativeDifference(const std::vector<T>& got, const std::vector<T>& want) {
  double diff = 0, scale = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    diff = std::max(diff, std::fabs(double(got[i]) - double(want[i])));
    scale = std::max(scale, std::fabs(double(want[i])));
  }
  return scale > 0 ? diff / scale : diff;
}

using Transform = std::function<void(double*, int)>;  // in place on an array of `count` doubles

struct Case {
  std::string name;
  Transform planned, former;
  int doublesPerN;  // array length per unit of n
};

std::vector<Case> cases() {
  auto asZ = [](double* d) { return reinterpret_cast<QZ_Complex*>(d); };
  return {
      {"Four1+", [](double* d, int n) { QZ_FFT::Four1(d, n, 1); },
       [](double* d, int n) { QZ_FFTReference::Four1(d, n, 1); }, 2},
      {"Four1-", [](double* d, int n) { QZ_FFT::Four1(d, n, -1); },
       [](double* d, int n) { QZ_FFTReference::Four1(d, n, -1); }, 2},
      {"RealFFT+", [](double* d, int n) { QZ_FFT::RealFFT(d, n, 1); },
       [](double* d, int n) { QZ_FFTReference::RealFFT(d, n, 1); }, 2},
      {"RealFFT-", [](double* d, int n) { QZ_FFT::RealFFT(d, n, -1); },
       [](double* d, int n) { QZ_FFTReference::RealFFT(d, n, -1); }, 2},
      {"FFTZ dt", [asZ](double* d, int n) { QZ_FFTZ(asZ(d), n, 0.01f); },
       [asZ](double* d, int n) { QZ_FFTReference::FFTZ(asZ(d), n, 0.01f); }, 2},
      {"FFTZ inverse", [asZ](double* d, int n) { QZ_FFTZ(asZ(d), n, -0.25f); },
       [asZ](double* d, int n) { QZ_FFTReference::FFTZ(asZ(d), n, -0.25f); }, 2},
      {"FFTZ_Real dt", [asZ](double* d, int n) { QZ_FFTZ_Real(asZ(d), n, 0.5f); },
       [asZ](double* d, int n) { QZ_FFTReference::FFTZ_Real(asZ(d), n, 0.5f); }, 2},
      {"FFTZ_Real inverse", [asZ](double* d, int n) { QZ_FFTZ_Real(asZ(d), n, -2.0f); },
       [asZ](double* d, int n) { QZ_FFTReference::FFTZ_Real(asZ(d), n, -2.0f); }, 2},
      {"FFTZ_RealN", [asZ](double* d, int n) { QZ_FFTZ_RealN(asZ(d), 2 * n, 1.0f); },
       [asZ](double* d, int n) { QZ_FFTReference::FFTZ_Real(asZ(d), n, 1.0f); }, 2},
      {"FourN 2-D+",
       [](double* d, int n) {
         const int s[2] = {4, n / 4};
         QZ_FFT::FourN(d, s, 2, 1);
       },
       [](double* d, int n) {
         const int s[2] = {4, n / 4};
         QZ_FFTReference::FourN(d, s, 2, 1);
       },
       2},
      {"FourN 3-D-",
       [](double* d, int n) {
         const int s[3] = {2, 4, n / 8};
         QZ_FFT::FourN(d, s, 3, -1);
       },
       [](double* d, int n) {
         const int s[3] = {2, 4, n / 8};
         QZ_FFTReference::FourN(d, s, 3, -1);
       },
       2},
  };
}

TEST(FftPlans, AgreeWithFormerTransformsAtSmallSizesAndOnMisalignedData) {
  for (const auto& c : cases()) {
    for (int n : {8, 16, 64, 1024, 4096}) {
      for (int offset : {0, 1}) {  // one double off the SIMD alignment
        const std::size_t count = std::size_t(c.doublesPerN) * n;
        auto src = randomValues<double>(count, 11 + n);
        std::vector<double> a(count + 1), b(count + 1);
        std::copy(src.begin(), src.end(), a.begin() + offset);
        std::copy(src.begin(), src.end(), b.begin() + offset);
        c.planned(a.data() + offset, n);
        c.former(b.data() + offset, n);
        EXPECT_LT(relativeDifference(a, b), 1e-13) << c.name << " n=" << n << " off=" << offset;
      }
    }
  }
}

TEST(FftPlans, AgreeWithFormerTransformsAt2To20) {
  const int n = 1 << 20;
  // The former complex scaled FFT formed its twiddles by recurrence and drifts by
  // about 1e-11 at this size; the others kept theirs to rounding.
  const struct {
    const char* name;
    double tolerance;
  } big[] = {{"Four1+", 1e-12}, {"RealFFT-", 1e-12}, {"FFTZ_Real inverse", 3e-11}};
  const auto all = cases();
  for (const auto& b : big) {
    const auto& c =
        *std::find_if(all.begin(), all.end(), [&](const Case& x) { return x.name == b.name; });
    auto a = randomValues<double>(2 * std::size_t(n), 5);
    auto r = a;
    c.planned(a.data(), n);
    c.former(r.data(), n);
    EXPECT_LT(relativeDifference(a, r), b.tolerance) << c.name;
  }
  // The planned transforms themselves stay at rounding level: there and back.
  auto x = randomValues<double>(2 * std::size_t(n), 9);
  auto y = x;
  QZ_FFTZ(reinterpret_cast<QZ_Complex*>(y.data()), n, 1.0f);
  QZ_FFTZ(reinterpret_cast<QZ_Complex*>(y.data()), n, -1.0f);
  EXPECT_LT(relativeDifference(y, x), 1e-14);
}

TEST(FftPlans, TwoFFTAndSinglePrecisionAgreeWithFormer) {
  for (int n : {8, 256, 2048}) {
    const auto d1 = randomValues<double>(n, 1), d2 = randomValues<double>(n, 2);
    std::vector<double> f1(2 * n), f2(2 * n), r1(2 * n), r2(2 * n);
    QZ_FFT::TwoFFT(d1.data(), d2.data(), f1.data(), f2.data(), n);
    QZ_FFTReference::TwoFFT(d1.data(), d2.data(), r1.data(), r2.data(), n);
    EXPECT_LT(relativeDifference(f1, r1), 1e-13) << n;
    EXPECT_LT(relativeDifference(f2, r2), 1e-13) << n;

    const auto g1 = randomValues<float>(n, 3), g2 = randomValues<float>(n, 4);
    std::vector<float> h1(2 * n), h2(2 * n), s1(2 * n), s2(2 * n);
    QZ_FFT::TwoFFTF(g1.data(), g2.data(), h1.data(), h2.data(), n);
    QZ_FFTReference::TwoFFTF(g1.data(), g2.data(), s1.data(), s2.data(), n);
    EXPECT_LT(relativeDifference(h1, s1), 1e-5) << n;
    EXPECT_LT(relativeDifference(h2, s2), 1e-5) << n;

    for (int sign : {1, -1}) {
      auto a = randomValues<float>(2 * n, 6), b = a;
      QZ_FFT::Four1F(a.data(), n, sign);
      QZ_FFTReference::Four1F(b.data(), n, sign);
      EXPECT_LT(relativeDifference(a, b), 1e-5) << n << " " << sign;
      a = randomValues<float>(2 * n, 7), b = a;
      QZ_FFT::RealFFTF(a.data(), n, sign);
      QZ_FFTReference::RealFFTF(b.data(), n, sign);
      EXPECT_LT(relativeDifference(a, b), 1e-5) << n << " " << sign;
    }
  }
}

TEST(FftPlans, RealFFT2DAgreesWithFormerOnBlockAndScatteredRows) {
  const int sizes[][2] = {{2, 4}, {4, 8}, {8, 4}, {16, 32}, {64, 16}, {128, 128}};
  for (const auto& s : sizes) {
    const int n1 = s[0], n2 = s[1];
    for (int sign : {1, -1}) {
      for (bool scattered : {false, true}) {
        const auto src = randomValues<double>(std::size_t(n1) * n2, n1 * 100 + n2);
        // Scattered rows sit three doubles apart from each other, in reverse order.
        const int stride = scattered ? n2 + 3 : n2;
        std::vector<double> A(std::size_t(n1) * stride + 3), B(A.size());
        std::vector<double*> ra(n1), rb(n1);
        for (int i = 0; i < n1; ++i) {
          const int slot = scattered ? n1 - 1 - i : i;
          ra[i] = A.data() + std::size_t(slot) * stride;
          rb[i] = B.data() + std::size_t(slot) * stride;
          std::copy(src.begin() + std::size_t(i) * n2, src.begin() + std::size_t(i + 1) * n2,
                    ra[i]);
          std::copy(src.begin() + std::size_t(i) * n2, src.begin() + std::size_t(i + 1) * n2,
                    rb[i]);
        }
        std::vector<int> ipa(2 + 256, 0), ipb(2 + 256, 0);
        std::vector<double> wa(1024), wb(1024);
        QZ_FFT2D planned, former;
        planned.RealFFT2D(n1, n2, sign, ra.data(), ipa.data(), wa.data());
        QZ_FFTReference::RealFFT2D(former, n1, n2, sign, rb.data(), ipb.data(), wb.data());
        EXPECT_LT(relativeDifference(A, B), 1e-13)
            << n1 << "x" << n2 << " sign " << sign << (scattered ? " scattered" : "");
        EXPECT_EQ(ipa[0], ipb[0]);
        EXPECT_EQ(ipa[1], ipb[1]);
      }
    }
  }
}

// Grids large enough to go in parts (the forward transform of the smaller ones
// unpacks its spectrum a band of columns at a time, 512^2 in one pass after):
// the former transform's values, the same bits on one thread and on five,
// block and scattered rows alike, and at a size that is no power of two a
// round trip that scales by n1 n2 / 2.
TEST(FftPlans, RealFFT2DInPartsAgreesWithFormerOnAnyThreadCount) {
  const int sizes[][2] = {{512, 256}, {256, 512}, {300, 260}, {262, 250}, {512, 512}};
  const int threadsBefore = omp_get_max_threads();
  for (const auto& s : sizes) {
    const int n1 = s[0], n2 = s[1];
    const bool powers = (n1 & (n1 - 1)) == 0 && (n2 & (n2 - 1)) == 0;
    const auto src = randomValues<double>(std::size_t(n1) * n2, n1 * 7 + n2);
    for (int sign : {1, -1}) {
      std::vector<double> first;
      for (int threads : {1, 5}) {
        for (bool scattered : {false, true}) {
          omp_set_num_threads(threads);
          const int stride = scattered ? n2 + 3 : n2;
          std::vector<double> A(std::size_t(n1) * stride + 3);
          std::vector<double*> ra(n1);
          for (int i = 0; i < n1; ++i) {
            ra[i] = A.data() + std::size_t(scattered ? n1 - 1 - i : i) * stride;
            std::copy_n(src.begin() + std::size_t(i) * n2, n2, ra[i]);
          }
          std::vector<int> ip(2 + 1024, 0);
          std::vector<double> w(4096);
          QZ_FFT2D planned;
          planned.RealFFT2D(n1, n2, sign, ra.data(), ip.data(), w.data());
          std::vector<double> got;
          for (int i = 0; i < n1; ++i) got.insert(got.end(), ra[i], ra[i] + n2);
          const std::string what = std::to_string(n1) + "x" + std::to_string(n2) + " sign " +
                                   std::to_string(sign) + " threads " + std::to_string(threads) +
                                   (scattered ? " scattered" : "");
          if (first.empty()) {
            first = got;
            if (powers) {
              std::vector<double> B(src);
              std::vector<double*> rb(n1);
              for (int i = 0; i < n1; ++i) rb[i] = B.data() + std::size_t(i) * n2;
              std::vector<int> ipb(2 + 1024, 0);
              std::vector<double> wb(4096);
              QZ_FFT2D former;
              QZ_FFTReference::RealFFT2D(former, n1, n2, sign, rb.data(), ipb.data(), wb.data());
              EXPECT_LT(relativeDifference(got, B), 1e-13) << what;
            } else {
              planned.RealFFT2D(n1, n2, -sign, ra.data(), ip.data(), w.data());
              std::vector<double> back, want(src);
              for (int i = 0; i < n1; ++i) back.insert(back.end(), ra[i], ra[i] + n2);
              for (double& v : want) v *= 0.5 * n1 * n2;
              EXPECT_LT(relativeDifference(back, want), 1e-13) << what << " round trip";
            }
          } else {
            EXPECT_TRUE(got == first) << what << ": other bits";
          }
        }
      }
    }
  }
  omp_set_num_threads(threadsBefore);
}

TEST(FftPlans, ManyThreadsPlanningAndTransformingAtOnce) {
  const int sizes[] = {32, 64, 128, 256, 512, 1024, 2048, 4096};
  std::vector<std::vector<double>> want;
  for (int n : sizes) {
    auto v = randomValues<double>(2 * std::size_t(n), n);
    QZ_FFTReference::RealFFT(v.data(), n, 1);
    want.push_back(v);
  }
  int bad = 0;
#pragma omp parallel for reduction(+ : bad) schedule(dynamic)
  for (int k = 0; k < 64; ++k) {
    const int i = (k * 5) % 8, n = sizes[i];
    auto v = randomValues<double>(2 * std::size_t(n), n);
    QZ_FFT::RealFFT(v.data(), n, 1);
    if (relativeDifference(v, want[i]) > 1e-13) ++bad;
  }
  EXPECT_EQ(bad, 0);
}

// Large 2-D real transforms go in parts (runs of rows, blocks of columns)
// shared among the threads: both ways (the inverse also in place) against
// FFTW's plan of the whole array, on odd and even sizes with a last run and
// block shorter than the others, on arrays off FFTW's alignment; the same bits
// on one thread as on several, and the forward transform leaves its input as
// it was. Long columns are copied into a contiguous area before their
// transforms (1100 x 513: rows 4 KB and 16 bytes apart; 2900 x 250: 1427 pages
// of rows), the last block of columns padded there; a short last run of rows
// is padded to a whole run (257 x 517) or, on a narrow grid, has a plan of its
// own (130 x 2050), and a grid of one run (20 x 4000) has one plan. Small
// grids (the last two) stay on whole plans.
TEST(FftPlans, Large2DRealTransformsAgreeWithWholePlansOnAnyThreadCount) {
  const int shapes[][2] = {{1000, 1000}, {999, 1001}, {257, 517}, {1200, 800}, {130, 2050},
                           {1100, 513},  {2900, 250}, {20, 4000}, {48, 70},    {31, 9}};
  const int threadsBefore = omp_get_max_threads();
  for (const auto& s : shapes) {
    const int n1 = s[0], n2 = s[1], h2 = n2 / 2 + 1;
    const std::size_t nr = std::size_t(n1) * n2, nh = 2 * std::size_t(n1) * h2;
    const auto reals = randomValues<double>(nr, n1 + n2);
    // FFTW's whole 2-D plans.
    std::vector<double> wantHalf(nh), wantReal(nr);
    {
      double* r = fftw_alloc_real(nr);
      double* h = fftw_alloc_real(nh);
      auto* z = reinterpret_cast<fftw_complex*>(h);
      fftw_plan f = fftw_plan_dft_r2c_2d(n1, n2, r, z, FFTW_ESTIMATE);
      fftw_plan b = fftw_plan_dft_c2r_2d(n1, n2, z, r, FFTW_ESTIMATE);
      ASSERT_TRUE(f && b);
      std::copy(reals.begin(), reals.end(), r);
      fftw_execute(f);
      std::copy(h, h + nh, wantHalf.begin());
      fftw_execute(b);
      std::copy(r, r + nr, wantReal.begin());
      fftw_destroy_plan(f);
      fftw_destroy_plan(b);
      fftw_free(r);
      fftw_free(h);
    }
    std::vector<double> firstHalf, firstReal, firstPadded;
    for (int threads : {1, 5}) {
      omp_set_num_threads(threads);
      // One double past the allocation's alignment.
      std::vector<double> inBuf(nr + 1), halfBuf(nh + 1), outBuf(nr + 1);
      std::copy(reals.begin(), reals.end(), inBuf.begin() + 1);
      ASSERT_TRUE(lv::fftw::RealToHalf2D(inBuf.data() + 1, halfBuf.data() + 1, n1, n2));
      EXPECT_TRUE(std::equal(reals.begin(), reals.end(), inBuf.begin() + 1))
          << n1 << "x" << n2 << ": the input changed";
      const std::vector<double> half(halfBuf.begin() + 1, halfBuf.end());
      EXPECT_LT(relativeDifference(half, wantHalf), 1e-13) << n1 << "x" << n2;
      std::copy(wantHalf.begin(), wantHalf.end(), halfBuf.begin() + 1);
      ASSERT_TRUE(lv::fftw::HalfToReal2D(halfBuf.data() + 1, outBuf.data() + 1, n1, n2));
      const std::vector<double> real(outBuf.begin() + 1, outBuf.end());
      EXPECT_LT(relativeDifference(real, wantReal), 1e-13) << n1 << "x" << n2;
      std::copy(wantHalf.begin(), wantHalf.end(), halfBuf.begin() + 1);
      ASSERT_TRUE(lv::fftw::HalfToReal2DInPlace(halfBuf.data() + 1, n1, n2));
      std::vector<double> padded(nr);
      for (int r = 0; r < n1; ++r)
        std::copy_n(halfBuf.begin() + 1 + 2 * std::size_t(r) * h2, n2,
                    padded.begin() + std::size_t(r) * n2);
      EXPECT_LT(relativeDifference(padded, wantReal), 1e-13) << n1 << "x" << n2 << " in place";
      if (firstHalf.empty()) {
        firstHalf = half;
        firstReal = real;
        firstPadded = padded;
      } else {
        EXPECT_TRUE(half == firstHalf && real == firstReal && padded == firstPadded)
            << n1 << "x" << n2 << ": other bits on " << threads << " threads";
      }
    }
  }
  omp_set_num_threads(threadsBefore);
}

// The wisdom stored with the code covers every shape it was measured for (the
// families' transforms at 2^8..2^22 and the 2-D sizes), so the planner takes
// measured plans for them. FFTW refuses it on a processor without AVX2.
TEST(FftPlans, StoredWisdomCoversTheFamiliesShapes) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "stored wisdom names AVX2 code";
  fftw_forget_wisdom();
  fftwf_forget_wisdom();
  lv::fftw::ReadStoredWisdom();
  const unsigned only = FFTW_ESTIMATE | FFTW_WISDOM_ONLY;
  int missing = 0;
  auto check = [&missing](void* plan, const char* what, int n) {
    if (!plan) {
      ++missing;
      ADD_FAILURE() << what << " " << n << " not in the stored wisdom";
    }
  };
  for (int n = 1 << 8; n <= 1 << 22; n *= 2) {
    double* a = fftw_alloc_real(2 * std::size_t(n) + 2);
    double* b = fftw_alloc_real(2 * std::size_t(n) + 2);
    float* af = fftwf_alloc_real(2 * std::size_t(n) + 2);
    float* bf = fftwf_alloc_real(2 * std::size_t(n) + 2);
    auto* za = reinterpret_cast<fftw_complex*>(a);
    auto* zb = reinterpret_cast<fftw_complex*>(b);
    auto* zaf = reinterpret_cast<fftwf_complex*>(af);
    auto* zbf = reinterpret_cast<fftwf_complex*>(bf);
    fftw_plan p[] = {fftw_plan_dft_1d(n, za, za, FFTW_FORWARD, only),
                     fftw_plan_dft_1d(n, za, za, FFTW_BACKWARD, only),
                     fftw_plan_dft_r2c_1d(n, a, zb, only), fftw_plan_dft_c2r_1d(n, zb, a, only)};
    fftwf_plan q[] = {fftwf_plan_dft_1d(n, zaf, zaf, FFTW_FORWARD, only),
                      fftwf_plan_dft_1d(n, zaf, zaf, FFTW_BACKWARD, only),
                      fftwf_plan_dft_r2c_1d(n, af, zbf, only),
                      fftwf_plan_dft_c2r_1d(n, zbf, af, only)};
    const char* names[] = {"complex forward", "complex backward", "real to half", "half to real"};
    for (int k = 0; k < 4; ++k) {
      check(p[k], names[k], n);
      check(q[k], names[k], n);
      if (p[k]) fftw_destroy_plan(p[k]);
      if (q[k]) fftwf_destroy_plan(q[k]);
    }
    fftw_free(a);
    fftw_free(b);
    fftwf_free(af);
    fftwf_free(bf);
    if (missing) break;
  }
  for (int n : {256, 1024}) {
    const std::size_t total = std::size_t(n) * n;
    double* a = fftw_alloc_real(2 * total);
    double* b = fftw_alloc_real(2 * total);
    auto* za = reinterpret_cast<fftw_complex*>(a);
    auto* zb = reinterpret_cast<fftw_complex*>(b);
    fftw_plan p[] = {fftw_plan_dft_2d(n, n, za, za, FFTW_FORWARD, only),
                     fftw_plan_dft_2d(n, n, za, za, FFTW_BACKWARD, only),
                     fftw_plan_dft_r2c_2d(n, n, a, zb, only),
                     fftw_plan_dft_c2r_2d(n, n, zb, a, only)};
    for (auto* q : p) {
      check(q, "2-D", n);
      if (q) fftw_destroy_plan(q);
    }
    fftw_free(a);
    fftw_free(b);
  }
}

// The stored wisdom also covers the parts the 2-D real transforms of 256^2,
// 512^2, 1000^2 and 1024^2 run in (row runs of 32, column blocks of 8 read from the
// rows into a work area), so those grids run measured plans.
TEST(FftPlans, StoredWisdomCoversThe2DPartsAtTheStoredGridSizes) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "stored wisdom names AVX2 code";
  fftw_forget_wisdom();
  lv::fftw::ReadStoredWisdom();
  const unsigned only = FFTW_ESTIMATE | FFTW_WISDOM_ONLY;
  for (int n : {256, 512, 1000, 1024}) {
    SCOPED_TRACE(n);
    const int h = n / 2 + 1, runs = (n + 31) / 32, lastRun = n - (runs - 1) * 32;
    const int blocks = (h + 7) / 8, lastBlock = h - (blocks - 1) * 8;
    double* r = fftw_alloc_real(std::size_t(n) * n);
    double* c = fftw_alloc_real(2 * std::size_t(n) * h);
    double* area = fftw_alloc_real(2 * std::size_t(n) * 8);
    auto* z = reinterpret_cast<fftw_complex*>(c);
    auto* za = reinterpret_cast<fftw_complex*>(area);
    std::vector<fftw_plan> plans;
    for (int count : {32, lastRun}) {
      plans.push_back(
          fftw_plan_many_dft_r2c(1, &n, count, r, nullptr, 1, n, z, nullptr, 1, h, only));
      plans.push_back(
          fftw_plan_many_dft_c2r(1, &n, count, z, nullptr, 1, h, r, nullptr, 1, n, only));
      plans.push_back(
          fftw_plan_many_dft_c2r(1, &n, count, z, nullptr, 1, h, c, nullptr, 1, 2 * h, only));
    }
    for (int width : {8, lastBlock})
      for (int sign : {FFTW_FORWARD, FFTW_BACKWARD})
        plans.push_back(fftw_plan_many_dft(1, &n, width, z, nullptr, h, 1, za, nullptr, width, 1,
                                           sign, only | FFTW_DESTROY_INPUT));
    for (std::size_t i = 0; i < plans.size(); ++i) {
      EXPECT_NE(plans[i], nullptr) << "part plan " << i << " not in the stored wisdom";
      if (plans[i]) fftw_destroy_plan(plans[i]);
    }
    fftw_free(r);
    fftw_free(c);
    fftw_free(area);
  }
}

// Every run of rows of a 2-D real transform in parts (32 rows, the last run
// padded to 32) is one problem of the row length alone, and so is every block
// of 8 long columns copied into a contiguous area (columns of 1100 values and
// more); the stored wisdom covers the runs of every length up to 4096 whose
// prime factors are 2, 3, 5 and 7, both ways and in place, and the copied
// blocks of those lengths from 1100, both ways, so such grids run measured
// plans whatever their other dimension. A length with another factor is not
// covered.
TEST(FftPlans, StoredWisdomCoversThePartsOfEverySmoothLengthTo4096) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "stored wisdom names AVX2 code";
  fftw_forget_wisdom();
  lv::fftw::ReadStoredWisdom();
  const unsigned only = FFTW_ESTIMATE | FFTW_WISDOM_ONLY;
  const int run = 32, block = 8;
  auto smooth = [](int n) {
    for (int p : {2, 3, 5, 7})
      while (n % p == 0) n /= p;
    return n == 1;
  };
  auto allMade = [](std::initializer_list<fftw_plan> plans) {
    bool all = true;
    for (fftw_plan q : plans) {
      all = all && q;
      if (q) fftw_destroy_plan(q);
    }
    return all;
  };
  // Whether the three row plans of length n come from the stored wisdom.
  auto rowsCovered = [&](int n) {
    const int h = n / 2 + 1;
    double* r = fftw_alloc_real(std::size_t(run) * n);
    double* c = fftw_alloc_real(2 * std::size_t(run) * h);
    auto* z = reinterpret_cast<fftw_complex*>(c);
    const bool all =
        allMade({fftw_plan_many_dft_r2c(1, &n, run, r, nullptr, 1, n, z, nullptr, 1, h, only),
                 fftw_plan_many_dft_c2r(1, &n, run, z, nullptr, 1, h, r, nullptr, 1, n, only),
                 fftw_plan_many_dft_c2r(1, &n, run, z, nullptr, 1, h, c, nullptr, 1, 2 * h, only)});
    fftw_free(r);
    fftw_free(c);
    return all;
  };
  // The same for the two plans of a copied block of columns of length n.
  auto columnsCovered = [&](int n) {
    double* a = fftw_alloc_real(2 * std::size_t(block) * n);
    double* b = fftw_alloc_real(2 * std::size_t(block) * n);
    auto* za = reinterpret_cast<fftw_complex*>(a);
    auto* zb = reinterpret_cast<fftw_complex*>(b);
    const unsigned flags = only | FFTW_DESTROY_INPUT;
    const bool all = allMade({fftw_plan_many_dft(1, &n, block, za, nullptr, block, 1, zb, nullptr,
                                                 block, 1, FFTW_FORWARD, flags),
                              fftw_plan_many_dft(1, &n, block, za, nullptr, block, 1, zb, nullptr,
                                                 block, 1, FFTW_BACKWARD, flags)});
    fftw_free(a);
    fftw_free(b);
    return all;
  };
  int rows = 0, columns = 0;
  for (int n = 2; n <= 4096; ++n) {
    if (!smooth(n)) continue;
    ++rows;
    EXPECT_TRUE(rowsCovered(n)) << "row runs of " << n << " not in the stored wisdom";
    if (n < 1100) continue;
    ++columns;
    EXPECT_TRUE(columnsCovered(n)) << "column blocks of " << n << " not in the stored wisdom";
  }
  EXPECT_EQ(rows, 247);
  EXPECT_EQ(columns, 102);
  for (int n : {999, 1001, 1111}) EXPECT_FALSE(rowsCovered(n)) << n;
  for (int n : {1111, 3001}) EXPECT_FALSE(columnsCovered(n)) << n;
}

// The transforms a fresh process runs for the repeatability test below: the
// 1-D real (both ways), complex, scaled real and 2-D real families (a large
// grid too), their results written bit for bit to the file LV_FFT_REPEAT_OUT
// names.
TEST(FftPlansChild, WriteTransformsForRepeatCheck) {
  const char* out = std::getenv("LV_FFT_REPEAT_OUT");
  if (!out) GTEST_SKIP() << "run by FftPlans.StoredWisdomPlansRepeatBitForBitAcrossRuns";
  const int n = 1 << 15, n2 = 64;
  double* real = fftw_alloc_real(2 * n);
  double* cpx = fftw_alloc_real(2 * n);
  double* grid = fftw_alloc_real(n2 * n2);
  const auto a = randomValues<double>(2 * n, 21), b = randomValues<double>(n2 * n2, 22);
  std::copy(a.begin(), a.end(), real);
  std::copy(a.begin(), a.end(), cpx);
  std::copy(b.begin(), b.end(), grid);
  std::vector<double> all;
  QZ_FFT::RealFFT(real, n, 1);
  all.insert(all.end(), real, real + 2 * n);
  QZ_FFT::RealFFT(real, n, -1);
  all.insert(all.end(), real, real + 2 * n);
  QZ_FFT::Four1(cpx, n, 1);
  all.insert(all.end(), cpx, cpx + 2 * n);
  std::copy(a.begin(), a.end(), cpx);
  QZ_FFTZ_Real(reinterpret_cast<QZ_Complex*>(cpx), n, 0.5f);
  all.insert(all.end(), cpx, cpx + 2 * n);
  std::vector<double*> rows(n2);
  for (int i = 0; i < n2; ++i) rows[i] = grid + i * n2;
  std::vector<int> ip(2 + n2, 0);
  std::vector<double> w(2 * n2);
  QZ_FFT2D().RealFFT2D(n2, n2, 1, rows.data(), ip.data(), w.data());
  all.insert(all.end(), grid, grid + n2 * n2);
  // A grid the 2-D real transforms take in parts, both ways.
  const int p1 = 300, p2 = 520;
  const auto c = randomValues<double>(std::size_t(p1) * p2, 23);
  std::vector<double> half(2 * std::size_t(p1) * (p2 / 2 + 1)), back(c.size());
  ASSERT_TRUE(lv::fftw::RealToHalf2D(c.data(), half.data(), p1, p2));
  all.insert(all.end(), half.begin(), half.end());
  ASSERT_TRUE(lv::fftw::HalfToReal2D(half.data(), back.data(), p1, p2));
  all.insert(all.end(), back.begin(), back.end());
  fftw_free(real);
  fftw_free(cpx);
  fftw_free(grid);
  std::ofstream f(out, std::ios::binary);
  f.write(reinterpret_cast<const char*>(all.data()), std::streamsize(all.size() * sizeof(double)));
  ASSERT_TRUE(f.good());
}

// Runs this test program once more, alone, for the transforms above with the
// given wisdom file (empty: none); returns what it wrote.
std::string transformsOfFreshRun(const std::string& wisdom, const std::string& outFile) {
  std::vector<std::string> args = {"/proc/self/exe",
                                   "--gtest_filter=FftPlansChild.WriteTransformsForRepeatCheck"};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "LV_FFTW_WISDOM=", 15) && std::strncmp(*e, "LV_FFT_REPEAT_OUT=", 18))
      env.emplace_back(*e);
  env.push_back("LV_FFT_REPEAT_OUT=" + outFile);
  if (!wisdom.empty()) env.push_back("LV_FFTW_WISDOM=" + wisdom);
  std::vector<char*> argv, envp;
  for (auto& x : args) argv.push_back(x.data());
  argv.push_back(nullptr);
  for (auto& x : env) envp.push_back(x.data());
  envp.push_back(nullptr);
  std::remove(outFile.c_str());
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return {};
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  std::ifstream f(outFile, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Plans are never measured in the programs; wisdom measured once and stored is
// read before the first plan. Fresh runs with the same stored wisdom, or with
// none, or with a file that is not wisdom or is cut short (refused, plans
// estimated), give the same bits every time.
TEST(FftPlans, StoredWisdomPlansRepeatBitForBitAcrossRuns) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("lv_fft_wisdom_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string wisdom = (dir / "wisdom").string(), junk = (dir / "junk").string();
  const std::string cut = (dir / "cut").string();
  const std::string out = (dir / "out").string();
  {
    // Measured once, here, for the child's shapes on arrays of the same alignment.
    const int n = 1 << 15, n2 = 64;
    double* in = fftw_alloc_real(2 * n);
    fftw_complex* half = fftw_alloc_complex(n + 1);
    const int dims[2] = {n2, n2};
    fftw_plan p[] = {
        fftw_plan_dft_r2c_1d(2 * n, in, half, FFTW_MEASURE),
        fftw_plan_dft_c2r_1d(2 * n, half, in, FFTW_MEASURE),
        fftw_plan_dft(1, &n, reinterpret_cast<fftw_complex*>(in),
                      reinterpret_cast<fftw_complex*>(in), FFTW_BACKWARD, FFTW_MEASURE),
        fftw_plan_dft_r2c(2, dims, in, half, FFTW_MEASURE)};
    ASSERT_TRUE(fftw_export_wisdom_to_filename(wisdom.c_str()));
    for (auto* q : p) fftw_destroy_plan(q);
    fftw_free(in);
    fftw_free(half);
    fftw_forget_wisdom();
    std::ofstream(junk) << "(fftw-3.3 not wisdom at all";
    // The stored file cut short: FFTW takes none of it.
    std::ifstream whole(wisdom);
    const std::string text(std::istreambuf_iterator<char>(whole), {});
    std::ofstream(cut) << text.substr(0, text.size() * 3 / 4);
  }
  const std::string first = transformsOfFreshRun(wisdom, out);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(transformsOfFreshRun(wisdom, out), first);
  const std::string estimated = transformsOfFreshRun("", out);
  ASSERT_FALSE(estimated.empty());
  EXPECT_EQ(transformsOfFreshRun("", out), estimated);
  EXPECT_EQ(transformsOfFreshRun(junk, out), estimated);
  EXPECT_EQ(transformsOfFreshRun(cut, out), estimated);
  std::filesystem::remove_all(dir);
}

}  // namespace
