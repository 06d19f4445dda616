// The receiver fault's double-couple radiation in the 3-D pane: P or S
// amplitude over a sphere or as lobes, optional amplitude or polarisation
// arrows, the fault and auxiliary planes, a compass and a base frame.
#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "app/GlDraw.h"
#include "app/QZ_Icosphere.h"
#include "core/Palette.h"
#include "coulomb/Coulomb.h"
#include "faults/FaultPatch.h"

namespace {
constexpr double kRad3Pi = 3.141592653589793;
constexpr float kRad3Size = 5.0f;  // scene units of the sphere

// The fault frame: rows slip, normal x slip, normal.
struct Rad3Frame {
  // The axes are orthonormal, so ToGeo turns fault-frame components back into geographic ones by
  // weighting each axis: (0, 0, 1) gives the fault normal and (1, 0, 0) the slip direction.
  QZ_Vector3D x, y, z;
  QZ_Vector3D ToGeo(const QZ_Vector3D& d) const { return d.x * x + d.y * y + d.z * z; }
};

// The second axis is normal x slip, which makes the frame right-handed (x cross y gives z). theta
// is later measured from the normal and phi from the slip direction, so changing the order of the
// axes would turn the whole pattern.
Rad3Frame Rad3FrameOf(const QZ_FaultRecord& r) {
  QZ_Vector3D s, dd, n, slip;
  QZ_EQMT::FaultVectors(float(r.strike), float(r.dip), float(r.rake), s, dd, n, slip);
  Rad3Frame f;
  f.x = slip;
  f.y = CrossProduct(n, slip);
  f.y.Normalize();
  f.z = n;
  return f;
}

QZ_Vector3D Rad3Dir(const QZ_Float4& p) {
  QZ_Vector3D d(p.x, p.y, p.z);
  d.Normalize();
  return d;
}

// Odd kinds are S and even kinds P, a parity that the surface and the arrows test in the same way.
// The surface and both planes are drawn with the same range of -1 to 1.
QZ_Pal1C Rad3Palette(int kind) {
  QZ_Pal1C pal;
  pal.Set(-1.0, 1.0, 0.0, 360.0, 4);
  pal.SetName(kind % 2 ? "S Amp." : "P Amp.");
  return pal;
}
}  // namespace

// Builds the surface as loose triangles, three vertices each and none shared, so the caller can
// pass them straight to GL_TRIANGLES. Directions are made in the fault frame, where the amplitude
// is evaluated, and only then turned to geographic axes.
void QZ_Coulomb::RadiationPatternSurface(int kind, int depth, const QZ_Vector3D& view,
                                         std::vector<RadiationVertex>& out) const {
  out.clear();
  const Rad3Frame f = Rad3FrameOf(receiver);
  const QZ_Pal1C pal = Rad3Palette(kind);
  const bool s = kind % 2 != 0;
  std::vector<QZ_Triangle4F> mesh;
  BuildIcosphere(mesh, depth);
  out.reserve(mesh.size() * 3);
  for (const QZ_Triangle4F& t : mesh)
    for (const QZ_Float4* p : {&t.a, &t.b, &t.c}) {
      const QZ_Vector3D d = Rad3Dir(*p);
      // Rounding can leave d.z slightly beyond 1, where acos returns NaN; the clamp keeps the
      // poles valid.
      const double theta = std::acos(std::max(-1.0, std::min(1.0, d.z)));
      const double phi = std::atan2(d.y, d.x);
      const double A = RadiationAmplitude(s, theta, phi);
      const QZ_Vector3D g = f.ToGeo(d);
      float rgb[3];
      // The last argument is the absolute cosine between the view and the vertex direction: 1
      // where the surface faces the viewer or lies directly opposite, 0 at the silhouette.
      pal.ValueToGLColor(float(A), rgb, float(std::fabs(view.Dot(g))));
      // Kinds above 5 scale the radius by the signed amplitude. With A = -0.4 the radius is -2, so
      // the vertex lands 2 units from the centre on the side opposite to g.
      const double R = kind > 5 ? kRad3Size * A : kRad3Size;
      const QZ_Vector3D v = R * g;
      out.push_back({float(v.x), float(v.y), float(v.z), float(v.x), float(v.y), float(v.z),
                     float(A), rgb[0], rgb[1], rgb[2]});
    }
}

void QZ_Coulomb::RenderRadiationPattern3D(void* data, float, QZ_Vector3D, QZ_Vector3D, int drawArg,
                                          float rotZ, float rotX) {
  const auto* c = static_cast<const QZ_Coulomb*>(data);
  if (!c) return;
  const int kind = c->radiationKind;
  const float g = kRad3Size;
  // 1. The viewing direction.
  const double az = (-rotZ - 90) * kRad3Pi / 180, pol = -rotX * kRad3Pi / 180;
  // Unit vector towards the viewer: rotX = 0 gives (0, 0, 1), a look from straight above, and rotX
  // = -90 with rotZ = 0 gives (0, -1, 0), a look from the south.
  const QZ_Vector3D view(std::sin(pol) * std::cos(az), std::sin(pol) * std::sin(az), std::cos(pol));
  // 4. The surface.
  std::vector<RadiationVertex> v;
  c->RadiationPatternSurface(kind, drawArg > 1 ? 4 : 5, view, v);
  glBegin(GL_TRIANGLES);
  for (const RadiationVertex& p : v) {
    glColor3f(p.r, p.g, p.b);
    glNormal3f(p.nx, p.ny, p.nz);
    glVertex3f(p.x, p.y, p.z);
  }
  glEnd();
  // 5. The fault and the auxiliary plane.
  const QZ_Pal1C pal = Rad3Palette(kind);
  // Side length of both planes: 10 units across the full sphere for kinds 0 to 5, 5 units for the
  // lobes, which are smaller.
  const float D = kind < 6 ? 2 * g : g;
  QZ_NodalPlane plane;
  plane.strike = c->receiver.strike;
  plane.dip = c->receiver.dip;
  plane.rake = c->receiver.rake;
  QZ_FaultPatch fault;
  fault.SetGeometryFromRecord(plane, 0, 0, 0, D, D);
  fault.slip.amount = 0.5;
  fault.isSource = 1;
  fault.DrawGL(1, 1, 0, 0, 0, pal, 0.6 * D);
  // The auxiliary patch is derived from the finished fault patch, so the geometry and slip above
  // must be set first. Its own slip amount is then cleared before it is drawn.
  QZ_FaultPatch aux = FaultPatchFromMechanism(fault);
  aux.slip.amount = 0;
  aux.isSource = 1;
  aux.DrawGL(1, 1, 0, 0, 0, pal, 0.6 * D);
  // 6. Compass and base frame.
  glLineWidth(2);
  glColor3f(0, 0, 0);
  glBegin(GL_LINES);
  const float e = g + 0.5f;
  glVertex3f(0, -e, 0), glVertex3f(0, e, 0);
  glVertex3f(-e, 0, 0), glVertex3f(e, 0, 0);
  glVertex3f(0, 0, -e), glVertex3f(0, 0, e);
  glEnd();
  GlDrawText(0, g + 0.9, 0, "N", 0.5f, 6, true);
  GlDrawText(g + 0.9, 0, 0, "E", 0.5f, 6, true);
  GlDrawText(0, 0, g + 0.9, "U", 0.5f, 6, true);
  glBegin(GL_LINE_STRIP);
  const float h = 2 * g;
  glVertex3f(-h, -h, -g), glVertex3f(h, -h, -g), glVertex3f(h, h, -g), glVertex3f(-h, h, -g),
      glVertex3f(-h, -h, -g);
  glEnd();
  // 7. Arrows.
  if (kind == 4 || kind == 5 || kind == 8 || kind == 9) {
    const Rad3Frame f = Rad3FrameOf(c->receiver);
    const bool s = kind % 2 != 0;
    std::vector<QZ_Triangle4F> mesh;
    // The arrows use a fixed coarse mesh, whatever drawArg says, with one arrow at the centre
    // direction of each triangle.
    BuildIcosphere(mesh, 2);
    for (const QZ_Triangle4F& t : mesh) {
      QZ_Vector3D d = Rad3Dir(t.a) + Rad3Dir(t.b) + Rad3Dir(t.c);
      d.Normalize();
      const double theta = std::acos(std::max(-1.0, std::min(1.0, d.z)));
      const double phi = std::atan2(d.y, d.x);
      QZ_Vector3D w;
      double a = 0;
      if (!s) {
        a = std::sin(2 * theta) * std::cos(phi) / 2;
        w = a * d;
      } else {
        // Components of the S motion along the theta and phi unit vectors, halved for drawing. At
        // theta = 0 and phi = 0 they are 0.5 and 0, so w is (0.5, 0, 0), along the slip.
        const double c2 = std::cos(2 * theta) * std::cos(phi) / 2,
                     s2 = -std::cos(theta) * std::sin(phi) / 2;
        const QZ_Vector3D et(std::cos(theta) * std::cos(phi), std::cos(theta) * std::sin(phi),
                             -std::sin(theta));
        const QZ_Vector3D ep(-std::sin(phi), std::cos(phi), 0.0);
        w = c2 * et + s2 * ep;
      }
      const QZ_Vector3D dg = f.ToGeo(d), wg = f.ToGeo(w);
      // S arrows lie tangent to the sphere, so they are lifted by 0.02 to keep them from sinking
      // into the surface.
      const QZ_Vector3D p = (s ? g + 0.02 : g) * dg;
      if (!s && a < 0) {
        // Inward P motion starts outside the sphere and ends on it: with a = -0.5 the start is at
        // radius 5.5 and adding wg leads back to 5. Started at p, the arrow would be hidden inside
        // the surface.
        const QZ_Vector3D q = p - wg;
        GlDrawVectorArrow(float(q.x), float(q.y), float(q.z), float(wg.x), float(wg.y),
                          float(wg.z));
      } else {
        GlDrawVectorArrow(float(p.x), float(p.y), float(p.z), float(wg.x), float(wg.y),
                          float(wg.z));
      }
    }
  }
}
