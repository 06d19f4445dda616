// Painting an elevation grid cell by cell on a device context (lit, plain
// or by legend colours), rasterising it into another grid, and its height
// profile along a segment. Positions are map offsets of the projection
// (from the map's north-west corner, y up).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <omp.h>

#include "core/Palette.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"

namespace {
// PasteInto drops samples below this value and DemCellsPaint those below the next one.
// DrawShadedCells drops none: it lights a cell as level ground when one of its three heights is
// below the third.
constexpr float kDemCellsVoid = -29990.0f;
constexpr float kDemCellsSkip = -29900.0f;
constexpr float kDemCellsFlat = -2900.0f;

// Where cells go: the pixel of a cell's position and the size of the
// rectangle of 1.5 cells.
struct DemCellsPlace {
  double west, south, dlon, dlat;
  int width = 1, height = 1;
  double wPixels = 0;  // unrounded width of 1.5 cells (map units times scale)

  // The pixel size is measured once, at the south-west corner, and reused for the whole grid. With
  // cells 4 pixels wide, wPixels is 6.
  DemCellsPlace(const QZ_LemHeader& h, int nx, int ny, const QZ_GeoProj& proj, float scale)
      : west(h.x0),
        south(h.y0),
        dlon((double(h.x1) - h.x0) / nx),
        dlat((double(h.y1) - h.y0) / ny) {
    double a[2], b[2];
    proj.ToMapXYOffset(west, south, a);
    proj.ToMapXYOffset(west + 1.5 * dlon, south + 1.5 * dlat, b);
    wPixels = scale * (b[0] - a[0]);
    width = int(wPixels + 0.5);
    height = int(scale * (b[1] - a[1]) + 0.5);
  }
  // Cell c spans c to c + 1, but its rectangle runs from c - 0.5 to c + 1, and the next one
  // overpaints it from c + 0.5 on. This overlap hides gaps left by rounding to pixels.
  double Lon(int c) const { return west + (c - 0.5) * dlon; }
  double Lat(int r) const { return south + (r - 0.5) * dlat; }
};

platform::COLORREF DemCellsRgb(const unsigned char rgb[3]) {
  return platform::RGB(rgb[0], rgb[1], rgb[2]);
}

// Columns [c0, c1) whose position longitude lies in the region; rows [r0,
// r1) likewise.
bool DemCellsWindow(const DemCellsPlace& p, int nx, int ny, const QZ_GeoProj& proj, int* c0,
                    int* c1, int* r0, int* r1) {
  // The scans climb from the south-west and stop at the first position past a bound, so they rely
  // on positions that rise with the index. A position on the east bound is left out, one on the
  // north bound is kept.
  const float* g = proj.GetRegionF();
  const double w = g[QZ_GeoProj::kWest], e = g[QZ_GeoProj::kEast];
  const double s = g[QZ_GeoProj::kSouth], n = g[QZ_GeoProj::kNorth];
  *c0 = 0;
  while (*c0 < nx && p.Lon(*c0) < w) ++*c0;
  *c1 = *c0;
  while (*c1 < nx && p.Lon(*c1) < e) ++*c1;
  *r0 = 0;
  while (*r0 < ny && p.Lat(*r0) < s) ++*r0;
  *r1 = *r0;
  while (*r1 < ny && p.Lat(*r1) <= n) ++*r1;
  // An empty row range still counts as success: the painter then draws nothing and returns 1.
  return *c1 > *c0;
}

// colour(v, &col) gets the raw sample, without the header's value scale, and returns false to
// leave the cell unpainted. Cells go west to east, then south to north, which decides which of two
// overlapping rectangles stays visible.
template <class Colour>
int DemCellsPaint(QZ_Dem& dem, platform::DC& dc, int x, int y, const QZ_GeoProj* proj, float scale,
                  Colour colour) {
  const int nx = dem.GetColumnCount(), ny = dem.GetRowCount();
  float** g = dem.GetGrid();
  if (!g || nx < 1 || ny < 1 || !proj) return 0;
  const DemCellsPlace place(dem.header, nx, ny, *proj, scale);
  int c0, c1, r0, r1;
  if (!DemCellsWindow(place, nx, ny, *proj, &c0, &c1, &r0, &r1)) return 0;
  for (int r = r0; r < r1; ++r)
    for (int c = c0; c < c1; ++c) {
      const float v = g[r][c];
      if (v < kDemCellsSkip) continue;
      platform::COLORREF col;
      if (!colour(v, &col)) continue;
      double m[2];
      proj->ToMapXYOffset(place.Lon(c), place.Lat(r), m);
      dc.FillSolidRect(int(x + scale * m[0]), int(y + scale * m[1]), place.width, place.height,
                       col);
    }
  dc.SetBkColor(platform::RGB(255, 255, 255));
  return 1;
}
}  // namespace

// A cell's normal needs the two diagonal neighbours in the row to the north, so the top row and
// the first and last columns get no rectangle of their own.
int QZ_Dem::DrawShadedCells(platform::DC& dc, int x, int y, const QZ_GeoProj* proj, float scale,
                            const QZ_Pal3C* palette, const QZ_DemDrawOptions& options) {
  const int nx = GetColumnCount(), ny = GetRowCount();
  float** g = GetGrid();
  if (!g || nx < 1 || ny < 1 || !proj || !palette) return 0;
  const DemCellsPlace place(header, nx, ny, *proj, scale);
  const double factor = options.exaggeration != 0 ? options.exaggeration : 1.0;
  // Exaggeration shrinks the horizontal spacing instead of raising the heights: wPixels = 6 with
  // exaggeration 2 gives 6 * 1000 / 1.5 / 2 = 2000, half the unexaggerated 4000, so slopes count
  // as twice as steep.
  const double cw = place.wPixels * 1000.0 / 1.5 / factor;
  const double lx = options.light[0], ly = options.light[1], lz = options.light[2];
  for (int r = 0; r + 1 < ny; ++r) {
    int px = 0, py = 0;
    platform::COLORREF last = platform::RGB(255, 255, 255);
    bool any = false;
    for (int c = 1; c + 1 < nx; ++c) {
      const double h = g[r][c], hr = g[r + 1][c + 1], hl = g[r + 1][c - 1];
      double n[3] = {0, 0, 1};
      if (!(h < kDemCellsFlat || hr < kDemCellsFlat || hl < kDemCellsFlat)) {
        // Vectors to the north-east and north-west neighbours; in this order their cross product
        // points up. It is not normalised again: with cw = 100 and both neighbours 100 higher, n =
        // (0, -0.667, 0.667), of length 0.94.
        double a[3] = {cw, cw, hr - h}, b[3] = {-cw, cw, hl - h};
        const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
        // Also false when a length is NaN, so such a cell keeps the upright normal and its shade
        // is simply lz.
        if (la > 0 && lb > 0) {
          for (double& v : a) v /= la;
          for (double& v : b) v /= lb;
          n[0] = a[1] * b[2] - a[2] * b[1];
          n[1] = a[2] * b[0] - a[0] * b[2];
          n[2] = a[0] * b[1] - a[1] * b[0];
        }
      }
      const double shade = n[0] * lx + n[1] * ly + n[2] * lz;
      unsigned char rgb[3];
      palette->ValuesToRGBBytes(h, 0.5, shade, rgb);
      last = DemCellsRgb(rgb);
      double m[2];
      proj->ToMapXYOffset(place.Lon(c), place.Lat(r), m);
      px = int(x + scale * m[0]);
      py = int(y + scale * m[1]);
      dc.FillSolidRect(px, py, place.width, place.height, last);
      any = true;
    }
    // The last painted cell is column nx - 2. Repeating it at double width, 3 cells, carries its
    // colour over the last column, which the loop leaves out.
    if (any) dc.FillSolidRect(px, py, 2 * place.width, place.height, last);
  }
  dc.SetBkColor(platform::RGB(255, 255, 255));
  return 1;
}

int QZ_Dem::DrawCells(platform::DC& dc, int x, int y, const QZ_GeoProj* proj, float scale,
                      const QZ_Pal3C* palette, const QZ_DemDrawOptions&) {
  // Tested here because the lambda dereferences the palette; DemCellsPaint checks the grid and the
  // projection.
  if (!palette) return 0;
  return DemCellsPaint(*this, dc, x, y, proj, scale, [&](float v, platform::COLORREF* c) {
    *c = palette->ValueToColor(v, 1.0);
    return true;
  });
}

int QZ_Dem::DrawCellsLegend(platform::DC& dc, int x, int y, const QZ_GeoProj* proj, float scale,
                            const std::vector<std::uint32_t>& legend, const QZ_DemDrawOptions&) {
  return DemCellsPaint(*this, dc, x, y, proj, scale, [&](float v, platform::COLORREF* c) {
    // The range is checked in double, before the cast to an index. 2.9 picks entry 2, -0.5
    // truncates to zero and picks entry 0, and NaN fails the negated test and is skipped.
    const double k = std::trunc(double(v));
    if (!(k >= 0 && k < double(legend.size()))) return false;
    *c = legend[std::size_t(k)];
    return true;
  });
}

// Target cells that no source cell reaches keep their values. target must be a different grid,
// since its rows are written while this one's are being read.
int QZ_Dem::PasteInto(QZ_Dem& target, const QZ_GeoProj* proj) const {
  const int nx = GetColumnCount(), ny = GetRowCount();
  float** t = target.GetGrid();
  if (rowTable_.empty() || nx < 1 || ny < 1 || !proj || !t) return 0;
  const float* g = proj->GetRegionF();
  const double boxW = double(g[QZ_GeoProj::kXmax]) - g[QZ_GeoProj::kXmin];
  const double boxH = double(g[QZ_GeoProj::kYmax]) - g[QZ_GeoProj::kYmin];
  int tnx = target.GetColumnCount(), tny = target.GetRowCount();
  if (!(boxW > 0) || !(boxH > 0) || tnx < 1 || tny < 1) return 0;
  const double fx = tnx / boxW, fy = tny / boxH;
  const DemCellsPlace place(header, nx, ny, *proj, 1.0f);
  double a[2], b[2];
  proj->ToMapXYOffset(place.west, place.south, a);
  proj->ToMapXYOffset(place.west + 2 * place.dlon, place.south + 2 * place.dlat, b);
  // A block is as large as two source cells, rounded up, so neighbouring blocks overlap and leave
  // no holes. A source cell 0.7 target cells wide gives ceil(1.4) = 2; one of 0.5 gives 1.
  const int bw = std::max(1, int(std::ceil(std::fabs(b[0] - a[0]) * fx)));
  const int bh = std::max(1, int(std::ceil(std::fabs(b[1] - a[1]) * fy)));
  const bool block = bw >= 2 || bh >= 2;
  if (block) {
    // Limiting the start cells this way keeps a whole block inside the target: a start column
    // below tnx - bw ends before tnx.
    tnx -= bw;
    tny -= bh;
    if (tnx < 1 || tny < 1) return 0;
  }
  const float scaleV = header.scale != 0 ? header.scale : 1.0f;
  const int cw = block ? bw : 1, ch = block ? bh : 1;
  // Source rows go in chunks. Within a chunk, the target cell of every source
  // cell is found in parallel; then the target rows, in bands, take their
  // values in the source cells' order, so that where cells overlap the later
  // one wins as a serial pass over the rows would have it.
  const int chunk = std::max(1, std::min(ny, int((1 << 18) / nx) + 1));
  // Kept between calls: a map of tiles pastes many grids in a row.
  // (The workers use the calling thread's buffers through these pointers.)
  thread_local std::vector<int> pasteCellRow, pasteCellCol, pasteRowLo, pasteRowHi;
  const std::size_t cells = std::size_t(chunk) * std::size_t(nx);
  // The two vectors grow together, so one size test serves both. They don't shrink and may hold
  // entries of an earlier call.
  if (pasteCellRow.size() < cells) pasteCellRow.resize(cells), pasteCellCol.resize(cells);
  if (pasteRowLo.size() < std::size_t(chunk))
    pasteRowLo.resize(std::size_t(chunk)), pasteRowHi.resize(std::size_t(chunk));
  int* const cellRow = pasteCellRow.data();
  int* const cellCol = pasteCellCol.data();
  int* const rowLo = pasteRowLo.data();
  int* const rowHi = pasteRowHi.data();
  // A few threads suffice (the pass is bound by memory), and they keep
  // their waits short on a busy machine; small grids stay on one thread.
  const int threads =
      std::int64_t(nx) * ny < (1 << 16) ? 1 : std::max(1, std::min(4, omp_get_max_threads()));
  const int bands = std::max(1, std::min(threads, tny));
  for (int r0 = 0; r0 < ny; r0 += chunk) {
    const int rows = std::min(chunk, ny - r0);
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int k = 0; k < rows; ++k) {
      const int r = r0 + k;
      const float* row = rowTable_[std::size_t(r)];
      int* tcs = cellCol + std::size_t(k) * nx;
      int* trs = cellRow + std::size_t(k) * nx;
      // Marks the row as unset, which covers skipped cells, those after the break and leftovers of
      // earlier chunks. cellRow needs no reset, being read only where cellCol is not negative.
      std::fill(tcs, tcs + nx, -1);
      int lo = tny, hi = -1;
      for (int c = 0; c < nx; ++c) {
        if (row[c] < kDemCellsVoid) continue;
        double m[2];
        proj->ToMapXYOffset(place.west + (c + 0.5) * place.dlon,
                            place.south + (r + 0.5) * place.dlat, m);
        const double tx = m[0] * fx;
        // Tested before the cast, which would turn -0.3 into column 0.
        if (tx < 0) continue;
        const int tc = int(tx);
        // Leaving the row here relies on map x growing with the column; cells further east would
        // miss the target too.
        if (tc >= tnx) break;
        // Map y is negative below the north edge, so this counts rows from the south: tny = 100,
        // fy = 2 and m[1] = -10.2 give floor(79.6) = 79. floor sends -0.3 to -1, which is then
        // rejected.
        const int tr = int(std::floor(tny + m[1] * fy));
        if (tr < 0 || tr >= tny) continue;
        tcs[c] = tc;
        trs[c] = tr;
        lo = std::min(lo, tr);
        hi = std::max(hi, tr);
      }
      rowLo[std::size_t(k)] = lo;
      rowHi[std::size_t(k)] = hi;
    }
#pragma omp parallel for schedule(static, 1) num_threads(bands)
    for (int b = 0; b < bands; ++b) {
      // Bands split the target rows without overlap, so no two threads write the same row. The
      // range includes ch because a block starting in row tny - 1 reaches beyond it.
      const int bandLo = int(std::int64_t(b) * (tny + ch) / bands);
      const int bandHi = int(std::int64_t(b + 1) * (tny + ch) / bands);
      for (int k = 0; k < rows; ++k) {
        if (rowHi[std::size_t(k)] < 0 || rowHi[std::size_t(k)] + ch <= bandLo ||
            rowLo[std::size_t(k)] >= bandHi)
          continue;
        const float* row = rowTable_[std::size_t(r0 + k)];
        const int* tcs = cellCol + std::size_t(k) * nx;
        const int* trs = cellRow + std::size_t(k) * nx;
        for (int c = 0; c < nx; ++c) {
          if (tcs[c] < 0) continue;
          // A block across a band edge is written in parts: with the edge at 25, a block on rows
          // 24 and 25 gives one row to each band.
          const int first = std::max(trs[c], bandLo), last = std::min(trs[c] + ch, bandHi);
          if (first >= last) continue;
          const float v = row[c] * scaleV;
          for (int i = first; i < last; ++i) std::fill(t[i] + tcs[c], t[i] + tcs[c] + cw, v);
        }
      }
    }
  }
  return 1;
}

int QZ_Dem::DrawProfileLine(platform::DC& dc, int x, int y, const QZ_GeoProj* proj, float scale,
                            double lon1, double lat1, double lon2, double lat2) const {
  const int nx = GetColumnCount(), ny = GetRowCount();
  if (rowTable_.empty() || nx < 1 || ny < 1 || !proj) return 0;
  // A header scale of 0 counts as 1, as in PasteInto.
  const double vf = double(scale) * (header.scale != 0 ? header.scale : 1.0) * proj->zScale;
  const double dlon = (double(header.x1) - header.x0) / nx;
  const double dlat = (double(header.y1) - header.y0) / ny;
  const double step = std::min(std::fabs(dlon), std::fabs(dlat));
  const double ex = lon2 - lon1, ey = lat2 - lat1, len = std::hypot(ex, ey);
  if (!(step > 0) || !(len > 0)) return 0;
  const double ux = ex / len, uy = ey / len;
  double start[2];
  proj->ToMapXYOffset(lon1, lat1, start);
  bool first = true;
  // Steps are the shorter cell side in degrees, and the end point is not sampled: length 1 with
  // step 0.3 gives t = 0, 0.3, 0.6 and 0.9.
  for (double t = 0; t < len; t += step) {
    const double lon = lon1 + t * ux, lat = lat1 + t * uy;
    // Picks the nearest node, node c lying at x0 + c * dlon: x0 = 10, dlon = 0.5 and lon = 10.3
    // give floor(1.1) = 1.
    const int c = int(std::floor((lon - header.x0) / dlon + 0.5));
    const int r = int(std::floor((lat - header.y0) / dlat + 0.5));
    // Samples before the grid leave first set, so the polyline opens with MoveTo at the first
    // sample inside, still at its true distance from the start.
    if (c < 0 || c >= nx || r < 0 || r >= ny) continue;
    const float h = rowTable_[std::size_t(r)][c];
    double m[2];
    proj->ToMapXYOffset(lon, lat, m);
    // Straight map distance from the start point, not a sum of steps, so rounding does not build
    // up along the line.
    const int px = int(x + scale * std::hypot(m[0] - start[0], m[1] - start[1]));
    const int py = int(y + h * vf);
    if (first)
      dc.MoveTo(px, py);
    else
      dc.LineTo(px, py);
    first = false;
  }
  return 1;
}
