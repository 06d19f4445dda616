/*
 * Turns a section's map ends, depths and dip into a corner point and two unit vectors, which
 * PointAt adds up by distance.
 */
#include "app/GeoSectionPlane.h"

#include <cmath>

#include "app/GeoModelFrame.h"
#include "maplayers/GeoProj.h"

QZ_GeoSectionPlane::QZ_GeoSectionPlane(const QZ_GeoSection& s, const QZ_GeoProj& proj) {
  double a[2], b[2];
  proj.ToMapXY(s.lon0, s.lat0, a);
  proj.ToMapXY(s.lon1, s.lat1, b);
  x0_ = a[0], y0_ = a[1];
  top_ = s.top * 1000.0;
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  length_ = std::hypot(dx, dy);
  // Coinciding ends keep the default strike and avoid a division by zero.
  if (length_ > 0) strike_[0] = dx / length_, strike_[1] = dy / length_;
  // Down dip to the right of the trace, as the fault planes dip.
  const double sine = std::sin(s.dip);
  dip_[0] = std::cos(s.dip) * strike_[1];
  dip_[1] = -std::cos(s.dip) * strike_[0];
  dip_[2] = -sine;
  const double height = (s.top - s.bottom) * 1000.0;
  // Width is measured down the slope: 10 km of height at a 60 degree dip gives 10000 / 0.866,
  // about 11547 m.
  width_ = std::fabs(sine) > 1e-6 && height > 0 ? height / std::fabs(sine) : 0.0;
  if (!std::isfinite(length_) || !std::isfinite(width_)) length_ = width_ = 0;
}

void QZ_GeoSectionPlane::PointAt(double along, double down, double out[3]) const {
  out[0] = x0_ + along * strike_[0] + down * dip_[0];
  out[1] = y0_ + along * strike_[1] + down * dip_[1];
  out[2] = top_ + down * dip_[2];
}
