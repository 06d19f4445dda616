// Every sample the map program opens, each page of its windows drawn at the
// defaults with the drawing check on: no text cut at its page's edge, no
// plotted line outside its frame, every axis label a number; the spectrum
// page of every waveform sample draws its curves (inside its frame).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <set>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/QZ_View.h"
#include "map_test_util.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/SeisSpcView.h"
#include "platform/DrawCheck.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/Document.h"
#include "platform/ui/QtSeams.h"

TEST(MapDrawCheck, EveryMapSamplePageDrawsInsideItsFramesWithNumberLabels) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;  // questions for files: cancelled
  const std::filesystem::path work = dir.path().toStdString() + "/samples";
  std::filesystem::copy(LV_SAMPLES, work, std::filesystem::copy_options::recursive);
  const char* const samples[] = {"kanto_all.gmp",        "kanto_quakes.gmp",
                                 "location/cluster.gmp", "map/kanto_dem.asc",
                                 "waveform/event.mseed", "waveform/D20260314052130.evt",
                                 "waveform/event.gse",   "waveform/event.sg2"};
  std::vector<std::string> breaches;
  platform::SetDrawCheck(true);
  int pages = 0;
  for (const char* sample : samples) {
    SCOPED_TRACE(sample);
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({(work / sample).string()}, work.string(),
                                 "Lunavex_MapDrawCheck" + std::to_string(getpid())));
    app.MainFrame()->resize(1400, 900);
    app.MainFrame()->show();
    QApplication::processEvents();
    std::set<const QZ_View*> seen;
    for (platform::Document* d : app.Documents())
      for (platform::View* v : d->GetViews()) {
        auto* view = dynamic_cast<QZ_View*>(v);
        if (!view || !seen.insert(view).second) continue;
        platform::LogRecorder log;
        const QImage page = view->RenderImage();
        if (const char* dump = std::getenv("PIC_DUMP")) {
          static int k = 0;
          page.save(QString::fromStdString(std::string(dump) + "/" + std::to_string(k++) + "_" +
                                           view->metaObject()->className() + ".png"));
        }
        ++pages;
        if (auto* spc = dynamic_cast<CSpcView*>(view))
          EXPECT_GT(spc->LastDrawn().fft + spc->LastDrawn().ar, 1) << "the spectrum is drawn";
        // The "Outview" is the whole map's picture at the base map's map
        // size: what layers draw past the map's edge is clipped there on
        // purpose (docs/DECISIONS.md).
        const bool overview = std::string(view->metaObject()->className()) == "CGmapOutView";
        for (const platform::LogEntry& e : log.Entries())
          if (e.text.rfind("draw check:", 0) == 0 && !overview)
            breaches.push_back(std::string(sample) + ": " + e.text);
      }
    app.CloseAllDocuments();
  }
  platform::SetDrawCheck(false);
  platform::Profile::SetFolderForTests({});
  EXPECT_GT(pages, 8);
  std::string said;
  for (const std::string& b : breaches) said += b + "\n";
  EXPECT_TRUE(breaches.empty()) << said;
}
