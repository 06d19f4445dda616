#pragma once
// The ETAS background spline's least-squares solve on plain arrays, apart
// from the rate estimate so that the solver's templates compile once, not
// again with every edit of the headers the estimate reads.

// The least-squares fit A c = y by column-pivoted Householder QR, A with n
// rows and dim columns (column-major: A[i + j * n]); fit gets the n values
// A c (fit may be y itself: y is read first).
void EtasBackgroundSplineValues(const double* A, const double* y, int n, int dim, double* fit);
