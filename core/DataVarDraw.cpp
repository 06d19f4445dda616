// Drawing of data series: a series over its sample index, and one series
// against another.
#include <string>

#include "core/DataVar.h"
#include "core/PlotHelpers.h"
#include "core/PolyPlot.h"
#include "platform/DC.h"

using namespace platform;

namespace {

std::string VarAxisTitle(const QZ_Var0D& v) { return v.name + ", " + v.unit; }

void VarCurve(DC& dc, QZ_PolyPlot& pp, COLORREF colour) {
  pp.Draw(dc, PS_SOLID, 20, colour, true, false);
}

}  // namespace

// Sample i lands at x + i * w / count, so the last one stops a step short of the right edge: with
// count 10 and w 1000 it is at x + 900. The x axis runs to count * dx to match.
void QZ_Var1D::Draw(DC& dc, int x, int y, int w, int h, float lo, float hi, int, int, int,
                    COLORREF colour, int axisBits, const char* xTitle) {
  double a = lo, b = hi;
  // If vmin..vmax is empty too, the test b > a below fails and the axes are drawn without a curve.
  if (a >= b) {
    a = vmin;
    b = vmax;
  }
  if (count > 0 && b > a) {
    const double step = double(w) / count, yScale = h / (b - a);
    QZ_PolyPlot pp;
    auto series = [&](const std::vector<double>& d, COLORREF c) {
      // display stays empty after a copy until UpdateDisplay runs, so a short vector is skipped,
      // not read past its end.
      if (d.size() < std::size_t(count)) return;
      for (int i = 0; i < count; ++i)
        pp.AddPoint(int(x + i * step), int(y + (d[std::size_t(i)] - a) * yScale));
      VarCurve(dc, pp, c);
    };
    // The second series goes first so that the main one lies on top; its colour is the complement,
    // 0x0000FF giving 0xFFFF00.
    if (!display2.empty()) series(display2, 0xFFFFFFu - colour);
    series(display, colour);
  }
  const std::string title = VarAxisTitle(*this);
  const float xEnd = float(count * dx);
  if (axisBits & 1) DrawAxisX(dc, x, y, w, -1, 0, xEnd, 10, xTitle, 0);
  if (axisBits & 2)
    DrawAxisY(dc, x - 250, y, h, 1, float(a * scale), float(b * scale), 10, title.c_str(), 0);
  if (axisBits & 4)
    DrawAxisY(dc, x + w + 250, y, h, -1, float(a * scale), float(b * scale), 10, title.c_str(), 0);
  if (axisBits & 8) DrawAxisX(dc, x, y + h, w, 1, 0, xEnd, 10, xTitle, 0);
}

void QZ_Var1D::DrawAgainst(DC& dc, int x, int y, int w, int h, QZ_Var1D* other, COLORREF colour,
                           int axisBits) {
  // Samples are paired by index, so unequal counts draw nothing, not even axes.
  if (!other || other->count != count) return;
  const double xs = displayMax - displayMin, ys = other->displayMax - other->displayMin;
  if (count > 0 && xs != 0 && ys != 0) {
    const double xScale = w / xs, yScale = h / ys;
    QZ_PolyPlot pp;
    auto series = [&](const std::vector<double>& xd, const std::vector<double>& yd, COLORREF c) {
      if (xd.size() < std::size_t(count) || yd.size() < std::size_t(count)) return;
      // y is the top edge, so displayMin sits at y - h: with h 1000 and a range of 0..10, the
      // value 2.5 is drawn at y - 750.
      for (int i = 0; i < count; ++i)
        pp.AddPoint(int(x + (xd[std::size_t(i)] - displayMin) * xScale),
                    int(y - h + (yd[std::size_t(i)] - other->displayMin) * yScale));
      VarCurve(dc, pp, c);
    };
    // Without a second series in other, display2 is plotted against its first.
    if (!display2.empty())
      series(display2, other->display2.empty() ? other->display : other->display2,
             0xFFFFFFu - colour);
    series(display, other->display, colour);
  }
  const std::string mine = VarAxisTitle(*this), theirs = VarAxisTitle(*other);
  const float x0 = float(displayMin * scale), x1 = float(displayMax * scale);
  const float y0 = float(other->displayMin * scale), y1 = float(other->displayMax * scale);
  if (axisBits & 1) DrawAxisX(dc, x, y - h, w, -1, x0, x1, 10, mine.c_str(), 0);
  if (axisBits & 2) DrawAxisY(dc, x - 250, y - h, h, 1, y0, y1, 10, theirs.c_str(), 0);
  if (axisBits & 4) DrawAxisY(dc, x + w + 250, y - h, h, -1, y0, y1, 10, theirs.c_str(), 0);
  if (axisBits & 8) DrawAxisX(dc, x, y, w, 1, x0, x1, 10, mine.c_str(), 0);
}
