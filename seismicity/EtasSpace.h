#pragma once
// Space-time ETAS estimation with stochastic declustering. A plain-text
// control file names an earthquake catalogue (EQT text or a column list), the
// time window, the magnitude threshold, the study polygon, the background grid,
// the start values of the eight parameters (mu, A, c, alfa, p, d, q, gamma),
// the smoothing settings, the iteration count and the minimiser. A run reads
// it, alternates kernel smoothing of the background with maximum-likelihood
// fits and writes its log, rate grids, declustered catalogues, a parameter
// table and the triggering matrix into the control file's folder.
//
// Positions are in degrees: longitudes are projected around the polygon's
// centroid by the cosine of its latitude, so distances are Euclidean in degrees
// of latitude. Times are days since the catalogue start.
//
// Where the code lives: the control file (EtasSpaceControl.cpp) and the
// catalogue (EtasSpaceCatalogue.cpp); the engine's set-up and run
// (EtasSpace.cpp), its smoothing pass (EtasSpaceBackground.cpp), likelihood
// (EtasSpaceLikelihood.cpp), fit (EtasSpaceFit.cpp) and result files
// (EtasSpaceResults.cpp); the simulation (EtasSpaceSimulation.cpp); the
// vector loops (EtasSpaceLanes.h).
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"

namespace platform {
class JobControl;
}

// The values of one control file, in the order of its data lines.
struct EtasSpaceControl {
  std::string catalogue = "Etas.eqt";
  QZ_DateTime catalogueStart, modelStart, modelEnd;
  double mc = 0;
  int capacity = 0;
  std::vector<double> polyLon, polyLat;  // vertices as read (counterclockwise)
  int NX = 401, NY = 401;
  double W = 0, E = 1, S = 0, N = 1;
  double theta[8] = {0.5, 0.2, 0.02, 1.5, 1.1, 0.001, 1.5, 1.0};
  double damping[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  int np = 5;
  double hmin = 0.05;
  int iterations = 11;
  int option = 1;
};

// Reads a control file. Counts are checked (polygon of 3 to 10000 vertices
// that the file holds, n_p in 1..50, a grid of 2 x 2 to 1e7 nodes, a positive
// minimum bandwidth, a model window of positive length, a positive capacity);
// false with a message in *error otherwise. Values missing from a line keep
// their defaults.
bool ReadEtasSpaceControl(const std::string& path, EtasSpaceControl& c, std::string* error);
// Writes the control file as a user starts from it: the dates as given, the
// rectangle of the grid as polygon when fewer than four vertices are given.
bool WriteEtasSpaceControl(const std::string& path, const EtasSpaceControl& c);

// One accepted event of the catalogue, with the columns the output catalogues
// carry.
struct EtasSpaceEvent {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
  float second = 0, lat = 0, lon = 0, depth = 0, mag = 0;
  double t = 0;  // days since the catalogue start
};

// Reads the catalogue: EQT when the path ends in "eqt" (any case), otherwise
// the column list. Keeps events with magnitude at or above mc (EQT: above mc -
// 1e-6) and time >= 0, sorted by time (stable); rows repeating the time of the
// one before are dropped and counted. Reading stops after maxEvents events or
// at the first event after tEnd. jdStart is the Julian day of time 0.
struct EtasCatalogueRead {
  std::vector<EtasSpaceEvent> events;
  float zone = 0;
  int rowsRead = 0, outOfOrder = 0, duplicates = 0;
};
bool ReadEtasSpaceCatalogue(const std::string& path, double jdStart, double mc, double tEnd,
                            int maxEvents, EtasCatalogueRead& out, std::string* error);

// How a run ended.
enum class EtasRunEnd { NotRun, InputFailed, Converged, IterationLimit, FitFailed, Stopped };
// The words the windows and the log use for an ending ("Converged",
// "Iteration limit", "Fit failed", "Stopped by the user", "Not run").
const char* EtasRunEndText(EtasRunEnd end);

class QZ_ETASx {
public:
  QZ_ETASx();
  virtual ~QZ_ETASx();
  QZ_ETASx(const QZ_ETASx&) = delete;
  QZ_ETASx& operator=(const QZ_ETASx&) = delete;

  // Copies the four event columns into the model (positions already
  // projected); the other model arrays are reset.
  virtual void AllocateArrays(const double* t, const double* m, const double* x, const double* y,
                              int n);

  // The whole estimation from a control file; all files are read from and
  // written to its folder. 1 after a run that read its input (LastEnd() tells
  // how it ended), 0 when "Log.txt" cannot be written or the input not read.
  int Run(const std::string& controlPath);

  // Reads the control file and its catalogue into the engine; returns 1 or 0
  // (message in LastError()).
  int ReadInput(const std::string& controlPath, int& np, double& hmin);
  // Sets up an engine from values (tests and callers that hold the events):
  // events in days with magnitudes above mc, positions projected; the polygon
  // projected (counterclockwise).
  void SetModel(const std::vector<double>& t, const std::vector<double>& x,
                const std::vector<double>& y, const std::vector<double>& m,
                const std::vector<double>& polyX, const std::vector<double>& polyY, double tStart,
                double tEnd);

  // The model's pieces (parameters from theta; see the header comment).
  void ComputeBandwidths(int np, double hmin);
  void EstimateBackgroundRates();
  void UpdateBackgroundProbabilities();
  // Intensity at event i with the first kernel; dl (8, may be null) gets the
  // derivatives with respect to the square roots x.
  double Intensity(int i, const double* x, double* dl) const;
  // The negative log-likelihoods: kernel 1 (Omori-Utsu normalised, 15) and
  // kernel 2 ((c + t)^-p, 16). grad (8, may be null) gets the damped
  // gradient with respect to x. Each call writes its log lines.
  double Fun15(const double* x, double* grad);
  double Fun16(const double* x, double* grad);
  // Integral over the polygon of a radial function around (x0, y0) given by
  // its per-radian cumulative integral F(R) = int_0^R f(r) r dr.
  double PolygonIntegral(double (*F)(double R, const void* data), const void* data, double x0,
                         double y0) const;
  // One fit from the current parameters: 1 when the Powell minimiser failed.
  // An engine read from a control file appends the row to "Parameters.txt".
  int FitParameters(int iteration);

  // Writers; 1 when written.
  int WriteRateGrid(const std::string& path) const;
  int WriteEqtCatalog(const std::string& path, int iteration) const;
  int WriteTriggerMatrix(const std::string& path) const;

  // State, public for the callers' and tests' reading.
  std::vector<double> t, x, y, m;  // events (m above mc)
  std::vector<double> phi, h, u;   // background probability, bandwidth, rate
  std::vector<int32_t> target;
  std::vector<EtasSpaceEvent> columns;  // catalogue columns of the events
  std::vector<double> polyX, polyY;     // projected polygon, closed
  double lon0 = 0, lat0 = 0, cosLat0 = 1;
  double mc = 0, Tstart = 0, Tend = 0, Ib = 0;
  int nc = 0, ista = 0, iend = 0, ista2 = 0, iend2 = 0;
  int NX = 2, NY = 2;
  double W = 0, E = 1, S = 0, N = 1;
  double theta[8] = {0.5, 0.2, 0.02, 1.5, 1.1, 0.001, 1.5, 1.0};
  double xs[8] = {};  // square roots of theta
  double damping[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  int iterations = 11, option = 1;
  std::string cataloguePath;
  double jdStart = 0;
  float zone = 0;
  double lastObjective = 0;
  // Norm of the damped gradient where the last Davidon fit ended (-1 before
  // one): far from 0 when its line search gave up early.
  double lastGradientNorm = -1;
  bool lastFitConverged = true;
  int unconvergedFits = 0;  // Davidon fits of the run that stopped away from a minimum
  bool objectiveEvaluated = false;
  // Pieces per polygon edge of the quadrature (1000); tests may lower it.
  int piecesPerEdge = 1000;
  // The vector loops (AVX2, where the processor has it) for the pair sums, the
  // quadrature and the smoothing pass; off, the plain loops run (tests compare
  // the two).
  bool useLanes = true;
  // The Davidon fit's line searches start from the length of the step before
  // (off: from the minimiser's carried step factor, many more evaluations).
  bool keepStepLength = true;
  // The Davidon fit's line searches use the gradient at every point they try
  // (each evaluation computes it anyway) and stop at the first point meeting
  // the strong Wolfe conditions, starting from the variable-metric step
  // (off: the value-only search above, several evaluations a step).
  bool gradientLineSearch = true;
  // Where the first fit of a run starts. TemporalWhenDefault: when the start
  // values are those a new control file holds (EtasSpaceControl's, every one
  // equal), mu, A, c, alfa and p come from a temporal ETAS fit of the events
  // inside the polygon (SeedFromTemporalFit); start values the user typed (any
  // one different) are kept. AsGiven: the start values are always kept.
  enum class StartValues { TemporalWhenDefault, AsGiven };
  StartValues startValues = StartValues::TemporalWhenDefault;
  // True when theta holds the control file's default start values.
  bool StartValuesAreDefaults() const;
  // Fits the temporal ETAS model (background, K, alfa, c, p) to the target
  // events' times and magnitudes (at most the last 20 000 of them) and takes
  // mu = background events / I_b, A = K c^(1-p) / (p - 1), c, alfa and p from
  // it (d, q and gamma stay). False (theta unchanged, a log line) when the fit
  // fails or gives p <= 1. Needs the background rates (I_b) of a smoothing
  // pass.
  bool SeedFromTemporalFit();
  // Evaluations of the temporal fit of the last SeedFromTemporalFit.
  long temporalEvaluations = 0;
  // Evaluations of the objective computed (not taken from the fit's memo)
  // since the engine was made.
  int evaluationsComputed = 0;
  // The run's log text (written to "Log.txt" at the flush points).
  std::string log;
  // Progress and Stop of a run watched by a window (may be null): the run
  // reports its iteration and objective calls, and a Stop ends it at the next
  // smoothing pass or objective evaluation with LastEnd() == Stopped (the
  // files of the finished iterations stay).
  platform::JobControl* control = nullptr;

  EtasRunEnd LastEnd() const { return end_; }
  // The iterations of the last run whose fit and files were finished (0 when
  // a Stop came before the first ended: theta then holds the start values).
  int FinishedIterations() const { return finished_; }
  const std::string& LastError() const { return error_; }
  static int Fun15Calls(), Fun16Calls();

private:
  // The parameters' places in theta, xs, the gradients and the damping.
  enum { MU, AA, CC, ALFA, PP, DD, QQ, GAMMA };
  double Objective(const double* x, double* grad, int kernel);
  double ObjectivePlain(const double* x, double* grad, int kernel);
  double ObjectiveLanes(const double* x, double* grad, int kernel);
  // The evaluations of the running fit (point, value, damped gradient).
  struct FitMemo {
    double x[8], F, g[8];
    int kernel;
    bool hasGrad;
  };
  std::vector<FitMemo> memo_;
  bool memoOn_ = false, memoGrad_ = false;
  bool Lanes() const;
  // Quadrature pieces of n polygon integrals.
  double QuadratureWork(int n) const {
    return double(n) * double(polyX.empty() ? 0 : polyX.size() - 1) * piecesPerEdge;
  }
  // A e^(alfa m_j) and D_j = d e^(gamma m_j) of every event at x.
  void Factors(const double* x, std::vector<double>& ae, std::vector<double>& Dj) const;
  double IntensityWith(int i, const double* x, const double* ae, const double* Dj,
                       double* dl) const;
  void ProjectPolygon(const std::vector<double>& lon, const std::vector<double>& lat);
  bool FlushLog() const;
  // The progress read-out: iteration d of the run and what it does.
  void ShowProgress(int iteration, const char* step);
  std::string folder_;
  int fitCalls_ = 0, progressIteration_ = 0, finished_ = 0;
  bool fromFile_ = false;
  EtasRunEnd end_ = EtasRunEnd::NotRun;
  std::string error_;
};

// A space-time ETAS catalogue simulated with the first kernel (fixed seed):
// background events uniform in the rectangle [x0,x1] x [y0,y1] and in
// [0, T] at `rate` per day, magnitudes above mc from b = 1, offspring by
// generations. Returns events sorted by time (t, x, y, m above mc).
struct EtasSpaceSimulated {
  std::vector<double> t, x, y, m;
  std::vector<int> parent;  // -1 for background events
};
EtasSpaceSimulated SimulateEtasSpace(const double theta[8], double rate, double T, double x0,
                                     double x1, double y0, double y1, unsigned seed);
