// The reader of numbers typed into cells: C notation and an unambiguous
// decimal comma are read as meant, whatever the locale; words, empty texts,
// lists and a comma that may group thousands are refused with a reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/NumberText.h"
#include "../comma_locale.h"

namespace {

struct Case {
  const char* typed;
  bool unit;  // the cell takes a unit
  bool ok;
  double value;      // when ok
  const char* kept;  // the text the cell keeps when ok
  const char* why;   // a part of the reason when refused
};

const Case kCases[] = {
    {"0.7", false, true, 0.7, "0.7", ""},
    {"0,7", false, true, 0.7, "0.7", ""},
    {"  -1,5e-3 ", false, true, -1.5e-3, "-1.5e-3", ""},
    {"1e-3", false, true, 1e-3, "1e-3", ""},
    {"+5", false, true, 5, "+5", ""},
    {".5", false, true, 0.5, ".5", ""},
    {",25", false, true, 0.25, ".25", ""},
    {"0,500", false, true, 0.5, "0.500", ""},
    {"12", false, true, 12, "12", ""},
    {"10 km", true, true, 10, "10 km", ""},
    {"2,5day", true, true, 2.5, "2.5day", ""},
    {"10 km", false, false, 0, "", "takes no unit"},
    {"", false, false, 0, "", "a number is required"},
    {"   ", true, false, 0, "", "a number is required"},
    {"abc", true, false, 0, "", "\"abc\" is not a number"},
    {"1.2.3", true, false, 0, "", "is not a number"},
    {"0x1F", true, true, 31, "0x1F", ""},
    {"0x1G", true, false, 0, "", "is not a number"},
    {"-0x1F", true, false, 0, "", ""},
    {"nan", true, false, 0, "", "is not a number"},
    {"inf", true, false, 0, "", "is not a number"},
    {"1e999", true, false, 0, "", "out of the range"},
    {"1,2,3", true, false, 0, "", "several numbers"},
    {"1, 2", true, false, 0, "", "several numbers"},
    {"1 2", true, false, 0, "", "several numbers"},
    {"0.1, 100, *=1.5", true, false, 0, "", "several numbers"},
    {"1,000", true, false, 0, "", "write 1000 or 1.000"},
    {"-2,500", true, false, 0, "", "write -2500 or -2.500"},
    {"1.000,5", true, false, 0, "", ""},
    {"=5", true, false, 0, "", "is not a number"},
};

void CheckCases() {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("\"") + c.typed + "\"");
    const platform::TypedNumber n = platform::ReadTypedNumber(c.typed, c.unit);
    ASSERT_EQ(n.ok, c.ok) << n.reason;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(n.value, c.value);
      EXPECT_EQ(n.text, c.kept);
    } else {
      EXPECT_FALSE(n.reason.empty());
      EXPECT_NE(n.reason.find(c.why), std::string::npos) << n.reason;
    }
  }
}

}  // namespace

TEST(NumberText, ReadsWhatWasMeantAndRefusesTheRest) {
  CheckCases();
  // A comma-decimal locale changes nothing.
  LV_REQUIRE_COMMA_LOCALE(comma);
  CheckCases();
}

TEST(NumberText, TellsTheTextsThatShowOneNumber) {
  for (const char* one : {"0.4", "-7.5", "1e-06", "3", "10 km", " 2.5 day ", "0xFF00FF"})
    EXPECT_TRUE(platform::IsOneNumberText(one, true)) << one;
  for (const char* other : {"", "0,4", "1, 2", "t=0.1", "x=-50", "2020/03/02 00:00:00", "1:Uniform",
                            "-", "New..", "abc"})
    EXPECT_FALSE(platform::IsOneNumberText(other, true)) << other;
  EXPECT_FALSE(platform::IsOneNumberText("10 km", false));
}

// Lists typed into a cell: a comma between two digits is a decimal comma on a
// desktop that writes decimals with one, a separator on the others, and a
// text whose commas cannot be read one way is refused with how to write it.
TEST(NumberText, ListCommasAreReadByTheDesktopsRule) {
  struct ListCase {
    const char* typed;
    char point;
    const char* kept;  // nullptr: refused
  } cases[] = {
      {"5.2, 8", '.', "5.2, 8"},
      {"5.2, 8", ',', "5.2, 8"},
      {"5,2, 8", ',', "5.2, 8"},
      {"5,2, 8", '.', "5,2, 8"},  // a point desktop: every comma separates
      {"F,S.step=1,1", '.', "F,S.step=1,1"},
      {"5,2,8", '.', "5,2,8"},  // separators only
      {"5,2,8", ',', nullptr},  // which comma is the decimal one?
      {"1.5,2", ',', nullptr},
      {"Mc=3,5, 9,5", ',', "Mc=3.5, 9.5"},
      {"T=0,1, 2, +=0,001", ',', "T=0.1, 2, +=0.001"},
      {"-1,5e-3, 2", ',', "-1.5e-3, 2"},
      {"0:(K, p)", ',', "0:(K, p)"},
      {"lo,la=139,1, 35,2", ',', "lo,la=139.1, 35.2"},
      {"", ',', ""},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.typed + "\" with '" + c.point + "'");
    const platform::TypedList l = platform::ReadTypedListCommas(c.typed, c.point);
    ASSERT_EQ(l.ok, c.kept != nullptr) << l.reason;
    if (c.kept) {
      EXPECT_EQ(l.text, c.kept);
    } else {
      EXPECT_NE(l.reason.find("\"5.2, 8\""), std::string::npos) << l.reason;
      EXPECT_NE(l.reason.find(c.typed), std::string::npos) << l.reason;
    }
  }
  // The desktop's rule comes from the environment, not from the process's
  // LC_NUMERIC (which the programs keep at "C").
  const char* before = std::getenv("LC_ALL");
  const std::string kept = before ? before : "";
  ::setenv("LC_ALL", "C", 1);
  EXPECT_EQ(platform::DesktopDecimalPoint(), '.');
  {
    LV_REQUIRE_COMMA_LOCALE(comma);
    ::setenv("LC_ALL", "xx_COMMA", 1);
    EXPECT_EQ(platform::DesktopDecimalPoint(), ',');
  }
  if (before)
    ::setenv("LC_ALL", kept.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
}
