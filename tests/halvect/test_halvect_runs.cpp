// The Green-function window's long runs as a user watches them, on copies of
// the samples: the FK run and the CAP inversion go on while the window
// answers (a 10 ms timer of the window's thread keeps firing), the progress
// line moves at least once a second, Stop ends the run within a second, and
// the status box and the progress line name the same ending; a mother's
// Stop ends the child programs she started.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>

#include "halvect/Halvect.h"
#include "halvect/ui/HalvectDlg.h"
#include "tests/screenshot.h"
#include "tests/window_answers.h"

namespace fs = std::filesystem;

namespace {

void EnsureQt() {
  static int argc = 1;
  static char name[] = "test_halvect";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

struct SampleCopy {
  fs::path dir;
  explicit SampleCopy(const char* folder) {
    dir = fs::temp_directory_path() /
          ("lv_halvect_runs_" + std::string(folder) + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::copy(fs::path(LV_SAMPLES) / "halvect" / folder, dir, fs::copy_options::recursive);
  }
  ~SampleCopy() { fs::remove_all(dir); }
};

// Handles the events for at most `ms` or until `until` holds; records the
// longest gap between two ticks of a 10 ms timer and, at every tick, calls
// `each`.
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

QPushButton* Button(QWidget& w, const QString& text) {
  for (QPushButton* b : w.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// The window as the user fills it: input file, depths, distances.
void Fill(CHalvectDlg& dlg, const fs::path& input, const QString& depths, const QString& dist) {
  dlg.findChild<QLineEdit*>(QStringLiteral("input"))->setText(QString::fromStdString(input));
  dlg.findChild<QLineEdit*>(QStringLiteral("depth"))->setText(depths);
  if (!dist.isEmpty()) dlg.findChild<QLineEdit*>(QStringLiteral("distance"))->setText(dist);
}

// Watches a started run until its progress line has moved `moves` times
// (each change at most a second after the one before), then clicks Stop and
// expects the run to end within a second, its status naming how.
void WatchThenStop(CHalvectDlg& dlg, int moves, const char* shot) {
  QPushButton* stop = Button(dlg, QStringLiteral("Stop"));
  ASSERT_TRUE(stop);
  Watch w;
  QString last;
  int changes = 0;
  QElapsedTimer sinceChange;
  sinceChange.start();
  qint64 longestStill = 0;
  w.Run(
      20000, [&] { return changes >= moves || !dlg.Busy(); },
      [&] {
        const QString now = dlg.ProgressText();
        if (now != last) {
          if (!last.isEmpty()) {
            ++changes;
            longestStill = std::max(longestStill, sinceChange.elapsed());
          }
          last = now;
          sinceChange.restart();
        }
      });
  ASSERT_TRUE(dlg.Busy()) << "the run ended before Stop: " << dlg.StatusText().toStdString();
  EXPECT_GE(changes, moves) << last.toStdString();
  EXPECT_LT(longestStill, 1000) << "the progress line stood still";
  EXPECT_WINDOW_ANSWERS(w.longestGap);
  EXPECT_TRUE(stop->isEnabled());
  EXPECT_FALSE(Button(dlg, QStringLiteral("Run.."))->isEnabled());
  EXPECT_TRUE(lv_test::Screenshot(shot, &dlg, false));
  QElapsedTimer clock;
  clock.start();
  stop->click();
  Watch after;
  after.Run(
      5000, [&] { return !dlg.Busy(); }, [] {});
  EXPECT_LT(clock.elapsed(), 1000) << "Stop took too long";
  EXPECT_WINDOW_ANSWERS(after.longestGap);
  EXPECT_FALSE(dlg.Busy());
  EXPECT_TRUE(dlg.StatusText().contains(QStringLiteral("Stopped by the user")))
      << dlg.StatusText().toStdString();
  EXPECT_EQ(dlg.ProgressText(), QStringLiteral("Stopped by the user"));
  EXPECT_FALSE(stop->isEnabled());
  EXPECT_TRUE(Button(dlg, QStringLiteral("Run.."))->isEnabled());
  EXPECT_TRUE(dlg.isVisible()) << "a stopped run keeps the window for its reader";
}

}  // namespace

// One depth over many distances: the run's read-out names what it computes
// and how far it got, Stop leaves no Green-function set of the run.
TEST(HalvectRuns, FkRunAnswersShowsProgressAndStops) {
  WindowAnswerLineMs();  // the idle timer, measured before the run
  EnsureQt();
  SampleCopy s("fk");
  CHalvectDlg dlg(HalvectParams{}, false);
  dlg.show();
  Fill(dlg, s.dir / "FK_inp_dt0100ms.txt", QStringLiteral("10"), QStringLiteral("R=5,300,1"));
  QElapsedTimer clock;
  clock.start();
  Button(dlg, QStringLiteral("Run.."))->click();
  EXPECT_WINDOW_ANSWERS(clock.elapsed());
  EXPECT_FALSE(dlg.StatusText().contains(QStringLiteral("In calculation")));
  WatchThenStop(dlg, 3, "halvect_fk_running");
  EXPECT_TRUE(dlg.StatusText().contains(QStringLiteral("no Green-function set")));
  int sets = 0;
  for (const auto& e : fs::directory_iterator(s.dir / "GreenFun_dt0100ms"))
    sets += e.path().extension() == ".sacs";
  EXPECT_EQ(sets, 0);
}

// The CAP sample without its Green functions: the inversion computes them
// first (the read-out says so); run to its end, the status box and the
// progress line agree; stopped at once, it says it was stopped.
TEST(HalvectRuns, CapInversionAnswersAndNamesItsEnd) {
  WindowAnswerLineMs();  // the idle timer, measured before the run
  EnsureQt();
  for (bool stopAtOnce : {false, true}) {
    SampleCopy s("cap");
    fs::remove_all(s.dir / "GreenFun_dt0100ms");
    CHalvectDlg dlg(HalvectParams{}, false);
    dlg.show();
    Fill(dlg, s.dir / "CAP_inp_0100.txt", QString(), QString());
    Button(dlg, QStringLiteral("Run.."))->click();
    if (stopAtOnce) {
      Watch w;
      w.Run(
          2000, [&] { return dlg.Busy(); }, [] {});
      ASSERT_TRUE(dlg.Busy());
      Button(dlg, QStringLiteral("Stop"))->click();
      QElapsedTimer clock;
      clock.start();
      w.Run(
          5000, [&] { return !dlg.Busy(); }, [] {});
      EXPECT_LT(clock.elapsed(), 1000);
      EXPECT_TRUE(dlg.StatusText().startsWith(QStringLiteral("Stopped by the user")))
          << dlg.StatusText().toStdString();
      EXPECT_EQ(dlg.ProgressText(), QStringLiteral("Stopped by the user"));
      EXPECT_FALSE(fs::exists(s.dir / "CAP_out_HS1000.txt"));
      continue;
    }
    Watch w;
    QString seen;
    w.Run(
        60000, [&] { return !seen.isEmpty() && !dlg.Busy(); },
        [&] {
          const QString now = dlg.ProgressText();
          if (dlg.Busy() && now.startsWith(QStringLiteral("CAP inversion"))) seen = now;
        });
    EXPECT_WINDOW_ANSWERS(w.longestGap);
    EXPECT_FALSE(dlg.Busy());
    EXPECT_FALSE(seen.isEmpty()) << "no read-out of the inversion was shown";
    EXPECT_TRUE(dlg.StatusText().startsWith(QStringLiteral("Ended!")))
        << dlg.StatusText().toStdString();
    EXPECT_TRUE(dlg.StatusText().contains(QStringLiteral("FM ")));
    EXPECT_EQ(dlg.ProgressText(), QStringLiteral("Ended!"));
    EXPECT_TRUE(lv_test::Screenshot("halvect_cap_done", &dlg, false));
  }
}

// Two depths make the window the mother of two child programs: her progress
// line counts the depths and shows each child's read-out, her Stop ends both
// children at once and nothing is joined.
TEST(HalvectRuns, MotherStopEndsHerChildren) {
  WindowAnswerLineMs();  // the idle timer, measured before the run
  EnsureQt();
  CHalvectDlg::SetChildProgram(QStringLiteral(HALVECT_EXE));
  SampleCopy s("fk");
  CHalvectDlg dlg(HalvectParams{}, false);
  dlg.show();
  Fill(dlg, s.dir / "FK_inp_dt0100ms.txt", QStringLiteral("5,10"), QStringLiteral("R=5,300,1"));
  Button(dlg, QStringLiteral("Run.."))->click();
  Watch w;
  w.Run(
      15000,
      [&] {
  WindowAnswerLineMs();  // the idle timer, measured before the run
        const QString p = dlg.ProgressText();
        return p.contains(QStringLiteral("Hs=5.00: Green functions")) &&
               p.contains(QStringLiteral("Hs=10.00: Green functions"));
      },
      [] {});
  EXPECT_WINDOW_ANSWERS(w.longestGap);
  ASSERT_TRUE(dlg.Busy()) << dlg.StatusText().toStdString();
  EXPECT_TRUE(dlg.ProgressText().startsWith(QStringLiteral("0 of 2 depths ended")))
      << dlg.ProgressText().toStdString();
  EXPECT_TRUE(dlg.ProgressText().contains(QStringLiteral("Hs=10.00: Green functions")))
      << dlg.ProgressText().toStdString();
  const QList<QProcess*> children = dlg.findChildren<QProcess*>();
  ASSERT_EQ(children.size(), 2);
  for (QProcess* c : children) EXPECT_EQ(c->state(), QProcess::Running);
  QElapsedTimer clock;
  clock.start();
  Button(dlg, QStringLiteral("Stop"))->click();
  w.Run(
      5000, [&] { return !dlg.Busy(); }, [] {});
  EXPECT_LT(clock.elapsed(), 1000);
  for (QProcess* c : dlg.findChildren<QProcess*>()) EXPECT_EQ(c->state(), QProcess::NotRunning);
  EXPECT_TRUE(
      dlg.StatusText().contains(QStringLiteral("Stopped by the user: 0 of 2 depths were computed")))
      << dlg.StatusText().toStdString();
  EXPECT_FALSE(dlg.StatusText().contains(QStringLiteral("sets joined")));
  EXPECT_EQ(dlg.ProgressText(), QStringLiteral("Stopped by the user"));
  CHalvectDlg::SetChildProgram(QString());
}

// Started on an input (as the map programs and a mother start it), the
// window is seen for a second before the work begins: meanwhile its line
// says so and Stop is offered and cancels the start. A child then ends
// failed, for her mother to count; a window of the user's own keeps its
// buttons for a run of the user's.
TEST(HalvectRuns, StopBeforeTheStartCancelsIt) {
  EnsureQt();
  for (bool child : {false, true}) {
    SCOPED_TRACE(child ? "child" : "own window");
    SampleCopy s("cap");
    const std::string input = (s.dir / "CAP_inp_0100.txt").string();
    CHalvectDlg dlg(ParseHalvectText(input + ";Hs=10.00;R=defined_in_the_INP_file"), child);
    dlg.show();
    QApplication::processEvents();
    QPushButton* stop = Button(dlg, QStringLiteral("Stop"));
    QPushButton* run = Button(dlg, QStringLiteral("Run.."));
    ASSERT_TRUE(stop && run);
    EXPECT_TRUE(dlg.Busy());
    EXPECT_TRUE(stop->isEnabled()) << "Stop is offered before the start";
    EXPECT_EQ(dlg.ProgressText(), QStringLiteral("Starting in a moment"));
    stop->click();
    EXPECT_FALSE(dlg.Busy());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(dlg.StatusText().startsWith(QStringLiteral("Stopped by the user before the start")))
        << dlg.StatusText().toStdString();
    EXPECT_EQ(dlg.ProgressText(), QStringLiteral("Stopped by the user"));
    // The second the start waited for passes: nothing starts.
    Watch w;
    w.Run(
        1500, [] { return false; }, [] {});
    EXPECT_FALSE(dlg.Busy());
    EXPECT_FALSE(fs::exists(s.dir / "CAP_out_HS1000.txt"));
    EXPECT_EQ(dlg.isVisible(), !child);
    if (child)
      EXPECT_EQ(dlg.result(), 1) << "a child stopped before her start counts as failed";
    else
      EXPECT_TRUE(run->isEnabled());
  }
}
