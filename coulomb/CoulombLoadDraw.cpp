// The surface loads of the plan view with their colour bar, and of the 3-D
// view.
#include "core/Palette.h"
#include "coulomb/Coulomb.h"
#include "faults/GeoProjMapper.h"
#include "platform/DC.h"
#include "porepressure/SurfaceLoad.h"

// Draws the visible loads in a shared colour range of 0 to 20 * slipMax, and returns how many drew
// at least one cell.
int QZ_Coulomb::DrawSurfaceLoads(platform::DC& dc, int x0, int y0, float pageFactor, float slipMax,
                                 int right, int top) {
  QZ_Pal1C palette;
  palette.SetName("WH, m");
  palette.Set(0, 20.0 * slipMax, 20, 240, 2);
  int drawn = 0;
  for (const auto& load : surfaceLoads) {
    if (!load || !load->IsVisible()) continue;
    if (projection) load->SetProjection(projection);
    if (load->DrawCells(dc, x0, y0, pageFactor, palette) > 0) ++drawn;
  }
  // The bar's offset grows with the count: two drawn loads put it at top - 12000.
  if (drawn > 0)
    palette.DrawVerticalBar(dc, right + 500, top - 6000 - 3000 * drawn, 1000, 300, 1.0);
  return drawn;
}

// With `built` the quads are collected, one entry per visible load, instead of being drawn. The
// result counts visible loads that are switched on.
int QZ_Coulomb::DrawSurfaceLoadsGL(QZ_Pal1C& palette, float s, float ds, float v,
                                   std::vector<QZ_SurfLoadQuads>* built) {
  palette.Set(-20.0 * ds, 20.0 * ds, 20, 240, 2);
  int sources = 0;
  for (const auto& load : surfaceLoads) {
    if (!load || !load->IsVisible()) continue;
    if (projection) load->SetProjection(projection);
    if (built) {
      built->emplace_back();
      load->CellQuadsGL(palette, s, v, built->back());
    } else {
      load->DrawCellsGL(palette, s, v);
    }
    if (load->IsSwitchedOn()) ++sources;
  }
  // The cells needed the signed range; the caller gets the palette back as 0 to ds.
  palette.Set(0, ds, 20, 240, 2);
  return sources;
}
