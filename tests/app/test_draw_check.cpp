// Every sample the analysis program opens, each of its pages drawn at the
// defaults with the drawing check on: no text cut at its page's edge, no
// plotted line outside its frame, every axis label a number, and no page
// that is all one colour but those that wait for a run or a command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <cstdlib>
#include <string>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/QZ_View.h"
#include "platform/DrawCheck.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/Document.h"
#include "tomography/ui/CtDoc.h"
#include "tests/app/app_test_util.h"

namespace {

// True when every pixel of the picture has the colour of its first pixel.
bool DrawCheckOneColour(const QImage& image) {
  if (image.isNull()) return true;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != first) return false;
  return true;
}

}  // namespace

TEST(DrawCheck, EveryAnalysisSamplePageDrawsInsideItsFramesWithNumberLabels) {
  EnsureQtApp();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  platform::Profile::SetFolderForTests(home.path().toStdString());
  platform::Profile::SetProgram("Lunave");
  platform::MessageRecorder messages;
  // The samples are copied: a page that writes beside its file writes here.
  const std::filesystem::path work = home.path().toStdString() + "/samples";
  std::filesystem::copy(LV_SAMPLES, work, std::filesystem::copy_options::recursive);
  auto app = std::make_unique<CLunaveApp>();
  ASSERT_TRUE(app->RegisterTemplates());
  auto frame = std::make_unique<CMainFrame>(app.get());
  frame->SetHandOverTitle("LunavexDrawCheck" + std::to_string(QCoreApplication::applicationPid()));
  ASSERT_TRUE(frame->OnCreate());
  app->SetMainFrame(frame.get());
  frame->resize(1400, 900);
  frame->show();
  platform::SetDrawCheck(true);
  const char* const files[] = {"coulomb/thrust.xml",
                               "coulomb/strike_slip.xml",
                               "pore_pressure_1d.fq",
                               "formation_map.fqf",
                               "catalogue/japan_ne_1990_2007.eqt",
                               "map/kanto_quakes.eqt",
                               "tomography/crosshole.msd",
                               "ct/core.lm3",
                               "rfi/crust.inv",
                               "poro_wave/model_par_2D.mac",
                               "faulting/plain.f2d",
                               "faulting/strike_slip.f3d"};
  std::vector<std::string> breaches, blank;
  for (const char* file : files) {
    SCOPED_TRACE(file);
    platform::Document* d = app->OpenDocumentFile((work / file).string());
    ASSERT_TRUE(d);
    QApplication::processEvents();
    std::set<const QZ_View*> seen;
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
      for (const platform::LogEntry& e : log.Entries())
        if (e.text.rfind("draw check:", 0) == 0)
          breaches.push_back(std::string(file) + ": " + e.text);
      // Pages that wait for a run or a command: a table's graph, the
      // statistics plot, the CT profile before "Create.." and the 3-D fault's
      // profile page, which is empty by its design.
      const std::string kind = view->metaObject()->className();
      const bool waits = kind == "CGraphView" || kind == "CTPSView" || kind == "CFlt3D_ProfView" ||
                         dynamic_cast<CDPCTimgProfView*>(view);
      if (!waits && DrawCheckOneColour(page)) blank.push_back(std::string(file) + ": " + kind);
    }
  }
  platform::SetDrawCheck(false);
  std::string said;
  for (const std::string& b : breaches) said += b + "\n";
  EXPECT_TRUE(breaches.empty()) << said;
  std::string empty;
  for (const std::string& b : blank) empty += b + "\n";
  EXPECT_TRUE(blank.empty()) << "pages of one colour:\n" << empty;
  app->CloseAllDocuments();
  frame.reset();
  app.reset();
  platform::Profile::SetFolderForTests({});
}
