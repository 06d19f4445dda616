#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "core/Palette.h"
#include "draw_test_util.h"

using namespace platform;
using drawtest::At;

TEST(Palette, NewPaletteEndsInEveryForm) {
  QZ_Pal1C p;
  EXPECT_EQ(p.GetPaletteName(0), "0: jet");
  EXPECT_EQ(p.GetPaletteName(10), "10: jet)");
  EXPECT_EQ(p.GetPaletteName(19), "19: B-R-B-G-B(20 ranks)");
  // COLORREF: hue 20 at full saturation, then hue 240.
  EXPECT_EQ(p.ValueToColor(0, 1), HsvToColorRef(20, 1, 1));
  EXPECT_EQ(p.ValueToColor(0, 1), RGB(255, 85, 0));
  EXPECT_EQ(p.ValueToColor(1, 1), RGB(0, 0, 255));
  // The middle fades through white.
  EXPECT_EQ(p.ValueToColor(0.5, 1), RGB(255, 255, 255));
  // Bytes and doubles: the jet ramp, blue to red.
  unsigned char b[3];
  p.ValueToRGBBytes(0, b, 1);
  EXPECT_EQ((std::array<int, 3>{b[0], b[1], b[2]}), (std::array<int, 3>{0, 0, 255}));
  p.ValueToRGBBytes(1, b, 1);
  EXPECT_EQ((std::array<int, 3>{b[0], b[1], b[2]}), (std::array<int, 3>{255, 0, 0}));
  double d[3];
  p.ValueToRGBFloat(0.125, d, 0.5);  // G = 4t = 0.5, dimmed by half
  EXPECT_DOUBLE_EQ(d[1], 0.25);
  EXPECT_DOUBLE_EQ(d[2], 0.5);
  // OpenGL form keeps the two-hue rule.
  float f[3];
  p.ValueToGLColor(1.0f, f, 1.0f);
  EXPECT_FLOAT_EQ(f[2], 1.0f);
  EXPECT_FLOAT_EQ(f[0], 0.0f);
}

TEST(Palette, RangesPositionsAndQuantisation) {
  QZ_Pal1C p;
  p.Set(100, 200, 20, 240, 0);
  unsigned char b[3];
  p.ValueToRGBBytes(150, b, 1);
  EXPECT_EQ((std::array<int, 3>{b[0], b[1], b[2]}), (std::array<int, 3>{0, 255, 0}));
  p.Set(5, 5, 20, 240, 0);
  EXPECT_EQ(p.vmin, 4);
  EXPECT_EQ(p.vmax, 6);
  p.Set(10, 0, 20, 240, 0);  // reversed
  EXPECT_DOUBLE_EQ(p.Position(10), 0);
  EXPECT_DOUBLE_EQ(p.Position(0), 1);
  EXPECT_DOUBLE_EQ(p.Position(20), 0);  // clamped
  QZ_Pal1C r13, r3;
  r13.Set(0, 1, 20, 240, 13);
  r3.Set(0, 1, 20, 240, 3);
  EXPECT_EQ(r13.ValueToColor(0.049, 1), r13.ValueToColor(0, 1));
  EXPECT_NE(r13.ValueToColor(0.051, 1), r13.ValueToColor(0, 1));
  EXPECT_EQ(r13.ValueToColor(1, 1), r3.ValueToColor(1, 1));
  EXPECT_EQ(r13.ValueToColor(0, 1), r3.ValueToColor(0, 1));
}

// A value that is not a number (a NaN sample of a grid) is coloured as the
// low end of the range in every form, for every kind of ramp.
TEST(Palette, NotANumberTakesTheLowEnd) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int type : {0, 2, 6, 10, 16}) {
    SCOPED_TRACE(type);
    QZ_Pal1C p;
    p.Set(-100, 900, 20, 240, type);
    unsigned char low[3], got[3];
    p.ValueToRGBBytes(-100, low, 1);
    p.ValueToRGBBytes(nan, got, 1);
    EXPECT_EQ((std::array<int, 3>{got[0], got[1], got[2]}),
              (std::array<int, 3>{low[0], low[1], low[2]}));
    EXPECT_EQ(p.ValueToColor(nan, 1), p.ValueToColor(-100, 1));
    double lowD[3], gotD[3];
    p.ValueToRGBFloat(-100, lowD, 1);
    p.ValueToRGBFloat(nan, gotD, 1);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(gotD[k], lowD[k]);
  }
}

TEST(Palette, RulesAtNamedPoints) {
  struct Case {
    int type;
    double v;
    double h, s, val;
  };
  const Case cases[] = {
      {1, 0.5, 0, 0, 0.5},                           // grey
      {2, 0.5, 299, 0.25, 1},                        // purple, S = t^2
      {3, 0.5, 150, 1, 1},                           // rainbow step at the middle
      {3, 1.0, 290, 1, 1},     {4, 0.0, 5, 1.0, 1},  // 80 + 150 (0 - 0.5)
      {6, 0.375, 180, 0.5, 1}, {8, 0.2, 96, 0.5, 1},
      {9, 0.5, 140, 1, 0.8},   {-1, 0.25, 0, 0, 0.25},  // negative type: grey ramp
  };
  for (const Case& c : cases) {
    QZ_Pal1C p;
    p.Set(0, 1, 20, 240, c.type);
    double h, s, v;
    p.ValueToHSV(c.v, &h, &s, &v);
    EXPECT_NEAR(h, c.h, 1e-9) << c.type << " " << c.v;
    EXPECT_NEAR(s, c.s, 1e-9) << c.type << " " << c.v;
    EXPECT_NEAR(v, c.val, 1e-9) << c.type << " " << c.v;
  }
  QZ_Pal1C p2;
  p2.Set(0, 1, 60, 60, 2);
  double h, s, v;
  p2.ValueToHSV(0.7, &h, &s, &v);
  EXPECT_EQ(h, 60);
  // Palette 6 is the blue-yellow ramp in the COLORREF form.
  QZ_Pal1C by;
  by.Set(0, 1, 20, 240, 6);
  EXPECT_EQ(by.ValueToColor(0, 1), RGB(0, 0, 255));
  EXPECT_EQ(by.ValueToColor(1, 1), RGB(255, 255, 0));
  EXPECT_EQ(by.ValueToColor(0.5, 1), RGB(127, 127, 128));
}

TEST(Palette, HsvConversionsAndSectorEdges) {
  EXPECT_EQ(HsvToColorRef(360, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(HsvToColorRefD(120, 1, 1), RGB(0, 255, 0));
  EXPECT_EQ(HsvToColorRefD(240, 1, 1), RGB(0, 0, 255));
  EXPECT_EQ(HsvToColorRef(-10, 1, 1), 0u);  // outside the domain: black
  unsigned char b[3];
  HsvToBytes(420, 1, 1, b);  // 360 subtracted: hue 60, yellow
  EXPECT_EQ((std::array<int, 3>{b[0], b[1], b[2]}), (std::array<int, 3>{255, 255, 0}));
  HsvToBytes(-1, 1, 1, b);
  EXPECT_EQ((std::array<int, 3>{b[0], b[1], b[2]}), (std::array<int, 3>{0, 0, 0}));
  float f[3];
  HsvToRgbF(300, 1, 2, f);  // clamped to 0..1
  EXPECT_FLOAT_EQ(f[0], 1);
  EXPECT_FLOAT_EQ(f[1], 0);
  // Round trips of the sector corners and a few mixed colours.
  const int colours[][3] = {{255, 0, 0},     {255, 255, 0}, {0, 255, 0},    {0, 255, 255},
                            {0, 0, 255},     {255, 0, 255}, {200, 100, 50}, {10, 20, 250},
                            {128, 128, 128}, {0, 0, 0}};
  for (const auto& c : colours) {
    QZ_HSV hsv;
    RgbToHsv(c[0], c[1], c[2], hsv);
    int r, g, bb;
    HsvToRgb(hsv, &r, &g, &bb);
    EXPECT_NEAR(r, c[0], 1);
    EXPECT_NEAR(g, c[1], 1);
    EXPECT_NEAR(bb, c[2], 1);
  }
  QZ_HSV hsv;
  RgbToHsv(0, 0, 255, hsv);
  EXPECT_DOUBLE_EQ(hsv.h, 240);
  RgbToHsv(255, 0, 0, hsv);
  EXPECT_DOUBLE_EQ(hsv.h, 360);  // red maximal, green minimal: 5 + 1
  unsigned char rb[3];
  HsvToRgbBytes(hsv, rb);
  EXPECT_EQ(rb[0], 255);
}

TEST(Palette, ThreeChannelClampsAndWhiteAboveRange) {
  QZ_Pal3C p;
  p.Set(0, 10, 0, 0, 240, 0, 1, 0, 0, 1, 0, 1, 0, 0.2, 1);
  unsigned char a[3], b[3];
  p.ValuesToRGBBytes(5, 1, -3, a);  // third below its input min
  p.ValuesToRGBBytes(5, 1, 0, b);
  EXPECT_EQ(std::vector<int>(a, a + 3), std::vector<int>(b, b + 3));
  p.HueToRGBBytes(10.0001, a);
  EXPECT_EQ((std::array<int, 3>{a[0], a[1], a[2]}), (std::array<int, 3>{255, 255, 255}));
  p.HueToRGBBytes(10, a);  // exactly at the max: the last hue, 240
  EXPECT_EQ((std::array<int, 3>{a[0], a[1], a[2]}), (std::array<int, 3>{0, 0, 255}));
  // Hue from the first value, saturation from the second, full brightness.
  EXPECT_EQ(p.ValueToColor(5, 0), RGB(255, 255, 255));
  EXPECT_EQ(p.ValuesToColor(0, 1), RGB(255, 0, 0));
  QZ_Pal1C* base = &p;
  EXPECT_EQ(base->ValueToColor(0, 1), RGB(255, 0, 0));  // virtual dispatch
}

TEST(PaletteDraw, VerticalBarBandsAndReversedRange) {
  auto dc = drawtest::PixelsYUp(120, 300);
  QZ_Pal1C p;
  p.Set(0, 1, 20, 240, 0);
  EXPECT_EQ(p.DrawVerticalBar(*dc, 10, 150, 149, 20, 1), 1);  // bands of 2, 100 high
  EXPECT_FALSE(drawtest::IsWhite(At(*dc, 15, 51)));
  EXPECT_FALSE(drawtest::IsWhite(At(*dc, 15, 149)));
  EXPECT_TRUE(drawtest::IsWhite(At(*dc, 15, 48)));
  EXPECT_TRUE(drawtest::IsWhite(At(*dc, 15, 152)));
  EXPECT_EQ(At(*dc, 15, 51), p.ValueToColor(0, 1));  // the base is the low end
  EXPECT_EQ(dc->GetBkColor(), RGB(255, 255, 255));

  auto rev = drawtest::PixelsYUp(120, 300);
  QZ_Pal1C r;
  r.Set(10, 0, 20, 240, 0);
  r.DrawVerticalBar(*rev, 10, 150, 100, 20, 1);
  EXPECT_EQ(At(*rev, 15, 51), r.ValueToColor(0, 1));     // 0 at the base
  EXPECT_EQ(At(*rev, 15, 149), r.ValueToColor(9.8, 1));  // 10 towards the top
}

TEST(PaletteDraw, TriangleBandsTakeTheirColours) {
  QZ_Pal1C p;
  p.Set(0, 1, 20, 240, 3);
  const POINT tri[3] = {{10, 10}, {190, 10}, {100, 190}};
  struct Case {
    double v[3];
    double expectAtCentre;
  };
  const Case cases[] = {
      {{0.51, 0.51, 0.51}, 0.5125},  // one band, the one holding the value
      {{3, 4, 5}, 1.0},              // above the range: the colour of vmax
      {{-3, -4, -5}, 0.0},           // below: the colour of vmin
  };
  for (const Case& c : cases) {
    auto dc = drawtest::PixelsYUp(200, 200);
    p.FillTriangle(*dc, tri, c.v);
    EXPECT_EQ(At(*dc, 100, 70), p.ValueToColor(c.expectAtCentre, 1)) << c.v[0];
  }
  // Values -5, 0.5, -5: bands from 0 up to 0.5 towards the top corner.
  auto dc = drawtest::PixelsYUp(200, 200);
  const double v[3] = {-5, -5, 0.5};
  p.FillTriangle(*dc, tri, v);
  EXPECT_EQ(At(*dc, 100, 185), p.ValueToColor(0.4875, 1));
  EXPECT_EQ(At(*dc, 100, 15), p.ValueToColor(0.0125, 1));
  EXPECT_TRUE(drawtest::IsWhite(At(*dc, 5, 150)));  // outside the triangle
}

TEST(PaletteDraw, GridImageSkipsEmptyCellsAndSmooths) {
  QZ_Pal1C p;
  p.Set(0, 1, 20, 240, 3);
  float r0[2] = {0, 1}, r1[2] = {1, 0};
  float* grid[2] = {r0, r1};
  auto dc = drawtest::PixelsYUp(100, 100);
  p.DrawGridImage(*dc, 0, 100, 100, 100, grid, 2, 2, 0);
  // Row 0 is the lower half: its column 0 is empty, column 1 painted.
  EXPECT_TRUE(drawtest::IsWhite(At(*dc, 25, 25)));
  EXPECT_EQ(At(*dc, 75, 25), p.ValueToColor(1, 1));
  EXPECT_EQ(At(*dc, 25, 75), p.ValueToColor(1, 1));
  EXPECT_TRUE(drawtest::IsWhite(At(*dc, 75, 75)));

  // A smoothed constant grid paints the space between the cell centres in
  // the constant's colour.
  float c0[3] = {0.3f, 0.3f, 0.3f}, c1[3] = {0.3f, 0.3f, 0.3f}, c2[3] = {0.3f, 0.3f, 0.3f};
  float* g3[3] = {c0, c1, c2};
  auto sm = drawtest::PixelsYUp(90, 90);
  p.DrawGridImage(*sm, 0, 90, 90, 90, g3, 3, 3, 4);
  EXPECT_EQ(At(*sm, 45, 45), p.ValueToColor(0.3, 1));
  EXPECT_EQ(At(*sm, 20, 70), p.ValueToColor(0.3, 1));
  EXPECT_TRUE(drawtest::IsWhite(At(*sm, 5, 5)));  // outside the centres
}

namespace {
// Separate blobs of ink down one device column between two logical x.
int LabelRuns(const DC& dc, int fromX, int toX) {
  const QImage* img = dc.Image();
  const int x0 = dc.LPtoDP({fromX, 0}).x, x1 = dc.LPtoDP({toX, 0}).x;
  int runs = 0, gap = 99;
  for (int y = 0; y < img->height(); ++y) {
    bool ink = false;
    for (int x = x0; x < x1 && !ink; ++x) ink = (img->pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    if (ink && gap > 3) ++runs;
    gap = ink ? 0 : gap + 1;
  }
  return runs;
}
}  // namespace

TEST(PaletteDraw, VerticalBarLabelCountFollowsTheHeight) {
  struct Case {
    int height;
    int labels;
  };
  for (const Case c : {Case{3000, 3}, Case{3001, 5}, Case{5001, 11}}) {
    auto dc = drawtest::PixelsYUp(400, 5400);
    QZ_Pal1C p;
    p.DrawVerticalBar(*dc, 10, 5200, c.height, 50, 1);
    EXPECT_EQ(LabelRuns(*dc, 250, 400), c.labels) << c.height;
  }
}

TEST(PaletteDraw, HorizontalBarStartsOneBandRight) {
  auto dc = drawtest::PixelsYUp(1200, 300);
  QZ_Pal1C p;
  p.Set(0, 1, 20, 240, 3);
  EXPECT_EQ(p.DrawBar(*dc, 10, 100, 50, 1000, 0), 1);  // 500 bands of 2
  EXPECT_TRUE(drawtest::IsWhite(At(*dc, 11, 120)));
  EXPECT_EQ(At(*dc, 12, 120), p.ValueToColor(0, 1));
  EXPECT_EQ(At(*dc, 1010, 120), p.ValueToColor(0.998, 1));  // the last band ends at x + width + b
  EXPECT_EQ(dc->GetTextAlign(), TA_TOP | TA_CENTER);
}
