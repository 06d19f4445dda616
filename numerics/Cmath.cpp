/*
 * Evaluates the complex gamma function and its logarithm, the error function and the Gauss
 * hypergeometric function. Hypergeometric2F1 first settles polynomials, poles of c and the real
 * axis from 1 upwards, then arranges the parameters so that the real parts satisfy a <= b and a +
 * b <= c, and picks a series with a small enough variable. The series around 1 and infinity
 * consist of a finite A sum and an infinite B sum. Where a parameter difference is close to an
 * integer their terms turn into 0/0 quotients, which the gamma difference helpers form without
 * cancellation. No state is kept between calls.
 */
#include "numerics/Cmath.h"

#include <algorithm>
#include <cmath>

#include "core/MathUtil.h"

namespace {

using C = QZ_Complex;
constexpr double kCmPi = 3.141592653589793;
constexpr double kLogSqrt2Pi = 0.9189385332046728;
constexpr double kLogPi = 1.1447298858494002;
constexpr double kOneOverPi = 0.3183098861837907;
constexpr double kLog2 = 0.6931471805599453;
// This shift and the 15 coefficients below belong together; LogGamma, GammaInv and
// GammaRatioDiffSmallEps rely on the same pair.
constexpr double kLanczosG = 4.7421875;
constexpr double kLanczos[15] = {
    0.9999999999999971,    57.15623566586292,       -59.59796035547549,     14.136097974741746,
    -0.4919138160976202,   3.399464998481189e-05,   4.652362892704858e-05,  -9.837447530487956e-05,
    0.0001580887032249125, -0.00021026444172410488, 0.00021743961811521265, -0.0001643181065367639,
    8.441822398385275e-05, -2.6190838401581408e-05, 3.6899182659531625e-06};
// Every series stops here at the latest, whatever its terms do.
constexpr int kSeriesLimit = 100000;

// Callers pass w = z - 1 with z.real() >= 0.5, so the denominators w + i keep a real part of at
// least 0.5.
C LanczosSum(C w) {
  C s = kLanczos[0];
  for (int i = 1; i < 15; ++i) s += kLanczos[i] / (w + double(i));
  return s;
}

// Halves go up: 2.5 gives 3 and -2.5 gives -2. The distance to the result is at most 0.5, which
// the splits into integer m and remainder eps rely on.
double CmRound(double x) { return std::floor(x + 0.5); }

// An exact test without tolerance: values merely near a pole go through the general formulas.
bool IsNonPositiveInteger(C z) {
  const double n = CmRound(z.real());
  return z.imag() == 0.0 && z.real() == n && n <= 0.0;
}

bool IsReal(C z) { return z.imag() == 0.0; }

C IntPow(C w, int m) {
  C r = 1.0;
  for (int i = 0; i < m; ++i) r *= w;
  return r;
}

// For negative odd m the remainder is -1, hence the comparison with 0 and not with 1.
double Phase(int m) { return (m % 2 == 0) ? 1.0 : -1.0; }

C NaNComplex() { return C(std::nan(""), std::nan("")); }

}  // namespace

// ---------------------------------------------------------------------------
QZ_Complex*** QZ_Cmath::AllocComplex3D(int n1, int n2, int n3) {
  return QZ_Math::Alloc3D<QZ_Complex>(n1, n2, n3);
}
void QZ_Cmath::FreeComplex3D(QZ_Complex*** t, int n1) { QZ_Math::Free3D(t, n1); }

// The tolerance is scaled by the power of two just above the larger magnitude: for 3 = 0.75 * 2^2
// the allowed difference is 4 * tolerance.
bool QZ_Cmath::NearlyEqual(double a, double b, double tolerance) {
  int e;
  std::frexp(std::fabs(a) > std::fabs(b) ? a : b, &e);
  return std::fabs(a - b) <= tolerance * std::ldexp(1.0, e);
}

// Real and imaginary parts are compared separately and relative to their size, so against 0 only 0
// itself passes.
bool QZ_Cmath::ComplexNearlyEqual(C z, C w) {
  if (z == w) return true;
  const double tol = std::ldexp(1.0, -52);
  return NearlyEqual(z.real(), w.real(), tol) && NearlyEqual(z.imag(), w.imag(), tol);
}

C QZ_Cmath::Expm1(C z) {
  const double x = z.real(), y = z.imag();
  if (std::fabs(x) >= 1.0 || std::fabs(y) >= 1.0) return std::exp(z) - 1.0;
  // exp(x) cos(y) - 1 is rewritten with cos(y) = 1 - 2 sin^2(y/2), so small z loses no digits to
  // the subtraction of 1.
  const double m = std::expm1(x), e = 1.0 + m, s = std::sin(0.5 * y);
  return C(m - 2.0 * e * s * s, e * std::sin(y));
}

C QZ_Cmath::Log1p(C z) {
  const double x = z.real(), y = z.imag();
  if (std::fabs(x) >= 1.0 || std::fabs(y) >= 1.0) return std::log(1.0 + z);
  // Uses |1 + z|^2 = p^2 (1 + q^2), which keeps small x and y out of a sum with 1 before the
  // logarithm. Since |x| < 1 here, p is positive.
  const double p = 1.0 + x, q = y / p;
  return C(std::log1p(x) + 0.5 * std::log1p(q * q), std::atan2(y, p));
}

// The Lanczos sum serves the half plane from 0.5 on; the rest is reflected to 1 - z, which lands
// in that half plane, so the recursion ends.
C QZ_Cmath::LogGamma(C z) {
  const double x = z.real(), y = z.imag();
  if (x >= 0.5) {
    const C h = z - 0.5, t = h + kLanczosG;
    return kLogSqrt2Pi + std::log(LanczosSum(z - 1.0)) + h * std::log(t) - t;
  }
  if (y >= 0.0) {
    const double n = std::floor(x);
    // For large y, sin(pi z) is (i/2) exp(-i pi z) up to a relative exp(-2 pi y), and its
    // logarithm is written directly so the sine cannot overflow. Otherwise the shift by n is
    // undone by subtracting i pi n.
    const C L = y > 110.0 ? C(0, -kCmPi) * z + C(-kLog2, 0.5 * kCmPi)
                          : std::log(std::sin(kCmPi * (z - n))) - C(0, kCmPi * n);
    return kLogPi - L - LogGamma(1.0 - z);
  }
  // The reflection above is written for y >= 0 only; the lower half plane follows from conjugate
  // symmetry.
  return std::conj(LogGamma(std::conj(z)));
}

C QZ_Cmath::GammaInv(C z) {
  const double x = z.real();
  if (x >= 0.5) {
    const C h = z - 0.5, t = h + kLanczosG;
    return std::exp(t - h * std::log(t) - kLogSqrt2Pi) / LanczosSum(z - 1.0);
  }
  // 1/Gamma(z) = sin(pi z) Gamma(1 - z) / pi, with sin(pi z) = (-1)^n sin(pi (z - n)).
  const double n = CmRound(x);
  // At z = 0, -1, -2, ... z - n is exactly 0, so the result is exactly 0 and callers need no test
  // for poles.
  const C s = std::sin(kCmPi * (z - n)) * kOneOverPi / GammaInv(1.0 - z);
  return std::fmod(n, 2.0) == 0.0 ? s : -s;
}

C QZ_Cmath::Erf(C z) {
  if (ComplexNearlyEqual(z, 0.0)) return 0.0;
  const double x = z.real(), y = z.imag();
  // Within radius 8 a series in exp(-n^2/4) is used. Its terms grow like exp(n|y| - n^2/4) and
  // peak near n = 2|y|, at most 16; for |y| = 8 that is exp(64), against about 1 at n = 32.
  if (std::abs(z) <= 8.0) {
    const double E = std::exp(-x * x);
    const C u(std::cos(2 * x * y), -std::sin(2 * x * y));
    C first = std::erf(x);
    // At x = 0 the general expression is 0/0; its limit is i y / pi.
    first += x == 0.0 ? C(0, y / kCmPi) : (2.0 / kCmPi) * E * (1.0 - u) / (4.0 * x);
    C sum = 0.0;
    for (int n = 1; n <= 32; ++n) {
      const double nn = double(n) * n;
      sum += std::exp(-nn / 4) / (nn + 4 * x * x) *
             (2 * x - u * C(2 * x * std::cosh(n * y), -n * std::sinh(n * y)));
    }
    return first + (2.0 / kCmPi) * E * sum;
  }
  // The asymptotic series is used in the right half plane, and erf(-z) = -erf(z) restores the
  // sign.
  const C zp = x >= 0.0 ? z : -z;
  C S = 1.0;
  // Evaluated from the innermost factor outwards, so k runs down through the odd numbers.
  for (int k = 193; k >= 1; k -= 2) S = 1.0 - double(k) * S / (2.0 * zp * zp);
  C r = 1.0 - S * std::exp(-zp * zp) / (1.7724538509055159 * zp);
  if (x < 0.0) r = -r;
  // On the imaginary axis erf has no real part, so the leading 1 is taken off again.
  if (x == 0.0) r -= 1.0;
  return r;
}

// ---------------------------------------------------------------------------
double InfNorm(C z) { return std::fmax(std::fabs(z.real()), std::fabs(z.imag())); }

// The terms of the series shrink where |z (a+n)(b+n)|^2 - |(n+1)(c+n)|^2 is negative. p holds the
// derivative of that quartic in n, constant term first. For a = b = c = 1 and z = 0.5 it is -3,
// -9, -9, -3.
void ConvergencePolynomial(C a, C b, C c, C z, double p[4]) {
  const double A = std::norm(a), B = std::norm(b), Cc = std::norm(c), Z = std::norm(z);
  const double ra = a.real(), rb = b.real(), rc = c.real();
  p[0] = 2.0 * ((ra * B + rb * A) * Z - rc - Cc);
  p[1] = 2.0 * ((A + B + 4.0 * ra * rb) * Z - 1.0 - 4.0 * rc - Cc);
  p[2] = 6.0 * ((ra + rb) * Z - rc - 1.0);
  p[3] = 4.0 * (Z - 1.0);
}

double ConvergencePolynomialValue(const double p[4], double x) {
  return p[0] + x * (p[1] + x * (p[2] + x * p[3]));
}

// Returns the larger stationary point of the cubic. For |z| < 1 the cubic falls from there on, so
// once it is not positive it stays so. D <= 0 means it has no turning point, and the test can
// start at 0; the example above gives D = 81 - 81 = 0.
int ConvergenceStartIndex(const double p[4]) {
  const double D = p[2] * p[2] - 3.0 * p[3] * p[1];
  if (D <= 0.0 || p[3] == 0.0) return 0;
  const double x = -(p[2] + std::sqrt(D)) / (3.0 * p[3]);
  if (!(x > 0.0)) return 0;
  return x >= kSeriesLimit ? kSeriesLimit : int(std::ceil(x));
}

C Hyp2F1SeriesNearZero(C a, C b, C c, C z) {
  C t = 1.0, s = 1.0;
  if (IsNonPositiveInteger(a) || IsNonPositiveInteger(b)) {
    const int steps = int(std::fabs(CmRound((IsNonPositiveInteger(a) ? a : b).real())));
    for (int n = 0; n < steps; ++n) {
      t *= z * (a + double(n)) * (b + double(n)) / ((n + 1.0) * (c + double(n)));
      s += t;
    }
    return s;
  }
  double p[4];
  ConvergencePolynomial(a, b, c, z, p);
  const int N = ConvergenceStartIndex(p);
  // A small term alone does not end the sum, because terms can dip and grow again. Only when n has
  // reached N and the cubic is no longer positive does the size of the term decide.
  bool mayBeFalse = true;
  for (int n = 0; (mayBeFalse || InfNorm(t) > 1e-15) && n < kSeriesLimit; ++n) {
    t *= z * (a + double(n)) * (b + double(n)) / ((n + 1.0) * (c + double(n)));
    s += t;
    if (mayBeFalse && n >= N) mayBeFalse = ConvergencePolynomialValue(p, n) > 0.0;
  }
  return s;
}

C Hyp2F1ASumInit(int m, C eps, C gq) {
  const C one = 1.0;
  // Asks whether eps still changes 1 - m in double precision. If not, the quotient is replaced by
  // its limit, since the factor i = 1 is -eps and cancels the divisor.
  if (one - eps - double(m) != one - double(m)) {
    C t = gq;
    for (int i = 1; i <= m; ++i) t *= 1.0 - eps - double(i);
    return t / eps;
  }
  double f = 1.0;
  // The limit is (-1)^m (m-1)!; m = 3 gives -2.
  for (int k = 2; k <= m - 1; ++k) f *= k;
  return m % 2 == 0 ? f : -f;
}

// Logarithm of Hyp2F1ASumInit for when the plain product leaves the range of double. A negative
// value appears as an imaginary part of pi.
C Hyp2F1LogASumInit(int m, C eps) {
  const C one = 1.0;
  if (one - double(m) - eps != one - double(m))
    return -QZ_Cmath::LogGamma(1.0 - double(m) - eps) - std::log(eps);
  double L = 0.0;
  for (int k = 2; k <= m - 1; ++k) L += std::log(double(k));
  return m % 2 == 0 ? C(L, 0) : C(L, kCmPi);
}

// (Gamma(z + eps) / Gamma(z) - 1) / eps, and its limit psi(z) at eps = 0.
C GammaRatioDiffSmallEps(C z, C eps) {
  // One of the two points in the right half plane is enough for the Lanczos form. The change of
  // the sum from z to z + eps is collected in num, so eps is factored out before the division by
  // it.
  if (z.real() >= 0.5 || (z + eps).real() >= 0.5) {
    const C h = z - 0.5, t = h + kLanczosG, te = t + eps;
    C num = 0.0, den = kLanczos[0];
    for (int i = 1; i < 15; ++i) {
      const C d = kLanczos[i] / (z - 1.0 + double(i));
      num += d / (z - 1.0 + eps + double(i));
      den += d;
    }
    if (eps != 0.0)
      return QZ_Cmath::Expm1(h * QZ_Cmath::Log1p(eps / t) + eps * std::log(te) - eps +
                             QZ_Cmath::Log1p(-eps * num / den)) /
             eps;
    return h / t + std::log(te) - 1.0 - num / den;
  }
  // Reflects to 1 - z with -eps. It divides by sin(pi z), so z must not be 0 or a negative
  // integer; GammaInvDiffEps handles those first.
  const double n = CmRound(z.real());
  const C s = std::sin(kCmPi * (z - n)), k = std::cos(kCmPi * (z - n));
  if (eps != 0.0) {
    const C T = std::sin(kCmPi * eps) * k / s;
    // 2 sh^2 stands for 1 - cos(pi eps), which would cancel for small eps.
    const C sh = std::sin(0.5 * kCmPi * eps);
    const C L = (std::cos(kCmPi * eps) + T) * GammaRatioDiffSmallEps(1.0 - z, -eps) +
                (2.0 * sh * sh - T) / eps;
    return L / (1.0 - eps * L);
  }
  return GammaRatioDiffSmallEps(1.0 - z, 0.0) - kCmPi * k / s;
}

// Computes (1/Gamma(z) - 1/Gamma(z + eps)) / eps, and minus the derivative of 1/Gamma at eps = 0.
// Only for eps above 0.1 is the plain difference accurate enough to use.
C GammaInvDiffEps(C z, C eps) {
  const C ze = z + eps;
  const double n = CmRound(z.real()), m = CmRound(ze.real());
  if (InfNorm(eps) > 0.1) return (QZ_Cmath::GammaInv(z) - QZ_Cmath::GammaInv(ze)) / eps;
  if (ze != z) {
    // 1/Gamma is 0 at a pole, so one of the two terms drops out and nothing cancels.
    if (IsNonPositiveInteger(z)) return -QZ_Cmath::GammaInv(ze) / eps;
    if (IsNonPositiveInteger(ze)) return QZ_Cmath::GammaInv(z) / eps;
    // Both forms are equal in exact arithmetic; the factor 1/Gamma is taken at the point farther
    // from its nearest pole.
    if (InfNorm(ze + std::fabs(m)) > InfNorm(z + std::fabs(n)))
      return GammaRatioDiffSmallEps(z, eps) * QZ_Cmath::GammaInv(ze);
    return GammaRatioDiffSmallEps(ze, -eps) * QZ_Cmath::GammaInv(z);
  }
  if (IsNonPositiveInteger(z) && IsNonPositiveInteger(ze)) {
    // At the pole z = n the limit is -(-1)^n |n|!: z = 0 gives -1 and z = -2 gives -1 * -1 * -2 =
    // -2.
    double f = -1.0;
    for (double k = -1.0; k >= n; k -= 1.0) f *= k;
    return f;
  }
  return GammaRatioDiffSmallEps(z, eps) * QZ_Cmath::GammaInv(ze);
}

namespace {
C OneOverGammaPlusEpsM(int m, C eps, C gqm) {
  // 1 / Gamma(1 + eps + m) through the reflection formula.
  return Phase(m) * std::sin(kCmPi * eps) / (kCmPi * (eps + double(m)) * gqm);
}
// Steps 1/Gamma(1 - eps) down to 1/Gamma(1 - eps - m) by the recurrence, sparing another gamma
// evaluation.
C GqmOf(C gq, C eps, int m) {
  C g = gq;
  for (int i = 1; i <= m; ++i) g *= 1.0 - eps - double(i);
  return g;
}
}  // namespace

C Hyp2F1BSumInitNearOne(C a, C b, C /*c*/, C Gc, C gq, C gA, C gB, C w, int m, C eps) {
  const C gqm = GqmOf(gq, eps, m);
  // The direct difference of two products over eps. For small eps the products nearly agree, so it
  // serves only large eps and as a fallback when the split form is not finite.
  auto large = [&]() {
    const C ge = OneOverGammaPlusEpsM(m, eps, gqm);
    C p1 = gq * gA * gB;
    for (int n = 0; n < m; ++n) p1 *= (a + double(n)) * (b + double(n)) / (n + 1.0);
    const C p2 = QZ_Cmath::GammaInv(a) * QZ_Cmath::GammaInv(b) * ge * std::pow(w, eps);
    return Gc * (p1 - p2) / eps;
  };
  if (InfNorm(eps) > 0.1) return large();
  double fact = 1.0;
  for (int k = 2; k <= m; ++k) fact *= k;
  const double f = 1.0 / fact;
  C Pab = 1.0;
  for (int n = 0; n < m; ++n) Pab *= (a + double(n)) * (b + double(n));
  const C one = 1.0;
  const C ge =
      (one - eps - double(m) != one - double(m)) ? OneOverGammaPlusEpsM(m, eps, gqm) : C(f);
  const C gam = QZ_Cmath::GammaInv(a + double(m)), gbm = QZ_Cmath::GammaInv(b + double(m));
  // (w^eps - 1) / eps, which tends to log(w).
  const C zt = eps != 0.0 ? QZ_Cmath::Expm1(eps * std::log(w)) / eps : std::log(w);
  // The difference is split into parts that each hold one quotient already divided by eps, so no
  // part subtracts nearly equal numbers.
  const C S1 = gA * gB * (f * GammaInvDiffEps(1.0, -eps) + GammaInvDiffEps(double(m + 1), eps));
  const C S2 =
      ge * (gB * GammaInvDiffEps(a + double(m), eps) + gam * GammaInvDiffEps(b + double(m), eps));
  const C S3 = gam * gbm * ge * zt;
  const C r = Gc * Pab * (S1 - S2 - S3);
  if (std::isfinite(r.real()) && std::isfinite(r.imag())) return r;
  return large();
}

C Hyp2F1BSumInitNearInfinity(C a, C c, C Gc, C gcma, C gq, C gb, C z, int m, C eps) {
  const C gqm = GqmOf(gq, eps, m);
  const C a1 = 1.0 - c + a;
  const C gce = QZ_Cmath::GammaInv(c - a - eps);
  auto large = [&]() {
    const C ge = OneOverGammaPlusEpsM(m, eps, gqm);
    C p1 = gcma * gb * gq;
    C p2 = QZ_Cmath::GammaInv(a) * gce * ge * std::pow(-z, -eps);
    for (int n = 0; n < m; ++n) {
      p1 *= (a + double(n)) * (a1 + double(n)) / (n + 1.0);
      p2 *= eps + a1 + double(n);
    }
    return Gc * (p1 - p2) / eps;
  };
  if (InfNorm(eps) > 0.1) return large();
  // Index of the factor a1 + n that is closest to zero: a1 = -1.9 gives n0 = 2. It matters only
  // when it falls within the product 0..m-1.
  const int n0 = -int(CmRound(a1.real()));
  const bool inside = n0 >= 0 && n0 < m;
  double fact = 1.0;
  for (int k = 2; k <= m; ++k) fact *= k;
  const double f = 1.0 / fact;
  const C one = 1.0;
  const C ge =
      (one - eps - double(m) != one - double(m)) ? OneOverGammaPlusEpsM(m, eps, gqm) : C(f);
  C Pa = 1.0, Pa1 = 1.0, Pe = 1.0, Pe0 = inside ? 1.0 : 0.0, sig = 0.0;
  for (int n = 0; n < m; ++n) {
    Pa *= a + double(n);
    Pa1 *= a1 + double(n);
    Pe *= eps + a1 + double(n);
    // The near-zero factor is left out of the logarithms, where eps / (a1 + n) could divide by
    // zero; Pe0 carries its share instead.
    if (n == n0) continue;
    if (inside) Pe0 *= eps + a1 + double(n);
    sig += eps != 0.0 ? QZ_Cmath::Log1p(eps / (a1 + double(n))) : 1.0 / (a1 + double(n));
  }
  const C sigt = eps != 0.0 ? QZ_Cmath::Expm1(sig) / eps : sig;
  // T equals (Pe - Pa1) / eps, put together without subtracting the two products.
  const C T = Pe0 + Pa1 * sigt;
  const C zt = eps != 0.0 ? QZ_Cmath::Expm1(-eps * std::log(-z)) / eps : -std::log(-z);
  const C G2 = gcma * gb;
  const C S0 = G2 * f * (GammaInvDiffEps(1.0, -eps) * Pe - gq * T);
  const C S1 = G2 * GammaInvDiffEps(double(m + 1), eps);
  const C S2 = gcma * ge * GammaInvDiffEps(a + double(m), eps);
  const C S3 = ge * QZ_Cmath::GammaInv(a + double(m)) * (GammaInvDiffEps(c - a, -eps) + gce * zt);
  const C r = Gc * Pa * (S0 + Pe * (S1 - S2 - S3));
  if (std::isfinite(r.real()) && std::isfinite(r.imag())) return r;
  return large();
}

namespace {
C FirstATerm(C G, int m, C eps, C gq, C lgC, C lg1, C lg2, bool allReal) {
  C t = m > 0 ? G * Hyp2F1ASumInit(m, eps, gq) : C(0.0);
  // Gamma factors can overflow or vanish one by one while their product is moderate, so a
  // non-finite result is formed again from logarithms. For real parameters the imaginary part left
  // by rounding is dropped.
  if (!(std::isfinite(t.real()) && std::isfinite(t.imag()))) {
    t = std::exp(lgC - lg1 - lg2 + Hyp2F1LogASumInit(m, eps));
    if (allReal) t = t.real();
  }
  return t;
}
}  // namespace

C Hyp2F1SeriesNearOne(C a, C b, C c, C w) {
  // The real part of c - a - b must not be negative; Hypergeometric2F1 arranges this. A difference
  // of 2.1 splits into m = 2 and eps = 0.1.
  const int m = int(CmRound((c - a - b).real()));
  const double phi = Phase(m);
  const C eps = c - a - b - double(m);
  const C Ap = a + eps + double(m), Bp = b + eps + double(m), am = a + double(m),
          bm = b + double(m), q = 1.0 - eps, qm = 1.0 - eps - double(m), e1 = eps + double(m + 1);
  const C Gc = 1.0 / QZ_Cmath::GammaInv(c), gA = QZ_Cmath::GammaInv(Ap),
          gB = QZ_Cmath::GammaInv(Bp), gq = QZ_Cmath::GammaInv(q);
  const C G = Gc * gA * gB;
  C Aterm = FirstATerm(G, m, eps, gq, QZ_Cmath::LogGamma(c), QZ_Cmath::LogGamma(Ap),
                       QZ_Cmath::LogGamma(Bp), IsReal(a) && IsReal(b) && IsReal(c));
  C Asum = Aterm;
  const C wm = IntPow(w, m);
  const C Bfirst = Hyp2F1BSumInitNearOne(a, b, c, Gc, gq, gA, gB, w, m, eps) * wm;
  C prod = wm;
  // The A sum has m terms, and this loop forms those after the first. It stops at m - 2 because
  // the next divisor, m - 1 + qm, is -eps and may be 0.
  for (int n = 0; n <= m - 2; ++n) {
    const C r = (a + double(n)) * (b + double(n)) / (n + 1.0);
    Aterm *= w * r / (double(n) + qm);
    Asum += Aterm;
    prod *= r;
  }
  // prod still lacks the factor for n = m - 1, which the loop above left out. For m = 3 the loop
  // supplies n = 0 and 1, and this line n = 2.
  if (m > 0) prod *= (a + double(m - 1)) * (b + double(m - 1)) / double(m);
  prod *= G * gq;
  C Bextra = Bfirst, Bsum = Bfirst;
  const double Bprec = 1e-15 * InfNorm(Bfirst);
  double T1[4], T2[4];
  ConvergencePolynomial(a, b, qm, w, T1);
  ConvergencePolynomial(Bp, Ap, e1, w, T2);
  // The recurrence for the B terms mixes two hypergeometric term ratios, so both have to be past
  // their turning points.
  const int N = std::max(ConvergenceStartIndex(T1), ConvergenceStartIndex(T2));
  bool mayBeFalse = true;
  for (int n = 0; (mayBeFalse || InfNorm(Bextra) > Bprec) && n < kSeriesLimit; ++n) {
    const C p1 = (Ap + double(n)) * (Bp + double(n)), p2 = (am + double(n)) * (bm + double(n));
    // Each B term follows from the previous one plus a part driven by prod, which must still hold
    // its value for n; hence prod is updated only afterwards.
    Bextra =
        w *
        (Bextra * p1 / ((e1 + double(n)) * (n + 1.0)) +
         prod *
             (p2 / double(n + m + 1) - (am + double(n)) - (bm + double(n)) - eps + p1 / (n + 1.0)) /
             ((e1 + double(n)) * (q + double(n))));
    Bsum += Bextra;
    prod *= w * p2 / (double(n + m + 1) * (q + double(n)));
    if (mayBeFalse && n >= N)
      mayBeFalse =
          ConvergencePolynomialValue(T1, n) > 0.0 || ConvergencePolynomialValue(T2, n) > 0.0;
  }
  // pi eps / sin(pi eps) tends to 1, and the formula below would be 0/0.
  if (eps == 0.0) return phi * (Asum + Bsum);
  return phi * (Asum + Bsum) * kCmPi * eps / std::sin(kCmPi * eps);
}

// The counterpart of Hyp2F1SeriesNearOne in u = 1/z, with b - a in place of c - a - b and 1 - c +
// a in place of b. The real part of b - a must not be negative.
C Hyp2F1SeriesNearInfinity(C a, C b, C c, C z) {
  const int m = int(CmRound((b - a).real()));
  const double phi = Phase(m);
  const C eps = b - a - double(m);
  const C u = 1.0 / z;
  const C a1 = 1.0 - c + a, q = 1.0 - eps, qm = q - double(m), am = a + double(m),
          a1m = a1 + double(m), e1 = eps + double(m + 1), a1e = a1 + double(m) + eps,
          be = eps + a + double(m);
  const C Gc = 1.0 / QZ_Cmath::GammaInv(c), gcma = QZ_Cmath::GammaInv(c - a),
          gb = QZ_Cmath::GammaInv(be), gq = QZ_Cmath::GammaInv(q);
  const C G = Gc * gcma * gb;
  const C pz = std::pow(-z, -a);
  C Aterm = FirstATerm(G, m, eps, gq, QZ_Cmath::LogGamma(c), QZ_Cmath::LogGamma(c - a),
                       QZ_Cmath::LogGamma(b), IsReal(a) && IsReal(b) && IsReal(c));
  C Asum = Aterm;
  const C um = IntPow(u, m);
  const C Bfirst = Hyp2F1BSumInitNearInfinity(a, c, Gc, gcma, gq, gb, z, m, eps) * um;
  C prod = um;
  for (int n = 0; n <= m - 2; ++n) {
    const C r = (a + double(n)) * (a1 + double(n)) / (n + 1.0);
    Aterm *= u * r / (double(n) + qm);
    Asum += Aterm;
    prod *= r;
  }
  // As in the series near one, supplies the factor for n = m - 1 that the loop leaves out.
  if (m > 0) prod *= (a + double(m - 1)) * (a1 + double(m - 1)) / double(m);
  prod *= G * gq;
  C Bextra = Bfirst, Bsum = Bfirst;
  const double Bprec = 1e-15 * InfNorm(Bfirst);
  double T1[4], T2[4];
  ConvergencePolynomial(a, a1, qm, u, T1);
  ConvergencePolynomial(b, a1e, e1, u, T2);
  const int N = std::max(ConvergenceStartIndex(T1), ConvergenceStartIndex(T2));
  bool mayBeFalse = true;
  for (int n = 0; (mayBeFalse || InfNorm(Bextra) > Bprec) && n < kSeriesLimit; ++n) {
    const C p1 = (be + double(n)) * (a1e + double(n)), p2 = (am + double(n)) * (a1m + double(n));
    Bextra = u * (Bextra * p1 / ((e1 + double(n)) * (n + 1.0)) +
                  prod *
                      (p2 / double(n + m + 1) - (am + double(n)) - (a1m + double(n)) - eps +
                       p1 / (n + 1.0)) /
                      ((e1 + double(n)) * (q + double(n))));
    Bsum += Bextra;
    prod *= u * p2 / (double(n + m + 1) * (q + double(n)));
    if (mayBeFalse && n >= N)
      mayBeFalse =
          ConvergencePolynomialValue(T1, n) > 0.0 || ConvergencePolynomialValue(T2, n) > 0.0;
  }
  if (eps == 0.0) return phi * pz * (Asum + Bsum);
  return phi * pz * (Asum + Bsum) * kCmPi * eps / std::sin(kCmPi * eps);
}

C Hyp2F1ComplexPlaneRest(C a, C b, C c, C z) {
  const double az = std::abs(z);
  // Expands around a point on the same ray as z with modulus 0.9 or 1.1, where the series around
  // zero or infinity converges. The value F0 and the derivative F1 there start the Taylor series.
  const C z0 = (az < 1.0 ? 0.9 : 1.1) * z / az;
  const C zc = z - z0, rho = zc / (z0 * (1.0 - z0)), k1 = 2.0 * z0 - 1.0,
          k2 = c - (a + b + 1.0) * z0;
  C F0, F1;
  if (az < 1.0) {
    F0 = Hyp2F1SeriesNearZero(a, b, c, z0);
    F1 = Hyp2F1SeriesNearZero(a + 1.0, b + 1.0, c + 1.0, z0) * a * b / c;
  } else {
    F0 = Hyp2F1SeriesNearInfinity(a, b, c, z0);
    F1 = Hyp2F1SeriesNearInfinity(a + 1.0, b + 1.0, c + 1.0, z0) * a * b / c;
  }
  C t0 = F0, t1 = zc * F1, sum = t0 + t1;
  const double prec = 1e-15 * (InfNorm(t0) + InfNorm(t1));
  // Each term depends on the two before it, so one vanishing term proves nothing; both together
  // must be small.
  for (int n = 0; InfNorm(t0) + InfNorm(t1) > prec && n < kSeriesLimit; ++n) {
    const C t2 =
        rho *
        (t1 * (double(n) * k1 - k2) + t0 * zc * (a + double(n)) * (b + double(n)) / (n + 1.0)) /
        (n + 2.0);
    sum += t2;
    t0 = t1;
    t1 = t2;
  }
  return sum;
}

C Hypergeometric2F1(C a, C b, C c, C z) {
  const bool aNpi = IsNonPositiveInteger(a), bNpi = IsNonPositiveInteger(b),
             cNpi = IsNonPositiveInteger(c);
  const double na = CmRound(a.real()), nb = CmRound(b.real()), nc = CmRound(c.real());
  bool aPoly = aNpi, bPoly = !aNpi && bNpi;
  // c = -3 with a = -2 is allowed, as the factor a + n is 0 at n = 2, before c + n is 0 at n = 3.
  // With a = -3 it is refused.
  if (cNpi) {
    // Only the polynomials that end before the pole of c are defined.
    aPoly = aNpi && nc < na;
    bPoly = !aPoly && bNpi && nc < nb;
    if (!aPoly && !bPoly) return NaNComplex();
  }
  if (!(std::isfinite(z.real()) && std::isfinite(z.imag()))) return NaNComplex();
  if (aPoly) {
    // Takes whichever of z and z / (z - 1) has the smaller modulus: z = 3 goes over to 1.5. z = 1
    // is tested first because the quotient would divide by zero.
    if (z == 1.0 || std::abs(z / (z - 1.0)) > std::abs(z)) return Hyp2F1SeriesNearZero(a, b, c, z);
    return std::pow(1.0 - z, -a) * Hyp2F1SeriesNearZero(a, c - b, c, z / (z - 1.0));
  }
  if (bPoly) {
    if (z == 1.0 || std::abs(z / (z - 1.0)) > std::abs(z)) return Hyp2F1SeriesNearZero(a, b, c, z);
    return std::pow(1.0 - z, -b) * Hyp2F1SeriesNearZero(b, c - a, c, z / (z - 1.0));
  }
  // From 1 upwards the real axis is the branch cut; the value returned is the one approached from
  // below. The tiny imaginary part also keeps the call from coming back here.
  if (z.real() >= 1.0 && z.imag() == 0.0) return Hypergeometric2F1(a, b, c, C(z.real(), -1e-307));
  // Putting the smaller real part first makes b - a non-negative, as the series around infinity
  // needs for its m.
  if (a.real() > b.real() && a.real() + b.real() <= c.real()) return Hypergeometric2F1(b, a, c, z);
  if (a.real() + b.real() > c.real()) {
    // Euler's transformation replaces a + b by 2c - a - b, which no longer exceeds c in real part.
    // The order of the arguments keeps the smaller one first, so no further swap follows.
    const C f = std::pow(1.0 - z, c - a - b);
    return a.real() > b.real() ? f * Hypergeometric2F1(c - a, c - b, c, z)
                               : f * Hypergeometric2F1(c - b, c - a, c, z);
  }
  if (std::abs(z - 1.0) < 1e-5) return Hyp2F1SeriesNearOne(a, b, c, 1.0 - z);
  const double az = std::abs(z), az1 = std::abs(z - 1.0);
  const bool acSmall = InfNorm(a) < 5.0 && InfNorm(c) < 5.0;
  const bool cbSmall = InfNorm(c - b) < 5.0;
  const bool abcSmall = acSmall && InfNorm(b) < 5.0;
  const bool acbcSmall = acSmall && cbSmall;
  // The limit grows in steps so that a faster converging variable wins. For z = -2, |z / (z - 1)|
  // is 2/3 and is accepted at 0.7 if c - b is small. z = 0 returns here, before 1 / az is formed.
  for (const double R : {0.5, 0.6, 0.7, 0.8, 0.9}) {
    if (az <= R) return Hyp2F1SeriesNearZero(a, b, c, z);
    if (cbSmall && az / az1 <= R)
      return std::pow(1.0 - z, -a) * Hyp2F1SeriesNearZero(a, c - b, c, z / (z - 1.0));
  }
  // Reached only when both variables of the first loop fail at 0.9. The series around 1
  // additionally require small parameters.
  for (const double R : {0.5, 0.6, 0.7, 0.8, 0.9}) {
    if (1.0 / az <= R) return Hyp2F1SeriesNearInfinity(a, b, c, z);
    if (cbSmall && az1 / az <= R)
      return std::pow(1.0 - z, -a) * Hyp2F1SeriesNearInfinity(a, c - b, c, z / (z - 1.0));
    if (abcSmall && az1 <= R) return Hyp2F1SeriesNearOne(a, b, c, 1.0 - z);
    if (acbcSmall && 1.0 / az1 <= R)
      return std::pow(1.0 - z, -a) * Hyp2F1SeriesNearOne(a, c - b, c, 1.0 / (1.0 - z));
  }
  // What remains lies near the unit circle or has parameters too large for the transformed series.
  return Hyp2F1ComplexPlaneRest(a, b, c, z);
}
