// Well lists and line maps in a map: the files by name, first line and map
// description section become their layers, and a map file written with them
// reads them back as the same kinds.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <string>

#include "map_test_util.h"
#include "mapapp/MapDoc.h"
#include "maplayers/GmapLine.h"
#include "maplayers/GmapWell.h"
#include "platform/MessageBox.h"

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
