// The radiation of the earth-model layer's source in the 3-D pane: a sphere
// (or lobes) coloured by the amplitude of one phase, the axes, and on
// request the nodal planes and radiation arrows.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/GlDraw.h"
#include "app/QZ_Icosphere.h"
#include "core/Palette.h"
#include "core/Vector.h"
#include "earth/CAP.h"
#include "earth/PointSource.h"
#include "earth/gmap/GmapEarth.h"
#include "faults/FaultPatch.h"
#include "maplayers/EQMT.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

struct FaultFrame {
  QZ_Vector3D e1, e2, e3;  // slip, null axis, normal
};

double Dot(const QZ_Vector3D& a, const QZ_Vector3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

QZ_Vector3D Cross(const QZ_Vector3D& a, const QZ_Vector3D& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Amplitudes of P, SV, SH and S in the direction (x, y, z), and the angles.
struct Radiation {
  double p, sv, sh, s, theta, phi;
};

Radiation RadiationAt(const FaultFrame& f, const QZ_Vector3D& d) {
  const double c1 = Dot(d, f.e1), c2 = Dot(d, f.e2), c3 = Dot(d, f.e3);
  Radiation r{};
  r.theta = std::asin(std::clamp(c3, -1.0, 1.0));
  r.phi = std::atan2(c2, c1);
  r.p = std::cos(r.phi) * std::sin(2 * r.theta) / 2;
  r.sv = std::cos(r.phi) * std::cos(2 * r.theta) / 2;
  r.sh = -std::sin(r.phi) * std::cos(r.theta) / 2;
  r.s = std::sqrt(r.sv * r.sv + r.sh * r.sh);
  return r;
}

double PhaseValue(const Radiation& r, int phase) {
  switch (phase) {
    case 1: return r.p;
    case 2: return r.sv;
    case 3: return r.sh;
    default: return r.s;
  }
}

// The radiation vector of a phase at direction d: radial for P, along the
// theta and phi directions of the fault frame for SV and SH, their sum for S.
QZ_Vector3D RadiationVector(const FaultFrame& f, const QZ_Vector3D& d, const Radiation& r,
                            int phase) {
  const double ct = std::cos(r.theta), st = std::sin(r.theta);
  const double cp = std::cos(r.phi), sp = std::sin(r.phi);
  // Unit vectors of increasing theta and phi in the fault frame, then in
  // the map frame.
  const double th[3] = {-st * cp, -st * sp, ct}, ph[3] = {-sp, cp, 0};
  auto toMap = [&](const double v[3]) {
    return QZ_Vector3D(v[0] * f.e1.x + v[1] * f.e2.x + v[2] * f.e3.x,
                       v[0] * f.e1.y + v[1] * f.e2.y + v[2] * f.e3.y,
                       v[0] * f.e1.z + v[1] * f.e2.z + v[2] * f.e3.z);
  };
  const QZ_Vector3D t = toMap(th), p = toMap(ph);
  QZ_Vector3D v;
  if (phase == 1) return {d.x * r.p, d.y * r.p, d.z * r.p};
  if (phase == 2 || phase == 4) v = {v.x + t.x * r.sv, v.y + t.y * r.sv, v.z + t.z * r.sv};
  if (phase == 3 || phase == 4) v = {v.x + p.x * r.sh, v.y + p.y * r.sh, v.z + p.z * r.sh};
  return v;
}

}  // namespace

void QZ_GmapEarth::DrawRadiation3D(void* data, int detail, float elevation, float azimuth) {
  auto* g = static_cast<QZ_GmapEarth*>(data);
  if (!g || !g->GetCapInversion()) return;
  const QZ_SourcePar& s = *g->GetCapInversion()->source;
  const int plot = int(g->header.rows[28].value);
  const int option = int(g->header.rows[29].value);
  const int phase = plot % 4 + 1;
  const bool lobes = plot > 3;
  QZ_Vector3D strikeDir, downDip, normal, slip;
  QZ_EQMT::FaultVectors(s.strike * kDeg, s.dip * kDeg, s.rake * kDeg, strikeDir, downDip, normal,
                        slip);
  FaultFrame f{slip, Cross(normal, slip), normal};
  QZ_Pal1C pal;
  pal.Set(-1, 1, 0, 360, 7);
  // The view direction from the elevation and azimuth of the camera.
  const double ce = std::cos(elevation * kDeg);
  const QZ_Vector3D view(ce * std::sin(azimuth * kDeg), ce * std::cos(azimuth * kDeg),
                         std::sin(elevation * kDeg));
  std::vector<QZ_Triangle4F> sphere;
  BuildIcosphere(sphere, detail > 1 ? 4 : 5);
  glBegin(GL_TRIANGLES);
  for (const QZ_Triangle4F& t : sphere)
    for (const QZ_Float4* c : {&t.a, &t.b, &t.c}) {
      const QZ_Vector3D d(c->x, c->y, c->z);
      const double v = PhaseValue(RadiationAt(f, d), phase);
      float rgb[3];
      pal.ValueToGLColor(float(v), rgb, float(std::fabs(Dot(view, d))));
      glColor3fv(rgb);
      const double r = lobes ? 5.0 * std::fabs(v) : 5.0;
      glNormal3d(d.x, d.y, d.z);
      glVertex3d(d.x * r, d.y * r, d.z * r);
    }
  glEnd();
  // Axes with their labels.
  glColor3f(0, 0, 0);
  glLineWidth(2);
  glBegin(GL_LINES);
  glVertex3f(-5.5f, 0, 0), glVertex3f(5.5f, 0, 0);
  glVertex3f(0, -5.5f, 0), glVertex3f(0, 5.5f, 0);
  glVertex3f(0, 0, -5.5f), glVertex3f(0, 0, 5.5f);
  glEnd();
  GlDrawText(0, 5.9, 0, "N", 0.5f, 6, false);
  GlDrawText(5.9, 0, 0, "E", 0.5f, 6, false);
  GlDrawText(0, 0, 5.9, "U", 0.5f, 6, false);
  if (option == 2 || option == 3) {
    // The two nodal planes as plates through the centre.
    const float h = lobes && (phase == 1 || phase == 2) ? 0.75f : 2.1f;
    QZ_CapBest b;
    b.strike = s.strike, b.dip = s.dip, b.rake = s.rake;
    CapPlanesAndAxes(b);
    QZ_Pal1C grey;
    grey.Set(-1, 1, 0, 0, 7);
    for (int k = 0; k < 2; ++k) {
      QZ_FaultPatch plate;
      if (k == 0)
        plate.SetGeometry(b.strike * kDeg, b.dip * kDeg, b.rake * kDeg, 0, 0, 0, 10, 2 * h, 0);
      else
        plate.SetGeometry(b.strike2 * kDeg, b.dip2 * kDeg, b.rake2 * kDeg, 0, 0, 0, 10, 2 * h, 0);
      plate.DrawGL(1, 1, 0, 0, 0, grey, 0);
    }
  }
  if (option == 1 || option == 3) {
    std::vector<QZ_Triangle4F> coarse;
    BuildIcosphere(coarse, 2);
    const double r0 = phase == 1 ? 5.0 : 5.02;
    glColor3f(0, 0, 0);
    for (const QZ_Triangle4F& t : coarse)
      for (const QZ_Float4* c : {&t.a, &t.b, &t.c}) {
        const QZ_Vector3D d(c->x, c->y, c->z);
        const QZ_Vector3D v = RadiationVector(f, d, RadiationAt(f, d), phase);
        GlDrawVectorArrow(float(d.x * r0), float(d.y * r0), float(d.z * r0), float(v.x), float(v.y),
                          float(v.z));
      }
  }
}
