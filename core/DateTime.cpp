/*
 * Converts between calendar fields and Julian days, and builds the date texts and the Moon's age
 * on those conversions. Going forward, the midnight from CalendarJulianDay and the zone-corrected
 * fraction from TimeOfDay are added; going back, the conversions all end in JulianDayToDate. Texts
 * made from a Julian day are first split into fields there, then printed. Nothing is kept between
 * calls, but TodayJulianDay and NowText read the local clock.
 */
#include "core/DateTime.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/CLocale.h"
#include "platform/StrFormat.h"

using platform::StrFormat;

namespace {

// Integer calendar part of the Julian day (Fliegel and Van Flandern), in double
// precision with every quotient truncated toward zero; ends in .5 (midnight).
// Worked in double from the start: years, months and days come from files and
// may lie anywhere in the int range.
double CalendarJulianDay(int year, int month, int day) {
  const double y = year, m = month, d = day;
  // a is -1 for January and February and 0 for the other months, so the counted year starts in
  // March and a leap day falls at its end. For 2000/1/1 the terms are -32074.5 + 2483334 + 336 -
  // 51 = 2451544.5.
  double a = std::trunc((m - 14) / 12.0);
  return (d - 32075.5) + std::trunc((y + 4800 + a) * 1461 / 4.0) +
         std::trunc((m - 2 - 12 * a) * 367 / 12.0) -
         std::trunc(std::trunc((y + 4900 + a) / 100.0) * 3 / 4.0);
}

// The result can leave 0..1: 00:00 in zone +9 gives -0.375, which falls on the previous universal
// day.
double TimeOfDay(int hour, int minute, float second, float zone) {
  return hour / 24.0 + minute / 1440.0 + second / 86400.0 - zone / 24.0;
}

bool IsGregorianLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, since it indexes the table directly.
int DaysInMonth(int year, int month) {
  static const int len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (month == 2 && IsGregorianLeap(year)) ? 29 : len[month - 1];
}

std::string ZoneSuffix(float zone) {
  if (zone == 0) return "(UTC)";
  return StrFormat("(+%.2f)", zone);
}

}  // namespace

double JulianDayOfDate(int year, int month, int day, int hour, int minute, float second,
                       float zone) {
  return CalendarJulianDay(year, month, day) + TimeOfDay(hour, minute, second, zone);
}

double JulianDayOfCalendarDate(int year, int month, int day) {
  return CalendarJulianDay(year, month, day);
}

double DayFractionOfTime(int hour, int minute, float second, float zone) {
  return TimeOfDay(hour, minute, second, zone);
}

// The magnitude is split before the sign is put back, so hours and minutes count in the same
// direction.
float ZoneHoursOfHhmm(int v) {
  const int a = v < 0 ? -v : v;
  const float h = a < 100 ? float(a) : float(a / 100) + float(a % 100) / 60.0f;
  return v < 0 ? -h : h;
}

bool ParseZoneText(const char* text, float* hours) {
  if (!text) return false;
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  int v = 0, digits = 0;
  // Stopping at five digits keeps v far from overflow; the next line refuses a sixth digit. Text
  // after the number is ignored.
  for (; *p >= '0' && *p <= '9' && digits < 5; ++p, ++digits) v = v * 10 + (*p - '0');
  if (digits == 0 || (*p >= '0' && *p <= '9')) return false;
  // 1060 is refused here, while 99 passes as whole hours and fails the 24 h limit below. 2400 is
  // accepted and 2401 is not.
  if (v >= 100 && v % 100 > 59) return false;
  const float h = ZoneHoursOfHhmm(negative ? -v : v);
  if (h < -24 || h > 24) return false;
  if (hours) *hours = h;
  return true;
}

void ShiftCivilTime(int& year, int& month, int& day, int& hour, int& minute, double& second,
                    double seconds) {
  double t = hour * 3600.0 + minute * 60.0 + second + seconds;
  // floor, not truncation, makes backward shifts work: 00:00:05 moved by -10 s gives t = -5, days
  // = -1 and then t = 86395, which is 23:59:55 of the day before.
  const double days = std::floor(t / 86400.0);
  t -= days * 86400.0;
  if (t >= 86400.0) t = 0;  // a rounding step onto the next day's start
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  float s = 0;
  // Midnight of the shifted day: an exact half-day Julian number.
  JulianDayToDate(CalendarJulianDay(year, month, day) + days, y, mo, d, h, mi, s, 0);
  year = y, month = mo, day = d;
  // The time is rebuilt from t in double; h, mi and s are dropped because JulianDayToDate works
  // them out in float.
  hour = int(t / 3600.0);
  minute = int((t - hour * 3600.0) / 60.0);
  second = t - hour * 3600.0 - minute * 60.0;
  // Rounding in the subtractions can leave a remainder just below zero.
  if (second < 0) second = 0;
}

// Near 2.45 million a double steps by about 40 microseconds of time, near 60000 by less than one.
double ModifiedJulianDayOfDate(int year, int month, int day, int hour, int minute, float second,
                               float zone) {
  // Subtracting before the time of day is added keeps more of its digits.
  return (CalendarJulianDay(year, month, day) - 2400000.5) + TimeOfDay(hour, minute, second, zone);
}

double JulianDayOfDateTime(QZ_DateTime dt, float zone) {
  return JulianDayOfDate(dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second, zone);
}

void JulianDayToDate(double jd, int& year, int& month, int& day, int& hour, int& minute,
                     float& second, float zone) {
  // Meeus, with the Gregorian correction applied to every date. Days beyond
  // a million years either side (or undefined) are taken as that limit (or
  // as day 0), so that every field stays an int.
  double x = jd + zone / 24.0 + 0.5;
  constexpr double kLimit = 3.6e8;
  // Written as a negated <= so that NaN, which fails every comparison, is caught as well.
  if (!(std::fabs(x) <= kLimit)) x = std::isnan(x) ? 0.0 : std::copysign(kLimit, x);
  // The 0.5 added above moves the day's start from noon to midnight, so Z is the whole day and F
  // the fraction since midnight.
  double Z = std::floor(x);
  double F = x - Z;
  double alpha = std::floor((Z - 1867216.25) / 36524.25);
  double B = std::floor(alpha + Z + 1 - std::floor(alpha / 4)) + 1524;
  double C = std::floor((B - 122.1) / 365.25);
  double D = std::floor(365.25 * C);
  double E = std::floor((B - D) / 30.6001);
  day = static_cast<int>(std::floor(B - D - std::floor(30.6001 * E)));
  // E numbers the months from March as 4, so 14 and 15 are January and February; these belong to
  // the next calendar year, hence 4715 below. 2451544.5 gives C = 6715 and E = 14, that is January
  // 2000.
  month = static_cast<int>(E < 13.5 ? E - 1 : E - 13);
  year = static_cast<int>(month > 2.5 ? C - 4716 : C - 4715);
  float h = static_cast<float>(F * 24);
  hour = static_cast<int>(std::floor(h));
  float m = static_cast<float>((h - hour) * 60);
  minute = std::floor(m) > 0 ? static_cast<int>(std::floor(m)) : 0;
  second = (m - minute) * 60;
}

void ModifiedJulianDayToDate(double mjd, int& year, int& month, int& day, int& hour, int& minute,
                             float& second, float zone) {
  JulianDayToDate(mjd + 2400000.5, year, month, day, hour, minute, second, zone);
}

void JulianDayToDateTime(double jd, QZ_DateTime& dt, float zone) {
  JulianDayToDate(jd, dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second, zone);
}

// The local calendar date is taken with zone 0, so the value ends in .5 and changes at local
// midnight.
double TodayJulianDay() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return JulianDayOfDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, 0, 0, 0.0f, 0.0f);
}

int DayOfYear(int year, int month, int day) {
  int d = day;
  // 2024/3/1 gives 1 + 31 + 29 = 61. The second bound keeps DaysInMonth within its table when
  // month is above 13.
  for (int m = 1; m < month && m <= 12; ++m) d += DaysInMonth(year, m);
  return d;
}

void DayOfYearToDate(int dayOfYear, int year, int& month, int& day) {
  int before = 0;
  for (int m = 1; m <= 12; ++m) {
    int len = DaysInMonth(year, m);
    // Day 60 of 2023 passes January and February (59 days) and becomes March 1. Zero or a negative
    // number stops at January and is returned as the day itself.
    if (before + len >= dayOfYear) {
      month = m;
      day = dayOfYear - before;
      return;
    }
    before += len;
  }
}

void ParseDate(const char* text, int& year, int& month, int& day) {
  if (!text) return;
  int n = platform::ScanC(text, "%d/%d/%d", &year, &month, &day);
  // "25/12/1999" is read as year 25 and day 1999, then swapped. With fewer than three fields, day
  // still holds the caller's value and must not be tested.
  if (n == 3 && day > 31) std::swap(year, day);  // day-first date
}

int ParseTime(const char* text, int& hour, int& minute, float& second) {
  if (!text) return 0;
  int n = platform::ScanC(text, "%d:%d:%f", &hour, &minute, &second);
  return n < 0 ? 0 : n;
}

void ParseDateTime(const char* text, QZ_DateTime& dt, int style) {
  // Clearing first leaves unread fields at zero, so the swap below needs no field count.
  dt = QZ_DateTime{};
  if (!text) return;
  const char* fmt = style == 1 ? "%d/%d/%d %d:%d:%f" : "%d/%d/%d  %d:%d:%f";
  platform::ScanC(text, fmt, &dt.year, &dt.month, &dt.day, &dt.hour, &dt.minute, &dt.second);
  if (dt.day > 31) std::swap(dt.year, dt.day);
  // Reads back the suffix written by ZoneSuffix: "(+9.00)" gives 9, while "(UTC)" holds no number
  // and leaves 0.
  if (const char* p = std::strchr(text, '(')) platform::ScanC(p + 1, "%f", &dt.zoneHours);
}

// zone only labels the text; the fields are printed unshifted and must already be in that zone.
// Midnight drops the time, and milliseconds appear only when the second has a fraction.
std::string FormatDateTime(QZ_DateTime dt, float zone) {
  std::string s;
  if (dt.second < 0.0001f && dt.hour == 0 && dt.minute == 0) {
    s = StrFormat("%04d/%02d/%02d", dt.year, dt.month, dt.day);
  } else if (dt.second - std::floor(dt.second) > 0.0001f) {
    s = StrFormat("%04d/%02d/%02d %02d:%02d:%06.3f", dt.year, dt.month, dt.day, dt.hour, dt.minute,
                  static_cast<double>(dt.second));
  } else {
    s = StrFormat("%04d/%02d/%02d %02d:%02d:%02d", dt.year, dt.month, dt.day, dt.hour, dt.minute,
                  static_cast<int>(dt.second));
  }
  return s + ZoneSuffix(zone);
}

std::string FormatJulianDay(double jd, float zone) {
  QZ_DateTime dt;
  JulianDayToDateTime(jd, dt, zone);
  return FormatDateTime(dt, zone);
}

// Unlike FormatDateTime, this gives a time even at midnight and adds no zone suffix, though the
// zone is applied.
void FormatJulianDayParts(double jd, std::string& date, std::string& time, float zone) {
  QZ_DateTime dt;
  JulianDayToDateTime(jd, dt, zone);
  date = StrFormat("%04d/%02d/%02d", dt.year, dt.month, dt.day);
  if (dt.second - std::floor(dt.second) > 0.0001f)
    time = StrFormat("%02d:%02d:%06.3f", dt.hour, dt.minute, static_cast<double>(dt.second));
  else
    time = StrFormat("%02d:%02d:%02d", dt.hour, dt.minute, static_cast<int>(dt.second));
}

// The day and hour limits lie just under one unit, so exactly one day (0.002738 year) prints as
// "1.00 day", not as 24 hours.
std::string FormatDuration(double years) {
  if (years > 0.49) return StrFormat("      %.2f year", years);
  if (years > 0.0027) return StrFormat("      %.2f day", years * 365.25);
  if (years > 0.000114) return StrFormat("      %.2f hour", years * 8766);
  return StrFormat("      %.2f sec", years * 3.15576e7);
}

std::string NowText(bool compact) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Both formats must take the same six integers in the same order, as they share one call.
  const char* fmt = compact ? "%04d%02d%02d%02d%02d%02d" : "%04d/%02d/%02d %02d:%02d:%02d";
  return StrFormat(fmt, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                   tm.tm_sec);
}

double PreviousNewMoon(double jd) {
  // Mean new moon of the lunation plus its largest periodic term.
  double k = std::floor((jd - 2451550.09765) / 29.530589);
  // 1236.85 lunations make about one Julian century. The sine's argument is in degrees, and its
  // term shifts the mean new moon by at most 0.4072 day.
  double T = k / 1236.85;
  return 2451550.09765 + 29.530589 * k + 0.0001337 * T * T -
         0.4072 * std::sin((385.8169 * k + 201.5643) * 0.017453292519943);
}

double MoonAge(double jd) { return jd - PreviousNewMoon(jd); }

double MoonAgeOfDate(int year, int month, int day, int hour, int minute, float second, float zone) {
  return MoonAge(JulianDayOfDate(year, month, day, hour, minute, second, zone));
}
