// Terrain analyses of one elevation grid: filling single-cell pits, the
// descending (D8) flow path from a picked point, and topographic openness
// with slope and aspect. Heights at or below -29000 are cells without data;
// heights enter in metres (sample x value scale), distances in metres of the
// grid's projected cell size.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Vector.h"
#include "maplayers/Dem.h"

namespace {

// Derives terrain measures from the height rows, with the cell sizes supplying the distances for
// the flow path and the openness. FillPits is the one method here that changes the grid, so
// running it first alters what the others see. TraceFlowPath writes a table, while ComputeOpenness
// writes five caller-owned layers, using the same angle formulas as DirectionalOpenness but
// arranged for whole rows. Rows count from the south, so a larger row index lies further north.
constexpr float kDemTerrainVoid = -29000.0f;
constexpr double kDemTerrainDeg = 180.0 / 3.14159265358979323846;

}  // namespace

// Divides the projected width by the column count: 3000 m over 100 columns gives 30 m. An empty or
// reversed extent falls back to header.step and then to 50, so the result is always positive and
// can serve as a divisor.
double QZ_Dem::CellSizeX() const {
  const int nx = GetColumnCount();
  const double a = nx > 0 ? (double(header.bounds[2]) - header.bounds[0]) / nx : 0;
  if (a > 0) return a;
  return header.step > 0 ? double(header.step) : 50.0;
}

// Falls back to the column spacing, which amounts to square cells, when the projected height is
// unusable.
double QZ_Dem::CellSizeY() const {
  const int ny = GetRowCount();
  const double b = ny > 0 ? (double(header.bounds[3]) - header.bounds[1]) / ny : 0;
  if (b > 0) return b;
  return CellSizeX();
}

// Raises each inner cell that lies below all eight neighbours to the lowest of them, and repeats
// until a pass changes nothing. Returns the number raised in the first pass; 0 can also mean that
// the grid is too small. Edge cells keep their heights. A wider pit is only levelled: neighbouring
// cells of 3 and 5 ringed by 9 become 5 and 5, and then neither is lower than all its neighbours.
int QZ_Dem::FillPits() {
  const int nx = GetColumnCount(), ny = GetRowCount();
  if (nx < 10 || ny < 3 || rowTable_.empty()) return 0;
  std::vector<float> copy(std::size_t(nx) * std::size_t(ny));
  int first = -1;
  // The loop ends because heights only go up, and only to values already present in the grid.
  for (;;) {
    // Each pass reads this snapshot and writes the grid, so the result does not depend on the
    // order of cells or on how the rows are shared among threads.
    for (int r = 0; r < ny; ++r)
      std::copy_n(rowTable_[std::size_t(r)], nx, copy.begin() + std::ptrdiff_t(r) * nx);
    int raised = 0;
#pragma omp parallel for schedule(static) reduction(+ : raised) if (std::int64_t(nx) * ny > 65536)
    for (int r = 1; r < ny - 1; ++r) {
      const float* s = copy.data() + std::ptrdiff_t(r - 1) * nx;
      const float* m = s + nx;
      const float* n = m + nx;
      float* out = rowTable_[std::size_t(r)];
      for (int c = 1; c < nx - 1; ++c) {
        const float lo =
            std::min({s[c - 1], s[c], s[c + 1], m[c - 1], m[c + 1], n[c - 1], n[c], n[c + 1]});
        // The comparison is strict, so flat ground stays as it is. A neighbour without data makes
        // lo no higher than the void limit, so a cell with data beside it is not raised.
        if (lo > m[c]) {
          out[c] = lo;
          ++raised;
        }
      }
    }
    if (first < 0) first = raised;
    if (raised == 0) break;
  }
  return first;
}

// Follows the steepest unvisited neighbour from the first point; further points are ignored. The
// path ends at the grid's edge, at a full table, or where no acceptable step remains, and this
// still returns 1 with the samples gathered so far. Columns are distance, cell column, cell row
// and height.
int QZ_Dem::TraceFlowPath(const std::vector<QZ_Vector2D>& points, QZ_MultiVarObj* table) const {
  const int nx = GetColumnCount(), ny = GetRowCount();
  if (nx < 1 || ny < 1 || rowTable_.empty() || !table || points.empty()) return 0;
  const double west = header.x0, east = header.x1, south = header.y0, north = header.y1;
  if (!(east > west) || !(north > south)) return 0;
  // The start cell, its row counted from the south as the grid's rows are.
  const double fc = std::floor(nx * (points[0].x - west) / (east - west));
  const double fr = std::floor(ny * (points[0].y - south) / (north - south));
  // Written so that a NaN coordinate fails too, and tested before the conversion to int.
  if (!(fc >= 0 && fc < nx && fr >= 0 && fr < ny)) return 0;
  int c = int(fc), r = int(fr);
  const int rows = nx * 10;
  if (!table->Allocate(4, rows)) return 0;
  table->columnCount = 4;
  double** col = table->GetColumns();
  const double a = CellSizeX(), b = CellSizeY(), f = std::sqrt(a * a + b * b);
  // Directions 1 .. 8: row and column offsets and spacings.
  static constexpr int kDr[9] = {0, -1, -1, 0, 1, 1, 1, 0, -1};
  // Direction 1 points south and the numbers go round by 45 degrees through east (3), north (5)
  // and west (7). The turning arithmetic below relies on this circular order.
  static constexpr int kDc[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};
  const double spacing[9] = {0, b, f, a, f, b, f, a, f};
  // Marking cells keeps the path from circling on flat ground.
  std::vector<std::uint8_t> visited(std::size_t(nx) * std::size_t(ny), 0);
  auto height = [&](int rr, int cc) { return rowTable_[std::size_t(rr)][cc]; };
  const float scale = header.scale;
  double distance = 0;
  int n = 0;
  auto sample = [&]() {
    col[0][n] = distance, col[1][n] = c, col[2][n] = r, col[3][n] = height(r, c) * scale;
    ++n;
  };
  sample();
  visited[std::size_t(r) * nx + c] = 1;
  int J = 1;
  // Staying off the outermost cells guarantees that all eight neighbours exist, and n < rows
  // leaves room for the one sample added per step.
  while (c >= 1 && c <= nx - 2 && r >= 1 && r <= ny - 2 && n < rows) {
    double s[9];
    bool marked[9];
    double m = 1000, u = 1000;
    const float h0 = height(r, c) * scale;
    for (int k = 1; k <= 8; ++k) {
      const int rr = r + kDr[k], cc = c + kDc[k];
      const float h = height(rr, cc);
      // A neighbour without data is no way down.
      marked[k] = visited[std::size_t(rr) * nx + cc] != 0 || h <= kDemTerrainVoid;
      // Slopes are height change over distance, negative downhill. A void gets 1000, which can
      // never win as the minimum against real ground.
      s[k] = h <= kDemTerrainVoid ? 1000 : (h * scale - h0) / spacing[k];
      m = std::min(m, s[k]);
      if (!marked[k]) u = std::min(u, s[k]);
    }
    // Here u is the best slope among unvisited neighbours and m the best among all. A rise of up
    // to 0.1 is still taken, but not when a visited neighbour is steeper by more than 0.01: u =
    // -0.05 against m = -0.08 ends the path. With no unvisited neighbour u stays at 1000, which
    // ends it as well.
    if (u > 0.1 || u - m > 0.01) break;
    int taken = 0;
    // Among equally steep neighbours the one straight ahead wins, then ever wider turns to either
    // side.
    for (int t : {0, 1, -1, 2, -2, 3, -3}) {
      // Adding 16 keeps the remainder positive, so numbers wrap within 1 to 8: J = 1 with t = -1
      // gives 15 % 8 + 1 = 8.
      const int k = (J - 1 + t + 16) % 8 + 1;
      if (s[k] == u && !marked[k]) {
        taken = k;
        break;
      }
    }
    if (!taken) break;
    r += kDr[taken], c += kDc[taken];
    visited[std::size_t(r) * nx + c] = 1;
    J = taken;
    distance += spacing[taken];
    sample();
  }
  table->dataRowCount = n;
  QZ_Var1D* vars = table->GetVariables();
  vars[0].Set(n, 0, QZ_Math::CeilOneDigit(distance), "L", "m", 1);
  vars[1].Set(n, 0, nx, "x", "", 0);
  vars[2].Set(n, 0, ny, "y", "", 0);
  vars[3].Set(n, header.vmin, header.vmax, "H", "", 2);
  table->header[0] = "Elevation distribution";
  table->headerCount = 1;
  return 1;
}

// Scans one profile whose entry 0 is the centre; entries 1 to k - 1 need nonzero distances in d.
// Heights and distances must share a unit, as no scale is applied. The extremes are kept as
// tangents and turned into angles at the end: a single point 10 higher at distance 10 gives t = 1,
// so 45 degrees positive and 135 negative.
void QZ_Dem::DirectionalOpenness(const float* h, const float* d, int k, float* positive,
                                 float* negative) {
  float mx = -90, mn = 90;
  for (int i = 1; i < k; ++i) {
    if (h[i] <= kDemTerrainVoid) continue;  // no terrain there
    const float t = (h[i] - h[0]) / d[i];
    mx = std::max(mx, t);
    mn = std::min(mn, t);
  }
  *positive = float(90.0 - std::atan(double(mx)) * kDemTerrainDeg);
  *negative = float(90.0 + std::atan(double(mn)) * kDemTerrainDeg);
}

// Fills, in order, positive openness, negative openness, their mean, slope and aspect in degrees,
// indexed as [column][row]. Border cells and cells without data are not written, so the caller's
// values remain there. The divisor shortens the profile distances and thus steepens openness
// angles; slope and aspect ignore it.
void QZ_Dem::ComputeOpenness(float** const out[5], float radius, float divisor) const {
  const int nx = GetColumnCount(), ny = GetRowCount();
  if (nx < 1 || ny < 1 || rowTable_.empty() || !out) return;
  for (int g = 0; g < 5; ++g)
    if (!out[g]) return;
  const double a = CellSizeX(), b = CellSizeY(), ab = std::sqrt(a * a + b * b);
  if (!(divisor > 0) || !std::isfinite(divisor)) divisor = 1;
  // K counts the centre as well: a radius of 300 with 30 m cells gives K = 10 and profile points 1
  // to 9. The same count serves all directions, so diagonal profiles reach further in metres.
  const int K = std::clamp(int(double(radius) / a), 0, std::max(nx, ny));
  // Distances along a row (columns), along a column (rows) and diagonally.
  std::vector<float> alongRow(std::size_t(std::max(K, 1))), alongColumn(alongRow.size()),
      diagonal(alongRow.size());
  for (int i = 0; i < K; ++i) {
    alongRow[std::size_t(i)] = float(i * a / divisor);
    alongColumn[std::size_t(i)] = float(i * b / divisor);
    diagonal[std::size_t(i)] = float(i * ab / divisor);
  }
  const float scale = header.scale;
  float* const* z = rowTable_.data();
  // Reciprocal distances of the three kinds of profile.
  auto inverse = [K](const std::vector<float>& d) {
    std::vector<float> v(d.size(), 0.0f);
    // Entry 0 stays 0, as the centre's distance is zero and has no reciprocal.
    for (int i = 1; i < K; ++i) v[std::size_t(i)] = 1.0f / d[std::size_t(i)];
    return v;
  };
  const std::vector<float> invRow = inverse(alongRow), invColumn = inverse(alongColumn),
                           invDiagonal = inverse(diagonal);
  constexpr float kDeg = float(kDemTerrainDeg);
  // Row by row, one direction at a time over all cells of the row: the
  // profile points of neighbouring cells lie side by side in memory, so the
  // scans run on vectors. The same sums as DirectionalOpenness per profile.
#pragma omp parallel
  {
    // These buffers are declared inside the parallel region so that each thread has its own; the
    // output is shared, but each thread writes only its own rows.
    const std::size_t width = static_cast<std::size_t>(nx);
    std::vector<float> mx(width), mn(width), sumP(width), sumN(width), h0s(width);
#pragma omp for schedule(static)
    for (int r = 1; r < ny - 1; ++r) {
      const float* row = z[r];
      for (int c = 0; c < nx; ++c) {
        sumP[std::size_t(c)] = sumN[std::size_t(c)] = 0;
        h0s[std::size_t(c)] = row[c] * scale;
      }
      // For ny = 100 and K = 10, profiles to higher rows are taken up to row 89 and those to lower
      // rows from row 9, where they end exactly at row 0.
      const bool up = r<ny - K, down = r> K - 2;
      // Cells 1 .. nx - 2 whose profile (dr, dc) stays inside the grid.
      auto take = [&](int dr, int dc, const std::vector<float>& inv) {
        const int c0 = dc < 0 ? std::max(1, K - 1) : 1;
        const int c1 = dc > 0 ? std::min(nx - 2, nx - K - 1) : nx - 2;
        if (c1 < c0) return;
        float* const pmx = mx.data();
        float* const pmn = mn.data();
        const float* const ph0 = h0s.data();
        for (int c = c0; c <= c1; ++c) pmx[c] = -90.0f, pmn[c] = 90.0f;
        for (int i = 1; i < K; ++i) {
          // Shifted so that src[c] is the i-th profile point of cell c for the whole row.
          const float* src = z[r + i * dr] + i * dc;
          const float w = inv[std::size_t(i)];
#pragma omp simd
          for (int c = c0; c <= c1; ++c) {
            const float v = src[c];
            const float t = (v * scale - ph0[c]) * w;
            // The test uses the raw sample, and the selections below replace branches so that the
            // loop can run on vectors.
            const bool valid = v > kDemTerrainVoid;
            pmx[c] = valid && t > pmx[c] ? t : pmx[c];
            pmn[c] = valid && t < pmn[c] ? t : pmn[c];
          }
        }
        for (int c = c0; c <= c1; ++c) {
          sumP[std::size_t(c)] += 90.0f - std::atan(pmx[c]) * kDeg;
          sumN[std::size_t(c)] += 90.0f + std::atan(pmn[c]) * kDeg;
        }
      };
      if (up) take(1, 0, invColumn);
      if (up) take(1, 1, invDiagonal);
      take(0, 1, invRow);
      if (down) take(-1, 1, invDiagonal);
      if (down) take(-1, 0, invColumn);
      if (down) take(-1, -1, invDiagonal);
      take(0, -1, invRow);
      if (up) take(1, -1, invDiagonal);
      for (int c = 1; c < nx - 1; ++c) {
        const float h0 = row[c];
        if (h0 <= kDemTerrainVoid) continue;
        // Central differences over two cells; one-sided beside a cell
        // without data.
        auto diff = [&](float lo, float hi, double spacing) {
          const bool l = lo > kDemTerrainVoid, u = hi > kDemTerrainVoid;
          if (l && u) return (double(hi) - lo) * scale / (2 * spacing);
          if (u) return (double(hi) - h0) * scale / spacing;
          if (l) return (double(h0) - lo) * scale / spacing;
          return 0.0;
        };
        const double gx = diff(row[c - 1], row[c + 1], a);
        const double gy = diff(z[r - 1][c], z[r + 1][c], b);
        const float pos = sumP[std::size_t(c)] / 8, neg = sumN[std::size_t(c)] / 8;
        out[0][c][r] = pos;
        out[1][c][r] = neg;
        out[2][c][r] = (pos + neg) / 2;
        out[3][c][r] = float(std::atan(std::sqrt(gx * gx + gy * gy)) * kDemTerrainDeg);
        // The direction points uphill, counter-clockwise from increasing columns, within -180 to
        // 180: a rise only towards higher rows gives 90, and level ground gives 0.
        out[4][c][r] = float(std::atan2(gy, gx) * kDemTerrainDeg);
      }
    }
  }
}
