#pragma once
// How program tests time the window while a job runs. A 10 ms timer of the
// window's thread ticks while the events are handled; the longest wait
// between two ticks is what a user would feel. A wait counts as a breach
// only when a user would notice it on a loaded machine: over 250 ms, or
// over ten times the longest gap of the same timer on an idle window
// measured once in the same run (whichever is larger).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>

namespace lv_test {

class WindowWatch {
public:
  qint64 longestGap = 0;

  // Handles the window's events for `ms` milliseconds or until `until()`
  // holds; `each()` is called at every tick.
  template <class Until, class Each>
  void Run(int ms, Until until, Each each) {
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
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

  // The longest gap of the timer on an idle window (measured once, 300 ms,
  // after the events waiting, such as a first paint, were handled).
  static qint64 IdleGap() {
    static qint64 gap = -1;
    if (gap < 0) {
      WindowWatch settle;
      settle.Run(
          200, [] { return false; }, [] {});
      WindowWatch idle;
      idle.Run(
          300, [] { return false; }, [] {});
      gap = idle.longestGap;
    }
    return gap;
  }
  // The wait over which the window counts as not answering.
  static qint64 Line() { return std::max<qint64>(250, 10 * IdleGap()); }

  void ExpectAnswering(const std::string& what) const {
    std::printf("%s: longest gap of the window's timer %lld ms (idle %lld ms)\n", what.c_str(),
                static_cast<long long>(longestGap), static_cast<long long>(IdleGap()));
    EXPECT_LE(longestGap, Line()) << what << ": the window did not answer";
  }
};

// A click (or any command) that must return at once: its time against the
// same line.
inline void ExpectAnswersAtOnce(qint64 ms, const std::string& what) {
  EXPECT_LE(ms, WindowWatch::Line()) << what << " held the window for " << ms << " ms";
}

}  // namespace lv_test
