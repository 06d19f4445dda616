#pragma once
// The module document and the pore-pressure frame. The document is behind the
// Coulomb-project, pore-pressure, formation and simulator file types. It opens
// Coulomb projects (*.xml, and the online samples when a sample folder is
// set) into its Coulomb model, formation files (*.ps0, *.loc, *.xyz, texts
// with a "<map" section) and the two demos into its formation mesh, and a
// 1-D pore-pressure model text into its solution, which the frame steps on a
// 100 ms timer, one step per tick, until the end time, a failed step or the
// Stop command; the profile is the run's own table, drawn in the frame's
// graph pane, and the progress is shown in the status bar. The document's
// table stays the one the other frames of the document (the rock-physics
// sheets) fill and show, so that the run never writes over their results. A read that fails opens
// nothing and keeps the models as they were. A project whose header names a
// simulator library ("lib=") gets the simulator coupling (simulator/ToughP.h)
// as its model mesh and solution. The layer kinds not in this version (*.sav,
// grid_in.txt, *.mac) are refused with a message.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "core/Solver.h"

class QZ_PorePress1D;
class QZ_ToughP;
class QZ_Coulomb;
class QZ_Mesh;
class QZ_CoulombVyr;
struct QZ_RockFluidSet;
class QZ_ElasticDEM;
class QZ_Pal1C;
class QTimer;
class QTabWidget;

enum : int {
  ID_FENRIK_RUN = 33170,
  ID_FENRIK_STOP = 33171,
};

class CFenrikDoc : public QZ_Doc {
public:
  CFenrikDoc();
  ~CFenrikDoc() override;

  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;
  // A Coulomb project is written back from its own text with the values the
  // input sheet edits; other documents save as the base does.
  bool OnSaveDocument(const std::string& path) override;
  QZ_Running* GetRunning() override { return &running_; }
  QZ_MultiVarObj* GetTable() override { return table_.get(); }
  // The profile of the pore-pressure run (depth and pressure), null without
  // a pore-pressure model; rewritten at every step of the run.
  QZ_MultiVarObj* GetProfileTable() { return profile_.get(); }
  QZ_MultiVarObj* GetLayerTable() override;
  QZ_PorePress1D* GetSolution() { return solution_.get(); }
  // The simulator coupling of a project whose header names a simulator
  // library (null without one); it is also the model mesh and the solution.
  QZ_ToughP* GetToughP() { return toughp_.get(); }
  QZ_Solution* GetActiveSolution();
  // The rock and pore-fluid record the models and the rock-physics sheets share.
  QZ_RockFluidSet* GetRockFluidSet() { return rockFluid_.get(); }
  // The differential-effective-medium model the "EM/DEM" and "Fluid" sheets
  // share (made on first use, lives with the document).
  QZ_ElasticDEM* GetDemModel();
  // The palette of the document's gridded pictures (random fields, scans).
  QZ_Pal1C* GetHatchPalette();
  // The DEM result set of the last "Start.." run: porosity, dry K and G
  // (GPa) per step, row 0 the mineral frame; empty before a run.
  std::vector<double>& DemPorosity() { return demPhi_; }
  std::vector<double>& DemDryK() { return demK_; }
  std::vector<double>& DemDryG() { return demG_; }

  // The model queries. The active mesh is the Coulomb model's mesh when
  // there is a Coulomb model, else the formation mesh (may be null).
  QZ_Mesh* GetModel() override;
  QZ_GeoProj* GetProjection() override;
  std::vector<QZ_Vector2D>* GetPolygon() override;
  // The demo formation when the document has no model yet.
  int CreateDefaultModel() override;
  bool AddObject(QZ_Gmap* object) override;
  QZ_PSdata* GetPSdata() override;
  QZ_PSdata* GetPSdata2() override;
  // The Coulomb model as engine, as model and (GetCoulombMesh) as map mesh.
  QZ_Coulomb* GetCoulomb() override;
  QZ_CoulombVyr* GetCoulombVyr() override { return coulomb_.get(); }
  QZ_Dem* GetDem() override;
  QZ_Gmap* GetSelectedLayer();
  QZ_Gmap* GetSelectedLayer2();
  void SetSelectedLayer(QZ_Gmap* layer);
  void SetSelectedLayer2(QZ_Gmap* layer);
  int OnLayerCommand(QZ_Gmap* layer, QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  QZ_Mesh* GetFormationMesh() { return formation_.get(); }
  QZ_Mesh* GetCoulombMesh();

  // A fresh Coulomb model holding the built-in samples (the old one is
  // deleted); 1 when it exists.
  int CreateCoulombModel();
  // The demo formation: a 5 x 5 x 1 km cube at 100 E, 30 N with a fractal
  // terrain and two random point sets; 1 on success.
  int BuildDemoFormation();
  // The values of the chained layers at the points of a point-set layer:
  // columns i, Time, x, y, z, s and one per chained layer; the row count, 0
  // (table unchanged) without points or layers.
  int SampleLayersAtPoints(QZ_Gmap* layer, QZ_Gmap* chain, QZ_MultiVarObj* table, QZ_GeoProj* proj);

  // One step of the run: 0 more to do, 1 the end time is reached or the run
  // was stopped, above 1 the step failed (the run ends; a message says so).
  int StepOnce();
  void StartRun();
  void Stop();
  bool IsRunning() const { return running_flag_; }
  std::string ProgressText() const;

  // The folder besides the program's own where simulator back-ends are
  // looked for (a setting; empty: the program's folder only).
  static void SetSimulatorFolder(const std::string& folder);

private:
  bool OpenPoreModel(const std::string& path);
  bool OpenCoulombProject(const std::string& address);
  bool OpenOnlineChooser();
  bool OpenFormationText(const std::string& path);
  bool OpenSimulatorProject(const std::string& path, const std::string& lib,
                            const std::string& mode);
  int OpenFormationKind(int kind, const std::string& path);
  bool Refuse(const std::string& message);
  void FillTable();

  QZ_Running running_;
  std::unique_ptr<QZ_RockFluidSet> rockFluid_;
  std::unique_ptr<QZ_ElasticDEM> dem_;
  std::unique_ptr<QZ_Pal1C> hatch_;
  std::vector<double> demPhi_, demK_, demG_;
  std::unique_ptr<QZ_PorePress1D> solution_;
  std::unique_ptr<QZ_MultiVarObj> table_;
  std::unique_ptr<QZ_MultiVarObj> profile_;
  std::unique_ptr<QZ_Mesh> formation_;
  std::unique_ptr<QZ_ToughP> toughp_;
  std::unique_ptr<QZ_CoulombVyr> coulomb_;
  std::atomic<bool> stop_{false};
  bool running_flag_ = false;
  std::string failure_;
};

class CGraphView;

class CFenrikFrame : public QZ_Frame {
  Q_OBJECT
public:
  explicit CFenrikFrame(QWidget* parent = nullptr);
  ~CFenrikFrame() override;
  bool OnCreateClient(platform::CreateContext& ctx) override;
  QZ_Doc* GetDoc() override;
  CGraphView* GetGraphPane(int activate) override;
  QZ_MultiVarObj* GetDocTable() override;
  // Starts the run of the document's solution, if it has one.
  void StartTimer();
  bool TimerActive() const;
  // One timer tick (tests call it without the event loop).
  void OnTick();

private:
  QTimer* timer_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  CGraphView* graph_ = nullptr;
};
