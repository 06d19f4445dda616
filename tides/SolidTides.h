#pragma once
// The solid-earth body tide of the Sun and the Moon at a site and instant:
// low-precision solar and lunar positions and the station displacement of the
// IERS Conventions model (degree 2 and 3, latitude-dependent Love and Shida
// numbers, out-of-phase and latitude corrections, diurnal and long-period
// frequency corrections, the permanent tide removed), the local east, north
// and up components, shear strains and tilts from spatial differences, and
// the tidal phase and rate of the vertical displacement.
#include <cstdint>
#include <memory>
#include <string>

struct QZ_DateTime;
class QZ_MultiVarObj;
namespace platform {
class DynamicLibrary;
}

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
  // A copy takes the settings, not the loaded library.
  QZ_SolidTides(const QZ_SolidTides& other);
  QZ_SolidTides& operator=(const QZ_SolidTides& other);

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

  // The ocean-tide loading library: loads it and binds its two entries
  // ("gotic2", "gotic2_gettide"); 1 done, 0 (a message) otherwise.
  virtual int LoadTideLibrary(const char* path);
  // Loads the library when none is: from the setting Settings/OceanTideProgram
  // (a library file, or its folder holding gotic2 or gotic2_2012), else from
  // the folder the user is asked for when `ask`. Messages only when `ask`.
  bool EnsureTideLibrary(bool ask);
  bool TideLibraryLoaded() const;
  // Tides with the load of the ocean from the library: its control cards are
  // written into the library's folder (which becomes the current folder),
  // the base run is made once per site, kind and wave group (a cache file)
  // and six prediction runs fill the 21-column tide table (column 0 the time
  // offsets in days, filled by the caller; SI units). Without a table the
  // default of 180 rows of 10 minutes centred on the instant is used and the
  // record (fields 0 to 10, and the phase 15) is filled from row 90; with a
  // table of more than 90 rows fields 0 to 10 come from its row 90. A step
  // below 1 minute is taken from the table. Wave group 1..11, kind 1 solid
  // and ocean, 2 solid, 3 ocean load. False when no folder was chosen, no
  // library loads or a control file cannot be written.
  bool PredictOceanTide(double latitude, double longitude, double height,
                        const QZ_DateTime& instant, float zone, QZ_TideRecord& out, int waveGroup,
                        int kind, double** table = nullptr, int rows = 0, int stepMinutes = 0);
  // ---- tables ----
  // The own solid-earth tide in the 21-column tide table of the ocean-tide
  // library (column 0 the time offsets in days from the instant, columns 1
  // to 12 filled in SI units, 13 to 20 not touched); without a table one
  // mode-2 evaluation into the record. The record holds the last row.
  void SolidTideTable(double latitude, double longitude, double height, QZ_DateTime instant,
                      float zone, QZ_TideRecord& out, double** table, int rows);
  // The own series: 16 columns in display units (mm, 1e-9, nRad, mm/hour,
  // uGal), the step doubled while the span would take 59 800 rows or more.
  void SolidTideSeries(double latitude, double longitude, double height, QZ_DateTime instant,
                       float zone, int days, int stepMinutes, QZ_MultiVarObj* table);
  // The ocean-tide library's series: 20 columns, at most 540 000 rows.
  // False (the table allocated, not filled) when the prediction failed.
  bool OceanTideSeries(double latitude, double longitude, double height, QZ_DateTime instant,
                       float zone, int days, int stepMinutes, QZ_MultiVarObj* table,
                       int waveGroup, int kind);
  // The library's prediction ("g.") and the own tide ("s.") column by
  // column: 23 columns, at most 59 800 rows.
  bool CompareSolidOcean(double latitude, double longitude, double height, QZ_DateTime instant,
                         float zone, int days, int stepMinutes, QZ_MultiVarObj* table,
                         int waveGroup, int kind);
  // The own series' row rule: the step (minutes) after doubling and the rows.
  static int SolidSeriesRows(int days, int& stepMinutes);
  // Why a site or span cannot be predicted (empty when it can).
  static std::string SiteSpanError(double latitude, double longitude, int days, int stepMinutes);

  // The control card and the description of a wave group (empty for others).
  static const char* WaveCard(int group);
  static const char* WaveDescription(int group);
  // The site name and cache file name of a prediction (tests and callers).
  std::string OceanCacheName(double latitude, double longitude, double height, int kind,
                             int waveGroup, std::string* siteName = nullptr) const;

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
  // The same into a cleared record: gravity (0), strains at azimuths 0 (7)
  // and 90 (4), minus the tilts at 0 (11) and 90 (12); the rest 0.
  static void GravityTiltStrain(double latitude, double longitude, double height,
                                QZ_DateTime instant, float zone, QZ_TideRecord& out);
  static void CartesianToLocal(double latRad, double lonRad, const double d[3], double& east,
                               double& north, double& up);

  int dayNumber = 0;                // MJD of the instant being computed
  double modelStep = 1.0 / 1440.0;  // days
  std::string libraryName = "none";
  std::string oceanFolder;
  std::int16_t thirdMesh = 1, fourthMesh = 0, preciseSite = 0;

private:
  using RunEntry = void (*)(const char*, const char*, int, int);
  using SeriesEntry = void (*)(double*, int*, int*);
  std::unique_ptr<platform::DynamicLibrary> library_;
  RunEntry runEntry_ = nullptr;
  SeriesEntry seriesEntry_ = nullptr;
  bool LoadQuietly(const std::string& path, bool tell);
  double UpAt(double latRad, double lonRad, double h, int mjd, double f) const;
};
