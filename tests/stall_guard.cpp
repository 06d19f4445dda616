// Every test of a window fails when the window's thread stalled for over a
// second inside it (the test runner turns the stall watchdog on with
// LV_STALL_MS): a stall that long is one a user notices on any machine. The
// watchdog keeps the stalls it logged; the guard reads them when each test
// ends, also when the test recorded the log itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" int lv_stall_count() __attribute__((weak));
extern "C" long lv_stall_at(int index, char* text, int size) __attribute__((weak));

namespace {

constexpr long kStallFailMs = 1000;  // platform::StallWatchdog::kTestFailMs

// Tests excepted, each with its reason: a stall that cannot be split off the
// window's thread, or one found and not yet moved off it (each reported).
struct StallException {
  const char* test;  // "Suite.Name"
  const char* reason;
};
const std::vector<StallException> kStallExceptions = {
    // None at present.
};

bool StallExcepted(const std::string& name) {
  for (const StallException& e : kStallExceptions)
    if (name == e.test) return true;
  return false;
}

// Commands a test lists with their reasons (the command sweep's documented
// stalls): their stalls do not fail it.
std::vector<std::string>& ExcusedCommands() {
  static std::vector<std::string> excused;
  return excused;
}

bool StallExcused(const std::string& text) {
  for (const std::string& c : ExcusedCommands())
    if (text.rfind(c, 0) == 0) return true;
  return false;
}

class StallGuard : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    before_ = lv_stall_count ? lv_stall_count() : 0;
  }
  void OnTestEnd(const testing::TestInfo& info) override {
    if (!lv_stall_count || !lv_stall_at) return;
    const std::string name = std::string(info.test_suite_name()) + "." + info.name();
    if (StallExcepted(name)) return;
    const int n = lv_stall_count();
    for (int i = before_; i < n; ++i) {
      char text[512] = {0};
      const long ms = lv_stall_at(i, text, sizeof text);
      // Runs before the result is printed: the failure belongs to this test.
      if (ms >= kStallFailMs && !StallExcused(text))
        ADD_FAILURE() << "the window's thread stalled " << ms << " ms in " << text
                      << " (a stall over " << kStallFailMs << " ms fails every test of a window)";
    }
  }
  int before_ = 0;
};

}  // namespace

extern "C" void lv_stall_guard_excuse(const char* commandPrefix) {
  if (commandPrefix && *commandPrefix) ExcusedCommands().push_back(commandPrefix);
}

namespace {

struct InstallStallGuard {
  InstallStallGuard() { testing::UnitTest::GetInstance()->listeners().Append(new StallGuard); }
};
const InstallStallGuard installTheStallGuard;

}  // namespace
