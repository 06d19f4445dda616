// Inter-event time statistics of the events a QZ_Fract_1D holds: the Allan
// factor of the counts against the counting time (Lowen and Teich 1995) and
// the density of inter-event times against Gamma laws and simulated ETAS
// catalogues.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "core/MathUtil.h"
#include "platform/JobControl.h"
#include "seismicity/Etas.h"
#include "seismicity/Fract.h"
#include "seismicity/Stati.h"

namespace {
constexpr int kFractIeMaxRange = 500;
// The most counting windows the Allan factor makes for its shortest time.
constexpr double kFractIeMaxWindows = 5e7;

// Equal neighbouring times pass, as simultaneous events are allowed; NaN and infinite times fail.
bool FractIeOrdered(const double* t, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(t[i]) || (i > 0 && t[i] < t[i - 1])) return false;
  return true;
}
}  // namespace

// The counts come from the times the object holds; t and n are only tested. Values are worked out
// before the table is touched, so a bad range text leaves the table unchanged, with lastFitOk
// false.
int QZ_Fract_1D::AllanFactor(const double* t, const double*, int n, QZ_MultiVarObj* table,
                             const char* rangeText) {
  lastFitOk = false;
  if (!table || !t || n < 2) return 0;
  AllanValues v;
  return AllanFactorValues(rangeText, v) ? AllanFactorTable(v, table) : 0;
}

// Fills out with the counting times, their Allan factors and the fitted parameters, without a
// table. It resets out first, so an early 0 leaves the defaults there.
int QZ_Fract_1D::AllanFactorValues(const char* rangeText, AllanValues& out) const {
  out = AllanValues{};
  if (!rangeText || times.size() < 2) return 0;
  const QZ_Range range(rangeText, kFractIeMaxRange);
  const int m = range.count;
  // Written as a negation so that NaN is refused along with zero and negative times; the value is
  // a divisor below.
  if (m < 2 || !(range.GetValue(0) > 0)) return 0;
  const std::vector<double>& held = times;
  if (!FractIeOrdered(held.data(), int(held.size()))) return 0;
  // Windows counted from the first event when a time is negative (the
  // counts are shift-invariant but for the first window).
  const double origin = std::min(0.0, held.front());
  // Times 5 to 105 give origin 0 and span 105, so the empty windows before the first event count
  // too; times -5 to 95 give origin -5 and span 100.
  const double spanT = held.back() - origin;
  // The limit bounds the memory of the count array and keeps the conversion to an integer below in
  // range.
  if (spanT / range.GetValue(0) > kFractIeMaxWindows) return 0;
  const int W = m - 1;
  // One buffer, sized for the first range value, serves all counting times; with an ascending
  // range the later ones need fewer windows.
  std::vector<int> count(std::size_t(spanT / range.GetValue(0) + 10));
  std::vector<double>& tau = out.tau;
  std::vector<double>& af = out.af;
  tau.assign(std::size_t(W), 0), af.assign(std::size_t(W), 0);
  for (int w = 0; w < W; ++w) {
    if (control) {
      // A requested stop leaves by exception. AllanFactor has not touched its table at this point.
      control->SetProgress(w, W);
      control->ThrowIfStopped();
    }
    // The counting time is the midpoint of two neighbouring range values, so 1, 2, 4 give the
    // times 1.5 and 3.
    tau[w] = 0.5 * (range.GetValue(w) + range.GetValue(w + 1));
    std::fill(count.begin(), count.end(), 0);
    // As the times ascend, K ends as the window of the last event. That window is only partly
    // covered, so the sums use windows 0 to K - 1: a span of 10 with tau 3 uses three windows.
    int K = 0;
    for (double ti : held) {
      const std::size_t k = std::size_t((ti - origin) / tau[w]);
      if (k < count.size()) ++count[k], K = int(k);
    }
    if (K < 2) continue;  // one difference needs two whole windows
    double sum = 0;
    for (int k = 0; k < K; ++k) sum += count[k];
    const double mN = sum / K;
    // The mean difference is removed before squaring, so a steady rise or fall of the counts does
    // not add to the variance.
    double md = 0;
    for (int k = 0; k + 1 < K; ++k) md += count[k + 1] - count[k];
    md /= (K - 1);
    double var = 0;
    for (int k = 0; k + 1 < K; ++k) {
      const double d = count[k + 1] - count[k] - md;
      var += d * d;
    }
    var /= (K - 1);
    // Independent Poisson counts give about 1, since the difference of two has twice the variance
    // of one. Counts 2, 4, 2, 4 give a variance of 3.56 and a mean of 3, hence 0.59.
    af[w] = mN > 0 ? var / (2 * mN) : 0;
  }
  double* p = out.p;
  // The search starts from the range value a quarter of the way along as t0 and from the exponent
  // 0.33.
  p[0] = range.GetValue(m / 4), p[1] = 0.33, p[2] = 0, p[3] = 0;
  const double fitVar = QZ_Stati::FitAllanFactor(tau.data(), af.data(), W, p);
  // A positive t0 is required because the fitted curve raises tau / t0 to a real power.
  out.fitted = fitVar >= 0 && std::isfinite(p[0]) && std::isfinite(p[1]) && p[0] > 0;
  out.first = range.GetValue(0), out.last = range.GetValue(m - 1);
  return 1;
}

int QZ_Fract_1D::AllanFactorTable(const AllanValues& a, QZ_MultiVarObj* table) {
  lastFitOk = false;
  const int W = int(a.tau.size());
  // lastFitOk is already false here, so a failed allocation cannot leave the flag of an earlier
  // fit standing.
  if (!table || W < 1 || !table->Allocate(4, W) || table->GetRowCapacity() < W) return 0;
  lastFitOk = a.fitted;
  const double* p = a.p;
  double** c = table->GetColumns();
  QZ_Var1D* v = table->GetVariables();
  for (int w = 0; w < W; ++w) {
    c[0][w] = a.tau[w], c[1][w] = a.af[w];
    c[2][w] = lastFitOk ? 1 + std::pow(a.tau[w] / p[0], p[1]) : 0;
  }
  v[0].Set(W, a.first, a.last, "t", unit.c_str(), 1);
  v[0].logMode = 1;
  v[1].Set(W, 0.1, 10, "AF", " ", 2);
  v[1].logMode = 1, v[1].plotStyle = 3;
  v[2].Set(W, 0.1, 10, "AF:fit", " ", lastFitOk ? 2 : 0);
  v[2].logMode = 1;
  table->columnCount = 3;
  table->dataRowCount = W;
  table->header[0] = "Allan factor of interevent-time";
  char buf[200];
  if (lastFitOk)
    std::snprintf(buf, sizeof buf, "AF=1+(t/%f)^(%f), SE(t0)=%f, SE(H)=%f", p[0], p[1], p[2] / 2,
                  p[3] / 2);
  else
    std::snprintf(buf, sizeof buf, "AF=1+(t/t0)^H: the fit failed");
  table->header[1] = buf;
  table->headerCount = 2;
  return 1;
}

// Adds to counts without clearing them, which lets the simulation pile 100 catalogues into one
// histogram. The edges must ascend and counts must have one element per bin.
void QZ_Fract_1D::CountIntervals(const double* t, int n, const std::vector<double>& e,
                                 std::vector<double>& counts) {
  const int B = int(e.size()) - 1;
  for (int i = 0; i + 1 < n; ++i) {
    const double d = t[i + 1] - t[i];
    // After this test the search below is sure to find an edge. With edges 0, 1, 10 an interval of
    // 0 is dropped, 1 goes to bin 0 and 10 to bin 1.
    if (!(d > e[0]) || d > e[std::size_t(B)]) continue;
    // The first edge at or above the interval closes its bin.
    const auto it = std::lower_bound(e.begin() + 1, e.end(), d);
    counts[std::size_t(it - e.begin() - 1)] += 1;
  }
}

// Writes the bin centres, the rescaled times and the density into the caller's arrays, which need
// one element per bin, and returns the moments of the rescaled time. It reads t[n - 1], so n must
// be at least 1.
QZ_Fract_1D::Moments QZ_Fract_1D::InterEventHistogram(const double* t, int n,
                                                      const std::vector<double>& e, double* centre,
                                                      double* u, double* p) {
  Moments out;
  const int B = int(e.size()) - 1;
  const double span = t[n - 1] - t[0];
  std::vector<double> cnt(std::size_t(B), 0.0);
  CountIntervals(t, n, e, cnt);
  for (double c : cnt) out.S += int(c);
  double mean = 0, second = 0;
  for (int k = 0; k < B; ++k) {
    centre[k] = 0.5 * (e[k] + e[k + 1]);
    // The rescaled time is the interval in units of span / n: with 100 events over a span of 50,
    // an interval of 0.5 becomes 1.
    u[k] = span > 0 ? centre[k] * n / span : 0;
    const double width = e[k + 1] - e[k];
    // S holds only the intervals inside the edges, so the density integrates to 1 over the edges,
    // not over all intervals.
    p[k] = out.S > 0 && width > 0 ? cnt[k] / (width * out.S) : 0;
    mean += width * p[k] * u[k];
    second += width * p[k] * u[k] * u[k];
  }
  out.mean = mean;
  out.variance = second - mean * mean;
  // When the intervals share one bin there is no spread to derive a law from, and beta, gamma and
  // C keep their defaults.
  if (out.mean > 0 && out.variance > 0) {
    // Moment estimates of a Gamma law, whose mean is gamma*beta and variance gamma*beta^2: mean 1
    // and variance 2 give beta 2 and gamma 0.5.
    out.beta = out.variance / out.mean;
    out.gamma = out.mean / out.beta;
    // The normalisation: the mean ratio of the density to the law's shape
    // over the bins holding events.
    double sum = 0;
    int used = 0;
    for (int k = 0; k < B; ++k) {
      const double shape = std::pow(u[k], out.gamma - 1) * std::exp(-u[k] / out.beta);
      if (p[k] > 0 && shape > 0 && std::isfinite(shape)) sum += p[k] / shape, ++used;
    }
    out.C = used ? sum / used : 0;
  }
  return out;
}

// Unlike AllanFactor this works on the arrays passed in. The histogram comes first, since its
// moments supply both the first Gamma curve and the starting amplitude of the least-squares fit.
int QZ_Fract_1D::InterEventTimePdf(const double* t, const double* mag, int n, QZ_MultiVarObj* table,
                                   const char* rangeText, const QZ_SelfExcite* etas) {
  lastFitOk = false;
  if (!table || !t || !mag || n < 2 || !rangeText || !FractIeOrdered(t, n)) return 0;
  const QZ_Range range(rangeText, kFractIeMaxRange);
  const int m = range.count;
  if (m < 2) return 0;
  std::vector<double> e(range.values.begin(), range.values.begin() + m);
  // Edges must rise strictly: the widths are divisors and the bin search is binary.
  for (int k = 1; k < m; ++k)
    if (!(e[k] > e[k - 1])) return 0;
  const int B = m - 1;
  if (!table->Allocate(8, B) || table->GetRowCapacity() < B) return 0;
  double** c = table->GetColumns();
  QZ_Var1D* v = table->GetVariables();
  const Moments mo = InterEventHistogram(t, n, e, c[0], c[1], c[2]);
  double p[6] = {mo.C, 0.33, 1.58, 0, 0, 0};
  const double var = QZ_Stati::FitGammaLaw(c[1], c[2], B, p);
  lastFitOk = var >= 0 && std::isfinite(p[0]) && std::isfinite(p[1]) && p[2] > 0;
  for (int k = 0; k < B; ++k) {
    const double uk = c[1][k];
    c[3][k] = mo.gamma > 0 ? mo.C * std::pow(uk, mo.gamma - 1) * std::exp(-uk / mo.beta) : 0;
    // The exponent is written the other way round than in the moment law: p[1] = 0.33 here
    // corresponds to gamma = 0.67 there.
    c[4][k] = lastFitOk ? p[0] * std::pow(uk, -p[1]) * std::exp(-uk / p[2]) : 0;
    c[5][k] = 0;
  }
  // The mean of 100 simulated catalogues of the same magnitudes.
  QZ_ETASPar rec;
  if (etas) rec = etas->rec;
  const bool simulate = etas && rec.p0 > 0;
  if (simulate) {
    std::vector<double> st(static_cast<std::size_t>(n)), sm(static_cast<std::size_t>(n)),
        cnt(static_cast<std::size_t>(B), 0.0);
    // Made once, outside the loop, so that the runs draw on one continuing random sequence.
    EtasRandom rng(EtasRunSeed(rec, std::uint64_t(n)));
    for (int s = 0; s < 100; ++s) {
      if (control) {
        control->SetProgress(s, 100);
        control->ThrowIfStopped();
      }
      sm.assign(mag, mag + n);  // the simulation makes them relative to Mc
      const int got = SimulateEtasTimes(st.data(), sm.data(), n, rec, 0, rng, control);
      // A run may yield fewer than n events, so got and not n bounds the intervals; fewer than two
      // events have none.
      if (got >= 2) CountIntervals(st.data(), got, e, cnt);
    }
    double S = 0;
    // Dividing by 100 gives mean counts per catalogue. S is summed from the divided values, so the
    // factor cancels in the density.
    for (double& x : cnt) x /= 100, S += x;
    for (int k = 0; k < B; ++k) c[5][k] = S > 0 ? cnt[k] / ((e[k + 1] - e[k]) * S) : 0;
  }
  // The axis top comes from the first bin: the moment law if positive there, else the measured
  // density, else 1. The bottom lies five decades lower, above zero as a log axis needs.
  const double first = c[3][0] > 0 ? c[3][0] : (c[2][0] > 0 ? c[2][0] : 1.0);
  const double vmax = QZ_Math::CeilOneDigit(first), vmin = 1e-5 * vmax;
  v[0].Set(B, e[0], e[std::size_t(B)], "t", unit.c_str(), 1);
  v[1].Set(B, c[1][0], c[1][B - 1], "t~", " ", 0);
  v[2].Set(B, vmin, vmax, "p(t)", " ", 2);
  v[3].Set(B, vmin, vmax, "p(t)|Gama_sta", " ", mo.gamma > 0 ? 2 : 0);
  v[4].Set(B, vmin, vmax, "p(t)|Gama_lsq", " ", lastFitOk ? 2 : 0);
  v[5].Set(B, vmin, vmax, "p(t)|ETAS", " ", simulate ? 2 : 0);
  for (int k = 0; k < 6; ++k) v[k].logMode = 1;
  table->columnCount = 6;
  table->dataRowCount = B;
  char buf[240];
  std::snprintf(buf, sizeof buf, "Probability density vs interevent-time: E{t}=%.4f, Var{t}=%.4f",
                mo.mean, mo.variance);
  table->header[0] = buf;
  std::snprintf(buf, sizeof buf, "Gama function (theoritic): p(t)=%.4f*t^(%.4f-1)*exp(-t/%.4f)",
                mo.C, mo.gamma, mo.beta);
  table->header[1] = buf;
  if (lastFitOk)
    std::snprintf(buf, sizeof buf, "Gama function (LSQ fit.):  p(t)=%.4f*t^(-%.4f)*exp(-t/%.4f)",
                  p[0], p[1], p[2]);
  else
    std::snprintf(buf, sizeof buf, "Gama function (LSQ fit.): the fit failed");
  table->header[2] = buf;
  if (simulate)
    std::snprintf(buf, sizeof buf,
                  "ETAS (%d simulations): Ramda_0:=%.4f, K=%.4f, Alf=%.4f, c:=%.4f, p=%.4f", 100,
                  rec.p0, rec.K0, rec.alfa, rec.c, rec.p);
  else
    std::snprintf(buf, sizeof buf, "ETAS: no model fitted (background rate 0), not simulated");
  table->header[3] = buf;
  table->headerCount = 4;
  return 1;
}
