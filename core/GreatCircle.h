#pragma once
// Distances and azimuths between geographic points: on the sphere, and on
// geocentric colatitudes with the ellipsoid's radius at the mean latitude.

namespace QZ_Math {
// Distances and azimuths on the sphere of radius 6367445 m; angles in degrees.
float GreatCircleDistance(float lon1, double lat1, double lon2, double lat2);
// Azimuth of point 2 seen from point 1, clockwise from north, [0, 360).
float GreatCircleAzimuth(float lon1, double lat1, double lon2, double lat2);
}  // namespace QZ_Math

// Epicentral angle (degrees), distance (km) and azimuth (degrees from point 1
// towards point 2, [0, 360)) between two points given by geographic latitude
// and longitude in degrees, on geocentric colatitudes with the ellipsoid's
// radius at the mean latitude.
struct QZ_DistAz {
  double delta = 0, km = 0, azimuth = 0;
};
QZ_DistAz DistanceAzimuth(double lat1, double lon1, double lat2, double lon2);
