// The synthetic receiver function of flat attenuating layers over a
// half-space: Haskell's propagator matrices give the radial and vertical
// surface spectra of an incident P wave; the radial is deconvolved by the
// vertical with a water level and a Gaussian filter.
//
// This file is built with -fcx-limited-range (CMakeLists.txt): complex
// products are plain arithmetic without the NaN recovery of the library
// routine, which the misfit loops cannot afford. Divisions go through
// RfsDiv, which scales against overflow.
#include <algorithm>
#include <cmath>
#include <complex>

#include "earth/ReceiverFunct.h"
#include "numerics/FFT.h"
#include "numerics/Rand.h"

namespace {

using rfscd = std::complex<double>;
constexpr double kRfsPi = 3.141592653;

// a / b scaled against overflow (Smith's method).
rfscd RfsDiv(rfscd a, rfscd b) {
  const double br = b.real(), bi = b.imag();
  if (std::fabs(br) >= std::fabs(bi)) {
    if (br == 0 && bi == 0) return {a.real() / br, a.imag() / br};
    const double r = bi / br, d = br + bi * r;
    return {(a.real() + a.imag() * r) / d, (a.imag() - a.real() * r) / d};
  }
  const double r = br / bi, d = bi + br * r;
  return {(a.real() * r + a.imag()) / d, (a.imag() * r - a.real()) / d};
}

rfscd RfsComplexVelocity(double v, double q) {
  if (!(q > 0)) return {v, 0.0};
  return v * rfscd(1.0 + 1.0 / (8.0 * q * q), 1.0 / (2.0 * q));
}

// sqrt(c^2/v^2 - 1) with the branch of a decaying wave below the critical angle.
rfscd RfsVerticalRatio(rfscd c, rfscd v) {
  const rfscd q = RfsDiv(c * c, v * v);
  const rfscd x = q - 1.0;
  if (x.real() >= 0) return std::sqrt(x);
  return rfscd(0, -1) * std::sqrt(1.0 - q);
}

// -i z without a multiplication.
inline rfscd RfsMinusI(rfscd z) { return {z.imag(), -z.real()}; }
inline rfscd RfsPlusI(rfscd z) { return {-z.imag(), z.real()}; }

}  // namespace

void QZ_ReceiverFunct::LayerResponse(int waveType, float angle, int n, QZ_RFLayer* model,
                                     const double* omega, std::complex<float>* radial,
                                     std::complex<float>* vertical) const {
  (void)waveType;  // only an incident P wave is modelled
  const int h = n - 1;
  rfscd alpha[kMaxRecords], beta[kMaxRecords];
  for (int m = 0; m < n; ++m) {
    alpha[m] = RfsComplexVelocity(model[m].vp, model[m].qa);
    beta[m] = RfsComplexVelocity(model[m].vs, model[m].qb);
  }
  const rfscd c = alpha[h] / std::sin((double)angle);
  const rfscd c2 = c * c;
  // Inverse eigenvector matrix of the half-space (Haskell 1953); rows 0-1
  // and 2-3 are only used as differences, taken here once.
  const rfscd raN = RfsVerticalRatio(c, alpha[h]), rbN = RfsVerticalRatio(c, beta[h]);
  const rfscd gN = RfsDiv(2.0 * beta[h] * beta[h], c2);
  const double rhoN = model[h].density;
  const rfscd aN2 = alpha[h] * alpha[h];
  rfscd E[4][4] = {};
  E[0][0] = RfsDiv(-2.0 * beta[h] * beta[h], aN2);
  E[0][2] = RfsDiv(1.0, rhoN * aN2);
  E[1][1] = RfsDiv(c2 * (gN - 1.0), aN2 * raN);
  E[1][3] = RfsDiv(1.0, rhoN * aN2 * raN);
  E[2][0] = RfsDiv(gN - 1.0, gN * rbN);
  E[2][2] = RfsDiv(-1.0, rhoN * c2 * gN * rbN);
  E[3][1] = 1.0;
  E[3][3] = RfsDiv(1.0, rhoN * c2 * gN);

  // Per layer: the coefficients of Haskell's matrix that do not depend on
  // the frequency, and the phase factors exp(+-iP), exp(+-iQ) advanced by
  // one frequency step at a time (the grid starts at 0 in equal steps).
  struct Layer {
    rfscd stepPp, stepPm, stepQp, stepQm, pP, pM, qP, qM;
    rfscd g, g1, rc2, irc2, gg1rc2;
    rfscd k01P, k01Q, k03P, k03Q, k10P, k10Q, k12P, k12Q, k21P, k21Q, k30P, k30Q;
  };
  Layer L[kMaxRecords];
  const double domega = nfreq > 1 ? omega[1] - omega[0] : 0.0;
  const rfscd I(0, 1);
  for (int m = 0; m < h; ++m) {
    Layer& y = L[m];
    const rfscd ra = RfsVerticalRatio(c, alpha[m]), rb = RfsVerticalRatio(c, beta[m]);
    const rfscd ira = RfsDiv(1.0, ra), irb = RfsDiv(1.0, rb);
    y.g = RfsDiv(2.0 * beta[m] * beta[m], c2);
    y.g1 = y.g - 1.0;
    y.rc2 = (double)model[m].density * c2;
    y.irc2 = RfsDiv(1.0, y.rc2);
    y.gg1rc2 = y.rc2 * y.g * y.g1;
    // Elements as kP sinP + kQ sinQ, the factor i folded in.
    y.k01P = I * y.g1 * ira, y.k01Q = I * y.g * rb;
    y.k03P = I * ira * y.irc2, y.k03Q = I * rb * y.irc2;
    y.k10P = -I * y.g * ra, y.k10Q = -I * y.g1 * irb;
    y.k12P = I * ra * y.irc2, y.k12Q = I * irb * y.irc2;
    y.k21P = I * y.rc2 * y.g1 * y.g1 * ira, y.k21Q = I * y.rc2 * y.g * y.g * rb;
    y.k30P = I * y.rc2 * y.g * y.g * ra, y.k30Q = I * y.rc2 * y.g1 * y.g1 * irb;
    const double d = (double)model[m].thickness * model[m].factor;
    const rfscd P1 = RfsDiv(domega * ra * d, c), Q1 = RfsDiv(domega * rb * d, c);
    y.stepPp = std::exp(I * P1);
    y.stepPm = std::exp(-I * P1);
    y.stepQp = std::exp(I * Q1);
    y.stepQm = std::exp(-I * Q1);
    y.pP = y.pM = y.qP = y.qM = 1.0;
  }
  const rfscd scale = RfsDiv(2.0 * c, alpha[h]);
  for (int k = 0; k < nfreq; ++k) {
    rfscd v1[4] = {1, 0, 0, 0}, v2[4] = {0, 1, 0, 0};
    for (int m = 0; m < h; ++m) {
      Layer& y = L[m];
      if (k > 0) {
        y.pP *= y.stepPp;
        y.pM *= y.stepPm;
        y.qP *= y.stepQp;
        y.qM *= y.stepQm;
      }
      const rfscd cP = 0.5 * (y.pP + y.pM), sP = RfsMinusI(0.5 * (y.pP - y.pM));
      const rfscd cQ = 0.5 * (y.qP + y.qM), sQ = RfsMinusI(0.5 * (y.qP - y.qM));
      const rfscd dC = cP - cQ;
      const rfscd a00 = y.g * cP - y.g1 * cQ;
      const rfscd a01 = y.k01P * sP + y.k01Q * sQ;
      const rfscd a02 = -dC * y.irc2;
      const rfscd a03 = y.k03P * sP + y.k03Q * sQ;
      const rfscd a10 = y.k10P * sP + y.k10Q * sQ;
      const rfscd a11 = y.g * cQ - y.g1 * cP;
      const rfscd a12 = y.k12P * sP + y.k12Q * sQ;
      const rfscd a20 = y.gg1rc2 * dC;
      const rfscd a21 = y.k21P * sP + y.k21Q * sQ;
      const rfscd a30 = y.k30P * sP + y.k30Q * sQ;
      // Rows: (a00 a01 a02 a03), (a10 a11 a12 a02), (a20 a21 a11 a01),
      // (a30 a20 a10 a00).
      auto apply = [&](rfscd* v) {
        const rfscd w0 = a00 * v[0] + a01 * v[1] + a02 * v[2] + a03 * v[3];
        const rfscd w1 = a10 * v[0] + a11 * v[1] + a12 * v[2] + a02 * v[3];
        const rfscd w2 = a20 * v[0] + a21 * v[1] + a11 * v[2] + a01 * v[3];
        const rfscd w3 = a30 * v[0] + a20 * v[1] + a10 * v[2] + a00 * v[3];
        v[0] = w0, v[1] = w1, v[2] = w2, v[3] = w3;
      };
      if (m == 0) {  // the unit vectors at the surface: the first two columns
        v1[0] = a00, v1[1] = a10, v1[2] = a20, v1[3] = a30;
        v2[0] = a01, v2[1] = a11, v2[2] = a21, v2[3] = a20;
      } else {
        apply(v1);
        apply(v2);
      }
    }
    rfscd J[4][2];
    for (int i = 0; i < 4; ++i) {
      J[i][0] = E[i][0] * v1[0] + E[i][1] * v1[1] + E[i][2] * v1[2] + E[i][3] * v1[3];
      J[i][1] = E[i][0] * v2[0] + E[i][1] * v2[1] + E[i][2] * v2[2] + E[i][3] * v2[3];
    }
    const rfscd D =
        (J[0][0] - J[1][0]) * (J[2][1] - J[3][1]) - (J[0][1] - J[1][1]) * (J[2][0] - J[3][0]);
    const rfscd sD = RfsDiv(scale, D);
    radial[k] = std::complex<float>(sD * (J[3][1] - J[2][1]));
    vertical[k] = std::complex<float>(sD * (J[3][0] - J[2][0]));
  }
}

void QZ_ReceiverFunct::SyntheticRF(int count, QZ_RFLayer* model, float rate, float angle,
                                   float gauss, float waterLevel, float shift, int samples,
                                   float* out, float noise) const {
  samples = std::clamp(samples, 0, kMaxSamples);
  std::fill(out, out + samples, 0.0f);
  if (count < 1 || count > kMaxRecords || nfft > kMaxSamples || !(rate > 0)) return;
  const double df = (double)rate / nfft;
  double omega[kMaxFreq];
  for (int k = 0; k < nfreq; ++k) omega[k] = 2.0 * kRfsPi * k * df;
  for (int m = 0; m < count; ++m) {
    QZ_RFLayer& r = model[m];
    r.vp = r.vs * r.vpvs;
    r.density = 0.036f * (r.vp - 3.0f) * (r.vp - 3.0f) + 2.35f;
    r.factor = 1.0f;
  }
  std::complex<float> R[kMaxFreq], Z[kMaxFreq];
  LayerResponse(1, (float)(angle * kRfsPi / 180.0), count, model, omega, R, Z);
  float phi[kMaxFreq], phimax = 0;
  for (int k = 0; k < nfreq; ++k) {
    phi[k] = std::norm(Z[k]);
    phimax = std::max(phimax, phi[k]);
  }
  // Gaussian, shift and water level in one factor; the shift by rotation.
  std::complex<float> G[kMaxFreq];
  const rfscd step = std::exp(rfscd(0, (omega[1] - omega[0]) * shift));
  rfscd s = 1.0;
  for (int k = 0; k < nfreq; ++k) {
    const double w = std::max((double)phi[k], (double)waterLevel * phimax);
    const double x = omega[k] / (2.0 * gauss);
    const double g = std::exp(-x * x);
    if (k > 0) s *= step;
    G[k] = w > 0 ? std::complex<float>(s * (g / w)) : std::complex<float>(0);
  }
  std::complex<float> noiseFactor[kMaxFreq];
  const bool noisy = noise > 0;
  if (noisy) {
    for (int k = 0; k < nfreq; ++k) {
      const double u = 2.0 * RandomUniform(0, 1) - 1.0;
      double v = std::sqrt(std::max(0.0, 1.0 - u * u));
      if (RandomUniform(0, 1) < 0.5) v = -v;
      noiseFactor[k] = std::complex<float>(1.0f + noise * (float)u, noise * (float)v);
    }
  }
  // Both spectra are Hermitian, so their series are real: one transform of
  // X + iY gives the normaliser x in the real and the receiver function y in
  // the imaginary part.
  float buf[2 * kMaxSamples];
  for (int k = 0; k < nfreq; ++k) {
    const std::complex<float> x = phi[k] * G[k];
    std::complex<float> y = std::conj(R[k]) * Z[k] * G[k];
    if (noisy) y *= noiseFactor[k];
    buf[2 * k] = x.real() - y.imag();
    buf[2 * k + 1] = x.imag() + y.real();
    if (k > 0) {  // conj(X) + i conj(Y)
      buf[2 * (nfft - k)] = x.real() + y.imag();
      buf[2 * (nfft - k) + 1] = -x.imag() + y.real();
    }
  }
  QZ_FFT::Four1F(buf, nfft, -1);
  float peak = 0;
  const int n = std::min(samples, nfft);
  for (int j = 0; j < n; ++j) peak = std::max(peak, std::fabs(buf[2 * j]) / nfft);
  if (!(peak > 0)) peak = 1;
  for (int j = 0; j < n; ++j) out[j] = buf[2 * j + 1] / nfft / peak;
}
