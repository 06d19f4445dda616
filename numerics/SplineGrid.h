#pragma once
// Least-squares tensor-product B-spline surface of a full regular grid. On a
// full grid the normal equations separate by axis: with the basis matrices
// Bx (nx x n) and By (ny x n), the coefficients are C = By+ Z Bx+^T and the
// fitted surface By C Bx^T (B+ the least-squares pseudo-inverse).
#include <cstdint>

// z holds ny rows of nx values (row r at z + r * rowStep); x and y are the
// strictly increasing node coordinates. n coefficients of order `order`
// (4: cubic) per axis, on n - order evenly spaced interior knots. On success
// every value is replaced by the surface there, *sse (when given) gets the
// sum of squared residuals, and the result is true; false (z unchanged) when
// an axis has fewer distinct nodes than coefficients or the sizes are unusable.
bool QZ_SplineGridFit(const double* x, int nx, const double* y, int ny, int n, int order, float* z,
                      std::int64_t rowStep, double* sse);
