#pragma once
// The terrain of a 3-D map view as two grids of rows x columns nodes: the
// position (x, y, z in scene units) and the colour (red, green, blue, 0 to
// 1) of each. The map's projected width spans 15 scene units, centred on
// 0; heights are scaled by the horizontal scale times the exaggeration.
#include <cstdint>
#include <string>
#include <vector>

struct QZ_TerrainMesh {
  // At most this many nodes (a 2048 x 2048 raster): 48 bytes each.
  static constexpr std::int64_t kMaxNodes = std::int64_t(1) << 22;
  int cols = 0, rows = 0;
  double dx = 0, dy = 0, zFactor = 0;
  std::vector<double> vertex, colour;  // rows x cols x 3, row 0 the southern one
  const double* Vertex(int i, int j) const { return &vertex[(std::size_t(i) * cols + j) * 3]; }
  const double* Colour(int i, int j) const { return &colour[(std::size_t(i) * cols + j) * 3]; }
};

// Builds the mesh of a raster of heights (rows x cols, row 0 southern,
// heights below -29000 void and put at 0) over a map of projected width W
// and height H. colourOf fills the blue, green and red bytes of row i's
// nodes (cols x 3 bytes, white before; may be null: white). pixelSize:
// projected length of one raster cell. False (and *why) when the raster is
// empty or larger than kMaxNodes.
using QZ_NodeColour = void (*)(void* data, int i, int cols, unsigned char* bgrRow);
bool QZ_BuildTerrainMesh(const float* heights, int cols, int rows, double W, double H,
                         double exaggeration, double pixelSize, QZ_NodeColour colourOf, void* data,
                         QZ_TerrainMesh* out, std::string* why);

// One GL_QUAD_STRIP of the terrain: rows i and i + step over the columns
// j0, j0 + step, ... below j1.
struct QZ_TerrainStrip {
  int i, j0, j1;
};
// The strips of a scene of rows x cols nodes at a step (rows and columns
// from 1, a border of two steps) by opening mode: 0 closed, 1 the open
// dormer (the middle half of the rows and columns left out), 2 the full
// opening (no strip). With a polygon test of node (i, j) (inside may be
// null: no polygon), mode 0 keeps the runs of nodes inside it and mode 1
// the runs outside.
using QZ_NodeInside = bool (*)(void* data, int i, int j);
std::vector<QZ_TerrainStrip> QZ_TerrainStrips(int rows, int cols, int step, int opening,
                                              QZ_NodeInside inside, void* data);
// Draws the strips into the current OpenGL context from the mesh's vertex
// and colour arrays; the number of strips drawn.
int QZ_DrawTerrainStrips(const QZ_TerrainMesh& mesh, const std::vector<QZ_TerrainStrip>& strips,
                         int step);

// The thinning step of the scene: s grows from the asked step while
// (rows / s)^2 > 500000.
int QZ_TerrainStep(int rows, int step);

// The scale bar of a map L projected units wide: the division t (in the
// bar's unit: km when L > 4999, else m), n divisions.
void QZ_SceneScaleBar(double L, double* t, int* n, bool* km);
