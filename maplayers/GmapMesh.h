#pragma once
// QZ_GmapMesh: the map layer of gridded results. A regular grid of nx x ny
// cells in longitude and latitude with nz layers in height (nz = 1 for a 2-D
// mesh), up to 32 named variables per cell and one reliability R per cell
// (R < 0: no data), optionally a series of snapshots. Producers create it with
// CreateGrid, name the variables, fill them and call InitOptions; the layer
// container makes one from a file with makeMeshLayerFromFile.
//
// Cell i of an axis spans edge i to edge i + 1; values belong to cell centres.
// A lookup finds the cell whose edges hold the point; interpolation runs
// between the centres around it (constant beyond the outer centres).
//
// Files: the "Gmap formatted" mesh file (binary or text data), plain mesh
// texts, LEM volumes, the polygon companion ("pol") and the sheet export.
// Readers check every count against the file before they allocate.
#include <memory>
#include <string>
#include <vector>

#include "maplayers/GeoXY.h"
#include "maplayers/Gmap.h"

class QZ_DemEx;

namespace platform {
class File;
}

// The section plane a vertical section panel is drawn under: length along
// strike, width down dip, and the point (map x, map y, z) at a distance along
// strike and down dip. The fault models' section geometry implements it.
class QZ_MeshSectionPlane {
public:
  virtual ~QZ_MeshSectionPlane() = default;
  virtual double Length() const = 0;
  virtual double Width() const = 0;
  virtual void PointAt(double along, double down, double out[3]) const = 0;
};

class QZ_GmapMesh : public QZ_Gmap {
public:
  enum { kMaxVars = 32, kRowCount = 23, kKindCode = 4 };
  // Largest number of cells x variables a layer holds (4 GiB of floats).
  static constexpr long long kMaxValues = 1LL << 30;
  enum Source { kCurrent = 0, kBase = 1 };

  explicit QZ_GmapMesh(const std::string& path);
  ~QZ_GmapMesh() override;

  // ---- mesh branch
  virtual int MergeFile(const std::string& path);
  // Loads snapshot i into the variables; a plain mesh has no series (0).
  virtual int LoadSnapshot(int i);
  // 1, or 0 when the file cannot be written (the old file then stays).
  virtual int WriteGmapFile(const std::string& path, int text);
  // The section surface under a plane: a terrain of x, y, z, value and
  // reliability node grids [along][down] (bottom row first) with the current
  // variable looked up at every node; the caller owns it. Null without a
  // current variable or a plane.
  virtual QZ_DemEx* MakeSectionSurface(QZ_GeoProj* view, const QZ_MeshSectionPlane& plane);
  // The terrain of a section surface with x, y, z filled from the plane and
  // zero values and reliabilities: nodes every max(length, width)/100, 11 to
  // 101 on each side. Null for a plane without extent.
  static QZ_DemEx* NewSectionSurface(const QZ_MeshSectionPlane& plane, const std::string& title);
  // A section surface of this layer in the 3-D view, placed as DrawGL places
  // map points: quad strips between neighbouring down-dip rows, coloured by
  // the palette; nodes whose reliability lies outside the "Reliability"
  // range break the strips. The number of strips drawn.
  int DrawGLSectionSurface(QZ_GeoProj* view, QZ_DemEx& surface, float scale, float dx, float dy,
                           float dz);
  // A text the layer shows in the 3-D view beside what DrawGL draws (the
  // wave layers' time): its place in the scene (as DrawGL places points),
  // its size in scene units and the text; false when the layer shows none.
  struct Label3D {
    double x = 0, y = 0, z = 0;
    float size = 0.3f;
    std::string text;
  };
  virtual bool SceneLabel(QZ_GeoProj* /*proj*/, float /*scale*/, float /*dx*/, float /*dy*/,
                          float /*dz*/, Label3D* /*out*/) {
    return false;
  }

  // ---- layer operations
  int OnOptionChanged(int row) override;
  int RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  int Step(int a, int b, int c) override;
  int SaveAs(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon) override;
  int WriteFile(const std::string& path, QZ_GeoProj* proj = nullptr,
                const std::vector<QZ_Vector2D>* polygon = nullptr) override;
  // mode: nonzero reads the header only where the file kind allows it.
  int ReadFile(int mode = 0) override;
  void InitOptions() override;
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  std::string ValueTextAt(double x, double y, QZ_GeoProj* proj) override;
  int DrawLegend(platform::DC& dc, int x, int y, int w, int h) override;
  int DrawScale(platform::DC& dc, int x, int y, int w, int h) override;
  double ValueAt(double x, double y) override;
  QZ_Pal1C* GetPalette() override { return palette.get(); }
  // The 3-D view: blocks (block display flag) or slice and sections, then the
  // grid lines (mesh-lines flag) or else the isosurface; 0 when the view
  // misses the data box.
  int DrawGL(QZ_GeoProj* proj, float scale, float dx, float dy, float dz) override;
  // Block model with zone filter, corner cut and low/high cuts; cells drawn.
  int DrawGLBlocks(QZ_GeoProj* proj, float scale, float dx, float dy, float dz);
  // Horizontal slice at "Floor(z, m)" with two W-E and two S-N sections; 1 drawn.
  int DrawGLSlices(QZ_GeoProj* proj, float scale, float dx, float dy, float dz);
  // Grid lines on the top and the four walls; the number of lines.
  int DrawGLMeshLines(QZ_GeoProj* proj, float scale, float dx, float dy, float dz);
  // The isosurface depth map, solid and/or wire, coloured by depth.
  int DrawGLIsosurface(QZ_GeoProj* proj, float scale, float dx, float dy, float dz);

  // ---- grid
  // 1 on success; 0 (nothing changed) for fewer than 1 cell on an axis or a
  // grid beyond the limit. One cell on an axis gets the edges x0 and x1.
  int CreateGrid(float x0, float x1, int nx, float y0, float y1, int ny, float z0, float z1, int nz,
                 int variables);
  void SetVariableInfo(int i, const std::string& name, const std::string& unit, float vmin,
                       float vmax);
  // Values of a simulator output record (one double per cell, x fastest).
  void CopySolutionVariable(const double* values, std::size_t count, int i);
  // First and last x, y and layer index of the cells under the view.
  void CellRangeOfBox(const QZ_GeoProj* proj, int range[6]) const;
  int SetAsBaseData();
  void SmoothCurrentVariable(int passes);
  void BuildIsoDepthMap(float value, int sub);

  // ---- values
  // The value of variable v (negative: the current one) at (x, y, z); sub > 1
  // interpolates. Outside the grid: -9999 with reliability -1.
  float LookupValue(float x, float y, float z, float* reliability, int sub, int v) const;
  // The same for n points at one height, into out (and rel when given);
  // faster than single lookups for many scattered points.
  void LookupValues(const float* x, const float* y, float z, int n, float* out, float* rel, int sub,
                    int v) const;
  float LookupCellValue(float x, float y, float z, float* reliability, int sub, Source source,
                        int v) const;
  // The refined horizontal section of the current variable at depth d; sub
  // is handed back as used (reduced for very fine sections). 1 built.
  int BuildSection(float depth, int* sub);
  int DrawCells(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale);
  int DrawAmplitudeBars(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale);
  // The vertical section panel under a plane; 1 drawn.
  int DrawSectionPanel(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale,
                       const QZ_MeshSectionPlane& plane);

  // ---- statistics and series into a result table; 1 filled, 0 not
  int WindowNodeTable(QZ_GeoProj* proj, QZ_MultiVarObj* table);
  int WindowStatistics(QZ_GeoProj* proj, QZ_MultiVarObj* table, const std::vector<QZ_XY>* polygon);
  int WindowMaximumSeries(QZ_GeoProj* proj, QZ_MultiVarObj* table);
  int WindowMaximum(QZ_GeoProj* proj, QZ_MultiVarObj* table);
  int PointTimeSeries(QZ_GeoProj* proj, QZ_MultiVarObj* table);
  int LineProfile(QZ_GeoProj* proj, QZ_MultiVarObj* table);
  int TimeDistanceTable(QZ_GeoProj* proj, QZ_MultiVarObj* table);
  int DistanceTimeTable(QZ_GeoProj* proj, QZ_MultiVarObj* table);

  // ---- files
  int ReadMeshFile(const std::string& path, int headerOnly);
  int ReadPlainMeshText(platform::File* file, int headerOnly);
  int ReadLemVolume(const std::string& path, int headerOnly);
  int ReadPolygonFile(const std::string& path);
  int ExportSheet(const std::string& path);

  // ---- access
  int CellIndex(int i, int j, int k) const { return (k * ny + j) * nx + i; }
  float* Var(int v) { return varData[v].data(); }
  const float* Var(int v) const { return varData[v].data(); }
  bool HasBase() const {
    return int(baseData.size()) == varCount && varCount > 0 &&
           baseData[0].size() == reliability.size();
  }
  // True when the arrays match the counts (a header-only read leaves none).
  bool HasGrid() const;
  // The shown value of cell c: current variable, minus base when differential.
  float ShownValue(int c) const;
  std::string TimeText() const;

  std::string varNames[kMaxVars];
  std::string varUnits[kMaxVars];
  float varMin[kMaxVars];
  float varMax[kMaxVars];
  int nx = 0, ny = 0, nz = 0;
  int varCount = 0;
  int currentVar = 0;
  int overlapVar = -1;
  std::vector<std::vector<float>> varData;   // [var][(k ny + j) nx + i]
  std::vector<std::vector<float>> baseData;  // reference copies
  std::vector<float> reliability;
  std::vector<float> xEdges, yEdges, zEdges;
  // Refined section of the current variable: values and reliabilities.
  std::vector<float> sectionTable, sectionTable2, sectionXEdges, sectionYEdges;
  int sectionNx = 0, sectionNy = 0;
  std::vector<float> isoDepthTable, isoXEdges, isoYEdges;  // [isoNy][isoNx]
  int isoNx = 0, isoNy = 0;
  int differential = 0;
  int referenceSnapshot = 0, currentSnapshot = 0;
  int snapshotCount = 1;
  double startTime, currentTime, referenceTime;
  std::vector<double> snapshotTimes;  // seconds after startTime
  std::vector<QZ_XY> polygon;         // (lon, lat) of the polygon companion
  int blockDisplay = 1;
  int meshLines = 0;
  int lowCut = 0, highCut = 1;
  QZ_GmapMesh* partner = nullptr;
  float coordinateScale = 1.0f;
  std::string linkText;

  // Shared by all mesh layers: the animation's next frame and AVI frames written.
  static int stepFrame;
  static int aviFrames;

protected:
  void SetPaletteFromVariable(int v);
  bool CellPassesPolygon(float x, float y) const;
  // Reliability range of the "Reliability" row.
  void ReliabilityRange(float* lo, float* hi) const;
  // Window cell ranges, or false when the layer has nothing under the view.
  bool Window(const QZ_GeoProj* proj, int* i0, int* i1, int* j0, int* j1) const;
  int AllocateArrays(int variables);
  // Bit 1: never interpolated ("ID"); bit 2: interpolated as slowness ("Vp", "Vs").
  int NameFlags(int v) const;
  float LookupCore(const float* grid, float x, float y, float z, float* rel, int sub, int flags,
                   const float inv[3]) const;
};

// The layer container's factory for files with the extensions "xyz" and
// "lem": a mesh layer read from the file, or null with the reason in *err.
std::unique_ptr<QZ_Gmap> makeMeshLayerFromFile(const std::string& path, std::string* err);
