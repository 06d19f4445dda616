// The Mohr diagram of the regional stress (one dot per plane orientation,
// iso-strike and iso-dip lines, the three circles, friction lines of three
// pore pressures, the focal mechanisms at their planes' stress points) and,
// below it, the rake net of plane poles with its strike-dip chart. The
// drawings only read the engine: the model-2 normalisation and the
// magnitudes at a mechanism's depth are computed into locals.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/MathUtil.h"
#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombRender.h"
#include "platform/DC.h"
#include "platform/DrawCheck.h"
#include "platform/Dib.h"
#include "platform/StrFormat.h"

namespace {
// Scales the principal stresses to page units, then paints the diagram and, from inside it, the
// net and chart below. MohrStresses fixes the stress range and scale, PlotRegional supplies the
// matching axes and magnitudes, and both drawings ask SlipTendencyHydrostatic for the rake on a
// grid of planes. The grids are filled in parallel, coloured afterwards in order and drawn as
// pictures by QZ_DrawCellImage, so lines and text have to follow them. PlotMechanisms and
// PlotPlane choose the events and planes for both plots. DrawRakeStereonet also returns the S2
// azimuth, which the diagram needs before it places its mechanisms.
constexpr double kMohrPi = 3.141592653589793;
constexpr double kMohrDeg = kMohrPi / 180.0;

QZ_Vector3D MohrAxis(const QZ_PrincipalStress& s) {
  QZ_Vector3D v;
  v.SetAzimuthElevation(s.azimuth, s.inclination);
  return v;
}

// One plane orientation's normal stress and shear, in the units of MohrStresses, and its rake in
// radians.
struct MohrCell {
  double sn = 0, t = 0, rake = 0;
};

// The rake palette of both plots.
QZ_Pal1C MohrRakePalette() {
  // The range is in degrees, so callers divide their rakes by kMohrDeg before they ask for a
  // colour.
  QZ_Pal1C pal;
  pal.Set(-180.0, 180.0, 0.0, 360.0, 9);
  pal.SetName("Rake");
  return pal;
}

// A single point makes no line, so fewer than two points draw nothing.
void MohrPolyline(platform::DC& dc, const std::vector<platform::POINT>& p) {
  if (p.size() > 1) dc.Polyline(p.data(), int(p.size()));
}
}  // namespace

// Paints a grid of colours as one stretched bitmap. The colours run column by column from the
// bottom up: cell (i, j) is at i * rows + j, so with rows = 100 the cell (2, 5) is entry 205. A
// grid that is empty or has too few colours draws nothing.
void QZ_DrawCellImage(platform::DC& dc, int left, int bottom, double cellW, double cellH, int cols,
                      int rows, const std::vector<unsigned>& colours) {
  if (cols < 1 || rows < 1 || colours.size() < std::size_t(cols) * std::size_t(rows)) return;
  platform::Dib dib = platform::Dib::CreateForOverwrite(cols, rows, 24);
  for (int r = 0; r < rows; ++r) {
    std::uint8_t* row = dib.Row(r);  // row 0 on top: the last cell row
    const int j = rows - 1 - r;
    for (int i = 0; i < cols; ++i) {
      const unsigned c = colours[std::size_t(i) * std::size_t(rows) + std::size_t(j)];
      // A COLORREF keeps red in its lowest byte, while a 24-bit bitmap stores blue first, hence
      // the reversed order.
      row[3 * i] = std::uint8_t((c >> 16) & 0xFF);
      row[3 * i + 1] = std::uint8_t((c >> 8) & 0xFF);
      row[3 * i + 2] = std::uint8_t(c & 0xFF);
    }
    // The bytes that pad a row to its stride are not covered by the pixels, so they are cleared
    // here.
    for (int k = 3 * cols; k < dib.Stride(); ++k) row[k] = 0;
  }
  // Page y grows upwards, so the picture starts at its top edge and its negative height runs down
  // to bottom.
  dc.StretchDib(left, bottom + int(std::lround(rows * cellH)), int(std::lround(cols * cellW)),
                -int(std::lround(rows * cellH)), dib);
}

// Pore pressure P at which the line t = mu * (sn - P) just touches the S1-S3 circle. With S1 =
// 100, S3 = 40 and mu = 0.75 it is (140 - 1.25 * 60 / 0.75) / 2 = 20. The formula divides by mu,
// so mu must not be zero.
double QZ_Coulomb::MohrTangentPressure(double S1, double S3, double mu) {
  return ((S1 + S3) - std::sqrt(1 + mu * mu) * (S1 - S3) / mu) / 2;
}

// Gives the three stresses, the length X of the normal-stress axis in the same unit and the page
// units H per stress unit. Nothing in the engine is changed.
QZ_Coulomb::MohrScale QZ_Coulomb::MohrStresses() const {
  MohrScale m;
  const double mu = receiver.friction > 0 ? receiver.friction : 0.6;
  if (backgroundModel == 2) {
    // Stresses in units of the largest shear: the big circle has radius 1 and its centre lies
    // where the friction line through the origin touches it. For mu = 0.75, S1 = 1.25 / 0.75 + 1 =
    // 2.67 and S3 = 0.67.
    m.S1 = std::sqrt(1 + mu * mu) / mu + 1;
    m.S2 = m.S1 - 2 * shapeRatio;
    m.S3 = m.S1 - 2;
    // The axis ends at the first even number not below S1, so S1 = 2.67 gives X = 4 and H = 2500.
    m.X = 2;
    while (m.X < m.S1) m.X += 2;
  } else {
    // Pa to MPa.
    m.S1 = regional[0].magnitude * 1e-6;
    m.S2 = regional[1].magnitude * 1e-6;
    m.S3 = regional[2].magnitude * 1e-6;
    // Model 1 rounds the axis end up for readable ticks; the other models end it at S1 itself,
    // which is why their axes are labelled 0 to 1.
    m.X = backgroundModel == 1 ? 2 * QZ_Math::CeilOneDigit(m.S1 / 2) : m.S1;
  }
  // Written as a negation so that NaN is caught along with zero and negative values; H divides by
  // X.
  if (!(m.X > 0)) m.X = 1;
  m.H = 10000 / m.X;
  return m;
}

// Copies the regional stress and replaces only magnitudes, in Pa; the axis directions stay as
// stored. In model 4 a negative depth keeps the stored magnitudes.
void QZ_Coulomb::PlotRegional(QZ_PrincipalStress out[3], double depthKm) const {
  for (int k = 0; k < 3; ++k) out[k] = regional[std::size_t(k)];
  if (backgroundModel == 2) {
    const MohrScale m = MohrStresses();
    out[0].magnitude = m.S1 * 1e6;
    out[1].magnitude = m.S2 * 1e6;
    out[2].magnitude = m.S3 * 1e6;
  } else if (backgroundModel == 4 && depthKm >= 0) {
    // The lithostatic magnitudes at that depth (vertical axis 2), ordered.
    const double z = std::max(depthKm, 0.001) * 1000;
    const double Sv = rockDensity * 9.81 * z;
    float v[3] = {float(Sv * (kH / z + cH)), float(Sv * (kh / z + ch)), float(Sv)};
    // Ties go to the first index for the largest and to the last for the smallest, so equal values
    // still give two different indices. For {150, 120, 260}: i1 = 2, i3 = 1 and i2 = 3 - 2 - 1 =
    // 0.
    int i1 = 0, i3 = 0;
    for (int i = 1; i < 3; ++i) {
      if (v[i] > v[i1]) i1 = i;
      if (v[i] <= v[i3]) i3 = i;
    }
    // Comparisons with NaN are all false and can leave both indices at 0; this keeps i2 within the
    // array.
    if (i1 == i3) i3 = 2;
    const int i2 = 3 - i1 - i3;
    out[0].magnitude = v[i1];
    out[1].magnitude = v[i2];
    out[2].magnitude = v[i3];
  }
}

// The pointers refer to the engine's own lists, so they hold only as long as those lists are not
// changed. A given slip-tendency list is taken whole, without looking at eventState.
std::vector<const QZ_EQMT*> QZ_Coulomb::PlotMechanisms() const {
  std::vector<const QZ_EQMT*> out;
  if (slipTendencyListGiven) {
    for (const QZ_EQMT& m : slipTendencyList) out.push_back(&m);
    return out;
  }
  if (!cmtList) return out;
  for (const QZ_EQMT& m : *cmtList) {
    // A state of -2 or less ends the list, whereas -1 skips just that one entry.
    if (m.eventState <= -2) break;
    if (m.eventState == -1) continue;
    out.push_back(&m);
  }
  return out;
}

// Evaluates both nodal planes and returns the index of the chosen one, 0 or 1. Each output may be
// null; otherwise it needs room for two values, which are filled for both planes whatever the
// choice.
int QZ_Coulomb::PlotPlane(const QZ_EQMT& m, const QZ_PrincipalStress* reg, double* t, double* sh,
                          double* sn) const {
  double tt[2], ss[2], nn[2];
  const double mu = receiver.friction;
  for (int k = 0; k < 2; ++k) {
    const QZ_NodalPlane& p = k == 0 ? m.plane1 : m.plane2;
    tt[k] = SlipTendencyHydrostatic(reg, mu, p.strike, p.dip, &ss[k], &nn[k], nullptr);
  }
  for (int k = 0; k < 2; ++k) {
    if (t) t[k] = tt[k];
    if (sh) sh[k] = ss[k];
    if (sn) sn[k] = nn[k];
  }
  if (nodalPlaneChoice == 1) return 0;
  if (nodalPlaneChoice == 2) return 1;
  // Without a fixed choice the plane with the larger slip tendency wins, and a tie goes to the
  // second plane.
  return tt[1] < tt[0] ? 0 : 1;
}

void QZ_Coulomb::DrawMohrDiagram(void* data, platform::DC& dc, int a, int b, int, int) {
  const auto* c = static_cast<const QZ_Coulomb*>(data);
  if (!c) return;
  const MohrScale ms = c->MohrStresses();
  const double S1 = ms.S1, S2 = ms.S2, S3 = ms.S3, X = ms.X, H = ms.H;
  const double mu = c->receiver.friction;
  const int model = c->backgroundModel;
  // Q is the height of zero shear, halfway up the 10000-unit square that hangs from b.
  const int y0 = b - 10000, Q = y0 + 5000;
  // 2, 3. The orientation cloud: 180 strikes x 181 dips, computed in
  // parallel, drawn in order.
  QZ_Pal1C pal = MohrRakePalette();
  QZ_PrincipalStress reg[3];
  c->PlotRegional(reg);
  constexpr int kStrikes = 180, kDips = 181;
  // Cell (i, k) sits at i * kDips + k, so each pass of the parallel loop writes a separate block.
  // Strikes run from 0 to 358 degrees, dips from 0 to 90.
  std::vector<MohrCell> cells(std::size_t(kStrikes) * kDips);
#pragma omp parallel for
  for (int i = 0; i < kStrikes; ++i) {
    const double s = 2.0 * i * kMohrDeg;
    for (int k = 0; k < kDips; ++k) {
      const double d = 0.5 * k * kMohrDeg;
      MohrCell& e = cells[std::size_t(i) * kDips + std::size_t(k)];
      c->SlipTendencyHydrostatic(reg, mu, s, d, nullptr, nullptr, &e.rake);
      StressOnPlaneFromPrincipal(S1, S2, S3, s, d, e.t, e.sn);
    }
  }
  // The dots go into one picture of the upper half of the diagram (10 page
  // units a pixel), painted in the same order, then drawn at once.
  {
    // Eight extra pixel rows leave a margin of 40 page units below the axis and 40 above the top,
    // as wide as the largest dot radius.
    constexpr int kUnit = 10, kW = 10000 / kUnit, kH = 5000 / kUnit + 8;
    const unsigned white = platform::RGB(255, 255, 255);
    std::vector<unsigned> raster(std::size_t(kW) * kH, white);
    // Later dots cover earlier ones, so this loop stays sequential to give the same picture each
    // time.
    for (int i = 0; i < kStrikes; ++i) {
      const double s = 2.0 * i * kMohrDeg;
      for (int k = 0; k < kDips; ++k) {
        const double d = 0.5 * k * kMohrDeg;
        const MohrCell& e = cells[std::size_t(i) * kDips + std::size_t(k)];
        const int r = int(std::fabs(std::sin(d)) * 5 + std::fabs(std::sin(s)) * 10 + 25);
        const unsigned colour = pal.ValueToColor(e.rake / kMohrDeg, 1.0);
        const double px = H * e.sn, py = H * e.t + 4 * kUnit;  // a margin below the axis
        // The dot's square is clipped to the raster. With px = 5000 and r = 30 it covers pixels
        // 497 to 502, as x1 is exclusive.
        const int x0 = std::max(0, int(std::floor((px - r) / kUnit))),
                  x1 = std::min(kW, int(std::ceil((px + r) / kUnit)));
        const int y0p = std::max(0, int(std::floor((py - r) / kUnit))),
                  y1p = std::min(kH, int(std::ceil((py + r) / kUnit)));
        for (int x = x0; x < x1; ++x)
          for (int y = y0p; y < y1p; ++y) raster[std::size_t(x) * kH + std::size_t(y)] = colour;
      }
    }
    QZ_DrawCellImage(dc, a, Q - 4 * kUnit, kUnit, kUnit, kW, kH, raster);
  }
  // 1. Axes (over the picture of the dots).
  if (model == 2) {
    DrawAxisX(dc, a, y0, 10000, -1, 0, float(X), 8, "Normal stress/Tmax, ");
    DrawAxisY(dc, a, y0, 10000, 1, float(-X / 2), float(X / 2), 8, "Shear stress/Tmax");
  } else if (model == 1) {
    DrawAxisX(dc, a, y0, 10000, -1, 0, float(X), 10, "Normal stress, MPa");
    DrawAxisY(dc, a, y0, 10000, 1, float(-X / 2), float(X / 2), 10, "Shear stress, MPa");
  } else {
    DrawAxisX(dc, a, y0, 10000, -1, 0, 1.0f, 10, "Normal stress/S1, ");
    DrawAxisY(dc, a, y0, 10000, 1, -0.5f, 0.5f, 10, "Shear stress/S1");
  }
  // 4. The rake colour bar.
  pal.DrawHorizontalBar(dc, a + 6500, y0 - 3500, 500, 3000, 1.0);
  // 5. Iso-strike lines.
  for (int sd = 15; sd <= 165; sd += 15) {
    std::vector<platform::POINT> line;
    for (int dd = 0; dd <= 90; dd += 5) {
      double t = 0, sn = 0;
      StressOnPlaneFromPrincipal(S1, S2, S3, sd * kMohrDeg, dd * kMohrDeg, t, sn);
      // Strikes beyond 90 degrees are mirrored below the axis, which separates them from the
      // strikes up to 90.
      if (sd > 90) t = -t;
      line.push_back({int(a + H * sn), int(Q + H * t)});
    }
    const int g = sd / 2 + 160;
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 10, platform::RGB(g, g, g)));
    MohrPolyline(dc, line);
  }
  // 6. Iso-dip lines.
  for (int dd = 0; dd <= 90; dd += 15) {
    platform::PenSelect pen(
        dc, platform::Pen(platform::PS_SOLID, 10, platform::RGB((2 * dd + 32) & 255, 0, 0)));
    // The sign of the shear flips past 90 degrees, so one continuous line would jump across the
    // axis; each half gets its own.
    for (int half = 0; half < 2; ++half) {
      std::vector<platform::POINT> line;
      for (int sd = half ? 91 : 0; sd <= (half ? 176 : 90); sd += 5) {
        double t = 0, sn = 0;
        StressOnPlaneFromPrincipal(S1, S2, S3, sd * kMohrDeg, dd * kMohrDeg, t, sn);
        if (sd > 90) t = -t;
        line.push_back({int(a + H * sn), int(Q + H * t)});
      }
      MohrPolyline(dc, line);
    }
  }
  // 7. The Mohr circles.
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 25, platform::RGB(0, 0, 0)));
    platform::BrushSelect hollow(dc, platform::Brush::Hollow());
    const double pairs[3][2] = {{S1, S3}, {S1, S2}, {S2, S3}};
    for (const auto& p : pairs) {
      const int cx = int(a + H * (p[0] + p[1]) / 2), rr = int((p[0] - p[1]) * H / 2);
      dc.Ellipse(cx - rr, Q - rr, cx + rr, Q + rr);
    }
  }
  // 8. Friction lines of slope mu.
  const double P0 = MohrTangentPressure(S1, S3, mu);
  // Z is the stress span of a friction line. A line starting on the axis stops at S1 or where its
  // shear reaches S1 - S3, whichever comes first.
  const double Z = P0 < 0 ? S1 : std::min(S1 - P0, mu > 0 ? (S1 - S3) / mu : S1);
  const double Pf = c->fluidRockRatio * S3;
  // Density times gravity times depth, in MPa: the factor 0.001 joins km to m and Pa to MPa. For
  // 1000 kg/m^3 at 10 km it gives 98.1.
  const double Ph = c->fluidDensity * 9.81 * c->referenceDepthKm * 0.001;
  {
    // Each line ends where it leaves the diagram's axes (the normal-stress
    // axis ends at 10000 page units, the shear axis at its top).
    const platform::DrawCheckFrameScope check(dc, a, y0, a + 10000, y0 + 10000, "Mohr diagram");
    auto frictionLine = [&](int x0, int yS, platform::COLORREF colour) {
      double len = Z;
      if (H > 0) len = std::min(len, (a + 10000.0 - x0) / H);
      if (H * mu > 0) len = std::min(len, (y0 + 10000.0 - yS) / (H * mu));
      // A start point already outside the axes leaves no length, and such a line is dropped.
      if (!(len > 0)) return;
      platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 25, colour));
      dc.MoveTo(x0, yS);
      dc.LineTo(int(x0 + H * len), int(yS + H * mu * len));
    };
    // A negative tangent pressure would start left of the diagram, so the line begins at zero
    // normal stress, raised by -mu * P0. S1 = 100, S3 = 20 and mu = 0.75 give P0 = -6.67 and an
    // intercept of 5.
    if (P0 < 0)
      frictionLine(a, int(Q - H * mu * P0), platform::RGB(255, 0, 0));
    else
      frictionLine(int(a + H * P0), Q, platform::RGB(255, 0, 0));
    {
      platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 25, platform::RGB(0, 0, 0)));
      dc.MoveTo(a, Q);
      dc.LineTo(a + 10000, Q);
    }
    frictionLine(int(a + H * Pf), Q, platform::RGB(0, 0, 0));
    frictionLine(int(a + H * Ph), Q, platform::RGB(0, 0, 255));
  }
  // 9. Text.
  {
    const unsigned old = dc.SetTextAlign(platform::TA_LEFT | platform::TA_BASELINE);
    std::string text;
    if (model == 1)
      text = platform::StrFormat("P_hyds=%.2f, P0=%.2f, Pf=%.2f", Ph, P0, Pf);
    else if (model == 2)
      text = platform::StrFormat("P_hyds/Tmax=%.2f, P0/Tmax=%.2f, Pf/Tmax=%.2f", Ph / X, P0, Pf);
    else
      text = platform::StrFormat("P_hyds/S3=%.2f, P0/S3=%.2f, Pf/S3=%.2f", S3 ? Ph / S3 : 0,
                                 S3 ? P0 / S3 : 0, S3 ? Pf / S3 : 0);
    dc.TextOut(a + 500, y0 + 250, text);
    dc.TextOut(a + 500, y0 + 750, "red: iso-dip, grey: iso-strike");
    dc.SetTextAlign(old);
  }
  // 10. The rake net below.
  const double A2 = DrawRakeStereonet(*c, dc, a, y0 - 4000);
  // 11. The mechanisms at their chosen plane's stress point, each in the
  // regional stress at its own depth normalised by that S1.
  const std::vector<const QZ_EQMT*> mechs = c->PlotMechanisms();
  for (const QZ_EQMT* m : mechs) {
    // Symbols grow with magnitude above 3: Mw 5 gives 150 page units, Mw 7 gives 200.
    const int size = m->Mw > 3 ? int((m->Mw - 3) * 25 + 100) : 100;
    QZ_PrincipalStress at[3];
    c->PlotRegional(at, m->eventDepthKm);
    double t[2], sh[2], sn[2];
    const int k = c->PlotPlane(*m, at, t, sh, sn);
    const QZ_NodalPlane& p = k == 0 ? m->plane1 : m->plane2;
    double f = 2 * H;  // model 2: the normalised stresses are halved
    if (model == 3)
      f = H * S1;
    else if (model != 2)
      f = at[0].magnitude > 0 ? H * S1 / (at[0].magnitude * 1e-6) : H;
    // The strike is measured from the S2 azimuth, and planes more than half a turn away go below
    // the axis. Strike 30 and azimuth 100 degrees give -70, taken to 290, so the shear is negated.
    double e = std::fmod(p.strike - A2, 2 * kMohrPi);
    if (e < 0) e += 2 * kMohrPi;
    const double shear = e > kMohrPi ? -sh[k] : sh[k];
    // The symbol itself is drawn from plane 1 in either case; the chosen plane sets its position
    // and colour.
    QZ_DrawBeachBall(dc, int(a + f * sn[k]), int(Q + f * shear), size, m->plane1.strike,
                     m->plane1.dip, m->plane1.rake, pal.ValueToColor(p.rake / kMohrDeg, 1.0));
  }
}

// Draws the net with its top near y and the strike-dip chart beneath it, both from the regional
// stress without an event depth.
double QZ_Coulomb::DrawRakeStereonet(const QZ_Coulomb& c, platform::DC& dc, int x, int y) {
  QZ_PrincipalStress reg[3];
  c.PlotRegional(reg);
  const double mu = c.receiver.friction;
  QZ_Pal1C pal = MohrRakePalette();
  // 2. The net of plane poles.
  const int w = 10000, cx = x + w / 4, cy = y - 500;
  struct NetCell {
    double ts = 0, rake = 0;
    bool in = false;
  };
  std::vector<NetCell> net(100 * 100);
#pragma omp parallel for
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j) {
      // Stereographic net of poles: a radius r stands for the dip 2 * atan(r), so the rim is
      // vertical. For i = 25, j = 50: u = 0.5, v = 0, strike 0 and dip 53.1 degrees, with the pole
      // halfway to the left rim.
      const double u = 1 - 0.02 * i, v = 1 - 0.02 * j, r = std::sqrt(u * u + v * v);
      if (r > 0.999) continue;
      double s = -std::atan2(v, u);
      if (s < 0) s += 2 * kMohrPi;
      NetCell& e = net[std::size_t(i) * 100 + std::size_t(j)];
      e.ts = c.SlipTendencyHydrostatic(reg, mu, s, 2 * std::atan(r), nullptr, nullptr, &e.rake);
      e.in = true;
    }
  {
    std::vector<unsigned> colours(net.size(), platform::RGB(255, 255, 255));
    // Planes whose slip tendency exceeds the friction get the full factor 1.0, which sets them
    // apart from the rest; cells outside the net stay white.
    for (std::size_t k = 0; k < net.size(); ++k)
      if (net[k].in)
        colours[k] = pal.ValueToColor(net[k].rake / kMohrDeg, mu < net[k].ts ? 1.0 : 0.75);
    // The shift of half a cell puts the centre of cell (50, 50) exactly on (cx, cy).
    QZ_DrawCellImage(dc, cx - w / 4 - 25, cy - w / 4 - 25, 50, 50, 100, 100, colours);
  }
  // 3. The circle and the principal axes.
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 50, platform::RGB(0, 0, 0)));
    platform::BrushSelect hollow(dc, platform::Brush::Hollow());
    // Slightly wider than the net, so the pen covers its stepped rim.
    const int R = w / 4 + 20;
    dc.Ellipse(cx - R, cy - R, cx + R, cy + R);
  }
  {
    platform::BrushSelect white(dc, platform::Brush(platform::RGB(255, 255, 255)));
    const platform::COLORREF oldBk = dc.SetBkColor(platform::RGB(255, 255, 255));
    const unsigned old = dc.SetTextAlign(platform::TA_LEFT | platform::TA_BASELINE);
    static const char* const names[3] = {"S1", "S2", "S3"};
    for (int k = 0; k < 3; ++k)
      DrawDirectionMarker(dc, cx, cy, MohrAxis(reg[k]), w / 4 + 20, 2 * k, 100, names[k]);
    dc.SetTextAlign(old);
    dc.SetBkColor(oldBk);
  }
  // 4. The strike-dip chart.
  const int ox = x, oy = y - w + 1000;
  // Page units per radian of strike. Dips use 2 * P, so 90 degrees fill w / 2 = 5000 units.
  const double P = w / (2 * kMohrPi);
  constexpr int kS = 358, kD = 179;
  std::vector<NetCell> chart(std::size_t(kS) * kD);
#pragma omp parallel for
  for (int k = 0; k < kS; ++k)
    for (int m = 0; m < kD; ++m) {
      NetCell& e = chart[std::size_t(k) * kD + std::size_t(m)];
      e.ts = c.SlipTendencyHydrostatic(reg, mu, (k + 2 - 0.1) * kMohrDeg,
                                       (m + 1 - 0.1) / 2 * kMohrDeg, nullptr, nullptr, &e.rake);
    }
  {
    // Cell (k, m) centred on (strike (k + 1.9) degrees, dip (m + 0.9) / 2).
    std::vector<unsigned> colours(chart.size());
    for (std::size_t k = 0; k < chart.size(); ++k)
      colours[k] = pal.ValueToColor(chart[k].rake / kMohrDeg, chart[k].ts > mu ? 1.0 : 0.9);
    const double cw = P * kMohrDeg, ch = P * kMohrDeg;
    // The corner lies half a cell before the first centre: 1.9 - 0.5 = 1.4 degrees of strike and
    // 0.45 - 0.25 = 0.2 degrees of dip.
    QZ_DrawCellImage(dc, int(ox + P * 1.4 * kMohrDeg), int(oy + 2 * P * 0.2 * kMohrDeg), cw, ch, kS,
                     kD, colours);
  }
  // 5. Axes.
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 50, platform::RGB(0, 0, 0)));
    dc.MoveTo(ox, oy);
    dc.LineTo(ox + w, oy);
  }
  DrawAxisX(dc, ox, oy, w, -1, 0, 360, 12, "Strike");
  DrawAxisY(dc, ox, oy, w / 2, 1, 0, 90, 6, "Dip");
  // 6. The mechanisms by their chosen plane (strikes taken into [0, 2 pi)).
  for (const QZ_EQMT* m : c.PlotMechanisms()) {
    const int size = m->Mw > 3 ? int((m->Mw - 3) * 50 + 200) : 200;
    QZ_PrincipalStress at[3];
    c.PlotRegional(at, m->eventDepthKm);
    const QZ_NodalPlane& p = c.PlotPlane(*m, at) == 0 ? m->plane1 : m->plane2;
    double s = std::fmod(p.strike, 2 * kMohrPi);
    if (s < 0) s += 2 * kMohrPi;
    QZ_DrawBeachBall(dc, int(ox + P * s), int(oy + 2 * P * p.dip), size, m->plane1.strike,
                     m->plane1.dip, m->plane1.rake);
  }
  return reg[1].azimuth;
}
