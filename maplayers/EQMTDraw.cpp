// Beach balls, nodal planes, axis marks and radiation patterns of one
// mechanism on the lower-hemisphere stereographic net (in the library of the
// mechanism's class, so that every sheet that draws one links it; the finite
// fault patch a mechanism stands for is the mechanism module's,
// maplayers/mech/EQMTFaultPatch.cpp).
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/DateTime.h"
#include "core/Palette.h"
#include "core/Transform3D.h"
#include "earth/PointSource.h"
#include "maplayers/EQMT.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"
#include "platform/StrFormat.h"

namespace {
constexpr double kEqmtDrawPi = 3.141592653589793;
constexpr double kEqmtDrawRadToDeg = 57.29577951308232;

using EqmtDrawArc = std::vector<std::pair<double, double>>;

platform::POINT EqmtDrawPoint(double x, double y) {
  return platform::POINT{int(x), int(y)};  // truncation toward zero
}

void EqmtDrawPolyline(platform::DC& dc, const EqmtDrawArc& arc) {
  std::vector<platform::POINT> pts;
  pts.reserve(arc.size());
  for (const auto& p : arc) pts.push_back(EqmtDrawPoint(p.first, p.second));
  if (pts.size() > 1) dc.Polyline(pts.data(), int(pts.size()));
}

void EqmtDrawDisc(platform::DC& dc, int x, int y, int r) { dc.Ellipse(x - r, y - r, x + r, y + r); }

// Unit direction of a point from the centre.
void EqmtDrawUnit(double px, double py, int x, int y, double& ux, double& uy) {
  ux = px - x, uy = py - y;
  const double l = std::hypot(ux, uy);
  // A point exactly at the centre has no direction and stays (0, 0).
  if (l > 0) ux /= l, uy /= l;
}

// Rim points from direction (ex, ey) towards (tx, ty), by 0.04 rad steps in
// the shorter sense, stopping within acos(0.99) of the target.
void EqmtDrawRimWalk(double ex, double ey, double tx, double ty, int x, int y, int R,
                     std::vector<platform::POINT>& q) {
  // The sign of the cross product picks the shorter way round. The start point itself is not
  // added, and 400 steps bound the loop at more than two turns. For directions 90 degrees apart it
  // adds 35 points, and the polygon's straight edge spans the remaining gap.
  const double step = (ex * ty - ey * tx) > 0 ? 0.04 : -0.04;
  const double c = std::cos(step), s = std::sin(step);
  double dx = ex, dy = ey;
  for (int i = 0; i < 400; ++i) {
    const double nx = dx * c - dy * s, ny = dx * s + dy * c;
    dx = nx, dy = ny;
    if (dx * tx + dy * ty > 0.99) break;
    q.push_back(EqmtDrawPoint(x + R * dx, y + R * dy));
  }
}

// Crossing-number test of a point against a closed polygon.
bool EqmtDrawInside(const std::vector<platform::POINT>& q, double px, double py) {
  bool in = false;
  // For an empty polygon j wraps round, but the loop then does not run.
  for (std::size_t i = 0, j = q.size() - 1; i < q.size(); j = i++) {
    const double xi = q[i].x, yi = q[i].y, xj = q[j].x, yj = q[j].y;
    // The first test holds only when the edge's ends lie on different sides of py, so yj - yi
    // cannot be zero in the division; level edges are skipped.
    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// Default fill of a ball when the caller passes no colour.
COLORREF EqmtDrawRakeColour(const QZ_EQMT& m) {
  QZ_Pal1C pal;
  pal.Set(-1.0, 1.4, 0.0, 360.0, 3);
  return pal.ValueToColor(m.GetRakeIndex(), 1.0);
}
}  // namespace

void QZ_EQMT::AxisPoint(const QZ_Vector3D& axis, int x, int y, int R, double& px, double& py) {
  double az = 0, polar = 0;
  axis.ToAngles(az, polar);
  // An axis has no sense, so the angle is taken from the nearer end of the vertical: 120 degrees
  // becomes 60, which lies at 0.577 R from the centre.
  if (polar > kEqmtDrawPi / 2) polar = kEqmtDrawPi - polar;
  const double psi = az + kEqmtDrawPi;
  const double r = R * std::tan(polar / 2);
  px = x + r * std::cos(psi);
  py = y + r * std::sin(psi);
}

void QZ_EQMT::NodalArc(double strike, double dip, int x, int y, int R, double step, double eps,
                       bool reverse, EqmtDrawArc& out) {
  out.clear();
  // Under this projection a plane is a circular arc. rho is the distance of its middle from the
  // centre, l the circle's radius, h the offset of the circle's centre and m half the arc's angle.
  // With R = 100 and dip 45 degrees: rho = 41.4, l = 141.4, h = 100, m = 45 degrees. For a
  // vertical plane rho would be zero, and eps keeps the division for l possible.
  const double rho = R * std::tan((kEqmtDrawPi / 2 - dip) / 2) + eps;
  const double l = (double(R) * R + rho * rho) / (2 * rho);
  const double h = l - rho;
  const double m = std::acos(std::clamp(h / l, -1.0, 1.0));
  const double cs = std::cos(strike), ss = std::sin(strike);
  auto add = [&](double t) {
    // u runs along the dip direction and w along the strike. At t = -m and m, u is 0 and w is -R
    // and R, so the ends lie on the rim at opposite points.
    const double u = l * std::cos(t) - h, w = l * std::sin(t);
    out.emplace_back(x + u * cs + w * ss, y - u * ss + w * cs);
  };
  const double dt = step * m;
  // A zero step would not carry t across the arc, so only the two ends are put out.
  if (!(dt > 0)) {
    add(reverse ? m : -m);
    add(reverse ? -m : m);
    return;
  }
  if (!reverse) {
    for (double t = -m; t < m; t += dt) add(t);
    // Added on its own because the steps need not land on m; the arc thus ends on the rim.
    add(m);
  } else {
    for (double t = m; t > -m; t -= dt) add(t);
    add(-m);
  }
}

std::string QZ_EQMT::LabelText(int type) const {
  if (type == 1)
    return platform::StrFormat("%4d/%2d/%2d %2d:%2d Mw=%3.1f", eventYear, eventMonth, eventDay,
                               eventHour, eventMinute, Mw);
  if (type == 2)
    return platform::StrFormat("%4d/%2d/%2d %2d:%2d Mw=%3.1f H=%3.0fkm", eventYear, eventMonth,
                               eventDay, eventHour, eventMinute, Mw, eventDepthKm);
  // Callers take the empty text as a sign to draw no label.
  return {};
}

// The flags differ from DrawAxesOnNet: 2 draws both T and P here, 4 draws B, and 1 has no effect.
void QZ_EQMT::DrawAxes(platform::DC& dc, int x, int y, int R, int flags) const {
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, platform::RGB(0, 0, 0)));
  const int m = std::min(R / 10, 100);
  double px = 0, py = 0;
  if (flags & 4) {
    platform::BrushSelect b(dc, platform::Brush(platform::RGB(128, 128, 128)));
    AxisPoint(bAxis, x, y, R, px, py);
    EqmtDrawDisc(dc, int(px), int(py), m);
  }
  if (flags & 2) {
    {
      platform::BrushSelect b(dc, platform::Brush(platform::RGB(255, 255, 255)));
      AxisPoint(tAxis, x, y, R, px, py);
      EqmtDrawDisc(dc, int(px), int(py), m);
      dc.MoveTo(int(px) - m, int(py));
      dc.LineTo(int(px) + m, int(py));
    }
    platform::BrushSelect b(dc, platform::Brush(platform::RGB(0, 0, 0)));
    AxisPoint(pAxis, x, y, R, px, py);
    const int cx = int(px), cy = int(py);
    EqmtDrawDisc(dc, cx, cy, m);
    {
      // Hollow, so that only the inner circle's outline is added to the P disc.
      platform::BrushSelect hollow(dc, platform::Brush::Hollow());
      EqmtDrawDisc(dc, cx, cy, m / 2);
    }
    dc.MoveTo(cx - m, cy);
    dc.LineTo(cx + m, cy);
    dc.MoveTo(cx, cy - m);
    dc.LineTo(cx, cy + m);
  }
}

// Paints in layers: the disc in the background colour, the outline of the tension quadrants in the
// fill colour, both nodal lines, the axes, the rim and the label. Each layer covers the one
// before, so the order matters. The outline is one polygon: arc 1, a piece of rim, arc 2 and a
// piece of rim back to the start.
void QZ_EQMT::DrawBeachBall(platform::DC& dc, int x, int y, int R, const std::uint32_t* fill,
                            int label, const std::uint32_t* background) const {
  if (R <= 0) return;
  {
    platform::PenSelect pen(dc, platform::Pen::Null());
    platform::BrushSelect b(
        dc, platform::Brush(background ? *background : platform::RGB(232, 232, 232)));
    EqmtDrawDisc(dc, x, y, R);
  }
  // Both arcs from their strike end to the opposite end.
  EqmtDrawArc l1, l2;
  auto strikeFirst = [&](const QZ_NodalPlane& p, EqmtDrawArc& arc) {
    NodalArc(p.strike, p.dip, x, y, R, 0.04, 0.0001, false, arc);
    if (arc.empty()) return;
    // This is pi/2 - strike, the strike as an angle counted from the x axis. An arc whose first
    // point lies against that direction is reversed, so both start at their strike end; the
    // joining of the outline below relies on this.
    const double a = (90.0 - p.strike * kEqmtDrawRadToDeg) / kEqmtDrawRadToDeg;
    double ux = 0, uy = 0;
    EqmtDrawUnit(arc.front().first, arc.front().second, x, y, ux, uy);
    if (ux * std::cos(a) + uy * std::sin(a) < 0) std::reverse(arc.begin(), arc.end());
  };
  strikeFirst(plane1, l1);
  strikeFirst(plane2, l2);
  if (l1.empty() || l2.empty()) return;
  const COLORREF colour = fill ? *fill : EqmtDrawRakeColour(*this);
  // Reference direction of the tension quadrants.
  double rx = 0, ry = 0;
  // The T axis of a thrust is steep and its horizontal part says little, so the direction at right
  // angles to P stands in for it.
  if (IsStrikeSlip() || IsNormal()) {
    rx = tAxis.x, ry = tAxis.y;
  } else {
    rx = pAxis.y, ry = -pAxis.x;
  }
  const double rl = std::hypot(rx, ry);
  if (rl > 0) rx /= rl, ry /= rl;

  std::vector<platform::POINT> q;
  q.reserve(l1.size() + l2.size() + 320);
  for (const auto& p : l1) q.push_back(EqmtDrawPoint(p.first, p.second));
  double ex = 0, ey = 0, bx = 0, by = 0;
  EqmtDrawUnit(l1.back().first, l1.back().second, x, y, ex, ey);
  EqmtDrawUnit(l2.front().first, l2.front().second, x, y, bx, by);
  // The signs tell on which side of the reference line the end of arc 1 and the start of arc 2
  // lie. If both are on the same side, arc 2 is entered from its far end, so that the rim piece
  // crosses the reference line. Turning the reference round changes both signs and leaves the
  // product as it was.
  const double cu = ex * ry - ey * rx, cv = bx * ry - by * rx;
  double tx = bx, ty = by;
  const bool reversed = cu * cv >= 0;
  if (reversed) EqmtDrawUnit(l2.back().first, l2.back().second, x, y, tx, ty);
  // In a pure thrust both arcs meet the rim at the same two points. A walk to the opposite point
  // would add half the rim, so it is left out; the outline crosses the disc by a straight edge and
  // encloses the lens between the arcs.
  if (!(ex * tx + ey * ty < -0.99 && IsThrust())) EqmtDrawRimWalk(ex, ey, tx, ty, x, y, R, q);
  if (reversed) {
    for (auto it = l2.rbegin(); it != l2.rend(); ++it)
      q.push_back(EqmtDrawPoint(it->first, it->second));
  } else {
    for (const auto& p : l2) q.push_back(EqmtDrawPoint(p.first, p.second));
  }
  {
    // The same rule closes the outline from the last point to the first.
    double lx = 0, ly = 0, fx = 0, fy = 0;
    EqmtDrawUnit(q.back().x, q.back().y, x, y, lx, ly);
    EqmtDrawUnit(q.front().x, q.front().y, x, y, fx, fy);
    if (!(lx * fx + ly * fy < -0.99 && IsThrust())) EqmtDrawRimWalk(lx, ly, fx, fy, x, y, R, q);
  }
  // The outline closed above must hold the tension quadrants: it holds the
  // T axis and leaves out the P axis, judged by whichever of the two lies
  // off the rim (nearer the centre). An outline of the pressure quadrants
  // (a pure normal fault, whose planes meet the rim at one pair of points)
  // is drawn the other way round: the disc filled, the outline in the
  // background colour.
  bool inverted = false;
  {
    double px = 0, py = 0, tx2 = 0, ty2 = 0;
    AxisPoint(pAxis, x, y, R, px, py);
    AxisPoint(tAxis, x, y, R, tx2, ty2);
    const double dp = std::hypot(px - x, py - y), dt = std::hypot(tx2 - x, ty2 - y);
    // With both axes at 0.9 R or beyond, as in a pure strike-slip event, neither is a reliable
    // test point against the stepped outline, and it is taken as it stands.
    if (q.size() > 2 && std::min(dp, dt) < 0.9 * R)
      inverted = dt <= dp ? !EqmtDrawInside(q, tx2, ty2) : EqmtDrawInside(q, px, py);
  }
  {
    // No pen, so the outline's joins do not show; the nodal lines and the rim are stroked later.
    platform::PenSelect pen(dc, platform::Pen::Null());
    if (inverted) {
      platform::BrushSelect b(dc, platform::Brush(colour));
      EqmtDrawDisc(dc, x, y, R);
    }
    platform::BrushSelect b(
        dc, platform::Brush(inverted ? (background ? *background : platform::RGB(232, 232, 232))
                                     : colour));
    dc.Polygon(q.data(), int(q.size()));
  }
  {
    // Red marks the plane the mechanism was given by, black the other.
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20,
                                              plane1.given == 1 ? platform::RGB(255, 0, 0) : 0));
    EqmtDrawPolyline(dc, l1);
  }
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20,
                                              plane2.given == 1 ? platform::RGB(255, 0, 0) : 0));
    EqmtDrawPolyline(dc, l2);
  }
  DrawAxes(dc, x, y, R, 3);
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, platform::RGB(0, 0, 0)));
    // Hollow, or this last circle would paint over the finished ball.
    platform::BrushSelect b(dc, platform::Brush::Hollow());
    EqmtDrawDisc(dc, x, y, R);
  }
  const std::string text = LabelText(label);
  if (!text.empty()) dc.TextOut(x + R, y + R, text);
}

// Turns normal and slip of plane 1 into the section's frame, rebuilds a plane from them as
// AuxiliaryPlane does, and draws a copy of the mechanism set to that plane. The object itself is
// unchanged. The azimuth is in radians.
void QZ_EQMT::DrawBeachBallInSection(platform::DC& dc, int x, int y, int R, float azimuth,
                                     const std::uint32_t* fill, int label,
                                     const std::uint32_t* background) const {
  QZ_Vector3D r, s, n, d;
  PlaneVectors(plane1, r, s, n, d);
  QZ_Transform3D turn;
  // Brings the section's azimuth to the x axis, and the tilt then takes up to the net's north and
  // north to down. At an azimuth of pi/2 nothing turns: east stays on the right, up is at the top,
  // and the view is towards the north.
  turn.SetAxisRotation(QZ_Vector3D(0, 0, 1), float(azimuth - kEqmtDrawPi / 2));
  turn.Apply(n);
  turn.Apply(d);
  QZ_Transform3D tilt;
  tilt.SetAxisRotation(QZ_Vector3D(1, 0, 0), float(-kEqmtDrawPi / 2));
  tilt.Apply(n);
  tilt.Apply(d);
  // Both are flipped together, which keeps the mechanism and makes the normal point up as
  // PlaneFromVectors needs.
  if (n.z < 0) n = -n, d = -d;
  QZ_Vector3D h(-n.y, n.x, 0.0);
  h.Normalize();
  QZ_Transform3D down;
  down.SetAxisRotation(n, float(-kEqmtDrawPi / 2));
  QZ_Vector3D rr = h;
  down.Apply(rr);
  rr.Normalize();
  const QZ_NodalPlane p = PlaneFromVectors(rr, h, n, d);
  QZ_EQMT seen(*this);
  // Refills the second plane and the axes of the copy, which still belonged to the unturned
  // mechanism.
  seen.SetStrikeDipRake(p.strike, p.dip, p.rake);
  // The plane now comes from a rotation, so neither is marked red as the given one.
  seen.plane1.given = seen.plane2.given = 0;
  seen.DrawBeachBall(dc, x, y, R, fill, label, background);
}

void QZ_EQMT::DrawAxisStick(platform::DC& dc, int x, int y, int a, int axis,
                            const std::uint32_t* colour, int width, int label) const {
  const QZ_Vector3D& v = axis == 0 ? pAxis : axis == 1 ? tAxis : bAxis;
  double az = 0, polar = 0;
  v.ToAngles(az, polar);
  if (polar > kEqmtDrawPi / 2) polar = kEqmtDrawPi - polar;
  // The half turn makes no difference to the stick, which runs equally far both ways from the
  // centre.
  const double psi = az + kEqmtDrawPi;
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, width, colour ? *colour : 0u));
    dc.MoveTo(int(x - a * std::cos(psi)), int(y - a * std::sin(psi)));
    dc.LineTo(int(x + a * std::cos(psi)), int(y + a * std::sin(psi)));
  }
  // The cross bar shows steepness: full length for a vertical axis, none for a level one. With a =
  // 100 and 60 degrees from the vertical it is 42 to each side; at 9 or less it is left out.
  const int a2 = int(a * (1 - std::tan(polar / 2)));
  if (a2 > 9) {
    platform::PenSelect pen(dc,
                            platform::Pen(platform::PS_SOLID, width, platform::RGB(128, 128, 128)));
    const double q = psi + kEqmtDrawPi / 2;
    dc.MoveTo(int(x - a2 * std::cos(q)), int(y - a2 * std::sin(q)));
    dc.LineTo(int(x + a2 * std::cos(q)), int(y + a2 * std::sin(q)));
  }
  const std::string text = LabelText(label);
  if (!text.empty()) dc.TextOut(x + a2, y + a2, text);
}

void QZ_EQMT::DrawNodalPlanes(platform::DC& dc, int x, int y, int R, int mode) const {
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 40, platform::RGB(0, 0, 0)));
    platform::BrushSelect b(dc, platform::Brush::Hollow());
    EqmtDrawDisc(dc, x, y, R);
  }
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, platform::RGB(0, 0, 0)));
  EqmtDrawArc arc;
  // Modes below 1 draw both planes and the axes; higher modes draw only the steeper plane, without
  // axes.
  const bool both = mode < 1;
  if (both || plane1.dip > plane2.dip) {
    NodalArc(plane1.strike, plane1.dip, x, y, R, 0.02, 1e-10, false, arc);
    EqmtDrawPolyline(dc, arc);
  }
  if (both || plane2.dip > plane1.dip) {
    NodalArc(plane2.strike, plane2.dip, x, y, R, 0.02, 1e-10, true, arc);
    EqmtDrawPolyline(dc, arc);
  }
  if (both) {
    double px = 0, py = 0;
    AxisPoint(tAxis, x, y, R, px, py);
    // The T cross and the P disc have a fixed size of 75 units, whatever the radius.
    dc.MoveTo(int(px) - 75, int(py));
    dc.LineTo(int(px) + 75, int(py));
    dc.MoveTo(int(px), int(py) - 75);
    dc.LineTo(int(px), int(py) + 75);
    AxisPoint(pAxis, x, y, R, px, py);
    platform::BrushSelect b(dc, platform::Brush(platform::RGB(0, 0, 0)));
    EqmtDrawDisc(dc, int(px), int(py), 75);
  }
}

// Samples the focal sphere on a grid of 20-unit cells, colours each by the amplitude leaving in
// that direction, then lays the nodal planes over it. Types 1 to 5 are P, Sv, Sh, total S and S/P.
void QZ_EQMT::DrawRadiationPattern(platform::DC& dc, int x, int y, int R, int type,
                                   int legend) const {
  static const char* const names[] = {"P", "Sv", "Sh", "S", "S/P"};
  QZ_Pal1C pal;
  pal.Set(-1.0, 1.0, 0.0, 360.0, 7);
  pal.SetName(names[std::clamp(type, 1, 5) - 1]);
  double M[3][3];
  // The stored angles are radians and are converted to the degrees this call is given.
  BuildMomentTensor(0, 0, plane1.strike * kEqmtDrawRadToDeg, plane1.dip * kEqmtDrawRadToDeg,
                    plane1.rake * kEqmtDrawRadToDeg, M);
  for (int i = 10 - R; i < R - 10; i += 20) {
    for (int j = 10 - R; j < R - 10; j += 20) {
      // The exact centre has no azimuth, so its sample moves one unit aside. It is met for
      // instance with R = 90, where i and j run from -80 in steps of 20.
      if (i == 0 && j == 0) j = 1;
      const double rho = std::hypot(double(i), double(j));
      if (rho > R) continue;
      // Inverse of the net's projection: 0 degrees at the centre, 60 at 0.577 R and 90 on the rim.
      // The azimuth below counts clockwise from north.
      const double takeoff = 2 * std::atan(rho / R) * kEqmtDrawRadToDeg;
      const double azimuth = 90 - std::atan2(double(j), double(i)) * kEqmtDrawRadToDeg;
      const double p = QZ_SourcePar::RadiationAmplitude(M, takeoff, azimuth, 1);
      const double sv = QZ_SourcePar::RadiationAmplitude(M, takeoff, azimuth, 2);
      const double sh = QZ_SourcePar::RadiationAmplitude(M, takeoff, azimuth, 3);
      double v = p;
      if (type == 2) v = sv;
      if (type == 3) v = sh;
      if (type == 4) v = std::sqrt(sv * sv + sh * sh);
      // P vanishes on the nodal planes, where a huge ratio replaces the division by zero.
      if (type == 5) v = std::fabs(p) > 0 ? std::sqrt(sv * sv + sh * sh) / std::fabs(p) : 1e30;
      dc.FillSolidRect(x + i - 10, y + j - 10, 20, 20, pal.ValueToColor(v, 1.0));
    }
  }
  // Drawn after the cells, which would otherwise cover the lines and axes.
  DrawNodalPlanes(dc, x, y, R, 0);
  if (legend > 0) pal.DrawVerticalBar(dc, x + R + 500, y + R, 2000, 500, 1.0);
}
