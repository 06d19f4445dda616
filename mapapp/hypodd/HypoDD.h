#pragma once
// The double-difference relocation engine of the map program: the pairing
// stage (catalogue differential times from a station and a phase file), the
// relocation stage (loading, clustering, weighting, damped least squares,
// result files) and the small settings object that writes the control files
// of both stages and runs them in a working folder. No Qt: the engine works on
// files and reports in its own log.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"

namespace platform {
class JobControl;
}

// One layered model: top depth (km) and P velocity (km/s) per layer, the
// deepest being the half-space.
struct QZ_HypoDDModel {
  std::vector<float> top, vp;
};

// The LSQR solver over a sparse matrix in coordinate form, single precision.
struct QZ_LsqrMatrix {
  int rows = 0, cols = 0;
  // The first pairRows rows are double differences of two events, eight
  // entries each: pairVal[8 r + k] in column 4 pairEv[2 r] + k and
  // pairVal[8 r + 4 + k] in column 4 pairEv[2 r + 1] + k (k = 0..3).
  int pairRows = 0;
  std::vector<int> pairEv;
  std::vector<float> pairVal;
  // The other entries in coordinate form, in rows from pairRows on.
  std::vector<int> row, col;
  std::vector<float> val;
  // Set by a builder whose coordinate entries come row after row (large
  // products then run in parallel blocks).
  bool rowsInOrder = false;
  std::size_t Entries() const { return 8 * std::size_t(pairRows) + val.size(); }
  // mode 1: y += A x; mode 2: x += A' y.
  void Product(int mode, float* x, float* y) const;
  // One pass of the bidiagonalization: every row becomes
  // u = A v - alpha u / uDiv, then q = A' u (q overwritten, cols values).
  // The sum of the squares of the new u is returned.
  double Step(float alpha, float uDiv, const float* v, float* u, float* q) const;
  // Threads of the solver's pass (it is bound by memory).
  static constexpr int kStepThreads = 4;
  mutable std::vector<float> partial_;  // block sums of the transposed product
};
struct QZ_LsqrResult {
  int istop = 0, itn = 0;
  float anorm = 0, acond = 0, rnorm = 0, arnorm = 0, xnorm = 0;
};
// Solves min |A x - u|^2 + damp^2 |x|^2; u is overwritten; se gets the
// standard errors. x and se hold cols values.
// With a job, the solve ends early (its step so far kept) on the job's Stop.
QZ_LsqrResult HypoDDLsqr(const QZ_LsqrMatrix& a, float damp, float* u, float* x, float* se,
                         float atol, float btol, float conlim, int itnlim,
                         const platform::JobControl* job = nullptr);

class QZ_HypoDD {
public:
  // ---- the pairing stage ----
  // Differential times written to dt.ct (P and S); 0 on failure (the cause
  // in ph2dt.log).
  int RunPh2dt(const std::string& controlPath);

  // ---- the relocation stage ----
  // 1 after a normal end, 0 when the control file or the data cannot be
  // loaded or clustering fails (the cause in HypoDD_Lunavex.log).
  int RunDoubleDifferenceRelocation(const std::string& controlPath);
  int Load_HypoDD_inp(const std::string& controlPath);
  int Load_data();
  int ReadDiffTimes(const std::string& file, bool cc);
  int Cluster1();
  void SkipData();
  int RelocateCluster(int c, std::FILE* all);
  void SetOrigin(float lat, float lon, float rot);
  void GeoToLocal(double lat, double lon, float* x, float* y) const;
  void LocalToGeo(float x, float y, double* lat, double* lon) const;
  int TravelTimesAndPartials(int nsrc, const double* lat, const double* lon, const float* depth);
  int Weighting(int nair, const int* airIds, int set);
  int LSQRfit(float* weightedVariance);
  // ISOLV 1 on clusters of at most 100 events: the undamped step with the
  // mean shift held at zero; 1, or 0 when the system is singular.
  int SVDfit(float* weightedVariance);
  void ResidualStatistics(float* weightedVariance);

  void Log(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Writes "text: time" and closes the log.
  void EndLog(const char* text);
  void CloseLog();

  // ---- settings of the control file ----
  std::string controlPath, ccFile, ctFile, eventFile, stationFile, outBase;
  // Capacities; 0 where the control file names none: the data decide.
  int numevt = 0, numsta = 0, numdat = 0, numcluster = 0, ouopt = 1;
  // The control file is in the published program's layout (nine file names).
  bool publishedLayout = false;
  int idat = 2, ipha = 3;
  float dist = 150;
  int obscc = 0, obsct = 8;
  float minds = -999, maxds = -999, maxgap = -999;
  int istart = 2, isolv = 2, iaq = 0, nset = 0;
  struct Set {
    int niter = 0;
    float wtccp = 0, wtccs = 0, wrcc = -999, wdcc = -999;
    float wtctp = 0, wtcts = 0, wrct = -999, wdct = -999, damp = 0;
  };
  std::vector<Set> sets;
  int totalIterations = 0;
  int imod = 0;
  QZ_HypoDDModel model;  // all layers
  float ratio = 1.73f;
  // Vp/Vs per layer (IMOD 1 and 5 of the published layout); empty: ratio.
  std::vector<float> ratios;
  // IMOD 5: straight rays at the first layer's velocity to the stations'
  // surface points.
  bool straightRays = false;
  int cidFirst = -1, cidLast = -1;
  std::vector<int> ids;  // event selection (NID = ids.size())

  // ---- tables ----
  struct Event {
    int id = 0, date = 0, time = 0;
    double lat = 0, lon = 0;
    float depth = 0, mag = 0, herr = 0, zerr = 0, rms = 0;
    int fix = 0;
  };
  struct Station {
    std::string name;
    double lat = 0, lon = 0;
    float elev = 0;  // km
  };
  struct Datum {
    int id1 = 0, id2 = 0, ev1 = 0, ev2 = 0, type = 0, sta = 0;
    std::string station;
    float obs = 0, cal = 0, res = 0, qual = 0, wt = 0, sep = 0;
  };
  std::vector<Event> ev;
  std::vector<Station> sta;
  std::vector<Datum> dt;
  std::vector<int> sortedIds;
  int nccp = 0, nccs = 0, nctp = 0, ncts = 0;
  std::vector<std::vector<int>> clusters;
  std::vector<int> isolated;

  // Sources of the cluster under relocation.
  struct Source {
    int id = 0;
    double lat = 0, lon = 0;
    float depth = 0, x = 0, y = 0, z = 0, t = 0, x0 = 0, y0 = 0, z0 = 0, t0 = 0;
  };
  std::vector<Source> src;
  // Station-major tables [station * nsrc + source].
  std::vector<float> ttP, ttS, dPx, dPy, dPz, dSx, dSy, dSz;
  int nsrcTables = 0;
  // Per event results of the last step.
  std::vector<float> dx, dy, dz, dtt, ex, ey, ez, et;
  struct StaStat {
    double sum[4] = {0, 0, 0, 0};
    int n[4] = {0, 0, 0, 0};
  };
  std::vector<StaStat> staStat;

  // Iteration state.
  int addedIterations = 0, skipCount = 0, firstIteration = 1;
  float minWeight = 1e-5f;
  int skipNdt = 0, skipNcc = 0, skipNct = 0;
  int currentSet = 0;
  // Statistics kept between calls.
  float rmsccAbs = 0, rmsccW = 0, rmsctAbs = 0, rmsctW = 0;
  float rmsccAbsOld = 0, rmsccWOld = 0, rmsctAbsOld = 0, rmsctWOld = 0;
  float resMean = 0, resWMean = 0, resVar = 0, resWVar = 0;
  float resMeanOld = 0, resWMeanOld = 0, resVarOld = 0, resWVarOld = 0;
  float meanErr[4] = {0, 0, 0, 0}, meanErrOld[4] = {0, 0, 0, 0};
  float meanShift[4] = {0, 0, 0, 0}, meanShiftOld[4] = {0, 0, 0, 0};
  // Last LSQR diagnostics.
  QZ_LsqrResult lastLsqr;
  // Clusters whose relocation reached its end with a successful step.
  int relocatedClusters = 0;
  // When set, both stages show their progress there and end early on its
  // Stop (returning 0 with `stopped` set, their outputs not written, the log
  // saying so).
  platform::JobControl* job = nullptr;
  bool stopped = false;

  std::FILE* LogFile() const { return log_ ? log_->Get() : nullptr; }

private:
  std::unique_ptr<platform::AtomicFile> log_;
  // Conversion state.
  double olat_ = 0, olon_ = 0, rlatc_ = 1, aa_ = 1, bb_ = 1, sint_ = 0, cost_ = 1;
  std::vector<int> sortedPos_;  // event position of every sorted ID
  bool dataFailed_ = false;
  void WriteResultLines(std::FILE* f, int c);
  int EventIndex(int id) const;
  // Station and event indexes of every datum from the current tables.
  void IndexData();
  void CountType(int type, int add);
  void CountTypeAdd(bool cc, int np, int ns);
  void KeepLinkedEventsAndStations();
  // The pairing stage itself (RunPh2dt adds the refusal when memory ends).
  int PairEventsOfControlFile(const std::string& controlPath);
  // Data type 0: theoretical differences of every event with its successor.
  int MakeSyntheticTimes();
};

// The relocation settings of the event layer: writes the control files of
// the two stages in the working folder and runs them there.
class QZ_D2 {
public:
  virtual ~QZ_D2() = default;
  float minWeight = 0.0f, maxDist = 150.0f, maxSep = 10.0f;
  int maxNeighbours = 10, minLinks = 8, minObs = 8, maxObs = 50;
  int dataType = 2, phaseType = 3, startType = 2, solver = 2;
  std::string ph2dtInput = "ph2dt.inp", hypoddInput = "hypodd.inp", ph2dtLog = "ph2dt.log",
              hypoddLog = "hypodd.log", stationFile = "station.dat", phaseFile = "phase.pha";
  std::string workingFolder;
  // Not owned: the layered model (top depth km, P velocity km/s per layer).
  const QZ_HypoDDModel* velocityModel = nullptr;

  bool WritePh2dtInput(int evt, int sta, int obs);
  // With a job, the stages show their progress there and throw
  // platform::JobStopped on its Stop.
  int RunPh2dtInFolder(platform::JobControl* job = nullptr);
  bool WriteHypoDDInput(int numevt, int numsta, int numdat, int numcluster);
  // The engine's status: 1 after a normal end, 0 otherwise.
  int RunRelocationInFolder(platform::JobControl* job = nullptr);
  // Clusters whose relocation reached a result in the last run.
  int relocatedClusters = 0;
  // Text of the last failure of the writers.
  std::string error;

private:
  std::string InFolder(const std::string& name) const;
};

// The steps of the relocation page, one plain call each. The folder is the
// working folder; every step returns 0 (with *message filled) on failure.
namespace QZ_HypoDDSteps {
// Step-2: writes ph2dt.inp and pairs; the number of differential times.
int PairEvents(QZ_D2& d2, int events, int stations, int largestPickCount, std::string* message);
// Step-4a: writes hypodd.inp for the pairing's data count.
int WriteRelocationControl(QZ_D2& d2, int events, int stations, int numdat, std::string* message);
// Step-4b: relocates; the path of <base>_All.reloc in *relocPath.
int Relocate(QZ_D2& d2, std::string* relocPath, std::string* message,
             platform::JobControl* job = nullptr);
// "GO..": the outside program name (e.g. "Lunavex_HypoDD", "Corrivo") in
// programFolder, or "" when it is not there (the sheet then asks for it).
std::string ProgramBeside(const std::string& programFolder, const std::string& name);
// Starts program without arguments in the working folder, from an argument
// list (never through a shell); 0 with *message when it cannot start.
int StartProgram(const std::string& program, const std::string& workingFolder,
                 std::string* message);
// A terminal window in the working folder.
int OpenTerminal(const std::string& workingFolder, std::string* message);
}  // namespace QZ_HypoDDSteps
