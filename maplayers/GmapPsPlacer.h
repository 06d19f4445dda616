#pragma once
// Where the point-set layer's drawn points go on the device: the map's and
// the section's placing hand it to the drawing of the points (private to
// maplayers/).
#include "maplayers/GmapPs.h"

// Where a drawn point goes on the device (map or section) and the half
// lengths of its error bars; false skips the point.
struct QZ_PointPlacer {
  virtual ~QZ_PointPlacer() = default;
  virtual bool Place(const QZ_TimedPoint& t, int& x, int& y, int& ex, int& ey) const = 0;
  // The map placing: x0 + scale * x and y0 + scale * y for every point.
  virtual bool MapOffsets(int& /*x0*/, int& /*y0*/, float& /*scale*/) const { return false; }
};
