// The joint location's dense linear algebra: the generalised inverse of the
// station-correction system and the sorted singular values of an event's
// derivative rows. Kept in a file of their own so that the solvers' templates
// compile once, not again with every edit of the headers the location reads.
#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mapapp/EqLocation.h"

int QZ_EqLocation::GeneralizedInverse(double* a, int n, double* inv, int condition,
                                      std::FILE* log) {
  if (n <= 0) return 0;
  Eigen::Map<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> A(a, n, n);
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(A.transpose() * 0.5 + A * 0.5);
  if (es.info() != Eigen::Success && log)
    std::fprintf(log, "Error: the eigenvalues of the station-correction system did not settle\n");
  // Largest first.
  const Eigen::VectorXd ev = es.eigenvalues().reverse();
  const Eigen::MatrixXd V = es.eigenvectors().rowwise().reverse();
  int np = 0;
  if (condition < 0) {
    np = std::clamp(n - 1 + condition, 0, n);
  } else {
    const double l1 = ev.size() ? ev(0) : 0;
    for (int i = 0; i < n; ++i) {
      const double l = ev(i);
      if (!(std::fabs(l) >= 0.00001)) break;
      if (condition > 0 && !(std::fabs(l1 / l) <= condition)) break;
      ++np;
    }
  }
  if (log) {
    std::fprintf(log, "Singular values:\n");
    for (int i = 0; i < n; ++i) {
      std::fprintf(log, " %6.2f", ev(i));
      if (i % 10 == 9 || i == n - 1) std::fprintf(log, "\n");
    }
    std::fprintf(log, "\n");
    const double svnp = np > 0 ? ev(np - 1) : 0.0;
    std::fprintf(log, "SVMAX:   %8.2f   NP:%d    SV(NP):   %.3f     RATIO: %.2f\n", ev(0), np, svnp,
                 np > 0 && svnp != 0 ? ev(0) / svnp : 0.0);
  }
  Eigen::Map<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> G(inv, n, n);
  G.setZero();
  for (int i = 0; i < np; ++i) G.noalias() += V.col(i) * V.col(i).transpose() / ev(i);
  A = V;
  return np;
}

int QZ_EqLocation::SortedSvd(const double* a, int rows, int cols, double* s, double* u, double* v) {
  if (rows < 1 || cols < 1) return cols;
  using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const Eigen::Map<const RowMajor> A(a, rows, cols);
  const unsigned options =
      (u ? unsigned(Eigen::ComputeFullU) : 0u) | (v ? unsigned(Eigen::ComputeFullV) : 0u);
  Eigen::JacobiSVD<Eigen::MatrixXd> svd(A, options);
  // Eigen keeps the values in decreasing order already; past the smaller
  // dimension they are zero.
  const Eigen::VectorXd& sv = svd.singularValues();
  for (int i = 0; i < cols; ++i) s[i] = i < sv.size() ? sv(i) : 0.0;
  if (u) Eigen::Map<RowMajor>(u, rows, rows) = svd.matrixU();
  if (v) Eigen::Map<RowMajor>(v, cols, cols) = svd.matrixV();
  return cols;
}
