/*
 * Turns strike, dip and rake into plane vectors and back, and derives from them the second nodal
 * plane, the P, T and B axes, the faulting class and the moment tensor. SetStrikeDipRake is the
 * usual way in: it stores the given plane, gets the other from AuxiliaryPlane and has ComputeAxes
 * fill the normals, slips and axes. The class tests and the net drawing read those stored axes, so
 * they need that step first. The static functions keep no state; they serve slip angles, the
 * ternary diagram, shear directions under a stress and the optimal plane for a friction.
 */
#include "maplayers/EQMT.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Transform3D.h"
#include "platform/DC.h"

namespace {
constexpr double kPi = 3.141592653589793;

// Angle of an axis from the vertical, 0 to 90 degrees.
double AngleFromVertical(const QZ_Vector3D& v) {
  double az = 0, polar = 0;
  v.ToAnglesDegrees(az, polar);
  return polar;
}
}  // namespace

// Copies every member, so the turned copy in DrawBeachBallInSection keeps the event fields its
// label prints.
QZ_EQMT::QZ_EQMT(const QZ_EQMT& o) = default;

// Outputs come in the order down-dip, strike, normal, slip, whereas StrikeDipVectors gives the
// strike first; all are the same type, so a mix-up compiles. For strike 0, dip 45 and rake 90
// degrees: s = (0, 1, 0), r = (0.71, 0, -0.71), n = (0.71, 0, 0.71), d = (-0.71, 0, 0.71).
void QZ_EQMT::PlaneVectors(QZ_NodalPlane p, QZ_Vector3D& r, QZ_Vector3D& s, QZ_Vector3D& n,
                           QZ_Vector3D& d) {
  s = QZ_Vector3D(std::sin(p.strike), std::cos(p.strike), 0.0);
  r = QZ_Vector3D(s.y * std::cos(p.dip), -s.x * std::cos(p.dip), -std::sin(p.dip));
  n = UnitCrossProduct(r, s);
  d = std::cos(p.rake) * s - std::sin(p.rake) * r;
  d.Normalize();
}

QZ_NodalPlane QZ_EQMT::PlaneFromVectors(const QZ_Vector3D& r, const QZ_Vector3D& s,
                                        const QZ_Vector3D&, const QZ_Vector3D& d) {
  // Inverse of PlaneVectors for unit vectors with r pointing down. The strike is not wrapped to 0
  // to 360 degrees: a strike vector pointing west gives -90, not 270.
  QZ_NodalPlane p;
  p.strike = kPi / 2 - std::atan2(s.y, s.x);
  p.dip = std::asin(-r.z);
  p.rake = std::atan2(-r.Dot(d), s.Dot(d));
  p.given = 0;
  return p;
}

QZ_NodalPlane QZ_EQMT::AuxiliaryPlane(const QZ_NodalPlane& p) {
  QZ_Vector3D r, s, n, d;
  PlaneVectors(p, r, s, n, d);
  // The normal and slip of one plane are the slip and normal of the other. Reversing both leaves
  // the mechanism unchanged, so they are flipped together to make the new normal point up. Plane
  // 0/45/90 gives 180/45/90.
  QZ_Vector3D n2 = d, d2 = n;
  if (d.z < 0) {
    n2 = -n2;
    d2 = -d2;
  }
  // The horizontal line at right angles to the normal is the strike; a quarter turn about the
  // normal carries it to the down-dip direction.
  QZ_Vector3D h(-n2.y, n2.x, 0.0);
  h.Normalize();
  QZ_Transform3D t;
  t.SetAxisRotation(n2, static_cast<float>(-kPi / 2));
  QZ_Vector3D r2 = h;
  t.Apply(r2);
  r2.Normalize();
  return PlaneFromVectors(r2, h, n2, d2);
}

void QZ_EQMT::StrikeDipVectors(double strike, double dip, QZ_Vector3D& s, QZ_Vector3D& r,
                               QZ_Vector3D& n) {
  // Keeps the plane from being exactly horizontal, so the normal has a horizontal part;
  // PlaneVectors has no such floor.
  if (std::fabs(dip) < 0.01) dip = 0.01;
  const float cd = static_cast<float>(std::cos(dip));
  s = QZ_Vector3D(std::sin(strike), std::cos(strike), 0.0);
  r = QZ_Vector3D(s.y * cd, -s.x * cd, -std::sin(dip));
  n = UnitCrossProduct(r, s);
}

void QZ_EQMT::FaultVectors(double strike, double dip, double rake, QZ_Vector3D& s, QZ_Vector3D& r,
                           QZ_Vector3D& n, QZ_Vector3D& d) {
  StrikeDipVectors(strike, dip, s, r, n);
  QZ_Transform3D t;
  // Turning the strike by the rake about the normal gives cos(rake) s - sin(rake) r, the same slip
  // as in PlaneVectors.
  t.SetAxisRotation(n, static_cast<float>(rake));
  d = s;
  t.Apply(d);
  d.Normalize();
}

QZ_Vector3D QZ_EQMT::SlipVector(double strike, double dip, double rake) {
  // Closed form evaluated with the azimuth strike + pi/2 of the dip direction.
  const double a = strike + kPi / 2;
  const double cl = std::cos(rake), sl = std::sin(rake), cd = std::cos(dip), sd = std::sin(dip);
  // With a = strike + pi/2: sin(strike) = -cos a, cos(strike) = sin a.
  QZ_Vector3D v(cl * -std::cos(a) - sl * cd * std::sin(a), cl * std::sin(a) - sl * cd * std::cos(a),
                sl * sd);
  v.Normalize();
  return v;
}

double QZ_EQMT::RakeOfDirection(double strike, double dip, double trend, double plunge) {
  QZ_Vector3D v(std::sin(trend) * std::cos(plunge), std::cos(trend) * std::cos(plunge),
                -std::sin(plunge));
  QZ_Vector3D s, r, n;
  StrikeDipVectors(strike, dip, s, r, n);
  // Not folded afterwards: with the half turn below the result can exceed pi. For strike 0, dip 45
  // and a level line to the east, atan2 gives -90 degrees, v.n is 0.71, and the result is 90,
  // reverse slip.
  double rake = std::atan2(-v.Dot(r), v.Dot(s));
  // A line off the plane is taken in the sense that drives the hanging wall;
  // lines in the plane (v.n at the rounding of the
  // single-precision plane vectors) keep their own sense.
  if (v.Dot(n) > 1e-5) rake += kPi;
  return rake;
}

// Takes radians but returns degrees, from 0 for equal slips to 180 for opposite ones.
double QZ_EQMT::SlipAngle(double s1, double d1, double r1, double s2, double d2, double r2) {
  const float c = static_cast<float>(SlipVector(s1, d1, r1).Dot(SlipVector(s2, d2, r2)));
  return std::acos(c) * 57.29577951308232;
}

void QZ_EQMT::TernaryXY(double pP, double pT, double pB, double& x, double& y) {
  const double k = 0.6154030942532006;
  // With a level P axis and a plunging T axis the quotient is infinite and atan still gives pi/2,
  // so z = 45 degrees.
  const double z = std::atan(std::sin(pT) / std::sin(pP)) - kPi / 4;
  const double D =
      1.0 / (3 * (std::sin(k) * std::sin(pB) + std::cos(k) * std::cos(pB) * std::cos(z)));
  const double h = std::sqrt(2.0) * std::cos(pB) * std::sin(z) * D;
  const double v =
      std::sqrt(2.0) * (std::cos(k) * std::sin(pB) - std::sin(k) * std::cos(pB) * std::cos(z)) * D;
  const double X = (std::sin(pT) * std::sin(pT) - std::sin(pP) * std::sin(pP)) / std::sqrt(3.0);
  const double Y = std::sin(pB) * std::sin(pB) - 1.0 / 3;
  // Blends two projections, two thirds of (h, v) and one third of (X, Y), X and Y being built from
  // squared sines. Three plunges of 35.26 degrees land at about (0, 0); a vertical T axis with
  // level P and B gives (0.577, -0.333) in both.
  x = 2.0 / 3 * h + X / 3;
  y = 2.0 / 3 * v + Y / 3;
}

QZ_Vector3D QZ_EQMT::ShearTractionDir(double strike, double dip, const double* s5) {
  QZ_Vector3D n(std::sin(strike + kPi / 2) * std::sin(dip),
                std::cos(strike + kPi / 2) * std::sin(dip), std::cos(dip));
  const double s11 = s5[0], s12 = s5[1], s13 = s5[2], s22 = s5[3], s23 = s5[4];
  // The stress is taken as trace-free. An equal pressure on all axes would only add traction along
  // the normal, which the subtraction below removes.
  const double s33 = -(s11 + s22);
  QZ_Vector3D t(s11 * n.x + s12 * n.y + s13 * n.z, s12 * n.x + s22 * n.y + s23 * n.z,
                s13 * n.x + s23 * n.y + s33 * n.z);
  QZ_Vector3D shear = t - n.Dot(t) * n;
  shear.Normalize();
  return shear;
}

QZ_Vector3D QZ_EQMT::ShearTractionDirFromMatrix(double strike, double dip, const double* m) {
  // The matrix must itself be trace-free: m[8] is not read but rebuilt as -(m[0] + m[4]).
  const double s5[5] = {m[0], m[1], m[2], m[4], m[5]};
  return ShearTractionDir(strike, dip, s5);
}

bool QZ_EQMT::OptimalPlaneFromStress(const QZ_PrincipalStress* axes, const QZ_FaultRecord& in,
                                     QZ_FaultRecord& out) {
  int i1 = 0, i3 = 0;
  // The strict test keeps the first of equal maxima and the other the last of equal minima, so
  // three equal magnitudes still give two different axes, 0 and 2.
  for (int i = 1; i < 3; ++i) {
    if (static_cast<float>(axes[i].magnitude) > static_cast<float>(axes[i1].magnitude)) i1 = i;
    if (static_cast<float>(axes[i].magnitude) <= static_cast<float>(axes[i3].magnitude)) i3 = i;
  }
  QZ_Vector3D d1, d3;
  d1.SetAzimuthElevation(axes[i1].azimuth, axes[i1].inclination);
  d3.SetAzimuthElevation(axes[i3].azimuth, axes[i3].inclination);
  // Angle between the plane and sigma-1: 45 degrees without friction, 29.5 for a friction of 0.6.
  // The normal q lies at the same angle from sigma-3.
  const float theta = static_cast<float>((kPi / 2 - std::atan(in.friction)) / 2);
  const float ct = std::cos(theta), st = std::sin(theta);
  QZ_Vector3D q = ct * d3 + st * d1;
  q.Normalize();
  if (q.z < 0) q = -q;
  const float strike = static_cast<float>(-std::atan2(q.y, q.x));
  float dip = static_cast<float>(std::acos(q.z));
  if (dip < 0.01f) dip = 0.01f;
  if (dip > static_cast<float>(kPi / 2 - 0.01)) dip = static_cast<float>(kPi / 2 - 0.01);
  // The rake takes sigma-1 as a line plunging downwards: an upward elevation
  // e is the downward plunge -e of the same line.
  const float rake =
      static_cast<float>(RakeOfDirection(strike, dip, axes[i1].azimuth, -axes[i1].inclination));
  // The depth of the output record is left as it was, and of the input only the friction is read.
  out.strike = strike;
  out.dip = dip;
  out.rake = rake;
  out.friction = in.friction;
  return true;
}

void QZ_EQMT::SetStrikeDipRake(double strike, double dip, double rake) {
  // Dips within 0.1 rad of vertical become 88.2 degrees. On a vertical plane with pure dip slip
  // the slip is vertical too, and AuxiliaryPlane would have no horizontal direction to take as
  // strike.
  if (std::fabs(dip - kPi / 2) < 0.1) dip = 1.5393804002589986;
  plane1 = QZ_NodalPlane{strike, dip, rake, 1};
  plane2 = AuxiliaryPlane(plane1);
  ComputeAxes();
  plane2.given = 0;
  // The given flag moves with its plane, so drawings still mark the right one.
  if (plane1.rake < -kPi / 2 || plane1.rake > kPi / 2) std::swap(plane1, plane2);
}

void QZ_EQMT::ComputeAxes() {
  QZ_Vector3D r, s;
  PlaneVectors(plane1, r, s, normal1, slip1);
  PlaneVectors(plane2, r, s, normal2, slip2);
  bAxis = UnitCrossProduct(normal1, normal2);
  // T and P halve the angles between normal and slip, and both are turned to point down; B keeps
  // its sign. Plane 0/45/90 gives a vertical T and a level P.
  tAxis = normal1 + slip1;
  tAxis.Normalize();
  if (tAxis.z > 0) tAxis = -tAxis;
  pAxis = normal1 - slip1;
  pAxis.Normalize();
  if (pAxis.z > 0) pAxis = -pAxis;
}

// Folds both rakes to -90 to 90 degrees (170 becomes 10, -135 becomes -45) and takes the one
// nearer zero, so the result runs from -1 for normal through 0 for strike-slip to 1 for reverse.
float QZ_EQMT::GetRakeIndex() const {
  auto fold = [](double rad) {
    float r = static_cast<float>(rad * 57.29577951308232);
    if (std::fabs(r) > 90.0f) r = (r > 0 ? 1.0f : -1.0f) * (180.0f - std::fabs(r));
    return r;
  };
  const float r1 = fold(plane1.rake), r2 = fold(plane2.rake);
  return std::fabs(r2) <= std::fabs(r1) ? r2 / 90.0f : r1 / 90.0f;
}

// At most one of the three classes can hold: the axes are at right angles, and two of them cannot
// lie this near the vertical together.
int QZ_EQMT::IsThrust() const { return AngleFromVertical(tAxis) < 40.0 ? 1 : 0; }
int QZ_EQMT::IsStrikeSlip() const { return AngleFromVertical(bAxis) < 30.0 ? 1 : 0; }
int QZ_EQMT::IsNormal() const { return AngleFromVertical(pAxis) < 30.0 ? 1 : 0; }
int QZ_EQMT::IsOther() const { return !IsThrust() && !IsStrikeSlip() && !IsNormal() ? 1 : 0; }

void QZ_EQMT::MomentTensor(double m[3][3]) const {
  QZ_Vector3D r, s, n, d;
  PlaneVectors(plane1, r, s, n, d);
  const double nv[3] = {n.x, n.y, n.z}, dv[3] = {d.x, d.y, d.z};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = nv[i] * dv[j] + dv[i] * nv[j];
}

namespace {
// The lower-hemisphere equal-angle point of an axis (either sense) on a net
// of radius R at (x, y), north up.
void EqmtNetPoint(QZ_Vector3D v, int x, int y, int R, int& px, int& py) {
  if (v.z > 0) v = -v;
  const double h = std::sqrt(v.x * v.x + v.y * v.y);
  const double plunge = std::atan2(-v.z, h);
  // Level axes fall on the rim and a vertical one at the centre; a plunge of 30 degrees lies at
  // 0.577 R.
  const double r = R * std::tan((kPi / 2 - plunge) / 2);
  const double trend = std::atan2(v.x, v.y);
  px = int(std::lround(x + r * std::sin(trend)));
  py = int(std::lround(y + r * std::cos(trend)));
}
}  // namespace

void QZ_EQMT::DrawAxesOnNet(platform::DC& dc, int x, int y, int R, int flags) const {
  const int m = std::max(1, std::min(R / 10, 100));
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 10, platform::RGB(0, 0, 0)));
  int px = 0, py = 0;
  if (flags & 4) {
    platform::BrushSelect b(dc, platform::Brush(platform::RGB(128, 128, 128)));
    EqmtNetPoint(bAxis, x, y, R, px, py);
    dc.Ellipse(px - m / 2, py - m / 2, px + m / 2, py + m / 2);
  }
  if (flags & 2) {
    platform::BrushSelect b(dc, platform::Brush(platform::RGB(255, 255, 255)));
    EqmtNetPoint(tAxis, x, y, R, px, py);
    dc.Ellipse(px - m / 2, py - m / 2, px + m / 2, py + m / 2);
    dc.MoveTo(px - m, py);
    dc.LineTo(px + m, py);
  }
  if (flags & 1) {
    EqmtNetPoint(pAxis, x, y, R, px, py);
    {
      platform::BrushSelect b(dc, platform::Brush(platform::RGB(0, 0, 0)));
      dc.Ellipse(px - m / 2, py - m / 2, px + m / 2, py + m / 2);
    }
    // Hollow, or the ring would paint over what lies inside it. P is drawn last and so stays on
    // top where symbols overlap.
    platform::BrushSelect hollow(dc, platform::Brush::Hollow());
    dc.Ellipse(px - m, py - m, px + m, py + m);
    dc.MoveTo(px - m, py);
    dc.LineTo(px + m, py);
    dc.MoveTo(px, py - m);
    dc.LineTo(px, py + m);
  }
}
