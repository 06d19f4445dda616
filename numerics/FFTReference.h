// The radix-2 transforms of the FFT families as they were computed before the
// FFTW plans took over: same layouts, signs and scales. Tests and benchmarks
// compare the planned transforms against them; nothing else should call them.
#pragma once

#include <complex>

class QZ_FFT2D;

namespace QZ_FFTReference {

void Four1(double* data, int n, int sign);
void Four1F(float* data, int n, int sign);
void RealFFT(double* data, int n, int sign);
void RealFFTF(float* data, int n, int sign);
void TwoFFT(const double* data1, const double* data2, double* fft1, double* fft2, int n);
void TwoFFTF(const float* data1, const float* data2, float* fft1, float* fft2, int n);
void FourN(double* data, const int* sizes, int ndim, int sign);
void FFTZ(std::complex<double>* data, int n, float s);
void FFTZ_Real(std::complex<double>* data, int n, float s);
void RealFFT2D(QZ_FFT2D& f, int n1, int n2, int sign, double** a, int* ip, double* w);

}  // namespace QZ_FFTReference
