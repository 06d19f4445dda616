/*
 * Checks a column table through its public interface: allocation, sorting, derived columns, column
 * removal, range filters and level crossings. Each test allocates a table first, then fills
 * columns with MvFill, which writes the values and the column's descriptor together, and reads
 * results back with MvCol. Calls that derive a column append it after the last one and return the
 * new column count, so later expectations in a test depend on the earlier calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"

namespace {

// Fills column c with the given values and describes it.
void MvFill(QZ_MultiVarObj& t, int c, const std::vector<double>& v, const char* name, int xy) {
  // Writes straight into the table's storage with no bounds check, so c and the value count must
  // fit what Allocate provided.
  for (std::size_t r = 0; r < v.size(); ++r) t.GetColumns()[c][r] = v[r];
  // In these tests xy is 1 for the X column, 2 for a Y column and 0 for a column that
  // CompactColumns drops.
  t.GetColumnVar(c)->Set(static_cast<int>(v.size()), 0, 0, name, "", xy);
  // The count only grows, so refilling an early column leaves the later ones in the table.
  if (t.columnCount < c + 1) t.columnCount = c + 1;
}

std::vector<double> MvCol(QZ_MultiVarObj& t, int c, int n) {
  return std::vector<double>(t.GetColumns()[c], t.GetColumns()[c] + n);
}

}  // namespace

TEST(MultiVar, AllocateReusesTheBlock) {
  QZ_MultiVarObj t;
  EXPECT_EQ(t.headerCount, 1);
  ASSERT_EQ(t.Allocate(5, 50), 1);
  EXPECT_EQ(t.columnCapacity, 5);
  // 50 rows were asked for, but a new block gets 100 per column.
  EXPECT_EQ(t.rowCapacity, 100);
  t.GetColumnVar(1)->name = "kept?";
  // A smaller request keeps the capacity of five columns yet still resets the descriptors.
  t.Allocate(2, 10);
  EXPECT_EQ(t.columnCapacity, 5);
  EXPECT_EQ(t.GetColumnVar(1)->name, "Null");
  EXPECT_EQ(t.GetColumnVar(1)->count, 0);

  QZ_MultiVarObj u;
  u.Allocate(5, 100);
  const double* start = u.block.data();
  // 10 x 50 needs the same 500 values as 5 x 100, so the block is divided anew in place.
  u.Allocate(10, 50);
  EXPECT_EQ(u.block.data(), start);
  EXPECT_EQ(u.columnCapacity, 10);
  EXPECT_EQ(u.rowCapacity, 50);
  for (int i = 0; i < 10; ++i) {
    EXPECT_GE(u.GetColumns()[i], start);
    EXPECT_LE(u.GetColumns()[i] + 50, start + 500);
  }

  MvFill(u, 0, {1, 2, 3}, "a", 1);
  u.columnCount = 1;
  u.Allocate(0, 0);  // clear: names and counts survive, values zero
  EXPECT_EQ(u.GetColumnVar(0)->name, "a");
  EXPECT_EQ(u.GetColumnVar(0)->count, 3);
  EXPECT_EQ(u.GetColumns()[0][1], 0.0);
  EXPECT_EQ(u.columnCount, 1);

  EXPECT_EQ(u.GetColumnVar(-1), nullptr);
  EXPECT_EQ(u.GetColumnVar(10), nullptr);
  // The index limit is the capacity, not columnCount, which is 1 here.
  EXPECT_NE(u.GetColumnVar(9), nullptr);
}

TEST(MultiVar, SortIntegrateDerivative) {
  QZ_MultiVarObj t;
  t.Allocate(6, 10);
  MvFill(t, 0, {3, 1, 2}, "k", 1);
  MvFill(t, 1, {10, 20, 30}, "o", 2);
  // Whole rows move with their key: 1 brings 20 along, 2 brings 30, 3 brings 10.
  t.SortRowsByColumn(0, false);
  EXPECT_EQ(MvCol(t, 0, 3), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(MvCol(t, 1, 3), (std::vector<double>{20, 30, 10}));
  MvFill(t, 0, {3, 1, 2}, "k", 1);
  MvFill(t, 1, {10, 20, 30}, "o", 2);
  t.SortRowsByColumn(0, true);
  EXPECT_EQ(MvCol(t, 0, 3), (std::vector<double>{3, 2, 1}));
  EXPECT_EQ(MvCol(t, 1, 3), (std::vector<double>{10, 30, 20}));

  QZ_MultiVarObj u;
  u.Allocate(6, 10);
  MvFill(u, 0, {0, 1, 2, 3}, "x", 1);
  MvFill(u, 1, {1, 1, 1, 1}, "y", 2);
  ASSERT_EQ(u.IntegrateColumn(1), 3);
  EXPECT_EQ(MvCol(u, 2, 4), (std::vector<double>{0, 1, 2, 3}));
  EXPECT_EQ(u.GetColumnVar(2)->name, "Int([1]*d[0])");

  QZ_MultiVarObj d;
  d.Allocate(6, 10);
  MvFill(d, 0, {0, 1, 2}, "x", 1);
  MvFill(d, 1, {0, 1, 4}, "y", 2);
  ASSERT_EQ(d.AddDerivativeColumn(1), 3);
  // The middle slope spans both neighbours, (4 - 0) / 2 = 2; the ends use their single neighbour,
  // giving 1 and 3.
  EXPECT_EQ(MvCol(d, 2, 3), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(d.GetColumnVar(2)->name, "d[1]/d[0]");

  QZ_MultiVarObj nox;
  nox.Allocate(4, 10);
  // The only column is a Y column; with no X column both calls return 0 and append nothing.
  MvFill(nox, 0, {0, 1}, "a", 2);
  EXPECT_EQ(nox.IntegrateColumn(0), 0);
  EXPECT_EQ(nox.AddDerivativeColumn(0), 0);
  EXPECT_EQ(nox.columnCount, 1);
}

TEST(MultiVar, DeleteCompactNormalizeScaleSum) {
  QZ_MultiVarObj t;
  t.Allocate(8, 10);
  MvFill(t, 0, {0, 1}, "x", 1);
  MvFill(t, 1, {5, 5}, "flat", 0);
  MvFill(t, 2, {2, 4}, "y", 2);
  t.NormalizeColumn(1);  // constant: unchanged
  EXPECT_EQ(MvCol(t, 1, 2), (std::vector<double>{5, 5}));
  EXPECT_EQ(t.CompactColumns(), 2);
  EXPECT_EQ(t.GetColumnVar(1)->name, "y");
  EXPECT_EQ(MvCol(t, 1, 2), (std::vector<double>{2, 4}));
  EXPECT_EQ(t.CompactColumns(), 0);  // every column kept

  t.NormalizeColumn(1);
  EXPECT_EQ(MvCol(t, 1, 2), (std::vector<double>{0, 1}));
  EXPECT_EQ(t.ScaleColumn(1, 2.5f), 3);
  EXPECT_EQ(t.GetColumnVar(2)->name, "[1]*2.5");
  EXPECT_EQ(MvCol(t, 2, 2), (std::vector<double>{0, 2.5}));
  EXPECT_EQ(t.SumColumns(0, 2, 2), 4);  // the two Y columns, not the X column
  EXPECT_EQ(t.GetColumnVar(3)->name, "Sum[0, 2]");
  // Second row: 1 + 2.5 = 3.5; counting the X column would give 4.5.
  EXPECT_EQ(MvCol(t, 3, 2), (std::vector<double>{0, 3.5}));

  EXPECT_EQ(t.DeleteColumn(7), 0);
  EXPECT_EQ(t.DeleteColumn(0), 3);
  EXPECT_EQ(t.GetColumnVar(0)->name, "y");
}

TEST(MultiVar, FullTableRefusesNewColumns) {
  QZ_MultiVarObj t;
  t.Allocate(3, 10);
  MvFill(t, 0, {0, 1, 2}, "x", 1);
  MvFill(t, 1, {1, 2, 3}, "y", 2);
  MvFill(t, 2, {1, 2, 3}, "z", 2);
  const double before = t.block.back();
  // A full table returns its unchanged count, 3, so the return value alone does not tell refusal
  // from success.
  EXPECT_EQ(t.ScaleColumn(1, 2), 3);
  EXPECT_EQ(t.SumColumns(0, 2, 2), 3);
  EXPECT_EQ(t.IntegrateColumn(1), 3);
  EXPECT_EQ(t.AddDerivativeColumn(1), 3);
  EXPECT_EQ(t.columnCount, 3);
  EXPECT_EQ(t.block.size(), 300u);
  EXPECT_EQ(t.block.back(), before);
}

TEST(MultiVar, RangesAndLevelCrossings) {
  QZ_MultiVarObj t;
  t.Allocate(5, 10);
  MvFill(t, 0, {0, 1, 2, 3}, "x", 1);
  MvFill(t, 1, {0, 10, 20, 30}, "a", 2);
  MvFill(t, 2, {0, 20, 40, 60}, "b", 2);
  t.GetColumnVar(1)->rangeFilter = 1;
  t.GetColumnVar(1)->SetRange(5, 25);
  EXPECT_FALSE(t.IsRowInRanges(0));
  EXPECT_TRUE(t.IsRowInRanges(1));

  // Rows 1 and 2 hold x = 1 and 2, so both ends of the range are included.
  t.GetColumnVar(0)->SetRange(1, 2);
  int first = -1, last = -1;
  t.FindXRangeRows(&first, &last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
  EXPECT_EQ(t.KeepRowsInRange(0), 2);
  EXPECT_EQ(MvCol(t, 1, 2), (std::vector<double>{10, 20}));

  QZ_MultiVarObj s;
  s.Allocate(5, 10);
  MvFill(s, 0, {0, 1, 2, 3}, "x", 1);
  MvFill(s, 1, {0, 10, 20, 30}, "a", 2);
  MvFill(s, 2, {0, 20, 40, 60}, "b", 2);
  // One position per Y column; these become the first column of the output.
  s.positionValues[0] = 100;
  s.positionValues[1] = 200;
  s.positionVar.Set(2, 100, 200, "p", "", 0);
  QZ_MultiVarObj out;
  s.LevelCrossingTable(&out, 15.0f);
  ASSERT_EQ(out.columnCount, 2);
  EXPECT_EQ(MvCol(out, 0, 2), (std::vector<double>{100, 200}));
  // Linear interpolation: a goes from 10 to 20 between x = 1 and 2, b from 0 to 20 between 0 and
  // 1, so 15 / 20 = 0.75.
  EXPECT_DOUBLE_EQ(out.GetColumns()[1][0], 1.5);   // a crosses 15 at x = 1.5
  EXPECT_DOUBLE_EQ(out.GetColumns()[1][1], 0.75);  // b at x = 0.75
}

TEST(MultiVar, SignTakesTheSecondArgumentsSign) {
  EXPECT_EQ(QZ_Math::Sign(3, -0.5), -3);
  // A zero second argument counts as positive, and the first argument's own sign is discarded.
  EXPECT_EQ(QZ_Math::Sign(-3, 0), 3);
}
