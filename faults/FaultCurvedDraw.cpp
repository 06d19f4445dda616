// Drawing of curved faults through their node grid: cells on the map and
// face-on, the section with depth axis and depth ticks down the curved
// profile, and the cells and node lines in OpenGL.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/MathUtil.h"
#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "faults/FaultCurved.h"
#include "maplayers/GeoProj.h"
#include "platform/CLocale.h"
#include "platform/DC.h"

using platform::POINT;

namespace {
constexpr COLORREF kRed = platform::RGB(255, 0, 0);
int RoundInt(double v) { return static_cast<int>(std::lround(v)); }
// Counts opening as well as shear, so a cell that only opens is not treated as slipless.
double SlipSize(const QZ_SlipVector& s) { return std::hypot(s.amount, s.opening); }
}  // namespace

// Draws each cell as the four-sided map outline of its nodes. Fill and arrows need a source and
// flags above 0; other faults get dotted outlines.
void QZ_FaultCurved::DrawOnMap(platform::DC& dc, int x0, int y0, double scale, double arrowScale,
                               const QZ_Pal1C& palette, int flags, double) const {
  const_cast<QZ_FaultCurved*>(this)->EnsureNodeGrid();
  if (grid.Empty() || cellsAlong < 1 || cellsDown < 1) return;
  auto dev = [&](int c, int r) {
    return POINT{RoundInt(x0 + scale * grid.At(0, c, r)), RoundInt(y0 + scale * grid.At(1, c, r))};
  };
  const bool filled = isSource && gridAlong * gridDown > 1 && flags > 0;
  const double sx = strikeDir.x, sy = strikeDir.y, dx = dipDir.x, dy = dipDir.y;
  for (int r = 0; r < cellsDown; ++r)
    for (int c = 0; c < cellsAlong; ++c) {
      const QZ_FaultCell& cell = cells[static_cast<size_t>(r) * cellsAlong + c];
      const POINT pts[5] = {dev(c, r), dev(c + 1, r), dev(c + 1, r + 1), dev(c, r + 1), dev(c, r)};
      platform::PenSelect pen(dc, platform::Pen(platform::PS_DOT, 10, kRed));
      if (filled) {
        platform::BrushSelect b(dc,
                                platform::Brush(palette.ValueToColor(SlipSize(cell.slip), 1.0)));
        dc.Polygon(pts, 4);
      } else {
        dc.Polyline(pts, 5);
      }
    }
  if (!filled) return;
  // Arrows come in a second pass so that no later cell's fill covers them.
  for (const QZ_FaultCell& cell : cells) {
    const double a = -std::cos(cell.slip.rake) * cell.slip.amount * arrowScale;
    const double b = std::sin(cell.slip.rake) * cell.slip.amount * arrowScale;
    const int cx = RoundInt(x0 + scale * cell.centre.x), cy = RoundInt(y0 + scale * cell.centre.y);
    // The tip is the centre plus cos(rake) along strike minus sin(rake) along dip, times the
    // amount: rake 0 points along strike, 90 degrees up-dip.
    DrawArrow(dc, cx, cy, RoundInt(cx - a * sx - b * dx), RoundInt(cy - a * sy - b * dy));
  }
}

// Shows the surface unrolled into equal rectangles, with the top edge at y0 and the bottom edge at
// smaller y. Unlike DrawOnMap it does not build a grid, so without one nothing is drawn.
void QZ_FaultCurved::DrawCellsInPlane(platform::DC& dc, int x0, int y0, double scale,
                                      double arrowScale, const QZ_Pal1C& palette) const {
  (void)arrowScale;  // the cell arrows have a fixed length
  if (grid.Empty() || cellsAlong < 1 || cellsDown < 1 ||
      cells.size() < static_cast<size_t>(cellsAlong) * cellsDown)
    return;
  const double cw = scale * length / cellsAlong, ch = scale * width / cellsDown;
  const double bottom = y0 - scale * width;
  // Cell rows are drawn from the bottom edge up whichever way the table
  // stores them (a two-dip fault keeps its top row first).
  const bool topFirst = RowFromTop(0) == 0;
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 10, platform::RGB(0, 0, 0)));
  platform::BrushSelect hollow(dc, platform::Brush::Hollow());
  for (int r = 0; r < cellsDown; ++r)
    for (int c = 0; c < cellsAlong; ++c) {
      const QZ_FaultCell& cell = cells[static_cast<size_t>(r) * cellsAlong + c];
      // band counts rows from the bottom edge: with 5 rows stored top first, r = 0 becomes band 4.
      const int band = topFirst ? cellsDown - 1 - r : r;
      // Shared borders are rounded from the same expression, so neighbouring cells meet without
      // gaps or overlap.
      const int left = RoundInt(x0 + c * cw), right = RoundInt(x0 + (c + 1) * cw);
      const int lo = RoundInt(bottom + band * ch), hi = RoundInt(bottom + (band + 1) * ch);
      if (isSource) {
        dc.FillSolidRect(left, lo, right - left, hi - lo,
                         palette.ValueToColor(cell.slip.amount, 1.0));
        const int cx = (left + right) / 2, cy = (lo + hi) / 2;
        DrawArrow(dc, cx, cy, RoundInt(cx + 300 * std::cos(cell.slip.rake)),
                  RoundInt(cy + 300 * std::sin(cell.slip.rake)));
      }
      const POINT box[5] = {{left, lo}, {right, lo}, {right, hi}, {left, hi}, {left, lo}};
      dc.Polyline(box, 5);
    }
}

// The patch draws its section with flags 0. Here flags & 1 adds an axis of distance down the
// surface and flags & 2 the depth ticks, which are separate because distance and depth do not grow
// together on a curved surface.
void QZ_FaultCurved::DrawSection(platform::DC& dc, int x0, int y0, double scale, double vf,
                                 float* const* values, int nAlong, int nDown,
                                 const QZ_Pal1C& palette, int smoothing, int flags) const {
  QZ_FaultPatch::DrawSection(dc, x0, y0, scale, vf, values, nAlong, nDown, palette, smoothing, 0);
  const double v = scale * vf;
  const int oldBkMode = dc.SetBkMode(platform::TRANSPARENT);
  if (flags & 1) {
    const double w1 = QZ_Math::FloorOneDigit(width);
    if (w1 > 0) {
      // Beyond 0.999, a dip of about 87 degrees, distance down dip and depth nearly agree, so the
      // axis is titled as depth.
      const bool km = w1 >= 10000, vertical = std::fabs(dipDir.z) > 0.999;
      const char* title =
          vertical ? (km ? "Depth, km" : "Depth, m") : (km ? "D_dip, km" : "D_dip, m");
      DrawAxisY(dc, x0, RoundInt(y0 - scale * w1), RoundInt(w1 * v), km ? 1 : 0,
                static_cast<float>(km ? w1 / 1000 : w1), 0.0f, 10, title);
    }
  }
  // Depth ticks down the curved profile; a fault without a listric distance
  // (the two-dip fault) has no such profile and gets none.
  if ((flags & 2) && d0 > 0 && width > 0) {
    const int xr = RoundInt(x0 + scale * length);
    // A fifth of the row spacing: width 10000 with 11 rows gives 200. Taking at least two rows
    // keeps the divisor above 0.
    const double step = 0.2 * width / (std::max(nDown, 2) - 1);
    double h = 0, arc = 0, level = topZ;
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, platform::RGB(0, 0, 0)));
    for (int guard = 0; arc < width - step && guard < 100000; ++guard) {
      const double delta = ProfileDip(h);
      // level is the elevation of the next tick. It starts at topZ, so the first tick marks the
      // top edge, and arc, the length walked along the surface, places it.
      if (ProfileZ(h) <= level) {
        const int y = RoundInt(y0 - arc * v);
        dc.MoveTo(xr, y);
        dc.LineTo(xr + 150, y);
        char text[32];
        platform::SPrintC(text, sizeof text, "%g", -level / 1000);
        dc.TextOut(xr + 200, y - 200, text);
        const double deg = delta * 180 / QZ_PI;
        // The local dip sets the next interval: at 30 degrees a tick at -3000 is followed by one
        // at -5000. From 45 down to 10 degrees the depths move closer, because the same drop takes
        // up more surface there.
        level -= deg > 45 ? 5000 : deg >= 25 ? 2000 : deg >= 10 ? 1000 : 5000;
      }
      // The same walk as in FillGrid, advancing horizontally by cos(dip) times the step, so ticks
      // and nodes follow one profile.
      h += std::cos(delta) * step;
      arc += step;
    }
    platform::Font font = dc.GetFont();
    font.height = 250;
    font.escapement = font.orientation = 900;
    platform::FontSelect f(dc, font);
    const unsigned oldAlign = dc.SetTextAlign(platform::TA_CENTER | platform::TA_BASELINE);
    dc.TextOut(xr + 800, RoundInt(y0 - scale * width / 2), "H, km");
    dc.SetTextAlign(oldAlign);
  }
  dc.SetBkMode(oldBkMode);
}

// Only appends primitives to out and makes no OpenGL calls. On a source the slipping cells are
// filled; the node rows and columns are added as lines in any case, so cells without slip still
// show.
void QZ_FaultCurved::GLInMap(QZ_GLBatch& out, const QZ_GeoProj* projection, double scale, double tx,
                             double ty, double tz, const QZ_Pal1C& palette,
                             double arrowScale) const {
  const_cast<QZ_FaultCurved*>(this)->EnsureNodeGrid();
  if (grid.Empty() || gridAlong < 2 || gridDown < 2) return;
  const double vf = projection ? projection->zScale : 1.0, zs = scale * vf;
  auto node = [&](QZ_GLPrimitive& p, int c, int r) {
    p.Add(tx + scale * grid.At(0, c, r), ty + scale * grid.At(1, c, r), tz + zs * grid.At(2, c, r));
  };
  if (isSource)
    for (int r = 0; r < cellsDown; ++r)
      for (int c = 0; c < cellsAlong; ++c) {
        const QZ_FaultCell& cell = cells[static_cast<size_t>(r) * cellsAlong + c];
        if (SlipSize(cell.slip) < 0.00001) continue;
        float rgb[3];
        palette.ValueToGLColor(static_cast<float>(cell.slip.amount), rgb, 1.0f);
        out.emplace_back();
        QZ_GLPrimitive& q = out.back();
        q.kind = QZ_GLKind::Quads;
        std::copy(rgb, rgb + 3, q.rgb);
        node(q, c, r), node(q, c + 1, r), node(q, c + 1, r + 1), node(q, c, r + 1);
      }
  auto strip = [&]() -> QZ_GLPrimitive& {
    out.emplace_back();
    QZ_GLPrimitive& p = out.back();
    p.kind = QZ_GLKind::LineStrip;
    p.rgb[0] = p.rgb[1] = p.rgb[2] = 0.5f;
    return p;
  };
  for (int c = 0; c < gridAlong; ++c) {
    QZ_GLPrimitive& p = strip();
    for (int r = 0; r < gridDown; ++r) node(p, c, r);
  }
  for (int r = 0; r < gridDown; ++r) {
    QZ_GLPrimitive& p = strip();
    for (int c = 0; c < gridAlong; ++c) node(p, c, r);
  }
  // Arrows depend on the fault's own slip amount; the negated test also turns NaN away.
  if (!isSource || !(slip.amount > 0.01)) return;
  out.emplace_back();
  QZ_GLPrimitive& arrows = out.back();
  arrows.kind = QZ_GLKind::Lines;
  arrows.rgb[2] = 1.0f;
  for (const QZ_FaultCell& cell : cells) {
    const QZ_Vector3D s(std::sin(cell.strike), std::cos(cell.strike), 0.0);
    // Down-dip direction from the cell's own angles: strike 0 and dip 45 degrees give s = (0, 1,
    // 0) and D = (0.707, 0, -0.707).
    const QZ_Vector3D D(std::cos(cell.dip) * s.y, -std::cos(cell.dip) * s.x, -std::sin(cell.dip));
    const QZ_Vector3D n = UnitCrossProduct(D, s);
    const QZ_Vector3D u = arrowScale * cell.slip.amount *
                          (std::cos(cell.slip.rake) * s - std::sin(cell.slip.rake) * D);
    const QZ_Vector3D a = cell.centre + 0.02 * n;
    const double ax = tx + scale * a.x, ay = ty + scale * a.y, az = tz + zs * a.z;
    arrows.Add(ax, ay, az);
    // The shaft is sized by arrowScale and not by the map scale, while its start is a scaled map
    // point; vf stretches its rise as it does the surface's.
    arrows.Add(ax + u.x + 0.02 * n.x, ay + u.y + 0.02 * n.y, az + vf * u.z + 0.02 * n.z);
  }
}

// Outlines the surface by its first and last node rows and columns. It does not build the grid, so
// nothing appears until another method has.
void QZ_FaultCurved::GLFrame(QZ_GLBatch& out, double scale, double vf, double tx, double ty,
                             double tz) const {
  if (grid.Empty() || gridAlong < 2 || gridDown < 2) return;
  const double zs = scale * vf;
  const float red = isSource ? 1.0f : 0.0f;
  auto strip = [&]() -> QZ_GLPrimitive& {
    out.emplace_back();
    QZ_GLPrimitive& p = out.back();
    p.kind = QZ_GLKind::LineStrip;
    p.rgb[0] = red;
    p.lineWidth = 2.0f;
    return p;
  };
  auto node = [&](QZ_GLPrimitive& p, int c, int r) {
    p.Add(tx + scale * grid.At(0, c, r), ty + scale * grid.At(1, c, r), tz + zs * grid.At(2, c, r));
  };
  for (int r : {0, gridDown - 1}) {
    QZ_GLPrimitive& p = strip();
    for (int c = 0; c < gridAlong; ++c) node(p, c, r);
  }
  for (int c : {0, gridAlong - 1}) {
    QZ_GLPrimitive& p = strip();
    for (int r = 0; r < gridDown; ++r) node(p, c, r);
  }
}
