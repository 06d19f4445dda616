// The radix-2 transforms the FFT families used before they ran on FFTW plans,
// kept as the reference the tests and benchmarks compare the plans against.
#include "numerics/FFTReference.h"

#include "numerics/FFT2D.h"
#include "numerics/FFTZ.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Computes complex and real Fourier transforms by bit reversal followed by radix-2 butterfly
// stages. The one-dimensional real transforms run a half-length complex one and then separate, or
// first recombine, its bins; the pair transform packs two real series into one complex run. The
// multidimensional one repeats the complex scheme axis by axis, while the two-dimensional real one
// only orders stages that the passed-in object carries out. Nothing is kept between calls here, so
// the two-dimensional tables live in the caller's arrays. Lengths must be powers of two.
constexpr int kRefStageTwiddles = 1024;

// Data and temporaries in T, twiddle recurrence always in double.
template <class T>
void refFour1(T* d, int n, int sign) {
  const int nn = 2 * n;
  // j follows i with its bits reversed, as an offset into interleaved values. For n = 8, i = 2
  // meets j = 8, so complex values 1 and 4 change places; the j > i test swaps each pair only
  // once.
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
  // mmax is the distance in reals between the two halves of a butterfly, so a stage joins
  // transforms of mmax / 2 complex values into transforms of mmax.
  int mmax = 2;
  while (nn > mmax) {
    const int istep = mmax << 1;
    const double theta = 6.28318530717959 / (sign * mmax);
    double wtemp = std::sin(0.5 * theta);
    // Here wpr is cos(theta) - 1, written through the half-angle sine to avoid cancellation at
    // small angles; the recurrence adds the old factor back.
    const double wpr = -2.0 * wtemp * wtemp;
    const double wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    // The twiddles of the recurrence are kept for a run of offsets at a time so
    // that the butterflies sweep memory block by block (same values, same sums).
    const int half = mmax / 2;
    // wr and wi carry on from one run to the next, so runs must go in ascending order.
    for (int q0 = 0; q0 < half; q0 += kRefStageTwiddles) {
      const int qn = std::min(kRefStageTwiddles, half - q0);
      double wrs[kRefStageTwiddles], wis[kRefStageTwiddles];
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
          // The product is formed in double and rounded once to T, which matters for float data.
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

// Transforms 2n reals held as n complex values. Forward runs the complex transform and then
// separates the bins; the inverse recombines them first. The inverse is unscaled: a round trip
// returns n times the input.
template <class T>
void refRealFFT(T* d, int n, int sign) {
  double theta = 3.141592653589793 / n;
  const T c1 = T(0.5);
  T c2;
  if (sign == 1) {
    c2 = T(-0.5);
    refFour1(d, n, 1);
  } else {
    c2 = T(0.5);
    theta = -theta;
  }
  double wtemp = std::sin(0.5 * theta);
  const double wpr = -2.0 * wtemp * wtemp;
  const double wpi = std::sin(theta);
  double wr = 1.0 + wpr, wi = wpi;
  // Bins k and n - k are handled together because each result needs both old values. Bin n / 2 is
  // its own partner and already correct, so the loop stops before it.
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
  // Value 0 packs two real bins, zero frequency and Nyquist. Forward turns 3, 1 into 4, 2, and the
  // inverse's halved sum and difference give 3, 1 again.
  const T a = d[0], b = d[1];
  if (sign == 1) {
    d[0] = a + b;
    d[1] = a - b;
  } else {
    d[0] = c1 * (a + b);
    d[1] = c1 * (a - b);
    refFour1(d, n, -1);
  }
}

// Each output needs room for 2n values, since both full spectra are written, mirrored bins
// included. fft1 doubles as the work array for the combined transform.
template <class T>
void refTwoFFT(const T* data1, const T* data2, T* fft1, T* fft2, int n) {
  for (int j = 0; j < n; ++j) {
    fft1[2 * j] = data1[j];
    fft1[2 * j + 1] = data2[j];
  }
  refFour1(fft1, n, 1);
  // The imaginary part of bin 0 is the second series' sum, so it must be saved before it is
  // cleared.
  fft2[0] = fft1[1];
  fft1[1] = fft2[1] = T(0);
  for (int j = 1; j <= n / 2; ++j) {
    const int a = 2 * j, b = 2 * (n - j);
    // A real series has a conjugate-symmetric spectrum, so sums and differences of bins j and n -
    // j separate the two. All four are taken before any write, because fft1 is overwritten; at j =
    // n / 2 both offsets coincide.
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

}  // namespace

namespace QZ_FFTReference {

void Four1(double* data, int n, int sign) { refFour1(data, n, sign); }
void Four1F(float* data, int n, int sign) { refFour1(data, n, sign); }
void RealFFT(double* data, int n, int sign) { refRealFFT(data, n, sign); }
void RealFFTF(float* data, int n, int sign) { refRealFFT(data, n, sign); }
void TwoFFT(const double* data1, const double* data2, double* fft1, double* fft2, int n) {
  refTwoFFT(data1, data2, fft1, fft2, n);
}
void TwoFFTF(const float* data1, const float* data2, float* fft1, float* fft2, int n) {
  refTwoFFT(data1, data2, fft1, fft2, n);
}

void FourN(double* data, const int* sizes, int ndim, int sign) {
  // 1-based accessor keeps the index arithmetic of the published routine.
  double* d = data;
  auto at = [d](int i) -> double& { return d[i - 1]; };
  long ntot = 1;
  for (int i = 0; i < ndim; ++i) ntot *= sizes[i];
  long nprev = 1;
  // The last size varies fastest in memory, so its axis goes first, and nprev is the product of
  // the axes already done. Sizes {4, 8} give ip1 = 2, ip2 = 16, ip3 = 64, then ip1 = 16, ip2 = 64,
  // ip3 = 64.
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
      // The comparison is strict because i2rev counts from 1, unlike the zero-based index in
      // refFour1.
      while (ibit >= ip1 && i2rev > ibit) {
        i2rev -= ibit;
        ibit >>= 1;
      }
      i2rev += ibit;
    }
    long ifp1 = ip1;
    while (ifp1 < ip2) {
      const long ifp2 = ifp1 << 1;
      // ifp2 / ip1 is the length in values of the transforms this stage produces: 2, 4, 8 and so
      // on up to n.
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

namespace {
constexpr double kRefPi = 3.141592653589793;
}

void FFTZ(QZ_Complex* data, int n, float s) {
  const double h = s > 0 ? -kRefPi : kRefPi;
  int j = 0;
  // Values 0 and n - 1 are their own bit reversals, so the loop skips both. j is advanced before
  // the swap test and so belongs to the current i.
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
    // v is the step between neighbouring factors of this stage, and w accumulates its powers
    // across runs.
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
  // Forward by s and inverse by -s cancel: with n = 8 and s = 0.5 the inverse scale is 0.25, and
  // 0.5 * 0.25 * 8 = 1. A zero s takes the first branch and so never divides.
  const double f = s >= 0 ? static_cast<double>(s) : -1.0 / (n * static_cast<double>(s));
  for (int i = 0; i < n; ++i) data[i] *= f;
}

void FFTZ_Real(QZ_Complex* data, int n, float s) {
  double d = kRefPi / n;
  QZ_Complex r(0.0, 1.0);
  // The forward direction needs the complex spectrum before bins can be separated; the inverse
  // leaves its transform to the end and uses the opposite angle and sign of r.
  if (s > 0) {
    d = -d;
    r = QZ_Complex(0.0, -1.0);
    FFTZ(data, n, s);
  }
  const double a = data[0].real(), b = data[0].imag();
  data[0] = QZ_Complex(a + b, a - b);
  for (int k = 1; k < n / 2; ++k) {
    const double theta = k * d;
    // c and A, B are copies, so overwriting data[k] does not disturb the value computed for data[n
    // - k].
    const QZ_Complex c = std::conj(data[n - k]);
    const QZ_Complex A = data[k] + c;
    const QZ_Complex B = (data[k] - c) * QZ_Complex(std::cos(theta), std::sin(theta));
    data[k] = (A + r * B) / 2.0;
    data[n - k] = (std::conj(A) + r * std::conj(B)) / 2.0;
  }
  // At the middle bin the separation formula reduces to a conjugate, in both directions.
  data[n / 2] = std::conj(data[n / 2]);
  if (s < 0) {
    // The sum and difference above doubled value 0; the other bins were already halved in the
    // loop.
    data[0] /= 2.0;
    FFTZ(data, n, s);
  }
}

void RealFFT2D(QZ_FFT2D& f, int n1, int n2, int sign, double** a, int* ip, double* w) {
  // Columns hold n1 complex values and rows n2 / 2, so the larger of 2 * n1 and n2 sizes the
  // shared twiddle table. For n1 = 16, n2 = 8 and ip[0] = 0, a length of 8 is requested.
  const int n = std::max(2 * n1, n2);
  if (4 * ip[0] < n) f.MakeTwiddleTable(n / 4, ip, w);
  // Read after any rebuild, since this length is also where the cosine table starts in w.
  const int nw = ip[0];
  if (4 * ip[1] < n2) f.MakeCosineTable(n2 / 4, ip, w + nw);
  const int nc = ip[1];
  if (sign >= 0) {
    if (n2 > 4) f.BitReverseRows(n1, n2, ip + 2, a);
    f.RowTransformPos(n1, n2, a, w);
    if (n2 > 4) f.RealSplitPos(n1, n2, a, nc, w + nw);
    // Each row's zero-frequency and Nyquist values, both real, become the two parts of one complex
    // column, so the column pass transforms both at once.
    for (int i = 0; i < n1; ++i) {
      const double x0 = a[i][0], x1 = a[i][1];
      a[i][0] = x0 + x1;
      a[i][1] = x0 - x1;
    }
    if (n1 > 2) f.BitReverseColumns(n1, n2, ip + 2, a);
    f.ColumnTransformPos(n1, n2, a, w);
    for (int i = 1; i < n1 / 2; ++i) {
      const int j = n1 - i;
      // Separates those two columns using rows i and n1 - i. The half difference is stored first
      // and then subtracted: 5 and 1 become 2 in row j and 3 in row i.
      a[j][0] = (a[i][0] - a[j][0]) / 2;
      a[i][0] -= a[j][0];
      a[j][1] = (a[i][1] + a[j][1]) / 2;
      a[i][1] -= a[j][1];
    }
  } else {
    // Rejoins the two packed columns before the column pass: 3 and 2 give back 5 and 1.
    for (int i = 1; i < n1 / 2; ++i) {
      const int j = n1 - i;
      const double x0 = a[i][0], y0 = a[j][0], x1 = a[i][1], y1 = a[j][1];
      a[i][0] = x0 + y0;
      a[j][0] = x0 - y0;
      a[i][1] = x1 + y1;
      a[j][1] = y1 - x1;
    }
    if (n1 > 2) f.BitReverseColumns(n1, n2, ip + 2, a);
    f.ColumnTransformNeg(n1, n2, a, w);
    for (int i = 0; i < n1; ++i) {
      // Undoes the forward sum and difference with halving, so 4, 2 becomes 3, 1; the second value
      // must be computed first because the next line uses it.
      a[i][1] = (a[i][0] - a[i][1]) / 2;
      a[i][0] -= a[i][1];
    }
    if (n2 > 4) {
      // The inverse recombines the bins before reordering them, the reverse of the forward order.
      f.RealSplitNeg(n1, n2, a, nc, w + nw);
      f.BitReverseRows(n1, n2, ip + 2, a);
    }
    f.RowTransformNeg(n1, n2, a, w);
  }
}

}  // namespace QZ_FFTReference
