#pragma once
// A plane point in double precision, as the mesh layers keep their polygons
// (lon, lat) and the plane geometry (Geometry.h) passes its points.
struct QZ_XY {
  double x = 0, y = 0;
  QZ_XY() = default;
  QZ_XY(double x_, double y_) : x(x_), y(y_) {}
};
