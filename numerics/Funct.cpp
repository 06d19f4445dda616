/*
 * Evaluates special functions and closed-form physical and statistical formulas. The QZ_Special
 * functions wrap the standard library, GSL and the Kelvin expansions below, and the imsl_
 * functions at the end forward to them; the model formulas reach them through either route.
 * Formulas taking an array p read their argument and parameters by position, so the index order is
 * part of each contract. Sources that switch off are built by superposition: the response since
 * the start minus the same response since the stop.
 */
#include "numerics/Funct.h"

#include "numerics/Imsl.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_poly.h>
#include <gsl/gsl_sf_bessel.h>
#include <gsl/gsl_sf_expint.h>
#include <gsl/gsl_sf_gamma.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kFnPi = 3.141592653589793;
constexpr double kEulerGamma = 0.57721566490153286061;

// GSL reports domain trouble through its handler; the formulas want the
// value (or NaN) instead of an abort.
struct FnGslQuiet {
  // The handler belongs to GSL as a whole, so an instance must exist before the GSL call it
  // covers. The destructor puts the previous one back on every return path.
  gsl_error_handler_t* old;
  FnGslQuiet() : old(gsl_set_error_handler_off()) {}
  ~FnGslQuiet() { gsl_set_error_handler(old); }
};

// ker and kei from their power series (A&S 9.9.10-9.9.12), for small x.
void KelvinSeries(double x, double* ker, double* kei) {
  // The logarithm is singular at 0, so KelvinK0 answers x == 0 itself before coming here.
  const double y = x * x / 4.0, lg = std::log(x / 2.0);
  double ber = 0, bei = 0, sk = 0, si = 0;
  double t = 1.0, psi = -kEulerGamma;  // t = y^j / (j!)^2, psi = psi(j + 1)
  // Even j feed ber and odd j feed bei, with signs running + + - - in j. For x = 2, y = 1 and t
  // runs 1, 1, 1/4, 1/36, so ber starts 1 - 1/4 and bei 1 - 1/36.
  for (int j = 0; j < 200; ++j) {
    if (j > 0) {
      t *= y / (double(j) * j);
      psi += 1.0 / j;
    }
    const double sign = ((j / 2) % 2 == 0) ? 1.0 : -1.0;
    if (j % 2 == 0) {
      ber += sign * t;
      sk += sign * psi * t;
    } else {
      bei += sign * t;
      si += sign * psi * t;
    }
    // t carries no sign, so it bounds the size of the next contributions; the sums are compared by
    // absolute value because ber and bei change sign as x grows.
    if (j > 4 && t < 1e-18 * (std::fabs(ber) + std::fabs(bei))) break;
  }
  *ker = -lg * ber + 0.25 * kFnPi * bei + sk;
  *kei = -lg * bei - 0.25 * kFnPi * ber + si;
}

// K0(z) for Re z > 0, |z| >= 2: Steed's continued fraction (Temme's CF2).
std::complex<double> K0ContinuedFraction(std::complex<double> z) {
  using C = std::complex<double>;
  C b = 2.0 * (1.0 + z), d = 1.0 / b, h = d, delh = d;
  C q1 = 0.0, q2 = 1.0;
  const double a1 = 0.25;
  C q = a1, c = a1;
  double a = -a1;
  C s = 1.0 + q * delh;
  for (int i = 1; i < 10000; ++i) {
    // Starting from -0.25, a takes the values -2.25, -6.25, -12.25, that is -(i + 1/2)^2, the
    // partial numerators for order 0.
    a -= 2 * i;
    c = -a * c / (i + 1.0);
    // Uses the new a but the old b; moving the increment of b above this line would break the
    // recurrence.
    const C qnew = (q1 - b * q2) / a;
    q1 = q2;
    q2 = qnew;
    q += c * qnew;
    b += 2.0;
    // Steed's update: d must be renewed from the new a and b before delh, which in turn scales the
    // next addition to the sum s.
    d = 1.0 / (b + a * d);
    delh = (b * d - 1.0) * delh;
    h += delh;
    const C dels = q * delh;
    s += dels;
    if (std::abs(dels) < 1e-17 * std::abs(s)) break;
  }
  return std::sqrt(kFnPi / (2.0 * z)) * std::exp(-z) / s;
}

// K0(z) for large |z| (A&S 9.7.2): sqrt(pi/2z) e^-z sum of (-1)^k ((2k-1)!!)^2 / (k! (8z)^k).
std::complex<double> K0Asymptotic(std::complex<double> z) {
  std::complex<double> t = 1.0, s = 1.0;
  double last = 1.0;
  for (int k = 1; k < 200; ++k) {
    // Each term comes from the one before. At |z| = 25 the first two have sizes 1/200 = 0.005 and
    // 0.005 * 9/400 = 0.0001125.
    t *= -double((2 * k - 1) * (2 * k - 1)) / (8.0 * k * z);
    const double m = std::abs(t);
    if (m > last) break;  // the series has begun to diverge
    s += t;
    last = m;
    if (m < 1e-17) break;
  }
  return std::sqrt(kFnPi / (2.0 * z)) * std::exp(-z) * s;
}

}  // namespace

namespace QZ_Special {

double Erf(double x) { return std::erf(x); }
double Erfc(double x) { return std::erfc(x); }
double Gamma(double x) { return std::tgamma(x); }

double GammaIncomplete(double a, double x) {
  // The negated comparisons also catch NaN arguments, which a plain a <= 0 or x < 0 would let
  // through.
  if (!(a > 0) || !(x >= 0)) return std::numeric_limits<double>::quiet_NaN();
  FnGslQuiet quiet;
  gsl_sf_result r;
  if (gsl_sf_gamma_inc_P_e(a, x, &r) != GSL_SUCCESS)
    return std::numeric_limits<double>::quiet_NaN();
  // GSL returns the normalised P(a, x), between 0 and 1; multiplying by Gamma(a) gives the
  // unnormalised lower integral. For a = 3 and large x the result tends to 2, not 1.
  return r.val * std::tgamma(a);
}

double WellFunction(double u) {
  if (!(u > 0)) return u == 0 ? HUGE_VAL : std::numeric_limits<double>::quiet_NaN();
  FnGslQuiet quiet;
  gsl_sf_result r;
  const int st = gsl_sf_expint_E1_e(u, &r);
  // For large u, E1 drops below the double range and GSL reports this as an error; 0 is the right
  // limit, so it is tested before the general failure case.
  if (st == GSL_EUNDRFLW) return 0.0;
  return st == GSL_SUCCESS ? r.val : std::numeric_limits<double>::quiet_NaN();
}

// Returns ker(x) + i kei(x), which equals K0 at x e^(i pi/4). One of three methods is chosen by
// the size of x; negative or NaN x gives NaN in both parts.
std::complex<double> KelvinK0(double x) {
  if (!(x >= 0))
    return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  // ker grows without bound at 0 while kei has the finite limit -pi/4.
  if (x == 0) return {HUGE_VAL, -0.25 * kFnPi};
  if (x <= 2.5) {
    double kr, ki;
    KelvinSeries(x, &kr, &ki);
    return {kr, ki};
  }
  // At 45 degrees the real part is x / sqrt(2), so the condition Re z > 0 of the continued
  // fraction holds, and x > 2.5 keeps |z| above its lower limit of 2.
  const std::complex<double> z = std::polar(x, 0.25 * kFnPi);
  return x < 25.0 ? K0ContinuedFraction(z) : K0Asymptotic(z);
}

double KelvinKer0(double x) { return KelvinK0(x).real(); }
double KelvinKei0(double x) { return KelvinK0(x).imag(); }

double BesselJn(int n, double x) {
  FnGslQuiet quiet;
  gsl_sf_result r;
  if (gsl_sf_bessel_Jn_e(n, x, &r) != GSL_SUCCESS) return std::numeric_limits<double>::quiet_NaN();
  return r.val;
}

// Coefficients run from the constant term upwards, c[0] to c[degree]. Returns the number of roots
// written, which is below the degree passed in when leading coefficients are zero, or -1 for
// refused arguments or a failed solve.
int ZerosPoly(int degree, const double* c, std::complex<double>* roots) {
  if (!c || !roots || degree < 0 || degree > 64) return -1;
  while (degree > 0 && c[degree] == 0.0) --degree;
  // A constant ends here, and so does a polynomial whose coefficients are all zero; both report 0
  // roots.
  if (degree == 0) return 0;
  if (degree == 1) {
    // The trimming above guarantees c[1] != 0. For c = {6, -2} the root is 3.
    roots[0] = -c[0] / c[1];
    return 1;
  }
  // Allocated before the GSL workspace, so an exception thrown here leaves nothing to free. It
  // holds real and imaginary parts in turn.
  std::vector<double> z(2 * std::size_t(degree));
  FnGslQuiet quiet;
  // GSL sizes the workspace by the number of coefficients, one more than the degree. It is freed
  // before the status is looked at, so a failed solve does not leak it.
  gsl_poly_complex_workspace* w = gsl_poly_complex_workspace_alloc(std::size_t(degree) + 1);
  if (!w) return -1;
  const int st = gsl_poly_complex_solve(c, std::size_t(degree) + 1, w, z.data());
  gsl_poly_complex_workspace_free(w);
  if (st != GSL_SUCCESS) return -1;
  for (int i = 0; i < degree; ++i) roots[i] = {z[2 * i], z[2 * i + 1]};
  return degree;
}

}  // namespace QZ_Special

// ---------------------------------------------------------------------------
double QZ_Funct::PeakFactor(double x) { return std::pow(1.0 / x, 1.0 / x); }
double QZ_Funct::KneeFactor(double x) { return std::pow((x + 1.0) / x, 1.0 / x); }
double QZ_Funct::StrainRatio(double x) {
  return std::pow((std::pow(2.0, x) - 1.0) / (x * std::log(2.0)), 1.0 / x);
}
// For x = 1, StrainRatio gives 1 / ln 2 = 1.4427 and the exponential e^(0.6931 - 1) = 0.7358, so
// the result is 1.0615.
double QZ_Funct::TimeRatio(double x) {
  return StrainRatio(x) * std::exp(std::log(2.0) / (std::pow(2.0, x) - 1.0) - 1.0 / x);
}
// Equals exp(2 asinh x). For x = 0.75 the root is 1.25, v is 2 and the result 4.
double QZ_Funct::Friction(double x) {
  const double v = x + std::sqrt(1.0 + x * x);
  return v * v;
}

double QZ_Funct::WeibullCdf(double* p) { return 1.0 - std::exp(-std::pow(p[0] / p[2], p[1])); }
double QZ_Funct::WeibullWeighted(double* p) {
  return p[0] * std::exp(-std::pow(p[0] / p[2], p[1]));
}

double QZ_Funct::PointSourceDiffusion(double* p) {
  const double t = p[0], q = p[2], D = p[3];
  if (t < 1e-5) return 0.0;
  const double r = std::max(p[1], 0.001);
  return q * imsl_d_erfc(r / (2.0 * std::sqrt(D * t))) / (4.0 * kFnPi * D * r);
}

double QZ_Funct::PointSourceDiffusionStop(double* p) {
  double v = PointSourceDiffusion(p);
  // p[4] is the stop time. With t = 10 and a stop at 4, the response after 6 is taken from the
  // response after 10. A stop time of 0 cancels the whole response.
  if (p[4] < p[0]) {
    double s[4] = {p[0] - p[4], p[1], p[2], p[3]};
    v -= PointSourceDiffusion(s);
  }
  return v;
}

double QZ_Funct::RadialFlow_Layer(double* p) {
  const double t = p[0], r = p[1], Q = p[2], k = p[3], c = p[4], mu = p[5], h = p[6];
  if (t < 1e-10) return 0.0;
  // c multiplies time directly, so it acts as a diffusivity. At r = 0, u is 0 and WellFunction
  // returns HUGE_VAL.
  const double u = r * r / (4.0 * c * t);
  // Theis' well function is E1(u) itself (the upper incomplete Gamma function
  // of order 0), evaluated in full rather than at order 1e-4.
  return mu * Q * QZ_Special::WellFunction(u) * 0.07957747 / (k * h);
}

double QZ_Funct::RadialFlow_Layer_T(double* p) {
  double v = RadialFlow_Layer(p);
  if (p[7] < p[0]) {
    double s[7] = {p[0] - p[7], p[1], p[2], p[3], p[4], p[5], p[6]};
    v -= RadialFlow_Layer(s);
  }
  return v;
}

// The source runs from p[7] to p[8]. With t = 10, start 2 and stop 6, the result is the response
// after 8 minus that after 4; s is reused with only its time changed.
double QZ_Funct::RadialFlow_Layer_Pulse(double* p) {
  const double t = p[0], t0 = p[7], t1 = p[8];
  if (t <= t0) return 0.0;
  double s[7] = {t - t0, p[1], p[2], p[3], p[4], p[5], p[6]};
  double v = RadialFlow_Layer(s);
  if (t > t1) {
    s[0] = t - t1;
    v -= RadialFlow_Layer(s);
  }
  return v;
}

double QZ_Funct::HalfSpaceDiffusion(double t, double z, double P0, double D) {
  return P0 * imsl_d_erfc(z / (2.0 * std::sqrt(D * t)));
}

double QZ_Funct::HalfSpaceDiffusionStop(double* p) {
  const double t = p[0], ts = p[4];
  if (t < 1e-10) return 0.0;
  double v = HalfSpaceDiffusion(t, p[1], p[2], p[3]);
  // A stop time of zero or less means the source never stops, unlike in PointSourceDiffusionStop.
  // The test t > ts also keeps the time under the square root positive.
  if (ts > 0 && t > ts) v -= HalfSpaceDiffusion(t - ts, p[1], p[2], p[3]);
  return v;
}

// Sums the odd sine modes of a layer of thickness L, with exp(-t / E) as the time dependence of
// the drive. At z = 0 every sine is zero, so the loop ends at once with P0; for long times the
// terms die out and the result tends to P0 everywhere.
double QZ_Funct::LayerDiffusionSeries(double t, double z, double L, double P0, double E, double F) {
  double sum = 0.0;
  for (int i = 0; i < 20000; ++i) {
    const double m = (2 * i + 1) * 1.5707963267948966 / L;
    const double s = std::sin(m * z), em = std::exp(-F * m * m * t);
    const double term =
        (F * m * s * (std::exp(-t / E) - em) / (F * m * m - 1.0 / E) + s * em / m) / L;
    if (std::fabs(term) < 1e-8) break;
    sum += term;
  }
  return P0 * (1.0 - 2.0 * sum);
}

double QZ_Funct::LayerDiffusionStop(double* p) {
  const double t = p[0], ts = p[6];
  if (t < 1e-10) return 0.0;
  double v = LayerDiffusionSeries(t, p[1], p[2], p[3], p[4], p[5]);
  if (ts > 0 && t > ts) v -= LayerDiffusionSeries(t - ts, p[1], p[2], p[3], p[4], p[5]);
  return v;
}

namespace {
// Shared by amplitude and phase so that both use the same beta and the same ker + i kei.
void WellTideTerms(const double* p, double* beta, std::complex<double>* k) {
  const double period = p[0], S = p[1], rw = p[2], rc = p[3], H = p[4], kk = p[5], rho = p[6],
               mu = p[7];
  const double T = kk * rho * H * 9.81 / mu;
  const double alpha = rw * std::sqrt(6.283185307179586 * S / (period * T));
  *beta = kFnPi * rc * rc / (period * T);
  *k = {imsl_d_kelvin_ker0(alpha), imsl_d_kelvin_kei0(alpha)};
}
}  // namespace

double QZ_Funct::WellTideAmplitude(double* p) {
  double beta;
  std::complex<double> k;
  WellTideTerms(p, &beta, &k);
  // a + ib is 1 + i beta K, with K = ker + i kei. The amplitude is the reciprocal of its modulus
  // and tends to 1 as beta goes to 0; WellTidePhase returns minus its angle, in degrees.
  const double a = 1.0 - beta * k.imag(), b = beta * k.real();
  return 1.0 / std::sqrt(a * a + b * b);
}

double QZ_Funct::WellTidePhase(double* p) {
  double beta;
  std::complex<double> k;
  WellTideTerms(p, &beta, &k);
  return -std::atan(beta * k.real() / (1.0 - beta * k.imag())) * 57.29577951308232;
}

namespace {
double VanDerWaals(double P, double T, double R, double a, double b, double* density) {
  const double RT = R * (T + 273.0);
  // The equation (P + a rho^2)(1 - b rho) = rho RT multiplied out as a cubic in the density,
  // constant term first as ZerosPoly expects. T is in degrees Celsius.
  const double c[4] = {-P, RT + b * P, -a, a * b};
  std::complex<double> roots[3];
  const int n = imsl_d_zeros_poly(3, c, roots);
  if (n <= 0) {
    if (density) *density = std::numeric_limits<double>::quiet_NaN();
    return std::numeric_limits<double>::quiet_NaN();
  }
  // The root nearest the real axis; among equally real ones the lowest
  // density (the gas branch), whatever order the solver lists them in.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && roots[j].real() < roots[j - 1].real(); --j)
      std::swap(roots[j], roots[j - 1]);
  int best = 0;
  // The strict comparison keeps the earlier root on a tie, so the sort by real part has to come
  // first for the gas branch to win.
  for (int i = 1; i < n; ++i)
    if (std::fabs(roots[i].imag()) < std::fabs(roots[best].imag())) best = i;
  const double rho = roots[best].real();
  if (density) *density = rho;
  const double d = 1.0 - b * rho;
  // The square root of dP/drho at constant temperature. Where that slope is negative the result is
  // NaN, though the density has already been stored.
  return std::sqrt(RT / (d * d) - 2.0 * a * rho);
}
}  // namespace

double QZ_Funct::Co2StateEquation(double P, double T, double* density) {
  return VanDerWaals(P, T, 188.86363636363637, 185.43, 0.00097, density);
}
double QZ_Funct::Ch4StateEquation(double P, double T, double* density) {
  return VanDerWaals(P, T, 519.375, 879.9, 0.002675, density);
}
double QZ_Funct::Co2SoundSpeed(double* p) { return Co2StateEquation(p[0], p[1], nullptr); }
double QZ_Funct::Ch4SoundSpeed(double* p) { return Ch4StateEquation(p[0], p[1], nullptr); }
double QZ_Funct::Co2Density(double* p) {
  // Left unset because VanDerWaals writes through a non-null pointer on both its success and its
  // failure path.
  double d;
  Co2StateEquation(p[0], p[1], &d);
  return d;
}
double QZ_Funct::Ch4Density(double* p) {
  double d;
  Ch4StateEquation(p[0], p[1], &d);
  return d;
}

// Entries below 1e-10 are skipped: x log x tends to 0 there, and log(0) would turn the sum into
// NaN. The unnamed argument matches the signature of the entropies that take q.
double QZ_Funct::ShannonEntropy(const double* x, int n, const double*) {
  double s = 0.0;
  for (int i = 0; i < n; ++i)
    if (x[i] >= 1e-10) s -= x[i] * std::log(x[i]);
  return s;
}
double QZ_Funct::RenyiEntropy(const double* x, int n, const double* q) {
  // The formula below is 0/0 at q = 1 for normalised x, where its limit is the Shannon entropy.
  // For x = {0.5, 0.5} and q = 2, s is 0.5 and the result ln 2.
  if (std::fabs(*q - 1.0) < 1e-10) return ShannonEntropy(x, n, q);
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += std::pow(x[i], *q);
  return std::log(s) / (1.0 - *q);
}
double QZ_Funct::TsallisEntropy(const double* x, int n, const double* q) {
  if (std::fabs(*q - 1.0) < 1e-10) return ShannonEntropy(x, n, q);
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += x[i] - std::pow(x[i], *q);
  return s / (*q - 1.0);
}
// Uses powers 1/q. For x = {0.5, 0.5} and q = 2, s is 1.4142, s^-2 is 0.5 and the result 0.5, the
// same as TsallisEntropy gives.
double QZ_Funct::EscortTsallisEntropy(const double* x, int n, const double* q) {
  if (std::fabs(*q - 1.0) < 1e-10) return ShannonEntropy(x, n, q);
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += std::pow(x[i], 1.0 / *q);
  return (1.0 - std::pow(s, -*q)) / (*q - 1.0);
}

// The ratio is 1 when p[0] equals p[2] and 0 when it equals p[1].
double QZ_Funct::PermeabilityCubicLaw(double* p) {
  const double v = (1.0 - std::pow(p[0] / p[1], p[3])) / (1.0 - std::pow(p[2] / p[1], p[3]));
  return v * v * v;
}
double QZ_Funct::PoissonPmf(int n, double lambda) {
  return std::pow(lambda, n) * std::pow(2.718281828459045, -lambda) / std::tgamma(n + 1.0);
}
// v is the variance, not the standard deviation.
double QZ_Funct::NormalPdf(double x, double mean, double v) {
  return std::exp(-(x - mean) * (x - mean) / (2 * v)) / std::sqrt(6.283185307179586 * v);
}
double QZ_Funct::BinomialPmf(int k, int n, double p) {
  // n! / (k! (n-k)!) through log-Gamma, so large n do not overflow.
  const double lc = std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
  return std::pow(p, k) * std::pow(1.0 - p, n - k) * std::exp(lc);
}
// Scale comes before shape here, while WeibullCdf reads the exponent from p[1] and the scale from
// p[2].
double QZ_Funct::WeibullPdf(double x, double lambda, double k) {
  if (x < 0) return 0.0;
  return (k / lambda) * std::pow(x / lambda, k - 1) * std::exp(-std::pow(x / lambda, k));
}
// The order is truncated towards zero, so 2.9 selects order 2.
double QZ_Funct::BesselJn(double* p) { return QZ_Special::BesselJn(int(p[1]), p[0]); }

double QZ_Funct::PowerLaw(double* p) { return p[1] + p[2] * std::pow(p[0], p[3]); }
double QZ_Funct::LogPeriodic(double* p) {
  const double x = p[0], xa = std::pow(x, p[4]);
  return 1.0 + p[1] * xa + p[2] * xa * std::cos(p[5] * std::log(x) + p[3]);
}
// The real part of exp(Z), with Z = C x^alpha exp((A + iB) e^(i omega ln x)), written out in real
// arithmetic. x must be positive for the logarithm.
double QZ_Funct::LogPeriodicExp(double* p) {
  const double x = p[0], A = p[1], B = p[2], C = p[3], alpha = p[4], omega = p[5];
  const double th = omega * std::log(x), E = std::exp(A * std::cos(th) - B * std::sin(th));
  const double u = A * std::sin(th) + B * std::cos(th), cx = C * std::pow(x, alpha);
  return std::exp(cx * E * std::cos(u)) * std::cos(cx * E * std::sin(u));
}
double QZ_Funct::LogPeriodicExp2(double* p) {
  using Cx = std::complex<double>;
  const double x = p[0], A = p[1], B = p[2], C = p[3], alpha = p[4], omega = p[5];
  const double th = omega * std::log(x);
  const Cx Z = C * std::pow(x, alpha) * std::exp(Cx(A, B) * std::exp(Cx(0, th)));
  // The derivative of Z by x: Z times (alpha + i omega (A + iB) e^(i th)) / x. The return value is
  // the real part of Zp exp(Z), so this function is the derivative of LogPeriodicExp and must
  // change along with it.
  const Cx Zp = Z * Cx(alpha / x + (omega / x) * (-A * std::sin(th) - B * std::cos(th)),
                       (omega / x) * (A * std::cos(th) - B * std::sin(th)));
  return std::exp(Z.real()) * (Zp.real() * std::cos(Z.imag()) - Zp.imag() * std::sin(Z.imag()));
}

// ---------------------------------------------------------------------------
double imsl_d_erf(double x) { return QZ_Special::Erf(x); }
double imsl_d_erfc(double x) { return QZ_Special::Erfc(x); }
double imsl_d_gamma(double x) { return QZ_Special::Gamma(x); }
double imsl_d_gamma_incomplete(double a, double x) { return QZ_Special::GammaIncomplete(a, x); }
double imsl_d_kelvin_ker0(double x) { return QZ_Special::KelvinKer0(x); }
double imsl_d_kelvin_kei0(double x) { return QZ_Special::KelvinKei0(x); }
int imsl_d_zeros_poly(int degree, const double* c, std::complex<double>* roots) {
  return QZ_Special::ZerosPoly(degree, c, roots);
}
float imsl_c_bessel_Kx(float nu, float x) {
  if (!(x > 0)) return std::numeric_limits<float>::quiet_NaN();
  // Orders beyond 1000 are refused (NaN): the series behind the function
  // runs in time proportional to the order, and a stray order of 1e8 from a
  // parameter text would run for hours.
  if (!(std::fabs(nu) <= 1000.0f)) return std::numeric_limits<float>::quiet_NaN();
  FnGslQuiet quiet;
  gsl_sf_result r;
  // K is even in its order, so the absolute value loses nothing and meets GSL's demand for a
  // non-negative order.
  const int st = gsl_sf_bessel_Knu_e(std::fabs(double(nu)), double(x), &r);
  // Large x takes K below the double range; as in WellFunction, that underflow counts as 0 and not
  // as a failure.
  if (st == GSL_EUNDRFLW) return 0.0f;
  return st == GSL_SUCCESS ? float(r.val) : std::numeric_limits<float>::quiet_NaN();
}
