// The column fits' singular value decomposition and QR solve, in a file of
// their own (see the header).
#include "core/ColumnFitLinAlg.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cfloat>

int ColumnFitJacobianCovariance(const double* J, int m, int n, double* inv) {
  const Eigen::MatrixXd Jm = Eigen::Map<const Eigen::MatrixXd>(J, m, n);
  Eigen::JacobiSVD<Eigen::MatrixXd> svd(Jm, Eigen::ComputeThinV);
  const Eigen::VectorXd& s = svd.singularValues();
  double tol = (s.size() > 0 ? s(0) : 0.0) * std::max(m, n) * static_cast<double>(FLT_EPSILON);
  int rank = 0;
  Eigen::MatrixXd sum = Eigen::MatrixXd::Zero(n, n);
  for (int k = 0; k < s.size(); ++k)
    if (s(k) > tol && s(k) > 0) {
      ++rank;
      sum += svd.matrixV().col(k) * svd.matrixV().col(k).transpose() / (s(k) * s(k));
    }
  Eigen::Map<Eigen::MatrixXd>(inv, n, n) = sum;
  return rank;
}

void ColumnFitSplineValues(const double* A, const double* y, int n, int dim, double* fit) {
  const Eigen::MatrixXd Am = Eigen::Map<const Eigen::MatrixXd>(A, n, dim);
  Eigen::VectorXd yv = Eigen::Map<const Eigen::VectorXd>(y, n);
  Eigen::VectorXd coef = Am.colPivHouseholderQr().solve(yv);
  Eigen::VectorXd v = Am * coef;
  for (int i = 0; i < n; ++i) fit[i] = v(i);
}
