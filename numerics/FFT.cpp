#include "numerics/FFT.h"

#include "core/TargetClones.h"
#include "numerics/FFTReference.h"
#include "numerics/FftwPlans.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace {

void referenceFour1(double* d, int n, int sign) { QZ_FFTReference::Four1(d, n, sign); }
void referenceFour1(float* d, int n, int sign) { QZ_FFTReference::Four1F(d, n, sign); }
void referenceRealFFT(double* d, int n, int sign) { QZ_FFTReference::RealFFT(d, n, sign); }
void referenceRealFFT(float* d, int n, int sign) { QZ_FFTReference::RealFFTF(d, n, sign); }
void referenceTwoFFT(const double* a, const double* b, double* fa, double* fb, int n) {
  QZ_FFTReference::TwoFFT(a, b, fa, fb, n);
}
void referenceTwoFFT(const float* a, const float* b, float* fa, float* fb, int n) {
  QZ_FFTReference::TwoFFTF(a, b, fa, fb, n);
}
double* scratch(std::size_t count, double*) { return lv::fftw::Scratch(count); }
float* scratch(std::size_t count, float*) { return lv::fftw::ScratchF(count); }

// The transforms run on FFTW plans; the radix-2 code of old is the fallback when
// no plan can be had. Our sign +1 is exp(+i...), FFTW's backward direction.
template <class T>
void four1(T* d, int n, int sign) {
  if (n < 1) return;
  if (!lv::fftw::Complex(d, n, sign > 0 ? +1 : -1)) referenceFour1(d, n, sign);
}

// The layout conversions, one pass each: AVX2 lanes where the processor has
// them (chosen at run time), the x86-64 baseline otherwise. Multiplying by
// -1 and 0.5 is exact, so every lane width gives the same bits.
#define LV_PACK_CLONES LV_TARGET_CLONES_AVX2

// FFTW's half spectrum h (n + 1 complex values) to the packed conjugate d.
template <class T>
inline void packConjugateBody(const T* __restrict h, T* __restrict d, int n) {
  d[0] = h[0];
  d[1] = h[2 * n];
#pragma omp simd
  for (int k = 2; k < 2 * n; k += 2) {
    d[k] = h[k];
    d[k + 1] = -h[k + 1];
  }
}

// The packed spectrum d to FFTW's conjugate half spectrum h, halved.
template <class T>
inline void unpackConjugateHalfBody(const T* __restrict d, T* __restrict h, int n) {
  const T half = T(0.5);
  h[0] = half * d[0];
  h[1] = T(0);
  h[2 * n] = half * d[1];
  h[2 * n + 1] = T(0);
#pragma omp simd
  for (int k = 2; k < 2 * n; k += 2) {
    h[k] = half * d[k];
    h[k + 1] = -half * d[k + 1];
  }
}

LV_PACK_CLONES void packConjugate(const double* h, double* d, int n) { packConjugateBody(h, d, n); }
LV_PACK_CLONES void packConjugate(const float* h, float* d, int n) { packConjugateBody(h, d, n); }
LV_PACK_CLONES void unpackConjugateHalf(const double* d, double* h, int n) {
  unpackConjugateHalfBody(d, h, n);
}
LV_PACK_CLONES void unpackConjugateHalf(const float* d, float* h, int n) {
  unpackConjugateHalfBody(d, h, n);
}

// Forward: the exp(+i...) spectrum of 2n reals is the conjugate of FFTW's
// half spectrum, packed with F_n beside F_0. Inverse: the conjugate packed
// spectrum, halved, summed over its Hermitian extension gives n times the series.
template <class T>
void realfft(T* d, int n, int sign) {
  if (n < 1) return;
  const int nr = 2 * n;
  T* h = scratch(std::size_t(nr) + 2, d);
  if (sign == 1) {
    if (!h || !lv::fftw::RealToHalf(d, h, nr)) return referenceRealFFT(d, n, sign);
    packConjugate(h, d, n);
  } else {
    if (!h) return referenceRealFFT(d, n, sign);
    unpackConjugateHalf(d, h, n);
    if (!lv::fftw::HalfToReal(h, d, nr)) referenceRealFFT(d, n, sign);
  }
}

// The half spectrum FFTW writes into the first n + 2 places becomes the full
// exp(+i...) spectrum in one pass: each bin below n/2 conjugated, its mirror
// above n/2 the bin as FFTW wrote it. Only copies and negations, so every
// lane width gives the same bits.
template <class T>
inline void expandHalfSpectrumBody(T* f, int n) {
  const int h = n / 2;
  // Iteration j reads bin j and writes bins j and n - j > n/2: no two overlap.
#pragma omp simd
  for (int j = 1; j < h; ++j) {
    const T re = f[2 * j], im = f[2 * j + 1];
    f[2 * (n - j)] = re;
    f[2 * (n - j) + 1] = im;
    f[2 * j + 1] = -im;
  }
  f[1] = -f[1];
  f[2 * h + 1] = -f[2 * h + 1];
}

LV_PACK_CLONES void expandHalfSpectrum(double* f, int n) { expandHalfSpectrumBody(f, n); }
LV_PACK_CLONES void expandHalfSpectrum(float* f, int n) { expandHalfSpectrumBody(f, n); }

template <class T>
void twofft(const T* data1, const T* data2, T* fft1, T* fft2, int n) {
  if (n < 2 || !lv::fftw::RealToHalf(data1, fft1, n) || !lv::fftw::RealToHalf(data2, fft2, n))
    return referenceTwoFFT(data1, data2, fft1, fft2, n);
  expandHalfSpectrum(fft1, n);
  expandHalfSpectrum(fft2, n);
}

template <class T>
void correlate(const T* data1, const T* data2, int n, T* result) {
  if (n < 2) {
    for (int i = 0; i < n; ++i) result[i] = data1[i] * data2[i];
    return;
  }
  int N = 1;
  while (2 * N <= n) N *= 2;
  std::vector<T> f1(2 * N, T(0)), f2(2 * N, T(0));
  twofft(data1, data2, f1.data(), f2.data(), N);
  const int no2 = N / 2;
  // The product overwrites f2 (N + 2 reals used of 2N).
  for (int i = 0; i <= no2; ++i) {
    const int k = 2 * i;
    const T re = (f1[k] * f2[k] + f1[k + 1] * f2[k + 1]) / no2;
    const T im = (f1[k + 1] * f2[k] - f1[k] * f2[k + 1]) / no2;
    f2[k] = re;
    f2[k + 1] = im;
  }
  f2[1] = f2[N];
  realfft(f2.data(), no2, -1);
  for (int i = 0; i < N; ++i) result[i] = f2[i];
  for (int i = N; i < n; ++i) result[i] = T(0);
}

template <class T>
T window(int j, T centre, T scale, int type) {
  const T x = (T(j - 1) - centre) * scale;
  if (type == 0) return T(1) - std::fabs(x);
  if (type == 2) return T(1) - x * x;
  return T(1);
}

// Every bin but the first divided by the largest of them.
template <class T>
void fftNormaliseSpectrum(T* p, int m) {
  if (m < 2) return;
  T mx = p[1];
  for (int j = 2; j < m; ++j) mx = std::max(mx, p[j]);
  if (mx != T(0))
    for (int j = 1; j < m; ++j) p[j] /= mx;
}

template <class T>
void spectrum(const T* input, T* p, int m, int K, bool overlap, int type, bool normalise) {
  const int mm = 2 * m;
  std::vector<T> w1(2 * mm), carry(m);
  std::vector<double> wts(mm);
  double sumw = 0.0;
  for (int j = 1; j <= mm; ++j) {
    wts[j - 1] = window<T>(j, T(m - 0.5), T(1.0 / (m + 0.5)), type);
    sumw += wts[j - 1] * wts[j - 1];
  }
  for (int j = 0; j < m; ++j) p[j] = T(0);
  const T* in = input;
  if (overlap)
    for (int j = 0; j < m; ++j) carry[j] = *in++;
  for (int kk = 0; kk < K; ++kk) {
    for (int part = 0; part < 2; ++part) {
      if (overlap) {
        for (int j = 0; j < m; ++j) w1[2 * j + part] = carry[j];
        for (int j = 0; j < m; ++j) {
          carry[j] = *in++;
          w1[2 * (j + m) + part] = carry[j];
        }
      } else {
        for (int j = 0; j < mm; ++j) w1[2 * j + part] = *in++;
      }
    }
    for (int j = 0; j < mm; ++j) {
      w1[2 * j] = static_cast<T>(w1[2 * j] * wts[j]);
      w1[2 * j + 1] = static_cast<T>(w1[2 * j + 1] * wts[j]);
    }
    four1(w1.data(), mm, 1);
    p[0] += w1[0] * w1[0] + w1[1] * w1[1];
    for (int j = 1; j < m; ++j) {
      const int a = 2 * j, b = 2 * (mm - j);
      p[j] += w1[a] * w1[a] + w1[a + 1] * w1[a + 1] + w1[b] * w1[b] + w1[b + 1] * w1[b + 1];
    }
  }
  const double den = 4.0 * m * K * sumw;
  for (int j = 0; j < m; ++j) p[j] = static_cast<T>(p[j] / den);
  if (normalise) fftNormaliseSpectrum(p, m);
}

// One windowed segment of 2m values, scaled as one segment of spectrum().
void fftPeriodogram(const double* x, double* p, int m, int type, bool normalise) {
  const int mm = 2 * m;
  std::vector<double> w1(2 * std::size_t(mm), 0.0);
  double sumw = 0.0;
  for (int j = 1; j <= mm; ++j) {
    const double w = window<double>(j, m - 0.5, 1.0 / (m + 0.5), type);
    sumw += w * w;
    w1[2 * std::size_t(j - 1)] = x[j - 1] * w;
  }
  four1(w1.data(), mm, 1);
  const double den = double(mm) * sumw;
  p[0] = (w1[0] * w1[0] + w1[1] * w1[1]) / den;
  for (int j = 1; j < m; ++j) {
    const std::size_t a = 2 * std::size_t(j), b = 2 * std::size_t(mm - j);
    p[j] = (w1[a] * w1[a] + w1[a + 1] * w1[a + 1] + w1[b] * w1[b] + w1[b + 1] * w1[b + 1]) / den;
  }
  if (normalise) fftNormaliseSpectrum(p, m);
}

int powerOfTwoAtLeast(int v) {
  int p = 2;
  while (p < v) p *= 2;
  return p;
}

}  // namespace

void QZ_FFT::Four1(double* data, int n, int sign) { four1(data, n, sign); }
void QZ_FFT::Four1F(float* data, int n, int sign) { four1(data, n, sign); }
void QZ_FFT::RealFFT(double* data, int n, int sign) { realfft(data, n, sign); }
void QZ_FFT::RealFFTF(float* data, int n, int sign) { realfft(data, n, sign); }

void QZ_FFT::TwoFFT(const double* data1, const double* data2, double* fft1, double* fft2, int n) {
  twofft(data1, data2, fft1, fft2, n);
}

void QZ_FFT::TwoFFTF(const float* data1, const float* data2, float* fft1, float* fft2, int n) {
  twofft(data1, data2, fft1, fft2, n);
}

void QZ_FFT::Convolve(const double* data, const double* response, int n, int sign, double* result) {
  std::vector<double> fft(2 * n);
  twofft(data, response, fft.data(), result, n);
  const int no2 = n / 2;
  for (int i = 0; i <= no2; ++i) {
    const int k = 2 * i;
    const double fr = fft[k], fi = fft[k + 1], rr = result[k], ri = result[k + 1];
    if (sign == 1) {
      result[k] = (fr * rr - fi * ri) / no2;
      result[k + 1] = (fi * rr + fr * ri) / no2;
    } else {
      const double mag2 = rr * rr + ri * ri;
      if (mag2 == 0.0) {
        result[k] = result[k + 1] = 0.0;
      } else {
        result[k] = (fr * rr + fi * ri) / mag2 / no2;
        result[k + 1] = (fi * rr - fr * ri) / mag2 / no2;
      }
    }
  }
  result[1] = result[n];
  realfft(result, no2, -1);
}

void QZ_FFT::Correlate(const double* data1, const double* data2, int n, double* result) {
  correlate(data1, data2, n, result);
}

void QZ_FFT::CorrelateF(const float* data1, const float* data2, int n, float* result) {
  correlate(data1, data2, n, result);
}

void QZ_FFT::FourN(double* data, const int* sizes, int ndim, int sign) {
  if (ndim < 1) return;
  if (!lv::fftw::ComplexN(data, sizes, ndim, sign > 0 ? +1 : -1))
    QZ_FFTReference::FourN(data, sizes, ndim, sign);
}

int QZ_FFT::Resample(double* data, int n, int numerator, int denominator) {
  const int P = powerOfTwoAtLeast(n);
  const float ratio =
      static_cast<float>(P) * static_cast<float>(numerator) / static_cast<float>(denominator);
  const int c = static_cast<int>(std::floor(ratio + 0.5f));
  const int Q = powerOfTwoAtLeast(c);
  std::vector<double> work(std::max(P, Q), 0.0);
  std::copy(data, data + n, work.begin());
  four1(work.data(), P / 2, 1);
  if (numerator < denominator) {
    for (int i = 0; i < Q / 2; ++i) work[Q / 2 + i] = work[P - Q / 2 + i];
  } else if (numerator > denominator) {
    std::memmove(&work[Q - P / 2], &work[P / 2], sizeof(double) * (P / 2));
    for (int i = P / 2; i < Q - P / 2; ++i) work[i] = 0.0;
  }
  four1(work.data(), Q / 2, -1);
  for (int i = 0; i < Q; ++i) data[i] = work[i] * 2.0 / P;
  for (int i = Q; i < P; ++i) data[i] = 0.0;
  return Q;
}

void QZ_FFT::Spectrum(const double* input, double* p, int m, int K, bool overlap, int windowType,
                      bool normalise) {
  spectrum(input, p, m, K, overlap, windowType, normalise);
}

void QZ_FFT::SpectrumF(const float* input, float* p, int m, int K, bool overlap, int windowType,
                       bool normalise) {
  spectrum(input, p, m, K, overlap, windowType, normalise);
}

void QZ_FFT::DoPSD(const double* series, double* psd, int m, int flag, int segments, int windowType,
                   int normalise) {
  if (m < 1) return;
  if (segments <= 0)
    fftPeriodogram(series, psd, m, windowType, normalise != 0);
  else
    spectrum(series, psd, m, segments, flag == 1, windowType, normalise != 0);
}

double QZ_FFT::Window(int j, double centre, double scale, int windowType) {
  return window<double>(j, centre, scale, windowType);
}

float QZ_FFT::WindowF(int j, float centre, float scale, int windowType) {
  return window<float>(j, centre, scale, windowType);
}
