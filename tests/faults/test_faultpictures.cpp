// Fault pictures checked against hand-computed geometry: the OpenGL vertex
// arrays of a patch at its corners, the outline of a patch on a bitmap,
// the top-water curve and the depth ticks of a section, and curved faults
// drawn through their cells.
#include <gtest/gtest.h>

#include <cmath>

#include "../core/draw_test_util.h"
#include "core/Palette.h"
#include "faults/FaultCurved.h"
#include "maplayers/GeoProj.h"

namespace {
constexpr double kPicturesPi = 3.141592653589793;
using drawtest::At;
const platform::COLORREF kRed = platform::RGB(255, 0, 0);

// Strike east (end 1 west), dip 30 degrees to the south, centre at 6 km
// depth, 20 km long and 12 km wide: the top edge lies at y = +6000 cos 30,
// z = -3000 and the bottom edge at y = -6000 cos 30, z = -9000.
QZ_FaultPatch EastStriking(float amount) {
  QZ_FaultPatch p;
  p.SetGeometry(kPicturesPi / 2, kPicturesPi / 6, kPicturesPi / 2, 0, 0, -6000, 20000, 12000,
                amount);
  p.isSource = 1;
  return p;
}
const double kHy = 6000 * std::cos(kPicturesPi / 6);

int RedIn(const platform::DC& dc, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += At(dc, x, y) == kRed;
  return n;
}

TEST(FaultPictures, GLArraysOfAPatchAreItsCorners) {
  QZ_Pal1C pal;
  pal.Set(0, 2, 20, 240, 0);
  const double s = 0.5, vf = 2, tx = 10, ty = 20, tz = 30;
  const double corners[4][3] = {{-10000, -kHy, -9000},  // below end 1
                                {10000, -kHy, -9000},   // below end 2
                                {10000, kHy, -3000},    // end 2
                                {-10000, kHy, -3000}};  // end 1
  struct Case {
    const char* what;
    int source;
    float rgb[3];
  };
  float srcRgb[3];
  pal.ValueToGLColor(1.0f, srcRgb, 0.9f);
  const Case cases[] = {{"source", 1, {srcRgb[0], srcRgb[1], srcRgb[2]}},
                        {"receiver", 0, {0.6f, 0.5f, 0.5f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QZ_FaultPatch p = EastStriking(1.0f);
    p.isSource = c.source;
    QZ_GLBatch b;
    p.GLPatch(b, s, vf, tx, ty, tz, pal, 1000);
    ASSERT_GE(b.size(), 1u);
    ASSERT_EQ(b[0].kind, QZ_GLKind::Quads);
    ASSERT_EQ(b[0].VertexCount(), 4);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(b[0].xyz[3 * k], tx + s * corners[k][0], 1e-2) << k;
      EXPECT_NEAR(b[0].xyz[3 * k + 1], ty + s * corners[k][1], 1e-2) << k;
      EXPECT_NEAR(b[0].xyz[3 * k + 2], tz + s * vf * corners[k][2], 1e-2) << k;
    }
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(b[0].rgb[k], c.rgb[k]);
    // The map form takes the projection's vertical factor.
    QZ_GeoProj proj(138, 36);
    proj.zScale = 2;
    QZ_GLBatch m;
    p.GLInMap(m, &proj, s, tx, ty, tz, pal, 1000);
    ASSERT_EQ(m.size(), b.size());
    EXPECT_EQ(m[0].xyz, b[0].xyz);
  }
  // The slip arrow of a reverse source points up dip (north and up) from
  // just off the hanging wall side of the centre.
  QZ_FaultPatch p = EastStriking(1.0f);
  QZ_GLBatch b;
  p.GLPatch(b, 1, 1, 0, 0, 0, pal, 1000);
  ASSERT_EQ(b.size(), 2u);
  ASSERT_EQ(b[1].VertexCount(), 2);
  EXPECT_GT(b[1].xyz[4] - b[1].xyz[1], 300);  // y: 1000 * 0.5 * cos 30 = 433
  EXPECT_GT(b[1].xyz[5] - b[1].xyz[2], 200);  // z: 1000 * 0.5 * sin 30 = 250
  EXPECT_NEAR(b[1].xyz[0], 0, 1e-6);
}

TEST(FaultPictures, GLFrameOfChainedPatchesAndOpenings) {
  QZ_FaultPatch a = EastStriking(1.0f), b = EastStriking(1.0f);
  QZ_GLBatch lone, first;
  a.GLFrame(lone, 1, 1, 0, 0, 0);
  ASSERT_EQ(lone.size(), 1u);
  EXPECT_EQ(lone[0].VertexCount(), 8);  // four edges
  a.nextPatch = &b;
  b.prevPatch = &a;
  a.GLFrame(first, 1, 1, 0, 0, 0);
  EXPECT_EQ(first[0].VertexCount(), 6);  // no edge at the joint (end 2)
  for (int k = 0; k < 6; k += 2)
    EXPECT_FALSE(first[0].xyz[3 * k] > 9999 && first[0].xyz[3 * k + 3] > 9999) << k;
  // Zero opening draws nothing of its own; an opened sub-patch still shows.
  QZ_Pal1C pal;
  QZ_FaultPatch c = EastStriking(1.0f);
  QZ_GLBatch none;
  c.GLOpening(none, 1, 1, pal, 1);
  EXPECT_TRUE(none.empty());
  c.SetTaperedSlip3();
  c.SubPatch(4)->slip.opening = 0.5;
  QZ_GLBatch sub;
  c.GLOpening(sub, 1, 1, pal, 1);
  ASSERT_FALSE(sub.empty());
  EXPECT_EQ(sub[0].kind, QZ_GLKind::LineLoop);
  EXPECT_NEAR(sub[0].xyz[3 * 3 + 1], c.SubPatch(4)->xy1.y, 1e-6);
}

TEST(FaultPictures, PatchOutlineOnABitmap) {
  QZ_Pal1C pal;
  pal.Set(0, 2, 20, 240, 0);
  QZ_FaultPatch p = EastStriking(1.0f);
  p.isSource = 0;
  p.isReceiver = 1;
  auto dc = drawtest::PixelsYUp(1600, 1600);
  const double s = 0.05;  // 1000 units long: thick top edge
  p.DrawPatchOnMap(*dc, 800, 800, s, 100, pal, 0);
  const int top = static_cast<int>(800 + s * kHy), bottom = static_cast<int>(800 - s * kHy);
  const int west = 800 - 500, east = 800 + 500;
  EXPECT_EQ(At(*dc, 800, top), kRed);  // solid top edge
  EXPECT_EQ(RedIn(*dc, 700, top + 14, 900, top + 40), 0);
  EXPECT_GT(RedIn(*dc, 500, bottom - 3, 1100, bottom + 3), 100);  // dotted bottom edge
  EXPECT_GT(RedIn(*dc, west - 3, 600, west + 3, 1000), 50);       // dotted sides
  EXPECT_GT(RedIn(*dc, east - 3, 600, east + 3, 1000), 50);
  EXPECT_EQ(RedIn(*dc, 600, 600, 1000, 1000), 0);     // hollow inside
  EXPECT_EQ(RedIn(*dc, 0, 1, 1599, bottom - 12), 0);  // nothing beyond
}

TEST(FaultPictures, SectionShowsTopWaterAndDepthTicks) {
  QZ_Pal1C pal;
  pal.Set(0, 1, 20, 240, 0);
  // Top water 100 m deep in the middle of a 20 km patch, none at its ends.
  QZ_FaultPatch p = EastStriking(1.0f);
  p.waterDistance = {0, 10000, 20000};
  p.waterDepth = {0, 100, 0};
  p.waterCount = 3;
  auto dc = drawtest::PixelsYUp(3000, 3000);
  const double s = 0.1;
  p.DrawSection(*dc, 500, 1500, s, 1, nullptr, 11, 5, pal, 0, 0);
  const platform::COLORREF blue = platform::RGB(0, 0, 255);
  EXPECT_EQ(At(*dc, 500 + 1000, 1500 + 200 + 1000), blue);  // 100 m at 10 km
  EXPECT_EQ(At(*dc, 500 + 500, 1500 + 200 + 500), blue);    // 50 m at 5 km
  EXPECT_NE(At(*dc, 500 + 1000, 1500 + 200), blue);
  // Outline: top edge at y0, bottom edge the width (12 km) below.
  EXPECT_FALSE(drawtest::IsWhite(At(*dc, 1000, 1500)));
  EXPECT_FALSE(drawtest::IsWhite(At(*dc, 1000, 1500 - 1200)));
  EXPECT_TRUE(drawtest::IsWhite(At(*dc, 1000, 1500 - 600)));

  // A plane curved fault dipping 30 degrees from the surface: its depth
  // ticks are 2 km apart and the 2 km level crosses at 4 km down the dip.
  QZ_FaultCurved c;
  c.xy1 = {0, 0};
  c.xy2 = {20000, 0};
  c.topZ = 0;
  c.bottomZ = -6000;
  c.dip = static_cast<float>(kPicturesPi / 6);
  c.d0 = 0;
  c.UpdateFault(1);
  ASSERT_NEAR(c.width, 12000, 1);
  auto sec = drawtest::PixelsYUp(3000, 3000);
  c.DrawSection(*sec, 500, 2000, s, 1, nullptr, 11, 11, pal, 0, 2);
  const int xr = 500 + 2000;
  for (double arc : {0.0, 4000.0, 8000.0}) {
    const int y = static_cast<int>(2000 - s * arc);
    int ink = 0;  // the tick, within one walking step (240 m) of the level
    for (int dy = -26; dy <= 2; ++dy) ink += !drawtest::IsWhite(At(*sec, xr + 100, y + dy));
    EXPECT_GT(ink, 0) << arc;
  }
  EXPECT_TRUE(drawtest::IsWhite(At(*sec, xr + 100, static_cast<int>(2000 - s * 2000))));
  EXPECT_TRUE(drawtest::IsWhite(At(*sec, xr + 100, static_cast<int>(2000 - s * 6000))));
}

TEST(FaultPictures, CurvedFaultsDrawThroughTheirCells) {
  QZ_Pal1C pal;
  pal.Set(0, 2, 20, 240, 0);
  QZ_FaultCurved listric;
  QZ_FaultCurved_2Dip twoDip;
  for (QZ_FaultCurved* f : {&listric, static_cast<QZ_FaultCurved*>(&twoDip)}) {
    f->xy1 = {0, 0};
    f->xy2 = {10000, 0};
    f->topZ = 0;
    f->bottomZ = -5000;
    f->dip = static_cast<float>(kPicturesPi / 3);
    f->isSource = 1;
    f->slip = {kPicturesPi / 2, 1.0, 0, 0};
  }
  twoDip.dipLower = static_cast<float>(kPicturesPi / 4);
  for (QZ_FaultCurved* f : {&listric, static_cast<QZ_FaultCurved*>(&twoDip)}) {
    f->UpdateFault(0);
    f->MakeNodeGrid(3, 3);  // 2 x 2 cells
    ASSERT_EQ(f->cells.size(), 4u);
    f->cells[0].slip.amount = 2;  // table row 0, column 0
    // Face-on, cell row 0 is the bottom band of a listric fault and the top
    // band of a two-dip fault (whose table rows run from the top).
    auto dc = drawtest::PixelsYUp(2000, 2000);
    const double s = 0.1;
    f->DrawCellsInPlane(*dc, 200, 1800, s, 1, pal);
    const int h = static_cast<int>(s * f->width);
    const int lowBand = 1800 - h + h / 4, highBand = 1800 - h / 4;
    const bool topFirst = f == &twoDip;
    EXPECT_EQ(At(*dc, 200 + 100, topFirst ? highBand : lowBand), pal.ValueToColor(2.0, 1.0));
    EXPECT_EQ(At(*dc, 200 + 100, topFirst ? lowBand : highBand), pal.ValueToColor(1.0, 1.0));
    // On the map every cell is a polygon through its nodes, filled with its
    // slip colour.
    auto map = drawtest::PixelsYUp(2000, 2000);
    f->DrawOnMap(*map, 200, 1800, s, 100, pal, 2);
    const QZ_FaultCell& c0 = f->cells[0];
    const QZ_FaultCell& c3 = f->cells[3];
    EXPECT_EQ(At(*map, static_cast<int>(200 + s * c0.centre.x) - 60,
                 static_cast<int>(1800 + s * c0.centre.y)),
              pal.ValueToColor(2.0, 1.0));
    EXPECT_EQ(At(*map, static_cast<int>(200 + s * c3.centre.x) + 60,
                 static_cast<int>(1800 + s * c3.centre.y)),
              pal.ValueToColor(1.0, 1.0));
    // In 3-D: one quad per slipping cell through its nodes, then the node
    // lines, the slip arrows; the frame follows the outer node rows.
    QZ_GLBatch b;
    f->GLInMap(b, nullptr, 1, 0, 0, 0, pal, 100);
    ASSERT_EQ(b.size(), 4u + 3 + 3 + 1);
    EXPECT_EQ(b[0].kind, QZ_GLKind::Quads);
    EXPECT_FLOAT_EQ(static_cast<float>(b[0].xyz[0]), f->grid.At(0, 0, 0));
    EXPECT_FLOAT_EQ(static_cast<float>(b[0].xyz[2]), f->grid.At(2, 0, 0));
    EXPECT_FLOAT_EQ(static_cast<float>(b[0].xyz[3 * 2 + 2]), f->grid.At(2, 1, 1));
    EXPECT_EQ(b.back().VertexCount(), 8);
    QZ_GLBatch frame;
    f->GLFrame(frame, 1, 1, 0, 0, 0);
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_FLOAT_EQ(frame[0].rgb[0], 1.0f);
    EXPECT_EQ(frame[0].VertexCount(), 3);
  }
}

}  // namespace

namespace {
// A lake over x in [x0, x1] (map metres), depth rising by 1 m per 100 m from
// its west shore, base 50 m below the surface.
class Lake : public QZ_WetCellSource {
public:
  Lake(double a, double b) : x0(a), x1(b) {}
  void PrepareAt(double t) override { time = t; }
  bool WetCellAt(double x, double, double z, float& base, float& depth) override {
    if (x < x0 || x > x1 || std::fabs(z) > 5) return false;
    base = -50;
    depth = static_cast<float>((x - x0) / 100 * (time > 10 ? 2 : 1));
    return true;
  }
  double x0, x1, time = 0;
};

TEST(FaultPictures, TopWaterFromSurfaceLoads) {
  QZ_FaultPatch p;
  p.SetGeometry(kPicturesPi / 2, kPicturesPi / 4, 0, 5000, 0, -5000, 10000, 8000, 1);
  ASSERT_NEAR(p.xy1.x, 0, 1e-6);  // top edge from x = 0 to 10 km at y = 4 km ...
  p.topZ = 0;                     // ... and at the surface
  struct Case {
    double x0, x1, time;
    int count;
    float firstDistance, lastDepth;
  };
  const Case cases[] = {
      {2500, 4500, 0, 4, 2000, 0},   // wet at 3 and 4 km, dry 2 and 5 km added
      {2500, 4500, 20, 4, 2000, 0},  // a later time deepens the water
      {-100, 20000, 0, 11, 0, 101},  // wet all along: no dry sample to add
      {3100, 3900, 0, 0, 0, 0},      // a single wet sample gives no profile
      {20000, 30000, 0, 0, 0, 0},    // dry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << " " << c.x1 << " " << c.time);
    Lake lake(c.x0, c.x1);
    EXPECT_EQ(p.TopWaterFromLoads({&lake, nullptr}, 1000, 0, c.time), c.count);
    EXPECT_EQ(p.waterCount, c.count);
    ASSERT_EQ(p.waterDepth.size(), static_cast<size_t>(c.count));
    if (c.count == 0) continue;
    EXPECT_FLOAT_EQ(p.waterDistance[0], c.firstDistance);
    EXPECT_FLOAT_EQ(p.waterDepth.back(), c.lastDepth);
    EXPECT_FLOAT_EQ(p.waterBase[1], -50);
  }
  Lake late(2500, 4500);
  p.TopWaterFromLoads({&late}, 1000, 0, 20);
  EXPECT_FLOAT_EQ(p.waterDepth[2], 2 * 15);             // 4 km: 1.5 km from the shore
  EXPECT_EQ(p.TopWaterFromLoads({&late}, 0, 0, 0), 0);  // no step, no profile
}
}  // namespace
