#pragma once
// GPS velocity layer: station velocities read into the points of a
// triangle-mesh layer (speed, its error and the components as variables),
// drawn as arrows and error ellipses over the cells, with the data list, the
// profile across a line A-A', the empirical covariance of the field and the
// fault-parallel velocity profile with its arctangent (locking-depth) fit.
#include <memory>
#include <string>
#include <vector>

#include "maplayers/GmapTriMesh.h"

namespace platform {
class JobControl;
}

class QZ_GmapMesh;
struct QZ_GeoTriangle;

class QZ_GmapGPS : public QZ_GmapTriMesh {
public:
  QZ_GmapGPS(const std::string& path, const std::string& name);
  ~QZ_GmapGPS() override;

  int OnOptionChanged(int row) override;
  int RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  int SaveAs(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon) override;
  // The stations as a velocity file this layer reads back (header with the
  // layer name and link, "mm/yr"); 1, or 0 with the old file untouched.
  int WriteFile(const std::string& path, QZ_GeoProj* proj = nullptr,
                const std::vector<QZ_Vector2D>* polygon = nullptr) override;
  // 1 when at least one station was read; 0 (reason in LastError) when the
  // file cannot be opened (layer unchanged) or holds no station.
  int ReadFile(int mode = 0) override;
  void InitOptions() override;
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  int DrawGL(QZ_GeoProj* proj, float scale, float dx, float dy, float dz) override;
  int DrawLegend(platform::DC& dc, int x, int y, int h, int w) override;
  int MakeDataList(QZ_GeoProj* proj, QZ_MultiVarObj* table) override;
  int MakeProfile(QZ_GeoProj* proj, QZ_MultiVarObj* table) override;

  // Empirical covariances of the velocity components in 21 distance classes
  // and their Gaussian fits (rows 21-23 take the results); 8 columns.
  int EstimateCovariance(QZ_GeoProj* proj, QZ_MultiVarObj* table);
  // Fault-parallel velocity across the trace A-A' with the arctangent fit
  // when both sides hold 4 or more stations; the row count.
  int MakeFaultParallelTable(QZ_GeoProj* proj, QZ_MultiVarObj* table);

  // Strain rate (1e-9 per year) and rotation from the station velocities,
  // planar offsets in metres from the projection. One estimate per triangle
  // of the region (null when fewer than 3 result); least squares at each of
  // nX by nY grid nodes from at most 50 stations within 4 "Dist interv.";
  // Gaussian-kernel collocation at each node from all stations of the region
  // (rows 21-23; null without correlation distances above 0 or with
  // covariance sums of 0 or less). Nodes from 4 stations or fewer hold
  // -1.1e25. nX, nY >= 2, else null. The caller owns the layer.
  std::unique_ptr<QZ_GmapTriMesh> StrainFromTriangles(QZ_GeoProj* proj);
  // job, when given, gets the grid rows done of all; its Stop ends a grid
  // early with null.
  std::unique_ptr<QZ_GmapMesh> StrainLeastSquaresGrid(QZ_GeoProj* proj, int nX, int nY,
                                                      platform::JobControl* job = nullptr);
  std::unique_ptr<QZ_GmapMesh> StrainCollocationGrid(QZ_GeoProj* proj, int nX, int nY,
                                                     platform::JobControl* job = nullptr);
  // The method of row 24 with the grid of row 25, as the layer "Strain";
  // null with the reason in `why` (a Stopped job's too).
  virtual std::unique_ptr<QZ_Gmap> StrainOfChosenMethod(QZ_GeoProj* proj, std::string* why,
                                                        platform::JobControl* job = nullptr);
  // Whether the chosen method computes a grid (long for many nodes: the
  // caller may run it on the worker thread, which reads the stations, the
  // rows and the projection only); the triangles' method and the SAR
  // layer's work on the window's thread.
  virtual bool StrainMakesGrid() const;

  // The last fit of the fault-parallel profile: p0..p3 and their 95 %
  // half-widths; `fitted` false when none ran.
  struct ArctanFit {
    bool fitted = false;
    double p[8] = {};
  };
  const ArctanFit& LastFit() const { return lastFit_; }

protected:
  // The triangles of the layer's mesh (made first when it is not) whose
  // corners lie inside the map's region and whose point indices are valid,
  // and an empty mesh layer over the region for the per-triangle results.
  std::vector<const QZ_GeoTriangle*> TrianglesInRegion(const QZ_GeoProj& proj);
  static std::unique_ptr<QZ_GmapTriMesh> MeshOverRegion(const QZ_GeoProj& proj);

  ArctanFit lastFit_;
};

// Draw callbacks of the graph pane (data: the QZ_GmapGPS layer): speed and
// azimuth along A-A', and the fault-parallel profile with its fit.
void DrawVelocityProfile(void* layer, platform::DC& dc, int xMargin, int yMargin, int width,
                         int height);
void DrawFaultParallelProfile(void* layer, platform::DC& dc, int xMargin, int yMargin, int width,
                              int height);
