// The command rows of the mechanism layer: adding events, the surface
// switch, the axes and Riedel tables, the triangle diagram, the tidal
// phases of the events and the fault export.
#include <algorithm>
#include <memory>
#include <cmath>

#include <mutex>
#include <set>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "core/DateTime.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "earth/PointSource.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapTriMesh.h"
#include "numerics/Rand.h"
#include "seismicity/StressInversion.h"
#include "platform/AtomicFile.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombEventCommands.h"
#include "earth/Earth.h"
#include "maplayers/mech/GmapPsEqmt.h"
#include "maplayers/LayerJob.h"
#include "platform/JobControl.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"

namespace {
// Runs the commands a user picks on the mechanism layer and makes their tables, drawings, files
// and derived layers. RunOption is the entry: a command code selects an option row, whose value
// selects the item. Short work is done at once, while long tidal runs are parked as a job that the
// caller fetches with TakeJob and whose closing step writes back to the layer. The pore-pressure
// command leaves fit angles and pressures in the mechanisms, and the fit-angle map is built from
// these, so it has to run first. Events with state -1 are left out of the tables and exports made
// here.
constexpr double kEqmtToolsPi = 3.141592653589793;
constexpr double kEqmtToolsDeg = 0.017453292519943295;

// Azimuth (degrees, as ToAnglesDegrees gives it) and angle from the vertical.
void EqmtToolsAngles(const QZ_Vector3D& v, double& az, double& pl) { v.ToAnglesDegrees(az, pl); }

// Box index of a scaled offset; -1 for one that is not a number or beyond
// an int (outside every box).
int EqmtToolsBox(double v) {
  const double f = std::floor(v);
  // The range is tested before the cast, since casting a double beyond int is undefined. NaN fails
  // both comparisons and also gives -1.
  return f >= 0 && f < 2147483647.0 ? int(f) : -1;
}

// Without earlier phases there is nothing to lose, so the answer is yes and no question is shown.
bool EqmtToolsAskReplace(int tidalFlag) {
  if (!tidalFlag) return true;
  return platform::MessageBox::Show("Are you sure to replace the old tidal phase data?",
                                    platform::MB_YESNO) == platform::IDYES;
}
}  // namespace

// Writes azimuth, plunge column and a running number for the P axes, T axes and plane normals;
// item 0 takes all of them, 1 to 3 one kind. Returns 0 without a table or without room for it.
int QZ_GmapPs_EQMT::AxesTable(QZ_MultiVarObj* table, int item) {
  if (!table) return 0;
  int n = 0;
  for (const auto& m : mechanisms) n += m->eventState != -1;
  // P, T and two normals give at most four rows for each counted event.
  if (!table->Allocate(5, 4 * n + 8)) return 0;
  double** c = table->GetColumns();
  int k = 0;
  // Appends one kind of vector. The row k runs on across the groups, while the number j starts
  // again at 0 in each.
  auto group = [&](auto&& vectorOf, bool normal) {
    int j = 0;
    for (auto& mp : mechanisms) {
      if (mp->eventState == -1) continue;
      double az = 0, pl = 0;
      EqmtToolsAngles(vectorOf(*mp), az, pl);
      // A normal is shown by the azimuth 90 degrees before it: 120 gives 30, and 40 gives 310. An
      // axis keeps its own azimuth, with negative values and 0 raised by 360.
      c[0][k] = normal ? (az > 90 ? az - 90 : az + 270) : (az > 0 ? az : az + 360);
      c[1][k] = pl;
      c[2][k] = j++;
      ++k;
    }
  };
  if (item == 0 || item == 1)
    group(
        [](QZ_EQMT& m) -> const QZ_Vector3D& {
          // ComputeAxes runs in this group alone. The T and normal groups read what the mechanism
          // holds, so in the full table they come after it.
          m.ComputeAxes();
          return m.pAxis;
        },
        false);
  if (item == 0 || item == 2)
    group([](QZ_EQMT& m) -> const QZ_Vector3D& { return m.tAxis; }, false);
  if (item == 0 || item == 3) {
    group([](QZ_EQMT& m) -> const QZ_Vector3D& { return m.normal1; }, true);
    group([](QZ_EQMT& m) -> const QZ_Vector3D& { return m.normal2; }, true);
  }
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(k, 0, 360, "Az", "deg", 1);
  v[1].Set(k, 0, 90, "Pl", "deg", 2);
  v[2].Set(k, 0, k / 3, "#", "", 0);
  table->columnCount = 3;
  table->dataRowCount = k;
  table->header[0] = "CMT " + header.shortName;
  table->headerCount = 1;
  return 1;
}

// Compares each mechanism's first plane with one reference plane and slip, and lists the angle
// between the slips. No mechanisms gives a valid table without rows.
int QZ_GmapPs_EQMT::RiedelTable(QZ_MultiVarObj* table) {
  if (!table) return 0;
  int n = 0;
  for (const auto& m : mechanisms) n += m->eventState != -1;
  if (!table->Allocate(12, n + 8)) return 0;
  table->columnCount = 8;
  table->dataRowCount = 0;
  table->header[0] = "CMT " + header.shortName;
  table->headerCount = 1;
  if (mechanisms.empty()) return 1;
  const QZ_EQMT& last = *mechanisms.back();
  const std::string& hint = header.rows[21].hint;
  // The reference angles come from the option row's hint text. A missing one is taken from plane1
  // of the last mechanism in the list, turned to degrees to match the hint.
  const double s = GetKeyFloat(hint, "ike=", float(last.plane1.strike / kEqmtToolsDeg));
  const double d = GetKeyFloat(hint, "ip=", float(last.plane1.dip / kEqmtToolsDeg));
  const double r = GetKeyFloat(hint, "ake=", float(last.plane1.rake / kEqmtToolsDeg));
  double** c = table->GetColumns();
  int i = 0;
  for (const auto& mp : mechanisms) {
    const QZ_EQMT& m = *mp;
    if (m.eventState == -1) continue;
    c[0][i] = i;
    c[1][i] = s, c[2][i] = d, c[3][i] = r;
    c[4][i] = m.plane1.strike / kEqmtToolsDeg;
    c[5][i] = m.plane1.dip / kEqmtToolsDeg;
    c[6][i] = m.plane1.rake / kEqmtToolsDeg;
    // The reference is in degrees and the mechanism in radians, so only the former is converted
    // for the call.
    c[7][i] = QZ_EQMT::SlipAngle(s * kEqmtToolsDeg, d * kEqmtToolsDeg, r * kEqmtToolsDeg,
                                 m.plane1.strike, m.plane1.dip, m.plane1.rake);
    ++i;
  }
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(i, 0, n, "#", " ", 1);
  v[1].Set(i, 0, 360, "PDZ_S", "deg", 0);
  v[2].Set(i, 0, 90, "PDZ_D", "deg", 0);
  v[3].Set(i, -180, 180, "PDZ_R", "deg", 0);
  v[4].Set(i, 0, 360, "CMT_S", "deg", 0);
  v[5].Set(i, 0, 90, "CMT_D", "deg", 0);
  v[6].Set(i, -180, 180, "CMT_R", "deg", 0);
  v[7].Set(i, 0, 180, "Ang", "deg", 2);
  table->dataRowCount = i;
  return 1;
}

void QZ_GmapPs_EQMT::DrawTriangleDiagram(platform::DC& dc, int x, int y) {
  // The triangle has sides of 10000 units, which makes its height H 8660. Its centre y0 lies 5000
  // tan 30 = 2886 units from the base, a third of H; TernaryXY's results are scaled by H from
  // there.
  const int H = int(std::sin(60 * kEqmtToolsDeg) * 10000);
  const int yb = y - H - 2000, xc = x + 7000;
  const int y0 = int(yb + 5000 * std::tan(30 * kEqmtToolsDeg));
  const double m = H;
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 50, platform::RGB(0, 0, 0)));
    const platform::POINT tri[4] = {
        {x + 2000, yb}, {x + 12000, yb}, {xc, y - 2000}, {x + 2000, yb}};
    dc.Polyline(tri, 4);
    // Class boundaries: one plunge fixed, another running.
    struct Line {
      int fixed;  // 0 P, 1 T, 2 B
      double value;
      int running;
    } lines[] = {{0, 60, 2}, {1, 50, 0}, {2, 60, 0}};
    for (const Line& l : lines) {
      std::vector<platform::POINT> pts;
      for (int q = 0; q < 91; q += 2) {
        double pl[3] = {-1, -1, -1};
        pl[l.fixed] = l.value * kEqmtToolsDeg;
        pl[l.running] = q * kEqmtToolsDeg;
        // For three axes at right angles the squared sines of the plunges add up to 1, which
        // yields the third plunge. With P at 60 degrees 0.25 is left, so B can run to about 30
        // degrees.
        const double rest =
            1 - std::pow(std::sin(pl[l.fixed]), 2) - std::pow(std::sin(pl[l.running]), 2);
        // The running sine grows with q, so once the remainder is negative no later step can be
        // valid.
        if (rest < 0) break;
        // The axis numbers 0, 1 and 2 add up to 3, so taking off the two in use leaves the third:
        // 0 and 2 leave 1.
        const int third = 3 - l.fixed - l.running;
        pl[third] = std::asin(std::sqrt(rest));
        double X = 0, Y = 0;
        QZ_EQMT::TernaryXY(pl[0], pl[1], pl[2], X, Y);
        pts.push_back({int(xc + m * X), int(y0 + m * Y)});
      }
      if (pts.size() > 1) dc.Polyline(pts.data(), int(pts.size()));
    }
  }
  const int yr = int(yb - 0.75 * 750);
  // Sample balls for the corners: rake -90 is normal faulting, +90 reverse, and a nearly vertical
  // plane (89.9 degrees) with rake 0 is strike-slip.
  struct Ref {
    double dip, rake;
    int x, y;
  } refs[] = {{45 * kEqmtToolsDeg, -90 * kEqmtToolsDeg, x + 1250, yr},
              {45 * kEqmtToolsDeg, 90 * kEqmtToolsDeg, x + 12750, yr},
              {1.5690509975429023, 0, xc, y - 1000}};
  for (const Ref& r : refs) {
    QZ_EQMT ball;
    ball.SetStrikeDipRake(0, r.dip, r.rake);
    ball.DrawBeachBall(dc, r.x, r.y, 750, nullptr, 0, nullptr);
  }
  QZ_Pal1C pal;
  pal.Set(-1.0, 1.4, 0.0, 360.0, 3);
  int normal = 0, reverse = 0, strikeSlip = 0, other = 0;
  for (const auto& mp : mechanisms) {
    const QZ_EQMT& e = *mp;
    if (e.eventState == -1) continue;
    // The tests are tried in this order and the first match counts, so an event adds to one total
    // alone and the four totals sum to the events drawn.
    if (e.IsNormal())
      ++normal;
    else if (e.IsStrikeSlip())
      ++strikeSlip;
    else if (e.IsThrust())
      ++reverse;
    else
      ++other;
    double az = 0, a[3];
    const QZ_Vector3D* axes[3] = {&e.pAxis, &e.tAxis, &e.bAxis};
    for (int k = 0; k < 3; ++k) {
      axes[k]->ToAngles(az, a[k]);
      // ToAngles measures from the vertical, whereas TernaryXY needs plunges from the horizontal.
      a[k] = kEqmtToolsPi / 2 - a[k];
    }
    double X = 0, Y = 0;
    QZ_EQMT::TernaryXY(a[0], a[1], a[2], X, Y);
    const int px = int(xc + m * X), py = int(y0 + m * Y);
    platform::PenSelect pen(
        dc, platform::Pen(platform::PS_SOLID, 25, pal.ValueToColor(e.GetRakeIndex(), 1.0)));
    dc.MoveTo(px - 200, py - 200);
    dc.LineTo(px + 200, py + 200);
    dc.MoveTo(px + 200, py - 200);
    dc.LineTo(px - 200, py + 200);
  }
  dc.TextOut(x + 1250, yb - 2000,
             platform::StrFormat("File:%s, Normal:%d, Reverse:%d, Strike-slip:%d, Other:%d",
                                 GetTitle().c_str(), normal, reverse, strikeSlip, other));
}

// Keeps the set of layers that still exist: a positive change adds, 0 removes and a negative one
// merely asks. The pointer is compared and not followed, so asking about a deleted layer is
// allowed. The mutex covers the set, not the layer.
bool QZ_EqmtLiveLayers(const QZ_GmapPs_EQMT* layer, int change) {
  static std::mutex guard;
  static std::set<const QZ_GmapPs_EQMT*> live;
  std::lock_guard<std::mutex> lock(guard);
  if (change > 0) live.insert(layer);
  if (change == 0) live.erase(layer);
  return live.count(layer) > 0;
}

void QZ_GmapPs_EQMT::DrawTriangleCallback(void* data, platform::DC& dc, int x, int y, int, int) {
  auto* layer = static_cast<QZ_GmapPs_EQMT*>(data);
  // The graph pane may redraw after the layer is gone, so the pointer must be found in the set
  // before it is used.
  if (QZ_EqmtLiveLayers(layer, -1)) layer->DrawTriangleDiagram(dc, x, y);
}

// Sorts the mechanisms of the region into boxes of position, depth and time and writes one line
// for each. Plane 1 exports the first nodal plane, another value the second. Returns the number of
// lines, or 0 when writing fails.
int QZ_GmapPs_EQMT::WriteStressInversionData(QZ_GeoProj* p, const std::string& target, int plane) {
  if (!p) return 0;
  // A count that is zero, negative or not a number becomes one box, so the divisions into boxes
  // stay meaningful.
  auto boxes = [](double v) { return v > 1 ? int(v) : 1; };
  nX = boxes(header.rows[22].value), nY = boxes(header.rows[22].value2);
  nZ = boxes(header.rows[23].value), nT = boxes(header.rows[23].value2);
  const float* g = p->GetRegionF();
  const double west = g[QZ_GeoProj::kWest], east = g[QZ_GeoProj::kEast];
  const double south = g[QZ_GeoProj::kSouth], north = g[QZ_GeoProj::kNorth];
  const double zd = g[QZ_GeoProj::kZmin], zu = g[QZ_GeoProj::kZmax];
  windowStart = header.lower[2] - refTime;
  windowEnd = header.upper[2] - refTime;
  // Boxes per unit of length or time: multiplying an offset by these gives the box index.
  // Elevation and time may have no extent, which is why their factors are used under a test below.
  const double dx = nX / (east - west), dy = nY / (north - south), dz = nZ / (zu - zd);
  const double dt = nT / (windowEnd - windowStart);
  platform::AtomicFile f(target, "w");
  if (!f.IsOpen()) return 0;
  // One depth box and one time box need no index of their own, so the line format shrinks from
  // four indices to two, and the header changes with it.
  const bool twoIndex = nZ * nT <= 1;
  const std::string name = GetFileNamePart(target, false);
  bool ok = true;
  if (twoIndex) {
    ok = f.Printf("%s, nX=%d, nY=%d, w=%.3f, e=%.3f, s=%.3f, n=%.3f\n", name.c_str(), nX, nY, west,
                  east, south, north);
  } else {
    ok = f.Printf(
        "%s, nX=%d, nY=%d, nZ=%d, nT=%d, w=%.3f, e=%.3f, s=%.3f, n=%.3f, zu=%.0f, "
        "zd=%.0f, TS=%s, TE=%s\n",
        name.c_str(), nX, nY, nZ, nT, west, east, south, north, zu, zd,
        FormatJulianDay(refTime + windowStart, 0).c_str(),
        FormatJulianDay(refTime + windowEnd, 0).c_str());
  }
  const std::vector<QZ_Vector2D>& polygon = p->GetPolygon();
  int lines = 0;
  for (const auto& mp : mechanisms) {
    const QZ_EQMT& m = *mp;
    if (m.eventState == -1) continue;
    // State -2 ends the list: neither this event nor those after it are exported.
    if (m.eventState == -2) break;
    if (polygon.size() > 2 && QZ_InsidePolygon(polygon, m.eventLongitude, m.eventLatitude) < 0)
      continue;
    const int ix = EqmtToolsBox((m.eventLongitude - west) * dx);
    const int iy = EqmtToolsBox((m.eventLatitude - south) * dy);
    // A region without elevation bounds (or time window) puts every
    // mechanism in depth (or time) box 0.
    const int iz = zu > zd ? EqmtToolsBox((-m.eventDepthKm * 1000.0 - zd) * dz) : 0;
    const double t = JulianDayOfDate(m.eventYear, m.eventMonth, m.eventDay, m.eventHour,
                                     m.eventMinute, m.eventSecond, timeZone);
    const int it = windowEnd > windowStart ? EqmtToolsBox((t - refTime - windowStart) * dt) : 0;
    // An event right on the upper bound gets an index equal to the count and is left out.
    if (ix < 0 || ix >= nX || iy < 0 || iy >= nY || iz < 0 || iz >= nZ || it < 0 || it >= nT)
      continue;
    const QZ_NodalPlane& pl = plane == 1 ? m.plane1 : m.plane2;
    // The format wants the dip direction, 90 degrees on from the strike: 300 gives 390 and so 30.
    // Exactly 360 stays.
    double direction = pl.strike / kEqmtToolsDeg + 90;
    if (direction > 360) direction -= 360;
    if (twoIndex)
      ok = ok && f.Printf("%d %d %.0f %.0f %.0f\n", ix, iy, direction, pl.dip / kEqmtToolsDeg,
                          pl.rake / kEqmtToolsDeg);
    else
      ok = ok && f.Printf("%d %d %d %d %.0f %.0f %.0f\n", ix, iy, iz, it, direction,
                          pl.dip / kEqmtToolsDeg, pl.rake / kEqmtToolsDeg);
    ++lines;
  }
  // After a failed write ok stays false and skips the later ones, and Commit is not tried. The
  // output is then abandoned.
  if (!ok || !f.Commit()) {
    f.Abandon();
    return 0;
  }
  return lines;
}

namespace {
// The optimally oriented fault of the inversion's box axes (trend and
// downward plunge in radians) and its fault-type value.
void EqmtToolsOptimalFault(const double trend[3], const double plunge[3], const double magnitude[3],
                           double friction, double* strike, double* dip, double* rake,
                           double* faultType) {
  QZ_PrincipalStress axes[3];
  // Plunge is positive downward and inclination has the opposite sign, hence the minus.
  for (int k = 0; k < 3; ++k)
    axes[k].azimuth = trend[k], axes[k].inclination = -plunge[k], axes[k].magnitude = magnitude[k];
  QZ_FaultRecord in, out;
  in.friction = friction;
  QZ_EQMT::OptimalPlaneFromStress(axes, in, out);
  *strike = out.strike, *dip = out.dip, *rake = out.rake;
  // The fault type is read from a temporary mechanism built with the optimal plane.
  QZ_EQMT m;
  m.SetStrikeDipRake(out.strike, out.dip, out.rake);
  *faultType = m.GetRakeIndex();
}

// The table below takes one row from each value, so its loop count, row counts and upper axis
// limit of 50 must change together with this list.
constexpr double kEqmtToolsDamping[27] = {0,   0.02, 0.05, 0.1, 0.2, 0.3, 0.4,  0.6, 0.8,
                                          1.0, 1.2,  1.4,  1.6, 1.8, 2.0, 2.25, 2.5, 2.75,
                                          3.0, 3.5,  4,    5,   6,   8,   10,   20,  50};
}  // namespace

// Runs the inversion once per damping value and lists misfit and model variance. One damping
// varies while the other keeps the layer's value: with time set, e_s is fixed, otherwise e_t.
int QZ_GmapPs_EQMT::TradeOffTable(const std::string& path, QZ_MultiVarObj* table, bool time) {
  if (!table || !table->Allocate(3, 31)) return 0;
  // A static hook shared by all inversions; it is set before the first run so that the optimal
  // fault can be computed.
  QZ_StressInversion::optimalFault = EqmtToolsOptimalFault;
  QZ_StressInversion inversion;
  double** c = table->GetColumns();
  for (int i = 0; i < 27; ++i) {
    const double d = kEqmtToolsDamping[i];
    // Set back to 0 for each run, so a run that leaves them alone cannot repeat the row before it.
    double misfit = 0, variance = 0;
    if (time)
      inversion.Run(path.c_str(), e_s, &misfit, &variance, d);
    else
      inversion.Run(path.c_str(), d, &misfit, &variance, e_t);
    c[0][i] = d, c[1][i] = misfit, c[2][i] = variance;
  }
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(27, 0, 50, time ? "cwt_t" : "cwt_s", "", 1);
  v[1].Set(27, 0, 1, "misfit", "", 2);
  v[2].Set(27, 0, 1, "mvar", "", 2);
  table->columnCount = 3;
  table->dataRowCount = 27;
  table->headerCount = 1;
  table->header[0] = time ? platform::StrFormat("Data: %s dampping factor in space domain is %.2f",
                                                path.c_str(), e_s)
                          : platform::StrFormat("Data: %s dampping factor in time  domain is %.2f",
                                                path.c_str(), e_t);
  return 1;
}

// Finds, for each mechanism, the plane with the higher slip tendency in the stress of its nearest
// box and the fluid pressure that would bring it to slip. It changes the layer too: the chosen
// plane becomes plane1, and the fit angle and pressure are stored. Returns the row count, or 0 on
// failure.
int QZ_GmapPs_EQMT::PorePressureTable(const std::string& path, QZ_MultiVarObj* table) {
  if (!table) return 0;
  // The option rows serve several items. Here they hold the two densities and the friction, where
  // the bootstrap items read other settings from them.
  const double rho = header.rows[22].value, rhoW = header.rows[22].value2;
  const double mu = header.rows[23].value;
  int n = 0;
  // Counts by the same state rules as the main loop, so n equals the rows that loop fills.
  for (const auto& m : mechanisms) {
    if (m->eventState == -2) break;
    n += m->eventState != -1;
  }
  if (!table->Allocate(22, n + 4)) return 0;
  table->columnCount = 22;
  table->dataRowCount = 0;
  table->headerCount = 2;
  table->header[0] = "Stress inversion results file: " + path;
  table->header[1] = platform::StrFormat(
      "Density of rock and fluid: %.0f %.0f, assummed fiction: %.2f", rho, rhoW, mu);
  QZ_StressInversion inversion;
  int boxCount = 0;
  std::unique_ptr<StressBoxRecord[]> boxes(inversion.ReadBoxTable(path.c_str(), &boxCount));
  if (!boxes || boxCount == 0) {
    // The reason goes into the table's header, because the caller shows the table even when this
    // returns 0.
    if (!inversion.LastError().empty()) table->header[1] += " (" + inversion.LastError() + ")";
    return 0;
  }
  // Sine of the friction angle, and the greatest ratio of s1 to s3 that this friction can hold:
  // 0.6 gives 0.514 and a ratio of 3.12.
  const double sinF = mu / std::sqrt(1 + mu * mu);
  const double N = (1 + sinF) / (1 - sinF);
  double** c = table->GetColumns();
  int i = 0;
  for (auto& mp : mechanisms) {
    QZ_EQMT& m = *mp;
    if (m.eventState == -2) break;
    if (m.eventState == -1) continue;
    m.ComputeAxes();
    c[0][i] = i;
    c[1][i] = m.eventLongitude, c[2][i] = m.eventLatitude;
    c[3][i] = m.centroidDepthKm, c[4][i] = m.eventMagnitude;
    const StressBoxRecord* box = &boxes[0];
    double best = 1e300;
    for (int b = 0; b < boxCount; ++b) {
      // Nearest by squared difference of the map coordinates; depth plays no part. On a tie the
      // earlier box is kept.
      const double d =
          std::pow(m.eventLongitude - boxes[b].x, 2) + std::pow(m.eventLatitude - boxes[b].y, 2);
      if (d < best) best = d, box = &boxes[b];
    }
    const double t[3][3] = {{box->see, box->sen, box->seu},
                            {box->sen, box->snn, box->snu},
                            {box->seu, box->snu, box->suu}};
    double l[3], e[3][3], ev[3][3];
    StressTensorPrincipalAxes(t, l, ev);
    // Values in increasing order, each axis a row of e.
    int order[3] = {0, 1, 2};
    // The axes come in no assumed order and as columns of ev. After sorting, row 0 of e belongs to
    // the lowest value and is used as the axis of s1, the largest compression.
    std::sort(order, order + 3, [&](int a, int b) { return l[a] < l[b]; });
    const double lv[3] = {l[order[0]], l[order[1]], l[order[2]]};
    for (int k = 0; k < 3; ++k)
      for (int r = 0; r < 3; ++r) e[k][r] = ev[r][order[k]];
    for (int k = 0; k < 3; ++k) l[k] = lv[k];
    // R places the middle value between the others, and D turns it into a ratio to s3. R = 0 gives
    // D = 1, so s2 equals s3; R = 1 gives D = N, so s2 equals s1. Equal ends take R as 0.
    const double R = l[0] != l[2] ? (l[1] - l[2]) / (l[0] - l[2]) : 0;
    const double D = ((1 - sinF) + 2 * sinF * R) / (1 - sinF);
    // Shallow or negative depths count as 0.5 km, which keeps the load above zero when rock is
    // denser than fluid.
    const double z = std::max(0.5, m.centroidDepthKm);
    // Density times depth in km times 0.00981 gives MPa: 1700 kg/m3 of difference at 10 km makes
    // 166.8.
    const double Sv = (rho - rhoW) * z * 0.00981;
    // Solves for s3 so that the vertical stress equals Sv, with s1 and s2 as multiples of it. If
    // the s1 axis is vertical this is Sv / N, about 53.5 for 166.8 and friction 0.6.
    const double s3 = Sv / (N * e[0][2] * e[0][2] + D * e[1][2] * e[1][2] + e[2][2] * e[2][2]);
    const double s2 = D * s3, s1 = N * s3;
    const QZ_Vector3D e1(e[0][0], e[0][1], e[0][2]), e2(e[1][0], e[1][1], e[1][2]),
        e3(e[2][0], e[2][1], e[2][2]);
    const double m33[9] = {t[0][0], t[0][1], t[0][2], t[1][0], t[1][1],
                           t[1][2], t[2][0], t[2][1], t[2][2]};
    double st[2] = {}, pf[2] = {}, phi[2] = {};
    // Copies, because plane1 and plane2 of the mechanism may be swapped at the end.
    const QZ_NodalPlane planes[2] = {m.plane1, m.plane2};
    for (int k = 0; k < 2; ++k) {
      const QZ_NodalPlane& p = planes[k];
      const QZ_Vector3D u = QZ_EQMT::SlipVector(p.strike, p.dip, p.rake);
      const QZ_Vector3D tr = QZ_EQMT::ShearTractionDirFromMatrix(p.strike, p.dip, m33);
      // Angle between the observed slip and the shear traction on the plane. The clamp catches a
      // product such as 1.0000001 from rounding, for which acos would give NaN.
      phi[k] = std::acos(std::clamp(u.Dot(tr), -1.0, 1.0)) / kEqmtToolsDeg;
      QZ_Vector3D dd, sd, nn, sl;
      QZ_EQMT::PlaneVectors(p, dd, sd, nn, sl);
      // Rake of the traction: its angle from the strike direction, negative when it points down
      // the dip.
      double rp = std::acos(std::clamp(sd.Dot(tr), -1.0, 1.0)) / kEqmtToolsDeg;
      if (CrossProduct(sd, tr).z < 0) rp = -rp;
      double Mo[3][3], Mp[3][3];
      BuildMomentTensor(0, 0, p.strike / kEqmtToolsDeg, p.dip / kEqmtToolsDeg,
                        p.rake / kEqmtToolsDeg, Mo);
      BuildMomentTensor(0, 0, p.strike / kEqmtToolsDeg, p.dip / kEqmtToolsDeg, rp, Mp);
      double oo = 0, pp = 0, op = 0;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
          oo += Mo[a][b] * Mo[a][b], pp += Mp[a][b] * Mp[a][b], op += Mo[a][b] * Mp[a][b];
      // Normalized product of the two moment tensors, one with the observed rake and one with the
      // traction's: 1 for equal mechanisms, -1 for opposite ones.
      const double ct = oo > 0 && pp > 0 ? op / (std::sqrt(oo) * std::sqrt(pp)) : 0;
      const double a = p.strike + kEqmtToolsPi / 2;
      const QZ_Vector3D normal(std::sin(p.dip) * std::sin(a), std::sin(p.dip) * std::cos(a),
                               std::cos(p.dip));
      double tau = 0, sn = 0;
      ShearAndNormalStress(float(s1), float(s2), float(s3), e1, e2, e3, 0.0, normal, tau, sn);
      st[k] = sn != 0 ? tau / sn : 0;
      // The pressure p at which mu (sn - p) equals tau. With mu 0.6, sn 100 and tau 45 it is (60 -
      // 45) / 0.6 = 25; it is negative when tau already exceeds the friction.
      pf[k] = mu != 0 ? (mu * sn - tau) / mu : 0;
      // Seven columns for each plane, from 8 and from 15, which fill the 22 columns allocated.
      const int col = 8 + 7 * k;
      c[col][i] = p.strike / kEqmtToolsDeg;
      c[col + 1][i] = p.dip / kEqmtToolsDeg;
      c[col + 2][i] = p.rake / kEqmtToolsDeg;
      c[col + 3][i] = phi[k];
      c[col + 4][i] = ct;
      c[col + 5][i] = st[k];
      c[col + 6][i] = pf[k];
    }
    // Equal tendencies choose the second plane.
    const int chosen = st[0] > st[1] ? 0 : 1;
    c[5][i] = chosen + 1, c[6][i] = st[chosen], c[7][i] = pf[chosen];
    // The columns keep the order the planes had on entry, while the layer gets the chosen plane
    // first. A second run therefore sees the planes in their new order.
    if (chosen == 1) std::swap(m.plane1, m.plane2);
    m.fitAngle = float(phi[chosen]);
    m.porePressure = float(pf[chosen]);
    ++i;
  }
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(n, 0, n, "#", "", 1);
  v[1].Set(n, 0, 360, "Lon", "deg", 0);
  v[2].Set(n, -90, 90, "Lat", "deg", 0);
  v[3].Set(n, 0, 100, "H", "km", 0);
  v[4].Set(n, 0, 10, "M", "", 0);
  v[5].Set(n, 0, 5, "Flt", "", 0);
  v[6].Set(n, 0, 1, "ST", "", 2);
  v[7].Set(n, 0, 50, "Pf", "", 2);
  for (int k = 0; k < 2; ++k) {
    const int col = 8 + 7 * k;
    const std::string s = std::to_string(k + 1);
    v[col].Set(n, 0, 360, ("Str" + s).c_str(), "deg", 0);
    v[col + 1].Set(n, 0, 90, ("Dip" + s).c_str(), "deg", 0);
    v[col + 2].Set(n, -180, 180, ("Rak" + s).c_str(), "deg", 0);
    v[col + 3].Set(n, -180, 180, ("Phi" + s).c_str(), "deg", 0);
    v[col + 4].Set(n, -1, 1, ("CT" + s).c_str(), "", 0);
    v[col + 5].Set(n, k == 0 ? -1 : 0, 1, ("ST" + s).c_str(), "", 0);
    v[col + 6].Set(n, 0, 50, ("Pf" + s).c_str(), "", 0);
  }
  table->dataRowCount = n;
  return n;
}

// Builds a triangle mesh of the values PorePressureTable stored. The caller owns the layer
// returned; null means no region or fewer than 5 usable points.
QZ_Gmap* QZ_GmapPs_EQMT::FitAnglePpLayer(QZ_GeoProj* p, float maxFitAngle) {
  if (!p) return nullptr;
  const float* g = p->GetRegionF();
  const double west = g[QZ_GeoProj::kWest], east = g[QZ_GeoProj::kEast];
  // Moves each point by up to a thousandth of the region's width, so that events at one and the
  // same place do not form duplicate points for the triangulation.
  const double jitter = (east - west) * 0.001;
  auto layer = std::make_unique<QZ_GmapTriMesh>(std::string());
  layer->SetDataBox(g[QZ_GeoProj::kWest], g[QZ_GeoProj::kEast], g[QZ_GeoProj::kSouth],
                    g[QZ_GeoProj::kNorth], g[QZ_GeoProj::kZmin], g[QZ_GeoProj::kZmax]);
  std::vector<QZ_TriMeshPoint>& points = layer->GetPointList();
  for (const auto& mp : mechanisms) {
    const QZ_EQMT& m = *mp;
    if (m.eventState == -1) continue;
    if (m.eventState == -2) break;
    if (m.fitAngle > maxFitAngle) continue;
    QZ_TriMeshPoint pt;
    pt.x = m.eventLongitude + RandomUniform(-jitter, jitter);
    pt.y = m.eventLatitude + RandomUniform(-jitter, jitter);
    pt.z = -m.centroidDepthKm * 1000;
    pt.values[0] = m.fitAngle;
    pt.values[1] = m.porePressure;
    // Whole degrees by which the fit beats the limit: a limit of 30 and an angle of 12.4 give 17.
    pt.flag = std::int16_t(int(maxFitAngle - m.fitAngle));
    points.push_back(pt);
  }
  if (points.size() < 5) return nullptr;
  layer->varCount = 2;
  layer->varNames[0] = "FitAng", layer->varUnits[0] = "Deg";
  layer->varMin[0] = 0, layer->varMax[0] = 20;
  layer->varNames[1] = "Pp", layer->varUnits[1] = "MPa";
  layer->varMin[1] = 0, layer->varMax[1] = 100;
  layer->currentVar = 1;
  layer->SetTitle("Pp(" + GetFileNamePart(path, false) + ")");
  layer->InitOptions();
  layer->Triangulate();
  return layer.release();
}

int QZ_GmapPs_EQMT::RunOption(QZ_GeoProj* p, int code, QZ_MultiVarObj* table) {
  // Each command keeps its item in its own option row. Codes outside this list read row 0, and
  // their cases do not use the item.
  const int item = int(header
                           .rows[code == 1    ? 9
                                 : code == 5  ? 5
                                 : code == 10 ? 20
                                 : code == 11 ? 21
                                 : code == 12 ? 24
                                 : code == 17 ? 17
                                              : 0]
                           .value);
  switch (code) {
    case 1: {
      // The import's count is no refresh code: a read that replaced the
      // mechanisms refreshes the sheet and the maps; one that found none
      // says why and leaves the layer as it was; a cancelled dialog nothing.
      const QZ_EQMT* firstBefore = mechanisms.empty() ? nullptr : mechanisms.front().get();
      error_.clear();
      ImportFile(p, 1);
      if (!error_.empty()) {
        platform::MessageBox::Show(error_, platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return 0;
      }
      const QZ_EQMT* firstAfter = mechanisms.empty() ? nullptr : mechanisms.front().get();
      return firstAfter != firstBefore ? 3 : 0;
    }
    case 3:
      if (!EqmtToolsAskReplace(tidalFlag)) return 0;
      ClearTidalFlag();
      return 1;
    case 5:
      if (item == 0) surfaceSwitch = surfaceSwitch ? 0 : 1;
      return 2;
    case 12:
      if (item == 0 || item == 1) {
        const std::string target =
            platform::FileDialog::AskSave("Specify file for data", "(*.txt)|*.txt||", {}, "txt");
        if (target.empty()) return 0;
        if (!WriteStressInversionData(p, target, item + 1))
          platform::MessageBox::Show("No mechanism written to " + target, platform::MB_OK);
        return 0;
      }
      {
        QZ_StressInversion::optimalFault = EqmtToolsOptimalFault;
        QZ_StressInversion inversion;
        const float conf = float(header.rows[22].value2);
        const int minEvents = int(header.rows[22].value);
        // Called after a file has been chosen, so a cancelled dialog leaves the dampings of the
        // last run in place.
        auto takeDamping = [&] {
          e_s = float(header.rows[23].value);
          e_t = float(header.rows[23].value2);
        };
        auto failed = [&](const std::string& path) {
          platform::MessageBox::Show(
              inversion.LastError().empty() ? "Cannot use " + path : inversion.LastError(),
              platform::MB_OK | platform::MB_ICONEXCLAMATION);
        };
        if (item >= 2 && item <= 7) {
          const std::string path =
              platform::FileDialog::AskOpen("Specify data file", "(*.txt)|*.txt||");
          if (path.empty()) return 0;
          takeDamping();
          if (item <= 3) return TradeOffTable(path, table, item == 3) ? 4 : 0;
          if (item == 4) {
            double misfit = 0, variance = 0;
            if (!inversion.Run(path.c_str(), e_s, &misfit, &variance, e_t))
              failed(path);
            else if (!inversion.LastNotice().empty())
              platform::MessageBox::Show(inversion.LastNotice(), platform::MB_OK);
            return 0;
          }
          // Items 5, 6 and 7 differ just in the number of bootstrap samples.
          const int count = item == 5 ? 100 : item == 6 ? 1000 : 5000;
          if (!inversion.RunBootstrap(path.c_str(), count, 0.5, e_s, e_t))
            failed(path);
          else if (!inversion.LastNotice().empty())
            platform::MessageBox::Show(inversion.LastNotice(), platform::MB_OK);
          return 0;
        }
        if (item == 8 || item == 9) {
          const std::string path = platform::FileDialog::AskOpen("Specify bootstrape data file",
                                                                 "(*.txt)|*bootstrape.txt||");
          if (path.empty()) return 0;
          if (item == 8) {
            // A box without enough events shows the reason in the table's header.
            inversion.ReadResults(path.c_str(), conf, minEvents, int(header.rows[23].value),
                                  int(header.rows[23].value2), 0, 0, table);
            return table ? 4 : 0;
          }
          if (!inversion.WriteUncertainty(path.c_str(), conf, minEvents)) {
            failed(path);
            return 0;
          }
          // The map of the uncertainties joins the frame's results.
          const std::string made = path.substr(0, path.size() - 4) + "_uncert_STRINV.txt";
          if (context.frame && context.addResult) {
            auto mesh = std::make_unique<QZ_GmapTriMesh>(made);
            // Ownership passes to the frame through release; a mesh that cannot be read is deleted
            // here instead.
            if (mesh->ReadFile(0)) context.addResult(context.frame, mesh.release(), 1);
          }
          return 2;
        }
        if (item == 10) {
          const std::string path = platform::FileDialog::AskOpen("Specify bootstrape data file",
                                                                 "(*.txt)|*inversion.txt||");
          if (path.empty()) return 0;
          PorePressureTable(path, table);
          // The table is shown whatever the result, as its header carries the reason when there
          // are no rows.
          return 4;
        }
        if (item == 11) {
          // Tested before the layer is built, since without a frame nobody would take it over.
          if (!context.frame || !context.addResult) return 0;
          QZ_Gmap* layer = FitAnglePpLayer(p, float(header.rows[23].value));
          if (!layer) {
            platform::MessageBox::Show(
                "Fewer than 5 mechanisms within the maximum fit angle (run item 10 first).",
                platform::MB_OK);
            return 0;
          }
          context.addResult(context.frame, layer, 1);
          return 2;
        }
      }
      return 0;
    case 10: {
      if (!coulomb) {
        platform::MessageBox::Show(
            "Terrova can not find the Coulomb_V layer whic is required for dCFS!",
            platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return 0;
      }
      if (item == 3) {
        if (!table) return 0;
        // Bare pointers into the layer's own list, valid until the mechanisms are next replaced.
        std::vector<QZ_EQMT*> list;
        for (auto& m : mechanisms) list.push_back(m.get());
        coulomb->MechanismStressFit(&list, *table);
        return 4;
      }
      if (item >= 0 && item <= 2) {
        std::vector<QZ_EQMT*> list;
        for (auto& m : mechanisms) list.push_back(m.get());
        coulomb->SetSlipTendencyList(list, item + 1);
        if (!context.ShowGraph(&QZ_Coulomb::DrawSlipTendencyStereoplots, coulomb))
          platform::MessageBox::Show("The slip-tendency plots need a frame with a graph pane.",
                                     platform::MB_OK);
      }
      return 0;
    }
    case 11:
      if (item >= 0 && item <= 3) return AxesTable(table, item) ? 4 : 0;
      if (item == 4) return RiedelTable(table) ? 4 : 0;
      if (item == 5 && !context.ShowGraph(&QZ_GmapPs_EQMT::DrawTriangleCallback, this))
        platform::MessageBox::Show("The triangle diagram needs a frame with a graph pane.",
                                   platform::MB_OK);
      if (item == 6) platform::MessageBox::Show("Under construction.", platform::MB_OK);
      return 0;
    case 17:
      if (item == 0) {
        if (!EqmtToolsAskReplace(tidalFlag)) return 0;
        if (runsJobs && table) {
          // One tide prediction (and one ocean-tide prediction) per event:
          // on the worker thread over copies of the events.
          auto run = std::make_shared<TideRun>();
          std::string why;
          if (!PrepareTideRun(*run, &why)) {
            platform::MessageBox::Show(why, platform::MB_OK | platform::MB_ICONEXCLAMATION);
            return 0;
          }
          auto job = std::make_shared<QZ_LayerJob>();
          job->what = "Tidal phases of " + GetTitle();
          // The work captures the run and not the layer, so the worker thread computes without
          // touching data the program may be changing.
          job->work = [run](platform::JobControl& c) { ComputeTideRun(*run, &c); };
          job->done = [this, run, table](bool stopped, const std::string& error) {
            // The layer may have been deleted while the job ran. Asking the set comes before a
            // member is touched, and a stopped run changes nothing.
            if (!QZ_EqmtLiveLayers(this, -1) || stopped) return 0;
            if (!error.empty()) {
              platform::MessageBox::Show(
                  "The tidal phases failed: " + error + "; the layer is unchanged.",
                  platform::MB_OK | platform::MB_ICONEXCLAMATION);
              return 0;
            }
            if (!TakeTideRun(*run, table)) return 0;
            // This run leaves its phases in quakes, so they are copied to the mechanisms. The
            // Coulomb commands further down go the other way, from mechanisms to quakes.
            KeepEventTidalPhases();
            return 1;
          };
          // The job is parked in the layer and the return code tells the caller to fetch it with
          // TakeJob.
          pendingJob_ = std::move(job);
          return kQZ_RunJob;
        }
        // Without job support or a table the same phases are computed here, and the program waits.
        TidalPhases(p, table);
        KeepEventTidalPhases();
        return 1;
      }
      if (item == 7) {
        const std::string target =
            platform::FileDialog::AskSave("File for output", "(*.txt)|*.txt||", {}, "txt");
        if (target.empty()) return 0;
        // The rigidity of the Coulomb model's Earth takes precedence over the layer's own.
        const double mu = coulomb && coulomb->GetEarth() ? coulomb->GetEarth()->mu : rigidity;
        if (!WriteFaultXml(p, target, float(mu), int(header.rows[16].value)))
          platform::MessageBox::Show("Cannot write " + target, platform::MB_OK);
        return 0;
      }
      if (item >= 1 && item <= 6) {
        // Items 1 to 5 need a tide source as well as the Coulomb model; item 6 does without it.
        if (!coulomb || (item <= 5 && !coulomb->TideSource())) {
          platform::MessageBox::Show(
              "Terrova can not find the Coulomb_V layer whic is required for dCFS!",
              platform::MB_OK | platform::MB_ICONEXCLAMATION);
          return 0;
        }
        std::vector<QZ_EQMT*> list;
        for (auto& m : mechanisms) list.push_back(m.get());
        if (item <= 4 && runsJobs) {
          if (!EqmtToolsAskReplace(tidalFlag)) return 0;
          // The Coulomb model's tidal phases of copies of the mechanisms on
          // the worker thread; the phases come back when the run has ended.
          auto run = std::make_shared<QZ_TidalPhaseRun>();
          std::string why;
          if (!QZ_PrepareTidalPhaseRun(*coulomb, this, 212, item, *run, &why)) {
            // Preparation can decline without a reason, and then no message appears.
            if (!why.empty())
              platform::MessageBox::Show(why, platform::MB_OK | platform::MB_ICONEXCLAMATION);
            return 0;
          }
          // The worker uses the model through this bare pointer, so the model has to stay alive
          // until the work has ended.
          QZ_Coulomb* engine = coulomb;
          auto job = std::make_shared<QZ_LayerJob>();
          job->what = "Tidal phases of " + GetTitle();
          job->work = [engine, run](platform::JobControl& c) {
            QZ_ComputeTidalPhaseRun(*engine, *run, &c);
          };
          job->done = [this, run](bool stopped, const std::string& error) {
            if (!QZ_EqmtLiveLayers(this, -1) || stopped) return 0;
            // After this chain an empty text means success. It is cleared when the phases were
            // applied, and a refusal without a reason gets a general one.
            std::string why;
            if (!error.empty())
              why = "The tidal phases failed: " + error + "; the layer is unchanged.";
            else if (QZ_ApplyTidalPhaseRun(this, *run, &why))
              why.clear();
            else if (why.empty())
              why = "The tidal phases were not kept.";
            if (!why.empty()) {
              platform::MessageBox::Show(why, platform::MB_OK | platform::MB_ICONEXCLAMATION);
              return 0;
            }
            for (std::size_t i = 0; i < mechanisms.size() && i < quakes.size(); ++i)
              quakes[i].tidalPhase = mechanisms[i]->eventTidalPhase;
            return 1;
          };
          pendingJob_ = std::move(job);
          return kQZ_RunJob;
        }
        if (item <= 4) {
          if (!EqmtToolsAskReplace(tidalFlag)) return 0;
          coulomb->EventsTidalPhaseByMechanism(list, timeZone, int(header.rows[16].value), item);
          tidalFlag = 1;
        } else if (item == 5) {
          if (!table) return 0;
          coulomb->TidalPhaseTable(list, timeZone, *table);
        } else {
          if (!table) return 0;
          // The stress changes are computed on copies, so the layer's mechanisms stay as they are.
          std::vector<QZ_EQMT> copies;
          for (auto& m : mechanisms) copies.push_back(*m);
          if (!table->Allocate(14, int(copies.size()) + 8)) return 0;
          coulomb->EventsDcfsByMechanism(copies, timeZone, *table);
        }
        for (std::size_t i = 0; i < mechanisms.size() && i < quakes.size(); ++i)
          quakes[i].tidalPhase = mechanisms[i]->eventTidalPhase;
        return 1;
      }
      return 0;
    default: return 0;
  }
}

void QZ_GmapPs_EQMT::KeepEventTidalPhases() {
  // Pairs the lists by index and stops at the shorter one.
  for (std::size_t i = 0; i < mechanisms.size() && i < quakes.size(); ++i)
    mechanisms[i]->eventTidalPhase = quakes[i].tidalPhase;
}

// Hands the parked job over once: the pointer is reset, so a second call returns false until
// another command parks a job.
bool QZ_GmapPs_EQMT::TakeJob(QZ_LayerJob& job) {
  if (!pendingJob_) return false;
  job = std::move(*pendingJob_);
  pendingJob_.reset();
  return true;
}
