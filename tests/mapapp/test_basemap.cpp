// The base map: the "GEO_MAP" sample of our own read and counted, damaged
// files refused without change, coastlines drawn where the projection puts
// them, the view operations and the screen conversion, and the real program
// drawing the sample's coastline.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "map_test_util.h"
#include "basemap_sample.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapPanes.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"

namespace {

using map_test::EnsureQt;
using map_test::ReadAll;
using map_test::WriteAll;

const std::string kMapFolder = std::string(LV_SAMPLES) + "/map/";

// Pixels of the coastline's colour (pure blue in the sample's line classes).
int BluePixels(const QImage& im) {
  int n = 0;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x) {
      const QRgb p = im.pixel(x, y);
      if (qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60) ++n;
    }
  return n;
}

bool BlueNear(const QImage& im, int x, int y, int r) {
  for (int j = y - r; j <= y + r; ++j)
    for (int i = x - r; i <= x + r; ++i) {
      if (i < 0 || j < 0 || i >= im.width() || j >= im.height()) continue;
      const QRgb p = im.pixel(i, j);
      if (qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60) return true;
    }
  return false;
}

}  // namespace

// The sample's files are what the generator writes (LV_REGENERATE_SAMPLES=
// <source folder> writes them again, and the fuzz seeds with them).
TEST(BaseMapSample, FilesAreTheGeneratorsOutput) {
  if (const char* src = std::getenv("LV_REGENERATE_SAMPLES")) {
    const std::string root = std::string(src) + "/";
    ASSERT_TRUE(basemap_sample::WriteSample(root + "samples/map/"));
    const std::string seeds = root + "tests/fuzz/corpus/geomap/";
    QDir().mkpath(QString::fromStdString(seeds));
    // The texts name the files of the fuzz target's scratch folder.
    const std::string geo =
        "GEO_MAP base map\nKanto\n[PROPERTY]\nbase.prp\n[DATA]\n0 1 1 140 36\n"
        "0 3.0 0.5 0.5 2\n1 2.0 0.5 0.25 1\n0 1\nd.bin\n1 1\nd.bin\n";
    const std::string prp = basemap_sample::PropertyText();
    auto seed = [&](const char* name, const std::vector<std::uint8_t>& b) {
      ASSERT_TRUE(basemap_sample::WriteBytes(seeds + name, b.data(), b.size()));
    };
    seed("sample-level0", basemap_sample::FuzzInput(geo, prp, basemap_sample::DataFile(0, true)));
    seed("sample-level3", basemap_sample::FuzzInput(geo, prp, basemap_sample::DataFile(3, false)));
    seed("world", basemap_sample::FuzzInput("GEO_MAP\nw\n[PROPERTY]\nbase.prp\n[DATA]\n0 0\n"
                                            "0 360 20 20 200\n0 1\nd.bin\n",
                                            prp, basemap_sample::DataFile(1, true)));
  }
  for (const auto& f : basemap_sample::Files()) {
    SCOPED_TRACE(f.first);
    EXPECT_EQ(ReadAll(kMapFolder + f.first), std::string(f.second.begin(), f.second.end()));
  }
}

// The sample read: title, levels and their table rows, the range from the
// first data file's head, the line classes, and the polylines of each level
// (one coastline and one boundary, cut where they pass into another
// sub-block) with the points the generator wrote.
TEST(BaseMap, ReadsTheSample) {
  CBaseMap bm(kMapFolder + "kanto_base.geo");
  ASSERT_EQ(bm.ReadGeoMap(), 1) << bm.LastError();
  EXPECT_EQ(bm.GetMapTitle(), "Kanto coast (made up)");
  EXPECT_EQ(bm.FirstLevel(), 0);
  EXPECT_EQ(bm.LastLevel(), 3);
  EXPECT_EQ(bm.CurrentLevel(), 1);
  EXPECT_EQ(bm.Row(2).span, 1.0);
  EXPECT_EQ(bm.Row(2).snap, 0.125);
  EXPECT_EQ(bm.Row(3).scale, 250000);
  EXPECT_EQ(bm.Row(4).scale, CBaseMap::Level(4).scale) << "levels the file does not name";
  EXPECT_EQ(bm.GetScale(), 1000000);
  EXPECT_EQ(bm.PrintScale(), 2000000);
  EXPECT_NEAR(bm.West(), 138.8, 1e-9);
  EXPECT_NEAR(bm.East(), 141.2, 1e-9);
  EXPECT_NEAR(bm.South(), 34.8, 1e-9);
  EXPECT_NEAR(bm.North(), 37.2, 1e-9);
  ASSERT_EQ(bm.Classes().size(), 2u);
  EXPECT_EQ(bm.Classes()[0].name, "Coastline");
  EXPECT_EQ(bm.Classes()[0].width10, 20);
  EXPECT_EQ(bm.Classes()[1].style, 1);
  EXPECT_EQ(bm.PartCount(), 2);
  EXPECT_EQ(bm.PartName(0), kMapFolder + "coast_1.bin");

  for (int k = 0; k <= 3; ++k) {
    SCOPED_TRACE(k);
    for (int slot = 0; slot < 2; ++slot) {
      const auto expected = basemap_sample::LinesOfLevel(k, slot == 0)[0].pts;
      std::vector<QZ_BaseMapLine> lines;
      const int n = bm.ReadPolylines(k, slot, &lines);
      ASSERT_GT(n, 1) << "cut into pieces per sub-block";
      ASSERT_EQ(std::size_t(n), lines.size());
      // The pieces hold every point once, plus one joining point per cut.
      std::size_t points = 0;
      for (const QZ_BaseMapLine& l : lines) {
        EXPECT_EQ(l.cls, slot);
        points += l.lon.size();
      }
      EXPECT_EQ(points, expected.size() + lines.size() - 1);
      // Every point the generator wrote is read back at 0.0001 degree.
      for (std::size_t i = 0; i < expected.size(); i += 7) {
        bool found = false;
        for (const QZ_BaseMapLine& l : lines)
          for (std::size_t j = 0; j < l.lon.size() && !found; ++j)
            found = std::fabs(l.lon[j] - expected[i].first) < 1.5e-4 &&
                    std::fabs(l.lat[j] - expected[i].second) < 1.5e-4;
        EXPECT_TRUE(found) << i;
      }
    }
  }
  // Finer levels hold more points.
  std::vector<QZ_BaseMapLine> coarse, fine;
  bm.ReadPolylines(0, 0, &coarse);
  bm.ReadPolylines(3, 0, &fine);
  std::size_t nc = 0, nf = 0;
  for (auto& l : coarse) nc += l.lon.size();
  for (auto& l : fine) nf += l.lon.size();
  EXPECT_GT(nf, 4 * nc);
  // A clip box keeps the sub-blocks that reach into it.
  const double tokyoBay[4] = {139.6, 140.1, 35.4, 35.7};
  std::vector<QZ_BaseMapLine> bay;
  EXPECT_LT(bm.ReadPolylines(3, 0, &bay, tokyoBay), int(fine.size()));
  EXPECT_GT(bay.size(), 0u);
}

// Damaged base maps are refused with a reason and change nothing: the text
// file (levels beyond the tables, too many files, a wrong level head, bad
// numbers, a short file, no "GEO_MAP"), and data files (tables beyond 400
// entries, offsets and counts beyond the file).
TEST(BaseMap, RefusesDamagedFiles) {
  platform::LogRecorder log;
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  ASSERT_TRUE(basemap_sample::WriteSample(folder));
  const std::string good = basemap_sample::GeoMapText();
  auto replace = [](std::string s, const std::string& a, const std::string& b) {
    const std::size_t at = s.find(a);
    EXPECT_NE(at, std::string::npos) << a;
    if (at != std::string::npos) s.replace(at, a.size(), b);
    return s;
  };
  struct Text {
    const char* what;
    std::string text;
    const char* reason;
  } texts[] = {
      {"no GEO_MAP", replace(good, "GEO_MAP base map", "MAP"), "GEO_MAP"},
      {"empty", "", "GEO_MAP"},
      {"level above 13", replace(good, "0 3 1 140.0", "0 14 1 140.0"), "within 0 to 13"},
      {"level 12 with files",
       "GEO_MAP\nt\n[PROPERTY]\nkanto_base.prp\n[DATA]\n12 12 12\n12 0.025 0.01 0.01 0.01\n"
       "12 1\ncoast_0.bin\n",
       "only levels 0 to 11"},
      {"ten files", replace(good, "0 2\ncoast_0.bin", "0 10\ncoast_0.bin"), "at most 9"},
      {"wrong level head", replace(good, "1 2\ncoast_1.bin", "5 2\ncoast_1.bin"),
       "headed as level"},
      {"zero scale", replace(good, "2 1.0 0.25 0.125 0.5", "2 1.0 0.25 0.125 0"), "positive"},
      {"zero snap", replace(good, "1 2.0 0.5 0.25 1", "1 2.0 0.5 0 1"), "positive"},
      {"current level outside", replace(good, "0 3 1 140.0", "0 3 7 140.0"), "outside"},
      {"ends early", good.substr(0, good.find("2 2\n")), "has no line"},
      {"no levels", "GEO_MAP\nt\n[PROPERTY]\np\n[DATA]\nnone\n", "first and last"},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(t.what);
    WriteAll(folder + "bad.geo", t.text);
    CBaseMap bm(folder + "bad.geo");
    EXPECT_EQ(bm.ReadGeoMap(), 0);
    EXPECT_NE(bm.LastError().find(t.reason), std::string::npos) << bm.LastError();
    // The defaults stay.
    EXPECT_EQ(bm.West(), 80);
    EXPECT_EQ(bm.East(), 150);
    EXPECT_EQ(bm.South(), 20);
    EXPECT_EQ(bm.North(), 50);
    EXPECT_EQ(bm.FileCount(0), 0);
    EXPECT_EQ(bm.Row(1).span, 90);
  }
  {
    CBaseMap missing(folder + "absent.geo");
    EXPECT_EQ(missing.ReadGeoMap(), 0);
    EXPECT_EQ(missing.West(), 80);
  }
  // A bad file read into a base map that was read before changes nothing.
  WriteAll(folder + "again.geo", good);
  CBaseMap bm(folder + "again.geo");
  ASSERT_EQ(bm.ReadGeoMap(), 1);
  WriteAll(folder + "again.geo", replace(good, "0 2\ncoast_0.bin", "0 10\ncoast_0.bin"));
  EXPECT_EQ(bm.ReadGeoMap(), 0);
  EXPECT_EQ(bm.FileCount(0), 2);
  EXPECT_NEAR(bm.West(), 138.8, 1e-9);
  EXPECT_EQ(bm.Classes().size(), 2u);

  // Data files: the level 0 coastline with one thing broken.
  const std::vector<std::uint8_t> data = basemap_sample::DataFile(0, true);
  auto put32 = [](std::vector<std::uint8_t> b, std::size_t at, std::int32_t v) {
    basemap_sample::Put32(b, at, v);
    return b;
  };
  auto put16 = [](std::vector<std::uint8_t> b, std::size_t at, int v) {
    b[at] = std::uint8_t(v & 0xff), b[at + 1] = std::uint8_t((v >> 8) & 0xff);
    return b;
  };
  // The first non-empty block and its first non-empty sub-block.
  std::size_t block = 0, sub = 0;
  for (std::size_t i = 0; i < 9 && !block; ++i)
    block = std::size_t(data[36 + 4 * i] | data[37 + 4 * i] << 8 | data[38 + 4 * i] << 16);
  ASSERT_GT(block, 0u);
  std::size_t subEntry = 0;
  for (std::size_t i = 0; i < 16 && !sub; ++i) {
    subEntry = block + 4 * i;
    sub = std::size_t(data[subEntry] | data[subEntry + 1] << 8 | data[subEntry + 2] << 16);
  }
  ASSERT_GT(sub, 0u);
  struct Data {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  } files[] = {
      {"short head", std::vector<std::uint8_t>(data.begin(), data.begin() + 30), "head"},
      {"21 x 20 blocks", put16(put16(data, 32, 21), 34, 20), "at most 400"},
      {"negative columns", put16(data, 32, -3), "at most 400"},
      {"441 sub-blocks", put32(data, 28, 10000 / 21), "at most 400"},
      {"zero block size", put32(data, 24, 0), "not positive"},
      {"block offset beyond", put32(data, 36 + 4 * 4, std::int32_t(data.size())), "block offset"},
      {"sub-block offset beyond", put32(data, subEntry, std::int32_t(data.size()) - 1),
       "sub-block offset"},
      {"cut inside a polyline", std::vector<std::uint8_t>(data.begin(), data.begin() + sub + 6),
       "ends inside a polyline"},
      {"negative polyline count", put16(data, sub, -1), "negative polyline count"},
      {"negative name length", put16(data, sub + 4, -2), "negative name length"},
      {"point count beyond", put16(data, sub + 8, 32000), "points"},
      {"table cut", std::vector<std::uint8_t>(data.begin(), data.begin() + 40), "block table"},
  };
  QImage image(200, 200, QImage::Format_RGB32);
  for (const Data& d : files) {
    SCOPED_TRACE(d.what);
    ASSERT_TRUE(basemap_sample::WriteBytes(folder + "coast_0.bin", d.bytes.data(), d.bytes.size()));
    CBaseMap b(folder + "kanto_base.geo");
    ASSERT_EQ(b.ReadGeoMap(), 1) << b.LastError();
    std::vector<QZ_BaseMapLine> lines;
    EXPECT_EQ(b.ReadPolylines(0, 0, &lines), -1);
    EXPECT_NE(b.LastError().find(d.reason), std::string::npos) << b.LastError();
    // Drawing refuses it whole (nothing half drawn) and says so once.
    image.fill(Qt::white);
    platform::DC dc(&image);
    const double clip[4] = {b.West(), b.East(), b.South(), b.North()};
    EXPECT_EQ(b.DrawDataFile(dc, 0, 0, 0, 0, clip, b.Factor(), 1, nullptr), -1);
    dc.Close();
    EXPECT_EQ(BluePixels(image), 0);
  }
  EXPECT_TRUE(log.Contains("nothing is drawn from it"));
}

// The level-0 span of 360 degrees makes the world the range without reading
// a data file; a missing property file leaves the lines without classes
// (drawn with a thin black pen).
TEST(BaseMap, WorldRangeAndMissingProperties) {
  platform::LogRecorder log;
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  WriteAll(folder + "w.geo",
           "GEO_MAP\nWorld\n[PROPERTY]\nabsent.prp\n[DATA]\n0 1\n0 360 20 20 200\n"
           "1 90 10 20 50\n0 1\nabsent.bin\n1 0\n[OUTVIEW]\nworld.bmp\n\n");
  CBaseMap bm(folder + "w.geo");
  ASSERT_EQ(bm.ReadGeoMap(), 1) << bm.LastError();
  EXPECT_EQ(bm.West(), -180);
  EXPECT_EQ(bm.East(), 180);
  EXPECT_EQ(bm.South(), -90);
  EXPECT_EQ(bm.North(), 90);
  EXPECT_EQ(bm.CurrentLevel(), 0) << "(0 + 1) / 2";
  EXPECT_TRUE(bm.Classes().empty());
  EXPECT_TRUE(log.Contains("absent.prp"));
  EXPECT_EQ(bm.overviewPath, folder + "world.bmp");
  EXPECT_EQ(bm.MakePen(0).width, 0);
  QImage image(100, 100, QImage::Format_RGB32);
  platform::DC dc(&image);
  EXPECT_EQ(bm.DrawBaseData(dc, 0, 0), 0) << "a data file that cannot be opened draws nothing";
  dc.Close();
}

// Drawn at a known scale, the coastline lies where the projection puts its
// points; the line-width factor widens the pens; a hidden slot draws
// nothing; the grid and frame are grey.
TEST(BaseMap, DrawsTheCoastlineWhereTheProjectionPutsIt) {
  EnsureQt();
  CBaseMap bm(kMapFolder + "kanto_base.geo");
  ASSERT_EQ(bm.ReadGeoMap(), 1);
  for (int kind : {0, 2}) {
    SCOPED_TRACE(kind);
    bm.SetProjection(kind, 140.0, 36.0);
    bm.SetZoomLevel(2);
    // The level narrows the record: the whole map again.
    bm.SetViewRect(bm.West(), bm.East(), bm.South(), bm.North(), false);
    bm.SetScale(bm.FitScale(19000, 19000));  // the map in 190 mm
    ASSERT_EQ(bm.CurrentLevel(), 1);
    // 100 dots per inch: 25.4 logical units (0.01 mm) per pixel.
    QImage image(800, 800, QImage::Format_RGB32);
    image.setDotsPerMeterX(3937);
    image.setDotsPerMeterY(3937);
    image.fill(Qt::white);
    const int x0 = 254 * 2, y0 = -254 * 2;  // 20 pixels in
    {
      platform::DC dc(&image);
      dc.SetMapMode(platform::MM_HIMETRIC);
      EXPECT_EQ(bm.DrawBaseData(dc, x0, y0), 2);
      dc.Close();
    }
    const int blue = BluePixels(image);
    // The coastline alone (the boundary meets it at its northern end).
    bm.SetSlotShown(1, 0);
    image.fill(Qt::white);
    {
      platform::DC dc(&image);
      dc.SetMapMode(platform::MM_HIMETRIC);
      EXPECT_EQ(bm.DrawBaseData(dc, x0, y0), 1);
      dc.Close();
    }
    bm.SetSlotShown(1, 1);
    EXPECT_GT(blue, 300);
    // Each coastline point: within two pixels of blue ink.
    std::vector<QZ_BaseMapLine> lines;
    bm.ReadPolylines(1, 0, &lines);
    int points = 0, hits = 0;
    const double f = bm.Factor();
    for (const QZ_BaseMapLine& l : lines)
      for (std::size_t i = 0; i < l.lon.size(); ++i) {
        double m[2];
        bm.GetGeoProj()->ToMapXYOffset(l.lon[i], l.lat[i], m);
        const int px = int(std::lround((x0 + f * m[0]) / 25.4));
        const int py = int(std::lround(-(y0 + f * m[1]) / 25.4));
        ++points;
        hits += BlueNear(image, px, py, 2);
      }
    EXPECT_GT(points, 50);
    EXPECT_EQ(hits, points);
    // Far from the coast (north-west of the boundary) no blue.
    double m[2];
    bm.GetGeoProj()->ToMapXYOffset(139.0, 36.8, m);
    EXPECT_FALSE(BlueNear(image, int((x0 + f * m[0]) / 25.4), int(-(y0 + f * m[1]) / 25.4), 10));

    // The line-width factor (the base map's option row) widens the pens.
    image.fill(Qt::white);
    {
      platform::DC dc(&image);
      dc.SetMapMode(platform::MM_HIMETRIC);
      bm.DrawBaseData(dc, x0, y0);
      dc.Close();
    }
    EXPECT_EQ(BluePixels(image), blue);
    bm.GetOptionRow(0)->value = 3;
    image.fill(Qt::white);
    {
      platform::DC dc(&image);
      dc.SetMapMode(platform::MM_HIMETRIC);
      bm.DrawBaseData(dc, x0, y0);
      dc.Close();
    }
    EXPECT_GT(BluePixels(image), blue * 3 / 2);
    bm.GetOptionRow(0)->value = 1;
    // The coastline's slot hidden, or the base map hidden: no coastline.
    bm.SetSlotShown(0, 0);
    image.fill(Qt::white);
    {
      platform::DC dc(&image);
      dc.SetMapMode(platform::MM_HIMETRIC);
      EXPECT_EQ(bm.DrawBaseData(dc, x0, y0), 1);
      dc.Close();
    }
    EXPECT_EQ(BluePixels(image), 0);
    EXPECT_EQ(bm.GetDataFilesText(), ".../bound_1.bin; ");
    bm.SetSlotShown(0, 1);
    bm.SetVisible(0);
    {
      platform::DC dc(&image);
      EXPECT_EQ(bm.DrawBaseData(dc, x0, y0), 0);
      dc.Close();
    }
    EXPECT_EQ(bm.GetDataFilesText(), "");
    bm.SetVisible(1);
    // The graticule (0.5 degree at level 1) and frame in grey.
    image.fill(Qt::white);
    {
      platform::DC dc(&image);
      dc.SetMapMode(platform::MM_HIMETRIC);
      bm.DrawGrid(dc, x0, y0);
      dc.Close();
    }
    int grey = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) grey += image.pixel(x, y) == qRgb(92, 92, 92) ? 1 : 0;
    EXPECT_GT(grey, 1000);
  }
}

// The view operations: the snapped corner, zooming in at a point, panning by
// snap steps within the map, back to the first level, the view record chosen
// with its level, and the screen conversion against the projection for the
// three projection kinds.
TEST(BaseMap, ViewOperationsAndScreenConversion) {
  CBaseMap bm("");
  bm.SetRange(0, 20, 0, 10, -100000, 0, 0, 0, -1);
  EXPECT_EQ(bm.FirstLevel(), 3);
  EXPECT_EQ(bm.CurrentLevel(), 7);
  ASSERT_EQ(bm.SetZoomLevel(6), 1);  // snap step 0.5
  EXPECT_EQ(bm.SetViewCorner(9.74, 5.68, false), 1);
  EXPECT_DOUBLE_EQ(bm.ViewWest(), 10.0);
  EXPECT_DOUBLE_EQ(bm.ViewNorth(), 6.0);
  EXPECT_DOUBLE_EQ(bm.ViewEast(), 12.0);
  EXPECT_DOUBLE_EQ(bm.ViewSouth(), 4.0);
  // Clipped to the map: the corner near the map's south-east.
  bm.SetViewCorner(19.2, 0.7, false);
  EXPECT_DOUBLE_EQ(bm.ViewWest(), 19.5);
  EXPECT_DOUBLE_EQ(bm.ViewEast(), 20.0);
  EXPECT_DOUBLE_EQ(bm.ViewNorth(), 1.0);
  EXPECT_DOUBLE_EQ(bm.ViewSouth(), 0.0);
  EXPECT_EQ(bm.IsOutsideView(19.7, 0.5), 0);
  EXPECT_EQ(bm.IsOutsideView(19.4, 0.5), 1);

  // Zooming in two levels at a point centres the view on it (snapped).
  ASSERT_EQ(bm.ZoomAt(5.3, 5.3, 2), 1);
  EXPECT_EQ(bm.CurrentLevel(), 8);
  EXPECT_EQ(bm.GetScale(), 250000);
  EXPECT_NEAR((bm.ViewWest() + bm.ViewEast()) / 2, 5.3, 0.125);
  EXPECT_NEAR(bm.ViewEast() - bm.ViewWest(), 0.5, 1e-12);
  // Panning: one snap step (0.125) east, north; west and south back.
  const double w = bm.ViewWest(), n = bm.ViewNorth();
  struct PanCase {
    int flags;
    double dw, dn;
  } pans[] = {{1, 0.125, 0}, {8, 0.125, 0.125}, {4, 0, 0.125}, {2, 0, 0}, {1 | 8, 0.125, 0.125}};
  for (const PanCase& p : pans) {
    EXPECT_EQ(bm.Pan(p.flags), 1) << p.flags;
    EXPECT_NEAR(bm.ViewWest(), w + p.dw, 1e-9) << p.flags;
    EXPECT_NEAR(bm.ViewNorth(), n + p.dn, 1e-9) << p.flags;
  }
  // Back to the first level at the map's north-west corner, then nothing.
  EXPECT_EQ(bm.Pan(0), 1);
  EXPECT_EQ(bm.CurrentLevel(), 3);
  EXPECT_EQ(bm.ViewWest(), 0);
  EXPECT_EQ(bm.ViewNorth(), 10);
  EXPECT_EQ(bm.Pan(0), 0);
  EXPECT_EQ(bm.Pan(4 | 8), 0) << "the map reaches no further west or north";
  // At the last level zooming does nothing.
  bm.SetZoomLevel(13);
  const double vw = bm.ViewWest();
  EXPECT_EQ(bm.ZoomAt(1, 1, 1), 0);
  EXPECT_EQ(bm.CurrentLevel(), 13);
  EXPECT_EQ(bm.ViewWest(), vw);
  // A view record of 3 x 3 degrees chooses level 5 (span 5 still covers it),
  // never a level finer than the current one.
  bm.SetZoomLevel(8);
  bm.SetViewRect(2, 5, 2, 5, true);
  EXPECT_EQ(bm.CurrentLevel(), 5);
  EXPECT_EQ(bm.GetScale(), 2500000);
  bm.SetZoomLevel(4);
  bm.SetViewRect(2, 3, 2, 3, true);
  EXPECT_EQ(bm.CurrentLevel(), 4);
  EXPECT_EQ(bm.ViewWest(), 2);

  // Screen points to longitude and latitude and back, for each projection.
  for (int kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    CBaseMap b("");
    b.SetRange(139, 141, 35, 37, -100000, 0, 0, 0, -1);
    b.SetProjection(kind, 140, 36);
    b.SetScale(800000);
    const QZ_GeoProj* p = b.GetGeoProj();
    const double points[3][2] = {{139.2, 36.9}, {140.0, 36.0}, {140.8, 35.1}};
    for (const auto& ll : points) {
      double m[2];
      p->ToMapXYOffset(ll[0], ll[1], m);
      const double x = m[0] * b.Factor(), y = m[1] * b.Factor();
      double back[2], projected[2];
      b.ScreenToLoLa(x, y, back, projected);
      EXPECT_NEAR(back[0], ll[0], 2e-5);
      EXPECT_NEAR(back[1], ll[1], 2e-5);
      double expect[2];
      p->ToMapXYF(float(back[0]), float(back[1]), expect);
      EXPECT_DOUBLE_EQ(projected[0], expect[0]);
      EXPECT_DOUBLE_EQ(projected[1], expect[1]);
    }
    // The view size is the view record at the scale.
    int vw2 = 0, vh2 = 0;
    b.UpdateViewSize(&vw2, &vh2);
    double a[2], c[2];
    p->ToMapXYOffset(139, 37, a);
    p->ToMapXYOffset(141, 35, c);
    EXPECT_NEAR(vw2, std::fabs(c[0] - a[0]) * b.Factor(), 1);
    EXPECT_NEAR(vh2, std::fabs(c[1] - a[1]) * b.Factor(), 1);
  }
}

// The real program on the full sample map: the base map's coastline is
// drawn (blue), the layer tree shows the base map's parts (the current
// level's files), unchecking the coastline's part removes it from the
// picture, and the base map's line-width row in the options pane widens it.
TEST(MapProgram, DrawsTheSampleBaseMap) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/maps/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  WriteAll(folder + "kanto_all.gmp", ReadAll(std::string(LV_SAMPLES) + "/kanto_all.gmp"));
  for (const char* f : {"kanto_sites.txt", "kanto_dem.asc", "kanto_quakes.eqt", "kanto_heat.xyz"})
    WriteAll(folder + "map/" + f, ReadAll(kMapFolder + f));
  ASSERT_TRUE(basemap_sample::WriteSample(folder + "map/"));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto_all.gmp"}, folder,
                                 "Lunavex_MapBase" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(rec.texts.empty()) << rec.texts.front();
    CBaseMap* bm = doc->GetBaseMap();
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->GetMapTitle(), "Kanto coast (made up)");
    EXPECT_EQ(bm->IsVisible(), 1);
    CTerrovaView* view = frame->MapView();
    view->resize(600, 500);
    view->ZoomFit();
    const QImage all = view->Picture(600, 500);
    // The relief's palette has blue too: the coastline's pixels are those
    // that go with the base map.
    doc->SetGroupSwitch(CTerrovaDoc::kGroupBaseMap, 0);
    doc->UpdateAllViews(nullptr, kMapHintRedraw);
    const int others = BluePixels(view->Picture(600, 500));
    doc->SetGroupSwitch(CTerrovaDoc::kGroupBaseMap, 1);
    doc->UpdateAllViews(nullptr, kMapHintRedraw);
    const int blue = BluePixels(all) - others;
    EXPECT_GT(blue, 200) << "the coastline is drawn";
    // A point of the coastline (the head of the made-up bay) is blue on screen.
    double lon = 0, lat = 0;
    bool found = false;
    // The head of the made-up bay (139.8 E, 35.62 N) is on the coastline.
    for (int y = 0; y < 500 && !found; ++y)
      for (int x = 0; x < 600 && !found; ++x)
        if (view->LonLatAt(x, y, &lon, &lat) && std::fabs(lon - 139.8) < 0.004 &&
            std::fabs(lat - 35.62) < 0.004)
          found = BlueNear(all, x, y, 2);
    EXPECT_TRUE(found);

    // The tree's base-map parts: the current level's two files.
    CLayerTreeView* tree = frame->LayerTree();
    QTreeWidgetItem* group = tree->GroupItem("Base Map");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->childCount(), bm->PartCount());
    ASSERT_EQ(bm->PartCount(), 2);
    const std::string coast = bm->PartName(0);
    EXPECT_EQ(group->child(0)->text(0).toStdString(), " .." + coast.substr(coast.size() - 12));
    EXPECT_EQ(group->child(0)->checkState(0), Qt::Checked);
    tree->SetShown(group->child(0), false);
    EXPECT_EQ(bm->SlotShown(0), 0);
    // Only the relief's blue is left (the grid and the boundary cover some).
    EXPECT_LE(BluePixels(view->Picture(600, 500)), others);
    tree->SetShown(group->child(0), true);
    EXPECT_EQ(BluePixels(view->Picture(600, 500)) - others, blue);

    // Selecting a part shows the base map's options: the line-width factor.
    tree->setCurrentItem(group->child(0));
    EXPECT_EQ(doc->ActiveLayer(), static_cast<QZ_Gmap*>(bm));
    CMapLayerOptView* options = frame->GetLayerOptionsPane(false);
    ASSERT_NE(options, nullptr);
    options->FillLayerRows();
    ASSERT_GT(options->rowCount(), 0);
    EXPECT_EQ(options->item(options->SheetRow(0), 0)->text().toStdString(), "Line");
    ASSERT_TRUE(options->EnterValue(options->SheetRow(0), 1, "3"));
    EXPECT_EQ(bm->GetOptionRow(0)->value, 3);
    EXPECT_GT(BluePixels(view->Picture(600, 500)) - others, blue * 3 / 2);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// A map file's "[BASE_MAP]" section: a base map of our own is read and
// shown (its projection line applied); one whose file is missing or damaged
// is named in a message, keeps the default range and does not count, so a
// description made of it alone adds nothing.
TEST(MapDoc, BaseMapSectionsReadTheirFile) {
  EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  ASSERT_TRUE(basemap_sample::WriteSample(folder));
  WriteAll(folder + "good.gmp",
           "GMAP_FILE\nt\nn\n[BASE_MAP]\nkanto_base.geo\nLambert\n140 36 140 36\n");
  {
    CTerrovaDoc doc;
    ASSERT_EQ(doc.ReadMapFile(folder + "good.gmp"), 1);
    EXPECT_TRUE(rec.texts.empty());
    CBaseMap* bm = doc.GetBaseMap();
    EXPECT_EQ(bm->GetMapTitle(), "Kanto coast (made up)");
    EXPECT_EQ(bm->IsVisible(), 1);
    EXPECT_EQ(bm->ProjectionKind(), 2);
    EXPECT_NEAR(bm->West(), 138.8, 1e-9);
    EXPECT_EQ(doc.MapFileText(), ReadAll(folder + "good.gmp")) << "written back as read";
  }
  WriteAll(folder + "damaged.geo", "GEO_MAP\nt\n[PROPERTY]\np\n[DATA]\n0 12\n");
  for (const char* name : {"absent.geo", "damaged.geo"}) {
    SCOPED_TRACE(name);
    rec.texts.clear();
    WriteAll(folder + "bad.gm0", std::string("[BASE_MAP]\n") + name + "\n\n");
    CTerrovaDoc doc;
    EXPECT_EQ(doc.AddFile(folder + "bad.gm0"), 0) << "nothing counted";
    ASSERT_EQ(rec.texts.size(), 1u);
    EXPECT_NE(rec.texts[0].find(name), std::string::npos) << rec.texts[0];
    EXPECT_NE(rec.texts[0].find("default range"), std::string::npos) << rec.texts[0];
    CBaseMap* bm = doc.GetBaseMap();
    EXPECT_EQ(bm->West(), 80);
    EXPECT_EQ(bm->North(), 50);
  }
}

// The overview picture: a name that is not a web address is a local file,
// whatever its folders are called; a web address other than http(s) is not
// read (and draws nothing).
TEST(BaseMap, OverviewPictureIsALocalFileUnlessAWebAddress) {
  EnsureQt();
  platform::LogRecorder log;
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/http_maps/";
  QDir().mkpath(QString::fromStdString(folder));
  QImage red(8, 8, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  ASSERT_TRUE(red.save(QString::fromStdString(folder + "view.bmp")));
  CBaseMap bm("");
  bm.SetRange(130, 140, 30, 40, -100000, 0, 14, 0, -1);
  int w = 0, h = 0;
  bm.GetMapSize(&w, &h);
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  auto redPixels = [&](const std::string& path) {
    bm.overviewPath = path;
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    platform::DC dc(&image);
    dc.SetMapMode(platform::MM_ANISOTROPIC);
    dc.SetWindowExt(w, -h);
    dc.SetViewportExt(100, 100);
    bm.DrawOverview(dc);
    dc.Close();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == qRgb(255, 0, 0);
    return n;
  };
  EXPECT_GT(redPixels(folder + "view.bmp"), 100 * 100 / 2);
  EXPECT_EQ(redPixels("ftp://example.invalid/view.bmp"), 0);
  EXPECT_TRUE(log.Contains("only http and https addresses are read"));
}
