// Drawings and profiles of a CT volume on a bitmap in the views' y-up
// mapping: slice colours, the drawings' extents, profiles through a ramp.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <memory>
#include <set>

#include "../core/draw_test_util.h"
#include "core/MultiVar.h"
#include "numerics/Var1DEx.h"
#include "numerics/Wavelet.h"
#include "platform/DC.h"
#include "tomography/CtVolume.h"

namespace ct_draw_test {

using platform::DC;

// nx x ny x nz voxels of 1000 um; values from f(x, y, z).
template <class F>
void Fill(QZ_Mat3D& m, int nx, int ny, int nz, F f, float d = 1000) {
  QZ_Mat3DHeader h;
  h.tag1 = 20;
  h.tag2 = 37;
  h.version = 3;
  h.nx = std::int16_t(nx);
  h.ny = std::int16_t(ny);
  h.nz = std::int16_t(nz);
  h.dx = h.dy = h.dz = d;
  ASSERT_EQ(m.Allocate(h), 1);
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) m.voxels[z][y][x] = f(x, y, z);
  m.SetUpAfterLoad();
}

// A bitmap of w x h pixels showing logical x 0..lw and y 0..-lh (y up, the
// views' anchor at the top left), 100 logical units per pixel.
std::unique_ptr<DC> Canvas(int w, int h) {
  drawtest::EnsureGui();
  auto dc = DC::CreateBitmap(w, h);
  dc->SetMapMode(platform::MM_ANISOTROPIC);
  dc->SetWindowExt(100, 100);
  dc->SetViewportExt(1, -1);
  dc->SetViewportOrg(0, 0);
  return dc;
}

// Non-white pixels outside the device box [x0, x1) x [y0, y1).
int InkOutside(const DC& dc, int x0, int y0, int x1, int y1) {
  const QImage* img = dc.Image();
  int n = 0;
  for (int y = 0; y < img->height(); ++y)
    for (int x = 0; x < img->width(); ++x)
      if ((img->pixel(x, y) & 0xFFFFFF) != 0xFFFFFF && (x < x0 || x >= x1 || y < y0 || y >= y1)) ++n;
  return n;
}

TEST(CtDraw, SliceOfATwoValuedVolumeShowsThePalettesTwoColours) {
  QZ_Mat3D m;
  Fill(m, 8, 8, 4, [](int x, int, int) { return std::uint16_t(x < 4 ? 2900 : 3900); });
  m.displayMode = QZ_Mat3D::kModeXY;
  int w, h;
  m.GetDrawingSize(&w, &h);
  EXPECT_EQ(w, 15000);  // the largest extent is drawn 15000 units long
  EXPECT_EQ(h, 15000);
  auto dc = Canvas(300, 200);
  m.Draw(*dc, 500, -500);
  const QImage* img = dc->Image();
  std::set<unsigned> colours;
  for (int y = 10; y < 150; ++y)
    for (int x = 10; x < 150; ++x) colours.insert(img->pixel(x, y) & 0xFFFFFF);
  const auto want = [&](double v) {
    const platform::COLORREF c = m.palette.ValueToColor(v, 1.0);
    return unsigned(platform::GetRValue(c) << 16 | platform::GetGValue(c) << 8 |
                    platform::GetBValue(c));
  };
  EXPECT_EQ(colours, (std::set<unsigned>{want(2900), want(3900)}));
  EXPECT_EQ(img->pixel(20, 80) & 0xFFFFFF, want(2900));  // left half: x < 4
  EXPECT_EQ(img->pixel(140, 80) & 0xFFFFFF, want(3900));
}

TEST(CtDraw, ObliqueAndCylinderDrawingsStayInsideTheirSize) {
  QZ_Mat3D m;
  Fill(m, 10, 8, 6, [](int x, int y, int z) { return std::uint16_t(3000 + 50 * x + 20 * y + z); });
  for (int mode : {QZ_Mat3D::kModeCut, QZ_Mat3D::kModeVolume, QZ_Mat3D::kModeCylinder}) {
    SCOPED_TRACE(mode);
    m.displayMode = mode;
    if (mode == QZ_Mat3D::kModeCylinder) m.cz = 0;  // every slice
    int w, h;
    m.GetDrawingSize(&w, &h);
    auto dc = Canvas(w / 100 + 80, h / 100 + 80);
    m.Draw(*dc, 500, -500);
    // One voxel of slack for the half cells at the ends of the cylinder.
    const int slack = m.pz / 100 + 1;
    EXPECT_GT(InkOutside(*dc, -1, -1, 0, 0), 0);  // something was drawn
    EXPECT_EQ(InkOutside(*dc, 5 - slack, 5 - slack, 5 + w / 100 + slack, 5 + h / 100 + slack), 0);
  }
}

TEST(CtDraw, CylinderSurfaceTrimsCursorSlicesFromBothEnds) {
  QZ_Mat3D m;
  Fill(m, 8, 8, 4, [](int, int, int) { return std::uint16_t(3000); });
  m.displayMode = QZ_Mat3D::kModeCylinder;
  m.radius = 0;
  struct Case {
    int cz;
    bool ink;
  } cases[] = {{2, false}, {0, true}, {1, true}};
  for (const Case& c : cases) {
    m.cz = std::int16_t(c.cz);
    auto dc = Canvas(400, 200);
    m.DrawCylinderSurface(*dc, 500, -500);
    // Cells only: the colour bar sits to the right of the unrolled surface.
    const int bar = int((500 + 6.2831853 * 2.0 * m.scale * 100) / 100);
    EXPECT_EQ(InkOutside(*dc, bar, 0, 400, 200) > 0, c.ink) << c.cz;
  }
}

TEST(CtDraw, ProfileThroughARampIsTheRamp) {
  QZ_Mat3D m;
  Fill(m, 64, 9, 5, [](int x, int y, int z) { return std::uint16_t(y == 4 && z == 2 ? 100 + 3 * x : 7); });
  QZ_MultiVarObj table;
  // The line a load sets runs along x through the centre: row ny/2, slice nz/2.
  ASSERT_EQ(m.MakeProfile(&table), 64);
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(table.GetColumns()[4][i], 100 + 3 * i) << i;
    // Distance in the millimetres the column names, one voxel apart.
    ASSERT_DOUBLE_EQ(table.GetColumns()[0][i], i * 1.0);
  }
  EXPECT_EQ(table.GetColumnCount(), 5);
  EXPECT_EQ(table.GetVariables()[0].unit, "mm");
  EXPECT_EQ(table.header[0], "p0(-32.00, 0.00, 0.00), p1(32.00, 0.00, 0.00)");
  ASSERT_NE(m.Profile(), nullptr);
  EXPECT_EQ(m.Profile()->count, 64);
  // The buffer and spectrum are mean-free.
  double sum = 0;
  for (int i = 0; i < 64; ++i) sum += m.samples[std::size_t(i)];
  EXPECT_NEAR(sum, 0, 1e-9);
  EXPECT_FALSE(m.Profile()->fftSpectrum.empty());

  // A long line keeps the first 4096 samples; one outside the volume none.
  QZ_Mat3D big;
  Fill(big, 5000, 1, 1, [](int x, int, int) { return std::uint16_t(x); }, 10);
  EXPECT_EQ(big.MakeProfile(&table), 4096);
  EXPECT_EQ(table.GetColumns()[4][4095], 4095);
  m.p0 = QZ_Vector3D(-40.0, 50.0, 0.0);
  m.p1 = QZ_Vector3D(40.0, 50.0, 0.0);
  EXPECT_EQ(m.MakeProfile(&table), 0);
  auto dc = Canvas(200, 100);
  m.DrawProfile(*dc, 500, -500, 10000, 4000);
  EXPECT_EQ(InkOutside(*dc, 0, 0, 0, 0), 0);
}

}  // namespace ct_draw_test
