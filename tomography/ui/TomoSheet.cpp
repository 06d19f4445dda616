/*
 * Fills a two-page option grid for the tomography document and turns cell edits, button clicks and
 * list choices into calls on the document's engine. Edits go through OnEditFinish into the
 * engine's parameters, while clicks pass OnCellTypeNotify, which drops them during a run, on to
 * OnTomoCommand. Long computations go to background jobs: a Start method checks that nothing else
 * runs, calls BeginRun, and the job's completion callback leads to EndRun. Iterations chain one
 * job after another through NextIteration, and a difference series chains data sets on top of
 * that. The row numbers are shared by the page builder, the edit handler and the command switch,
 * so a row that moves must move in each of them.
 */
#include "tomography/ui/TomoSheet.h"

#include <QDir>
#include <QPointer>
#include <QTimerEvent>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/DataVar.h"
#include "platform/FileDialog.h"
#include "platform/JobControl.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"
#include "tomography/TomoEngine.h"
#include "tomography/ui/TomoDoc.h"
#include "tomography/ui/TomoFrame.h"
#include "tomography/ui/TomoViews.h"

using platform::StrFormat;

namespace tomo_sheet {

// Both ends are included, so 30 solutions fit, just below the header in row 39 and up to the last
// of the 70 rows that BuildTomoPage sets up. Solution i sits in row 40 + i.
constexpr int kFirstSolutionRow = 40, kLastSolutionRow = 69;
// OnTomoCommand takes the choice minus 1 as the engine's mode and clamps it to 0..2, so the
// numbering has to start at 1 without gaps.
const char* const kMethods = "1: Grid Searching\n2: Wavefron migration\n3: Shooting\n";
const char* const kModels = "1: Isotropic\n2: Dir=c, dVmx=Gama(1+dV)\n3: Dir=c\n";

// The number after the last '=' of a cell text (the whole text without one).
double NumberIn(const std::string& text) {
  // "N=10" gives 10 and a bare "10" gives the same. atof stops at the first character that is not
  // part of a number, and a text without a number gives 0.
  const std::size_t eq = text.rfind('=');
  return std::atof(text.c_str() + (eq == std::string::npos ? 0 : eq + 1));
}

// One entry per line, variables in the engine's order. withNone puts the two entries that stand
// for no variable in front; without an engine only those remain.
std::string Choices(const QZ_Tomo2D* e, bool withNone) {
  std::string s = withNone ? "-1: None\n00: Mesh\n" : "";
  if (e)
    for (int i = 0; i < e->GetVariableCount(); ++i) s += e->VariableLabel(i, true) + "\n";
  return s;
}

}  // namespace tomo_sheet

CGridTomo2::CGridTomo2(CTomo2DFrame* frame, QWidget* parent) : QZ_GridFit(parent), frame_(frame) {}

// The timer and the job could otherwise outlive the sheet.
CGridTomo2::~CGridTomo2() {
  if (animationTimer_) killTimer(animationTimer_);
  // An iteration still going works on the document's engine: it ends first.
  if (iterating_) platform::BackgroundJob::Abandon();
}

CTomo2DDoc* CGridTomo2::Doc() const { return frame_ ? frame_->TomoDoc() : nullptr; }

// Null without a frame, a document or an engine. Completion callbacks ask for it again instead of
// using the pointer they started with, since the document may have changed by then.
QZ_Tomo2D* CGridTomo2::Engine() const {
  CTomo2DDoc* d = Doc();
  return d ? d->Engine() : nullptr;
}

void CGridTomo2::Redraw(long hint) {
  if (CTomo2DDoc* d = Doc()) d->UpdateAllViews(nullptr, hint);
}

// Each page builder selects its own sheet before writing cells, so the last call is needed to
// leave the Tomo page as the current one.
void CGridTomo2::BuildPages() {
  SetTabWidth(160);
  AddTab(" Tomo ", 0);
  AddTab(" Vars ", 1);
  SetNumberSheets(2);
  BuildVarsPage();
  BuildTomoPage();
  SetSheetNumber(0);
}

// Lays out the rows that OnEditFinish and OnTomoCommand later recognise by number. Display options
// come from the document's settings, or from defaults when there is no document.
void CGridTomo2::BuildTomoPage() {
  using namespace tomo_sheet;
  SetSheetNumber(0);
  SetupSheet(70, 4);
  SetColWidth(0, 120);
  for (int c = 1; c <= 3; ++c) SetColWidth(c, 100);
  QZ_Tomo2D* e = Engine();
  CTomo2DDoc* d = Doc();
  TomoViewSettings s = d ? d->Settings() : TomoViewSettings();
  // The page always starts out showing "1: Isotropic" and "V0=0", so the parameters are set to
  // match. Building the page again therefore discards a typed V0 and a chosen model.
  if (e) {
    e->GetTimeParams()->anisoMode = 0;
    e->GetTimeParams()->startValue = 0;
  }
  const int lineNodes = e ? e->GetTimeParams()->lineNodes : 20;
  SetTitleRow(0, "2D Seismic Tomography", 1, 0);
  SetTitleRow(1, "Visualization options", 1, 0);
  SetParamRow(2, "L-image", nullptr, nullptr, "Select variable for Left image");
  SetDropListCell(1, 2, Choices(e, false).c_str(),
                  e ? e->VariableLabel(s.leftImage - 1, true).c_str() : "");
  SetDropListCell(0, 3, "0: Rainbow\n1: Blue-red\n2: Grey\n3: Hue\n",
                  StrFormat("%d: %s", s.palette, "").c_str());
  SetCellFormatFloat2(1, 3, "H=%3.0f,%3.0f", s.hatchLow, s.hatchHigh);
  SetCellFormatFloat2(2, 3, "S=%3.0f,%3.0f", s.hatchLow, s.hatchHigh);
  SetCellText(3, 3, "Color palette for hatching");
  SetCheckCell(0, 4, "Matrix mode", s.matrixMode);
  SetParamRow(5, "R-image", nullptr, nullptr, "Select variable for Right image");
  // The setting is the variable index plus 1: 3 selects variable 2, 0 becomes index -1 and any
  // negative setting becomes -2. These last two belong to the two fixed entries that Choices adds.
  // The overlay below works alike.
  SetDropListCell(
      1, 5, Choices(e, true).c_str(),
      e ? e->VariableLabel(s.rightImage - 1 < -1 ? -2 : s.rightImage - 1, true).c_str() : "");
  SetParamRow(6, "Overlay", nullptr, nullptr, "Select variable for overlay");
  SetDropListCell(1, 6, Choices(e, true).c_str(),
                  e ? e->VariableLabel(s.overlay - 1 < -1 ? -2 : s.overlay - 1, true).c_str() : "");
  SetParamRow(7, "-", StrFormat("R=%dmm", s.symbolRadius).c_str(), nullptr,
              "Parameters for Overlaying symboles");
  SetButtonCell(0, 8, "Refresh");
  SetCheckCell(1, 8, "Rays", s.rays);
  SetCellText(3, 8, "Turn on/off showing ray pathes");
  SetCheckCell(1, 9, "Image only", s.imageOnly);
  SetCellText(3, 9, "Turn on/off showing frame and stations");
  SetTitleRow(11, "Raytracing", 1, 0);
  SetParamRow(12, "Method", nullptr, nullptr, "Select method of raytracing");
  SetDropListCell(1, 12, kMethods, "1: Grid Searching");
  SetParamRow(13, "Option for GS", StrFormat("nGsub=%d", lineNodes).c_str(), "-",
              "Optional parameters for grid searching");
  SetButtonCell(1, 14, "Shoot All");
  SetCellText(3, 14, "Try raytracing");
  SetTitleRow(16, "Velocity tomography", 1, 0);
  SetParamRow(17, "Model", nullptr, nullptr, "Select model");
  SetDropListCell(1, 17, kModels, "1: Isotropic");
  SetButtonCell(0, 18, "Initial..");
  SetCellText(1, 18, "V0=0");
  SetCellEditable(1, 18, 1);  // a typed V0 is the start; V0=0 takes the data's
  SetCellText(3, 18, "Set initial velocity");
  SetParamRow(20, "Iteration", "N=10", "i=", "Number of iteration");
  SetButtonCell(0, 21, "Reset..");
  SetButtonCell(1, 21, "->");
  SetButtonCell(2, 21, ">>");
  SetCellText(3, 21, "Inversion operations");
  SetParamRow(23, "Bootsrap", "N=1000", nullptr, "Bootstrap");
  SetButtonCell(2, 23, "Run..");
  SetTitleRow(25, "Difference tomography", 1, 0);
  SetTextRow(26, "Step-1");
  SetButtonCell(1, 26, "Set Ref.");
  SetCellText(3, 26, "Set current resolution as the refference model for difference tomography");
  SetTextRow(27, "Step-2");
  SetButtonCell(1, 27, "diffTomo-1");
  SetCellText(3, 27, "Load target data and do difference tomography");
  SetButtonCell(1, 28, "diffTomo-M");
  SetCellText(3, 28, "Do differenve tomograph progresively for ordered data files in given folder");
  SetParamRow(30, "A. Model", nullptr, nullptr, "Select attenuation model");
  SetDropListCell(1, 30, kModels, "1: Isotropic");
  SetParamRow(31, "Initial", "dA0=", "A0=", "Set initial velocity");
  SetParamRow(32, "Iteration", "N=10", "i=", "Number of iteration");
  SetTextRow(33, "Reset..");
  SetButtonCell(1, 33, "A~~");
  SetCellText(3, 33, "Inversion operations");
  SetTitleRow(35, "Solution", 1, 0);
  SetButtonCell(0, 36, "Add(Files)..");
  SetButtonCell(1, 36, "Add.");
  SetButtonCell(2, 36, "Remove.");
  SetCellText(3, 36, "Add or remove a solution");
  SetCheckCell(0, 37, "Differ.", s.differ);
  SetButtonCell(1, 37, "Play");
  SetButtonCell(2, 37, "Save(CVS)");
  SetCellText(3, 37, "Show animation and save results to CVS file");
  SetButtonCell(1, 38, "sum(A)");
  SetCellText(3, 38, "Sumerize attenuation");
  SetHeaderRow(39, "Model", "Vmean", "Vsig", "Notes");
  RefreshSolutionRows();
}

// Variable i takes row 2 + i, below the title and the header; OnEditFinish subtracts the same 2.
// Only the min and max columns are made editable.
void CGridTomo2::BuildVarsPage() {
  SetSheetNumber(1);
  QZ_Tomo2D* e = Engine();
  const int n = e ? e->GetVariableCount() : 0;
  SetupSheet(2 + n, 4);
  SetTitleRow(0, "Options for variables", 1, 0);
  SetHeaderRow(1, "Name ", "min", "max", "Outer");
  for (int i = 0; i < n; ++i) {
    QZ_Var1D* v = e->GetVariable(i);
    SetTextRow(2 + i, v->name.c_str());
    SetCellNumber(1, 2 + i, v->vmin);
    SetCellNumber(2, 2 + i, v->vmax);
    SetCellText(3, 2 + i, "-");
    SetCellEditable(1, 2 + i, 1);
    SetCellEditable(2, 2 + i, 1);
  }
}

// Writes all 30 rows each time, so rows left over from a longer list lose their button and
// numbers. Call it after anything that changes the list or its values.
void CGridTomo2::RefreshSolutionRows() {
  QZ_Tomo2D* e = Engine();
  const int n = e ? e->GetSolutionCount() : 0;
  for (int r = tomo_sheet::kFirstSolutionRow; r <= tomo_sheet::kLastSolutionRow; ++r) {
    const int i = r - tomo_sheet::kFirstSolutionRow;
    if (i < n) {
      const TomoSolution& s = *e->GetSolutionList()[std::size_t(i)];
      SetButtonCell(0, r, (s.name + "..").c_str());
      SetCellFormatDouble(1, r, "%.4f", s.meanVelocity);
      SetCellFormatDouble(2, r, "%.4f", s.variance);
    } else {
      SetTextRow(r, "", "", "", "");
    }
  }
  // With 35 solutions the rows show numbers 0 to 29, and the last row's note says "35 solutions in
  // all".
  if (n > tomo_sheet::kLastSolutionRow - tomo_sheet::kFirstSolutionRow + 1)
    SetCellText(3, tomo_sheet::kLastSolutionRow, StrFormat("%d solutions in all", n).c_str());
}

// Stores a finished edit in the engine's parameters or the view settings. A cancelled edit, or one
// without an engine, changes nothing.
bool CGridTomo2::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  QZ_Tomo2D* e = Engine();
  if (cancelled || !e) return true;
  const double x = tomo_sheet::NumberIn(text);
  if (GetSheetNumber() == 1) {
    // On the Vars page row 5 is variable 3. A new limit only affects the display, hence the light
    // redraw.
    if (QZ_Var1D* v = e->GetVariable(int(row) - 2)) {
      if (col == 1) v->vmin = x;
      if (col == 2) v->vmax = x;
      Redraw(kTomoHintDisplay);
    }
    return true;
  }
  TomoParams& t = *e->GetTimeParams();
  TomoParams& a = *e->GetAmpParams();
  // The "N=" cells in rows 20, 23 and 32 have no case here: their text is read when a run is
  // started, so the cell itself holds the value.
  switch (row) {
    case 7:
      if (Doc() && col == 1) Doc()->Settings().symbolRadius = std::clamp(int(x), 0, 100);
      Redraw(kTomoHintDisplay);
      break;
    case 13:
      if (col == 1) t.lineNodes = std::clamp(int(x), 0, 200);
      break;
    // A positive value is the uniform velocity the next run starts from; 0 makes the run go on
    // from the velocities in the mesh.
    case 18:
      if (col == 1) t.startValue = float(x);
      break;
    case 19:
      if (col == 1) t.startAniso = float(x);
      if (col == 2) t.startAngle = float(x);
      if (col == 3) t.anisoRelax = float(x);
      break;
    case 31:
      if (col == 1) a.startValue = float(x);
      if (col == 2) a.startAniso = float(x);
      break;
    default: break;
  }
  return true;
}

// The base class sees every notification first. Only three messages on the Tomo page go further: 3
// for buttons, 53 for check boxes and 101 for list choices.
int CGridTomo2::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (col < 0 || row < 0 || GetSheetNumber() != 0) return 0;
  if (msg != 3 && msg != 53 && msg != 101) return 0;
  // The job is working on the engine, so no command may touch it now. Only a button click explains
  // this in the status line; the result still counts as handled.
  if (frame_ && frame_->IsRunning()) {
    if (msg == 3) frame_->ShowStatusText(platform::BackgroundJob::kBusyText, 0);
    return 1;
  }
  OnTomoCommand(col, row, msg);
  return 1;
}

// ---------------------------------------------------------------- runs

void CGridTomo2::BeginRun() {
  iterating_ = true;
  if (frame_) frame_->BeginRun();
}

// Every path after BeginRun has to end here, or the sheet would refuse commands for good. An empty
// text leaves the status line alone, so the last misfit stays readable.
void CGridTomo2::EndRun(const std::string& text) {
  iterating_ = false;
  if (frame_) {
    frame_->EndRun();
    if (!text.empty()) frame_->ShowStatusText(text, 0);
  }
}

// Writes the start values into the mesh and returns the iteration count limited to what the curve
// can hold. It changes the model at once, so callers check the engine, the mesh and other running
// jobs beforehand.
int CGridTomo2::PrepareVelocityRun(int n) {
  QZ_Tomo2D* e = Engine();
  TomoParams& t = *e->GetTimeParams();
  // The misfit curve holds 50 iterations.
  n = std::clamp(n, 0, TomoParams::kCurveLength);
  // Zero means no start value: the velocities stay and the run refines the current model. For dV
  // below, zero is a value like any other and is written; only a negative one leaves the mesh as
  // it is.
  if (t.startValue > 0) e->GetMesh()->SetAllVelocity(t.startValue);
  if (t.startAniso >= 0) e->GetMesh()->SetAllDv(t.startAniso);
  e->GetMesh()->SetAllDirection(t.startAngle);
  t.iterations = n;
  return n;
}

namespace tomo_sheet {

// The status text of iterations that ended short of their number ("" when
// all were made: the last iteration's misfit stays shown).
std::string IterationsEndText(int done, int of, bool stopped, const std::string& error) {
  if (!error.empty())
    return error == platform::BackgroundJob::kBusyText ? error : "Iterations failed: " + error;
  if (stopped && done < of)
    return StrFormat("Stopped by the user after %d of %d iterations", done, of);
  if (done < of)
    return StrFormat("Iterations ended after %d of %d: the model could not be updated", done, of);
  return {};
}

}  // namespace tomo_sheet

// Starts a chain of n velocity steps and returns at once; the outcome arrives in the callback.
void CGridTomo2::StartVelocityIterations(int n) {
  QZ_Tomo2D* e = Engine();
  if (!e || !e->GetMesh() || iterating_) return;
  // Another computation running: it says so, and the model stays as it is.
  if (platform::BackgroundJob::Refuse()) return;
  n = PrepareVelocityRun(n);
  // With N=0 the start values have been written to the mesh, but no run begins, so no EndRun is
  // owed.
  if (n == 0) return;
  BeginRun();
  // The sheet may be destroyed before the chain ends. The guarded pointer then reads as null and
  // the callback does nothing.
  QPointer<CGridTomo2> self(this);
  NextIteration(false, "Tomography iterations", 0, n, [self](const IterationsEnd& end) {
    if (self) self->EndRun(tomo_sheet::IterationsEndText(end.done, end.of, end.stopped, end.error));
  });
}

// Follows the velocity run, but the true passed to NextIteration selects AttenuationStep and the
// counter cell in row 32.
void CGridTomo2::StartAttenuationIterations(int n) {
  QZ_Tomo2D* e = Engine();
  if (!e || !e->GetMesh() || iterating_) return;
  // Another computation running: it says so, and the model stays as it is.
  if (platform::BackgroundJob::Refuse()) return;
  TomoParams& t = *e->GetTimeParams();
  n = std::clamp(n, 0, TomoParams::kCurveLength);
  if (t.startValue > 0) e->GetMesh()->SetAllVelocity(t.startValue);
  t.iterations = n;
  if (n == 0) return;
  BeginRun();
  QPointer<CGridTomo2> self(this);
  NextIteration(true, "Attenuation iterations", 0, n, [self](const IterationsEnd& end) {
    if (self) self->EndRun(tomo_sheet::IterationsEndText(end.done, end.of, end.stopped, end.error));
  });
}

// Runs iteration i as one background job and, from its completion, starts i + 1. Splitting the run
// this way gives the views a consistent model to draw between steps. after is called once, when
// the chain ends for whatever reason, unless the sheet has gone by then.
void CGridTomo2::NextIteration(bool attenuation, const std::string& what, int i, int n,
                               AfterIterations after) {
  QZ_Tomo2D* e = Engine();
  if (!e) return after({i, n, false, "the document has no model"});
  // This function returns before the job has run, so the results live in shared storage held by
  // both lambdas. kind starts at -1, which makes a step that never delivered a result count as
  // failed.
  auto misfit = std::make_shared<double>(0);
  auto kind = std::make_shared<int>(-1);
  QPointer<CGridTomo2> self(this);
  // The views must not paint from a model that the step is changing. The completion releases them,
  // or the branch below when the job did not start.
  HoldViews(true);
  const bool on = platform::BackgroundJob::Start(
      what,
      [e, misfit, kind, i, n, attenuation](platform::JobControl& c) {
        c.SetProgress(i, n);
        c.SetText(StrFormat("iteration %d of %d", i + 1, n));
        *kind = attenuation ? e->AttenuationStep(misfit.get()) : e->VelocityStep(misfit.get());
      },
      [self, misfit, kind, i, n, attenuation, what, after](const platform::JobOutcome& o) {
        if (!self) return;
        self->HoldViews(false);
        const bool stepped = *kind >= 0 && o.error.empty();
        if (stepped) {
          // Both runs keep their misfits in the travel-time curve.
          QZ_Tomo2D* en = self->Engine();
          // i stays below 50 because the callers clamp n, so the misfits fill entries 100 to 149.
          if (en) en->GetTimeParams()->curves[std::size_t(100 + i)] = *misfit;
          // i restarts with each run, whereas this counter goes on: three clicks on "->" show i=3.
          // The commands that start a fresh inversion set it to 0.
          ++self->iterationCounter;
          // The views redraw a few times a second and after the last
          // iteration (each redraw renders every shown view anew).
          if (!self->lastRedraw_.isValid() || self->lastRedraw_.elapsed() >= 250 || i + 1 >= n) {
            self->Redraw(kTomoHintSteps);
            self->lastRedraw_.start();
          }
          self->SetCellText(2, attenuation ? 32 : 20,
                            StrFormat("i=%d", self->iterationCounter).c_str());
          if (self->frame_)
            self->frame_->ShowStatusText(
                StrFormat("i=%d misfit=%g", self->iterationCounter, *misfit), 0);
        }
        // A stop may be requested at the frame without the job itself having been stopped, so both
        // are asked before the next job starts.
        const bool stopped = o.stopped || (self->frame_ && self->frame_->StopRequested());
        const bool last = !stepped || stopped || i + 1 >= n;
        // The time limit above may have skipped the redraw of this step. A full run needs nothing
        // here, since its last step was redrawn already.
        if (last && i + 1 < n) self->Redraw(kTomoHintSteps);  // the picture of the last one
        // Only completed steps count: a failure at i = 4 reports 4 done, a stop noticed after that
        // step succeeded reports 5.
        if (last) return after({i + (stepped ? 1 : 0), n, stopped, o.error});
        self->NextIteration(attenuation, what, i + 1, n, after);
      },
      this);
  // No job runs, so the hold is undone here. Callers compare the error with this very text to tell
  // a busy program from a failed step.
  if (!on) {
    HoldViews(false);
    after({i, n, false, platform::BackgroundJob::kBusyText});
  }
}

// Traces every source with the current model in one job. The views stay live, unlike in the
// iterations, because the model is only read.
void CGridTomo2::StartShootAll() {
  QZ_Tomo2D* e = Engine();
  if (!e || iterating_) return;
  // Another computation running: it says so, and the rays stay as they are.
  if (platform::BackgroundJob::Refuse()) return;
  BeginRun();
  // The new tracer traces over the model while the views draw the current
  // rays; it takes their place when it has traced every source.
  struct Made {
    std::unique_ptr<QZ_RayTracing> tracer;
    std::string note;
  };
  // Carries the tracer from the job to the completion. If it is not adopted there, it is freed
  // with the last lambda and the old rays remain.
  auto made = std::make_shared<Made>();
  QPointer<CGridTomo2> self(this);
  const bool on = platform::BackgroundJob::Start(
      "Shoot All",
      [e, made](platform::JobControl& c) {
        c.SetText("sources traced");
        made->tracer = e->MakeTracer(&c, &made->note);
      },
      [self, made](const platform::JobOutcome& o) {
        if (!self) return;
        QZ_Tomo2D* en = self->Engine();
        std::string text;
        // A failure or a stop comes before adoption, so a partly traced set never replaces the
        // rays on show.
        if (!o.error.empty())
          text = "Shoot All failed: " + o.error + "; the rays are as they were";
        else if (!made->tracer || o.stopped)
          text = "Stopped by the user: the rays are as they were";
        else if (en) {
          en->AdoptTracer(std::move(made->tracer), made->note);
          text = made->note.empty() ? "Rays traced" : made->note;
          self->Redraw(kTomoHintRays);
        }
        self->EndRun(text);
      },
      this);
  if (!on) EndRun(platform::BackgroundJob::kBusyText);
}

// Stops painting in the two right-hand tab groups only; the sheet on the left goes on showing the
// counter. It is a plain switch and does not count, so one release ends any number of holds.
void CGridTomo2::HoldViews(bool hold) {
  if (!frame_) return;
  for (QWidget* w :
       {static_cast<QWidget*>(frame_->UpperRight()), static_cast<QWidget*>(frame_->LowerRight())})
    if (w) w->setUpdatesEnabled(!hold);
}

// Runs n iterations and then b resamples as a single job, so the views are held, and not redrawn,
// until the whole of it ends.
void CGridTomo2::StartBootstrap(int n, int b) {
  QZ_Tomo2D* e = Engine();
  if (!e || iterating_) return;
  // Another computation running: it says so, and the model stays as it is.
  if (platform::BackgroundJob::Refuse()) return;
  // Times that are all zero count as no data. The test comes before the start values are written,
  // so a refusal leaves the model untouched.
  LObsData* o = e->GetObservations();
  const bool hasTimes = o->Tobs.Exists() && std::any_of(o->Tobs.v.begin(), o->Tobs.v.end(),
                                                        [](double t) { return t != 0; });
  if (!hasTimes) {
    platform::MessageBox::Show("Travel time data has not been specified yet!");
    return;
  }
  TomoParams& t = *e->GetTimeParams();
  if (t.startValue > 0) e->GetMesh()->SetAllVelocity(t.startValue);
  if (t.startAniso > 0) e->GetMesh()->SetAllDv(t.startAniso);
  // At least one iteration is made, while b may be 0.
  n = std::clamp(n, 1, TomoParams::kCurveLength);
  b = std::max(b, 0);
  BeginRun();
  HoldViews(true);
  // The resamples made and the bootstrap's answer, read after the job's end.
  auto made = std::make_shared<int>(0);
  auto result = std::make_shared<int>(-1);
  QPointer<CGridTomo2> self(this);
  const bool on = platform::BackgroundJob::Start(
      "Bootstrap",
      [e, n, b, made, result](platform::JobControl& c) {
        c.SetProgress(0, b);
        c.SetText(StrFormat("%d iterations", n));
        *result = e->Bootstrap(
            n, b,
            [&c, made, b] {
              // Called for each finished resample; returning false asks the engine to end there.
              // The second function lets it notice a stop within the iterations as well.
              c.SetProgress(++*made, b);
              c.SetText(StrFormat("b=%d", *made));
              return !c.StopRequested();
            },
            [&c] { return c.StopRequested(); });
      },
      [self, n, b, made, result](const platform::JobOutcome& o) {
        if (!self) return;
        self->HoldViews(false);
        if (*made > 0) self->SetCellText(2, 20, StrFormat("b=%d", *made).c_str());
        if (*result > 0) self->Redraw(kTomoHintSteps);
        const bool stopped = o.stopped || (self->frame_ && self->frame_->StopRequested());
        std::string text;
        // A result of 0 or less is a failure even if the user also pressed Stop. After that the
        // number made decides: stopped at 120 of 1000 reports those two numbers, stopped after the
        // last one reports a finished bootstrap.
        if (!o.error.empty())
          text = "Bootstrap failed: " + o.error;
        else if (*result <= 0)
          text = "Bootstrap failed: the model could not be traced or updated";
        else if (stopped && *made == 0)
          text = StrFormat("Stopped by the user in the iterations before the first of %d resamples",
                           b);
        else if (stopped && *made < b)
          text = StrFormat(
              "Stopped by the user after %d of %d resamples: the curves average over them", *made,
              b);
        else
          text = StrFormat("Bootstrap done: %d resamples of %d iterations", *made, n);
        self->EndRun(text);
      },
      this);
  if (!on) {
    HoldViews(false);
    EndRun(platform::BackgroundJob::kBusyText);
  }
}

// A difference series: the folder's files in name order and where it is.
struct CGridTomo2::Series {
  QDir dir;
  QStringList files;
  int iterations = 0;
  int next = 0;  // the next file
  int done = 0;  // the solutions added
};

// Inverts each travel-time file of a folder against the reference model and keeps one solution per
// file.
void CGridTomo2::StartDifferenceSeries(const std::string& folder) {
  if (!Engine() || !Engine()->GetMesh() || !Doc() || iterating_) return;
  // Another computation running: it says so, and the model stays as it is.
  if (platform::BackgroundJob::Refuse()) return;
  // Shared because the callbacks of many later jobs hand the series on from one data set to the
  // next.
  auto s = std::make_shared<Series>();
  s->dir = QDir(QString::fromStdString(folder));
  // Names are compared as text, so "data10.txt" comes before "data2.txt"; numbered files need
  // leading zeros to run in their numeric order.
  s->files = s->dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
  s->iterations = int(GetCellValue(1, 20, "N=", false));
  if (s->files.isEmpty()) {
    if (frame_)
      frame_->ShowStatusText("Difference tomography: the folder holds no travel-time file (*.txt)",
                             0);
    return;
  }
  // One BeginRun covers the whole series, so commands stay blocked between data sets too.
  // NextDataSet calls EndRun on every way out.
  BeginRun();
  NextDataSet(s);
}

// Handles one data set per call: the loop only passes over files that do not load, and the
// callback of a set's iterations calls this again for the next one.
void CGridTomo2::NextDataSet(const std::shared_ptr<Series>& s) {
  QZ_Tomo2D* e = Engine();
  CTomo2DDoc* d = Doc();
  if (!e || !d) return EndRun({});
  const int count = int(s->files.size());
  while (s->next < count) {
    // The index moves on before loading, so a file that fails is not tried again.
    const int k = s->next++;
    const std::string path = s->dir.filePath(s->files[k]).toStdString();
    if (!d->LoadTravelTimeFile(path)) continue;
    if (!e->MakeDifferenceData()) {
      platform::MessageBox::Show("Set Ref. first: difference tomography needs a reference model.");
      return EndRun(StrFormat("Difference tomography: %d of %d data sets done", s->done, count));
    }
    iterationCounter = 0;
    const int n = PrepareVelocityRun(s->iterations);
    QPointer<CGridTomo2> self(this);
    // The data set's solution follows its iterations however they ended.
    auto then = [self, s, path, k, count](const IterationsEnd& end) {
      if (!self) return;
      QZ_Tomo2D* en = self->Engine();
      if (!en) return self->EndRun({});
      // Iterations that could not start (another computation runs) make no solution.
      if (end.error == platform::BackgroundJob::kBusyText) return self->EndRun(end.error);
      en->SetModelName(TomoFileTitle(path));
      en->AddCurrentSolution();
      self->RefreshSolutionRows();
      ++s->done;
      // The solution has been added by now, so a failed set still keeps the iterations it
      // completed, and the series ends.
      if (!end.error.empty())
        return self->EndRun(StrFormat("Difference tomography failed in data set %d of %d: %s",
                                      k + 1, count, end.error.c_str()));
      // A stop in the last iteration of a set still ends the series while files remain. In the
      // last set with all iterations made there is nothing left to stop, and the series ends as
      // done.
      if (end.stopped && (end.done < end.of || s->next < count))
        return self->EndRun(
            StrFormat("Stopped by the user in data set %d of %d: its solution "
                      "holds %d of %d iterations",
                      k + 1, count, end.done, end.of));
      self->NextDataSet(s);
    };
    // With N=0 there is no job to wait for: the model as it stands becomes the solution, and the
    // next file follows directly.
    if (n == 0) return then({0, 0, false, {}});
    return NextIteration(false, StrFormat("Difference tomography, data set %d of %d", k + 1, count),
                         0, n, then);
  }
  // The first number can be lower than the second: 12 files of which 2 did not load give "10 of
  // 12".
  EndRun(
      StrFormat("Difference tomography done: %d of %d data sets, a solution each", s->done, count));
}

// Shows the solutions in turn. A file name writes one numbered picture for each; cancelling the
// dialog plays them on screen instead, one per second. It needs at least two solutions.
void CGridTomo2::PlaySolutions() {
  QZ_Tomo2D* e = Engine();
  if (!e || e->GetSolutionCount() < 2) return;
  // Play pressed again must not leave a second timer running.
  if (animationTimer_) killTimer(animationTimer_), animationTimer_ = 0;
  const std::string path =
      platform::FileDialog::AskSave("Save images?", "Image file(*.bmp)|*.bmp||", {}, "bmp");
  if (path.empty()) {
    animationIndex_ = 0;
    animationTimer_ = startTimer(1000);
    return;
  }
  // Cuts off the four characters of ".bmp": "run.bmp" leads to run000.bmp, run001.bmp and so on.
  const std::string base = path.size() > 4 ? path.substr(0, path.size() - 4) : path;
  e->SelectSolution(0);
  e->GetMesh()->StoreReference();
  CSectView* sect = frame_ ? frame_->Section(0) : nullptr;
  for (int i = 0; i < e->GetSolutionCount(); ++i) {
    e->SelectSolution(i);
    Redraw(4);
    // Pictures are numbered: names of any length give distinct files.
    if (sect) sect->SaveToGraphicFile(base + StrFormat("%03d", i) + ".bmp");
    // With "Differ." on, each solution becomes the reference for the one after it; otherwise
    // solution 0 remains the reference throughout.
    if (Doc() && Doc()->Settings().differ) e->GetMesh()->StoreReference();
  }
}

void CGridTomo2::timerEvent(QTimerEvent* ev) {
  if (ev->timerId() != animationTimer_) return QZ_GridFit::timerEvent(ev);
  QZ_Tomo2D* e = Engine();
  if (!e || e->GetSolutionCount() == 0) return;
  // The remainder wraps the index: three solutions give 0, 1, 2, 0. It uses the present count, so
  // the list may shrink while playing, and the test above keeps the divisor from being 0.
  e->SelectSolution(animationIndex_++ % e->GetSolutionCount());
  Redraw(kTomoHintDisplay);
}

// Carries out a command of the Tomo page: list choices first, then check boxes, then buttons. Rows
// have the meaning that BuildTomoPage gave them.
void CGridTomo2::OnTomoCommand(int col, long row, long msg) {
  QZ_Tomo2D* e = Engine();
  CTomo2DDoc* d = Doc();
  if (!e || !d) return;
  TomoViewSettings& s = d->Settings();
  TomoParams& t = *e->GetTimeParams();
  const bool checked = QuickGetText(col, row) == "1";
  if (msg == 101) {
    const int choice = GetCellChoice(col, row);
    switch (row) {
      case 2: s.leftImage = choice; break;
      case 3: s.palette = std::max(choice, 0); break;
      case 5: s.rightImage = choice; break;
      case 6: s.overlay = choice; break;
      // The choices that return set up a later computation; nothing on screen depends on them yet,
      // so they skip the redraw below.
      case 12:
        t.tracerKind = std::clamp(choice - 1, 0, 2);
        SetCellText(3, 12, "Select method of raytracing");
        return;
      case 17:
        // Row 19 is empty until a model is chosen here; its cells then feed the start values that
        // OnEditFinish stores.
        t.anisoMode = std::clamp(choice - 1, 0, 2);
        SetButtonCell(0, 19, t.anisoMode ? "Anisotropy.." : "Isotropy..");
        SetCellText(1, 19, "dV=0");
        SetCellText(2, 19, "Ang(X+)=0");
        SetCellText(3, 19, "Gama=1");
        return;
      case 30: e->GetAmpParams()->anisoMode = std::clamp(choice - 1, 0, 2); return;
      default: return;
    }
    Redraw(kTomoHintDisplay);
    return;
  }
  if (msg == 53) {
    if (row == 4) s.matrixMode = checked;
    if (row == 8 && col == 1) s.rays = checked;
    if (row == 9 && col == 1) s.imageOnly = checked;
    if (row == 37 && col == 0) s.differ = checked;
    // "Differ." in row 37 is read when Play runs, so switching it redraws nothing.
    if (row <= 9) Redraw(kTomoHintDisplay);
    return;
  }
  // Read at the click, so an N changed just before applies to this run.
  const int nVel = int(GetCellValue(1, 20, "N=", false));
  switch (row) {
    case 8:
      if (col == 0) Redraw(kTomoHintDisplay);
      break;
    case 14:
      if (col == 1) StartShootAll();
      break;
    case 18:
      if (col == 0) {
        // A V0 the user typed is the start; V0=0 takes the data's mean
        // apparent velocity.
        const float mean = float(e->GetObservations()->MeanApparentVelocity());
        if (t.startValue > 0) {
          if (frame_)
            frame_->ShowStatusText(StrFormat("The typed V0=%.2f is kept (the data's mean apparent "
                                             "velocity is %.2f: type V0=0 to start from it).",
                                             double(t.startValue), double(mean)),
                                   0);
        } else {
          t.startValue = mean;
          SetCellFormatFloat(1, 18, "V0=%.2f", t.startValue);
        }
      }
      break;
    case 19:
      // The fit writes into the document's table, which is then brought to the front. In the
      // isotropic mode the button does nothing.
      if (col == 0 && t.anisoMode != 0 && d->GetTable()) {
        e->GetObservations()->FitAnisotropy(*d->GetTable());
        if (frame_) frame_->ShowTable();
      }
      break;
    case 21:
      // "Reset.." brings the reference back, "->" makes one more iteration, and ">>" makes N of
      // them with the counter starting again at 0.
      if (col == 0) {
        e->GetMesh()->RestoreReference();
        Redraw(kTomoHintDisplay);
      } else if (col == 1) {
        StartVelocityIterations(1);
      } else if (col == 2) {
        iterationCounter = 0;
        SetCellText(2, 20, "i=0");
        StartVelocityIterations(nVel);
      }
      break;
    case 23:
      if (col == 2) {
        iterationCounter = 0;
        SetCellText(2, 20, "i=0");
        StartBootstrap(nVel, int(GetCellValue(1, 23, "N=", false)));
      }
      break;
    case 26:
      if (col == 1) {
        e->SetReference();
        // A start velocity left over would overwrite the model with a uniform one at the next run.
        // Zero lets the difference inversion start from the model just taken as reference.
        t.startValue = 0;
        SetCellText(1, 18, "V0=0");
        Redraw(kTomoHintSteps);
      }
      break;
    case 27:
      if (col == 1) {
        // Only a list of data files that has grown shows that new data came in; otherwise the
        // existing data would be inverted once more.
        const std::size_t before = d->DataFiles().size();
        if (!d->LoadTravelTime() || d->DataFiles().size() == before) break;
        if (!e->MakeDifferenceData()) {
          platform::MessageBox::Show(
              "Set Ref. first: difference tomography needs a reference model.");
          break;
        }
        iterationCounter = 0;
        SetCellText(2, 20, "i=0");
        StartVelocityIterations(nVel);
      }
      break;
    case 28:
      if (col == 1) {
        const std::string folder =
            platform::FileDialog::AskFolder("Folder of the ordered travel-time files");
        if (!folder.empty()) StartDifferenceSeries(folder);
      }
      break;
    case 33:
      if (col == 1) {
        iterationCounter = 0;
        SetCellText(2, 32, "i=0");
        StartAttenuationIterations(int(GetCellValue(1, 32, "N=", false)));
      }
      break;
    case 36:
      if (col == 0) {
        // Asks for file after file until the dialog is cancelled. A file that cannot be read is
        // reported and the dialog opens again.
        for (;;) {
          const std::string p = platform::FileDialog::AskOpen(
              "Load Cell/Node values", "Data file(*.txt;*.msd)|*.txt;*.msd||");
          if (p.empty()) break;
          if (e->GetMesh()->ReadValuesFile(p, false) < 0) {
            platform::MessageBox::Show("Cannot load the values of " + p + ":\n" +
                                       e->GetMesh()->LastValueError());
            continue;
          }
          // The name is set before the solution is added, in the same order as in NextDataSet.
          e->SetModelName(TomoFileTitle(p));
          Redraw(kTomoHintDisplay);
          e->AddCurrentSolution();
        }
      } else if (col == 1) {
        e->AddCurrentSolution();
      } else if (col == 2) {
        e->ClearSolutions();
      }
      RefreshSolutionRows();
      break;
    case 37:
      if (col == 1) PlaySolutions();
      if (col == 2) {
        const std::string p =
            platform::FileDialog::AskSave("Save solutions!", "Data file(*.csv)|*.csv||", {}, "csv");
        // A false result covers both an empty list and a failed write; the count tells which
        // message fits.
        if (!p.empty() && !e->SaveSolutionsCsv(p))
          platform::MessageBox::Show(e->GetSolutionCount()
                                         ? "Cannot write " + p
                                         : std::string("There are no solutions to save."));
      }
      break;
    case 38:
      if (col == 1) {
        e->SumAttenuation();
        RefreshSolutionRows();
      }
      break;
    default:
      // Row 43 selects solution 3. When the selection fails, nothing is redrawn.
      if (col == 0 && row >= tomo_sheet::kFirstSolutionRow && row <= tomo_sheet::kLastSolutionRow &&
          e->SelectSolution(int(row) - tomo_sheet::kFirstSolutionRow))
        Redraw(kTomoHintDisplay);
      break;
  }
}
