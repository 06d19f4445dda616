// Lunavex as a user meets it on a desktop. scripts/test runs the tests on an
// X server with a window manager, where the main window is activated when
// it shows; the census runs once more without a window manager (offscreen,
// in a child process of this test program). For each kind of document that
// opens, the focus goes in turn to a sheet, a view, a text pane and a pane
// that is no view, and every menu and toolbar command must have the state
// the table below gives (written from what the commands do, not read from
// the code). Ctrl+S saves from whatever has the focus and the plan view
// keeps its grid; a second start with a file hands it to the running
// program within 2 s.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest/QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "app/QZ_View.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/CoulombFrame.h"
#include "coulomb/ui/CoulombInputSheet.h"
#include "coulomb/ui/CoulombRunSheet.h"
#include "coulomb/ui/CoulombViews.h"
#include "platform/FileDialog.h"
#include "platform/FileHandOver.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/Grid.h"
#include "platform/ui/QtSeams.h"
#include "platform/ui/View.h"
#include "tests/app/app_test_util.h"

using namespace platform;

namespace {

std::string SourceRoot() {
  return std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Copy(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// Lets the window system deliver what it has (activation, repaint, timers).
void Settle(int ms = 50) {
  QElapsedTimer t;
  t.start();
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (t.elapsed() < ms);
}

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// A click as the user gives it: through the application, so that the focus
// moves as the widget's policy says.
void Click(QWidget* w, QPoint at = {}) {
  if (at.isNull()) at = w->rect().center();
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
  Settle();
}

// One command as the user sees it.
struct Seen {
  bool enabled = false;
  bool checked = false;
};

// Every command of the menu bar and of every toolbar of the window, keyed by
// its id (a toolbar action without id by its text), read after the menus
// were opened (their update handlers ran) and the idle update ran.
std::map<std::string, Seen> Census(CMainFrame* main) {
  std::map<std::string, Seen> out;
  std::function<void(QMenu*)> walk = [&](QMenu* m) {
    emit m->aboutToShow();
    for (QAction* a : m->actions()) {
      if (a->menu()) {
        walk(a->menu());
        continue;
      }
      if (a->isSeparator() || !a->isVisible()) continue;
      bool ok = false;
      const int id = a->data().toInt(&ok);
      if (!ok || !id) continue;
      out[std::to_string(id)] = {a->isEnabled(), a->isCheckable() && a->isChecked()};
    }
  };
  for (QAction* top : main->menuBar()->actions())
    if (top->menu()) walk(top->menu());
  main->UpdateCommandUI();
  for (QToolBar* bar : main->findChildren<QToolBar*>()) {
    if (!bar->isVisibleTo(main)) continue;
    for (QAction* a : bar->actions()) {
      if (a->isSeparator()) continue;
      bool ok = false;
      const int id = a->data().toInt(&ok);
      const std::string key = ok && id ? std::to_string(id) : "bar:" + a->text().toStdString();
      out[key] = {a->isEnabled(), a->isCheckable() && a->isChecked()};
    }
  }
  return out;
}

// ---------------------------------------------------------------- the table
//
// States: 'E' enabled, 'G' greyed, 'C' enabled and checked. 'P' is the
// picture export: enabled while a picture view (plan, section, graph) is the
// active view, greyed while a sheet or a text is.
struct Expect {
  const char* key;
  char state;
};

// The main menu (File, View, Help, Utilities) and the main toolbar, shown
// with the Coulomb project; the framework's standard commands are enabled
// while a document window is active.
const Expect kMainMenu[] = {
    {"57600", 'E'},  // File > New
    {"57601", 'E'},  // Open...
    {"32808", 'E'},  // Working folder...
    {"32784", 'E'},  // the three online samples and "More online samples": the
    {"32795", 'E'},  //   application opens them (a sample folder is set here)
    {"32796", 'E'}, {"32815", 'E'}, {"57604", 'E'},  // Save As...
    {"57602", 'E'},                                  // Close
    {"32731", 'P'},                                  // Export Picture... reaches the active view
    {"57606", 'E'},                                  // Print Setup...
    {"57616", 'E'},                                  // Recent File: the opened file is in the list
    {"57665", 'E'},                                  // Exit
    {"59392", 'C'},                                  // View > Toolbars > Standard, shown
    {"178", 'E'},                                    // Customize...
    {"59393", 'C'},                                  // Status Bar, shown
    {"5410", 'E'},  // the nine looks; the default look carries the mark
    {"5511", 'E'},  {"5612", 'E'},  {"5713", 'E'},  {"5814", 'C'}, {"5915", 'E'},
    {"6016", 'E'},  {"6117", 'E'},  {"6218", 'E'},  {"184", 'E'},  // Windows...
    {"32792", 'E'},                                                // Help > Home
    {"32817", 'E'},                                                // Files supported
    {"57664", 'E'},                                                // About
    {"32837", 'E'},                                                // Utilities > TF-runner...
    {"32708", 'E'},  // CTimage PreParation...: the CT slice preparation dialog
    {"57603", 'E'},  // toolbar Save: the document saves
    {"57635", 'G'},  // toolbar Cut, Copy, Paste: no text with a selection is active
    {"57634", 'G'}, {"57637", 'G'},
};

// The Coulomb frame's own toolbar: redraw, the plan view's three modes
// (none on), the 3-D scene's turn, and Stop only while a grid run goes.
const Expect kCoulombBar[] = {
    {"22790", 'E'}, {"32660", 'E'}, {"36890", 'E'}, {"32559", 'E'}, {"8506", 'E'}, {"33172", 'G'},
};

// The pore-pressure document's menu (resource 132) with the rock-physics
// command, and its frame's Run and Stop.
const Expect kFenrikMenu[] = {
    {"57600", 'E'},   {"57601", 'E'},    {"57603", 'E'}, {"57604", 'E'},
    {"57602", 'E'},   {"57665", 'E'},    {"57643", 'G'},  // Edit > Undo, Cut, Copy, Paste: nothing
                                                          // typed, nothing
    {"57635", 'G'},                                       //   selected, the clipboard empty
    {"57634", 'G'},   {"57637", 'G'},    {"33910", 'E'},  // Rock physics > Rock-physics sheets
    {"57648", 'E'},  // Window > New Window, Cascade, Tile, Arrange Icons
    {"57650", 'E'},   {"57651", 'E'},    {"57649", 'E'}, {"57664", 'E'},  // Help > About Fenrik...
    {"bar:Run", 'E'}, {"bar:Stop", 'E'},
};

// The formation document's menu (resource 134): the standard commands, the
// plan view's modes and the frame's help.
const Expect kFormationMenu[] = {
    {"57600", 'E'}, {"57601", 'E'}, {"57603", 'E'}, {"57604", 'E'},
    {"57602", 'E'}, {"57607", 'E'},  // Print...: the plan view and the sheets print
    {"57665", 'E'}, {"22790", 'E'},  // Map > Redraw, Record, Section, Polygon (no mode on yet)
    {"36890", 'E'}, {"32559", 'E'}, {"32660", 'E'}, {"32831", 'E'},  // Save 3D snapshot to BMP file
    {"32196", 'E'},  // Add a map item: taken by the frame
    {"32792", 'E'},  // Help > Home of Lunavex, About Fenrik...
    {"57664", 'E'}, {"57634", 'G'}, {"57635", 'G'}, {"57637", 'G'},  // toolbar Cut, Copy, Paste
};

// The catalogue document's menu: File, Statistics, the twelve "Go.." items,
// Utilities and Tidal and CFS.
const Expect kCatalogueMenu[] = {
    {"57600", 'E'}, {"57601", 'E'}, {"57602", 'E'}, {"57665", 'E'}, {"33180", 'E'}, {"33181", 'E'},
    {"33182", 'E'}, {"33183", 'E'}, {"33184", 'E'}, {"33185", 'E'}, {"33186", 'E'}, {"33187", 'E'},
    {"33188", 'E'}, {"33189", 'E'}, {"33190", 'E'}, {"33191", 'E'}, {"33192", 'E'}, {"33193", 'E'},
    {"33194", 'E'}, {"57603", 'E'}, {"57664", 'E'},  // toolbar Save, About
    {"57634", 'G'}, {"57635", 'G'}, {"57637", 'G'},  // toolbar Cut, Copy, Paste
};

// The main toolbar under every frame's own menu.
const Expect kMainBar[] = {
    {"57600", 'E'}, {"57601", 'E'}, {"57603", 'E'}, {"57664", 'E'},
    {"57634", 'G'}, {"57635", 'G'}, {"57637", 'G'},
};

struct Kind {
  const char* sample;  // under samples/
  std::vector<const Expect*> rows;
  std::vector<size_t> counts;
};

template <size_t N>
void Add(Kind& k, const Expect (&rows)[N]) {
  k.rows.push_back(rows);
  k.counts.push_back(N);
}

std::vector<Kind> Kinds() {
  std::vector<Kind> out(4);
  out[0].sample = "coulomb/strike_slip.xml";
  Add(out[0], kMainMenu);
  Add(out[0], kCoulombBar);
  out[1].sample = "pore_pressure_1d.fq";
  Add(out[1], kFenrikMenu);
  Add(out[1], kMainBar);
  out[2].sample = "formation_model.txt";
  Add(out[2], kFormationMenu);
  Add(out[2], kMainBar);
  out[3].sample = "map/kanto_quakes.eqt";
  Add(out[3], kCatalogueMenu);
  return out;
}

// Where the focus goes, in this order. What the picture export ('P') must
// show after each: a sheet or a text makes it greyed, a picture view
// enabled, a bar outside every view leaves the view that was active.
enum class Target { Sheet, View, Bar, Text };
const char* Name(Target t) {
  switch (t) {
    case Target::Sheet: return "sheet";
    case Target::View: return "view";
    case Target::Bar: return "bar";
    case Target::Text: return "text pane";
  }
  return "";
}

// The widget of the frame that a target clicks, null when the frame has none.
QWidget* FirstOf(QZ_Frame* f, Target t) {
  Document* d = f->GetActiveDocument();
  if (t == Target::Bar) {
    // The frame's own bar, else the main window's status bar.
    auto bars = f->findChildren<QToolBar*>();
    if (!bars.isEmpty()) return bars.front();
    return f->window()->findChild<QStatusBar*>();
  }
  for (View* v : d->GetViews()) {
    if (v->GetParentFrame() != f) continue;
    QWidget* w = v->Widget();
    if (t == Target::View && dynamic_cast<QZ_View*>(v)) return w;
    if (t == Target::Text && dynamic_cast<EditView*>(v)) return w;
    if (t == Target::Sheet)
      if (auto* g = w->findChild<Grid*>()) return g;
    if (t == Target::Sheet)
      if (auto* g = qobject_cast<Grid*>(w)) return g;
  }
  return nullptr;
}

// Brings the widget's pages to the front as the user does, by their tabs.
void ShowByTabs(QWidget* w) {
  std::vector<std::pair<QTabWidget*, QWidget*>> chain;
  for (QWidget* p = w; p; p = p->parentWidget())
    if (auto* tabs = qobject_cast<QTabWidget*>(p->parentWidget() ? p->parentWidget()->parentWidget()
                                                                 : nullptr))
      if (tabs->indexOf(p) >= 0) chain.push_back({tabs, p});
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const int i = it->first->indexOf(it->second);
    if (it->first->currentIndex() == i) continue;
    Click(it->first->tabBar(), it->first->tabBar()->tabRect(i).center());
  }
}

void ClickTarget(QWidget* w, Target t) {
  ShowByTabs(w);
  if (t == Target::Sheet) {
    auto* g = static_cast<Grid*>(w);
    const long row = std::min<long>(g->GetNumberRows() - 1, 25);
    QTableView* v = g->ViewFor(1, row);
    const QRect r = v->visualRect(v->model()->index(int(row), 1));
    Click(v->viewport(), r.center());
    return;
  }
  if (t == Target::Bar) {
    // The bar's empty end: no button is pressed.
    Click(w, QPoint(w->width() - 3, w->height() / 2));
    return;
  }
  Click(w, QPoint(std::min(40, w->width() / 2), std::min(40, w->height() / 2)));
}

}  // namespace

namespace {}  // namespace

// ---------------------------------------------------------------- fixture

class Desktop : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    Profile::SetFolderForTests(home.path().toStdString());
    Profile::SetProgram("Lunave");
    // A local sample folder: the sample commands are then the application's.
    Profile::SetString("Settings", "SampleFolder", home.path().toStdString());
    QGuiApplication::clipboard()->clear();
  }
  void TearDown() override {
    if (app) app->CloseAllDocuments();
    app.reset();
    Profile::SetFolderForTests({});
  }
  // A copy of the sample with the files of its folder, so that saving
  // never touches the sample.
  std::string Work(const std::string& sample) {
    const std::filesystem::path from = SourceRoot() + "/samples/" + sample;
    for (const auto& e : std::filesystem::directory_iterator(from.parent_path()))
      if (e.is_regular_file())
        Copy(e.path().string(),
             home.filePath(QString::fromStdString(e.path().filename().string())).toStdString());
    return home.filePath(QString::fromStdString(from.filename().string())).toStdString();
  }
  // The program started on a file as from the command line, its window
  // shown and activated as a window manager does.
  bool Start(const std::string& file) {
    app = std::make_unique<CLunaveApp>();
    app->SetHandOverTitle("LunavexDesktop" + std::to_string(getpid()));
    if (!app->InitInstance({file})) return false;
    main = app->MainFrame();
    main->activateWindow();
    WaitFor([this] { return QApplication::activeWindow() == main; }, 3000);
    Settle(100);
    return app->Documents().size() == 1;
  }
  // The window of the opened document (not asked of the command route).
  QZ_Frame* Frame() const {
    return app->Documents().empty()
               ? nullptr
               : dynamic_cast<QZ_Frame*>(app->Documents().front()->FirstFrame());
  }

  // The window seams go in before the recorders, which then answer.
  struct Seams {
    Seams() {
      EnsureQtApp();
      InstallWindowSeams();
    }
  } seams;
  QTemporaryDir home;
  MessageRecorder messages;
  FileDialogRecorder files;
  std::unique_ptr<CLunaveApp> app;
  CMainFrame* main = nullptr;
};

// Every command of every kind against the table, whatever has the focus.
TEST_F(Desktop, EveryCommandHasItsStateWhateverHasTheFocus) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.sample);
    ASSERT_TRUE(Start(Work(kind.sample))) << kind.sample;
    QZ_Frame* f = Frame();
    ASSERT_TRUE(f);
    std::map<std::string, char> expected;
    for (size_t k = 0; k < kind.rows.size(); ++k)
      for (size_t i = 0; i < kind.counts[k]; ++i)
        expected[kind.rows[k][i].key] = kind.rows[k][i].state;
    char picture = 'G';  // the first view of every frame is a sheet or a text
    int targets = 0;
    for (Target t : {Target::Sheet, Target::View, Target::Bar, Target::Text}) {
      QWidget* w = FirstOf(f, t);
      if (!w) continue;
      ++targets;
      ClickTarget(w, t);
      if (t == Target::Sheet || t == Target::Text) picture = 'G';
      if (t == Target::View) picture = 'E';
      const std::map<std::string, Seen> seen = Census(main);
      for (const auto& [key, state] : seen) {
        auto it = expected.find(key);
        if (it == expected.end()) {
          ADD_FAILURE() << "command " << key << " is in no row of the table";
          continue;
        }
        const char want = it->second == 'P' ? picture : it->second;
        const char got = state.enabled ? (state.checked ? 'C' : 'E') : 'G';
        EXPECT_EQ(got, want) << "command " << key << ", focus on the " << Name(t);
      }
      for (const auto& [key, state] : expected)
        EXPECT_TRUE(seen.count(key)) << "command " << key << " is not shown";
      // The window the user works in is the document's, whatever Qt's area
      // says about its activation.
      EXPECT_EQ(main->ActiveChild(), f) << Name(t);
    }
    EXPECT_GE(targets, 2);
    app.reset();
  }
}

// The same census on a screen without a window manager: this program again,
// offscreen.
TEST(DesktopWithoutWindowManager, EveryCommandHasItsState) {
  EnsureQtApp();
  if (QGuiApplication::platformName() == QLatin1String("offscreen"))
    GTEST_SKIP() << "this run is the one without a window manager";
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QCoreApplication::applicationFilePath(),
          {QStringLiteral("--gtest_filter=Desktop.EveryCommandHasItsStateWhateverHasTheFocus")});
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
}

// Edit, Ctrl+S with the focus in the sheet: the file has the edit, the plan
// view still shows the computed grid; reopened, the value is there.
TEST_F(Desktop, CtrlSSavesAndThePlanKeepsItsGrid) {
  const std::string path = Work("coulomb/strike_slip.xml");
  ASSERT_TRUE(Start(path));
  auto* f = dynamic_cast<CLB_Frame*>(Frame());
  ASSERT_TRUE(f);
  QZ_CoulombVyr* m = f->GetModel();
  CLB_GridOut* run = f->RunSheet();
  run->QuickSetText(1, 0, "2020/03/02 00:00:00");
  run->QuickSetText(1, 28, "9");
  run->QuickSetText(2, 28, "7");
  ASSERT_EQ(run->RunCell(1, 29), 1);
  ASSERT_TRUE(platform::BackgroundJob::Wait(300000));  // the grid runs off the window's thread
  ASSERT_FALSE(m->GetResultGrids().empty());
  CLB_GridIn* in = f->InputSheet();
  in->SetSheetNumber(in->SheetOfPage(2));
  ASSERT_TRUE(in->EditCellAsUser(1, 3, "0.8"));
  ASSERT_TRUE(f->GetDoc()->IsModified());
  Clb_SurfView* plan = f->GetPlanPane(1);
  Settle();
  ASSERT_TRUE(plan->HasCache());
  const QImage before = plan->RenderImage();
  // The focus in the sheet, as after typing there.
  ClickTarget(in, Target::Sheet);
  ASSERT_TRUE(in->isAncestorOf(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
  Settle();
  EXPECT_FALSE(f->GetDoc()->IsModified());
  EXPECT_NE(ReadText(path).find("friction=0.8"), std::string::npos);
  EXPECT_FALSE(m->GetResultGrids().empty());
  Clb_SurfView* after = f->GetPlanPane(1);
  ASSERT_TRUE(after->HasCache());
  EXPECT_EQ(after->RenderImage(), before);
  app->CloseAllDocuments();
  Document* again = app->OpenDocumentFile(path);
  ASSERT_TRUE(again);
  auto* f2 = dynamic_cast<CLB_Frame*>(again->FirstFrame());
  ASSERT_TRUE(f2 && f2->GetModel());
  EXPECT_DOUBLE_EQ(f2->GetModel()->receiver.friction, 0.8);
}

// A document without a file name yet: Ctrl+S and the toolbar's Save ask for
// the name in the Save As dialog, in the frame of every kind that makes new
// documents.
TEST_F(Desktop, SaveOfAnUnnamedDocumentAsksForItsNameInEveryFrame) {
  ASSERT_TRUE(Start(Work("coulomb/strike_slip.xml")));
  int kinds = 0;
  for (const auto& t : app->Templates()) {
    std::string newName;
    if (!t->GetDocString(newName, DocTemplate::fileNewName) || newName.empty()) continue;
    SCOPED_TRACE(newName);
    Document* d = t->OpenDocumentFile({});
    if (!d) continue;  // a kind that opens files only
    ++kinds;
    ASSERT_EQ(main->ActiveDocument(), d);
    for (int how = 0; how < 2; ++how) {
      files.requests.clear();
      files.Cancel();
      if (how == 0) {
        QWidget* w = main->ActiveChild()->widget();
        Click(w, QPoint(5, 5));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_S,
                        Qt::ControlModifier);
      } else {
        ASSERT_TRUE(main->Action(ID_FILE_SAVE)->isEnabled());
        main->Action(ID_FILE_SAVE)->trigger();
      }
      Settle();
      ASSERT_EQ(files.requests.size(), 1u) << (how ? "toolbar Save" : "Ctrl+S");
      EXPECT_EQ(files.requests[0].title, "Save As");
      EXPECT_TRUE(d->GetPathName().empty());
    }
  }
  EXPECT_GE(kinds, 3);
}

// A second start naming a file while the program runs: the file becomes a
// document of the running program within 2 s and the second start ends.
TEST_F(Desktop, ASecondStartHandsItsFileToTheRunningProgram) {
  // Sockets of our own, so that no program of the user answers.
  QTemporaryDir sockets;
  const QByteArray oldTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", sockets.path().toLocal8Bit());
  app = std::make_unique<CLunaveApp>();
  ASSERT_TRUE(app->InitInstance({}));
  main = app->MainFrame();
  ASSERT_TRUE(main->HandOver()->IsListening());
  const std::string file = Work("pore_pressure_1d.fq");
  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TMPDIR"), sockets.path());
  second.setProcessEnvironment(env);
  QElapsedTimer clock;
  clock.start();
  second.start(QStringLiteral(LUNAVEX_EXE), {QString::fromStdString(file)});
  const bool arrived = WaitFor(
      [&] { return !app->Documents().empty() && app->Documents()[0]->GetPathName() == file; },
      10000);
  const qint64 ms = clock.elapsed();
  EXPECT_TRUE(arrived);
  EXPECT_LT(ms, 2000) << "the hand-over took " << ms << " ms";
  RecordProperty("HandOverMs", int(ms));
  std::printf("hand-over: %lld ms\n", static_cast<long long>(ms));
  EXPECT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }, 5000));
  if (second.state() != QProcess::NotRunning) second.kill();
  second.waitForFinished(2000);
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(app->Documents().size(), 1u);
  if (oldTmp.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", oldTmp);
}

// A button of a sheet clicked as the user does: the locked top row still
// shows row 0 (the receiver row), not a copy of the clicked row.
TEST_F(Desktop, ASheetButtonLeavesTheLockedRowsInPlace) {
  ASSERT_TRUE(Start(Work("coulomb/strike_slip.xml")));
  auto* f = dynamic_cast<CLB_Frame*>(Frame());
  ASSERT_TRUE(f);
  CLB_GridIn* in = f->InputSheet();
  in->SelectTab(in->SheetOfPage(2));
  Settle();
  ASSERT_GE(in->GetLockedRows(), 1);
  const std::string row0 = in->QuickGetText(0, 0);
  ASSERT_EQ(in->QuickGetCellType(3, 11), kGridButton);  // "Check.."
  QTableView* body = in->ViewFor(3, 11);
  Click(body->viewport(), body->visualRect(body->model()->index(11, 3)).center());
  EXPECT_EQ(in->GetCurrentRow(), 11);
  QTableView* top = in->ViewFor(1, 0);
  ASSERT_NE(top, body);
  EXPECT_EQ(top->verticalScrollBar()->value(), 0);
  EXPECT_EQ(top->rowAt(1), 0);
  EXPECT_EQ(in->QuickGetText(0, 0), row0);
}
