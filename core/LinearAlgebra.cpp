/*
 * Solves small linear systems, inverts matrices and finds the principal values of 3 x 3 tensors,
 * working in arrays the caller owns. The cyclic solver runs the plain tridiagonal solver three
 * times and joins the answers through a 2 x 2 system. The tensor routine chains the Jacobi
 * iteration, the sort and a lower bound on the smaller values. The two Householder routines apply
 * the same reflections to different storage layouts. Nothing is kept between calls, and a failed
 * solve may leave its output partly written.
 */
#include "core/LinearAlgebra.h"

#include <cmath>
#include <utility>
#include <vector>

namespace QZ_Math {

// Forward elimination followed by back substitution, without row exchanges, so a zero pivot ends
// the solve even where the matrix has an inverse. With diagonal 2, 2, off-diagonals 1 and r = 3,
// 3, the forward pass gives u = 1.5, 1 and the backward pass 1, 1. u may be the same array as r,
// since r[j] is read before u[j] is written.
int SolveTridiagonal(const double* a, const double* b, const double* c, const double* r, double* u,
                     int n) {
  if (n < 1 || b[0] == 0) return 0;
  std::vector<double> gam(n);
  double bet = b[0];
  u[0] = r[0] / bet;
  for (int j = 1; j < n; ++j) {
    // Keeps the scaled super-diagonal for the backward pass; gam[0] stays unused.
    gam[j] = c[j - 1] / bet;
    bet = b[j] - a[j] * gam[j];
    if (bet == 0) return 0;
    u[j] = (r[j] - a[j] * u[j - 1]) / bet;
  }
  // Runs downwards because u[j] needs the final value of u[j + 1].
  for (int j = n - 2; j >= 0; --j) u[j] -= gam[j + 1] * u[j + 1];
  return 1;
}

// Moving the corner terms to the right side gives x = y - z1 * x[0] - z2 * x[n-1], where y solves
// the plain system. Rows 0 and n-1 of that equation form a 2 x 2 system for the two end values.
// The inner solver ignores a[0] and c[n-1], so the same arrays serve both. For n = 2 the corners
// add to the ordinary off-diagonals.
int SolveCyclicTridiagonal(const double* a, const double* b, const double* c, const double* r,
                           double* x, int n) {
  if (n < 2) return 0;
  // Two rank-one corrections (Woodbury): T z1 = c[n-1] e_last, T z2 = a[0] e_0.
  std::vector<double> e1(n, 0.0), e2(n, 0.0), z1(n), z2(n), y(n);
  e1[n - 1] = c[n - 1];
  e2[0] = a[0];
  if (!SolveTridiagonal(a, b, c, e1.data(), z1.data(), n)) return 0;
  if (!SolveTridiagonal(a, b, c, e2.data(), z2.data(), n)) return 0;
  if (!SolveTridiagonal(a, b, c, r, y.data(), n)) return 0;
  const double h00 = 1 + z1[0], h01 = z2[0], h10 = z1[n - 1], h11 = 1 + z2[n - 1];
  const double det = h00 * h11 - h01 * h10;
  if (det == 0) return 0;
  // s0 and s1 are x[0] and x[n-1] themselves, found by Cramer's rule.
  const double s0 = (h11 * y[0] - h01 * y[n - 1]) / det;
  const double s1 = (-h10 * y[0] + h00 * y[n - 1]) / det;
  // The first write to x: a failure above leaves it untouched, and r may share its storage.
  for (int i = 0; i < n; ++i) x[i] = y[i] - z1[i] * s0 - z2[i] * s1;
  return 1;
}

// Cramer's rule. x must not be b, because b[0] is still read after x[0] is written.
int Solve2x2(const double* m, const double* b, double* x) {
  const double det = m[0] * m[3] - m[1] * m[2];
  if (det == 0) return 0;
  x[0] = (b[0] * m[3] - m[1] * b[1]) / det;
  x[1] = (m[0] * b[1] - m[2] * b[0]) / det;
  return 1;
}

int InvertMatrix(double** a, int n) {
  if (n < 1) return 0;
  std::vector<int> indxc(n), indxr(n), ipiv(n, 0);
  for (int i = 0; i < n; ++i) {
    double big = 0;
    int irow = 0, icol = 0;
    for (int j = 0; j < n; ++j) {
      if (ipiv[j] == 1) continue;
      for (int k = 0; k < n; ++k) {
        if (ipiv[k] == 0) {
          // Starting from big = 0, the >= accepts even an all-zero remainder, which the pivot test
          // below then rejects.
          if (std::fabs(a[j][k]) >= big) {  // ties: the last one met wins
            big = std::fabs(a[j][k]);
            irow = j;
            icol = k;
          }
        } else if (ipiv[k] > 1) {
          return 0;
        }
      }
    }
    ++ipiv[icol];
    // Brings the pivot onto the diagonal by exchanging values, so the caller's row pointers stay
    // as they are.
    if (irow != icol)
      for (int l = 0; l < n; ++l) std::swap(a[irow][l], a[icol][l]);
    indxr[i] = irow;
    indxc[i] = icol;
    if (a[icol][icol] == 0) return 0;
    const double pivinv = 1.0 / a[icol][icol];
    // Putting 1 here before scaling lets the inverse grow in the place of the column being
    // cleared: a 1 x 1 matrix of 4 becomes 1, then 0.25.
    a[icol][icol] = 1.0;
    for (int l = 0; l < n; ++l) a[icol][l] *= pivinv;
    for (int ll = 0; ll < n; ++ll) {
      if (ll == icol) continue;
      const double dum = a[ll][icol];
      a[ll][icol] = 0;
      for (int l = 0; l < n; ++l) a[ll][l] -= a[icol][l] * dum;
    }
  }
  // A row exchange on the way in is a column exchange in the inverse, undone last to first.
  for (int l = n - 1; l >= 0; --l)
    if (indxr[l] != indxc[l])
      for (int k = 0; k < n; ++k) std::swap(a[k][indxr[l]], a[k][indxc[l]]);
  return 1;
}

bool HouseholderDecompose(float** A, float* x, float* b, int rows, int cols, float tolerance) {
  // The reflections index rows up to cols - 1: a wider than tall system would
  // read and write past the table.
  if (cols < 1 || rows < cols) return false;
  std::vector<float> w(rows, 0.0f);
  for (int i = 0; i < cols; ++i) {
    float s = 0;
    for (int j = i; j < rows; ++j) {
      // The small offset keeps the sum above zero for a column of zeros; the tolerance then
      // decides whether it passes.
      const float e = A[j][i] + 1e-6f;
      s += e * e;
    }
    float sigma = std::sqrt(s);
    // Giving sigma the sign of the diagonal keeps the ratio below from being negative, so adding 1
    // cancels no digits.
    if (!(A[i][i] > 0)) sigma = -sigma;
    if (std::fabs(sigma) < tolerance) return false;
    // Scaled so that w has squared length 2 and the reflection is I - w w^T. For a column 3, 4
    // sigma is 5, w is about 1.265, 0.632, and the column becomes -5, 0.
    w[i] = std::sqrt(A[i][i] / sigma + 1.0f);
    if (!(w[i] >= tolerance)) return false;  // also catches NaN
    for (int k = i + 1; k < rows; ++k) w[k] = A[k][i] / (sigma * w[i]);
    for (int l = i; l < cols; ++l) {
      float t = 0;
      for (int m = i; m < rows; ++m) t += w[m] * A[m][l];
      for (int m = i; m < rows; ++m) A[m][l] -= t * w[m];
    }
    float t = 0;
    // b gets the same reflection at once, so the reflections need not be stored.
    for (int m = i; m < rows; ++m) t += w[m] * b[m];
    for (int m = i; m < rows; ++m) b[m] -= t * w[m];
  }
  const int last = cols - 1;
  if (std::fabs(A[last][last]) < tolerance) return false;
  x[last] = b[last] / A[last][last];
  for (int u = cols - 2; u >= 0; --u) {
    if (std::fabs(rows * A[u][u]) < tolerance) return false;
    float sum = b[u];
    for (int k = u + 1; k < cols; ++k) sum -= A[u][k] * x[k];
    x[u] = sum / A[u][u];
  }
  return true;
}

int HouseholderLeastSquares(float* A, float* x, float* b, int n, int m, float tol, float* w) {
  if (!A || !x || !b || !w || m < 1 || n < m) return 0;
  // n is the row count and also the stride between columns.
  auto at = [A, n](int r, int c) -> float& { return A[static_cast<long>(c) * n + r]; };
  for (int i = 0; i < m; ++i) {
    float s = 0;
    for (int r = i; r < n; ++r) {
      const float e = at(r, i) + 1e-6f;
      s += e * e;
    }
    float sigma = std::sqrt(s);
    if (!(at(i, i) > 0)) sigma = -sigma;
    if (!(std::fabs(sigma) >= tol)) return 0;  // also catches NaN
    const float beta = static_cast<float>(std::sqrt(static_cast<double>(at(i, i) / sigma) + 1.0));
    if (!(beta >= tol)) return 0;
    w[i] = beta;
    for (int r = i + 1; r < n; ++r) w[r] = at(r, i) / (sigma * beta);
    for (int k = i; k < m; ++k) {
      float t = 0;
      for (int r = i; r < n; ++r) t += w[r] * at(r, k);
      for (int r = i; r < n; ++r) at(r, k) -= t * w[r];
    }
    float t = 0;
    for (int r = i; r < n; ++r) t += w[r] * b[r];
    for (int r = i; r < n; ++r) b[r] -= t * w[r];
  }
  const int last = m - 1;
  if (!(std::fabs(at(last, last)) >= tol)) return 0;
  x[last] = b[last] / at(last, last);
  for (int h = m - 2; h >= 0; --h) {
    float sum = 0;
    for (int c = h + 1; c < m; ++c) sum += x[c] * at(h, c);
    if (!(std::fabs(n * at(h, h)) >= tol)) return 0;
    x[h] = (b[h] - sum) / at(h, h);
  }
  return 1;
}

namespace {

// Equals g = c g - s h and h = s g + c h, because 1 - s * tau is c. Both old values are copied
// first, as each result needs them.
inline void JacobiRotate(double& g, double& h, double s, double tau) {
  const double gg = g, hh = h;
  g = gg - s * (hh + gg * tau);
  h = hh + s * (gg - hh * tau);
}

inline bool SameInFloat(double a, double b) {
  return static_cast<float>(a) == static_cast<float>(b);
}

}  // namespace

int Jacobi3(double a[3][3], double d[3], double v[3][3]) {
  double V[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // eigenvectors as columns while iterating
  // bw holds the diagonal from the start of the sweep and z the changes made during it; rebuilding
  // d from them limits rounding drift.
  double bw[3], z[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) bw[i] = d[i] = a[i][i];
  int nrot = 0;
  for (int sweep = 1; sweep <= 50; ++sweep) {
    const double sm = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
    if (sm == 0.0) break;
    const double tresh = sweep < 4 ? 0.0222 * sm : 0.0;
    for (int p = 0; p < 2; ++p) {
      for (int q = p + 1; q < 3; ++q) {
        const double g = 100.0 * std::fabs(a[p][q]);
        if (sweep > 4 && SameInFloat(std::fabs(d[p]) + g, std::fabs(d[p])) &&
            SameInFloat(std::fabs(d[q]) + g, std::fabs(d[q]))) {
          a[p][q] = 0.0;
        } else if (std::fabs(a[p][q]) > tresh) {
          double h = d[q] - d[p];
          double t;
          if (SameInFloat(std::fabs(h) + g, std::fabs(h))) {
            t = a[p][q] / h;
          } else {
            const double theta = 0.5 * h / a[p][q];
            // Takes the smaller root, so no rotation exceeds 45 degrees. Equal diagonals 2, 2 with
            // off-diagonal 1 give t = 1 and the values 1 and 3.
            t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
            if (theta < 0.0) t = -t;
          }
          const double c = 1.0 / std::sqrt(1 + t * t);
          const double s = t * c;
          const double tau = s / (1.0 + c);
          h = t * a[p][q];
          z[p] -= h;
          z[q] += h;
          d[p] -= h;
          d[q] += h;
          a[p][q] = 0.0;
          // The three loops together reach the one remaining off-diagonal pair through
          // upper-triangle elements only.
          for (int j = 0; j < p; ++j) JacobiRotate(a[j][p], a[j][q], s, tau);
          for (int j = p + 1; j < q; ++j) JacobiRotate(a[p][j], a[j][q], s, tau);
          for (int j = q + 1; j < 3; ++j) JacobiRotate(a[p][j], a[q][j], s, tau);
          for (int j = 0; j < 3; ++j) JacobiRotate(V[j][p], V[j][q], s, tau);
          ++nrot;
        }
      }
    }
    for (int p = 0; p < 3; ++p) {
      bw[p] += z[p];
      d[p] = bw[p];
      z[p] = 0.0;
    }
  }
  // Largest first (strict comparisons keep equal values in order), then the other two.
  int order[3] = {0, 1, 2};
  int k = 0;
  if (d[1] > d[k]) k = 1;
  if (d[2] > d[k]) k = 2;
  std::swap(order[0], order[k]);
  if (d[order[2]] > d[order[1]]) std::swap(order[1], order[2]);
  const double dd[3] = {d[order[0]], d[order[1]], d[order[2]]};
  for (int r = 0; r < 3; ++r) {
    d[r] = dd[r];
    for (int j = 0; j < 3; ++j) v[r][j] = V[j][order[r]];
  }
  return nrot;
}

void SortEigen(double* d, double (*v)[3], int n) {
  if (n < 1 || n > 3) return;  // the table has three columns
  for (int i = 0; i < n - 1; ++i) {
    int k = i;
    double p = d[i];
    for (int j = i + 1; j < n; ++j)
      if (d[j] >= p) p = d[k = j];
    if (k != i) {
      d[k] = d[i];
      d[i] = p;
      for (int j = 0; j < n; ++j) std::swap(v[j][i], v[j][k]);
    }
  }
}

// Only the values are kept; the vectors are dropped and t[3] to t[5] stay as given. With t0 = 500
// the lower bound is 0.05, so a third value of -3 becomes 0.05.
void PrincipalValues3(double* t) {
  double a[3][3] = {{t[0], t[3], t[4]}, {t[3], t[1], t[5]}, {t[4], t[5], t[2]}};
  double d[3], v[3][3];
  Jacobi3(a, d, v);
  SortEigen(d, v, 3);
  t[0] = d[0];
  t[1] = d[1];
  t[2] = d[2];
  const double floor = 0.0001 * t[0];
  if (t[1] < floor) t[1] = floor;
  if (t[2] < floor) t[2] = floor;
}

}  // namespace QZ_Math
