/*
 * Computes a receiver position from measured ranges and converts positions between earth-centred,
 * geodetic and local coordinates. EstimatePosition repeats one step: RangeResiduals and
 * DesignMatrix linearise the ranges around the current position, the weights scale the rows, and
 * HouseholderLeastSquares gives the correction to add. Matrices and vectors have a fixed capacity
 * and report failure through an error field. Angles are in degrees at the interfaces.
 */
#include "mapapp/GpsPosition.h"

#include <cmath>
#include <utility>

namespace {

constexpr double kGpsPosA = 6378137.0;
constexpr double kGpsPosB = 6356752.314245179;
constexpr double kGpsPosE2 = 0.0066943799901413165;
// This is the second eccentricity squared times b, and the next constant is kGpsPosE2 times a.
// Both must follow any change of the axes.
constexpr double kGpsPosEp2B = 42841.31151331357;
constexpr double kGpsPosE2A = 42697.67270717997;
constexpr double kGpsPosDeg = 57.29577951308232;
constexpr const char* kGpsPosFault = "Something went wrong.";

bool GpsPosInRange(int n) { return n >= 0 && n <= GpsMatrix::kMax; }

}  // namespace

GpsMatrix GpsMatrix::Multiply(const GpsMatrix& l, const GpsMatrix& r) {
  GpsMatrix m;
  if (!GpsPosInRange(l.rows) || !GpsPosInRange(l.cols) || !GpsPosInRange(r.rows) ||
      !GpsPosInRange(r.cols) || l.cols != r.rows) {
    m.error = 1;
    m.errorText = kGpsPosFault;
    return m;
  }
  m.rows = l.rows;
  m.cols = r.cols;
  for (int i = 0; i < m.rows; ++i)
    for (int j = 0; j < m.cols; ++j) {
      double s = 0;
      for (int k = 0; k < l.cols; ++k) s += l.at(i, k) * r.at(k, j);
      m.at(i, j) = s;
    }
  return m;
}

GpsVector GpsMatrix::Apply(const GpsMatrix& m, const GpsVector& v) {
  GpsVector out;
  if (!GpsPosInRange(m.rows) || !GpsPosInRange(m.cols) || !GpsPosInRange(v.count) ||
      v.count != m.cols) {
    out.error = 1;
    return out;
  }
  out.count = m.rows;
  for (int i = 0; i < m.rows; ++i) {
    double s = 0;
    for (int k = 0; k < m.cols; ++k) s += m.at(i, k) * v[k];
    out[i] = s;
  }
  return out;
}

// Turns the axes, not the vector. Only the nonzero cells are assigned, so a new GpsMatrix has to
// start with zeros; RotationZ and WeightMatrix need the same.
GpsMatrix GpsMatrix::RotationY(double degrees) {
  const double c = std::cos(degrees / kGpsPosDeg), s = std::sin(degrees / kGpsPosDeg);
  GpsMatrix m;
  m.rows = m.cols = 3;
  m.at(0, 0) = c, m.at(0, 2) = -s;
  m.at(1, 1) = 1;
  m.at(2, 0) = s, m.at(2, 2) = c;
  return m;
}

GpsMatrix GpsMatrix::RotationZ(double degrees) {
  const double c = std::cos(degrees / kGpsPosDeg), s = std::sin(degrees / kGpsPosDeg);
  GpsMatrix m;
  m.rows = m.cols = 3;
  m.at(0, 0) = c, m.at(0, 1) = s;
  m.at(1, 0) = -s, m.at(1, 1) = c;
  m.at(2, 2) = 1;
  return m;
}

// A closed formula with the auxiliary angle theta, without iteration. The result is latitude,
// longitude, height: (6378137, 0, 0) gives 0, 0, 0.
GpsVector EcefToGeodetic(double x, double y, double z) {
  const double p = std::sqrt(x * x + y * y);
  const double theta = std::atan2(z * kGpsPosA, p * kGpsPosB);
  const double st = std::sin(theta), ct = std::cos(theta);
  const double phi = std::atan2(z + kGpsPosEp2B * st * st * st, p - kGpsPosE2A * ct * ct * ct);
  const double lambda = std::atan2(y, x);
  const double sp = std::sin(phi);
  GpsVector out;
  out.count = 3;
  out[0] = phi * kGpsPosDeg;
  out[1] = lambda * kGpsPosDeg;
  // At the poles p / cos(phi) is 0 / 0: the height is |z| - b there.
  const double cp = std::cos(phi);
  out[2] = std::fabs(cp) > 1e-12 ? p / cp - kGpsPosA / std::sqrt(1 - kGpsPosE2 * sp * sp)
                                 : std::fabs(z) - kGpsPosB;
  return out;
}

GpsVector GeodeticToEcef(double latitude, double longitude, double height) {
  const double phi = latitude / kGpsPosDeg, lambda = longitude / kGpsPosDeg;
  const double sp = std::sin(phi), cp = std::cos(phi);
  const double n = kGpsPosA / std::sqrt(1 - kGpsPosE2 * sp * sp);
  GpsVector out;
  out.count = 3;
  out[0] = (n + height) * cp * std::cos(lambda);
  out[1] = (n + height) * cp * std::sin(lambda);
  // The factor 1 - e^2 accounts for the flattening: at the pole, with height 0, z comes out as the
  // shorter half axis kGpsPosB.
  out[2] = (n * (1 - kGpsPosE2) + height) * sp;
  return out;
}

// Gives p as seen from q in east, north, up order. For q at latitude 0 and longitude 0, the
// difference (dx, dy, dz) becomes (dy, dz, dx). The order of the three rotations matters.
GpsVector EcefToLocal(const GpsVector& p, const GpsVector& q) {
  const GpsVector g = EcefToGeodetic(q[0], q[1], q[2]);
  const GpsMatrix r = GpsMatrix::Multiply(
      GpsMatrix::Multiply(GpsMatrix::RotationZ(90), GpsMatrix::RotationY(90 - g[0])),
      GpsMatrix::RotationZ(g[1]));
  GpsVector d;
  d.count = 3;
  for (int i = 0; i < 3; ++i) d[i] = p[i] - q[i];
  return GpsMatrix::Apply(r, d);
}

GpsVector ElevationAzimuth(const GpsVector& l) {
  GpsVector out;
  out.count = 2;
  const double norm = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
  out[0] = norm > 0 ? std::asin(l[2] / norm) * kGpsPosDeg : 0;
  // East over north gives the azimuth clockwise from north, from -180 to 180: a point due west
  // gets -90, not 270.
  out[1] = std::atan2(l[0], l[1]) * kGpsPosDeg;
  return out;
}

void RangeResiduals(const GpsObservationSet& s, double* distances, double* residuals) {
  for (int i = 0; i < s.count; ++i) {
    const double dx = s.sx[i] - s.x, dy = s.sy[i] - s.y, dz = s.sz[i] - s.z;
    distances[i] = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The clock term is not taken off here, so each solution contains the whole clock value and
    // not a change to it.
    residuals[i] = s.range[i] - distances[i];
  }
}

GpsMatrix DesignMatrix(const GpsObservationSet& s, const double* distances) {
  GpsMatrix m;
  m.rows = s.count;
  m.cols = 4;
  for (int i = 0; i < s.count; ++i) {
    // A distance of 0 would divide by zero; with 1 the row becomes 0, 0, 0, 1.
    const double d = distances[i] > 0 ? distances[i] : 1;
    m.at(i, 0) = -(s.sx[i] - s.x) / d;
    m.at(i, 1) = -(s.sy[i] - s.y) / d;
    m.at(i, 2) = -(s.sz[i] - s.z) / d;
    m.at(i, 3) = 1;
  }
  return m;
}

GpsMatrix WeightMatrix(const GpsObservationSet& s) {
  GpsMatrix m;
  m.rows = m.cols = s.count;
  for (int i = 0; i < s.count; ++i) {
    // A divisor below 1 or not finite counts as 32. The weight multiplies whole rows, so a divisor
    // of 4 scales a residual by 0.25 and its share of the squared sum by 1/16.
    const double d =
        s.weightDivisor[i] < 1 || !std::isfinite(s.weightDivisor[i]) ? 32.0 : s.weightDivisor[i];
    m.at(i, i) = 1 / d;
  }
  return m;
}

GpsVector WeightResiduals(const GpsMatrix& w, const double* residuals) {
  GpsVector r;
  r.count = w.cols;
  for (int i = 0; i < w.cols && i < GpsVector::kMax; ++i) r[i] = residuals[i];
  return GpsMatrix::Apply(w, r);
}

// Solves by QR with column pivoting. Both arguments are copies because the elimination overwrites
// them. It needs at least as many rows as columns.
GpsVector HouseholderLeastSquares(GpsMatrix a, GpsVector b) {
  GpsVector x;
  const int m = a.rows, n = a.cols;
  if (!GpsPosInRange(m) || n < 1 || n > m || b.count != m) {
    x.error = 1;
    return x;
  }
  double norm2[GpsMatrix::kMax], sigma[GpsMatrix::kMax];
  int perm[GpsMatrix::kMax];
  double largest = 0;
  for (int j = 0; j < n; ++j) {
    double s = 0;
    for (int i = 0; i < m; ++i) s += a.at(i, j) * a.at(i, j);
    norm2[j] = s;
    perm[j] = j;
    if (s > largest) largest = s;
  }
  const double eps = 2.22045e-16;
  const double tolerance = largest * eps * eps;
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int j = k + 1; j < n; ++j)
      if (norm2[j] >= norm2[p]) p = j;  // ties go to the later column
    if (p != k) {
      for (int i = 0; i < m; ++i) std::swap(a.at(i, k), a.at(i, p));
      std::swap(norm2[k], norm2[p]);
      std::swap(perm[k], perm[p]);
    }
    // Written as a negated comparison so that a NaN norm fails too. A column this small depends on
    // the others, and the system has no single solution.
    if (!(norm2[k] > tolerance)) {
      x.error = 1;
      return x;
    }
    double s2 = 0;  // the pivot column's norm, recomputed against downdating drift
    for (int i = k; i < m; ++i) s2 += a.at(i, k) * a.at(i, k);
    // The sign opposite to the diagonal avoids cancellation. A column (3, 4) gives s2 = 25, sg =
    // -5, beta = 1/40 and a new head of 3 + 5 = 8.
    const double sg = a.at(k, k) >= 0 ? -std::sqrt(s2) : std::sqrt(s2);
    const double beta = 1 / (s2 - a.at(k, k) * sg);
    a.at(k, k) -= sg;
    for (int j = k + 1; j < n; ++j) {
      double t = 0;
      for (int i = k; i < m; ++i) t += a.at(i, k) * a.at(i, j);
      t *= beta;
      for (int i = k; i < m; ++i) a.at(i, j) -= t * a.at(i, k);
      norm2[j] -= a.at(k, j) * a.at(k, j);
    }
    double t = 0;
    for (int i = k; i < m; ++i) t += a.at(i, k) * b[i];
    t *= beta;
    for (int i = k; i < m; ++i) b[i] -= t * a.at(i, k);
    // The diagonal cell now holds the reflector's head, so the triangular factor's own diagonal is
    // kept here for the back substitution.
    sigma[k] = sg;
  }
  double y[GpsMatrix::kMax];
  for (int k = n - 1; k >= 0; --k) {
    double s = b[k];
    for (int j = k + 1; j < n; ++j) s -= a.at(k, j) * y[j];
    y[k] = s / sigma[k];
  }
  x.count = n;
  // Undoes the column swaps, so x is in the caller's column order.
  for (int k = 0; k < n; ++k) x[perm[k]] = y[k];
  return x;
}

GpsPositionState EstimatePosition(const GpsObservationSet& start) {
  GpsPositionState out;
  out.x = start.x, out.y = start.y, out.z = start.z, out.clock = start.clock;
  out.iterations = 0;
  // Four unknowns, three coordinates and the clock, need at least four ranges. Iterations stays 0
  // when there is no estimate.
  if (start.count < 4 || start.count > GpsObservationSet::kMax) return out;
  GpsObservationSet s = start;
  // The weights do not depend on the position, so one matrix serves all passes.
  const GpsMatrix w = WeightMatrix(s);
  int k = 1;
  for (;;) {
    double distances[GpsObservationSet::kMax], residuals[GpsObservationSet::kMax];
    RangeResiduals(s, distances, residuals);
    const GpsMatrix a = GpsMatrix::Multiply(w, DesignMatrix(s, distances));
    const GpsVector d = HouseholderLeastSquares(a, WeightResiduals(w, residuals));
    if (d.error || !std::isfinite(d[0]) || !std::isfinite(d[1]) || !std::isfinite(d[2]) ||
        !std::isfinite(d[3]))
      return out;  // no estimate: the start values stay
    s.x += d[0], s.y += d[1], s.z += d[2];
    // Assigned, not added: the residuals still contain the full clock term, as RangeResiduals
    // leaves it in.
    s.clock = d[3];
    if (std::fabs(d[0]) <= 0.001 && std::fabs(d[1]) <= 0.001 && std::fabs(d[2]) <= 0.001) break;
    // At most 20 passes run. Converged results report 1 to 20 iterations; reaching the limit
    // leaves k at 21, and the last position is still returned.
    if (++k > 20) break;
  }
  out.x = s.x, out.y = s.y, out.z = s.z, out.clock = s.clock;
  out.iterations = k;
  return out;
}
