// The dipping 2-D fault: half-space stress transfer, surface loads,
// damage-zone pore pressure and its run loop.
#include "faults/cycle/Fault2DDip.h"

#include <algorithm>
#include <cmath>

#include "earth/Earth.h"
#include "platform/DC.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "porepressure/PorePress1D.h"

QZ_Fault2D_dip_3X::QZ_Fault2D_dip_3X(QZ_RockFluidSet* ow, QZ_Running* rn) : QZ_Fault2D_3X(ow, rn) {
  poreRunning_.timeUnit = 1;  // days
  poreRunning_.eps = 1e-6;
}

QZ_Fault2D_dip_3X::~QZ_Fault2D_dip_3X() = default;

void QZ_Fault2D_dip_3X::BuildCells() {
  QZ_Fault2D_3X::BuildCells();
  pore_ = std::make_unique<QZ_PorePress1D_InH>(nullptr, &poreRunning_);
  const double len = n > 0 ? std::fabs(geom[0].length) : 1.0;
  if (n >= 2 && pore_->InitGrid(0.0f, static_cast<float>(n * len), n, D)) {
    SetUpPorePressure();
  } else {
    platform::Log(platform::LogLevel::Warning,
                  "The damage-zone pressure grid of %d cells could not be made: %s", n,
                  pore_->LastError().c_str());
    // A null pore_ is what RunSteps, ResumeAt and DiffusivityArray take as no pressure grid, so
    // the fault then runs uncoupled.
    pore_.reset();
  }
}

void QZ_Fault2D_dip_3X::SetUpPorePressure() {
  if (!pore_) return;
  std::vector<float> z(pore_->n, 0.0f);
  for (int i = 0; i < pore_->n && i < n; ++i) z[i] = static_cast<float>(geom[i].z);
  pore_->SetDiffusivityField(D, 0.001f * dD, z.data());
  std::fill(pore_->Q.begin(), pore_->Q.end(), 0.0);
  if (deepSource) {
    // Z1 and Z2 count downward as negative kilometres: with -5 and -10 the source covers the nodes
    // from 5 to 10 km below the grid's start, both limits included. When no node lies beyond the
    // lower limit, the source runs to the grid's end.
    int first = -1, last = -1;
    for (int i = 0; i < pore_->n; ++i) {
      const double km = (pore_->Z(i) - pore_->Z(0)) / 1000.0;
      if (first < 0 && km >= -Z1) first = i;
      if (last < 0 && km > -Z2) last = i;
    }
    if (first >= 0) {
      if (last < 0) last = pore_->n;
      for (int i = first; i < last; ++i) pore_->Q[i] = sourceRate;
    }
  }
  pore_->SetBoundary(0, 0.0f, 1.0f, Hmax * 1e4f);
  pore_->SetBoundary(1, 1.0f, 0.0f, 0.0f);
}

double* QZ_Fault2D_dip_3X::DiffusivityArray() {
  return pore_ && static_cast<int>(pore_->Di.size()) >= n ? pore_->Di.data() : nullptr;
}

// Stress at (x2, d2) from an edge dislocation at (x1, d1) on a plane dipping by an, with depths
// positive downward. The stress array receives sxx, szz and sxz, still without the factor G / (2
// pi (1 - nu)) that ComputeStressTransfer applies. The dip must not be 0 or pi, as d1 is divided
// by its sine; aux may be null.
void QZ_Fault2D_dip_3X::DislocationStress(double x1, double d1, double x2, double d2, double an,
                                          double, double stress[3], double aux[2]) {
  // A dip over 90 degrees is solved as its mirror image: 120 degrees becomes 60 with both x
  // reversed. Mirroring leaves the normal stresses alone but reverses sxz and aux[0], so their
  // signs are turned back at the end.
  const bool flip = an > M_PI / 2;
  double dl = an;
  if (flip) dl = M_PI - an, x1 = -x1, x2 = -x2;
  const double s = std::sin(dl), c = std::cos(dl), t = std::tan(dl);
  const double S2 = std::sin(2 * dl), C2 = std::cos(2 * dl);
  const double X = x2 - x1, xi = d1 / s, p = x2 - x1 + d1 / t;
  // A is the squared distance from the dislocation to the point, B that from its image above the
  // surface; A must not be 0. At d2 = 0 the two are equal and iAB vanishes.
  const double A = (d2 - d1) * (d2 - d1) + X * X, B = (d2 + d1) * (d2 + d1) + X * X;
  const double u = d2 - d1, w = d2 + d1;
  const double A2 = A * A, B2 = B * B, B3 = B2 * B;
  const double iAB = 1 / A - 1 / B;
  stress[0] =
      iAB * (p * s - 3 * d2 * c) + (3 / B + 1 / A) * S2 * xi -
      2 * (u * u / A2 - w * w / B2) * (p * s - d2 * c) -
      4 * s * xi * (2 * s * xi * (p * s + 2 * d2 * c) + 5 * d2 * d2 * c + 3 * p * d2 * s) / B2 +
      16 * d2 * s * xi * w * w * (d2 * c + p * s) / B3;
  stress[1] = iAB * (d2 * c + p * s - S2 * xi) + 2 * (u * u / A2 - w * w / B2) * (p * s - d2 * c) +
              4 * s * xi * d2 * (xi * S2 + 3 * d2 * c + p * s) / B2 -
              16 * d2 * s * xi * w * w * (d2 * c + p * s) / B3;
  stress[2] =
      -(iAB * (p * c - d2 * s - C2 * xi) + 2 * (u / A2 - w / B2) * (p - xi * c) * (p * s - d2 * c) +
        4 * s * xi * (p - xi * c) * (2 * d2 * c + p * s) / B2 + 4 * d2 * s * s * xi * w / B2 -
        16 * d2 * s * xi * w * (p - xi * c) * (d2 * c + p * s) / B3);
  if (flip) stress[2] = -stress[2];
  if (aux) {
    aux[0] = c * std::atan((p - xi * c) / (xi * s)) + (xi - p * c) * xi * s / A;
    if (flip) aux[0] = -aux[0];
    aux[1] = -(s * std::atan((p - xi * c) / (xi * s)) + xi * p * s * s / A);
  }
}

void QZ_Fault2D_dip_3X::SurfaceLoadStress(double x1, double d1, double x2, double d2, float L,
                                          double stress[3], double aux[2]) {
  (void)aux;
  const double lambda = 2 * nu * G / (1 - 2 * nu);
  QZ_Earth_EHS hs(lambda, G, 3000);
  const double P = 0.0098 * L * L;
  double exx = 0, eyy = 0, ezz = 0, exz = 0;
  // Point forces spaced L apart along strike add up to a long strip of load: L = 100 places 200 of
  // them from -10000 to 9900. Below 1 the truncated step would stall at 0, since 0 + 0.5 becomes
  // 0, hence the exit after one force.
  for (double yy = -100.0 * L; yy < 100.0 * L; yy = std::trunc(yy + L)) {
    double o[12];
    hs.VerticalPointForce(P, x2 - x1, yy, -(d2 - d1), o);
    exx += o[3], eyy += o[7], ezz += o[11], exz += 0.5 * (o[5] + o[9]);
    if (L < 1) break;
  }
  const double tr = exx + eyy + ezz;
  stress[0] = -(2 * G * exx + lambda * tr);
  stress[1] = -(2 * G * ezz + lambda * tr);
  stress[2] = 2 * G * exz;
}

void QZ_Fault2D_dip_3X::ComputeStressTransfer() {
  if (Gs.empty()) return;
  const double F = G / (1 - nu) / 6.2831855f;
  const int all = n + nd + ns;
#pragma omp parallel for
  // Each receiver r writes its own column of Gs and Gn, so the threads need no lock.
  for (int r = 0; r < n; ++r) {
    const QZ_FaultCellGeom& gr = geom[r];
    const double half = std::fabs(gr.length) / 2;
    // The receiver point is the middle of the cell, away from its ends, where the dislocations sit
    // and the stress is singular. A vertical cell with z = -1000 and length 200 gives rd = 1100.
    const double rx = gr.x + half * std::cos(gr.angle);
    const double rd = -(gr.z - half * std::sin(gr.angle));
    const double c2 = std::cos(2 * gr.angle), s2 = std::sin(2 * gr.angle);
    for (int s = 0; s < all; ++s) {
      const QZ_FaultCellGeom& gs = geom[s];
      double d[3];
      if (s < n + nd) {
        double st1[3], st2[3] = {0, 0, 0};
        DislocationStress(gs.x, -gs.z, rx, rd, gs.angle, nu, st1, nullptr);
        // A cell is the difference of the dislocations at its two ends. A negative length marks a
        // cell without a far end: st2 stays 0 and the slip continues down dip without limit.
        if (gs.length >= 0)
          DislocationStress(gs.x + gs.length * std::cos(gs.angle),
                            -gs.z + gs.length * std::sin(gs.angle), rx, rd, gs.angle, nu, st2,
                            nullptr);
        for (int k = 0; k < 3; ++k) d[k] = st1[k] - st2[k];
        // Shear on the receiver: sxz cos 2a + (sxx - szz)/2 sin 2a. (Without the
        // half, a deep fault dipping 60 degrees would couple 1.75 times too
        // strongly; the deep limit is the full-space coefficient.)
        double gsv = F * (d[2] * c2 + (d[0] - d[1]) / 2 * s2);
        double gnv = F * ((d[0] - d[1]) / 2 * c2 + (d[0] + d[1]) / 2 - d[2] * s2);
        // With a receiver rake above 0, a source dipping over 90 degrees reverses the shear alone;
        // a negative rake reverses shear and normal stress at any dip.
        if (gs.angle > M_PI / 2 && gr.rake > 0) gsv = -gsv;
        if (gr.rake < 0) gsv = -gsv, gnv = -gnv;
        Gs[s][r] = gsv;
        Gn[s][r] = gnv;
      } else {
        SurfaceLoadStress(gs.x, -gs.z, rx, rd, static_cast<float>(std::fabs(gs.length)), d,
                          nullptr);
        // F is not applied here, because SurfaceLoadStress already works with the elastic
        // constants.
        Gs[s][r] = d[2] * c2 + (d[0] - d[1]) / 2 * s2;
        Gn[s][r] = (d[0] - d[1]) / 2 * c2 + (d[0] + d[1]) / 2 - d[2] * s2;
      }
    }
  }
}

void QZ_Fault2D_dip_3X::ResumeAt(double tt) {
  QZ_Fault2D_3X::ResumeAt(tt);
  // p and previous are cleared together so that their difference, which RunSteps feeds into
  // sigmaRate, starts at 0.
  if (pore_)
    for (int i = 0; i < n && i < pore_->n; ++i) pore_->p[i] = pore_->previous[i] = 0;
}

int QZ_Fault2D_dip_3X::RunSteps(int nSteps, double eps) {
  runError_.clear();
  const double Ty = T0y;
  // Surface loads, once per call.
  for (int j = n + nd; j < n + nd + ns; ++j) {
    if (!surfaceLoading || t <= tLoad - 0.5)
      Vpl[j] = 0;
    else if (t > tLoad)
      Vpl[j] = std::sin(2 * M_PI * (t - tLoad)) * invT0y * invDc_min * Dc[j];
  }
  // Times such as t, ts and Tr are in years, run.h in units of Ty years. With Ty = 2 and Tr = 0.5,
  // f is 4 and the ramp's step is 0.25, so rate times step gives exactly dTau.
  const double f = Ty / Tr;
  const double rT = dTau * f, rS = dSigma * f;
  // Mode 0 puts the ramp back down 1e10 years away, so the applied change stays on.
  const double tw = mode == 0 ? 1e10 : t_w;
  const double pEnd = ts + t_w + Tr;
  double elapsed = 0;
  for (int k = 0; k < nSteps; ++k) {
    std::fill(tauRate.begin(), tauRate.end(), 0.0);
    std::fill(sigmaRate.begin(), sigmaRate.end(), 0.0);
    const double tn = t + run.h * Ty;
    if (externalPerturbation && mode < 2) {
      if (ts < tn && t < ts + Tr) {
        if (ts <= t) {
          run.h = Tr / Ty;
          for (int i = 0; i < n; ++i) tauRate[i] = rT * w[i], sigmaRate[i] = rS * w[i];
        } else {
          // The step is cut to end on ts, so that the ramp starts with a step of its own.
          run.h = (ts - t) / Ty;
        }
      } else if (ts + tw < tn && t < ts + tw + Tr) {
        if (ts + tw <= t) {
          const double remain = (ts + tw + Tr - t) / Ty;
          if (remain < 1e-30) continue;
          run.h = std::min(run.h, remain);
          for (int i = 0; i < n; ++i) tauRate[i] = -rT * w[i], sigmaRate[i] = -rS * w[i];
        } else {
          run.h = (ts + tw - t) / Ty;
        }
      }
    } else if (externalPerturbation && mode == 2) {
      if (ts < tn && t < pEnd) {
        if (ts <= t) {
          // For kind 0 the rate is the derivative of a sine of amplitude dTau; otherwise the load
          // grows by dTau per period. The cap of 0.05 pn gives at least 20 steps per period.
          const double pn = period / Ty;
          const double rate =
              periodicKind == 0 ? 2 * M_PI * std::cos(2 * M_PI * (t - ts) / period) / pn : 1.0 / pn;
          for (int i = 0; i < n; ++i)
            tauRate[i] = dTau * rate * w[i], sigmaRate[i] = dSigma * rate * w[i];
          run.h = std::min(run.h, 0.05 * pn);
        } else {
          run.h = (ts - t) / Ty;
        }
      }
    }
    if (poreCoupling && pore_) {
      const double days = run.h * T0d;
      // Whole steps of at most a day that end at the fault step's end.
      const double dt = QZ_PorePress1D::EvenStep(std::min(days, 1.0), days);
      for (int i = 0; i < n && i < pore_->n; ++i)
        sigmaRate[i] -= 0.1 * (pore_->p[i] - pore_->previous[i]) / sigma0[i];
      const int pr = pore_->Advance(dt, days);
      if (pr != 0) {
        // A pressure field that did not advance would couple stale values
        // into the fault: the run stops and says so.
        runError_ = platform::StrFormat(
            "The damage-zone pore pressure did not advance (code %d) at %.4f years: %s", pr, t,
            pore_->LastError().c_str());
        platform::LogText(platform::LogLevel::Warning, runError_);
        // This leaves before Step, so t has not moved in this pass and the call stores no history
        // record.
        return 2;
      }
      for (int i = 0; i < n && i < pore_->n; ++i)
        sigmaRate[i] += 0.1 * (pore_->p[i] - pore_->previous[i]) / sigma0[i];
    }
    double hdid = 0;
    KeepStepStartRates();
    const int code = Step(eps, &hdid);
    if (code > 0) return code;
    elapsed += hdid;
    t += hdid * Ty;
    AccumulateSlip(hdid);
    // Both sides are in units of Ty, not years. A call may therefore end before nSteps, once it
    // has covered more than hmax; the cell arrays and one history record are then still written.
    if (elapsed > run.hmax) break;
  }
  UpdateCellArrays();
  StoreHistoryRecord();
  return 0;
}

void QZ_Fault2D_dip_3X::DrawMap(platform::DC* dc, int x, int y, int wd, int ht) {
  DrawSegmentMap(dc, x, y, wd, ht, platform::RGB(255, 0, 0), platform::RGB(0, 0, 255), 500, 0);
}
