#pragma once
// The solid-earth body tide of the Sun and the Moon at a site and instant:
// low-precision solar and lunar positions and the station displacement of the
// IERS Conventions model (degree 2 and 3, latitude-dependent Love and Shida
// numbers, out-of-phase and latitude corrections, diurnal and long-period
// frequency corrections, the permanent tide removed), the local east, north
// and up components, shear strains and tilts from spatial differences, and
// the tidal phase and rate of the vertical displacement.
#include <string>

struct QZ_DateTime;

// The result record: SI units (metres, dimensionless strain with extension
// positive, radians); the phase in degrees and the rate in metres per hour.
struct QZ_TideRecord {
  enum {
    kGravity = 0,
    kEast = 1,
    kNorth = 2,
    kUp = 3,
    kEew = 4,
    kExy = 5,
    kExz = 6,
    kEns = 7,
    kEyz = 8,
    kEzz = 9,
    kVolumetric = 10,
    kTiltNS = 11,
    kTiltEW = 12,
    kPhase = 15,
    kRate = 16,
  };
  double v[17] = {};
};

class QZ_SolidTides {
public:
  QZ_SolidTides();
  virtual ~QZ_SolidTides();

  // Every mode: displacement (fields 1 to 3) and, from the tidal potential,
  // gravity (0), normal strains (4 east-west, 7 north-south), vertical and
  // volumetric strain (9, 10) and tilts (11, 12); mode 1 takes the tilts and
  // the shear strains (5, 6, 8) from spatial differences of the
  // displacement; mode 2 adds the phase (15, 0 at a crest, -180 at a trough,
  // negative while rising) and the rate (16). Height in metres. Fields a mode
  // does not compute keep their contents. Returns 1; 0 (the record unchanged)
  // for an undefined place or an instant beyond a million years.
  int SolidTideAt(double latitude, double longitude, double height, const QZ_DateTime& instant,
                  float zone, QZ_TideRecord& out, int mode);

  // The outside ocean-tide program; not available in this build: false, the
  // record unchanged.
  bool PredictOceanTide(double latitude, double longitude, double height,
                        const QZ_DateTime& instant, float zone, QZ_TideRecord& out, int waveGroup,
                        int kind);

  // ---- pieces, in Earth-fixed Cartesian metres ----
  // Modified Julian day and its fraction of a UT calendar instant (to the
  // minute).
  static void CivilToMjd(int year, int month, int day, int hour, int minute, int& mjd, double& f);
  // GPS-UTC in whole seconds for a day and GPS seconds of that day.
  static int GpsMinusUtc(int mjd, double gpsSeconds);
  // Greenwich hour angle (radians, 0 to 2 pi) of a day and UTC seconds.
  static double GreenwichHourAngle(int mjd, double utcSeconds);
  // Sun and Moon at a day and day fraction (GPS time).
  static void SunPosition(int mjd, double f, double out[3]);
  static void MoonPosition(int mjd, double f, double out[3]);
  static void GeodeticToCartesian(double latRad, double lonRad, double h, double out[3]);
  // The tidal displacement of the station, the permanent part included
  // (permanent = false) or taken out (true).
  static void StationDisplacement(const double station[3], int mjd, double f, const double sun[3],
                                  const double moon[3], double out[3], bool removePermanent = true);
  // The tidal-potential model: gravity (m/s^2, upward positive), tilts and
  // horizontal normal strains at azimuths 0 and 90 degrees, with the
  // permanent degree-2 parts taken out. Geodetic degrees, height in metres.
  static void GravityTiltStrain(double latitude, double longitude, double height,
                                const QZ_DateTime& instant, float zone, double& gravity,
                                double tilt[2], double strain[2]);
  static void CartesianToLocal(double latRad, double lonRad, const double d[3], double& east,
                               double& north, double& up);

  int dayNumber = 0;                // MJD of the instant being computed
  double modelStep = 1.0 / 1440.0;  // days
  std::string libraryName = "none";
  std::string oceanFolder;

private:
  double UpAt(double latRad, double lonRad, double h, int mjd, double f) const;
};
