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
