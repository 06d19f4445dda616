// Everything the engine knows at one point and instant: the summed source
// fields, the stress change resolved on the receiver, the surface-load pore
// pressure, and the plain-text point report.
#include <algorithm>
#include <cmath>

#include "core/DateTime.h"
#include "core/Vector.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombRequests.h"
#include "maplayers/Gmap.h"
#include "earth/Earth.h"
#include "faults/FaultCurved.h"
#include "faults/FaultPatch.h"
#include "maplayers/GeoProj.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "porepressure/SurfaceLoad.h"

namespace {
// Sums the displacement and strain of fault sources, map layers and surface loads at a point,
// turns the strain into stress on the receiver, and optionally writes it all as text. PointReport
// needs that order: stress is resolved once all strain is in, and pore pressure is added to the
// result last. Separately, SourceProximity measures how near a point lies to the source
// rectangles, descending through cells and subpatches, and PointOffSources uses it to shift a
// point sideways until it is clear of them.
constexpr double kRad2Deg = 180.0 / 3.141592653589793;
using platform::StrFormat;

// Projects p onto the line and clamps to the ends; a segment of zero length gives the distance to
// a.
double SegmentDistance(const QZ_Vector3D& p, const QZ_Vector3D& a, const QZ_Vector3D& b) {
  const QZ_Vector3D ab = b - a;
  const double L2 = ab.Dot(ab);
  const double t = L2 > 0 ? std::clamp((p - a).Dot(ab) / L2, 0.0, 1.0) : 0.0;
  return (p - (a + t * ab)).Length();
}

// The rectangle of corners c[0] (top, first end), c[1] (top, second end),
// c[2] (bottom, second end), c[3] (bottom, first end) against a point.
void AddRectangle(const QZ_Vector3D& p, const QZ_Vector3D* c, const std::string& name,
                  QZ_SourceProximity& out) {
  const QZ_Vector3D u = c[1] - c[0], v = c[3] - c[0];
  const double L = u.Length(), W = v.Length();
  const QZ_Vector3D d = p - c[0];
  // The two projections can be clamped independently because the sides of a rectangle are
  // perpendicular.
  const double s = L > 0 ? std::clamp(d.Dot(u) / (L * L), 0.0, 1.0) : 0.0;
  const double t = W > 0 ? std::clamp(d.Dot(v) / (W * W), 0.0, 1.0) : 0.0;
  out.surface = std::min(out.surface, (p - (c[0] + s * u + t * v)).Length());
  double edge = 1e300;
  for (int k = 0; k < 4; ++k) edge = std::min(edge, SegmentDistance(p, c[k], c[(k + 1) % 4]));
  // The tolerance scales with the longer side: a 10 km by 5 km rectangle counts as singular within
  // about 10 m of an edge.
  const bool singular = edge <= 1e-3 * std::max(L, W) + 1e-6;
  if (singular && !out.singular) {
    out.singular = true;
    out.name = name;
  }
  // The smallest edge distance is always kept, but a rectangle that is not singular cannot take
  // the name from a singular one.
  if (edge < out.edge) {
    out.edge = edge;
    if (!out.singular || singular) out.name = name;
  }
}

// Breaks a patch into rectangles. A curved fault with cells is measured by those cells alone; any
// other patch adds its own rectangle if its slip counts or it has no subpatches, then its
// subpatches.
void AddPatch(const QZ_Vector3D& p, const QZ_FaultPatch& f, const std::string& name,
              QZ_SourceProximity& out) {
  if (const auto* c = dynamic_cast<const QZ_FaultCurved*>(&f); c && !c->cells.empty()) {
    for (const QZ_FaultCell& cell : c->cells) {
      const double cs = std::cos(cell.strike), ss = std::sin(cell.strike);
      const double cd = std::cos(cell.dip), sd = std::sin(cell.dip);
      // Half-edge vectors with x east, y north and z up, dipping to the right of the strike.
      // Strike 0 and dip 90 degrees give along = (0, halfLength, 0) and down = (0, 0, -halfWidth).
      const QZ_Vector3D along(ss * cell.halfLength, cs * cell.halfLength, 0.0);
      const QZ_Vector3D down(cs * cd * cell.halfWidth, -ss * cd * cell.halfWidth,
                             -sd * cell.halfWidth);
      const QZ_Vector3D k[4] = {cell.centre - along - down, cell.centre + along - down,
                                cell.centre + along + down, cell.centre - along + down};
      AddRectangle(p, k, name, out);
    }
    return;
  }
  if (f.OwnSlipCounts() || f.subCount < 1) {
    const double top = f.topZ, bottom = f.bottomZ;
    const QZ_Vector3D k[4] = {QZ_Vector3D(f.xy1.x, f.xy1.y, top),
                              QZ_Vector3D(f.xy2.x, f.xy2.y, top),
                              QZ_Vector3D(f.lowerXY2.x, f.lowerXY2.y, bottom),
                              QZ_Vector3D(f.lowerXY1.x, f.lowerXY1.y, bottom)};
    AddRectangle(p, k, name, out);
  }
  // Subpatches inherit the name passed in, so the result names the top-level fault.
  for (int i = 0; i < f.subCount; ++i)
    if (const QZ_FaultPatch* sub = f.SubPatch(i)) AddPatch(p, *sub, name, out);
}
}  // namespace

// Without a source fault the returned struct keeps its initial values.
QZ_SourceProximity QZ_Coulomb::SourceProximity(double x, double y, double z) const {
  QZ_SourceProximity out;
  const QZ_Vector3D p(x, y, z);
  for (const auto& f : faults)
    if (f && f->IsSource()) AddPatch(p, *f, f->name, out);
  return out;
}

// Searches rings of eight directions, starting towards +x, and takes the first point far enough
// from every source surface. Depth never changes; with a margin of 500 m the search reaches 10 km,
// and if nothing fits x and y stay as they were.
void QZ_Coulomb::PointOffSources(double& x, double& y, double z, double margin) const {
  const double enough = margin * (1 - 1e-9);  // a ring's own rounding
  if (!(margin > 0) || SourceProximity(x, y, z).surface >= enough) return;
  for (int ring = 1; ring <= 20; ++ring)
    for (int k = 0; k < 8; ++k) {
      const double a = k * 3.141592653589793 / 4, r = ring * margin;
      const double px = x + r * std::cos(a), py = y + r * std::sin(a);
      if (SourceProximity(px, py, z).surface >= enough) {
        x = px, y = py;
        return;
      }
    }
}

// Fills u, six strains, the stress and four results: shear, normal, CFS and pore pressure. With
// reset at zero the fields are added to what the caller already holds in u and strain.
int QZ_Coulomb::PointReport(float x, float y, float z, const QZ_FaultRecord* rcv, QZ_Vector3D& u,
                            double* strain, double* stress, double* result, double time, int reset,
                            std::string reportPath) {
  if (reset) {
    u = QZ_Vector3D(0, 0, 0);
    for (int k = 0; k < 6; ++k) strain[k] = 0;
  }
  for (const auto& f : faults)
    if (f->IsSource()) f->FieldAtReceiver(x, y, z, u, strain, earth.get(), time);
  // Map layers chosen as sources (mechanism patches, tides) add theirs; a
  // layer whose compute flag is above 1 only when the point starts afresh
  // (a caller that preloads the tide does not get it twice).
  if (mapLayers)
    for (QZ_Gmap* g : *mapLayers) {
      if (!g || g->SourceSelection < 1 || (g->SourceSelection > 1 && !reset)) continue;
      QZ_CoulombPoint request;
      request.x = x, request.y = y, request.z = z;
      // The request points at the caller's u and strain, so a layer adds to the same sums as the
      // faults.
      request.displacement = &u;
      request.strain = strain;
      request.earth = earth.get();
      request.projection = geoProj.get();
      request.time = time;
      g->ComputeAtPoint(request);
    }
  for (const auto& l : surfaceLoads) {
    if (!l->active) continue;
    // The load is set to this instant before its field is read.
    l->PrepareAt(time);
    l->FieldAtPoint(x, y, z, u, strain, earth.get());
  }
  for (int k = 0; k < 4; ++k) result[k] = 0;
  CoulombAtPoint(rcv, x, y, z, strain, stress, result);
  // Clears whatever the call above left here, so this entry holds the load pore pressure alone.
  result[3] = 0;
  float diffusivity = 0;
  const double pp = LoadPorePressure(x, y, z, time, porePressureType, &diffusivity);
  result[3] += pp;
  // Pore pressure raises CFS by friction times its value: 10000 Pa at friction 0.4 adds 4000 Pa.
  // Without a receiver record CFS is left alone.
  if (rcv) result[2] += pp * rcv->friction;
  // The numeric outputs are complete here; an empty path skips only the text.
  if (reportPath.empty()) return 0;

  std::string s;
  // Without a projection the report shows zero longitude and latitude.
  double ll[2] = {0, 0};
  if (geoProj) geoProj->ToLoLaF(x, y, ll);
  s += StrFormat("Lo=%.4f, La=%.4f, H=%.2fkm, t=%s\n", ll[0], ll[1],
                 (z + earth->surfaceElevation) * 0.001, FormatJulianDay(time, 0).c_str());
  s += StrFormat("%0d-D pressure-diffusing, C=%.2fm^2/s", porePressureType, hydraulicDiffusivity);
  s += ReceiverFaultText(1) + "\n";
  s += BackgroundStressText() + "\n";
  s += SourcesText() + "\n";
  s += "\nStrain convence: + for extension and dilatancy\n";
  const double* e = strain;  // xx, yy, zz, yz, xz, xy
  s += StrFormat(
      "dStrain(1e-6): Ev=%.4f, Ea=%.4f, Exx=%.4f, Eyy=%.4f, Ezz=%.4f, Exy=%.4f, Exz=%.4f, "
      "Eyz=%.4f\n",
      (e[0] + e[1] + e[2]) * 1e6, (e[0] + e[1]) * 1e6, e[0] * 1e6, e[1] * 1e6, e[2] * 1e6,
      e[5] * 1e6, e[4] * 1e6, e[3] * 1e6);
  QZ_PrincipalAxis ea[3];
  PrincipalAxes(strain, ea);
  s += "Pricipal dStrain (1e-6):\n";
  for (int i = 0; i < 3; ++i)
    s += StrFormat("  S%d: Strain=%.4f, Az=%.2f, Plunge=%.2f\n", i + 1, ea[i].value * 1e6,
                   ea[i].azimuth * kRad2Deg, ea[i].plunge * kRad2Deg);
  s += StrFormat("dStress:   Shear=%.4f, Normal(+for extension)=%.4f, P.P.=%.4f, CFS=%.4f\n",
                 result[0] * 1e-6, result[1] * 1e-6, result[3] * 1e-6, result[2] * 1e-6);
  s += "\n\nStress tensor (+ for compression):\n";
  double B[6], T[6];
  BackgroundStressAt(x, y, z, B, 0.0);
  // The background is positive in compression and the change positive in extension, hence the
  // minus: 100 MPa with a change of +1 MPa leaves 99.
  for (int k = 0; k < 6; ++k) T[k] = B[k] - stress[k];
  auto tensor = [&](const char* label, const double* t) {
    s += StrFormat("%s: Txx=%.4f, Tyy=%.4f, Tzz=%.4f, Txy=%.4f, Txz=%.4f, Tyz=%.4f\n", label,
                   t[0] * 1e-6, t[1] * 1e-6, t[2] * 1e-6, t[5] * 1e-6, t[4] * 1e-6, t[3] * 1e-6);
  };
  tensor(" Backgound stress(MPa)", B);
  tensor("     Total stress(MPa)", T);
  QZ_PrincipalAxis ba[3], ta[3];
  PrincipalAxes(B, ba);
  PrincipalAxes(T, ta);
  s += "Pricipal stress:\n";
  const char* bl[3] = {" Backgroud S1", "           S2", "           S3"};
  const char* tl[3] = {"     Total S1", "           S2", "           S3"};
  for (int i = 0; i < 3; ++i)
    s += StrFormat("%s: Stress=%.4fMPa, Az=%.2f, Plunge=%.2f\n", bl[i], ba[i].value * 1e-6,
                   ba[i].azimuth * kRad2Deg, ba[i].plunge * kRad2Deg);
  for (int i = 0; i < 3; ++i)
    s += StrFormat("%s: Stress=%.4fMPa, Az=%.2f, Plunge=%.2f\n", tl[i], ta[i].value * 1e-6,
                   ta[i].azimuth * kRad2Deg, ta[i].plunge * kRad2Deg);
  // Axes are paired by rank, here and in the rotation, so two stresses that swap rank show up as a
  // large rotation.
  s += StrFormat("Stress change: %.2f, %.2f, %.2f\n", (ta[0].value - ba[0].value) * 1e-6,
                 (ta[1].value - ba[1].value) * 1e-6, (ta[2].value - ba[2].value) * 1e-6);
  float rot[3];
  for (int i = 0; i < 3; ++i) {
    QZ_Vector3D a, b;
    a.SetAzimuthElevation(ba[i].azimuth, ba[i].plunge);
    b.SetAzimuthElevation(ta[i].azimuth, ta[i].plunge);
    // Rounding can push the dot product of two unit vectors just past 1, where acos would return
    // NaN.
    rot[i] = static_cast<float>(std::acos(std::clamp(a.Dot(b), -1.0, 1.0)) * kRad2Deg);
  }
  s += StrFormat("Rotation(deg): %.2f, %.2f, %.2f\n", rot[0], rot[1], rot[2]);
  // A report that cannot be written is skipped; the outputs stand.
  if (!platform::WriteFileAtomically(reportPath, s))
    platform::Log(platform::LogLevel::Info, "point report not written: %s", reportPath.c_str());
  return 0;
}
