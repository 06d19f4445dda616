// Gravity, tilts and horizontal strains of the solid-earth tide from the
// tidal potential: lunar and solar series counted from 1900, the potential to
// degree 4 for the Moon and 2 for the Sun, Love and Shida numbers per degree,
// the permanent degree-2 parts taken out.
#include <cmath>

#include "core/DateTime.h"
#include "tides/SolidTides.h"
#include "tides/TidalPotential.h"

namespace {

constexpr double kA = 6378140.0;       // ellipsoid of this model
constexpr double kF = 0.00335281;      // flattening
constexpr double kM = 0.00344978;      // centrifugal / gravitational at the equator
constexpr double kGMa2 = 9.798277692;  // GM / a^2
constexpr double kGE = 9.79828;        // scales the potential
constexpr double kGR = 9.82022;        // divides the strain
// The index is the degree n. Entries 0 and 1 are zero because the sums start at degree 2. A higher
// degree needs a further entry in all three arrays and in P, P1 and P2, besides a larger maxDegree
// in TidalResponse.
constexpr double kH[5] = {0, 0, 0.6114, 0.2891, 0.175};
constexpr double kK[5] = {0, 0, 0.304, 0.09421, 0.043};
constexpr double kL[5] = {0, 0, 0.0832, 0.0145, 0.0103};

// The factor for gravity, called with n of 2 or more since it divides by n. Degree 2 gives 1 +
// 0.6114 - 1.5 * 0.304 = 1.1554.
double Delta(int n) { return 1.0 + 2.0 * kH[n] / n - (n + 1) * kK[n] / n; }
// The factor for the horizontal pull and the tilts; degree 2 gives 1 + 0.304 - 0.6114 = 0.6926.
double Gamma(int n) { return 1.0 + kK[n] - kH[n]; }

}  // namespace

// Longitude enters only through its sine and cosine, so 190 and -170 degrees give the same
// station. Latitude is turned from geodetic to geocentric here, and TidalResponse needs the
// difference again to turn its results back to the ellipsoid's vertical.
QZ_TidalStation TidalStationTerms(double latitude, double longitude, double height) {
  const double deg = 0.01745329252;
  const double phi = latitude * deg, lam = longitude * deg;
  QZ_TidalStation st;
  st.cosLon = std::cos(lam), st.sinLon = std::sin(lam);
  // A series in the flattening, zero at the equator and largest near 45 degrees, where it is
  // 0.00335281 * 1.001676 = 0.003358 rad, about 0.19 degrees.
  const double dphi = kF * (1 + kF / 2) * std::sin(2 * phi) - kF * kF / 2 * std::sin(4 * phi);
  const double theta = 1.5707963267949 - (phi - dphi);
  const double c = std::cos(theta), s = std::sin(theta);
  st.cosColat = c, st.sinColat = s, st.latitudeDifference = dphi;
  // Runs from 1 at the equator (c = 0) to 1 - kF = 0.99664719 at a pole (s = 0).
  st.rho = 1 - kF * c * c * (1 + 1.5 * kF * s * s);
  const double g0 = kGMa2 * (1 + kF - 1.5 * kM + kF * (kF - 1.9285714285714286 * kM) +
                             (2.5 * kM - kF - kF * (kF - 2.7857142857142856 * kM)) * c * c -
                             kF / 2 * (7 * kF - 15 * kM) * c * c * s * s);
  // Linear in height: at the equator 1000 m lower gravity by about 0.0031 m/s^2. Height enters
  // only here; rho stays on the ellipsoid, so the tidal potential itself does not change with it.
  st.gravity = g0 - g0 * 2 * height * (1 + kF + kM - 2 * kF * c * c) / kA;
  return st;
}

// T and dT must belong together: dT is taken out of T again to recover universal time, which sets
// the Earth's rotation. A dT that differs from the one inside T by one second turns the Earth by
// 15 arc seconds.
QZ_TidalBodies TidalEphemeris(double T, double dT) {
  const double T2 = T * T;
  // Undoes the caller's T = (hours + 12 + dT / 3600) / 876600, where 876600 is the hours in a
  // Julian century, and keeps the hour of the day. Before 1900 the result is negative, which is
  // harmless because it is used only inside sines and cosines.
  const double hUT = std::fmod(876600.0 * T - 12 - dT / 3600.0, 24.0);
  const double eps = 0.409319747 - 0.0002271107 * T;
  const double turn20 = 62.8318530717958;
  double hS = 4.881627982482 + 628.3319508731 * T + 5.23598775578e-6 * T2;
  // The inner fmod may be negative, so ten turns are added and the remainder taken again, giving 0
  // to 20 pi. Dropping whole turns changes nothing below, as the angle is used only in whole
  // multiples inside sines and cosines.
  hS = std::fmod(std::fmod(hS, turn20) + turn20, turn20);
  const double pS = 4.908229466993 + 0.0300052641669 * T + 7.90246300201e-6 * T2;
  const double e = 0.01675104 - 4.18e-5 * T - 1.26e-7 * T2;
  const double M = hS - pS;
  // The sidereal angle at Greenwich: 15 degrees per hour from noon plus the Sun's mean longitude.
  // At hUT = 12 it equals hS.
  const double chi = (hUT - 12) * 0.2617993877971 + hS;
  QZ_TidalBodies out;
  {
    const double lS = hS + e * std::sin(M) * (2 + 2.5 * e * std::cos(M));
    QZ_TidalBody& b = out.body[1];
    b.sinDec = std::sin(eps) * std::sin(lS);
    b.cosDec = std::sqrt(1 - b.sinDec * b.sinDec);
    const double alpha = std::atan2(std::cos(eps) * std::sin(lS), std::cos(lS));
    const double cm = std::cos(M), sm = std::sin(M);
    // The product (cm - sm) * (cm + sm) is cos(2M). At M = 0 and e = 0.01675 the distance is 1 /
    // 1.01703 = 0.9833 of the mean.
    b.distance = 1.0 / (1 + e * (cm + e * (cm - sm) * (cm + sm)));
    b.sinHa = std::sin(alpha - chi), b.cosHa = std::cos(alpha - chi);
  }
  {
    const double sM = 4.7199666 + 8399.7091449 * T - 1.98e-5 * T2;
    const double p = 5.83515154 + 71.01804120839 * T - 0.000180205 * T2;
    const double N = 4.523601515 - 33.75714624 * T + 3.626406335e-5 * T2;
    // The four arguments of the lunar series. D needs hS from the solar part above, and lp is the
    // solar anomaly M, so both bodies rest on the same T.
    const double l = sM - p, lp = M, F = sM - N, D = sM - hS;
    using std::cos;
    using std::sin;
    const double lM = sM + 0.10976 * sin(l) - 0.02224 * sin(l - 2 * D) + 0.01149 * sin(2 * D) +
                      0.00373 * sin(2 * l) - 0.00324 * sin(lp) - 0.002 * sin(2 * F) -
                      0.00103 * sin(2 * l - 2 * D) - 0.001 * sin(l + lp - 2 * D) +
                      0.00093 * sin(l + 2 * D) - 0.0008 * sin(lp - 2 * D) + 0.00072 * sin(l - lp) -
                      0.00061 * sin(D) - 0.00053 * sin(l + lp);
    const double beta = 0.0895 * sin(F) + 0.0049 * sin(l + F) - 0.00485 * sin(F - l) -
                        0.00303 * sin(F - 2 * D) + 0.00097 * sin(2 * D + F - l) -
                        0.00081 * sin(l + F - 2 * D) + 0.00057 * sin(F + 2 * D);
    // In arc seconds, while the longitude and latitude series above are in radians. It grows as
    // the Moon comes nearer, the opposite of the Sun's distance, and TidalResponse treats the two
    // differently for that reason.
    const double parallax = 3422.45 + 186.54 * cos(l) + 34.31 * cos(l - 2 * D) +
                            28.23 * cos(2 * D) + 10.17 * cos(2 * l) + 3.09 * cos(l + 2 * D) +
                            1.92 * cos(lp - 2 * D) + 1.44 * cos(l + lp - 2 * D) +
                            1.15 * cos(l - lp) - 0.98 * cos(D) - 0.95 * cos(l + lp) -
                            0.71 * cos(l - 2 * F) + 0.62 * cos(3 * l) + 0.60 * cos(l - 4 * D);
    QZ_TidalBody& b = out.body[0];
    b.sinDec = cos(eps) * sin(beta) + sin(eps) * cos(beta) * sin(lM);
    b.cosDec = std::sqrt(1 - b.sinDec * b.sinDec);
    const double alpha =
        std::atan2(cos(beta) * sin(lM) * cos(eps) - sin(beta) * sin(eps), cos(beta) * cos(lM));
    b.distance = parallax;
    b.sinHa = sin(alpha - chi), b.cosHa = cos(alpha - chi);
  }
  return out;
}

// Sums the potential and its derivatives over both bodies, then subtracts the permanent parts once
// after the loop, since they depend on the station alone. The index j must match the order in
// QZ_TidalBodies, Moon first.
QZ_TidalResponse TidalResponse(const QZ_TidalStation& st, const QZ_TidalBodies& bodies) {
  const double c = st.cosColat, s = st.sinColat, cl = st.cosLon, sl = st.sinLon;
  const double rho = st.rho, g = st.gravity, dphi = st.latitudeDifference;
  const double r = rho * kA;
  const double radiusRatio[2] = {0.016592496, 4.2635233e-05};
  const double massRadius[2] = {78451.25, 2123576200000.0};
  const int maxDegree[2] = {4, 2};
  const double az[2][2] = {{1, 0}, {0, 1}};  // cos, sin of azimuths 0 and 90 deg
  double G = 0, Gh = 0, tau[2] = {0, 0}, V[2] = {0, 0}, Ett = 0, Ell = 0, Etl = 0;
  for (int j = 0; j < 2; ++j) {
    const QZ_TidalBody& b = bodies.body[j];
    // Brings both distances to one sense: q above 1 means nearer than the mean. Degree n grows
    // with q to the power n + 1, so a Moon with q = 1.07 gives a degree-2 tide 1.07^3 = 1.225
    // times the mean one.
    const double q = j == 0 ? b.distance / 3422.45 : 1.0 / b.distance;
    const double x = rho * radiusRatio[j] * q;
    const double K = massRadius[j] * radiusRatio[j] * q;
    // The body's angle is right ascension minus Greenwich sidereal angle, so longitude minus that
    // angle is the local hour angle. Z is then the cosine of the zenith distance, and Zt, Zl and
    // the rest are its derivatives by colatitude and longitude.
    const double cosH = cl * b.cosHa + sl * b.sinHa;
    const double sinH = sl * b.cosHa - cl * b.sinHa;
    const double Z = c * b.sinDec + s * b.cosDec * cosH;
    const double Zt = -s * b.sinDec + c * b.cosDec * cosH, Ztt = -Z;
    const double Zl = -s * b.cosDec * sinH, Zll = -s * b.cosDec * cosH;
    const double Ztl = -c * b.cosDec * sinH;
    double P[5], P1[5], P2[5];
    // Legendre polynomials in Z with first and second derivatives. At Z = 1 the polynomials are
    // all 1, the first derivatives 3, 6, 10 and the second 3, 15, 45, a quick test after a change.
    P[2] = (3 * Z * Z - 1) / 2, P1[2] = 3 * Z, P2[2] = 3;
    P[3] = Z * (5 * Z * Z - 3) / 2, P1[3] = 1.5 * (5 * Z * Z - 1), P2[3] = 15 * Z;
    P[4] = (7 * Z * P[3] - 3 * P[2]) / 4, P1[4] = (7 * (P[3] + Z * P1[3]) - 3 * P1[2]) / 4;
    P2[4] = 7.5 * (7 * Z * Z - 1);
    double Tn = K * x;
    double T2n = 0;
    for (int n = 2; n <= maxDegree[j]; ++n) {
      // Tn starts one power of x short, so this multiplication must come before any use: at n = 2
      // it holds K * x * x.
      Tn *= x;
      if (n == 2) T2n = Tn;
      G += n * Delta(n) * Tn * P[n] * kGE / r;
      Gh += -Gamma(n) * Tn * P1[n] * kGE * Zt / r;
      for (int k = 0; k < 2; ++k)
        tau[k] -= Gamma(n) * Tn * P1[n] * (Zt * az[k][0] - Zl * az[k][1] / s) / r;
      Ett += Tn * (kL[n] * (P2[n] * Zt * Zt + P1[n] * Ztt) + kH[n] * P[n]);
      Ell += Tn * (kL[n] * (P1[n] * Zt * c / s + (P2[n] * Zl * Zl + P1[n] * Zll) / (s * s)) +
                   kH[n] * P[n]);
      Etl += Tn * kL[n] * (P2[n] * Zl * Zt + P1[n] * Ztl - c * P1[n] * Zl / s) * 2 / s;
    }
    // Only the degree-2 radial term is kept; it corrects the tilt for the angle between the
    // geocentric and geodetic verticals.
    for (int k = 0; k < 2; ++k) V[k] += 2 * Delta(2) * T2n * P[2] / r;
  }
  const double Gp = -3.0481e-7 * (3 * c * c - 1) * Delta(2) * rho;
  const double Q = -9.1445e-7 * c * s * Gamma(2) * rho / g;
  const double St = -1.555e-8 * ((3 * c * c - 1) * kH[2] - 6 * kL[2] * (2 * c * c - 1));
  const double Sl = -1.555e-8 * ((3 * c * c - 1) * kH[2] - 6 * kL[2] * c * c);
  QZ_TidalResponse out;
  out.gravity = G + Gh * dphi - Gp;
  for (int k = 0; k < 2; ++k) {
    const double ca = az[k][0], sa = az[k][1];
    // That angle lies in the meridian, so both corrections carry ca and vanish at azimuth 90.
    out.tilt[k] = kGE / g * tau[k] - V[k] * dphi * ca - Q * ca;
    // At azimuths 0 and 90 sa * ca is zero, so Etl adds nothing: the first strain is Ett and the
    // second Ell. Etl would count for any oblique azimuth put into az.
    out.strain[k] = (Ell * sa * sa - Etl * sa * ca + Ett * ca * ca) * (kGE / kGR) / r -
                    St * ca * ca - Sl * sa * sa;
  }
  return out;
}

void QZ_SolidTides::GravityTiltStrain(double latitude, double longitude, double height,
                                      const QZ_DateTime& instant, float zone, double& gravity,
                                      double tilt[2], double strain[2]) {
  // Hours since 1900 in universal time and the calendar year; ephemeris
  // time in centuries from 1899-12-31 12:00.
  const double jd = JulianDayOfDateTime(instant, zone);
  // Only the year is read from ut, and it must be the universal-time year, which can differ from
  // the local one around New Year.
  QZ_DateTime ut;
  JulianDayToDateTime(jd, ut, 0.0f);
  const double hours = (jd - JulianDayOfDate(1900, 1, 1, 0, 0, 0, 0.0f)) * 24.0;
  const QZ_TidalStation station = TidalStationTerms(latitude, longitude, height);
  // A straight line of one second per year: 2000 gives 100 + 41.184 - 70 = 71.184 s.
  const double dT = (ut.year - 1900) + 41.184 - 70.0;
  const double T = (hours + 12 + dT / 3600.0) / 876600.0;
  const QZ_TidalResponse res = TidalResponse(station, TidalEphemeris(T, dT));
  gravity = res.gravity;
  for (int k = 0; k < 2; ++k) tilt[k] = res.tilt[k], strain[k] = res.strain[k];
}

void QZ_SolidTides::GravityTiltStrain(double latitude, double longitude, double height,
                                      QZ_DateTime instant, float zone, QZ_TideRecord& out) {
  double gravity, tilt[2], strain[2];
  GravityTiltStrain(latitude, longitude, height, instant, zone, gravity, tilt, strain);
  // Replaces the whole record, so a caller that holds other fields must keep them elsewhere and
  // merge them afterwards.
  out = QZ_TideRecord{};
  out.v[QZ_TideRecord::kGravity] = gravity;
  out.v[QZ_TideRecord::kEns] = strain[0];
  out.v[QZ_TideRecord::kEew] = strain[1];
  out.v[QZ_TideRecord::kTiltNS] = -tilt[0];
  out.v[QZ_TideRecord::kTiltEW] = -tilt[1];
}
