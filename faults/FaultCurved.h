#pragma once
// Curved faults on a node grid: the listric fault, whose dip flattens with
// depth over a horizontal distance d0, and the two-dip fault, whose dip runs
// from an upper to a lower value down the fault and varies along strike. Each
// cell between nodes is evaluated as a small rectangle of the half-space.
#include "faults/FaultPatch.h"

struct QZ_FaultCell {
  QZ_Vector3D centre;
  double halfLength = 0, halfWidth = 0;
  double strike = 0, dip = 0;
  QZ_SlipVector slip;
};

class QZ_FaultCurved : public QZ_FaultPatch {
public:
  QZ_FaultCurved();

  float FillGrid(QZ_NodeTable& grid, int nAlong, int nDown) override;
  // 0 when the point lies within the half-thickness of a node-grid cell; s
  // along strike, t along the surface from the top edge.
  int ToPlane(const QZ_Vector3D& p, double* st, float& n) const override;
  void UpdateFault(int retaper, const QZ_LonLatMapper* projection = nullptr) override;
  int ReadText(platform::File* file, const QZ_LonLatMapper* projection, float lengthFactor,
               QZ_FaultReadContext* context = nullptr) override;
  int Refresh() override;
  void FieldAtReceiver(float x, float y, float z, QZ_Vector3D& displacement, double* strain,
                       QZ_Earth* earth, double time) const override;
  void FieldAtPoints(double** table, int n, QZ_Earth* earth, double time) const override;
  void FieldOnGrid(float*** table, int rows, int cols, QZ_Earth* earth, double time) const override;

  // Drawing through the node grid: cells on the map, in the fault's plane,
  // depth axis and depth ticks of the curved profile in sections, and the
  // cells and node lines in OpenGL.
  void DrawOnMap(platform::DC& dc, int x0, int y0, double scale, double arrowScale,
                 const QZ_Pal1C& palette, int flags, double verticalFactor = 1) const override;
  virtual void DrawCellsInPlane(platform::DC& dc, int x0, int y0, double scale, double arrowScale,
                                const QZ_Pal1C& palette) const;
  void DrawSection(platform::DC& dc, int x0, int y0, double scale, double verticalFactor,
                   float* const* values, int nAlong, int nDown, const QZ_Pal1C& palette,
                   int smoothing, int flags) const override;
  void GLInMap(QZ_GLBatch& out, const QZ_GeoProj* projection, double scale, double tx, double ty,
               double tz, const QZ_Pal1C& palette, double arrowScale) const override;
  void GLFrame(QZ_GLBatch& out, double scale, double verticalFactor, double tx, double ty,
               double tz) const override;

  virtual void MakeNodeGrid(int nAlong, int nDown);
  virtual void MakeCells();
  // Elevation and local dip of the listric profile at horizontal distance h.
  double ProfileZ(double h) const;
  double ProfileDip(double h) const;
  // The node grid on first need (11 x 11).
  void EnsureNodeGrid();
  // The cell at row (counted from the top edge) and column; null outside.
  QZ_FaultCell* CellFromTop(int row, int column);

  float d0 = 0;
  float d1 = 0;
  double listricExponent = 0;
  QZ_Vector3D chordDir;
  QZ_FaultCurved* prevCurved = nullptr;  // not owned
  QZ_FaultCurved* nextCurved = nullptr;  // not owned
  std::vector<QZ_FaultCell> cells;
  int cellsAlong = 0, cellsDown = 0;

protected:
  // The sub-fault part of a curved block (line holds its opening line); the
  // single-cell "slip" lines only when singleCells is set.
  void ReadCellSlips(platform::File* file, char* line, bool singleCells);

public:
  // Table row of the k-th node row counted from the top edge.
  virtual int RowFromTop(int k) const { return gridDown - 1 - k; }

protected:
  // Field of every cell at receivers given in map coordinates; the callers
  // add the results into their own store.
  void CellsAtReceivers(QZ_Earth* earth, int n, const double* x, const double* y, const double* z,
                        double* disp3, double* strain6) const;
};

class QZ_FaultCurved_2Dip : public QZ_FaultCurved {
public:
  QZ_FaultCurved_2Dip();
  float FillGrid(QZ_NodeTable& grid, int nAlong, int nDown) override;
  void UpdateFault(int retaper, const QZ_LonLatMapper* projection = nullptr) override;
  int ReadText(platform::File* file, const QZ_LonLatMapper* projection, float lengthFactor,
               QZ_FaultReadContext* context = nullptr) override;
  void MakeCells() override;
  // The dip of node j (of nDown) in the column at gpos (0 .. 2 along strike,
  // 1 in the middle), and the common down-dip step of that column's nodes
  // that brings its last node to the bottom depth (0 for a column that does
  // not descend).
  double NodeDip(double gpos, int j, int nDown) const;
  double ColumnStep(double gpos, int nDown) const;

  float dipLower = 0;
  float dipExponent = 1.0f;

  int RowFromTop(int k) const override { return k; }
};
