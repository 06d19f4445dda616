// The input sheet's "Fault" page (three faults side by side and the list of
// every fault with its receiver, source and shown flags), its
// "DEM/Surface Load" page (elevation display, the water reservoir and the
// simple pore-pressure models) and its "Injection" page.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombEdits.h"
#include "coulomb/CoulombProject.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/CoulombFunctionSheetLayer.h"
#include "coulomb/ui/CoulombInputSheet.h"
#include "faults/FaultCurved.h"
#include "faults/FaultPatch.h"
#include "faults/GeoProjMapper.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "porepressure/DemTerrain.h"
#include "porepressure/SurfaceLoad.h"

using platform::StrFormat;

namespace clb_input_fault {
namespace {
// Angles are kept in radians in the faults and typed and shown in degrees, so this factor divides
// on the way to a cell and multiplies on the way back: a rake of 90 is stored as about 1.5708.
constexpr double kFaultPageDeg = 3.14159265358979323846 / 180.0;
// The most cells a typed reservoir may ask for (the load's own limit).
constexpr long long kMaxLoadCells = 1000000;
// The digit before each colon is the value itself: ParseChoiceNumber turns the chosen text back
// into porePressureType, and BuildDemPage uses the same number as the list index. A new entry must
// keep digit and position equal, and the clamp to 0..4 there must grow with the list.
const char* const kPoreChoices =
    "0: None\n1: 1D(Channel flow)\n2: 2D(Fault flow)\n3: 3D(Radial flow)\n4: 3D inhomogeneous "
    "model\n";

// A count typed in a cell: its integer part, kept inside the int range.
long long CountOf(double v) {
  // NaN is the one value unequal to itself. It has to leave here, because clamp would pass it on
  // and converting it to an integer is undefined. The bound of 2e9 also lets two counts be
  // multiplied without overflow: 2e9 x 2e9 = 4e18 still fits a long long.
  if (!(v == v)) return 0;
  return (long long)std::clamp(v, -2e9, 2e9);
}

// The surface-load row last marked on the page, once for the program.
long g_markedLoadRow = -1;

// The weight change of a load, "Fv=%.0f MN"; what rounds to nothing shows 0.
std::string LoadChangeText(double change) {
  // The test is on the scaled value, since "%.0f" prints a small negative number as "-0": a change
  // of -0.04 gives v = -0.3924, which is shown as 0.
  const double v = change * 9.81;
  return StrFormat("Fv=%.0f MN", std::fabs(v) < 0.5 ? 0.0 : v);
}

// The grid nodes of an elevation model inside a map window (metres of the
// projection): first and last column and row; false when the window's
// corner lies off the grid.
struct DemWindow {
  // Both ends are inclusive, so the window spans i1 - i0 + 1 columns and j1 - j0 + 1 rows and
  // never holds less than one node once WindowOfDem has returned true.
  int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
};
// Converts the north-west and south-east corners to longitude and latitude and divides their
// offset from the header's origin by the node spacing. With x0 = 100, x1 = 110 and 100 columns the
// spacing is 0.1, so a west edge at 102.35 gives 23.5 and column 23. On false the window is left
// as it was and must not be used.
bool WindowOfDem(const QZ_Dem& dem, const QZ_GeoProj& proj, double west, double east, double south,
                 double north, DemWindow& w) {
  const int cols = dem.GetColumnCount(), rows = dem.GetRowCount();
  if (cols < 1 || rows < 1) return false;
  const double dx = (double(dem.header.x1) - dem.header.x0) / cols;
  const double dy = (double(dem.header.y1) - dem.header.y0) / rows;
  double a[2], b[2];
  proj.ToLoLa(west, north, a);
  proj.ToLoLa(east, south, b);
  const double fi0 = (a[0] - dem.header.x0) / dx, fi1 = (b[0] - dem.header.x0) / dx;
  const double fj0 = (b[1] - dem.header.y0) / dy, fj1 = (a[1] - dem.header.y0) / dy;
  // The comparisons are written negated so that a NaN, from a failed conversion or a zero spacing,
  // also counts as off the grid. The lower limit is -1 and not 0 because the conversion to int
  // cuts toward zero: -0.4 still becomes node 0.
  if (!(fi0 > -1) || !(fj0 > -1) || !(fi1 < cols) || !(fj1 < rows)) return false;
  w.i0 = std::max(0, int(fi0)), w.j0 = std::max(0, int(fj0));
  // The far ends are held at or above the near ones, so a range typed in reverse shrinks to one
  // column or row and never yields a negative size.
  w.i1 = std::max(w.i0, int(fi1)), w.j1 = std::max(w.j0, int(fj1));
  return true;
}

// "->DEM": the heights of a "DEM->" table (column 0 the row number J from
// 1, one column per grid column of the window, in the model's units)
// written back into the nodes they came from. Returns the heights written.
long WriteTableIntoDem(QZ_Dem& dem, const DemWindow& w, QZ_MultiVarObj& table) {
  // The target row comes from column 0 and not from the position in the table, so sorted or
  // removed table rows still reach the right nodes. Only the column depends on the window: table
  // column c goes to grid column i0 + c - 1, for example column 1 to 23 when i0 is 23.
  float** grid = dem.GetGrid();
  double** col = table.GetColumns();
  const int cols = dem.GetColumnCount(), rows = dem.GetRowCount();
  if (!grid || !col || !table.GetVariables() || table.GetColumnCount() < 2) return 0;
  // Nodes hold height divided by the header's scale. A scale of 0 is taken as 1 to avoid the
  // division by zero; with a scale of 0.5 a table height of 250 is stored as 500.
  const float scale = dem.header.scale != 0 ? dem.header.scale : 1.0f;
  const int n = std::min(table.GetVariables()[0].count, table.GetRowCapacity());
  long written = 0;
  for (int k = 0; k < n; ++k) {
    const int j = int(col[0][k]) - 1;
    // A row number outside the grid skips just that table row; the remaining ones are still
    // written.
    if (j < 0 || j >= rows) continue;
    for (int c = 1; c < table.GetColumnCount() && w.i0 + c - 1 < cols; ++c, ++written)
      grid[j][w.i0 + c - 1] = float(col[c][k] / scale);
  }
  return written;
}

std::string Pair(double a, double b) { return StrFormat("%g, %g", a, b); }

// The engine's own projection has priority over its geoMapper. The result stays owned by the
// engine and may be null, so callers test it or pass it on as optional.
const QZ_LonLatMapper* MapperOf(QZ_Coulomb* e) {
  if (!e) return nullptr;
  if (e->projection) return e->projection;
  return e->geoMapper.get();
}
}  // namespace
}  // namespace clb_input_fault

using namespace clb_input_fault;

// ---------------------------------------------------------------- Fault page

void CLB_GridIn::BuildFaultPage() {
  const int s = SheetOfPage(3);
  QZ_Coulomb* e = Engine();
  if (s < 0 || !e) return;
  SetSheetNumber(s);
  // The fault list starts at row 15, so the 20 extra rows cover the 15 fixed rows above it and
  // leave some free ones below.
  SetupSheet(e->FaultCount() + e->SurfaceLoadCount() + 20, 7);
  for (int c = 1; c <= 3; ++c) SetColWidth(c, 100);
  LockColumns(4);
  QWidget* top = window();
  // On a window of up to 800 pixels only the fault number row stays fixed, as 15 locked rows would
  // leave little room to scroll the list. On a taller one the whole editor block, rows 0 to 14,
  // stays in sight.
  LockRows(top && top->height() <= 800 ? 1 : 15);
  QuickSetText(0, -1, "Source and receiver faults");
  SetTextRow(0, "Fault#", "0", "0", "0");
  SetTextRow(1, "T-L(e,n)", " ", " ", " ", "longitude, latitude of Left-Top corner");
  SetTextRow(2, "T-R(e,n)", " ", " ", " ", "longitude, latitude of Right-Top corner");
  SetTextRow(3, "BL(e,n)", " ", " ", " ", "longitude, latitude of Left -Bottom corner");
  SetTextRow(4, "BR(e,n)", " ", " ", " ", "longitude, latitude of Right -Bottom corner");
  SetTextRow(5, "Zb, Zt", " ", " ", " ", "Zb, Zt (-depth) of the bottom and top boudary");
  SetTextRow(6, "Dip, D0", " ", " ", " ",
             "Dip(degree), D0(parameter for curved fault, km) of the fault");
  SetTextRow(7, "Slip, Rake", " ", " ", " ",
             "Slip (m) and rake (degree): 0 left-lateral, 90 reverse, 180 right-lateral, -90 "
             "normal");
  SetTextRow(8, "Tensile", " ", " ", " ", "m, Tensile (opening) slip");
  SetTextRow(9, "dmgZone", " ", " ", " ",
             "W(width, km), C(diffusivity, m^2/s), V(Vert. gradient of C, m^2/s/km) of the fault "
             "damage zone");
  SetTextRow(12, "nSub(S,D)", " ", " ", " ", "number of sub divisions along strike, dip");
  // Only the fault numbers can be typed at first. SelectFaultColumn opens the parameter rows, one
  // column at a time.
  for (int c = 1; c <= 3; ++c) SetCellEditable(c, 0, 1);
  SetButtonRow3(13, "Refresh..", "", "Add XML..", "Redraw..",
                "Refresh geometric changes have made");
  SetDropListCell(1, 13, "1:km\n2:Degree\n", "1:km");
  for (long r : {0L, 13L, 14L}) QuickSetText(-1, r, "?");
  faultUnit_ = 1;
  // The reset has to come before SelectFaultColumn below: with an old column number left here,
  // that call would first lock cells by the previous selection. The unit is reset for the same
  // reason, as ShowFaultColumn reads it and the drop list has just been set to km.
  activeFaultColumn_ = -1;
  for (int c = 1; c <= 3; ++c) {
    // The number is kept even when the model has fewer faults. ShowFaultColumn then returns
    // without writing, and the column keeps its "0" and blanks.
    shownFaults_[c] = c;
    ShowFaultColumn(c, c);
  }
  ShowFaultList();
  SelectFaultColumn(1, 1);
  RedrawAll();
}

void CLB_GridIn::ShowFaultColumn(int c, int n) {
  const int s = SheetOfPage(3);
  QZ_Coulomb* e = Engine();
  if (s < 0 || !e || c < 1 || c > 3) return;
  // Fault numbers on the page count from 1, engine indices from 0. A number without a fault leaves
  // the column untouched.
  QZ_FaultPatch* f = e->GetFault(n - 1);
  if (!f) return;
  // The grid's calls work on the current sheet, so the Fault sheet is made current for the writing
  // and the former one is put back at the end. Every early return must therefore stand before the
  // switch.
  const int keep = GetSheetNumber();
  SetSheetNumber(s);
  const double u = LengthUnit();
  QuickSetText(c, 0, std::to_string(n));
  const QZ_LonLatMapper* map = MapperOf(e);
  // The lower corners exist in degrees only through a mapper, so without one the column falls back
  // to lengths.
  if (faultUnit_ == 2 && map) {
    const QZ_Vector2D b1 = f->LowerCorner1LonLat(*map), b2 = f->LowerCorner2LonLat(*map);
    QuickSetText(c, 1, StrFormat("%9.4f,%8.4f", f->lon1, f->lat1));
    QuickSetText(c, 2, StrFormat("%9.4f,%8.4f", f->lon2, f->lat2));
    QuickSetText(c, 3, StrFormat("%9.4f,%8.4f", b1.x, b1.y));
    QuickSetText(c, 4, StrFormat("%9.4f,%8.4f", b2.x, b2.y));
  } else {
    // The lower corners are not read from the fault but derived: the horizontal part of dipDir
    // times the width is added to the upper corner. With width 10000, dipDir.x 0.5 and xy1.x 2000
    // the lower x is 7000, shown as 7.00 when the unit is 1000.
    const double wx = f->width * f->dipDir.x, wy = f->width * f->dipDir.y;
    QuickSetText(c, 1, StrFormat("%7.2f,%7.2f", f->xy1.x / u, f->xy1.y / u));
    QuickSetText(c, 2, StrFormat("%7.2f,%7.2f", f->xy2.x / u, f->xy2.y / u));
    QuickSetText(c, 3, StrFormat("%7.2f,%7.2f", (f->xy1.x + wx) / u, (f->xy1.y + wy) / u));
    QuickSetText(c, 4, StrFormat("%7.2f,%7.2f", (f->xy2.x + wx) / u, (f->xy2.y + wy) / u));
  }
  // Bottom comes first, then top, and the Refresh command reads the pair in this same order;
  // swapping one side alone would turn the fault upside down.
  QuickSetText(c, 5, StrFormat("%7.2f,%7.2f", f->bottomZ / u, f->topZ / u));
  // D0 is shown only when the object is a QZ_FaultCurved and its kind says it is curved. The
  // Refresh command applies the same double test before it stores D0.
  if (auto* curved = dynamic_cast<QZ_FaultCurved*>(f); curved && f->kind == QZ_FaultPatch::kCurved)
    QuickSetText(c, 6, StrFormat("%g, %g", f->dip / kFaultPageDeg, curved->d0 / u));
  else
    QuickSetText(c, 6, StrFormat("%g", f->dip / kFaultPageDeg));
  QuickSetText(c, 7,
               StrFormat("%7.2f,%4.0f", f->fullSlip.amount, f->fullSlip.rake / kFaultPageDeg));
  QuickSetText(c, 8, StrFormat("%g", f->fullSlip.opening));
  QuickSetText(
      c, 9,
      StrFormat("w=%3.1f, c=%4.2f v=%4.3f", f->damageWidth / u, f->damageCMax, f->damageGrad));
  QuickSetText(c, 12, StrFormat("%2d, %2d", f->nStrike, f->nDip));
  for (long r = 0; r <= 12; ++r) RedrawCell(c, r);
  SetSheetNumber(keep);
}

void CLB_GridIn::SelectFaultColumn(int c, int n) {
  const int s = SheetOfPage(3);
  QZ_Coulomb* e = Engine();
  if (s < 0 || !e || c < 1 || c > 3) return;
  const int keep = GetSheetNumber();
  SetSheetNumber(s);
  // The old column and the list cell of its fault are locked first, while shownFaults_ still holds
  // the old number. This matters when the same column gets another fault: going from fault 2 to 4
  // locks row 16 and then opens row 18, whereas updating the number earlier would leave row 16
  // open.
  if (activeFaultColumn_ >= 1) {
    for (long r = 1; r <= 12; ++r) SetCellEditable(activeFaultColumn_, r, 0);
    SetCellEditable(3, shownFaults_[activeFaultColumn_] + 14, 0);
  }
  for (long r = 1; r <= 12; ++r)
    if (r != 3 && r != 4) SetCellEditable(c, r, 1);
  activeFaultColumn_ = c;
  shownFaults_[c] = n;
  SetCellEditable(3, n + 14, 1);
  // This index decides which fault later cell edits and the Refresh command change, so it has to
  // agree with the active column.
  e->currentFault = n - 1;
  SetSheetNumber(keep);
}

void CLB_GridIn::ShowFaultList() {
  const int s = SheetOfPage(3);
  QZ_Coulomb* e = Engine();
  if (s < 0 || !e) return;
  const int keep = GetSheetNumber();
  SetSheetNumber(s);
  const int n = e->FaultCount();
  // Rows are only added here, never taken away, so it is cheap to call after every change. New
  // faults from a typed number or a file find their row this way.
  if (GetNumberRows() < n + 20) SetRowCount(n + e->SurfaceLoadCount() + 20);
  QuickSetText(4, 0, StrFormat("number of faults: %d", n));
  SetButtonRow3(14, " R.. ", "S..", "V..", "", "");
  QuickSetText(3, 14, "Title (D-click a title to edit the associated fault)");
  JoinCells(3, 14, 6, 14);
  for (int i = 0; i < n; ++i) {
    QZ_FaultPatch* f = e->GetFault(i);
    if (!f) continue;
    // Fault i, counted from 0, sits in row 15 + i. The check box handler, the title edit and
    // SelectFaultColumn (as n + 14 with n from 1) rely on the same offset, so they have to change
    // together.
    const long r = 15 + i;
    QuickSetText(-1, r, std::to_string(i + 1));
    SetCheckCell(0, r, " ", f->isReceiver);
    SetCheckCell(1, r, " ", f->isSource);
    SetCheckCell(2, r, " ", f->isVisible);
    QuickSetText(3, r, "");
    QuickSetText(4, r, f->name);
    JoinCells(4, r, 6, r);
    RedrawRow(r);
  }
  RedrawRow(0);
  RedrawRow(14);
  SetSheetNumber(keep);
}

void CLB_GridIn::OnFaultCellEdited(int col, long row, const QZ_CellNumbers& v,
                                   const std::string& text) {
  QZ_Coulomb* e = Engine();
  if (!e) return;
  const double a = v.a, b = v.b;
  if (row == 0 && col >= 1 && col <= 3) {
    long long n = CountOf(a);
    if (n == shownFaults_[col]) return;
    // A number that names no fault, 0 or negative included, asks for a new one. With 4 faults,
    // typing 9 appends a fault and the column then shows its real number, 5, not the typed 9.
    if (n <= 0 || n > e->FaultCount()) {
      auto f = std::make_unique<QZ_FaultPatch>();
      // The new fault starts as a vertical plane 2000 m long around the origin, from the surface
      // down to 5000 m, with no slip. UpdateFault runs before the engine takes the object, because
      // f is empty after the move.
      f->xy1 = QZ_Vector2D(-1000, 0);
      f->xy2 = QZ_Vector2D(1000, 0);
      f->topZ = 0;
      f->bottomZ = -5000;
      f->dip = float(90 * kFaultPageDeg);
      f->slip.rake = f->slip.amount = f->slip.opening = 0;
      f->UpdateFault(1, nullptr);
      e->AddFault(std::move(f));
      n = e->FaultCount();
      if (GetNumberRows() < n + 20) SetRowCount(long(n) + e->SurfaceLoadCount() + 20);
      ShowFaultList();
    }
    // Selection comes before display: it records the number in shownFaults_ and makes the fault
    // current, so the cells filled next belong to the fault that edits will reach.
    SelectFaultColumn(col, int(n));
    ShowFaultColumn(col, int(n));
    Modified();
    return;
  }
  // The edited column is not used to find the fault. Only the active column's parameter rows are
  // open, and currentFault is the fault shown there.
  QZ_FaultPatch* f = e->GetFault(e->currentFault);
  // Titles are handled before the null test on f, since they take their fault from the row and
  // need no current one.
  if (row >= 15 && row < 15 + e->FaultCount() && col == 3) {
    if (QZ_FaultPatch* g = e->GetFault(int(row - 15))) g->name = text;
    ShowFaultList();
    Modified();
    return;
  }
  if (!f) return;
  if (row == 7) {
    f->slip.amount = a;
    f->slip.rake = b * kFaultPageDeg;
  } else if (row == 8) {
    f->slip.opening = a;
  } else if (row == 9) {
    f->damageCMax = GetKeyFloat(text, "c=", 0);
    f->damageWidth = GetKeyFloat(text, "w=", 0);
    f->damageGrad = GetKeyFloat(text, "v=", 0);
  } else {
    // The corner, depth and dip cells end here with the fault unchanged. They take effect together
    // when Refresh is pressed, so a half-typed geometry never reaches the model.
    return;
  }
  Modified();
}

int CLB_GridIn::OnFaultCommand(long, int col, long row, long msg, intptr_t param) {
  QZ_Coulomb* e = Engine();
  if (!e) return 1;
  const int n = e->FaultCount();
  // For this notification param carries the address of the chosen text, and its first character
  // tells the unit. Only the display changes: the columns are rewritten from the stored faults, so
  // corner values typed but not yet refreshed are lost.
  if (msg == 101 && param && row == 13 && col == 1) {
    const char* t = reinterpret_cast<const char*>(param);
    faultUnit_ = t[0] == '2' ? 2 : 1;
    for (int c = 1; c <= 3; ++c)
      if (e->GetFault(shownFaults_[c] - 1)) ShowFaultColumn(c, shownFaults_[c]);
    return 1;
  }
  if (msg == 53 && row >= 15 && row < 15 + n && col >= 0 && col <= 2) {
    QZ_FaultPatch* f = e->GetFault(int(row - 15));
    if (!f) return 1;
    // The grid has already toggled the box when the notification arrives, so the cell text holds
    // the new state.
    const int on = QuickGetText(col, row) == "1" ? 1 : 0;
    if (col == 0) {
      f->isReceiver = on;
      // Making a fault a receiver also clears its shown flag, in the model and in the box of
      // column 2. Clearing the receiver flag does not bring it back, and the user can still tick
      // the box afterwards.
      if (on) {
        f->isVisible = 0;
        SetCheckCell(2, row, " ", 0);
      }
    } else if (col == 1) {
      f->isSource = on;
    } else {
      f->isVisible = on;
    }
    Modified();
    return 1;
  }
  if (msg != 3) return 1;
  platform::WaitCursor wait;
  if (row == 13 && col == 0 && activeFaultColumn_ >= 1) {
    QZ_FaultPatch* f = e->GetFault(e->currentFault);
    const QZ_GeoProj* p = e->GetProjection();
    if (!f) return 1;
    const int c = activeFaultColumn_;
    const double u = LengthUnit();
    double a1 = 0, b1 = 0, a2 = 0, b2 = 0;
    GetCellDouble2(c, 1, a1, b1, true);
    GetCellDouble2(c, 2, a2, b2, true);
    // The upper corners are stored in both forms, the typed one directly and the other through the
    // projection, so that switching the unit later shows the same place.
    if (faultUnit_ == 2) {
      f->lon1 = a1, f->lat1 = b1, f->lon2 = a2, f->lat2 = b2;
      double xy[2] = {0, 0};
      if (p) p->ToMapXY(a1, b1, xy);
      f->xy1 = QZ_Vector2D(xy[0], xy[1]);
      if (p) p->ToMapXY(a2, b2, xy);
      f->xy2 = QZ_Vector2D(xy[0], xy[1]);
    } else {
      f->xy1 = QZ_Vector2D(a1 * u, b1 * u);
      f->xy2 = QZ_Vector2D(a2 * u, b2 * u);
      double ll[2] = {0, 0};
      if (p) p->ToLoLa(f->xy1.x, f->xy1.y, ll);
      f->lon1 = ll[0], f->lat1 = ll[1];
      if (p) p->ToLoLa(f->xy2.x, f->xy2.y, ll);
      f->lon2 = ll[0], f->lat2 = ll[1];
    }
    double zb = 0, zt = 0, dip = 0, d0 = 0;
    GetCellDouble2(c, 5, zb, zt, false);
    // Depths are typed in the page's unit and stored in metres: -5 with a unit of 1000 becomes
    // -5000.
    f->bottomZ = float(zb * u);
    f->topZ = float(zt * u);
    GetCellDouble2(c, 6, dip, d0, false);
    f->dip = float(dip * kFaultPageDeg);
    if (auto* curved = dynamic_cast<QZ_FaultCurved*>(f);
        curved && f->kind == QZ_FaultPatch::kCurved)
      curved->d0 = float(d0 * u);
    // The derived geometry is recomputed only after all typed fields are in. The column is then
    // written again from the fault, which brings the locked lower corners up to date.
    f->Refresh();
    ShowFaultColumn(c, shownFaults_[c]);
    Modified();
  } else if (row == 13 && col == 2) {
    const std::string path = platform::FileDialog::AskOpen("Add faults", "*.xml|*.xml||");
    if (path.empty()) return 1;
    QZ_CoulombProject project;
    if (e->geoProj) {
      // The reader gets a copy of the projection, because the project owns what it holds and
      // destroys it at the end of this branch. The mapper points into that copy, not into the
      // engine's projection.
      project.projection.reset(e->geoProj->Clone());
      project.mapper = std::make_unique<QZ_GeoProjMapper>(project.projection.get());
    }
    project.domain = e->domain;
    QZ_CoulombProjectReader reader(project);
    if (reader.ReadSourceBlocks(path) <= 0) {
      platform::MessageBox::Show("No fault or surface load was read from " + path,
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return 1;
    }
    for (auto& f : project.faults) {
      // The fault is updated with the engine's mapper, as the project's own one ends with this
      // branch. It must happen before the move, which leaves f empty.
      f->UpdateFault(0, MapperOf(e));
      e->AddFault(std::move(f));
    }
    for (auto& l : project.loads) e->surfaceLoads.push_back(std::move(l));
    // The chain is linked once after the loop, when the new faults are all in the engine.
    e->LinkFaultChain();
    ShowFaultList();
    Modified();
    Redraw();
  } else if (row == 13 && col == 3) {
    Redraw();
  } else if (row == 14 && col >= 0 && col <= 2 && n > 0) {
    QZ_FaultPatch* first = e->GetFault(0);
    int QZ_FaultPatch::*flag = col == 0   ? &QZ_FaultPatch::isReceiver
                               : col == 1 ? &QZ_FaultPatch::isSource
                                          : &QZ_FaultPatch::isVisible;
    // The first fault decides for the whole column: with flags 1, 0, 0 every fault gets 0, and a
    // second press sets them all to 1.
    const int value = (first->*flag) ? 0 : 1;
    for (int i = 0; i < n; ++i) {
      if (QZ_FaultPatch* f = e->GetFault(i)) f->*flag = value;
      SetCheckCell(col, 15 + i, " ", value);
    }
    Modified();
  }
  return 1;
}

// ---------------------------------------------------------------- DEM page

void CLB_GridIn::BuildDemPage() {
  const int s = SheetOfPage(4);
  QZ_Coulomb* e = Engine();
  if (s < 0 || !e) return;
  SetSheetNumber(s);
  SetupSheet(30, 7);
  for (int c = 1; c <= 3; ++c) SetColWidth(c, 100);
  LockColumns(3);
  LockRows(1);
  SetRowCount(e->SurfaceLoadCount() + 25);
  const QZ_CoulombDisplay& d = e->display;
  SetTitleRow(0, "DEM visulization options", 1, 0);
  SetParamRow(1, "Elev, m",
              StrFormat("Z=%4.0f, %4.0f", e->domain.elevationMin, e->domain.elevationMax).c_str(),
              StrFormat("Hue=%4.0f, %4.0f", d.terrainHue1, d.terrainHue2).c_str(),
              "m, minimum and maximum values for elevation.");
  QZ_Vector3D L = d.light;
  // The clamp keeps acos inside its domain when rounding has pushed z slightly past 1, which would
  // otherwise give NaN.
  double az = std::atan2(L.y, L.x) / kFaultPageDeg,
         polar = std::acos(std::clamp(L.z, -1.0, 1.0)) / kFaultPageDeg;
  // A light pointing below the horizon is shown as its opposite direction, so the angle from the
  // vertical stays within 0 to 90. An azimuth of 90 with 143 degrees becomes 270 with 37.
  if (polar > 90) polar = 180 - polar, az += 180;
  // Straight up or down has no azimuth; 0 is shown instead of the chance result of atan2.
  if (std::fabs(L.z) > 0.99999) az = 0;
  SetParamRow(2, "Light(Az, Ad)", StrFormat("%4.0f, %3.0f", az, polar).c_str(), " ",
              "Direction of light for shading");
  SetDropListCell(2, 2, Clb_PaletteChoices().c_str(),
                  Clb_PaletteName(d.terrainPaletteType).c_str());
  const QZ_GeoProj* p = e->GetProjection();
  SetParamRow(3, "Scale", StrFormat("%d", e->domain.mapScale).c_str(),
              StrFormat("%g", p ? p->zScale : 1.0f).c_str(), "Scale and Z-zoom factor");
  SetButtonRow2(4, " ", "Refresh..", " ", "Refresh associated views for parameters changed");
  SetTitleRow(5, "DEM editing", 1, 0);
  // The range is shown in the page's length unit. Both DEM commands of row 7 multiply by the same
  // unit again, so the cells hold no raw metres unless the unit is 1.
  SetParamRow(6, "Range",
              Pair(e->domain.xmin / LengthUnit(), e->domain.xmax / LengthUnit()).c_str(),
              Pair(e->domain.ymin / LengthUnit(), e->domain.ymax / LengthUnit()).c_str(),
              "m, Area to edit");
  SetButtonRow2(7, " ", "DEM->", "->DEM",
                "DEM->: Show DEM data to sheet; ->DEM: Read sheed data to DEM");
  SetButtonRow2(8, " ", "Edit", " ", "Edit Command: XY: x0,x1,y0,y1,Z/C:x,y,r,Z");
  SetTitleRow(10, "Surface load/Water reservior. ?=\"../Lunavex_Map/Lunavex_Dam.pdf\"", 1, 0);
  SetParamRow(11, "Center", StrFormat("lo=%7.2f", e->domain.centreLon).c_str(),
              StrFormat("la=%6.2f", e->domain.centreLat).c_str(),
              "Coordinates of the center of the reservior");
  // These are starting values for "Create.." and stay as long as the model has no load to show.
  // The number is read after "=", so the text before it is free: "X=15" here and "dimX= 15.0" from
  // ShowSurfaceLoad give the same value. 15 km over 75 cells makes cells of 0.2 km.
  SetParamRow(12, "Extension", "X=15", "Y=15", "km, Extension of the reservior");
  SetParamRow(13, "Cells", "nX=75", "nY=75", "Number of sub cells");
  SetParamRow(14, "Levels", "Zb=750m", "Zt=877m",
              "m, base elevation and the maximum water level of the reservoir");
  SetButtonRow2(15, "DEM", "Create..", "Save..", "Create a model/Save the model");
  SetButtonRow2(16, "H-V-A", "Load..", "Show",
                "Load file for water volume and reservoir area vs water level");
  SetParamRow(17, "Impound..", "-", "-", "Impontdment history");
  SetButtonCell(0, 17, "Impound..");
  SetParamRow(18, "Load/Unload..", "1900/01/01", "2100/01/01",
              "Load or unload between given times");
  SetButtonCell(0, 18, "Load/Unload..");
  SetParamRow(19, "P.Pressure..", "", "", "Select model for simple porepressure calculation.");
  SetButtonCell(0, 19, "P.Pressure..");
  SetDropListCellByIndex(1, 19, kPoreChoices, std::clamp(e->porePressureType, 0, 4));
  JoinCells(1, 19, 2, 19);
  // The list has to be written before the selected load: it puts plain numbers in the row headers
  // and would wipe out the star that ShowSurfaceLoad sets.
  ShowSurfaceLoadList();
  selectedLoad_ = 0;
  ShowSurfaceLoad();
  RedrawAll();
}

void CLB_GridIn::ShowSurfaceLoad() {
  const int s = SheetOfPage(4);
  QZ_Coulomb* e = Engine();
  if (s < 0 || !e || selectedLoad_ < 0 || selectedLoad_ >= e->SurfaceLoadCount()) return;
  const QZ_SurfLoad* l = e->surfaceLoads[std::size_t(selectedLoad_)].get();
  if (!l) return;
  const int keep = GetSheetNumber();
  SetSheetNumber(s);
  const double u = LengthUnit();
  QuickSetText(1, 11, StrFormat("lo=%7.2f", l->centreLon));
  QuickSetText(2, 11, StrFormat("la=%6.2f", l->centreLat));
  QuickSetText(1, 12, StrFormat("dimX=%5.1f", l->sizeX / u));
  QuickSetText(2, 12, StrFormat("dimY=%5.1f", l->sizeY / u));
  QuickSetText(1, 13, StrFormat("nX=%d", l->nx));
  QuickSetText(2, 13, StrFormat("nY=%d", l->ny));
  QuickSetText(1, 14, StrFormat("Zb=%6.1fm", l->baseMin));
  QuickSetText(2, 14, StrFormat("Zt=%6.1fm", l->baseMax));
  // One entry spans no time, so dates appear only from two entries on; they are those of the first
  // and the last entry.
  if (l->history.size() < 2) {
    QuickSetText(1, 17, "-");
    QuickSetText(2, 17, "-");
  } else {
    QuickSetText(1, 17, FormatJulianDay(l->history.front().time, 0));
    QuickSetText(2, 17, FormatJulianDay(l->history.back().time, 0));
  }
  // The row that had the star gets its plain number back before the star moves, for example row 23
  // its 3. The starting value -1 fails the test, so nothing is restored the first time.
  if (g_markedLoadRow >= 21 && g_markedLoadRow < GetNumberRows())
    QuickSetText(-1, g_markedLoadRow, std::to_string(g_markedLoadRow - 20));
  g_markedLoadRow = 21 + selectedLoad_;
  QuickSetText(-1, g_markedLoadRow, StrFormat("*%d", selectedLoad_ + 1));
  for (long r = 11; r <= 17; ++r) RedrawRow(r);
  RedrawRow(g_markedLoadRow);
  SetSheetNumber(keep);
}

void CLB_GridIn::ShowSurfaceLoadList() {
  const int s = SheetOfPage(4);
  QZ_Coulomb* e = Engine();
  if (s < 0 || !e) return;
  const int keep = GetSheetNumber();
  SetSheetNumber(s);
  const int n = e->SurfaceLoadCount();
  if (GetNumberRows() < n + 25) SetRowCount(n + 25);
  SetButtonRow3(20, " R.. ", "S..", "V..", "", "");
  QuickSetText(3, 20, "Title (D-click a title to edit the associated fault)");
  JoinCells(3, 20, 6, 20);
  QuickSetText(-1, 20, "?");
  // The two limits start crossed, year 3000 as first and year 0 as last. They can only come into
  // order when some load has a history of two or more entries, which is what the test after the
  // loop relies on.
  double first = JulianDayOfDate(3000, 1, 1, 0, 0, 0, 0),
         last = JulianDayOfDate(0, 1, 1, 0, 0, 0, 0);
  for (int i = 0; i < n; ++i) {
    QZ_SurfLoad* l = e->surfaceLoads[std::size_t(i)].get();
    if (!l) continue;
    const long r = 21 + i;
    QuickSetText(-1, r, std::to_string(i + 1));
    const double depth = l->waterHeight;
    // The volume at the current water height is multiplied by the load's correction factor for
    // that height, then shown in millions: 5.2e6 reads 5.20.
    const double volume = l->AreaVolumeAtLevel(depth, nullptr) * l->CorrectionFactorAt(depth);
    QuickSetText(0, r, StrFormat("V=%6.2f Mm^3", volume * 1e-6));
    SetCheckCell(1, r, " ", l->active);
    SetCheckCell(2, r, " ", l->visible);
    QuickSetText(3, r, l->name);
    JoinCells(3, r, 6, r);
    if (l->history.size() > 1) {
      first = std::min<double>(first, l->history.front().time);
      last = std::max<double>(last, l->history.back().time);
    }
  }
  if (first < last) {
    QuickSetText(1, 18, FormatJulianDay(first, 0));
    QuickSetText(2, 18, FormatJulianDay(last, 0));
    // Once a common time span is known, the weight change over it replaces the volume just written
    // to column 0. The volume therefore stays visible only when no load has a usable history.
    for (int i = 0; i < n; ++i)
      if (QZ_SurfLoad* l = e->surfaceLoads[std::size_t(i)].get())
        QuickSetText(0, 21 + i, LoadChangeText(l->LoadChange(first, last)));
  } else {
    QuickSetText(1, 18, "1900/01/01");
    QuickSetText(2, 18, "2100/01/01");
  }
  RedrawAll();
  SetSheetNumber(keep);
}

void CLB_GridIn::OnDemCellEdited(int col, long row, const QZ_CellNumbers& v) {
  QZ_CoulombVyr* m = Model();
  if (!m) return;
  QZ_CoulombDisplay& d = m->display;
  const double a = v.a, b = v.b;
  if (col == 1 && row == 1) {
    // The elevation limits live in two places, the domain and the elevation model's header, and
    // both are set so that they stay equal.
    m->domain.elevationMin = a, m->domain.elevationMax = b;
    if (QZ_Dem* dem = m->QZ_Mesh::GetDem())
      dem->header.vmin = float(a), dem->header.vmax = float(b);
  } else if (col == 2 && row == 1) {
    d.terrainHue1 = float(a), d.terrainHue2 = float(b);
  } else if (col == 1 && row == 2) {
    // The inverse of the angles shown by BuildDemPage: a is the azimuth and b the angle from the
    // vertical, both in degrees. The result has length 1; 90 and 30 give (0, 0.5, 0.866), and b =
    // 0 points straight up whatever the azimuth.
    d.light = QZ_Vector3D(std::cos(a * kFaultPageDeg) * std::sin(b * kFaultPageDeg),
                          std::sin(a * kFaultPageDeg) * std::sin(b * kFaultPageDeg),
                          std::cos(b * kFaultPageDeg));
  } else if (col == 1 && row == 3) {
    m->domain.mapScale = Clb_TypedInt(a, 0, 2000000000);
  } else if (col == 2 && row == 3) {
    if (m->geoProj) m->geoProj->zScale = float(a);
  } else {
    // The range, reservoir and date cells are not stored when typed. The buttons beside them read
    // the cells at the moment they are pressed.
    return;
  }
  Modified();
}

int CLB_GridIn::OnDemCommand(long, int col, long row, long msg, intptr_t param) {
  QZ_CoulombVyr* m = Model();
  if (!m || !frame_) return 1;
  QZ_MultiVarObj* table = frame_->GetDocTable();
  const char* text = msg == 101 && param ? reinterpret_cast<const char*>(param) : nullptr;
  const double u = LengthUnit();
  const int n = m->SurfaceLoadCount();
  // Null when the model has no load or the index is out of range; the commands that work on one
  // load test it before they start.
  QZ_SurfLoad* selected = selectedLoad_ >= 0 && selectedLoad_ < n
                              ? m->surfaceLoads[std::size_t(selectedLoad_)].get()
                              : nullptr;
  if (text && row == 2 && col == 2) {
    m->display.terrainPaletteType = ParseChoiceNumber(text);
    frame_->ShowTable();
    return 1;
  }
  if (text && row == 19) {
    const int k = ParseChoiceNumber(text);
    const int before = m->porePressureType;
    m->porePressureType = k;
    // Only a change to one of the models 1 to 3 computes output at once. Choosing 0 or 4, or the
    // same model again, just stores the number; the button of row 19 runs the output again without
    // this test.
    if (k >= 1 && k <= 3 && k != before && table &&
        m->PorePressureOutput(*table, "1, 20000, *=1.15m", "1, 50000, *=1.15day"))
      frame_->ShowTable();
    Modified();
    return 1;
  }
  if (msg == 53 && row >= 21 && row < 21 + n && (col == 1 || col == 2)) {
    QZ_SurfLoad* l = m->surfaceLoads[std::size_t(row - 21)].get();
    const int on = QuickGetText(col, row) == "1" ? 1 : 0;
    if (l) (col == 1 ? l->active : l->visible) = on;
    Modified();
    return 1;
  }
  if (msg != 3) return 1;
  platform::WaitCursor wait;
  if (row == 4) {
    Redraw();
  } else if (row == 7 && col == 1) {
    QZ_Dem* dem = m->QZ_Mesh::GetDem();
    if (!dem || !table) return 1;
    const QZ_GeoProj* p = m->GetProjection();
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    GetCellDouble2(1, 6, x0, x1, true);
    GetCellDouble2(2, 6, y0, y1, true);
    // The table needs one column more than the window for the row numbers: columns 23 to 32 are
    // 10, plus one makes 11, which is 32 - 23 + 2. The conditions below run in order, so nothing
    // is allocated for a window that lies off the grid.
    DemWindow w;
    // The table is sized to the window before the heights go in; a window
    // off the grid or too large for a table is said so.
    if (!p || !WindowOfDem(*dem, *p, x0 * u, x1 * u, y0 * u, y1 * u, w) ||
        !table->Allocate(w.i1 - w.i0 + 2, w.j1 - w.j0 + 2) ||
        !dem->MakeProfile(p, x0 * u, x1 * u, y0 * u, y1 * u, table)) {
      platform::MessageBox::Show(
          "The range of row 6 holds no part of the elevation model that "
          "a table can take.",
          platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return 1;
    }
    frame_->ShowTable();
  } else if (row == 7 && col == 2) {
    QZ_Dem* dem = m->QZ_Mesh::GetDem();
    const QZ_GeoProj* p = m->GetProjection();
    if (!dem || !table || !p) return 1;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    GetCellDouble2(1, 6, x0, x1, true);
    GetCellDouble2(2, 6, y0, y1, true);
    DemWindow w;
    // The window is worked out afresh from row 6, so the range must be the one that filled the
    // table. With another west edge the heights would land in shifted columns, while the rows
    // still follow the numbers in column 0.
    if (WindowOfDem(*dem, *p, x0 * u, x1 * u, y0 * u, y1 * u, w) &&
        WriteTableIntoDem(*dem, w, *table) > 0)
      Redraw();
  } else if (row == 15 && col == 1) {
    const long long nx = CountOf(GetCellValue(1, 13, "=", false));
    const long long ny = CountOf(GetCellValue(2, 13, "=", false));
    // This test comes before the existing loads are cleared, so a refused size leaves the model as
    // it was. The default 75 x 75 asks for 5625 cells; 2000 x 1000 is refused.
    if (nx < 1 || ny < 1 || nx * ny > kMaxLoadCells) {
      platform::MessageBox::Show(
          StrFormat("The reservoir needs 1 to %lld cells; %lld x %lld is outside that range.",
                    kMaxLoadCells, nx, ny),
          platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return 1;
    }
    const double lon = GetCellValue(1, 11, "=", false), lat = GetCellValue(2, 11, "=", false);
    const double sx = GetCellValue(1, 12, "=", false) * u, sy = GetCellValue(2, 12, "=", false) * u;
    // The new reservoir replaces every load in the model and does not join them. The pointer
    // selected, taken at the top, must not be used from here on.
    m->ClearSurfaceLoads();
    auto load = std::make_unique<QZ_SurfLoad>();
    load->name = "Reservior";
    const QZ_LonLatMapper* map = MapperOf(m);
    load->SetGeometry(lon, lat, float(sx), float(sy), map);
    load->nx = int(nx), load->ny = int(ny);
    load->baseMin = GetCellValue(1, 14, "=", false);
    load->baseMax = GetCellValue(2, 14, "=", false);
    load->baseRange = load->baseMax - load->baseMin;
    // The water height is a depth above the base, not an elevation: levels of 750 and 877 m give
    // 127 m, a reservoir filled to its highest level.
    load->waterHeight = load->baseMax - load->baseMin;
    QZ_Dem* dem = frame_->GetDoc() ? frame_->GetDoc()->GetDem() : nullptr;
    if (dem && map) {
      std::vector<QZ_Vector2D> polygon;
      // The document's polygon is in longitude and latitude and is converted to map coordinates
      // before it is handed over. Fewer than three points enclose no area, so a null pointer is
      // passed instead.
      if (std::vector<QZ_Vector2D>* ll = frame_->GetDoc()->GetPolygon())
        for (const QZ_Vector2D& q : *ll) {
          double x = 0, y = 0;
          map->ToMapXY(q.x, q.y, x, y);
          polygon.emplace_back(x, y);
        }
      QZ_DemTerrainRange terrain(*dem, *map);
      load->BuildCellsFromDem(terrain, map, polygon.size() >= 3 ? &polygon : nullptr);
    }
    // The loads are computed after the terrain has shaped the cells. This step also runs when
    // there is no elevation model or mapper and the cells were not built from one.
    load->ComputeCellLoads();
    load->active = load->visible = 1;
    m->surfaceLoads.push_back(std::move(load));
    selectedLoad_ = 0;
    ShowSurfaceLoadList();
    ShowSurfaceLoad();
    Modified();
    Redraw();
  } else if (row == 15 && col == 2 && n > 0) {
    const std::string path =
        platform::FileDialog::AskSave("Save the surface load", "*.xml|*.xml||", "", "xml");
    if (path.empty()) return 1;
    if (!m->surfaceLoads[0]->WriteXml(path))
      platform::MessageBox::Show("The surface load could not be written to " + path,
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
  } else if (row == 16 && (col == 1 || col == 2) && selected && table) {
    // "Load.." reads the file and then goes on to the same display step as "Show". Cancelling the
    // file dialog leaves the table as it is.
    if (col == 1) {
      const std::string path =
          platform::FileDialog::AskOpen("Load H-V-A", "*.txt;*.ps0|*.txt;*.ps0||");
      if (path.empty()) return 1;
      selected->ReadTable(path);
    }
    selected->FillAreaCapacityTable(*table);
    frame_->ShowTable();
  } else if (row == 17 && col == 0 && selected && table) {
    // The level history goes into the table first; each visible QZ_GmapPs_ layer is then handed
    // the same table for its time histogram. Layers of other types are passed over by the cast.
    selected->FillLevelHistoryTable(*table);
    for (QZ_Gmap* g : m->GetLayers())
      if (auto* ps = dynamic_cast<QZ_GmapPs_*>(g); ps && g->IsVisible())
        ps->TimeHistogram(table, m->GetView()->projection);
    frame_->ShowTable();
  } else if (row == 18 && col == 0) {
    int y = 0, mo = 0, da = 0;
    // The dates are read from the cells on every press and stored nowhere. Both are taken at 0 h,
    // and the resulting change replaces whatever column 0 of the list showed, volume or earlier
    // change.
    ParseDate(QuickGetText(1, 18).c_str(), y, mo, da);
    const double t1 = JulianDayOfDate(y, mo, da, 0, 0, 0, 0);
    ParseDate(QuickGetText(2, 18).c_str(), y, mo, da);
    const double t2 = JulianDayOfDate(y, mo, da, 0, 0, 0, 0);
    for (int i = 0; i < n; ++i)
      if (QZ_SurfLoad* l = m->surfaceLoads[std::size_t(i)].get()) {
        QuickSetText(0, 21 + i, LoadChangeText(l->LoadChange(t1, t2)));
        RedrawCell(0, 21 + i);
      }
  } else if (row == 19 && col == 0 && table) {
    // The choice is read from the cell again, so the output matches what the list shows.
    m->porePressureType = GetCellChoice(1, 19);
    if (m->PorePressureOutput(*table, "1, 20000, *=1.15m", "1, 50000, *=1.15day"))
      frame_->ShowTable();
  }
  return 1;
}

// ---------------------------------------------------------------- Injection

void CLB_GridIn::BuildInjectionPage() {
  const int s = SheetOfPage(5);
  if (s < 0) return;
  SetSheetNumber(s);
  // The 10 rows given here are only the starting size; SetRowCount below brings the sheet to 25.
  SetupSheet(10, 7);
  for (int c = 1; c <= 3; ++c) SetColWidth(c, 100);
  LockColumns(3);
  LockRows(1);
  SetRowCount(25);
  SetTitleRow(0, "Well injection", 1, 0);
}
