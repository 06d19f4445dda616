// Tile definition texts of the terrain layer: the generated and listed
// forms, their page names and counts, and a map that draws a definition's
// LEM tiles in place and profiles them.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "map_program_fixture.h"
#include "map_test_util.h"
#include "app/CGraphView.h"
#include "app/LayerCommand.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapView.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "mapapp/TerrainDefinition.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "maplayers/ImgObjDem.h"
#include "platform/DC.h"
#include "platform/MessageRecorder.h"

namespace {

using map_test::WriteAll;

// A tile code is the latitude index times 100 plus the longitude index, so the [MESH] ranges 39 40
// and 53 54 give 5339, 5340, 5439 and 5440. LOGI works on the second digit pair (39 x 1 / 1 + 100
// = 139 degrees east) and LATI on the first (53 x 2 / 3 + 0 = 35.33 degrees north). Later tests
// cut pieces out of this text with find and replace, so a change to its wording must be carried
// over to the strings they search for.
const char* kTerrainDefAuto =
    "Kanto DEM tiles\n"
    "BASE=.\n"
    "Hmin=-100 Hmax=2500\n"
    "AUTO_MESH\n"
    "LOGI=M:2 x 1 / 1 + 100\n"
    "LATI=M:1 x 2 / 3 + 0\n"
    "SIZE=3600 2400 90 74\n"
    "PAGES=2\n"
    "40 40 t####.lem\n"
    "20 20 c/####/####??.lem\n"
    "[MESH]\n"
    "39 40 53 54\n";

// A version-3 LEM tile of n x n equal heights over the box.
void TerrainDefTile(const std::string& path, int n, float h, double w, double e, double s,
                    double north) {
  // The ASSERT checks in this helper end just the helper when they fail. The calling test goes on,
  // and its later checks then fail for want of the tile file.
  QZ_Dem d;
  QZ_LemHeader hd = QZ_ZeroLemHeader();
  hd.magic1 = 20, hd.magic2 = 37, hd.version = 3, hd.valueBytes = 4, hd.scale = 1;
  hd.bands = 1, hd.frameCount = 1;
  hd.nx = std::int16_t(n), hd.ny = std::int16_t(n);
  hd.x0 = float(w), hd.x1 = float(e), hd.y0 = float(s), hd.y1 = float(north);
  QZ_Dem::SetUtmExtent(&hd);
  ASSERT_EQ(d.Create(hd), 1);
  // Row 0 is the southern edge. With n = 40 and h = 100 the heights run from 100 in the south to
  // 139 in the north, which is why the map tests accept a range of 40 above a tile's base height.
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) d.GetGrid()[r][c] = h + r;  // rising to the north
  // The height range has to agree with the loop above: the last row holds h + n - 1.
  d.header.vmin = h, d.header.vmax = h + n - 1;
  ASSERT_EQ(d.WriteLem(path, false), 1);
}

}  // namespace

TEST(TerrainDefinition, GeneratedRangeGivesItsFourTilesInOrder) {
  QZ_TerrainDefinition def;
  std::string why;
  ASSERT_TRUE(terrain_def::Parse(kTerrainDefAuto, "/base/", def, &why)) << why;
  EXPECT_EQ(def.title, "KANTO DEM TILES");
  EXPECT_TRUE(def.elevation);
  EXPECT_FLOAT_EQ(def.hmin, -100);
  EXPECT_FLOAT_EQ(def.hmax, 2500);
  ASSERT_EQ(def.tiles.size(), 4u);
  // Latitude is the outer step and longitude the inner one, so both tiles of row 53 come before
  // those of row 54.
  const int codes[4] = {5339, 5340, 5439, 5440};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(def.tiles[std::size_t(k)].code, codes[k]);
  const QZ_TerrainTileDef& t = def.tiles[0];
  EXPECT_DOUBLE_EQ(t.west, 139);
  EXPECT_DOUBLE_EQ(t.east, 140);
  EXPECT_DOUBLE_EQ(t.south, 53 * 2.0 / 3);
  // The tile is one latitude step high: 53 x 2 / 3 = 35.33 in the south, plus 2 / 3, gives 36 in
  // the north.
  EXPECT_DOUBLE_EQ(t.north, 53 * 2.0 / 3 + 2.0 / 3);
  EXPECT_FLOAT_EQ(t.extentX, 90);
  ASSERT_EQ(t.pages.size(), 2u);
  EXPECT_EQ(t.pages[0].path, "/base/t5339.lem");
  EXPECT_EQ(t.pages[0].width, 40);
  EXPECT_EQ(t.pages[1].path, "/base/c/5339/5339??.lem");
  // The number is padded with zeros to the width of the # run, here four digits.
  EXPECT_EQ(terrain_def::PageName("x####", 7), "x0007");
}

TEST(TerrainDefinition, ListedCodesDefaultsListedBoxesAndRefusals) {
  // If a searched piece were no longer in the text, find would return npos and replace would throw
  // std::out_of_range, ending the test there.
  std::string text = kTerrainDefAuto;
  // Six-digit codes: the first four digits, once; one page from then on.
  text.replace(text.find("[MESH]\n39 40 53 54\n"), std::string::npos,
               "[MESH]1\n5339 a\n533901 b\n533902 c\n5440 d\n");
  // Hmin and Hmax missing give -4000 and 4000.
  text.replace(text.find("Hmin=-100 Hmax=2500"), 19, "no range here");
  QZ_TerrainDefinition def;
  std::string why;
  ASSERT_TRUE(terrain_def::Parse(text, "", def, &why)) << why;
  EXPECT_FLOAT_EQ(def.hmin, -4000);
  EXPECT_FLOAT_EQ(def.hmax, 4000);
  // Four listed rows leave three tiles. 5339 keeps both pages; 533901 is cut to 5339 and still
  // added, as the four-digit row before it does not count as a duplicate; 533902 is cut to 5339
  // again and dropped. 5440 has four digits but follows six-digit rows, so it too gets one page.
  ASSERT_EQ(def.tiles.size(), 3u);
  EXPECT_EQ(def.tiles[0].code, 5339);
  EXPECT_EQ(def.tiles[0].pages.size(), 2u);
  EXPECT_EQ(def.tiles[1].code, 5339);
  EXPECT_EQ(def.tiles[1].title, "b");
  EXPECT_EQ(def.tiles[1].pages.size(), 1u);
  EXPECT_EQ(def.tiles[2].code, 5440);
  EXPECT_EQ(def.tiles[2].pages.size(), 1u);
  // The listed form, a picture title without BASE, latitude A north of B.
  const char* listed =
      "Photo tiles\n"
      "Hmin=0 Hmax=10\n"
      "139 30 0 36 0 0 140 0 0 35 30 0 90 55\n"
      "first 1\n"
      "100 80 p1.bmp\n"
      "140 36 141 35.5 45 50\n"
      "second 2\n"
      "100 80 p2.bmp\n"
      "50 40 p2s.bmp\n";
  // The first box is in degrees, minutes and seconds (139 30 0 is 139.5, 35 30 0 is 35.5), the
  // second in decimal degrees. The number after a tile's title is its count of page lines. def
  // still holds three tiles from the parse above, so the count of two below also shows that Parse
  // starts its tile list afresh.
  ASSERT_TRUE(terrain_def::Parse(listed, "b/", def, &why)) << why;
  EXPECT_FALSE(def.elevation);
  ASSERT_EQ(def.tiles.size(), 2u);
  EXPECT_DOUBLE_EQ(def.tiles[0].west, 139.5);
  EXPECT_DOUBLE_EQ(def.tiles[0].north, 36.0);
  EXPECT_DOUBLE_EQ(def.tiles[0].south, 35.5);
  EXPECT_EQ(def.tiles[1].pages[1].path, "b/p2s.bmp");
  // Counts out of range and names leaving the base folder are refused.
  std::string nine = kTerrainDefAuto;
  nine.replace(nine.find("PAGES=2"), 7, "PAGES=9");
  EXPECT_FALSE(terrain_def::Parse(nine, "", def, &why));
  EXPECT_NE(why.find("1 to 8"), std::string::npos);
  std::string escape = kTerrainDefAuto;
  escape.replace(escape.find("t####.lem"), 9, "../####.lem");
  EXPECT_FALSE(terrain_def::Parse(escape, "", def, &why));
  std::string huge = kTerrainDefAuto;
  huge.replace(huge.find("39 40 53 54"), 11, "0 99 0 300");
  // Longitudes 0 to 99 by latitudes 0 to 300 would make 100 x 301 = 30100 tiles, and an index of
  // 300 does not fit a two-digit half of a code. The test asks just for the refusal, not for its
  // reason.
  EXPECT_FALSE(terrain_def::Parse(huge, "", def, &why));
  std::string zero = kTerrainDefAuto;
  zero.replace(zero.find("/ 1 + 100"), 9, "/ 0 + 100");
  // A zero divisor in the LOGI formula must be refused while parsing, before a longitude is worked
  // out with it.
  EXPECT_FALSE(terrain_def::Parse(zero, "", def, &why));
  // The explicit length is needed because the bytes include zeros; without it the string would end
  // at the first one.
  EXPECT_FALSE(terrain_def::Looks(std::string("\x14\x00\x25\x00", 4)));
  EXPECT_TRUE(terrain_def::Looks(kTerrainDefAuto));
}

TEST(TerrainDefinition, LayerRowsCodesAndFileLists) {
  QZ_GmapTerrain none("", "");
  // A layer made without a file name has four more option rows than one made with a name, so row
  // numbers past 15 are valid just for the former.
  EXPECT_EQ(none.header.rowCount, 20);
  QZ_GmapTerrain file("x.lem", "");
  EXPECT_EQ(file.header.rowCount, 16);
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  WriteAll(f + "def.txt", kTerrainDefAuto);
  QZ_GmapTerrain layer(f + "def.txt", f);
  ASSERT_EQ(layer.ReadFile(0), 1) << layer.LastError();
  EXPECT_EQ(layer.ImageTileCount(), 4);
  // The result is the code itself when a tile has it and 0 otherwise, also for a layer that has
  // read no definition.
  EXPECT_EQ(layer.FindTileByCode(5440), 5440);
  EXPECT_EQ(layer.FindTileByCode(5441), 0);
  EXPECT_EQ(none.FindTileByCode(5339), 0);
  EXPECT_EQ(layer.GetTitle(), "KANTO DEM TILES");
  // A list: the TIF without "dem" in its path is not of an accepted kind.
  TerrainDefTile(f + "a.lem", 10, 5, 139, 140, 35, 36);
  TerrainDefTile(f + "b.lem", 10, 5, 140, 141, 35, 36);
  float box[4];
  QZ_GmapTerrain list("", "");
  // The return value counts the accepted files, two of the three names. box receives the joint
  // extent, west 139 from a.lem and east 141 from b.lem.
  EXPECT_EQ(list.LoadDemFiles({f + "a.lem", f + "photo.tif", f + "b.lem"}, box), 2);
  EXPECT_EQ(list.TileCount(), 2);
  EXPECT_FLOAT_EQ(box[0], 139);
  EXPECT_FLOAT_EQ(box[1], 141);
  EXPECT_EQ(list.GetTitle(), f + "a.lem...");
  // Command 21: a generated series of 1024 samples.
  QZ_MultiVarObj t;
  t.Allocate(5, 2000);
  // The command needs no projection, and its result equals the number of columns it leaves in the
  // table.
  EXPECT_EQ(none.RunOption(nullptr, QZ_GmapTerrain::kNewDemCommand, &t), 2);
  EXPECT_EQ(t.columnCount, 2);
  EXPECT_EQ(t.GetVariables()[1].name, "X1");
}

TEST(TerrainDefinition, MapDrawsTheTilesInPlaceAndProfilesThem) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  // Four tiles of one degree (139-141 E, 35-37 N), each its own height.
  std::string text =
      "Test DEM\nBASE=.\nHmin=0 Hmax=500\nAUTO_MESH\nLOGI=M:2 x 1 / 1 + 100\n"
      "LATI=M:1 x 1 / 1 + 0\nSIZE=3600 3600 90 111\nPAGES=2\n40 40 t####.lem\n"
      "10 10 s####.lem\n[MESH]\n39 40 35 36\n";
  WriteAll(f + "tiles.txt", text);
  const int codes[4] = {3539, 3540, 3639, 3640};
  for (int k = 0; k < 4; ++k) {
    // The division of the code is done in integers: 3640 gives west 100 + 40 = 140 and south 36.
    const double w = 100 + codes[k] % 100, s = codes[k] / 100;
    char name[32];
    std::snprintf(name, sizeof name, "t%04d.lem", codes[k]);
    TerrainDefTile(f + name, 40, 100.0f * (k + 1), w, w + 1, s, s + 1);
    std::snprintf(name, sizeof name, "s%04d.lem", codes[k]);
    // The coarse page has 10 rows, so its heights run from the same base to base + 9. The checks
    // below therefore hold whichever of the two pages is drawn.
    TerrainDefTile(f + name, 10, 100.0f * (k + 1), w, w + 1, s, s + 1);
  }
  WriteAll(f + "m.gmp", "GMAP_FILE\nt\nn\n[BASE_MAP]\nNULL\n139 141 35 37 0 0 -1\n");
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(f + "m.gmp"), 1);
  ASSERT_EQ(doc.AddFile(f + "tiles.txt", 0), 1) << (rec.texts.empty() ? "" : rec.texts.back());
  ASSERT_EQ(doc.Layers(CTerrovaDoc::kTerrain).size(), 1u);
  auto* layer = dynamic_cast<QZ_GmapTerrain*>(doc.Layers(CTerrovaDoc::kTerrain)[0].layer.get());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->ImageTileCount(), 4);
  CBaseMap* bm = doc.GetBaseMap();
  bm->SetScale(bm->FitScale(300, 300));
  int mw = 0, mh = 0;
  // The real pixel size is read back from the map, since fitting into 300 x 300 keeps no promise
  // that both sides are 300.
  bm->PixelSize(&mw, &mh);
  QImage image(mw, mh, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    platform::DC dc(&image);
    dc.SetMapMode(platform::MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    // The negative y extent turns the vertical axis, so that y grows upward as latitude does.
    dc.SetViewportExt(1, -1);
    doc.SetRasterWindow(0, 0, mw, mh);
    EXPECT_GE(doc.RenderMap(dc, 0, 0, mw, mh), 1);
    dc.Close();
  }
  QZ_Dem* r = doc.GetDem();
  ASSERT_NE(r, nullptr);
  // Each quarter of the raster holds its tile's heights (100 x k + the
  // row within the tile, 0 .. 39).
  const float expect[2][2] = {{100, 200}, {300, 400}};  // [south, north][west, east]
  for (int n = 0; n < 2; ++n)
    for (int e = 0; e < 2; ++e) {
      // The sample lies in the middle of a quarter: with mh = 200, row 50 for the south and row
      // 150 for the north.
      const float v = r->GetGrid()[mh / 4 + n * mh / 2][mw / 4 + e * mw / 2];
      EXPECT_GE(v, expect[n][e]) << n << e;
      EXPECT_LT(v, expect[n][e] + 40) << n << e;
    }
  // Command 15: the profile from A to A' on the working grid.
  QZ_OptionRow* rows = layer->header.rows;
  rows[QZ_GmapTerrain::kRowProfileLon].value = 139.5,
  rows[QZ_GmapTerrain::kRowProfileLon].value2 = 140.5;
  rows[QZ_GmapTerrain::kRowProfileLat].value = 35.5,
  rows[QZ_GmapTerrain::kRowProfileLat].value2 = 35.5;
  // The command is run on the layer directly here, so the test itself links the layer to the
  // document.
  layer->host = &doc;
  QZ_MultiVarObj* table = doc.GetLayerTable();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(layer->RunOption(bm->GetGeoProj(), QZ_GmapTerrain::kProfileCommand, table), 2);
  ASSERT_GT(table->dataRowCount, 10);
  EXPECT_GE(table->GetColumns()[1][0], 100);
  // The profile starts at 139.5 E in tile 3539 (100 to 139) and ends at 140.5 E in tile 3540 (200
  // and up), so its two ends show that it crosses the tile border.
  EXPECT_LT(table->GetColumns()[1][0], 140);
  EXPECT_GE(table->GetColumns()[1][table->dataRowCount - 1], 200);
}

// The real program: a tile definition text added to the sample map becomes
// a terrain layer whose tiles the map view draws at their boxes, and its
// profile command fills the graph pane.
TEST(MapProgram, OpensATileDefinitionAndProfilesItInTheGraph) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("LunavexMapTiles"));
  const std::string text =
      "Relief DEM tiles\nBASE=.\nHmin=0 Hmax=4000\nAUTO_MESH\nLOGI=M:2 x 1 / 1 + 100\n"
      "LATI=M:1 x 1 / 1 + 0\nSIZE=3600 3600 90 111\nPAGES=2\n40 40 tiles/t####.lem\n"
      "10 10 tiles/s####.lem\n[MESH]\n39 40 36 36\n";
  QDir().mkpath(QString::fromStdString(p.folder + "tiles"));
  WriteAll(p.folder + "relief_tiles.txt", text);
  for (int code : {3639, 3640}) {
    const double w = 100 + code % 100;
    // The two height ranges, 3000 to 3039 and 3500 to 3539, do not overlap, so a height read back
    // tells which tile it came from.
    const float base = code == 3639 ? 3000.0f : 3500.0f;
    char name[48];
    std::snprintf(name, sizeof name, "tiles/t%04d.lem", code);
    TerrainDefTile(p.folder + name, 40, base, w, w + 1, 36, 37);
    std::snprintf(name, sizeof name, "tiles/s%04d.lem", code);
    TerrainDefTile(p.folder + name, 10, base, w, w + 1, 36, 37);
  }
  // The sample map may bring terrain layers of its own, so the test compares with this count and
  // takes the last layer as the new one.
  const std::size_t before = p.doc->Layers(CTerrovaDoc::kTerrain).size();
  ASSERT_EQ(p.frame->AddFiles({p.folder + "relief_tiles.txt"}), 1)
      << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  ASSERT_EQ(p.doc->Layers(CTerrovaDoc::kTerrain).size(), before + 1);
  auto* layer =
      dynamic_cast<QZ_GmapTerrain*>(p.doc->Layers(CTerrovaDoc::kTerrain).back().layer.get());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->ImageTileCount(), 2);
  // The view paints: the raster it draws from holds the tiles' heights in
  // the northern half, west tile 3000.., east tile 3500...
  p.view->ZoomFit();
  // Painting comes before the height checks because they read the raster that the view drew from.
  const QImage shown = p.view->Picture(600, 500);
  EXPECT_FALSE(shown.isNull());
  QZ_Dem* r = p.doc->GetDem();
  ASSERT_NE(r, nullptr);
  float h = 0;
  ASSERT_TRUE(p.doc->RenderRasterHeightAt(139.5, 36.5, &h));
  EXPECT_GE(h, 3000);
  EXPECT_LT(h, 3040);
  ASSERT_TRUE(p.doc->RenderRasterHeightAt(140.5, 36.5, &h));
  EXPECT_GE(h, 3500);
  EXPECT_LT(h, 3540);
  // Profile A-A' across both tiles, from the layer's command row, into the
  // table and the graph pane.
  QZ_OptionRow* rows = layer->header.rows;
  rows[QZ_GmapTerrain::kRowProfileLon].value = 139.2;
  rows[QZ_GmapTerrain::kRowProfileLon].value2 = 140.8;
  rows[QZ_GmapTerrain::kRowProfileLat].value = 36.6;
  rows[QZ_GmapTerrain::kRowProfileLat].value2 = 36.6;
  QZ_ButtonCommand cmd;
  cmd.code = QZ_GmapTerrain::kProfileCommand;
  cmd.type = 1;
  // The result is again the number of table columns, as when the command is run on the layer
  // itself.
  EXPECT_EQ(QZ_RunButtonCommand(layer, p.doc, p.frame, p.doc->GetProjection(), cmd, false, nullptr),
            2);
  // Pending Qt events are handled before the graph pane and its table are looked up.
  QApplication::processEvents();
  CGraphView* graph = p.frame->GetGraphPane(0);
  ASSERT_NE(graph, nullptr);
  QZ_MultiVarObj* table = graph->GetTable();
  ASSERT_NE(table, nullptr);
  ASSERT_GT(table->dataRowCount, 10);
  EXPECT_EQ(table->GetVariables()[1].name, "H");
  EXPECT_GE(table->GetColumns()[1][0], 3000);
  EXPECT_LT(table->GetColumns()[1][0], 3040);
  // The last sample is at 140.8 E, inside the east tile, whose lowest height is 3500.
  EXPECT_GE(table->GetColumns()[1][table->dataRowCount - 1], 3500);
}
