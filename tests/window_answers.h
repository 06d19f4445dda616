#pragma once
// The line a test holds when it times how the window answers (the longest
// gap of a timer of the window's thread while a job runs, a click's answer):
// it fails only on a wait a user notices. That is over 250 ms, or, on a
// machine so loaded that even an idle timer slips, over ten times the longest
// gap of an idle 10 ms timer measured in the same run
// (so the line is max(250 ms, 10 x idle gap)). Speed lines belong to
// the benchmarks, not here.
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

// The longest gap of a 10 ms timer of the window's thread that waits for
// nothing but the machine: 30 sleeps of 10 ms, each gap from the end of one
// to the end of the next. Handles no events, so a test may ask at any point
// (a job it started is left alone); measured once per test program.
inline qint64 IdleTimerGapMs() {
  static const qint64 gap = [] {
    qint64 longest = 0;
    QElapsedTimer since;
    since.start();
    for (int i = 0; i < 30; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      longest = std::max(longest, since.restart());
    }
    return longest;
  }();
  return gap;
}

// The longest wait of the window a user does not notice.
inline qint64 WindowAnswerLineMs() {
  const qint64 line = std::max<qint64>(250, 10 * IdleTimerGapMs());
  static bool said = false;
  if (!said) {
    said = true;
    std::printf("the window must answer within %lld ms (idle timer gap %lld ms)\n",
                static_cast<long long>(line), static_cast<long long>(IdleTimerGapMs()));
  }
  return line;
}

// The window waited `ms` at most: within the line.
#define EXPECT_WINDOW_ANSWERS(ms) \
  EXPECT_LE((ms), WindowAnswerLineMs()) << "the window did not answer for " << (ms) << " ms"
