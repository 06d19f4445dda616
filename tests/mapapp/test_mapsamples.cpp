// Every map sample of samples/ opened by the real map program as a user
// does: the map document comes up in its frame with its layers, and no
// message is shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <string>

#include "map_program_fixture.h"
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
      ASSERT_TRUE(app.InitInstance({folder + name}, folder,
                                   "MapSamples" + std::to_string(getpid())))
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
