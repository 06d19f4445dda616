#pragma once
// The layer and model container: what a model keeps on its map. The model
// domain with its regular computational mesh and node array, the map
// projection, terrain models, the map layers (catalogue and point-set layers
// in one list, every other layer in the extra list) and the selections of the
// module sheets. It loads a layer for a file by the file's type through the
// layer-kind registry (maplayers/LayerKinds.h), answers picking across all
// layers, reads the map and mesh blocks of a model file, sets node values from
// short expressions and draws plan views, value maps and overviews.
//
// Ownership: the container owns the projection, the terrain models, the node
// array, the two point series and every layer in its lists, except layers
// whose keep count is positive: those leave the lists without being deleted.
// The utility and tide layers the container makes itself are kept that way
// and freed with the container. Whenever a layer leaves the lists, every
// reference the container holds to it (current, picked, selected layers and
// chain links) is cleared.
#include <memory>
#include <string>
#include <vector>

#include "core/Vector.h"

namespace platform {
class DC;
class File;
struct SIZE;
}  // namespace platform
class QZ_Gmap;
class QZ_GeoObj;
class QZ_GeoProj;
class QZ_Pal1C;
class QZ_Var1D;
class QZ_Dem;     // terrain model (gridded layers folder)
class QZ_PSdata;  // point series (seismicity statistics)

struct QZ_MeshBox {
  float xMin, xMax, yMin, yMax, zMin, zMax;
};

// The view record of a container.
struct QZ_MeshView {
  QZ_MeshBox domain{0, 100, 0, 100, -100, 0};   // metres
  QZ_MeshBox viewBox{0, 100, 0, 100, -100, 0};  // the part the views show
  float lonWest = 0, lonEast = 0, latSouth = 0, latNorth = 0;
  float gridLine = 0.25f;  // graticule interval in degrees, 0 none
  float valueHue1 = 180, valueHue2 = 0;
  float terrainHue1 = 0, terrainHue2 = 0;
  int valuePaletteType = 2;
  int terrainPaletteType = 0;
  int showTerrain = 1;
  int scale = 0;  // map scale denominator; drawing treats values below 1 as 1
  int printMode = 2;
  int subdivisions = 5;
  int ngridX = 0, ngridY = 0, ngridZ = 0;
  int pageWidth = 150, pageHeight = 100, pageDepth = 100;  // mm
  QZ_Vector3D lightDirection{135.0, 30.0};
  QZ_GeoProj* projection = nullptr;  // owned by the container
  double centreLon = 0, centreLat = 0;
  // Switches of the 3-D scene: the box outline, option bits (4: labels),
  // a black background, and the point the camera looks at (map units).
  int showFrame = 1;
  int optionBits = 4;
  int darkBackground = 0;
  QZ_Vector3D viewTarget;
};

// Draws the terrain of a plan view (set by the folder that builds terrain
// models); until one is set the plan view draws no terrain.
using QZ_TerrainPainter = void (*)(platform::DC& dc, int x0, int y0, int width, int height,
                                   QZ_GeoProj* proj, float factor, QZ_Dem& dem,
                                   const QZ_MeshView& view);

// Re-projects a catalogue or point-set layer before it is drawn (set by the
// folder that builds those layers); until one is set they are drawn as they are.
using QZ_PointSetProjector = void (*)(QZ_Gmap& layer, QZ_GeoProj* proj);

class QZ_Mesh {
public:
  static constexpr int kMaxX = 500, kMaxY = 10000, kMaxZ = 500;

  QZ_Mesh();
  virtual ~QZ_Mesh();
  QZ_Mesh(const QZ_Mesh&) = delete;
  QZ_Mesh& operator=(const QZ_Mesh&) = delete;

  // ---- virtual operations ----
  virtual void DrawVariableMap(platform::DC& dc, int x0, int y0, QZ_Pal1C* palette, QZ_Var1D* var,
                               int subdivisions, QZ_Var1D* overlay);
  virtual void DrawMeshFrame(platform::DC& dc, int x0, int y0, int mode);
  virtual void DrawPlanView(platform::DC& dc, int x0, int y0);
  // Nonzero when the block ended at "</mesh", 0 at the end of the file.
  // `line` is the caller's 256-character buffer holding the current line.
  virtual int ReadMeshSection(platform::File* file, char* line);
  virtual void SetNodeValues(const char* expr, QZ_Var1D* var, const short* mask);
  // 1 when a map or mesh block was read; 0 otherwise, and then the
  // projection, domain, centre and scale are as they were before the call.
  virtual int ReadMapSection(platform::File* file, float unitFactor);
  virtual int ReadModelFile(const char* path);
  virtual int OpenPointFileWithDomain(const char* path);
  virtual void ApplyRandomField(const char* text, QZ_Var1D* var, const short* mask);

  // ---- construction and ownership ----
  void Clear();
  QZ_MeshView* GetView() { return &view_; }
  int AllocNodes(int n, int extra);

  // ---- layer loading (1 success, 0 failure; LastMessage says why) ----
  int LoadQuakeLayer(const std::string& path, bool append, bool magnitudeVariant);
  int LoadPointSetLayer(const std::string& path, bool append);
  int AddPointSetLayer(bool append, int mode, const std::string& name);
  int AddExtraLayer(QZ_Gmap* layer);  // takes ownership
  int LoadLayerFile(const std::string& path, bool append);
  // The message of the last load that did not add a layer (empty after a success).
  const std::string& LastMessage() const { return message_; }

  // ---- lists ----
  std::vector<QZ_Gmap*>& GetLayers() { return layers_; }
  std::vector<QZ_Gmap*>& GetExtraLayers() { return extraLayers_; }
  std::vector<std::shared_ptr<QZ_Dem>>& GetDemLayers() { return demLayers_; }
  QZ_Dem* GetDem() { return dem_.get(); }
  void SetDem(std::shared_ptr<QZ_Dem> dem) { dem_ = std::move(dem); }
  QZ_Gmap* GetLayerAt(int i);
  QZ_Gmap* GetExtraLayerAt(int i);
  QZ_Dem* GetEntryObjectAt(int i);
  // The entry owns the terrain model (the pointer carries its deleter).
  int AddDemLayer(std::shared_ptr<QZ_Dem> dem, bool append);
  void ClearDemLayers();
  void DeleteLayers(bool keepMarked);
  void ReleaseObjects();
  QZ_Gmap* ChainVisibleExtraLayers();
  QZ_GeoObj* PickAll(int x, int y, int flags);
  void SetPSdata(std::shared_ptr<QZ_PSdata> s1, std::shared_ptr<QZ_PSdata> s2);
  QZ_PSdata* GetPSdata1() { return series1_.get(); }
  QZ_PSdata* GetPSdata2() { return series2_.get(); }
  // The same series shared (the statistics dialog works on them).
  std::shared_ptr<QZ_PSdata> SharedPSdata1() const { return series1_; }
  std::shared_ptr<QZ_PSdata> SharedPSdata2() const { return series2_; }

  QZ_Gmap* currentLayer = nullptr;
  QZ_Gmap* selectedLayer1 = nullptr;
  QZ_Gmap* selectedLayer2 = nullptr;
  QZ_Gmap* pickedLayer = nullptr;
  std::string modelPath;

  // ---- mesh (model XML, defaults, expressions) ----
  int SetDefaultCube(const QZ_MeshView& box, float lon, float lat);
  int SetDefaultCylinder(float radius, float zMin, float zMax);
  void SyncAxesWithNodes(QZ_Var1D* vars, int count);
  // The mesh and map blocks that ReadMapSection reads, as text.
  std::string WriteModelText() const;
  // Whole model file written atomically; 0 when it cannot be written.
  int SaveModelFile(const std::string& path) const;

  // ---- drawing ----
  void GetPageSize(platform::SIZE* out);
  void DrawOverview(platform::DC& dc, int x0, int y0, int width, int height);
  static void SetTerrainPainter(QZ_TerrainPainter painter);
  static void SetPointSetProjector(QZ_PointSetProjector projector);
  // Re-projects a catalogue or point-set layer with the installed projector
  // (nothing without one or without a projection).
  static void ReprojectLayer(QZ_Gmap& layer, QZ_GeoProj* proj);

  // Mesh description.
  int activeNy = 0, activeNx = 0, activeNz = 0;
  std::string type = "XYZ";
  std::string order = "XYZ";
  std::string structure = "REGULAR";
  int nx = 0, ny = 0, nz = 0;
  std::vector<double> xAxis, yTable, zAxis;  // kMaxX, kMaxY, kMaxZ entries
  int xStart = 0, yStart = 0, zStart = 0;
  int xEnd = 0, yEnd = 0, zEnd = 0;
  int dimension = 1;
  std::vector<QZ_Point3F> nodes;
  int nodeCount = 0;

protected:
  // Removes a layer from every reference the container keeps (not from the lists).
  void Forget(const QZ_Gmap* layer);
  // Deletes a removed layer unless it is kept or the container's own.
  void Dispose(QZ_Gmap* layer);
  int AppendLayer(std::unique_ptr<QZ_Gmap> layer, bool extra);
  void SetMessage(const std::string& text);
  void ReplaceProjection(QZ_GeoProj* proj);
  // The area of the view record from the projection's region.
  void AreaFromProjection();
  void CopyDomainToProjection();
  // Reading a map block (after "<map"); false when a structure-line layer
  // could not be read (the block ends there).
  bool ReadMapBlock(platform::File* file, char* line, const std::string& folder, float& factor,
                    float& zoom);
  void DrawValueCells(platform::DC& dc, int x0, int y0, QZ_Pal1C* palette, double** grid, int nx,
                      int ny, int subdivisions);
  void DrawOverlay(platform::DC& dc, int x0, int y0, QZ_Var1D* overlay);

  QZ_MeshView view_;
  std::shared_ptr<QZ_Dem> dem_;
  std::vector<std::shared_ptr<QZ_Dem>> demLayers_;
  std::vector<QZ_Gmap*> layers_;
  std::vector<QZ_Gmap*> extraLayers_;
  std::shared_ptr<QZ_PSdata> series1_, series2_;
  std::unique_ptr<QZ_Gmap> utility_, tide_;  // the container's own layers
  std::string message_;
};
