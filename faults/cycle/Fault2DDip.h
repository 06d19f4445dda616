#pragma once
// The dipping 2-D fault below a reservoir: edge dislocations in a half-space
// with a free surface, surface cells that carry a water-level load, and
// pore-pressure diffusion along the fault's damage zone that changes the
// normal stress of the cells.
#include <memory>
#include <string>

#include "core/Solver.h"
#include "faults/Fault2D.h"

class QZ_PorePress1D_InH;

class QZ_Fault2D_dip_3X : public QZ_Fault2D_3X {
public:
  QZ_Fault2D_dip_3X(QZ_RockFluidSet* rockFluid = nullptr, QZ_Running* running = nullptr);
  ~QZ_Fault2D_dip_3X() override;

  int RunSteps(int nSteps, double eps) override;
  void ResumeAt(double t) override;
  void BuildCells() override;
  void DrawMap(platform::DC* dc, int x, int y, int w, int h) override;
  // Half-space form: (x1, d1) source position and depth, (x2, d2) receiver.
  void DislocationStress(double x1, double d1, double x2, double d2, double angle, double nu,
                         double stress[3], double aux[2]) override;
  void ComputeStressTransfer() override;
  void SetUpPorePressure() override;
  double* DiffusivityArray() override;
  virtual void SurfaceLoadStress(double x1, double d1, double x2, double d2, float width,
                                 double stress[3], double aux[2]);

  QZ_PorePress1D_InH* PorePressure() const { return pore_.get(); }
  // Why the last run stopped early (empty otherwise).
  const std::string& RunError() const { return runError_; }

private:
  std::unique_ptr<QZ_PorePress1D_InH> pore_;
  // The pressure solution counts in days and keeps its own step counter, so
  // it has run settings of its own.
  QZ_Running poreRunning_;
  std::string runError_;
};
