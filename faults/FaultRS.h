#pragma once
// Quasi-dynamic rate-and-state fault models: the friction base (cells, run
// settings, perturbation block, state vector, adaptive Cash-Karp integrator,
// event lists) and the interacting-cell engine (transfer matrices, run loop,
// history, snapshots, state and history files, event detection).
//
// Units: the model computes in normalised units (velocities / V0, slips /
// Dc_min, times / T0 = Dc_min / V0, stresses of a cell / its sigma0);
// reported times are years, rates log10 m/s, slips m, stresses MPa.
#include <cstdio>
#include <string>
#include <vector>

class QZ_MultiVarObj;
class QZ_Var1D;
struct QZ_RockFluidSet;

struct QZ_FaultEvent {
  double time = -1;  // years; -1: none
  float M0 = 0;      // N m
  float Mw = 0;
  float phase = -400;  // degrees; -400 when no periodic perturbation applies
  int cell = -1;
};

struct QZ_FaultHistoryRecord {
  double time = 0;
  float maxLogV = -20;
  float meanSlip = 0;
  float meanSurfaceSlip = 0;
  int maxCell = 0;
  // "Myu_", "Sigma~", "Slip", "log(Vel)" of the recorded cells.
  std::vector<float> values[4];
};

struct QZ_FaultRunPar {
  double Dc_min = 0;
  double mu0 = 0;
  double V0 = 0;
  double Vc = 0;
  double h = 0;
  double h0 = 0;
  double hmax = 0;
  double eps = 0;
  int stepsPerRecord = 5;
  float endTime = 800;
  int law = 2;
  float Veq = 0.1f;
  float Tdur = 120;
};

struct QZ_FaultRecordedCell {
  int cell = 0;
  double pos[3] = {0, 0, 0};
  int segment = 0;
};

// One year in seconds.
constexpr double kFaultYear = 31557600.0;

class QZ_Fault0 {
public:
  QZ_Fault0();
  virtual ~QZ_Fault0();
  QZ_Fault0(const QZ_Fault0&) = delete;
  QZ_Fault0& operator=(const QZ_Fault0&) = delete;

  virtual void Allocate(int n, int nd, int ns, int nv);
  virtual void ResetState() = 0;
  // One adaptive step: 0 accepted, 1 when the step size underflows.
  virtual int Step(double eps, double* hdid);
  virtual int ReadFile(const std::string& path) = 0;
  virtual bool SaveState(const std::string& path, double tag) = 0;
  virtual bool LoadState(const std::string& path, double* tag) = 0;
  virtual bool SaveHistory(const std::string& path, double t1, double t2) = 0;
  virtual bool LoadHistory(const std::string& path) = 0;
  virtual void StabilityCheck(float* aMin, float* bMax, float* DcMin, float* sigmaMin,
                              float* hStar);
  virtual void ClearHistory() = 0;
  virtual void Prepare();
  virtual void Derivatives(const double* y, double* dydt) = 0;
  virtual int QualityStep(double* y, double* dydt, double** work, int N, double htry, double* hdid,
                          double* hnext, double eps);
  virtual void CashKarpStep(double h, double* yout, double* yerr, const double* y,
                            const double* dydt, double** work, int N);

  std::string LawMenuText(int i) const;
  double GetRecordIntervalDays() const;
  void SetRecordIntervalDays(double days);
  void ClearDetectedEvents() { detected.clear(); }
  void ClearRecordedEvents() { recorded.clear(); }
  int RecordEvent(const QZ_FaultEvent& e);
  double LastEventInterval(QZ_FaultEvent* previous, QZ_FaultEvent* last) const;
  void FillEventTable(QZ_MultiVarObj* table, int flags);
  static bool ReadDataLine(char* buf, std::FILE* f);

  // The law equations of one fault cell (shared by every transfer form).
  // guard: the threshold on b/a (1e-15 matrix form, 1e-5 FFT forms).
  void CellRates(int i, const double* y, double* dydt, double tauDot, double sigmaDot,
                 double guard) const;
  // Error scale of the adaptive step (tests read it).
  const double* ErrorScale() const { return yscal.data(); }
  int StateSize() const { return nv * n; }

  std::string name;
  int monitorCell = 0;
  double t = 0;
  int n = 0, nd = 0, ns = 0, nv = 0;
  // Perturbation block.
  double Tinter = 100;
  int riseKind = 0, riseCount = 8;
  int mode = 0;
  int periodicKind = 0;
  double ts = 0.5;
  double t_w = 500 / 3.15576e7;
  double Tr = 10 / 3.15576e7;
  float dTau = 0.1f, dSigma = 0;
  float period = 1.0f / 2880;
  unsigned char surfaceLoading = 0, poreCoupling = 0, deepSource = 0, externalPerturbation = 0;
  QZ_FaultEvent te, last;
  // Derived scales.
  double T0s = 0, T0y = 0, T0d = 0, invT0s = 0, invT0y = 0, Dc_min = 0, invDc_min = 0, V0 = 0,
         logV0 = 0, invV0 = 0;
  std::vector<QZ_FaultRecordedCell> rec;
  int nRec = 0;
  std::vector<double> w;
  int transferMode = 0;
  std::vector<double> Vpl;
  int lawCount = 3;
  std::string lawNames[3];
  float G = 30000, nu = 0.25f, Vs = 3000;
  QZ_FaultRunPar run;
  std::vector<QZ_FaultHistoryRecord> history;
  std::vector<QZ_FaultEvent> detected;
  std::vector<QZ_FaultEvent> recorded;
  std::vector<double> a, a_copy, b, b_copy, bma;  // bma = (b - a)/a
  std::vector<double> Dc;
  std::vector<double> tauRate, sigmaRate;
  // Per fault cell: normal-stress coupling, radiation damping (set by the
  // interacting engine; zero here).
  std::vector<double> alpha, eta;

protected:
  std::vector<double> work_;
  double* workRows_[8] = {};
  std::vector<double> y, dydt, yscal;
  std::vector<double> vOverV0, vDeficit;
  double ck_[32] = {};
};

// The interacting-cell engine: three state values per fault cell, stress
// transfer by matrices (transfer mode 0), run loop, history and events.
class QZ_Fault0_3X : public QZ_Fault0 {
public:
  QZ_Fault0_3X();
  ~QZ_Fault0_3X() override;

  void ResetState() override;
  int ReadFile(const std::string&) override { return 0; }
  bool SaveState(const std::string& path, double tag) override;
  bool LoadState(const std::string& path, double* tag) override;
  bool SaveHistory(const std::string& path, double t1, double t2) override;
  bool LoadHistory(const std::string& path) override;
  void StabilityCheck(float* aMin, float* bMax, float* DcMin, float* sigmaMin,
                      float* hStar) override;
  void ClearHistory() override { history.clear(); }
  void Prepare() override;
  void Derivatives(const double* y, double* dydt) override;
  virtual void Allocate3X(int n, int nd, int ns);
  virtual int RunSteps(int nSteps, double eps);
  virtual void ResumeAt(double t);
  virtual bool SaveSnapshot(double tag);
  virtual bool RestoreSnapshot(double* tag);
  virtual bool CurrentEvent(QZ_FaultEvent* e);
  // pos: a history index to scan from, or -1 (walk back from the newest
  // record to e->time). Returns the index after the last record examined, or
  // -1 for none.
  virtual long DetectEvent(long pos, QZ_FaultEvent* e) = 0;

  void StoreHistoryRecord();
  // Writes path + "_Fn.lem" and path + "_Fs.lem"; false when either fails.
  bool ExportGreenFunctions(const std::string& path);
  int CollectEvents(double t1, double t2);
  void FillMeanTable(double t1, double t2, int k, const QZ_Var1D& descriptor,
                     QZ_MultiVarObj* table);
  void FillFrictionTable(QZ_MultiVarObj* table);
  // Why the last state or history file was refused (empty after success).
  const std::string& LastFileError() const { return fileError_; }

  // Reservoir block of the 2-D and 3-D models: surface-load start (years),
  // water-level rise H (m), impounding time (yr), seasonal amplitude (m) and
  // period (yr), deep source depths Z1, Z2 (km), rate and duration (yr),
  // damage-zone diffusivity D (m^2/s) and its gradient (m^2/s per km).
  double tLoad = 200;
  float Hmax = 120, impoundTime = 0.5f, seasonalA = 50, seasonalPeriod = 1, Z1 = -5, Z2 = -6,
        sourceRate = 0.1f, sourceDuration = 5, D = 1.0f, dD = 0.02f;

  // Transfer matrices: rows = source cells (n+nd+ns), n values each.
  std::vector<double> GsData, GnData;
  std::vector<double> bandSums_;  // partial transfer sums of the derivative
  std::vector<double*> Gs, Gn;
  std::vector<double> slip, logV, myu, sigmaN, sigma0;
  // Snapshot.
  double snapTag = 0, snapStep = 0;
  std::vector<double> snapMyu, snapSigma, snapSlip, snapLogV;
  // Work arrays of the event detection, one value per recorded cell.
  std::vector<float> startSlip, coSlip;
  // log10 V of the fault cells as the model was set up (Reset returns to it).
  std::vector<double> initLogV, initMyu;
  // The stress step of modes 0 and 1 applied so far (MPa per unit cell
  // weight): the sum of its rates over the steps taken since the state was
  // reset. dTau after the onset window, 0 again after the removal window.
  double appliedTau = 0, appliedSigma = 0;

protected:
  void UpdateCellArrays();
  void KeepStepStartRates();
  void AccumulateSlip(double hdid);
  // The phase (degrees) of the periodic perturbation at `time` for an event,
  // -400 when no periodic perturbation applies then.
  float PerturbationPhase(double time) const;
  std::vector<double> startLnV_;
  std::string fileError_;
};

// Size of the dense transfer matrices in bytes (two matrices of (n+nd+ns) x n
// doubles) and whether that fits the machine; message names the FFT forms.
bool FaultDenseFits(long long n, long long ndns, std::string* message);
// Caps what FaultDenseFits allows below half the machine's memory (bytes;
// 0 lifts the cap).  Fuzz targets and tests keep their allocations small.
void SetFaultDenseBudget(long long bytes);
