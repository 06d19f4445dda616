// The terrain picture's colouring (the mode-0 legend image of an elevation
// grid): every palette kind gives the same pixels as the per-value palette
// call, held here as checksums of pictures made by the per-value colouring.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "core/Palette.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoPal.h"
#include "platform/ImageKit.h"

namespace {

// 1600 x 1000 cells of rolling relief from -4500 to 4500 m with holes
// (no data), integer and fractional heights and values off both ends.
std::unique_ptr<QZ_Dem> DemLegendGrid() {
  auto dem = std::make_unique<QZ_Dem>();
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.version = 3, h.valueBytes = 4, h.frameCount = 1, h.bands = 1, h.scale = 1;
  const int cols = 1600, rows = 1000;
  h.nx = std::int16_t(cols);
  h.ny = std::int16_t(rows);
  h.x0 = 139, h.x1 = 140, h.y0 = 35, h.y1 = 36;
  h.bounds[2] = float(cols * 30.0), h.bounds[3] = float(rows * 30.0);
  if (!dem->Create(h)) return nullptr;
  float** g = dem->GetGrid();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      double z =
          4500 * std::sin(c * 0.0041) * std::cos(r * 0.0033) + 35 * std::sin(c * 0.05 + r * 0.07);
      if ((r * 7 + c * 3) % 97 == 0)
        z = QZ_Dem::kNoData;
      else if ((r + c) % 3 == 0)
        z = std::round(z);
      g[r][c] = float(z);
    }
  dem->header.vmin = -4500, dem->header.vmax = 4500;
  return dem;
}

std::uint64_t DemLegendPrint(const platform::ImageDesc& im) {
  std::uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < im.dib.Height(); ++y) {
    const std::uint8_t* p = im.dib.Row(y);
    for (int x = 0; x < 3 * im.dib.Width(); ++x) h = (h ^ p[x]) * 1099511628211ull;
  }
  return h;
}

}  // namespace

TEST(DemLegendColour, PicturesEqualThoseOfThePerValueColouring) {
  std::unique_ptr<QZ_Dem> dem = DemLegendGrid();
  ASSERT_TRUE(dem);
  struct Case {
    int type;
    double lo, hi, hue1, hue2;
    std::uint64_t print;
  };
  const Case cases[] = {
      {5, -4000, 4000, 20, 240, 8735914323787802681ull},
      {0, -4000, 4000, 20, 240, 4658579026725671727ull},
      {1, -3000, 3500, 0, 300, 5689036796365553481ull},
      {2, -4000, 4000, 100, 100, 10013478031446836632ull},
      {3, -4000, 4000, 20, 240, 16616379482237969014ull},
      {4, -2000, 2000, 20, 240, 6582381135594959690ull},
      {6, -4000, 4000, 20, 240, 8922589079464868088ull},
      {7, -4000, 4000, 20, 240, 10778959863789897719ull},
      {8, -4000, 4000, 20, 240, 17514102885177902953ull},
      {9, -4000, 4000, 20, 240, 14674760709000724790ull},
      {15, -4000, 4000, 20, 240, 1862300507712673761ull},
      {10, 0, 3000, 240, 20, 10291496465455676261ull},
      {5, 1000, 1000.5, 20, 240, 4656230548881425470ull},
      {5, 2500, -2500, 20, 240, 14141185688934680405ull},
  };
  for (const Case& c : cases) {
    QZ_Pal1C pal;
    pal.Set(c.lo, c.hi, c.hue1, c.hue2, c.type);
    const platform::ImageDesc im = dem->MakeLegendImage(&pal, 0, nullptr);
    ASSERT_FALSE(im.IsEmpty());
    EXPECT_EQ(DemLegendPrint(im), c.print) << "palette kind " << c.type;
  }
}

// Every float of a dense sweep over and beyond the palette's range (1.6
// million heights, not-a-number cells among them) gets the colour the
// palette gives it, for each palette kind and for a stepped legend palette.
TEST(DemLegendColour, DenseSweepsGetThePalettesOwnColours) {
  std::unique_ptr<QZ_Dem> dem = DemLegendGrid();
  ASSERT_TRUE(dem);
  const int cols = dem->GetColumnCount(), rows = dem->GetRowCount();
  auto sweep = [&](const QZ_Pal1C& pal, double lo, double hi) {
    float** g = dem->GetGrid();
    const double span = hi - lo;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const std::int64_t k = std::int64_t(r) * cols + c;
        g[r][c] = float(lo - 0.1 * span + 1.2 * span * double(k) / (double(cols) * rows));
        if (k % 5003 == 0) g[r][c] = std::nanf("");
      }
    const platform::ImageDesc im = dem->MakeLegendImage(&pal, 0, nullptr);
    ASSERT_FALSE(im.IsEmpty());
    int wrong = 0;
    for (int r = 0; r < rows && wrong < 5; ++r) {
      const std::uint8_t* px = im.dib.Row(rows - 1 - r);
      for (int c = 0; c < cols; ++c) {
        unsigned char rgb[3];
        pal.ValueToRGBBytes(g[r][c], rgb, 1.0);
        if (px[3 * c] != rgb[2] || px[3 * c + 1] != rgb[1] || px[3 * c + 2] != rgb[0]) {
          ADD_FAILURE() << "height " << g[r][c] << " row " << r << " column " << c;
          if (++wrong == 5) break;
        }
      }
    }
  };
  for (int type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 19}) {
    SCOPED_TRACE("palette kind " + std::to_string(type));
    QZ_Pal1C pal;
    pal.Set(-4000, 4000, 20, 240, type);
    sweep(pal, -4000, 4000);
    QZ_Pal1C narrow;
    narrow.Set(1000, 1000.5, 300, 10, type);
    sweep(narrow, 1000, 1000.5);
  }
  QZ_GeoPal steps(0, 3000, 40, 240, 0, 1, 1, 1, 1, 0);
  SCOPED_TRACE("stepped legend palette");
  sweep(steps, 0, 3000);
}
