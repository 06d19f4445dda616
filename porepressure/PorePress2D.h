#pragma once
// Pore-pressure diffusion on a regular vertical section (x along the
// section, y the elevation, 0 at the surface) by an implicit finite-difference
// step relaxed by SOR, with a node-wise diffusivity in the variant. The plain
// class reads grid-model texts ("SORVIK_V2000.1") and writes LEM series.
// Result codes as the one-dimensional solution's (PorePress1D.h).
#include <memory>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/Solver.h"
#include "numerics/FDM.h"
#include "porepressure/PorePress1D.h"

class QZ_Model2D;
class QZ_Vector2D;
namespace platform {
class AtomicFile;
}

class QZ_PorePress2D : public QZ_Solution {
public:
  static constexpr int kRefused = QZ_PorePress1D::kRefused;
  // Most explicit coordinates one axis of a grid-model text may list.
  static constexpr int kMaxListedCoordinates = 1000;

  QZ_PorePress2D(int owner, QZ_Running* running);
  ~QZ_PorePress2D() override;

  void Reset() override;
  int AllocateWork() override { return 1; }
  int StartRun(const char*) override { return 1; }
  int DefineOutputs() override { return SetUpOutputs(); }
  void RestoreState() override { RestorePrevious(); }
  int Step() override {
    SavePrevious();
    return 0;
  }
  int ReadXml(QZ_File*, int) override { return 1; }
  int ReadModelFile(const char* path) override { return ReadGridModel(path); }
  int WriteResults(int mode) override { return WriteLemSeries(mode); }

  // 0 (with a message) when a count is outside 2 .. 1501 or memory is short.
  virtual int InitGrid(float length, float depth, int nx, int ny, float D);
  virtual int AllocArrays();
  virtual int Advance(double step, double duration);
  virtual int AdvanceAndRefresh(double step, int ignored, double duration);

  int SetUpOutputs();
  void SavePrevious();
  void RestorePrevious();
  int ReadGridModel(const char* path);
  int WriteLemSeries(int mode);
  void ApplyBoundaryConditions();
  void SetDefaultBoundaries();
  QZ_Model2D* GetModel() { return model_.get(); }
  const std::string& LastError() const { return error_; }
  void SetCancelFlag(const std::atomic<bool>* flag) { solver_.SetCancelFlag(flag); }
  double** P() { return p.Rows(); }

  int owner = 0;
  int nx = 0, ny = 0;
  double dx = 1, dy = 1;
  double D = 0.1;
  QZ_OwnedTable2D east, west, north, south, centre, rhs;
  QZ_OwnedTable2D p, previous, restart;
  // Face 0 x = x0, 1 x = x1 (ny records), 2 bottom y = y0, 3 top y = y1 (nx).
  std::vector<QZ_BoundaryRecord> faces[4];
  std::vector<QZ_Var2D> outputs2D;
  std::string path;

protected:
  bool CheckStep(double step, double duration);
  void Refuse(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  double Rho() const;
  int ReadBoundaryLine(const char* line);

  QZ_FDM2D solver_;
  std::unique_ptr<QZ_Model2D> model_;
  std::vector<std::unique_ptr<platform::AtomicFile>> series_;
  std::string error_;
};

class QZ_PorePress2D_InH : public QZ_PorePress2D {
public:
  QZ_PorePress2D_InH(int owner, QZ_Running* running);
  ~QZ_PorePress2D_InH() override;
  int InitGrid(float length, float depth, int nx, int ny, float D) override;
  int AllocArrays() override;
  int Advance(double step, double duration) override;
  // D(i, j) = d0 + gradient 0.001 v, v the grid's value (nx x ny, [i][j]) or
  // the node's y without a grid.
  virtual int SetDiffusivityField(float d0, float gradient, float** values);

  QZ_OwnedTable2D Dij;
  std::vector<QZ_Vector2D> gradStore;
  std::vector<QZ_Vector2D*> gradRows;
};
