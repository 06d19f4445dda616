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
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMdiArea>
#include <QMessageBox>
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
#include <QWheelEvent>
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
#include "platform/MessageBox.h"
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
#include "tests/comma_locale.h"

using namespace platform;

namespace {

// Counts the resizes of the widgets it watches.
struct ViewportResizes : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    count += e->type() == QEvent::Resize;
    return false;
  }
};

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
    {"57600", 'E'},
    {"57601", 'E'},
    {"57603", 'E'},
    {"57604", 'E'},
    {"57602", 'E'},
    {"57665", 'E'},
    {"57643", 'G'},  // Edit > Undo, Cut, Copy, Paste: nothing
                     // typed, nothing
    {"57635", 'G'},  //   selected, the clipboard empty
    {"57634", 'G'},
    {"57637", 'G'},
    {"33910", 'E'},  // Rock physics > Rock-physics sheets
    {"57648", 'E'},  // Window > New Window, Cascade, Tile, Arrange Icons
    {"57650", 'E'},
    {"57651", 'E'},
    {"57649", 'E'},
    {"57664", 'E'},  // Help > About Fenrik...
    {"bar:Run", 'E'},
    {"bar:Stop", 'E'},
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
  // The plan fitted to its pane is at rest: no scroll bar comes or goes that
  // would take the fit back, so the pane is not resized again.
  ViewportResizes resizes;
  plan->viewport()->installEventFilter(&resizes);
  const double fitted = plan->Zoom();
  Settle();
  plan->viewport()->removeEventFilter(&resizes);
  EXPECT_EQ(resizes.count, 0);
  EXPECT_EQ(plan->Zoom(), fitted);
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

// Ctrl+S on a file marked read-only: the message box on the screen is
// titled with the program's name and tells why nothing was saved; the file
// keeps its bytes.
TEST_F(Desktop, ASaveOnAReadOnlyFileSaysSoInABoxTitledLunavex) {
  const std::string path = Work("pore_pressure_1d.fq");
  ASSERT_TRUE(Start(path));
  const std::string before = ReadText(path);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // The window's own message boxes answer here, not the recorder.
  MessageBoxHandler* recorder = MessageBox::Handler();
  InstallWindowSeams();
  QString title, text;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      title = box->windowTitle();
      text = box->text();
      box->accept();
    }
  });
  poll.start(50);
  main->activateWindow();
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : main;
  QTest::keyClick(focus, Qt::Key_S, Qt::ControlModifier);
  Settle(200);
  poll.stop();
  MessageBox::SetHandler(recorder);
  ::chmod(path.c_str(), 0644);
  EXPECT_EQ(title.toStdString(), "Lunavex");
  EXPECT_NE(text.toStdString().find("the file is read-only"), std::string::npos)
      << text.toStdString();
  EXPECT_EQ(ReadText(path), before);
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

// A second start that can neither hand its file over nor open it (the file
// does not exist) shows its error in a window of its own; the running
// program stays the one that receives: once the failed start is gone, a
// start with a file hands it over as before.
TEST_F(Desktop, AFailedSecondStartLeavesTheRunningProgramTheReceiver) {
  QTemporaryDir sockets;
  const QByteArray oldTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", sockets.path().toLocal8Bit());
  app = std::make_unique<CLunaveApp>();
  ASSERT_TRUE(app->InitInstance({}));
  main = app->MainFrame();
  ASSERT_TRUE(main->HandOver()->IsListening());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TMPDIR"), sockets.path());
  // The failed start: its window and its error message come up, and it
  // ends (here killed, as a user may end it; it left nothing behind either
  // way).
  QProcess failed;
  failed.setProcessEnvironment(env);
  failed.start(QStringLiteral(LUNAVEX_EXE), {QStringLiteral("/no/such.xml")});
  ASSERT_TRUE(failed.waitForStarted(5000));
  Settle(4000);
  EXPECT_EQ(failed.state(), QProcess::Running) << "the failed start shows its error and waits";
  EXPECT_TRUE(main->HandOver()->IsListening());
  failed.terminate();
  if (!failed.waitForFinished(3000)) failed.kill();
  failed.waitForFinished(2000);
  // The next start with a file hands it to the running program and ends.
  const std::string file = Work("pore_pressure_1d.fq");
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(QStringLiteral(LUNAVEX_EXE), {QString::fromStdString(file)});
  const bool arrived = WaitFor(
      [&] { return !app->Documents().empty() && app->Documents()[0]->GetPathName() == file; },
      10000);
  EXPECT_TRUE(arrived) << "the file did not reach the running program";
  EXPECT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }, 5000))
      << "the start with a file opened a program of its own";
  if (second.state() != QProcess::NotRunning) second.kill();
  second.waitForFinished(2000);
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

namespace {

// The sheet's page tab as the user clicks it.
void ClickSheetTab(Grid* g, int index) {
  QTabBar* tabs = g->findChild<QTabBar*>();
  ASSERT_TRUE(tabs);
  ASSERT_LT(index, tabs->count());
  Click(tabs, tabs->tabRect(index).center());
}

// A cell as the user clicks it, in whichever pane shows it.
void ClickCell(Grid* g, int col, long row) {
  QTableView* v = g->ViewFor(col, row);
  Click(v->viewport(), v->visualRect(v->model()->index(int(row), col)).center());
}

// F2 on the cell, the text typed over the old one, Enter.
void TypeIntoCell(Grid* g, int col, long row, const QString& text) {
  ClickCell(g, col, row);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
  Settle();
  QWidget* editor = g->EditorWidget();
  ASSERT_TRUE(editor);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
}

std::string FrictionInFile(const std::string& path) {
  const std::string text = ReadText(path);
  const size_t at = text.find("friction=");
  if (at == std::string::npos) return {};
  return text.substr(at + 9, text.find_first_of(">< ", at) - at - 9);
}

}  // namespace

// The friction typed with a decimal comma, as a user of a comma locale does:
// the cell, the model and the saved file hold 0.7; a word is refused with a
// message naming the cell, and the cell and the model keep 0.7. The same in a
// comma-decimal locale.
TEST_F(Desktop, ATypedFrictionIsReadAsMeantAndSavedInTheFile) {
  for (const bool commaLocale : {false, true}) {
    SCOPED_TRACE(commaLocale ? "comma locale" : "C locale");
    const std::string path = Work("coulomb/strike_slip.xml");
    ASSERT_TRUE(Start(path));
    // After the start, which sets the C numeric locale of the process.
    std::unique_ptr<commalocale::CommaLocale> locale;
    if (commaLocale) {
      locale = std::make_unique<commalocale::CommaLocale>();
      if (!locale->Active()) {
        app.reset();
        continue;  // localedef cannot make one here
      }
    }
    auto* f = dynamic_cast<CLB_Frame*>(Frame());
    ASSERT_TRUE(f);
    CLB_GridIn* in = f->InputSheet();
    ShowByTabs(in);
    ClickSheetTab(in, in->SheetOfPage(2));
    ASSERT_EQ(in->QuickGetText(0, 3), "Friction");
    TypeIntoCell(in, 1, 3, "0,7");
    EXPECT_EQ(in->QuickGetText(1, 3), "0.7");
    EXPECT_DOUBLE_EQ(f->GetModel()->receiver.friction, 0.7);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    Settle();
    EXPECT_FALSE(f->GetDoc()->IsModified());
    EXPECT_EQ(FrictionInFile(path), "0.7");

    const size_t said = messages.texts.size();
    TypeIntoCell(in, 1, 3, "abc");
    Settle(100);
    ASSERT_EQ(messages.texts.size(), said + 1);
    EXPECT_NE(messages.texts.back().find("\"Friction\""), std::string::npos);
    EXPECT_NE(messages.texts.back().find("\"abc\" is not a number"), std::string::npos);
    EXPECT_EQ(in->QuickGetText(1, 3), "0.7");
    EXPECT_DOUBLE_EQ(f->GetModel()->receiver.friction, 0.7);
    EXPECT_FALSE(f->GetDoc()->IsModified());
    app->CloseAllDocuments();
    app.reset();
    locale.reset();
  }
}

// A drop-down cell opens its list on one click, and on F4 from the keyboard.
TEST_F(Desktop, ADropDownCellOpensOnOneClickAndOnF4) {
  ASSERT_TRUE(Start(Work("coulomb/strike_slip.xml")));
  auto* f = dynamic_cast<CLB_Frame*>(Frame());
  ASSERT_TRUE(f);
  CLB_GridIn* in = f->InputSheet();
  ShowByTabs(in);
  ClickSheetTab(in, in->SheetOfPage(2));
  auto popup = [] {
    QWidget* p = QApplication::activePopupWidget();
    return p && p->isVisible() ? p : nullptr;
  };
  for (long row : {0L, 6L}) {  // in the locked row and below it
    SCOPED_TRACE(row);
    ASSERT_EQ(in->QuickGetCellType(1, row), kGridDropList);
    ClickCell(in, 1, row);
    EXPECT_TRUE(WaitFor([&] { return popup() != nullptr; }, 2000)) << "no list after one click";
    if (QWidget* p = popup()) QTest::keyClick(p, Qt::Key_Escape);
    Settle();
    in->FinishEdit(true);
    Settle();
    ASSERT_FALSE(popup());
    in->GotoCell(1, row);
    in->setFocus();
    Settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    EXPECT_TRUE(WaitFor([&] { return popup() != nullptr; }, 2000)) << "no list after F4";
    if (QWidget* p = popup()) QTest::keyClick(p, Qt::Key_Escape);
    Settle();
    in->FinishEdit(true);
    Settle();
  }
}

// A command that rebuilds rows of the page leaves the sheet where the user
// had scrolled it, the locked leading columns (names) level with the hints.
TEST_F(Desktop, ASheetKeepsItsScrollPositionAfterACommand) {
  ASSERT_TRUE(Start(Work("coulomb/strike_slip.xml")));
  auto* f = dynamic_cast<CLB_Frame*>(Frame());
  ASSERT_TRUE(f);
  CLB_GridIn* in = f->InputSheet();
  ShowByTabs(in);
  ClickSheetTab(in, in->SheetOfPage(2));
  QTableView* body = in->ViewFor(in->GetNumberCols() - 1, 29);
  QTableView* names = in->ViewFor(0, 29);
  ASSERT_NE(body, names);
  QScrollBar* bar = body->verticalScrollBar();
  main->resize(1000, 560);  // a window too low for the whole page
  Settle(200);
  ASSERT_GT(bar->maximum(), 10);
  bar->setValue(15);  // as a drag of the scroll bar
  Settle();
  const int at = bar->value();
  ASSERT_EQ(in->QuickGetCellType(1, 29), kGridDropList);  // the earth model
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> out;
    std::stringstream s(in->QuickGetLabelText(1, 29));
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
  }();
  ASSERT_GE(lines.size(), 2u);
  ClickCell(in, 1, 29);
  QWidget* list = QApplication::activePopupWidget();
  ASSERT_TRUE(WaitFor([&] { return (list = QApplication::activePopupWidget()) != nullptr; }));
  QWidget* listView = list->findChild<QAbstractItemView*>();
  ASSERT_TRUE(listView);
  QTest::keyClick(listView, Qt::Key_Down);
  QTest::keyClick(listView, Qt::Key_Return);
  Settle(100);
  EXPECT_FALSE(in->IsEditing());  // the choice is taken at once
  EXPECT_EQ(in->QuickGetText(1, 29), lines[1]);
  EXPECT_EQ(bar->value(), at);
  // The names pane and the hint column show the same rows.
  const int y = body->visualRect(body->model()->index(30, 0)).center().y();
  EXPECT_EQ(names->rowAt(y), 30);
  EXPECT_EQ(body->rowAt(y), 30);
  // Another page and back: still there.
  ClickSheetTab(in, in->SheetOfPage(3));
  ClickSheetTab(in, in->SheetOfPage(2));
  EXPECT_EQ(bar->value(), at);
}

// The Run sheet's top heading is never covered by its locked Time row: not
// when the sheet first shows, nor after a command or a scroll.
TEST_F(Desktop, TheRunSheetHeadingIsNeverCoveredByTheTimeRow) {
  ASSERT_TRUE(Start(Work("coulomb/strike_slip.xml")));
  auto* f = dynamic_cast<CLB_Frame*>(Frame());
  ASSERT_TRUE(f);
  CLB_GridOut* run = f->RunSheet();
  ASSERT_EQ(run->QuickGetText(0, 0), "Time");
  ASSERT_GE(run->GetLockedRows(), 1);
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    QTableView* body = run->ViewFor(run->GetNumberCols() - 1, 40);
    QHeaderView* head = body->horizontalHeader();
    ASSERT_FALSE(head->isHidden());
    for (int col : {0, 1, run->GetNumberCols() - 1}) {
      QTableView* pane = run->ViewFor(col, 0);
      ASSERT_NE(pane, body) << col;
      // In the table's own coordinates the locked row starts below the heading.
      const QPoint top = pane->mapTo(body, QPoint(0, pane->viewport()->y()));
      EXPECT_GE(top.y(), head->y() + head->height()) << "column " << col;
      EXPECT_TRUE(pane->isVisible()) << col;
      EXPECT_EQ(pane->rowAt(2), 0) << "column " << col;
    }
    // What the user sees: the heading strip shows no cell colour of the Time row.
    const QImage seen = body->grab(QRect(0, head->y(), body->width(), head->height())).toImage();
    const QColor timeCell(136, 255, 221);
    int cellPixels = 0;
    for (int y = 0; y < seen.height(); ++y)
      for (int x = 0; x < seen.width(); ++x) cellPixels += seen.pixelColor(x, y) == timeCell;
    EXPECT_EQ(cellPixels, 0);
  };
  // Shown by its tab, checked before anything else is laid out.
  QTabWidget* tabs = nullptr;
  for (QWidget* p = run; p && !tabs; p = p->parentWidget())
    if (auto* t = qobject_cast<QTabWidget*>(p->parentWidget() ? p->parentWidget()->parentWidget()
                                                              : nullptr))
      if (t->indexOf(p) >= 0) tabs = t;
  ASSERT_TRUE(tabs);
  QWidget* page = nullptr;
  for (QWidget* p = run; p; p = p->parentWidget())
    if (tabs->indexOf(p) >= 0) page = p;
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier,
                    tabs->tabBar()->tabRect(tabs->indexOf(page)).center());
  check("first shown");
  Settle();
  check("laid out");
  run->ViewFor(run->GetNumberCols() - 1, 40)->verticalScrollBar()->setValue(20);
  Settle();
  check("scrolled");
  ClickCell(run, 1, 4);
  ASSERT_TRUE(run->isAncestorOf(QApplication::focusWidget()));
  for (int i = 0; i < 4; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
  Settle();
  ASSERT_GT(run->GetCurrentRow(), 40);
  check("paged down");
  ClickCell(run, 1, 15);  // a cell below, then a command of the sheet
  run->OnCellTypeNotify(kGridButton, 0, 5, kGridButtonClick, 0);
  check("right after a command");
  Settle();
  check("after a command");
}

// The mouse wheel turned over the locked columns (the names and values, most
// of a parameter sheet) scrolls the hint column with them.
TEST_F(Desktop, TheHintColumnScrollsWithItsRows) {
  ASSERT_TRUE(Start(Work("coulomb/strike_slip.xml")));
  auto* f = dynamic_cast<CLB_Frame*>(Frame());
  ASSERT_TRUE(f);
  CLB_GridOut* run = f->RunSheet();
  ShowByTabs(run);
  main->resize(1000, 560);
  Settle(200);
  const int hints = run->GetNumberCols() - 1;
  QTableView* body = run->ViewFor(hints, 30);
  QTableView* names = run->ViewFor(0, 30);
  ASSERT_NE(body, names);
  ASSERT_GT(body->verticalScrollBar()->maximum(), 5);
  const QPoint at = names->viewport()->rect().center();
  for (int turn = 0; turn < 3; ++turn) {
    QWheelEvent wheel(at, names->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(names->viewport(), &wheel);
  }
  Settle();
  EXPECT_GT(body->verticalScrollBar()->value(), 0);
  for (int y : {40, 100, 200}) {
    const QPoint p = body->viewport()->mapTo(run, QPoint(5, y));
    const int nameRow = names->rowAt(names->viewport()->mapFrom(run, p).y());
    EXPECT_EQ(nameRow, body->rowAt(y)) << "at y " << y;
  }
}

// What a file lacks or a save fails on is said in the window, once, with the
// file named: a Coulomb project copied without the two source files it
// names; a save whose folder cannot be written (a folder gone, for root,
// whom permissions do not stop).
TEST_F(Desktop, WhatAFileLacksOrASaveFailsOnIsSaidInTheWindowOnce) {
  auto said = [this](const std::string& part) {
    int n = 0;
    for (const std::string& t : messages.texts) n += t.find(part) != std::string::npos;
    return n;
  };
  auto all = [this] {
    std::string s;
    for (const std::string& t : messages.texts) s += "[" + t + "]\n";
    return s;
  };
  const std::string lonely = home.filePath(QStringLiteral("lonely")).toStdString();
  std::filesystem::create_directories(lonely);
  const std::string project = lonely + "/strike_slip.xml";
  Copy(SourceRoot() + "/samples/coulomb/strike_slip.xml", project);
  ASSERT_TRUE(Start(project));
  Settle(200);
  EXPECT_EQ(said("segments.csv"), 1) << all();
  EXPECT_EQ(said("finite_fault.txt"), 1) << all();
  bool named = false;
  for (const std::string& t : messages.texts)
    named = named || (t.find("segments.csv") != std::string::npos &&
                      t.find("strike_slip.xml") != std::string::npos);
  EXPECT_TRUE(named) << "the box names the project: " << all();

  // A save whose folder cannot be written: the box gives the reason.
  messages.texts.clear();
  Document* doc = nullptr;
  for (Document* d : app->Documents())
    if (d->GetPathName() == project) doc = d;
  ASSERT_NE(doc, nullptr);
  std::string target;
  if (::geteuid() != 0) {
    const std::string locked = home.filePath(QStringLiteral("locked")).toStdString();
    std::filesystem::create_directories(locked);
    ::chmod(locked.c_str(), 0555);
    target = locked + "/strike_slip.xml";
  } else {
    target = home.filePath(QStringLiteral("gone/strike_slip.xml")).toStdString();
  }
  files.Answer(target);
  doc->SetModifiedFlag(true);
  main->ActivateFrame(doc->FirstFrame());
  Settle(100);
  ASSERT_EQ(main->ActiveDocument(), doc);
  main->ExecuteCommand(ID_FILE_SAVE_AS);
  Settle(200);
  ::chmod(home.filePath(QStringLiteral("locked")).toStdString().c_str(), 0755);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(said("nothing was saved"), 1) << all();
  EXPECT_GE(said(::geteuid() != 0 ? "Permission denied" : "No such file or directory"), 1)
      << "the reason is in the window: " << all();
}

// The status bar's message pane speaks of the document in front: another
// document's last words go when the user brings another tab forward.
TEST_F(Desktop, TheMessagePaneFollowsTheDocumentInFront) {
  ASSERT_TRUE(Start(Work("coulomb/strike_slip.xml")));
  Document* first = app->Documents().front();
  Document* second = app->OpenDocumentFile(Work("coulomb/thrust.xml"));
  ASSERT_NE(second, nullptr);
  Settle(100);
  main->ActivateFrame(first->FirstFrame());
  Settle(100);
  // What a run of the first document said last.
  main->SetStatusText(0, "ETASx Run: Iteration limit (the log is Log.txt beside the control file)");
  // The user clicks the other document's tab.
  QTabBar* tabs = main->findChild<QMdiArea*>()->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  int other = -1;
  for (int i = 0; i < tabs->count(); ++i)
    if (i != tabs->currentIndex()) other = i;
  ASSERT_GE(other, 0);
  Click(tabs, tabs->tabRect(other).center());
  Settle(200);
  ASSERT_EQ(main->ActiveDocument(), second);
  EXPECT_EQ(main->StatusText(0), "Ready");
}
