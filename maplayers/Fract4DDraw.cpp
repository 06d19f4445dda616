// The space-time correlation's picture: one of its grids over delay and
// distance with the palette bar, the axes and the three series.
#include <algorithm>

#include "core/Palette.h"
#include "maplayers/Model.h"
#include "platform/DC.h"
#include "platform/StrFormat.h"
#include "seismicity/Fract4D.h"

void QZ_Fract_4D::Draw(platform::DC& dc, int x, int y, int width, int height, int paletteType,
                       int which) {
  // The guard covers what the rest relies on: the divisions by tMax, rMax, nT and nR, and the
  // caption's reads of t[0] and t[n - 1].
  if (!HasNGrid() || n <= 0 || !t || nT < 1 || nR < 1 || !(tMax > 0) || !(rMax > 0) || width <= 0 ||
      height <= 0)
    return;
  const int top = y - 3000;
  const double sx = double(width) / tMax, sy = double(height) / rMax;
  QZ_Model2D model;
  model.SetGridExtent({tMax, nT, rMax, nR, "t", "r", "N(r,t)"});
  // Every value of which other than 0 and 1 picks gGrid.
  QZ_Var2D* grid = which == 0 ? &nGrid : which == 1 ? &cGrid : &gGrid;
  double** v = grid->grid;
  if (!v) return;
  QZ_Pal1C palette;
  palette.SetName("Density, 1/unit area");
  double lo = grid->vmin * grid->scale, hi = grid->vmax * grid->scale;
  // Equal limits would leave the palette no span, so one unit is added.
  if (!(hi > lo)) hi = lo + 1;
  palette.Set(lo, hi, 20, 240, paletteType);
  // Cells: delay bin a across, distance bin b up, from the lower edge.
  const double cw = double(width) / nT, ch = double(height) / nR;
  // Larger y is up: with y 0 and height 20000 the plot runs from -3000 down to -23000.
  const int bottom = top - height;
  for (int a = 0; a < nT; ++a)
    for (int b = 0; b < nR; ++b) {
      // Both edges come from the bin number, so neighbours share an edge and rounding leaves no
      // gap: with x 0, width 1000 and nT 3 the first two cells span 0 to 333 and 333 to 666. The
      // minimum of 1 keeps very narrow cells visible.
      const int l = int(x + a * cw), r = int(x + (a + 1) * cw);
      const int lower = int(bottom + b * ch), upper = int(bottom + (b + 1) * ch);
      dc.FillSolidRect(l, lower, std::max(1, r - l), std::max(1, upper - lower),
                       palette.ValueToColor(v[a][b], 1.0));
    }
  palette.DrawBar(dc, x + width + 250, top, int(0.3 * height), 300, 1);
  model.DrawFrame(dc, x, top, sx, sy);
  model.DrawAxes(dc, x, top, sx, sy, grid->name);
  for (QZ_Var1D* s : {&nrMeanVar, &ntSumVar, &rVar}) s->UpdateDisplay(true, false);
  model.DrawSeriesY(dc, x, top, sx, sy, &nrMeanVar, 1);
  model.DrawSeriesX(dc, x, top, sx, sy, &ntSumVar, 0);
  model.DrawSeriesX(dc, x, top, sx, sy, &rVar, 2);
  dc.SetTextAlign(platform::TA_LEFT);
  dc.SetTextColor(platform::RGB(0, 0, 0));
  dc.TextOut(x, top - height - 2000,
             platform::StrFormat("Nr:%d Nt:%d Ndata:%d(M:%d A:%d) T(%f:%f)", nR, nT, n, mainCount,
                                 otherCount, t[0], t[n - 1]));
}
