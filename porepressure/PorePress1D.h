#pragma once
// One-dimensional pore-pressure diffusion: a fully implicit finite-difference
// step along one axis (elevation z of a vertical profile, or the radius from a
// well for the radial variants) whose tridiagonal system is relaxed by SOR.
// The solution runs on its owner's run settings (QZ_Running) and never owns
// them.
//
// Result codes of the advances: 0 done; QZ_FDM0D::kNotConverged or
// kCancelled when a relaxation failed (the pressure then holds the unfinished
// iterate); kRefused when the step or duration cannot give a finite loop.
#include <memory>
#include <string>
#include <vector>

#include "core/Solver.h"
#include "numerics/FDM.h"

class QZ_MultiVarObj;
class QZ_Model1D;
struct QZ_RockFluidSet;
namespace platform {
class AtomicFile;
}

// One end or boundary node: kind 0 the condition alpha dp/dn + beta p = gamma,
// kind 1 a given flux. alpha 0, beta 1 holds the pressure at gamma; alpha 1,
// beta 0, gamma 0 closes the boundary.
struct QZ_BoundaryRecord {
  int kind = 0;
  double alpha = 1, beta = 0, gamma = 0;
  double flux = 0;
};

// Parameters of a model text that have no place in the rock-fluid record.
struct QZ_PorePressParams {
  double gravity = 0;
  double diffusivity = 0.25;  // m^2/s
  double specificStorage = 1e-10;
};

class QZ_PorePress1D : public QZ_Solution {
public:
  static constexpr int kRefused = 4;
  // Most sub-steps one advance may take.
  static constexpr double kMaxSubSteps = 1e7;
  // The steps of `step` that cover `duration` (both positive): the whole
  // number when the duration is one within rounding (1e-9 of a step), else
  // the next larger one; at least 1. Counted once, never summed up step by
  // step, so rounding adds no step.
  static long long StepCount(double step, double duration);
  // The largest step not above `step` that covers `duration` in whole steps
  // (duration / StepCount): an advance by it ends at the asked time, not
  // past it. `step` itself when the duration is not positive.
  static double EvenStep(double step, double duration);

  QZ_PorePress1D(QZ_RockFluidSet* rockFluid, QZ_Running* running);
  ~QZ_PorePress1D() override;

  // ---- shared slots
  void Reset() override;
  int AddProfileColumn(QZ_MultiVarObj* table, bool first) override;
  int AllocateWork() override { return 1; }
  int StartRun(const char*) override { return 1; }
  int DefineOutputs() override { return SetUpOutputs(); }
  void RestoreState() override { RestorePrevious(); }
  int Step() override { return SavePrevious(); }
  int ReadXml(QZ_File* stream, int skip) override;
  int ReadModelFile(const char* path) override;
  int WriteResults(int mode) override { return WriteSeries(mode); }
  int SimulatorHook1(void*) override { return 1; }
  int SimulatorHook2() override { return 1; }
  int SimulatorHook3() override { return 1; }
  int SimulatorHook4() override { return 1; }

  // ---- own slots
  virtual int SetUp();
  // 0 (with a message) when the node count is outside 2 .. 1501 or the
  // arrays cannot be had.
  virtual int InitGrid(float z0, float z1, int n, float D);
  virtual int AllocArrays();
  virtual void ApplyBoundaryConditions();
  virtual void ApplyEndConditions(const QZ_BoundaryRecord ends[2], double* a);
  virtual void CopyEndsInward(double* a);
  virtual int Advance(const double& step, double duration);
  virtual int AdvanceAndRefresh(const double& step, double duration, int ignored);
  virtual void ComputeFlux();
  virtual void ReadInitialAndBoundary(QZ_File* file);
  virtual bool SaveState(const char* path, double time);
  virtual bool LoadState(const char* path, double& time);
  virtual void TimeSeriesAtDepths(const char* depths, QZ_MultiVarObj* table, bool fresh);
  virtual void ProfilesAtTimes(const char* depths, const char* times, QZ_MultiVarObj* table);
  virtual void MonteCarloDiffusivity(float duration, const char* depths, void* unused, int trials,
                                     QZ_MultiVarObj* table);
  virtual void SnapshotTable(QZ_MultiVarObj* table, float t0, float t1, float dt);
  virtual void UpdateSource();

  // ---- non-virtual
  void ResetBoundaries();
  void SetBoundary(int end, float alpha, float beta, float gamma);
  void RefreshOutputs();
  void CommitState();
  int SetUpOutputs();
  int SavePrevious();
  void RestorePrevious();
  int WriteSeries(int mode);
  QZ_Model1D* GetModel() { return model_.get(); }
  // Pressure interpolated at z (single precision as the tables use it); 0
  // outside the grid.
  double PressureAt(float z) const;
  // Node coordinate i.
  double Z(int i) const;
  // Why the last read or refusal happened (empty after success).
  const std::string& LastError() const { return error_; }
  void SetCancelFlag(const std::atomic<bool>* flag) { solver_.SetCancelFlag(flag); }

  QZ_RockFluidSet* rockFluid = nullptr;  // not owned
  QZ_PorePressParams params;
  int n = 0;
  double dz = 1, halfOverDz = 0.5;
  double D = 0.1;
  std::vector<double> upper, lower, diag, rhs, work;
  std::vector<double> p, previous, restart;
  std::vector<double> Q, q;
  float zs0 = 0, zs1 = 0, rate = 0, t0 = 0, t1 = 0;
  QZ_BoundaryRecord ends[2];
  std::string path;
  std::string seriesStem;
  // Four time-display integers ("yr=", "day=", "min=", "sec=").
  int timeDisplay[4] = {1, 0, 0, 0};
  int displaySelection[6] = {0, 1, 2, 3, 0, 1};

protected:
  // Steps a variant runs: the common loop with the interior coefficients set
  // by fill(dt, r) before each relaxation.
  template <class Fill>
  int AdvanceWith(const double& step, double duration, bool updateFlux, Fill fill);
  bool CheckStep(double step, double duration);
  void Refuse(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  QZ_FDM1D solver_;
  std::unique_ptr<QZ_Model1D> model_;
  std::vector<std::unique_ptr<platform::AtomicFile>> series_;
  std::string error_;
};

class QZ_PorePress1D_InH : public QZ_PorePress1D {
public:
  QZ_PorePress1D_InH(QZ_RockFluidSet* rockFluid, QZ_Running* running);
  int InitGrid(float z0, float z1, int n, float D) override;
  int AllocArrays() override;
  int Advance(const double& step, double duration) override;
  // D_i = d0 + g z_i 0.001 without values, d0 + g v_i with them (n values).
  virtual void SetDiffusivityField(float d0, float g, const float* values);

  std::vector<double> Di, dDdz;
};

class QZ_PorePress1D_2D_r : public QZ_PorePress1D {
public:
  using QZ_PorePress1D::QZ_PorePress1D;
  int InitGrid(float r0, float r1, int n, float D) override;
  int Advance(const double& step, double duration) override;
};

class QZ_PorePress1D_3D_r : public QZ_PorePress1D {
public:
  using QZ_PorePress1D::QZ_PorePress1D;
  int InitGrid(float r0, float r1, int n, float D) override;
  int Advance(const double& step, double duration) override;
};

// The radial-flow record: t (s), r (m), viscosity (Pa s), permeability (m^2),
// diffusivity (m^2/s), rate Q, layer thickness H (m), stop time T (s).
struct QZ_RadialFlowRecord {
  double t = 0, r = 0, mu = 1e-3, K = 1e-15, D = 1, Q = 0, H = 1, T = 1e30;
};
// Pressure change of a well injecting Q into a layer: Q mu/(4 pi K H) E1(r^2/(4 D t)),
// minus the same at t - T when T < t (withStop).
double RadialFlowPressure(const QZ_RadialFlowRecord& rec, bool withStop);
void RadialFlowMonteCarloTest(QZ_RadialFlowRecord& rec, float timeDays, const char* distances,
                              void* unused, int trials, QZ_MultiVarObj* table);
// 0 (nothing written, with a message) when dP <= 0.
int PressureFrontRadius(QZ_RadialFlowRecord& rec, float porosity, float c1, float c2,
                        const char* permeabilities, QZ_MultiVarObj* table, float dP);
