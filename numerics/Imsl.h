#pragma once
// The numerical-library functions the formulas were written against, under
// their own names, computed by GSL and our own code (numerics/Funct.cpp):
// error functions, Gamma and the lower incomplete Gamma function, the Kelvin
// functions of order 0, roots of a polynomial and the modified Bessel
// function K of real order.
#include <complex>

double imsl_d_erf(double x);
double imsl_d_erfc(double x);
double imsl_d_gamma(double x);
// gamma(a, x) = int_0^x t^(a-1) e^-t dt.
double imsl_d_gamma_incomplete(double a, double x);
double imsl_d_kelvin_ker0(double x);
double imsl_d_kelvin_kei0(double x);
// Roots of c[0] + c[1] x + .. + c[degree] x^degree (increasing powers) into
// roots; returns their count, or -1.
int imsl_d_zeros_poly(int degree, const double* c, std::complex<double>* roots);
// K_nu(x) for a real argument x > 0 and an order |nu| <= 1000 (single
// precision, as the callers use it); NaN outside the domain.
float imsl_c_bessel_Kx(float nu, float x);

// Least-squares B-splines (the library's spline_least_squares and
// spline_value): a spline of the given order (4 cubic) with `coefficients`
// coefficients fitted to n points (x ascending) with unit weights. Knots
// are uniform over [x first, x last]; with optimizeKnots the interior
// breakpoints sit at quantiles of x, so that each piece holds as many
// points. The error sum of squares goes to *sse when given. Null when the
// fit is not possible (fewer points than coefficients, coefficients below
// the order, order below 1, x not spread).
struct Imsl_d_spline;
Imsl_d_spline* imsl_d_spline_least_squares(int n, const double* x, const double* y,
                                           int coefficients, int order, bool optimizeKnots,
                                           double* sse);
double imsl_d_spline_value(double x, const Imsl_d_spline* spline);
void imsl_d_spline_free(Imsl_d_spline* spline);

// The error sums of squares of the fits imsl_d_spline_least_squares makes
// with uniform knots to `count` windows of `length` consecutive points,
// window j starting at point first + j, for x spaced uniformly: the design
// of every window is then the same, so it is orthonormalised once and each
// window costs two passes over its points. False (sse untouched) when x is
// not uniform within 1e-9 of its step, a window leaves [0, n), or the
// design is rank deficient; the caller then fits window by window.
bool SplineWindowSse(int n, const double* x, const double* y, int length, int first, int count,
                     int coefficients, int order, double* sse);
