// Every map sample of samples/ opened by the real map program as a user
// does: the map document comes up in its frame with its layers, and no
// message is shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <string>

#include "map_program_fixture.h"
#include "mapapp/MapDoc.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "platform/MessageRecorder.h"

using namespace map_test;

TEST(MapSamples, EveryMapSampleOpensWithoutAMessage) {
  for (const char* name : {"kanto.gmp", "kanto_quakes.gmp", "kanto_all.gmp"}) {
    QTemporaryDir dir;
    EnsureQt();
    platform::Profile::SetFolderForTests(dir.path().toStdString());
    WindowSeams seams;
    const std::string folder = CopySampleMap(dir);
    for (const char* g : {"kanto.gmp", "kanto_quakes.gmp"})
      WriteAll(folder + g, ReadAll(std::string(LV_SAMPLES) + "/" + g));
    platform::MessageRecorder rec;
    {
      CLunavex_MapApp app;
      QElapsedTimer clock;
      clock.start();
      ASSERT_TRUE(
          app.InitInstance({folder + name}, folder, "MapSamples" + std::to_string(getpid())))
          << name;
      auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
      auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
      ASSERT_TRUE(doc) << name;
      ASSERT_TRUE(frame) << name;
      QApplication::processEvents();
      std::printf("%s opened in %lld ms\n", name, static_cast<long long>(clock.elapsed()));
      EXPECT_TRUE(rec.texts.empty()) << name << ": " << (rec.texts.empty() ? "" : rec.texts[0]);
      app.CloseAllDocuments();
    }
    platform::Profile::SetFolderForTests({});
  }
}

// The earth-tide layer of a map just opened computes at the map's centre
// (the Kanto sample: its base map is centred at 140 E, 36 N and its region
// lies within 138-142 E, 34-38 N), not at a site far off the map.
TEST(MapSamples, TideLayerSiteIsTheMapCentre) {
  QTemporaryDir dir;
  EnsureQt();
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  WindowSeams seams;
  const std::string folder = CopySampleMap(dir);
  platform::MessageRecorder rec;
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(
        app.InitInstance({folder + "kanto_all.gmp"}, folder, "MapTide" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_TRUE(doc);
    QZ_Gmap* tide = nullptr;
    for (const QZ_MapLayer& l : doc->BuiltInLayers())
      if (l.layer->GetOptionRowCount() > 1 && l.layer->GetOptionRow(1)->label == "Lo, La (deg)")
        tide = l.layer.get();
    ASSERT_TRUE(tide);
    const QZ_OptionRow* site = tide->GetOptionRow(1);
    const float* g = doc->GetProjection()->GetRegionF();
    EXPECT_NEAR(site->value, (g[QZ_GeoProj::kWest] + g[QZ_GeoProj::kEast]) / 2, 1e-4);
    EXPECT_NEAR(site->value2, (g[QZ_GeoProj::kSouth] + g[QZ_GeoProj::kNorth]) / 2, 1e-4);
    EXPECT_GT(site->value, 138);
    EXPECT_LT(site->value, 142);
    EXPECT_GT(site->value2, 34);
    EXPECT_LT(site->value2, 38);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}
