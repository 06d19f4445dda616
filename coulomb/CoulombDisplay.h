#pragma once
// Display settings of the Coulomb module's plan and section pictures, kept
// with the engine's domain so that every sheet and view reads one set: the
// palette hues and kind of result grids and terrain, the slip colour range,
// the smoothing of plan cells and sections, the section zoom and slab, the
// graticule and grid-line switches and the light of the relief shading.
#include "core/Vector.h"

struct QZ_CoulombDisplay {
  float hue1 = 240.0f, hue2 = 0.0f;  // result grids
  int paletteType = 7;               // "7: B-Y-R"
  float terrainHue1 = 240.0f, terrainHue2 = 40.0f;
  int terrainPaletteType = 5;  // "5: B-Y-W"
  double slipMax = 0.2;        // m, top of the slip colours and arrow scale
  int slipMode = 3;            // drawing flags of the source faults
  // Sub-cells per side of a smoothed plan cell (1: one rectangle per node).
  int planInterpolation = 1;
  int sectionInterpolation = 1;
  double sectionZoom = 1.0;
  float projectionDistance = 5000.0f;  // m; also the slab half-width of a drawn section
  int graticule = 1;                   // graticule drawn when non-zero
  int gridLines = 7;                   // the "Grid Lines" choice, 0 hide .. 7
  // Unit vector toward the light: azimuth 135 degrees from +x toward +y,
  // 30 degrees from the vertical (from the north-west, high up).
  QZ_Vector3D light{-0.35355339059327373, 0.35355339059327379, 0.86602540378443871};
};
