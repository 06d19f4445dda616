/*
 * Keeps a table as one block of doubles cut into equal column slots, each with its own descriptor,
 * and edits it in place. Allocate has to come first: it sets the capacities, points columnTable
 * into the block and ties the descriptors to their slots. Operations that add columns write from
 * slot columnCount on and raise columnCount last; removal moves later slots down and lowers it,
 * without releasing memory. Computed columns take their row count from column 0. Code that reads a
 * descriptor's display copy calls UpdateDisplay first, while column arithmetic works on the
 * block's values.
 */
#include "core/MultiVar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/Palette.h"
#include "platform/StrFormat.h"

// Unlike std::copysign, a b of -0.0 gives a positive result, because -0.0 >= 0.0 holds.
double QZ_Math::Sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// positionVar is a reference into positionStore_, so positionStore_ must stay declared before it
// in the class: members are built in declaration order.
QZ_MultiVarObj::QZ_MultiVarObj()
    : positionStore_(std::make_unique<QZ_Var1D>()),
      positionVar(*positionStore_),
      palette(std::make_unique<QZ_Pal1C>()) {
  palette->type = 8;
}

QZ_Var1D* QZ_MultiVarObj::GetVariables() { return vars.empty() ? nullptr : vars.data(); }

// Defined here because the unique_ptr members need the complete types, which the header only
// declares.
QZ_MultiVarObj::~QZ_MultiVarObj() = default;

void QZ_MultiVarObj::SetPaletteType(int type) { palette->type = type; }

// The block grows when the request has more cells than it holds; otherwise the same cells are
// divided anew. With 3 columns of 100 rows, a request for 5 by 40 needs 200 of the 300 cells, so
// the table becomes 5 columns of 60 rows. Capacities can therefore exceed the request, and
// columnCount is left to the caller.
int QZ_MultiVarObj::Allocate(int columns, int rows) {
  columns = std::max(columns, 0);
  rows = std::max(rows, 0);
  if (static_cast<long long>(columns) * rows > kMaxCells) return 0;
  bool zeroed = false;  // a new block is zero already
  if (!(columns == columnCapacity && rows == rowCapacity)) {
    long long blockSize = static_cast<long long>(columnCapacity) * rowCapacity;
    if (static_cast<long long>(columns) * rows > blockSize) {
      rowCapacity = std::max(rows, 100);
      columnCapacity = std::max(columns, 3);
      std::vector<double>().swap(block);  // the old block goes before the new one is taken
      block.assign(static_cast<std::size_t>(rowCapacity) * columnCapacity, 0.0);
      zeroed = true;
      dataRowCount = 0;
    } else if (columns > columnCapacity) {
      rowCapacity = static_cast<int>(blockSize / columns);
      columnCapacity = columns;
    } else if (rows > rowCapacity) {
      columnCapacity = static_cast<int>(blockSize / rows);
      rowCapacity = rows;
    }
    // The distance between columns is rowCapacity, so a new shape moves the column starts, and
    // column pointers taken earlier no longer match their columns.
    columnTable.assign(columnCapacity, nullptr);
    for (int i = 0; i < columnCapacity; ++i)
      columnTable[i] = block.data() + static_cast<std::size_t>(i) * rowCapacity;
    // Allocate(0, 0) skips this and so keeps names and counts. Any other request that differs from
    // the present capacities rebuilds the descriptors.
    if (columns > 0 || rows > 0) {
      positionValues.assign(columnCapacity, 0.0);
      positionVar = QZ_Var1D();
      positionVar.SetSeries(" ", " ", positionValues.data(), nullptr, columnCapacity, 0, 0, 0);
      vars.assign(columnCapacity, QZ_Var1D());
      // Columns start empty: their display copies grow with their values
      // (UpdateDisplay), not with the capacity, so that a small file read into
      // a roomy table costs little.
      for (int i = 0; i < columnCapacity; ++i)
        vars[i].Attach("Null", " ", columnTable[i], nullptr, 0, 0, 0.0, 50.0, 1.0, 0, 0);
    }
  }
  for (int i = 0; i < static_cast<int>(vars.size()); ++i) {
    vars[i].plotStyle = 2;
    vars[i].logMode = 0;
  }
  if (!zeroed) std::fill(block.begin(), block.end(), 0.0);
  positionVar.Set(0, 0.0, 0.0, " ", " ", 0);
  if (child) child->Allocate(0, 0);
  return 1;
}

// The limit is the capacity, not columnCount, so a caller can prepare a slot before counting it as
// used.
QZ_Var1D* QZ_MultiVarObj::GetColumnVar(int i) {
  if (i < 0 || i >= columnCapacity || i >= static_cast<int>(vars.size())) return nullptr;
  return &vars[i];
}

// The role is tested as a bit, so a column with role 3 is found both here and by FindYColumn.
int QZ_MultiVarObj::FindXColumn() const {
  for (int i = 0; i < columnCount && i < static_cast<int>(vars.size()); ++i)
    if (vars[i].plotXY & 1) return i;
  return -1;
}

int QZ_MultiVarObj::FindYColumn() const {
  for (int i = 0; i < columnCount && i < static_cast<int>(vars.size()); ++i)
    if (vars[i].plotXY & 2) return i;
  return -1;
}

int QZ_MultiVarObj::FindHeader(const char* text) const {
  for (int i = 0; i < headerCount && i < kHeaderSlots; ++i)
    if (header[i].find(text) != std::string::npos) return i;
  return -1;
}

// The link to the values is not copied: a descriptor stays with its slot, and callers move the
// numbers themselves.
void QZ_MultiVarObj::CopyAttributes(QZ_Var1D& d, const QZ_Var1D& s) {
  d.count = s.count;
  d.components = s.components;
  d.vmin = s.vmin;
  d.vmax = s.vmax;
  d.scale = s.scale;
  d.name = s.name;
  d.unit = s.unit;
  d.logMode = s.logMode;
  d.displayMin = s.displayMin;
  d.displayMax = s.displayMax;
  d.displayFloor = s.displayFloor;
  d.fileOutput = s.fileOutput;
  d.autoRange = s.autoRange;
  d.selected = s.selected;
  d.plotXY = s.plotXY;
}

// Allocate(0, 0) only clears, so the table must already have its size; columns and rows beyond the
// capacities are dropped.
int QZ_MultiVarObj::SetColumns(double** values, int columns, int rows, const char** names,
                               const char** units) {
  Allocate(0, 0);
  columnCount = std::min(columns, columnCapacity);
  rows = std::min(rows, rowCapacity);
  for (int i = 0; i < columnCount; ++i) {
    for (int j = 0; j < rows; ++j) columnTable[i][j] = values[i][j];
    vars[i].SetRounded(rows, names ? names[i] : "", units ? units[i] : "", i == 0 ? 1 : 2);
  }
  headerCount = 0;
  return columnCount;
}

// last is exclusive here, whereas SumColumns includes its last column.
void QZ_MultiVarObj::SetColumnRange(double lo, double hi, int first, int last) {
  for (int i = std::max(first, 0); i < std::min(last, columnCount); ++i) vars[i].SetRange(lo, hi);
}

void QZ_MultiVarObj::NormalizeColumn(int i) {
  if (i < 0 || i >= columnCount) return;
  QZ_Var1D& v = vars[i];
  v.ComputeRange();
  // ComputeRange widens a flat column by one; a flat column stays as it is.
  double lo = 1e300, hi = -1e300;
  for (int r = 0; r < v.count; ++r) {
    lo = std::min(lo, columnTable[i][r]);
    hi = std::max(hi, columnTable[i][r]);
  }
  double span = v.vmax - v.vmin;
  // An empty column also ends here, since lo and hi keep their start values and hi - lo is
  // negative.
  if (hi - lo < 1e-30 || span < 1e-30) return;
  double f = 1.0 / span;
  for (int r = 0; r < v.count; ++r) columnTable[i][r] = (columnTable[i][r] - v.vmin) * f;
  v.vmin = 0.0;
  v.vmax = 1.0;
}

// The test uses the key's display values, both ends included, but the rows moved are the block's
// values. Moving rows in place works because kept never runs ahead of r.
int QZ_MultiVarObj::KeepRowsInRange(int i) {
  if (i < 0 || i >= columnCount) return 0;
  QZ_Var1D& key = vars[i];
  key.UpdateDisplay(false, false);
  int n = std::min(key.count, rowCapacity);
  int kept = 0;
  for (int r = 0; r < n; ++r) {
    double d = key.display[r];
    if (d >= key.displayMin && d <= key.displayMax) {
      for (int c = 0; c < columnCount; ++c) columnTable[c][kept] = columnTable[c][r];
      ++kept;
    }
  }
  // All used columns get the same count, even those that were shorter or longer than the key.
  for (int c = 0; c < columnCount; ++c) vars[c].count = kept;
  return kept;
}

// Sorts a copy of the key and carries the row numbers along, then gathers the other columns by
// them. Keys 3, 1, 2 give idx 1, 2, 0, so a column 30, 10, 20 becomes 10, 20, 30.
void QZ_MultiVarObj::SortRowsByColumn(int key, bool descending) {
  if (key < 0 || key >= columnCount) return;
  int n = std::min(vars[key].count, rowCapacity);
  if (n < 2) return;
  std::vector<double> a(columnTable[key], columnTable[key] + n);
  std::vector<int> idx(n);
  std::iota(idx.begin(), idx.end(), 0);
  QZ_Math::QuickSortDoubleIndex(n, a.data(), idx.data());
  std::vector<double> tmp(n);
  for (int c = 0; c < columnCount; ++c) {
    if (c == key) {
      std::copy(a.begin(), a.end(), columnTable[c]);
    } else {
      for (int r = 0; r < n; ++r) tmp[r] = columnTable[c][idx[r]];
      std::copy(tmp.begin(), tmp.end(), columnTable[c]);
    }
    // Every column is reversed alike, so rows stay together.
    if (descending) std::reverse(columnTable[c], columnTable[c] + n);
  }
}

// Expects X values in ascending order; without an X column the last used column serves. last is
// the first row at or above displayMax, or the final row if none is: for 1, 2, 3, 4, 5 and the
// range 2 to 3.5, the result is rows 1 and 3.
void QZ_MultiVarObj::FindXRangeRows(int* first, int* last) {
  if (first) *first = 0;
  if (last) *last = 0;
  if (columnCount <= 0) return;
  int x = FindXColumn();
  if (x < 0) x = columnCount - 1;
  QZ_Var1D& v = vars[x];
  v.UpdateDisplay(false, false);
  int n = std::min(v.count, static_cast<int>(v.display.size()));
  if (n <= 0) return;
  int f = 0;
  while (f < n && v.display[f] < v.displayMin) ++f;
  if (f >= n) f = n - 1;
  int l = f;
  while (l < n && v.display[l] < v.displayMax) ++l;
  if (l > n - 1) l = n - 1;
  if (first) *first = f;
  if (last) *last = l;
}

// Compares block values with vmin and vmax, not display values with the display range as
// KeepRowsInRange does. With no filtered column, each row inside the capacity passes.
bool QZ_MultiVarObj::IsRowInRanges(int row) {
  if (row < 0 || row >= rowCapacity) return false;
  for (int c = 0; c < columnCount; ++c) {
    const QZ_Var1D& v = vars[c];
    if (!v.rangeFilter) continue;
    double x = columnTable[c][row];
    if (x < v.vmin || x > v.vmax) return false;
  }
  return true;
}

// For each position value, finds where its column first meets level and stores the interpolated
// column 0 value. out must be a different table, because it is cleared before the source is read.
// A column without a crossing keeps the 0 from Allocate.
void QZ_MultiVarObj::LevelCrossingTable(QZ_MultiVarObj* out, float level) {
  if (!out || columnCount <= 0) return;
  positionVar.UpdateDisplay(false, false);
  vars[0].UpdateDisplay(false, false);
  int m = std::max(positionVar.count, 0);
  out->Allocate(2, m);
  if (out->rowCapacity < m) return;
  const std::vector<double>& c0 = vars[0].display;
  for (int k = 0; k < m; ++k) out->columnTable[0][k] = positionValues[k];
  // Position value k describes column k + 1 (the tabulated tables' layout).
  for (int k = 0; k < m; ++k) {
    int col = k + 1;
    if (col >= columnCount) break;
    QZ_Var1D& v = vars[col];
    v.UpdateDisplay(false, false);
    int n = std::min({v.count, static_cast<int>(v.display.size()), static_cast<int>(c0.size())});
    const std::vector<double>& a = v.display;
    for (int j = 1; j < n; ++j) {
      // The product is zero or negative when level lies between two neighbours or equals one. For
      // level 5 between 2 and 8, t is 0.5, so column 0 values 10 and 20 give 15.
      if ((level - a[j - 1]) * (level - a[j]) <= 0.0) {
        double den = a[j] - a[j - 1];
        double t = den != 0.0 ? (level - a[j - 1]) / den : 0.0;
        out->columnTable[1][k] = c0[j - 1] + (c0[j] - c0[j - 1]) * t;
        break;
      }
    }
  }
  out->columnCount = 2;
  out->vars[0].Set(m, positionVar.vmin, positionVar.vmax, positionVar.name.c_str(),
                   positionVar.unit.c_str(), 1);
  out->vars[1].Set(m, vars[0].displayMin, vars[0].displayMax, vars[0].name.c_str(),
                   vars[0].unit.c_str(), 2);
}

// When nothing can be appended the old count comes back, so success shows only as a count one
// higher.
int QZ_MultiVarObj::ScaleColumn(int i, float factor) {
  if (i < 0 || i >= columnCount || !HasFreeColumns(1)) return columnCount;
  int n = std::min(vars[0].count, rowCapacity);
  int k = columnCount;
  for (int r = 0; r < n; ++r) columnTable[k][r] = factor * columnTable[i][r];
  vars[k].count = n;
  vars[k].ComputeRange();
  vars[k].name = platform::StrFormat("[%d]*%.1f", i, factor);
  columnCount = k + 1;
  return columnCount;
}

int QZ_MultiVarObj::SumColumns(int first, int last, int plotXY) {
  if (!HasFreeColumns(1) || columnCount <= 0) return columnCount;
  int n = std::min(vars[0].count, rowCapacity);
  int k = columnCount;
  // The slot may still hold values of a deleted column, and the loop below adds to what is there.
  std::fill(columnTable[k], columnTable[k] + rowCapacity, 0.0);
  int lastSummed = -1;
  for (int c = std::max(first, 0); c <= last && c < columnCount; ++c) {
    // The role must match exactly: a column with role 3 is not summed for role 1 or 2.
    if (vars[c].plotXY != plotXY) continue;
    for (int r = 0; r < n; ++r) columnTable[k][r] += columnTable[c][r];
    lastSummed = c;
  }
  vars[k].count = n;
  vars[k].name = platform::StrFormat("Sum[%d, %d]", first, last);
  if (lastSummed >= 0) {
    const QZ_Var1D& s = vars[lastSummed];
    vars[k].SetRange(s.vmin, s.vmax);
    vars[k].plotStyle = s.plotStyle;
    vars[k].logMode = s.logMode;
    vars[k].plotXY = s.plotXY;
  } else {
    // Without a matching column, a column of zeros is still appended, as a Y column.
    vars[k].ComputeRange();
    vars[k].plotXY = 2;
  }
  columnCount = k + 1;
  return columnCount;
}

int QZ_MultiVarObj::AppendFile(const std::string& path) {
  // Reading into a separate table leaves this one untouched when the file fails or does not fit.
  QZ_MultiVarObj tmp;
  if (tmp.ReadFile(path) <= 0) {
    readError = tmp.readError;
    return 0;
  }
  if (!HasFreeColumns(tmp.columnCount) || columnCount <= 0) {
    readError = platform::StrFormat("The table has no room for %d more columns.", tmp.columnCount);
    return 0;
  }
  int own = std::min(vars[0].count, rowCapacity);
  // Column 0 sets the length: with 100 rows here and 80 in the file, rows 80 to 99 are filled with
  // zeros.
  int k = std::min(own, tmp.vars[0].count);
  for (int s = 0; s < tmp.columnCount; ++s) {
    int t = columnCount + s;
    for (int r = 0; r < k; ++r) columnTable[t][r] = tmp.columnTable[s][r];
    for (int r = k; r < own; ++r) columnTable[t][r] = 0.0;
    CopyAttributes(vars[t], tmp.vars[s]);
    vars[t].count = std::min(tmp.vars[s].count, rowCapacity);
  }
  columnCount += tmp.columnCount;
  return columnCount;
}

// Running trapezoid sum over the first X column, starting at 0. X 0, 1, 3 with Y 2, 4, 4 gives 0,
// 3, 11. Returns 0 without an X column or for a bad index, but the unchanged count when no slot is
// free.
int QZ_MultiVarObj::IntegrateColumn(int i) {
  int x = FindXColumn();
  if (x < 0 || i < 0 || i >= columnCount) return 0;
  if (!HasFreeColumns(1)) return columnCount;
  int n = std::min(vars[0].count, rowCapacity);
  int k = columnCount;
  const double* xv = columnTable[x];
  const double* y = columnTable[i];
  double* o = columnTable[k];
  if (n > 0) o[0] = 0.0;
  for (int j = 1; j < n; ++j) o[j] = o[j - 1] + (y[j] + y[j - 1]) * 0.5 * (xv[j] - xv[j - 1]);
  vars[k].count = n;
  vars[k].name = platform::StrFormat("Int([%d]*d[%d])", i, x);
  vars[k].ComputeRange();
  columnCount = k + 1;
  return columnCount;
}

// Inner rows take the plain mean of the slopes on both sides, not weighted by step; the end rows
// have one slope. X 0, 1, 3 with Y 0, 2, 10 has slopes 2 and 4 and gives 2, 3, 4. Neighbouring X
// values must differ, as their step is the divisor.
int QZ_MultiVarObj::AddDerivativeColumn(int i) {
  int x = FindXColumn();
  if (x < 0 || i < 0 || i >= columnCount) return 0;
  if (!HasFreeColumns(1)) return columnCount;
  int n = std::min(vars[0].count, rowCapacity);
  int k = columnCount;
  const double* xv = columnTable[x];
  const double* y = columnTable[i];
  double* o = columnTable[k];
  auto q = [&](int a, int b) { return (y[b] - y[a]) / (xv[b] - xv[a]); };
  if (n >= 2) {
    o[0] = q(0, 1);
    for (int j = 1; j < n - 1; ++j) o[j] = (q(j, j + 1) + q(j - 1, j)) * 0.5;
    o[n - 1] = q(n - 2, n - 1);
  } else if (n == 1) {
    o[0] = 0.0;
  }
  vars[k].count = n;
  vars[k].name = platform::StrFormat("d[%d]/d[%d]", i, x);
  vars[k].ComputeRange();
  columnCount = k + 1;
  return columnCount;
}

int QZ_MultiVarObj::DeleteColumn(int i) {
  if (i < 0 || i > columnCount - 1) return 0;
  // Must run upward, so that each slot is copied on before it is overwritten.
  for (int c = i; c < columnCount - 1; ++c) {
    std::copy(columnTable[c + 1], columnTable[c + 1] + rowCapacity, columnTable[c]);
    CopyAttributes(vars[c], vars[c + 1]);
  }
  columnCount -= 1;
  return columnCount;
}

// Moves the visible columns together in their order: roles 1, 0, 2 leave two columns, with the
// third now in slot 1. The result is 0 when nothing was hidden and also when every column was, so
// columnCount tells the two apart.
int QZ_MultiVarObj::CompactColumns() {
  int kept = 0;
  for (int c = 0; c < columnCount; ++c) {
    if (vars[c].plotXY == 0) continue;
    if (kept != c) {
      std::copy(columnTable[c], columnTable[c] + rowCapacity, columnTable[kept]);
      CopyAttributes(vars[kept], vars[c]);
    }
    ++kept;
  }
  if (kept == columnCount) return 0;
  columnCount = kept;
  return columnCount;
}
