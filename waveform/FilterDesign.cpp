/*
 * Designs Butterworth filters as cascades of second-order sections and runs samples through them.
 * Design picks the edges for the type, and the matching routine turns them into tangents, derives
 * an order and fills coefficients, gain and sections. Response then tabulates squared magnitude
 * and phase from those values, and valid_ is set last. Apply depends on that state and returns 0
 * without a valid design.
 */
#include "waveform/FilterDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

// The rounded constants the designs have always used.
constexpr double kPi = 3.1415926;
constexpr double kHalfPi = 1.5707963;
constexpr double kTwoPi = 6.2831852;

// Takes the figures in either order and by magnitude, with 0.5 and 5 standing in for zeros. At the
// edges the squared magnitude comes near 1 / (1 + pa^2) and 1 / (1 + sa^2), about 0.8 and 0.04 for
// these defaults.
void Attenuations(double p, double s, double& pa, double& sa) {
  pa = std::min(std::fabs(p), std::fabs(s));
  sa = std::max(std::fabs(p), std::fabs(s));
  if (pa == 0) pa = 0.5;
  if (sa == 0) sa = 5.0;
}

// Inverting x or y only flips the sign of the quotient, which fabs removes. Low-pass edges 0.1 and
// 0.2 with figures 0.5 and 5 give ln(0.1) / ln(0.3249 / 0.7265) = 2.86, hence order 3.
int Order(double x, double y) {
  int n = (int)(std::fabs(std::log(x) / std::log(y)) + 0.5);
  return n < 2 ? 2 : n;
}

void Put(std::vector<double>& h, int& m, double a, double b, double c, double d) {
  h[4 * m] = a;
  h[4 * m + 1] = b;
  h[4 * m + 2] = c;
  h[4 * m + 3] = d;
  ++m;
}

// Sections the order needs, checked before anything is written.
bool Fits(int sections) { return sections <= QZ_FilterDesign::kMaxSections; }

}  // namespace

bool QZ_FilterDesign::LowPass(double a, double b, double p, double s) {
  double wp = std::min(std::fabs(a), std::fabs(b)) * kPi;
  double ws = std::max(std::fabs(a), std::fabs(b)) * kPi;
  if (wp == 0 || wp == ws || ws >= kHalfPi) return false;
  double pa, sa;
  Attenuations(p, s, pa, sa);
  double tp = std::tan(wp), ts = std::tan(ws);
  int n = Order(pa / sa, tp / ts);
  if (!Fits(n / 2 + n % 2)) return false;
  // c is the reciprocal of the cutoff tangent. It is drawn from both edges, so rounding the order
  // shifts the response at both and not at one alone.
  double cc = std::exp(std::log(pa * sa) / n) / (tp * ts);
  double c = std::sqrt(cc);
  double c2 = 2 * (1 - c) * (1 + c);
  double dp = kHalfPi / n, g = 1, fj = 1;
  int m = 0;
  // Each pass handles one conjugate pole pair, fj running over 1, 3, 5 and so on. The double zero
  // at z = -1 blocks the Nyquist frequency.
  for (int j = 0; j < n / 2; ++j, fj += 2) {
    double sj = std::pow(std::cos(dp * fj), 2);
    double tj = std::sin(dp * fj);
    double aa = 1 / ((c + tj) * (c + tj) + sj);
    g *= aa;
    Put(coefficients, m, 2, 1, c2 * aa, ((c - tj) * (c - tj) + sj) * aa);
  }
  gain = g;
  if (n % 2) {
    Put(coefficients, m, 1, 0, (1 - c) / (1 + c), 0);
    gain = g / (1 + c);
  }
  order = n;
  sections = m;
  return true;
}

bool QZ_FilterDesign::HighPass(double a, double b, double p, double s) {
  double wp = std::max(std::fabs(a), std::fabs(b)) * kPi;
  double ws = std::min(std::fabs(a), std::fabs(b)) * kPi;
  if (ws == 0 || wp == ws || wp >= kHalfPi) return false;
  double pa, sa;
  Attenuations(p, s, pa, sa);
  double tp = std::tan(wp), ts = std::tan(ws);
  int n = Order(sa / pa, tp / ts);
  if (!Fits(n / 2 + n % 2)) return false;
  // Here c is the cutoff tangent itself, not its reciprocal, and the zeros move to z = 1, so zero
  // frequency is blocked.
  double cc = std::exp(std::log(pa * sa) / n) * (tp * ts);
  double c = std::sqrt(cc);
  double c2 = -2 * (1 - c) * (1 + c);
  double dp = kHalfPi / n, g = 1, fj = 1;
  int m = 0;
  for (int j = 0; j < n / 2; ++j, fj += 2) {
    double sj = std::pow(std::cos(dp * fj), 2);
    double tj = std::sin(dp * fj);
    double aa = 1 / ((c + tj) * (c + tj) + sj);
    g *= aa;
    Put(coefficients, m, -2, 1, c2 * aa, ((c - tj) * (c - tj) + sj) * aa);
  }
  gain = g;
  if (n % 2) {
    Put(coefficients, m, -1, 0, (c - 1) / (c + 1), 0);
    gain = g / (1 + c);
  }
  order = n;
  sections = m;
  return true;
}

namespace {

// The band problem restated as a low-pass one: ww is the product of the band edges' tangents, op
// their difference, and os the place on that scale of the third edge, which must lie outside the
// band. Edges 0.1 and 0.2 with 0.3 as the third give 0.236, 0.402 and 1.205.
struct BandSetup {
  double wl, wh, ws, clh, op, ww, os;
};

bool Band(double fl, double fh, double fs, BandSetup& b) {
  b.wl = std::min(std::fabs(fl), std::fabs(fh)) * kPi;
  b.wh = std::max(std::fabs(fl), std::fabs(fh)) * kPi;
  b.ws = std::fabs(fs) * kPi;
  if (b.wl == 0 || b.wh == b.wl || b.wh >= kHalfPi || b.ws == 0 || b.ws >= kHalfPi ||
      (b.ws - b.wl) * (b.ws - b.wh) <= 0)
    return false;
  b.clh = 1 / (std::cos(b.wl) * std::cos(b.wh));
  b.op = std::sin(b.wh - b.wl) * b.clh;
  b.ww = std::tan(b.wl) * std::tan(b.wh);
  double ts = std::tan(b.ws);
  b.os = std::fabs(ts - b.ww / ts);
  return true;
}

}  // namespace

bool QZ_FilterDesign::BandPass(double fl, double fh, double fs, double p, double s) {
  BandSetup b;
  if (!Band(fl, fh, fs, b)) return false;
  double pa, sa;
  Attenuations(p, s, pa, sa);
  int n = Order(pa / sa, b.op / b.os);
  // Each low-pass pole pair becomes two sections, so order n takes n sections: order 5 needs 2 * 2
  // + 1 = 5.
  if (!Fits(2 * (n / 2) + n % 2)) return false;
  double cc = std::exp(std::log(pa * sa) / n) / (b.op * b.os);
  double c = std::sqrt(cc);
  double ww = b.ww * cc;
  double dp = kHalfPi / n, g = 1, fj = 1;
  int m = 0;
  for (int j = 0; j < n / 2; ++j, fj += 2) {
    std::complex<double> oj(0.5 * std::cos(dp * fj), 0.5 * std::sin(dp * fj));
    std::complex<double> q = std::sqrt(oj * oj + ww);
    // The roots are the s-plane poles turned by 90 degrees, so ri below is the damping and re the
    // squared frequency part.
    std::complex<double> r[2] = {oj + q, oj - q};
    g *= cc;
    for (const auto& rr : r) {
      double re = rr.real() * rr.real(), ri = rr.imag();
      double a = 1 / ((c + ri) * (c + ri) + re);
      g *= a;
      Put(coefficients, m, 0, -1, 2 * ((ri - c) * (ri + c) + re) * a,
          ((ri - c) * (ri - c) + re) * a);
    }
  }
  gain = g;
  if (n % 2) {
    double wpc = cc * std::cos(b.wh - b.wl) * b.clh;
    double wmc = -cc * std::cos(b.wh + b.wl) * b.clh;
    double a = 1 / (wpc + c);
    Put(coefficients, m, 0, -1, 2 * wmc * a, (wpc - c) * a);
    gain = g * c * a;
  }
  order = n;
  sections = m;
  return true;
}

// Here fl and fh bound the rejected band and take the larger attenuation, while fs is a pass edge
// outside it.
bool QZ_FilterDesign::BandStop(double fl, double fh, double fs, double p, double s) {
  BandSetup b;
  if (!Band(fl, fh, fs, b)) return false;
  double pa, sa;
  Attenuations(p, s, pa, sa);
  int n = Order(sa / pa, b.op / b.os);
  if (!Fits(2 * (n / 2) + n % 2)) return false;
  double cc = std::exp(-std::log(pa * sa) / n) / (b.op * b.os);
  double c = std::sqrt(cc);
  double ww = b.ww * cc;
  double wpc = cc * std::cos(b.wh - b.wl) * b.clh;
  double wmc = -cc * std::cos(b.wh + b.wl) * b.clh;
  // Puts each section's zeros on the unit circle, at the frequency whose squared tangent is b.ww.
  double b0 = 2 * wmc / wpc;
  double dp = kHalfPi / n, g = 1, fj = 1;
  int m = 0;
  for (int j = 0; j < n / 2; ++j, fj += 2) {
    // The low-pass pole p maps through s^2 - (B/p) s + W0^2 = 0; in the
    // section variable the roots take the band-pass form oj +- sqrt(oj^2 + ww).
    std::complex<double> oj(-0.5 * std::cos(dp * fj), 0.5 * std::sin(dp * fj));
    std::complex<double> q = std::sqrt(oj * oj + ww);
    std::complex<double> r[2] = {oj + q, oj - q};
    g *= wpc * wpc;
    for (const auto& rr : r) {
      double re = rr.real() * rr.real(), ri = rr.imag();
      double a = 1 / ((c + ri) * (c + ri) + re);
      g *= a;
      Put(coefficients, m, b0, 1, 2 * ((ri - c) * (ri + c) + re) * a,
          ((ri - c) * (ri - c) + re) * a);
    }
  }
  gain = g;
  if (n % 2) {
    double a = 1 / (wpc + c);
    Put(coefficients, m, b0, 1, 2 * wmc * a, (wpc - c) * a);
    gain = g * wpc * a;
  }
  order = n;
  sections = m;
  return true;
}

void QZ_FilterDesign::Response(double f0, double df, int count) {
  double w = kTwoPi * f0;
  double cw = std::cos(w), sw = std::sin(w);
  // o and s are cos(d) - 1 and sin(d) for the step d = 2 pi df, so cw and sw can advance by
  // rotation.
  double o = -2 * std::pow(std::sin(kPi * df), 2), s = std::sin(kTwoPi * df);
  for (int k = 0; k < count; ++k) {
    double A = gain * gain, ph = 0;
    for (int j = 0; j < sections; ++j) {
      const double* h = &coefficients[4 * j];
      // This is the numerator times e^(iw), conjugated. The denominator below carries the same
      // factor, so it cancels, and the sign makes a delay a positive phase.
      double v = (h[1] + 1) * cw + h[0], u = (h[1] - 1) * sw;
      A *= v * v + u * u;
      ph += std::atan2(u, v);
      v = (h[3] + 1) * cw + h[2];
      u = (h[3] - 1) * sw;
      A /= v * v + u * u;
      ph -= std::atan2(u, v);
      if (std::fabs(ph) > kPi) ph -= std::copysign(kTwoPi, ph);
    }
    ampResponse[k] = A;
    phaseResponse[k] = ph;
    double c1 = cw + (cw * o - sw * s);
    double s1 = sw + (cw * s + sw * o);
    // One correction step towards unit length keeps rounding errors from building up over the
    // rotations.
    double fix = 1 + (1 - c1 * c1 - s1 * s1) / 2;
    cw = c1 * fix;
    sw = s1 * fix;
  }
}

int QZ_FilterDesign::Design(int t, float a1, float a2, float a3, float a4, float p, float s) {
  f1 = a1;
  f2 = a2;
  f3 = a3;
  f4 = a4;
  ap = p;
  as = s;
  type = t;
  sections = 0;
  order = 0;
  valid_ = false;
  if (coefficients.empty()) coefficients.assign(4 * kMaxSections, 0.0);
  // Work on a copy so that a refused design leaves the last good one intact.
  std::vector<double> keep = coefficients;
  double keepGain = gain;
  bool ok = false;
  switch (t) {
    case 0: ok = LowPass(a3, a4, p, s); break;
    case 1: ok = HighPass(a1, a2, p, s); break;
    case 2: ok = BandPass(a2, a3, a4, p, s); break;
    case 3: ok = BandStop(a2, a3, a4, p, s); break;
    default: break;
  }
  // Coefficients and gain return to their earlier values, but sections and order stay 0 and valid_
  // stays false, so Apply returns 0 until a design succeeds.
  if (!ok) {
    coefficients = keep;
    gain = keepGain;
    sections = 0;
    order = 0;
    return 0;
  }
  if (ampResponse.empty()) {
    ampResponse.assign(responseLength, 0.0);
    phaseResponse.assign(responseLength, 0.0);
  }
  Response(0.5 / responseLength, 0.5 / responseLength, responseLength);
  valid_ = true;
  return sections;
}

namespace {

// One section with zero initial state, in place on x; y kept in double, the
// stored value rounded to single precision.
void Section(const double* h, const double* in, double* out, int n) {
  // The history lives in locals and the input is read before out[i] is stored, so in and out may
  // be the same array.
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (int i = 0; i < n; ++i) {
    double x = in[i];
    double y = x + h[0] * x1 + h[1] * x2 - h[2] * y1 - h[3] * y2;
    out[i] = (float)y;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
  }
}

}  // namespace

// Each call starts from rest, so a trace filtered in pieces differs from one filtered whole. With
// a valid design, a count of 0 or less returns 1 and leaves output alone.
int QZ_FilterDesign::Apply(const float* input, float* output, int count) const {
  if (coefficients.empty() || !valid_ || sections < 1) return 0;
  if (count <= 0) return 1;
  std::vector<double> in(input, input + count), out((size_t)count);
  Section(&coefficients[0], in.data(), out.data(), count);
  for (int j = 1; j < sections; ++j) Section(&coefficients[4 * j], out.data(), out.data(), count);
  for (int i = 0; i < count; ++i) output[i] = (float)(out[i] * gain);
  return 1;
}
