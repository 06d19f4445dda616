#pragma once
// The module document and the pore-pressure frame. The document is behind the
// Coulomb-project, pore-pressure, formation and simulator file types. What it
// opens, saves and answers beyond the formation mesh is registered by the
// modules that own it (QZ_FenrikRegistration below): the Coulomb module
// opens Coulomb projects (*.xml, and the online samples when a sample folder
// is set) into its Coulomb model, the pore-pressure module a 1-D
// pore-pressure model text into its solution, the simulator module the
// simulator projects and results; the document itself opens formation files
// (*.ps0, *.loc, *.xyz, texts with a "<map" section) and the two demos into
// its formation mesh. A pore-pressure run is stepped by the frame on a 100 ms
// timer, one step per tick, until the end time, a failed step or the Stop
// command; the profile is the run's own table, drawn in the frame's graph
// pane, and the progress is shown in the status bar. The document's table
// stays the one the other frames of the document (the rock-physics sheets)
// fill and show, so that the run never writes over their results. A read
// that fails opens nothing and keeps the models as they were.
//
// The module parts the document holds are made by their modules and kept
// through shared pointers, whose deleters the modules capture, so that this
// library needs none of their types complete.
#include <atomic>
#include <functional>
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
class QZ_Gmap;
class QZ_GmapMesh;
class QZ_GeoProj;
class QTimer;
class QTabWidget;

enum : int {
  ID_FENRIK_RUN = 33170,
  ID_FENRIK_STOP = 33171,
};

class CFenrikDoc;

// What a module answers for the module document, registered at namespace
// scope in the module's ui library (linked whole, as the template rows):
//   const QZ_FenrikRegistration kMine([] { QZ_FenrikHandlers h; h.open = ...; return h; }());
// Every member may be null. The registered handlers are asked in the order
// of registration; the kinds they answer do not overlap.
struct QZ_FenrikHandlers {
  // Sets up the parts of a new document object (its constructor calls it).
  void (*setUp)(CFenrikDoc& doc) = nullptr;
  // A new (not opened) document of the template row `templateId`.
  void (*newDocument)(CFenrikDoc& doc, int templateId) = nullptr;
  // Opens `path`: 0 not this module's kind, 1 opened, 2 opened and titled
  // (the document keeps the opener's title), -1 refused (the opener said
  // why; the document is put back as it was). `textPane` says whether the
  // file's text is read into the input pane (true on entry).
  int (*open)(CFenrikDoc& doc, const std::string& path, bool* textPane) = nullptr;
  // Saves: 0 not this module's document, 1 saved, -1 refused.
  int (*save)(CFenrikDoc& doc, const std::string& path) = nullptr;
  // A layer command: sets *handled when the code is this module's and
  // returns what OnLayerCommand returns.
  int (*layerCommand)(CFenrikDoc& doc, QZ_Gmap* layer, QZ_GeoProj* proj, int code,
                      QZ_MultiVarObj* table, bool* handled) = nullptr;
};

class QZ_FenrikRegistration {
public:
  explicit QZ_FenrikRegistration(const QZ_FenrikHandlers& handlers);
};

// The stepping of a pore-pressure run, given by the module that opened the
// model: `step` advances by dt (0 done, above 1 failed, the solver's
// cancelled code when stopped, with the reason in *why), `tabulate` writes
// the profile into the run's table.
struct QZ_FenrikRun {
  std::function<int(double dt, std::string* why)> step;
  std::function<void(QZ_MultiVarObj& profile)> tabulate;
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
  // A layer command's job works on this document's model and layers: the
  // document going stops it and waits for its end first.
  bool layerJob = false;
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
  // The registered modules' commands first, then the map layers' own.
  int OnLayerCommand(QZ_Gmap* layer, QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  QZ_Mesh* GetFormationMesh() { return formation_.get(); }
  QZ_Mesh* GetCoulombMesh();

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

  // ---- what the modules' handlers use
  // Logs and shows a warning; false.
  bool Refuse(const std::string& message);
  // The part makers. Each part is made by its module; the raw pointers are
  // the same object seen through the interfaces this library knows.
  void SetCoulombModel(std::shared_ptr<QZ_CoulombVyr> model, QZ_Coulomb* engine, QZ_Mesh* mesh);
  void SetToughP(std::shared_ptr<QZ_ToughP> model, QZ_Mesh* mesh, QZ_Solution* solution,
                 std::unique_ptr<QZ_MultiVarObj> table);
  // A pore-pressure model with its run, its profile and the document's table.
  void SetPoreModel(std::shared_ptr<QZ_PorePress1D> model, QZ_Solution* solution, QZ_FenrikRun run,
                    std::unique_ptr<QZ_MultiVarObj> profile, std::unique_ptr<QZ_MultiVarObj> table);
  void SetRockFluidSet(std::shared_ptr<QZ_RockFluidSet> set) { rockFluid_ = std::move(set); }
  // How GetDemModel makes the model on first use.
  void SetDemMaker(std::function<std::shared_ptr<QZ_ElasticDEM>()> maker) {
    demMaker_ = std::move(maker);
  }
  void SetFormation(std::unique_ptr<QZ_Mesh> mesh);
  // The formation as a cube over a gridded layer's box, centred on it,
  // holding the layer (and the layer's partner, when given).
  static std::unique_ptr<QZ_Mesh> CubeOverLayer(std::unique_ptr<QZ_GmapMesh> layer,
                                                std::unique_ptr<QZ_GmapMesh> partner = {});
  const std::atomic<bool>* CancelFlag() const { return &stop_; }
  // Writes the run's profile table.
  void FillTable();

private:
  QZ_Running running_;
  std::shared_ptr<QZ_RockFluidSet> rockFluid_;
  std::shared_ptr<QZ_ElasticDEM> dem_;
  std::function<std::shared_ptr<QZ_ElasticDEM>()> demMaker_;
  std::unique_ptr<QZ_Pal1C> hatch_;
  std::vector<double> demPhi_, demK_, demG_;
  std::shared_ptr<QZ_PorePress1D> solution_;
  QZ_Solution* poreSolution_ = nullptr;
  QZ_FenrikRun run_;
  std::unique_ptr<QZ_MultiVarObj> table_;
  std::unique_ptr<QZ_MultiVarObj> profile_;
  std::unique_ptr<QZ_Mesh> formation_;
  std::shared_ptr<QZ_ToughP> toughp_;
  QZ_Mesh* toughpMesh_ = nullptr;
  QZ_Solution* toughpSolution_ = nullptr;
  std::shared_ptr<QZ_CoulombVyr> coulomb_;
  QZ_Coulomb* coulombEngine_ = nullptr;
  QZ_Mesh* coulombMesh_ = nullptr;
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
