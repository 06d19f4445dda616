// The reading rule of edited cells of the Coulomb sheets.
#include <gtest/gtest.h>

#include "core/DateTime.h"
#include "coulomb/CoulombEdits.h"

TEST(CoulombCellText, ReadsHexDatesAndNumbersAfterTheFirstEquals) {
  struct Case {
    const char* text;
    int kind;
    double a, b, c;
  };
  const double jd = JulianDayOfDate(2020, 3, 1, 5, 30, 0, 0);
  const Case cases[] = {
      {"0x00ff00", 1, 65280, 0, 0},  // a colour
      {"0XFF", 1, 255, 0, 0},        // either case of the marker
      {"2020/03/01 05:30:00", 2, jd, 0, 0},
      {"30", 3, 30, 0, 0},      // a bare number
      {"x=-50", 3, -50, 0, 0},  // after the first '='
      {"t=-10000, 0, +=50day", 3, -10000, 0, 50},
      {"H= -7.5", 3, -7.5, 0, 0},
      {"1.5, 2.5, 3.5", 3, 1.5, 2.5, 3.5},
      {"lo=138.2500", 3, 138.25, 0, 0},
      {"abc", 3, 0, 0, 0},  // malformed reads as 0
      {"", 3, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    const QZ_CellNumbers v = QZ_ReadCellNumbers(k.text);
    EXPECT_EQ(v.kind, k.kind);
    EXPECT_DOUBLE_EQ(v.a, k.a);
    EXPECT_DOUBLE_EQ(v.b, k.b);
    EXPECT_DOUBLE_EQ(v.c, k.c);
  }
}
