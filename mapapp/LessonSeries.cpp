/*
 * Both functions work on deviations from the series mean and leave the input untouched; they share
 * no state, and only the second needs the FFT.
 */
#include "mapapp/LessonSeries.h"

#include "numerics/FftwPlans.h"

std::vector<double> QZ_SeriesTrace(const double* x, int n) {
  std::vector<double> y;
  if (!x || n < 1) return y;
  double mean = 0;
  for (int i = 0; i < n; ++i) mean += x[i];
  mean /= n;
  y.resize(static_cast<std::size_t>(n));
  double sum = 0;
  // The deviations cancel, so the last value is zero up to rounding: 1, 2, 6 has mean 3 and gives
  // -2, -3, 0.
  for (int i = 0; i < n; ++i) y[std::size_t(i)] = sum += x[i] - mean;
  return y;
}

bool QZ_Periodogram(const double* x, int n, double fs, std::vector<double>* frequency,
                    std::vector<double>* density) {
  // Cleared before the checks, so that a false return never leaves an earlier result behind; both
  // pointers must be valid.
  frequency->clear();
  density->clear();
  // Written as a negation so that a NaN rate is refused too.
  if (!x || n < 2 || !(fs > 0)) return false;
  double mean = 0;
  for (int i = 0; i < n; ++i) mean += x[i];
  mean /= n;
  std::vector<double> in(static_cast<std::size_t>(n));
  // Real and imaginary parts alternate: n = 5 gives 3 bins, hence 6 doubles.
  std::vector<double> out(static_cast<std::size_t>(n / 2 + 1) * 2);
  for (int i = 0; i < n; ++i) in[std::size_t(i)] = x[i] - mean;
  if (!lv::fftw::RealToHalf(in.data(), out.data(), n)) return false;
  const int m = n / 2 + 1;
  frequency->resize(std::size_t(m));
  density->resize(std::size_t(m));
  for (int k = 0; k < m; ++k) {
    const double re = out[2 * std::size_t(k)], im = out[2 * std::size_t(k) + 1];
    double p = (re * re + im * im) / (fs * n);
    // One-sided: every frequency but 0 and (for even n) the Nyquist twice.
    if (k > 0 && !(n % 2 == 0 && k == n / 2)) p *= 2;
    (*frequency)[std::size_t(k)] = k * fs / n;
    (*density)[std::size_t(k)] = p;
  }
  return true;
}
