#pragma once
// Pore-pressure diffusion on a regular 3-D grid with a node-wise diffusivity
// (QZ_PorePress3D_InH), by the implicit step and relaxation of the 2-D
// solution; six faces of boundary records. The solution keeps its own step
// counter and times. Result codes as the one-dimensional solution's.
#include <memory>
#include <string>
#include <vector>

#include "core/Solver.h"
#include "numerics/FDM.h"
#include "porepressure/PorePress1D.h"

class QZ_Model3D;
class QZ_Vector3D;

// nx x ny x nz doubles in one block, reached as g[i][j][k].
class QZ_Grid3D {
public:
  bool Make(int nx, int ny, int nz);
  void Clear();
  double*** Cube() { return planes_.empty() ? nullptr : planes_.data(); }
  double* Data() { return block_.data(); }
  std::size_t Size() const { return block_.size(); }

private:
  std::vector<double> block_;
  std::vector<double*> rows_;
  std::vector<double**> planes_;
};

class QZ_PorePress3D : public QZ_Solution {
public:
  static constexpr int kRefused = QZ_PorePress1D::kRefused;
  QZ_PorePress3D(int owner, QZ_Running* running);
  ~QZ_PorePress3D() override;

  void Reset() override;
  int StartRun(const char*) override { return 1; }
  void RestoreState() override { RestorePrevious(); }
  int Step() override {
    SavePrevious();
    return 0;
  }

  // 0 when a count is outside 3 .. 1501 or memory is short.
  int AllocGrids();
  void FreeGrids();
  void SavePrevious();
  void RestorePrevious();
  void ApplyBoundaryConditions();
  QZ_Model3D* GetModel() { return model_.get(); }
  const std::string& LastError() const { return error_; }
  void SetCancelFlag(const std::atomic<bool>* flag) { solver_.SetCancelFlag(flag); }
  // Face record of a face at its two indices (j, k for faces 0 and 1; i, j for
  // 2 and 3; i, k for 4 and 5).
  QZ_BoundaryRecord& Face(int face, int a, int b);

  int owner = 0;
  int nx = 0, ny = 0, nz = 0;
  double dx = 1, dy = 1, dz = 1;
  double D = 0.1;
  QZ_Grid3D cE, cW, cN, cS, cU, cL, centre, rhs;
  QZ_Grid3D p, previous, restart;
  // Face 0 x = x0, 1 x = x1 (ny x nz); 2 z = z0, 3 z = z1 (nx x ny);
  // 4 y = y1, 5 y = y0 (nx x nz).
  std::vector<QZ_BoundaryRecord> faces[6];
  int stepCount = 0;
  double startTime = 0, currentTime = 0;

protected:
  void Refuse(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  QZ_FDM3D solver_;
  std::unique_ptr<QZ_Model3D> model_;
  std::string error_;
};

class QZ_PorePress3D_InH : public QZ_PorePress3D {
public:
  QZ_PorePress3D_InH(int owner, QZ_Running* running);
  ~QZ_PorePress3D_InH() override;
  virtual int AllocArrays();
  virtual int InitGrid(float x0, float x1, float y0, float y1, float z0, float z1, int nx, int ny,
                       int nz, float D);
  virtual int Advance(double step, double duration);
  void SetDefaultBoundaries();

  QZ_Grid3D Dijk;
  std::vector<QZ_Vector3D> gradStore;
  std::vector<QZ_Vector3D*> gradRows;
  std::vector<QZ_Vector3D**> gradPlanes;
};
