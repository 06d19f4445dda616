// Digital line graphs in a map: the line-graph object reads the header,
// areas and lines of a DLG file (optional format) and keeps a binary copy
// that later readings take; the DLG layer draws areas, lines or both by its
// DLG flag; a dropped DLG file becomes its layer with the rendering's area
// and line passes; a DLG file opens as a map of its own; the real map
// program opens a DLG map and draws it.
#include <gtest/gtest.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapImgDlg.h"
#include "mapapp/GmapImgMeshed.h"
#include "mapapp/GmapNavi.h"
#include "mapapp/ImgObjDlg.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/LayerTree.h"
#include "maplayers/GeoPal.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"
#include "platform/MessageRecorder.h"

namespace {

const std::string kMapDlgFixture = std::string(LV_TEST_DATA) + "/dlg/lake.dlg";
const std::string kMapDlgPalette = std::string(LV_TEST_DATA) + "/dlg/lake.pal";

// The fixture (and its legend unless told otherwise) in a scratch folder, so
// that the binary copy is written there.
std::string MapDlgCopy(const QTemporaryDir& dir, const std::string& name = "lake.dlg",
                       const std::string& text = {}, bool legend = true) {
  const std::string folder = dir.path().toStdString() + "/";
  map_test::WriteAll(folder + name, text.empty() ? map_test::ReadAll(kMapDlgFixture) : text);
  if (legend) {
    const std::string stem = name.substr(0, name.size() - 4);
    map_test::WriteAll(folder + stem + ".pal", map_test::ReadAll(kMapDlgPalette));
  }
  return folder + name;
}

std::string MapDlgReplace(std::string s, const std::string& from, const std::string& to) {
  const std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

struct MapDlgColours {
  int water = 0, island = 0, road = 0;
};

MapDlgColours MapDlgCount(const QImage& im) {
  MapDlgColours c;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x) {
      const QRgb p = im.pixel(x, y);
      if (qAlpha(p) < 200) continue;
      if (qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) > 215) ++c.water;
      if (qRed(p) < 40 && std::abs(qGreen(p) - 160) < 30 && qBlue(p) < 40) ++c.island;
      if (qRed(p) > 215 && qGreen(p) < 40 && qBlue(p) < 40) ++c.road;
    }
  return c;
}

constexpr int kMapDlgW = 400, kMapDlgH = 400, kMapDlgDpi = 96;

// A projection over 139..139.5 east, 35..35.5 north and the scale that
// fills the picture; the layer drawn on a white picture.
QImage MapDlgDrawLayer(QZ_Gmap& layer) {
  QZ_GeoProj p(139.25, 35.25);
  p.SetRegion(138.99, 139.51, 34.99, 35.51, 0, 0);
  QImage image(kMapDlgW, kMapDlgH, QImage::Format_ARGB32);
  image.fill(Qt::white);
  platform::DC dc(&image);
  // 0.52 degrees (100 000 map units a degree) over 390 pixels.
  layer.Draw(dc, 5, kMapDlgH - 5, &p, float(390.0 / 52000));
  dc.Close();
  return image;
}

// The whole document drawn once, the map fitted into the picture.
QImage MapDlgRender(CTerrovaDoc& doc) {
  CBaseMap* bm = doc.GetBaseMap();
  const double k = 2540.0 / kMapDlgDpi;
  bm->SetScale(bm->FitScale(int((kMapDlgW - 20) * k), int((kMapDlgH - 20) * k)));
  int mw = 0, mh = 0;
  bm->PixelSize(&mw, &mh);
  QImage image(kMapDlgW, kMapDlgH, QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setDotsPerMeterX(int(std::lround(kMapDlgDpi / 0.0254)));
  image.setDotsPerMeterY(int(std::lround(kMapDlgDpi / 0.0254)));
  platform::DC dc(&image);
  dc.SetMapMode(platform::MM_HIMETRIC);
  dc.SetViewportOrg(10, 10);
  doc.RenderMap(dc, 0, 0, mw, mh);
  dc.Close();
  return image;
}

}  // namespace

TEST(MapDlg, ReadsHeaderAndRecordsThenItsBinaryCopy) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string file = MapDlgCopy(dir);
  QZ_ImgObjDlg dlg(0, 0, 0, 0);
  dlg.AddSource(500, 500, file, true);
  ASSERT_EQ(dlg.ReadDlgHeader(), 1) << dlg.LastError();
  EXPECT_DOUBLE_EQ(dlg.west, 139.0);
  EXPECT_DOUBLE_EQ(dlg.north, 35.5);
  EXPECT_DOUBLE_EQ(dlg.east, 139.5);
  EXPECT_DOUBLE_EQ(dlg.south, 35.0);
  EXPECT_EQ(dlg.LevelCode(), 3);
  EXPECT_EQ(dlg.EffectiveUnitsCode(), 4);
  EXPECT_EQ(dlg.Projection(), nullptr);
  // A geographic file with a1 = 0 takes its coefficients from SW and NE.
  EXPECT_DOUBLE_EQ(dlg.Coefficients()[0], 0.5 / 5000);
  EXPECT_DOUBLE_EQ(dlg.Coefficients()[2], 139.0);
  EXPECT_DOUBLE_EQ(dlg.Coefficients()[3], 35.0);
  EXPECT_EQ(dlg.NodeCount(), 4);
  EXPECT_EQ(dlg.AreaCount(), 3);
  EXPECT_EQ(dlg.LineCount(), 3);
  ASSERT_EQ(dlg.ReadDlgBody(), 1) << dlg.LastError();
  EXPECT_TRUE(rec.Saw("Created binary formated file:\n" + file.substr(0, file.size() - 3) + "DLB"));
  auto check = [](const QZ_ImgObjDlg& d) {
    ASSERT_GE(d.Areas().size(), 4u);
    EXPECT_EQ(d.Areas()[1].code, -1) << "an area without attributes";
    EXPECT_EQ(d.Areas()[2].code, 10);
    EXPECT_EQ(d.Areas()[2].count, 3);
    EXPECT_EQ(d.Areas()[2].islands, 1);
    EXPECT_EQ(d.Areas()[3].code, 20);
    ASSERT_EQ(d.ReferenceCount(), 5);
    const std::int32_t refs[] = {-1, 1, 0, -2, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(d.References()[std::size_t(i)], refs[i]) << i;
    ASSERT_EQ(d.PointCount(), 14);
    ASSERT_GE(d.Lines().size(), 4u);
    EXPECT_EQ(d.Lines()[3].code, 5);
    EXPECT_EQ(d.Lines()[3].count, 4);
    EXPECT_EQ(d.Lines()[2].left, 2);
    EXPECT_EQ(d.Lines()[2].right, 3);
    const QZ_DlgPoint& p = d.Points()[std::size_t(d.Lines()[1].first)];
    EXPECT_NEAR(p.lon, 139.1, 1e-12);
    EXPECT_NEAR(p.lat, 35.1, 1e-12);
  };
  check(dlg);
  // A second reading (as after a restart) takes the binary copy, silently.
  rec.texts.clear();
  QZ_ImgObjDlg again(0, 0, 0, 0);
  again.AddSource(500, 500, file, true);
  ASSERT_EQ(again.ReadDlgHeader(), 1);
  EXPECT_EQ(again.AreaCount(), 3);
  EXPECT_DOUBLE_EQ(again.east, 139.5);
  ASSERT_EQ(again.ReadDlgBody(), 1);
  EXPECT_TRUE(rec.texts.empty()) << rec.texts.front();
  check(again);
  // The copy is not written over while it is newer than its file.
  EXPECT_EQ(again.WriteDlb(again.DlbPath()), 0);
  // A DLG file changed after its copy: the text is read and the copy made
  // anew (a stale copy would show the old map for good).
  map_test::WriteAll(file,
                     MapDlgReplace(map_test::ReadAll(file), "\n     5     0", "\n     6     0"));
  std::filesystem::last_write_time(
      file, std::filesystem::last_write_time(again.DlbPath()) + std::chrono::seconds(10));
  rec.texts.clear();
  QZ_ImgObjDlg changed(0, 0, 0, 0);
  changed.AddSource(500, 500, file, true);
  ASSERT_EQ(changed.ReadDlgHeader(), 1);
  EXPECT_EQ(changed.NodeCount(), 4) << "read from the text";
  ASSERT_EQ(changed.ReadDlgBody(), 1);
  EXPECT_EQ(changed.Lines()[3].code, 6);
  EXPECT_TRUE(rec.Saw("Created binary formated file:"));
  std::filesystem::last_write_time(
      again.DlbPath(), std::filesystem::last_write_time(file) + std::chrono::seconds(10));
  QZ_ImgObjDlg fresh(0, 0, 0, 0);
  fresh.AddSource(500, 500, file, true);
  ASSERT_EQ(fresh.ReadDlgHeader(), 1);
  ASSERT_EQ(fresh.ReadDlgBody(), 1);
  EXPECT_EQ(fresh.NodeCount(), 0) << "the new copy is read";
  EXPECT_EQ(fresh.Lines()[3].code, 6);
  // A copy whose counts do not agree with its size is not trusted.
  std::string dlb = map_test::ReadAll(again.DlbPath());
  map_test::WriteAll(again.DlbPath(), dlb.substr(0, dlb.size() - 4));
  QZ_ImgObjDlg cut(0, 0, 0, 0);
  cut.AddSource(500, 500, file, true);
  EXPECT_EQ(cut.ReadDlb(true), 0);
  ASSERT_EQ(cut.ReadDlgHeader(), 1) << "the text is read instead";
  EXPECT_EQ(cut.NodeCount(), 4) << "only the text gives the nodes";
}

TEST(MapDlg, HeaderVariants) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  const std::string text = map_test::ReadAll(kMapDlgFixture);
  // The control points with longitude first.
  std::string lonFirst = text;
  for (const char* c : {"SW", "NW", "NE", "SE"}) {
    const std::size_t at = lonFirst.find(std::string(c) + "       ");
    ASSERT_NE(at, std::string::npos);
    const std::string lat = lonFirst.substr(at + 9, 9), lon = lonFirst.substr(at + 24, 10);
    lonFirst.replace(at + 2, 32, "      " + lon + "      " + lat);
  }
  // Two-line node records: the blank third line of each node dropped.
  std::string twoLine = text;
  const std::string blank = std::string(80, ' ') + "\n";
  for (std::size_t at; (at = twoLine.find("\n" + blank)) != std::string::npos;)
    twoLine.erase(at + 1, blank.size());
  // The category record on the control point's line (a rest of 20 or more).
  std::string oneLine = text;
  {
    const std::size_t se = oneLine.find("SE       ");
    const std::size_t end = oneLine.find('\n', se);
    oneLine.replace(se + 66, end - se - 66,
                    "   HYDROGRAPHY         0010     4     4 010     3     3 010     3     3");
    const std::size_t cat = oneLine.find("\nHYDROGRAPHY");
    oneLine.erase(cat + 1, oneLine.find('\n', cat + 1) - cat);
  }
  const std::string record4 = "     3     0     0     4 0.100000000000D+01";
  const std::string lambert =
      MapDlgReplace(text, record4, "     3    11     0     2 0.100000000000D+01");
  std::string utm = MapDlgReplace(text, record4, "     3     1    54     2 0.100000000000D+01");
  utm = MapDlgReplace(utm, " 0.637813700000000D+07", " 0.637739700000000D+07");
  const struct {
    const char* name;
    std::string text;
    int projection;  // 0 none, 1 UTM, 2 Lambert
    const char* datum;
  } cases[] = {{"longitude first", lonFirst, 0, ""},
               {"two-line nodes", twoLine, 0, ""},
               {"category on the SE line", oneLine, 0, ""},
               {"system 11", lambert, 2, "WGS 84"},
               {"UTM, Tokyo datum", utm, 1, "Tokyo"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const std::string file = MapDlgCopy(dir, "v.dlg", c.text);
    QZ_ImgObjDlg d(0, 0, 0, 0);
    d.AddSource(500, 500, file, true);
    ASSERT_EQ(d.ReadDlgHeader(), 1);
    EXPECT_DOUBLE_EQ(d.west, 139.0);
    EXPECT_DOUBLE_EQ(d.north, 35.5);
    EXPECT_DOUBLE_EQ(d.east, 139.5);
    EXPECT_DOUBLE_EQ(d.south, 35.0);
    EXPECT_EQ(d.AreaCount(), 3);
    EXPECT_EQ(d.LineCount(), 3);
    EXPECT_EQ(d.ProjectionKind(), c.projection);
    if (c.projection) {
      ASSERT_NE(d.Projection(), nullptr);
      EXPECT_EQ(d.Projection()->Kind(), c.projection);
      EXPECT_EQ(d.Projection()->Datum(), c.datum);
      EXPECT_EQ(d.EffectiveUnitsCode(), 2) << "the file's own units";
      continue;
    }
    ASSERT_EQ(d.ReadDlgBody(), 1);
    EXPECT_EQ(d.ReferenceCount(), 5) << "the reading reaches the area records";
    EXPECT_EQ(d.PointCount(), 14);
  }
}

TEST(MapDlg, ProjectedCoordinatesToDegrees) {
  // A UTM file of zone 54: a point 10 km east and 20 km north of the
  // central meridian's 35 degrees north (file units metres).
  map_test::EnsureQt();
  QTemporaryDir dir;
  std::string text = map_test::ReadAll(kMapDlgFixture);
  text = MapDlgReplace(text, "     3     0     0     4 0.100000000000D+01",
                       "     3     1    54     2 0.100000000000D+01");
  text = MapDlgReplace(text,
                       " 0.000000000000000D+00 0.000000000000000D+00 0.000000000000000D+00 0.0000",
                       " 0.100000000000000D+01 0.000000000000000D+00 0.000000000000000D+00 0.0000");
  const std::string file = MapDlgCopy(dir, "utm.dlg", text);
  QZ_ImgObjDlg d(0, 0, 0, 0);
  d.AddSource(500, 500, file, true);
  ASSERT_EQ(d.ReadDlgHeader(), 1);
  QZ_GeoProj_UTM utm(141, 35, 54, "WGS 84");
  double at[2];
  utm.Forward(141.1, 35.2, at);
  // Our projections put the false easting at 500 m: the file's is 500 km.
  double lon = 0, lat = 0;
  d.ToGeographic(at[0] - 500 + 500000, at[1], lon, lat);
  EXPECT_NEAR(lon, 141.1, 1e-5);
  EXPECT_NEAR(lat, 35.2, 1e-5);
}

TEST(MapDlg, DamagedFilesAreRefusedWithoutSizingByTheirCounts) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  const std::string text = map_test::ReadAll(kMapDlgFixture);
  const struct {
    const char* name;
    std::string text;
    int body;
  } cases[] = {
      {"huge counts",
       MapDlgReplace(text, "010     3     3 010     3     3",
                     "010 2000000000 2000000000 010 2000000000 2000000000"),
       0},
      {"huge reference count",
       MapDlgReplace(text, "     0     3     0     1     0     1",
                     "     0 99999     0     1     0     1"),
       1},
      {"huge point count",
       MapDlgReplace(text, "           5     0     0", "      999999     0     0"), 1},
      // Fewer bytes after the nodes than its areas and lines need.
      {"cut short", text.substr(0, text.size() / 2), 0},
      {"empty", std::string(" "), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const std::string file = MapDlgCopy(dir, "bad.dlg", c.text);
    QZ_GmapImg_DLG layer(file);
    EXPECT_EQ(layer.LoadLayerPalette(), 1);
    QZ_ImgObjDlg* d = layer.DlgObject();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ReadDlgBody(), c.body);
    MapDlgDrawLayer(layer);  // draws what was kept, without fault
  }
  // A file that cannot be opened: a layer with one object of zero box.
  QZ_GmapImg_DLG missing("/nonexistent/none.dlg");
  float box[4] = {1, 1, 1, 1};
  EXPECT_EQ(missing.LoadLayerPalette(&box[0], &box[1], &box[2], &box[3]), 1);
  EXPECT_EQ(box[0], 0);
  EXPECT_EQ(box[3], 0);
  EXPECT_EQ(missing.ReadFile(1), 0) << "a nonzero flag reads nothing";
  EXPECT_EQ(missing.header.rows[QZ_GmapImg::kRowPalette].hint, "NULL, using default palette");
}

TEST(MapDlg, LargeAreasAreThinnedAndLongLinesCut) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  // The fixture's header, then one area bounded by a circle of 20000 points
  // and a road of 7000 points.
  const std::string text = map_test::ReadAll(kMapDlgFixture);
  std::string big = text.substr(0, text.find("HYDROGRAPHY"));
  big += "HYDROGRAPHY         0010     0     0 010     2     2 010     2     2\n";
  big += "A    1 0 0 0 1 0 0 0 0\n    -1\nA    2 0 0 0 1 0 1 0 0\n     1\n    10     0\n";
  big += "L    1    0    0    2    1            20000     0     0\n";
  for (int i = 0; i < 20000; ++i) {
    const double a = 2 * 3.14159265358979 * i / 19999;
    big += std::to_string(2500 + 2000 * std::cos(a)) + " " +
           std::to_string(2500 + 2000 * std::sin(a)) + "\n";
  }
  big += "L    2    0    0    1    1            7000     1     0\n";
  for (int i = 0; i < 7000; ++i) big += std::to_string(500 + i * 0.5) + " 4800\n";
  big += "     5     0\n";
  QTemporaryDir dir;
  QZ_GmapImg_DLG layer(MapDlgCopy(dir, "big.dlg", big));
  ASSERT_EQ(layer.LoadLayerPalette(), 1);
  const MapDlgColours got = MapDlgCount(MapDlgDrawLayer(layer));
  QZ_ImgObjDlg* d = layer.DlgObject();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->PointCount(), 27000);
  EXPECT_EQ(d->pointMessages, 1);
  int messages = 0;
  for (const std::string& t : rec.texts) messages += t == "Drawing DLG: Too many Polyline points.";
  EXPECT_EQ(messages, 1);
  EXPECT_GT(got.water, 5000) << "drawn with every second point";
  // The road's first 6400 points reach 3700 file units (139.37 east); the
  // rest, to 4000 units, is not drawn.
  int rightmost = -1;
  const QImage im = MapDlgDrawLayer(layer);
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x)
      if (qRed(im.pixel(x, y)) > 215 && qGreen(im.pixel(x, y)) < 40)
        rightmost = std::max(rightmost, x);
  const int cut = int(5 + (139.0 + 3700 * 1e-4 - 138.99) * 100000 * 390.0 / 52000);
  EXPECT_NEAR(rightmost, cut, 3);
}

TEST(MapDlg, LayerDrawsAreasLinesOrBothByItsFlag) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string file = MapDlgCopy(dir);
  // Another legend in the folder: the one of the file's name is taken.
  map_test::WriteAll(dir.path().toStdString() + "/a_other.pal", "Other\nNo\tR\tG\tB\tUnit\n");
  QZ_GmapImg_DLG layer(file);
  ASSERT_EQ(layer.LoadLayerPalette(), 1);
  EXPECT_EQ(layer.AreaTotal(), 3);
  EXPECT_EQ(layer.LoadLayerPalette(), 1);
  EXPECT_EQ(layer.AreaTotal(), 3) << "counted again from 0";
  EXPECT_EQ(layer.GetAuxValue(), 8);
  EXPECT_EQ(layer.header.rows[QZ_GmapImg::kRowPalette].hint,
            dir.path().toStdString() + "/lake.pal");
  EXPECT_EQ(layer.GetTitle(), file.substr(file.size() - 12));
  const struct {
    int flag;
    bool areas, lines;
  } cases[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    layer.GetOptionRow(QZ_GmapImg::kRowDlgFlag)->value = c.flag;
    layer.OnOptionChanged(QZ_GmapImg::kRowDlgFlag);
    const MapDlgColours got = MapDlgCount(MapDlgDrawLayer(layer));
    EXPECT_EQ(got.water > 500, c.areas) << got.water;
    EXPECT_EQ(got.island > 200, c.areas) << got.island;
    EXPECT_EQ(got.road > 50, c.lines) << got.road;
  }
  // With both, the road lies over the lake and the island over the lake.
  layer.GetOptionRow(QZ_GmapImg::kRowDlgFlag)->value = 3;
  const QImage both = MapDlgDrawLayer(layer);
  const QRgb centre = both.pixel(kMapDlgW / 2, kMapDlgH / 2 + 20);
  EXPECT_EQ(qGreen(centre), 160) << "the island is painted over the lake";
  // Without a legend: the default palette fills areas, draws no lines.
  QTemporaryDir bare;
  const std::string plain = MapDlgCopy(bare, "plain.dlg", {}, false);
  QZ_GmapImg_DLG unlegended(plain);
  ASSERT_EQ(unlegended.LoadLayerPalette(), 1);
  EXPECT_EQ(unlegended.palettePath, "NULL, using default palette");
  const MapDlgColours bareCount = MapDlgCount(MapDlgDrawLayer(unlegended));
  EXPECT_EQ(bareCount.road, 0);
}

TEST(MapDlg, DroppedFileMakesItsLayerWithTheAreaAndLinePasses) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string file = MapDlgCopy(dir);
  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  ASSERT_EQ(doc.AddFile(file), 1) << (rec.texts.empty() ? "" : rec.texts.back());
  auto& images = doc.Layers(CTerrovaDoc::kBaseImages);
  ASSERT_EQ(images.size(), 1u);
  auto* layer = dynamic_cast<QZ_GmapImg_DLG*>(images.back().layer.get());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->kind, 8);
  EXPECT_EQ(layer->GetTitle(), "lake.dlg");
  std::vector<int> passes;
  for (const QZ_RenderStep& s : doc.RenderSteps())
    if (s.layer == layer) passes.push_back(s.dlgPass);
  EXPECT_EQ(passes, (std::vector<int>{2, 1})) << "areas with the base images, lines over them";
  // Lines only: no area pass.
  layer->GetOptionRow(QZ_GmapImg::kRowDlgFlag)->value = 1;
  layer->OnOptionChanged(QZ_GmapImg::kRowDlgFlag);
  passes.clear();
  for (const QZ_RenderStep& s : doc.RenderSteps())
    if (s.layer == layer) passes.push_back(s.dlgPass);
  EXPECT_EQ(passes, (std::vector<int>{1}));
  layer->GetOptionRow(QZ_GmapImg::kRowDlgFlag)->value = 3;
  layer->OnOptionChanged(QZ_GmapImg::kRowDlgFlag);
  // The map fitted to the layer: drawn.
  doc.GetBaseMap()->SetRange(139, 139.5, 35, 35.5, -100000, 0, 0, 0, -1);
  doc.GetBaseMap()->SetProjection(0, 139.25, 35.25);
  const MapDlgColours got = MapDlgCount(MapDlgRender(doc));
  EXPECT_GT(got.water, 500);
  EXPECT_GT(got.island, 200);
  EXPECT_GT(got.road, 50);
  // The map file lists it and reads it back as the same layer.
  const std::string gmp = dir.path().toStdString() + "/lake.gmp";
  ASSERT_TRUE(doc.OnSaveDocument(gmp));
  CTerrovaDoc back;
  ASSERT_EQ(back.ReadMapFile(gmp), 1) << back.LastMessage();
  ASSERT_EQ(back.Layers(CTerrovaDoc::kBaseImages).size(), 1u);
  EXPECT_NE(dynamic_cast<QZ_GmapImg_DLG*>(back.Layers(CTerrovaDoc::kBaseImages)[0].layer.get()),
            nullptr);
  // A file of lines only goes to the object maps and draws its lines there
  // before the base map.
  std::string linesOnly = map_test::ReadAll(kMapDlgFixture);
  linesOnly = MapDlgReplace(linesOnly, "010     3     3 010", "010     0     0 010");
  const std::string roads = MapDlgCopy(dir, "roads.dlg", linesOnly);
  ASSERT_EQ(doc.AddFile(roads), 1);
  auto& maps = doc.Layers(CTerrovaDoc::kObjectMaps);
  ASSERT_FALSE(maps.empty());
  QZ_Gmap* lines = maps.back().layer.get();
  ASSERT_NE(dynamic_cast<QZ_GmapImg_DLG*>(lines), nullptr);
  int pre = 0, plain = 0;
  for (const QZ_RenderStep& s : doc.RenderSteps())
    if (s.layer == lines) (s.kind == QZ_RenderStep::kBaseImage && s.dlgPass == 1 ? pre : plain)++;
  EXPECT_EQ(pre, 1);
  EXPECT_EQ(plain, 0);
}

TEST(MapDlg, OpensAsAMapOfItsOwn) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string file = MapDlgCopy(dir);
  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(file)) << (rec.texts.empty() ? "" : rec.texts.back());
  CBaseMap* bm = doc.GetBaseMap();
  ASSERT_NE(bm, nullptr);
  EXPECT_DOUBLE_EQ(bm->West(), 139);
  EXPECT_DOUBLE_EQ(bm->East(), 140);
  EXPECT_DOUBLE_EQ(bm->South(), 35);
  EXPECT_DOUBLE_EQ(bm->North(), 36);
  EXPECT_EQ(doc.MapTitle(), file);
  ASSERT_EQ(doc.Layers(CTerrovaDoc::kBaseImages).size(), 1u);
  EXPECT_EQ(doc.CurrentBaseImage(), doc.Layers(CTerrovaDoc::kBaseImages)[0].layer.get());
  const MapDlgColours got = MapDlgCount(MapDlgRender(doc));
  EXPECT_GT(got.water, 100);
  EXPECT_GT(got.road, 20);
  // A file that is no line graph opens nothing.
  CTerrovaDoc none;
  EXPECT_FALSE(none.OnOpenDocument(dir.path().toStdString() + "/missing.dlg"));
}

TEST(MapDlg, ListedMeshTileOfALineGraphDrawsAsOne) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  MapDlgCopy(dir);
  const std::string folder = dir.path().toStdString() + "/";
  // A listed definition: one tile whose name line holds "DLG".
  map_test::WriteAll(folder + "tiles.txt",
                     "Roads and lakes\nlake.pal\n139 35.5 139.5 35 50 50\nlake_DLG 1\n500 500 "
                     "lake.dlg\n");
  QZ_GmapImg_Meshed meshed(folder + "tiles.txt", folder);
  ASSERT_EQ(meshed.ReadFile(0), 1) << meshed.LastError();
  ASSERT_EQ(meshed.PictureCount(), 1);
  EXPECT_NE(dynamic_cast<QZ_ImgObjDlg*>(meshed.Picture(0)), nullptr);
  EXPECT_TRUE(meshed.GetAuxValue() & 8);
  const MapDlgColours got = MapDlgCount(MapDlgDrawLayer(meshed));
  EXPECT_GT(got.water, 500);
  EXPECT_GT(got.road, 50);
}

// The real map program opened on a DLG file shows the line graph as its map.
TEST(MapDlgProgram, OpensADlgMapAndDrawsIt) {
  map_test::SampleProgram p;
  const std::string file = p.folder + "lake.dlg";
  map_test::WriteAll(file, map_test::ReadAll(kMapDlgFixture));
  map_test::WriteAll(p.folder + "lake.pal", map_test::ReadAll(kMapDlgPalette));
  p.map = file;
  ASSERT_TRUE(p.Open("Lunavex_MapDlg", 600, 500))
      << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  ASSERT_EQ(p.doc->Layers(CTerrovaDoc::kBaseImages).size(), 1u);
  EXPECT_NE(p.frame->LayerTree()->FindItem(p.doc->Layers(CTerrovaDoc::kBaseImages)[0].title),
            nullptr);
  const MapDlgColours got = MapDlgCount(p.view->Picture(600, 500));
  EXPECT_GT(got.water, 500);
  EXPECT_GT(got.island, 100);
  EXPECT_GT(got.road, 30);
  // A Navi file dropped on the map view becomes a track layer and is drawn.
  const std::string track = p.folder + "track.nvi";
  map_test::WriteAll(track, map_test::ReadAll(std::string(LV_TEST_DATA) + "/dlg/track.nvi"));
  const QImage before = p.view->Picture(600, 500);
  {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(track))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p.view, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p.view, &drop);
    QApplication::processEvents();
  }
  auto& maps = p.doc->Layers(CTerrovaDoc::kObjectMaps);
  ASSERT_FALSE(maps.empty());
  ASSERT_NE(dynamic_cast<QZ_GmapNavi*>(maps.back().layer.get()), nullptr)
      << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  EXPECT_NE(p.frame->LayerTree()->FindItem(maps.back().title), nullptr);
  const QImage after = p.view->Picture(600, 500);
  int changed = 0;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) changed += after.pixel(x, y) != before.pixel(x, y);
  EXPECT_GT(changed, 200) << "the tracks are drawn";
  // A meshed image of line-graph tiles: the "DLG option" commands set its
  // DLG flag row.
  map_test::WriteAll(p.folder + "tiles.txt",
                     "Roads and lakes\nMASK=none\nlake.pal\n139 35.5 139.5 35 50 50\nlake_DLG "
                     "1\n500 500 lake.dlg\n");
  CMapMainFrame* main = p.app.MainFrame();
  EXPECT_FALSE(main->QueryCommand(ID_MAP_DLG_LINE).enabled);
  ASSERT_EQ(p.doc->AddFile(p.folder + "tiles.txt"), 1) << p.doc->LastMessage();
  auto* meshed = dynamic_cast<QZ_GmapImg_Meshed*>(p.doc->FindMeshedBaseImage());
  ASSERT_NE(meshed, nullptr);
  EXPECT_TRUE(main->QueryCommand(ID_MAP_DLG_LINE).enabled);
  p.frame->OnCmdMsg(ID_MAP_DLG_LINE);
  EXPECT_EQ(meshed->dlgFlag, 1);
  EXPECT_EQ(main->QueryCommand(ID_MAP_DLG_LINE).check, 1);
  p.frame->OnCmdMsg(ID_MAP_DLG_AREA);
  EXPECT_EQ(meshed->dlgFlag, 2);
}

// A legend with patterns: the lake is filled with its tile (ink every fourth
// pixel column from the device's origin, on the lake's own blue), the
// island, without a legend entry, is cut out of it and stays white; with an
// entry of a blank tile the island shows its own colour; the road keeps its
// colour. The brushes are made once per change of the palette.
TEST(MapDlg, PatternedLegendFillsAreasWithTilesIslandsCutOut) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  auto tile = [](int c, bool ink) {
    std::string t = std::to_string(c) + "\n 01234567\n";
    for (int y = 0; y < 8; ++y) {
      t += char('0' + y);
      for (int x = 0; x < 8; ++x) t += ink && x % 4 == 0 ? '1' : '-';
      t += '\n';
    }
    return t;
  };
  for (bool islandEntry : {false, true}) {
    SCOPED_TRACE(islandEntry);
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    const std::string file = MapDlgCopy(dir, "lake.dlg", {}, false);
    map_test::WriteAll(folder + "lake.ptn",
                       "Pattern file\n3 8\n" + tile(0, true) + tile(1, false) + tile(2, false));
    map_test::WriteAll(folder + "lake.pal",
                       std::string("DLG test legend\nPATERN=lake.ptn\nNo\tR\tG\tB\tUnit\tNote\n"
                                   "0010\t000\t000\t255\tWater\tlake\n") +
                           (islandEntry ? "0020\t000\t160\t000\tIsland\tisland\n"
                                        : "0021\t000\t160\t000\tOther\tnot drawn\n") +
                           "1005\t255\t000\t000\tRoad\troad\n");
    QZ_GmapImg_DLG layer(file);
    ASSERT_EQ(layer.LoadLayerPalette(), 1);
    const QImage im = MapDlgDrawLayer(layer);
    int ink = 0, blue = 0, misplaced = 0, green = 0;
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x) {
        const QRgb p = im.pixel(x, y);
        const bool black = qRed(p) < 30 && qGreen(p) < 30 && qBlue(p) < 30;
        const bool water = qRed(p) < 30 && qGreen(p) < 30 && qBlue(p) > 225;
        if (black) ++ink;
        if (water) ++blue;
        if ((black && x % 4 != 0) || (water && x % 4 == 0)) ++misplaced;
        if (qRed(p) < 30 && std::abs(qGreen(p) - 160) < 20 && qBlue(p) < 30) ++green;
      }
    EXPECT_GT(blue, 500);
    EXPECT_GT(ink, blue / 5);
    EXPECT_EQ(misplaced, 0);
    const QRgb centre = im.pixel(kMapDlgW / 2, kMapDlgH / 2 + 20);
    if (islandEntry) {
      EXPECT_GT(green, 200);
      EXPECT_EQ(qGreen(centre), 160);
    } else {
      EXPECT_EQ(green, 0);
      EXPECT_EQ(centre & 0xffffff, 0xffffffu) << "the island is cut out of the lake";
    }
    EXPECT_GT(MapDlgCount(im).road, 50) << "lines keep their colours";
  }
}
