#pragma once
// The model object of the 2-D seismic-cycle document: it owns the friction
// model (plain or dipping 2-D fault), presents its cell arrays as nineteen
// named output variables, advances the run one record at a time and writes
// binary series files of the variables marked for saving.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct QZ_RockFluidSet;

namespace platform {
class AtomicFile;
}

class QZ_Fault0;
class QZ_Fault0_3X;
class QZ_Fault2D_3X;
class QZ_Var1D;
class QZ_Running;
class QZ_Pal1C;

class QZ_Fault2D {
public:
  QZ_Fault2D(QZ_RockFluidSet* rockFluid, QZ_Running* running);
  virtual ~QZ_Fault2D();
  QZ_Fault2D(const QZ_Fault2D&) = delete;
  QZ_Fault2D& operator=(const QZ_Fault2D&) = delete;

  // 1 when the file was taken as a 2-D model file (the friction model is
  // then replaced), 0 otherwise: the current model stays and LastError says
  // why.
  int ReadFile(const std::string& path);
  int CreateDefaultModel();
  int SetupVariables();
  void ResetRun();
  // One record of the run: 0, or the positive code of a failed step.
  int Step();
  int WriteSeries(int mode);
  void UpdateDisplays(bool rescale);
  QZ_Var1D* GetVariable(int i);
  std::string GetVariableLabel(int i) const;
  const std::string& LastError() const { return error_; }
  QZ_Fault2D_3X* Model2D() const;

  std::unique_ptr<QZ_Fault0_3X> model;
  std::unique_ptr<QZ_Var1D[]> variables;
  int variableCount = 0;
  std::string folder;
  QZ_RockFluidSet* rockFluid = nullptr;
  QZ_Running* running = nullptr;
  std::FILE* seriesFiles[32] = {};
  // The series files are written through temporaries renamed at the close.
  platform::AtomicFile* seriesAtomic[32] = {};
  std::unique_ptr<QZ_Pal1C> palette;

private:
  void RefreshDerived();
  // Normal stress in MPa per fault cell (sigma0 times sigma/sigma0), shown
  // as "Sigma".
  std::vector<double> sigmaMPa_;
  std::string error_;
};
