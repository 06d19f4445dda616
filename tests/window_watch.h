#pragma once
// How program tests time the window while a job runs. A 10 ms timer of the
// window's thread ticks while the events are handled; the longest wait
// between two ticks is what a user would feel. A wait counts as a breach
// only when a user would notice it on a loaded machine (the line of
// tests/window_answers.h).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/window_answers.h"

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

  // The idle control timer's longest gap and the line drawn from it (the
  // one line of every window-answering test, tests/window_answers.h).
  static qint64 IdleGap() { return IdleTimerGapMs(); }
  static qint64 Line() { return WindowAnswerLineMs(); }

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
