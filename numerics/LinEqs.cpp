/*
 * Builds the zeroed compressed-column storage of a tridiagonal matrix together with three work
 * vectors of length n. Setup first releases what it held, counts the pattern, allocates, then
 * writes the row indices; both passes apply the same test, so the count is exactly what the fill
 * needs. The free functions return null, which lets a caller free and clear a pointer in one
 * assignment.
 */
#include "numerics/LinEqs.h"

#include <algorithm>
#include <cstdlib>

// A count below 1 still yields one element, so null means a bad size or no memory, not an empty
// block.
void* SparseAllocZeroed(int count, int size) {
  if (size < 1) return nullptr;
  return std::calloc(static_cast<size_t>(std::max(count, 1)), static_cast<size_t>(size));
}

void* SparseFree(void* block) {
  if (block) std::free(block);
  return nullptr;
}

SparseMatrix* SparseMatrixAlloc(int rows, int columns, int capacity, int withValues, int triplet) {
  auto* m = static_cast<SparseMatrix*>(SparseAllocZeroed(1, sizeof(SparseMatrix)));
  if (!m) return nullptr;
  m->capacity = std::max(capacity, 1);
  m->rows = rows;
  m->columns = columns;
  m->entryCount = triplet ? 0 : -1;
  m->columnStarts = static_cast<int32_t*>(
      SparseAllocZeroed(triplet ? m->capacity : columns + 1, sizeof(int32_t)));
  m->rowIndices = static_cast<int32_t*>(SparseAllocZeroed(m->capacity, sizeof(int32_t)));
  m->values =
      withValues ? static_cast<double*>(SparseAllocZeroed(m->capacity, sizeof(double))) : nullptr;
  // The struct came zeroed, so a partly built matrix can go through the normal free path.
  if (!m->columnStarts || !m->rowIndices || (withValues && !m->values)) return SparseMatrixFree(m);
  return m;
}

SparseMatrix* SparseMatrixFree(SparseMatrix* matrix) {
  if (!matrix) return nullptr;
  SparseFree(matrix->columnStarts);
  SparseFree(matrix->rowIndices);
  SparseFree(matrix->values);
  SparseFree(matrix);
  return nullptr;
}

QZ_LinEqs::~QZ_LinEqs() { Release(); }

void QZ_LinEqs::Release() {
  matrix_ = SparseMatrixFree(matrix_);
  for (auto& w : work_) w = static_cast<double*>(SparseFree(w));
}

int QZ_LinEqs::SetupTridiagonal(int n) {
  Release();
  if (n < 1) return 0;
  // The rule below gives 3n - 4 entries for n >= 2 and extends the pattern to
  // small grids: every point of a grid of 2 or fewer is a boundary point.
  auto inner = [n](int r) { return r >= 1 && r <= n - 2; };
  // For n = 4 the columns hold rows {0,1}, {1,2}, {1,2} and {2,3}: 8 entries, with column starts
  // 0, 2, 4, 6, 8.
  int count = 0;
  for (int c = 0; c < n; ++c)
    for (int r = std::max(c - 1, 0); r <= std::min(c + 1, n - 1); ++r)
      if (r == c || inner(r)) ++count;
  matrix_ = SparseMatrixAlloc(n, n, count, 1, 0);
  for (auto& w : work_) w = static_cast<double*>(SparseAllocZeroed(n, sizeof(double)));
  if (!matrix_ || !work_[0] || !work_[1] || !work_[2]) {
    Release();
    return 0;
  }
  int e = 0;
  for (int c = 0; c < n; ++c) {
    matrix_->columnStarts[c] = e;
    for (int r = std::max(c - 1, 0); r <= std::min(c + 1, n - 1); ++r)
      if (r == c || inner(r)) matrix_->rowIndices[e++] = r;
  }
  matrix_->columnStarts[n] = e;
  return 1;
}
