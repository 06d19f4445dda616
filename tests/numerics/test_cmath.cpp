// Complex special functions and the Gauss hypergeometric function against
// independently computed values: mpmath 1.3.0 at 40 significant digits
// (loggamma, rgamma, erf, hyp2f1; values rounded to 20 digits here), and
// against closed forms (Abramowitz and Stegun 15.1.3-15.1.8 and Gauss's sum
// 15.1.20).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "numerics/Cmath.h"

namespace {
using C = std::complex<double>;
// An aggregate, so a table row can write a complex number as a nested {re, im} pair; c() turns it
// into std::complex only at the call under test.
struct P2 {
  double re, im;
  C c() const { return {re, im}; }
};
// Relative agreement in the larger of the two parts.
::testing::AssertionResult Close(C got, C want, double rel) {
  // The error is measured against |want|, so a part much smaller than the other is held to the
  // scale of the larger: for want = (1, 7.1e-29) and rel = 1e-12 both parts may be off by about
  // 1e-12. The floor of 1e-300 keeps the quotient in the failure message defined when want is
  // zero.
  const double scale = std::max(std::abs(want), 1e-300);
  // A NaN in got makes this comparison false, so it ends as a failure.
  if (std::abs(got - want) <= rel * scale) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << got.real() << ", " << got.imag() << ") want (" << want.real() << ", "
         << want.imag() << ") rel " << std::abs(got - want) / scale;
}
constexpr double kPi = 3.141592653589793;
}  // namespace

TEST(ComplexFunctions, GammaErfAgainstPublishedValues) {
  const struct {
    const char* label;
    P2 z, value;
  } lg[] = {
      {"", {2.5, 3.0}, {-1.4709546103488416913, 2.82261563826079945}},
      {"", {-3.7, 0.5}, {-2.45385568460340366, -12.434282129022643678}},
      {"", {0.2, -150.0}, {-236.20370071870080244, -601.12403299398672177}},
      {"", {-2.3, 120.0}, {-200.98184349701718469, 450.06846275038921859}},
      {"", {0.25, 0.0}, {1.2880225246980774574, 0.0}},
      {"", {30.0, -4.0}, {70.986702948249223498, -13.549939069863964663}},
  };
  for (const auto& t : lg) {
    // ln Gamma agrees in the real part and in the imaginary part up to the branch (2 pi k).
    const C v = QZ_Cmath::LogGamma(t.z.c());
    // The tolerance is relative above 1 and absolute below it: a real part of -236.2 may be off by
    // 2.4e-11, one of 0.5 by 1e-13.
    EXPECT_NEAR(v.real(), t.value.re, 1e-13 * std::max(1.0, std::fabs(t.value.re)))
        << t.z.re << "," << t.z.im;
    // The nearest whole number of turns between result and reference. For z = -3.7 + 0.5i the
    // reference is -12.434; a result of 0.132 would give k = 2 and still agree after 4 pi is taken
    // off, while an error of half a turn would remain and fail.
    const double k = std::round((v.imag() - t.value.im) / (2 * kPi));
    EXPECT_NEAR(v.imag() - 2 * kPi * k, t.value.im, 1e-12 * std::max(1.0, std::fabs(t.value.im)));
    // Conjugate symmetry.
    EXPECT_EQ(QZ_Cmath::LogGamma(std::conj(t.z.c())), std::conj(v));
  }
  const struct {
    const char* label;
    P2 z, value;
  } rg[] = {
      {"", {-0.5, 0.0}, {-0.28209479177387814347, 0.0}},
      {"", {2.5, 3.0}, {-4.1337897223605944542, -1.3652025000361294046}},
      {"", {-3.7, 0.5}, {11.531777834001375058, -1.5321360293498978842}},
      {"", {0.1, -0.2}, {0.089990869832357982925, -0.22443580535544400709}},
      {"", {-10.5, 0.01}, {-3788466.3656520849703, 90873.910865506056997}},
  };
  // Agreement is relative, which the spread of sizes needs: near -10.5 the value is about -3.8e6,
  // so 1e-13 allows an error of about 4e-7 there.
  for (const auto& t : rg)
    EXPECT_TRUE(Close(QZ_Cmath::GammaInv(t.z.c()), t.value.c(), 1e-13)) << t.z.re << "," << t.z.im;
  // 1/Gamma is entire and vanishes where Gamma has its poles, so an exact zero is required here,
  // not an infinity, a NaN or a small remainder.
  for (double pole : {0.0, -1.0, -2.0}) EXPECT_EQ(std::abs(QZ_Cmath::GammaInv(pole)), 0.0);
  EXPECT_NEAR(QZ_Cmath::GammaInv(1.0).real(), 1.0, 1e-15);
  EXPECT_NEAR(QZ_Cmath::GammaInv(2.0).real(), 1.0, 1e-15);

  const struct {
    const char* label;
    P2 z, value;
  } er[] = {
      {"", {0.5, 0.5}, {0.64261291485482052832, 0.45788139443519221584}},
      {"", {-1.5, 2.0}, {0.10504928977401753266, 0.69951168616312445695}},
      {"", {3.0, -0.1}, {0.99998198339146270305, -0.000013146330996617972419}},
      {"", {0.0, 2.5}, {0.0, 130.39575501324692681}},
      {"", {7.9, 0.5}, {1.0, 7.1000551919619085565e-29}},
      {"", {8.1, 0.5}, {1.0, 2.7080057981130332526e-30}},
      {"", {-6.0, 6.0}, {-1.0576342401356785893, -0.033139114741156500492}},
      {"", {0.0, 9.0}, {0.0, 9.5007766436659955675e+33}},
      {"", {10.0, -3.0}, {1.0, 9.1477637132719862642e-42}},
  };
  for (const auto& t : er) {
    const C v = QZ_Cmath::Erf(t.z.c());
    EXPECT_TRUE(Close(v, t.value.c(), 1e-12)) << t.z.re << "," << t.z.im;
    // Rows beyond |z| = 8 must also be odd to the last bit. The neighbours 7.9 + 0.5i (|z| = 7.92)
    // and 8.1 + 0.5i (|z| = 8.12) lie on either side of this bound, so the second gets the
    // symmetry check and the first does not.
    if (std::abs(t.z.c()) > 8) {
      EXPECT_EQ(QZ_Cmath::Erf(-t.z.c()), -v);
    }
  }
  EXPECT_EQ(QZ_Cmath::Erf(0.0), C(0.0));
  for (double x : {-3.0, -0.2, 0.7, 5.0}) EXPECT_NEAR(QZ_Cmath::Erf(x).real(), std::erf(x), 1e-15);
}

TEST(ComplexFunctions, SmallArgumentFormsTestsAndTables) {
  // The next series term is at most z^2/3 relative to z, below 1e-20 here, so two terms serve as
  // the exact value. Taking exp(z) - 1 directly would not do as a reference: 1 + 1e-10 is rounded
  // by about 1e-16, which leaves only some six digits.
  for (C z : {C(1e-10), C(1e-10, 1e-10), C(-3e-12, 2e-11)}) {
    // e^z - 1 = z + z^2/2 and log(1 + z) = z - z^2/2 to rounding at these sizes.
    EXPECT_TRUE(Close(QZ_Cmath::Expm1(z), z + z * z / 2.0, 1e-15));
    // The quadratic term cannot be dropped from the expected value: it is about 5e-11 of z at |z|
    // = 1e-10, far above the tolerance.
    EXPECT_TRUE(Close(QZ_Cmath::Log1p(z), z - z * z / 2.0, 1e-15));
  }
  // At ordinary sizes nothing cancels badly and the direct formula is a fair reference.
  EXPECT_TRUE(Close(QZ_Cmath::Expm1(C(1.0, 0.5)), std::exp(C(1.0, 0.5)) - 1.0, 1e-15));
  // |z| = 1.043 lies outside the unit circle, where the power series of log(1 + z) no longer
  // converges.
  EXPECT_TRUE(Close(QZ_Cmath::Log1p(C(0.3, -0.999)), std::log(C(1.3, -0.999)), 1e-15));

  // The tolerance scales with the operands: an absolute test against 2^-52 = 2.2e-16 would accept
  // 1e-300 as zero.
  EXPECT_FALSE(QZ_Cmath::NearlyEqual(1e-300, 0.0, std::ldexp(1.0, -52)));
  // 1 + 2e-16 rounds to the next double after 1, a difference of exactly 2^-52.
  EXPECT_TRUE(QZ_Cmath::NearlyEqual(1.0, 1.0 + 2e-16, std::ldexp(1.0, -52)));
  EXPECT_TRUE(QZ_Cmath::ComplexNearlyEqual(C(1, 2), C(1, 2 + 2e-16)));
  EXPECT_FALSE(QZ_Cmath::ComplexNearlyEqual(C(1, 2), C(1, 2.001)));

  QZ_Complex*** t = QZ_Cmath::AllocComplex3D(2, 3, 4);
  // Fatal on failure, because the loops below dereference the table.
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 4; ++k) {
        // The elements form one contiguous block with the last index running fastest: t[1][2][3]
        // is at (1 * 3 + 2) * 4 + 3 = 23, the last of 24.
        EXPECT_EQ(&t[i][j][k], t[0][0] + (i * 3 + j) * 4 + k);
        EXPECT_EQ(t[i][j][k], C(0.0));
      }
  // Freeing takes the first dimension again, so it must match the one given at allocation.
  QZ_Cmath::FreeComplex3D(t, 2);
  // An empty dimension yields null, which leaves nothing to free.
  EXPECT_EQ(QZ_Cmath::AllocComplex3D(0, 3, 4), nullptr);
}

TEST(Hypergeometric, EveryBranchAgainstHighPrecisionValues) {
  // tol stands last with a default, so a row that leaves it out is held to 1e-12.
  struct Row {
    const char* label;
    P2 a, b, c, z, value;
    // The expansion at infinity from the circle |z0| = 1.1 loses digits when
    // 1 - c + a is large (here |1 - c + a| = 10.5): measured 7e-11.
    double tol = 1e-12;
  };
  // The three Taylor rows share their parameters and the direction of z (an angle of 2 radians)
  // and differ only in radius: 1, 0.95 and 1.05. In the row labelled 1+1e-9, c - a - b =
  // 1.750000001 - 0.75 is close to an integer but not equal to it.
  const Row full[] = {
      {"z=0", {0.3, 0.2}, {1.1, 0.0}, {2.5, 0.0}, {0.0, 0.0}, {1.0, 0.0}},
      {"polynomial a=-3 |z|>1",
       {-3.0, 0.0},
       {1.5, 0.5},
       {2.25, 0.0},
       {2.5, 1.0},
       {2.158873805932629462, -0.89240824534942182001}},
      {"series |z|<=0.5",
       {0.7, 0.3},
       {-1.2, 0.1},
       {1.9, -0.4},
       {0.3, -0.35},
       {0.79543747726269311093, 0.064113116797210742719}},
      {"z/(z-1) series",
       {1.2, 0.0},
       {0.6, 0.2},
       {2.1, 0.0},
       {-0.8, 0.0},
       {0.80520943876282358524, -0.05617312201959436787}},
      {"near infinity",
       {0.4, 0.1},
       {1.3, 0.0},
       {2.2, 0.5},
       {5.0, 2.0},
       {0.40098053114707163976, 0.55665634841628732639}},
      {"z/(z-1) near infinity",
       {0.4, 0.0},
       {1.1, 0.3},
       {2.3, 0.0},
       {0.9, 0.6},
       {1.0424632723291173381, 0.27009119711477049656}},
      {"near one",
       {0.3, 0.2},
       {-2.6, 0.0},
       {2.7, 0.1},
       {0.95, 0.1},
       {0.78989424452600127985, -0.14029036744698767137}},
      {"|z-1|<1e-5",
       {0.3, 0.0},
       {0.45, 0.1},
       {1.6, 0.0},
       {1.0, 3e-06},
       {1.1811827028880118301, 0.058815221600287040345}},
      {"Taylor from the circle |z|=1",
       {6.0, 0.0},
       {0.5, 1.0},
       {12.0, 0.0},
       {-0.4161468365471424, 0.9092974268256817},
       {0.61961884973910460405, -0.045922286141801295839},
       2e-10},
      {"Taylor from inside",
       {6.0, 0.0},
       {0.5, 1.0},
       {12.0, 0.0},
       {-0.39533949471978524, 0.8638325554843976},
       {0.63234782325022077039, -0.042767502420872710285}},
      {"Taylor from outside",
       {6.0, 0.0},
       {0.5, 1.0},
       {12.0, 0.0},
       {-0.43695417837449957, 0.9547622981669658},
       {0.60733831789300438195, -0.049042920125904243355},
       2e-10},
      {"a+b>c transformation",
       {1.5, 0.0},
       {2.25, 0.0},
       {1.75, 0.0},
       {0.4, 0.2},
       {1.9646436882614513171, 1.4239628809356316559}},
      {"c-a-b=1+1e-9 via z/(z-1)",
       {0.5, 0.0},
       {0.25, 0.0},
       {1.750000001, 0.0},
       {0.97, 0.05},
       {1.1247056593906521328, 0.017581922647087759065}},
      {"large complex parameters",
       {2.0, 3.0},
       {-1.0, 4.0},
       {3.0, -2.0},
       {0.6, 0.6},
       {-0.26654098744670234294, -0.50808306894505703742}},
      {"negative real z far",
       {0.5, 0.0},
       {0.75, 0.0},
       {1.5, 0.0},
       {-20.0, 0.0},
       {0.37638432843922632247, 0.0}},
  };
  for (const Row& r : full) {
    // Close reports only the numbers, so the trace is what names the failing row.
    SCOPED_TRACE(r.label);
    EXPECT_TRUE(Close(Hypergeometric2F1(r.a.c(), r.b.c(), r.c.c(), r.z.c()), r.value.c(), r.tol));
  }
  // The expansions at 1 (argument w = 1 - z) and at infinity, integer and
  // near-integer cases.
  const Row one[] = {
      {"m=0 eps=0",
       {0.5, 0.0},
       {0.5, 0.0},
       {1.0, 0.0},
       {0.3, 0.1},
       {1.3053107572069914348, -0.09026447647251260603}},
      {"m=1 eps=0",
       {1.0, 0.0},
       {2.0, 0.0},
       {4.0, 0.0},
       {0.2, -0.1},
       {1.8042093679731063098, 0.24126754504583329673}},
      {"m=3 eps=1e-9",
       {0.25, 0.1},
       {0.5, 0.0},
       {3.750000001, 0.1},
       {0.25, 0.0},
       {1.0302534808951973759, 0.011574003172241820134}},
      {"m=2 eps=0.3",
       {0.2, 0.0},
       {0.4, 0.0},
       {2.9, 0.0},
       {0.4, 0.2},
       {1.0187848003612873343, -0.0076182894157306720163}},
      {"m=1 eps=-0.05",
       {0.3, 0.5},
       {0.6, 0.0},
       {1.85, 0.5},
       {0.5, -0.3},
       {1.0070478887222485736, 0.12581888116557496553}},
  };
  // In these labels m + eps is c - a - b with m the nearest integer: 1.85 - 0.3 - 0.6 = 0.95 gives
  // m = 1, eps = -0.05.
  for (const Row& r : one) {
    SCOPED_TRACE(r.label);
    // The fourth argument is the distance from 1, not z itself: the row with 0.3 + 0.1i checks the
    // function at z = 0.7 - 0.1i.
    EXPECT_TRUE(Close(Hyp2F1SeriesNearOne(r.a.c(), r.b.c(), r.c.c(), r.z.c()), r.value.c(), 1e-12));
  }
  // Here the last argument is z itself, with |z| at least 2.5, and m + eps is b - a: 1.55 - 0.2 =
  // 1.35 gives m = 1, eps = 0.35. In the last row 1 - c + a = -1 is an integer too.
  const Row inf[] = {
      {"m=0 eps=0",
       {0.5, 0.0},
       {0.5, 0.0},
       {1.5, 0.0},
       {-3.0, 1.0},
       {0.75486575675627248064, 0.04250605995018452614}},
      {"m=2 eps=0",
       {0.5, 0.0},
       {2.5, 0.0},
       {1.25, 0.0},
       {4.0, -2.0},
       {0.051458098487302635148, -0.24315576782029107115}},
      {"m=1 eps=1e-9",
       {0.3, 0.2},
       {1.3000000010000001, 0.2},
       {2.2, 0.0},
       {-2.5, 0.0},
       {0.77422668026022688159, -0.15516076308411324243}},
      {"m=1 eps=0.35",
       {0.2, 0.0},
       {1.55, 0.0},
       {2.6, 0.3},
       {3.0, 3.0},
       {0.84262041093121953291, 0.33320590443416091691}},
      {"a1 integer inside m=3",
       {0.5, 0.0},
       {3.5, 0.0},
       {2.5, 0.0},
       {-4.0, 0.5},
       {0.37399642241174448661, 0.020422242517804911306}},
  };
  for (const Row& r : inf) {
    SCOPED_TRACE(r.label);
    EXPECT_TRUE(
        Close(Hyp2F1SeriesNearInfinity(r.a.c(), r.b.c(), r.c.c(), r.z.c()), r.value.c(), 1e-12));
  }
}

TEST(Hypergeometric, ClosedFormsCutAndUndefinedCases) {
  // Points inside the unit disc, close to its edge, close to 1 and well outside, none of them zero
  // (the closed forms divide by z or its root) and none on the cut along the real axis from 1.
  const C zs[] = {C(0.5, 0.5), C(-0.9, 0), C(0.3, -0.95), C(-4, 2), C(2, 1.5), C(0.99, 0.02)};
  for (C z : zs) {
    EXPECT_TRUE(Close(Hypergeometric2F1(1.0, 1.0, 2.0, z), -std::log(1.0 - z) / z, 1e-13)) << z;
    // With b = c these parameters cancel and the binomial series of (1 - z)^(-a) remains.
    EXPECT_TRUE(
        Close(Hypergeometric2F1(C(0.7, 0.2), 2.5, 2.5, z), std::pow(1.0 - z, -C(0.7, 0.2)), 1e-13))
        << z;
    // Which root is taken does not matter: atanh(s)/s and asin(s)/s are even in s.
    const C s = std::sqrt(z);
    EXPECT_TRUE(Close(Hypergeometric2F1(0.5, 1.0, 1.5, z), std::atanh(s) / s, 1e-13)) << z;
    EXPECT_TRUE(Close(Hypergeometric2F1(0.5, 0.5, 1.5, z), std::asin(s) / s, 1e-13)) << z;
  }
  // Real z beyond 1 is taken just below the cut: log(1 - z) = log 2 + i pi at z = 3.
  EXPECT_TRUE(Close(Hypergeometric2F1(1.0, 1.0, 2.0, 3.0), -C(std::log(2.0), kPi) / 3.0, 1e-13));
  // Gauss's sum at z = 1.
  const double a = 0.3, b = 0.4, c = 1.9;
  // The sum needs the real part of c - a - b to be positive; here it is 1.9 - 0.3 - 0.4 = 1.2.
  EXPECT_TRUE(Close(
      Hypergeometric2F1(a, b, c, 1.0),
      std::tgamma(c) * std::tgamma(c - a - b) / (std::tgamma(c - a) * std::tgamma(c - b)), 1e-13));
  // A polynomial of degree 2: 1 - 2 b z / c + b (b + 1) z^2 / (c (c + 1)).
  const C z(3, -2);
  // |z| = 3.6 is far outside the unit disc, but with a = -2 the series stops after z^2, so the
  // finite sum holds for any z.
  EXPECT_TRUE(Close(Hypergeometric2F1(-2.0, 0.5, 1.5, z),
                    1.0 - 2.0 * 0.5 * z / 1.5 + 0.5 * 1.5 * z * z / (1.5 * 2.5), 1e-14));
  // c a non-positive integer outside the polynomial cases: undefined.
  EXPECT_TRUE(std::isnan(Hypergeometric2F1(0.5, 0.25, -2.0, 0.3).real()));
  // The denominator product (c)_n reaches zero at n = 2 (-1 * 0), while (a)_2 = (-3)(-2) = 6 is
  // not zero yet, so the polynomial meets the pole before it ends.
  EXPECT_TRUE(std::isnan(Hypergeometric2F1(-3.0, 0.25, -1.0, 0.3).real()));
  // ... but a polynomial that ends before the pole of c is defined.
  EXPECT_TRUE(Close(Hypergeometric2F1(-1.0, 0.25, -2.0, 0.3), 1.0 + 0.25 * 0.3 / 2.0, 1e-15));
}
