// The desktop tests run on an X display owned by a window manager, as on a
// user's desktop (activation, focus and modal dialogs depend on it): the
// root window names the manager's check window (_NET_SUPPORTING_WM_CHECK),
// and that window names itself the same way. Without an X display the
// desktop tests run offscreen and there is nothing to check.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The standard output of a program run from its argument list; false when it
// cannot run or ends with an error.
bool WmProbe(std::vector<std::string> args, std::string* out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out->append(buf, std::size_t(n));
  close(fds[0]);
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string WmCheckWindow(const std::vector<std::string>& where) {
  std::vector<std::string> args = {"xprop"};
  args.insert(args.end(), where.begin(), where.end());
  args.push_back("_NET_SUPPORTING_WM_CHECK");
  std::string out;
  if (!WmProbe(args, &out)) return "";
  const std::size_t k = out.find("window id # ");
  return k == std::string::npos ? ""
                                : out.substr(k + 12, out.find_first_of(" \n", k + 12) - k - 12);
}

}  // namespace

TEST(WindowManager, OwnsTheScreenOfTheDesktopTests) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display: the desktop tests run offscreen";
  std::string probe;
  ASSERT_TRUE(WmProbe({"xprop", "-root", "-len", "0", "_NET_SUPPORTING_WM_CHECK"}, &probe))
      << "xprop (x11-utils, scripts/setup installs it) cannot read the root window of " << display;
  const std::string check = WmCheckWindow({"-root"});
  ASSERT_FALSE(check.empty()) << "no window manager owns the screen of " << display
                              << " (scripts/test starts openbox on every display)";
  EXPECT_EQ(WmCheckWindow({"-id", check}), check)
      << "the manager's check window does not name itself: a stale property";
}
