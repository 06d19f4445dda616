#pragma once
// The triangle mesh of the 2-D tomography: the plain mesh (nodes, lines,
// cells, cracks) with five physical values on every node and every cell:
// velocity V (km/s), anisotropy dV = (Vmax - V)/V, direction Dir of Vmax
// (radians from +X), constraint Fuzzy (0 free .. 1 fixed) and attenuation
// increment dA (1/mm). Four records: the current node and cell values and a
// reference copy of each (the "V-V0" views and difference tomography).
//
// Value sections of a model file follow the mesh text:
//   Z_CELL_VALUES n / "%3d %f %f %f %f %f": number, Fuzzy, V, dV, Dir, dA
//   V_NODE_VALUES n / the same per node
// A section's count must equal the mesh's and its rows must be present; a
// section that disagrees is refused (LastValueError says why) and changes
// nothing.
#include <cstdio>
#include <string>
#include <vector>

#include "maplayers/Mesh2D.h"

// The five values of one node or cell.
struct QZ_PhysValueSet {
  double V = 0, dV = 0, Dir = 0, Fuzzy = 0, dA = 0;
};

class QZ_PhysValue {
public:
  QZ_PhysValue() = default;
  QZ_PhysValue(int n, float v, float dv, float dir);
  virtual ~QZ_PhysValue() = default;
  QZ_PhysValue(const QZ_PhysValue&) = default;
  QZ_PhysValue& operator=(const QZ_PhysValue&) = default;

  QZ_PhysValueSet Get(int i) const { return {V[i], dV[i], Dir[i], Fuzzy[i], dA[i]}; }
  void Set(int i, const QZ_PhysValueSet& s);
  // Copies the five arrays (sizes must agree).
  void CopyValuesFrom(const QZ_PhysValue& o);

  std::vector<double> V, dV, Dir, Fuzzy, dA;
  double misfit = 0;
  int count = 0;
  int kind = 0;  // which set holds the primary values: 1 cells, 2 nodes
  std::string tracerName;
};

class QZ_Mesh2DSeis : public QZ_Mesh2D {
public:
  static constexpr float kNoData = -9999.0f;

  QZ_Mesh2DSeis();
  ~QZ_Mesh2DSeis() override;

  void Clear() override;
  bool HasValues() const { return cellValues != nullptr; }
  int InitValues(float v, float dv, float dir);
  // 4 | the value sections read (1 cells, 2 nodes) after a sound file; 0
  // when the file cannot be opened (mesh unchanged) or its mesh, regions or
  // value sections are broken (mesh then empty; LastValueError says why).
  virtual int ReadModelFile(const std::string& path);
  // Section bits read (1 cells, 2 nodes); -1 when a section is refused.
  int ReadValues(std::FILE* f, bool toReference);
  // -1 when the file cannot be opened or a section is refused.
  int ReadValuesFile(const std::string& path, bool toReference);
  virtual bool WriteModel(std::FILE* f, int flags) const;
  // Written atomically; false when the file cannot be written.
  virtual bool WriteModelFile(const std::string& path, int flags) const;
  // flags bit 1: cell section, bit 2: node section; below 1: both.
  bool WriteValues(std::FILE* f, int flags) const;

  void CellsToNodes();
  void NodesToCells();
  void RederiveBoth();
  void StoreReference();
  void RestoreReference();
  void AddCurrentToReference();
  void SetAllVelocity(double v);
  void SetAllDv(double dv);
  void SetAllDirection(double degrees);
  void SetDvAndDa(double dv, double da);
  void SetOneVelocity(int which, int index, double v);
  void SetSelectedValues(int which, double v, double dv, double dir, double fuzzy, double da,
                         bool all, int group);
  QZ_PhysValueSet GetValues(int which, int index) const;
  void SetCheckerboard(int which, int nx, int ny, double base, double amplitude);
  // Node value smoothing: every node takes the mean of itself and its
  // neighbours along lines; cells follow.
  void SmoothNodeValues();
  // The cell a point lies in (first in mesh order), -1 none; the node within
  // 1 % of the model size, -1 none.
  int MeshCellAtPoint(float x, float y) const { return TriangleAtPoint(x, y); }
  int MeshNodeAtPoint(float x, float y) const { return NearestNode(x, y); }

  // 1 when the point lies outside the model extent, else 0.
  int IsOutsideExtent(float x, float y) const { return IsOutside(x, y); }
  // Mode 0: node values (a variable whose name holds "Node") sampled at the
  // centres of an nx by ny raster of cell size h from the extent's minimum
  // corner, grid[i * ny + j] linear on the plane through the nodes of the
  // cell that holds the sample; cellMap the cell (-1 none, the sample then
  // the mean); mean the mean of the node values. False for another mode or
  // values that do not fit the mesh.
  bool RasterizeNodeValues(const QZ_Var1D* values, std::vector<double>& grid, int nx, int ny,
                           double h, std::vector<int>& cellMap, double* mean, int mode) const;

  const std::string& LastValueError() const { return valueError_; }

  QZ_PhysValue* cellValues = nullptr;
  QZ_PhysValue* nodeValues = nullptr;
  QZ_PhysValue* refCellValues = nullptr;
  QZ_PhysValue* refNodeValues = nullptr;
  float noData = kNoData;

private:
  void DeleteValues();
  std::string valueError_;
};
