// Radix-2 Fourier transforms on interleaved real/imaginary arrays and the
// operations built on them (spectrum estimate, convolution, correlation,
// resampling). Conventions callers index directly:
//  - a complex sequence of n values is 2n reals, re at 2k, im at 2k+1;
//  - sign +1 is exp(+2 pi i jk/n), sign -1 exp(-2 pi i jk/n); nothing divides by n;
//  - lengths are powers of two (not checked; callers round up and pad).
#pragma once

class QZ_FFT {
public:
  QZ_FFT() = delete;

  // Complex FFT of n values in place.
  static void Four1(double* data, int n, int sign);
  static void Four1F(float* data, int n, int sign);

  // 2n real values. sign 1: forward into the packed form (element 0 = F_0,
  // element 1 = F_n, then re/im of F_1 .. F_{n-1}); any other sign: inverse
  // from the packed form, giving n times the real series.
  static void RealFFT(double* data, int n, int sign);
  static void RealFFTF(float* data, int n, int sign);

  // Full complex spectra (n values each, sign +1) of two real series.
  static void TwoFFT(const double* data1, const double* data2, double* fft1, double* fft2, int n);
  static void TwoFFTF(const float* data1, const float* data2, float* fft1, float* fft2, int n);

  // Circular convolution of data with a wrap-around-ordered response (sign +1);
  // sign -1 divides the spectra instead (zero where the response spectrum vanishes).
  // The first n elements of result (2n doubles) hold the answer.
  static void Convolve(const double* data, const double* response, int n, int sign, double* result);

  // Circular correlation of the leading power-of-two part N of n values:
  // result[j] = sum_k data1[j+k] data2[k] in wrap-around lag order, result[N..n-1] = 0.
  static void Correlate(const double* data1, const double* data2, int n, double* result);
  static void CorrelateF(const float* data1, const float* data2, int n, float* result);

  // Multi-dimensional complex FFT, row-major (last dimension fastest).
  static void FourN(double* data, const int* sizes, int ndim, int sign);

  // Resampling through the spectrum of n interleaved doubles by numerator/denominator.
  // data must hold max(P, Q) elements; returns the new element count Q.
  static int Resample(double* data, int n, int numerator, int denominator);

  // Averaged windowed power spectrum in m bins from K segment pairs.
  // input holds (2K+1)m values with overlap, 4Km without.
  static void Spectrum(const double* input, double* p, int m, int K, bool overlap, int windowType,
                       bool normalise);
  static void SpectrumF(const float* input, float* p, int m, int K, bool overlap, int windowType,
                        bool normalise);

  // Power spectral density of a series in m bins, as Spectrum scales it.
  // segments <= 0: one windowed segment of the first 2m values (a
  // periodogram); otherwise Spectrum over that many segment pairs,
  // overlapping when flag is 1 (the series then holds (2K+1)m values, else 4Km).
  static void DoPSD(const double* series, double* psd, int m, int flag, int segments,
                    int windowType, int normalise);

  // Window weight of 1-based sample j: 0 Bartlett, 2 Welch, other square.
  static double Window(int j, double centre, double scale, int windowType);
  static float WindowF(int j, float centre, float scale, int windowType);

  // Centred cross-correlation of a with b through the packed complex transform:
  // a new array (free with std::free) of count+1 values, result[j] = lag j - count/2.
  static double* ConvolveZ(int n, const double* a, const double* b, int count);
};
