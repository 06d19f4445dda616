/*
 * Finds the distance and azimuth between two points given in degrees. The QZ_Math pair treats the
 * Earth as a sphere and takes longitude first; DistanceAzimuth allows for flattening and takes
 * latitude first, so arguments cannot be carried over unchanged.
 */
#include "core/GreatCircle.h"

#include <algorithm>
#include <cmath>

#include "core/Angles.h"

namespace QZ_Math {

float GreatCircleDistance(float lon1, double lat1, double lon2, double lat2) {
  const double f = QZ_PI / 180.0;
  double l1 = lon1 * f, p1 = lat1 * f, l2 = lon2 * f, p2 = lat2 * f;
  double c = std::cos(l1 - l2) * std::cos(p1) * std::cos(p2) + std::sin(p1) * std::sin(p2);
  // Coincident points can round the cosine just above 1.
  c = std::clamp(c, -1.0, 1.0);
  // The result is in metres, about 111133 per degree of arc, whereas DistanceAzimuth gives
  // kilometres.
  return static_cast<float>(std::acos(c) * 6367445.0);
}

float GreatCircleAzimuth(float lon1, double lat1, double lon2, double lat2) {
  const double f = QZ_PI / 180.0;
  double p1 = lat1 * f, p2 = lat2 * f;
  double dlon = lon2 * f - lon1 * f;
  float y = static_cast<float>(std::sin(dlon) * std::cos(p2));
  float x = static_cast<float>(std::cos(p1) * std::sin(p2) -
                               std::sin(p1) * std::cos(p2) * std::cos(dlon));
  float az = std::atan2(y, x);
  // atan2 gives -pi to pi; due west along the equator comes out as -90 degrees and becomes 270.
  if (az < 0) az += static_cast<float>(2.0 * QZ_PI);
  return static_cast<float>(az * (180.0 / QZ_PI));
}

}  // namespace QZ_Math

QZ_DistAz DistanceAzimuth(double lat1, double lon1, double lat2, double lon2) {
  const double f = QZ_PI / 180.0;
  // Geocentric colatitude: latitude 45 becomes about 44.81, while the equator stays put.
  const double t1 = QZ_PI / 2 - std::atan(0.993231 * std::tan(lat1 * f));
  const double t2 = QZ_PI / 2 - std::atan(0.993231 * std::tan(lat2 * f));
  const double dl = (lon2 - lon1) * f;
  const double c = std::clamp(
      std::cos(t1) * std::cos(t2) + std::sin(t1) * std::sin(t2) * std::cos(dl), -1.0, 1.0);
  const double d = std::acos(c);
  // sin(dl) / (sin t1 / tan t2 - cos t1 cos dl), both sides times sin t2,
  // which keeps a point at a pole finite.
  double az = std::atan2(std::sin(dl) * std::sin(t2),
                         std::sin(t1) * std::cos(t2) - std::cos(t1) * std::sin(t2) * std::cos(dl));
  az /= f;
  if (az < 0) az += 360;
  const double s = std::sin((lat1 + lat2) * 0.5 * f);
  QZ_DistAz r;
  r.delta = d / f;
  // The factor follows the mean latitude, lengthening arcs by 0.11% at the equator and shortening
  // them by 0.23% near a pole.
  r.km = d * 6378.14 * (1 + 0.00337853 * (1.0 / 3.0 - s * s));
  r.azimuth = az;
  return r;
}
