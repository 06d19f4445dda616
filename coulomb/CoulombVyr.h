#pragma once
// The Coulomb document's model: the Coulomb engine joined with the layer and
// mesh container and the stepping-solution interface. Besides the engine it
// keeps a terrain model (the container's), the earth-model and tide layers in
// the container's extra-layer list, the list of computed result grids
// (horizontal, terrain, section and fault grids) that the plan, section and
// 3-D views draw, a 3-D pore-pressure diffusion mode reached as pore-pressure
// type 4, and its own project reader that adds terrain, map layers and the
// solution name to what the engine reads.
//
// Result grids are 35-frame QZ_DemEx meshes over nx x ny nodes (frame k is
// [i][j], i along the first count): x, y, z (map metres, z up), output
// variables 01..28 in frames 3..30, the receiver strike, dip and rake used at
// the node in 31..33 and the azimuth of the first principal axis in 34.
// Coordinate-only grids (elevation) have 3 frames.
#include <memory>
#include <string>
#include <vector>

#include "core/Solver.h"
#include "coulomb/Coulomb.h"
#include "maplayers/Mesh.h"

class QZ_Dem;
class QZ_DemEx;
class QZ_FaultPatch;
class QZ_GeoProfile;
class QZ_Gmap;
class QZ_GmapEarth;
class QZ_MultiVarObj;
class QZ_PorePress3D_InH;
struct QZ_FaultRecord;
namespace platform {
class DC;
class File;
struct SIZE;
}  // namespace platform

// One entry of the result-grid list. The shell's terrain entry of the same
// name (app/QZ_DemLayer.h) is another type linked into the same program, so
// this one lives in a namespace of the Coulomb model: one name, two types, no
// clash of their constructors and destructors at link time.
namespace coulomb_model {
struct QZ_DemLayer {
  QZ_DemLayer();
  ~QZ_DemLayer();
  QZ_DemLayer(const QZ_DemLayer&) = delete;
  QZ_DemLayer& operator=(const QZ_DemLayer&) = delete;

  std::unique_ptr<QZ_DemEx> grid;  // owned
  // Two work tables of nx x ny x 3 floats for the drawing code; empty when a
  // grid count is 2000 or more.
  std::vector<float> work1, work2;
  std::unique_ptr<QZ_GeoProfile> profile;  // the plane of a section grid, else null
  QZ_FaultPatch* fault = nullptr;          // the fault a fault grid lies on (not owned)
};
}  // namespace coulomb_model

class QZ_CoulombVyr : public QZ_Coulomb, public QZ_Mesh, public QZ_Solution {
public:
  // Within the model the entry is named plainly; outside it is
  // QZ_CoulombVyr::QZ_DemLayer, so that the shell's terrain record of the
  // same name can stand beside it in one source.
  using QZ_DemLayer = coulomb_model::QZ_DemLayer;
  // owner: passed on to the pore-pressure solvers the model makes;
  // running: the document's run settings (not owned, may be null).
  QZ_CoulombVyr(void* owner, QZ_Running* running);
  ~QZ_CoulombVyr() override;

  // Releases terrain, projection and point data of the map part, the faults
  // and loads of the engine and the 3-D solver. Result grids and the
  // earth-model and tide layers stay.
  void Reset() override;

  // ---- terrain and map region
  // Reads a terrain model (format by extension). 1 when read; 0 (no terrain,
  // reason in the log) otherwise.
  int LoadDem(const std::string& path) override;
  // direction != 0: the geographic area (and the projection's region) from
  // the metric box; 0: the metric box from the projection's region.
  void SyncMapRegion(int direction) override;

  // ---- pore pressure: types below 4 are the engine's; type 4 the 3-D solver
  float LoadPorePressure(double x, double y, double z, double time, int type,
                         float* diffusivity) override;
  int SetupPorePressure3D(float x0, float x1, int nx, float y0, float y1, int ny, float z0,
                          float z1, int nz);
  // 0 when nothing had to be done, else 1.
  int AdvancePorePressure3D(double time);
  float PorePressure3DAt(float x, float y, float z, float* diffusivity);
  QZ_PorePress3D_InH* GetPorePressure3D() const { return pore3d_.get(); }

  // ---- result grids
  std::vector<std::unique_ptr<QZ_DemLayer>>& GetResultGrids() { return resultGrids_; }
  void ClearResultGrids();
  // Takes the grid; tag: the fault a fault grid lies on (null: none). Returns 1.
  int AddResultGrid(std::unique_ptr<QZ_DemEx> grid, int append, QZ_FaultPatch* tag = nullptr);
  // Takes the grid and gives it the section plane from start to end (map
  // metres) between bottom and top (m), dipping dip radians. Returns 1.
  int AddSectionGrid(std::unique_ptr<QZ_DemEx> grid, int append, const double* start,
                     const double* end, float bottom, float top, float dip);

  // The grid builders return the grid they added to the list (owned by the
  // list), or null when the counts are unusable, the grid cannot be allocated
  // or the evaluation was stopped; the list is then as it was.
  QZ_DemEx* HorizontalGrids(float x0, float x1, int nx, float y0, float y1, int ny, float z,
                            const QZ_FaultRecord* receiver, int append, double time);
  QZ_DemEx* HorizontalGridsDeg(float west, float east, int rows, float south, float north, int cols,
                               float z, const QZ_FaultRecord* receiver, int append, double time);
  // Null without a terrain model.
  QZ_DemEx* TerrainGrids(QZ_Dem* terrain, float elevation, const QZ_FaultRecord* receiver,
                         int append, double time);
  // A 3-frame coordinate grid of the terrain (not added to the list; the
  // caller owns it). Null without a terrain model.
  std::unique_ptr<QZ_DemEx> ElevationGrids(QZ_Dem* terrain, int unused);
  // dip in degrees; width: horizontal width of an inclined or listric
  // section (below 0.1: from the dip).
  QZ_DemEx* VerticalGrids(float x0, float x1, float y0, float y1, int nAlong, float bottom,
                          float top, int nDown, const QZ_FaultRecord* receiver, int append,
                          float dipDeg, float width, double time);
  // The Coulomb stress on a fault plane with, when a dated surface load
  // exists and diffusion is on, the pore pressure diffusing from the water at
  // its top until time t; the observation node's history into table (6
  // columns) when given.
  QZ_DemEx* FaultGridStress(QZ_FaultPatch* fault, float friction, float spacing, int diffusion,
                            int append, float dt, float interval, double t, float obsStrike,
                            float obsDip, QZ_MultiVarObj* table = nullptr);
  // Output variable 22 of every result grid becomes the damage rate; returns 22.
  int DamageRate(float C, float Beta, float Eta0);

  // ---- project reader
  // Takes over a project read by the engine's reader and gives the map part
  // the engine's domain: projection, metric and geographic box, scale, counts.
  void AdoptProject(QZ_CoulombProject& project) override;
  // A project without a projection, area or readable terrain gets a plain
  // projection at its centre (with a warning), never none.
  bool AcceptProject(QZ_CoulombProject& project, std::string* error) override;
  // The map part's view record from the engine's domain record.
  void SyncMeshFromDomain();
  // Reads a Coulomb project (an open text file) into the model: the engine's
  // sources, stress and receiver, the terrain with its map set-up, map
  // layers and the solution name. A failed read leaves the model as it was.
  // Returns 1 when read, 0 otherwise (reason in `error` and the log).
  int ReadProject(platform::File* file, int flag, const std::string& path = {},
                  std::string* error = nullptr);
  // Opens a path and reads it as above.
  int LoadProject(const std::string& path, std::string* error = nullptr);

  // ---- the solution view: reading is the project reader; the stepping
  // slots have nothing to do (the step is the base's, which does nothing)
  int AllocateWork() override { return 1; }
  int StartRun(const char*) override { return 1; }
  int DefineOutputs() override { return 1; }
  int ReadXml(platform::File* stream, int flag) override { return ReadProject(stream, flag); }
  // Also the map part's open-a-model-file: opening the mesh opens the project.
  int ReadModelFile(const char* path) override { return path ? LoadProject(path) : 0; }
  int WriteResults(int) override { return 1; }
  int SimulatorHook1(void*) override { return 1; }
  int SimulatorHook2() override { return 1; }
  int SimulatorHook3() override { return 1; }
  int SimulatorHook4() override { return 1; }

  // ---- drawing (plan view, section page), defined with the drawing code
  platform::SIZE* SectionPageSize(platform::SIZE* out);
  void DrawSections(platform::DC& dc, int x0, int y0);
  void Render(platform::DC& dc, int a, int b);

  // ---- layers and owner
  std::vector<QZ_Gmap*>& GetExtraLayers() { return QZ_Mesh::GetExtraLayers(); }
  QZ_Gmap* GetEarthLayer() const { return earthLayer_; }
  QZ_Gmap* GetTideLayer() const { return tideLayer_; }
  void* GetOwner() const { return owner_; }
  QZ_Mesh* AsMesh() { return this; }
  QZ_Coulomb* AsEngine() { return this; }
  QZ_Solution* AsSolution() { return this; }
  // The integer the document reads through the model's spare pointer (0).
  int SpareValue() const { return 0; }

  // The built-in sample sources and surface load a new model holds.
  void AddSamples();

private:
  std::vector<std::unique_ptr<QZ_DemLayer>> resultGrids_;
  std::unique_ptr<QZ_GmapEarth> earthOwned_;  // stands in the extra-layer list
  QZ_Gmap* earthLayer_ = nullptr;
  QZ_Gmap* tideLayer_ = nullptr;  // the container's own tide layer
  std::unique_ptr<QZ_PorePress3D_InH> pore3d_;
  void* owner_ = nullptr;
  double pore3dStart_ = 0;  // start time of the 3-D solver (days)
  double pore3dNow_ = 0;    // its current time (days)
  float box3d_[6] = {0, 0, 0, 0, 0, 0};
  int n3d_[3] = {0, 0, 0};
  bool warned3d_ = false;  // a type-4 query without a solver was reported
};
