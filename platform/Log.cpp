/*
 * Sends diagnostic messages through LogText, which offers each one to the newest collector, then
 * to the newest recorder, and prints it to standard error when no recorder is installed and the
 * level allows it. Collectors and recorders form two linked stacks: a constructor pushes, a
 * destructor pops, and previous_ holds the one below. One mutex guards both stacks and what
 * LogText appends to them, while a per-thread mark decides whose messages a collector passes over.
 */
#include "platform/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/StrFormat.h"

namespace platform {
namespace {
std::mutex g_mutex;  // messages may come from OpenMP workers
LogRecorder* g_recorder = nullptr;
LogCollector* g_collector = nullptr;
thread_local bool t_worker = false;

// Each thread has its own copy of the static, so its address tells running threads apart; the
// value stored there is irrelevant.
unsigned long ThisThreadKey() {
  static thread_local const char here = 0;
  return reinterpret_cast<unsigned long>(&here);
}

// An unset or unrecognised value, "Debug" with a capital included, ends as Info. The environment
// is read once, when g_level is initialised.
LogLevel InitialLevel() {
  const char* env = std::getenv("LV_LOG_LEVEL");
  if (env && std::strcmp(env, "debug") == 0) return LogLevel::Debug;
  if (env && std::strcmp(env, "warning") == 0) return LogLevel::Warning;
  if (env && std::strcmp(env, "error") == 0) return LogLevel::Error;
  return LogLevel::Info;
}
LogLevel g_level = InitialLevel();

const char* LevelName(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "";
}
}  // namespace

void SetLogLevel(LogLevel level) { g_level = level; }
LogLevel GetLogLevel() { return g_level; }

void LogText(LogLevel level, const std::string& text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Unmarked threads count as helpers of the collector's owner, so messages from its parallel
  // loops are kept. A marked worker is heard only by a collector it made itself.
  if (g_collector && level >= LogLevel::Warning &&
      (g_collector->owner_ == ThisThreadKey() || !t_worker)) {
    std::vector<std::string>& lines = g_collector->lines_;
    bool seen = false;
    for (const std::string& l : lines) seen = seen || l == text;
    if (!seen) lines.push_back(text);
  }
  // Recording comes before the level test, so a test sees Debug messages even while the level is
  // Error.
  if (g_recorder) {
    g_recorder->entries_.push_back({level, text});
    return;
  }
  if (level < g_level) return;
  std::fprintf(stderr, "lunavex %s: %s\n", LevelName(level), text.c_str());
}

void Log(LogLevel level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = StrFormatV(fmt, ap);
  va_end(ap);
  LogText(level, s);
}

LogRecorder::LogRecorder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  previous_ = g_recorder;
  g_recorder = this;
}

LogRecorder::~LogRecorder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_recorder = previous_;
}

LogCollector::LogCollector() : owner_(ThisThreadKey()) {
  std::lock_guard<std::mutex> lock(g_mutex);
  previous_ = g_collector;
  g_collector = this;
}

LogCollector::~LogCollector() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Collectors end in the reverse order of their making.
  if (g_collector == this) g_collector = previous_;
}

std::vector<std::string> LogCollector::Take() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::string> out;
  out.swap(lines_);
  return out;
}

bool LogCollector::HasLines() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return !lines_.empty();
}

std::vector<std::string> TakeCollectedLines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::string> out;
  if (g_collector && g_collector->owner_ == ThisThreadKey()) out.swap(g_collector->lines_);
  return out;
}

void MarkLogWorkerThread() { t_worker = true; }

std::string CollectedLinesText(const std::vector<std::string>& lines, std::size_t most) {
  std::string out;
  // With 15 lines and a limit of 12, twelve are joined by newlines and "... and 3 more" follows.
  for (std::size_t i = 0; i < lines.size() && i < most; ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  if (lines.size() > most) out += StrFormat("\n... and %zu more", lines.size() - most);
  return out;
}

bool LogRecorder::Contains(const std::string& part) const {
  for (const auto& e : entries_)
    if (e.text.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace platform
