#pragma once
// Complex special functions: ln Gamma on a conjugate-symmetric branch, the
// reciprocal Gamma function (Lanczos, g = 4.7421875, 15 terms), erf, e^z - 1
// and log(1 + z) accurate near zero, a nearly-equal test, the complex 3-D
// table; and the Gauss hypergeometric function 2F1(a, b; c; z) for complex
// parameters anywhere in the plane, by series at 0, 1 and infinity with the
// linear transformations chosen by the region of z and a Taylor expansion
// from a circle for the rest (cancellation-free near-integer cases).
#include <complex>

using QZ_Complex = std::complex<double>;

class QZ_Cmath {
public:
  QZ_Cmath() = default;
  virtual ~QZ_Cmath() = default;

  // [i][j][k] = element (i n2 + j) n3 + k of one zeroed block; null when a
  // size is not positive or memory cannot be had. Free with FreeComplex3D.
  static QZ_Complex*** AllocComplex3D(int n1, int n2, int n3);
  static void FreeComplex3D(QZ_Complex*** t, int n1);

  static bool NearlyEqual(double a, double b, double tolerance);
  static bool ComplexNearlyEqual(QZ_Complex z, QZ_Complex w);
  static QZ_Complex Expm1(QZ_Complex z);
  static QZ_Complex Log1p(QZ_Complex z);
  static QZ_Complex LogGamma(QZ_Complex z);
  static QZ_Complex GammaInv(QZ_Complex z);
  static QZ_Complex Erf(QZ_Complex z);
};

// 2F1(a, b; c; z). For c a non-positive integer outside the polynomial cases
// the function is undefined: the result is NaN (real and imaginary parts).
QZ_Complex Hypergeometric2F1(QZ_Complex a, QZ_Complex b, QZ_Complex c, QZ_Complex z);

// The expansions and helpers, for tests and for callers that know their region.
QZ_Complex Hyp2F1SeriesNearZero(QZ_Complex a, QZ_Complex b, QZ_Complex c, QZ_Complex z);
QZ_Complex Hyp2F1SeriesNearOne(QZ_Complex a, QZ_Complex b, QZ_Complex c, QZ_Complex w);
QZ_Complex Hyp2F1SeriesNearInfinity(QZ_Complex a, QZ_Complex b, QZ_Complex c, QZ_Complex z);
QZ_Complex Hyp2F1ComplexPlaneRest(QZ_Complex a, QZ_Complex b, QZ_Complex c, QZ_Complex z);
QZ_Complex Hyp2F1ASumInit(int m, QZ_Complex eps, QZ_Complex gq);
QZ_Complex Hyp2F1LogASumInit(int m, QZ_Complex eps);
QZ_Complex Hyp2F1BSumInitNearOne(QZ_Complex a, QZ_Complex b, QZ_Complex c, QZ_Complex gammaC,
                                 QZ_Complex gq, QZ_Complex gA, QZ_Complex gB, QZ_Complex w, int m,
                                 QZ_Complex eps);
QZ_Complex Hyp2F1BSumInitNearInfinity(QZ_Complex a, QZ_Complex c, QZ_Complex gammaC,
                                      QZ_Complex gcma, QZ_Complex gq, QZ_Complex gb, QZ_Complex z,
                                      int m, QZ_Complex eps);
QZ_Complex GammaRatioDiffSmallEps(QZ_Complex z, QZ_Complex eps);
QZ_Complex GammaInvDiffEps(QZ_Complex z, QZ_Complex eps);
void ConvergencePolynomial(QZ_Complex a, QZ_Complex b, QZ_Complex c, QZ_Complex z, double p[4]);
double ConvergencePolynomialValue(const double p[4], double x);
int ConvergenceStartIndex(const double p[4]);
double InfNorm(QZ_Complex z);
