#include "numerics/SplineGrid.h"

#include <gsl/gsl_bspline.h>
#include <gsl/gsl_errno.h>

#include <Eigen/Dense>
#include <vector>

namespace {

// Basis matrix (count x n) of one axis; false when the axis cannot carry n
// coefficients.
bool SplineGridBasis(const double* t, int count, int n, int order, Eigen::MatrixXd& b) {
  if (count < n || n < order || order < 1) return false;
  for (int i = 1; i < count; ++i)
    if (!(t[i] > t[i - 1])) return false;
  const int nbreak = n - order + 2;
  gsl_bspline_workspace* w = gsl_bspline_alloc(std::size_t(order), std::size_t(nbreak));
  if (!w) return false;
  gsl_vector* v = gsl_vector_alloc(std::size_t(n));
  gsl_bspline_knots_uniform(t[0], t[count - 1], w);
  b.resize(count, n);
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    ok = gsl_bspline_eval(t[i], v, w) == GSL_SUCCESS;
    for (int k = 0; k < n; ++k) b(i, k) = gsl_vector_get(v, std::size_t(k));
  }
  gsl_vector_free(v);
  gsl_bspline_free(w);
  return ok;
}

// The least-squares pseudo-inverse (n x count) of a basis of full rank.
bool SplineGridPseudoInverse(const Eigen::MatrixXd& b, Eigen::MatrixXd& p) {
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(b);
  if (qr.rank() < b.cols()) return false;
  p = qr.solve(Eigen::MatrixXd::Identity(b.rows(), b.rows()));
  return p.allFinite();
}

}  // namespace

bool QZ_SplineGridFit(const double* x, int nx, const double* y, int ny, int n, int order, float* z,
                      std::int64_t rowStep, double* sse) {
  if (!x || !y || !z || nx < 1 || ny < 1 || rowStep < nx) return false;
  gsl_error_handler_t* old = gsl_set_error_handler_off();
  Eigen::MatrixXd bx, by, px, py;
  const bool ok = SplineGridBasis(x, nx, n, order, bx) && SplineGridBasis(y, ny, n, order, by) &&
                  SplineGridPseudoInverse(bx, px) && SplineGridPseudoInverse(by, py);
  gsl_set_error_handler(old);
  if (!ok) return false;
  // T = Py Z (n x nx), row after row of the grid; then C = T Px^T.
  Eigen::MatrixXd t = Eigen::MatrixXd::Zero(n, nx);
  for (int r = 0; r < ny; ++r) {
    const float* row = z + r * rowStep;
    Eigen::RowVectorXd zr(nx);
    for (int c = 0; c < nx; ++c) zr(c) = row[c];
    t.noalias() += py.col(r) * zr;
  }
  const Eigen::MatrixXd coef = t * px.transpose();      // n x n
  const Eigen::MatrixXd right = coef * bx.transpose();  // n x nx
  double total = 0;
#pragma omp parallel for schedule(static) reduction(+ : total)
  for (int r = 0; r < ny; ++r) {
    const Eigen::RowVectorXd fit = by.row(r) * right;
    float* row = z + r * rowStep;
    for (int c = 0; c < nx; ++c) {
      const double d = double(row[c]) - fit(c);
      total += d * d;
      row[c] = float(fit(c));
    }
  }
  if (sse) *sse = total;
  return true;
}
