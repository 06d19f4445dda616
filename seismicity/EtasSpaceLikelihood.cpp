// The negative log-likelihood of the space-time ETAS model (kernels 15 and
// 16) and its gradient, with the plain and the vector loops, and the memo of
// the running fit.
#include "seismicity/EtasSpace.h"

#include <algorithm>
#include <cmath>

#include "platform/JobControl.h"
#include "seismicity/EtasSpaceLanes.h"
#include "seismicity/EtasSpaceShared.h"

namespace {

using QZ_EtasSpace::Fmt;
using QZ_EtasSpace::kParallelWork;
using QZ_EtasSpace::kSpaceTwoPi;
using QZ_EtasSpace::PolyQuad;

// Evaluations a fit remembers (the line searches come back to the last few).
constexpr size_t kMemoEntries = 8;

int fun15Calls = 0, fun16Calls = 0;

// Time weight of an event's triggered rate over the window [as, aend] after
// it (times since the event) with its derivatives in c and p: the plain
// power law (c + t)^-p when k16, else the normalised (1 + t/c)^-p form.
struct QZ_TimeWeight {
  double Wt = 0, dWc = 0, dWp = 0;
};
inline QZ_TimeWeight TimeWeight(bool k16, double c, double p, double as, double aend,
                                bool wantGrad) {
  QZ_TimeWeight w;
  if (k16) {
    const double Vs = std::pow(c + as, 1 - p), Ve = std::pow(c + aend, 1 - p);
    w.Wt = (Vs - Ve) / (p - 1);
    if (wantGrad) {
      w.dWc = std::pow(c + aend, -p) - std::pow(c + as, -p);
      w.dWp = (-Vs * std::log(c + as) + Ve * std::log(c + aend)) / (p - 1) - w.Wt / (p - 1);
    }
  } else {
    const double Us = std::pow(1 + as / c, 1 - p), Ue = std::pow(1 + aend / c, 1 - p);
    w.Wt = Us - Ue;
    if (wantGrad) {
      // dU/dc = (p - 1) (1 + a/c)^-p a / c^2; dU/dp = -U ln(1 + a/c).
      auto dUc = [&](double a) { return (p - 1) * std::pow(1 + a / c, -p) * a / (c * c); };
      w.dWc = dUc(as) - dUc(aend);
      w.dWp = -Us * std::log1p(as / c) + Ue * std::log1p(aend / c);
    }
  }
  return w;
}

// One event's terms of the integral part: its offspring expected inside the
// region and window (ae Wt Sv[0]) and, with the gradient, their derivatives
// in A, c, alpha, p, d, q and gamma, into o[0] .. o[7] (ae = A exp(alpha m);
// Wt and its derivatives dWc, dWp in time; Sv[0..3] the spatial integral and
// its derivatives in gamma, d and q).
inline void EtasSpaceIntegralRow(double* o, double ae, double A, double mj, double Wt, double dWc,
                                 double dWp, const double* Sv, bool wantGrad) {
  const double G = ae * Wt * Sv[0];
  o[0] = G;
  if (wantGrad) {
    o[1] = G / A;
    o[2] = ae * Sv[0] * dWc;
    o[3] = G * mj;
    o[4] = ae * Sv[0] * dWp;
    o[5] = ae * Wt * Sv[2];
    o[6] = ae * Wt * Sv[3];
    o[7] = ae * Wt * Sv[1];
  }
}

// The negative log-likelihood from the rows' own terms, added in row order
// (so that it does not depend on the threads or their schedule): nLog rows
// of the log sum (value and 8 derivatives each) and nInt rows of the
// integral (value and derivatives 1..7), with mu Ib, the background's
// integral. With grad, the gradient in the fit's variables xv.
double EtasSpaceRowSums(const double* lr, int nLog, const double* ir, int nInt, double mu,
                        double Ib, double* grad, const double* xv, const double* damping) {
  double logSum = 0, intSum = 0;
  double gl[8] = {0, 0, 0, 0, 0, 0, 0, 0}, gi[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < nLog; ++k) {
    const double* o = lr + 9 * static_cast<size_t>(k);
    logSum += o[0];
    for (int w = 0; w < 8; ++w) gl[w] += o[w + 1];
  }
  for (int k = 0; k < nInt; ++k) {
    const double* o = ir + 8 * static_cast<size_t>(k);
    intSum += o[0];
    for (int w = 1; w < 8; ++w) gi[w] += o[w];
  }
  const double F = mu * Ib + intSum - logSum;
  if (grad) {
    gi[0] = Ib;
    for (int k = 0; k < 8; ++k) grad[k] = 2 * xv[k] * (gi[k] - gl[k]) * damping[k];
  }
  return F;
}

}  // namespace

int QZ_ETASx::Fun15Calls() { return fun15Calls; }
int QZ_ETASx::Fun16Calls() { return fun16Calls; }

double QZ_ETASx::Fun15(const double* xv, double* grad) { return Objective(xv, grad, 15); }
double QZ_ETASx::Fun16(const double* xv, double* grad) { return Objective(xv, grad, 16); }

bool QZ_ETASx::Lanes() const { return useLanes && EtasSpaceLanesAvailable(); }

double QZ_ETASx::Objective(const double* xv, double* grad, int kernel) {
  // A Stop asked for ends the run here, between two evaluations.
  if (control) control->ThrowIfStopped();
  const bool k16 = kernel == 16;
  // Within a fit the minimisers come back to points they have just tried;
  // those evaluations are taken from the fit's memo (a Davidon fit computes
  // the gradient with every value, as it asks for it at most points it tried).
  double F = 0, g[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  const FitMemo* hit = nullptr;
  if (memoOn_) {
    for (const FitMemo& e : memo_)
      if (e.kernel == kernel && (e.hasGrad || !grad) && std::equal(xv, xv + 8, e.x)) hit = &e;
  }
  if (hit) {
    F = hit->F;
    std::copy(hit->g, hit->g + 8, g);
  } else {
    const bool withGrad = grad || (memoOn_ && memoGrad_);
    ++evaluationsComputed;
    F = Lanes() ? ObjectiveLanes(xv, withGrad ? g : nullptr, kernel)
                : ObjectivePlain(xv, withGrad ? g : nullptr, kernel);
    if (memoOn_) {
      FitMemo e;
      std::copy(xv, xv + 8, e.x);
      std::copy(g, g + 8, e.g);
      e.F = F;
      e.kernel = kernel;
      e.hasGrad = withGrad;
      if (memo_.size() >= kMemoEntries) memo_.erase(memo_.begin());
      memo_.push_back(e);
    }
  }
  if (grad) std::copy(g, g + 8, grad);
  const int call = k16 ? ++fun16Calls : ++fun15Calls;
  if (control && ++fitCalls_ % 4 == 1)
    ShowProgress(progressIteration_, Fmt("fit, %d evaluations", fitCalls_).c_str());
  log += Fmt("iCall=%d, Fun%d value=%f\n", call, kernel, F);
  if (grad)
    log += Fmt(" Gradient=%f %f %f %f %f %f %f %f\n", grad[0], grad[1], grad[2], grad[3], grad[4],
               grad[5], grad[6], grad[7]);
  log += Fmt(" at b=\n%f %f %f %f %f %f %f %f\n", xv[0], xv[1], xv[2], xv[3], xv[4], xv[5], xv[6],
             xv[7]);
  lastObjective = F;
  objectiveEvaluated = true;
  return F;
}

// The objective and its damped gradient (grad may be null) with the plain loops.
double QZ_ETASx::ObjectivePlain(const double* xv, double* grad, int kernel) {
  const int n = int(t.size());
  double th[8];
  for (int k = 0; k < 8; ++k) th[k] = xv[k] * xv[k];
  const double mu = th[MU], A = th[AA], c = th[CC], p = th[PP], d = th[DD], q = th[QQ];
  const bool k16 = kernel == 16;
  // Per-event factors of the pair terms.
  std::vector<double> ae, Dj;
  Factors(xv, ae, Dj);
  const double tnorm = k16 ? 1.0 : (p - 1) / c;
  const bool wantGrad = grad != nullptr;
  // Each row writes its own terms, added in row order after the loops, so
  // that the sums do not depend on the threads (as in the vector form).
  const int nLog = std::max(iend - ista, 0), nInt = std::max(iend2 - ista2, 0);
  std::vector<double> logRows(9 * static_cast<size_t>(nLog)),
      intRows(8 * static_cast<size_t>(nInt));
  double* lr = logRows.data();
  double* ir = intRows.data();
#pragma omp parallel for schedule(static, 8) if (n > 200)
  for (int i = ista; i < iend; ++i) {
    if (!target[i]) continue;
    double* o = lr + 9 * static_cast<size_t>(i - ista);
    double s0 = 0, sc = 0, sm = 0, sL1 = 0, sJ = 0, sL2 = 0, smJ = 0;
    const double ti = t[i], xi = x[i], yi = y[i];
    for (int j = 0; j < i; ++j) {
      const double dt = ti - t[j];
      const double D = Dj[j];
      const double dx = xi - x[j], dy = yi - y[j], r2 = dx * dx + dy * dy;
      const double L1 = k16 ? std::log(c + dt) : std::log1p(dt / c);
      const double L2 = std::log1p(r2 / D);
      const double w = ae[j] * tnorm * (q - 1) / (M_PI * D) * std::exp(-p * L1 - q * L2);
      s0 += w;
      if (wantGrad) {
        const double Jf = q * (r2 / D) / (1 + r2 / D) - 1;
        sc += w / (c + dt);
        sm += w * m[j];
        sL1 += w * L1;
        sJ += w * Jf;
        sL2 += w * L2;
        smJ += w * m[j] * Jf;
      }
    }
    const double lam = mu * u[i] + s0;
    if (!(lam > 1e-25)) {
      o[0] = -100;
      continue;
    }
    o[0] = std::log(lam);
    if (wantGrad) {
      const double dc = k16 ? -p * sc : (p - 1) / c * s0 - p * sc;
      const double dp = k16 ? -sL1 : s0 / (p - 1) - sL1;
      o[1] = u[i] / lam;
      o[2] = s0 / A / lam;
      o[3] = dc / lam;
      o[4] = sm / lam;
      o[5] = dp / lam;
      o[6] = sJ / d / lam;
      o[7] = (s0 / (q - 1) - sL2) / lam;
      o[8] = smJ / lam;
    }
  }
  // Integral part: the events each event triggers inside the polygon and window.
#pragma omp parallel for schedule(static) if (QuadratureWork(n) > kParallelWork)
  for (int j = ista2; j < iend2; ++j) {
    double* o = ir + 8 * static_cast<size_t>(j - ista2);
    const double as = std::max(0.0, Tstart - t[j]), aend = Tend - t[j];
    const QZ_TimeWeight tw = TimeWeight(k16, c, p, as, aend, wantGrad);
    const double Wt = tw.Wt, dWc = tw.dWc, dWp = tw.dWp;
    const double D = Dj[j], mj = m[j];
    double Sv[4];
    const int nk = wantGrad ? 4 : 1;
    PolyQuad(polyX, polyY, piecesPerEdge, x[j], y[j], nk, Sv, [&](double R, double* q4) {
      const double z = R * R / D;
      const double lj = std::log1p(z);
      const double Jq = std::exp(-q * lj);  // (1 + z)^-q
      const double J1q = Jq * (1 + z);      // (1 + z)^(1-q)
      q4[0] = (1 - J1q) / kSpaceTwoPi;
      if (nk > 1) {
        q4[1] = (1 - q) * R * R * mj * Jq / (kSpaceTwoPi * D);  // gamma
        q4[2] = (1 - q) * R * R * Jq / (kSpaceTwoPi * d * D);   // d
        q4[3] = J1q * lj / kSpaceTwoPi;                         // q
      }
    });
    EtasSpaceIntegralRow(o, ae[j], A, mj, Wt, dWc, dWp, Sv, wantGrad);
  }
  return EtasSpaceRowSums(lr, nLog, ir, nInt, mu, Ib, wantGrad ? grad : nullptr, xv, damping);
}

// The objective with the vector loops: one parallel region per call, in which
// the per-event factors, the pair sums of the targets and the integral terms
// are shared out (rows to free threads, their terms added in row order).
double QZ_ETASx::ObjectiveLanes(const double* xv, double* grad, int kernel) {
  const int n = int(t.size());
  double th[8];
  for (int k = 0; k < 8; ++k) th[k] = xv[k] * xv[k];
  const double mu = th[MU], A = th[AA], c = th[CC], p = th[PP], d = th[DD], q = th[QQ];
  const double al = th[ALFA], g = th[GAMMA];
  const bool k16 = kernel == 16;
  const double tnorm = k16 ? 1.0 : (p - 1) / c;
  const bool wantGrad = grad != nullptr;
  std::vector<double> ae(static_cast<size_t>(n)), Dj(static_cast<size_t>(n)),
      coef(static_cast<size_t>(n)), invD(static_cast<size_t>(n));
  const EtasPairData pd{t.data(), x.data(), y.data(), m.data(), coef.data(), invD.data()};
  const int nEdges = polyX.empty() ? 0 : int(polyX.size()) - 1;
  const double work = 0.5 * double(n) * double(n) + QuadratureWork(iend2 - ista2);
  // Rows go to whichever thread is free; each writes its own terms, added in
  // row order below, so the sums do not depend on the schedule or the threads.
  const int nLog = std::max(iend - ista, 0), nInt = std::max(iend2 - ista2, 0);
  std::vector<double> logRows(9 * static_cast<size_t>(nLog)),
      intRows(8 * static_cast<size_t>(nInt));
  double* lr = logRows.data();
  double* ir = intRows.data();
#pragma omp parallel if (work > kParallelWork)
  {
#pragma omp for schedule(static)
    for (int j = 0; j < n; ++j) {
      ae[j] = A * std::exp(al * m[j]);
      Dj[j] = d * std::exp(g * m[j]);
      coef[j] = ae[j] * tnorm * (q - 1) / (M_PI * Dj[j]);
      invD[j] = 1.0 / Dj[j];
    }
    // Log part: event i costs i pairs, so rows are dealt out in small chunks,
    // the longest first.
#pragma omp for schedule(dynamic, kEtasRowChunk) nowait
    for (int k = 0; k < nLog; ++k) {
      const int i = iend - 1 - k;
      double* o = lr + 9 * static_cast<size_t>(i - ista);
      if (!target[i]) continue;
      double sv[7];
      EtasPairSumsLanes(pd, i, c, p, q, k16, wantGrad, sv);
      const double s0 = sv[0];
      const double lam = mu * u[i] + s0;
      if (!(lam > 1e-25)) {
        o[0] = -100;
        continue;
      }
      o[0] = std::log(lam);
      if (wantGrad) {
        const double dc = k16 ? -p * sv[1] : (p - 1) / c * s0 - p * sv[1];
        const double dp = k16 ? -sv[3] : s0 / (p - 1) - sv[3];
        o[1] = u[i] / lam;
        o[2] = s0 / A / lam;
        o[3] = dc / lam;
        o[4] = sv[2] / lam;
        o[5] = dp / lam;
        o[6] = sv[4] / d / lam;
        o[7] = (s0 / (q - 1) - sv[5]) / lam;
        o[8] = sv[6] / lam;
      }
    }
    // Integral part: the events each event triggers inside the polygon and window.
    EtasQuadScratch* scratch = EtasQuadScratchNew();
#pragma omp for schedule(dynamic, 16) nowait
    for (int j = ista2; j < iend2; ++j) {
      double* o = ir + 8 * static_cast<size_t>(j - ista2);
      const double as = std::max(0.0, Tstart - t[j]), aend = Tend - t[j];
      const QZ_TimeWeight tw = TimeWeight(k16, c, p, as, aend, wantGrad);
      const double Wt = tw.Wt, dWc = tw.dWc, dWp = tw.dWp;
      const double mj = m[j];
      double Sv[4] = {0, 0, 0, 0};
      EtasPolygonLanes(polyX.data(), polyY.data(), nEdges, piecesPerEdge, x[j], y[j], 1, 0, Dj[j],
                       q, mj, d, wantGrad ? 4 : 1, Sv, scratch);
      EtasSpaceIntegralRow(o, ae[j], A, mj, Wt, dWc, dWp, Sv, wantGrad);
    }
    EtasQuadScratchFree(scratch);
  }
  return EtasSpaceRowSums(lr, nLog, ir, nInt, mu, Ib, wantGrad ? grad : nullptr, xv, damping);
}
