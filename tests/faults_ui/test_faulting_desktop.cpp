// The "Run.." cell of the Simulate page as a user meets it on a desktop: the
// 2-D and 3-D samples open in the real Lunavex shell, the page comes to the
// front, and a mouse click, a double click, Enter or Space on the cell (which
// spans two rows) starts the run: the button says "Pause...", the time
// read-out of the Status row advances, and the next click pauses the run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <filesystem>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "faults/ui/FaultFrames.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/View.h"
#include "tests/desk_input.h"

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
