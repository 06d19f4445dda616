// The separable tensor-spline fit of a full grid against the full least
// squares of the tensor design matrix (GSL's multifit), on a noisy surface
// and on a grid that cannot carry the coefficients.
#include <gsl/gsl_bspline.h>
#include <gsl/gsl_blas.h>
#include <gsl/gsl_multifit.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numerics/SplineGrid.h"

namespace {

// Returns the n B-spline basis values at t for uniform knots on [a, b]. GSL counts coefficients as
// breakpoints + order - 2, hence n - order + 2 breakpoints: n = 6 with order 4 gives 4
// breakpoints, or 3 intervals. At least two breakpoints are needed, so n must not be below order,
// and t must lie within [a, b].
std::vector<double> SplineGridBasisRow(double t, double a, double b, int n, int order) {
  gsl_bspline_workspace* w = gsl_bspline_alloc(std::size_t(order), std::size_t(n - order + 2));
  gsl_bspline_knots_uniform(a, b, w);
  gsl_vector* v = gsl_vector_alloc(std::size_t(n));
  gsl_bspline_eval(t, v, w);
  std::vector<double> out(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) out[std::size_t(k)] = gsl_vector_get(v, std::size_t(k));
  gsl_vector_free(v);
  gsl_bspline_free(w);
  return out;
}

TEST(SplineGrid, SeparableFitEqualsFullTensorLeastSquares) {
  const int nx = 17, ny = 13, n = 6, order = 4;
  std::vector<double> x(static_cast<std::size_t>(nx)), y(static_cast<std::size_t>(ny));
  for (int i = 0; i < nx; ++i) x[std::size_t(i)] = 2.0 + 0.5 * i;
  for (int j = 0; j < ny; ++j) y[std::size_t(j)] = -1.0 + 0.3 * j;
  std::vector<float> z(static_cast<std::size_t>(nx * ny));
  // The fast sine term lies outside what 6 by 6 coefficients can follow, so the residual compared
  // at the end is well above zero.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      z[std::size_t(j * nx + i)] =
          float(std::sin(0.7 * x[std::size_t(i)]) * std::cos(1.3 * y[std::size_t(j)]) +
                0.1 * std::sin(37.0 * i + 11.0 * j));
  // The full problem: nx * ny rows, n * n unknowns.
  gsl_matrix* a = gsl_matrix_alloc(std::size_t(nx * ny), std::size_t(n * n));
  gsl_vector* rhs = gsl_vector_alloc(std::size_t(nx * ny));
  for (int j = 0; j < ny; ++j) {
    const std::vector<double> by = SplineGridBasisRow(y[std::size_t(j)], y[0], y.back(), n, order);
    for (int i = 0; i < nx; ++i) {
      const std::vector<double> bx =
          SplineGridBasisRow(x[std::size_t(i)], x[0], x.back(), n, order);
      // Unknown p * n + q pairs basis p along y with basis q along x. Point i = 2, j = 1 fills row
      // 19, and p = 1, q = 3 lands in column 9.
      for (int p = 0; p < n; ++p)
        for (int q = 0; q < n; ++q)
          gsl_matrix_set(a, std::size_t(j * nx + i), std::size_t(p * n + q),
                         by[std::size_t(p)] * bx[std::size_t(q)]);
      // The right-hand side is read back from the float grid, so both fits see the same rounded
      // data.
      gsl_vector_set(rhs, std::size_t(j * nx + i), z[std::size_t(j * nx + i)]);
    }
  }
  gsl_vector* c = gsl_vector_alloc(std::size_t(n * n));
  gsl_matrix* cov = gsl_matrix_alloc(std::size_t(n * n), std::size_t(n * n));
  gsl_multifit_linear_workspace* ws =
      gsl_multifit_linear_alloc(std::size_t(nx * ny), std::size_t(n * n));
  double chisq = 0;
  ASSERT_EQ(gsl_multifit_linear(a, rhs, c, cov, &chisq, ws), 0);
  gsl_vector* fit = gsl_vector_alloc(std::size_t(nx * ny));
  // Coefficients are not returned by the separable fit, so the comparison is made on fitted values
  // at the grid points.
  gsl_blas_dgemv(CblasNoTrans, 1.0, a, c, 0.0, fit);

  // The fit overwrites its grid with the fitted surface, so it works on a copy.
  std::vector<float> ours = z;
  // A sum of squares cannot be negative, so -1 would show that the result was never written.
  double sse = -1;
  ASSERT_TRUE(QZ_SplineGridFit(x.data(), nx, y.data(), ny, n, order, ours.data(), nx, &sse));
  for (int k = 0; k < nx * ny; ++k)
    ASSERT_NEAR(ours[std::size_t(k)], gsl_vector_get(fit, std::size_t(k)), 1e-5) << k;
  EXPECT_NEAR(sse, chisq, 1e-5 * (1 + chisq));

  gsl_vector_free(fit);
  gsl_multifit_linear_free(ws);
  gsl_matrix_free(cov);
  gsl_vector_free(c);
  gsl_vector_free(rhs);
  gsl_matrix_free(a);
}

TEST(SplineGrid, RefusesAxesTooShortOrNotIncreasing) {
  std::vector<double> x = {0, 1, 2, 3}, y = {0, 1, 2, 3, 4, 5};
  std::vector<float> z(24, 1.0f);
  // Four x points cannot determine five coefficients.
  EXPECT_FALSE(QZ_SplineGridFit(x.data(), 4, y.data(), 6, 5, 4, z.data(), 4, nullptr));
  // The next call asks for 4 coefficients, which four points could carry, so only the repeated x
  // value 1 can cause the refusal.
  x[2] = 1;
  EXPECT_FALSE(QZ_SplineGridFit(x.data(), 4, y.data(), 6, 4, 4, z.data(), 4, nullptr));
  EXPECT_EQ(z[5], 1.0f);
}

}  // namespace
