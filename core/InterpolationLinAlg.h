#pragma once
// The envelope spline's least-squares solve on plain arrays, apart from the
// interpolation routines so that the solver's templates compile once, not
// again with every edit of the headers those routines read.

// Minimum-norm least squares X c = rhs by complete orthogonal decomposition;
// X has rows rows and cols columns (column-major: X[i + j * rows]), c gets
// cols values. False when some coefficient is not finite.
bool InterpolationLeastSquares(const double* X, const double* rhs, int rows, int cols, double* c);
