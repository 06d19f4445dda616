#pragma once
// Formula callbacks: closed-form and series solutions (diffusion, radial flow,
// well response), gas equations of state, entropies, probability functions
// and fitting models that the calculator sheets tabulate and the fits call,
// with the special functions they rest on (erfc, Gamma and the lower
// incomplete Gamma function, Kelvin functions ker and kei, Bessel J_n, roots
// of a polynomial).
//
// The callbacks take a pointer to their argument vector: the variables a
// tabulation varies first, then the fixed parameters. No member keeps state
// and none writes its argument vector, so they may run side by side.
#include <complex>

// Special functions under the names the formulas use.
namespace QZ_Special {
double Erf(double x);
double Erfc(double x);
double Gamma(double x);
// Lower incomplete Gamma function gamma(a, x) = int_0^x t^(a-1) e^-t dt (a > 0, x >= 0).
double GammaIncomplete(double a, double x);
// Theis' well function W(u) = E1(u), the exponential integral.
double WellFunction(double u);
// Kelvin functions of order 0 (x >= 0; NaN below, ker(0) = +inf, kei(0) = -pi/4).
double KelvinKer0(double x);
double KelvinKei0(double x);
// ker x + i kei x = K0(x e^(i pi/4)).
std::complex<double> KelvinK0(double x);
double BesselJn(int n, double x);
// Roots of c[0] + c[1] x + .. + c[degree] x^degree; returns the number of
// roots written to roots (degree after dropping vanishing leading terms), or -1.
int ZerosPoly(int degree, const double* c, std::complex<double>* roots);
}  // namespace QZ_Special

class QZ_Funct {
public:
  QZ_Funct() = default;
  virtual ~QZ_Funct() = default;

  // Functions of one x (rock-physics calculator).
  static double PeakFactor(double x);
  static double KneeFactor(double x);
  static double StrainRatio(double x);
  static double TimeRatio(double x);
  static double Friction(double x);

  // p = [e, k, lambda]
  static double WeibullCdf(double* p);
  static double WeibullWeighted(double* p);

  // Diffusion and radial flow.
  static double PointSourceDiffusion(double* p);      // [t, r, q, D]
  static double PointSourceDiffusionStop(double* p);  // [t, r, q, D, t_stop]
  static double RadialFlow_Layer(double* p);          // [t, r, Q, k, c, mu, h]
  static double RadialFlow_Layer_T(double* p);        // [.., t_stop]
  static double RadialFlow_Layer_Pulse(double* p);    // [.., t_start, t_stop]
  static double HalfSpaceDiffusion(double t, double z, double P0, double D);
  static double HalfSpaceDiffusionStop(double* p);  // [t, z, P0, D, t_stop]
  static double LayerDiffusionSeries(double t, double z, double L, double P0, double E, double F);
  static double LayerDiffusionStop(double* p);  // [t, z, L, P0, E, F, t_stop]

  // Well response to a periodic pressure: p = [period, S, r_w, r_c, H, k, rho, mu].
  static double WellTideAmplitude(double* p);
  static double WellTidePhase(double* p);

  // Van der Waals gases (P in Pa, T in degrees Celsius): sound speed, density out.
  static double Co2StateEquation(double P, double T, double* density);
  static double Ch4StateEquation(double P, double T, double* density);
  static double Co2SoundSpeed(double* p);
  static double Ch4SoundSpeed(double* p);
  static double Co2Density(double* p);
  static double Ch4Density(double* p);

  // Entropies of x[0..n-1].
  static double ShannonEntropy(const double* x, int n, const double* q);
  static double RenyiEntropy(const double* x, int n, const double* q);
  static double TsallisEntropy(const double* x, int n, const double* q);
  static double EscortTsallisEntropy(const double* x, int n, const double* q);

  static double PermeabilityCubicLaw(double* p);  // [P, P1, P0, m]
  static double PoissonPmf(int n, double lambda);
  static double NormalPdf(double x, double mean, double variance);
  static double BinomialPmf(int k, int n, double p);
  static double WeibullPdf(double x, double lambda, double k);
  static double BesselJn(double* p);  // [x, n]

  // Fitting models, p = [x, coefficients..].
  static double PowerLaw(double* p);        // [x, a, b, m]
  static double LogPeriodic(double* p);     // [x, a, b, phi, alpha, omega]
  static double LogPeriodicExp(double* p);  // [x, A, B, C, alpha, omega]
  static double LogPeriodicExp2(double* p);
};
