#pragma once
// The model object of the 3-D seismic-cycle document: the cell grid of the
// fault plane, one friction model of the 3-D family, thirteen per-cell grids
// as output variables, the *.f3d model text, the demonstration model, run
// steps and LEM series, snapshots and exports.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct QZ_RockFluidSet;

namespace platform {
class AtomicFile;
}

class QZ_Fault3D_3X;
class QZ_Model2D;
class QZ_Var2D;
class QZ_Running;
class QZ_Pal1C;

class QZ_Fault3D {
public:
  QZ_Fault3D(QZ_RockFluidSet* rockFluid, QZ_Running* running);
  virtual ~QZ_Fault3D();
  QZ_Fault3D(const QZ_Fault3D&) = delete;
  QZ_Fault3D& operator=(const QZ_Fault3D&) = delete;

  // 1 when the text was read and the model built; 0 otherwise, the model as
  // it was and LastError saying why.
  int ReadFile(const std::string& path);
  int MakeDemo();
  int CreateModel(int kind);
  int SetupVariables();
  void SmoothGrid(std::vector<double*>& rows);
  void ResetRun();
  int Step();
  void UpdateDisplays(bool rescale);
  QZ_Var2D* GetVariable(int i);
  std::string GetVariableLabel(int i) const;
  QZ_Running* GetRunning() { return running; }
  int WriteSeries(int mode);
  int SaveSnapshots();
  int ExportVariable(const std::string& path, QZ_Var2D* variable);
  const std::string& LastError() const { return error_; }

  std::unique_ptr<QZ_Model2D> grid;
  std::unique_ptr<QZ_Fault3D_3X> model;
  float dip = 90;
  std::unique_ptr<QZ_Var2D[]> variables;
  int variableCount = 0;
  QZ_RockFluidSet* rockFluid = nullptr;
  QZ_Running* running = nullptr;
  std::string path;
  std::string title;
  std::FILE* seriesFiles[32] = {};
  // The series files are written through temporaries renamed at the close.
  platform::AtomicFile* seriesAtomic[32] = {};
  std::unique_ptr<QZ_Pal1C> palette;

private:
  std::string LemTitle(const QZ_Var2D& v) const;
  std::string error_;
  std::vector<double*> diffusivityRows_;
};
