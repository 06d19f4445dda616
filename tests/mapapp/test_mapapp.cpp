// The map program: map files read and written, files added as layers, and
// the program itself started on a map file of our own.
#include <gtest/gtest.h>

#include "faults/GmapProfile.h"
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMimeData>
#include <QUrl>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTabWidget>
#include <QComboBox>
#include <QLabel>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "mapapp/MapFile.h"
#include "maplayers/GeoProj.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapPanes.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GeoObj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapPsEq.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/FileHandOver.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"
#include "tests/screenshot.h"

namespace {

using map_test::EnsureQt;
using map_test::ReadAll;
using map_test::WriteAll;

const std::string kSample = std::string(LV_SAMPLES) + "/kanto.gmp";

// Pixels that are clearly red (the sample's symbols are filled red).
int RedPixels(const QImage& im) {
  int n = 0;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x) {
      const QRgb p = im.pixel(x, y);
      if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) ++n;
    }
  return n;
}

// The second process of the hand-over test: this test program started again
// with LV_HANDOVER_SEND="<title>\n<path>" hands the file to the program with
// that title, as the main program does with a saved mesh, and exits with 0
// when it was taken, 3 when not.
const int kHandOverSender = [] {
  const char* what = std::getenv("LV_HANDOVER_SEND");
  if (!what) return 0;
  static int argc = 1;
  static char name[] = "handover_sender";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  const std::string s = what;
  const std::size_t nl = s.find('\n');
  const bool sent = nl != std::string::npos &&
                    platform::FileHandOver::Send(s.substr(0, nl), s.substr(nl + 1), false);
  std::_Exit(sent ? 0 : 3);
}();

}  // namespace

TEST(MapFile, ReadsChecksAndWritesBack) {
  const std::string text = ReadAll(kSample);
  QZ_MapText map;
  std::string why;
  ASSERT_TRUE(QZ_MapFile::Parse(text, true, map, &why)) << why;
  EXPECT_EQ(map.title, "Kanto sites");
  ASSERT_EQ(map.entries.size(), 3u);
  EXPECT_EQ(map.entries[0].kind, QZ_MapEntry::kBaseMap);
  EXPECT_EQ(map.entries[0].range[1], 141);
  EXPECT_EQ(map.entries[1].section, "[MASK_IMG]");
  EXPECT_EQ(map.entries[1].path, "map/kanto_dem.asc");
  EXPECT_EQ(map.entries[1].title, "Kanto relief");
  EXPECT_EQ(map.entries[2].path, "map/kanto_sites.txt");
  EXPECT_EQ(QZ_MapFile::Format(map), text);  // byte-stable

  // Sections: lower-case names are no sections, OFF hides, [base_IMG] counts.
  ASSERT_TRUE(QZ_MapFile::Parse("[obj_map]\na.txt\n[OBJ_MAP] OFF\nb.txt\nB\n[base_IMG]\nc.jpg\n\n",
                                false, map, &why));
  ASSERT_EQ(map.entries.size(), 2u);
  EXPECT_FALSE(map.entries[0].shown);
  EXPECT_EQ(map.entries[0].title, "B");
  EXPECT_EQ(map.entries[1].path, "c.jpg");

  struct Bad {
    const char* name;
    std::string text;
    const char* why;
  };
  const Bad bad[] = {
      {"header", "NOT A MAP\nx\ny\n", "GMAP_FILE"},
      {"levels", "GMAP_FILE\nt\nn\n[BASE_MAP]\nNULL\n120 150 20 50 15 0 -1\n", "zoom levels"},
      {"start", "GMAP_FILE\nt\nn\n[BASE_MAP]\nNULL\n120 150 20 50 5 0 5\n", "zoom levels"},
      {"hugelevels", "GMAP_FILE\nt\nn\n[BASE_MAP]\nNULL\n120 150 20 50 8.9e13 0 -1\n",
       "zoom levels"},
      {"nanstart", "GMAP_FILE\nt\nn\n[BASE_MAP]\nNULL\n120 150 20 50 5 0 1e300\n", "zoom levels"},
      {"range", "GMAP_FILE\nt\nn\n[BASE_MAP]\nNULL\n150 120 20 50 0 0 -1\n", "range"},
      {"norange", "GMAP_FILE\nt\nn\n[BASE_MAP]\nNULL\n\n", "no range"},
      {"nofile", "GMAP_FILE\nt\nn\n[OBJ_MAP]", "names no file"},
      {"long", "GMAP_FILE\nt\nn\n" + std::string(5000, 'x') + "\n", "longer"},
      {"zero", std::string("GMAP_FILE\nt\0x\n", 14), "zero byte"},
      {"optrow", "GMAP_FILE\nt\nn\n[OBJ_MAP]\na.txt\nA\nLAYER_OPTION 40 1\n", "rows are 0..39"},
      {"optneg", "GMAP_FILE\nt\nn\n[OBJ_MAP]\na.txt\nA\nLAYER_OPTION -1 1\n", "rows are 0..39"},
      {"optfrac", "GMAP_FILE\nt\nn\n[OBJ_MAP]\na.txt\nA\nLAYER_OPTION 2.5 1\n", "rows are 0..39"},
      {"optvalue", "GMAP_FILE\nt\nn\n[OBJ_MAP]\na.txt\nA\nLAYER_OPTION 3\n", "needs a row"},
      {"optinf", "GMAP_FILE\nt\nn\n[OBJ_MAP]\na.txt\nA\nLAYER_OPTION 3 1e999\n", "not a number"},
      {"optmany",
       "GMAP_FILE\nt\nn\n[OBJ_MAP]\na.txt\nA\n" +
           [] {
             std::string t;
             for (int k = 0; k < 41; ++k) t += "LAYER_OPTION 1 " + std::to_string(k) + "\n";
             return t;
           }(),
       "more than 40"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(QZ_MapFile::Parse(b.text, true, map, &why)) << b.name;
    EXPECT_NE(why.find(b.why), std::string::npos) << b.name << ": " << why;
    EXPECT_TRUE(map.entries.empty()) << b.name;
  }
  // Stored option rows follow a layer's title; values read back exactly and
  // are written as the shortest text that does.
  const std::string withOptions =
      "GMAP_FILE\nt\nn\n[PS_MAP]\nw.psm\nWells\nLAYER_OPTION 7 2.5\n"
      "LAYER_OPTION 4 0.1 -3.0000000000000004\n[MASK_IMG]\nd.asc\n\nLAYER_OPTION 2 1e-300\n"
      "LAYER_OPTION_X 9 9\n";
  ASSERT_TRUE(QZ_MapFile::Parse(withOptions, true, map, &why)) << why;
  ASSERT_EQ(map.entries.size(), 2u);
  ASSERT_EQ(map.entries[0].options.size(), 2u);
  EXPECT_EQ(map.entries[0].options[0].row, 7);
  EXPECT_EQ(map.entries[0].options[0].value, 2.5);
  EXPECT_FALSE(map.entries[0].options[0].hasValue2);
  EXPECT_EQ(map.entries[0].options[1].value, 0.1);
  EXPECT_EQ(map.entries[0].options[1].value2, -3.0000000000000004);
  ASSERT_EQ(map.entries[1].options.size(), 1u);  // another key is a line passed over
  EXPECT_EQ(map.entries[1].options[0].value, 1e-300);
  const std::string formatted = QZ_MapFile::Format(map);
  EXPECT_NE(formatted.find("LAYER_OPTION 4 0.1 -3.0000000000000004\n"), std::string::npos)
      << formatted;
  QZ_MapText back;
  ASSERT_TRUE(QZ_MapFile::Parse(formatted, true, back, &why)) << why;
  EXPECT_EQ(QZ_MapFile::Format(back), formatted);

  // Numbers typed into option cells.
  struct Typed {
    const char* text;
    bool ok;
    double value;
  } typed[] = {{" 0.35 ", true, 0.35}, {"-1e3", true, -1000}, {"", false, 0},
               {"1,5", false, 0},      {"2 km", false, 0},    {"1e999", false, 0},
               {"nan", false, 0},      {"0x10", true, 16}};
  for (const Typed& t : typed) {
    double v = 0;
    EXPECT_EQ(QZ_MapFile::ParseNumberText(t.text, &v), t.ok) << t.text;
    if (t.ok) EXPECT_EQ(v, t.value) << t.text;
  }
  EXPECT_EQ(QZ_MapFile::IsImageFileName("a.PNG"), 1);
  EXPECT_EQ(QZ_MapFile::IsImageFileName("a.pnp"), 0);
  EXPECT_EQ(QZ_MapFile::LastPathSeparator("a/b\\c"), 3);
}

TEST(MapDoc, AddsFilesThroughTheRegistry) {
  EnsureQt();
  QTemporaryDir dir;
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/";
  WriteAll(folder + "faults.mif", "Version 300\n");
  WriteAll(folder + "sites.txt", ReadAll(std::string(LV_SAMPLES) + "/map/kanto_sites.txt"));
  WriteAll(folder + "broken.txt", "no map at all\n");
  CTerrovaDoc doc;
  EXPECT_EQ(doc.AddFile(folder + "sites.txt"), 1);
  EXPECT_EQ(doc.Layers(CTerrovaDoc::kObjectMaps).size(), 1u);
  EXPECT_EQ(doc.ActiveLayer()->GetObjectCount(), 5);
  // A file its kind's reader refuses: the registry's message names the kind
  // and the reason.
  EXPECT_EQ(doc.AddFile(folder + "faults.mif"), 0);
  EXPECT_TRUE(rec.Saw("as a MIF map layer")) << doc.LastMessage();
  EXPECT_TRUE(rec.Saw("no \"Columns\" line")) << doc.LastMessage();
  EXPECT_EQ(doc.AddFile(folder + "broken.txt"), 0);
  EXPECT_EQ(doc.AddFile(folder + "project.xml"), 0);
  EXPECT_EQ(doc.LayerCount(), 1);
  // A map file that is not one leaves the document as it was.
  WriteAll(folder + "bad.gmp", "HELLO\n");
  CTerrovaDoc bad;
  EXPECT_EQ(bad.ReadMapFile(folder + "bad.gmp"), 0);
  EXPECT_TRUE(rec.Saw(" is not a validated Lunavex_Map file!!"));
  // Saving a map under another name than a map file's writes nothing.
  EXPECT_FALSE(doc.OnSaveDocument(folder + "out.txt"));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "out.txt")));
}

// The zoom levels of a base map follow its range (the finest level whose
// span covers it first); going to a level sets that level's scale.
TEST(BaseMap, ZoomLevels) {
  struct Case {
    double w, e, s, n;
    int levels, start;
    int first, last, current;
  } cases[] = {
      {120, 150, 20, 50, 0, -1, 2, 13, 7},     // current (2 + 13) / 2 = 7, span 1
      {139, 139.3, 35, 35.3, 2, -1, 8, 9, 8},  // 0.3 degrees: span 0.5
      {-180, 180, -90, 90, 0, -1, 0, 12, 6},
      {139, 141, 35, 37, 0, -1, 6, 13, 7},  // 9 has span 0.25: coarser to span 1
      {120, 150, 20, 50, 5, 1, 2, 6, 3},    // start level from the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    CBaseMap bm("");
    bm.SetRange(c.w, c.e, c.s, c.n, -50000, 0, c.levels, 0, c.start);
    EXPECT_EQ(bm.FirstLevel(), c.first);
    EXPECT_EQ(bm.LastLevel(), c.last);
    EXPECT_EQ(bm.CurrentLevel(), c.current);
  }
  CBaseMap bm("");
  bm.SetRange(120, 150, 20, 50, -50000, 0, 5, 0, 1);  // levels 2..6, current 3
  struct Go {
    int level, changed, current;
  } goes[] = {{1, 0, 3}, {7, 0, 3}, {3, 0, 3}, {5, 1, 5}, {2, 1, 2}};
  for (const Go& g : goes) {
    EXPECT_EQ(bm.SetZoomLevel(g.level), g.changed) << g.level;
    EXPECT_EQ(bm.CurrentLevel(), g.current) << g.level;
  }
  EXPECT_EQ(bm.GetScale(), 20000000);  // level 2 is 1:20 000 000
  bm.SetScale(2.2e6);                  // nearest: level 5 (1:2 500 000)
  EXPECT_EQ(bm.CurrentLevel(), 5);
  EXPECT_EQ(CBaseMap::Level(13).scale, 7500);
}

// Option rows of layers are stored in the map file: only the rows that differ
// from the rows a layer gets when it is made, so maps whose layers were not
// changed keep their bytes; a reopened map has the same rows and saves the
// same bytes again.
TEST(MapDoc, StoresLayerOptionsInTheMapFile) {
  EnsureQt();
  QTemporaryDir dir;
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  WriteAll(folder + "kanto.gmp", ReadAll(kSample));
  WriteAll(folder + "map/kanto_sites.txt",
           ReadAll(std::string(LV_SAMPLES) + "/map/kanto_sites.txt"));
  WriteAll(folder + "map/kanto_dem.asc", ReadAll(std::string(LV_SAMPLES) + "/map/kanto_dem.asc"));
  WriteAll(folder + "wells.psm",
           "PS_MAP\nKanto wells\nTAGS=2\n00 P. Pos\n01 N. V\n[SYMBOL]\nSIZE=1\n0 0 10 300\n"
           "[DATA-SHORT]\nlon lat v\n139.3 36.7 2\n140.7 36.7 3\n139.3 35.2 4\n");
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(folder + "kanto.gmp"), 1);
  ASSERT_EQ(doc.AddFile(folder + "wells.psm"), 1) << doc.LastMessage();
  // Unchanged layers store nothing.
  EXPECT_EQ(doc.MapFileText().find("LAYER_OPTION"), std::string::npos);

  QZ_Gmap* wells = doc.Layers(CTerrovaDoc::kObjectMaps).back().layer.get();
  QZ_Gmap* relief = doc.Layers(CTerrovaDoc::kTerrain).front().layer.get();
  ASSERT_DOUBLE_EQ(wells->GetOptionRow(7)->value, 1.0);  // the map's default factor
  struct Change {
    QZ_Gmap* layer;
    int row;
    double value, value2;  // value2 NAN: unchanged
  } changes[] = {{wells, 7, 2.5, NAN}, {relief, 4, 0.1, NAN}, {relief, 3, 1.4, 0.35}};
  for (const Change& c : changes) {
    c.layer->GetOptionRow(c.row)->value = c.value;
    if (!std::isnan(c.value2)) c.layer->GetOptionRow(c.row)->value2 = c.value2;
  }
  const std::string saved = folder + "changed.gmp";
  ASSERT_TRUE(doc.OnSaveDocument(saved));
  const std::string bytes = ReadAll(saved);
  EXPECT_NE(bytes.find("wells.psm\nwells.psm\nLAYER_OPTION 7 2.5\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("LAYER_OPTION 4 0.1\n"), std::string::npos) << bytes;

  CTerrovaDoc again;
  ASSERT_EQ(again.ReadMapFile(saved), 1) << again.LastMessage();
  QZ_Gmap* wells2 = again.Layers(CTerrovaDoc::kObjectMaps).back().layer.get();
  QZ_Gmap* relief2 = again.Layers(CTerrovaDoc::kTerrain).front().layer.get();
  for (const Change& c : changes) {
    QZ_Gmap* l = c.layer == wells ? wells2 : relief2;
    SCOPED_TRACE(c.row);
    EXPECT_EQ(l->GetOptionRow(c.row)->value, c.value);
    EXPECT_EQ(l->GetOptionRow(c.row)->value2, c.layer->GetOptionRow(c.row)->value2);
  }
  // Every other row as the freshly made layer has it.
  for (int i = 0; i < wells->GetOptionRowCount(); ++i)
    EXPECT_EQ(wells2->GetOptionRow(i)->value, wells->GetOptionRow(i)->value) << i;
  // The terrain takes its stored rows into its shading.
  auto* t2 = dynamic_cast<QZ_GmapTerrain*>(relief2);
  ASSERT_NE(t2, nullptr);
  t2->ApplyOptions();
  EXPECT_FLOAT_EQ(t2->Shading().zZoom, 0.1f);
  EXPECT_FLOAT_EQ(t2->Shading().background, 0.35f);
  const std::string again1 = folder + "again.gmp";
  ASSERT_TRUE(again.OnSaveDocument(again1));
  EXPECT_EQ(ReadAll(again1), bytes);  // byte-stable

  // A stored row the layer does not have is left (logged), the rest taken.
  std::string extra = bytes;
  extra.replace(extra.find("LAYER_OPTION 7 2.5"), 18, "LAYER_OPTION 39 5\nLAYER_OPTION 7 2.5");
  WriteAll(folder + "extra.gmp", extra);
  CTerrovaDoc third;
  ASSERT_EQ(third.ReadMapFile(folder + "extra.gmp"), 1);
  EXPECT_EQ(third.Layers(CTerrovaDoc::kObjectMaps).back().layer->GetOptionRow(7)->value, 2.5);
}

// The real program on the sample map: layer tree, picture, toggling, pan and
// zoom, picking, save and reopen byte-stable, a file received as a layer.
// What the document offers its views and exports, on the sample map with a
// second copy of its sites: picking as one chain over the shown object maps,
// the layer summary, the first shown layer, the point pair of the section
// rows and the point and placemark exports.
TEST(MapDoc, ServicesForViewsAndExports) {
  EnsureQt();
  platform::MessageRecorder rec;
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(kSample), 1);
  ASSERT_EQ(doc.AddFile(std::string(LV_SAMPLES) + "/map/kanto_sites.txt"), 1);
  auto& maps = doc.Layers(CTerrovaDoc::kObjectMaps);
  ASSERT_EQ(maps.size(), 2u);
  QZ_Gmap* first = maps[0].layer.get();
  QZ_Gmap* second = maps[1].layer.get();
  QImage image(600, 500, QImage::Format_RGB32);
  doc.GetBaseMap()->SetScale(doc.GetBaseMap()->FitScale(15000, 12000));
  {
    platform::DC dc(&image);
    dc.SetMapMode(platform::MM_HIMETRIC);
    int mw = 0, mh = 0;
    doc.GetBaseMap()->PixelSize(&mw, &mh);
    doc.RenderMap(dc, 0, 0, mw, mh);
    dc.Close();
  }
  const platform::POINT tokyo = first->GetObjectAt(0)->GetScreenPoint();
  QZ_GeoObj* chain = doc.FindObjectsNear(tokyo.x, tokyo.y);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(doc.PickedLayer(), first);
  int n = 0;
  for (QZ_GeoObj* o = chain; o; o = o->GetNext(), ++n)
    EXPECT_EQ(o->GetText().substr(0, 5), "Tokyo");
  EXPECT_EQ(n, 2) << "one object of each layer";
  EXPECT_EQ(doc.FindObjectsNear(-1000000, -1000000), nullptr);
  EXPECT_EQ(doc.PickedLayer(), nullptr);

  EXPECT_EQ(doc.GetLayerSummary(),
            doc.GetBaseMap()->GetDataFilesText() + "Kanto sites; kanto_sites.txt; ");
  EXPECT_EQ(doc.GetFirstShownLayer(), first);
  first->SetVisible(0);
  EXPECT_EQ(doc.GetFirstShownLayer(), second);
  EXPECT_EQ(doc.FindObjectsNear(tokyo.x, tokyo.y)->GetNext(), nullptr)
      << "hidden layers pick nothing";
  first->SetVisible(1);

  second->GetOptionRow(5)->label = "(A,A')La:";
  second->GetOptionRow(6)->label = "(A,A')Lo:";
  doc.SetPointPairOnLayers(139.1, 35.2, 140.3, 36.4);
  EXPECT_DOUBLE_EQ(second->GetOptionRow(5)->value, 35.2);
  EXPECT_DOUBLE_EQ(second->GetOptionRow(5)->value2, 36.4);
  EXPECT_DOUBLE_EQ(second->GetOptionRow(6)->value, 139.1);
  EXPECT_DOUBLE_EQ(second->GetOptionRow(6)->value2, 140.3);

  for (int kml : {0, 1}) {
    SCOPED_TRACE(kml);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(kml ? doc.ExportKmlPlacemarks(f) : doc.ExportLayerPoints(f), 2);
    EXPECT_GT(std::ftell(f), 50) << "the layers wrote their objects";
    doc.SetGroupSwitch(CTerrovaDoc::kGroupObjectMaps, 0);
    EXPECT_EQ(kml ? doc.ExportKmlPlacemarks(f) : doc.ExportLayerPoints(f), 0);
    doc.SetGroupSwitch(CTerrovaDoc::kGroupObjectMaps, 1);
    std::fclose(f);
  }
}

// Picking at a geographic point finds the objects where the last rendering
// drew them, only inside the map's region; the layer summary names the
// current base image (a shown meshed image before the first shown one), the
// base map's drawn data files and the shown object maps.
TEST(MapDoc, PickAtGeoPointAndLayerSummary) {
  EnsureQt();
  platform::MessageRecorder rec;
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(kSample), 1);
  ASSERT_EQ(doc.AddFile(std::string(LV_SAMPLES) + "/map/kanto_sites.txt"), 1);
  auto& maps = doc.Layers(CTerrovaDoc::kObjectMaps);
  ASSERT_EQ(maps.size(), 2u);
  QZ_Gmap* first = maps[0].layer.get();
  QImage image(600, 500, QImage::Format_RGB32);
  CBaseMap* bm = doc.GetBaseMap();
  bm->SetScale(bm->FitScale(15000, 12000));
  for (const int x0 : {0, 1500}) {
    SCOPED_TRACE(x0);
    {
      platform::DC dc(&image);
      dc.SetMapMode(platform::MM_HIMETRIC);
      int mw = 0, mh = 0;
      bm->PixelSize(&mw, &mh);
      doc.RenderMap(dc, x0, -x0, mw, mh);
      dc.Close();
    }
    const QZ_XYZ tokyo = first->GetObjectAt(0)->GetPosition();
    QZ_GeoObj* chain = doc.FindObjectsAtGeoPoint(tokyo.x, tokyo.y);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(doc.PickedLayer(), first);
    int n = 0;
    for (QZ_GeoObj* o = chain; o; o = o->GetNext(), ++n)
      EXPECT_EQ(o->GetText().substr(0, 5), "Tokyo");
    EXPECT_EQ(n, 2) << "one object of each layer, the first layer's first";
  }
  // Just outside the region (east of its east edge, north of its north).
  const float* r = bm->GetGeoProj()->GetRegionF();
  EXPECT_EQ(doc.FindObjectsAtGeoPoint(r[QZ_GeoProj::kEast] + 0.01, r[QZ_GeoProj::kNorth] - 0.01),
            nullptr);
  EXPECT_EQ(doc.FindObjectsAtGeoPoint(r[QZ_GeoProj::kEast] - 0.01, r[QZ_GeoProj::kNorth] + 0.01),
            nullptr);
  EXPECT_EQ(doc.PickedLayer(), nullptr);

  // Two base images: a plain one listed first and a meshed one (kind 2048).
  auto image1 = std::make_unique<QZ_Gmap>("plain.img");
  image1->SetTitle("plain image");
  image1->kind = 4;
  auto image2 = std::make_unique<QZ_Gmap>("meshed.img");
  image2->SetTitle("meshed image");
  image2->kind = 2048;
  QZ_Gmap* meshed = image2.get();
  auto& images = doc.Layers(CTerrovaDoc::kBaseImages);
  images.clear();
  images.push_back({std::move(image1), "[BASE_IMG]", "plain.img", "", "image", {}});
  images.push_back({std::move(image2), "[BASE_IMG]", "meshed.img", "", "image", {}});
  const std::string files = bm->GetDataFilesText();
  const std::string objects = "Kanto sites; kanto_sites.txt; ";
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string summary;
  };
  const Case cases[] = {
      {"the meshed image is current", [] {}, "meshed image; " + files + objects},
      {"meshed image hidden: the first shown", [&] { meshed->SetVisible(0); },
       "plain image; " + files + objects},
      {"no image shown", [&] { images[0].layer->SetVisible(0); }, files + objects},
      {"base-image switch off: the first shown whatever its kind",
       [&] {
         images[0].layer->SetVisible(1);
         meshed->SetVisible(1);
         doc.SetGroupSwitch(CTerrovaDoc::kGroupBaseImages, 0);
       },
       "plain image; " + files + objects},
  };
  for (const Case& c : cases) {
    c.change();
    doc.SelectCurrentLayers();
    EXPECT_EQ(doc.GetLayerSummary(), c.summary) << c.what;
  }
  // The current image is what was chosen last: hidden after that, it is
  // left out.
  images[0].layer->SetVisible(0);
  EXPECT_EQ(doc.GetLayerSummary(), files + objects);
  images.clear();
  doc.SelectCurrentLayers();
  EXPECT_EQ(doc.GetLayerSummary(), files + objects);
}

TEST(MapProgram, OpensTheSampleMap) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  // A copy of the sample in a folder of its own.
  const std::string folder = dir.path().toStdString() + "/maps/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  WriteAll(folder + "kanto.gmp", ReadAll(kSample));
  WriteAll(folder + "map/kanto_sites.txt",
           ReadAll(std::string(LV_SAMPLES) + "/map/kanto_sites.txt"));
  WriteAll(folder + "map/kanto_dem.asc", ReadAll(std::string(LV_SAMPLES) + "/map/kanto_dem.asc"));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({}, folder, "Lunavex_MapTest" + std::to_string(getpid())));
    CMapMainFrame* main = app.MainFrame();
    auto* doc = dynamic_cast<CTerrovaDoc*>(main->ActiveDocument());
    ASSERT_NE(doc, nullptr) << "the only map file of the folder opens";
    auto* frame = dynamic_cast<CGmapFrame*>(main->ActiveChild());
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(doc->MapTitle(), "Kanto sites");
    EXPECT_EQ(doc->LayerCount(), 2);

    CLayerTreeView* tree = frame->LayerTree();
    QTreeWidgetItem* item = tree->FindItem("Kanto sites");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->checkState(0), Qt::Checked);

    CTerrovaView* view = frame->MapView();
    view->resize(600, 500);
    view->ZoomFit();
    const QImage shown = view->Picture(600, 500);
    const int red = RedPixels(shown);
    EXPECT_GT(red, 50) << "the sites are drawn";
    // The sites lie in the map's north-west quarter and south: Tokyo is south
    // of Mito, so it is lower in the picture.
    QZ_Gmap* layer = doc->ActiveLayer();
    const platform::POINT tokyo = layer->GetObjectAt(0)->GetScreenPoint();
    const platform::POINT mito = layer->GetObjectAt(4)->GetScreenPoint();
    EXPECT_LT(tokyo.y, mito.y) << "logical y grows upwards";

    // Picking at Tokyo's own position.
    // Screen points are page units of 0.01 mm; the view has its dpi.
    const platform::POINT at = view->DevicePoint(tokyo);
    const int dx = at.x, dy = at.y;
    QZ_Gmap* picked = nullptr;
    QZ_GeoObj* o = view->PickAt(dx, dy, &picked);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetText().substr(0, 5), "Tokyo");
    double lon = 0, lat = 0;
    ASSERT_TRUE(view->LonLatAt(dx, dy, &lon, &lat));
    EXPECT_NEAR(lon, 139.69, 0.02);
    EXPECT_NEAR(lat, 35.69, 0.02);
    // The status bar's read-out there: position, the relief's height, metres.
    const std::string readout = view->PositionText(dx, dy);
    EXPECT_EQ(readout.rfind(CTerrovaView::FormatCoordinates(lon, lat, 0), 0), 0u) << readout;
    EXPECT_NE(readout.find(" H="), std::string::npos) << readout;
    EXPECT_NE(readout.find("m, "), std::string::npos) << readout;

    // Hiding the layer in the tree empties the picture of its ink.
    tree->SetShown(item, false);
    EXPECT_EQ(layer->IsVisible(), 0);
    EXPECT_EQ(RedPixels(view->Picture(600, 500)), 0);
    tree->SetShown(item, true);

    // Zoom doubles the drawing factor about the point; pan moves the corner.
    const float before = doc->GetBaseMap()->Factor();
    view->ZoomAt(2.0, dx, dy);
    EXPECT_NEAR(doc->GetBaseMap()->Factor() / before, 2.0, 1e-3);
    EXPECT_TRUE(view->LonLatAt(dx, dy, &lon, &lat));
    EXPECT_NEAR(lon, 139.69, 0.02);
    const int ox = view->OriginX();
    view->Pan(30, 0);
    EXPECT_EQ(view->OriginX(), ox + 30);

    // Save as a map file and read it back: the same bytes.
    const std::string saved = folder + "saved.gmp";
    ASSERT_TRUE(doc->OnSaveDocument(saved));
    EXPECT_EQ(ReadAll(saved), ReadAll(kSample));

    // A file handed over comes in as a new layer of the active map.
    WriteAll(folder + "more.txt", ReadAll(folder + "map/kanto_sites.txt"));
    EXPECT_EQ(main->ReceiveFile(folder + "more.txt"), 1);
    EXPECT_EQ(doc->LayerCount(), 3);
    EXPECT_NE(tree->FindItem("Kanto sites"), nullptr);
    // The built-in layers head the object maps.
    const int builtIn = int(doc->BuiltInLayers().size());
    EXPECT_EQ(tree->GroupItem("Object Map")->childCount(), builtIn + 2);

    // A file dropped on the map view comes in as a layer too.
    WriteAll(folder + "dropped.txt", ReadAll(folder + "map/kanto_sites.txt"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder + "dropped.txt"))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    EXPECT_EQ(doc->LayerCount(), 4);
    EXPECT_EQ(tree->GroupItem("Object Map")->childCount(), builtIn + 3);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// Start-up without a file: two map files give the chooser (Cancel: no
// document), none gives an empty window.
// The coordinate read-out of the map view, by format and sign, with and
// without a height.
TEST(MapView, FormatsCoordinates) {
  const float h = 123.5f;
  struct Case {
    double lon, lat;
    int format;
    const float* height;
    const char* text;
  } cases[] = {
      {139.69, 35.69, 0, nullptr, "139.69000 35.69000"},
      {9.5, 5.25, 0, nullptr, "  9.50000  5.25000"},
      {-70.5, -33.4, 0, nullptr, " -70.50000 -33.40000"},
      {139.5, -35.25, 0, nullptr, " 139.50000 -35.25000"},
      {139.5125, 35.25, 1, nullptr, "139 30 45.00 35 15  0.00"},
      {-70.5, -33.4, 1, nullptr, " 70 30  0.00 33 24  0.00"},
      {139.69, 35.69, 0, &h, "139.69000 35.69000 H=123.500000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CTerrovaView::FormatCoordinates(c.lon, c.lat, c.format, c.height), c.text)
        << c.lon << " " << c.lat << " " << c.format;
}

TEST(MapProgram, StartUpChoice) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/";
  auto(*old)(const std::vector<std::string>&)->int = CLunavex_MapApp::chooseMap;
  static std::vector<std::string> offered;
  static int answer = -1;
  CLunavex_MapApp::chooseMap = [](const std::vector<std::string>& names) {
    offered = names;
    return answer;
  };
  const std::string title = "Lunavex_MapTest" + std::to_string(getpid());
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({}, folder, title));
    EXPECT_EQ(app.MainFrame()->ActiveDocument(), nullptr);
    EXPECT_TRUE(offered.empty());
  }
  for (int i = 0; i < 11; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "m%02d.gmp", i);
    WriteAll(folder + name, "GMAP_FILE\nMap " + std::to_string(i) + "\nnote\n");
  }
  {
    CLunavex_MapApp app;
    answer = -1;
    ASSERT_TRUE(app.InitInstance({}, folder, title));
    EXPECT_EQ(offered.size(), 10u);
    EXPECT_EQ(app.MainFrame()->ActiveDocument(), nullptr);
  }
  {
    CLunavex_MapApp app;
    answer = 3;
    ASSERT_TRUE(app.InitInstance({}, folder, title));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->MapTitle(), "Map 3");
    app.CloseAllDocuments();
  }
  CLunavex_MapApp::chooseMap = old;
  platform::Profile::SetFolderForTests({});
}

// The real program on a map that lists a catalogue: the catalogue comes in
// as a catalogue layer named after its file with the events inside the map's
// region, is drawn, hides with its tree item and is written back as read.
TEST(MapProgram, OpensAMapWithACatalogue) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/maps/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  const std::string sample = std::string(LV_SAMPLES) + "/kanto_quakes.gmp";
  WriteAll(folder + "kanto_quakes.gmp", ReadAll(sample));
  for (const char* f : {"/map/kanto_sites.txt", "/map/kanto_quakes.eqt"})
    WriteAll(folder + f, ReadAll(std::string(LV_SAMPLES) + f));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto_quakes.gmp"}, folder,
                                 "Lunavex_MapTest" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr) << (rec.texts.empty() ? "" : rec.texts.back());
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();
    ASSERT_EQ(doc->LayerCount(), 2) << doc->LastMessage();
    const auto& maps = doc->Layers(CTerrovaDoc::kObjectMaps);
    ASSERT_EQ(maps.size(), 2u);
    auto* quakes = dynamic_cast<QZ_GmapPs_EQ*>(maps[1].layer.get());
    ASSERT_NE(quakes, nullptr);
    EXPECT_EQ(maps[1].section, "[EQ_MAP]");
    // Eleven of the twelve events lie inside 139..141 E, 35..37 N.
    EXPECT_EQ(quakes->quakes.size(), 11u);
    // The map file's title line names the layer.
    EXPECT_EQ(quakes->header.shortName, "Kanto quakes");
    EXPECT_FLOAT_EQ(quakes->GetTimeZone(), 9);

    CLayerTreeView* tree = frame->LayerTree();
    QTreeWidgetItem* sites = tree->FindItem("Kanto sites");
    ASSERT_NE(sites, nullptr);
    // The catalogue's item shows its title with the time window.
    const int builtIn = int(doc->BuiltInLayers().size());
    ASSERT_EQ(tree->GroupItem("Object Map")->childCount(), builtIn + 2);
    QTreeWidgetItem* item = tree->GroupItem("Object Map")->child(builtIn + 1);
    EXPECT_EQ(item->text(0).toStdString().rfind("Kanto quakes, 2012/01/01", 0), 0u)
        << item->text(0).toStdString();
    CTerrovaView* view = frame->MapView();
    view->resize(600, 500);
    view->ZoomFit();
    // With the sites hidden the coloured ink is the catalogue's: symbols
    // coloured by time (the palette of the layer's colour mode).
    auto coloured = [](const QImage& im) {
      int n = 0;
      for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) {
          const QRgb p = im.pixel(x, y);
          const int hi = std::max({qRed(p), qGreen(p), qBlue(p)});
          const int lo = std::min({qRed(p), qGreen(p), qBlue(p)});
          n += hi - lo > 100;
        }
      return n;
    };
    tree->SetShown(sites, false);
    const QImage picture = view->Picture(600, 500);
    if (const char* out = std::getenv("LV_MAP_PICTURES"))
      picture.save(QString(out) + "/quakes.png");
    EXPECT_GT(coloured(picture), 500) << "the events are drawn";
    EXPECT_EQ(quakes->GetPointList()->size(), 11u);

    // A symbol's size on screen is its size in millimetres at the screen's
    // dpi: the M4.6 event near Hitachi stands alone, drawn as a diamond whose
    // height down the column through its centre is twice its radius (in
    // 0.01 mm units).
    const QZ_TimedPoint* hitachi = nullptr;
    for (const QZ_TimedPoint& t : *quakes->GetPointList())
      if (std::fabs(t.m - 4.6f) < 1e-3f) hitachi = &t;
    ASSERT_NE(hitachi, nullptr);
    const double radiusMm = hitachi->size / 100.0;
    EXPECT_GT(radiusMm, 0.5);
    EXPECT_LT(radiusMm, 10.0) << "a symbol of a map fits in a few millimetres";
    double lon = 0, lat = 0, cx = 0, cy = 0;
    bool found = false;
    for (int y = 0; y < 500 && !found; ++y)
      for (int x = 0; x < 600 && !found; ++x)
        if (view->LonLatAt(x, y, &lon, &lat) && std::fabs(lon - 140.56) < 0.004 &&
            std::fabs(lat - 36.32) < 0.004)
          cx = x, cy = y, found = true;
    ASSERT_TRUE(found);
    const int px = int(cx), py = int(cy);
    auto ink = [&](int y) {
      const QRgb p = picture.pixel(px, y);
      return qRed(p) < 250 || qGreen(p) < 250 || qBlue(p) < 250;
    };
    ASSERT_TRUE(ink(py));
    int top = py, bottom = py;
    while (top > 0 && ink(top - 1)) --top;
    while (bottom < 499 && ink(bottom + 1)) ++bottom;
    const double expected = 2 * radiusMm / 25.4 * view->logicalDpiY();
    EXPECT_NEAR(bottom - top + 1, expected, 2.5)
        << "symbol of " << 2 * radiusMm << " mm at " << view->logicalDpiY() << " dpi";
    tree->SetShown(item, false);
    EXPECT_EQ(coloured(view->Picture(600, 500)), 0);
    tree->SetShown(item, true);
    tree->SetShown(sites, true);
    // Saved as a map file: the same bytes as the sample.
    const std::string saved = folder + "saved.gmp";
    ASSERT_TRUE(doc->OnSaveDocument(saved));
    EXPECT_EQ(ReadAll(saved), ReadAll(sample));
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// The real program on the sample map: a point-set text map and a gridded
// mesh of our own come in as layers by their names, go to the lists their
// kinds belong in, are listed in the tree and drawn, and a saved map file
// brings them back in the same places.
TEST(MapProgram, AddsPointSetAndMeshLayers) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/maps/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  WriteAll(folder + "kanto.gmp", ReadAll(kSample));
  WriteAll(folder + "map/kanto_sites.txt",
           ReadAll(std::string(LV_SAMPLES) + "/map/kanto_sites.txt"));
  WriteAll(folder + "map/kanto_dem.asc", ReadAll(std::string(LV_SAMPLES) + "/map/kanto_dem.asc"));
  // Three wells as a point-set text map with 3 mm symbols.
  WriteAll(folder + "wells.psm",
           "PS_MAP\nKanto wells\nTAGS=2\n00 P. Pos\n01 N. V\n[SYMBOL]\nSIZE=1\n0 0 10 300\n"
           "[DATA-SHORT]\nlon lat v\n139.3 36.7 2\n140.7 36.7 3\n139.3 35.2 4\n");
  // A 4 x 4 temperature mesh over the north-east of the map.
  std::string mesh =
      "Kanto heat\n<meta>nGX=4, nGY=4, W=140.2, E=140.8, S=36.2, N=36.8, ORDER=\"XY\" "
      "V1=\"Temp, K\"</meta>\n";
  for (int r = 0; r < 16; ++r) mesh += "0 0 " + std::to_string(300 + 5 * r) + "\n";
  WriteAll(folder + "heat.xyz", mesh);
  // The same mesh by a name of the kind that lies over the maps.
  WriteAll(folder + "heat.mesh", mesh);
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto.gmp"}, folder,
                                 "Lunavex_MapTest" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(frame, nullptr);
    CTerrovaView* view = frame->MapView();
    view->resize(600, 500);
    view->ZoomFit();
    const int before = doc->LayerCount();
    const size_t images = doc->Layers(CTerrovaDoc::kBaseImages).size();
    struct Case {
      const char* file;
      const char* title;
      int list;
      bool head;  // at the head of its list
    } cases[] = {{"wells.psm", "wells.psm", CTerrovaDoc::kObjectMaps, false},
                 {"heat.xyz", "heat.xyz", CTerrovaDoc::kBaseImages, false},
                 {"heat.mesh", "heat.mesh", CTerrovaDoc::kObjectMaps, true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.file);
      const QImage without = view->Picture(600, 500);
      ASSERT_EQ(doc->AddFile(folder + c.file), 1) << doc->LastMessage();
      doc->UpdateAllViews(nullptr, kMapHintAddedFile);
      QApplication::processEvents();
      const auto& list = doc->Layers(c.list);
      ASSERT_FALSE(list.empty());
      EXPECT_EQ((c.head ? list.front() : list.back()).path, c.file);
      QTreeWidgetItem* item = frame->LayerTree()->FindItem(c.title);
      ASSERT_NE(item, nullptr) << "listed in the layer tree";
      const QImage with = view->Picture(600, 500);
      int changed = 0;
      for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 600; ++x) changed += with.pixel(x, y) != without.pixel(x, y);
      EXPECT_GT(changed, 100) << "drawn";
      frame->LayerTree()->SetShown(item, false);
      EXPECT_EQ(view->Picture(600, 500), without) << "hidden in the tree";
      frame->LayerTree()->SetShown(item, true);
    }
    EXPECT_EQ(doc->LayerCount(), before + 3);
    EXPECT_EQ(doc->Layers(CTerrovaDoc::kBaseImages).size(), images + 1);
    // Saved and read back: the same lists with the same files and kinds.
    const std::string saved = folder + "more.gmp";
    ASSERT_TRUE(doc->OnSaveDocument(saved));
    CTerrovaDoc again;
    ASSERT_GT(again.ReadMapFile(saved), 0) << again.LastMessage();
    for (int l : {CTerrovaDoc::kObjectMaps, CTerrovaDoc::kBaseImages}) {
      ASSERT_EQ(again.Layers(l).size(), doc->Layers(l).size()) << l;
      for (size_t i = 0; i < again.Layers(l).size(); ++i)
        EXPECT_EQ(again.Layers(l)[i].kind, doc->Layers(l)[i].kind) << l << " " << i;
      // The mesh over the maps comes back at the head of the object maps.
      EXPECT_EQ(again.Layers(CTerrovaDoc::kObjectMaps).front().path, "heat.mesh");
    }
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// The real program on the sample map takes a file that a second process hands
// over (a new layer of the active map, listed in the tree and drawn), refuses
// a path that does not exist, and takes a catalogue dropped on the map view.
TEST(MapProgram, TakesFilesFromAnotherProcessAndDrops) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/maps/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  WriteAll(folder + "kanto.gmp", ReadAll(kSample));
  for (const char* f : {"/map/kanto_sites.txt", "/map/kanto_dem.asc", "/map/kanto_quakes.eqt"})
    WriteAll(folder + f, ReadAll(std::string(LV_SAMPLES) + f));
  const std::string handed = ReadAll(folder + "map/kanto_sites.txt");
  {
    CLunavex_MapApp app;
    const std::string title = "Lunavex_MapHandOver" + std::to_string(getpid());
    ASSERT_TRUE(app.InitInstance({folder + "kanto.gmp"}, folder, title));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(frame, nullptr);
    CTerrovaView* view = frame->MapView();
    view->resize(600, 500);
    view->ZoomFit();
    CLayerTreeView* tree = frame->LayerTree();
    QApplication::processEvents();
    const int before = doc->LayerCount();
    const int listed = tree->GroupItem("Object Map")->childCount();

    auto handOver = [&](const std::string& path) {
      QProcess sender;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("LV_HANDOVER_SEND", QString::fromStdString(title + "\n" + path));
      sender.setProcessEnvironment(env);
      sender.start(QCoreApplication::applicationFilePath(), {});
      EXPECT_TRUE(sender.waitForStarted(5000));
      QElapsedTimer t;
      t.start();
      // The map program answers in its event loop while the sender waits.
      while (sender.state() != QProcess::NotRunning && t.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        sender.waitForFinished(10);
      }
      QApplication::processEvents();
      return sender.exitStatus() == QProcess::NormalExit ? sender.exitCode() : -1;
    };
    WriteAll(folder + "handed.txt", handed);
    EXPECT_EQ(handOver(folder + "handed.txt"), 0) << "taken";
    EXPECT_EQ(doc->LayerCount(), before + 1);
    EXPECT_EQ(tree->GroupItem("Object Map")->childCount(), listed + 1);
    EXPECT_EQ(doc->Layers(CTerrovaDoc::kObjectMaps).back().layer->GetPath(), folder + "handed.txt");
    EXPECT_EQ(handOver(folder + "absent.txt"), 3) << "a path that does not exist is refused";
    EXPECT_EQ(doc->LayerCount(), before + 1);

    // A catalogue dropped on the map view: a new catalogue layer, drawn.
    const QImage without = view->Picture(600, 500);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder + "map/kanto_quakes.eqt"))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    ASSERT_EQ(doc->LayerCount(), before + 2) << doc->LastMessage();
    EXPECT_NE(dynamic_cast<QZ_GmapPs_EQ*>(doc->Layers(CTerrovaDoc::kObjectMaps).back().layer.get()),
              nullptr);
    EXPECT_EQ(tree->GroupItem("Object Map")->childCount(), listed + 2);
    const QImage with = view->Picture(600, 500);
    EXPECT_EQ(view->Pictures().LastDrawn(), 2) << "only the new layer and the title block drawn";
    EXPECT_NE(with, without) << "the events are drawn";

    // A drop of more files than the program takes at once is refused whole.
    QMimeData many;
    QList<QUrl> urls;
    for (int i = 0; i < 1021; ++i)
      urls.push_back(QUrl::fromLocalFile(QString::fromStdString(folder + "handed.txt")));
    many.setUrls(urls);
    rec.texts.clear();
    QDragEnterEvent enterMany(QPoint(50, 50), Qt::CopyAction, &many, Qt::LeftButton,
                              Qt::NoModifier);
    QApplication::sendEvent(view, &enterMany);
    QDropEvent flood(QPointF(50, 50), Qt::CopyAction, &many, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &flood);
    EXPECT_EQ(doc->LayerCount(), before + 2);
    ASSERT_FALSE(rec.texts.empty());
    EXPECT_EQ(rec.texts.back(), "At most 1020 files can be dropped at once.");
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// The layer tree of the real program on the sample map: the five groups in
// order with their texts and "Empty" items, group boxes that switch a whole
// group off, selection that makes a layer the active one, moves to the head
// and the tail, and Delete that takes a layer out of the map.
TEST(MapProgram, LayerTreeGroups) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/maps/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  WriteAll(folder + "kanto.gmp", ReadAll(kSample));
  for (const char* f : {"/map/kanto_sites.txt", "/map/kanto_dem.asc", "/map/kanto_quakes.eqt"})
    WriteAll(folder + f, ReadAll(std::string(LV_SAMPLES) + f));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto.gmp"}, folder,
                                 "Lunavex_MapTree" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(frame, nullptr);
    CLayerTreeView* tree = frame->LayerTree();
    CTerrovaView* view = frame->MapView();
    view->resize(600, 500);
    view->ZoomFit();
    QApplication::processEvents();
    const char* groups[] = {"Base Map", "Terrain", "Base Image", "Section", "Object Map"};
    ASSERT_EQ(tree->topLevelItemCount(), 5);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(tree->topLevelItem(i)->text(0).toStdString(), groups[i]);
      EXPECT_EQ(tree->topLevelItem(i)->checkState(0), Qt::Checked) << groups[i];
    }
    EXPECT_EQ(tree->GroupItem("Base Map")->childCount(), 0);
    EXPECT_EQ(tree->GroupItem("Terrain")->child(0)->text(0).toStdString(), "Kanto relief");
    for (const char* g : {"Base Image", "Section"}) {
      ASSERT_EQ(tree->GroupItem(g)->childCount(), 1) << g;
      EXPECT_EQ(tree->GroupItem(g)->child(0)->text(0).toStdString(), "Empty") << g;
    }

    // The terrain group switched off: no relief in the picture.
    const QImage with = view->Picture(600, 500);
    tree->SetShown(tree->GroupItem("Terrain"), false);
    EXPECT_EQ(doc->GroupSwitch(CTerrovaDoc::kGroupTerrain), 0);
    const QImage without = view->Picture(600, 500);
    auto grey = [](const QImage& im) {
      int n = 0;
      for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) n += im.pixel(x, y) != qRgb(255, 255, 255);
      return n;
    };
    EXPECT_LT(grey(without), grey(with) / 4) << "most ink was the relief";
    tree->SetShown(tree->GroupItem("Terrain"), true);
    EXPECT_EQ(view->Picture(600, 500), with);

    // Selection: a layer becomes the active one, a group none.
    ASSERT_EQ(doc->AddFile(folder + "map/kanto_quakes.eqt"), 1);
    doc->UpdateAllViews(nullptr, kMapHintAddedFile);
    QTreeWidgetItem* maps = tree->GroupItem("Object Map");
    const int builtIn = int(doc->BuiltInLayers().size());
    ASSERT_EQ(maps->childCount(), builtIn + 2);
    tree->setCurrentItem(maps->child(builtIn + 1));
    EXPECT_EQ(doc->ActiveLayer(), doc->Layers(CTerrovaDoc::kObjectMaps)[1].layer.get());
    tree->setCurrentItem(maps);
    EXPECT_EQ(doc->ActiveLayer(), nullptr);

    // Alt+Home takes the catalogue to the head, Alt+End back to the tail.
    QZ_Gmap* quakes = doc->Layers(CTerrovaDoc::kObjectMaps)[1].layer.get();
    tree->setCurrentItem(tree->GroupItem("Object Map")->child(builtIn + 1));
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::AltModifier);
    QApplication::sendEvent(tree, &home);
    EXPECT_EQ(doc->Layers(CTerrovaDoc::kObjectMaps)[0].layer.get(), quakes);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::AltModifier);
    QApplication::sendEvent(tree, &end);
    EXPECT_EQ(doc->Layers(CTerrovaDoc::kObjectMaps)[1].layer.get(), quakes);

    // Delete takes the selected layer out of the map and the tree.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(tree, &del);
    EXPECT_EQ(doc->Layers(CTerrovaDoc::kObjectMaps).size(), 1u);
    EXPECT_EQ(tree->GroupItem("Object Map")->childCount(), builtIn + 1);
    EXPECT_EQ(view->Picture(600, 500), with) << "the map as before the catalogue came";
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// Zooming and panning the real program's map view: the last picture is shown
// scaled and moved at once, and the layers are drawn again a moment later.
TEST(MapProgram, ZoomAndPanShowAPreviewFirst) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/maps/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  WriteAll(folder + "kanto.gmp", ReadAll(kSample));
  for (const char* f : {"/map/kanto_sites.txt", "/map/kanto_dem.asc"})
    WriteAll(folder + f, ReadAll(std::string(LV_SAMPLES) + f));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto.gmp"}, folder,
                                 "Lunavex_MapZoom" + std::to_string(getpid())));
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(frame, nullptr);
    CTerrovaView* view = frame->MapView();
    view->resize(600, 500);
    view->ZoomFit();
    const QImage before = view->grab().toImage();
    const int composed = view->Pictures().Composes();
    EXPECT_GE(composed, 1);
    view->ZoomAt(2.0, 300, 250);
    view->Pan(40, -20);
    EXPECT_TRUE(view->ShowingPreview());
    const QImage preview = view->grab().toImage();
    EXPECT_EQ(view->Pictures().Composes(), composed) << "no layer drawn for the preview";
    EXPECT_NE(preview, before) << "the preview shows the zoomed picture";
    QElapsedTimer t;
    t.start();
    while (view->ShowingPreview() && t.elapsed() < 5000)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(view->ShowingPreview());
    const QImage after = view->grab().toImage();
    EXPECT_EQ(view->Pictures().Composes(), composed + 1) << "drawn again once";
    if (const char* out = std::getenv("LV_MAP_PICTURES")) {
      before.save(QString(out) + "/zoom_before.png");
      preview.save(QString(out) + "/zoom_preview.png");
      after.save(QString(out) + "/zoom_after.png");
    }
    // The preview is the drawn picture up to the resampling of the layers.
    // (The frame's layout may have resized the view meanwhile: the part both
    // pictures show is compared.)
    const int w = std::min(after.width(), preview.width());
    const int h = std::min(after.height(), preview.height());
    int near = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const QRgb p = after.pixel(x, y), q = preview.pixel(x, y);
        near += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                    std::abs(qBlue(p) - qBlue(q)) <
                60;
      }
    EXPECT_GT(near, w * h * 9 / 10);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// The mouse modes of the real program's map view: "Polygen mode" makes a
// polygon of the clicks (drawn in the map, kept after the mode ends),
// "Record" collects the read-out of each press and a click ends it with a
// polyline on the clipboard, and the zoom mode zooms in at a click.
TEST(MapProgram, MouseModes) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/maps/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  WriteAll(folder + "kanto.gmp", ReadAll(kSample));
  for (const char* f : {"/map/kanto_sites.txt", "/map/kanto_dem.asc"})
    WriteAll(folder + f, ReadAll(std::string(LV_SAMPLES) + f));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto.gmp"}, folder,
                                 "Lunavex_MapModes" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(frame, nullptr);
    CTerrovaView* view = frame->MapView();
    view->resize(600, 500);
    view->ZoomFit();
    QApplication::processEvents();
    auto click = [&](QPoint a, QPoint b) {
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(a), QPointF(view->mapToGlobal(a)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(b), QPointF(view->mapToGlobal(b)),
                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(view, &release);
    };
    // Blue-orange polygon ink: COLORREF 0xff8000 is red 0, green 128, blue 255.
    auto polygonInk = [](const QImage& im) {
      int n = 0;
      for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) {
          const QRgb p = im.pixel(x, y);
          n += qRed(p) < 40 && std::abs(qGreen(p) - 128) < 40 && qBlue(p) > 215;
        }
      return n;
    };
    EXPECT_EQ(polygonInk(view->Picture(600, 500)), 0);
    ASSERT_TRUE(frame->OnCmdMsg(ID_MAP_POLYGON));
    EXPECT_EQ(view->MouseMode(), CTerrovaView::kModePolygon);
    // The first vertex is released 4 mm away (a release within 2 mm of it
    // would close the polygon).
    click(QPoint(200, 150), QPoint(200 + int(400 / view->UnitsPerPixelX()), 150));
    for (QPoint p : {QPoint(400, 180), QPoint(300, 350)}) click(p, p);
    ASSERT_EQ(doc->GetPolygon()->size(), 3u);
    EXPECT_EQ(view->MouseMode(), CTerrovaView::kModePolygon);
    double lon = 0, lat = 0;
    ASSERT_TRUE(view->LonLatAt(400, 180, &lon, &lat));
    EXPECT_NEAR((*doc->GetPolygon())[1].x, lon, 1e-9);
    EXPECT_NEAR((*doc->GetPolygon())[1].y, lat, 1e-9);
    ASSERT_TRUE(frame->OnCmdMsg(ID_MAP_POLYGON));
    EXPECT_EQ(view->MouseMode(), CTerrovaView::kModeInfo);
    EXPECT_GT(polygonInk(view->Picture(600, 500)), 300) << "the polygon's outline is drawn";
    EXPECT_EQ(doc->GetPolygon()->size(), 3u) << "drawing keeps the polygon";

    // Record: a press-drag records the press and goes on; a click records
    // and ends with the polyline on the clipboard.
    ASSERT_TRUE(frame->OnCmdMsg(ID_MAP_RECORD));
    EXPECT_EQ(view->MouseMode(), CTerrovaView::kModeRecord);
    click(QPoint(250, 200), QPoint(350, 260));
    EXPECT_EQ(view->MouseMode(), CTerrovaView::kModeRecord);
    click(QPoint(320, 240), QPoint(321, 240));
    EXPECT_EQ(view->MouseMode(), CTerrovaView::kModeInfo);
    double lon1, lat1, lon2, lat2;
    ASSERT_TRUE(view->LonLatAt(250, 200, &lon1, &lat1));
    ASSERT_TRUE(view->LonLatAt(320, 240, &lon2, &lat2));
    const std::string expected = "Pline   2\r\n" + CTerrovaView::FormatCoordinates(lon1, lat1, 0) +
                                 "\r\n" + CTerrovaView::FormatCoordinates(lon2, lat2, 0) +
                                 "\r\n        Pen (2,2,16711935)\r\n";
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected);

    // Zoom mode: one click takes the base map one level deeper with its
    // view record around the point, then the mode is the information mode
    // again.
    const int levelBefore = doc->GetBaseMap()->CurrentLevel();
    const double widthBefore = doc->GetBaseMap()->ViewEast() - doc->GetBaseMap()->ViewWest();
    double zlon = 0, zlat = 0;
    ASSERT_TRUE(view->LonLatAt(300, 250, &zlon, &zlat));
    view->SetMouseMode(CTerrovaView::kModeZoomIn);
    click(QPoint(300, 250), QPoint(300, 250));
    EXPECT_EQ(doc->GetBaseMap()->CurrentLevel(), levelBefore + 1);
    EXPECT_EQ(doc->GetBaseMap()->IsOutsideView(zlon, zlat), 0);
    EXPECT_LT(doc->GetBaseMap()->ViewEast() - doc->GetBaseMap()->ViewWest(), widthBefore);
    EXPECT_EQ(view->MouseMode(), CTerrovaView::kModeInfo);

    // A click in the information mode selects the object under it; its
    // marker blinks (inverted in every other phase of 200 ms).
    frame->PanMap(0);  // the whole map again
    view->ZoomFit();
    QZ_Gmap* sites = doc->Layers(CTerrovaDoc::kObjectMaps).at(0).layer.get();
    view->Picture(600, 500);
    const platform::POINT tokyo = view->DevicePoint(sites->GetObjectAt(0)->GetScreenPoint());
    click(QPoint(tokyo.x, tokyo.y), QPoint(tokyo.x, tokyo.y));
    ASSERT_EQ(view->Selected(), sites->GetObjectAt(0));
    const std::vector<QPolygon> marker = view->MarkerOf(view->Selected());
    ASSERT_EQ(marker.size(), 1u);
    EXPECT_NEAR(marker[0].boundingRect().center().x(), tokyo.x, 1);
    EXPECT_NEAR(marker[0].boundingRect().center().y(), tokyo.y, 1);
    const bool phase = view->MarkerShown();
    const QRgb a = view->grab().toImage().pixel(tokyo.x + 2, tokyo.y + 2);
    QElapsedTimer t;
    t.start();
    while (view->MarkerShown() == phase && t.elapsed() < 3000)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_NE(view->MarkerShown(), phase) << "the marker blinks";
    EXPECT_NE(view->grab().toImage().pixel(tokyo.x + 2, tokyo.y + 2), a);

    // An open line's marker: squares at its vertices, placed with the map's
    // own factor (each square's centre reads out the vertex's position).
    QZ_GeoObj* line = sites->GetObjectAt(0)->Clone();  // a site's texts and values
    line->vertices = {QZ_XYZ(139.5, 35.5, 0), QZ_XYZ(140.25, 36.5, 0)};
    sites->AddObject(line);
    view->Picture(600, 500);
    const std::vector<QPolygon> squares = view->MarkerOf(line);
    ASSERT_EQ(squares.size(), 2u) << "drawn, so it has a marker";
    const double where[2][2] = {{139.5, 35.5}, {140.25, 36.5}};
    for (int i = 0; i < 2; ++i) {
      const QPoint c = squares[std::size_t(i)].boundingRect().center();
      ASSERT_TRUE(view->LonLatAt(c.x(), c.y(), &lon, &lat));
      EXPECT_NEAR(lon, where[i][0], 0.02);
      EXPECT_NEAR(lat, where[i][1], 0.02);
    }
    // Layers gone: no selection left behind.
    doc->UpdateAllViews(nullptr, kMapHintLayers);
    EXPECT_EQ(view->Selected(), nullptr);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// Our sample map with every kind we have: an elevation grid, a gridded mesh,
// the sites and a catalogue, opened by the real program, drawn, and saved
// back byte for byte.
TEST(MapProgram, OpensTheFullSampleMap) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  // The sample with the base map's coastline and boundary files of its four levels.
  const std::string folder = map_test::CopySampleMap(dir);
  const std::string sample = std::string(LV_SAMPLES) + "/kanto_all.gmp";
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto_all.gmp"}, folder,
                                 "Lunavex_MapAll" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(doc->LayerCount(), 4) << doc->LastMessage();
    EXPECT_EQ(doc->Layers(CTerrovaDoc::kTerrain).size(), 1u);
    ASSERT_EQ(doc->Layers(CTerrovaDoc::kBaseImages).size(), 1u);
    EXPECT_EQ(doc->Layers(CTerrovaDoc::kBaseImages)[0].kind, "gridded mesh");
    ASSERT_EQ(doc->Layers(CTerrovaDoc::kObjectMaps).size(), 2u);
    EXPECT_NE(dynamic_cast<QZ_GmapPs_EQ*>(doc->Layers(CTerrovaDoc::kObjectMaps)[1].layer.get()),
              nullptr);
    CLayerTreeView* tree = frame->LayerTree();
    for (const char* t : {"Kanto relief", "Kanto heat", "Kanto sites"})
      EXPECT_NE(tree->FindItem(t), nullptr) << t;
    CTerrovaView* view = frame->MapView();
    view->resize(600, 500);
    view->ZoomFit();
    const QImage all = view->Picture(600, 500);
    EXPECT_GT(RedPixels(all), 50) << "the sites are drawn";
    EXPECT_TRUE(lv_test::Screenshot("lunavex_map", app.MainFrame()));
    // The mesh changes the picture where it lies.
    tree->SetShown(tree->FindItem("Kanto heat"), false);
    EXPECT_NE(view->Picture(600, 500), all);
    tree->SetShown(tree->FindItem("Kanto heat"), true);
    const std::string saved = folder + "saved.gmp";
    ASSERT_TRUE(doc->OnSaveDocument(saved));
    EXPECT_EQ(ReadAll(saved), ReadAll(sample));
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// The real program's map frame: the five pane groups with their pages, the
// map file's linked page in the HTML pane, no page saying it is not built,
// and the active layer's options: a value typed in changes the picture, is
// saved in the map file and comes back when the map is opened again.
TEST(MapProgram, FramePanesAndLayerOptions) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/maps/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  WriteAll(folder + "kanto.gmp", ReadAll(kSample));
  for (const char* f : {"/map/kanto_sites.txt", "/map/kanto_dem.asc"})
    WriteAll(folder + f, ReadAll(std::string(LV_SAMPLES) + f));
  WriteAll(folder + "kanto.htm", "<html><body><p>Sites of the Kanto plain</p></body></html>");
  const std::string saved = folder + "changed.gmp";
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto.gmp"}, folder,
                                 "Lunavex_MapPanes" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();
    const std::vector<std::vector<const char*>> titles = {
        {"Outview", "Layer"},
        {"Map", "LayerOpt"},
        {"Sld GeoObj"},
        {"2D", "3D", "Sheet"},
        {" Html ", "Section", "X-Ys graph", "?-T", "GeoCalculator"}};
    for (int g = 0; g < CGmapFrame::kGroupCount; ++g) {
      QTabWidget* tabs = frame->PaneGroup(g);
      ASSERT_NE(tabs, nullptr) << g;
      ASSERT_EQ(tabs->count(), int(titles[g].size())) << g;
      for (int p = 0; p < tabs->count(); ++p) {
        EXPECT_EQ(tabs->tabText(p).toStdString(), titles[g][p]) << g << " " << p;
        EXPECT_EQ(map_test::NotBuiltText(tabs->widget(p)), "") << titles[g][p];
      }
    }
    EXPECT_EQ(frame->PaneGroup(CGmapFrame::kRightUpper)->tabPosition(), QTabWidget::West);
    EXPECT_EQ(frame->Page(CGmapFrame::kRightUpper, 0, false), frame->MapView());
    EXPECT_EQ(frame->Page(CGmapFrame::kLeftUpper, 1, false), frame->LayerTree());
    EXPECT_EQ(frame->GetMapPane(false), frame->MapView());
    // The map file's page is shown.
    platform::WebView* html = frame->GetHtmlPane(1);
    ASSERT_NE(html, nullptr);
    EXPECT_TRUE(html->toPlainText().contains("Sites of the Kanto plain"))
        << html->toPlainText().toStdString();

    // Choosing the relief in the tree shows its option rows.
    CLayerTreeView* tree = frame->LayerTree();
    CMapLayerOptView* options = frame->GetLayerOptionsPane(false);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(frame->PaneGroup(CGmapFrame::kLeftMiddle)->currentIndex(), 0);
    tree->setCurrentItem(tree->FindItem("Kanto relief"));
    EXPECT_EQ(frame->PaneGroup(CGmapFrame::kLeftMiddle)->currentIndex(), 1) << "LayerOpt forward";
    QZ_Gmap* relief = doc->Layers(CTerrovaDoc::kTerrain).front().layer.get();
    ASSERT_EQ(options->ShownLayer(), relief);
    ASSERT_EQ(options->rowCount(), relief->GetOptionRowCount() + relief->GetVariableCount() + 15);
    const int shade = options->SheetRow(2);
    EXPECT_EQ(options->item(shade, 0)->text().toStdString(), "Shade");
    EXPECT_EQ(options->item(shade, 1)->text().toStdString(), "1:Light Shading");
    EXPECT_TRUE(options->item(shade, 2)->text().isEmpty());  // no second value

    CTerrovaView* view = frame->MapView();
    view->resize(600, 500);
    view->ZoomFit();
    const QImage shaded = view->Picture(600, 500);
    struct Entry {
      int row, column;
      const char* text;
      double value, value2;
    } entries[] = {
        {4, 1, "not a number", 2, -2e50},  // refused: the row keeps 2
        {3, 2, "0.35", 1.2, 0.35},         // background
        {4, 1, "0.5", 0.5, -2e50},
    };
    // The shading is chosen from its list: none.
    ASSERT_EQ(options->ChooseNumber(shade, 0), 1);
    EXPECT_EQ(relief->GetOptionRow(2)->value, 0);
    for (const Entry& e : entries) {
      SCOPED_TRACE(e.text);
      ASSERT_TRUE(options->EnterValue(options->SheetRow(e.row), e.column, e.text));
      EXPECT_EQ(relief->GetOptionRow(e.row)->value, e.value);
      EXPECT_EQ(relief->GetOptionRow(e.row)->value2, e.value2);
    }
    EXPECT_EQ(options->item(options->SheetRow(4), 1)->text().toStdString(), "0.5");
    EXPECT_FALSE(options->EnterValue(options->SheetRow(4), 2, "5"))
        << "a row without a second value";
    EXPECT_TRUE(doc->IsModified());
    EXPECT_NE(view->Picture(600, 500), shaded) << "the picture follows the options";
    ASSERT_TRUE(doc->OnSaveDocument(saved));

    // The toolbar's zoom list: the map's usable levels; a coarser one widens
    // the base map's record at once about its middle, a deeper one waits for
    // a click there.
    CBaseMap* bm = doc->GetBaseMap();
    QComboBox* zoom = app.MainFrame()->ZoomList();
    ASSERT_NE(zoom, nullptr);
    app.MainFrame()->FillZoomList();
    ASSERT_EQ(zoom->count(), bm->LastLevel() - bm->FirstLevel() + 1);
    EXPECT_EQ(zoom->itemText(0).toStdString(), "Zoom(06) 2");
    view->resize(600, 500);
    view->SetMouseMode(CTerrovaView::kModeInfo);
    bm->SetScale(5e5);                     // level 7
    app.MainFrame()->OnZoomListChosen(0);  // level 6: zoomed out at once
    EXPECT_EQ(bm->CurrentLevel(), 6);
    // The first level's record is the whole map, fitted into the view.
    EXPECT_EQ(bm->ViewWest(), bm->West());
    EXPECT_EQ(bm->ViewEast(), bm->East());
    EXPECT_EQ(bm->ViewSouth(), bm->South());
    EXPECT_EQ(bm->ViewNorth(), bm->North());
    const double fitted = bm->GetScale();
    app.MainFrame()->OnZoomListChosen(0);  // the current level: nothing
    EXPECT_FALSE(view->LevelZoomArmed());
    EXPECT_EQ(bm->GetScale(), fitted);
    app.MainFrame()->OnZoomListChosen(3);  // level 9: armed, not zoomed yet
    EXPECT_TRUE(view->LevelZoomArmed());
    EXPECT_EQ(bm->GetScale(), fitted);
    const QPoint at(200, 150);
    double alon = 0, alat = 0;
    ASSERT_TRUE(view->LonLatAt(at.x(), at.y(), &alon, &alat));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(view->mapToGlobal(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(view->mapToGlobal(at)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    EXPECT_EQ(bm->CurrentLevel(), 9);
    // Level 9's record (0.25 degrees at most) around the clicked point.
    EXPECT_EQ(bm->IsOutsideView(alon, alat), 0);
    EXPECT_LE(bm->ViewEast() - bm->ViewWest(), bm->Row(9).span + 1e-9);
    EXPECT_LE(bm->ViewNorth() - bm->ViewSouth(), bm->Row(9).span + 1e-9);
    EXPECT_FALSE(view->LevelZoomArmed());

    // Result layers: the same title replaces the last one unless kept; kind
    // 4 goes to the base images; sections are refused with a message.
    struct Result {
      int kind, keepLast;
      size_t objectMaps, baseImages;
    } results[] = {{1, 0, 2, 0}, {1, 0, 2, 0}, {1, 1, 3, 0}, {4, 0, 3, 1}, {8, 0, 3, 1}};
    const size_t maps0 = doc->Layers(CTerrovaDoc::kObjectMaps).size();
    const size_t images0 = doc->Layers(CTerrovaDoc::kBaseImages).size();
    for (const Result& r : results) {
      auto* layer = new QZ_Gmap("");
      layer->kind = r.kind;
      layer->SetTitle("Result");
      frame->AddResultObject(layer, r.keepLast);
      EXPECT_EQ(doc->Layers(CTerrovaDoc::kObjectMaps).size(), maps0 - 1 + r.objectMaps) << r.kind;
      EXPECT_EQ(doc->Layers(CTerrovaDoc::kBaseImages).size(), images0 + r.baseImages) << r.kind;
    }
    EXPECT_TRUE(rec.Saw("A section needs its plane: Result"));
    // A profile layer with its plane joins the sections.
    auto* profile = new QZ_GmapProfile("_new_");
    profile->plane = std::make_unique<QZ_GeoProfile>();
    profile->plane->lon1 = 139.2, profile->plane->lat1 = 35.5;
    profile->plane->lon2 = 140.1, profile->plane->lat2 = 35.9;
    profile->plane->bottomZ = -15000, profile->plane->dip = float(M_PI / 2);
    const std::size_t sections0 = doc->Sections().size();
    frame->AddResultObject(profile, 0);
    ASSERT_EQ(doc->Sections().size(), sections0 + 1);
    EXPECT_EQ(doc->Sections().back().profile.get(), profile);
    EXPECT_DOUBLE_EQ(doc->Sections().back().lo2, 140.1);
    EXPECT_FLOAT_EQ(doc->Sections().back().depth, -15000);

    // "&Add a map item": one file asked for and added; a file the map does
    // not take is named with ": Fail to Load !".
    WriteAll(folder + "more_sites.txt", ReadAll(folder + "map/kanto_sites.txt"));
    platform::FileDialogRecorder files;
    files.Answer(folder + "absent.txt");
    files.Answer(folder + "more_sites.txt");
    const int layers = doc->LayerCount();
    frame->OnCmdMsg(ID_MAP_ADD_ITEM);
    EXPECT_TRUE(rec.Saw(folder + "absent.txt: Fail to Load !"));
    EXPECT_EQ(doc->LayerCount(), layers);
    frame->OnCmdMsg(ID_MAP_ADD_ITEM);
    EXPECT_EQ(doc->LayerCount(), layers + 1);
    ASSERT_EQ(files.requests.size(), 2u);
    EXPECT_EQ(files.requests[0].title, "Add Terrova file!");
    EXPECT_EQ(frame->PaneGroup(CGmapFrame::kRightUpper)->currentIndex(), 0);
    EXPECT_NE(frame->LayerTree()->FindItem("Result"), nullptr);
    app.CloseAllDocuments();
  }
  const std::string bytes = ReadAll(saved);
  EXPECT_NE(bytes.find("LAYER_OPTION 2 0\nLAYER_OPTION 3 1.2 0.35\nLAYER_OPTION 4 0.5\n"),
            std::string::npos)
      << bytes;
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({saved}, folder, "Lunavex_MapPanes2" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    QZ_Gmap* relief = doc->Layers(CTerrovaDoc::kTerrain).front().layer.get();
    EXPECT_EQ(relief->GetOptionRow(2)->value, 0);
    EXPECT_EQ(relief->GetOptionRow(3)->value2, 0.35);
    EXPECT_EQ(relief->GetOptionRow(4)->value, 0.5);
    ASSERT_TRUE(doc->OnSaveDocument(folder + "again.gmp"));
    EXPECT_EQ(ReadAll(folder + "again.gmp"), bytes);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}
