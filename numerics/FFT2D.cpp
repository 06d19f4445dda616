/*
 * Transforms a real grid, held as row pointers, into a packed spectrum in place and back, and
 * offers the separate steps of such a transform. RealFFT2D goes through a scratch half spectrum
 * and an FFTW plan, and hands the grid to QZ_FFTReference when the sizes do not suit or no buffer
 * or plan can be had. The separate steps run their own butterflies, which expect bit-reversed
 * input, so a reversal must come before a row or column transform. The caller owns the tables:
 * ip[0] and ip[1] hold the lengths of the twiddle and cosine parts of w, the cosines starting at w
 * + ip[0].
 */
#include "numerics/FFT2D.h"

#include "numerics/FFTReference.h"
#include "numerics/FftwPlans.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace {

// Moves the low bits of k into r from the bottom up: k = 6 (110) with 3 bits gives 011 = 3.
// Reversing twice gives k back, which is why the reversals below can work by swapping pairs.
int bitReversed(int k, int bits) {
  int r = 0;
  for (int b = 0; b < bits; ++b, k >>= 1) r = (r << 1) | (k & 1);
  return r;
}

// Smallest b with 2^b >= m: 8 gives 3, 5 also gives 3, 1 gives 0.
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
  // m has to be a power of two: 6 would count as 3 bits, and the radix-4 step would then reach
  // index 7.
  const int bits = log2i(m);
  // An odd exponent spends one radix-2 stage first, leaving a power of 4: len runs 1, 2, 8 for m =
  // 8 and 1, 4, 16 for m = 16. With m = 1 no stage runs.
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
    // k is the outer loop so that one set of twiddles serves every block of this stage.
    for (int k = 0; k < len; ++k) {
      // Only the first angle calls cos and sin; the double and triple angles follow from the
      // addition formulas.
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
        // i0, i1, i2, i3 receive bins k, k + len, k + 2 len, k + 3 len, so each block ends in
        // natural order, as the next stage expects.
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

// k steps over complex columns, two reals at a time. Elements are reached through a[i], so the
// rows need not be adjacent in memory.
void columnTransform(int n1, int n2, double** a, int sign) {
  for (int k = 0; k < n2; k += 2)
    butterflies(n1, sign, [a, k](int i, int part) -> double& { return a[i][k + part]; });
}

}  // namespace

// Fills w with nw/2 pairs (cos, sin) for angles from 0 up to, but not including, pi/2, then
// bit-reverses them. For nw = 8 the angles are 0, pi/8, pi/4, 3pi/8, stored as 0, pi/4, pi/8,
// 3pi/8. With nw <= 2 only the lengths are recorded.
void QZ_FFT2D::MakeTwiddleTable(int nw, int* ip, double* w) {
  ip[0] = nw;
  // Resetting the cosine length marks that table as stale, since its start in w moves with ip[0].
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
      // The mirror entry is the angle pi/2 - delta j, whose cosine and sine are these two swapped.
      w[nw - j] = y;
      w[nw - j + 1] = x;
    }
    BitReverse(nw, ip + 2, w);
  }
}

// Leaves c[j] = 0.5 cos(pi j / (2 nc)) for j = 0 .. nc-1; the upper half is written as sines of
// the mirrored angle. So c[nc - j] also serves as half the sine of angle j, which the split steps
// rely on.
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

// Permutes n/2 complex values, n being the count of reals. The index array is not used; positions
// are computed each time.
void QZ_FFT2D::BitReverse(int n, int*, double* a) {
  const int m = n / 2, bits = log2i(m);
  for (int k = 0; k < m; ++k) {
    const int r = bitReversed(k, bits);
    // Swapping only when k < r handles each pair once; without the test the second visit would
    // undo the first.
    if (k < r) {
      std::swap(a[2 * k], a[2 * r]);
      std::swap(a[2 * k + 1], a[2 * r + 1]);
    }
  }
}

void QZ_FFT2D::BitReverseRows(int n1, int n2, int* ip, double** a) {
  for (int r = 0; r < n1; ++r) BitReverse(n2, ip, a[r]);
}

// Reorders the rows by swapping their n2 values, not the pointers, so a[k] keeps pointing at the
// same memory.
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

// Pairs bin j/2 with its mirror in each row and moves the two by opposite conjugate amounts. For
// n2 = 16 the index pairs are (6, 10), (4, 12), (2, 14); the values at 0 and 8 stay as they are.
// ks strides through a cosine table longer than n2/4, so nc must be at least n2/4.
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

// Uses the conjugate weight of RealSplitPos: there the difference of a pair is turned by one
// angle, here by the opposite one. With the same table it therefore undoes that step, up to
// rounding.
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

// The transform runs on an FFTW plan: the exp(+i...) spectrum of real data is
// the conjugate of FFTW's half spectrum, rearranged into the packing above in
// one pass (and back, halved, for the inverse). Rows that are not one block are
// gathered first. The tables are still built, for callers that use the steps.
constexpr std::size_t kUnpackInBandsUpTo = std::size_t(1) << 17;

void QZ_FFT2D::RealFFT2D(int n1, int n2, int sign, double** a, int* ip, double* w) {
  const int n = std::max(2 * n1, n2);
  // A zero ip[0] forces the first build, and longer tables are kept for smaller grids. The
  // twiddles must come first, as they fix where the cosines start. For n1 = 8, n2 = 16 both
  // lengths become 4, so w needs 8 places.
  if (4 * ip[0] < n) MakeTwiddleTable(n / 4, ip, w);
  if (4 * ip[1] < n2) MakeCosineTable(n2 / 4, ip, w + ip[0]);
  if (n1 < 2 || n2 < 4 || n1 % 2 || n2 % 2)
    return QZ_FFTReference::RealFFT2D(*this, n1, n2, sign, a, ip, w);
  const int h2 = n2 / 2 + 1, m1 = n1 / 2, m2 = n2 / 2;
  const std::size_t total = std::size_t(n1) * n2;
  // Rows that follow one another exactly let the plan work on a[0] directly, without gathering.
  bool contiguous = true;
  for (int i = 1; i < n1 && contiguous; ++i) contiguous = a[i] == a[0] + std::size_t(i) * n2;
  double* halves = lv::fftw::Scratch(2 * std::size_t(n1) * h2);
  double* flat = contiguous ? a[0] : lv::fftw::Scratch2(total);
  if (!halves || !flat) return QZ_FFTReference::RealFFT2D(*this, n1, n2, sign, a, ip, w);
  auto S = [halves, h2](int k1, int k2) { return halves + 2 * (std::size_t(k1) * h2 + k2); };
  // The packing passes share the threads where the transforms do (copies and
  // halvings: the same bits on any thread count).
  const bool threads = std::size_t(n1) * h2 > 32768;
  if (sign >= 0) {
    if (!contiguous)
#pragma omp parallel for schedule(static) if (threads)
      for (int i = 0; i < n1; ++i) std::copy(a[i], a[i] + n2, flat + std::size_t(i) * n2);
    // Up to 2^17 values the spectrum is unpacked a band of columns at a time,
    // as each band's column transforms end (one pass over the spectrum fewer);
    // on larger grids a band's writes down every row of the array ran slower
    // than the separate pass (1024^2: 1.5x FFTW's measured plan against 1.3x).
    struct Unpacking {
      double** a;
      int n1, m1, m2;
    } unpacking{a, n1, m1, m2};
    // Receives columns c0 .. c1-1 of the half spectrum, with pitch complex values from row to row.
    // It captures nothing, so the grid comes through context. Different columns write different
    // elements of a. With contiguous rows a is also the transform's input, so a band may be taken
    // only after that input has been read.
    auto take = [](void* context, int c0, int c1, const double* values, std::size_t pitch) {
      const Unpacking& p = *static_cast<const Unpacking*>(context);
      double** a = p.a;
      const int n1 = p.n1, m1 = p.m1, m2 = p.m2;
      auto S = [values, pitch, c0](int k1, int k2) {
        return values + 2 * (std::size_t(k1) * pitch + (k2 - c0));
      };
      // Columns 0 and m2 are left out here because they share the first two places of each row.
      const int from = std::max(c0, 1), to = std::min(c1, m2);
      if (from < to)
        for (int k1 = 0; k1 < n1; ++k1) {
          double* row = a[k1] + 2 * from;
          const double* o = S(k1, from);
          for (int t = 0; t < to - from; ++t) {
            row[2 * t] = o[2 * t];
            row[2 * t + 1] = -o[2 * t + 1];
          }
        }
      if (c0 == 0) {
        for (int k1 = 1; k1 < m1; ++k1) {
          a[k1][0] = S(k1, 0)[0];
          a[k1][1] = -S(k1, 0)[1];
        }
        a[0][0] = S(0, 0)[0];
        a[m1][0] = S(m1, 0)[0];
      }
      if (c1 > m2) {
        // Column m2 for row k1 goes to row n1 - k1, imaginary part first. With n1 = 4, n2 = 8, bin
        // (1, 0) lands in a[1] and bin (1, 4) in a[3]. The other halves of both columns are
        // conjugate mirrors and are not stored.
        for (int k1 = 1; k1 < m1; ++k1) {
          const int j = n1 - k1;
          a[j][1] = S(k1, m2)[0];
          a[j][0] = S(k1, m2)[1];
        }
        // The four bins at rows 0 and m1, columns 0 and m2, are real for real data, so one place
        // each is enough.
        a[0][1] = S(0, m2)[0];
        a[m1][1] = S(m1, m2)[0];
      }
    };
    // 256 x 512 is exactly 2^17 and still goes by bands; 512 x 512 takes the separate pass.
    if (total <= kUnpackInBandsUpTo) {
      if (!lv::fftw::RealToHalf2DTaken(flat, halves, n1, n2, take, &unpacking))
        return QZ_FFTReference::RealFFT2D(*this, n1, n2, sign, a, ip, w);
    } else {
      if (!lv::fftw::RealToHalf2D(flat, halves, n1, n2))
        return QZ_FFTReference::RealFFT2D(*this, n1, n2, sign, a, ip, w);
#pragma omp parallel for schedule(static) if (threads)
      for (int k1 = 0; k1 < n1; ++k1) {
        double* row = a[k1];
        const double* o = S(k1, 0);
        for (int k2 = 1; k2 < m2; ++k2) {
          row[2 * k2] = o[2 * k2];
          row[2 * k2 + 1] = -o[2 * k2 + 1];
        }
      }
#pragma omp parallel for schedule(static) if (threads)
      // Each k1 writes only rows k1 and n1 - k1, so no two iterations touch the same row.
      for (int k1 = 1; k1 < m1; ++k1) {
        const int j = n1 - k1;
        a[k1][0] = S(k1, 0)[0];
        a[k1][1] = -S(k1, 0)[1];
        a[j][1] = S(k1, m2)[0];
        a[j][0] = S(k1, m2)[1];
      }
      a[0][0] = S(0, 0)[0];
      a[0][1] = S(0, m2)[0];
      a[m1][0] = S(m1, 0)[0];
      a[m1][1] = S(m1, m2)[0];
    }
  } else {
#pragma omp parallel for schedule(static) if (threads)
    for (int k1 = 0; k1 < n1; ++k1) {
      const double* row = a[k1];
      double* g = S(k1, 0);
      for (int k2 = 1; k2 < m2; ++k2) {
        g[2 * k2] = 0.5 * row[2 * k2];
        g[2 * k2 + 1] = -0.5 * row[2 * k2 + 1];
      }
    }
#pragma omp parallel for schedule(static) if (threads)
    // The half spectrum needs all n1 rows of columns 0 and m2, so the mirrored rows dropped by the
    // packing are rebuilt as conjugates. Halving makes a forward and an inverse transform together
    // give n1 n2 / 2 times the data, 16 times for a 4 x 8 grid.
    for (int k1 = 1; k1 < m1; ++k1) {
      const int j = n1 - k1;
      double* g = S(k1, 0);
      g[0] = 0.5 * a[k1][0];
      g[1] = -0.5 * a[k1][1];
      g = S(j, 0);
      g[0] = 0.5 * a[k1][0];
      g[1] = 0.5 * a[k1][1];
      g = S(k1, m2);
      g[0] = 0.5 * a[j][1];
      g[1] = 0.5 * a[j][0];
      g = S(j, m2);
      g[0] = 0.5 * a[j][1];
      g[1] = -0.5 * a[j][0];
    }
    const double corner[4] = {a[0][0], a[0][1], a[m1][0], a[m1][1]};
    S(0, 0)[0] = 0.5 * corner[0];
    S(0, m2)[0] = 0.5 * corner[1];
    S(m1, 0)[0] = 0.5 * corner[2];
    S(m1, m2)[0] = 0.5 * corner[3];
    // The buffer is scratch, so these imaginary parts have to be cleared explicitly.
    S(0, 0)[1] = S(0, m2)[1] = S(m1, 0)[1] = S(m1, m2)[1] = 0.0;
    if (!lv::fftw::HalfToReal2D(halves, flat, n1, n2))
      return QZ_FFTReference::RealFFT2D(*this, n1, n2, sign, a, ip, w);
    if (!contiguous)
#pragma omp parallel for schedule(static) if (threads)
      for (int i = 0; i < n1; ++i)
        std::copy(flat + std::size_t(i) * n2, flat + std::size_t(i + 1) * n2, a[i]);
  }
}
