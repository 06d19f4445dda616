// The input, function and run sheets of the simulator frame.
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/GeoModelView.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "platform/FileDialog.h"
#include "platform/StrFormat.h"
#include "app/FenrikDoc.h"
#include "simulator/ToughP.h"
#include "simulator/ui/TPFrame.h"

using platform::StrFormat;

namespace {
const char kTPSheetsHelp[] = "Lunavex_FQ/FQ_Vyr.htm";

// One line per variable, in index order. A null model leaves only the None entry, or an empty
// string.
std::string TPSheetsVariableList(QZ_ToughP* tp, bool withNone) {
  std::string s = withNone ? "00:None\n" : "";
  for (int i = 0; tp && i < tp->GetVariableCount(); ++i) s += tp->VariableMenuText(i) + "\n";
  return s;
}
}  // namespace

// ---- TPin --------------------------------------------------------------------

void TP_GridIn::BuildPages() {
  // Each page is made current before its rows are set, and the last call goes back to page 0.
  // OnCellTypeNotify finds the cells by these literal page, row and column numbers, so moving a
  // row here means changing it there too.
  SetNumberSheets(3);
  AddTab("Formation system", 0);
  AddTab("Solver", 1);
  AddTab("Coupling", 2);
  QZ_ToughP* tp = ToughP();
  SetSheetNumber(0);
  SetupSheet(20, 4);
  SetColWidth(1, 96);
  SetColWidth(2, 96);
  const std::string side1 = tp ? tp->VariableMenuText(tp->display.side1) : "00: none";
  SetTitleRow(0, "Domain properties", 1, 0);
  SetChoiceRow(1, "Domain:", "0: All\n", "0: all", "Select target domain");
  SetParamRow(2, "Kr, Pc", "Kr, Pc(Sg)", nullptr, nullptr,
              "Show relative permeability & capillary pressure");
  SetButtonCell(1, 2, "Kr, Pc(Sg)");
  SetTitleRow(4, "Porosity dependent permeability", 1, 0);
  SetChoiceRow(5, "Options:",
               "0: None\n1: Power-law, n=2.0\n2:Fractures-in-series, fai_r=0.8, gama=0.8\n"
               "3:Tubes-in-series, fai_r=0.8, gama=0.8\n",
               side1.c_str(), "Select target variable to modify");
  SetTitleRow(10, "Modify value of element properties and primary variables", 1, 0);
  SetChoiceRow(11, "Target", TPSheetsVariableList(tp, false).c_str(), side1.c_str(),
               "Select target variable to modify");
  // Fills the rows from 12 on for the first kind of distribution. Choosing another kind in row 12
  // calls this again, and the button in row 15 reads the rows through RandomFieldSpecText(12).
  SetRandomDistributionRows(12, 1);
  SetParamRow(15, "log10 modify", nullptr, nullptr, nullptr,
              "Add random hetereogeineity to selected variable");
  SetButtonCell(0, 15, "log10 modify");
  SetParamRow(17, "Modify..", "X:400 500 1e-11", nullptr, nullptr,
              "moodify value of the selected variable");
  SetButtonCell(0, 17, "Modify..");
  SetSheetNumber(1);
  SetupSheet(50, 4);
  SetTitleRow(0, "Options/parameters for Solver of the linear matrix", 1, 0);
  SetButtonRow3(1, "Operation", "Get..", "Set..", "Reset..", "Get/Set/Reset solution options");
  QZ_Running* run = Doc() ? Doc()->GetRunning() : nullptr;
  // Without a run object these rows stay empty, while the rest of the page is still built.
  if (run) {
    SetChoiceRow(2, "Solver", run->linearSolverList.c_str(), run->linearSolver.c_str(),
                 "Select a solver of the Linear Equations");
    SetChoiceRow(3, "Opreco", run->option2List.c_str(), run->option2.c_str(),
                 "Select O-preconditioning");
    SetChoiceRow(4, "Zpreco", run->option1List.c_str(), run->option1.c_str(),
                 "Select Z-preconditioning");
    // The equals sign in these cells is part of how they work: the Set button reads the number
    // after it.
    SetParamRow(5, "Cri.Conver.", StrFormat("eps=%3.1g", run->eps).c_str(), "ritmx=8", nullptr,
                "Precision controller");
    SetParamRow(6, "Newton-Raphson", StrFormat("Dt=%5.2g", run->dtCurrent2).c_str(),
                StrFormat("Dt0=%5.2g", run->dt2).c_str(),
                StrFormat("Dtmx=%5.2g", run->dtMax2).c_str(),
                "Time steps in Newton-Raphson iteration");
  }
  SetTitleRow(10, "Computation parameters", 1, 0);
  SetParamRow(11, " ", nullptr, nullptr, nullptr,
              "Number of the maximum number Newton-Raphson iteration");
  SetTitleRow(40, "Some testing problem", 1, 0);
  SetButtonRow3(41, "QZ_Optimiz test", "Test_Banan..", "Woods(0.5)..", "Woods(0.6)..",
                "[Pulse Resp..] for comparison between theoretical and numerical solutions");
  SetButtonRow3(42, "QZ_LinEqs test", "demo2..", "demo3..", "5by5..",
                "Test QZ_LinEqs for sparse equs");
  SetSheetNumber(2);
  SetupSheet(10, 4);
  SetTitleRow(0, "k(P)=k0[1-(P/Kasperity)^m]^3 (closure of rough fractures under normal stress)", 1,
              0);
  if (tp) {
    SetParamRow(1, "Kasperity", StrFormat("%g", tp->fracture.Kasp).c_str(), nullptr, nullptr,
                "MPa, Effective modulus of the asperitties(of the order of 1/10~1/100 of the "
                "material bulk modulus)");
    SetParamRow(2, "m", StrFormat("%g", tp->fracture.m).c_str(), nullptr, nullptr,
                "aconstant (0<m<1) which characterizes the distribution function of the "
                "asperity-length");
    SetParamRow(3, "P0", "P0=15, 25, 1", StrFormat("%g", tp->fracture.P0).c_str(), nullptr,
                "MPa, P0");
    SetParamRow(4, "P", "P=0, 25, 0.2", "K/K0..", nullptr, "Show K/K0 vs P");
    SetButtonCell(2, 4, "K/K0..");
    SetCheckCell(0, 5, "Enable", tp->fracture.enable > 0 ? 1 : 0);
  }
  SetSheetNumber(0);
}

int TP_GridIn::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  // The base class handles the message first, then this sheet acts on it. The codes are the ones
  // TP_SheetBase sends: 3 for Click, 53 for Check and 101 for Select. The result is 0 for a
  // negative row or when the model or document is absent.
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  QZ_ToughP* tp = ToughP();
  CFenrikDoc* doc = Doc();
  if (row < 0 || !tp || !doc) return 0;
  const int page = GetSheetNumber();
  if (page == 0 && msg == 3) {
    if (row == 2 && col == 1) {
      // Plots go through the document's table: the model fills it, then ShowDocTable puts it in
      // the panes. This branch returns before the target variable is looked up, as it needs none.
      tp->PlotRelativePermeability(doc->GetTable());
      Frame()->ShowDocTable();
      return 1;
    }
    // The cell's choice counts from one, the variable index from zero.
    QZ_Var1D* var = tp->GetVariable(GetCellChoice(1, 11) - 1);
    if (!var) return 1;
    if (row == 15) tp->ApplyRandomField(RandomFieldSpecText(12).c_str(), var, nullptr);
    if (row == 17) tp->SetNodeValues(QuickGetText(1, 17).c_str(), var, nullptr);
    if (row == 15 || row == 17) {
      // The change reaches the running model: primaries and element
      // properties are sent and the state read back.
      if (var->values >= tp->primary.data() &&
          var->values < tp->primary.data() + tp->primary.size())
        tp->PushPrimaryVariables();
      // Variables are recognised by where their values point. The primary array holds the values
      // of several variables, so the test above accepts any address inside it; permeability and
      // porosity must match the start of their own array. Replacing such an array without updating
      // the variable's pointer would break both tests.
      if (var->values == tp->permeability.data() || var->values == tp->porosity.data())
        tp->PushElementProperties();
      // Runs after the pushes, so that the values read back already contain the change. Hint 148
      // is 128 + 16 + 4, and its 16 makes the history view redraw.
      tp->RefreshVariables(true);
      doc->UpdateAllViews(nullptr, 148);
    }
  } else if (page == 1 && msg == 3 && row == 1) {
    QZ_Running* run = doc->GetRunning();
    // Both buttons share this block: entries 0 to 2 are Dt, Dt0 and Dtmx, entry 3 is eps. Get
    // copies from the model to the block, the run object and the cells; Set goes from the cells to
    // the run object, the block and the model.
    double* o = tp->GetOptionBlock();
    if (col == 1) {
      tp->GetSolverOptions(o);
      run->dtCurrent2 = o[0], run->dt2 = o[1], run->dtMax2 = o[2], run->eps = o[3];
      QuickSetText(1, 5, StrFormat("eps=%3.1g", o[3]));
      QuickSetText(1, 6, StrFormat("Dt=%5.2g", o[0]));
      QuickSetText(2, 6, StrFormat("Dt0=%5.2g", o[1]));
      QuickSetText(3, 6, StrFormat("Dtmx=%5.2g", o[2]));
    } else if (col == 2) {
      // Set sends what the cell shows, not the value that Get fetched. The %5.2g format turns a Dt
      // of 0.12345 into 0.12, and 0.12 is then sent.
      o[3] = run->eps = GetCellValue(1, 5, "=", true);
      o[0] = run->dtCurrent2 = GetCellValue(1, 6, "=", true);
      o[1] = run->dt2 = GetCellValue(2, 6, "=", true);
      o[2] = run->dtMax2 = GetCellValue(3, 6, "=", true);
      tp->SetSolverOptions(o);
    }
  } else if (page == 0 && msg == 101 && row == 12) {
    // The rows for a distribution depend on its kind, so they are laid out anew for the chosen
    // one.
    SetRandomDistributionRows(12, GetCellChoice(1, 12));
  } else if (page == 2) {
    if (msg == 3 && row == 4 && col == 2) {
      FractureOptions& f = tp->fracture;
      // In this method only this button copies the cells of rows 1 to 3 into tp->fracture. The
      // Enable box passes on whatever was stored there last.
      f.Kasp = GetCellValue(1, 1, nullptr, false);
      f.m = GetCellValue(1, 2, nullptr, false);
      f.P0 = GetCellValue(2, 3, nullptr, false);
      float a = 0, b = 25, step = 0.2f;
      ParseRangeTextF(GetCellTextAfter(1, 4, "=").c_str(), a, b, step);
      QZ_MultiVarObj* t = doc->GetTable();
      // Dividing by the value at P0 makes the ratio 1 there. With Kasp = 400, m = 0.5 and P0 = 25,
      // den is 1 - 0.25 = 0.75; at P = 0 the ratio is 1/0.75 = 1.333, and its cube is 2.37. P0
      // must differ from Kasp, or den is 0.
      const double den = 1 - std::pow(f.P0 / f.Kasp, f.m);
      int rows = 0;
      // The loop ends at the pressure limit or when the table is full. A zero or negative step
      // gives no rows instead of an endless loop.
      for (double P = a; P <= b + 1e-9 && rows < t->GetRowCapacity() && step > 0;
           P += step, ++rows) {
        const double r = (1 - std::pow(P / f.Kasp, f.m)) / den;
        t->Column(0)[rows] = P;
        t->Column(1)[rows] = r * r * r;
      }
      t->vars[0].SetRounded(rows, "P,MPa", " ", 1);
      t->vars[1].SetRounded(rows, "K/K0", " ", 2);
      t->columnCount = 2;
      t->dataRowCount = rows;
      t->header[0] = "k(P)=k0[1-(P/Kasperity)^m]^3";
      Frame()->ShowDocTable();
    }
    if (msg == 53 && row == 5 && col == 0) {
      tp->fracture.enable = GetCellValue(0, 5, nullptr, false) > 0 ? 1 : 0;
      // The scope object is built before the call and lives to the end of the block, so it covers
      // the whole of set_fracture_opt.
      QZ_SimFolderScope scope(tp->DeckFolder());
      tp->Entries().set_fracture_opt(&tp->fracture);
    }
  }
  return 1;
}

// Help opens only for an exact match of page and row; other rows do nothing.
void TP_GridIn::ShowHelp(int, long row) {
  static const struct {
    int page;
    long row;
    const char* anchor;
  } anchors[] = {{0, 1, "#projection"},
                 {0, 6, "#range"},
                 {0, 10, "#auto_range"},
                 {0, 12, "#terrain"},
                 {0, 16, "#terrain_create"},
                 {1, 0, "#half_space"},
                 {1, 7, "#receiver_faults"},
                 {1, 12, "#region_stress"},
                 {1, 18, "#region_stress_verify"},
                 {2, 0, "#fault"},
                 {2, 17, "#sub_fault"},
                 {2, 18, "#input_unit"},
                 {2, 19, "#additional_data"},
                 {2, 23, "#tapering"}};
  for (const auto& a : anchors)
    if (a.page == GetSheetNumber() && a.row == row)
      if (TP_Frame* f = Frame()) f->OpenReference(std::string(kTPSheetsHelp) + a.anchor, 1);
}

// ---- Function ------------------------------------------------------------------

void TP_GridFun::BuildPages() {
  SetupSheet(10, 4);
  SetColWidth(1, 80);
  SetColWidth(2, 80);
  SetTitleRow(-1, "Visualization options and parameters", 1, 0);
  SetTextRow(0, "Layer", "Function", "", "Quick hints");
}

void TP_GridFun::OnCellEdited(int, long, const char* text) {
  float a = 0, b = 0, c = 0;
  if (text) std::sscanf(text, "%f,%f,%f", &a, &b, &c);
}

void TP_GridFun::ShowHelp(int, long row) {
  static const struct {
    long row;
    const char* anchor;
  } anchors[] = {{1, "#visualization"}, {2, "#overlay"}, {3, "#terrain"}, {4, "#hypocenter"},
                 {5, "#dlg"},           {15, "#2Dopt"},  {25, "#plugin"}};
  for (const auto& a : anchors)
    if (a.row == row)
      if (TP_Frame* f = Frame()) f->OpenReference(std::string(kTPSheetsHelp) + a.anchor, 1);
}

// ---- TPout ---------------------------------------------------------------------

TP_GridOut::TP_GridOut(QWidget* parent) : TP_SheetBase(parent) {
  timer_ = new QTimer(this);
  // The timer fires once and is started again after each step, so a step that takes longer than
  // 100 ms cannot pile up ticks. The 100 ms are the pause between steps, in which the window can
  // handle input such as a click on Pause.
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, [this] { OnTimerTick(); });
}

// The timer is a child of this sheet and Qt deletes it, so stopping it is enough.
TP_GridOut::~TP_GridOut() { timer_->stop(); }

void TP_GridOut::BuildPages() {
  SetNumberSheets(2);
  AddTab("Run", 0);
  AddTab("Post Processes", 1);
  // The builders write to the current page, so each page is selected first. The run page comes
  // last and stays in front.
  SetSheetNumber(1);
  BuildPostPage();
  SetSheetNumber(0);
  BuildRunPageFrame();
}

void TP_GridOut::BuildRunPageFrame() {
  QZ_ToughP* tp = ToughP();
  // Variable i takes row 41 + i, so the page grows with the number of variables.
  SetupSheet(45 + (tp ? tp->GetVariableCount() : 0), 5);
  SetColWidth(1, 80);
  SetColWidth(2, 80);
  SetColWidth(3, 96);
  SetButtonRow3(1, "Step-1", "Init..", "ReLoad..", "Clos..", "Initialze/Close Solution");
  // A model that already has a state fills the page at once. Otherwise the page shows just the
  // first row until Init is clicked.
  if (tp && tp->StateValue() >= 0) RunControl();
}

// Rewrites the whole run page from the model and run object, then refreshes the table and panes.
// Whoever changes the time window elsewhere calls it to update the cells. Typed text that has not
// yet been read into the model is replaced.
void TP_GridOut::RunControl() {
  QZ_ToughP* tp = ToughP();
  CFenrikDoc* doc = Doc();
  if (!tp || !doc) return;
  QZ_Running* run = doc->GetRunning();
  SetButtonCell(0, 2, IsRunning() ? "Pause..." : "Run..");
  SetParamRow(2, nullptr, run->TimeUnitName(1), "Save+..", " ",
              "Time unit, TP_Save: Write results to SAVE.txt");
  SetButtonCell(0, 2, IsRunning() ? "Pause..." : "Run..");
  SetButtonCell(2, 2, "Save+..");
  SetParamRow(3, nullptr, StrFormat("T=%4.1f", double(run->T)).c_str(),
              StrFormat("dT=%.2g", run->dt).c_str(), StrFormat("dTnr:%.2g", run->dTnr).c_str(),
              "Forward time, time steps for interactions");
  SetButtonCell(0, 2, IsRunning() ? "Pause..." : "Run..");
  SetParamRow(4, nullptr, StrFormat("%g", double(run->currentTime)).c_str(), "-",
              StrFormat("%d/%d", run->failureCount, run->stepCount).c_str(),
              "Status shows times gone, dt_did, Overflow number/Steps");
  // Column 0 of rows 2 to 4 becomes one cell for the Run button, which is why these rows pass no
  // label. The click handler looks for row 2.
  JoinCells(0, 2, 0, 4);
  SetCheckCell(0, 5, "Source", 1);
  SetCheckCell(0, 7, "Auto save", run->saveOutputs);
  SetButtonRow3(8, "Operation", "Save..", "Restore..", "Reset..",
                "Start/Continue/Pause simulation. Save now data, Restore past data");
  SetTitleRow(10, "Visualization options", 1, 0);
  if (tp->dimension > 1) {
    SetCheckCell(0, 11, "Section", run->savePictures);
    SetDropListCell(1, 11, TPSheetsVariableList(tp, true).c_str(),
                    tp->VariableMenuText(tp->display.section).c_str());
  } else {
    tp->display.section = 0;
  }
  if (tp->dimension > 1)
    SetParamRow(12, "Sect. Opt.", StrFormat("nInter=%d", tp->display.nInter).c_str(), nullptr,
                nullptr, "1-~10, Number of inserting points");
  // The first choice of each pair must name a variable, while the second may be None. That is why
  // Side:2 and Hist:2 get the longer list.
  const std::string none = TPSheetsVariableList(tp, true), all = TPSheetsVariableList(tp, false);
  SetChoiceRow(13, "Side:1", all.c_str(), tp->VariableMenuText(tp->display.side1).c_str(),
               "Select 1st function for leftside of lower view");
  SetChoiceRow(14, "Side:2", none.c_str(), tp->VariableMenuText(tp->display.side2).c_str(),
               "Select 2nd function for leftside of lower view");
  SetChoiceRow(15, "H:1/Prof(t)", all.c_str(), tp->VariableMenuText(tp->display.hist1).c_str(),
               "Select function for 1st historic view and Ys(t) plots");
  SetChoiceRow(16, "Hist:2", none.c_str(), tp->VariableMenuText(tp->display.hist2).c_str(),
               "Select 2nd function for historic view");
  SetParamRow(17, "Hatching",
              StrFormat("h=%3.0f,%3.0f", tp->display.hatch[0], tp->display.hatch[1]).c_str(),
              nullptr, nullptr, "Color palette for hatching");
  SetCheckCell(0, 17, "Hatching", tp->display.hatching);
  SetDropListCell(2, 17, "0: Rainbow\n1: Blue-red\n2: Grey\n3: Terrain\n",
                  StrFormat("%d:", tp->GetView()->valuePaletteType).c_str());
  SetParamRow(19, "D-axis(Hist)", StrFormat("%g", tp->tableDist[0]).c_str(),
              StrFormat("%g", tp->tableDist[1]).c_str(), "-",
              "minimum and maximum of the dist-axis of profile plot");
  const int nS = tp->profile.empty() ? 0 : tp->profile[0];
  // The step is taken from the first two entries, which assumes even spacing. A profile of 10, 12,
  // 14 is shown as "10,16,2", with the end one step past the last element. With fewer than two
  // entries the step is 1.
  const int nStep = tp->profile.size() > 1 ? tp->profile[1] - tp->profile[0] : 1;
  SetParamRow(18, "Prof..",
              StrFormat("%d,%d,%d", nS, nS + int(tp->profile.size()) * nStep, nStep).c_str(),
              nullptr, nullptr, "Given nS, nE, nStep to define a profile for monitoring");
  SetButtonCell(0, 18, "Prof..");
  SetDropListCell(2, 18, "0:Linked variable\n1:P,T of equations\n", "0:Linked variable");
  SetParamRow(25, "D-axis(Hist)", StrFormat("%g", tp->profileDist[0]).c_str(),
              StrFormat("%g", tp->profileDist[1]).c_str(), nullptr,
              "minimum and maximum of the dist-axis of history plot");
  SetButtonRow2(22, nullptr, "Refresh", "->3D View", "Refresh plots to response changes.");
  SetButtonRow2(26, "T-axis", "O.time(.0)", "Span(.x2)",
                " Set original time and span of historic plots");
  const char* units[4] = {"Year", "Day", "Minute", "Second"};
  const char* helps[4] = {"Year (0-)", "Day (0-1000)", "Minute (0-1000)", "Second(10-1000)"};
  // The second column shows the span, not the end: a window from 5 to 7 years appears as 5 and 2.
  // ApplyTimeAxis adds the two again when it reads the cells.
  for (int k = 0; k < 4; ++k)
    SetParamRow(27 + k, units[k], std::to_string(tp->display.window[k]).c_str(),
                std::to_string(tp->display.window[4 + k] - tp->display.window[k]).c_str(), nullptr,
                helps[k]);
  SetParamRow(31, "(t), |t",
              StrFormat("t=%3.f, %3.0f, %3.0f", 0.0, double(run->T), 0.1 * run->T).c_str(), nullptr,
              nullptr,
              "t=t0, t1, (*=)dt. Show distributions along the monitoring line at different times");
  SetButtonRow3(32, nullptr, "Y(d)|t..", "MeanY(t)..", "Gs(t)..", "Y: selected function");
  SetButtonCell(0, 32, "Y(d)|t..");
  SetButtonCell(1, 32, "MeanY(t)..");
  SetButtonCell(2, 32, "Gs(t)..");
  SetParamRow(40, nullptr, "Min-Max?", "Decs", "AutoSave", nullptr);
  SetDropListCell(0, 40, "1:XYY plot\n2:YXX plot\n",
                  tp->orientation == 2 ? "2:YXX plot" : "1:XYY plot");
  SetButtonCell(1, 40, "Min-Max?");
  // Row 33 names observation point 5 only when there is one.
  SetParamRow(33, "Y(R^2/t)..",
              tp->nObs > 5 ? StrFormat("r=%5.2f", tp->obs[5].distance).c_str() : "-", nullptr,
              nullptr, "Distribution vs R^2/t. Gives R or T by r=,dr OR t=");
  // The offset of 41 is shared with the check box, edit and menu handlers, which take row - 41 as
  // the variable index.
  for (int i = 0; i < tp->GetVariableCount(); ++i) {
    QZ_Var1D* v = tp->GetVariable(i);
    SetCheckCell(0, 41 + i, v->name.c_str(), v->selected);
    QuickSetText(1, 41 + i, StrFormat("%6.3g", v->vmin));
    QuickSetText(2, 41 + i, StrFormat("%6.3g", v->vmax));
    QuickSetText(3, 41 + i, StrFormat("%6.3g", v->scale));
  }
  // The step length is zero only around Step(0) and is put back at once, so the value shown in row
  // 3 still applies to the next run.
  const double dt = run->dt;
  run->dt = 0;
  tp->Step(0);
  run->dt = dt;
  tp->RefreshVariables(false);
  tp->TabulateProfile(doc->GetTable());
  if (TP_Frame* f = Frame()) f->ShowDocTable();
  RedrawAll();
}

void TP_GridOut::BuildPostPage() {
  SetupSheet(10, 4);
  SetTitleRow(0, "Post processes...", 1, 0);
  SetTitleRow(1, "Formation properties", 1, 0);
  SetParamRow(2, "L. H2O", "Do..", nullptr, nullptr, "Properties of liquid H2O");
  SetButtonCell(1, 2, "Do..");
}

// Only arms the timer, so the first step comes 100 ms later from the event loop. timerId_ is a
// plain flag here, which IsRunning and OnTimerTick test.
void TP_GridOut::StartRun() {
  timer_->start(100);
  timerId_ = 1;
  QuickSetText(0, 2, "Pause...");
  if (CFenrikDoc* d = Doc()) {
    // Tells the history view to draw only the new part of its curves while the run lasts.
    if (QZ_ToughP* tp = ToughP()) tp->display.running = true;
    (void)d;
  }
  RedrawCell(0, 2);
}

// Can be called when nothing is running. Clearing the flag makes the next paint of the history
// view a full one, with frame and axes.
void TP_GridOut::StopRun() {
  timer_->stop();
  timerId_ = 0;
  QuickSetText(0, 2, "Run..");
  if (QZ_ToughP* tp = ToughP()) tp->display.running = false;
  RedrawCell(0, 2);
}

void TP_GridOut::OnTimerTick() {
  // Ignores a tick that arrives after the run was stopped.
  if (timerId_ != 1) return;
  // After -1 the run has already been ended by StopRun, and starting the timer again would undo
  // that.
  if (OnRunTimer() != -1) timer_->start(100);
}

// One step in fixed order: advance the model, read its variables back, write the cells, fill the
// table, update the views, save a picture, and test for the end last. A step that ends the run is
// therefore still shown and saved.
int TP_GridOut::OnRunTimer() {
  QZ_ToughP* tp = ToughP();
  CFenrikDoc* doc = Doc();
  TP_Frame* frame = Frame();
  if (!tp || !doc || !frame) {
    StopRun();
    return -1;
  }
  // The cell writes below go to the current page. Without this they would land on the
  // post-processing page if the user had switched to it.
  SetSheetNumber(0);
  QZ_Running* run = doc->GetRunning();
  // Whatever Advance returns is added up, and a total above zero ends the run at the bottom of
  // this method.
  run->failureCount += tp->Advance();
  frame->ShowStatusText("Run:01", 0);
  tp->RefreshVariables(true);
  const double* b = tp->GetStepBlock();
  QuickSetText(3, 3, StrFormat("dTnr:%5.2g", run->dTnr));
  QuickSetText(1, 4, StrFormat("%g", double(run->currentTime)));
  QuickSetText(2, 4, StrFormat("%g", run->FromSeconds(b[5])));
  QuickSetText(3, 4, StrFormat("%d/%d", run->failureCount, run->stepCount));
  std::int32_t words[2];
  // The first double of the block carries two 32-bit integers in its eight bytes. Copying the
  // bytes reads them without breaking the aliasing rules, which a pointer cast would do.
  std::memcpy(words, &b[0], sizeof words);
  QuickSetText(1, 5, StrFormat("%d(%d)", words[0], words[1]));
  QuickSetText(2, 5, StrFormat("%ds", int(b[2])));
  if (run->IsOutputStep()) ++run->outputCount;
  tp->TabulateProfile(doc->GetTable());
  frame->ShowDocTable();
  // 0x1094 is 0x1000 + 0x80 + 0x10 + 4. The 0x10 lets it through to the history view and the
  // 0x1000 selects the short repaint there.
  doc->UpdateAllViews(nullptr, 0x1094);
  QZ_Var1D* sect = tp->GetVariable(tp->display.section);
  // A picture needs the check box, a section variable and a folder; with an empty folder name the
  // run goes on without pictures. The seven-digit step number, such as 0000042, keeps the files
  // sorted by step.
  if (run->savePictures > 0 && sect && !pictureFolder.empty()) {
    // Named by the step counter: steps inside one time unit keep their pictures.
    if (auto* plan = dynamic_cast<QZ_View*>(frame->Get2DPage(0)))
      plan->SaveToGraphicFile(
          StrFormat("%s/%s%07d.jpg", pictureFolder.c_str(), sect->name.c_str(), run->stepCount));
  }
  frame->ShowStatusText("Run:05", 0);
  // Reaching T exactly does not stop the run: with T = 10, a step that ends at 10 is followed by
  // another.
  if (run->failureCount > 0 || run->currentTime > run->T) {
    StopRun();
    return -1;
  }
  return 1;
}

// Takes origin and span of each unit from rows 27 to 30, so 5 and 2 give a window from 5 to 7. The
// run page must be current, because the cells are read from it. The hint decides which views
// redraw.
void TP_GridOut::ApplyTimeAxis(long hint) {
  QZ_ToughP* tp = ToughP();
  CFenrikDoc* doc = Doc();
  if (!tp || !doc) return;
  for (int k = 0; k < 4; ++k) {
    tp->display.window[k] = int(GetCellValue(1, 27 + k, nullptr, false));
    tp->display.window[4 + k] =
        tp->display.window[k] + int(GetCellValue(2, 27 + k, nullptr, false));
  }
  tp->RefreshVariables(false);
  doc->UpdateAllViews(nullptr, hint);
}

int TP_GridOut::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (row < 0) return 0;
  // Row numbers mean different things on the two pages, so the current page picks the handler.
  if (GetSheetNumber() == 0)
    OnRunPageCell(col, row, msg);
  else
    OnPostPageCell(col, row, msg);
  return 1;
}

void TP_GridOut::OnRunPageCell(int col, long row, long msg) {
  QZ_ToughP* tp = ToughP();
  CFenrikDoc* doc = Doc();
  if (!tp || !doc) return;
  QZ_Running* run = doc->GetRunning();
  if (msg == 3) {
    if (row == 1 && col == 1) RunControl();
    if (row == 1 && col == 2) {
      // The old simulation is closed before the project file is read again.
      tp->CloseSimulation();
      tp->ReloadProjectFile();
    }
    if (row == 1 && col == 3) tp->CloseSimulation();
    if (row == 2 && col == 0) {
      if (IsRunning()) {
        StopRun();
        return;
      }
      // T and dT are taken from the cells only at the start, so editing them during a run counts
      // from the next start on.
      run->T = GetCellValue(1, 3, "=", true);
      run->dt = GetCellValue(2, 3, "=", true);
      run->dTnr = GetCellValue(3, 3, "=", true);
      // A count left over from an earlier run would end the new one after its first step.
      run->failureCount = 0;
      StartRun();
    }
    if (row == 2 && col == 2) tp->SaveResults();
    if (row == 8 && col == 2) {
      const std::string path =
          platform::FileDialog::AskOpen("Restore simulated results!", "Data file(*.sim)|*.sim||");
      if (!path.empty()) {
        double t = 0;
        // The clock moves only after a successful load with a time of 0 or more; otherwise it
        // keeps its value.
        if (tp->LoadState(path.c_str(), &t) == 1 && t >= 0) run->currentTime = float(t);
        QuickSetText(1, 6, StrFormat("%g", double(run->currentTime)));
      }
    }
    if (row == 8 && col == 1) {
      const std::string path = platform::FileDialog::AskSave("Save simulated results!",
                                                             "Data file(*.sim)|*.sim||", {}, "sim");
      if (!path.empty()) tp->SaveState(path.c_str(), run->currentTime);
    }
    if (row == 8 && col == 3) {
      tp->Reset();
      QuickSetText(1, 6, StrFormat("%g", double(run->currentTime)));
      QuickSetText(2, 6, "6");
    }
    if (row == 22 && col == 1) {
      tp->RefreshVariables(true);
      // Only this button carries the typed time cells into the window. Hint 148 contains bit 16,
      // so the history view redraws.
      ApplyTimeAxis(148);
    }
    if (row == 22 && col == 2) tp->RefreshResultLayer();
    if (row == 26 && (col == 1 || col == 2)) {
      int* w = tp->display.window;
      if (col == 1) {
        // Only the origin is cleared and the end stays, so a window from 5 to 7 becomes 0 to 7.
        for (int k = 0; k < 4; ++k) w[k] = 0;
      } else {
        int k = 0;
        while (k < 3 && w[4 + k] - w[k] <= 0) ++k;
        // Doubles the span of the largest unit that has one and leaves the smaller units alone: 30
        // days become 60.
        w[4 + k] = w[k] + 2 * (w[4 + k] - w[k]);
      }
      // The cells must follow the changed window, or the next Refresh would bring back the old
      // one.
      if (TP_GridOut* sheet = Frame()->GetRunSheet()) sheet->RunControl();
      doc->UpdateAllViews(nullptr, 16);
    }
    if (row == 32 && col >= 0 && col <= 2) {
      const std::string range = QuickGetText(1, 31);
      QZ_MultiVarObj* t = doc->GetTable();
      // selectedVariable counts from one while hist1 counts from zero. It is set before the tables
      // are filled.
      run->selectedVariable = tp->display.hist1 + 1;
      if (col == 0) tp->FillDistanceTimeTable(t, range.c_str());
      if (col == 1) tp->FillTimeSeriesAt(t, range.c_str());
      if (col == 2) tp->FillTimeSeriesTable(t);
      Frame()->ShowDocTable();
    }
    if (row == 33 && col == 0) {
      const std::string text = QuickGetText(1, 33);
      const float v = GetCellValue(1, 33, "=", false);
      run->selectedVariable = tp->display.hist1 + 1;
      // The text decides what the number means: with "r=" it is a distance and gives a series,
      // otherwise it is taken as a time and gives a profile.
      if (text.find("r=") != std::string::npos)
        tp->DiffusivitySeries(doc->GetTable(), v);
      else
        tp->DiffusivityProfile(doc->GetTable(), v);
      Frame()->ShowDocTable();
    }
    if (row == 40 && col == 1) {
      for (int i = 0; i < tp->GetVariableCount(); ++i) {
        QZ_Var1D* v = tp->GetVariable(i);
        // The limits are computed afresh, so limits typed into columns 1 and 2 are replaced.
        v->ComputeRange();
        QuickSetText(1, 41 + i, StrFormat("%6.3g", v->vmin));
        QuickSetText(2, 41 + i, StrFormat("%6.3g", v->vmax));
      }
    }
    if (row == 18 && col == 0) {
      int a = 0, b = 0, c = 1;
      // If no number can be read, the old profile stays and is only tabulated again.
      if (GetCellInt3(1, 18, a, b, c) >= 1) tp->SetProfileElements(a, b, c);
      if (GetCellChoice(2, 18) == 0)
        tp->TabulateProfile(doc->GetTable());
      else
        tp->TabulateProfileStates(doc->GetTable());
      Frame()->ShowDocTable();
    }
  } else if (msg == 53) {
    if (row == 5 && col == 0)
      tp->EnableSources(GetCellValue(0, 5, nullptr, false) > 0 ? tp->nSources : 0);
    if (row == 11 && col == 0) {
      run->savePictures = GetCellValue(0, 11, nullptr, false) > 0 ? 1 : 0;
      if (run->savePictures)
        pictureFolder = platform::FileDialog::AskFolder("Specify a folder for images");
    }
    if (row == 17 && col == 0) {
      tp->display.hatching = GetCellValue(0, 17, nullptr, false) > 0;
      Frame()->GetGraphPane(1);
      doc->UpdateAllViews(nullptr, 16);
    }
    if (row == 7 && col == 0) run->saveOutputs = GetCellValue(0, 7, nullptr, false) > 0;
    if (row >= 41 && row < 41 + tp->GetVariableCount())
      tp->GetVariable(int(row - 41))->selected = GetCellValue(0, row, nullptr, false) > 0;
  } else if (msg == 101) {
    const int choice = GetCellChoice(col, row) - 1;
    if (row == 11 && col == 1) tp->display.section = choice;
    if (row == 17 && col == 2) {
      tp->GetView()->valuePaletteType = ParseChoiceNumberStr(QuickGetText(2, 17));
      doc->UpdateAllViews(nullptr, 0x80);
    }
    if (row == 40 && col == 0) {
      const std::string t = QuickGetText(0, 40);
      // The leading digit is the value, so "2:YXX plot" gives 2. An empty cell counts as 1.
      tp->orientation = t.empty() ? 1 : t[0] - '0';
      tp->TabulateProfile(doc->GetTable());
      Frame()->ShowDocTable();
    }
    if (row == 13) tp->display.side1 = choice + 1 - 1;
    if (row == 14) tp->display.side2 = choice;
    if (row == 15) tp->display.hist1 = choice;
    if (row == 16) tp->display.hist2 = choice;
    tp->RefreshVariables(false);
    if (row == 11) doc->UpdateAllViews(nullptr, 0x80);
  }
}

void TP_GridOut::OnPostPageCell(int col, long row, long msg) {
  QZ_ToughP* tp = ToughP();
  CFenrikDoc* doc = Doc();
  if (!tp || !doc || msg != 3) return;
  if (row == 2 && col == 1) {
    tp->PlotWaterProperties(doc->GetTable());
    Frame()->ShowDocTable();
  }
}

void TP_GridOut::OnCellEdited(int col, long row, const char* text) {
  QZ_ToughP* tp = ToughP();
  if (!tp) return;
  // A null text means that the cell itself holds the new value; OnMenuCommand calls it that way.
  const std::string t = text ? text : QuickGetText(col, row);
  float a = 0;
  if (std::sscanf(t.c_str(), "%f", &a) != 1) return;
  // Columns 1 and 2 are the lower and upper limit, stored at index 0 and 1.
  if (row == 25 && (col == 1 || col == 2)) tp->profileDist[col - 1] = a;
  if (row == 19 && (col == 1 || col == 2)) tp->tableDist[col - 1] = a;
  if (row == 12 && col == 1) tp->display.nInter = int(GetCellValue(1, 12, "=", false));
  if (row == 17 && col == 1) {
    float lo = 0, hi = 0, st = 0;
    if (ParseRangeTextF(GetCellTextAfter(1, 17, "=").c_str(), lo, hi, st) >= 2) {
      tp->display.hatch[0] = lo;
      tp->display.hatch[1] = hi;
    }
  }
  if (row >= 41 && row < 41 + tp->GetVariableCount()) {
    QZ_Var1D* v = tp->GetVariable(int(row - 41));
    // The limits are kept without the scale, which is applied when drawing: a minimum of 1e5 with
    // a scale of 1e-6 is drawn as 0.1.
    if (col == 1) v->SetMin(a);
    if (col == 2) v->SetMax(a);
    if (col == 3) v->scale = a;
  }
}

void TP_GridOut::ShowHelp(int, long row) {
  const char* anchor = nullptr;
  if (GetSheetNumber() == 0) {
    anchor = row == 0    ? "#on_running"
             : row == 7  ? "#on_save"
             : row == 10 ? "#on_visualization"
             : row == 20 ? "#on_histplot"
             : row == 26 ? "#on_profplot"
             : row == 30 ? "#on_function"
                         : nullptr;
  } else if (row == 0 || row == 8) {
    anchor = "#start";
  }
  if (anchor)
    if (TP_Frame* f = Frame()) f->OpenReference(std::string(kTPSheetsHelp) + anchor, 0);
}

bool TP_GridOut::OnMenuStart(int col, long row, int section) {
  QZ_ToughP* tp = ToughP();
  // Only the name cells of the variable rows get this menu; other cells keep the one of the base
  // class.
  if (GetSheetNumber() == 0 && col == 0 && tp && row >= 41 && row < 41 + tp->GetVariableCount()) {
    EmptyMenu();
    AddMenuItem(1101, "Save");
    AddMenuItem(1102, "Load");
    return true;
  }
  return QZ_GridFit::OnMenuStart(col, row, section);
}

void TP_GridOut::OnMenuCommand(int col, long row, int section, int item) {
  QZ_ToughP* tp = ToughP();
  if ((item == 1101 || item == 1102) && tp && row >= 41 && row < 41 + tp->GetVariableCount()) {
    QZ_Var1D* v = tp->GetVariable(int(row - 41));
    // The file is saved with the current run time, or 0 when there is no run object.
    const double now = tp->running ? tp->running->currentTime : 0.0;
    if (item == 1101) {
      const std::string path =
          platform::FileDialog::AskSave("Save data to file", "Data file(*.txt)|*.txt||", {}, "txt");
      if (!path.empty()) v->Save(path.c_str(), 't', 8, now);
    } else {
      const std::string path =
          platform::FileDialog::AskOpen("Load data from file", "Data file(*.dat)|*.dat||");
      double header = 0;
      if (!path.empty()) v->Load(path.c_str(), &header, 't', 8);
    }
    // The two file commands end here, even if the dialog was cancelled, and do not reach the base
    // class.
    return;
  }
  QZ_GridFit::OnMenuCommand(col, row, section, item);
  // Runs after the base class, so that it reads the cell as the command left it and passes the
  // value on to the model.
  if (item == 1003) OnCellEdited(col, row, nullptr);
}
