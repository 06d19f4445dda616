#pragma once
// Small dense and banded solvers: tridiagonal and periodic tridiagonal systems,
// 2 x 2 systems, in-place inversion, single-precision Householder least
// squares, and the symmetric 3 x 3 eigenproblem with its sorting. All work on
// caller-owned arrays and report failure by their result only.

namespace QZ_Math {

// a sub-diagonal (a[0] unused), b diagonal, c super-diagonal (c[n-1] unused).
// 1 on success; 0 when b[0] or an elimination pivot is 0.
int SolveTridiagonal(const double* a, const double* b, const double* c, const double* r, double* u,
                     int n);
// The tridiagonal matrix plus the corners A[0][n-1] = a[0], A[n-1][0] = c[n-1].
// 1 on success; 0 when an inner solve or the 2 x 2 correction is singular.
int SolveCyclicTridiagonal(const double* a, const double* b, const double* c, const double* r,
                           double* x, int n);
// m in row order; 0 (x untouched) when the determinant is exactly 0.
int Solve2x2(const double* m, const double* b, double* x);
// Gauss-Jordan with full pivoting, in place; 0 for a singular matrix (the
// table is then partly transformed).
int InvertMatrix(double** a, int n);
// Least squares A x = b (rows >= cols); A and b are overwritten. False when a
// pivot falls below the tolerance or the shape is not rows >= cols >= 1.
bool HouseholderDecompose(float** A, float* x, float* b, int rows, int cols, float tolerance);
// The same least squares on one array stored column after column (element
// (r, c) at c * n + r) with a caller work array w of n floats and no
// allocation. 1 on success; 0 when a pivot falls below tol or the shape is not
// n >= m >= 1 (x is then incomplete, A and b partly transformed).
int HouseholderLeastSquares(float* A, float* x, float* b, int n, int m, float tol, float* w);
// Cyclic Jacobi; the upper triangle of a is used and destroyed. d descending,
// row k of v the unit eigenvector of d[k]. Returns the number of rotations.
int Jacobi3(double a[3][3], double d[3], double v[3][3]);
// Descending selection sort of d with the columns of v (three per row)
// exchanged alongside; n is at most 3 (nothing happens otherwise).
void SortEigen(double* d, double (*v)[3], int n);
// t0, t1, t2 the diagonal, t3 (1,2), t4 (1,3), t5 (2,3) of a symmetric tensor:
// t0 >= t1 >= t2 become its principal values, t1 and t2 at least 0.0001 t0.
void PrincipalValues3(double* t);

}  // namespace QZ_Math
