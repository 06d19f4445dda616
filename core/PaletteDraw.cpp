/*
 * Paints palettes onto a device context as colour bars, banded triangles and grid images. Each
 * shape is cut into small pieces of one colour, and the colour comes from the palette's virtual
 * ValueToColor. For a triangle, FillTriangle puts the lowest corner first, LevelCrossings finds
 * where the two limits of a band cut the edges, and BandPolygon turns those cuts into an outline;
 * the three have to agree on corner order and edge flags. The grid images either fill one
 * rectangle per cell or prepare a spline over the samples and then evaluate it at finer steps.
 */
#include "core/PaletteDraw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Interpolation.h"
#include "core/Palette.h"
#include "core/PlotHelpers.h"

using namespace platform;

int EdgeCrossing(const POINT* p, const POINT* q, float valueP, float valueQ, float level,
                 POINT* out) {
  // A level equal to Q's value is left to the edge that starts at Q. Equal end values either match
  // the level here or have the same sign below, so they do not reach the division.
  if (valueQ == level) return 0;
  if ((valueP - level) * (valueQ - level) > 0) return 0;
  // With values 2 and 6 and level 3, u is 1 / 4, so the point lies a quarter of the way from p to
  // q, cut to whole units.
  const float u = (level - valueP) / (valueQ - valueP);
  out->x = int(p->x + u * float(q->x - p->x));
  out->y = int(p->y + u * float(q->y - p->y));
  return 1;
}

int LevelCrossings(const POINT corner[3], const float value[3], float level, POINT cross[2]) {
  // Bit e of flags stands for the edge from corner e to the next one. When nothing crosses, cross
  // is left as the caller passed it, so the flags have to be checked before its points are used.
  int flags = 0, found = 0;
  for (int e = 0; e < 3; ++e) {
    const int i = e, j = (e + 1) % 3;
    POINT at;
    if (EdgeCrossing(&corner[i], &corner[j], value[i], value[j], level, &at)) {
      flags |= 1 << e;
      if (found < 2) cross[found++] = at;
    }
  }
  // A level through a corner is found on one edge only: the band then meets
  // that corner in a single point.
  if (found == 1) cross[1] = cross[0];
  return flags;
}

int BandPolygon(int fl, int fu, const POINT& a, const POINT& b, const POINT& c, const POINT low[2],
                const POINT high[2], POINT out[5]) {
  auto put = [&](std::initializer_list<POINT> pts) {
    int n = 0;
    for (const POINT& p : pts) out[n++] = p;
    return n;
  };
  // Two cut edges leave one corner alone on its side of the level: flags 3 single out b, 5 single
  // out a and 6 single out c. With fl = 5 and fu = 6, a lies below the band and c above it, so the
  // outline is L0, b, U0, U1, L1. The points are listed in order round the outline; another order
  // would make it cross itself.
  const POINT &L0 = low[0], &L1 = low[1], &U0 = high[0], &U1 = high[1];
  if (fu == 0) {
    if (fl == 3) return put({L0, b, L1});
    if (fl == 5) return put({L0, b, c, L1});
    if (fl == 6) return put({L0, c, L1});
    return put({a, b, c});
  }
  if (fl == 0) {
    if (fu == 5) return put({a, U0, U1});
    if (fu == 6) return put({a, b, U0, U1});
    return put({a, b, c});
  }
  if (fl == 3 || fl == 6) return put({L0, U0, U1, L1});
  if (fl == 5) {
    if (fu == 5) return put({L0, U0, U1, L1});
    if (fu == 6) return put({L0, b, U0, U1, L1});
    return put({L0, U0, U1, c, L1});
  }
  return 0;
}

// ---------------------------------------------------------------------------

int QZ_Pal1C::DrawVerticalBar(DC& dc, int x, int y, int height, int width, double brightness) {
  // Whole-number blocks keep the bar free of gaps, and H is the height they really cover: 1030
  // gives blocks of 20 and H = 1000. Labels are spaced over H, so they stay level with the
  // colours.
  const int b = height / 50;
  const int H = 50 * b;
  const int y0 = y - H;
  const double s = (vmax - vmin) / 50;
  // The smaller end of the range is taken as the start and the steps below use the absolute value,
  // so the bar rises from low to high even when vmin > vmax.
  const double low = s < 0 ? vmax : vmin;
  for (int i = 0; i < 50; ++i)
    dc.FillSolidRect(x, y0 + i * b, width, b, ValueToColor(low + i * std::fabs(s), brightness));
  dc.SetBkColor(RGB(255, 255, 255));
  // The label count follows the requested height (3000 gives 3, 3001 five).
  const int labels = height > 5000 ? 11 : height > 3000 ? 5 : 3;
  const int spacing = H / (labels - 1);
  const double step = std::fabs((vmax - vmin) / (labels - 1));
  for (int j = 0; j < labels; ++j)
    DrawNumberAligned(dc, x + width + 200, y0 + j * spacing + 200, TickValue(low, step, j),
                      TA_LEFT | TA_TOP);
  dc.TextOut(x, y0 - 500, name);
  return 1;
}

int QZ_Pal1C::DrawHorizontalBar(DC& dc, int x, int y, int height, int width, double brightness) {
  const int b = width / 500;
  const double s = (vmax - vmin) / 500;
  for (int i = 0; i < 500; ++i)
    dc.FillSolidRect(x + (i + 1) * b, y, b, height, ValueToColor(vmin + i * s, brightness));
  dc.SetTextAlign(TA_BASELINE | TA_CENTER);
  dc.SetBkColor(RGB(255, 255, 255));
  DrawNumber(dc, x, y + height + 150, vmin);
  DrawNumber(dc, x + width, y + height + 150, vmax);
  dc.SetTextAlign(TA_TOP | TA_CENTER);
  dc.TextOut(x + width / 2, y - 200, name);
  return 1;
}

void QZ_Pal1C::FillTriangle(DC& dc, const POINT corners[3], const double values[3]) {
  // Finds the lowest corner and rotates the triangle to start there, without sorting, so the
  // corners keep their order round the outline. Values 5, 2, 9 give A = 1, B = 2, C = 0.
  // BandPolygon relies on its first corner being the lowest.
  int A = 0;
  if (values[1] <= values[0]) A = 1;
  if (values[2] < values[A]) A = 2;
  const int B = (A + 1) % 3, C = (A + 2) % 3;
  const double lo = std::min(vmin, vmax), hi = std::max(vmin, vmax);
  const double top = std::max(values[B], values[C]);
  const POINT tri[3] = {corners[A], corners[B], corners[C]};
  if (top <= lo) {
    FillPolygonSolid(dc, tri, 3, ValueToColor(lo, 1));
    return;
  }
  if (values[A] >= hi) {
    FillPolygonSolid(dc, tri, 3, ValueToColor(hi, 1));
    return;
  }
  // Corners outside the range are moved to its ends, so bands are interpolated between clamped
  // values.
  const float v[3] = {float(std::clamp(values[A], lo, hi)), float(std::clamp(values[B], lo, hi)),
                      float(std::clamp(values[C], lo, hi))};
  const double w = (hi - lo) / 40;
  for (int k = 0; k <= 40; ++k) {
    const double bl = lo + k * w, bh = bl + w;
    const COLORREF colour = ValueToColor((bl + bh) / 2, 1);
    // Bands below the lowest corner hold none of the triangle.
    if (bh < v[0]) continue;
    // A band starting exactly at the top corner holds no area; the table
    // below would read its single corner crossing as the whole triangle.
    if (bl > top || (bl == top && top > v[0])) return;
    // The whole triangle fits in one band. For a range 0..40, w is 1, and corners of 3.2, 3.4 and
    // 3.8 are filled once at k = 3 with the colour of 3.5.
    if (top < bh && bl < v[0]) {
      FillPolygonSolid(dc, tri, 3, colour);
      return;
    }
    POINT L[2] = {}, U[2] = {}, poly[5];
    // The first band has nothing beneath it. Corners clamped to lo lie exactly on its lower level
    // and would be reported as crossings, so the flags are set to 0 instead.
    const int fl = k > 0 ? LevelCrossings(tri, v, float(bl), L) : 0;
    const int fu = LevelCrossings(tri, v, float(bh), U);
    const int n = BandPolygon(fl, fu, tri[0], tri[1], tri[2], L, U, poly);
    if (n >= 3) FillPolygonSolid(dc, poly, n, colour);
  }
}

void QZ_Pal1C::DrawGridImage(DC& dc, int x, int y, int height, int width, float** grid, int columns,
                             int rows, int smoothing) {
  if (!grid || columns <= 0 || rows <= 0) return;
  const int y0 = y - height;
  const double cw = double(width) / columns, ch = double(height) / rows;
  // One unit is added so that cells overlap slightly; truncated positions would otherwise leave
  // gaps. A width of 1000 in 4 columns draws cells 251 wide.
  const int cwI = int(cw + 1), chI = int(ch + 1);
  if (smoothing < 2) {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        const float v = grid[r][c];
        // Written as a negated test so that NaN cells are skipped along with zero and negative
        // ones.
        if (!(v > 0)) continue;
        // Anchored at the cell's upper edge and reaching down over it.
        dc.FillSolidRect(int(x + c * cw), int(y0 + (r + 1) * ch), cwI, -chI, ValueToColor(v, 1));
      }
  } else if (columns >= 2 && rows >= 2) {
    // Cell centres are the samples; the splines run along the rows first.
    std::vector<float> rowPos(static_cast<std::size_t>(rows)),
        colPos(static_cast<std::size_t>(columns));
    for (int r = 0; r < rows; ++r) rowPos[std::size_t(r)] = r + 0.5f;
    for (int c = 0; c < columns; ++c) colPos[std::size_t(c)] = c + 0.5f;
    std::vector<float> store(std::size_t(rows) * std::size_t(columns));
    std::vector<float*> d2(static_cast<std::size_t>(rows));
    // Each row pointer leads into the single block in store, which has to outlive the evaluations
    // below.
    for (int r = 0; r < rows; ++r)
      d2[std::size_t(r)] = &store[std::size_t(r) * std::size_t(columns)];
    QZ_Math::Spline2DPrepareF(rowPos.data(), colPos.data(), grid, rows, columns, d2.data());
    auto value = [&](float rowAt, float colAt) {
      float v = 0;
      QZ_Math::Spline2DValueF(rowPos.data(), colPos.data(), grid, d2.data(), rows, columns, rowAt,
                              colAt, &v);
      return v;
    };
    const double dx = 1.0 / smoothing, dy = 1.0 / smoothing;
    for (int c = 0; c < columns - 1; ++c)
      for (int j = 0; j < rows - 1; ++j)
        for (int r = 0; r < smoothing; ++r)
          for (int q = 0; q < smoothing; ++q) {
            // (cx, cy) is the centre of a block in cell units. With smoothing 2 the first blocks
            // lie at 0.5 and 1.0 and are half a cell wide, so the image starts a quarter cell
            // inside the frame.
            const double cx = c + 0.5 + r * dx, cy = j + 0.5 + q * dy;
            const float v = value(float(cy), float(cx));
            const int left = int(x + (cx - dx / 2) * cw);
            const int right = int(left + dx * cw + 1);
            const int upper = int(y0 + (cy + dy / 2) * ch);
            const int lower = int(upper - dy * ch - 1);
            dc.FillSolidRect(left, upper, right - left, lower - upper, ValueToColor(v, 1));
          }
  }
  dc.SetBkColor(RGB(255, 255, 255));
}

void DrawNodeGridImage(DC& dc, int x, int y, double sx, double sy, const QZ_Pal1C& palette,
                       const double* xs, int nx, const double* ys, int ny, double x0, double x1,
                       double y0, double y1, double** values, int rows, int cols, int refine) {
  if (!values || !xs || !ys || rows < 2 || cols < 2 || nx < 2 || ny < 2) return;
  const int H = int((y1 - y0) * sy);
  const double base = y - H;
  if (refine >= 2 && rows == nx && cols == ny) {
    // Spline refinement needs one value per node.
    std::vector<double> store(std::size_t(nx) * std::size_t(ny));
    std::vector<double*> d2(static_cast<std::size_t>(nx));
    for (int i = 0; i < nx; ++i) d2[std::size_t(i)] = &store[std::size_t(i) * std::size_t(ny)];
    QZ_Math::Spline2DPrepare(xs, ys, values, nx, ny, d2.data());
    for (int i = 0; i + 1 < cols; ++i) {
      // The step is taken anew for each interval, so unevenly spaced nodes still get refine blocks
      // between them.
      const double dy = (ys[i + 1] - ys[i]) / refine;
      for (int k = 0; k < refine; ++k) {
        const double yv = ys[i] + k * dy;
        const int bottom = int(base + (yv - dy / 2 - y0) * sy);
        const int top = int(bottom + dy * sy + 1.0);
        for (int j = 0; j + 1 < rows; ++j) {
          const double dx = (xs[j + 1] - xs[j]) / refine;
          for (int l = 0; l < refine; ++l) {
            const double xv = xs[j] + l * dx;
            const int left = int(x + (xv - x0) * sx);
            const int right = int(left + dx * sx + 1.0);
            double v = 0;
            QZ_Math::Spline2DValue(xs, ys, values, d2.data(), nx, ny, xv, yv, &v);
            dc.FillSolidRect(left, bottom, right - left, top - bottom,
                             palette.ValueToColor(v, 1.0));
          }
        }
      }
    }
    return;
  }
  // With fewer columns than y nodes, a cell reaches from one node midpoint to the next: nodes 0,
  // 10, 20 give a cell from 5 to 15. That needs the node at i + 2, hence the stricter bounds
  // tests. Otherwise the cell spans two nodes and takes the value at its lower left one.
  const bool cellBased = cols < ny;
  for (int i = 0; i + 1 < cols; ++i) {
    if (cellBased && i + 2 >= ny) break;
    const double lower = cellBased ? (ys[i] + ys[i + 1]) / 2 : ys[i];
    const double upper = cellBased ? (ys[i + 1] + ys[i + 2]) / 2 : ys[i + 1];
    for (int j = 0; j + 1 < rows; ++j) {
      if ((cellBased && j + 2 >= nx) || (!cellBased && j + 1 >= nx)) break;
      const double left = cellBased ? (xs[j] + xs[j + 1]) / 2 : xs[j];
      const double right = cellBased ? (xs[j + 1] + xs[j + 2]) / 2 : xs[j + 1];
      // Drops cells wholly outside the window; those that straddle its edge are drawn in full.
      if (lower > y1 || upper < y0 || left > x1 || right < x0) continue;
      const double v = values[j][i];
      if (!(v > palette.noValue)) continue;
      const int l = int(x + (left - x0) * sx), r = int(x + (right - x0) * sx);
      const int b = int(base + (lower - y0) * sy), t = int(base + (upper - y0) * sy);
      dc.FillSolidRect(l, b, r - l, t - b, palette.ValueToColor(v, 1.0));
    }
  }
}
