#pragma once
// The model of one 2-D tomography document: the mesh with its values, the
// observations, one ray tracer and the travel-time and amplitude inversion
// settings; model files (*.msd), one inversion step at a time, bootstrap,
// difference tomography, saved model states ("solutions") and the display
// variables that the views plot.
//
// Model file: mesh text, value sections, station lists, observation
// sections, then "<DRAW_PARAMETERS>" with five "name min max" lines.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tomography/TomoMesh.h"
#include "tomography/TomoObs.h"
#include "tomography/TomoRay.h"

namespace platform {
class DC;
class QZ_Var1D;
}  // namespace platform

struct TomoSolution {
  std::string name;
  int index = -1;
  int kind = 2;  // 1 cell values, 2 node values
  int count = 0;
  double meanVelocity = 0;
  double variance = 0;
  QZ_PhysValue values;
};

class QZ_Tomo2D {
public:
  static constexpr int kVariableSlots = 20;

  QZ_Tomo2D();
  virtual ~QZ_Tomo2D();
  QZ_Tomo2D(const QZ_Tomo2D&) = delete;
  QZ_Tomo2D& operator=(const QZ_Tomo2D&) = delete;

  virtual void ClearModel();
  // Empty path: the synthetic model (5 x 9 mesh at 3.3 km/s, 8 x 8 noisy
  // times). False (the engine as it was) when a named file is refused.
  bool NewModel(const std::string& path);
  // False, with LastError, when the file cannot be read or is refused; the
  // engine then keeps its model.
  bool OpenModel(const std::string& path);
  // The model, stations, observations and drawing ranges as one file;
  // `write`, when given, writes the bytes in place of the atomic write (a
  // document's save that waits for its file).
  using Writer = bool (*)(const std::string& path, std::string_view bytes, std::string* why);
  bool SaveModel(const std::string& path, int flags, Writer write = nullptr) const;
  bool SaveValues(const std::string& path, int flags) const;
  bool ReadDrawParameters(const std::string& path);
  void WriteDrawParameters(std::FILE* f) const;
  void BuildVariables();
  std::string VariableLabel(int index, bool forList) const;
  // Makes the tracer of timeParams.tracerKind (1 wavefront migration, 2
  // shooting, else grid search) and traces; TracerNote says when the
  // model cannot be traced.
  void CreateTracer();
  // CreateTracer in two steps, so that the tracing can go on the worker
  // thread while the views draw the current rays: a new tracer made and
  // traced over the model (which it only reads; the current tracer stays),
  // null when the job's Stop ended the tracing; then the new tracer in
  // place of the current one, with its note ("" when it traced).
  std::unique_ptr<QZ_RayTracing> MakeTracer(platform::JobControl* job, std::string* note);
  void AdoptTracer(std::unique_ptr<QZ_RayTracing> tracer, const std::string& note);
  int VelocityStep(double* misfit);
  int AttenuationStep(double* misfit);
  int Bootstrap(int iterations, int resamples, const std::function<bool()>& keepGoing = {},
                const std::function<bool()>& stopAsked = {});
  bool SetReference();
  bool MakeDifferenceData();
  void DrawRays(platform::DC& dc, int originX, int originY, double scaleX, double scaleY,
                int source) const;
  // A dropped file: "*.msd" becomes a solution, other files are read as
  // value files into the current values; false when the file is refused.
  bool DropFile(const std::string& path);

  // Solutions.
  std::unique_ptr<TomoSolution> MakeSolution(int kind, double variance) const;
  void AddCurrentSolution();
  bool AddSolutionFromFile(const std::string& path);
  bool SelectSolution(int i);
  void SumAttenuation();
  bool SaveSolutionsCsv(const std::string& path) const;
  void ClearSolutions();

  // Accessors.
  QZ_Mesh2DSeis* GetMesh() const { return mesh_.get(); }
  LObsData* GetObservations() { return &observations_; }
  int GetVariableCount() const { return variableCount_; }
  int GetMapVariableCount() const { return mapVariableCount_; }
  QZ_Var1D* GetVariable(int i);
  TomoParams* GetTimeParams() { return &timeParams_; }
  TomoParams* GetAmpParams() { return &ampParams_; }
  QZ_RayTracing* GetTracer() const { return tracer_.get(); }
  const std::vector<std::unique_ptr<TomoSolution>>& GetSolutionList() const { return solutions_; }
  int GetSolutionCount() const { return int(solutions_.size()); }
  const TomoSolution* CurrentSolution() const { return current_; }
  const std::string& ModelName() const { return modelName_; }
  void SetModelName(const std::string& n) { modelName_ = n; }
  const std::string& LastError() const { return error_; }
  const std::string& TracerNote() const { return tracerNote_; }

  // V, V-V0, dAlfa, TrvTm, lnAmp: (min, max).
  std::array<std::array<double, 2>, 5> drawRanges;

private:
  void PrepareParams(TomoParams& p, QZ_PhysValue*& record, int& kind);
  // The travel-time record bound to the observations, the tracer's times and
  // the tracer's value set; the value location.
  int PrepareTimeParams();
  // After a step on one set: the other set derived from it.
  void DeriveOtherSet(int kind);
  std::unique_ptr<QZ_Mesh2DSeis> mesh_;
  LObsData observations_;
  std::unique_ptr<QZ_RayTracing> tracer_;
  TomoParams timeParams_, ampParams_;
  std::vector<QZ_Var1D> variables_;
  int variableCount_ = 0, mapVariableCount_ = 0;
  std::string modelName_;
  std::vector<std::unique_ptr<TomoSolution>> solutions_;
  const TomoSolution* current_ = nullptr;
  std::string error_, tracerNote_;
};

// The file name of a path without its folder and extension.
std::string TomoFileTitle(const std::string& path);
