// The time-series plot of a point series: its selected columns against the
// time column, stacked in panels or overlaid on one frame, as symbols,
// stems and decimated lines, with the folded Moon phase under magnitude
// stems, cumulative and background counts, band fits and the crack-growth
// curves of laboratory series; beneath it the column axis or the panels of
// the moving-window statistics.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ColumnFit.h"
#include "core/DateTime.h"
#include "core/PlotHelpers.h"
#include "core/Tokens.h"
#include "platform/DC.h"
#include "seismicity/PSdata.h"
#include "seismicity/Stati.h"

using platform::DC;
using platform::POINT;

namespace {
// The synodic month (days).
constexpr double kPsTimeSynodicMonth = 29.530589;

bool PsTimeHas(const std::string& s, const char* key) { return s.find(key) != std::string::npos; }

// A polyline that takes a point only when it moved more than 20 units in x
// or y from the last point taken (the first against (0, 0)).
struct PsTimeDecimated {
  std::vector<POINT> pts;
  POINT last{0, 0};
  // Distance is measured from the last point kept, not the last one offered, so slow drift still
  // shows: from x = 100, offers at 115 and 121 with equal y skip the first (15 units) and keep the
  // second (21).
  void Add(int x, int y) {
    if (std::abs(x - last.x) > 20 || std::abs(y - last.y) > 20) {
      pts.push_back({x, y});
      last = {x, y};
    }
  }
  void Draw(DC& dc) const {
    if (pts.size() >= 2) dc.Polyline(pts.data(), int(pts.size()));
  }
};

// Whole-unit divisions when the axis span allows it: a span of 6 gives 6, while 12, or 3 with low
// = 4, falls back to 10. The fraction is cut off, so a span of 7.3 gives 7 divisions slightly
// wider than one unit.
int PsTimeDivisions(double span, int low) {
  int d = int(span);
  if (d < low || d > 9) d = 10;
  return d;
}
}  // namespace

double QZ_PSdata::FoldedMoonPhase(double julianDay) {
  double f = (julianDay - PreviousNewMoon(julianDay)) / kPsTimeSynodicMonth;
  return f > 0.5 ? 1 - f : f;
}

void QZ_PSdata::FitLine(const double* x, const double* y, int n, double* a, double* b,
                        double* sigmaA, double* sigmaB) {
  FitStraightLine(x, y, n, nullptr, a, b, sigmaA, sigmaB);
}

// The axis sits 250 units below the given y. A column index out of range still gets an axis, a
// placeholder from 0 to 1, so the caller need not check it first.
void QZ_PSdata::DrawColumnAxis(DC& dc, int x0, int y, int length, int column) const {
  const int ya = y - 250;
  if (column < 0 || column >= columnCount) {
    DrawAxisX(dc, x0, ya, length, 0, 0, 1, 10, "00:None");
    return;
  }
  const std::string& name = names[std::size_t(column)];
  const double lo = axisMin[std::size_t(column)], hi = axisMax[std::size_t(column)];
  // The column name decides whether calendar labels are used. Column units times timeScale are
  // seconds, and dividing by 86400 gives days: with timeScale 3600, a value of 48 lies 2 days
  // after timeOrigin. The length argument is a difference, so it takes no origin.
  if (PsTimeHas(name, "Time") || PsTimeHas(name, "time")) {
    DrawTimeAxis(dc, x0, ya, length, 0, 0, lo * timeScale / 86400 + timeOrigin,
                 (hi - lo) * timeScale / 86400, " ");
  } else {
    DrawAxisX(dc, x0, ya, length, 0, float(lo), float(hi), 10,
              ColumnMenuText(column, false).c_str());
  }
}

// Y grows upward here, so a panel's bottom is its top minus h and further parts go to smaller y.
// The result is 0 when the time column or its range is unusable, y0 when there are no rows, and
// otherwise a position below what was drawn. Sizes that are zero or negative fall back to the
// option sizes, and statH to h.
int QZ_PSdata::DrawTimePlot(DC& dc, int x0, int y0, int w, int h, int statH, int axisFlag) {
  if (w <= 0) w = options.plotSize.cx;
  if (h <= 0) h = options.plotSize.cy;
  if (statH <= 0) statH = h;
  const int tc = options.pointPlotHColumn;
  if (tc < 0 || tc >= columnCount) return 0;
  const double tmin = axisMin[std::size_t(tc)], tmax = axisMax[std::size_t(tc)];
  // The comparisons are negated so that NaN limits are refused too. The second test stops a range
  // so wide that the horizontal scale would vanish.
  if (!(tmax > tmin) || !(std::fabs(w / (tmax - tmin)) >= 1e-10)) return 0;
  if (rowCount < 1) return y0;
  const double sx = w / (tmax - tmin);
  const double* T = GetColumn(tc);
  auto X = [&](double t) { return int(x0 + (t - tmin) * sx); };
  const bool stacked = options.plotFlag != 0;
  std::vector<int> plotted;
  // Requiring a positive axis range here is what lets Y divide by hi - lo without a further check.
  // The later steps index this filtered list, so its order also sets the panel order.
  for (int c = 0; c < columnCount; ++c)
    if (c != tc && c < int(selectFlags.size()) && selectFlags[std::size_t(c)] &&
        axisMax[std::size_t(c)] > axisMin[std::size_t(c)])
      plotted.push_back(c);
  // Panel tops: one per column stacked (1000 between panels), one shared.
  std::vector<int> top(plotted.size(), y0);
  // With y0 = 20000 and h = 5000, stacked tops are 20000, 14000 and 8000.
  for (std::size_t i = 1; i < plotted.size(); ++i) top[i] = stacked ? top[i - 1] - h - 1000 : y0;
  auto lo = [&](int c) { return axisMin[std::size_t(c)]; };
  auto hi = [&](int c) { return axisMax[std::size_t(c)]; };
  // The first argument is a position in plotted, not a column number. Axis minimum maps to the
  // panel bottom and maximum to the top; nothing is clipped, so callers must filter or clamp
  // values that may lie outside.
  auto Y = [&](std::size_t i, double v) {
    const int c = plotted[i];
    return int(top[i] - h + (v - lo(c)) * h / (hi(c) - lo(c)));
  };
  // Rows outside either axis are left out rather than moved to the edge, and a NaN fails the
  // comparisons and is left out as well.
  auto drawn = [&](int row, int c) {
    const double t = T[row], v = columns[std::size_t(c)][std::size_t(row)];
    return IsRowSelected(row) && t >= tmin && t <= tmax && v >= lo(c) && v <= hi(c);
  };
  // Zero, also used for a column without an entry, means the general options decide. Otherwise the
  // bits choose: 1 for a line, 2 for stems, 4 for symbols, so 5 gives symbols and a line but no
  // stems. Bits 2 and 4 still need a positive barSize or symbolType.
  auto styleOf = [&](int c) {
    return c < int(columnStyle.size()) ? columnStyle[std::size_t(c)] : 0;
  };

  // 1. Frames and axes.
  for (std::size_t i = 0; i < plotted.size(); ++i) {
    const int c = plotted[i];
    const int D = PsTimeDivisions(hi(c) - lo(c), stacked ? 4 : 5);
    const int bottom = top[i] - h;
    const std::string title = ColumnMenuText(c, false);
    if (stacked) {
      DrawGridFrame(dc, x0, bottom, w, h, 10, D);
      DrawAxisY(dc, x0, bottom, h, 1, float(lo(c)), float(hi(c)), D, title.c_str());
      DrawAxisY(dc, x0 + w, bottom, h, -1, float(lo(c)), float(hi(c)), D, "");
    } else if (i == 0) {
      DrawGridFrame(dc, x0, bottom, w, h, 10, D);
      DrawAxisY(dc, x0, bottom, h, 1, float(lo(c)), float(hi(c)), D, title.c_str());
    } else {
      // Overlaid columns share the first column's frame and grid but keep their own scales. The
      // second column's axis stands at the right edge, the third 1800 units further right, and so
      // on.
      DrawAxisY(dc, x0 + w + int(i - 1) * 1800, bottom, h, -1, float(lo(c)), float(hi(c)), D,
                title.c_str());
    }
  }
  // Everything drawn beneath hangs from this y. With no column to plot, an empty frame is drawn in
  // the same place so that the axis and statistics still line up.
  const int lastBottom = plotted.empty() ? y0 - h : top.back() - h;
  if (plotted.empty()) DrawGridFrame(dc, x0, lastBottom, w, h, 10, 10);
  // 2. The time axis when there are no window statistics.
  if (windowList.empty() && axisFlag) DrawColumnAxis(dc, x0, lastBottom, w, tc);

  const int mc = magnitudeColumn;
  const bool magValid = mc > 0 && mc < columnCount - 1;
  const double* M = GetColumn(mc);
  // 3. Symbols.
  if (options.symbolType > 0) {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, 0));
    platform::BrushSelect brush(dc, platform::Brush(platform::RGB(255, 255, 255)));
    // Symbol size per magnitude unit, so that the top of the magnitude axis gets symbolSize * 100
    // before the cap below. With symbolSize 2 and an axis from 2 to 6, f is 50 and magnitude 4
    // gives size 100.
    double f = options.symbolSize * 100;
    if (magValid && hi(mc) > lo(mc)) f /= (hi(mc) - lo(mc));
    const int K = options.symbolType - 2;
    int extra = 0;
    for (std::size_t i = 0; i < plotted.size(); ++i) {
      const int c = plotted[i], st = styleOf(c);
      if (!(st < 1 || (st & 4))) continue;
      // In an overlay, columns that follow the general style take successive symbol kinds K, K + 1
      // and so on, which keeps them apart on the shared frame. Separate panels need no such
      // distinction.
      const int kind = (!stacked && !(st & 4)) ? K + extra++ : K;
      for (int row = 0; row < rowCount; ++row) {
        if (!drawn(row, c)) continue;
        const int px = X(T[row]), py = Y(i, columns[std::size_t(c)][std::size_t(row)]);
        const double mark = row < int(eventMarks.size()) ? eventMarks[std::size_t(row)] : 1;
        double size = f;
        if (st & 4) {
          size = mark * options.symbolSize;
        } else {
          // Magnitude scaling survives only in the overlay, capped at 500; in stacked panels the
          // next line replaces it with the event's own mark times symbolSize.
          if (magValid && M) size = std::min(500.0, f * (M[row] - lo(mc)));
          if (stacked) size = mark * options.symbolSize;
        }
        // From symbolType 11 upward (K = 9) the event symbol takes over, with kinds counted from
        // 1. It needs the magnitudes, so without that column the plain symbol is drawn.
        if ((stacked || (st & 4)) && !(mc < 0 || K < 9) && M)
          DrawEventSymbol(dc, px, py, float(M[row]), float(size), K - 8);
        else
          DrawSymbol(dc, px, py, kind, int(size));
      }
    }
  }
  // 4. Stems, and the Moon phase under magnitude stems.
  if (options.barSize > 0) {
    platform::PenSelect pen(dc,
                            platform::Pen(platform::PS_SOLID, int((options.barSize - 1) * 20), 0));
    for (std::size_t i = 0; i < plotted.size(); ++i) {
      const int c = plotted[i], st = styleOf(c);
      if (!(st < 1 || (st & 2))) continue;
      const int bottom = top[i] - h;
      for (int row = 0; row < rowCount; ++row) {
        if (!drawn(row, c)) continue;
        const int px = X(T[row]);
        dc.MoveTo(px, bottom);
        dc.LineTo(px, Y(i, columns[std::size_t(c)][std::size_t(row)]));
      }
      const std::string& nm = names[std::size_t(c)];
      if ((nm == "M" || nm == "Mag") && PsTimeHas(names[std::size_t(tc)], "Time")) {
        // The axis span is cut to whole days, and the Moon curve appears only from 16 to 1000 of
        // them.
        const int days = int((tmax - tmin) * timeScale / 86400);
        if (days > 15 && days < 1001) {
          const double J0 = tmin * timeScale / 86400 + timeOrigin;
          const double J1 = tmax * timeScale / 86400 + timeOrigin;
          std::vector<POINT> moon;
          // One point per day. The x step turns days back into column units through 86400 /
          // timeScale, the reverse of the conversion that gave J0.
          for (double J = J0; J < J1; J += 1) {
            const double ph = FoldedMoonPhase(J);
            // The phase reaches at most 0.5, so ph * h fills just the upper half of the panel. Its
            // axis spans the same half but is labelled 0 to 1: new moon reads 0 and full moon 1.
            moon.push_back(
                {int(x0 + (J - J0) * sx * 86400 / timeScale), int(bottom + h / 2 + ph * h)});
          }
          if (moon.size() >= 2) dc.Polyline(moon.data(), int(moon.size()));
          DrawAxisY(dc, x0 + w + 1000, bottom + h / 2, h / 2, -1, 0, 1, 10, "Moon phase");
        }
      }
    }
  }
  // 5. Lines, with the running and background counts of a "Count" column.
  {
    platform::PenSelect pen(dc,
                            platform::Pen(platform::PS_SOLID, int((options.lineSize - 1) * 25), 0));
    for (std::size_t i = 0; i < plotted.size(); ++i) {
      const int c = plotted[i], st = styleOf(c);
      // Bit 1 of a column's style asks for a line even when the general line size is 0.
      if (!((options.lineSize > 0 && st < 1) || (st & 1))) continue;
      PsTimeDecimated line;
      for (int row = 0; row < rowCount; ++row)
        if (drawn(row, c)) line.Add(X(T[row]), Y(i, columns[std::size_t(c)][std::size_t(row)]));
      line.Draw(dc);
      if (!PsTimeHas(names[std::size_t(c)], "Count")) continue;
      PsTimeDecimated count;
      int n = 0;
      for (int row = 0; row < rowCount; ++row) {
        if (!IsRowSelected(row)) continue;
        // Counting happens before the time test, so selected events earlier than the axis still
        // add to n and the curve enters the frame at the number already reached.
        ++n;
        if (T[row] >= tmin && T[row] <= tmax) count.Add(X(T[row]), Y(i, n));
      }
      count.Draw(dc);
      int pc = -1;
      // Looks leftward from the count column for the nearest probability column and stops at index
      // 6; columns 0 to 5 are not considered. Without one there is no background curve.
      for (int k = c - 1; k > 5; --k)
        if (PsTimeHas(names[std::size_t(k)], "Prob_trg")) {
          pc = k;
          break;
        }
      if (pc < 0) continue;
      PsTimeDecimated background;
      double acc = 0;
      int b = 0;
      for (int row = 0; row < rowCount; ++row) {
        if (!IsRowSelected(row)) continue;
        // Turns probabilities into whole events: each time the running sum reaches 1, that event
        // is left out of the background and 1 is taken off. Three events of 0.4 give sums 0.4, 0.8
        // and 1.2, so the third is left out, b is 2 and 0.2 carries on.
        acc += columns[std::size_t(pc)][std::size_t(row)];
        if (acc >= 1)
          acc -= 1;
        else
          ++b;
        if (T[row] >= tmin && T[row] <= tmax) background.Add(X(T[row]), Y(i, b));
      }
      background.Draw(dc);
    }
  }
  // 6. Band fits.
  const int mode = options.fitFunction;
  // Mode 1 is a straight line, 2 an exponential and 3 a power law; mode 4 belongs to the
  // crack-growth step further down.
  if (mode >= 1 && mode <= 3) {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_DASH, 15, platform::RGB(0, 0, 255)));
    dc.SetTextAlign(platform::TA_LEFT | platform::TA_BASELINE);
    for (int band = 0; band < 3; ++band) {
      const double l = options.bandMin[band], u = options.bandMax[band];
      if (!(u > l)) continue;
      // The binary searches need the time column in ascending order. The fit then takes the rows
      // from i0 to i1 inclusive, whether selected or not, and at least three of them.
      const int i0 = int(std::lower_bound(T, T + rowCount, l) - T);
      const int i1 = int(std::upper_bound(T, T + rowCount, u) - T) - 1;
      if (i1 - i0 < 2) continue;
      for (std::size_t i = 0; i < plotted.size(); ++i) {
        const int c = plotted[i];
        const double* V = columns[std::size_t(c)].data();
        char buf[160];
        if (mode == 1) {
          double a = 0, b = 0, sa = 0, sb = 0;
          // The label shows the slope with its error in brackets, placed at the middle of the band
          // and 100 units below the line.
          FitLine(T + i0, V + i0, i1 - i0 + 1, &a, &b, &sa, &sb);
          dc.MoveTo(X(l), Y(i, a + b * l));
          dc.LineTo(X(u), Y(i, a + b * u));
          std::snprintf(buf, sizeof buf, "%5.2f(%4.2f)", b, sb);
          dc.TextOut(X(0.5 * (l + u)), Y(i, a + b * 0.5 * (l + u)) - 100, buf);
          continue;
        }
        double A = 0, b = 0, sb = 0, si = 0;
        const int n = i1 - i0 + 1;
        // Both models measure time from the band start l and height from the axis minimum, and the
        // curve and the label below repeat these two offsets. Changing one of them means changing
        // all three places.
        if (mode == 2)
          QZ_Stati::FitExponential(T + i0, V + i0, l, lo(c), n, nullptr, &A, &b, &sb, &si);
        else
          QZ_Stati::FitPowerLaw(T + i0, V + i0, l, lo(c), n, nullptr, &A, &b, &sb, &si);
        if (!std::isfinite(A) || !std::isfinite(b)) continue;
        std::vector<POINT> curve;
        const double dt = (u - l) / 50;
        for (double t = l; t < u; t += dt) {
          const double v =
              mode == 2 ? lo(c) + A * std::pow(10.0, b * (t - l)) : lo(c) + A * std::pow(t - l, b);
          // A power law with a negative exponent is infinite at t = l, so that point is dropped.
          // The others are held within one axis range beyond each limit, -5 to 10 for an axis from
          // 0 to 5, which keeps the integer coordinates bounded.
          if (std::isfinite(v))
            curve.push_back(
                {X(t), Y(i, std::clamp(v, lo(c) - (hi(c) - lo(c)), hi(c) + (hi(c) - lo(c))))});
        }
        if (curve.size() >= 2) dc.Polyline(curve.data(), int(curve.size()));
        if (mode == 2)
          std::snprintf(buf, sizeof buf, "Y=%f+%f*10^[%f(X-%f)]", lo(c), A, b, l);
        else
          std::snprintf(buf, sizeof buf, "Y=%f+%f(X-%f)^%f", lo(c), A, l, b);
        dc.TextOut(X(l), top[i] - h / 4 - 100, buf);
      }
    }
  }
  // 7. Crack growth of a laboratory series (column 0 the time, 1 the stress).
  int result = lastBottom - 1500;
  if (mode == 4 && columnCount > 1 && !plotted.empty()) {
    if (PsTimeHas(UpperAscii(names[0]), "TIME")) {
      const std::size_t li = plotted.size() - 1;
      const double* t = GetColumn(0);
      const double* sg = GetColumn(1);
      const double Pc = options.confiningPressure, n1 = options.corrosionN1, n = options.corrosionN,
                   R0 = options.rateT0;
      const int firstBottom = top[0] - h;
      auto Yc = [&](double v) {
        return int(firstBottom + (v - lo(plotted[li])) * h / (hi(plotted[li]) - lo(plotted[li])));
      };
      const int wpen = int((options.lineSize - 1) * 25);
      // The sign of the time axis start picks the model: from zero up, time runs towards a failure
      // time; below zero, time enters the formulas linearly.
      if (axisMin[0] >= 0) {
        // A failure time not after the axis start is replaced by the axis end and stored in the
        // options, so it stays changed after drawing.
        if (options.failureTime <= axisMin[0]) options.failureTime = float(axisMax[0]);
        const double Tc = options.initiationTime, Tf = options.failureTime;
        // Row r is the first at or after the initiation time, and its stress is the reference for
        // the stress ratios. If no row qualifies, the loop below does not run.
        int r = 0;
        while (r < rowCount && t[r] < Tc) ++r;
        std::vector<POINT> curve;
        for (int j = r; j < rowCount && t[j] < Tf && r < rowCount; ++j) {
          const double ratio = (sg[j] - Pc) / (sg[r] - Pc);
          // At initiation both logarithms are zero and y equals R0. With n = 30 and n1 = 14 the
          // last factor is -1, so halfway to failure, at constant stress, y has risen by about
          // 0.3. Stopping before Tf keeps that logarithm's argument positive.
          const double y = n1 * std::log10(ratio) + R0 +
                           (2 * n1 / (2 - n)) * std::log10(1 - (t[j] - Tc) / (Tf - Tc));
          if (std::isfinite(y)) curve.push_back({int(x0 + (t[j] - axisMin[0]) * sx), Yc(y)});
        }
        platform::PenSelect pen(dc,
                                platform::Pen(platform::PS_SOLID, wpen, platform::RGB(255, 0, 0)));
        if (curve.size() >= 2) dc.Polyline(curve.data(), int(curve.size()));
      } else {
        // Here the reference is the first row with a negative time.
        int r = 0;
        while (r < rowCount && !(t[r] < 0)) ++r;
        std::vector<POINT> red, blue;
        // Ends at the first row whose time has come down to the axis start.
        for (int j = r; j < rowCount && T[j] > tmin; ++j) {
          const double L = std::log10((sg[j] - Pc) / (sg[r] - Pc));
          // The two curves differ in the stress coefficient, n against n1, and in the time slope.
          // For n = 30 and n1 = 14 the slopes are about -0.14 for red and -1 for blue.
          const double yr = n * L + R0 + ((n + 2 - 2 * n1) / (2 - n)) * t[j];
          const double yb = n1 * L + R0 + (2 * n1 / (2 - n)) * t[j];
          if (std::isfinite(yr)) red.push_back({X(T[j]), Yc(yr)});
          if (std::isfinite(yb)) blue.push_back({X(T[j]), Yc(yb)});
        }
        {
          platform::PenSelect pen(
              dc, platform::Pen(platform::PS_SOLID, wpen, platform::RGB(255, 0, 0)));
          if (red.size() >= 2) dc.Polyline(red.data(), int(red.size()));
        }
        platform::PenSelect pen(dc,
                                platform::Pen(platform::PS_SOLID, wpen, platform::RGB(0, 0, 255)));
        if (blue.size() >= 2) dc.Polyline(blue.data(), int(blue.size()));
      }
      char buf[96];
      std::snprintf(buf, sizeof buf, "Stress corrosion index: n = %4.1f, n'=%4.1f", n, n1);
      dc.SetTextAlign(platform::TA_CENTER | platform::TA_BASELINE);
      dc.TextOut(x0 + w / 2, firstBottom - 2300, buf);
      result = firstBottom - 3800;
    }
  }
  // 9. The window statistics beneath.
  if (!windowList.empty())
    result = DrawStatisticPanels(dc, x0, lastBottom, w, statH, axisFlag) - 1500;
  // If window panels were drawn, their bottom has replaced any position set by the crack-growth
  // step.
  return result;
}

// The panels run against hColumn, which may differ from the column of the plot above. Returns the
// bottom of the lowest panel, or y0 when there are no rows or the horizontal range is unusable.
int QZ_PSdata::DrawStatisticPanels(DC& dc, int x0, int y0, int W, int d, int flags) {
  if (rowCount < 1) return y0;
  const int H = hColumn;
  if (H < 0 || H >= columnCount) return y0;
  const double hmin = axisMin[std::size_t(H)], hmax = axisMax[std::size_t(H)];
  if (!(hmax > hmin)) return y0;
  const double sx = W / (hmax - hmin);
  const double* hv = GetColumn(H);
  // The byte order is blue, green, red, so the three slots of a panel are black, blue and green.
  static const platform::COLORREF kColours[3] = {0, 0xff4444, 0xff00};
  int b = y0 - d - 500, p = 0;
  for (int k = 0; k < 24; ++k) {
    const QZ_StatItem& it = statItems[k];
    if (!it.on) continue;
    // A statistic without a value in any window is not drawn.
    bool any = false;
    for (const QZ_WindowStats& w : windowList) any = any || w.Has(k);
    if (!any) continue;
    // Ordinary statistics share a panel two by two, the dimensions of the
    // times (15-17) and of the hypocentres (18-20) three by three.
    const bool dims = k >= 15 && k <= 20;
    // With statistics 0, 1, 2 and 15 drawn, 0 and 1 share a panel, 2 opens the second and 15 the
    // third, since 15 and 18 start a new group. StatisticPanelCount repeats this rule and must
    // change with it.
    if (p > 0 && ((!dims && p >= 2) || (dims && (k == 15 || k == 18 || p > 2)))) {
      p = 0;
      b -= d + 500;
    }
    const double lo = it.min, hi = it.max;
    // A panel opened just above is not lost by this skip: p is still 0, so the next statistic
    // takes it.
    if (!(hi > lo)) continue;
    const double sy = d / (hi - lo);
    if (p == 0) DrawGridFrame(dc, x0, b, W, d, 5, 5);
    const platform::COLORREF col = kColours[p];
    {
      platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 10, col));
      platform::BrushSelect brush(dc, platform::Brush(col));
      std::vector<std::vector<POINT>> runs(1);
      int lastSegment = windowList.front().segment;
      for (const QZ_WindowStats& w : windowList) {
        // A window is placed at its middle row: rows 100 to 149 give row 124. The break below
        // relies on these positions rising along the list.
        const double x = hv[(w.first + w.last) / 2];
        if (x < hmin) continue;
        if (x > hmax) break;
        // Each run becomes its own polyline, so the curve does not join windows across a segment
        // boundary.
        if (w.segment != lastSegment) runs.emplace_back(), lastSegment = w.segment;
        if (!w.Has(k)) {
          // No value: the line is broken here.
          if (!runs.back().empty()) runs.emplace_back();
          continue;
        }
        double v = w.stats[k].b;
        // Statistic 1 is plotted as a logarithm, so its limits are in decades; the floor of 1e-10
        // keeps zero from becoming minus infinity.
        if (k == 1) v = std::log10(std::max(v, 1e-10));
        // Values beyond the limits are drawn on the panel's edge instead of being dropped.
        v = std::clamp(v, lo, hi);
        const int px = int(x0 + (x - hmin) * sx), py = int(b + (v - lo) * sy);
        dc.Ellipse(px - 50, py + 50, px + 50, py - 50);
        const double e = w.stats[k].sigmaB;
        if (e > 0) {
          dc.MoveTo(px, int(py - std::min(e * sy, double(d))));
          dc.LineTo(px, int(py + std::min(e * sy, double(d))));
        }
        // On the time axis a horizontal bar shows the stretch each window covers, cut at the axis
        // limits.
        if (H == timeColumn) {
          dc.MoveTo(int(x0 + (std::max(hv[w.first], hmin) - hmin) * sx), py);
          dc.LineTo(int(x0 + (std::min(hv[w.last], hmax) - hmin) * sx), py);
        }
        runs.back().push_back({px, py});
      }
      platform::PenSelect line(dc, platform::Pen(platform::PS_SOLID, 40, col));
      for (const auto& r : runs)
        if (r.size() >= 2) dc.Polyline(r.data(), int(r.size()));
    }
    {
      platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 10, 255));
      // An entry below 1 ends the list of segment starts, while one past the last row is merely
      // skipped.
      for (int s : segmentStarts) {
        if (s < 1) break;
        if (s >= rowCount) continue;
        const double x = hv[s];
        if (x > hmin && x < hmax) {
          const int px = int(x0 + (x - hmin) * sx);
          dc.MoveTo(px, b);
          dc.LineTo(px, b + d);
        }
      }
    }
    // The first statistic's axis is on the left, the second's on the right edge and the third's
    // 1500 units beyond it.
    const int ax = p == 0 ? x0 : (p == 1 ? x0 + W : x0 + W + 1500);
    const int side = p == 0 ? 1 : -1;
    if (k == 1 || k == 22) {
      DrawLogAxisY(dc, ax, b, d, side, int(std::floor(lo)), int(std::ceil(hi)), it.name);
    } else if (k == 17 || k == 20) {
      DrawAxisY(dc, ax, b, d, side, 0, float(hi - lo), 10, it.name, col);
    } else {
      DrawAxisY(dc, ax, b, d, side, float(lo), float(hi), 10, it.name, col);
    }
    ++p;
  }
  if (flags & 0xff) DrawColumnAxis(dc, x0, b, W, H);
  return b;
}

// Walks the statistics by the same rules as DrawStatisticPanels but draws nothing; PlotExtent
// turns the count into height.
int QZ_PSdata::StatisticPanelCount() const {
  int panels = 0, p = 0;
  for (int k = 0; k < 24; ++k) {
    if (!statItems[k].on || !(statItems[k].max > statItems[k].min)) continue;
    bool any = false;
    for (const QZ_WindowStats& w : windowList) any = any || w.Has(k);
    if (!any) continue;
    const bool dims = k >= 15 && k <= 20;
    if (p == 0 || (!dims && p >= 2) || (dims && (k == 15 || k == 18 || p > 2))) ++panels, p = 0;
    ++p;
  }
  return panels;
}

int QZ_PSdata::PlotExtent(int kind) const {
  const int h = options.plotSize.cy, H = options.pageSize.cy;
  if (kind != 32001 && kind != 32227) return H + 3500;
  const int tc = options.pointPlotHColumn;
  int plotted = 0;
  for (int c = 0; c < columnCount; ++c)
    if (c != tc && c < int(selectFlags.size()) && selectFlags[std::size_t(c)]) ++plotted;
  const int rows = options.plotFlag ? std::max(plotted, 1) : 1;
  // Three stacked columns and two statistic panels with h = 5000 need 3 * 6000 + 2 * 5500 + 3500 =
  // 32500 units.
  return rows * (h + 1000) + StatisticPanelCount() * (h + 500) + 3500;
}
