// Recursive filters as cascades of second-order sections: analog prototypes
// (Butterworth, Bessel, Chebyshev I/II) moved to low-, high-, band-pass or
// band-reject at prewarped corners and mapped by the bilinear transform.
// Section k occupies entries 3k..3k+2 of the numerator and denominator arrays;
// digital sections are (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
#pragma once

#include <complex>

using QZ_IirComplex = std::complex<double>;

// Callers' arrays hold 3 x kIirMaxSections doubles each.
constexpr int kIirMaxSections = 20;
constexpr int kIirMaxPrototype = 10;

// One prototype section: "SP" real pole, "CP" pole pair, "CPZ" pole pair with imaginary zeros.
struct QZ_IirPrototype {
  QZ_IirComplex pole[kIirMaxPrototype];
  QZ_IirComplex zero[kIirMaxPrototype];
  char type[kIirMaxPrototype][4];
  int count = 0;
  double dc = 1.0;
};

// band: "LP" (uses fh), "HP" (fl), "BP", "BR" (both); prototype: "BU", "BE", "C1", "C2"
// (first two characters compared). Unknown codes and orders outside 1..20 (1..8 for
// Bessel) write a message to the standard error stream and leave the outputs untouched.
void DesignIirFilter(int order, const char* band, const char* prototype, double attenuation,
                     double transitionBandwidth, double fl, double fh, double dt,
                     double* numerators, double* denominators, int* sectionCount);

// Runs the trace through the sections in place; with zeroPhase non-zero a second
// pass runs every section again from the last sample to the first.
void ApplyIirFilter(double* data, int count, int zeroPhase, const double* numerators,
                    const double* denominators, int sectionCount);

void ButterworthPoles(int order, QZ_IirPrototype& p);
void BesselPoles(int order, QZ_IirPrototype& p);
double ChebyshevParameters(double attenuation, double transitionBandwidth,
                           int order);  // returns eps
void Chebyshev1Poles(int order, double eps, QZ_IirPrototype& p);
void Chebyshev2Roots(int order, double attenuation, double omegaR, QZ_IirPrototype& p);
void LowpassSections(const QZ_IirPrototype& p, double* num, double* den, int* count);
void LowpassToHighpass(const QZ_IirPrototype& p, double* num, double* den, int* count);
void LowpassToBandpass(const QZ_IirPrototype& p, double flw, double fhw, double* num, double* den,
                       int* count);
void LowpassToBandreject(const QZ_IirPrototype& p, double flw, double fhw, double* num, double* den,
                         int* count);
void ScaleCutoff(double* num, double* den, int count, double f);
double WarpFrequency(double f, double t);
void BilinearTransform(double* num, double* den, int count);

// Copies up to width characters, pads with blanks to width and terminates the field.
char* CopyBlankPadded(const char* text, char* field, int width);

QZ_IirComplex ComplexDivide(QZ_IirComplex a, QZ_IirComplex b);
QZ_IirComplex ComplexSubtract(QZ_IirComplex a, QZ_IirComplex b);
QZ_IirComplex ComplexMultiply(QZ_IirComplex a, QZ_IirComplex b);
QZ_IirComplex ComplexAdd(QZ_IirComplex a, QZ_IirComplex b);
QZ_IirComplex ComplexSqrt(QZ_IirComplex a);
double ComplexReal(QZ_IirComplex a);
double ComplexAbs(QZ_IirComplex a);
double ComplexArg(QZ_IirComplex a);
QZ_IirComplex ComplexLog(QZ_IirComplex a);
QZ_IirComplex ComplexExp(QZ_IirComplex a);
QZ_IirComplex ComplexPowReal(QZ_IirComplex z, double x);
