// Drawing of profile planes: the trace in map view and the plane in OpenGL.
#include <GL/gl.h>

#include <cmath>

#include "core/Palette.h"
#include "faults/GeoProfile.h"
#include "faults/SectionDraw.h"
#include "platform/DC.h"

void QZ_GeoProfile::DrawTrace(platform::DC& dc, int x0, int y0, double scale, int flags) const {
  // The casts drop the fraction, so device points move towards zero rather than to the nearest
  // unit.
  auto dev = [&](double x, double y) {
    return platform::POINT{static_cast<std::int32_t>(x0 + scale * x),
                           static_cast<std::int32_t>(y0 + scale * y)};
  };
  const platform::POINT a = dev(xy1.x, xy1.y), b = dev(xy2.x, xy2.y);
  dc.MoveTo(a.x, a.y);
  dc.LineTo(b.x, b.y);
  const std::string l1(1, label), l2 = std::string(1, label) + "'";
  // The labels sit 250 device units beyond the ends, whatever the scale, so they stay clear of the
  // line.
  dc.TextOut(static_cast<int>(a.x - 250 * strikeDir.x), static_cast<int>(a.y - 250 * strikeDir.y),
             l1);
  dc.TextOut(static_cast<int>(b.x + 250 * strikeDir.x), static_cast<int>(b.y + 250 * strikeDir.y),
             l2);
  if (flags & 2) {
    // 90 degrees counter-clockwise from end 1 towards end 2.
    const double px = -strikeDir.y * halfThickness * scale,
                 py = strikeDir.x * halfThickness * scale;
    // Each tick reaches the half-thickness to both sides: 5 m at scale 10 gives 50 units either
    // way.
    for (const platform::POINT& e : {a, b}) {
      dc.MoveTo(static_cast<int>(e.x - px), static_cast<int>(e.y - py));
      dc.LineTo(static_cast<int>(e.x + px), static_cast<int>(e.y + py));
    }
  }
}

int QZ_GeoProfile::DrawGLValues(double scale, double vf, const QZ_NodeTable& t, int layer,
                                const QZ_Pal1C& palette) const {
  // The argument counts value layers, so 0 means table layer 3, the first one after x, y and z.
  const int L = 3 + layer;
  if (L >= t.layers) return 1;
  const double zs = scale * vf;
  // One strip joins rows i and i + 1, and the colour comes from the node on row i, so the last row
  // supplies positions but no colour.
  for (int i = 0; i + 1 < t.down; ++i) {
    glBegin(GL_QUAD_STRIP);
    for (int j = 0; j < t.along; ++j) {
      const float v = t.At(L, j, i);
      // Written as a negated test so that NaN is skipped too. Both vertices of the node are
      // dropped together, which keeps the strip's pairs in step.
      if (!(v > palette.noValue)) continue;
      float rgb[3];
      palette.ValueToGLColor(v, rgb, 0.85f);
      glColor3fv(rgb);
      glVertex3d(scale * t.At(0, j, i), scale * t.At(1, j, i), zs * t.At(2, j, i));
      glVertex3d(scale * t.At(0, j, i + 1), scale * t.At(1, j, i + 1), zs * t.At(2, j, i + 1));
    }
    glEnd();
  }
  return 1;
}

int QZ_GeoProfile::DrawGLOutline(double scale, double vf) const {
  const double zs = scale * vf;
  glColor3f(1, 0, 0);
  glBegin(GL_LINE_LOOP);
  // The corners go round the rectangle, lower 1, lower 2, upper 2, upper 1, so the loop does not
  // cross itself.
  glVertex3d(scale * (xy1.x + width * dipDir.x), scale * (xy1.y + width * dipDir.y), zs * bottomZ);
  glVertex3d(scale * (xy2.x + width * dipDir.x), scale * (xy2.y + width * dipDir.y), zs * bottomZ);
  glVertex3d(scale * xy2.x, scale * xy2.y, zs * topZ);
  glVertex3d(scale * xy1.x, scale * xy1.y, zs * topZ);
  glEnd();
  return 1;
}

void QZ_GeoProfile::DrawSection(platform::DC& dc, int x0, int y0, double scale, double vf,
                                float* const* values, int nAlong, int nDown,
                                const QZ_Pal1C& palette, int smoothing, int flags) const {
  QZ_DrawSectionGrid(dc, x0, y0, *this, scale, vf, values, nAlong, nDown, palette, smoothing,
                     flags);
}
