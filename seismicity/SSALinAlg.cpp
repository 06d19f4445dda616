// The singular spectrum analysis' symmetric eigen solver, in a file of its
// own (see the header).
#include "seismicity/SSALinAlg.h"

#include <cstddef>

#include <Eigen/Dense>

bool SSALagCovarianceEigen(const float* series, int L, int K, float* eigenvalues,
                           float* eigenvectors) {
  Eigen::MatrixXf X(L, K);
  for (int i = 0; i < L; ++i)
    for (int j = 0; j < K; ++j) X(i, j) = series[i + j];
  Eigen::MatrixXf C = X * X.transpose();
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXf> es(C);
  if (es.info() != Eigen::Success) return false;
  // Ascending from the solver; the components go by decreasing eigenvalue.
  for (int k = 0; k < L; ++k) {
    int src = L - 1 - k;
    eigenvalues[k] = es.eigenvalues()(src);
    for (int m = 0; m < L; ++m)
      eigenvectors[m + static_cast<std::size_t>(k) * L] = es.eigenvectors()(m, src);
  }
  return true;
}
