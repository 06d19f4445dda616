// Patch drawing on a bitmap: sources filled in their slip colour, receivers
// outlined only, short patches without border, divided patches through their
// sub-patches, and receiver arrows of fixed length.
#include <gtest/gtest.h>

#include <cmath>

#include "../core/draw_test_util.h"
#include "core/Palette.h"
#include "faults/FaultPatch.h"

namespace {
constexpr double kPi = 3.141592653589793;
using drawtest::At;

QZ_FaultPatch Source(float amount) {
  QZ_FaultPatch p;
  p.SetGeometry(kPi / 2, kPi / 6, kPi / 2, 0, 0, -6000, 20000, 12000, amount);
  p.isSource = 1;
  return p;
}

int CountColour(const platform::DC& dc, platform::COLORREF c) {
  const QImage* img = dc.Image();
  int n = 0;
  for (int y = 0; y < img->height(); ++y)
    for (int x = 0; x < img->width(); ++x) {
      const QRgb q = img->pixel(x, y);
      n += platform::RGB(qRed(q), qGreen(q), qBlue(q)) == c;
    }
  return n;
}

TEST(FaultDraw, MapViewFillsSourcesAndOutlinesReceivers) {
  QZ_Pal1C pal;
  pal.Set(0, 2, 20, 240, 0);
  const platform::COLORREF red = platform::RGB(255, 0, 0);
  {
    auto dc = drawtest::PixelsYUp(1600, 1600);
    const QZ_FaultPatch p = Source(1.0f);
    p.DrawOnMap(*dc, 800, 800, 0.05, 100, pal, 2);
    EXPECT_EQ(At(*dc, 800, 800), p.SlipColour(pal));
    EXPECT_GT(CountColour(*dc, red), 0);  // border and thick top edge
  }
  {
    auto dc = drawtest::PixelsYUp(1600, 1600);
    QZ_FaultPatch p = Source(1.0f);
    p.isSource = 0;
    p.isReceiver = 1;
    p.DrawOnMap(*dc, 800, 800, 0.05, 100, pal, 2);
    EXPECT_TRUE(drawtest::IsWhite(At(*dc, 800, 800)));
    EXPECT_GT(CountColour(*dc, red), 0);
    // Its arrow has the same length whatever the slip.
    auto a = drawtest::PixelsYUp(1600, 1600), b = drawtest::PixelsYUp(1600, 1600);
    p.DrawOnMap(*a, 800, 800, 0.05, 100, pal, 1);
    p.slip.amount = 5;
    p.DrawOnMap(*b, 800, 800, 0.05, 100, pal, 1);
    EXPECT_EQ(drawtest::InkCount(*a), drawtest::InkCount(*b));
  }
  {
    auto dc = drawtest::PixelsYUp(400, 400);  // 200 device units long: no border
    const QZ_FaultPatch p = Source(1.0f);
    p.DrawOnMap(*dc, 200, 200, 0.01, 100, pal, 2);
    EXPECT_EQ(At(*dc, 200, 200), p.SlipColour(pal));
    EXPECT_EQ(CountColour(*dc, red), 0);
  }
}

TEST(FaultDraw, DividedPatchDrawsItsSubPatchesOnly) {
  QZ_Pal1C pal;
  pal.Set(0, 2, 20, 240, 0);
  QZ_FaultPatch p = Source(1.0f);
  p.SetTaperedSlip3();
  auto dc = drawtest::PixelsYUp(1600, 1600);
  p.DrawOnMap(*dc, 800, 800, 0.05, 100, pal, 2);
  for (int i = 0; i < 9; ++i) {
    const QZ_FaultPatch& s = *p.SubPatch(i);
    EXPECT_EQ(At(*dc, static_cast<int>(800 + 0.05 * s.centre.x),
                 static_cast<int>(800 + 0.05 * s.centre.y)),
              s.SlipColour(pal))
        << i;
  }
  // With marks asked for, each sub-patch carries its own.
  auto marked = drawtest::PixelsYUp(1600, 1600);
  p.DrawOnMap(*marked, 800, 800, 0.05, 100, pal, 3);
  EXPECT_EQ(At(*marked, static_cast<int>(800 + 0.05 * p.SubPatch(0)->centre.x) + 25,
               static_cast<int>(800 + 0.05 * p.SubPatch(0)->centre.y)),
            platform::RGB(221, 221, 255));
  // Face-on, the sub-patches tile the rectangle below the top edge.
  auto face = drawtest::PixelsYUp(1600, 1600);
  p.DrawInPlane(*face, 100, 1500, 0.05, 100, pal, 2);
  EXPECT_EQ(At(*face, 100 + 500, 1500 - 300), p.SubPatch(4)->SlipColour(pal));
  EXPECT_EQ(At(*face, 100 + 100, 1500 - 40), p.SubPatch(0)->SlipColour(pal));
}

}  // namespace

namespace {
TEST(FaultDraw, ProfileTraceAndSlabTicks) {
  QZ_GeoProfile p;
  p.xy1 = {-5000, 0};
  p.xy2 = {5000, 0};
  p.halfThickness = 2000;
  p.dip = static_cast<float>(kPi / 2);
  p.UpdateGeometry(nullptr);
  auto plain = drawtest::PixelsYUp(1000, 1000), ticks = drawtest::PixelsYUp(1000, 1000);
  p.DrawTrace(*plain, 500, 500, 0.05, 0);
  p.DrawTrace(*ticks, 500, 500, 0.05, 2);
  EXPECT_FALSE(drawtest::IsWhite(At(*plain, 500, 500)));  // the trace
  EXPECT_TRUE(drawtest::IsWhite(At(*plain, 250, 580)));
  EXPECT_FALSE(drawtest::IsWhite(At(*ticks, 250, 580)));  // a tick across end 1, 100 units up
}
}  // namespace
