// Terrain folders: the LEM and DEM files of a folder become one terrain
// layer of tiles, listed in the map file as the folder followed by "*.*" and
// read back from there; the terrain list's limit; the program's command
// "Add an local folder to &Terrain layer".
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>
#include <string>

#include "map_grid_util.h"
#include "map_test_util.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "maplayers/Dem.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"

namespace {

using map_test::EnsureQt;
using map_test::ReadAll;
using map_test::WriteAll;

void WriteLemTile(const std::string& path, float west, float south, float h) {
  ASSERT_TRUE(map_test::WriteLemTile(path, west, south, h)) << path;
}

// A folder with two tiles side by side, a damaged LEM, a text file and a
// sub-folder holding a tile that is not read.
std::string TileFolder(const QTemporaryDir& dir, const std::string& name) {
  const std::string f = dir.path().toStdString() + "/" + name + "/";
  QDir().mkpath(QString::fromStdString(f + "deeper"));
  WriteLemTile(f + "b_tile.lem", 140, 35, 200);
  WriteLemTile(f + "a_tile.LEM", 139, 35, 100);
  WriteLemTile(f + "deeper/c_tile.lem", 141, 35, 300);
  WriteAll(f + "broken.dem", "not a grid");
  WriteAll(f + "notes.txt", "139 35 1\n");
  return f;
}

TEST(MapTerrainFolder, TilesOfAFolderMakeOneLayerAndComeBackFromTheMapFile) {
  EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string tiles = TileFolder(dir, "relief");
  const std::string map = dir.path().toStdString() + "/m.gmp";

  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  float box[4] = {0, 0, 0, 0};
  // The two tiles of the folder itself (the damaged grid is skipped).
  EXPECT_EQ(doc.AddTerrainFolder(tiles, "", box), 2);
  ASSERT_EQ(doc.Layers(CTerrovaDoc::kTerrain).size(), 1u);
  auto* t = dynamic_cast<QZ_GmapTerrain*>(doc.Layers(CTerrovaDoc::kTerrain)[0].layer.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->TileCount(), 2);
  EXPECT_EQ(t->GetTitle(), "relief");
  EXPECT_FLOAT_EQ(box[0], 139);
  EXPECT_FLOAT_EQ(box[1], 141);
  EXPECT_FLOAT_EQ(box[2], 35);
  EXPECT_FLOAT_EQ(box[3], 36);
  EXPECT_EQ(doc.CurrentTerrain(), t);

  // Saved as the folder and "*.*", read back with both tiles.
  ASSERT_TRUE(doc.OnSaveDocument(map));
  EXPECT_NE(ReadAll(map).find("relief/*.*"), std::string::npos) << ReadAll(map);
  CTerrovaDoc back;
  ASSERT_EQ(back.ReadMapFile(map), 1) << back.LastMessage();
  ASSERT_EQ(back.Layers(CTerrovaDoc::kTerrain).size(), 1u);
  auto* t2 = dynamic_cast<QZ_GmapTerrain*>(back.Layers(CTerrovaDoc::kTerrain)[0].layer.get());
  ASSERT_NE(t2, nullptr);
  EXPECT_EQ(t2->TileCount(), 2);
  // Saved again from there: the folder entry as it was.
  const std::string again = dir.path().toStdString() + "/m2.gmp";
  ASSERT_TRUE(back.OnSaveDocument(again));
  EXPECT_NE(ReadAll(again).find("[MASK_IMG]\n" + tiles + "*.*\n"), std::string::npos)
      << ReadAll(again);
}

TEST(MapTerrainFolder, EmptyFoldersAndTheListLimitAddNothing) {
  EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string tiles = TileFolder(dir, "relief");
  const std::string empty = dir.path().toStdString() + "/empty/";
  QDir().mkpath(QString::fromStdString(empty));
  WriteAll(empty + "readme.txt", "nothing here\n");

  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  struct Case {
    std::string folder;
    const char* message;
  };
  for (const Case& c : {Case{empty, "No elevation grid (LEM, DEM) in the folder"},
                        Case{dir.path().toStdString() + "/missing/", "No elevation grid"}}) {
    rec.texts.clear();
    EXPECT_EQ(doc.AddTerrainFolder(c.folder, ""), 0) << c.folder;
    EXPECT_TRUE(rec.Saw(c.message)) << c.folder;
    EXPECT_TRUE(doc.Layers(CTerrovaDoc::kTerrain).empty());
  }
  // Four terrain layers at most: the fifth folder is refused.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(doc.AddTerrainFolder(tiles, "T" + std::to_string(k)), 2);
  rec.texts.clear();
  EXPECT_EQ(doc.AddTerrainFolder(tiles, "T4"), 0);
  EXPECT_TRUE(rec.Saw("Only 4 sub-layers are permeated in Terrain layer!"));
  EXPECT_EQ(doc.Layers(CTerrovaDoc::kTerrain).size(), 4u);
}

TEST(MapProgram, AddsATerrainFolderFromTheMapMenu) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = map_test::CopySampleMap(dir);
  const std::string tiles = TileFolder(dir, "relief");
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto_all.gmp"}, folder,
                                 "Lunavex_MapFolders" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_TRUE(doc && frame);
    const std::size_t before = doc->Layers(CTerrovaDoc::kTerrain).size();

    // The Map menu's command reaches the frame.
    EXPECT_TRUE(app.MainFrame()->QueryCommand(ID_MAP_ADD_TERRAIN_FOLDER).enabled);
    // A cancelled folder dialog adds nothing.
    platform::FileDialogRecorder dialogs;
    dialogs.Cancel();
    frame->OnCmdMsg(ID_MAP_ADD_TERRAIN_FOLDER);
    EXPECT_EQ(doc->Layers(CTerrovaDoc::kTerrain).size(), before);

    dialogs.Answer(tiles);
    frame->OnCmdMsg(ID_MAP_ADD_TERRAIN_FOLDER);
    QApplication::processEvents();
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests.back().title, "Select a folder");
    EXPECT_EQ(dialogs.requests.back().kind, platform::FileDialogRequest::Folder);
    ASSERT_EQ(doc->Layers(CTerrovaDoc::kTerrain).size(), before + 1);
    EXPECT_TRUE(doc->IsModified());
    // The tree lists it under "Terrain".
    bool listed = false;
    for (QTreeWidgetItemIterator it(frame->LayerTree()); *it; ++it)
      if ((*it)->text(0).toStdString().find("relief") != std::string::npos) listed = true;
    EXPECT_TRUE(listed);
    doc->SetModifiedFlag(false);
  }
  platform::Profile::SetFolderForTests("");
}

}  // namespace

// A folder holding a LEM tile and the DEM it was made from lays the LEM
// only (a DEM stands where no LEM of its name is there), and the palette
// spans the tiles' heights.
TEST(MapTerrainFolder, LemBeforeTheDemOfItsNameAndThePaletteSpansTheHeights) {
  EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/mixed/";
  QDir().mkpath(QString::fromStdString(f));
  WriteLemTile(f + "east.lem", 140, 35, 250);
  WriteLemTile(f + "west.lem", 139, 35, 120);
  // The same tile again under the DEM name (read as a LEM by its marks).
  WriteLemTile(f + "east.dem", 140, 35, 900);
  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.AddTerrainFolder(f, ""), 2);
  ASSERT_EQ(doc.Layers(CTerrovaDoc::kTerrain).size(), 1u);
  auto* t = dynamic_cast<QZ_GmapTerrain*>(doc.Layers(CTerrovaDoc::kTerrain)[0].layer.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->TileCount(), 2);
  // (the DEM's 900 m would widen the range)
  EXPECT_FLOAT_EQ(float(t->header.rows[QZ_GmapTerrain::kRowRange].value), 120.0f);
  EXPECT_FLOAT_EQ(float(t->header.rows[QZ_GmapTerrain::kRowRange].value2), 250.0f);
}
