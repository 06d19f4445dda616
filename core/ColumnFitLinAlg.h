#pragma once
// The column fits' dense linear algebra, on plain arrays: the scaled
// covariance of a nonlinear fit from its Jacobian and the least-squares
// solve of a B-spline fit. Kept apart from the fits so that the solvers'
// templates compile once, not again with every edit of the headers the
// fits read.

// The pseudo-inverse of J^T J from the thin singular value decomposition of
// J (m rows, n columns, column-major: J[i + j * m]). Singular values at or
// below s_max * max(m, n) * FLT_EPSILON are dropped. inv gets n x n values
// (column-major; the matrix is symmetric). Returns the rank kept.
int ColumnFitJacobianCovariance(const double* J, int m, int n, double* inv);

// Least squares A c = y by column-pivoted Householder QR, A with n rows and
// dim columns (column-major: A[i + j * n]); fit gets the n values A c.
void ColumnFitSplineValues(const double* A, const double* y, int n, int dim, double* fit);
