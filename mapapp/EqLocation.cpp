/*
 * Locates an event by repeatedly linearising travel times through a layered model, or directly
 * from three S-P times. LocateEvent copies the start into x, y, depth and time, and each step
 * calls PickTravelTime, which reads that current position and gets time and slopes from
 * TravelTime. Both locators write their result to the same members, so a later call replaces an
 * earlier place. The earth model is borrowed and never deleted here, so it must outlive its use;
 * the observations are owned copies.
 */
#include "mapapp/EqLocation.h"

#include <algorithm>
#include <cmath>

#include "core/LinearAlgebra.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "platform/Log.h"

QZ_EqLocation::QZ_EqLocation() { ResetSdCuts(); }

QZ_EqLocation::~QZ_EqLocation() {
  DeleteAll();
  if (jhdLog) std::fclose(jhdLog);
}

QZ_EqLocation* QZ_EqLocation::SetEarthModel(QZ_Earth_LayEHS* model) {
  earthModel = model;
  return this;
}

void QZ_EqLocation::DeleteAll() {
  observations.clear();
  spObservations.clear();
}

void QZ_EqLocation::AddObservation(const QZ_LocObservation& o) {
  observations.push_back(std::make_unique<QZ_LocObservation>(o));
}

void QZ_EqLocation::AddSpObservation(const QZ_SpObservation& o) {
  spObservations.push_back(std::make_unique<QZ_SpObservation>(o));
}

double QZ_EqLocation::TravelTime(double distance, double sourceDepth, double receiverDepth,
                                 int phase, double* angle, double* dtdr, double* dtdz, int* error) {
  double a = 0, p = 0, dz = 0;
  int err = 0, row = 0;
  double t = 999999.0;
  // The smallest of the three bounds keeps the loop inside both the layer vector and the fixed
  // arrays below; a missing model gives 0 entries and so an error.
  const int entries =
      earthModel ? std::min({earthModel->layerCount + 1,
                             static_cast<int>(earthModel->layers.size()), kMaxModelEntries})
                 : 0;
  if (entries < 1) {
    err = 1;
  } else {
    double tops[kMaxModelEntries], slowP[kMaxModelEntries], slowS[kMaxModelEntries];
    for (int i = 0; i < entries; ++i) {
      const QZ_EarthLayer& L = earthModel->layers[static_cast<size_t>(i)];
      tops[i] = L.topDepth;
      slowP[i] = L.vp[QZ_EarthLayer::kLayer] > 0 ? 1.0 / L.vp[QZ_EarthLayer::kLayer] : 0;
      slowS[i] = L.vs[QZ_EarthLayer::kLayer] > 0 ? 1.0 / L.vs[QZ_EarthLayer::kLayer] : 0;
      // A layer with zero S velocity fails S rays only; P still passes.
      if (!(slowP[i] > 0) || (phase == 2 && !(slowS[i] > 0))) err = 1;  // no ray in that layer
    }
    if (!err)
      t = QZ_Vmodel::First_Arrival(distance, sourceDepth, receiverDepth, phase, tops, slowP, slowS,
                                   entries, &err, &row, &a, &p, &dz, jhdLog);
    // The negated comparison catches NaN as well as the 999999 mark, and isfinite adds negative
    // infinity.
    if (!(t < 999999.0) || !std::isfinite(t)) err = 1;
  }
  if (angle) *angle = a;
  if (dtdr) *dtdr = p;
  if (dtdz) *dtdz = dz;
  if (error) *error = err;
  return err ? 999999.0 : t;
}

int QZ_EqLocation::PickTravelTime(const QZ_LocObservation& o, float* T, float* dTdx, float* dTdy,
                                  float* dTdz) {
  // Event minus station, so the slopes below are for moving the event. With dx = 3, dy = 4 and
  // dtdr = 0.2, r is 5 and the slopes are 0.12 and 0.16 s/km.
  const float dx = x - o.x, dy = y - o.y;
  const float r = std::sqrt(dx * dx + dy * dy);
  const int phase = o.phase == 'P' ? 1 : 2;
  double angle = 0, dtdr = 0, dtdz = 0;
  int err = 0;
  const double t = TravelTime(r, depth, o.z, phase, &angle, &dtdr, &dtdz, &err);
  if (T) *T = static_cast<float>(t);
  // At r = 0 the division would give NaN and spoil the whole least-squares step.
  const bool overhead = !(r > 0);
  if (dTdx) *dTdx = overhead ? 0.0f : static_cast<float>(dx * dtdr / r);
  if (dTdy) *dTdy = overhead ? 0.0f : static_cast<float>(dy * dtdr / r);
  if (dTdz) *dTdz = static_cast<float>(dtdz);
  return err;
}

float QZ_EqLocation::LocateEvent(const QZ_LocStart& start) {
  x = start.x;
  y = start.y;
  depth = start.depth;
  time = start.time;
  iterations = 0;
  // The fix flags become factors of 0 or 1 on the corrections applied at the end of each step.
  const float mx = start.fixX ? 0.0f : 1.0f, my = start.fixY ? 0.0f : 1.0f;
  const float mz = start.fixDepth ? 0.0f : 1.0f, mt = start.fixTime ? 0.0f : 1.0f;
  if (!earthModel) {
    status = Status::kNoModel;
    return 0;
  }
  const int n = static_cast<int>(observations.size());
  // A is stored by columns: the slope k of observation j is at k * n + j. w keeps at least one
  // element when there are no observations.
  std::vector<float> A(static_cast<size_t>(n) * 3), b(n), w(std::max(n, 1));
  float step = 0;
  // Set in advance, so running out of iterations needs no further handling.
  status = Status::kNotConverged;
  for (int it = 0; it < kMaxIterations; ++it) {
    float sw = 0, sa[3] = {0, 0, 0}, sb = 0;
    for (int j = 0; j < n; ++j) {
      const QZ_LocObservation& o = *observations[static_cast<size_t>(j)];
      float T = 0, g[3] = {0, 0, 0};
      if (PickTravelTime(o, &T, &g[0], &g[1], &g[2])) {
        // A residual of 999999 s would drag the event anywhere: the event is
        // rejected instead, at the last completed iterate.
        status = Status::kTravelTimeFailed;
        platform::Log(platform::LogLevel::Warning,
                      "Location: no travel time to the station at %.3f, %.3f km", o.x, o.y);
        return 0;
      }
      const float wj = o.weight;
      for (int k = 0; k < 3; ++k) {
        A[static_cast<size_t>(k) * n + j] = wj * g[k];
        sa[k] += wj * g[k];
      }
      b[j] = wj * (o.time - time - T);
      sw += wj;
      sb += b[j];
    }
    // No observations, or weights that sum to zero, would divide by zero in the means below.
    if (!(sw != 0)) {
      status = Status::kSolveFailed;
      return 0;
    }
    float m[3];
    for (int k = 0; k < 3; ++k) m[k] = sa[k] / sw;
    const float mb = sb / sw;
    for (int j = 0; j < n; ++j) {
      const float wj = observations[static_cast<size_t>(j)]->weight;
      for (int k = 0; k < 3; ++k) {
        float& a = A[static_cast<size_t>(k) * n + j];
        a = (a - m[k]) * wj;
      }
      b[j] = (b[j] - mb) * wj;
    }
    float d[3] = {0, 0, 0};
    if (!QZ_Math::HouseholderLeastSquares(A.data(), d, b.data(), n, 3, 0.00001f, w.data())) {
      status = Status::kSolveFailed;
      return 0;
    }
    // The origin time is not a column of the solve; it follows from the means. With mb = 0.5, m[0]
    // = 0.1, d[0] = 2 and the rest 0, dt is 0.3 s.
    const float dt = mb - m[0] * d[0] - m[1] * d[1] - m[2] * d[2];
    step = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    x += mx * d[0];
    y += my * d[1];
    depth += mz * d[2];
    time += mt * dt;
    // Holds the source at least 0.1 km deep before the next rays are traced.
    if (depth < 0.1f) depth = 0.1f;
    iterations = it + 1;
    if (step < 0.001f) {
      status = Status::kConverged;
      break;
    }
  }
  return step;
}

int QZ_EqLocation::LocateByThreeStations(float speed) {
  if (spObservations.size() < 3) return 0;
  const QZ_SpObservation &A = *spObservations[0], &B = *spObservations[1], &C = *spObservations[2];
  const float v2 = speed * speed;
  const float det = (C.y - A.y) * (B.x - A.x) - (B.y - A.y) * (C.x - A.x);
  if (!(std::fabs(det) > 0)) return 0;  // stations on a line
  // Each station puts the source on a sphere of radius speed * sp. Subtracting A's sphere from B's
  // and C's cancels the squares of the unknowns and leaves two linear equations, solved by
  // determinants. Station heights are not used.
  const float p = B.x * B.x + B.y * B.y - A.x * A.x - A.y * A.y - v2 * (B.sp * B.sp - A.sp * A.sp);
  const float q = C.x * C.x + C.y * C.y - A.x * A.x - A.y * A.y - v2 * (C.sp * C.sp - A.sp * A.sp);
  const float x0 = ((C.y - A.y) * p - (B.y - A.y) * q) / (2 * det);
  const float y0 = (q * (B.x - A.x) - p * (C.x - A.x)) / (2 * det);
  // What remains of A's squared radius is the squared depth. For stations (0,0), (6,0), (0,8),
  // speed 6.5 and sp = 2 at each, p = 36, q = 64 and det = 48 give the place (3,4), and h2 = 169 -
  // 9 - 16 = 144, a depth of 12 km.
  const float h2 = v2 * A.sp * A.sp - (A.x - x0) * (A.x - x0) - (A.y - y0) * (A.y - y0);
  // S-P times whose spheres do not meet give no place; a tiny negative value
  // is rounding of a source in the stations' plane.
  if (!(h2 >= -1e-3f * (1 + v2 * A.sp * A.sp))) return 0;
  x = x0;
  y = y0;
  // Slightly negative values let through above become depth 0 instead of the NaN of a negative
  // root. The origin time and status are not changed.
  depth = std::sqrt(std::max(h2, 0.0f));
  return 1;
}
