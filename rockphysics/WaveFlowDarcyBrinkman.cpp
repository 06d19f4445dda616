// The Darcy-Brinkman-Biot plane waves and their tables against frequency
// and distance.
#include "rockphysics/WaveFlowModels.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "platform/StrFormat.h"
#include "rockphysics/Calculators.h"
#include "rockphysics/RockFluid.h"
#include "rockphysics/WaveFlowCommon.h"

// ---------------------------------------------------------------- Darcy-Brinkman-Biot

void DarcyBrinkmanBiotWaves(double out[12], float omegaF, float XF) {
  // The medium is fixed, in SI units, so only frequency and distance vary between calls. omegaF
  // must not be zero, because w divides several terms below.
  const double phi = 0.38, al = 1.296, rf = 995, rs = 2445, eta = 0.001, kap = 1.99e-11;
  const double Kf = 2.209e9, Lam = 6e9, w = omegaF, X = XF;
  // r12 is minus the added mass ra, so in r11 + r22 + 2 * r12 the added mass cancels and the bulk
  // density remains: 0.62 * 2445 + 0.38 * 995 = 1894.
  const double ra = (al - 1) * phi * rf, r12 = -ra, r11 = (1 - phi) * rs + ra, r22 = phi * rf + ra;
  const double b = phi * phi * eta / kap;
  const cplx A = (r11 * r22 - r12 * r12) - kWaveFlowI * b * (r11 + r22 + 2 * r12) / w;
  const cplx B = (r22 * Lam + (1 - phi) * (1 - phi) * Kf * r22 / phi + phi * Kf * r11 -
                  2 * (1 - phi) * Kf * r12) -
                 kWaveFlowI * (b * (phi * Lam + Kf) / (phi * w) + phi * eta * (r11 - r22) * w);
  const cplx C = phi * Kf * Lam + kWaveFlowI * phi * eta * ((2 * phi - 1) * Kf / phi - Lam) * w;
  const cplx root = std::sqrt(B * B - 4.0 * A * C);
  // The first two are the roots of A z^2 - B z + C = 0, where z is a squared complex velocity. The
  // third leaves out the square root term, which makes it the mean of the other two.
  const cplx wk[3] = {(B + root) / (2.0 * A), (B - root) / (2.0 * A), B / (2.0 * A)};
  cplx V[3];
  for (int k = 0; k < 3; ++k) {
    V[k] = std::sqrt(wk[k]);
    out[3 * k] = V[k].real();
    // The waves go as exp(-i (w / V) X), so one that decays with X has a negative imaginary
    // wavenumber; the minus sign makes its damping positive.
    out[3 * k + 1] = -(w / V[k]).imag();
    out[3 * k + 2] = std::atan(V[k].imag() / V[k].real()) * 180 / kWaveFlowPi;
  }
  const double Q = (1 - phi) * Kf, R = phi * Kf, g = (1 - phi) / phi;
  cplx beta[2], e[2];
  for (int k = 0; k < 2; ++k) {
    beta[k] = (Q / wk[k] + ra - kWaveFlowI * b / w + phi * eta * w / wk[k]) /
              (r22 - R / wk[k] - kWaveFlowI * b / w + phi * eta * w / wk[k]);
    e[k] = std::exp(-kWaveFlowI * (w / V[k]) * X);
  }
  const cplx db = beta[0] - beta[1];
  // At X = 0 both exponentials are 1, the g terms cancel and P = db / db = 1, so PHSP starts at
  // zero. The two ratios in beta must differ, or db is zero.
  const cplx P = ((beta[0] + g) * e[0] - (beta[1] + g) * e[1]) / db;
  const cplx W = (beta[0] * V[0] * e[0] - beta[1] * V[1] * e[1]) / (Kf * db);
  const cplx U = (V[0] * e[0] - V[1] * e[1]) / (Kf * db);
  // atan of a ratio folds the phase into -90 to 90 degrees: a phase of 135 reads as -45.
  out[9] = std::atan(P.imag() / P.real()) * 180 / kWaveFlowPi;
  out[10] = std::atan(W.imag() / W.real()) * 180 / kWaveFlowPi;
  out[11] = std::atan(U.imag() / U.real()) * 180 / kWaveFlowPi;
}

namespace {
int DbbTable(QZ_MultiVarObj* t, bool vsOmega, float fixed, const char* text) {
  if (!t) return 1;
  // Each dimension is raised to at least 14 and a larger one is kept, so 20 columns by 5 rows
  // becomes a request for 20 by 14. Columns 0 to 12 are filled below.
  if (t->GetColumnCapacity() < 14 || t->GetRowCapacity() < 14) {
    if (!t->Allocate(std::max(14, t->GetColumnCapacity()), std::max(14, t->GetRowCapacity())))
      return 1;
  }
  t->Allocate(0, 0);
  QZ_Range range(text ? text : "", t->GetRowCapacity());
  const int n = std::max(0, std::min(range.count, t->GetRowCapacity()));
  double** c = t->GetColumns();
  double out[12];
  for (int i = 0; i < n; ++i) {
    const double x = range.GetValue(i);
    c[0][i] = x;
    if (vsOmega)
      DarcyBrinkmanBiotWaves(out, static_cast<float>(x), fixed);
    else
      DarcyBrinkmanBiotWaves(out, fixed, static_cast<float>(x));
    // Column 0 holds x, so out[k] lands in column k + 1; kNames has to keep the order of out.
    for (int k = 0; k < 12; ++k) c[k + 1][i] = out[k];
  }
  static const char* kNames[12] = {"RZ1", "DMP1", "PHS1", "RZ2",  "DMP2", "PHS2",
                                   "RZ3", "DMP3", "PHS3", "PHSP", "PHSW", "PHSU"};
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = 13;
  t->dataRowCount = n;
  v[0].Set(n, range.start, range.end, vsOmega ? "Omg" : "X", " ", 1);
  v[0].logMode = vsOmega ? 1 : 0;
  for (int k = 0; k < 12; ++k) v[k + 1].SetRounded(n, kNames[k], " ", 2);
  t->header[0] = vsOmega ? platform::StrFormat("Darcy_Brinkman_Bio(), X=%.4f", fixed)
                         : platform::StrFormat("Darcy_Brinkman_Bio(), Omg=%.4f", fixed);
  t->headerCount = 1;
  return 1;
}
}  // namespace

int QZ_ElasticLDM::TabulateDbbVsFrequency(QZ_MultiVarObj* t, float X, const char* omegaRange) {
  return DbbTable(t, true, X, omegaRange);
}
int QZ_ElasticLDM::TabulateDbbVsDistance(QZ_MultiVarObj* t, float omega, const char* xRange) {
  return DbbTable(t, false, omega, xRange);
}
