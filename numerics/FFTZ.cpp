#include "numerics/FFTZ.h"

#include "numerics/FFT.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {
constexpr double kPi = 3.141592653589793;
}

void QZ_FFTZ(QZ_Complex* data, int n, float s) {
  const double h = s > 0 ? -kPi : kPi;
  int j = 0;
  for (int i = 1; i <= n - 2; ++i) {
    int k = n / 2;
    while (j >= k) {
      j -= k;
      k /= 2;
    }
    j += k;
    if (i < j) std::swap(data[i], data[j]);
  }
  // The step factors of a run of offsets are kept so that the butterflies sweep
  // memory block by block; the factors are the same products as offset by offset.
  constexpr int kRun = 1024;
  QZ_Complex ws[kRun];
  for (int half = 1; half < n; half *= 2) {
    const QZ_Complex v(std::cos(h / half), std::sin(h / half));
    QZ_Complex w(1.0, 0.0);
    for (int m0 = 0; m0 < half; m0 += kRun) {
      const int mn = std::min(kRun, half - m0);
      for (int q = 0; q < mn; ++q) {
        ws[q] = w;
        w = w * v;
      }
      for (int base = m0; base < n; base += 2 * half) {
        for (int q = 0; q < mn; ++q) {
          const int i = base + q;
          // Plain complex product (the values are finite; no NaN recovery needed).
          const double br = data[i + half].real(), bi = data[i + half].imag();
          const double wr = ws[q].real(), wi = ws[q].imag();
          const QZ_Complex t(br * wr - bi * wi, br * wi + bi * wr);
          data[i + half] = data[i] - t;
          data[i] = data[i] + t;
        }
      }
    }
  }
  const double f = s >= 0 ? static_cast<double>(s) : -1.0 / (n * static_cast<double>(s));
  for (int i = 0; i < n; ++i) data[i] *= f;
}

void QZ_FFTZ_Real(QZ_Complex* data, int n, float s) {
  double d = kPi / n;
  QZ_Complex r(0.0, 1.0);
  if (s > 0) {
    d = -d;
    r = QZ_Complex(0.0, -1.0);
    QZ_FFTZ(data, n, s);
  }
  const double a = data[0].real(), b = data[0].imag();
  data[0] = QZ_Complex(a + b, a - b);
  for (int k = 1; k < n / 2; ++k) {
    const double theta = k * d;
    const QZ_Complex c = std::conj(data[n - k]);
    const QZ_Complex A = data[k] + c;
    const QZ_Complex B = (data[k] - c) * QZ_Complex(std::cos(theta), std::sin(theta));
    data[k] = (A + r * B) / 2.0;
    data[n - k] = (std::conj(A) + r * std::conj(B)) / 2.0;
  }
  data[n / 2] = std::conj(data[n / 2]);
  if (s < 0) {
    data[0] /= 2.0;
    QZ_FFTZ(data, n, s);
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
