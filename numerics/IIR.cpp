/*
 * Turns an order, a band and a prototype code into digital second-order sections and runs samples
 * through them. DesignIirFilter first fills a QZ_IirPrototype in normalised frequency, storing one
 * root of each conjugate pair. A band function expands the roots into polynomials in s, lowest
 * power first; ScaleCutoff then moves low- and high-pass sections to their corner.
 * BilinearTransform rewrites the same arrays in powers of z^-1, so it has to come last, and
 * ApplyIirFilter expects that final form. Nothing is kept between calls: the caller's arrays carry
 * the sections from design to use.
 */
#include "numerics/IIR.h"
#include "platform/Log.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kIirPi = 3.14159265;
constexpr double kIirTwoPi = 2.0 * 3.14159265;

double abs2(QZ_IirComplex z) { return z.real() * z.real() + z.imag() * z.imag(); }

// Does not check for a full table, so the caller must keep count below kIirMaxPrototype. For a
// complex pair only one root is passed; the band functions supply its conjugate through the real
// part and squared modulus.
void addSection(QZ_IirPrototype& p, const char* type, QZ_IirComplex pole,
                QZ_IirComplex zero = 0.0) {
  p.pole[p.count] = pole;
  p.zero[p.count] = zero;
  CopyBlankPadded(type, p.type[p.count], 3);
  ++p.count;
}

// Compares the blank as well, so a pole pair must be asked for as "CP "; two characters alone
// would not tell it from "CPZ".
bool is(const char* field, const char* type) { return std::strncmp(field, type, 3) == 0; }

// Stores the coefficients of section k in rising powers of s: v0 + v1 s + v2 s^2.
void set3(double* a, int k, double v0, double v1, double v2) {
  a[3 * k] = v0;
  a[3 * k + 1] = v1;
  a[3 * k + 2] = v2;
}

QZ_IirComplex poly(const double* c, QZ_IirComplex s) { return c[0] + c[1] * s + c[2] * s * s; }

// The two roots of s^2 - q s + A = 0, plus root first.
void splitRoots(QZ_IirComplex q, double A, QZ_IirComplex& plus, QZ_IirComplex& minus) {
  // The roots multiply to A and are in general not conjugates of each other. Each belongs with the
  // conjugate that the other half of the prototype pair would give, which is why one complex pole
  // ends up as two real sections.
  const QZ_IirComplex r = ComplexSqrt(ComplexPowReal(q, 2.0) - 4.0 * A);
  plus = (q + r) / 2.0;
  minus = (q - r) / 2.0;
}

}  // namespace

// ---------------------------------------------------------------- complex helpers

QZ_IirComplex ComplexDivide(QZ_IirComplex a, QZ_IirComplex b) { return a / b; }
QZ_IirComplex ComplexSubtract(QZ_IirComplex a, QZ_IirComplex b) { return a - b; }
QZ_IirComplex ComplexMultiply(QZ_IirComplex a, QZ_IirComplex b) { return a * b; }
QZ_IirComplex ComplexAdd(QZ_IirComplex a, QZ_IirComplex b) { return a + b; }
QZ_IirComplex ComplexSqrt(QZ_IirComplex a) { return std::sqrt(a); }
double ComplexReal(QZ_IirComplex a) { return a.real(); }
double ComplexAbs(QZ_IirComplex a) { return std::sqrt(a.real() * a.real() + a.imag() * a.imag()); }
double ComplexArg(QZ_IirComplex a) { return std::atan2(a.imag(), a.real()); }
QZ_IirComplex ComplexLog(QZ_IirComplex a) { return {std::log(ComplexAbs(a)), ComplexArg(a)}; }

QZ_IirComplex ComplexExp(QZ_IirComplex a) {
  const double e = a.real() == 0.0 ? 1.0 : std::exp(a.real());
  if (a.imag() == 0.0) return {e, 0.0};
  return {e * std::cos(a.imag()), e * std::sin(a.imag())};
}

// Uses the principal logarithm, with the argument from -pi to pi. Zero is returned as it is,
// whatever x, because its logarithm is not finite.
QZ_IirComplex ComplexPowReal(QZ_IirComplex z, double x) {
  if (z == QZ_IirComplex(0.0, 0.0)) return z;
  return ComplexExp(x * ComplexLog(z));
}

// The field needs width + 1 bytes, for the terminator. "CP" with width 3 becomes "CP " in a
// char[4]. Null pointers, empty text or a width below 1 return null and leave the field unchanged.
char* CopyBlankPadded(const char* text, char* field, int width) {
  if (!text || !field || width < 1) return nullptr;
  const int len = static_cast<int>(std::strlen(text));
  if (len <= 0) return nullptr;
  const int n = len < width ? len : width;
  std::memcpy(field, text, n);
  for (int i = n; i < width; ++i) field[i] = ' ';
  field[width] = '\0';
  return field;
}

// ---------------------------------------------------------------- prototypes

void ButterworthPoles(int n, QZ_IirPrototype& p) {
  p.count = 0;
  p.dc = 1.0;
  if (n % 2) addSection(p, "SP", -1.0);
  for (int i = 1; i <= n / 2; ++i) {
    // Spreads the poles over the unit circle with theta between pi/2 and pi, so real parts are
    // negative and the filter is stable. For n = 2 the angle is 0.75 pi and the stored pole is
    // -0.707 + 0.707i.
    const double theta = kIirPi * ((2.0 * i - 1.0) / (2.0 * n) + 0.5);
    addSection(p, "CP", {std::cos(theta), std::sin(theta)});
  }
}

void BesselPoles(int n, QZ_IirPrototype& p) {
  struct Pair {
    double re, im;
  };
  // Row n holds the n/2 upper poles of order n; odd orders take their remaining real pole from the
  // array below.
  static const Pair pairs[9][4] = {
      {},
      {},
      {{-1.1016013, 0.6360098}},
      {{-1.0474091, 0.9992645}},
      {{-0.9952088, 1.2571058}, {-1.3700679, 0.4102497}},
      {{-0.9576766, 1.4711244}, {-1.3808774, 0.7179096}},
      {{-0.9306565, 1.6618633}, {-1.3818581, 0.9714719}, {-1.5714904, 0.3208964}},
      {{-0.9098678, 1.8364514}, {-1.3789032, 1.1915667}, {-1.6120388, 0.5892445}},
      {{-0.8928710, 1.9983286},
       {-1.3738431, 1.3883585},
       {-1.6369417, 0.8227968},
       {-1.7574108, 0.2728679}},
  };
  static const double real[9] = {0, -1.0, 0, -1.3226758, 0, -1.5023160, 0, -1.6843682, 0};
  p.count = 0;
  p.dc = 1.0;
  // The count is already reset here, so an order outside the table leaves an empty prototype.
  if (n < 1 || n > 8) return;
  for (int i = 0; i < n / 2; ++i) addSection(p, "CP", {pairs[n][i].re, pairs[n][i].im});
  if (n % 2) addSection(p, "SP", real[n]);
}

double ChebyshevParameters(double attenuation, double transitionBandwidth, int n) {
  const double omegaR = 1.0 + transitionBandwidth;
  // g below is the Chebyshev polynomial T_n(omegaR), and eps is chosen so that the gain 1/sqrt(1 +
  // eps^2 g^2) falls to 1/attenuation at omegaR. With a bandwidth of 0.25 and n = 2, omegaR is
  // 1.25, alpha is 2^2 = 4 and g is 2.125; an attenuation of 10 then gives eps = 4.68. Attenuation
  // is an amplitude ratio above 1, not decibels.
  const double alpha = std::pow(omegaR + std::sqrt(omegaR * omegaR - 1.0), n);
  const double g = (alpha * alpha + 1.0) / (2.0 * alpha);
  return std::sqrt(attenuation * attenuation - 1.0) / g;
}

void Chebyshev1Poles(int n, double eps, QZ_IirPrototype& p) {
  p.count = 0;
  // s and c are the hyperbolic sine and cosine of asinh(1/eps)/n, the half-axes of the ellipse
  // that carries the poles. eps must be positive. For eps = 0.75 and n = 2, gamma is sqrt(3), s is
  // 0.577 and c is 1.155.
  const double gamma = std::exp(std::log((1.0 + std::sqrt(1.0 + eps * eps)) / eps) / n);
  const double s = (gamma - 1.0 / gamma) / 2.0;
  const double c = (gamma + 1.0 / gamma) / 2.0;
  for (int i = 1; i <= n / 2; ++i) {
    const double theta = (2.0 * i - 1.0) * kIirPi / (2.0 * n);
    addSection(p, "CP", {-s * std::sin(theta), c * std::cos(theta)});
  }
  if (n % 2) {
    addSection(p, "SP", -s);
    p.dc = 1.0;
  } else {
    // An even order starts at the bottom of its passband ripple, so zero frequency has this gain
    // and not 1: 0.8 for eps = 0.75. Odd orders start at the top.
    p.dc = 1.0 / std::sqrt(1.0 + eps * eps);
  }
}

void Chebyshev2Roots(int n, double A, double omegaR, QZ_IirPrototype& p) {
  p.count = 0;
  p.dc = 1.0;
  // A is the stopband amplitude ratio and must exceed 1; at A = 1, s becomes zero and the poles
  // reach the imaginary axis.
  const double gamma = std::exp(std::log(A + std::sqrt(A * A - 1.0)) / n);
  const double s = (gamma - 1.0 / gamma) / 2.0;
  const double c = (gamma + 1.0 / gamma) / 2.0;
  for (int i = 1; i <= n / 2; ++i) {
    const double theta = (2.0 * i - 1.0) * kIirPi / (2.0 * n);
    const double alpha = -s * std::sin(theta);
    const double beta = c * std::cos(theta);
    const double d = alpha * alpha + beta * beta;
    // The pole is omegaR / (alpha + i beta), an inverted Chebyshev pole. The zero lies on the
    // imaginary axis beyond omegaR, where it cuts a notch in the stopband. The loop stops before
    // theta reaches pi/2, so the cosine is not zero; the middle root of an odd order has no finite
    // zero and is added below as "SP".
    addSection(p, "CPZ", {omegaR * alpha / d, -omegaR * beta / d}, {0.0, omegaR / std::cos(theta)});
  }
  if (n % 2) addSection(p, "SP", -omegaR / s);
}

// ---------------------------------------------------------------- band transformations

void LowpassSections(const QZ_IirPrototype& p, double* num, double* den, int* count) {
  for (int i = 0; i < p.count; ++i) {
    const QZ_IirComplex pole = p.pole[i], zero = p.zero[i];
    if (is(p.type[i], "CPZ")) {
      // k makes the constant terms of numerator and denominator equal, which gives the section
      // unit gain at zero frequency.
      const double k = abs2(pole) / abs2(zero);
      set3(num, i, abs2(zero) * k, -2.0 * zero.real() * k, k);
      set3(den, i, abs2(pole), -2.0 * pole.real(), 1.0);
    } else if (is(p.type[i], "CP ")) {
      set3(num, i, abs2(pole), 0.0, 0.0);
      set3(den, i, abs2(pole), -2.0 * pole.real(), 1.0);
    } else {
      set3(num, i, -pole.real(), 0.0, 0.0);
      set3(den, i, -pole.real(), 1.0, 0.0);
    }
  }
  *count = p.count;
  // The sections multiply, so the overall gain goes into the first one only.
  for (int j = 0; j < 3; ++j) num[j] *= p.dc;
}

// Replaces s by 1/s and clears the fractions, which reverses the coefficient order of each
// section. The gain that the low-pass had at zero frequency now applies at infinite frequency.
void LowpassToHighpass(const QZ_IirPrototype& p, double* num, double* den, int* count) {
  for (int i = 0; i < p.count; ++i) {
    const QZ_IirComplex pole = p.pole[i], zero = p.zero[i];
    if (is(p.type[i], "CPZ")) {
      const double k = abs2(pole) / abs2(zero);
      set3(num, i, k, -2.0 * zero.real() * k, abs2(zero) * k);
      set3(den, i, 1.0, -2.0 * pole.real(), abs2(pole));
    } else if (is(p.type[i], "CP ")) {
      set3(num, i, 0.0, 0.0, abs2(pole));
      set3(den, i, 1.0, -2.0 * pole.real(), abs2(pole));
    } else {
      set3(num, i, 0.0, -pole.real(), 0.0);
      set3(den, i, 1.0, -pole.real(), 0.0);
    }
  }
  *count = p.count;
  for (int j = 0; j < 3; ++j) num[j] *= p.dc;
}

void LowpassToBandpass(const QZ_IirPrototype& p, double flw, double fhw, double* num, double* den,
                       int* count) {
  // Replaces s by (s^2 + A) / (B s), so a pole p becomes the two roots of s^2 - B p s + A. The
  // centre is the geometric mean of the corners: 1 and 4 give 2. flw must be below fhw, or B is
  // not positive and the poles leave the left half-plane.
  const double A = kIirTwoPi * kIirTwoPi * flw * fhw;
  const double B = kIirTwoPi * (fhw - flw);
  int n = 0;
  for (int i = 0; i < p.count; ++i) {
    const QZ_IirComplex pole = p.pole[i], zero = p.zero[i];
    if (is(p.type[i], "CPZ")) {
      QZ_IirComplex z1, z2, p1, p2;
      splitRoots(B * zero, A, z1, z2);
      splitRoots(B * pole, A, p1, p2);
      set3(num, n, abs2(z1), -2.0 * z1.real(), 1.0);
      set3(den, n, abs2(p1), -2.0 * p1.real(), 1.0);
      set3(num, n + 1, abs2(z2), -2.0 * z2.real(), 1.0);
      set3(den, n + 1, abs2(p2), -2.0 * p2.real(), 1.0);
      n += 2;
    } else if (is(p.type[i], "CP ")) {
      QZ_IirComplex p1, p2;
      splitRoots(B * pole, A, p1, p2);
      set3(num, n, 0.0, B, 0.0);
      set3(den, n, abs2(p1), -2.0 * p1.real(), 1.0);
      set3(num, n + 1, 0.0, B, 0.0);
      set3(den, n + 1, abs2(p2), -2.0 * p2.real(), 1.0);
      n += 2;
    } else {
      // A real pole gives one second-order section, whose roots may be real or complex, so no
      // splitting is needed.
      set3(num, n, 0.0, B, 0.0);
      set3(den, n, A, -B * pole.real(), 1.0);
      n += 1;
    }
  }
  *count = n;
  // Unit gain (times dc) at the centre frequency sqrt(A).
  const QZ_IirComplex w(0.0, std::sqrt(A));
  QZ_IirComplex h(1.0, 0.0);
  for (int k = 0; k < n; ++k) h *= poly(num + 3 * k, w) / poly(den + 3 * k, w);
  // The numerators above omit the prototype's constant factors, and this restores the gain. At the
  // centre h is real apart from rounding, so the square root amounts to its absolute value.
  const double scale = (p.dc / ComplexSqrt(h.real() * std::conj(h))).real();
  for (int j = 0; j < 3; ++j) num[j] *= scale;
}

void LowpassToBandreject(const QZ_IirPrototype& p, double flw, double fhw, double* num, double* den,
                         int* count) {
  // Replaces s by B s / (s^2 + A), the inverse of the band-pass mapping, so here B is divided by
  // each root. Sections without prototype zeros get the numerator s^2 + A, which vanishes at the
  // centre frequency.
  const double A = kIirTwoPi * kIirTwoPi * flw * fhw;
  const double B = kIirTwoPi * (fhw - flw);
  int n = 0;
  for (int i = 0; i < p.count; ++i) {
    const QZ_IirComplex pole = p.pole[i], zero = p.zero[i];
    if (is(p.type[i], "CPZ")) {
      QZ_IirComplex z1, z2, p1, p2;
      splitRoots(B / zero, A, z1, z2);
      splitRoots(B / pole, A, p1, p2);
      set3(num, n, abs2(z1), -2.0 * z1.real(), 1.0);
      set3(den, n, abs2(p1), -2.0 * p1.real(), 1.0);
      set3(num, n + 1, abs2(z2), -2.0 * z2.real(), 1.0);
      set3(den, n + 1, abs2(p2), -2.0 * p2.real(), 1.0);
      n += 2;
    } else if (is(p.type[i], "CP ")) {
      QZ_IirComplex p1, p2;
      splitRoots(B / pole, A, p1, p2);
      set3(num, n, A, 0.0, 1.0);
      set3(den, n, abs2(p1), -2.0 * p1.real(), 1.0);
      set3(num, n + 1, A, 0.0, 1.0);
      set3(den, n + 1, abs2(p2), -2.0 * p2.real(), 1.0);
      n += 2;
    } else {
      set3(num, n, A, 0.0, 1.0);
      // The leading coefficient is -pole and not 1; this is allowed because BilinearTransform
      // normalises every section.
      set3(den, n, -A * pole.real(), B, -pole.real());
      n += 1;
    }
  }
  *count = n;
  // At s = 0 only the constant terms count, so their ratios give the gain that is scaled to dc.
  double h = 1.0;
  for (int k = 0; k < n; ++k) h *= num[3 * k] / den[3 * k];
  const double scale = p.dc / std::fabs(h);
  for (int j = 0; j < 3; ++j) num[j] *= scale;
}

// Replaces s by s / (2 pi f), so constant terms and the gain at zero frequency stay as they are. f
// must not be zero.
void ScaleCutoff(double* num, double* den, int count, double f) {
  const double s = 6.2831853 * f;
  for (int k = 0; k < count; ++k) {
    num[3 * k + 1] /= s;
    den[3 * k + 1] /= s;
    num[3 * k + 2] /= s * s;
    den[3 * k + 2] /= s * s;
  }
}

double WarpFrequency(double f, double t) {
  const double twopi = 6.283185307179586;
  // Bends the analog corner so that the bilinear transform brings it back to f. The product f t
  // must stay below 0.5, where the tangent diverges.
  return (2.0 / t) * std::tan(twopi * f * t / 2.0) / twopi;
}

void BilinearTransform(double* num, double* den, int count) {
  for (int k = 0; k < count; ++k) {
    double* b = num + 3 * k;
    double* a = den + 3 * k;
    // Puts s = (1 - z^-1) / (1 + z^-1) and multiplies through by (1 + z^-1)^2; S is the constant
    // term that results in the denominator. A second-order Butterworth low-pass with its corner at
    // a quarter of the sampling rate has denominator 1, 1.414, 1, so S = 3.414, a = 1, 0, 0.172
    // and b = 0.293, 0.586, 0.293.
    const double S = a[0] + a[1] + a[2];
    // All six values are copied first because the results overwrite them in place.
    const double a0 = a[0], a1 = a[1], a2 = a[2], b0 = b[0], b1 = b[1], b2 = b[2];
    a[0] = 1.0;
    a[1] = 2.0 * (a0 - a2) / S;
    a[2] = (a0 - a1 + a2) / S;
    b[0] = (b0 + b1 + b2) / S;
    b[1] = 2.0 * (b0 - b2) / S;
    b[2] = (b0 - b1 + b2) / S;
  }
}

// ---------------------------------------------------------------- design and application

void DesignIirFilter(int order, const char* band, const char* prototype, double attenuation,
                     double transitionBandwidth, double fl, double fh, double dt,
                     double* numerators, double* denominators, int* sectionCount) {
  // A null code is treated as empty text and so ends in the unknown-prototype branch.
  const char* code = prototype ? prototype : "";
  QZ_IirPrototype p;
  const bool bessel = std::strncmp(code, "BE", 2) == 0;
  if (std::strncmp(code, "BU", 2) && !bessel && std::strncmp(code, "C1", 2) &&
      std::strncmp(code, "C2", 2)) {
    // One message of two lines, as the filter program writes it.
    platform::Log(
        platform::LogLevel::Warning,
        "filter: Unknown Analog filter prototype: '%s'\n        Expected: BU, BESSEL, C1, C2",
        code);
    // *sectionCount is not written on this or the later early returns, so a caller that wants to
    // notice a refusal must preset it.
    return;
  }
  // Orders beyond the prototype tables would write past the callers' arrays.
  if (order < 1 || order > (bessel ? 8 : 2 * kIirMaxPrototype)) {
    platform::Log(platform::LogLevel::Warning,
                  "filter: order %d outside 1 to %d for prototype '%s'", order,
                  bessel ? 8 : 2 * kIirMaxPrototype, code);
    return;
  }
  const char* b = band ? band : "";
  const bool lp = !std::strncmp(b, "LP", 2), hp = !std::strncmp(b, "HP", 2),
             bp = !std::strncmp(b, "BP", 2), br = !std::strncmp(b, "BR", 2);
  if (!lp && !hp && !bp && !br) {
    platform::Log(platform::LogLevel::Warning,
                  "filter: Unknown filter band type: '%s'\n        Expected: LP, HP, BP, BR", b);
    return;
  }
  if (!std::strncmp(code, "BU", 2)) {
    ButterworthPoles(order, p);
  } else if (bessel) {
    BesselPoles(order, p);
  } else if (!std::strncmp(code, "C1", 2)) {
    Chebyshev1Poles(order, ChebyshevParameters(attenuation, transitionBandwidth, order), p);
  } else {
    Chebyshev2Roots(order, attenuation, 1.0 + transitionBandwidth, p);
  }
  // Passing f dt / 2 with t = 2 yields tan(pi f dt) / (2 pi), which matches the bilinear form
  // without a 2/dt factor. For 25 Hz and dt = 0.01 the tangent is 1 and the result 0.159. Corners
  // must lie below 1 / (2 dt).
  const double flw = WarpFrequency(fl * dt / 2.0, 2.0);
  const double fhw = WarpFrequency(fh * dt / 2.0, 2.0);
  int count = 0;
  if (lp) {
    LowpassSections(p, numerators, denominators, &count);
    ScaleCutoff(numerators, denominators, count, fhw);
  } else if (hp) {
    LowpassToHighpass(p, numerators, denominators, &count);
    ScaleCutoff(numerators, denominators, count, flw);
  } else if (bp) {
    // The band functions build the corners into A and B, so ScaleCutoff must not follow them.
    LowpassToBandpass(p, flw, fhw, numerators, denominators, &count);
  } else {
    LowpassToBandreject(p, flw, fhw, numerators, denominators, &count);
  }
  BilinearTransform(numerators, denominators, count);
  *sectionCount = count;
}

void ApplyIirFilter(double* data, int count, int zeroPhase, const double* num, const double* den,
                    int sectionCount) {
  // Each section filters the whole trace before the next one starts, with its history at zero.
  // den[3k] is not read, since BilinearTransform has set it to 1.
  for (int k = 0; k < sectionCount; ++k) {
    const double b0 = num[3 * k], b1 = num[3 * k + 1], b2 = num[3 * k + 2];
    const double a1 = den[3 * k + 1], a2 = den[3 * k + 2];
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = 0; i < count; ++i) {
      // The input is saved before data[i] is overwritten, because later samples need it as x1 and
      // x2.
      const double x = data[i];
      const double y = b0 * x + b1 * x1 + b2 * x2 - (a1 * y1 + a2 * y2);
      data[i] = y;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
    }
  }
  // The backward pass cancels the phase shift of the forward one but applies the amplitude
  // response again, so a corner gain of 0.707 becomes 0.5.
  if (!zeroPhase) return;
  for (int k = 0; k < sectionCount; ++k) {
    const double b0 = num[3 * k], b1 = num[3 * k + 1], b2 = num[3 * k + 2];
    const double a1 = den[3 * k + 1], a2 = den[3 * k + 2];
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = count - 1; i >= 0; --i) {
      const double x = data[i];
      const double y = b0 * x + b1 * x1 + b2 * x2 - (a1 * y1 + a2 * y2);
      data[i] = y;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
    }
  }
}
