// The Green-function program's window and its per-depth child processes.
#include "halvect/ui/HalvectDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "core/Tokens.h"
#include "platform/CLocale.h"
#include "platform/JobControl.h"
#include "platform/Shell.h"
#include "platform/ui/BackgroundJob.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
// A child prints its read-out on lines of this start for its mother, who
// shows them on her progress line (not in the status box).
const QString kProgressTag = QStringLiteral("Progress: ");
// Ticks of the read-out (BackgroundJob::kReadoutMs) between a child's lines.
constexpr int kChildReadoutTicks = 5;
// The result of a CAP run that wrote its result with warnings (a minimum on
// the grid's edge, a station left out): neither 0 (clean) nor 1 (failed).
constexpr int kEndedWithWarnings = 2;
// Flushed after each text because a child's output goes into a pipe, where it would otherwise wait
// in the buffer and reach the mother late. The local 8-bit encoding is the one she decodes with.
void Print(const QString& text) {
  std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
  std::fflush(stdout);
}
// Holds the path set by SetChildProgram for the whole process; while it is empty, StartNextChild
// uses the "Halvect" beside the running program.
QString& ChildProgram() {
  static QString path;
  return path;
}
QString StartingText(const std::string& input) {
  return QStringLiteral("Computing %1: the line below shows how far it got, Stop ends it.")
      .arg(Q(input));
}
}  // namespace

// Builds the window and then decides from the parameter text how to begin: wait for the user to
// type depths, start by itself after a second, or, without an input path, just stay open.
CHalvectDlg::CHalvectDlg(const HalvectParams& params, bool child, QWidget* parent)
    : QDialog(parent), params_(params), child_(child) {
  setWindowTitle(QStringLiteral("Halvect"));
  setObjectName(QStringLiteral("HalvectDlg"));
  auto* fkBox = new QGroupBox(QStringLiteral("Make Green functions by F-K method"), this);
  auto* capBox = new QGroupBox(QStringLiteral("Mechanism by CAP method"), this);
  auto* inBox = new QGroupBox(QStringLiteral("Input file"), this);

  skipExisting_ = new QCheckBox(QStringLiteral("Allow to check and skipe existed files"), fkBox);
  closeAfter_ = new QCheckBox(QStringLiteral("Close the window after calculation"), fkBox);
  fkButton_ = new QPushButton(QStringLiteral("FK_inp File..."), fkBox);
  distance_ = new QLineEdit(Q(params_.distanceText), fkBox);
  distance_->setObjectName(QStringLiteral("distance"));
  compile_ = new QPushButton(QStringLiteral("Compile.."), fkBox);
  auto* fkLay = new QGridLayout(fkBox);
  fkLay->addWidget(skipExisting_, 0, 0, 1, 2);
  fkLay->addWidget(closeAfter_, 1, 0, 1, 2);
  fkLay->addWidget(fkButton_, 2, 0);
  fkLay->addWidget(new QLabel(QStringLiteral("S-R distance (km) :"), fkBox), 3, 0);
  fkLay->addWidget(distance_, 3, 1);
  fkLay->addWidget(compile_, 4, 0);
  fkLay->addWidget(new QLabel(QStringLiteral("Combine GreenFunctions: _#.sac -> .sacs"), fkBox), 4,
                   1);

  computeMissing_ = new QCheckBox(QStringLiteral("Calculate unexisting GrnFuns"), capBox);
  computeMissing_->setLayoutDirection(Qt::RightToLeft);
  computeMissing_->setChecked(true);
  method_ = new QComboBox(capBox);
  method_->addItems({QStringLiteral(" 5 Phases"), QStringLiteral("Full wave")});
  outFmt_ = new QComboBox(capBox);
  outFmt_->addItems({QStringLiteral("sac_ex"), QStringLiteral("sac_ex + sac")});
  capButton_ = new QPushButton(QStringLiteral("CAP_inp File..."), capBox);
  auto* capLay = new QVBoxLayout(capBox);
  capLay->addWidget(computeMissing_);
  capLay->addWidget(method_);
  capLay->addWidget(outFmt_);
  capLay->addWidget(capButton_);

  input_ = new QLineEdit(Q(params_.inputPath), inBox);
  input_->setObjectName(QStringLiteral("input"));
  run_ = new QPushButton(QStringLiteral("Run.."), inBox);
  run_->setDefault(true);
  depth_ = new QLineEdit(Q(params_.depthText), inBox);
  depth_->setObjectName(QStringLiteral("depth"));
  depth_->setMaxLength(256);
  receiverDepth_ = new QLineEdit(QStringLiteral("0"), inBox);
  auto* inLay = new QFormLayout(inBox);
  inLay->addRow(input_);
  inLay->addRow(run_);
  inLay->addRow(QStringLiteral("Sorce depth (km) :"), depth_);
  inLay->addRow(QStringLiteral("Receiver depth (km) :"), receiverDepth_);

  status_ = new QPlainTextEdit(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setReadOnly(true);
  auto* top = new QHBoxLayout;
  top->addWidget(fkBox);
  top->addWidget(capBox);
  top->addWidget(inBox);
  progress_ = new QLabel(this);
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setTextFormat(Qt::PlainText);
  // The width the label asks for is ignored, so a long line with the progress of many children
  // does not widen the window.
  progress_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  stop_ = new QPushButton(QStringLiteral("Stop"), this);
  stop_->setObjectName(QStringLiteral("stop"));
  stop_->setToolTip(QStringLiteral("Stop the running computation (and the children it started)"));
  stop_->setEnabled(false);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(progress_, 1);
  bottom->addWidget(stop_);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addWidget(status_);
  lay->addLayout(bottom);
  readout_ = new QTimer(this);
  readout_->setInterval(platform::BackgroundJob::kReadoutMs);
  connect(readout_, &QTimer::timeout, this, &CHalvectDlg::ShowProgress);
  connect(stop_, &QPushButton::clicked, this, &CHalvectDlg::Stop);

  connect(run_, &QPushButton::clicked, this, &CHalvectDlg::OnRun);
  connect(fkButton_, &QPushButton::clicked, this, &CHalvectDlg::OnFkInputFile);
  connect(capButton_, &QPushButton::clicked, this, &CHalvectDlg::OnCapInputFile);
  connect(compile_, &QPushButton::clicked, this, &CHalvectDlg::OnCompile);

  // Start-up.
  method_->setCurrentIndex(params_.method == 1 ? 1 : (params_.method == 0 ? 0 : -1));
  // A number other than 0 and 1 leaves the box without a choice, and ReadFields later turns that
  // into 0.
  outFmt_->setCurrentIndex(params_.outFmt == 1 ? 1 : (params_.outFmt == 0 ? 0 : -1));
  closeAfter_->setChecked(params_.closeAfterRun);
  // Only an FK run reads the distance text, so the field is locked for a CAP input.
  distance_->setEnabled(params_.inputPath.find("CAP_inp") == std::string::npos);
  if (params_.askDepths) {
    SetStatus(
        QStringLiteral("Type one or severak depths in km, such as 2,3,4,7.5,10 and click run!"));
  } else if (!params_.inputPath.empty()) {
    SetStatus(StartingText(params_.inputPath));
    std::vector<float> d;
    std::string why;
    const int n = ReadDepthList(params_.depthText, d, &why);
    // An unreadable or too long depth list ends the start-up here, before the timer exists:
    // nothing runs and the window stays open with the reason.
    if (n < 0) {
      SetStatus(Q(why));
      return;
    }
    // One depth is what a child receives. Its window must close when the run ends, since the
    // closing result becomes the exit code by which the mother judges it.
    if (n == 1) {
      run_->setEnabled(false);
      fkButton_->setEnabled(false);
      capButton_->setEnabled(false);
      closeAfter_->setChecked(true);
    }
    skipExisting_->setChecked(true);
    // The window is seen before the work starts; meanwhile the line below
    // says so and Stop cancels the start.
    start_ = new QTimer(this);
    start_->setSingleShot(true);
    connect(start_, &QTimer::timeout, this, &CHalvectDlg::OnTimer);
    start_->start(1000);
    progress_->setText(QStringLiteral("Starting in a moment"));
    // Only Stop is switched on during this wait. Busy already counts the active timer, so a click
    // on Run does nothing until the start has happened or was stopped.
    stop_->setEnabled(true);
  }
}

CHalvectDlg::~CHalvectDlg() {
  // A run of this window does not outlive it.
  if (platform::BackgroundJob::Running()) platform::BackgroundJob::Abandon();
  // Children still running are killed, and each gets up to two seconds to end before its process
  // object goes away with the window.
  for (Child& c : children_)
    if (c.process && c.process->state() != QProcess::NotRunning) {
      c.process->kill();
      c.process->waitForFinished(2000);
    }
}

QString CHalvectDlg::StatusText() const { return status_->toPlainText(); }

QString CHalvectDlg::ProgressText() const { return progress_->text(); }

void CHalvectDlg::SetChildProgram(const QString& path) { ChildProgram() = path; }

// Replaces the whole box and also prints the text. In a child, that printing is the way its
// messages reach the mother's status box.
void CHalvectDlg::SetStatus(const QString& text) {
  status_->setPlainText(text);
  Print(text);
}

void CHalvectDlg::AppendStatus(const QString& text) {
  status_->appendPlainText(text);
  Print(text);
}

// Three states count as busy: a mother, who may have no job of her own while her children work, a
// job in this process, and the second of waiting before an automatic start. OnRun, Compute, Stop
// and OnCompile all rely on this test.
bool CHalvectDlg::Busy() const {
  return mother_ || platform::BackgroundJob::Running() || (start_ && start_->isActive());
}

// Switches the buttons and the read-out timer together. The stop mark is cleared only when a run
// begins, so after a Stop it stays set until the next run.
void CHalvectDlg::SetRunning(bool on) {
  for (QPushButton* b : {run_, fkButton_, capButton_, compile_}) b->setEnabled(!on);
  stop_->setEnabled(on);
  if (on) {
    stopping_ = false;
    readout_->start();
    ShowProgress();
  } else {
    readout_->stop();
  }
}

// Called by the read-out timer and at once when a run starts or is stopped. A mother builds her
// line from her children, for example "1 of 3 depths ended (42 s); Hs=5.00: ...", while any other
// window shows its own job's text.
void CHalvectDlg::ShowProgress() {
  QString text;
  if (mother_) {
    int ended = 0;
    for (const Child& c : children_) ended += c.done ? 1 : 0;
    // The seconds since the first start move the line while a child has
    // nothing new to say (before her first read-out, for one).
    text = QStringLiteral("%1 of %2 depths ended (%3 s)")
               .arg(ended)
               .arg(children_.size())
               .arg(motherClock_.elapsed() / 1000);
    for (const Child& c : children_)
      if (c.process && !c.done && !c.progress.isEmpty())
        text += QStringLiteral("; Hs=%1: %2").arg(c.depth, 0, 'f', 2).arg(c.progress);
    if (stopping_) text += QStringLiteral(" - stopping");
  } else {
    text = Q(platform::BackgroundJob::ReadoutText());
  }
  // With no text the last line stays, so an end message is not wiped.
  if (!text.isEmpty()) progress_->setText(text);
  static int ticks = 0;
  // The counter moves only in a child that has something to say, so every fifth such tick is
  // printed. The tag lets the mother sort these lines from the messages.
  if (child_ && !text.isEmpty() && ++ticks % kChildReadoutTicks == 0) Print(kProgressTag + text);
}

// Handles a start still waiting, a job in this process and a mother's children. The end of a job
// or of a running child arrives later through its own callback or signal, which then resets the
// window.
void CHalvectDlg::Stop() {
  if (!Busy()) return;
  if (start_ && start_->isActive()) {
    // Nothing started yet: nothing runs, and a child tells her mother so.
    start_->stop();
    SetRunning(false);  // the buttons back for a run of the user's own
    SetStatus(QStringLiteral("Stopped by the user before the start: nothing was computed."));
    progress_->setText(QStringLiteral("Stopped by the user"));
    if (child_) done(1);
    return;
  }
  // Set before any child is killed: the handlers of the children's ends read it to say "ended by
  // Stop" and to skip the joining, and StartNextChild reads it to start no more.
  stopping_ = true;
  platform::BackgroundJob::Stop();
  if (mother_) {
    // A child that was never started sends no signal, so it is counted as ended here. Otherwise
    // childrenLeft_ would not reach zero and the run would never finish.
    for (size_t i = 0; i < children_.size(); ++i) {
      Child& c = children_[i];
      if (c.done) continue;
      if (!c.process)
        ChildEnded(static_cast<int>(i), false, QStringLiteral("not started"));
      else if (c.process->state() != QProcess::NotRunning)
        c.process->kill();  // its end is reported by the process's signal
    }
  }
  ShowProgress();
}

void CHalvectDlg::reject() {
  // Closing the window ends its run: the worker is stopped and waited for,
  // the children are ended by the destructor.
  if (Busy()) {
    // The mark also keeps a StartNextChild call that is still pending from launching another child
    // while the window closes.
    stopping_ = true;
    platform::BackgroundJob::Abandon();
  }
  QDialog::reject();
}

// Copies the fields into params_ before a run by button. The receiver depth and the check box for
// missing Green functions are not part of it; Compute reads them itself.
void CHalvectDlg::ReadFields() {
  params_.inputPath = input_->text().toStdString();
  params_.depthText = depth_->text().toStdString();
  params_.distanceText = distance_->text().toStdString();
  params_.method = method_->currentIndex() == 1 ? 1 : 0;
  params_.outFmt = outFmt_->currentIndex() == 1 ? 1 : 0;
  params_.closeAfterRun = closeAfter_->isChecked();
}

void CHalvectDlg::OnRun() {
  if (Busy()) return;
  ReadFields();
  // The comma only chooses the message. How many depths there are is settled in OnTimer by reading
  // the list, so "5," announces a mother but runs one depth in this process.
  if (params_.depthText.empty() || params_.depthText.find(',') == std::string::npos)
    SetStatus(StartingText(params_.inputPath));
  else
    SetStatus(QStringLiteral("This is the mother task...."));
  OnTimer();  // the run itself goes to the worker thread or the children
}

// Both the start timer and Run come through here. An empty depth text computes at the file's own
// depth, one depth runs in this process, and several go to one child each.
void CHalvectDlg::OnTimer() {
  // An active start timer counts as busy, and Compute would then refuse to run.
  if (start_) start_->stop();
  params_.depthText = depth_->text().toStdString();
  if (params_.depthText.empty()) {
    Compute(-10.0f);
    return;
  }
  std::vector<float> d;
  std::string why;
  const int n = ReadDepthList(params_.depthText, d, &why);
  if (n < 0) {
    SetStatus(Q(why));
    // A child leaves with 1 here, so its mother counts the depth as failed instead of waiting for
    // a window that stays open.
    if (params_.closeAfterRun) done(1);
    return;
  }
  if (n == 1) {
    Compute(d[0]);
    return;
  }
  StartChildren(d);
}

// Runs one depth on the worker. Returning true means only that the job was started; its result
// comes to the end callback, which fills the status box and may close the window.
bool CHalvectDlg::Compute(float sourceDepth) {
  if (Busy()) return false;
  const float hr = platform::StrToFloat(receiverDepth_->text().toStdString().c_str());
  HalvectParams p = params_;
  p.distanceText = distance_->text().toStdString();
  const bool missing = computeMissing_->isChecked();
  const bool cap = p.inputPath.find("CAP_inp") != std::string::npos;
  const bool fk = !cap && p.inputPath.find("FK_inp") != std::string::npos;
  const std::string what = cap ? "CAP inversion" : fk ? "Green functions" : "Computation";
  // Shared by both callbacks: the worker fills it and the end callback reads it. All fields are
  // copied before the start, so the worker itself touches no widget.
  auto out = std::make_shared<HalvectOutcome>();
  const bool started = platform::BackgroundJob::Start(
      what,
      [p, sourceDepth, hr, missing, out](platform::JobControl& job) {
        *out = HalvectCompute(p, sourceDepth, hr, missing, &job);
      },
      [this, out, p, fk, cap](const platform::JobOutcome& r) {
        // Comes first because the joining further down starts a job of its own and switches the
        // window to running again.
        SetRunning(false);
        const HalvectOutcome& o = *out;
        lastResult_ = o.result;
        bool ok = o.ok && !r.stopped && r.error.empty();
        // A CAP run's positive result counts its warnings: it wrote its
        // result, unlike a failed one (-1).
        const bool warned = cap && !ok && !r.stopped && r.error.empty() && o.result > 0;
        if (r.stopped) {
          SetStatus(fk ? QStringLiteral("Stopped by the user: no Green-function set of this run "
                                        "was made.")
                       : QStringLiteral("Stopped by the user: no result was written (the run's "
                                        "CAP log tells how far the inversion went)."));
          progress_->setText(QStringLiteral("Stopped by the user"));
          lastResult_ = 0;
        } else if (!r.error.empty()) {
          SetStatus(QStringLiteral("Failed! ") + Q(r.error));
          progress_->setText(QStringLiteral("Failed"));
        } else {
          QString text = Q(o.status);
          if (!o.detail.empty()) text += QStringLiteral("\n") + Q(o.detail);
          SetStatus(text);
          // Only the part before the first "!" goes to the progress line. "Completed!" gets its
          // mark back, while a CAP run with warnings shows "Ended with errors or warnings" without
          // the hint about the log.
          progress_->setText(o.ran ? Q(o.status).section(QLatin1Char('!'), 0, 0) +
                                         (o.ok ? QStringLiteral("!") : QString())
                                   : QStringLiteral("Nothing was computed"));
          // A single FK run of this process joins its own component files.
          if (o.ran && ok && fk && !child_) {
            // A child skips this, as its mother joins once after all depths have ended. The return
            // matters: JoinThenFinish closes the window when the joining is over, and closing it
            // below would cut that job off.
            JoinThenFinish(GreenFolderOfFkInput(p.inputPath), ok, QString());
            return;
          }
        }
        // A stopped run keeps the window open for its reader, except in a
        // child, whose mother counts it failed. A run that could not start
        // is a failure too.
        if (closeAfter_->isChecked() && (!r.stopped || child_))
          done(ok ? 0 : warned ? kEndedWithWarnings : 1);
      },
      this);
  // Refused because a job is already running in this process. The buttons are left as they are,
  // since that job's own end will reset them.
  if (!started) {
    SetStatus(QString::fromLatin1(platform::BackgroundJob::kBusyText));
    return false;
  }
  SetRunning(true);
  return true;
}

// Last step of an FK run, for one depth or for a mother. The ended text is shown after the count
// of sets, and ok becomes the exit code, so a failed depth still gives 1 even when sets were
// joined.
void CHalvectDlg::JoinThenFinish(const std::string& folder, bool ok, const QString& ended) {
  auto joined = std::make_shared<int>(0);
  const bool started = platform::BackgroundJob::Start(
      "Joining Green functions",
      [folder, joined](platform::JobControl& job) {
        std::string last;
        *joined = JoinGreenSets(folder, &last, &job);
      },
      [this, joined, ok, ended](const platform::JobOutcome& r) {
        SetRunning(false);
        // A mother stays busy until the joining is over, so no second run can begin between her
        // last child and this point.
        mother_ = false;
        AppendStatus(QStringLiteral("%1 Green-function sets joined").arg(*joined));
        if (r.stopped)
          AppendStatus(QStringLiteral("Stopped by the user: the component files left are kept"));
        if (!ended.isEmpty()) AppendStatus(ended);
        progress_->setText(r.stopped ? QStringLiteral("Stopped by the user")
                           : ok      ? QStringLiteral("Completed!")
                                     : QStringLiteral("Ended with errors"));
        // After a Stop the window stays open whatever the check box says.
        if (!r.stopped) Finish(ok);
      },
      this);
  if (started) {
    SetRunning(true);
  } else {
    mother_ = false;
    SetRunning(false);
    AppendStatus(QString::fromLatin1(platform::BackgroundJob::kBusyText));
    Finish(false);
  }
}

void CHalvectDlg::StartChildren(const std::vector<float>& depths) {
  SetStatus(QStringLiteral("This is the mother task...."));
  // A child must read back the same input path and its own depth.
  const HalvectParams back = ParseHalvectText(ChildParameterText(params_, depths[0]));
  // Refuses what a child would read differently. A path "a;Hs=b/FK_inp.txt" would come back as
  // "a", one that starts with "-" would be taken for an option by main, and the distance text is
  // found only by its "R=".
  if (back.inputPath != params_.inputPath || params_.inputPath.empty() ||
      params_.inputPath[0] == '-' || params_.distanceText.rfind("R=", 0) != 0) {
    AppendStatus(
        QStringLiteral("Ended with errors: the input path \"%1\" or the distance text cannot be "
                       "passed to a child")
            .arg(Q(params_.inputPath)));
    Finish(false);
    return;
  }
  children_.clear();
  // The list is complete before the first start and keeps its size during the run, because the
  // process handlers find their child by its index in it.
  for (float d : depths) children_.push_back({d, nullptr, false, false, false, QString()});
  nextChild_ = 0;
  childrenLeft_ = static_cast<int>(children_.size());
  // Must be set before the two calls below: StartNextChild returns at once when it is false, and
  // ShowProgress chooses the mother's line by it.
  mother_ = true;
  motherClock_.start();
  // Also clears the stop mark of an earlier run, which would keep StartNextChild from starting
  // anything.
  SetRunning(true);
  StartNextChild();
}

// Starts one child and books the call for the next, without waiting for the first to end, so the
// children run side by side. Three depths start at about 0, 1 and 2 seconds.
void CHalvectDlg::StartNextChild() {
  if (stopping_ || !mother_ || nextChild_ >= children_.size()) return;
  const int index = static_cast<int>(nextChild_++);
  Child& c = children_[index];
  const QString program = ChildProgram().isEmpty()
                              ? QCoreApplication::applicationDirPath() + QStringLiteral("/Halvect")
                              : ChildProgram();
  // One argument holds the whole parameter text; no shell sees it.
  const QStringList args{Q(ChildParameterText(params_, c.depth)), QStringLiteral("--child")};
  auto* proc = new QProcess(this);
  c.process = proc;
  // Error output comes in the same stream as normal output, so it appears in the status box too.
  proc->setProcessChannelMode(QProcess::MergedChannels);
  const QString tag = QStringLiteral("[Hs=%1] ").arg(c.depth, 0, 'f', 2);
  connect(proc, &QProcess::readyReadStandardOutput, this, [this, proc, tag, index] {
    // Takes whole lines only. A line still without its end stays in the buffer for the next
    // signal, and a last one without a line end is picked up when the process finishes.
    while (proc->canReadLine()) {
      const QString line = QString::fromLocal8Bit(proc->readLine()).trimmed();
      if (line.startsWith(kProgressTag))
        children_[index].progress = line.mid(kProgressTag.size());
      else if (!line.isEmpty())
        AppendStatus(tag + line);
    }
  });
  connect(proc, &QProcess::finished, this, [this, index, proc](int code, QProcess::ExitStatus st) {
    const QString rest = QString::fromLocal8Bit(proc->readAll()).trimmed();
    if (!rest.isEmpty())
      AppendStatus(QStringLiteral("[Hs=%1] ").arg(children_[index].depth, 0, 'f', 2) + rest);
    // A child that was killed counts as a crash, not as a normal exit, so it is a failure whatever
    // its code. Among normal exits, 0 and 2 are successes.
    const bool normal = st == QProcess::NormalExit;
    const bool warned = normal && code == kEndedWithWarnings;
    // Stored before ChildEnded is called, which reads it for its message and for the count of
    // warnings.
    children_[index].warned = warned;
    ChildEnded(index, normal && (code == 0 || warned),
               st == QProcess::NormalExit ? QStringLiteral("exit code %1").arg(code)
               : stopping_                ? QStringLiteral("ended by Stop")
                                          : QStringLiteral("crashed"));
  });
  connect(proc, &QProcess::errorOccurred, this, [this, index, proc](QProcess::ProcessError e) {
    // A process that failed to start sends no finished signal, so its end is reported here. After
    // a crash that signal does come, and the child is counted there.
    if (e == QProcess::FailedToStart)
      ChildEnded(index, false, QStringLiteral("failed to start: ") + proc->errorString());
  });
  AppendStatus(QStringLiteral("Started the child for Hs=%1").arg(c.depth, 0, 'f', 2));
  // Started only after the handlers are connected, so that an early failure to start is not
  // missed.
  proc->start(program, args);
  // About one second between two starts, with the window kept alive.
  if (nextChild_ < children_.size()) QTimer::singleShot(980, this, &CHalvectDlg::StartNextChild);
}

void CHalvectDlg::ChildEnded(int index, bool ok, const QString& why) {
  Child& c = children_[index];
  // Stop and the process signals can both report the same child. Counting it twice would bring
  // childrenLeft_ to zero while others still run.
  if (c.done) return;
  c.done = true;
  c.ok = ok;
  AppendStatus(
      !ok ? QStringLiteral("The child for Hs=%1 failed (%2)").arg(c.depth, 0, 'f', 2).arg(why)
      : c.warned
          ? QStringLiteral("The child for Hs=%1 ended with warnings (its CAP log tells them)")
                .arg(c.depth, 0, 'f', 2)
          : QStringLiteral("The child for Hs=%1 ended").arg(c.depth, 0, 'f', 2));
  // Everything below runs once, for the last child to end, in whatever order they finished.
  if (--childrenLeft_ > 0) return;
  int failed = 0, warned = 0;
  // A child with warnings is also a success. With four depths, one failed and one warned, the text
  // is "Ended with errors: 1 of 4 depths failed; 1 ended with warnings ...".
  for (const Child& x : children_) failed += x.ok ? 0 : 1, warned += x.ok && x.warned ? 1 : 0;
  const int n = static_cast<int>(children_.size());
  // Children that were killed or never started count as failed here, so if two of five had ended,
  // the line says 2 of 5. Finish is not called, and the window stays open.
  if (stopping_) {
    // Nothing is joined: the depths that ended keep their component files.
    mother_ = false;
    SetRunning(false);
    AppendStatus(QStringLiteral("Stopped by the user: %1 of %2 depths were computed")
                     .arg(n - failed)
                     .arg(n));
    progress_->setText(QStringLiteral("Stopped by the user"));
    return;
  }
  QString ended =
      failed == 0 ? QStringLiteral("Completed! All %1 depths computed").arg(n)
                  : QStringLiteral("Ended with errors: %1 of %2 depths failed").arg(failed).arg(n);
  if (warned > 0)
    ended += QStringLiteral("; %1 ended with warnings (their CAP logs tell them)").arg(warned);
  const std::string& in = params_.inputPath;
  if (in.find("FK_inp") != std::string::npos && in.find("CAP_inp") == std::string::npos) {
    // Sets are joined even when some depths failed, because JoinGreenSets passes over a base with
    // missing components. The failure still travels on in the second argument.
    JoinThenFinish(GreenFolderOfFkInput(in), failed == 0, ended);
    return;
  }
  mother_ = false;
  SetRunning(false);
  AppendStatus(ended);
  progress_->setText(failed == 0 ? QStringLiteral("Completed!")
                                 : QStringLiteral("Ended with errors"));
  // The depths' mechanisms and reasons are in this window's status box: a
  // mother of CAP depths stays open for her reader.
  if (in.find("CAP_inp") == std::string::npos) Finish(failed == 0);
}

// The check box is read at the end, so ticking or clearing it during the run still counts. The
// number given to done is the window's result, with which the program ends.
void CHalvectDlg::Finish(bool ok) {
  if (closeAfter_->isChecked()) done(ok ? 0 : 1);
}

void CHalvectDlg::OnFkInputFile() {
  const std::string p =
      AskOpenPath("Load FK input file", "FK_inp*.txt(*.txt)|*FK_inp*.txt||", this);
  input_->setText(Q(p));
  SetStatus(QStringLiteral("Click Run to start calculation of Green function"));
  distance_->setEnabled(true);
  std::string why;
  // The chosen file is also opened for the user to look at. If that fails, only a line is added,
  // as the run does not need it.
  if (!p.empty() && !platform::Shell::Open(p, &why))
    AppendStatus(Q("The input file is not shown: " + why));
}

void CHalvectDlg::OnCapInputFile() {
  const std::string p =
      AskOpenPath("Load CAP input file", "CAP_inp*.txt(*.txt)|*CAP_inp*.txt||", this);
  input_->setText(Q(p));
  SetStatus(QStringLiteral("Click Run to start CAP inversion"));
  // HalvectCompute does not use the distance text for a CAP input, so the field is locked until an
  // FK file is chosen.
  distance_->setEnabled(false);
  std::string why;
  if (!p.empty() && !platform::Shell::Open(p, &why))
    AppendStatus(Q("The input file is not shown: " + why));
}

void CHalvectDlg::OnCompile() {
  const std::string folder = AskOutputFolder("Select folder containing green functions");
  // Busy is asked after the folder dialog, since an automatic start may have fired while that
  // dialog was open.
  if (folder.empty() || Busy()) return;  // cancelled: nothing is joined
  struct Joined {
    int n = 0;
    std::string last;
  };
  auto out = std::make_shared<Joined>();
  const bool started = platform::BackgroundJob::Start(
      "Joining Green functions",
      [folder, out](platform::JobControl& job) {
        out->n = JoinGreenSets(folder, &out->last, &job);
      },
      [this, out, folder](const platform::JobOutcome& r) {
        SetRunning(false);
        // After a Stop this still counts the sets finished before it, so their number is shown
        // together with the note about the rest. The close check box plays no part in a joining
        // started by this button.
        const int n = out->n;
        QString text =
            n > 0 ? QStringLiteral("%1 sets written, the last %2").arg(n).arg(Q(out->last))
                  : QStringLiteral("No complete set of component files in %1").arg(Q(folder));
        if (r.stopped)
          text += QStringLiteral("\nStopped by the user: the other sets were not joined");
        SetStatus(text);
        progress_->setText(r.stopped ? QStringLiteral("Stopped by the user")
                                     : QStringLiteral("Joined"));
      },
      this);
  if (started) SetRunning(true);
}
