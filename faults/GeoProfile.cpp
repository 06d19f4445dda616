/*
 * Turns two geographic end points, a dip and two elevations into a rectangle in map space, then
 * converts points between the map and the plane's own frame. Set stores the inputs and
 * UpdateGeometry projects the ends and derives the unit directions, which the grid, the
 * conversions and the lower corners rely on, so it has to run first. The frame starts at end 1 on
 * the top edge: s runs along strike, t down the dip and n off the plane.
 */
#include "faults/GeoProfile.h"

#include <cmath>

int QZ_GeoProfile::Set(double lo1, double la1, double lo2, double la2, float half, float bottom,
                       float top, float d, const QZ_LonLatMapper* projection) {
  lon1 = lo1, lat1 = la1, lon2 = lo2, lat2 = la2;
  halfThickness = half;
  bottomZ = bottom;
  topZ = top;
  dip = d;
  // Slant length, not height: 1000 m between top and bottom at a dip of 30 degrees gives 2000 m.
  // The sine must not be zero.
  width = (topZ - bottomZ) / std::sin(dip);
  label = 'A';
  // Without a projection xy1, xy2 and the directions keep their old values until UpdateGeometry is
  // called.
  if (projection) UpdateGeometry(projection);
  return 1;
}

void QZ_GeoProfile::DeriveDirections() {
  const double dx = xy2.x - xy1.x, dy = xy2.y - xy1.y;
  const double len = std::hypot(dx, dy);
  length = static_cast<float>(len);
  // Coincident ends would divide by zero, so the direction falls back to north while length stays
  // 0.
  strikeDir = len > 0 ? QZ_Vector3D(dx / len, dy / len, 0.0) : QZ_Vector3D(0.0, 1.0, 0.0);
  const double px = strikeDir.y, py = -strikeDir.x;  // turned 90 degrees clockwise
  const double dp = dip;
  dipDir = QZ_Vector3D(std::cos(dp) * px, std::cos(dp) * py, -std::sin(dp));
  // Clockwise from north: an eastward trace gives pi/2, a westward one -pi/2, which wraps to 3
  // pi/2.
  double s = QZ_PI_2 - std::atan2(strikeDir.y, strikeDir.x);
  if (s < 0) s += QZ_2PI;
  strike = static_cast<float>(s);
}

void QZ_GeoProfile::UpdateGeometry(const QZ_LonLatMapper* projection) {
  if (projection) {
    projection->ToMapXY(lon1, lat1, xy1.x, xy1.y);
    projection->ToMapXY(lon2, lat2, xy2.x, xy2.y);
  }
  DeriveDirections();
  normalDir = UnitCrossProduct(strikeDir, dipDir);
}

float QZ_GeoProfile::FillGrid(QZ_NodeTable& g, int nAlong, int nDown) {
  const double ds = nAlong > 1 ? length / (nAlong - 1.0) : 0.0;
  const double dt = nDown > 1 ? width / (nDown - 1.0) : 0.0;
  for (int j = 0; j < nAlong; ++j) {
    const double s = j * ds;
    for (int i = 0; i < nDown; ++i) {
      // Row 0 is the lower edge: width 2000 with 5 rows gives t = 2000, 1500, 1000, 500, 0.
      const double t = width - i * dt;
      g.At(0, j, i) = static_cast<float>(xy1.x + s * strikeDir.x + t * dipDir.x);
      g.At(1, j, i) = static_cast<float>(xy1.y + s * strikeDir.y + t * dipDir.y);
      g.At(2, j, i) = static_cast<float>(topZ + t * dipDir.z);
    }
  }
  return width;
}

float QZ_GeoProfile::MakeGrid(int nAlong, int nDown, int nValues) {
  if (nAlong < 1 || nDown < 1 || nValues < 0) {
    grid = QZ_NodeTable();
    gridAlong = gridDown = gridValues = 0;
    return width;
  }
  gridAlong = nAlong, gridDown = nDown, gridValues = nValues;
  grid.Resize(nValues + 3, nAlong, nDown);
  return FillGrid(grid, nAlong, nDown);
}

void QZ_GeoProfile::ToPlaneXYZ(double x, double y, double z, float& s, float& t, float& n) const {
  const QZ_Vector3D d(x - xy1.x, y - xy1.y, z - topZ);
  s = static_cast<float>(d.Dot(strikeDir));
  t = static_cast<float>(d.Dot(dipDir));
  n = static_cast<float>(d.Dot(normalDir));
}

void QZ_GeoProfile::ToPlanePoint(const QZ_Vector3D& p, float& s, float& t, float& n) const {
  ToPlaneXYZ(p.x, p.y, p.z, s, t, n);
}

int QZ_GeoProfile::ToPlane(const QZ_Vector3D& p, double* st, float& n) const {
  const QZ_Vector3D d(p.x - xy1.x, p.y - xy1.y, p.z - topZ);
  st[0] = d.Dot(strikeDir);
  st[1] = d.Dot(dipDir);
  n = static_cast<float>(d.Dot(normalDir));
  if (st[0] > length || st[0] < 0 || st[1] < 0 || st[1] > width || std::fabs(n) > halfThickness)
    return -1;
  return 0;
}

void QZ_GeoProfile::FromPlane(double s, double t, QZ_Vector3D& p) const {
  p = QZ_Vector3D(xy1.x, xy1.y, static_cast<double>(topZ)) + s * strikeDir + t * dipDir;
}

QZ_Vector2D QZ_GeoProfile::LowerCorner1LonLat(const QZ_LonLatMapper& projection) const {
  QZ_Vector2D r;
  projection.ToLonLat(xy1.x + width * dipDir.x, xy1.y + width * dipDir.y, r.x, r.y);
  return r;
}

QZ_Vector2D QZ_GeoProfile::LowerCorner2LonLat(const QZ_LonLatMapper& projection) const {
  QZ_Vector2D r;
  projection.ToLonLat(xy2.x + width * dipDir.x, xy2.y + width * dipDir.y, r.x, r.y);
  return r;
}
