// The focal-sphere pages of the event layer's last mechanism solve: the
// first motions on the lower-hemisphere stereographic net, the mechanism's
// nodal planes and its P, SV and SH radiation patterns. They only draw.
#include <cmath>
#include <cstdio>

#include "mapapp/GmapSeisEvt.h"
#include "maplayers/EQMT.h"
#include "platform/DC.h"

using platform::COLORREF;
using platform::RGB;

namespace {

// Draws the page for one mechanism solve from what the event layer holds, without changing the
// layer. Two entry points take the layer as an untyped pointer and share one routine, which
// differs between them only in how it marks picks. Page y grows upward, so everything is placed at
// negative offsets from the corner passed in.
constexpr double kSeisMechRad = 3.14159265358979323846 / 180;

void SeisMechLine(platform::DC& dc, int x0, int y0, int x1, int y1) {
  dc.MoveTo(x0, y0);
  dc.LineTo(x1, y1);
}

void SeisMechDraw(const QZ_GmapSeisEvt* g, platform::DC& dc, int x, int y, bool current) {
  const int c = 4000;
  const int cx = x + 4000, cy = y - 4000;
  const int sx[3] = {x + 14000, x + 4000, x + 14000}, sy[3] = {y - 4000, y - 13000, y - 13000};
  dc.SelectBrush(platform::Brush::Hollow());
  dc.SelectPen(platform::Pen(platform::PS_SOLID, 25, RGB(0, 0, 0)));
  dc.Ellipse(cx - c, cy + c, cx + c, cy - c);
  SeisMechLine(dc, cx - c, cy, cx + c, cy);
  SeisMechLine(dc, cx, cy - c, cx, cy + c);
  if (g->mechanismFlag == 1)  // the radiation patterns draw their own discs
    for (int k = 0; k < 3; ++k) dc.Ellipse(sx[k] - c, sy[k] + c, sx[k] + c, sy[k] - c);
  for (const QZ_GmapSeisEvt::MechanismPick& p : g->mechanismPicks) {
    double i = p.takeoff, az = p.azimuth;
    // Takeoff 120 with azimuth 30 becomes 60 with 210. The angle then stays at or below 90, which
    // keeps the point inside the circle.
    if (i > 90) i = 180 - i, az += 180;  // an upgoing ray on the lower hemisphere
    // Stereographic radius: 0 at the centre, c at 90 degrees, about 2309 at 60 degrees.
    const double r = c * std::tan(i * kSeisMechRad / 2);
    const int px = int(cx - r * std::sin(az * kSeisMechRad));
    const int py = int(cy - r * std::cos(az * kSeisMechRad));
    // Tested before the sign below, because a zero value would also pass as positive. Only the
    // current event shows near-zero amplitudes apart.
    const bool nearZero = current && std::fabs(p.value) < 1e-10f;
    dc.SelectPen(platform::Pen(platform::PS_SOLID, 10, RGB(0, 0, 0)));
    if (p.phase == 'P') {
      const COLORREF fill = nearZero       ? RGB(128, 128, 128)
                            : p.value >= 0 ? RGB(255, 255, 255)
                            : current      ? RGB(0, 0, 255)
                                           : RGB(0, 0, 0);
      dc.SelectBrush(platform::Brush(fill));
      dc.Ellipse(px - 150, py + 150, px + 150, py - 150);
    } else if (nearZero) {
      // 177 is about 250 divided by the root of 2, so the slanted stroke is as long as the level
      // and upright ones.
      SeisMechLine(dc, px - 177, py - 177, px + 177, py + 177);
    } else if (p.value < 0) {
      SeisMechLine(dc, px - 250, py, px + 250, py);
    } else {
      SeisMechLine(dc, px, py - 250, px, py + 250);
    }
  }
  // Drops the fill of the last pick, which would otherwise still be selected for what follows.
  dc.SelectBrush(platform::Brush::Hollow());
  if (g->mechanismFlag == 1) return;
  QZ_EQMT mt;
  // The mechanism object keeps its planes in radians.
  mt.SetStrikeDipRake(g->mechanismStrike * kSeisMechRad, g->mechanismDip * kSeisMechRad,
                      g->mechanismRake * kSeisMechRad);
  dc.SelectPen(platform::Pen(platform::PS_SOLID, 25, RGB(0, 0, 0)));
  mt.DrawNodalPlanes(dc, cx, cy, c, 0);
  for (int k = 0; k < 3; ++k) mt.DrawRadiationPattern(dc, sx[k], sy[k], c, k + 1, 0);
  char text[160];
  // The plane angles go back from radians to degrees for the text.
  std::snprintf(
      text, sizeof text, "FM1 %3.0f/%2.0f/%.0f FM2 %3.0f/%2.0f/%.0f, Giso=%.2f, Gclvd=%.2f",
      mt.plane1.strike / kSeisMechRad, mt.plane1.dip / kSeisMechRad, mt.plane1.rake / kSeisMechRad,
      mt.plane2.strike / kSeisMechRad, mt.plane2.dip / kSeisMechRad, mt.plane2.rake / kSeisMechRad,
      double(g->locationSettings[7]), double(g->locationSettings[8]));
  dc.SetTextAlign(platform::TA_LEFT);
  dc.TextOut(x, y - 17800, text);
}

}  // namespace

// The cast is unchecked: a pointer that is not null must really point to a QZ_GmapSeisEvt.
void QZ_GmapSeisEvt::DrawEventMechanisms(void* layer, platform::DC& dc, int x, int y, int, int) {
  if (layer) SeisMechDraw(static_cast<const QZ_GmapSeisEvt*>(layer), dc, x, y, false);
}

void QZ_GmapSeisEvt::DrawCurrentEventMechanism(void* layer, platform::DC& dc, int x, int y, int,
                                               int) {
  if (layer) SeisMechDraw(static_cast<const QZ_GmapSeisEvt*>(layer), dc, x, y, true);
}
