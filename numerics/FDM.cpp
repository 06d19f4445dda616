#include "numerics/FDM.h"

#include "core/Vector.h"

#include <algorithm>
#include <cmath>
#include <omp.h>
#include <vector>

namespace {

// Chebyshev acceleration: 1 for the first unit, 1/(1 - rho^2/2) after it,
// then 1/(1 - rho^2/4 * omega) after every further unit.
class OmegaSchedule {
public:
  explicit OmegaSchedule(double rho) : q_(0.25 * rho * rho) {}
  double value() const { return omega_; }
  void advance() {
    omega_ = first_ ? 1.0 / (1.0 - 2.0 * q_) : 1.0 / (1.0 - q_ * omega_);
    first_ = false;
  }

private:
  double q_;
  double omega_ = 1.0;
  bool first_ = true;
};

}  // namespace

// ---------------------------------------------------------------- 1-D

int QZ_FDM1D::SolveSOR(int n, const double* a, const double* b, const double* c, const double* f,
                       double* u, double rho, double eps) {
  double anormf = 0.0;
  for (int k = 1; k <= n - 2; ++k) anormf += std::fabs(f[k]);
  if (anormf < 1e-50) return SolveSORNoSource(n, a, b, c, u, rho, eps);
  OmegaSchedule omega(rho);
  double anorm = 0.0;
  for (int it = 1; it <= limit_; ++it) {
    anorm = 0.0;
    for (int k = 1; k <= n - 2; ++k) {
      const double resid = a[k] * u[k + 1] + b[k] * u[k - 1] + c[k] * u[k] - f[k];
      anorm += std::fabs(resid);
      u[k] -= omega.value() * resid / c[k];
    }
    omega.advance();
    if (anorm < eps * anormf) return kConverged;
  }
  return anorm < anormf ? kLimitAcceptable : kNotConverged;
}

int QZ_FDM1D::SolveSORNoSource(int n, const double* a, const double* b, const double* c, double* u,
                               double rho, double eps) {
  OmegaSchedule omega(rho);
  double anorm = 0.0;
  for (int it = 1; it <= limit_; ++it) {
    anorm = 0.0;
    for (int k = 1; k <= n - 2; ++k) {
      const double resid = a[k] * u[k + 1] + b[k] * u[k - 1] + c[k] * u[k];
      anorm += std::fabs(resid);
      u[k] -= omega.value() * resid / c[k];
    }
    omega.advance();
    if (it >= 2 && anorm < eps) return kConverged;
  }
  return anorm < 1.0 ? kLimitAcceptable : kNotConverged;
}

bool QZ_FDM1D::SolveDirect(int n, const double* a, const double* b, const double* c,
                           const double* f, double* u) {
  if (n < 3) return true;
  const int m = n - 2;
  std::vector<double> cp(static_cast<std::size_t>(m)), dp(static_cast<std::size_t>(m));
  for (int i = 0; i < m; ++i) {
    const int k = i + 1;
    double rhs = f ? f[k] : 0.0;
    if (k == 1) rhs -= b[k] * u[0];
    if (k == n - 2) rhs -= a[k] * u[n - 1];
    const double denom = c[k] - (i > 0 ? b[k] * cp[std::size_t(i - 1)] : 0.0);
    if (!(std::fabs(denom) > 1e-300) || !std::isfinite(denom)) return false;
    cp[std::size_t(i)] = k == n - 2 ? 0.0 : a[k] / denom;
    dp[std::size_t(i)] = (rhs - (i > 0 ? b[k] * dp[std::size_t(i - 1)] : 0.0)) / denom;
  }
  for (int i = m - 1; i >= 0; --i)
    u[i + 1] = dp[std::size_t(i)] - (i < m - 1 ? cp[std::size_t(i)] * u[i + 2] : 0.0);
  return true;
}

void QZ_FDM1D::Gradient(int n, double dx, const double* u, double* g) {
  if (n < 2) return;
  for (int i = 1; i <= n - 2; ++i) g[i] = (u[i + 1] - u[i - 1]) * (0.5 / dx);
  g[0] = (u[1] - u[0]) / dx;
  g[n - 1] = (u[n - 1] - u[n - 2]) / dx;
}

// ---------------------------------------------------------------- 2-D

namespace {

// Grids at least this large relax on all threads; smaller ones do not repay
// starting them.
constexpr long kParallelPoints = 32768;

// Sums of |residual| are formed per row and added in row order, so the norm
// (and with it the iteration count) is the same on any number of threads.
double sumInOrder(const std::vector<double>& rows) {
  double s = 0.0;
  for (double r : rows) s += r;
  return s;
}

// One row of one odd-even pass (1 or 2): row i starts at j = 1 + ((i - 1) + (pass - 1)) mod 2.
template <bool WithSource>
double relaxRow2D(int i, int ny, int pass, double** a, double** b, double** c, double** d,
                  double** e, double** f, double** u, double omega) {
  double anorm = 0.0;
  const double *ai = a[i], *bi = b[i], *ci = c[i], *di = d[i], *ei = e[i];
  const double *up = u[i + 1], *um = u[i - 1];
  double* ui = u[i];
  for (int j = 1 + ((i - 1) + (pass - 1)) % 2; j <= ny - 2; j += 2) {
    double resid =
        ai[j] * up[j] + bi[j] * um[j] + ci[j] * ui[j + 1] + di[j] * ui[j - 1] + ei[j] * ui[j];
    if constexpr (WithSource) resid -= f[i][j];
    anorm += std::fabs(resid);
    ui[j] -= omega * resid / ei[j];
  }
  return anorm;
}

// Both passes of one iteration in one stream over the arrays. A point's four
// neighbours are of the other colour, so the second pass may follow the first
// one row behind: row i - 1 of pass 2 needs rows i - 2 .. i of pass 1, and row i
// of pass 1 reads pass-2 rows not yet updated. Each thread takes a block of rows;
// pass 2 of a block's first and last rows waits for its neighbours' pass 1.
// Every point gets the value of the two separate passes, and the norm (pass 1
// rows in order, then pass 2 rows) is the same on any number of threads.
template <bool WithSource>
double sweep2D(int nx, int ny, double** a, double** b, double** c, double** d, double** e,
               double** f, double** u, double w1, double w2, std::vector<double>& norm1,
               std::vector<double>& norm2) {
  const int rows = nx - 2;
  if (rows <= 0) return 0.0;
  const bool parallel = long(nx) * ny >= kParallelPoints;
#pragma omp parallel if (parallel)
  {
    const int threads = omp_get_num_threads(), t = omp_get_thread_num();
    const int first = 1 + int(long(rows) * t / threads);
    const int last = int(long(rows) * (t + 1) / threads);  // inclusive
    auto red = [&](int i) {
      norm1[i - 1] = relaxRow2D<WithSource>(i, ny, 1, a, b, c, d, e, f, u, w1);
    };
    auto black = [&](int i) {
      norm2[i - 1] = relaxRow2D<WithSource>(i, ny, 2, a, b, c, d, e, f, u, w2);
    };
    if (first <= last) {
      red(first);
      for (int i = first + 1; i <= last; ++i) {
        red(i);
        if (i - 1 > first) black(i - 1);
      }
    }
#pragma omp barrier
    if (first <= last) {
      black(first);
      if (last > first) black(last);
    }
  }
  return sumInOrder(norm1) + sumInOrder(norm2);
}

}  // namespace

int QZ_FDM2D::SolveSOR(int nx, int ny, double** a, double** b, double** c, double** d, double** e,
                       double** f, double** u, double rho, double eps) {
  double anormf = 0.0;
  for (int i = 1; i <= nx - 2; ++i)
    for (int j = 1; j <= ny - 2; ++j) anormf += std::fabs(f[i][j]);
  if (anormf < 1e-50) return SolveSORNoSource(nx, ny, a, b, c, d, e, u, rho, 1e-5);
  OmegaSchedule omega(rho);
  std::vector<double> norm1(std::max(0, nx - 2)), norm2(norm1.size());
  double anorm = 0.0;
  for (int it = 1; it <= limit_; ++it) {
    anorm = 0.0;
    const double w1 = omega.value();
    omega.advance();
    const double w2 = omega.value();
    omega.advance();
    anorm = sweep2D<true>(nx, ny, a, b, c, d, e, f, u, w1, w2, norm1, norm2);
    if (anorm < eps * anormf) return kConverged;
  }
  return anorm < anormf ? kLimitAcceptable : kNotConverged;
}

int QZ_FDM2D::SolveSORNoSource(int nx, int ny, double** a, double** b, double** c, double** d,
                               double** e, double** u, double rho, double eps) {
  OmegaSchedule omega(rho);
  std::vector<double> norm1(std::max(0, nx - 2)), norm2(norm1.size());
  double anorm = 0.0;
  for (int it = 1; it <= limit_; ++it) {
    anorm = 0.0;
    const double w1 = omega.value();
    omega.advance();
    const double w2 = omega.value();
    omega.advance();
    anorm = sweep2D<false>(nx, ny, a, b, c, d, e, nullptr, u, w1, w2, norm1, norm2);
    if (it >= 2 && anorm < eps) return kConverged;
    if (Cancelled()) return kCancelled;
  }
  return anorm < 1.0 ? kLimitAcceptable : kNotConverged;
}

void QZ_FDM2D::Gradient(int nx, int ny, double dx, double dy, double** u, QZ_Vector2D** g) {
  if (nx < 2 || ny < 2) return;
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) {
      double gx, gy;
      if (i == 0)
        gx = (u[1][j] - u[0][j]) / dx;
      else if (i == nx - 1)
        gx = (u[nx - 1][j] - u[nx - 2][j]) / dx;
      else
        gx = (u[i + 1][j] - u[i - 1][j]) * (0.5 / dx);
      if (j == 0)
        gy = (u[i][1] - u[i][0]) / dy;
      else if (j == ny - 1)
        gy = (u[i][ny - 1] - u[i][ny - 2]) / dy;
      else
        gy = (u[i][j + 1] - u[i][j - 1]) * (0.5 / dy);
      g[i][j].x = gx;
      g[i][j].y = gy;
    }
  }
}

// ---------------------------------------------------------------- 3-D

namespace {

inline double resid3D(int i, int j, int k, double*** a, double*** b, double*** c, double*** d,
                      double*** e, double*** f, double*** g, double*** u) {
  return a[i][j][k] * u[i + 1][j][k] + b[i][j][k] * u[i - 1][j][k] + c[i][j][k] * u[i][j + 1][k] +
         d[i][j][k] * u[i][j - 1][k] + e[i][j][k] * u[i][j][k + 1] + f[i][j][k] * u[i][j][k - 1] +
         g[i][j][k] * u[i][j][k];
}

}  // namespace

int QZ_FDM3D::SolveSOR(int nx, int ny, int nz, double*** a, double*** b, double*** c, double*** d,
                       double*** e, double*** f, double*** g, double*** h, double*** u,
                       double eps) {
  double anormf = 0.0;
  for (int i = 1; i <= nx - 2; ++i)
    for (int j = 1; j <= ny - 2; ++j)
      for (int k = 1; k <= nz - 2; ++k) anormf += std::fabs(h[i][j][k]);
  if (anormf < 1e-50) return SolveSORNoSource(nx, ny, nz, a, b, c, d, e, f, g, u, eps);
  OmegaSchedule omega(1.0 - 6.28 / nx);
  const size_t rowCount = size_t(std::max(0, nx - 2)) * std::max(0, ny - 2);
  std::vector<double> norm1(rowCount), norm2(rowCount);
  const bool parallel = long(nx) * ny * nz >= kParallelPoints;
  const int planes = nx - 2;
  double anorm = 0.0;
  // The start of k is shared by all rows of a plane and alternates by plane:
  // neighbours along i and k are of the other colour, those along j of the same
  // (each plane sweeps its rows in order). Both passes go in one stream, pass 2
  // one plane behind pass 1, planes in blocks per thread, as in two dimensions.
  auto plane = [&](int i, int pass, double w) {
    const int k0 = 1 + ((i - 1) + (pass - 1)) % 2;
    std::vector<double>& norm = pass == 1 ? norm1 : norm2;
    for (int j = 1; j <= ny - 2; ++j) {
      double rn = 0.0;
      for (int k = k0; k <= nz - 2; k += 2) {
        const double r = resid3D(i, j, k, a, b, c, d, e, f, g, u) - h[i][j][k];
        rn += std::fabs(r);
        u[i][j][k] -= w * r / g[i][j][k];
      }
      norm[size_t(i - 1) * (ny - 2) + (j - 1)] = rn;
    }
  };
  for (int it = 1; it <= limit_; ++it) {
    const double w1 = omega.value();
    omega.advance();
    const double w2 = omega.value();
    omega.advance();
    if (planes > 0) {
#pragma omp parallel if (parallel)
      {
        const int threads = omp_get_num_threads(), t = omp_get_thread_num();
        const int first = 1 + int(long(planes) * t / threads);
        const int last = int(long(planes) * (t + 1) / threads);
        if (first <= last) {
          plane(first, 1, w1);
          for (int i = first + 1; i <= last; ++i) {
            plane(i, 1, w1);
            if (i - 1 > first) plane(i - 1, 2, w2);
          }
        }
#pragma omp barrier
        if (first <= last) {
          plane(first, 2, w2);
          if (last > first) plane(last, 2, w2);
        }
      }
    }
    anorm = sumInOrder(norm1) + sumInOrder(norm2);
    if (anorm < eps * anormf) return kConverged;
  }
  return anorm < anormf ? kLimitAcceptable : kNotConverged;
}

namespace {

// One row of one pass (1 or 2) of the source-free 3-D sweep. Row r = (i - 1)
// (ny - 2) + (j - 1) starts at k = 1 + (pass - 1 + r) mod 2: the colours run on
// from row to row across planes.
double relaxRowNoSource3D(int i, int j, int pass, int rowsPerPlane, int nz, double*** a,
                          double*** b, double*** c, double*** d, double*** e, double*** f,
                          double*** g, double*** u, double omega) {
  const long r = long(i - 1) * rowsPerPlane + (j - 1);
  const double *ar = a[i][j], *br = b[i][j], *cr = c[i][j], *dr = d[i][j], *er = e[i][j],
               *fr = f[i][j], *gr = g[i][j];
  const double *uip = u[i + 1][j], *uim = u[i - 1][j], *ujp = u[i][j + 1], *ujm = u[i][j - 1];
  double* ur = u[i][j];
  double rn = 0.0;
  for (int k = 1 + int((pass - 1 + r) % 2); k <= nz - 2; k += 2) {
    const double res = ar[k] * uip[k] + br[k] * uim[k] + cr[k] * ujp[k] + dr[k] * ujm[k] +
                       er[k] * ur[k + 1] + fr[k] * ur[k - 1] + gr[k] * ur[k];
    rn += std::fabs(res);
    ur[k] -= omega * res / gr[k];
  }
  return rn;
}

}  // namespace

int QZ_FDM3D::SolveSORNoSource(int nx, int ny, int nz, double*** a, double*** b, double*** c,
                               double*** d, double*** e, double*** f, double*** g, double*** u,
                               double eps) {
  OmegaSchedule omega(1.0 - 6.28 / nx);
  const int planes = nx - 2, rowsPerPlane = ny - 2;
  const size_t rowCount = size_t(std::max(0, planes)) * std::max(0, rowsPerPlane);
  std::vector<double> norm1(rowCount), norm2(rowCount);
  const bool parallel = long(nx) * ny * nz >= kParallelPoints;
  auto pass = [&](int i, int j, int p, double w) {
    const double rn = relaxRowNoSource3D(i, j, p, rowsPerPlane, nz, a, b, c, d, e, f, g, u, w);
    (p == 1 ? norm1 : norm2)[size_t(i - 1) * rowsPerPlane + (j - 1)] = rn;
  };
  double anorm = 0.0;
  for (int it = 1; it <= limit_; ++it) {
    const double w1 = omega.value();
    omega.advance();
    const double w2 = omega.value();
    omega.advance();
    if (rowCount > 0) {
      if (rowsPerPlane % 2 == 1) {
        // Neighbours along i, j and k are all of the other colour: both passes
        // go in one stream, pass 2 one plane behind pass 1 (plane i - 1 of pass 2
        // needs planes i - 2 .. i of pass 1; plane i of pass 1 reads pass-2
        // values not yet updated). Planes in blocks per thread; pass 2 of a
        // block's first and last planes waits for the neighbours' pass 1.
        auto plane = [&](int i, int p, double w) {
          for (int j = 1; j <= rowsPerPlane; ++j) pass(i, j, p, w);
        };
#pragma omp parallel if (parallel)
        {
          const int threads = omp_get_num_threads(), t = omp_get_thread_num();
          const int first = 1 + int(long(planes) * t / threads);
          const int last = int(long(planes) * (t + 1) / threads);
          if (first <= last) {
            plane(first, 1, w1);
            for (int i = first + 1; i <= last; ++i) {
              plane(i, 1, w1);
              if (i - 1 > first) plane(i - 1, 2, w2);
            }
          }
#pragma omp barrier
          if (first <= last) {
            plane(first, 2, w2);
            if (last > first) plane(last, 2, w2);
          }
        }
      } else {
        // Neighbours along i share a colour (each pass is ordered along i),
        // those along j and k are of the other colour. Plane by plane, pass 2
        // of a plane follows its pass 1 one row behind; rows in blocks per
        // thread. Pass 2 of plane i reads only plane i's pass-1 values and the
        // pass-2 values of plane i - 1, and pass 1 of plane i + 1 touches no
        // value pass 2 of plane i reads or writes, so one barrier per plane
        // keeps the order of the separate passes.
#pragma omp parallel if (parallel)
        {
          const int threads = omp_get_num_threads(), t = omp_get_thread_num();
          const int first = 1 + int(long(rowsPerPlane) * t / threads);
          const int last = int(long(rowsPerPlane) * (t + 1) / threads);
          for (int i = 1; i <= planes; ++i) {
            if (first <= last) {
              pass(i, first, 1, w1);
              for (int j = first + 1; j <= last; ++j) {
                pass(i, j, 1, w1);
                if (j - 1 > first) pass(i, j - 1, 2, w2);
              }
            }
#pragma omp barrier
            if (first <= last) {
              pass(i, first, 2, w2);
              if (last > first) pass(i, last, 2, w2);
            }
          }
        }
      }
    }
    anorm = sumInOrder(norm1) + sumInOrder(norm2);
    if (it >= 2 && anorm < eps) return kConverged;
    if (Cancelled()) return kCancelled;
  }
  return anorm < 1.0 ? kLimitAcceptable : kNotConverged;
}

void QZ_FDM3D::Gradient(int nx, int ny, int nz, double dx, double dy, double dz, double*** u,
                        QZ_Vector3D*** g) {
  for (int i = 1; i <= nx - 2; ++i)
    for (int j = 1; j <= ny - 2; ++j)
      for (int k = 1; k <= nz - 2; ++k) {
        g[i][j][k].x = (u[i + 1][j][k] - u[i - 1][j][k]) * (0.5 / dx);
        g[i][j][k].y = (u[i][j + 1][k] - u[i][j - 1][k]) * (0.5 / dy);
        g[i][j][k].z = (u[i][j][k + 1] - u[i][j][k - 1]) * (0.5 / dz);
      }
}
