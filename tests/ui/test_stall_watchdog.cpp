// The stall watchdog as a test run meets it: a command that holds the
// window's thread is named in the log and fails its test; a command that
// hands its work to the worker, or waits in a dialog, does not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <memory>
#include <regex>
#include <thread>

#include "platform/Log.h"
#include "platform/Profile.h"
#include "platform/ui/Application.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/MainFrame.h"
#include "platform/ui/StallWatchdog.h"

using namespace platform;

namespace {

enum : int { kSleep = 7001, kJob = 7002, kDialog = 7003, kBrief = 7004 };

void EnsureStallQt() {
  static int argc = 1;
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

void SleepOnThread(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A main window with four commands: one sleeps on the window's thread (for
// the time in LV_TEST_SLEEP_MS, 400 ms unless given), one gives the same
// sleep to the worker and waits for it, one waits in a modal dialog, one
// returns at once.
class StallShell : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureStallQt();
    ASSERT_TRUE(dir.isValid());
    Profile::SetFolderForTests(dir.path().toStdString());
    wasMs = StallWatchdog::ThresholdMs();
    app = std::make_unique<Application>();
    main = std::make_unique<MainFrame>();
    main->CreateStatusBar(2);
    const char* env = std::getenv("LV_TEST_SLEEP_MS");
    const int sleepMs = env ? std::atoi(env) : 400;
    main->OnCommand(kSleep, [sleepMs] { SleepOnThread(sleepMs); });
    main->OnCommand(kJob, [sleepMs] {
      BackgroundJob::Start(
          "Sleep", [sleepMs](JobControl&) { SleepOnThread(sleepMs); }, [](const JobOutcome&) {});
    });
    main->OnCommand(kDialog, [this] {
      QDialog d(main.get());
      QTimer::singleShot(1500, &d, &QDialog::reject);
      d.exec();
    });
    main->OnCommand(kBrief, [] {});
    main->SetMainMenu({MenuItem::Popup("&Test", {MenuItem::Command(kSleep, "&Sleep on the window"),
                                                 MenuItem::Command(kJob, "Sleep as a &job"),
                                                 MenuItem::Command(kDialog, "Wait in a &dialog"),
                                                 MenuItem::Command(kBrief, "&Brief")})});
    app->SetMainFrame(main.get());
    main->show();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  }
  void TearDown() override {
    BackgroundJob::Wait(10000);
    main.reset();
    app.reset();
    StallWatchdog::Start(wasMs);  // as the test run had it (0: off)
    Profile::SetFolderForTests({});
  }

  QTemporaryDir dir;
  int wasMs = 0;
  std::unique_ptr<Application> app;
  std::unique_ptr<MainFrame> main;
};

// What a child run of one test of this program gave: its exit code and the
// stall lines of its standard error.
struct ChildRun {
  int exitCode = -1;
  std::vector<std::string> stallLines;
  std::string output;
};

ChildRun RunChild(const std::string& test, const std::string& sleepMs) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LV_STALL_MS"), QStringLiteral("250"));
  env.insert(QStringLiteral("LV_TEST_SLEEP_MS"), QString::fromStdString(sleepMs));
  p.setProcessEnvironment(env);
  p.start(QCoreApplication::applicationFilePath(),
          {QStringLiteral("--gtest_also_run_disabled_tests"),
           QString::fromStdString("--gtest_filter=" + test)});
  ChildRun r;
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  const std::string err = p.readAllStandardError().toStdString();
  r.output = p.readAllStandardOutput().toStdString() + err;
  static const std::regex line("stall: [0-9]+ ms in [^\n]*");
  for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator();
       ++it)
    r.stallLines.push_back(it->str());
  return r;
}

}  // namespace

// Children the test below runs with the watchdog on (LV_STALL_MS=250), as
// the test runner runs every test of a window.
TEST_F(StallShell, DISABLED_SleepingCommand) { main->Action(kSleep)->trigger(); }
TEST_F(StallShell, DISABLED_JobCommand) {
  main->Action(kJob)->trigger();
  EXPECT_TRUE(BackgroundJob::Wait(20000));
}

TEST(StallWatchdog, ACommandSleepingOnTheWindowsThreadIsNamedAndFailsItsTestAJobDoesNot) {
  EnsureStallQt();
  const ChildRun sleeping = RunChild("StallShell.DISABLED_SleepingCommand", "2000");
  EXPECT_NE(sleeping.exitCode, 0) << sleeping.output;
  ASSERT_EQ(sleeping.stallLines.size(), 1u) << sleeping.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(sleeping.stallLines[0], m,
                               std::regex("stall: ([0-9]+) ms in (.*) \\((.*)\\)")))
      << sleeping.stallLines[0];
  EXPECT_GE(std::stol(m[1]), 2000);
  EXPECT_LT(std::stol(m[1]), 4000);
  EXPECT_EQ(m[2].str(), "\"Sleep on the window\"");
  EXPECT_EQ(m[3].str(), "no document");
  EXPECT_NE(sleeping.output.find("stalled"), std::string::npos) << sleeping.output;

  const ChildRun job = RunChild("StallShell.DISABLED_JobCommand", "2000");
  EXPECT_EQ(job.exitCode, 0) << job.output;
  EXPECT_TRUE(job.stallLines.empty()) << job.output;
}

// In the program's own loop every stretch counts, commands or not; a modal
// dialog's loop answers; a stall is logged once, when the window answers
// again, and only when it passes the threshold.
TEST_F(StallShell, StallsInTheLoopAreLoggedOnceWhenTheWindowAnswersAgain) {
  StallWatchdog::Start(250);
  ASSERT_TRUE(StallWatchdog::Watching());
  struct Case {
    const char* what;
    std::function<void()> start;  // runs inside the loop
    const char* named;            // the stall's command; null: no stall
  } cases[] = {
      {"a command from its menu", [this] { main->Action(kSleep)->trigger(); },
       "\"Sleep on the window\""},
      {"a timer's handler", [] { SleepOnThread(400); }, "event "},
      {"a brief command", [this] { main->Action(kBrief)->trigger(); }, nullptr},
      {"a modal dialog of 1.5 s", [this] { main->Action(kDialog)->trigger(); }, nullptr},
      {"a job of 400 ms", [this] { main->Action(kJob)->trigger(); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogRecorder log;
    const size_t before = StallWatchdog::Stalls().size();
    QEventLoop loop;
    QTimer::singleShot(0, c.start);
    QTimer::singleShot(2500, &loop, &QEventLoop::quit);
    loop.exec();
    // The watchdog logs from its own thread.
    for (int i = 0; i < 100 && c.named && !log.Contains("stall:"); ++i) SleepOnThread(10);
    const auto stalls = StallWatchdog::Stalls();
    if (!c.named) {
      EXPECT_EQ(stalls.size(), before);
      EXPECT_FALSE(log.Contains("stall:"));
      continue;
    }
    ASSERT_EQ(stalls.size(), before + 1);
    EXPECT_EQ(stalls.back().command.rfind(c.named, 0), 0u) << stalls.back().command;
    EXPECT_GE(stalls.back().ms, 400);
    EXPECT_LT(stalls.back().ms, 1000);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "stall: " + std::to_string(stalls.back().ms) + " ms in " +
                                         stalls.back().command + " (no document)");
  }
}
