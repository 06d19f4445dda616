#pragma once
// The stall watchdog: a thread that sees whether the window's event loop
// turns. The window's thread marks each turn of its loop and each stretch of
// work (an event taken from the loop, a command, a sheet button); when a
// stretch holds the thread longer than the threshold, the watchdog notes which
// command or button was running, and once the window answers again it logs
// one line through the log seam:
//   stall: <ms> ms in <command> (<document>)
// Off unless LV_STALL_MS (milliseconds, > 0) is in the environment: any run of
// a program can turn it on; the test runner does for every test.
//
// Outside every event loop (a test driving the window by hand between its own
// calls to processEvents) only commands and buttons are timed: the test's own
// code is not the window's.
#include <string>
#include <vector>

namespace platform {

class MainFrame;
class Grid;

struct StallRecord {
  long ms = 0;
  std::string command;
  std::string document;
};

class StallWatchdog {
public:
  // Starts watching when LV_STALL_MS names a threshold (once per program).
  static void StartFromEnvironment();
  // Starts (or re-arms) watching with the threshold; thresholdMs <= 0 stops.
  static void Start(int thresholdMs);
  // Ends watching and joins the thread; stalls already seen are logged.
  static void Stop();
  static bool Watching();
  static int ThresholdMs();
  // Every stall logged so far, oldest first.
  static std::vector<StallRecord> Stalls();
  // The line tests fail on: a stall a user notices however loaded the
  // machine is.
  static constexpr long kTestFailMs = 1000;

  // The dispatch seam: while alive, the window's thread runs this command or
  // button. Nests; costs nothing while the watchdog is off.
  class Scope {
  public:
    Scope(const std::string& what, const std::string& document);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    bool active_ = false;
  };
  // The seam's names for a menu command of the main window and for a cell
  // of a sheet: the command's menu text (or its id) and the active document;
  // the cell's text and the document of the sheet's window.
  static std::string CommandName(const MainFrame* main, int id);
  static std::string DocumentOf(const MainFrame* main);
  static std::string CellName(const Grid* grid, int col, long row);
  static std::string DocumentOf(const Grid* grid);
};

}  // namespace platform
