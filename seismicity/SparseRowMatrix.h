#pragma once
// Row-indexed sparse storage and the normal-equation solvers of the stress
// inversion. A matrix of n storage rows lives in two parallel arrays sa
// (values) and ija (indices): slot i < n holds the diagonal element of row i
// in sa and the first off-diagonal slot of row i in ija; slot n holds 0 and
// one past the last element; the off-diagonal elements of row i follow in
// slots ija[i] .. ija[i+1]-1 in increasing column order, their columns in
// ija. A rectangular R x C matrix takes n = max(R, C) storage rows.
#include <vector>

struct SparseRowMatrix {
  std::vector<double> sa;
  std::vector<int> ija;
  // Storage rows (ija[0] - 1); 0 when empty.
  int Rows() const { return ija.empty() ? 0 : ija[0] - 1; }
};

// y[i] = diagonal * x[i] (i < cols) + the off-diagonal products of row i,
// for the n storage rows.
void SparseMultiplyVector(const double* sa, const int* ija, const double* x, double* y, int cols,
                          int n);
// The transpose into (sb, ijb), as long as the input.
void SparseTranspose(const double* sa, const int* ija, double* sb, int* ijb);
// C = A * B^T for two matrices of the same storage rows, keeping m x m; an
// off-diagonal element is kept when its magnitude exceeds threshold; filling
// stops (rows filled so far kept) when the capacity would be passed.
void SparseMultiplyTransposed(const double* sa, const int* ija, const double* sb, const int* ijb,
                              double threshold, int capacity, double* sc, int* ijc, int m);
// C = A + B for two m x m matrices.
void SparseAdd(const double* sa, const int* ija, const double* sb, const int* ijb, double* sc,
               int* ijc, int capacity);
// z = b / diagonal (b where the diagonal is 0).
void ApplyDiagonalPreconditioner(int n, const double* b, double* z, const double* sa);
double VectorNorm(int n, const double* v);
// Preconditioned biconjugate gradients for a square matrix (x starts at 0.5).
void SolveBiConjugateGradient(const int* ija, const double* sa, int n, const double* b, double* x,
                              int itol, double tol, int itmax, int* iter, double* err);
// (G^T G + D^T D) x = G^T d and (G^T G) x = G^T d for m unknowns.
void SolveDampedNormalEquations(const SparseRowMatrix& G, const SparseRowMatrix& D, int m,
                                int rowsG, int rowsD, double* x, const double* d);
void SolveNormalEquations(const SparseRowMatrix& G, int m, int rowsG, double* x, const double* d);

// Builds a matrix of n storage rows row by row (rows in increasing order,
// columns within a row in any order).
class SparseRowBuilder {
public:
  explicit SparseRowBuilder(int n);
  void Add(int row, int col, double value);
  SparseRowMatrix Finish();

private:
  int n_;
  std::vector<std::vector<std::pair<int, double>>> rows_;
};
