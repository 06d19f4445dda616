#pragma once
// Plane geometry on double-precision points: the orientation and in-circle
// predicates of the triangulation, two segment-intersection routines, two
// winding-angle point-in-polygon tests, the area centroid, a point-in-convex-
// polygon test and the intersection of two convex polygons. Stateless; only
// IntersectConvexPolygons allocates (its result).
//
// Polygons are closed implicitly: the last vertex joins the first. Callers of
// the winding tests treat a result of 0 or more as inside.
#include <vector>

#include "core/Vector.h"

struct QZ_XY {
  double x = 0, y = 0;
  QZ_XY() = default;
  QZ_XY(double x_, double y_) : x(x_), y(y_) {}
};

class QZ_Geometry {
public:
  // 1: c left of a->b; -1 right; collinear: 2 a between b and c, -2 c beyond
  // b, 0 c on the segment a-b (end points included). Exact, no tolerance.
  static int Orientation(QZ_Vector2D a, QZ_Vector2D b, QZ_Vector2D c);
  // True when d lies inside or on the circle through a, b, c (counter-clockwise).
  static bool InCircle(QZ_Vector2D a, QZ_Vector2D b, QZ_Vector2D c, QZ_Vector2D d);
  // The crossing of the lines is written to out whenever they are not
  // parallel (|cross| < 1e-8: false, out untouched); true when it lies on both.
  static bool SegmentIntersection(const QZ_Vector2D& p0, const QZ_Vector2D& p1,
                                  const QZ_Vector2D& q0, const QZ_Vector2D& q1, QZ_Vector2D& out);
  // 1 with the crossing in out when the segments meet; 0, out untouched, else.
  static int SegmentCrossPoint(const QZ_Vector2D& p0, const QZ_Vector2D& p1, const QZ_Vector2D& q0,
                               const QZ_Vector2D& q1, QZ_Vector2D& out);
  // Winding tests: 1 inside, 0 on the boundary band, -1 outside; 1 for fewer
  // than three vertices.
  static int InsidePolygon(const std::vector<QZ_XY>& polygon, double x, double y);
  static int InsidePolygon(const QZ_XY* polygon, int n, double x, double y);
  static int InsidePolygonLoose(const std::vector<QZ_XY>& polygon, double x, double y);
  static QZ_XY PolygonCentroid(const std::vector<QZ_XY>& polygon);
  // Counter-clockwise convex polygon: 0 outside, 1 on the boundary, 2 inside.
  static int InsideConvexPolygon(const std::vector<QZ_Vector2D>& polygon, const QZ_Vector2D& p);
  static std::vector<QZ_Vector2D> IntersectConvexPolygons(const std::vector<QZ_Vector2D>& P,
                                                          const std::vector<QZ_Vector2D>& Q);
};
