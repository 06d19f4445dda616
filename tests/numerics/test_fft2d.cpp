// Two-dimensional packed real FFT against a direct 2-D DFT sum.
#include "numerics/FFT2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

// Checks an in-place 2-D real transform by comparing its packed output with a slow direct sum,
// then transforming back and expecting the input scaled by n1 * n2 / 2. Matrix supplies the row
// pointers the transform takes and Tables its work arrays; checkPacked asks dft2D for the value
// expected in each slot. The remaining tests cover inputs with known spectra, reuse of the tables
// between calls, and the tables' contents.
constexpr double kTwoPi2D = 6.283185307179586;

struct Matrix {
  int n1, n2;
  std::vector<double> v;
  // These point into v's buffer, so v must keep its size, and a copied Matrix would still address
  // the source's values.
  std::vector<double*> rows;
  Matrix(int a, int b) : n1(a), n2(b), v(size_t(a) * b, 0.0) {
    for (int i = 0; i < n1; ++i) rows.push_back(&v[size_t(i) * n2]);
  }
  double& at(int i, int j) { return rows[i][j]; }
};

struct Tables {
  // Starts zeroed, so the first transform builds the tables; later calls with the same sizes find
  // theirs recorded in ip[0] and ip[1].
  std::vector<int> ip;
  std::vector<double> w;
  Tables(int n1, int n2)
      : ip(2 + int(std::sqrt(std::max(n1, n2 / 2))) + 2, 0),
        w(std::max(n1 / 2, n2 / 4) + n2 / 4 + 1) {}
};

// The exponent is positive and the sum unscaled, which fixes the sign convention for forward
// results.
std::complex<double> dft2D(Matrix& a, int k1, int k2) {
  std::complex<double> s = 0;
  for (int j1 = 0; j1 < a.n1; ++j1)
    for (int j2 = 0; j2 < a.n2; ++j2)
      s += a.at(j1, j2) *
           std::polar(1.0, kTwoPi2D * (double(j1) * k1 / a.n1 + double(j2) * k2 / a.n2));
  return s;
}

// Reads X[k1][k2] out of the packed forward result.
void checkPacked(Matrix& in, Matrix& out) {
  const int n1 = in.n1, n2 = in.n2;
  auto R = [&](int k1, int k2) { return dft2D(in, k1, k2).real(); };
  auto I = [&](int k1, int k2) { return dft2D(in, k1, k2).imag(); };
  const double tol = 1e-10;
  for (int k1 = 0; k1 < n1; ++k1)
    for (int k2 = 1; k2 < n2 / 2; ++k2) {
      EXPECT_NEAR(out.at(k1, 2 * k2), R(k1, k2), tol) << k1 << "," << k2;
      EXPECT_NEAR(out.at(k1, 2 * k2 + 1), I(k1, k2), tol) << k1 << "," << k2;
    }
  // For real input, X[n1-k1][k2] is the conjugate of X[k1][k2] at k2 = 0 and n2/2, so half the
  // rows suffice for each. With n1 = 8, row 3 holds X[3][0] and row 5 holds X[3][n2/2], imaginary
  // part first and negated.
  for (int k1 = 1; k1 < n1 / 2; ++k1) {
    EXPECT_NEAR(out.at(k1, 0), R(k1, 0), tol) << k1;
    EXPECT_NEAR(out.at(k1, 1), I(k1, 0), tol) << k1;
    EXPECT_NEAR(out.at(n1 - k1, 1), R(k1, n2 / 2), tol) << k1;
    EXPECT_NEAR(out.at(n1 - k1, 0), -I(k1, n2 / 2), tol) << k1;
  }
  // These four bins are their own conjugates, hence real, and take one slot each.
  EXPECT_NEAR(out.at(0, 0), R(0, 0), tol);
  EXPECT_NEAR(out.at(0, 1), R(0, n2 / 2), tol);
  EXPECT_NEAR(out.at(n1 / 2, 0), R(n1 / 2, 0), tol);
  EXPECT_NEAR(out.at(n1 / 2, 1), R(n1 / 2, n2 / 2), tol);
}

TEST(FFT2D, PackedLayoutMatchesDirectSumAndInverts) {
  struct Size {
    int n1, n2;
  };
  // A dimension of 2 leaves the matching loop in checkPacked empty.
  for (Size s : {Size{4, 4}, Size{4, 8}, Size{8, 4}, Size{8, 16}, Size{16, 32}, Size{2, 8},
                 Size{32, 8}, Size{2, 4}, Size{8, 2}, Size{2, 2}}) {
    Matrix in(s.n1, s.n2), a(s.n1, s.n2);
    std::mt19937 gen(s.n1 * 100 + s.n2);
    std::uniform_real_distribution<double> u(-1, 1);
    for (size_t i = 0; i < in.v.size(); ++i) a.v[i] = in.v[i] = u(gen);
    Tables t(s.n1, s.n2);
    QZ_FFT2D fft;
    fft.RealFFT2D(s.n1, s.n2, 1, a.rows.data(), t.ip.data(), t.w.data());
    SCOPED_TRACE(testing::Message() << s.n1 << "x" << s.n2);
    checkPacked(in, a);
    fft.RealFFT2D(s.n1, s.n2, -1, a.rows.data(), t.ip.data(), t.w.data());
    for (size_t i = 0; i < in.v.size(); ++i) ASSERT_NEAR(a.v[i], in.v[i] * s.n1 * s.n2 / 2, 1e-10);
  }
}

TEST(FFT2D, ImpulseConstantAndTableReuse) {
  const int n1 = 8, n2 = 16;
  Matrix a(n1, n2);
  a.at(0, 0) = 1.0;
  Tables t(n1, n2);
  QZ_FFT2D fft;
  fft.RealFFT2D(n1, n2, 1, a.rows.data(), t.ip.data(), t.w.data());
  for (int k1 = 0; k1 < n1; ++k1) {
    for (int k2 = 1; k2 < n2 / 2; ++k2) {
      EXPECT_NEAR(a.at(k1, 2 * k2), 1.0, 1e-14);
      EXPECT_NEAR(a.at(k1, 2 * k2 + 1), 0.0, 1e-14);
    }
    const bool edge = k1 == 0 || k1 == n1 / 2;
    // An impulse has X = 1 everywhere, so slots for real parts hold 1 and those for imaginary
    // parts 0; the edge rows hold two real parts.
    EXPECT_NEAR(a.at(k1, 0), edge || k1 < n1 / 2 ? 1.0 : 0.0, 1e-14) << k1;
    EXPECT_NEAR(a.at(k1, 1), edge || k1 > n1 / 2 ? 1.0 : 0.0, 1e-14) << k1;
  }
  // Both tables were built on the first call: nw = max(2 n1, n2) / 4, nc = n2 / 4.
  EXPECT_EQ(t.ip[0], 4);
  EXPECT_EQ(t.ip[1], 4);
  const std::vector<double> w0 = t.w;
  t.w[0] = 12345.0;  // a rebuild would overwrite this
  Matrix c(n1, n2);
  for (double& x : c.v) x = 0.75;
  fft.RealFFT2D(n1, n2, 1, c.rows.data(), t.ip.data(), t.w.data());
  EXPECT_EQ(t.w[0], 12345.0);
  // The sum is 8 * 16 * 0.75 = 96, and all other bins cancel.
  EXPECT_NEAR(c.at(0, 0), n1 * n2 * 0.75, 1e-12);
  for (size_t i = 1; i < c.v.size(); ++i) EXPECT_NEAR(c.v[i], 0.0, 1e-12);
}

TEST(FFT2D, Tables) {
  std::vector<int> ip(8, 0);
  std::vector<double> w(16, 0.0);
  QZ_FFT2D fft;
  fft.MakeCosineTable(8, ip.data(), w.data());
  EXPECT_EQ(ip[1], 8);
  // This is pi/16, so w[1] and w[7] are half its cosine and sine.
  const double delta = std::atan(1.0) / 4;
  EXPECT_EQ(w[0], 0.5);
  for (int j = 1; j < 4; ++j) {
    EXPECT_NEAR(w[j], 0.5 * std::cos(delta * j), 1e-15);
    EXPECT_NEAR(w[8 - j], 0.5 * std::sin(delta * j), 1e-15);
  }
  // Writes over the cosines in w and resets ip[1] from 8 to 1.
  fft.MakeTwiddleTable(8, ip.data(), w.data());
  EXPECT_EQ(ip[0], 8);
  EXPECT_EQ(ip[1], 1);
  // cos/sin pairs of 0, 1/8, 2/8, 3/8 of pi/4 ... bit-reversed as complex pairs.
  EXPECT_EQ(w[0], 1.0);
  EXPECT_EQ(w[1], 0.0);
  EXPECT_NEAR(w[2], std::cos(M_PI / 4), 1e-15);  // pair 1 <-> pair 2 swapped by the reversal
  EXPECT_NEAR(w[3], std::cos(M_PI / 4), 1e-15);
}

}  // namespace
