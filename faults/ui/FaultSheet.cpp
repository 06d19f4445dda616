// The faulting simulation sheet: the " Running " page with the simulation
// options and the run buttons, the " Output" page with the history window,
// their cells edited and their help; the runs themselves (a step, the
// following of an event, the end of a run, Monte Carlo and automatic runs)
// are in FaultSheetRuns.cpp.
#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "core/Range.h"
#include "core/TextReader.h"
#include "faults/Fault2D.h"
#include "faults/FaultRS.h"
#include "faults/ui/FaultFrames.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/NumberText.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"

using platform::StrFormat;

namespace {
// Model times are in years and SetCellDuration gets seconds: 365.25 x 86400 = 31557600, so a Tr of
// 0.01 yr goes to the cell as 315576 s.
constexpr double kFltSheetYear = 31557600.0;
const char* const kFltSheetSimFilter = "Data file(*.sim)|*.sim||";
}  // namespace

CFlt2D_GridFaulting::CFlt2D_GridFaulting(QWidget* parent) : QZ_GridFit(parent) {}

// The sheet owns sweepRange. Code that points it at a new range must delete the former one first;
// a null pointer is fine here.
CFlt2D_GridFaulting::~CFlt2D_GridFaulting() { delete sweepRange; }

// Climbs the chain of parent widgets, since the sheet sits some levels below its frame. The result
// is looked up afresh on each call and is null while the sheet has no frame above it, which Doc,
// Friction and Running pass on as null.
CFltFrameBase* CFlt2D_GridFaulting::Frame() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* f = dynamic_cast<CFltFrameBase*>(w)) return f;
  return nullptr;
}

CFltDocBase* CFlt2D_GridFaulting::Doc() const {
  CFltFrameBase* f = Frame();
  return f ? dynamic_cast<CFltDocBase*>(f->GetDoc()) : nullptr;
}

QZ_Fault0_3X* CFlt2D_GridFaulting::Friction() const {
  CFltDocBase* d = Doc();
  return d ? d->Friction() : nullptr;
}

QZ_Running* CFlt2D_GridFaulting::Running() const {
  CFltDocBase* d = Doc();
  return d ? d->GetRunning() : nullptr;
}

// Also false without a document, so a sheet built outside a frame takes the 2-D layout.
bool CFlt2D_GridFaulting::Is3D() const {
  CFltDocBase* d = Doc();
  return d && d->Is3D();
}

// The cell is set before the notification because the handlers read the new state back from the
// cell; message 53 is their check box message. The label is read first so that it survives the
// rewrite.
int CFlt2D_GridFaulting::Check(int col, long row, int state) {
  SetCheckCell(col, row, QuickGetLabelText(col, row).c_str(), state);
  return OnCellTypeNotify(0, col, row, 53, 0);
}

// Message 101 is a choice from a list. The handlers copy the line into a string of their own, so
// the pointer into text has to last just for this call.
int CFlt2D_GridFaulting::Select(int col, long row, const std::string& text) {
  QuickSetText(col, row, text);
  return OnCellTypeNotify(0, col, row, 101, reinterpret_cast<intptr_t>(text.c_str()));
}

// Both pages must exist before RefreshCells, which writes cells on sheets 0 and 1. The cell calls
// act on the current sheet, hence the SetSheetNumber before each page; the Running page is current
// at the end.
void CFlt2D_GridFaulting::BuildSheets() {
  if (Is3D())
    if (QZ_Running* r = Running()) r->autoMode = 0;
  SetTabWidth(280);
  SetNumberSheets(2);
  AddTab(" Running ", 0);
  AddTab(" Output", 1);
  SetSheetNumber(1);
  BuildOutputPage();
  SetSheetNumber(0);
  BuildRunningPage();
  RefreshCells();
  SetSheetNumber(0);
}

// The row numbers set here are used again as literals in OnRunningNotify, OnRunningCellEdited,
// RefreshCells and ApplyRunningPage, so a moved row must be moved there too. Building also writes
// to the model and the run settings: outputInterval and periodicKind go back to 1.
void CFlt2D_GridFaulting::BuildRunningPage() {
  QZ_Fault0_3X* m = Friction();
  QZ_Running* r = Running();
  SetSheetNumber(0);
  const bool d3 = Is3D();
  SetupSheet(d3 ? 60 : 65, 7);
  LockColumns(d3 ? 0 : 3);
  LockRows(d3 ? 0 : 1);
  SetColWidth(1, 140);
  SetColWidth(2, 140);
  SetTitleRow(-1, "Numerical simulation of seismic cycles", 1, 0);
  SetTitleRow(0, "Simulation options ?=", 1, 0);
  // Without a model or run settings the page keeps just its two title rows.
  if (!m || !r) return;
  auto* f2 = dynamic_cast<QZ_Fault2D_3X*>(m);
  std::string laws;
  // The list has one law per line. OnRunningNotify takes the law back from the number it parses
  // out of the chosen line, so the menu texts have to carry the law's index.
  for (int i = 0; i < m->lawCount; ++i) laws += m->LawMenuText(i) + "\n";
  SetChoiceRow(1, "Friction law", laws.c_str(), m->LawMenuText(m->run.law).c_str(),
               "Select friction law");
  // Agrees with the literal 1 shown as the second number of the "F,S.step" cell below.
  r->outputInterval = 1;
  SetTextRow(2, " ", " ", " ",
             "Check for saving results, input saving step in number of forward steps");
  SetCheckCell(0, 2, "Auto save", r->saveOutputs);
  SetCellFormatInt2(1, 2, "F,S.step=%d,%d", m->run.stepsPerRecord, 1);
  SetCellEditable(1, 2, 1);
  SetCellFormatInt(2, 2, "numSaved=%d", r->outputCount);
  SetCellEditable(2, 2, 0);
  if (d3)
    SetParamRow(3, "Years going", "0", "0", "Specify the end year to go");
  else
    SetParamRow(3, nullptr, "0", "0", "End time (yr) and record interval (days)");
  SetCellEditable(1, 3, 1);
  SetCellEditable(2, 3, 1);
  SetParamRow(4, "Status", "0", "0/0", "Status shows Year gone, dt_did, Overflow number/Steps");
  if (d3) {
    SetParamRow(6, " ", " ", " ", "Starting, ending time in year for surface loading");
  } else {
    SetParamRow(6, " ", "-", "-", "Enable extern load");
  }
  SetCheckCell(0, 6, "Ext. Load", m->externalPerturbation);
  SetParamRow(7, "Do..", "-", d3 ? "C: 0 0 1000 1 0 " : "C: 3000 1000 1 0",
              "Set ext. loadong partern.");
  // The command text in column 2 is what the "Do.." button passes to ApplyProfileCommandF for a
  // 2-D model.
  SetDropListCell(1, 7, "0: Set\n", "0: Set");
  SetParamRow(9, " ", " ", " ", "Starting, ending time in year for surface loading");
  SetCheckCell(0, 9, "SurfLoad", m->surfaceLoading);
  SetParamRow(11, " ", " ", " ", "Begining times of 1st impoundment and peoriodic changing");
  SetCheckCell(0, 11, "P.Press", m->poreCoupling);
  const float D = m->D, dD = m->dD;
  SetParamRow(12, "DamageZone", StrFormat("D=%4.3f", D).c_str(),
              StrFormat("dD/dz=%4.3f", dD).c_str(),
              "D(diffusivity, m^2/s), dD/dz(Vert. gradient of D, m^2/s/km) of the fault damage "
              "zone");
  SetParamRow(13, "Impound", StrFormat("H=%3.0fm", m->Hmax).c_str(),
              StrFormat("dT=%3.1fyr", m->impoundTime).c_str(),
              "Maximum increase of water level and impounding time");
  SetParamRow(14, " ", StrFormat("A=%3.0fm", m->seasonalA).c_str(),
              StrFormat("T=%3.1fyr", m->seasonalPeriod).c_str(),
              "Amplitude and peoriod of sesonal change");
  SetParamRow(16, " ", StrFormat("Z=%4.1f,%4.1fkm", m->Z1, m->Z2).c_str(),
              StrFormat("G=%4.1f", m->sourceRate).c_str(),
              StrFormat("T=%4.1f", m->sourceDuration).c_str(),
              "Point source at Z with rate of G for duration of T");
  SetCheckCell(0, 16, "Source", m->deepSource);
  if (!d3)
    SetButtonRow3(17, "Test", "Vpl *2..", "Vpl /2..", nullptr,
                  "Start/Continue/Pause simulation. Save all basic data required for restore");
  SetButtonRow3(18, "Run..", "Save..", d3 ? "Save to files.." : "Save to file..", nullptr,
                d3 ? "Start/Continue/Pause simulation. Save now data, Restore past data"
                   : "Start/Continue/Pause simulation. Save all basic data required for restore");
  SetButtonRow3(19, " ", "Restore..", "Restore fm file..", nullptr,
                "Restore the state saved in memory or in a file");
  SetButtonRow3(20, "Reset..", nullptr, nullptr, nullptr, "Back to the initial state, time 0");
  if (!d3)
    SetTitleRow(21, "Static and dynamic triggering. ?=\"/Lunavex_Faulting/Lunavex_Faulting.pdf\"",
                1, 0);
  SetParamRow(22, "MC_Init..", "te=", "T_=", "Build the reference cycle from the events so far");
  SetParamRow(23, " ", "t0=", "Trun=", "Start and length of the reference runs");
  if (!d3) SetParamRow(24, "Event", "t=", "Wm=", "The last event of a run");
  SetTitleRow(25, "Static triggering--Step loadong/unloading", 1, 0);
  SetParamRow(26, "t_s", "0.9", "0.1, 0.9, +=0.1", "loading time normalized by T for later runs.");
  SetParamRow(27, "Rising func", "-", " ", "Select rising function and parameter.");
  SetDropListCell(
      1, 27, d3 ? "0: Linear\n1: e^-(t-ts)^2n\n" : "0: Linear\n1: Reserved! e^-(t-ts)^2n\n",
      m->riseKind ? (d3 ? "1: e^-(t-ts)^2n" : "1: Reserved! e^-(t-ts)^2n") : "0: Linear");
  // The second cell of row 27 changes its meaning with the rising function: a count n for a
  // non-zero kind, the rise time Tr for the linear one. OnRunningNotify makes the same switch when
  // the list changes.
  if (m->riseKind)
    SetCellFormatInt(2, 27, "n=%d", m->riseCount);
  else
    SetCellDuration(2, 27, "Tr=", m->Tr * kFltSheetYear);
  SetParamRow(28, "dTao", d3 ? "0.1" : "1.0", "1e-6, 1.0, *=10", "Amplitude of shear stress step.");
  SetParamRow(29, "dSigma", "0.0", "1e-6, 1.0, *=10, S=-1", "Amplitude of normal stress step.");
  SetParamRow(30, "Do..", " ", " ", "Static step runs: one run or a sweep");
  SetDropListCell(1, 30, "10: single run\n11: t_s sweep\n12: dTao sweep\n13: dSigma sweep\n",
                  "10: single run");
  SetTitleRow(32, "Dynamic triggering--Pulse loading", 1, 1);
  SetParamRow(33, "t_w", "500s", "10, 1e8, *=5 s", "Loading time length or pulse width");
  // Replaces the "500s" of the row above with the model's own pulse width.
  SetCellDuration(1, 33, "", m->t_w * kFltSheetYear);
  SetParamRow(34, "Do..", " ", " ", "Pulse runs: one run or a sweep");
  SetDropListCell(
      1, 34, "10: single run\n21: t_s sweep\n22: dTao sweep\n23: dSigma sweep\n24: t_w sweep\n",
      "10: single run");
  SetTitleRow(36, "Dynamic triggering--wave loading", 1, 1);
  SetParamRow(37, "t_w", "-1 day", "<=0: infinite", "Duration of the wave train");
  SetCellEditable(2, 37, 0);
  SetParamRow(38, "Period", "10.0 day", "1, 1000.0, *=2 day", "Period of the wave train");
  // Must match the entry preselected in the function list below, "1: Taper".
  m->periodicKind = 1;
  SetParamRow(39, "Function", "-", " ", "Select a function of dynamic loading.");
  SetDropListCell(1, 39, "0: Sine\n1: Taper\n2: 2D diffusing\n", "1: Taper");
  SetParamRow(40, "Do..", " ", " ", "Wave runs: one run or a sweep");
  SetDropListCell(1, 40,
                  "10: single run\n31: t_s sweep\n32: dTao sweep\n33: dSigma sweep\n34: t_w "
                  "sweep\n35: Period sweep\n",
                  "10: single run");
  // Clicks on these three buttons reach OnRunningNotify as message 3 and start AutoRun with the
  // row number, which tells static, pulse and wave loading apart.
  for (long row : {30L, 34L, 40L}) SetButtonCell(0, row, "Do..");
  SetButtonCell(0, 7, "Do..");
  SetButtonCell(0, 22, "MC_Init..");
  // The run and MC_Init buttons span two rows each. Their clicks are handled under the upper row,
  // 18 and 22, and OnCellTypeNotify lets exactly cell (0, 18) through while a step is working.
  JoinCells(0, 18, 0, 19);
  JoinCells(0, 22, 0, 23);
}

namespace {
// The variable lists of the choice rows: the four recorded variables (L4)
// or all of them (L), each label followed by a line break.
std::string FltSheetVariableList(CFltDocBase* d, int count, bool withNone) {
  // A null document adds no labels, so the list is then empty or holds the None line alone.
  std::string s = withNone ? "-1:None\n" : "";
  for (int i = 0; d && i < count; ++i) s += d->FaultVariableLabel(i) + "\n";
  return s;
}
std::string FltSheetCurrentLabel(CFltDocBase* d, int i) {
  // An index outside the variables, such as the -1 stored for no choice, shows as the None entry.
  if (!d || i < 0 || i >= d->FaultVariableCount()) return "-1:None";
  return d->FaultVariableLabel(i);
}
// One number typed into a cell (the text after "=" when there is one).
bool FltSheetTypedNumber(const std::string& cell, double* v, std::string* why) {
  // "Vc=0.1" is read as "0.1"; a cell without "=" is read whole.
  const size_t eq = cell.find('=');
  const platform::TypedNumber t =
      platform::ReadTypedNumber(eq == std::string::npos ? cell : cell.substr(eq + 1), false);
  // On failure v is left untouched, so a caller can preset it with the value to keep, as
  // ReadHistoryWindow and ApplyOutputPage do.
  if (!t.ok) {
    *why = "\"" + cell + "\": " + t.reason;
    return false;
  }
  *v = t.value;
  return true;
}
}  // namespace

// Leaves sheet 1 current; the caller selects the next one. It also works without a document or
// model: the variable count is then 0, and the loops that use d don't run.
void CFlt2D_GridFaulting::BuildOutputPage() {
  CFltDocBase* d = Doc();
  const bool d3 = Is3D();
  SetSheetNumber(1);
  SetupSheet(d3 ? 60 : 65, 7);
  SetColWidth(1, d3 ? 160 : 140);
  SetColWidth(2, d3 ? 160 : 140);
  SetTitleRow(-1, "Numerical simulation of seismic cycles", 1, 0);
  SetTitleRow(0, "Visualization options", 1, 0);
  QuickSetText(-1, 0, "?");
  QuickSetCellType(-1, 0, ButtonType());
  QZ_Running* r = Running();
  // The variable rows start at 21 and the "Stability Check" title is in row 41, so 20 variables
  // (rows 21 to 40) are the most that fit. The handlers use the same limit.
  const int nv = d ? std::min(d->FaultVariableCount(), 20) : 0;
  // The history rows offer the first four variables, the ones recorded; OnOutputNotify applies the
  // same limit to rows 5 and 6.
  const std::string L4 = FltSheetVariableList(d, std::min(nv, 4), false);
  std::string L = L4;
  for (int i = 4; i < nv; ++i) L += d->FaultVariableLabel(i) + "\n";
  const std::string noneL = "-1:None\n" + L, noneL4 = "-1:None\n" + L4;
  struct ChoiceRow {
    const char* name2;
    const char* name3;
    const std::string* list;
    // The pointer to member lets one loop show six different settings. Entry k belongs to row k +
    // 1, and the fields array in OnOutputNotify must keep the same order, or a choice would be
    // stored in another row's setting.
    int QZ_Running::*field;
    const char* help;
  };
  const ChoiceRow rows[6] = {
      {"Up:1", "UR:1", &L, &QZ_Running::upVariable1, "Select 1st function for upper view"},
      {"Up:2", "UL:2", &noneL, &QZ_Running::upVariable2, "Select 2nd function for upper view"},
      {"Side:1", "Prof:1", &L, &QZ_Running::sideVariable1,
       "Select 1st function for leftside of lower view"},
      {"Side:2", "Prof:2", &noneL, &QZ_Running::sideVariable2,
       "Select 2nd function for leftside of lower view"},
      {"Hist:1", "Hist:1", &L4, &QZ_Running::histVariable1,
       "Select 1st function for historic view"},
      {"Hist:2", "Hist:2", &noneL4, &QZ_Running::histVariable2,
       "Select 2nd function for historic view"},
  };
  for (int k = 0; k < 6; ++k) {
    const ChoiceRow& c = rows[k];
    // Without run settings the rows show "-1:None".
    const int value = r ? r->*c.field : -1;
    SetChoiceRow(k + 1, d3 ? c.name3 : c.name2, c.list->c_str(),
                 FltSheetCurrentLabel(d, value).c_str(), c.help);
  }
  // The view mode list in column 0 over rows 1 and 2.
  JoinCells(0, 1, 0, 2);
  if (d3)
    SetDropListCell(0, 1, "0:XY plot\n", "0:XY plot");
  else
    SetDropListCellByIndex(0, 1, "0:Y-L plot\n1:YY(L) plot\n2:YY(t) plot\n",
                           r ? std::clamp(r->upViewMode, 0, 2) : 0);
  SetParamRow(7, "Hatch H:1", "-", "v=1.0", "Check for hatching Hist:1, select pallete");
  QZ_Pal1C* pal = d ? d->FaultPalette() : nullptr;
  std::string pals;
  // A palette object made just for its names, so the list is complete even when the document has
  // no palette yet.
  QZ_Pal1C names;
  for (int i = 0; i < QZ_Pal1C::kPaletteCount; ++i) pals += names.GetPaletteName(i) + "\n";
  // The list's selection and the palette are both set to 8 so that they agree. Rebuilding the page
  // therefore drops a palette the user had chosen.
  SetDropListCellByIndex(1, 7, pals.c_str(), 8);
  if (pal) pal->SetType(8);
  SetTextRow(8, "Graph..", " ", "", "More graphical utilities");
  SetButtonCell(0, 8, "Graph..");
  JoinCells(1, 8, 2, 8);
  SetDropListCell(1, 8, "0: Friction parameters..\n1: Reserved..\n", "0: Friction parameters..");
  SetButtonRow3(9, " ", "Refresh", nullptr, nullptr, "Refresh plots to response changes.");
  SetTitleRow(11, "Historic plot", 1, 0);
  QuickSetText(-1, 11, "?");
  QuickSetCellType(-1, 11, ButtonType());
  SetButtonRow3(12, " ", "O.time(.0)", "Span(.x2)", nullptr,
                " Set original time and span of historic plots");
  const char* units[4][2] = {{"Year", "Year (0-)"},
                             {"Day", "Day (0-1000)"},
                             {"Minute", "Minute (0-1000)"},
                             {"Second", "Second(10-1000)"}};
  // The index runs year, day, minute, second, as in histOrigin and histEnd. The zeros are
  // placeholders that RefreshCells fills in; column 1 is the origin and column 2 the span.
  for (int i = 0; i < 4; ++i) SetParamRow(13 + i, units[i][0], "0", "0", units[i][1]);
  SetParamRow(17, "->Eq,Mw", "Vc=0.1", "Tdur=120",
              "Critical slip velocity for identifying earthquake");
  // With a model, its own values replace the "Vc=0.1" and "Tdur=120" placeholders.
  if (QZ_Fault0_3X* m = Friction()) {
    SetCellNumber(1, 17, m->run.Veq);
    SetCellNumber(2, 17, m->run.Tdur);
  }
  SetTextRow(18, "Do..", " ", "", "Utilities");
  SetButtonCell(0, 18, "Do..");
  JoinCells(1, 18, 2, 18);
  SetDropListCell(1, 18,
                  "0: Detect events\n1: Pre-run Events..\n2: MC Event..\n3: All event\n4: Mean "
                  "velocity\n",
                  "0: Detect events");
  SetTextRow(20, "Function", " ", " ", "Decs", "AutoSave", "Load", " ");
  JoinCells(1, 20, 2, 20);
  SetButtonCell(1, 20, "Min-Max?");
  // A null variable still gets its row, so that row - 21 is the variable's index in all the
  // handlers.
  for (int i = 0; i < nv; ++i) {
    QZ_Var0D* v = d->FaultVar0D(i);
    const long row = 21 + i;
    SetParamRow(row, v ? v->name.c_str() : " ", " ", " ", " ", " ");
    if (v) {
      SetCellNumber(1, row, v->vmin);
      SetCellNumber(2, row, v->vmax);
      SetCellNumber(3, row, v->scale);
      SetCheckCell(4, row, " ", v->fileOutput);
    }
    // The 3-D variables are grids that no data file of this kind holds.
    if (i <= 3 && !d3) SetButtonCell(5, row, "Load..");
  }
  // The rest of the page exists in the 2-D document alone; the handler of row 46 makes the same
  // test.
  if (d3) return;
  SetTitleRow(41, "Stability Check", 1, 0);
  // These zeros are what the page shows without a model; StabilityCheck fills them through the
  // pointers.
  float aMin = 0, bMax = 0, DcMin = 0, sigmaMin = 0, hStar = 0;
  if (QZ_Fault0_3X* m = Friction()) m->StabilityCheck(&aMin, &bMax, &DcMin, &sigmaMin, &hStar);
  SetParamRow(42, "min(a)", StrFormat("%g", aMin).c_str(), "0.015", " ", "the minumum a");
  SetParamRow(43, "max(b)", StrFormat("%g", bMax).c_str(), "0.020", " ", "the maximum b");
  SetParamRow(44, "min(Dc)", StrFormat("%g", DcMin).c_str(), "0.05", " ", "m, the minumum Dc");
  SetParamRow(45, "min(N)", StrFormat("%g", sigmaMin).c_str(), "50", " ",
              "MPa, the aximum normal stress");
  // Column 1 shows the model's extremes and is locked. Column 2 takes trial values, which the
  // min(Lc) button uses without changing the model.
  for (long row = 42; row <= 45; ++row) {
    SetCellEditable(1, row, 0);
    SetCellEditable(2, row, 1);
  }
  SetTextRow(46, "min(Lc)..", " ", " ", "m, the minumum Lc");
  SetButtonCell(0, 46, "min(Lc)..");
  // The model's own length goes into column 1; a click on the button puts the one for the trial
  // values next to it.
  SetCellNumber(1, 46, hStar);
}

// Copies model and settings into the cells, the opposite way to ApplyRunningPage and
// ApplyOutputPage. Text typed but not yet applied in these cells is lost. The current sheet is put
// back at the end, as callers go on working on theirs.
void CFlt2D_GridFaulting::RefreshCells() {
  QZ_Fault0_3X* m = Friction();
  QZ_Running* r = Running();
  if (!m || !r) return;
  const int page = GetSheetNumber();
  SetSheetNumber(0);
  SetCellNumber(1, 3, m->run.endTime);
  SetCellFormatDouble(2, 3, "dT<=%.2f(d)", m->GetRecordIntervalDays());
  SetCellNumber(1, 9, m->tLoad);
  SetSheetNumber(1);
  SetCheckCell(0, 7, "Hatch", r->histHatch);
  for (int i = 0; i < 4; ++i) {
    SetCellInt(1, 13 + i, r->histOrigin[i]);
    // The cell shows a span, not an end: origin 100 and end 150 show as 100 and 50.
    // ReadHistoryWindow adds the origin back.
    SetCellInt(2, 13 + i, r->histEnd[i] - r->histOrigin[i]);
    RedrawRow(13 + i);
  }
  SetSheetNumber(page);
}

// Takes an edit at once for row 17 and the variable rows. Rows 13 to 16 and 42 to 45 are just
// checked for a number here; ReadHistoryWindow and the min(Lc) button read them later. Null text
// means the cell already holds the new text.
void CFlt2D_GridFaulting::OnOutputCellEdited(int col, long row, const char* text) {
  QZ_Fault0_3X* m = Friction();
  CFltDocBase* d = Doc();
  if (!m || !d) return;
  const std::string t = text ? text : QuickGetText(col, row);
  if (text) QuickSetText(col, row, t);
  const int nv = std::min(d->FaultVariableCount(), 20);
  // Edits in other cells stay as plain text and need no number.
  const bool numeric = (row == 17 && (col == 1 || col == 2)) ||
                       (row >= 21 && row < 21 + nv && col >= 1 && col <= 3) ||
                       (row >= 13 && row <= 16 && (col == 1 || col == 2)) ||
                       (row >= 42 && row <= 45 && col == 2);
  if (!numeric) return;
  double v = 0;
  std::string why;
  // A refused text remains in its cell, while the model keeps its former value.
  if (!FltSheetTypedNumber(t, &v, &why)) {
    SetStatus("Not taken: " + why);
    return;
  }
  if (row == 17) {
    (col == 1 ? m->run.Veq : m->run.Tdur) = static_cast<float>(v);
  } else if (row >= 21 && row < 21 + nv) {
    QZ_Var0D* var = d->FaultVar0D(static_cast<int>(row - 21));
    if (!var) return;
    if (col == 1) var->SetMin(v);
    if (col == 2) var->SetMax(v);
    if (col == 3) var->scale = v;
  }
}

// Three messages count here: 101 for a list choice, 53 for a check box and 3 for a button click.
// The row numbers are those of BuildOutputPage.
int CFlt2D_GridFaulting::OnOutputNotify(long, int col, long row, long msg, intptr_t param) {
  QZ_Fault0_3X* m = Friction();
  CFltFrameBase* f = Frame();
  QZ_Running* r = Running();
  CFltDocBase* d = Doc();
  if (!m || !f || !r || !d) return 1;
  const bool d3 = Is3D();
  const int nv = std::min(d->FaultVariableCount(), 20);
  // The hint mask of the lower page now in front, so that a change redraws that page and not its
  // neighbours; 0 when the page is not a QZ_View.
  auto lowerHint = [f]() -> long {
    if (auto* v = dynamic_cast<QZ_View*>(f->GetActiveLowerPage())) return v->m_hintMask;
    return 0;
  };
  if (msg == 101) {
    const std::string line = param ? reinterpret_cast<const char*>(param) : QuickGetText(col, row);
    const int k = ParseChoiceNumber(line.c_str());
    if (col == 0 && row == 1) {
      if (d3) return 1;
      // The parsed number is clamped to the three modes of the 2-D list.
      r->upViewMode = std::clamp(k, 0, 2);
      d->FaultUpdateDisplays(false);
      d->UpdateAllViews(nullptr, 4);
    } else if (col == 1 && row >= 1 && row <= 6) {
      int QZ_Running::*fields[6] = {&QZ_Running::upVariable1,   &QZ_Running::upVariable2,
                                    &QZ_Running::sideVariable1, &QZ_Running::sideVariable2,
                                    &QZ_Running::histVariable1, &QZ_Running::histVariable2};
      // With 10 variables, number 5 is accepted in rows 1 to 4 but becomes -1 (none) in rows 5 and
      // 6, where the limit is 4.
      const int limit = row >= 5 ? std::min(nv, 4) : nv;
      r->*fields[row - 1] = k >= 0 && k < limit ? k : -1;
      d->FaultUpdateDisplays(false);
      d->UpdateAllViews(nullptr, lowerHint() + 4);
    } else if (col == 1 && row == 7) {
      if (QZ_Pal1C* pal = d->FaultPalette())
        pal->SetType(std::clamp(k, 0, QZ_Pal1C::kPaletteCount - 1));
      // The palette shows in the lower page through the hatching, so nothing is redrawn there
      // while hatching is off.
      if (r->histHatch == 1) d->UpdateAllViews(nullptr, lowerHint());
    }
    return 1;
  }
  if (msg == 53) {
    const bool on = GetCellValue(col, row, nullptr, false) > 0;
    if (col == 0 && row == 7) {
      r->histHatch = on ? 1 : 0;
      CFltDrawView* h = f->GetHistoryView(1);
      // 16 stands in for the history view's mask when the frame has no such view.
      d->UpdateAllViews(nullptr, h ? h->m_hintMask : 16);
    } else if (col == 4 && row >= 21 && row < 21 + nv) {
      if (QZ_Var0D* v = d->FaultVar0D(static_cast<int>(row - 21))) v->fileOutput = on ? 1 : 0;
    }
    return 1;
  }
  if (msg != 3) return 1;
  QZ_MultiVarObj* table = f->GetDocTable();
  if (col == 0 && row == 8) {
    // Choice 0 is the one that does something; it also needs the document's table.
    if (GetCellChoice(1, 8) == 0 && table) {
      m->FillFrictionTable(table);
      f->ShowTable();
    }
  } else if (col == 1 && row == 9) {
    // Hints are bit masks: 28 = 16 + 8 + 4 reaches the views whose code has one of these bits.
    ApplyOutputPage(28);
  } else if (row == 12 && (col == 1 || col == 2)) {
    if (col == 1) {
      // The ends stay where they are, so the spans shown afterwards grow by the old origin: origin
      // 100 and end 150 go from span 50 to span 150.
      for (int& v : r->histOrigin) v = 0;
    } else {
      // Takes the typed window first, so that the doubling starts from what the cells show. If a
      // cell is refused, the kept settings are doubled instead, and RefreshCells then overwrites
      // the refused text.
      ReadHistoryWindow();
      SpanDouble(r->histOrigin, r->histEnd);
    }
    RefreshCells();
    d->UpdateAllViews(nullptr, 16);
  } else if (col == 0 && row == 18) {
    const int u = GetCellChoice(1, 18);
    // Must come before t0 and t1 are computed, since it moves the typed history window into the
    // settings they are taken from.
    ApplyOutputPage(0);
    const double t0 = QZ_Math::YdmsToYears(r->histOrigin[0], r->histOrigin[1], r->histOrigin[2],
                                           r->histOrigin[3]);
    const double t1 =
        QZ_Math::YdmsToYears(r->histEnd[0], r->histEnd[1], r->histEnd[2], r->histEnd[3]);
    if (!table) return 1;
    // Choice 0 collects the events of the window anew and lists them as table 1. Choices 1 to 3
    // list the events already collected, without another search.
    if (u == 0) {
      m->CollectEvents(t0, t1);
      m->FillEventTable(table, 1);
    } else if (u >= 1 && u <= 3) {
      m->FillEventTable(table, u);
    } else if (u == 4) {
      QZ_Var0D* v = r->histVariable1 >= 0 ? d->FaultVar0D(r->histVariable1) : nullptr;
      if (!v) {
        SetStatus("\"Hist:1\" names no variable: no mean values.");
        return 1;
      }
      // FillMeanTable takes a QZ_Var1D, but the variable may be a grid of the 3-D document. Name,
      // unit and range are therefore copied into a temporary descriptor that holds no data.
      QZ_Var1D descriptor;
      descriptor.name = v->name;
      descriptor.unit = v->unit;
      descriptor.vmin = v->vmin;
      descriptor.vmax = v->vmax;
      m->FillMeanTable(t0, t1, r->histVariable1, descriptor, table);
    } else {
      return 1;
    }
    f->ShowTable();
  } else if (col == 1 && row == 20) {
    for (int i = 0; i < nv; ++i) {
      QZ_Var0D* v = d->FaultVar0D(i);
      if (!v) continue;
      // The computed range replaces minima and maxima typed by hand, in the variables as well as
      // in the cells.
      v->ComputeRange();
      SetCellNumber(1, 21 + i, v->vmin);
      SetCellNumber(2, 21 + i, v->vmax);
      RedrawRow(21 + i);
    }
  } else if (col == 5 && row >= 21 && row <= 24 && !d3) {
    // Rows 21 to 24 are the variables 0 to 3, the same four that were given a Load button.
    QZ_Var1D* v = d->FaultVariable(static_cast<int>(row - 21));
    if (!v) return 1;
    const std::string p =
        platform::FileDialog::AskOpen("Load data from file", "Data file(*.dat)|*.dat||");
    if (p.empty()) return 1;
    double header = 0;
    if (v->Load(p.c_str(), &header, 'b', 4) <= 0)
      platform::MessageBox::Show(
          "Cannot load " + v->name + " from " + p + ": the file holds no data of this variable.",
          platform::MB_OK | platform::MB_ICONEXCLAMATION);
    else
      d->UpdateAllViews(nullptr, 28);
  } else if (col == 0 && row == 46 && !d3) {
    double a = 0, b = 0, dc = 0, sn = 0;
    std::string why;
    // The tests stop at the first cell without a number, so the status text names that cell.
    if (!FltSheetTypedNumber(QuickGetText(2, 42), &a, &why) ||
        !FltSheetTypedNumber(QuickGetText(2, 43), &b, &why) ||
        !FltSheetTypedNumber(QuickGetText(2, 44), &dc, &why) ||
        !FltSheetTypedNumber(QuickGetText(2, 45), &sn, &why)) {
      SetStatus("min(Lc) not computed: " + why);
      return 1;
    }
    const double lc = CriticalNucleationLength(m->G, a, b, dc, sn);
    // CriticalNucleationLength gives infinity where there is no finite length; the cell then gets
    // a text instead of a number.
    if (std::isfinite(lc) && lc > 0)
      SetCellNumber(2, 46, lc);
    else
      QuickSetText(2, 46, "b<=a: none");
    RedrawCell(2, 46);
  }
  return 1;
}

double CFlt2D_GridFaulting::CriticalNucleationLength(double G, double a, double b, double Dc,
                                                     double N) {
  // With G = 30000 and N = 50 in MPa, a = 0.015, b = 0.020 and Dc = 0.05 m, den is 0.25 and the
  // length 30000 x 0.6366 x 0.05 / 0.25, about 3820 m.
  const double den = (b - a) * N;
  // Written as negated comparisons so that a NaN also ends here, and a zero den is never divided
  // by.
  if (!(den > 0) || !(Dc > 0)) return std::numeric_limits<double>::infinity();
  return G * 0.6366197723675814 * Dc / den;
}

void CFlt2D_GridFaulting::SpanDouble(const int origin[4], int end[4]) {
  const int dy = end[0] - origin[0], dd = end[1] - origin[1], dm = end[2] - origin[2],
            ds = end[3] - origin[3];
  // One unit changes and the finer ones stay: from origin 0, an end of 1 year 200 days becomes 2
  // years 200 days. Nothing is carried over either, so 600 days become 1200. When no coarser unit
  // has a positive span the seconds are taken, and a span of 0 s stays 0.
  if (dy > 0)
    end[0] += dy;
  else if (dd > 0)
    end[1] += dd;
  else if (dm > 0)
    end[2] += dm;
  else
    end[3] += ds;
}

// Works on local copies and stores the window as a whole or not at all, so one bad cell can't
// leave a mixture of old and new values.
bool CFlt2D_GridFaulting::ReadHistoryWindow() {
  QZ_Running* r = Running();
  if (!r) return false;
  const int page = GetSheetNumber();
  SetSheetNumber(1);
  std::string refused;
  int origin[4], end[4];
  for (int i = 0; i < 4; ++i) {
    // Preset with the present settings, which remain when a cell can't be read.
    double o = r->histOrigin[i], s = r->histEnd[i] - r->histOrigin[i];
    std::string why;
    if (!FltSheetTypedNumber(QuickGetText(1, 13 + i), &o, &why) ||
        !FltSheetTypedNumber(QuickGetText(2, 13 + i), &s, &why))
      refused = why;
    else if (o != std::floor(o) || s != std::floor(s) || std::fabs(o) > 1e9 || std::fabs(s) > 1e9)
      refused = "the history window takes whole numbers of years, days, minutes and seconds";
    origin[i] = static_cast<int>(o);
    // Accepted origins and spans are at most 1e9 in size, so their sum is at most 2e9 and fits an
    // int (limit 2147483647).
    end[i] = static_cast<int>(s + origin[i]);
  }
  if (refused.empty()) {
    std::copy(origin, origin + 4, r->histOrigin);
    std::copy(end, end + 4, r->histEnd);
  } else {
    // With several bad rows the status bar names the last one, since each overwrites the reason
    // before it.
    SetStatus("History window kept: " + refused);
  }
  SetSheetNumber(page);
  return refused.empty();
}

// Cells go into the settings first, then the display variables are updated, then the views are
// told; in another order the views would draw old values. A refused history window doesn't stop
// the rest.
void CFlt2D_GridFaulting::ApplyOutputPage(int hint) {
  CFltDocBase* d = Doc();
  QZ_Running* r = Running();
  if (!d || !r) return;
  const int page = GetSheetNumber();
  SetSheetNumber(1);
  // The palette list's line ("8: W-Y-R") gives the first hue number only;
  // a number not present leaves its field.
  float h1 = static_cast<float>(r->paletteHue1), h2 = static_cast<float>(r->paletteHue2);
  const int got = GetCellFloat2(1, 7, h1, h2, true);
  if (got >= 1) r->paletteHue1 = static_cast<int>(h1);
  if (got >= 2) r->paletteHue2 = static_cast<int>(h2);
  ReadHistoryWindow();
  // In the 3-D document the slip velocity limit is read from its cell again on each apply; a text
  // that is no number leaves the model's value.
  if (Is3D())
    if (QZ_Fault0_3X* m = Friction()) {
      double v = m->run.Veq;
      std::string why;
      if (FltSheetTypedNumber(QuickGetText(1, 17), &v, &why)) m->run.Veq = static_cast<float>(v);
    }
  d->FaultUpdateDisplays(false);
  d->UpdateAllViews(nullptr, hint);
  SetSheetNumber(page);
}

int CFlt2D_GridFaulting::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  // Negative rows are the title and heading rows, which have nothing to handle.
  if (row < 0) return 0;
  // While a step works on the model off the window's thread only Pause
  // (the run cell) is taken.
  if (CFltFrameBase* f = Frame();
      f && f->Stepping() && !(GetSheetNumber() == 0 && row == 18 && col == 0)) {
    // A click is answered with the busy text; list and check box messages are dropped without one.
    if (msg == 3) SetStatus(platform::BackgroundJob::kBusyText);
    return 1;
  }
  if (GetSheetNumber() == 0) return OnRunningNotify(id, col, row, msg, param);
  return OnOutputNotify(id, col, row, msg, param);
}

void CFlt2D_GridFaulting::OnCellEdited(int col, long row, const char* text) {
  // Edits write straight into the model, which a step on another thread may be using at that
  // moment.
  if (CFltFrameBase* f = Frame(); f && f->Stepping()) {
    SetStatus(platform::BackgroundJob::kBusyText);
    return;
  }
  if (GetSheetNumber() == 0)
    OnRunningCellEdited(col, row, text);
  else
    OnOutputCellEdited(col, row, text);
}

bool CFlt2D_GridFaulting::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  if (cancelled) return true;
  if (CFltFrameBase* f = Frame(); f && f->Stepping()) {
    // The cell keeps its text while a step works on the model.
    SetStatus(platform::BackgroundJob::kBusyText);
    return false;
  }
  OnCellEdited(col, row, text.c_str());
  return true;
}

// Rows 2 and 3, and row 6 in the 3-D document, act at once. Edits in the other rows remain cell
// text until ApplyRunningPage reads them.
void CFlt2D_GridFaulting::OnRunningCellEdited(int col, long row, const char* text) {
  QZ_Fault0_3X* m = Friction();
  QZ_Running* r = Running();
  if (!m || !r) return;
  std::string t = text ? text : QuickGetText(col, row);
  if (text) QuickSetText(col, row, t);
  const size_t eq = t.find('=');
  const std::string body = eq == std::string::npos ? t : t.substr(eq + 1);
  // Numbers the text lacks are left at 0, and the tests for > 0 below then keep the old step
  // counts and record interval.
  float a = 0, b = 0, c = 0;
  ParseRangeTextF(body.c_str(), a, b, c);
  if (col == 1 && row == 2) {
    // In "F,S.step=5,2" the part after "=" gives 5 steps per record and an output interval of 2.
    if (static_cast<int>(a) > 0) m->run.stepsPerRecord = static_cast<int>(a);
    if (static_cast<int>(b) > 0) r->outputInterval = static_cast<int>(b);
  } else if (col == 1 && row == 3) {
    // The end time is held by both the model and the run settings; they must be changed together,
    // as ApplyRunningPage also does.
    m->run.endTime = a;
    r->endTime = a;
  } else if (col == 2 && row == 3) {
    if (a > 0) m->SetRecordIntervalDays(a);
    // The cell is rewritten from the model, so it shows the interval in force even when the typed
    // one was not taken.
    SetCellFormatDouble(2, 3, "dT<=%.2f(d)", m->GetRecordIntervalDays());
  } else if (col == 1 && row == 6 && Is3D()) {
    m->tLoad = a;
  }
}

// Moves the Running page into the model in one go. Most cells have a label before "=", which is
// why "=" is passed as the mark to read after.
void CFlt2D_GridFaulting::ApplyRunningPage() {
  QZ_Fault0_3X* m = Friction();
  if (!m) return;
  const int page = GetSheetNumber();
  SetSheetNumber(0);
  m->run.endTime = GetCellValue(1, 3, "=", false);
  if (QZ_Running* r = Running()) r->endTime = m->run.endTime;
  const bool d3 = Is3D();
  if (!d3) m->run.eps = 1e-6;
  const float days = GetCellValue(2, 3, "=", false);
  if (days > 0) m->SetRecordIntervalDays(days);
  // In the 3-D document these switches change through the check box messages alone.
  if (!d3) {
    m->externalPerturbation = GetCellValue(0, 6, nullptr, false) > 0;
    m->surfaceLoading = GetCellValue(0, 9, nullptr, false) > 0;
    m->poreCoupling = GetCellValue(0, 11, nullptr, false) > 0;
  }
  m->deepSource = GetCellValue(0, 16, nullptr, false) > 0;
  if (QZ_Fault0_3X* f2 = m) {
    // The loading start time is in row 6 of the 3-D page and in row 9 of the 2-D page.
    f2->tLoad = GetCellValue(1, d3 ? 6 : 9, nullptr, false);
    f2->D = GetCellValue(1, 12, "=", false);
    f2->dD = GetCellValue(2, 12, "=", false);
    f2->Hmax = GetCellValue(1, 13, "=", false);
    f2->impoundTime = GetCellValue(2, 13, "=", false);
    f2->seasonalA = GetCellValue(1, 14, "=", false);
    f2->seasonalPeriod = GetCellValue(2, 14, "=", false);
    // Preset with the present depths, so that a number missing from the "Z=" cell leaves its depth
    // as it was.
    float z1 = f2->Z1, z2 = f2->Z2;
    GetCellFloat2(1, 16, z1, z2, false);
    f2->Z1 = z1, f2->Z2 = z2;
    f2->sourceRate = GetCellValue(2, 16, "=", false);
    f2->sourceDuration = GetCellValue(3, 16, "=", false);
  }
  SetSheetNumber(page);
}

// The 3-D help goes by row alone: row 5 opens the anchor "3d_005". The 2-D sheet first looks for a
// page named after "?=" in the cell, then in column 4, and falls back to the row's anchor.
void CFlt2D_GridFaulting::ShowHelp(int col, long row) {
  CFltFrameBase* f = Frame();
  if (!f) return;
  if (Is3D()) {
    f->OpenReference(StrFormat("Faulting.htm#3d_%03d", static_cast<int>(row)), 0);
    return;
  }
  // The row heading is column -1; it gets the help of column 0.
  col = std::max(col, 0);
  std::string key = GetCellTextAfter(col, row, "?=");
  if (key.empty()) key = GetCellTextAfter(4, row, "?=");
  // Cuts the page name out of its quotes: ?="/x.pdf" gives /x.pdf. A bare "?=", as in the title of
  // row 0, leaves the key empty and leads to the anchor "2d_000".
  const size_t q0 = key.find_first_not_of(" \"");
  key = q0 == std::string::npos ? std::string() : key.substr(q0);
  const size_t q1 = key.find('"');
  if (q1 != std::string::npos) key = key.substr(0, q1);
  const std::string page =
      key.empty() ? StrFormat("Lunavex_Faulting/Faulting.htm#2d_%03d", static_cast<int>(row)) : key;
  f->OpenReference(page, 1);
}

void CFlt2D_GridFaulting::SetStatus(const std::string& text) {
  if (CFltFrameBase* f = Frame()) f->ShowStatusText(text, 0);
}

void CFlt2D_GridFaulting::Stop() {
  CFltFrameBase* f = Frame();
  // The timer goes first so that no further tick starts a step; first steps still due are then
  // dropped.
  if (f) f->StopRunTimer();
  firstSteps_ = 0;
  const int page = GetSheetNumber();
  // Stop can be called while the Output page is in front, so sheet 0 is selected for the button
  // and the former sheet put back.
  SetSheetNumber(0);
  SetButtonCell(0, 18, "Run...");
  SetSheetNumber(page);
  if (QZ_Running* r = Running()) r->isRunning = 0;
  // A step still working on the model is shown when it has ended.
  if (!f || !f->Stepping()) ApplyOutputPage(20);
}

// Handles the same three messages as OnOutputNotify: 101 for a list, 53 for a check box, 3 for a
// click. Cells without an action of their own fall through to the end and return 1.
int CFlt2D_GridFaulting::OnRunningNotify(long, int col, long row, long msg, intptr_t param) {
  QZ_Fault0_3X* m = Friction();
  QZ_Running* r = Running();
  CFltDocBase* d = Doc();
  CFltFrameBase* f = Frame();
  if (!m || !r || !d || !f) return 1;
  // Null for a 3-D model, which keeps the loading pattern button from touching the weights there.
  auto* f2 = dynamic_cast<QZ_Fault2D_3X*>(m);
  const bool d3 = Is3D();
  if (msg == 101) {
    const std::string line = param ? reinterpret_cast<const char*>(param) : QuickGetText(col, row);
    if (row == 1 && col == 1) {
      const int law = ParseChoiceNumber(line.c_str());
      // A number outside the list leaves the law as it was.
      if (law >= 0 && law < m->lawCount) m->run.law = law;
    } else if (row == 27 && col == 1) {
      m->riseKind = ParseChoiceNumber(line.c_str());
      if (m->riseKind)
        SetCellFormatInt(2, 27, "n=%d", m->riseCount);
      else
        SetCellDuration(2, 27, "Tr=", m->Tr * kFltSheetYear);
    }
    return 1;
  }
  if (msg == 53) {
    const bool on = GetCellValue(col, row, nullptr, false) > 0;
    if (col != 0) return 1;
    if (row == 2) {
      r->saveOutputs = static_cast<int>(GetCellValue(0, 2, nullptr, false));
      // Switching on starts the count of saved outputs at 0. Switching off calls
      // FaultWriteSeries(2) if something was saved, and this must happen before the count is
      // cleared.
      if (r->saveOutputs > 0) {
        r->outputCount = 0;
      } else if (r->outputCount > 0) {
        d->FaultWriteSeries(2);
        r->outputCount = 0;
      }
      SetCellFormatInt(2, 2, "numSaved=%d", r->outputCount);
    } else if (row == 6 && !d3) {
      m->externalPerturbation = on;
    } else if (row == 6 && d3) {
      // The check box of the surface-load row sets the surface loading.
      m->surfaceLoading = on;
      // Ticking or clearing the box moves the loading start to the model's present time, and the
      // cell follows.
      m->tLoad = m->t;
      SetCellNumber2(1, 6, m->t, 1);
    } else if (row == 9 && !d3) {
      m->surfaceLoading = on;
      m->tLoad = m->t;
      SetCellNumber2(1, 9, m->t, 1);
    } else if (row == 11) {
      m->poreCoupling = on;
    } else if (row == 16) {
      m->deepSource = on;
    }
    return 1;
  }
  if (msg != 3) return 1;
  // Loading pattern.
  if (row == 7 && col == 0) {
    const std::string cmd = QuickGetText(2, 7);
    if (f2 && !f2->segments.empty()) {
      const QZ_FaultSeg_2D* seg = nullptr;
      // Takes the first segment of kind 0, else the last one; the test for an empty list above
      // makes back() valid.
      for (auto& s : f2->segments)
        if (s->kind == 0) {
          seg = s.get();
          break;
        }
      if (!seg) seg = f2->segments.back().get();
      // The smaller count keeps the loops inside both the segment's distances and the model's
      // arrays. Model cells beyond it keep their former w.
      const int cells = std::min(seg->n, m->n);
      std::vector<float> wv(cells, 0.0f);
      ApplyProfileCommandF(cmd.c_str(), wv.data(), seg->distance.data(), cells);
      // w is the pattern relative to the initial normal stress: a value of 2 at sigma0 = 50 gives
      // 0.04. Cells with no positive sigma0 get 0 instead of a division by zero.
      for (int i = 0; i < cells; ++i) m->w[i] = m->sigma0[i] > 0 ? wv[i] / m->sigma0[i] : 0.0;
    }
    ApplyOutputPage(20);
    return 1;
  }
  if (row == 17 && !d3 && (col == 1 || col == 2)) {
    const float factor = col == 1 ? 2.0f : 0.5f;
    // Clicks add up, two on "Vpl *2.." making a factor of 4. As the factors are 2 and 1/2, one
    // click on each button brings the rates back.
    for (int i = 0; i < m->n + m->nd; ++i) m->Vpl[i] *= factor;
    return 1;
  }
  if (row == 18 && col == 0) {
    // The same button pauses and starts. After a pause the last step may still be working, and a
    // new run has to wait until it has ended.
    if (r->isRunning)
      Stop();
    else if (f->Stepping())
      SetStatus(platform::BackgroundJob::kBusyText);  // the paused run's step still works
    else
      RunPlain();
    return 1;
  }
  if (row == 18 && col == 1) {
    // The time is stored as the snapshot's tag; RestoreSnapshot hands it back for ResumeAt.
    m->SaveSnapshot(m->t);
    return 1;
  }
  if (row == 18 && col == 2) {
    const std::string p =
        platform::FileDialog::AskSave("Save simulated results!", kFltSheetSimFilter);
    if (p.empty()) return 1;
    // "run.sim" gets its history in "run.sim.sol", the name the restore below looks for. The
    // history is not written when the state could not be saved.
    const bool ok = m->SaveState(p, m->t) && m->SaveHistory(p + ".sol", 0.0, -1.0);
    if (!ok)
      platform::MessageBox::Show(m->LastFileError(),
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 1;
  }
  if (row == 19 && col == 1) {
    double tag = 0;
    // When there is no snapshot to restore, model and views stay as they are.
    if (m->RestoreSnapshot(&tag)) {
      m->ResumeAt(tag);
      SetCellNumber(1, 4, m->t);
      ApplyOutputPage(20);
    }
    return 1;
  }
  if (row == 19 && col == 2) {
    const std::string p =
        platform::FileDialog::AskOpen("Restore simulated results!", kFltSheetSimFilter);
    if (p.empty()) return 1;
    double tag = 0;
    // A failed load returns here, before ResumeAt and the history, with the reason in a message
    // box.
    if (!m->LoadState(p, &tag)) {
      platform::MessageBox::Show(m->LastFileError(),
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return 1;
    }
    m->ResumeAt(tag);
    SetCellNumber(1, 4, m->t);
    // The history's last record holds the cell values as floats; the state
    // file holds them exactly, and they stay.
    const std::vector<double> myu = m->myu, sig = m->sigmaN, lv = m->logV;
    // Just the first n slips are set aside and copied back; later entries of slip are left as
    // LoadHistory leaves them.
    const std::vector<double> sl(m->slip.begin(), m->slip.begin() + m->n);
    if (m->LoadHistory(p + ".sol")) {
      m->myu = myu, m->sigmaN = sig, m->logV = lv;
      std::copy(sl.begin(), sl.end(), m->slip.begin());
    } else if (!m->LastFileError().empty()) {
      // A missing history doesn't undo the restored state. The reason goes to the status bar if
      // the model gives one, otherwise the load passes without a word.
      SetStatus(m->LastFileError());
    }
    ApplyOutputPage(20);
    return 1;
  }
  if (row == 20 && col == 0) {
    // The status cell and the views are brought up to date afterwards; the settings typed on the
    // page are not read or changed here.
    m->ResetState();
    SetCellNumber(1, 4, m->t);
    ApplyOutputPage(20);
    return 1;
  }
  if (row == 22 && col == 0) {
    MonteCarloInit();
    return 1;
  }
  if (col == 0 && (row == 30 || row == 34 || row == 40)) {
    AutoRun(row);
    return 1;
  }
  return 1;
}
