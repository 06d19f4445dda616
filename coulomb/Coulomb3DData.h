#pragma once
// The 3-D scene of a Coulomb model as plain lists, made without OpenGL: the
// vertex and colour tables of the result grids (filled once per
// computation), and, per frame, what the 3-D pane draws - terrain and grid
// surfaces as strips over those tables, glyphs, faults, surface loads,
// legends, ruler, north arrow, graticule and box. The pane hands the lists
// to its context; tests read them.
//
// Scene units: a model point (x, y, z) lands at (x s, y s, z zs), where s
// puts the larger horizontal extent of the model box on 15 units and zs is
// s times the projection's vertical zoom.
#include <string>
#include <vector>

#include "core/Palette.h"
#include "core/Vector.h"
#include "faults/FaultGL.h"
#include "porepressure/SurfaceLoad.h"

class QZ_CoulombVyr;
class QZ_Gmap;
class QZ_GeoProj;

struct Clb_SceneBox {
  float s = 1, zs = 1;
  // Corners: X0 = s xmin, Y0 = s ymin, Z0 = zs zmin, X1 = s xmax, Y1 = s ymax,
  // Ztop = zs (zmax + the ground elevation of the earth model).
  float X0 = 0, Y0 = 0, Z0 = 0, X1 = 0, Y1 = 0, Ztop = 0;
};
// 15 over the larger of the two horizontal extents (1 for an empty box).
float Clb_SceneScale(double xmin, double xmax, double ymin, double ymax);
Clb_SceneBox Clb_SceneBoxOf(QZ_CoulombVyr& m);
// The projection the scene places map objects with (the map part's, else
// the engine's); null without one.
QZ_GeoProj* Clb_SceneProjection(QZ_CoulombVyr& m);

// Fills the vertex and colour tables of every result grid for the current
// output variable: terrain grids at their nodes, shaded by `light`; other
// grids moved by their displacement (the displacement scale drawn 2 units
// long). When the variable is a real one the palette gets its unit as name
// and the range of its family. A grid without the variable's band ends the
// pass (later grids keep their tables). Returns 1.
int Clb_Create3DData(QZ_CoulombVyr& m, QZ_Pal1C& palette, const QZ_Vector3D& light, float s,
                     float zs);

// Nodes of a prepared terrain: node (i, j), i along longitude, at
// 3 (j I + i) of both tables; a negative red marks a node without data.
struct Clb_TerrainNodes {
  int I = 0, J = 0;
  const float* vertices = nullptr;
  const float* colours = nullptr;
};

// A surface drawn as strips: the node tables (borrowed, or the scene's own
// copy when vertices were moved) and the node indices of each strip.
struct Clb_SceneSurface {
  const float* vertices = nullptr;
  const float* colours = nullptr;
  std::vector<float> ownVertices, ownColours;
  std::vector<unsigned> indices;
  std::vector<int> stripFirst, stripCount;
  int StripCount() const { return int(stripFirst.size()); }
  // Adds the pair of nodes a and b to the open strip (opens one when
  // `start`).
  void AddPair(unsigned a, unsigned b, bool start);
  void Seal();  // drops a last strip of fewer than two pairs
  const float* V() const { return ownVertices.empty() ? vertices : ownVertices.data(); }
  const float* C() const { return ownColours.empty() ? colours : ownColours.data(); }
};

struct Clb_SceneText {
  float x = 0, y = 0, z = 0;
  std::string text;
  float size = 0;
  int align = 0;
  float rgb[3] = {0, 0, 0};
};

// GlDrawArrow (vector false: a, b azimuth and elevation, c length) or
// GlDrawVectorArrow (vector true: a, b, c the vector).
struct Clb_SceneArrow {
  bool vector = false;
  float x = 0, y = 0, z = 0, a = 0, b = 0, c = 0;
  float rgb[3] = {0, 0, 0};
};

// Ticks and labels of the scale ruler for an east-west extent L (map
// units) and scale s, starting at y = Y0.
struct Clb_Ruler {
  bool km = false;
  double step = 0;            // in map units (metres in km mode)
  std::vector<float> ticks;   // y of every tick
  std::vector<float> labelY;  // y of every label
  std::vector<std::string> labels;
};
Clb_Ruler Clb_ScaleRuler(double L, float s, float Y0);

struct Clb_SceneState {
  int step = 1;        // node step (4 while the mouse drags)
  int cutAway = 0;     // 0 none, 1 "Open dormer", 2 "Open domer (full)"
  int crossPanel = 0;  // the cross and panel around the demonstration
  std::vector<Clb_TerrainNodes> terrains;
  std::string caption;  // the program's name and version
};

struct Clb_Scene3D {
  Clb_SceneBox box;
  float background[3] = {1, 1, 1}, ink[3] = {0, 0, 0};
  std::vector<Clb_SceneSurface> terrain, grids, legends;
  QZ_GLBatch lines;  // glyphs, faults, ruler, arrow, graticule, box ...
  std::vector<QZ_SurfLoadQuads> loads;
  std::vector<Clb_SceneArrow> arrows;
  std::vector<Clb_SceneText> texts;
  std::vector<QZ_Gmap*> layers;  // visible map layers, drawn by themselves
  QZ_GeoProj* projection = nullptr;
  QZ_Pal1C faultPalette;
  int colouredSources = 0;  // source faults and loads in the fault colours
  bool sigma1Arrow = false;
  Clb_Ruler ruler;
  QZ_Vector3D demoPoint;  // where the demonstration mechanism stands (model units)
  int Triangles() const;  // of the terrain and grid surfaces
};

// The whole scene of one frame. `palette` is the view's (set by
// Clb_Create3DData); `light` its light direction.
Clb_Scene3D Clb_BuildScene3D(QZ_CoulombVyr& m, const Clb_SceneState& state,
                             const QZ_Pal1C& palette);
