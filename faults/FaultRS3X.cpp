// The interacting-cell engine: transfer matrices, the matrix-form
// derivatives, the run loop with stress perturbations, history records,
// snapshots, state and history files, event collection and tables.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sys/sysinfo.h>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "faults/FaultRS.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"

namespace {
// Passes over the cells go to the threads only for large models (a
// parallel region costs more than a pass over a few thousand cells); the band
// sums are added in a fixed order, so the results are the same either way.
constexpr int kFaultRs3xParallelMin = 1 << 14;
// Counted in matrix elements, not cells: 256 fault cells without further sources already give
// 65536 and run in threads.
constexpr long long kFaultRs3xBandMin = 1LL << 16;
// Appends the raw bytes of v in the machine's own byte order, without tag or padding. A reader
// must therefore fetch the same types in the same order.
template <class T>
void FaultRS3XPut(std::string& s, T v) {
  s.append(reinterpret_cast<const char*>(&v), sizeof(T));
}
// Copies instead of casting the pointer, since p need not be aligned for T. The caller makes sure
// that sizeof(T) bytes are available.
template <class T>
T FaultRS3XGet(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
// False means the file could not be opened. An empty file gives true and an empty string, so
// callers check the size themselves.
bool FaultRS3XReadAll(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}
}  // namespace

namespace {
long long fault_dense_budget = 0;
}  // namespace

void SetFaultDenseBudget(long long bytes) { fault_dense_budget = bytes; }

bool FaultDenseFits(long long n, long long ndns, std::string* message) {
  // Two matrices of 8-byte values: 20000 cells without further sources need 6.4e9 bytes, reported
  // as 6.0 GB.
  const long long bytes = 16LL * (n + ndns) * n;
  struct sysinfo si {};
  // Used when the system does not report its memory.
  long long avail = 8LL << 30;
  if (sysinfo(&si) == 0) avail = static_cast<long long>(si.totalram) * si.mem_unit;
  // The limit tested below is half of avail, so the budget is doubled here to make that half equal
  // the budget.
  if (fault_dense_budget > 0 && avail / 2 > fault_dense_budget) avail = 2 * fault_dense_budget;
  if (n <= 0 || bytes / 16 / n != n + ndns || bytes > avail / 2) {
    if (message)
      *message = platform::StrFormat(
          "The dense transfer matrices of %lld cells need %.1f GB, more than this machine can "
          "hold; use the FFT forms (FFT or FFTSS) for large grids.",
          n, bytes / 1073741824.0);
    return false;
  }
  return true;
}

QZ_Fault0_3X::QZ_Fault0_3X() = default;
QZ_Fault0_3X::~QZ_Fault0_3X() = default;

// Sizes the model for three state values per cell. transferMode must be set beforehand: in modes
// other than 0 the matrices stay empty, and Prepare and ExportGreenFunctions rely on that to
// recognise them.
void QZ_Fault0_3X::Allocate3X(int n_, int nd_, int ns_) {
  ClearHistory();
  Allocate(n_, nd_, ns_, 3);
  const int all = n_ + nd_ + ns_;
  GsData.clear(), GnData.clear(), Gs.clear(), Gn.clear();
  if (transferMode == 0) {
    GsData.assign(static_cast<size_t>(all) * n_, 0.0);
    GnData.assign(static_cast<size_t>(all) * n_, 0.0);
    Gs.resize(all), Gn.resize(all);
    // Row j belongs to source j and holds its effect on each of the n fault cells. The row
    // pointers refer to GsData and GnData, so resizing either would leave them dangling.
    for (int j = 0; j < all; ++j) {
      Gs[j] = GsData.data() + static_cast<size_t>(j) * n_;
      Gn[j] = GnData.data() + static_cast<size_t>(j) * n_;
    }
  }
  alpha.assign(n_, 0.0), eta.assign(n_, 0.0);
  slip.assign(all, 0.0);
  logV.assign(n_, 0.0), myu.assign(n_, 0.0), sigmaN.assign(n_, 0.0), sigma0.assign(n_, 0.0);
  snapMyu.assign(n_, 0.0), snapSigma.assign(n_, 0.0), snapSlip.assign(n_, 0.0),
      snapLogV.assign(n_, 0.0);
}

// Completes the normalisation after the base has set V0 and Dc_min. sigmaN comes in as MPa, moves
// to sigma0 and becomes 1, so this too must run once per set of inputs. It ends by resetting the
// run.
void QZ_Fault0_3X::Prepare() {
  QZ_Fault0::Prepare();
  const int all = n + nd + ns;
  for (int i = 0; i < n; ++i) {
    sigma0[i] = sigmaN[i] > 0 ? sigmaN[i] : 1.0;
    sigmaN[i] = 1;
    // Radiation damping in units of the cell's stress: G = 30000, Vs = 3000, V0 = 1e-9 and sigma0
    // = 100 give 5 * 1e-9 / 100 = 5e-11.
    eta[i] = static_cast<float>(G / (2 * Vs)) * V0 / sigma0[i];
    // The weights take over the division by sigma0, so that dTau and dSigma can stay in MPa.
    w[i] /= sigma0[i];
    if (transferMode == 0 && !Gs.empty()) {
      // Turns stress per metre of slip into normalised stress per Dc_min of slip. The ns rows
      // below are divided by sigma0 alone because their Vpl was not divided by V0.
      const double f = Dc_min / sigma0[i];
      for (int j = 0; j < n + nd; ++j) Gs[j][i] *= f, Gn[j][i] *= f;
      for (int j = n + nd; j < all; ++j) Gs[j][i] /= sigma0[i], Gn[j][i] /= sigma0[i];
    }
  }
  for (int i = 0; i < n; ++i) {
    // Values below -29 count as not set and receive a default rate. In the same way a friction
    // below -1 becomes 0.
    if (logV[i] < -29) logV[i] = std::log10(3.168808781402895e-10);
    if (myu[i] < -1) myu[i] = 0;
    slip[i] = 0;
  }
  for (int j = n; j < all; ++j) slip[j] = 0;
  // Must be stored before ResetState, which restores the cells from these copies.
  initLogV = logV;
  initMyu = myu;
  ResetState();
}

// Rebuilds the starting state and empties the history. The size test skips the restore when the
// copies belong to a model with another number of cells.
void QZ_Fault0_3X::ResetState() {
  run.h = run.h0;
  appliedTau = appliedSigma = 0;
  // Back to the model as set up: the cell arrays that a run changed return
  // to their initial values, so Reset always starts the same run.
  if (static_cast<int>(initLogV.size()) == n) {
    logV = initLogV;
    std::fill(slip.begin(), slip.end(), 0.0);
    if (static_cast<int>(initMyu.size()) == n) myu = initMyu;
    std::fill(sigmaN.begin(), sigmaN.end(), 1.0);
  }
  for (int i = 0; i < n; ++i) {
    // Converts log10 V to ln(V/V0), 2.3025851 being ln 10: a cell ten times faster than V0 starts
    // at 2.3026. The zero state term below corresponds to a friction of (a - b) * y0.
    y[3 * i] = (logV[i] - logV0) * 2.3025851;
    y[3 * i + 1] = 0;
    y[3 * i + 2] = 1;
  }
  ClearHistory();
  t = 0;
}

// Rebuilds the integrator's state from logV, myu and sigmaN. RestoreSnapshot, LoadState and
// LoadHistory fill only those arrays, so this has to follow them before the run goes on.
void QZ_Fault0_3X::ResumeAt(double tt) {
  for (int i = 0; i < n; ++i) {
    const double y0 = (logV[i] - logV0) * 2.3025851;
    y[3 * i] = y0;
    // Solves the friction formula of UpdateCellArrays for y1. With a = 0.01, b = 0.015, myu = 0
    // and y0 = 2.3026 it gives 1.1513.
    y[3 * i + 1] = a[i] != 0 ? (myu[i] - (a[i] - b[i]) * y0) / a[i] : 0.0;
    y[3 * i + 2] = sigmaN[i];
  }
  while (!history.empty() && history.back().time > tt) history.pop_back();
  // Time continues from the newest record kept, which can be earlier than the time asked for.
  t = history.empty() ? tt : history.back().time;
}

// Sums the stress rates that all sources cause on each fault cell, then lets CellRates apply the
// friction law. It writes to the shared members vOverV0, vDeficit and bandSums_, so one object
// cannot run two calls at once.
void QZ_Fault0_3X::Derivatives(const double* yy, double* dd) {
  const int all = n + nd + ns;
  double* v = vOverV0.data();
  double* u = vDeficit.data();
  const double* vp = Vpl.data();
#pragma omp parallel for if (n >= kFaultRs3xParallelMin)
  for (int j = 0; j < n; ++j) {
    v[j] = std::exp(yy[3 * j]);
    // Fault cells load each other by their rate relative to Vpl. The remaining sources have no
    // state and act with Vpl itself.
    u[j] = v[j] - vp[j];
  }
  // Rows in a fixed number of bands: each band streams its source rows
  // contiguously into its own partial sums, and the bands are added in a
  // fixed order, so the result does not depend on the thread count.
  constexpr int kBands = 16;
  const size_t nn = static_cast<size_t>(n);
  // Each band owns 2n values, shear sums first and normal sums after them. They must start at zero
  // on every call because the loops below only add.
  bandSums_.assign(static_cast<size_t>(kBands) * 2 * nn, 0.0);
  double* sums = bandSums_.data();
#pragma omp parallel for schedule(dynamic, \
                                  1) if (static_cast <long long>(all) * n >= kFaultRs3xBandMin)
  for (int bd = 0; bd < kBands; ++bd) {
    double* ts = sums + static_cast<size_t>(bd) * 2 * nn;
    double* sn = ts + nn;
    // Integer bounds that join without gap or overlap: 100 sources give bands 0 to 6, 6 to 12 and
    // so on up to 93 to 100. With fewer than 16 sources some bands are empty.
    const int j0 = static_cast<int>(static_cast<long long>(all) * bd / kBands);
    const int j1 = static_cast<int>(static_cast<long long>(all) * (bd + 1) / kBands);
    auto src = [&](int j) { return j < n ? u[j] : vp[j]; };
    int j = j0;
    // Four source rows per pass: the partial sums are read and written once
    // for four rows of the matrices.
    for (; j + 4 <= j1; j += 4) {
      const double s0 = src(j), s1 = src(j + 1), s2 = src(j + 2), s3 = src(j + 3);
      const double *g0 = Gs[j], *g1 = Gs[j + 1], *g2 = Gs[j + 2], *g3 = Gs[j + 3];
      const double *h0 = Gn[j], *h1 = Gn[j + 1], *h2 = Gn[j + 2], *h3 = Gn[j + 3];
#pragma omp simd
      for (int c = 0; c < n; ++c) {
        ts[c] += g0[c] * s0 + g1[c] * s1 + g2[c] * s2 + g3[c] * s3;
        sn[c] += h0[c] * s0 + h1[c] * s1 + h2[c] * s2 + h3[c] * s3;
      }
    }
    // Up to three rows left over when the band length is not a multiple of four.
    for (; j < j1; ++j) {
      const double s = src(j);
      const double* gs = Gs[j];
      const double* gn = Gn[j];
#pragma omp simd
      for (int c = 0; c < n; ++c) {
        ts[c] += gs[c] * s;
        sn[c] += gn[c] * s;
      }
    }
  }
#pragma omp parallel for schedule(static) if (n >= kFaultRs3xParallelMin / 8)
  for (int c = 0; c < n; ++c) {
    double t = 0, g = 0;
    for (int bd = 0; bd < kBands; ++bd) {
      t += sums[static_cast<size_t>(bd) * 2 * nn + c];
      g += sums[static_cast<size_t>(bd) * 2 * nn + nn + c];
    }
    // The perturbation rates join the transferred ones here, so every stage of a step sees the
    // same tauRate and sigmaRate.
    CellRates(c, yy, dd, t + tauRate[c], g + sigmaRate[c], 1e-15);
  }
}

// Has to run before Step, which overwrites y; AccumulateSlip needs the rates from both ends of the
// step.
void QZ_Fault0_3X::KeepStepStartRates() {
  startLnV_.resize(n);
#pragma omp parallel for if (n >= kFaultRs3xParallelMin)
  for (int i = 0; i < n; ++i) startLnV_[i] = y[3 * i];
}

void QZ_Fault0_3X::AccumulateSlip(double hdid) {
  const int all = n + nd + ns;
  // hdid counts in T0, and V0 * T0 equals Dc_min, so normalised rates times f are metres.
  const double f = hdid * Dc_min;
  const bool haveStart = static_cast<int>(startLnV_.size()) == n;
#pragma omp parallel for if (all >= kFaultRs3xParallelMin)
  for (int i = 0; i < all; ++i) {
    if (i < n) {
      // The mean rate over the step is the logarithmic mean of its end rates,
      // exact when ln V changes linearly over the step. The end rate alone
      // overstates the slip of every accelerating step, by whole per cent
      // over a cycle.
      const double l1 = y[3 * i];
      double v = std::exp(l1);
      if (haveStart) {
        const double l0 = startLnV_[i], d = l1 - l0;
        // For ln V going from 0 to 1 the mean is (2.718 - 1) / 1 = 1.718, where the end rate would
        // give 2.718. When both ends nearly agree the quotient would lose its digits, so the rate
        // at the midpoint of ln V is used.
        if (std::fabs(d) > 1e-8)
          v = (v - std::exp(l0)) / d;
        else
          v = std::exp(0.5 * (l0 + l1));
      }
      slip[i] += (v - Vpl[i]) * f;
    } else {
      slip[i] += Vpl[i] * f;
    }
  }
}

// Translates the state back to reported values: log10 V, friction relative to mu0, and
// sigma/sigma0. Until it runs, these arrays still show the state before the latest steps.
void QZ_Fault0_3X::UpdateCellArrays() {
#pragma omp parallel for if (n >= kFaultRs3xParallelMin)
  for (int i = 0; i < n; ++i) {
    logV[i] = y[3 * i] * 0.4342944819 + logV0;
    myu[i] = a[i] * y[3 * i + 1] + (a[i] - b[i]) * y[3 * i];
    sigmaN[i] = y[3 * i + 2];
  }
}

// Takes up to nSteps adaptive steps and stores one history record at the end. If a step
// underflows, its code is returned at once: earlier steps remain in y, t and slip, but no record
// is stored.
int QZ_Fault0_3X::RunSteps(int nSteps, double eps) {
  const double Ty = T0y;
  // Spreads the stress step over Tr. With T0 = 1e7 s and Tr = 10 s the rate is 1e6 times dTau, and
  // the window lasts 1e-6 of T0, so the sum is dTau.
  const double f = Ty / Tr;
  const double rT = dTau * f, rS = dSigma * f;
  // A stress step of mode 0 stays: its removal window never comes.
  const double tw = mode == 0 ? 1e10 : t_w;
  // Periodic loading caps each step at a twentieth of the period, so more steps are allowed per
  // record.
  if (mode == 2) nSteps *= 5;
  const double pEnd = periodicKind == 1 ? ts + period : ts + t_w + Tr;
  double elapsed = 0;
  for (int k = 0; k < nSteps; ++k) {
    // Cleared for every step, since the rates may act only on steps that start inside a window.
    std::fill(tauRate.begin(), tauRate.end(), 0.0);
    std::fill(sigmaRate.begin(), sigmaRate.end(), 0.0);
    const double tn = t + run.h * Ty;
    // The window edge (years) a step is cut to, and the sign of the rate
    // applied over it (0 outside the onset and removal windows).
    double edge = -1, sign = 0;
    if (externalPerturbation && mode < 2) {
      // The onset window [ts, ts + Tr), then the removal window. Inside one,
      // the step reaches at most its end: a step the control shrinks leaves
      // the rest of the window to the next one, so the rate acts over Tr in
      // all and the summed step is dTau whatever the step control does.
      for (const double w0 : {ts, ts + tw}) {
        const double w1 = w0 + Tr;
        if (!(w0 < tn && t < w1)) continue;
        // Inside a window the rest of it is tried as one step, even if that is longer than the
        // proposed one; the error control cuts it if necessary. Ahead of a window the step stops
        // at its start, so no step straddles the onset.
        if (w0 <= t) {
          edge = w1;
          sign = w0 == ts ? 1.0 : -1.0;
          run.h = (w1 - t) / Ty;
          for (int i = 0; i < n; ++i)
            tauRate[i] = sign * rT * w[i], sigmaRate[i] = sign * rS * w[i];
        } else {
          edge = w0;
          run.h = (w0 - t) / Ty;
        }
        break;
      }
    } else if (externalPerturbation && mode == 2) {
      if (ts < tn && t < pEnd) {
        if (ts <= t) {
          const double pn = period / Ty;
          // The time derivative of the sine or of the linear ramp, per T0. It is held at its value
          // from the start of the step, which is why the step is limited to 0.05 of a period.
          const double rate =
              periodicKind == 0 ? 2 * M_PI * std::cos(2 * M_PI * (t - ts) / period) / pn : 1.0 / pn;
          for (int i = 0; i < n; ++i)
            tauRate[i] = dTau * rate * w[i], sigmaRate[i] = dSigma * rate * w[i];
          run.h = std::min(run.h, 0.05 * pn);
        } else {
          run.h = (ts - t) / Ty;
        }
      }
    }
    // Step replaces run.h with its next proposal, so the length asked for is kept to tell whether
    // the step was taken whole.
    const double planned = run.h;
    double hdid = 0;
    KeepStepStartRates();
    const int code = Step(eps, &hdid);
    if (code > 0) return code;
    elapsed += hdid;
    // sign is 0 outside the windows of modes 0 and 1, so these totals do not follow periodic
    // loading.
    appliedTau += sign * rT * hdid;
    appliedSigma += sign * rS * hdid;
    // A step taken whole to a window edge ends on it (no rounding remnant
    // that would start one more sliver of a step inside the window).
    t = edge >= 0 && hdid >= planned ? edge : t + hdid * Ty;
    AccumulateSlip(hdid);
    // Tested after the step, so a record spans slightly more than hmax unless nSteps runs out
    // first.
    if (elapsed > run.hmax) break;
  }
  // Comes before the record, which is read from these arrays and not from y.
  UpdateCellArrays();
  StoreHistoryRecord();
  return 0;
}

// Appends the current cell arrays as one record. The cells listed in rec must lie in 0 to n - 1.
// If no rate exceeds the initial -20, maxCell stays 0.
void QZ_Fault0_3X::StoreHistoryRecord() {
  QZ_FaultHistoryRecord r;
  r.time = t;
  for (int k = 0; k < 4; ++k) r.values[k].resize(nRec);
  for (int k = 0; k < nRec; ++k) {
    const int c = rec[k].cell;
    r.values[0][k] = static_cast<float>(myu[c]);
    r.values[1][k] = static_cast<float>(sigmaN[c]);
    r.values[2][k] = static_cast<float>(slip[c]);
    r.values[3][k] = static_cast<float>(logV[c]);
  }
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    if (logV[i] > r.maxLogV) r.maxLogV = static_cast<float>(logV[i]), r.maxCell = i;
    sum += slip[i];
  }
  r.meanSlip = n ? static_cast<float>(sum / n) : 0.0f;
  double ss = 0;
  for (int j = n + nd; j < n + nd + ns; ++j) ss += slip[j];
  r.meanSurfaceSlip = ns ? static_cast<float>(ss / ns) : 0.0f;
  history.push_back(std::move(r));
}

bool QZ_Fault0_3X::SaveSnapshot(double tag) {
  snapTag = tag;
  snapStep = run.h;
  snapMyu = myu, snapSigma = sigmaN;
  // Only the fault cells' slip is kept. After a restore, the slip of the other sources keeps the
  // value it has then.
  snapSlip.assign(slip.begin(), slip.begin() + n);
  snapLogV = logV;
  return true;
}

bool QZ_Fault0_3X::RestoreSnapshot(double* tag) {
  *tag = snapTag;
  // Setting h0 as well means that a later ResetState also starts from the restored step.
  run.h = run.h0 = snapStep;
  myu = snapMyu, sigmaN = snapSigma, logV = snapLogV;
  std::copy(snapSlip.begin(), snapSlip.end(), slip.begin());
  return true;
}

// Writes tag and step, then myu, sigmaN, slip and logV for all fault cells. That makes 16 + 32n
// bytes, or 3216 for 100 cells, the size LoadState insists on.
bool QZ_Fault0_3X::SaveState(const std::string& path, double tag) {
  std::string s;
  s.reserve(16 + 32 * static_cast<size_t>(n));
  FaultRS3XPut(s, tag);
  FaultRS3XPut(s, run.h);
  for (const std::vector<double>* v : {&myu, &sigmaN, &slip, &logV})
    for (int i = 0; i < n; ++i) FaultRS3XPut(s, (*v)[i]);
  fileError_.clear();
  if (!platform::WriteFileAtomically(path, s)) {
    fileError_ = "Cannot write the state file " + path;
    return false;
  }
  return true;
}

bool QZ_Fault0_3X::LoadState(const std::string& path, double* tag) {
  std::string s;
  fileError_.clear();
  if (!FaultRS3XReadAll(path, &s)) {
    fileError_ = "Cannot open the state file " + path;
    return false;
  }
  // The format carries no cell count, so the size has to match exactly. The test comes before any
  // assignment, and a refused file leaves the model as it was.
  const size_t want = 16 + 32 * static_cast<size_t>(n);
  if (s.size() != want) {
    fileError_ = platform::StrFormat(
        "The state file %s holds %zu bytes; a model of %d fault cells needs %zu. Not loaded.",
        path.c_str(), s.size(), n, want);
    platform::LogText(platform::LogLevel::Warning, fileError_);
    return false;
  }
  const char* p = s.data();
  *tag = FaultRS3XGet<double>(p);
  run.h0 = run.h = FaultRS3XGet<double>(p + 8);
  p += 16;
  for (std::vector<double>* v : {&myu, &sigmaN, &slip, &logV})
    for (int i = 0; i < n; ++i, p += 8) (*v)[i] = FaultRS3XGet<double>(p);
  return true;
}

bool QZ_Fault0_3X::SaveHistory(const std::string& path, double t1, double t2) {
  // A reversed range selects everything from time 0 on.
  if (t1 > t2) t1 = 0, t2 = 1e30;
  std::string s;
  for (const QZ_FaultHistoryRecord& r : history) {
    if (r.time < t1) continue;
    // Records are in order of time, so the first one past the range ends the search.
    if (r.time > t2) break;
    FaultRS3XPut(s, r.time);
    FaultRS3XPut(s, r.maxLogV);
    FaultRS3XPut(s, r.meanSlip);
    FaultRS3XPut(s, r.meanSurfaceSlip);
    FaultRS3XPut(s, static_cast<std::int32_t>(r.maxCell));
    // Fills the 24 bytes written so far up to the 40-byte record header that LoadHistory expects.
    s.append(16, '\0');
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < nRec; ++c)
        FaultRS3XPut(s, c < (int)r.values[k].size() ? r.values[k][c] : 0.f);
  }
  fileError_.clear();
  if (!platform::WriteFileAtomically(path, s)) {
    fileError_ = "Cannot write the history file " + path;
    return false;
  }
  return true;
}

// Replaces the history and sets time and the recorded cells to its last record. Cells that were
// not recorded keep their values, and y is left to ResumeAt.
bool QZ_Fault0_3X::LoadHistory(const std::string& path) {
  std::string s;
  fileError_.clear();
  if (!FaultRS3XReadAll(path, &s)) {
    fileError_ = "Cannot open the history file " + path;
    return false;
  }
  // Header plus four floats per recorded cell: ten cells make 200 bytes.
  const size_t block = 40 + 16 * static_cast<size_t>(nRec);
  if (s.empty() || s.size() % block != 0) {
    fileError_ = platform::StrFormat(
        "The history file %s holds %zu bytes, not whole records of %zu bytes for %d recorded "
        "cells. Not loaded.",
        path.c_str(), s.size(), block, nRec);
    platform::LogText(platform::LogLevel::Warning, fileError_);
    // An empty file still clears the history although the load reports failure; one of a wrong
    // size leaves it in place.
    if (s.empty()) ClearHistory();
    return false;
  }
  ClearHistory();
  for (size_t off = 0; off < s.size(); off += block) {
    const char* p = s.data() + off;
    QZ_FaultHistoryRecord r;
    r.time = FaultRS3XGet<double>(p);
    r.maxLogV = FaultRS3XGet<float>(p + 8);
    r.meanSlip = FaultRS3XGet<float>(p + 12);
    r.meanSurfaceSlip = FaultRS3XGet<float>(p + 16);
    r.maxCell = FaultRS3XGet<std::int32_t>(p + 20);
    p += 40;
    for (int k = 0; k < 4; ++k) {
      r.values[k].resize(nRec);
      for (int c = 0; c < nRec; ++c, p += 4) r.values[k][c] = FaultRS3XGet<float>(p);
    }
    history.push_back(std::move(r));
  }
  const QZ_FaultHistoryRecord& lastRec = history.back();
  t = lastRec.time;
  for (int c = 0; c < nRec; ++c) {
    const int i = rec[c].cell;
    if (i < 0 || i >= n) continue;
    myu[i] = lastRec.values[0][c];
    sigmaN[i] = lastRec.values[1][c];
    slip[i] = lastRec.values[2][c];
    logV[i] = lastRec.values[3][c];
  }
  return true;
}

// The base computed h* for unit stress, so dividing by the smallest stress gives metres: 38197 at
// 100 MPa becomes 382 m.
void QZ_Fault0_3X::StabilityCheck(float* aMin, float* bMax, float* DcMin, float* sigmaMin,
                                  float* hStar) {
  QZ_Fault0::StabilityCheck(aMin, bMax, DcMin, sigmaMin, hStar);
  // The smallest effective normal stress in MPa (sigma0 times sigma/sigma0),
  // so that h* comes out in metres.
  double smin = 1e30;
  for (int i = 0; i < n; ++i) smin = std::min(smin, sigma0[i] * sigmaN[i]);
  if (n == 0 || !(smin > 0)) smin = 1;
  *sigmaMin = static_cast<float>(smin);
  *hStar = static_cast<float>(*hStar / smin);
}

bool QZ_Fault0_3X::CurrentEvent(QZ_FaultEvent* e) {
  const double thr = std::log10(run.Veq);
  int first = -1;
  for (int i = 0; i < n; ++i)
    if (logV[i] > thr) {
      first = i;
      break;
    }
  if (first < 0) return false;
  // When only some cells are recorded, the event names the fastest one in the newest record, and
  // e->cell is then a position in rec. Otherwise it is the number of the first cell above the
  // threshold.
  if (nRec < n) {
    if (history.empty()) return false;
    const QZ_FaultHistoryRecord& r = history.back();
    float best = -10;
    int cell = -1;
    for (int k = 0; k < nRec; ++k)
      if (r.values[3][k] > best) best = r.values[3][k], cell = k;
    if (cell < 0) return false;
    e->cell = cell;
  } else {
    e->cell = first;
  }
  e->time = t;
  e->Mw = 0;
  e->phase = PerturbationPhase(t);
  return true;
}

float QZ_Fault0_3X::PerturbationPhase(double time) const {
  if (!(externalPerturbation && mode == 2 && ts <= time && time <= ts + t_w)) return -400;
  const double x = (time - ts) / period;
  // The fraction of the current cycle in degrees: a quarter period after ts gives 90, and a whole
  // one gives 0 again.
  return static_cast<float>(360 * (x - std::floor(x)));
}

// Rebuilds the detected list for events between t1 and t2. The search moves on only through the
// index returned by DetectEvent, so that index must lie beyond the one passed in as the current
// record.
int QZ_Fault0_3X::CollectEvents(double t1, double t2) {
  ClearDetectedEvents();
  if (history.empty()) return 0;
  long pos = 0;
  while (pos >= 0 && pos < static_cast<long>(history.size())) {
    const double tt = history[pos].time;
    if (tt < t1) {
      ++pos;
      continue;
    }
    if (tt > t2) break;
    QZ_FaultEvent e;
    // pos + 1 can equal the history size, so DetectEvent has to accept a start just past the last
    // record.
    const long next = DetectEvent(pos + 1, &e);
    if (next < 0 || e.cell < 0) break;
    if (e.time > t2) break;
    detected.push_back(e);
    pos = next;
  }
  return static_cast<int>(detected.size());
}

// Writes the matrices as they stand, which after Prepare means normalised values. The second file
// is attempted even if the first fails; without dense matrices nothing is written.
bool QZ_Fault0_3X::ExportGreenFunctions(const std::string& path) {
  if (Gs.empty()) return false;
  const int all = n + nd + ns;
  bool ok = true;
  for (int k = 0; k < 2; ++k) {
    QZ_Var2D v;
    std::vector<double*>& rows = k == 0 ? Gn : Gs;
    v.Attach(k == 0 ? "GrennFun_n" : "GrennFun_s", " ", rows.data(), nullptr, all, n, 0, 0, 0, 1, 0,
             0);
    const std::string p = path + (k == 0 ? "_Fn.lem" : "_Fs.lem");
    if (!v.SaveLem(p.c_str(), -1, 1, -1, 1, "null", 0, "", 8)) ok = false;
  }
  return ok;
}

void QZ_Fault0_3X::FillMeanTable(double t1, double t2, int k, const QZ_Var1D& d,
                                 QZ_MultiVarObj* table) {
  if (!table || k < 0 || k > 3) return;
  int rows = 0;
  for (const QZ_FaultHistoryRecord& r : history)
    if (r.time >= t1 && r.time <= t2) ++rows;
  // One row more than needed, so a range without records still asks for a table of one row.
  if (!table->Allocate(4, rows + 1)) return;
  double** c = table->GetColumns();
  int row = 0;
  double lastT = 0;
  for (const QZ_FaultHistoryRecord& r : history) {
    if (r.time < t1 || r.time > t2) continue;
    double s[3] = {0, 0, 0};
    int m[3] = {0, 0, 0};
    for (int q = 0; q < nRec && q < (int)r.values[k].size(); ++q) {
      const int cell = rec[q].cell;
      // Group 0 takes cells with a below b, group 1 the others, and group 2 collects both. A group
      // without cells reports 0.
      const int g = a_copy[cell] - b_copy[cell] < 0 ? 0 : 1;
      s[g] += r.values[k][q], ++m[g];
      s[2] += r.values[k][q], ++m[2];
    }
    c[0][row] = r.time;
    for (int g = 0; g < 3; ++g) c[g + 1][row] = m[g] ? s[g] / m[g] : 0.0;
    lastT = r.time;
    ++row;
  }
  table->GetColumnVar(0)->Set(row, 0, row ? QZ_Math::CeilOneDigit(lastT) : 1.0, "Time", "yr", 1);
  const char* names[3] = {"a-b<0", "a-b>=0", "Fault"};
  for (int g = 0; g < 3; ++g) {
    QZ_Var1D* v = table->GetColumnVar(g + 1);
    v->Set(row, d.vmin, d.vmax, names[g], d.unit.c_str(), 2);
    v->plotStyle = 2;
  }
  table->columnCount = 4;
  table->dataRowCount = row;
  table->header[0] = platform::StrFormat("Mean value of %s\n", d.name.c_str());
  table->header[1] = "START_TIME: 2100/01/01";
  table->headerCount = 1;
}

void QZ_Fault0_3X::FillFrictionTable(QZ_MultiVarObj* table) {
  if (!table || !table->Allocate(6, std::max(n, 1))) return;
  double** c = table->GetColumns();
  for (int i = 0; i < n; ++i) {
    c[0][i] = i;
    c[1][i] = a_copy[i];
    c[2][i] = b_copy[i];
    // Dc was divided by Dc_min in Prepare; multiplying it back gives metres, and the factor 100
    // centimetres.
    c[3][i] = Dc[i] * Dc_min * 100;
    c[4][i] = sigma0[i];
    // With G = 30000, Dc = 0.01 m, b - a = 0.005 and sigma0 = 100 the length is 300 / 0.5 = 600 m.
    // Cells where b does not exceed a show 0.
    c[5][i] =
        b_copy[i] > a_copy[i] ? G * Dc[i] * Dc_min / ((b_copy[i] - a_copy[i]) * sigma0[i]) : 0.0;
  }
  struct Def {
    const char* nm;
    const char* un;
    double lo, hi;
    int xy;
  };
  const Def defs[6] = {{"Cell#", " ", 0, static_cast<double>(std::max(n, 1)), 1},
                       {"a", " ", -0.025, 0.025, 2},
                       {"b", " ", -0.025, 0.025, 2},
                       {"Dc", "cm", 0, 5, 2},
                       {"Sigma", "MPa", 0, 100, 2},
                       {"Lc", "m", 0, 1000, 2}};
  for (int k = 0; k < 6; ++k) {
    QZ_Var1D* v = table->GetColumnVar(k);
    v->Set(n, defs[k].lo, defs[k].hi, defs[k].nm, defs[k].un, defs[k].xy);
    v->plotStyle = 2;
  }
  table->columnCount = 6;
  table->dataRowCount = n;
  table->header[0] = platform::StrFormat("Friction parameter of %s\n", name.c_str());
  table->headerCount = 1;
}
