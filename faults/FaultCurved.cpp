/*
 * Builds the shape of faults whose dip changes with depth and computes the displacement and strain
 * they add at receivers. UpdateFault derives the profile, chord and width from the fault's
 * parameters, FillGrid lays nodes on that shape, and MakeCells turns every four neighbouring nodes
 * into one flat rectangle with slip. The field methods sum those rectangles in CellsAtReceivers
 * and build an 11 x 11 grid on first need. Refresh runs UpdateFault before FillGrid, because the
 * second reads what the first sets. The two-dip fault brings its own shape and row order but
 * shares the lookup and field code.
 */
#include "faults/FaultCurved.h"

#include <algorithm>
#include <cmath>

#include "earth/Earth.h"
#include "faults/DislocationField.h"

namespace {
namespace C = QZ_FieldColumn;
constexpr double kSecondsPerDay = 86400.0;

// Strike angle of a horizontal step, clockwise from the y axis, from 0 up to 2 pi. The step (-1,
// 1) has atan2 = 135 degrees, which gives -45 and wraps to 315.
double StrikeOfStep(double dx, double dy) {
  double s = QZ_PI_2 - std::atan2(dy, dx);
  if (s < 0) s += QZ_2PI;
  return s;
}
}  // namespace

QZ_FaultCurved::QZ_FaultCurved() { kind = 2; }

// With topZ 0, bottomZ -10000, d0 20000 and exponent 2, h = 10000 gives -10000 + 10000 * 0.25 =
// -7500. Past d0 the base is held at 0, because pow of a negative base with a fractional exponent
// is NaN.
double QZ_FaultCurved::ProfileZ(double h) const {
  const double dz = topZ - bottomZ;
  return bottomZ + dz * std::pow(std::max(0.0, (d0 - h) / d0), listricExponent);
}

// The arctangent of ProfileZ's downward slope, in radians. In the same example it is 2 * 10000 *
// 0.5 / 20000 = 0.5 at h = 10000, about 26.6 degrees.
double QZ_FaultCurved::ProfileDip(double h) const {
  const double dz = topZ - bottomZ;
  return std::atan(listricExponent * dz *
                   std::pow(std::max(0.0, (d0 - h) / d0), listricExponent - 1) / d0);
}

void QZ_FaultCurved::UpdateFault(int retaper, const QZ_LonLatMapper* projection) {
  QZ_FaultPatch::UpdateFault(retaper, projection);
  const double dz = topZ - bottomZ;
  // Without a usable d0 the profile becomes a straight line: this value makes the exponent below
  // come out as 1.
  if (d0 < 0.1f) d0 = static_cast<float>(dz / std::tan(dip));
  // Makes the slope at h = 0, exponent * dz / d0, equal to tan(dip), so the fault leaves its top
  // edge at the given dip.
  listricExponent = d0 * std::tan(dip) / dz;
  const double a = std::atan(dz / d0);
  const double dx = strikeDir.y, dy = -strikeDir.x;
  chordDir = QZ_Vector3D(std::cos(a) * dx, std::cos(a) * dy, -std::sin(a));
  // Arc length of the profile in one hundred steps of d0 / 100.
  const double dh = 0.01 * d0;
  double w = 0;
  // A degenerate profile (no height, no dip, no distance) gives no arc:
  // bounded steps, so that a NaN distance cannot loop for ever.
  for (int k = 0; k <= 100 && std::isfinite(dh) && dh > 0; ++k) {
    const double h = k * dh;
    // Each term uses the slope at the start of its step, so k = 100 must not count: with d0 =
    // 20000 the last h is 19800.
    if (!(h <= d0 - 1)) break;
    const double sigma = std::tan(ProfileDip(h));
    w += std::sqrt(1 + sigma * sigma) * dh;
  }
  width = static_cast<float>(w);
}

// Sets gridAlong and gridDown before filling, because MakeCells, called from FillGrid, takes its
// cell counts from them. A size below two nodes spans no cell and leaves the old grid in place.
void QZ_FaultCurved::MakeNodeGrid(int nAlong, int nDown) {
  if (nAlong < 2 || nDown < 2) return;
  gridAlong = nAlong;
  gridDown = nDown;
  gridValues = 4;
  grid.Resize(4, nAlong, nDown);
  FillGrid(grid, nAlong, nDown);
}

void QZ_FaultCurved::EnsureNodeGrid() {
  if (grid.Empty()) const_cast<QZ_FaultCurved*>(this)->MakeNodeGrid(11, 11);
}

// Walks down the profile in steps of equal surface length, one row of nodes per step. The top edge
// goes into the last table row, which is what RowFromTop undoes. Only the fault's own grid has its
// cells rebuilt.
float QZ_FaultCurved::FillGrid(QZ_NodeTable& g, int nAlong, int nDown) {
  const double q = width / (nDown - 1.0);
  const double dx = strikeDir.y, dy = -strikeDir.x;  // horizontal dip direction
  double h = 0;
  for (int k = 0; k < nDown; ++k) {
    const int row = nDown - 1 - k;
    // Row origin at horizontal distance h from the top edge, on the profile.
    const double z = ProfileZ(h);
    const QZ_Vector3D R(xy1.x + h * dx, xy1.y + h * dy, z);
    double start = 0, end = length, s = 0;
    // Where NeighbourCrossing succeeds, the row starts at the distance it hands back instead of at
    // 0. It reads the neighbour's chordDir, so that fault must have been updated first.
    if (prevCurved &&
        NeighbourCrossing(R, *prevCurved,
                          UnitCrossProduct(prevCurved->chordDir, prevCurved->strikeDir), s))
      start = s;
    if (nextCurved &&
        NeighbourCrossing(R, *nextCurved,
                          UnitCrossProduct(nextCurved->chordDir, nextCurved->strikeDir), s))
      end = s;
    const double step = (end - start) / (nAlong - 1.0);
    const double delta = ProfileDip(h);
    for (int j = 0; j < nAlong; ++j) {
      const double w = start + j * step;
      g.At(0, j, row) = static_cast<float>(R.x + w * strikeDir.x);
      g.At(1, j, row) = static_cast<float>(R.y + w * strikeDir.y);
      g.At(2, j, row) = static_cast<float>(z);
      g.At(3, j, row) = static_cast<float>(delta);
    }
    h = std::min(h + std::cos(delta) * q, d0 - 0.00001);
  }
  if (&g == &grid) MakeCells();
  return width;
}

// Centre and dip are means of two diagonally opposite nodes. The list is recreated with the
// fault's slip in every cell, so slips for single cells must be set after each refill of the grid.
void QZ_FaultCurved::MakeCells() {
  cellsAlong = gridAlong - 1;
  cellsDown = gridDown - 1;
  cells.assign(static_cast<size_t>(std::max(0, cellsAlong * cellsDown)), QZ_FaultCell());
  for (int r = 0; r < cellsDown; ++r)
    for (int c = 0; c < cellsAlong; ++c) {
      QZ_FaultCell& cell = cells[static_cast<size_t>(r) * cellsAlong + c];
      cell.centre = QZ_Vector3D((grid.At(0, c, r) + grid.At(0, c + 1, r + 1)) / 2.0,
                                (grid.At(1, c, r) + grid.At(1, c + 1, r + 1)) / 2.0,
                                (grid.At(2, c, r) + grid.At(2, c + 1, r + 1)) / 2.0);
      cell.dip = (grid.At(3, c, r) + grid.At(3, c + 1, r + 1)) / 2.0;
      cell.strike = strike;
      cell.halfLength = length / (2.0 * cellsAlong);
      cell.halfWidth = width / (2.0 * cellsDown);
      cell.slip = slip;
    }
}

// Returns the first cell, from the top row down, that holds the point; on failure st and n are 0.
int QZ_FaultCurved::ToPlane(const QZ_Vector3D& p, double* st, float& n) const {
  st[0] = st[1] = 0;
  n = 0;
  if (grid.Empty() || gridAlong < 2 || gridDown < 2) return -1;
  auto node = [&](int c, int r) {
    return QZ_Vector3D(grid.At(0, c, r), grid.At(1, c, r), grid.At(2, c, r));
  };
  // Each cell is taken as the plane through its four nodes' mean, spanned by
  // its mean along-strike and down-dip edges; rows are walked from the top
  // edge so that t runs down the surface whichever way the table is stored.
  double above = 0;
  for (int k = 0; k + 1 < gridDown; ++k) {
    const int r = RowFromTop(k), rn = RowFromTop(k + 1);
    double alongBefore = 0, rowDown = 0;
    for (int c = 0; c + 1 < gridAlong; ++c) {
      const QZ_Vector3D p00 = node(c, r), p10 = node(c + 1, r), p01 = node(c, rn),
                        p11 = node(c + 1, rn);
      const QZ_Vector3D a = 0.5 * ((p10 - p00) + (p11 - p01));
      const QZ_Vector3D b = 0.5 * ((p01 - p00) + (p11 - p10));
      const QZ_Vector3D centre = 0.25 * (p00 + p10 + p01 + p11);
      const QZ_Vector3D N = UnitCrossProduct(b, a);
      const QZ_Vector3D d = p - centre;
      // In-plane coordinates in the (a, b) basis, from the cell centre.
      const double aa = a.Dot(a), bb = b.Dot(b), ab = a.Dot(b);
      const double det = aa * bb - ab * ab;
      if (det <= 0) continue;
      const double da = d.Dot(a), db = d.Dot(b);
      const double u = (bb * da - ab * db) / det + 0.5, v = (aa * db - ab * da) / det + 0.5;
      const double w = d.Dot(N);
      if (c == 0) rowDown = std::sqrt(bb);
      if (u >= 0 && u <= 1 && v >= 0 && v <= 1 && std::fabs(w) <= halfThickness) {
        st[0] = alongBefore + u * std::sqrt(aa);
        st[1] = above + v * std::sqrt(bb);
        n = static_cast<float>(w);
        return 0;
      }
      alongBefore += std::sqrt(aa);
    }
    above += rowDown;
  }
  return -1;
}

int QZ_FaultCurved::Refresh() {
  UpdateFault(0);
  if (!grid.Empty()) FillGrid(grid, gridAlong, gridDown);
  return 0;
}

// Works in a frame turned to the fault's strike, one direction for all cells, and rotates each
// result back to the map. It adds to disp and strain, so callers must pass them in zeroed.
void QZ_FaultCurved::CellsAtReceivers(QZ_Earth* earth, int n, const double* x, const double* y,
                                      const double* z, double* disp, double* strain) const {
  const double surface = earth->surfaceElevation;
  QZ_Vector2D s2(strikeDir.x, strikeDir.y);
  s2.Normalize();
  const double sx = s2.x, sy = s2.y;
  std::vector<double> X(n), Y(n), Z(n), u(12 * static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) Z[r] = z[r] - surface;
  for (const QZ_FaultCell& cell : cells) {
    QZ_DislocationSetup s;
    s.depth = -cell.centre.z + surface;
    s.dip = cell.dip;
    s.halfLength1 = s.halfLength2 = cell.halfLength;
    s.halfWidth1 = s.halfWidth2 = cell.halfWidth;
    s.slipStrike = std::cos(cell.slip.rake) * cell.slip.amount;
    s.slipDip = std::sin(cell.slip.rake) * cell.slip.amount;
    s.slipOpen = cell.slip.opening;
    for (int r = 0; r < n; ++r) {
      const double dx = x[r] - cell.centre.x, dy = y[r] - cell.centre.y;
      // X runs along strike and Y to its left, away from the dip direction.
      X[r] = dx * sx + dy * sy;
      Y[r] = -dx * sy + dy * sx;
    }
    lv_faults::HalfSpaceAtReceivers(earth->alpha, s, n, X.data(), Y.data(), Z.data(), u.data());
    for (int r = 0; r < n; ++r) {
      double d[3], e[6];
      lv_faults::LocalToMap(&u[12 * static_cast<size_t>(r)], sx, sy, d, e);
      for (int k = 0; k < 3; ++k) disp[3 * static_cast<size_t>(r) + k] += d[k];
      for (int k = 0; k < 6; ++k) strain[6 * static_cast<size_t>(r) + k] += e[k];
    }
  }
}

void QZ_FaultCurved::FieldAtReceiver(float x, float y, float z, QZ_Vector3D& displacement,
                                     double* strain, QZ_Earth* earth, double time) const {
  // Before originTime the fault adds nothing. A time of 1 or less switches this test off, and the
  // field is then added whatever originTime is.
  if (time > 1 && (time - originTime) * kSecondsPerDay < 0) return;
  const_cast<QZ_FaultCurved*>(this)->EnsureNodeGrid();
  const double X = x, Y = y, Z = z;
  double d[3] = {0, 0, 0}, e[6] = {0, 0, 0, 0, 0, 0};
  CellsAtReceivers(earth, 1, &X, &Y, &Z, d, e);
  displacement.x += d[0];
  displacement.y += d[1];
  displacement.z += d[2];
  for (int k = 0; k < 6; ++k) strain[k] += e[k];
}

void QZ_FaultCurved::FieldAtPoints(double** t, int n, QZ_Earth* earth, double time) const {
  if (n <= 0 || (time > 1 && (time - originTime) * kSecondsPerDay < 0)) return;
  const_cast<QZ_FaultCurved*>(this)->EnsureNodeGrid();
  std::vector<double> d(3 * static_cast<size_t>(n), 0.0), e(6 * static_cast<size_t>(n), 0.0);
  CellsAtReceivers(earth, n, t[C::X], t[C::Y], t[C::Z], d.data(), e.data());
  for (int r = 0; r < n; ++r) {
    t[C::Ux][r] += d[3 * r];
    t[C::Uy][r] += d[3 * r + 1];
    t[C::Uz][r] += d[3 * r + 2];
    t[C::Exx][r] += e[6 * r];
    t[C::Eyy][r] += e[6 * r + 1];
    t[C::Ezz][r] += e[6 * r + 2];
    t[C::Eyz][r] += e[6 * r + 3];
    t[C::Exz][r] += e[6 * r + 4];
    t[C::Exy][r] += e[6 * r + 5];
  }
}

// Flattens the grid so that one pass over the cells serves all receivers, and narrows to float
// after the sum. With 10 columns, node (2, 3) is receiver 23 on the way in and out.
void QZ_FaultCurved::FieldOnGrid(float*** t, int rows, int cols, QZ_Earth* earth,
                                 double time) const {
  if (rows <= 0 || cols <= 0 || (time > 1 && (time - originTime) * kSecondsPerDay < 0)) return;
  const_cast<QZ_FaultCurved*>(this)->EnsureNodeGrid();
  const int n = rows * cols;
  std::vector<double> x(n), y(n), z(n);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      x[i * cols + j] = t[C::X][i][j];
      y[i * cols + j] = t[C::Y][i][j];
      z[i * cols + j] = t[C::Z][i][j];
    }
  std::vector<double> d(3 * static_cast<size_t>(n), 0.0), e(6 * static_cast<size_t>(n), 0.0);
  CellsAtReceivers(earth, n, x.data(), y.data(), z.data(), d.data(), e.data());
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const size_t r = static_cast<size_t>(i) * cols + j;
      t[C::Ux][i][j] += static_cast<float>(d[3 * r]);
      t[C::Uy][i][j] += static_cast<float>(d[3 * r + 1]);
      t[C::Uz][i][j] += static_cast<float>(d[3 * r + 2]);
      t[C::Exx][i][j] += static_cast<float>(e[6 * r]);
      t[C::Eyy][i][j] += static_cast<float>(e[6 * r + 1]);
      t[C::Ezz][i][j] += static_cast<float>(e[6 * r + 2]);
      t[C::Eyz][i][j] += static_cast<float>(e[6 * r + 3]);
      t[C::Exz][i][j] += static_cast<float>(e[6 * r + 4]);
      t[C::Exy][i][j] += static_cast<float>(e[6 * r + 5]);
    }
}

QZ_FaultCurved_2Dip::QZ_FaultCurved_2Dip() {
  d0 = 0;
  d1 = 0;
}

// m runs linearly from dip at the top towards dipLower. The first column takes m, the middle one
// the mean of m and dip, the last one dip throughout: dip 60, m 30 and exponent 1 give 30, 45 and
// 60 degrees.
double QZ_FaultCurved_2Dip::NodeDip(double gpos, int j, int nDown) const {
  const double m = dip + (dipLower - dip) * j / static_cast<double>(nDown);
  return gpos <= 1 ? m + (dip - m) * std::pow(gpos, dipExponent) / 2
                   : dip + (m - dip) * std::pow(2 - gpos, dipExponent) / 2;
}

double QZ_FaultCurved_2Dip::ColumnStep(double gpos, int nDown) const {
  // The steps of a column share one length, chosen so that the column drops
  // exactly from the top to the bottom depth over its nDown - 1 steps.
  double drop = 0;
  // The last node is left out because no step starts there. With 11 nodes at 30 degrees the sines
  // sum to 5, so a dz of 5000 needs steps of 1000.
  for (int j = 0; j + 1 < nDown; ++j) drop += std::sin(NodeDip(gpos, j, nDown));
  const double dz = topZ - bottomZ;
  return drop > 1e-12 && std::isfinite(dz) ? dz / drop : 0.0;
}

void QZ_FaultCurved_2Dip::UpdateFault(int retaper, const QZ_LonLatMapper* projection) {
  // Passes over the listric update, which would give d0 a value; DrawSection relies on d0 staying
  // 0 here.
  QZ_FaultPatch::UpdateFault(retaper, projection);
  const double a = (dip + dipLower) / 2.0;
  const double dx = strikeDir.y, dy = -strikeDir.x;
  chordDir = QZ_Vector3D(std::cos(a) * dx, std::cos(a) * dy, -std::sin(a));
  // The down-dip length of the middle column, which ends at the bottom depth.
  const int nDown = gridDown >= 2 ? gridDown : 11;
  width = static_cast<float>(ColumnStep(1.0, nDown) * (nDown - 1));
}

float QZ_FaultCurved_2Dip::FillGrid(QZ_NodeTable& g, int nAlong, int nDown) {
  if (nAlong < 2 || nDown < 2) return width;
  width = static_cast<float>(ColumnStep(1.0, nDown) * (nDown - 1));
  const double ds = length / (nAlong - 1.0);
  const double dx = strikeDir.y, dy = -strikeDir.x;  // horizontal dip direction
  // Each column starts on the straight top edge in row 0 and has its own step length, which is why
  // RowFromTop returns k unchanged for this fault.
  for (int i = 0; i < nAlong; ++i) {
    const double s = i * ds;
    const double gpos = 2.0 * i / (nAlong - 1.0);
    const double dw = ColumnStep(gpos, nDown);
    double X = 0, Y = 0, Z = 0;
    for (int j = 0; j < nDown; ++j) {
      const double o = NodeDip(gpos, j, nDown);
      g.At(0, i, j) = static_cast<float>(xy1.x + s * strikeDir.x + X);
      g.At(1, i, j) = static_cast<float>(xy1.y + s * strikeDir.y + Y);
      g.At(2, i, j) = static_cast<float>(j + 1 == nDown ? bottomZ : topZ + Z);
      g.At(3, i, j) = static_cast<float>(o);
      X += dw * std::cos(o) * dx;
      Y += dw * std::cos(o) * dy;
      Z -= dw * std::sin(o);
    }
  }
  if (&g == &grid) MakeCells();
  return width;
}

void QZ_FaultCurved_2Dip::MakeCells() {
  // Has to run first: it recreates the cells, whose strike and half-width are then replaced below.
  QZ_FaultCurved::MakeCells();
  auto node = [&](int c, int r) {
    return QZ_Vector3D(grid.At(0, c, r), grid.At(1, c, r), grid.At(2, c, r));
  };
  for (int r = 0; r < cellsDown; ++r)
    for (int c = 0; c < cellsAlong; ++c) {
      QZ_FaultCell& cell = cells[static_cast<size_t>(r) * cellsAlong + c];
      cell.strike = StrikeOfStep(grid.At(0, c + 1, r) - grid.At(0, c, r),
                                 grid.At(1, c + 1, r) - grid.At(1, c, r));
      // Each column has its own step down the fault: the cell is as wide as
      // the mean of its two edges.
      cell.halfWidth = 0.25 * ((node(c, r + 1) - node(c, r)).Length() +
                               (node(c + 1, r + 1) - node(c + 1, r)).Length());
    }
}
