// Compressed-column sparse matrix and the tridiagonal pattern of a 1-D implicit
// diffusion step whose first and last rows hold fixed boundary values.
#pragma once

#include <cstdint>

struct SparseMatrix {
  int32_t capacity;  // entries the index and value arrays hold (at least 1)
  int32_t rows;
  int32_t columns;
  int32_t* columnStarts;  // columns + 1 (compressed form) or capacity (triplet form)
  int32_t* rowIndices;    // capacity
  double* values;         // capacity, or null when built without values
  int32_t entryCount;     // -1 in compressed-column form, 0 in triplet form
};

void* SparseAllocZeroed(int count, int size);
void* SparseFree(void* block);
SparseMatrix* SparseMatrixAlloc(int rows, int columns, int capacity, int withValues, int triplet);
SparseMatrix* SparseMatrixFree(SparseMatrix* matrix);

class QZ_LinEqs {
public:
  QZ_LinEqs() = default;
  QZ_LinEqs(const QZ_LinEqs&) = delete;
  QZ_LinEqs& operator=(const QZ_LinEqs&) = delete;
  virtual ~QZ_LinEqs();

  // Pattern of an n x n matrix: every inner row k couples k-1, k, k+1; rows 0 and
  // n-1 keep only their diagonal. Values and work vectors are zero. Returns 1;
  // 0 (and nothing built) for n below 1 or when memory is short.
  int SetupTridiagonal(int n);

  const SparseMatrix* Matrix() const { return matrix_; }
  double* WorkVector(int i) const { return (i >= 0 && i < 3) ? work_[i] : nullptr; }

private:
  void Release();
  SparseMatrix* matrix_ = nullptr;
  double* work_[3] = {nullptr, nullptr, nullptr};
};
