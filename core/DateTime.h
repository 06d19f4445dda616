#pragma once
// Calendar record, Julian days (days from the astronomical epoch, the day
// beginning at noon universal time), date texts, day-of-year arithmetic and the
// age of the Moon. Zones are hours ahead of universal time (+9 for Japan).
#include <cstdint>
#include <string>

struct QZ_DateTime {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
  float second = 0;
  float zoneHours = 0;  // filled only by ParseDateTime
};

// Conversions; the zone is always the separate argument.
double JulianDayOfDate(int year, int month, int day, int hour, int minute, float second,
                       float zone);
double ModifiedJulianDayOfDate(int year, int month, int day, int hour, int minute, float second,
                               float zone);
double JulianDayOfDateTime(QZ_DateTime dt, float zone);
// The two parts JulianDayOfDate adds: the Julian day of the date's start
// (noon-based, so it ends in .5) and the time of day less the zone, in days.
double JulianDayOfCalendarDate(int year, int month, int day);
double DayFractionOfTime(int hour, int minute, float second, float zone);
void JulianDayToDate(double jd, int& year, int& month, int& day, int& hour, int& minute,
                     float& second, float zone);
void ModifiedJulianDayToDate(double mjd, int& year, int& month, int& day, int& hour, int& minute,
                             float& second, float zone);
// Fills the first six fields; zoneHours stays as it was.
void JulianDayToDateTime(double jd, QZ_DateTime& dt, float zone);
double TodayJulianDay();

// Day of year (Gregorian leap years).
int DayOfYear(int year, int month, int day);
// Outputs unchanged when the day of year exceeds the year's length.
void DayOfYearToDate(int dayOfYear, int year, int& month, int& day);

// Zones written as hours and minutes ("+0530", "-0330", "900", "fntz800"):
// the last two digits of the number are minutes, so 530 is 5.5 h and -0330
// is -3.5 h; a number of one or two digits is whole hours. ParseZoneText
// reads the sign and digits at the start of text; false (hours untouched)
// without digits, with minutes above 59 or a zone beyond 24 h.
float ZoneHoursOfHhmm(int hhmm);
bool ParseZoneText(const char* text, float* hours);
// A civil date and time moved by a number of seconds, the days, months and
// years rolled over exactly (Gregorian); second stays in [0, 60).
void ShiftCivilTime(int& year, int& month, int& day, int& hour, int& minute, double& second,
                    double seconds);

// Parsing: "y/m/d" (day-first when the third number is above 31), "h:m:s".
void ParseDate(const char* text, int& year, int& month, int& day);
int ParseTime(const char* text, int& hour, int& minute, float& second);
void ParseDateTime(const char* text, QZ_DateTime& dt, int style);

// Formatting.
std::string FormatDateTime(QZ_DateTime dt, float zone);
std::string FormatJulianDay(double jd, float zone);
void FormatJulianDayParts(double jd, std::string& date, std::string& time, float zone);
std::string FormatDuration(double years);
std::string NowText(bool compact);

// Moon.
double PreviousNewMoon(double jd);
double MoonAge(double jd);
double MoonAgeOfDate(int year, int month, int day, int hour, int minute, float second, float zone);
