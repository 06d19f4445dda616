/*
 * Collects points in one buffer and strokes or fills them through the device context; the buffer
 * survives a draw unless clearAfter is set, so a shape can be turned or drawn again.
 */
#include "core/PolyPlot.h"

#include <cmath>

using namespace platform;

void QZ_PolyPlot::Close() {
  if (!pts_.empty()) pts_.push_back(pts_.front());
}

// Angle in radians, clockwise where y points up: a quarter turn about (0, 0) takes (100, 0) to (0,
// -100). Results are cut to whole units, so repeated turns add up rounding loss.
void QZ_PolyPlot::Rotate(double angle, int cx, int cy) {
  const double c = std::cos(angle), s = std::sin(angle);
  for (POINT& p : pts_) {
    const double dx = p.x - cx, dy = p.y - cy;
    const int x = int(dx * c + dy * s + cx);
    const int y = int(-dx * s + dy * c + cy);
    p = {x, y};
  }
}

void QZ_PolyPlot::DrawPolyline(DC& dc, bool clearAfter, bool close) {
  // The closing point stays in the buffer when clearAfter is false.
  if (close) Close();
  if (pts_.size() >= 2) dc.Polyline(pts_.data(), int(pts_.size()));
  if (clearAfter) pts_.clear();
}

void QZ_PolyPlot::DrawPolygon(DC& dc, bool clearAfter) {
  // Polygon joins last to first itself, so Close is not needed.
  if (pts_.size() >= 3) dc.Polygon(pts_.data(), int(pts_.size()));
  if (clearAfter) pts_.clear();
}

void QZ_PolyPlot::Draw(DC& dc, int penStyle, int penWidth, COLORREF colour, bool clearAfter,
                       bool close) {
  PenSelect pen(dc, Pen(penStyle, penWidth, colour));
  DrawPolyline(dc, clearAfter, close);
}

void QZ_PolyPlot::DrawFilled(DC& dc, int penStyle, int penWidth, COLORREF penColour,
                             COLORREF fillColour, bool clearAfter) {
  PenSelect pen(dc, Pen(penStyle, penWidth, penColour));
  BrushSelect brush(dc, Brush(fillColour));
  DrawPolygon(dc, clearAfter);
}
