#pragma once
// Property models: where material properties are sampled. A depth profile
// (QZ_Model1D), a rectangular grid in a plane (QZ_Model2D) and a 3-D grid
// (QZ_Model3D) hold node positions, a name and axis labels, not the values.
// Callers keep value grids indexed [x index][y index] along the model's axes;
// the models fill them from zone blocks, locate coordinates, pick cells and
// draw grids, profiles and series in the model frame.
#include <cstdio>
#include <string>
#include <vector>

namespace platform {
class DC;
class File;
}  // namespace platform
using QZ_File = platform::File;

class QZ_Pal1C;
class QZ_Var1D;
class QZ_Var2D;
class QZ_ColorRank;

class QZ_Model0D {
public:
  virtual ~QZ_Model0D() = default;
  std::string title;
  std::string name;
};

// One side of a 1-D or 2-D model: coefficient condition (type 0) or flux (1).
struct QZ_BoundaryCond {
  int type = 0;
  double a = 0, b = 1, c = 0;
  double q = 0;
  void Set(float a, float b, float c);
};

class QZ_Model1D : public QZ_Model0D {
public:
  enum { kMaxNodes = 1501 };
  QZ_Model1D();
  ~QZ_Model1D() override = default;

  // More than kMaxNodes nodes are clipped (with a message).
  int SetAxis(float z0, float z1, int n, const std::string& unit, const std::string& name);
  int Locate(float v, float* frac) const;
  // Zone lines up to a line beginning "<"; values has n (centred: n - 1) entries.
  void ReadZoneLines(QZ_File* file, double* values, int centred);
  void ReadBoundaryBlock(QZ_File* file, QZ_BoundaryCond sides[6]);

  std::string unit = "m";
  int n = 0;
  double z0 = 0, z1 = 0;
  std::vector<double> axis;
};

// A grid of cells from the origin: nx cells over 0..width, ny over 0..height,
// the axis texts and the grid's name.
struct QZ_GridExtent {
  double width = 1;
  int nx = 1;
  double height = 1;
  int ny = 1;
  std::string xText, yText, name;
};

class QZ_Model2D : public QZ_Model0D {
public:
  enum { kMaxNodes = 1501 };
  QZ_Model2D();
  ~QZ_Model2D() override = default;

  int SetGrid(float x0, float x1, int nx, float y0, float y1, int ny, const std::string& xLabel,
              const std::string& yLabel, const std::string& name);
  int SetGridFromVars(const QZ_Var1D* xs, const QZ_Var1D* ys, const std::string& name);
  // SetGrid over the cells of the extent (nx + 1 by ny + 1 nodes).
  int SetGridExtent(const QZ_GridExtent& e);
  int LocateX(float v, float* frac) const;
  int LocateY(float v, float* frac) const;
  int IsOutside(float x, float y) const;
  // Cell under the device point for the model drawn at (ox, oy) with scales
  // sx, sy. Without out pointers a found cell becomes the selection.
  int CellAtPoint(int px, int py, int ox, int oy, double sx, double sy, int* outI = nullptr,
                  int* outJ = nullptr);

  // Zone blocks into grid[x index][y index] of the used size (nx by ny, or
  // nx - 1 by ny - 1 with centred set).
  void ReadPolygonZones(QZ_File* file, double** grid, int centred);
  void ReadZoneLine(const char* line, double** grid, int centred);

  // Drawing: (x, y) is the logical point of the model's x0 / y1 corner,
  // sx, sy logical units per model unit.
  void Draw(platform::DC& dc, int x, int y, double sx, double sy, const QZ_Pal1C* palette,
            const QZ_Var2D* var, int refine) const;
  void DrawGrid(platform::DC& dc, int x, int y, double sx, double sy, const QZ_Pal1C* palette,
                double** values, int rows, int cols, int refine) const;
  void DrawAxes(platform::DC& dc, int x, int y, double sx, double sy,
                const std::string& title) const;
  void DrawFrame(platform::DC& dc, int x, int y, double sx, double sy) const;
  // flags bit 1 fills, bit 2 contour lines.
  void DrawContours(platform::DC& dc, int x, int y, double sx, double sy, const QZ_Var2D* var,
                    QZ_ColorRank* ranks, unsigned flags) const;
  void DrawProfileAtX(platform::DC& dc, int x, int y, double sx, double sy, const QZ_Var2D* a,
                      const QZ_Var2D* b, int withAxes) const;
  void DrawProfileAtY(platform::DC& dc, int x, int y, double sx, double sy, const QZ_Var2D* a,
                      const QZ_Var2D* b) const;
  void DrawSeriesX(platform::DC& dc, int x, int y, double sx, double sy, const QZ_Var1D* s,
                   int k) const;
  void DrawSeriesY(platform::DC& dc, int x, int y, double sx, double sy, const QZ_Var1D* s,
                   int k) const;

  // LEM grid file; 0 when it cannot be written (nothing is left behind).
  virtual int SaveLem(const std::string& path, const QZ_Var2D* var, const std::string& title,
                      double time);
  int WriteTable(const QZ_Var2D* var, const std::string& title, std::FILE* f) const;

  int PixelWidth(double sx) const { return int((x1 - x0) * sx); }
  int PixelHeight(double sy) const { return int((y1 - y0) * sy); }

  std::string xLabel = "m", yLabel = "m";
  int nx = 0, ny = 0;
  double x0 = 0, x1 = 0, width = 0, height = 0, y0 = 0, y1 = 0;
  std::vector<double> xAxis, yAxis;
  int selX = 0, selY = 0;

private:
  // Used size and position of grid point k along x / y.
  double PosX(int i, bool centred) const;
  double PosY(int j, bool centred) const;
};

class QZ_Model3D : public QZ_Model0D {
public:
  enum { kMaxNodes = 1501 };
  QZ_Model3D();
  ~QZ_Model3D() override = default;

  int SetGrid(float x0, float x1, int nx, float y0, float y1, int ny, float z0, float z1, int nz,
              const std::string& xLabel, const std::string& yLabel, const std::string& zLabel,
              const std::string& name);
  int LocateX(float v, float* frac) const;
  int LocateY(float v, float* frac) const;
  int LocateZ(float v, float* frac) const;

  std::string xLabel = "m", yLabel = "m", zLabel = "m";
  int nx = 0, ny = 0, nz = 0;
  double x0 = 0, x1 = 0, dx = 0, y0 = 0, y1 = 0, dy = 0, z0 = 0, z1 = 0, dz = 0;
  std::vector<double> xAxis, yAxis, zAxis;
  int selX = 0, selY = 0, selZ = 0;
};
