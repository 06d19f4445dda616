/*
 * Plane geometry on points, segments and polygons: orientation and circle tests, segment
 * crossings, point-in-polygon tests, a centroid and the overlap of two convex polygons. The
 * functions keep no state and mostly build on signs of cross products, so vertex order matters
 * wherever a sign is interpreted. The convex overlap walks both outlines with SegmentIntersection
 * and falls back on InsideConvexPolygon when the walk settles nothing.
 */
#include "maplayers/Geometry.h"

#include <cmath>

#include "core/LinearAlgebra.h"

// The sign of the cross product gives the turn; collinear points are then told apart by position.
// For a = (0,0) and b = (2,0), c = (-1,0) gives 2 (before a), (3,0) gives -2 (past b) and (1,0)
// gives 0 (on the segment).
int QZ_Geometry::Orientation(QZ_Vector2D a, QZ_Vector2D b, QZ_Vector2D c) {
  const QZ_Vector2D p = b - a, q = c - a;
  const double k = CrossProduct(p, q);
  if (k > 0) return 1;
  if (k < 0) return -1;
  if (DotProduct(p, q) < 0) return 2;
  if (q.LengthSquared() > p.LengthSquared()) return -2;
  return 0;
}

// Points on the circle count as inside. Swapping two of a, b and c flips the determinant's sign,
// so callers must keep one orientation.
bool QZ_Geometry::InCircle(QZ_Vector2D a, QZ_Vector2D b, QZ_Vector2D c, QZ_Vector2D d) {
  const QZ_Vector2D a1 = a - d, b1 = b - d, c1 = c - d;
  const double det = a1.LengthSquared() * CrossProduct(b1, c1) +
                     b1.LengthSquared() * CrossProduct(c1, a1) +
                     c1.LengthSquared() * CrossProduct(a1, b1);
  return det >= 0;
}

bool QZ_Geometry::SegmentIntersection(const QZ_Vector2D& p0, const QZ_Vector2D& p1,
                                      const QZ_Vector2D& q0, const QZ_Vector2D& q1,
                                      QZ_Vector2D& out) {
  const QZ_Vector2D r = p1 - p0, s = q1 - q0;
  const double d = CrossProduct(r, s);
  // The limit applies to the cross product, which scales with both lengths, so very short segments
  // can count as parallel too. In that case out is left alone.
  if (std::fabs(d) < 1e-8) return false;
  const QZ_Vector2D w = q0 - p0;
  const double t = CrossProduct(w, s) / d;
  const double u = CrossProduct(w, r) / d;
  // Set to the crossing of the two infinite lines even when it lies outside the segments and the
  // result is false.
  out = p0 + float(t) * r;
  return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

int QZ_Geometry::SegmentCrossPoint(const QZ_Vector2D& p0, const QZ_Vector2D& p1,
                                   const QZ_Vector2D& q0, const QZ_Vector2D& q1, QZ_Vector2D& out) {
  // Solves p0 + ab[0] (p1 - p0) = q0 + ab[1] (q1 - q0), stored row by row. Here out is written
  // only on success.
  const double m[4] = {p1.x - p0.x, q0.x - q1.x, p1.y - p0.y, q0.y - q1.y};
  const double rhs[2] = {q0.x - p0.x, q0.y - p0.y};
  double ab[2];
  if (m[0] * m[3] - m[1] * m[2] == 0.0) return 0;
  if (!QZ_Math::Solve2x2(m, rhs, ab)) return 0;
  if (ab[0] < 0 || ab[0] > 1 || ab[1] < 0 || ab[1] > 1) return 0;
  out = p0 + (p1 - p0) * ab[0];
  return 1;
}

namespace {

double WindingSum(const QZ_XY* poly, int n, double x, double y) {
  double sum = 0;
  double prev = std::atan2(poly[0].y - y, poly[0].x - x);
  const double first = prev;
  for (int i = 0; i < n; ++i) {
    // The last step returns to the first direction, so the plain differences cancel and 6.2832
    // times the net number of wraps remains: 0 outside, 6.2832 for one turn around the point.
    const double next = (i + 1 < n) ? std::atan2(poly[i + 1].y - y, poly[i + 1].x - x) : first;
    double step = next - prev;
    if (step < -3.1416)
      step += 6.2832;
    else if (step > 3.1416)
      step -= 6.2832;
    sum += step;
    prev = next;
  }
  return std::fabs(sum);
}

int Winding(const QZ_XY* poly, int n, double x, double y, double bandLo, double bandHi,
            double full) {
  // Must precede WindingSum, which reads poly[0]; fewer than three points therefore report inside.
  if (n < 3) return 1;
  const double s = WindingSum(poly, n, x, y);
  if (s > bandLo && s < bandHi) return 0;
  return s > full ? 1 : -1;
}

}  // namespace

int QZ_Geometry::InsidePolygon(const QZ_XY* polygon, int n, double x, double y) {
  return Winding(polygon, n, x, y, 3.14158, 3.1416, 6.28316);
}

int QZ_Geometry::InsidePolygon(const std::vector<QZ_XY>& polygon, double x, double y) {
  return InsidePolygon(polygon.data(), int(polygon.size()), x, y);
}

int QZ_Geometry::InsidePolygonLoose(const std::vector<QZ_XY>& polygon, double x, double y) {
  return Winding(polygon.data(), int(polygon.size()), x, y, 3.0416, 3.2416, 6.1832);
}

QZ_XY QZ_Geometry::PolygonCentroid(const std::vector<QZ_XY>& p) {
  const std::size_t n = p.size();
  double a2 = 0, sx = 0, sy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1 == n) ? 0 : i + 1;
    const double f = p[i].x * p[j].y - p[j].x * p[i].y;
    a2 += f;
    sx += f * (p[i].x + p[j].x);
    sy += f * (p[i].y + p[j].y);
  }
  // The signed area cancels the orientation, but it must not be zero. The unit square gives a2 = 2
  // and sx = 3, hence x = 3 / 6 / 1 = 0.5.
  const double a = a2 / 2;
  return {sx / 6 / a, sy / 6 / a};
}

int QZ_Geometry::InsideConvexPolygon(const std::vector<QZ_Vector2D>& P, const QZ_Vector2D& p) {
  const int n = int(P.size());
  if (n < 1) return 0;
  // An interior point from three spread vertices; the search below halves the fan of wedges around
  // it until one edge faces p. Here hi = n stands for vertex 0.
  const QZ_Vector2D c = (P[0] + P[n / 3] + P[2 * n / 3]) / 3.0;
  int lo = 0, hi = n;
  const QZ_Vector2D pc = p - c;
  while (lo + 1 < hi) {
    const int mid = (lo + hi) / 2;
    const QZ_Vector2D l = P[lo] - c, m = P[mid] - c;
    if (CrossProduct(l, m) > 0) {
      if (CrossProduct(l, pc) > 0 && CrossProduct(m, pc) < 0)
        hi = mid;
      else
        lo = mid;
    } else {
      // The wedge from lo to mid spans half a turn or more, so the complementary wedge is tested
      // instead.
      if (CrossProduct(l, pc) < 0 && CrossProduct(m, pc) > 0)
        lo = mid;
      else
        hi = mid;
    }
  }
  hi %= n;
  const double k = CrossProduct(P[lo] - p, P[hi] - p);
  if (k < 0) return 0;
  if (k > 0) return 2;
  return 1;
}

std::vector<QZ_Vector2D> QZ_Geometry::IntersectConvexPolygons(const std::vector<QZ_Vector2D>& P,
                                                              const std::vector<QZ_Vector2D>& Q) {
  std::vector<QZ_Vector2D> out;
  const int n = int(P.size()), m = int(Q.size());
  if (n < 1 || m < 1) return out;
  // Records which outline is currently the inner one; its vertices are the ones emitted.
  enum { kUndecided, kPIn, kQIn } state = kUndecided;
  int a = 0, b = 0, aa = 0, ba = 0;
  do {
    const int a1 = (a + n - 1) % n, b1 = (b + m - 1) % m;
    const QZ_Vector2D A = P[a] - P[a1], B = Q[b] - Q[b1];
    const double k = CrossProduct(A, B);
    const double aHB = CrossProduct(Q[b1] - P[a], Q[b] - P[a]);
    const double bHA = CrossProduct(P[a1] - Q[b], P[a] - Q[b]);
    QZ_Vector2D x;
    if (SegmentIntersection(P[a1], P[a], Q[b1], Q[b], x)) {
      // Counting restarts at the first crossing so that the walk makes a full round from there.
      if (state == kUndecided) aa = ba = 0;
      out.push_back(x);
      if (aHB > 0)
        state = kPIn;
      else if (bHA > 0)
        state = kQIn;
    }
    bool advanceP;
    bool append = true;
    if (k != 0 || aHB != 0 || bHA != 0) {
      // Advances the edge that can still reach the other one, judged by the turn between them and
      // the side each end point lies on.
      advanceP = (k >= 0 && bHA > 0) || (k < 0 && !(aHB > 0));
    } else {
      advanceP = state != kPIn;
      append = false;
    }
    if (advanceP) {
      if (append && state == kPIn) out.push_back(P[a]);
      a = (a + 1) % n;
      ++aa;
    } else {
      if (append && state == kQIn) out.push_back(Q[b]);
      b = (b + 1) % m;
      ++ba;
    }
  } while ((aa < n || ba < m) && aa < 2 * n && ba < 2 * m);
  if (state != kUndecided) return out;
  // With no inner outline settled, one polygon contains the other or they do not overlap, so a
  // single vertex of each decides.
  if (InsideConvexPolygon(Q, P[0]) != 0) return P;
  if (InsideConvexPolygon(P, Q[0]) != 0) return Q;
  return {};
}
