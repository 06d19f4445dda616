// Time series at a point and per-event Coulomb tables: one point evaluation
// per row, with the sources, surface loads and pore pressure acting as in a
// single-point evaluation.
#include <algorithm>
#include <cmath>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "core/Vector.h"
#include "coulomb/Coulomb.h"
#include "earth/Earth.h"
#include "faults/FaultPatch.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "platform/StrFormat.h"

namespace {
using platform::StrFormat;
constexpr double kSeriesRad2Deg = 180.0 / 3.141592653589793;
// About 136 seconds (0.001574 x 86400).
constexpr double kBracket = 0.001574;  // days either side of a rupture
constexpr int kMaxSeriesRows = 4096;
}  // namespace

// Fills one row per sampled time at a fixed point. Returns -1 when the table cannot be allocated
// and 0 otherwise, so a range text that does not parse also gives 0, with an empty table. Column 0
// holds days from `reference`, a Julian day; PointReport gets their sum.
int QZ_Coulomb::PointTimeSeries(float x, float y, float z, const QZ_FaultRecord* rcv,
                                const std::string& rangeText, QZ_MultiVarObj& t, double reference) {
  double s0 = 0, s1 = 0, ds = 0;
  // The three parsed numbers are not used: the call tells whether the text is a range at all, and
  // if not the row count is 0 whatever QZ_Range holds.
  const bool given = ParseRangeText(rangeText.c_str(), s0, s1, ds) >= 1;
  QZ_Range range(rangeText, kMaxSeriesRows);
  const int nt = given ? std::min(range.count, kMaxSeriesRows) : 0;
  // One row is requested even for an empty range; the counts are zeroed straight after, so the
  // early return leaves no rows or columns showing.
  if (!t.Allocate(35, std::max(nt, 1))) return -1;
  t.dataRowCount = 0;
  t.columnCount = 0;
  if (nt <= 0) return 0;
  double** c = t.GetColumns();
  // Whole minutes per row, raised to the next minute.
  const double minutes = std::ceil(range.step * range.unitFactor / 60.0 - 1e-9);
  // Rows are spaced by the whole minutes, not by range.values: a step of 90 s gives 1.5, raised to
  // 2, so rows lie 2/1440 day apart.
  for (int i = 0; i < nt; ++i) {
    c[0][i] = range.start + i * minutes / 1440.0;
    // These columns must be zero because the row loop below reads 1 to 9 back as the starting
    // displacement and strain for PointReport.
    for (int k = 1; k < 21; ++k) c[k][i] = 0;
  }
  // A sample just before and just after each rupture inside the series. A
  // rupture before the first row (every row after it) or after the last
  // moves nothing.
  for (const auto& f : faults) {
    if (!f->IsSource()) continue;
    // i becomes the first row later than the rupture, so rows i - 1 and i enclose it. With rows at
    // 0, 1, 2, 3 and a rupture at 1.4, i is 2 and those two rows move to 1.398426 and 1.401574.
    // The row count stays the same. A row exactly at the rupture counts as before it.
    const double tf = f->originTime - reference;
    int i = 0;
    while (i < nt && c[0][i] <= tf) ++i;
    if (i == 0 || i >= nt) continue;
    c[0][i - 1] = tf - kBracket;
    c[0][i] = tf + kBracket;
  }
  for (int i = 0; i < nt; ++i) {
    QZ_Vector3D u(c[1][i], c[2][i], c[3][i]);
    // The engine keeps shear strains as yz, xz, xy in places 3 to 5, while the table shows xy, xz,
    // yz in columns 7 to 9. Hence the crossed indices here, in the copies back below and in stress
    // columns 14 to 16.
    double e[6] = {c[4][i], c[5][i], c[6][i], c[9][i], c[8][i], c[7][i]};
    double s[6], res[4];
    PointReport(x, y, z, rcv, u, e, s, res, reference + c[0][i], 0, std::string());
    c[1][i] = u.x * 1000, c[2][i] = u.y * 1000, c[3][i] = u.z * 1000;
    c[4][i] = e[0] * 1e6, c[5][i] = e[1] * 1e6, c[6][i] = e[2] * 1e6;
    c[7][i] = e[5] * 1e6, c[8][i] = e[4] * 1e6, c[9][i] = e[3] * 1e6;
    c[10][i] = (e[0] + e[1] + e[2]) * 1e6;
    c[11][i] = s[0], c[12][i] = s[1], c[13][i] = s[2];
    c[14][i] = s[5], c[15][i] = s[4], c[16][i] = s[3];
    // res holds shear, normal, dCFS and pore pressure in that order; the table puts pore pressure
    // before dCFS, so indices 3 and 2 change places.
    c[17][i] = res[0], c[18][i] = res[1], c[19][i] = res[3], c[20][i] = res[2];
  }
  const QZ_CoulombRanges& g = ranges;
  t.vars[0].Set(nt, c[0][0], std::floor(c[0][nt - 1]), "Time", "day", 1);
  const char* disp[3] = {"Ux", "Uy", "Uz"};
  for (int k = 0; k < 3; ++k)
    t.vars[1 + k].Set(nt, g.displacementMin * 1000, g.displacementMax * 1000, disp[k], "mm", 0);
  const char* strain[7] = {"Exx", "Eyy", "Ezz", "Exy", "Exz", "Eyz", "Evol"};
  for (int k = 0; k < 7; ++k)
    t.vars[4 + k].Set(nt, g.strainMin * 1e6, g.strainMax * 1e6, strain[k], "1e-6", 0);
  const char* stress[10] = {"Txx", "Tyy",   "Tzz",    "Txy", "Txz",
                            "Tyz", "Shear", "Normal", "Pp",  "dCFS"};
  const int xy[10] = {0, 0, 0, 0, 0, 0, 2, 2, 0, 2};
  for (int k = 0; k < 10; ++k)
    t.vars[11 + k].Set(nt, g.stressMin, g.stressMax, stress[k], "Pa", xy[k]);
  t.columnCount = 21;
  t.dataRowCount = nt;
  double ll[2] = {0, 0};
  if (geoProj) geoProj->ToLoLa(x, y, ll);
  t.header[0] = StrFormat("Lo=%.4f, La=%.4f, H=%.2fkm", ll[0], ll[1], z * 0.001);
  if (porePressureType >= 1)
    t.header[0] += StrFormat(", %0d-D pressure-diffusing, C=%.2fm^2/s", porePressureType,
                             hydraulicDiffusivity);
  t.header[1] = ReceiverFaultText(1);
  t.header[2] = BackgroundStressText();
  t.header[3] = SourcesText();
  t.headerCount = 4;
  // Stored one place past headerCount, so it is not among the four counted header lines.
  t.header[4] = "START_TIME: " + FormatJulianDay(reference, 0);
  return 0;
}

namespace {
std::string BackgroundLine(const QZ_Coulomb& c) {
  if (c.backgroundModel == 4)
    return StrFormat("BG stress(%d): Sh/Sv= %4.0f/z + %4.2f, SH/Sv=%4.0f/z + %4.2f",
                     c.backgroundModel, c.kh, c.ch, c.kH, c.cH);
  return StrFormat("BG stress: %d", c.backgroundModel);
}
// Reads c.caption, so callers set that member from SourcesText before finishing the table.
// Receiver mode 1 prints the receiver's angles in degrees; other modes print the mode's name, left
// empty when the mode is outside the list.
void EventHeaders(const QZ_Coulomb& c, QZ_MultiVarObj& t, const QZ_FaultRecord& r) {
  t.header[0] = c.caption;
  if (c.receiverMode == 1)
    t.header[1] = StrFormat("dCFS calculated for every EQs. RF:(%.0f, %.0f, %.0f), Frict:%4.2f",
                            r.strike * kSeriesRad2Deg, r.dip * kSeriesRad2Deg,
                            r.rake * kSeriesRad2Deg, r.friction);
  else {
    const std::string mode = c.receiverMode >= 0 && c.receiverMode < int(c.receiverModes.size())
                                 ? c.receiverModes[c.receiverMode].name
                                 : std::string();
    t.header[1] =
        StrFormat("dCFS calculated for every EQs. RF:(%s), Frict:%4.2f", mode.c_str(), r.friction);
  }
}
// One row of a per-event table: index, days since T0, distance in km from
// the first event, the event's size, volume strain and the three stress
// changes at the event.
void EventRow(QZ_Coulomb& c, double** col, int i, double x, double y, double z, double x0,
              double y0, double z0, double T, double T0, double size,
              const QZ_FaultRecord& receiver) {
  // The subtraction is done in double and narrowed afterwards, so large map coordinates do not
  // cost precision in the distance.
  const float dx = float(x - x0), dy = float(y - y0), dz = float(z - z0);
  QZ_Vector3D u;
  double strain[6], s[6], res[4];
  // Evaluated at the event's own time T, while T0 serves just for the elapsed days. The pore
  // pressure in res[3] has no column here.
  c.PointReport(float(x), float(y), float(z), &receiver, u, strain, s, res, T, 1, std::string());
  col[0][i] = i;
  col[1][i] = T - T0;
  col[2][i] = std::sqrt(dx * dx + dy * dy + dz * dz) / 1000.0f;
  col[3][i] = size;
  col[4][i] = (strain[0] + strain[1] + strain[2]) * 1e6;
  col[5][i] = res[0];
  col[6][i] = res[1];
  col[7][i] = res[2];
}
// Names, ranges (the stress columns over +-stressRange Pa) and headers of a
// per-event table of n rows.
void FinishEventTable(const QZ_Coulomb& c, QZ_MultiVarObj& t, int n, int columns,
                      double stressRange, double T0, const QZ_FaultRecord& receiver) {
  double** col = t.GetColumns();
  // The axis end is the last row's time rounded up (12.3 becomes 13), so it covers the table when
  // the events are in time order. The test on n avoids reading row -1.
  const double last = n > 0 ? std::ceil(col[1][n - 1]) : 0;
  t.vars[0].Set(n, 0, n, "i", " ", 1);
  t.vars[1].Set(n, 0, last, "Time", "day", 0);
  t.vars[2].Set(n, 0, 500, "R", "km", 0);
  t.vars[3].Set(n, 0, 9, "M", "mL", 4);
  t.vars[4].Set(n, -100, 100, "Evol", "1e-6", 0);
  t.vars[5].Set(n, -stressRange, stressRange, "dShear", "Pa", 0);
  t.vars[6].Set(n, -stressRange, stressRange, "dNormal", "Pa", 0);
  t.vars[7].Set(n, -stressRange, stressRange, "dCFS", "Pa", 2);
  for (int k = 4; k < columns; ++k) t.vars[k].plotStyle = 1;
  t.columnCount = columns;
  t.dataRowCount = n;
  EventHeaders(c, t, receiver);
  t.header[2] = BackgroundLine(c);
  t.header[3] = "START_TIME: " + FormatJulianDay(T0, 0);
  t.headerCount = 4;
  t.header[4] = t.header[3];
}
}  // namespace

// Evaluates the stress change at the place and time of catalogue events. The caller sizes the
// table beforehand: with fewer than 8 columns or no row the result is 0, and events beyond
// rowCapacity are dropped. A null rcv means the engine's own receiver.
int QZ_Coulomb::EventsDcfs(const std::vector<QZ_EqEvent>& events, float zone, QZ_MultiVarObj& t,
                           const QZ_FaultRecord* rcv) {
  constexpr int kColumns = 8;
  if (t.columnCapacity < kColumns || t.rowCapacity < 1) return 0;
  t.Allocate(0, 0);
  t.dataRowCount = 0;
  const QZ_FaultRecord receiverUsed = rcv ? *rcv : receiver;
  caption = SourcesText();
  auto place = [&](const QZ_EqEvent& e, double& x, double& y, double& z) {
    double xy[2] = {0, 0};
    if (geoProj)
      geoProj->ToMapXYF(static_cast<float>(e.longitude), static_cast<float>(e.latitude), xy);
    // Depth in km, positive down, becomes metres with z up: 10 km gives -10000. Without a
    // projection x and y stay 0, so distances then reflect depth alone.
    x = xy[0], y = xy[1], z = -double(e.depth) * 1000;
  };
  auto when = [&](const QZ_EqEvent& e) {
    return JulianDayOfDate(e.year, e.month, e.day, e.hour, e.minute, e.second, zone);
  };
  double T0 = 0, x0 = 0, y0 = 0, z0 = 0;
  // The first event is the reference of time and distance, whatever its flag.
  if (!events.empty()) {
    T0 = when(events[0]);
    place(events[0], x0, y0, z0);
  }
  double** c = t.GetColumns();
  int i = 0;
  for (const QZ_EqEvent& e : events) {
    if (i >= t.rowCapacity) break;
    // State -2 ends the list and -1 skips one event. A skipped event takes no row, so i is the
    // table row and not the place in `events`: states 0, -1, 0, -2, 0 give two rows, from the
    // first and third events.
    if (e.state == -2) break;
    if (e.state == -1) continue;
    double x, y, z;
    place(e, x, y, z);
    const double T = when(e);
    EventRow(*this, c, i, x, y, z, x0, y0, z0, T, T0, e.magnitude, receiverUsed);
    ++i;
  }
  FinishEventTable(*this, t, i, kColumns, 500000, T0, receiverUsed);
  return 1;
}

// Uses both nodal planes of a mechanism as receivers: columns 5 to 8 hold plane 1, 9 to 12 plane
// 2, and 13 the larger of the two dCFS values. Table size, state flags and the reference event
// work as in EventsDcfs.
int QZ_Coulomb::EventsDcfsByMechanism(const std::vector<QZ_EQMT>& events, float zone,
                                      QZ_MultiVarObj& t) {
  constexpr int kColumns = 14;
  if (t.columnCapacity < kColumns || t.rowCapacity < 1) return 0;
  t.Allocate(0, 0);
  t.dataRowCount = 0;
  caption = SourcesText();
  auto place = [&](const QZ_EQMT& e, double& x, double& y, double& z) {
    double xy[2] = {0, 0};
    if (geoProj)
      geoProj->ToMapXYF(static_cast<float>(e.eventLongitude), static_cast<float>(e.eventLatitude),
                        xy);
    x = xy[0], y = xy[1], z = -e.eventDepthKm * 1000;
  };
  auto when = [&](const QZ_EQMT& e) {
    return JulianDayOfDate(e.eventYear, e.eventMonth, e.eventDay, e.eventHour, e.eventMinute,
                           e.eventSecond, zone);
  };
  double T0 = 0, x0 = 0, y0 = 0, z0 = 0;
  // The first event is the reference of time and distance, whatever its flag.
  if (!events.empty()) {
    T0 = when(events[0]);
    place(events[0], x0, y0, z0);
  }
  // Each nodal plane is used as it is: receiver mode 0 for these evaluations.
  const int savedMode = receiverMode;
  // This changes the engine itself, so the old mode is put back after the loop. The loop ends
  // early by break, not by return, which keeps the restoring line in reach.
  receiverMode = 0;
  double** c = t.GetColumns();
  int i = 0;
  for (const QZ_EQMT& e : events) {
    if (i >= t.rowCapacity) break;
    if (e.eventState == -2) break;
    if (e.eventState == -1) continue;
    double x, y, z;
    place(e, x, y, z);
    const double T = when(e);
    const float dx = float(x - x0), dy = float(y - y0), dz = float(z - z0);
    c[0][i] = i;
    c[1][i] = T - T0;
    // The date packed as a readable decimal: 12 May 2008 gives 2008.0512.
    c[2][i] = e.eventYear + e.eventMonth * 0.01 + e.eventDay * 0.0001;
    c[3][i] = std::sqrt(dx * dx + dy * dy + dz * dz) / 1000.0f;
    c[4][i] = e.Mw;
    const QZ_NodalPlane* planes[2] = {&e.plane1, &e.plane2};
    for (int k = 0; k < 2; ++k) {
      // Copying the engine's receiver carries over friction and its other fields; the nodal plane
      // replaces just the three angles.
      QZ_FaultRecord r = receiver;
      r.strike = planes[k]->strike, r.dip = planes[k]->dip, r.rake = planes[k]->rake;
      QZ_Vector3D u;
      double strain[6], s[6], res[4];
      PointReport(float(x), float(y), float(z), &r, u, strain, s, res, T, 1, std::string());
      // Four columns per plane: k = 0 fills 5 to 8 and k = 1 fills 9 to 12. The column names below
      // use the same arithmetic.
      c[5 + 4 * k][i] = (strain[0] + strain[1] + strain[2]) * 1e6;
      c[6 + 4 * k][i] = res[0];
      c[7 + 4 * k][i] = res[1];
      c[8 + 4 * k][i] = res[2];
    }
    c[13][i] = c[8][i] > c[12][i] ? c[8][i] : c[12][i];
    ++i;
  }
  receiverMode = savedMode;
  const int n = i;
  const double lastTime = n > 0 ? std::ceil(c[1][n - 1]) : 0;
  const double lastDate = n > 0 ? std::ceil(c[2][n - 1]) : 0;
  t.vars[0].Set(n, 0, n, "i", " ", 1);
  t.vars[1].Set(n, 0, lastTime, "Time", "day", 0);
  t.vars[2].Set(n, 0, lastDate, "Date", " ", 0);
  t.vars[3].Set(n, 0, 500, "R", "km", 0);
  t.vars[4].Set(n, 0, 9, "M", "Mw", 4);
  for (int k = 0; k < 2; ++k) {
    const std::string f = k == 0 ? "F1:" : "F2:";
    t.vars[5 + 4 * k].Set(n, -0.001, 0.001, (f + "Evol").c_str(), "1e-6", 0);
    t.vars[6 + 4 * k].Set(n, -1e6, 1e6, (f + "Shear").c_str(), "Pa", 0);
    t.vars[7 + 4 * k].Set(n, -1e6, 1e6, (f + "Normal").c_str(), "Pa", 0);
    t.vars[8 + 4 * k].Set(n, -1e6, 1e6, (f + "dCFS").c_str(), "Pa", 2);
  }
  t.vars[13].Set(n, -1e6, 1e6, "max. dCFS", "Pa", 2);
  for (int k = 5; k < kColumns; ++k) t.vars[k].plotStyle = 1;
  t.columnCount = kColumns;
  t.dataRowCount = n;
  // Lines are numbered as they are added, since the pore-pressure line appears only for type 1 and
  // above. The start time then lands at index headerCount, past the counted lines.
  int h = 0;
  t.header[h++] = caption;
  t.header[h++] = StrFormat("dCFS calculated for evry EQs. Frict=%4.2f", receiver.friction);
  t.header[h++] = BackgroundLine(*this);
  if (porePressureType >= 1)
    t.header[h++] =
        StrFormat("%0d-D pressure-diffusing, C=%.2fm^2/s", porePressureType, hydraulicDiffusivity);
  t.headerCount = h;
  t.header[h] = "START_TIME: " + FormatJulianDay(T0, 0);
  return 1;
}

namespace {
struct Quantity {
  const char* label;
  const char* unit;
};
// The order is the `quantity` number and must match the cases of QuantityAt. DcfsProfileAtTimes
// also relies on entry 4 and on its label being three characters long.
constexpr Quantity kQuantities[5] = {
    {"Ev", "1e-6"}, {"Ss", "Pa"}, {"Sn", "Pa"}, {"Pa", "Pa"}, {"CFS", "Pa"}};
constexpr int kMaxSpaceTimes = 512;

// Points of a segment: n >= 1 points, P1 + u d_i, d_i = i step (floats).
struct Segment {
  // With ends (0, 0, 0) and (3000, 4000, 0) and n = 6, length is 5000, step 1000 and u (0.6, 0.8,
  // 0), so point 2 is (1200, 1600, 0).
  float p1[3], u[3], step = 0, length = 0;
  Segment(float x1, float y1, float z1, float x2, float y2, float z2, int n) {
    const float d[3] = {x2 - x1, y2 - y1, z2 - z1};
    length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    p1[0] = x1, p1[1] = y1, p1[2] = z1;
    // Equal ends would divide by zero; u is then 0 and the points coincide with P1. A single point
    // likewise gets step 0.
    for (int k = 0; k < 3; ++k) u[k] = length > 0 ? d[k] / length : 0;
    step = n > 1 ? length / float(n - 1) : 0;
  }
  float Distance(int i) const { return float(i) * step; }
  float At(int i, int k) const { return p1[k] + u[k] * Distance(i); }
};
}  // namespace

// One full PointReport evaluation reduced to a single number; the other results are discarded, so
// several quantities at one point cost several evaluations.
double QZ_Coulomb::QuantityAt(float x, float y, float z, const QZ_FaultRecord* rcv, double time,
                              int quantity) {
  QZ_Vector3D u;
  double e[6], s[6], res[4];
  PointReport(x, y, z, rcv, u, e, s, res, time, 1, std::string());
  switch (quantity) {
    case 0: return (e[0] + e[1] + e[2]) * 1e6;
    case 1: return res[0];
    case 2: return res[1];
    // Pore pressure is res[3] and CFS res[2], the reverse of their order in kQuantities. An
    // unlisted quantity falls to CFS.
    case 3: return res[3];
    default: return res[2];
  }
}

namespace {
// The start time is counted here, and the quantity's label and unit sit one past the count. `q`
// must already lie within 0 to 4.
void SpaceTimeHeaders(QZ_Coulomb& c, QZ_MultiVarObj& t, double reference, int q) {
  int h = 0;
  t.header[h++] = c.ReceiverFaultText(1);
  t.header[h++] = c.BackgroundStressText();
  t.header[h++] = c.SourcesText();
  if (c.porePressureType >= 1)
    t.header[h++] = StrFormat("%0d-D pressure-diffusing, C=%.2fm^2/s", c.porePressureType,
                              c.hydraulicDiffusivity);
  t.header[h++] = "START_TIME: " + FormatJulianDay(reference, 0);
  t.headerCount = h;
  t.header[h] = StrFormat("%s, %s", kQuantities[q].label, kQuantities[q].unit);
}
}  // namespace

// Points are rows: column 0 is the distance, then comes one column per time. Returns 0 only when
// allocation fails; a range that does not parse still gives the distance column and 1.
int QZ_Coulomb::ProfileAtTimes(float x1, float y1, float z1, float x2, float y2, float z2, int n,
                               const std::string& rangeText, QZ_MultiVarObj& t,
                               const QZ_FaultRecord* rcv, double reference, int quantity) {
  // Clamped first because q indexes kQuantities as well as choosing the result.
  const int q = std::clamp(quantity, 0, 4);
  n = std::max(n, 1);
  double a = 0, b = 0, d = 0;
  QZ_Range range(rangeText, kMaxSpaceTimes);
  const int nt =
      ParseRangeText(rangeText.c_str(), a, b, d) >= 1 ? std::min(range.count, kMaxSpaceTimes) : 0;
  if (!t.Allocate(nt + 1, n)) return 0;
  const Segment s(x1, y1, z1, x2, y2, z2, n);
  double** c = t.GetColumns();
  for (int i = 0; i < n; ++i) c[0][i] = s.Distance(i) * 0.001;  // km, as labelled
  for (int k = 0; k < nt; ++k) {
    // A value counts units of unitFactor seconds: 36 with a factor of 3600 gives 1.5 days.
    const double days = range.values[k] * range.unitFactor / 86400.0;
    for (int i = 0; i < n; ++i)
      c[k + 1][i] = QuantityAt(s.At(i, 0), s.At(i, 1), s.At(i, 2), rcv, reference + days, q);
    t.vars[k + 1].Set(n, ranges.stressMin, ranges.stressMax,
                      StrFormat("%s(%.0f)", kQuantities[q].label, days).c_str(),
                      kQuantities[q].unit, 2);
  }
  t.vars[0].Set(n, 0, s.length * 0.001, "Distance", "km", 1);
  t.positionValues.assign(range.values.begin(), range.values.begin() + nt);
  t.positionVar.name = "Time";
  t.positionVar.unit = "day";
  t.columnCount = nt + 1;
  t.dataRowCount = n;
  SpaceTimeHeaders(*this, t, reference, q);
  return 1;
}

// The transpose of ProfileAtTimes: times are rows and points are columns, with the distance in km
// in the column name.
int QZ_Coulomb::TimeSeriesAlongProfile(float x1, float y1, float z1, float x2, float y2, float z2,
                                       int n, const std::string& rangeText, QZ_MultiVarObj& t,
                                       const QZ_FaultRecord* rcv, double reference, int quantity) {
  const int q = std::clamp(quantity, 0, 4);
  n = std::max(n, 1);
  double a = 0, b = 0, d = 0;
  QZ_Range range(rangeText, kMaxSpaceTimes);
  const int nt =
      ParseRangeText(rangeText.c_str(), a, b, d) >= 1 ? std::min(range.count, kMaxSpaceTimes) : 0;
  if (!t.Allocate(n + 1, std::max(nt, 1))) return 0;
  const Segment s(x1, y1, z1, x2, y2, z2, n);
  double** c = t.GetColumns();
  // Filled before the point loop, which reads its times from this column.
  for (int k = 0; k < nt; ++k) c[0][k] = range.values[k] * range.unitFactor / 86400.0;
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < nt; ++k)
      c[i + 1][k] = QuantityAt(s.At(i, 0), s.At(i, 1), s.At(i, 2), rcv, reference + c[0][k], q);
    t.vars[i + 1].Set(nt, ranges.stressMin, ranges.stressMax,
                      StrFormat("%s(%.2f)", kQuantities[q].label, s.Distance(i) * 0.001).c_str(),
                      kQuantities[q].unit, 2);
  }
  t.vars[0].Set(nt, nt > 0 ? c[0][0] : 0, nt > 0 ? c[0][nt - 1] : 0, "Time", "day", 1);
  t.positionValues.resize(n);
  for (int i = 0; i < n; ++i) t.positionValues[i] = s.Distance(i) * 0.001;
  t.positionVar.name = "Dist";
  t.positionVar.unit = "km";
  t.columnCount = n + 1;
  t.dataRowCount = nt;
  SpaceTimeHeaders(*this, t, reference, q);
  return 1;
}

// Runs ProfileAtTimes between the first two points of `line`; further points are ignored and fewer
// than two give 0. The quantity is fixed at 4, so the unnamed last argument has no effect.
int QZ_Coulomb::DcfsProfileAtTimes(const std::vector<std::array<float, 3>>& line, int n,
                                   const std::string& rangeText, QZ_MultiVarObj& t,
                                   const QZ_FaultRecord* rcv, double reference, int) {
  if (line.size() < 2) return 0;
  const auto& a = line[0];
  const auto& b = line[1];
  if (!ProfileAtTimes(a[0], a[1], a[2], b[0], b[1], b[2], n, rangeText, t, rcv, reference, 4))
    return 0;
  for (int k = 1; k < t.columnCount; ++k) {
    const std::string days = t.vars[k].name.substr(3);  // "CFS(...)" -> "(...)"
    t.vars[k].name = "dCFS" + days;
  }
  t.positionVar.name = "Time";
  t.positionVar.unit = "dat";
  double l1[2] = {0, 0}, l2[2] = {0, 0};
  if (geoProj) {
    geoProj->ToLoLa(a[0], a[1], l1);
    geoProj->ToLoLa(b[0], b[1], l2);
  }
  // From here the header lines and headerCount written by ProfileAtTimes are replaced, so this
  // must follow that call.
  t.header[0] = StrFormat("(%.4f, %.4f, %.2fkm)-(%.4f, %.4f, %.2fkm)", l1[0], l1[1], a[2] * 0.001,
                          l2[0], l2[1], b[2] * 0.001);
  if (porePressureType >= 1)
    t.header[0] += StrFormat(", %0d-D pressure-diffusing, C=%.2fm^2/s", porePressureType,
                             hydraulicDiffusivity);
  t.header[1] = ReceiverFaultText(1);
  t.header[2] = BackgroundStressText();
  t.header[3] = SourcesText();
  t.headerCount = 4;
  QZ_DateTime dt;
  JulianDayToDateTime(reference, dt, 0);
  t.header[4] = "START_TIME: " + FormatDateTime(dt, 0);
  return 1;
}

// Takes points already in map metres, so no projection or state flag is involved. Their times are
// days after `start`; the unnamed float is unused.
int QZ_Coulomb::EventsDcfsFromStart(const std::vector<QZ_StartTimePoint>& points, double start,
                                    float, QZ_MultiVarObj& t, const QZ_FaultRecord* rcv) {
  constexpr int kColumns = 8;
  if (t.columnCapacity < kColumns || t.rowCapacity < 1) return 0;
  t.Allocate(0, 0);
  t.dataRowCount = 0;
  const QZ_FaultRecord receiverUsed = rcv ? *rcv : receiver;
  caption = SourcesText();
  // Time zero is the first point, not `start`: point times 5 and 8 give 0 and 3 in column 1.
  const double T0 = points.empty() ? start : start + points[0].time;
  const double x0 = points.empty() ? 0 : points[0].x, y0 = points.empty() ? 0 : points[0].y,
               z0 = points.empty() ? 0 : points[0].z;
  double** c = t.GetColumns();
  int i = 0;
  for (const QZ_StartTimePoint& p : points) {
    if (i >= t.rowCapacity) break;
    const double T = start + p.time;
    EventRow(*this, c, i, p.x, p.y, p.z, x0, y0, z0, T, T0, p.size, receiverUsed);
    ++i;
  }
  FinishEventTable(*this, t, i, kColumns, 20, T0, receiverUsed);
  return 1;
}
