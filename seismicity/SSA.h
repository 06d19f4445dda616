#pragma once
// Singular spectrum analysis: an evenly sampled series embedded with window
// length L, the eigen decomposition of its lag-covariance matrix, and one
// reconstructed component per eigenvector by diagonal averaging. Components
// are numbered by decreasing eigenvalue (the lag-covariance matrix is
// symmetric, so its eigenpairs are real).
#include <vector>

class QZ_MultiVarObj;

class QZ_SSA {
public:
  QZ_SSA() = default;
  virtual ~QZ_SSA() = default;

  // Writes columns "i", "F(i)" and "F~(i)|k=.." into table, and into the
  // table's child (when it has one) the eigenvalue table (eigenTable set) or
  // the weighted correlations of the components. L >= n/2 becomes n/2 - 2;
  // the window used is written back and returned (0 when n is below 4).
  int Decompose(const float* series, int n, int& L, QZ_MultiVarObj* table, int eigenTable);
  // "Order", "Lmd(k)", "Contrib(%)" and "Comul. Contrib(%)"; nothing before a decomposition.
  void EigenTable(QZ_MultiVarObj* table);

  const std::vector<float>& Eigenvalues() const { return eigenvalues_; }

private:
  std::vector<float> series_;
  int n_ = 0;
  int L_ = 0;
  std::vector<float> eigenvalues_;   // L values, decreasing
  std::vector<float> eigenvectors_;  // L x L, column k = eigenvector k (element m at m + k L)
};
