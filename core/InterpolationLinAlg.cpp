// The envelope spline's complete orthogonal decomposition, in a file of its
// own (see the header).
#include "core/InterpolationLinAlg.h"

#include <Eigen/Dense>

bool InterpolationLeastSquares(const double* X, const double* rhs, int rows, int cols, double* c) {
  const Eigen::MatrixXd Xm = Eigen::Map<const Eigen::MatrixXd>(X, rows, cols);
  const Eigen::VectorXd r = Eigen::Map<const Eigen::VectorXd>(rhs, rows);
  const Eigen::VectorXd v = Xm.completeOrthogonalDecomposition().solve(r);
  for (int j = 0; j < cols; ++j) c[j] = v(j);
  return v.allFinite();
}
