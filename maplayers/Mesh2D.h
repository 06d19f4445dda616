#pragma once
// The two-dimensional mesh: nodes, lines (edges) and triangular cells in a
// plane, with optional crack segments. The model box of the base is the
// nodes' bounding box; its axes carry a regular background grid onto which
// node or cell values are interpolated for images, profiles and LEM export.
// The mesh reads and writes its own text (below), builds its adjacency,
// generates a regular staggered mesh, answers point queries, keeps selection
// flags and draws itself and values per node or per cell.
//
// Mesh text (numbers in rows are 1-based; each row's first number is its own
// number and is not read back):
//   ORG-3D-POSITION / six floats and an int
//   NODE n / "%3d %9.2f %9.2f"
//   LINE n / "%3d %3d %3d"
//   TRIANGLE_CELL n / number, zone, three nodes
//   X_TRI_LINES n / triangle number, three lines
//   K-CRACK n / number, x1, y1, x2, y2 (only when there are cracks)
// A line beginning "<" ends the mesh (the caller's file may go on).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "maplayers/Model.h"

class QZ_Vector2D;

struct QZ_MeshNode {
  float x = 0, y = 0;
  std::int16_t triangleCount = 0;
  std::int16_t triangles[24] = {};
  std::int16_t lineCount = 0;
  std::int16_t lines[24] = {};
  std::int16_t number = 0;
  std::int16_t selected = 0;
};

struct QZ_MeshLine {
  std::int16_t a = 0, b = 0;
  std::int16_t triangleCount = 0;
  std::int16_t triangles[3] = {};
};

struct QZ_MeshTriangle {
  std::int16_t nodes[3] = {};
  std::int16_t lines[3] = {};
  std::int16_t zone = 0;
  std::int16_t crackCrossings = 0;
  std::int16_t selected = 0;
};

struct QZ_MeshCrack {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class QZ_Mesh2D : public QZ_Model2D {
public:
  static constexpr int kMaxItems = 32767;  // 16-bit indices

  QZ_Mesh2D();
  ~QZ_Mesh2D() override;
  QZ_Mesh2D(const QZ_Mesh2D&) = delete;
  QZ_Mesh2D& operator=(const QZ_Mesh2D&) = delete;

  virtual void Clear();
  // 0 when the file cannot be opened or its mesh is broken (the mesh then empty).
  virtual int Load(const std::string& path);
  // 1 after a sound mesh; 0 (mesh cleared, LastError says why) when a count
  // is beyond the file or the 16-bit limit, or a row names a missing item.
  virtual int ReadText(std::FILE* f);
  virtual int WriteText(std::FILE* f) const;
  // Written atomically; 0 when it cannot be written (the old file stays).
  virtual int Save(const std::string& path) const;
  // Drawing (device mapping of the model: see QZ_Model2D).
  virtual void DrawLines(platform::DC& dc, int x, int y, double sx, double sy) const;
  virtual void DrawValueSymbols(platform::DC& dc, int x, int y, double sx, double sy,
                                QZ_Var1D* values, int size) const;
  virtual void DrawFilled(platform::DC& dc, int x, int y, double sx, double sy, QZ_Var1D* values,
                          QZ_ColorRank* ranks, unsigned flags, int mode) const;
  virtual void DrawDifference(platform::DC& dc, int x, int y, double sx, double sy,
                              QZ_Var1D* values, QZ_ColorRank* ranks, unsigned flags) const;
  virtual void DrawGridImage(platform::DC& dc, int x, int y, double sx, double sy, QZ_Var1D* values,
                             QZ_Pal1C* palette, int refine, int mode);
  virtual void DrawGridProfile(platform::DC& dc, int x, int y, double sx, double sy,
                               QZ_Var1D* values, int atX, int mode, int withAxes);
  virtual void DrawSelection(platform::DC& dc, int x, int y, double sx, double sy) const;

  int WriteCellCentres(std::FILE* f) const;
  int WriteNodeCoordinates(std::FILE* f) const;
  int ExportLayerLem(const std::string& path, QZ_Var1D* values, const std::string& title,
                     double time);

  int GenerateRegular(float x0, float y0, float x1, float y1, int n, int m,
                      const float* top = nullptr);
  int BuildTopology();

  int TriangleContains(float x, float y, int t) const;
  int TriangleAtPoint(float x, float y) const;
  int NearestNode(float x, float y) const;
  QZ_Vector2D TriangleCentroid(int t) const;
  int SegmentCrossesCrack(const QZ_MeshNode* a, const QZ_MeshNode* b) const;
  int MarkCrackedTriangles();
  // grid[i][j] at (xAxis[i], yAxis[j]) for i < nx, j < ny.
  void InterpolateToGrid(QZ_Var1D* values, double** grid, int nx, int ny, short** triangleOf,
                         double* mean, int mode) const;

  void ToggleSelected(int kind, int index);
  void InvertSelection(int kind);
  void SetAllSelected(int kind, short value);

  const std::string& LastError() const { return error_; }

  double** grid = nullptr;  // background grid, nx by ny of the model's axes
  int triangleCount = 0, lineCount = 0, nodeCount = 0, crackCount = 0;
  std::vector<QZ_MeshNode> nodes;
  std::vector<QZ_MeshLine> lines;
  std::vector<QZ_MeshTriangle> triangles;
  std::vector<QZ_MeshCrack> cracks;
  float origin[6] = {};
  int originTag = 0;

private:
  // Values per node (name holds "Node") or per triangle, with mode > 0 the
  // differences of the second values; empty when the variable does not fit.
  std::vector<double> ValuesOf(const QZ_Var1D* var, int mode) const;
  bool PerNode(const QZ_Var1D* var) const;
  void Smoothed(QZ_Var1D* values, int mode, int passes, QZ_Var2D& out);
  std::string error_;
};
