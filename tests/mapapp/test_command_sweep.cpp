// The map program's command sweep: each shipped map, every menu command of
// its window and every sheet button pressed at the defaults with the stall
// watchdog on; nothing may crash, every press ends or starts a job (stopped
// at once), and no stall over 250 ms outside the documented list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <string>

#include "map_program_fixture.h"
#include "tests/command_sweep.h"

TEST(CommandSweep, Lunavex_Map) {
  map_test::EnsureQt();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  platform::Profile::SetFolderForTests(home.path().toStdString() + "/profile");
  // The samples are worked on as copies: a command may save.
  const std::filesystem::path samples = home.path().toStdString() + "/samples";
  std::filesystem::copy(LV_SAMPLES, samples, std::filesystem::copy_options::recursive);
  map_test::WindowSeams seams;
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
      // A modal dialog: Qt builds the font dialog before its loop turns.
      {"\"Text Font...\"", "Qt builds the font dialog (its list of fonts) before it shows"},
      // Its relief is made in a few hundredths of a second; Qt's building of the new
      // window, its sheets and its page takes 0.1 s and, on a loaded machine, up to 0.5 s.
      {"\"Fractal Terrain", "Qt builds the relief's new window on the window's thread"},
      // The same: 75 ms quiet, 0.34 s at load 29.
      {"\"Lessens of statistics\"", "Qt builds the lesson's new window on the window's thread"},
  });
  for (const char* file :
       {"kanto.gmp", "kanto_quakes.gmp", "kanto_all.gmp", "location/cluster.gmp"}) {
    SCOPED_TRACE(file);
    const std::filesystem::path path = samples / file;
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({path.string()}, path.parent_path().string() + "/",
                                 "MapSweep" + std::to_string(getpid())));
    command_sweep::Sweep::Settle();
    if (platform::MdiChildFrame* f = app.MainFrame()->ActiveChild()) {
      sweep.Menus(app.MainFrame(), f);
      if ((f = app.MainFrame()->ActiveChild())) sweep.Buttons(app.MainFrame(), f);
    } else {
      ADD_FAILURE() << file << " did not open";
    }
    app.CloseAllDocuments();
    command_sweep::Sweep::Settle();
  }
  sweep.Report("Lunavex_Map");
  EXPECT_TRUE(sweep.findings.empty()) << sweep.findings.size() << " stalls, the first "
                                      << (sweep.findings.empty() ? "" : sweep.findings[0]);
  EXPECT_TRUE(sweep.unanswered.empty()) << (sweep.unanswered.empty() ? "" : sweep.unanswered[0]);
  EXPECT_GT(sweep.commands, 0);
  platform::Profile::SetFolderForTests({});
}
