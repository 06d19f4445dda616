#include "platform/ui/BackgroundJob.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>

#include <omp.h>

#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "platform/MessageBox.h"
#include "platform/UrlReader.h"
#include "platform/ui/Application.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/MainFrame.h"

// Qt's end of a thread (its finished signal and wait) goes through locks
// ThreadSanitizer cannot see: the job's end is marked as the hand-over it is.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define LV_TSAN_RELEASE(p) __tsan_release(p)
#define LV_TSAN_ACQUIRE(p) __tsan_acquire(p)
#else
#define LV_TSAN_RELEASE(p) ((void)0)
#define LV_TSAN_ACQUIRE(p) ((void)0)
#endif

namespace platform {

namespace {

MainFrame* Main() {
  Application* app = Application::Instance();
  return app ? app->GetMainFrame() : nullptr;
}

// The width of the job's parallel loops: the OMP_NUM_THREADS the user (or a
// test) set, read as OpenMP reads it (the first number of its list); else
// every processor but one, left to the window's thread, which must answer
// within 100 ms whatever the job does.
int JobThreads() {
  if (const char* env = std::getenv("OMP_NUM_THREADS")) {
    const char* p = env;
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(p, &end, 10);
    if (end != p && errno == 0 && n > 0 && n <= 4096 &&
        (*end == '\0' || *end == ',' || *end == ' ' || *end == '\t'))
      return int(n);
  }
  return std::max(1, omp_get_num_procs() - 1);
}

// The document a job works for: the one whose window holds its guard (a
// frame, a sheet or view in it, a dialog over it), else the one the user
// works in when it starts.
const Document* OwnerOf(QObject* guard) {
  for (QObject* o = guard; o;) {
    if (auto* f = qobject_cast<MdiChildFrame*>(o)) return f->GetActiveDocument();
    auto* w = qobject_cast<QWidget*>(o);
    o = w ? static_cast<QObject*>(w->parentWidget()) : o->parent();
  }
  MainFrame* main = Main();
  return main ? main->ActiveDocument() : nullptr;
}

// The one runner of the program: lives on the window's thread.
class JobHost : public QObject {
public:
  explicit JobHost(QObject* parent) : QObject(parent) {
    // A precise timer: a coarse one may slip by 5 % a tick, and the seconds
    // of the read-out would then stand still for more than a second.
    readout_.setTimerType(Qt::PreciseTimer);
    readout_.setInterval(BackgroundJob::kReadoutMs);
    connect(&readout_, &QTimer::timeout, this, [this] { ShowReadout(); });
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { Abandon(); });
  }
  ~JobHost() override { Abandon(); }

  static JobHost* Get() {
    static QPointer<JobHost> host;
    if (!host && QCoreApplication::instance()) host = new JobHost(QCoreApplication::instance());
    return host;
  }

  bool Running() const { return thread_ != nullptr; }
  const Document* Owner() const { return thread_ ? owner_ : nullptr; }
  const std::string& What() const { return what_; }
  JobControl& Control() { return control_; }

  bool Start(const std::string& what, BackgroundJob::Work work, BackgroundJob::Done done,
             QObject* guard) {
    if (thread_) return false;
    owner_ = OwnerOf(guard);
    control_.Reset();
    outcome_ = JobOutcome();
    what_ = what;
    done_ = std::move(done);
    guard_ = guard;
    hasGuard_ = guard != nullptr;
    clock_.start();
    thread_ = QThread::create([this, work = std::move(work)] {
      MarkLogWorkerThread();  // its messages are its job's, not an open's
      omp_set_num_threads(JobThreads());
      try {
        work(control_);
      } catch (const JobStopped&) {
        outcome_.stopped = true;
      } catch (const std::bad_alloc&) {
        outcome_.error = "not enough memory";
      } catch (const std::exception& e) {
        outcome_.error = e.what();
      } catch (...) {
        outcome_.error = "unknown failure";
      }
      if (control_.StopRequested()) outcome_.stopped = true;
      LV_TSAN_RELEASE(this);
    });
    thread_->setObjectName(QStringLiteral("LongRun"));
    // The end of an abandoned job, queued before it was abandoned, is not
    // taken for the end of the job started after it.
    const unsigned serial = ++serial_;
    connect(
        thread_, &QThread::finished, this,
        [this, serial] {
          if (serial == serial_) Finished();
        },
        Qt::QueuedConnection);
    ShowWidgets(true);
    ShowReadout();
    readout_.start();
    thread_->start();
    return true;
  }

  // Stops the running job and waits for its thread; its done callback is
  // dropped (the program is going).
  void Abandon() {
    if (!thread_) return;
    control_.RequestStop();
    thread_->wait();
    LV_TSAN_ACQUIRE(this);
    delete thread_;
    thread_ = nullptr;
    done_ = nullptr;
    what_.clear();
    owner_ = nullptr;
    readout_.stop();
    ShowWidgets(false);
  }

  std::string Readout() const {
    if (!thread_) return {};
    const long long done = control_.Done(), total = control_.Total();
    std::string s = what_;
    if (total > 0)
      s += StrFormat(": %d %%", int(100.0 * double(std::min(done, total)) / double(total)));
    const std::string text = control_.Text();
    if (!text.empty()) s += (total > 0 ? ", " : ": ") + text;
    s += StrFormat(" (%.0f s)", clock_.elapsed() / 1000.0);
    if (control_.StopRequested()) s += " - stopping";
    return s;
  }

private:
  void ShowReadout() {
    if (label_) label_->setText(QString::fromStdString(Readout()));
  }

public:
  // The read-out and the Stop button in the main window's status bar, made
  // once: they stay in place (the Stop greyed while nothing runs), so that a
  // job's start and end change no layout of the window.
  void Attach(MainFrame* main) {
    if (!main || label_) return;
    QStatusBar* bar = main->statusBar();
    label_ = new QLabel(bar);
    label_->setObjectName(QStringLiteral("JobProgress"));
    label_->setTextFormat(Qt::PlainText);
    // A fixed width: the bar lays the read-out out as wide whatever its text
    // (a long text is cut, the Stop beside it stays in place).
    label_->setFixedWidth(320);
    label_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    stop_ = new QPushButton(QStringLiteral("Stop"), bar);
    stop_->setObjectName(QStringLiteral("JobStop"));
    stop_->setToolTip(QStringLiteral("Stop the running computation"));
    stop_->setFocusPolicy(Qt::NoFocus);
    stop_->setEnabled(false);
    connect(stop_, &QPushButton::clicked, this, [this] {
      control_.RequestStop();
      ShowReadout();
    });
    bar->addPermanentWidget(label_);
    bar->addPermanentWidget(stop_);
  }

private:
  void ShowWidgets(bool on) {
    if (on && !label_) Attach(Main());
    if (stop_) stop_->setEnabled(on);
    if (label_ && !on) label_->clear();
  }

  void Finished() {
    if (!thread_) return;
    thread_->wait();
    LV_TSAN_ACQUIRE(this);
    delete thread_;
    thread_ = nullptr;
    readout_.stop();
    ShowWidgets(false);
    const double seconds = clock_.elapsed() / 1000.0;
    platform::Log(LogLevel::Debug, "%s ended after %.1f s%s%s", what_.c_str(), seconds,
                  outcome_.stopped ? " (stopped)" : "",
                  outcome_.error.empty() ? "" : (": " + outcome_.error).c_str());
    BackgroundJob::Done done = std::move(done_);
    done_ = nullptr;
    JobOutcome outcome = outcome_;
    outcome.stopAsked = outcome.stopped || control_.StopRequested();
    const bool alive = !hasGuard_ || guard_;
    what_.clear();
    owner_ = nullptr;
    if (done && alive) done(outcome);
  }

  QThread* thread_ = nullptr;
  JobControl control_;
  JobOutcome outcome_;
  std::string what_;
  BackgroundJob::Done done_;
  QPointer<QObject> guard_;
  bool hasGuard_ = false;
  const Document* owner_ = nullptr;
  unsigned serial_ = 0;
  QElapsedTimer clock_;
  QTimer readout_;
  QPointer<QLabel> label_;
  QPointer<QPushButton> stop_;
};

}  // namespace

bool BackgroundJob::Start(const std::string& what, Work work, Done done, QObject* guard) {
  JobHost* host = JobHost::Get();
  if (!host) return false;
  if (host->Running()) {
    Refuse();
    return false;
  }
  return host->Start(what, std::move(work), std::move(done), guard);
}

bool BackgroundJob::Running() {
  JobHost* host = JobHost::Get();
  return host && host->Running();
}

std::string BackgroundJob::What() {
  JobHost* host = JobHost::Get();
  return host && host->Running() ? host->What() : std::string();
}

void BackgroundJob::Stop() {
  if (JobHost* host = JobHost::Get())
    if (host->Running()) host->Control().RequestStop();
}

bool BackgroundJob::Refuse() {
  if (!Running()) return false;
  if (MainFrame* main = Main()) main->SetStatusTextLater(0, kBusyText);
  return true;
}

bool BackgroundJob::Wait(int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (Running()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  // The done callback was queued with the thread's end: handled by now.
  QCoreApplication::processEvents();
  return true;
}

void BackgroundJob::Abandon() {
  if (JobHost* host = JobHost::Get()) host->Abandon();
}

const Document* BackgroundJob::Owner() {
  JobHost* host = JobHost::Get();
  return host ? host->Owner() : nullptr;
}

bool BackgroundJob::RunsFor(const Document* doc) { return doc && Running() && Owner() == doc; }

bool BackgroundJob::AskToStopFor(const Document* doc) {
  if (!RunsFor(doc)) return true;
  if (MessageBox::Show(kStopAndClose, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
  Abandon();
  return true;
}

bool BackgroundJob::AskToStopAll() {
  if (!Running()) return true;
  if (MessageBox::Show(kStopAndClose, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
  Abandon();
  return true;
}

void BackgroundJob::AttachTo(MainFrame* main) {
  if (JobHost* host = JobHost::Get()) host->Attach(main);
  // With a Stop to press, a web document read on the window's thread waits
  // for its transfer as a job.
  if (main)
    SetUrlWaitRunner([](const std::string& what, const std::function<void(JobControl&)>& work) {
      return RunHeld(what, work);
    });
}

namespace {

// Lets through, of the user's input, only what goes to the status bar's Stop.
// Input reaches a widget through its window (which hands it on): it is
// looked at where it reaches a widget; a shortcut goes to its action.
class StopOnly : public QObject {
protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Shortcut: return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        return o->isWidgetType() && o->objectName() != QLatin1String("JobStop");
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop: return o->isWidgetType();
      case QEvent::Close:
        if (o->isWidgetType() && e->spontaneous()) {
          e->ignore();
          return true;
        }
        return false;
      default: return false;
    }
  }
};

}  // namespace

bool BackgroundJob::RunHeld(const std::string& what, const Work& work, bool stoppable) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread() || QCoreApplication::closingDown() ||
      Running())
    return false;
  if (qobject_cast<QApplication*>(app))
    for (QWidget* w : QApplication::allWidgets())
      if (w->paintingActive()) return false;
  StopOnly filter;
  if (stoppable) app->installEventFilter(&filter);
  const bool started = Start(
      what, [&work](JobControl& control) { work(control); }, [](const JobOutcome&) {});
  if (!started) {
    if (stoppable) app->removeEventFilter(&filter);
    return false;
  }
  // Socket notifiers wait too: a file handed over by a second copy of the
  // program is taken after the work.
  const QEventLoop::ProcessEventsFlags held =
      stoppable ? QEventLoop::ExcludeSocketNotifiers
                : QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers;
  while (Running()) {
    QCoreApplication::processEvents(held, 20);
    QThread::msleep(1);
  }
  QCoreApplication::processEvents(held);
  if (stoppable) app->removeEventFilter(&filter);
  return true;
}

std::string BackgroundJob::ReadoutText() {
  JobHost* host = JobHost::Get();
  return host ? host->Readout() : std::string();
}

}  // namespace platform
