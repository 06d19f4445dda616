#pragma once
// The focal-mechanism layer: a catalogue layer whose events carry their
// mechanisms. Read from Global CMT NDK files, our CMT catalogue text, CSV
// mechanism lists and two column layouts; drawn as beach balls, radiation
// patterns or axis sticks on the plan view, as beach balls on sections and
// as crosses with fault patches in 3-D; written back as CMT text; exported
// as fault blocks of the Coulomb project reader; a stress source of the
// Coulomb computations through the fault patch of each shown mechanism.
#include <memory>
#include <string>
#include <vector>

#include "faults/FaultPatch.h"
#include "maplayers/EQMT.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/LayerContext.h"

class QZ_Earth;
class QZ_Coulomb;

class QZ_GmapPs_EQMT : public QZ_GmapPs_EQ {
public:
  QZ_GmapPs_EQMT(const std::string& path, const std::string& name);
  ~QZ_GmapPs_EQMT() override;

  int OnOptionChanged(int row) override;
  // The command rows: 1 add events, 3 clear the tidal phases, 5 the surface
  // switch, 11 axes and Riedel tables, 17 tidal phases (item 0) and the
  // fault export (item 7). For a caller that runs jobs, the tidal phases
  // of item 0 wait in TakeJob (kQZ_RunJob): the tides of copies of the
  // events on the worker thread, the table and the phases after.
  int RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  bool TakeJob(QZ_LayerJob& job) override;
  int SaveAs(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon) override;
  // CMT catalogue text of the shown mechanisms; the number written, 0 when
  // the file cannot be written (nothing is left behind).
  int WriteFile(const std::string& path, QZ_GeoProj* proj = nullptr,
                const std::vector<QZ_Vector2D>* polygon = nullptr) override;
  int ReadFile(int limit = 0) override;
  int ReadFileWithProjection(const QZ_GeoProj* proj) override;
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  int DrawGL(QZ_GeoProj* proj, float scale, float dx, float dy, float dz) override;
  std::string CopyObjectText(int index) override;
  int DrawLegend(platform::DC& dc, int x, int y, int w, int h) override;
  int DrawOverlay(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale,
                  const QZ_SectionMapping* section) override;
  // The fault patch of every shown mechanism that happened before the
  // request's time adds its field (plane of the "Fault.." row, tapered by
  // length, shear modulus of the request's earth model). Return 1.
  int ComputeAtPoint(QZ_CoulombPoint& request) override;
  int ComputeOnSection(QZ_CoulombSection& request) override;
  int ComputeOnMesh(QZ_CoulombMesh& request) override;
  std::string SelectionSummary() override;
  int ImportFile(QZ_GeoProj* proj, int onlyInRegion) override;
  int Project(QZ_GeoProj* proj) override;

  // Reads a mechanism file into the layer; region: east, west, north, south
  // (degrees) or null. The file is read into a new list that replaces the
  // layer's only when it holds a mechanism: 1 then, 0 otherwise (the layer
  // as it was; LastError says why).
  int ReadMechanisms(const std::string& path, const float* region);
  void ClearMechanisms();
  std::vector<std::unique_ptr<QZ_EQMT>>& GetMechanismList() { return mechanisms; }
  const std::vector<std::unique_ptr<QZ_EQMT>>& GetMechanismList() const { return mechanisms; }
  std::vector<QZ_EQMT*> GetEventList() override {
    std::vector<QZ_EQMT*> out;
    out.reserve(mechanisms.size());
    for (auto& m : mechanisms) out.push_back(m.get());
    return out;
  }
  // Records of the last read that were too short for their layout (skipped).
  int SkippedRecords() const { return skipped_; }

  // "<fault>" blocks of the shown mechanisms for the Coulomb project reader
  // (plane choice as the "Fault.." row: 0 plane 1, else plane 2); the number
  // written, 0 when the file cannot be written.
  int WriteFaultXml(QZ_GeoProj* proj, const std::string& path, float rigidity, int planeChoice);
  // The fault patch of mechanism i as the contributions build it (plane of
  // the "Fault.." row, tapered sub-patches by length).
  void ContributionPatch(std::size_t i, const QZ_GeoProj& proj, double rigidity,
                         QZ_FaultPatch& patch);

  // Azimuth and angle from the vertical of the P (item 0, 1), T (0, 2) axes
  // and both plane normals (0, 3) of the shown mechanisms. 1 filled.
  int AxesTable(QZ_MultiVarObj* table, int item);
  // Slip angle of each shown mechanism's plane 1 to the reference plane of
  // the "Static & other utilities" hint ("strike=, dip=, rake="). 1 filled.
  int RiedelTable(QZ_MultiVarObj* table);
  // The data file of the damped stress-tensor inversion: box indices and
  // dip direction, dip and rake of nodal plane `plane` (1 or 2) of every
  // shown mechanism inside the boxes; the number of data lines, 0 when the
  // file cannot be written.
  int WriteStressInversionData(QZ_GeoProj* proj, const std::string& path, int plane);
  // Misfit and model variance of the inversion of a data file for the 27
  // damping values in space (time false) or in time. 1 filled.
  int TradeOffTable(const std::string& path, QZ_MultiVarObj* table, bool time);
  // For every shown mechanism: the nearest box of an inversion result file
  // scaled to the critical state at its depth, fit angle, slip tendency and
  // pore-pressure rise on both planes, the plane of larger slip tendency
  // made plane 1. The number of rows (0: an empty table).
  int PorePressureTable(const std::string& path, QZ_MultiVarObj* table);
  // A triangle-mesh layer of the fit angle and pore pressure of the shown
  // mechanisms within the maximum fit angle (the caller owns it); null with
  // fewer than 5 of them.
  QZ_Gmap* FitAnglePpLayer(QZ_GeoProj* proj, float maxFitAngle);
  // Triangle diagram of the mechanism classes, drawn from (x, y).
  void DrawTriangleDiagram(platform::DC& dc, int x, int y);
  // The graph-pane drawing of the triangle diagram with a layer as data; a
  // layer deleted since the pane was given it draws nothing.
  static void DrawTriangleCallback(void* layer, platform::DC& dc, int x, int y, int width,
                                   int height);

  // Mechanism-type colour (thrust blue, strike-slip green, normal red, else grey).
  static std::uint32_t TypeColour(const QZ_EQMT& m);
  // Beach-ball size of a mechanism in logical units.
  int SymbolSize(const QZ_EQMT& m) const;

  std::vector<std::unique_ptr<QZ_EQMT>> mechanisms;
  float e_s = 1.4f;
  float e_t = 0.0f;
  int nX = 1, nY = 1, nZ = 1, nT = 1;
  int surfaceSwitch = 0;
  // Shear modulus of the plan-view patches when the host sets none (Pa).
  double rigidity = 3.2e10;
  // The Coulomb model of the hosting document (set by the host before a
  // command; null: none), for the tidal phases and dCFS of the events.
  QZ_Coulomb* coulomb = nullptr;
  // What the hosting document handed over before the current command.
  QZ_LayerContext context;

private:
  int skipped_ = 0;
  std::shared_ptr<QZ_LayerJob> pendingJob_;  // the command's long part (TakeJob)
  // The mechanisms keep the phases their event copies got.
  void KeepEventTidalPhases();
  // Patches of the mechanisms that contribute at `time` (Julian day).
  std::vector<QZ_FaultPatch> ContributingPatches(const QZ_GeoProj& proj, double mu, double time);
  bool TypePasses(const QZ_EQMT& m) const;
  bool RegionOverlaps(const QZ_GeoProj& proj) const;
};

// The register of mechanism layers alive: change 1 adds the layer, 0 removes
// it, -1 only asks; true while the layer is registered.
bool QZ_EqmtLiveLayers(const QZ_GmapPs_EQMT* layer, int change);
