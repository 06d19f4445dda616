// The GPS strain estimates' LU and QR solves, in a file of their own (see the
// header).
#include "maplayers/GmapGPSStrainLinAlg.h"

#include <Eigen/Dense>

namespace {

using GmapGPSStrainLinAlgRows = Eigen::Matrix<double, Eigen::Dynamic, 6, Eigen::RowMajor>;

}  // namespace

// Copies plain row-major arrays into Eigen matrices, solves for the six unknowns and writes them
// out, by a square LU solve or by least squares; neither solve keeps state between calls.
bool GmapGPSStrainSolveTriangle(const double* A, const double* b, double* x) {
  const Eigen::Matrix<double, 6, 6> Am =
      Eigen::Map<const Eigen::Matrix<double, 6, 6, Eigen::RowMajor>>(A);
  const Eigen::Matrix<double, 6, 1> bv = Eigen::Map<const Eigen::Matrix<double, 6, 1>>(b);
  const Eigen::FullPivLU<Eigen::Matrix<double, 6, 6>> lu(Am);
  // Eigen judges the rank against a rounding threshold, not exact zero, and the return comes
  // before x is written.
  if (!lu.isInvertible()) return false;
  const Eigen::Matrix<double, 6, 1> v = lu.solve(bv);
  for (int k = 0; k < 6; ++k) x[k] = v(k);
  return true;
}

void GmapGPSStrainSolveNode(const double* A, const double* b, int rows, double* x) {
  const Eigen::MatrixXd Am = Eigen::Map<const GmapGPSStrainLinAlgRows>(A, rows, 6);
  const Eigen::VectorXd bv = Eigen::Map<const Eigen::VectorXd>(b, rows);
  const Eigen::VectorXd v = Am.colPivHouseholderQr().solve(bv);
  for (int k = 0; k < 6; ++k) x[k] = v(k);
}
