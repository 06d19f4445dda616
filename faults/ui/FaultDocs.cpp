// The faulting documents and their frame: model object on new, open and
// save, the nine pages in three panes, the run timer, the property sheet,
// the Green-function export and the template rows.
#include <QCloseEvent>
#include <QMdiArea>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "app/AboutBox.h"
#include "app/CGraphView.h"
#include "app/LunaveApp.h"
#include "app/PropPages.h"
#include "app/Templates.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "faults/Fault2D.h"
#include "faults/cycle/Fault2DModel.h"
#include "faults/cycle/Fault3D.h"
#include "faults/cycle/Fault3DModel.h"
#include "faults/ui/FaultFrames.h"
#include "platform/FileDialog.h"
#include "platform/JobControl.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/Browser.h"
#include "platform/ui/View.h"

// ---------------------------------------------------------------- documents

CFltDocBase::CFltDocBase() : table(std::make_unique<QZ_MultiVarObj>()) {
  table->Allocate(201, 2000);
  // rockFluid is filled before any model object exists; those objects are given its address.
  SetDefaultCrustFluids(rockFluid);
}

// Defaulted here, where QZ_MultiVarObj is a complete type, so that table can delete it.
CFltDocBase::~CFltDocBase() = default;

namespace {
// Reads the document's text into its model object (made when missing). On
// open a text the reader refuses still opens for editing with the
// demonstration model; on save the model stays as it was (the
// demonstration model only when there is none). Returns the reader's
// message, empty when the text was read.
template <class Fault, class Demo>
std::string FaultDocsReadText(std::unique_ptr<Fault>& fault, const std::string& path, bool saving,
                              QZ_RockFluidSet* fluid, QZ_Running* running, Demo demo) {
  // On open the object is always replaced, so nothing of an earlier model remains. On save it is
  // kept, because a refused text must leave the current model usable.
  if (!fault || !saving) fault = std::make_unique<Fault>(fluid, running);
  if (fault->ReadFile(path)) return {};
  std::string message = fault->LastError();
  // After a refused open the demonstration model gives the views something to draw; a refused save
  // falls back on it only if there is no model at all.
  if (!saving || !fault->model) demo(*fault);
  platform::MessageBox::Show(
      message + (saving ? "\nThe text was saved; the model stays as it was."
                        : "\nThe text is open for editing; the demonstration model is "
                          "shown until the corrected text is saved."),
      platform::MB_OK | platform::MB_ICONEXCLAMATION);
  return message;
}
}  // namespace

CFlt2D_Doc::CFlt2D_Doc() = default;
CFlt2D_Doc::~CFlt2D_Doc() = default;

bool CFlt2D_Doc::OnNewDocument() {
  if (!QZ_Doc::OnNewDocument()) return false;
  fault = std::make_unique<QZ_Fault2D>(&rockFluid, &running);
  fault->CreateDefaultModel();
  modelMessage_.clear();
  UpdateAllViews(nullptr, 12);
  return true;
}

// A file the base class cannot open leaves the current model untouched; a text it opens but the
// model reader refuses still counts as opened.
bool CFlt2D_Doc::OnOpenDocument(const std::string& path) {
  if (!QZ_Doc::OnOpenDocument(path)) return false;
  modelMessage_ = FaultDocsReadText(fault, path, false, &rockFluid, &running,
                                    [](auto& f) { f.CreateDefaultModel(); });
  UpdateAllViews(nullptr, 12);
  return true;
}

// The text goes to disk first and the model is then read back from that file, so saving is what
// turns an edit into a new model.
bool CFlt2D_Doc::OnSaveDocument(const std::string& path) {
  if (!QZ_Doc::OnSaveDocument(path)) return false;
  modelMessage_ = FaultDocsReadText(fault, path, true, &rockFluid, &running,
                                    [](auto& f) { f.CreateDefaultModel(); });
  UpdateAllViews(nullptr, 12);
  return true;
}

// Like the accessors below, this gives a stand-by answer while there is no model object: null, 0
// or a placeholder label, and 1 from FaultStep. Callers need no test of fault themselves.
QZ_Fault0_3X* CFlt2D_Doc::Friction() { return fault ? fault->model.get() : nullptr; }
int CFlt2D_Doc::FaultStep() { return fault ? fault->Step() : 1; }
void CFlt2D_Doc::FaultUpdateDisplays(bool rescale) {
  if (fault) fault->UpdateDisplays(rescale);
}
int CFlt2D_Doc::FaultWriteSeries(int mode) { return fault ? fault->WriteSeries(mode) : 0; }
void CFlt2D_Doc::FaultSetUpPorePressure() {
  if (QZ_Fault2D_3X* m = fault ? fault->Model2D() : nullptr) m->SetUpPorePressure();
}
int CFlt2D_Doc::FaultVariableCount() { return fault ? fault->variableCount : 0; }
QZ_Var1D* CFlt2D_Doc::FaultVariable(int i) {
  return fault && i >= 0 && i < fault->variableCount ? fault->GetVariable(i) : nullptr;
}
QZ_Var0D* CFlt2D_Doc::FaultVar0D(int i) { return FaultVariable(i); }
std::string CFlt2D_Doc::FaultVariableLabel(int i) {
  return fault ? fault->GetVariableLabel(i) : std::string("-1:None");
}
QZ_Pal1C* CFlt2D_Doc::FaultPalette() { return fault ? fault->palette.get() : nullptr; }

// The 3-D document: its model object keeps the run settings it is given.
CFlt3D_Doc::CFlt3D_Doc() = default;
CFlt3D_Doc::~CFlt3D_Doc() = default;

// The model object was made with the address of running, so both branches lead to the same
// settings.
QZ_Running* CFlt3D_Doc::GetRunning() { return fault ? fault->GetRunning() : &running; }

bool CFlt3D_Doc::OnNewDocument() {
  if (!QZ_Doc::OnNewDocument()) return false;
  fault = std::make_unique<QZ_Fault3D>(&rockFluid, &running);
  fault->MakeDemo();
  modelMessage_.clear();
  UpdateAllViews(nullptr, 12);
  return true;
}

bool CFlt3D_Doc::OnOpenDocument(const std::string& path) {
  if (!QZ_Doc::OnOpenDocument(path)) return false;
  modelMessage_ =
      FaultDocsReadText(fault, path, false, &rockFluid, &running, [](auto& f) { f.MakeDemo(); });
  UpdateAllViews(nullptr, 12);
  return true;
}

// When the text is accepted, QZ_Fault3D::ReadFile ends in SetupVariables and ResetRun, so a save
// in the middle of a run sends the run back to its start.
bool CFlt3D_Doc::OnSaveDocument(const std::string& path) {
  if (!QZ_Doc::OnSaveDocument(path)) return false;
  modelMessage_ =
      FaultDocsReadText(fault, path, true, &rockFluid, &running, [](auto& f) { f.MakeDemo(); });
  UpdateAllViews(nullptr, 12);
  return true;
}

QZ_Fault0_3X* CFlt3D_Doc::Friction() { return fault ? fault->model.get() : nullptr; }
int CFlt3D_Doc::FaultStep() { return fault ? fault->Step() : 1; }
void CFlt3D_Doc::FaultUpdateDisplays(bool rescale) {
  if (fault) fault->UpdateDisplays(rescale);
}
int CFlt3D_Doc::FaultWriteSeries(int mode) { return fault ? fault->WriteSeries(mode) : 0; }
int CFlt3D_Doc::FaultVariableCount() { return fault ? fault->variableCount : 0; }
// The 3-D outputs are grids, not QZ_Var1D; callers that need just range and scale use FaultVar0D.
QZ_Var1D* CFlt3D_Doc::FaultVariable(int) { return nullptr; }
QZ_Var0D* CFlt3D_Doc::FaultVar0D(int i) {
  // The test also keeps out -1, which GetVariable would take as the first variable.
  return fault && i >= 0 && i < fault->variableCount ? fault->GetVariable(i) : nullptr;
}
std::string CFlt3D_Doc::FaultVariableLabel(int i) {
  return fault ? fault->GetVariableLabel(i) : std::string("-1:None");
}
QZ_Pal1C* CFlt3D_Doc::FaultPalette() { return fault ? fault->palette.get() : nullptr; }

// ---------------------------------------------------------------- frame

namespace {
QWidget* FltAddPage(QTabWidget* tabs, platform::View* v, const char* title) {
  if (!v) return nullptr;
  v->Widget()->setObjectName(QString::fromUtf8(title));
  tabs->addTab(v->Widget(), QString::fromUtf8(title));
  return v->Widget();
}
}  // namespace

CFltFrameBase::CFltFrameBase(bool is3D, QWidget* parent) : QZ_Frame(parent), is3D_(is3D) {
  timer_ = new QTimer(this);
  // Single shot: the next tick is started only after the work of the last one, so ticks cannot
  // pile up behind a slow step.
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, [this] { OnRunTimer(); });
  OnCommand(ID_FLT_PROPERTY, [this] { OnProperty(); });
  if (!is3D_) OnCommand(ID_FLT_SAVE_GREEN, [this] { OnSaveGreenFunctions(); });
  OnCommand(ID_FLT_ABOUT, [this] {
    CAbout box(is3D_ ? "Lunavex seismic cycles of a 3-D fault under rate-and-state friction."
                     : "Lunavex seismic cycles of a 2-D fault under rate-and-state friction.",
               {}, this);
    box.exec();
  });
}

CFltFrameBase::~CFltFrameBase() {
  // The timer goes first, so that no new step begins while the one in progress is ended.
  StopRunTimer();
  // A step still going works on the document's model: it ends first.
  if (stepping_) platform::BackgroundJob::Abandon();
}

// Puts the text and the sheet on the left and the other pages in two stacked panes on the right.
// The order of the FltAddPage calls is the tab order on which the page indexes at the end rely; a
// view that cannot be made ends the set-up with false.
bool CFltFrameBase::OnCreateClient(platform::CreateContext& ctx) {
  int W = 1200, H = 800;
  if (QMdiArea* area = mdiArea()) {
    W = std::max(100, area->width());
    H = std::max(100, area->height());
  }
  auto* outer = new QSplitter(Qt::Horizontal, this);
  panes_[0] = new QTabWidget(outer);
  auto* right = new QSplitter(Qt::Vertical, outer);
  panes_[1] = new QTabWidget(right);
  panes_[2] = new QTabWidget(right);
  for (QTabWidget* t : panes_) t->setDocumentMode(true);
  panes_[0]->setMinimumWidth(0);
  panes_[1]->setMinimumHeight(50);
  // At 1200 by 800 a 3-D frame gets 360 left and 840 right, 360 above and 440 below; a 2-D frame
  // gets 480 and 720, 320 and 480.
  const int leftWidth = static_cast<int>((is3D_ ? 0.3 : 0.4) * W);
  const int upperHeight = static_cast<int>((is3D_ ? 0.45 : 0.4) * H);
  outer->setSizes({leftWidth, std::max(20, W - leftWidth)});
  right->setSizes({upperHeight, std::max(20, H - upperHeight)});

  // Left: the model text (the template's edit view) and the sheet.
  platform::View* text = CreateView(ctx);
  if (!FltAddPage(panes_[0], text, "Model")) return false;
  // The cast holds because the lambda makes this very type, so change both together. A null result
  // stays null and is caught by FltAddPage.
  simulate_ = static_cast<CFlt2D_GridFaultingView*>(
      CreateView(ctx, [] { return new CFlt2D_GridFaultingView(); }));
  if (!FltAddPage(panes_[0], simulate_, "Simulate")) return false;
  // Upper right.
  const bool d3 = is3D_;
  up_ = static_cast<CFltDrawView*>(CreateView(ctx, [d3]() -> platform::View* {
    if (d3) return new CFlt3D_UpView();
    return new CFlt2D_UpView();
  }));
  if (!FltAddPage(panes_[1], up_, "Y-L | YY(t)")) return false;
  data_ = static_cast<CGridViewData*>(CreateView(ctx, [] { return new CGridViewData(); }));
  if (!FltAddPage(panes_[1], data_, "Output: sheet")) return false;
  // Lower right.
  profile_ = static_cast<CFltDrawView*>(CreateView(ctx, [d3]() -> platform::View* {
    if (d3) return new CFlt3D_ProfView();
    return new CFlt2D_ProfView();
  }));
  if (!FltAddPage(panes_[2], profile_, "Profile")) return false;
  history_ = static_cast<CFltDrawView*>(CreateView(ctx, [d3]() -> platform::View* {
    if (d3) return new CFlt3D_HistView();
    return new CFlt2D_HistView();
  }));
  if (!FltAddPage(panes_[2], history_, "History")) return false;
  graph_ = static_cast<CGraphView*>(CreateView(ctx, [] { return new CGraphView(); }));
  if (!FltAddPage(panes_[2], graph_, "X-Ys graph")) return false;
  graph_->m_hintMask = 64;
  hints_ = static_cast<platform::WebView*>(CreateView(ctx, [] { return new platform::WebView(); }));
  if (!FltAddPage(panes_[2], hints_, "Hints")) return false;

  panes_[0]->setCurrentIndex(0);
  panes_[1]->setCurrentIndex(0);
  panes_[2]->setCurrentIndex(1);
  setWidget(outer);
  SetActiveView(up_);
  SetReferenceFolder(CLunaveApp::WebBaseAddress());
  return true;
}

void CFltFrameBase::closeEvent(QCloseEvent* e) {
  StopRunTimer();
  QZ_Frame::closeEvent(e);
}

// The sheet's document is asked first, since it does not depend on which view is active; the
// fallback serves while there is no sheet view.
QZ_Doc* CFltFrameBase::GetDoc() {
  if (simulate_) return dynamic_cast<QZ_Doc*>(simulate_->GetDocument());
  return dynamic_cast<QZ_Doc*>(GetActiveDocument());
}

// In this and the similar getters below, a non-zero activate also brings the page to the front,
// while zero just looks it up. Callers must expect null as long as the page has not been made.
CGridViewData* CFltFrameBase::GetDataPane(int activate) {
  if (activate && data_) panes_[1]->setCurrentWidget(data_->Widget());
  return data_;
}

CGraphView* CFltFrameBase::GetGraphPane(int activate) {
  if (activate && graph_) panes_[2]->setCurrentWidget(graph_->Widget());
  return graph_;
}

platform::WebView* CFltFrameBase::GetHtmlPane(int activate) {
  if (activate && hints_) panes_[2]->setCurrentWidget(hints_->Widget());
  return hints_;
}

QZ_MultiVarObj* CFltFrameBase::GetDocTable() {
  auto* d = dynamic_cast<CFltDocBase*>(GetDoc());
  return d ? d->GetTable() : nullptr;
}

void CFltFrameBase::ShowTable() {
  QZ_MultiVarObj* t = GetDocTable();
  if (data_) data_->SetTable(t, graph_);
  if (graph_) graph_->SetTable(t);
}

CFlt2D_GridFaulting* CFltFrameBase::GetSheet(int activate) {
  if (activate && simulate_) panes_[0]->setCurrentWidget(simulate_->Widget());
  return simulate_ ? simulate_->FaultSheet() : nullptr;
}

CFlt2D_GridFaultingView* CFltFrameBase::GetSimulateView(int activate) {
  if (activate && simulate_) panes_[0]->setCurrentWidget(simulate_->Widget());
  return simulate_;
}

CFltDrawView* CFltFrameBase::GetUpView(int activate) {
  if (activate && up_) panes_[1]->setCurrentWidget(up_->Widget());
  return up_;
}

CFltDrawView* CFltFrameBase::GetHistoryView(int activate) {
  if (activate && history_) panes_[2]->setCurrentWidget(history_->Widget());
  return history_;
}

platform::View* CFltFrameBase::GetActiveLowerPage() {
  QWidget* w = panes_[2] ? panes_[2]->currentWidget() : nullptr;
  return w ? ViewOfWidget(w) : nullptr;
}

// timerId_ serves as the mark that a run is on, not as a real timer number; OnRunTimer and the end
// of a background step test it. The first tick comes after 100 ms.
void CFltFrameBase::StartRunTimer() {
  timer_->start(100);
  timerId_ = 1;
}

// This does not interrupt a step already on the worker; the end of that step finds timerId_ at 0
// and takes the pause branch.
void CFltFrameBase::StopRunTimer() {
  if (timerId_) timer_->stop();
  timerId_ = 0;
}

// One tick takes either a batch of steps on the window's thread or one background job, and the
// next tick is started when that work is done.
void CFltFrameBase::OnRunTimer() {
  if (timerId_ == 0 || stepping_) return;  // a message after the timer was killed
  timer_->stop();
  CFlt2D_GridFaulting* sheet = GetSheet(0);
  if (!sheet) {
    timerId_ = 0;
    return;
  }
  // The 3-D model's steps (a step can take a second during an event), slow
  // steps and the steps that follow an event go off the window's thread,
  // the run's first steps as its later ones.
  if (is3D_ || sheet->Following() || sheet->SlowSteps()) {
    StepOffThread(sheet);
    return;
  }
  // Cleared while the steps are taken, so a RunStep of -1 returns with the run already marked as
  // ended.
  timerId_ = 0;
  // Up to five steps a tick, fewer when they are slow: the window's thread
  // handles its events at least every 40 ms plus one step. The run's first
  // steps end a tick of their own.
  const bool first = sheet->FirstSteps() > 0;
  QElapsedTimer clock;
  clock.start();
  // With steps of 15 ms the clock reads about 0, 15 and 30 before the first three and 45 before a
  // fourth, so three are taken. The test k == 0 lets one step through whatever the clock says.
  for (int k = 0; k < 5 && (k == 0 || clock.elapsed() < 40); ++k) {
    if (sheet->RunStep() == -1) return;
    if (sheet->SlowSteps() || (first && sheet->FirstSteps() == 0)) break;
  }
  timer_->start(sheet->SlowSteps() ? 0 : 50);
  timerId_ = 1;
}

// Takes the work of one tick as a background job and books it in the completion. stepping_ keeps a
// tick from starting a second step on the same model; once it is set, both the completion and a
// refused start have to clear it and release the panes.
void CFltFrameBase::StepOffThread(CFlt2D_GridFaulting* sheet) {
  auto* doc = dynamic_cast<CFltDocBase*>(GetDoc());
  if (!doc) {
    timerId_ = 0;
    return;
  }
  // Asked before the job starts, so the worker acts on one fixed answer.
  const bool follow = sheet->Following();
  // Shared by the worker, which writes them, and the completion, which reads them after this
  // function has returned.
  auto code = std::make_shared<int>(0);
  auto slow = std::make_shared<bool>(false);
  // The frame or the sheet may be gone when the completion runs; a QPointer then reads as null.
  QPointer<CFltFrameBase> self(this);
  QPointer<CFlt2D_GridFaulting> sheetGuard(sheet);
  // timerId_ stays set: the run goes on while the step is taken.
  stepping_ = true;
  HoldPanes(true);
  const bool on = platform::BackgroundJob::Start(
      "Seismic cycle",
      [doc, sheet, follow, code, slow](platform::JobControl& c) {
        if (const QZ_Fault0_3X* m = doc->Friction())
          c.SetText(platform::StrFormat("%.4f years", m->t));
        // Work of more than 30 ms counts as slow. The completion passes that to the sheet, and in
        // a 2-D run it decides whether the next tick stays on the window's thread.
        QElapsedTimer clock;
        clock.start();
        *code = follow ? sheet->FollowSteps() : doc->FaultStep();
        *slow = clock.elapsed() > 30;
      },
      [self, sheetGuard, code, slow](const platform::JobOutcome& o) {
        if (!self) return;
        // Done before the branches below, since each of them may show results or start a tick,
        // which needs stepping_ clear.
        self->stepping_ = false;
        self->HoldPanes(false);
        CFlt2D_GridFaulting* s = sheetGuard.data();
        if (!s) return;
        s->SetSlowSteps(*slow);
        const QZ_Fault0_3X* m = s->Friction();
        const double t = m ? m->t : 0.0;
        if (!o.error.empty()) {
          // The step failed: the run waits where the model stands.
          s->Stop();
          self->ShowStatusText(
              platform::StrFormat("Seismic cycle: failed at %.4f years: %s", t, o.error.c_str()),
              0);
          return;
        }
        if (self->timerId_ == 0 || o.stopped) {
          // Paused meanwhile or stopped from the status bar: the step taken
          // is booked and shown as any step (the steps of an event being
          // followed are only shown), the run waits.
          const bool paused = self->timerId_ == 0;
          const bool failed = !s->Following() && s->Step(0, code.get()) == -1;
          if (paused)
            s->ApplyOutputPage(20);
          else
            s->Stop();
          // A failed booking gets no "stopped by the user" text.
          if (o.stopped && !failed)
            self->ShowStatusText(
                platform::StrFormat("Seismic cycle: stopped by the user at %.4f years", t), 0);
          return;
        }
        // The same pattern as in OnRunTimer: -1 leaves the run ended, any other result starts the
        // next tick, at once for 3-D, slow or followed steps and after 50 ms otherwise.
        self->timerId_ = 0;
        if (s->RunStep(code.get()) == -1) return;
        self->timer_->start(self->is3D_ || s->SlowSteps() || s->Following() ? 0 : 50);
        self->timerId_ = 1;
      },
      this);
  if (!on) {
    // Another computation holds the runner: the run tries again shortly.
    stepping_ = false;
    HoldPanes(false);
    // timerId_ is still set, so this tick passes the test in OnRunTimer and the step is tried
    // again.
    timer_->start(200);
  }
}

// Each hold needs its release: StepOffThread pairs them in the completion and also when the job
// does not start.
void CFltFrameBase::HoldPanes(bool hold) {
  // The views draw the model: they keep their picture while a step works on
  // it (the sheet on the left stays live for Pause).
  for (int i = 1; i < 3; ++i)
    if (panes_[i]) panes_[i]->setUpdatesEnabled(!hold);
}

// The page works on copies of range, scale and output mark, which are written back only when the
// sheet is accepted; a cancelled sheet leaves the variables as they were.
void CFltFrameBase::OnProperty() {
  if (auto* d = GetDoc()) {
    long hint = 0;
    if (auto* v = dynamic_cast<QZ_View*>(GetActiveView())) hint = v->m_hintMask;
    d->UpdateAllViews(nullptr, hint);
  }
  QZ_PropertySheet sheet(QStringLiteral("Lunavex"), this);
  auto* page = new CPPVariable(&sheet);
  if (auto* fd = dynamic_cast<CFltDocBase*>(GetDoc())) {
    const int n = std::min<int>(CPPVariable::kRows, fd->FaultVariableCount());
    page->m_rows = n;
    page->m_vars.clear();
    for (int i = 0; i < n; ++i) {
      QZ_Var0D* v = fd->FaultVar0D(i);
      if (!v) continue;
      page->m_name[i] = v->name;
      page->m_min[i] = v->vmin, page->m_max[i] = v->vmax, page->m_descale[i] = v->scale;
      page->m_autoSave[i] = v->fileOutput != 0;
      page->m_vars.push_back(v);
    }
  }
  sheet.AddPage(page);
  if (sheet.exec() != QDialog::Accepted) return;
  for (int i = 0; i < page->m_rows && i < static_cast<int>(page->m_vars.size()); ++i) {
    QZ_Var0D* v = page->m_vars[i];
    v->SetRange(page->m_min[i], page->m_max[i]);
    v->scale = page->m_descale[i];
    // The 3-D model reads this mark when a series is opened, so a change during an open series
    // takes effect with the next one; snapshots follow it at once.
    v->fileOutput = page->m_autoSave[i] ? 1 : 0;
  }
  if (auto* d = GetDoc()) d->UpdateAllViews(nullptr, 28);
}

void CFltFrameBase::OnSaveGreenFunctions() {
  auto* d = dynamic_cast<CFltDocBase*>(GetDoc());
  QZ_Fault0_3X* m = d ? d->Friction() : nullptr;
  if (!m) return;
  const std::string p = platform::FileDialog::AskSave("Save grenn functions to LEM files!",
                                                      "LEM file(*.lem)|*.lem||");
  if (p.empty()) return;
  // "k.lem" gives the stem "k" and so the files "k_Fn.lem" and "k_Fs.lem"; names of up to four
  // characters are kept whole.
  const std::string stem = p.size() > 4 ? p.substr(0, p.size() - 4) : p;
  if (!m->ExportGreenFunctions(stem))
    platform::MessageBox::Show(
        "Cannot write the Green functions to " + stem + "_Fn.lem and " + stem + "_Fs.lem.",
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// ---------------------------------------------------------------- template rows

namespace {
// The template rows take the addresses of these plain functions. The edit view made by
// NewFltTextView becomes the Model page of the frame.
platform::Document* NewFlt2DDoc() { return new CFlt2D_Doc(); }
platform::MdiChildFrame* NewFlt2DFrame() { return new CFlt2D_Frame(); }
platform::View* NewFltTextView() { return new platform::EditView(); }

std::vector<platform::MenuItem> FltMenu(bool is3D) {
  using platform::MenuItem;
  std::vector<MenuItem> calc;
  if (!is3D) calc.push_back(MenuItem::Command(ID_FLT_SAVE_GREEN, "Save Green Functions"));
  std::vector<MenuItem> m = {
      MenuItem::Popup("&File",
                      {MenuItem::Command(platform::ID_FILE_NEW, "&New", "Ctrl+N"),
                       MenuItem::Command(platform::ID_FILE_OPEN, "&Open...", "Ctrl+O"),
                       MenuItem::Command(platform::ID_FILE_SAVE, "&Save", "Ctrl+S"),
                       MenuItem::Command(platform::ID_FILE_SAVE_AS, "Save &As..."),
                       MenuItem::Command(platform::ID_FILE_CLOSE, "&Close"), MenuItem::Separator(),
                       MenuItem::Command(platform::ID_APP_EXIT, "E&xit")}),
      MenuItem::Popup("&Option", {MenuItem::Command(ID_FLT_PROPERTY, "Property")}),
  };
  // The Calculation popup stands between Option and Help and is left out when it would be empty,
  // as in 3-D, where the frame does not handle its command either.
  if (!calc.empty()) m.push_back(MenuItem::Popup("Calculation", calc));
  m.push_back(MenuItem::Popup("&Help", {MenuItem::Command(ID_FLT_ABOUT, "&About...")}));
  return m;
}

void UseFlt2DRow(QZ_TemplateRow& row) {
  row.newDoc = &NewFlt2DDoc;
  row.newFrame = &NewFlt2DFrame;
  row.newView = &NewFltTextView;
  row.menu = FltMenu(false);
}

// Constructing this namespace-scope object makes the registration during static initialisation, so
// no other code here has to call UseFlt2DRow.
const QZ_TemplateRegistration kFlt2DRow(QZ_TemplateId::Faulting2D, &UseFlt2DRow);

platform::Document* NewFlt3DDoc() { return new CFlt3D_Doc(); }
platform::MdiChildFrame* NewFlt3DFrame() { return new CFlt3D_Frame(); }

void UseFlt3DRow(QZ_TemplateRow& row) {
  row.newDoc = &NewFlt3DDoc;
  row.newFrame = &NewFlt3DFrame;
  row.newView = &NewFltTextView;
  row.menu = FltMenu(true);
}

const QZ_TemplateRegistration kFlt3DRow(QZ_TemplateId::Faulting3D, &UseFlt3DRow);
}  // namespace
