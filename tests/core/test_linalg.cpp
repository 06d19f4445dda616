/*
 * Checks the linear solvers, the matrix inverse, the least-squares solvers and the 3 x 3
 * eigenvalue routines of QZ_Math. Expected results come from solutions chosen beforehand, from
 * putting the result back into the equations, or from Eigen's QR. Solvers report failure by
 * returning 0 or false, and singular or badly shaped input is tried for that. Storage differs
 * between routines: some take row pointers, one takes columns in a flat array, and eigenvectors
 * are rows in Jacobi3 but columns in SortEigen.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "core/LinearAlgebra.h"

namespace {

TEST(Tridiagonal, KnownSolutionAndFailures) {
  const int n = 5;
  // a lies below the diagonal and c above it, both indexed by row, so a[0] and c[n - 1] play no
  // part. The right side is built from the chosen x; row 1 gives 1 * 1 + 4 * 2 + 1 * 3 = 12.
  std::vector<double> a(n, 1), b(n, 4), c(n, 1), x = {1, 2, 3, 4, 5}, r(n), u(n);
  for (int i = 0; i < n; ++i)
    r[i] = b[i] * x[i] + (i > 0 ? a[i] * x[i - 1] : 0) + (i < n - 1 ? c[i] * x[i + 1] : 0);
  ASSERT_EQ(QZ_Math::SolveTridiagonal(a.data(), b.data(), c.data(), r.data(), u.data(), n), 1);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(u[i], x[i], 1e-13);

  // The elimination does not exchange rows, so a zero first pivot is a failure even though this
  // matrix is regular (its determinant is -56).
  b[0] = 0;
  EXPECT_EQ(QZ_Math::SolveTridiagonal(a.data(), b.data(), c.data(), r.data(), u.data(), n), 0);
  // second pivot vanishes: 1 - 1 * 1 / 1
  const double a2[] = {0, 1}, b2[] = {1, 1}, c2[] = {1, 0}, r2[] = {1, 1};
  double u2[2];
  EXPECT_EQ(QZ_Math::SolveTridiagonal(a2, b2, c2, r2, u2, 2), 0);
}

TEST(Tridiagonal, CyclicReproducesRightSide) {
  const int n = 7;
  std::vector<double> a(n), b(n), c(n), r(n), x(n);
  // The diagonal outweighs its neighbours in each row, from 5.0 against 1.7 in row 0 to 3.8
  // against 2.0 in row 6, so the system is well conditioned.
  for (int i = 0; i < n; ++i) {
    a[i] = 1.0 + 0.1 * i;
    b[i] = 5.0 - 0.2 * i;
    c[i] = -0.7 + 0.05 * i;
    r[i] = std::sin(1.0 + i);
  }
  ASSERT_EQ(QZ_Math::SolveCyclicTridiagonal(a.data(), b.data(), c.data(), r.data(), x.data(), n),
            1);
  for (int i = 0; i < n; ++i) {
    double s = b[i] * x[i];
    // Adding n - 1 instead of subtracting 1 keeps the index from going negative in row 0.
    s += a[i] * x[(i + n - 1) % n];  // row 0 takes the corner a[0] * x[n-1]
    s += c[i] * x[(i + 1) % n];      // row n-1 takes the corner c[n-1] * x[0]
    EXPECT_NEAR(s, r[i], 1e-13) << i;
  }
  // a failing inner solve is reported, not passed off as a solution
  b[0] = 0;
  EXPECT_EQ(QZ_Math::SolveCyclicTridiagonal(a.data(), b.data(), c.data(), r.data(), x.data(), n),
            0);
}

TEST(SmallDense, Solve2x2) {
  const double m1[] = {2, 0, 0, 4}, b[] = {2, 2};
  double x[2] = {-1, -1};
  ASSERT_EQ(QZ_Math::Solve2x2(m1, b, x), 1);
  EXPECT_EQ(x[0], 1);
  EXPECT_EQ(x[1], 0.5);
  // The determinant is 1 * 4 - 2 * 2 = 0. The call returns 0 and leaves x alone, which the 7
  // shows.
  const double m2[] = {1, 2, 2, 4};
  x[0] = 7;
  EXPECT_EQ(QZ_Math::Solve2x2(m2, b, x), 0);
  EXPECT_EQ(x[0], 7);
  const double m3[] = {3, 1, 1, 2}, b3[] = {9, 8};
  ASSERT_EQ(QZ_Math::Solve2x2(m3, b3, x), 1);
  EXPECT_NEAR(x[0], 2, 1e-15);
  EXPECT_NEAR(x[1], 3, 1e-15);
}

// Gives a nested vector the double** form that InvertMatrix works on in place. The row pointers
// are taken after the move into data and stay valid as long as no row is resized; a copy of the
// struct would point into the source.
struct Table {
  explicit Table(std::vector<std::vector<double>> v) : data(std::move(v)) {
    for (auto& row : data) rows.push_back(row.data());
  }
  std::vector<std::vector<double>> data;
  std::vector<double*> rows;
  double** p() { return rows.data(); }
};

TEST(SmallDense, InvertMatrix) {
  // The 3 x 3 Hilbert matrix has the integer inverse below.
  Table h({{1, 1.0 / 2, 1.0 / 3}, {1.0 / 2, 1.0 / 3, 1.0 / 4}, {1.0 / 3, 1.0 / 4, 1.0 / 5}});
  ASSERT_EQ(QZ_Math::InvertMatrix(h.p(), 3), 1);
  const double inv[3][3] = {{9, -36, 30}, {-36, 192, -180}, {30, -180, 180}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(h.data[i][j], inv[i][j], 1e-10);

  // Needs row and column interchanges.
  Table p({{0, 2, 0}, {0, 0, 3}, {4, 0, 0}});
  // The diagonal is zero throughout, so elimination cannot start without an interchange. Each
  // entry's reciprocal lands at the transposed place: the 4 at [2][0] becomes 0.25 at [0][2].
  ASSERT_EQ(QZ_Math::InvertMatrix(p.p(), 3), 1);
  EXPECT_DOUBLE_EQ(p.data[0][2], 0.25);
  EXPECT_DOUBLE_EQ(p.data[1][0], 0.5);
  EXPECT_DOUBLE_EQ(p.data[2][1], 1.0 / 3);
  EXPECT_EQ(p.data[0][0], 0);

  // Twice gives the start back.
  const std::vector<std::vector<double>> m = {
      {4, -2, 1, 0.5}, {3, 6, -4, 2}, {2, 1, 8, -3}, {1, 0.3, -1, 5}};
  Table t(m);
  ASSERT_EQ(QZ_Math::InvertMatrix(t.p(), 4), 1);
  ASSERT_EQ(QZ_Math::InvertMatrix(t.p(), 4), 1);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(t.data[i][j], m[i][j], 1e-12);

  // A row of zeros, and below it a second row that is twice the first: both are singular and must
  // return 0.
  Table z({{1, 2, 3}, {0, 0, 0}, {7, 8, 10}});
  EXPECT_EQ(QZ_Math::InvertMatrix(z.p(), 3), 0);
  Table s({{1, 2}, {2, 4}});
  EXPECT_EQ(QZ_Math::InvertMatrix(s.p(), 2), 0);
}

TEST(LeastSquares, Householder) {
  // 4 x 2 with the exact solution (1, 2).
  std::vector<std::vector<float>> a = {{1, 1}, {1, 2}, {1, 3}, {1, 4}};
  std::vector<float*> rows;
  for (auto& r : a) rows.push_back(r.data());
  float b[] = {3, 5, 7, 9}, x[2] = {0, 0};
  // The arguments are the row pointers, the solution, the right side, the number of rows, the
  // number of columns and the tolerance.
  ASSERT_TRUE(QZ_Math::HouseholderDecompose(rows.data(), x, b, 4, 2, 1e-6f));
  EXPECT_NEAR(x[0], 1, 2e-5);
  EXPECT_NEAR(x[1], 2, 2e-5);

  // Straight line through (0, 1), (1, 2), (2, 2): intercept 7/6, slope 1/2.
  std::vector<std::vector<float>> l = {{1, 0}, {1, 1}, {1, 2}};
  rows.clear();
  for (auto& r : l) rows.push_back(r.data());
  // With sums x = 3, y = 5, x^2 = 5 and xy = 6, the slope is (3 * 6 - 3 * 5) / (3 * 5 - 3 * 3) =
  // 0.5 and the intercept (5 - 0.5 * 3) / 3 = 7/6.
  float bl[] = {1, 2, 2};
  ASSERT_TRUE(QZ_Math::HouseholderDecompose(rows.data(), x, bl, 3, 2, 1e-6f));
  EXPECT_NEAR(x[0], 7.0 / 6, 2e-5);
  EXPECT_NEAR(x[1], 0.5, 2e-5);

  // A zero column and a wider-than-tall system fail.
  std::vector<std::vector<float>> zc = {{1, 0}, {1, 0}, {1, 0}};
  rows.clear();
  for (auto& r : zc) rows.push_back(r.data());
  float bz[] = {1, 2, 3};
  EXPECT_FALSE(QZ_Math::HouseholderDecompose(rows.data(), x, bz, 3, 2, 1e-3f));
  EXPECT_FALSE(QZ_Math::HouseholderDecompose(rows.data(), x, bz, 1, 2, 1e-6f));
}

// The column-stored solver: the identity, a zero column, the shape rule, and
// random over-determined systems against Eigen's double-precision QR.
TEST(LeastSquares, HouseholderColumnStored) {
  float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, bi[3] = {1, 2, 3}, x[3] = {0, 0, 0}, w[8];
  ASSERT_EQ(QZ_Math::HouseholderLeastSquares(I, x, bi, 3, 3, 1e-5f, w), 1);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(x[k], k + 1, 1e-4);

  // Columns lie one after the other, so the last four zeros are the whole second column of a 4 x 2
  // matrix. W below is 2 x 3, fewer rows than unknowns, and is refused.
  float Z[8] = {1, 2, 3, 4, 0, 0, 0, 0}, bz[4] = {1, 2, 3, 4};
  EXPECT_EQ(QZ_Math::HouseholderLeastSquares(Z, x, bz, 4, 2, 1e-5f, w), 0);
  float W[6] = {1, 2, 3, 4, 5, 6}, bw[2] = {1, 2};
  EXPECT_EQ(QZ_Math::HouseholderLeastSquares(W, x, bw, 2, 3, 1e-5f, w), 0);

  // The fixed seed makes the systems the same on each run with a given standard library.
  std::mt19937 rng(54);
  std::normal_distribution<double> g(0.0, 1.0);
  for (const auto& [n, m] :
       {std::pair{3, 3}, std::pair{8, 3}, std::pair{30, 3}, std::pair{40, 5}}) {
    Eigen::MatrixXd Ad(n, m);
    Eigen::VectorXd bd(n);
    // The work array gets one float per row, the solution one per column.
    std::vector<float> A(size_t(n) * m), b(n), ws(n), xs(m);
    // Each sample is rounded to float before it goes into both matrices. Both solvers thus see
    // identical numbers, and a difference comes from the solving alone.
    for (int c = 0; c < m; ++c)
      for (int r = 0; r < n; ++r) A[size_t(c) * n + r] = float(Ad(r, c) = float(g(rng)));
    for (int r = 0; r < n; ++r) b[r] = float(bd(r) = float(g(rng)));
    const Eigen::VectorXd want = Ad.householderQr().solve(bd);
    ASSERT_EQ(
        QZ_Math::HouseholderLeastSquares(A.data(), xs.data(), b.data(), n, m, 1e-5f, ws.data()), 1)
        << n << " x " << m;
    // The bound is absolute for small components and relative for large ones.
    for (int c = 0; c < m; ++c) EXPECT_NEAR(xs[c], want(c), 2e-4 * (1 + std::abs(want(c))));
  }
}

TEST(Eigen, Jacobi3Diagonal) {
  double a[3][3] = {{1, 0, 0}, {0, 3, 0}, {0, 0, 2}}, d[3], v[3][3];
  // An already diagonal matrix returns 0; the full one in the next test returns a positive number.
  // The eigenvalues still get sorted in descending order, and the rows of v move with them: 3
  // belongs to the y axis, so row 0 is (0, 1, 0).
  EXPECT_EQ(QZ_Math::Jacobi3(a, d, v), 0);
  EXPECT_EQ(d[0], 3);
  EXPECT_EQ(d[1], 2);
  EXPECT_EQ(d[2], 1);
  const double rowsWant[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(v[i][j], rowsWant[i][j]);
}

TEST(Eigen, Jacobi3KnownAndInvariants) {
  // [[2,1,0],[1,2,1],[0,1,2]]: 2 + sqrt2, 2, 2 - sqrt2 with (1, sqrt2, 1)/2, (1, 0, -1)/sqrt2, (1,
  // -sqrt2, 1)/2.
  const double r2 = std::sqrt(2.0);
  double a[3][3] = {{2, 1, 0}, {1, 2, 1}, {0, 1, 2}}, d[3], v[3][3];
  EXPECT_GT(QZ_Math::Jacobi3(a, d, v), 0);
  EXPECT_NEAR(d[0], 2 + r2, 1e-12);
  EXPECT_NEAR(d[1], 2, 1e-12);
  EXPECT_NEAR(d[2], 2 - r2, 1e-12);
  const double want[3][3] = {{0.5, r2 / 2, 0.5}, {1 / r2, 0, -1 / r2}, {0.5, -r2 / 2, 0.5}};
  for (int k = 0; k < 3; ++k) {
    double dot = 0;
    for (int j = 0; j < 3; ++j) dot += v[k][j] * want[k][j];
    EXPECT_NEAR(std::fabs(dot), 1, 1e-12) << k;  // same axis, either sign
  }

  const double m[3][3] = {{4, -2, 1.5}, {-2, -3, 0.25}, {1.5, 0.25, 1}};
  double w[3][3];
  // Jacobi3 gets a copy, so m keeps the original entries for the checks below.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) w[i][j] = m[i][j];
  QZ_Math::Jacobi3(w, d, v);
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // The product of the eigenvalues is the determinant and their sum the trace, here 4 - 3 + 1 = 2.
  EXPECT_NEAR(d[0] * d[1] * d[2], det, 1e-10);
  EXPECT_NEAR(d[0] + d[1] + d[2], m[0][0] + m[1][1] + m[2][2], 1e-12);
  EXPECT_GE(d[0], d[1]);
  EXPECT_GE(d[1], d[2]);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) {
      double mv = 0;
      for (int j = 0; j < 3; ++j) mv += m[i][j] * v[k][j];
      EXPECT_NEAR(mv, d[k] * v[k][i], 1e-10);  // row k is the eigenvector of d[k]
    }
}

TEST(Eigen, SortAndPrincipalValues) {
  double d[3] = {1, 3, 2};
  double v[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  // The sorted order of the old positions is 1, 2, 0, so the first row of v, {1, 2, 3}, turns into
  // {2, 3, 1}.
  QZ_Math::SortEigen(d, v, 3);
  EXPECT_EQ(d[0], 3);
  EXPECT_EQ(d[1], 2);
  EXPECT_EQ(d[2], 1);
  EXPECT_EQ(v[0][0], 2);
  EXPECT_EQ(v[0][1], 3);
  EXPECT_EQ(v[0][2], 1);  // columns follow
  EXPECT_EQ(v[2][0], 8);
  double d4[4] = {1, 2, 3, 4};
  QZ_Math::SortEigen(d4, v, 4);  // more than the three columns: refused
  EXPECT_EQ(d4[0], 1);

  double t1[6] = {1, 1, 1, 0, 0, 0};
  QZ_Math::PrincipalValues3(t1);
  EXPECT_EQ(t1[0], 1);
  EXPECT_EQ(t1[1], 1);
  EXPECT_EQ(t1[2], 1);
  // Diagonal elements come first, then the off-diagonal ones. Vanishing principal values are
  // raised to 1e-4 of the largest: 5 gives 0.0005 here, and 10 gives 0.001 below. Only the first
  // three elements are overwritten.
  double t2[6] = {5, 0, 0, 0, 0, 0};
  QZ_Math::PrincipalValues3(t2);
  EXPECT_EQ(t2[0], 5);
  EXPECT_DOUBLE_EQ(t2[1], 0.0005);
  EXPECT_DOUBLE_EQ(t2[2], 0.0005);
  // uniaxial 10 along (1,1,0)/sqrt2 in the x-y plane: 5 5 on the diagonal, 5 off
  double t3[6] = {5, 5, 0, 5, 0, 0};
  QZ_Math::PrincipalValues3(t3);
  EXPECT_NEAR(t3[0], 10, 1e-12);
  EXPECT_NEAR(t3[1], 0.001, 1e-12);
  EXPECT_NEAR(t3[2], 0.001, 1e-12);
  EXPECT_EQ(t3[3], 5);
}

}  // namespace
