// Compressed-column pattern of the tridiagonal boundary-value step matrix.
#include "numerics/LinEqs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The expected arrays follow from one rule: rows 0 and n - 1 hold only their diagonal and each
// inner row holds three entries, so the total is 3(n - 2) + 2 = 3n - 4. For n = 4 that is 8.
// Column 1 then lists rows 1 and 2 but not 0, because row 0 has no off-diagonal entry.
TEST(LinEqs, TridiagonalPatternForPublishedSizes) {
  struct Case {
    int n;
    std::vector<int> starts, rows;
  };
  const Case cases[] = {
      {4, {0, 2, 4, 6, 8}, {0, 1, 1, 2, 1, 2, 2, 3}},
      {5, {0, 2, 4, 7, 9, 11}, {0, 1, 1, 2, 1, 2, 3, 2, 3, 3, 4}},
      {6, {0, 2, 4, 7, 10, 12, 14}, {0, 1, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 4, 5}},
  };
  for (const Case& c : cases) {
    QZ_LinEqs eq;
    ASSERT_EQ(eq.SetupTridiagonal(c.n), 1);
    const SparseMatrix* m = eq.Matrix();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->capacity, 3 * c.n - 4);
    EXPECT_EQ(m->rows, c.n);
    EXPECT_EQ(m->columns, c.n);
    // An entryCount of -1 marks the compressed-column form; a triplet matrix starts at 0 instead.
    EXPECT_EQ(m->entryCount, -1);
    // There is one start more than there are columns, and the last one equals the number of
    // entries.
    EXPECT_EQ(std::vector<int>(m->columnStarts, m->columnStarts + c.n + 1), c.starts);
    EXPECT_EQ(std::vector<int>(m->rowIndices, m->rowIndices + m->capacity), c.rows);
    for (int i = 0; i < m->capacity; ++i) EXPECT_EQ(m->values[i], 0.0);
    for (int v = 0; v < 3; ++v)
      for (int i = 0; i < c.n; ++i) EXPECT_EQ(eq.WorkVector(v)[i], 0.0);
  }
}

TEST(LinEqs, LargeGridIsTridiagonalWithFixedBoundaryRows) {
  const int n = 40;
  QZ_LinEqs eq;
  ASSERT_EQ(eq.SetupTridiagonal(n), 1);
  const SparseMatrix* m = eq.Matrix();
  std::vector<std::vector<int>> dense(n, std::vector<int>(n, 0));
  for (int c = 0; c < n; ++c)
    for (int e = m->columnStarts[c]; e < m->columnStarts[c + 1]; ++e) {
      // Strictly rising rows also rule out duplicates, which the dense copy would hide because it
      // stores 1 however often a cell is hit.
      if (e > m->columnStarts[c]) {
        EXPECT_LT(m->rowIndices[e - 1], m->rowIndices[e]);
      }
      dense[m->rowIndices[e]][c] = 1;
    }
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      const bool boundary = r == 0 || r == n - 1;
      const int expect = r == c ? 1 : (!boundary && std::abs(r - c) == 1) ? 1 : 0;
      EXPECT_EQ(dense[r][c], expect) << r << "," << c;
    }
}

TEST(LinEqs, SmallGridsAndAllocation) {
  // Below 4 points every grid point of a boundary row keeps only its diagonal.
  struct Case {
    int n, entries;
  };
  // With n = 1 the formula 3n - 4 gives -1, yet the single diagonal entry must still be stored.
  for (Case c : {Case{1, 1}, Case{2, 2}, Case{3, 5}}) {
    QZ_LinEqs eq;
    ASSERT_EQ(eq.SetupTridiagonal(c.n), 1);
    EXPECT_EQ(eq.Matrix()->columnStarts[c.n], c.entries);
  }
  QZ_LinEqs none;
  EXPECT_EQ(none.SetupTridiagonal(0), 0);
  EXPECT_EQ(none.Matrix(), nullptr);

  // A capacity of zero or less is raised to 1.
  for (int cap : {0, -5}) {
    SparseMatrix* m = SparseMatrixAlloc(3, 3, cap, 1, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->capacity, 1);
    EXPECT_EQ(m->entryCount, -1);
    EXPECT_EQ(SparseMatrixFree(m), nullptr);
  }
  SparseMatrix* t = SparseMatrixAlloc(4, 4, 9, 0, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->entryCount, 0);
  EXPECT_EQ(t->values, nullptr);
  // Compressed form would need only 4 + 1 = 5 starts here.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t->columnStarts[i], 0);  // triplet form: capacity of them
  SparseMatrixFree(t);
  EXPECT_EQ(SparseMatrixFree(nullptr), nullptr);
  EXPECT_EQ(SparseFree(nullptr), nullptr);
}

}  // namespace
