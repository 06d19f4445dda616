// A researcher's working day at the program, as one run: many documents
// open at once, files handed over by second starts of the real program
// (some raise boxes, one held past the sender's wait), a cell edited and a
// save that fails, a run on a timer in one tab and a fit on the worker in
// another, documents closed under their jobs (a fit, tomography
// iterations), and the program closed at the end. The boxes are the window system's own, answered
// as a user does; under the sanitized build every step must run clean.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/GeoModelFrame.h"
#include "app/GeoModelSheets.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/QZ_Doc.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/CoulombFrame.h"
#include "coulomb/ui/CoulombInputSheet.h"
#include "maplayers/Mesh.h"
#include "platform/FileDialog.h"
#include "platform/FileHandOver.h"
#include "platform/Profile.h"
#include "platform/Shell.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/Document.h"
#include "platform/ui/Grid.h"
#include "platform/ui/QtSeams.h"
#include "porepressure/GmapMac.h"
#include "seismicity/ui/CatalogueDoc.h"
#include "tomography/ui/TomoFrame.h"
#include "tomography/ui/TomoSheet.h"
#include "tests/app/app_test_util.h"

using namespace platform;

namespace {

namespace fs = std::filesystem;

void DaySettle(int ms = 50) {
  QElapsedTimer t;
  t.start();
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (t.elapsed() < ms);
}

bool DayWaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

std::string DayReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The boxes of the day as the user answers them: each rule takes the first
// box whose text holds its words, keeps it open for holdMs and presses its
// button; a box no rule expects is pressed away with its default button
// and kept for the test to name.
class BoxAnswers : public QObject {
public:
  struct Rule {
    std::string words;
    QMessageBox::StandardButton button = QMessageBox::Ok;
    int holdMs = 0;
    bool standing = false;  // answers every such box, and is not waited for
  };
  BoxAnswers() {
    poll_.setInterval(20);
    connect(&poll_, &QTimer::timeout, this, [this] { Look(); });
    poll_.start();
  }
  void Expect(const std::string& words, QMessageBox::StandardButton button = QMessageBox::Ok,
              int holdMs = 0) {
    rules_.push_back({words, button, holdMs, false});
  }
  // Boxes that may come (or not) and how they are answered.
  void Allow(const std::string& words, QMessageBox::StandardButton button) {
    rules_.push_back({words, button, 0, true});
  }
  bool AllAnswered() const {
    for (const Rule& r : rules_)
      if (!r.standing) return false;
    return true;
  }
  std::vector<std::string> seen;  // every box's text, in order
  std::function<int()> probe;     // looked at as each box comes up
  std::vector<int> probed;        // its value then, a box each
  // The probe's value when the last box holding the words came up (-1: none).
  int ProbedAt(const std::string& words) const {
    for (size_t i = seen.size(); i-- > 0;)
      if (seen[i].find(words) != std::string::npos) return probed[i];
    return -1;
  }
  std::vector<std::string> unexpected;  // boxes no rule took
  QElapsedTimer lastAnswer;             // when the last box was answered

private:
  void Look() {
    QWidget* modal = QApplication::activeModalWidget();
    auto* box = qobject_cast<QMessageBox*>(modal);
    auto* chooser = qobject_cast<QFileDialog*>(modal);
    if ((!box && !chooser) || !modal->isVisible()) {
      current_ = nullptr;
      return;
    }
    // A file or folder dialog is told by its title, and cancelled.
    const std::string text =
        box ? box->text().toStdString() : "dialog: " + chooser->windowTitle().toStdString();
    if (modal != current_) {
      current_ = modal;
      shown_.start();
      seen.push_back(text);
      probed.push_back(probe ? probe() : 0);
      std::printf("box: %s\n", text.c_str());
    }
    auto rule = rules_.end();
    for (auto it = rules_.begin(); it != rules_.end(); ++it)
      if (text.find(it->words) != std::string::npos) {
        rule = it;
        break;
      }
    if (rule != rules_.end()) {
      if (shown_.elapsed() < rule->holdMs) return;
    } else {
      unexpected.push_back(text);
    }
    QAbstractButton* press = nullptr;
    if (box && rule != rules_.end())
      press = box->button(rule->button);
    else if (box)
      press = box->defaultButton() ? static_cast<QAbstractButton*>(box->defaultButton())
                                   : box->escapeButton();
    if (rule != rules_.end() && !rule->standing) rules_.erase(rule);
    current_ = nullptr;
    lastAnswer.start();
    if (press)
      press->click();
    else if (box)
      box->reject();
    else
      chooser->reject();
  }
  QTimer poll_;
  std::deque<Rule> rules_;
  QWidget* current_ = nullptr;
  QElapsedTimer shown_;
};

class WorkingDay : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureQtApp();
    InstallWindowSeams();
    ASSERT_TRUE(home.isValid());
    oldTmp = qgetenv("TMPDIR");
    // The hand-over's socket in the day's own folder: the second starts
    // below reach this program and no other.
    qputenv("TMPDIR", home.path().toLocal8Bit());
    Profile::SetFolderForTests(home.path().toStdString() + "/profile");
    Profile::SetProgram("Lunave");
  }
  void TearDown() override {
    if (app) app->CloseAllDocuments();
    app.reset();
    Profile::SetFolderForTests({});
    if (oldTmp.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", oldTmp);
    // A folder made read-only by the day is given back before it goes.
    std::error_code ec;
    for (const char* folder : {"ro", "ro/coulomb"})
      fs::permissions(Path(folder), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  std::string Path(const std::string& name) const {
    return home.filePath(QString::fromStdString(name)).toStdString();
  }
  // A copy of a sample (and of the files of its folder) in a folder of the day.
  std::string Work(const std::string& sample, const std::string& folder = "work") {
    const fs::path from = fs::path(LV_SAMPLES) / sample;
    const fs::path to = fs::path(Path(folder)) / fs::path(sample).parent_path();
    fs::create_directories(to);
    // A sample's own folder whole (with the files it names), the top
    // folder's files alone.
    const bool own = fs::path(sample).has_parent_path();
    for (const auto& e : fs::directory_iterator(from.parent_path()))
      if (e.is_regular_file() || own)
        fs::copy(e.path(), to / e.path().filename(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return (to / from.filename()).string();
  }
  // The real program started a second time on a file, as from a file
  // manager; it hands the file over and ends. Its exit code, -1 when it did
  // not end within 20 s.
  int HandOver(const std::string& file, const std::function<void()>& onEnd = {},
               int waitMs = 10000) {
    QProcess second;
    // Told when it ends, also while a box of this program is up (a box
    // runs a loop of its own).
    if (onEnd) QObject::connect(&second, &QProcess::finished, [&onEnd] { onEnd(); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), home.path());
    env.insert(QStringLiteral("LV_HANDOVER_WAIT_MS"), QString::number(waitMs));
    // In the sanitized build the second start's own leak check at its end
    // is not what the day looks at.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(LUNAVEX_EXE), {QString::fromStdString(file)});
    if (!second.waitForStarted(5000)) return -1;
    const bool ended = DayWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000);
    if (!ended) {
      second.kill();
      second.waitForFinished(2000);
      return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  }
  Document* DocumentNamed(const std::string& name) const {
    for (Document* d : app->Documents())
      if (fs::path(d->GetPathName()).filename() == name) return d;
    return nullptr;
  }

  QTemporaryDir home;
  QByteArray oldTmp;
  std::unique_ptr<CLunaveApp> app;
  CMainFrame* main = nullptr;
};

// F2 on a cell of a sheet, the text typed over the old one, Enter.
void DayTypeIntoCell(Grid* g, int col, long row, const QString& text) {
  QTableView* v = g->ViewFor(col, row);
  QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier,
                    v->visualRect(v->model()->index(int(row), col)).center());
  DaySettle();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
  DaySettle();
  QWidget* editor = g->EditorWidget();
  ASSERT_TRUE(editor);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
  DaySettle();
}

TEST_F(WorkingDay, ManyDocumentsHandOversBoxesRunsAndClosesRunClean) {
  BoxAnswers boxes;
  app = std::make_unique<CLunaveApp>();
  ASSERT_TRUE(app->InitInstance({Work("tomography/crosshole.msd")}));
  main = app->MainFrame();
  main->resize(1200, 900);
  main->activateWindow();
  DayWaitFor([this] { return QApplication::activeWindow() == main; }, 3000);
  ASSERT_TRUE(main->HandOver()->IsListening());

  // The morning: the documents of the day, some opened here, some handed
  // over from second starts.
  struct Open {
    const char* sample;
    bool handedOver;
  } morning[] = {
      {"catalogue/japan_ne_1990_2007.eqt", true},
      {"coulomb/strike_slip.xml", false},
      {"faulting/plain.f2d", false},
      {"ct/core.lm3", true},
      {"pore_pressure_1d.fq", false},
      {"formation_model.txt", false},
      {"rfi/crust.inv", false},
      {"poro_wave/model_par_2D.mac", true},
  };
  for (const Open& o : morning) {
    SCOPED_TRACE(o.sample);
    const size_t before = app->Documents().size();
    const std::string file = Work(o.sample);
    if (o.handedOver)
      EXPECT_EQ(HandOver(file), 0);
    else
      EXPECT_TRUE(app->OpenDocumentFile(file));
    EXPECT_TRUE(DayWaitFor([&] { return app->Documents().size() == before + 1; }));
    DaySettle(100);
  }
  EXPECT_TRUE(boxes.unexpected.empty()) << boxes.unexpected.front();

  // A run on a timer in the wave model's tab: Start, then Forward.
  Document* wave = DocumentNamed("model_par_2D.mac");
  ASSERT_TRUE(wave);
  auto* waveFrame = dynamic_cast<QZ_GeoModelFrame*>(wave->FirstFrame());
  ASSERT_TRUE(waveFrame);
  main->ActivateFrame(waveFrame);
  QZ_GmapMac* macLayer = nullptr;
  QZ_Mesh* mesh = dynamic_cast<QZ_Doc*>(wave)->GetModel();
  ASSERT_TRUE(mesh);
  for (QZ_Gmap* g : mesh->GetExtraLayers())
    if (auto* w = dynamic_cast<QZ_GmapMac*>(g)) macLayer = w;
  ASSERT_TRUE(macLayer);
  mesh->currentLayer = macLayer;
  waveFrame->ShowLayerOptions(1);
  CGridLayOpt* opt = waveFrame->GetLayerOptionPage(0)->Options();
  ASSERT_TRUE(opt);
  opt->OnCellTypeNotify(kGridButton, 0, 1, kGridButtonUp, 0);  // Start: a job
  ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
  opt->OnCellTypeNotify(kGridButton, 0, 1, kGridButtonUp, 0);  // Forward: steps on its timer
  ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
  EXPECT_TRUE(opt->TimerRunning());
  DaySettle(300);

  // A strike_slip.xml cut at 1 500 bytes, handed over: it opens with what
  // it holds (or says why it does not); the program goes on either way.
  {
    const std::string whole = DayReadText(Work("coulomb/strike_slip.xml"));
    const std::string cut = Path("trunc.xml");
    std::ofstream(cut, std::ios::binary) << whole.substr(0, 1500);
    boxes.Allow("trunc.xml", QMessageBox::Ok);
    EXPECT_EQ(HandOver(cut), 0);
    DaySettle(500);
  }

  // thrust.xml from a read-only folder, its terrain.lem missing: the box
  // names the missing file. Friction typed 0.55; Ctrl+S fails with a box
  // naming the file, and the change stays unsaved (nothing lost).
  const std::string thrust = Work("coulomb/thrust.xml", "ro");
  fs::remove(fs::path(thrust).parent_path() / "terrain.lem");
  const std::string thrustBytes = DayReadText(thrust);
  fs::permissions(fs::path(thrust).parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(Path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
  // Its box is held three times as long as the second start waits for its
  // answer (1.5 s here): the second start has its answer at once and ends
  // while the box is up; the box names the missing file; the program goes
  // on.
  // (The receiver's count of answers, looked at as each box comes up.)
  boxes.probe = [&] { return main->HandOver()->Accepted(); };
  boxes.Expect("terrain.lem", QMessageBox::Ok, 4500);
  bool endedUnderTheBox = false;
  const int answered = main->HandOver()->Accepted();
  EXPECT_EQ(HandOver(
                thrust, [&] { endedUnderTheBox = !boxes.AllAnswered(); }, 1500),
            0);
  EXPECT_TRUE(endedUnderTheBox) << "the second start waited for the box";
  EXPECT_TRUE(DayWaitFor([&] { return boxes.AllAnswered(); }, 15000));
  EXPECT_EQ(boxes.ProbedAt("terrain.lem"), answered + 1)
      << "the second start was not answered before the box";
  ASSERT_TRUE(DayWaitFor([&] { return DocumentNamed("thrust.xml") != nullptr; }, 10000));
  DaySettle(200);

  // The simulator project handed over with no simulator library set: the
  // folder chooser comes up and is held past the second start's wait, then
  // cancelled; the second start had its answer and ended meanwhile.
  {
    boxes.Expect("dialog: Error during loadding", QMessageBox::Cancel, 4500);
    boxes.Allow("the simulator library could not be loaded", QMessageBox::Ok);
    bool ended = false;
    const int before = main->HandOver()->Accepted();
    EXPECT_EQ(HandOver(
                  Work("simulator_project.fqt"), [&] { ended = !boxes.AllAnswered(); }, 1500),
              0);
    EXPECT_TRUE(DayWaitFor([&] { return boxes.AllAnswered(); }, 15000));
    EXPECT_TRUE(ended) << "the second start waited for the chooser";
    EXPECT_EQ(boxes.ProbedAt("dialog: Error during loadding"), before + 1)
        << "the second start was not answered before the chooser";
    DaySettle(300);
  }
  {
    // The program still takes hand-overs after the box.
    const size_t before = app->Documents().size();
    EXPECT_EQ(HandOver(Work("faulting/curved.f2d")), 0);
    EXPECT_TRUE(DayWaitFor([&] { return app->Documents().size() == before + 1; }));
  }
  Document* thrustDoc = DocumentNamed("thrust.xml");
  auto* cf = dynamic_cast<CLB_Frame*>(thrustDoc->FirstFrame());
  ASSERT_TRUE(cf);
  main->ActivateFrame(cf);
  DaySettle(100);
  CLB_GridIn* in = cf->InputSheet();
  in->SelectTab(in->SheetOfPage(2));
  DaySettle();
  ASSERT_EQ(in->QuickGetText(0, 3), "Friction");
  DayTypeIntoCell(in, 1, 3, QStringLiteral("0.55"));
  EXPECT_DOUBLE_EQ(cf->GetModel()->receiver.friction, 0.55);
  EXPECT_TRUE(thrustDoc->IsModified());
  // The folder's mode stops every user but the superuser; for it the file's
  // place is taken by a folder, which no file replaces.
  const bool superuser = geteuid() == 0;
  if (superuser) {
    fs::permissions(Path("ro"), fs::perms::owner_all, fs::perm_options::add);
    fs::permissions(fs::path(thrust).parent_path(), fs::perms::owner_all, fs::perm_options::add);
    fs::rename(thrust, thrust + ".kept");
    fs::create_directories(fs::path(thrust) / "in_the_way");
  }
  boxes.Expect("thrust.xml");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(DayWaitFor([&] { return boxes.AllAnswered(); }));
  EXPECT_TRUE(thrustDoc->IsModified());
  if (superuser) {
    EXPECT_TRUE(fs::is_directory(fs::path(thrust) / "in_the_way"));
    fs::remove_all(thrust);
    fs::rename(thrust + ".kept", thrust);
  }
  EXPECT_EQ(DayReadText(thrust), thrustBytes);

  // core.lm3 handed over again: its tab comes to the front, no second copy.
  const size_t open = app->Documents().size();
  EXPECT_EQ(HandOver(Path("work/ct/core.lm3")), 0);
  EXPECT_TRUE(DayWaitFor([&] {
    return main->ActiveDocument() && main->ActiveDocument() == DocumentNamed("core.lm3");
  }));
  EXPECT_EQ(app->Documents().size(), open);

  // One computation at a time: the wave run stepping in its tab is stopped
  // first with the status bar's Stop, which ends its ticks too.
  ASSERT_TRUE(DayWaitFor(
      [&] {
        BackgroundJob::Stop();
        return !BackgroundJob::Running() && !opt->TimerRunning();
      },
      60000));

  // A fit on the worker in the catalogue's tab, and that tab closed under
  // it: the question; No keeps both, Yes stops the fit, then no job and no
  // read-out remain and the document is gone.
  Document* catalogue = DocumentNamed("japan_ne_1990_2007.eqt");
  ASSERT_TRUE(catalogue);
  platform::MdiChildFrame* cat = catalogue->FirstFrame();
  // Its tab in front as the user clicks it, once the window system has
  // settled the activation the hand-overs asked for.
  ASSERT_TRUE(DayWaitFor(
      [&] {
        main->ActivateFrame(cat);
        DaySettle(100);
        return main->ActiveDocument() == catalogue;
      },
      5000));
  {
    FileDialogRecorder dialogs;
    // The control file is not opened in an editor of the desktop.
    platform::Shell::SetOpenHookForTests([](const std::string&) { return true; });
    const std::string etas = Path("etas");
    dialogs.Answer(etas);
    const bool ran = main->ExecuteCommand(ID_EQ_GO + 0);
    ASSERT_FALSE(DayReadText(etas + "/ETAS_in.txt").empty())
        << "ran " << ran << ", asked " << dialogs.requests.size() << ", job "
        << BackgroundJob::What() << ", status " << main->StatusText(0) << ", active "
        << (main->ActiveDocument() ? main->ActiveDocument()->GetTitle() : "none");
    dialogs.Answer(etas + "/ETAS_in.txt");
    main->Action(ID_EQ_GO + 1)->trigger();
    platform::Shell::SetOpenHookForTests(nullptr);
  }
  ASSERT_TRUE(BackgroundJob::Running());
  DaySettle(500);
  auto* readout = main->findChild<QLabel*>(QStringLiteral("JobProgress"));
  ASSERT_TRUE(readout);
  EXPECT_FALSE(readout->text().isEmpty());
  // The question is asked while the tab still shows.
  boxes.Expect(BackgroundJob::kStopAndClose, QMessageBox::No);
  EXPECT_FALSE(cat->close());
  EXPECT_TRUE(boxes.AllAnswered());
  EXPECT_TRUE(BackgroundJob::Running());
  EXPECT_TRUE(DocumentNamed("japan_ne_1990_2007.eqt"));
  boxes.Expect(BackgroundJob::kStopAndClose, QMessageBox::Yes);
  EXPECT_TRUE(cat->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  DaySettle(200);
  EXPECT_TRUE(boxes.AllAnswered());
  EXPECT_FALSE(BackgroundJob::Running());
  EXPECT_TRUE(readout->text().isEmpty());
  EXPECT_FALSE(DocumentNamed("japan_ne_1990_2007.eqt"));
  DaySettle(500);  // the wave run's timer goes on meanwhile

  // Iterations of the tomography sample on the worker, and its tab closed
  // under them: the same question; Yes ends them before the tab goes.
  Document* tomo = DocumentNamed("crosshole.msd");
  ASSERT_TRUE(tomo);
  auto* tf = dynamic_cast<CTomo2DFrame*>(tomo->FirstFrame());
  ASSERT_TRUE(tf && tf->Sheet());
  main->ActivateFrame(tf);
  DaySettle(100);
  tf->Sheet()->SetCellText(1, 20, "N=100000");
  tf->Sheet()->OnCellTypeNotify(0, 2, 21, 3, 0);
  ASSERT_TRUE(BackgroundJob::Running());
  DaySettle(300);
  EXPECT_FALSE(readout->text().isEmpty());
  boxes.Expect(BackgroundJob::kStopAndClose, QMessageBox::Yes);
  EXPECT_TRUE(tf->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  DaySettle(200);
  EXPECT_TRUE(boxes.AllAnswered());
  EXPECT_FALSE(BackgroundJob::Running());
  EXPECT_TRUE(readout->text().isEmpty());
  EXPECT_FALSE(DocumentNamed("crosshole.msd"));

  // The evening: the document the program closes first handed over once
  // more (its tab in front), then the main window closed with thrust.xml
  // unsaved, No (and No to any other document the day changed): the window
  // in front goes while others are shown.
  // The wave run goes on again on its timer.
  opt->OnCellTypeNotify(kGridButton, 0, 1, kGridButtonUp, 0);
  ASSERT_TRUE(BackgroundJob::Wait(60000));
  EXPECT_TRUE(opt->TimerRunning());
  Document* first = app->Documents().front();
  EXPECT_EQ(HandOver(first->GetPathName()), 0);
  EXPECT_TRUE(DayWaitFor([&] { return main->ActiveDocument() == first; }));
  boxes.Expect("Save changes to thrust.xml?", QMessageBox::No);
  boxes.Allow("Save changes to ", QMessageBox::No);
  EXPECT_TRUE(main->close());
  EXPECT_TRUE(boxes.AllAnswered());
  EXPECT_TRUE(app->Documents().empty());
  EXPECT_EQ(DayReadText(thrust), thrustBytes);
  for (const std::string& t : boxes.unexpected) ADD_FAILURE() << "a box no step expected: " << t;
}

}  // namespace
