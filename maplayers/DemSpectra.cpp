// Result tables of one elevation grid: the distribution of heights, the mean
// power spectra along rows and columns, the two-dimensional power spectrum
// and the height profile along a picked polyline. Spectral sample spacings
// are the grid's projected cell sizes, each axis its own.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Vector.h"
#include "maplayers/Dem.h"
#include "numerics/FftwPlans.h"

namespace {

// Turns the grid's height samples into plot tables that the caller passes in, without changing the
// grid. The methods do not depend on one another and follow one order: check grid and table, work
// out the sizes, call Allocate, fetch the column pointers, write the rows, then set dataRowCount
// and the axis ranges. A return of 0 comes no later than the Allocate call, so nothing fails once
// rows are being written. Heights are raw samples times header.scale, with a scale of 0 read as 1.
constexpr float kDemSpectraVoid = -29000.0f;

// The smallest power of two from 2 on that is not below n.
int DemSpectraPow2(int n) {
  int p = 2;
  while (p < n) p *= 2;
  return p;
}

}  // namespace

// Two passes over the grid: the first finds the height range, the second counts heights into bins
// of width w. The counts are then divided by their total, so column 1 sums to 1. Returns 0 when no
// cell has data, or when the rounded range has no extent, as for a grid that is exactly 5 m
// everywhere.
int QZ_Dem::ElevationDistribution(QZ_MultiVarObj* table) const {
  const int nx = GetColumnCount(), ny = GetRowCount();
  if (nx < 1 || ny < 1 || rowTable_.empty() || !table) return 0;
  const float scale = header.scale != 0 ? header.scale : 1.0f;
  // The range of the heights with data (the header's may be stale).
  float lo = 1e30f, hi = -1e30f;
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      const float v = rowTable_[std::size_t(r)][c];
      // The void limit applies to the raw sample, so the test has to come before scaling.
      if (v > kDemSpectraVoid) lo = std::min(lo, v * scale), hi = std::max(hi, v * scale);
    }
  if (!(lo <= hi)) return 0;
  const float top = std::ceil(hi), bottom = std::floor(lo);
  if (!(top > bottom)) return 0;
  const float w = QZ_Math::FloorOneDigitF((top - bottom) / 100);
  if (!(w > 0)) return 0;
  // The two extra bins keep the topmost height inside the table. A range of 0 to 250 with a width
  // of 2 gives 125 + 2 = 127 bins, and the height 250 itself falls into bin 125.
  const int n = int((top - bottom) / w + 2);
  if (n < 1 || n > 100000 || !table->Allocate(2, n)) return 0;
  table->columnCount = 2;
  double** col = table->GetColumns();
  std::fill_n(col[1], n, 0.0);
  double total = 0;
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      const float v = rowTable_[std::size_t(r)][c];
      if (v <= kDemSpectraVoid) continue;
      // The bin is range-checked as a double before it is converted to an index. With bottom 0 and
      // w 2, a height of 7 gives floor(3.5) = 3, and the centre of bin 3 is 2 * 3.5 = 7.
      const double k = std::floor((double(v) * scale - bottom) / w);
      if (k >= 0 && k < n) col[1][int(k)] += 1, total += 1;
    }
  for (int k = 0; k < n; ++k) {
    col[0][k] = bottom + w * (k + 0.5);
    if (total > 0) col[1][k] /= total;
  }
  table->dataRowCount = n;
  QZ_Var1D* vars = table->GetVariables();
  vars[0].Set(n, bottom, top, "Z", "m", 1);
  vars[1].Set(n, 0, 1, "p", "", 2);
  table->header[0] = "Elevation distribution";
  table->headerCount = 1;
  return 1;
}

// Averages the powers of separate transforms, not the heights, so rows with different phases do
// not cancel out. Rows and columns share the length N and one work buffer, but bin j means j / (N
// dx) in px and j / (N dy) in py. That is why py has to be interpolated onto the row frequencies
// before both fit into one table.
int QZ_Dem::MeanPowerSpectra(QZ_MultiVarObj* table) const {
  const int nx = GetColumnCount(), ny = GetRowCount();
  if (nx < 1 || ny < 1 || rowTable_.empty() || !table) return 0;
  const double dx = CellSizeX(), dy = CellSizeY();
  const int N = DemSpectraPow2(std::max(nx, ny));
  const int half = N / 2;
  const float scale = header.scale != 0 ? header.scale : 1.0f;
  std::vector<double> data(std::size_t(2) * N);
  // Bins 0 .. N/2; row i of the table is bin i + 1, frequency (i + 1) / (N d).
  std::vector<double> px(std::size_t(half + 1), 0.0), py(std::size_t(half + 1), 0.0);
  // One series of n values (at(k)) into the accumulated spectrum.
  auto add = [&](int n, auto at, std::vector<double>& sum) {
    // The clearing does three jobs: it pads the series with zeros beyond n, resets the imaginary
    // parts, and removes the previous result, which the transform left in this same buffer.
    std::fill(data.begin(), data.end(), 0.0);
    for (int k = 0; k < n; ++k) {
      const float v = at(k);
      data[std::size_t(2 * k)] = v > kDemSpectraVoid ? double(v) * scale : 0.0;
    }
    lv::fftw::Complex(data.data(), N, +1);
    // The input is real, so the bins above N/2 only mirror those below and are not needed.
    for (int j = 0; j <= half; ++j) {
      const double re = data[std::size_t(2 * j)], im = data[std::size_t(2 * j + 1)];
      sum[std::size_t(j)] += (re * re + im * im) / N;
    }
  };
  int rowsUsed = 0, colsUsed = 0;
  // Every fourth row and column is used, starting at index 0. Both extents are at least 1 here, so
  // neither rowsUsed nor colsUsed can be zero as a divisor.
  for (int r = 0; r < ny; r += 4, ++rowsUsed)
    add(
        nx, [&](int k) { return rowTable_[std::size_t(r)][k]; }, px);
  for (int c = 0; c < nx; c += 4, ++colsUsed)
    add(
        ny, [&](int k) { return rowTable_[std::size_t(k)][c]; }, py);
  // The column spectrum is sampled at the row spectrum's frequencies
  // (linear in frequency); rows beyond either spectrum's reach are left out.
  const double fMaxX = half / (N * dx), fMaxY = half / (N * dy);
  // Cuts the table at the lower of the two highest frequencies. With N = 8, dx = 1 and dy = 2 the
  // limits are 0.5 and 0.25, so rows drops from 4 to 2, as 2 / 8 = 0.25. The small tolerance keeps
  // rounding from dropping a row that lies exactly on the limit.
  int rows = half;
  while (rows > 1 && double(rows) / (N * dx) > std::min(fMaxX, fMaxY) + 1e-12) --rows;
  if (!table->Allocate(3, rows)) return 0;
  table->columnCount = 3;
  double** col = table->GetColumns();
  for (int i = 0; i < rows; ++i) {
    const double f = (i + 1.0) / N / dx;
    col[0][i] = f;
    col[1][i] = px[std::size_t(i + 1)] / rowsUsed;
    // With N = 8, dx = 1 and dy = 2, row 0 has f = 1/8 and reads column bin 1/8 * 8 * 2 = 2, which
    // is the same frequency, 2 / 16.
    const double j = f * N * dy;  // fractional bin of the column spectrum
    const int j0 = std::clamp(int(std::floor(j)), 0, half);
    const int j1 = std::min(j0 + 1, half);
    const double t = std::clamp(j - j0, 0.0, 1.0);
    col[2][i] = ((1 - t) * py[std::size_t(j0)] + t * py[std::size_t(j1)]) / colsUsed;
  }
  // Zero powers are skipped because the axes are logarithmic. Both power columns get the range of
  // the row spectrum; a grid without data has no positive power and falls back to 1e-6 to 1.
  double lo = 1e300, hi = -1e300;
  for (int i = 0; i < rows; ++i)
    if (col[1][i] > 0) lo = std::min(lo, col[1][i]), hi = std::max(hi, col[1][i]);
  if (!(lo <= hi)) lo = 1e-6, hi = 1;
  table->dataRowCount = rows;
  QZ_Var1D* vars = table->GetVariables();
  vars[0].Set(rows, QZ_Math::FloorOneDigit(col[0][0]), QZ_Math::CeilOneDigit(col[0][rows - 1]), "f",
              "1/m", 1);
  vars[1].Set(rows, QZ_Math::FloorOneDigitF(float(lo)), QZ_Math::CeilOneDigitF(float(hi)), "PSD_x",
              "", 2);
  vars[2].Set(rows, QZ_Math::FloorOneDigitF(float(lo)), QZ_Math::CeilOneDigitF(float(hi)), "PSD_y",
              "", 2);
  for (int k = 0; k < 3; ++k) vars[k].logMode = 1;
  table->header[0] = "Mean power spectrum density";
  table->headerCount = 1;
  return 1;
}

// Transforms the whole zero-padded grid at once and stores the logarithm of the power relative to
// the zero frequency. Table rows run along the row frequencies, table columns 1 and up along the
// column frequencies, whose values go to positionValues.
int QZ_Dem::PowerSpectrum2D(QZ_MultiVarObj* table) const {
  const int nx = GetColumnCount(), ny = GetRowCount();
  if (nx < 1 || ny < 1 || rowTable_.empty() || !table) return 0;
  const double dx = CellSizeX(), dy = CellSizeY();
  const int Nx = DemSpectraPow2(nx), Ny = DemSpectraPow2(ny);
  const float scale = header.scale != 0 ? header.scale : 1.0f;
  std::vector<double> in(std::size_t(Nx) * Ny, 0.0), out(std::size_t(Ny) * (Nx / 2 + 1) * 2);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      const float v = rowTable_[std::size_t(r)][c];
      in[std::size_t(r) * Nx + c] = v > kDemSpectraVoid ? double(v) * scale : 0.0;
    }
  if (!lv::fftw::RealToHalf2D(in.data(), out.data(), Ny, Nx)) return 0;
  const int Lx = Nx / 2, Ly = Ny / 2;
  // Picks every s-th wave number, without averaging, until neither side exceeds 512. A grid of
  // 5000 by 3000 is padded to 8192 by 4096, the halves are 4096 and 2048, and s = 8 leaves 512
  // columns and 256 rows.
  int s = 2;
  while (std::max(Lx / s, Ly / s) > 512) s *= 2;
  const int columns = std::max(1, Lx / s), rows = std::max(1, Ly / s);
  if (!table->Allocate(columns + 1, rows)) return 0;
  table->columnCount = columns + 1;
  double** col = table->GetColumns();
  // Row i and column j of the table are the wave numbers r + 1 and c + 1
  // (frequencies (r + 1) / (Ny dy), (c + 1) / (Nx dx)); the zero-frequency
  // power normalises.
  auto power = [&](int r, int c) {
    // The half spectrum keeps Nx / 2 + 1 complex values per row, stored as pairs of doubles, so c
    // may run up to Nx / 2 inclusive.
    const std::size_t k = (std::size_t(r) * (Nx / 2 + 1) + c) * 2;
    return out[k] * out[k] + out[k + 1] * out[k + 1];
  };
  const double p0 = power(0, 0);
  // When the heights have one sign, no bin can exceed p0 and the logarithms stay at or below 0. If
  // the heights sum to zero, the powers remain unscaled; the 1e-30 added below keeps the logarithm
  // of a zero power finite at -30.
  const double norm = p0 > 0 ? 1.0 / p0 : 1.0;
  for (int r = 0, i = 0; r < Ly && i < rows; r += s, ++i) {
    col[0][i] = (r + 1.0) / Ny / dy;
    for (int c = 0, j = 0; c < Lx && j < columns; c += s, ++j)
      col[j + 1][i] = std::log10(power(r + 1, c + 1) * norm + 1e-30);
  }
  for (int c = 0, j = 0; c < Lx && j < columns; c += s, ++j)
    table->positionValues[std::size_t(j)] = (c + 1.0) / Nx / dx;
  table->dataRowCount = rows;
  table->positionVar.Set(columns, QZ_Math::FloorOneDigit(table->positionValues[0]),
                         QZ_Math::CeilOneDigit(table->positionValues[std::size_t(columns - 1)]),
                         "f", "1/m", 1);
  QZ_Var1D* vars = table->GetVariables();
  vars[0].Set(rows, QZ_Math::FloorOneDigit(col[0][0]), QZ_Math::CeilOneDigit(col[0][rows - 1]), "f",
              "1/m", 1);
  for (int j = 1; j <= columns; ++j) vars[j].Set(rows, -15, 0, "PSD", "", 2);
  table->header[0] = "Mean power spectrum density";
  table->header[1] = "PSD";
  table->headerCount = 1;
  return 1;
}

// Walks the segments in steps of one cell length and reads the nearest lower cell at each step,
// without interpolation. The first loop only sizes the table and must round the segment ends
// exactly as the second one does, or the capacity would not match.
int QZ_Dem::ElevationProfile(const std::vector<QZ_Vector2D>& points, QZ_MultiVarObj* table) const {
  const int nx = GetColumnCount(), ny = GetRowCount();
  if (nx < 1 || ny < 1 || rowTable_.empty() || !table || points.size() < 2) return 0;
  const double west = header.x0, east = header.x1, south = header.y0, north = header.y1;
  if (!(east > west) || !(north > south)) return 0;
  auto position = [&](const QZ_Vector2D& p, double& col, double& row) {
    col = nx * (p.x - west) / (east - west);
    row = ny * (p.y - south) / (north - south);
  };
  // Sizing: the truncated running total of the segments' lengths.
  long long total = 0;
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    double c0, r0, c1, r1;
    position(points[k], c0, r0);
    position(points[k + 1], c1, r1);
    const double len = std::hypot(std::trunc(c1) - std::floor(c0), std::trunc(r1) - std::floor(r0));
    if (!std::isfinite(len)) return 0;
    // As total is whole, each segment adds int(len), which is the largest number of samples it can
    // write below.
    total = (long long)(double(total) + len);
    if (total > 10000000) return 0;  // far beyond any grid
  }
  const int capacity = int(total) + 10;
  if (!table->Allocate(2, capacity)) return 0;
  table->columnCount = 2;
  double** col = table->GetColumns();
  const float scale = header.scale != 0 ? header.scale : 1.0f;
  int n = 0;
  for (std::size_t k = 0; k + 1 < points.size() && n < capacity; ++k) {
    double c0, r0, c1, r1;
    position(points[k], c0, r0);
    position(points[k + 1], c1, r1);
    const double sc = std::floor(c0), sr = std::floor(r0);
    const double ex = std::trunc(c1) - sc, ey = std::trunc(r1) - sr;
    const double len = std::hypot(ex, ey);
    const int steps = int(len);
    // Also prevents the division by a zero length when both ends lie in one cell.
    if (steps < 1) continue;
    const double ux = ex / len, uy = ey / len;
    for (int i = 0; i < steps && n < capacity; ++i) {
      // From cell (2, 1) to (6, 4) the length is 5 and the step (0.8, 0.6), giving cells (2, 1),
      // (2, 1), (3, 2), (4, 2) and (5, 3). The end cell is left to the next segment, which starts
      // there.
      const int c = int(sc + i * ux), r = int(sr + i * uy);
      // Samples outside the grid do not advance n, so column 0 counts kept samples and closes up
      // over the gap.
      if (c < 0 || c >= nx || r < 0 || r >= ny) continue;
      col[0][n] = n;
      col[1][n] = double(rowTable_[std::size_t(r)][c]) * scale;
      ++n;
    }
  }
  table->dataRowCount = n;
  QZ_Var1D* vars = table->GetVariables();
  vars[0].Set(n, 0, n, "L", "pix", 1);
  double lo = 0, hi = 1;
  if (n > 0) {
    lo = *std::min_element(col[1], col[1] + n);
    hi = *std::max_element(col[1], col[1] + n);
  }
  vars[1].Set(n, QZ_Math::FloorOneDigit(lo), QZ_Math::CeilOneDigit(hi), "H", "", 2);
  table->header[0] = "Elevation distribution";
  table->headerCount = 1;
  return 1;
}
