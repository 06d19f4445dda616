// The " PS-t " and " H-V " pages of the statistics sheet: the variables of
// the target series with their axis and selection ranges, the point-plot
// options, the rows of the series operations, stacking, periodicity and
// critical-point analyses, the magnitude-frequency rows; and the H-V page's
// axis choices, band fits, H-distribution and H-V density.
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/DateTime.h"
#include "platform/CLocale.h"
#include "core/MultiVar.h"
#include "maplayers/GmapPs.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "app/SpaceTimeView.h"
#include "maplayers/GeoProj.h"
#include "core/Vector.h"
#include "app/QZ_Frame.h"
#include "app/QZ_Doc.h"
#include "seismicity/ui/GridTPS.h"
#include "seismicity/ui/StatDialog.h"

#include "core/TextReader.h"

namespace {
// Up to n numbers of a range text "a, b, c" (from its start, or after its
// first "=" when it has one); the count read.
int ReadRange(const std::string& text, double* out, int n) {
  // Reading starts after the first "=" and ends at the first thing that is no number. "D=0,
  // 1000km" yields 0 and 1000; "N=100, step=20" yields only 100.
  const size_t eq = text.find('=');
  const char* p = text.c_str() + (eq == std::string::npos ? 0 : eq + 1);
  int k = 0;
  while (k < n) {
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    const double v = platform::StrToDouble(p, &end);
    // No digits, infinity or NaN end the reading. Entries of out beyond the count stay untouched,
    // which lets callers preload their defaults.
    if (end == p || !std::isfinite(v)) break;
    out[k++] = v;
    // Separators are skipped as a run, so "1 2", "1,2" and "1, 2" all give two numbers.
    p = end;
    while (*p == ',' || *p == ' ' || *p == '\t') ++p;
  }
  return k;
}

// The text that ReadRange takes apart again; %g keeps six significant digits.
QString Range(double a, double b) { return QString::asprintf("%g, %g", a, b); }

// A line's position is stored as the symbol type, so the order of the lines must not change. The
// same rule holds for the other list texts here.
const char* const kSymbols =
    "0: None\n1: Pixel\n2: Circle\n3: Dia\n4: H.Dia\n5: Triangle\n6: Square\n7: Pentagon\n8: "
    "Hexagon\n9: +\n10: x\n11: Uni. cir.\n12: EQ(1)\n13: EQ(2)\n14: EQ(3)\n";
const char* const kPeriodicity =
    "0: Freq(tide phase)|n=12\n1: Freq(tide phase)|n=24\n2: Freq(tide phase)|n=36\n3: Freq(M "
    "age, n=15)\n4: Freq(M age, n=30)\n5: Freq(J. day,12)\n6: Freq(J. day,24)\n7: Freq(Hour, "
    "24)\n8: Singular Spectrum Analysis(0)\n9: Singular Spectrum Analysis(1)\n";
// The chosen position goes to RunCriticalPoint, and to RelabelCriticalRows when the choice
// changes.
const char* const kCritical =
    "0: Test AMR\n1: Test Normalization-group solution\n2: Test Self-similar extrapolation\n3: "
    "Test Fitting\n4: Fitting\n5: Test Prediction\n6: Prediction\n7: Prediction_UC\n";
// The position is options.fitFunction: 1 to 3 use the three bands, 4 the crack-growth rows, 0
// leaves the section blank.
const char* const kFitFunctions[5] = {"No function", "Y=a+bX", "Y-Ymin=a10^[b(X-Xmin)]",
                                      "Y-Ymin=a(X-Xmin)^m", "Crack growth"};
const char* const kPalettes = "0: Hue\n1: Grey\n";

// Empty parts are dropped, so the newline at the end of a list text does not add a blank choice.
QStringList Lines(const char* list) { return QString(list).split('\n', Qt::SkipEmptyParts); }
}  // namespace

// Puts a drop list into a grid cell. The result is always null, because the list is part of the
// grid and no separate widget exists; a page without a grid is left alone.
QWidget* QZ_GridEQ::Choice(int page, int row, int col, const QStringList& lines, int current) {
  if (QZ_GridTPS* g = Grid(page)) {
    std::string all;
    for (const QString& l : lines) all += l.toStdString() + "\n";
    g->SetList(col, row, all, current);
  }
  return nullptr;
}

void QZ_GridEQ::Title(int page, int row, const std::string& text) {
  if (QZ_GridTPS* g = Grid(page)) g->SetPageTitle(row, text);
}

void QZ_GridEQ::Row(int page, int row, const char* name, const QString& c1, const QString& c2,
                    const QString& c3, const char* help) {
  QZ_GridTPS* grid = Grid(page);
  // On the grid a button or list keeps its text under an empty name.
  const bool keep = grid && row < grid->GetNumberRows() && !*name &&
                    grid->QuickGetCellType(0, row) != platform::kGridText;
  // An empty name leaves a button or list in column 0 standing, which is why the builders may call
  // Button first and Row afterwards for the same row.
  if (!keep) SetCellText(page, row, 0, name);
  if (grid && !keep) grid->SetCellEditable(0, row, 0);
  const QString* v[3] = {&c1, &c2, &c3};
  // A null string, written {} by the callers, leaves the cell as it is, while "" or " " overwrites
  // it. Cells meant for a button or list therefore get {}.
  for (int c = 0; c < 3; ++c)
    if (!v[c]->isNull()) SetCellText(page, row, c + 1, v[c]->toStdString());
  if (help) SetCellText(page, row, 4, help);
}

// Line k stands for column k. "00:None" comes last, so its index equals the column count, and
// OnPstChoice turns that into -1.
QStringList QZ_GridEQ::ColumnLines(bool withNone) const {
  QStringList l;
  for (int k = 0; k < s_->GetColumnCount(); ++k)
    l << QString::fromStdString(s_->ColumnMenuText(k, true));
  if (withNone) l << "00:None";
  return l;
}

// The block's title is at pstMfRow_, so row constant 0 lies one below it.
int QZ_GridEQ::PstRow(int row) const { return pstMfRow_ + 1 + row; }

// Builds the PS-t page once per call: new grid, all rows with their present settings, and the
// table of moving windows below. The row positions depend on the number of variables and are kept
// in members for the handlers.
void QZ_GridEQ::BuildPst() {
  const int P = kPagePst;
  const int n = s_->GetColumnCount();
  // Start rows of the blocks. With five variables A = 9, K = 28 and PR = 36; the
  // magnitude-frequency block then starts at 54, and 60 rows are enough. More variables push
  // everything down together.
  const int R = 0, A = R + 4 + n, K = A + 19, PR = K + 8;
  // OnPstChoice, OnPstSpin and RunPSt recognise cells by offsets from these members, so they must
  // be set to the rows really used below.
  axisRow_ = A;
  stackRow_ = K;
  periodicRow_ = PR;
  pstMfRow_ = PR + 18;
  pst_ = new QZ_GridTPS(this, kPagePst, this);
  pst_->ResetPage(std::max(60, pstMfRow_ + 6));
  // Raised until the last cell is written, so that the filling is not taken for edits by the user.
  filling_ = true;
  Title(P, R,
        "Target PS: " + s_->title + ". Cause PS: " + (causeTitle_.empty() ? "NONE" : causeTitle_));
  // The plot size is stored in thousandths of a centimetre: 12000 is shown as W=12, and OnEditPSt
  // multiplies by 1000 again.
  Row(P, R + 1, "Graph size", QString::asprintf("W=%d", int(s_->options.plotSize.cx * 0.001)),
      QString::asprintf("H=%d", int(s_->options.plotSize.cy * 0.001)), "-",
      "cm, width and height of plot area");
  Button(P, R + 2, 0, "Redraw");
  // The button covers both header rows; the two Row calls that follow pass an empty name and so
  // keep it.
  pst_->JoinCells(0, R + 2, 0, R + 3);
  Row(P, R + 2, "", "Axis", "Selection", "Sel. Item",
      "Check the item to make it a slection item for later processing");
  Row(P, R + 3, "", "min, max", "min, max", " ", " ");
  for (int i = 0; i < n; ++i) {
    const int r = R + 4 + i;
    // Column 0 is the selection flag and column 3 the AND filter of the same variable; OnEditPSt
    // stores them by the same columns.
    pst_->SetCheckCell(0, r, s_->names[i].c_str(), s_->selectFlags[i] ? 1 : 0);
    SetCellText(P, r, 1, Range(s_->axisMin[i], s_->axisMax[i]).toStdString());
    SetCellText(P, r, 2, Range(s_->selectionMin[i], s_->selectionMax[i]).toStdString());
    pst_->SetCheckCell(3, r, "AND", s_->filterFlags[i] ? 1 : 0);
    SetCellText(P, r, 4, s_->descriptions[i]);
  }
  // Each build sets the horizontal axis back to the time column, whatever was chosen before.
  s_->options.pointPlotHColumn = s_->timeColumn;
  Row(P, A, "H-Axis", {}, {}, {}, "Specify a variable for Horizontal axis");
  Choice(P, A, 1, ColumnLines(true), s_->options.pointPlotHColumn);
  Row(P, A + 1, "Symbole", {}, {}, {}, "Select symbole and size of data points");
  Choice(P, A + 1, 1, Lines(kSymbols), s_->options.symbolType);
  // Makes a cell that is changed by stepping and not by typing: the value is clamped, then the
  // cell is given the spin type. The limits must match those in OnPstSpin.
  auto spin = [&](int row, int col, int value, int lo, int hi) {
    pst_->SetCellEditable(col, row, 0);
    pst_->QuickSetText(col, row, std::to_string(std::clamp(value, lo, hi)));
    pst_->QuickSetCellType(col, row, platform::kGridSpin);
  };
  // Symbol size in steps of 0.25 (0 .. 2), bar and line sizes 0 .. 2.
  spin(A + 1, 3, int(std::lround(s_->options.symbolSize * 4)), 0, 8);
  Row(P, A + 2, "Bar, Line", {}, {}, "-", "Bar and Line size");
  spin(A + 2, 1, int(s_->options.barSize), 0, 2);
  spin(A + 2, 2, int(s_->options.lineSize), 0, 2);
  Row(P, A + 4, "File", {}, " ", " ", "Save selected PS data (plotted) to a PS0 file");
  Button(P, A + 4, 1, "Save as (PS0)");
  Title(P, A + 6, "Create new series");
  s_->targetColumn = s_->magnitudeColumn;
  Row(P, A + 7, "Target series", {}, {}, {}, "Select target series");
  Choice(P, A + 7, 1, ColumnLines(true), s_->targetColumn);
  struct B {
    int row;
    const char* name;
    const char* help;
  };
  // The order matters: RunPSt passes the row's distance from A + 8 to RunCreateSeries, so
  // "Distance.." is operation 2 and "Sum2(s1,s2).." operation 9.
  const B create[] = {{A + 8, "c*10^(q*M)..", "Convert Magnitude to Moment"},
                      {A + 9, "SUM(c*10^(q*M))..", "Acumulative moment release"},
                      {A + 10, "Distance..", "Distance from point given by: lo, la, z "},
                      {A + 11, "Log..", "Make logrithm"},
                      {A + 12, "Normalize(0-1)..", "D'=(D-Dmin)/(Dmax-Dmin)"},
                      {A + 13, "Normalize(1-0)..", "D'=(Dmax-D)/(Dmax-Dmin)"},
                      {A + 14, "Treand cut..", "Resid ual of a linear fit"},
                      {A + 15, "Auto-correlation..", "Auto-correlation"},
                      {A + 16, "Random..", "Make a random series"},
                      {A + 17, "Sum2(s1,s2)..", "e.g. Sv=Sa+2*Sc"}};
  for (const B& b : create) {
    Button(P, b.row, 0, b.name);
    Row(P, b.row, "", " ", " ", "-", b.help);
  }
  // Replaces the blanks that the loop has just written with the present c and q. The cells are
  // then joined over two rows, because converting and summing share these two values.
  Row(P, A + 8, "", QString::asprintf("c=%4.1f", s_->momentC),
      QString::asprintf("q=%4.2f", s_->momentQ), "-", "Convert Magnitude to Moment");
  pst_->JoinCells(1, A + 8, 1, A + 9);
  pst_->JoinCells(2, A + 8, 2, A + 9);
  Row(P, A + 10, "", QString::asprintf("lo,la=%.4f, %.4f", lon0_, lat0_), "z=-3km", "-",
      "Distance from point given by: lo, la, z ");
  Row(P, K, "T-Axis", {}, {}, {},
      "(H=time, S=maginitude) [Stacked] fore-main-after distribution n(t) = n0+K/(c+t)^p");
  Choice(P, K, 1, ColumnLines(true), s_->timeColumn);
  Row(P, K + 1, "", "n0=0", "c=0.1", "p=1.0", "n0: back ground, c, p: parameter in Omori's law");
  Choice(P, K + 1, 0, Lines("0:(K, p)\n1:(K, c)\n2:(K, c, p)\n"), 2);
  // The lower limit of main events is the whole magnitude below the selection's maximum: 6.7 gives
  // "Mc=6, 9.5".
  const int mcm = int(std::floor(s_->selectionMax[s_->magnitudeColumn]));
  Row(P, K + 2, "", QString::asprintf("Mc=%d, 9.5", mcm), "T=50 unit time", "nT=50",
      "Mc or T0 of main event(s), maximum length of time and number of grids");
  Choice(P, K + 2, 0, Lines("0:given Mc_m\n1:given T0_m\n"), 0);
  Row(P, K + 3, "Self Triggering", "D=0, 1000km", {}, {},
      "D: Critical distances from main events, R_min>0 for remote triggering.");
  Button(P, K + 3, 2, "Do..");
  Button(P, K + 3, 3, "Do(log-log)..");
  // Without a cause series the row stays empty, and RunPSt tests the same title before it acts on
  // these cells.
  if (!causeTitle_.empty()) {
    Row(P, K + 4, "Cross Triggering", " ", {}, {},
        "Cross triggering: cause PS (main vent) -> target PS (after-shocks)");
    Button(P, K + 4, 2, "Do(in map)..");
    Button(P, K + 4, 3, "Do(Global)..");
  }
  const int mc = s_->magnitudeColumn;
  Row(P, K + 5, "N=C*10^(alfa*M)",
      QString::asprintf("T=5 (M=%4.1f, %3.1f)", s_->axisMin[mc], s_->axisMax[mc]), "nM=10", {},
      "Aftershock productivity, N = C*10^(alfa*M)");
  Button(P, K + 5, 3, "Do..");
  Button(P, K + 6, 0, "Event rate..");
  Row(P, K + 6, "", QString::asprintf("dT=%.2f %s", s_->timeBin, s_->timeUnit.c_str()), {}, "",
      "Create monthly rates or rates over given time bin(dT)");
  Button(P, K + 6, 2, "Monthly rate..");
  Title(P, PR, "Checking seasonal, monthy changes, periodicity, and tidal correlation");
  Button(P, PR + 1, 0, "Do..");
  Choice(P, PR + 1, 1, Lines(kPeriodicity), 0);
  pst_->JoinCells(1, PR + 1, 3, PR + 1);
  SetCellText(P, PR + 1, 4, "Select");
  Button(P, PR + 2, 0, "Do..");
  Choice(P, PR + 2, 1, Lines("0: Schuster Spectrum\n1: KRECT\n"), 0);
  pst_->JoinCells(1, PR + 2, 3, PR + 2);
  SetCellText(P, PR + 2, 4, " ");
  Row(P, PR + 3, "Period: ", "T=0.1, 2, +=0.001", {}, {}, "Period range for scanning");
  pst_->JoinCells(1, PR + 3, 3, PR + 3);
  Button(P, PR + 5, 0, "Mage=..");
  Row(P, PR + 5, "", QString::fromStdString(FormatJulianDay(s_->timeOrigin, s_->zoneHours)), "",
      "Mage=", "Calculate moon day of given time");
  Title(P, PR + 7,
        "Distance from given point (such as injection point, z=100 for horizontal distance)");
  Row(P, PR + 8, "Injection P.", QString::asprintf("lo=%.4f", lon0_),
      QString::asprintf("la=%.4f", lat0_), "z=-3km",
      "Coordinates of Injection point for point source");
  // Injection times count from the start of the time axis, so the default end is the axis length,
  // not its maximum.
  Row(P, PR + 9, "Injection T.", "Ts=0",
      QString::asprintf("Te=%5.0f", s_->axisMax[s_->timeColumn] - s_->axisMin[s_->timeColumn]),
      QString::asprintf("R_max=%.0f", s_->options.distanceMax),
      "Start and End times of injection, in time unit");
  Row(P, PR + 10, "Diffusion", "D=0.4m^2/s", {}, {},
      "Draw r-t map with triggering front & back front (homogeneous isotropic model)");
  Button(P, PR + 10, 2, "Do(poly)..");
  Button(P, PR + 10, 3, "Do(1p)..");
  Title(P, PR + 12, "Time to failure analysis, Critical point behavior)");
  Button(P, PR + 13, 0, "Do..");
  Choice(P, PR + 13, 1, Lines(kCritical), 2);
  pst_->JoinCells(1, PR + 13, 3, PR + 13);
  SetCellText(P, PR + 13, 4, " ");
  Row(P, PR + 14, "N.T.", "t=0.001,1,*=1.02", "", "", "Discretization of time to failure");
  Row(P, PR + 15, "a,b,c", "a=0.02", "b=0.1", "c=-6.0", "a,b,c of the model");
  Row(P, PR + 16, "alf, omg", "alf=0.8", "omg=5.0", " ", "Alfa and Omg of the model");

  // The magnitude-frequency rows: grid, completeness method, b-value, windows.
  QZ_MFdist* mf = s_->GetMFdist();
  Title(P, pstMfRow_, "Magnitude-frequency distribution and b-value");
  Row(P, PstRow(kRowMagnitudes), "M0, M1, dM",
      QString::asprintf("M=%g, %g, %g", mf->M0, mf->M1, mf->dM), {}, {},
      "Magnitude grid of the distribution");
  Row(P, PstRow(kRowMcMethod), "Mc method", {}, {}, {}, "Magnitude of completeness");
  Choice(P, PstRow(kRowMcMethod), 1,
         {"0: Axis minimum", "1: Maximum curvature", "2: Goodness of fit (90%)"}, 2);
  Row(P, PstRow(kRowBValue), "dM, Mc, Mtr",
      QString::asprintf("=%g, %g, %g", s_->dMSetting, mf->Mc, mf->Mtr), {}, {},
      "Parameters for calculation of b-value");
  Button(P, PstRow(kRowBValue), 2, "Do..");
  // The result row: no help text is given, since columns 1 to 4 are joined into one wide cell.
  Row(P, PstRow(kRowBResult), "b-value", {}, {}, {}, nullptr);
  pst_->JoinCells(1, PstRow(kRowBResult), 4, PstRow(kRowBResult));
  Row(P, PstRow(kRowWindow), "Moving windows", "N=100, step=20", {}, {},
      "Window size and step in events");
  Button(P, PstRow(kRowWindow), 2, "Do..");
  filling_ = false;
  pst_->SetColWidth(0, 140);
  for (int c = 1; c <= 3; ++c) pst_->SetColWidth(c, 100);
  auto* page = new QWidget(this);
  auto* lay = new QVBoxLayout(page);
  lay->setContentsMargins(0, 0, 0, 0);
  // The grid takes two parts of the height and the table of windows one.
  lay->addWidget(pst_, 2);
  // Starts with seven columns and no rows.
  windows_ = new QTableWidget(0, 7, page);
  windows_->setHorizontalHeaderLabels(
      {"T_mean", "T_start", "T_end", "Rate", "M_mean", "b", "SE(b)"});
  lay->addWidget(windows_, 1);
  // The tab position is the page number itself, so the two have to stay the same for this page.
  tabs_->insertTab(kPagePst, page, " PS-t ");
}

// Edits of the variable rows: column 1 the axis range, column 2 the
// selection range ("a, b"); the check boxes: select flag and AND filter.
void QZ_GridEQ::OnEditPSt(int row, int col) {
  // The variables start at row 4, so this is the column index of the series; it is negative for
  // the header rows.
  const int i = row - 4;
  const int P = kPagePst;
  // Handled before the index test, as this row lies above the variables. Sizes outside 1 to 1000
  // cm are ignored and the former size stays in use.
  if (row == 1 && (col == 1 || col == 2)) {
    const int v = CellInt(P, row, col);
    if (v > 0 && v <= 1000)
      (col == 1 ? s_->options.plotSize.cx : s_->options.plotSize.cy) = v * 1000;
    return;
  }
  if (i < 0 || i >= s_->GetColumnCount()) return;
  if (row == axisRow_ + 1 || row == axisRow_ + 2) return;  // the spin cells: OnPstSpin
  if (col == 0 || col == 3) {
    const int on = pst_->Checked(col, row) ? 1 : 0;
    (col == 0 ? s_->selectFlags[i] : s_->filterFlags[i]) = on;
    owner_->Redraw();
    return;
  }
  if (col != 1 && col != 2) return;
  // Two numbers, min and max; a selection whose min lies above its max
  // would select nothing. Refused with a word, the cell back to the range in use.
  const std::string typed = CellText(P, row, col);
  // Room for one number more than wanted, so that "1, 2, 3" is counted as three and refused
  // instead of silently losing the last.
  double v[3];
  const int count = ReadRange(typed, v, 3);
  std::string why;
  // Only a selection is refused for having its minimum above its maximum; an axis range in that
  // order is accepted.
  if (count != 2)
    why = platform::StrFormat("\"%s\" holds %d numbers where two are wanted", typed.c_str(), count);
  else if (col == 2 && v[0] > v[1])
    why = platform::StrFormat(
        "\"%s\": the minimum lies above the maximum and would select "
        "nothing",
        typed.c_str());
  if (!why.empty()) {
    const std::string kept = (col == 1 ? Range(s_->axisMin[i], s_->axisMax[i])
                                       : Range(s_->selectionMin[i], s_->selectionMax[i]))
                                 .toStdString();
    // Putting the old text back is a write of the program, so the flag keeps it from being handled
    // as another edit.
    filling_ = true;
    SetCellText(P, row, col, kept);
    filling_ = false;
    const std::string text = platform::StrFormat(
        "%s of %s: %s; write min, max with a point for decimals, as \"5.2, 8\". The cell keeps "
        "\"%s\".",
        col == 1 ? "Axis" : "Selection", s_->names[i].c_str(), why.c_str(), kept.c_str());
    // The box opens on a later turn of the event loop, after this handler has returned. The text
    // is captured by value because the local string is gone by then.
    QTimer::singleShot(0, this, [text] {
      platform::MessageBox::Show(text, platform::MB_OK | platform::MB_ICONWARNING);
    });
    return;
  }
  if (col == 1) {
    s_->axisMin[i] = v[0];
    s_->axisMax[i] = v[1];
  } else {
    s_->selectionMin[i] = v[0];
    s_->selectionMax[i] = v[1];
  }
  owner_->Redraw();
}

// Carries out an entry from PstMenuItems. Other ids, and rows without a variable, do nothing.
void QZ_GridEQ::PstMenuCommand(int row, int item) {
  const int i = row - 4;
  if ((item != 2000 && item != 2001) || i < 0 || i >= s_->GetColumnCount()) return;
  // Id 2000 gives mode 0, the uniform interval, and 2001 gives mode 1, the random one.
  s_->MakeRandom(i, item - 2000);
  filling_ = true;
  // Name and selection range are written again from the series, so that the row shows what it
  // holds after the operation.
  SetCellText(kPagePst, row, 0, s_->names[i]);
  SetCellText(kPagePst, row, 2, Range(s_->selectionMin[i], s_->selectionMax[i]).toStdString());
  filling_ = false;
  owner_->SetTpsMode(kPlotPointPlot);
  owner_->Redraw();
}

// A nonzero msg is a step made in the grid, and SpinCell works out the new value; with msg 0 the
// given value is clamped and written here. The limit stays -1 for any cell that is not a spin
// cell, and the call ends there.
void QZ_GridEQ::OnPstSpin(int row, int col, long msg, int value) {
  int hi = -1;
  if (row == axisRow_ + 1 && col == 3) hi = 8;  // symbol size in steps of 0.25
  if (row == axisRow_ + 2 && (col == 1 || col == 2)) hi = 2;
  if (hi < 0) return;
  int v = value;
  if (msg != 0)
    v = pst_->SpinCell(col, row, msg, 0, hi);
  else {
    v = std::clamp(value, 0, hi);
    // The old state is restored rather than cleared, so a call made while the page is being filled
    // does not end the filling.
    const bool was = filling_;
    filling_ = true;
    SetCellText(kPagePst, row, col, std::to_string(v));
    filling_ = was;
  }
  // The cell counts quarter steps: 5 is a symbol size of 1.25, the reverse of the factor 4 in
  // BuildPst.
  if (row == axisRow_ + 1) s_->options.symbolSize = float(v) / 4;
  if (row == axisRow_ + 2 && col == 1) s_->options.barSize = float(v);
  if (row == axisRow_ + 2 && col == 2) s_->options.lineSize = float(v);
  owner_->Redraw();
}

// The menu of a variable row. The ids are those PstMenuCommand accepts; rows without a variable
// get an empty menu.
std::vector<std::pair<int, std::string>> QZ_GridEQ::PstMenuItems(int row) const {
  const int i = row - 4;
  if (!s_ || i < 0 || i >= s_->GetColumnCount()) return {};
  return {{2000, "Uni-interval " + s_->names[i]}, {2001, "Randomize(UNI) " + s_->names[i]}};
}

// Stores a list choice in the series or adapts the texts that depend on it. Choices that only
// change texts return early; the others end in a redraw.
void QZ_GridEQ::OnPstChoice(int row, int col, int k) {
  const int n = s_->GetColumnCount();
  const int column = k < n ? k : -1;  // the last line is "00:None"
  if (row == axisRow_) s_->options.pointPlotHColumn = column;
  if (row == axisRow_ + 1) s_->options.symbolType = k;
  if (row == axisRow_ + 7) s_->targetColumn = column;
  // The time column must exist, so "None" is ignored here, whereas the horizontal axis and the
  // target series do take -1.
  if (row == stackRow_ && column >= 0) s_->timeColumn = column;
  if (row == stackRow_ + 2 && col == 0) {
    // The main event by magnitude or by time.
    filling_ = true;
    const int mc = s_->magnitudeColumn;
    // The cell changes its meaning with the list: a date T0 for index 1, otherwise a magnitude
    // range. The range is rebuilt from the axis maximum, so a typed one is lost.
    SetCellText(kPagePst, row, 1,
                k == 1 ? "T0=" + FormatJulianDay(s_->timeOrigin, 0)
                       : platform::StrFormat("Mc=%d, 9.5", int(std::floor(s_->axisMax[mc]))));
    filling_ = false;
    return;
  }
  if (row == periodicRow_ + 13 && col == 1) {
    RelabelCriticalRows(k);
    return;
  }
  if (row == periodicRow_ + 2 && col == 1) {
    // The scan's parameters in the "Period: " row.
    filling_ = true;
    SetCellText(kPagePst, periodicRow_ + 3, 1,
                k == 1 ? "T=0.5, Pulse=0.1, Shift=0.01" : "T=0.1, 2, +=0.001");
    SetCellText(kPagePst, periodicRow_ + 3, 4,
                k == 1 ? "Paramers of KORRECT" : "Period range for scanning");
    filling_ = false;
    return;
  }
  owner_->Redraw();
}

// Finds the command of a button from its position relative to the block rows that BuildPst stored.
// Each handled case returns; a button that no case takes ends in the message at the bottom.
void QZ_GridEQ::RunPSt(int row, int col) {
  const int R = 0;
  if (row == R + 2 && col == 0) {
    // The plot area in cm from the "Graph size" row; the page as wide, 10/16
    // as high.
    const int w = CellInt(kPagePst, R + 1, 1), h = CellInt(kPagePst, R + 1, 2);
    // A size outside 1 to 1000 cm leaves the former one in use, and the plot is drawn all the
    // same.
    if (w > 0 && w <= 1000) s_->options.plotSize.cx = w * 1000;
    if (h > 0 && h <= 1000) s_->options.plotSize.cy = h * 1000;
    s_->options.pageSize.cx = s_->options.plotSize.cx;
    s_->options.pageSize.cy = s_->options.plotSize.cx * 10 / 16;
    owner_->SetTpsMode(kPlotPointPlot);
    owner_->Redraw();
    return;
  }
  if (row == axisRow_ + 4 && col == 1) {
    SaveSelectedPS0();
    return;
  }
  if (row == PstRow(kRowBValue) && col == 2) {
    RunBValue();
    return;
  }
  if (row == PstRow(kRowWindow) && col == 2) {
    RunWindows();
    return;
  }
  // Column 3 is the log-log button, and its flag is the second argument. The first argument tells
  // self triggering from cross triggering.
  if (row == stackRow_ + 3 && (col == 2 || col == 3)) {
    RunStacking(false, col == 3);
    return;
  }
  if (row == stackRow_ + 4 && col == 2 && !causeTitle_.empty()) {
    RunStacking(true, false);
    return;
  }
  if (row == stackRow_ + 5 && col == 3) {
    RunProductivity();
    return;
  }
  if (row == stackRow_ + 6 && (col == 0 || col == 2)) {
    // Column 0 uses the dT cell of this row, column 2 makes monthly rates.
    RunEventRates(kPagePst, row, col == 2);
    return;
  }
  if (row == stackRow_ + 4 && col == 3 && !causeTitle_.empty()) {
    RunGlobalCrossTriggering();
    return;
  }
  if (row == periodicRow_ + 10 && (col == 2 || col == 3)) {
    RunInjectionFront(col == 2);
    return;
  }
  // The ten operations lie in consecutive rows, so the row's offset from the first one is the
  // operation number, 0 to 9.
  if (col == 0 && row >= axisRow_ + 8 && row <= axisRow_ + 17) {
    RunCreateSeries(row - axisRow_ - 8);
    return;
  }
  if (row == periodicRow_ + 1 && col == 0) {
    RunPeriodicity(ChoiceIndex(kPagePst, row, 1));
    return;
  }
  if (row == periodicRow_ + 2 && col == 0) {
    RunPeriodScan(ChoiceIndex(kPagePst, row, 1));
    return;
  }
  if (row == periodicRow_ + 5 && col == 0) {
    RunMoonAge();
    return;
  }
  // The critical-point fits and extrapolations of the time-to-failure block.
  if (row == periodicRow_ + 13 && col == 0 && RunCriticalPoint(ChoiceIndex(kPagePst, row, 1)))
    return;
  // Series operations, stacking, periodicity and the critical-point
  // analyses are the page's other commands.
  platform::MessageBox::Show("This command is not available in this version.",
                             platform::MB_OK | platform::MB_ICONINFORMATION);
}

// Sets up the distance-time plot with the triggering front, measured from the map's polygon or
// from the single point typed on the page. It fills the injection fields of the series and then
// switches the plot.
void QZ_GridEQ::RunInjectionFront(bool usePolygon) {
  const int P = kPagePst, R = periodicRow_;
  const std::string zText = CellText(P, R + 8, 3), dText = CellText(P, R + 10, 1);
  // The unit written in the cell counts: "z=-3km" becomes -3000 m.
  const double z = CellValue(P, R + 8, 3) * ParseUnitFactor(zText);
  // The polygon of the owner frame's document: its points inside the map's
  // region, in order, at most ten.
  int n = 0;
  QZ_Doc* doc = frame_ ? frame_->GetDoc() : nullptr;
  const std::vector<QZ_Vector2D>* polygon = doc ? doc->GetPolygon() : nullptr;
  if (usePolygon && polygon && polygon->size() > 2)
    for (const QZ_Vector2D& v : *polygon) {
      float x = 0, y = 0;
      // The array in the series has a fixed size, so the points after the limit are left out.
      if (n >= QZ_PSdata::kMaxInjectionPoints) break;
      // A point outside the map's region, or one that cannot be placed, is passed over without
      // leaving a gap, because n moves on only after a point is stored.
      if (mapProj_ && !mapProj_->InRegion(v.x, v.y)) continue;
      if (!PointOffset(v.x, v.y, x, y)) continue;
      s_->injectionPoints[n][0] = x * SeriesMetres();  // the offset is in series units
      s_->injectionPoints[n][1] = y * SeriesMetres();
      s_->injectionPoints[n][2] = z;
      ++n;
    }
  // Also reached with the polygon button when there is no polygon of at least three points or none
  // of its points could be used; the typed point then takes its place.
  if (n == 0) {
    float x = 0, y = 0;
    if (!PointOffset(CellValue(P, R + 8, 1), CellValue(P, R + 8, 2), x, y)) {
      platform::MessageBox::Show("The injection point cannot be placed on this series' map.",
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return;
    }
    // One injection point (map metres about the series' origin), its depth
    // and the diffusivity in the units written in their cells.
    s_->injectionPoints[0][0] = x * SeriesMetres();  // the offset is in series units
    s_->injectionPoints[0][1] = y * SeriesMetres();
    s_->injectionPoints[0][2] = z;
    n = 1;
  }
  // The count is set after the points, so it covers just the entries written in this run.
  s_->injectionPointCount = n;
  s_->options.distanceMax = float(CellValue(P, R + 9, 3));
  // Both times are in the series' time unit, counted from the start of the axis as the page's
  // defaults are.
  s_->injectionStart = float(CellValue(P, R + 9, 1));
  s_->injectionEnd = float(CellValue(P, R + 9, 2));
  // Brought to square metres per second by the unit in the cell.
  s_->diffusivity = float(CellValue(P, R + 10, 1) * ParseUnitFactor(dText));
  owner_->SetTpsMode(kPlotInjectionDistance);
}

// A given path skips the dialog. Cancelling the dialog returns false without a message, while a
// failed write is reported.
bool QZ_GridEQ::SaveSelectedPS0(const std::string& given) {
  std::string path = given;
  if (path.empty())
    path = platform::FileDialog::AskSave("Save selected PS data", "PS0 files (*.ps0)|*.ps0||", {},
                                         "ps0");
  if (path.empty()) return false;
  if (!s_->WritePSData01(path)) {
    platform::MessageBox::Show("Cannot write " + path, platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  return true;
}

// ------------------------------------------------------------- " H-V "

namespace {
std::string StatHvJoin(const QStringList& lines) {
  std::string all;
  for (const QString& l : lines) all += l.toStdString() + "\n";
  return all;
}
// The text shown for the current choice. An index out of range is clamped, so -1 shows the first
// line; an empty list gives empty text.
std::string StatHvLine(const QStringList& lines, int k) {
  if (lines.isEmpty()) return {};
  return lines[std::clamp(k, 0, int(lines.size()) - 1)].toStdString();
}
// A parameter row of the " H-V " page: the name, up to three values (null
// texts are absent; "-" and blank ones are not edited) and the help text.
void StatHvRow(QZ_GridTPS& g, int row, const char* name, const char* c1, const char* c2,
               const char* c3, const char* help) {
  g.SetReadOnly(0, row, name);
  const char* v[3] = {c1, c2, c3};
  for (int c = 0; c < 3; ++c) {
    if (!v[c]) continue;
    const std::string t = v[c];
    // Blank and "-" cells only keep the row's shape, so they are made read-only and cannot take
    // input that nothing reads.
    if (t.empty() || t == "-" || t == " ")
      g.SetReadOnly(c + 1, row, t);
    else
      g.SetEditField(c + 1, row, t);
  }
  if (help) g.SetReadOnly(4, row, help);
}
// Takes the row first, while the grid's own calls take the column first; the swap is made here.
void StatHvList(QZ_GridTPS& g, int row, int col, const QStringList& lines, int current) {
  g.SetDropListCell(col, row, StatHvJoin(lines).c_str(), StatHvLine(lines, current).c_str());
}
const char* const kStatHvPlots =
    "0: Space-time\n1: Scatter H-V\n2: Histogram of H\n3: Density of H-V\n4: Magnitude-frequency\n";
}  // namespace

// Can be called again when the columns change: the grid and its tab are made only the first time,
// later calls fill the same grid anew with defaults and present options.
void QZ_GridEQ::BuildHv() {
  const bool fresh = !hv_;
  if (fresh) hv_ = new QZ_GridTPS(this, kPageHv, this);
  QZ_GridTPS& g = *hv_;
  g.filling = true;
  g.ResetPage(90);
  g.SetPageTitle(0, "H(X or Time)-V(Y) statistic processing");
  // A plane of H and V needs two columns. With fewer only the title remains, and RunHV refuses to
  // run as well.
  if (s_->GetColumnCount() >= 2) {
    // No "None" line here: each axis must be a real column, and the line's index is the column's
    // number.
    const QStringList cols = ColumnLines(false);
    StatHvRow(g, 1, "H-Axis", nullptr, nullptr, nullptr, "Select H(X)-axis");
    StatHvList(g, 1, 1, cols, s_->hColumn);
    StatHvRow(g, 2, "V-Axis", nullptr, nullptr, nullptr, "Select V(Y)-axis");
    StatHvList(g, 2, 1, cols, s_->vColumn);
    StatHvRow(g, 3, "S-Axis", nullptr, nullptr, nullptr, "Select S-axis");
    StatHvList(g, 3, 1, cols, s_->magnitudeColumn);
    StatHvRow(g, 4, "Rot.Ang(deg)", "45", nullptr, "",
              "Rote H,V clockwisely by a degree specified");
    g.SetButtonCell(2, 4, "Rotate..");
    StatHvRow(g, 5, "CrossCorrelation", " ", nullptr, "", "Create Cross correlation");
    g.SetButtonCell(2, 5, "Create..");
    StatHvRow(g, 6, "Function", nullptr, nullptr, nullptr, "Select a function");
    QStringList f;
    for (const char* t : kFitFunctions) f << t;
    StatHvList(g, 6, 1, f, s_->options.fitFunction);
    BuildBandFitSection(7, 1);
    g.SetButtonCell(1, 10, "Refresh");
    g.SetPageTitle(12, "Density distribution");
    StatHvRow(g, 13, "Density range", platform::StrFormat("%g", s_->options.densityMin).c_str(),
              platform::StrFormat("%g", s_->options.densityMax).c_str(), "-",
              "Set grid numbers along V,H-axes");
    StatHvRow(g, 14, "Palette",
              platform::StrFormat("h=%3.0f, %3.0f", s_->options.hueMin, s_->options.hueMax).c_str(),
              nullptr, nullptr, "Color palette for visualization");
    StatHvList(g, 14, 2, Lines(kPalettes), paletteType_);
    StatHvRow(g, 15, "ImgOpt.", nullptr, nullptr, "-", "Options for 2D distribution");
    // The boxes start checked at every build. ReadHvOptions turns column 1 into bit 1 and column 2
    // into bit 2.
    g.SetCheckCell(1, 15, "Show hatch", 1);
    g.SetCheckCell(2, 15, "Show countour", 1);
    g.SetPageTitle(17, "H-Distribution, number of points along H-axis");
    StatHvRow(g, 18, "", platform::StrFormat("%g", s_->options.vDivision1).c_str(), " ", "-",
              "V-valuse of boundary-1");
    StatHvRow(g, 19, "", "0", " ", "-", "V-valuse of boundary-2");
    g.SetCheckCell(0, 18, "V_div(1)", 1);
    g.SetCheckCell(0, 19, "V_div(2)", 0);
    StatHvRow(g, 20, "Grid num", "25", nullptr, "", "Set grid number along H-axis");
    g.SetButtonCell(2, 20, "Do..");
    g.SetPageTitle(22, "Density distribution in H-V plane");
    StatHvRow(g, 23, "Grids(H,V)", "25", "25", "-", "Set grid numbers along V,H-axes");
    StatHvRow(g, 24, "Nsm, Nins", "0", "2", "-", "Smooth & inserting ");
    StatHvRow(g, 25, " ", nullptr, "", "-", "Refresh the plot");
    g.SetButtonCell(1, 25, "Refresh");
    // A direct choice of the lower pane's plot.
    StatHvRow(g, kRowPlot, "Plot", nullptr, nullptr, nullptr, "Plot of the lower pane");
    StatHvList(g, kRowPlot, 1, Lines(kStatHvPlots), 0);
  }
  g.filling = false;
  // Drawn once after all cells are in place.
  g.RedrawAll();
  if (fresh) tabs_->insertTab(kPageHv, hv_, " H-V ");
}

// Shows the parameters the chosen fit function works with, in rows from r on. All of them are
// blanked first, so that nothing of the former function stays; function 0 leaves them blank.
void QZ_GridEQ::BuildBandFitSection(int r, int f) {
  QZ_GridTPS& g = *hv_;
  // Saved and restored, as the call comes both from BuildHv, during its filling, and from a choice
  // by the user.
  const bool was = g.filling;
  g.filling = true;
  for (int k = r; k < r + 4; ++k)
    for (int c = 0; c < 5; ++c) g.SetReadOnly(c, k, "");
  if (f >= 1 && f <= 3) {
    const char* help[3] = {"Range of band-1 for fitting", "Range of band-2 for fitting",
                           "Range of band-3 for fitting"};
    const char* names[3] = {"Band-1", "Band-2", "Band-3"};
    for (int j = 0; j < 3; ++j)
      StatHvRow(g, r + j, names[j],
                Range(s_->options.bandMin[j], s_->options.bandMax[j]).toStdString().c_str(),
                nullptr, nullptr, help[j]);
  } else if (f == 4) {
    StatHvRow(g, r, "n', n",
              Range(s_->options.corrosionN1, s_->options.corrosionN).toStdString().c_str(), nullptr,
              nullptr, "3-60, stress corrosion index");
    StatHvRow(g, r + 1, "Tc, Tf",
              Range(s_->options.initiationTime, s_->options.failureTime).toStdString().c_str(),
              nullptr, nullptr, "Initiation, failure times");
    StatHvRow(g, r + 2, "R(t0)", platform::StrFormat("%g", s_->options.rateT0).c_str(), nullptr,
              nullptr, "Event rate at t=0");
    StatHvRow(g, r + 3, "Pc(MPa)", platform::StrFormat("%g", s_->options.confiningPressure).c_str(),
              nullptr, nullptr, "Confining pressure");
  }
  for (int k = r; k < r + 4; ++k) g.RedrawRow(k);
  g.filling = was;
}

// Stores the choice without drawing; the plots take it up when one of the page's buttons is
// pressed.
void QZ_GridEQ::OnHvChoice(int row, int col, int k) {
  const int n = s_->GetColumnCount();
  if (row >= 1 && row <= 3 && k >= 0 && k < n) {
    // The page shows and sets the pair its plots use (H, V).
    if (row == 1) s_->hColumn = k;
    if (row == 2) s_->vColumn = k;
    // The S axis is the series' magnitude column itself, so this choice also changes what the PS-t
    // page takes as magnitude.
    if (row == 3) s_->magnitudeColumn = k;
  } else if (row == 6) {
    // Kept within the five functions of the list, since the value selects the rows built next.
    s_->options.fitFunction = std::clamp(k, 0, 4);
    BuildBandFitSection(7, s_->options.fitFunction);
  } else if (row == 14 && col == 2) {
    paletteType_ = k;
  }
}

// Copies the density, image and colour cells into the options. RunHV calls it before each command,
// so edits in these cells need no handler of their own.
void QZ_GridEQ::ReadHvOptions() {
  const int P = kPageHv;
  s_->options.densityMin = float(CellValue(P, 13, 1));
  s_->options.densityMax = float(CellValue(P, 13, 2));
  // With both boxes checked the value is 1 | 2 = 3, with only the second it is 2.
  int opt = 0;
  for (int c = 1; c <= 2; ++c)
    if (hv_->Checked(c, 15)) opt |= c;
  s_->options.imageOptions = opt;
  double h[2];
  // The hues change only when both numbers can be read; otherwise the former pair stays.
  if (ReadRange(CellText(P, 14, 1), h, 2) == 2) {
    s_->options.hueMin = float(h[0]);
    s_->options.hueMax = float(h[1]);
  }
}

// Runs the button of the given row; the column does not matter, as no row has two buttons. The
// options are read first, and a redraw follows whichever row was pressed.
void QZ_GridEQ::RunHV(int row, int col) {
  (void)col;
  if (!s_ || s_->GetColumnCount() < 2) return;
  const int P = kPageHv;
  ReadHvOptions();
  // Reads a whole number and falls back to the present setting when it lies outside the limits:
  // 5000 grids with a limit of 2000 leave the old number in use.
  auto count = [&](int r, int c, int lo, int hi, int def) {
    const int v = CellInt(P, r, c);
    return v >= lo && v <= hi ? v : def;
  };
  if (row == 10) {
    // Rows 7-9 hold the bands unless the crack-growth rows replaced them.
    if (s_->options.fitFunction != 4)
      for (int j = 0; j < 3; ++j) {
        double v[2] = {0, 0};
        // A band that does not hold two numbers is stored as 0, 0, which also discards a single
        // number that was read.
        if (ReadRange(CellText(P, 7 + j, 1), v, 2) != 2) v[0] = v[1] = 0;
        s_->options.bandMin[j] = float(v[0]);
        s_->options.bandMax[j] = float(v[1]);
      }
    owner_->SetTpsMode(kPlotBandFit);
  } else if (row == 20) {
    s_->options.vDivision1 = float(CellValue(P, 18, 1));
    s_->options.gridsH = count(20, 1, 1, 10000, s_->options.gridsH);
    owner_->SetTpsMode(kPlotWeightedHistogram);
    // The counts also go into the document table when there is one; the histogram is chosen either
    // way.
    if (QZ_MultiVarObj* table = owner_->DocTable()) {
      s_->CountEventsAlongAxis(s_->hColumn, s_->options.gridsH, table);
      owner_->ShowDocTable();
    }
  } else if (row == 25) {
    s_->options.gridsH = count(23, 1, 1, 2000, s_->options.gridsH);
    s_->options.gridsV = count(23, 2, 1, 2000, s_->options.gridsV);
    // Zero is allowed for smoothing and inserting, whereas the grid numbers above start at 1.
    s_->options.smoothing = count(24, 1, 0, 100, s_->options.smoothing);
    s_->options.inserting = count(24, 2, 0, 100, s_->options.inserting);
    owner_->SetTpsMode(kPlotDensityMap2);
  } else if (row == 4) {
    platform::WaitCursor wait;
    if (s_->Rotate(s_->hColumn, s_->vColumn, float(CellValue(P, 4, 1)))) {
      // After a rotation the pages still show the former columns and ranges, so they are rebuilt
      // before the plot changes.
      RebuildSeriesPages();
      owner_->SetTpsMode(kPlotSpaceTime);
    }
  } else if (row == 5) {
    platform::WaitCursor wait;
    // The result needs a column of its own, so a full series is refused before anything is
    // computed.
    if (s_->GetColumnCount() >= QZ_PSdata::kMaxColumns) {
      platform::MessageBox::Show(platform::StrFormat(
          "The series already holds %d columns: no room for a new one.", QZ_PSdata::kMaxColumns));
    } else if (s_->CrossCorrelation(s_->hColumn, s_->vColumn)) {
      RebuildSeriesPages();
    }
  }
  owner_->Redraw();
}

// Stacks the target's events around the main events of the cause series into the document table.
// Returns the number of main events, or 0 when nothing was stacked, in which case the table is not
// brought up.
int QZ_GridEQ::RunGlobalCrossTriggering() {
  const int P = kPagePst, K = stackRow_;
  QZ_GmapPs_* target = nullptr;
  QZ_GmapPs_* cause = nullptr;
  QZ_GeoProj* proj = nullptr;
  // The order of the tests matters: the layers are asked for only when a cause is named and the
  // function is set, and cause is looked at only after that call has filled it.
  if (causeTitle_.empty() || !layers_ || !layers_(target, cause, proj) || !cause) {
    platform::MessageBox::Show("Cause PS has not been specified!");
    return 0;
  }
  if (!target) return 0;
  // A list without a choice gives a negative index, which counts as the first line.
  auto choice = [&](int row) { return std::max(0, ChoiceIndex(kPagePst, row, 0)); };
  const int omoriModel = choice(K + 1), mainMode = choice(K + 2);
  if (mainMode != 0) {
    platform::MessageBox::Show(
        "Only main events given by their magnitude (0:given Mc_m) are "
        "stacked in this version.");
    return 0;
  }
  QZ_StatParams sp;
  // The defaults are put in first because ReadRange leaves unread entries alone. "Mc=6, 9.5"
  // replaces both limits, "Mc=6" only the lower one.
  double mc[2] = {sp.mainLower, sp.mainUpper}, d[2] = {sp.rMin, sp.rMax};
  ReadRange(CellText(P, K + 2, 1), mc, 2);
  ReadRange(CellText(P, K + 3, 1), d, 2);
  sp.mainLower = float(mc[0]), sp.mainUpper = float(mc[1]);
  sp.rMin = float(d[0]), sp.rMax = float(d[1]);
  sp.background = float(CellValue(P, K + 1, 1));
  sp.c0 = float(CellValue(P, K + 1, 2));
  sp.p0 = float(CellValue(P, K + 1, 3));
  // The list's index is passed as it stands: 0 for (K, p), 1 for (K, c), 2 for (K, c, p).
  sp.fitMode = omoriModel;
  sp.span = float(CellValue(P, K + 2, 2));
  // Keeps at least one bin even when the cell is empty or zero, and bounds the size of the stack
  // from above.
  sp.bins = std::clamp(CellInt(P, K + 2, 3), 1, 100000);
  // Into the document table, shown in the frame's panes (or the dialog's
  // table without a frame).
  QZ_MultiVarObj* table = owner_->DocTable();
  if (!table) return 0;
  // The main events are taken from the cause series and the events that follow them from the
  // target.
  const int mains = target->EventSummary(proj, sp, table, cause);
  if (mains <= 0) {
    platform::MessageBox::Show("No event of M>= Mc! in " + cause->header.shortName);
    return 0;
  }
  owner_->ShowDocTable();
  return mains;
}
