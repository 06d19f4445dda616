#include "numerics/FFTZ.h"

#include "core/TargetClones.h"
#include "numerics/FFT.h"
#include "numerics/FFTReference.h"
#include "numerics/FftwPlans.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {
constexpr double kPi = 3.141592653589793;

// The scale passes, in AVX2 lanes where the processor has them (chosen at run
// time), the x86-64 baseline otherwise: one product per value, so every lane
// width gives the same bits.
#define LV_SCALE_CLONES LV_TARGET_CLONES_AVX2

LV_SCALE_CLONES void scaleInPlace(double* d, long n, double f) {
#pragma omp simd
  for (long i = 0; i < n; ++i) d[i] *= f;
}

LV_SCALE_CLONES void scaleInto(double* __restrict out, const double* __restrict in, long n,
                               double f) {
#pragma omp simd
  for (long i = 0; i < n; ++i) out[i] = f * in[i];
}

}  // namespace

// A zero (or NaN) scale has no transform to speak of: those calls keep the
// radix-2 code's answer, as do calls for which no plan can be had.
void QZ_FFTZ(QZ_Complex* data, int n, float s) {
  if (n < 1) return;
  auto* d = reinterpret_cast<double*>(data);
  if (!(s > 0 || s < 0) || !lv::fftw::Complex(d, n, s > 0 ? -1 : +1))
    return QZ_FFTReference::FFTZ(data, n, s);
  const double f = s >= 0 ? static_cast<double>(s) : -1.0 / (n * static_cast<double>(s));
  if (f != 1.0) scaleInPlace(d, 2L * n, f);
}

// Forward: FFTW's half spectrum of the 2n reals, scaled, with F_n moved into the
// imaginary part of value 0. Inverse: the Hermitian half spectrum rebuilt from
// that packing and scaled by 1/(2n|s|) on the way in, so the series comes out
// of FFTW in place of the spectrum with nothing left to do.
void QZ_FFTZ_Real(QZ_Complex* data, int n, float s) {
  if (n < 1) return;
  auto* d = reinterpret_cast<double*>(data);
  const int nr = 2 * n;
  double* h = lv::fftw::Scratch(std::size_t(nr) + 2);
  if (!h || !(s > 0 || s < 0)) return QZ_FFTReference::FFTZ_Real(data, n, s);
  if (s > 0) {
    if (!lv::fftw::RealToHalf(d, h, nr)) return QZ_FFTReference::FFTZ_Real(data, n, s);
    const double f = static_cast<double>(s);
    d[0] = f * h[0];
    d[1] = f * h[nr];
    scaleInto(d + 2, h + 2, nr - 2, f);
  } else {
    const double g = 1.0 / (nr * std::fabs(static_cast<double>(s)));
    h[0] = g * d[0];
    h[1] = 0.0;
    h[nr] = g * d[1];
    h[nr + 1] = 0.0;
    scaleInto(h + 2, d + 2, nr - 2, g);
    if (!lv::fftw::HalfToReal(h, d, nr)) QZ_FFTReference::FFTZ_Real(data, n, s);
  }
}

void QZ_FFTZ_RealN(QZ_Complex* data, int realCount, float s) {
  QZ_FFTZ_Real(data, realCount / 2, s);
}

void QZ_FFTZ_CorrelateSpectra(const QZ_Complex* Q, QZ_Complex* P, int n) {
  // Value 0 packs the zero-frequency and Nyquist values, both real. The lag shift
  // by c samples multiplies bin k by (-1)^k, which is +1 at the Nyquist bin (c is
  // even), so its product keeps its sign; reversing it would add an alternating
  // error of 2 F_c(a) F_c(b) / 2c to every lag.
  P[0] = QZ_Complex(P[0].real() * Q[0].real(), P[0].imag() * Q[0].imag());
  double sgn = -1.0;
  for (int k = 1; k < n; ++k, sgn = -sgn) P[k] = sgn * P[k] * std::conj(Q[k]);
  QZ_FFTZ_Real(P, n, -1.0f);
}

double* QZ_FFT::ConvolveZ(int n, const double* a, const double* b, int count) {
  int c = 2;
  while (c < n || c < count) c *= 2;
  auto* wa = static_cast<double*>(std::calloc(2 * static_cast<size_t>(c), sizeof(double)));
  auto* wb = static_cast<double*>(std::calloc(2 * static_cast<size_t>(c), sizeof(double)));
  if (!wa || !wb) {
    std::free(wa);
    std::free(wb);
    return nullptr;
  }
  std::memcpy(wa, a, sizeof(double) * n);
  std::memcpy(wb, b, sizeof(double) * n);
  auto* P = reinterpret_cast<QZ_Complex*>(wa);
  auto* Q = reinterpret_cast<QZ_Complex*>(wb);
  QZ_FFTZ_Real(P, c, 1.0f);
  QZ_FFTZ_Real(Q, c, 1.0f);
  QZ_FFTZ_CorrelateSpectra(Q, P, c);
  std::free(wb);
  // The correlation now sits in wa; keep the lag window and hand it back.
  const int first = c - count / 2;
  std::memmove(wa, wa + first, sizeof(double) * (count + 1));
  auto* out = static_cast<double*>(std::realloc(wa, sizeof(double) * (count + 1)));
  return out ? out : wa;
}

void MakeAttenuationPulse(double dt, double tstar, int n, int* length, double* pulse) {
  const int m = n / 2;
  auto* z = reinterpret_cast<QZ_Complex*>(pulse);
  const double dw = kPi / (m * dt);
  z[0] = QZ_Complex(1.0, 0.0);
  double w = 0.0;
  for (int k = 1; k < m; ++k) {
    w += dw;
    const double u = std::exp(-0.5 * w * tstar);
    const double f = w * (tstar * std::log(w) / kPi - m * dt);
    z[k] = QZ_Complex(u * std::cos(f), u * std::sin(f));
  }
  QZ_FFTZ_Real(z, m, static_cast<float>(-dt));
  double S = 0.0;
  int i0 = 0;
  for (; i0 < n; ++i0) {
    pulse[i0] *= dt;
    S += pulse[i0];
    if (S > 0.02) break;
  }
  if (i0 >= n) {
    *length = 0;
    return;
  }
  pulse[0] = pulse[i0];
  int L = 1;
  while (L < n - i0) {
    pulse[L] = dt * pulse[i0 + L];
    S += pulse[L];
    if (S > 0.98) break;
    ++L;
  }
  *length = L;
}
