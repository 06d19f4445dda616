// One-dimensional FFT family and the complex scaled FFT: checked against direct
// DFT sums and FFTW on small vectors, in every sign and packing convention.
#include "numerics/FFT.h"
#include "numerics/FFTZ.h"

#include <gtest/gtest.h>

#include "tests/scratch_dir.h"
#include <fftw3.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// Pits the FFT routines against independently computed answers: the direct sum in dft(), FFTW,
// SciPy run in a child process, or closed forms. Inputs come mostly from randomVector() with fixed
// seeds, so each run sees the same numbers. Many routines overwrite their input, so a test works
// out its expected values or keeps a copy before making the call. Complex data travels as
// interleaved real and imaginary doubles, and asComplex() converts it for the direct sum. The
// environ declaration lets the spawned Python process inherit this process's environment.
extern char** environ;

namespace {

using cd = std::complex<double>;
constexpr double kTwoPi = 6.283185307179586;

// The same n and seed reproduce the same vector, which lets a test regenerate an input that a
// transform has overwritten.
std::vector<double> randomVector(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(n);
  for (auto& x : v) x = u(gen);
  return v;
}

// X_m = sum_k z_k exp(sign 2 pi i k m / n)
std::vector<cd> dft(const std::vector<cd>& z, int sign) {
  const int n = static_cast<int>(z.size());
  // Elements start at zero, so the loop can accumulate into them directly.
  std::vector<cd> out(n);
  for (int m = 0; m < n; ++m)
    for (int k = 0; k < n; ++k) out[m] += z[k] * std::polar(1.0, sign * kTwoPi * double(k) * m / n);
  return out;
}

// Copies the pairs, so the result stays valid after the source buffer is transformed in place.
std::vector<cd> asComplex(const std::vector<double>& interleaved) {
  std::vector<cd> z(interleaved.size() / 2);
  for (size_t k = 0; k < z.size(); ++k) z[k] = cd(interleaved[2 * k], interleaved[2 * k + 1]);
  return z;
}

TEST(Four1, MatchesDirectSumForBothSignsAndSizes) {
  for (int n : {2, 4, 8, 64}) {
    for (int sign : {+1, -1}) {
      auto data = randomVector(2 * n, 7 + n);
      // Taken before the call below, which replaces data with its transform.
      const auto expect = dft(asComplex(data), sign);
      // The length counts complex points, so the buffer holds 2n doubles.
      QZ_FFT::Four1(data.data(), n, sign);
      for (int m = 0; m < n; ++m) {
        EXPECT_NEAR(data[2 * m], expect[m].real(), 1e-12) << n << " " << sign << " " << m;
        EXPECT_NEAR(data[2 * m + 1], expect[m].imag(), 1e-12) << n << " " << sign << " " << m;
      }
      std::vector<float> f(2 * n);
      // By now data holds the spectrum; repeating the seed 7 + n brings back the original input,
      // so expect still applies to the float variant.
      auto src = randomVector(2 * n, 7 + n);
      for (int i = 0; i < 2 * n; ++i) f[i] = static_cast<float>(src[i]);
      QZ_FFT::Four1F(f.data(), n, sign);
      for (int m = 0; m < n; ++m) {
        EXPECT_NEAR(f[2 * m], expect[m].real(), 1e-5);
        EXPECT_NEAR(f[2 * m + 1], expect[m].imag(), 1e-5);
      }
    }
  }
}

TEST(Four1, ImpulseGivesOnesAndRoundTripScalesByN) {
  const int n = 16;
  std::vector<double> d(2 * n, 0.0);
  d[0] = 1.0;
  QZ_FFT::Four1(d.data(), n, 1);
  for (int m = 0; m < n; ++m) {
    EXPECT_NEAR(d[2 * m], 1.0, 1e-14);
    EXPECT_NEAR(d[2 * m + 1], 0.0, 1e-14);
  }
  auto x = randomVector(2 * n, 3);
  auto y = x;
  QZ_FFT::Four1(y.data(), n, 1);
  QZ_FFT::Four1(y.data(), n, -1);
  // Neither direction normalises, so a forward and backward pass multiplies by n: here each value
  // returns 16 times larger.
  for (int i = 0; i < 2 * n; ++i) EXPECT_NEAR(y[i], n * x[i], 1e-12);
}

// 2n real samples have n + 1 distinct bins, 0 to n. Bins 0 and n are purely real, so the real part
// of bin n fits in slot 1, where the always-zero imaginary part of bin 0 would be, and the
// spectrum fits the input buffer.
TEST(RealFFT, PackedLayoutMatchesDirectSumAndInverts) {
  for (int n : {2, 4, 32}) {
    const auto x = randomVector(2 * n, 11 + n);
    std::vector<cd> z(2 * n);
    for (int j = 0; j < 2 * n; ++j) z[j] = x[j];
    const auto F = dft(z, +1);
    auto d = x;
    QZ_FFT::RealFFT(d.data(), n, 1);
    EXPECT_NEAR(d[0], F[0].real(), 1e-12);
    EXPECT_NEAR(d[1], F[n].real(), 1e-12);
    for (int k = 1; k < n; ++k) {
      EXPECT_NEAR(d[2 * k], F[k].real(), 1e-12) << k;
      EXPECT_NEAR(d[2 * k + 1], F[k].imag(), 1e-12) << k;
    }
    // The inverse reads that same packed layout and returns n times the input, not 2n times,
    // although there are 2n reals.
    QZ_FFT::RealFFT(d.data(), n, -1);
    for (int j = 0; j < 2 * n; ++j) EXPECT_NEAR(d[j], n * x[j], 1e-12);

    std::vector<float> f(x.begin(), x.end());
    QZ_FFT::RealFFTF(f.data(), n, 1);
    EXPECT_NEAR(f[1], F[n].real(), 1e-5);
    for (int k = 1; k < n; ++k) EXPECT_NEAR(f[2 * k + 1], F[k].imag(), 1e-5);
  }
  // A constant has only a zero-frequency term, 16 * 2.5 = 40. Slot 1 must vanish too, since it
  // holds bin n rather than part of bin 0.
  std::vector<double> c(16, 2.5);
  QZ_FFT::RealFFT(c.data(), 8, 1);
  EXPECT_NEAR(c[0], 16 * 2.5, 1e-12);
  for (int i = 1; i < 16; ++i) EXPECT_NEAR(c[i], 0.0, 1e-12);
}

TEST(TwoFFT, GivesBothFullSpectra) {
  const int n = 16;
  const auto a = randomVector(n, 1), b = randomVector(n, 2);
  // Each output holds all n complex bins, including the upper half that mirrors the lower one for
  // real input, hence 2n doubles.
  std::vector<double> f1(2 * n), f2(2 * n);
  QZ_FFT::TwoFFT(a.data(), b.data(), f1.data(), f2.data(), n);
  std::vector<cd> za(a.begin(), a.end()), zb(b.begin(), b.end());
  const auto A = dft(za, 1), B = dft(zb, 1);
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(f1[2 * k], A[k].real(), 1e-12);
    EXPECT_NEAR(f1[2 * k + 1], A[k].imag(), 1e-12);
    EXPECT_NEAR(f2[2 * k], B[k].real(), 1e-12);
    EXPECT_NEAR(f2[2 * k + 1], B[k].imag(), 1e-12);
  }
  std::vector<float> af(a.begin(), a.end()), bf(b.begin(), b.end()), g1(2 * n), g2(2 * n);
  QZ_FFT::TwoFFTF(af.data(), bf.data(), g1.data(), g2.data(), n);
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(g1[2 * k + 1], A[k].imag(), 1e-5);
    EXPECT_NEAR(g2[2 * k], B[k].real(), 1e-5);
  }
}

TEST(Convolve, CircularConvolutionWithWrapAroundResponse) {
  const int n = 16;
  const auto data = randomVector(n, 5);
  std::vector<double> resp(n, 0.0);
  resp[0] = 0.5;
  resp[1] = 0.25;       // lag +1
  resp[n - 1] = -0.75;  // lag -1
  resp[3] = 0.1;
  // Convolve gets 2n doubles of output space, though just the first n are the result compared
  // here.
  std::vector<double> out(2 * n);
  QZ_FFT::Convolve(data.data(), resp.data(), n, 1, out.data());
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    // C++ keeps the sign of a negative remainder, so n is added before the second modulo. For j =
    // 0, m = 3: -3 % 16 = -3, then 13, so resp[3] multiplies data[13], three samples back around
    // the circle.
    for (int m = 0; m < n; ++m) s += data[((j - m) % n + n) % n] * resp[m];
    EXPECT_NEAR(out[j], s, 1e-12) << j;
  }
  // Dividing by the same response undoes the convolution.
  std::vector<double> back(2 * n);
  // Division needs a response spectrum without zeros. At zero frequency this one is 0.5 + 0.25 -
  // 0.75 + 0.1 = 0.1, so rounding errors grow tenfold there, and the tolerance below is wider than
  // for the forward check.
  QZ_FFT::Convolve(out.data(), resp.data(), n, -1, back.data());
  for (int j = 0; j < n; ++j) EXPECT_NEAR(back[j], data[j], 1e-10);
}

// Circular correlation over the first N samples of both vectors; a negative lag wraps, so lag -1
// at k = 0 reads a[N - 1].
double directCorr(const std::vector<double>& a, const std::vector<double>& b, int N, int lag) {
  double s = 0.0;
  for (int k = 0; k < N; ++k) s += a[((lag + k) % N + N) % N] * b[k];
  return s;
}

TEST(Correlate, LagOrderAndLeadingPowerOfTwo) {
  struct Case {
    int n, N;
  };
  // N is the largest power of two not above n: 1000 samples are correlated over their first 512.
  for (Case c : {Case{1024, 1024}, Case{1000, 512}, Case{16, 16}}) {
    const auto a = randomVector(c.n, 21), b = randomVector(c.n, 22);
    // Eight extra slots hold a marker value that reveals a write beyond n.
    std::vector<double> out(c.n + 8, 777.0);
    QZ_FFT::Correlate(a.data(), b.data(), c.n, out.data());
    for (int lag : {0, 1, 2, c.N / 2 - 1, c.N / 2})
      EXPECT_NEAR(out[lag], directCorr(a, b, c.N, lag), 1e-9) << c.n << " lag " << lag;
    // Negative lags count back from the end of the N results: for N = 512, lag -1 is out[511]. Lag
    // N/2 is left out because it equals -N/2 on the circle.
    for (int lag : {1, 2, c.N / 2 - 1})
      EXPECT_NEAR(out[c.N - lag], directCorr(a, b, c.N, -lag), 1e-9) << c.n << " lag -" << lag;
    // The slots between N and n must be cleared, not left as they were: 512 to 999 in the second
    // case.
    for (int i = c.N; i < c.n; ++i) ASSERT_EQ(out[i], 0.0);
    for (int i = c.n; i < c.n + 8; ++i) ASSERT_EQ(out[i], 777.0) << "written past the result";
  }
  // A copy delayed by 3 samples correlates best at lag 3.
  const int n = 64;
  auto b = randomVector(n, 9);
  std::vector<double> a(n);
  for (int i = 0; i < n; ++i) a[(i + 3) % n] = b[i];
  std::vector<float> af(a.begin(), a.end()), bf(b.begin(), b.end()), outf(n);
  // With b as the first argument the sum is b[lag + k] * a[k], and a[k] = b[k - 3], so the peak
  // sits at lag -3, stored at index 64 - 3 = 61.
  QZ_FFT::CorrelateF(bf.data(), af.data(), n, outf.data());
  int best = 0;
  for (int i = 1; i < n; ++i)
    if (outf[i] > outf[best]) best = i;
  EXPECT_EQ(best, n - 3);  // data1 = b leads a: lag -3
}

TEST(FourN, MatchesFFTWInThreeDimensions) {
  const int sizes[3] = {4, 8, 2};
  const int total = 4 * 8 * 2;
  for (int sign : {+1, -1}) {
    auto d = randomVector(2 * total, 31);
    std::vector<fftw_complex> in(total), out(total);
    // Filling the input before planning works because FFTW_ESTIMATE leaves the arrays untouched;
    // FFTW_MEASURE would overwrite them.
    for (int i = 0; i < total; ++i) {
      in[i][0] = d[2 * i];
      in[i][1] = d[2 * i + 1];
    }
    // FFTW's backward transform has the positive exponent.
    fftw_plan plan = fftw_plan_dft(3, sizes, in.data(), out.data(),
                                   sign > 0 ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    // Takes the sizes in FFTW's order, where the last dimension varies fastest, so both results
    // can be compared index by index.
    QZ_FFT::FourN(d.data(), sizes, 3, sign);
    for (int i = 0; i < total; ++i) {
      EXPECT_NEAR(d[2 * i], out[i][0], 1e-12);
      EXPECT_NEAR(d[2 * i + 1], out[i][1], 1e-12);
    }
  }
}

TEST(Resample, LengthsZeroFillAndBandLimitedSignal) {
  // Shrinking 2048 doubles by 1/2.
  auto d = randomVector(2048, 41);
  // Lengths are counted in doubles, two per complex sample, both in the argument and in the
  // returned value. The vacated tail of the buffer is zeroed.
  EXPECT_EQ(QZ_FFT::Resample(d.data(), 2048, 1, 2), 1024);
  for (int i = 1024; i < 2048; ++i) ASSERT_EQ(d[i], 0.0);
  // Equal ratio: unchanged up to rounding.
  auto e = randomVector(256, 42);
  auto e0 = e;
  EXPECT_EQ(QZ_FFT::Resample(e.data(), 256, 3, 3), 256);
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(e[i], e0[i], 1e-12);
  // A slow complex exponential stretched by 2 is the same exponential sampled twice as densely.
  const int P = 64, f = 3;
  // Sized for the stretched result: the input fills just the first P = 64 doubles (32 complex
  // samples), and the call grows it in place to 128.
  std::vector<double> z(2 * P, 0.0);
  for (int k = 0; k < P / 2; ++k) {
    z[2 * k] = std::cos(kTwoPi * f * k / (P / 2));
    z[2 * k + 1] = std::sin(kTwoPi * f * k / (P / 2));
  }
  EXPECT_EQ(QZ_FFT::Resample(z.data(), P, 2, 1), 2 * P);
  for (int k = 0; k < P; ++k) {
    EXPECT_NEAR(z[2 * k], std::cos(kTwoPi * f * k / P), 1e-12) << k;
    EXPECT_NEAR(z[2 * k + 1], std::sin(kTwoPi * f * k / P), 1e-12) << k;
  }
  // Odd lengths round up to P: 100 values stretched by 3/2 give 128 * 1.5 = 192 -> 256.
  std::vector<double> g(256, 0.0);
  // The buffer must hold the 256 doubles of the result, not just the 100 of the input.
  EXPECT_EQ(QZ_FFT::Resample(g.data(), 100, 3, 2), 256);
}

TEST(Window, PublishedShapes) {
  // centre 4.5, scale 1/5.5 over j = 1..10 (m = 5)
  EXPECT_NEAR(QZ_FFT::Window(1, 4.5, 1 / 5.5, 0), 1 - 4.5 / 5.5, 1e-15);
  // Index j is one-based, so j = 1 lies 4.5 from the centre. Type 0 falls linearly (about 0.18
  // here), type 2 parabolically (about 0.33), and type 1 is flat at 1.
  EXPECT_NEAR(QZ_FFT::Window(1, 4.5, 1 / 5.5, 2), 1 - (4.5 / 5.5) * (4.5 / 5.5), 1e-15);
  EXPECT_EQ(QZ_FFT::Window(1, 4.5, 1 / 5.5, 1), 1.0);
  // j = 10 lies 4.5 on the other side of the centre, so symmetry gives the same value as j = 1.
  EXPECT_NEAR(QZ_FFT::WindowF(10, 4.5f, 1 / 5.5f, 0), 1 - 4.5f / 5.5f, 1e-6);
}

TEST(Spectrum, WhiteNoiseLevelsAndSinusoidPeak) {
  const int m = 32, K = 200;
  std::mt19937 gen(99);
  std::normal_distribution<double> g(0.0, 2.0);  // variance 4
  for (bool overlap : {true, false}) {
    for (int type : {0, 1, 2}) {
      std::vector<double> x(4 * K * m);
      for (auto& v : x) v = g(gen);
      std::vector<double> p(m);
      QZ_FFT::Spectrum(x.data(), p.data(), m, K, overlap, type, false);
      double sum = 0.0;
      for (int j = 0; j < m; ++j) sum += p[j];
      // Without normalisation the bins add up to the mean square of the series, which is the
      // variance 4 for zero-mean noise, whatever the window.
      EXPECT_NEAR(sum, 4.0, 0.25) << overlap << type;
      // White noise spreads evenly, so each of the 32 bins should hold about 4 / 32 = 0.125; the
      // tolerance is a quarter of that.
      EXPECT_NEAR(p[m / 2], 4.0 / m, 0.25 * 4.0 / m);
    }
  }
  // A sinusoid at bin 5 (frequency 5 / 2m) dominates that bin; normalised to 1.
  std::vector<float> s((2 * 4 + 1) * m);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<float>(std::cos(kTwoPi * 5.0 * i / (2 * m)) + 0.3);
  std::vector<float> p(m);
  QZ_FFT::SpectrumF(s.data(), p.data(), m, 4, true, 2, true);
  // Starts at 1 because the 0.3 offset puts power into bin 0. The window also leaks into the
  // neighbours of bin 5, hence a bound of 0.6 rather than near zero.
  for (int j = 1; j < m; ++j) {
    if (j == 5)
      EXPECT_FLOAT_EQ(p[j], 1.0f);
    else
      EXPECT_LT(p[j], 0.6f) << j;
  }
}

// A periodogram of one segment: a sinusoid on bin 7 with the square window
// puts its mean square A^2/2 into that bin alone; with the Bartlett window
// the bins equal SciPy's periodogram of the same windowed series (density,
// sampling rate 2m, so both scale by the window's energy).
int FftRunPython(std::vector<std::string> args) {
  // The pointers refer to the strings in args, which is taken by value and so outlives the child's
  // start. The list must end with a null pointer.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A child ended by a signal has no exit code and is reported as -1, like a failed spawn.
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(DoPSD, PeriodogramClosedFormAndSciPy) {
  const int m = 256;
  std::vector<double> x(2 * m), p(m);
  for (int i = 0; i < 2 * m; ++i) x[i] = 0.8 * std::sin(kTwoPi * 7.0 * i / (2 * m));
  QZ_FFT::DoPSD(x.data(), p.data(), m, 1, 0, 1, 0);
  // Exactly 7 cycles fit the 512 samples, so nothing leaks to other bins, and bin 7 holds 0.8 *
  // 0.8 / 2 = 0.32.
  for (int j = 0; j < m; ++j) EXPECT_NEAR(p[j], j == 7 ? 0.32 : 0.0, 1e-12) << j;

  const std::vector<double> r = randomVector(2 * m, 31);
  QZ_FFT::DoPSD(r.data(), p.data(), m, 1, 0, 0, 0);
  const lvtest::ScratchDir scratch;
  const std::string dir = scratch.path();
  const std::string in = dir + "/dopsd_in.txt", out = dir + "/dopsd_out.txt",
                    script = dir + "/dopsd.py";
  {
    // The enclosing block closes the file, so its contents are flushed before Python reads them.
    std::ofstream f(in);
    // 17 significant digits let a double survive the trip through text unchanged.
    f.precision(17);
    for (int j = 1; j <= 2 * m; ++j)
      f << r[j - 1] << " " << QZ_FFT::Window(j, m - 0.5, 1.0 / (m + 0.5), 0) << "\n";
  }
  // The temporary stream closes at the end of this statement, so the script is complete before it
  // is run. Exit code 77 signals that NumPy or SciPy could not be imported.
  std::ofstream(script) << R"(import sys
try:
    import numpy as np
    from scipy import signal
except ImportError:
    sys.exit(77)
d = np.loadtxt(sys.argv[1])
f, pxx = signal.periodogram(d[:, 0], fs=len(d), window=d[:, 1], detrend=False,
                            scaling="density", return_onesided=True)
np.savetxt(sys.argv[2], pxx[: len(d) // 2], fmt="%.17g")
)";
  int rc = FftRunPython({"/usr/bin/python3", script, in, out});
  // Only a missing package or a failed start leads to a second try, with the python3 found on
  // PATH. Any other exit code goes on to the assertion and fails the test.
  if (rc == 77 || rc < 0) rc = FftRunPython({"python3", script, in, out});
  if (rc == 77 || rc < 0) GTEST_SKIP() << "python3 with NumPy and SciPy is not installed";
  ASSERT_EQ(rc, 0);
  std::ifstream f(out);
  // SciPy returns 257 one-sided bins for 512 samples; the script writes the first 256, dropping
  // the Nyquist bin that p has no slot for.
  for (int j = 0; j < m; ++j) {
    double want = 0;
    ASSERT_TRUE(f >> want) << j;
    EXPECT_NEAR(p[j], want, 1e-12 + 1e-9 * want) << j;
  }
  // Segment pairs go to the averaged estimate.
  std::vector<double> s(5 * m), a(m), b(m);
  for (int i = 0; i < 5 * m; ++i) s[i] = std::cos(0.3 * i) + 0.1 * std::sin(1.7 * i);
  QZ_FFT::DoPSD(s.data(), a.data(), m, 1, 2, 2, 1);
  QZ_FFT::Spectrum(s.data(), b.data(), m, 2, true, 2, true);
  for (int j = 0; j < m; ++j) EXPECT_DOUBLE_EQ(a[j], b[j]);
}

// ---- complex scaled FFT ----

TEST(FFTZ, ScaleAndSignConventions) {
  const int n = 8;
  std::vector<cd> z(n, 0.0);
  z[0] = 1.0;
  QZ_FFTZ(z.data(), n, 2.0f);
  for (auto v : z) EXPECT_NEAR(std::abs(v - cd(2.0)), 0.0, 1e-14);
  std::fill(z.begin(), z.end(), 0.0);
  z[0] = 1.0;
  // A negative scale s selects the positive exponent and the factor 1 / (n|s|), here 1 / (8 * 2) =
  // 0.0625.
  QZ_FFTZ(z.data(), n, -2.0f);
  for (auto v : z) EXPECT_NEAR(std::abs(v - cd(1.0 / (2 * n))), 0.0, 1e-14);

  const auto x = randomVector(2 * n, 51);
  auto zin = asComplex(x);
  for (float s : {0.5f, -0.25f}) {
    auto w = zin;
    QZ_FFTZ(w.data(), n, s);
    auto expect = dft(zin, s > 0 ? -1 : +1);
    // For s = -0.25 and n = 8 the factor is 1 / (8 * 0.25) = 0.5.
    const double f = s > 0 ? s : 1.0 / (n * std::fabs(s));
    for (int k = 0; k < n; ++k) EXPECT_NEAR(std::abs(w[k] - f * expect[k]), 0.0, 1e-12);
  }
  auto zero = zin;
  QZ_FFTZ(zero.data(), n, 0.0f);  // a scale of 0 zeroes the result
  for (auto v : zero) EXPECT_EQ(std::abs(v), 0.0);
  auto w = zin;
  QZ_FFTZ(w.data(), n, 0.1f);
  // Scales s and -s are inverses: the factors s and 1 / (n * s) cancel the n that the two
  // unnormalised sums introduce.
  QZ_FFTZ(w.data(), n, -0.1f);
  for (int k = 0; k < n; ++k) EXPECT_NEAR(std::abs(w[k] - zin[k]), 0.0, 1e-12);
}

TEST(FFTZ, RealPackingAgainstFFTWAndRoundTrip) {
  const int n = 16;  // 32 reals
  const auto x = randomVector(2 * n, 61);
  const float dt = 0.01f;
  // FFTW takes a non-const input pointer, so it gets its own copy of x.
  std::vector<double> in(x);
  std::vector<fftw_complex> out(n + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(2 * n, in.data(), out.data(), FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);  // FFTW's r2c has exp(-2 pi i jk/N)
  auto z = asComplex(x);
  QZ_FFTZ_Real(z.data(), n, dt);
  EXPECT_NEAR(z[0].real(), dt * out[0][0], 1e-12);
  // The real-valued bin n is packed into the imaginary part of element 0, as in RealFFT, but with
  // the negative exponent.
  EXPECT_NEAR(z[0].imag(), dt * out[n][0], 1e-12);
  for (int k = 1; k < n; ++k) {
    EXPECT_NEAR(z[k].real(), dt * out[k][0], 1e-12) << k;
    EXPECT_NEAR(z[k].imag(), dt * out[k][1], 1e-12) << k;
  }
  // This variant counts reals, 2n, where the call above counts complex elements, n. The negated
  // scale undoes the forward transform with no leftover factor.
  QZ_FFTZ_RealN(z.data(), 2 * n, -dt);
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(z[k].real(), x[2 * k], 1e-12);
    EXPECT_NEAR(z[k].imag(), x[2 * k + 1], 1e-12);
  }
}

TEST(ConvolveZ, CentredLagsAndWindowSize) {
  const int n = 50;
  const auto b = randomVector(n, 71);
  std::vector<double> a(n, 0.0);
  // The delay is not circular: a starts with three zeros, and the last three samples of b are
  // dropped.
  for (int i = 0; i + 3 < n; ++i) a[i + 3] = b[i];  // a is b delayed by 3 samples
  struct Case {
    int count, first;
  };
  // Each call yields count + 1 values starting at lag -(count / 2) in integer division, so count 9
  // covers lags -4 to 5.
  for (Case c : {Case{10, -5}, Case{9, -4}, Case{40, -20}}) {
    double* r = QZ_FFT::ConvolveZ(n, a.data(), b.data(), c.count);
    ASSERT_NE(r, nullptr);
    int best = 0;
    for (int j = 0; j <= c.count; ++j) {
      const int lag = j + c.first;
      double s = 0.0;
      // Terms that run off either end are skipped rather than wrapped, unlike in Correlate.
      for (int t = 0; t < n; ++t)
        if (t + lag >= 0 && t + lag < n) s += a[t + lag] * b[t];
      EXPECT_NEAR(r[j], s, 1e-9) << "count " << c.count << " lag " << lag;
      if (r[j] > r[best]) best = j;
    }
    // Lag 0 sits at index count / 2, so the 3-sample delay peaks at 8, 7 and 23 for the three
    // cases.
    EXPECT_EQ(best, c.count / 2 + 3);
    // The caller owns the returned array and must release it with free, not delete[].
    std::free(r);
  }
  double* self = QZ_FFT::ConvolveZ(n, b.data(), b.data(), 10);
  int best = 0;
  for (int j = 0; j <= 10; ++j)
    if (self[j] > self[best]) best = j;
  EXPECT_EQ(best, 5);
  std::free(self);
}

TEST(AttenuationPulse, UnitAreaCausalAndBroadensWithTStar) {
  const int n = 2048;
  const double dt = 0.05;
  int prevLen = 0;
  double prevPeak = 1e30;
  // The values must rise, since each pulse is compared with the one before; the starting length 0
  // and peak 1e30 let the first one pass.
  for (double tstar : {0.5, 1.0, 2.0}) {
    std::vector<double> pulse(n);
    int len = 0;
    MakeAttenuationPulse(dt, tstar, n, &len, pulse.data());
    ASSERT_GT(len, 1);
    double area = 0.0, peak = 0.0;
    for (int i = 0; i < len; ++i) {
      // Area is the plain sum of samples, without a factor dt, and covers only the len samples
      // reported as used.
      area += pulse[i];
      peak = std::max(peak, pulse[i]);
    }
    // The trimmed pulse keeps the part between 2 % and 98 % of its unit area.
    EXPECT_GT(area, 0.9) << tstar;
    EXPECT_LE(area, 0.98 + 1e-12) << tstar;
    EXPECT_GT(len, prevLen);
    EXPECT_LT(peak, prevPeak);
    prevLen = len;
    prevPeak = peak;
  }
}

}  // namespace
