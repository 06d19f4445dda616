// Questions asked by a job on the worker thread: the window's boxes and
// dialogs cannot open off the window's thread, so the question is logged and
// answered as a closed box (a cancelled dialog) instead of ending the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <string>

#include "platform/FileDialog.h"
#include "platform/JobControl.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/QtSeams.h"

namespace {

QApplication* JobQuestionsQt() {
  static int argc = 1;
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
  return qobject_cast<QApplication*>(QCoreApplication::instance());
}

}  // namespace

TEST(JobQuestions, BoxesAndDialogsOfAJobAreLoggedAndAnsweredAsClosed) {
  ASSERT_NE(JobQuestionsQt(), nullptr);
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::LogRecorder log;
  int yesNo = 0, ok = 0, retry = 0;
  std::string path = "unchanged";
  {
    platform::WaitCursor wait;  // the job's wait cursor stays the window's own
  }
  ASSERT_TRUE(platform::BackgroundJob::Start(
      "Questions",
      [&](platform::JobControl&) {
        platform::WaitCursor wait;
        yesNo = platform::MessageBox::Show("Replace the files?", platform::MB_YESNO);
        ok = platform::MessageBox::Show("To many channels, only 8 will be loaded!");
        retry = platform::MessageBox::Show("Cannot write", platform::MB_RETRYCANCEL);
        path = platform::FileDialog::AskOpen("Specify the associated file of channel table",
                                             "Channel table file(*.ch)|*.ch|");
      },
      [](const platform::JobOutcome&) {}));
  ASSERT_TRUE(platform::BackgroundJob::Wait(10000));
  platform::RemoveWindowSeams();
  EXPECT_EQ(yesNo, platform::IDNO);
  EXPECT_EQ(ok, platform::IDOK);
  EXPECT_EQ(retry, platform::IDCANCEL);
  EXPECT_TRUE(path.empty());
  EXPECT_TRUE(
      log.Contains("Replace the files? (asked during a computation; not shown, answered No)"));
  EXPECT_TRUE(log.Contains("To many channels, only 8 will be loaded! (asked during a computation"));
  EXPECT_TRUE(log.Contains(
      "Specify the associated file of channel table (asked during a computation; not shown, "
      "cancelled)"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  platform::Profile::SetFolderForTests({});
}
