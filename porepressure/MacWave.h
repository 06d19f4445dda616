#pragma once
// Poroelastic (Biot) wave engines on regular grids: the 3-D engine with
// thirteen fields (solid and fluid velocities, frame stresses, fluid stress)
// and its 2-D x-z twin with eight. Velocity-stress form, split
// predictor-corrector sweeps with the 2-4 one-sided differences, Biot
// friction and porosity-gradient coupling; point sources with seven time
// functions; a station file per step, numbered snapshots and SAC traces.
// No Qt: failures are told through LastError(), the caller shows them.
// Files go beside the model by full path; the current folder is never
// changed.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class QZ_MultiVarObj;
namespace platform {
class JobControl;
}

// Flushes subnormal numbers to zero on this thread while it lives.
class QZ_MacFlushGuard {
public:
  QZ_MacFlushGuard();
  ~QZ_MacFlushGuard();
  QZ_MacFlushGuard(const QZ_MacFlushGuard&) = delete;
  QZ_MacFlushGuard& operator=(const QZ_MacFlushGuard&) = delete;

private:
  unsigned saved_;
};

struct QZ_SourceMarker {
  double x = 0, y = 0, z = 0;     // drawing frame (z negated)
  double dx = 0, dy = 0, dz = 0;  // direction
};

// Input properties of one formation and the coefficients derived from them.
struct QZ_MacFormation {
  double rhoS = 2500, rhoF = 1000, G = 4e9, phi = 0.05, eta = 0.001, kappa = 1e-14, alpha = 3,
         Ks = 6e9, Kf = 2.5e9, Kd = 5e9;
};
struct QZ_MacCoefficients {
  double BB = 0, N = 0, P = 0, Q = 0, R11 = 0, R12 = 0, R22 = 0, R = 0, Vf = 0, Vr = 0, Vs = 0;
  double disc = 0;  // discriminant of the speed eigenproblem
};
// The Biot coefficients of a formation: P carries the frame's shear modulus
// N = (1 - phi) G, the same modulus the equations and the shear speed use.
QZ_MacCoefficients QZ_MacDeriveCoefficients(const QZ_MacFormation& f);
// The seven source time functions (type 0..6) at time t; 0 for other types
// (the readers refuse them). closedWindow: the windows of types 0 and 4 also
// hold at t = 1/fc (the source-function table's rule).
double QZ_MacSourceFunction(int type, double t, double a, double t0, double fc,
                            bool closedWindow = false);

// Settings and tables the two engines share.
class QZ_MacWaveBase {
public:
  static constexpr int kMaxFormations = 50;
  static constexpr int kMaxStations = 1001;

  const std::string& LastError() const { return error_; }
  // Lines of the model that were skipped, one message each.
  const std::vector<std::string>& Warnings() const { return warnings_; }
  const std::vector<QZ_SourceMarker>& GetMarkerList() const { return markers_; }
  const std::vector<QZ_SourceMarker>& GetStationList() const { return stationPos_; }
  int GetFormationCount() const { return int(formations_.size()); }
  const std::vector<QZ_MacFormation>& Formations() const { return formations_; }
  const std::vector<QZ_MacCoefficients>& Coefficients() const { return coef_; }
  std::vector<QZ_MacFormation>& MutableFormations() { return formations_; }
  double GetTime() const { return t_; }
  int GetStepCounter() const { return step_; }
  bool IsRunning() const { return out_ != nullptr; }
  double SourceValue() const { return QZ_MacSourceFunction(srcType, t_, srcA, srcT0, srcFc); }
  // The seven functions over the run (nt rows) and their column settings.
  int SourceFunctionTable(int ignored, QZ_MultiVarObj* table) const;
  // Folder the run writes into ("Log.txt", snapshots); set by Start.
  const std::string& OutputFolder() const { return folder_; }
  // The Stop of the job that makes the steps (null: none). While one is
  // set, the sweeps look at it between planes: a step it cuts short is
  // undone (fields and time as before that step, nothing written) and Step
  // answers 0, so the run stands at its last whole step. Setting null frees
  // the copy a step is undone from.
  void SetStopSource(const platform::JobControl* job);

  std::string title;
  int nx = 0, nz = 0;
  int fx = 0, lx = -1, fz = 0, lz = -1;
  float xmin = 0, xmax = 150, ymin = 0, ymax = 1, zmin = 0, zmax = 150;
  double dx = 1, dz = 1;
  double dt = 1e-4;
  int nt = 2048;
  int snapInterval = 50, snapSecond = 50, snapLast = 2000;
  double gma = 1.0;
  int srcType = 6;
  double srcA = 1.0, srcT0 = 0.025, srcFc = 100.0;
  int flagLeft = 0, flagRight = 0, flagUpper = 0, flagLower = 0;

protected:
  QZ_MacWaveBase() = default;
  ~QZ_MacWaveBase();
  bool Fail(const std::string& message);
  // Writes "Log.txt" into the folder and derives the coefficients; refuses a
  // formation whose porosity or moduli give no coefficients.
  bool DeriveAndLog(const std::string& folder);
  bool OpenStationFile(const std::string& path);
  void CloseFiles();
  // Shared "sta_" and "src_fun" handling of the readers.
  void ReadSourceFunction(const char* line);
  bool CheckSourceType();
  // The run both engines share (porepressure/MacWaveRun.h): StartRun
  // derives the coefficients, writes "Log.txt" beside the station file,
  // opens it and runs the first steps (0 with LastError on failure); StepRun
  // advances n steps, each writing the receivers and, at the snapshot
  // interval, a snapshot (0 when there is no run, it has ended or a Stop
  // cut its step short: see SetStopSource); ReleaseRun
  // frees the fields and closes the files (0; 1 when there was no run).
  template <class Engine>
  static int StartRun(Engine& engine, const std::string& outputPath, int firstSteps);
  template <class Engine>
  static int StepRun(Engine& engine, int n);
  int ReleaseRun();
  void FreeFields();
  // The job's Stop was asked for (the sweeps skip their remaining planes).
  bool StopAsked() const;
  // Before a step under a Stop source: the fields and time it is undone to.
  void KeepForUndo();
  void Undo();

  std::vector<QZ_MacFormation> formations_;
  std::vector<QZ_MacCoefficients> coef_;
  std::vector<QZ_SourceMarker> markers_, stationPos_;
  std::vector<std::string> warnings_;
  std::string error_, folder_;
  std::FILE* out_ = nullptr;
  double t_ = 0;
  int step_ = 0;
  std::vector<std::int16_t> rock_;          // formation of each cell
  std::vector<std::vector<double>> U_, W_;  // the fields and the predictor's
  const platform::JobControl* stopSource_ = nullptr;
  std::vector<std::vector<double>> kept_;  // U_ before the step under way
  double keptTime_ = 0;
};

class QZ_MacWave3D : public QZ_MacWaveBase {
public:
  enum Field { Vxs, Vys, Vzs, Txx, Tyy, Tzz, Tyz, Txz, Txy, Vxf, Vyf, Vzf, Pp, kFields };
  static const char* FieldName(int f);

  QZ_MacWave3D();
  ~QZ_MacWave3D();
  QZ_MacWave3D(const QZ_MacWave3D&) = delete;
  QZ_MacWave3D& operator=(const QZ_MacWave3D&) = delete;

  // 1 read, 0 refused (LastError says why: no file, a section left open, an
  // unknown source type, no formation, a grid too large).
  int ReadModel(const std::string& path);
  // Derives the coefficients, writes "Log.txt" beside the station file,
  // opens the station file and runs 25 steps. 0 with LastError on failure.
  int Start(const std::string& outputPath);
  // Start without its first steps (the caller makes them one by one).
  int Begin(const std::string& outputPath);
  int Step(int n);
  int Release();

  int AddIsoSource(float x, float y, float z, float pot);
  int AddShSource(float x, float y, float z, float fx, float fy, float fz);
  int AddForceSource(float x, float y, float z, float fx, float fy, float fz);
  int SourceDistributionTable(int ignored, QZ_MultiVarObj* table) const;

  int WriteSnapshot();
  void WriteReceivers(std::FILE* f);
  // 1 written; 0 (LastError) when the station file is unreadable or empty.
  int ReceiversToSac(const std::string& modelPath, const std::string& stationPath,
                     const std::string& folder);

  const std::vector<std::int16_t>& GetRockMap() const { return rock_; }
  // The current field f ([nz][ny][nx]), null before Start.
  const double* GetField(int f) const { return U_.empty() ? nullptr : U_[f].data(); }
  double* MutableField(int f) { return U_.empty() ? nullptr : U_[f].data(); }
  int GetStationCount() const { return int(stations_.size() / 3); }
  // Total energy density sum (kinetic of both phases and strain), for checks.
  double Energy() const;
  // Largest model (cells) the engine takes; 26 field arrays must also fit
  // the memory at Start.
  static long long MaxCells();
  // A lower limit for MaxCells (0: none); the fuzz targets set one.
  static long long cellLimit;

  int ny = 0, fy = 0, ly = -1;
  double dy = 1;
  int flagFront = 0, flagBack = 0;
  // One step of the sweeps and injection without files (benchmarks, tests
  // with fields set by hand). Needs Start's fields: AllocateForRun.
  bool AllocateForRun();
  void AdvanceOne();

private:
  friend struct QZ_MacSweep3D;
  std::size_t Cell(int i, int j, int k) const { return (std::size_t(k) * ny + j) * nx + i; }
  void InjectSource(double s);
  void Sweep(int axis, bool forwardFirst);
  void Mirror(int axis);

  std::vector<std::vector<float>> src_;  // seven components
  std::vector<int> stations_;            // ix, iy, iz triples
  std::vector<double> phiCell_;
};

class QZ_MacWave2D : public QZ_MacWaveBase {
public:
  enum Field { Vxs, Vzs, Txx, Tzz, Txz, Vxf, Vzf, Pp, kFields };
  static const char* FieldName(int f);

  QZ_MacWave2D();
  ~QZ_MacWave2D();
  QZ_MacWave2D(const QZ_MacWave2D&) = delete;
  QZ_MacWave2D& operator=(const QZ_MacWave2D&) = delete;

  int ReadModel(const std::string& path);
  int Start(const std::string& outputPath);
  // Start without its first steps (the caller makes them one by one).
  int Begin(const std::string& outputPath);
  int Step(int n);
  int Release();

  int AddIsoSource(float x, float z, float pot);
  int AddShSource(float x, float z, float pot);
  int AddForceSource(float x, float z, float fx, float fz);

  int WriteSnapshot();
  // The longitude a snapshot's header gives model x (metres).
  double SnapshotLon(double x) const;
  void WriteReceivers(std::FILE* f);
  int ReceiversToSac(const std::string& modelPath, const std::string& stationPath,
                     const std::string& folder);

  const std::vector<std::int16_t>& GetRockMap() const { return rock_; }
  const double* GetField(int f) const { return U_.empty() ? nullptr : U_[f].data(); }
  double* MutableField(int f) { return U_.empty() ? nullptr : U_[f].data(); }
  int GetStationCount() const { return int(stations_.size() / 2); }
  double Energy() const;
  bool AllocateForRun();
  void AdvanceOne();

private:
  std::size_t Cell(int i, int k) const { return std::size_t(k) * nx + i; }
  void InjectSource(double s);
  void SweepZ(bool forwardFirst);
  void SweepX(bool forwardFirst, bool mirror);
  void MirrorXRow(int k);
  void MirrorZ();

  std::vector<std::vector<float>> src_;  // four components
  std::vector<std::size_t> srcCells_;    // cells with a source
  bool srcCellsDirty_ = true;
  std::vector<int> stations_;  // ix, iz pairs
  std::vector<double> phiCell_;
};
