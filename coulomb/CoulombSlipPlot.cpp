// Slip-tendency stereoplots of the regional stress: the Mohr diagram, then
// an equal-angle net of plane poles and a strike-dip chart coloured by the
// normalised slip tendency, the principal axes, the stress model's text and
// the focal mechanisms placed by their chosen nodal plane.
#include <algorithm>
#include <cmath>

#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombRender.h"
#include "platform/DC.h"
#include "platform/StrFormat.h"

namespace {
constexpr double kSlipPlotPi = 3.141592653589793;

// Strike and dip of the plane of normal n (n turned upward).
void SlipPlotPlaneOfNormal(QZ_Vector3D n, double& strike, double& dip) {
  // Both n and -n describe the same plane; the upward one keeps dip within 0 to 90 degrees. n must
  // be a unit vector, and the clamp stops rounding from leaving the domain of acos. (0.5, 0,
  // 0.866) gives dip 30 and strike 0; (0, 0.5, 0.866) gives strike -90, wrapped to 270.
  if (n.z < 0) n = -n;
  dip = std::acos(std::clamp(n.z, -1.0, 1.0));
  strike = std::atan2(-n.y, n.x);
  if (strike < 0) strike += 2 * kSlipPlotPi;
}

// Pore term the background models take off the normal stress (MPa).
double SlipPlotPore(const QZ_Coulomb& c) {
  // Models 2 and 3 take the engine's normalised term. Otherwise it is the fluid ratio times S3,
  // turned from Pa to MPa: 0.4 of 50e6 Pa gives 20.
  if (c.backgroundModel == 2 || c.backgroundModel == 3)
    return c.NormalisedPoreTerm(c.backgroundModel);
  return c.fluidRockRatio * c.regional[2].magnitude * 1e-6;
}
}  // namespace

// Stores copies, so the caller's mechanisms need not outlive the call. A null entry or a state of
// -2 or less ends the list, while -1 skips one entry.
void QZ_Coulomb::SetSlipTendencyList(const std::vector<QZ_EQMT*>& list, int mode) {
  slipTendencyList.clear();
  for (const QZ_EQMT* m : list) {
    if (!m || m->eventState <= -2) break;
    if (m->eventState == -1) continue;
    slipTendencyList.push_back(*m);
  }
  // 1 takes plane 1, 2 takes plane 2 and 3 the plane of higher tendency; other numbers move to the
  // nearest of these.
  slipTendencyMode = std::clamp(mode, 1, 3);
  nodalPlaneChoice = slipTendencyMode;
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
      // Pore pressure lowers the normal stress but not the shear, so the shear above is stored as
      // it is.
      p[k].normal = normal - SlipPlotPore(*this);
      p[k].strike = pl.strike, p[k].dip = pl.dip, p[k].plane = k + 1;
    }
    // In mode 3 equal tendencies give plane 1, since plane 2 must be strictly larger.
    const int pick = slipTendencyMode == 1   ? 0
                     : slipTendencyMode == 2 ? 1
                                             : (p[1].tendency > p[0].tendency ? 1 : 0);
    out.push_back(p[pick]);
  }
  return int(out.size());
}

// A plane perpendicular to a principal axis carries that principal stress as its normal stress.
// Using SlipTendencyHydrostatic and the same pore term as SlipTendencyPoints keeps both results on
// one scale.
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

double QZ_Coulomb::StereoplotMaxTendency(int step) const {
  QZ_PrincipalStress reg[3];
  PlotRegional(reg);
  const double mu = receiver.friction;
  // A step of 0 would keep the loops from ending.
  step = std::max(step, 1);
  double tmax = 0;
  for (int i = 0; i < 100; i += step)
    for (int j = 0; j < 100; j += step) {
      // Samples the same disc as the drawn net; step 2 tests a quarter of its nodes. Radius maps
      // to dip as 2 atan(r), the equal-angle rule: r = 0 is dip 0, r = 0.414 is 45 degrees and r =
      // 1 is 90.
      const double u = 1 - 0.02 * i, v = 1 - 0.02 * j, r = std::sqrt(u * u + v * v);
      if (r > 1) continue;
      double strike = -std::atan2(v, u);
      if (strike < 0) strike += 2 * kSlipPlotPi;
      double shear = 0, normal = 0;
      // With no pore pressure: shear over normal stress.
      SlipTendencyHydrostatic(reg, mu, strike, 2 * std::atan(r), &shear, &normal, nullptr);
      // Planes in tension or without normal stress are left out; if none remains the result is 0.
      if (normal > 0) tmax = std::max(tmax, shear / normal);
    }
  return tmax;
}

void QZ_Coulomb::DrawSlipTendencyStereoplots(void* data, platform::DC& dc, int a, int b, int,
                                             int height) {
  const auto* c = static_cast<const QZ_Coulomb*>(data);
  if (!c) return;
  // 1. The Mohr diagram.
  DrawMohrDiagram(data, dc, a, b, 10000, height);
  QZ_PrincipalStress reg[3];
  c->PlotRegional(reg);
  const double mu = c->receiver.friction;
  const int model = c->backgroundModel;
  // 2, 4. Palette and scale.
  QZ_Pal1C pal;
  pal.Set(0.0, 1.0, 20.0, 240.0, c->stereoPaletteKind);
  const double tmax = c->StereoplotMaxTendency(2);
  double scale = 1;
  // Model 2 stretches the largest sampled tendency to 1, so a tmax of 0.8 gives scale 1.25. The
  // others divide by friction, so 1 means the tendency equals friction. The tests avoid division
  // by zero.
  if (model == 2) {
    scale = tmax > 0 ? 1 / tmax : 1;
    pal.SetName("NTs");
  } else {
    scale = mu > 0 ? 1 / mu : 1;
    pal.SetName("Ts/Mu");
  }
  // 3, 5. The net of plane poles.
  const int X0 = a + 14000, Y0 = b - 7500;
  // NaN marks cells outside the circle, since 0 can be a real tendency.
  std::vector<double> net(100 * 100, std::nan(""));
#pragma omp parallel for
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j) {
      // The left edge (i = 0, j = 50) is strike 0 with dip 90, and the bottom edge (i = 50, j = 0)
      // is strike 270 with dip 90.
      const double u = 1 - 0.02 * i, v = 1 - 0.02 * j, r = std::sqrt(u * u + v * v);
      if (r > 1) continue;
      double strike = -std::atan2(v, u);
      if (strike < 0) strike += 2 * kSlipPlotPi;
      net[std::size_t(i) * 100 + std::size_t(j)] =
          c->SlipTendencyHydrostatic(reg, mu, strike, 2 * std::atan(r), nullptr, nullptr, nullptr);
    }
  {
    std::vector<unsigned> colours(net.size(), platform::RGB(255, 255, 255));
    for (std::size_t k = 0; k < net.size(); ++k)
      if (!std::isnan(net[k]))
        colours[k] = pal.ValueToColor(net[k] * scale, 1.0);  // else off the net
    QZ_DrawCellImage(dc, X0, Y0, 50, 50, 100, 100, colours);
  }
  // 6. The vertical colour bar.
  pal.DrawVerticalBar(dc, X0 + 6000, Y0 + 3500, 2500, 500, 1.0);
  // 7. The circle and the axes.
  const int Xc = X0 + 2520, Yc = Y0 + 2520;
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 50, platform::RGB(0, 0, 0)));
    platform::BrushSelect hollow(dc, platform::Brush::Hollow());
    // The radius exceeds the net's half width of 2500 a little, so the outline covers the stepped
    // edge of the cells.
    dc.Ellipse(Xc - 2520, Yc - 2520, Xc + 2520, Yc + 2520);
  }
  const unsigned oldAlign = dc.SetTextAlign(platform::TA_LEFT | platform::TA_BASELINE);
  {
    platform::BrushSelect white(dc, platform::Brush(platform::RGB(255, 255, 255)));
    const platform::COLORREF oldBk = dc.SetBkColor(platform::RGB(255, 255, 255));
    static const char* const names[3] = {"S1", "S2", "S3"};
    for (int k = 0; k < 3; ++k) {
      QZ_Vector3D v;
      v.SetAzimuthElevation(reg[k].azimuth, reg[k].inclination);
      DrawDirectionMarker(dc, Xc, Yc, v, 2520, 2 * k, 100, names[k]);
    }
    dc.SetBkColor(oldBk);
  }
  // 8. The text block.
  {
    const double d = 180 / kSlipPlotPi;
    std::vector<std::string> lines = {
        "Slip tendency stereoplots of fault norm(Az, dip)",
        platform::StrFormat("S1(%.2f, %.2f), S2(%.2f, %.2f), S3(%.2f, %.2f)", reg[0].azimuth * d,
                            reg[0].inclination * d, reg[1].azimuth * d, reg[1].inclination * d,
                            reg[2].azimuth * d, reg[2].inclination * d)};
    const double lambda = c->fluidRockRatio;
    switch (model) {
      case 1:
        lines.push_back(
            platform::StrFormat("Ts(S1,S2,S3, fR_pf): S[]=(%.2f, %.f, %.f)  Lamda(Pf/S3)=%4.2f",
                                c->regional[0].magnitude * 1e-6, c->regional[1].magnitude * 1e-6,
                                c->regional[2].magnitude * 1e-6, lambda));
        break;
      case 2:
        lines.push_back(
            platform::StrFormat("norml. Ts(R, Mu): R=(S1-S2)/(S1-S3)=%4.2f", c->shapeRatio));
        lines.push_back(platform::StrFormat(" Lamda(Pf/S3)=%.2f Mu=%4.2f", lambda, mu));
        break;
      case 3:
        lines.push_back(
            platform::StrFormat("Ts(Sh/Sv, SH/Sv): Sh/Sv=%4.2f, SH/Sv=%4.2f", c->ch, c->cH));
        lines.push_back(platform::StrFormat(" Lamda(Pf/S3)=%.2f", lambda));
        break;
      case 4:
        lines.push_back(platform::StrFormat(
            "Ts(Sh/Sv, SH/Sv): Sh/Sv=%4.2f, SH/Sv=%4.2f, Sv(Lithostatic)", c->ch, c->cH));
        lines.push_back(
            platform::StrFormat("H=%.2fkm, Lamda(Pf/S3)=%.2f", c->referenceDepthKm, lambda));
        break;
      default: lines.push_back(""); break;
    }
    int ty = Yc - 2520 - 1500;
    for (const std::string& l : lines) {
      if (!l.empty()) dc.TextOut(a + 12000, ty, l);
      ty -= 800;
    }
  }
  // 9. The strike-dip chart.
  const int Xs = a + 12500, Ys = b - 19000;
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 10, platform::RGB(0, 0, 0)));
    platform::BrushSelect hollow(dc, platform::Brush::Hollow());
    dc.Rectangle(Xs, Ys, Xs + 10000, Ys + 5000);
  }
  // Page units per radian, 10000 / (2 pi) for strike and 5000 / (pi / 2) for dip: strike 180 and
  // dip 45 degrees fall at (5000, 2500).
  constexpr double kPs = 1591.5494, kPd = 3183.0989;
  std::vector<double> chart(360 * 180);
#pragma omp parallel for
  for (int s = 0; s < 360; ++s)
    for (int k = 0; k < 180; ++k)
      chart[std::size_t(s) * 180 + std::size_t(k)] = c->SlipTendencyHydrostatic(
          reg, mu, s / 180.0 * kSlipPlotPi, k / 360.0 * kSlipPlotPi, nullptr, nullptr, nullptr);
  {
    // Cell (s, k) centred on strike s degrees and dip k / 2 degrees.
    std::vector<unsigned> colours(chart.size());
    for (std::size_t k = 0; k < chart.size(); ++k)
      colours[k] = pal.ValueToColor(chart[k] * scale, 1.0);
    // Both sides come to about 27.8 units, so the shift of 14 in the next call is half a cell.
    const double cw = kPs * kSlipPlotPi / 180, ch = kPd * kSlipPlotPi / 360;
    QZ_DrawCellImage(dc, int(Xs - 14), int(Ys - 14), cw, ch, 360, 180, colours);
  }
  DrawAxisX(dc, Xs, Ys, 10000, -1, 0, 360, 12, "Strike (azimuth angle)");
  DrawAxisY(dc, Xs, Ys, 5000, 1, 0, 90, 6, "Dip");
  pal.DrawHorizontalBar(dc, Xs + 3000, Ys + 6000, 500, 4000, 1.0);
  // 10. The mechanisms: on the chart by their chosen plane, their axes on
  // the net.
  for (const QZ_EQMT* m : c->PlotMechanisms()) {
    // Mw 5 gives 300 units; at Mw 3 and below the size stays at 200.
    const int size = m->Mw > 3 ? int((m->Mw - 3) * 50 + 200) : 200;
    QZ_PrincipalStress at[3];
    c->PlotRegional(at, m->eventDepthKm);
    // The plane is chosen with the stress at the event's own depth, not with the `reg` used for
    // colouring.
    const QZ_NodalPlane& p = c->PlotPlane(*m, at) == 0 ? m->plane1 : m->plane2;
    // fmod keeps the sign, so -10 degrees needs the added turn to become 350, while 370 becomes 10
    // directly.
    double strike = std::fmod(p.strike, 2 * kSlipPlotPi);
    if (strike < 0) strike += 2 * kSlipPlotPi;
    // The chosen plane sets the position, yet plane 1 draws the ball: both planes describe the
    // same mechanism and give the same ball.
    QZ_DrawBeachBall(dc, int(Xs + kPs * strike), int(Ys + kPd * p.dip), size, m->plane1.strike,
                     m->plane1.dip, m->plane1.rake);
    m->DrawAxesOnNet(dc, Xc, Yc, 2520, 7);
  }
  dc.SetTextAlign(oldAlign);
}
