// The fault plane optimally oriented for Coulomb failure in the regional
// stress and the P or S radiation that slip on the receiver fault gives, on
// a lower-hemisphere equal-angle projection with the principal axes.
#include <algorithm>
#include <cmath>

#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "coulomb/Coulomb.h"
#include "platform/DC.h"

namespace {
constexpr double kRadPi = 3.141592653589793;

QZ_Vector3D RadAxis(const QZ_PrincipalStress& s) {
  QZ_Vector3D v;
  v.SetAzimuthElevation(s.azimuth, s.inclination);
  return v;
}

// Indexes of the largest (the first on ties) and smallest (the last on
// ties) magnitude.
void RadExtremes(const std::array<QZ_PrincipalStress, 3>& r, int& i1, int& i3) {
  i1 = 0;
  i3 = 0;
  for (int i = 1; i < 3; ++i) {
    if (r[std::size_t(i)].magnitude > r[std::size_t(i1)].magnitude) i1 = i;
    if (r[std::size_t(i)].magnitude <= r[std::size_t(i3)].magnitude) i3 = i;
  }
  if (i1 == i3) i3 = i1 == 2 ? 1 : 2;  // all equal
}
}  // namespace

double QZ_Coulomb::RadiationAmplitude(bool s, double theta, double phi) {
  if (!s) return std::sin(2 * theta) * std::cos(phi);
  const double c2 = std::cos(2 * theta) * std::cos(phi), s2 = -std::cos(theta) * std::sin(phi);
  return std::sqrt(c2 * c2 + s2 * s2);
}

QZ_NodalPlane QZ_Coulomb::OptimalRadiationPlane() const {
  int i1 = 0, i3 = 0;
  RadExtremes(regional, i1, i3);
  const QZ_Vector3D a1 = RadAxis(regional[std::size_t(i1)]),
                    a3 = RadAxis(regional[std::size_t(i3)]);
  const float c = float((kRadPi / 2 - std::atan(receiver.friction)) / 2);
  QZ_Vector3D n = std::cos(c) * a3 - std::sin(c) * a1;
  n.Normalize();
  if (n.z < 0) n = -n;
  QZ_NodalPlane p;
  p.strike = float(-std::atan2(n.y, n.x));
  if (p.strike < 0) p.strike += 2 * kRadPi;
  p.dip = float(std::acos(std::clamp(n.z, -1.0, 1.0)));
  // The slip runs along S1 as it lies in the plane (the plunge of the
  // engine's axes counts upwards, the rake's downwards).
  const QZ_PrincipalStress& s1 = regional[std::size_t(i1)];
  p.rake = float(QZ_EQMT::RakeOfDirection(p.strike, p.dip, s1.azimuth, -s1.inclination));
  if (p.rake > kRadPi) p.rake -= 2 * kRadPi;
  p.given = 1;
  return p;
}

void QZ_Coulomb::SetReceiverToOptimalPlane() {
  const QZ_NodalPlane p = OptimalRadiationPlane();
  receiver.strike = p.strike;
  receiver.dip = p.dip;
  receiver.rake = p.rake;
}

void QZ_Coulomb::DrawOptimalPlaneRadiation(void* data, platform::DC& dc, int a, int b, int, int) {
  const auto* c = static_cast<const QZ_Coulomb*>(data);
  if (!c) return;
  const int R = 8000, cx = a + 8000, cy = b - 8000;
  const bool s = (c->radiationKind & 1) != 0;
  // The pattern of the receiver fault: every page cell of the net holds
  // the amplitude of the downward ray through it (equal angle).
  QZ_Vector3D sd, dd, n, slip;
  QZ_EQMT::FaultVectors(c->receiver.strike, c->receiver.dip, c->receiver.rake, sd, dd, n, slip);
  QZ_Vector3D y = CrossProduct(n, slip);
  y.Normalize();
  QZ_Pal1C pal;
  pal.Set(-1.0, 1.0, 0.0, 360.0, 7);
  pal.SetName(s ? "S" : "P");
  constexpr int kCell = 100;
  for (int i = -R; i < R; i += kCell)
    for (int j = -R; j < R; j += kCell) {
      const double px = i + kCell / 2.0, py = j + kCell / 2.0, rho = std::hypot(px, py) / R;
      if (rho > 1) continue;
      const double inc = 2 * std::atan(rho), trend = std::atan2(px, py);
      const QZ_Vector3D d(std::sin(inc) * std::sin(trend), std::sin(inc) * std::cos(trend),
                          -std::cos(inc));
      const double theta = std::acos(std::clamp(d.Dot(n), -1.0, 1.0));
      const double phi = std::atan2(d.Dot(y), d.Dot(slip));
      dc.FillSolidRect(cx + i, cy + j, kCell, kCell,
                       pal.ValueToColor(RadiationAmplitude(s, theta, phi), 1.0));
    }
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 30, platform::RGB(0, 0, 0)));
    platform::BrushSelect hollow(dc, platform::Brush::Hollow());
    dc.Ellipse(cx - R, cy - R, cx + R, cy + R);
  }
  pal.DrawVerticalBar(dc, cx + R + 500, cy + R, 2000, 500, 1.0);
  int i1 = 0, i3 = 0;
  RadExtremes(c->regional, i1, i3);
  const QZ_Vector3D a1 = RadAxis(c->regional[std::size_t(i1)]),
                    a3 = RadAxis(c->regional[std::size_t(i3)]);
  QZ_Vector3D a2 = CrossProduct(a1, a3);
  a2.Normalize();
  // An axis pointing down is drawn by its upward sense (its lower-hemisphere
  // point is the same).
  auto up = [](QZ_Vector3D v) { return v.z < 0 ? -v : v; };
  DrawDirectionMarker(dc, cx, cy, up(a1), R, 0, 200, "S1");
  DrawDirectionMarker(dc, cx, cy, up(a2), R, 2, 200, "S2");
  DrawDirectionMarker(dc, cx, cy, up(a3), R, 4, 200, "S3");
}
