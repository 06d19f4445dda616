// Drawing of surface-load cells: filled rectangles on the map and
// quadrilaterals at the water surface in the OpenGL view, coloured by the
// water depth of each cell.
#include <GL/gl.h>

#include <cmath>

#include "core/Palette.h"
#include "platform/DC.h"
#include "porepressure/SurfaceLoad.h"

namespace {
constexpr platform::COLORREF kCellOutline = 0xAAAAFF;
}

int QZ_SurfLoad::DrawCells(platform::DC& dc, int x0, int y0, float scale,
                           const QZ_Pal1C& palette) const {
  // Without a projection the cells keep their default centre (0, 0) and would all be drawn on top
  // of one another.
  if (!projection_) return 0;
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 0, kCellOutline));
  int drawn = 0;
  for (const QZ_SurfLoadCell& c : cells) {
    if (c.state < 0) continue;
    // With a centre at x = 1000 m, a half-length of 250 m and a scale of 0.1, the edges are 75 and
    // 125, then shifted by x0.
    const double l = (c.x - c.halfLength) * scale, r = (c.x + c.halfLength) * scale;
    const double b = (c.y - c.halfWidth) * scale, t = (c.y + c.halfWidth) * scale;
    // Converting NaN or infinity to int is undefined in C++, so such a cell is passed over and not
    // counted.
    if (!std::isfinite(l) || !std::isfinite(r) || !std::isfinite(b) || !std::isfinite(t)) continue;
    platform::BrushSelect brush(dc, platform::Brush(palette.ValueToColor(c.depth, 1.0)));
    dc.Rectangle(x0 + int(l), y0 + int(b), x0 + int(r), y0 + int(t));
    ++drawn;
  }
  return drawn;
}

int QZ_SurfLoad::CellQuadsGL(const QZ_Pal1C& palette, float scale, float verticalFactor,
                             QZ_SurfLoadQuads& out) const {
  // Emptied before any return, so quads from an earlier call never remain in a reused buffer.
  out.vertices.clear();
  out.colours.clear();
  if (!projection_) return 0;
  for (const QZ_SurfLoadCell& c : cells) {
    // The absolute value keeps cells whose depth holds a negative change.
    if (c.state < 0 || std::fabs(c.depth) < 1e-5f) continue;
    const float z = (c.bottom + c.depth) * scale * verticalFactor;
    const float x1 = float((c.x - c.halfLength) * scale), x2 = float((c.x + c.halfLength) * scale);
    const float y1 = float((c.y - c.halfWidth) * scale), y2 = float((c.y + c.halfWidth) * scale);
    // The corners run round the rectangle; GL_QUADS would draw a crossed shape from any other
    // order.
    const float corners[4][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    float rgb[3];
    palette.ValueToGLColor(c.depth, rgb, 1.0f);
    for (const auto& p : corners) {
      out.vertices.insert(out.vertices.end(), {p[0], p[1], z});
      out.colours.insert(out.colours.end(), {rgb[0], rgb[1], rgb[2]});
    }
  }
  return out.Count();
}

int QZ_SurfLoad::DrawCellsGL(const QZ_Pal1C& palette, float scale, float verticalFactor) const {
  QZ_SurfLoadQuads q;
  const int n = CellQuadsGL(palette, scale, verticalFactor, q);
  if (n == 0) return 0;
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // OpenGL reads these arrays only in glDrawArrays, so q must live until then. Stride 0 means
  // tightly packed triples.
  glVertexPointer(3, GL_FLOAT, 0, q.vertices.data());
  glColorPointer(3, GL_FLOAT, 0, q.colours.data());
  glDrawArrays(GL_QUADS, 0, 4 * n);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  return n;
}
