// The analysis program's command sweep: each shipped sample it opens, every
// menu command of its window and every sheet button pressed at the
// defaults with the stall watchdog on; nothing may crash, every press ends
// or starts a job (stopped at once), and no stall over 250 ms outside the
// documented list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>
#include <string>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "platform/Profile.h"
#include "platform/ui/Document.h"
#include "tests/app/app_test_util.h"
#include "tests/command_sweep.h"

TEST(CommandSweep, Lunavex) {
  EnsureQtApp();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  platform::Profile::SetFolderForTests(home.path().toStdString() + "/profile");
  platform::Profile::SetProgram("Lunave");
  // The samples are worked on as copies: a command may save.
  const std::filesystem::path samples = home.path().toStdString() + "/samples";
  std::filesystem::copy(LV_SAMPLES, samples, std::filesystem::copy_options::recursive);
  command_sweep::Sweep sweep({
      // The nine looks: QApplication::setStyle and setPalette restyle and
      // repaint every widget, Qt's own work on the window's thread.
      {"\"Classic\"", "a look: Qt restyles every widget on the window's thread"},
      {"\"Flat\"", "a look: Qt restyles every widget on the window's thread"},
      {"\"Themed\"", "a look: Qt restyles every widget on the window's thread"},
      {"\"Soft\"", "a look: Qt restyles every widget on the window's thread"},
      {"\"Studio\"", "a look: Qt restyles every widget on the window's thread"},
      {"\"Blue\"", "a look: Qt restyles every widget on the window's thread"},
      {"\"Black\"", "a look: Qt restyles every widget on the window's thread"},
      {"\"Silver\"", "a look: Qt restyles every widget on the window's thread"},
      {"\"Aqua\"", "a look: Qt restyles every widget on the window's thread"},
  });
  auto app = std::make_unique<CLunaveApp>();
  ASSERT_TRUE(app->RegisterTemplates());
  auto main = std::make_unique<CMainFrame>(app.get());
  main->SetHandOverTitle("LunavexSweep" + std::to_string(QCoreApplication::applicationPid()));
  ASSERT_TRUE(main->OnCreate());
  app->SetMainFrame(main.get());
  main->resize(1400, 900);
  main->show();
  // The simulator project needs the user's own simulator library
  // (tests/simulator_ui sweeps it with the stand-in).
  for (const char* file :
       {"coulomb/thrust.xml", "coulomb/strike_slip.xml", "pore_pressure_1d.fq", "formation_map.fqf",
        "catalogue/japan_ne_1990_2007.eqt", "map/kanto_quakes.eqt", "tomography/crosshole.msd",
        "faulting/plain.f2d", "faulting/curved.f2d", "faulting/dipping.f2d",
        "faulting/strike_slip.f3d", "ct/core.lm3", "poro_wave/model_par.mac",
        "poro_wave/model_par_2D.mac", "rfi/crust.inv"}) {
    SCOPED_TRACE(file);
    platform::Document* d = app->OpenDocumentFile((samples / file).string());
    EXPECT_TRUE(d) << file << " did not open";
    if (!d) continue;
    command_sweep::Sweep::Settle();
    if (platform::MdiChildFrame* f = main->ActiveChild()) {
      sweep.Menus(main.get(), f);
      if ((f = main->ActiveChild())) sweep.Buttons(main.get(), f);
    }
    app->CloseAllDocuments();
    command_sweep::Sweep::Settle();
  }
  sweep.Report("Lunavex");
  EXPECT_TRUE(sweep.findings.empty()) << sweep.findings.size() << " stalls, the first "
                                      << (sweep.findings.empty() ? "" : sweep.findings[0]);
  EXPECT_TRUE(sweep.unanswered.empty()) << (sweep.unanswered.empty() ? "" : sweep.unanswered[0]);
  EXPECT_GT(sweep.commands, 0);
  main.reset();
  app.reset();
  platform::Profile::SetFolderForTests({});
}
