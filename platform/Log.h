#pragma once
// The one seam for diagnostics of model code: levels, a sink that writes to
// standard error by default, and a recorder that tests install to see what a
// reader or solver reported. Messages the user must see still go through
// MessageBox; this is for the developer's and the log's eyes.
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

void Log(LogLevel level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void LogText(LogLevel level, const std::string& text);

// Messages below this level are dropped (default Info; LV_LOG_LEVEL=debug
// in the environment lowers it).
void SetLogLevel(LogLevel level);
LogLevel GetLogLevel();

struct LogEntry {
  LogLevel level;
  std::string text;
};

// While alive, every message (whatever the level) is recorded here instead of
// being written out. Recorders nest; the newest receives.
class LogRecorder {
public:
  LogRecorder();
  ~LogRecorder();
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  const std::vector<LogEntry>& Entries() const { return entries_; }
  // True when some recorded message contains the text.
  bool Contains(const std::string& part) const;
  void Clear() { entries_.clear(); }

private:
  friend void LogText(LogLevel, const std::string&);
  std::vector<LogEntry> entries_;
  LogRecorder* previous_ = nullptr;
};

// While alive, the warnings and errors logged by readers and writers (on
// this thread, or their parallel loops) are kept as well, so that the shell
// can say in the window what an open or a save lacked or failed on, once:
// the first message box shown meanwhile carries them (TakeCollectedLines),
// and what is left when the open or save ends the shell shows itself.
// Messages from the worker thread (another document's job) are not kept.
// Collectors nest; the newest keeps.
class LogCollector {
public:
  LogCollector();
  ~LogCollector();
  LogCollector(const LogCollector&) = delete;
  LogCollector& operator=(const LogCollector&) = delete;
  // The lines kept and not yet said, taken.
  std::vector<std::string> Take();
  bool HasLines() const;

private:
  friend void LogText(LogLevel, const std::string&);
  friend std::vector<std::string> TakeCollectedLines();
  std::vector<std::string> lines_;
  LogCollector* previous_ = nullptr;
  unsigned long owner_ = 0;
};

// The newest collector's lines, taken (empty without a collector): a box
// shown now says them.
std::vector<std::string> TakeCollectedLines();

// The worker thread marks itself: its messages belong to its own job.
void MarkLogWorkerThread();

// The lines as a box's paragraph: at most `most`, one a line, the rest
// counted ("... and 3 more").
std::string CollectedLinesText(const std::vector<std::string>& lines, std::size_t most = 12);

}  // namespace platform
