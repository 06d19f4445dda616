#pragma once
// The one seam for diagnostics of model code: levels, a sink that writes to
// standard error by default, and a recorder that tests install to see what a
// reader or solver reported. Messages the user must see still go through
// MessageBox; this is for the developer's and the log's eyes.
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

}  // namespace platform
