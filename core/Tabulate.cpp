/*
 * Fills a result table by evaluating function pointers over ranges given as text. Rows go into
 * columnTable, and vars and header then receive the counts, axis limits and labels that belong to
 * them. Methods that start a table set columnCount themselves, while EvaluateFunctionColumns and
 * AddDataFunctionColumn read their X values from column 0, so an earlier call must have filled it.
 * Functions taking QZ_FormulaArgs get their variables through the caller's struct, which keeps the
 * last values written. Each tabulating method returns the table's column count.
 */
#include "core/Tabulate.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/Range.h"
#include "core/TextReader.h"
#include "platform/StrFormat.h"

namespace {

// Labels and range texts may be null; an empty string stands in because neither std::string nor a
// %s format accepts a null pointer.
const char* TabLabel(const char* s) { return s ? s : ""; }

// "name,unit" split at the first comma.
void TabSplitLabel(const char* label, std::string& name, std::string& unit) {
  std::string s(TabLabel(label));
  // Later commas stay in the unit and spaces are not trimmed: "a,b,c" gives name "a" and unit
  // "b,c". Without a comma the whole text is the name.
  std::size_t c = s.find(',');
  if (c == std::string::npos) {
    name = s;
    unit.clear();
  } else {
    name = s.substr(0, c);
    unit = s.substr(c + 1);
  }
}

// A table must hold at least `columns` columns before a tabulation writes into it.
void TabEnsureColumns(QZ_MultiVarObj& t, int columns) {
  // A table that is already wide enough is left alone, whatever its row count. When it has to
  // grow, the request keeps the present row capacity and asks for at least 100 rows.
  if (t.columnCapacity < columns) t.Allocate(columns, std::max(t.rowCapacity, 100));
}

// Rounds the common range of columns first..last outward and names them.
void TabCommonRange(QZ_MultiVarObj& t, int first, int last, double& lo, double& hi) {
  // The seeds lie outside ordinary data, so the first column replaces both. With no columns they
  // would survive as limits, which is why callers return early when they have no curves. Callers
  // also set each column's count beforehand, and write the names and the shared limits afterwards.
  lo = 1e30;
  hi = -1e30;
  for (int c = first; c <= last; ++c) {
    t.vars[c].ComputeRange();
    lo = std::min(lo, t.vars[c].vmin);
    hi = std::max(hi, t.vars[c].vmax);
  }
  lo = QZ_Math::FloorOneDigit(lo);
  hi = QZ_Math::CeilOneDigit(hi);
}

}  // namespace

int QZ_MultiVarObj::TabulatePlainFunction(QZ_PlainFn f, const QZ_FormulaLabels& labels,
                                          const char* range) {
  float start = 0, end = 0, step = 0, factor = 1;
  bool mult = false;
  ParseRangeTextF(TabLabel(range), start, end, step, &factor, &mult, nullptr);
  // Multiplying can't move x away from zero, so a multiplicative range starts at a tiny positive
  // value instead.
  if (mult) start = std::max(start, 1e-10f);
  TabEnsureColumns(*this, 3);
  Allocate(0, 0);
  // Direction is taken from the limits, not from the step, and selects which comparison ends the
  // loop.
  bool up = end >= start;
  int rows = 0;
  float x = start;
  while (rows < rowCapacity) {
    columnTable[0][rows] = factor * x;
    columnTable[1][rows] = f(x);
    columnTable[2][rows] = 1.0 / columnTable[1][rows];
    ++rows;
    x = mult ? x * step : x + step;
    // The test follows the advance, so the first row is written even when start equals end, and a
    // value that reaches end gets no row. From 0 to 1 by 0.25 gives 0, 0.25, 0.5 and 0.75; from 1
    // to 10 multiplied by 2 gives 1, 2, 4 and 8. If the step does not lead towards end,
    // rowCapacity stops the loop.
    if (up ? x >= end : x <= end) break;
  }
  columnCount = 3;
  header[0] =
      platform::StrFormat("Function:%s(%s)", TabLabel(labels.result), TabLabel(labels.first));
  headerCount = 1;
  // A long axis that starts just above zero is drawn from zero: 0.1 to 10 begins at 0, while 0.5
  // to 10 keeps 0.5. The tabulated rows are not affected.
  double axisStart = (end - start > 1 && start > 0 && start < 0.2) ? 0.0 : start;
  vars[0].Set(rows, axisStart, end, TabLabel(labels.first), " ", 1);
  vars[1].SetRounded(rows, TabLabel(labels.result), " ", 2);
  vars[2].SetRounded(rows, "1/Y", " ", 2);
  return columnCount;
}

// Here labels.second names f1 and labels.result names f2, with labels.first naming their common
// argument. Columns 1 and 2 hold the two functions, columns 3 and 4 their reciprocals in the same
// order.
int QZ_MultiVarObj::TabulateTwoFunctions(QZ_PlainFn f1, QZ_PlainFn f2,
                                         const QZ_FormulaLabels& labels, const char* range) {
  float start = 0, end = 0, step = 0, factor = 1;
  bool mult = false;
  ParseRangeTextF(TabLabel(range), start, end, step, &factor, &mult, nullptr);
  if (mult) start = std::max(start, 1e-10f);
  TabEnsureColumns(*this, 5);
  Allocate(0, 0);
  bool up = end >= start;
  int rows = 0;
  float x = start;
  while (rows < rowCapacity) {
    double arg = factor * x;
    columnTable[0][rows] = x;
    columnTable[1][rows] = f1(arg);
    columnTable[2][rows] = f2(arg);
    columnTable[3][rows] = 1.0 / columnTable[1][rows];
    columnTable[4][rows] = 1.0 / columnTable[2][rows];
    ++rows;
    x = mult ? x * step : x + step;
    if (up ? x >= end : x <= end) break;
  }
  columnCount = 5;
  header[0] =
      platform::StrFormat("Function-1:%s(%s)", TabLabel(labels.second), TabLabel(labels.first));
  header[1] =
      platform::StrFormat("Function-2:%s(%s)", TabLabel(labels.result), TabLabel(labels.first));
  headerCount = 2;
  double axisStart = (end - start > 1 && start > 0 && start < 0.2) ? 0.0 : start;
  vars[0].Set(rows, axisStart, end, TabLabel(labels.first), " ", 1);
  vars[1].SetRounded(rows, TabLabel(labels.second), " ", 2);
  vars[2].SetRounded(rows, TabLabel(labels.result), " ", 2);
  vars[3].SetRounded(rows, "1/Fun1", " ", 2);
  vars[4].SetRounded(rows, "1/Fun2", " ", 2);
  return columnCount;
}

int QZ_MultiVarObj::TabulateFunction(QZ_FormulaFn f, QZ_FormulaArgs* args,
                                     const QZ_FormulaLabels& labels, const char* range) {
  QZ_Range r(TabLabel(range), 0);
  // Rows for the whole range; Allocate keeps the block when it holds them.
  if (!Allocate(2, r.count + 10)) return columnCount;
  for (int k = 0; k < r.count; ++k) {
    double x = r.GetValue(k);
    // Only the first variable changes from row to row; the other members of args reach f as the
    // caller set them.
    args->first = x;
    columnTable[0][k] = x;
    columnTable[1][k] = f(args);
  }
  columnCount = 2;
  header[0] =
      platform::StrFormat("Function:%s(%s)", TabLabel(labels.result), TabLabel(labels.first));
  headerCount = 1;
  std::string n0, u0, n1, u1;
  TabSplitLabel(labels.first, n0, u0);
  TabSplitLabel(labels.result, n1, u1);
  // An empty range has no first or last value to ask for, so both limits become 0.
  double v0 = r.count > 0 ? r.GetValue(0) : 0.0, v1 = r.count > 0 ? r.GetValue(r.count - 1) : 0.0;
  vars[0].Set(r.count, v0, v1, n0.c_str(), u0.c_str(), 1);
  vars[1].SetRounded(r.count, n1.c_str(), u1.c_str(), 2);
  return 2;
}

// Builds a family of curves: text1 gives the rows, text2 one column per parameter value. With
// offset 0 the table is started anew; a larger offset leaves columns 1 to offset untouched and
// places the curves after them. With offset 3 and two parameter values, the curves take columns 4
// and 5 and columnCount becomes 6.
int QZ_MultiVarObj::TabulateFunctionVsFirst(QZ_FormulaFn f, QZ_FormulaArgs* args,
                                            const QZ_FormulaLabels& labels, const char* text1,
                                            const char* text2, int offset) {
  TabEnsureColumns(*this, 2);
  offset = std::max(offset, 0);
  QZ_Range r1(TabLabel(text1), std::max(1, rowCapacity));
  QZ_Range r2(TabLabel(text2), std::max(1, columnCapacity - 1));
  if (offset == 0) Allocate(0, 0);
  // Columns past the capacity are not made.
  int m = std::min(r2.count, columnCapacity - offset - 1);
  // Column 0 takes one place and the offset takes more: a capacity of 10 with offset 3 leaves room
  // for six curves, columns 4 to 9. With no room or no parameter values, the method stops before
  // any value or label is written.
  if (m < 1) return columnCount;
  int rows = std::min(r1.count, rowCapacity);
  for (int k = 0; k < rows; ++k) {
    args->first = r1.GetValue(k) * r1.unitFactor;
    for (int p = 1; p <= m; ++p) {
      args->second = r2.GetValue(p - 1) * r2.unitFactor;
      columnTable[offset + p][k] = f(args);
    }
  }
  std::vector<double> seconds(m);
  for (int p = 1; p <= m; ++p) seconds[p - 1] = r2.GetValue(p - 1) * r2.unitFactor;
  r2.FillVar1D(positionVar, TabLabel(labels.second), " ", 0);
  r1.FillVar1D(vars[0], TabLabel(labels.first), " ", 1);
  // The counts must be in place before TabCommonRange has each column compute its range.
  for (int p = 1; p <= m; ++p) vars[offset + p].count = rows;
  double lo, hi;
  TabCommonRange(*this, offset + 1, offset + m, lo, hi);
  for (int p = 1; p <= m; ++p) {
    std::string nm =
        platform::StrFormat("%s(%s)|%s=%f", TabLabel(labels.result), TabLabel(labels.first),
                            TabLabel(labels.second), seconds[p - 1]);
    // Every curve gets the same limits, so the curves of one family can be compared on a common
    // scale.
    vars[offset + p].Set(rows, lo, hi, nm.c_str(), " ", 2);
  }
  header[0] = platform::StrFormat("Function: %s(%s)|%s)", TabLabel(labels.result),
                                  TabLabel(labels.first), TabLabel(labels.second));
  headerCount = 1;
  columnCount = offset + m + 1;
  return columnCount;
}

// Mirror of TabulateFunctionVsFirst with the variables exchanged: rows run over args->second, and
// each column holds one value of args->first. The row range text2 comes before text1 in the
// parameter list, and since both are plain strings the compiler won't notice a swap.
int QZ_MultiVarObj::TabulateFunctionVsSecond(QZ_FormulaFn f, QZ_FormulaArgs* args,
                                             const QZ_FormulaLabels& labels, const char* text2,
                                             const char* text1) {
  TabEnsureColumns(*this, 2);
  QZ_Range r2(TabLabel(text2), std::max(1, rowCapacity));
  QZ_Range r1(TabLabel(text1), std::max(1, columnCapacity - 1));
  Allocate(0, 0);
  int m = std::min(r1.count, columnCapacity - 1);
  int rows = std::min(r2.count, rowCapacity);
  for (int k = 0; k < rows; ++k) {
    args->second = r2.GetValue(k) * r2.unitFactor;
    for (int p = 1; p <= m; ++p) {
      args->first = r1.GetValue(p - 1) * r1.unitFactor;
      columnTable[p][k] = f(args);
    }
  }
  std::vector<double> firsts(m);
  for (int p = 1; p <= m; ++p) firsts[p - 1] = r1.GetValue(p - 1) * r1.unitFactor;
  r1.FillVar1D(positionVar, TabLabel(labels.first), " ", 0);
  r2.FillVar1D(vars[0], TabLabel(labels.second), " ", 1);
  // Without parameter values the table is reduced to its X column, and the header keeps its
  // earlier text.
  if (m < 1) {
    columnCount = 1;
    return columnCount;
  }
  for (int p = 1; p <= m; ++p) vars[p].count = rows;
  double lo, hi;
  TabCommonRange(*this, 1, m, lo, hi);
  for (int p = 1; p <= m; ++p) {
    std::string nm =
        platform::StrFormat("%s(%s)|%s=%f", TabLabel(labels.result), TabLabel(labels.second),
                            TabLabel(labels.first), firsts[p - 1]);
    vars[p].Set(rows, lo, hi, nm.c_str(), " ", 2);
  }
  header[0] = platform::StrFormat("Function: %s(%s)|%s)", TabLabel(labels.result),
                                  TabLabel(labels.second), TabLabel(labels.first));
  headerCount = 1;
  columnCount = m + 1;
  return columnCount;
}

int QZ_MultiVarObj::EvaluateFunctionColumns(QZ_FormulaFn f, QZ_FormulaArgs* args,
                                            const QZ_FormulaLabels& labels, double second,
                                            int column, int mode) {
  // A column may be rewritten or appended directly behind the last one. With columnCount 3,
  // columns 1 and 2 are recomputed, 3 is added and 4 is refused; column 0 is refused because it
  // supplies the X values.
  if (column < 1 || column >= columnCapacity || column > columnCount || vars.empty())
    return columnCount;
  int n = std::min(vars[0].count, rowCapacity);
  // Stored X values are scaled by their unit's factor for the function only; column 0 itself stays
  // in its own unit.
  double factor = ParseUnitFactor(vars[0].unit, nullptr);
  for (int r = 0; r < n; ++r) {
    args->first = columnTable[0][r] * factor;
    args->second = second;
    double v = f(args);
    // Mode 1 adds to the stored values, so repeated calls can build up a sum; any other mode
    // overwrites them.
    if (mode == 1)
      columnTable[column][r] += v;
    else
      columnTable[column][r] = v;
  }
  QZ_Var1D& c = vars[column];
  c.count = n;
  c.ComputeRange();
  std::string nm = platform::StrFormat("%s(%s)|%s=%f", TabLabel(labels.result),
                                       TabLabel(labels.first), TabLabel(labels.second), second);
  c.Set(n, QZ_Math::FloorOneDigit(c.vmin), QZ_Math::CeilOneDigit(c.vmax), nm.c_str(),
        c.unit.c_str(), 2);
  header[0] = platform::StrFormat("Function: %s(%s)|%s)", TabLabel(labels.result),
                                  TabLabel(labels.first), TabLabel(labels.second));
  headerCount = 1;
  // Only an appended column widens the table; rewriting an existing one leaves the count as it
  // was.
  if (column == columnCount) ++columnCount;
  return columnCount;
}

int QZ_MultiVarObj::TabulateDataFunction(QZ_DataFn g, void* user, int count, double* arg,
                                         const QZ_FormulaLabels& labels, const char* range) {
  TabEnsureColumns(*this, 2);
  QZ_Range r(TabLabel(range), std::max(1, rowCapacity));
  Allocate(0, 0);
  int n = std::min(r.count, rowCapacity);
  for (int k = 0; k < n; ++k) {
    *arg = r.GetValue(k) * r.unitFactor;
    // The function reads its variable through arg, which is updated before each call; user and
    // count are handed on unchanged.
    columnTable[1][k] = g(user, count, arg);
  }
  double factor = r.unitFactor;
  (void)factor;
  r.FillVar1D(vars[0], TabLabel(labels.first), " ", 1);
  vars[1].SetRounded(n, TabLabel(labels.result), " ", 2);
  columnCount = 2;
  header[0] =
      platform::StrFormat("Function:%s(%s)", TabLabel(labels.result), TabLabel(labels.first));
  headerCount = 1;
  return 2;
}

// Arguments come from column 0, while the range text supplies only the row count and the unit
// factor. Passing the text that made the first column keeps the new values aligned with its rows.
int QZ_MultiVarObj::AddDataFunctionColumn(QZ_DataFn g, void* user, int count, double* arg,
                                          const QZ_FormulaLabels& labels, const char* range) {
  if (columnCount < 1 || !HasFreeColumns(1)) return columnCount;
  QZ_Range r(TabLabel(range), std::max(1, rowCapacity));
  int n = std::min(r.count, rowCapacity);
  int c = columnCount;
  for (int k = 0; k < n; ++k) {
    *arg = columnTable[0][k] * r.unitFactor;
    columnTable[c][k] = g(user, count, arg);
  }
  vars[c].SetRounded(n, TabLabel(labels.result), " ", 2);
  // The new function is appended to the existing title, as in "Function:A(x), B(x)", and further
  // header lines are kept.
  header[0] += platform::StrFormat(", %s(%s)", TabLabel(labels.result), TabLabel(labels.first));
  headerCount = std::max(headerCount, 1);
  columnCount = c + 1;
  return columnCount;
}
