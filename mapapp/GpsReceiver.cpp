/*
 * Turns the text records of a GPS receiver into satellite positions, position tables and live
 * fixes. On the log side, ParseLine stores a record in the shared members ephemeris and epoch, and
 * the two log readers act once the time stamps of different record kinds agree.
 * CheckSatellitePositions then computes satellite positions from the decoded orbits, while
 * ReadPositionLog estimates the receiver position, starting from the previous estimate. On the
 * live side, Open must succeed first; ReadFixes then passes bytes from the link to TakeBytes,
 * which joins them in pending_, cuts out sentences and has ParseGga turn them into fixes. Day
 * count, pending bytes and counters persist between calls.
 */
#include "mapapp/GpsReceiver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"

namespace {

// SI units throughout: metres per second for the speed of light, m^3/s^2 for the gravitational
// parameter, radians per second for the Earth's rotation, seconds for the week. The orbit formulas
// below rely on this.
constexpr double kGpsRecC = 299792458.0;
constexpr double kGpsRecMu = 3.986005e14;
constexpr double kGpsRecOmegaE = 0.000072921151467;
constexpr double kGpsRecHalfWeek = 302400.0;
constexpr double kGpsRecWeek = 604800.0;
constexpr double kGpsRecPi = 3.141592653589793;

// Word w (from 1) of a subframe: six hexadecimal digits, 24 bits.
unsigned long GpsRecWord(const char* s, int w) {
  // The string must hold at least 6 w characters, since its length is not checked here. A
  // character that is no hexadecimal digit counts as 0.
  unsigned long v = 0;
  for (int i = 0; i < 6; ++i) {
    const char c = s[(w - 1) * 6 + i];
    int d = 0;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    v = v << 4 | unsigned(d);
  }
  return v;
}

// Bits first..last (from 1, the most significant of the 24) of word w.
unsigned long GpsRecBits(const char* s, int w, int first, int last) {
  // For bits 1 to 8 the word is shifted right by 16 and masked with 0xFF; for bits 9 to 24 it is
  // not shifted and the mask is 0xFFFF.
  const int n = last - first + 1;
  return GpsRecWord(s, w) >> (24 - last) & ((1UL << n) - 1);
}

// Bits 17-24 of word w, then word w + 1: 32 bits.
unsigned long GpsRecSplit(const char* s, int w) {
  // With word w = 0x1234AB and the next word 0xCDEF01 the result is 0xABCDEF01.
  return (GpsRecWord(s, w) & 0xFFUL) << 24 | GpsRecWord(s, w + 1);
}

// Reads v as a two's complement number of the given width: with 8 bits, 255 is at least 128 and
// becomes 255 - 256 = -1 before scaling. The subtraction uses 1ULL because a width of 32 would
// overflow the shift where unsigned long has 32 bits.
double GpsRecSigned(unsigned long v, int bits, double scale) {
  double d = double(v);
  if (v >= (1UL << (bits - 1))) d -= double(1ULL << bits);
  return d * scale;
}

// Comma fields of a line after its kind; the last may end at '*'.
std::vector<std::string> GpsRecFields(const char* line) {
  // Index 0 is the field after the kind, and empty fields keep their place: "$X,1,,3*7F" gives
  // "1", "" and "3". A line without a comma gives an empty list.
  std::vector<std::string> out;
  const char* p = std::strchr(line, ',');
  while (p) {
    ++p;
    const char* end = p;
    while (*end && *end != ',' && *end != '*' && *end != '\r' && *end != '\n') ++end;
    out.emplace_back(p, end);
    p = *end == ',' ? end : nullptr;
  }
  return out;
}

// A missing field, text that is no number, and an infinite or NaN value all give 0, so callers
// cannot tell them from a real 0.
double GpsRecNumber(const std::vector<std::string>& f, std::size_t i) {
  if (i >= f.size()) return 0;
  const double v = std::strtod(f[i].c_str(), nullptr);
  return std::isfinite(v) ? v : 0;
}

// The range test comes before the cast because converting a double that does not fit an int is
// undefined. Fractions are cut off towards zero.
int GpsRecInteger(const std::vector<std::string>& f, std::size_t i) {
  const double v = GpsRecNumber(f, i);
  return v > -2e9 && v < 2e9 ? int(v) : 0;
}

// A PRN kept as a double ($SVDA) as an integer; 0 when out of any range.
int GpsRecPrn(double prn) { return prn > -1e6 && prn < 1e6 ? int(prn) : 0; }

}  // namespace

// Takes three subframes of 60 hexadecimal digits, ten words each, and overwrites the orbit in
// place. The powers of two are the scales of the broadcast integers; angles are sent in half
// circles, so their scale carries pi and the fields end up in radians.
void GpsEphemeris::Decode(int p, const char* s1, const char* s2, const char* s3) {
  const double pi = kGpsRecPi;
  prn = p;
  af0 = GpsRecSigned(GpsRecBits(s1, 10, 1, 22), 22, std::ldexp(1.0, -31));
  af1 = GpsRecSigned(GpsRecBits(s1, 9, 9, 24), 16, std::ldexp(1.0, -43));
  af2 = GpsRecSigned(GpsRecBits(s1, 9, 1, 8), 8, std::ldexp(1.0, -55));
  crs = GpsRecSigned(GpsRecBits(s2, 3, 9, 24), 16, std::ldexp(1.0, -5));
  deltaN = GpsRecSigned(GpsRecBits(s2, 4, 1, 16), 16, std::ldexp(pi, -43));
  m0 = GpsRecSigned(GpsRecSplit(s2, 4), 32, std::ldexp(pi, -31));
  cuc = GpsRecSigned(GpsRecBits(s2, 6, 1, 16), 16, std::ldexp(1.0, -29));
  // Eccentricity and, below, the root of the semi-major axis are unsigned 32-bit fields, so they
  // bypass GpsRecSigned; a set top bit is magnitude here, not a sign.
  e = double(GpsRecSplit(s2, 6)) * std::ldexp(1.0, -33);
  cus = GpsRecSigned(GpsRecBits(s2, 8, 1, 16), 16, std::ldexp(1.0, -29));
  sqrtA = double(GpsRecSplit(s2, 8)) * std::ldexp(1.0, -19);
  // The raw field counts steps of 16 s: 25200 gives 403200 s into the week.
  toe = double(GpsRecBits(s2, 10, 1, 16)) * 16;
  cic = GpsRecSigned(GpsRecBits(s3, 3, 1, 16), 16, std::ldexp(1.0, -29));
  omega0 = GpsRecSigned(GpsRecSplit(s3, 3), 32, std::ldexp(pi, -31));
  cis = GpsRecSigned(GpsRecBits(s3, 5, 1, 16), 16, std::ldexp(1.0, -29));
  i0 = GpsRecSigned(GpsRecSplit(s3, 5), 32, std::ldexp(pi, -31));
  crc = GpsRecSigned(GpsRecBits(s3, 7, 1, 16), 16, std::ldexp(1.0, -5));
  omega = GpsRecSigned(GpsRecSplit(s3, 7), 32, std::ldexp(pi, -31));
  omegaDot = GpsRecSigned(GpsRecBits(s3, 9, 1, 24), 24, std::ldexp(pi, -43));
  idot = GpsRecSigned(GpsRecBits(s3, 10, 9, 22), 14, std::ldexp(pi, -43));
}

// Solves x - e sin x = m for the eccentric anomaly by Newton's method, with the slope taken from a
// forward difference. The angles are in radians and x0 is the first guess.
double SolveKepler(double x0, double m, double e) {
  // The difference step follows the magnitude of x: a fixed step of x0 / 1e14
  // falls below the rounding of x - e sin x - M once |M| passes about 30 (a
  // week-old orbit), where the slope became 0 or wrong and E metres off.
  const double h0 = std::fabs(x0) * 1e-13 / 10;
  auto f = [m, e](double x) { return x - e * std::sin(x) - m; };
  double x = x0, x1 = x0;
  for (int i = 0; i < 20; ++i) {
    double h = std::max(h0, std::fabs(x) * 1e-14);
    // At x0 = 0 both step candidates are 0, and dividing by h would fail; this gives the
    // difference a width.
    if (!(h > 0)) h = 1e-14;
    const double fx = f(x), slope = (f(x + h) - fx) / h;
    // With a useless slope the last value reached is returned, which is x0 itself if this happens
    // in the first round.
    if (slope == 0 || !std::isfinite(slope)) break;
    x1 = x - fx / slope;
    // The tolerance follows h, so it is relative to the size of x; a fixed one could lie below the
    // rounding of a large anomaly. The limit of 20 rounds ends the loop if this is not met.
    if (std::fabs(x1 - x) < 10 * h) break;
    x = x1;
  }
  return x1;
}

// Gives the ECEF position in metres for a transmit time in seconds of the week. rho is the
// clock-corrected pseudorange in metres and serves just for the signal's travel time.
GpsVector GpsSatellitePosition(const GpsEphemeris& g, double transmitTime, double rho) {
  const double a = g.sqrtA * g.sqrtA;
  const double n0 = std::sqrt(kGpsRecMu / (a * a * a));
  // The orbit time must be the nearest one across the week change: with toe = 604000 and a
  // transmit time of 100 the difference is -603900, which becomes 900 s.
  double tk = transmitTime - g.toe;
  if (tk > kGpsRecHalfWeek)
    tk -= kGpsRecWeek;
  else if (tk < -kGpsRecHalfWeek)
    tk += kGpsRecWeek;
  const double m = g.m0 + (n0 + g.deltaN) * tk;
  const double ea = SolveKepler(1, m, g.e);
  // The two-argument arctangent keeps the true anomaly in the right quadrant over the whole orbit.
  const double nu = std::atan2(std::sqrt(1 - g.e * g.e) * std::sin(ea), std::cos(ea) - g.e);
  const double phi = nu + g.omega;
  // Radius, inclination and argument of latitude take their harmonic corrections at twice the
  // uncorrected phi, so these terms must be formed before u.
  const double s2 = std::sin(2 * phi), c2 = std::cos(2 * phi);
  const double u = phi + g.cus * s2 + g.cuc * c2;
  const double r = a * (1 - g.e * std::cos(ea)) + g.crs * s2 + g.crc * c2;
  const double i = g.i0 + g.cis * s2 + g.cic * c2 + g.idot * tk;
  // The node is turned back by the Earth's rotation up to reception, not transmission: rho / c
  // adds the travel time. For 0.07 s that is about 5.1e-6 rad, or some 135 m at an orbit radius of
  // 26600 km.
  const double om =
      g.omega0 + (g.omegaDot - kGpsRecOmegaE) * tk - kGpsRecOmegaE * (g.toe + rho / kGpsRecC);
  const double xp = r * std::cos(u), yp = r * std::sin(u);
  GpsVector out;
  out.count = 3;
  // Turns the point from the orbital plane by the inclination about the node line, then by the
  // node's longitude about the Earth's axis.
  out[0] = xp * std::cos(om) - yp * std::cos(i) * std::sin(om);
  out[1] = xp * std::sin(om) + yp * std::cos(i) * std::cos(om);
  out[2] = yp * std::sin(i);
  return out;
}

// The one instance is built at the first call, so callers that go through here share the same
// orbits, epoch and link.
QZ_GpsReceiver& QZ_GpsReceiver::Shared() {
  static QZ_GpsReceiver receiver;
  return receiver;
}

// Returns 1 for $REPA, 2 for $SVDA, 3 for $RGEA, 4 for $POSA and 0 for other lines; the log
// readers decide by these codes. A record replaces its own part of the epoch and leaves the rest,
// so records of different times can stand side by side until their seconds agree.
int QZ_GpsReceiver::ParseLine(const char* line) {
  const char* comma = std::strchr(line, ',');
  if (!comma) return 0;
  const std::string kindText(line, comma);
  if (kindText == "$REPA") {
    int prn = 0;
    // %60c writes no terminator; the zeroed 61st character supplies it.
    char s[3][61] = {};
    if (std::sscanf(line, "$REPA,%2d,%60c,%60c,%60c", &prn, s[0], s[1], s[2]) == 4 && prn >= 1 &&
        prn <= 32)
      ephemeris[prn].Decode(prn, s[0], s[1], s[2]);
    return 1;
  }
  if (kindText == "$SVDA") {
    const std::vector<std::string> f = GpsRecFields(line);
    epoch.svdaWeek = GpsRecInteger(f, 0);
    epoch.svdaSeconds = GpsRecNumber(f, 1);
    // Entries beyond twelve, or beyond the fields on the line, are not kept.
    const int listed = GpsRecInteger(f, 3);
    // Whole groups of nine fields after the four leading ones: 22 fields give 18 / 9 = 2, so a
    // listed count of 5 is cut to 2. The size test keeps the unsigned subtraction from wrapping on
    // short lines.
    const int present = f.size() > 4 ? int((f.size() - 4) / 9) : 0;
    epoch.svdaCount = std::clamp(std::min(listed, present), 0, GpsEpochState::kSatellites);
    for (int i = 0; i < epoch.svdaCount; ++i) {
      double v[9];
      for (int j = 0; j < 9; ++j) v[j] = GpsRecNumber(f, 4 + std::size_t(i) * 9 + j);
      GpsSatelliteEntry& s = epoch.satellites[i];
      s.prn = v[0], s.x = v[1], s.y = v[2], s.z = v[3];
      s.correction1 = v[4], s.correction2 = v[5], s.correction3 = v[6];
      s.unused = v[7], s.weightDivisor = v[8];
    }
    return 2;
  }
  if (kindText == "$RGEA") {
    const std::vector<std::string> f = GpsRecFields(line);
    epoch.rgeaSeconds = GpsRecNumber(f, 1);
    // The count stands in field 2 here, against field 3 in $SVDA; the groups of nine begin at
    // field 4 in both.
    const int listed = GpsRecInteger(f, 2);
    const int present = f.size() > 4 ? int((f.size() - 4) / 9) : 0;
    epoch.rgeaCount = std::clamp(std::min(listed, present), 0, GpsEpochState::kObservations);
    for (int i = 0; i < epoch.rgeaCount; ++i) {
      const std::size_t b = 4 + std::size_t(i) * 9;
      GpsRangeObservation& o = epoch.observations[i];
      o.prn = GpsRecInteger(f, b);
      o.pseudorange = GpsRecNumber(f, b + 1);
      for (int j = 0; j < 6; ++j) o.more[j] = GpsRecNumber(f, b + 2 + j);
      std::snprintf(o.text, sizeof o.text, "%.8s", b + 8 < f.size() ? f[b + 8].c_str() : "");
    }
    return 3;
  }
  if (kindText == "$POSA") {
    int week = 0, unusedFlag = 0, status = 0;
    double v[8] = {};
    // Scanning stops at the first field that does not fit, and the values after it stay 0. %lf
    // also accepts "nan" and "inf", which the loop below turns into 0.
    std::sscanf(line, "$POSA,%4d,%lf,%lf,%lf,%lf,%lf,%2d,%lf,%lf,%lf,%d", &week, &v[0], &v[1],
                &v[2], &v[3], &v[4], &unusedFlag, &v[5], &v[6], &v[7], &status);
    for (double& x : v)
      if (!std::isfinite(x)) x = 0;
    epoch.posaWeek = week;
    epoch.posaSeconds = v[0], epoch.latitude = v[1], epoch.longitude = v[2];
    epoch.height = v[3], epoch.undulation = v[4];
    epoch.stdLatitude = v[5], epoch.stdLongitude = v[6], epoch.stdHeight = v[7];
    epoch.status = status;
    return 4;
  }
  return 0;
}

// out must have room for svdaCount vectors, in the order of epoch.satellites. A satellite without
// a decoded orbit or without an observation keeps a zero vector of count 3, so the indices still
// match.
int QZ_GpsReceiver::GpsSatellitePositionsAtEpoch(GpsVector* out) {
  const double t = epoch.svdaSeconds;
  for (int i = 0; i < epoch.svdaCount; ++i) {
    GpsVector& pos = out[i];
    pos = GpsVector();
    pos.count = 3;
    const double pd = epoch.satellites[i].prn;
    // The bounds are tested on the double, before it becomes an index into ephemeris; 0 marks a
    // number outside 1 to 32.
    const int p = pd > 0 && pd < 33 ? int(pd) : 0;
    // A satellite whose orbit was never broadcast in the log has no position.
    if (p < 1 || !(ephemeris[p].sqrtA > 0)) continue;
    const GpsEphemeris& g = ephemeris[p];
    for (int j = 0; j < epoch.rgeaCount; ++j) {
      if (epoch.observations[j].prn != p) continue;
      const double dt = t - g.toe;
      const double clock = g.af0 + g.af1 * dt + g.af2 * dt * dt;
      // A satellite clock that runs ahead makes the range look short, so its offset is added in
      // metres: 1e-4 s adds about 29979 m. The epoch time less rho / c is then the transmit time.
      // If a PRN is observed more than once, the last observation decides.
      const double rho = clock * kGpsRecC + epoch.observations[j].pseudorange;
      pos = GpsSatellitePosition(g, t - rho / kGpsRecC, rho);
    }
  }
  return epoch.svdaCount;
}

// Looks from the current position estimate to the satellite's $SVDA coordinates. Without a
// matching entry both outputs stay as they were, so the caller must preset them.
void QZ_GpsReceiver::SatelliteElevation(int prn, double& elevation, double& azimuth) const {
  for (int i = 0; i < epoch.svdaCount; ++i) {
    const GpsSatelliteEntry& s = epoch.satellites[i];
    if (GpsRecPrn(s.prn) != prn) continue;
    GpsVector p, q;
    p.count = q.count = 3;
    p[0] = s.x, p[1] = s.y, p[2] = s.z;
    q[0] = position.x, q[1] = position.y, q[2] = position.z;
    const GpsVector ea = ElevationAzimuth(EcefToLocal(p, q));
    elevation = ea[0];
    azimuth = ea[1];
    return;
  }
}

// Pairs the $SVDA entries with the $RGEA observations of the same PRN; a satellite found in one
// record alone is left out.
GpsObservationSet QZ_GpsReceiver::BuildObservationSet() const {
  GpsObservationSet set;
  for (int i = 0; i < epoch.svdaCount; ++i) {
    const GpsSatelliteEntry& s = epoch.satellites[i];
    const int p = GpsRecPrn(s.prn);
    for (int j = 0; j < epoch.rgeaCount; ++j) {
      if (epoch.observations[j].prn != p) continue;
      double elevation = -90, azimuth = 0;
      SatelliteElevation(p, elevation, azimuth);
      // Elevations mean something only once a position has been estimated, so the 5 degree limit
      // waits for haveEstimate. Written as a negation, the test also drops a NaN elevation. The
      // count limit protects the fixed arrays, as repeated PRNs can give more pairs than
      // satellites.
      if ((haveEstimate && !(elevation > 5)) || set.count >= GpsObservationSet::kMax) continue;
      const int n = set.count++;
      set.prn[n] = p;
      set.range[n] =
          epoch.observations[j].pseudorange + s.correction1 + s.correction2 + s.correction3;
      set.sx[n] = s.x, set.sy[n] = s.y, set.sz[n] = s.z;
      set.weightDivisor[n] = s.weightDivisor;
    }
  }
  // The last estimate is the next start value, which EstimatePosition hands back if it fails.
  set.x = position.x, set.y = position.y, set.z = position.z, set.clock = position.clock;
  return set;
}

namespace {

// Lines of at most 1000 characters (a longer one is read in pieces).
template <class Fn>
void GpsRecEachLine(std::FILE* f, Fn fn) {
  // The extra character is for the terminator of fgets. The callback ends the reading by returning
  // false.
  char line[QZ_GpsReceiver::kLineLength + 1];
  while (std::fgets(line, sizeof line, f))
    if (!fn(line)) break;
}

}  // namespace

// Compares positions computed from the broadcast orbits with those in $SVDA, stopping at the k-th
// match of times. The table shows the last match; the result is the number of matches, or 0 if the
// file, a match or the table is lacking.
int QZ_GpsReceiver::CheckSatellitePositions(const std::string& path, QZ_MultiVarObj* table, int k) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0;
  lastLogPath = path;
  int counter = 0;
  // Two different times keep the epoch of an earlier file from counting as a match before this one
  // has set a time.
  epoch.rgeaSeconds = 0;
  epoch.svdaSeconds = 0.1;
  GpsRecEachLine(f, [&](const char* line) {
    if (ParseLine(line) == 1) return true;
    // Exact comparison works because both times are read from decimal text in the same way, so
    // equal text gives equal doubles.
    if (epoch.svdaSeconds == epoch.rgeaSeconds) {
      GpsSatellitePositionsAtEpoch(computed);
      ++counter;
      if (counter >= k) return false;
    }
    return true;
  });
  std::fclose(f);
  if (counter < 1 || !table || !table->Allocate(7, 10000)) return 0;
  table->columnCount = 7;
  const int n = epoch.svdaCount;
  double** c = table->GetColumns();
  for (int i = 0; i < n; ++i) {
    const GpsSatelliteEntry& s = epoch.satellites[i];
    c[0][i] = i + 1;
    c[1][i] = computed[i][0], c[2][i] = computed[i][1], c[3][i] = computed[i][2];
    c[4][i] = s.x, c[5][i] = s.y, c[6][i] = s.z;
  }
  table->dataRowCount = n;
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(n, 0, n + 1, "#", " ", 1);
  static const char* const kNames[6] = {"x", "y", "z", "svd.x", "svd.y", "svd.z"};
  static const int kPlot[6] = {2, 2, 0, 0, 0, 0};
  for (int j = 0; j < 6; ++j) v[1 + j].Set(n, -1e8, 1e8, kNames[j], "m", kPlot[j]);
  char text[64];
  table->header[0] = "GPS file: " + path;
  std::snprintf(text, sizeof text, "Week=%d second=%.2f", epoch.svdaWeek, epoch.svdaSeconds);
  table->header[1] = text;
  table->headerCount = 2;
  return counter;
}

// Writes one row per line that completes an epoch, up to maxRows. The rows hold the receiver's own
// $POSA solution; the estimate made here enters just the maximum deviations in the header.
int QZ_GpsReceiver::ReadPositionLog(const std::string& path, QZ_MultiVarObj* table, int maxRows) {
  if (!table || maxRows < 1) return 0;
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0;
  lastLogPath = path;
  ResetReceiverPosition();
  maxEast = maxNorth = maxUp = 0;
  if (!table->Allocate(9, maxRows)) {
    std::fclose(f);
    return 0;
  }
  table->columnCount = 9;
  table->dataRowCount = 0;
  double** c = table->GetColumns();
  int rows = 0;
  GpsRecEachLine(f, [&](const char* line) {
    const int kind = ParseLine(line);
    if (kind < 2) return true;
    // The order of the three records does not matter: the one that brings the last of the equal
    // times triggers the row.
    if (!(epoch.svdaSeconds == epoch.rgeaSeconds && epoch.rgeaSeconds == epoch.posaSeconds))
      return true;
    // A failed estimate keeps the previous state (EstimatePosition gives
    // back its start values).
    position = EstimatePosition(BuildObservationSet());
    if (position.iterations > 0) {
      haveEstimate = true;
      // How far the estimate lies from the receiver's own solution.
      const GpsVector own =
          GeodeticToEcef(epoch.latitude, epoch.longitude, epoch.height + epoch.undulation);
      GpsVector est;
      est.count = 3;
      est[0] = position.x, est[1] = position.y, est[2] = position.z;
      const GpsVector enu = EcefToLocal(est, own);
      maxEast = std::max(maxEast, std::fabs(enu[0]));
      maxNorth = std::max(maxNorth, std::fabs(enu[1]));
      maxUp = std::max(maxUp, std::fabs(enu[2]));
    }
    const double row[9] = {epoch.posaSeconds, epoch.longitude,    epoch.latitude,
                           epoch.height,      epoch.stdLongitude, epoch.stdLatitude,
                           epoch.stdHeight,   epoch.undulation,   double(epoch.status)};
    for (int j = 0; j < 9; ++j) c[j][rows] = row[j];
    // Stopping here keeps the next row from being written beyond the maxRows allocated.
    return ++rows < maxRows;
  });
  std::fclose(f);
  if (rows == 0) return 0;
  // Copied first because the loop sets c[0][0] to 0 in its first round. The start time stays
  // readable in the header.
  const double t0 = c[0][0];
  for (int i = 0; i < rows; ++i) c[0][i] -= t0;
  table->dataRowCount = rows;
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(rows, 0, c[0][rows - 1], "sec", "s", 1);
  v[1].Set(rows, -180, 180, "Lon", "Deg", 2);
  v[2].Set(rows, -90, 90, "Lat", "Deg", 2);
  static const char* const kNames[6] = {"H", "Std_lo", "Std_la", "Std_h", "Undul.", "Sta"};
  static const char* const kUnits[6] = {"m", "m", "m", "m", " ", " "};
  for (int j = 0; j < 6; ++j) v[3 + j].Set(rows, 0, j == 5 ? 10 : 5000, kNames[j], kUnits[j], 0);
  for (int j = 0; j < 9; ++j) v[j].ComputeRange();
  char text[160];
  std::snprintf(text, sizeof text, "t0=%f, GPS file: ", t0);
  table->header[0] = text + path;
  std::snprintf(text, sizeof text, "%d points, vmax-abs(e,n,u)=(%.3f, %.3f %.3f)", rows, maxEast,
                maxNorth, maxUp);
  table->header[1] = text;
  table->headerCount = 2;
  return rows;
}

// ---- the live receiver ----

namespace {

// The fields of a sentence between "$" and "*" (or its end).
std::vector<std::string> GpsSentenceFields(const std::string& s) {
  // Field 0 is the sentence name with its "$", so the indices are one higher than those of
  // GpsRecFields. Without a star the whole text is split.
  std::vector<std::string> out;
  const std::size_t star = s.find('*');
  const std::string body = s.substr(0, star);
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = body.find(',', at);
    out.push_back(body.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}

// A number field in full ("" or trailing garbage: false).
bool GpsNumberField(const std::string& f, double& v) {
  if (f.empty()) return false;
  char* end = nullptr;
  v = std::strtod(f.c_str(), &end);
  return end && *end == 0 && std::isfinite(v);
}
}  // namespace

// The port is an index into the device list as it stands at this call; an index outside it gives
// 3.
int QZ_GpsReceiver::Open(int port, std::uint32_t settings) {
  const std::vector<std::string> devices = QZ_comm::UsbPortDevices();
  if (port < 0 || port >= int(devices.size())) return 3;
  return Open(devices[std::size_t(port)], settings);
}

int QZ_GpsReceiver::Open(const std::string& device, std::uint32_t settings) {
  // Bytes, day count and last time belong to the previous link. Left in place, they would join two
  // streams or count a false midnight.
  pending_.clear();
  linkLost = false;
  lastTimeOfDay_ = -1;
  days_ = 0;
  const int r = link.Open(device, 1024, 1024);
  if (r != 0) return r;
  // Settings of 0 select the defaults.
  link.SetState(settings ? settings : kDefaultSettings);
  link.SetReadTimeouts(500);
  link.SetWriteTimeouts(500);
  return 0;
}

// Drops a half-received sentence but leaves linkLost alone, so a caller can still see after a
// failed read why the link is closed.
int QZ_GpsReceiver::Close() {
  link.Close();
  pending_.clear();
  return 1;
}

// XORs the characters between "$" and "*" and compares the result with the two hexadecimal digits
// after the star: in "$AB*03", 0x41 ^ 0x42 is 0x03. A sentence without a star passes, which
// TakeBytes marks as unchecked; a star without two digits fails.
bool QZ_GpsReceiver::ChecksumMatches(const std::string& s) {
  const std::size_t star = s.find('*');
  if (star == std::string::npos) return true;
  if (star + 3 > s.size()) return false;
  unsigned sum = 0;
  for (std::size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(s[i]);
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  const int hi = hex(s[star + 1]), lo = hex(s[star + 2]);
  return hi >= 0 && lo >= 0 && unsigned(hi * 16 + lo) == sum;
}

// fix is written only after the last test, so a refused sentence leaves the caller's fix
// unchanged.
bool QZ_GpsReceiver::ParseGga(const char* text, GpsFix& fix) {
  if (!text) return false;
  std::string s(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  // "$", a talker of two letters, "GGA,".
  if (s.size() < 7 || s[0] != '$' || s.compare(3, 4, "GGA,") != 0) return false;
  if (!ChecksumMatches(s)) return false;
  const std::vector<std::string> f = GpsSentenceFields(s);
  if (f.size() < 7) return false;
  double quality = 0;
  // A quality of 0 means that the receiver has no fix.
  if (!GpsNumberField(f[6], quality) || quality <= 0) return false;
  double time = 0, lat = 0, lon = 0;
  if (!GpsNumberField(f[2], lat) || !GpsNumberField(f[4], lon) || f[3].size() != 1 ||
      f[5].size() != 1)
    return false;
  const char ns = f[3][0], ew = f[5][0];
  if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W') || lat < 0 || lon < 0) return false;
  // The result is ignored on purpose: an empty time field leaves 0 and the position still counts.
  GpsNumberField(f[1], time);
  // Degrees and minutes share one number: 4807.038 is 48 degrees and 7.038 minutes, or 48.1173
  // degrees.
  const double latDeg = std::trunc(lat / 100), lonDeg = std::trunc(lon / 100);
  const double latMin = lat - latDeg * 100, lonMin = lon - lonDeg * 100;
  // A garbled line can still read as numbers: a position off the globe or
  // minutes of 60 and more is no fix.
  if (latMin >= 60 || lonMin >= 60) return false;
  double la = latDeg + latMin / 60, lo = lonDeg + lonMin / 60;
  if (la > 90 || lo > 180) return false;
  if (ns == 'S') la = -la;
  if (ew == 'W') lo = -lo;
  fix.time = time;
  fix.latitude = la;
  fix.longitude = lo;
  double hdop = 0, alt = 0;
  // Both fields are optional; 0 can therefore mean that the value is absent.
  fix.hdop = f.size() > 8 && GpsNumberField(f[8], hdop) ? hdop : 0;
  fix.altitude = f.size() > 9 && GpsNumberField(f[9], alt) ? alt : 0;
  return true;
}

// Hands back the newest fix of these bytes. Earlier ones are counted in fixCount but not returned;
// the vector form keeps them.
int QZ_GpsReceiver::TakeBytes(const char* bytes, int n, GpsFix& fix) {
  std::vector<GpsFix> fixes;
  if (TakeBytes(bytes, n, fixes) < 1) return 0;
  fix = fixes.back();
  return 1;
}

// Appends new fixes to the vector without clearing it and returns how many were added. Sentences
// may be split over calls at any byte, since an unfinished tail stays in pending_.
int QZ_GpsReceiver::TakeBytes(const char* bytes, int n, std::vector<GpsFix>& fixes) {
  if (bytes && n > 0) pending_.append(bytes, std::size_t(n));
  int found = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t start = pending_.find('$', at);
    if (start == std::string::npos) {
      at = pending_.size();
      break;
    }
    const std::size_t end = pending_.find_first_of("\r\n$", start + 1);
    if (end == std::string::npos) {
      // Not complete yet: kept, unless it is already longer than any
      // sentence may be.
      if (pending_.size() - start > std::size_t(kSentenceLength)) {
        ++droppedSentences;
        at = start + 1;
        continue;
      }
      at = start;
      break;
    }
    if (pending_[end] == '$') {  // cut short by the next sentence
      ++droppedSentences;
      // Resumes at the new "$" itself, so the sentence that cut the other short is still read.
      at = end;
      continue;
    }
    const std::string sentence = pending_.substr(start, end - start);
    at = end + 1;
    // The 2 stands for the carriage return and line feed, which the cut-out sentence no longer
    // has.
    if (sentence.size() + 2 > std::size_t(kSentenceLength) || !ChecksumMatches(sentence)) {
      ++droppedSentences;
      continue;
    }
    GpsFix f;
    // Sentences of other kinds and those without a fix end here and do not count as dropped.
    if (!ParseGga(sentence.c_str(), f)) continue;
    f.unchecked = sentence.find('*') == std::string::npos;
    if (f.unchecked) {
      ++uncheckedSentences;
      // Refused before the time is evaluated, so such a sentence cannot move the day count.
      if (refuseUnchecked) continue;
    }
    // The time of day in seconds (hhmmss.ss); a time more than half a day
    // before the last one is past midnight.
    const double hh = std::floor(f.time / 10000), mm = std::floor((f.time - hh * 10000) / 100);
    const double tod = hh * 3600 + mm * 60 + (f.time - hh * 10000 - mm * 100);
    // From 86399 to 1 the day count rises and seconds runs on to 86401; a small step back, such as
    // 100 to 99, does not count as midnight. The -1 set by Open means no earlier time.
    if (lastTimeOfDay_ >= 0 && tod < lastTimeOfDay_ - 43200) ++days_;
    lastTimeOfDay_ = tod;
    f.seconds = days_ * 86400.0 + tod;
    fixes.push_back(f);
    ++found;
    ++fixCount;
  }
  // Erasing once, after the loop, keeps the positions found in pending_ valid while it runs.
  pending_.erase(0, std::min(at, pending_.size()));
  return found;
}

int QZ_GpsReceiver::ReadFix(GpsFix& fix) {
  std::vector<GpsFix> fixes;
  if (ReadFixes(fixes) < 1) return 0;
  fix = fixes.back();
  return 1;
}

// Makes at most ten attempts; bytes still waiting after them are left for the next call. A result
// of 0 can also mean a closed or lost link, which linkLost tells apart for a loss.
int QZ_GpsReceiver::ReadFixes(std::vector<GpsFix>& fixes) {
  if (!link.IsOpen()) return 0;
  char buffer[kLineLength + 1];
  int found = 0;
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int waiting = link.BytesWaiting();
    if (waiting < 0) {
      // Fixes found before the loss are still returned, so the flag has to be checked even when
      // the result is positive.
      linkLost = true;
      Close();
      return found;
    }
    if (waiting < 1) {
      // Until a first fix is found, an empty link just uses up an attempt.
      if (found > 0) break;  // all that waited is read
      continue;
    }
    const int got = link.Read(buffer, kLineLength);
    if (got < 0) {
      linkLost = true;
      Close();
      return found;
    }
    if (got < 1) continue;
    found += TakeBytes(buffer, got, fixes);
  }
  return found;
}
