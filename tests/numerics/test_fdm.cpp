// Relaxation solvers against a direct solve of the same small system, their
// visiting orders, result codes, cancel flag, and the gradients.
#include "numerics/FDM.h"

#include "core/Vector.h"
#include "numerics/SumBelow.h"

#include <gtest/gtest.h>
#include <Eigen/Dense>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

struct Grid2 {
  int nx, ny;
  std::vector<std::vector<double>> v;
  std::vector<double*> rows;
  Grid2(int nx_, int ny_, double fill = 0.0)
      : nx(nx_), ny(ny_), v(nx_, std::vector<double>(ny_, fill)) {
    for (auto& r : v) rows.push_back(r.data());
  }
  double** p() { return rows.data(); }
};

struct Grid3 {
  int nx, ny, nz;
  std::vector<double> v;
  std::vector<double*> rows;
  std::vector<double**> planes;
  Grid3(int nx_, int ny_, int nz_, double fill = 0.0)
      : nx(nx_), ny(ny_), nz(nz_), v(size_t(nx_) * ny_ * nz_, fill) {
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) rows.push_back(&v[(size_t(i) * ny + j) * nz]);
    for (int i = 0; i < nx; ++i) planes.push_back(&rows[size_t(i) * ny]);
  }
  double*** p() { return planes.data(); }
};

// Implicit diffusion step coefficients: neighbours r_x, r_y, ..., diagonal -1 - 2 sum r,
// with a little randomness so the directions differ.
TEST(FDM1D, RelaxationMatchesDirectSolve) {
  const int n = 14;
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  std::vector<double> a(n), b(n), c(n), f(n), u(n, 0.0);
  for (int k = 0; k < n; ++k) {
    a[k] = 0.5 + 0.3 * u01(gen);
    b[k] = 0.5 + 0.3 * u01(gen);
    c[k] = -1.0 - a[k] - b[k];
    f[k] = u01(gen) - 0.5;
  }
  u[0] = 1.0;
  u[n - 1] = -2.0;
  Eigen::MatrixXd M = Eigen::MatrixXd::Zero(n - 2, n - 2);
  Eigen::VectorXd r(n - 2);
  for (int k = 1; k <= n - 2; ++k) {
    M(k - 1, k - 1) = c[k];
    r(k - 1) = f[k];
    if (k + 1 <= n - 2)
      M(k - 1, k) = a[k];
    else
      r(k - 1) -= a[k] * u[n - 1];
    if (k - 1 >= 1)
      M(k - 1, k - 2) = b[k];
    else
      r(k - 1) -= b[k] * u[0];
  }
  const Eigen::VectorXd x = M.lu().solve(r);
  QZ_FDM1D s;
  EXPECT_EQ(s.IterationLimit(), 50);
  EXPECT_EQ(
      s.SolveSOR(n, a.data(), b.data(), c.data(), f.data(), u.data(), std::cos(3.14 / n), 1e-8),
      QZ_FDM0D::kConverged);
  for (int k = 1; k <= n - 2; ++k) EXPECT_NEAR(u[k], x(k - 1), 1e-6);
  EXPECT_EQ(u[0], 1.0);
  EXPECT_EQ(u[n - 1], -2.0);
}

TEST(FDM2D, RelaxationMatchesDirectSolve) {
  const int nx = 9, ny = 7;
  Grid2 a(nx, ny), b(nx, ny), c(nx, ny), d(nx, ny), e(nx, ny), f(nx, ny), u(nx, ny);
  std::mt19937 gen(2);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      a.v[i][j] = 0.8 + 0.2 * u01(gen);
      b.v[i][j] = 0.8 + 0.2 * u01(gen);
      c.v[i][j] = 0.4 + 0.2 * u01(gen);
      d.v[i][j] = 0.4 + 0.2 * u01(gen);
      e.v[i][j] = -1.0 - a.v[i][j] - b.v[i][j] - c.v[i][j] - d.v[i][j];
      f.v[i][j] = u01(gen) - 0.5;
      if (i == 0 || j == 0 || i == nx - 1 || j == ny - 1) u.v[i][j] = std::sin(i + 2.0 * j);
    }
  const int m = (nx - 2) * (ny - 2);
  auto id = [&](int i, int j) { return (i - 1) * (ny - 2) + (j - 1); };
  Eigen::MatrixXd M = Eigen::MatrixXd::Zero(m, m);
  Eigen::VectorXd r(m);
  for (int i = 1; i <= nx - 2; ++i)
    for (int j = 1; j <= ny - 2; ++j) {
      const int row = id(i, j);
      M(row, row) = e.v[i][j];
      r(row) = f.v[i][j];
      struct N {
        int i, j;
        double coef;
      };
      for (N nb : {N{i + 1, j, a.v[i][j]}, N{i - 1, j, b.v[i][j]}, N{i, j + 1, c.v[i][j]},
                   N{i, j - 1, d.v[i][j]}}) {
        if (nb.i >= 1 && nb.i <= nx - 2 && nb.j >= 1 && nb.j <= ny - 2)
          M(row, id(nb.i, nb.j)) = nb.coef;
        else
          r(row) -= nb.coef * u.v[nb.i][nb.j];
      }
    }
  const Eigen::VectorXd x = M.lu().solve(r);
  const double q = 1.0;  // dx/dy
  const double rho = (std::cos(3.14 / nx) + q * q * std::cos(3.14 / ny)) / (1 + q * q);
  QZ_FDM2D s;
  EXPECT_EQ(s.IterationLimit(), 100);
  EXPECT_EQ(s.SolveSOR(nx, ny, a.p(), b.p(), c.p(), d.p(), e.p(), f.p(), u.p(), rho, 1e-11),
            QZ_FDM0D::kConverged);
  for (int i = 1; i <= nx - 2; ++i)
    for (int j = 1; j <= ny - 2; ++j) EXPECT_NEAR(u.v[i][j], x(id(i, j)), 1e-8);
}

struct System3 {
  int nx, ny, nz;
  Grid3 a, b, c, d, e, f, g, h, u;
  System3(int nx_, int ny_, int nz_, bool source, unsigned seed)
      : nx(nx_),
        ny(ny_),
        nz(nz_),
        a(nx_, ny_, nz_),
        b(nx_, ny_, nz_),
        c(nx_, ny_, nz_),
        d(nx_, ny_, nz_),
        e(nx_, ny_, nz_),
        f(nx_, ny_, nz_),
        g(nx_, ny_, nz_),
        h(nx_, ny_, nz_),
        u(nx_, ny_, nz_) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    for (size_t p = 0; p < u.v.size(); ++p) {
      a.v[p] = 0.5 + 0.2 * u01(gen);
      b.v[p] = 0.5 + 0.2 * u01(gen);
      c.v[p] = 0.5 + 0.2 * u01(gen);
      d.v[p] = 0.5 + 0.2 * u01(gen);
      e.v[p] = 0.5 + 0.2 * u01(gen);
      f.v[p] = 0.5 + 0.2 * u01(gen);
      g.v[p] = -1.0 - a.v[p] - b.v[p] - c.v[p] - d.v[p] - e.v[p] - f.v[p];
      h.v[p] = source ? u01(gen) - 0.5 : 0.0;
    }
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j)
        for (int k = 0; k < nz; ++k)
          if (i == 0 || j == 0 || k == 0 || i == nx - 1 || j == ny - 1 || k == nz - 1)
            u.p()[i][j][k] = std::cos(0.3 * i + 0.7 * j - 0.5 * k);
  }
  double residual(int i, int j, int k) {
    auto U = u.p();
    return a.p()[i][j][k] * U[i + 1][j][k] + b.p()[i][j][k] * U[i - 1][j][k] +
           c.p()[i][j][k] * U[i][j + 1][k] + d.p()[i][j][k] * U[i][j - 1][k] +
           e.p()[i][j][k] * U[i][j][k + 1] + f.p()[i][j][k] * U[i][j][k - 1] +
           g.p()[i][j][k] * U[i][j][k] - h.p()[i][j][k];
  }
};

TEST(FDM3D, RelaxationMatchesDirectSolve) {
  System3 s(7, 6, 5, true, 3);
  const int mx = s.nx - 2, my = s.ny - 2, mz = s.nz - 2, m = mx * my * mz;
  auto id = [&](int i, int j, int k) { return ((i - 1) * my + (j - 1)) * mz + (k - 1); };
  Eigen::MatrixXd M = Eigen::MatrixXd::Zero(m, m);
  Eigen::VectorXd r(m);
  for (int i = 1; i <= mx; ++i)
    for (int j = 1; j <= my; ++j)
      for (int k = 1; k <= mz; ++k) {
        const int row = id(i, j, k);
        M(row, row) = s.g.p()[i][j][k];
        r(row) = s.h.p()[i][j][k];
        struct N {
          int i, j, k;
          double coef;
        };
        const N nbs[6] = {{i + 1, j, k, s.a.p()[i][j][k]}, {i - 1, j, k, s.b.p()[i][j][k]},
                          {i, j + 1, k, s.c.p()[i][j][k]}, {i, j - 1, k, s.d.p()[i][j][k]},
                          {i, j, k + 1, s.e.p()[i][j][k]}, {i, j, k - 1, s.f.p()[i][j][k]}};
        for (const N& nb : nbs) {
          if (nb.i >= 1 && nb.i <= mx && nb.j >= 1 && nb.j <= my && nb.k >= 1 && nb.k <= mz)
            M(row, id(nb.i, nb.j, nb.k)) = nb.coef;
          else
            r(row) -= nb.coef * s.u.p()[nb.i][nb.j][nb.k];
        }
      }
  const Eigen::VectorXd x = M.lu().solve(r);
  QZ_FDM3D solver;
  EXPECT_EQ(solver.SolveSOR(s.nx, s.ny, s.nz, s.a.p(), s.b.p(), s.c.p(), s.d.p(), s.e.p(), s.f.p(),
                            s.g.p(), s.h.p(), s.u.p(), 1e-11),
            QZ_FDM0D::kConverged);
  for (int i = 1; i <= mx; ++i)
    for (int j = 1; j <= my; ++j)
      for (int k = 1; k <= mz; ++k) EXPECT_NEAR(s.u.p()[i][j][k], x(id(i, j, k)), 1e-8);
}

// After one iteration the points of the second pass whose remaining neighbour in
// the pass's own direction is a fixed boundary value satisfy their equation
// exactly only when the visiting order is the documented one.
TEST(FDMOrder, SecondPassPointsOfTheDocumentedOrderAreExactAfterOneIteration) {
  {  // 2-D odd-even: every point with i + j odd is relaxed last with fixed neighbours.
    const int nx = 8, ny = 7;
    Grid2 a(nx, ny, 1), b(nx, ny, 1), c(nx, ny, 1), d(nx, ny, 1), e(nx, ny, -5), f(nx, ny, 1),
        u(nx, ny, 0);
    QZ_FDM2D s;
    // rho = 0 keeps omega = 1; a huge eps returns after the first iteration.
    EXPECT_EQ(s.SolveSOR(nx, ny, a.p(), b.p(), c.p(), d.p(), e.p(), f.p(), u.p(), 0.0, 1e300),
              QZ_FDM0D::kConverged);
    for (int i = 1; i <= nx - 2; ++i)
      for (int j = 1; j <= ny - 2; ++j) {
        const double r =
            u.v[i + 1][j] + u.v[i - 1][j] + u.v[i][j + 1] + u.v[i][j - 1] - 5 * u.v[i][j] - 1;
        if ((i + j) % 2)
          EXPECT_NEAR(r, 0.0, 1e-14) << i << "," << j;
        else
          EXPECT_GT(std::fabs(r), 1e-6) << i << "," << j;
      }
  }
  {  // 3-D with source: pass 2 holds i + k odd; rows j = ny-2 have a boundary above.
    System3 s(6, 6, 7, true, 4);
    QZ_FDM3D solver;
    ASSERT_EQ(solver.SolveSOR(s.nx, s.ny, s.nz, s.a.p(), s.b.p(), s.c.p(), s.d.p(), s.e.p(),
                              s.f.p(), s.g.p(), s.h.p(), s.u.p(), 1e300),
              QZ_FDM0D::kConverged);
    const int j = s.ny - 2;
    int large = 0, others = 0;
    for (int i = 1; i <= s.nx - 2; ++i)
      for (int k = 1; k <= s.nz - 2; ++k) {
        // omega of pass 2 is 1/(1 - rho^2/2) = 1.0011 here, so "exact" means
        // a residual of 0.0011 times the one before the update.
        if ((i + k) % 2)
          EXPECT_LT(std::fabs(s.residual(i, j, k)), 3e-3) << i << "," << k;
        else
          large += std::fabs(s.residual(i, j, k)) > 1e-2, ++others;
      }
    EXPECT_GE(4 * large, 3 * others);  // the first-pass points are not relaxed last
  }
  {  // 3-D source-free: the k start alternates by row across planes; with an even
    // number of interior rows pass 2 holds j + k odd, and the last plane sees the boundary.
    System3 s(6, 6, 7, false, 5);
    QZ_FDM3D solver;
    std::atomic<bool> stop{true};
    solver.SetCancelFlag(&stop);  // ends the solve right after its first iteration
    ASSERT_EQ(solver.SolveSORNoSource(s.nx, s.ny, s.nz, s.a.p(), s.b.p(), s.c.p(), s.d.p(), s.e.p(),
                                      s.f.p(), s.g.p(), s.u.p(), 1e-5),
              QZ_FDM0D::kCancelled);
    const int i = s.nx - 2;
    int large = 0, others = 0;
    for (int j = 1; j <= s.ny - 2; ++j)
      for (int k = 1; k <= s.nz - 2; ++k) {
        if ((j + k) % 2)
          EXPECT_LT(std::fabs(s.residual(i, j, k)), 3e-3) << j << "," << k;
        else
          large += std::fabs(s.residual(i, j, k)) > 1e-2, ++others;
      }
    EXPECT_GE(4 * large, 3 * others);  // the first-pass points are not relaxed last
  }
}

TEST(FDMResult, CodesForNoInteriorLimitsAndDivergence) {
  // No interior points: source-free path, converged on the second iteration.
  {
    std::vector<double> a(2, 1), b(2, 1), c(2, -3), f(2, 5), u(2, 1);
    QZ_FDM1D s;
    EXPECT_EQ(s.SolveSOR(2, a.data(), b.data(), c.data(), f.data(), u.data(), 0.5, 1e-6),
              QZ_FDM0D::kConverged);
    Grid2 g(2, 5, 1.0);
    QZ_FDM2D s2;
    EXPECT_EQ(s2.SolveSOR(2, 5, g.p(), g.p(), g.p(), g.p(), g.p(), g.p(), g.p(), 0.5, 1e-6),
              QZ_FDM0D::kConverged);
  }
  // eps <= 0 never converges: after the limit the residual decides between 1 and 2.
  {
    const int n = 10;
    std::vector<double> a(n, 1), b(n, 1), c(n, -3), f(n, 1), u(n, 0);
    QZ_FDM1D s;
    EXPECT_EQ(s.SolveSOR(n, a.data(), b.data(), c.data(), f.data(), u.data(), 0.5, 0.0),
              QZ_FDM0D::kLimitAcceptable);
    // A diagonal far too small for the couplings diverges.
    std::vector<double> cw(n, -0.2), v(n, 0);
    EXPECT_EQ(s.SolveSOR(n, a.data(), b.data(), cw.data(), f.data(), v.data(), 0.5, 1e-6),
              QZ_FDM0D::kNotConverged);
  }
  // The 2-D source-free path stops at an absolute residual of 1e-5 whatever eps is.
  {
    const int nx = 12, ny = 12;
    Grid2 a(nx, ny, 1), e(nx, ny, -4.4), f(nx, ny, 0), u1(nx, ny, 0), u2(nx, ny, 0);
    for (int j = 0; j < ny; ++j) u1.v[0][j] = u2.v[0][j] = 1.0;
    QZ_FDM2D s;
    const int r1 = s.SolveSOR(nx, ny, a.p(), a.p(), a.p(), a.p(), e.p(), f.p(), u1.p(), 0.9, 1e-15);
    const int r2 = s.SolveSORNoSource(nx, ny, a.p(), a.p(), a.p(), a.p(), e.p(), u2.p(), 0.9, 1e-5);
    EXPECT_EQ(r1, QZ_FDM0D::kConverged);
    EXPECT_EQ(r1, r2);
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) ASSERT_EQ(u1.v[i][j], u2.v[i][j]);
  }
}

// Pending user input no longer ends a solve: only the caller's flag does, and it is
// reported as its own result, never as convergence or an iteration limit.
TEST(FDMCancel, FlagEndsSourceFreeSolveWithItsOwnResult) {
  const int nx = 10, ny = 10;
  Grid2 a(nx, ny, 1), e(nx, ny, -4.1), f(nx, ny, 0), u(nx, ny, 0);
  for (int j = 0; j < ny; ++j) u.v[0][j] = 1.0;
  std::atomic<bool> stop{false};
  QZ_FDM2D s;
  s.SetCancelFlag(&stop);
  EXPECT_EQ(s.SolveSOR(nx, ny, a.p(), a.p(), a.p(), a.p(), e.p(), f.p(), u.p(), 0.9, 1e-6),
            QZ_FDM0D::kConverged);
  stop = true;
  Grid2 v(nx, ny, 0);
  for (int j = 0; j < ny; ++j) v.v[0][j] = 1.0;
  EXPECT_EQ(s.SolveSOR(nx, ny, a.p(), a.p(), a.p(), a.p(), e.p(), f.p(), v.p(), 0.9, 1e-6),
            QZ_FDM0D::kCancelled);
  // Only the first iteration ran.
  EXPECT_NE(v.v[1][1], u.v[1][1]);

  System3 sys(5, 5, 5, false, 6);
  QZ_FDM3D s3;
  s3.SetCancelFlag(&stop);
  EXPECT_EQ(s3.SolveSOR(5, 5, 5, sys.a.p(), sys.b.p(), sys.c.p(), sys.d.p(), sys.e.p(), sys.f.p(),
                        sys.g.p(), sys.h.p(), sys.u.p(), 1e-5),
            QZ_FDM0D::kCancelled);
  stop = false;
  EXPECT_EQ(s3.SolveSOR(5, 5, 5, sys.a.p(), sys.b.p(), sys.c.p(), sys.d.p(), sys.e.p(), sys.f.p(),
                        sys.g.p(), sys.h.p(), sys.u.p(), 1e-5),
            QZ_FDM0D::kConverged);
}

TEST(FDMGradient, CentralInsideOneSidedAtEdges) {
  // u = x^2 + 3 y: central differences are exact inside; one-sided at the edges.
  const int nx = 6, ny = 5;
  const double dx = 0.5, dy = 0.25;
  Grid2 u(nx, ny);
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) u.v[i][j] = std::pow(i * dx, 2) + 3 * j * dy;
  std::vector<std::vector<QZ_Vector2D>> g(nx, std::vector<QZ_Vector2D>(ny));
  std::vector<QZ_Vector2D*> gr;
  for (auto& r : g) gr.push_back(r.data());
  QZ_FDM2D::Gradient(nx, ny, dx, dy, u.p(), gr.data());
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      const double x = i * dx;
      const double gx = i == 0 ? dx : i == nx - 1 ? (x * x - (x - dx) * (x - dx)) / dx : 2 * x;
      EXPECT_NEAR(g[i][j].x, gx, 1e-12);
      EXPECT_NEAR(g[i][j].y, 3.0, 1e-12);
    }
  std::vector<double> u1 = {0, 1, 4, 9, 16}, g1(5);
  QZ_FDM1D::Gradient(5, 1.0, u1.data(), g1.data());
  EXPECT_EQ(g1, (std::vector<double>{1, 2, 4, 6, 7}));

  Grid3 u3(4, 4, 4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) u3.p()[i][j][k] = 2.0 * i - j + 0.5 * k * k;
  std::vector<QZ_Vector3D> gv(64, QZ_Vector3D(-9, -9, -9));
  std::vector<QZ_Vector3D*> grow;
  std::vector<QZ_Vector3D**> gpl;
  for (int r = 0; r < 16; ++r) grow.push_back(&gv[r * 4]);
  for (int i = 0; i < 4; ++i) gpl.push_back(&grow[i * 4]);
  QZ_FDM3D::Gradient(4, 4, 4, 1.0, 1.0, 1.0, u3.p(), gpl.data());
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) {
        const QZ_Vector3D& v = gpl[i][j][k];
        const bool inner = i > 0 && j > 0 && k > 0 && i < 3 && j < 3 && k < 3;
        if (inner) {
          EXPECT_NEAR(v.x, 2.0, 1e-12);
          EXPECT_NEAR(v.y, -1.0, 1e-12);
          EXPECT_NEAR(v.z, double(k), 1e-12);
        } else {
          EXPECT_EQ(v.x, -9.0);  // boundary entries untouched
        }
      }
}

// The 3-D sweeps test their residual norm (row sums added in row order)
// against the convergence limit from the rows added in another order where
// rounding allows: the outcome must be that of the ordered sum for every
// limit, those within rounding of either sum included, and the ordered sum is
// formed only when the limit is that close.
TEST(FDMNorm, TestAgainstALimitGivesTheOrderedSumsOutcome) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<std::vector<double>> sets(8);
  for (int k = 0; k < 20000; ++k) sets[0].push_back(u01(gen));
  for (int k = 0; k < 5000; ++k) sets[1].push_back(std::pow(10.0, 40.0 * u01(gen) - 20.0));
  sets[2].push_back(1.0);  // in order the small values vanish beside the first
  for (int k = 0; k < 1000; ++k) sets[2].push_back(1e-16);
  sets[3].assign(100, 0.0);
  sets[4] = sets[0];
  sets[4][500] = std::nan("");
  sets[5] = sets[1];
  sets[5][10] = inf;
  for (int k = 1; k <= 100; ++k) sets[6].push_back(k * std::numeric_limits<double>::denorm_min());
  // sets[7] is empty.
  for (size_t n = 0; n < sets.size(); ++n) {
    const std::vector<double>& v = sets[n];
    double ordered = 0.0;
    for (double x : v) ordered += x;
    // Blocks of 97 values in order, the blocks' sums added last to first.
    std::vector<double> blocks;
    for (size_t b = 0; b < v.size(); b += 97) {
      double s = 0.0;
      for (size_t k = b; k < std::min(v.size(), b + 97); ++k) s += v[k];
      blocks.push_back(s);
    }
    double total = 0.0;
    for (size_t b = blocks.size(); b-- > 0;) total += blocks[b];
    if (n == 0 || n == 2) {
      EXPECT_NE(total, ordered) << n;  // the orders round differently
    }
    const double limits[] = {ordered,
                             std::nextafter(ordered, inf),
                             std::nextafter(ordered, -inf),
                             ordered * (1 + 1e-14),
                             ordered * (1 - 1e-14),
                             total,
                             std::nextafter(total, inf),
                             std::nextafter(total, -inf),
                             ordered * 2,
                             ordered / 2,
                             0.0,
                             -0.0,
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::max(),
                             inf,
                             -inf,
                             std::nan("")};
    for (double limit : limits) {
      int calls = 0;
      const bool below = lv::sums::OrderedSumBelow(total, v.size(), limit, [&] {
        ++calls;
        return ordered;
      });
      EXPECT_EQ(below, ordered < limit) << "set " << n << " limit " << limit;
      if (std::isnormal(ordered) && (limit == ordered * 2 || limit == ordered / 2)) {
        EXPECT_EQ(calls, 0) << "set " << n << " limit " << limit;
      }
    }
  }
}

}  // namespace
