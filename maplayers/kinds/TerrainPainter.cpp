// The terrain of a container's plan view: the elevation grid as cells shaded
// by the view's light direction and coloured by the terrain palette ("H, m",
// the grid's height range, the view's terrain hues and palette type), with
// the palette's colour bar beside the map. Cells are placed as the layers
// are, by their offset from the map's north-west corner times the drawing
// factor (logical y upward). Cells with a missing height stay empty.
#include <algorithm>
#include <cmath>

#include "core/Palette.h"
#include "core/Vector.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Mesh.h"
#include "platform/DC.h"

namespace {

constexpr float kEmpty = -29000.0f;
// More cells than this per axis are thinned for drawing.
constexpr int kMaxDrawnPerAxis = 1500;

void PaintTerrain(platform::DC& dc, int x0, int y0, int width, int height, QZ_GeoProj* proj,
                  float f, QZ_Dem& dem, const QZ_MeshView& view) {
  float** z = dem.GetGrid();
  const int cols = dem.GetColumnCount(), rows = dem.GetRowCount();
  if (!proj || !z || cols < 3 || rows < 3) return;
  const double west = dem.header.x0, east = dem.header.x1;
  const double south = dem.header.y0, north = dem.header.y1;
  QZ_Pal1C palette;
  palette.SetName("H, m");
  palette.Set(dem.header.vmin, dem.header.vmax, view.terrainHue1, view.terrainHue2,
              view.terrainPaletteType);

  const int step = std::max({1, cols / kMaxDrawnPerAxis, rows / kMaxDrawnPerAxis});
  const double dx = (east - west) / (cols - 1), dy = (north - south) / (rows - 1);
  double c0[2], c1[2];
  proj->ToMapXYOffset((west + east) / 2, (south + north) / 2, c0);
  proj->ToMapXYOffset((west + east) / 2 + dx * step, (south + north) / 2 + dy * step, c1);
  const double cellW = c1[0] - c0[0], cellH = c1[1] - c0[1];
  const int w = int(std::fabs(cellW) * f + 20), h = int(std::fabs(cellH) * f + 20);
  QZ_Vector3D light = view.lightDirection;
  light.Normalize();
  const platform::COLORREF background = dc.GetBkColor();
  for (int j = step; j + step < rows; j += step)
    for (int i = step; i + step < cols; i += step) {
      const float zc = z[j][i], zne = z[j + step][i + step], zse = z[j - step][i + step];
      if (zc <= kEmpty) continue;
      double shade = 1.0;
      if (zne > kEmpty && zse > kEmpty) {
        QZ_Vector3D v(cellW, cellH, 0.001 * (zne - zc));
        QZ_Vector3D u(cellW, -cellH, 0.001 * (zse - zc));
        v.Normalize();
        u.Normalize();
        shade = std::max(0.1, UnitCrossProduct(u, v).Dot(light));
      }
      double m[2];
      proj->ToMapXYOffset(west + i * dx, south + j * dy, m);
      dc.FillSolidRect(int(x0 + m[0] * f), int(y0 + m[1] * f), w, h,
                       palette.ValueToColor(zc, shade));
    }
  dc.SetBkColor(background);
  palette.DrawVerticalBar(dc, x0 + width + 2500, y0 - height + 2500, 2000, 300, 1.0);
}

const struct TerrainPainterSetting {
  TerrainPainterSetting() { QZ_Mesh::SetTerrainPainter(PaintTerrain); }
} kTerrainPainter;

}  // namespace
