// Slip-tendency plots of a focal-mechanism list in the model's background
// stress: the Mohr diagram with the planes' effective normal and shear
// stress, and the lower-hemisphere equal-area net of the slip tendency of
// every plane orientation with the poles of the planes.
#include <algorithm>
#include <cmath>

#include "core/Palette.h"
#include "coulomb/Coulomb.h"
#include "platform/DC.h"
#include "platform/StrFormat.h"

namespace {
constexpr double kSlipPlotPi = 3.141592653589793;

// Strike and dip of the plane of normal n (n turned upward).
void SlipPlotPlaneOfNormal(QZ_Vector3D n, double& strike, double& dip) {
  if (n.z < 0) n = -n;
  dip = std::acos(std::clamp(n.z, -1.0, 1.0));
  strike = std::atan2(-n.y, n.x);
  if (strike < 0) strike += 2 * kSlipPlotPi;
}

// Pore term the background models take off the normal stress (MPa).
double SlipPlotPore(const QZ_Coulomb& c) {
  if (c.backgroundModel == 2 || c.backgroundModel == 3)
    return c.NormalisedPoreTerm(c.backgroundModel);
  return c.fluidRockRatio * c.regional[2].magnitude * 1e-6;
}
}  // namespace

void QZ_Coulomb::SetSlipTendencyList(const std::vector<QZ_EQMT*>& list, int mode) {
  slipTendencyList.clear();
  for (const QZ_EQMT* m : list) {
    if (!m || m->eventState <= -2) break;
    if (m->eventState == -1) continue;
    slipTendencyList.push_back(*m);
  }
  slipTendencyMode = std::clamp(mode, 1, 3);
  slipTendencyListGiven = true;
}

int QZ_Coulomb::SlipTendencyPoints(std::vector<SlipTendencyPoint>& out) const {
  out.clear();
  const double mu = receiver.friction;
  for (const QZ_EQMT& m : slipTendencyList) {
    SlipTendencyPoint p[2];
    for (int k = 0; k < 2; ++k) {
      const QZ_NodalPlane& pl = k == 0 ? m.plane1 : m.plane2;
      double shear = 0, normal = 0;
      p[k].tendency =
          SlipTendencyHydrostatic(regional.data(), mu, pl.strike, pl.dip, &shear, &normal, nullptr);
      p[k].shear = shear;
      p[k].normal = normal - SlipPlotPore(*this);
      p[k].strike = pl.strike, p[k].dip = pl.dip, p[k].plane = k + 1;
    }
    const int pick = slipTendencyMode == 1   ? 0
                     : slipTendencyMode == 2 ? 1
                                             : (p[1].tendency > p[0].tendency ? 1 : 0);
    out.push_back(p[pick]);
  }
  return int(out.size());
}

void QZ_Coulomb::SlipTendencyPrincipal(double s[3]) const {
  for (int k = 0; k < 3; ++k) {
    QZ_Vector3D a;
    a.SetAzimuthElevation(regional[k].azimuth, regional[k].inclination);
    double strike = 0, dip = 0, shear = 0, normal = 0;
    SlipPlotPlaneOfNormal(a, strike, dip);
    SlipTendencyHydrostatic(regional.data(), receiver.friction, strike, dip, &shear, &normal,
                            nullptr);
    s[k] = normal - SlipPlotPore(*this);
  }
  std::sort(s, s + 3, [](double a, double b) { return a > b; });
}

void QZ_Coulomb::DrawSlipTendencyPlot(void* data, platform::DC& dc, int x, int y, int width,
                                      int height) {
  const auto* c = static_cast<const QZ_Coulomb*>(data);
  if (!c) return;
  if (width < 4000) width = 24000;
  if (height < 4000) height = 12000;
  std::vector<SlipTendencyPoint> pts;
  c->SlipTendencyPoints(pts);
  double s[3];
  c->SlipTendencyPrincipal(s);
  const double mu = c->receiver.friction;
  static const char* const kModes[] = {"nodal plane 1", "nodal plane 2", "plane of larger ST"};
  dc.TextOut(x + 500, y - 300,
             platform::StrFormat("Slip tendency of %d mechanisms (%s), friction %.2f",
                                 int(pts.size()), kModes[c->slipTendencyMode - 1], mu));
  if (!c->slipTendencyListGiven) dc.TextOut(x + 500, y - 900, "No focal-mechanism list was given.");
  QZ_Pal1C pal;
  // Pale at no slip tendency, green to red up to the largest of the state.
  pal.Set(0.0, 1.0, 120.0, 0.0, 8);
  dc.SetBkMode(platform::TRANSPARENT);
  // The largest slip tendency of the state: (S1 - S3) / (2 sqrt(S1 S3)).
  const double stMax = s[2] > 0 ? std::max(1e-6, (s[0] - s[2]) / (2 * std::sqrt(s[0] * s[2]))) : 1;
  auto colour = [&](double st) { return pal.ValueToColor(std::clamp(st / stMax, 0.0, 1.0), 1.0); };

  // Mohr diagram: normal stress right, shear stress up, from (x0, y0).
  const int side = std::max(2000, std::min(width / 2 - 2000, height - 3000));
  const int x0 = x + 1500, y0 = y - height + 1500;
  const double top = std::max({s[0], 1e-9, [&] {
                                 double m = 0;
                                 for (const auto& p : pts) m = std::max(m, p.normal);
                                 return m;
                               }()});
  const double k = side / top;
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, platform::RGB(0, 0, 0)));
    dc.MoveTo(x0, y0);
    dc.LineTo(x0 + side, y0);
    dc.MoveTo(x0, y0);
    dc.LineTo(x0, y0 + side / 2 + 500);
    dc.TextOut(x0 + side / 3, y0 - 400, "Effective normal stress (MPa)");
    dc.TextOut(x0, y0 + side / 2 + 900, "Shear stress (MPa)");
    dc.TextOut(x0 + side + 200, y0 + 200, platform::StrFormat("%.3g", top));
    const std::pair<double, double> circles[3] = {{s[0], s[2]}, {s[0], s[1]}, {s[1], s[2]}};
    for (const auto& [a, b] : circles) {
      std::vector<platform::POINT> arc;
      const double cx = (a + b) / 2, r = (a - b) / 2;
      for (int i = 0; i <= 90; ++i) {
        const double t = kSlipPlotPi * i / 90;
        arc.push_back({int(x0 + k * (cx + r * std::cos(t))), int(y0 + k * r * std::sin(t))});
      }
      dc.Polyline(arc.data(), int(arc.size()));
    }
  }
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_DASH, 15, platform::RGB(200, 0, 0)));
    const double end = std::min(top, side / 2.0 / k / std::max(mu, 1e-3));
    dc.MoveTo(x0, y0);
    dc.LineTo(int(x0 + k * end), int(y0 + k * mu * end));
  }
  for (const auto& p : pts) {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 25, colour(p.tendency)));
    const int px = int(x0 + k * p.normal), py = int(y0 + k * p.shear);
    dc.MoveTo(px - 150, py - 150);
    dc.LineTo(px + 150, py + 150);
    dc.MoveTo(px + 150, py - 150);
    dc.LineTo(px - 150, py + 150);
  }

  // Equal-area net of plane poles (lower hemisphere), slip tendency shaded.
  const int R = std::max(1000, std::min(width / 2 - 2500, height - 3000) / 2);
  const int cx = x + width - R - 1500, cy = y - height / 2 - 300;
  const int cells = 48;
  const double cell = 2.0 * R / cells;
  for (int i = 0; i < cells; ++i)
    for (int j = 0; j < cells; ++j) {
      const double u = (i + 0.5) / cells * 2 - 1, v = (j + 0.5) / cells * 2 - 1;
      const double r2 = u * u + v * v;
      if (r2 > 1) continue;
      // Lambert equal-area: a downward pole at angle q from the vertical
      // sits at radius sqrt(2) sin(q / 2) of the unit net.
      const double q = 2 * std::asin(std::min(1.0, std::sqrt(r2) / std::sqrt(2.0)));
      const double trend = std::atan2(u, v);
      const QZ_Vector3D pole(std::sin(q) * std::sin(trend), std::sin(q) * std::cos(trend),
                             -std::cos(q));
      double strike = 0, dip = 0;
      SlipPlotPlaneOfNormal(pole, strike, dip);
      const double st = c->SlipTendencyHydrostatic(c->regional.data(), mu, strike, dip, nullptr,
                                                   nullptr, nullptr);
      const int l = int(cx - R + i * cell), t = int(cy - R + j * cell);
      dc.FillSolidRect(l, t, int(cell) + 1, int(cell) + 1, colour(st));
    }
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, platform::RGB(0, 0, 0)));
    platform::BrushSelect hollow(dc, platform::Brush::Hollow());
    dc.Ellipse(cx - R, cy + R, cx + R, cy - R);
    dc.TextOut(cx - 200, cy + R + 500, "N");
  }
  for (const auto& p : pts) {
    // The downward pole of the plane: trend dip direction + 180, plunge 90 - dip.
    const double trend = p.strike + kSlipPlotPi / 2 + kSlipPlotPi;
    const double r = R * std::sqrt(2.0) * std::sin(p.dip / 2);
    const int px = int(cx + r * std::sin(trend)), py = int(cy + r * std::cos(trend));
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 25, platform::RGB(0, 0, 0)));
    dc.MoveTo(px - 120, py);
    dc.LineTo(px + 120, py);
    dc.MoveTo(px, py - 120);
    dc.LineTo(px, py + 120);
  }
  dc.TextOut(cx - R, cy - R - 500,
             platform::StrFormat("S1, S2, S3: %.3g, %.3g, %.3g MPa (effective)", s[0], s[1], s[2]));
}
