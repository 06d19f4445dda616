#pragma once
// Interpolation and filtering: cubic splines in one and two dimensions (double
// and float), linear table lookup, spline refinement of coarse grids, running
// means of series and grids, cosine tapers, envelopes, cumulative sums and
// differences. Everything works in place or into caller-owned arrays.

namespace QZ_Math {

// Second derivatives of the interpolating cubic spline (x ascending); an end
// slope above 9.9e29 gives a natural end.
void SplineSetup(const double* x, const double* y, int n, double yp1, double ypn, double* y2);
// Outside the table the end interval's cubic is extrapolated.
void SplineValue(const double* x, const double* y, const double* y2, int n, double at,
                 double* result);
// Natural splines of every row y[i][0..n-1] along x2; x1 is not used.
void Spline2DPrepare(const double* x1, const double* x2, double** y, int m, int n, double** y2);
// Rows are evaluated at a2 in parallel, then a natural spline along x1 at a1.
void Spline2DValue(const double* x1, const double* x2, double** y, double** y2, int m, int n,
                   double a1, double a2, double* result);

void SplineSetupF(const float* x, const float* y, int n, float yp1, float ypn, float* y2);
void SplineValueF(const float* x, const float* y, const float* y2, int n, float at, float* result);
void Spline2DPrepareF(const float* x1, const float* x2, float** y, int m, int n, float** y2);
void Spline2DValueF(const float* x1, const float* x2, float** y, float** y2, int m, int n, float a1,
                    float a2, float* result);

// Linear interpolation; 0 at or before x[0] and beyond x[n-1].
float InterpolateTableF(const float* x, const float* y, int n, float xi);
// A (nx*b) x (ny*b) table interpolated by float splines, coarse node (i, j)
// at refined node (b*i, b*j); null when b < 2. Free it with QZ_Math::Free2D.
float** RefineGrid(float** g, int nx, int ny, int b);

// Running means (the ends or border stay).
void Smooth1D(double* y, int n, int passes);
void Smooth2DFloat(float** g, int cols, int rows, int passes);
// Weights 0.5 (node), 0.25 (edge neighbours), 0.2 (diagonal neighbours), each
// counted only where lo <= mask <= hi.
void Smooth2DMasked(float** g, int cols, int rows, int passes, float** mask, float lo, float hi);

// Tapers round(n * fraction) samples: bit 1 of ends the start, bit 2 the end.
void CosineTaper(double* y, int n, int ends, float fraction);
// floor(n * startFraction) samples at the start, floor(n * endFraction) at the end.
void CosineTaper2(double* y, int n, double startFraction, double endFraction);
// Straight segments between successive strict local maxima.
void EnvelopeLinear(double* y, int n);
// Least-squares spline of the given order (degree + 1) and dimension (number
// of coefficients) through the ends and the local maxima; 1 when the fit
// succeeded (y replaced), 0 otherwise (y unchanged).
int EnvelopeSpline(double* y, int n, int dimension, int order);
void CumulativeSum(double* y, int n, double dx);
void Differentiate(double* y, int n, double dx);

}  // namespace QZ_Math
