/*
 * Finds the lowest and highest terrain height inside a map rectangle from a longitude/latitude
 * grid. The rectangle is turned into a range of grid indices, and the nodes in that range are
 * projected back and tested against it. If no node falls inside, heights are interpolated at the
 * centre and corners instead.
 */
#include "porepressure/DemTerrain.h"

#include <algorithm>
#include <cmath>

#include "maplayers/Dem.h"

namespace {
constexpr float kEmpty = -29000.0f;  // at or below: no height
}

bool QZ_DemTerrainRange::ElevationRangeInRect(double x0, double y0, double x1, double y1,
                                              float& zmin, float& zmax) const {
  QZ_Dem& dem = dem_;
  float** z = dem.GetGrid();
  const int cols = dem.GetColumnCount(), rows = dem.GetRowCount();
  if (!z || cols < 2 || rows < 2) return false;
  const double west = dem.header.x0, east = dem.header.x1;
  const double south = dem.header.y0, north = dem.header.y1;
  if (!(east > west) || !(north > south)) return false;
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  const double dx = (east - west) / (cols - 1), dy = (north - south) / (rows - 1);

  bool any = false;
  // Until a height has been taken, zmin and zmax hold whatever the caller left there, so the first
  // one overwrites both.
  auto take = [&](float v) {
    if (v <= kEmpty) return;
    if (!any || v < zmin) zmin = v;
    if (!any || v > zmax) zmax = v;
    any = true;
  };
  // The geographic box of the rectangle (corners and edge midpoints).
  double lo0 = 1e300, lo1 = -1e300, la0 = 1e300, la1 = -1e300;
  const double xs[3] = {x0, (x0 + x1) / 2, x1}, ys[3] = {y0, (y0 + y1) / 2, y1};
  for (double x : xs)
    for (double y : ys) {
      double lon, lat;
      proj_.ToLonLat(x, y, lon, lat);
      lo0 = std::min(lo0, lon), lo1 = std::max(lo1, lon);
      la0 = std::min(la0, lat), la1 = std::max(la1, lat);
    }
  // Rounding inwards keeps the nodes within the box: offsets of 2.3 to 5.8 spacings give indices 3
  // to 5.
  const int i0 = std::max(0, int(std::ceil((lo0 - west) / dx)));
  const int i1 = std::min(cols - 1, int(std::floor((lo1 - west) / dx)));
  const int j0 = std::max(0, int(std::ceil((la0 - south) / dy)));
  const int j1 = std::min(rows - 1, int(std::floor((la1 - south) / dy)));
  bool inside = false;
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i) {
      double x, y;
      proj_.ToMapXY(west + i * dx, south + j * dy, x, y);
      if (x < x0 || x > x1 || y < y0 || y > y1) continue;
      inside = true;
      take(z[j][i]);
    }
  // Nodes inside that all lack heights give false here, without trying interpolation.
  if (inside) return any;

  // A rectangle smaller than the node spacing: bilinear heights at its
  // centre and corners (only nodes with data weigh).
  auto at = [&](double x, double y) {
    double lon, lat;
    proj_.ToLonLat(x, y, lon, lat);
    const double u = (lon - west) / dx, v = (lat - south) / dy;
    if (u < 0 || v < 0 || u > cols - 1 || v > rows - 1) return;
    // On the last node the index steps back one cell, so i + 1 stays in the grid and the fraction
    // becomes 1.
    const int i = std::min(int(u), cols - 2), j = std::min(int(v), rows - 2);
    const double fu = u - i, fv = v - j;
    const double w[4] = {(1 - fu) * (1 - fv), fu * (1 - fv), (1 - fu) * fv, fu * fv};
    const float h[4] = {z[j][i], z[j][i + 1], z[j + 1][i], z[j + 1][i + 1]};
    double sum = 0, weight = 0;
    for (int k = 0; k < 4; ++k)
      if (h[k] > kEmpty && w[k] > 0) sum += w[k] * h[k], weight += w[k];
    if (weight > 0) take(float(sum / weight));
  };
  at((x0 + x1) / 2, (y0 + y1) / 2);
  for (double x : {x0, x1})
    for (double y : {y0, y1}) at(x, y);
  return any;
}
