/*
 * Checks the text form of a range, such as "0, 1, +=0.1", and the list of values generated from
 * it, in double and single precision. The parsing test covers start, end, step or factor, and unit
 * by themselves. The value tests then build QZ_Range and QZ_RangeF objects from such texts and
 * compare count and values, with attention to how the last value is reached. The final test passes
 * a range on to a QZ_Var1D.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/Range.h"

namespace {

TEST(RangeText, Parsing) {
  struct Case {
    const char* text;
    int read;
    double start, end, step;
    bool mult;
    double factor;
    const char* unit;
  };
  // A unit after the step sets factor and unit but leaves the numbers alone: "+=1day" gives step
  // 1, factor 86400 and unit "day". Numbers that are not given come out as 0.
  const Case cases[] = {
      {"0, 1, +=0.1", 3, 0, 1, 0.1, false, 1, "SI"},
      {"0.001, 1e3, *=1.2", 3, 0.001, 1000, 1.2, true, 1, "SI"},
      {"t=0.1, 100, +=1day", 3, 0.1, 100, 1, false, 86400, "day"},
      {"1e-6, 1.0, *=10, S=-1", 3, 1e-6, 1.0, 10, true, 1, "SI"},
      {"Q0=100,1000,+=50", 3, 100, 1000, 50, false, 1, "SI"},
      {"=5,6,7", 3, 5, 6, 7, false, 1, "SI"},  // "=" at the start is a name's
      {"0, 10", 2, 0, 10, 0, false, 1, "SI"},
      {"log 1, 100", 0, 0, 0, 0, true, 1, "SI"},
      {"", 0, 0, 0, 0, false, 1, "SI"},
  };
  for (const auto& c : cases) {
    // The outputs start at values no case expects, and m at the opposite of the expected flag, so
    // an output the parser fails to set shows up even for the empty text.
    double s = -9, e = -9, st = -9, f = -9;
    bool m = !c.mult;
    std::string unit;
    EXPECT_EQ(ParseRangeText(c.text, s, e, st, &f, &m, &unit), c.read) << c.text;
    EXPECT_DOUBLE_EQ(s, c.start) << c.text;
    EXPECT_DOUBLE_EQ(e, c.end) << c.text;
    EXPECT_DOUBLE_EQ(st, c.step) << c.text;
    EXPECT_EQ(m, c.mult) << c.text;
    EXPECT_DOUBLE_EQ(f, c.factor) << c.text;
    EXPECT_EQ(unit, c.unit) << c.text;
  }
  float s, e, st;
  bool m = false;
  EXPECT_EQ(ParseRangeTextF("Hs=0,25,+=5", s, e, st), 3);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 25);
  EXPECT_EQ(st, 5);
  ParseRangeTextF("LOG 1, 10, *=2", s, e, st, nullptr, &m);
  EXPECT_TRUE(m);  // only the single-precision parser takes capitals
  double ds, de, dst;
  // m is still true from the call above, so the check below also shows that the parser resets the
  // flag.
  ParseRangeText("LOG 1, 10, 2", ds, de, dst, nullptr, &m);
  EXPECT_FALSE(m);
}

void ExpectValues(const QZ_Range& r, const std::vector<double>& want, double tol,
                  const char* what) {
  // A wrong count ends the helper here, before the loop could index past the generated values.
  ASSERT_EQ(r.count, static_cast<int>(want.size())) << what;
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(r.values[i], want[i], tol) << what << " #" << i;
}

TEST(RangeValues, GenerationRules) {
  {
    // Ten additions of 0.1 give a double just below 1. Compared in double precision, the walk
    // would take one more step and add a twelfth value clipped to 1.
    QZ_Range r("0, 1, +=0.1", 0);
    ASSERT_EQ(r.count, 11);  // the single-precision comparison stops at the accumulated 1
    EXPECT_NEAR(r.values[10], 1.0, 1e-15);
    EXPECT_LE(r.values[10], 1.0);  // kept as accumulated, not clipped
    EXPECT_NEAR(r.GetValue(3), 0.3, 1e-15);
  }
  QZ_Range r03;
  // 0.9 + 0.3 = 1.2 passes the end, so the end itself is stored as the last value; hence the exact
  // comparison below.
  r03.Generate(0, 1, 0.3, 1, false, 100);
  ExpectValues(r03, {0, 0.3, 0.6, 0.9, 1.0}, 1e-12, "overshoot clipped");
  EXPECT_EQ(r03.values[4], 1.0);

  ExpectValues(QZ_Range("0.001, 1000, *=10", 0), {1e-3, 1e-2, 1e-1, 1, 10, 100, 1000}, 1e-12,
               "decades");

  QZ_Range zero("0, 100, *=2", 0);  // a factor range cannot start at 0
  // The start becomes 0.001. Sixteen doublings give 0.001 * 65536 = 65.536 at index 16; the next,
  // 131.072, passes the end and is clipped to 100 at index 17, which makes 18 values.
  ASSERT_EQ(zero.count, 18);
  EXPECT_DOUBLE_EQ(zero.start, 0.001);
  EXPECT_DOUBLE_EQ(zero.values[16], 0.001 * 65536);
  EXPECT_EQ(zero.values[17], 100.0);

  // S= multiplies the finished values, so the walk itself still runs upwards from 1e-6 to 1.
  QZ_Range neg("1e-6, 1.0, *=10, S=-1", 0);
  ExpectValues(neg, {-1e-6, -1e-5, -1e-4, -1e-3, -1e-2, -1e-1, -1.0}, 1e-15, "scaled");
  EXPECT_EQ(neg.scale, -1);

  QZ_Range day("t=0.1, 100, +=1day", 0);
  EXPECT_EQ(day.unit, "day");
  EXPECT_EQ(day.unitFactor, 86400);
  EXPECT_NEAR(day.values[1], 1.1, 1e-12);  // values stay in the written unit
  EXPECT_EQ(day.values[day.count - 1], 100.0);

  ExpectValues(QZ_Range("10, 0, -1", 0), {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 1e-12, "descending");
  // A step that leads away from the end yields the start alone.
  ExpectValues(QZ_Range("10, 0, 1", 0), {10}, 0, "wrong direction");
  ExpectValues(QZ_Range("5, 5, 1", 0), {5}, 0, "start equals end");
  ExpectValues(QZ_Range("0, 1, +=0.1", 5), {0, 0.1, 0.2, 0.3, 0.4}, 1e-12, "maxCount");

  QZ_Range two("0, 10", 0);  // no step: the walk never ends before maxCount
  EXPECT_EQ(two.count, 10000);
  EXPECT_EQ(two.values[9999], 0);
  // An empty text reads as start, end and step 0, so only maxCount ends the walk.
  EXPECT_EQ(QZ_Range("", 50).count, 50);
  QZ_Range logOnly("log", 20);
  EXPECT_EQ(logOnly.count, 20);
  EXPECT_EQ(logOnly.values[1], 0);
  EXPECT_EQ(QZ_Range(static_cast<const char*>(nullptr), 3).count, 3);
}

TEST(RangeValues, SinglePrecisionTwin) {
  QZ_RangeF r("Hs=0,25,+=5", 0);
  ASSERT_EQ(r.count, 6);
  EXPECT_EQ(r.values[5], 25.0f);
  QZ_RangeF m("0.001, 1e3, *=10", 0);
  ASSERT_EQ(m.count, 7);
  // Exact equality requires the last value to be the end itself, whatever rounding the six
  // multiplications leave.
  EXPECT_EQ(m.values[6], 1000.0f);
  QZ_RangeF s("0, 1, +=0.25, S=2", 0);
  ASSERT_EQ(s.count, 5);
  EXPECT_EQ(s.values[4], 2.0f);
}

TEST(RangeValues, FillVar1DMakesTheRangeLinear) {
  QZ_Range r("1, 1000, *=10", 0);
  ASSERT_TRUE(r.multiplicative);
  std::vector<double> column(r.count + 1);
  QZ_Var1D var;
  // The variable works on the memory of column, so filling it from the range shows up in column
  // below.
  var.Attach("x", "m", column.data(), nullptr, r.count, 0, 0, 1, 1, 0, 0);
  // Filling also changes the range: its multiplicative flag is cleared, while the first and last
  // of the four values 1, 10, 100, 1000 arrive unchanged.
  r.FillVar1D(var, "Depth", "km", 1);
  EXPECT_FALSE(r.multiplicative);
  EXPECT_EQ(var.count, 4);
  EXPECT_EQ(column[0], 1);
  EXPECT_EQ(column[3], 1000);
  EXPECT_EQ(var.plotXY, 1);
}

}  // namespace
