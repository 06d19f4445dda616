// The map's terrain picture (the raster coloured by the terrain layer's
// palette, then shaded by its relief) is the same picture, pixel for pixel,
// as the one the per-pixel colouring and shading made: prints of pictures
// made before the colour table and the row-wise shading, at two scales.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "platform/DC.h"

namespace {

// Writes a float grid and its header under one stem and returns the path of the .flt. 600 cells of
// 0.01 degree span 6 degrees, so the grid covers 130..136 E, 30..36 N, just the range the test
// gives its base map.
std::string TerrainPrintGrid(const std::string& folder) {
  const int n = 600;
  const std::string stem = folder + "/relief";
  std::FILE* h = std::fopen((stem + ".hdr").c_str(), "wb");
  std::fprintf(h,
               "ncols %d\nnrows %d\nxllcorner 130\nyllcorner 30\ncellsize 0.01\n"
               "byteorder LSBFIRST\n",
               n, n);
  std::fclose(h);
  std::vector<float> row(n);
  std::FILE* f = std::fopen((stem + ".flt").c_str(), "wb");
  for (int r = 0; r < n; ++r) {
    // A broad swell plus a fine ripple, so that both colour and slope vary; heights stay within
    // 1200 +- 1560, that is -360 to 2760, and the first cell is 1200.
    for (int c = 0; c < n; ++c)
      row[std::size_t(c)] = float(1500 * std::sin(c * 0.013) * std::cos(r * 0.011) + 1200 +
                                  60 * std::sin(c * 0.09 + r * 0.05));
    std::fwrite(row.data(), 4, std::size_t(n), f);
  }
  std::fclose(f);
  return stem + ".flt";
}

// Folds the bytes in order, xor then multiply, wrapping at 64 bits. Only the 4 * width pixel bytes
// of a row count, not any padding after them.
std::uint64_t TerrainPrintOf(const QImage& im) {
  std::uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < im.height(); ++y) {
    const uchar* p = im.constScanLine(y);
    for (int x = 0; x < 4 * im.width(); ++x) h = (h ^ p[x]) * 1099511628211ull;
  }
  return h;
}

}  // namespace

TEST(MapTerrainPrint, TerrainPictureIsThePerPixelOne) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  const std::string grid = TerrainPrintGrid(dir.path().toStdString());
  struct Case {
    int size;
    std::uint64_t print;
  };
  for (const Case& c : {Case{700, 11221719841667515909ull}, Case{1500, 10343435483347848879ull}}) {
    // A fresh document for each size, so no layer or cached raster carries over.
    CTerrovaDoc doc;
    doc.GetBaseMap()->SetRange(130, 136, 30, 36, -100000, 0, 0, 0, -1);
    doc.GetBaseMap()->SetProjection(0, 133, 33);
    doc.GetBaseMap()->SetScale(doc.GetBaseMap()->FitScale(c.size, c.size));
    ASSERT_TRUE(doc.AddFile(grid));
    int mw = 0, mh = 0;
    doc.GetBaseMap()->PixelSize(&mw, &mh);
    QImage image(mw, mh, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      platform::DC dc(&image);
      dc.SetMapMode(platform::MM_ANISOTROPIC);
      dc.SetWindowExt(1, 1);
      dc.SetViewportExt(1, -1);
      dc.SetViewportOrg(0, 0);
      doc.SetRasterWindow(0, 0, mw, mh);
      doc.RenderMap(dc, 0, 0, mw, mh);
      dc.Close();
    }
    // Shading changes the coloured pixels in place, so it has to come after the render.
    doc.ShadeTerrain(image.bits(), image.width(), image.height(), long(image.bytesPerLine()), 4, 0,
                     0);
    // The prints hold only for this exact grid, range and projection; changing any of them needs
    // new numbers.
    EXPECT_EQ(TerrainPrintOf(image), c.print) << c.size;
  }
}
