/*
 * Takes points in degrees on a sphere: the distance is the arc from the cosine law times the
 * radius, the azimuth an atan2 of the eastward and northward parts.
 */
#include "earth/GreatCircle.h"

#include <algorithm>
#include <cmath>

namespace QZ_Math {

float GreatCircleDistance(float lon1, double lat1, double lon2, double lat2) {
  const double k = 3.14159265358979323846 / 180.0;
  const double a1 = lon1 * k, b1 = lat1 * k, a2 = lon2 * k, b2 = lat2 * k;
  double c = std::cos(a1 - a2) * std::cos(b1) * std::cos(b2) + std::sin(b1) * std::sin(b2);
  // Rounding can lift the cosine of two (nearly) equal points above 1.
  c = std::clamp(c, -1.0, 1.0);
  return static_cast<float>(std::acos(c) * 6367445.0);
}

float GreatCircleAzimuth(float lon1, double lat1, double lon2, double lat2) {
  const double k = 3.14159265358979323846 / 180.0;
  const double b1 = lat1 * k, b2 = lat2 * k;
  const double dlon = (lon2 - lon1) * k;
  const float y = static_cast<float>(std::sin(dlon) * std::cos(b2));
  const float x = static_cast<float>(std::cos(b1) * std::sin(b2) - std::sin(b1) * std::cos(b2) * std::cos(dlon));
  float az = std::atan2(y, x);
  if (az < 0.0f) az += static_cast<float>(2.0 * 3.14159265358979323846);
  float deg = static_cast<float>(az * (180.0 / 3.14159265358979323846));
  // A tiny negative angle plus a full turn can round to 360 in float; it becomes 0 to keep the
  // range half open.
  if (deg >= 360.0f) deg = 0.0f;
  return deg;
}

}  // namespace QZ_Math
