#pragma once
// Plane geometry on double-precision points: the orientation and in-circle
// predicates of the triangulation, two segment-intersection routines, two
// winding-angle point-in-polygon tests, the area centroid, a point-in-convex-
// polygon test and the intersection of two convex polygons, all static; only
// IntersectConvexPolygons allocates (its result).
//
// Polygons are closed implicitly: the last vertex joins the first. Callers of
// the winding tests treat a result of 0 or more as inside.
//
// A QZ_Geometry object also holds the Delaunay triangulation of a set of
// scattered points with one Thiessen cell per point and the cells' edges
// (TriGeometry.cpp, GmapTriMesh.cpp): the triangle-mesh layers fill its
// vertices, then call Triangulate, BuildCells and BuildCellEdges.
#include <cstdint>
#include <vector>

#include "core/Vector.h"
#include "maplayers/GeoXY.h"

// One point of a triangulation as its owner passes it: position, third
// coordinate, value and number are carried for the owner; BuildCells sets
// the flag of every convex-hull point to -1.
struct QZ_GeoVertex {
  double x = 0, y = 0, z = 0, value = 0;
  int index = 0;
  std::int16_t flag = 0;
};

// A triangle: corners and their vertex numbers, counter-clockwise.
struct QZ_GeoTriangle {
  QZ_Vector2D a, b, c;
  int ia = -1, ib = -1, ic = -1;
  QZ_Vector2D Centroid() const { return QZ_Vector2D((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3); }
};

// A triangulation edge as the pair of its vertex numbers, first < second.
struct QZ_GeoEdge {
  int first = -1, second = -1;
  bool operator<(const QZ_GeoEdge& o) const {
    return first < o.first || (first == o.first && second < o.second);
  }
  bool operator==(const QZ_GeoEdge& o) const { return first == o.first && second == o.second; }
};

// An edge of the cells with the point whose cell has it first.
struct QZ_GeoCellEdge {
  QZ_Vector2D a, b;
  int point = 0;
};

// The circle through a triangle's corners.
struct QZ_GeoCircle {
  QZ_Vector2D centre;
  double radius = 0;
  // Centre and radius of the circle through the three corners (radius 0
  // and centre at the first corner when they lie on one line).
  void SetCircumcircle(const QZ_GeoTriangle& t);
};

class QZ_Geometry {
public:
  using Vertex = QZ_GeoVertex;
  using CellEdge = QZ_GeoCellEdge;

  // The points, filled by the owner before Triangulate: vertex i is the
  // owner's point i.
  std::vector<QZ_GeoVertex> vertices;
  std::vector<QZ_GeoTriangle> triangles;
  // One cell polygon per vertex, counter-clockwise, clipped to the bounds.
  std::vector<std::vector<QZ_Vector2D>> cells;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  std::vector<QZ_GeoEdge> edges;  // every triangle edge once, sorted
  std::vector<QZ_GeoCellEdge> cellEdges;
  std::vector<char> hull_;  // 1 for convex-hull vertices of the last triangulation

  // The box the cells are clipped to.
  void SetBounds(double x0, double x1, double y0, double y1) {
    xmin = x0, xmax = x1, ymin = y0, ymax = y1;
  }
  // Plain Delaunay triangulation (incremental, in Hilbert order, about
  // n log n; memory grows with n); the smallest corner angle in radians,
  // 100000 when there is no triangle. Fills the triangles and the edges;
  // clears the cells and cell edges.
  double Triangulate();
  // Thiessen cells from the triangles; hull vertices get flag -1. The number
  // of vertices.
  int BuildCells();
  // The cell edges from the cells, each once; their number.
  int BuildCellEdges();
  const std::vector<QZ_GeoTriangle>& GetEdgeTree() const { return triangles; }
  const std::vector<QZ_GeoEdge>& GetEdges() const { return edges; }
  const std::vector<std::vector<QZ_Vector2D>>& GetPointCells() const { return cells; }
  const std::vector<QZ_GeoCellEdge>& GetCellEdges() const { return cellEdges; }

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
