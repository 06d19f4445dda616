// The relaxation solvers on all threads against one thread: the same result
// code and the very same solution (each sweep's points are independent, and the
// residual norm is summed in row order whatever the thread count).
#include "numerics/FDM.h"
#include "platform/Log.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <omp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Field3 {
  std::vector<double> v;
  std::vector<double*> rows;
  std::vector<double**> planes;
  Field3(int nx, int ny, int nz, double fill) : v(size_t(nx) * ny * nz, fill) {
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) rows.push_back(&v[(size_t(i) * ny + j) * nz]);
    for (int i = 0; i < nx; ++i) planes.push_back(&rows[size_t(i) * ny]);
  }
  double*** p() { return planes.data(); }
};

void randomise(std::vector<double>& v, unsigned seed, double lo, double hi) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  for (auto& x : v) x = u(gen);
}

// Runs `solve` on one thread and on two, each on its own copy of the start values.
// Strongly dominant systems converge in a few sweeps: every sweep must agree, and
// a busy machine makes each parallel sweep wait for its slowest thread.
void expectSameOnAllThreads(const std::function<int(std::vector<double>& u)>& solve,
                            const std::vector<double>& start, const char* label) {
  std::vector<double> serial = start, parallel = start;
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  const int codeSerial = solve(serial);
  omp_set_num_threads(2);  // two uneven halves of the rows; few, for busy test machines
  const int codeParallel = solve(parallel);
  omp_set_num_threads(threads);
  EXPECT_EQ(codeSerial, codeParallel) << label;
  EXPECT_TRUE(serial == parallel) << label;
}

TEST(FdmParallel, TwoDimensionalSweepsGiveTheSerialSolution) {
  for (bool source : {true, false}) {
    const int nx = 251, ny = 150;
    const size_t n = size_t(nx) * ny;
    std::vector<double> A(n), E(n), F(n), U(n);
    randomise(A, 1, 0.2, 0.3);
    randomise(E, 2, -8.0, -6.0);  // strongly dominant: a few sweeps converge
    randomise(F, 3, 0.5, 1.0);
    randomise(U, 4, -1.0, 1.0);
    auto rows = [&](std::vector<double>& v) {
      std::vector<double*> r(nx);
      for (int i = 0; i < nx; ++i) r[i] = &v[size_t(i) * ny];
      return r;
    };
    auto ra = rows(A), re = rows(E), rf = rows(F);
    expectSameOnAllThreads(
        [&](std::vector<double>& u) {
          auto ru = rows(u);
          QZ_FDM2D s;
          double** a = ra.data();
          return source
                     ? s.SolveSOR(nx, ny, a, a, a, a, re.data(), rf.data(), ru.data(), 0.99, 1e-9)
                     : s.SolveSORNoSource(nx, ny, a, a, a, a, re.data(), ru.data(), 0.99, 1e-9);
        },
        U, source ? "2-D with source" : "2-D without source");
  }
}

TEST(FdmParallel, ThreeDimensionalSweepsGiveTheSerialSolution) {
  // ny - 2 odd and even: the source-free colouring runs on across planes.
  const int shapes[][3] = {{10, 65, 61}, {10, 66, 60}};
  for (const auto& sh : shapes) {
    for (bool source : {true, false}) {
      const int nx = sh[0], ny = sh[1], nz = sh[2];
      Field3 A(nx, ny, nz, 0), G(nx, ny, nz, 0), H(nx, ny, nz, 0);
      randomise(A.v, 5, 0.13, 0.16);
      randomise(G.v, 6, -8.0, -6.0);
      randomise(H.v, 7, 0.1, 1.0);
      std::vector<double> start(A.v.size());
      randomise(start, 8, -1.0, 1.0);
      expectSameOnAllThreads(
          [&](std::vector<double>& u) {
            Field3 U(nx, ny, nz, 0);
            U.v.swap(u);
            // The row tables point into the swapped-in storage.
            Field3 view(nx, ny, nz, 0);
            for (int i = 0; i < nx; ++i)
              for (int j = 0; j < ny; ++j)
                view.rows[size_t(i) * ny + j] = &U.v[(size_t(i) * ny + j) * nz];
            QZ_FDM3D s;
            double*** a = A.p();
            const int code =
                source ? s.SolveSOR(nx, ny, nz, a, a, a, a, a, a, G.p(), H.p(), view.p(), 1e-9)
                       : s.SolveSORNoSource(nx, ny, nz, a, a, a, a, a, a, G.p(), view.p(), 1e-9);
            U.v.swap(u);
            return code;
          },
          start, source ? "3-D with source" : "3-D without source");
    }
  }
}

// The former 2-D solver with its two separate passes per iteration, written out
// as the reference of the one-stream sweep.
int formerSolve2D(int nx, int ny, double** a, double** e, double** f, double** u, double rho,
                  double eps, int limit) {
  double anormf = 0.0;
  for (int i = 1; i <= nx - 2; ++i)
    for (int j = 1; j <= ny - 2; ++j) anormf += std::fabs(f[i][j]);
  const double q = 0.25 * rho * rho;
  double omega = 1.0, anorm = 0.0;
  bool first = true;
  for (int it = 1; it <= limit; ++it) {
    anorm = 0.0;
    for (int pass = 1; pass <= 2; ++pass) {
      for (int i = 1; i <= nx - 2; ++i)
        for (int j = 1 + ((i - 1) + (pass - 1)) % 2; j <= ny - 2; j += 2) {
          const double resid = a[i][j] * u[i + 1][j] + a[i][j] * u[i - 1][j] +
                               a[i][j] * u[i][j + 1] + a[i][j] * u[i][j - 1] + e[i][j] * u[i][j] -
                               f[i][j];
          anorm += std::fabs(resid);
          u[i][j] -= omega * resid / e[i][j];
        }
      omega = first ? 1.0 / (1.0 - 2.0 * q) : 1.0 / (1.0 - q * omega);
      first = false;
    }
    if (anorm < eps * anormf) return QZ_FDM0D::kConverged;
  }
  return anorm < anormf ? QZ_FDM0D::kLimitAcceptable : QZ_FDM0D::kNotConverged;
}

TEST(FdmParallel, OneStreamSweepEqualsTwoSeparatePasses) {
  // Small grids run on one thread, large ones on two: both against the former passes.
  for (int nx : {7, 40, 251}) {
    const int ny = nx == 251 ? 150 : nx + 3;
    const size_t n = size_t(nx) * ny;
    std::vector<double> A(n), E(n), F(n), U(n);
    randomise(A, 11, 0.2, 0.3);
    randomise(E, 12, -8.0, -6.0);
    randomise(F, 13, 0.5, 1.0);
    randomise(U, 14, -1.0, 1.0);
    auto rows = [&](std::vector<double>& v) {
      std::vector<double*> r(nx);
      for (int i = 0; i < nx; ++i) r[i] = &v[size_t(i) * ny];
      return r;
    };
    auto ra = rows(A), re = rows(E), rf = rows(F);
    std::vector<double> former = U, now = U;
    auto rfo = rows(former), rno = rows(now);
    QZ_FDM2D s;
    const int threads = omp_get_max_threads();
    omp_set_num_threads(2);
    const int code = s.SolveSOR(nx, ny, ra.data(), ra.data(), ra.data(), ra.data(), re.data(),
                                rf.data(), rno.data(), 0.5, 1e-8);
    omp_set_num_threads(threads);
    EXPECT_EQ(code, formerSolve2D(nx, ny, ra.data(), re.data(), rf.data(), rfo.data(), 0.5, 1e-8,
                                  s.IterationLimit()))
        << nx;
    EXPECT_TRUE(now == former) << nx;
  }
}

// The former 3-D solver with a source, two separate passes per iteration.
int formerSolve3D(int nx, int ny, int nz, double*** a, double*** g, double*** h, double*** u,
                  double eps, int limit) {
  double anormf = 0.0;
  for (int i = 1; i <= nx - 2; ++i)
    for (int j = 1; j <= ny - 2; ++j)
      for (int k = 1; k <= nz - 2; ++k) anormf += std::fabs(h[i][j][k]);
  const double rho = 1.0 - 6.28 / nx, q = 0.25 * rho * rho;
  double omega = 1.0, anorm = 0.0;
  bool first = true;
  for (int it = 1; it <= limit; ++it) {
    anorm = 0.0;
    for (int pass = 1; pass <= 2; ++pass) {
      for (int i = 1; i <= nx - 2; ++i)
        for (int j = 1; j <= ny - 2; ++j)
          for (int k = 1 + ((i - 1) + (pass - 1)) % 2; k <= nz - 2; k += 2) {
            const double r = a[i][j][k] * u[i + 1][j][k] + a[i][j][k] * u[i - 1][j][k] +
                             a[i][j][k] * u[i][j + 1][k] + a[i][j][k] * u[i][j - 1][k] +
                             a[i][j][k] * u[i][j][k + 1] + a[i][j][k] * u[i][j][k - 1] +
                             g[i][j][k] * u[i][j][k] - h[i][j][k];
            anorm += std::fabs(r);
            u[i][j][k] -= omega * r / g[i][j][k];
          }
      omega = first ? 1.0 / (1.0 - 2.0 * q) : 1.0 / (1.0 - q * omega);
      first = false;
    }
    if (anorm < eps * anormf) return QZ_FDM0D::kConverged;
  }
  return anorm < anormf ? QZ_FDM0D::kLimitAcceptable : QZ_FDM0D::kNotConverged;
}

TEST(FdmParallel, OneStreamSweepEqualsTwoSeparatePassesIn3D) {
  const int shapes[][3] = {{6, 7, 8}, {10, 65, 61}};  // one thread, then two
  for (const auto& sh : shapes) {
    const int nx = sh[0], ny = sh[1], nz = sh[2];
    Field3 A(nx, ny, nz, 0), G(nx, ny, nz, 0), H(nx, ny, nz, 0), U(nx, ny, nz, 0), V(nx, ny, nz, 0);
    randomise(A.v, 21, 0.13, 0.16);
    randomise(G.v, 22, -8.0, -6.0);
    randomise(H.v, 23, 0.1, 1.0);
    randomise(U.v, 24, -1.0, 1.0);
    V.v = U.v;
    QZ_FDM3D s;
    const int threads = omp_get_max_threads();
    omp_set_num_threads(2);
    double*** a = A.p();
    const int code = s.SolveSOR(nx, ny, nz, a, a, a, a, a, a, G.p(), H.p(), U.p(), 1e-8);
    omp_set_num_threads(threads);
    EXPECT_EQ(code, formerSolve3D(nx, ny, nz, a, G.p(), H.p(), V.p(), 1e-8, s.IterationLimit()));
    EXPECT_TRUE(U.v == V.v) << nx;
  }
}

// The former source-free 3-D solver: two separate passes per iteration, the
// colours running on from row to row across planes.
int formerSolve3DNoSource(int nx, int ny, int nz, double*** a, double*** g, double*** u, double eps,
                          int limit) {
  const double rho = 1.0 - 6.28 / nx, q = 0.25 * rho * rho;
  double omega = 1.0, anorm = 0.0;
  bool first = true;
  for (int it = 1; it <= limit; ++it) {
    anorm = 0.0;
    for (int pass = 1; pass <= 2; ++pass) {
      for (int i = 1; i <= nx - 2; ++i)
        for (int j = 1; j <= ny - 2; ++j) {
          const long row = long(i - 1) * (ny - 2) + (j - 1);
          double rn = 0.0;
          for (int k = 1 + int((pass - 1 + row) % 2); k <= nz - 2; k += 2) {
            const double r = a[i][j][k] * u[i + 1][j][k] + a[i][j][k] * u[i - 1][j][k] +
                             a[i][j][k] * u[i][j + 1][k] + a[i][j][k] * u[i][j - 1][k] +
                             a[i][j][k] * u[i][j][k + 1] + a[i][j][k] * u[i][j][k - 1] +
                             g[i][j][k] * u[i][j][k];
            rn += std::fabs(r);
            u[i][j][k] -= omega * r / g[i][j][k];
          }
          anorm += rn;
        }
      omega = first ? 1.0 / (1.0 - 2.0 * q) : 1.0 / (1.0 - q * omega);
      first = false;
    }
    if (it >= 2 && anorm < eps) return QZ_FDM0D::kConverged;
  }
  return anorm < 1.0 ? QZ_FDM0D::kLimitAcceptable : QZ_FDM0D::kNotConverged;
}

TEST(FdmParallel, SourceFreeOneStreamSweepEqualsTwoSeparatePassesIn3D) {
  // ny - 2 odd (planes in blocks) and even (rows in blocks); small shapes run on
  // one thread, large ones on two, some with fewer planes or rows than threads.
  struct Case {
    int nx, ny, nz, threads;
    double eps;
  };
  const Case cases[] = {{6, 7, 8, 1, 1e-8},    {5, 8, 9, 1, 1e-8},    {10, 65, 61, 2, 1e-8},
                        {10, 66, 60, 2, 1e-8}, {4, 130, 70, 3, 1e-8}, {12, 4, 700, 3, 0.0}};
  for (const Case& cs : cases) {
    const int nx = cs.nx, ny = cs.ny, nz = cs.nz;
    Field3 A(nx, ny, nz, 0), G(nx, ny, nz, 0), U(nx, ny, nz, 0), V(nx, ny, nz, 0);
    randomise(A.v, 31, 0.13, 0.16);
    randomise(G.v, 32, -8.0, -6.0);
    randomise(U.v, 34, -1.0, 1.0);
    V.v = U.v;
    QZ_FDM3D s;
    const int threads = omp_get_max_threads();
    omp_set_num_threads(cs.threads);
    double*** a = A.p();
    const int code = s.SolveSORNoSource(nx, ny, nz, a, a, a, a, a, a, G.p(), U.p(), cs.eps);
    omp_set_num_threads(threads);
    EXPECT_EQ(code, formerSolve3DNoSource(nx, ny, nz, a, G.p(), V.p(), cs.eps, s.IterationLimit()))
        << nx << "x" << ny << "x" << nz;
    EXPECT_TRUE(U.v == V.v) << nx << "x" << ny << "x" << nz;
  }
}

// Any team size, more threads than chunks or cores included (the sweep hands
// chunks to whichever thread asks and has no barriers): every solver gives the
// former two-pass result bit for bit, with the same result code, also when the
// full iteration limit runs (eps 0).
TEST(FdmParallel, EveryTeamSizeGivesTheFormerSolution) {
  struct Case {
    const char* kind;  // "2d", "3d" (with source), "3d0" (source-free)
    int nx, ny, nz;
    double eps;
  };
  const Case cases[] = {{"2d", 200, 171, 0, 1e-9}, {"2d", 230, 150, 0, 0.0},
                        {"3d", 34, 33, 31, 1e-9},  {"3d", 20, 41, 43, 0.0},
                        {"3d0", 34, 33, 31, 1e-9}, {"3d0", 34, 34, 30, 1e-9},
                        {"3d0", 20, 42, 41, 0.0},  {"3d0", 20, 41, 42, 0.0}};
  const int teams[] = {1, 3, 8, 16};
  const int threads = omp_get_max_threads();
  for (const Case& cs : cases) {
    const int nx = cs.nx, ny = cs.ny, nz = std::max(cs.nz, 1);
    Field3 A(nx, ny, nz, 0), G(nx, ny, nz, 0), H(nx, ny, nz, 0), U(nx, ny, nz, 0);
    randomise(A.v, 41, 0.13, 0.16);
    randomise(G.v, 42, -8.0, -6.0);
    randomise(H.v, 43, 0.1, 1.0);
    randomise(U.v, 44, -1.0, 1.0);
    const std::string kind = cs.kind;
    // 2-D grids are the one plane of nz = 1, as rows of ny values.
    auto rows2 = [&](std::vector<double>& v) {
      std::vector<double*> r(static_cast<size_t>(nx));
      for (int i = 0; i < nx; ++i) r[size_t(i)] = &v[size_t(i) * ny];
      return r;
    };
    std::vector<double> ref = U.v;
    int refCode = 0;
    QZ_FDM3D s3;
    QZ_FDM2D s2;
    {
      if (kind == "2d") {
        auto a = rows2(A.v), e = rows2(G.v), f = rows2(H.v), u = rows2(ref);
        refCode = formerSolve2D(nx, ny, a.data(), e.data(), f.data(), u.data(), 0.97, cs.eps,
                                s2.IterationLimit());
      } else {
        Field3 R(nx, ny, nz, 0);
        R.v = ref;
        refCode = kind == "3d" ? formerSolve3D(nx, ny, nz, A.p(), G.p(), H.p(), R.p(), cs.eps,
                                               s3.IterationLimit())
                               : formerSolve3DNoSource(nx, ny, nz, A.p(), G.p(), R.p(), cs.eps,
                                                       s3.IterationLimit());
        ref = R.v;
      }
    }
    for (int team : teams) {
      omp_set_num_threads(team);
      int code = -1;
      std::vector<double> got = U.v;
      if (kind == "2d") {
        auto a = rows2(A.v), e = rows2(G.v), f = rows2(H.v), u = rows2(got);
        code = s2.SolveSOR(nx, ny, a.data(), a.data(), a.data(), a.data(), e.data(), f.data(),
                           u.data(), 0.97, cs.eps);
      } else {
        Field3 W(nx, ny, nz, 0);
        W.v = got;
        double*** a = A.p();
        code = kind == "3d"
                   ? s3.SolveSOR(nx, ny, nz, a, a, a, a, a, a, G.p(), H.p(), W.p(), cs.eps)
                   : s3.SolveSORNoSource(nx, ny, nz, a, a, a, a, a, a, G.p(), W.p(), cs.eps);
        got = W.v;
      }
      EXPECT_EQ(code, refCode) << kind << " " << nx << "x" << ny << "x" << nz << " team " << team;
      EXPECT_TRUE(got == ref) << kind << " " << nx << "x" << ny << "x" << nz << " team " << team;
    }
    omp_set_num_threads(threads);
  }
}

// Two separate passes per iteration with seven coefficient grids of their own
// (co[0 .. 5] the neighbours i+1, i-1, j+1, j-1, k+1, k-1, co[6] the centre);
// a null h is the source-free solver with its colours running on across planes.
int plainSolve3D(int nx, int ny, int nz, double*** const* co, double*** h, double*** u, double eps,
                 int limit) {
  double anormf = 0.0;
  if (h)
    for (int i = 1; i <= nx - 2; ++i)
      for (int j = 1; j <= ny - 2; ++j)
        for (int k = 1; k <= nz - 2; ++k) anormf += std::fabs(h[i][j][k]);
  const double rho = 1.0 - 6.28 / nx, q = 0.25 * rho * rho;
  double omega = 1.0, anorm = 0.0;
  bool first = true;
  for (int it = 1; it <= limit; ++it) {
    anorm = 0.0;
    for (int pass = 1; pass <= 2; ++pass) {
      for (int i = 1; i <= nx - 2; ++i)
        for (int j = 1; j <= ny - 2; ++j) {
          const long row = long(i - 1) * (ny - 2) + (j - 1);
          const int k0 = h ? 1 + ((i - 1) + (pass - 1)) % 2 : 1 + int((pass - 1 + row) % 2);
          for (int k = k0; k <= nz - 2; k += 2) {
            double r = co[0][i][j][k] * u[i + 1][j][k] + co[1][i][j][k] * u[i - 1][j][k] +
                       co[2][i][j][k] * u[i][j + 1][k] + co[3][i][j][k] * u[i][j - 1][k] +
                       co[4][i][j][k] * u[i][j][k + 1] + co[5][i][j][k] * u[i][j][k - 1] +
                       co[6][i][j][k] * u[i][j][k];
            if (h) r -= h[i][j][k];
            anorm += std::fabs(r);
            u[i][j][k] -= omega * r / co[6][i][j][k];
          }
        }
      omega = first ? 1.0 / (1.0 - 2.0 * q) : 1.0 / (1.0 - q * omega);
      first = false;
    }
    if (h ? anorm < eps * anormf : it >= 2 && anorm < eps) return QZ_FDM0D::kConverged;
  }
  return anorm < (h ? anormf : 1.0) ? QZ_FDM0D::kLimitAcceptable : QZ_FDM0D::kNotConverged;
}

TEST(FdmParallel, ThreeDimensionalSweepsTakeEachCoefficientGridAsGiven) {
  // Seven coefficient grids of different values; "shared" passes the first
  // grid for a and b, and the third grid's rows for d through a table of its
  // own (the same rows, another table). Rows per plane odd and even.
  struct Case {
    bool source, shared;
    int nx, ny, nz;
  };
  const Case cases[] = {{true, false, 34, 33, 31},
                        {true, true, 34, 34, 30},
                        {false, false, 34, 33, 31},
                        {false, true, 34, 34, 30},
                        {false, false, 20, 42, 41}};
  const int threads = omp_get_max_threads();
  for (const Case& cs : cases) {
    const int nx = cs.nx, ny = cs.ny, nz = cs.nz;
    std::vector<Field3> grids;
    for (int n = 0; n < 8; ++n) grids.emplace_back(nx, ny, nz, 0);
    for (int n = 0; n < 6; ++n) randomise(grids[size_t(n)].v, 60u + unsigned(n), 0.05, 0.25);
    randomise(grids[6].v, 66, -8.0, -6.0);
    randomise(grids[7].v, 67, 0.1, 1.0);
    std::vector<double*> sameRows = grids[2].rows;
    std::vector<double**> samePlanes(static_cast<size_t>(nx));
    for (int i = 0; i < nx; ++i) samePlanes[size_t(i)] = &sameRows[size_t(i) * ny];
    double*** co[7];
    for (int n = 0; n < 7; ++n) co[n] = grids[size_t(n)].p();
    if (cs.shared) co[1] = co[0], co[3] = samePlanes.data();
    double*** h = cs.source ? grids[7].p() : nullptr;
    std::vector<double> start(grids[0].v.size());
    randomise(start, 68, -1.0, 1.0);
    Field3 R(nx, ny, nz, 0);
    R.v = start;
    QZ_FDM3D s;
    const int refCode = plainSolve3D(nx, ny, nz, co, h, R.p(), 0.0, s.IterationLimit());
    for (int team : {1, 3}) {
      omp_set_num_threads(team);
      Field3 W(nx, ny, nz, 0);
      W.v = start;
      const int code = cs.source ? s.SolveSOR(nx, ny, nz, co[0], co[1], co[2], co[3], co[4], co[5],
                                              co[6], h, W.p(), 0.0)
                                 : s.SolveSORNoSource(nx, ny, nz, co[0], co[1], co[2], co[3], co[4],
                                                      co[5], co[6], W.p(), 0.0);
      EXPECT_EQ(code, refCode) << nx << "x" << ny << "x" << nz << " team " << team;
      EXPECT_TRUE(W.v == R.v) << nx << "x" << ny << "x" << nz << " team " << team;
    }
    omp_set_num_threads(threads);
  }
}

// Seven coefficient grids of their own (a and b shared when `shared`) and a
// source, start values of u; the solve of one case by one solver.
struct Model3 {
  int nx, ny, nz;
  std::vector<Field3> grids;
  std::vector<double> start;
  double*** co[7];
  Model3(int x, int y, int z, bool shared, unsigned seed) : nx(x), ny(y), nz(z) {
    for (int n = 0; n < 8; ++n) grids.emplace_back(nx, ny, nz, 0);
    for (int n = 0; n < 6; ++n) randomise(grids[size_t(n)].v, seed + unsigned(n), 0.05, 0.25);
    randomise(grids[6].v, seed + 6, -8.0, -6.0);
    randomise(grids[7].v, seed + 7, 0.1, 1.0);
    for (int n = 0; n < 7; ++n) co[n] = grids[size_t(n)].p();
    if (shared) co[1] = co[0];
    start.resize(grids[0].v.size());
    randomise(start, seed + 8, -1.0, 1.0);
  }
  double*** h(bool source) { return source ? grids[7].p() : nullptr; }
  std::pair<int, std::vector<double>> plain(bool source, double eps) {
    Field3 R(nx, ny, nz, 0);
    R.v = start;
    const int code =
        plainSolve3D(nx, ny, nz, co, h(source), R.p(), eps, QZ_FDM3D().IterationLimit());
    return {code, R.v};
  }
  std::pair<int, std::vector<double>> solve(QZ_FDM3D& s, bool source, double eps) {
    Field3 W(nx, ny, nz, 0);
    W.v = start;
    const int code = source ? s.SolveSOR(nx, ny, nz, co[0], co[1], co[2], co[3], co[4], co[5],
                                         co[6], h(true), W.p(), eps)
                            : s.SolveSORNoSource(nx, ny, nz, co[0], co[1], co[2], co[3], co[4],
                                                 co[5], co[6], W.p(), eps);
    return {code, W.v};
  }
};

TEST(FdmParallel, ThreeDimensionalSweepsWithoutRoomForCopiesSolveInPlace) {
  // A copy limit of zero bytes: every solve runs on the grids in place, on one
  // thread and on three, and gives the plain passes' solution and code bit for
  // bit; the solver says so in the log once. A solve after the limit is lifted
  // makes its copies again and gives the same.
  struct Case {
    bool source;
    int nx, ny, nz;
    double eps;
  };
  const Case cases[] = {{true, 34, 33, 31, 0.0},
                        {true, 20, 41, 43, 1e-9},
                        {false, 34, 33, 31, 0.0},
                        {false, 34, 34, 30, 0.0},
                        {false, 20, 42, 41, 1e-9}};
  const int threads = omp_get_max_threads();
  for (const Case& cs : cases) {
    Model3 m(cs.nx, cs.ny, cs.nz, cs.source, 80);
    const auto ref = m.plain(cs.source, cs.eps);
    QZ_FDM3D s;
    const size_t former = QZ_FDM3D::SetCopyLimit(0);
    platform::LogRecorder log;
    for (int team : {1, 3}) {
      omp_set_num_threads(team);
      const auto got = m.solve(s, cs.source, cs.eps);
      EXPECT_EQ(got.first, ref.first) << cs.nx << "x" << cs.ny << "x" << cs.nz << " team " << team;
      EXPECT_TRUE(got.second == ref.second)
          << cs.nx << "x" << cs.ny << "x" << cs.nz << " team " << team;
    }
    QZ_FDM3D::SetCopyLimit(former);
    EXPECT_EQ(log.Entries().size(), 1u);
    EXPECT_TRUE(log.Contains("in place"));
    const auto copied = m.solve(s, cs.source, cs.eps);
    omp_set_num_threads(threads);
    EXPECT_EQ(copied.first, ref.first);
    EXPECT_TRUE(copied.second == ref.second);
    EXPECT_EQ(log.Entries().size(), 1u);
  }
}

TEST(FdmParallel, ThreeDimensionalCopiesThatCannotBeAllocatedGiveWayToInPlaceSolves) {
  // The address space held to a little more than the process uses: the
  // copies (nine grids of 100^3, 70 MB) fail to allocate part way, and the
  // solve runs in place with the plain passes' solution; the solver then makes
  // its copies once there is room again.
  //
  // Run alone in a process of its own: after other tests' threads, the
  // allocator retries a failed allocation in those threads' arenas, whose
  // reserved address space is already counted, and the copies then fit.
  if (!std::getenv("LV_FDM_ALLOC_ALONE")) {
    std::string filter =
        "--gtest_filter=FdmParallel."
        "ThreeDimensionalCopiesThatCannotBeAllocatedGiveWayToInPlaceSolves";
    std::string flag = "LV_FDM_ALLOC_ALONE=1";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(flag);
    std::string self = "/proc/self/exe";
    std::vector<char*> argv = {self.data(), filter.data(), nullptr}, envp;
    for (auto& x : env) envp.push_back(x.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run alone failed";
    return;
  }
  Model3 m(100, 100, 100, false, 95);
  const auto ref = m.plain(true, 1e-9);
  // Blocks this large mapped afresh, never carved out of the heap the plain
  // passes freed (glibc raises its mapping threshold after large frees, and
  // freed heap stays inside the address space the limit counts).
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  statm >> pages;
  rlimit old{};
  ASSERT_TRUE(pages > 0 && getrlimit(RLIMIT_AS, &old) == 0);
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);  // no thread stacks to map while the limit holds
  QZ_FDM3D s;
  platform::LogRecorder log;
  rlimit tight = old;
  tight.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGE_SIZE)) + (rlim_t(40) << 20);
  if (old.rlim_cur != RLIM_INFINITY) tight.rlim_cur = std::min(tight.rlim_cur, old.rlim_cur);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  const auto inPlace = m.solve(s, true, 1e-9);
  setrlimit(RLIMIT_AS, &old);
  const auto copied = m.solve(s, true, 1e-9);
  omp_set_num_threads(threads);
  EXPECT_EQ(inPlace.first, ref.first);
  EXPECT_TRUE(inPlace.second == ref.second);
  EXPECT_TRUE(log.Contains("in place"));
  EXPECT_EQ(copied.first, ref.first);
  EXPECT_TRUE(copied.second == ref.second);
}

TEST(FdmParallel, OneThreeDimensionalSolverTakesGridsOfAnySizeInTurn) {
  // The copies kept from one solve are made again for a larger grid and
  // reused for a smaller one or another layout: each solve gives the plain
  // passes' solution.
  struct Case {
    bool source;
    int nx, ny, nz;
  };
  const Case cases[] = {{true, 12, 11, 9},  {true, 34, 33, 31},  {false, 20, 42, 41},
                        {true, 10, 7, 6},   {false, 34, 34, 30}, {false, 40, 35, 37},
                        {true, 6, 40, 200}, {false, 5, 8, 9}};
  const int threads = omp_get_max_threads();
  QZ_FDM3D s;
  omp_set_num_threads(3);
  for (const Case& cs : cases) {
    Model3 m(cs.nx, cs.ny, cs.nz, false, 90);
    const auto ref = m.plain(cs.source, 0.0);
    const auto got = m.solve(s, cs.source, 0.0);
    EXPECT_EQ(got.first, ref.first) << cs.nx << "x" << cs.ny << "x" << cs.nz;
    EXPECT_TRUE(got.second == ref.second) << cs.nx << "x" << cs.ny << "x" << cs.nz;
  }
  omp_set_num_threads(threads);
}

TEST(FdmParallel, SolvesInsideAParallelRegionGiveTheSerialSolution) {
  // Called from a caller's threads, each solve gets a team of one thread
  // while the solver plans chunks for several: the result is the serial one.
  const int nx = 34, ny = 34, nz = 30;
  Field3 A(nx, ny, nz, 0), G(nx, ny, nz, 0), H(nx, ny, nz, 0);
  randomise(A.v, 71, 0.13, 0.16);
  randomise(G.v, 72, -8.0, -6.0);
  randomise(H.v, 73, 0.1, 1.0);
  std::vector<double> start(A.v.size());
  randomise(start, 74, -1.0, 1.0);
  const int threads = omp_get_max_threads(), levels = omp_get_max_active_levels();
  auto solveAll = [&](bool source) {
    Field3 W(nx, ny, nz, 0);
    W.v = start;
    QZ_FDM3D s;
    double*** a = A.p();
    const int code = source ? s.SolveSOR(nx, ny, nz, a, a, a, a, a, a, G.p(), H.p(), W.p(), 0.0)
                            : s.SolveSORNoSource(nx, ny, nz, a, a, a, a, a, a, G.p(), W.p(), 0.0);
    return std::make_pair(code, W.v);
  };
  for (bool source : {true, false}) {
    omp_set_num_threads(1);
    const auto serial = solveAll(source);
    omp_set_num_threads(3);
    omp_set_max_active_levels(1);
    std::vector<std::pair<int, std::vector<double>>> got(2);
#pragma omp parallel for num_threads(2)
    for (int t = 0; t < 2; ++t) got[size_t(t)] = solveAll(source);
    omp_set_max_active_levels(levels);
    for (const auto& g : got) {
      EXPECT_EQ(g.first, serial.first) << source;
      EXPECT_TRUE(g.second == serial.second) << source;
    }
  }
  omp_set_num_threads(threads);
}

TEST(FdmParallel, StopEndsABlockOfIterationsWithTheFirstIterationsResult) {
  // Iterations run in blocks of one a thread; a Stop seen after the first
  // iteration of a block gives that iteration's solution, as on one thread,
  // whichever iterations of the block had already run.
  const int nx = 34, ny = 33, nz = 31;
  Field3 A(nx, ny, nz, 0), G(nx, ny, nz, 0), U(nx, ny, nz, 0);
  randomise(A.v, 51, 0.13, 0.16);
  randomise(G.v, 52, -8.0, -6.0);
  randomise(U.v, 53, -1.0, 1.0);
  std::atomic<bool> stop{true};
  const int threads = omp_get_max_threads();
  std::vector<double> serial;
  for (int team : {1, 3, 8}) {
    omp_set_num_threads(team);
    Field3 W(nx, ny, nz, 0);
    W.v = U.v;
    QZ_FDM3D s;
    s.SetCancelFlag(&stop);
    double*** a = A.p();
    EXPECT_EQ(s.SolveSORNoSource(nx, ny, nz, a, a, a, a, a, a, G.p(), W.p(), 1e-12),
              QZ_FDM0D::kCancelled)
        << team;
    if (team == 1) {
      serial = W.v;
      EXPECT_FALSE(serial == U.v);  // the first iteration ran
    } else {
      EXPECT_TRUE(W.v == serial) << team;
    }
  }
  omp_set_num_threads(threads);
}

}  // namespace
