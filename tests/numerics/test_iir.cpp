// IIR designs checked against the analytic responses of their prototypes under
// the bilinear transform, and the forward / zero-phase application.
#include "numerics/IIR.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using iirCd = std::complex<double>;
constexpr double kPiIir = 3.141592653589793;

// Runs one design in its constructor and evaluates the resulting cascade directly, so tests can
// compare measured gains with formulas. A refused design leaves ns at -1; the loop in response()
// then does nothing and the gain reads 1, so tests check ns before relying on section contents.
struct Filter {
  // Section k occupies entries 3k to 3k+2, in ascending powers of z^-1. The zero initialisers give
  // unused entries a fixed value, which the bytewise comparison of two designs depends on.
  double num[3 * kIirMaxSections] = {}, den[3 * kIirMaxSections] = {};
  int ns = -1;
  double dt = 0.01;
  Filter(int order, const char* band, const char* proto, double fl, double fh, double att = 1.0,
         double tb = 1.0, double dt_ = 0.01)
      : dt(dt_) {
    // The argument order changes here: the constructor takes the corners before att and tb, the
    // design routine takes them after.
    DesignIirFilter(order, band, proto, att, tb, fl, fh, dt, num, den, &ns);
  }
  // Multiplies the section ratios on the unit circle. Dividing by the full denominator means a[0]
  // need not be 1.
  iirCd response(double f) const {
    const iirCd zi = std::polar(1.0, -2 * kPiIir * f * dt);  // z^-1
    iirCd h = 1.0;
    for (int k = 0; k < ns; ++k)
      h *= (num[3 * k] + num[3 * k + 1] * zi + num[3 * k + 2] * zi * zi) /
           (den[3 * k] + den[3 * k + 1] * zi + den[3 * k + 2] * zi * zi);
    return h;
  }
  double gain(double f) const { return std::abs(response(f)); }
  // The bilinear transform maps digital f to the analog frequency tan(pi f dt).
  double warped(double f) const { return std::tan(kPiIir * f * dt); }
};

TEST(IirDesign, ButterworthMatchesAnalyticSquaredResponse) {
  const double fc = 2.0;
  for (int order : {1, 2, 3, 4, 7}) {
    Filter lp(order, "LP", "BU", 0.0, fc);
    Filter hp(order, "HP", "BU", fc, 0.0);
    // Conjugate pairs share a section and an odd order adds one for the real pole: order 7 gives 7
    // - 3 = 4.
    EXPECT_EQ(lp.ns, order - order / 2);
    EXPECT_NEAR(lp.gain(0.0), 1.0, 1e-7);
    EXPECT_NEAR(lp.gain(fc), 1 / std::sqrt(2.0), 1e-7);  // -3 dB at the corner
    EXPECT_NEAR(hp.gain(fc), 1 / std::sqrt(2.0), 1e-7);
    // With dt = 0.01 the Nyquist frequency is 50 Hz, where the warping tangent diverges; 49.999
    // stays just below it.
    EXPECT_NEAR(hp.gain(49.999), 1.0, 1e-6);
    EXPECT_NEAR(hp.gain(0.0), 0.0, 1e-12);
    for (double f : {0.5, 1.0, 3.0, 8.0, 20.0}) {
      // The ratio must use warped frequencies. For f = 1 and fc = 2 it is 0.03143 / 0.06291 =
      // 0.4995, not 0.5, so order 2 expects a squared gain of 0.9414.
      const double r = lp.warped(f) / lp.warped(fc);
      EXPECT_NEAR(std::pow(lp.gain(f), 2), 1 / (1 + std::pow(r, 2 * order)), 1e-7)
          << order << " " << f;
      EXPECT_NEAR(std::pow(hp.gain(f), 2), 1 / (1 + std::pow(1 / r, 2 * order)), 1e-7)
          << order << " " << f;
    }
  }
}

TEST(IirDesign, SectionKindsAndOrder) {
  // A real-pole section, taken through the second-order bilinear map, carries the
  // common factor (1 + z^-1): numerator and denominator both vanish at z = -1.
  auto isReal = [](const Filter& f, int k) {
    const double* b = f.num + 3 * k;
    const double* a = f.den + 3 * k;
    // Setting z^-1 = -1 turns each polynomial into c0 - c1 + c2. A Butterworth low-pass pair also
    // has its zeros at z = -1, so it is the denominator that tells a real pole from a pair.
    return std::fabs(a[0] - a[1] + a[2]) < 1e-12 && std::fabs(b[0] - b[1] + b[2]) < 1e-12;
  };
  Filter b1(1, "LP", "BU", 0, 5);
  ASSERT_EQ(b1.ns, 1);
  EXPECT_TRUE(isReal(b1, 0));
  Filter b3(3, "LP", "BU", 0, 5);
  ASSERT_EQ(b3.ns, 2);
  EXPECT_TRUE(isReal(b3, 0));  // Butterworth: real pole first
  EXPECT_FALSE(isReal(b3, 1));
  Filter be3(3, "LP", "BESSEL", 0, 5);
  ASSERT_EQ(be3.ns, 2);
  EXPECT_FALSE(isReal(be3, 0));  // Bessel: complex pair first
  EXPECT_TRUE(isReal(be3, 1));
  Filter b4(4, "LP", "BU", 0, 5);
  EXPECT_EQ(b4.ns, 2);
  Filter bp4(4, "BP", "BU", 1, 5);
  // A band transformation doubles the degree, so a conjugate pair becomes two sections: order 4
  // has two pairs and gives four.
  EXPECT_EQ(bp4.ns, 4);
  Filter bp3(3, "BP", "BU", 1, 5);
  EXPECT_EQ(bp3.ns, 3);  // the real pole gives one section
  Filter c2(5, "BR", "C2", 1, 5, 30.0, 0.5);
  // Two pairs give four sections and the real pole a fifth, so band-reject counts follow the same
  // rule as band-pass.
  EXPECT_EQ(c2.ns, 5);
}

TEST(IirDesign, BandPassAndBandRejectCorners) {
  const double fl = 0.5, fh = 4.0;
  Filter bp(4, "BP", "BU", fl, fh);
  Filter br(4, "BR", "BU", fl, fh);
  ASSERT_EQ(bp.ns, 4);
  ASSERT_EQ(br.ns, 4);
  // Centre of the warped band: tan(pi f0 dt)^2 = tan(pi fl dt) tan(pi fh dt).
  const double f0 = std::atan(std::sqrt(bp.warped(fl) * bp.warped(fh))) / (kPiIir * bp.dt);
  // For 0.5 and 4 Hz the centre is atan(sqrt(0.01571 * 0.12633)) / (pi dt) = 1.417 Hz, slightly
  // above the unwarped geometric mean of 1.414 Hz.
  EXPECT_NEAR(bp.gain(f0), 1.0, 1e-7);
  EXPECT_NEAR(bp.gain(fl), 1 / std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(bp.gain(fh), 1 / std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(bp.gain(0.0), 0.0, 1e-12);
  EXPECT_NEAR(br.gain(0.0), 1.0, 1e-7);
  EXPECT_NEAR(br.gain(f0), 0.0, 1e-6);
  EXPECT_NEAR(br.gain(fl), 1 / std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(br.gain(fh), 1 / std::sqrt(2.0), 1e-6);
  // The moment-tensor inversion's filter: order 4 band-pass, 0.02 - 0.1 Hz at 0.1 s.
  Filter pnl(4, "BP", "BU", 0.02, 0.1, 1.0, 1.0, 0.1);
  EXPECT_NEAR(pnl.gain(0.02), 1 / std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(pnl.gain(0.1), 1 / std::sqrt(2.0), 1e-6);
}

TEST(IirDesign, ChebyshevRippleAttenuationAndZeros) {
  const double fc = 2.0, att = 10.0, tb = 0.5;
  for (int order : {3, 4}) {
    // The gain at omega_r = 1.5 must be 1/att, so eps = sqrt(att^2 - 1) / T_n(1.5). Order 3 has
    // T_3(1.5) = 9, hence eps = 1.106 and a passband ripple level of 0.671.
    const double eps = ChebyshevParameters(att, tb, order);
    Filter c1(order, "LP", "C1", 0.0, fc, att, tb);
    const double ripple = 1 / std::sqrt(1 + eps * eps);
    // T_n(0) is 0 for odd n and +1 or -1 for even n, so an even order starts at the bottom of the
    // ripple.
    EXPECT_NEAR(c1.gain(0.0), order % 2 ? 1.0 : ripple, 1e-7);
    EXPECT_NEAR(c1.gain(fc), ripple, 1e-7);  // T_n(1) = 1 at the passband edge
    // The attenuation is reached at omega_r = 1 + transition bandwidth.
    const double fr = std::atan((1 + tb) * c1.warped(fc)) / (kPiIir * c1.dt);
    EXPECT_NEAR(c1.gain(fr), 1 / att, 1e-7);

    Filter c2(order, "LP", "C2", 0.0, fc, att, tb);
    EXPECT_NEAR(c2.gain(0.0), 1.0, 1e-7);
    EXPECT_LE(c2.gain(fr), 1 / att + 1e-7);
    // First transmission zero at omega_r / cos(pi / 2n).
    const double fz =
        std::atan((1 + tb) / std::cos(kPiIir / (2 * order)) * c2.warped(fc)) / (kPiIir * c2.dt);
    // For order 3 the zero lies at 1.5 / cos(30 degrees) = 1.732 times the warped corner.
    EXPECT_NEAR(c2.gain(fz), 0.0, 1e-6);
    // The zeros survive every band transformation.
    Filter hp(order, "HP", "C2", fc, 0.0, att, tb);
    Filter bp(order, "BP", "C2", 1.0, 6.0, att, tb);
    Filter br(order, "BR", "C2", 1.0, 6.0, att, tb);
    for (const Filter* f : {&hp, &bp, &br})
      for (int k = 0; k < order / 2; ++k) EXPECT_NE(f->num[3 * k + 2], 0.0);
  }
}

TEST(IirDesign, PrototypeCodesAndRefusals) {
  Filter be(5, "LP", "BESSEL", 0, 3);
  Filter be2(5, "LP", "BE", 0, 3);
  EXPECT_EQ(be.ns, 3);
  // Both spellings must select the same prototype, so the coefficients have to agree bit for bit,
  // without a tolerance.
  EXPECT_EQ(std::memcmp(be.num, be2.num, sizeof be.num), 0);
  Filter lowpass(2, "LPF", "BU", 0, 3);  // band codes compare two characters too
  EXPECT_EQ(lowpass.ns, 1);

  struct Case {
    int order;
    const char* band;
    const char* proto;
    const char* message;
  };
  const Case cases[] = {
      {4, "BP", "XX",
       "filter: Unknown Analog filter prototype: 'XX'\n        Expected: BU, BESSEL, C1, C2\n"},
      {9, "LP", "BE", "order 9"},
      {21, "LP", "BU", "order 21"},
      {0, "LP", "C1", "order 0"},
      {4, "ZZ", "BU", "band type"},
  };
  for (const Case& c : cases) {
    double num[60], den[60];
    // Sentinel values: a refusal must leave the coefficients and ns exactly as the caller had
    // them.
    for (int i = 0; i < 60; ++i) num[i] = den[i] = 7.0;
    int ns = 99;
    // Capture has to begin before the call, and fetching the text ends it, so the next case can
    // start its own.
    testing::internal::CaptureStderr();
    DesignIirFilter(c.order, c.band, c.proto, 1, 1, 1, 5, 0.01, num, den, &ns);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(ns, 99);
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(num[i] == 7.0 && den[i] == 7.0);
  }
  char field[8];
  // Width 3 excludes the terminator, so the buffer needs at least four characters. Short input is
  // padded with blanks and long input is cut.
  EXPECT_STREQ(CopyBlankPadded("SP", field, 3), "SP ");
  EXPECT_STREQ(CopyBlankPadded("CPZX", field, 3), "CPZ");
  EXPECT_EQ(CopyBlankPadded("", field, 3), nullptr);
  EXPECT_EQ(CopyBlankPadded(nullptr, field, 3), nullptr);
  EXPECT_EQ(CopyBlankPadded("SP", field, 0), nullptr);
}

TEST(IirApply, ForwardResponseAndZeroPhaseSquaredResponse) {
  Filter bp(4, "BP", "BU", 1.0, 5.0);
  const int n = 4096;
  // Steady-state sinusoid: forward gives |H| and phase arg H, zero-phase |H|^2 and no shift.
  for (double f : {0.7, 2.0, 6.0}) {
    std::vector<double> x(n), z(n);
    for (int i = 0; i < n; ++i) x[i] = z[i] = std::cos(2 * kPiIir * f * i * bp.dt);
    // Filtering happens in place, hence the two copies of the input. The third argument selects
    // forward (0) or zero-phase (1).
    ApplyIirFilter(x.data(), n, 0, bp.num, bp.den, bp.ns);
    ApplyIirFilter(z.data(), n, 1, bp.num, bp.den, bp.ns);
    const iirCd h = bp.response(f);
    // Sampling around the middle of the record keeps clear of start-up transients, which the
    // zero-phase run has at both ends.
    for (int i = n / 2 - 50; i < n / 2 + 50; i += 7) {
      EXPECT_NEAR(x[i], std::abs(h) * std::cos(2 * kPiIir * f * i * bp.dt + std::arg(h)), 1e-6)
          << f;
      // std::norm is the squared modulus, matching two passes whose phases cancel.
      EXPECT_NEAR(z[i], std::norm(h) * std::cos(2 * kPiIir * f * i * bp.dt), 1e-6) << f;
    }
  }
  // One section: zero phase equals forward, reverse, forward, reverse.
  Filter one(1, "LP", "BU", 0.0, 3.0);
  std::mt19937 gen(5);
  std::normal_distribution<double> g;
  std::vector<double> a(300), b;
  for (auto& v : a) v = g(gen);
  b = a;
  ApplyIirFilter(a.data(), 300, 1, one.num, one.den, one.ns);
  ApplyIirFilter(b.data(), 300, 0, one.num, one.den, one.ns);
  std::reverse(b.begin(), b.end());
  ApplyIirFilter(b.data(), 300, 0, one.num, one.den, one.ns);
  std::reverse(b.begin(), b.end());
  // Compares the whole record, so the transients at both ends must agree too, not just the steady
  // state.
  for (int i = 0; i < 300; ++i) EXPECT_NEAR(a[i], b[i], 1e-13);
  // No sections: unchanged.
  std::vector<double> c = {1, 2, 3};
  ApplyIirFilter(c.data(), 3, 1, one.num, one.den, 0);
  EXPECT_EQ(c, (std::vector<double>{1, 2, 3}));
}

TEST(IirComplex, PrincipalBranchesAndSpecialCases) {
  EXPECT_EQ(ComplexExp({0.0, 0.0}), iirCd(1.0, 0.0));
  EXPECT_EQ(ComplexExp({2.0, 0.0}), iirCd(std::exp(2.0), 0.0));
  EXPECT_NEAR(std::abs(ComplexExp({0.0, kPiIir}) - iirCd(-1.0, 0.0)), 0.0, 1e-15);
  // A zero base needs its own result, because the logarithm of zero is not finite.
  EXPECT_EQ(ComplexPowReal({0.0, 0.0}, 2.0), iirCd(0.0, 0.0));
  EXPECT_NEAR(std::abs(ComplexPowReal({0.0, 2.0}, 2.0) - iirCd(-4.0, 0.0)), 0.0, 1e-14);
  // The principal root has a non-negative real part and, on the negative real axis with +0
  // imaginary part, is +2i rather than -2i.
  EXPECT_NEAR(std::abs(ComplexSqrt({-4.0, 0.0}) - iirCd(0.0, 2.0)), 0.0, 1e-15);
  EXPECT_NEAR(ComplexArg({-1.0, 0.0}), kPiIir, 1e-15);
  EXPECT_NEAR(ComplexAbs({3.0, 4.0}), 5.0, 1e-15);
  EXPECT_NEAR(std::abs(ComplexLog({0.0, -1.0}) - iirCd(0.0, -kPiIir / 2)), 0.0, 1e-15);
  // The result is tan(pi f dt) / (2 pi) with no 2/dt factor: here 0.06291 / 6.2832 = 0.01001.
  EXPECT_NEAR(WarpFrequency(0.01, 2.0), std::tan(kPiIir * 0.02) / (2 * kPiIir), 1e-15);
}

}  // namespace
