// The ETAS background spline's QR solve, in a file of its own (see the
// header).
#include "seismicity/EtasBackgroundLinAlg.h"

#include <Eigen/Dense>

void EtasBackgroundSplineValues(const double* A, const double* y, int n, int dim, double* fit) {
  const Eigen::MatrixXd Am = Eigen::Map<const Eigen::MatrixXd>(A, n, dim);
  const Eigen::VectorXd yv = Eigen::Map<const Eigen::VectorXd>(y, n);
  const Eigen::VectorXd v = Am * Am.colPivHouseholderQr().solve(yv);
  for (int i = 0; i < n; ++i) fit[i] = v(i);
}
