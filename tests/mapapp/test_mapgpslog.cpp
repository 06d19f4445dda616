// GPS receiver logs and point positioning: broadcast ephemerides decoded from
// their subframes and propagated against an independent IS-GPS-200 script,
// WGS 84 geodetic and local coordinates against closed forms, the weighted
// least-squares position from synthetic ranges with a clock bias, the two log
// readers on a small log and the navigation layer's "Run.." row.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/CGraphView.h"
#include "app/LayerCommand.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "map_program_fixture.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/GmapNavi.h"
#include "mapapp/GpsPosition.h"
#include "mapapp/GpsReceiver.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"

extern char** environ;

namespace {

const std::string kGpsLogFixture = std::string(LV_TEST_DATA) + "/gps/receiver.gps";
constexpr double kGpsLogPi = 3.141592653589793;

// Broadcast parameters in their natural units (angles in semicircles, as sent).
struct GpsLogOrbit {
  double af0, af1, af2, crs, dn, m0, cuc, e, cus, sqrtA, toe, cic, om0, cis, i0, crc, w, omd, idot;
};

long long GpsLogRaw(double value, double scale) { return std::llround(value / scale); }

// Puts a raw value into bits first..last (from 1, most significant) of word w.
void GpsLogPut(unsigned long* words, int w, int first, int last, long long raw) {
  const int n = last - first + 1;
  const unsigned long mask = (1UL << n) - 1;
  words[w - 1] |= (static_cast<unsigned long>(raw) & mask) << (24 - last);
}

// A 32-bit value as bits 17-24 of word w and all of word w + 1.
void GpsLogPutSplit(unsigned long* words, int w, long long raw) {
  const unsigned long v = static_cast<unsigned long>(raw) & 0xFFFFFFFFUL;
  words[w - 1] |= v >> 24;
  words[w] |= v & 0xFFFFFFUL;
}

std::string GpsLogHex(const unsigned long* words) {
  std::string s;
  char buf[8];
  for (int i = 0; i < 10; ++i) {
    std::snprintf(buf, sizeof buf, "%06lX", words[i] & 0xFFFFFFUL);
    s += buf;
  }
  return s;
}

// The $REPA line of an orbit (quantised to the broadcast resolution).
std::string GpsLogRepa(int prn, const GpsLogOrbit& o) {
  unsigned long s1[10] = {}, s2[10] = {}, s3[10] = {};
  GpsLogPut(s1, 10, 1, 22, GpsLogRaw(o.af0, std::ldexp(1.0, -31)));
  GpsLogPut(s1, 9, 9, 24, GpsLogRaw(o.af1, std::ldexp(1.0, -43)));
  GpsLogPut(s1, 9, 1, 8, GpsLogRaw(o.af2, std::ldexp(1.0, -55)));
  GpsLogPut(s2, 3, 9, 24, GpsLogRaw(o.crs, std::ldexp(1.0, -5)));
  GpsLogPut(s2, 4, 1, 16, GpsLogRaw(o.dn, std::ldexp(1.0, -43)));
  GpsLogPutSplit(s2, 4, GpsLogRaw(o.m0, std::ldexp(1.0, -31)));
  GpsLogPut(s2, 6, 1, 16, GpsLogRaw(o.cuc, std::ldexp(1.0, -29)));
  GpsLogPutSplit(s2, 6, GpsLogRaw(o.e, std::ldexp(1.0, -33)));
  GpsLogPut(s2, 8, 1, 16, GpsLogRaw(o.cus, std::ldexp(1.0, -29)));
  GpsLogPutSplit(s2, 8, GpsLogRaw(o.sqrtA, std::ldexp(1.0, -19)));
  GpsLogPut(s2, 10, 1, 16, GpsLogRaw(o.toe, 16));
  GpsLogPut(s3, 3, 1, 16, GpsLogRaw(o.cic, std::ldexp(1.0, -29)));
  GpsLogPutSplit(s3, 3, GpsLogRaw(o.om0, std::ldexp(1.0, -31)));
  GpsLogPut(s3, 5, 1, 16, GpsLogRaw(o.cis, std::ldexp(1.0, -29)));
  GpsLogPutSplit(s3, 5, GpsLogRaw(o.i0, std::ldexp(1.0, -31)));
  GpsLogPut(s3, 7, 1, 16, GpsLogRaw(o.crc, std::ldexp(1.0, -5)));
  GpsLogPutSplit(s3, 7, GpsLogRaw(o.w, std::ldexp(1.0, -31)));
  GpsLogPut(s3, 9, 1, 24, GpsLogRaw(o.omd, std::ldexp(1.0, -43)));
  GpsLogPut(s3, 10, 9, 22, GpsLogRaw(o.idot, std::ldexp(1.0, -43)));
  char head[16];
  std::snprintf(head, sizeof head, "$REPA,%02d,", prn);
  return head + GpsLogHex(s1) + "," + GpsLogHex(s2) + "," + GpsLogHex(s3);
}

// Realistic orbits: six planes, satellites spread along them, negative values
// in every signed field somewhere.
double GpsLogWrap(double semicircles) {
  return semicircles - 2 * std::floor((semicircles + 1) / 2);
}

GpsLogOrbit GpsLogOrbitOf(int k) {
  GpsLogOrbit o{};
  o.af0 = (k % 2 ? -1 : 1) * 1.2e-4 * (1 + k % 3);
  o.af1 = (k % 3 ? -1 : 1) * 3.4e-12;
  o.af2 = k % 4 == 0 ? -2.2e-16 : 0;
  o.crs = (k % 2 ? -1 : 1) * 85.5;
  o.dn = 1.45e-9 * (k % 2 ? -1 : 1);
  o.m0 = GpsLogWrap(-0.95 + 0.27 * k);
  o.cuc = -4.1e-6 + 1e-7 * k;
  o.e = 0.002 + 0.0013 * k;
  o.cus = 7.6e-6 - 1.3e-6 * k;
  o.sqrtA = 5153.6 + 0.11 * k;
  o.toe = 345600;
  o.cic = 1.1e-7 * (k % 2 ? -1 : 1);
  o.om0 = GpsLogWrap(-0.98 + 0.37 * k);
  o.cis = -6.5e-8;
  o.i0 = 0.305 + 0.001 * k;
  o.crc = 210.25 + 10 * k;
  o.w = GpsLogWrap(0.85 - 0.31 * k);
  o.omd = -2.6e-9;
  o.idot = (k % 2 ? -1 : 1) * 1.3e-10;
  return o;
}

GpsEphemeris GpsLogDecoded(int prn, const GpsLogOrbit& o) {
  const std::string line = GpsLogRepa(prn, o);
  QZ_GpsReceiver r;
  r.ParseLine(line.c_str());
  return r.ephemeris[prn];
}

int GpsLogRun(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs a program with its standard input and output from and to files.
int GpsLogRunPiped(std::vector<std::string> args, const std::string& in, const std::string& out) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The user algorithm of IS-GPS-200 (Table 20-IV) written independently:
// Kepler's equation by fixed-point iteration, the signal's travel as a
// rotation of the ECEF frame about Z.
const char* const kGpsLogScript = R"(import math, sys
MU = 3.986005e14; OE = 7.2921151467e-5; C = 299792458.0
out = open(sys.argv[2], "w")
for line in open(sys.argv[1]):
    v = [float(x) for x in line.split()]
    (af0, af1, af2, crs, dn, m0, cuc, e, cus, sa, toe, cic, om0, cis, i0, crc, w, omd, idot,
     t, rho) = v
    a = sa * sa
    tk = t - toe
    if tk > 302400: tk -= 604800
    if tk < -302400: tk += 604800
    n = math.sqrt(MU / a ** 3) + dn
    M = m0 + n * tk
    E = M
    for _ in range(60):
        E = M + e * math.sin(E)
    nu = math.atan2(math.sqrt(1 - e * e) * math.sin(E), math.cos(E) - e)
    phi = nu + w
    u = phi + cus * math.sin(2 * phi) + cuc * math.cos(2 * phi)
    r = a * (1 - e * math.cos(E)) + crs * math.sin(2 * phi) + crc * math.cos(2 * phi)
    i = i0 + idot * tk + cis * math.sin(2 * phi) + cic * math.cos(2 * phi)
    L = om0 + (omd - OE) * tk - OE * toe
    xp, yp = r * math.cos(u), r * math.sin(u)
    x = xp * math.cos(L) - yp * math.cos(i) * math.sin(L)
    y = xp * math.sin(L) + yp * math.cos(i) * math.cos(L)
    z = yp * math.sin(i)
    th = OE * rho / C
    out.write("%.6f %.6f %.6f\n" % (x * math.cos(th) + y * math.sin(th),
                                    -x * math.sin(th) + y * math.cos(th), z))
)";

// A satellite 22000 km away from the receiver in the given direction.
GpsVector GpsLogSky(const GpsVector& rx, double lat, double lon, double elev, double az) {
  const double f = lat * kGpsLogPi / 180, l = lon * kGpsLogPi / 180;
  const double el = elev * kGpsLogPi / 180, a = az * kGpsLogPi / 180;
  const double e[3] = {-std::sin(l), std::cos(l), 0};
  const double n[3] = {-std::sin(f) * std::cos(l), -std::sin(f) * std::sin(l), std::cos(f)};
  const double u[3] = {std::cos(f) * std::cos(l), std::cos(f) * std::sin(l), std::sin(f)};
  const double ce = std::cos(el) * std::sin(a), cn = std::cos(el) * std::cos(a), cu = std::sin(el);
  GpsVector s;
  s.count = 3;
  for (int i = 0; i < 3; ++i) s[i] = rx[i] + 2.2e7 * (ce * e[i] + cn * n[i] + cu * u[i]);
  return s;
}

}  // namespace

TEST(GpsLog, EphemerisDecodesAndPropagatesAsTheUserAlgorithm) {
  // Every field back at its broadcast resolution, signs included.
  for (int k = 0; k < 8; ++k) {
    const GpsLogOrbit o = GpsLogOrbitOf(k);
    const GpsEphemeris g = GpsLogDecoded(k + 1, o);
    EXPECT_EQ(g.prn, k + 1);
    EXPECT_NEAR(g.af0, o.af0, std::ldexp(1.0, -31));
    EXPECT_NEAR(g.af1, o.af1, std::ldexp(1.0, -43));
    EXPECT_NEAR(g.af2, o.af2, std::ldexp(1.0, -55));
    EXPECT_NEAR(g.crs, o.crs, std::ldexp(1.0, -5));
    EXPECT_NEAR(g.deltaN, o.dn * kGpsLogPi, std::ldexp(kGpsLogPi, -43));
    EXPECT_NEAR(g.m0, o.m0 * kGpsLogPi, std::ldexp(kGpsLogPi, -31));
    EXPECT_NEAR(g.e, o.e, std::ldexp(1.0, -33));
    EXPECT_NEAR(g.sqrtA, o.sqrtA, std::ldexp(1.0, -19));
    EXPECT_EQ(g.toe, o.toe);
    EXPECT_NEAR(g.omega0, o.om0 * kGpsLogPi, std::ldexp(kGpsLogPi, -31));
    EXPECT_NEAR(g.i0, o.i0 * kGpsLogPi, std::ldexp(kGpsLogPi, -31));
    EXPECT_NEAR(g.omega, o.w * kGpsLogPi, std::ldexp(kGpsLogPi, -31));
    EXPECT_NEAR(g.crc, o.crc, std::ldexp(1.0, -5));
    EXPECT_NEAR(g.omegaDot, o.omd * kGpsLogPi, std::ldexp(kGpsLogPi, -43));
    EXPECT_NEAR(g.idot, o.idot * kGpsLogPi, std::ldexp(kGpsLogPi, -43));
    EXPECT_NEAR(g.cis, -6.5e-8, std::ldexp(1.0, -29));
  }
  // Kepler: e = 0 gives E = M; a large eccentricity still solves the equation.
  EXPECT_NEAR(SolveKepler(1, 0.7, 0), 0.7, 1e-12);
  for (double m : {2.5, -3.0, 30.0, 44.0, -44.0}) {
    const double big = SolveKepler(1, m, 0.3);
    EXPECT_NEAR(big - 0.3 * std::sin(big), m, 1e-12) << m;
  }

  // Positions at times on both sides of toe, also across the week's ends
  // (tk of 400000 s is -204800 s), against the script.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string in = dir.path().toStdString() + "/in.txt",
                    out = dir.path().toStdString() + "/out.txt",
                    py = dir.path().toStdString() + "/orbit.py";
  std::ofstream(py) << kGpsLogScript;
  const double times[] = {345600, 349200.5, 338000, 345600 + 400000, 345600 - 400000, 0};
  std::vector<GpsVector> ours;
  {
    std::ofstream f(in);
    f.precision(17);
    for (int k = 0; k < 8; ++k) {
      const GpsEphemeris g = GpsLogDecoded(k + 1, GpsLogOrbitOf(k));
      for (double t : times) {
        const double rho = 2.05e7 + 1e5 * k;
        ours.push_back(GpsSatellitePosition(g, t, rho));
        f << g.af0 << ' ' << g.af1 << ' ' << g.af2 << ' ' << g.crs << ' ' << g.deltaN << ' ' << g.m0
          << ' ' << g.cuc << ' ' << g.e << ' ' << g.cus << ' ' << g.sqrtA << ' ' << g.toe << ' '
          << g.cic << ' ' << g.omega0 << ' ' << g.cis << ' ' << g.i0 << ' ' << g.crc << ' '
          << g.omega << ' ' << g.omegaDot << ' ' << g.idot << ' ' << t << ' ' << rho << '\n';
      }
    }
  }
  int rc = GpsLogRun({"/usr/bin/python3", py, in, out});
  if (rc < 0) rc = GpsLogRun({"python3", py, in, out});
  if (rc < 0) GTEST_SKIP() << "python3 is not installed";
  ASSERT_EQ(rc, 0);
  std::ifstream f(out);
  for (const GpsVector& p : ours) {
    double x = 0, y = 0, z = 0;
    ASSERT_TRUE(f >> x >> y >> z);
    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    EXPECT_GT(r, 2.5e7);
    EXPECT_LT(r, 2.8e7);
    EXPECT_NEAR(p[0], x, 1e-3);
    EXPECT_NEAR(p[1], y, 1e-3);
    EXPECT_NEAR(p[2], z, 1e-3);
  }
}

TEST(GpsLog, GeodeticAndLocalCoordinates) {
  GpsVector g = EcefToGeodetic(6378137, 0, 0);
  EXPECT_NEAR(g[0], 0, 1e-12);
  EXPECT_NEAR(g[1], 0, 1e-12);
  EXPECT_NEAR(g[2], 0, 1e-6);
  g = EcefToGeodetic(0, 0, 6356752.314245179);
  EXPECT_NEAR(g[0], 90, 1e-9);
  EXPECT_NEAR(g[2], 0, 1e-6);
  // The closed-form forward transform and back, over the globe and heights
  // from the sea floor to low orbit (Bowring's single step keeps 0.1 mm up to
  // aircraft heights and millimetres at 400 km; it is not meant for GPS orbits).
  for (int lat = -89; lat <= 89; lat += 2)
    for (double h : {-5000.0, 0.0, 1234.5, 10000.0, 400000.0}) {
      const double lon = -179.5 + std::fmod(7.3 * (lat + 89), 359.0);
      const GpsVector x = GeodeticToEcef(lat, lon, h);
      const GpsVector back = EcefToGeodetic(x[0], x[1], x[2]);
      const double tol = h > 20000 ? 5e-3 : 1e-4;  // metres
      EXPECT_NEAR(back[0], lat, tol / 111000) << lat << " " << h;
      EXPECT_NEAR(back[1], lon, 1e-10) << lat << " " << h;
      EXPECT_NEAR(back[2], h, tol) << lat << " " << h;
    }
  // Local coordinates: 1000 m along the normal is up; a step east is east.
  for (double lat : {-60.0, 0.0, 35.7, 80.0}) {
    const GpsVector q = GeodeticToEcef(lat, 139.7, 40);
    GpsVector l = EcefToLocal(GeodeticToEcef(lat, 139.7, 1040), q);
    EXPECT_NEAR(l[0], 0, 1e-6);
    EXPECT_NEAR(l[1], 0, 1e-6);
    EXPECT_NEAR(l[2], 1000, 1e-6);
    const GpsVector s = GpsLogSky(q, lat, 139.7, 30, 120);
    const GpsVector ea = ElevationAzimuth(EcefToLocal(s, q));
    EXPECT_NEAR(ea[0], 30, 1e-9);
    EXPECT_NEAR(ea[1], 120, 1e-9);
  }
}

TEST(GpsLog, LeastSquaresAndPointPosition) {
  // Matrix shapes: a wrong product is empty and flagged.
  GpsMatrix a;
  a.rows = 2, a.cols = 3;
  GpsMatrix b;
  b.rows = 2, b.cols = 2;
  const GpsMatrix bad = GpsMatrix::Multiply(a, b);
  EXPECT_EQ(bad.error, 1);
  EXPECT_EQ(bad.rows, 0);
  EXPECT_STREQ(bad.errorText, "Something went wrong.");
  GpsVector v;
  v.count = 2;
  EXPECT_EQ(GpsMatrix::Apply(a, v).error, 1);
  // Weights: below 1 becomes 1/32.
  GpsObservationSet w;
  w.count = 3;
  w.weightDivisor[0] = 0.5, w.weightDivisor[1] = 2, w.weightDivisor[2] = 1;
  const GpsMatrix wm = WeightMatrix(w);
  EXPECT_EQ(wm.at(0, 0), 1 / 32.0);
  EXPECT_EQ(wm.at(1, 1), 0.5);
  EXPECT_EQ(wm.at(2, 2), 1);

  // The position of a receiver near Tokyo with a clock bias of 85 km from 6
  // to 8 satellites, starting from the default state thousands of km off.
  const GpsVector rx = GeodeticToEcef(35.7, 139.7, 40);
  const double sky[8][2] = {{75, 10},  {40, 60},  {25, 150},  {15, -120},
                            {55, -40}, {30, 100}, {20, -170}, {60, 200}};
  for (int n = 6; n <= 8; ++n) {
    GpsObservationSet s;
    s.count = n;
    const GpsPositionState start;
    s.x = start.x, s.y = start.y, s.z = start.z;
    for (int i = 0; i < n; ++i) {
      const GpsVector p = GpsLogSky(rx, 35.7, 139.7, sky[i][0], sky[i][1]);
      s.sx[i] = p[0], s.sy[i] = p[1], s.sz[i] = p[2];
      s.range[i] = 2.2e7 + 85000.0;
      s.weightDivisor[i] = 1 + i % 3;
      s.prn[i] = i + 1;
    }
    const GpsPositionState e = EstimatePosition(s);
    ASSERT_GT(e.iterations, 0) << n;
    EXPECT_LE(e.iterations, 20) << n;
    EXPECT_NEAR(e.x, rx[0], 1e-3) << n;
    EXPECT_NEAR(e.y, rx[1], 1e-3) << n;
    EXPECT_NEAR(e.z, rx[2], 1e-3) << n;
    EXPECT_NEAR(e.clock, 85000, 1e-3) << n;
  }
  // Three satellites: no estimate, the start kept.
  GpsObservationSet few;
  few.count = 3;
  few.x = 1, few.y = 2, few.z = 3;
  const GpsPositionState none = EstimatePosition(few);
  EXPECT_EQ(none.iterations, 0);
  EXPECT_EQ(none.x, 1);
  // Four satellites in a plane through the receiver: rank deficient, no estimate.
  GpsObservationSet flat;
  flat.count = 4;
  flat.x = 6378137, flat.y = 0, flat.z = 0;
  const double ang[4] = {0.3, 1.2, 2.0, 2.9};
  for (int i = 0; i < 4; ++i) {
    flat.sx[i] = 6378137 + 2e7 * std::cos(ang[i]);
    flat.sy[i] = 2e7 * std::sin(ang[i]);
    flat.sz[i] = 0;
    flat.range[i] = 2e7;
    flat.weightDivisor[i] = 1;
  }
  double d[12], r[12];
  RangeResiduals(flat, d, r);
  GpsVector rhs;
  rhs.count = 4;
  EXPECT_EQ(HouseholderLeastSquares(DesignMatrix(flat, d), rhs).error, 1);
  const GpsPositionState flatEstimate = EstimatePosition(flat);
  EXPECT_EQ(flatEstimate.iterations, 0);
  EXPECT_EQ(flatEstimate.x, 6378137);
  // Equal column norms: either order of pivoting, the same exact solution.
  GpsMatrix sq;
  sq.rows = sq.cols = 2;
  sq.at(0, 0) = 1, sq.at(0, 1) = 0, sq.at(1, 0) = 0, sq.at(1, 1) = -1;
  GpsVector b2;
  b2.count = 2;
  b2[0] = 3, b2[1] = 4;
  const GpsVector x2 = HouseholderLeastSquares(sq, b2);
  EXPECT_EQ(x2.error, 0);
  EXPECT_NEAR(x2[0], 3, 1e-14);
  EXPECT_NEAR(x2[1], -4, 1e-14);
}

namespace {

constexpr double kGpsLogBias = 85000;  // receiver clock (m)
constexpr double kGpsLogLat = 35.7, kGpsLogLon = 139.7, kGpsLogH = 40, kGpsLogN = 36.5;

// A receiver log of two epochs near Tokyo from the orbits above that are
// visible there (plus one listed satellite without a range): the $SVDA
// positions are those of the broadcast orbits, the pseudoranges exact with
// the clock bias and the corrections taken off.
std::string GpsLogMakeLog() {
  const GpsVector rx = GeodeticToEcef(kGpsLogLat, kGpsLogLon, kGpsLogH + kGpsLogN);
  std::ostringstream log;
  log << "$GPGGA,ignored line\n";
  std::vector<int> prns;
  int hidden = 0;
  QZ_GpsReceiver r;
  for (int k = 0; k < 32 && prns.size() < 7; ++k) {
    const std::string line = GpsLogRepa(k + 1, GpsLogOrbitOf(k));
    r.ParseLine(line.c_str());
    const GpsVector p = GpsSatellitePosition(r.ephemeris[k + 1], 345600, 2.2e7);
    if (ElevationAzimuth(EcefToLocal(p, rx))[0] < 15) {
      // The first orbit below the horizon: listed in $SVDA, never ranged.
      if (!hidden) {
        hidden = k + 1;
        log << line << "\n";
      }
      continue;
    }
    prns.push_back(k + 1);
    log << line << "\n";
  }
  const double c = 299792458.0;
  for (int epoch = 0; epoch < 2; ++epoch) {
    const double t = 345600 + epoch;
    std::ostringstream svda, rgea;
    char buf[256];
    std::snprintf(buf, sizeof buf, "$SVDA,1900,%.2f,0,%d", t, int(prns.size()) + 1);
    svda << buf;
    std::snprintf(buf, sizeof buf, "$RGEA,1900,%.2f,%d,0", t, int(prns.size()));
    rgea << buf;
    for (int p : prns) {
      const GpsEphemeris& g = r.ephemeris[p];
      const double corr[3] = {2.5, -1.25, 0.5};
      double pr = 2.2e7, dist = 0;
      GpsVector x;
      for (int it = 0; it < 6; ++it) {
        const double dt = t - g.toe;
        const double rho = (g.af0 + g.af1 * dt + g.af2 * dt * dt) * c + pr;
        x = GpsSatellitePosition(g, t - rho / c, rho);
        dist = std::sqrt((x[0] - rx[0]) * (x[0] - rx[0]) + (x[1] - rx[1]) * (x[1] - rx[1]) +
                         (x[2] - rx[2]) * (x[2] - rx[2]));
        if (it < 5) pr = dist + kGpsLogBias - (corr[0] + corr[1] + corr[2]);
      }
      std::snprintf(buf, sizeof buf, ",%d,%.4f,%.4f,%.4f,%.2f,%.2f,%.2f,0,%d", p, x[0], x[1], x[2],
                    corr[0], corr[1], corr[2], 1 + p % 3);
      svda << buf;
      std::snprintf(buf, sizeof buf, ",%d,%.4f,0.1,0,0,0,0,0,L1C", p, pr);
      rgea << buf;
    }
    std::snprintf(buf, sizeof buf, ",%d,15000000.0,-12000000.0,18000000.0,0,0,0,0,1*5A", hidden);
    svda << buf;
    rgea << "*3C";
    std::snprintf(buf, sizeof buf, "$POSA,1900,%.2f,%.9f,%.9f,%.3f,%.3f,01,%.3f,%.3f,%.3f,%d", t,
                  kGpsLogLat, kGpsLogLon, kGpsLogH, kGpsLogN, 1.5 + epoch, 1.2, 3.4, epoch);
    // The second epoch's ranges come before its satellite data.
    if (epoch == 0)
      log << svda.str() << "\n" << rgea.str() << "\n";
    else
      log << rgea.str() << "\n" << svda.str() << "\n";
    log << buf << "\n";
  }
  return log.str();
}

}  // namespace

// The committed log is the one made here (LV_WRITE_GPS_FIXTURE=1 rewrites it).
TEST(GpsLog, FixtureIsTheSyntheticLog) {
  const std::string made = GpsLogMakeLog();
  if (std::getenv("LV_WRITE_GPS_FIXTURE")) std::ofstream(kGpsLogFixture) << made;
  std::ifstream f(kGpsLogFixture);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ(s.str(), made);
  int orbits = 0;
  for (std::size_t at = made.find("$REPA"); at != std::string::npos;
       at = made.find("$REPA", at + 1))
    ++orbits;
  EXPECT_GE(orbits, 7) << "six satellites in view and one below the horizon";
}

TEST(GpsLog, ReadersTabulateTheLog) {
  QZ_GpsReceiver r;
  QZ_MultiVarObj table;
  EXPECT_EQ(r.CheckSatellitePositions("/nonexistent/x.gps", &table, 1), 0);
  EXPECT_EQ(table.columnCount, 0);
  // Satellite positions of the first epoch beside the reported ones.
  ASSERT_EQ(r.CheckSatellitePositions(kGpsLogFixture, &table, 1), 1);
  EXPECT_EQ(r.lastLogPath, kGpsLogFixture);
  ASSERT_EQ(table.columnCount, 7);
  const int n = table.dataRowCount;
  ASSERT_GE(n, 7);
  double** c = table.GetColumns();
  for (int i = 0; i < n - 1; ++i) {
    EXPECT_EQ(c[0][i], i + 1);
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(c[j][i], c[j + 3][i], 1e-3) << i << " " << j;
  }
  EXPECT_EQ(c[1][n - 1], 0) << "a satellite without a range has no computed position";
  EXPECT_EQ(c[3][n - 1], 0);
  EXPECT_EQ(table.GetVariables()[4].name, "svd.x");
  EXPECT_EQ(table.header[0], "GPS file: " + kGpsLogFixture);
  EXPECT_EQ(table.header[1], "Week=1900 second=345600.00");
  EXPECT_EQ(table.headerCount, 2);
  // The second epoch ($RGEA first) counts once its $SVDA line is read, and
  // once more for its $POSA line while both times still agree.
  EXPECT_EQ(r.CheckSatellitePositions(kGpsLogFixture, &table, 5), 4);
  EXPECT_EQ(table.header[1], "Week=1900 second=345601.00");

  // The position series: the receiver's own solution, the program's estimate
  // kept as the state and compared in the header.
  QZ_MultiVarObj series;
  ASSERT_EQ(r.ReadPositionLog(kGpsLogFixture, &series, 86400), 2);
  ASSERT_EQ(series.columnCount, 9);
  double** s = series.GetColumns();
  EXPECT_EQ(s[0][0], 0);
  EXPECT_EQ(s[0][1], 1);
  EXPECT_NEAR(s[1][0], kGpsLogLon, 1e-9);
  EXPECT_NEAR(s[2][1], kGpsLogLat, 1e-9);
  EXPECT_EQ(s[3][0], kGpsLogH);
  EXPECT_EQ(s[4][1], 1.2);
  EXPECT_EQ(s[5][1], 2.5);
  EXPECT_EQ(s[7][0], kGpsLogN);
  EXPECT_EQ(s[8][1], 1);
  EXPECT_EQ(series.GetVariables()[7].name, "Undul.");
  EXPECT_EQ(series.header[0], "t0=345600.000000, GPS file: " + kGpsLogFixture);
  EXPECT_LT(r.maxEast, 0.005);
  EXPECT_LT(r.maxNorth, 0.005);
  EXPECT_LT(r.maxUp, 0.005);
  const GpsVector rx = GeodeticToEcef(kGpsLogLat, kGpsLogLon, kGpsLogH + kGpsLogN);
  EXPECT_NEAR(r.position.x, rx[0], 0.005);
  EXPECT_NEAR(r.position.z, rx[2], 0.005);
  EXPECT_NEAR(r.position.clock, kGpsLogBias, 0.005);
  // The row limit stops the reading.
  EXPECT_EQ(r.ReadPositionLog(kGpsLogFixture, &series, 1), 1);
  EXPECT_EQ(series.dataRowCount, 1);
}

// The navigation layer's "Run.." row: 0 the satellite comparison, 1 the
// position series, into the table the caller shows; a log without epochs
// says so.
TEST(GpsLog, NavigationLayerRunsTheReaders) {
  QZ_GmapNavi layer("_new_");
  platform::FileDialogRecorder dialogs;
  platform::MessageRecorder boxes;
  QZ_MultiVarObj table;
  dialogs.Answer(kGpsLogFixture);
  layer.GetOptionRow(QZ_GmapNavi::kRowLogFiles)->value = 0;
  EXPECT_EQ(layer.RunOption(nullptr, 3, &table), 4);
  EXPECT_EQ(table.columnCount, 7);
  EXPECT_EQ(layer.Receiver().lastLogPath, kGpsLogFixture);
  dialogs.Answer(kGpsLogFixture);
  layer.GetOptionRow(QZ_GmapNavi::kRowLogFiles)->value = 1;
  EXPECT_EQ(layer.RunOption(nullptr, 3, &table), 4);
  EXPECT_EQ(table.columnCount, 9);
  EXPECT_EQ(table.dataRowCount, 2);
  EXPECT_TRUE(boxes.texts.empty());
  QTemporaryDir dir;
  const std::string empty = dir.path().toStdString() + "/empty.gps";
  std::ofstream(empty) << "$GPGGA,nothing\n";
  dialogs.Answer(empty);
  EXPECT_EQ(layer.RunOption(nullptr, 3, &table), 0);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find("No epoch"), std::string::npos);
}

// Geodetic coordinates of ECEF points on and near the ground against PROJ.
TEST(GpsLog, GeodeticAgreesWithProj) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string in = dir.path().toStdString() + "/xyz.txt",
                    out = dir.path().toStdString() + "/llh.txt";
  std::vector<GpsVector> points;
  {
    std::ofstream f(in);
    f.precision(17);
    for (int lat = -88; lat <= 88; lat += 8)
      for (double h : {-400.0, 0.0, 3776.0, 12000.0}) {
        const GpsVector x = GeodeticToEcef(lat + 0.37, -170 + 15.5 * ((lat + 88) / 8), h);
        points.push_back(x);
        f << x[0] << ' ' << x[1] << ' ' << x[2] << '\n';
      }
  }
  const int rc = GpsLogRunPiped({"cs2cs", "-f", "%.12f", "+proj=geocent", "+datum=WGS84", "+to",
                                 "+proj=longlat", "+datum=WGS84"},
                                in, out);
  if (rc < 0 || rc == 127) GTEST_SKIP() << "PROJ's cs2cs is not installed";
  ASSERT_EQ(rc, 0);
  std::ifstream f(out);
  for (const GpsVector& x : points) {
    double lon = 0, lat = 0, h = 0;
    ASSERT_TRUE(f >> lon >> lat >> h);
    const GpsVector g = EcefToGeodetic(x[0], x[1], x[2]);
    EXPECT_NEAR(g[0], lat, 1e-9) << lat;  // 0.1 mm
    EXPECT_NEAR(g[1], lon, 1e-9) << lat;
    EXPECT_NEAR(g[2], h, 1e-4) << lat;
  }
}

// The real program: the map's navigation layer runs "Run.." on the log and
// the frame shows the satellite table, then the position series, in its
// graph pane.
TEST(MapProgram, NavigationLayerShowsAReceiverLog) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("LunavexMapGpsLog"));
  QZ_GmapNavi* navi = nullptr;
  for (const QZ_MapLayer& l : p.doc->BuiltInLayers())
    if (auto* n = dynamic_cast<QZ_GmapNavi*>(l.layer.get())) navi = n;
  ASSERT_NE(navi, nullptr);
  platform::FileDialogRecorder dialogs;
  QZ_ButtonCommand cmd;
  cmd.code = 3;
  cmd.type = 1;
  for (int choice : {0, 1}) {
    navi->GetOptionRow(QZ_GmapNavi::kRowLogFiles)->value = choice;
    dialogs.Answer(kGpsLogFixture);
    EXPECT_EQ(
        QZ_RunButtonCommand(navi, p.doc, p.frame, p.doc->GetProjection(), cmd, false, nullptr), 4);
    QApplication::processEvents();
    CGraphView* graph = p.frame->GetGraphPane(0);
    ASSERT_NE(graph, nullptr);
    QZ_MultiVarObj* table = graph->GetTable();
    ASSERT_NE(table, nullptr);
    if (choice == 0) {
      EXPECT_EQ(table->columnCount, 7);
      EXPECT_EQ(table->dataRowCount, 7);
      EXPECT_EQ(table->GetVariables()[4].name, "svd.x");
    } else {
      EXPECT_EQ(table->columnCount, 9);
      EXPECT_EQ(table->dataRowCount, 2);
      EXPECT_EQ(table->GetVariables()[1].name, "Lon");
      EXPECT_NE(table->header[1].find("2 points"), std::string::npos) << table->header[1];
    }
  }
  EXPECT_TRUE(p.rec.texts.empty()) << p.rec.texts.front();
}

// A log recorded far from the default start (South America): the first epoch
// takes every ranged satellite, later ones the 5-degree mask from the
// estimate, which leaves out a satellite at 2 degrees.
TEST(GpsLog, PositionSeriesFarFromTheDefaultStart) {
  const double lat = -31.4, lon = -64.2, h = 420;
  const GpsVector rx = GeodeticToEcef(lat, lon, h);
  const double sky[7][2] = {{70, 20},  {35, 80},  {22, 160}, {18, -110},
                            {50, -30}, {28, 250}, {2, 0}};
  std::ostringstream log;
  for (int epoch = 0; epoch < 3; ++epoch) {
    std::ostringstream svda, rgea;
    char buf[256];
    const double t = 1000 + epoch;
    std::snprintf(buf, sizeof buf, "$SVDA,1900,%.2f,0,7", t);
    svda << buf;
    std::snprintf(buf, sizeof buf, "$RGEA,1900,%.2f,7,0", t);
    rgea << buf;
    for (int i = 0; i < 7; ++i) {
      const GpsVector s = GpsLogSky(rx, lat, lon, sky[i][0], sky[i][1]);
      // The satellite below the mask carries a range 1 km off: the first
      // epoch takes it (the estimate is pulled off), later ones do not.
      const double pr = 2.2e7 + kGpsLogBias + (i == 6 ? 1000 : 0);
      std::snprintf(buf, sizeof buf, ",%d,%.4f,%.4f,%.4f,0,0,0,0,1", i + 1, s[0], s[1], s[2]);
      svda << buf;
      std::snprintf(buf, sizeof buf, ",%d,%.4f,0,0,0,0,0,0,L1C", i + 1, pr);
      rgea << buf;
    }
    std::snprintf(buf, sizeof buf, "$POSA,1900,%.2f,%.6f,%.6f,%.1f,0,01,1,1,1,0", t, lat, lon, h);
    log << svda.str() << "\n" << rgea.str() << "\n" << buf << "\n";
  }
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/far.gps";
  std::ofstream(path) << log.str();
  QZ_GpsReceiver r;
  QZ_MultiVarObj table;
  ASSERT_EQ(r.ReadPositionLog(path, &table, 100), 3);
  EXPECT_TRUE(r.haveEstimate);
  EXPECT_NEAR(r.position.x, rx[0], 1e-3);
  EXPECT_NEAR(r.position.y, rx[1], 1e-3);
  EXPECT_NEAR(r.position.z, rx[2], 1e-3);
  EXPECT_EQ(r.BuildObservationSet().count, 6) << "the satellite at 2 degrees is not used";
  r.ResetReceiverPosition();
  EXPECT_EQ(r.BuildObservationSet().count, 7) << "without an estimate every ranged satellite";
  EXPECT_NE(table.header[1].find("3 points"), std::string::npos) << table.header[1];
}
