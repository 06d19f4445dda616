#pragma once
// Drawing pieces of the Coulomb model's plan and section pictures, shared by
// the model's drawing operations and usable on their own (tests, exports).
// Page units are 0.01 mm with y up; map points are metres.
#include <string>
#include <vector>

#include "faults/SectionDraw.h"

class QZ_Coulomb;
class QZ_DemEx;
class QZ_GeoProfile;
class QZ_Pal1C;
namespace platform {
class DC;
}

// The name a result grid carries (its header's first title).
std::string QZ_ResultGridName(const QZ_DemEx& grid);

// The palette of a result grid's variable layer (variable k, layer k + 2):
// first the layer's own value range with hues 20 and 240 and kind 3; then by
// the variable's name "tress"/"press" the stress display range, "fusiv" the
// diffusivity range, "train" the strain range, "ispl" the displacement range,
// "lip t" the range 0 .. 1, each with the display hues and kind. The palette
// is named with the variable's unit text.
void QZ_ResultGridPalette(const QZ_Coulomb& engine, QZ_DemEx& grid, int variable,
                          QZ_Pal1C& palette);

// A lower-hemisphere beach ball of the double couple (strike, dip, rake in
// radians) centred at (x, y), `size` units across: compressional quadrants
// in `fill` (black by default), dilatational ones white, the outline black.
void QZ_DrawBeachBall(platform::DC& dc, int x, int y, int size, double strike, double dip,
                      double rake, unsigned fill = 0);

// A regular grid of cells drawn as one picture: `colours` holds cols x rows
// colours (0x00bbggrr), column major (cell (i, j) at i * rows + j), cell
// (0, 0) the lower-left one at (left, bottom), each cell cellW x cellH page
// units, y up. Much faster than a filled rectangle per cell.
void QZ_DrawCellImage(platform::DC& dc, int left, int bottom, double cellW, double cellH, int cols,
                      int rows, const std::vector<unsigned>& colours);

// The section grid drawing and cell smoothing live with the profile planes.
