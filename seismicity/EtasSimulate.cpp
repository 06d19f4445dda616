// Temporal ETAS simulation: the conditional intensity, the random samplers,
// event times by thinning, catalogues simulated from a fitted model and the
// Monte-Carlo standard errors of its parameters.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/JobControl.h"
#include "platform/Log.h"
#include "seismicity/Etas.h"

namespace {

// One full turn, so that a term kTwoPi * t / T repeats after T units of t.
constexpr double kTwoPi = 6.283185307179586;
// Redraws of a truncated sampler before it takes the bound; candidate
// draws of the thinning per event.
constexpr int kMaxRedraws = 10000;
// Long long, so that the product with the number of wanted events is formed in 64 bits and cannot
// overflow an int.
constexpr long long kDrawsPerEvent = 100000;
// Terms of the intensity sums between two looks at a simulation's Stop
// (some tens of milliseconds of work).
constexpr long long kTermsPerStopLook = 1LL << 22;

}  // namespace

namespace {

// The background part of the intensity: the per-event value i (else p0),
// the cubic trend and the periodic or tidal terms.
double BackgroundRate(int i, double t, const QZ_ETASPar& r) {
  // A negative i, or one past the end of R0t, selects the constant p0, so an empty R0t gives every
  // event the same base rate.
  double v = (i >= 0 && std::size_t(i) < r.R0t.size()) ? r.R0t[std::size_t(i)] : r.p0;
  v += r.p1 * t + r.p2 * t * t + r.p3 * t * t * t;
  // T1 has two roles. From 1e-4 up it is a period, and the T2 terms join only in this branch;
  // below that it is a selector for the fixed set of periods.
  if (r.T1 >= 1e-4) {
    v += r.A1 * std::sin(kTwoPi * t / r.T1) + r.B1 * std::cos(kTwoPi * t / r.T1);
    if (r.T2 > 0) v += r.A2 * std::cos(kTwoPi * t / r.T2) + r.B2 * std::sin(kTwoPi * t / r.T2);
  } else {
    static const double kPeriods[4] = {0.5, 0.52, 1.0, 1.08};
    static const double kWeights[3][4] = {
        {0.6, 1.0, 0.4, 0.6}, {1.0, 0.6, 0.6, 0.4}, {0.65, 0.65, 0.65, 0.65}};
    // Rounds the selector to the nearest whole number: T1 = 0 gives row 0 of the weights, -1 gives
    // row 1 and -2 gives row 2. T1 = -3 matches no row, so no periodic term is added.
    const int k = int(std::floor(r.T1 + 0.5));
    if (k <= 0 && k >= -2) {
      double s = 0;
      for (int j = 0; j < 4; ++j) s += kWeights[-k][j] * std::cos(kTwoPi * t / kPeriods[j]);
      v += r.A1 * s;
    }
  }
  // The sum is not clamped: a falling trend or a large amplitude can make it zero or negative, so
  // callers test the total before they divide by it.
  return v;
}

// Sum over the events 0..i-1 of exp(alfa m_j) (t - t_j + c)^-p.
double TriggerSum(int i, double t, const double* times, const double* mags, const QZ_ETASPar& r) {
  // The sum leaves out K0, which callers multiply in. An earlier event at exactly time t counts
  // with dt = 0 and adds its full peak exp(alfa m_j) c^-p, which is why c must be positive.
  double trig = 0;
  for (int j = 0; j < i; ++j) {
    const double dt = t - times[j];
    if (dt < 0) continue;  // a later time triggers nothing yet
    trig += std::exp(r.alfa * mags[j]) * std::pow(dt + r.c, -r.p);
  }
  return trig;
}

// The same sum with the factors exp(alfa m_j) given (the simulations
// compute them once per event instead of once per pair; same values).
double TriggerSumOfWeights(int i, double t, const double* times, const double* w,
                           const QZ_ETASPar& r) {
  // Takes the weights from MagnitudeWeights for the same events in the same order; w needs at
  // least i entries.
  double trig = 0;
  for (int j = 0; j < i; ++j) {
    const double dt = t - times[j];
    if (dt < 0) continue;
    trig += w[j] * std::pow(dt + r.c, -r.p);
  }
  return trig;
}

// The exponent uses the magnitudes as they are passed. SimulateEtasTimes and SimulateEtasEvents
// subtract Mc first, so there an event at Mc has weight 1; a new caller has to use the same
// convention or K0 changes its meaning.
std::vector<double> MagnitudeWeights(const double* mags, int n, const QZ_ETASPar& r) {
  std::vector<double> w(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) w[std::size_t(j)] = std::exp(r.alfa * mags[j]);
  return w;
}

}  // namespace

double EtasBackgroundRate(int i, double t, const QZ_ETASPar& r) { return BackgroundRate(i, t, r); }

// Only the events 0..i-1 add to the triggered part, so i is both the index of the event in
// question and the number of events before it. The magnitudes must follow the convention of
// MagnitudeWeights.
double EtasIntensity(int i, double t, const double* times, const double* mags,
                     const QZ_ETASPar& r) {
  return BackgroundRate(i, t, r) + r.K0 * TriggerSum(i, t, times, mags, r);
}

// Gives each event the share of the intensity at its own time that comes from earlier events: a
// background of 0.2 and a triggered part of 0.6 give 0.75. The first event has nothing before it
// and gets 0. Invalid input returns 0 and leaves omg untouched.
int TriggerProbabilities(const double* times, const double* mags, int n, const QZ_ETASPar& rec,
                         float* omg) {
  if (!times || !mags || !omg || n < 1) return 0;
  omg[0] = 0;
  const std::vector<double> w = MagnitudeWeights(mags, n, rec);
  // Each event's sum is its own; later events cost more (dynamic schedule).
#pragma omp parallel for schedule(dynamic, 32) if (n > 2000)
  for (int i = 1; i < n; ++i) {
    const double triggered = rec.K0 * TriggerSumOfWeights(i, times[i], times, w.data(), rec);
    const double total = BackgroundRate(i, times[i], rec) + triggered;
    // A total that is zero, negative, infinite or NaN gives probability 0 instead of a meaningless
    // quotient. Each pass writes its own element only, so the result does not depend on the thread
    // count.
    omg[i] = (total > 0 && std::isfinite(total)) ? float(triggered / total) : 0.0f;
  }
  return n;
}

// A nonzero seed in the record wins and the salt is then ignored. Otherwise the seed is derived
// from the settings, so equal settings with an equal salt repeat the same random sequence.
std::uint64_t EtasRunSeed(const QZ_ETASPar& rec, std::uint64_t salt) {
  if (rec.seed) return rec.seed;
  // FNV-1a over the model's settings (not its time window, which a
  // temporal simulation rewrites; a caller that draws over a window puts it
  // into the salt).
  std::uint64_t h = 1469598103934665603ull;
  // Hashes the exact bit pattern, eight bytes from the lowest up by shifts, so the result does not
  // depend on the machine's byte order. The smallest change of a value changes the bits that are
  // hashed.
  auto mix = [&h](double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 0; k < 8; ++k) h = (h ^ ((bits >> (8 * k)) & 0xFFu)) * 1099511628211ull;
  };
  // The order of this list is part of the result: moving, adding or removing a field changes the
  // derived seeds and with them the simulated catalogues.
  for (double v :
       {rec.p0,    rec.p1,     rec.p2,      rec.p3,         rec.a0,          rec.a1,
        rec.beta,  rec.K0,     rec.alfa,    rec.c,          rec.p,           double(rec.Mc),
        rec.b,     rec.A1,     rec.B1,      rec.T1,         rec.A2,          rec.B2,
        rec.T2,    rec.Msplit, rec.MrefSim, rec.MmaxSim,    rec.Rmi,         rec.Rmx,
        rec.Decay, rec.Mmax,   rec.Strike,  rec.StrikeConj, double(rec.type)})
    mix(v);
  mix(double(salt));
  // Zero means "no seed given" in rec.seed, so a hash of 0 is replaced by 1.
  return h ? h : 1;
}

// Inverts the Gutenberg-Richter law: a uniform number U gives Mc - log10(U) / b, so U = 0.01 with
// b = 1 lies two units above Mc. A b that is zero, negative or NaN returns 0 and leaves out as it
// was.
int SampleGRMagnitudes(float* out, int n, float b, float Mc, EtasRandom& rng) {
  if (!out || n < 1 || !(b > 0)) return 0;
  // The magnitude that one of n events is expected to reach: n = 1000, b = 1 and Mc = 3 give 6.
  // For n = 1 the logarithm is 0, so the bound is Mc itself and a single draw ends up there.
  const float top = Mc + std::log10(float(n)) / b;
  for (int k = 0; k < n; ++k) {
    float m = Mc - float(std::log10(rng.Open())) / b;
    // Redrawing keeps the shape of the law below the bound, where clamping at once would pile
    // events up on it. The number of draws used therefore varies from event to event.
    for (int d = 0; d < kMaxRedraws && m > top; ++d) m = Mc - float(std::log10(rng.Open())) / b;
    out[k] = std::min(m, top);
  }
  return n;
}

// The same inversion for one magnitude with an upper bound from the caller. Without a positive b
// or a range above Mc it returns Mc and takes no random number.
float SampleGRMagnitude(float b, float Mc, float Mmax, EtasRandom& rng) {
  if (!(b > 0) || !(Mmax > Mc)) return Mc;
  float m = Mc - float(std::log10(rng.Open())) / b;
  for (int d = 0; d < kMaxRedraws && m > Mmax; ++d) m = Mc - float(std::log10(rng.Open())) / b;
  return std::min(m, Mmax);
}

// Inverts the cumulative Omori law (t + c)^-p between t1 and t2, so u = 0 gives t1 and u = 1 gives
// t2. With p = 2, c = 1, t1 = 0, t2 = 3 and u = 0.5 the delay is 1 / 0.625 - 1 = 0.6. Each delay
// uses one random number.
int SampleOmoriDelays(float* out, int n, float p, float c, float t1, float t2, EtasRandom& rng) {
  if (!out || n < 1) return 0;
  for (int k = 0; k < n; ++k) {
    const float u = float(rng.Uniform());
    // Near p = 1 the exponent 1 / (1 - p) has no finite value, so the logarithmic limit takes
    // over.
    if (std::fabs(p - 1) <= 1e-6f)
      out[k] = std::exp(u * std::log(t2 + c) + (1 - u) * std::log(t1 + c)) - c;
    else
      out[k] =
          std::pow(u * std::pow(t2 + c, 1 - p) + (1 - u) * std::pow(t1 + c, 1 - p), 1 / (1 - p)) -
          c;
  }
  return n;
}

// Draws from the density r^-q between a and b by inversion, one random number each. Both bounds
// must be positive. With q = 1, a = 1, b = 100 and u = 0.5 the result is 10, the middle on a
// logarithmic scale.
int SamplePowerLaw(float* out, int n, float a, float b, float q, EtasRandom& rng) {
  if (!out || n < 1) return 0;
  for (int k = 0; k < n; ++k) {
    const float u = float(rng.Uniform());
    if (std::fabs(q - 1) <= 1e-6f)  // the logarithmic limit of the same inversion
      out[k] = a * std::pow(b / a, u);
    else
      out[k] =
          std::pow(std::pow(a, 1 - q) + u * (std::pow(b, 1 - q) - std::pow(a, 1 - q)), 1 / (1 - q));
  }
  return n;
}

// Draws times for the events start..n-1 by thinning: a candidate comes from a constant rate, the
// bound, and is accepted with probability intensity / bound. The first start times must be given
// in ascending order, and all n magnitudes must be set. Returns how many times were drawn; entries
// after those keep their old contents.
int SimulateEtasTimes(double* times, double* mags, int n, const QZ_ETASPar& rec, int start,
                      EtasRandom& rng, const platform::JobControl* control) {
  if (!times || !mags || n < 1 || start < 0 || start >= n) return 0;
  // The caller's magnitudes are shifted in place to values above Mc for the length of the run, so
  // each way out of the function has to add Mc back.
  for (int k = 0; k < n; ++k) mags[k] -= rec.Mc;
  // Has to follow the shift above, since the weights are exp(alfa (m - Mc)).
  const std::vector<double> w = MagnitudeWeights(mags, n, rec);
  // EtasIntensity with the weights computed once.
  auto intensity = [&](int i, double at) {
    return BackgroundRate(i, at, rec) + rec.K0 * TriggerSumOfWeights(i, at, times, w.data(), rec);
  };
  // Without given events the clock starts at 0, so the first drawn time is a waiting time from
  // there.
  double t = 0, bound = 0;
  if (start >= 1) {
    t = times[start - 1];
    // The bound includes the jump of the last given event (the intensity
    // given events 0..start-2 alone is exceeded just after it).
    bound = intensity(start, t);
  } else {
    bound = std::size_t(start) < rec.R0t.size() ? rec.R0t[std::size_t(start)] : rec.p0;
  }
  // What an event of weight 1 adds to the intensity at the moment it occurs: K0 = 0.02, c = 0.01
  // and p = 1 give 2. It is multiplied by the event's weight when the event is accepted.
  const double jump = rec.K0 * std::pow(rec.c, -rec.p);
  int i = start;
  // Ends the loop when almost all candidates are rejected; the function then returns fewer events
  // than asked for.
  const long long limit = kDrawsPerEvent * (n - start);
  long long terms = 0;  // since the last look at Stop
  for (long long draw = 0; i < n && draw < limit; ++draw) {
    // One candidate costs about i terms of the sum, so the work is counted in terms and not in
    // candidates: with 1000 events a look comes about every 4200 candidates. Without a control
    // nothing is counted.
    if (control && (terms += i) >= kTermsPerStopLook) {
      terms = 0;
      if (control->StopRequested()) {
        // The exception leaves the function here, so the magnitudes are restored first.
        for (int k = 0; k < n; ++k) mags[k] += rec.Mc;
        throw platform::JobStopped{};
      }
    }
    // The waiting time divides by the bound, so a bound of zero, below zero or not finite must end
    // the run before the next step. The negated comparison also catches NaN.
    if (!(bound > 0) || !std::isfinite(bound)) {
      platform::Log(platform::LogLevel::Warning,
                    "ETAS simulation: the intensity vanished after %d of %d events", i - start,
                    n - start);
      break;
    }
    // An exponential waiting time with rate bound: a random number of 0.5 with a bound of 2
    // advances the clock by 0.35. The clock moves on even if the candidate is rejected below;
    // going back would bias the times.
    t += -std::log(rng.Open()) / bound;
    const double lam = intensity(i, t);
    const double u2 = rng.Uniform();
    if (u2 <= lam / bound) {
      times[i] = t;
      // lam counts the events before this one only, so the new event's own jump is added to the
      // bound. The next call of intensity includes it through the raised i.
      bound = lam + jump * w[std::size_t(i)];
      ++i;
    } else {
      // With K0 >= 0 and p > 0 the triggered part only falls until the next event, so the value
      // just found serves as the next bound. The lower bound makes later candidates more likely to
      // be accepted.
      bound = lam;
    }
  }
  for (int k = 0; k < n; ++k) mags[k] += rec.Mc;
  return i - start;
}

// All magnitudes are drawn before the first time, because thinning needs an event's weight as soon
// as it is accepted. Swapping the two steps would also change the catalogue a given seed produces.
int SimulateEtasCatalogue(const QZ_ETASPar& rec, float b, float Mmax, double* times, double* mags,
                          int n, EtasRandom& rng) {
  if (!times || !mags || n < 1) return 0;
  for (int k = 0; k < n; ++k) mags[k] = SampleGRMagnitude(b, rec.Mc, Mmax, rng);
  SimulateEtasTimes(times, mags, n, rec, 0, rng);
  return n;
}

int SimulateEtasCatalogue(const QZ_ETASPar& rec, float b, float Mmax, double* times, double* mags,
                          int n) {
  // The length is the salt, so the same record and n repeat the same catalogue, and another n
  // gives another sequence.
  EtasRandom rng(EtasRunSeed(rec, std::uint64_t(n)));
  return SimulateEtasCatalogue(rec, b, Mmax, times, mags, n, rng);
}

// Replaces the object's own catalogue by a simulated one of the same length and sets the window to
// all of it. The table is optional: if it is null or cannot be allocated, the catalogue is still
// replaced and the result is still 1.
int QZ_SelfExcite::SimulateCatalogue(QZ_MultiVarObj* table) {
  const int n = count_;
  if (n < 2) return 0;
  std::vector<double> t(std::size_t(n), 0.0), m(std::size_t(n), 0.0);
  // The same salt as in the overload without a generator, so both give the same catalogue for the
  // same record; seedUsed records the seed for a repeat.
  rec.seedUsed = EtasRunSeed(rec, std::uint64_t(n));
  EtasRandom rng(rec.seedUsed);
  SimulateEtasCatalogue(rec, float(rec.b), float(rec.Mmax), t.data(), m.data(), n, rng);
  t_ = t;
  m_ = m;
  rec.Tstart = t_[0];
  rec.Tspan = t_[std::size_t(n) - 1] - t_[0];
  winFirst_ = 0;
  // The window's last index is inclusive.
  winLast_ = n - 1;
  for (int i = 0; i < n; ++i) num_[std::size_t(i)] = i;
  if (table && table->Allocate(3, n)) {
    double** c = table->GetColumns();
    for (int i = 0; i < n; ++i)
      c[0][i] = i + 1, c[1][i] = t_[std::size_t(i)], c[2][i] = m_[std::size_t(i)];
    QZ_Var1D* v = table->GetVariables();
    v[0].Set(n, 0, EtasRoundUpOneDigit(n), "#", " ", 2);
    v[1].Set(n, 0, EtasRoundUpOneDigit(rec.Tspan), "time", "d", 1);
    v[2].Set(n, rec.Mc, rec.Mmax, "mag", " ", 2);
    table->columnCount = 3;
    table->dataRowCount = n;
    table->header[0] = EtasText("GR: b=%.2f, Mc=%.2f, Mmax=%.2f", rec.b, double(rec.Mc), rec.Mmax);
    table->header[1] = DescribeParameters();
    table->header[2] = FormatJulianDay(originDate_, 0);
    table->headerCount = 2;
  }
  // The object keeps magnitudes above Mc, but the table shows plain ones, so the shift comes after
  // the table has been filled.
  for (double& v : m_) v -= rec.Mc;
  return 1;
}

// Simulates numMC catalogues from the current model, refits each one and measures how far the
// refitted parameters lie from the model's. The object's catalogue, window and record serve as
// workspace and are restored before the results are written; only seedUsed keeps a new value.
int QZ_SelfExcite::SimulateStandardErrors(int numMC, int smoothing, QZ_MultiVarObj* table,
                                          const std::string& path) {
  const int n = count_;
  if (n < 2 || numMC < 1 || numMC > 100000) return 0;
  // These types are refitted through RefitForcingRate with the given smoothing, the others by
  // FitML.
  const bool forcing = rec.type >= 15 && rec.type <= 18;
  if (forcing && smoothing < 1)
    platform::Log(platform::LogLevel::Warning,
                  "Monte-Carlo standard errors of model %s: smoothing %d is below 1, the "
                  "simulated catalogues are not refitted",
                  QZ_ETASPar::TypeName(rec.type), smoothing);
  // The reference for the whole function: each run is simulated from this copy, starts its fit
  // from it and is compared with it.
  const QZ_ETASPar kept = rec;
  std::vector<double> r0 = rec.R0t;
  // Without one rate per event, p0 stands in for all, so that the refits start from a full array
  // and the rate deviation below has n values to compare.
  if (int(r0.size()) != n) r0.assign(std::size_t(n), rec.p0);
  // The runs work on the model's arrays; the real catalogue is put back
  // afterwards, so that fits, declustering and plots keep reading it.
  const std::vector<double> keptT = t_, keptM = m_, keptNum = num_;
  const int keptFirst = winFirst_, keptLast = winLast_;
  const std::vector<double> keptR0t = rec.R0t;
  // If the table cannot be allocated the runs go on, and the results can still reach the file.
  if (table && !table->Allocate(8, numMC)) table = nullptr;
  std::string file;
  if (!path.empty()) {
    file = EtasText("PSDATA02 MC simulation of ETAS\n");
    file += EtasText("SAMPLES %d\n", numMC);
    file += "no\tAIC\tK\tAjfa\tc\tp\tf.s\tnrm.R\n";
    file += "1\t1\t1e5\t1\t1\t1\t1\t1\n";
  }
  std::vector<double> t(std::size_t(n), 0.0), m(std::size_t(n), 0.0);
  std::vector<double> rows[8];
  for (auto& r : rows) r.assign(std::size_t(numMC), 0.0);
  // One generator for all the samples of the run.
  const std::uint64_t seed = EtasRunSeed(kept, std::uint64_t(n) * 1000003u + std::uint64_t(numMC));
  EtasRandom rng(seed);
  for (int run = 0; run < numMC; ++run) {
    // The previous fit has overwritten the record, so it is reset for each run; otherwise one
    // run's result would be the next run's start value.
    rec = kept;
    rec.R0t = r0;
    SimulateEtasCatalogue(kept, float(kept.b), float(kept.Mmax), t.data(), m.data(), n, rng);
    t_ = t;
    m_ = m;
    // Brings the simulated magnitudes to the object's convention, above Mc, before the fit reads
    // them.
    for (double& v : m_) v -= kept.Mc;
    rec.Tstart = t_[0];
    rec.Tspan = t_[std::size_t(n) - 1] - t_[0];
    winFirst_ = 0;
    winLast_ = n - 1;
    for (int i = 0; i < n; ++i) num_[std::size_t(i)] = i;
    if (forcing)
      RefitForcingRate(smoothing);
    else
      FitML(1, 1);
    double nrm = 0;
    // Sums the relative deviations of the refitted rates; the tiny addend keeps a reference rate
    // of 0 from dividing by zero.
    for (int i = 0; i < n && std::size_t(i) < rec.R0t.size(); ++i)
      nrm += std::fabs(r0[std::size_t(i)] - rec.R0t[std::size_t(i)]) / (r0[std::size_t(i)] + 1e-30);
    // The root of the mean relative deviation: rates that are all off by 4 percent give 0.2.
    nrm = std::sqrt(nrm / n);
    // This order is shared by the file's heading line, the table's column names and the index
    // array col below; they have to change together.
    const double row[8] = {double(run + 1), rec.AIC, rec.K0, rec.alfa, rec.c, rec.p, rec.fs, nrm};
    for (int k = 0; k < 8; ++k) rows[k][std::size_t(run)] = row[k];
    if (!file.empty()) {
      file += EtasText("%d", run + 1);
      for (int k = 1; k < 8; ++k) file += EtasText("\t%f", row[k]);
      file += "\n";
    }
  }
  rec = kept;
  rec.R0t = keptR0t;
  // Must follow the assignment from kept, which would overwrite the seed.
  rec.seedUsed = seed;
  t_ = keptT;
  m_ = keptM;
  num_ = keptNum;
  winFirst_ = keptFirst;
  winLast_ = keptLast;
  const double at[5] = {kept.fs, kept.K0, kept.alfa, kept.c, kept.p};
  // The columns of row that belong to the values in at, pair by pair: f.s. is in column 6, K0 in
  // column 2, and so on.
  const int col[5] = {6, 2, 3, 4, 5};
  double sigma[5] = {};
  for (int q = 0; q < 5; ++q) {
    double s = 0;
    // Deviations are taken from the model's own value, not from the mean of the runs, so a
    // systematic shift of the fits counts too. A model value of 1.1 with fits of 1.0 and 1.3 gives
    // sqrt((0.01 + 0.04) / 2) = 0.16.
    for (double v : rows[col[q]]) s += (v - at[q]) * (v - at[q]);
    sigma[q] = std::sqrt(s / numMC);
  }
  double rMean = 0;
  for (double v : rows[7]) rMean += v;
  rMean /= numMC;
  // Called after the restore, so the text describes the model and not the last simulated run.
  const std::string h0 = DescribeParameters();
  const std::string h1 =
      EtasText("Standard error: numMC=%d, f.s.=%f, K0=%f, alfa%f, c=%f, p=%f, r~=%f\n", numMC,
               sigma[0], sigma[1], sigma[2], sigma[3], sigma[4], rMean);
  if (table) {
    static const char* const kNames[8] = {"#", "AIC", "K", "Alfa", "c)", "p)", "f.s", "r~"};
    double** c = table->GetColumns();
    QZ_Var1D* v = table->GetVariables();
    for (int k = 0; k < 8; ++k) {
      double lo = rows[k][0], hi = rows[k][0];
      for (int r = 0; r < numMC; ++r) {
        c[k][r] = rows[k][std::size_t(r)];
        lo = std::min(lo, c[k][r]), hi = std::max(hi, c[k][r]);
      }
      // The axis of the run number starts at 0. In the other columns equal values, as with a
      // single run, are given a range of width 1 so that the axis is not empty.
      if (k == 0) lo = 0, hi = numMC;
      v[k].Set(numMC, lo, hi > lo ? hi : lo + 1, kNames[k], " ", k == 0 ? 1 : 2);
    }
    table->columnCount = 8;
    table->dataRowCount = numMC;
    table->header[0] = h0;
    table->header[1] = h1;
    table->headerCount = 2;
  }
  if (!file.empty()) {
    file += "\n" + h0 + "\n" + h1 + "\n";
    // A failed write is only logged: the table is already filled and the function still returns 1.
    if (!platform::WriteFileAtomically(path, file))
      platform::Log(platform::LogLevel::Warning, "The standard errors could not be written to %s",
                    path.c_str());
  }
  return 1;
}

// ---- the catalogue simulations of the point-set layers ----

namespace {

// Heights are counted upwards, so the bottom is the smaller number and comes first in the calls of
// Uniform.
constexpr double kDepthTop = -2500, kDepthBottom = -20000;
// Children drawn in one generation at most (a larger generation is cut and
// the cut logged; the catalogue is full long before).
constexpr double kMaxChildDraws = 1e6;

// The checks every layer simulation makes of its record.
bool UsableRecord(const QZ_ETASPar& r, const char* what) {
  // Comparisons with NaN are false, so b > 0 and its like reject NaN too, and isfinite adds the
  // infinities. Rmi needs no such test because it is bounded by the finite Rmx. The time span is
  // left to the callers.
  const bool ok = r.b > 0 && std::isfinite(r.b) && r.c > 0 && std::isfinite(r.c) && r.K0 >= 0 &&
                  std::isfinite(r.K0) && std::isfinite(r.alfa) && std::isfinite(r.p) && r.p0 >= 0 &&
                  std::isfinite(r.p0) && r.Rmi > 0 && r.Rmx >= r.Rmi && std::isfinite(r.Rmx) &&
                  std::isfinite(r.Decay) && std::isfinite(r.MrefSim) && std::isfinite(r.MmaxSim) &&
                  std::isfinite(r.Strike) && std::isfinite(r.StrikeConj) && std::isfinite(r.Mc);
  if (!ok)
    platform::Log(platform::LogLevel::Warning,
                  "%s: the parameters cannot be simulated (b > 0, c > 0, K >= 0, p0 >= 0 and "
                  "0 < Rmin <= Rmax are needed)",
                  what);
  return ok;
}

// Cumulative rate shares of the zones (the last exactly 1); equal shares
// when no zone has a positive rate. Empty without zones.
std::vector<double> ZoneShares(const std::vector<EtasSourceZone>& zones) {
  // Negative and NaN rates count as 0. Rates of 1, 0 and 3 give 0.25, 0.25 and 1.
  std::vector<double> cum(zones.size(), 0.0);
  double w = 0;
  for (const EtasSourceZone& z : zones) w += z.rate > 0 ? double(z.rate) : 0.0;
  double run = 0;
  for (std::size_t k = 0; k < zones.size(); ++k) {
    run += w > 0 ? (zones[k].rate > 0 ? zones[k].rate / w : 0.0) : 1.0 / double(zones.size());
    cum[k] = run;
  }
  // Rounding can leave the sum just below 1; setting the last value makes sure that a u up to 1
  // finds a zone.
  if (!cum.empty()) cum.back() = 1;
  return cum;
}

// The first zone whose cumulative share reaches u (zones without a share are
// passed over).
std::size_t ChooseZone(const std::vector<double>& cum, double u) {
  // With shares of 0.25, 0.25 and 1, u = 0.25 chooses zone 0 and u = 0.5 chooses zone 2; zone 1
  // adds nothing to the share before it and is skipped. An empty list returns 0, which is no valid
  // index, so callers make sure that there are zones.
  for (std::size_t k = 0; k < cum.size(); ++k)
    if (cum[k] >= u && (k == 0 ? cum[k] > 0 : cum[k] > cum[k - 1])) return k;
  return cum.empty() ? 0 : cum.size() - 1;
}

// A position uniform in a zone, depth uniform.
void PlaceInZone(const EtasSourceZone& z, EtasSimPoint& p, EtasRandom& rng) {
  // halfX and halfY are half widths, so x runs from z.x - halfX to z.x + halfX. Three random
  // numbers are used, in the order x, y, depth.
  p.x = z.x + rng.Uniform(-1, 1) * z.halfX;
  p.y = z.y + rng.Uniform(-1, 1) * z.halfY;
  p.z = rng.Uniform(kDepthBottom, kDepthTop);
}

// Places p at distance r (map metres) from its parent along one of the two
// strikes; the sign and the strike come from the two uniform numbers.
void PlaceAround(const EtasSimPoint& parent, double r, double uSign, double uStrike,
                 const QZ_ETASPar& rec, EtasSimPoint& p) {
  const double s = uSign > 0.5 ? 1.0 : -1.0;
  // Strike is taken in 70 percent of the cases and StrikeConj in the rest. Both are angles in
  // radians from the x axis towards the y axis. The depth is left to the caller.
  const double theta = uStrike < 0.7 ? rec.Strike : rec.StrikeConj;
  p.x = parent.x + s * r * std::cos(theta);
  p.y = parent.y + s * r * std::sin(theta);
}

// Mean number of direct aftershocks of a parent of the reference magnitude
// over [0, T].
double MeanChildren(const QZ_ETASPar& r, double T) {
  // The integral of K0 (t + c)^-p over the span, with its logarithmic limit near p = 1, where the
  // general form becomes 0 / 0. For p = 1, c = 0.01, T = 99.99 and K0 = 0.05 it is 0.05 ln(10000)
  // = 0.46.
  if (std::fabs(r.p - 1) <= 1e-6) return r.K0 * (std::log(T + r.c) - std::log(r.c));
  return r.K0 / (1 - r.p) * (std::pow(T + r.c, 1 - r.p) - std::pow(r.c, 1 - r.p));
}

}  // namespace

// Appends background events to list in time order. Their number is the expected one cut to a whole
// number, not a random count: a summed rate of 0.05 over 365 units gives 18.25 and so 18 events.
// Returns the number added, 0 if less than one is expected.
int SimulateBackgroundEvents(const QZ_ETASPar& rec, const std::vector<EtasSourceZone>& zones,
                             std::vector<EtasSimPoint>& list, EtasRandom& rng) {
  double w = 0;
  for (const EtasSourceZone& z : zones) w += z.rate > 0 ? double(z.rate) : 0.0;
  const double T = rec.Tspan, want = w * T;
  if (!(w > 0) || !(T > 0) || !(rec.b > 0)) return 0;
  // Checked before the conversion to int, which must not receive a value out of range; the negated
  // form also stops NaN.
  if (!(want <= double(kEtasSimulationLimit))) {
    platform::Log(platform::LogLevel::Warning,
                  "Background events: %.0f expected over %.1f time units, more than the %d a "
                  "simulation holds; none drawn",
                  want, T, kEtasSimulationLimit);
    return 0;
  }
  const int n = int(want);
  if (n < 1) return 0;
  const std::vector<double> cum = ZoneShares(zones);
  std::vector<double> u(static_cast<std::size_t>(n)), times(static_cast<std::size_t>(n));
  for (double& v : u) v = rng.Uniform();
  for (double& v : times) v = rng.Uniform(0, T);
  // Sorting only the times leaves zones and magnitudes independent of them, since those are drawn
  // separately.
  std::sort(times.begin(), times.end());
  std::vector<float> mags(std::size_t(n), float(rec.MrefSim));
  SampleGRMagnitudes(mags.data(), n, float(rec.b), float(rec.MrefSim), rng);
  // list may already hold points; the new ones start here, and the code below changes none of the
  // earlier ones.
  const std::size_t first = list.size();
  list.reserve(first + std::size_t(n));
  for (int i = 0; i < n; ++i) {
    EtasSimPoint p;
    PlaceInZone(zones[ChooseZone(cum, u[std::size_t(i)])], p, rng);
    p.t = float(times[std::size_t(i)]);
    p.m = mags[std::size_t(i)];
    list.push_back(p);
  }
  // Gives the middle event of the new ones the magnitude Mmax, so the sequence holds a main shock
  // of that size whatever was drawn. Of 7 events it is the one with offset 3.
  if (rec.Mmax > rec.MrefSim) list[first + std::size_t(n / 2)].m = float(rec.Mmax);
  return n;
}

// Draws the direct aftershocks of all parents and appends at most room of them. The return value
// is the number of children before the cuts by generation size, time and room, so a caller that
// needs the number kept has to look at children.
int SimulateAftershockGeneration(const QZ_ETASPar& rec, const std::vector<EtasSimPoint>& parents,
                                 std::vector<EtasSimPoint>& children, double nbar, EtasRandom& rng,
                                 std::size_t room) {
  if (parents.empty() || !(nbar > 0) || !std::isfinite(nbar)) return 0;
  // Children per parent, counted in double so that no product overflows.
  std::vector<double> k(parents.size(), 0.0);
  double total = 0;
  for (std::size_t i = 0; i < parents.size(); ++i) {
    // The mean number grows with the parent's magnitude and is rounded, not drawn: nbar = 0.3 and
    // alfa = 2 give 2 children one unit above MrefSim (2.22) and none at MrefSim itself.
    const double v = std::floor(std::exp(rec.alfa * (parents[i].m - rec.MrefSim)) * nbar + 0.5);
    // NaN fails the comparison and gives 0, and an infinite count is cut to the maximum, so total
    // stays finite.
    k[i] = v >= 1 ? std::min(v, kMaxChildDraws) : 0.0;
    total += k[i];
  }
  if (!(total >= 1)) return 0;
  const double drawn = std::min(total, kMaxChildDraws);
  if (drawn < total)
    platform::Log(platform::LogLevel::Warning,
                  "Aftershock simulation: a generation of %.0f children is cut at %.0f", total,
                  drawn);
  const int nd = int(drawn);
  const double T = rec.Tspan;
  std::vector<float> dist(static_cast<std::size_t>(nd)), delay(static_cast<std::size_t>(nd)),
      mags(static_cast<std::size_t>(nd));
  // The three properties are drawn in bulk, in a fixed order that the repeatability of a seed
  // depends on; the loop below reads them with the common index d.
  SamplePowerLaw(dist.data(), nd, float(rec.Rmi), float(rec.Rmx), float(rec.Decay), rng);
  SampleOmoriDelays(delay.data(), nd, float(rec.p), float(rec.c), 0.0f, float(T), rng);
  SampleGRMagnitudes(mags.data(), nd, float(rec.b), float(rec.MrefSim), rng);
  std::size_t kept = 0;
  int d = 0;
  for (std::size_t i = 0; i < parents.size() && d < nd; ++i) {
    const EtasSimPoint& parent = parents[i];
    for (double c = 0; c < k[i] && d < nd; ++c, ++d) {
      const double t = double(parent.t) + double(delay[std::size_t(d)]);
      // Children after the end of the span are dropped, and so are those beyond the room. The loop
      // still advances d, so the next child uses its own samples; a dropped child takes no numbers
      // for its position.
      if (t > T || kept >= room) continue;
      // Starts as a copy, so fields that are not set below are inherited from the parent.
      EtasSimPoint child = parent;
      const double uSign = rng.Uniform(), uStrike = rng.Uniform();
      // The sampled distance is in kilometres, as Rmi and Rmx are, and PlaceAround takes metres.
      PlaceAround(parent, double(dist[std::size_t(d)]) * 1000, uSign, uStrike, rec, child);
      child.z = rng.Uniform(kDepthBottom, kDepthTop);
      child.m = mags[std::size_t(d)];
      child.t = float(t);
      child.probability = 1;
      child.seq = parent.seq + 1;
      child.extra[0] = child.extra[1] = child.extra[2] = 0;
      children.push_back(child);
      ++kept;
    }
  }
  // The cap keeps the conversion to int within range.
  return int(std::min(total, 2e9));
}

// Breeds generation after generation from the points in list and appends them there, until a
// generation is empty or the limit is reached. The result is ordered by generation, not by time.
int SimulateAftershockCascade(const QZ_ETASPar& rec, std::vector<EtasSimPoint>& list,
                              EtasRandom& rng) {
  // The mean covers the whole span for each parent, even a late one; children that fall after the
  // end are removed by the time test of the generation.
  const double nbar = MeanChildren(rec, rec.Tspan);
  const std::size_t limit = std::size_t(kEtasBranchingLimit);
  std::vector<EtasSimPoint> parents = list;
  // Every generation that goes on adds at least one point, so the list
  // limit ends the loop.
  while (!parents.empty() && list.size() < limit) {
    std::vector<EtasSimPoint> low, high, children;
    // The groups on either side of Msplit are drawn separately. This affects the magnitudes,
    // because the upper bound in SampleGRMagnitudes grows with the number drawn in one call.
    for (const EtasSimPoint& p : parents) (p.m < rec.Msplit ? low : high).push_back(p);
    SimulateAftershockGeneration(rec, low, children, nbar, rng, limit - list.size());
    // The first call has used part of the room. It never adds more than it was given, so this
    // unsigned difference cannot wrap around.
    SimulateAftershockGeneration(rec, high, children, nbar, rng,
                                 limit - list.size() - children.size());
    list.insert(list.end(), children.begin(), children.end());
    // Only the newest generation breeds next; keeping older points among the parents would give
    // them children twice. The move comes last because the insertion above still reads children.
    parents = std::move(children);
  }
  return int(list.size());
}

// Simulates background events and their aftershocks and appends them to list. Whenever it gives up
// early, the list is unchanged and its size is returned, so a caller sees success by a larger
// size.
int SimulateCatalogueBranching(QZ_ETASPar& rec, const std::vector<EtasSourceZone>& zones,
                               std::vector<EtasSimPoint>& list) {
  if (!UsableRecord(rec, "Branching simulation")) return int(list.size());
  // EtasRunSeed leaves out the time span, so it enters through the salt, in thousandths of a unit,
  // together with the number of zones and of points already present.
  rec.seedUsed = EtasRunSeed(rec, (std::uint64_t(zones.size()) * 1000003u + list.size()) ^
                                      (std::uint64_t(std::llround(rec.Tspan * 1000)) << 20));
  EtasRandom rng(rec.seedUsed);
  platform::Log(platform::LogLevel::Info, "Branching simulation: seed %llu",
                static_cast<unsigned long long>(rec.seedUsed));
  if (!(rec.Tspan > 0) || !std::isfinite(rec.Tspan)) {
    platform::Log(platform::LogLevel::Warning,
                  "Branching simulation: the time span %g is not positive; nothing simulated",
                  rec.Tspan);
    return int(list.size());
  }
  // Built apart from list, so that points already there neither get aftershocks nor are moved by
  // the sort.
  std::vector<EtasSimPoint> cat;
  if (SimulateBackgroundEvents(rec, zones, cat, rng) < 1) {
    platform::Log(platform::LogLevel::Warning,
                  "Branching simulation: the source zones give no background event over %g days",
                  rec.Tspan);
    return int(list.size());
  }
  SimulateAftershockCascade(rec, cat, rng);
  // The cascade appends by generation, so the points must be put into time order. The stable sort
  // leaves a child with its parent's time behind the parent.
  std::stable_sort(cat.begin(), cat.end(),
                   [](const EtasSimPoint& a, const EtasSimPoint& b) { return a.t < b.t; });
  list.insert(list.end(), cat.begin(), cat.end());
  return int(list.size());
}

// Continues the events in list by up to nNew more: times by thinning, given all earlier events,
// then a position near the previous event or in the background. The points in list must be in time
// order. Returns the new size and sets rec.fs and rec.seedUsed.
int SimulateEtasEvents(QZ_ETASPar& rec, const std::vector<EtasSourceZone>& zones,
                       std::vector<EtasSimPoint>& list, int nNew) {
  // Capped at one above the limit, so the conversion to int fits, and an overfull list leaves a
  // negative allowance that refuses any request.
  const int n0 = int(std::min(list.size(), std::size_t(kEtasSimulationLimit) + 1));
  if (nNew < 1) return int(list.size());
  if (nNew > kEtasSimulationLimit - n0) {
    platform::Log(platform::LogLevel::Warning,
                  "ETAS simulation: %d more events after %d would exceed the %d a simulation "
                  "holds; nothing simulated",
                  nNew, n0, kEtasSimulationLimit);
    return int(list.size());
  }
  if (zones.empty()) {
    platform::Log(platform::LogLevel::Warning,
                  "ETAS simulation: no source zone to place background events; nothing simulated");
    return int(list.size());
  }
  if (!UsableRecord(rec, "ETAS simulation")) return int(list.size());
  rec.seedUsed = EtasRunSeed(rec, std::uint64_t(n0) * 1000003u + std::uint64_t(nNew));
  EtasRandom rng(rec.seedUsed);
  platform::Log(platform::LogLevel::Info, "ETAS simulation: seed %llu",
                static_cast<unsigned long long>(rec.seedUsed));
  // Positions of background events; their times and magnitudes are not used.
  std::vector<EtasSimPoint> background;
  // If this draws nothing, background stays empty and the positions come straight from the zones
  // further down.
  SimulateBackgroundEvents(rec, zones, background, rng);
  const int n = n0 + nNew;
  std::vector<double> t(std::size_t(n), 0.0), m(std::size_t(n), 0.0);
  for (int i = 0; i < n0; ++i) t[std::size_t(i)] = list[std::size_t(i)].t;
  for (int i = 0; i < n0; ++i) m[std::size_t(i)] = list[std::size_t(i)].m;
  for (int i = n0; i < n; ++i)
    m[std::size_t(i)] = SampleGRMagnitude(float(rec.b), rec.Mc, float(rec.MmaxSim), rng);
  // The given events come first and act as triggers; only the times from n0 on are drawn. The
  // magnitudes come back as plain values.
  const int got = SimulateEtasTimes(t.data(), m.data(), n, rec, n0, rng);
  if (got < 1) {
    platform::Log(platform::LogLevel::Warning,
                  "ETAS simulation: no event time could be drawn (the intensity vanishes)");
    return int(list.size());
  }
  const int total = n0 + got;  // events whose time was not drawn are left out
  std::vector<double> above(static_cast<std::size_t>(total));
  // TriggerProbabilities needs magnitudes above Mc, like the weights in the thinning.
  for (int i = 0; i < total; ++i) above[std::size_t(i)] = m[std::size_t(i)] - rec.Mc;
  std::vector<float> omg(std::size_t(total), 0.0f);
  TriggerProbabilities(t.data(), above.data(), total, rec, omg.data());
  // Positions for points when the zones gave no background event.
  const std::vector<double> cum = ZoneShares(zones);
  list.reserve(std::size_t(total));
  // Adds up the probabilities and marks an event as triggered whenever the sum reaches 1, with no
  // random draw. Three events with 0.6 each give 0.6, 1.2 and, after 1 is taken off, 0.8: only the
  // second is triggered. The number of triggered events thus follows the summed probability.
  double a = 0;
  int triggered = 0;
  std::size_t next = 0;
  for (int i = n0; i < total; ++i) {
    EtasSimPoint p;
    p.t = float(t[std::size_t(i)]);
    p.m = float(m[std::size_t(i)]);
    p.probability = omg[std::size_t(i)];
    a += omg[std::size_t(i)];
    if (i > 0 && a >= 1) {
      a -= 1;
      ++triggered;
      // The parent is simply the event before this one. One point is appended per pass, so list
      // holds exactly i points here and i - 1 is its last. The reference is used only before
      // push_back, which could move the elements.
      const EtasSimPoint& parent = list[std::size_t(i - 1)];
      float r = float(rec.Rmi);
      SamplePowerLaw(&r, 1, float(rec.Rmi), float(rec.Rmx), float(rec.Decay), rng);
      const double uSign = rng.Uniform();
      const double uStrike = rng.Uniform();
      PlaceAround(parent, double(r) * 1000, uSign, uStrike, rec, p);
      p.z = rng.Uniform(kDepthBottom, kDepthTop);
      p.seq = parent.seq + 1;
    } else if (!background.empty()) {
      // The background positions are reused from the start when there are more events than
      // positions.
      const EtasSimPoint& b = background[next++ % background.size()];
      p.x = b.x, p.y = b.y, p.z = b.z;
    } else {
      PlaceInZone(zones[ChooseZone(cum, rng.Uniform())], p, rng);
    }
    list.push_back(p);
  }
  // The share of events not marked as triggered, in percent. The points given at the start count
  // as not triggered: 50 triggered among 200 give 75.
  rec.fs = 100.0 * (total - triggered) / total;
  return int(list.size());
}
