// Relief images of an elevation grid against analytic surfaces: a plane of
// slopes (a, b) has the normal 2 (-a, -b, 1) / (sqrt(2 + (a + b)^2)
// sqrt(2 + (a - b)^2)) from the unit vectors towards its north-east and
// north-west neighbours, so every interior pixel has one known shade.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/Palette.h"
#include "core/Vector.h"
#include "maplayers/Dem.h"
#include "platform/ImageKit.h"

namespace {

// A cols x rows grid with cell spacing s metres and heights f(column, row).
void Plane(QZ_Dem& dem, int cols, int rows, double s, const std::function<double(int, int)>& f) {
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.nx = std::int16_t(cols);
  h.ny = std::int16_t(rows);
  h.x0 = 139, h.x1 = 140, h.y0 = 35, h.y1 = 36;
  h.bounds[0] = 0;
  h.bounds[2] = float(cols * s);
  h.step = std::int16_t(s);
  h.scale = 1;
  ASSERT_EQ(dem.Create(h), 1);
  float lo = 1e30f, hi = -1e30f;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const float v = float(f(c, r));
      dem.GetGrid()[r][c] = v;
      lo = std::min(lo, v), hi = std::max(hi, v);
    }
  dem.header.vmin = lo;
  dem.header.vmax = hi;
}

// Blue, green, red of pixel (grid row r, column c).
const std::uint8_t* Px(const platform::ImageDesc& im, int r, int c) {
  return im.dib.Row(im.Height() - 1 - r) + 3 * c;
}

double PlaneNz(double a, double b) {
  return 2.0 / (std::sqrt(2 + (a + b) * (a + b)) * std::sqrt(2 + (a - b) * (a - b)));
}

TEST(DemShade, PlanesGiveTheShadeOfTheirNormal) {
  const double s = 30;
  struct Case {
    double a, b;  // height change per metre east and north
  } cases[] = {{0, 0}, {0.5, 0}, {0, -0.3}, {0.2, 0.7}, {-1.5, 0.4}};
  const QZ_Vector3D light(135.0, 60.0);
  for (const Case& k : cases) {
    QZ_Dem dem;
    Plane(dem, 12, 9, s, [&](int c, int r) { return 100 + k.a * c * s + k.b * r * s; });
    const double nz = PlaneNz(k.a, k.b);
    const double L = nz * (-k.a * light.x - k.b * light.y + light.z);
    platform::ImageDesc slope = dem.MakeShadeImage(1.0f, nullptr);
    platform::ImageDesc lit = dem.MakeShadeImage(1.0f, &light);
    ASSERT_EQ(slope.Width(), 12);
    for (int r = 1; r < 8; ++r)
      for (int c = 1; c < 11; ++c) {
        EXPECT_NEAR(Px(slope, r, c)[0], int(nz * nz * 255), 1) << k.a << " " << k.b;
        EXPECT_NEAR(Px(lit, r, c)[1], L < 0 ? 0 : int(L * 255), 1) << k.a << " " << k.b;
      }
    // The border is not written.
    EXPECT_EQ(Px(slope, 0, 5)[0], 0);
    EXPECT_EQ(Px(slope, 4, 11)[2], 0);
    // Exaggeration 2 halves the spacing: the plane of twice the slopes.
    platform::ImageDesc steep = dem.MakeShadeImage(2.0f, nullptr);
    const double nz2 = PlaneNz(2 * k.a, 2 * k.b);
    EXPECT_NEAR(Px(steep, 3, 3)[0], int(nz2 * nz2 * 255), 1);
    // The legend image's slope mode uses the unit normal.
    QZ_Pal1C pal;
    pal.Set(0, 2000, 0, 240, 0);
    platform::ImageDesc legend = dem.MakeLegendImage(&pal, 2, nullptr);
    double hsv[3];
    pal.ValueToHSV3(dem.GetGrid()[4][4], hsv);
    QZ_HSV c{hsv[0], hsv[1], hsv[2] / (1 + k.a * k.a + k.b * k.b)};
    unsigned char rgb[3];
    HsvToRgbBytes(c, rgb);
    EXPECT_NEAR(Px(legend, 4, 4)[2], rgb[0], 1);
    EXPECT_NEAR(Px(legend, 4, 4)[1], rgb[1], 1);
    EXPECT_NEAR(Px(legend, 4, 4)[0], rgb[2], 1);
  }
}

TEST(DemShade, FlatGridNoDataAndSmallGrids) {
  QZ_Dem dem;
  Plane(dem, 6, 6, 10, [](int, int) { return 50.0; });
  dem.GetGrid()[2][2] = QZ_Dem::kNoData;
  const QZ_Vector3D light(0.3, 0.4, 0.866);
  platform::ImageDesc lit = dem.MakeShadeImage(1.0f, &light);
  EXPECT_EQ(Px(lit, 3, 3)[0], int(0.866 * 255));
  EXPECT_EQ(Px(lit, 2, 2)[0], 0);  // no data: black
  QZ_Pal3C pal3;
  pal3.Set(0, 100, 1, 0, 300, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1);
  platform::ImageDesc hsv = dem.MakeHsvImage(&pal3, 0, nullptr);
  EXPECT_EQ(Px(hsv, 2, 2)[0], 255);  // no data: white
  EXPECT_EQ(Px(hsv, 2, 2)[2], 255);
  // 2 x 2: no interior cells; cols 0: an empty image without allocating.
  QZ_Dem two;
  Plane(two, 2, 2, 10, [](int c, int) { return c * 10.0; });
  platform::ImageDesc t = two.MakeShadeImage(1.0f, nullptr);
  ASSERT_FALSE(t.IsEmpty());
  EXPECT_EQ(Px(t, 0, 0)[0], 0);
  EXPECT_EQ(Px(t, 1, 1)[2], 0);
  QZ_Dem empty;
  EXPECT_TRUE(empty.MakeShadeImage(1.0f, nullptr).IsEmpty());
  EXPECT_TRUE(empty.MakeHeightImage().IsEmpty());
}

TEST(DemShade, HeightImageHueRampAndStereoParallax) {
  QZ_Dem dem;
  Plane(dem, 40, 4, 10, [](int c, int) { return double(c); });
  dem.header.vmax = 30;  // columns above 30 lie above the range
  platform::ImageDesc im = dem.MakeHeightImage();
  // vmin: hue 0, fully saturated and bright red (bytes blue, green, red).
  EXPECT_EQ(Px(im, 0, 0)[0], 0);
  EXPECT_EQ(Px(im, 0, 0)[1], 0);
  EXPECT_EQ(Px(im, 0, 0)[2], 255);
  EXPECT_EQ(Px(im, 2, 35)[0], 255);  // above vmax: white
  EXPECT_EQ(Px(im, 2, 35)[1], 255);
  // Parallax d = trunc(h x 30 / (vmax - vmin)), clamped to -30 .. 29.
  for (double h : {45.0, -45.0}) {
    QZ_Dem st;
    Plane(st, 80, 5, 10, [&](int, int) { return h; });
    st.header.vmin = 0;
    st.header.vmax = 30;
    platform::ImageDesc a = st.MakeAnaglyph(1.0f, nullptr);
    const int d = h > 0 ? 29 : -30;
    // Blue and green from column c + d, red from c - d of the grey relief,
    // whose border columns are black.
    for (int c = 30; c < 80; ++c) {
      const int right = std::min(c + d, 79), left = std::min(c - d, 79);
      const int blue = (right == 0 || right == 79) ? 0 : 255;
      const int red = (left == 0 || left == 79) ? 0 : 255;
      EXPECT_NEAR(Px(a, 2, c)[0], blue, 1) << h << " " << c;
      EXPECT_NEAR(Px(a, 2, c)[2], red, 1) << h << " " << c;
    }
    EXPECT_EQ(Px(a, 2, 29)[0], 0);  // columns below 30 are not written
    EXPECT_EQ(Px(a, 4, 50)[0], 0);  // nor the last row
  }
}

TEST(DemShade, LargeGridRowsAgreeWithASerialRun) {
  // The parallel loops give each row its own pixels: the picture of a rough
  // surface is the same as row-by-row evaluation of the formula.
  QZ_Dem dem;
  Plane(dem, 301, 257, 25,
        [](int c, int r) { return 500 * std::sin(c * 0.05) * std::cos(r * 0.07); });
  const QZ_Vector3D light(135.0, 45.0);
  platform::ImageDesc lit = dem.MakeShadeImage(1.5f, &light);
  float** g = dem.GetGrid();
  const double s = 25 / 1.5;
  int checked = 0;
  for (int r = 1; r < 256; r += 17)
    for (int c = 1; c < 300; c += 13) {
      QZ_Vector3D A(s, s, double(g[r + 1][c + 1]) - g[r][c]);
      QZ_Vector3D B(-s, s, double(g[r + 1][c - 1]) - g[r][c]);
      A.Normalize();
      B.Normalize();
      const double L = DotProduct(CrossProduct(A, B), light) * 255;
      EXPECT_NEAR(Px(lit, r, c)[0], L < 0 ? 0 : int(std::min(L, 255.0)), 1);
      ++checked;
    }
  EXPECT_GT(checked, 200);
}

TEST(DemShade, LitReliefIsByteExactWithTheCellFormula) {
  // Every pixel against the cell formula evaluated one cell at a time in
  // the same order of operations: unit vectors to the north-east and
  // north-west neighbours, their cross product, its dot product with the
  // light, times 255, kept within 0..255; cells without data black.
  QZ_Dem dem;
  Plane(dem, 203, 97, 30, [](int c, int r) {
    return (c * 7 + r * 3) % 41 == 0 ? -30000.0
                                     : 900 * std::sin(c * 0.11) * std::cos(r * 0.07) + 3 * (c % 5);
  });
  const QZ_Vector3D light(210.0, 35.0);
  platform::ImageDesc lit = dem.MakeShadeImage(2.0f, &light);
  ASSERT_FALSE(lit.IsEmpty());
  float** g = dem.GetGrid();
  const double s = double(dem.header.bounds[2] - dem.header.bounds[0]) / 203 / 2.0f;
  int wrong = 0;
  for (int r = 0; r < 97; ++r)
    for (int c = 0; c < 203; ++c) {
      int want = 0;
      if (r > 0 && r < 96 && c > 0 && c < 202 && g[r][c] > -29000.0f) {
        const double h = g[r][c];
        double ax = s, ay = s, az = g[r + 1][c + 1] - h, bx = -s, by = s, bz = g[r + 1][c - 1] - h;
        const double la = std::sqrt(ax * ax + ay * ay + az * az);
        const double lb = std::sqrt(bx * bx + by * by + bz * bz);
        ax /= la, ay /= la, az /= la, bx /= lb, by /= lb, bz /= lb;
        const double v = ((ay * bz - az * by) * light.x + (az * bx - ax * bz) * light.y +
                          (ax * by - ay * bx) * light.z) *
                         255;
        want = v < 0 ? 0 : int(std::min(v, 255.0));
      }
      const std::uint8_t* p = Px(lit, r, c);
      if (p[0] != want || p[1] != want || p[2] != want) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

}  // namespace

// One band coloured by the palette: brightness 1 without a brightness band,
// else the brightness band's place between lo and hi.
TEST(DemShade, BandImagesOfGridsAndMeshes) {
  QZ_Pal1C pal;
  pal.Set(0, 100, 240, 20, 3);
  QZ_Dem dem;
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.nx = 5, h.ny = 3, h.bands = 2, h.x0 = 139, h.x1 = 140, h.y0 = 35, h.y1 = 36;
  ASSERT_EQ(dem.Create(h), 1);
  float* z = dem.GetHeights();
  for (int k = 0; k < 15; ++k) z[k] = float(k * 5), z[15 + k] = float(k % 5) * 25;
  struct Case {
    int b;
    int r, c;
    double value, brightness;
  } cases[] = {{-1, 2, 3, 65, 1.0}, {1, 0, 0, 0, 0.0}, {1, 1, 2, 35, 0.5}, {1, 2, 4, 70, 1.0}};
  for (const Case& k : cases) {
    platform::ImageDesc im = dem.MakeImage(0, &pal, k.b, 0, 100);
    ASSERT_FALSE(im.IsEmpty());
    EXPECT_EQ(im.dib.Stride(), 16) << "5 pixels of 3 bytes padded to 16";
    unsigned char rgb[3];
    pal.ValueToRGBBytes(k.value, rgb, k.brightness);
    const std::uint8_t* p = Px(im, k.r, k.c);
    EXPECT_EQ(p[2], rgb[0]) << k.b << " " << k.r << " " << k.c;
    EXPECT_EQ(p[1], rgb[1]);
    EXPECT_EQ(p[0], rgb[2]);
  }
  EXPECT_TRUE(dem.MakeImage(2, &pal, -1, 0, 1).IsEmpty()) << "no third band";
  EXPECT_TRUE(dem.MakeImage(0, nullptr, -1, 0, 1).IsEmpty()) << "no palette";
}
