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

bool LogRecorder::Contains(const std::string& part) const {
  for (const auto& e : entries_)
    if (e.text.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace platform
