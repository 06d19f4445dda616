#pragma once
// The coupling of a simulator project to the porous-flow simulator library:
// at once the model mesh (element centres, grid axes, map layers) and a
// time-stepping solution (output variables, observation points, snapshots).
// It starts the library on the project's input deck, steps it and copies the
// element states into per-element arrays, variable-major (value k of element
// i at k * n + i). Every library call runs on the user-interface thread with
// the deck's folder current only for the duration of the call group.
#include <memory>
#include <string>
#include <vector>

#include "core/Solver.h"
#include "maplayers/Mesh.h"
#include "simulator/SimLibrary.h"

namespace platform {
class DynamicLibrary;
}
struct QZ_RockFluidSet;
class QZ_GmapMesh;
class QZ_MultiVarObj;
class QZ_Rand_SpatialCorrelated;

// What the simulator displays choose: the six variable selectors, the time
// window of the history view (origin year, day, minute, second, then the
// end), the hatching and the section pictures.
struct QZ_TPDisplay {
  int base = 0, over = -2, side1 = 2, side2 = 3, hist1 = 0, hist2 = 1;
  int section = 0, section2 = -2;
  int window[8] = {0, 0, 0, 0, 1, 0, 0, 0};
  int timeAxis[4] = {0, 0, 0, 0};
  int hatching = 0;
  float hatch[2] = {0, 10};
  int nInter = 1;
  bool running = false;
};

class QZ_ToughP : public QZ_Mesh, public QZ_Solution {
public:
  QZ_ToughP(QZ_RockFluidSet* rockFluid, QZ_Running* running);
  ~QZ_ToughP() override;

  // ---- binding (1 bound, 0 failed with the message shown)
  virtual int BindSimulatorLibrary(const std::string& fileName);
  // The library file of this class by the name table.
  virtual const char* LibraryFile() const { return "tough_plus.dll"; }
  const QZ_SimEntries& Entries() const { return e_; }
  bool IsBound() const { return bound_; }
  const std::string& LastMessage() const { return message_; }

  // ---- project
  int ReadProjectFile(const char* path);
  int ReadModelFile(const char* path) override { return ReadProjectFile(path); }
  int ReloadProjectFile();
  int ReadXml(QZ_File* file, int inside) override { return ReadInputSection(file, inside); }
  int ReadInputSection(QZ_File* file, int inside);
  int ReadVisualSection(QZ_File* file, int inside);
  int ReadInitialSection(QZ_File* file, int inside);
  int ReadBoundarySection(QZ_File* file, int inside);
  // 1 written, 0 when the deck cannot be created (or the name is refused).
  int WriteInputDeck(QZ_File* project, const std::string& deckPath);
  void ApplyRandomField(const char* text, QZ_Var1D* var, const short* mask) override;

  // ---- run
  int StartSimulation(const std::string& deckPath);
  int StartRun(const char* input) override { return StartFromPath(input); }
  int StartFromPath(const char* text) { return StartSimulation(text ? text : ""); }
  double Step(double dt);
  int Step() override { return Advance(); }
  virtual int Advance();
  int CloseSimulation();
  void Close() override { CloseSimulation(); }
  void Reset() override {}
  int WriteResults(int) override { return 1; }
  int AllocateWork() override { return AllocateWorkArrays(); }
  int AllocateWorkArrays();
  int DefineOutputs() override { return DefineResultVariables(); }
  virtual int DefineResultVariables();
  virtual int PushPrimaryVariables();
  int PushElementProperties();
  int PushElementGeometry();
  int SimulatorHook1(void* field) override {
    return ScalePermeability(static_cast<QZ_Rand_SpatialCorrelated*>(field));
  }
  int SimulatorHook2() override { return PushPrimaryVariables(); }
  int SimulatorHook3() override { return PushElementProperties(); }
  int SimulatorHook4() override { return PushElementGeometry(); }
  int ScalePermeability(QZ_Rand_SpatialCorrelated* field);
  void GetSolverOptions(void* block) override;
  void SetSolverOptions(void* block) override;
  virtual int SaveState(const char* path, double time);
  virtual int LoadState(const char* path, double* time);

  // ---- observation points and profile
  int SetHistoryPoints(int first, int last, int step);
  int SetObservationElements(const int* indices, int count);
  int MonitorAllElements() { return SetHistoryPoints(0, n, 1); }
  int SetProfileElements(int first, int last, int step);
  QZ_Var1D* FindVariable(const char* text);

  // ---- displays
  void DrawPlanView(platform::DC& dc, int x0, int y0) override;
  QZ_GmapMesh* CreateResultLayer();
  void RefreshResultLayer();
  int PlotRelativePermeability(QZ_MultiVarObj* table);
  int PlotWaterProperties(QZ_MultiVarObj* table);
  int TabulateProfile(QZ_MultiVarObj* table);
  int TabulateProfileStates(QZ_MultiVarObj* table);

  // ---- element access for the sheets (1-based, through the library)
  bool ElementRecord(int i, QZ_TPElement* e);
  bool ConnectionRecord(int c, QZ_TPConnection* k);
  bool ElementState(int i, std::vector<double>* a, std::vector<double>* b, int* state);
  bool ElementProperties(int i, int level, double record[4]);
  bool ConnectionFlux(int c, std::vector<double>* out);
  std::string FluxName(int k);
  void SaveResults();
  void EnableSources(int count);

  double* GetStepBlock() { return stepBlock_; }
  double* GetOptionBlock() { return options_; }
  QZ_Point3F* GetElementCentres() { return nodes.empty() ? nullptr : nodes.data(); }
  // The folder of the deck (current during library calls).
  const std::string& DeckFolder() const { return deckFolder_; }

  // Counts read at start.
  int n = 0, nAll = 0, NPV = 0, NSV = 0, NK = 0, unused1 = 0, unused2 = 0, m3 = 0;
  double simulatedTime = 0;  // the library's time, in the run's unit
  int nSources = 0, nConnections = 0, NFLUX = 0, nRock1 = 0, nRock2 = 0;
  // Per-element arrays.
  std::vector<double> primary;  // (NPV + NSV) x n
  std::vector<double> pressure, temperature, permeability, porosity, waterDensity;
  std::vector<double> pressure0, temperature0, porosity0, permeability0;
  std::vector<double> flux;  // NFLUX x n triples
  std::vector<int> connectionCount;
  std::vector<double> stateA, stateB, state3;
  int stateInt = 0;
  std::vector<char> monitor;  // monitor flag per output variable

  FractureOptions fracture;
  QZ_TPDisplay display;
  std::vector<int> profile;  // profile element indices (0-based)
  std::string projectFolder, deckFolder, libraryFile = "none", projectPath;
  QZ_RockFluidSet* rockFluid = nullptr;  // not owned

protected:
  // The connection flux and state reads of one step (after the step block).
  void ReadStepResults();
  void FitGridToElements();
  void SetObservationList(const std::vector<int>& elements, bool shortStepIsOne);
  // One step of the run's dt: the step counter counts it; on success the
  // state value becomes 2 and the current time grows by the step taken.
  bool StepRun(bool zeroIsSuccess);
  void AttachBaseVariables(int count);
  // X[1..NPV] and the NSV extra primaries (named by the library with the
  // given name length) from output variable v on; the next free index.
  int AttachPrimaryVariables(int v, int nameLength);
  bool RequireStarted() const { return bound_ && started_; }
  // A variant's extra entries: names and slots; false with the message shown.
  bool ResolveExtra(const char* const* names, int count, void** slots);
  void Message(const std::string& text);
  // Lets the library go again (a variant's binding failed).
  void Unbind();
  // The file part of a deck name; empty for a refused one.
  static std::string SafeDeckName(const std::string& name);

  QZ_SimEntries e_{};
  std::unique_ptr<platform::DynamicLibrary> lib_;
  bool bound_ = false, started_ = false;
  double stepBlock_[6] = {};
  double options_[4] = {};
  std::string deckFolder_;
  std::string message_;
  QZ_GmapMesh* resultLayer_ = nullptr;
  std::vector<int> layerIndex_;
  int stateValue_ = 0;

public:
  int StateValue() const { return stateValue_; }
};
