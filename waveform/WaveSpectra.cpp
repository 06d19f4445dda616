// The windowed FFT and autoregressive spectra of a trace.
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "numerics/AR.h"
#include "numerics/FFT.h"
#include "waveform/WaveData.h"

namespace {

// The cosine taper over m1 samples at the start and m2 at the end.
void SpecTaper(double* x, int n, int m1, int m2) {
  const double pi = 3.1415926;
  // The weight is 0 at the outermost sample and reaches 1/2 halfway in. A count of 0 skips its
  // loop, so the division never meets a zero m1 or m2.
  for (int i = 0; i < m1 && i < n; ++i) x[i] *= (1 - std::cos(i * pi / m1)) / 2;
  for (int i = 0; i < m2 && i < n; ++i) x[n - 1 - i] *= (1 - std::cos(i * pi / m2)) / 2;
}

}  // namespace

int QZ_WaveTrace::FftSpectrum(float* out, int windowType, bool normalise, int start, int length,
                              float startTaper, float endTaper) const {
  const int n = GetSampleCount();
  if (!out || n <= 0) return 0;
  start = std::clamp(start, 0, n - 1);
  if (length < 32) length = n - start;
  // 4 m becomes the largest power of two within length, but at least 64: for length 1000, f stops
  // at 256, m is 128 and 512 samples are read.
  int f = 32;
  while (4 * f <= length) f *= 2;
  int m = f / 2;
  int from = start;
  // A window running past the end slides back to finish on the last sample. If the trace is
  // shorter than 4 m, m is halved once and reading starts at 0: with 20 samples m is 8, and the
  // last 12 of the 32 places are filled with zeros.
  if (from + 4 * m > n) from = n - 4 * m;
  if (from < 0) {
    m = f / 4;
    from = 0;
  }
  std::vector<double> x(size_t(4 * m), 0.0);
  for (int i = 0; i < 4 * m; ++i)
    if (from + i < n) x[size_t(i)] = samples[size_t(from + i)] * hdr.ampFactor - hdr.mean;
  double mean = 0;
  for (double v : x) mean += v;
  mean /= double(x.size());
  for (double& v : x) v -= mean;
  SpecTaper(x.data(), 4 * m, int(4 * m * startTaper), int(4 * m * endTaper));
  std::vector<double> p(size_t(m), 0.0);
  QZ_FFT::Spectrum(x.data(), p.data(), m, 1, false, windowType, normalise);
  for (int i = 0; i < m; ++i) out[i] = float(p[size_t(i)]);
  return m;
}

int QZ_WaveTrace::ArSpectrum(float* out, int start, int length, int k, bool normalise,
                             float startTaper, float endTaper) const {
  const int n = GetSampleCount();
  if (!out || k <= 0 || n <= 0) return 0;
  start = std::clamp(start, 0, n - 1);
  length = std::clamp(length, 0, n - start);
  const int order = 20;
  // A window too short for the order gets the flat floor -25, the log10 of the 1e-25 added below.
  // The return is still k, so the count does not tell a caller that no fit was made.
  if (length <= order + 1) {
    std::fill(out, out + k, -25.0f);
    return k;
  }
  // The samples sit at y[1] to y[length]; y[0] stays 0, and the taper therefore starts at y.data()
  // + 1.
  std::vector<double> y(size_t(length) + 1, 0.0);
  double mean = 0;
  for (int i = 0; i < length; ++i)
    mean += (y[size_t(i) + 1] = samples[size_t(start + i)] * hdr.ampFactor);
  mean /= length;
  for (int i = 1; i <= length; ++i) y[size_t(i)] -= mean;
  SpecTaper(y.data() + 1, length, int(length * startTaper), int(length * endTaper));
  std::vector<double> a(size_t(order) + 1, 0.0);
  int p = 0;
  double variance = 0;
  QZ_TSanaAR ar;
  if (!ar.Fit(y.data(), length, a.data(), &p, &variance, order) || !std::isfinite(variance)) {
    std::fill(out, out + k, -25.0f);
    return k;
  }
  // variance / |1 - sum a_i e^{-i w i}|^2 / k at w = pi j / k.
  double top = -1e300;
  for (int j = 0; j < k; ++j) {
    const double w = M_PI * j / k;
    std::complex<double> A(1.0, 0.0);
    for (int i = 1; i <= p; ++i) A -= a[size_t(i)] * std::polar(1.0, -w * i);
    const double v = std::log10(variance / std::norm(A) / k + 1e-25);
    out[j] = float(v);
    top = std::max(top, v);
  }
  // Puts the peak at 0 and cuts whatever lies more than ten decades below it.
  if (normalise)
    for (int j = 0; j < k; ++j) out[j] = float(std::max(out[j] - top, -10.0));
  return k;
}
