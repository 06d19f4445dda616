// Terrain of the map program: which files become terrain layers, the raster
// the map renders them through, and the program itself showing the sample's
// relief under its sites, hiding it from the layer tree, and taking a
// dropped GeoTIFF as a terrain layer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "map_test_util.h"
#include "core/Palette.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"

namespace {

using map_test::EnsureQt;
using map_test::ReadAll;
using map_test::WriteAll;

const std::string kTerrainSamples = LV_SAMPLES;

// An SRTM tile of 1201 x 1201 big-endian heights, all h.
std::string HgtTile(int h) {
  std::string b(std::size_t(1201) * 1201 * 2, '\0');
  for (std::size_t k = 0; k < b.size(); k += 2) {
    b[k] = char((h >> 8) & 0xff);
    b[k + 1] = char(h & 0xff);
  }
  return b;
}

// A float grid with its header: 20 x 10 cells of 0.1 degree from (139, 35).
void TerrainFltGrid(const std::string& stem, float h) {
  WriteAll(stem + ".hdr",
           "ncols 20\nnrows 10\nxllcorner 139\nyllcorner 35\ncellsize 0.1\n"
           "NODATA_value -9999\nbyteorder LSBFIRST\n");
  std::string b(20 * 10 * 4, '\0');
  for (std::size_t k = 0; k < b.size(); k += 4) std::memcpy(&b[k], &h, 4);
  WriteAll(stem + ".flt", b);
}

// Pixels whose colour is clearly not grey, white or the sites' red: the
// terrain's palette colours.
int TerrainPixels(const QImage& im) {
  int n = 0;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x) {
      const QRgb p = im.pixel(x, y);
      const int r = qRed(p), g = qGreen(p), b = qBlue(p);
      const int spread = std::max({r, g, b}) - std::min({r, g, b});
      if (spread > 40 && !(r > 150 && g < 90 && b < 90)) ++n;
    }
  return n;
}

}  // namespace

// Which added files become terrain layers, in the order of the name rules.
TEST(MapTerrain, ElevationFilesGoToTheTerrainList) {
  EnsureQt();
  QTemporaryDir dir;
  platform::MessageRecorder rec;
  const std::string f = dir.path().toStdString() + "/";
  const std::string asc = ReadAll(kTerrainSamples + "/map/kanto_dem.asc");
  WriteAll(f + "kanto_dem.asc", asc);
  WriteAll(f + "N35E139.hgt", HgtTile(321));
  TerrainFltGrid(f + "tile", 77.5f);
  WriteAll(f + "bad_dem.asc", "ncols 3\nnrows 999999\ncellsize 1\n1 2 3\n");
  WriteAll(f + "kanto_dem.mesh.asc", asc);
  struct Case {
    const char* file;
    int result;        // of AddFile
    int terrains;      // terrain layers afterwards
    double lon, lat;   // a point of the new tile
    float height;      // its height there
    const char* said;  // a message that must have been shown
  };
  const Case cases[] = {
      {"kanto_dem.asc", 1, 1, 139.2125, 36.4875, 1818, nullptr},
      {"N35E139.hgt", 1, 2, 139.5, 35.5, 321, nullptr},
      {"tile.flt", 1, 3, 139.55, 35.55, 77.5f, nullptr},
      {"bad_dem.asc", 0, 3, 0, 0, 0, "bad_dem.asc"},
      {"kanto_dem.mesh.asc", -1, 3, 0, 0, 0, nullptr},  // a gridded mesh, not terrain
      {"N35E139.hgt", 1, 4, 139.5, 35.5, 321, nullptr},
      {"tile.flt", 0, 4, 0, 0, 0, "Only 4 layers can be added!"},
  };
  CTerrovaDoc doc;
  for (const Case& c : cases) {
    const int got = doc.AddFile(f + c.file);
    if (c.result >= 0) EXPECT_EQ(got, c.result) << c.file;
    auto& list = doc.Layers(CTerrovaDoc::kTerrain);
    ASSERT_EQ(int(list.size()), c.terrains) << c.file;
    if (c.said) EXPECT_TRUE(rec.Saw(c.said)) << c.file << ": " << doc.LastMessage();
    if (c.result != 1) continue;
    auto* t = dynamic_cast<QZ_GmapTerrain*>(list.back().layer.get());
    ASSERT_NE(t, nullptr) << c.file;
    EXPECT_EQ(list.back().section, "[MASK_IMG]");
    EXPECT_EQ(t->GetTitle(), c.file);
    ASSERT_EQ(t->TileCount(), 1);
    float h = 0;
    ASSERT_EQ(t->Tile(0)->HeightAt(c.lon, c.lat, &h), 1) << c.file;
    EXPECT_FLOAT_EQ(h, c.height) << c.file;
  }
  // The first shown terrain layer is the current one.
  EXPECT_EQ(doc.CurrentTerrain(), doc.Layers(CTerrovaDoc::kTerrain)[0].layer.get());
  doc.Layers(CTerrovaDoc::kTerrain)[0].layer->SetVisible(0);
  doc.SelectCurrentLayers();
  EXPECT_EQ(doc.CurrentTerrain(), doc.Layers(CTerrovaDoc::kTerrain)[1].layer.get());
}

// The render raster: one height per map pixel from the tiles, cells outside
// every tile empty, reused while nothing changes and reloaded on a pan.
TEST(MapTerrain, RasterHoldsTheTilesAndIsCached) {
  EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  TerrainFltGrid(f + "tile", 250.0f);  // 139..141 E, 35..36 N
  WriteAll(f + "m.gmp",
           "GMAP_FILE\nt\nn\n[BASE_MAP]\nNULL\n139 141 35 37 0 0 -1\n[MASK_IMG]\ntile.flt\nT\n");
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(f + "m.gmp"), 1);
  ASSERT_EQ(doc.Layers(CTerrovaDoc::kTerrain).size(), 1u);
  CBaseMap* bm = doc.GetBaseMap();
  bm->SetScale(bm->FitScale(200, 200));
  int mw = 0, mh = 0;
  bm->PixelSize(&mw, &mh);
  QImage image(mw, mh, QImage::Format_RGB32);
  auto render = [&](int left) {
    image.fill(Qt::white);
    platform::DC dc(&image);
    dc.SetMapMode(platform::MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportExt(1, -1);
    doc.SetRasterWindow(left, 0, mw - left, mh);
    const int n = doc.RenderMap(dc, 0, 0, mw, mh);
    dc.Close();
    return n;
  };
  EXPECT_GE(render(0), 2);  // terrain and base map
  QZ_Dem* r = doc.GetDem();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetColumnCount(), mw);
  EXPECT_EQ(r->GetRowCount(), mh);
  // Southern half: the tile's height; northern half: no data.
  EXPECT_FLOAT_EQ(r->GetGrid()[mh / 4][mw / 3], 250.0f);
  EXPECT_FLOAT_EQ(r->GetGrid()[3 * mh / 4][mw / 3], QZ_Dem::kNoData);
  // The picture: the tile's palette colour below, white above.
  const QZ_Pal1C* pal = doc.CurrentTerrain()->GetPalette();
  unsigned char rgb[3];
  pal->ValueToRGBBytes(250.0, rgb, 1.0);
  const int x = mw / 3, ys = mh * 7 / 10, yn = mh * 3 / 10;  // off the graticule
  const QRgb south = image.pixel(x, ys), north = image.pixel(x, yn);
  EXPECT_NEAR(qRed(south), rgb[0], 1);
  EXPECT_NEAR(qGreen(south), rgb[1], 1);
  EXPECT_NEAR(qBlue(south), rgb[2], 1);
  EXPECT_EQ(north, qRgb(255, 255, 255));
  // Lit relief of a flat tile: every byte times (a + n.L) 0.999 / (a + 1).
  const QZ_TerrainShading& sh = doc.CurrentTerrain()->Shading();
  const double factor = (sh.background + sh.light.z) * 0.999 / (sh.background + 1);
  ASSERT_EQ(doc.ShadeTerrain(image.bits(), image.width(), image.height(),
                             long(image.bytesPerLine()), 4, 0, 0),
            1);
  const QRgb lit = image.pixel(x, ys);
  EXPECT_NEAR(qRed(lit), int(qRed(south) * factor), 1);
  EXPECT_NEAR(qGreen(lit), int(qGreen(south) * factor), 1);
  EXPECT_NEAR(qBlue(lit), int(qBlue(south) * factor), 1);
  EXPECT_EQ(image.pixel(x, yn), qRgb(255, 255, 255)) << "no data, no shade";

  // The plain projection's raster (looked up a column and a row at a time)
  // is, bit for bit, the one the cell-by-cell lookup of any projection
  // gives: over a sloping tile with holes, at one and two pixels a cell.
  {
    struct SameProjection : QZ_GeoProj {
      explicit SameProjection(const QZ_GeoProj& p) : QZ_GeoProj(p) {}
    };
    auto* t = dynamic_cast<QZ_GmapTerrain*>(doc.Layers(CTerrovaDoc::kTerrain)[0].layer.get());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->TileCount(), 1);
    QZ_Dem* tile = t->Tile(0);
    std::vector<float> kept(tile->GetHeights(),
                            tile->GetHeights() + std::size_t(tile->GetColumnCount()) * 10);
    for (int i = 0; i < 10; ++i)
      for (int j = 0; j < 20; ++j)
        tile->GetGrid()[i][j] =
            (i * 7 + j * 3) % 11 == 0 ? QZ_Dem::kNoData : float(100 + 37.25 * j - 11.5 * i);
    const QZ_GeoProj& plain = *bm->GetGeoProj();
    const SameProjection other(plain);
    for (int step : {1, 2}) {
      QZ_RasterPlace place;
      place.factor = bm->Factor(), place.left = 3, place.top = 1, place.step = step;
      QZ_LemHeader h = r->header;
      h.nx = std::int16_t((mw - 3) / step), h.ny = std::int16_t((mh - 1) / step);
      QZ_Dem a, b;
      ASSERT_EQ(a.Create(h), 1);
      ASSERT_EQ(b.Create(h), 1);
      const std::size_t n = std::size_t(h.nx) * std::size_t(h.ny);
      std::fill(a.GetHeights(), a.GetHeights() + n, QZ_Dem::kNoData);
      std::fill(b.GetHeights(), b.GetHeights() + n, QZ_Dem::kNoData);
      ASSERT_TRUE(t->RenderToDem(a, plain, place));
      ASSERT_TRUE(t->RenderToDem(b, other, place));
      int filled = 0;
      for (std::size_t k = 0; k < n; ++k) {
        ASSERT_EQ(std::memcmp(&a.GetHeights()[k], &b.GetHeights()[k], sizeof(float)), 0)
            << k << " " << a.GetHeights()[k] << " " << b.GetHeights()[k];
        filled += a.GetHeights()[k] != QZ_Dem::kNoData;
      }
      EXPECT_GT(filled, int(n / 4));
    }
    std::copy(kept.begin(), kept.end(), tile->GetHeights());
  }

  const int loads = doc.RasterLoads();
  render(0);
  EXPECT_EQ(doc.RasterLoads(), loads) << "nothing changed: the raster is reused";
  render(10);
  EXPECT_EQ(doc.RasterLoads(), loads + 1) << "another window reloads";
  doc.Layers(CTerrovaDoc::kTerrain)[0].layer->SetVisible(0);
  render(10);
  EXPECT_EQ(doc.RasterLoads(), loads + 2) << "a layer hidden reloads";
}

// The real program on the sample map: the relief is listed under "Terrain",
// its colours fill the map view under the sites, the tree's check box takes
// them away and brings them back, and a GeoTIFF dropped on the view colours
// the map by its own heights.
TEST(MapProgram, ShowsAndHidesTheSampleTerrain) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/maps/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  WriteAll(folder + "kanto.gmp", ReadAll(kTerrainSamples + "/kanto.gmp"));
  for (const char* n : {"map/kanto_sites.txt", "map/kanto_dem.asc"})
    WriteAll(folder + n, ReadAll(kTerrainSamples + "/" + n));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({}, folder, "Lunavex_MapTerrain" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();

    CLayerTreeView* tree = frame->LayerTree();
    QTreeWidgetItem* item = tree->FindItem("Kanto relief");
    ASSERT_NE(item, nullptr) << "the terrain layer is listed";
    ASSERT_NE(item->parent(), nullptr);
    EXPECT_EQ(item->parent()->text(0), "Terrain");
    EXPECT_EQ(item->checkState(0), Qt::Checked);

    CTerrovaView* view = frame->MapView();
    view->resize(600, 500);
    view->ZoomFit();
    const QImage shown = view->Picture(600, 500);
    int mw = 0, mh = 0;
    doc->GetBaseMap()->PixelSize(&mw, &mh);
    // The map's size in page units of 0.01 mm, in screen pixels.
    mw = int(mw / view->UnitsPerPixelX());
    mh = int(mh / view->UnitsPerPixelY());
    // The relief covers the whole map but its south-east sea corner.
    EXPECT_GT(TerrainPixels(shown), mw * mh * 8 / 10);

    // At a point away from the sites the pixel is the palette's colour of
    // the grid's height there, every byte scaled alike by the light.
    const double lon = 139.2125, lat = 36.4875;
    QZ_GmapTerrain* t = doc->CurrentTerrain();
    ASSERT_NE(t, nullptr);
    float h = 0;
    ASSERT_EQ(t->Tile(0)->HeightAt(lon, lat, &h), 1);
    EXPECT_FLOAT_EQ(h, 1818);  // 1800 exp(-r^2) + 20 near the peak
    double m[2];
    doc->GetBaseMap()->GetGeoProj()->ToMapXYOffset(lon, lat, m);
    const double fct = doc->GetBaseMap()->Factor() / view->UnitsPerPixelX();
    const QRgb p =
        shown.pixel(view->OriginX() + int(m[0] * fct), view->OriginY() - int(m[1] * fct));
    unsigned char rgb[3];
    t->GetPalette()->ValueToRGBBytes(h, rgb, 1.0);
    const double k = double(qGreen(p)) / std::max<int>(1, rgb[1]);
    EXPECT_GT(k, 0.5);
    EXPECT_LE(k, 1.0);
    EXPECT_NEAR(qRed(p), rgb[0] * k, 2.5);
    EXPECT_NEAR(qBlue(p), rgb[2] * k, 2.5);

    // Unchecked in the tree: the terrain's colours are gone.
    tree->SetShown(item, false);
    EXPECT_EQ(t->IsVisible(), 0);
    EXPECT_LT(TerrainPixels(view->Picture(600, 500)), 20);
    tree->SetShown(item, true);
    EXPECT_GT(TerrainPixels(view->Picture(600, 500)), mw * mh * 8 / 10);

    // A GeoTIFF made by GDAL from the sample at half its heights, dropped
    // on the view while the sample's relief is hidden: it becomes a terrain
    // layer, its heights colour the map, and the height under the point is
    // half the sample's.
    if (!QStandardPaths::findExecutable("gdal_translate").isEmpty()) {
      tree->SetShown(item, false);
      const QString tif = QString::fromStdString(folder + "map/kanto_half_dem.tif");
      QProcess gdal;
      gdal.start("gdal_translate",
                 {"-q", "-of", "GTiff", "-ot", "Float32", "-a_srs", "EPSG:4326", "-scale", "0",
                  "2000", "0", "1000", QString::fromStdString(folder + "map/kanto_dem.asc"), tif});
      ASSERT_TRUE(gdal.waitForFinished(30000) && gdal.exitCode() == 0);
      QMimeData mime;
      mime.setUrls({QUrl::fromLocalFile(tif)});
      QDragEnterEvent enter(QPoint(300, 250), Qt::CopyAction, &mime, Qt::LeftButton,
                            Qt::NoModifier);
      QCoreApplication::sendEvent(view, &enter);
      EXPECT_TRUE(enter.isAccepted());
      QDragMoveEvent move(QPoint(300, 250), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(view, &move);
      QDropEvent drop(QPointF(300, 250), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(view, &drop);
      QApplication::processEvents();
      auto& list = doc->Layers(CTerrovaDoc::kTerrain);
      ASSERT_EQ(list.size(), 2u) << doc->LastMessage();
      auto* half = dynamic_cast<QZ_GmapTerrain*>(list.back().layer.get());
      ASSERT_NE(half, nullptr);
      ASSERT_EQ(half->Tile(0)->HeightAt(lon, lat, &h), 1);
      EXPECT_FLOAT_EQ(h, 909);
      const QImage withTiff = view->Picture(600, 500);
      EXPECT_GT(TerrainPixels(withTiff), mw * mh * 8 / 10);
      const QRgb q =
          withTiff.pixel(view->OriginX() + int(m[0] * fct), view->OriginY() - int(m[1] * fct));
      half->GetPalette()->ValueToRGBBytes(909, rgb, 1.0);
      const double kq = double(qGreen(q)) / std::max<int>(1, rgb[1]);
      EXPECT_GT(kq, 0.5);
      EXPECT_LE(kq, 1.0);
      EXPECT_NEAR(qRed(q), rgb[0] * kq, 2.5);
      EXPECT_NEAR(qBlue(q), rgb[2] * kq, 2.5);
    }
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}
