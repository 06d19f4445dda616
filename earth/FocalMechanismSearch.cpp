// Focal mechanisms from first motions: the polarity search over a 5-degree
// grid of double couples, and the amplitude search, nested line searches
// over a magnitude-like scale, the isotropic and the CLVD part, each step a
// grid over strike, dip and rake.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/Transform3D.h"
#include "earth/PointSource.h"

namespace {

// At 5 degrees a node, strike and rake run from 0 to 355 and dip from 0 to 85, giving 72 * 18 * 72
// = 93312 nodes.
constexpr int kFmPolStrikes = 72, kFmPolDips = 18, kFmPolRakes = 72;

// Second derivatives of a refined minimum per squared grid step.
void FmDerivatives(const QZ_GridRefinement& r, const double s[3], double out[6]) {
  // The fit works in grid indices, so each second derivative is divided by the two steps it
  // involves: 25 per index squared with 5-degree steps becomes 1 per square degree.
  out[0] = r.Axx / (s[0] * s[0]);
  out[1] = r.Ayy / (s[1] * s[1]);
  out[2] = r.Azz / (s[2] * s[2]);
  out[3] = r.Bxy / (s[0] * s[1]);
  out[4] = r.Bxz / (s[0] * s[2]);
  out[5] = r.Byz / (s[1] * s[2]);
}

// The ray and polarisation vectors of an observation, computed once: the
// predicted amplitude at a node is then the quadratic form alone, summed
// in the order RadiationAmplitude sums it (the same value).
struct FmRay {
  double r[3], e[3];
};

// Takeoff 0 gives the ray (0, 0, 1), and azimuth turns it from the first axis to the second. Type
// 1 is polarised along the ray, type 2 across it in its vertical plane, and other types
// horizontally across it.
FmRay FmRayOf(const QZ_FmObservation& o, int type) {
  constexpr double rad = 3.14159265358979323846 / 180.0;
  const double i = o.takeoff * rad, p = o.azimuth * rad;
  FmRay v{{std::sin(i) * std::cos(p), std::sin(i) * std::sin(p), std::cos(i)}, {0, 0, 0}};
  if (type == 1) {
    std::copy(v.r, v.r + 3, v.e);
  } else if (type == 2) {
    v.e[0] = std::cos(p) * std::cos(i), v.e[1] = std::sin(p) * std::cos(i), v.e[2] = -std::sin(i);
  } else {
    v.e[0] = -std::sin(p), v.e[1] = std::cos(p), v.e[2] = 0;
  }
  return v;
}

std::vector<FmRay> FmRays(const QZ_FmObservation* obs, int count) {
  std::vector<FmRay> rays(size_t(std::max(count, 0)));
  for (int k = 0; k < count; ++k)
    rays[size_t(k)] = FmRayOf(obs[k], QZ_SourcePar::RadiationType(obs[k]));
  return rays;
}

inline double FmAmplitude(const double M[3][3], const FmRay& v) {
  double s = 0;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) s += M[j][k] * v.r[j] * v.e[k];
  return s;
}

}  // namespace

int QZ_SourcePar::RadiationType(const QZ_FmObservation& o) {
  if (o.phase == 'P') return 1;
  return o.sKind == 'v' ? 2 : 3;
}

// Returns 1 with the outputs untouched when no minimum is found, otherwise the missing value of
// the minimum search. Each output pointer may be null.
int QZ_SourcePar::FocalMechanismPolaritySearch(const QZ_FmObservation* obs, int count,
                                               QZ_FmResult* mechanism, double* misfit,
                                               double* derivatives, float threshold) {
  const std::size_t cells = std::size_t(kFmPolStrikes) * kFmPolDips * kFmPolRakes;
  std::vector<double> grid(cells, QZ_GRID_NOVALUE);
  const double th = std::fabs(double(threshold));
  const std::vector<FmRay> rays = FmRays(obs, count);
#pragma omp parallel for schedule(dynamic, 4)
  // Each rake index fills its own slab of grid, and M lives inside the loop, so the threads share
  // only data they read.
  for (int i = 0; i < kFmPolRakes; ++i) {
    double M[3][3];
    for (int j = 0; j < kFmPolDips; ++j)
      for (int k = 0; k < kFmPolStrikes; ++k) {
        BuildMomentTensor(0, 0, 5.0 * k, 5.0 * j, 5.0 * i, M);
        double sw = 0, bad = 0;
        for (int n = 0; n < count; ++n) {
          const QZ_FmObservation& o = obs[n];
          const double a = FmAmplitude(M, rays[std::size_t(n)]);
          if (threshold >= 0 && std::fabs(a) < th) continue;  // a negative one counts all
          const double s = o.value > 0 ? 1.0 : (o.value < 0 ? -1.0 : 0.0);
          // A negative threshold counts each reading as 1; otherwise readings weigh by size.
          // Values 2 and -0.5 with only the second in disagreement give 0.5 / 2.5 = 0.2.
          const double w = threshold < 0 ? 1.0 : std::fabs(double(o.value));
          sw += w;
          if (a * s < 0) bad += w;
        }
        // With no weight at all the node keeps QZ_GRID_NOVALUE instead of 0 / 0. Strike runs
        // fastest: strike 90, dip 45, rake 0 is cell (0 * 18 + 9) * 72 + 18 = 666.
        if (sw > 0)
          grid[(std::size_t(i) * kFmPolDips + std::size_t(j)) * kFmPolStrikes + std::size_t(k)] =
              bad / sw;
      }
  }
  QZ_GridRefinement ref{};
  int missing = 0, found = 0, best[QZ_GRID_MAX_MINIMA] = {};
  const QZ_GridDims dims{kFmPolStrikes, kFmPolDips, kFmPolRakes};
  double m = FindGridMinima3D(grid.data(), dims, &ref, missing, found, best, cells);
  if (found < 1) return 1;
  // A flat bottom (a region of zero disagreement) gives no curvature: the
  // quadratic fit is then kept to the best node.
  const int cell = best[0];
  const double cx = cell % kFmPolStrikes, cy = (cell / kFmPolStrikes) % kFmPolDips,
               cz = double(cell / (kFmPolStrikes * kFmPolDips));
  // The refinement is kept only within one node of the best cell and with a misfit that is not
  // negative; the negated tests also turn down NaN.
  if (!(m >= 0) || !(std::fabs(ref.x - cx) <= 1) || !(std::fabs(ref.y - cy) <= 1) ||
      !(std::fabs(ref.z - cz) <= 1)) {
    m = grid[std::size_t(cell)];
    ref.x = cx, ref.y = cy, ref.z = cz;
    ref.Axx = ref.Ayy = ref.Azz = ref.Bxy = ref.Bxz = ref.Byz = 25;
    if (missing == 1) missing = 0;
  }
  if (mechanism) {
    mechanism->strike = float(5.0 * ref.x);
    mechanism->dip = float(5.0 * ref.y);
    mechanism->rake = float(5.0 * ref.z);
    mechanism->misfit = m;
  }
  if (misfit) *misfit = m;
  double d[6];
  const double steps[3] = {5, 5, 5};
  FmDerivatives(ref, steps, d);
  if (mechanism) std::copy(d, d + 6, mechanism->derivatives);
  if (derivatives) std::copy(d, d + 6, derivatives);
  return missing;
}

QZ_FmResult QZ_SourcePar::FocalMechanismGridSearch(const QZ_FmObservation* obs, int count,
                                                   QZ_FmParameter parameters[3]) {
  // Replaces whatever the caller had in parameters: the scale starts at 2.5 in 0 to 5, the other
  // two at 0 in -1 to 1 and -0.5 to 0.5. The grid spans strike 0 to 360 by 10, dip 0 to 90 and
  // rake 0 to 180 by 5.
  parameters[0] = {2.5f, 0, 0, 5, 0.1f};
  parameters[1] = {0, 0, -1, 1, 0.1f};
  parameters[2] = {0, 0, -0.5f, 0.5f, 0.1f};
  FmGrid grid{{37, 19, 37}, {0, 0, 0}, {10, 5, 5}, {}};
  try {
    grid.values.assign(std::size_t(37) * 19 * 37, 0.0);
  } catch (const std::bad_alloc&) {
    return QZ_FmResult{0, 0, 0, {0, 0, 0, 0, 0, 0}, 0};
  }
  return FocalMechanismLineSearch(3, obs, count, parameters, grid, false);
}

// Level n varies parameters[n - 1] and asks level n - 1 for the best misfit at each trial; level 0
// scans the angle grid. The values found stay in parameters, so a lower level starts again from
// where it last ended. The refine flag has an effect at level 0 alone.
QZ_FmResult QZ_SourcePar::FocalMechanismLineSearch(int level, const QZ_FmObservation* obs,
                                                   int count, QZ_FmParameter parameters[3],
                                                   FmGrid& grid, bool refine) {
  if (level <= 0) {
    const double M0 = std::pow(10.0, 1.5 * parameters[0].value);
    QZ_FmResult best;
    best.misfit = std::numeric_limits<float>::max();
    std::size_t at = 0;
    double M[3][3];
    const std::vector<FmRay> rays = FmRays(obs, count);
    for (int i = 0; i < grid.n[2]; ++i)
      for (int j = 0; j < grid.n[1]; ++j)
        for (int k = 0; k < grid.n[0]; ++k, ++at) {
          const float strike = grid.first[0] + grid.step[0] * k;
          const float dip = grid.first[1] + grid.step[1] * j;
          const float rake = grid.first[2] + grid.step[2] * i;
          BuildMomentTensor(parameters[1].value, parameters[2].value, strike, dip, rake, M);
          double f = 0;
          for (int n = 0; n < count; ++n) {
            const double a = FmAmplitude(M, rays[std::size_t(n)]);
            const double r = obs[n].value - M0 * a;
            f += r * r;
          }
          grid.values[at] = f;
          if (f < best.misfit) {
            best.misfit = f;
            best.strike = strike, best.dip = dip, best.rake = rake;
          }
        }
    std::fill(best.derivatives, best.derivatives + 6, 1.0);
    if (refine) {
      QZ_GridRefinement ref{};
      int missing = 0, found = 0, cells[QZ_GRID_MAX_MINIMA] = {};
      const QZ_GridDims dims{grid.n[0], grid.n[1], grid.n[2]};
      const double m = FindGridMinima3D(grid.values.data(), dims, &ref, missing, found, cells,
                                        grid.values.size());
      // A sum of squares cannot be below zero, so a negative fitted minimum is dropped and the
      // best node stays, with derivatives of 1.
      if (m >= 0) {
        best.strike = float(grid.first[0] + grid.step[0] * ref.x);
        best.dip = float(grid.first[1] + grid.step[1] * ref.y);
        best.rake = float(grid.first[2] + grid.step[2] * ref.z);
        best.misfit = m;
        const double steps[3] = {grid.step[0], grid.step[1], grid.step[2]};
        FmDerivatives(ref, steps, best.derivatives);
      }
    }
    return best;
  }
  QZ_FmParameter& p = parameters[level - 1];
  p.spread = 0;
  // A step of 0.001 or less holds this parameter at its value; the single pass below is then final
  // and asks for refinement.
  const bool fixed = !(std::fabs(p.step) > 0.001f);
  const float start = p.value;
  QZ_FmResult r0 = FocalMechanismLineSearch(level - 1, obs, count, parameters, grid, fixed);
  if (fixed) return r0;
  float h = p.step;
  // Walk from the better side: f values at the best point and its two
  // neighbours.
  p.value = start + h;
  QZ_FmResult r1 = FocalMechanismLineSearch(level - 1, obs, count, parameters, grid, false);
  double fPrev = r0.misfit, fBest = r1.misfit;
  float best = start + h;
  // The start beats start + h, so the walk turns round: with 4 at 2.5 and 6 at 2.6, h becomes -0.1
  // and 2.4 is tried next.
  if (r0.misfit < r1.misfit) {
    h = -h;
    p.value = start;
    fPrev = r1.misfit;  // f(best - h) with h turned
    fBest = r0.misfit;
    best = start;
  } else if (r0.misfit == r1.misfit) {
    // A flat first step: no move.
    p.value = start;
    return FocalMechanismLineSearch(level - 1, obs, count, parameters, grid, true);
  }
  double fNext = fBest;
  for (;;) {
    const float v = best + h;
    // The 1e-6 lets the end of the range be reached despite rounding in the repeated steps. Past
    // it both neighbours get the same value, which puts the vertex on the best point.
    if (v < p.minimum - 1e-6f || v > p.maximum + 1e-6f) {
      fNext = fPrev;  // beyond the range: the point before the best
      break;
    }
    p.value = v;
    const QZ_FmResult r = FocalMechanismLineSearch(level - 1, obs, count, parameters, grid, false);
    if (!(r.misfit < fBest)) {
      fNext = r.misfit;
      break;
    }
    fPrev = fBest;
    fBest = r.misfit;
    best = v;
  }
  // Neighbours of the best point along +h and -h.
  const double fPlus = h > 0 ? fNext : fPrev, fMinus = h > 0 ? fPrev : fNext;
  const double ah = std::fabs(h);
  // Parabola through three points: 6, 4 and 5 at a spacing of 0.1 give curv 3, a vertex 0.0167
  // above best and a spread of 0.0067.
  const double curv = fPlus + fMinus - 2 * fBest;
  float vertex = best;
  if (curv > 0) {
    p.spread = float(2 * ah * ah / curv);
    vertex = float(best - (ah / 2) * (fPlus - fMinus) / curv);
  }
  // The vertex was not itself a trial, so one more run finds the misfit and angles that belong to
  // the values left in parameters.
  p.value = std::clamp(vertex, p.minimum, p.maximum);
  return FocalMechanismLineSearch(level - 1, obs, count, parameters, grid, true);
}
