// Section grids of profile planes and the spline smoothing of cell colours.
#include "faults/SectionDraw.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Interpolation.h"
#include "core/MathUtil.h"
#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "faults/GeoProfile.h"
#include "platform/DC.h"
#include "platform/Log.h"

using platform::COLORREF;
using platform::DC;
using platform::Pen;
using platform::PenSelect;
using platform::POINT;
using platform::RGB;

namespace {
// Given to SplineSetupF as the slope at both ends, where a value this large asks for a natural
// end, with zero second derivative, instead of a real slope.
constexpr float kNaturalEnd = 1e30f;

int SectionRoundInt(double v) { return static_cast<int>(std::lround(v)); }

// Equal neighbours fail as well as falling ones, since a spline divides by the interval between
// nodes. The negated test also turns down NaN.
bool StrictlyAscending(const float* a, int n) {
  for (int i = 1; i < n; ++i)
    if (!(a[i] > a[i - 1])) return false;
  return true;
}
}  // namespace

// The factor squared times the cell count has to fit kQZ_MaxSubCells. For 101 x 101 nodes there
// are 10000 cells, 4194304 / 10000 is 419.4 and its root 20.48, so a wanted 50 becomes 20. The
// cell count is formed in double so that large counts do not overflow int, and the lower bound of
// 1 lets a grid that already has more cells than the limit be drawn unsmoothed.
int QZ_SmoothingFactor(int wanted, int nx, int ny) {
  if (wanted <= 1 || nx < 2 || ny < 2) return 1;
  const double cells = double(nx - 1) * double(ny - 1);
  const int most = std::max(1, int(std::floor(std::sqrt(double(kQZ_MaxSubCells) / cells))));
  if (wanted > most)
    platform::Log(platform::LogLevel::Info,
                  "Smoothing of %d sub-cells per side lowered to %d for a grid of %d x %d nodes",
                  wanted, most, nx, ny);
  return std::min(wanted, most);
}

// Each values[i] must hold ny floats. The input is stored by column along x but the result by
// sample row along y, so the two index orders differ.
std::vector<float> QZ_SmoothCellValues(const float* x, const float* y, float* const* values, int nx,
                                       int ny, int s) {
  std::vector<float> out;
  if (nx < 2 || ny < 2 || s < 1 || !x || !y || !values) return out;
  const int W = (nx - 1) * s, H = (ny - 1) * s;
  out.assign(std::size_t(W) * std::size_t(H), 0.0f);
  const bool spline = StrictlyAscending(x, nx) && StrictlyAscending(y, ny);
  // Natural splines of every row along y, as the two-dimensional spline
  // prepares them; then per sample row a natural spline of the row values
  // along x, evaluated at every sample of that row.
  std::vector<float> y2(std::size_t(nx) * ny), col(nx), col2(nx);
  if (spline)
    for (int i = 0; i < nx; ++i)
      QZ_Math::SplineSetupF(y, values[i], ny, kNaturalEnd, kNaturalEnd, &y2[std::size_t(i) * ny]);
  for (int j = 0; j < ny - 1; ++j)
    for (int b = 0; b < s; ++b) {
      // Samples sit at sub-cell centres: s = 2 gives t = 0.25 and 0.75, so no sample falls on a
      // node row.
      const float t = (b + 0.5f) / s;
      const float a2 = y[j] + t * (y[j + 1] - y[j]);
      if (spline) {
        // All of col must be filled at this height before the spline along x is set up, because
        // its second derivatives depend on every node of the row.
        for (int i = 0; i < nx; ++i)
          QZ_Math::SplineValueF(y, values[i], &y2[std::size_t(i) * ny], ny, a2, &col[i]);
        QZ_Math::SplineSetupF(x, col.data(), nx, kNaturalEnd, kNaturalEnd, col2.data());
      }
      // With nx = 3 and s = 2 a row holds W = 4 samples, so j = 1, b = 0 starts at index 8.
      float* row = &out[std::size_t(j * s + b) * W];
      for (int i = 0; i < nx - 1; ++i)
        for (int a = 0; a < s; ++a) {
          const float u = (a + 0.5f) / s;
          float v;
          if (spline) {
            QZ_Math::SplineValueF(x, col.data(), col2.data(), nx, x[i] + u * (x[i + 1] - x[i]), &v);
          } else {  // axes that do not rise: bilinear inside the cell
            v = (1 - u) * (1 - t) * values[i][j] + u * (1 - t) * values[i + 1][j] +
                (1 - u) * t * values[i][j + 1] + u * t * values[i + 1][j + 1];
          }
          row[i * s + a] = v;
        }
    }
  return out;
}

void QZ_DrawSectionGrid(DC& dc, int x0, int y0, const QZ_GeoProfile& plane, double scale,
                        double vertical, float* const* values, int nAlong, int nDown,
                        const QZ_Pal1C& palette, int smoothing, int flags) {
  const double v = scale * vertical;
  const double length = plane.length, width = plane.width;
  const int yb = SectionRoundInt(y0 - width * v);  // bottom edge
  const COLORREF oldBk = dc.GetBkColor();
  if (values && nAlong >= 2 && nDown >= 2) {
    const double ds = length / (nAlong - 1), dt = width / (nDown - 1);
    smoothing = QZ_SmoothingFactor(smoothing, nAlong, nDown);
    if (smoothing > 1) {
      std::vector<float> s(nAlong), u(nDown);
      for (int j = 0; j < nAlong; ++j) s[j] = float(j * ds);
      for (int i = 0; i < nDown; ++i) u[i] = float(i * dt);
      const int k = smoothing;
      const std::vector<float> cells =
          QZ_SmoothCellValues(s.data(), u.data(), values, nAlong, nDown, k);
      const int W = (nAlong - 1) * k;
      // The extra unit makes neighbouring sub-cells overlap, so that rounding their positions
      // leaves no hairline gaps.
      const int cw = SectionRoundInt(scale * ds / k) + 1, ch = SectionRoundInt(v * dt / k) + 1;
      for (int b = 0; b < (nDown - 1) * k; ++b)
        for (int a = 0; a < W; ++a) {
          const double sa = a * ds / k, ub = b * dt / k;
          dc.FillSolidRect(SectionRoundInt(x0 + scale * (sa - ds / (2 * k))),
                           SectionRoundInt(yb + v * (ub - dt / (2 * k))), cw, ch,
                           palette.ValueToColor(cells[std::size_t(b) * W + a], 1.0));
        }
    } else {
      const int cw = std::max(1, SectionRoundInt(scale * ds)),
                ch = std::max(1, SectionRoundInt(v * dt));
      for (int j = 0; j < nAlong; ++j)
        for (int i = 0; i < nDown; ++i) {
          const float value = values[j][i];
          // Nodes at or below the palette's noValue, and NaN, stay unpainted and leave a hole in
          // the picture.
          if (!(value > palette.noValue)) continue;
          const int cx = SectionRoundInt(x0 + scale * j * ds),
                    cy = SectionRoundInt(yb + v * i * dt);
          // The rectangle is centred on its node, so those of edge nodes reach half a spacing
          // beyond the plane; the outline is drawn later and stays on top.
          dc.FillSolidRect(cx - cw / 2, cy - ch / 2, cw, ch, palette.ValueToColor(value, 1.0));
        }
    }
  }
  dc.SetBkColor(oldBk);
  // Outline.
  {
    PenSelect pen(dc, Pen(platform::PS_SOLID, 20, RGB(0, 0, 0)));
    const int xr = SectionRoundInt(x0 + scale * length);
    const POINT box[5] = {{x0, y0}, {xr, y0}, {xr, yb}, {x0, yb}, {x0, y0}};
    dc.Polyline(box, 5);
  }
  const int oldBkMode = dc.SetBkMode(platform::TRANSPARENT);
  const bool lowerLabel = plane.label >= 'a' && plane.label <= 'z';
  const double w1 = QZ_Math::FloorOneDigit(width);
  // With a width of 12500 and a w1 of 10000 the unit is 1000 and w2 becomes 12000, the largest
  // whole number of units within the width. The 1e-9 keeps a quotient such as 11.9999999999 from
  // losing a unit, and a w1 of 0 leaves w2 at 0, which turns both axes off.
  const double w2 = w1 > 0 ? std::floor(width / (w1 / 10) + 1e-9) * (w1 / 10) : 0;
  const bool km = width >= 1e4;
  const bool verticalPlane = std::fabs(plane.dipDir.z) > 0.999;
  if ((flags & 1) && !lowerLabel && w2 > 0) {
    const char* title =
        verticalPlane ? (km ? "Depth, km" : "Depth, m") : (km ? "Dip, km" : "Dip, m");
    const double f = km ? 1e-3 : 1.0;
    DrawAxisY(dc, x0, yb, SectionRoundInt(w2 * v), 1, float(w2 * f), 0.0f,
              std::max(1, SectionRoundInt(w2 / (w1 / 10))), title);
  }
  if ((flags & 2) && w2 > 0) {
    const double f = km ? 1e-3 : 1.0;
    DrawAxisY(dc, SectionRoundInt(x0 + scale * length), yb, SectionRoundInt(w2 * v), 0,
              float(plane.bottomZ * f), float(plane.topZ * f), 10, km ? "H, km" : "H, m");
  }
  // Profile panel: the layer's values up the section at every fifth of the
  // columns (none for fewer than six columns), in a panel to the right.
  const int step = values && nAlong >= 2 && nDown >= 2 ? (nAlong - 1) / 5 : 0;
  const double span = palette.vmax - palette.vmin;
  if (step > 0 && span > 0) {
    PenSelect pen(dc, Pen(platform::PS_SOLID, 20, RGB(0, 0, 0)));
    const int xr = SectionRoundInt(x0 + scale * length);
    const int left = xr + 2500, panelWidth = 4000;
    const double ds = length / (nAlong - 1), dt = width / (nDown - 1);
    for (int j = step; j <= nAlong - 3; j += step) {
      const int cx = SectionRoundInt(x0 + scale * j * ds);
      dc.MoveTo(cx, y0);
      dc.LineTo(cx, y0 + 200);
      dc.MoveTo(cx, yb);
      dc.LineTo(cx, yb - 200);
      std::vector<POINT> line(static_cast<std::size_t>(nDown));
      for (int i = 0; i < nDown; ++i) {
        // Values outside the palette range are pinned to the panel's edge, so a line is neither
        // broken nor drawn outside the panel.
        const double p = std::clamp((values[j][i] - palette.vmin) / span, 0.0, 1.0);
        line[std::size_t(i)] =
            POINT{SectionRoundInt(left + p * panelWidth), SectionRoundInt(yb + v * i * dt)};
      }
      dc.Polyline(line.data(), nDown);
    }
    DrawAxisX(dc, left, yb, panelWidth, 0, float(palette.vmin), float(palette.vmax), 10,
              palette.name.c_str());
    DrawAxisX(dc, left, y0, panelWidth, 1, float(palette.vmin), float(palette.vmax), -10, nullptr);
    dc.MoveTo(left, yb);
    dc.LineTo(left, y0);
    QZ_Pal1C bar = palette;
    bar.DrawVerticalBar(dc, left + 5000, y0, 2000, 500, 1.0);
  }
  // Labels of the two ends.
  const unsigned oldAlign = dc.SetTextAlign(platform::TA_CENTER | platform::TA_BOTTOM);
  // A plane labelled A gets A at its first end and A' at the other.
  const std::string a(1, plane.label);
  dc.TextOut(x0, y0 + 100, a);
  dc.TextOut(SectionRoundInt(x0 + scale * length), y0 + 100, a + "'");
  dc.SetTextAlign(oldAlign);
  dc.SetBkMode(oldBkMode);
}
