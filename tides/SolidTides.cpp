/*
 * Computes tides at a station in two ways: solid-Earth tides from built-in series for the Sun and
 * Moon, and ocean tides through a library loaded at run time. On the solid path, SolidTideAt
 * reduces the instant to a day number and day fraction, finds both bodies in Earth-fixed metres,
 * and turns the Cartesian result of StationDisplacement into east, north and up, with strains,
 * tilts, rate and phase added by mode. On the ocean path, PredictOceanTide takes a process-wide
 * lock, has EnsureTideLibrary settle the library and oceanFolder, then writes control cards, runs
 * the library and copies its series into table columns.
 */
#include "tides/SolidTides.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "core/DateTime.h"
#include "core/Tokens.h"
#include "platform/AtomicFile.h"
#include "platform/DynamicLibrary.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/StrFormat.h"
#include "platform/ThreadFolder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kObliquity = 0.40909280420293637;  // radians
constexpr double kGpsToTt = 51.184;                 // seconds
// The phase searches stop after this many ten-minute steps (about a week),
// far beyond half a tidal period.
constexpr int kSearchLimit = 1000;

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Norm(const double a[3]) { return std::sqrt(Dot(a, a)); }

// Both rotations turn the frame (not the vector) by the angle.
void RotateAboutX(double angle, double v[3]) {
  // For example, a frame turned by 90 degrees about z takes (1, 0, 0) to (0, -1, 0). Both new
  // components are computed before either is stored, since each needs the two old values.
  const double c = std::cos(angle), s = std::sin(angle);
  const double y = v[1] * c + v[2] * s, z = v[2] * c - v[1] * s;
  v[1] = y, v[2] = z;
}

void RotateAboutZ(double angle, double v[3]) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double x = v[0] * c + v[1] * s, y = v[1] * c - v[0] * s;
  v[0] = x, v[1] = y;
}

// Geocentric latitude and longitude terms of a station vector.
struct Geocentric {
  // r is in the units of the input vector. The vector must not be zero or lie exactly on the
  // rotation axis, because the longitude terms divide by r * cosPhi. A geodetic latitude of 90
  // degrees still passes, as cos(pi/2) in double is about 6e-17 and not 0.
  double r, sinPhi, cosPhi, sinLa, cosLa;
  explicit Geocentric(const double x[3]) {
    r = Norm(x);
    sinPhi = x[2] / r;
    cosPhi = std::sqrt(x[0] * x[0] + x[1] * x[1]) / r;
    cosLa = x[0] / (r * cosPhi);
    sinLa = x[1] / (r * cosPhi);
  }
  // Adds radial, north and east parts as Cartesian components.
  void Add(double dr, double dn, double de, double out[3]) const {
    // Accumulates into out and never clears it, so the caller must zero the array first. The axes
    // follow geocentric latitude, not the geodetic latitude that CartesianToLocal uses, so the two
    // must not be mixed.
    out[0] += dr * cosLa * cosPhi - de * sinLa - dn * sinPhi * cosLa;
    out[1] += dr * sinLa * cosPhi + de * cosLa - dn * sinPhi * sinLa;
    out[2] += dr * sinPhi + dn * cosPhi;
  }
};

// One attracting body as the correction functions see it: x borrows the caller's Earth-fixed
// vector, r is its length, and f2 is the degree-2 scale in metres worked out in
// StationDisplacement.
struct Body {
  const double* x;
  double r, f2;
};

// The fundamental arguments of the frequency corrections, degrees.
struct Arguments {
  // t is in Julian centuries and fhr in hours of the day. The angles may be negative after fmod,
  // which does no harm because they go into sines and cosines.
  double s, tau, h, p, n, ps;
  Arguments(double t, double fhr) {
    const double t2 = t * t, t3 = t2 * t, t4 = t3 * t;
    s = 218.31664563 + 481267.88194 * t - 0.0014663889 * t2 + 0.00000185139 * t3;
    // tau must be formed here, while s is still without the extra terms added on the next line;
    // swapping the two lines would shift the phase of the whole diurnal band.
    tau = fhr * 15.0 + 280.4606184 + 36000.7700536 * t + 0.00038793 * t2 - 0.0000000258 * t3 - s;
    s += 1.396971278 * t + 0.000308889 * t2 + 0.000000021 * t3 + 0.000000007 * t4;
    h = 280.46645 + 36000.7697489 * t + 0.00030322222 * t2 + 0.000000020 * t3 - 0.00000000654 * t4;
    p = 83.35324312 + 4069.01363525 * t - 0.01032172222 * t2 - 0.0000124991 * t3 +
        0.00000005263 * t4;
    n = 234.95544499 + 1934.13626197 * t - 0.00207561111 * t2 - 0.00000213944 * t3 +
        0.00000001650 * t4;
    ps = 282.93734098 + 1.71945766667 * t + 0.00045688889 * t2 - 0.00000001778 * t3 -
         0.00000000334 * t4;
    s = std::fmod(s, 360.0), tau = std::fmod(tau, 360.0), h = std::fmod(h, 360.0);
    p = std::fmod(p, 360.0), n = std::fmod(n, 360.0), ps = std::fmod(ps, 360.0);
  }
  // Reads just the first five columns of a nine-column table row, so a row can be passed directly.
  // tau is left out: DiurnalBandCorrection adds it, while the long-period terms do not use it. The
  // result is in radians.
  double Theta(const double c[5]) const {
    return (c[0] * s + c[1] * h + c[2] * p + c[3] * n + c[4] * ps) * kDeg;
  }
};

// Multipliers of s, h, p, N', ps; radial in-phase, radial out-of-phase,
// transverse in-phase, transverse out-of-phase (mm).
constexpr double kDiurnal[31][9] = {
    {-3, 0, 2, 0, 0, -0.01, -0.01, 0, 0},    {-3, 2, 0, 0, 0, -0.01, -0.01, 0, 0},
    {-2, 0, 1, -1, 0, -0.02, -0.01, 0, 0},   {-2, 0, 1, 0, 0, -0.08, 0, 0.01, 0.01},
    {-2, 2, -1, 0, 0, -0.02, -0.01, 0, 0},   {-1, 0, 0, -1, 0, -0.10, 0, 0, 0},
    {-1, 0, 0, 0, 0, -0.51, 0, -0.02, 0.03}, {-1, 2, 0, 0, 0, 0.01, 0, 0, 0},
    {0, -2, 1, 0, 0, 0.01, 0, 0, 0},         {0, 0, -1, 0, 0, 0.02, 0.01, 0, 0},
    {0, 0, 1, 0, 0, 0.06, 0, 0, 0},          {0, 0, 1, 1, 0, 0.01, 0, 0, 0},
    {0, 2, -1, 0, 0, 0.01, 0, 0, 0},         {1, -3, 0, 0, 1, -0.06, 0, 0, 0},
    {1, -2, 0, 1, 0, 0.01, 0, 0, 0},         {1, -2, 0, 0, 0, -1.23, -0.07, 0.06, 0.01},
    {1, -1, 0, 0, -1, 0.02, 0, 0, 0},        {1, -1, 0, 0, 1, 0.04, 0, 0, 0},
    {1, 0, 0, -1, 0, -0.22, 0.01, 0.01, 0},  {1, 0, 0, 0, 0, 12.00, -0.78, -0.67, -0.03},
    {1, 0, 0, 1, 0, 1.73, -0.12, -0.10, 0},  {1, 0, 0, 2, 0, -0.04, 0, 0, 0},
    {1, 1, 0, 0, -1, -0.50, -0.01, 0.03, 0}, {1, 1, 0, 0, 1, 0.01, 0, 0, 0},
    {1, 1, 0, 1, -1, -0.01, 0, 0, 0},        {1, 2, -2, 0, 0, -0.01, 0, 0, 0},
    {1, 2, 0, 0, 0, -0.11, 0.01, 0.01, 0},   {2, -2, 1, 0, 0, -0.01, 0, 0, 0},
    {2, 0, -1, 0, 0, -0.02, 0.02, 0, 0.01},  {3, 0, 0, 0, 0, 0, 0.01, 0, 0.01},
    {3, 0, 0, 1, 0, 0, 0.01, 0, 0},
};

// Multipliers; radial cosine, transverse cosine, radial sine, transverse
// sine (mm).
constexpr double kLongPeriod[5][9] = {
    {0, 0, 0, 1, 0, 0.47, 0.23, 0.16, 0.07},      {0, 2, 0, 0, 0, -0.20, -0.12, -0.11, -0.05},
    {1, 0, -1, 0, 0, -0.11, -0.08, -0.09, -0.04}, {2, 0, 0, 0, 0, -0.13, -0.11, -0.15, -0.07},
    {2, 0, 0, 1, 0, -0.05, -0.05, -0.06, -0.03},
};

// Adds the small lag of the diurnal tide caused by the imaginary parts of the Love numbers, dhi
// and dli. With rho the body's distance from the rotation axis, a equals rho * sin(station
// longitude - body longitude) and c the matching cosine, so no angle of the body has to be
// computed. The radial part vanishes at the equator and the poles.
void DiurnalOutOfPhase(const Geocentric& g, const Body b[2], double out[3]) {
  const double dhi = -0.0025, dli = -0.0007;
  double dr = 0, dn = 0, de = 0;
  for (int j = 0; j < 2; ++j) {
    const double* x = b[j].x;
    const double q = b[j].f2 * x[2] / (b[j].r * b[j].r);
    const double a = x[0] * g.sinLa - x[1] * g.cosLa, c = x[0] * g.cosLa + x[1] * g.sinLa;
    dr += -3.0 * dhi * g.sinPhi * g.cosPhi * q * a;
    dn += -3.0 * dli * (g.cosPhi * g.cosPhi - g.sinPhi * g.sinPhi) * q * a;
    de += -3.0 * dli * g.sinPhi * q * c;
  }
  g.Add(dr, dn, de, out);
}

// Does the same for the twice-daily tide. Here a and bb are rho squared times the sine and cosine
// of twice the longitude difference, built from x and y by the double-angle formulas. The radial
// part goes with the squared cosine of latitude, so it is largest at the equator.
void SemidiurnalOutOfPhase(const Geocentric& g, const Body b[2], double out[3]) {
  const double dhi = -0.0022, dli = -0.0007;
  const double cos2 = g.cosLa * g.cosLa - g.sinLa * g.sinLa, sin2 = 2.0 * g.cosLa * g.sinLa;
  double dr = 0, dn = 0, de = 0;
  for (int j = 0; j < 2; ++j) {
    const double* x = b[j].x;
    const double q = b[j].f2 / (b[j].r * b[j].r);
    const double a = (x[0] * x[0] - x[1] * x[1]) * sin2 - 2.0 * x[0] * x[1] * cos2;
    const double bb = (x[0] * x[0] - x[1] * x[1]) * cos2 + 2.0 * x[0] * x[1] * sin2;
    dr += -0.75 * dhi * g.cosPhi * g.cosPhi * q * a;
    dn += 1.5 * dli * g.sinPhi * g.cosPhi * q * a;
    de += -1.5 * dli * g.cosPhi * q * bb;
  }
  g.Add(dr, dn, de, out);
}

// Horizontal correction for the latitude dependence of the Shida number l. The first pair of dn
// and de lines is the diurnal part, the second pair the semidiurnal part; the radial component
// handed to Add is zero.
void LatitudeDependence(const Geocentric& g, const Body b[2], double out[3]) {
  const double l1 = 0.0012;
  const double cos2 = g.cosLa * g.cosLa - g.sinLa * g.sinLa, sin2 = 2.0 * g.cosLa * g.sinLa;
  const double cos2phi = g.cosPhi * g.cosPhi - g.sinPhi * g.sinPhi;
  double dn = 0, de = 0;
  for (int j = 0; j < 2; ++j) {
    const double* x = b[j].x;
    const double q = b[j].f2 / (b[j].r * b[j].r);
    dn += -3.0 * l1 * g.sinPhi * g.sinPhi * q * x[2] * (x[0] * g.cosLa + x[1] * g.sinLa);
    de += 3.0 * l1 * g.sinPhi * cos2phi * q * x[2] * (x[0] * g.sinLa - x[1] * g.cosLa);
    const double a = (x[0] * x[0] - x[1] * x[1]) * sin2 - 2.0 * x[0] * x[1] * cos2;
    const double bb = (x[0] * x[0] - x[1] * x[1]) * cos2 + 2.0 * x[0] * x[1] * sin2;
    dn += -3.0 * l1 * g.sinPhi * g.cosPhi * q * bb;
    de += -3.0 * l1 * g.sinPhi * g.sinPhi * g.cosPhi * q * a;
  }
  g.Add(0.0, dn, de, out);
}

// Adds the frequency-dependent part of the diurnal tide, one wave per table row. The phase is the
// row's argument plus tau plus the station's east longitude. At geocentric latitude 45 degrees the
// radial factor 2 sin cos is 1, so the row with 12.00 and -0.78 swings by about 12.03 mm.
void DiurnalBandCorrection(const double x[3], const Geocentric& g, const Arguments& arg,
                           double out[3]) {
  const double lambda = std::atan2(x[1], x[0]);
  double sum[3] = {0, 0, 0};
  for (const auto& row : kDiurnal) {
    const double alpha = arg.Theta(row) + arg.tau * kDeg + lambda;
    const double sa = std::sin(alpha), ca = std::cos(alpha);
    const double dr = 2.0 * g.sinPhi * g.cosPhi * (row[5] * sa + row[6] * ca);
    const double dn = (g.cosPhi * g.cosPhi - g.sinPhi * g.sinPhi) * (row[7] * sa + row[8] * ca);
    const double de = g.sinPhi * (row[7] * ca - row[8] * sa);
    g.Add(dr, dn, de, sum);
  }
  // The tables are in millimetres while out is in metres, so the waves are summed apart and scaled
  // once.
  for (int i = 0; i < 3; ++i) out[i] += sum[i] / 1000.0;
}

// Long-period waves do not depend on longitude, so there is no east part and neither tau nor
// lambda enters. The radial factor runs from -0.5 at the equator to 1 at the poles and changes
// sign near 35 degrees of geocentric latitude.
void LongPeriodCorrection(const Geocentric& g, const Arguments& arg, double out[3]) {
  double sum[3] = {0, 0, 0};
  for (const auto& row : kLongPeriod) {
    const double theta = arg.Theta(row);
    const double ct = std::cos(theta), st = std::sin(theta);
    const double dr = (3.0 * g.sinPhi * g.sinPhi - 1.0) / 2.0 * (row[5] * ct + row[7] * st);
    const double dn = 2.0 * g.cosPhi * g.sinPhi * (row[6] * ct + row[8] * st);
    g.Add(dr, dn, 0.0, sum);
  }
  for (int i = 0; i < 3; ++i) out[i] += sum[i] / 1000.0;
}

}  // namespace

QZ_SolidTides::QZ_SolidTides() = default;

QZ_SolidTides::~QZ_SolidTides() {
  if (library_) library_->Unload();
}

// A copy takes the settings but not the loaded library or its entry points: library_ belongs to
// one object, whose destructor unloads it. A copy gets a library of its own through
// LoadTideLibrary or EnsureTideLibrary.
QZ_SolidTides::QZ_SolidTides(const QZ_SolidTides& o)
    : dayNumber(o.dayNumber),
      modelStep(o.modelStep),
      oceanFolder(o.oceanFolder),
      thirdMesh(o.thirdMesh),
      fourthMesh(o.fourthMesh),
      preciseSite(o.preciseSite) {}

QZ_SolidTides& QZ_SolidTides::operator=(const QZ_SolidTides& o) {
  if (this != &o) {
    dayNumber = o.dayNumber, modelStep = o.modelStep;
    thirdMesh = o.thirdMesh, fourthMesh = o.fourthMesh, preciseSite = o.preciseSite;
    // An object that already has a library keeps its own folder, since PredictOceanTide runs the
    // library inside oceanFolder and the two have to match.
    if (!TideLibraryLoaded()) oceanFolder = o.oceanFolder;
  }
  return *this;
}

// Gregorian calendar to Modified Julian Day plus a day fraction in [0, 1). January and February
// count as months 13 and 14 of the year before, which puts the leap day at the end of the counted
// year. For 2000-01-01 12:00, y = 1999 and m = 13 give 730134 - 19 + 4 + 428 + 1 + 0.5 - 679004 =
// 51544.5, hence mjd 51544 and f 0.5.
void QZ_SolidTides::CivilToMjd(int year, int month, int day, int hour, int minute, int& mjd,
                               double& f) {
  int y = year, m = month;
  if (m <= 2) y -= 1, m += 12;
  const double c = std::floor(y / 100.0);
  const double value = std::floor(365.25 * y) - c + std::floor(c / 4.0) +
                       std::floor(30.6001 * (m + 1)) + day + hour / 24.0 + minute / 1440.0 -
                       679004.0;
  mjd = int(std::floor(value));
  f = value - mjd;
}

int QZ_SolidTides::GpsMinusUtc(int mjd, double gpsSeconds) {
  // Bounded normalisation: any finite seconds value settles.
  if (std::isfinite(gpsSeconds) && std::fabs(gpsSeconds) < 1e12) {
    const double days = std::floor(gpsSeconds / 86400.0);
    // Seconds outside one day move the date first: day 57753 with 90000 s counts as 57754 and
    // gives 18, and negative seconds step back. Seconds that are not finite or are too large leave
    // the day as passed; the bound also keeps the cast within an int.
    mjd += int(days);
  }
  // Every leap second since GPS time began, the three of 2012, 2015 and 2017
  // included (16, 17 and 18 s).
  static constexpr int kFrom[18] = {44786, 45151, 45516, 46247, 47161, 47892, 48257, 48804, 49169,
                                    49534, 50083, 50630, 51179, 53736, 54832, 56109, 57204, 57754};
  int leap = 0;
  // The table ascends, so the last match wins, and days before the first entry give 0. A further
  // leap second needs both a new entry and a larger array size and loop bound.
  for (int i = 0; i < 18; ++i)
    if (mjd >= kFrom[i]) leap = i + 1;
  return leap;
}

// Angle in radians from 0 to one full turn. d counts days from noon of day 51544, so that day at
// 43200 s gives d = 0 and 280.46 degrees. Subtracting the whole day numbers first keeps the digits
// of the day fraction.
double QZ_SolidTides::GreenwichHourAngle(int mjd, double utcSeconds) {
  const double d = (mjd - 51544) + (utcSeconds / 86400.0 - 0.5);
  double deg = 280.46061837504 + 360.9856473662862 * d;
  // Removes whole turns in one step, so the loops below have at most one turn left to mend even
  // for distant dates. A NaN passes through them, as both comparisons are false.
  deg -= 360.0 * std::trunc(deg / 360.0);
  double g = deg * kDeg;
  while (g > 2.0 * kPi) g -= 2.0 * kPi;
  while (g < 0.0) g += 2.0 * kPi;
  return g;
}

namespace {
// Julian centuries of TT from J2000 and the hour angle of a GPS instant.
void Centuries(int mjd, double f, double& t, double& gha) {
  // f may lie outside 0 to 1, which the phase search relies on: t and the hour angle are linear in
  // mjd plus f, and GpsMinusUtc carries whole days itself. t runs on terrestrial time, but the
  // hour angle needs UTC, hence the two time scales.
  const double gps = f * 86400.0;
  const double tt = gps + kGpsToTt;
  const double utc = gps - QZ_SolidTides::GpsMinusUtc(mjd, gps);
  t = (mjd + tt / 86400.0 + 2400000.5 - 2451545.0) / 36525.0;
  gha = QZ_SolidTides::GreenwichHourAngle(mjd, utc);
}
}  // namespace

// Low-precision solar series: mean anomaly, distance and ecliptic longitude, tilted by the
// obliquity to the equator and then turned by the hour angle into the Earth-fixed frame. out is in
// metres.
void QZ_SolidTides::SunPosition(int mjd, double f, double out[3]) {
  double t, g;
  Centuries(mjd, f, t, g);
  const double m = (357.5256 + 35999.049 * t) * kDeg;
  // The bracket is in millions of kilometres; 1e9 turns it into metres.
  const double r = (149.619 - 2.499 * std::cos(m) - 0.021 * std::cos(2.0 * m)) * 1e9;
  // The sine terms are in arcseconds, hence the division by 3600, and 1.3972 * t adds the
  // precession in degrees since J2000.
  const double lambda = (282.94 + m / kDeg +
                         (6892.0 * std::sin(m) + 72.0 * std::sin(2.0 * m)) / 3600.0 + 1.3972 * t) *
                        kDeg;
  out[0] = r * std::cos(lambda);
  out[1] = r * std::sin(lambda) * std::cos(kObliquity);
  out[2] = r * std::sin(lambda) * std::sin(kObliquity);
  RotateAboutZ(g, out);
}

// Lunar counterpart of SunPosition with the same output frame and unit. The Moon's ecliptic
// latitude is not zero, so the tilt to the equator needs a full rotation where the Sun's is
// written out directly.
void QZ_SolidTides::MoonPosition(int mjd, double f, double out[3]) {
  double t, g;
  Centuries(mjd, f, t, g);
  const double l0 = 218.31617 + 481267.88088 * t - 1.3972 * t;
  const double l = (134.96292 + 477198.86753 * t) * kDeg;
  const double lp = (357.52543 + 35999.04944 * t) * kDeg;
  const double F = (93.27283 + 483202.01873 * t) * kDeg;
  const double D = (297.85027 + 445267.11135 * t) * kDeg;
  using std::cos;
  using std::sin;
  double lambda =
      l0 + (22640 * sin(l) + 769 * sin(2 * l) - 4586 * sin(l - 2 * D) + 2370 * sin(2 * D) -
            668 * sin(lp) - 412 * sin(2 * F) - 212 * sin(2 * l - 2 * D) -
            206 * sin(l + lp - 2 * D) + 192 * sin(l + 2 * D) - 165 * sin(lp - 2 * D) +
            148 * sin(l - lp) - 125 * sin(D) - 110 * sin(l + lp) - 55 * sin(2 * F - 2 * D)) /
               3600.0;
  // The latitude series needs lambda - l0, the periodic part of the longitude in degrees, so beta
  // must be computed before lambda gets its precession and is converted to radians below.
  const double beta =
      (18520 * sin(F + (lambda - l0) * kDeg + (412 * sin(2 * F) + 541 * sin(lp)) / 3600.0 * kDeg) -
       526 * sin(F - 2 * D) + 44 * sin(l + F - 2 * D) - 31 * sin(-l + F - 2 * D) -
       25 * sin(-2 * l + F) - 23 * sin(lp + F - 2 * D) + 21 * sin(-l + F) +
       11 * sin(-lp + F - 2 * D)) /
      3600.0 * kDeg;
  const double r = 385000000.0 - 20905000.0 * cos(l) - 3699000.0 * cos(2 * D - l) -
                   2956000.0 * cos(2 * D) - 570000.0 * cos(2 * l) + 246000.0 * cos(2 * l - 2 * D) -
                   205000.0 * cos(lp - 2 * D) - 171000.0 * cos(l + 2 * D) -
                   152000.0 * cos(l + lp - 2 * D);
  lambda = (lambda + 1.3972 * t) * kDeg;
  out[0] = r * cos(lambda) * cos(beta);
  out[1] = r * sin(lambda) * cos(beta);
  out[2] = r * sin(beta);
  // The negative angle turns ecliptic axes back to equatorial ones. The hour angle can be applied
  // only afterwards, because it turns about the equatorial pole.
  RotateAboutX(-kObliquity, out);
  RotateAboutZ(g, out);
}

// Angles in radians, h in metres above an ellipsoid with a semi-major axis of 6378137 m; n is the
// radius of curvature in the prime vertical. The factor 1 - e2 on z carries the flattening.
// Latitude, longitude and height 0 give (6378137, 0, 0).
void QZ_SolidTides::GeodeticToCartesian(double lat, double lon, double h, double out[3]) {
  const double a = 6378137.0, e2 = 0.006694380022903416;
  const double s = std::sin(lat), c = std::cos(lat);
  const double n = a / std::sqrt(1.0 - e2 * s * s);
  out[0] = (n + h) * c * std::cos(lon);
  out[1] = (n + h) * c * std::sin(lon);
  out[2] = (n * (1.0 - e2) + h) * s;
}

// Tidal displacement of station x in metres, along Earth-fixed Cartesian axes. The loop adds the
// main in-phase response to each body, and the five calls after it add the smaller corrections. x,
// sun and moon must share the same frame and unit, metres, since re is in metres.
void QZ_SolidTides::StationDisplacement(const double x[3], int mjd, double f, const double sun[3],
                                        const double moon[3], double out[3], bool removePermanent) {
  const Geocentric g(x);
  const double mjdTT = mjd + (f * 86400.0 + kGpsToTt) / 86400.0;
  const double t = (mjdTT - 51544.0) / 36525.0;
  const double fhr = (mjdTT - std::trunc(mjdTT)) * 24.0;

  const double cos2 = g.cosPhi * g.cosPhi;
  // The Love and Shida numbers vary slightly with geocentric latitude: h2 is 0.6081 at the equator
  // and 0.6072 at the poles, l2 0.0846 and 0.0849.
  const double h2 = 0.6078 - 0.0006 * (1.0 - 1.5 * cos2);
  const double l2 = 0.0847 + 0.0002 * (1.0 - 1.5 * cos2);
  const double h3 = 0.292, l3 = 0.015;
  const double re = 6378136.55;
  const double ratio[2] = {332945.943062, 0.012300034};
  const double* bodies[2] = {sun, moon};
  Body b[2];
  out[0] = out[1] = out[2] = 0.0;
  for (int j = 0; j < 2; ++j) {
    const double rj = Norm(bodies[j]);
    const double cj = Dot(x, bodies[j]) / (g.r * rj);
    // About 0.36 m for the Moon at 384,400 km and 0.16 m for the Sun at 149.6 million km. f3, the
    // degree-3 scale, is smaller again by the factor re / rj.
    const double f2 = ratio[j] * re * std::pow(re / rj, 3);
    const double f3 = f2 * re / rj;
    // p2 and p3 weigh the station's own direction, x2 and x3 the direction to the body. With the
    // body overhead cj is 1 and p2 + x2 comes to h2, so the Moon raises a station on the equator
    // by about 0.36 * 0.608 = 0.22 m.
    const double p2 = 3.0 * (h2 / 2.0 - l2) * cj * cj - h2 / 2.0;
    const double p3 = 2.5 * (h3 - 3.0 * l3) * cj * cj * cj + 1.5 * (l3 - h3) * cj;
    const double x2 = 3.0 * l2 * cj;
    const double x3 = 1.5 * l3 * (5.0 * cj * cj - 1.0);
    for (int i = 0; i < 3; ++i)
      out[i] += f2 * (x2 * bodies[j][i] / rj + p2 * x[i] / g.r) +
                f3 * (x3 * bodies[j][i] / rj + p3 * x[i] / g.r);
    // The corrections below read both entries, so they have to wait until the loop is done.
    b[j] = Body{bodies[j], rj, f2};
  }
  DiurnalOutOfPhase(g, b, out);
  SemidiurnalOutOfPhase(g, b, out);
  LatitudeDependence(g, b, out);
  const Arguments arg(t, fhr);
  DiurnalBandCorrection(x, g, arg, out);
  LongPeriodCorrection(g, arg, out);
  if (!removePermanent) return;
  // Takes off the part that does not change with time and depends on latitude alone. At the
  // equator dr is about +0.060 m, so the radial result drops by that much.
  const double c = std::sqrt(0.3978873577297384);
  const double dr = -c * h2 * 0.3146 * (1.5 * g.sinPhi * g.sinPhi - 0.5);
  const double dn = -c * l2 * 0.3146 * 3.0 * g.cosPhi * g.sinPhi;
  out[0] -= dr * g.cosLa * g.cosPhi - dn * g.cosLa * g.sinPhi;
  out[1] -= dr * g.sinLa * g.cosPhi - dn * g.sinLa * g.sinPhi;
  out[2] -= dr * g.sinPhi + dn * g.cosPhi;
}

// Turns a Cartesian displacement into local axes at geodetic latitude and longitude, in radians.
// It is a pure rotation, so the length and unit are kept.
void QZ_SolidTides::CartesianToLocal(double lat, double lon, const double d[3], double& east,
                                     double& north, double& up) {
  const double sp = std::sin(lat), cp = std::cos(lat), sl = std::sin(lon), cl = std::cos(lon);
  east = -d[0] * sl + d[1] * cl;
  north = -sp * cl * d[0] - sp * sl * d[1] + cp * d[2];
  up = cp * cl * d[0] + cp * sl * d[1] + sp * d[2];
}

// Works out the Sun and Moon afresh for its own instant, so it can be called for any f, also one
// in the day before or after. lat and lon are in radians.
double QZ_SolidTides::UpAt(double lat, double lon, double h, int mjd, double f) const {
  double sun[3], moon[3], x[3], d[3], e, n, u;
  SunPosition(mjd, f, sun);
  MoonPosition(mjd, f, moon);
  GeodeticToCartesian(lat, lon, h, x);
  StationDisplacement(x, mjd, f, sun, moon, d);
  CartesianToLocal(lat, lon, d, e, n, u);
  return u;
}

// Takes degrees and metres. Returns 0 with out and dayNumber untouched when the instant or
// position is unusable, and 1 otherwise. Mode below 1 gives displacement, gravity, normal strains
// and tilts; mode 1 adds shear strains and replaces the tilts; mode 2 and above adds rate and
// phase.
int QZ_SolidTides::SolidTideAt(double latitude, double longitude, double height,
                               const QZ_DateTime& instant, float zone, QZ_TideRecord& out,
                               int mode) {
  // 1. The instant in universal time, to the minute.
  // The whole minutes are counted from the Julian day itself: a round trip
  // through a calendar record in single precision can land a hair below the
  // minute (05:45:59.99 for 05:46) and lose it.
  const double jd = JulianDayOfDateTime(instant, zone);
  // The added 1e-4 of a minute is 6 ms, well above the roughly 0.04 ms between neighbouring
  // doubles at a present-day Julian day.
  const double minutes = std::floor((jd - 2400000.5) * 1440.0 + 1e-4);
  // Instants beyond a million years or undefined give no numbers.
  if (!(std::fabs(minutes) < 5e11) || !std::isfinite(latitude) || !std::isfinite(longitude) ||
      !std::isfinite(height))
    return 0;
  // The limit on minutes keeps this near 3.5e8 days at most, which fits an int. Using floor and
  // not a plain cast keeps the fraction from going negative before day 0.
  const int mjd = int(std::floor(minutes / 1440.0));
  const double fraction = (minutes - 1440.0 * mjd) / 1440.0;
  dayNumber = mjd;
  // To whole seconds; a hair of tolerance keeps a whole second from being
  // lost to the binary fraction of a minute (599.99999 s for 10 min).
  const double f = std::trunc(fraction * 86400.0 + 1e-6) / 86400.0;

  // 4-8. Sun, Moon, the station and its local displacement.
  const double lat = latitude * kDeg;
  double lon = longitude * kDeg;
  // Brings western longitudes into 0 to one turn, for example -90 degrees to 270. One turn is
  // added or taken at most; a larger excess does no harm, as the angle goes into sines and
  // cosines.
  if (lon < 0.0) lon += 2.0 * kPi;
  if (lon >= 2.0 * kPi) lon -= 2.0 * kPi;
  double sun[3], moon[3];
  SunPosition(mjd, f, sun);
  MoonPosition(mjd, f, moon);
  // Shares one Sun and Moon position among the calls, so the differences formed later reflect the
  // shift in place alone and the series are not evaluated again.
  auto local = [&](double la, double lo, double h, double& e, double& n, double& u) {
    double x[3], d[3];
    GeodeticToCartesian(la, lo, h, x);
    StationDisplacement(x, mjd, f, sun, moon, d);
    CartesianToLocal(la, lo, d, e, n, u);
  };
  double E, N, U;
  local(lat, lon, height, E, N, U);
  out.v[QZ_TideRecord::kEast] = E;
  out.v[QZ_TideRecord::kNorth] = N;
  out.v[QZ_TideRecord::kUp] = U;

  // 9. Gravity, normal strains and tilts of the tidal potential.
  double gravity, tilt[2], strain[2];
  GravityTiltStrain(latitude, longitude, height, instant, zone, gravity, tilt, strain);
  out.v[QZ_TideRecord::kGravity] = gravity;
  out.v[QZ_TideRecord::kEns] = strain[0];
  out.v[QZ_TideRecord::kEew] = strain[1];
  out.v[QZ_TideRecord::kTiltNS] = -tilt[0];
  out.v[QZ_TideRecord::kTiltEW] = -tilt[1];
  const double areal = strain[0] + strain[1];
  // The vertical strain follows from the two horizontal ones: an areal strain of 10 gives a
  // volumetric strain of 6.122 and an ezz of -3.878.
  out.v[QZ_TideRecord::kVolumetric] = 0.6122 * areal;
  out.v[QZ_TideRecord::kEzz] = out.v[QZ_TideRecord::kVolumetric] - areal;
  if (mode < 1) return 1;

  // 11. Shear strains and tilts from differences.
  const double dl = 1e-7, dp = 1e-7, dh = 100.0;
  double El, Nl, Ul, Ep, Np, Up, Eh, Nh, Uh;
  local(lat, lon + dl, height, El, Nl, Ul);
  local(lat + dp, lon, height, Ep, Np, Up);
  local(lat, lon, height + dh, Eh, Nh, Uh);
  const double k = 1.0 / (6378137.0 + height);
  // Factors from a difference per angular step to a derivative per metre. The east one includes
  // cos(lat), as circles of latitude shrink towards the poles. The terms with E * k and N * k
  // below allow for the local axes turning as the point moves over the sphere.
  const double kl = k / (std::cos(lat) * dl), kp = k / dp;
  out.v[QZ_TideRecord::kExy] = 0.5 * ((Ep - E) * kp + (Nl - N) * kl + E * std::tan(lat) * k);
  out.v[QZ_TideRecord::kExz] = 0.5 * ((Ul - U) * kl + (Eh - E) / dh - E * k);
  out.v[QZ_TideRecord::kEyz] = 0.5 * ((Up - U) * kp + (Nh - N) / dh - N * k);
  // Both tilts replace the values set from GravityTiltStrain above, so this block has to come
  // after it.
  out.v[QZ_TideRecord::kTiltEW] = -std::atan((Ul - U) * kl - E * k);
  out.v[QZ_TideRecord::kTiltNS] = -std::atan((Up - U) * kp - N * k);
  if (mode < 2) return 1;

  // 12. Rate and phase of the vertical displacement.
  const double dt = 10.0 * modelStep;
  auto up = [&](double ff) { return UpAt(lat, lon, height, mjd, ff); };
  // Goes below 0 or past 1 close to midnight, which the time conversion accepts.
  const double um = up(fraction - dt), upl = up(fraction + dt);
  // With dt at ten minutes the two samples are twenty minutes apart, so the factor 3 makes the
  // difference an hourly rate.
  out.v[QZ_TideRecord::kRate] = (upl - um) * 3.0;
  double phase;
  if (U > um && U > upl) {
    phase = 0.0;
  } else if (U < um && U < upl) {
    phase = -180.0;
  } else {
    // Equal neighbours also land in this branch and count as not rising.
    const bool rising = U > um && U < upl;
    // Crest and trough: the searches follow the curve while it keeps going
    // in its direction.
    auto search = [&](double direction, bool increasing) {
      double prev = U;
      for (int i = 1; i <= kSearchLimit; ++i) {
        const double v = up(fraction + direction * i * dt);
        // Written with negated comparisons so that a tie or a NaN ends the search too. The value
        // returned is the last one before the curve turned, or the last one reached at the limit.
        if (increasing ? !(v > prev) : !(v < prev)) return prev;
        prev = v;
      }
      return prev;
    };
    // A rising curve has its crest ahead and its trough behind; a falling one the reverse.
    const double crest = rising ? search(+1.0, true) : search(-1.0, true);
    const double trough = rising ? search(-1.0, false) : search(+1.0, false);
    const double m = (crest + trough) / 2.0, a = (crest - trough) / 2.0;
    // Treats the curve as a cosine between trough and crest. Halfway up, U equals m, the ratio is
    // 0 and the phase is -90 degrees; halfway down it is +90. The clamp below keeps rounding from
    // taking acos out of its domain.
    double ratio = a > 0.0 ? (U - m) / a : 1.0;  // a flat curve counts as a crest
    ratio = std::fmax(-1.0, std::fmin(1.0, ratio));
    phase = std::acos(ratio) * 57.29577951308232;
    if (rising) phase = -phase;
  }
  out.v[QZ_TideRecord::kPhase] = phase;
  return 1;
}

namespace {
// One prediction at a time: the library keeps its last series.
std::recursive_mutex& SolidTidesOceanLock() {
  // One mutex for all objects in the process. It has to be recursive, because PredictOceanTide
  // holds it while EnsureTideLibrary takes it again on the same thread.
  static std::recursive_mutex lock;
  return lock;
}

// The card text ends in a newline because it is joined straight into the control cards. Groups
// count from 1, so group 4 is entry 3.
struct SolidTidesWave {
  const char* card;
  const char* text;
};
const SolidTidesWave kSolidTidesWaves[11] = {
    {"WAVE    M2,S2,K1,O1,N2,P1,K2,Q1\n", "Tidal waves: M2,S2,K1,O1,N2,P1,K2,Q1"},
    {"WAVE    SHORTP\n", "Tidal waves: Short peoriod 16 waves from the Sun and the Moon"},
    {"WAVE    LONGP\n", "Tidal waves: Long peoriod 5 waves from the Sun and the Moon"},
    {"WAVE    ALL\n", "Tidal waves: All 21 waves from the Sun and the Moon"},
    {"WAVE    M2,S2,K1,O1\n", "Tidal waves: Major 4(M2, S2, O1, K1)"},
    {"WAVE    M2,S2\n", "Tidal waves: M2, S2"},
    {"WAVE    K1,O1\n", "Tidal waves: O1, K1"},
    {"WAVE    M2\n", "Tidal waves: M2"},
    {"WAVE    S2\n", "Tidal waves: S2"},
    {"WAVE    K1\n", "Tidal waves: K1"},
    {"WAVE    O1\n", "Tidal waves: O1"}};

// The calendar minute of a Julian day (UT); a hair added so that a value
// just below a whole minute does not print the minute before.
QZ_DateTime SolidTidesMinute(double jd) {
  // 1e-7 of a day is about 9 ms.
  QZ_DateTime d;
  JulianDayToDateTime(jd + 1e-7, d, 0);
  return d;
}
}  // namespace

const char* QZ_SolidTides::WaveCard(int group) {
  return group >= 1 && group <= 11 ? kSolidTidesWaves[group - 1].card : "";
}

const char* QZ_SolidTides::WaveDescription(int group) {
  return group >= 1 && group <= 11 ? kSolidTidesWaves[group - 1].text : "";
}

bool QZ_SolidTides::TideLibraryLoaded() const {
  return library_ && library_->IsLoaded() && runEntry_ && seriesEntry_;
}

bool QZ_SolidTides::LoadQuietly(const std::string& path, bool tell) {
  if (!library_) library_ = std::make_unique<platform::DynamicLibrary>();
  // The old library goes first and its entry points are cleared with it, so no pointer into an
  // unloaded library remains. A failed load therefore leaves the object without a library, even if
  // it had a working one.
  library_->Unload();
  runEntry_ = nullptr, seriesEntry_ = nullptr;
  if (!library_->Load(path)) {
    const std::string text = platform::StrFormat("Error during loadding %s !", path.c_str());
    platform::Log(platform::LogLevel::Warning, "%s (%s)", text.c_str(), library_->Error().c_str());
    if (tell) platform::MessageBox::Show(text, platform::MB_OK);
    return false;
  }
  runEntry_ = library_->Function<RunEntry>("gotic2");
  seriesEntry_ = library_->Function<SeriesEntry>("gotic2_gettide");
  if (!runEntry_ || !seriesEntry_) {
    const std::string text =
        platform::StrFormat("Error:%d during GetProcAddress() from %s !", 127, path.c_str());
    platform::Log(platform::LogLevel::Warning, "%s (%s)", text.c_str(), library_->Error().c_str());
    if (tell) platform::MessageBox::Show(text, platform::MB_OK);
    // One missing entry point makes the library unusable, so it is dropped and both pointers are
    // cleared, which TideLibraryLoaded then reports as not loaded.
    library_->Unload();
    runEntry_ = nullptr, seriesEntry_ = nullptr;
    return false;
  }
  libraryName = path;
  return true;
}

// Returns 1 on success. A null path gives 0 and leaves a loaded library in place. oceanFolder is
// not changed here, though PredictOceanTide runs the library in it.
int QZ_SolidTides::LoadTideLibrary(const char* path) {
  std::lock_guard<std::recursive_mutex> hold(SolidTidesOceanLock());
  return path && LoadQuietly(path, true) ? 1 : 0;
}

// Returns at once if a library is loaded. The setting may name the library file itself or its
// folder; without a setting the user is asked, unless ask is false, which also keeps load errors
// to the log.
bool QZ_SolidTides::EnsureTideLibrary(bool ask) {
  std::lock_guard<std::recursive_mutex> hold(SolidTidesOceanLock());
  if (TideLibraryLoaded()) return true;
  const std::string set = platform::Profile::GetString("Settings", "OceanTideProgram", "");
  std::string folder;
  if (!set.empty()) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(set, ec)) {
      if (!LoadQuietly(set, ask)) return false;
      oceanFolder = GetFolderPart(set);
      return true;
    }
    folder = set;
  } else {
    if (!ask) return false;
    folder = AskOutputFolder("Gotic root folder");
    if (folder.empty()) return false;
  }
  // PredictOceanTide puts oceanFolder directly in front of file names, so the slash is required.
  // folder cannot be empty here: both branches above rule that out.
  if (folder.back() != '/') folder += '/';
  oceanFolder = folder;
  return LoadQuietly(folder + "gotic2.dll", ask) || LoadQuietly(folder + "gotic2_2012.dll", ask);
}

// Sites that round to the same name share a station file. Longitude 139.7, latitude 35.7, kind 1
// and group 4 give g_140E36N_t1w4.txt; with preciseSite and height 0 it is
// g_13970E3570N_d0010_t1w4.txt. PredictOceanTide repeats the rounding for its station card, so a
// change here must be made there too.
std::string QZ_SolidTides::OceanCacheName(double latitude, double longitude, double height,
                                          int kind, int waveGroup, std::string* siteName) const {
  const int lonI = int(std::floor(longitude + 0.5)), latI = int(std::floor(latitude + 0.5));
  const std::string site =
      platform::StrFormat("%03d%1c%02d%1c", std::abs(lonI), lonI >= 0 ? 'E' : 'W', std::abs(latI),
                          latI >= 0 ? 'N' : 'S');
  if (siteName) *siteName = site;
  if (!preciseSite) return platform::StrFormat("g_%s_t%1dw%1d.txt", site.c_str(), kind, waveGroup);
  const int lon100 = int(std::floor(100 * longitude + 0.5));
  const int lat100 = int(std::floor(100 * latitude + 0.5));
  // Height in whole kilometres, counted down from 10: 0 m gives 10, 2000 m gives 8, and heights
  // above about 10 km stay at 0.
  const int hk = std::max(0, int(std::floor(10.5 - 0.001 * height)));
  return platform::StrFormat("g_%05d%1c%04d%1c_d%04d_t%1dw%1d.txt", std::abs(lon100),
                             lon100 >= 0 ? 'E' : 'W', std::abs(lat100), lat100 >= 0 ? 'N' : 'S', hk,
                             kind, waveGroup);
}

// With a table, the caller supplies at least 20 columns of rows values, with column 0 holding day
// offsets from instant; columns 1 to 19 are filled. Without one, a private table is used, rows and
// stepMinutes are replaced, and the phase is found as well. On false out is untouched, but some
// table columns may already be overwritten.
bool QZ_SolidTides::PredictOceanTide(double latitude, double longitude, double height,
                                     const QZ_DateTime& instant, float zone, QZ_TideRecord& out,
                                     int waveGroup, int kind, double** table, int rows,
                                     int stepMinutes) {
  std::lock_guard<std::recursive_mutex> hold(SolidTidesOceanLock());
  // The site and span are checked before any card is written.
  if (!std::isfinite(latitude) || std::fabs(latitude) > 90 || !std::isfinite(longitude) ||
      !std::isfinite(height) || (table && rows < 1)) {
    platform::Log(platform::LogLevel::Warning,
                  "ocean tides: no prediction at latitude %g, longitude %g, height %g (%d rows)",
                  latitude, longitude, height, rows);
    return false;
  }
  // Has to come before the folder is entered, because it may set oceanFolder.
  if (!EnsureTideLibrary(true)) return false;
  // The library resolves its own files (its control cards, station files
  // and ocean models) against the current folder: this thread enters the
  // library's folder for the call and returns on every way out, while the
  // process's current folder (that of the other threads) stays as it is.
  const platform::ThreadFolderScope inLibraryFolder(oceanFolder);
  if (!inLibraryFolder.Ok()) {
    platform::Log(platform::LogLevel::Warning, "ocean tides: %s", inLibraryFolder.Error().c_str());
    return false;
  }
  const bool own = table == nullptr;
  std::vector<std::vector<double>> ownColumns;
  std::vector<double*> ownTable;
  if (own) {
    rows = 180, stepMinutes = 10;
    ownColumns.assign(21, std::vector<double>(180, 0.0));
    for (auto& c : ownColumns) ownTable.push_back(c.data());
    // Row 90 is the instant itself, with 15 hours before it and nearly 15 after, enough to reach
    // the crest and trough on either side.
    for (int i = 0; i < 180; ++i) ownColumns[0][std::size_t(i)] = (i - 90) * 10.0 / 1440.0;
    table = ownTable.data();
  }
  if (rows < 1) return false;
  if (stepMinutes < 1)
    // Whole minutes of the first spacing (a hair added: 10 minutes in days
    // times 1440 may come out just below 10).
    stepMinutes = rows > 1 ? int(std::trunc((table[0][1] - table[0][0]) * 1440.0 + 1e-6)) : 1;
  if (stepMinutes < 1) stepMinutes = 1;
  const double start = JulianDayOfDateTime(instant, zone) + table[0][0];
  // One step past the last row: 180 rows of ten minutes span 30 hours, while the last row lies 29
  // h 50 min after the first.
  const double end = start + rows * double(stepMinutes) / 1440.0;
  const QZ_DateTime s = SolidTidesMinute(start), e = SolidTidesMinute(end);
  std::string site;
  const std::string cache = OceanCacheName(latitude, longitude, height, kind, waveGroup, &site);
  // Uses the rounded position of the cache name, so a station file fits whichever site in its cell
  // asked first. Without preciseSite the height is taken as 0; with it, 2000 m gives (10 - 8) *
  // 1000 = 2000.
  double lon = std::floor(longitude + 0.5), lat = std::floor(latitude + 0.5), h = 0;
  if (preciseSite) {
    lon = std::floor(100 * longitude + 0.5) * 0.01, lat = std::floor(100 * latitude + 0.5) * 0.01;
    h = (10 - std::max(0, int(std::floor(10.5 - 0.001 * height)))) * 1000.0;
  }
  std::string head = "*********************[ Mandatory Cards ]**********************\n";
  head += platform::StrFormat("STAPOSD %s, %11.6f, %10.6f, %6.1f, %3.1f\n", site.c_str(), lon, lat,
                              h, 0.0);
  head += WaveCard(waveGroup);
  std::string options = "**********************[ Option Cards ]************************\n";
  options += thirdMesh && kind != 2 ? "MESH3 ON\n" : "MESH3 OFF\n";
  options += fourthMesh && kind != 2 ? "MESH4 ON\n" : "MESH4 OFF\n";
  if (kind == 2) options += "POINTL ON\n";
  // The names passed are relative to the folder this thread has entered, while the file calls
  // around it use the full path. The text lengths go as separate arguments after both strings.
  auto run = [&](const std::string& control, const std::string& output) {
    runEntry_(control.c_str(), output.c_str(), int(control.size()), int(output.size()));
  };
  // The cache is made again when the cards it was made with (kept beside it)
  // differ, as a change of the mesh flags makes them.
  const std::string base = head + "KIND    RD,HD,GV,TL,ST,DV\n" + options + "END\n";
  const std::string cards = oceanFolder + cache + ".cards";
  // A station file with no cards beside it is taken as current; a rebuild needs cards that differ
  // or a missing file.
  bool stale = false;
  if (FileExists(oceanFolder + cache) && FileExists(cards)) {
    std::ifstream in(cards, std::ios::binary);
    std::string was((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stale = was != base;
  }
  if (stale || !FileExists(oceanFolder + cache)) {
    if (!platform::WriteFileAtomically(oceanFolder + "0_in.txt", base)) {
      platform::Log(platform::LogLevel::Warning, "ocean tides: cannot write %s0_in.txt",
                    oceanFolder.c_str());
      return false;
    }
    std::error_code gone;
    // Without the removal, an old file would pass the check after the run and hide a failure.
    std::filesystem::remove(oceanFolder + cache, gone);
    run("0_in.txt", cache);
    if (!FileExists(oceanFolder + cache)) {
      platform::Log(platform::LogLevel::Warning,
                    "ocean tides: the library made no station file %s%s", oceanFolder.c_str(),
                    cache.c_str());
      return false;
    }
    // Written once the station file is known to exist; later calls compare against it.
    platform::WriteFileAtomically(cards, base);
  }
  // One output kind of the library and where its columns go: for HD, library column 4 is copied to
  // table[17].
  struct Fetch {
    const char* kind;
    int columns[6][2];  // library column, table column
    int n;
  };
  static const Fetch kFetch[6] = {{"RD", {{2, 3}}, 1},
                                  {"HD", {{2, 2}, {3, 1}, {4, 17}}, 3},
                                  {"GV", {{2, 12}}, 1},
                                  {"TL", {{2, 13}, {3, 14}, {4, 19}}, 3},
                                  {"ST", {{2, 5}, {3, 4}, {4, 7}, {5, 18}, {6, 10}, {7, 11}}, 6},
                                  {"DV", {{2, 15}, {3, 16}}, 2}};
  const std::string predict = platform::StrFormat(
      "PREDICT %1d, %04d%02d%02d%02d%02d, %04d%02d%02d%02d%02d, %4.1f\n", kind, s.year, s.month,
      s.day, s.hour, s.minute, e.year, e.month, e.day, e.hour, e.minute, double(stepMinutes));
  std::vector<double> got(std::size_t(rows), 0.0);
  for (const Fetch& f : kFetch) {
    const std::string text = head + "KIND    " + f.kind + "\n" + options + predict + "PREXFL  " +
                             cache + "\nPREFMT  1, 1\nVERBOUS OFF\n#PREOUT  pred_out.txt\nEND\n";
    if (!platform::WriteFileAtomically(oceanFolder + "1.txt", text)) {
      platform::Log(platform::LogLevel::Warning, "ocean tides: cannot write %s1.txt",
                    oceanFolder.c_str());
      return false;
    }
    // Each kind needs a run of its own, and its columns must be fetched before the next run
    // replaces the series.
    run("1.txt", "1_out.txt");
    for (int k = 0; k < f.n; ++k) {
      int count = rows, column = f.columns[k][0];
      // Clearing first keeps values of the previous column from passing as new ones. count goes in
      // as the number wanted and is read back as the number given.
      std::fill(got.begin(), got.end(), 0.0);
      seriesEntry_(got.data(), &count, &column);
      // A library that gives fewer values than asked, or values that are not
      // numbers, failed: the table is not used.
      bool finite = true;
      for (int i = 0; i < rows; ++i) finite = finite && std::isfinite(got[std::size_t(i)]);
      if (count < rows || !finite) {
        platform::Log(platform::LogLevel::Warning,
                      "ocean tides: the library gave %d of %d values of %s column %d", count, rows,
                      f.kind, column);
        return false;
      }
      double* dst = table[f.columns[k][1]];
      for (int i = 0; i < rows; ++i) dst[i] = got[std::size_t(i)];
    }
  }
  for (int i = 0; i < rows; ++i) {
    // The sign must change before the next line reads column 16.
    table[16][i] = -table[16][i];
    table[8][i] = (std::tan(table[14][i]) - std::tan(table[16][i])) / 2;
    table[9][i] = (std::tan(table[13][i]) - std::tan(table[15][i])) / 2;
    table[6][i] = table[11][i] - table[10][i];
  }
  // Copies row 90 into out whether or not the table is the caller's own. A shorter table leaves
  // out as it was, and the result is still true.
  if (rows > 90) {
    // Table column for each entry of out.v in order; entry 0 takes column 12, the GV series.
    static const int kFrom[11] = {12, 1, 2, 3, 4, 7, 8, 5, 9, 6, 11};
    for (int f = 0; f < 11; ++f) out.v[f] = table[kFrom[f]][90];
  }
  if (own) {
    // Same phase rule as in SolidTideAt, but read from the private table: the walk to crest and
    // trough is bounded by its ends, and equal neighbours do not stop it.
    const double* u = table[3];
    const double U = u[90], Um = u[89], Up = u[91];
    double phase = 0;
    if (U > Um && U > Up) {
      phase = 0;
    } else if (U < Um && U < Up) {
      phase = -180;
    } else {
      const bool rising = U > Um && U < Up;
      double crest, trough;
      if (rising) {
        crest = u[91];
        for (int i = 92; i < rows && u[i] >= crest; ++i) crest = u[i];
        trough = u[89];
        for (int i = 88; i >= 0 && u[i] <= trough; --i) trough = u[i];
      } else {
        trough = u[91];
        for (int i = 92; i < rows && u[i] <= trough; ++i) trough = u[i];
        crest = u[89];
        for (int i = 88; i >= 0 && u[i] >= crest; --i) crest = u[i];
      }
      const double m = (crest + trough) / 2, a = (crest - trough) / 2;
      // With trough -2, crest 4 and U = 2.5, m is 1, a is 3 and c is 0.5, so the phase is +60
      // degrees when falling and -60 when rising. A flat curve gives 0.
      const double c = a != 0 ? std::clamp((U - m) / a, -1.0, 1.0) : 1.0;
      phase = (rising ? -1 : 1) * std::acos(c) * 57.29577951308232;
    }
    out.v[QZ_TideRecord::kPhase] = phase;
  }
  return true;
}
