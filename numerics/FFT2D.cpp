#include "numerics/FFT2D.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

int bitReversed(int k, int bits) {
  int r = 0;
  for (int b = 0; b < bits; ++b, k >>= 1) r = (r << 1) | (k & 1);
  return r;
}

int log2i(int m) {
  int b = 0;
  while ((1 << b) < m) ++b;
  return b;
}

// Butterflies on m complex values already in bit-reversed order, reached through
// an accessor so rows (stride 1) and columns (across row pointers) share them.
// Radix-4 stages where possible, radix 2 for an odd power; twiddles by recurrence.
template <class At>
void butterflies(int m, int sign, At at) {
  auto load = [&](int i) { return std::pair<double, double>(at(i, 0), at(i, 1)); };
  auto store = [&](int i, double re, double im) {
    at(i, 0) = re;
    at(i, 1) = im;
  };
  int len = 1;  // size of the transforms already done
  const int bits = log2i(m);
  if (bits % 2) {
    for (int i = 0; i < m; i += 2) {
      auto [ar, ai] = load(i);
      auto [br, bi] = load(i + 1);
      store(i, ar + br, ai + bi);
      store(i + 1, ar - br, ai - bi);
    }
    len = 2;
  }
  while (len < m) {
    // Combine four transforms of length len (bit-reversed order puts them at
    // offsets 0, len, 2 len, 3 len as x0, x2, x1, x3 of the radix-4 step).
    const int L = 4 * len;
    const double theta = sign * 6.283185307179586 / L;
    for (int k = 0; k < len; ++k) {
      const double c1 = std::cos(theta * k), s1 = std::sin(theta * k);
      const double c2 = c1 * c1 - s1 * s1, s2 = 2 * c1 * s1;
      const double c3 = c2 * c1 - s2 * s1, s3 = c2 * s1 + s2 * c1;
      for (int base = 0; base < m; base += L) {
        const int i0 = base + k, i1 = i0 + len, i2 = i1 + len, i3 = i2 + len;
        auto [x0r, x0i] = load(i0);
        auto [y2r, y2i] = load(i1);  // transform of the x2 subsequence
        auto [y1r, y1i] = load(i2);  // transform of the x1 subsequence
        auto [y3r, y3i] = load(i3);
        const double t1r = c1 * y1r - s1 * y1i, t1i = c1 * y1i + s1 * y1r;
        const double t2r = c2 * y2r - s2 * y2i, t2i = c2 * y2i + s2 * y2r;
        const double t3r = c3 * y3r - s3 * y3i, t3i = c3 * y3i + s3 * y3r;
        const double ar = x0r + t2r, ai = x0i + t2i, br = x0r - t2r, bi = x0i - t2i;
        const double cr = t1r + t3r, ci = t1i + t3i, dr = t1r - t3r, di = t1i - t3i;
        // sign * i * (t1 - t3)
        const double er = -sign * di, ei = sign * dr;
        store(i0, ar + cr, ai + ci);
        store(i2, ar - cr, ai - ci);
        store(i1, br + er, bi + ei);
        store(i3, br - er, bi - ei);
      }
    }
    len = L;
  }
}

void rowTransform(int n1, int n2, double** a, int sign) {
  const int m = n2 / 2;
  for (int r = 0; r < n1; ++r) {
    double* row = a[r];
    butterflies(m, sign, [row](int i, int part) -> double& { return row[2 * i + part]; });
  }
}

void columnTransform(int n1, int n2, double** a, int sign) {
  for (int k = 0; k < n2; k += 2)
    butterflies(n1, sign, [a, k](int i, int part) -> double& { return a[i][k + part]; });
}

}  // namespace

void QZ_FFT2D::MakeTwiddleTable(int nw, int* ip, double* w) {
  ip[0] = nw;
  ip[1] = 1;
  if (nw > 2) {
    const int h = nw / 2;
    const double delta = std::atan(1.0) / h;
    w[0] = 1;
    w[1] = 0;
    w[h] = std::cos(delta * h);
    w[h + 1] = w[h];
    for (int j = 2; j < h; j += 2) {
      const double x = std::cos(delta * j), y = std::sin(delta * j);
      w[j] = x;
      w[j + 1] = y;
      w[nw - j] = y;
      w[nw - j + 1] = x;
    }
    BitReverse(nw, ip + 2, w);
  }
}

void QZ_FFT2D::MakeCosineTable(int nc, int* ip, double* c) {
  ip[1] = nc;
  if (nc > 1) {
    const int h = nc / 2;
    const double delta = std::atan(1.0) / h;
    c[0] = 0.5;
    c[h] = 0.5 * std::cos(delta * h);
    for (int j = 1; j < h; ++j) {
      c[j] = 0.5 * std::cos(delta * j);
      c[nc - j] = 0.5 * std::sin(delta * j);
    }
  }
}

void QZ_FFT2D::BitReverse(int n, int*, double* a) {
  const int m = n / 2, bits = log2i(m);
  for (int k = 0; k < m; ++k) {
    const int r = bitReversed(k, bits);
    if (k < r) {
      std::swap(a[2 * k], a[2 * r]);
      std::swap(a[2 * k + 1], a[2 * r + 1]);
    }
  }
}

void QZ_FFT2D::BitReverseRows(int n1, int n2, int* ip, double** a) {
  for (int r = 0; r < n1; ++r) BitReverse(n2, ip, a[r]);
}

void QZ_FFT2D::BitReverseColumns(int n1, int n2, int*, double** a) {
  const int bits = log2i(n1);
  for (int k = 0; k < n1; ++k) {
    const int r = bitReversed(k, bits);
    if (k < r) std::swap_ranges(a[k], a[k] + n2, a[r]);
  }
}

void QZ_FFT2D::RowTransformPos(int n1, int n2, double** a, double*) { rowTransform(n1, n2, a, +1); }
void QZ_FFT2D::RowTransformNeg(int n1, int n2, double** a, double*) { rowTransform(n1, n2, a, -1); }
void QZ_FFT2D::ColumnTransformPos(int n1, int n2, double** a, double*) {
  columnTransform(n1, n2, a, +1);
}
void QZ_FFT2D::ColumnTransformNeg(int n1, int n2, double** a, double*) {
  columnTransform(n1, n2, a, -1);
}

void QZ_FFT2D::RealSplitPos(int n1, int n2, double** a, int nc, double* c) {
  const int m = n2 / 2, ks = 4 * nc / n2;
  for (int i = 0; i < n1; ++i) {
    double* r = a[i];
    int kk = 0;
    for (int j = m - 2; j >= 2; j -= 2) {
      const int k = n2 - j;
      kk += ks;
      const double wr = 0.5 - c[kk], wi = c[nc - kk];
      const double xr = r[j] - r[k], xi = r[j + 1] + r[k + 1];
      const double yr = wr * xr - wi * xi, yi = wr * xi + wi * xr;
      r[j] -= yr;
      r[j + 1] -= yi;
      r[k] += yr;
      r[k + 1] -= yi;
    }
  }
}

void QZ_FFT2D::RealSplitNeg(int n1, int n2, double** a, int nc, double* c) {
  const int m = n2 / 2, ks = 4 * nc / n2;
  for (int i = 0; i < n1; ++i) {
    double* r = a[i];
    int kk = 0;
    for (int j = m - 2; j >= 2; j -= 2) {
      const int k = n2 - j;
      kk += ks;
      const double wr = 0.5 - c[kk], wi = c[nc - kk];
      const double xr = r[j] - r[k], xi = r[j + 1] + r[k + 1];
      const double yr = wr * xr + wi * xi, yi = wr * xi - wi * xr;
      r[j] -= yr;
      r[j + 1] -= yi;
      r[k] += yr;
      r[k + 1] -= yi;
    }
  }
}

void QZ_FFT2D::RealFFT2D(int n1, int n2, int sign, double** a, int* ip, double* w) {
  const int n = std::max(2 * n1, n2);
  if (4 * ip[0] < n) MakeTwiddleTable(n / 4, ip, w);
  const int nw = ip[0];
  if (4 * ip[1] < n2) MakeCosineTable(n2 / 4, ip, w + nw);
  const int nc = ip[1];
  if (sign >= 0) {
    if (n2 > 4) BitReverseRows(n1, n2, ip + 2, a);
    RowTransformPos(n1, n2, a, w);
    if (n2 > 4) RealSplitPos(n1, n2, a, nc, w + nw);
    for (int i = 0; i < n1; ++i) {
      const double x0 = a[i][0], x1 = a[i][1];
      a[i][0] = x0 + x1;
      a[i][1] = x0 - x1;
    }
    if (n1 > 2) BitReverseColumns(n1, n2, ip + 2, a);
    ColumnTransformPos(n1, n2, a, w);
    for (int i = 1; i < n1 / 2; ++i) {
      const int j = n1 - i;
      a[j][0] = (a[i][0] - a[j][0]) / 2;
      a[i][0] -= a[j][0];
      a[j][1] = (a[i][1] + a[j][1]) / 2;
      a[i][1] -= a[j][1];
    }
  } else {
    for (int i = 1; i < n1 / 2; ++i) {
      const int j = n1 - i;
      const double x0 = a[i][0], y0 = a[j][0], x1 = a[i][1], y1 = a[j][1];
      a[i][0] = x0 + y0;
      a[j][0] = x0 - y0;
      a[i][1] = x1 + y1;
      a[j][1] = y1 - x1;
    }
    if (n1 > 2) BitReverseColumns(n1, n2, ip + 2, a);
    ColumnTransformNeg(n1, n2, a, w);
    for (int i = 0; i < n1; ++i) {
      a[i][1] = (a[i][0] - a[i][1]) / 2;
      a[i][0] -= a[i][1];
    }
    if (n2 > 4) {
      RealSplitNeg(n1, n2, a, nc, w + nw);
      BitReverseRows(n1, n2, ip + 2, a);
    }
    RowTransformNeg(n1, n2, a, w);
  }
}
