/*
 * Holds a 2-D tomography model and runs its inversion. A model is loaded or synthesised, stations
 * are located in the mesh, and BuildVariables traces the rays and attaches the display variables
 * to the value arrays. The tracer decides whether a step works on cell or node values; the other
 * set is then derived from the result. Solutions are full copies of a value set that can be put
 * back into the mesh. The tracer and the variables are given raw pointers into the mesh and
 * observations, so replacing either calls for BuildVariables again.
 */
#include "tomography/TomoEngine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/DataVar.h"
#include "core/Tokens.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/JobControl.h"
#include "platform/Log.h"

using platform::PrintC;
using platform::ScanC;

// The folder is removed before the dot is sought, so a dot in a folder name does no harm: "a.b/c"
// gives "c" and "x/m.v2.msd" gives "m.v2". A leading dot is kept, so ".msd" stays whole.
std::string TomoFileTitle(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

QZ_Tomo2D::QZ_Tomo2D() {
  timeParams_.vLow = 2.0f, timeParams_.vHigh = 8.0f;
  ampParams_.vLow = -1.0f, ampParams_.vHigh = 1.0f;
  ampParams_.slownessUpdate = 0;
  drawRanges = {{{2.0, 6.0}, {-0.5, 0.5}, {-0.02, 0.02}, {1.0, -1.0}, {-1.0, 0.0}}};
}

// Virtual dispatch in a destructor stops at this class anyway; the qualified call makes plain that
// an override in a derived class is not run.
QZ_Tomo2D::~QZ_Tomo2D() { QZ_Tomo2D::ClearModel(); }

// The tracer and the variables go before the mesh because they were given pointers into it.
// Observations, model name and drawing ranges stay.
void QZ_Tomo2D::ClearModel() {
  tracer_.reset();
  variables_.clear();
  variableCount_ = mapVariableCount_ = 0;
  mesh_.reset();
  ClearSolutions();
}

void QZ_Tomo2D::ClearSolutions() {
  solutions_.clear();
  // current_ points at an element owned by solutions_, so it must be reset together with the list.
  current_ = nullptr;
}

// With a path this is OpenModel, except that the old model name is kept. Without one, the
// synthetic data come from the model itself: the times traced by BuildVariables become the
// observations, then noise is added. The order matters, since tracing needs located stations and
// copying the times needs the tracer.
bool QZ_Tomo2D::NewModel(const std::string& path) {
  if (!path.empty()) {
    const std::string keep = modelName_;
    if (!OpenModel(path)) return false;
    modelName_ = keep;
    return true;
  }
  ClearModel();
  mesh_ = std::make_unique<QZ_Mesh2DSeis>();
  mesh_->GenerateRegular(-25, -60, 25, 60, 5, 9);
  mesh_->InitValues(3.3f, 0, 0);
  observations_.ReadStations("");
  drawRanges = {{{2.5, 5.0}, {-0.5, 0.5}, {-0.02, 0.02}, {10.0, 50.0}, {-1.0, 0.0}}};
  observations_.LocateInMesh(*mesh_);
  BuildVariables();
  observations_.SetFromCalculated(tracer_->TravelTimes(), 1);
  observations_.AddNoise(0, 0.2, 0);
  return true;
}

// Mesh and observations are read into local objects first, so each refusal leaves the current
// model untouched.
bool QZ_Tomo2D::OpenModel(const std::string& path) {
  error_.clear();
  auto mesh = std::make_unique<QZ_Mesh2DSeis>();
  if (!mesh->ReadModelFile(path)) {
    error_ = mesh->LastValueError();
    return false;
  }
  LObsData obs;
  if (!obs.ReadStations(path)) {
    error_ = obs.LastError();
    return false;
  }
  // A false result with an empty error text is accepted, so only a reported error refuses the
  // file.
  if (!obs.ReadObservations(path) && !obs.LastError().empty()) {
    error_ = obs.LastError();
    return false;
  }
  // Sound: the old model goes now.
  ClearModel();
  mesh_ = std::move(mesh);
  observations_ = obs;
  modelName_ = TomoFileTitle(path);
  observations_.LocateInMesh(*mesh_);
  // Must come before BuildVariables, which hands the ranges to the variables. A file without the
  // section leaves the ranges as they were.
  ReadDrawParameters(path);
  BuildVariables();
  return true;
}

// Both ways of writing use the same writeAll, so the sections and their order cannot differ
// between them.
bool QZ_Tomo2D::SaveModel(const std::string& path, int flags, Writer write) const {
  if (!mesh_) return false;
  auto writeAll = [&](std::FILE* f) {
    mesh_->WriteModel(f, flags);
    observations_.WriteStations(f);
    observations_.WriteObservations(f);
    WriteDrawParameters(f);
  };
  if (write) {
    // The same bytes gathered in memory, then handed to the writer.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    if (!f) return false;
    writeAll(f);
    // The stream's error state has to be read before fclose ends the stream. The buffer and size
    // are taken only after the close, which flushes the last bytes, and the buffer is then ours to
    // free.
    const bool written = !std::ferror(f);
    std::fclose(f);
    const std::string bytes = buffer ? std::string(buffer, size) : std::string();
    std::free(buffer);
    return written && write(path, bytes, nullptr);
  }
  platform::AtomicFile file;
  std::FILE* f = file.Open(path, "w");
  if (!f) return false;
  writeAll(f);
  return file.Commit();
}

bool QZ_Tomo2D::SaveValues(const std::string& path, int flags) const {
  if (!mesh_) return false;
  platform::AtomicFile file;
  std::FILE* f = file.Open(path, "w");
  if (!f) return false;
  mesh_->WriteValues(f, flags);
  return file.Commit();
}

void QZ_Tomo2D::WriteDrawParameters(std::FILE* f) const {
  static const char* const names[5] = {"V=    ", "V-V0= ", "dAlfa=", "TrvTm=", "lnAmp="};
  PrintC(f, "<DRAW_PARAMETERS>\n");
  for (int i = 0; i < 5; ++i)
    PrintC(f, "%s %f %f\n", names[i], drawRanges[std::size_t(i)][0], drawRanges[std::size_t(i)][1]);
}

// Ranges are assigned by position; the name on a line is read but not compared. A malformed or
// non-finite line keeps the old range yet uses up its place, so the following lines still match.
// If the tag appears twice, the later values win.
bool QZ_Tomo2D::ReadDrawParameters(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char line[128];
  bool any = false;
  while (std::fgets(line, sizeof line, f)) {
    if (!std::strstr(line, "<DRAW")) continue;
    for (int i = 0; i < 5 && std::fgets(line, sizeof line, f); ++i) {
      char word[128];
      double a = 0, b = 0;
      if (ScanC(line, "%127s %lf %lf", word, &a, &b) == 3 && std::isfinite(a) && std::isfinite(b))
        drawRanges[std::size_t(i)] = {a, b};
    }
    any = true;
  }
  std::fclose(f);
  return any;
}

void QZ_Tomo2D::CreateTracer() {
  std::string note;
  std::unique_ptr<QZ_RayTracing> made = MakeTracer(nullptr, &note);
  AdoptTracer(std::move(made), note);
}

// Without a job the result is never null. Without a mesh the tracer comes back untraced. If
// tracing fails, the tracer is still returned and the note tells why, so callers can rely on
// having one.
std::unique_ptr<QZ_RayTracing> QZ_Tomo2D::MakeTracer(platform::JobControl* job, std::string* note) {
  if (note) note->clear();
  std::unique_ptr<QZ_RayTracing> tracer;
  if (timeParams_.tracerKind == 1)
    tracer = std::make_unique<QZ_RayWFmig>();
  else if (timeParams_.tracerKind == 2)
    tracer = std::make_unique<QZ_RayShoot>();
  else
    tracer = std::make_unique<QZ_RayGrid>();
  if (!mesh_) return tracer;
  tracer->SetJob(job);
  const bool traced = tracer->Init(mesh_.get(), &observations_, timeParams_.lineNodes) &&
                      tracer->Trace(nullptr, 0, &timeParams_);
  // The tracer may be kept longer than the job, so it must not hold on to the job pointer.
  tracer->SetJob(nullptr);
  // Tested before the note is written, so a stop by the user is not reported as an untraceable
  // model.
  if (job && job->StopRequested()) return nullptr;
  if (!traced && note) *note = tracer->GetName() + ": the model's values cannot be traced";
  return tracer;
}

void QZ_Tomo2D::AdoptTracer(std::unique_ptr<QZ_RayTracing> tracer, const std::string& note) {
  // Null is what a stopped MakeTracer gives; the current tracer and its note then stay.
  if (!tracer) return;
  tracer_ = std::move(tracer);
  tracerNote_ = note;
  if (!note.empty()) platform::LogText(platform::LogLevel::Warning, tracerNote_);
}

// Traces the model and fills the variable table. Slots 0 to 9 are map variables, alternating node
// and cell; 10 to 13 are inversion curves; 14 and 15 are the observed data. The counts stay 0
// until the end, so a model without values offers no variables, although the 20 slots exist.
void QZ_Tomo2D::BuildVariables() {
  timeParams_.iterations = timeParams_.resamples = 0;
  ampParams_.iterations = 0;
  CreateTracer();
  variables_.assign(kVariableSlots, QZ_Var1D());
  variableCount_ = mapVariableCount_ = 0;
  if (!mesh_ || !mesh_->HasValues()) return;
  QZ_PhysValue &cn = *mesh_->nodeValues, &cc = *mesh_->cellValues;
  QZ_PhysValue &rn = *mesh_->refNodeValues, &rc = *mesh_->refCellValues;
  const int N = mesh_->nodeCount, C = mesh_->triangleCount;
  const auto& R = drawRanges;
  auto attach = [&](int i, const char* name, const char* unit, double* v, double* v2, int n,
                    double lo, double hi, int option) {
    variables_[std::size_t(i)].Attach(name, unit, v, v2, n, 0, lo, hi, 1.0, 0, option);
  };
  attach(0, "V(Node)", "km/sec", cn.V.data(), rn.V.data(), N, R[0][0], R[0][1], 0);
  attach(1, "V(Cell)", "km/sec", cc.V.data(), rc.V.data(), C, R[0][0], R[0][1], 0);
  attach(2, "dV(Node)", "", cn.dV.data(), nullptr, N, 0, 0.2, 0);
  attach(3, "dV(Cell)", "", cc.dV.data(), nullptr, C, 0, 0.2, 0);
  attach(4, "V-V0(Node)", "km/sec", cn.V.data(), rn.V.data(), N, R[1][0], R[1][1], 1);
  attach(5, "V-V0(Cell)", "km/sec", cc.V.data(), rc.V.data(), C, R[1][0], R[1][1], 1);
  attach(6, "-dA(Node)", "1/mm", cn.dA.data(), rn.dA.data(), N, R[2][0], R[2][1], 0);
  attach(7, "-dA(Cell)", "1/mm", cc.dA.data(), rc.dA.data(), C, R[2][0], R[2][1], 0);
  attach(8, "Fuzzy(Node)", "", cn.Fuzzy.data(), nullptr, N, 0, 1, 0);
  attach(9, "Fuzzy(Cell)", "", cc.Fuzzy.data(), nullptr, C, 0, 1, 0);
  // The curves array is used as blocks of 50 values, starting at 0, 50 and 100.
  attach(10, "Sigma", "?s^2", timeParams_.curves.data() + 100, nullptr, 50, 0, 1, 0);
  attach(11, "WIC_Orma", "", timeParams_.curves.data() + 50, nullptr, 50, -100, 100, 0);
  attach(12, "WIC_Vuzt", "", timeParams_.curves.data(), nullptr, 50, -100, 100, 0);
  attach(13, "Sigma", " ", ampParams_.curves.data() + 100, nullptr, 50, 0, 1, 0);
  const int P = observations_.nSources * observations_.nReceivers;
  attach(14, "Tm_Obs", "s", observations_.Tobs.v.data(), nullptr, P, R[3][0], R[3][1], 0);
  attach(15, "Am_Obs", "s", observations_.lnA.v.data(), nullptr, P, R[4][0], R[4][1], 0);
  mapVariableCount_ = 10;
  variableCount_ = 16;
}

QZ_Var1D* QZ_Tomo2D::GetVariable(int i) {
  // Index -1 gives the start of the slot array, even while the variable count is 0.
  if (i == -1) return variables_.empty() ? nullptr : variables_.data();
  if (i < 0 || i >= variableCount_) return nullptr;
  return &variables_[std::size_t(i)];
}

// List labels count from 1, so index 0 becomes "01: V(Node)"; 0 and -1 are left for the mesh and
// for no choice.
std::string QZ_Tomo2D::VariableLabel(int index, bool forList) const {
  const bool inRange = index >= 0 && index < variableCount_;
  if (!forList) return inRange ? variables_[std::size_t(index)].name : std::string();
  if (index <= -2) return "-1: None";
  if (index == -1) return "00: Mesh";
  char buf[96];
  platform::SPrintC(buf, sizeof buf, "%02d: %s", index + 1,
                    inRange ? variables_[std::size_t(index)].name.c_str() : "");
  return buf;
}

// Points p at the arrays of the set the tracer works on: cells for kind 1, otherwise nodes. The
// mesh must exist; a missing tracer counts as kind 1.
void QZ_Tomo2D::PrepareParams(TomoParams& p, QZ_PhysValue*& record, int& kind) {
  kind = tracer_ ? tracer_->ValueLocation() : 1;
  record = kind == 1 ? mesh_->cellValues : mesh_->nodeValues;
  p.valueKind = kind;
  p.values = record->V.data();
  p.aniso = record->dV.data();
  p.direction = record->Dir.data();
  p.fuzzy = record->Fuzzy.data();
}

// Dereferences the tracer without a test, so callers check tracer and mesh first.
int QZ_Tomo2D::PrepareTimeParams() {
  timeParams_.observed = &observations_.Tobs;
  timeParams_.weights = &observations_.Wt;
  timeParams_.computed = &tracer_->TravelTimes();
  QZ_PhysValue* record = nullptr;
  int kind = 1;
  PrepareParams(timeParams_, record, kind);
  timeParams_.slownessUpdate = 1;
  return kind;
}

// Works from the set just changed towards the other one; the reverse direction would overwrite the
// new result with old values.
void QZ_Tomo2D::DeriveOtherSet(int kind) {
  if (kind == 1)
    mesh_->CellsToNodes();
  else
    mesh_->NodesToCells();
}

// Traces before the update so that rays and times belong to the present values. It does not trace
// afterwards, so the tracer's times are those from before the step. Returns the kind of set
// updated, or -1.
int QZ_Tomo2D::VelocityStep(double* misfit) {
  if (!tracer_ || !mesh_ || !mesh_->HasValues()) return -1;
  const int kind = PrepareTimeParams();
  tracer_->Trace(nullptr, 0, &timeParams_);
  if (tracer_->Update(timeParams_, misfit) < 0) return -1;
  DeriveOtherSet(kind);
  return kind;
}

// Does not trace; it uses what the last trace left in the tracer.
int QZ_Tomo2D::AttenuationStep(double* misfit) {
  if (!tracer_ || !mesh_ || !mesh_->HasValues()) return -1;
  ampParams_.observed = &observations_.lnA;
  ampParams_.weights = &observations_.WA;
  ampParams_.computed = nullptr;
  QZ_PhysValue* record = nullptr;
  int kind = 1;
  PrepareParams(ampParams_, record, kind);
  ampParams_.slownessUpdate = 0;
  // PrepareParams has just pointed values at V, so this must follow it; the amplitude inversion
  // works on dA.
  ampParams_.values = record->dA.data();
  double m = 0;
  if (tracer_->Update(ampParams_, &m) < 0) return -1;
  // The caller's misfit is written only after a successful update.
  if (misfit) *misfit = m;
  record->kind = kind;
  record->misfit = m;
  record->tracerName = tracer_->GetName();
  DeriveOtherSet(kind);
  return kind;
}

int QZ_Tomo2D::Bootstrap(int iterations, int resamples, const std::function<bool()>& keepGoing,
                         const std::function<bool()>& stopAsked) {
  if (!tracer_ || !mesh_ || !mesh_->HasValues()) return -1;
  const int kind = PrepareTimeParams();
  // Keeps the stored count within the length of the curves: 0 becomes 1, and larger requests stop
  // at kCurveLength.
  timeParams_.iterations = std::clamp(iterations, 1, TomoParams::kCurveLength);
  if (tracer_->RunBootstrap(timeParams_, iterations, resamples, keepGoing, stopAsked) < 0)
    return -1;
  DeriveOtherSet(kind);
  // The values have changed, so the rays and times are brought up to date. Success returns 1 here,
  // not the kind of set.
  tracer_->Trace(nullptr, 0, &timeParams_);
  return 1;
}

// Stores the present values as the reference together with the tracer's last times. Nothing is
// traced here, so those times match the values only if no step came after the last trace.
bool QZ_Tomo2D::SetReference() {
  if (!mesh_ || !tracer_) return false;
  mesh_->StoreReference();
  mesh_->SetDvAndDa(0, 0);
  return observations_.StoreReferenceData(tracer_->TravelTimes());
}

// Replaces each observed time by the reference model's time plus the observed change: 10.4 now,
// 10.1 before and 10.0 calculated give 10.3. Weights are multiplied, so a zero in either data set
// drops the pair. Both are changed in place, so a second call would apply the difference twice.
// The mesh returns to the reference as the starting model.
bool QZ_Tomo2D::MakeDifferenceData() {
  LObsData& o = observations_;
  if (!o.hasReference || !mesh_) return false;
  for (std::size_t k = 0; k < o.Tobs.v.size(); ++k) {
    o.Wt.v[k] *= o.WrefT.v[k];
    o.Tobs.v[k] = o.Tobs.v[k] - o.TrefObs.v[k] + o.TrefCalc.v[k];
  }
  mesh_->RestoreReference();
  return true;
}

void QZ_Tomo2D::DrawRays(platform::DC& dc, int originX, int originY, double scaleX, double scaleY,
                         int source) const {
  if (!tracer_ || !mesh_) return;
  tracer_->DrawRays(dc, originX, originY - int((mesh_->y1 - mesh_->y0) * scaleY), scaleX, scaleY,
                    source);
}

// The extension is compared in lower case, so "A.MSD" also becomes a solution. Other files replace
// the current values, and the model takes their name.
bool QZ_Tomo2D::DropFile(const std::string& path) {
  const std::string ext =
      LowerAscii(path.size() >= 4 ? path.substr(path.size() - 4) : std::string());
  if (ext == ".msd") return AddSolutionFromFile(path);
  if (!mesh_) return false;
  if (mesh_->ReadValuesFile(path, false) < 0) {
    error_ = mesh_->LastValueError();
    return false;
  }
  modelName_ = TomoFileTitle(path);
  return true;
}

// ---------------------------------------------------------------- solutions

std::unique_ptr<TomoSolution> QZ_Tomo2D::MakeSolution(int kind, double variance) const {
  if (!mesh_ || !mesh_->HasValues()) return nullptr;
  auto s = std::make_unique<TomoSolution>();
  // A full copy, so later inversion steps do not alter the stored solution.
  s->values = kind == 1 ? *mesh_->cellValues : *mesh_->nodeValues;
  s->name = modelName_;
  s->index = -1;
  s->count = s->values.count;
  s->kind = kind == 1 ? 1 : 2;
  double sum = 0;
  for (double v : s->values.V) sum += v;
  s->meanVelocity = s->count > 0 ? sum / s->count : 0;
  s->variance = variance;
  return s;
}

void QZ_Tomo2D::AddCurrentSolution() {
  auto s = MakeSolution(2, observations_.variance);
  if (!s) return;
  s->index = GetSolutionCount() + 1;
  // Taken before the move; the object keeps its address when the pointer moves into the list or
  // the list grows.
  current_ = s.get();
  solutions_.push_back(std::move(s));
}

// Reading goes through the mesh, so the current values are replaced by the file's as well.
bool QZ_Tomo2D::AddSolutionFromFile(const std::string& path) {
  if (!mesh_ || mesh_->ReadValuesFile(path, false) < 0) {
    error_ = mesh_ ? mesh_->LastValueError() : "no model";
    return false;
  }
  auto s = MakeSolution(2, observations_.variance);
  s->index = GetSolutionCount() + 1;
  s->name = TomoFileTitle(path);
  // Inserts before the first name that is not smaller: "b" goes between "a" and "c". The linear
  // search also copes with entries that AddCurrentSolution appended out of order. The index is the
  // count at insertion, not the position.
  auto at =
      std::find_if(solutions_.begin(), solutions_.end(),
                   [&](const std::unique_ptr<TomoSolution>& o) { return o->name >= s->name; });
  current_ = s.get();
  solutions_.insert(at, std::move(s));
  return true;
}

bool QZ_Tomo2D::SelectSolution(int i) {
  if (!mesh_ || i < 0 || i >= GetSolutionCount()) return false;
  const TomoSolution& s = *solutions_[std::size_t(i)];
  QZ_PhysValue* target = s.kind == 1 ? mesh_->cellValues : mesh_->nodeValues;
  // A solution made on a mesh of another size is refused before anything is changed.
  if (!target || target->count != s.count) return false;
  target->CopyValuesFrom(s.values);
  if (s.kind == 1)
    mesh_->CellsToNodes();
  else
    mesh_->NodesToCells();
  current_ = &s;
  return true;
}

// Turns the dA increments into running totals in place: 1, 2, 3 become 1, 3, 6. A second call
// would sum the totals again.
void QZ_Tomo2D::SumAttenuation() {
  for (std::size_t i = 1; i < solutions_.size(); ++i) {
    QZ_PhysValue& a = solutions_[i]->values;
    const QZ_PhysValue& b = solutions_[i - 1]->values;
    for (std::size_t k = 0; k < std::min(a.dA.size(), b.dA.size()); ++k) a.dA[k] += b.dA[k];
  }
}

bool QZ_Tomo2D::SaveSolutionsCsv(const std::string& path) const {
  if (!mesh_ || solutions_.empty()) return false;
  platform::AtomicFile file;
  std::FILE* f = file.Open(path, "w");
  if (!f) return false;
  // The current solution, or else the first, decides whether cell centres or node coordinates head
  // the file.
  const TomoSolution* cur = current_ ? current_ : solutions_.front().get();
  if (cur->kind == 1)
    mesh_->WriteCellCentres(f);
  else
    mesh_->WriteNodeCoordinates(f);
  // The first solution fixes the number of columns, which is also the size of running; longer
  // solutions are cut to it.
  const std::size_t n = std::size_t(solutions_.front()->count);
  std::vector<double> running(n, 0.0);
  // Each table has one row per solution: its number, the values, then their mean. dA is written
  // with its sign reversed, and the last table adds it up over the solutions, so dA of -0.01 and
  // -0.02 gives 0.01 and 0.03.
  for (int table = 0; table < 5; ++table) {
    static const char* const titles[5] = {"Velocity", "V-V0", "dV", "dA", "Attenuation"};
    PrintC(f, "%s\n", titles[table]);
    std::fill(running.begin(), running.end(), 0.0);
    for (std::size_t i = 0; i < solutions_.size(); ++i) {
      const QZ_PhysValue& v = solutions_[i]->values;
      const QZ_PhysValue& first = solutions_.front()->values;
      // The first solution is its own predecessor, which keeps the index in range.
      const QZ_PhysValue& prev = solutions_[i > 0 ? i - 1 : 0]->values;
      PrintC(f, "%d", int(i));
      float sum = 0;
      const std::size_t m = std::min(n, v.V.size());
      for (std::size_t k = 0; k < m; ++k) {
        double x = 0;
        switch (table) {
          case 0: x = v.V[k]; break;
          case 1: x = v.V[k] - first.V[k]; break;
          case 2: x = i == 0 ? 0.0 : v.V[k] - prev.V[k]; break;
          case 3: x = -v.dA[k]; break;
          default: running[k] += -v.dA[k], x = running[k]; break;
        }
        PrintC(f, ", %f", x);
        sum += float(x);
      }
      PrintC(f, ", %f\n", m > 0 ? double(sum / float(m)) : 0.0);
    }
  }
  return file.Commit();
}
