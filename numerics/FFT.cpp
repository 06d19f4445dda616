#include "numerics/FFT.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int kStageTwiddles = 1024;

// Data and temporaries in T, twiddle recurrence always in double.
template <class T>
void four1(T* d, int n, int sign) {
  const int nn = 2 * n;
  int j = 0;
  for (int i = 0; i < nn; i += 2) {
    if (j > i) {
      std::swap(d[j], d[i]);
      std::swap(d[j + 1], d[i + 1]);
    }
    int m = n;
    while (m >= 2 && j >= m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }
  int mmax = 2;
  while (nn > mmax) {
    const int istep = mmax << 1;
    const double theta = 6.28318530717959 / (sign * mmax);
    double wtemp = std::sin(0.5 * theta);
    const double wpr = -2.0 * wtemp * wtemp;
    const double wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    // The twiddles of the recurrence are kept for a run of offsets at a time so
    // that the butterflies sweep memory block by block (same values, same sums).
    const int half = mmax / 2;
    for (int q0 = 0; q0 < half; q0 += kStageTwiddles) {
      const int qn = std::min(kStageTwiddles, half - q0);
      double wrs[kStageTwiddles], wis[kStageTwiddles];
      for (int q = 0; q < qn; ++q) {
        wrs[q] = wr;
        wis[q] = wi;
        wtemp = wr;
        wr = wtemp * wpr - wi * wpi + wr;
        wi = wi * wpr + wtemp * wpi + wi;
      }
      for (int base = 2 * q0; base < nn; base += istep) {
        for (int q = 0; q < qn; ++q) {
          const int i = base + 2 * q, k = i + mmax;
          const T tempr = static_cast<T>(wrs[q] * d[k] - wis[q] * d[k + 1]);
          const T tempi = static_cast<T>(wrs[q] * d[k + 1] + wis[q] * d[k]);
          d[k] = d[i] - tempr;
          d[k + 1] = d[i + 1] - tempi;
          d[i] += tempr;
          d[i + 1] += tempi;
        }
      }
    }
    mmax = istep;
  }
}

template <class T>
void realfft(T* d, int n, int sign) {
  double theta = 3.141592653589793 / n;
  const T c1 = T(0.5);
  T c2;
  if (sign == 1) {
    c2 = T(-0.5);
    four1(d, n, 1);
  } else {
    c2 = T(0.5);
    theta = -theta;
  }
  double wtemp = std::sin(0.5 * theta);
  const double wpr = -2.0 * wtemp * wtemp;
  const double wpi = std::sin(theta);
  double wr = 1.0 + wpr, wi = wpi;
  for (int k = 1; k < n / 2; ++k) {
    const int i1 = 2 * k, i2 = i1 + 1, i3 = 2 * (n - k), i4 = i3 + 1;
    const T h1r = c1 * (d[i1] + d[i3]);
    const T h1i = c1 * (d[i2] - d[i4]);
    const T h2r = -c2 * (d[i2] + d[i4]);
    const T h2i = c2 * (d[i1] - d[i3]);
    d[i1] = static_cast<T>(h1r + wr * h2r - wi * h2i);
    d[i2] = static_cast<T>(h1i + wr * h2i + wi * h2r);
    d[i3] = static_cast<T>(h1r - wr * h2r + wi * h2i);
    d[i4] = static_cast<T>(-h1i + wr * h2i + wi * h2r);
    wtemp = wr;
    wr = wtemp * wpr - wi * wpi + wr;
    wi = wi * wpr + wtemp * wpi + wi;
  }
  const T a = d[0], b = d[1];
  if (sign == 1) {
    d[0] = a + b;
    d[1] = a - b;
  } else {
    d[0] = c1 * (a + b);
    d[1] = c1 * (a - b);
    four1(d, n, -1);
  }
}

template <class T>
void twofft(const T* data1, const T* data2, T* fft1, T* fft2, int n) {
  for (int j = 0; j < n; ++j) {
    fft1[2 * j] = data1[j];
    fft1[2 * j + 1] = data2[j];
  }
  four1(fft1, n, 1);
  fft2[0] = fft1[1];
  fft1[1] = fft2[1] = T(0);
  for (int j = 1; j <= n / 2; ++j) {
    const int a = 2 * j, b = 2 * (n - j);
    const T rep = T(0.5) * (fft1[a] + fft1[b]);
    const T rem = T(0.5) * (fft1[a] - fft1[b]);
    const T aip = T(0.5) * (fft1[a + 1] + fft1[b + 1]);
    const T aim = T(0.5) * (fft1[a + 1] - fft1[b + 1]);
    fft1[a] = rep;
    fft1[a + 1] = aim;
    fft1[b] = rep;
    fft1[b + 1] = -aim;
    fft2[a] = aip;
    fft2[a + 1] = -rem;
    fft2[b] = aip;
    fft2[b + 1] = rem;
  }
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
  if (normalise && m > 1) {
    T mx = p[1];
    for (int j = 2; j < m; ++j) mx = std::max(mx, p[j]);
    if (mx != T(0))
      for (int j = 1; j < m; ++j) p[j] /= mx;
  }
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
  // 1-based accessor keeps the index arithmetic of the published routine.
  double* d = data;
  auto at = [d](int i) -> double& { return d[i - 1]; };
  long ntot = 1;
  for (int i = 0; i < ndim; ++i) ntot *= sizes[i];
  long nprev = 1;
  for (int idim = ndim - 1; idim >= 0; --idim) {
    const long n = sizes[idim];
    const long nrem = ntot / (n * nprev);
    const long ip1 = nprev << 1;
    const long ip2 = ip1 * n;
    const long ip3 = ip2 * nrem;
    long i2rev = 1;
    for (long i2 = 1; i2 <= ip2; i2 += ip1) {
      if (i2 < i2rev) {
        for (long i1 = i2; i1 <= i2 + ip1 - 2; i1 += 2) {
          for (long i3 = i1; i3 <= ip3; i3 += ip2) {
            const long i3rev = i2rev + i3 - i2;
            std::swap(at(i3), at(i3rev));
            std::swap(at(i3 + 1), at(i3rev + 1));
          }
        }
      }
      long ibit = ip2 >> 1;
      while (ibit >= ip1 && i2rev > ibit) {
        i2rev -= ibit;
        ibit >>= 1;
      }
      i2rev += ibit;
    }
    long ifp1 = ip1;
    while (ifp1 < ip2) {
      const long ifp2 = ifp1 << 1;
      const double theta = sign * 6.28318530717959 / static_cast<double>(ifp2 / ip1);
      double wtemp = std::sin(0.5 * theta);
      const double wpr = -2.0 * wtemp * wtemp;
      const double wpi = std::sin(theta);
      double wr = 1.0, wi = 0.0;
      for (long i3 = 1; i3 <= ifp1; i3 += ip1) {
        for (long i1 = i3; i1 <= i3 + ip1 - 2; i1 += 2) {
          for (long i2 = i1; i2 <= ip3; i2 += ifp2) {
            const long k1 = i2, k2 = k1 + ifp1;
            const double tempr = wr * at(k2) - wi * at(k2 + 1);
            const double tempi = wr * at(k2 + 1) + wi * at(k2);
            at(k2) = at(k1) - tempr;
            at(k2 + 1) = at(k1 + 1) - tempi;
            at(k1) += tempr;
            at(k1 + 1) += tempi;
          }
        }
        wtemp = wr;
        wr = wtemp * wpr - wi * wpi + wr;
        wi = wi * wpr + wtemp * wpi + wi;
      }
      ifp1 = ifp2;
    }
    nprev *= n;
  }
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

double QZ_FFT::Window(int j, double centre, double scale, int windowType) {
  return window<double>(j, centre, scale, windowType);
}

float QZ_FFT::WindowF(int j, float centre, float scale, int windowType) {
  return window<float>(j, centre, scale, windowType);
}
