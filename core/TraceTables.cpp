// Result-table builders of series analyses: the "Trace" column (running sums
// of the deviations from the mean), power spectra of columns and the FFT table
// of a waveform window. The transforms are radix-2 complex FFTs with the
// exp(+2 pi i jk/n) kernel for the forward step and no normalisation (GSL's
// "backward" transform is that kernel; its "forward" the inverse kernel).
#include <gsl/gsl_errno.h>
#include <gsl/gsl_fft_complex.h>

#include <algorithm>
#include <vector>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"

namespace {

// Smallest power of two not below n, at least floor.
long long TraceTablesPow2(long long n, long long floor) {
  long long p = floor;
  while (p < n) p <<= 1;
  return p;
}

// In-place complex FFT of n interleaved values; sign +1 the exp(+) kernel.
bool TraceTablesFft(double* data, long long n, int sign) {
  gsl_error_handler_t* old = gsl_set_error_handler_off();
  const int rc = sign > 0 ? gsl_fft_complex_radix2_backward(data, 1, size_t(n))
                          : gsl_fft_complex_radix2_forward(data, 1, size_t(n));
  gsl_set_error_handler(old);
  return rc == GSL_SUCCESS;
}

}  // namespace

int QZ_MultiVarObj::AppendTraceColumn(int c) {
  if (c < 0 || c >= columnCount || !HasFreeColumns(1)) return 0;
  const int n = std::min(vars[c].count, rowCapacity);
  const double* x = columnTable[c];
  double* y = columnTable[columnCount];
  double mean = 0;
  for (int i = 0; i < n; ++i) mean += x[i];
  if (n > 0) mean /= n;
  // Element j sums the deviations from j to the end.
  double sum = 0;
  for (int j = n - 1; j >= 0; --j) y[j] = sum += x[j] - mean;
  for (int j = std::max(n, 0); j < rowCapacity; ++j) y[j] = 0;
  vars[columnCount].Set(n, vars[c].vmin, vars[c].vmax, "Trace", " ", 2);
  ++columnCount;
  return columnCount;
}

int QZ_MultiVarObj::AppendPowerSpectra(int first, int last) {
  if (first < 0 || first >= columnCount) return 0;
  last = std::min(std::max(last, first), columnCount - 1);
  const int spectra = last - first + 1;
  const long long n = TraceTablesPow2(vars[first].count, 4);
  const int half = int(n / 2);
  // The frequency column and every spectrum must fit; nothing is written otherwise.
  if (!HasFreeColumns(spectra + 1) || half > rowCapacity) return 0;
  const int u = columnCount;
  std::vector<double> work(size_t(2 * n));
  for (int s = 0; s < spectra; ++s) {
    const int k = first + s;
    std::fill(work.begin(), work.end(), 0.0);
    const long long m = std::min<long long>({vars[k].count, n, rowCapacity});
    for (long long i = 0; i < m; ++i) work[size_t(2 * i)] = columnTable[k][i];
    if (!TraceTablesFft(work.data(), n, +1)) return 0;
    double* p = columnTable[u + 1 + s];
    std::fill(p, p + rowCapacity, 0.0);
    for (int r = 0; r < half; ++r) {
      const double re = work[size_t(2 * r)], im = work[size_t(2 * r + 1)];
      p[r] = re * re + im * im;
    }
    vars[u + 1 + s].Set(half, 1e-5, 1000, "PSD", " ", 2);
    vars[u + 1 + s].logMode = 1;
  }
  double span = vars[0].vmax - vars[0].vmin;
  if (!(span != 0)) span = 1;  // a flat abscissa counts samples
  double* f = columnTable[u];
  std::fill(f, f + rowCapacity, 0.0);
  for (int r = 0; r < half; ++r) f[r] = (r + 1) / span;
  vars[u].Set(half, QZ_Math::FloorOneDigit(f[0]), QZ_Math::CeilOneDigit(f[half - 1]), "f", "1/?",
              1);
  vars[u].logMode = 1;
  columnCount = u + spectra + 1;
  return spectra;
}

int QZ_MultiVarObj::TraceSpectrum(const float* samples, long long start, long long count) {
  if (!samples || start < 0 || count < 0) return 0;
  const long long n = TraceTablesPow2(count, 32);
  // The table grows to four columns of n rows when it is smaller.
  if (n > kMaxCells / 4) return 0;
  if (columnCapacity < 4 || rowCapacity < n) {
    if (!Allocate(std::max(columnCapacity, 4), int(std::max<long long>(rowCapacity, n)))) return 0;
  }
  Allocate(0, 0);
  columnCount = 4;
  double* c0 = columnTable[0];
  double* c1 = columnTable[1];
  double* c2 = columnTable[2];
  double* c3 = columnTable[3];
  for (long long i = 0; i < n; ++i) {
    c0[i] = double(i);
    c1[i] = i < count ? double(samples[start + i]) : 0.0;
  }
  std::copy(c1, c1 + n, c2);
  TraceTablesFft(c2, n / 2, +1);
  std::copy(c2, c2 + n, c3);
  TraceTablesFft(c3, n / 2, -1);
  const double back = 2.0 / double(n);
  for (long long i = 0; i < n; ++i) c3[i] *= back;
  const int rows = int(n);
  vars[0].Set(rows, 0, double(n), "i", " ", 1);
  vars[1].Set(rows, -1, 1, "Fun", " ", 2);
  vars[2].Set(rows, -20, 20, "FFT(r,i)", " ", 2);
  vars[3].Set(rows, -1, 1, "Fun", " ", 2);
  header[0] = "FFT using QZ_FFT::Four1()";
  headerCount = 1;
  return 1;
}
