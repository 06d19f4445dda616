#pragma once
// The Coulomb result layer of a map: it owns a Coulomb engine, loads a
// project or further lake and fault files into it, draws the engine's
// source faults and surface loads on the map, and runs the engine's point
// report, history, profile, 3-D grid and rate-change computations for the
// points its option rows give. Every number comes from the engine; the
// layer turns rows into engine calls and shows or tabulates the answers.
//
// The engine keeps computing in its own projection (the project's, in
// metres); the map draws the faults and loads through the map's own
// projection from their geographic positions, so a map in another
// projection never changes the model.
#include <memory>
#include <string>

#include "core/Solver.h"
#include "maplayers/Gmap.h"
#include "rockphysics/RockFluid.h"

class QZ_Coulomb;
class QZ_GmapMesh;

class QZ_GmapCoulomb : public QZ_Gmap {
public:
  enum { kRowCount = 21 };
  // The path is not read; the title is the layer's.
  QZ_GmapCoulomb(const std::string& path, const std::string& title);
  ~QZ_GmapCoulomb() override;

  // Row 1 sets the fault display mode, row 2 the maximum slip (m); both 2
  // (redraw). Other rows 0.
  int OnOptionChanged(int row) override;
  // Command 10 (row 14 "Run..") and 20 (row 20 "R(t).."); other commands 0.
  int RunOption(QZ_GeoProj* proj, int command, QZ_MultiVarObj* table) override;
  // Command 20 (row 17 "3D Mesh"): a mesh layer "CFS" of the engine's
  // selected output variables over the view's region; null otherwise, and
  // without a loaded model.
  QZ_Gmap* CreateLayer(QZ_GeoProj* proj, int command) override;
  // The source faults and surface loads through the view's projection;
  // nothing before the map handed the layer a view (ProjectSources), when
  // the engine holds no model or the view's region misses the data box.
  // The number of faults and load cells drawn.
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  // The source faults in the 3-D map view (quads coloured by their slip,
  // corners through the map's projection, heights times its vertical
  // factor); 1 when drawn, 0 without a view or a model.
  int DrawGL(QZ_GeoProj* proj, float scale, float dx, float dy, float dz) override;
  int DrawOverlay(platform::DC&, int, int, QZ_GeoProj*, float, const QZ_SectionMapping*) override {
    return 0;
  }
  // The layer reads no file of its own.
  int ReadFile(int) override { return 1; }
  int ReadFileWithProjection(const QZ_GeoProj*) override { return 1; }

  // Called by the map before drawing: remembers the view and lets the loads
  // place their cells; 1.
  int ProjectSources(QZ_GeoProj* view);
  // Reads the project at path into a new engine, which replaces the old one
  // (faults, loads and drawing settings) only when the read succeeded; the
  // data box becomes the project's region. 1 read, 0 (reason in *error, the
  // old model kept) otherwise. A project whose file was cut short is read as
  // far as it goes: 1, and *error says what was not read.
  int LoadProject(QZ_GeoProj* view, const std::string& path, std::string* error = nullptr);
  // Adds the fault and surface-load blocks of a file (a lake file, a fault
  // file, a finite-fault text) to the engine: the number of sources added,
  // 0 when the file gave none. What the file held and was not read (a file
  // cut short, the source limit, lines that are no fault lines) is in
  // *notRead, empty when it was read whole.
  int AddSources(QZ_GeoProj* view, const std::string& path, std::string* notRead = nullptr);

  QZ_Coulomb* GetCoulomb() const { return engine_.get(); }
  // The engine holds faults or surface loads.
  bool HasModel() const;
  // The project's region (west, east, south, north); false without one.
  bool ProjectRegion(double box[4]) const;
  // Whether a map handed the layer a view (drawing happens only then).
  bool HasMapView() const { return mapView_; }
  // The fault display mode (0 outline, 1 arrow, 2 colour bar, 3 full) and
  // the top of the slip colours (m) the drawing uses.
  int DisplayMode() const;
  double MaxSlip() const;
  // The "R(t)/r" seismicity-rate response of the rate-and-state model to a
  // stress step dTao (in units of A sigma) after t/ta.
  static double RateResponse(double tOverTa, double dTao);

private:
  void FillRows();
  // p (0: p1, 1: p2) projected with the engine's projection: map x, y and z
  // (m, up); false without a projection.
  bool Point(int p, double out[3]) const;
  int RunPoint(QZ_GeoProj* proj, QZ_MultiVarObj* table);
  int RunRateTable(QZ_MultiVarObj* table);

  // The rock and fluid set and the run settings of the layer, kept at their
  // defaults: no row of the layer edits them.
  QZ_RockFluidSet rockFluid_;
  QZ_Running running_;
  std::unique_ptr<QZ_Coulomb> engine_;
  QZ_GeoProj* view_ = nullptr;  // not owned
  bool mapView_ = false;
};
