#pragma once
// What a long computation shares with the window while it runs on the worker
// thread: its progress (done of total, a short text) and the user's Stop.
// Every member may be called from either thread. Models take a pointer to
// one (null when nobody watches) and look at StopRequested() between blocks
// of work; a model that cannot return early from deep inside a loop throws
// JobStopped, which the runner catches.
#include <atomic>
#include <mutex>
#include <string>

namespace platform {

class JobControl {
public:
  void SetProgress(long long done, long long total) {
    total_.store(total, std::memory_order_relaxed);
    done_.store(done, std::memory_order_relaxed);
  }
  void SetText(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = text;
  }
  long long Done() const { return done_.load(std::memory_order_relaxed); }
  long long Total() const { return total_.load(std::memory_order_relaxed); }
  std::string Text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

  void RequestStop() { stop_.store(true, std::memory_order_relaxed); }
  bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }
  // Throws JobStopped when the user asked to stop.
  void ThrowIfStopped() const;

  void Reset() {
    SetProgress(0, 0);
    SetText({});
    stop_.store(false, std::memory_order_relaxed);
  }

private:
  std::atomic<long long> done_{0}, total_{0};
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::string text_;
};

// Thrown from inside a computation when its Stop was asked for.
struct JobStopped {};

inline void JobControl::ThrowIfStopped() const {
  if (StopRequested()) throw JobStopped{};
}

}  // namespace platform
