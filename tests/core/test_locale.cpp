// Numbers in files and in typed ranges follow the C locale whatever the
// user's locale: readers and writers under a comma-decimal locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../comma_locale.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "core/TextReader.h"
#include "platform/StrFormat.h"

namespace {

std::string LocTempPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string("lv_locale_") + std::to_string(::getpid()) + "_" + name))
      .string();
}

std::string LocSlurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(CommaLocale, CoreReadersAndWritersUseTheCLocale) {
  LV_REQUIRE_COMMA_LOCALE(comma);
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5") << "the test locale is not in effect";

  // Key lookups.
  struct KeyCase {
    const char* line;
    const char* key;
    double want;
  };
  const KeyCase keys[] = {
      {"dt=1.5", "dt=", 1.5},
      {"<run t_max=2.25e3 unit=s>", "t_max=", 2250.0},
      {"  depth= -0.125 km", "depth=", -0.125},
  };
  for (const KeyCase& k : keys) {
    EXPECT_FLOAT_EQ(GetKeyFloat(k.line, k.key, 0.0f), static_cast<float>(k.want)) << k.line;
    EXPECT_DOUBLE_EQ(GetKeyDouble(k.line, k.key, 0.0), k.want) << k.line;
  }

  // Typed ranges, double and single precision.
  double a = 0, b = 0, s = 0;
  EXPECT_EQ(ParseRangeText("0.5, 1.5, +=0.25", a, b, s), 3);
  EXPECT_EQ(a, 0.5);
  EXPECT_EQ(b, 1.5);
  EXPECT_EQ(s, 0.25);
  QZ_Range r("0.5, 1.5, +=0.25", 0);
  ASSERT_EQ(r.count, 5);
  EXPECT_EQ(r.GetValue(1), 0.75);
  float fa = 0, fb = 0, fs = 0;
  EXPECT_EQ(ParseRangeTextF("t=0.1, 2.5, *=1.5", fa, fb, fs), 3);
  EXPECT_FLOAT_EQ(fb, 2.5f);
  EXPECT_FLOAT_EQ(fs, 1.5f);

  // Profile commands scan their numbers the same way.
  float x[3] = {0, 1, 2};
  double y[3] = {0, 0, 0};
  ApplyProfileCommand("0 2 1.5", y, x, 3);
  EXPECT_EQ(y[2], 1.5);

  // Formatted text and PSDATA files.
  EXPECT_EQ(platform::StrFormat("%f", 1.5), "1.500000");
  const std::string in = LocTempPath("in.txt"), out = LocTempPath("out.txt");
  {
    std::ofstream f(in);
    f << "PSDATA02\nSAMPLES 2\nt,s\tv,m\n1.0 1.0\n0.5 1.5\n2.25 3.75\n";
  }
  QZ_MultiVarObj t;
  ASSERT_EQ(t.ReadFile(in), 2);
  EXPECT_EQ(t.GetColumns()[0][1], 2.25);
  EXPECT_EQ(t.GetColumns()[1][0], 1.5);
  ASSERT_EQ(t.SavePSData(out.c_str()), 1);
  const std::string text = LocSlurp(out);
  EXPECT_NE(text.find("0.500000 1.500000"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), ','), 2) << text;  // "t,s" and "v,m" only
  QZ_MultiVarObj back;
  ASSERT_EQ(back.ReadFile(out), 2);
  EXPECT_EQ(back.GetColumns()[1][1], 3.75);
  std::filesystem::remove(in);
  std::filesystem::remove(out);
}

// Texts shorter and longer than a line, whole, numbers in the C locale.
TEST(CommaLocale, StrFormatKeepsTextsOfEveryLength) {
  LV_REQUIRE_COMMA_LOCALE(comma);
  for (const std::size_t n : {0, 1, 200, 505, 506, 507, 510, 511, 512, 1023, 1024, 5000}) {
    const std::string body(n, 'x');
    EXPECT_EQ(platform::StrFormat("%s|%.2f", body.c_str(), 1.5), body + "|1.50") << n;
  }
  EXPECT_EQ(platform::StrFormat("%s", ""), "");
}
