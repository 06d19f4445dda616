// Closed-form rock and fluid relations and their tables.
#include "rockphysics/Calculators.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "numerics/Funct.h"
#include "platform/StrFormat.h"
#include "rockphysics/FluidFormulas.h"
#include "rockphysics/RockFluid.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

// Rows of a float range text: start, step, multiplicative; false when unreadable.
bool ParseSaturationRange(const char* text, double& start, double& end, double& step, bool& mult) {
  // A null text, fewer than two readable values or a non-finite result gives false, so callers
  // must not use the outputs then. With start and end alone the step becomes a tenth of the span:
  // 0 to 1 gets step 0.1.
  if (!text) return false;
  double factor = 1.0;
  if (ParseRangeText(text, start, end, step, &factor, &mult) < 2) return false;
  if (ParseRangeText(text, start, end, step, &factor, &mult) < 3) step = (end - start) / 10.0;
  return std::isfinite(start) && std::isfinite(end) && std::isfinite(step);
}
// Next saturation; false when the sequence cannot advance (zero or wrong-way step).
bool Advance(double& s, double step, bool mult, double end) {
  // The direction is taken from the end relative to the current value, and s is changed only on
  // success. A multiplicative sequence at s = 0 yields 0 again, counts as not advancing and
  // returns false, which is what keeps the callers' loops finite.
  double next = mult ? s * step : s + step;
  if (!std::isfinite(next)) return false;
  bool forward = end >= s;
  if (forward ? next <= s : next >= s) return false;
  s = next;
  return true;
}
}  // namespace

// The two-phase laws, the three-phase modulus and Gassmann are the shared
// formulas under the names the sheets use.
double ReussModulus(double Kw, double Kn, double Sw) { return HarmonicMix(Kw, Kn, Sw); }
double VoigtModulus(double Kw, double Kn, double Sw) { return LinearMix(Kw, Kn, Sw); }
double BrieModulus(double Kw, double Kn, double Sw, double e) { return BrieMix(Kw, Kn, Sw, e); }
double EffectiveFluidModulus(double Kw, double Kn, double K3, double Sw, double So, int law,
                             double e) {
  return FluidModulusMix(Kw, Kn, K3, Sw, So, law, e);
}
double GassmannModulus(double Kd, double Km, double Kf, double porosity) {
  return GassmannSaturatedK(Kd, Km, Kf, porosity);
}
void EffectiveFluid(const QZ_RockFluidSet& s, double Sw, QZ_FluidPhase& out) {
  AssignFluid(MixFluids(s, Sw), out);
}

// Writes the Voigt, Reuss and Hill averages, in that order. The fractions need not sum to one,
// because both sums are divided by their total. M = {40, 10} with equal fractions gives v = 25, r
// = 0.0625 and so a Reuss value of 16, and Hill 20.5.
void VoigtReussHill(const double* M, const double* f, int n, double out[3]) {
  double v = 0, r = 0, fs = 0;
  for (int i = 0; i < n; ++i) {
    v += f[i] * M[i];
    // A present phase with zero modulus makes the compliance infinite, which turns the Reuss
    // average into 0 below; an absent phase with zero modulus adds nothing, so it cannot spoil the
    // sum with 0/0.
    r += M[i] > 0 ? f[i] / M[i] : (f[i] > 0 ? INFINITY : 0);
    fs += f[i];
  }
  if (fs > 0) v /= fs, r /= fs;
  out[0] = v;
  out[1] = r > 0 && std::isfinite(r) ? 1.0 / r : 0;
  out[2] = 0.5 * (out[0] + out[1]);
}

namespace {
// The shear counterpart of 4G/3: KusterToksozSpheres uses it in the G equation exactly where 4Gm/3
// stands in the K equation.
double Zeta(double K, double G) { return G / 6 * (9 * K + 8 * G) / (K + 2 * G); }
}  // namespace

void HashinShtrikmanBounds(const double* K, const double* G, const double* f, int n,
                           double out[4]) {
  HashinShtrikmanBoundsN(K, G, f, n, out);
}

void KusterToksozSpheres(double Km, double Gm, double Ki, double Gi, double c, double& K,
                         double& G) {
  // (K - Km)(Km + 4Gm/3)/(K + 4Gm/3) = c (Ki - Km) P, P = (Km + 4Gm/3)/(Ki + 4Gm/3)
  double a = 4 * Gm / 3;
  // The implicit equation is linear in K once its right side is collected in rk, so K follows
  // without iteration. The limits hold: c = 0 returns Km, and c = 1 returns Ki. The G equation
  // below is solved the same way with z in place of a.
  double rk = c * (Ki - Km) / (Ki + a);  // (K - Km)/(K + a)
  K = (Km + rk * a) / (1 - rk);
  double z = Zeta(Km, Gm);
  double rg = c * (Gi - Gm) / (Gi + z);  // (G - Gm)/(G + z)
  G = (Gm + rg * z) / (1 - rg);
}

void HertzMindlin(double C, double phi, double mu, double nu, double P, double& K, double& G) {
  // Both moduli are cube roots of this one term, so they grow with the cube root of pressure:
  // eight times P doubles K and G, and P = 0 gives 0 for both. mu and P must be in the same unit,
  // which is also the unit of the results; nu must not be 1.
  double a = C * C * (1 - phi) * (1 - phi) * mu * mu * P / (kPi * kPi * (1 - nu) * (1 - nu));
  K = std::cbrt(a / 18.0);
  G = (5 - 4 * nu) / (5 * (2 - nu)) * std::cbrt(1.5 * a);
}

void BiotHighFrequency(double Kd, double Gd, double Ks, double rhos, double Kf, double rhof,
                       double phi, double a, double& Vp, double& Vs) {
  // Biot's infinite-frequency limit with the coefficients P, Q, R of the
  // two-phase medium and the mass coupling of tortuosity a.
  double rho = (1 - phi) * rhos + phi * rhof;
  // b and den are shared by P, Q and R, and den divides all three, so Ks and Kf must be non-zero
  // and den must not vanish. Moduli in Pa and densities in kg/m^3 give velocities in m/s.
  double b = 1 - phi - Kd / Ks;
  double den = b + phi * Ks / Kf;
  double P = ((1 - phi) * b * Ks + phi * Ks * Kd / Kf) / den + 4 * Gd / 3;
  double Q = b * phi * Ks / den;
  double R = phi * phi * Ks / den;
  // The mass terms satisfy r11 + r12 = (1 - phi) * rhos and r22 + r12 = phi * rhof, so tortuosity
  // moves inertia between the phases without changing the total. At a = 1 the coupling r12 is
  // zero.
  double r11 = (1 - phi) * rhos - (1 - a) * phi * rhof;
  double r22 = a * phi * rhof;
  double r12 = (1 - a) * phi * rhof;
  double A = r11 * r22 - r12 * r12;
  double D = P * r22 + R * r11 - 2 * Q * r12;
  // The squared velocities solve A*x^2 - D*x + (P*R - Q*Q) = 0. The clamp stops a slightly
  // negative rounding result from becoming NaN, and the plus sign below picks the larger root, the
  // fast compressional wave.
  double disc = std::sqrt(std::max(0.0, D * D - 4 * A * (P * R - Q * Q)));
  Vp = std::sqrt((D + disc) / (2 * A));
  // Only part of the fluid moves with the frame in shear. At a = 1 the density here is (1 - phi) *
  // rhos, the solid alone; as a grows it approaches the full bulk density rho.
  Vs = std::sqrt(Gd / (rho - phi * rhof / a));
}

double SteadyFlowPermeability(double L, double R, double dP, double visc, double Q) {
  // Written as negated comparisons so that NaN is caught together with zero and negative values; 0
  // then stands for "no result". The other inputs are not checked. The formula is Darcy's law for
  // a cylinder of length L and radius R.
  if (!(R > 0) || !(dP > 0)) return 0;
  return Q * visc * L / (kPi * R * R * dP);
}

double BatzleWangWaterDensity(double T, double P) {
  // T is in degrees Celsius, P in MPa and the result in g/cm^3; the other Batzle-Wang functions
  // here share these units. At T = 20 and P = 0 the bracket is -1600 - 1320 + 14 = -2906, giving
  // 0.997094.
  return 1 +
         1e-6 * (-80 * T - 3.3 * T * T + 0.00175 * T * T * T + 489 * P - 2 * T * P +
                 0.016 * T * T * P - 1.3e-5 * T * T * T * P - 0.333 * P * P - 0.002 * T * P * P);
}
double BatzleWangWaterVelocity(double T, double P) {
  // The row index is the power of T and the column index the power of P, so the table must keep
  // this orientation. At T = P = 0 only the first entry remains, 1402.85 m/s.
  static const double w[5][4] = {{1402.85, 1.524, 3.437e-3, -1.197e-5},
                                 {4.871, -0.0111, 1.739e-4, -1.628e-6},
                                 {-0.04783, 2.747e-4, -2.135e-6, 1.237e-8},
                                 {1.487e-4, -6.503e-7, -1.455e-8, 1.327e-10},
                                 {-2.197e-7, 7.987e-10, 5.230e-11, -4.614e-13}};
  double v = 0, Ti = 1;
  for (int i = 0; i < 5; ++i, Ti *= T) {
    double Pj = 1;
    for (int j = 0; j < 4; ++j, Pj *= P) v += w[i][j] * Ti * Pj;
  }
  return v;
}
double BatzleWangBrineDensity(double T, double P, double S) {
  // S is the salt weight fraction, not a percentage: 35000 ppm is 0.035. At S = 0 the salt term
  // vanishes and the water density is returned unchanged.
  return BatzleWangWaterDensity(T, P) +
         S * (0.668 + 0.44 * S +
              1e-6 * (300 * P - 2400 * P * S + T * (80 + 3 * T - 3300 * S - 13 * P + 47 * P * S)));
}
double BatzleWangBrineVelocity(double T, double P, double S) {
  // S must not be negative, since the power 1.5 would then give NaN. The result is in m/s.
  return BatzleWangWaterVelocity(T, P) +
         S * (1170 - 9.6 * T + 0.055 * T * T - 8.5e-5 * T * T * T + 2.6 * P - 0.0029 * T * P -
              0.0476 * P * P) +
         std::pow(S, 1.5) * (780 - 10 * P + 0.16 * P * P) - 1820 * S * S;
}
double BatzleWangBrineModulus(double T, double P, double S) {
  // The change to km/s makes the product come out in GPa directly: 1 g/cm^3 at 1.5 km/s gives 2.25
  // GPa.
  double v = BatzleWangBrineVelocity(T, P, S) * 1e-3;  // km/s
  return BatzleWangBrineDensity(T, P, S) * v * v;      // GPa
}

namespace {
double GasZ(double Ppr, double Tpr) {
  // Ppr must not be negative, because it is raised to the power 1.2, and Tpr must not be zero.
  // BatzleWangGasModulus clamps its lower sample point for the first reason.
  double E = 0.109 * (3.85 - Tpr) * (3.85 - Tpr) *
             std::exp(-(0.45 + 8 * (0.56 - 1 / Tpr) * (0.56 - 1 / Tpr)) * std::pow(Ppr, 1.2) / Tpr);
  return (0.03 + 0.00527 * std::pow(3.5 - Tpr, 3)) * Ppr +
         (0.642 * Tpr - 0.007 * std::pow(Tpr, 4) - 0.52) + E;
}
void GasReduced(double T, double P, double G, double& Ppr, double& Tpr) {
  // Scales pressure and absolute temperature by pseudo-critical values that depend on the gas
  // gravity G. For G = 0.6 the divisors are about 4.649 MPa and 197.17 K, so 30 MPa and 26.85
  // degrees Celsius become Ppr = 6.45 and Tpr = 1.52.
  Ppr = P / (4.892 - 0.4048 * G);
  Tpr = (T + 273.15) / (94.72 + 170.75 * G);
}
}  // namespace

double BatzleWangGasZ(double T, double P, double G) {
  double Ppr, Tpr;
  GasReduced(T, P, G, Ppr, Tpr);
  return GasZ(Ppr, Tpr);
}
double BatzleWangGasDensity(double T, double P, double G) {
  // The real-gas law with the molar mass taken as 28.8 * G g/mol. One MPa is one J/cm^3, so the
  // quotient is already in g/cm^3 and needs no further factor.
  return 28.8 * G * P / (BatzleWangGasZ(T, P, G) * 8.31441 * (T + 273.15));
}
double BatzleWangGasModulus(double T, double P, double G) {
  double Ppr, Tpr;
  GasReduced(T, P, G, Ppr, Tpr);
  double Z = GasZ(Ppr, Tpr);
  // The slope of Z is a numerical difference whose step follows Ppr, 2e-4 at Ppr = 2. The floor
  // keeps the step at 1e-7 or more, so the divisor below stays positive at zero pressure. There
  // the lower point is held at 0 and the divisor uses the real distance, making it a one-sided
  // difference.
  double h = 1e-4 * std::max(Ppr, 1e-3);
  double dZ =
      (GasZ(Ppr + h, Tpr) - GasZ(std::max(Ppr - h, 0.0), Tpr)) / (Ppr + h - std::max(Ppr - h, 0.0));
  // A pressure-dependent factor that takes the place of the heat-capacity ratio and turns the
  // isothermal modulus P / (1 - Ppr/Z * dZ) into the adiabatic one.
  double g0 = 0.85 + 5.6 / (Ppr + 2) + 27.1 / ((Ppr + 3.5) * (Ppr + 3.5)) -
              8.7 * std::exp(-0.65 * (Ppr + 1));
  return P * g0 / (1 - Ppr / Z * dZ) * 1e-3;  // GPa
}

// ---------------------------------------------------------------- tables

void HashinShtrikmanTable(QZ_MultiVarObj& t, double K1, double G1, double K2, double G2,
                          int normalize) {
  t.Allocate(0, 0);
  // The loops below write rows 0 to 100 of five columns without further checks, so a smaller table
  // is left here, before the counts and variables are set.
  if (t.GetColumnCapacity() < 5 || t.GetRowCapacity() < 101) return;
  double** c = t.GetColumns();
  for (int i = 0; i <= 100; ++i) {
    double x = i / 100.0, b[4];
    HashinShtrikmanBounds2(K1, G1, K2, G2, x, b);
    c[0][i] = x;
    // The upper bounds go before the lower ones, so b[1] and b[3] fill the "+" columns and b[0]
    // and b[2] the "-" columns. The names set further down depend on this order.
    c[1][i] = b[1];
    c[2][i] = b[0];
    c[3][i] = b[3];
    c[4][i] = b[2];
    if (normalize > 0) {
      // Maps the phase-2 modulus to 0 and the phase-1 modulus to 1: with K1 = 40 and K2 = 10 a
      // bound of 25 becomes 0.5. It needs K1 != K2, and G1 != G2 for the shear columns.
      for (int k = 1; k <= 2; ++k) c[k][i] = (c[k][i] - K2) / (K1 - K2);
      for (int k = 3; k <= 4; ++k) c[k][i] = (c[k][i] - G2) / (G1 - G2);
    }
  }
  QZ_Var1D* v = t.GetVariables();
  v[0].Set(101, 0, 1, "Fraction of phase-2", "", 1);
  const char* names[4] = {"K_HS+", "K_HS-", "G_HS+", "G_HS-"};
  for (int k = 0; k < 4; ++k) {
    // The axis limits follow the scaling chosen above: 0 to 1 when normalized, else the two phase
    // moduli, with k < 2 selecting the bulk pair and the rest the shear pair.
    double lo = normalize > 0 ? 0 : (k < 2 ? K2 : G2);
    double hi = normalize > 0 ? 1 : (k < 2 ? K1 : G1);
    v[k + 1].Set(101, lo, hi, names[k], "", 2);
  }
  t.columnCount = 5;
  t.dataRowCount = 101;
}

namespace {
// Fills one curve kappa / (kappa + porosity) per entry over 41 porosities from 0 to 1 in steps of
// 0.025. Each curve falls from 1 and reaches one half where the porosity equals kappa. fmt must
// take exactly one floating-point value. Returns the number of columns, or 0 when the table is too
// small.
int RatioCurves(QZ_MultiVarObj& t, const double* kappa, int nk, const char* fmt, const char* unit) {
  t.Allocate(0, 0);
  if (t.GetColumnCapacity() < nk + 1 || t.GetRowCapacity() < 41) return 0;
  double** c = t.GetColumns();
  QZ_Var1D* v = t.GetVariables();
  for (int i = 0; i <= 40; ++i) c[0][i] = i / 40.0;
  v[0].Set(41, 0, 1, "Porosity", " ", 1);
  for (int k = 0; k < nk; ++k) {
    for (int i = 0; i <= 40; ++i) c[k + 1][i] = kappa[k] / (kappa[k] + c[0][i]);
    v[k + 1].Set(41, 0, 1, platform::StrFormat(fmt, kappa[k]).c_str(), unit, 2);
  }
  t.columnCount = nk + 1;
  t.dataRowCount = 41;
  return nk + 1;
}
}  // namespace

int DryModulusCurves(QZ_MultiVarObj& t, double, double) {
  static const double k[9] = {0.02, 0.04, 0.06, 0.08, 0.1, 0.2, 0.3, 0.4, 0.5};
  return RatioCurves(t, k, 9, "Kdry/Ko(~Kp~/Ko=%4.3f)", "");
}
int ModulusRatioCurves(QZ_MultiVarObj& t, double K0, double K1, double K2) {
  double k[11] = {0.005, 0.01, 0.02, 0.04, 0.06, 0.08, 0.1, 0.2, 0.3, 0.4, 0.5};
  // A positive K2 replaces the first two preset ratios, and then K1 is used as well; neither may
  // equal K0. The replacement makes a curve end at the given modulus: K0 = 40 and K1 = 8 give k =
  // 0.25, and at porosity 1 the ratio is 0.25 / 1.25 = 0.2 = 8 / 40.
  if (K2 > 0) {
    k[0] = K1 / (K0 - K1);
    k[1] = K2 / (K0 - K2);
  }
  return RatioCurves(t, k, 11, "K/Ko(~Kp~/Ko=%4.3f)", " ");
}

// Solves the Rayleigh equation in closed form for x = (Vr/Vs)^2, where k is (Vs/Vp)^2.
// Substituting x = y + 8/3 removes the square term and leaves y^3 + p*y + q = 0; the shift is
// added back in the return.
double RayleighRatio(double nu) {
  double c = 2 * (1 - nu) / (1 - 2 * nu);
  double k = 1 / c;
  double p = 8.0 / 3 - 16 * k, q = 10.074074074074074 - 80.0 / 3 * k;
  double D = q * q / 4 + p * p * p / 27, y;
  // D >= 0 uses Cardano's formula for the real root. Otherwise there are three real roots, and the
  // cosine form returns the smallest, the one belonging to the surface wave. For nu = 0.25, p =
  // -2.667, q = 1.185 and D = -0.351, so y = -1.821, x = 0.845 and the ratio is 0.9194.
  if (D >= 0) {
    y = std::cbrt(-q / 2 + std::sqrt(D)) + std::cbrt(-q / 2 - std::sqrt(D));
  } else {
    double tt = std::acos(-q / (2 * std::sqrt(-p * p * p / 27)));
    y = -2 * std::sqrt(-p / 3) * std::cos((kPi - tt) / 3);
  }
  return std::sqrt(y + 8.0 / 3);
}

int PoissonVelocityRatios(QZ_MultiVarObj& t, const char* range) {
  t.Allocate(0, 0);
  if (t.GetColumnCapacity() < 4 || t.GetRowCapacity() < 1 || !range) return 0;
  QZ_Range r(range, t.GetRowCapacity());
  int n = std::min(r.count, t.GetRowCapacity());
  t.columnCount = 4;
  if (n <= 0) return 4;
  double** c = t.GetColumns();
  QZ_Var1D* v = t.GetVariables();
  // Only -1 < nu < 0.5 is an elastic solid: at 0.5 (the default range's end)
  // Vp/Vs is infinite, beyond it undefined. Such ratios get no row, so that
  // the table and the axes hold numbers.
  const int given = n;
  // From here n counts the rows written, so kept ratios are packed without gaps. Ratios 0, 0.25
  // and 0.5 fill rows 0 and 1 and leave n = 2 against given = 3, which triggers the extra header
  // lines below.
  n = 0;
  for (int i = 0; i < given; ++i) {
    const double nu = r.GetValue(i);
    const double vp = std::sqrt(2 * (1 - nu) / (1 - 2 * nu));
    const double ve = std::sqrt(2 * (1 + nu));
    const double vr = RayleighRatio(nu);
    if (!(nu > -1 && nu < 0.5) || !std::isfinite(vp) || !std::isfinite(ve) || !std::isfinite(vr))
      continue;
    c[0][n] = nu;
    c[1][n] = vp;
    c[2][n] = ve;
    c[3][n] = vr;
    ++n;
  }
  r.FillVar1D(v[0], "Posson's ratio", " ", 1);
  // The variable was filled from the whole range, so its count has to be cut to the rows kept.
  v[0].count = n;
  const char* names[3] = {"Vp/Vs", "Ve/Vs", "Vr/Vs"};
  // Vp/Vs rises steadily with Poisson's ratio, so for a range in one direction the first and last
  // rows hold its extremes. An empty table gets the range 0 to 1.
  v[1].Set(n, n > 0 ? c[1][0] : 0, n > 0 ? c[1][n - 1] : 1, names[0], "", 2);
  // Ve/Vs and Vr/Vs are read on the one right-hand axis: one range holds
  // both, so that the axis is true for each curve.
  double lo = n > 0 ? c[2][0] : 0, hi = n > 0 ? c[2][0] : 1;
  for (int k = 2; k <= 3; ++k)
    for (int i = 0; i < n; ++i) lo = std::min(lo, c[k][i]), hi = std::max(hi, c[k][i]);
  for (int k = 2; k <= 3; ++k) v[k].Set(n, lo, hi, names[k - 1], "", 2);
  t.header[0] = "Media: homogenous, isotropic, elastic";
  t.header[1] = "Vp: P-wave velocity";
  t.header[2] = "Vs: S-wave velocity";
  // Lines of at most the plot's width, so that the plot fitted into its
  // pane keeps its texts readable.
  t.header[3] = "Vr: Rayleigh wave phase velocity at the surface";
  t.header[4] = "    of an isotropic homogeneous elastic half-space";
  t.headerCount = 5;
  if (n < given && t.headerCount < QZ_MultiVarObj::kHeaderSlots) {
    t.header[t.headerCount] = "Poisson's ratios outside -1 < v < 0.5 are left out";
    ++t.headerCount;
    t.header[t.headerCount] = "    (Vp/Vs is infinite or undefined there)";
    ++t.headerCount;
  }
  t.dataRowCount = n;
  return 4;
}

int FluidMixingCurves(QZ_MultiVarObj& t, double Kw, double Kn, const char* range, double,
                      double e) {
  t.Allocate(0, 0);
  double s0, end, step;
  bool mult = false;
  if (t.GetColumnCapacity() < 4 || t.GetRowCapacity() < 1 ||
      !ParseSaturationRange(range, s0, end, step, mult))
    return 0;
  double** c = t.GetColumns();
  int n = 0;
  double s = s0;
  while (n < t.GetRowCapacity()) {
    c[0][n] = s;
    c[1][n] = ReussModulus(Kw, Kn, s);
    c[2][n] = VoigtModulus(Kw, Kn, s);
    c[3][n] = BrieModulus(Kw, Kn, s, e);
    ++n;
    // The row is written before this test, so a readable range gives at least one row, while the
    // end value itself is left out: 0 to 1 in steps of 0.25 gives 0, 0.25, 0.5 and 0.75. The
    // function returns the number of rows, unlike the curve functions that return columns.
    if (!Advance(s, step, mult, end) || s >= end) break;
  }
  QZ_Var1D* v = t.GetVariables();
  v[0].Set(n, 0, 1, "Satutration of wetting phase", "", 1);
  // The moduli are shown in GPa whatever unit the caller's moduli carry.
  v[1].Set(n, Kn, Kw, "Kf_R", "GPa", 2);
  v[2].Set(n, Kn, Kw, "Kf_V", "GPa", 2);
  v[3].Set(n, Kn, Kw, "Kf_B", "GPa", 2);
  t.columnCount = 4;
  t.dataRowCount = n;
  return n;
}

int GassmannVelocityCurves(QZ_MultiVarObj& t, const QZ_RockFluidSet& s, const char* range,
                           double e) {
  t.Allocate(0, 0);
  double sw, end, step;
  bool mult = false;
  t.columnCount = 9;
  if (t.GetColumnCapacity() < 9 || t.GetRowCapacity() < 1 ||
      !ParseSaturationRange(range, sw, end, step, mult)) {
    t.columnCount = std::min(9, t.GetColumnCapacity());
    return t.columnCount;
  }
  // Zero times any step stays zero and Advance would stop after one row, so a multiplicative range
  // starts at a tiny positive saturation instead.
  if (mult && sw <= 1e-10) sw = 1e-10;
  double** c = t.GetColumns();
  int n = 0;
  const double phi = s.porosity;
  for (bool last = false; n < t.GetRowCapacity();) {
    double rho = (1 - phi) * s.mineralDensity +
                 phi * (s.wetting.density * sw + (1 - sw) * s.nonWetting.density);
    double kf[3] = {ReussModulus(s.wetting.K, s.nonWetting.K, sw),
                    VoigtModulus(s.wetting.K, s.nonWetting.K, sw),
                    BrieModulus(s.wetting.K, s.nonWetting.K, sw, e)};
    c[0][n] = sw;
    c[1][n] = 1 - sw;
    c[2][n] = rho;
    for (int k = 0; k < 3; ++k) {
      double ks = GassmannModulus(s.Kd, s.Ks, kf[k], phi);
      c[3 + k][n] = std::sqrt((1.3333 * s.Gd + ks) / rho) * 1e-3;  // km/s
      // Percent change against the first row of the same curve. Row 0 is written just above before
      // it is read here, so its own change is 0; 3.00 rising to 3.06 km/s gives 2.
      c[6 + k][n] = (c[3 + k][n] - c[3 + k][0]) * 100 / c[3 + k][0];
    }
    ++n;
    if (last || !Advance(sw, step, mult, end)) break;
    // A step that reaches or passes the end, in either direction, is pulled back onto it and gets
    // one last row: 0 to 1 in steps of 0.3 gives 0, 0.3, 0.6, 0.9 and 1.
    if ((end >= c[0][0] && sw >= end) || (end < c[0][0] && sw <= end)) {
      // Ten additions of 0.1 give slightly less than 1, and the next step would then add a second
      // row at the end. The tolerance treats the row already written as the end row.
      if (std::fabs(c[0][n - 1] - end) < 1e-12) break;
      sw = end;
      last = true;
    }
  }
  QZ_Var1D* v = t.GetVariables();
  v[0].Set(n, 0, 1, "Sw", "", 1);
  v[1].Set(n, 0, 1, "Sn", "", 0);
  v[2].SetRounded(n, "Density", "kg/m^3", 0);
  const char* names[3] = {"Vp_R", "Vp_V", "Vp_B"};
  for (int k = 0; k < 3; ++k) {
    v[3 + k].SetRounded(n, names[k], "km/s", 0);
    v[6 + k].SetRounded(n, names[k], "%", 2);
  }
  t.dataRowCount = n;
  return 9;
}

void RelativePermeability(const QZ_RockFluidSet& s, double Sw, int model, double out[4]) {
  const double Swr = s.residualWetting, Smax = 1 - s.residualNonWetting;
  const double span = Smax - Swr;
  // Effective saturation, limited to 0 to 1, and 0 when the residuals leave no mobile range. With
  // residuals 0.2 (wetting) and 0.1, Sw = 0.55 gives 0.35 / 0.7 = 0.5. The models below get the
  // unscaled Sw together with both limits.
  out[0] = span > 0 ? std::clamp((Sw - Swr) / span, 0.0, 1.0) : 0;
  double o[4];
  if (model != 0) {
    const double tr[3] = {s.coreyL, s.coreyLambda, s.coreyEpsilon};
    BrooksCorey(tr, Swr, Smax, Sw, o);
  } else {
    const double tr[3] = {s.vgN, s.vgEta, s.vgChi};
    VanGenuchtenMualem(tr, Swr, Smax, Sw, o);
  }
  out[1] = o[0], out[2] = o[1], out[3] = o[2];
}

int RelativePermeabilityTable(QZ_MultiVarObj& t, const QZ_RockFluidSet& s, const char* range,
                              int model) {
  return PlotRelativePermeability(t, s, range, model);
}

// The inner sphere holds the volume share 1 - Sw of a sphere of radius b, hence the cube root: Sw
// = 0.875 leaves 0.125 and a radius of 0.5 * b. The clamp keeps the result between 0 and b.
double WhiteInnerRadius(double Sw, double b) { return b * std::cbrt(std::clamp(1 - Sw, 0.0, 1.0)); }

namespace {
struct RadiationTerms {
  // Values for one direction that both source types share: the angle with its sine and cosine, the
  // denominators F0 (radial) and F1 (transverse), and the Bessel arguments x and y for the P and S
  // wave numbers.
  double theta, s, c;
  std::complex<double> F0, F1;
  double x, y;
};
std::complex<double> RootOf(double v) {
  // A real square root of a negative number would be NaN. Past the critical angle, where
  // |sin(theta)| exceeds Vs/Vp, the term under the root in F1 is negative, and the imaginary value
  // carries the phase shift.
  return v >= 0 ? std::complex<double>(std::sqrt(v), 0) : std::complex<double>(0, std::sqrt(-v));
}
RadiationTerms Radiation(int i, double r, double Vp, double Vs, double f) {
  RadiationTerms q;
  const double pi = 3.14159265358979323846, w = Vs / Vp, om = 2 * pi * f;
  // The factor 1e5 turns km/s into cm/s, so with the radius in cm and f in Hz the arguments x and
  // y have no unit.
  const double kp = om / (Vp * 1e5), ks = om / (Vs * 1e5);
  // Row 0 is -90 degrees, row 91 is the source axis and row 181 is about 89.01 degrees; +90 is not
  // reached.
  q.theta = i * pi / 182 - pi / 2;
  q.s = std::sin(q.theta), q.c = std::cos(q.theta);
  const double s2 = q.s * q.s, w2 = w * w;
  q.F0 = (1 - 2 * w2 * s2) * (1 - 2 * w2 * s2) + 4 * w2 * w * s2 * q.c * RootOf(1 - w2 * s2);
  q.F1 = (1 - 2 * s2) * (1 - 2 * s2) + 4 * s2 * q.c * RootOf(w2 - s2);
  q.x = kp * r * q.s, q.y = ks * r * q.s;
  return q;
}
// J1(x)/x tends to 0.5 at zero, where the plain quotient would be 0/0. Doubled, the factor is
// therefore 1 for a source small against the wavelength.
double J1OverX(double x) { return std::fabs(x) < 1e-8 ? 0.5 : QZ_Special::BesselJn(1, x) / x; }
}  // namespace

int PistonRadiationPattern(QZ_MultiVarObj& t, double r, double Vp, double Vs, double f) {
  t.Allocate(0, 0);
  if (t.GetColumnCapacity() < 5 || t.GetRowCapacity() < 182 || !(Vp > 0) || !(Vs > 0)) return 0;
  const double w = Vs / Vp, w2 = w * w;
  double** c = t.GetColumns();
  for (int i = 0; i < 182; ++i) {
    const RadiationTerms q = Radiation(i, r, Vp, Vs, f);
    const double s2 = q.s * q.s;
    const double P = w2 * q.c * (1 - 2 * w2 * s2);
    const std::complex<double> S = q.s * q.c * RootOf(w2 - s2);
    c[0][i] = q.theta * 180 / 3.14159265358979323846;
    // Near the axis the source-size factor 2 * J1(x) / x is taken as 1, so the other branch is the
    // same formula without it; the constants 2 and 4 become 1 and 2.
    if (std::fabs(q.s) > 1e-5) {
      c[1][i] = 2 * std::abs(J1OverX(q.x) * P / q.F0);
      c[2][i] = 4 * std::abs(J1OverX(q.y) * S / q.F1);
    } else {
      c[1][i] = std::abs(P / q.F0);
      c[2][i] = 2 * std::abs(S / q.F1);
    }
    c[3][i] = q.c;
    c[4][i] = q.c * q.c;
  }
  QZ_Var1D* v = t.GetVariables();
  t.columnCount = 5;
  t.dataRowCount = 182;
  v[0].Set(182, -90, 90, "Az", "", 1);
  v[1].SetRounded(182, "u_R", " ", 2);
  v[2].SetRounded(182, "u_T", " ", 2);
  v[3].SetRounded(182, "cos", " ", 0);
  v[4].SetRounded(182, "cos^2", " ", 0);
  t.header[0] = platform::StrFormat("P source, r=%5.2fcm, Frq=%7.0f", r, f);
  t.headerCount = 1;
  return 5;
}

int ShearRadiationPattern(QZ_MultiVarObj& t, double r, double Vp, double Vs, double f, double fai) {
  t.Allocate(0, 0);
  if (t.GetColumnCapacity() < 4 || t.GetRowCapacity() < 182 || !(Vp > 0) || !(Vs > 0)) return 0;
  // fai is in degrees. Its cosine scales the radial and SV parts and its sine the third column, so
  // at fai = 0 that column is zero.
  const double w = Vs / Vp, w2 = w * w, fr = fai * 3.14159265358979323846 / 180;
  double** c = t.GetColumns();
  for (int i = 0; i < 182; ++i) {
    const RadiationTerms q = Radiation(i, r, Vp, Vs, f);
    const double s2 = q.s * q.s;
    const std::complex<double> P = w2 * w * std::cos(fr) * q.s * q.c * RootOf(1 - w2 * s2);
    const double SV = std::cos(fr) * q.c * (1 - 2 * s2);
    const double Dp = 2 * J1OverX(q.x), Ds = 2 * J1OverX(q.y);
    // Unlike the piston table, this angle is in radians and shifted to start at 0, with the source
    // axis at pi/2 and the last row near 3.12; the axis range set below is in the same unit.
    c[0][i] = q.theta + 3.14159265358979323846 / 2;
    if (std::fabs(q.s) > 1e-5) {
      c[1][i] = std::abs(Dp * P / q.F0);
      c[2][i] = std::abs(Ds * SV / q.F1);
      c[3][i] = std::fabs(Ds) * std::sin(fr);
    } else {
      c[1][i] = std::abs(P / q.F0);
      c[2][i] = std::abs(SV / q.F1);
      c[3][i] = std::fabs(std::sin(fr));
    }
  }
  QZ_Var1D* v = t.GetVariables();
  t.columnCount = 4;
  t.dataRowCount = 182;
  v[0].Set(182, 0, 4, "Az", "", 1);
  v[1].SetRounded(182, "u_R", " ", 2);
  v[2].SetRounded(182, "u_T", " ", 2);
  v[3].SetRounded(182, "u_F", " ", 2);
  t.header[0] = platform::StrFormat("Shear source, r=%5.2fcm, Frq=%7.0f, fai=%f", r, f, fai);
  t.headerCount = 1;
  return 4;
}
