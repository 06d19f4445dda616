#pragma once
// Long computations off the window's thread: one job at a time per program
// runs on one worker thread while the window answers. The job and the window
// share a JobControl (progress, Stop); the main window's status bar shows a
// read-out of the progress and a Stop button while the job runs, and the
// job's done callback runs afterwards on the window's thread, where sheets
// and views are updated. A job works on its own copies of the inputs (or on
// a model the window leaves alone meanwhile: commands that would touch it
// are refused with kBusyText). A job belongs to the document it works for
// (the one whose window holds its guard, else the active one when it
// started): closing that document asks, stops and joins the job first.
#include <functional>
#include <string>

#include "platform/JobControl.h"

class QObject;

namespace platform {

class MainFrame;
class Document;

struct JobOutcome {
  bool stopped = false;  // the user's Stop ended the job
  std::string error;     // what a failed job threw; empty otherwise
  // Stop was asked before the done callback, perhaps after the work had
  // ended whole (then `stopped` is false): a chain of jobs ends here.
  bool stopAsked = false;
};

class BackgroundJob {
public:
  using Work = std::function<void(JobControl&)>;
  using Done = std::function<void(const JobOutcome&)>;

  // Starts `work` on the worker thread; `done` follows on the window's
  // thread unless `guard` (a frame, a sheet) was destroyed meanwhile. False,
  // with kBusyText in the status bar, while another job runs.
  static bool Start(const std::string& what, Work work, Done done, QObject* guard = nullptr);
  static bool Running();
  // The running job's name ("" when none runs).
  static std::string What();
  // Asks the running job to stop (it ends at its next look at the flag).
  static void Stop();
  // While a job runs: shows kBusyText in the status bar and returns true.
  static bool Refuse();
  static constexpr const char* kBusyText = "A computation is running: Stop ends it first.";
  // Handles events until the running job has ended and its done callback ran;
  // false when it still runs after timeoutMs.
  static bool Wait(int timeoutMs);
  // Stops the running job and waits for its thread without handling events;
  // its done callback is dropped. For owners that go while their job runs
  // (the program closing, a window destroyed under its run).
  static void Abandon();
  // The document the running job works for (null when none runs or it
  // works for none).
  static const Document* Owner();
  static bool RunsFor(const Document* doc);
  // Before doc (or a part of it) goes: while its job runs, asks kStopAndClose;
  // Yes stops and joins the job (its done callback is dropped) and returns
  // true, No returns false. True at once when no job runs for doc.
  static bool AskToStopFor(const Document* doc);
  // The same for the program's end, whatever document the job works for.
  static bool AskToStopAll();
  static constexpr const char* kStopAndClose =
      "A computation is running for this document: stop it and close?";
  // The read-out's interval in milliseconds.
  static constexpr int kReadoutMs = 200;
  // Puts the read-out and the Stop button into the main window's status bar
  // (the main window does it when it makes its status bar).
  static void AttachTo(MainFrame* main);
  // The read-out's text as shown ("" when no job runs): tests read it.
  static std::string ReadoutText();
  // Does `work` as a job and waits for it on the window's thread: the window
  // repaints and shows the read-out; of the user's input only the Stop
  // button's gets through (nor does a window close meanwhile), or, for work
  // that looks at no Stop (`stoppable` false), all of it waits until the work
  // is done. Files handed over by a second copy of the program wait too.
  // False, with nothing done, off the window's thread, while the program
  // ends, while another job runs or inside a paint: the caller then does the
  // work itself.
  static bool RunHeld(const std::string& what, const Work& work, bool stoppable = true);
};

}  // namespace platform
