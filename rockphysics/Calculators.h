#pragma once
// Closed-form rock and fluid relations: fluid mixing laws, Gassmann fluid
// substitution, Voigt-Reuss-Hill averages, Hashin-Shtrikman bounds,
// Kuster-Toksoz spheres, Hertz-Mindlin grain packs, Biot's high-frequency
// limit, Batzle-Wang brine and gas, and the tables the rock-physics sheets
// plot from them. Moduli carry the units of the arguments unless stated.
#include <string>

#include "rockphysics/FluidFormulas.h"

class QZ_MultiVarObj;
struct QZ_FluidPhase;
struct QZ_RockFluidSet;

// Two-phase fluid laws (wetting share Sw).
double ReussModulus(double Kw, double Kn, double Sw);
double VoigtModulus(double Kw, double Kn, double Sw);
double BrieModulus(double Kw, double Kn, double Sw, double e);
// Three phases, law 0 Reuss, 1 Voigt, 2 Brie of the first two; other laws 0.
double EffectiveFluidModulus(double Kw, double Kn, double K3, double Sw, double So, int law,
                             double e);
// Gassmann: Km for porosity < 1e-5, else Km f / (f + 1),
// f = Kd / (Km - Kd) + Kf / (phi (Km - Kf)).
double GassmannModulus(double Kd, double Km, double Kf, double porosity);
// The pore fluid of the set at Sw (MixFluids) into out.
void EffectiveFluid(const QZ_RockFluidSet& s, double Sw, QZ_FluidPhase& out);

// n-phase averages: out[0] Voigt, out[1] Reuss, out[2] Hill.
void VoigtReussHill(const double* M, const double* f, int n, double out[3]);
// Two phases, fraction x of phase 2: K lower, K upper, G lower, G upper.
// n phases: K lower, K upper, G lower, G upper.
void HashinShtrikmanBounds(const double* K, const double* G, const double* f, int n, double out[4]);
// Kuster-Toksoz effective moduli of spherical inclusions (Ki, Gi) at
// concentration c in a host (Km, Gm).
void KusterToksozSpheres(double Km, double Gm, double Ki, double Gi, double c, double& K,
                         double& G);
// Hertz-Mindlin dry pack: coordination number C, porosity phi, grain shear
// modulus mu and Poisson's ratio nu, effective pressure P.
void HertzMindlin(double C, double phi, double mu, double nu, double P, double& K, double& G);
// Biot's high-frequency limit velocities (m/s) of a saturated rock: dry Kd, Gd,
// mineral Ks and rhos, fluid Kf and rhof, porosity, tortuosity a (>= 1).
void BiotHighFrequency(double Kd, double Gd, double Ks, double rhos, double Kf, double rhof,
                       double phi, double a, double& Vp, double& Vs);

// Darcy permeability (m^2) of a cylindrical sample of length L and radius R
// (m) passing the flow rate Q (m^3/s) of viscosity visc (Pa s) under dP (Pa).
double SteadyFlowPermeability(double L, double R, double dP, double visc, double Q);
constexpr double kMilliDarcy = 9.869233e-16;  // m^2

// Batzle-Wang fluids; T in degrees C, P in MPa, salinity S as a weight
// fraction (ppm / 1e6). Densities in g/cm^3, velocities m/s, moduli GPa.
double BatzleWangWaterDensity(double T, double P);
double BatzleWangWaterVelocity(double T, double P);
double BatzleWangBrineDensity(double T, double P, double S);
double BatzleWangBrineVelocity(double T, double P, double S);
double BatzleWangBrineModulus(double T, double P, double S);
// Gas of specific gravity G (air = 1): Z factor, density, adiabatic modulus.
double BatzleWangGasZ(double T, double P, double G);
double BatzleWangGasDensity(double T, double P, double G);
double BatzleWangGasModulus(double T, double P, double G);

// ---- tables. Each empties the table first and writes no more rows than it holds.
void HashinShtrikmanTable(QZ_MultiVarObj& t, double K1, double G1, double K2, double G2,
                          int normalize);
int DryModulusCurves(QZ_MultiVarObj& t, double, double);
int ModulusRatioCurves(QZ_MultiVarObj& t, double K0, double K1, double K2);
int PoissonVelocityRatios(QZ_MultiVarObj& t, const char* range);
// Rayleigh velocity over shear velocity for Poisson's ratio nu.
double RayleighRatio(double nu);
int FluidMixingCurves(QZ_MultiVarObj& t, double Kw, double Kn, const char* range, double, double e);
// Relative permeabilities and capillary head against Sw: columns "SEw",
// "Sw", "Kr_w", "Kr_n", "Hc", "dHc/dSn", "dSn/dHc" (PlotRelativePermeability).
// A non-zero model uses Brooks-Corey (eta = Corey_L, lambda, beta = Corey_E
// in 1/m), zero van Genuchten-Mualem (n, L = eta, alpha = chi in 1/m).
int RelativePermeabilityTable(QZ_MultiVarObj& t, const QZ_RockFluidSet& s, const char* range,
                              int model);
// One point of the same: effective saturation, Kr_w, Kr_n and head Hc.
void RelativePermeability(const QZ_RockFluidSet& s, double Sw, int model, double out[4]);
// Inner radius b (1 - Sw)^(1/3) of a saturated spherical shell of outer
// radius b holding the wetting share Sw (White's patchy saturation).
double WhiteInnerRadius(double Sw, double b);
// Velocities in km/s (the set is in SI units).
int GassmannVelocityCurves(QZ_MultiVarObj& t, const QZ_RockFluidSet& s, const char* range,
                           double e);
// Far-field radiation patterns of a circular source of radius r (cm) on an
// elastic half-space (Vp, Vs in km/s, frequency f in Hz), 182 angles from
// -90 degrees: a normal (piston) source gives "Az", "u_R", "u_T", "cos",
// "cos^2"; a tangential source at azimuth fai (degrees) "Az", "u_R", "u_T",
// "u_F". Return the column count (0 when the table is too small).
int PistonRadiationPattern(QZ_MultiVarObj& t, double r, double Vp, double Vs, double f);
int ShearRadiationPattern(QZ_MultiVarObj& t, double r, double Vp, double Vs, double f, double fai);

// ---- velocities of a cracked frame from a DEM run (porosity phi_j, dry K
// and G per step, j = 0 the mineral frame), saturated by two fluids through
// Gassmann. mineral, wet, non: (K, G, density); moduli in GPa and densities
// in g/cm^3 give km/s. law 0 Reuss, 1 Voigt, other Brie with exponent e.
// With alpha > 0 a crack-density column 3 phi / (4 pi alpha) follows the
// first. Porosity-swept tables take up to 18 saturations (one curve or pair
// each); saturation-swept ones 101 saturations and up to 18 porosities.
// Each returns its column count (0 when nothing fits or nDEM < 1).
int DemShearRatioCurves(QZ_MultiVarObj& t, const double mineral[3], const double wet[3],
                        const double non[3], double alpha, const double* phi, const double* Kd,
                        const double* Gd, int nDEM, const double* Sw, int n, int law, double e);
int DemVpCurves(QZ_MultiVarObj& t, const double mineral[3], const double wet[3],
                const double non[3], double alpha, const double* phi, const double* Kd,
                const double* Gd, int nDEM, const double* Sw, int n, int law, double e);
int DemVsCurves(QZ_MultiVarObj& t, const double mineral[3], const double wet[3],
                const double non[3], double alpha, const double* phi, const double* Kd,
                const double* Gd, int nDEM, const double* Sw, int n);
int DemShearRatioSaturationCurves(QZ_MultiVarObj& t, const double mineral[3], const double wet[3],
                                  const double non[3], double alpha, const double* phi,
                                  const double* Kd, const double* Gd, int nDEM, int law, double e);
int DemVpSaturationCurves(QZ_MultiVarObj& t, const double mineral[3], const double wet[3],
                          const double non[3], double alpha, const double* phi, const double* Kd,
                          const double* Gd, int nDEM, int law, double e);
int DemVsSaturationCurves(QZ_MultiVarObj& t, const double mineral[3], const double wet[3],
                          const double non[3], double alpha, const double* phi, const double* Kd,
                          const double* Gd, int nDEM);
