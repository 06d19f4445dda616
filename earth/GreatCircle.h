#pragma once
// Epicentral distance and azimuth on a sphere of radius 6367445 m.
namespace QZ_Math {
// Metres between two points given in degrees.
float GreatCircleDistance(float lon1, double lat1, double lon2, double lat2);
// Degrees in [0, 360) clockwise from north of point 2 seen from point 1.
float GreatCircleAzimuth(float lon1, double lat1, double lon2, double lat2);
}  // namespace QZ_Math
