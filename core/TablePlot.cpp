/*
 * Draws a result table on a device context as curves over a shared X axis, profiles along a shared
 * Y axis, a colour map, a polar plot or a rose. Draw asks Choose for one of the first three, while
 * DrawPolar and DrawRose are entered directly. Column flags steer the drawing: plotXY bits 1, 2
 * and 4 mark X, Y and symbol-size columns, and plotStyle bits 1, 2, 4 and 8 ask for symbols,
 * lines, bars and error bars. Coordinates grow upward, so the lower edge is y minus the height and
 * header text goes further down by subtraction. Column display values are refreshed before their
 * limits are used for scaling.
 */
#include "core/TablePlot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "core/PaletteDraw.h"
#include "core/PlotHelpers.h"
#include "core/PolyPlot.h"
#include "core/TextReader.h"
#include "platform/DC.h"
#include "platform/StrFormat.h"

using namespace platform;

// Helpers of the table plots, in their own namespace so that the core
// library stays unity-build clean.
namespace tableplot {

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The axis helpers also search this text for "log", "deg" and "time", so a word in either the name
// or the unit can change the kind of axis.
std::string AxisTitle(const QZ_Var1D& v) { return v.name + ", " + v.unit; }

std::string WithoutLog(std::string s) {
  const std::size_t at = s.find("log");
  if (at != std::string::npos) s.erase(at, 3);
  return s;
}

// Display values of a column (value x scale, log10 in log mode).
const std::vector<double>& Display(QZ_Var1D& v) {
  v.UpdateDisplay(false, false);
  return v.display;
}

// The smaller of the declared count and the values present, so that loops over it cannot index
// past the display array.
int Rows(QZ_Var1D& v) { return std::min<int>(v.count, int(Display(v).size())); }

// Text after a key in a line, read as a float (missing: def).
float After(const std::string& line, const char* key, float def) {
  return GetKeyFloat(line.c_str(), key, def);
}

// The horizontal axis of curves and colour maps: calendar, logarithmic or
// linear by its title and log mode.
void XAxis(QZ_MultiVarObj& t, DC& dc, int x, int y, int length, int side, QZ_Var1D& v) {
  std::string title = AxisTitle(v);
  // Eight parts suit angles: 0 to 360 degrees gives steps of 45 where ten parts would give 36.
  const int divisions = Contains(title, "deg") ? 8 : 10;
  const float lo = float(v.displayMin), hi = float(v.displayMax);
  // The start-time line is looked for in the slot just after the counted headers, so it is not
  // printed among them. The clamp keeps the index valid when the slots are full.
  const int slot = std::clamp(t.headerCount, 0, QZ_MultiVarObj::kHeaderSlots - 1);
  const std::string& timeLine = t.header[std::size_t(slot)];
  if ((Contains(title, "Time") || Contains(title, "time")) && Contains(timeLine, "START_TIME") &&
      timeLine.size() > 12) {
    // The date text begins at character 12, after the 10 letters of START_TIME and two more; the
    // size test above guarantees that something is there.
    QZ_DateTime dt;
    ParseDateTime(timeLine.c_str() + 12, dt, 0);
    const double start = JulianDayOfDateTime(dt, 0);
    // The axis start is a Julian day, so offsets have to be in days. A unit factor of 3600 gives f
    // = 1/24, and a lower limit of 12 then begins the axis half a day after the start time.
    const double f = ParseUnitFactor(title) / 86400.0;
    DrawTimeAxis(dc, x, y, length, 0, side, start + lo * f, (double(hi) - lo) * f, title.c_str());
  } else if (Contains(title, "log") || v.logMode == 1) {
    // Log axes are labelled in whole decades, so the limits are rounded to the nearest integer:
    // -1.6 becomes -2 and 1.4 becomes 1. The word "log" is dropped from the title.
    title = WithoutLog(title);
    DrawLogAxisX(dc, x, y, length, side, int(std::floor(lo + 0.5)), int(std::floor(hi + 0.5)),
                 title.c_str());
  } else {
    DrawAxisX(dc, x, y, length, side, lo, hi, divisions, title.c_str(), dc.GetTextColor());
  }
}

void YAxis(DC& dc, int x, int y, int length, int side, QZ_Var1D& v) {
  const std::string title = AxisTitle(v);
  if (Contains(title, "log") || v.logMode == 1)
    DrawLogAxisY(dc, x, y, length, side, int(std::floor(v.displayMin + 0.5)),
                 int(std::floor(v.displayMax + 0.5)), WithoutLog(title).c_str());
  else
    DrawAxisY(dc, x, y, length, side, float(v.displayMin), float(v.displayMax), 10, title.c_str(),
              dc.GetTextColor());
}

// A header that holds line breaks (a fitted model's description) takes a
// line for each part, so that no part is written over the next header.
void HeaderLines(QZ_MultiVarObj& t, DC& dc, int x, int y, int step) {
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  // headerCount is clamped to the slots available, so a count out of range cannot index past the
  // header array.
  const int n = std::clamp(t.headerCount, 0, QZ_MultiVarObj::kHeaderSlots);
  // Counts printed lines across the headers, not header slots, so a header of three parts pushes
  // the following one down by three steps.
  int line = 0;
  for (int i = 0; i < n; ++i) {
    const std::string& h = t.header[std::size_t(i)];
    std::size_t from = 0;
    for (;;) {
      const std::size_t nl = h.find('\n', from);
      std::string part = h.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
      // Text with Windows line ends leaves a carriage return before each break, which must not be
      // printed.
      if (!part.empty() && part.back() == '\r') part.pop_back();
      // A break that ends the text opens no line of its own.
      if (nl == std::string::npos && from > 0 && part.empty()) break;
      dc.TextOut(x, y - step * line, part);
      ++line;
      if (nl == std::string::npos) break;
      from = nl + 1;
    }
  }
}

int SizeColumn(QZ_MultiVarObj& t) {
  for (int c = 0; c < t.columnCount; ++c)
    if (t.vars[std::size_t(c)].plotXY & 4) return c;
  return -1;
}

// Both following columns must exist, but just the name of the first is tested: containing "mi"
// marks the pair as lower and upper bounds.
bool NextIsMinMax(QZ_MultiVarObj& t, int c) {
  return c + 2 < t.columnCount && Contains(t.vars[std::size_t(c + 1)].name, "mi");
}

// The fitted sine of the last header line, when a "Fitting" line is about
// the X column: a, b, c of y = a sin(x + b) + c.
bool SineFit(QZ_MultiVarObj& t, int xColumn, float& a, float& b, float& c, int* line = nullptr) {
  const int n = std::clamp(t.headerCount, 0, QZ_MultiVarObj::kHeaderSlots);
  if (n < 2) return false;
  const std::string& last = t.header[std::size_t(n - 1)];
  // The last header line names the fitted X column and carries the coefficients, so a fit made for
  // another column is not drawn here. A line such as "iX=0 y=2 sin(x +30) +5" gives a = 2, b = 30,
  // c = 5. The outputs are set just when the result is true.
  if (GetKeyInt(last.c_str(), "iX=", -1) != xColumn) return false;
  for (int i = 1; i < n; ++i) {
    const std::string& h = t.header[std::size_t(i)];
    if (!Contains(h, "Fitting") || !Contains(h, "sin(x")) continue;
    a = After(last, "y=", 0);
    b = After(last, "x +", 0);
    c = After(last, ") +", 0);
    if (line) *line = i;
    return true;
  }
  return false;
}

void SymbolAt(DC& dc, int px, int py, int r) { dc.Ellipse(px - r, py - r, px + r, py + r); }

// Iso-lines of the size column, measured from 0: ten levels, each joining the
// points where every drawn curve reaches that size.
void IsoLines(DC& dc, const std::vector<std::vector<POINT>>& drawn,
              const std::vector<double>& sizes, double sizeMin, double sizeMax) {
  if (drawn.empty() || sizes.empty()) return;
  for (int level = 1; level <= 10; ++level) {
    // Levels are tenths of the size range: a range of 0 to 5 gives 0.5, 1.0 and so on up to 5.
    const double at = level * (sizeMax - sizeMin) / 10;
    int r = -1;
    // Begins at row 1 because the position is interpolated between row r - 1 and row r. Sizes 2
    // and 4 around a level of 3 give f = 0.5, the midpoint of each curve's segment.
    for (int i = 1; i < int(sizes.size()); ++i)
      if (sizes[std::size_t(i)] >= at) {
        r = i;
        break;
      }
    if (r < 1) continue;
    const double d = sizes[std::size_t(r)] - sizes[std::size_t(r - 1)];
    // Two equal sizes would divide by zero; the earlier row is used then.
    const double f = d != 0 ? (at - sizes[std::size_t(r - 1)]) / d : 0;
    QZ_PolyPlot pp;
    for (const auto& pts : drawn) {
      // A curve with too few rows has no segment here and is left out of this line.
      if (r >= int(pts.size())) continue;
      const POINT a = pts[std::size_t(r - 1)], b = pts[std::size_t(r)];
      pp.AddPoint(int(a.x + f * (b.x - a.x)), int(a.y + f * (b.y - a.y)));
    }
    pp.Draw(dc, PS_SOLID, 30, RGB(0, 0, 0), true, false);
  }
}

}  // namespace tableplot

// ---------------------------------------------------------------------------

QZ_TablePlot::Kind QZ_TablePlot::Choose(QZ_MultiVarObj& t) {
  if (t.columnCount <= 0 || t.vars.size() < std::size_t(t.columnCount)) return kNothing;
  for (int c = 0; c < t.columnCount; ++c) {
    const QZ_Var1D& v = t.vars[std::size_t(c)];
    // Scaling divides by the range, so one plotted column without any extent rules out the whole
    // plot. Columns with flag 0 are not tested.
    if (v.plotXY != 0 && std::fabs(v.vmax - v.vmin) < 1e-20) return kNothing;
  }
  // A colour map has one column for each position plus column 0 with the Y values: 20 positions
  // need 21 columns.
  if (t.columnCount == t.positionVar.count + 1 && t.positionVar.plotStyle > 1) return kColourMap;
  int xs = 0, ys = 0;
  for (int c = 0; c < t.columnCount; ++c) {
    xs += (t.vars[std::size_t(c)].plotXY & 1) != 0;
    ys += (t.vars[std::size_t(c)].plotXY & 2) != 0;
  }
  if (xs == 0 && ys == 0) return kNothing;
  // One X column with three Y columns gives curves, three X with one Y gives profiles, and an even
  // split of two and two also gives profiles.
  if (xs == 1 || xs < ys) return kCurves;
  return kProfiles;
}

void QZ_TablePlot::Draw(QZ_MultiVarObj& t, DC& dc, int x, int y, int width, int height, int flag) {
  switch (Choose(t)) {
    case kColourMap: DrawColourMap(t, dc, x, y, width, height, flag); break;
    case kCurves: DrawCurves(t, dc, x, y, width, height, flag); break;
    case kProfiles: DrawProfiles(t, dc, x, y, width, height, flag); break;
    default: break;
  }
}

// Walks the columns from left to right and draws each Y column against the X column most recently
// met. Every curve is stretched to its own range, so heights of different curves are not
// comparable without their axes. The nonzero flag adds a second X axis along the lower edge.
void QZ_TablePlot::DrawCurves(QZ_MultiVarObj& t, DC& dc, int x, int y, int width, int height,
                              int flag) {
  using namespace tableplot;
  const int first = t.FindXColumn();
  if (first < 0) return;
  QZ_Var1D& xv0 = t.vars[std::size_t(first)];
  if (Rows(xv0) < 2) return;
  const COLORREF oldText = dc.GetTextColor();
  XAxis(t, dc, x, y, width, 1, xv0);
  if (flag) XAxis(t, dc, x, y - height, width, -1, xv0);

  const int bottom = y - height;
  const int size = SizeColumn(t);
  std::vector<double> sizes;
  double sizeMin = 0, sizeMax = 1;
  if (size >= 0) {
    QZ_Var1D& sv = t.vars[std::size_t(size)];
    // Sizes are copied as raw column values, since they are compared with vmin and vmax, which are
    // raw limits as well. A negative count gives an empty list.
    sizes.assign(t.Column(size), t.Column(size) + std::max(0, std::min(sv.count, t.rowCapacity)));
    sizeMin = sv.vmin;
    sizeMax = sv.vmax;
  }
  // Symbols of tables with 500 rows or more get pen width 0, so that dense points stay
  // distinguishable.
  const int thinPen = xv0.count < 500 ? 25 : 0;
  std::vector<std::vector<POINT>> drawn;  // every curve's point per row, for the iso-lines
  // xc is the X column in force and k numbers the curves really drawn; skipped columns do not use
  // up a colour or an axis.
  int xc = first, k = 0;
  double firstYMin = 0, firstScale = 0;
  for (int c = 0; c < t.columnCount; ++c) {
    QZ_Var1D& v = t.vars[std::size_t(c)];
    if (c == xc) continue;
    if (v.plotXY & 2) {
      QZ_Var1D& xv = t.vars[std::size_t(xc)];
      const std::vector<double>& xd = Display(xv);
      const std::vector<double>& yd = Display(v);
      const double xmin = xv.displayMin, xmax = xv.displayMax;
      const double ymin = v.displayMin, ymax = v.displayMax;
      // Equal limits would make the scales below divide by zero.
      if (xmax == xmin || ymax == ymin) continue;
      // Scales are drawing units per display unit: a width of 10000 over a range of 50 gives 200.
      const double sx = width / (xmax - xmin), sy = height / (ymax - ymin);
      const COLORREF colour = QZ_Math::CurveColor(k);
      // The first curve's lower limit and scale are kept because the fitted sine is drawn after
      // the loop in those terms.
      if (k == 0) {
        firstYMin = ymin;
        firstScale = sy;
      }
      dc.SetTextColor(colour);
      if (k == 0)
        YAxis(dc, x, bottom, height, 1, v);
      else if (k == 1)
        YAxis(dc, x + width, bottom, height, -1, v);
      else if (k < 19) {
        // Curves from the third on have no axis; their title and range are listed right of the
        // plot, 500 units apart, beginning at y for k = 2. The list stops after k = 18.
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        dc.TextOut(x + width + 2300, y - 500 * (k - 2),
                   StrFormat("%s, %6.2f %6.2f)", AxisTitle(v).c_str(), v.vmin, v.vmax));
      }
      // The shortest of the X column, the Y display values and the Y count limits the rows, so
      // both arrays can be indexed with i.
      const int n = std::min<int>({Rows(xv), int(yd.size()), std::max(0, v.count)});
      auto P = [&](int i, double val) {
        // Values below the axis are raised to its lower limit and so lie on the bottom edge.
        // Values above the upper limit are not clamped.
        return POINT{int(x + (xd[std::size_t(i)] - xmin) * sx),
                     int(bottom + (std::max(val, ymin) - ymin) * sy)};
      };
      // A row is drawn when it passes the table's own row ranges and, with a size column, when its
      // size lies within that column's limits.
      auto keep = [&](int i) {
        if (!t.IsRowInRanges(i)) return false;
        if (size >= 0 && i < int(sizes.size()) &&
            (sizes[std::size_t(i)] < sizeMin || sizes[std::size_t(i)] > sizeMax))
          return false;
        return true;
      };
      std::vector<POINT> pts(static_cast<std::size_t>(std::max(n, 0)));
      // Points are computed for filtered rows too, because the index into pts must remain the row
      // number for the symbol loops and for IsoLines.
      for (int i = 0; i < n; ++i) pts[std::size_t(i)] = P(i, yd[std::size_t(i)]);
      // Bit 8 makes the column an error-bar column, which is then not drawn as a line, symbols or
      // bars.
      if (v.plotStyle & 8) {
        // Error bars: the two following columns bound them, or this column
        // holds half-widths around the one before.
        PenSelect pen(dc, Pen(PS_SOLID, v.penWidth, colour));
        if (NextIsMinMax(t, c)) {
          const std::vector<double>& lo = Display(t.vars[std::size_t(c + 1)]);
          const std::vector<double>& hi = Display(t.vars[std::size_t(c + 2)]);
          for (int i = 0; i < n && i < int(lo.size()) && i < int(hi.size()); ++i) {
            if (!keep(i)) continue;
            const POINT a = P(i, lo[std::size_t(i)]), b = P(i, hi[std::size_t(i)]);
            dc.MoveTo(a.x, a.y);
            dc.LineTo(b.x, b.y);
          }
        } else if (c > 0) {
          QZ_Var1D& pv = t.vars[std::size_t(c - 1)];
          // Half-widths apply to the preceding column, so that column's limits and scale place
          // them: a value of 10 with a half-width of 2 gives a bar from 8 to 12 on the preceding
          // curve's axis.
          const std::vector<double>& pd = Display(pv);
          const double py0 = pv.displayMin, psy = pv.displayMax != pv.displayMin
                                                      ? height / (pv.displayMax - pv.displayMin)
                                                      : 0;
          for (int i = 0; i < n && i < int(pd.size()); ++i) {
            if (!keep(i)) continue;
            const int px = int(x + (xd[std::size_t(i)] - xmin) * sx);
            const double c0 = pd[std::size_t(i)] - yd[std::size_t(i)],
                         c1 = pd[std::size_t(i)] + yd[std::size_t(i)];
            dc.MoveTo(px, int(bottom + (std::max(c0, py0) - py0) * psy));
            dc.LineTo(px, int(bottom + (std::max(c1, py0) - py0) * psy));
          }
        }
      } else {
        if (v.plotStyle & 2) {
          QZ_PolyPlot pp;
          POINT last{};
          bool have = false;
          for (int i = 0; i < n; ++i) {
            if (!keep(i)) continue;
            const POINT p = pts[std::size_t(i)];
            // Points less than 100 units from the last one kept, in both directions, are dropped.
            // This thins dense curves without losing steep parts, since a large step in either
            // direction keeps the point.
            if (have && std::abs(p.x - last.x) < 100 && std::abs(p.y - last.y) < 100) continue;
            pp.AppendPoint(p);
            last = p;
            have = true;
          }
          pp.Draw(dc, PS_SOLID, v.penWidth, colour, true, false);
        }
        if (v.plotStyle & 1) {
          const bool filled = Contains(v.name, "cir");
          PenSelect pen(dc, Pen(PS_SOLID, thinPen, colour));
          BrushSelect brush(dc, Brush::Hollow());
          for (int i = 0; i < n; ++i) {
            if (!keep(i)) continue;
            int r = int(t.symbolSize);
            if (size >= 0 && i < int(sizes.size()))
              r = int((sizes[std::size_t(i)] - sizeMin) * t.symbolSize);
            // Columns with "cir" in their name are filled from the palette by row number, so the
            // colour shows the order of the rows and not their value.
            if (filled && t.GetPalette()) {
              BrushSelect fill(dc, Brush(t.GetPalette()->ValueToColor(i, 1)));
              SymbolAt(dc, pts[std::size_t(i)].x, pts[std::size_t(i)].y, r);
            } else {
              SymbolAt(dc, pts[std::size_t(i)].x, pts[std::size_t(i)].y, r);
            }
          }
        }
        if (v.plotStyle & 4) {
          PenSelect pen(dc, Pen(PS_SOLID, 0, colour));
          BrushSelect brush(dc, Brush(colour));
          for (int i = 0; i < n; ++i) {
            if (!keep(i)) continue;
            const int px = pts[std::size_t(i)].x;
            // Bars reach halfway to their neighbours; an end row has one neighbour, whose spacing
            // serves for both sides. X values 0, 10 and 30 give bars from -5 to 5, 5 to 20 and 20
            // to 40.
            const double own = n > 1 ? (i + 1 < n ? xd[std::size_t(i + 1)] - xd[std::size_t(i)]
                                                  : xd[std::size_t(i)] - xd[std::size_t(i - 1)])
                                     : 0;
            const double l = i > 0 ? (xd[std::size_t(i - 1)] + xd[std::size_t(i)]) / 2
                                   : xd[std::size_t(i)] - own / 2;
            const double r = i + 1 < n ? (xd[std::size_t(i)] + xd[std::size_t(i + 1)]) / 2
                                       : xd[std::size_t(i)] + own / 2;
            const int lx = int(x + (l - xmin) * sx), rx = int(x + (r - xmin) * sx);
            // Tests the bar's own X position, not its edges, so a bar near the border is kept
            // although it may stick out of the plot.
            if (px < x || px > x + width) continue;
            dc.Rectangle(lx, pts[std::size_t(i)].y, rx, bottom);
          }
        }
      }
      // Horizontal error bars of the first curve from the X column's bounds.
      if (k == 0 && (xv.plotStyle & 8) && NextIsMinMax(t, xc)) {
        // Drawn along with the first curve alone, since the bars take their heights from that
        // curve's points.
        const std::vector<double>& lo = Display(t.vars[std::size_t(xc + 1)]);
        const std::vector<double>& hi = Display(t.vars[std::size_t(xc + 2)]);
        PenSelect pen(dc, Pen(PS_SOLID, v.penWidth, colour));
        for (int i = 0; i < n && i < int(lo.size()) && i < int(hi.size()); ++i) {
          if (!keep(i)) continue;
          dc.MoveTo(int(x + (lo[std::size_t(i)] - xmin) * sx), pts[std::size_t(i)].y);
          dc.LineTo(int(x + (hi[std::size_t(i)] - xmin) * sx), pts[std::size_t(i)].y);
        }
      }
      // Stored for curves of every style, error-bar columns included, and k is raised last so that
      // the tests for k == 0 above hold for the whole first curve.
      drawn.push_back(pts);
      ++k;
    }
    if ((v.plotXY & 1) && c != first) xc = c;  // the X column of the columns after it
  }
  // Has to wait until the loop is done, because each iso-line runs across all the curves.
  if (size >= 0) IsoLines(dc, drawn, sizes, sizeMin, sizeMax);
  // Fitted sine over the X axis range, in the first curve's scale.
  float a, b, c;
  // A fit is drawn when at least one curve was, as it borrows the first curve's scale.
  if (k > 0 && firstScale != 0 && SineFit(t, first, a, b, c)) {
    const double xmin = xv0.displayMin, xmax = xv0.displayMax;
    const double sx = width / (xmax - xmin);
    QZ_PolyPlot pp;
    for (int i = 0; i <= 180; ++i) {
      const double xx = xmin + i * (xmax - xmin) / 180;
      // X and the phase b are in degrees: with a = 2, b = 30, c = 5 the value at x = 60 is 2
      // sin(90) + 5 = 7.
      const double yy = a * std::sin((xx + b) * M_PI / 180) + c;
      pp.AddPoint(int(x + (xx - xmin) * sx), int(bottom + (yy - firstYMin) * firstScale));
    }
    pp.Draw(dc, PS_SOLID, 30, QZ_Math::CurveColor(k - 1), true, false);
  }
  // Limits that sum to 0, such as -5 and 5, mark an axis symmetric about zero, which gets a
  // vertical line there.
  if (xv0.vmin + xv0.vmax == 0) {
    const int zx = int(x + (0 - xv0.displayMin) * width / (xv0.displayMax - xv0.displayMin));
    PenSelect pen(dc, Pen(PS_SOLID, 0, RGB(0, 0, 0)));
    dc.MoveTo(zx, bottom);
    dc.LineTo(zx, y);
  }
  // The axes and legends changed the text colour per curve; the caller's colour is put back before
  // the headers are written.
  dc.SetTextColor(oldText);
  HeaderLines(t, dc, x, bottom - 1800, 750);
}

// The transposed form of DrawCurves: the Y column is shared and each X column has its own
// horizontal scale. The trailing flag is accepted for the common signature and not used.
void QZ_TablePlot::DrawProfiles(QZ_MultiVarObj& t, DC& dc, int x, int y, int width, int height,
                                int) {
  using namespace tableplot;
  const int firstY = t.FindYColumn();
  if (firstY < 0) return;
  QZ_Var1D& yv0 = t.vars[std::size_t(firstY)];
  if (Rows(yv0) < 2) return;
  // The lower edge is raised by 500 and the height cut by the same amount, so the top stays at y.
  const int bottom = y - height + 500, h = height - 500;
  const COLORREF oldText = dc.GetTextColor();
  dc.SetTextColor(RGB(0, 0, 0));
  YAxis(dc, x, bottom, h, 1, yv0);
  YAxis(dc, x + width, bottom, h, -1, yv0);
  const int size = SizeColumn(t);
  std::vector<double> sizes;
  double sizeMin = 0, sizeMax = 1;
  if (size >= 0) {
    QZ_Var1D& sv = t.vars[std::size_t(size)];
    sizes.assign(t.Column(size), t.Column(size) + std::max(0, std::min(sv.count, t.rowCapacity)));
    sizeMin = sv.vmin;
    sizeMax = sv.vmax;
  }
  // legendY moves down with each legend line and lowest records how far the text reaches, so that
  // the headers can be placed beneath it.
  int yc = firstY, k = 0, lowest = bottom, legendY = bottom - 1500;
  std::vector<std::vector<POINT>> drawn;
  for (int c = 0; c < t.columnCount; ++c) {
    QZ_Var1D& v = t.vars[std::size_t(c)];
    if (c == yc) continue;
    if (v.plotXY & 1) {
      // k counts from 1 here, unlike in DrawCurves, hence k - 1 in the colour lookup.
      ++k;
      QZ_Var1D& yvar = t.vars[std::size_t(yc)];
      const std::vector<double>& yd = Display(yvar);
      const std::vector<double>& xd = Display(v);
      const double ymin = yvar.displayMin, ymax = yvar.displayMax;
      const double xmin = v.displayMin, xmax = v.displayMax;
      if (ymax == ymin || xmax == xmin) continue;
      const double sx = width / (xmax - xmin), sy = h / (ymax - ymin);
      const COLORREF colour = QZ_Math::CurveColor(k - 1);
      dc.SetTextColor(colour);
      // The first profile gets the axis below, the second the one above, and later ones a centred
      // legend line under the plot.
      if (k == 1) {
        XAxis(t, dc, x, bottom, width, -1, v);
        lowest = bottom - 1500;
      } else if (k == 2) {
        XAxis(t, dc, x, y, width, 1, v);
      } else {
        dc.SetTextAlign(TA_TOP | TA_CENTER);
        dc.TextOut(x + width / 2, legendY,
                   StrFormat("%s, %6.2f %6.2f)", AxisTitle(v).c_str(), v.vmin, v.vmax));
        legendY -= 500;
        lowest = std::min(lowest, legendY);
      }
      const int n = std::min<int>({Rows(yvar), int(xd.size()), std::max(0, v.count)});
      auto keep = [&](int i) {
        // Rows outside the Y axis are rejected here, as the point function below clamps X alone.
        if (yd[std::size_t(i)] < ymin || yd[std::size_t(i)] > ymax) return false;
        if (!t.IsRowInRanges(i)) return false;
        if (size >= 0 && i < int(sizes.size()) &&
            (sizes[std::size_t(i)] < sizeMin || sizes[std::size_t(i)] > sizeMax))
          return false;
        return true;
      };
      auto P = [&](int i, double val) {
        // Values beyond the right limit are held at the edge; those below the left limit are not
        // clamped.
        return POINT{int(x + (std::min(val, xmax) - xmin) * sx),
                     int(bottom + (yd[std::size_t(i)] - ymin) * sy)};
      };
      std::vector<POINT> pts(static_cast<std::size_t>(std::max(n, 0)));
      for (int i = 0; i < n; ++i) pts[std::size_t(i)] = P(i, xd[std::size_t(i)]);
      if (v.plotStyle & 8) {
        PenSelect pen(dc, Pen(PS_SOLID, 30, colour));
        if (NextIsMinMax(t, c)) {
          const std::vector<double>& lo = Display(t.vars[std::size_t(c + 1)]);
          const std::vector<double>& hi = Display(t.vars[std::size_t(c + 2)]);
          for (int i = 0; i < n && i < int(lo.size()) && i < int(hi.size()); ++i) {
            if (!keep(i)) continue;
            const POINT a = P(i, lo[std::size_t(i)]), b = P(i, hi[std::size_t(i)]);
            dc.MoveTo(a.x, a.y);
            dc.LineTo(b.x, b.y);
          }
        } else if (c > 0) {
          const std::vector<double>& pd = Display(t.vars[std::size_t(c - 1)]);
          for (int i = 0; i < n && i < int(pd.size()); ++i) {
            if (!keep(i)) continue;
            const POINT a = P(i, pd[std::size_t(i)] - xd[std::size_t(i)]);
            const POINT b = P(i, pd[std::size_t(i)] + xd[std::size_t(i)]);
            dc.MoveTo(a.x, a.y);
            dc.LineTo(b.x, b.y);
          }
        }
      } else {
        if (v.plotStyle & 2) {
          QZ_PolyPlot pp;
          // Filtered rows are passed over without breaking the line, so their neighbours are
          // joined directly.
          for (int i = 0; i < n; ++i)
            if (keep(i)) pp.AppendPoint(pts[std::size_t(i)]);
          pp.Draw(dc, PS_SOLID, v.penWidth, colour, true, false);
        }
        if (v.plotStyle & 1) {
          PenSelect pen(dc, Pen(PS_SOLID, 30, colour));
          BrushSelect brush(dc, Brush::Hollow());
          for (int i = 0; i < n; ++i) {
            if (!keep(i)) continue;
            int r = int(t.symbolSize);
            if (size >= 0 && i < int(sizes.size()))
              r = int((sizes[std::size_t(i)] - sizeMin) * t.symbolSize);
            SymbolAt(dc, pts[std::size_t(i)].x, pts[std::size_t(i)].y, r);
          }
        }
        if (v.plotStyle & 4) {
          PenSelect pen(dc, Pen(PS_SOLID, 0, colour));
          BrushSelect brush(dc, Brush(colour));
          for (int i = 0; i < n; ++i) {
            if (!keep(i)) continue;
            // Horizontal bars start at the left edge and meet halfway between rows, with the end
            // bars reaching the ends of the axis. Y values 0, 10 and 30 on an axis from 0 to 40
            // give bars over 0 to 5, 5 to 20 and 20 to 40.
            const double lo = i > 0 ? (yd[std::size_t(i - 1)] + yd[std::size_t(i)]) / 2 : ymin;
            const double hi = i + 1 < n ? (yd[std::size_t(i)] + yd[std::size_t(i + 1)]) / 2 : ymax;
            dc.Rectangle(x, int(bottom + (lo - ymin) * sy), pts[std::size_t(i)].x,
                         int(bottom + (hi - ymin) * sy));
          }
        }
      }
      drawn.push_back(pts);
    }
    if ((v.plotXY & 2) && c != firstY) yc = c;
  }
  if (yv0.displayMin + yv0.displayMax == 0) {
    PenSelect pen(dc, Pen(PS_SOLID, 0, RGB(0, 0, 0)));
    // With limits symmetric about zero, the zero line lies at exactly half the height.
    dc.MoveTo(x, bottom + h / 2);
    dc.LineTo(x + width, bottom + h / 2);
  }
  if (size >= 0) IsoLines(dc, drawn, sizes, sizeMin, sizeMax);
  dc.SetTextColor(oldText);
  HeaderLines(t, dc, x, lowest - 500, 500);
}

// Column 0 holds the Y nodes, positionVar the X nodes, and column j + 1 the cell values at X node
// j.
void QZ_TablePlot::DrawColourMap(QZ_MultiVarObj& t, DC& dc, int x, int y, int width, int height,
                                 int flag) {
  using namespace tableplot;
  QZ_Pal1C* pal = t.GetPalette();
  if (!pal || t.columnCount < 3) return;
  QZ_Var1D& c1 = t.vars[1];
  Display(c1);
  // One colour range serves the whole map, and it is taken from column 1. The column is refreshed
  // first so that its display limits are current.
  pal->SetValueRange(c1.displayMin, c1.displayMax);
  pal->noValue = c1.displayFloor;
  const int slot = std::clamp(t.headerCount, 0, QZ_MultiVarObj::kHeaderSlots - 1);
  // The palette's title sits in the slot after the counted headers, the same slot in which XAxis
  // looks for a start time.
  pal->SetName(t.header[std::size_t(slot)]);

  QZ_Var1D& xs = t.positionVar;
  QZ_Var1D& ys = t.vars[0];
  const std::vector<double>& xd = Display(xs);
  const std::vector<double>& yd = Display(ys);
  const int m = std::min<int>({t.columnCount - 1, xs.count, int(xd.size())});
  const int rows = std::min<int>(ys.count, int(yd.size()));
  // A grid needs at least two nodes in each direction.
  if (m < 2 || rows < 2) return;
  const double xr = xs.displayMax - xs.displayMin, yr = ys.displayMax - ys.displayMin;
  if (xr == 0 || yr == 0) return;
  const bool stereo = Contains(t.header[0], "stereoplot");
  // A stereoplot is drawn in a square of the shorter side, so that its outline is a circle.
  const int side = std::min(width, height);
  const int w = stereo ? side : width, h = stereo ? side : height;
  // Cell values of columns 1..m, one array per x node.
  std::vector<double*> values(static_cast<std::size_t>(m));
  for (int j = 0; j < m; ++j) {
    QZ_Var1D& v = t.vars[std::size_t(j + 1)];
    Display(v);
    // The grid is read to the same depth in each column, so a column that is too short cancels the
    // drawing.
    if (int(v.display.size()) < rows) return;
    // These pointers refer into the columns' display arrays; refreshing a column's display before
    // the image is drawn could leave them dangling.
    values[std::size_t(j)] = v.display.data();
  }
  DrawNodeGridImage(dc, x, y, w / xr, h / yr, *pal, xd.data(), m, yd.data(), rows, xs.displayMin,
                    xs.displayMax, ys.displayMin, ys.displayMax, values.data(), m, rows,
                    t.imageRefinement);
  if (stereo) {
    PenSelect pen(dc, Pen(PS_SOLID, 20, RGB(0, 0, 0)));
    BrushSelect brush(dc, Brush::Hollow());
    // For a stereoplot an outline and a cross through the centre take the place of the axes.
    dc.Ellipse(x, y, x + side, y - side);
    dc.MoveTo(x, y - side / 2);
    dc.LineTo(x + side, y - side / 2);
    dc.MoveTo(x + side / 2, y);
    dc.LineTo(x + side / 2, y - side);
    pal->DrawVerticalBar(dc, x + side + 1000, y, side, 500, 1);
  } else {
    if (flag) XAxis(t, dc, x, y - h - 250, w, -1, xs);
    XAxis(t, dc, x, y + 250, w, 1, xs);
    DrawAxisY(dc, x - 250, y - h, h, 1, float(ys.displayMin), float(ys.displayMax), 10,
              AxisTitle(ys).c_str(), 0);
    DrawAxisY(dc, x + w + 500, y - h, h, -1, float(ys.displayMin), float(ys.displayMax), 10,
              AxisTitle(ys).c_str(), 0);
    pal->DrawVerticalBar(dc, x + w + 2000, y, h, 500, 1);
  }
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  const int n = std::clamp(t.headerCount, 0, QZ_MultiVarObj::kHeaderSlots);
  for (int i = 0; i < n; ++i) dc.TextOut(x, y - 2000 - 600 * i, t.header[std::size_t(i)]);
}

namespace tableplot {

struct Circle {
  int cx, cy;
  // Converts radius and angle to a point, with the angle in radians from the right,
  // counterclockwise because Y grows upward: radius 100 at pi/2 lies 100 above the centre.
  POINT At(double r, double a) const {
    return {int(cx + r * std::cos(a)), int(cy + r * std::sin(a))};
  }
};

void Frame(DC& dc, const Circle& o, int rings, double ringStep) {
  BrushSelect brush(dc, Brush::Hollow());
  PenSelect pen(dc, Pen(PS_SOLID, 10, RGB(64, 64, 64)));
  // The cross extends 500 units past the outer ring, whose radius is 5000 with the ring counts and
  // steps used by both callers.
  dc.MoveTo(o.cx - 5500, o.cy);
  dc.LineTo(o.cx + 5500, o.cy);
  dc.MoveTo(o.cx, o.cy - 5500);
  dc.LineTo(o.cx, o.cy + 5500);
  for (int k = 1; k <= rings; ++k) {
    const int r = int(ringStep * k);
    dc.Ellipse(o.cx - r, o.cy - r, o.cx + r, o.cy + r);
  }
}

// Angle of row i in radians, by the angle column's unit and name.
std::vector<double> Angles(QZ_MultiVarObj& t, int ac) {
  QZ_Var1D& av = t.vars[std::size_t(ac)];
  const double* col = t.Column(ac);
  const int n = std::max(0, std::min(av.count, t.rowCapacity));
  std::vector<double> a(col, col + n);
  // "eg" matches both "deg" and "Deg".
  const bool degrees = Contains(av.unit, "eg");
  const bool azimuth = Contains(av.name, "Az") || Contains(av.name, "az");
  for (double& v : a) {
    if (degrees) v *= M_PI / 180;
    // Turns a clockwise angle from north into a counterclockwise one from the right: azimuth 0
    // points up and azimuth 90 degrees gives 0. It must follow the conversion to radians, since
    // pi/2 is in radians.
    if (azimuth) v = M_PI / 2 - v;
  }
  return a;
}

bool UsableForCircle(QZ_MultiVarObj& t, int& ac) {
  if (t.columnCount <= 0 || t.vars.size() < std::size_t(t.columnCount)) return false;
  for (int c = 0; c < t.columnCount; ++c) {
    const QZ_Var1D& v = t.vars[std::size_t(c)];
    // The same test as in Choose, needed again because the circular plots do not pass through it.
    if (v.plotXY != 0 && std::fabs(v.vmax - v.vmin) < 1e-20) return false;
  }
  // ac is meaningful to the caller just when the result is true; without an X column it is
  // negative.
  ac = t.FindXColumn();
  return ac >= 0 && t.vars[std::size_t(ac)].count >= 2;
}

}  // namespace tableplot

// Rows are placed by the angle column, and values run outward from the centre, each column in its
// own scale. The figure hangs from its upper left corner at x, y and its outer ring is 10000
// across.
void QZ_TablePlot::DrawPolar(QZ_MultiVarObj& t, DC& dc, int x, int y) {
  using namespace tableplot;
  int ac;
  if (!UsableForCircle(t, ac)) return;
  const Circle o{x + 5000, y - 5000};
  Frame(dc, o, 6, 5000.0 / 6);
  const std::vector<double> ang = Angles(t, ac);
  const int size = SizeColumn(t);
  int k = 0;
  double firstMin = 0, firstScale = 0;
  for (int c = 0; c < t.columnCount; ++c) {
    QZ_Var1D& v = t.vars[std::size_t(c)];
    // An exact comparison: a column that carries another flag beside the Y bit is not drawn.
    if (v.plotXY != 2) continue;
    ++k;
    if (v.vmax == v.vmin) continue;
    // With limits 10 and 60 the scale is 100 units per value unit, so a value of 35 lies 2500 from
    // the centre in the line plot.
    const double s = 5000 / (v.vmax - v.vmin);
    if (k == 1) {
      firstMin = v.vmin;
      firstScale = s;
    }
    const COLORREF colour = QZ_Math::CurveColor(k - 1);
    const double* col = t.Column(c);
    const int n = std::min<int>({int(ang.size()), std::max(0, v.count), t.rowCapacity});
    // Error columns hold half-widths around the column before them and are drawn as radial
    // strokes; nothing else is drawn for them.
    if (v.plotStyle & 8) {
      if (c > 0) {
        const double* prev = t.Column(c - 1);
        PenSelect pen(dc, Pen(PS_SOLID, v.penWidth, colour));
        for (int i = 0; i < n; ++i) {
          const POINT a = o.At((prev[i] - col[i] - v.vmin) * s, ang[std::size_t(i)]);
          const POINT b = o.At((prev[i] + col[i] - v.vmin) * s, ang[std::size_t(i)]);
          dc.MoveTo(a.x, a.y);
          dc.LineTo(b.x, b.y);
        }
      }
      continue;
    }
    // The style masks overlap: bit 2 gives a line, bit 1 symbols, and bit 4 both.
    if (v.plotStyle & 6) {
      QZ_PolyPlot pp;
      for (int i = 0; i < n; ++i) pp.AppendPoint(o.At((col[i] - v.vmin) * s, ang[std::size_t(i)]));
      pp.Draw(dc, PS_SOLID, v.penWidth, colour, true, false);
    }
    if (v.plotStyle & 5) {
      const bool variance = Contains(v.name, "var") || Contains(v.name, "Var");
      PenSelect pen(dc, Pen(PS_SOLID, 25, colour));
      BrushSelect brush(dc, Brush::Hollow());
      const double* sz = size >= 0 ? t.Column(size) : nullptr;
      const double szMin = size >= 0 ? t.vars[std::size_t(size)].vmin : 0;
      for (int i = 0; i < n; ++i) {
        // For names without "var" or "Var" the symbol radius is measured down from 90: with limits
        // 0 and 90, a value of 90 lies at the centre and 0 on the outer ring.
        const double r = variance ? (col[i] - v.vmin) * s : (90 - col[i]) * s;
        const POINT p = o.At(r, ang[std::size_t(i)]);
        const int rad = sz ? int((sz[i] - szMin) * t.symbolSize) : int(t.symbolSize);
        SymbolAt(dc, p.x, p.y, rad);
      }
    }
  }
  // Fitted curves from "Fitting" header lines about the angle column.
  const int nh = std::clamp(t.headerCount, 0, QZ_MultiVarObj::kHeaderSlots);
  if (k > 0 && firstScale != 0 && nh >= 2) {
    const std::string& last = t.header[std::size_t(nh - 1)];
    // Fits are drawn when the last header names the angle column, and in the first plotted
    // column's scale.
    if (GetKeyInt(last.c_str(), "iX=", -1) == ac) {
      for (int i = 1; i < nh; ++i) {
        const std::string& h = t.header[std::size_t(i)];
        if (!Contains(h, "Fitting")) continue;
        QZ_PolyPlot pp;
        if (Contains(h, "Fitting:TI")) {
          // Each parameter is read from the fit's own line first; the last header line supplies it
          // when missing there, and 0 is the final fallback.
          const double mn = After(h, "min=", After(last, "min=", 0));
          const double eps = After(h, "eps=", After(last, "eps=", 0));
          const double sig = After(h, "sig=", After(last, "sig=", 0));
          const double t0 = After(h, "ng0=", After(last, "ng0=", 0)) * M_PI / 180;
          for (int j = 0; j < 180; ++j) {
            const double a = j * 2 * M_PI / 180;
            const double sn = std::sin(a - t0), cs = std::cos(a - t0);
            // The radius equals mn in the direction t0 and mn (1 + eps) at right angles to it,
            // while sig acts in between and vanishes at both. With mn = 3 and eps = 0.2 the curve
            // runs from 3 to 3.6.
            const double r = mn * (1 + sig * sn * sn * cs * cs + eps * sn * sn * sn * sn);
            pp.AppendPoint(o.At((r - firstMin) * firstScale, a));
          }
          pp.Draw(dc, PS_SOLID, 50, i == 1 ? RGB(255, 0, 0) : RGB(0, 0, 255), true, false);
        } else if (Contains(h, "sin(x")) {
          const double a = After(last, "y=", 0), b = After(last, "x +", 0),
                       c = After(last, ") +", 0);
          for (int d = 0; d <= 360; d += 2) {
            const double th = d * M_PI / 180;
            // Both the direction and the phase b are turned into radians here; the loop runs to
            // 360 inclusive so that the curve closes.
            const double r = a * std::sin(th + b * M_PI / 180) + c;
            pp.AppendPoint(o.At((r - firstMin) * firstScale, th));
          }
          pp.Draw(dc, PS_SOLID, 30, QZ_Math::CurveColor(k - 1), true, false);
        }
      }
    }
  }
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  for (int i = 0; i < nh; ++i) dc.TextOut(x, y - 11500 - 800 * i, t.header[std::size_t(i)]);
}

// Draws each Y column as a filled, stepped outline around the centre, with the same angle handling
// and size as DrawPolar.
void QZ_TablePlot::DrawRose(QZ_MultiVarObj& t, DC& dc, int x, int y) {
  using namespace tableplot;
  int ac;
  if (!UsableForCircle(t, ac)) return;
  const Circle o{x + 5000, y - 5000};
  Frame(dc, o, 5, 5000 * 0.2);
  const std::vector<double> ang = Angles(t, ac);
  int k = 0;
  for (int c = 0; c < t.columnCount; ++c) {
    QZ_Var1D& v = t.vars[std::size_t(c)];
    if (v.plotXY != 2) continue;
    ++k;
    if (v.vmax == v.vmin) continue;
    const double s = 5000 / (v.vmax - v.vmin);
    const double* col = t.Column(c);
    const int n = std::min<int>({int(ang.size()), std::max(0, v.count), t.rowCapacity});
    QZ_PolyPlot pp;
    for (int i = 0; i + 1 < n; ++i) {
      // Two points at the middle angle, one with each row's radius, form a step there. For angles
      // 0, 30 and 60 the value of the middle row spans 15 to 45 degrees.
      const double mid = (ang[std::size_t(i)] + ang[std::size_t(i + 1)]) / 2;
      // Radii start from value 0 at the centre: with limits 0 and 20 the scale is 250, and a value
      // of 8 reaches 2000.
      pp.AppendPoint(o.At(col[i] * s, mid));
      pp.AppendPoint(o.At(col[i + 1] * s, mid));
    }
    pp.DrawFilled(dc, PS_SOLID, 30, RGB(0, 0, 0), QZ_Math::CurveColor(k - 1), true);
  }
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  const int nh = std::clamp(t.headerCount, 0, QZ_MultiVarObj::kHeaderSlots);
  for (int i = 0; i < nh; ++i) dc.TextOut(x, y - 11500 - 800 * i, t.header[std::size_t(i)]);
}
