// Row-indexed sparse matrices and the normal-equation solvers built on them.
#include "seismicity/SparseRowMatrix.h"

#include <algorithm>
#include <cmath>
#include <utility>

// With rows (2, 1) and (0, 3), sa is 2, 3, 0, 1 and ija is 3, 4, 4, 1; x = (1, 2) then gives y =
// (4, 6). Rows from cols on have no diagonal element, and x is not read there for one. The arrays
// x and y must not overlap, since x is still read after y[i] is written.
void SparseMultiplyVector(const double* sa, const int* ija, const double* x, double* y, int cols,
                          int n) {
  for (int i = 0; i < n; ++i) {
    double s = i < cols ? sa[i] * x[i] : 0.0;
    for (int k = ija[i]; k < ija[i + 1]; ++k) s += sa[k] * x[ija[k]];
    y[i] = s;
  }
}

// A counting sort by column: count the elements of each column, turn the counts into row starts,
// then drop each element into the next slot of its new row. The output arrays must be as long as
// the input's, and separate from them.
void SparseTranspose(const double* sa, const int* ija, double* sb, int* ijb) {
  const int n = ija[0] - 1;
  const int len = ija[n];
  for (int i = 0; i < n; ++i) sb[i] = sa[i];
  sb[n] = 0;
  // Elements per column, then rows of the transpose in increasing column
  // order (scanning the source rows in order keeps them sorted).
  std::vector<int> count(std::size_t(n) + 1, 0);
  for (int k = n + 1; k < len; ++k) ++count[std::size_t(ija[k])];
  ijb[0] = n + 1;
  for (int j = 0; j < n; ++j) ijb[j + 1] = ijb[j] + count[std::size_t(j)];
  // A moving write position for each row of the transpose; ijb itself must keep the row starts.
  std::vector<int> next(ijb, ijb + n);
  for (int i = 0; i < n; ++i)
    for (int k = ija[i]; k < ija[i + 1]; ++k) {
      const int slot = next[std::size_t(ija[k])]++;
      sb[slot] = sa[k];
      ijb[slot] = i;
    }
}

// Row j of the product is gathered by taking each element of row j of A and adding its multiple of
// the matching column of B into a dense accumulator. Only the touched entries are then written out
// and reset, so a row costs what it holds and not m.
void SparseMultiplyTransposed(const double* sa, const int* ija, const double* sb, const int* ijb,
                              double threshold, int capacity, double* sc, int* ijc, int m) {
  const int n = ija[0] - 1;
  ijc[0] = m + 1;
  // Rows of B by column: (row, value) of every non-zero element.
  std::vector<std::vector<std::pair<int, double>>> byColumn(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    // The diagonal has a fixed slot even when it is zero, so zeros are filtered out here; the
    // off-diagonal slots are taken as they are.
    if (sb[k] != 0) byColumn[std::size_t(k)].push_back({k, sb[k]});
    for (int s = ijb[k]; s < ijb[k + 1]; ++s) byColumn[std::size_t(ijb[s])].push_back({k, sb[s]});
  }
  std::vector<double> acc(std::size_t(m), 0.0);
  std::vector<char> seen(std::size_t(m), 0);
  std::vector<int> touched;
  int free = m + 1;
  bool full = false;
  for (int j = 0; j < m; ++j) {
    touched.clear();
    auto take = [&](int col, double v) {
      if (col >= n) return;
      for (const auto& [k, w] : byColumn[std::size_t(col)]) {
        if (k >= m) continue;
        // The seen flag puts a column on the list once. Testing acc for zero would not do, because
        // products can cancel.
        if (!seen[std::size_t(k)]) seen[std::size_t(k)] = 1, touched.push_back(k);
        acc[std::size_t(k)] += v * w;
      }
    };
    if (j < n && sa[j] != 0) take(j, sa[j]);
    if (j < n)
      for (int s = ija[j]; s < ija[j + 1]; ++s) take(ija[s], sa[s]);
    // Columns must be stored in increasing order, which the merge in SparseAdd depends on.
    std::sort(touched.begin(), touched.end());
    // The diagonal is stored whatever its size, and also after the capacity has been reached.
    sc[j] = seen[std::size_t(j)] ? acc[std::size_t(j)] : 0.0;
    for (int k : touched) {
      const double c = acc[std::size_t(k)];
      if (k != j && !full && std::fabs(c) > threshold) {
        if (free >= capacity) {
          full = true;
        } else {
          sc[free] = c;
          ijc[free++] = k;
        }
      }
      // Reset for every touched entry, stored or not, or its value would leak into the next row.
      acc[std::size_t(k)] = 0, seen[std::size_t(k)] = 0;
    }
    // Written even when full, so that later rows read as empty off the diagonal.
    ijc[j + 1] = free;
  }
  if (free < capacity) sc[m] = 0;
}

// Merges the two rows like sorted lists, so both inputs need increasing columns: columns 1, 4 and
// 1, 3 give 1, 3, 4 with the two elements of column 1 added. Once the capacity is reached no
// further off-diagonal element is stored, while the diagonals are still added for every row.
void SparseAdd(const double* sa, const int* ija, const double* sb, const int* ijb, double* sc,
               int* ijc, int capacity) {
  const int m = ija[0] - 1;
  ijc[0] = m + 1;
  int free = m + 1;
  bool full = false;
  for (int i = 0; i < m; ++i) {
    sc[i] = sa[i] + sb[i];
    int a = ija[i], b = ijb[i];
    const int ae = ija[i + 1], be = ijb[i + 1];
    while (!full && (a < ae || b < be)) {
      int col;
      double v;
      // The bounds test comes first, so an exhausted row is never read.
      if (b >= be || (a < ae && ija[a] < ijb[b])) {
        col = ija[a], v = sa[a++];
      } else if (a >= ae || ijb[b] < ija[a]) {
        col = ijb[b], v = sb[b++];
      } else {
        col = ija[a], v = sa[a++] + sb[b++];
      }
      if (free >= capacity) {
        full = true;
        break;
      }
      sc[free] = v;
      ijc[free++] = col;
    }
    ijc[i + 1] = free;
  }
  sc[m] = 0;
}

void ApplyDiagonalPreconditioner(int n, const double* b, double* z, const double* sa) {
  // A zero diagonal element passes b through unchanged, which avoids the division.
  for (int i = 0; i < n; ++i) z[i] = sa[i] != 0.0 ? b[i] / sa[i] : b[i];
}

double VectorNorm(int n, const double* v) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += v[i] * v[i];
  return std::sqrt(s);
}

// The matrix must be symmetric, since the product for pp uses it in place of its transpose; the
// normal matrices built below are. itol selects the error measure, 1 for the residual over b and 2
// for the same ratio after preconditioning. Another value leaves z at zero, and the loop stops
// with x at its start.
void SolveBiConjugateGradient(const int* ija, const double* sa, int n, const double* b, double* x,
                              int itol, double tol, int itmax, int* iterOut, double* errOut) {
  std::vector<double> p(static_cast<std::size_t>(n)), pp(static_cast<std::size_t>(n)),
      r(static_cast<std::size_t>(n)), rr(static_cast<std::size_t>(n)),
      z(static_cast<std::size_t>(n)), zz(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) x[i] = 0.5;
  int iter = 0;
  double err = 0, bkden = 1, bnrm = 1;
  SparseMultiplyVector(sa, ija, x, r.data(), n, n);
  for (int i = 0; i < n; ++i)
    r[std::size_t(i)] = b[i] - r[std::size_t(i)], rr[std::size_t(i)] = r[std::size_t(i)];
  if (itol == 1) {
    bnrm = VectorNorm(n, b);
    ApplyDiagonalPreconditioner(n, r.data(), z.data(), sa);
  } else if (itol == 2) {
    ApplyDiagonalPreconditioner(n, b, z.data(), sa);
    bnrm = VectorNorm(n, z.data());
    ApplyDiagonalPreconditioner(n, r.data(), z.data(), sa);
  }
  // For the single equation 2x = 4, x starts at 0.5 with residual 3. The first pass has z = 1.5
  // and bknum = 4.5, the product 3 gives akden = 4.5, so the step is 1 and x becomes 2 with
  // residual 0.
  while (iter <= itmax) {
    ++iter;
    ApplyDiagonalPreconditioner(n, rr.data(), zz.data(), sa);
    double bknum = 0;
    for (int j = 0; j < n; ++j) bknum += z[std::size_t(j)] * rr[std::size_t(j)];
    if (iter == 1) {
      p = z, pp = zz;
    } else {
      // A breakdown (zero denominator) keeps the current solution.
      if (bkden == 0) break;
      const double bk = bknum / bkden;
      for (int j = 0; j < n; ++j) {
        p[std::size_t(j)] = bk * p[std::size_t(j)] + z[std::size_t(j)];
        pp[std::size_t(j)] = bk * pp[std::size_t(j)] + zz[std::size_t(j)];
      }
    }
    bkden = bknum;
    // From here z holds the matrix times p; the preconditioned residual it held is already used up
    // in bknum and p, and is rebuilt after the update.
    SparseMultiplyVector(sa, ija, p.data(), z.data(), n, n);
    double akden = 0;
    for (int j = 0; j < n; ++j) akden += z[std::size_t(j)] * pp[std::size_t(j)];
    // Stops before x is touched, so a zero or non-finite denominator cannot spoil the solution
    // reached so far.
    if (akden == 0 || !std::isfinite(akden)) break;
    const double ak = bknum / akden;
    SparseMultiplyVector(sa, ija, pp.data(), zz.data(), n, n);
    for (int j = 0; j < n; ++j) {
      x[j] += ak * p[std::size_t(j)];
      r[std::size_t(j)] -= ak * z[std::size_t(j)];
      rr[std::size_t(j)] -= ak * zz[std::size_t(j)];
    }
    ApplyDiagonalPreconditioner(n, r.data(), z.data(), sa);
    err = itol == 2 ? VectorNorm(n, z.data()) / bnrm : VectorNorm(n, r.data()) / bnrm;
    if (err <= tol) break;
  }
  if (iterOut) *iterOut = iter;
  if (errOut) *errOut = err;
}

namespace {
// Room for the off-diagonal elements of the normal matrix of a: each row of
// a of k elements adds at most k * k products, and never more than a dense
// m x m matrix holds.
long long SparseRowNormalRoom(const SparseRowMatrix& a, int m) {
  const int n = a.Rows();
  long long room = 0;
  for (int i = 0; i < n; ++i) {
    // A non-zero diagonal counts as one element. Rows of 2 and 3 elements need room for 4 + 9 =
    // 13, which for m = 3 is cut to the 6 off-diagonal places.
    const long long k =
        (a.sa[std::size_t(i)] != 0) + (a.ija[std::size_t(i) + 1] - a.ija[std::size_t(i)]);
    room += k * k;
  }
  return std::min(room, (long long)m * m - m);
}

SparseRowMatrix SparseRowNormal(const SparseRowMatrix& a, int m, long long room) {
  SparseRowMatrix t;
  t.sa.resize(a.sa.size());
  t.ija.resize(a.ija.size());
  // The product routine forms A * B^T, so passing the transpose of a twice yields a^T a.
  SparseTranspose(a.sa.data(), a.ija.data(), t.sa.data(), t.ija.data());
  SparseRowMatrix c;
  const std::size_t cap = std::size_t(m) + 1 + std::size_t(room);
  c.sa.assign(cap, 0.0);
  c.ija.assign(cap, 0);
  // Off-diagonal sums of magnitude 1e-5 or less are dropped, an absolute limit that does not
  // follow the scale of the matrix.
  SparseMultiplyTransposed(t.sa.data(), t.ija.data(), t.sa.data(), t.ija.data(), 1e-5, int(cap),
                           c.sa.data(), c.ija.data(), m);
  return c;
}

void SparseRowRhs(const SparseRowMatrix& g, int m, int rowsG, const double* d, double* b) {
  SparseRowMatrix t;
  t.sa.resize(g.sa.size());
  t.ija.resize(g.ija.size());
  SparseTranspose(g.sa.data(), g.ija.data(), t.sa.data(), t.ija.data());
  const int n = g.Rows();
  // Padded with zeros to the storage rows, so every row index in the transpose finds an element. m
  // may not exceed those storage rows.
  std::vector<double> dd(std::size_t(std::max(n, rowsG)), 0.0);
  std::copy(d, d + rowsG, dd.begin());
  SparseMultiplyVector(t.sa.data(), t.ija.data(), dd.data(), b, rowsG, m);
}
}  // namespace

void SolveDampedNormalEquations(const SparseRowMatrix& G, const SparseRowMatrix& D, int m,
                                int rowsG, int rowsD, double* x, const double* d) {
  (void)rowsD;
  // The rooms bound each product, and their sum, cut to a dense matrix, bounds the combined one.
  const long long roomG = SparseRowNormalRoom(G, m), roomD = SparseRowNormalRoom(D, m);
  const SparseRowMatrix gg = SparseRowNormal(G, m, roomG);
  const SparseRowMatrix dd = SparseRowNormal(D, m, roomD);
  std::vector<double> b(static_cast<std::size_t>(m));
  SparseRowRhs(G, m, rowsG, d, b.data());
  SparseRowMatrix a;
  const std::size_t cap =
      std::size_t(m) + 1 + std::size_t(std::min(roomG + roomD, (long long)m * m - m));
  a.sa.assign(cap, 0.0);
  a.ija.assign(cap, 0);
  SparseAdd(dd.sa.data(), dd.ija.data(), gg.sa.data(), gg.ija.data(), a.sa.data(), a.ija.data(),
            int(cap));
  int iter = 0;
  double err = 0;
  SolveBiConjugateGradient(a.ija.data(), a.sa.data(), m, b.data(), x, 1, 1e-6, 100000, &iter, &err);
}

void SolveNormalEquations(const SparseRowMatrix& G, int m, int rowsG, double* x, const double* d) {
  const SparseRowMatrix gg = SparseRowNormal(G, m, SparseRowNormalRoom(G, m));
  std::vector<double> b(static_cast<std::size_t>(m));
  SparseRowRhs(G, m, rowsG, d, b.data());
  int iter = 0;
  double err = 0;
  SolveBiConjugateGradient(gg.ija.data(), gg.sa.data(), m, b.data(), x, 1, 1e-6, 100000, &iter,
                           &err);
}

SparseRowBuilder::SparseRowBuilder(int n) : n_(n), rows_(static_cast<std::size_t>(n)) {}

void SparseRowBuilder::Add(int row, int col, double value) {
  // Elements outside the matrix are silently dropped. Repeated positions are accepted and summed
  // in Finish.
  if (row < 0 || row >= n_ || col < 0 || col >= n_) return;
  rows_[std::size_t(row)].push_back({col, value});
}

SparseRowMatrix SparseRowBuilder::Finish() {
  SparseRowMatrix a;
  // An upper bound, one slot per added element; diagonal and repeated elements need fewer, and the
  // arrays are cut down at the end.
  std::size_t len = std::size_t(n_) + 1;
  for (auto& r : rows_) len += r.size();
  a.sa.assign(len, 0.0);
  a.ija.assign(len, 0);
  a.ija[0] = n_ + 1;
  int free = n_ + 1;
  for (int i = 0; i < n_; ++i) {
    auto& r = rows_[std::size_t(i)];
    // Sorting brings equal columns together, so a repeat needs comparing only with the last slot
    // written.
    std::stable_sort(r.begin(), r.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [c, v] : r) {
      if (c == i) {
        a.sa[std::size_t(i)] += v;
      } else if (free > a.ija[std::size_t(i)] && a.ija[std::size_t(free) - 1] == c) {
        // Reached only when this row already owns a slot, so an equal column at the end of the
        // previous row is not merged. Adding (2, 1.0), (0, 5) and (2, 0.5) to row 0 gives the
        // diagonal 5 and one element 1.5.
        a.sa[std::size_t(free) - 1] += v;
      } else {
        a.sa[std::size_t(free)] = v;
        a.ija[std::size_t(free++)] = c;
      }
    }
    a.ija[std::size_t(i) + 1] = free;
  }
  a.sa.resize(static_cast<std::size_t>(free));
  a.ija.resize(static_cast<std::size_t>(free));
  a.ija[std::size_t(n_)] = free;
  a.sa[std::size_t(n_)] = 0;
  return a;
}
