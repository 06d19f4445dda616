#include "platform/ui/StallWatchdog.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/Document.h"
#include "platform/ui/Grid.h"
#include "platform/ui/MainFrame.h"

namespace platform {
namespace {

long long StallNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct StallRunning {
  std::string what, document;
};

// What the window's thread and the watchdog share; guarded by m.
struct StallShared {
  std::mutex m;
  std::condition_variable cv;
  std::thread thread;
  bool quit = false;
  int thresholdMs = 0;
  // The open stretch of work: since when, its serial, its first command (or
  // the event that opened it).
  long long openNs = 0;
  unsigned long long serial = 0;
  std::string firstWhat, firstDocument;
  const char* eventClass = nullptr;
  int eventType = 0;
  std::vector<StallRunning> scopes;  // innermost last
  // What ran when the watchdog saw the open stretch pass the threshold.
  unsigned long long flagged = 0;
  std::string sampledWhat, sampledDocument;
  std::vector<StallRecord> pending;  // ended, not yet logged
  std::vector<StallRecord> logged;
};

// Never destroyed: scopes and events may come while statics go.
StallShared& StallState() {
  static StallShared* s = new StallShared;
  return *s;
}

// The window's thread only.
std::atomic<bool> g_stallOn{false};
std::thread::id g_stallMain;
bool g_stallOpen = false;  // a stretch is open
int g_stallDepth = 0;      // scopes alive
std::vector<QMetaObject::Connection> g_stallConnections;
bool g_stallCallback = false;
bool g_stallExitHook = false;

bool StallOnWindowThread() { return std::this_thread::get_id() == g_stallMain; }
bool StallInLoop() { return QThread::currentThread()->loopLevel() > 0; }

std::string StallEventText(const char* cls, int type) {
  if (!cls) return "the window's thread";
  const char* name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
  return std::string("event ") + (name ? name : std::to_string(type).c_str()) + " to " + cls;
}

std::string StallActiveDocument() {
  Application* app = Application::Instance();
  MainFrame* main = app ? app->GetMainFrame() : nullptr;
  return main ? StallWatchdog::DocumentOf(main) : std::string("no document");
}

void BeginStallStretch(const char* cls, int type, const std::string& what, const std::string& doc) {
  StallShared& s = StallState();
  std::lock_guard<std::mutex> lock(s.m);
  s.openNs = StallNowNs();
  ++s.serial;
  s.eventClass = cls;
  s.eventType = type;
  s.firstWhat = what;
  s.firstDocument = doc;
  g_stallOpen = true;
}

// The window answers: the open stretch ends; one over the threshold goes to
// the watchdog to be logged.
void EndStallStretch() {
  if (!g_stallOpen) return;
  g_stallOpen = false;
  StallShared& s = StallState();
  const long long now = StallNowNs();
  StallRecord r;
  {
    std::lock_guard<std::mutex> lock(s.m);
    const long long ns = now - s.openNs;
    s.openNs = 0;
    if (s.thresholdMs <= 0 || ns < static_cast<long long>(s.thresholdMs) * 1000000) return;
    r.ms = static_cast<long>(ns / 1000000);
    if (s.flagged == s.serial) {
      r.command = s.sampledWhat;
      r.document = s.sampledDocument;
    } else if (!s.firstWhat.empty()) {
      r.command = s.firstWhat;
      r.document = s.firstDocument;
    } else {
      r.command = StallEventText(s.eventClass, s.eventType);
    }
  }
  if (r.document.empty()) r.document = StallActiveDocument();
  std::lock_guard<std::mutex> lock(s.m);
  s.pending.push_back(std::move(r));
  s.cv.notify_all();
}

// Every event of the window's thread passes here first: taken from a loop,
// it opens a stretch of work (a test's own calls outside every loop do not).
bool OnStallEvent(void** data) {
  if (!g_stallOn.load(std::memory_order_relaxed) || !StallOnWindowThread()) return false;
  if (g_stallOpen) {
    if (!StallState().eventClass && data[0] && data[1]) {
      std::lock_guard<std::mutex> lock(StallState().m);
      StallState().eventClass = static_cast<QObject*>(data[0])->metaObject()->className();
      StallState().eventType = static_cast<QEvent*>(data[1])->type();
    }
    return false;
  }
  if (g_stallDepth == 0 && !StallInLoop()) return false;
  auto* receiver = static_cast<QObject*>(data[0]);
  auto* event = static_cast<QEvent*>(data[1]);
  BeginStallStretch(receiver ? receiver->metaObject()->className() : nullptr,
                    event ? event->type() : 0, {}, {});
  return false;
}

// A turn of the loop: the window answers.
void OnStallLoopTurn(bool blocking) {
  if (!g_stallOn.load(std::memory_order_relaxed) || !StallOnWindowThread()) return;
  EndStallStretch();
  // Work goes on at once unless the loop sleeps: inside a command, or in a
  // loop handling what it woke for.
  if (!blocking && (g_stallDepth > 0 || StallInLoop())) {
    StallShared& s = StallState();
    std::string what, doc;
    {
      std::lock_guard<std::mutex> lock(s.m);
      if (!s.scopes.empty()) what = s.scopes.back().what, doc = s.scopes.back().document;
    }
    BeginStallStretch(nullptr, 0, what, doc);
  }
}

void FlushStalls(std::unique_lock<std::mutex>& lock) {
  StallShared& s = StallState();
  while (!s.pending.empty()) {
    StallRecord r = std::move(s.pending.front());
    s.pending.erase(s.pending.begin());
    s.logged.push_back(r);
    lock.unlock();
    Log(LogLevel::Warning, "stall: %ld ms in %s (%s)", r.ms, r.command.c_str(), r.document.c_str());
    lock.lock();
  }
}

void WatchStalls() {
  // Its lines are the program's diagnostics, not what a file being opened or
  // saved lacks: no open's or save's box takes them.
  MarkLogWorkerThread();
  StallShared& s = StallState();
  std::unique_lock<std::mutex> lock(s.m);
  while (!s.quit) {
    const int tick = std::max(5, std::min(50, s.thresholdMs / 5));
    s.cv.wait_for(lock, std::chrono::milliseconds(tick));
    FlushStalls(lock);
    // The loop has not turned for longer than the threshold: note what runs
    // now, the command the stall belongs to.
    if (s.openNs && s.flagged != s.serial &&
        StallNowNs() - s.openNs > static_cast<long long>(s.thresholdMs) * 1000000) {
      s.flagged = s.serial;
      if (!s.scopes.empty()) {
        s.sampledWhat = s.scopes.back().what;
        s.sampledDocument = s.scopes.back().document;
      } else if (!s.firstWhat.empty()) {
        s.sampledWhat = s.firstWhat;
        s.sampledDocument = s.firstDocument;
      } else {
        s.sampledWhat = StallEventText(s.eventClass, s.eventType);
        s.sampledDocument.clear();
      }
    }
  }
  FlushStalls(lock);
}

}  // namespace

void StallWatchdog::StartFromEnvironment() {
  const char* env = std::getenv("LV_STALL_MS");
  if (!env || !*env) return;
  char* end = nullptr;
  const long ms = std::strtol(env, &end, 10);
  if (end == env || *end || ms <= 0 || ms > 3600000) {
    Log(LogLevel::Warning, "LV_STALL_MS=%s is not a number of milliseconds: no stall watchdog",
        env);
    return;
  }
  Start(static_cast<int>(ms));
}

void StallWatchdog::Start(int thresholdMs) {
  if (thresholdMs <= 0) {
    Stop();
    return;
  }
  auto* dispatcher = QAbstractEventDispatcher::instance(
      QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
  if (!QCoreApplication::instance() || !dispatcher) return;
  StallShared& s = StallState();
  {
    std::lock_guard<std::mutex> lock(s.m);
    s.thresholdMs = thresholdMs;
  }
  if (g_stallOn.load()) return;
  g_stallMain = std::this_thread::get_id();
  g_stallOpen = false;
  g_stallDepth = 0;
  if (!g_stallCallback) {
    QInternal::registerCallback(QInternal::EventNotifyCallback, OnStallEvent);
    g_stallCallback = true;
  }
  g_stallConnections.push_back(QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                                [] { OnStallLoopTurn(true); }));
  g_stallConnections.push_back(QObject::connect(dispatcher, &QAbstractEventDispatcher::awake,
                                                [] { OnStallLoopTurn(false); }));
  {
    std::lock_guard<std::mutex> lock(s.m);
    s.quit = false;
  }
  s.thread = std::thread(WatchStalls);
  g_stallOn.store(true);
  if (!g_stallExitHook) {
    g_stallExitHook = true;
    std::atexit([] { StallWatchdog::Stop(); });
  }
}

void StallWatchdog::Stop() {
  if (!g_stallOn.exchange(false)) return;
  if (StallOnWindowThread()) EndStallStretch();
  for (const auto& c : g_stallConnections) QObject::disconnect(c);
  g_stallConnections.clear();
  if (g_stallCallback) {
    QInternal::unregisterCallback(QInternal::EventNotifyCallback, OnStallEvent);
    g_stallCallback = false;
  }
  StallShared& s = StallState();
  {
    std::lock_guard<std::mutex> lock(s.m);
    s.quit = true;
    s.cv.notify_all();
  }
  if (s.thread.joinable()) s.thread.join();
  std::lock_guard<std::mutex> lock(s.m);
  s.scopes.clear();
  s.openNs = 0;
  g_stallOpen = false;
  g_stallDepth = 0;
}

bool StallWatchdog::Watching() { return g_stallOn.load(); }

int StallWatchdog::ThresholdMs() {
  if (!g_stallOn.load()) return 0;
  std::lock_guard<std::mutex> lock(StallState().m);
  return StallState().thresholdMs;
}

std::vector<StallRecord> StallWatchdog::Stalls() {
  std::lock_guard<std::mutex> lock(StallState().m);
  std::vector<StallRecord> all = StallState().logged;
  all.insert(all.end(), StallState().pending.begin(), StallState().pending.end());
  return all;
}

StallWatchdog::Scope::Scope(const std::string& what, const std::string& document) {
  if (!g_stallOn.load(std::memory_order_relaxed) || !StallOnWindowThread()) return;
  active_ = true;
  ++g_stallDepth;
  StallShared& s = StallState();
  bool open;
  {
    std::lock_guard<std::mutex> lock(s.m);
    s.scopes.push_back({what, document});
    open = g_stallOpen;
    if (open && s.firstWhat.empty()) s.firstWhat = what, s.firstDocument = document;
  }
  if (!open) BeginStallStretch(nullptr, 0, what, document);
}

StallWatchdog::Scope::~Scope() {
  if (!active_) return;
  if (g_stallDepth > 0) --g_stallDepth;  // Stop() may have cleared the count
  {
    std::lock_guard<std::mutex> lock(StallState().m);
    if (!StallState().scopes.empty()) StallState().scopes.pop_back();
  }
  // Inside a loop the stretch ends where the loop turns next.
  if (g_stallDepth == 0 && g_stallOn.load() && !StallInLoop()) EndStallStretch();
}

std::string StallWatchdog::CommandName(const MainFrame* main, int id) {
  if (main)
    for (QAction* a : main->findChildren<QAction*>(Qt::FindDirectChildrenOnly))
      if (a->data().toInt() == id) {
        std::string text = a->text().remove(QLatin1Char('&')).toStdString();
        if (!text.empty()) return "\"" + text + "\"";
      }
  return "command " + std::to_string(id);
}

std::string StallWatchdog::DocumentOf(const MainFrame* main) {
  Document* d = main ? main->ActiveDocument() : nullptr;
  return d ? d->GetTitle() : std::string("no document");
}

std::string StallWatchdog::CellName(const Grid* grid, int col, long row) {
  std::string text = grid ? grid->QuickGetText(col, row) : std::string();
  const std::string at = "(" + std::to_string(col) + "," + std::to_string(row) + ")";
  return text.empty() ? "sheet button " + at : "sheet button \"" + text + "\" " + at;
}

std::string StallWatchdog::DocumentOf(const Grid* grid) {
  for (QObject* o = grid ? grid->parent() : nullptr; o; o = o->parent())
    if (auto* f = qobject_cast<MdiChildFrame*>(o)) {
      Document* d = f->GetActiveDocument();
      return d ? d->GetTitle() : std::string("no document");
    }
  return StallActiveDocument();
}

}  // namespace platform

// For the test programs' stall guard, which finds these by weak references
// (test programs without the window's layer have none).
extern "C" int lv_stall_count() {
  return static_cast<int>(platform::StallWatchdog::Stalls().size());
}

extern "C" long lv_stall_at(int index, char* text, int size) {
  const auto all = platform::StallWatchdog::Stalls();
  if (index < 0 || index >= static_cast<int>(all.size()) || !text || size <= 0) return -1;
  const auto& r = all[static_cast<size_t>(index)];
  std::snprintf(text, static_cast<size_t>(size), "%s (%s)", r.command.c_str(), r.document.c_str());
  return r.ms;
}
