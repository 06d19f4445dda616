#pragma once
// Temporal point-process models of earthquake occurrence: a background rate
// (constant, cubic trend, periodic or given per event) plus self-excitation
// through an exponential kernel or the Omori-Utsu kernel of the ETAS model.
// QZ_ETASPar is the parameter record shared with the catalogue layers and the
// simulations; QZ_SelfExcite holds a loaded event series, its target window
// and the record, evaluates the likelihoods and fits them.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class JobControl;
}

class QZ_MultiVarObj;
namespace platform {
class DC;
}

// The events a model loads: times in the caller's time unit, magnitudes and
// phases in degrees (-180..180; may be empty). The catalogue layers fill it.
struct EtasEventSeries {
  std::vector<double> times;
  std::vector<double> magnitudes;
  std::vector<double> phases;
  std::vector<double> x, y;  // positions (km), carried for the space-time callers
};

struct QZ_ETASPar {
  double p0 = 0, fs = 0;
  double p1 = 0, p2 = 0, p3 = 0;
  double a0 = 0, a1 = 0, beta = 1.0;
  double K0 = 0.01, alfa = 1.0, c = 0.001, p = 1.123;
  float Mc = 1.0f;
  double b = 1.0;
  double A1 = 0, B1 = 0, T1 = 0.5;
  double A2 = 0, B2 = 0, T2 = 1.0;
  // Per-event background rate, one value per loaded event or empty. Held by
  // value: a copy of the record owns its own series.
  std::vector<double> R0t;
  double Msplit = 0, MrefSim = 0, MmaxSim = 0;
  double Rmi = 0, Rmx = 0, Decay = 0, Mmax = 0;
  double Tstart = 0, Tspan = 0, Strike = 0, StrikeConj = 0;
  // The map projection's region block of the layer that ran a simulation
  // (geographic bounds, map box, two further values).
  float region[12] = {};
  int type = 13;
  int ne_2 = 8, ne_2_opt = 0, dim = 4, order = 2;
  double AIC = 0;
  double eps = 1e-6;
  // The seed of the simulations run from this record: 0 takes one made
  // from the record's settings (so a run repeats), and seedUsed holds the
  // last run's seed.
  std::uint64_t seed = 0, seedUsed = 0;

  static constexpr int kTypeCount = 20;
  static const char* TypeName(int type);  // "" outside 0..19
  static std::string Describe(const QZ_ETASPar& r);
  // Zeroes the record and sets the defaults of the layer simulations: R0 0.1,
  // K0 0.004, alfa 2.3, c 0.05, p 1, Mc 2.5, b 1, A1 0.04, T1 1, T2 0.5,
  // MrefSim 2.5, MmaxSim 6.6, Rmi 0.001, Rmx 500, Decay 1.37, Mmax 7.5,
  // Tspan 3652, strikes pi/4 and 3 pi/4.
  static void SetSimulationDefaults(QZ_ETASPar& r);
};

// The window of one fit: what the objectives read. Built by QZ_SelfExcite and
// passed to the objectives, so no state is shared between fits.
// What a value-form evaluation leaves for the next (Etas.cpp): the
// productivities, the pair sums and the Omori-Utsu integrals of each event,
// which depend on alfa, c and p only; a minimiser moving along p0 or K gets
// them again without the pairs.
struct EtasPairSumCache {
  const double* t = nullptr;
  const double* m = nullptr;
  int n = -1;
  double alfa = 0, c = 0, p = 0, Te = 0;
  bool lanes = false;
  std::vector<double> a, sums, G;
};

struct EtasFitContext {
  int n = 0;
  const double* t = nullptr;
  const double* m = nullptr;
  const double* r0t = nullptr;  // null unless the type reads it
  double Ts = 0, Te = 0, T = 0;
  int optimiser = 1;
  QZ_ETASPar par;  // fitted parameters are written here by the objectives
  // Kept between evaluations for the same events: a context is not to be
  // reused after its event arrays were changed in place.
  EtasPairSumCache last;
};

// Number of fitted parameters of a type; 0 for types without an objective.
int EtasParameterCount(int type);
// True when the type evaluates in the gradient form under the optimiser.
bool EtasUsesGradientForm(int type, int optimiser);
// The AIC objective of the context's type at x (square roots for positive
// parameters, in the order of the type). grad (k values, may be null) receives
// the gradient of the objective where the type has a gradient form.
double EtasObjective(EtasFitContext& ctx, const double* x, double* grad);
// How many times EtasObjective has computed a value in this program (fits
// report their cost with it).
long EtasObjectiveEvaluations();
// x of the context's current parameters for its type; returns k.
int EtasParameterVector(const QZ_ETASPar& par, double* x);
// Writes x back into the record (squaring the square-root components).
void EtasStoreVector(QZ_ETASPar& par, const double* x);
// Threads the last pass of the pair sums ran on (1: no parallel region). A
// pass takes a thread for every 50 ms of work it would take on one, so that
// a busy machine does not spend more on the region than it saves.
int EtasPairSumThreads();
// The pair sums run in vector loops where the processor has AVX2 (the
// default); off, the plain loops run (tests compare the two).
void EtasUseVectorLoops(bool on);
// Omori-Utsu integral from 0 to u; logarithmic when p counts as 1.
double EtasOmoriIntegral(double u, double c, double p, bool pIsOne);

// Conditional intensity at time t given events 0..i-1 (times, magnitudes
// minus Mc): background (the record's per-event value i, else p0), trend,
// periodic or tidal terms and the Omori-Utsu triggering.
double EtasIntensity(int i, double t, const double* times, const double* magsAboveMc,
                     const QZ_ETASPar& rec);
// The background part of that intensity (per-event value, trend, periodic).
double EtasBackgroundRate(int i, double t, const QZ_ETASPar& rec);
// The random numbers of one simulation run (SplitMix64): every draw of a
// run comes from its one generator, so a run with the same seed repeats.
class EtasRandom {
public:
  explicit EtasRandom(std::uint64_t seed) : state_(seed) {}
  // Uniform in [0, 1) and in (0, 1) (for logarithms), 53 bits.
  double Uniform() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return double((z ^ (z >> 31)) >> 11) * (1.0 / 9007199254740992.0);
  }
  double Open() {
    double u = Uniform();
    while (!(u > 0)) u = Uniform();
    return u;
  }
  double Uniform(double a, double b) { return a + (b - a) * Uniform(); }

private:
  std::uint64_t state_;
};
// The seed of a run from a record: its own seed when set, else one made
// from its parameters and the run's counts (salt).
std::uint64_t EtasRunSeed(const QZ_ETASPar& rec, std::uint64_t salt);
// Samplers on a run's generator: Gutenberg-Richter magnitudes above Mc (at
// most Mc + log10(n)/b), one magnitude up to Mmax, Omori-Utsu delays on
// [t1, t2] and power-law values on [a, b] with exponent q.
int SampleGRMagnitudes(float* out, int n, float b, float Mc, EtasRandom& rng);
float SampleGRMagnitude(float b, float Mc, float Mmax, EtasRandom& rng);
int SampleOmoriDelays(float* out, int n, float p, float c, float t1, float t2, EtasRandom& rng);
int SamplePowerLaw(float* out, int n, float a, float b, float q, EtasRandom& rng);
// Times of events start..n-1 by thinning after the event start-1 (or from
// 0); mags hold absolute magnitudes. The number of times drawn (fewer when
// the intensity vanishes or the draw limit is reached). With a control, its
// Stop is looked at every few million terms of the intensity sums and
// throws JobStopped (mags as given, times partly drawn).
int SimulateEtasTimes(double* times, double* mags, int n, const QZ_ETASPar& rec, int start,
                      EtasRandom& rng, const platform::JobControl* control = nullptr);
// A catalogue of n events: magnitudes up to Mmax, then the times; without a
// generator one seeded by EtasRunSeed(rec, n).
int SimulateEtasCatalogue(const QZ_ETASPar& rec, float b, float Mmax, double* times, double* mags,
                          int n, EtasRandom& rng);
int SimulateEtasCatalogue(const QZ_ETASPar& rec, float b, float Mmax, double* times, double* mags,
                          int n);

// Probability of being triggered of each of n events (times, magnitudes
// minus Mc): 0 for the first, else the triggered share of the intensity at
// its time. n, or 0 for missing arrays.
int TriggerProbabilities(const double* times, const double* magsAboveMc, int n,
                         const QZ_ETASPar& rec, float* omg);
// The same, also filling P[j][i] (j < i) with the share of the intensity at
// event i that event j contributes; omg[i] is the sum of the stored shares.
// Rows of P hold n floats; entries j >= i are not written.
int TriggerProbabilityMatrix(const double* times, const double* magsAboveMc, int n,
                             const QZ_ETASPar& rec, float* omg, float** P);

// printf-style text with numbers in the C locale (at most 1023 characters),
// and a positive value raised to one significant digit (1 for others): the
// texts and axes of the declustering and critical-point tables.
std::string EtasText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
double EtasRoundUpOneDigit(double v);

// n x n single-precision pair tables of the declustering and triggering
// models, refused (before anything is allocated) above this many floats in
// all the tables a command holds at once.
inline constexpr long long kEtasPairTableMaxFloats = 1LL << 30;
// The message the sheet shows when the tables do not fit.
inline constexpr const char* kEtasOutOfMemoryText =
    "Out of memory!!, Decrease the number of events";
bool EtasPairTablesFit(long long n, int tables);
// A square table of floats with row pointers (rows() for float** callers).
struct EtasPairTable {
  std::vector<float> cells;
  std::vector<float*> rowPointers;
  int n = 0;
  // False (nothing kept) when the table is refused or cannot be had.
  bool Resize(int count, int tablesHeld = 1);
  float** rows() { return rowPointers.data(); }
  float* operator[](int i) { return rowPointers[std::size_t(i)]; }
  const float* operator[](int i) const { return rowPointers[std::size_t(i)]; }
};

// A source zone of the layer simulations: centre, half widths (map units)
// and background rate (events per time unit).
struct EtasSourceZone {
  float x = 0, y = 0, halfX = 0, halfY = 0, rate = 0;
};
// One point of a simulated layer catalogue: position (map metres, z up),
// time and magnitude, sequence number (0 background, parent's + 1 for a
// triggered event), probability of being triggered and three further values.
struct EtasSimPoint {
  double x = 0, y = 0, z = 0;
  float t = 0, m = 0;
  int seq = 0;
  float probability = 0;
  float extra[3] = {0, 0, 0};
};
// The layer simulations refuse catalogues above this many points, and the
// branching cascade stops adding generations at kEtasBranchingLimit.
inline constexpr int kEtasSimulationLimit = 100000;
inline constexpr int kEtasBranchingLimit = 20000;

// Background events over [0, Tspan): (int)(total rate x Tspan) of them, each
// in a zone chosen by its share of the rate, uniform inside it, with
// Gutenberg-Richter magnitudes above MrefSim (the one at index n/2 takes the
// main magnitude Mmax when larger); appended in time order. The number drawn;
// 0 for zones without rate or a count above kEtasSimulationLimit.
int SimulateBackgroundEvents(const QZ_ETASPar& rec, const std::vector<EtasSourceZone>& zones,
                             std::vector<EtasSimPoint>& list, EtasRandom& rng);
// The children of one generation, appended to children (dropped when they
// fall after Tspan, and no more than room of them kept); the number of
// children the parents have, dropped ones included.
int SimulateAftershockGeneration(const QZ_ETASPar& rec, const std::vector<EtasSimPoint>& parents,
                                 std::vector<EtasSimPoint>& children, double nbar, EtasRandom& rng,
                                 std::size_t room = std::size_t(kEtasBranchingLimit));
// Generations of aftershocks of the list's points (parents below Msplit
// first), appended until a generation is empty or the list holds
// kEtasBranchingLimit points. The list's count.
int SimulateAftershockCascade(const QZ_ETASPar& rec, std::vector<EtasSimPoint>& list,
                              EtasRandom& rng);
// Extends a layer catalogue by nNew temporal ETAS events after its last
// point: magnitudes up to MmaxSim, times by thinning, each event's
// probability of being triggered; an event whose running sum of
// probabilities reaches 1 is placed around the point before it (Rmi..Rmx km
// along one of the two strikes), the others at background positions drawn
// from the zones. Sets rec.fs to the background share of all points in
// percent. The new total; the list unchanged (and a warning logged) without
// zones, for nNew < 1 or above kEtasSimulationLimit, or when no time can be
// drawn. One generator seeded by EtasRunSeed draws everything; its seed
// goes into rec.seedUsed and the log.
int SimulateEtasEvents(QZ_ETASPar& rec, const std::vector<EtasSourceZone>& zones,
                       std::vector<EtasSimPoint>& list, int nNew);
// Background events from the zones with their aftershock generations over
// [0, Tspan], sorted by time and appended to the list (one generator as for
// SimulateEtasEvents). The list's count.
int SimulateCatalogueBranching(QZ_ETASPar& rec, const std::vector<EtasSourceZone>& zones,
                               std::vector<EtasSimPoint>& list);

// How the last fit of a model ended. The minimisers' own results are kept:
// Powell's sweep limit and values beyond 1e9, the pass limit of the
// quasi-Newton method and the iteration limit of the pattern search.
enum class EtasFitStatus {
  Evaluated,       // fit = 0: the given parameters were evaluated
  Converged,       // the minimiser stopped on its tolerance (SPSA, grid: its run ended)
  IterationLimit,  // the minimiser stopped at its iteration limit
  Diverged,        // the objective went beyond 1e9 in magnitude or is not finite
  Rejected,        // no admissible point was found: the AIC is a penalty value
  NoGradient,      // DFP on a type without a gradient form: start values kept
  NoObjective,     // types 15 to 18: fitted through the time-varying background
  NoOptimiser,     // an optimiser choice without a method: the start is evaluated
  NoEvents,        // nothing loaded
};
// A short text for the sheets; empty for Evaluated and Converged.
const char* EtasFitStatusText(EtasFitStatus s);

class QZ_SelfExcite {
public:
  QZ_SelfExcite();
  virtual ~QZ_SelfExcite() = default;

  // Loads the events at or above Mc; first >= last selects the whole series.
  virtual int LoadEvents(double startDate, double timeUnitSeconds, const EtasEventSeries& ev,
                         int first, int last, int reset);
  int SetTargetWindow(int first, int last);
  void InitParameters();
  void ReverseTime();
  double MagnitudeAboveMc(int i) const;
  std::string DescribeParameters() const { return QZ_ETASPar::Describe(rec); }

  // Fits (fit != 0) or evaluates the record's model on the window; returns the
  // AIC, 0 with no events or for a type without an objective.
  double FitML(int fit, int rebuild);
  void TransformedTimes();
  // Moving-window background: phi (one per window event) gets each event's
  // background probability under the record's K0, alfa, c, p and R0t; R0t of
  // the window becomes the background count of 2m + 1 events over their span.
  // Returns the penalty 2n/(2m + 1) (integer division); 0 and nothing changed
  // with no events or m < 0. With 2m + 2 >= n only phi is written.
  double EstimateForcingRateWindow(double* phi, int m);
  // The window estimate with m = rec.ne_2_opt, capped at twice its median and
  // smoothed by a least-squares B-spline of the given dimension and order
  // (negative values 0). Returns 2 dimension + order. With fewer events than
  // the dimension the capped window estimate stays (and a warning is logged).
  float EstimateForcingRateSpline(double* phi, int dimension, int order);
  // The alternating fits of a time-varying background (types 15 to 18),
  // each run under the type that holds the background fixed (12, 11, 10, 12):
  // the moving window of half-width m (types 16 to 18, at most 1000 passes)
  // or the spline of the given dimension (type 15, at most 100 passes); work
  // (one per window event) receives the background probabilities. They stop
  // when "f.s." settles (tolerance rec.eps, ten times that for the spline) or
  // exceeds 100, and return the last fit value plus the estimate's penalty.
  double FitForcingRateWindow(double* work, int m);
  double FitForcingRateSpline(double* work, int dimension);
  // Refit for one smoothing value (nothing below 1 or for types outside 15 to
  // 18): a stationary fit of R0 under type 6, R0 into every window event,
  // then the alternation; the type is restored. Returns rec.AIC.
  double RefitForcingRate(int smoothing);
  // The scan over the smoothing values of a range text (at most 500, those
  // with 2v + 1 below the window count): one forcing-rate fit each, the
  // lowest AIC kept (the earlier on ties) and refitted, stored in rec.dim
  // (type 15) or rec.ne_2_opt. The table gets the event times, numbers and
  // each trial's forcing rate, its child table one row per trial (value,
  // AIC, f.s., K0, alfa, c, p, N1, N2, |N2-N1|). Returns the best value (0
  // when none was tried, or outside types 15 to 18).
  int FitForcingRate(QZ_MultiVarObj* table, const std::string& range);
  // Refits with smoothing m when m > 0 (types 15 to 18), then tabulates the
  // window's forcing rate and its cumulative count (time, #, R0(t), f.s.).
  // Returns rec.AIC.
  double ForcingRateSeries(QZ_MultiVarObj* table, int m);
  // Fits the record's model for each c of the range text ("c=0.0001, 1, *=1.5"),
  // writes the table (columns c, p0, K, Alfa, p, AIC; one row per value) and
  // leaves the model with the c of the lowest AIC (the earlier on ties).
  // Returns the number of values fitted (0: no events or an empty range).
  int GridSearchC(const std::string& range, QZ_MultiVarObj* table);
  // Window event count and the fit's outcome: false when the optimiser could
  // not work on the type (no gradient form under DFP, no objective).
  int WindowCount() const { return count_ ? winLast_ - winFirst_ + 1 : 0; }
  bool LastFitMoved() const { return lastFitMoved_; }
  // How the last FitML ended (a grid search leaves the status of its best
  // fit); true for Evaluated and Converged.
  EtasFitStatus LastFitStatus() const { return lastStatus_; }
  bool LastFitSucceeded() const {
    return lastStatus_ == EtasFitStatus::Evaluated || lastStatus_ == EtasFitStatus::Converged;
  }
  // Fits of the last grid search of c that did not succeed.
  int LastGridFailures() const { return gridFailures_; }

  // Replaces the loaded events by a catalogue of as many events simulated
  // from the record (Gutenberg-Richter magnitudes with rec.b up to
  // rec.Mmax, times by thinning); a three-column table ("#", "time",
  // "mag"). 1, or 0 with fewer than two events loaded.
  int SimulateCatalogue(QZ_MultiVarObj* table);
  // Monte-Carlo standard errors of the fitted parameters: numMC catalogues
  // simulated from the record, each refitted; the runs into an 8-column
  // table and, when path is not empty, a PSDATA02 text file; the record and
  // its per-event background are put back, and so are the loaded events and
  // the window: the runs simulate on the side. Types 15 to 18 are refitted
  // by RefitForcingRate(smoothing), the others by FitML. 1, or 0 (nothing
  // changed) with fewer than two events or numMC outside 1..100000.
  int SimulateStandardErrors(int numMC, int smoothing, QZ_MultiVarObj* table,
                             const std::string& path);

  // ---- stochastic declustering of the loaded events under the record
  // Probability of being triggered of every loaded event (the record's
  // per-event background, when it holds one value per event, stands for
  // the whole background: trend and periodic terms are in it). The count.
  int TriggerProbabilities(float* omg) const;
  int TriggerProbabilityMatrix(float* omg, float** P) const;
  // Five columns, one row per loaded event: "time", "Omg", "N(Tot)",
  // "N(Bare)", "N(B.G.)"; out (when given) receives each event's Omg at its
  // source index. 1, 0 with no events.
  int StochasticDeclustering(QZ_MultiVarObj* table, double* out);
  // Total, triggered and background magnitude-frequency counts with their
  // Gutenberg-Richter fits over the magnitudes of the range text.
  int MagnitudeFrequencyTable(const std::string& range, float Mc, QZ_MultiVarObj* table);

  // ---- drawing (logical units, y up): the residual analysis in two
  // stacked panels below y, and the response function in the box from
  // (x, y - height) to (x + width, y).
  void DrawResidualAnalysis(platform::DC* dc, int x, int y, int width, int height, float mMin,
                            float mMax);
  void DrawKernel(platform::DC* dc, int x, int y, int width, int height) const;
  // Plot ranges of the drawings: event-number axis, transformed-time axis,
  // decades of the intensity axis, the kernel's amplitude and time, and the
  // calendar window of the time panel (Julian day, days).
  int nRange[2] = {0, 100}, nTRange[2] = {0, 100}, lamdRange[2] = {-2, 3};
  // Set when the user gave the event-number ranges: the residual pane then
  // keeps them instead of fitting them to the events.
  bool plotRangesTyped = false;
  float gAmx = 2.0f, gTmx = 10.0f;
  double plotTimeStart = 0, plotTimeLength = 0;

  int Count() const { return count_; }
  const std::vector<double>& Times() const { return t_; }
  const std::vector<double>& EventNumbers() const { return num_; }
  const std::vector<int>& SourceIndex() const { return src_; }
  int WindowFirst() const { return winFirst_; }
  int WindowLast() const { return winLast_; }
  double OriginDate() const { return originDate_; }

  QZ_ETASPar rec;
  int optimiser = 1;
  std::string label, timeUnitText = "day", spaceUnitText = "km";
  double timeUnit = 86400.0;
  // Progress and Stop of a fit watched by a window (may be null): FitML
  // counts its evaluations there and throws platform::JobStopped at the next
  // evaluation after a Stop (the caller fits a copy and drops it then).
  platform::JobControl* control = nullptr;

private:
  int count_ = 0;
  std::vector<double> t_, num_, m_, phase_;
  std::vector<int> src_;
  double originDate_ = 0;
  int winFirst_ = 0, winLast_ = 0;
  // A stationary fit under type 6, its R0 into every window event, then the
  // type under which the triggering of type is fitted with R0(t) held.
  void StartForcingFit(int type);
  bool lastFitMoved_ = true;
  EtasFitStatus lastStatus_ = EtasFitStatus::NoEvents;
  int gridFailures_ = 0;
};
