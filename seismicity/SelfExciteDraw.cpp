// The drawings of a fitted temporal model: the residual analysis (counts
// against time and transformed time with the intensity and the magnitudes)
// and the response function.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/PlotHelpers.h"
#include "platform/DC.h"
#include "seismicity/Etas.h"

namespace selfexcite_draw {

using platform::DC;
using platform::Pen;
using platform::PenSelect;
using platform::POINT;
using platform::RGB;

// A polyline that breaks where a point is not drawable.
struct Curve {
  // Device points of the current unbroken run, held until Flush draws them.
  std::vector<POINT> pts;
  DC& dc;
  explicit Curve(DC& d) : dc(d) {}
  // The ok flag carries the caller's own test, such as lying inside the panel or having a positive
  // value under a logarithm. A rejected point ends the run, so the next good one starts a new line
  // instead of being joined across the gap. The finite test must precede lround, whose result for
  // infinity or NaN is unspecified.
  void Add(double x, double y, bool ok) {
    if (!ok || !std::isfinite(x) || !std::isfinite(y)) {
      Flush();
      return;
    }
    pts.push_back({std::int32_t(std::lround(x)), std::int32_t(std::lround(y))});
  }
  // A run of one point draws nothing. The line takes the pen selected at the time of the call, so
  // a curve has to be flushed before the next pen is selected.
  void Flush() {
    if (pts.size() >= 2) dc.Polyline(pts.data(), int(pts.size()));
    pts.clear();
  }
  ~Curve() { Flush(); }
};

// The triggering kernel of event j at delay d (no kernel for types 0, 1).
double Kernel(const QZ_ETASPar& r, double mAboveMc, double d) {
  if (d < 0) return 0;
  // Types from 6 up decay as a power law scaled by the magnitude: with K0 = 1, p = 1, c = 0.01 and
  // mAboveMc = 0, delay 0 gives 100 and delay 0.99 gives 1. Types 2 to 5 ignore the magnitude.
  if (r.type >= 6) return r.K0 * std::exp(r.alfa * mAboveMc) * std::pow(d + r.c, -r.p);
  if (r.type >= 2) return (r.a0 + r.a1 * d) * std::exp(-r.beta * d);
  return 0;
}

}  // namespace selfexcite_draw

// Draws two stacked panels, calendar time first and transformed time below it. Device y grows
// upward and the argument y is the top edge of the first panel. Each pass sets its own ranges, and
// the lambdas turn data into device units, so the same drawing steps serve both panels. The
// parameter text goes under the last one.
void QZ_SelfExcite::DrawResidualAnalysis(platform::DC* dc, int x, int y, int width, int height,
                                         float mMin, float mMax) {
  using namespace selfexcite_draw;
  if (!dc || count_ < 1 || width <= 0 || height <= 0) return;
  TransformedTimes();
  std::vector<float> p(std::size_t(count_), 0.0f);
  TriggerProbabilities(p.data());
  const int w0 = winFirst_, w1 = winLast_;
  const double T = t_[std::size_t(w1)] - t_[std::size_t(w0)];
  // The calendar window of the time panel in the model's time unit; the
  // window's span when none is set.
  double x0 = t_[std::size_t(w0)], L = T > 0 ? T : 1;
  if (plotTimeLength > 0) {
    // Days become model units: with timeUnit 3600, a plotTimeLength of 2 gives L = 48.
    x0 = (plotTimeStart - originDate_) * 86400.0 / timeUnit;
    L = plotTimeLength * 86400.0 / timeUnit;
  }
  // Equal or reversed limits would make the magnitude scale divide by zero or run backwards.
  if (!(mMax > mMin)) mMax = mMin + 1;
  // lamdRange holds powers of ten: with lamLo = -2 and 1000 device units per decade, a rate of 0.1
  // lies 1000 above the panel's bottom. The upper limit is at least one decade higher, so the
  // division below never meets zero.
  const int lamLo = lamdRange[0],
            lamHi = lamdRange[1] > lamdRange[0] ? lamdRange[1] : lamdRange[0] + 1;
  const int lamScale = height / (lamHi - lamLo);
  auto lamY = [&](int bottom, double v) { return bottom + (std::log10(v) - lamLo) * lamScale; };
  auto background = [&](int i, double t) { return EtasBackgroundRate(i, t, rec); };
  int top = y;
  for (int panel = 0; panel < 2; ++panel) {
    top -= height;
    const int bottom = top;
    double xlo, xhi, ylo, yhi, yOff = 0;
    if (panel == 0) {
      xlo = x0, xhi = x0 + L, ylo = nRange[0], yhi = nRange[1];
    } else {
      // Both axes share nTRange here. The offset yOff shifts the count so that event w0, the first
      // of the window, is drawn at 0.
      xlo = nTRange[0], xhi = nTRange[1], ylo = nTRange[0], yhi = nTRange[1], yOff = w0;
    }
    if (!(xhi > xlo)) xhi = xlo + 1;
    if (!(yhi > ylo)) yhi = ylo + 1;
    const double sx = width / (xhi - xlo), sy = height / (yhi - ylo);
    auto X = [&](double v) { return x + (v - xlo) * sx; };
    auto Y = [&](double v) { return bottom + (v - yOff - ylo) * sy; };
    auto xOf = [&](int i) { return panel == 0 ? t_[std::size_t(i)] : num_[std::size_t(i)]; };
    auto inside = [&](double v) { return v >= xlo && v <= xhi; };
    {
      // Cumulative count, triggered and background sums.
      Curve count(*dc), trig(*dc), bg(*dc);
      double st = 0, sb = 0;
      PenSelect ps(*dc, Pen(platform::PS_SOLID, 30, RGB(0, 0, 0)));
      for (int i = 0; i < count_; ++i) {
        const double v = xOf(i);
        // Leaving the loop here relies on positions that do not decrease with i.
        if (v > xhi) break;
        if (!inside(v)) continue;
        count.Add(X(v), Y(i), true);
      }
      count.Flush();
      {
        PenSelect pb(*dc, Pen(platform::PS_SOLID, 20, RGB(0, 0, 255)));
        for (int i = 1; i < count_; ++i) {
          // Summed before the range test, so events left of the panel are already included when
          // the curve enters it. The triggered and background sums together equal i: probabilities
          // 0.25 and 0.75 for events 1 and 2 give 1 and 1 at i = 2.
          st += p[std::size_t(i)];
          const double v = xOf(i);
          if (v > xhi) break;
          // Y subtracts yOff, so adding it first leaves the sum measured from 0.
          if (inside(v)) trig.Add(X(v), Y(st + yOff), true);
        }
        trig.Flush();
      }
      PenSelect pg(*dc, Pen(platform::PS_SOLID, 20, RGB(0, 255, 0)));
      for (int i = 1; i < count_; ++i) {
        sb += 1 - p[std::size_t(i)];
        const double v = xOf(i);
        if (v > xhi) break;
        if (inside(v)) bg.Add(X(v), Y(sb + yOff), true);
      }
      bg.Flush();
    }
    DrawAxisY(*dc, x, bottom, height, 0, float(ylo), float(yhi), 10, "N");
    {
      PenSelect pr(*dc, Pen(platform::PS_DOT, 20, RGB(255, 0, 0)));
      for (int i : {w0, w1}) {
        const double v = xOf(i);
        if (!inside(v)) continue;
        dc->MoveTo(int(X(v)), bottom);
        dc->LineTo(int(X(v)), bottom + height);
      }
      if (0 >= ylo && 0 <= yhi) {
        dc->MoveTo(x, int(Y(yOff)));
        dc->LineTo(x + width, int(Y(yOff)));
      }
    }
    {
      // The fitted intensity (events before i) and the background.
      PenSelect pr(*dc, Pen(platform::PS_SOLID, 20, RGB(255, 0, 0)));
      Curve lam(*dc);
      for (int i = w0; i <= w1; ++i) {
        const double ti = t_[std::size_t(i)];
        auto intensity = [&](double t) {
          double v = background(i, t);
          for (int j = 0; j < i; ++j) v += Kernel(rec, m_[std::size_t(j)], t - t_[std::size_t(j)]);
          return v;
        };
        if (panel == 0) {
          // The last event of the window has no following event to draw the curve up to.
          if (i == w1) break;
          // About a thousand samples cover the window; the lower bound keeps the step positive
          // when T is 0.
          const double next = t_[std::size_t(i + 1)], step = std::max(T / 1000, 1e-12);
          for (double t = ti + rec.c; t < next; t += step) {
            if (t > xhi) break;
            const double v = intensity(t);
            lam.Add(X(t), lamY(bottom, v), inside(t) && v > 0);
          }
        } else {
          // One sample per event, because num_ gives a transformed position only at the events.
          const double v = intensity(ti + rec.c), xv = xOf(i);
          if (xv > xhi) break;
          lam.Add(X(xv), lamY(bottom, v), inside(xv) && v > 0);
        }
      }
      lam.Flush();
      PenSelect pd(*dc, Pen(platform::PS_SOLID, 20, RGB(128, 0, 0)));
      Curve b(*dc);
      for (int i = w0; i <= w1; ++i) {
        const double xv = xOf(i), v = background(i, t_[std::size_t(i)]);
        if (xv > xhi) break;
        b.Add(X(xv), lamY(bottom, v), inside(xv) && v > 0);
      }
      b.Flush();
    }
    {
      // In the second panel, where both ranges are equal, this diagonal marks one event per unit
      // of transformed time.
      PenSelect pg(*dc, Pen(platform::PS_DOT, 10, RGB(128, 128, 128)));
      dc->MoveTo(x, bottom);
      dc->LineTo(x + width, bottom + height);
    }
    DrawLogAxisY(*dc, x + width, bottom, height, 1, lamLo, lamHi, "Ramda");
    // The magnitude strip and the time axis under it.
    const int strip = height / 4, base = bottom - 500 - strip;
    {
      PenSelect pm(*dc, Pen(platform::PS_SOLID, 10, RGB(0, 0, 0)));
      for (int i = 0; i < count_; ++i) {
        const double v = xOf(i);
        if (v > xhi) break;
        if (!inside(v)) continue;
        const double M = MagnitudeAboveMc(i) + rec.Mc;
        dc->MoveTo(int(X(v)), base);
        // With a strip of 1000 and limits 2 and 6, magnitude 5 gives a stem of 750.
        dc->LineTo(int(X(v)), base + int((M - mMin) * strip / (mMax - mMin)));
      }
    }
    if (panel == 0)
      DrawTimeAxis(*dc, x, base, width, 0, 0, plotTimeLength > 0 ? plotTimeStart : originDate_,
                   plotTimeLength > 0 ? plotTimeLength : L * timeUnit / 86400.0, " ");
    else
      DrawAxisX(*dc, x, base, width, 0, float(xlo), float(xhi), 10, "Transformed time");
    // One division per whole magnitude unit and at least one: limits 2 and 6.5 give 4.
    const int div = std::max(1, int(mMax - mMin));
    DrawAxisY(*dc, x, base, strip, 0, mMin, mMax, div, "M");
    DrawAxisY(*dc, x + width, base, strip, 1, mMin, mMax, div, "M");
    top = base - 2000;
  }
  // The loop left top 2000 below the last strip's base, so the text starts 1750 below it.
  top += 250;
  dc->SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
  DrawMultilineText(*dc, x, &top, DescribeParameters());
}

// Draws the time decay g(t) alone: K0 and the magnitude factor of the power law are left out.
void QZ_SelfExcite::DrawKernel(platform::DC* dc, int x, int y, int width, int height) const {
  using namespace selfexcite_draw;
  if (!dc || width <= 0 || height <= 0 || !(gAmx > 0) || !(gTmx > 0)) return;
  dc->Rectangle(x, y - height, x + width, y);
  const int mid = y - height / 2;
  dc->MoveTo(x, mid);
  dc->LineTo(x + width, mid);
  const double sx = width / double(gTmx), sy = height / double(gAmx);
  std::vector<POINT> pts;
  // One sample every 50 device units: with a width of 5000 and gTmx = 10, the second sample is at
  // t = 0.1.
  for (int px = 0; px < width; px += 50) {
    const double t = px / sx;
    const double g = rec.type <= 5 ? (rec.a1 * t + rec.a0) * std::exp(-rec.beta * t)
                                   : std::pow(t + rec.c, -rec.p);
    const double v = mid + g * sy;
    // With c = 0 the power law is infinite at t = 0; that sample is left out and the line starts
    // at the next one.
    if (!std::isfinite(v)) continue;
    // The clamp keeps the value within 32 bits, since converting a larger double to an integer is
    // undefined.
    pts.push_back({std::int32_t(x + px), std::int32_t(std::clamp(v, -2e9, 2e9))});
  }
  {
    PenSelect pr(*dc, Pen(platform::PS_SOLID, 2, RGB(255, 0, 0)));
    if (pts.size() >= 2) dc->Polyline(pts.data(), int(pts.size()));
  }
  DrawAxisX(*dc, x, y - height, width, 0, 0, gTmx, 10, "Time");
  DrawAxisY(*dc, x + width, y - height, height, 1, -gAmx, gAmx, 10, "g(t)");
}
