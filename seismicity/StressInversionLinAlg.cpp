// The stress inversion's symmetric eigen solver, in a file of its own (see
// the header).
#include "seismicity/StressInversionLinAlg.h"

#include <Eigen/Dense>

void StressInversionSymmetricEigen(const double tensor[3][3], double values[3],
                                   double vectors[3][3]) {
  Eigen::Matrix3d m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = 0.5 * (tensor[i][j] + tensor[j][i]);
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> es(m);
  for (int k = 0; k < 3; ++k) {
    values[k] = es.eigenvalues()(k);
    for (int i = 0; i < 3; ++i) vectors[i][k] = es.eigenvectors()(i, k);
  }
}
