#pragma once
// Fits of a result table's Y column against its X column (QZ_MultiVarObj::
// FitColumns and FitSpline, declared with the table), and the fitting kit
// they stand on: straight-line least squares with its record form, the
// incomplete Gamma function behind its goodness of fit, and the nonlinear
// least-squares driver with the residual models of the column fits.
//
// The kit lives here, below the seismicity statistics, because the core
// tables call it; the statistics toolbox (QZ_Stati) hands its callers the
// same functions under its own names.
#include <vector>

// Straight-line fit record: y = a + b x.
struct QZ_LineFit {
  double a = 0.0;       // intercept
  double b = 0.0;       // slope
  double sigmaA = 0.0;  // standard error of a
  double sigmaB = 0.0;  // standard error of b
  double R2 = 0.0;      // 1 - residual / total sum of squares
  double chi2 = 0.0;    // residual sum of squares (weighted with sigmas)
  double q = 1.0;       // goodness of fit (1 without sigmas)
};

// Least squares y = a + b x, weights 1/sigma^2 when sigma is given. Without
// sigmas the standard errors are scaled by sqrt(chi2 / (n - 2)) and q is 1.
// r2, chi2 and q are written only when given.
void FitStraightLine(const double* x, const double* y, int n, const double* sigma, double* a,
                     double* b, double* sigmaA, double* sigmaB, double* r2 = nullptr,
                     double* chi2 = nullptr, double* q = nullptr);
void FitStraightLineRecord(const double* x, const double* y, int n, const double* sigma,
                           QZ_LineFit& fit);
void FitStraightLineRecordF(const float* x, const float* y, int n, const double* sigma,
                            QZ_LineFit& fit);

namespace QZ_FitKit {

// ln Gamma(x), Lanczos series with six coefficients.
double LogGamma(double x);
// P(a, x) by series and Q(a, x) by continued fraction; lnGamma gets ln Gamma(a).
void GammaSeries(double* p, double a, double x, double* lnGamma);
void GammaContinuedFraction(double* q, double a, double x, double* lnGamma);
// Q(a, x) = 1 - P(a, x): series below x = a + 1, continued fraction above.
double GammaQ(double a, double x);
// The straight-line fit on float data with double results.
void FitStraightLineF(const float* x, const float* y, int n, const double* sigma, double* a,
                      double* b, double* sigmaA, double* sigmaB, double* r2 = nullptr,
                      double* chi2 = nullptr, double* q = nullptr);
// Inverse Student-t distribution: the t with P(T <= t) = p for df degrees of freedom.
double StudentTInverse(double p, double df);

// Residual models: residual[i] = y_i - f(x_i; p) for i < m, reading the points
// from the shared buffers. n is the number of unknowns the driver passes.
using ResidualModel = void (*)(int m, int n, const float* p, float* residual);

// The points of the fit in progress (x holds one value more: the reference
// abscissa of PowerOffsetModel). Sized to each fit's data.
const std::vector<float>& BufferX();
const std::vector<float>& BufferY();

// Nonlinear least squares of y = f(x; params) by Levenberg-Marquardt from the
// start values params[0..n-1]. On return params[0..n-1] hold the fit and
// params[n..2n-1] the half-widths t(0.95, m - rank) * standard error. For
// PowerOffsetModel x holds m + 1 values (the last is the reference abscissa).
// Returns the residual variance (float precision); -1 when n is outside 1..10
// or m < 1 (params unchanged). One fit at a time (shared buffers).
double FitNonlinear(const double* x, const double* y, int m, ResidualModel model, double* params,
                    int n);

// Models of the column fits.
void SineDegModel(int m, int n, const float* p, float* residual);  // p0 sin((x + p1) pi/180) + p2
void PowerModel(int m, int n, const float* p,
                float* residual);  // p0 x^p1, or p0 (x - p2)^p1 for n = 3
void PowerOffsetModel(int m, int n, const float* p, float* residual);  // p0 (x - x_ref)^p1
void CoreyModel(int m, int n, const float* p,
                float* residual);  // (1-s)^2 (1-s^2), s = (1-x-p0^2)/(1-p1^2-p0^2)

}  // namespace QZ_FitKit
