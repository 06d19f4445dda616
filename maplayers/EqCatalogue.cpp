/*
 * Turns earthquake catalogues, text or binary, into QZ_EqEvent records and writes such records
 * back out. ImportCatalogue loads the file into memory, picks a layout code from the extension,
 * the file name or the first line, and passes text lines to ParseEqtLine or ParseCatalogueLine.
 * Those parsers fill a scratch Fields value, test it with Plausible and copy it into the event
 * with Store at the very end, so a rejected line leaves the event untouched. New events are then
 * sorted and merged into the caller's list, which must already be in time order. The writers build
 * their whole output in memory and hand it to Commit.
 */
#include "maplayers/EqCatalogue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/DateTime.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "maplayers/GmapPsText.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"

namespace {

// One degree of latitude is taken as about 111 km; east-west distances are also divided by the
// cosine of the latitude where they are used.
constexpr double kDegPerMetre = 8.998e-6;
constexpr double kDegPerKm = 0.008998237;
constexpr double kRad = 3.141592653589793 / 180.0;
// Six blocks of 32 bytes, so the first binary record starts at byte 192.
constexpr std::size_t kHeaderBytes = 6 * 32;
constexpr std::size_t kRecordBytes = 32;

// Working values of one parse; stored only when the line is accepted.
struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  float second = 0, magnitude = 0, depth = 0;
  double latitude = 0, longitude = 0;
  float ex = 0, ey = 0, ez = 0;
  // A line without a tidal column keeps -999, which TruncTidal passes on unchanged.
  float tidal = -999;
  float probability = -1.0f;
  int cluster = 0;
  // Store writes the probability only when this is set, which ReadKeyed does; layouts that skip
  // ReadKeyed leave the event's own value alone.
  bool setProbability = false;
};

// sscanf accepts "nan" and "inf" as numbers, so a line can scan in full and still hold values that
// must not reach the casts in Store.
bool Finite(const Fields& f) {
  return std::isfinite(f.second) && std::isfinite(f.magnitude) && std::isfinite(f.depth) &&
         std::isfinite(f.latitude) && std::isfinite(f.longitude) && std::isfinite(f.ex) &&
         std::isfinite(f.ey) && std::isfinite(f.ez) && std::isfinite(f.tidal);
}

// Fields that do not fit the record (or a calendar) make the line no event.
bool Plausible(const Fields& f) {
  // The year, month, day, hour and minute limits keep the narrowing casts in Store exact. Seconds
  // may run far past 60 because NormaliseTime carries the excess afterwards.
  return Finite(f) && f.year >= -9999 && f.year <= 9999 && f.month >= 1 && f.month <= 12 &&
         f.day >= 1 && f.day <= 31 && f.hour >= 0 && f.hour <= 24 && f.minute >= 0 &&
         f.minute <= 60 && f.second >= 0 && f.second < 1e6 && std::fabs(f.latitude) <= 1e4 &&
         std::fabs(f.longitude) <= 1e4;
}

// Must run after Plausible and before Store. Seconds up to 59.999 stay exactly as read; a larger
// value goes through the Julian day and back, so that 10 min 75 s becomes 11 min 15 s and a carry
// can reach the hour, day or year.
void NormaliseTime(Fields& f) {
  if (f.second <= 59.999f) return;
  const double jd = JulianDayOfDate(f.year, f.month, f.day, f.hour, f.minute, f.second, 0);
  JulianDayToDate(jd, f.year, f.month, f.day, f.hour, f.minute, f.second, 0);
  // The round trip through a Julian day is subject to rounding, so a second slightly below zero is
  // pulled back to zero.
  if (f.second < 0) f.second = 0;
}

void Store(const Fields& f, QZ_EqEvent* e) {
  e->year = static_cast<std::int16_t>(f.year);
  e->month = static_cast<std::uint8_t>(f.month);
  e->day = static_cast<std::uint8_t>(f.day);
  e->hour = static_cast<std::uint8_t>(f.hour);
  e->minute = static_cast<std::uint8_t>(f.minute);
  e->second = f.second;
  e->magnitude = f.magnitude;
  e->depth = f.depth;
  e->latitude = f.latitude;
  e->longitude = f.longitude;
  e->errorX = f.ex;
  e->errorY = f.ey;
  e->errorZ = f.ez;
  // Saturates instead of wrapping: 40000 is stored as 32767.
  e->cluster = static_cast<std::int16_t>(std::clamp(f.cluster, -32768, 32767));
  if (f.setProbability) e->probability = f.probability;
}

// Brings a phase above 180 down by one turn and drops the fraction toward zero: 270 gives -90, and
// 200.7 gives -159. The value must be finite, which Plausible has checked by then.
int TruncTidal(float t) {
  if (t > 180) t -= 360;
  return static_cast<int>(std::clamp(t, -32768.0f, 32767.0f));
}

// "Err:", "Omg=" and "Cls=" parts of a line.
void ReadKeyed(const char* line, Fields& f) {
  if (const char* p = std::strstr(line, "Err:")) {
    // sscanf leaves unread arguments as they were, so starting from the current errors means that
    // "Err: 0.5" replaces the first one and keeps the other two.
    float v[3] = {f.ex, f.ey, f.ez};
    std::sscanf(p + 4, "%f %f %f", &v[0], &v[1], &v[2]);
    f.ex = v[0], f.ey = v[1], f.ez = v[2];
  }
  // The flag is set whether or not the key is present, so a line that passes through here
  // overwrites the event's probability.
  f.probability = GetKeyFloat(line, "Omg=", -1.0f);
  f.setProbability = true;
  const float c = GetKeyFloat(line, "Cls=", 0.0f);
  // std::clamp lets NaN through, and casting NaN to int is undefined, hence the test first.
  f.cluster = std::isfinite(c) ? static_cast<int>(std::clamp(c, -32768.0f, 32767.0f)) : 0;
}

// Overwrites single characters in place, so later columns keep their positions. Positions past the
// end are ignored, which spares callers a length check for this step.
void Blank(char* line, std::size_t len, std::initializer_list<std::size_t> at, char c = ' ') {
  for (std::size_t i : at)
    if (i < len) line[i] = c;
}

bool IsLetter(char c) { return c >= 'A' && c <= 'z'; }

// Fast path of the tab rules: blank-separated numbers read with from_chars,
// the same values sscanf gives for well-formed lines. Returns -1 when a token
// is one the fast reader does not vouch for (sscanf then decides).
int FastScan(const char* p, const int* widths, double* out, int maxN) {
  // Counts the values read so far and is the return value, with the same meaning as sscanf's
  // count.
  int n = 0;
  for (; n < maxN; ++n) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
    // The end of the line is a normal finish: the caller decides whether the count is enough.
    if (*p == '\0') return n;
    const char* end = p;
    while (*end && *end != ' ' && *end != '\t' && *end != '\r' && *end != '\n') ++end;
    if (*p == '+') {
      // A plus sign (the tidal column) is fine before a digit.
      if (!(p[1] >= '0' && p[1] <= '9')) return -1;
      // from_chars rejects a leading plus that sscanf would take, so it is stepped over here.
      ++p;
    }
    // A positive width marks an integer column with that many digits at most; zero marks a
    // floating-point column.
    if (widths[n] > 0) {
      int v = 0;
      auto r = std::from_chars(p, end, v);
      if (r.ec != std::errc() || r.ptr == p) return n;
      // sscanf with "%2d" would split "123" into 12 and 3 and shift the later columns. Such
      // tokens, negative integers and tokens with trailing characters go to sscanf so that the
      // result stays the same.
      if (r.ptr != end || end - p > widths[n] || v < 0) return -1;
      out[n] = v;
    } else {
      double v = 0;
      auto r = std::from_chars(p, end, v);
      if (r.ec != std::errc() || r.ptr == p) {
        // Letters start the keyed extras; anything else is left to sscanf.
        return (*p >= 'A' && *p <= 'Z') ? n : -1;
      }
      // A number with something stuck to it, such as "3.4abc", is also left to sscanf.
      if (r.ptr != end) return -1;
      out[n] = v;
    }
    p = end;
  }
  return n;
}

// Mirrors the "%4d %2d %2d %2d %2d" start of the sscanf formats in ScanTab, followed by
// floating-point columns. The two must change together.
constexpr int kTabWidths[13] = {4, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};

// Scans year .. magnitude and up to `extra` further floats of a tab line.
int ScanTab(const char* line, Fields& f, float* more, int extra) {
  // Room for ten fixed columns and three extras; callers pass 1 or 3 for extra, and a larger value
  // would overrun this array and the width table.
  double v[13];
  const int n = FastScan(line, kTabWidths, v, 10 + extra);
  // Any count from zero up is final; just -1 falls through to sscanf.
  if (n >= 0) {
    // Fields beyond the count keep their earlier values, as they would with sscanf.
    if (n >= 1) f.year = static_cast<int>(v[0]);
    if (n >= 2) f.month = static_cast<int>(v[1]);
    if (n >= 3) f.day = static_cast<int>(v[2]);
    if (n >= 4) f.hour = static_cast<int>(v[3]);
    if (n >= 5) f.minute = static_cast<int>(v[4]);
    if (n >= 6) f.second = static_cast<float>(v[5]);
    if (n >= 7) f.latitude = v[6];
    if (n >= 8) f.longitude = v[7];
    if (n >= 9) f.depth = static_cast<float>(v[8]);
    if (n >= 10) f.magnitude = static_cast<float>(v[9]);
    for (int k = 10; k < n; ++k) more[k - 10] = static_cast<float>(v[k]);
    return n;
  }
  // The one-extra format must stay separate: ParseEqtLine passes the address of a single float, so
  // a format with three extras would write past it.
  if (extra == 1)
    return std::sscanf(line, "%4d\t%2d\t%2d\t%2d\t%2d\t%f\t%lf\t%lf\t%f\t%f\t%f", &f.year, &f.month,
                       &f.day, &f.hour, &f.minute, &f.second, &f.latitude, &f.longitude, &f.depth,
                       &f.magnitude, &more[0]);
  return std::sscanf(line, "%4d\t%2d\t%2d\t%2d\t%2d\t%f\t%lf\t%lf\t%f\t%f\t%f\t%f\t%f", &f.year,
                     &f.month, &f.day, &f.hour, &f.minute, &f.second, &f.latitude, &f.longitude,
                     &f.depth, &f.magnitude, &more[0], &more[1], &more[2]);
}

// The EQT rule for lines without the tidal column.
bool ParseEqtTab(const char* line, Fields& f) {
  float extra[3] = {0, 0, 0};
  const int n = ScanTab(line, f, extra, 3);
  // Ten values are year to magnitude, the least that makes an event.
  if (n < 10) return false;
  // Columns 11 to 13 are location errors here, while ParseEqtLine takes column 11 as the tidal
  // phase. The numbers alone do not tell the two apart, so the caller has to choose the parser.
  if (n > 10) f.ex = extra[0];
  if (n > 11) f.ey = extra[1];
  if (n > 12) f.ez = extra[2];
  // Runs after the plain columns, so an "Err:" part overrides errors read from them.
  ReadKeyed(line, f);
  return true;
}

// Date and time part "yyyy?mm?dd?hh?MM?" of the slash layouts: ten values.
int ScanDatePart(const char* line, Fields& f) {
  // Holds the five separators, which may be any characters and are not checked. The part is 17
  // characters long at full width, which is why callers go on reading at column 17.
  char s[5];
  return std::sscanf(line, "%4d%c%2d%c%2d%c%2d%c%2d%c", &f.year, &s[0], &f.month, &s[1], &f.day,
                     &s[2], &f.hour, &s[3], &f.minute, &s[4]);
}

double DegreeMinute(double v) {
  // Reads the fraction as minutes: 35.30 means 35 degrees 30 minutes and becomes 35 + 0.30 * 10 /
  // 6 = 35.5. The sign is set aside and put back at the end, so -35.30 gives -35.5.
  const double a = std::fabs(v), whole = std::floor(a);
  const double r = whole + (a - whole) * 10.0 / 6.0;
  return v < 0 ? -r : r;
}

// Generic shapes, told apart by the characters at fixed positions.
bool ParseGeneric(char* line, std::size_t len, Fields& f, int degreeMinute, const char** why) {
  // The branches are tried in order and some edit the line to make it scan, so the text must not
  // be reused as the original afterwards. A reason is set for lines too short for fixed columns;
  // other failures return false without one.
  const char c0 = line[0];
  if (c0 == '!' || c0 == 'C' || len == 0) return false;
  // Positions past the end read as zero, so the shape tests below also work on short lines.
  auto at = [&](std::size_t i) { return i < len ? line[i] : '\0'; };
  if (c0 == 'J' || c0 == 'U' || c0 == 'I') {
    // Columns 52 and 53 are read directly below, so the line needs at least 54 characters.
    if (len < 54) {
      *why = "line shorter than its fixed columns";
      return false;
    }
    // Skips the leading letter; year to minute then fill columns 1 to 12 without separators.
    if (std::sscanf(line + 1, "%4d%2d%2d%2d%2d", &f.year, &f.month, &f.day, &f.hour, &f.minute) < 5)
      return false;
    // Blanks inside the packed numbers stand for zeros: a seconds field of "12  " becomes "1200",
    // which is 12.00 s.
    for (std::size_t i : {14, 15, 16, 22, 23, 26, 27, 33, 34, 38, 39, 47, 48})
      if (line[i] == ' ') line[i] = '0';
    // The last two digits are hundredths: "1234" is 12.34 s.
    f.second = ReadColumnsFloat(line, 13, 16, 0) * 0.01f;
    // Minutes are stored in hundredths, so dividing by 100 and by 60 gives degrees: "3000" is
    // 30.00 minutes, or 0.5 degrees.
    f.latitude = ReadColumnsFloat(line, 21, 23, 0) + ReadColumnsFloat(line, 24, 27, 0) / 6000.0;
    f.longitude = ReadColumnsFloat(line, 32, 35, 0) + ReadColumnsFloat(line, 36, 39, 0) / 6000.0;
    f.depth = ReadColumnsFloat(line, 44, 48, 0) * 0.01f;
    const char a = line[52], b = line[53];
    // A letter in the tens place marks a negative magnitude: "A5" is -1.5.
    if (a >= 'A') {
      // 'A' has the code 65, so subtracting 64 gives 1 for 'A' and 2 for 'B'; "B0" is therefore
      // -2.0.
      f.magnitude = -(a - 64) - (b >= '0' && b <= '9' ? (b - '0') : 0) * 0.1f;
    } else if ((b >= '0' && b <= '9') || a == ' ') {
      // Two digits are tenths of a magnitude: "56" is 5.6.
      f.magnitude = ReadColumnsFloat(line, 52, 53, 0) * 0.1f;
    } else {
      f.magnitude = 0;  // a pair we cannot read
    }
  } else if (at(4) == '\t') {
    if (!ParseEqtTab(line, f)) return false;
    // Returns here because ParseEqtTab has already read the keyed parts.
    return true;
  } else if (at(4) == ' ' && std::strstr(line, ".sacs")) {
    // Columns between the magnitude and the errors are read into ig and ii just to step over them.
    float ig[4];
    int ii;
    const int n = std::sscanf(line, "%4d %2d %2d %2d %2d %f %lf %lf %f %f %f %f %f %d %f %f %f %f",
                              &f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second, &f.latitude,
                              &f.longitude, &f.depth, &f.magnitude, &ig[0], &ig[1], &ig[2], &ii,
                              &ig[3], &f.ex, &f.ey, &f.ez);
    // The columns after the magnitude are optional; errors that are missing stay zero.
    if (n < 10) return false;
  } else if (at(4) == ' ') {
    const int n = std::sscanf(line, "%4d %2d %2d %2d %2d %f %lf %lf %f %f %f %f %f", &f.year,
                              &f.month, &f.day, &f.hour, &f.minute, &f.second, &f.latitude,
                              &f.longitude, &f.depth, &f.magnitude, &f.ex, &f.ey, &f.ez);
    if (n < 10) return false;
  } else if (c0 != '/' && at(4) != '/' && at(4) != '-' && at(8) != ' ') {
    // Packed layout: fourteen digits of date and time, then fixed columns up to 36, hence 37
    // characters.
    if (len < 37) {
      *why = "line shorter than its fixed columns";
      return false;
    }
    int sec = 0;
    if (std::sscanf(line, "%4d%2d%2d%2d%2d%2d", &f.year, &f.month, &f.day, &f.hour, &f.minute,
                    &sec) < 6)
      return false;
    // This layout gives whole seconds, so they are scanned as an integer first.
    f.second = static_cast<float>(sec);
    f.latitude = ReadColumnsFloat(line, 15, 20, 0);
    f.longitude = ReadColumnsFloat(line, 21, 27, 0);
    f.magnitude = ReadColumnsFloat(line, 28, 31, 0);
    f.depth = ReadColumnsFloat(line, 32, 36, 0);
  } else if (c0 != '/' && at(4) != '/' && at(4) != '-') {
    // Layout with a blank after the eight-digit date and with degrees and decimal minutes. An 'm'
    // or 'M' labels the magnitude.
    const char* pm = std::strchr(line, 'm');
    if (!pm) pm = std::strchr(line, 'M');
    if (pm && pm != line) {
      const std::size_t i = static_cast<std::size_t>(pm - line);
      line[i] = ' ';
      if (IsLetter(at(i + 1))) line[i + 1] = ' ';
      // Keeps three characters after a two-character label and cuts the rest, so "mb5.2 xyz"
      // becomes "  5.2" and trailing text cannot be scanned as a further value.
      if (i + 5 < len) {
        line[i + 5] = '\0';
        len = i + 5;
      }
    }
    int latd = 0, lond = 0;
    float latm = 0, lonm = 0, a = 0, b = 0;
    const int n =
        std::sscanf(line, "%4d%2d%2d %2d%2d%f %2d%f %3d%f %f %f", &f.year, &f.month, &f.day,
                    &f.hour, &f.minute, &f.second, &latd, &latm, &lond, &lonm, &a, &b);
    if (n < 11) return false;
    // Eleven values mean that one number follows the position. It is taken as the magnitude, and
    // the depth gets the fixed value -10.
    if (n == 11) {
      f.magnitude = a;
      f.depth = -10;
    } else {
      f.depth = a;
      f.magnitude = b;
    }
    // 35 degrees and 30.6 minutes give 35.51.
    f.latitude = latd + latm / 60.0;
    f.longitude = lond + lonm / 60.0;
    // Values beyond these limits mean that the columns did not line up with this layout.
    if (f.magnitude > 9 || f.longitude > 360) return false;
  } else {
    // Slash and dash dates. The defaults leave the scanned signs alone when there is no hemisphere
    // letter.
    char ns = 'N', ew = 'E';
    // The letter is saved and then blanked, since it would stop the number scan.
    if (IsLetter(at(27))) ns = line[27], line[27] = ' ';
    if (IsLetter(at(35))) ew = line[35], line[35] = ' ';
    const char* pm = std::strchr(line, 'm');
    const char* pM = std::strchr(line, 'M');
    // Where to look for a magnitude that the main scan misses: two characters after the first 'm'
    // or 'M', or else column 44.
    std::size_t magCol = 44;
    if (pm && pM)
      magCol = static_cast<std::size_t>(std::min(pm, pM) - line) + 2;
    else if (pm || pM)
      magCol = static_cast<std::size_t>((pm ? pm : pM) - line) + 2;
    char s[5];
    const int n = std::sscanf(line, "%4d%c%2d%c%2d%c%2d%c%2d%c%f %lf %lf %f %f", &f.year, &s[0],
                              &f.month, &s[1], &f.day, &s[2], &f.hour, &s[3], &f.minute, &s[4],
                              &f.second, &f.latitude, &f.longitude, &f.depth, &f.magnitude);
    // Five date numbers, five separators, seconds, latitude, longitude and depth make fourteen; a
    // fifteenth is the magnitude.
    if (n < 14) return false;
    // The scan stopped before the magnitude, typically at a label, so it is read at magCol
    // instead. Without a label the fourteenth number is not kept as a depth, which becomes 0.
    if (n == 14) {
      if (magCol >= len || std::sscanf(line + magCol, "%f", &f.magnitude) < 1) return false;
      if (!pm && !pM) f.depth = 0;
    }
    // Converted before the hemisphere letter is applied; DegreeMinute keeps whatever sign the
    // number already has.
    if (degreeMinute) {
      f.latitude = DegreeMinute(f.latitude);
      f.longitude = DegreeMinute(f.longitude);
    }
    if (ns == 'S' || ns == 's') f.latitude = -f.latitude;
    if (ew == 'W' || ew == 'w') f.longitude = -f.longitude;
    if (f.magnitude > 9 || f.magnitude < -5) return false;
  }
  ReadKeyed(line, f);
  return true;
}

}  // namespace

// Sorting, the repeat check, the time correction and the ETAS output all turn calendar fields into
// days through this function, so they agree on what an event's time is.
double EventJulianDay(const QZ_EqEvent& e, float zone) {
  return JulianDayOfDate(e.year, e.month, e.day, e.hour, e.minute, e.second, zone);
}

// Reads a tab line whose eleventh column is the tidal phase. Returns 1 when the event was filled
// in and 0 otherwise, without touching the event in that case.
int QZ_EqCatalogue::ParseEqtLine(const char* line, QZ_EqEvent* e) {
  if (!line || !e) return 0;
  // sscanf takes its decimal separator from the C locale; the numeric scope lasts until the
  // function returns.
  platform::CNumericScope c;
  Fields f;
  // Starting from the event's own errors keeps them when the line has no "Err:" part.
  f.ex = e->errorX, f.ey = e->errorY, f.ez = e->errorZ;
  const int n = ScanTab(line, f, &f.tidal, 1);
  if (n < 10) return 0;
  ReadKeyed(line, f);
  if (!Plausible(f)) return 0;
  NormaliseTime(f);
  Store(f, e);
  // Stored only when the column was read; otherwise the event keeps the phase it came with.
  if (n > 10) e->tidalPhase = static_cast<std::int16_t>(std::clamp(f.tidal, -32768.0f, 32767.0f));
  return 1;
}

// Parses one line by the layout in code and returns 1 for an event, 0 otherwise. The line is
// edited in place, so it must be writable. Origin holds longitude, then latitude; X, Y, Z and
// baseJd matter to the layouts with local coordinates, and degreeMinute to the generic one. When
// why is given, it ends up null or pointing to a string literal.
int QZ_EqCatalogue::ParseCatalogueLine(char* line, int code, QZ_EqEvent* e, const double* origin,
                                       double X, double Y, double Z, double baseJd,
                                       int degreeMinute, const char** why) {
  const char* reason = nullptr;
  if (why) *why = nullptr;
  if (!line || !e) return 0;
  platform::CNumericScope cscope;
  const std::size_t len = std::strlen(line);
  const double olon = origin ? origin[0] : 0, olat = origin ? origin[1] : 0;
  // A metre spans more degrees of longitude away from the equator: at latitude 60 it is twice the
  // equatorial value.
  const double east = kDegPerMetre / std::cos(olat * kRad);
  Fields f;
  bool ok = false;
  // A line that starts with "PDE" is read this way whatever the code says. The length test keeps
  // the offset of 6 inside the text.
  if (code == kCatPDE || std::strncmp(line, "PDE", 3) == 0) {
    ok = len > 6 && std::sscanf(line + 6, "%d %d %d %2d%2d%f %lf %lf %f %f", &f.year, &f.month,
                                &f.day, &f.hour, &f.minute, &f.second, &f.latitude, &f.longitude,
                                &f.depth, &f.magnitude) >= 10;
  } else {
    switch (code) {
      case kCatCSV: {
        // Makes a time such as 2020-01-02T03:04:05Z read "2020,01,02,03,04,05Z", so that one
        // comma-separated format fits the whole line.
        Blank(line, len, {4, 7, 10, 13, 16}, ',');
        // Takes the character between the seconds and the next comma.
        char skip;
        ok = std::sscanf(line, "%d,%d,%d,%2d,%2d,%f%1c,%lf,%lf,%f,%f", &f.year, &f.month, &f.day,
                         &f.hour, &f.minute, &f.second, &skip, &f.latitude, &f.longitude, &f.depth,
                         &f.magnitude) >= 11;
        break;
      }
      case kCatHinet: {
        Blank(line, len, {4, 7, 10, 13, 16});
        float ot;
        // Several values are followed by their error, so latitude comes with the north-south error
        // and longitude with the east-west one. ot is read just to step over it.
        ok = std::sscanf(line, "%d %d %d %2d %2d %f %f %lf %f %lf %f %f %f %f", &f.year, &f.month,
                         &f.day, &f.hour, &f.minute, &f.second, &ot, &f.latitude, &f.ey,
                         &f.longitude, &f.ex, &f.depth, &f.ez, &f.magnitude) >= 14;
        break;
      }
      case kCatSlashTyped: {
        char s[5];
        // ScanDatePart covers the first 17 characters and returns 10 when complete. "%1c" does not
        // skip blanks, so the blank after the seconds counts as one of the characters stepped
        // over.
        ok = len > 17 && ScanDatePart(line, f) == 10 &&
             std::sscanf(line + 17, "%f%1c%1c%1c%f%1c%1c%lf %lf %f", &f.second, &s[0], &s[1], &s[2],
                         &f.magnitude, &s[3], &s[4], &f.latitude, &f.longitude, &f.depth) == 10;
        break;
      }
      case kCatANSS:
        ok = len > 17 && ScanDatePart(line, f) == 10 &&
             std::sscanf(line + 17, "%f %lf %lf %f %f", &f.second, &f.latitude, &f.longitude,
                         &f.depth, &f.magnitude) == 5;
        break;
      case kCatSCSN: {
        int latd = 0, lond = 0;
        float latm = 0, lonm = 0;
        char skip;
        // The second scan starts at column 33, which has to lie inside the text.
        if (len <= 33) {
          reason = "line shorter than its fixed columns";
          break;
        }
        ok = std::sscanf(line, "%d %d %d %d %d %f %d", &f.year, &f.month, &f.day, &f.hour,
                         &f.minute, &f.second, &latd) >= 7 &&
             std::sscanf(line + 33, "%4d %f %1c %f %f", &lond, &lonm, &skip, &f.magnitude,
                         &f.depth) >= 5;
        if (ok) {
          // Ends the latitude minutes scanned from column 27 before the longitude begins. This
          // must come after the longitude has been read from the same column.
          line[33] = ' ';
          ok = std::sscanf(line + 27, "%f", &latm) >= 1;
          // The minutes extend the degrees in their own direction: -118 and 30 give -118.5, not
          // -117.5.
          f.latitude = latd + latm / 60.0 * (latd >= 0 ? 1 : -1);
          f.longitude = lond + lonm / 60.0 * (lond >= 0 ? 1 : -1);
        }
        break;
      }
      case kCatSCEC:
        // Longer than 36 characters covers both offsets used below, 28 and 36.
        if (len <= 36) {
          reason = "line shorter than its fixed columns";
          break;
        }
        Blank(line, len, {4, 7, 13, 16});
        ok = std::sscanf(line, "%d %d %d %d %d %f", &f.year, &f.month, &f.day, &f.hour, &f.minute,
                         &f.second) >= 6 &&
             std::sscanf(line + 28, "%f", &f.magnitude) >= 1 &&
             std::sscanf(line + 36, "%lf %lf %f", &f.latitude, &f.longitude, &f.depth) >= 3;
        break;
      case kCatZMAP:
        // This layout has no seconds, so they stay at zero.
        ok = std::sscanf(line, "%lf%lf%d%d%d%f%f%d%d", &f.longitude, &f.latitude, &f.year, &f.month,
                         &f.day, &f.magnitude, &f.depth, &f.hour, &f.minute) >= 9;
        break;
      case kCatMSeis: {
        int id, ig;
        // The minutes carry the seconds as a fraction, so they are scanned as a float first.
        float minute = 0, x = 0, y = 0, z = 0, v = 0, r[6];
        ok =
            std::sscanf(line, "%d\t%d/%d/%d\t%d:%f\t%d\t%f\t%f\t%f\t%f\t%f\t%f\t%f\t%f\t%f\t%f\t%f",
                        &id, &f.year, &f.month, &f.day, &f.hour, &minute, &ig, &y, &x, &z, &v,
                        &f.magnitude, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5]) >= 12 &&
            std::isfinite(minute) && minute >= 0 && minute < 1e4;
        if (ok) {
          // The range test above makes this cast well defined. 12.5 splits into 12 min and 30 s; a
          // minute above 60 is turned away by Plausible.
          f.minute = static_cast<int>(minute);
          f.second = (minute - f.minute) * 60.0f;
          // y and x are metres north and east of the origin, shifted by Y and X, and z counts
          // upward from Z, so a lower z is a greater depth in kilometres.
          f.latitude = olat + (y + Y) * kDegPerMetre;
          f.longitude = olon + (x + X) * east;
          f.depth = static_cast<float>((Z - z) * 0.001);
        }
        break;
      }
      case kCatAcoustic: {
        double t = 0;
        float x, y, z, r[4];
        ok = std::sscanf(line, "%lf\t%f\t%f\t%f\t%f\t%f\t%f\t%f\t%f\t%f", &t, &x, &y, &z,
                         &f.magnitude, &f.tidal, &r[0], &r[1], &r[2], &r[3]) >= 5 &&
             std::isfinite(t) && std::fabs(t) < 1e12;
        if (ok) {
          // One unit of t is a hundredth of a day: 150 lies 1.5 days after the base date.
          JulianDayToDate(baseJd + 0.01 * t, f.year, f.month, f.day, f.hour, f.minute, f.second, 0);
          // Here x and y are scaled by 1000 before the metre offsets X and Y are added.
          f.latitude = olat + (1000.0 * y + Y) * kDegPerMetre;
          f.longitude = olon + (1000.0 * x + X) * east;
          f.depth = static_cast<float>(Z - z);
        }
        break;
      }
      case kCatHypoDD: {
        float ig[3];
        // The leading id is skipped with "%*d" and is not counted. The first attempt expects three
        // further columns between the depth and the errors.
        int n =
            std::sscanf(line, "%*d %lf %lf %f %f %f %f %f %f %f %d %d %d %d %d %f %f", &f.latitude,
                        &f.longitude, &f.depth, &ig[0], &ig[1], &ig[2], &f.ex, &f.ey, &f.ez,
                        &f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second, &f.magnitude);
        if (n < 9) break;  // fewer than ten with the id
        if (n == 16) {
          ok = true;
          break;
        }
        // The first attempt may have put numbers into the wrong fields, so the scratch is cleared
        // before the shorter layout without those three columns is tried.
        f = Fields();
        n = std::sscanf(line, "%*d %lf %lf %f %f %f %f %d %d %d %d %d %f %f", &f.latitude,
                        &f.longitude, &f.depth, &f.ex, &f.ey, &f.ez, &f.year, &f.month, &f.day,
                        &f.hour, &f.minute, &f.second, &f.magnitude);
        ok = n >= 13;
        break;
      }
      case kCatLonLatDD:
      case kCatLatLonDD: {
        // The two codes share one format and differ in which coordinate comes first.
        double a, b;
        ok = std::sscanf(line, "%*d %lf %lf %f %d %d %d %d %d %f %f", &a, &b, &f.depth, &f.year,
                         &f.month, &f.day, &f.hour, &f.minute, &f.second, &f.magnitude) >= 10;
        f.longitude = code == kCatLonLatDD ? a : b;
        f.latitude = code == kCatLonLatDD ? b : a;
        break;
      }
      case kCatLonFirstEqt: {
        // Same column order as WriteEqtLongitudeFirst. Comment lines are turned away here, and its
        // line of column titles fails the scan.
        if (line[0] == '!') break;
        ok = std::sscanf(line, "%lf\t%lf\t%f\t%f\t%d\t%d\t%d\t%d\t%d\t%f\t%f", &f.longitude,
                         &f.latitude, &f.magnitude, &f.depth, &f.year, &f.month, &f.day, &f.hour,
                         &f.minute, &f.second, &f.tidal) >= 10;
        if (ok) {
          // The eleventh number is the tidal column only when it is a whole
          // number before the extras; keyed extras never scan as one.
          ReadKeyed(line, f);
        }
        break;
      }
      case kCatCSI: {
        // The character at column 10 decides between the comma and the blank variant, so it must
        // exist.
        if (len <= 10) break;
        Blank(line, len, {4, 7});
        const char* fmt = line[10] == ',' ? "%4d %2d %2d,%2d:%2d:%f,%lf,%lf,%f,%f"
                                          : "%4d %2d %2d %2d:%2d:%f %lf %lf %f %f";
        ok = std::sscanf(line, fmt, &f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second,
                         &f.latitude, &f.longitude, &f.depth, &f.magnitude) >= 10;
        break;
      }
      default: ok = ParseGeneric(line, len, f, degreeMinute, &reason); break;
    }
  }
  if (!ok || !Plausible(f)) {
    // A line that does not scan usually leaves no reason, which lets the importer pass over titles
    // and headings without a log entry. Values that scan but fail Plausible are reported.
    if (why) *why = ok ? "a value out of range" : reason;
    return 0;
  }
  // Brings 0..360 longitudes to the signed form: 190 becomes -170.
  if (f.longitude > 180) f.longitude -= 360;
  NormaliseTime(f);
  Store(f, e);
  e->tidalPhase = static_cast<std::int16_t>(TruncTidal(f.tidal));
  return 1;
}

// ---------------------------------------------------------------------------
// Import.

namespace {

// Extent of the events read by one import. The position and magnitude bounds start inverted, so
// the first event replaces them; the error bounds start at zero, so zero always lies inside them.
struct Ranges {
  double lonMin = 180, lonMax = -180, latMin = 90, latMax = -90;
  float magMin = 900, magMax = -900, depMin = 1000, depMax = 0;
  float exMin = 0, exMax = 0, eyMin = 0, eyMax = 0, ezMin = 0, ezMax = 0;
  void Add(const QZ_EqEvent& e, bool errors) {
    lonMin = std::min(lonMin, e.longitude), lonMax = std::max(lonMax, e.longitude);
    latMin = std::min(latMin, e.latitude), latMax = std::max(latMax, e.latitude);
    magMin = std::min(magMin, e.magnitude), magMax = std::max(magMax, e.magnitude);
    depMin = std::min(depMin, e.depth), depMax = std::max(depMax, e.depth);
    // Binary records carry no errors, so their import leaves these bounds at zero.
    if (!errors) return;
    exMin = std::min(exMin, e.errorX), exMax = std::max(exMax, e.errorX);
    eyMin = std::min(eyMin, e.errorY), eyMax = std::max(eyMax, e.errorY);
    ezMin = std::min(ezMin, e.errorZ), ezMax = std::max(ezMax, e.errorZ);
  }
};

// The region holds the largest longitude, the smallest longitude, the largest latitude and the
// smallest latitude, in that order. Events on the edge are inside, and a null region accepts
// everything.
bool OutsideRegion(const float* r, double lon, double lat) {
  return r && (lon < r[1] || lon > r[0] || lat < r[3] || lat > r[2]);
}

// The whole stream; false when it is larger than we agree to hold.
// The whole file; a local file's size is known, so its bytes go straight
// into one buffer of that size (no regrowth, no second copy).
bool ReadAll(QZ_TextReader& reader, const std::string& path, std::string& out) {
  constexpr std::size_t kLimit = std::size_t(4) << 30;
  // With an error code file_size reports failure without throwing, and reading then goes on in
  // blocks of unknown total.
  std::error_code ec;
  const auto known = std::filesystem::file_size(path, ec);
  if (!ec && known > 0) {
    if (known > kLimit) return false;
    out.resize(std::size_t(known));
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so it repeats until the buffer is full or
    // nothing more comes.
    while (got < out.size()) {
      const std::size_t n = reader.ReadBlock(&out[got], out.size() - got);
      if (n == 0) break;
      got += n;
    }
    out.resize(got);
    if (got < known) return true;  // the file shrank while being read
  }
  // Reached when the size is unknown or zero, or when the known bytes have all arrived; in the
  // latter case this picks up what was appended since the size was taken.
  char buf[1 << 16];
  for (;;) {
    const std::size_t n = reader.ReadBlock(buf, sizeof buf);
    if (n == 0) return true;
    // Tested before appending, so the text never grows past the limit.
    if (out.size() + n > kLimit) return false;
    out.append(buf, n);
  }
}

// Inverse of EventJulianDay when both get the same zone. A second that rounding leaves below zero
// is stored as zero.
void SetEventTime(QZ_EqEvent& e, double jd, float zone) {
  int y, mo, d, h, mi;
  float s;
  JulianDayToDate(jd, y, mo, d, h, mi, s, zone);
  e.year = static_cast<std::int16_t>(y);
  e.month = static_cast<std::uint8_t>(mo);
  e.day = static_cast<std::uint8_t>(d);
  e.hour = static_cast<std::uint8_t>(h);
  e.minute = static_cast<std::uint8_t>(mi);
  e.second = s < 0 ? 0 : s;
}

}  // namespace

// Appends records to events and returns how many were added. The header is skipped without being
// looked at, and the byte layout must match WriteBinary.
std::size_t QZ_EqCatalogue::ReadBinaryBytes(const unsigned char* data, std::size_t size,
                                            std::vector<QZ_EqEvent>& events, const float* region,
                                            std::size_t maxAdd, std::string* note) {
  if (!data || size <= kHeaderBytes) return 0;
  const std::size_t records = (size - kHeaderBytes) / kRecordBytes;
  if (note && (size - kHeaderBytes) % kRecordBytes)
    *note = "the file ends in an incomplete record, which is ignored";
  // An upper bound: rejected records leave part of the reserve unused.
  events.reserve(events.size() + std::min(records, maxAdd));
  std::size_t added = 0;
  // maxAdd limits the events kept, so records that are skipped do not use it up.
  for (std::size_t i = 0; i < records && added < maxAdd; ++i) {
    const unsigned char* r = data + kHeaderBytes + i * kRecordBytes;
    std::int16_t year, mag;
    float second, depth;
    double lat, lon;
    // Copied byte by byte because a record has no guaranteed alignment in the buffer. The values
    // are taken in the machine's own byte order.
    std::memcpy(&year, r, 2);
    std::memcpy(&mag, r + 6, 2);
    std::memcpy(&second, r + 8, 4);
    std::memcpy(&depth, r + 12, 4);
    std::memcpy(&lat, r + 16, 8);
    std::memcpy(&lon, r + 24, 8);
    if (!std::isfinite(lat) || !std::isfinite(lon) || !std::isfinite(second) ||
        !std::isfinite(depth))
      continue;
    if (OutsideRegion(region, lon, lat)) continue;
    QZ_EqEvent e;
    e.year = year, e.month = r[2], e.day = r[3], e.hour = r[4], e.minute = r[5];
    // Magnitudes are stored in hundredths: 545 is 5.45.
    e.magnitude = mag * 0.01f;
    e.second = second, e.depth = depth, e.latitude = lat, e.longitude = lon;
    if (e.longitude > 180) e.longitude -= 360;
    events.push_back(e);
    ++added;
  }
  return added;
}

// Compares neighbours only, so the list should be in time order. The index returned is that of the
// later event of a pair, and three events close together give two indices.
std::vector<std::size_t> QZ_EqCatalogue::FindRepeatedEvents(const std::vector<QZ_EqEvent>& events,
                                                            float zone, double seconds) {
  std::vector<std::size_t> out;
  double previous = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const double jd = EventJulianDay(events[i], zone);
    // A double near 2.4 million days resolves about 0.00004 s, so the small allowance keeps a gap
    // of exactly the given seconds from being reported through rounding.
    if (i > 0 && (jd - previous) * 86400.0 < seconds - 1e-4) out.push_back(i);
    previous = jd;
  }
  return out;
}

// Adds the events of one file to a list that must already be in time order. Returns 0 when the
// file cannot be opened, is too large or the list ends up empty, and otherwise 1 plus the flags
// added at the end.
int QZ_EqCatalogue::ImportCatalogue(const std::string& path, std::vector<QZ_EqEvent>& events,
                                    QZ_EqEvent* first, QZ_EqEvent* last, float* zonePtr,
                                    const float* region, int maxCount) {
  float zoneLocal = 0;
  // Bound to the caller's variable or to a local one, so the code below needs no null test.
  float& zone = zonePtr ? *zonePtr : zoneLocal;
  // The last three characters in lower case, not a search for a dot, which is why "ypo" and "equ"
  // are compared as three letters.
  const std::string ext = path.size() >= 3 ? LowerAscii(path.substr(path.size() - 3)) : std::string();
  // Layout keys are taken from the file's own name, never from its folders.
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  auto named = [&](const char* key) { return name.find(key) != std::string::npos; };

  QZ_TextReader reader;
  // Bytes as they stand; line ends are handled here, whatever they are.
  const unsigned flags = platform::File::modeRead | platform::File::typeBinary;
  if (!reader.Open(path, flags)) {
    platform::Log(platform::LogLevel::Warning, "Catalogue %s cannot be opened: %s", path.c_str(),
                  reader.LastError().c_str());
    return 0;
  }
  std::string data;
  if (!ReadAll(reader, path, data)) {
    platform::Log(platform::LogLevel::Error, "Catalogue %s is too large to read", path.c_str());
    return 0;
  }
  reader.Close();

  // The limit applies to the whole list, including events held before the call; a maxCount below 1
  // selects the large default.
  const std::size_t limit = maxCount < 1 ? 99999999u : static_cast<std::size_t>(maxCount);
  std::size_t count = events.size();
  // The zone is an output: what the caller had in it is discarded before the name and the headers
  // are consulted.
  zone = 0;
  {
    // Leaving out the first letter accepts either case of it. Both spellings have seven
    // characters, so one length fits, and the number after it is in hundredths: "timezone900"
    // gives 9.00.
    std::size_t k = name.find("imezone");
    std::size_t klen = 7;
    if (k == std::string::npos) k = name.find("me_zone");
    if (k != std::string::npos) {
      int v = 0;
      if (std::sscanf(name.c_str() + k + klen, "%d", &v) == 1) zone = v * 0.01f;
    }
  }
  const bool checkTimes = named("CKTIME");
  double timeCorrection = 0;
  bool tidal = false, locCorrection = false;
  int declustering = 0, degreeMinute = 0, code = kCatGeneric;
  double origin[2] = {0, 0}, baseJd = 0;
  double X = 0, Y = 0, Z = 0;
  QZ_DateTime baseDate;
  Ranges ranges;

  if (ext == "equ") {
    std::string note;
    // Guards the unsigned subtraction when the list already exceeds the limit.
    const std::size_t room = count < limit ? limit - count : 0;
    const std::size_t before = events.size();
    ReadBinaryBytes(reinterpret_cast<const unsigned char*>(data.data()), data.size(), events,
                    region, room, &note);
    if (!note.empty())
      platform::Log(platform::LogLevel::Warning, "Catalogue %s: %s", path.c_str(), note.c_str());
    for (std::size_t i = before; i < events.size(); ++i) ranges.Add(events[i], false);
    code = kCatBinary;
  } else if (ext != "eqt" && ext != "txt" && ext != "loc" && ext != "ypo" && ext != "dat") {
    platform::Log(platform::LogLevel::Warning,
                  "Catalogue %s: files of type \".%s\" are not catalogues; nothing was read",
                  path.c_str(), ext.c_str());
    // Skips the reading but not the end of the function, so events held before the call still
    // yield a result.
    code = -1;
  }

  if (code != kCatBinary && code != -1) {
    platform::CNumericScope cscope;
    // Lines, whatever their ending; a carriage return is white space to the layouts.
    // Start of line k (the file's size when it has fewer lines).
    auto startOf = [&](std::size_t k) {
      // Walks from the start of the data for each call, so it serves the few header lookups; the
      // main loop follows the position returned by lineFrom.
      std::size_t p = 0;
      for (; k > 0 && p < data.size(); --k) {
        const std::size_t q = data.find('\n', p);
        p = q == std::string::npos ? data.size() : q + 1;
      }
      return p;
    };
    std::size_t next = 0;
    bool firstIsData = false;
    std::string line;
    // The line starting at p; returns where the next one starts.
    auto lineFrom = [&](std::size_t p) {
      std::size_t q = data.find('\n', p);
      if (q == std::string::npos) q = data.size();
      line.assign(data, p, q - p);
      while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.pop_back();
      // Embedded zero bytes would end the text early; they are no catalogue text.
      std::replace(line.begin(), line.end(), '\0', ' ');
      // For a last line without an ending this lies past the data, so callers compare it with the
      // size before using it.
      return q + 1;
    };
    auto lineAt = [&](std::size_t k) { lineFrom(startOf(k)); };
    const bool hasLines = !data.empty();
    // Extension and file name are tried before the content; the first line is examined only when
    // they have not settled the layout.
    if (ext == "loc") {
      code = named("omoDD") ? (named("la_loD") ? kCatLonLatDD : kCatLatLonDD) : kCatHypoDD;
    } else if (named("Hi-net")) {
      code = kCatHinet;
    } else if (named("SCSN")) {
      code = kCatSCSN;
    } else if (named("SCEC_DC")) {
      code = kCatSCEC;
    } else if (ext == "ypo") {
      code = kCatGeneric;
    } else if (hasLines) {
      lineAt(0);
      next = 1;
      // Points into line, so it is valid only until another line is loaded.
      const char* t = line.c_str();
      auto has = [&](const char* key) { return std::strstr(t, key) != nullptr; };
      if (has("USGS") || has("U.  S.  G E O") || has("PDE"))
        code = kCatPDE;
      else if (has("time,latitude,longitude,depth,mag,mag"))
        code = kCatCSV;
      else if (has("#YYY/MM/DD HH:mm:SS.ss ET MAG"))
        code = kCatSlashTyped;
      else if (has("ANSS"))
        code = kCatANSS;
      else if (has("ZMAP"))
        code = kCatZMAP;
      else if (has("M.SEIS"))
        code = kCatMSeis;
      else if (has("ACOUSTIC_EMISSION"))
        code = kCatAcoustic;
      else if (named("CSI"))
        code = kCatCSI;
      // The extension overrides whatever key the first line matched.
      if (ext == "dat") code = kCatLonFirstEqt;
      // Passing the current zone as the fallback lets a zone from the file name stand when the
      // header gives none.
      zone = GetKeyFloat(t, "ime zone:", zone);
      zone = GetKeyFloat(t, "ime zone=", zone);
      timeCorrection = GetKeyDouble(t, "ime correction=", timeCorrection);
      if (has("DD.MM")) degreeMinute = 1;
      if (has("tidal data")) tidal = true;
      origin[0] = GetKeyFloat(t, "lo=", 0);
      origin[1] = GetKeyFloat(t, "la=", 0);
      X = GetKeyFloat(t, "X=", 0);
      Y = GetKeyFloat(t, "Y=", 0);
      Z = GetKeyFloat(t, "Z=", 0);
      if (code == kCatAcoustic) {
        // This layout has a fixed origin and zone; its second line gives the base date, from
        // column 12 on, to which the event times are relative.
        zone = 0;
        tidal = false;
        origin[0] = 140.134156, origin[1] = 36.063201;
        if (startOf(1) < data.size()) {
          lineAt(1);
          next = 2;
          if (line.size() > 12) ParseDateTime(line.c_str() + 12, baseDate, 1);
          baseJd = JulianDayOfDateTime(baseDate, 0);
        }
      } else {
        // A first line that already is an event is kept, not spent on detection.
        lineAt(0);
        // A title without a leading mark counts as data too; it then fails to parse and is
        // dropped.
        firstIsData = line[0] != '!' && line[0] != '#';
      }
    }
    if (firstIsData) next = 0;
    // Matches what Header writes, so a tidal file saved by WriteEqt comes back through
    // ParseEqtLine.
    const bool eqtTidal = ext == "eqt" && tidal;

    // New events are gathered in file order and merged once: a catalogue in
    // any order costs a sort, not a walk of the list per event.
    std::vector<QZ_EqEvent> fresh;
    std::vector<double> freshJd;  // universal Julian day of each
    bool freshSorted = true;
    std::size_t reported = 0;
    // Guesses 40 bytes per line, capped by the room left under the limit; a wrong guess costs
    // memory or regrowth, not events.
    const std::size_t expect =
        std::min<std::size_t>(limit - std::min(limit, count), data.size() / 40 + 1);
    fresh.reserve(expect);
    freshJd.reserve(expect);
    std::size_t pos = startOf(next);
    for (std::size_t i = next; pos < data.size() && count < limit; ++i) {
      pos = lineFrom(pos);
      if (line.empty()) continue;
      if (line[0] == '!') {
        // The values of the first line were handled during layout detection.
        if (i == 0) continue;
        const char* t = line.c_str();
        // Comment lines may occur anywhere. The zone and time correction are applied after the
        // loop, so the last value found counts, while "correction required" affects just the
        // events that follow it.
        zone = GetKeyFloat(t, "ime zone:", zone);
        zone = GetKeyFloat(t, "ime zone=", zone);
        timeCorrection = GetKeyDouble(t, "ime correction=", timeCorrection);
        if (std::strstr(t, "ETAS")) declustering = 1;
        if (std::strstr(t, "none parametric")) declustering = 2;
        if (std::strstr(t, "correction required")) locCorrection = true;
        continue;
      }
      QZ_EqEvent e;
      const char* why = nullptr;
      const int ok = eqtTidal ? ParseEqtLine(line.c_str(), &e)
                              : ParseCatalogueLine(line.data(), code, &e, origin, X, Y, Z, baseJd,
                                                   degreeMinute, &why);
      if (!ok) {
        // Counts lines that have a reason and logs the first twenty; the total left over is logged
        // after the loop.
        if (why && reported++ < 20)
          platform::Log(platform::LogLevel::Warning, "Catalogue %s, line %zu: %s; skipped",
                        path.c_str(), i + 1, why);
        continue;
      }
      if (OutsideRegion(region, e.longitude, e.latitude)) continue;
      if (locCorrection) {
        // Shifts the position by twice its error, in kilometres. Longitude goes first because its
        // scale uses the latitude before that is changed.
        e.longitude -= 2.0 * e.errorX * kDegPerKm / std::cos(e.latitude * kRad);
        e.latitude -= 2.0 * e.errorY * kDegPerKm;
      }
      const double jd = EventJulianDay(e, 0);
      // One backward step is enough to require the sort; files already in order skip it.
      if (!freshJd.empty() && jd < freshJd.back()) freshSorted = false;
      fresh.push_back(e);
      freshJd.push_back(jd);
      ++count;
      ranges.Add(e, true);
    }
    if (!freshSorted) {
      // Sorts indices instead of events, so that events and days can be rearranged alike. The
      // stable sort keeps file order for equal times.
      std::vector<std::size_t> order(fresh.size());
      for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
      std::stable_sort(order.begin(), order.end(),
                       [&](std::size_t x, std::size_t y) { return freshJd[x] < freshJd[y]; });
      std::vector<QZ_EqEvent> ev(fresh.size());
      std::vector<double> jd(fresh.size());
      for (std::size_t k = 0; k < order.size(); ++k) {
        ev[k] = fresh[order[k]];
        jd[k] = freshJd[order[k]];
      }
      fresh.swap(ev);
      freshJd.swap(jd);
    }
    if (!fresh.empty()) {
      if (events.empty()) {
        // Nothing was held before, so the gathered list is taken over without copying.
        events.swap(fresh);
      } else if (EventJulianDay(events.back(), 0) <= freshJd.front()) {
        // The new events start no earlier than the old ones end, so appending keeps the order.
        events.insert(events.end(), fresh.begin(), fresh.end());
      } else {
        // Ties keep the events already held first, then file order.
        std::vector<QZ_EqEvent> merged;
        merged.reserve(events.size() + fresh.size());
        std::size_t k = 0;
        // Linear merge that relies on both lists being sorted. The strict comparison places an old
        // event before a new one of the same time.
        for (const QZ_EqEvent& old : events) {
          const double t = EventJulianDay(old, 0);
          while (k < fresh.size() && freshJd[k] < t) merged.push_back(fresh[k++]);
          merged.push_back(old);
        }
        for (; k < fresh.size(); ++k) merged.push_back(fresh[k]);
        events.swap(merged);
      }
    }
    if (reported > 20)
      platform::Log(platform::LogLevel::Warning, "Catalogue %s: %zu more lines skipped",
                    path.c_str(), reported - 20);
  }

  if (events.empty()) return 0;
  if (checkTimes) {
    const std::vector<std::size_t> rep = FindRepeatedEvents(events, zone);
    // The message box lists twenty pairs at most, then the number left over.
    if (!rep.empty()) {
      std::string text;
      char buf[96];
      for (std::size_t k = 0; k < rep.size() && k < 20; ++k) {
        const QZ_EqEvent& e = events[rep[k]];
        platform::SPrintC(buf, sizeof buf,
                          "Potentially repeated event: %04d/%02d/%02d %02d:%02d:%05.2f\n", e.year,
                          e.month, e.day, e.hour, e.minute, e.second);
        text += buf;
      }
      if (rep.size() > 20) text += "... and " + std::to_string(rep.size() - 20) + " more\n";
      platform::MessageBox::Show(text, platform::MB_OK);
    }
  }
  // The correction is in hours: 6 adds a quarter of a day. The whole list moves by the same
  // amount, so its order holds.
  if (std::fabs(timeCorrection) > 0.00001) {
    for (QZ_EqEvent& e : events)
      SetEventTime(e, EventJulianDay(e, zone) + timeCorrection / 24.0, zone);
  }
  // Times with a zone outside -12 to 12 are rewritten for zone zero, and the caller is told zero
  // so that the shift is not applied again.
  if (zone < -12 || zone > 12) {
    for (QZ_EqEvent& e : events) SetEventTime(e, EventJulianDay(e, zone), 0);
    zone = 0;
  }
  if (last) {
    *last = events.back();
    // The time is that of the last event, but the numbers are the maxima of what this call read;
    // first receives the minima in the same way. They do not describe one real event.
    last->latitude = ranges.latMax, last->longitude = ranges.lonMax;
    last->depth = ranges.depMax, last->magnitude = ranges.magMax;
    last->errorX = ranges.exMax, last->errorY = ranges.eyMax, last->errorZ = ranges.ezMax;
  }
  if (first) {
    *first = events.front();
    first->latitude = ranges.latMin, first->longitude = ranges.lonMin;
    first->depth = ranges.depMin, first->magnitude = ranges.magMin;
    first->errorX = ranges.exMin, first->errorY = ranges.eyMin, first->errorZ = ranges.ezMin;
    // Acoustic times are relative, so the first event carries the base date instead of its own
    // time.
    if (code == kCatAcoustic) {
      first->year = static_cast<std::int16_t>(baseDate.year);
      first->month = static_cast<std::uint8_t>(baseDate.month);
      first->day = static_cast<std::uint8_t>(baseDate.day);
      first->hour = static_cast<std::uint8_t>(baseDate.hour);
      first->minute = static_cast<std::uint8_t>(baseDate.minute);
      first->second = baseDate.second;
    }
  }
  // Bit 2 stands for tidal data, 4 for ETAS and 8 for the other declustering: a tidal catalogue
  // with ETAS returns 7.
  return 1 + (tidal ? 2 : 0) + (declustering == 1 ? 4 : declustering == 2 ? 8 : 0);
}

// ---------------------------------------------------------------------------
// Writers.

namespace {

// Writes the keyed parts that ReadKeyed finds by searching for their names, which is why their
// order may vary and no separator is needed between them. With clusterFirst a cluster of 0 is
// written as well.
std::string Extras(const QZ_EqEvent& e, const QZ_EqtWriteOptions& o) {
  std::string x;
  if (o.clusterFirst) GmapPsAppend(x, "Cls=%+2d", e.cluster);
  // Any non-zero error is kept, not only a sizeable east-west one.
  if (e.errorX != 0 || e.errorY != 0 || e.errorZ != 0)
    GmapPsAppend(x, "Err: %.2f %.2f %.2f", e.errorX, e.errorY, e.errorZ);
  if (o.declustering > 0) GmapPsAppend(x, "Omg=%.4f", e.probability);
  if (!o.clusterFirst && e.cluster != 0) GmapPsAppend(x, "Cls=%+2d", e.cluster);
  return x;
}

std::string Header(const QZ_EqtWriteOptions& o) {
  std::string h;
  // ImportCatalogue searches for "ime zone:" and "tidal data" in this line, so a change of wording
  // here would break reading the file back.
  GmapPsAppend(h, "! time zone: %5.2f %s\n", o.zone, o.tidal ? ", with tidal data" : " ");
  h += "! EQT file save by Lunavex\n";
  if (o.declustering == 1) {
    std::string s = o.etasSummary;
    // A line break in the free text would start a line without the leading mark, which the
    // importer would then take for data.
    std::replace(s.begin(), s.end(), '\n', ' ');
    h += "! Aftershock probability by " + s + "\n";
  } else if (o.declustering == 2) {
    // The words "none parametric" are what the importer looks for to report this kind of
    // declustering.
    h += "! Aftershock probability by none parametric declustering\n";
  } else {
    h += "! Aplication: Lunave, Lunavex_Map\n";
  }
  std::string src = o.source;
  std::replace(src.begin(), src.end(), '\n', ' ');
  h += "! Original data set: " + src + "\n! \n";
  return h;
}

bool Commit(const std::string& path, const std::string& text, std::string* error) {
  if (platform::WriteFileAtomically(path, text)) return true;
  // The error text is optional for the caller; the log entry is written in either case.
  if (error) *error = "The catalogue could not be written to " + path;
  platform::Log(platform::LogLevel::Error, "The catalogue could not be written to %s",
                path.c_str());
  return false;
}

}  // namespace

std::string QZ_EqCatalogue::FormatEqtLine(const QZ_EqEvent& e, const QZ_EqtWriteOptions& o) {
  // Keeps the decimal separator a point, as the parsers expect.
  platform::CNumericScope c;
  std::string s;
  // The tab after the last column separates the keyed extras from the number; without it the fast
  // reader would find letters stuck to the value. A second of 59.997 prints as 60.00, which
  // NormaliseTime carries into the next minute on reading.
  if (o.tidal)
    GmapPsAppend(s, "%04d\t%02d\t%02d\t%02d\t%02d\t%05.2f\t%08.4f\t%09.4f\t%06.2f\t%4.2f\t%+4d\t",
                 e.year, e.month, e.day, e.hour, e.minute, e.second, e.latitude, e.longitude,
                 e.depth, e.magnitude, e.tidalPhase);
  else
    GmapPsAppend(s, "%04d\t%02d\t%02d\t%02d\t%02d\t%05.2f\t%08.4f\t%09.4f\t%06.2f\t%4.2f\t", e.year,
                 e.month, e.day, e.hour, e.minute, e.second, e.latitude, e.longitude, e.depth,
                 e.magnitude);
  s += Extras(e, o);
  s += '\n';
  return s;
}

bool QZ_EqCatalogue::WriteEqt(const std::string& path, const std::vector<QZ_EqEvent>& events,
                              const QZ_EqtWriteOptions& o, std::string* error) {
  platform::CNumericScope c;
  std::string out = Header(o);
  // The line of column titles has no leading mark; on import it fails the number scan and is
  // dropped.
  out += o.tidal ? "yyyy\tmm\tdd\thh\tMM\tss.ss\t+nn.nnnn\t+eee.eeee\tddd.dd\tm.mm\t+ddd\n"
                 : "yyyy\tmm\tdd\thh\tMM\tss.ss\t+nn.nnnn\t+eee.eeee\tddd.dd\tm.mm\n";
  // 72 bytes per event is an estimate to limit regrowth; longer lines still fit.
  out.reserve(out.size() + events.size() * 72);
  for (const QZ_EqEvent& e : events) out += FormatEqtLine(e, o);
  return Commit(path, out, error);
}

bool QZ_EqCatalogue::WriteEqtLongitudeFirst(const std::string& path,
                                            const std::vector<QZ_EqEvent>& events,
                                            const QZ_EqtWriteOptions& o, std::string* error) {
  // The importer expects this column order in files with the extension "dat".
  platform::CNumericScope c;
  std::string out = Header(o);
  out += o.tidal ? "+eee.eeee\t+nn.nnnn\tm.mm\tddd.dd\tyyyy\tmm\tdd\thh\tMM\tss.ss\t+ddd\n"
                 : "+eee.eeee\t+nn.nnnn\tm.mm\tddd.dd\tyyyy\tmm\tdd\thh\tMM\tss.ss\n";
  for (const QZ_EqEvent& e : events) {
    if (o.tidal)
      GmapPsAppend(out,
                   "%09.4f\t%08.4f\t%4.2f\t%06.2f\t%04d\t%02d\t%02d\t%02d\t%02d\t%05.2f\t%+4d\t",
                   e.longitude, e.latitude, e.magnitude, e.depth, e.year, e.month, e.day, e.hour,
                   e.minute, e.second, e.tidalPhase);
    else
      GmapPsAppend(out, "%09.4f\t%08.4f\t%4.2f\t%06.2f\t%04d\t%02d\t%02d\t%02d\t%02d\t%05.2f\t",
                   e.longitude, e.latitude, e.magnitude, e.depth, e.year, e.month, e.day, e.hour,
                   e.minute, e.second);
    out += Extras(e, o);
    out += '\n';
  }
  return Commit(path, out, error);
}

bool QZ_EqCatalogue::WriteEtasOrder(const std::string& path, const std::vector<QZ_EqEvent>& events,
                                    double startJd, float zone, std::string* error) {
  platform::CNumericScope c;
  std::string out = "'formatted_for_etas'\n";
  int n = 0;
  // Numbers events from 0 and gives time as days since startJd. The depth changes sign, so 10 is
  // written as -10.00.
  for (const QZ_EqEvent& e : events)
    GmapPsAppend(out, " %05d %.5f %.5f %.1f %.5f %.2f %4d %2d %02d\n", n++, e.longitude, e.latitude,
                 e.magnitude, EventJulianDay(e, zone) - startJd, -e.depth, e.year, e.month, e.day);
  return Commit(path, out, error);
}

bool QZ_EqCatalogue::WriteBinary(const std::string& path, const std::vector<QZ_EqEvent>& events,
                                 std::string* error) {
  // The header is blank apart from a tag at byte 96; ReadBinaryBytes steps over all of it.
  std::string out(kHeaderBytes, ' ');
  std::memcpy(&out[3 * 32], "LVXEQU", 6);
  out.reserve(kHeaderBytes + events.size() * kRecordBytes);
  for (const QZ_EqEvent& e : events) {
    unsigned char r[kRecordBytes] = {};
    const std::int16_t mag =
        static_cast<std::int16_t>(std::clamp(std::lround(e.magnitude * 100.0), -32768L, 32767L));
    // The offsets must match ReadBinaryBytes. These fields fill the 32 bytes, so errors,
    // probability, cluster and tidal phase are not kept in this format.
    std::memcpy(r, &e.year, 2);
    r[2] = e.month, r[3] = e.day, r[4] = e.hour, r[5] = e.minute;
    std::memcpy(r + 6, &mag, 2);
    std::memcpy(r + 8, &e.second, 4);
    std::memcpy(r + 12, &e.depth, 4);
    std::memcpy(r + 16, &e.latitude, 8);
    std::memcpy(r + 24, &e.longitude, 8);
    out.append(reinterpret_cast<const char*>(r), kRecordBytes);
  }
  return Commit(path, out, error);
}
