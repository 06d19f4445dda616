// Drawing of fault patches: on the map, face-on in their plane, and in the
// OpenGL view. A divided patch is drawn through its sub-patches.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "core/Rounding.h"
#include "faults/FaultPatch.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"

using platform::POINT;

namespace {
POINT Dev(int x0, int y0, double scale, double x, double y) {
  return POINT{DeviceCoord(x0 + scale * x), DeviceCoord(y0 + scale * y)};
}
constexpr COLORREF kFaultDrawRed = platform::RGB(255, 0, 0);
}  // namespace

// Colours by shear and opening together: 0.3 and 0.4 count as 0.5. The OpenGL methods below take
// the slip amount alone.
unsigned QZ_FaultPatch::SlipColour(const QZ_Pal1C& palette) const {
  return palette.ValueToColor(std::hypot(slip.amount, slip.opening), 1.0);
}

// Draws the patch's rectangle as seen from above. Sub-patches come first with flags 3, which asks
// for fill, and this patch's own shape follows on top of them.
void QZ_FaultPatch::DrawPatchOnMap(platform::DC& dc, int x0, int y0, double scale,
                                   double arrowScale, const QZ_Pal1C& palette, int flags,
                                   double vf) const {
  if (subCount > 1)
    for (const auto& p : subPatches)
      p.DrawPatchOnMap(dc, x0, y0, scale, arrowScale, palette, 3, vf);
  // Runs along the lower edge, back along the upper one and closes on the first corner. Polygon
  // closes itself and takes four points, while Polyline needs all five. Points 3 and 2 are the
  // upper edge, drawn solid below.
  const POINT pts[5] = {Dev(x0, y0, scale, lowerXY1.x, lowerXY1.y),
                        Dev(x0, y0, scale, lowerXY2.x, lowerXY2.y),
                        Dev(x0, y0, scale, xy2.x, xy2.y), Dev(x0, y0, scale, xy1.x, xy1.y),
                        Dev(x0, y0, scale, lowerXY1.x, lowerXY1.y)};
  const double deviceLength = scale * length;
  if (isSource && (flags & 2)) {
    const COLORREF c = SlipColour(palette);
    platform::BrushSelect b(dc, platform::Brush(c));
    // Under 1000 device units a filled patch loses its outline, which on a finely divided fault
    // would hide the colours.
    if (deviceLength >= 1000) {
      platform::PenSelect pen(dc, platform::Pen(platform::PS_DOT, 10, kFaultDrawRed));
      dc.Polygon(pts, 4);
    } else {
      platform::PenSelect pen(dc, platform::Pen(platform::PS_NULL, 0, c));
      dc.Polygon(pts, 4);
    }
  } else {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_DOT, 10, kFaultDrawRed));
    dc.Polyline(pts, 5);
  }
  if (deviceLength >= 1000) {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, kFaultDrawRed));
    dc.MoveTo(pts[3].x, pts[3].y);
    dc.LineTo(pts[2].x, pts[2].y);
  }
}

// flags & 2 fills the patch and flags & 1 adds the centre mark and slip arrow. A divided patch
// hands everything to its sub-patches and draws nothing itself.
void QZ_FaultPatch::DrawOnMap(platform::DC& dc, int x0, int y0, double scale, double arrowScale,
                              const QZ_Pal1C& palette, int flags, double vf) const {
  if (subCount >= 2) {
    for (const auto& p : subPatches) p.DrawOnMap(dc, x0, y0, scale, arrowScale, palette, flags, vf);
    return;
  }
  DrawPatchOnMap(dc, x0, y0, scale, arrowScale, palette, flags, vf);
  if (!(flags & 1)) return;
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, platform::RGB(221, 221, 255)));
  double mx = centre.x, my = centre.y;
  if (dip > 80 * QZ_PI / 180) {
    // A steep patch's mark moves off its trace along the horizontal normal.
    const QZ_Vector3D n = UnitCrossProduct(dipDir, strikeDir);
    // s2 lies between about 0.97 and 1 here. Dividing the shift of 100 by scale cancels the scale
    // in Dev, so with vf at 1 the mark moves by about 100 device units at every zoom.
    const double h = std::hypot(n.x, n.y), s2 = std::sin(dip) * std::sin(dip);
    if (h > 0) {
      mx += 100 * s2 * n.x / h / scale;
      my += 100 * s2 * n.y / h * vf / scale;
    }
  }
  const POINT c = Dev(x0, y0, scale, mx, my);
  dc.Ellipse(c.x - 25, c.y - 25, c.x + 25, c.y + 25);
  // A patch that is not a source gets an arrow of fixed length 500, which shows the direction of
  // the rake and no amount.
  const double amount = isSource ? slip.amount * arrowScale : 500.0;
  const double a = -std::cos(slip.rake) * amount, b = std::sin(slip.rake) * amount;
  // Equals cos(rake) along strike minus sin(rake) along dip, so a rake of 90 degrees points up-dip
  // on the map.
  const double ax = -a * strikeDir.x - b * dipDir.x, ay = (-a * strikeDir.y - b * dipDir.y) * vf;
  DrawArrow(dc, c.x, c.y, DeviceCoord(c.x + ax), DeviceCoord(c.y + ay));
}

// x0, y0 is the patch's upper left corner and the width runs towards smaller y. Fill, outline and
// arrow each have their own condition, so small or slipless patches show less.
void QZ_FaultPatch::DrawInPlane(platform::DC& dc, int x0, int y0, double scale, double arrowScale,
                                const QZ_Pal1C& palette, int flags) const {
  if (subCount < 2) {
    const int w = DeviceCoord(scale * length), h = DeviceCoord(scale * width);
    if (isSource && (flags & 2)) dc.FillSolidRect(x0, y0 - h, w, h, SlipColour(palette));
    if (scale * length >= 200) {
      platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 10, platform::RGB(0, 0, 0)));
      platform::BrushSelect b(dc, platform::Brush());
      const POINT r[5] = {{x0, y0 - h}, {x0 + w, y0 - h}, {x0 + w, y0}, {x0, y0}, {x0, y0 - h}};
      dc.Polyline(r, 5);
    }
    if ((flags & 1) && std::fabs(slip.amount) > 0.0001) {
      const int cx = x0 + w / 2, cy = y0 - h / 2;
      DrawArrow(dc, cx, cy, DeviceCoord(cx + std::cos(slip.rake) * arrowScale * slip.amount),
                DeviceCoord(cy + std::sin(slip.rake) * arrowScale * slip.amount));
    }
    return;
  }
  for (const auto& p : subPatches) {
    double st[2];
    float n = 0;
    // The parent's ToPlane turns the sub-patch's top corner into distances along strike and down
    // dip. These place its upper left corner, from which p draws itself like any other patch.
    ToPlane(QZ_Vector3D(p.xy1.x, p.xy1.y, static_cast<double>(p.topZ)), st, n);
    p.DrawInPlane(dc, DeviceCoord(x0 + scale * st[0]), DeviceCoord(y0 - scale * st[1]), scale,
                  arrowScale, palette, flags);
  }
}

void QZ_FaultPatch::DrawSection(platform::DC& dc, int x0, int y0, double scale, double vf,
                                float* const* values, int nAlong, int nDown,
                                const QZ_Pal1C& palette, int smoothing, int flags) const {
  QZ_GeoProfile::DrawSection(dc, x0, y0, scale, vf, values, nAlong, nDown, palette, smoothing,
                             flags);
  // The smallest of the three counts bounds the lookup, so lists of unequal length are not read
  // past their end.
  const int n = std::min(
      {waterCount, static_cast<int>(waterDistance.size()), static_cast<int>(waterDepth.size())});
  if (n <= 0) return;
  // Water depth along strike, linear between the listed points, 0 outside.
  auto depthAt = [&](double s) {
    for (int i = 0; i + 1 < n; ++i) {
      const double a = waterDistance[i], b = waterDistance[i + 1];
      if ((s >= a && s <= b) || (s >= b && s <= a))
        return b == a ? double(waterDepth[i])
                      : waterDepth[i] + (s - a) / (b - a) * (waterDepth[i + 1] - waterDepth[i]);
    }
    return n == 1 && s == waterDistance[0] ? double(waterDepth[0]) : 0.0;
  };
  const int yw = y0 + 200;
  const int along = std::max(nAlong, 2);
  const double ds = length / (along - 1.0);
  std::vector<POINT> line{POINT{x0, yw}};
  // Depth is drawn upward at 10 device units per unit, so 150 comes out 1500 high, matching the
  // length and range of the axis added below. A zero length leaves just the starting point.
  for (int k = 0; ds > 0 && k * ds < length - ds && k < along; ++k)
    line.push_back(POINT{DeviceCoord(std::round(x0 + scale * k * ds)),
                         DeviceCoord(std::round(yw + 10 * depthAt(k * ds)))});
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, platform::RGB(0, 0, 255)));
    dc.Polyline(line.data(), static_cast<int>(line.size()));
  }
  DrawAxisY(dc, x0, yw, 1500, 1, 0.0f, 150.0f, 6, "H_water, m");
}

// Needs a current OpenGL context on the calling thread. The line width is set before glBegin
// because changing it between glBegin and glEnd is an error. The loop ignores an incomplete last
// vertex, and the width goes back to 1 for later drawing.
void QZ_SubmitGL(const QZ_GLBatch& batch) {
  for (const QZ_GLPrimitive& p : batch) {
    GLenum mode = GL_LINES;
    switch (p.kind) {
      case QZ_GLKind::Lines: mode = GL_LINES; break;
      case QZ_GLKind::LineStrip: mode = GL_LINE_STRIP; break;
      case QZ_GLKind::LineLoop: mode = GL_LINE_LOOP; break;
      case QZ_GLKind::Quads: mode = GL_QUADS; break;
    }
    glLineWidth(p.lineWidth);
    glColor3fv(p.rgb);
    glBegin(mode);
    for (size_t i = 0; i + 2 < p.xyz.size(); i += 3)
      glVertex3d(p.xyz[i], p.xyz[i + 1], p.xyz[i + 2]);
    glEnd();
  }
  glLineWidth(1.0f);
}

namespace {
// Callers finish one primitive before they begin the next, so no returned reference is used after
// out has grown again.
QZ_GLPrimitive& Begin(QZ_GLBatch& out, QZ_GLKind kind, float r, float g, float b, float width) {
  out.emplace_back();
  QZ_GLPrimitive& p = out.back();
  p.kind = kind;
  p.rgb[0] = r, p.rgb[1] = g, p.rgb[2] = b;
  p.lineWidth = width;
  return p;
}
}  // namespace

void QZ_FaultPatch::GLInMap(QZ_GLBatch& out, const QZ_GeoProj* projection, double scale, double tx,
                            double ty, double tz, const QZ_Pal1C& palette,
                            double arrowScale) const {
  GLPatch(out, scale, projection ? projection->zScale : 1.0, tx, ty, tz, palette, arrowScale);
}

// Adds a coloured quad and, just off its surface, lines for slip and opening. A divided patch is
// shown through its parts alone.
void QZ_FaultPatch::GLPatch(QZ_GLBatch& out, double scale, double vf, double tx, double ty,
                            double tz, const QZ_Pal1C& palette, double arrowScale) const {
  if (subCount > 1) {
    for (const auto& p : subPatches) p.GLPatch(out, scale, vf, tx, ty, tz, palette, arrowScale);
    return;
  }
  const double zs = scale * vf;
  float rgb[3] = {0.6f, 0.5f, 0.5f};
  if (isSource) palette.ValueToGLColor(static_cast<float>(slip.amount), rgb, 0.9f);
  QZ_GLPrimitive& q = Begin(out, QZ_GLKind::Quads, rgb[0], rgb[1], rgb[2], 0.2f);
  q.Add(tx + scale * lowerXY1.x, ty + scale * lowerXY1.y, tz + zs * bottomZ);
  q.Add(tx + scale * lowerXY2.x, ty + scale * lowerXY2.y, tz + zs * bottomZ);
  q.Add(tx + scale * xy2.x, ty + scale * xy2.y, tz + zs * topZ);
  q.Add(tx + scale * xy1.x, ty + scale * xy1.y, tz + zs * topZ);
  const QZ_Vector3D n = UnitCrossProduct(dipDir, strikeDir);
  const QZ_Vector3D M = centre + 0.2 * n;
  const double pmax = palette.vmax != 0 ? palette.vmax : 1.0;
  // Slip is taken relative to the palette's maximum: with vmax 2 and arrowScale 5, a slip of 1
  // gives an arrow about 2.5 long, and slips up to 0.1 get none.
  const double k = slip.amount / pmax;
  // The hanging wall's slip direction.
  const QZ_Vector3D u = std::cos(slip.rake) * strikeDir - std::sin(slip.rake) * dipDir;
  QZ_GLPrimitive& l = Begin(out, QZ_GLKind::Lines, 0, 0, 1, 1.0f);
  if (std::fabs(slip.amount) > 0.05 * pmax) {
    const QZ_Vector3D a = M + 0.02 * n;
    const double vx = arrowScale * k * u.x + 0.02 * n.x, vy = arrowScale * k * u.y + 0.02 * n.y,
                 vz = vf * arrowScale * k * u.z + 0.02 * n.z;
    l.Add(tx + scale * a.x, ty + scale * a.y, tz + zs * a.z);
    l.Add(tx + scale * a.x + vx, ty + scale * a.y + vy, tz + zs * a.z + vz);
  }
  // Opening shows as two lines leaving the centre in opposite directions along the normal. Unlike
  // the slip arrow, their length is not divided by pmax.
  if (std::fabs(slip.opening) > 0.05 * pmax)
    for (double sgn : {1.0, -1.0}) {
      l.Add(tx + scale * M.x, ty + scale * M.y, tz + zs * M.z);
      l.Add(tx + scale * M.x + sgn * arrowScale * slip.opening * n.x,
            ty + scale * M.y + sgn * arrowScale * slip.opening * n.y,
            tz + zs * M.z + sgn * vf * arrowScale * slip.opening * n.z);
    }
  // l is the newest entry, so pop_back removes exactly it and no empty primitive stays in the
  // batch.
  if (l.xyz.empty()) out.pop_back();
}

void QZ_FaultPatch::GLFrame(QZ_GLBatch& out, double scale, double vf, double tx, double ty,
                            double tz) const {
  const double zs = scale * vf;
  QZ_GLPrimitive& l = Begin(out, QZ_GLKind::Lines, 1, 0, 0, 1.0f);
  auto edge = [&](const QZ_Vector2D& a, double za, const QZ_Vector2D& b, double zb) {
    l.Add(tx + scale * a.x, ty + scale * a.y, tz + zs * za);
    l.Add(tx + scale * b.x, ty + scale * b.y, tz + zs * zb);
  };
  edge(lowerXY1, bottomZ, lowerXY2, bottomZ);
  edge(xy1, topZ, xy2, topZ);
  if (!prevPatch) edge(lowerXY1, bottomZ, xy1, topZ);  // chained patches show one outline
  if (!nextPatch) edge(lowerXY2, bottomZ, xy2, topZ);
}

void QZ_FaultPatch::GLOpening(QZ_GLBatch& out, double scale, double vf, const QZ_Pal1C& palette,
                              double arrowScale) const {
  // Parts come before the test on this patch's own opening, so a parent without opening still
  // shows theirs.
  for (const auto& p : subPatches) p.GLOpening(out, scale, vf, palette, arrowScale);
  if (std::fabs(slip.opening) < 1e-5) return;
  const double p = scale * vf;
  auto v = [&](QZ_GLPrimitive& prim, const QZ_Vector3D& q) {
    prim.Add(scale * q.x, scale * q.y, p * q.z);
  };
  const QZ_Vector3D c1(lowerXY1.x, lowerXY1.y, static_cast<double>(bottomZ)),
      c2(lowerXY2.x, lowerXY2.y, static_cast<double>(bottomZ)),
      c3(xy2.x, xy2.y, static_cast<double>(topZ)), c4(xy1.x, xy1.y, static_cast<double>(topZ));
  {
    QZ_GLPrimitive& loop = Begin(out, QZ_GLKind::LineLoop, 1, 0, 0, 1.0f);
    v(loop, c1), v(loop, c2), v(loop, c3), v(loop, c4);
  }
  float rgb[3] = {0.6f, 0.5f, 0.5f};
  if (isSource) palette.ValueToGLColor(static_cast<float>(slip.amount), rgb, 0.9f);
  {
    QZ_GLPrimitive& quad = Begin(out, QZ_GLKind::Quads, rgb[0], rgb[1], rgb[2], 1.0f);
    v(quad, c1), v(quad, c2), v(quad, c3), v(quad, c4);
  }
  const QZ_Vector3D n = UnitCrossProduct(dipDir, strikeDir);
  {
    QZ_GLPrimitive& grey = Begin(out, QZ_GLKind::Lines, 0.5f, 0.5f, 0.5f, 1.0f);
    for (double sgn : {1.0, -1.0}) {
      // One cross on each face, 0.2 off the centre, keeps the lines clear of the quad.
      const QZ_Vector3D M = centre + sgn * 0.2 * n;
      v(grey, M - (length / 2.0) * strikeDir), v(grey, M + (length / 2.0) * strikeDir);
      v(grey, M - (width / 2.0) * dipDir), v(grey, M + (width / 2.0) * dipDir);
    }
  }
  const double a = arrowScale * slip.opening * 0.01;
  const QZ_Vector3D M = centre + 0.2 * n;
  QZ_GLPrimitive& arrow = Begin(out, QZ_GLKind::Lines, 1, 0, 0, 2.0f);
  // The arrow points straight down for either sign: with a = 3 it runs from M.z + 3 to M.z, with a
  // = -3 from M.z to M.z - 3.
  const QZ_Vector3D from = a > 0 ? QZ_Vector3D(M.x, M.y, M.z + a) : M;
  v(arrow, from), v(arrow, QZ_Vector3D(from.x, from.y, from.z - std::fabs(a)));
}

// GLInMap is virtual, so a curved fault draws its node grid through this call. DrawGL goes through
// GLPatch instead, which the curved faults do not override.
void QZ_FaultPatch::DrawGLInMap(const QZ_GeoProj* projection, double scale, double tx, double ty,
                                double tz, const QZ_Pal1C& palette, double arrowScale) const {
  QZ_GLBatch b;
  GLInMap(b, projection, scale, tx, ty, tz, palette, arrowScale);
  QZ_SubmitGL(b);
}

void QZ_FaultPatch::DrawGL(double scale, double vf, double tx, double ty, double tz,
                           const QZ_Pal1C& palette, double arrowScale) const {
  QZ_GLBatch b;
  GLPatch(b, scale, vf, tx, ty, tz, palette, arrowScale);
  QZ_SubmitGL(b);
}

void QZ_FaultPatch::DrawGLFrame(double scale, double vf, double tx, double ty, double tz) const {
  QZ_GLBatch b;
  GLFrame(b, scale, vf, tx, ty, tz);
  QZ_SubmitGL(b);
}

void QZ_FaultPatch::DrawGLOpening(double scale, double vf, const QZ_Pal1C& palette,
                                  double arrowScale) const {
  QZ_GLBatch b;
  GLOpening(b, scale, vf, palette, arrowScale);
  QZ_SubmitGL(b);
}
