/*
 * Checks the conversions between calendar fields, Julian days, days of the year and text, with the
 * moon's age and zone shifts built on the same calendar. Julian days count in universal time,
 * while calendar fields are local to a zone given in hours, so the zone is subtracted on the way
 * in and added on the way out. Most expected values are known anchors; the round trip instead
 * checks the two directions against each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/DateTime.h"

namespace {

// Published anchors: J2000.0, the Unix epoch, the modified Julian day epoch,
// the Gregorian reform, Sputnik 1 launch day (MJD 36116).
TEST(JulianDay, PublishedAnchors) {
  struct Case {
    int y, mo, d, h, mi;
    float s, zone;
    double jd;
  };
  // Julian days begin at noon, so midnights end in .5. Noon in zone +9 is 03:00 universal time:
  // 2451545 - 9 / 24 = 2451544.625.
  const Case cases[] = {
      {2000, 1, 1, 12, 0, 0, 0, 2451545.0},     {2000, 1, 1, 12, 0, 0, 9, 2451544.625},
      {2000, 1, 1, 0, 0, 0, 0, 2451544.5},      {1970, 1, 1, 0, 0, 0, 0, 2440587.5},
      {1858, 11, 17, 0, 0, 0, 0, 2400000.5},    {1582, 10, 15, 0, 0, 0, 0, 2299160.5},
      {1957, 10, 4, 0, 0, 0, 0, 2436115.5},     {2024, 2, 29, 18, 0, 0, 0, 2460370.25},
      {1999, 12, 31, 23, 59, 60, 0, 2451544.5},  // 60 s carry into the next day
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(JulianDayOfDate(c.y, c.mo, c.d, c.h, c.mi, c.s, c.zone), c.jd, 1e-8)
        << c.y << "/" << c.mo << "/" << c.d;
    QZ_DateTime dt;
    dt.year = c.y;
    dt.month = c.mo;
    dt.day = c.d;
    dt.hour = c.h;
    dt.minute = c.mi;
    dt.second = c.s;
    dt.zoneHours = 5;  // the record's own zone is not used
    EXPECT_NEAR(JulianDayOfDateTime(dt, c.zone), c.jd, 1e-8);
  }
  EXPECT_EQ(ModifiedJulianDayOfDate(1858, 11, 17, 0, 0, 0, 0), 0.0);
  // The modified day is the Julian day less 2400000.5, here 2436115.5 - 2400000.5 = 36115.
  EXPECT_NEAR(ModifiedJulianDayOfDate(1957, 10, 4, 0, 0, 0, 0), 36115.0, 1e-9);
  EXPECT_NEAR(ModifiedJulianDayOfDate(2000, 1, 1, 12, 0, 0, 0), 51544.5, 1e-9);
}

TEST(JulianDay, BackToCalendar) {
  struct Case {
    double jd;
    float zone;
    int y, mo, d, h, mi;
    float s;
  };
  // The zone can move the date as well as the hour: midnight at the start of 2000 is 19:00 on the
  // last day of 1999 in zone -5.
  const Case cases[] = {
      {2451545.0, 0, 2000, 1, 1, 12, 0, 0},   {2451545.0, 9, 2000, 1, 1, 21, 0, 0},
      {2440587.5, 0, 1970, 1, 1, 0, 0, 0},    {2299160.5, 0, 1582, 10, 15, 0, 0, 0},
      {2460370.25, 0, 2024, 2, 29, 18, 0, 0}, {2451544.5, -5, 1999, 12, 31, 19, 0, 0},
  };
  for (const auto& c : cases) {
    int y, mo, d, h, mi;
    float s;
    JulianDayToDate(c.jd, y, mo, d, h, mi, s, c.zone);
    EXPECT_EQ(y, c.y) << c.jd;
    EXPECT_EQ(mo, c.mo) << c.jd;
    EXPECT_EQ(d, c.d) << c.jd;
    EXPECT_EQ(h, c.h) << c.jd;
    EXPECT_EQ(mi, c.mi) << c.jd;
    EXPECT_NEAR(s, c.s, 1e-3) << c.jd;
  }
  int y, mo, d, h, mi;
  float s;
  ModifiedJulianDayToDate(0.0, y, mo, d, h, mi, s, 0);
  EXPECT_EQ(y, 1858);
  EXPECT_EQ(mo, 11);
  EXPECT_EQ(d, 17);
}

TEST(JulianDay, RoundTripOverCenturies) {
  // The fractional step makes the time of day differ from one pass to the next, so hours, minutes
  // and seconds are tested along with the date. The tolerance of 1e-4 day is 8.64 s.
  for (double jd = 2299160.5; jd < 2488070.0; jd += 1234.567) {
    QZ_DateTime dt;
    dt.zoneHours = 3.5f;
    JulianDayToDateTime(jd, dt, 0);
    EXPECT_EQ(dt.zoneHours, 3.5f);                            // left as it was
    EXPECT_NEAR(JulianDayOfDateTime(dt, 0), jd, 1e-4) << jd;  // float seconds
  }
}

TEST(DayOfYear, LeapRulesBothWays) {
  // In 2000, a leap year, 1 March is day 31 + 29 + 1 = 61. 1900 is divisible by 100 but not by
  // 400, so there it is day 60.
  EXPECT_EQ(DayOfYear(2000, 3, 1), 61);
  EXPECT_EQ(DayOfYear(1900, 3, 1), 60);
  EXPECT_EQ(DayOfYear(2024, 12, 31), 366);
  EXPECT_EQ(DayOfYear(2023, 1, 1), 1);
  int m = -1, d = -1;
  DayOfYearToDate(61, 2000, m, d);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(d, 1);
  DayOfYearToDate(60, 1900, m, d);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(d, 1);
  DayOfYearToDate(366, 2024, m, d);
  EXPECT_EQ(m, 12);
  EXPECT_EQ(d, 31);
  m = 7;
  d = 8;
  DayOfYearToDate(366, 2001, m, d);  // beyond the year: unchanged
  EXPECT_EQ(m, 7);
  EXPECT_EQ(d, 8);
}

TEST(DateText, Parsing) {
  int y = 1, mo = 2, d = 3;
  ParseDate("11/03/2011", y, mo, d);  // day first
  EXPECT_EQ(y, 2011);
  EXPECT_EQ(mo, 3);
  EXPECT_EQ(d, 11);
  // Only year and month are present, so d still holds the 11 of the previous parse. The calls
  // therefore depend on their order.
  ParseDate("2012/5", y, mo, d);  // fields not read keep their values
  EXPECT_EQ(y, 2012);
  EXPECT_EQ(mo, 5);
  EXPECT_EQ(d, 11);

  int h = 9, mi = 9;
  float s = 9;
  // The result counts the fields read; 0 means no field was read and the caller's values stand.
  EXPECT_EQ(ParseTime("14:46:18.12", h, mi, s), 3);
  EXPECT_EQ(h, 14);
  EXPECT_EQ(mi, 46);
  EXPECT_NEAR(s, 18.12f, 1e-5);
  EXPECT_EQ(ParseTime("x", h, mi, s), 0);
  EXPECT_EQ(h, 14);

  struct Case {
    const char* text;
    int style;
    int y, mo, d, h, mi;
    float s, zone;
  };
  const Case cases[] = {
      {"2011/03/11 14:46:18.12(+9.00)", 1, 2011, 3, 11, 14, 46, 18.12f, 9},
      {"2011/03/11 05:46:18(UTC)", 1, 2011, 3, 11, 5, 46, 18, 0},
      {"11/03/2011", 1, 2011, 3, 11, 0, 0, 0, 0},
      {"2004/12/26   00:58:53", 2, 2004, 12, 26, 0, 58, 53, 0},
      {"1995/01/17 05:46 (-5.5)", 1, 1995, 1, 17, 5, 46, 0, -5.5f},
      {"", 1, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    QZ_DateTime dt;
    // Stale values are planted first because ParseDateTime, unlike ParseDate, has to reset what
    // the text doesn't give: the empty text must yield all zeros, and a missing zone means 0.
    dt.year = 77;
    dt.second = 7;
    ParseDateTime(c.text, dt, c.style);
    EXPECT_EQ(dt.year, c.y) << c.text;
    EXPECT_EQ(dt.month, c.mo) << c.text;
    EXPECT_EQ(dt.day, c.d) << c.text;
    EXPECT_EQ(dt.hour, c.h) << c.text;
    EXPECT_EQ(dt.minute, c.mi) << c.text;
    EXPECT_NEAR(dt.second, c.s, 1e-5) << c.text;
    EXPECT_EQ(dt.zoneHours, c.zone) << c.text;
  }
}

TEST(DateText, Formatting) {
  auto rec = [](int y, int mo, int d, int h, int mi, float s) {
    QZ_DateTime dt;
    dt.year = y;
    dt.month = mo;
    dt.day = d;
    dt.hour = h;
    dt.minute = mi;
    dt.second = s;
    return dt;
  };
  // A time of exactly midnight is left out. Whole seconds print without decimals, others with
  // three.
  EXPECT_EQ(FormatDateTime(rec(2011, 3, 11, 0, 0, 0), 0), "2011/03/11(UTC)");
  EXPECT_EQ(FormatDateTime(rec(2011, 3, 11, 14, 46, 18.12f), 9), "2011/03/11 14:46:18.120(+9.00)");
  EXPECT_EQ(FormatDateTime(rec(2011, 3, 11, 5, 46, 18), 0), "2011/03/11 05:46:18(UTC)");
  // The plus sign precedes the number whatever its sign, so a zone of -5.5 reads "+-5.50". Five
  // seconds past midnight is enough to bring the time back.
  EXPECT_EQ(FormatDateTime(rec(1995, 1, 17, 0, 0, 5), -5.5f), "1995/01/17 00:00:05(+-5.50)");
  EXPECT_EQ(FormatJulianDay(2451545.0, 0), "2000/01/01 12:00:00(UTC)");
  EXPECT_EQ(FormatJulianDay(2451544.625, 9), "2000/01/01 12:00:00(+9.00)");
  EXPECT_EQ(FormatJulianDay(2451544.5, 0), "2000/01/01(UTC)");
  std::string date, time;
  FormatJulianDayParts(2451545.25, date, time, 0);
  EXPECT_EQ(date, "2000/01/01");
  EXPECT_EQ(time, "18:00:00");
  FormatJulianDayParts(JulianDayOfDate(2011, 3, 11, 5, 46, 18.5f, 0), date, time, 0);
  // A double near 2.45 million resolves about 40 microseconds of a day, so the last decimals of
  // 18.5 s may differ and only the text up to the point is compared.
  EXPECT_EQ(time.substr(0, 9), "05:46:18.");
}

TEST(DateText, Durations) {
  // The argument is in years of 365.25 days: 0.001 * 8766 = 8.77 hours, where 365 days would give
  // 8.76. Half a year still prints as years, so the unit doesn't change at 1.
  EXPECT_EQ(FormatDuration(0.5), "      0.50 year");
  EXPECT_EQ(FormatDuration(0.01), "      3.65 day");
  EXPECT_EQ(FormatDuration(0.001), "      8.77 hour");
  EXPECT_EQ(FormatDuration(1e-5), "      315.58 sec");
}

TEST(DateText, NowAndToday) {
  std::string compact = NowText(true), full = NowText(false);
  // 14 characters are the bare digits of date and time; the full form adds five separators, with
  // '/' at index 4 and ':' at 13.
  EXPECT_EQ(compact.size(), 14u);
  EXPECT_EQ(full.size(), 19u);
  EXPECT_EQ(full[4], '/');
  EXPECT_EQ(full[13], ':');
  double today = TodayJulianDay();
  // The fraction .5 is exact in binary, so plain equality is reliable here.
  EXPECT_EQ(today - std::floor(today), 0.5);  // local midnight
  EXPECT_GT(today, 2460000.0);
}

TEST(Moon, AgeAroundKnownNewMoons) {
  // New moons of 2000-01-06 18:14 UT and 2011-03-04 20:46 UT (published tables);
  // the formula keeps the largest periodic term only, so allow a few hours.
  const double nm2000 = JulianDayOfDate(2000, 1, 6, 18, 14, 0, 0);
  const double nm2011 = JulianDayOfDate(2011, 3, 4, 20, 46, 0, 0);
  // A date anywhere within a lunation of about 29.5 days must lead back to the same new moon, so
  // 10 days later is as good as 3.
  EXPECT_NEAR(PreviousNewMoon(nm2000 + 10), nm2000, 0.25);
  EXPECT_NEAR(PreviousNewMoon(nm2011 + 3), nm2011, 0.25);
  EXPECT_NEAR(MoonAge(nm2011 + 7), 7, 0.25);
  // 14:46 in zone +9 is 05:46 UT, which is 6 days and 9 hours after the new moon: 6 + 9 / 24 =
  // 6.375.
  EXPECT_NEAR(MoonAgeOfDate(2011, 3, 11, 14, 46, 0, 9), 6.375, 0.25);  // 05:46 UT
}

}  // namespace

// Zones written as hours and minutes, and civil times moved across day,
// month, year and leap-day boundaries.
TEST(DateTimeZones, HhmmZonesAndCivilRollOvers) {
  // With three or four digits the last two are minutes, so "+0545" is 5 + 45 / 60 = 5.75; one
  // digit is hours alone. 75 minutes, 25 hours, six digits or no digits at all are refused.
  struct Zone {
    const char* text;
    bool ok;
    float hours;
  } zones[] = {{"+0530", true, 5.5f},  {"-0330", true, -3.5f}, {"900", true, 9.0f},
               {"+0900", true, 9.0f},  {"0", true, 0.0f},      {"-9", true, -9.0f},
               {"+0545", true, 5.75f}, {"1245", true, 12.75f}, {"-1200", true, -12.0f},
               {"+0575", false, 0.0f}, {"+2500", false, 0.0f}, {"abc", false, 0.0f},
               {"+", false, 0.0f},     {"123456", false, 0.0f}};
  for (const Zone& z : zones) {
    // -99 is outside any zone, so a write by a refused parse would show.
    float h = -99;
    EXPECT_EQ(ParseZoneText(z.text, &h), z.ok) << z.text;
    if (z.ok) EXPECT_FLOAT_EQ(h, z.hours) << z.text;
    if (!z.ok) EXPECT_EQ(h, -99.0f) << z.text << ": untouched";
  }
  // The shift is in seconds; the fields starting with e are the expected result.
  struct Shift {
    int y, mo, d, h, mi;
    double s, by;
    int ey, emo, ed, eh, emi;
    double es;
  } shifts[] = {
      {2026, 4, 10, 21, 30, 45.42, -9 * 3600.0, 2026, 4, 10, 12, 30, 45.42},
      {2026, 5, 1, 8, 10, 5.97, -9 * 3600.0, 2026, 4, 30, 23, 10, 5.97},
      {2026, 1, 1, 3, 0, 0.0, -5.5 * 3600, 2025, 12, 31, 21, 30, 0.0},
      {2025, 12, 31, 23, 59, 59.95, 0.05, 2026, 1, 1, 0, 0, 0.0},
      {2024, 2, 28, 20, 0, 0.0, 5.5 * 3600, 2024, 2, 29, 1, 30, 0.0},
      {2023, 2, 28, 20, 0, 0.0, 5.5 * 3600, 2023, 3, 1, 1, 30, 0.0},
      {2000, 3, 1, 0, 0, 10.0, -20.0, 2000, 2, 29, 23, 59, 50.0},
      {1900, 3, 1, 0, 0, 0.0, -1.0, 1900, 2, 28, 23, 59, 59.0},
      {2026, 4, 10, 12, 0, 0.0, 40 * 86400.0, 2026, 5, 20, 12, 0, 0.0},
  };
  for (const Shift& c : shifts) {
    int y = c.y, mo = c.mo, d = c.d, h = c.h, mi = c.mi;
    double s = c.s;
    // The fields are changed in place. Adding 0.05 s to 23:59:59.95 on 31 December must carry
    // through seconds, minutes, hours, day and month into the next year, and the seconds must come
    // out as 0, not 60.
    ShiftCivilTime(y, mo, d, h, mi, s, c.by);
    EXPECT_EQ(y, c.ey) << c.y << "-" << c.mo << "-" << c.d << " by " << c.by;
    EXPECT_EQ(mo, c.emo) << c.by;
    EXPECT_EQ(d, c.ed) << c.by;
    EXPECT_EQ(h, c.eh) << c.by;
    EXPECT_EQ(mi, c.emi) << c.by;
    EXPECT_NEAR(s, c.es, 1e-9) << c.by;
  }
}
