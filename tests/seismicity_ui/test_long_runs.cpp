// The long runs of the analysis program as a user watches them: the
// catalogue sample opened, its space-time ETAS fit started from the "Go.."
// menu goes on while the window answers (a timer of the window's thread
// keeps firing), the status bar's read-out moves at least once a second, the
// Stop button ends the run within a second, and the "ETAS" tab, the status
// text and the run's log name the same ending.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/FileDialog.h"
#include "platform/Shell.h"
#include "platform/ui/BackgroundJob.h"
#include "seismicity/ui/CatalogueDoc.h"
#include "seismicity_ui_test_util.h"
#include "tests/screenshot.h"
#include "tests/window_answers.h"

using namespace platform;

namespace {

const std::string kSample = std::string(LV_SAMPLES) + "/catalogue/japan_ne_1990_2007.eqt";

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string LastLine(const std::string& text) {
  std::string last, line;
  std::istringstream in(text);
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

// The longest wait between two ticks of a 10 ms timer of the window's thread
// while the events are handled for `ms` milliseconds or until `until` holds;
// `each` is called at every tick.
struct Watch {
  qint64 longestGap = 0;
  template <class Until, class Each>
  void Run(int ms, Until until, Each each) {
    QTimer tick;
    tick.setInterval(10);
    QElapsedTimer clock, since;
    clock.start();
    since.start();
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longestGap = std::max(longestGap, since.restart());
      each();
    });
    tick.start();
    while (clock.elapsed() < ms && !until())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    longestGap = std::max(longestGap, since.elapsed());
  }
};

QLabel* Readout(QWidget* main) { return main->findChild<QLabel*>(QStringLiteral("JobProgress")); }
QPushButton* StopButton(QWidget* main) {
  return main->findChild<QPushButton*>(QStringLiteral("JobStop"));
}

}  // namespace

TEST(LongRuns, EtasFitOfTheSampleAnswersShowsProgressStopsAndNamesItsEnd) {
  WindowAnswerLineMs();  // the idle timer, measured before the run
  seismicity_ui_test::EnsureQt();
  seismicity_ui_test::Shell shell("LunavexLongRunTest");
  ASSERT_TRUE(shell.ok);
  CMainFrame& main = *shell.frame;
  main.resize(1024, 768);
  main.show();
  ASSERT_TRUE(shell.app.OpenDocumentFile(kSample));
  QCoreApplication::processEvents();
  auto* frame = dynamic_cast<CCatalogueFrame*>(main.ActiveChild());
  ASSERT_TRUE(frame);

  // "0: Create input file" into a working folder, at the defaults.
  FileDialogRecorder dialogs;
  platform::Shell::SetOpenHookForTests([](const std::string&) { return true; });
  const std::string work = shell.home.dir.path().toStdString() + "/etas";
  dialogs.Answer(work);
  main.Action(ID_EQ_GO + 0)->trigger();
  const std::string control = work + "/ETAS_in.txt";
  ASSERT_FALSE(Slurp(control).empty());

  // "1: ETASx Run" returns at once; the fit goes on.
  dialogs.Answer(control);
  QElapsedTimer clock;
  clock.start();
  main.Action(ID_EQ_GO + 1)->trigger();
  EXPECT_WINDOW_ANSWERS(clock.elapsed());
  ASSERT_TRUE(BackgroundJob::Running());
  // Another command meanwhile is refused with the message.
  main.Action(ID_EQ_GO + 2)->trigger();
  EXPECT_EQ(main.StatusText(0), BackgroundJob::kBusyText);

  // Four seconds of the run: the window's timer keeps firing, the read-out
  // (what the run does, not its clock) moves at least once a second.
  Watch watch;
  std::vector<std::pair<qint64, std::string>> texts;
  QElapsedTimer runClock;
  runClock.start();
  watch.Run(
      4000, [] { return !BackgroundJob::Running(); },
      [&] {
        std::string t = Readout(&main)->text().toStdString();
        t = t.substr(0, t.rfind(" ("));  // without the seconds
        if (texts.empty() || texts.back().second != t) texts.emplace_back(runClock.elapsed(), t);
      });
  ASSERT_TRUE(BackgroundJob::Running()) << "the default fit of the sample ran out in 4 s";
  ASSERT_TRUE(Readout(&main) && StopButton(&main));
  EXPECT_TRUE(Readout(&main)->isVisible());
  EXPECT_TRUE(StopButton(&main)->isVisible());
  EXPECT_TRUE(StopButton(&main)->isEnabled());
  EXPECT_WINDOW_ANSWERS(watch.longestGap);
  for (const auto& t : texts)
    std::printf("%6lld ms  %s\n", static_cast<long long>(t.first), t.second.c_str());
  ASSERT_GE(texts.size(), 4u);
  qint64 still = 0;
  for (std::size_t k = 1; k < texts.size(); ++k)
    still = std::max(still, texts[k].first - texts[k - 1].first);
  still = std::max(still, runClock.elapsed() - texts.back().first);
  EXPECT_LT(still, 1000) << texts.back().second;
  EXPECT_NE(texts.back().second.find("ETASx Run: "), std::string::npos);
  EXPECT_NE(texts.back().second.find("iteration "), std::string::npos);
  std::printf("longest gap of the window's timer %lld ms; read-out: %s\n",
              static_cast<long long>(watch.longestGap), texts.back().second.c_str());
  lv_test::Screenshot("lunavex_etas_running", &main);

  // Stop ends the run within a second; the tab, the status and the log agree.
  clock.restart();
  StopButton(&main)->click();
  Watch stopping;
  stopping.Run(
      5000, [] { return !BackgroundJob::Running(); }, [] {});
  const qint64 stopMs = clock.elapsed();
  EXPECT_FALSE(BackgroundJob::Running());
  EXPECT_LT(stopMs, 1000);
  EXPECT_WINDOW_ANSWERS(stopping.longestGap);
  EXPECT_FALSE(StopButton(&main)->isEnabled());
  EXPECT_TRUE(Readout(&main)->text().isEmpty());
  QCoreApplication::processEvents();
  QTableWidget* tab = frame->TabTable(QStringLiteral("ETAS"));
  ASSERT_TRUE(tab);
  ASSERT_EQ(tab->rowCount(), 12);
  // The parameters shown are the last finished iteration's, or the start
  // values, said to be unfitted.
  const std::string stoppedEnd = tab->item(10, 1)->text().toStdString();
  if (Slurp(work + "/Log.txt").find("Ended iteration 1,") == std::string::npos)
    EXPECT_EQ(stoppedEnd, "Stopped by the user: the start values, not fitted");
  else
    EXPECT_EQ(stoppedEnd.rfind("Stopped by the user: the parameters of iteration ", 0), 0u)
        << stoppedEnd;
  EXPECT_NE(main.StatusText(0).find("Stopped by the user"), std::string::npos)
      << main.StatusText(0);
  EXPECT_EQ(LastLine(Slurp(work + "/Log.txt")).rfind("Stopped by the user in iteration ", 0), 0u);

  // A short run to its end (a coarse grid, one fit): the window answers
  // throughout and the tab's ending is the one the log names.
  std::string text = Slurp(control);
  const std::size_t grid = text.find("401 401 ");
  ASSERT_NE(grid, std::string::npos);
  text.replace(grid, 8, "41 41 ");
  const std::size_t iter = text.find("\n11\n");
  ASSERT_NE(iter, std::string::npos);
  text.replace(iter, 4, "\n2\n");
  std::ofstream(control) << text;
  dialogs.Answer(control);
  main.Action(ID_EQ_GO + 1)->trigger();
  ASSERT_TRUE(BackgroundJob::Running());
  Watch whole;
  whole.Run(
      300000, [] { return !BackgroundJob::Running(); }, [] {});
  ASSERT_FALSE(BackgroundJob::Running());
  QCoreApplication::processEvents();
  EXPECT_WINDOW_ANSWERS(whole.longestGap);
  const std::string end = tab->item(10, 1)->text().toStdString();
  EXPECT_TRUE(end.rfind("Converged", 0) == 0 || end.rfind("Iteration limit", 0) == 0) << end;
  const std::string log = Slurp(work + "/Log.txt");
  const std::string named = end.substr(0, end.find(','));
  EXPECT_NE(log.find("\n" + named + " at iteration "), std::string::npos) << named;
  EXPECT_NE(main.StatusText(0).find("ETASx Run: " + named), std::string::npos)
      << main.StatusText(0);
  EXPECT_EQ(frame->Tabs()->currentWidget(), tab);
  lv_test::Screenshot("lunavex_etas_done", &main);
  platform::Shell::SetOpenHookForTests(nullptr);
  shell.app.CloseAllDocuments();
}
