// The 2-D faulting document in the real Lunavex shell: File > New shows the
// demonstration model; File > Open of the sample, Run.. to the end time and
// the events in the event table; MC_Init.. and a two-value t_s sweep giving
// two clock-advance rows; Save to file.., reopening and Restore fm file..
// giving the saved state; a refused file opening with the demonstration
// model; saving an edited model text re-reading the model; the 3-D sample
// opening in its planned-FFT form and running.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/Templates.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "faults/Fault2D.h"
#include "faults/cycle/Fault2DModel.h"
#include "faults/cycle/Fault3D.h"
#include "faults/cycle/Fault3DModel.h"
#include "faults/ui/FaultFrames.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/View.h"
#include "tests/window_answers.h"

namespace {

void FltEnsureQt() {
  static int argc = 1;
  static char name[] = "test_faults_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

std::string FltSourceRoot() {
  return std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string();
}

}  // namespace

class FaultingApp : public ::testing::Test {
protected:
  void SetUp() override {
    FltEnsureQt();
    ASSERT_TRUE(dir.isValid());
    home = dir.path().toStdString();
    platform::Profile::SetFolderForTests(home);
    platform::Profile::SetProgram("Lunave");
    sample = home + "/plain.f2d";
    std::filesystem::copy_file(FltSourceRoot() + "/samples/faulting/plain.f2d", sample);
    app = std::make_unique<CLunaveApp>();
    ASSERT_TRUE(app->RegisterTemplates());
    main = std::make_unique<CMainFrame>(app.get());
    main->SetHandOverTitle("LunavexFltTest" + std::to_string(QCoreApplication::applicationPid()));
    ASSERT_TRUE(main->OnCreate());
    app->SetMainFrame(main.get());
    main->show();
  }
  void TearDown() override {
    if (app) app->CloseAllDocuments();
    main.reset();
    app.reset();
    platform::Profile::SetFolderForTests({});
  }
  CFlt2D_Doc* Open(const std::string& path) {
    platform::Document* d = app->OpenDocumentFile(path);
    auto* doc = dynamic_cast<CFlt2D_Doc*>(d);
    if (!doc) return nullptr;
    frame = nullptr;
    for (platform::View* v : d->GetViews())
      for (QWidget* w = v->Widget(); w && !frame; w = w->parentWidget())
        frame = dynamic_cast<CFltFrameBase*>(w);
    sheet = frame ? frame->GetSheet(1) : nullptr;
    return doc;
  }
  // Pumps events until the run has ended (the sheet idle, no timer).
  bool RunUntilIdle(CFltDocBase* doc, int ms) {
    QElapsedTimer t;
    t.start();
    QZ_Running* r = doc->GetRunning();
    while (t.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (frame->TimerId() == 0 && !r->isRunning) return true;
      if (frame->TimerId() == 0 && r->autoMode > 10) return true;
    }
    return false;
  }
  // Fast settings: up to 50 steps and one year per record, end time in years.
  void FastRun(float endYears) {
    sheet->OnCellEdited(1, 2, "F,S.step=50,1");
    sheet->OnCellEdited(2, 3, "dT<=365");
    sheet->OnCellEdited(1, 3, std::to_string(endYears).c_str());
  }
  QTemporaryDir dir;
  std::string home, sample;
  platform::MessageRecorder messages;
  platform::FileDialogRecorder dialogs;
  std::unique_ptr<CLunaveApp> app;
  std::unique_ptr<CMainFrame> main;
  CFltFrameBase* frame = nullptr;
  CFlt2D_GridFaulting* sheet = nullptr;
};

TEST_F(FaultingApp, NewDocumentShowsTheDemonstrationInItsPages) {
  QZ_TemplateRow* row = QZ_FindTemplateRow(QZ_TemplateId::Faulting2D);
  ASSERT_TRUE(row && row->newDoc);
  platform::DocTemplate* t = nullptr;
  for (const auto& c : app->Templates())
    if (c->ResourceId() == QZ_TemplateId::Faulting2D) t = c.get();
  ASSERT_TRUE(t);
  auto* doc = dynamic_cast<CFlt2D_Doc*>(t->OpenDocumentFile({}, true));
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->Friction());
  EXPECT_EQ(doc->Friction()->n, 100);
  EXPECT_EQ(doc->Friction()->name, "Demo");
  for (platform::View* v : doc->GetViews())
    for (QWidget* w = v->Widget(); w && !frame; w = w->parentWidget())
      frame = dynamic_cast<CFltFrameBase*>(w);
  ASSERT_TRUE(frame);
  const char* titles[3][4] = {{"Model", "Simulate", nullptr, nullptr},
                              {"Y-L | YY(t)", "Output: sheet", nullptr, nullptr},
                              {"Profile", "History", "X-Ys graph", "Hints"}};
  int pages = 0;
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 4 && titles[p][k]; ++k, ++pages)
      EXPECT_EQ(frame->Pane(p)->tabText(k).toStdString(), titles[p][k]);
  EXPECT_EQ(pages, 8);
  EXPECT_EQ(frame->Pane(2)->currentIndex(), 1);
  CFlt2D_GridFaulting* s = frame->GetSheet(0);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->QuickGetText(1, 1), "2:Slowness law");
  EXPECT_EQ(s->QuickGetText(1, 2), "F,S.step=5,1");
  EXPECT_EQ(s->QuickGetText(0, 18), "Run..");
}

TEST_F(FaultingApp, OpenRunFindEventsSweepSaveAndRestore) {
  CFlt2D_Doc* doc = Open(sample);
  ASSERT_TRUE(doc) << (messages.texts.empty() ? "" : messages.texts.back());
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(messages.texts.empty());
  QZ_Fault0_3X* m = doc->Friction();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->name, "plain");
  // Run.. to the end time: the events appear in the event table.
  FastRun(400);
  sheet->Click(0, 18);
  EXPECT_EQ(sheet->QuickGetText(0, 18), "Pause...");
  EXPECT_EQ(frame->TimerId(), 1);
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(RunUntilIdle(doc, 300000));
  std::printf("run to 400 years: %lld ms, %d records\n", static_cast<long long>(clock.restart()),
              static_cast<int>(m->history.size()));
  EXPECT_GE(m->t, 400);
  EXPECT_EQ(sheet->QuickGetText(0, 18), "Run...");
  QZ_MultiVarObj* table = doc->GetTable();
  ASSERT_GE(table->dataRowCount, 3);
  EXPECT_EQ(table->GetColumnVar(0)->name, "Time");
  EXPECT_EQ(table->GetColumnVar(3)->name, "Mw");
  EXPECT_GT(table->Column(3)[0], 0);
  EXPECT_EQ(table->header[0], "Simulated events\n");

  // MC_Init.. builds the reference cycle; then a two-value t_s sweep.
  sheet->Click(0, 22);
  EXPECT_EQ(sheet->QuickGetText(0, 18), "MCi auto...");
  EXPECT_EQ(m->run.stepsPerRecord, 1);
  sheet->OnCellEdited(1, 2, "step=50");  // the test's pace
  ASSERT_TRUE(RunUntilIdle(doc, 300000));
  std::printf("reference cycle: %lld ms\n", static_cast<long long>(clock.restart()));
  EXPECT_EQ(doc->running.autoMode, 0);
  EXPECT_GT(m->Tinter, 10);
  EXPECT_NE(sheet->QuickGetText(2, 22).find("T_="), std::string::npos);
  sheet->QuickSetText(2, 26, "0.5, 0.6, +=0.1");
  sheet->Select(1, 30, "11: t_s sweep");
  sheet->Click(0, 30);
  EXPECT_EQ(doc->running.autoMode, 11);
  ASSERT_TRUE(RunUntilIdle(doc, 300000));
  std::printf("sweep: %lld ms\n", static_cast<long long>(clock.restart()));
  ASSERT_EQ(table->dataRowCount, 2);
  EXPECT_EQ(table->GetColumnVar(0)->name, "ts/Tinter");
  EXPECT_NEAR(table->Column(0)[0], 0.5, 1e-9);
  EXPECT_NEAR(table->Column(0)[1], 0.6, 1e-9);
  EXPECT_EQ(table->GetColumnVar(1)->name, "tf-tp");
  // A stress step of 1 MPa brings the next earthquake forward.
  EXPECT_GT(table->Column(1)[0], 0);
  sheet->Click(0, 18);  // stops the finished sweep
  EXPECT_EQ(doc->running.isRunning, 0);

  // Save to file.., reopen, Restore fm file..: the saved state comes back.
  const std::string sim = home + "/run1.sim";
  dialogs.Answer(sim);
  sheet->Click(2, 18);
  ASSERT_TRUE(std::filesystem::exists(sim));
  ASSERT_TRUE(std::filesystem::exists(sim + ".sol"));
  EXPECT_EQ(std::filesystem::file_size(sim), 16u + 32u * m->n);
  const double tSaved = m->t;
  const std::vector<double> logV = m->logV, slip = m->slip;
  const size_t records = m->history.size();
  app->CloseAllDocuments();
  doc = Open(sample);
  ASSERT_TRUE(doc && sheet);
  m = doc->Friction();
  EXPECT_EQ(m->t, 0);
  dialogs.Answer(sim);
  sheet->Click(2, 19);
  EXPECT_EQ(m->t, tSaved);
  EXPECT_EQ(m->history.size(), records);
  for (int i = 0; i < m->n; ++i) {
    EXPECT_EQ(m->logV[i], logV[i]) << i;
    EXPECT_EQ(m->slip[i], slip[i]) << i;
  }
  // Reset.. returns to time 0.
  sheet->Click(0, 20);
  EXPECT_EQ(m->t, 0);
  EXPECT_TRUE(m->history.empty());
}

TEST_F(FaultingApp, RefusedFileOpensWithMessageAndSavedTextRereadsTheModel) {
  const std::string bad = home + "/broken.f2d";
  {
    std::ifstream in(sample);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    text = text.substr(0, text.find("</b>"));
    std::ofstream(bad) << text;
  }
  CFlt2D_Doc* doc = Open(bad);
  ASSERT_TRUE(doc);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_NE(messages.texts[0].find("not closed"), std::string::npos);
  ASSERT_TRUE(doc->Friction());
  EXPECT_EQ(doc->Friction()->name, "Demo");
  // The whole text, saved from the "Model" page, re-reads the model.
  platform::EditView* edit = nullptr;
  for (platform::View* v : doc->GetViews())
    if ((edit = dynamic_cast<platform::EditView*>(v))) break;
  ASSERT_TRUE(edit);
  std::ifstream in(sample);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t at = text.find("0 100 50");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 8, "0 80 50");
  edit->SetRawText(text);
  ASSERT_TRUE(doc->OnSaveDocument(bad));
  ASSERT_TRUE(doc->Friction());
  EXPECT_EQ(doc->Friction()->n, 80);
  EXPECT_EQ(doc->Friction()->name, "broken");
  EXPECT_EQ(messages.texts.size(), 1u);
}

TEST_F(FaultingApp, ThreeDimensionalSampleOpensAndRunsInThePlannedFftForm) {
  const std::string path = home + "/strike_slip.f3d";
  std::filesystem::copy_file(FltSourceRoot() + "/samples/faulting/strike_slip.f3d", path);
  platform::Document* d = app->OpenDocumentFile(path);
  auto* doc = dynamic_cast<CFlt3D_Doc*>(d);
  ASSERT_TRUE(doc) << (messages.texts.empty() ? "" : messages.texts.back());
  EXPECT_TRUE(messages.texts.empty());
  for (platform::View* v : d->GetViews())
    for (QWidget* w = v->Widget(); w && !frame; w = w->parentWidget())
      frame = dynamic_cast<CFltFrameBase*>(w);
  ASSERT_TRUE(frame);
  sheet = frame->GetSheet(1);
  ASSERT_TRUE(sheet);
  QZ_Fault0_3X* m = doc->Friction();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->n, 32 * 32);
  EXPECT_EQ(m->transferMode, 2);
  // The document's rock and fluids reach the friction model.
  EXPECT_FALSE(doc->rockFluid.rockName.empty());
  ASSERT_TRUE(doc->fault && doc->fault->model);
  EXPECT_EQ(doc->fault->model->rockFluid, &doc->rockFluid);
  FastRun(5);
  sheet->Click(0, 18);
  ASSERT_TRUE(RunUntilIdle(doc, 300000));
  EXPECT_GE(m->t, 5);
  EXPECT_FALSE(m->history.empty());
  for (int i = 0; i < m->n; ++i) ASSERT_TRUE(std::isfinite(m->logV[i])) << i;
}

// A seismic-cycle run goes in short timer steps, and steps that take long
// (the 3-D sample's during an event) go off the window's thread: at the
// samples' own settings the window's thread is never held longer than a
// user notices (a timer of its own keeps firing; tests/window_answers.h) and
// "Pause..." stops the run.
TEST_F(FaultingApp, RunsOfTheSamplesLeaveTheWindowAnswering) {
  WindowAnswerLineMs();  // the idle timer, measured before the run
  for (const char* name : {"plain.f2d", "strike_slip.f3d"}) {
    SCOPED_TRACE(name);
    const std::string path = home + "/run_" + name;
    std::filesystem::copy_file(FltSourceRoot() + "/samples/faulting/" + name, path);
    platform::Document* d = app->OpenDocumentFile(path);
    auto* doc = dynamic_cast<CFltDocBase*>(d);
    ASSERT_TRUE(doc) << (messages.texts.empty() ? "" : messages.texts.back());
    frame = nullptr;
    for (platform::View* v : d->GetViews())
      for (QWidget* w = v->Widget(); w && !frame; w = w->parentWidget())
        frame = dynamic_cast<CFltFrameBase*>(w);
    ASSERT_TRUE(frame);
    sheet = frame->GetSheet(1);
    ASSERT_TRUE(sheet);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    sheet->Click(0, 18);
    ASSERT_EQ(frame->TimerId(), 1);
    QTimer tick;
    tick.setInterval(10);
    QElapsedTimer clock, since;
    qint64 longest = 0;
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longest = std::max(longest, since.restart()); });
    clock.start();
    since.start();
    tick.start();
    while (clock.elapsed() < 3000 && frame->TimerId() != 0)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    tick.stop();
    std::printf("%s: longest wait of the window's timer %lld ms, t = %g years\n", name,
                static_cast<long long>(longest), doc->Friction() ? doc->Friction()->t : -1.0);
    EXPECT_WINDOW_ANSWERS(longest);
    // "Pause..." stops the steps (a step off the window's thread ends first).
    if (frame->TimerId() != 0) sheet->Click(0, 18);
    for (int i = 0; i < 5 || frame->Stepping(); ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(frame->TimerId(), 0);
    EXPECT_FALSE(frame->Stepping());
    app->CloseAllDocuments();
  }
}
