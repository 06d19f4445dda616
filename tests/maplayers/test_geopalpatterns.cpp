// Pattern files, tiles and swatches of a legend palette, and the piecewise
// value palette of the palette editor.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <string>

#include "maplayers/GeoPal.h"
#include "platform/Dib.h"

namespace {

std::string PatRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct PatDir {
  QTemporaryDir dir;
  std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }
};

// A pattern file of `n` tiles of side s: tile c has ink where (x + y + c) % 3 == 0.
std::string PatText(int n, int s) {
  std::string t = "Pattern file\n" + std::to_string(n) + " " + std::to_string(s) + "\n";
  for (int c = 0; c < n; ++c) {
    t += std::to_string(c) + "\n" +
         std::string(" 0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", s + 1) +
         "\n";
    for (int y = 0; y < s; ++y) {
      t += char(48 + y);
      for (int x = 0; x < s; ++x) t += (x + y + c) % 3 == 0 ? '1' : '-';
      t += '\n';
    }
  }
  return t;
}

const char* const kPatLegend =
    "Units\nPATERN=units.ptn\nNo\tR\tG\tB\tUnit\tNote\n"
    "1\t255\t0\t10\tQa\tsand \"loose\"\n2\t0\t200\t0\tTm\tmud\n3\t0\t0\t255\tGr\tgranite\n";

}  // namespace

// Tile sizes 8 and 12: the file the palette writes is the file it read
// (ruler, row labels "0".."9", ":" and ";"), the table and patterns read
// back equal, and the palette table names its pattern file beside it.
TEST(GeoPalPatterns, PatternFileAndTableRoundTrips) {
  for (int s : {8, 12}) {
    SCOPED_TRACE(s);
    PatDir d;
    const std::string text = PatText(3, s);
    d.Write("units.ptn", text);
    QZ_GeoPal pal(d.Write("units.pal", kPatLegend));
    ASSERT_EQ(pal.GetColorCount(), 3);
    ASSERT_TRUE(pal.HasPattern()) << pal.Notes();
    EXPECT_EQ(pal.PatternFileText(), text);
    if (s == 12) EXPECT_NE(text.find("\n;1--1--1--1--\n"), std::string::npos);

    pal.TogglePatternPixel(1, 0);
    ASSERT_EQ(pal.WritePaletteTable(d.Path("copy.pal")), true);
    const std::string table = PatRead(d.Path("copy.pal"));
    EXPECT_EQ(table.substr(table.find('\n'), 20), "\nPATERN=copy.ptn\nNo\t");
    QZ_GeoPal back(d.Path("copy.pal"));
    ASSERT_EQ(back.GetColorCount(), 3);
    ASSERT_TRUE(back.HasPattern());
    EXPECT_EQ(back.PatternFileText(), pal.PatternFileText());
    for (int c = 0; c < 3; ++c)
      for (int p = 0; p < s * s; ++p) ASSERT_EQ(back.PatternPixel(c, p), pal.PatternPixel(c, p));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(back.GetEntry(i).r, pal.GetEntry(i).r);
      EXPECT_STREQ(back.GetEntryName(i), pal.GetEntryName(i));
      EXPECT_STREQ(back.GetEntryNote(i), pal.GetEntryNote(i));
    }
  }
}

// Sizes and counts are checked when read: tiles of 0 or over 64 pixels,
// more than 256 patterns, a sheet picture that is not 16 x 16 whole tiles
// are refused with a note; the legend itself stays.
TEST(GeoPalPatterns, PatternsOfTheWrongSizeRefused) {
  PatDir d;
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {{"tile 0", "Pattern file\n1 0\n0\n \n"},
               {"tile 65", "Pattern file\n1 65\n"},
               {"negative count", "Pattern file\n-1 8\n"},
               {"257 patterns", PatText(257, 2)},
               {"no numbers", "Pattern file\nmany\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.Write("units.ptn", c.text);
    QZ_GeoPal pal(d.Write("units.pal", kPatLegend));
    EXPECT_EQ(pal.GetColorCount(), 3);
    EXPECT_FALSE(pal.HasPattern());
  }
  platform::Dib odd = platform::Dib::Create(100, 96, 8);
  ASSERT_TRUE(platform::SaveDibToPath(odd, d.Path("sheet.bmp")));
  QZ_GeoPal pal(d.Write("b.pal", "U\nPATERN=sheet.bmp\nNo\tR\tG\tB\tUnit\n1 1 2 3 Qa\n"));
  EXPECT_FALSE(pal.HasPattern());
  EXPECT_NE(pal.Notes().find("100 x 96"), std::string::npos);
  EXPECT_EQ(pal.WritePatternFile(d.Path("none.ptn")), 0);
}

// An entry's tile: its pixels at full resolution, by entry and by code,
// its background on the entry's own colour index; a swatch of colour 0 at
// the bottom left and 255 at the top right.
TEST(GeoPalPatterns, TilesAndSwatch) {
  PatDir d;
  d.Write("units.ptn", PatText(3, 8));
  QZ_GeoPal pal(d.Write("units.pal", kPatLegend));
  ASSERT_TRUE(pal.HasPattern());
  platform::Dib tile;
  ASSERT_EQ(pal.GetPatternDib(tile, 2, false, true), 1);
  ASSERT_EQ(tile.Width(), 8);
  ASSERT_EQ(tile.Height(), 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(tile.Row(y)[x], (x + y + 2) % 3 == 0 ? 1 : 2 + 2) << x << "," << y;
  // Colour-table entry e + 2 is entry e's colour (blue-green-red order).
  const std::uint8_t* table = tile.Packed().data() + platform::Dib::kHeaderSize;
  EXPECT_EQ(table[4 * 4 + 0], 255);
  EXPECT_EQ(table[4 * 2 + 2], 255);
  EXPECT_EQ(table[4 * 2 + 0], 10);
  platform::Dib byCode;
  ASSERT_EQ(pal.GetPatternDib(byCode, 3, true, true), 1);
  EXPECT_EQ(byCode.Packed(), tile.Packed());
  EXPECT_EQ(pal.GetPatternDib(tile, 3, false, true), 0);
  EXPECT_TRUE(tile.IsEmpty());
  EXPECT_EQ(pal.GetPatternDib(tile, 9, true, false), 0);
  EXPECT_EQ(pal.GetPatternDib(tile, -1, false, false), 0);

  platform::Dib strip;
  ASSERT_EQ(pal.GetPaletteStripDib(strip), 1);
  ASSERT_EQ(strip.Width(), 16);
  EXPECT_EQ(strip.Row(15)[0], 0);
  EXPECT_EQ(strip.Row(0)[15], 255);
  EXPECT_EQ(strip.Packed().size(), 1320u);
}

// Two intervals 0..10 in 5 steps and 10..100 in 3: 8 entries valued 0, 2,
// .., 8 (labels "0.00" .. "8.00", the step 2 not above 2), 10, 40, 70
// (labels "10", "40", "70") and the terminator in place of 100; a zero-step
// interval keeps its boundary as an entry; requests past 256 entries refused.
TEST(GeoPalPatterns, PiecewiseRange) {
  QZ_GeoPal pal(0, 1, 2, 0, 240, 1, 1, 1, 1, 0);
  const double v[] = {0, 10, 100};
  const int steps[] = {5, 3};
  const int hues[] = {0, 120, 240};
  const double sat[] = {1, 1, 1}, bri[] = {1, 1, 1};
  ASSERT_EQ(pal.SetPiecewiseRange(v, steps, hues, sat, bri, 0, 2), 1);
  ASSERT_EQ(pal.GetColorCount(), 8);
  const double want[] = {0, 2, 4, 6, 8, 10, 40, 70};
  const char* labels[] = {"0.00", "2.00", "4.00", "6.00", "8.00", "10", "40", "70"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_DOUBLE_EQ(pal.GetValueTable()[i], want[i]);
    EXPECT_STREQ(pal.GetEntryName(i), labels[i]);
    EXPECT_EQ(pal.EntryOfNumber(i), i);
  }
  EXPECT_EQ(pal.GetValueTable()[8], 1e60);
  // Hue 0 + 120 * 2 / 5 = 48 in integers at entry 2: red with some green.
  EXPECT_EQ(pal.GetEntry(0).r, 255);
  EXPECT_EQ(pal.GetEntry(0).g, 0);
  EXPECT_EQ(pal.GetEntry(5).g, 255);  // hue 120

  const double v3[] = {0, 10, 10, 20};
  const int st3[] = {2, 0, 2};
  const int h3[] = {0, 60, 200, 240};
  const double s3[] = {1, 1, 1, 1}, b3[] = {1, 1, 1, 1};
  ASSERT_EQ(pal.SetPiecewiseRange(v3, st3, h3, s3, b3, 0, 3), 1);
  ASSERT_EQ(pal.GetColorCount(), 5);
  EXPECT_DOUBLE_EQ(pal.GetValueTable()[2], 10);  // the boundary entry of its own
  EXPECT_DOUBLE_EQ(pal.GetValueTable()[3], 10);  // the next interval's opening
  EXPECT_EQ(pal.GetValueTable()[5], 1e60);

  const int big[] = {200, 60};
  EXPECT_EQ(pal.SetPiecewiseRange(v, big, hues, sat, bri, 0, 2), 0);
  EXPECT_EQ(pal.GetColorCount(), 5);
  const int fits[] = {200, 55};
  EXPECT_EQ(pal.SetPiecewiseRange(v, fits, hues, sat, bri, 0, 2), 1);
  EXPECT_EQ(pal.GetColorCount(), 255);
}
