// The map program's table of file kinds: a file is the same kind whatever
// folder holds it and whichever road brings it into a map (open, a drop on
// the main window or on a map view, "Add layers...", a map description's
// section, the main program's hand-over).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/FileKinds.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapView.h"

namespace {

using map_test::EnsureQt;
using map_test::WriteAll;

const std::string kFileKindsData = std::string(LV_TEST_DATA) + "/addfile/";

// Folders whose names once decided what the files in them were.
const char* const kFileKindsFolders[] = {"plain",         "scientific_tif", "demo",
                                         "River_runs",    "CEDC_runs",      "tiffany",
                                         "tri_mesh.runs", "ERR_Well"};

const char* kFileKindsTerrainDef =
    "Kanto DEM tiles\nBASE=.\nHmin=-100 Hmax=2500\nAUTO_MESH\nLOGI=M:2 x 1 / 1 + 100\n"
    "LATI=M:1 x 2 / 3 + 0\nSIZE=3600 2400 90 74\nPAGES=1\n40 40 t####.lem\n[MESH]\n"
    "39 40 53 54\n";
const char* kFileKindsPictureDef =
    "Kanto photo tiles\nHmin=0 Hmax=1\nAUTO_MESH\nLOGI=M:2 x 1 / 1 + 100\n"
    "LATI=M:1 x 2 / 3 + 0\nSIZE=3600 2400 90 74\nPAGES=1\n40 40 p####.jpg\n[MESH]\n"
    "39 39 53 53\n";

struct FileKindsCase {
  const char* name;     // file name
  const char* content;  // written as the file (null: copied from the test data, or none)
  QZ_FileKind kind;
};

// The table, case by case: the name decides, and only kinds whose name does
// not decide look at the content.
const FileKindsCase kFileKindsCases[] = {
    {"project.fqf", "<?xml version=\"1.0\"?>\n", QZ_FileKind::kCoulombProject},
    {"model.xml", "<?xml version=\"1.0\"?>\n", QZ_FileKind::kCoulombProject},
    {"relief_DEM.TIF", nullptr, QZ_FileKind::kElevation},
    {"srtm.hgt", "", QZ_FileKind::kElevation},
    {"grid.bil", "", QZ_FileKind::kElevation},
    {"run.010203", "", QZ_FileKind::kWaveform},
    {"run. 10203", "", QZ_FileKind::kWaveform},
    {"trace.sac", "", QZ_FileKind::kWaveform},
    {"N.ABC.KO", "", QZ_FileKind::kWaveform},
    {"net.seed", "", QZ_FileKind::kWaveform},
    {"event.gse", "", QZ_FileKind::kWaveform},
    {"relief_tiles.txt", kFileKindsTerrainDef, QZ_FileKind::kTerrainDefinition},
    {"photo_tiles.txt", kFileKindsPictureDef, QZ_FileKind::kMeshedDefinition},
    // A name that decides is never looked into.
    {"tiles.eqt", kFileKindsTerrainDef, QZ_FileKind::kLayer},
    {"photo.jpg", nullptr, QZ_FileKind::kLayer},
    {"PHOTO.TIF", nullptr, QZ_FileKind::kLayer},
    {"relief.tif", nullptr, QZ_FileKind::kLayer},
    {"grid.lem", nullptr, QZ_FileKind::kLayer},
    {"grid_dem.lem", nullptr, QZ_FileKind::kLayer},
    {"quakes.eqt", nullptr, QZ_FileKind::kLayer},
    {"mechanisms.cmt", nullptr, QZ_FileKind::kLayer},
    {"clauses.mif", nullptr, QZ_FileKind::kLayer},
    {"faults.str", nullptr, QZ_FileKind::kLayer},
    {"japan.river", nullptr, QZ_FileKind::kLayer},
    {"sites.txt", nullptr, QZ_FileKind::kLayer},
    {"field_tri_mesh.txt", nullptr, QZ_FileKind::kLayer},
    {"kanto_stations.txt", nullptr, QZ_FileKind::kLayer},
    {"points.psm", nullptr, QZ_FileKind::kLayer},
    {"heat.xyz", nullptr, QZ_FileKind::kLayer},
    {"CEDC_L_JP_2020.txt", "", QZ_FileKind::kLayer},
    {"lines.dat", "LINE_MAP\n0 0\n", QZ_FileKind::kLayer},
    {"notes.dat", "nothing of a kind\n", QZ_FileKind::kMapDescription},
    {"kanto.gm0", "[EQ_MAP]\nquakes.eqt\nQuakes\n", QZ_FileKind::kMapDescription},
    {"kanto.gmp", "GMAP_FILE\nKanto\nnote\n", QZ_FileKind::kMapDescription},
};

TEST(MapFileKinds, OneTableByTheFileNameThenTheContent) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  for (const char* folder : kFileKindsFolders) {
    std::filesystem::create_directories(base + folder);
    for (const FileKindsCase& c : kFileKindsCases) {
      const std::string path = base + folder + "/" + c.name;
      if (c.content)
        WriteAll(path, c.content);
      else
        std::filesystem::copy_file(kFileKindsData + c.name, path);
    }
  }
  for (const FileKindsCase& c : kFileKindsCases) {
    SCOPED_TRACE(c.name);
    for (const char* folder : kFileKindsFolders)
      EXPECT_EQ(QZ_FileKinds::Name(QZ_FileKinds::KindOf(base + folder + "/" + c.name)),
                std::string(QZ_FileKinds::Name(c.kind)))
          << folder;
    // Folders written with the other separator say nothing either (for
    // the names that decide alone: this path names no file).
    if (!c.content || !*c.content)
      EXPECT_EQ(QZ_FileKinds::KindOf(base + "demo\\" + c.name),
                QZ_FileKinds::KindOf(base + "plain/" + c.name));
  }
  // Names alone decide what they name, with no file to look into.
  EXPECT_EQ(QZ_FileKinds::KindOf(base + "missing/quakes.eqt"), QZ_FileKind::kLayer);
  EXPECT_EQ(QZ_FileKinds::KindOf(base + "missing/run.991231"), QZ_FileKind::kWaveform);
  EXPECT_EQ(QZ_FileKinds::KindOf(base + "missing/x.flt"), QZ_FileKind::kElevation);
  // The layer kinds by name: a folder's name chooses none.
  for (const char* folder : kFileKindsFolders)
    for (const char* name : {"quakes.eqt", "japan.river", "field_tri_mesh.txt", "sites.txt",
                             "grid.mesh.lem", "wells.txt", "CEDC_L_JP_2020.txt"}) {
      SCOPED_TRACE(std::string(folder) + "/" + name);
      EXPECT_EQ(QZ_FileKinds::LayerKind("", base + folder + "/" + name),
                QZ_FileKinds::LayerKind("", base + "plain/" + name));
    }
}

// The layers a road added for one file: list and kind of every layer whose
// path names the file.
std::string FileKindsMade(CTerrovaDoc* doc, const std::string& name) {
  std::string out;
  for (int l = 0; l < 3; ++l)
    for (const QZ_MapLayer& e : doc->Layers(CTerrovaDoc::List(l)))
      if (e.path.size() >= name.size() &&
          e.path.compare(e.path.size() - name.size(), name.size(), name) == 0)
        out += "list " + std::to_string(l) + ": " + e.kind + "; ";
  return out;
}

// The layer tree of the active map shows a row holding `text`.
bool FileKindsTreeShows(QTreeWidget* tree, const std::string& text) {
  if (!tree) return false;
  std::function<bool(QTreeWidgetItem*)> has = [&](QTreeWidgetItem* item) {
    if (item->text(0).toStdString().find(text) != std::string::npos) return true;
    for (int k = 0; k < item->childCount(); ++k)
      if (has(item->child(k))) return true;
    return false;
  };
  for (int k = 0; k < tree->topLevelItemCount(); ++k)
    if (has(tree->topLevelItem(k))) return true;
  return false;
}

struct FileKindsProgram : map_test::EmptyProgram {
  explicit FileKindsProgram(const std::string& folder) : EmptyProgram(folder, "Lunavex_MapKinds") {}
  CGmapFrame* NewMap() {
    app.OpenEmptyWorld();
    return dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
  }
};

// Every road into a map gives one file the same layer, from any folder: the
// real program adds the file through "Add layers...", a drop on the map
// view, the hand-over of the main program, a map description's object-map
// section (for files whose ending names their kind), and opens it from a
// drop of the one file on the main window.
TEST(MapProgram, EveryRoadGivesAFileTheSameKindFromAnyFolder) {
  EnsureQt();
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  const char* files[] = {"quakes.eqt", "mechanisms.cmt", "clauses.mif",       "faults.str",
                         "relief.tif", "grid_dem.lem",   "PHOTO.TIF",         "japan.river",
                         "heat.xyz",   "points.psm",     "field_tri_mesh.txt"};
  const char* folders[] = {"plain", "scientific_tif", "demo", "River_runs", "CEDC_runs"};
  for (const char* folder : folders) {
    std::filesystem::create_directories(base + folder);
    for (const char* name : files)
      std::filesystem::copy_file(kFileKindsData + name, base + folder + "/" + name);
  }
  FileKindsProgram p(base + "plain/");
  ASSERT_TRUE(p.ok);
  std::string otherWindow;
  using Road = std::function<CTerrovaDoc*(const std::string& path)>;
  const std::vector<std::pair<std::string, Road>> roads = {
      {"Add layers...",
       [&](const std::string& path) -> CTerrovaDoc* {
         CGmapFrame* frame = p.NewMap();
         if (!frame) return nullptr;
         frame->AddFiles({path});
         return p.Active();
       }},
      {"drop on a map view",
       [&](const std::string& path) -> CTerrovaDoc* {
         CGmapFrame* frame = p.NewMap();
         auto* view = frame ? frame->findChild<CTerrovaView*>() : nullptr;
         if (!view) return nullptr;
         QMimeData mime;
         mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
         QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(view, &enter);
         QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(view, &drop);
         return p.Active();
       }},
      {"hand-over",
       [&](const std::string& path) -> CTerrovaDoc* {
         if (!p.NewMap()) return nullptr;
         auto* main = dynamic_cast<CMapMainFrame*>(p.app.MainFrame());
         if (!main) return nullptr;
         main->ReceiveFile(path);
         return p.Active();
       }},
      {"open by a drop on the main window",
       [&](const std::string& path) -> CTerrovaDoc* {
         auto* main = dynamic_cast<CMapMainFrame*>(p.app.MainFrame());
         if (!main) return nullptr;
         main->DropFiles({path});
         const auto docs = p.app.Documents();
         if (docs.empty()) return nullptr;
         // Elevation grids open in the elevation-model window, not as maps:
         // the same window from every folder.
         if (!dynamic_cast<CTerrovaDoc*>(docs.back())) {
           otherWindow = typeid(*docs.back()).name();
           return nullptr;
         }
         return dynamic_cast<CTerrovaDoc*>(docs.back());
       }},
  };
  for (const char* name : files) {
    SCOPED_TRACE(name);
    std::string plain, plainWindow;
    for (const char* folder : folders) {
      const std::string path = base + folder + "/" + name;
      for (const auto& [road, go] : roads) {
        SCOPED_TRACE(std::string(folder) + " by " + road);
        p.rec.texts.clear();
        otherWindow.clear();
        CTerrovaDoc* doc = go(path);
        if (!otherWindow.empty()) {
          if (plainWindow.empty()) plainWindow = otherWindow;
          EXPECT_EQ(otherWindow, plainWindow);
          p.app.CloseAllDocuments();
          continue;
        }
        std::string said;
        for (const std::string& t : p.rec.texts) said += t + "\n";
        ASSERT_NE(doc, nullptr) << said;
        const std::string made = FileKindsMade(doc, name);
        EXPECT_FALSE(made.empty()) << "a layer of the file: " << p.Last();
        if (plain.empty()) plain = made;
        EXPECT_EQ(made, plain);
        // The user sees the layer in the map's layer tree.
        if (road != "open by a drop on the main window")
          if (auto* frame = dynamic_cast<CGmapFrame*>(p.app.MainFrame()->ActiveChild())) {
            frame->GetTreePane(true);
            QApplication::processEvents();
            EXPECT_TRUE(FileKindsTreeShows(frame->LayerTree(), name));
          }
        p.app.CloseAllDocuments();
      }
    }
    // A map description naming a file whose ending tells its kind in an
    // object-map section makes the same layer.
    const std::string ending = std::filesystem::path(name).extension().string();
    if (ending == ".eqt" || ending == ".cmt" || ending == ".mif" || ending == ".str") {
      for (const char* folder : folders) {
        SCOPED_TRACE(std::string(folder) + " by a map description");
        const std::string gm0 = base + folder + "/layers_" + name + ".gm0";
        WriteAll(gm0, std::string("[OBJ_MAP]\n") + name + "\nfrom the description\n");
        CGmapFrame* frame = p.NewMap();
        ASSERT_NE(frame, nullptr);
        frame->AddFiles({gm0});
        EXPECT_EQ(FileKindsMade(p.Active(), name), plain) << p.Last();
        p.app.CloseAllDocuments();
      }
    }
  }
}

}  // namespace
