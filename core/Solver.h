#pragma once
// Base of every time-stepping computation (pore-pressure diffusion, simulator
// coupling, Coulomb stepping) and the run settings that drive it.
//
// QZ_Solution keeps output variables sampled at observation points, a list of
// snapshots (values at the points at stored times plus a few extra scalars),
// a binary history file of them, and turns them into result tables. The
// driving code calls Step from a timer, writes results at output steps
// (WriteResults(1)) and at the end (WriteResults(2)).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class File;
}
using QZ_File = platform::File;

class QZ_MultiVarObj;
class QZ_Var0D;
class QZ_Var1D;

class QZ_Running {
public:
  QZ_Running() = default;
  virtual ~QZ_Running() = default;

  // Time-unit table: 0 year, 1 day, 2 hour, 3 minute, 4 second.
  static const char* ShortUnitName(int unit);
  static const char* LongUnitName(int unit);
  static double UnitSeconds(int unit);

  // The long name when longName is 1, else the short name of the current unit.
  const char* TimeUnitName(int longName) const;
  double ToSeconds(double t) const { return t * UnitSeconds(timeUnit); }
  double FromSeconds(double t) const { return t / UnitSeconds(timeUnit); }
  double ToYears(double t) const { return t * UnitSeconds(timeUnit) / 31557600.0; }
  // "%9.4f %s" of the current time (which = 0) or the start time, long unit name.
  std::string FormatTime(int which) const;
  bool IsOutputStep() const;
  // Reads the <solver> block; alreadyInside: the reader stands inside it.
  void ReadXml(QZ_File* stream, bool alreadyInside);

  std::string linearSolver = "5:DLUSTB";
  std::string linearSolverList = "1:MA28\n2:DSLUBC\n3:DSLUCS\n4:DSLUGM\n5:DLUSTB\n6:LUBAND\n";
  std::string option1 = "Z1";
  std::string option1List = "Z0\nZ1\nZ2\nZ3\nZ4\n";
  std::string option2 = "O0";
  std::string option2List = "O0\nO1\nO2\nO3\nO4\n";
  double relaxation = 0.1;
  double eps = 1e-5;
  int timeUnit = 1;
  int stepCount = 0;
  int saveOutputs = 0;
  int outputInterval = 10;
  int savePictures = 0;
  int failureCount = 0;
  int outputCount = 0;
  double dtCurrent = 0.01;
  double dt = 0.01;
  double dtMax = 1.0;
  double spare0 = 0.0;
  // Second set of step sizes and "dTnr": kept for the simulator coupling.
  double dtCurrent2 = 0.01;
  double dt2 = 0.01;
  double dtMax2 = 1.0;
  double dTnr = 0.0;
  float T = 100.0f;
  float startTime = 0.0f;
  float currentTime = 0.0f;
  int pictureVariable = 0;
  int selectedVariable = 0;
  // Linear-solver settings the simulator coupling exchanges with its library.
  int solverInt1 = 0;
  int solverInt2 = 2;
  float solverFloat = 180.0f;
  int solverInts[8] = {};
  // Seismic-cycle runs: series frames written, the variables the faulting
  // views draw, the run state of the faulting sheets and the history window
  // (year, day, minute, second). saveOutputs and outputCount serve as their
  // series switch and saved-frame count.
  int frameCount = 0;
  int upVariable1 = 0, upVariable2 = 2, sideVariable1 = 4, sideVariable2 = 5;
  int histVariable1 = 2, histVariable2 = 0;
  int upViewMode = 0, paletteHue1 = 120, paletteHue2 = 240;
  double precision = 1e-4;
  unsigned char isRunning = 0;
  int autoMode = 0;
  int overflowCount = 0;
  float endTime = 800.0f;
  int histOrigin[4] = {0, 0, 0, 0};
  int histEnd[4] = {800, 0, 0, 0};
  int histHatch = 0;
};

struct QZ_ObservationPoint {
  int node = 0;  // sample of the output variables that the point reads
  int aux = 0;
  double position[3] = {0, 0, 0};
  float distance = 0.0f;  // along the observation line, m
  float aux2 = 0.0f;
};

// Values at the observation points at one stored time: values[i][j] is
// monitored variable i at point j.
class QZ_SolutionSnapshot {
public:
  QZ_SolutionSnapshot(int nVar, int nObs, int nExtra);
  QZ_SolutionSnapshot(const QZ_SolutionSnapshot&) = delete;
  QZ_SolutionSnapshot& operator=(const QZ_SolutionSnapshot&) = delete;

  double time = 0.0;
  float** values = nullptr;  // nVar rows of nObs
  float* extra = nullptr;    // nExtra values, null when nExtra is 0

private:
  std::vector<float> store_;
  std::vector<float*> rows_;
  std::vector<float> extraStore_;
};

class QZ_Solution {
public:
  explicit QZ_Solution(QZ_Running* running);
  virtual ~QZ_Solution();
  QZ_Solution(const QZ_Solution&) = delete;
  QZ_Solution& operator=(const QZ_Solution&) = delete;

  // ---- non-virtual
  int AllocateOutputs(int nVar, int nObs, int nExtra);
  QZ_Var1D* GetVariable(int i);
  int GetVariableCount() const { return nVar; }
  int FindVariable(const char* text) const;
  std::string VariableMenuText(int index) const;
  void RefreshVariables(bool recompute);
  QZ_SolutionSnapshot* NewSnapshot();
  void ClearSnapshots();
  QZ_SolutionSnapshot* FindSnapshotAtOrAfter(double& t);
  int SaveSnapshots(const char* path, double t0, double t1);
  // 0 when the file cannot be opened or was written by a solution with other
  // counts (a message says so; the snapshots are then unchanged), else 1.
  int LoadSnapshots(const char* path);
  // Index of the selected output variable (run settings' selected number
  // matched against the index table), -1 when none.
  int SelectedVariableIndex() const;

  // ---- virtual slots, in order
  virtual void GetSolverOptions(void* options) { (void)options; }
  virtual void Reset();
  virtual int AddProfileColumn(QZ_MultiVarObj* table, bool first);
  virtual void StoreSnapshot();
  virtual int FillProfileTable(QZ_MultiVarObj* table);
  virtual int FillTimeSeriesTable(QZ_MultiVarObj* table);
  virtual int FillTimeSeriesAt(QZ_MultiVarObj* table, const char* range);
  virtual void FillDistanceTimeTable(QZ_MultiVarObj* table, const char* range);
  virtual void DiffusivitySeries(QZ_MultiVarObj* table, float distance);
  virtual void DiffusivityProfile(QZ_MultiVarObj* table, float time);
  virtual int AllocateWork() { return 0; }
  virtual int StartRun(const char* input) {
    (void)input;
    return 0;
  }
  virtual int DefineOutputs() { return 0; }
  virtual void RestoreState() {}
  virtual int Step() { return 0; }
  virtual int ReadXml(QZ_File* stream, int flag) {
    (void)stream;
    (void)flag;
    return 0;
  }
  virtual int ReadModelFile(const char* path) {
    (void)path;
    return 0;
  }
  virtual int WriteResults(int stage) {
    (void)stage;
    return 0;
  }
  virtual void Close() {}
  virtual int SimulatorHook1(void* p) {
    (void)p;
    return 0;
  }
  virtual int SimulatorHook2() { return 0; }
  virtual int SimulatorHook3() { return 0; }
  virtual int SimulatorHook4() { return 0; }
  virtual void SetSolverOptions(void* options) { (void)options; }

  // ---- fields
  std::string name;
  std::vector<QZ_ObservationPoint> obs;
  std::vector<int> varIndex;
  std::vector<std::unique_ptr<QZ_SolutionSnapshot>> snapshots;
  int nVar = 0;
  int nObs = 0;
  int selectedObs = 0;
  float profileDist[2] = {0.0f, 100.0f};
  float tableDist[2] = {0.0f, 100.0f};
  int orientation = 1;
  std::vector<QZ_Var1D> outputs;    // nVar variables, made by the derived class
  std::vector<QZ_Var0D> extraDesc;  // nExtra descriptors
  std::vector<double> extraValues;  // nExtra current values
  std::vector<double> work;
  QZ_Running* running = nullptr;  // not owned
  int ints[32] = {};
  int nExtra = 0;

protected:
  // Value of output variable v at sample node (0 outside the samples).
  double OutputAt(int v, int node) const;
};
