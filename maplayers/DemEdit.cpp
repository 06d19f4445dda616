// Editing whole elevation grids: spline smoothing, edge repair, nearest-cell
// resampling, trimming to a box, joining neighbour tiles and the decimated
// copy. Operations that change the size build the new block first and swap
// it in, so a refused or failed edit leaves the grid as it was.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "maplayers/Dem.h"
#include "numerics/SplineGrid.h"

namespace {
// In units of the stored samples. A difference of exactly 100 is still accepted as terrain.
constexpr float kDemEditJump = 100.0f;
}  // namespace

namespace {
// Builds a grid of cols x rows x bands whose sample (b, r, c) is
// value(b, r, c); false (dem unchanged) when it cannot be allocated.
template <class F>
bool DemEditRebuild(QZ_Dem& dem, int cols, int rows, F value) {
  // The counts live in 16-bit header fields and are written through an unsigned type: 40000 is
  // stored as -25536 and comes back when read as unsigned.
  if (cols < 1 || rows < 1 || cols > 65535 || rows > 65535) return false;
  QZ_LemHeader h = dem.header;
  h.nx = std::int16_t(std::uint16_t(cols));
  h.ny = std::int16_t(std::uint16_t(rows));
  const int bands = dem.GetBandCount();
  // The new samples go into a separate grid, because value() usually reads from dem itself and
  // needs the old block and the old counts until the last sample is made.
  QZ_Dem fresh;
  fresh.header = h;
  if (!fresh.AllocateForOverwrite()) return false;
  float* out = fresh.GetHeights();
  for (int b = 0; b < bands; ++b)
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) out[(std::int64_t(b) * rows + r) * cols + c] = value(b, r, c);
  // Keep everything but the samples and the counts.
  std::string path = dem.path;
  const int fi = dem.frameIndex, fb = dem.frameIndexB, mg = dem.maxGridSize;
  // From here on value() must not be called again: its source is gone.
  dem.Clear();
  dem.header = h;
  if (!dem.AllocateForOverwrite()) return false;
  std::copy(out, out + std::int64_t(cols) * rows * bands, dem.GetHeights());
  dem.path = std::move(path);
  dem.frameIndex = fi, dem.frameIndexB = fb, dem.maxGridSize = mg;
  return true;
}

// Bands follow one another in the block, each stored row by row. The pointer holds until the grid
// is next reallocated.
const float* DemEditBand(QZ_Dem& dem, int b) {
  return dem.GetHeights() + std::int64_t(b) * dem.GetColumnCount() * dem.GetRowCount();
}
}  // namespace

// Replaces the heights of each band by a spline fit on the grid's own nodes. A failed fit is
// reported through error_ while the result stays 1; 0 is kept for an empty grid or sizes out of
// range.
int QZ_Dem::SmoothSpline(int n, int m) {
  const int nx = GetColumnCount(), ny = GetRowCount();
  if (nx < 1 || ny < 1 || heights_.empty()) {
    error_ = "the grid is empty";
    return 0;
  }
  if (n < 1 || m < 1 || n > 4096 || m > 20) {
    error_ = "the spline sizes are out of range";
    return 0;
  }
  std::vector<double> x(static_cast<std::size_t>(nx)), y(static_cast<std::size_t>(ny));
  // The order in bounds is west, south, east, north.
  const double w = header.bounds[0], s = header.bounds[1], e = header.bounds[2],
               nn = header.bounds[3];
  // Nodes run from edge to edge, so the divisor is nx - 1. An axis of one node sits on the lower
  // bound, which avoids dividing by zero.
  for (int i = 0; i < nx; ++i) x[std::size_t(i)] = nx > 1 ? w + i * (e - w) / (nx - 1) : w;
  for (int j = 0; j < ny; ++j) y[std::size_t(j)] = ny > 1 ? s + j * (nn - s) / (ny - 1) : s;
  bool fitted = true;
  // The call stands to the left of && on purpose: the other way round, one failed band would keep
  // the later bands from being fitted.
  for (int b = 0; b < GetBandCount(); ++b)
    fitted = QZ_SplineGridFit(x.data(), nx, y.data(), ny, n, m,
                              heights_.data() + std::int64_t(b) * nx * ny, nx, nullptr) &&
             fitted;
  if (!fitted) error_ = "the spline does not fit this grid; nothing changed";
  return 1;
}

// Replaces an outer sample by its inner neighbour when the two differ by more than kDemEditJump. A
// row that starts -32000, 850 then starts 850, 850.
int QZ_Dem::RepairEdges() {
  const int nx = GetColumnCount(), ny = GetRowCount();
  if (nx < 10 || ny < 2 || heights_.empty()) {
    error_ = "edge repair needs at least 10 columns";
    return 0;
  }
  for (int b = 0; b < GetBandCount(); ++b) {
    float* z = heights_.data() + std::int64_t(b) * nx * ny;
    for (int r = 0; r < ny; ++r) {
      float* row = z + std::int64_t(r) * nx;
      if (std::fabs(row[0] - row[1]) > kDemEditJump) row[0] = row[1];
      if (std::fabs(row[nx - 1] - row[nx - 2]) > kDemEditJump) row[nx - 1] = row[nx - 2];
    }
    // Rows come after columns, so a corner is compared with a sample that the column step has
    // already repaired.
    for (int c = 0; c < nx; ++c) {
      float& first = z[c];
      const float second = z[nx + c];
      if (std::fabs(first - second) > kDemEditJump) first = second;
      float& last = z[std::int64_t(ny - 1) * nx + c];
      const float before = z[std::int64_t(ny - 2) * nx + c];
      if (std::fabs(last - before) > kDemEditJump) last = before;
    }
  }
  return 1;
}

// Picks existing samples without averaging, and the box stays the same. Going from 10 to 4 columns
// has a ratio of 2.5 and takes columns 0, 2, 5 and 7; going from 4 to 8 takes each column twice.
int QZ_Dem::Resample(int newNx, int newNy) {
  const int nx = GetColumnCount(), ny = GetRowCount();
  if (nx < 1 || ny < 1 || heights_.empty() || newNx < 1 || newNy < 1 || newNx > 65535 ||
      newNy > 65535 || std::int64_t(newNx) * newNy * GetBandCount() > kMaxSamples) {
    error_ = "the new size is out of range";
    return 0;
  }
  const double fy = double(ny) / newNy, fx = double(nx) / newNx;
  // The source indexes are tabulated once per axis; the minimum guards against a product that
  // rounds up to the old size.
  std::vector<int> col(static_cast<std::size_t>(newNx)), row(static_cast<std::size_t>(newNy));
  for (int k = 0; k < newNx; ++k) col[std::size_t(k)] = std::min(nx - 1, int(std::floor(fx * k)));
  for (int j = 0; j < newNy; ++j) row[std::size_t(j)] = std::min(ny - 1, int(std::floor(fy * j)));
  // Scaled by the row ratio: a step of 30 becomes 90 when 1200 rows are reduced to 400.
  const int step = int(double(header.step) * fy);
  if (!DemEditRebuild(*this, newNx, newNy, [&](int b, int r, int c) {
        return DemEditBand(*this, b)[std::int64_t(row[std::size_t(r)]) * nx + col[std::size_t(c)]];
      })) {
    error_ = "not enough memory for the new grid";
    return 0;
  }
  // Stored after the rebuild has succeeded, so that a refused one leaves the header's step alone.
  header.step = std::int16_t(std::clamp(step, -32768, 32767));
  return 1;
}

// Cuts along whole cells. The lower edges of the box are inclusive and the upper ones exclusive,
// so a cell cut by the west or south side is kept and one cut by the east or north side is
// dropped.
int QZ_Dem::Trim(float west, float east, float south, float north) {
  const int nx = GetColumnCount(), ny = GetRowCount();
  if (nx < 1 || ny < 1 || heights_.empty()) {
    error_ = "the grid is empty";
    return 0;
  }
  const double w0 = header.x0, s0 = header.y0;
  const double dy = (double(header.y1) - s0) / ny, dx = (double(header.x1) - w0) / nx;
  // Also refuses NaN extents.
  if (!(dx > 0) || !(dy > 0)) {
    error_ = "the grid has no extent";
    return 0;
  }
  // Truncated indexes; a box edge within 1/1000 cell of a cell edge is on it
  // (the box comes in single precision).
  auto index = [](double t) { return int(std::floor(t + 1e-3)); };
  // With 10 columns from 100 to 101, a box from 100.3 to 100.7 gives about 3.00003 and 6.99997 in
  // single precision. The tolerance turns these into 3 and 7, and columns 3 to 6 stay.
  const int r0 = index((south - s0) / dy), r1 = index((north - s0) / dy);
  const int c0 = index((west - w0) / dx), c1 = index((east - w0) / dx);
  // c1 and r1 may equal the counts because they are exclusive ends.
  if (c0 < 0 || r0 < 0 || c1 > nx || r1 > ny || c1 <= c0 || r1 <= r0) {
    error_ = "the box is not inside the grid";
    return 0;
  }
  if (!DemEditRebuild(*this, c1 - c0, r1 - r0, [&](int b, int r, int c) {
        return DemEditBand(*this, b)[std::int64_t(r + r0) * nx + c + c0];
      })) {
    error_ = "not enough memory for the new grid";
    return 0;
  }
  // The bounds are the edges of the kept cells.
  header.x0 = float(w0 + c0 * dx);
  header.x1 = float(w0 + c1 * dx);
  header.y0 = float(s0 + r0 * dy);
  header.y1 = float(s0 + r1 * dy);
  // Runs last, when the header already holds the new bounds.
  SetUtmExtent(&header);
  return 1;
}

// Stacks the tile's rows on top of this grid, since rows count from the south. The counts of
// columns and bands must agree; whether the tile really adjoins is for the caller to know.
int QZ_Dem::AppendNorth(const std::string& p) {
  const int nx = GetColumnCount(), ny = GetRowCount();
  QZ_Dem other;
  if (nx < 1 || heights_.empty()) {
    error_ = "the grid is empty";
    return 0;
  }
  if (!other.ReadFile(p)) {
    error_ = "cannot read " + p + ": " + other.LastError();
    return 0;
  }
  const int on = other.GetRowCount();
  if (other.GetColumnCount() != nx || other.GetBandCount() != GetBandCount() || ny + on > 65535) {
    error_ = "the northern tile has another width";
    return 0;
  }
  const float north = other.header.y1;
  if (!DemEditRebuild(*this, nx, ny + on, [&](int b, int r, int c) {
        // Row ny of the result is row 0 of the northern tile.
        return r < ny ? DemEditBand(*this, b)[std::int64_t(r) * nx + c]
                      : DemEditBand(other, b)[std::int64_t(r - ny) * nx + c];
      })) {
    error_ = "not enough memory for the joined grid";
    return 0;
  }
  header.y1 = north;
  return 1;
}

// The counterpart of AppendNorth along the rows: each new row is this grid's row followed by the
// tile's row, so the row counts must agree.
int QZ_Dem::AppendEast(const std::string& p) {
  const int nx = GetColumnCount(), ny = GetRowCount();
  QZ_Dem other;
  if (nx < 1 || heights_.empty()) {
    error_ = "the grid is empty";
    return 0;
  }
  if (!other.ReadFile(p)) {
    error_ = "cannot read " + p + ": " + other.LastError();
    return 0;
  }
  const int on = other.GetColumnCount();
  if (other.GetRowCount() != ny || other.GetBandCount() != GetBandCount() || nx + on > 65535) {
    error_ = "the eastern tile has another height";
    return 0;
  }
  const float east = other.header.x1;
  if (!DemEditRebuild(*this, nx + on, ny, [&](int b, int r, int c) {
        // The two sources have different strides, nx here and `on` in the tile.
        return c < nx ? DemEditBand(*this, b)[std::int64_t(r) * nx + c]
                      : DemEditBand(other, b)[std::int64_t(r) * on + c - nx];
      })) {
    error_ = "not enough memory for the joined grid";
    return 0;
  }
  header.x1 = east;
  return 1;
}

// Keeps the middle sample of each factor x factor block and leaves this grid unchanged. With
// factor 4 and 10 columns the copy has 2, taken from columns 2 and 6; columns 8 and 9 fill no
// block and are dropped. An empty name builds the copy without writing it.
int QZ_Dem::WriteDecimated(int factor, const std::string& p) {
  const int nx = GetColumnCount(), ny = GetRowCount();
  if (nx < 1 || ny < 1 || heights_.empty()) {
    error_ = "the grid is empty";
    return 0;
  }
  if (factor <= 1) return p.empty() ? 1 : Save(path, header.valueBytes);
  const int cols = nx / factor, rows = ny / factor;
  if (cols < 1 || rows < 1) {
    error_ = "the grid is smaller than the factor";
    return 0;
  }
  QZ_Dem small;
  QZ_LemHeader h = header;
  h.nx = std::int16_t(std::uint16_t(cols));
  h.ny = std::int16_t(std::uint16_t(rows));
  // Rows lie `factor` times further apart in the copy, limited to what 16 bits hold.
  h.step = std::int16_t(std::clamp(int(header.step) * factor, -32768, 32767));
  h.runLength = 0;
  if (!small.Create(h)) {
    error_ = "not enough memory for the decimated grid";
    return 0;
  }
  const int off = factor / 2;
  for (int b = 0; b < GetBandCount(); ++b) {
    const float* src = DemEditBand(*this, b);
    float* dst = small.GetHeights() + std::int64_t(b) * cols * rows;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const std::int64_t rr = off + std::int64_t(r) * factor, cc = off + std::int64_t(c) * factor;
        dst[std::int64_t(r) * cols + c] = rr < ny && cc < nx ? src[rr * nx + cc] : kNoData;
      }
  }
  if (p.empty()) return 1;
  const int ok = small.Save(p, header.valueBytes);
  if (!ok) error_ = "cannot write " + p;
  return ok;
}
