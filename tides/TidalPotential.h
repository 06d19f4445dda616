#pragma once
// The steps of the tidal-potential model, each a pure function of its
// inputs: the station on the model's ellipsoid, the Sun and the Moon at an
// instant, and the Earth's response (gravity, tilts and horizontal normal
// strains at azimuths 0 and 90 degrees, the permanent degree-2 parts taken
// out). QZ_SolidTides::GravityTiltStrain chains them.

// The station: longitude, geocentric colatitude, radius (units of the
// equatorial radius), normal gravity at the height and the difference of
// geodetic and geocentric latitude (radians).
struct QZ_TidalStation {
  double cosLon = 0, sinLon = 0, cosColat = 0, sinColat = 0;
  double rho = 0, gravity = 0, latitudeDifference = 0;
};

// One body: declination and (right ascension - sidereal angle); the distance
// as the Moon's parallax in arc seconds or the Sun's distance over its mean.
struct QZ_TidalBody {
  double sinDec = 0, cosDec = 0, sinHa = 0, cosHa = 0;
  double distance = 0;
};

// The Moon (0) and the Sun (1) at an instant.
struct QZ_TidalBodies {
  QZ_TidalBody body[2];
};

struct QZ_TidalResponse {
  double gravity = 0;         // m/s^2, upward positive
  double tilt[2] = {0, 0};    // radians, azimuths 0 and 90 degrees
  double strain[2] = {0, 0};  // extension positive, azimuths 0 and 90 degrees
};

// Geodetic degrees, height in metres.
QZ_TidalStation TidalStationTerms(double latitude, double longitude, double height);
// Julian centuries of ephemeris time from 1899-12-31 12:00 and the offset of
// ephemeris from universal time in seconds.
QZ_TidalBodies TidalEphemeris(double centuries, double deltaT);
QZ_TidalResponse TidalResponse(const QZ_TidalStation& station, const QZ_TidalBodies& bodies);
