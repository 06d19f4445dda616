#pragma once
// A terrain record of the 3-D scenes: one elevation model of a model
// container with its prepared surface, a grid of vertex positions, vertex
// colours and normals in scene units. The arrays are made without OpenGL
// (tests read them) and drawn as quad strips by DrawStrips.
#include <memory>
#include <string>
#include <vector>

#include "core/Vector.h"

class QZ_Dem;
class QZ_GeoProj;
class QZ_Pal1C;

class QZ_DemLayer {
public:
  // Longest side of the prepared grid: larger models are thinned to it.
  static constexpr int kMaxSide = 1024;

  explicit QZ_DemLayer(std::shared_ptr<QZ_Dem> dem, QZ_GeoProj* proj = nullptr);

  QZ_Dem* GetDem() const { return dem_.get(); }
  // The model's name: its first title, else its file name.
  std::string Name() const;
  float MinHeight() const;
  float MaxHeight() const;

  // Fills the arrays: a node at model point (x, y, height) lands at
  // ((x - shift[0]) * scale, (y - shift[1]) * scale, (height - shift[2]) *
  // zScale). Positions are projected with the record's projection (map units
  // relative to the map origin), without one longitude and latitude are the
  // map units. colourLayer 0, or a model named "Geometry Terrain", gives grey
  // shades; otherwise the palette colours by height (null: a palette of
  // hues 240 to 40 over the model's range). The light shades both. Returns 0
  // (arrays cleared) when the model holds no samples.
  int Prepare(float scale, float zScale, const double shift[3], QZ_Vector3D light, int colourLayer,
              const QZ_Pal1C* palette);
  // Prepares and draws the surface into the current OpenGL context; 0 and
  // nothing drawn without samples.
  int DrawTerrainGL(float scale, float zScale, double sx, double sy, double sz, QZ_Vector3D light,
                    int colourLayer, const QZ_Pal1C* palette);
  // Quad strips over every step-th node of the prepared grid (OpenGL).
  void DrawStrips(int step) const;

  bool HasArrays() const { return !vertices.empty(); }
  int nx = 0, ny = 0;  // prepared nodes per row and rows
  // Three floats per node, node (i, j) at 3 * (j * nx + i).
  std::vector<float> vertices, colours, normals;

private:
  std::shared_ptr<QZ_Dem> dem_;
  QZ_GeoProj* proj_ = nullptr;
};
