/*
 * Checks how QZ_MultiVarObj turns a function and a text range such as "0, 4, +=1" into table
 * columns, with results small enough to work out by hand. Column 0 takes the argument values and
 * the results follow to its right. Each test passes one table through several calls, so the order
 * of calls matters: some checks depend on values and names left by an earlier one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/DataVar.h"
#include "core/Tabulate.h"

namespace {

double Square(double x) { return x * x; }
double Twice(double x) { return 2 * x; }

// ProductK casts the base pointer back to Power to reach k, so it may be called only with the
// address of a Power.
struct Power : QZ_FormulaArgs {
  double k = 1.0;
};
double ProductK(QZ_FormulaArgs* a) { return static_cast<Power*>(a)->k * a->first * a->second; }
double FirstOnly(QZ_FormulaArgs* a) { return a->first + 1; }

double Sum(void* user, int count, double* arg) {
  const double* v = static_cast<const double*>(user);
  double s = 0;
  for (int i = 0; i < count; ++i) s += v[i];
  return s * *arg;
}

}  // namespace

TEST(Tabulate, PlainFunctionRowsStopBeforeTheEnd) {
  QZ_MultiVarObj t;
  t.Allocate(5, 100);
  QZ_FormulaLabels l;
  l.first = "x";
  l.result = "x^2";
  // The rows are 0, 0.25, 0.5 and 0.75, without the end value 1. Row 2 holds x = 0.5, its square
  // 0.25 and the reciprocal 4.
  EXPECT_EQ(t.TabulatePlainFunction(Square, l, "0, 1, +=0.25"), 3);
  ASSERT_EQ(t.GetColumnVar(0)->count, 4);
  EXPECT_EQ(t.GetColumns()[0][3], 0.75);
  EXPECT_EQ(t.GetColumns()[1][2], 0.25);
  EXPECT_EQ(t.GetColumns()[2][2], 4.0);
  EXPECT_EQ(t.header[0], "Function:x^2(x)");
  EXPECT_EQ(t.GetColumnVar(2)->name, "1/Y");

  // A multiplicative range from 0 starts at 1e-10; 0.1 to 10 draws its axis from 0.
  t.TabulatePlainFunction(Square, l, "0, 1, *=10");
  EXPECT_FLOAT_EQ(static_cast<float>(t.GetColumns()[0][0]), 1e-10f);
  t.TabulatePlainFunction(Square, l, "0.1, 10, +=1");
  EXPECT_EQ(t.GetColumnVar(0)->vmin, 0.0);

  EXPECT_EQ(t.TabulateTwoFunctions(Square, Twice, l, "1, 3, +=1"), 5);
  EXPECT_EQ(t.GetColumns()[2][1], 4.0);
  EXPECT_EQ(t.GetColumns()[4][1], 0.25);
  EXPECT_EQ(t.headerCount, 2);
}

TEST(Tabulate, FunctionAgainstTwoArguments) {
  QZ_MultiVarObj t;
  t.Allocate(20, 200);
  Power args;
  args.k = 2.0;
  QZ_FormulaLabels l;
  l.first = "t";
  l.second = "r";
  l.result = "F";
  // Second values 50 to 500 in steps of 50 give ten columns beside the axis. Here the end value
  // gets a row too: row 4 is t = 4.
  EXPECT_EQ(t.TabulateFunctionVsFirst(ProductK, &args, l, "0, 4, +=1", "r=50,500,50", 0), 11);
  EXPECT_EQ(t.GetColumnVar(1)->name, "F(t)|r=50.000000");
  EXPECT_EQ(t.GetColumnVar(10)->name, "F(t)|r=500.000000");
  EXPECT_EQ(t.GetColumns()[10][4], 2.0 * 4 * 500);
  EXPECT_EQ(t.GetColumnVar(1)->vmin, t.GetColumnVar(10)->vmin);
  EXPECT_EQ(t.GetColumnVar(1)->vmax, t.GetColumnVar(10)->vmax);
  EXPECT_EQ(t.positionVar.count, 10);
  EXPECT_EQ(t.header[0], "Function: F(t)|r)");

  // With offset 3, columns 1 and 2 are kept and new columns start at 4.
  t.GetColumns()[1][0] = 123;
  t.GetColumnVar(1)->name = "kept";
  EXPECT_EQ(t.TabulateFunctionVsFirst(ProductK, &args, l, "0, 4, +=1", "1, 2, +=1", 3), 6);
  EXPECT_EQ(t.GetColumns()[1][0], 123.0);
  EXPECT_EQ(t.GetColumnVar(1)->name, "kept");
  EXPECT_EQ(t.GetColumns()[4][2], 2.0 * 2 * 1);

  // More second values than free columns: only the columns that fit.
  QZ_MultiVarObj small;
  small.Allocate(4, 100);
  // Offset 2 puts the first new column at 3, the last of four, so one of the twenty second values
  // fits.
  EXPECT_EQ(small.TabulateFunctionVsFirst(ProductK, &args, l, "0, 2, +=1", "1, 20, +=1", 2), 4);
  EXPECT_EQ(small.columnCapacity, 4);
}

TEST(Tabulate, SingleArgumentAndEvaluation) {
  QZ_MultiVarObj t;
  t.Allocate(3, 100);
  QZ_FormulaArgs args;
  QZ_FormulaLabels l;
  l.first = "depth,m";
  l.result = "T,K";
  EXPECT_EQ(t.TabulateFunction(FirstOnly, &args, l, "0, 500, +=1"), 2);
  EXPECT_GE(t.rowCapacity, 511);
  EXPECT_EQ(t.GetColumnVar(0)->name, "depth");
  EXPECT_EQ(t.GetColumnVar(0)->unit, "m");
  EXPECT_EQ(t.GetColumns()[1][500], 501.0);

  l.first = "x";
  l.second = "s";
  l.result = "g";
  // Column 1 still holds x + 1 from the call before, 4 in row 3, and a last argument of 1 adds to
  // it: 4 + 4 + 4 = 12. A last argument of 0 stores instead.
  EXPECT_EQ(t.EvaluateFunctionColumns(FirstOnly, &args, l, 0.0, 1, 1), 2);
  EXPECT_EQ(t.EvaluateFunctionColumns(FirstOnly, &args, l, 0.0, 1, 1), 2);
  EXPECT_EQ(t.GetColumns()[1][3], 3 * 4.0);  // stored once, added twice
  EXPECT_EQ(t.EvaluateFunctionColumns(FirstOnly, &args, l, 0.0, 2, 0), 3);
  EXPECT_EQ(t.GetColumns()[2][3], 4.0);

  double data[3] = {1, 2, 3};
  double arg = 0;
  l.first = "a";
  l.result = "S";
  // Sum sees the axis value through the pointer to arg: row 2 gives (1 + 2 + 3) * 3 = 18, and with
  // a count of 2 below, (1 + 2) * 3 = 9.
  EXPECT_EQ(t.TabulateDataFunction(Sum, data, 3, &arg, l, "1, 3, +=1"), 2);
  EXPECT_EQ(t.GetColumns()[1][2], 18.0);
  EXPECT_EQ(t.AddDataFunctionColumn(Sum, data, 2, &arg, l, "1, 3, +=1"), 3);
  EXPECT_EQ(t.GetColumns()[2][2], 9.0);
  EXPECT_EQ(t.header[0], "Function:S(a), S(a)");
}
