#pragma once
// A 4 x 4 affine transform of 3-D points (row vectors: (x, y, z, 1) . m), the
// 1-based double arrays of the time-series classes, and the search for the
// smallest local minima of a misfit grid with a quadratic refinement.
#include <cstddef>
#include <vector>

class QZ_Vector3D;

class QZ_Transform3D {
public:
  double m[4][4];

  QZ_Transform3D() { SetIdentity(); }
  QZ_Transform3D(const QZ_Transform3D& o) = default;
  QZ_Transform3D& operator=(const QZ_Transform3D& o) = default;
  virtual ~QZ_Transform3D() = default;

  void SetIdentity();
  // Rows 0..2 of the rotation part become a, b, c.
  void SetAxes(QZ_Vector3D a, QZ_Vector3D b, QZ_Vector3D c);
  // Rotate about x, then y, then z (radians), then scale and shift; the
  // partial products are held in single precision.
  void SetEulerScaleShift(float rx, float ry, float rz, float tx, float ty, float tz, float sx,
                          float sy, float sz);
  // Right-handed rotation about a unit axis (radians).
  void SetAxisRotation(QZ_Vector3D axis, float angle);
  void Apply(QZ_Vector3D& v) const;
  void ApplyToPoint(float& x, float& y, float& z) const;
  // The inverse transform; ok (when given) tells whether m could be inverted.
  // A singular m gives the identity.
  QZ_Transform3D Inverse(bool* ok = nullptr) const;
};

// Built for n it holds indexes 0..n and is used from 1. Indexes outside the
// array are ignored by Set and read as 0 by Get.
class QZ_Ary_ {
public:
  explicit QZ_Ary_(int n);
  virtual ~QZ_Ary_() = default;
  double Get(int i) const { return (i >= 0 && i < size) ? data[i] : 0.0; }
  void Set(int i, double v) {
    if (i >= 0 && i < size) data[i] = v;
  }
  int size;  // n + 1
  std::vector<double> data;
};

// rows + 1 rows, each a QZ_Ary_ built for columns + 1 (indexes 0..columns + 1).
// Element (i, j) is element i of row j; indexes outside are ignored / read 0.
class QZ_Ary2D_ {
public:
  QZ_Ary2D_(int columns, int rows);
  virtual ~QZ_Ary2D_();
  QZ_Ary2D_(const QZ_Ary2D_&) = delete;
  QZ_Ary2D_& operator=(const QZ_Ary2D_&) = delete;
  // Null for a row outside the table.
  QZ_Ary_* Row(int j) const { return (j >= 0 && j < rowCount) ? rowTable[j] : nullptr; }
  double Get(int i, int j) const {
    QZ_Ary_* r = Row(j);
    return r ? r->Get(i) : 0.0;
  }
  void Set(int i, int j, double v) {
    if (QZ_Ary_* r = Row(j)) r->Set(i, v);
  }
  int columnCount;  // columns + 1
  int rowCount;     // rows + 1
  std::vector<QZ_Ary_*> rowTable;
};

// Grid dimensions; cell (x, y, z) is at x + nx*y + nx*ny*z.
struct QZ_GridDims {
  int nx, ny, nz;
};

// Values at or above this (the largest float) mark cells without value.
constexpr double QZ_GRID_NOVALUE = 3.4028235e38;
constexpr int QZ_GRID_MAX_MINIMA = 10;

// Refined minimum: x, y, z in grid-index units, then Axx, Ayy, Azz, Bxy, Bxz, Byz.
struct QZ_GridRefinement {
  double x, y, z;
  double Axx, Ayy, Azz;
  double Bxy, Bxz, Byz;
};

// The refined value of the smallest local minimum, or -1 with missing = 1
// (other outputs untouched) when there is none. best receives up to
// QZ_GRID_MAX_MINIMA cell indexes, smallest first; count their number;
// missing the neighbour readings (of 54) that were not available. gridLength,
// when given, is the number of doubles the grid holds: dimensions that do not
// fit it (or are not positive) are refused like a grid without minimum.
double FindGridMinima3D(const double* grid, QZ_GridDims dims, QZ_GridRefinement* refinement,
                        int& missing, int& count, int* best, size_t gridLength = 0);
bool HasSmallerNeighbour3D(const double* grid, int cell, int x, int y, int z, QZ_GridDims dims);
// q[i][j][k] for the offsets -1, 0, +1 along x, y, z; returns 54 minus the
// values read directly from the grid.
int FillMinimumNeighbourhood3D(const double* grid, int cell, int x, int y, int z, QZ_GridDims dims,
                               double q[3][3][3]);
