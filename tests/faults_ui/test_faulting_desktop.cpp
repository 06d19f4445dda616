// The "Run.." cell of the Simulate page as a user meets it on a desktop: the
// 2-D and 3-D samples open in the real Lunavex shell, the page comes to the
// front, and a mouse click, a double click, Enter or Space on the cell (which
// spans two rows) starts the run: the button says "Pause...", the time
// read-out of the Status row advances, and the next click pauses the run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "faults/FaultRS.h"
#include "faults/ui/FaultFrames.h"
#include "faults/ui/SpringBlockFrames.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/View.h"
#include "tests/desk_input.h"
#include "tests/window_answers.h"

namespace {

void DeskEnsureQt() {
  static int argc = 1;
  static char name[] = "test_faults_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

std::string DeskSourceRoot() {
  return std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string();
}

enum class Gesture { kClick, kDoubleClick, kEnter, kSpace };

struct RunCellCase {
  const char* sample;
  Gesture gesture;
  const char* name;
};

}  // namespace

class FaultingDesktop : public ::testing::TestWithParam<RunCellCase> {
protected:
  void SetUp() override {
    DeskEnsureQt();
    ASSERT_TRUE(dir.isValid());
    home = dir.path().toStdString();
    platform::Profile::SetFolderForTests(home);
    platform::Profile::SetProgram("Lunave");
    app = std::make_unique<CLunaveApp>();
    ASSERT_TRUE(app->RegisterTemplates());
    main = std::make_unique<CMainFrame>(app.get());
    main->SetHandOverTitle("LunavexFltDesk" + std::to_string(QCoreApplication::applicationPid()));
    ASSERT_TRUE(main->OnCreate());
    app->SetMainFrame(main.get());
    main->resize(1200, 900);
    main->show();
    main->activateWindow();
    ASSERT_TRUE(lv_test::WaitFor([&] { return main->isActiveWindow(); }, 5000) ||
                QApplication::platformName() != "xcb");
  }
  void TearDown() override {
    if (app) app->CloseAllDocuments();
    main.reset();
    app.reset();
    platform::Profile::SetFolderForTests({});
  }
  QTemporaryDir dir;
  std::string home;
  platform::MessageRecorder messages;
  std::unique_ptr<CLunaveApp> app;
  std::unique_ptr<CMainFrame> main;
};

TEST_P(FaultingDesktop, RunCellStartsTheRunAndTheTimeAdvances) {
  const RunCellCase& c = GetParam();
  const std::string path = home + "/" + std::filesystem::path(c.sample).filename().string();
  std::filesystem::copy_file(DeskSourceRoot() + "/" + c.sample, path);
  platform::Document* d = app->OpenDocumentFile(path);
  auto* doc = dynamic_cast<CFltDocBase*>(d);
  ASSERT_TRUE(doc) << (messages.texts.empty() ? "" : messages.texts.back());
  CFltFrameBase* frame = nullptr;
  for (platform::View* v : d->GetViews())
    for (QWidget* w = v->Widget(); w && !frame; w = w->parentWidget())
      frame = dynamic_cast<CFltFrameBase*>(w);
  ASSERT_TRUE(frame);
  // The user brings the Simulate page to the front.
  frame->Pane(0)->setCurrentIndex(1);
  CFlt2D_GridFaulting* sheet = frame->GetSheet(0);
  ASSERT_TRUE(sheet);
  lv_test::Settle(300);
  ASSERT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->QuickGetText(0, 18), "Run..");
  // One model step per record: the read-out moves at every step.
  ASSERT_TRUE(sheet->EditCellAsUser(1, 2, "F,S.step=1,1"));
  const std::string before = sheet->QuickGetText(1, 4);

  QTableView* view = sheet->ViewFor(0, 18);
  ASSERT_TRUE(view);
  const QRect cell = view->visualRect(view->model()->index(18, 0));
  ASSERT_TRUE(cell.isValid());
  // The cell spans rows 18 and 19: the lower half is the same button.
  const QPoint at(cell.center().x(), cell.bottom() - 3);
  ASSERT_TRUE(view->viewport()->rect().contains(at));
  switch (c.gesture) {
    case Gesture::kClick: lv_test::UserClick(view->viewport(), at); break;
    case Gesture::kDoubleClick:
      // The double click starts the run once; it does not start and pause it.
      lv_test::UserDoubleClick(view->viewport(), at);
      break;
    case Gesture::kEnter:
    case Gesture::kSpace:
      // The user moves to the cell from the one below it, then presses the key.
      sheet->GotoCell(0, 20);
      view->setFocus();
      QTest::keyClick(view, Qt::Key_Up);
      ASSERT_EQ(sheet->GetCurrentRow(), 18);
      ASSERT_EQ(sheet->GetCurrentCol(), 0);
      QTest::keyClick(view, c.gesture == Gesture::kEnter ? Qt::Key_Return : Qt::Key_Space);
      break;
  }
  ASSERT_TRUE(lv_test::WaitFor([&] { return sheet->QuickGetText(0, 18) == "Pause..."; }, 2000))
      << "the button shows " << sheet->QuickGetText(0, 18);
  EXPECT_EQ(doc->GetRunning()->isRunning, 1);
  // What the user sees: the time of the Status row moves on.
  ASSERT_TRUE(lv_test::WaitFor([&] { return sheet->QuickGetText(1, 4) != before; }, 10000))
      << "the Status row stays at " << before;
  const std::string first = sheet->QuickGetText(1, 4);
  ASSERT_TRUE(lv_test::WaitFor([&] { return sheet->QuickGetText(1, 4) != first; }, 10000))
      << "the run stopped at " << first;
  // The next click pauses the run.
  lv_test::UserClick(view->viewport(), cell.center());
  ASSERT_TRUE(lv_test::WaitFor([&] { return sheet->QuickGetText(0, 18) == "Run..."; }, 2000))
      << "the button shows " << sheet->QuickGetText(0, 18);
  EXPECT_EQ(doc->GetRunning()->isRunning, 0);
  EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, FaultingDesktop,
    ::testing::Values(
        RunCellCase{"samples/faulting/plain.f2d", Gesture::kClick, "PlainClick"},
        RunCellCase{"samples/faulting/plain.f2d", Gesture::kDoubleClick, "PlainDoubleClick"},
        RunCellCase{"samples/faulting/plain.f2d", Gesture::kEnter, "PlainEnter"},
        RunCellCase{"samples/faulting/plain.f2d", Gesture::kSpace, "PlainSpace"},
        RunCellCase{"samples/faulting/strike_slip.f3d", Gesture::kClick, "StrikeSlipClick"}),
    [](const ::testing::TestParamInfo<RunCellCase>& i) { return std::string(i.param.name); });

// The history page and the spring-block form as a user meets them: after a
// few records of plain.f2d a mouse click on a cell's trace line makes that
// cell the monitor cell (the profile page's marker follows), and in a new
// *.sb1 document a click on "Start" adds the form's 50 events to the plot.
class FaultingDesktopRoads : public FaultingDesktop {};

TEST_F(FaultingDesktopRoads, HistoryClickPicksTheMonitorCellAndStartAddsEvents) {
  const std::string path = home + "/plain.f2d";
  std::filesystem::copy_file(DeskSourceRoot() + "/samples/faulting/plain.f2d", path);
  platform::Document* d = app->OpenDocumentFile(path);
  auto* doc = dynamic_cast<CFltDocBase*>(d);
  ASSERT_TRUE(doc);
  CFltFrameBase* frame = nullptr;
  for (platform::View* v : d->GetViews())
    for (QWidget* w = v->Widget(); w && !frame; w = w->parentWidget())
      frame = dynamic_cast<CFltFrameBase*>(w);
  ASSERT_TRUE(frame);
  QZ_Fault0_3X* m = doc->Friction();
  for (int k = 0; k < 4; ++k) ASSERT_EQ(doc->FaultStep(), 0);
  doc->UpdateAllViews(nullptr, 20);
  auto* hist = dynamic_cast<CFltHistView*>(frame->GetHistoryView(1));
  ASSERT_TRUE(hist);
  lv_test::Settle(300);
  ASSERT_TRUE(hist->isVisible());
  // What the user sees: traces on the page.
  const QImage shown = hist->viewport()->grab().toImage();
  EXPECT_GT(lv_test::PixelsOtherThan(shown, qRgb(255, 255, 255)), 2000);
  // Click just above the line of a cell that lies in the visible part.
  int target = -1;
  QPoint at;
  for (int i = m->nRec - 1; i >= 0 && target < 0; --i) {
    const QPoint p = hist->PageToViewport({hist->m_xMargin + 6000, hist->CellY(*m, i) + 20});
    if (hist->viewport()->rect().adjusted(5, 5, -5, -5).contains(p) &&
        hist->CellAt(hist->CellY(*m, i) + 20) == i && i != m->monitorCell)
      target = i, at = p;
  }
  ASSERT_GE(target, 0);
  lv_test::UserClick(hist->viewport(), at);
  ASSERT_TRUE(lv_test::WaitFor([&] { return m->monitorCell == target; }, 3000))
      << "the monitor cell stays " << m->monitorCell << ", not " << target;

  // File > New "SB model": the form's Start.
  const std::string sb = home + "/chain.sb1";
  { std::ofstream(sb) << "notes\n"; }
  platform::Document* sd = app->OpenDocumentFile(sb);
  auto* sdoc = dynamic_cast<CSB_Doc*>(sd);
  ASSERT_TRUE(sdoc);
  CSB_Frame* sf = nullptr;
  for (platform::View* v : sd->GetViews())
    for (QWidget* w = v->Widget(); w && !sf; w = w->parentWidget())
      sf = dynamic_cast<CSB_Frame*>(w);
  ASSERT_TRUE(sf);
  lv_test::Settle(300);
  ASSERT_TRUE(sf->Form()->start->isVisible());
  const QImage before = sf->LowView()->viewport()->grab().toImage();
  lv_test::UserClick(sf->Form()->start);
  ASSERT_TRUE(lv_test::WaitFor(
      [&] { return sdoc->Model()->events.size() >= 50 && !platform::BackgroundJob::Running(); },
      20000));
  lv_test::Settle(300);
  const QImage after = sf->LowView()->viewport()->grab().toImage();
  EXPECT_GT(lv_test::PixelsOtherThan(after, qRgb(255, 255, 255)),
            lv_test::PixelsOtherThan(before, qRgb(255, 255, 255)) + 200);
}

// "Run.." of the 3-D sample: the click returns at once, the first step
// working off the window's thread with the read-out and Stop in the status
// bar while the window handles its events; the run's steps are those of the
// same model stepped directly (three steps, then steps to the end time);
// "Pause..." and the status bar's Stop end a run during its first steps
// after the step in hand, which is booked (the Status row shows its time).
TEST_F(FaultingDesktopRoads, ThreeDimensionalRunAnswersAtOnceStepsAsTheModelAndStops) {
  WindowAnswerLineMs();  // the idle timer, measured before the run
  auto open = [&](const std::string& name, CFltFrameBase** frame) -> CFltDocBase* {
    const std::string path = home + "/" + name;
    std::filesystem::copy_file(DeskSourceRoot() + "/samples/faulting/strike_slip.f3d", path);
    platform::Document* d = app->OpenDocumentFile(path);
    *frame = nullptr;
    if (d)
      for (platform::View* v : d->GetViews())
        for (QWidget* w = v->Widget(); w && !*frame; w = w->parentWidget())
          *frame = dynamic_cast<CFltFrameBase*>(w);
    return dynamic_cast<CFltDocBase*>(d);
  };
  // Records of 1500 model steps (about a second on this sample), none cut
  // short by the record interval.
  const char* pace = "F,S.step=1500,1";
  const char* interval = "dT<=365000";
  CFltFrameBase* frame = nullptr;
  CFltDocBase* doc = open("strike_slip.f3d", &frame);
  ASSERT_TRUE(doc && frame) << (messages.texts.empty() ? "" : messages.texts.back());
  frame->Pane(0)->setCurrentIndex(1);
  CFlt2D_GridFaulting* sheet = frame->GetSheet(0);
  ASSERT_TRUE(sheet);
  lv_test::Settle(300);
  ASSERT_TRUE(sheet->EditCellAsUser(1, 2, pace));
  ASSERT_TRUE(sheet->EditCellAsUser(2, 3, interval));
  ASSERT_TRUE(sheet->EditCellAsUser(1, 3, "1"));
  QZ_Fault0_3X* m = doc->Friction();
  QZ_Running* r = doc->GetRunning();
  ASSERT_TRUE(m && r);
  EXPECT_EQ(m->run.stepsPerRecord, 1500);
  // The user goes back to the run cell.
  QPoint at;
  QTableView* view = nullptr;
  auto toRunCell = [&] {
    sheet->GotoCell(0, 18);
    lv_test::Settle(200);
    view = lv_test::ViewShowingCell(sheet, 0, 18, &at);
  };
  toRunCell();
  ASSERT_TRUE(view);
  auto* stop = main->statusBar()->findChild<QPushButton*>("JobStop");
  ASSERT_TRUE(stop);

  // The window's own timer, and what it saw of the first step.
  QTimer tick;
  tick.setInterval(10);
  QElapsedTimer since;
  qint64 longest = 0;
  int ticksInFirstStep = 0;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, since.restart());
    if (sheet->FirstSteps() == 3 && frame->Stepping()) ++ticksInFirstStep;
  });
  const int before = r->stepCount;
  QElapsedTimer clock;
  clock.start();
  QPoint inWindow;
  QTest::mouseClick(lv_test::WindowOf(view->viewport(), at, &inWindow), Qt::LeftButton, {},
                    inWindow);
  const qint64 clickMs = clock.elapsed();
  // The click came back with the first step still to end.
  EXPECT_EQ(sheet->QuickGetText(0, 18), "Pause...");
  EXPECT_TRUE(frame->Stepping());
  // (No step has ended: the window's own count of first steps still to go;
  // the model's step counter is the worker's while the step runs.)
  EXPECT_EQ(sheet->FirstSteps(), 3);
  EXPECT_EQ(platform::BackgroundJob::ReadoutText().rfind("Seismic cycle", 0), 0u)
      << platform::BackgroundJob::ReadoutText();
  EXPECT_TRUE(stop->isEnabled());
  since.start();
  tick.start();
  // A cell typed meanwhile keeps its text and the model its setting.
  ASSERT_TRUE(sheet->EditCellAsUser(1, 2, "F,S.step=7,1"));
  EXPECT_EQ(sheet->QuickGetText(1, 2), pace);
  EXPECT_EQ(main->StatusText(0), platform::BackgroundJob::kBusyText);
  EXPECT_EQ(m->run.stepsPerRecord, 1500);
  ASSERT_TRUE(lv_test::WaitFor([&] { return sheet->FirstSteps() < 3; }, 60000));
  const qint64 firstMs = clock.elapsed();
  ASSERT_TRUE(lv_test::WaitFor([&] { return frame->TimerId() == 0 && !r->isRunning; }, 120000))
      << "the run stands at " << m->t << " years";
  tick.stop();
  std::printf("click %lld ms, first step %lld ms, run %lld ms, %d records, longest wait %lld ms\n",
              static_cast<long long>(clickMs), static_cast<long long>(firstMs),
              static_cast<long long>(clock.elapsed()), r->stepCount - before,
              static_cast<long long>(longest));
  EXPECT_WINDOW_ANSWERS(clickMs);
  EXPECT_GE(ticksInFirstStep, 3);
  EXPECT_WINDOW_ANSWERS(longest);
  EXPECT_EQ(sheet->QuickGetText(0, 18), "Run...");
  EXPECT_GE(m->t, 1);

  // The same model stepped directly: three steps, then steps to the end time.
  CFltFrameBase* frame2 = nullptr;
  CFltDocBase* doc2 = open("direct.f3d", &frame2);
  ASSERT_TRUE(doc2 && frame2);
  CFlt2D_GridFaulting* sheet2 = frame2->GetSheet(0);
  ASSERT_TRUE(sheet2);
  sheet2->OnCellEdited(1, 2, pace);
  sheet2->OnCellEdited(2, 3, interval);
  sheet2->OnCellEdited(1, 3, "1");
  sheet2->ApplyRunningPage();
  QZ_Fault0_3X* m2 = doc2->Friction();
  for (int k = 0; k < 3; ++k) ASSERT_EQ(doc2->FaultStep(), 0);
  do ASSERT_EQ(doc2->FaultStep(), 0);
  while (m2->t < m2->run.endTime);
  EXPECT_EQ(doc2->GetRunning()->stepCount, r->stepCount - before);
  EXPECT_EQ(m2->t, m->t);
  EXPECT_EQ(m2->history.size(), m->history.size());
  EXPECT_EQ(m2->logV, m->logV);
  EXPECT_EQ(m2->slip, m->slip);
  EXPECT_EQ(m2->myu, m->myu);
  EXPECT_EQ(m2->sigmaN, m->sigmaN);
  doc2->OnCloseDocument();

  // Pause and the status bar's Stop during the first steps of a run that
  // would go on.
  ASSERT_TRUE(sheet->EditCellAsUser(1, 3, "1e6"));
  toRunCell();
  ASSERT_TRUE(view);
  for (const bool fromStatusBar : {false, true}) {
    SCOPED_TRACE(fromStatusBar ? "Stop" : "Pause...");
    const int steps = r->stepCount;
    const std::string shown = sheet->QuickGetText(1, 4);
    QTest::mouseClick(lv_test::WindowOf(view->viewport(), at, &inWindow), Qt::LeftButton, {},
                      inWindow);
    ASSERT_TRUE(frame->Stepping());
    ASSERT_EQ(sheet->FirstSteps(), 3);
    QTest::qWait(QTest::mouseDoubleClickInterval + 50);
    if (fromStatusBar) {
      lv_test::UserClick(stop);
    } else {
      lv_test::UserClick(view->viewport(), at);
      EXPECT_EQ(sheet->QuickGetText(0, 18), "Run...");
    }
    ASSERT_TRUE(lv_test::WaitFor(
        [&] { return !frame->Stepping() && !platform::BackgroundJob::Running(); }, 60000));
    lv_test::Settle(500);
    EXPECT_FALSE(platform::BackgroundJob::Running());
    EXPECT_EQ(frame->TimerId(), 0);
    EXPECT_EQ(r->isRunning, 0);
    EXPECT_EQ(sheet->QuickGetText(0, 18), "Run...");
    EXPECT_EQ(r->stepCount, steps + 1);
    EXPECT_NE(sheet->QuickGetText(1, 4), shown);
    EXPECT_EQ(main->StatusText(0).find("Seismic cycle: stopped by the user at") == 0, fromStatusBar)
        << main->StatusText(0);
  }
  EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
}
