// The map program's main frame: the looks (radio mark, applied, kept for the
// next start), the windows dialog and the page of supported files, through
// the real program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <functional>

#include "map_test_util.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/Browser.h"
#include "platform/ui/QtSeams.h"
#include "platform/ui/CustomizeDialog.h"
#include "platform/ui/WindowsDialog.h"

using namespace map_test;

namespace {

// The menu path ("&View > &Application Look > B&lack") of the entry with the
// command id in the frame's menu bar; empty when there is none.
std::string MenuPathOf(CMapMainFrame* frame, int id) {
  // The lambda is held in a std::function so that it can call itself by name for submenus. The
  // search goes depth first and the first match ends it.
  std::function<std::string(QMenu*, const std::string&)> find = [&](QMenu* m,
                                                                    const std::string& path) {
    for (QAction* a : m->actions()) {
      const std::string here = path + " > " + a->text().toStdString();
      // An entry that opens a submenu is searched but not compared itself, so its own id cannot
      // match. An entry without data reads as 0, so asking for id 0 would find the first such
      // entry.
      if (a->menu()) {
        std::string inner = find(a->menu(), here);
        if (!inner.empty()) return inner;
      } else if (!a->isSeparator() && a->data().toInt() == id) {
        return here;
      }
    }
    return std::string();
  };
  for (QAction* top : frame->menuBar()->actions())
    if (top->menu()) {
      // The walk starts from the bare text of the top menu, so a result begins with "&View" and
      // has no separator in front.
      std::string p = find(top->menu(), top->text().toStdString());
      if (!p.empty()) return p;
    }
  return {};
}

// The map program in a scratch folder whose profile outlives one start.
struct MapStarts : ::testing::Test {
  // GoogleTest builds a new fixture for each test, so each one gets its own folder, removed with
  // the fixture.
  QTemporaryDir dir;
  std::string folder;
  void SetUp() override {
    EnsureQt();
    platform::InstallWindowSeams();
    // Set before a test constructs its program, so settings stored by one start are found by the
    // next start in the same test, while other tests begin with an empty profile folder.
    platform::Profile::SetFolderForTests(dir.path().toStdString());
    folder = dir.path().toStdString() + "/maps/";
    // Creates maps/ and maps/map in one call; both must exist before the samples are written into
    // them.
    QDir().mkpath(QString::fromStdString(folder + "map"));
    WriteAll(folder + "kanto.gmp", ReadAll(std::string(LV_SAMPLES) + "/kanto.gmp"));
    for (const char* f : {"/map/kanto_sites.txt", "/map/kanto_dem.asc"})
      WriteAll(folder + f, ReadAll(std::string(LV_SAMPLES) + f));
  }
  // Both settings outlast a test, and the browser callback may hold references to a test's locals,
  // so they are reset here, which also happens after a failed ASSERT.
  void TearDown() override {
    platform::SetBrowserForTests(nullptr);
    platform::Profile::SetFolderForTests({});
  }
  // The process id keeps the titles of test processes running side by side apart; within one
  // process the title stays the same.
  std::string Title() const { return "Lunavex_MapMain" + std::to_string(getpid()); }
};

}  // namespace

TEST_F(MapStarts, MenusHoldTheWindowsTheLooksAndTheSupportedFiles) {
  platform::MessageRecorder rec;
  CLunavex_MapApp app;
  ASSERT_TRUE(app.InitInstance({folder + "kanto.gmp"}, folder, Title()));
  CMapMainFrame* f = app.MainFrame();
  struct Case {
    int id;
    const char* path;
  } cases[] = {
      {ID_MAP_WINDOWS, "&View > &Windows..."},
      {ID_MAP_CUSTOMIZE, "&View > Customize..."},
      {6240, "&View > &Application Look > &Classic"},
      {6260, "&View > &Application Look > &Flat"},
      {6230, "&View > &Application Look > &Themed"},
      {6310, "&View > &Application Look > &Soft"},
      {6250, "&View > &Application Look > S&tudio"},
      {6280, "&View > &Application Look > &Office styles > &Blue"},
      {6290, "&View > &Application Look > &Office styles > B&lack"},
      {6270, "&View > &Application Look > &Office styles > S&ilver"},
      {6300, "&View > &Application Look > &Office styles > &Aqua"},
      {ID_MAP_FILES_SUPPORTED, "&Help > Files supported by Lunavex_Map"},
  };
  // An id missing from the menus yields an empty path, which fails its own case and lets the
  // others still run.
  for (const Case& c : cases) EXPECT_EQ(MenuPathOf(f, c.id), c.path) << c.id;
  for (int id = ID_MAP_LOOK_FIRST; id <= ID_MAP_LOOK_LAST; ++id)
    EXPECT_EQ(f->QueryCommand(id).enabled, id % 10 == 0) << id;  // only 6230, 6240, ... 6310
  app.CloseAllDocuments();
}

// Each start has its own scope, so one program object is destroyed before the next is built and
// the profile alone carries the choice over.
TEST_F(MapStarts, TheChosenLookHasTheRadioMarkIsAppliedAndKeptForTheNextStart) {
  platform::MessageRecorder rec;
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto.gmp"}, folder, Title()));
    CMapMainFrame* f = app.MainFrame();
    EXPECT_EQ(app.appLook, 6250);  // nothing stored yet
    EXPECT_EQ(f->QueryCommand(6250).check, 1);
    EXPECT_TRUE(f->QueryCommand(6250).radio);
    EXPECT_TRUE(f->MdiArea()->documentMode());

    // The XP-themed tabs of 6230.
    ASSERT_TRUE(f->ExecuteCommand(6230));
    EXPECT_EQ(app.appLook, 6230);
    EXPECT_EQ(platform::Profile::GetInt("Settings", "ApplicationLook", 0), 6230);
    EXPECT_FALSE(f->MdiArea()->documentMode());
    EXPECT_EQ(f->QueryCommand(6230).check, 1);
    EXPECT_EQ(f->QueryCommand(6250).check, 0);
    EXPECT_FALSE(f->QueryCommand(6235).enabled);  // between the look ids

    // 6290 is the black style: its window colour.
    ASSERT_TRUE(f->ExecuteCommand(6290));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(59, 59, 59));
    EXPECT_TRUE(f->MdiArea()->documentMode());
    // Goes back from 6290 because the next start expects to find 6230 stored.
    ASSERT_TRUE(f->ExecuteCommand(6230));
    app.CloseAllDocuments();
  }
  {
    CLunavex_MapApp app;
    // The folder "none/" is not created and no map is named, so this start must succeed with
    // nothing to open.
    ASSERT_TRUE(app.InitInstance({}, folder + "none/", Title()));
    EXPECT_EQ(app.appLook, 6230);
    EXPECT_EQ(app.MainFrame()->QueryCommand(6230).check, 1);
    EXPECT_FALSE(app.MainFrame()->MdiArea()->documentMode());
    ASSERT_TRUE(app.MainFrame()->ExecuteCommand(6250));
  }
  // Lunavex's look ids are not the map program's: a stored 5612 marks none.
  platform::Profile::SetInt("Settings", "ApplicationLook", 5612);
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({}, folder + "none/", Title()));
    // Steps through the real look ids. 5612 lies outside 6230 to 6310, so each of them must report
    // 0.
    for (int id = ID_MAP_LOOK_FIRST; id <= ID_MAP_LOOK_LAST; id += 10)
      EXPECT_EQ(app.MainFrame()->QueryCommand(id).check, 0) << id;
    ASSERT_TRUE(app.MainFrame()->ExecuteCommand(6250));
  }
  // The recorder was made before the first start, so this covers messages from all three.
  EXPECT_TRUE(rec.texts.empty());
}

TEST_F(MapStarts, FilesSupportedOpensThePdfUnderTheWebBase) {
  platform::MessageRecorder rec;
  std::vector<std::string> opened;
  platform::SetBrowserForTests([&](const std::string& a) { opened.push_back(a); });
  CLunavex_MapApp app;
  ASSERT_TRUE(app.InitInstance({folder + "kanto.gmp"}, folder, Title()));
  // Stored after the program has started, so the command must read the base when it runs. The file
  // name is joined straight onto the base, which ends in a slash.
  platform::Profile::SetString("Settings", "WebBase", "https://help.example.org/lunavex/");
  ASSERT_TRUE(app.MainFrame()->ExecuteCommand(ID_MAP_FILES_SUPPORTED));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://help.example.org/lunavex/Lunavex_Files.pdf");
  app.CloseAllDocuments();
}

TEST_F(MapStarts, WindowsOpensTheWindowsDialogWithTheOpenMaps) {
  platform::MessageRecorder rec;
  CLunavex_MapApp app;
  ASSERT_TRUE(app.InitInstance({folder + "kanto.gmp"}, folder, Title()));
  ASSERT_NE(app.OpenEmptyWorld(), nullptr);
  std::vector<std::string> listed;
  bool shown = false;
  // Queued before the command because the modal dialog holds up ExecuteCommand; the dialog's own
  // event loop runs this, reads the list and closes it.
  QTimer::singleShot(0, [&] {
    if (auto* dlg = qobject_cast<platform::WindowsDialog*>(QApplication::activeModalWidget())) {
      shown = true;
      for (int i = 0; i < dlg->List()->count(); ++i)
        listed.push_back(dlg->List()->item(i)->text().toStdString());
      dlg->reject();
    }
  });
  ASSERT_TRUE(app.MainFrame()->ExecuteCommand(ID_MAP_WINDOWS));
  // Tells a dialog that never appeared from one with an empty list.
  EXPECT_TRUE(shown);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], "kanto.gmp");
  app.CloseAllDocuments();
}

TEST_F(MapStarts, CustomizeListsTheMapToolbarAndHidesItsButtons) {
  platform::MessageRecorder rec;
  CLunavex_MapApp app;
  ASSERT_TRUE(app.InitInstance({folder + "kanto.gmp"}, folder, Title()));
  EXPECT_TRUE(app.MainFrame()->QueryCommand(ID_MAP_CUSTOMIZE).enabled);
  // front() on an empty list is undefined, hence the ASSERT.
  ASSERT_FALSE(app.MainFrame()->ToolBars().empty());
  QToolBar* tb = app.MainFrame()->ToolBars().front();
  const qsizetype before = tb->actions().size();
  std::string title;
  int buttons = 0;
  // As with the windows dialog, this has to be queued before the command that blocks.
  QTimer::singleShot(0, [&] {
    if (auto* dlg = qobject_cast<platform::CustomizeDialog*>(QApplication::activeModalWidget())) {
      QTreeWidgetItem* bar = dlg->Tree()->topLevelItem(0);
      title = bar->text(0).toStdString();
      buttons = bar->childCount();
      bar->child(0)->setCheckState(0, Qt::Unchecked);  // the first button goes
      dlg->accept();
    }
  });
  ASSERT_TRUE(app.MainFrame()->ExecuteCommand(ID_MAP_CUSTOMIZE));
  EXPECT_EQ(title, "Standard");
  EXPECT_GT(buttons, 3);
  // The button must leave the toolbar's action list: an action merely made invisible would still
  // be counted in actions().
  EXPECT_EQ(tb->actions().size(), before - 1);
  app.CloseAllDocuments();
}
