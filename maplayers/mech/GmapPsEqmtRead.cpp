// Reading of mechanism files: Global CMT NDK, our CMT catalogue text (also
// with simulated records), CSV mechanism lists and the slash-dated and
// fixed-column layouts. A file is read into a list of its own, which takes
// the layer's place only when it holds at least one mechanism.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/DateTime.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "maplayers/GeoProj.h"
#include "maplayers/mech/GmapPsEqmt.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"

namespace {
// Turns the text of a mechanism file into a list of events and makes that list the layer's
// contents. ReadMechanisms loads the lines, picks a layout from the file name or the first line,
// and hands the line cursor to one reader, which fills an EqmtReadResult. The readers convert
// angles to radians, and a record that fails its checks is left out while reading goes on. Once
// the list is known to hold something, the layer is cleared, takes the list over and builds from
// it the parallel event copies, the map objects, the ranges and the reference time.
constexpr double kEqmtReadDegToRad = 0.017453292519943295;
constexpr double kEqmtReadRadToDeg = 57.29577951308232;
// Longer lines than this are no line of any mechanism layout.
constexpr std::size_t kEqmtReadMaxLine = 4096;

// What a read gives before it replaces the layer's contents.
struct EqmtReadResult {
  std::vector<std::unique_ptr<QZ_EQMT>> list;
  float zone = 0;
  bool zoneSet = false;
  std::string shortName, link;
  int skipped = 0;
  // Julian days of the first and last event in the list, kept by EqmtReadInsert. Zero stands for
  // an empty list; a real date gives a number far above 1, and the insert's tests rely on that
  // gap.
  double earliest = 0, latest = 0;
};

// A line of nothing but blanks and tabs counts as a comment too, so record readers pass over empty
// lines.
bool EqmtReadIsComment(const std::string& l) {
  std::size_t i = l.find_first_not_of(" \t");
  if (i == std::string::npos) return true;
  return std::strchr("/!#%*", l[i]) != nullptr;
}

// The file's lines, and a cursor that gives them raw or as data lines
// (blank and comment lines skipped, "[END]" ends the file).
struct EqmtReadLines {
  std::vector<std::string> lines;
  std::size_t next = 0;
  bool Raw(std::string& out) {
    if (next >= lines.size()) return false;
    out = lines[next++];
    // The end mark moves the cursor behind the last line, so later calls fail as well and text
    // after the mark is not read.
    if (out.compare(0, 5, "[END]") == 0) {
      next = lines.size();
      return false;
    }
    return true;
  }
  // Used within records, where a comment between two lines must not shift the fields. The '!'
  // settings lines are comments to this method, so a reader that needs them has to call Raw.
  bool Data(std::string& out) {
    while (Raw(out))
      if (!EqmtReadIsComment(out)) return true;
    return false;
  }
};

// The zone is fixed at 0 because these times are compared only with one another; another zone
// would shift them all by the same amount.
double EqmtReadTime(const QZ_EQMT& m) {
  return JulianDayOfDate(m.eventYear, m.eventMonth, m.eventDay, m.eventHour, m.eventMinute,
                         m.eventSecond, 0.0f);
}

// Keeps the list in time order. With events on days 100 and 200 in the list, one of day 150 goes
// before 200 and one of day 50 to the front. The first event passes the test against latest = 0,
// is appended and sets both ends.
void EqmtReadInsert(EqmtReadResult& r, const QZ_EQMT& m) {
  auto copy = std::make_unique<QZ_EQMT>(m);
  const double t = EqmtReadTime(m);
  auto& v = r.list;
  if (t > r.latest) {
    v.push_back(std::move(copy));
    r.latest = t;
    if (r.earliest < 1) r.earliest = t;
  } else if (t < r.earliest) {
    v.insert(v.begin(), std::move(copy));
    r.earliest = t;
  } else {
    // An event as late as the newest one comes here too. The search stops at the first later
    // event, so a newcomer follows those of equal time and keeps the file's order; with no later
    // event the insert appends.
    auto it = std::find_if(v.begin(), v.end(),
                           [&](const std::unique_ptr<QZ_EQMT>& e) { return EqmtReadTime(*e) > t; });
    v.insert(it, std::move(copy));
  }
}

// The bounds themselves lie inside, and longitudes are compared as written, without a turn of 360
// degrees. A null region takes in the whole file.
bool EqmtReadInRegion(const float* region, double lon, double lat) {
  if (!region) return true;
  return lon >= region[QZ_GeoProj::kWest] && lon <= region[QZ_GeoProj::kEast] &&
         lat >= region[QZ_GeoProj::kSouth] && lat <= region[QZ_GeoProj::kNorth];
}

void EqmtReadSetDate(QZ_EQMT& m, int y, int mo, int d, int h, int mi, float s) {
  m.eventYear = std::int16_t(y);
  // Month to minute live in single bytes. Clamping turns a misread 300 into 255, where the bare
  // cast would wrap it to 44. EqmtReadColumns and the CMT block call this even for records they
  // then reject, so wild values do arrive.
  m.eventMonth = std::uint8_t(std::clamp(mo, 0, 255));
  m.eventDay = std::uint8_t(std::clamp(d, 0, 255));
  m.eventHour = std::uint8_t(std::clamp(h, 0, 255));
  m.eventMinute = std::uint8_t(std::clamp(mi, 0, 255));
  m.eventSecond = s;
}

// A plausible date: a bad line must not become an event of year 0 or a
// date the Julian-day rule cannot take.
bool EqmtReadDateOk(int y, int mo, int d, int h, int mi, float s) {
  // The upper limits are loose: hour 24, minute 60 and second 61 pass, and day 31 passes whatever
  // the month.
  return y >= -4000 && y <= 9999 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h <= 24 &&
         mi >= 0 && mi <= 60 && s >= 0 && s <= 61;
}

// Columns counted from 1, both ends inclusive.
int EqmtReadColInt(const std::string& l, int a, int b) {
  // The column helper takes offsets from 0, so columns 6 to 9 become offsets 5 to 8.
  return ReadColumnsInt(l.c_str(), a - 1, b - 1, 0);
}
float EqmtReadColFloat(const std::string& l, int a, int b) {
  return ReadColumnsFloat(l.c_str(), a - 1, b - 1, 0.0f);
}

// ---- CSV mechanism list ----
void EqmtReadCsv(EqmtReadLines& in, const float* region, EqmtReadResult& r, QZ_EQMT& m) {
  // Once a header line names latitude before longitude, the swap holds for the data lines that
  // follow; nothing sets it back.
  bool latFirst = false;
  std::unique_ptr<QZ_GeoProj> utm;
  std::string line;
  while (in.Raw(line)) {
    if (!line.empty() && line[0] == '!') {
      // The key lacks its first letter so that "Time zone:" and "time zone:" both contain it.
      // Passing the present zone as the default lets a line without the key leave it unchanged.
      r.zone = GetKeyFloat(line, "ime zone:", r.zone);
      r.zone = GetKeyFloat(line, "ime zone=", r.zone);
      r.zoneSet = r.zoneSet || line.find("ime zone") != std::string::npos;
      r.shortName = GetKeyWord(line, "ef=", r.shortName.c_str());
      r.link = GetKeyWord(line, "nk=", r.link.c_str());
      // With metres as unit, x, y and depth are projected coordinates. The first such line builds
      // the projection around its "_lo=" and "_la=" centre, or 138, 39 when they are absent; later
      // ones are ignored.
      if (line.find("unit=meter") != std::string::npos && !utm) {
        const float lo = GetKeyFloat(line, "_lo=", 138.0f), la = GetKeyFloat(line, "_la=", 39.0f);
        utm = std::make_unique<QZ_GeoProj_UTM>(lo, la, -2, "WGS 84");
        utm->Init();
      }
      // Each literal holds two words split by a zero byte: pair reads as "Lo" and pair + 3 as
      // "La". A header such as "Lat,Lon" finds "La" at 0 and "Lo" at 4, so latitude comes first.
      for (const char* pair : {"Lo\0La", "lo\0la"}) {
        const std::size_t a = line.find(pair), b = line.find(pair + 3);
        if (a != std::string::npos && b != std::string::npos && a > b) latFirst = true;
      }
      continue;
    }
    std::string t = line;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    float s = 0;
    double v[10] = {};
    int n = 0;
    // A separator at offset 4 means a date in parts. In "2011/03/11 05:46:18" the offsets 4, 7, 13
    // and 16 hold the slashes and colons; blanking them, and then the commas, leaves plain numbers
    // for sscanf.
    if (t.size() > 4 && (t[4] == ' ' || t[4] == '/' || t[4] == '-')) {
      if (t[4] != ' ')
        for (std::size_t k : {4, 7, 13, 16})
          if (k < t.size()) t[k] = ' ';
      for (std::size_t k = 1; k < t.size(); ++k)
        if (t[k] == ',') t[k] = ' ';
      n = std::sscanf(t.c_str(), "%d %d %d %d %d %f %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &y,
                      &mo, &d, &h, &mi, &s, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                      &v[8], &v[9]);
    } else {
      // Without that separator the date is packed digits cut by field widths: 20110311054618 gives
      // 2011, 3, 11, 5, 46 and 18.
      n = std::sscanf(t.c_str(), "%4d%2d%2d%2d%2d%2f %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &y,
                      &mo, &d, &h, &mi, &s, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                      &v[8], &v[9]);
    }
    // Six date fields and seven values (two coordinates, depth, magnitude, strike, dip, rake) make
    // 13. Shorter lines, such as column titles, are passed over without being counted as damaged.
    if (n < 13) continue;
    if (!EqmtReadDateOk(y, mo, d, h, mi, s)) {
      ++r.skipped;
      continue;
    }
    double a = v[0], b = v[1], depth = v[2];
    if (latFirst) std::swap(a, b);
    if (utm) {
      // Depth follows the horizontal unit, so metres become kilometres here. The conversion to
      // degrees has to come before the region test, whose bounds are compared with longitude and
      // latitude.
      depth *= 0.001;
      double ll[2];
      utm->ToLoLa(a, b, ll);
      a = ll[0], b = ll[1];
    }
    // Keeps dips one degree off vertical: 90 is taken as 89.
    double dip1 = std::clamp(v[5], -89.0, 89.0), dip2 = std::clamp(v[8], -89.0, 89.0);
    // The second plane needs all three of its angles, 16 values in total. With 14 or 15 the extra
    // ones are ignored and the mechanism is built from the first plane alone.
    if (n < 16) {
      m.SetStrikeDipRake(v[4] * kEqmtReadDegToRad, dip1 * kEqmtReadDegToRad,
                         v[6] * kEqmtReadDegToRad);
    } else {
      m.plane1 = {v[4] * kEqmtReadDegToRad, dip1 * kEqmtReadDegToRad, v[6] * kEqmtReadDegToRad, 0};
      m.plane2 = {v[7] * kEqmtReadDegToRad, dip2 * kEqmtReadDegToRad, v[9] * kEqmtReadDegToRad, 0};
    }
    m.plane1.given = 1;
    m.plane2.given = 0;
    EqmtReadSetDate(m, y, mo, d, h, mi, s);
    m.eventLongitude = a, m.eventLatitude = b;
    m.eventDepthKm = float(depth);
    m.eventMagnitude = float(v[3]);
    m.eventCluster = 0;
    m.Mw = m.mb = m.Ms = v[3];
    m.scalarMoment = 0, m.halfDuration = 0, m.centroidTimeShift = 0;
    m.centroidLongitude = a, m.centroidLatitude = b, m.centroidDepthKm = depth;
    m.ComputeAxes();
    if (!EqmtReadInRegion(region, a, b)) continue;
    EqmtReadInsert(r, m);
  }
}

// ---- CMT catalogue text ----
void EqmtReadPlaneLine(const std::string& l, QZ_NodalPlane& p) {
  p.strike = GetKeyFloat(l, "strike=", 0) * kEqmtReadDegToRad;
  p.dip = GetKeyFloat(l, "dip=", 0) * kEqmtReadDegToRad;
  // 999 degrees marks a missing slip. In radians it is about 17.4, while a true rake stays within
  // 3.15, so the caller can tell them apart by testing against 10.
  p.rake = GetKeyFloat(l, "slip=", 999) * kEqmtReadDegToRad;
}

// Returns false only when the file ends inside the block. A damaged block still returns true after
// its lines are consumed, which keeps the cursor at the start of the next record.
bool EqmtReadCmtBlock(EqmtReadLines& in, const std::string& dateLine, const float* region,
                      EqmtReadResult& r, QZ_EQMT& m) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  float s = 0;
  const std::size_t a = dateLine.find("ate:"), b = dateLine.find("ime:");
  bool ok = a != std::string::npos && b != std::string::npos &&
            std::sscanf(dateLine.c_str() + a + 4, "%d/%d/%d", &y, &mo, &d) == 3 &&
            std::sscanf(dateLine.c_str() + b + 4, "%d:%d:%f", &h, &mi, &s) == 3 &&
            EqmtReadDateOk(y, mo, d, h, mi, s);
  std::string l[7];
  for (std::string& x : l)
    if (!in.Data(x)) return false;  // an end of file inside a block drops it
  EqmtReadSetDate(m, y, mo, d, h, mi, s);
  m.eventLatitude = GetKeyDouble(l[0], "Lat=", 0);
  m.eventLongitude = GetKeyDouble(l[0], "Lon=", 0);
  double depth = GetKeyDouble(l[0], "epth=", -9999);
  m.centroidLongitude = GetKeyDouble(l[1], "Lon=", m.eventLongitude);
  m.centroidLatitude = GetKeyDouble(l[1], "Lat=", m.eventLatitude);
  m.centroidDepthKm = GetKeyDouble(l[1], "epth=", 0);
  m.halfDuration = GetKeyDouble(l[1], "tion=", 0);
  m.eventCluster = 0;
  // Without a hypocentre depth the centroid's depth serves for both.
  if (depth <= -9999) depth = m.centroidDepthKm;
  m.eventDepthKm = float(depth);
  m.centroidTimeShift = GetKeyDouble(l[2], "time:", 0);
  const std::size_t eq = l[3].find('=');
  double t[7] = {};
  // The exponent comes first and the six tensor components after it; fewer than seven numbers
  // spoil the record, but reading goes on to stay in step.
  if (eq == std::string::npos || std::sscanf(l[3].c_str() + eq + 1, "%lf %lf %lf %lf %lf %lf %lf",
                                             &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6]) != 7)
    ok = false;
  m.tensorExponent = t[0];
  std::copy(t + 1, t + 7, m.tensor);
  m.Mw = GetKeyDouble(l[4], "Mw =", 0);
  m.mb = GetKeyDouble(l[4], "mb =", 0);
  m.Ms = GetKeyDouble(l[4], "Ms =", 0);
  m.scalarMoment = GetKeyDouble(l[4], "Moment =", 0);
  m.eventMagnitude = float(m.Mw);
  m.plane1.given = m.plane2.given = 0;
  EqmtReadPlaneLine(l[5], m.plane1);
  m.aspectRatio = GetKeyFloat(l[5], "L/W=", -1.0f);
  if (l[5].find(":S") != std::string::npos) m.plane1.given = 1;
  EqmtReadPlaneLine(l[6], m.plane2);
  // The plane marked ":S" must end up in plane1. If both lines carry the mark, the second one
  // wins, since plane2's flag is cleared after the swap.
  if (l[6].find(":S") != std::string::npos) {
    std::swap(m.plane1, m.plane2);
    m.plane1.given = 1;
    m.plane2.given = 0;
  }
  // A plane without slip means that one more line follows, giving the slip direction. It must be
  // read even for a record already found bad, or the next record would start on it.
  if (m.plane1.rake > 10 || m.plane2.rake > 10) {
    std::string sl;
    if (!in.Data(sl)) return false;
    // On this line "strike=" holds the trend of the slip and "dip=" its plunge. Both planes get
    // their rake from this one direction.
    const double trend = GetKeyDouble(sl, "strike=", 0) * kEqmtReadDegToRad;
    const double plunge = GetKeyDouble(sl, "dip=", 0) * kEqmtReadDegToRad;
    for (QZ_NodalPlane* p : {&m.plane1, &m.plane2})
      p->rake = QZ_EQMT::RakeOfDirection(p->strike, p->dip, trend, plunge);
  }
  if (!ok) {
    ++r.skipped;
    return true;
  }
  if (!EqmtReadInRegion(region, m.eventLongitude, m.eventLatitude)) return true;
  m.ComputeAxes();
  QZ_EQMT copy(m);
  // The normals of the two nodal planes should be at right angles. For unit vectors a product
  // above 0.01 is more than about 0.6 degrees off, as rounded angles can be; the mechanism is then
  // rebuilt from plane1.
  if (std::fabs(copy.normal1.Dot(copy.normal2)) > 0.01) {
    const std::int16_t given = copy.plane1.given;
    copy.SetStrikeDipRake(copy.plane1.strike, copy.plane1.dip, copy.plane1.rake);
    // Rebuilding must not make a plane look chosen when the file marked neither.
    if (!given) copy.plane1.given = copy.plane2.given = 0;
  }
  EqmtReadInsert(r, copy);
  return true;
}

void EqmtReadCmt(EqmtReadLines& in, const std::string& first, const float* region,
                 EqmtReadResult& r, QZ_EQMT& m) {
  // Our writer names the zone of its times on the first line.
  if (first.find("ime zone:") != std::string::npos) {
    r.zone = GetKeyFloat(first, "ime zone:", 0.0f);
    r.zoneSet = true;
  }
  std::string line;
  bool records = false;
  // Raw is needed up to the first record because the settings stand in '!' lines. Reaching the end
  // here leaves the list empty, which ReadMechanisms reports as an error.
  while (in.Raw(line)) {
    if (!line.empty() && line[0] == '!') {
      if (line.find("ime zone") != std::string::npos) {
        r.zone = GetKeyFloat(line, "ime zone:", r.zone);
        r.zone = GetKeyFloat(line, "ime zone=", r.zone);
        r.zoneSet = true;
      }
      r.shortName = GetKeyWord(line, "ef=", r.shortName.c_str());
      r.link = GetKeyWord(line, "nk=", r.link.c_str());
      continue;
    }
    if (line.find("Date:") != std::string::npos || line.find("SIM_MEC") != std::string::npos) {
      records = true;
      break;
    }
  }
  if (!records) return;
  // Blocks and simulated records may alternate. From here lines come through Data, so '!' lines no
  // longer change the settings, and a line that opens neither kind of record is passed over.
  for (;;) {
    if (line.find("Date:") != std::string::npos) {
      if (!EqmtReadCmtBlock(in, line, region, r, m)) return;
    } else if (line.find("SIM_MEC") != std::string::npos) {
      std::string rec;
      if (!in.Data(rec)) return;
      // A fresh record, not the shared m, so that a tensor or moment from an earlier block cannot
      // carry over.
      QZ_EQMT sim;
      int y = 0, mo = 0, d = 0, h = 0, mi = 0;
      float s = 0, depth = 0, mag = 0;
      double lat = 0, lon = 0, st = 0, dp = 0, rk = 0;
      // Thirteen numbers on one line: date and time, then latitude before longitude, depth,
      // magnitude, strike, dip and rake.
      if (std::sscanf(rec.c_str(), "%d %d %d %d %d %f %lf %lf %f %f %lf %lf %lf", &y, &mo, &d, &h,
                      &mi, &s, &lat, &lon, &depth, &mag, &st, &dp, &rk) == 13 &&
          EqmtReadDateOk(y, mo, d, h, mi, s)) {
        EqmtReadSetDate(sim, y, mo, d, h, mi, s);
        sim.eventLatitude = lat, sim.eventLongitude = lon, sim.eventDepthKm = depth;
        sim.eventMagnitude = mag;
        sim.centroidLongitude = lon, sim.centroidLatitude = lat, sim.centroidDepthKm = depth;
        sim.Mw = mag;
        sim.SetStrikeDipRake(st * kEqmtReadDegToRad, dp * kEqmtReadDegToRad,
                             rk * kEqmtReadDegToRad);
        EqmtReadInsert(r, sim);
      } else {
        ++r.skipped;
      }
    }
    if (!in.Data(line)) return;
  }
}

// ---- Global CMT NDK ----
// Five lines an event; a record too short for its columns or without the
// numbers of its lines is skipped and counted, never read past its line.
void EqmtReadNdk(EqmtReadLines& in, const float* region, EqmtReadResult& r, QZ_EQMT& m) {
  // An incomplete group at the end of the file is dropped. The shared record m keeps its old
  // values between events, so the fields set below have to be written anew for each accepted one.
  std::string l[5];
  for (;;) {
    for (std::string& x : l)
      if (!in.Data(x)) return;
    const int y = EqmtReadColInt(l[0], 6, 9), mo = EqmtReadColInt(l[0], 11, 12),
              d = EqmtReadColInt(l[0], 14, 15), h = EqmtReadColInt(l[0], 17, 18),
              mi = EqmtReadColInt(l[0], 20, 21), s = EqmtReadColInt(l[0], 23, 26);
    double c[8] = {}, t[13] = {};
    float p[6] = {};
    const std::size_t cen = l[2].find("CENTROID:");
    // The length tests come before the reads they protect: 47 characters reach the end of the
    // depth columns, and 57 make the offset of the plane angles at worst the terminator, where
    // sscanf finds nothing.
    const bool ok = l[0].size() >= 47 && EqmtReadDateOk(y, mo, d, h, mi, float(s)) &&
                    cen != std::string::npos &&
                    std::sscanf(l[2].c_str() + cen + 9, "%lf %lf %lf %lf %lf %lf %lf %lf", &c[0],
                                &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]) == 8 &&
                    std::sscanf(l[3].c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf",
                                &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6], &t[7], &t[8],
                                &t[9], &t[10], &t[11], &t[12]) == 13 &&
                    l[4].size() >= 57 &&
                    std::sscanf(l[4].c_str() + 57, "%f %f %f %f %f %f", &p[0], &p[1], &p[2], &p[3],
                                &p[4], &p[5]) == 6;
    if (!ok) {
      ++r.skipped;
      platform::Log(platform::LogLevel::Warning, "NDK record skipped (short or damaged): %.40s",
                    l[0].c_str());
      continue;
    }
    EqmtReadSetDate(m, y, mo, d, h, mi, float(s));
    m.eventLatitude = EqmtReadColFloat(l[0], 28, 33);
    m.eventLongitude = EqmtReadColFloat(l[0], 35, 41);
    m.eventDepthKm = float(EqmtReadColInt(l[0], 43, 47));
    // The two reported magnitudes (mb, then Ms) of columns 49-55.
    double mags[2] = {0, 0};
    if (l[0].size() > 48) std::sscanf(l[0].c_str() + 48, "%lf %lf", &mags[0], &mags[1]);
    m.mb = mags[0];
    m.Ms = mags[1];
    // Half duration of the moment-rate function ("TRIHD:" or "BOXHD:").
    const std::size_t hd = l[1].find("HD:");
    m.halfDuration = hd != std::string::npos ? std::atof(l[1].c_str() + hd + 3) : 0.0;
    // Each centroid value is followed by its error, so time shift, latitude, longitude and depth
    // sit at the even places 0, 2, 4 and 6.
    m.centroidTimeShift = c[0];
    m.centroidLatitude = c[2];
    m.centroidLongitude = c[4];
    m.centroidDepthKm = c[6];
    m.tensorExponent = t[0];
    // The file gives Mrr, Mtt, Mpp, Mrt, Mrp, Mtp, each with its error, after the exponent in
    // t[0]. The layer keeps them in another order, so the odd places are picked one by one.
    m.tensor[0] = t[5];   // Mpp
    m.tensor[1] = t[11];  // Mtp
    m.tensor[2] = t[9];   // Mrp
    m.tensor[3] = t[3];   // Mtt
    m.tensor[4] = t[7];   // Mrt
    m.tensor[5] = t[1];   // Mrr
    const double mantissa = EqmtReadColFloat(l[4], 50, 56);
    // For a mantissa of 5.312 and exponent 29 the moment is 5.312e29 dyn cm or 5.312e22 N m, and
    // Mw is 2/3 of (29.725 - 16.1), about 9.08.
    const double m0 = mantissa * std::pow(10.0, t[0]);  // dyn cm
    m.scalarMoment = m0 * 1e-7;                         // N m
    // A zero or unreadable moment has no logarithm; mb stands in for Mw then.
    m.Mw = m0 > 0 ? (2.0 / 3.0) * (std::log10(m0) - 16.1) : m.mb;
    m.eventMagnitude = float(m.Mw);
    m.varianceReduction = 0;
    m.eventCluster = 0;
    m.plane1 = {p[0] * kEqmtReadDegToRad, p[1] * kEqmtReadDegToRad, p[2] * kEqmtReadDegToRad, 1};
    m.plane2 = {p[3] * kEqmtReadDegToRad, p[4] * kEqmtReadDegToRad, p[5] * kEqmtReadDegToRad, 0};
    m.ComputeAxes();
    if (!EqmtReadInRegion(region, m.eventLongitude, m.eventLatitude)) continue;
    // Appended in file order, without the time sort of EqmtReadInsert. ReadMechanisms takes the
    // two ends of the list as first and last event.
    r.list.push_back(std::make_unique<QZ_EQMT>(m));
  }
}

// ---- column layouts ----
void EqmtReadColumns(EqmtReadLines& in, std::string line, const float* region, EqmtReadResult& r,
                     QZ_EQMT& m) {
  for (;;) {
    bool ok = true;
    // The layout is chosen anew for each record: a slash after the year means three lines,
    // otherwise the record has two.
    if (line.size() > 4 && line[4] == '/') {
      std::string l2, l3;
      if (!in.Data(l2) || !in.Data(l3)) return;
      const int y = EqmtReadColInt(line, 1, 4), mo = EqmtReadColInt(line, 6, 7),
                d = EqmtReadColInt(line, 9, 10), h = EqmtReadColInt(line, 12, 13),
                mi = EqmtReadColInt(line, 15, 16), s = EqmtReadColInt(line, 18, 19);
      ok = EqmtReadDateOk(y, mo, d, h, mi, float(s));
      EqmtReadSetDate(m, y, mo, d, h, mi, float(s));
      double lat = EqmtReadColFloat(line, 24, 28), lon = EqmtReadColFloat(line, 30, 35);
      // The hemisphere letter stands right after each number, in columns 29 and 36; south and west
      // turn the value negative.
      if (line.size() >= 29 && line[28] == 'S') lat = -lat;
      if (line.size() >= 36 && line[35] == 'W') lon = -lon;
      m.eventLatitude = lat, m.eventLongitude = lon;
      m.eventDepthKm = line.size() > 36 ? float(std::atoi(line.c_str() + 36)) : 0.0f;
      m.mb = m.Ms = EqmtReadColFloat(line, 44, 46);
      m.eventCluster = 0, m.halfDuration = 0, m.centroidTimeShift = 0;
      m.centroidLongitude = lon, m.centroidLatitude = lat;
      m.scalarMoment = GetKeyDouble(l2, "Moment:", 0);
      m.Mw = GetKeyDouble(l2, "Mw:", 0);
      m.centroidDepthKm = GetKeyDouble(l2, "Depth:", 0);
      m.varianceReduction = GetKeyDouble(l2, "VR:", 0) * 0.01;
      m.eventMagnitude = float(m.Mw);
      float p[6] = {};
      // The angles come as "= (s,d,r), (s,d,r)". The first search finds the opening of the first
      // triple, the second the comma between them, and adding 3 steps onto the first digit.
      const std::size_t a = l3.find("= ("), b = l3.find(", (");
      if (a == std::string::npos || b == std::string::npos ||
          std::sscanf(l3.c_str() + a + 3, "%f,%f,%f", &p[0], &p[1], &p[2]) != 3 ||
          std::sscanf(l3.c_str() + b + 3, "%f,%f,%f", &p[3], &p[4], &p[5]) != 3)
        ok = false;
      m.plane1 = {p[0] * kEqmtReadDegToRad, p[1] * kEqmtReadDegToRad, p[2] * kEqmtReadDegToRad, 1};
      m.plane2 = {p[3] * kEqmtReadDegToRad, p[4] * kEqmtReadDegToRad, p[5] * kEqmtReadDegToRad, 0};
    } else {
      std::string l2;
      if (!in.Data(l2)) return;
      const int y = EqmtReadColInt(line, 2, 5), mo = EqmtReadColInt(line, 6, 7),
                d = EqmtReadColInt(line, 8, 9), h = EqmtReadColInt(line, 10, 11),
                mi = EqmtReadColInt(line, 12, 13);
      // Seconds are stored in hundredths: 1234 means 12.34 s.
      const float s = EqmtReadColInt(line, 14, 17) * 0.01f;
      ok = line.size() >= 54 && l2.size() >= 64 && EqmtReadDateOk(y, mo, d, h, mi, s);
      EqmtReadSetDate(m, y, mo, d, h, mi, s);
      // Degrees, then minutes in hundredths: 35 and 4230 give 35 + 42.30 / 60 = 35.705 degrees.
      m.eventLatitude = EqmtReadColInt(line, 22, 24) + EqmtReadColInt(line, 25, 28) * 0.01 / 60;
      m.eventLongitude = EqmtReadColInt(line, 33, 36) + EqmtReadColInt(line, 37, 40) * 0.01 / 60;
      m.eventDepthKm = EqmtReadColInt(line, 45, 49) * 0.01f;
      m.centroidDepthKm = m.eventDepthKm;
      m.Mw = m.mb = m.Ms = EqmtReadColInt(line, 53, 54) * 0.1;
      m.eventMagnitude = float(m.Mw);
      m.scalarMoment = std::pow(10.0, 10 + m.Mw);
      m.halfDuration = m.centroidTimeShift = 0;
      m.eventCluster = 0;
      m.centroidLongitude = m.eventLongitude, m.centroidLatitude = m.eventLatitude;
      m.plane1 = {EqmtReadColInt(l2, 41, 44) * kEqmtReadDegToRad,
                  EqmtReadColInt(l2, 45, 47) * kEqmtReadDegToRad,
                  EqmtReadColInt(l2, 48, 52) * kEqmtReadDegToRad, 0};
      m.plane2 = {EqmtReadColInt(l2, 53, 56) * kEqmtReadDegToRad,
                  EqmtReadColInt(l2, 57, 59) * kEqmtReadDegToRad,
                  EqmtReadColInt(l2, 60, 64) * kEqmtReadDegToRad, 0};
    }
    if (ok) {
      m.ComputeAxes();
      if (EqmtReadInRegion(region, m.eventLongitude, m.eventLatitude)) EqmtReadInsert(r, m);
    } else {
      ++r.skipped;
    }
    if (!in.Data(line)) return;
  }
}
}  // namespace

// Returns 1 when the layer has new contents. On 0 the old mechanisms, zone and names stay, while
// the error text tells why.
int QZ_GmapPs_EQMT::ReadMechanisms(const std::string& file, const float* region) {
  error_.clear();
  QZ_TextReader reader;
  QZ_File* f = reader.Open(file);
  if (!f) {
    error_ = "cannot open " + file;
    return 0;
  }
  EqmtReadLines in;
  {
    const std::uint64_t length = f->GetLength();
    std::uint64_t total = 0;
    std::string line;
    while (f->ReadString(line)) {
      total += line.size() + 1;
      // The lines plus one end mark each cannot exceed the file's length by more than 1, the case
      // of a last line without its end mark. A larger sum means the lines do not match the file,
      // and reading stops.
      if (line.size() > kEqmtReadMaxLine || total > length + 1) {
        error_ = file + ": a line is longer than any mechanism layout has";
        return 0;
      }
      // Removes one trailing control character, such as the carriage return of a Windows line. The
      // cast matters because iscntrl is undefined for negative char values.
      if (!line.empty() && (line.back() == '\r' || std::iscntrl((unsigned char)line.back())))
        line.pop_back();
      in.lines.push_back(std::move(line));
    }
  }
  EqmtReadResult r;
  // Starting from the layer's own values lets a file that names no zone, short name or link leave
  // them as they are.
  r.zone = timeZone;
  r.shortName = header.shortName;
  r.link = fourth;
  QZ_EQMT work;
  std::string test;
  // The name decides before the content does; the first line is looked at only when the name
  // settles nothing.
  if (EndsWithNoCase(file, "NDK")) {
    test = "NDK file";
  } else if (file.find("CSV") != std::string::npos || file.find("csv") != std::string::npos) {
    test = "CSV formatted file";
  } else if (!in.Raw(test)) {
    test.clear();
  }
  if (test.find("CSV formatted") != std::string::npos) {
    // The first line may already have been taken for the test, so the cursor goes back and the
    // reader sees the file from its start.
    in.next = 0;
    EqmtReadCsv(in, region, r, work);
  } else if (test.find("CMT Catalog") != std::string::npos) {
    EqmtReadCmt(in, test, region, r, work);
  } else if (test.find("NDK file") != std::string::npos) {
    // NDK times are universal.
    r.zone = 0;
    r.zoneSet = true;
    in.next = 0;
    EqmtReadNdk(in, region, r, work);
  } else if (!in.lines.empty()) {
    EqmtReadColumns(in, test, region, r, work);
  }
  skipped_ = r.skipped;
  if (r.list.empty()) {
    error_ = "no focal mechanism in " + file;
    if (r.skipped) error_ += platform::StrFormat(" (%d damaged records skipped)", r.skipped);
    return 0;
  }
  // No return with failure follows this point, so the old contents are given up only for a
  // complete replacement.
  ClearMechanisms();
  mechanisms = std::move(r.list);
  timeZone = r.zone;
  header.shortName = r.shortName;
  fourth = r.link;

  // Finishing: the event copies, the objects, ranges, start time.
  const QZ_EQMT& first = *mechanisms.front();
  const QZ_EQMT& last = *mechanisms.back();
  // Starting at 0 or above ground makes the depth range include the surface even when the events
  // are all deep.
  double dmin = std::min(0.0, first.eventDepthKm), dmax = first.eventDepthKm;
  double mmin = first.Mw, mmax = first.Mw;
  float west = float(first.eventLongitude), east = west;
  float south = float(first.eventLatitude), north = south;
  quakes.reserve(mechanisms.size());
  // Fills quakes and objects in the order of mechanisms. The tidal commands later copy phases
  // between quakes and mechanisms by index, so this order must be kept.
  for (const auto& p : mechanisms) {
    const QZ_EQMT& m = *p;
    QZ_EqEvent e;
    e.year = m.eventYear, e.month = m.eventMonth, e.day = m.eventDay;
    e.hour = m.eventHour, e.minute = m.eventMinute, e.second = m.eventSecond;
    e.magnitude = m.eventMagnitude, e.depth = float(m.eventDepthKm);
    e.latitude = m.eventLatitude, e.longitude = m.eventLongitude;
    e.tidalPhase = m.eventTidalPhase, e.cluster = m.eventCluster;
    // A mechanism's event holds no independence probability: 0, as the
    // catalogue writers' probability range (0 to 1) takes it.
    e.probability = 0;
    quakes.push_back(e);
    const std::string label = platform::StrFormat(
        "%4d/%2d/%2d %2d:%2d:%4.1f %.4f %.4f Mw=%3.1f H=(hyp:%3.0f,cmt:%3.0f)km F1(%4.0f, %3.0f, "
        "%4.0f) F2(%4.0f, %3.0f, %4.0f)",
        m.eventYear, m.eventMonth, m.eventDay, m.eventHour, m.eventMinute, m.eventSecond,
        m.eventLatitude, m.eventLongitude, m.eventMagnitude, m.eventDepthKm, m.centroidDepthKm,
        m.plane1.strike * kEqmtReadRadToDeg, m.plane1.dip * kEqmtReadRadToDeg,
        m.plane1.rake * kEqmtReadRadToDeg, m.plane2.strike * kEqmtReadRadToDeg,
        m.plane2.dip * kEqmtReadRadToDeg, m.plane2.rake * kEqmtReadRadToDeg);
    auto obj = std::make_unique<QZ_GeoObj>(label);
    obj->position.x = m.eventLongitude;
    obj->position.y = m.eventLatitude;
    // Elevation is the negative depth, here in kilometres.
    obj->position.z = -m.eventDepthKm;
    objects.push_back(std::move(obj));
    dmin = std::min({dmin, double(m.eventDepthKm), m.centroidDepthKm});
    dmax = std::max({dmax, double(m.eventDepthKm), m.centroidDepthKm});
    mmin = std::min(mmin, m.Mw), mmax = std::max(mmax, m.Mw);
    west = std::min(west, float(m.eventLongitude)), east = std::max(east, float(m.eventLongitude));
    south = std::min(south, float(m.eventLatitude)),
    north = std::max(north, float(m.eventLatitude));
  }
  observedCount = int(quakes.size());
  SetDataBox(west, east, south, north, float(-dmax), float(-dmin));
  // The reference time is rounded back for long catalogues. From October 16, 1999 to 2001 the span
  // is 2 years, so the day becomes 1 and the month stays; beyond 4 years both become 1.
  const int month = last.eventYear - first.eventYear > 4 ? 1 : first.eventMonth;
  const int day = (last.eventYear - first.eventYear > 1 || last.eventMonth - first.eventMonth > 4)
                      ? 1
                      : first.eventDay;
  refTime = JulianDayOfDate(first.eventYear, month, day, 0, 0, 0, timeZone);
  header.lower[2] = refTime;
  // One day past the last event, so that its own day lies within the range.
  header.upper[2] =
      JulianDayOfDate(last.eventYear, last.eventMonth, last.eventDay + 1, 0, 0, 0, timeZone);
  // Depths widen to whole tens and magnitudes to whole units: 0 to 47 km becomes 0 to 50, and 4.6
  // to 7.2 becomes 4 to 8.
  header.lower[0] = std::floor(dmin / 10) * 10;
  header.upper[0] = std::ceil(dmax / 10) * 10;
  header.lower[1] = std::floor(mmin);
  header.upper[1] = std::ceil(mmax);
  return 1;
}
