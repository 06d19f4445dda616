// Reading the seismic-event layer's seven bulletin layouts (CEDC_L_, CEDC_S1_
// and CEDC_S_ reports, the CEDC record bulletin, _HB and BUL bulletins, deck
// cards): one line function per layout over the reading's shared state.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/DateTime.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisEvtReading.h"
#include "platform/Log.h"

namespace {

bool SeisReadRawLine(SeisLineSource& f, char* buf) { return f.Next(buf); }

// The next data line: blank and comment lines skipped; "[END]" ends.
bool SeisReadDataLine(SeisLineSource& f, char* buf) {
  while (SeisReadRawLine(f, buf)) {
    if (std::strncmp(buf, "[END]", 5) == 0) return false;
    const char* p = buf;
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p || std::strchr("/!#%*", *p)) continue;
    return true;
  }
  return false;
}

// A column of a line; columns past its end are blank.
char SeisCol(const char* line, int i) {
  const int n = int(std::strlen(line));
  return i >= 0 && i < n ? line[i] : ' ';
}

void SeisSetCol(char* line, int i, char c) {
  const int n = int(std::strlen(line));
  if (i >= 0 && i < n) line[i] = c;
}

std::string SeisCols(const char* line, int a, int b) {
  const int n = int(std::strlen(line));
  if (a >= n || b < a) return {};
  return std::string(line + a, std::size_t(std::min(b, n - 1) - a + 1));
}

float SeisFloatCols(const char* line, int a, int b, float def = 0) {
  const std::string s = SeisCols(line, a, b);
  float v;
  return std::sscanf(s.c_str(), "%f", &v) == 1 ? v : def;
}

int SeisIntCols(const char* line, int a, int b, int def = 0) {
  const std::string s = SeisCols(line, a, b);
  int v;
  return std::sscanf(s.c_str(), "%d", &v) == 1 ? v : def;
}

std::string SeisTrim(std::string s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == ','; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t a = 0;
  while (a < s.size() && blank(s[a])) ++a;
  return s.substr(a);
}

const char* SeisFrom(const char* line, int col) {
  const int n = int(std::strlen(line));
  return line + std::min(col, n);
}

// Seconds after the origin of a clock time on the event's date; times
// before -36000 s are after midnight.
float SeisClockPick(const SeisEvtReading& r, int h, int mi, float s) {
  double t = (JulianDayOfDate(r.e.year, r.e.month, r.e.day, h, mi, s, 0) - r.originJd) * 86400.0;
  if (t < -36000) t += 86400;
  return float(t);
}

bool SeisPhaseTaken(char c, char next) { return c == 'P' || (c == 'S' && next != 'M'); }

// One reading of a bulletin: its lines, the event being read and what a
// layout carries from one line to the next. A layout's line function reads
// pass.line (and the lines after it it needs) and says whether the reading
// goes on.
struct SeisBulletinPass {
  QZ_GmapSeisEvt* layer = nullptr;
  SeisLineSource f;
  bool raw = false;  // every line read, blank and comment lines too (_HB, BUL)
  char line[kSeisReadLine];
  SeisEvtReading r;
  const float* box = nullptr;
  bool err = false;         // the name's "ERR": CEDC_S_ origins at their whole degree + 0.5
  std::string netFilter;    // the name's network key ("_[")
  std::string cedcNet;      // CEDC_L_: the network code after "CEDC_L_" in the name
  bool shifted = false;     // "CEDC1_": the record bulletin's pick columns 3 further on
  bool skipRecord = false;  // a record of another network than the filter's
  bool inHbBlock = false;   // inside a phase block of an _HB bulletin
  bool inBulBlock = false;  // inside a block of picks of a BUL bulletin

  bool Next() { return raw ? SeisReadRawLine(f, line) : SeisReadDataLine(f, line); }
  // The events read, put into the layer in time order at the end.
  std::vector<QZ_EqEvent> events;
  std::vector<QZ_SeisEvtData> data;
  // The open event among those read (when inside the box); a new one begins.
  void Flush() {
    if (r.active) events.push_back(r.e), data.push_back(std::move(r.d));
    const int dropped = r.droppedNames;
    r = SeisEvtReading();
    r.droppedNames = dropped;
  }
};

// A line of a CEDC_L_ report: an origin line, or a pick of the open event.
bool SeisCedcLReportLine(SeisBulletinPass& pass) {
  char* line = pass.line;
  SeisEvtReading& r = pass.r;
  const float* box = pass.box;
  if (SeisCol(line, 5) == '/' && SeisCol(line, 8) == '/' && SeisCol(line, 16) == ':' &&
      SeisCol(line, 19) == ':') {
    pass.Flush();
    const double lat = SeisFloatCols(line, 27, 33, -500);
    const double lon = SeisFloatCols(line, 36, 43, -500);
    int y, mo, d, h, mi;
    float s;
    if (std::sscanf(SeisFrom(line, 1), "%d/%d/%d %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6 ||
        !SeisSetOrigin(r, y, mo, d, h, mi, s))
      return true;
    r.e.latitude = lat, r.e.longitude = lon;
    r.e.magnitude = SeisFloatCols(line, 59, 62);
    r.e.depth = SeisFloatCols(line, 64, 68);
    r.active = SeisInBox(box, lat, lon);
    return true;
  }
  if (SeisPhaseTaken(SeisCol(line, 32), SeisCol(line, 33)) && SeisCol(line, 40) == ':' &&
      SeisCol(line, 43) == ':' && SeisCol(line, 37) == ' ' && SeisCol(line, 49) == ' ' &&
      std::strlen(line) > 40) {
    int h, mi;
    float s;
    if (std::sscanf(SeisFrom(line, 38), "%2d:%2d:%f", &h, &mi, &s) != 3) return true;
    std::string sta = SeisCols(line, 0, 5);
    while (!sta.empty() && sta.back() == ' ') sta.pop_back();
    SeisAddPick(r, pass.cedcNet + sta, std::string(1, SeisCol(line, 32)),
                SeisClockPick(r, h, mi, s), 1, 0, true);
  }
  return true;
}

// A line of a CEDC_S1_ report: an origin line with its network code (a line
// without latitude, longitude and magnitude ends the reading), or a pick
// line (first column blank).
bool SeisCedcS1ReportLine(SeisBulletinPass& pass) {
  char* line = pass.line;
  SeisEvtReading& r = pass.r;
  const float* box = pass.box;
  if (line[0] == ' ') {
    if (!r.active) return true;
    std::string sta = SeisCol(line, 27) != ' ' ? SeisTrim(SeisCols(line, 27, 30)) : r.lastStation;
    r.lastStation = sta;
    if (!SeisPhaseTaken(SeisCol(line, 35), SeisCol(line, 31) == 'M' ? 'M' : ' ')) return true;
    int h, mi;
    float s;
    if (std::sscanf(SeisFrom(line, 40), "%2d:%2d:%f", &h, &mi, &s) != 3) return true;
    SeisAddPick(r, r.network + sta, SeisTrim(SeisCols(line, 35, 36)), SeisClockPick(r, h, mi, s), 1,
                0, true);
    return true;
  }
  pass.Flush();
  const std::string network = SeisTrim(SeisCols(line, 0, 1));
  SeisSetCol(line, 18, '/');
  SeisSetCol(line, 21, '/');
  SeisSetCol(line, 27, ':');
  SeisSetCol(line, 30, ':');
  int y, mo, d, h, mi;
  float s;
  if (std::sscanf(SeisFrom(line, 14), "%d/%d/%d %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6)
    return true;
  int la = 0, lo = 0;
  float m = 0, dep = 0;
  const int n = std::sscanf(SeisFrom(line, 36), "%d %d %f %f", &la, &lo, &m, &dep);
  if (n < 3) return false;  // the reading stops here
  if (n == 3) dep = 0;
  if (!SeisSetOrigin(r, y, mo, d, h, mi, s)) return true;
  {
    auto ddmm = [](double v) {
      const double q = std::floor(v / 100);
      return q + (v / 100 - q) * 10.0 / 6.0;
    };
    r.e.latitude = ddmm(la), r.e.longitude = ddmm(lo);
  }
  r.e.magnitude = m, r.e.depth = dep;
  r.network = network;
  r.active = SeisInBox(box, r.e.latitude, r.e.longitude);
  return true;
}

// A line of a CEDC_S_ report: an origin line (its date at column 3), or a
// pick line whose network and station stand for the lines below them.
bool SeisCedcSReportLine(SeisBulletinPass& pass) {
  char* line = pass.line;
  SeisEvtReading& r = pass.r;
  const float* box = pass.box;
  if (SeisCol(line, 7) == '/' || SeisCol(line, 7) == '-') {
    pass.Flush();
    SeisSetCol(line, 7, '/');
    SeisSetCol(line, 10, '/');
    int y, mo, d, h, mi;
    float s;
    if (std::sscanf(SeisFrom(line, 3), "%d/%d/%d %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6 ||
        !SeisSetOrigin(r, y, mo, d, h, mi, s))
      return true;
    if (!pass.err) {
      r.e.latitude = SeisFloatCols(line, 25, 32, -500);
      r.e.longitude = SeisFloatCols(line, 33, 41, -500);
    } else {
      r.e.latitude = SeisFloatCols(line, 25, 27) + 0.5;
      r.e.longitude = SeisFloatCols(line, 33, 36) + 0.5;
    }
    r.e.depth = SeisFloatCols(line, 42, 45);
    r.e.magnitude = SeisFloatCols(line, 46, 50);
    r.active = SeisInBox(box, r.e.latitude, r.e.longitude);
    return true;
  }
  if (!r.active) return true;
  if (SeisCol(line, 0) != ' ' && SeisCol(line, 0)) r.lastNetwork = SeisTrim(SeisCols(line, 0, 1));
  if (SeisCol(line, 3) != ' ' && SeisCol(line, 3)) r.lastStation = SeisTrim(SeisCols(line, 3, 7));
  if (!SeisPhaseTaken(SeisCol(line, 17), SeisCol(line, 18))) return true;
  int h, mi;
  float s;
  if (std::sscanf(SeisFrom(line, 32), "%2d:%2d:%f", &h, &mi, &s) != 3) return true;
  const char pc = SeisCol(line, 15);
  const float pol = (pc == 'U' || pc == 'C') ? 1.0f : (pc == 'R' || pc == 'D') ? -1.0f : 0.0f;
  SeisAddPick(r, r.lastNetwork + r.lastStation, std::string(1, SeisCol(line, 17)),
              SeisClockPick(r, h, mi, s), SeisFloatCols(line, 16, 18, 1), pol, true);
  return true;
}

// A line of a CEDC record bulletin: a "DBO" origin line (of the network
// filter's network when the name has one), or a "DPB" pick line in one of
// its two column sets.
bool SeisCedcRecordLine(SeisBulletinPass& pass) {
  char* line = pass.line;
  SeisEvtReading& r = pass.r;
  const float* box = pass.box;
  if (std::strncmp(line, "DBO", 3) == 0) {
    pass.Flush();
    pass.skipRecord = !pass.netFilter.empty() && SeisCols(line, 4, 5) != pass.netFilter;
    if (pass.skipRecord) return true;
    int y, mo, d, h, mi;
    float s;
    int la, lo, de, ma, rm;
    if (SeisCol(line, 8) == ' ') {
      SeisSetCol(line, 13, '/');
      SeisSetCol(line, 16, '/');
      if (std::sscanf(SeisFrom(line, 9), "%d/%d/%d  %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6)
        return true;
      if (SeisCol(line, 29) == ' ')
        la = 30, lo = 37, de = 44, ma = 52, rm = 57;
      else
        la = 33, lo = 40, de = 47, ma = 55, rm = 60;
      if (!SeisSetOrigin(r, y, mo, d, h, mi, s)) return true;
      r.e.latitude = SeisFloatCols(line, la, la + 6);
      r.e.longitude = SeisFloatCols(line, lo, lo + 6);
      r.e.depth = SeisFloatCols(line, de, de + 3);
      r.e.magnitude = SeisFloatCols(line, ma, ma + 4);
      r.d.rms = SeisFloatCols(line, rm, rm + 6);
    } else {
      SeisSetCol(line, 11, '/');
      SeisSetCol(line, 14, '/');
      if (std::sscanf(SeisFrom(line, 7), "%d/%d/%d %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6 ||
          !SeisSetOrigin(r, y, mo, d, h, mi, s))
        return true;
      r.e.latitude = SeisFloatCols(line, 30, 37);
      r.e.longitude = SeisFloatCols(line, 38, 46);
      r.e.depth = SeisFloatCols(line, 47, 50);
      r.e.magnitude = SeisFloatCols(line, 56, 59);
      r.d.rms = SeisFloatCols(line, 61, 66);
    }
    r.active = SeisInBox(box, r.e.latitude, r.e.longitude);
    return true;
  }
  if (std::strncmp(line, "DPB", 3) != 0 || pass.skipRecord || !r.active) return true;
  int phaseAt, textAt;
  std::string net, sta;
  bool yearTest;
  if (SeisCol(line, 4) == ' ') {
    phaseAt = SeisCol(line, 15) == ' ' ? 31 : 30;
    net = SeisTrim(SeisCols(line, 5, 6));
    sta = SeisTrim(SeisCols(line, 7, 12));
    textAt = 41;
    yearTest = true;
  } else {
    const int o = pass.shifted ? 3 : 0;
    phaseAt = 26 + o;
    if (!(SeisCol(line, phaseAt) == 'P' ||
          (SeisCol(line, phaseAt) == 'S' && SeisCol(line, 27) != 'M')))
      return true;
    net = SeisTrim(SeisCols(line, 4 + o, 5 + o));
    sta = SeisTrim(SeisCols(line, 7 + o, 11 + o));
    textAt = 34 + o;
    yearTest = false;
  }
  const char ph = SeisCol(line, phaseAt);
  if (yearTest && !SeisPhaseTaken(ph, SeisCol(line, phaseAt + 1))) return true;
  sta = UpperAscii(std::move(sta));
  // The weight: the number after the blank that ends the phase token.
  const char* pw = SeisFrom(line, phaseAt);
  while (*pw && *pw != ' ') ++pw;
  float w = 1;
  std::sscanf(pw, "%f", &w);
  std::string text = SeisFrom(line, textAt);
  std::size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return true;
  text = text.substr(a);
  if (!std::isdigit(static_cast<unsigned char>(text[0])))
    text = text.size() > 4 ? text.substr(4) : "";
  if (text.size() > 7) text[4] = '/', text[7] = '/';
  int y, mo, d, h, mi;
  float s;
  if (std::sscanf(text.c_str(), "%d/%d/%d  %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6) return true;
  if (yearTest && y < 1900) return true;
  if (!SeisDateOk(y, mo, d, h, mi, s)) return true;
  float t = float((JulianDayOfDate(y, mo, d, h, mi, s, 0) - r.originJd) * 86400.0);
  if (t < -36000) t += 86400;
  SeisAddPick(r, net + sta, std::string(1, ph), t, w, 0, true);
  return true;
}

// A line of an _HB bulletin: an origin line of thirteen numbers, the head of
// a phase block, or a pick of the block.
bool SeisHbBulletinLine(SeisBulletinPass& pass) {
  char* line = pass.line;
  SeisEvtReading& r = pass.r;
  const float* box = pass.box;
  if (pass.inHbBlock) {
    if (std::strstr(line, "tation")) {
      pass.inHbBlock = false;
      return true;
    }
    if (!r.active || !SeisPhaseTaken(SeisCol(line, 30), SeisCol(line, 31))) return true;
    const std::string net = SeisTrim(SeisCols(line, 2, 3));
    std::string sta = SeisCol(line, 8) == '.' ? SeisCols(line, 5, 7) : SeisCols(line, 5, 8);
    sta = SeisTrim(sta);
    SeisSetCol(line, 38, ' ');
    SeisSetCol(line, 41, ' ');
    int y, mo, d, h, mi;
    float s;
    if (std::sscanf(SeisFrom(line, 34), "%4d %2d %2d %2d:%2d:%f", &y, &mo, &d, &h, &mi, &s) != 6 ||
        !SeisDateOk(y, mo, d, h, mi, s))
      return true;
    float t = float((JulianDayOfDate(y, mo, d, h, mi, s, 0) - r.originJd) * 86400.0);
    if (t < -36000) t += 86400;
    SeisAddPick(r, net + sta, std::string(1, SeisCol(line, 30)), t, SeisFloatCols(line, 64, 66, 1),
                0, true);
    return true;
  }
  if (line[0] == '1' || line[0] == '2') {
    double v[13];
    int n = 0;
    const char* p = line;
    while (n < 13) {
      char* end = nullptr;
      const double x = std::strtod(p, &end);
      if (end == p) break;
      v[n++] = x;
      p = end;
    }
    if (n < 13) return true;
    pass.Flush();
    if (!SeisSetOrigin(r, int(v[0]), int(v[1]), int(v[2]), int(v[3]), int(v[4]), float(v[5])))
      return true;
    r.e.latitude = v[6];
    r.e.longitude = v[8];
    r.e.errorX = r.e.errorY = float(std::max(v[7], v[9]));
    r.e.depth = float(v[10]);
    r.e.errorZ = float(v[11]);
    r.e.magnitude = float(v[12]);
    r.active = SeisInBox(box, r.e.latitude, r.e.longitude);
    return true;
  }
  if (std::strstr(line, "hase")) {
    pass.Next();  // the column header
    pass.inHbBlock = true;
  }
  return true;
}

// A line of a BUL bulletin: the origin line with the lines of latitude and
// longitude, magnitude, depth and errors after it, the dotted line before a
// block of picks, or a pick of the block.
bool SeisBulBulletinLine(SeisBulletinPass& pass) {
  char* line = pass.line;
  SeisEvtReading& r = pass.r;
  const float* box = pass.box;
  const bool header = SeisCol(line, 19) == '-' || SeisCol(line, 35) == ':';
  if (pass.inBulBlock && !(SeisCol(line, 19) == '-' && SeisCol(line, 35) == ':')) {
    if (!r.active) return true;
    if (SeisCol(line, 4) != ' ' && SeisCol(line, 4)) r.lastNetwork = SeisTrim(SeisCols(line, 4, 5));
    if (SeisCol(line, 7) != ' ' && SeisCol(line, 7))
      r.lastStation = SeisTrim(SeisCols(line, 7, 10));
    if (!SeisPhaseTaken(SeisCol(line, 13), SeisCol(line, 14))) return true;
    int h, mi;
    float s;
    if (std::sscanf(SeisFrom(line, 19), "%2d:%2d:%f", &h, &mi, &s) != 3) return true;
    SeisAddPick(r, r.lastNetwork + r.lastStation, std::string(1, SeisCol(line, 13)),
                SeisClockPick(r, h, mi, s), 1, 0, true);
    return true;
  }
  if (std::strstr(line, "...........")) {
    pass.Next();
    pass.Next();
    pass.inBulBlock = true;
    return true;
  }
  if (!header) return true;
  pass.inBulBlock = false;
  pass.Flush();
  SeisSetCol(line, 19, ' ');
  SeisSetCol(line, 22, ' ');
  int y, mo, d, h, mi;
  float s;
  if (std::sscanf(SeisFrom(line, 14), "%d %d %d %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6 ||
      !SeisSetOrigin(r, y, mo, d, h, mi, s))
    return true;
  if (!pass.Next()) return true;
  for (int c : {17, 18, 19, 24, 25, 36, 37, 38, 43, 44}) SeisSetCol(line, c, ' ');
  int ld = 0, od = 0;
  float lm = 0, om = 0;
  std::sscanf(SeisFrom(line, 13), "%d %f", &ld, &lm);
  std::sscanf(SeisFrom(line, 31), "%d %f", &od, &om);
  r.e.latitude = ld + lm / 60.0;
  r.e.longitude = od + om / 60.0;
  if (SeisCol(line, 27) == 'S') r.e.latitude = -r.e.latitude;
  if (SeisCol(line, 46) == 'W') r.e.longitude = -r.e.longitude;
  if (pass.Next()) std::sscanf(SeisFrom(line, 13), "%f", &r.e.magnitude);
  if (pass.Next()) std::sscanf(SeisFrom(line, 13), "%f", &r.e.depth);
  pass.Next();
  if (pass.Next()) {
    std::sscanf(SeisFrom(line, 21), "%f", &r.e.errorX);
    r.e.errorY = r.e.errorX;
    std::sscanf(SeisFrom(line, 38), "%f", &r.e.errorZ);
    std::sscanf(SeisFrom(line, 56), "%f", &r.d.rms);
  }
  r.active = SeisInBox(box, r.e.latitude, r.e.longitude);
  return true;
}

// A deck card: a J, U or I hypocentre card, an E card that closes the event,
// or an _ phase card with one or two picks.
bool SeisDeckCardLine(SeisBulletinPass& pass) {
  char* line = pass.line;
  SeisEvtReading& r = pass.r;
  const float* box = pass.box;
  const char c0 = line[0];
  if (c0 == 'J' || c0 == 'U' || c0 == 'I') {
    pass.Flush();
    const double lat = SeisFloatCols(line, 21, 23) +
                       (SeisIntCols(line, 24, 25) + SeisIntCols(line, 26, 27) * 0.01) / 60.0;
    const double lon = SeisFloatCols(line, 32, 35) +
                       (SeisIntCols(line, 36, 37) + SeisIntCols(line, 38, 39) * 0.01) / 60.0;
    const float s = float(SeisIntCols(line, 13, 14) + SeisIntCols(line, 15, 16) * 0.01);
    if (!SeisSetOrigin(r, SeisIntCols(line, 1, 4), SeisIntCols(line, 5, 6), SeisIntCols(line, 7, 8),
                       SeisIntCols(line, 9, 10), SeisIntCols(line, 11, 12), s))
      return true;
    r.e.latitude = lat, r.e.longitude = lon;
    r.d.rms = float(SeisFloatCols(line, 17, 18) + SeisIntCols(line, 19, 20) * 0.01);
    const double e1 = std::cos(lat * 3.141592653589793 / 180) *
                      (SeisIntCols(line, 28, 29) + SeisIntCols(line, 30, 31) * 0.01) / 60 * 110;
    const double e2 = (SeisIntCols(line, 40, 41) + SeisIntCols(line, 42, 43) * 0.01) / 60 * 110;
    r.e.errorX = r.e.errorY = float(std::max(e1, e2));
    r.e.depth = float(SeisFloatCols(line, 44, 46) + SeisFloatCols(line, 47, 48) * 0.01);
    r.e.errorZ = float(SeisFloatCols(line, 49, 49) + SeisFloatCols(line, 50, 51) * 0.01);
    r.e.magnitude = float(SeisFloatCols(line, 52, 53) * 0.1);
    r.active = SeisInBox(box, lat, lon);
    return true;
  }
  if (c0 == 'E') {
    pass.Flush();
    return true;
  }
  if (c0 != '_' || !r.active) return true;
  if (!SeisPhaseTaken(SeisCol(line, 15), SeisCol(line, 16))) return true;
  const std::string sta = "J" + SeisTrim(SeisCols(line, 1, 6));
  const int day = SeisIntCols(line, 13, 14), hour = SeisIntCols(line, 19, 20);
  if (!SeisDateOk(r.e.year, r.e.month, day, hour, 0, 0)) return true;
  auto at = [&](int minute, float sec) {
    return float((JulianDayOfDate(r.e.year, r.e.month, day, hour, minute, sec, 0) - r.originJd) *
                 86400.0);
  };
  const float t1 = at(SeisIntCols(line, 21, 22), SeisIntCols(line, 23, 26) * 0.01f);
  SeisAddPick(r, sta, std::string(1, SeisCol(line, 15)), t1, 1, 0, true);
  if (SeisPhaseTaken(SeisCol(line, 27), SeisCol(line, 28))) {
    float t2 = at(SeisIntCols(line, 31, 32), SeisIntCols(line, 33, 36) * 0.01f);
    if (t2 < t1) t2 += 3600;
    SeisAddPick(r, sta, std::string(1, SeisCol(line, 27)), t2, 1, 0, true);
  }
  return true;
}

}  // namespace

int QZ_GmapSeisEvt::ReadBulletin(QZ_TextReader& reader, const std::string& file, const float* box,
                                 int layout) {
  SeisBulletinPass pass;
  pass.layer = this;
  pass.f.Load(reader);
  pass.raw = layout == 5 || layout == 6;
  pass.box = box;
  pass.err = err_;
  pass.netFilter = netFilter_;
  // The name's keys, never a folder's.
  const std::string fileName = GetFileNamePart(file, false);
  if (layout == 1) {
    const std::size_t at = fileName.find("CEDC_L_");
    if (at != std::string::npos) pass.cedcNet = fileName.substr(at + 7, 2);
  }
  pass.shifted = fileName.find("CEDC1_") != std::string::npos;
  while (pass.Next()) {
    bool more = true;
    switch (layout) {
      case 1: more = SeisCedcLReportLine(pass); break;   // CEDC_L_ report
      case 2: more = SeisCedcS1ReportLine(pass); break;  // CEDC_S1_ report
      case 3: more = SeisCedcSReportLine(pass); break;   // CEDC_S_ report
      case 4: more = SeisCedcRecordLine(pass); break;    // CEDC record bulletin
      case 5: more = SeisHbBulletinLine(pass); break;    // _HB bulletin
      case 6: more = SeisBulBulletinLine(pass); break;   // BUL bulletin
      case 7: more = SeisDeckCardLine(pass); break;      // deck cards
      default: break;
    }
    if (!more) break;
  }
  pass.Flush();
  InsertEventsByTime(pass.events, pass.data);
  if (pass.r.droppedNames) {
    error_ = file + ": " + std::to_string(pass.r.droppedNames) +
             " picks name stations of more than 11 characters and were left out";
    platform::Log(platform::LogLevel::Warning, "%s", error_.c_str());
  }
  return 1;
}
