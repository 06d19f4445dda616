// The joint location's projections and products, in a file of their own (see
// the header).
#include "mapapp/EqLocationJhdLinAlg.h"

#include <Eigen/Dense>

namespace {

using EqLocationJhdLinAlgRowMajor =
    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

}  // namespace

void EqLocationJhdAddEvent(const double* u, const double* s, const double* r, const int* ci,
                           int rows, double* normal, double* rhs, int C) {
  Eigen::Map<const EqLocationJhdLinAlgRowMajor> U(u, rows, rows);
  // SortedSvd puts the largest singular value first, so these four columns cover the hypocentre
  // derivatives. With rows = 4 they fill the whole space: P is zero up to rounding and the event
  // adds nothing.
  const Eigen::MatrixXd U4 = U.leftCols(4);
  Eigen::MatrixXd P = -U4 * U4.transpose();
  P.diagonal().array() += 1.0;
  const Eigen::Map<const Eigen::VectorXd> sv(s, rows), rv(r, rows);
  const Eigen::MatrixXd SPS = sv.asDiagonal() * P * sv.asDiagonal();
  // r already carries one factor s from ProcessJhdEvent; this second one matches the weighting of
  // SPS.
  const Eigen::VectorXd SPr = sv.asDiagonal() * (P * rv);
  for (int i = 0; i < rows; ++i) {
    rhs[ci[i]] += SPr(i);
    // Widened before multiplying, as ci[i] * C could overflow int.
    double* row = normal + static_cast<Eigen::Index>(ci[i]) * C;
    for (int j = 0; j < rows; ++j) row[ci[j]] += SPS(i, j);
  }
}

void EqLocationJhdStep(const double* inverse, const double* rhs, int C, double* dc) {
  Eigen::Map<const EqLocationJhdLinAlgRowMajor> Gi(inverse, C, C);
  const Eigen::VectorXd rv = Eigen::Map<const Eigen::VectorXd>(rhs, C);
  // Evaluated in full before dc is written, so dc may share storage with rhs.
  const Eigen::VectorXd d = Gi * rv;
  for (int i = 0; i < C; ++i) dc[i] = d(i);
}
