#pragma once
// Point collector for curves, outlines and filled shapes: points in logical
// coordinates, drawn in one polyline or polygon call, optionally emptied
// afterwards so that one object serves a whole loop of shapes.
#include <vector>

#include "platform/DC.h"

class QZ_PolyPlot {
public:
  QZ_PolyPlot() = default;
  virtual ~QZ_PolyPlot() = default;

  void AddPoint(int x, int y) { pts_.push_back({x, y}); }
  void AppendPoint(platform::POINT p) { pts_.push_back(p); }
  // Appends a copy of the first point; nothing on an empty list.
  void Close();
  void Clear() { pts_.clear(); }
  int GetPointCount() const { return int(pts_.size()); }
  void GetPoint(int i, platform::POINT* out) const { *out = pts_[std::size_t(i)]; }
  platform::POINT* PointAt(int i) { return &pts_[std::size_t(i)]; }
  const platform::POINT* Data() const { return pts_.data(); }
  // Turns every point about (cx, cy) by angle radians, clockwise with y up.
  void Rotate(double angle, int cx, int cy);

  // Polyline with its own pen.
  void Draw(platform::DC& dc, int penStyle, int penWidth, platform::COLORREF colour,
            bool clearAfter, bool close);
  // Polygon with its own pen and solid brush.
  void DrawFilled(platform::DC& dc, int penStyle, int penWidth, platform::COLORREF penColour,
                  platform::COLORREF fillColour, bool clearAfter);
  // With the device context's current pen (and brush).
  void DrawPolyline(platform::DC& dc, bool clearAfter, bool close);
  void DrawPolygon(platform::DC& dc, bool clearAfter);

private:
  std::vector<platform::POINT> pts_;
};
