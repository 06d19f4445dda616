#pragma once
// The line a test holds when it times how the window answers (the longest
// gap of a timer of the window's thread while a job runs, a click's answer):
// it fails only on a wait a user notices. That is over 250 ms, or, on a
// machine so loaded that even an idle timer slips, over ten times the longest
// gap of an idle 10 ms control timer measured in the same run (so the line
// is max(250 ms, 10 x that gap); the control timer runs on a thread of its
// own from the test's first ask on). Speed lines belong to
// the benchmarks, not here.
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

// The idle control timer: a 10 ms timer of a thread of its own that waits
// for nothing but the machine, from the first ask to the end of the test
// program; its longest gap so far. Handles no events, so a test may ask at
// any point (a job it started is left alone).
class IdleControlTimer {
public:
  static IdleControlTimer& Get() {
    static IdleControlTimer timer;
    return timer;
  }
  qint64 LongestGapMs() const { return longest_.load(); }
  ~IdleControlTimer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

private:
  IdleControlTimer() {
    // The first 30 ticks before the caller goes on: a gap to start from.
    Tick(30);
    thread_ = std::thread([this] {
      while (!stop_) Tick(1);
    });
  }
  void Tick(int n) {
    for (int i = 0; i < n; ++i) {
      const auto before = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - before)
                            .count();
      if (ms > longest_.load()) longest_ = ms;
    }
  }
  std::atomic<qint64> longest_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

inline qint64 IdleTimerGapMs() { return IdleControlTimer::Get().LongestGapMs(); }

// The longest wait of the window a user does not notice, as the machine is
// now: 250 ms, or ten times the idle control timer's longest gap.
inline qint64 WindowAnswerLineMs() {
  const qint64 line = std::max<qint64>(250, 10 * IdleTimerGapMs());
  static qint64 said = 0;
  if (line != said) {
    said = line;
    std::printf("the window must answer within %lld ms (idle control timer gap %lld ms)\n",
                static_cast<long long>(line), static_cast<long long>(IdleTimerGapMs()));
  }
  return line;
}

// The window waited `ms` at most: within the line.
#define EXPECT_WINDOW_ANSWERS(ms) \
  EXPECT_LE((ms), WindowAnswerLineMs()) << "the window did not answer for " << (ms) << " ms"
