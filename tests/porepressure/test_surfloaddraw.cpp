// Drawing of surface-load cells: a 2 x 2 load painted into a memory bitmap
// (each wet cell in the palette colour of its depth, the dry one left out,
// outlines in the cell colour 0xAAAAFF) and the quadrilaterals of the 3-D
// view built as vertex and colour arrays.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdlib>

#include "core/Palette.h"
#include "platform/DC.h"
#include "porepressure/SurfaceLoad.h"

namespace {
void EnsureGui() {
  static int argc = 1;
  static char name[] = "test_porepressure";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// Degrees to metres on a plain grid, 1024 m per degree from (138, 36) (exact
// both ways for the cell positions here).
class PlainMapper : public QZ_LonLatMapper {
public:
  void ToMapXY(double lon, double lat, double& x, double& y) const override {
    x = (lon - 138) * 1024, y = (lat - 36) * 1024;
  }
  void ToLonLat(double x, double y, double& lon, double& lat) const override {
    lon = 138 + x / 1024, lat = 36 + y / 1024;
  }
};

// Cells of 1024 m centred at (+-512, +-512) m: depths 0.5, 2 and 5 m and one
// dry cell.
struct Fixture {
  PlainMapper mapper;
  QZ_SurfLoad load;
  QZ_Pal1C palette;
  Fixture() {
    const double cx[4] = {-512, 512, -512, 512}, cy[4] = {-512, -512, 512, 512};
    const float depth[4] = {0.5f, 2.0f, 5.0f, 3.0f};
    const int state[4] = {1, 1, 1, -1};
    for (int k = 0; k < 4; ++k) {
      QZ_SurfLoadCell c;
      mapper.ToLonLat(cx[k], cy[k], c.longitude, c.latitude);
      c.halfLength = c.halfWidth = 512;
      c.bottom = 100, c.top = 110, c.depth = depth[k], c.state = state[k];
      load.cells.push_back(c);
    }
    load.SetProjection(&mapper);
    palette.Set(0, 5, 20, 240, 2);
  }
};

COLORREF Pixel(const platform::DC& dc, int x, int y) {
  const QRgb p = dc.Image()->pixel(x, y);
  return platform::RGB(qRed(p), qGreen(p), qBlue(p));
}

TEST(SurfaceLoadDraw, CellsInTheColourOfTheirDepth) {
  EnsureGui();
  Fixture f;
  auto dc = platform::DC::CreateBitmap(40, 40);
  ASSERT_TRUE(dc);
  // 1/128 px per metre from the origin (20, 20): the cells cover 12..28.
  EXPECT_EQ(f.load.DrawCells(*dc, 20, 20, 1 / 128.0f, f.palette), 3);
  struct Case {
    int x, y;
    COLORREF want;
  } cases[] = {
      {16, 16, f.palette.ValueToColor(0.5, 1.0)},  // x -512, y -512
      {24, 16, f.palette.ValueToColor(2.0, 1.0)},  // x +512, y -512
      {16, 24, f.palette.ValueToColor(5.0, 1.0)},  // x -512, y +512
      {24, 24, platform::RGB(255, 255, 255)},      // the dry cell
      {5, 5, platform::RGB(255, 255, 255)},        // outside the load
      {12, 16, 0xAAAAFF},                          // the outer edges
      {16, 12, 0xAAAAFF},
  };
  for (const Case& c : cases) EXPECT_EQ(Pixel(*dc, c.x, c.y), c.want) << c.x << "," << c.y;
  // The three fill colours differ: the depth, not the cell, sets them.
  EXPECT_NE(cases[0].want, cases[1].want);
  EXPECT_NE(cases[1].want, cases[2].want);
  // Without a projection the cells have no place: nothing is drawn.
  QZ_SurfLoad unplaced;
  unplaced.cells = f.load.cells;
  EXPECT_EQ(unplaced.DrawCells(*dc, 20, 20, 1 / 128.0f, f.palette), 0);
}

TEST(SurfaceLoadDraw, QuadsAtTheWaterSurface) {
  Fixture f;
  f.load.cells[1].depth = 0;  // too shallow to draw
  QZ_SurfLoadQuads q;
  ASSERT_EQ(f.load.CellQuadsGL(f.palette, 1 / 1024.0f, 2.0f, q), 2);
  ASSERT_EQ(q.vertices.size(), 24u);
  ASSERT_EQ(q.colours.size(), 24u);
  // Cell 0: corners (-1024..0) m x (-1024..0) m times s, height
  // (bottom + depth) s v = 100.5 / 1024 x 2.
  const float h = 201 / 1024.0f;
  const float cell0[12] = {-1, -1, h, 0, -1, h, 0, 0, h, -1, 0, h};
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(q.vertices[k], cell0[k], 1e-6) << k;
  // Cell 2 (the third; the shallow second is left out): x -1..0, y 0..1.
  EXPECT_NEAR(q.vertices[12], -1, 1e-6);
  EXPECT_NEAR(q.vertices[13], 0, 1e-6);
  EXPECT_NEAR(q.vertices[14], 210 / 1024.0f, 1e-6);
  EXPECT_NEAR(q.vertices[19], 1, 1e-6);
  float want[3];
  f.palette.ValueToGLColor(0.5f, want, 1.0f);
  for (int v = 0; v < 4; ++v)
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(q.colours[3 * v + k], want[k]);
  f.palette.ValueToGLColor(5.0f, want, 1.0f);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(q.colours[12 + k], want[k]);
  // A cell excluded or dry is not drawn; no projection, no quads.
  f.load.cells[0].state = -2;
  EXPECT_EQ(f.load.CellQuadsGL(f.palette, 1 / 1024.0f, 1.0f, q), 1);
  QZ_SurfLoad unplaced;
  unplaced.cells = f.load.cells;
  EXPECT_EQ(unplaced.CellQuadsGL(f.palette, 1 / 1024.0f, 1.0f, q), 0);
  EXPECT_TRUE(q.vertices.empty());
}
}  // namespace
