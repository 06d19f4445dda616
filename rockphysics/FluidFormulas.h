#pragma once
// Rock and pore-fluid formulas shared by the wave-induced-flow models, the
// calculators and the rock-physics sheets: mixing laws of the pore-fluid
// modulus, the mixed pore fluid of a rock-fluid set, Gassmann's fluid
// substitution, Hashin-Shtrikman bounds, van Genuchten-Mualem and
// Brooks-Corey relative permeabilities with their capillary heads, and the
// relative-permeability and diffusion-front tables. SI units (Pa, kg/m^3,
// Pa s, m); saturations and porosity as fractions. No state.
#include <string>

class QZ_MultiVarObj;
struct QZ_FluidPhase;
struct QZ_RockFluidSet;

double LinearMix(double a, double b, double S);
// 0 when a phase with a positive share has a modulus of 0 or less.
double HarmonicMix(double a, double b, double S);
double LinearMix3(double a, double b, double c, double Sa, double Sc);
double HarmonicMix3(double a, double b, double c, double Sa, double Sc);
double BrieMix(double Ka, double Kb, double S, double e);
// rule 0 harmonic over three phases, 1 arithmetic, 2 Brie of the first two; others 0.
double FluidModulusMix(double K1, double K2, double K3, double S1, double S3, int rule, double e);
// The pore fluid of the set at Sw (and the set's So): modulus by the set's
// rule, density and viscosity weighted linearly, the name of the mixture.
QZ_FluidPhase MixFluids(const QZ_RockFluidSet& set, double Sw);
void AssignFluid(const QZ_FluidPhase& fluid, QZ_FluidPhase& destination);
// Km for porosity < 1e-5, else Km F / (F + 1), F = Kd / (Km - Kd) + Kf / (phi (Km - Kf)).
double GassmannSaturatedK(double Kd, double Km, double Kf, double phi);
// K lower, K upper, G lower, G upper; phase 2 has the fraction x. The shear
// denominators carry 1e-30 so that a fluid phase stays finite.
void HashinShtrikmanBounds2(double K1, double G1, double K2, double G2, double x, double out[4]);
// The same for n phases with fractions f (a phase of fraction 0 adds nothing).
void HashinShtrikmanBoundsN(const double* K, const double* G, const double* f, int n,
                            double out[4]);
// out: k_rw, k_rn, H_c (m), |dH_c/dS| (m); triple (n, L, alpha), resp. (eta,
// lambda, beta); Swr the residual wetting and Smax = 1 - Snr the largest
// mobile saturation. The effective saturation is kept within 0..1.
void VanGenuchtenMualem(const double triple[3], double Swr, double Smax, double S, double out[4]);
void BrooksCorey(const double triple[3], double Swr, double Smax, double S, double out[4]);
void VanGenuchtenCurves(const double triple[3], double Swr, double Smax, const double* S,
                        double* krw, double* krn, double* hc, double* slope, int count);
void BrooksCoreyCurves(const double triple[3], double Swr, double Smax, const double* S,
                       double* krw, double* krn, double* hc, double* slope, int count);
// Columns "SEw", "Sw", "Kr_w", "Kr_n", "Hc", "dHc/dSn", "dSn/dHc" over the
// effective saturations of the range text; the row count (0 when the range
// is unreadable or the table too small).
int PlotRelativePermeability(QZ_MultiVarObj& t, const QZ_RockFluidSet& set, const char* range,
                             int brooksCorey);
// Front radii 2 sqrt(pi D t) and back fronts after the injection period t0
// (days) for 0.5, 1, 1.5 and 2 times D (m^2/s) over the times of the range
// text (days). 1 done, 0 for an unreadable range or a table too small.
int PlotDiffusionRadius(const char* range, double t0, double D, QZ_MultiVarObj& t);
