// The solid-earth tide: calendar and time-scale pieces, the Sun and Moon
// series and the station displacement against the IERS Conventions test case,
// and the rules of the record (longitude wrap, seconds, modes, phase).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/DateTime.h"
#include "tides/SolidTides.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

double Length(const double a[3]) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

QZ_DateTime At(int y, int mo, int d, int h, int mi, float s = 0) {
  QZ_DateTime t;
  t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
  return t;
}

// The IERS Conventions (2010) test case of the displacement routine:
// station, Sun and Moon in Earth-fixed metres (given vectors, not an
// ephemeris of the instant) at 2009-04-13 00:00 UTC, and the expected
// displacement (the permanent tide not removed).
const double kStation[3] = {4075578.385, 931852.890, 4801570.154};
const double kSun[3] = {137859926952.015, 54228127881.4350, 23509422341.6960};
const double kMoon[3] = {-179996231.920342, -312468450.131567, -169288918.592160};
const double kExpected[3] = {0.07700420357108125891, 0.06304056321824967613,
                             0.05516568152597246810};
// GPS time of that UTC instant (GPS-UTC = 15 s in 2009).
const double kF = 15.0 / 86400.0;

}  // namespace

TEST(SolidTides, CalendarAndTimeScaleTables) {
  struct {
    int y, mo, d, h, mi, mjd;
    double f;
  } dates[] = {
      {2009, 4, 13, 0, 0, 54934, 0.0},
      {2000, 1, 1, 12, 0, 51544, 0.5},
      {1858, 11, 17, 0, 0, 0, 0.0},
      {1900, 3, 1, 6, 0, 15079, 0.25},
      {2024, 2, 29, 23, 59, 60369, 1439.0 / 1440.0},
  };
  for (const auto& c : dates) {
    int mjd;
    double f;
    QZ_SolidTides::CivilToMjd(c.y, c.mo, c.d, c.h, c.mi, mjd, f);
    EXPECT_EQ(mjd, c.mjd) << c.y << "-" << c.mo << "-" << c.d;
    EXPECT_NEAR(f, c.f, 1e-9) << c.y << "-" << c.mo << "-" << c.d;
  }
  struct {
    int mjd;
    double sec;
    int leap;
  } leaps[] = {
      {44785, 0, 0},
      {44786, 0, 1},
      {53735, 86399, 13},
      {53735, 86400, 14},
      {54832, 0, 15},
      {54832, -1, 14},
      {44239, 0, 0},
      {54831, 2 * 86400.0 + 5, 15},
      // The leap seconds after 2009: 2012-07-01, 2015-07-01, 2017-01-01.
      {56108, 0, 15},
      {56109, 0, 16},
      {57204, 0, 17},
      {57753, 0, 17},
      {57754, 0, 18},
      {60000, 0, 18},
  };
  for (const auto& c : leaps)
    EXPECT_EQ(QZ_SolidTides::GpsMinusUtc(c.mjd, c.sec), c.leap) << c.mjd << " " << c.sec;
  // Mean sidereal time at J2000.0: 18h 41m 50.54841 s = 280.46061837504 deg.
  EXPECT_NEAR(QZ_SolidTides::GreenwichHourAngle(51544, 43200.0), 280.46061837504 * kDeg, 1e-12);
  // One solar day later the angle has gained 0.9856473662862 deg.
  EXPECT_NEAR(QZ_SolidTides::GreenwichHourAngle(51545, 43200.0),
              (280.46061837504 + 0.9856473662862) * kDeg, 1e-10);
}

// Right ascension and declination (degrees) and distance (km) of an
// Earth-fixed vector at 0h TT of a day, the Earth's rotation undone.
static void RaDec(int mjd, bool moon, double& ra, double& dec, double& km) {
  const double f = -51.184 / 86400.0;  // GPS time of 0h TT
  double v[3];
  if (moon)
    QZ_SolidTides::MoonPosition(mjd, f, v);
  else
    QZ_SolidTides::SunPosition(mjd, f, v);
  const double utc = f * 86400.0 - QZ_SolidTides::GpsMinusUtc(mjd, f * 86400.0);
  const double g = QZ_SolidTides::GreenwichHourAngle(mjd, utc);
  const double x = v[0] * std::cos(g) - v[1] * std::sin(g);
  const double y = v[1] * std::cos(g) + v[0] * std::sin(g);
  km = Length(v) / 1000.0;
  ra = std::atan2(y, x) / kDeg;
  if (ra < 0) ra += 360.0;
  dec = std::asin(v[2] / Length(v)) / kDeg;
}

TEST(SolidTides, SunMoonAndDisplacementMatchPublishedValues) {
  // Meeus, Astronomical Algorithms (2nd ed.), examples 25.a and 47.a: the
  // Sun on 1992 October 13.0 TD (apparent RA 198.38083, dec -7.78507,
  // 0.99766 AU) and the Moon on 1992 April 12.0 TD (RA 134.688470, dec
  // 13.768368, 368409.7 km). The short series: within 0.03 deg.
  double ra, dec, km;
  RaDec(48908, false, ra, dec, km);
  EXPECT_NEAR(ra, 198.38083, 0.03);
  EXPECT_NEAR(dec, -7.78507, 0.03);
  EXPECT_NEAR(km / (0.99766 * 149597870.7), 1.0, 2e-5);
  RaDec(48724, true, ra, dec, km);
  EXPECT_NEAR(ra, 134.688470, 0.03);
  EXPECT_NEAR(dec, 13.768368, 0.03);
  EXPECT_NEAR(km / 368409.7, 1.0, 5e-4);

  int mjd;
  double f;
  QZ_SolidTides::CivilToMjd(2009, 4, 13, 0, 0, mjd, f);
  // With the test case's own Sun and Moon the displacement agrees to 0.3 mm:
  // the frequency corrections here count centuries from MJD 51544 and hours
  // in TT, the test routine from J2000 and in UTC (sub-millimetre terms).
  double d[3];
  QZ_SolidTides::StationDisplacement(kStation, mjd, kF, kSun, kMoon, d, false);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(d[i], kExpected[i], 3e-4) << i;

  // The permanent part taken out: radial -sqrt(5/4pi) h2 0.3146 P2(sin phi)
  // and its north companion, about 4 cm at this latitude.
  double p[3];
  QZ_SolidTides::StationDisplacement(kStation, mjd, kF, kSun, kMoon, p, true);
  const double r = Length(kStation);
  const double sphi = kStation[2] / r, cphi = std::sqrt(1 - sphi * sphi);
  const double h2 = 0.6078 - 0.0006 * (1 - 1.5 * cphi * cphi);
  const double l2 = 0.0847 + 0.0002 * (1 - 1.5 * cphi * cphi);
  const double c = std::sqrt(5.0 / (4.0 * 3.14159265358979323846));
  const double dr = -c * h2 * 0.3146 * (1.5 * sphi * sphi - 0.5);
  const double dn = -c * l2 * 0.3146 * 3 * cphi * sphi;
  double radial = 0, north = 0;
  const double up[3] = {kStation[0] / r, kStation[1] / r, sphi};
  const double cl = kStation[0] / (r * cphi), sl = kStation[1] / (r * cphi);
  const double nv[3] = {-sphi * cl, -sphi * sl, cphi};
  for (int i = 0; i < 3; ++i) {
    radial += (d[i] - p[i]) * up[i];
    north += (d[i] - p[i]) * nv[i];
  }
  EXPECT_NEAR(radial, dr, 1e-12);
  EXPECT_NEAR(north, dn, 1e-12);

  // Local components of a purely radial displacement: all up.
  double e, n, u;
  const double lat = std::asin(sphi), lon = std::atan2(kStation[1], kStation[0]);
  const double radialOnly[3] = {0.1 * up[0], 0.1 * up[1], 0.1 * up[2]};
  QZ_SolidTides::CartesianToLocal(lat, lon, radialOnly, e, n, u);
  EXPECT_NEAR(e, 0, 1e-15);
  EXPECT_NEAR(n, 0, 1e-15);
  EXPECT_NEAR(u, 0.1, 1e-15);
}

TEST(SolidTides, RecordRulesForLongitudeSecondsAndModes) {
  QZ_SolidTides tides;
  QZ_TideRecord a, b;
  tides.SolidTideAt(35.0, -45.0, 0.0, At(2011, 3, 11, 14, 46), 9.0f, a, 1);
  tides.SolidTideAt(35.0, 315.0, 0.0, At(2011, 3, 11, 14, 46), 9.0f, b, 1);
  for (int i = 0; i < 17; ++i) EXPECT_NEAR(a.v[i], b.v[i], 1e-12) << i;
  EXPECT_EQ(tides.dayNumber, 55631);  // 2011-03-11 05:46 UT

  // The displacement is taken to the minute.
  QZ_TideRecord s;
  tides.SolidTideAt(35.0, -45.0, 0.0, At(2011, 3, 11, 14, 46, 42.5f), 9.0f, s, 0);
  for (int i = 1; i <= 3; ++i) EXPECT_DOUBLE_EQ(s.v[i], a.v[i]) << i;

  // The zone: the same universal instant from two zones.
  QZ_TideRecord z;
  tides.SolidTideAt(35.0, -45.0, 0.0, At(2011, 3, 11, 5, 46), 0.0f, z, 0);
  for (int i = 1; i <= 3; ++i) EXPECT_DOUBLE_EQ(z.v[i], a.v[i]) << i;

  // Modes: fields a mode does not compute keep the caller's contents.
  struct {
    int mode;
    bool shear, phase;
  } modes[] = {{0, false, false}, {1, true, false}, {2, true, true}};
  for (const auto& m : modes) {
    QZ_TideRecord r;
    for (double& v : r.v) v = 77.0;
    tides.SolidTideAt(-20.0, 170.0, 100.0, At(2015, 7, 1, 3, 0), 0.0f, r, m.mode);
    EXPECT_NE(r.v[QZ_TideRecord::kUp], 77.0);
    EXPECT_EQ(r.v[QZ_TideRecord::kExy] != 77.0, m.shear) << m.mode;
    EXPECT_NE(r.v[QZ_TideRecord::kTiltEW], 77.0);  // potential model, then differences
    EXPECT_EQ(r.v[QZ_TideRecord::kPhase] != 77.0, m.phase) << m.mode;
    EXPECT_EQ(r.v[QZ_TideRecord::kRate] != 77.0, m.phase) << m.mode;
    EXPECT_NE(r.v[QZ_TideRecord::kGravity], 77.0);  // every mode
    EXPECT_EQ(r.v[13], 77.0);                       // spare fields never written
    EXPECT_EQ(r.v[14], 77.0);
    const double areal = r.v[QZ_TideRecord::kEew] + r.v[QZ_TideRecord::kEns];
    EXPECT_DOUBLE_EQ(r.v[QZ_TideRecord::kVolumetric], 0.6122 * areal);
    EXPECT_DOUBLE_EQ(r.v[QZ_TideRecord::kEzz], 0.6122 * areal - areal);
    // Sizes: the body tide stays within half a metre up and 20 cm sideways;
    // tilts and strains of order 1e-7.
    EXPECT_LT(std::fabs(r.v[QZ_TideRecord::kUp]), 0.5);
    EXPECT_LT(std::fabs(r.v[QZ_TideRecord::kEast]), 0.2);
    if (m.shear) {
      EXPECT_LT(std::fabs(r.v[QZ_TideRecord::kExy]), 1e-6);
      EXPECT_LT(std::fabs(r.v[QZ_TideRecord::kTiltNS]), 1e-6);
      EXPECT_GT(std::fabs(r.v[QZ_TideRecord::kTiltNS]) + std::fabs(r.v[QZ_TideRecord::kTiltEW]),
                1e-10);
    }
  }
}

TEST(SolidTides, PhaseIsZeroAtCrestsMinus180AtTroughsAndSignedByTheSlope) {
  QZ_SolidTides tides;
  // The vertical displacement minute by minute over two days at one site.
  const int n = 2 * 1440;
  std::vector<double> u(n);
  for (int k = 0; k < n; ++k) {
    QZ_TideRecord r;
    tides.SolidTideAt(35.7, 139.7, 0.0, At(2020, 1, 10, 0, 0 + k), 0.0f, r, 0);
    u[std::size_t(k)] = r.v[QZ_TideRecord::kUp];
  }
  int crests = 0, troughs = 0, checked = 0;
  for (int k = 20; k < n - 20; ++k) {
    const double a = u[std::size_t(k - 10)], b = u[std::size_t(k)], c = u[std::size_t(k + 10)];
    QZ_TideRecord r;
    const bool crest = b > a && b > c, trough = b < a && b < c;
    const bool local = crest && b >= u[std::size_t(k - 1)] && b >= u[std::size_t(k + 1)];
    const bool lowest = trough && b <= u[std::size_t(k - 1)] && b <= u[std::size_t(k + 1)];
    if (!(local || lowest || k % 97 == 0)) continue;
    tides.SolidTideAt(35.7, 139.7, 0.0, At(2020, 1, 10, 0, k), 0.0f, r, 2);
    const double phase = r.v[QZ_TideRecord::kPhase];
    EXPECT_NEAR(r.v[QZ_TideRecord::kRate], (c - a) * 3.0, 1e-9) << k;
    if (local) {
      EXPECT_EQ(phase, 0.0) << k;
      ++crests;
    } else if (lowest) {
      EXPECT_EQ(phase, -180.0) << k;
      ++troughs;
    } else if (!crest && !trough) {
      // Rising: negative; falling: positive; within the half cycle.
      if (b > a && b < c)
        EXPECT_LT(phase, 0.0) << k;
      else
        EXPECT_GT(phase, 0.0) << k;
      EXPECT_LE(std::fabs(phase), 180.0) << k;
      ++checked;
    }
  }
  // A mostly semidiurnal site: about four crests and four troughs in two days.
  EXPECT_GE(crests, 3);
  EXPECT_GE(troughs, 3);
  EXPECT_GE(checked, 20);
}

// Gravity of the tidal-potential model against the equilibrium degree-2
// tide computed here from the other Sun and Moon series: 2 GM r / R^3 P2(cos
// psi) times the gravimetric factor 1 + h2 - 1.5 k2 = 1.1554. Over a day the
// two agree to the degree-3 lunar terms (under 3 % of the range); the
// permanent part cancels in differences.
TEST(SolidTides, GravityFollowsTheEquilibriumTideOfTheMoonAndSun) {
  const double gmMoon = 4.902800e12, gmSun = 1.32712440018e20;
  const double lat = 35.7, lon = 139.7;
  double station[3];
  QZ_SolidTides::GeodeticToCartesian(lat * kDeg, lon * kDeg, 0, station);
  const double r = Length(station);
  auto equilibrium = [&](int hour) {
    int mjd;
    double f;
    QZ_SolidTides::CivilToMjd(2020, 3, 9, hour, 0, mjd, f);
    double sun[3], moon[3];
    QZ_SolidTides::SunPosition(mjd, f, sun);
    QZ_SolidTides::MoonPosition(mjd, f, moon);
    double g = 0;
    for (const auto& [b, gm] : {std::pair<const double*, double>{sun, gmSun}, {moon, gmMoon}}) {
      const double R = Length(b);
      const double cpsi = (b[0] * station[0] + b[1] * station[1] + b[2] * station[2]) / (R * r);
      g += 2 * gm * r / (R * R * R) * (1.5 * cpsi * cpsi - 0.5);
    }
    return 1.1554 * g;
  };
  std::vector<double> ours, theirs;
  for (int h = 0; h < 25; ++h) {
    double gravity, tilt[2], strain[2];
    QZ_SolidTides::GravityTiltStrain(lat, lon, 0, At(2020, 3, 9, h, 0), 0.0f, gravity, tilt,
                                     strain);
    ours.push_back(gravity);
    theirs.push_back(equilibrium(h));
    EXPECT_LT(std::fabs(tilt[0]) + std::fabs(tilt[1]), 1e-6);
    EXPECT_LT(std::fabs(strain[0]) + std::fabs(strain[1]), 1e-6);
  }
  const auto [lo, hi] = std::minmax_element(theirs.begin(), theirs.end());
  const double range = *hi - *lo;
  EXPECT_GT(range, 1e-6);  // near spring tide: over 100 microgal
  for (int h = 1; h < 25; ++h)
    EXPECT_NEAR(ours[std::size_t(h)] - ours[0], theirs[std::size_t(h)] - theirs[0], 0.03 * range)
        << h;

  // The Moon at the zenith: upward, about 1.3e-6 m/s^2 for the Moon alone at
  // its mean distance; this is the full Moon of 2020-03-09 near perigee
  // (+24 %) with the Sun at the nadir (+0.5e-6), less the permanent part.
  int mjd;
  double f;
  QZ_SolidTides::CivilToMjd(2020, 3, 9, 12, 0, mjd, f);
  double moon[3];
  QZ_SolidTides::MoonPosition(mjd, f, moon);
  const double mlat = std::asin(moon[2] / Length(moon)) / kDeg;
  const double mlon = std::atan2(moon[1], moon[0]) / kDeg;
  double gravity, tilt[2], strain[2];
  QZ_SolidTides::GravityTiltStrain(mlat, mlon, 0, At(2020, 3, 9, 12, 0), 0.0f, gravity, tilt,
                                   strain);
  EXPECT_GT(gravity, 1.5e-6);
  EXPECT_LT(gravity, 2.3e-6);
}

// Inputs outside the domain give an answer (or 0 and an untouched record)
// without hanging: the phase searches are bounded.
TEST(SolidTides, OutOfDomainInputsReturnPromptly) {
  QZ_SolidTides tides;
  const double nan = std::nan("");
  struct {
    double lat, lon, h;
    QZ_DateTime t;
    int result;
  } cases[] = {
      {90, 0, 0, At(2000, 1, 1, 0, 0), 1},        {-90, 0, 0, At(2000, 1, 1, 0, 0), 1},
      {nan, 0, 0, At(2000, 1, 1, 0, 0), 0},       {0, nan, 0, At(2000, 1, 1, 0, 0), 0},
      {0, 0, nan, At(2000, 1, 1, 0, 0), 0},       {0, 0, 0, At(2000000000, 1, 1, 0, 0), 0},
      {0, 720, 1e5, At(1000, 13, 40, 30, 99), 1}, {10, 10, 0, At(-4000, 1, 1, 0, 0), 1},
  };
  for (const auto& c : cases) {
    QZ_TideRecord r;
    r.v[QZ_TideRecord::kPhase] = 5.0;
    EXPECT_EQ(tides.SolidTideAt(c.lat, c.lon, c.h, c.t, 0.0f, r, 2), c.result) << c.lat;
    if (c.result == 0) EXPECT_EQ(r.v[QZ_TideRecord::kPhase], 5.0);
  }
}
