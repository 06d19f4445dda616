// The rate-and-state friction base: allocation, normalisation, the law
// equations of a cell, the adaptive Cash-Karp step and the event table.
#include "faults/FaultRS.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "platform/StrFormat.h"

namespace {
// Element-wise passes over the state go to the threads only for large
// models: a parallel region costs more than a pass over a few thousand
// values (the one-cell and small models step millions of times), and the
// results are the same either way.
constexpr int kFaultRsParallelMin = 1 << 15;

// The published Cash-Karp fifth-order tableau with its embedded fourth-order
// error estimate (error coefficients = fifth-order minus fourth-order weights).
enum FaultRSCk {
  // Twenty-nine entries in all, used as indices into ck_, which has room for 32. New coefficients
  // go before kFaultRSCkCount, and the total must stay within that array.
  kA2,
  kA3,
  kA4,
  kA5,
  kA6,
  kB21,
  kB31,
  kB32,
  kB41,
  kB42,
  kB43,
  kB51,
  kB52,
  kB53,
  kB54,
  kB61,
  kB62,
  kB63,
  kB64,
  kB65,
  // Stages 2 and 5 have zero weight in the fifth-order sum, so they have no kC entry. Stage 5
  // still counts in the error estimate, hence a kDc5 without a kC5.
  kC1,
  kC3,
  kC4,
  kC6,
  kDc1,
  kDc3,
  kDc4,
  kDc5,
  kDc6,
  kFaultRSCkCount
};
void FaultRSFillTableau(double* c) {
  c[kA2] = 0.2, c[kA3] = 0.3, c[kA4] = 0.6, c[kA5] = 1.0, c[kA6] = 0.875;
  c[kB21] = 0.2;
  c[kB31] = 3.0 / 40.0, c[kB32] = 9.0 / 40.0;
  c[kB41] = 0.3, c[kB42] = -0.9, c[kB43] = 1.2;
  c[kB51] = -11.0 / 54.0, c[kB52] = 2.5, c[kB53] = -70.0 / 27.0, c[kB54] = 35.0 / 27.0;
  c[kB61] = 1631.0 / 55296.0, c[kB62] = 175.0 / 512.0, c[kB63] = 575.0 / 13824.0;
  c[kB64] = 44275.0 / 110592.0, c[kB65] = 253.0 / 4096.0;
  c[kC1] = 37.0 / 378.0, c[kC3] = 250.0 / 621.0, c[kC4] = 125.0 / 594.0, c[kC6] = 512.0 / 1771.0;
  // Each subtracted fraction is the fourth-order weight of the same stage. For stage 5 the
  // fifth-order weight is zero, so only the negated fourth-order weight remains.
  c[kDc1] = c[kC1] - 2825.0 / 27648.0;
  c[kDc3] = c[kC3] - 18575.0 / 48384.0;
  c[kDc4] = c[kC4] - 13525.0 / 55296.0;
  c[kDc5] = -277.0 / 14336.0;
  c[kDc6] = c[kC6] - 0.25;
}
}  // namespace

QZ_Fault0::QZ_Fault0() {
  lawNames[0] = "Composite law";
  lawNames[1] = "Slip law";
  lawNames[2] = "Slowness law";
  te.time = -1;
  last.time = -1;
}

QZ_Fault0::~QZ_Fault0() = default;

// Sizes every array for n fault cells, nd + ns further sources and nv state values per cell.
// Friction and state arrays cover the fault cells alone, while Dc and Vpl run over all sources in
// the order fault, nd, ns. Everything is zeroed, so inputs are filled in afterwards.
void QZ_Fault0::Allocate(int n_, int nd_, int ns_, int nv_) {
  n = n_, nd = nd_, ns = ns_, nv = nv_;
  const size_t all = static_cast<size_t>(n + nd + ns);
  const size_t N = static_cast<size_t>(nv) * n;
  a.assign(n, 0.0), bma.assign(n, 0.0), b.assign(n, 0.0);
  Dc.assign(all, 0.0), Vpl.assign(all, 0.0);
  a_copy.assign(n, 0.0), b_copy.assign(n, 0.0), tauRate.assign(n, 0.0), sigmaRate.assign(n, 0.0);
  w.assign(n, 0.0), vOverV0.assign(n, 0.0), vDeficit.assign(n, 0.0);
  alpha.assign(n, 0.0), eta.assign(n, 0.0);
  y.assign(N, 0.0), dydt.assign(N, 0.0), yscal.assign(N, 0.0);
  // Eight rows of N values: 0 to 4 take stages k2 to k6, 5 the stage argument, 6 the trial state
  // and 7 the error. The row pointers point into work_, so they must be set again whenever it is
  // reallocated.
  work_.assign(8 * N, 0.0);
  for (int r = 0; r < 8; ++r) workRows_[r] = work_.data() + r * N;
  FaultRSFillTableau(ck_);
}

// Converts the inputs to normalised units in place. Vpl, Vc, Dc, h0 and hmax are overwritten, so a
// second call needs freshly entered inputs or they are scaled twice.
void QZ_Fault0::Prepare() {
  Dc_min = 1e30;
  for (int i = 0; i < n; ++i) Dc_min = std::min(Dc_min, Dc[i]);
  // Without cells, or with a smallest Dc that is not positive, a scale of 1 keeps the divisions
  // below finite.
  if (n == 0 || !(Dc_min > 0)) Dc_min = 1.0;
  V0 = run.V0 > 0 ? run.V0 : 1e-9;
  // With V0 = 1e-9 and Dc_min = 0.01, T0s is 1e7 seconds, T0y about 0.317 years and T0d about
  // 115.7 days.
  invT0s = V0 / Dc_min;
  T0s = 1.0 / invT0s;
  T0y = T0s / 3.15576e7;
  T0d = T0y * 365.25;
  invT0y = 1.0 / T0y;
  run.Dc_min = Dc_min;
  invDc_min = 1.0 / Dc_min;
  logV0 = std::log10(V0);
  invV0 = 1.0 / V0;
  run.Vc /= V0;
  for (int i = 0; i < n; ++i) {
    Vpl[i] /= V0;
    a_copy[i] = a[i];
    b_copy[i] = b[i];
    // Stored relative to a, so that bma + 1 is b/a: a = 0.01 and b = 0.015 give 0.5. A zero a
    // gives 0 instead of a division by zero.
    bma[i] = a[i] != 0 ? (b[i] - a[i]) / a[i] : 0.0;
    Dc[i] /= Dc_min;
    tauRate[i] = sigmaRate[i] = 0;
  }
  // Only the nd sources are normalised here. The ns sources keep Vpl as entered, and the scaling
  // of their matrix rows in QZ_Fault0_3X::Prepare differs accordingly.
  for (int i = n; i < n + nd; ++i) Vpl[i] /= V0;
  for (int i = n + nd; i < n + nd + ns; ++i) Dc[i] = Vpl[i];
  // Both steps arrive in seconds and become multiples of T0, the unit in which the integrator
  // works.
  run.h0 *= invT0s;
  run.hmax *= invT0s;
}

// Rates of the three state values of cell i: y0 = ln(V/V0), y1 the state term in units of a, and
// y2 = sigma/sigma0. It writes only dd[3i] to dd[3i + 2], so different cells can be computed in
// parallel. run.law must be 0, 1 or 2; other values leave those entries unwritten.
void QZ_Fault0::CellRates(int i, const double* yy, double* dd, double tauDot, double sigmaDot,
                          double guard) const {
  const double y0 = yy[3 * i], y1 = yy[3 * i + 1], y2 = yy[3 * i + 2];
  const double ai = a[i], bi = b[i], Dci = Dc[i], al = alpha[i];
  const double v = std::exp(y0);
  const double A = ai * y2;
  const double R = bma[i] + 1.0;
  const double et = eta[i];
  const double D = 1.0 / (et * v + A);
  // The friction coefficient mu0 + a * y1 + (a - b) * y0, less the normal-stress coupling alpha.
  // It weighs how a change of normal stress acts on the slip rate.
  const double M = ai * y1 - (bi - ai) * y0 + run.mu0 - al;
  const double F = v * (A + et * v - bi * y2) / Dci;
  double* o = dd + 3 * i;
  switch (run.law) {
    case 0:
      // The evolution terms divide y1 by R = b/a. At or below the guard the state term is frozen
      // and only the direct effect is left. The slip law has no such branch because it never
      // divides by R.
      if (R > guard) {
        const double W = std::exp(-y1 / R - v / run.Vc);
        const double G1 = R * W - y1;
        o[0] = D * (tauDot - M * sigmaDot - (A * v / Dci) * G1);
        o[1] = D * (R * tauDot + F * G1) - (R * D * M + al / A) * sigmaDot;
      } else {
        o[0] = D * (tauDot - M * sigmaDot);
        o[1] = 0;
      }
      o[2] = sigmaDot;
      break;
    case 1: {
      const double P = A * v * y1 / Dci;
      o[0] = D * (tauDot - M * sigmaDot + P);
      o[1] = D * (R * tauDot - F * y1) - (R * D * M + al / A) * sigmaDot;
      o[2] = sigmaDot;
      break;
    }
    case 2:
      if (R > guard) {
        // Zero at y1 = 0, which is steady state for this law: the slip rate then changes only
        // through the stress rates. A positive y1 makes Q negative, which adds to the
        // acceleration.
        const double Q = std::exp(-y1 / R) - 1.0;
        const double E = A * v * R / Dci;
        const double K = (al / A) / (R * D);
        o[0] = D * (tauDot - M * sigmaDot - E * Q);
        o[1] = R * D * (F * Q + tauDot - (M + K) * sigmaDot);
      } else {
        o[0] = D * (tauDot - M * sigmaDot);
        o[1] = 0;
      }
      o[2] = sigmaDot;
      break;
    default: break;
  }
}

// Takes one step from y, trying run.h first. On success y holds the new state, hdid the step taken
// and run.h the proposal for the next one, capped at hmax. On failure y and run.h stay as they
// were and hdid is not written.
int QZ_Fault0::Step(double eps, double* hdid) {
  const int N = nv * n;
  Derivatives(y.data(), dydt.data());
  const double h = run.h;
  double* ys = yscal.data();
  const double* yy = y.data();
  const double* dd = dydt.data();
#pragma omp parallel for if (N >= kFaultRsParallelMin)
  // Error is measured against the size of the value plus its expected change. The tiny constant
  // keeps the divisor above zero when both vanish. The scale is not recomputed when the trial step
  // shrinks.
  for (int k = 0; k < N; ++k) ys[k] = std::fabs(yy[k]) + std::fabs(h * dd[k]) + 1e-30;
  double hnext = h;
  const int code = QualityStep(y.data(), dydt.data(), workRows_, N, h, hdid, &hnext, eps);
  if (code > 0) return code;
  run.h = std::min(hnext, run.hmax);
  return 0;
}

// Repeats the trial from the same starting point with smaller steps until the largest scaled error
// is within eps. dd must hold the derivatives at yy; they do not depend on h and serve every
// retry.
int QZ_Fault0::QualityStep(double* yy, double* dd, double** work, int N, double htry, double* hdid,
                           double* hnext, double eps) {
  double h = htry;
  double* ytrial = work[6];
  double* yerr = work[7];
  const double* ys = yscal.data();
  double errmax = 0;
  for (;;) {
    CashKarpStep(h, ytrial, yerr, yy, dd, work, N);
    errmax = 0;
    // Written so that a NaN estimate propagates (std::max would drop it).
    for (int k = 0; k < N; ++k) {
      const double e = std::fabs(yerr[k] / ys[k]);
      if (!(e <= errmax)) errmax = e;
    }
    errmax /= eps;
    double htemp;
    if (std::isfinite(errmax)) {
      if (errmax <= 1.0) break;
      // An error 16 times too large gives 0.9 * 16^-0.25 = 0.45 of the step. The factor 0.9 makes
      // the retry shrink even when the error is just above the limit.
      htemp = 0.9 * h * std::pow(errmax, -0.25);
    } else {
      // A non-finite estimate (overflowing rates) is a rejection, not an
      // acceptance: shrink tenfold until the step underflows.
      htemp = 0.1 * h;
    }
    if (std::fabs(htemp) < 1e-30) return 1;
    h = htemp;
  }
  *hnext = errmax > 1.89e-4 ? 0.9 * h * std::pow(errmax, -0.2) : 4.0 * h;
  *hdid = h;
  // The state is replaced only after acceptance, so a return of 1 above leaves the caller's values
  // untouched.
  std::memcpy(yy, ytrial, sizeof(double) * N);
  return 0;
}

// One trial step of size h. k1 comes from the caller, and five calls of Derivatives fill k2 to k6,
// each from a state built out of the earlier stages, so their order is fixed. yout and yerr must
// not overlap work rows 0 to 5.
void QZ_Fault0::CashKarpStep(double h, double* yout, double* yerr, const double* yy,
                             const double* k1, double** work, int N) {
  double* k2 = work[0];
  double* k3 = work[1];
  double* k4 = work[2];
  double* k5 = work[3];
  double* k6 = work[4];
  double* yt = work[5];
  const double* c = ck_;
#pragma omp parallel for if (N >= kFaultRsParallelMin)
  for (int k = 0; k < N; ++k) yt[k] = yy[k] + h * c[kB21] * k1[k];
  Derivatives(yt, k2);
#pragma omp parallel for if (N >= kFaultRsParallelMin)
  for (int k = 0; k < N; ++k) yt[k] = yy[k] + h * (c[kB31] * k1[k] + c[kB32] * k2[k]);
  Derivatives(yt, k3);
#pragma omp parallel for if (N >= kFaultRsParallelMin)
  for (int k = 0; k < N; ++k)
    yt[k] = yy[k] + h * (c[kB41] * k1[k] + c[kB42] * k2[k] + c[kB43] * k3[k]);
  Derivatives(yt, k4);
#pragma omp parallel for if (N >= kFaultRsParallelMin)
  for (int k = 0; k < N; ++k)
    yt[k] = yy[k] + h * (c[kB51] * k1[k] + c[kB52] * k2[k] + c[kB53] * k3[k] + c[kB54] * k4[k]);
  Derivatives(yt, k5);
#pragma omp parallel for if (N >= kFaultRsParallelMin)
  for (int k = 0; k < N; ++k)
    yt[k] = yy[k] + h * (c[kB61] * k1[k] + c[kB62] * k2[k] + c[kB63] * k3[k] + c[kB64] * k4[k] +
                         c[kB65] * k5[k]);
  Derivatives(yt, k6);
#pragma omp parallel for if (N >= kFaultRsParallelMin)
  for (int k = 0; k < N; ++k) {
    yout[k] = yy[k] + h * (c[kC1] * k1[k] + c[kC3] * k3[k] + c[kC4] * k4[k] + c[kC6] * k6[k]);
    yerr[k] = h * (c[kDc1] * k1[k] + c[kDc3] * k3[k] + c[kDc4] * k4[k] + c[kDc5] * k5[k] +
                   c[kDc6] * k6[k]);
  }
}

// Pairs the smallest a with the largest b even if they belong to different cells, which gives the
// smallest h* for the given Dc_min. Normal stress counts as 1 here and the derived engine divides
// by the real one. If no b exceeds the smallest a, h* is 0.
void QZ_Fault0::StabilityCheck(float* aMin, float* bMax, float* DcMin, float* sigmaMin,
                               float* hStar) {
  double amin = 1e30, bmax = -1e30;
  for (int i = 0; i < n; ++i) {
    amin = std::min(amin, a_copy[i]);
    bmax = std::max(bmax, b_copy[i]);
  }
  *aMin = static_cast<float>(amin);
  *bMax = static_cast<float>(bmax);
  *DcMin = static_cast<float>(Dc_min);
  *sigmaMin = 1.0f;
  *hStar = bmax > amin ? static_cast<float>(G * (2.0 / M_PI) * Dc_min / (bmax - amin)) : 0.0f;
}

std::string QZ_Fault0::LawMenuText(int i) const {
  if (i < 0 || i > 2) return "--: none";
  return platform::StrFormat("%1d:", i) + lawNames[i];
}

double QZ_Fault0::GetRecordIntervalDays() const { return run.hmax * T0d; }

// Needs T0s from Prepare. With T0s = 1e7, ten days become 0.0864. The same hmax caps a single step
// in Step and ends a recording interval in RunSteps.
void QZ_Fault0::SetRecordIntervalDays(double days) { run.hmax = days * 24 * 3600 / T0s; }

int QZ_Fault0::RecordEvent(const QZ_FaultEvent& e) {
  recorded.push_back(e);
  return static_cast<int>(recorded.size());
}

// With fewer than two detected events the result is 0 and neither output is written.
double QZ_Fault0::LastEventInterval(QZ_FaultEvent* previous, QZ_FaultEvent* lastOut) const {
  if (detected.size() < 2) return 0;
  *lastOut = detected.back();
  *previous = detected[detected.size() - 2];
  return lastOut->time - previous->time;
}

// Finds the next data line, skipping any that contains "//" or has at most two characters
// including its newline. buf must hold 128 characters; longer lines arrive in pieces. False means
// the file gave no further data line.
bool QZ_Fault0::ReadDataLine(char* buf, std::FILE* f) {
  while (std::fgets(buf, 128, f)) {
    if (std::strstr(buf, "//")) continue;
    if (std::strlen(buf) > 2) return true;
  }
  return false;
}

// Rows are written only when bit 0 of flags is set; otherwise the ten columns are described with a
// row count of zero. A null table or a failed allocation ends the call quietly.
void QZ_Fault0::FillEventTable(QZ_MultiVarObj* table, int flags) {
  if (!table) return;
  const int rows = static_cast<int>(detected.size()) + 100;
  if (!table->Allocate(10, rows)) return;
  double** c = table->GetColumns();
  int count = 0;
  double lastTime = 0;
  if (flags & 1) {
    for (size_t r = 0; r < detected.size(); ++r) {
      const QZ_FaultEvent& e = detected[r];
      for (int k = 0; k < 10; ++k) c[k][r] = 0;
      c[0][r] = e.time;
      c[4][r] = e.cell;
      c[3][r] = e.Mw;
      c[9][r] = r ? e.time - detected[r - 1].time : 0.0;
      // Filled only for events after a reference event te that has a time and a positive
      // magnitude. With Tinter = 100, te.time = 60, ts = 0.5 and an event at 100, v is 60 and the
      // ratio 60 / 159.5 = 0.376.
      if (te.time >= 0 && te.time < e.time && te.Mw > 0) {
        const double v = Tinter - (e.time - te.time);
        c[1][r] = v;
        const double den = Tinter - ts + te.time;
        c[2][r] = den != 0 ? v / den : 0.0;
      }
      if (mode == 2) {
        c[5][r] = e.phase;
        c[6][r] = (e.time - ts) * 365.25;
        double f;
        if (periodicKind == 0)
          f = std::sin(e.phase * M_PI / 180.0);
        else
          f = std::min((e.time - ts) / period, 1.0);
        c[7][r] = dTau * f;
        c[8][r] = dSigma * f;
      }
      lastTime = e.time;
      ++count;
    }
  }
  const double tmax = count ? QZ_Math::CeilOneDigit(lastTime) : 1000.0;
  struct Def {
    const char* name;
    const char* unit;
    double max;
    int axis;
  };
  const Def defs[10] = {
      {"Time", "yr", tmax, 1},  {"tf-tp", "yr", 1000, 2}, {"(tf-tp)/(tf-ts)", " ", 1000, 0},
      {"Mw", " ", 10, 2},       {"k", " ", 100, 2},       {"Phase", " ", 100, 0},
      {"Tp-Ts", "day", 100, 0}, {"dTao", "MPs", 100, 0},  {"dSigma", "MPs", 100, 0},
      {"dT", "yr", 1000, 2}};
  for (int k = 0; k < 10; ++k) {
    QZ_Var1D* v = table->GetColumnVar(k);
    v->Set(count, 0, defs[k].max, defs[k].name, defs[k].unit, defs[k].axis);
    if (k >= 3) v->plotStyle = 1;
  }
  table->columnCount = 10;
  table->dataRowCount = count;
  table->header[0] = "Simulated events\n";
  table->headerCount = 1;
  table->header[1] = "START_TIME: 2100/01/01";
}
