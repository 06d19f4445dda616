/*
 * Builds and applies point transforms, sets up the rows of the 2-D array, and locates and refines
 * grid minima. Each transform setter replaces the whole matrix, so rotations and shifts from
 * separate calls do not accumulate. FindGridMinima3D scans every cell with HasSmallerNeighbour3D
 * and keeps a short sorted list. It then passes the smallest entry to FillMinimumNeighbourhood3D,
 * whose 3 x 3 x 3 block supplies the differences for a quadratic fit. All grid steps share the
 * linear index of GridCellIndex, so they must be given the same dimensions.
 */
#include "core/Transform3D.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "core/LinearAlgebra.h"
#include "core/Vector.h"

// ---- transform ----

void QZ_Transform3D::SetIdentity() {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0 : 0.0;
}

void QZ_Transform3D::SetAxes(QZ_Vector3D a, QZ_Vector3D b, QZ_Vector3D c) {
  // Clears an earlier shift in row 3 as well as the last column, which the loop below does not
  // write.
  SetIdentity();
  const QZ_Vector3D* rows[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    m[i][0] = rows[i]->x;
    m[i][1] = rows[i]->y;
    m[i][2] = rows[i]->z;
  }
}

namespace {

using M4F = float[4][4];

// out must be a different array from a and b, because its elements are written while the inputs
// are still being read.
void MulFloat4(const M4F a, const M4F b, M4F out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[i][k] * b[k][j];
      out[i][j] = s;
    }
}

}  // namespace

void QZ_Transform3D::SetEulerScaleShift(float rx, float ry, float rz, float tx, float ty, float tz,
                                        float sx, float sy, float sz) {
  const float cx = std::cos(rx), sxn = std::sin(rx);
  const float cy = std::cos(ry), syn = std::sin(ry);
  const float cz = std::cos(rz), szn = std::sin(rz);
  const M4F Rx = {{1, 0, 0, 0}, {0, cx, sxn, 0}, {0, -sxn, cx, 0}, {0, 0, 0, 1}};
  const M4F Ry = {{cy, 0, -syn, 0}, {0, 1, 0, 0}, {syn, 0, cy, 0}, {0, 0, 0, 1}};
  const M4F Rz = {{cz, szn, 0, 0}, {-szn, cz, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  // The shift sits in the last row of the last factor, so it is not scaled. With rz = pi/2, sy = 3
  // and tx = 5, the point (1, 0, 0) turns to (0, 1, 0), scales to (0, 3, 0) and ends at (5, 3, 0).
  const M4F S = {{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, sz, 0}, {tx, ty, tz, 1}};
  M4F p1, p2, p3;
  MulFloat4(Rx, Ry, p1);
  MulFloat4(p1, Rz, p2);
  MulFloat4(p2, S, p3);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = p3[i][j];
}

// The axis must have length 1, since nothing here normalises it. For axis (0, 0, 1) and a quarter
// turn, m[0][1] is 1 and m[1][0] is -1, which takes +x to +y.
void QZ_Transform3D::SetAxisRotation(QZ_Vector3D axis, float angle) {
  SetIdentity();
  const float s = std::sin(angle), c = std::cos(angle);
  const float t = 1.0f - c;
  const double x = axis.x, y = axis.y, z = axis.z;
  m[0][0] = c + t * x * x;
  m[1][1] = c + t * y * y;
  m[2][2] = c + t * z * z;
  m[0][1] = t * x * y + s * z;
  m[1][0] = t * x * y - s * z;
  m[0][2] = t * x * z - s * y;
  m[2][0] = t * x * z + s * y;
  m[1][2] = t * y * z + s * x;
  m[2][1] = t * y * z - s * x;
}

void QZ_Transform3D::Apply(QZ_Vector3D& v) const {
  // All three inputs are saved first because v is overwritten one component at a time. Column 3 of
  // m is not read, so there is no perspective division.
  const double x = v.x, y = v.y, z = v.z;
  v.x = m[0][0] * x + m[1][0] * y + m[2][0] * z + m[3][0];
  v.y = m[0][1] * x + m[1][1] * y + m[2][1] * z + m[3][1];
  v.z = m[0][2] * x + m[1][2] * y + m[2][2] * z + m[3][2];
}

void QZ_Transform3D::ApplyToPoint(float& x, float& y, float& z) const {
  const double px = x, py = y, pz = z;
  x = static_cast<float>(m[0][0] * px + m[1][0] * py + m[2][0] * pz + m[3][0]);
  y = static_cast<float>(m[0][1] * px + m[1][1] * py + m[2][1] * pz + m[3][1]);
  z = static_cast<float>(m[0][2] * px + m[1][2] * py + m[2][2] * pz + m[3][2]);
}

QZ_Transform3D QZ_Transform3D::Inverse(bool* ok) const {
  QZ_Transform3D r(*this);
  // The row pointers lead into the copy r, so the inversion works on r and leaves this transform
  // unchanged.
  double* rows[4] = {r.m[0], r.m[1], r.m[2], r.m[3]};
  const bool good = QZ_Math::InvertMatrix(rows, 4) == 1;
  if (!good) r.SetIdentity();
  if (ok) *ok = good;
  return r;
}

// ---- 1-based arrays ----

QZ_Ary_::QZ_Ary_(int n) : size(n < 0 ? 1 : n + 1), data(size, 0.0) {}

QZ_Ary2D_::QZ_Ary2D_(int columns, int rows)
    : columnCount(columns < 0 ? 1 : columns + 1), rowCount(rows < 0 ? 1 : rows + 1) {
  rowTable.resize(rowCount);
  for (auto& r : rowTable) r = new QZ_Ary_(columnCount);
}

// The table owns its rows through raw pointers, which is why the class forbids copying: two tables
// would delete the same rows.
QZ_Ary2D_::~QZ_Ary2D_() {
  for (auto* r : rowTable) delete r;
}

// ---- grid minima ----

namespace {

inline int64_t GridCellIndex(int x, int y, int z, const QZ_GridDims& d) {
  // Widening to 64 bits comes before the products, so they are not formed in int. With nx = 4 and
  // ny = 3, cell (1, 2, 1) is 1 + 4 * (2 + 3 * 1) = 21.
  return x + static_cast<int64_t>(d.nx) * (y + static_cast<int64_t>(d.ny) * z);
}

// A NaN also counts as no value, because the comparison is then false.
inline bool GridHasValue(double v) { return v < QZ_GRID_NOVALUE; }

}  // namespace

// Tests up to 26 neighbours, diagonals included; those outside the grid are skipped, so border
// cells can be minima. Equal neighbours do not disqualify a cell, so every cell of a flat minimum
// passes.
bool HasSmallerNeighbour3D(const double* grid, int cell, int x, int y, int z, QZ_GridDims dims) {
  const double f = grid[cell];
  for (int dx = -1; dx <= 1; ++dx) {
    const int xx = x + dx;
    if (xx < 0 || xx >= dims.nx) continue;
    for (int dy = -1; dy <= 1; ++dy) {
      const int yy = y + dy;
      if (yy < 0 || yy >= dims.ny) continue;
      for (int dz = -1; dz <= 1; ++dz) {
        const int zz = z + dz;
        if (zz < 0 || zz >= dims.nz) continue;
        if (dx == 0 && dy == 0 && dz == 0) continue;
        const double v = grid[GridCellIndex(xx, yy, zz, dims)];
        if (v != QZ_GRID_NOVALUE && v < f) return true;
      }
    }
  }
  return false;
}

int FillMinimumNeighbourhood3D(const double* grid, int cell, int x, int y, int z, QZ_GridDims dims,
                               double q[3][3][3]) {
  const double f0 = grid[cell];
  // Filler for places that get neither a reading nor a mirrored value, 10 % of |f0| above the
  // minimum: 2 gives 2.2 and -2 gives -1.8. The centre q[1][1][1] keeps it too, so callers must
  // take f0 from the grid.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) q[i][j][k] = f0 + std::fabs(f0) * 0.1;
  const int pos[3] = {x, y, z};
  const int size[3] = {dims.nx, dims.ny, dims.nz};
  int read = 0;
  // One pass per axis; the other two offsets span the rows of the 3 x 3 block.
  for (int axis = 0; axis < 3; ++axis) {
    const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
    for (int o1 = -1; o1 <= 1; ++o1) {
      for (int o2 = -1; o2 <= 1; ++o2) {
        int c[3];
        c[a1] = pos[a1] + o1;
        c[a2] = pos[a2] + o2;
        if (c[a1] < 0 || c[a1] >= size[a1] || c[a2] < 0 || c[a2] >= size[a2]) continue;
        const bool hasMinus = pos[axis] > 0, hasPlus = pos[axis] < size[axis] - 1;
        double vm = 0, vp = 0;
        if (hasMinus) {
          c[axis] = pos[axis] - 1;
          vm = grid[GridCellIndex(c[0], c[1], c[2], dims)];
        }
        if (hasPlus) {
          c[axis] = pos[axis] + 1;
          vp = grid[GridCellIndex(c[0], c[1], c[2], dims)];
        }
        const bool mOk = hasMinus && GridHasValue(vm), pOk = hasPlus && GridHasValue(vp);
        int e[3];
        e[a1] = o1 + 1;
        e[a2] = o2 + 1;
        e[axis] = 0;
        double& minus = q[e[0]][e[1]][e[2]];
        e[axis] = 2;
        double& plus = q[e[0]][e[1]][e[2]];
        // A place that has a grid value is read directly in every pass that reaches it, so a later
        // pass cannot replace it with a mirrored one.
        if (mOk) {
          minus = vm;
          ++read;
        } else if (pOk) {
          minus = vp;  // mirrored
        }
        if (pOk) {
          plus = vp;
          ++read;
        } else if (mOk) {
          plus = vm;
        }
      }
    }
  }
  // Counts readings, not cells: a face neighbour is read in one pass, an edge neighbour in two and
  // a corner neighbour in three (6 + 24 + 24 = 54). A cell with x = 0 but otherwise inside a full
  // grid lacks 9 neighbours and returns 1 + 8 + 12 = 21.
  return 54 - read;
}

double FindGridMinima3D(const double* grid, QZ_GridDims dims, QZ_GridRefinement* refinement,
                        int& missing, int& count, int* best, size_t gridLength) {
  const int64_t total = static_cast<int64_t>(dims.nx) * dims.ny * dims.nz;
  // The INT32_MAX limit lets cell indexes be held as int below. A gridLength of 0 skips the length
  // check.
  if (!grid || dims.nx < 1 || dims.ny < 1 || dims.nz < 1 || total > INT32_MAX ||
      (gridLength > 0 && static_cast<uint64_t>(total) > gridLength)) {
    missing = 1;
    return -1;
  }
  // Best list, ascending by value; ties keep the order of visiting.
  int list[QZ_GRID_MAX_MINIMA];
  double vals[QZ_GRID_MAX_MINIMA];
  int n = 0;
  for (int x = 0; x < dims.nx; ++x)
    for (int y = 0; y < dims.ny; ++y)
      for (int z = 0; z < dims.nz; ++z) {
        const int cell = static_cast<int>(GridCellIndex(x, y, z, dims));
        const double v = grid[cell];
        if (!GridHasValue(v) || HasSmallerNeighbour3D(grid, cell, x, y, z, dims)) continue;
        int at = 0;
        while (at < n && vals[at] <= v) ++at;
        if (at >= QZ_GRID_MAX_MINIMA) continue;  // larger than all ten
        // A full list loses its last entry in the shift. Inserting 3 into 1, 3, 5 gives at = 2 and
        // the list 1, 3, 3, 5.
        const int last = n < QZ_GRID_MAX_MINIMA ? n : QZ_GRID_MAX_MINIMA - 1;
        for (int k = last; k > at; --k) {
          vals[k] = vals[k - 1];
          list[k] = list[k - 1];
        }
        vals[at] = v;
        list[at] = cell;
        if (n < QZ_GRID_MAX_MINIMA) ++n;
      }
  if (n == 0) {
    missing = 1;
    return -1;
  }
  count = n;
  if (best)
    for (int k = 0; k < n; ++k) best[k] = list[k];

  const int cell = list[0];
  // Undoes GridCellIndex: 21 with nx = 4 and ny = 3 gives x = 1, y = 5 % 3 = 2 and z = 21 / 12 =
  // 1.
  const int x = cell % dims.nx, y = (cell / dims.nx) % dims.ny, z = cell / (dims.nx * dims.ny);
  const double f0 = grid[cell];
  double q[3][3][3];
  missing = FillMinimumNeighbourhood3D(grid, cell, x, y, z, dims, q);

  const double floorCurv = FLT_MIN;  // 2^-126, the smallest normal float
  double Axx = q[0][1][1] + q[2][1][1] - 2 * f0;
  double Ayy = q[1][0][1] + q[1][2][1] - 2 * f0;
  double Azz = q[1][1][0] + q[1][1][2] - 2 * f0;
  // A flat axis has zero curvature; the floor keeps det above zero when the cross terms vanish.
  if (Axx < floorCurv) Axx = floorCurv;
  if (Ayy < floorCurv) Ayy = floorCurv;
  if (Azz < floorCurv) Azz = floorCurv;
  const double Bxy = (q[2][2][1] + q[0][0][1] - q[0][2][1] - q[2][0][1]) / 4;
  const double Bxz = (q[2][1][2] + q[0][1][0] - q[0][1][2] - q[2][1][0]) / 4;
  const double Byz = (q[1][2][2] + q[1][0][0] - q[1][2][0] - q[1][0][2]) / 4;
  // Difference across two cells, twice the central slope, which the doubled diagonal below
  // matches. A mirrored neighbour makes it 0.
  const double gx = q[2][1][1] - q[0][1][1];
  const double gy = q[1][2][1] - q[1][0][1];
  const double gz = q[1][1][2] - q[1][1][0];

  // Cramer's rule on rows (2Axx, Bxy, Bxz), (Bxy, 2Ayy, Byz), (Bxz, Byz, 2Azz).
  const double a11 = 2 * Axx, a22 = 2 * Ayy, a33 = 2 * Azz;
  const double det = 8 * Axx * Ayy * Azz + 2 * Bxy * Bxz * Byz -
                     2 * (Ayy * Bxz * Bxz + Azz * Bxy * Bxy + Axx * Byz * Byz);
  const double dx =
      (gx * (a22 * a33 - Byz * Byz) - Bxy * (gy * a33 - Byz * gz) + Bxz * (gy * Byz - a22 * gz)) /
      det;
  const double dy =
      (a11 * (gy * a33 - Byz * gz) - gx * (Bxy * a33 - Byz * Bxz) + Bxz * (Bxy * gz - gy * Bxz)) /
      det;
  const double dz =
      (a11 * (a22 * gz - gy * Byz) - Bxy * (Bxy * gz - gy * Bxz) + gx * (Bxy * Byz - a22 * Bxz)) /
      det;

  // Without cross terms, samples 1.5625, 0.0625, 0.5625 along x give Axx = 2, gx = -1 and dx =
  // -0.25. The minimum then lies at x + 0.25, with value 0.0625 - 0.5 * 2 * 0.0625 = 0.
  const double value = f0 - 0.5 * (Axx * dx * dx + Ayy * dy * dy + Azz * dz * dz +
                                   2 * Bxy * dx * dy + 2 * Bxz * dx * dz + 2 * Byz * dy * dz);
  if (refinement) {
    refinement->x = x - dx;
    refinement->y = y - dy;
    refinement->z = z - dz;
    refinement->Axx = Axx;
    refinement->Ayy = Ayy;
    refinement->Azz = Azz;
    refinement->Bxy = Bxy;
    refinement->Bxz = Bxz;
    refinement->Byz = Byz;
  }
  return value;
}
