// Pages of the earth-model layer in the graph pane: the CAP result pages
// (mechanism, station coverage and the observed against the synthetic
// seismogram of every window), the depth search, the time shifts against
// azimuth, the radiation balls and the mechanism check of the rows' source.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numeric>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/GreatCircle.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "core/TextReader.h"
#include "earth/CAP.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/PointSource.h"
#include "earth/gmap/GmapEarth.h"
#include "maplayers/EQMT.h"
#include "platform/DC.h"
#include "platform/StrFormat.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace fs = std::filesystem;
using platform::RGB;

namespace {

// Radians per degree: angles in degrees are multiplied by it before a sine or cosine, and results
// of atan, asin and atan2 are divided by it.
constexpr double kPageDeg = 3.14159265358979323846 / 180.0;

// Lower-hemisphere stereographic position of a ray.
platform::POINT PageRay(int cx, int cy, int R, double az, double takeoff) {
  // An upgoing ray (takeoff above 90, counted from straight down) is carried through the centre to
  // the lower hemisphere. Azimuth 30 with takeoff 120 becomes azimuth 210 with takeoff 60. The
  // azimuth may pass 360, which the sine and cosine below absorb.
  if (takeoff > 90) {
    az += 180;
    takeoff = 180 - takeoff;
  }
  // Takeoff 0 falls on the centre and 90 on the rim, since tan 45 is 1. With R = 3000 a takeoff of
  // 60 lies 3000 * tan 30 = 1732 units out.
  const double r = R * std::tan(takeoff * kPageDeg / 2);
  // North is up and east is right, because y grows upward on these pages: azimuth 0 adds r to y,
  // azimuth 90 adds it to x.
  return {int(std::lround(cx + r * std::sin(az * kPageDeg))),
          int(std::lround(cy + r * std::cos(az * kPageDeg)))};
}

// The two nodal planes and the circle of a ball.
void PageNodalPlanes(platform::DC& dc, int cx, int cy, int R, double strike, double dip,
                     double strike2, double dip2) {
  // The brush is hollow so that the circle does not paint over the radiation colours drawn
  // earlier. The pen is left to the caller and must be selected before the call.
  dc.SelectBrush(platform::Brush::Hollow());
  dc.Ellipse(cx - R, cy + R, cx + R, cy - R);
  for (int p = 0; p < 2; ++p) {
    const double s = (p ? strike2 : strike) * kPageDeg, d = (p ? dip2 : dip) * kPageDeg;
    // Unit vector along strike in north, east, down order.
    const double sn[3] = {std::cos(s), std::sin(s), 0};
    // Unit vector down the dip, 90 degrees clockwise from strike. For strike 0 it is (0, 1, 0),
    // due east, at dip 0 and (0, 0, 1), straight down, at dip 90.
    const double dd[3] = {-std::sin(s) * std::cos(d), std::cos(s) * std::cos(d), std::sin(d)};
    std::vector<platform::POINT> pts;
    // The direction turns within the plane from strike (0 degrees) through the dip direction (90)
    // to the opposite strike (180) in steps of 2 degrees. The sine of t is not negative there, so
    // for dips of 0 to 90 the curve stays in the lower hemisphere.
    for (int k = 0; k <= 90; ++k) {
      const double t = k * 2 * kPageDeg;
      const double v[3] = {std::cos(t) * sn[0] + std::sin(t) * dd[0],
                           std::cos(t) * sn[1] + std::sin(t) * dd[1],
                           std::cos(t) * sn[2] + std::sin(t) * dd[2]};
      // Rounding can push the down component slightly past 1 on a vertical plane, and asin would
      // then give NaN, hence the clamp.
      const double plunge = std::asin(std::clamp(v[2], -1.0, 1.0)) / kPageDeg;
      const double trend = std::atan2(v[1], v[0]) / kPageDeg;
      // Plunge is counted from the horizontal and takeoff from the vertical. Both ends of the
      // curve have plunge 0, so takeoff 90 puts them on the circle.
      pts.push_back(PageRay(cx, cy, R, trend, 90 - plunge));
    }
    dc.Polyline(pts.data(), int(pts.size()));
  }
}

// Draws with whatever pen is selected and moves the current position of the device context.
void PageLine(platform::DC& dc, int x0, int y0, int x1, int y1) {
  dc.MoveTo(x0, y0);
  dc.LineTo(x1, y1);
}

// Observed and synthetic windows of one station.
struct PageTraces {
  // Outer index is the window, in the column order of the result page. A window without data keeps
  // an empty sample vector, which the drawing code tests by size.
  std::vector<std::vector<float>> obs, syn;
  std::vector<QZ_SacHeader> obsH, synH;
};

// Tries the single .sacs set of the station first and falls back to one SAC file per window. The
// component names exist for 5 windows, and for up to 3 otherwise, so other counts must not be
// passed in. Missing data is not reported; the window stays empty.
PageTraces PageLoadTraces(const std::string& folder, const std::string& name, int windows) {
  PageTraces t;
  t.obs.resize(size_t(windows));
  t.syn.resize(size_t(windows));
  t.obsH.resize(size_t(windows));
  t.synH.resize(size_t(windows));
  const std::string set = folder + "/" + CapFileToken(name) + ".sacs";
  // With an error code the file test returns false on a bad path instead of throwing from a
  // drawing routine.
  std::error_code ec;
  QZ_WaveDataSAC_Ex sacs;
  if (fs::is_regular_file(set, ec) && sacs.ReadSacsFile(set) > 0) {
    for (int v = 0; v < windows; ++v) {
      // The set holds the windows in reverse order, each as an observed record followed by its
      // synthetic. With 5 windows, window 0 comes from records 8 and 9 and window 4 from records 0
      // and 1.
      const int k = windows - 1 - v;
      for (int r = 0; r < 2; ++r) {
        const int rec = 2 * k + r;
        // A set may be shorter than 2 * windows records or have gaps; such a window is left empty.
        if (rec >= sacs.recordCount || !sacs.sacData[size_t(rec)]) continue;
        const QZ_SacHeader& h = sacs.sacHeaders[size_t(rec)];
        std::vector<float>& out = r ? t.syn[size_t(v)] : t.obs[size_t(v)];
        // The samples are copied out because the reader object ends with this block. A negative
        // npts counts as 0, as the end pointer would otherwise lie before the start.
        out.assign(sacs.sacData[size_t(rec)], sacs.sacData[size_t(rec)] + std::max(0, h.npts));
        (r ? t.synH : t.obsH)[size_t(v)] = h;
      }
    }
    // Once the set yields a record it is used alone: windows missing from it are not looked up
    // among the single files.
    return t;
  }
  static const char* const kNames5[5] = {"Pnlz", "Pnlr", "SVz", "SVr", "SH"};
  static const char* const kNames3[3] = {"Z", "R", "T"};
  for (int v = 0; v < windows; ++v) {
    const char* comp = windows == 5 ? kNames5[v] : kNames3[v];
    for (int r = 0; r < 2; ++r) {
      // For window 0 of 5 the two names end in _Pnlz_obs.sac and _Pnlz_syn.sac.
      const std::string p =
          folder + "/" + CapFileToken(name) + "_" + comp + (r ? "_syn.sac" : "_obs.sac");
      QZ_SacHeader h{};
      // The returned buffer belongs to this loop. It is copied into the vector and released with
      // free further down, while a file that could not be read gives null and is skipped.
      float* d = SacReadFile(p.c_str(), &h);
      if (!d) continue;
      (r ? t.syn : t.obs)[size_t(v)].assign(d, d + std::max(0, h.npts));
      (r ? t.synH : t.obsH)[size_t(v)] = h;
      std::free(d);
    }
  }
  return t;
}

}  // namespace

// Fills the ball cell by cell: each cell centre is turned back into a takeoff and azimuth by
// inverting PageRay, and the amplitude there picks the colour. It leaves a null pen selected, so a
// caller must select a real pen before drawing the nodal planes, which have to come afterwards or
// they would be covered.
void QZ_GmapEarth::DrawRadiationBall(platform::DC& dc, int cx, int cy, int R, double iso,
                                     double clvd, double strike, double dip, double rake,
                                     int phase) {
  double M[3][3];
  BuildMomentTensor(iso, clvd, strike, dip, rake, M);
  static const char* const kPhase[6] = {"", "P", "Sv", "Sh", "S", "S/P"};
  QZ_Pal1C pal;
  pal.Set(-1, 1, 0, 360, 7);
  // The clamp keeps the index inside the six names.
  pal.SetName(kPhase[std::clamp(phase, 0, 5)]);
  dc.SelectPen(platform::Pen::Null());
  // Cell centres run from -R + 10 in steps of 20, so cells of 20 units tile the square exactly
  // when R is a multiple of 10. For R = 2000 that is 200 by 200 cells.
  for (int y = -R + 10; y <= R - 10; y += 20)
    for (int x = -R + 10; x <= R - 10; x += 20) {
      const double r = std::hypot(double(x), double(y));
      // A cell belongs to the ball when its centre does. The stepped edge this leaves follows the
      // circle that PageNodalPlanes draws.
      if (r > R) continue;
      // Inverse of r = R tan(takeoff / 2): r = R gives 90 degrees and r = 0.577 R gives 60.
      const double takeoff = 2 * std::atan(r / R) / kPageDeg;
      // atan2 counts counter-clockwise from east, azimuth clockwise from north. The west point
      // gives 90 - 180 = -90, which the next line turns into 270.
      double az = 90 - std::atan2(double(y), double(x)) / kPageDeg;
      if (az < 0) az += 360;
      const double p = QZ_SourcePar::RadiationAmplitude(M, takeoff, az, 1);
      const double sv = QZ_SourcePar::RadiationAmplitude(M, takeoff, az, 2);
      const double sh = QZ_SourcePar::RadiationAmplitude(M, takeoff, az, 3);
      double v = p;
      if (phase == 2) v = sv;
      if (phase == 3) v = sh;
      if (phase == 4) v = std::hypot(sv, sh);
      // S/P grows without bound towards the P nodal planes; where P is practically zero the ratio
      // is replaced by 1.
      if (phase == 5) v = std::fabs(p) > 1e-9 ? std::hypot(sv, sh) / std::fabs(p) : 1;
      // The height is negative because y grows upward: the rectangle starts at the upper edge of
      // the cell and extends 20 units down.
      dc.FillSolidRect(cx + x - 10, cy + y + 10, 20, -20, pal.ValueToColor(v, 1.0));
    }
  pal.DrawBar(dc, cx + R + 500, cy + R, 2000, 500, 1);
}

// Draw callback that gets its object through the untyped data pointer. It reads the source and
// changes nothing, unlike the CAP result and depth search pages, which overwrite it.
void QZ_GmapEarth::DrawRadiationSpheres(void* data, platform::DC& dc, int x0, int y0, int, int) {
  auto* g = static_cast<QZ_GmapEarth*>(data);
  if (!g || !g->capInversion || !g->capInversion->source) return;
  const QZ_SourcePar& src = *g->capInversion->source;
  QZ_CapBest b;
  // The first plane has to be stored in b before CapPlanesAndAxes, which completes the second
  // plane used for the outlines below.
  b.strike = src.strike, b.dip = src.dip, b.rake = src.rake;
  CapPlanesAndAxes(b);
  const int R = 3000, cy = y0 - 3800;
  const int cx[3] = {x0 + 3000, x0 + 11000, x0 + 19000};
  static const char* const kSpherePhase[3] = {"P", "SV", "SH"};
  dc.SetTextAlign(platform::TA_LEFT);
  for (int k = 0; k < 3; ++k) {
    DrawRadiationBall(dc, cx[k], cy, R, src.iso, src.clvd, src.strike, src.dip, src.rake, k + 1);
    // Selected again on each pass, since DrawRadiationBall leaves a null pen and the outlines
    // would be invisible with it.
    dc.SelectPen(platform::Pen(platform::PS_SOLID, 20, RGB(0, 0, 0)));
    PageNodalPlanes(dc, cx[k], cy, R, b.strike, b.dip, b.strike2, b.dip2);
    dc.TextOut(cx[k] - R, y0 - 200,
               platform::StrFormat("%s: %.0f/%.0f/%.0f, ISO=%.2f, CLVD=%.2f", kSpherePhase[k],
                                   double(src.strike), double(src.dip), double(src.rake),
                                   double(src.iso), double(src.clvd)));
  }
}

// One trace of a station row: `before` s ahead of pick `pick` of its SAC
// header for `length` s, 1500 units per 5 s, scaled by its amplitude factor
// over its range.
static void MechanismTrace(platform::DC& dc, QZ_WaveTrace& t, double pick, double length, int x,
                           int y) {
  const QZ_SacHeader* h = t.GetSacHeader();
  const double dt = t.GetDelta();
  const int n = t.GetSampleCount();
  // The start needs the header's begin time, the divisions a positive sample interval and the
  // curve at least two samples.
  if (!h || dt <= 0 || n < 2) return;
  // With b = -10, a pick at 20 and dt = 0.5 the pick is sample 60 and the trace starts 10 samples
  // earlier, at 50. An undefined pick (-12345) gives a negative index and so starts at the first
  // sample.
  const int first = std::max(0, int((pick - h->b) / dt - 5.0 / dt));
  const int last = std::min(n, first + int(length / dt));
  float lo = 0, hi = 0;
  // The range is taken over the whole record, not the drawn piece, so a large arrival outside the
  // piece makes the drawn trace smaller.
  t.FindMinMax(0, n, &lo, &hi);
  // A flat record would divide by zero, and a pick beyond the end leaves nothing to draw.
  if (hi <= lo || first >= last) return;
  const float as = float(t.GetAmplitudeFactor() * 1000.0 / (hi - lo));
  const float xs = float(1500.0 * dt / 5.0);
  t.Draw(&dc, x, y, first, last, xs, as, 0, 10, RGB(0, 0, 0), 0);
}

// Draws the three balls first, then marks the ray of each located station on them and adds its P
// and S traces in rows below. Rays come from the layered model, so without a wave set or a model
// the page stops after the balls.
void QZ_GmapEarth::DrawMechanismCheck(void* data, platform::DC& dc, int x0, int y0, int, int) {
  auto* g = static_cast<QZ_GmapEarth*>(data);
  const QZ_SourcePar& src = *g->capInversion->source;
  QZ_CapBest b;
  b.strike = src.strike, b.dip = src.dip, b.rake = src.rake;
  CapPlanesAndAxes(b);
  const int R = 3000, cy = y0 - 3000;
  const int cx[3] = {x0 + 3000, x0 + 11000, x0 + 19000};
  for (int k = 0; k < 3; ++k) {
    DrawRadiationBall(dc, cx[k], cy, R, src.iso, src.clvd, src.strike, src.dip, src.rake, k + 1);
    dc.SelectPen(platform::Pen(platform::PS_SOLID, 20, RGB(0, 0, 0)));
    PageNodalPlanes(dc, cx[k], cy, R, b.strike, b.dip, b.strike2, b.dip2);
  }
  // Reset before the early return, so a page without stations reports 0 and not the count of the
  // previous page.
  g->lastPageStations = 0;
  QZ_WaveData* w = src.waveSet;
  if (!w || !g->earthModel) return;
  QZ_FK fk;
  fk.SetModel(*g->earthModel);
  fk.SetSourceReceiver(float(src.sourceDepth), 0);
  int y = y0 - 7000;
  for (const std::unique_ptr<CStationObj>& st : w->GetStationList()) {
    // Collects the first three traces of the station in the order of the set, without looking at
    // their channel. The order matters below: the third is drawn around the P pick and the second
    // around the S pick.
    std::vector<QZ_WaveTrace*> traces;
    for (int i = 0; i < w->GetTraceCount() && traces.size() < 3; ++i)
      if (QZ_WaveTrace* t = w->GetTrace(i); t && t->station == st.get()) traces.push_back(t);
    // Azimuth and distance from the station's first SAC header, else from
    // its position.
    double az = 0, dist = 0;
    const QZ_SacHeader* h = traces.empty() ? nullptr : traces[0]->GetSacHeader();
    // A distance of 0 counts as not set and leads to the station coordinates instead.
    if (h && h->dist > 0) {
      az = h->az, dist = h->dist;
    } else if (st->longitude > -181.0f) {
      // Longitudes at or below -181 mark a station without a position; it has neither a ray nor a
      // row.
      az = QZ_Math::GreatCircleAzimuth(float(src.longitude), src.latitude, st->longitude,
                                       st->latitude);
      // The great-circle distance is in metres; 0.001 turns it into the kilometres that the SAC
      // header and the travel-time call use.
      dist = QZ_Math::GreatCircleDistance(float(src.longitude), src.latitude, st->longitude,
                                          st->latitude) *
             0.001;
    } else {
      continue;
    }
    float p[5] = {}, q[5] = {};
    // Phase code 1 is P and 2 is S. Element 4 of each result is the takeoff angle used for the
    // mark.
    fk.Do_TravTime(float(src.sourceDepth), 0, float(dist), 1, p);
    fk.Do_TravTime(float(src.sourceDepth), 0, float(dist), 2, q);
    dc.SelectPen(platform::Pen(platform::PS_SOLID, 10, RGB(0, 0, 0)));
    for (int k = 0; k < 3; ++k) {
      // The P ball takes the P ray, while the SV and SH balls share the S ray.
      const platform::POINT c = PageRay(cx[k], cy, R, az, k == 0 ? p[4] : q[4]);
      PageLine(dc, c.x - 150, c.y, c.x + 150, c.y);
      PageLine(dc, c.x, c.y - 150, c.x, c.y + 150);
    }
    ++g->lastPageStations;
    if (traces.size() == 3) {
      const QZ_SacHeader* th = traces[2]->GetSacHeader();
      const QZ_SacHeader* sh = traces[1]->GetSacHeader();
      // Both pieces start 5 s before their pick. The 15 s of P take 4500 units, so the S piece at
      // 6000 begins 1500 units after them.
      if (th) MechanismTrace(dc, *traces[2], th->t1, 15.0, x0, y);
      if (sh) MechanismTrace(dc, *traces[1], sh->t2, 25.0, x0 + 6000, y);
    }
    // A station with fewer than three traces still uses up a row, but one skipped for lack of a
    // position does not.
    y -= 1000;
  }
}

namespace {

// A first motion at p: up (value above 0) an upward arrow, down (below 0,
// above SAC's undefined -12345) a downward one, else a horizontal stroke.
void PageMotionSymbol(platform::DC& dc, platform::POINT p, float value) {
  // The limit -12340 lies a little above the undefined value -12345, so that value is told apart
  // from a real downward motion without an exact float comparison.
  if (value > 0 || (value < 0 && value > -12340)) {
    const int s = value > 0 ? 1 : -1;
    PageLine(dc, p.x, p.y - 100, p.x, p.y + 100);
    // The sign s mirrors the head: the two strokes meet at the tip, 100 units above the point for
    // up and 100 below for down.
    PageLine(dc, p.x - 80, p.y + s * 20, p.x, p.y + s * 100);
    PageLine(dc, p.x, p.y + s * 100, p.x + 80, p.y + s * 20);
  } else {
    PageLine(dc, p.x - 100, p.y, p.x + 100, p.y);
  }
}

}  // namespace

// Shows the source's balls and, for the selected stations, the observed first motions at the rays
// kept in their headers. Without usable wave data it ends after the balls, with a station count of
// 0.
void QZ_GmapEarth::DrawMechanismPage(void* data, platform::DC& dc, int x, int y, int, int) {
  auto* g = static_cast<QZ_GmapEarth*>(data);
  if (!g) return;
  const QZ_SourcePar& src = *g->capInversion->source;
  QZ_EQMT mt;
  // QZ_EQMT works in radians and supplies both nodal planes, which are turned back to degrees for
  // drawing and for the text.
  mt.SetStrikeDipRake(src.strike * kPageDeg, src.dip * kPageDeg, src.rake * kPageDeg);
  const double s1 = mt.plane1.strike / kPageDeg, d1 = mt.plane1.dip / kPageDeg,
               r1 = mt.plane1.rake / kPageDeg, s2 = mt.plane2.strike / kPageDeg,
               d2 = mt.plane2.dip / kPageDeg, r2 = mt.plane2.rake / kPageDeg;
  const int R = 2000, cy = y - 2000;
  const int cx[3] = {x + 3000, x + 10500, x + 18000};
  for (int k = 0; k < 3; ++k) {
    DrawRadiationBall(dc, cx[k], cy, R, src.iso, src.clvd, src.strike, src.dip, src.rake, k + 1);
    dc.SelectPen(platform::Pen(platform::PS_SOLID, 20, RGB(0, 0, 0)));
    PageNodalPlanes(dc, cx[k], cy, R, s1, d1, s2, d2);
  }
  QZ_WaveData* w = src.waveSet;
  // When the host offers its active set, that set replaces the one of the source, even if it comes
  // back null; the check below then ends the page.
  if (QZ_GmapEarthHost& host = Host(); host.activeWaveData) w = host.activeWaveData();
  g->lastPageStations = 0;
  double jd = 0;
  if (!w || !FirstTraceJulianDay(w, jd)) return;
  dc.SelectPen(platform::Pen(platform::PS_SOLID, 10, RGB(128, 128, 128)));
  for (const std::unique_ptr<CStationObj>& st : w->GetStationList()) {
    if (!st->selected) continue;
    const QZ_SacHeader *zh = nullptr, *th = nullptr;
    for (int i = 0; i < w->GetTraceCount(); ++i) {
      QZ_WaveTrace* t = w->GetTrace(i);
      // Traces without a SAC header are passed over here, so a non-null zh or th can be read
      // directly.
      if (!t || t->station != st.get() || !t->GetSacHeader()) continue;
      // The third channel letter gives the component, and the first matching trace of the station
      // wins.
      if (t->hdr.channel[2] == 'Z' && !zh) zh = t->GetSacHeader();
      if (t->hdr.channel[2] == 'T' && !th) th = t->GetSacHeader();
    }
    // The search keeps the ray of the station in its Z trace; SH leaves
    // along the same ray.
    if (!zh) continue;
    // cmpaz and cmpinc are read as ray azimuth and takeoff here, whereas WriteSacWithPhases stores
    // the component orientation in the same fields. The P motion is in user5 of the Z trace.
    PageMotionSymbol(dc, PageRay(cx[0], cy, R, zh->cmpaz, zh->cmpinc), zh->user5);
    // The SH motion comes from user6 of the T trace. The middle ball, SV, gets no symbols.
    if (th) PageMotionSymbol(dc, PageRay(cx[2], cy, R, zh->cmpaz, zh->cmpinc), th->user6);
    ++g->lastPageStations;
  }
  // The title takes the event from the header of the first trace, with the magnitude in user0,
  // where WriteSacWithPhases puts it.
  const QZ_SacHeader& h = *w->GetTrace(0)->GetSacHeader();
  const QZ_SacTime at = SacTimeOfJulianDay(jd);
  dc.SetTextAlign(platform::TA_LEFT);
  dc.TextOut(
      x, y - 4600,
      platform::StrFormat("%04d/%02d/%02d %02d:%02d:%06.3f, la=%.4f, lo=%.4f, H=%.2f, M=%.2f",
                          at.year, at.month, at.day, at.hour, at.minute, at.Seconds(),
                          double(h.evla), double(h.evlo), double(h.evdp), double(h.user0)));
  dc.TextOut(x, y - 5200,
             platform::StrFormat("Best: FM1 %3.0f/%2.0f/%.0f FM2 %3.0f/%2.0f/%.0f", s1, d1, r1, s2,
                                 d2, r2));
}

// Reads the CAP output twice: once for the solution, which is copied into the source, and once for
// the station lines behind the head. The balls, the marks and one page of 15 waveform rows follow
// from that.
void QZ_GmapEarth::DrawCapResultPage(void* data, platform::DC& dc, int x0, int /*y0*/, int, int) {
  auto* g = static_cast<QZ_GmapEarth*>(data);
  g->lastPageStations = 0;
  std::vector<std::string> head;
  QZ_CapBest b;
  // Leaving here before the first assignment keeps the present source when the result cannot be
  // read.
  if (!ReadCapResultHead(g->capOutPath, b, &head)) return;
  QZ_SourcePar& src = *g->capInversion->source;
  // Drawing this page therefore changes the source that the other pages read.
  src.latitude = b.lat;
  src.longitude = b.lon;
  src.sourceDepth = b.depth;
  src.strike = b.strike;
  src.dip = b.dip;
  src.rake = b.rake;
  src.iso = b.iso;
  src.clvd = b.clvd;
  g->capInversion->params.mw = b.mw;
  const int R = 2000;
  const int cx[3] = {x0 + 3000, x0 + 10500, x0 + 18000};
  // The vertical layout is fixed on this page and does not depend on the y argument.
  const int cy = -2200;
  for (int k = 0; k < 3; ++k)
    if (g->radiationColourScale)
      DrawRadiationBall(dc, cx[k], cy, R, b.iso, b.clvd, b.strike, b.dip, b.rake, k + 1);
  // One selection is enough for the three outlines: PageNodalPlanes changes the brush but not the
  // pen, and the colours are already finished.
  dc.SelectPen(platform::Pen(platform::PS_SOLID, 20, RGB(0, 0, 0)));
  for (int k = 0; k < 3; ++k) PageNodalPlanes(dc, cx[k], cy, R, b.strike, b.dip, b.strike2, b.dip2);
  dc.SetTextAlign(platform::TA_LEFT);
  dc.TextOut(x0, -4400, head[0]);
  dc.TextOut(x0, -5000,
             platform::StrFormat("FM1 %3.0f/%2.0f/%.0f FM2 %3.0f/%2.0f/%.0f, P(%3.0f, %2.0f), "
                                 "T(%3.0f, %2.0f), Mw=%.2f, Gdc=%.2f, Giso=%.2f, Gclvd=%.2f",
                                 b.strike, b.dip, b.rake, b.strike2, b.dip2, b.rake2, b.pAz, b.pPl,
                                 b.tAz, b.tPl, b.mw, b.gdc, b.giso, b.gclvd));
  if (head.size() > 2) dc.TextOut(x0, -5600, head[2]);
  if (head.size() > 3) dc.TextOut(x0 + 6000, -5600, head[3]);

  // The rest of the file: the potency/range line, then the station lines.
  QZ_TextReader rd;
  if (!rd.Open(g->capOutPath, QZ_TextReader::kReadText)) return;
  char buf[256];
  // Skips the four head lines read above, so that the next line is the range line.
  for (int i = 0; i < 4 && rd.ReadDataLine(buf, sizeof buf); ++i) {
  }
  int y = -6200;
  std::string rangeLine;
  if (rd.ReadDataLine(buf, sizeof buf)) rangeLine = buf;
  dc.TextOut(x0, y, rangeLine);
  // Tmx sets the time scale. It is taken as 50 when absent and never below 1, because the scale
  // below divides by it.
  const float tmx = std::max(1.0f, GetKeyFloat(rangeLine.c_str(), "Tmx=", 50));
  std::vector<QZ_CapResultStation> st;
  while (st.size() < 100 && rd.ReadDataLine(buf, sizeof buf)) {
    QZ_CapResultStation s;
    // Before the first station, lines without "tp=" that do not parse are passed over. After it,
    // the first line that does not parse ends the list.
    if (std::string(buf).find("tp=") == std::string::npos && st.empty()) {
      // Lines of other minima stand before the stations.
      if (!ParseCapStationLine(buf, s)) continue;
    }
    if (!ParseCapStationLine(buf, s)) break;
    st.push_back(s);
  }
  // The first station decides the number of windows, and with it the column layout, for the whole
  // page.
  const int windows = st.empty() ? 3 : st[0].windows;
  static const char* const kWin5[5] = {"Pnlz", "Pnlr", "SVz", "SVr", "SH"};
  static const char* const kWin3[3] = {"Z", "R", "T"};
  std::vector<int> colX(static_cast<size_t>(windows), 0);
  for (int v = 0, x = x0 + 2000; v < windows; ++v) {
    colX[size_t(v)] = x;
    // Five windows start at 2000, 4500, 7000, 12000 and 17000 units, as the two Pnl columns are
    // half as wide; three start at 2000, 9000 and 16000.
    x += windows == 5 ? (v < 2 ? 2500 : 5000) : 7000;
    dc.TextOut(colX[size_t(v)], y - 600, windows == 5 ? kWin5[v] : kWin3[v]);
  }
  std::vector<int> order;
  for (int i = 0; i < int(st.size()); ++i) {
    const QZ_CapResultStation& s = st[size_t(i)];
    // A station with all its windows switched off gets no waveform row, though it can still be
    // marked on the balls.
    if (std::accumulate(s.on, s.on + s.windows, 0) > 0) order.push_back(i);
  }
  // The stable sort keeps stations with equal keys in file order, so rows do not change places
  // between pages.
  std::stable_sort(order.begin(), order.end(), [&](int a, int c) {
    return g->stationOrder == 1 ? st[size_t(a)].azimuth < st[size_t(c)].azimuth
                                : st[size_t(a)].distance < st[size_t(c)].distance;
  });
  // Counts the rows of all pages, not those shown on this one.
  g->lastPageStations = int(order.size());
  // Marks on the balls.
  dc.SelectPen(platform::Pen(platform::PS_SOLID, 10, RGB(128, 128, 128)));
  for (const QZ_CapResultStation& s : st) {
    const bool any = std::accumulate(s.on, s.on + s.windows, 0) > 0;
    for (int k = 0; k < 3; ++k) {
      const platform::POINT p = PageRay(cx[k], cy, R, s.azimuth, k == 0 ? s.pTakeoff : s.sTakeoff);
      const int pol = s.polarity[k];
      if (pol == 0) {
        // Without a polarity, the P ball shows a station that has a window in use as a diagonal
        // cross and omits the others. The S balls show an upright cross for both.
        if (k == 0 && !any) continue;
        if (k == 0) {
          PageLine(dc, p.x - 100, p.y - 100, p.x + 100, p.y + 100);
          PageLine(dc, p.x - 100, p.y + 100, p.x + 100, p.y - 100);
        } else {
          PageLine(dc, p.x - 100, p.y, p.x + 100, p.y);
          PageLine(dc, p.x, p.y - 100, p.x, p.y + 100);
        }
        continue;
      }
      // A known polarity is an open arrowhead pointing up or down; on the P ball it also gets a
      // stem.
      if (k == 0) PageLine(dc, p.x, p.y - 100, p.x, p.y + 100);
      const int tip = pol > 0 ? 100 : -100;
      dc.MoveTo(p.x - 60, p.y);
      dc.LineTo(p.x, p.y + tip);
      dc.LineTo(p.x + 60, p.y);
    }
  }
  // Rows of this page.
  // The model identifier of the file decides the folder of the windows.
  std::string model;
  {
    // The name begins after the 7 characters of "Model: " and runs to the next comma or the end of
    // the line. With the label at 10 and the comma at 20 it has 20 - 10 - 7 = 3 characters.
    const size_t m = head[0].find("Model: ");
    if (m != std::string::npos) {
      const size_t c = head[0].find(',', m);
      model = head[0].substr(m + 7, c == std::string::npos ? std::string::npos : c - m - 7);
    }
  }
  // The folder lies beside the result file and is named after the model and the depth in tenths of
  // a kilometre: model abc at 12.5 km gives abc125, and at 5 km abc050.
  const std::string winFolder =
      (fs::path(g->capOutPath).parent_path() /
       platform::StrFormat("%s%03d", CapFileToken(model).c_str(), int(std::lround(b.depth * 10))))
          .string();
  const int page = std::max(0, g->capResultPage);
  // Page 2, counted from 0, starts with row 30. A page number past the end simply draws no rows.
  const int first = 15 * page;
  // Horizontal units per second: 75 for five windows at Tmx = 50, and 37.5 at Tmx = 100.
  const double hs = (windows == 5 ? 75.0 : 60.0) * 50.0 / tmx;
  int row = y - 1600;
  for (int n = first; n < std::min<int>(first + 15, int(order.size())); ++n, row -= 1600) {
    const QZ_CapResultStation& s = st[size_t(order[size_t(n)])];
    const std::string tail = s.name.size() > 5 ? s.name.substr(s.name.size() - 5) : s.name;
    dc.SelectPen(platform::Pen(platform::PS_SOLID, 10, RGB(0, 0, 0)));
    dc.TextOut(x0, row + 300, tail);
    dc.TextOut(x0, row + 800, platform::StrFormat("%.0f/%.0f", s.distance, s.azimuth));
    dc.TextOut(x0, row - 200, platform::StrFormat("%.2f", s.shift));
    PageTraces t = PageLoadTraces(winFolder, s.name, windows);
    float lo = 0, hi = 0;
    bool any = false;
    for (int v = 0; v < windows; ++v)
      for (const auto* w : {&t.obs[size_t(v)], &t.syn[size_t(v)]})
        for (float x : *w) {
          if (!any) lo = hi = x, any = true;
          lo = std::min(lo, x), hi = std::max(hi, x);
        }
    // Without samples, or with flat ones, the row keeps its labels and the next station follows;
    // the scale below would divide by zero.
    if (!any || hi <= lo) continue;
    const double amp = 1600.0 / (hi - lo);
    for (int v = 0; v < windows; ++v) {
      const std::vector<float>& o = t.obs[size_t(v)];
      const std::vector<float>& sy = t.syn[size_t(v)];
      const bool on = s.on[v] != 0;
      // The synthetic's sample interval is preferred, with the observed one standing in when the
      // synthetic is missing.
      const double dt =
          t.synH[size_t(v)].delta > 0 ? t.synH[size_t(v)].delta : t.obsH[size_t(v)].delta;
      const double step = hs * dt;
      std::vector<platform::POINT> pts;
      for (size_t i = 0; i < o.size(); ++i)
        pts.push_back({int(colX[size_t(v)] + i * step), int(row + o[i] * amp)});
      dc.SelectPen(platform::Pen(platform::PS_SOLID, 10, on ? RGB(0, 0, 0) : RGB(198, 198, 198)));
      if (pts.size() > 1) dc.Polyline(pts.data(), int(pts.size()));
      pts.clear();
      // Difference of the begin times in samples. With begins of 1.0 and 0.5 s and dt = 0.25 the
      // synthetic is drawn 2 samples to the left.
      const int shift = dt > 0 ? int((t.synH[size_t(v)].b - t.obsH[size_t(v)].b) / dt) : 0;
      for (size_t i = 0; i < sy.size(); ++i)
        pts.push_back({int(colX[size_t(v)] + (double(i) - shift) * step), int(row + sy[i] * amp)});
      // Red goes on after black and therefore lies on top; windows not used in the fit are drawn
      // in pale colours.
      dc.SelectPen(platform::Pen(platform::PS_SOLID, 40, on ? RGB(255, 0, 0) : RGB(255, 198, 198)));
      if (pts.size() > 1) dc.Polyline(pts.data(), int(pts.size()));
      // pts now holds the synthetic, so the correlation and shift are written at its right end.
      if (on && !pts.empty()) {
        const int end = pts.back().x;
        dc.TextOut(end - 250, row + 550, platform::StrFormat("%d", s.correlation[v]));
        dc.TextOut(end - 250, row - 200, platform::StrFormat("%.2f", s.windowShift[v]));
      }
      // A triangle at the start of the first window shows the P polarity. Its base is 100 and its
      // apex 200 units from the row line, above it for up and below it for down.
      if (v == 0 && s.polarity[0] != 0) {
        const int base = s.polarity[0] > 0 ? 100 : -100;
        const platform::POINT tri[3] = {
            {colX[0] - 60, row + base}, {colX[0] + 60, row + base}, {colX[0], row + 2 * base}};
        dc.SelectBrush(platform::Brush::Hollow());
        dc.SelectPen(platform::Pen(platform::PS_SOLID, 10, RGB(0, 0, 0)));
        dc.Polygon(tri, 3);
      }
    }
  }
  dc.SelectPen(platform::Pen(platform::PS_SOLID, 10, RGB(0, 0, 0)));
  const int axisLength = int(100 * (windows == 5 ? 75 : 60));
  // The axis matches the traces: 7500 units for 2 * 50 s is the same 75 units per second as hs.
  // After the loop, row already stands one step below the last station.
  DrawAxisX(dc, x0 + 500, row + 400, axisLength, 0, 0, 2 * tmx, 10, "time (s)");
  if (order.size() > 15) {
    // Rounds up: 31 stations give (31 + 14) / 15 = 3 pages. The text puts the total first and the
    // current page second.
    const int pages = int((order.size() + 14) / 15);
    dc.TextOut(x0 + axisLength + 1500, row,
               platform::StrFormat("--P%d/%d (%d stass) (+shift: syn. is earlier)--", pages,
                                   page + 1, int(order.size())));
  }
}

// Runs the depth search, takes its best record over into the source, and plots the mechanism of
// each record along the misfit curve. Drawing has effects beyond the page: the source changes, and
// with a cmtPath set AppendCmtBlock is called on each draw.
void QZ_GmapEarth::DrawCapDepthSearch(void* data, platform::DC& dc, int x0, int y0, int, int) {
  auto* g = static_cast<QZ_GmapEarth*>(data);
  if (g->capOutPath.empty()) return;
  // The two values of row 30 are the depth limits, used for both the search and the axis.
  const float from = float(g->header.rows[30].value), to = float(g->header.rows[30].value2);
  QZ_CapDepthSearch ds;
  if (!RunCapDepthSearch(fs::path(g->capOutPath).parent_path().string(), from, to, g->aicCurve == 1,
                         ds))
    return;
  const QZ_CapBest& b = ds.records[size_t(ds.best)];
  QZ_SourcePar& src = *g->capInversion->source;
  src.strike = b.strike;
  src.dip = b.dip;
  src.rake = b.rake;
  src.sourceDepth = ds.bestDepth;
  src.latitude = b.lat;
  src.longitude = b.lon;
  g->capInversion->params.mw = b.mw;
  // Comes after the assignments above, so that the complete solution is handed on.
  g->CopyBackSource();
  const int cx[3] = {x0 + 3000, x0 + 11000, x0 + 19000};
  for (int k = 0; k < 3; ++k) {
    if (g->radiationColourScale)
      DrawRadiationBall(dc, cx[k], y0 - 3000, 3000, b.iso, b.clvd, b.strike, b.dip, b.rake, k + 1);
    dc.SelectPen(platform::Pen(platform::PS_SOLID, 20, RGB(0, 0, 0)));
    PageNodalPlanes(dc, cx[k], y0 - 3000, 3000, b.strike, b.dip, b.strike2, b.dip2);
  }
  dc.SetTextAlign(platform::TA_LEFT);
  dc.TextOut(x0, y0 - 7000, ds.summary);
  dc.TextOut(x0, y0 - 7750, platform::StrFormat("           Event: %s\n", ds.eventName.c_str()));
  // Equal or reversed limits would make the depth scale below divide by zero or run backwards.
  const float span = to > from ? to - from : 1;
  DrawAxisX(dc, x0 + 2000, y0 - 21750, 20000, 0, from, to, 10, "Depth, km");
  DrawAxisY(dc, x0 + 2000, y0 - 20250, 10500, 0, 0, 1, 10, g->aicCurve ? "AIC" : "N. Error");
  for (size_t i = 0; i < ds.records.size(); ++i) {
    const QZ_CapBest& r = ds.records[i];
    // The range covers 20000 units: with limits of 5 and 25 km, a record at 10 km lies 5000 units
    // right of the axis origin.
    const int x = int(x0 + 2000 + (r.depth - from) * 20000 / span);
    // The curve is in percent of the axis height: 50 is drawn 5250 units up, at 0.5 on the axis
    // labelled 0 to 1.
    const int y = int(y0 - 20250 + ds.curve[i] * 10500 / 100);
    dc.SelectPen(platform::Pen(platform::PS_SOLID, 10, RGB(0, 0, 0)));
    PageNodalPlanes(dc, x, y, 500, r.strike, r.dip, r.strike2, r.dip2);
  }
  if (!g->cmtPath.empty()) AppendCmtBlock(g->cmtPath, b, ds.bestDepth);
}

// Plots the time shift of each station as a distance from a reference circle, at the station's
// azimuth. Zero shift lies on the circle, positive shifts outside it and negative ones inside.
void QZ_GmapEarth::DrawCapTimeShifts(void* data, platform::DC& dc, int x0, int y0, int, int) {
  auto* g = static_cast<QZ_GmapEarth*>(data);
  QZ_TextReader rd;
  if (g->capOutPath.empty() || !rd.Open(g->capOutPath, QZ_TextReader::kReadText)) return;
  char buf[256];
  if (!rd.ReadDataLine(buf, sizeof buf)) return;
  dc.SetTextAlign(platform::TA_LEFT);
  dc.TextOut(x0, y0, buf);
  // The title has been written by now, so the buffer can be reused. This read and the three below
  // pass the rest of the lines in front of the stations.
  rd.ReadDataLine(buf, sizeof buf);
  const int cx[3] = {x0 + 3000, x0 + 10500, x0 + 18000};
  const int cy = y0 - 3800;
  dc.SelectBrush(platform::Brush::Hollow());
  dc.SelectPen(platform::Pen(platform::PS_SOLID, 10, RGB(0, 0, 0)));
  for (int k = 0; k < 3; ++k) {
    dc.Ellipse(cx[k] - 2000, cy + 2000, cx[k] + 2000, cy - 2000);
    PageLine(dc, cx[k] - 3000, cy, cx[k] + 3000, cy);
    PageLine(dc, cx[k], cy - 3000, cx[k], cy + 3000);
    dc.TextOut(cx[k] + 1000, cy, "dT_SH");
  }
  for (int i = 0; i < 3 && rd.ReadDataLine(buf, sizeof buf); ++i) {
  }
  while (rd.ReadDataLine(buf, sizeof buf)) {
    QZ_CapResultStation s;
    // The first line that does not parse, or holds fewer than 25 values, ends the plot.
    if (!ParseCapStationLine(buf, s) || s.valueCount < 25) break;
    // Stations closer than 10 km are left out, but reading goes on.
    if (s.distance < 10) continue;
    // In the five-window order these are Pnlz, SVz and SH, one for each circle.
    const int w[3] = {0, 2, 4};
    for (int k = 0; k < 3; ++k) {
      // One second is 500 units: a shift of 1.5 s gives radius 2750, and -1 s gives 1500.
      const double r = 2000 + 500 * s.windowShift[w[k]];
      const int x = int(cx[k] + r * std::sin(s.azimuth * kPageDeg));
      const int y = int(cy + r * std::cos(s.azimuth * kPageDeg));
      PageLine(dc, x - 50, y, x + 50, y);
      PageLine(dc, x, y - 50, x, y + 50);
    }
  }
}

// Tabulates the P, SV and SH amplitudes at one takeoff angle against azimuth. Returns 1 when the
// table is filled, and 0 when there is no table or it cannot be allocated.
int QZ_GmapEarth::RadiationTable(double iso, double clvd, double strike, double dip,
                                     double rake, double takeoff, QZ_MultiVarObj* table) {
  if (!table || !table->Allocate(11, 121)) return 0;
  double M[3][3];
  BuildMomentTensor(iso, clvd, strike, dip, rake, M);
  double** c = table->GetColumns();
  // 121 rows in steps of 3 degrees include both 0 and 360, so a plotted curve closes.
  for (int i = 0; i <= 120; ++i) {
    const double az = i * 3.0;
    c[0][i] = az;
    // p is both the phase code and the column number; column 0 holds the azimuth.
    for (int p = 1; p <= 3; ++p) c[p][i] = QZ_SourcePar::RadiationAmplitude(M, takeoff, az, p);
  }
  // More columns are allocated than filled, so the table is told that four are in use.
  table->columnCount = 4;
  table->dataRowCount = 121;
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(121, 0, 360, "Az", "deg", 1);
  v[1].Set(121, -1, 1, "P", " ", 2);
  v[2].Set(121, -1, 1, "Sv", " ", 2);
  v[3].Set(121, -1, 1, "Sh", " ", 2);
  table->header[0] = platform::StrFormat(
      "Radiation patter from IS0=%.2f, CLVD=%.2f, SDR(%.0f, %.0f, %.0f), at "
      "Alpha=%.0f\n",
      iso, clvd, strike, dip, rake, takeoff);
  table->headerCount = 1;
  return 1;
}

int QZ_GmapEarth::SourceFunctionTable(QZ_MultiVarObj* table, double dt, double rise,
                                          double duration) {
  if (!table || dt <= 0) return 0;
  int n = 0;
  double* s = MakeTrapezoidSourceFunction(rise, duration, dt, &n, nullptr);
  // Handles a failed source function and a failed allocation together; delete[] accepts a null
  // pointer.
  if (!s || n <= 0 || !table->Allocate(3, n)) {
    delete[] s;
    return 0;
  }
  double** c = table->GetColumns();
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    c[0][i] = i * dt;
    c[1][i] = s[i];
    // The sum includes the present sample: values 0.2, 0.3 and 0.5 give 0.2, 0.5 and 1.0 in the
    // third column.
    sum += s[i];
    c[2][i] = sum;
  }
  // The samples have been copied into the table, and the array from MakeTrapezoidSourceFunction is
  // released here.
  delete[] s;
  table->columnCount = 3;
  table->dataRowCount = n;
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(n, 0, QZ_Math::CeilOneDigitF(float(n * dt)), "Time", "s", 1);
  v[1].Set(n, 0, 1, "Source function", "m", 2);
  v[2].Set(n, 0, 1, "Intg. source function", "m", 2);
  table->header[0] =
      platform::StrFormat("Source Function: risetime=%.2f, Duration=%.2f", rise, duration);
  table->headerCount = 1;
  return 1;
}
