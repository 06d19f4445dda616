// Drawing of fault patches: on the map, face-on in their plane, and in the
// OpenGL view. A divided patch is drawn through its sub-patches.
#include <GL/gl.h>

#include <cmath>

#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "faults/FaultPatch.h"
#include "platform/DC.h"

using platform::POINT;

namespace {
POINT Dev(int x0, int y0, double scale, double x, double y) {
  return POINT{static_cast<std::int32_t>(x0 + scale * x),
               static_cast<std::int32_t>(y0 + scale * y)};
}
constexpr COLORREF kRed = platform::RGB(255, 0, 0);
}  // namespace

unsigned QZ_FaultPatch::SlipColour(const QZ_Pal1C& palette) const {
  return palette.ValueToColor(std::hypot(slip.amount, slip.opening), 1.0);
}

void QZ_FaultPatch::DrawPatchOnMap(platform::DC& dc, int x0, int y0, double scale,
                                   double arrowScale, const QZ_Pal1C& palette, int flags,
                                   double vf) const {
  if (subCount > 1)
    for (const auto& p : subPatches)
      p.DrawPatchOnMap(dc, x0, y0, scale, arrowScale, palette, 3, vf);
  const POINT pts[5] = {Dev(x0, y0, scale, lowerXY1.x, lowerXY1.y),
                        Dev(x0, y0, scale, lowerXY2.x, lowerXY2.y),
                        Dev(x0, y0, scale, xy2.x, xy2.y), Dev(x0, y0, scale, xy1.x, xy1.y),
                        Dev(x0, y0, scale, lowerXY1.x, lowerXY1.y)};
  const double deviceLength = scale * length;
  if (isSource && (flags & 2)) {
    const COLORREF c = SlipColour(palette);
    platform::BrushSelect b(dc, platform::Brush(c));
    if (deviceLength >= 1000) {
      platform::PenSelect pen(dc, platform::Pen(platform::PS_DOT, 10, kRed));
      dc.Polygon(pts, 4);
    } else {
      platform::PenSelect pen(dc, platform::Pen(platform::PS_NULL, 0, c));
      dc.Polygon(pts, 4);
    }
  } else {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_DOT, 10, kRed));
    dc.Polyline(pts, 5);
  }
  if (deviceLength >= 1000) {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, kRed));
    dc.MoveTo(pts[3].x, pts[3].y);
    dc.LineTo(pts[2].x, pts[2].y);
  }
}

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
    const double h = std::hypot(n.x, n.y), s2 = std::sin(dip) * std::sin(dip);
    if (h > 0) {
      mx += 100 * s2 * n.x / h / scale;
      my += 100 * s2 * n.y / h * vf / scale;
    }
  }
  const POINT c = Dev(x0, y0, scale, mx, my);
  dc.Ellipse(c.x - 25, c.y - 25, c.x + 25, c.y + 25);
  const double amount = isSource ? slip.amount * arrowScale : 500.0;
  const double a = -std::cos(slip.rake) * amount, b = std::sin(slip.rake) * amount;
  const double ax = -a * strikeDir.x - b * dipDir.x, ay = (-a * strikeDir.y - b * dipDir.y) * vf;
  DrawArrow(dc, c.x, c.y, static_cast<int>(c.x + ax), static_cast<int>(c.y + ay));
}

void QZ_FaultPatch::DrawInPlane(platform::DC& dc, int x0, int y0, double scale, double arrowScale,
                                const QZ_Pal1C& palette, int flags) const {
  if (subCount < 2) {
    const int w = static_cast<int>(scale * length), h = static_cast<int>(scale * width);
    if (isSource && (flags & 2)) dc.FillSolidRect(x0, y0 - h, w, h, SlipColour(palette));
    if (scale * length >= 200) {
      platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 10, platform::RGB(0, 0, 0)));
      platform::BrushSelect b(dc, platform::Brush());
      const POINT r[5] = {{x0, y0 - h}, {x0 + w, y0 - h}, {x0 + w, y0}, {x0, y0}, {x0, y0 - h}};
      dc.Polyline(r, 5);
    }
    if ((flags & 1) && std::fabs(slip.amount) > 0.0001) {
      const int cx = x0 + w / 2, cy = y0 - h / 2;
      DrawArrow(dc, cx, cy, static_cast<int>(cx + std::cos(slip.rake) * arrowScale * slip.amount),
                static_cast<int>(cy + std::sin(slip.rake) * arrowScale * slip.amount));
    }
    return;
  }
  for (const auto& p : subPatches) {
    double st[2];
    float n = 0;
    ToPlane(QZ_Vector3D(p.xy1.x, p.xy1.y, static_cast<double>(p.topZ)), st, n);
    p.DrawInPlane(dc, static_cast<int>(x0 + scale * st[0]), static_cast<int>(y0 - scale * st[1]),
                  scale, arrowScale, palette, flags);
  }
}

void QZ_FaultPatch::DrawGL(double scale, double vf, double tx, double ty, double tz,
                           const QZ_Pal1C& palette, double arrowScale) const {
  if (subCount > 1) {
    for (const auto& p : subPatches) p.DrawGL(scale, vf, tx, ty, tz, palette, arrowScale);
    return;
  }
  const double zs = scale * vf;
  glPushMatrix();
  glTranslated(tx, ty, tz);
  glLineWidth(0.2f);
  float rgb[3] = {0.6f, 0.5f, 0.5f};
  if (isSource) palette.ValueToGLColor(static_cast<float>(slip.amount), rgb, 0.9f);
  glColor3fv(rgb);
  glBegin(GL_QUADS);
  glVertex3d(scale * lowerXY1.x, scale * lowerXY1.y, zs * bottomZ);
  glVertex3d(scale * lowerXY2.x, scale * lowerXY2.y, zs * bottomZ);
  glVertex3d(scale * xy2.x, scale * xy2.y, zs * topZ);
  glVertex3d(scale * xy1.x, scale * xy1.y, zs * topZ);
  glEnd();
  const QZ_Vector3D n = UnitCrossProduct(dipDir, strikeDir);
  const QZ_Vector3D M = centre + 0.2 * n;
  glLineWidth(1.0f);
  glColor3f(0, 0, 1);
  const double pmax = palette.vmax != 0 ? palette.vmax : 1.0;
  const double k = slip.amount / pmax;
  const QZ_Vector3D u = std::cos(slip.rake) * strikeDir - std::sin(slip.rake) * dipDir;
  glBegin(GL_LINES);
  if (std::fabs(slip.amount) > 0.05 * pmax) {
    const QZ_Vector3D a = M + 0.02 * n;
    glVertex3d(scale * a.x, scale * a.y, zs * a.z);
    glVertex3d(scale * a.x + arrowScale * k * u.x, scale * a.y + arrowScale * k * u.y,
               zs * a.z + vf * arrowScale * k * u.z);
  }
  if (std::fabs(slip.opening) > 0.05 * pmax)
    for (double sgn : {1.0, -1.0}) {
      glVertex3d(scale * M.x, scale * M.y, zs * M.z);
      glVertex3d(scale * M.x + sgn * arrowScale * slip.opening * n.x,
                 scale * M.y + sgn * arrowScale * slip.opening * n.y,
                 zs * M.z + sgn * vf * arrowScale * slip.opening * n.z);
    }
  glEnd();
  glPopMatrix();
}

void QZ_FaultPatch::DrawGLFrame(double scale, double vf, double tx, double ty, double tz) const {
  const double zs = scale * vf;
  glPushMatrix();
  glTranslated(tx, ty, tz);
  glColor3f(1, 0, 0);
  glBegin(GL_LINES);
  auto edge = [&](const QZ_Vector2D& a, double za, const QZ_Vector2D& b, double zb) {
    glVertex3d(scale * a.x, scale * a.y, zs * za);
    glVertex3d(scale * b.x, scale * b.y, zs * zb);
  };
  edge(lowerXY1, bottomZ, lowerXY2, bottomZ);
  edge(xy1, topZ, xy2, topZ);
  if (!prevPatch) edge(lowerXY1, bottomZ, xy1, topZ);  // chained patches show one outline
  if (!nextPatch) edge(lowerXY2, bottomZ, xy2, topZ);
  glEnd();
  glPopMatrix();
}

void QZ_FaultPatch::DrawGLOpening(double scale, double vf, const QZ_Pal1C& palette,
                                  double arrowScale) const {
  for (const auto& p : subPatches) p.DrawGLOpening(scale, vf, palette, arrowScale);
  if (std::fabs(slip.opening) < 1e-5) return;
  const double p = scale * vf;
  auto v = [&](const QZ_Vector3D& q) { glVertex3d(scale * q.x, scale * q.y, p * q.z); };
  const QZ_Vector3D c1(lowerXY1.x, lowerXY1.y, static_cast<double>(bottomZ)),
      c2(lowerXY2.x, lowerXY2.y, static_cast<double>(bottomZ)),
      c3(xy2.x, xy2.y, static_cast<double>(topZ)), c4(xy1.x, xy1.y, static_cast<double>(topZ));
  glColor3f(1, 0, 0);
  glBegin(GL_LINE_LOOP);
  v(c1), v(c2), v(c3), v(c4);
  glEnd();
  float rgb[3] = {0.6f, 0.5f, 0.5f};
  if (isSource) palette.ValueToGLColor(static_cast<float>(slip.amount), rgb, 0.9f);
  glColor3fv(rgb);
  glBegin(GL_QUADS);
  v(c1), v(c2), v(c3), v(c4);
  glEnd();
  const QZ_Vector3D n = UnitCrossProduct(dipDir, strikeDir);
  glColor3f(0.5f, 0.5f, 0.5f);
  glBegin(GL_LINES);
  for (double sgn : {1.0, -1.0}) {
    const QZ_Vector3D M = centre + sgn * 0.2 * n;
    v(M - (length / 2.0) * strikeDir), v(M + (length / 2.0) * strikeDir);
    v(M - (width / 2.0) * dipDir), v(M + (width / 2.0) * dipDir);
  }
  glEnd();
  const double a = arrowScale * slip.opening * 0.01;
  const QZ_Vector3D M = centre + 0.2 * n;
  glLineWidth(2.0f);
  glColor3f(1, 0, 0);
  glBegin(GL_LINES);
  const QZ_Vector3D from = a > 0 ? QZ_Vector3D(M.x, M.y, M.z + a) : M;
  v(from), v(QZ_Vector3D(from.x, from.y, from.z - std::fabs(a)));
  glEnd();
  glLineWidth(1.0f);
}
