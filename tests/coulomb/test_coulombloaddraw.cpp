// The surface loads of the plan view: every visible load draws its cells in
// the "WH, m" palette over 0 .. 20 x the slip maximum, and the palette's bar
// stands beside the map once a load was drawn.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <memory>

#include "core/Palette.h"
#include "coulomb/Coulomb.h"
#include "platform/DC.h"
#include "porepressure/SurfaceLoad.h"

namespace {
void EnsureGui() {
  static int argc = 1;
  static char name[] = "test_coulomb";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// 1024 m per degree from (138, 36): exact both ways.
class PlainMapper : public QZ_LonLatMapper {
public:
  void ToMapXY(double lon, double lat, double& x, double& y) const override {
    x = (lon - 138) * 1024, y = (lat - 36) * 1024;
  }
  void ToLonLat(double x, double y, double& lon, double& lat) const override {
    lon = 138 + x / 1024, lat = 36 + y / 1024;
  }
};

COLORREF Pixel(const platform::DC& dc, int x, int y) {
  const QRgb p = dc.Image()->pixel(x, y);
  return platform::RGB(qRed(p), qGreen(p), qBlue(p));
}

TEST(CoulombLoadDraw, VisibleLoadsAndTheirColourBar) {
  EnsureGui();
  PlainMapper mapper;
  QZ_Coulomb c;
  c.projection = &mapper;
  auto load = std::make_unique<QZ_SurfLoad>();
  const double cx[2] = {-512, 512};
  const float depth[2] = {4.0f, 16.0f};
  for (int k = 0; k < 2; ++k) {
    QZ_SurfLoadCell cell;
    mapper.ToLonLat(cx[k], -512, cell.longitude, cell.latitude);
    cell.halfLength = cell.halfWidth = 512;
    cell.bottom = 0, cell.top = 0, cell.depth = depth[k];
    load->cells.push_back(cell);
  }
  c.surfaceLoads.push_back(std::move(load));
  QZ_Pal1C wh;  // the colours the plan view gives water heights
  wh.Set(0, 20, 20, 240, 2);

  auto dc = platform::DC::CreateBitmap(420, 1200);
  ASSERT_TRUE(dc);
  // Slip maximum 1: water heights 0 .. 20 m. The bar of the one load drawn
  // stands at (right + 500, top - 9000): x 100..400, y 100..1100 here.
  EXPECT_EQ(c.DrawSurfaceLoads(*dc, 20, 20, 1 / 128.0f, 1.0f, -400, 10100), 1);
  EXPECT_EQ(Pixel(*dc, 16, 16), wh.ValueToColor(4.0, 1.0));
  EXPECT_EQ(Pixel(*dc, 24, 16), wh.ValueToColor(16.0, 1.0));
  EXPECT_NE(Pixel(*dc, 16, 16), Pixel(*dc, 24, 16));
  EXPECT_EQ(Pixel(*dc, 250, 110), wh.ValueToColor(0.0, 1.0));      // first band
  EXPECT_EQ(Pixel(*dc, 250, 1090), wh.ValueToColor(19.6, 1.0));    // last band
  EXPECT_EQ(Pixel(*dc, 250, 1150), platform::RGB(255, 255, 255));  // below the bar

  // A hidden load draws nothing and brings no bar.
  c.surfaceLoads[0]->visible = 0;
  auto dc2 = platform::DC::CreateBitmap(420, 1200);
  EXPECT_EQ(c.DrawSurfaceLoads(*dc2, 20, 20, 1 / 128.0f, 1.0f, -400, 10100), 0);
  EXPECT_EQ(Pixel(*dc2, 16, 16), platform::RGB(255, 255, 255));
  EXPECT_EQ(Pixel(*dc2, 250, 110), platform::RGB(255, 255, 255));
}
}  // namespace

namespace {
TEST(CoulombLoadDraw, ThreeDViewQuadsInTheDisplacementPalette) {
  PlainMapper mapper;
  QZ_Coulomb c;
  c.projection = &mapper;
  for (int k = 0; k < 3; ++k) {
    auto load = std::make_unique<QZ_SurfLoad>();
    QZ_SurfLoadCell cell;
    mapper.ToLonLat(1024.0 * k, 0, cell.longitude, cell.latitude);
    cell.halfLength = cell.halfWidth = 512;
    cell.bottom = 10, cell.top = 10, cell.depth = 2.0f + k;
    load->cells.push_back(cell);
    load->active = k != 1;   // the second is drawn but is no source
    load->visible = k != 2;  // the third is hidden
    c.surfaceLoads.push_back(std::move(load));
  }
  QZ_Pal1C palette;
  std::vector<QZ_SurfLoadQuads> quads;
  // Displacement scale 0.5: the loads are coloured over -10 .. 10.
  EXPECT_EQ(c.DrawSurfaceLoadsGL(palette, 1 / 1024.0f, 0.5f, 1.0f, &quads), 1);
  ASSERT_EQ(quads.size(), 2u);
  QZ_Pal1C wanted;
  wanted.Set(-10, 10, 20, 240, 2);
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(quads[k].Count(), 1);
    float rgb[3];
    wanted.ValueToGLColor(2.0f + k, rgb, 1.0f);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(quads[k].colours[i], rgb[i]);
    EXPECT_FLOAT_EQ(quads[k].vertices[0], k - 0.5f);  // x from the cell's west edge
    EXPECT_FLOAT_EQ(quads[k].vertices[2], (12.0f + k) / 1024.0f);
  }
  // The palette is left at the displacement range.
  EXPECT_DOUBLE_EQ(palette.vmin, 0);
  EXPECT_DOUBLE_EQ(palette.vmax, 0.5);
}
}  // namespace
