#pragma once
// Small elevation grids for the map program's tests.
#include <string>

#include "maplayers/Dem.h"

namespace map_test {

// A LEM grid of nx x ny cells of height h over (west..west+1, south..south+1);
// true when written.
inline bool WriteLemTile(const std::string& path, float west, float south, float h, int nx = 4,
                         int ny = 3) {
  QZ_LemHeader hd = QZ_ZeroLemHeader();
  hd.version = 3;
  hd.valueBytes = 4;
  hd.nx = std::int16_t(nx);
  hd.ny = std::int16_t(ny);
  hd.frameCount = 1;
  hd.bands = 1;
  hd.scale = 1.0f;
  hd.x0 = west, hd.x1 = west + 1, hd.y0 = south, hd.y1 = south + 1;
  QZ_Dem dem;
  if (!dem.Create(hd)) return false;
  float** g = dem.GetGrid();
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) g[r][c] = h;
  return dem.WriteLem(path, true) == 1;
}

}  // namespace map_test
