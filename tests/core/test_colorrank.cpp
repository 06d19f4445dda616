/*
 * Tests the colour table three ways: by its numbers, by the files it reads and by the pixels it
 * draws. The numeric tests build a table from scheme, rank count, lowest and highest level and
 * blank value, then compare levels and colours. The file tests write small tables into a temporary
 * folder and check what is loaded, or that a refused file leaves the table as it was. The drawing
 * tests paint triangles and legend bars into white bitmaps with y up and look at single pixels or
 * count runs of ink.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "core/ColorRank.h"
#include "draw_test_util.h"
#include "platform/MessageRecorder.h"

using namespace platform;
using drawtest::At;

namespace {
std::string WriteFile(const QTemporaryDir& dir, const char* name, const std::string& text) {
  // Binary mode keeps "\r\n" and "\n" as given. The unnamed stream closes at the end of its
  // statement, so the file is complete before the path is returned.
  const std::string path = dir.filePath(name).toStdString();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}
std::string RankLines(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += std::to_string(i * 10) + " 10 20 30\n";
  return s;
}
}  // namespace

TEST(ColorRank, SetClampsAndBuildsSchemes) {
  QZ_ColorRank a(7, 300, 0, 1, -1);
  EXPECT_EQ(a.GetScheme(), 3);
  EXPECT_EQ(a.GetRankCount(), 254);
  QZ_ColorRank b(-5, 2, 0, 1, -1);
  EXPECT_EQ(b.GetScheme(), -1);
  EXPECT_EQ(b.GetRankCount(), 8);

  QZ_ColorRank g(1, 10, 0, 10, -1);
  for (int i = 0; i < 10; ++i) {
    // Truncated, not rounded: i = 5 gives 127 and i = 9 gives 229, so the last grey stays short of
    // white.
    const int k = int(i / 10.0 * 255);
    EXPECT_EQ(g.RankColor(i), RGB(k, k, k)) << i;
  }
  // A table of n ranks has n + 1 colours; entry n, for values above the top level, repeats entry n
  // - 1.
  EXPECT_EQ(g.RankColor(10), g.RankColor(9));
  EXPECT_EQ(g.RankColor(99), g.RankColor(10));  // clamped

  // Scheme 0: red at the low end, white in the middle, blue at the high end.
  QZ_ColorRank rb(0, 10, 0, 1, -1);
  EXPECT_EQ(rb.RankColor(0), RGB(255, 0, 0));
  EXPECT_EQ(rb.RankColor(5), RGB(255, 255, 255));
  EXPECT_EQ(rb.RankColor(9), RGB(0, 0, 255));
}

TEST(ColorRank, LevelsLookupsAndSchemeCommand) {
  QZ_ColorRank r(3, 10, 0, 10, -99);
  // With 10 ranks the valid level indices are 0 to 11; outside them the blank value comes back.
  EXPECT_EQ(r.GetLevel(-1), -99);
  EXPECT_EQ(r.GetLevel(12), -99);
  EXPECT_FLOAT_EQ(r.GetLevel(3), 3.0f);
  EXPECT_GT(r.GetLevel(11), 1e19f);  // nothing lies above the last level
  EXPECT_EQ(r.ValueColor(-5), r.RankColor(0));
  EXPECT_EQ(r.ValueColor(2.5f), r.RankColor(3));  // [level 2, level 3) takes entry 3
  EXPECT_EQ(r.ValueColor(1e6f), r.RankColor(10));

  const COLORREF first = r.RankColor(0), last = r.RankColor(9);
  EXPECT_EQ(r.SelectScheme(3), 0);
  EXPECT_EQ(r.RankColor(0), first);
  // Scheme 5 reverses the colours in place and returns 1, where choosing the current scheme
  // returned 0. Entry 10 has to follow the new entry 9.
  EXPECT_EQ(r.SelectScheme(5), 1);
  EXPECT_EQ(r.RankColor(0), last);
  EXPECT_EQ(r.RankColor(9), first);
  EXPECT_EQ(r.RankColor(10), r.RankColor(9));
  EXPECT_EQ(r.SelectScheme(1), 1);
  EXPECT_EQ(r.GetScheme(), 1);
}

TEST(ColorRank, FileRoundTripAndRefusals) {
  QTemporaryDir dir;
  QZ_ColorRank r;
  const std::string good = WriteFile(
      dir, "good.txt",
      "# LRANK_RGB table\r\nSlip, m\r\n-999\r\n0 255 0 0\r\n10 0 255 0\r\n20 0 0 255\r\n");
  // Three rows make two ranks, and max is the level of the last row but one, 10. The last row's 20
  // is not kept: level 2 reads 100, so 50 still lies below it and takes the third colour.
  ASSERT_EQ(r.ReadFile(good.c_str()), 1);
  EXPECT_EQ(r.GetScheme(), 4);
  EXPECT_EQ(r.GetRankCount(), 2);
  EXPECT_EQ(r.title, "Slip, m");
  EXPECT_EQ(r.blank, -999);
  EXPECT_EQ(r.min, 0);
  EXPECT_EQ(r.max, 10);
  EXPECT_FLOAT_EQ(r.GetLevel(2), 100);
  EXPECT_EQ(r.ValueColor(-1), RGB(255, 0, 0));  // below level 0
  EXPECT_EQ(r.ValueColor(5), RGB(0, 255, 0));   // below level 1
  EXPECT_EQ(r.ValueColor(50), RGB(0, 0, 255));

  // The largest table that fits: 255 entries.
  const std::string full = WriteFile(dir, "full.txt", "LRANK_RGB\nT\n0\n" + RankLines(255));
  ASSERT_EQ(r.ReadFile(full.c_str()), 1);
  EXPECT_EQ(r.GetRankCount(), 254);

  struct Bad {
    const char* name;
    std::string text;
    bool message;
  };
  const Bad bad[] = {
      {"over.txt", "LRANK_RGB\nT\n0\n" + RankLines(256), true},  // would overrun the table
      {"none.txt", "LRANK_RGB\nT\n0\n", true},                   // n would be -1
      {"one.txt", "LRANK_RGB\nT\n0\n5 1 2 3\n", true},           // max would be level -1
      {"short.txt", "LRANK_RGB\nT\n", true},
      {"magic.txt", "RANKS\nT\n0\n0 1 2 3\n1 1 2 3\n", false},
  };
  for (const Bad& b : bad) {
    // Scheme 1 with 10 ranks differs from what a loaded file gives (scheme 4), so a partly applied
    // read would show.
    QZ_ColorRank kept(1, 10, 0, 10, -1);
    MessageRecorder rec;
    EXPECT_EQ(kept.ReadFile(WriteFile(dir, b.name, b.text).c_str()), 0) << b.name;
    EXPECT_EQ(kept.GetRankCount(), 10) << b.name;
    EXPECT_EQ(kept.GetScheme(), 1) << b.name;
    EXPECT_EQ(rec.texts.size(), b.message ? 1u : 0u) << b.name;
  }
  EXPECT_EQ(r.ReadFile(dir.filePath("missing.txt").toStdString().c_str()), 0);
}

TEST(ColorRank, TrianglesFillContourAndBlank) {
  QZ_ColorRank r(3, 10, 0, 10, -99);
  ColourTriangle t;
  t.p[0] = {10, 10};
  t.p[1] = {190, 10};
  t.p[2] = {100, 190};
  t.v[0] = t.v[1] = t.v[2] = 5.5f;
  auto dc = drawtest::PixelsYUp(200, 200);
  t.Fill(*dc, &r, 0);
  // The band [level 5, level 6) takes entry 5, as the legend shows it.
  EXPECT_EQ(At(*dc, 100, 70), r.RankColor(5));

  // A corner at the blank value: black, and no contours.
  ColourTriangle b = t;
  // One blank corner is enough to turn the whole triangle black; the pixel tested lies well inside
  // it.
  b.v[1] = -99;
  auto dc2 = drawtest::PixelsYUp(200, 200);
  b.Fill(*dc2, &r, 0);
  EXPECT_EQ(At(*dc2, 100, 70), RGB(0, 0, 0));
  auto dc3 = drawtest::PixelsYUp(200, 200);
  b.DrawContours(*dc3, &r, 0);
  EXPECT_EQ(drawtest::InkCount(*dc3), 0);

  // A ramp 0..10 across the triangle crosses the inner levels 1..9.
  ColourTriangle ramp = t;
  ramp.v[0] = 0;
  ramp.v[1] = 10;
  ramp.v[2] = 5;
  auto dc4 = drawtest::PixelsYUp(200, 200);
  ramp.DrawContours(*dc4, &r, 0);
  // Device row 188 is y = 12, just above the base, where the value runs from about 0.06 to 9.94.
  // It crosses nine levels some 18 pixels apart; the test accepts eight runs.
  EXPECT_GE(drawtest::RunsOnRow(*dc4, 200 - 12), 8);
  EXPECT_EQ(ramp.IsDegenerate(), 0);
  ColourTriangle flat = t;
  // All three corners now have y = 10, so the area is zero.
  flat.p[2] = {100, 10};
  EXPECT_EQ(flat.IsDegenerate(), 1);
}

TEST(ColorRank, LegendBarBands) {
  QZ_ColorRank r(3, 20, 0, 20, -99);
  auto dc = drawtest::PixelsYUp(100, 2200);
  // The bar spans y = 100 to 2100, so 2050 and 150 are the middles of the top and bottom bands.
  r.DrawBar(*dc, 10, 2100, 2000, 1, 30);          // bands of 100
  EXPECT_EQ(At(*dc, 25, 2050), r.RankColor(19));  // the top band is the last entry
  EXPECT_EQ(At(*dc, 25, 150), r.RankColor(0));
}

TEST(ColorRank, LegendLabelsEveryEighthLevelForTwentyRanksOf100) {
  QZ_ColorRank r(3, 20, 0, 20, -99);
  auto dc = drawtest::PixelsYUp(300, 2400);
  r.DrawBar(*dc, 10, 2200, 2000, 0, 30);
  // Levels 0, 8 and 16 are written right of the bar (k doubles 1, 2, 4, 8).
  const QImage* img = dc->Image();
  // Counts labels as groups of inked rows. Up to three empty rows inside a label do not split it,
  // and the starting gap of 99 lets the first inked row open a group. Labels eight bands apart are
  // 800 rows apart, so they cannot merge.
  int runs = 0, gap = 99;
  for (int y = 0; y < img->height(); ++y) {
    bool ink = false;
    for (int x = 230; x < 300 && !ink; ++x) ink = (img->pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    if (ink && gap > 3) ++runs;
    gap = ink ? 0 : gap + 1;
  }
  EXPECT_EQ(runs, 3);
}
