// Values from outside files at their worst (huge, tiny, NaN, negative, the
// int ends) as they become indices, counts, dates and labels.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/LemFile.h"
#include "core/MathUtil.h"
#include "core/PlotHelpers.h"
#include "core/TextReader.h"
#include "platform/Log.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(HostileValues, SaturatedConversions) {
  const struct {
    double v;
    int i;
    int64_t l;
  } cases[] = {
      {kNaN, 0, 0},
      {kInf, INT_MAX, INT64_MAX},
      {-kInf, INT_MIN, INT64_MIN},
      {1e300, INT_MAX, INT64_MAX},
      {-1e300, INT_MIN, INT64_MIN},
      {2147483647.0, INT_MAX, 2147483647},
      {2147483648.5, INT_MAX, 2147483648},
      {-2147483648.0, INT_MIN, -2147483648LL},
      {-2147483649.0, INT_MIN, -2147483649LL},
      {-3.7, -3, -3},
      {3.7, 3, 3},
  };
  // Converting an out-of-range double to an integer is undefined in C++, so the limits have to be
  // applied before the cast. 2147483648.5 saturates as int but still fits 64 bits, where it is
  // truncated toward zero like 3.7 and -3.7.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(QZ_Math::SaturatedInt(c.v), c.i);
    EXPECT_EQ(QZ_Math::SaturatedInt64(c.v), c.l);
  }
  // The second argument replaces the 0 otherwise returned for NaN.
  EXPECT_EQ(QZ_Math::SaturatedInt(kNaN, -1), -1);
}

TEST(HostileValues, JulianDaysOfExtremeDatesStayDates) {
  // Dates of years at the int ends are computed without overflow, and the
  // date of any day number (NaN and infinities too) has fields in range.
  const int years[] = {INT_MAX, INT_MIN, -12345, 0, 100000};
  for (int y : years) {
    SCOPED_TRACE(y);
    // INT_MAX years are about 7.8e11 days: no trouble for a double, but far beyond int, so the
    // arithmetic must leave int early.
    const double jd = JulianDayOfDate(y, 1, 1, 0, 0, 0.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(jd));
    // Day 0 falls in the year -4712, so only years before it give negative day numbers; year 0 is
    // still positive.
    EXPECT_EQ(std::signbit(jd), y < -4712);
  }
  EXPECT_TRUE(std::isfinite(JulianDayOfDate(2020, INT_MIN, INT_MAX, 0, 0, 0.0f, 0.0f)));
  const double days[] = {kNaN, kInf, -kInf, 1e300, -1e300, 2458910.5};
  for (double jd : days) {
    SCOPED_TRACE(jd);
    int y, mo, d, h, mi;
    float s;
    JulianDayToDate(jd, y, mo, d, h, mi, s, 0.0f);
    EXPECT_GE(mo, 1);
    EXPECT_LE(mo, 12);
    EXPECT_GE(d, 1);
    EXPECT_LE(d, 31);
    EXPECT_GE(h, 0);
    EXPECT_LE(h, 23);
    // The bound also keeps y away from INT_MIN, whose absolute value doesn't fit an int.
    EXPECT_LE(std::abs(y), 1000000 + 4716);
  }
  int y, mo, d, h, mi;
  float s;
  // An ordinary date must pass through the limits unchanged. Packing year, month and day into one
  // number checks all three at once.
  JulianDayToDate(JulianDayOfDate(2020, 3, 1, 0, 0, 0.0f, 0.0f), y, mo, d, h, mi, s, 0.0f);
  EXPECT_EQ(y * 10000 + mo * 100 + d, 20200301);
}

TEST(HostileValues, NumberLabelsBeyondTheIntRange) {
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {1e20, "1.0e+20"},
      {-1e20, "-1.0e+20"},
      {2147483648.0, "2.1e+09"},
      {-2147483649.0, "-2.1e+09"},
      {12.0, "12"},
      {-40000.0, "-4e+04"},
      {2147483646.0, "2.147e+09"},
      {INT_MIN + 2.0, "-2.147e+09"},
  };
  // Values outside the int range get two significant digits, while large ones inside it keep up to
  // four: 2147483648 gives "2.1e+09" but 2147483646 gives "2.147e+09".
  for (const auto& c : cases) EXPECT_EQ(NumberLabelText(c.v, ""), c.text) << c.v;
  // INT_MIN can't be negated as an int, so its label must not rely on doing that.
  EXPECT_EQ(IntegerText(INT_MIN), "-2.147e+09");
}

TEST(HostileValues, SmoothingCommandsAreBounded) {
  const float x[6] = {0, 1, 2, 3, 4, 5};
  const struct {
    const char* command;
    bool cut;
  } cases[] = {{"S 2147483647", true},
               {"S 99999999999999999999", true},
               {"S -2147483648", false},
               {"S 10000", false},
               {"S x", false}};
  std::vector<double> bounded(6);
  for (int i = 0; i < 6; ++i) bounded[i] = i % 2 ? 1.0 : 0.0;
  // The result at exactly 10000 passes serves as reference: a larger request must be cut to that
  // count and end with identical values.
  ApplyProfileCommand("S 10000", bounded.data(), x, 6);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::vector<double> y(6);
    // The data alternate between 0 and 1, so smoothing has something to flatten. They are rebuilt
    // for each case because the command works in place.
    for (int i = 0; i < 6; ++i) y[i] = i % 2 ? 1.0 : 0.0;
    platform::LogRecorder log;
    const auto start = std::chrono::steady_clock::now();
    ApplyProfileCommand(c.command, y.data(), x, 6);
    // Two thousand million passes couldn't finish within this second, so the limit has to act
    // before the loop starts.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(log.Contains("is cut to 10000"), c.cut);
    if (c.cut) {
      EXPECT_EQ(y, bounded);
    }
  }
}

namespace {

// A run-length LEM file of 2-byte values announcing nx x ny with the pairs given.
std::string RunLengthFile(const std::string& name, int nx, int ny,
                          const std::vector<std::pair<int16_t, uint16_t>>& pairs) {
  // The sizes are narrowed to 16 bits, so a case must stay within -32768 to 32767 to be announced
  // as written.
  QZ_LemHeader h;
  h.valueBytes = 2;
  h.nx = static_cast<int16_t>(nx);
  h.ny = static_cast<int16_t>(ny);
  h.runLength = 1;
  unsigned char head[QZ_LemHeader::kSize];
  h.Encode(head);
  const std::string p = (std::filesystem::temp_directory_path() / ("lv_hostile_" + name)).string();
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(head), sizeof head);
  // Each run is a 2-byte value followed by a 2-byte count, in the machine's own byte order.
  for (auto [v, c] : pairs) {
    out.write(reinterpret_cast<const char*>(&v), 2);
    out.write(reinterpret_cast<const char*>(&c), 2);
  }
  // The stream closes as the function returns, so the bytes are on disk before the caller reads
  // them. The caller removes the file.
  return p;
}

}  // namespace

TEST(HostileValues, RunLengthGridsMustHoldWhatTheyAnnounce) {
  const struct {
    const char* what;
    int nx, ny;
    std::vector<std::pair<int16_t, uint16_t>> pairs;
    bool ok;
  } cases[] = {
      {"8192 x 8192 from three pairs", 8192, 8192, {{1, 65535}, {2, 65535}, {3, 65535}}, false},
      {"16384 x 16384 beyond the limit", 16384, 16384, {{1, 65535}}, false},
      {"negative size", -4, 2, {{1, 8}}, false},
      {"counts of zero", 4, 2, {{1, 0}, {2, 0}}, false},
      {"exactly filled", 4, 2, {{7, 5}, {9, 3}}, true},
      {"more than filled", 2, 2, {{7, 60000}}, true},
  };
  // A grid passes when its runs cover nx * ny cells: 5 + 3 = 8 fills 4 x 2, and a run of 60000 may
  // overshoot 2 x 2. Three runs of 65535 make 196605, far short of the 67108864 cells of 8192 x
  // 8192.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string p = RunLengthFile("runs.lem", c.nx, c.ny, c.pairs);
    QZ_LemHeader h;
    // The 42 is a marker: a failed read must neither clear nor resize the caller's vector.
    std::vector<double> v = {42.0};
    std::string err;
    EXPECT_EQ(QZ_LemRead(p.c_str(), 0, h, v, nullptr, &err), c.ok) << err;
    if (c.ok) {
      EXPECT_EQ(v.size(), static_cast<size_t>(c.nx) * c.ny);
    } else {
      EXPECT_FALSE(err.empty());
      EXPECT_EQ(v, std::vector<double>{42.0});  // the caller's values stay
    }
    std::filesystem::remove(p);
  }
}
