// Rock and pore-fluid formulas shared by the models and sheets.
#include "rockphysics/FluidFormulas.h"

#include <algorithm>
#include <cmath>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "platform/StrFormat.h"
#include "rockphysics/ReservoirFormulas.h"
#include "rockphysics/RockFluid.h"

// Computes elastic and flow properties of rocks and their pore fluids from plain numbers, and
// fills tables from them. The mixing laws feed FluidModulusMix, which MixFluids uses to turn a
// rock-fluid set into one equivalent fluid. The Hashin-Shtrikman functions bound the moduli of a
// mixture, and the two relative permeability models share one effective saturation.
// PlotRelativePermeability runs a chosen model over a whole saturation column, so that column must
// be filled first. The functions keep nothing between calls.
double LinearMix(double a, double b, double S) { return S * a + (1 - S) * b; }

// The softer phase dominates: 2.25 and 0.1 with S = 0.9 give 1 / (0.4 + 1) = 0.71. A phase without
// a share is skipped, so its modulus may be 0 without a division by zero.
double HarmonicMix(double a, double b, double S) {
  if ((a <= 0 && S > 0) || (b <= 0 && 1 - S > 0)) return 0;
  double s = 0;
  if (S > 0) s += S / a;
  if (1 - S > 0) s += (1 - S) / b;
  return s > 0 ? 1.0 / s : 0;
}

// The middle phase b has no share argument and takes what Sa and Sc leave, so the two must not
// exceed 1 together.
double LinearMix3(double a, double b, double c, double Sa, double Sc) {
  return Sa * a + (1 - Sa - Sc) * b + Sc * c;
}

double HarmonicMix3(double a, double b, double c, double Sa, double Sc) {
  const double Sb = 1 - Sa - Sc;
  if ((a <= 0 && Sa > 0) || (b <= 0 && Sb > 0) || (c <= 0 && Sc > 0)) return 0;
  double s = 0;
  if (Sa > 0) s += Sa / a;
  // A remainder that is zero, or slightly negative from rounding, is left out of the sum.
  if (Sb > 0) s += Sb / b;
  if (Sc > 0) s += Sc / c;
  return s > 0 ? 1.0 / s : 0;
}

// Gives Kb at S = 0 and Ka at S = 1 for a positive e. With e = 1 it is the linear mix; with e = 3
// and S = 0.5 just an eighth of the difference is added to Kb.
double BrieMix(double Ka, double Kb, double S, double e) { return (Ka - Kb) * std::pow(S, e) + Kb; }

double FluidModulusMix(double K1, double K2, double K3, double S1, double S3, int rule, double e) {
  switch (rule) {
    case 0: return HarmonicMix3(K1, K2, K3, S1, S3);
    case 1: return LinearMix3(K1, K2, K3, S1, S3);
    case 2: return BrieMix(K1, K2, S1, e);
    default: return 0;
  }
}

QZ_FluidPhase MixFluids(const QZ_RockFluidSet& set, double Sw) {
  // The non-wetting phase takes the remainder, the same convention as the middle phase in the
  // three-phase mixing laws. Sw + So above 1 would make its share negative.
  const double S3 = set.So, S2 = 1 - Sw - S3;
  QZ_FluidPhase f;
  f.K = FluidModulusMix(set.wetting.K, set.nonWetting.K, set.third.K, Sw, S3, set.mixingLaw,
                        set.brieExponent);
  f.density = Sw * set.wetting.density + S2 * set.nonWetting.density + S3 * set.third.density;
  f.viscosity =
      Sw * set.wetting.viscosity + S2 * set.nonWetting.viscosity + S3 * set.third.viscosity;
  f.name = platform::StrFormat("%s(%4.2f) + %s(%4.2f) + %s(%4.2f)", set.wetting.name.c_str(), Sw,
                               set.nonWetting.name.c_str(), S2, set.third.name.c_str(), S3);
  return f;
}

// Copies these four fields one by one; anything else the destination holds keeps its value.
void AssignFluid(const QZ_FluidPhase& fluid, QZ_FluidPhase& destination) {
  destination.name = fluid.name;
  destination.K = fluid.K;
  destination.density = fluid.density;
  destination.viscosity = fluid.viscosity;
}

// F is K / (Km - K) for the saturated rock, and the last line solves it for K. Km = 36, Kd = 12,
// Kf = 2.25 and phi = 0.2 give F = 0.5 + 0.333 and K = 16.4. Kd and Kf must differ from Km, or a
// denominator becomes zero.
double GassmannSaturatedK(double Kd, double Km, double Kf, double phi) {
  if (phi < 1e-5) return Km;
  const double F = Kd / (Km - Kd) + Kf / (phi * (Km - Kf));
  return Km * F / (F + 1);
}

namespace {
double FluidFormulasZeta(double K, double G) { return G / 6 * (9 * K + 8 * G) / (K + 2 * G); }
}  // namespace

// Each bound is the same expression evaluated with the smallest or the largest moduli, whichever
// phase they belong to, so the phases may come in either order. For K 36 and 2.25, G 45 and 0 and
// x = 0.2, K lies between 9.0 and 26.6.
void HashinShtrikmanBounds2(double K1, double G1, double K2, double G2, double x, double out[4]) {
  const double Gm = std::min(G1, G2), Gp = std::max(G1, G2);
  const double Km = std::min(K1, K2), Kp = std::max(K1, K2);
  auto kb = [&](double G) {
    return 1.0 / ((1 - x) / (K1 + 4 * G / 3) + x / (K2 + 4 * G / 3)) - 4 * G / 3;
  };
  auto gb = [&](double z) { return 1.0 / ((1 - x) / (G1 + z + 1e-30) + x / (G2 + z + 1e-30)) - z; };
  out[0] = kb(Gm);
  out[1] = kb(Gp);
  out[2] = gb(FluidFormulasZeta(Km, Gm));
  out[3] = gb(FluidFormulasZeta(Kp, Gp));
}

// The fractions are used as given and not normalised, so they must add up to 1. Bad input leaves
// all four results at 0.
void HashinShtrikmanBoundsN(const double* K, const double* G, const double* f, int n,
                            double out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = 0;
  if (n <= 0 || !K || !G || !f) return;
  // The extremes are those of the phases present: a phase of fraction 0 (a
  // blank row) takes no part in the bounds.
  double Kmin = INFINITY, Kmax = -INFINITY, Gmin = INFINITY, Gmax = -INFINITY;
  for (int i = 0; i < n; ++i) {
    if (!(f[i] > 0)) continue;
    Kmin = std::min(Kmin, K[i]), Kmax = std::max(Kmax, K[i]);
    Gmin = std::min(Gmin, G[i]), Gmax = std::max(Gmax, G[i]);
  }
  // With no positive fraction the extremes keep their starting infinities, and this test fails.
  if (!(Kmin <= Kmax)) return;  // no phase present
  auto kb = [&](double Gx) {
    double s = 0;
    for (int i = 0; i < n; ++i)
      if (f[i] > 0) s += f[i] / (K[i] + 4 * Gx / 3);
    return 1.0 / s - 4 * Gx / 3;
  };
  // No small term is added here: if G[i] + z is 0 for a fluid phase, the sum becomes infinite in
  // IEEE arithmetic and the bound comes out as 0.
  auto gb = [&](double z) {
    double s = 0;
    for (int i = 0; i < n; ++i)
      if (f[i] > 0) s += f[i] / (G[i] + z);
    return 1.0 / s - z;
  };
  out[0] = kb(Gmin);
  out[1] = kb(Gmax);
  out[2] = gb(FluidFormulasZeta(Kmin, Gmin));
  out[3] = gb(FluidFormulasZeta(Kmax, Gmax));
}

namespace {
// Maps S from Swr..Smax to 0..1: with 0.2 and 0.9, S = 0.55 gives 0.5. An empty or reversed span
// gives 0 instead of a division by zero.
double FluidFormulasSe(double Swr, double Smax, double S) {
  const double span = Smax - Swr;
  return span > 0 ? std::clamp((S - Swr) / span, 0.0, 1.0) : 0.0;
}
}  // namespace

// n must be above 1 so that m is positive. For n = 2, L = 0.5 and Se = 0.5, m is 0.5, k_rw about
// 0.013, k_rn about 0.53 and the head 1.73 / alpha. The head grows without limit as Se nears 0,
// and the slope does so at Se = 1.
void VanGenuchtenMualem(const double triple[3], double Swr, double Smax, double S, double out[4]) {
  const double n = triple[0], L = triple[1], alpha = triple[2], m = 1 - 1 / n;
  const double Se = FluidFormulasSe(Swr, Smax, S);
  const double a = std::pow(Se, 1 / m), w = 1 - std::pow(1 - a, m);
  out[0] = std::pow(Se, L) * w * w;
  out[1] = std::pow(1 - Se, L) * std::pow(1 - a, 2 * m);
  const double b = std::pow(Se, -1 / m) - 1;
  out[2] = std::pow(b, 1 / n) / alpha;
  out[3] = std::pow(b, 1 / n - 1) * std::pow(Se, -1 / m - 1) / (alpha * n * m * (Smax - Swr));
}

// Unlike the van Genuchten head, this one does not fall to 0 at full saturation but to 1 / beta.
// With eta = 2, lambda = 2 and Se = 0.5, p is 3, k_rw 0.0625 and k_rn 0.219.
void BrooksCorey(const double triple[3], double Swr, double Smax, double S, double out[4]) {
  const double eta = triple[0], lambda = triple[1], beta = triple[2];
  const double Se = FluidFormulasSe(Swr, Smax, S);
  const double p = 2 / lambda + eta;
  out[0] = std::pow(Se, p + 1);
  out[1] = std::pow(1 - Se, eta) * (1 - std::pow(Se, p));
  out[2] = std::pow(Se, -1 / lambda) / beta;
  out[3] = (1 / lambda) * std::pow(Se, -1 / lambda - 1) / ((Smax - Swr) * beta);
}

void VanGenuchtenCurves(const double triple[3], double Swr, double Smax, const double* S,
                        double* krw, double* krn, double* hc, double* slope, int count) {
  for (int i = 0; i < count; ++i) {
    double o[4];
    VanGenuchtenMualem(triple, Swr, Smax, S[i], o);
    krw[i] = o[0], krn[i] = o[1], hc[i] = o[2], slope[i] = o[3];
  }
}

void BrooksCoreyCurves(const double triple[3], double Swr, double Smax, const double* S,
                       double* krw, double* krn, double* hc, double* slope, int count) {
  for (int i = 0; i < count; ++i) {
    double o[4];
    BrooksCorey(triple, Swr, Smax, S[i], o);
    krw[i] = o[0], krn[i] = o[1], hc[i] = o[2], slope[i] = o[3];
  }
}

int PlotRelativePermeability(QZ_MultiVarObj& t, const QZ_RockFluidSet& set, const char* range,
                             int brooksCorey) {
  t.Allocate(0, 0);
  double start, end, step, factor = 1;
  bool mult = false;
  if (!range || t.GetColumnCapacity() < 7 || t.GetRowCapacity() < 1) return 0;
  const int got = ParseRangeText(range, start, end, step, &factor, &mult);
  if (got < 2 || !std::isfinite(start) || !std::isfinite(end)) return 0;
  if (got < 3) step = (end - start) / 10;
  // A product starting from 0 would stay at 0 and never reach the end.
  if (mult && start <= 1e-10) start = 1e-10;
  // a step that does not move towards the end gives the first row only
  const bool advances =
      std::isfinite(step) && (mult ? (end > start ? step > 1 : step < 1) && step > 0
                                   : (end > start ? step > 0 : step < 0));
  const double Swr = set.residualWetting, Snr = set.residualNonWetting;
  double** c = t.GetColumns();
  int n = 0;
  double r = start;
  // The first row is written before any test, and a value that reaches the end is left out: 0 to 1
  // by 0.25 gives four rows, up to 0.75.
  while (n < t.GetRowCapacity()) {
    c[0][n] = r;
    // The curve functions undo this mapping, so they must get the same Swr and 1 - Snr as limits.
    // With Swr = 0.2 and Snr = 0.1, r = 0.5 becomes Sw = 0.55.
    c[1][n] = Swr + (1 - Swr - Snr) * r;
    ++n;
    if (!advances) break;
    r = mult ? r * step : r + step;
    if (end > start ? r >= end : r <= end) break;
  }
  const double* cols1 = c[1];
  if (brooksCorey) {
    // The models read the triple by position, here as eta, lambda, beta, and in the other branch
    // as n, L, alpha; the field names do not show this.
    const double tr[3] = {set.coreyL, set.coreyLambda, set.coreyEpsilon};
    BrooksCoreyCurves(tr, Swr, 1 - Snr, cols1, c[2], c[3], c[4], c[5], n);
  } else {
    const double tr[3] = {set.vgN, set.vgEta, set.vgChi};
    VanGenuchtenCurves(tr, Swr, 1 - Snr, cols1, c[2], c[3], c[4], c[5], n);
  }
  // An infinite slope, as van Genuchten gives at Se = 1, turns into 0 here.
  for (int i = 0; i < n; ++i) c[6][i] = 1 / c[5][i];
  QZ_Var1D* v = t.GetVariables();
  v[0].Set(n, 0, 1, "SEw", "", 1);
  v[1].Set(n, 0, 1, "Sw", "", 1);
  v[2].Set(n, 0, 1, "Kr_w", "", 2);
  v[3].Set(n, 0, 1, "Kr_n", "", 2);
  v[4].Set(n, 0, 20, "Hc", "m", 2);
  v[5].Set(n, 0, 2000, "dHc/dSn", "m", 2);
  v[6].Set(n, 0, 20, "dSn/dHc", "1/m", 2);
  t.columnCount = 7;
  t.dataRowCount = n;
  t.header[0] = "Relative permeability";
  // Keeps further header lines that the table already has.
  t.headerCount = std::max(t.headerCount, 1);
  return n;
}

int PlotDiffusionRadius(const char* range, double t0, double D, QZ_MultiVarObj& t) {
  return TriggeringFrontTable(range, t0, D, t) > 0 ? 1 : 0;
}
