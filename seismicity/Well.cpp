/*
 * Reads a well's injection and pressure records from two text files, or makes up a virtual well,
 * and turns them into volumes and plot tables. Reading fills a local well that replaces the object
 * only once both files have passed, so a failed read changes nothing but error_. Record times are
 * days counted from referenceTime and rates are per hour, hence the factor 24 wherever a volume is
 * formed. The volume query and the end time use the first and last records as the limits, so
 * records must be in time order. The three pressure functions at the end use no well data and only
 * arrange parameters for QZ_Funct.
 */
#include "seismicity/Well.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "numerics/Funct.h"
#include "platform/StrFormat.h"

namespace {

constexpr int kWellLine = 512;

bool WellDateOk(int y, int m, int d) {
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}
// Hour 24 passes, so a record may end at 24:00.
bool WellTimeOk(int h, int mi) { return h >= 0 && h <= 24 && mi >= 0 && mi <= 60; }
bool WellValueOk(double v) { return std::isfinite(v) && std::fabs(v) < 1e30; }

// hh.mm as hours and minutes (the fraction times 100 are minutes).
void WellSplitHhMm(float v, int& h, int& mi) {
  h = int(std::floor(v));
  // Rounded, not cut: 8.29 is stored as slightly less, and cutting would give 28 minutes instead
  // of 29.
  mi = int(std::lround((v - h) * 100.0));
}

// Readings above 99990, such as 99999, stand for no value and become -0.1.
float WellPressureValue(float v) { return v > 99990.0f ? -0.1f : v; }

}  // namespace

// The well file has three heading lines and then one record per line in one of four layouts; the
// companion pressure file follows. A refTime above 0 replaces the start time of the file.
bool QZ_Well::ReadFile(const std::string& path, const QZ_WellProjection& projection,
                       double refTime) {
  error_.clear();
  QZ_Well w;
  // Returns false, so that an error can be set and returned in one statement.
  auto fail = [this](const std::string& why) {
    error_ = why;
    return false;
  };
  QZ_TextReader reader;
  if (!reader.Open(path)) return fail("Cannot open the injection file " + path);
  char line[kWellLine];
  // 1: name, position, injection interval.
  if (!reader.ReadDataLine(line, kWellLine)) return fail(path + ": the well line is missing");
  w.name = GetKeyWord(line, "well=", " ");
  w.longitude = GetKeyDouble(line, "lo=", 0);
  w.latitude = GetKeyDouble(line, "la=", 0);
  w.height = GetKeyDouble(line, "h=", 0);
  float dep1 = 0, dep2 = 0;
  // The key is nine characters long. "inj_dep1=3000,3100" sets both depths, and a single number
  // leaves the second at 0.
  if (const char* p = std::strstr(line, "inj_dep1=")) {
    if (std::sscanf(p + 9, "%f,%f", &dep1, &dep2) < 1) dep1 = dep2 = 0;
  }
  if (!WellValueOk(w.longitude) || !WellValueOk(w.latitude) || !WellValueOk(w.height) ||
      std::fabs(w.longitude) > 360 || std::fabs(w.latitude) > 90 || !WellValueOk(dep1) ||
      !WellValueOk(dep2))
    return fail(path + ": the well's position or injection depths are not valid numbers");
  // 2: zone and start time (after an eleven-character label).
  if (!reader.ReadDataLine(line, kWellLine)) return fail(path + ": the start-time line is missing");
  w.zoneHours = GetKeyFloat(line, "zone=", 0);
  if (!WellValueOk(w.zoneHours) || std::fabs(w.zoneHours) > 24)
    return fail(path + ": \"zone=\" is not a time zone in hours");
  // With a time given by the caller the start time is not parsed, though its line must still be
  // there for the zone.
  if (refTime > 0) {
    w.referenceTime = refTime;
  } else {
    int y = 0, m = 0, d = 0, h = 0, mi = 0;
    float s = 0;
    // The length test keeps line + 11 inside the text. The date alone is enough, and a missing
    // time of day counts as 0:00:00.
    const int n = std::strlen(line) > 11
                      ? std::sscanf(line + 11, "%d/%d/%d %d:%d:%f", &y, &m, &d, &h, &mi, &s)
                      : 0;
    if (n < 3 || !WellDateOk(y, m, d) || !WellTimeOk(h, mi) || !WellValueOk(s))
      return fail(path + ": the start time (y/m/d h:m:s after the label) cannot be read");
    w.referenceTime = JulianDayOfDate(y, m, d, h, mi, s, w.zoneHours);
  }
  // 3: record count and kind.
  if (!reader.ReadDataLine(line, kWellLine))
    return fail(path + ": the \"num_data=\" line is missing");
  // An upper limit, not a promise: a file with fewer records is accepted, and without the key up
  // to 1000 are read.
  const int declared = GetKeyInt(line, "num_data=", 1000);
  if (declared < 0 || declared > kMaxRecords)
    return fail(
        platform::StrFormat("%s: \"num_data=%d\" is not a record count", path.c_str(), declared));
  // The first word found decides. Without any of them the kind is 0, records with their own start
  // and end times.
  w.kind = std::strstr(line, "daily-rate")     ? 1
           : std::strstr(line, "monthly-rate") ? 2
           : std::strstr(line, "daily-report") ? 3
                                               : 0;
  const float zone = w.zoneHours;
  const double ref = w.referenceTime;
  auto jd = [zone](int y, int m, int d, int h, int mi) {
    return JulianDayOfDate(y, m, d, h, mi, 0.0f, zone);
  };
  // Started the wrong way round so that the first record sets both ends.
  float rmin = 1e10f, rmax = -1e10f, pmin = 1e10f, pmax = -1e10f;
  // The month of the daily report carries over from line to line. lineNo starts at 3 for the
  // headings already read, so messages count data lines from the top.
  int reportYear = 0, reportMonth = 0, lineNo = 3;
  while (int(w.injection.size()) < declared && reader.ReadDataLine(line, kWellLine)) {
    ++lineNo;
    Injection r;
    const std::string where = platform::StrFormat("%s, data line %d", path.c_str(), lineNo);
    if (w.kind == 1) {
      int y, m, d;
      float v = 0;
      const int n = std::sscanf(line, "%d %d %d %f", &y, &m, &d, &v);
      if (n < 3 || !WellDateOk(y, m, d)) return fail(where + ": no date year month day");
      // Subtracted in double before the cast: a Julian day is about 2.4 million, where
      // neighbouring floats lie a quarter of a day apart.
      r.t0 = float(jd(y, m, d, 0, 0) - ref);
      r.t1 = r.t0 + 1;
      // Taken as an hourly rate as it stands, not divided by 24 like the monthly and timed
      // volumes.
      r.rate = n >= 4 ? v : 0;
    } else if (w.kind == 2) {
      int y, m;
      float v = 0;
      const int n = std::sscanf(line, "%d %d %f", &y, &m, &v);
      // Years below 1900 are short forms: 98 becomes 1998.
      if (n >= 1 && y < 1900) y += 1900;
      if (n < 2 || !WellDateOk(y, m, 1)) return fail(where + ": no date year month");
      // The month ends where the next begins, and December runs into January of the next year. A
      // volume of 744 in a 31-day month gives a rate of 1.
      const double a = jd(y, m, 1, 0, 0),
                   b = m == 12 ? jd(y + 1, 1, 1, 0, 0) : jd(y, m + 1, 1, 0, 0);
      r.t0 = float(a - ref);
      r.t1 = float(b - ref);
      // The month's volume spread over its hours.
      r.rate = n >= 3 ? float(v / ((b - a) * 24.0)) : 0;
    } else if (w.kind == 3) {
      float f[9] = {};
      int day = 0;
      const int n = std::sscanf(line, "%d %f %f %f %f %f %f %f %f", &day, f + 1, f + 2, f + 3,
                                f + 4, f + 5, f + 6, f + 7, f + 8);
      // A line with one number sets the month for the days after it: 199807 is July 1998. It adds
      // no record and so does not count towards num_data=.
      if (n == 1) {
        if (day < 100001 || day > 999912 || day % 100 < 1 || day % 100 > 12)
          return fail(where + ": a month line is written YYYYMM");
        reportYear = day / 100, reportMonth = day % 100;
        continue;
      }
      // f[k] holds field k + 1 of the line. f[1] and f[2] must be present but are not used.
      if (n < 5 || !reportYear || !WellDateOk(reportYear, reportMonth, day))
        return fail(where +
                    ": a report line needs a YYYYMM line before it and day, two numbers, "
                    "start hh.mm and end hh.mm");
      int h0, m0, h1, m1;
      WellSplitHhMm(f[3], h0, m0);
      WellSplitHhMm(f[4], h1, m1);
      if (!WellTimeOk(h0, m0) || !WellTimeOk(h1, m1))
        return fail(where + ": the start or end time is not hh.mm");
      r.t0 = float(jd(reportYear, reportMonth, day, h0, m0) - ref);
      r.t1 = float(jd(reportYear, reportMonth, day, h1, m1) - ref);
      // An end not after the start lies on the next day: 22.30 to 6.15 lasts 7 h 45 min. Equal
      // times give a full day here, but no duration in the timed layout below.
      if (r.t0 >= r.t1) r.t1 += 1;
      auto further = [](float v) { return v < 0 || v > 99990 ? -0.1f : v; };
      // A field missing from the line gives 0, while one marked as having no value gives -0.1.
      r.ph = n >= 6 ? further(f[5]) : 0;
      r.poil = n >= 7 ? further(f[6]) : 0;
      r.ppump = n >= 8 ? further(f[7]) : 0;
      r.rate = n >= 9 ? f[8] : 0;
    } else {
      // With the separators blanked, "1998/7/3 08:30 12:00" reads as seven plain integers.
      for (char* c = line; *c; ++c)
        if (*c == '/' || *c == ':') *c = ' ';
      int y, m, d, h0, m0, h1, m1;
      float vol = 0, p1 = 0, p2 = 0, p3 = 0;
      const int n = std::sscanf(line, "%d %d %d %d %d %d %d %f %f %f %f", &y, &m, &d, &h0, &m0, &h1,
                                &m1, &vol, &p1, &p2, &p3);
      if (n < 7 || !WellDateOk(y, m, d) || !WellTimeOk(h0, m0) || !WellTimeOk(h1, m1))
        return fail(where + ": a record is year/month/day start hh:mm end hh:mm volume");
      const double a = jd(y, m, d, h0, m0);
      double b = jd(y, m, d, h1, m1);
      if (a > b) b += 1;
      r.t0 = float(a - ref);
      r.t1 = float(b - ref);
      // The record's volume over its hours; a record without duration
      // carries no volume.
      r.rate = n >= 8 && b > a ? float(vol / ((b - a) * 24.0)) : 0;
      r.ph = n >= 9 ? p1 : 0;
      r.poil = n >= 10 ? p2 : 0;
      r.ppump = n >= 11 ? p3 : 0;
    }
    if (!WellValueOk(r.t0) || !WellValueOk(r.t1) || !WellValueOk(r.rate) || !WellValueOk(r.ph) ||
        !WellValueOk(r.poil) || !WellValueOk(r.ppump))
      return fail(where + ": a value is not a finite number");
    rmin = std::min(rmin, r.rate), rmax = std::max(rmax, r.rate);
    // Injection records and pressure file share this one range, which ph widens here and pwh
    // further down.
    pmin = std::min(pmin, r.ph), pmax = std::max(pmax, r.ph);
    w.injection.push_back(r);
  }
  // Also reached by a daily report that holds month lines only.
  if (w.injection.empty()) return fail(path + ": the file holds no injection records");
  reader.Close();

  // The pressure companion.
  const std::string ppath =
      (path.size() > 4 ? path.substr(0, path.size() - 4) : std::string()) + "_Pres.txt";
  // The last four characters of the path make way for the ending: well.txt needs well_Pres.txt
  // beside it. Without that file the whole read fails, though it may hold no records.
  if (!reader.Open(ppath)) return fail("Cannot open the pressure file " + ppath);
  int pdeclared = 1000;
  if (reader.ReadDataLine(line, kWellLine)) pdeclared = GetKeyInt(line, "num_data=", 1000);
  if (pdeclared < 0 || pdeclared > kMaxRecords)
    return fail(
        platform::StrFormat("%s: \"num_data=%d\" is not a record count", ppath.c_str(), pdeclared));
  lineNo = 1;
  while (int(w.pressure.size()) < pdeclared && reader.ReadDataLine(line, kWellLine)) {
    ++lineNo;
    int y, m, d, h;
    float pwh = 0, poil = 0, ppump = 0;
    // The widths split the unbroken stamp: 1998070315 is 3 July 1998, hour 15. Pressures missing
    // after it count as 0.
    const int n = std::sscanf(line, "%4d%2d%2d%2d %f %f %f", &y, &m, &d, &h, &pwh, &poil, &ppump);
    if (n < 4 || !WellDateOk(y, m, d) || !WellTimeOk(h, 0))
      return fail(platform::StrFormat("%s, data line %d: a record is YYYYMMDDHH Pwh Poil Ppump",
                                      ppath.c_str(), lineNo));
    Pressure p;
    // Uses the zone and reference time of the well file, so both series share one time axis.
    p.t = float(jd(y, m, d, h, 0) - ref);
    p.poil = WellPressureValue(poil);
    p.ppump = WellPressureValue(ppump);
    p.pwh = WellPressureValue(pwh);
    if (!WellValueOk(p.poil) || !WellValueOk(p.ppump) || !WellValueOk(p.pwh))
      return fail(platform::StrFormat("%s, data line %d: a value is not a finite number",
                                      ppath.c_str(), lineNo));
    pmin = std::min(pmin, p.pwh), pmax = std::max(pmax, p.pwh);
    w.pressure.push_back(p);
  }

  // Longitude and latitude stay as the position when no projection is given.
  double xy[2] = {w.longitude, w.latitude};
  if (projection.toMap) projection.toMap(w.longitude, w.latitude, xy);
  w.pointCount = 3;
  // The well head and the two ends of the injection interval, straight below it. Depths count down
  // from the head: height 500 and depth 3000 give -2500.
  const double z[3] = {w.height, w.height - dep1, w.height - dep2};
  for (int i = 0; i < 3; ++i) w.points[i][0] = xy[0], w.points[i][1] = xy[1], w.points[i][2] = z[i];
  w.rateMin = QZ_Math::FloorOneDigitF(rmin);
  w.rateMax = QZ_Math::CeilOneDigitF(rmax);
  w.pressureMin = pmin, w.pressureMax = pmax;
  w.endTime = w.injection.back().t1 + ref;
  w.selected = 1;
  *this = std::move(w);
  return true;
}

// Works on the object itself, unlike ReadFile, and returns true even when it makes no records.
bool QZ_Well::MakeVirtualWell(const QZ_WellProjection& projection, const QZ_DateTime& start,
                              const QZ_DateTime& end) {
  error_.clear();
  name = "Virtual Well";
  double ll[2] = {0, 0};
  // The well stands at the map origin, and this finds the longitude and latitude of that point.
  if (projection.toLonLat) projection.toLonLat(0, 0, ll);
  longitude = ll[0], latitude = ll[1], height = 500;
  pointCount = 3;
  const double z[3] = {500, -2500, -2600};
  for (int i = 0; i < 3; ++i) points[i][0] = 0, points[i][1] = 0, points[i][2] = z[i];
  zoneHours = 0;
  referenceTime = JulianDayOfDateTime(start, 0);
  endTime = JulianDayOfDateTime(end, 0);
  const double days = endTime - referenceTime;
  // Only whole days become records: 10.7 days give 10. An end before the start, or a span of
  // kMaxRecords days or more, gives none.
  const int n = days > 0 && days < kMaxRecords ? int(days) : 0;
  injection.assign(n, Injection{});
  for (int i = 0; i < n; ++i) {
    Injection& r = injection[i];
    r.t0 = float(i), r.t1 = float(i + 1);
    // Days 0, 7, 14 and so on rest; the others inject 500 an hour, 12000 a day.
    r.rate = i % 7 == 0 ? 0.0f : 500.0f;
    r.ph = 4.8f;
  }
  pressure.clear();
  rateMin = 0, rateMax = 1000;
  pressureMin = 4.8f, pressureMax = 4.8f;
  kind = 1;
  selected = 1;
  return true;
}

// t1 and t2 are Julian days. Returns 0 with volume 0 when the span misses the records, and 1
// otherwise, even if it falls into a pause and the volume is 0.
int QZ_Well::InjectedVolume(double t1, double t2, double& volume) const {
  volume = 0;
  if (injection.empty()) return 0;
  const double a = t1 - referenceTime, b = t2 - referenceTime;
  if (b < injection.front().t0 || a > injection.back().t1) return 0;
  double v = 0;
  for (const Injection& r : injection) {
    // The part of the record inside the span. A record from day 2 to 3 at rate 10, asked for days
    // 2.5 to 5, adds 0.5 x 10 x 24 = 120; a negative overlap adds nothing.
    const double d = std::min(b, double(r.t1)) - std::max(a, double(r.t0));
    if (d > 0) v += d * r.rate * 24.0;
  }
  volume = v;
  return 1;
}

std::string QZ_Well::HeaderLine() const {
  return platform::StrFormat("Well:%s, (%.0f, %.0f, %.0f), injection:%4.0f,%4.0f", name.c_str(),
                             points[0][0], points[0][1], points[0][2], points[1][2], points[2][2]);
}

int QZ_Well::InjectionTable(QZ_MultiVarObj* table) const {
  if (!table) return 0;
  const int n = int(injection.size());
  // A record takes two rows for its step and up to two more for the pause after it.
  if (!table->Allocate(6, 4 * n + 4)) return 0;
  double** c = table->GetColumns();
  int row = 0;
  double vol = 0, rmax = 0;
  auto put = [&](double t, double rate, const Injection& r) {
    // The rate goes from cubic metres an hour to litres a minute: 30 becomes 500.
    c[0][row] = t, c[1][row] = rate * 1000.0 / 60.0, c[2][row] = r.ph, c[3][row] = r.poil,
    c[4][row] = r.ppump, c[5][row] = vol;
    ++row;
  };
  for (int i = 0; i < n; ++i) {
    const Injection& r = injection[i];
    put(r.t0, r.rate, r);
    // Added between the two rows, so the volume curve climbs from the record's start to its end.
    vol += (double(r.t1) - r.t0) * r.rate * 24.0;
    put(r.t1, r.rate, r);
    rmax = std::max(rmax, double(r.rate));
    // A pause of 0.02 day (about 29 minutes) or more drops the rate to zero at both its ends.
    // Shorter ones are bridged by the plain line between records.
    if (i + 1 < n && injection[i + 1].t0 - r.t1 >= 0.02f) {
      put(r.t1, 0, r);
      put(injection[i + 1].t0, 0, r);
    }
  }
  table->columnCount = 6;
  table->dataRowCount = row;
  const double tEnd = n ? injection.back().t1 : 1;
  table->vars[0].Set(row, 0, QZ_Math::CeilOneDigit(tEnd), "time", "day", 1);
  table->vars[1].Set(row, 0, QZ_Math::CeilOneDigit(rmax * 1000.0 / 60.0), "rate", "L/m", 2);
  table->vars[2].Set(row, 0, 20, "Ph", "MPa", 2);
  table->vars[3].Set(row, 0, 20, "Poil", "MPa", 2);
  table->vars[4].Set(row, 0, 20, "Ppump", "MPa", 2);
  table->vars[5].Set(row, 0, QZ_Math::CeilOneDigit(vol), "Vol", "m^3", 2);
  table->header[0] = HeaderLine();
  table->header[1] = "START_TIME: " + FormatJulianDay(referenceTime, zoneHours);
  table->headerCount = 2;
  return 1;
}

int QZ_Well::PressureTable(QZ_MultiVarObj* table) const {
  if (!table) return 0;
  const int n = int(pressure.size());
  if (!table->Allocate(4, n + 2)) return 0;
  double** c = table->GetColumns();
  // The columns run Poil, Ppump, Pwh, while the file's lines start with Pwh.
  for (int i = 0; i < n; ++i)
    c[0][i] = pressure[i].t, c[1][i] = pressure[i].poil, c[2][i] = pressure[i].ppump,
    c[3][i] = pressure[i].pwh;
  table->columnCount = 4;
  table->dataRowCount = n;
  // The axis ends with the injection, not with the last pressure record, so it matches the
  // injection table.
  const double tEnd = injection.empty() ? 1 : injection.back().t1;
  table->vars[0].Set(n, 0, QZ_Math::CeilOneDigit(tEnd), "time", "day", 1);
  table->vars[1].Set(n, 0, 10, "Poil", "MPa", 2);
  table->vars[2].Set(n, 0, 10, "Ppump", "MPa", 2);
  table->vars[3].Set(n, 0, 10, "Pwh", "MPa", 2);
  table->header[0] = HeaderLine();
  table->header[1] = "START_TIME: " + FormatJulianDay(referenceTime, zoneHours);
  table->headerCount = 2;
  return 1;
}

// p must hold seven values. They are handed on as a copy, so p keeps its contents.
double QZ_Well::Pressure1D(double* p) {
  // LayerDiffusionStop takes (t, z, L, P0, E, F, t_stop).
  double a[7] = {p[0], p[1], p[2], p[3], p[4], p[5], p[6]};
  return QZ_Funct::LayerDiffusionStop(a);
}

// p holds eight values in the order t, r, mu, k, c, Q, h, t_stop; Q and mu change places on the
// way.
double QZ_Well::Pressure2D(double* p) {
  // RadialFlow_Layer_T takes (t, r, Q, k, c, mu, h, t_stop).
  double a[8] = {p[0], p[1], p[5], p[3], p[4], p[2], p[6], p[7]};
  return QZ_Funct::RadialFlow_Layer_T(a);
}

// Five values pass on in the same order.
double QZ_Well::Pressure3D(double* p) {
  double a[5] = {p[0], p[1], p[2], p[3], p[4]};
  return QZ_Funct::PointSourceDiffusionStop(a);
}
