// Well lists and line maps in a map: the files by name, first line and map
// description section become their layers, and a map file written with them
// reads them back as the same kinds; dropped on the real map program they
// are listed and drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <iterator>
#include <string>

#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GmapLine.h"
#include "maplayers/GmapWell.h"
#include "platform/MessageRecorder.h"

namespace {

const std::string kMapWellFixture = std::string(LV_TEST_DATA) + "/mapwell/Wells_kanto.txt";
const std::string kMapLineFixture = std::string(LV_TEST_DATA) + "/linemap/kanto_lines.txt";

enum class MapWellLineKind { kWell, kLine, kTextMap };

MapWellLineKind MapWellLineKindOf(QZ_Gmap* g) {
  if (dynamic_cast<QZ_GmapWell*>(g)) return MapWellLineKind::kWell;
  if (dynamic_cast<QZ_GmapLine*>(g)) return MapWellLineKind::kLine;
  return MapWellLineKind::kTextMap;
}

}  // namespace

TEST(MapWellLine, FilesAndSectionsMakeTheirLayers) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  const std::string wells = map_test::ReadAll(kMapWellFixture);
  const std::string lines = map_test::ReadAll(kMapLineFixture);
  const std::string sites = map_test::ReadAll(std::string(LV_SAMPLES) + "/map/kanto_sites.txt");
  map_test::WriteAll(f + "Wells_kanto.txt", wells);
  map_test::WriteAll(f + "field.well", wells);
  map_test::WriteAll(f + "FIELD_WELLS.txt", wells);
  map_test::WriteAll(f + "kanto_lines.txt", lines);
  map_test::WriteAll(f + "coast.lmp", lines);
  map_test::WriteAll(f + "sites.txt", sites);
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(f + "Wells")));
  map_test::WriteAll(f + "Wells/sites.txt", sites);
  map_test::WriteAll(f + "lines.gm0", "[LINE_MAP]\nkanto_lines.txt\nRivers\n");
  map_test::WriteAll(f + "wells.gm0", "[OBJ_MAP]\nWells_kanto.txt\nField wells\n");
  const struct {
    const char* file;
    MapWellLineKind kind;
    const char* title;
    int objects;  // -1: not looked at
  } cases[] = {
      {"Wells_kanto.txt", MapWellLineKind::kWell, "Wells_kanto.txt", 4},
      {"field.well", MapWellLineKind::kWell, "field.well", 4},
      {"FIELD_WELLS.txt", MapWellLineKind::kWell, "FIELD_WELLS.txt", 4},
      // A line map by its first line, whatever its name.
      {"kanto_lines.txt", MapWellLineKind::kLine, "kanto_lines.txt", 0},
      {"coast.lmp", MapWellLineKind::kLine, "coast.lmp", 0},
      {"lines.gm0", MapWellLineKind::kLine, "Rivers", 0},
      // The well rule comes before the geo-object section's.
      {"wells.gm0", MapWellLineKind::kWell, "Field wells", 4},
      // A folder named "Wells" does not make its files wells.
      {"Wells/sites.txt", MapWellLineKind::kTextMap, "sites.txt", 5},
  };
  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  std::size_t layers = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    rec.texts.clear();
    ASSERT_EQ(doc.AddFile(f + c.file), 1) << (rec.texts.empty() ? "" : rec.texts.back());
    auto& list = doc.Layers(CTerrovaDoc::kObjectMaps);
    ASSERT_EQ(list.size(), ++layers);
    QZ_Gmap* g = list.back().layer.get();
    EXPECT_EQ(MapWellLineKindOf(g), c.kind);
    EXPECT_EQ(g->GetTitle(), c.title);
    if (c.objects >= 0) EXPECT_EQ(g->GetObjectCount(), c.objects);
    if (c.kind == MapWellLineKind::kLine) EXPECT_EQ(static_cast<QZ_GmapLine*>(g)->TypeCount(), 2);
  }
  // Written as a map file and read again: the same kinds in the same order.
  const std::string text = doc.MapFileText();
  EXPECT_NE(text.find("[LINE_MAP]"), std::string::npos) << text;
  map_test::WriteAll(f + "round.gmp", text);
  CTerrovaDoc again;
  ASSERT_EQ(again.ReadMapFile(f + "round.gmp"), 1);
  auto& back = again.Layers(CTerrovaDoc::kObjectMaps);
  ASSERT_EQ(back.size(), layers);
  for (std::size_t i = 0; i < layers; ++i) {
    SCOPED_TRACE(cases[i].file);
    EXPECT_EQ(MapWellLineKindOf(back[i].layer.get()), cases[i].kind);
  }
  // A line-map section naming a file that is none: refused with the reason.
  map_test::WriteAll(f + "bad.gm0", "[LINE_MAP]\nsites.txt\nNot lines\n");
  rec.texts.clear();
  EXPECT_EQ(doc.AddFile(f + "bad.gm0"), 0);
  EXPECT_TRUE(rec.Saw("the first line holds neither LINE_MAP nor MAPTXT"));
  EXPECT_EQ(doc.Layers(CTerrovaDoc::kObjectMaps).size(), layers);
}

namespace {

int MapWellLineChanged(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

void MapWellLineDrop(QWidget* view, const std::string& path) {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &drop);
  QApplication::processEvents();
}

}  // namespace

// The real map program: a well list and a line map dropped on the map view
// each become a layer of the map, listed in the tree and drawn.
TEST(MapWellLineProgram, DroppedWellsAndLinesAreListedAndDrawn) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("Lunavex_MapWellLine", 600, 500));
  const std::string wells = p.folder + "Wells_kanto.txt";
  const std::string lines = p.folder + "kanto_lines.txt";
  map_test::WriteAll(wells, map_test::ReadAll(kMapWellFixture));
  map_test::WriteAll(lines, map_test::ReadAll(kMapLineFixture));
  auto& maps = p.doc->Layers(CTerrovaDoc::kObjectMaps);
  const std::size_t before = maps.size();
  CLayerTreeView* tree = p.frame->LayerTree();
  struct Step {
    std::string path;
    MapWellLineKind kind;
    int pixels;  // at least this many change: well symbols, or lines
  };
  const Step steps[] = {{wells, MapWellLineKind::kWell, 40}, {lines, MapWellLineKind::kLine, 200}};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(steps[i].path);
    const QImage old = p.view->Picture(600, 500);
    MapWellLineDrop(p.view, steps[i].path);
    ASSERT_EQ(maps.size(), before + i + 1) << (p.rec.texts.empty() ? "" : p.rec.texts.back());
    QZ_Gmap* g = maps.back().layer.get();
    EXPECT_EQ(MapWellLineKindOf(g), steps[i].kind);
    EXPECT_NE(tree->FindItem(maps.back().title), nullptr) << maps.back().title;
    EXPECT_GT(MapWellLineChanged(old, p.view->Picture(600, 500)), steps[i].pixels)
        << "the layer is drawn";
  }
}
