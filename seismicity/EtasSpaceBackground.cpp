// The smoothing pass of the space-time ETAS engine: the bandwidths, the
// background rates and their integral over the polygon, the intensity at an
// event and the background probabilities; the polygon integral of a radial
// function.
#include "seismicity/EtasSpace.h"

#include <algorithm>
#include <cmath>

#include "seismicity/EtasSpaceLanes.h"
#include "seismicity/EtasSpaceShared.h"

namespace {

using QZ_EtasSpace::Gauss;
using QZ_EtasSpace::kMaxNeighbours;
using QZ_EtasSpace::kParallelWork;
using QZ_EtasSpace::kSpaceTwoPi;
using QZ_EtasSpace::PolyQuad;

}  // namespace

// For each target event, keeps the np smallest distances to other events in an ascending list, so
// its last entry is the np-th nearest neighbour. The search covers the whole catalogue, but only
// h[ista..iend-1] is written; the other bandwidths stay as they were.
void QZ_ETASx::ComputeBandwidths(int np, double hmin) {
  np = std::clamp(np, 1, kMaxNeighbours);
  const int n = int(t.size());
#pragma omp parallel for schedule(static) if (n > 200)
  for (int i = ista; i < iend; ++i) {
    double list[kMaxNeighbours];
    std::fill(list, list + np, 1e40);
    int found = 0;
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      const double ddx = x[i] - x[j], ddy = y[i] - y[j];
      const double r = std::sqrt(ddx * ddx + ddy * ddy);
      ++found;
      if (r > list[np - 1]) continue;
      int k = np - 1;
      // Insertion from the far end: with np = 3, a list of 0.1, 0.3, 0.4 and r = 0.2, the 0.4
      // falls out, 0.3 moves up and the list becomes 0.1, 0.2, 0.3.
      while (k > 0 && list[k - 1] >= r) {
        list[k] = list[k - 1];
        --k;
      }
      list[k] = r;
    }
    // With fewer than n_p other events the farthest one sets the bandwidth.
    double hi = found >= np ? list[np - 1] : (found ? list[found - 1] : hmin);
    // The floor matters for coincident epicentres: their distance of 0 would otherwise become a
    // divisor in the Gaussian kernels.
    h[i] = std::max(hi, hmin);
  }
}

// Needs phi and a nonzero h for every event, and a window of nonzero length. The rate u is per
// day, hence the division by T; Ib carries no such division, because integrating over the window
// multiplies by T again.
void QZ_ETASx::EstimateBackgroundRates() {
  const int n = int(t.size());
  const double T = Tend - Tstart;
  if (Lanes()) {
    std::vector<double> coef(static_cast<size_t>(n)), inv2h2(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
      coef[j] = phi[j] / (kSpaceTwoPi * h[j] * h[j]);
      inv2h2[j] = 1.0 / (2 * h[j] * h[j]);
    }
    const int nEdges = polyX.empty() ? 0 : int(polyX.size()) - 1;
    const double work = double(n) * double(iend - ista) + QuadratureWork(iend - ista);
    // The integral's terms are added in row order after the loop, so that I_b
    // (and every fit after it) does not depend on the threads.
    std::vector<double> ibRows(static_cast<size_t>(std::max(iend - ista, 0)));
#pragma omp parallel if (work > kParallelWork)
    {
#pragma omp for schedule(static) nowait
      // No wait is needed after this loop: the next one reads phi and h but not u.
      for (int i = ista; i < iend; ++i)
        u[i] = EtasGaussSumLanes(x.data(), y.data(), coef.data(), inv2h2.data(), n, x[i], y[i]) / T;
      // One scratch buffer per thread, reused for all its rows and freed before the parallel
      // region ends.
      EtasQuadScratch* scratch = EtasQuadScratchNew();
#pragma omp for schedule(static) nowait
      for (int j = ista; j < iend; ++j) {
        double v = 0;
        EtasPolygonLanes(polyX.data(), polyY.data(), nEdges, piecesPerEdge, x[j], y[j], 0, h[j], 1,
                         1, 0, 1, 1, &v, scratch);
        ibRows[static_cast<size_t>(j - ista)] = phi[j] * v;
      }
      EtasQuadScratchFree(scratch);
    }
    double ib = 0;
    for (double v : ibRows) ib += v;
    Ib = ib;
    return;
  }
#pragma omp parallel for schedule(static) if (n > 200)
  for (int i = ista; i < iend; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) {
      const double dx = x[i] - x[j], dy = y[i] - y[j];
      s += phi[j] * Gauss(dx * dx + dy * dy, h[j]);
    }
    u[i] = s / T;
  }
  // Terms in row order after the loop, as in the vector form.
  std::vector<double> ibRows(static_cast<size_t>(std::max(iend - ista, 0)));
#pragma omp parallel for schedule(static) if (QuadratureWork(n) > kParallelWork)
  for (int j = ista; j < iend; ++j) {
    const double hj = h[j];
    double v;
    PolyQuad(polyX, polyY, piecesPerEdge, x[j], y[j], 1, &v, [hj](double R, double* o) {
      // The Gaussian integrated in closed form from 0 to R, per radian. At R = h it is (1 -
      // e^-0.5) / 2 pi, about 0.0626, or 0.39 over a full circle.
      o[0] = (1 - std::exp(-R * R / (2 * hj * hj))) / kSpaceTwoPi;
    });
    ibRows[static_cast<size_t>(j - ista)] = phi[j] * v;
  }
  double ib = 0;
  for (double v : ibRows) ib += v;
  Ib = ib;
}

// Rebuilds the factors of all events on every call; a loop over events should call Factors once
// and then IntensityWith, as the smoothing pass does.
double QZ_ETASx::Intensity(int i, const double* xv, double* dl) const {
  std::vector<double> ae, Dj;
  Factors(xv, ae, Dj);
  return IntensityWith(i, xv, ae.data(), Dj.data(), dl);
}

void QZ_ETASx::Factors(const double* xv, std::vector<double>& ae, std::vector<double>& Dj) const {
  const size_t n = t.size();
  ae.resize(n);
  Dj.resize(n);
  const double A = xv[AA] * xv[AA], al = xv[ALFA] * xv[ALFA], d = xv[DD] * xv[DD],
               g = xv[GAMMA] * xv[GAMMA];
  for (size_t j = 0; j < n; ++j) {
    ae[j] = A * std::exp(al * m[j]);
    Dj[j] = d * std::exp(g * m[j]);
  }
}

// Both normalised densities integrate to 1 when p > 1 and q > 1, so ae[j] is the expected number
// of direct offspring of event j. The derivatives also divide by A, d, p - 1 and q - 1, none of
// which may be 0.
double QZ_ETASx::IntensityWith(int i, const double* xv, const double* ae, const double* Dj,
                               double* dl) const {
  double th[8];
  for (int q = 0; q < 8; ++q) th[q] = xv[q] * xv[q];
  const double A = th[AA], c = th[CC], p = th[PP], d = th[DD], q = th[QQ];
  const double norm = (p - 1) / c * (q - 1) / M_PI;
  double s0 = 0, sc = 0, sm = 0, sL1 = 0, sJ = 0, sL2 = 0, smJ = 0;
  const double ti = t[i], xi = x[i], yi = y[i];
  // Relies on the events being sorted by time: only earlier ones can trigger, and dt stays
  // non-negative. Events before ista count as parents too.
  for (int j = 0; j < i; ++j) {
    const double dt = ti - t[j];
    const double D = Dj[j];
    const double dx = xi - x[j], dy = yi - y[j], r2 = dx * dx + dy * dy;
    const double L1 = std::log1p(dt / c), L2 = std::log1p(r2 / D);
    // One exponential replaces two powers, and the logarithms serve again in the p and q
    // derivatives.
    const double w = ae[j] * norm / D * std::exp(-p * L1 - q * L2);
    s0 += w;
    if (dl) {
      // Derivative of ln w with respect to ln D. For r2 = D and q = 1.5 it is 0.75 - 1 = -0.25: a
      // wider kernel lowers the density there.
      const double Jf = q * (r2 / D) / (1 + r2 / D) - 1;
      sc += w / (c + dt);
      sm += w * m[j];
      sL1 += w * L1;
      sJ += w * Jf;
      sL2 += w * L2;
      smJ += w * m[j] * Jf;
    }
  }
  const double lam = th[MU] * u[i] + s0;
  if (dl) {
    double dth[8] = {
        u[i], s0 / A, (p - 1) / c * s0 - p * sc, sm, s0 / (p - 1) - sL1, sJ / d, s0 / (q - 1) - sL2,
        smJ};
    // Chain rule for theta = x^2, which is 2x.
    for (int k = 0; k < 8; ++k) dl[k] = 2 * xv[k] * dth[k];
  }
  return lam;
}

// Sets phi to the background share of the intensity: a background part of 0.2 and a triggered part
// of 0.6 give 0.25. Needs current u, and xs holding the square roots of theta, since both are
// used. Events outside the target range keep their phi through the initial copy.
void QZ_ETASx::UpdateBackgroundProbabilities() {
  const int n = int(t.size());
  std::vector<double> newPhi(phi), ae, Dj;
  Factors(xs, ae, Dj);
  if (Lanes()) {
    const double c = xs[CC] * xs[CC], p = xs[PP] * xs[PP], q = xs[QQ] * xs[QQ];
    std::vector<double> coef(static_cast<size_t>(n)), invD(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
      coef[j] = ae[j] * (p - 1) / c * (q - 1) / (M_PI * Dj[j]);
      invD[j] = 1.0 / Dj[j];
    }
    const EtasPairData pd{t.data(), x.data(), y.data(), m.data(), coef.data(), invD.data()};
#pragma omp parallel for schedule(static, 16) if (0.5 * double(n) * n > kParallelWork)
    // Row i sums over i earlier events, so small interleaved chunks spread the growing cost over
    // the threads.
    for (int i = ista; i < iend; ++i) {
      double sv[7];
      EtasPairSumsLanes(pd, i, c, p, q, false, false, sv);
      const double lam = theta[MU] * u[i] + sv[0];
      // Zero intensity would give 0/0; such an event counts as pure background.
      newPhi[i] = lam > 0 ? theta[MU] * u[i] / lam : 1.0;
    }
    phi.swap(newPhi);
    return;
  }
#pragma omp parallel for schedule(static, 8) if (n > 200)
  for (int i = ista; i < iend; ++i) {
    const double lam = IntensityWith(i, xs, ae.data(), Dj.data(), nullptr);
    newPhi[i] = lam > 0 ? theta[MU] * u[i] / lam : 1.0;
  }
  phi.swap(newPhi);
}

// F must already include the factor r of the area element: for f = 1, F(R) = R^2 / 2 and the
// result approximates the polygon's area.
double QZ_ETASx::PolygonIntegral(double (*F)(double R, const void* data), const void* data,
                                 double x0, double y0) const {
  double v;
  PolyQuad(polyX, polyY, piecesPerEdge, x0, y0, 1, &v,
           [F, data](double R, double* o) { o[0] = F(R, data); });
  return v;
}
