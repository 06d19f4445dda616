// The map program's drops and pseudo names: files dropped on the main window
// and on a map frame, the map of several dropped elevation grids, the empty
// world map of the File menu, a new map's title and help page, and the
// pseudo names whose maps need parts not built yet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdint>
#include <cstring>
#include <vector>

#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/Dem.h"
#include "maplayers/GsiMesh.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"

namespace {

using map_test::EnsureQt;
using map_test::WriteAll;

const std::string kSites = std::string(LV_SAMPLES) + "/map/kanto_sites.txt";

// A float grid with its header: 20 x 10 cells of 0.1 degree from (x0, y0).
void FltGrid(const std::string& stem, double x0, double y0, float h) {
  WriteAll(stem + ".hdr", "ncols 20\nnrows 10\nxllcorner " + std::to_string(x0) + "\nyllcorner " +
                              std::to_string(y0) +
                              "\ncellsize 0.1\nNODATA_value -9999\nbyteorder LSBFIRST\n");
  std::string b(20 * 10 * 4, '\0');
  for (std::size_t k = 0; k < b.size(); k += 4) std::memcpy(&b[k], &h, 4);
  WriteAll(stem + ".flt", b);
}

// The program started on an empty folder (no map opens).
struct Program : map_test::EmptyProgram {
  explicit Program(const std::string& folder) : EmptyProgram(folder, "Lunavex_MapDrop") {}
};

TEST(MapPseudoNames, BuiltOnesOpenAndOthersSayWhatIsMissing) {
  EnsureQt();
  platform::MessageRecorder rec;
  // File questions are cancelled.
  struct Cancel : platform::FileDialogHandler {
    platform::FileDialogResult Ask(const platform::FileDialogRequest&) override { return {}; }
  } cancel;
  platform::FileDialogHandler* old = platform::FileDialog::SetHandler(&cancel);
  struct Case {
    const char* path;
    bool opens;
    const char* message;  // the last message, empty: none
  } cases[] = {
      {"/w/FRACT00#01.gmp", true, ""},
      {"/w/FRACT01#01.gmp", true, ""},
      // Without the map program's New dialog (test_mapnew.cpp runs it).
      {"/w/URL#03.gmp", false, "the New map dialog is not available in this program"},
      // Waveform maps of a folder or a file that give no trace open no map
      // (the velocity model question is cancelled).
      {"/data/waves/.WAV", false, "no waveform file in /data/waves/"},
      {"/data/run.wav", false, "no waveform reader takes /data/run"},
      // Waveform files that cannot be read open no map.
      {"/data/event.seed", false, "cannot open /data/event.seed"},
      {"/data/shot.SG2", false, "cannot open /data/shot.SG2"},
      {"/data/event.gse", false, "cannot open /data/event.gse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    rec.texts.clear();
    CTerrovaDoc doc;
    EXPECT_EQ(doc.OnOpenDocument(c.path), c.opens);
    if (*c.message) {
      ASSERT_EQ(rec.texts.size(), 1u);
      EXPECT_EQ(rec.texts.back(), c.message);
    } else {
      EXPECT_TRUE(rec.texts.empty());
    }
  }
  platform::FileDialog::SetHandler(old);
  // A survey disc index that cannot be read: said, with the reason after it.
  {
    rec.texts.clear();
    CTerrovaDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument("/disc/ZUMEI.CSV"));
    ASSERT_EQ(rec.texts.size(), 1u);
    EXPECT_EQ(
        rec.texts.back().rfind("No elevation mesh of the survey disc at /disc/ZUMEI.CSV: ", 0), 0u)
        << rec.texts.back();
  }
  // The empty world: the whole world with no depth range, no layer but
  // the hidden placeholder image.
  CTerrovaDoc world;
  ASSERT_TRUE(world.OnOpenDocument("/w/FRACT00#07.gmp"));
  const CBaseMap* bm = world.GetBaseMap();
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(bm->West(), -180);
  EXPECT_EQ(bm->East(), 180);
  EXPECT_EQ(bm->South(), -90);
  EXPECT_EQ(bm->North(), 90);
  EXPECT_EQ(bm->IsVisible(), 1);
  EXPECT_EQ(world.MapTitle(), "Fractal World, Terrova");
  EXPECT_EQ(world.LayerCount(), 1);
  ASSERT_EQ(world.Layers(CTerrovaDoc::kBaseImages).size(), 1u);
  EXPECT_EQ(world.Layers(CTerrovaDoc::kBaseImages)[0].layer->IsVisible(), 0);
  // Pseudo names keep no path (saving asks for a name).
  world.SetPathName("/w/FRACT00#07.gmp", false);
  EXPECT_EQ(world.GetPathName(), "");
  EXPECT_EQ(world.GetTitle(), "FRACT00#07.gmp");
  EXPECT_TRUE(CTerrovaDoc::IsPseudoName("/x/@@DROP@@"));
  EXPECT_FALSE(CTerrovaDoc::IsPseudoName("/x/kanto.gmp"));
}

TEST(MapProgram, EmptyWorldAndNewMap) {
  EnsureQt();
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  Program p(f);
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.app.Documents().size(), 0u);
  // "Empty World" twice: two maps, numbered 01 and 02.
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(CMapMainFrame::ID_FILE_EMPTY_WORLD));
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(CMapMainFrame::ID_FILE_EMPTY_WORLD));
  ASSERT_EQ(p.app.Documents().size(), 2u);
  EXPECT_EQ(p.app.Documents()[0]->GetTitle(), "FRACT00#01.gmp");
  EXPECT_EQ(p.app.Documents()[1]->GetTitle(), "FRACT00#02.gmp");
  ASSERT_NE(p.Active(), nullptr);
  EXPECT_EQ(p.Active()->MapTitle(), "Fractal World, Terrova");
  EXPECT_TRUE(p.rec.texts.empty()) << p.Last();
  // File > New: the world, the hint to connect the data base, its help page.
  p.app.OnFileNew();
  ASSERT_EQ(p.app.Documents().size(), 3u);
  CTerrovaDoc* made = p.Active();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->MapTitle(),
            "Try to connect online data base from [File][Connect online data base]");
  EXPECT_EQ(made->LinkedPage(), f + "Pellmor/Help/Oper_URLE.htm");
  EXPECT_EQ(made->GetBaseMap()->West(), -180);
  EXPECT_EQ(made->GetBaseMap()->North(), 90);
}

TEST(MapProgram, DropsOnTheMainWindow) {
  EnsureQt();
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  FltGrid(f + "b_west", 139.25, 35.5, 100);
  FltGrid(f + "A_east", 140.5, 35.2, 200);
  WriteAll(f + "sites.txt", "GEO_OBJ_FILE\n");
  Program p(f);
  ASSERT_TRUE(p.ok);
  CMapMainFrame* main = p.app.MainFrame();

  // Two grids, the second before the first when case is ignored: sorted,
  // an empty entry after them, and one map of both.
  main->DropFiles({f + "b_west.flt", f + "A_east.flt"});
  EXPECT_EQ(main->DropCount(), 2);
  ASSERT_EQ(p.app.fileNames.size(), 3u);
  EXPECT_EQ(p.app.fileNames[0], f + "A_east.flt");
  EXPECT_EQ(p.app.fileNames[1], f + "b_west.flt");
  EXPECT_EQ(p.app.fileNames[2], "");
  ASSERT_EQ(p.app.Documents().size(), 1u) << p.Last();
  CTerrovaDoc* doc = p.Active();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->Layers(CTerrovaDoc::kTerrain).size(), 2u);
  EXPECT_EQ(doc->MapTitle(), f + "A_east.flt...");
  EXPECT_EQ(doc->GetPathName(), "");
  // 139.25..142.5 E and 35.2..36.5 N, rounded outward.
  EXPECT_EQ(doc->GetBaseMap()->West(), 139);
  EXPECT_EQ(doc->GetBaseMap()->East(), 143);
  EXPECT_EQ(doc->GetBaseMap()->South(), 35);
  EXPECT_EQ(doc->GetBaseMap()->North(), 37);
  EXPECT_NE(doc->CurrentTerrain(), nullptr);

  // The same drop again makes a second map (the pseudo name is never kept).
  main->DropFiles({f + "b_west.flt", f + "A_east.flt"});
  EXPECT_EQ(p.app.Documents().size(), 2u);

  // Files none of which is an elevation grid: said, no map.
  p.rec.texts.clear();
  main->DropFiles({f + "sites.txt", f + "other.txt", f + "third.txt"});
  EXPECT_EQ(p.Last(), "No Terrova files(DEM,LEM,PAL)!!");
  EXPECT_EQ(p.app.Documents().size(), 2u);

  // Waveform files that are not there: the load says why and the map gets
  // no layer.
  struct Wave {
    const char* name;
  } waves[] = {{"st01.sac"}, {"x_SAC_y.dat"}, {"run.010203"}, {"ev.SEED"}, {"a.evt"},
               {"b.cnt"},    {"c.00"},        {"line.sg2"},   {"z.KO"},    {"w.R1"}};
  for (const Wave& w : waves) {
    SCOPED_TRACE(w.name);
    p.rec.texts.clear();
    main->DropFiles({f + w.name, f + "zzz.txt"});
    const std::string said = p.Last();
    EXPECT_TRUE(said == "cannot open " + f + w.name ||
                said == "no waveform reader takes " + f + w.name)
        << said;
    EXPECT_EQ(p.app.Documents().size(), 2u);
  }

  // One other file opens as a map by itself.
  p.rec.texts.clear();
  main->DropFiles({kSites});
  EXPECT_EQ(main->DropCount(), 0);
  EXPECT_EQ(p.app.Documents().size(), 3u) << p.Last();
  EXPECT_EQ(p.Active()->GetPathName(), kSites);
  EXPECT_EQ(p.Active()->LayerCount(), 1);

  // So does a single elevation grid, as a map of its terrain.
  main->DropFiles({f + "A_east.flt"});
  EXPECT_EQ(p.app.Documents().size(), 4u) << p.Last();
  EXPECT_EQ(p.Active()->Layers(CTerrovaDoc::kTerrain).size(), 1u);

  // 1500 names: only the first 1020 are listed.
  std::vector<std::string> many;
  for (int i = 0; i < 1500; ++i) many.push_back(f + "n" + std::to_string(10000 + i) + ".txt");
  main->DropFiles(many);
  EXPECT_EQ(main->DropCount(), 1020);
  ASSERT_EQ(p.app.fileNames.size(), 1021u);
  EXPECT_EQ(p.app.fileNames[1019], f + "n11019.txt");
  EXPECT_EQ(p.app.fileNames[1020], "");
  EXPECT_EQ(p.Last(), "No Terrova files(DEM,LEM,PAL)!!");
}

// Six elevation grids dropped at once (more than the four terrain layers a
// map holds) make one terrain layer of six tiles, none left out; a tile
// that the survey-mesh conversion wrote (a short header, named by its
// primary mesh code) is terrain over its mesh's box.
TEST(MapProgram, ManyDroppedGridsMakeOneTerrainOfTilesAndMeshNamedTilesHaveTheirBox) {
  EnsureQt();
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  std::vector<std::string> grids;
  for (int k = 0; k < 6; ++k) {
    const std::string stem = f + "tile" + std::to_string(k);
    FltGrid(stem, 139.0 + 2.0 * (k % 3), 35.0 + (k / 3), float(100 * (k + 1)));
    grids.push_back(stem + ".flt");
  }
  Program p(f);
  ASSERT_TRUE(p.ok);
  CMapMainFrame* main = p.app.MainFrame();
  main->DropFiles(grids);
  ASSERT_EQ(p.app.Documents().size(), 1u) << p.Last();
  CTerrovaDoc* doc = p.Active();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->Layers(CTerrovaDoc::kTerrain).size(), 1u);
  auto* terrain = dynamic_cast<QZ_GmapTerrain*>(doc->Layers(CTerrovaDoc::kTerrain)[0].layer.get());
  ASSERT_NE(terrain, nullptr);
  EXPECT_EQ(terrain->TileCount(), 6);
  // 139..145 E and 35..37 N: every tile is in the box of the map.
  EXPECT_EQ(doc->GetBaseMap()->West(), 139);
  EXPECT_EQ(doc->GetBaseMap()->East(), 145);
  EXPECT_EQ(doc->GetBaseMap()->South(), 35);
  EXPECT_EQ(doc->GetBaseMap()->North(), 37);
  float z = 0;
  ASSERT_TRUE(terrain->Tile(5)->HeightAt(143.5, 36.5, &z));
  EXPECT_FLOAT_EQ(z, 600.0f);

  // "5339.lem" and "5340.lem" as "DEM(GSI) to LEM" writes them, dropped
  // together: terrain, the first over 139..140 E and 35.333..36 N.
  std::vector<std::int16_t> values(20 * 20, 1234);
  std::string why;
  ASSERT_TRUE(gsi_mesh::WriteShortLem(f + "5339.lem", 20, 20, 250, values, &why)) << why;
  ASSERT_TRUE(gsi_mesh::WriteShortLem(f + "5340.lem", 20, 20, 250, values, &why)) << why;
  main->DropFiles({f + "5339.lem", f + "5340.lem"});
  ASSERT_EQ(p.app.Documents().size(), 2u) << p.Last();
  CTerrovaDoc* mesh = p.Active();
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->Layers(CTerrovaDoc::kTerrain).size(), 2u) << p.Last();
  const QZ_GmapHeader& h = mesh->Layers(CTerrovaDoc::kTerrain)[0].layer->header;
  EXPECT_NEAR(h.west, 139.0, 1e-4);
  EXPECT_NEAR(h.east, 140.0, 1e-4);
  EXPECT_NEAR(h.south, 35.0 + 1.0 / 3.0, 1e-4);
  EXPECT_NEAR(h.north, 36.0, 1e-4);
  auto* tile = dynamic_cast<QZ_GmapTerrain*>(mesh->Layers(CTerrovaDoc::kTerrain)[0].layer.get());
  ASSERT_NE(tile, nullptr);
  EXPECT_TRUE(tile->Tile(0)->HeightAt(139.5, 35.6, &z)) << "heights inside the mesh's box";
  EXPECT_FALSE(tile->Tile(0)->HeightAt(140.5, 35.6, &z)) << "none outside it";
}

// A date-named WIN file dropped on a map view is waveform data, as on the
// main window: the waveform reader is asked for it (here it is missing and
// says so), never the map-description reader.
TEST(MapProgram, DateNamedWinFileDroppedOnAMapViewIsWaveformData) {
  EnsureQt();
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  Program p(f);
  ASSERT_TRUE(p.ok);
  p.app.OpenEmptyWorld();
  auto* frame = dynamic_cast<CGmapFrame*>(p.app.MainFrame()->ActiveChild());
  ASSERT_NE(frame, nullptr);
  auto* view = frame->findChild<CTerrovaView*>();
  ASSERT_NE(view, nullptr);
  for (const char* name : {"run.010203", "run. 10203"}) {
    SCOPED_TRACE(name);
    p.rec.texts.clear();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(f + name))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    bool asked = false;
    for (const std::string& t : p.rec.texts)
      asked |= t == "cannot open " + f + name || t == "no waveform reader takes " + f + name;
    EXPECT_TRUE(asked) << p.Last();
  }
  EXPECT_TRUE(CTerrovaDoc::IsDateNamedWinFile("x.991231"));
  EXPECT_FALSE(CTerrovaDoc::IsDateNamedWinFile("x.99123a"));
  EXPECT_FALSE(CTerrovaDoc::IsDateNamedWinFile("x.txt"));
}

TEST(MapProgram, DropsOnAMapFrame) {
  EnsureQt();
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  FltGrid(f + "one", 139.0, 35.0, 100);
  FltGrid(f + "two", 140.0, 35.0, 200);
  Program p(f);
  ASSERT_TRUE(p.ok);
  p.app.OpenEmptyWorld();
  auto* frame = dynamic_cast<CGmapFrame*>(p.app.MainFrame()->ActiveChild());
  ASSERT_NE(frame, nullptr);
  // Two files dropped on the frame: the list and one map of them.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(f + "two.flt")),
                QUrl::fromLocalFile(QString::fromStdString(f + "one.flt"))});
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  ASSERT_TRUE(frame->acceptDrops());
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frame, &enter);
  QApplication::sendEvent(frame, &drop);
  EXPECT_TRUE(drop.isAccepted());
  ASSERT_EQ(p.app.Documents().size(), 2u) << p.Last();
  ASSERT_EQ(p.app.fileNames.size(), 3u);
  EXPECT_EQ(p.app.fileNames[0], f + "two.flt");
  EXPECT_EQ(p.app.fileNames[2], "");
  EXPECT_EQ(p.Active()->Layers(CTerrovaDoc::kTerrain).size(), 2u);
  EXPECT_EQ(p.Active()->GetBaseMap()->West(), 139);
  EXPECT_EQ(p.Active()->GetBaseMap()->East(), 142);
  // One file opens directly.
  frame->OnDropFiles({kSites});
  EXPECT_EQ(p.app.Documents().size(), 3u) << p.Last();
  EXPECT_EQ(p.Active()->GetPathName(), kSites);
  // 1024 names do not fit the list with its end mark.
  p.rec.texts.clear();
  frame->OnDropFiles(std::vector<std::string>(1024, f + "one.flt"));
  EXPECT_EQ(p.Last(), "Too many files(>1024)");
  EXPECT_EQ(p.app.Documents().size(), 3u);
}

}  // namespace
