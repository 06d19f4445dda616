#include <gtest/gtest.h>

#include "core/DataVar.h"
#include "draw_test_util.h"

using namespace platform;
using drawtest::At;

TEST(DataVarDraw, SeriesLandsOnItsValuesAndSecondSeriesInverseColour) {
  // A rising line 0..9 over ten samples in a 1000 x 900 frame, one unit per pixel.
  double v[10], v2[10];
  for (int i = 0; i < 10; ++i) {
    v[i] = i;
    v2[i] = 9 - i;
  }
  QZ_Var1D s;
  s.SetSeries("slip", "m", v, v2, 10, 0, 0, 0);
  auto dc = drawtest::PixelsYUp(1200, 1100);
  s.Draw(*dc, 100, 100, 1000, 900, 0, 9, 0, 0, 0, RGB(255, 0, 0), 0, "");
  // Sample i at (100 + 100 i, 100 + 100 i): the pen is 20 units wide.
  EXPECT_EQ(At(*dc, 400, 400), RGB(255, 0, 0));
  EXPECT_EQ(At(*dc, 150, 950), RGB(0, 255, 255));  // second series in 0xFFFFFF - colour
  EXPECT_TRUE(drawtest::IsWhite(At(*dc, 400, 550)));
  // Axes: bit 1 along the bottom edge.
  auto ax = drawtest::PixelsYUp(1200, 1100);
  s.Draw(*ax, 100, 100, 1000, 900, 0, 9, 0, 0, 0, RGB(255, 0, 0), 1, "index");
  EXPECT_FALSE(drawtest::IsWhite(At(*ax, 600, 100)));
  EXPECT_FALSE(drawtest::IsWhite(At(*ax, 600, 40)));  // tick below the edge
}

TEST(DataVarDraw, AgainstNeedsEqualCounts) {
  double a[4] = {0, 1, 2, 3}, b[3] = {0, 1, 2}, c[4] = {3, 2, 1, 0};
  QZ_Var1D x, y, z;
  x.SetSeries("x", "km", a, nullptr, 4, 0, 0, 0);
  y.SetSeries("y", "km", b, nullptr, 3, 0, 0, 0);
  z.SetSeries("z", "km", c, nullptr, 4, 0, 0, 0);
  auto dc = drawtest::PixelsYUp(500, 500);
  x.DrawAgainst(*dc, 100, 400, 300, 300, &y, 0, 15);
  EXPECT_EQ(drawtest::InkCount(*dc), 0);
  x.DrawAgainst(*dc, 100, 400, 300, 300, &z, RGB(0, 0, 255), 0);
  // x 0 with z 3 is the upper-left corner of the frame, x 3 with z 0 the lower-right.
  EXPECT_EQ(At(*dc, 110, 390), RGB(0, 0, 255));
  EXPECT_EQ(At(*dc, 390, 110), RGB(0, 0, 255));
  EXPECT_TRUE(drawtest::IsWhite(At(*dc, 390, 390)));
}
