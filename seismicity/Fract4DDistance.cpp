// Aftershock-distance statistics on the pair table of the space-time
// correlation: the distance distribution of the followers of main events
// within a delay against randomised times (with a Gamma-law fit), and the
// mean main-event-to-follower distance by delay, in total and split by the
// temporal ETAS model's probabilities of being triggered.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "numerics/Rand.h"
#include "platform/StrFormat.h"
#include "seismicity/Etas.h"
#include "seismicity/Fract4D.h"
#include "seismicity/Stati.h"

namespace {
constexpr int kFract4DMaxRange = 500;

// The values of a range text; fewer than two make no bins.
std::vector<double> Fract4DRangeValues(const char* text) {
  // Null text gives no values, so the callers see too few edges or delays and return 0 before they
  // touch their table.
  if (!text) return {};
  QZ_Range r(text, kFract4DMaxRange);
  // The count is clamped between 0 and the size of the value array, so neither a negative nor an
  // overlarge count copies past its end.
  std::vector<double> v(
      r.values.begin(),
      r.values.begin() + std::min<std::size_t>(std::size_t(std::max(r.count, 0)), r.values.size()));
  return v;
}

// Bin k - 1 of the first edge k >= 1 the distance lies below (strict) or at
// most at (closed); -1 outside the edges.
int Fract4DBinBelow(const std::vector<double>& e, double d) {
  // The edges must ascend for the binary search. Bins are closed below and open above: with edges
  // 0, 10, 20 a distance of 10 lands in bin 1, while 20 finds no higher edge and gives -1.
  const auto at = std::upper_bound(e.begin(), e.end(), d);
  const std::ptrdiff_t k = at - e.begin();
  return k >= 1 && k < std::ptrdiff_t(e.size()) ? int(k - 1) : -1;
}
int Fract4DBinAtMost(const std::vector<double>& e, double d) {
  // Here the bins are open below and closed above: with edges 0, 10, 20 a distance of 10 lands in
  // bin 0, 20 in bin 1, and 0 gives -1.
  const auto at = std::lower_bound(e.begin(), e.end(), d);
  const std::ptrdiff_t k = at - e.begin();
  return k >= 1 && k < std::ptrdiff_t(e.size()) ? int(k - 1) : -1;
}

std::string Fract4DMainText(int sign, float mag) {
  if (sign > 0) return platform::StrFormat("Main events: M>=%.1f", mag);
  if (sign < 0) return platform::StrFormat("Main events: M<=%.1f", mag);
  return "Main events: all";
}
}  // namespace

// Counts pairs into nO and nR, turns both into densities per unit of distance and fits the law to
// nO alone. The input tests come before Allocate, so a call they reject leaves the table as it
// was.
int QZ_Fract_4D::DistanceDistribution(QZ_MultiVarObj* table, float maxDelay,
                                      const char* distanceRangeText, int nRandom) {
  const std::vector<double> e = Fract4DRangeValues(distanceRangeText);
  const int m = int(e.size()), B = m - 1;
  if (!table || !HasPairTable() || n < 2 || B < 1) return 0;
  if (!table->Allocate(5, B + 2) || table->rowCapacity < B) return 0;
  std::vector<double> nO(static_cast<std::size_t>(B), 0.0), nR(static_cast<std::size_t>(B), 0.0);
  // Observed: the followers of each main event up to the first one later
  // than maxDelay.
  for (int i = 0; i < n; ++i) {
    if (!PassesMain(i)) continue;
    // Stopping at the first long delay relies on events in time order, where the delay from i
    // grows with j; the rest of the row then needs no look.
    for (int j = i + 1; j < n && Pair(i, j) <= maxDelay; ++j) {
      // The distance sits below the diagonal of the pair table, hence the swapped indices.
      const double d = Pair(j, i);
      if (!PassesOther(j) || d < e[0]) continue;
      const int b = Fract4DBinBelow(e, d);
      if (b >= 0) nO[std::size_t(b)] += 1;
    }
  }
  // Randomised: the same counts for uniform times over the catalogue's span.
  const int runs = std::max(nRandom, 0);
  if (runs > 0) {
    QZ_Rand_Uni uniform(t[0], t[n - 1]);
    // Only the times are redrawn. Positions and magnitudes stay with their event index, so the
    // distances of the pair table and both filters still hold in each run.
    std::vector<double> rt(static_cast<std::size_t>(n));
    for (int run = 0; run < runs; ++run) {
      uniform.Generate(rt.data(), n);
      const double* r = rt.data();
#pragma omp parallel if (n >= 512)
      {
        // Each thread counts into its own histogram, so the loop needs no locking. Rows failing
        // the main filter end at once, which makes the work uneven and is why rows are handed out
        // in small chunks.
        std::vector<double> h(static_cast<std::size_t>(B), 0.0);
#pragma omp for schedule(dynamic, 16) nowait
        for (int i = 0; i < n; ++i) {
          if (!PassesMain(i)) continue;
          // Random times do not follow the index order, so the whole row is scanned and the
          // follower is found by comparing times. A pair with equal times counts in both
          // directions.
          for (int j = 0; j < n; ++j) {
            if (j == i || !PassesOther(j) || r[j] < r[i] || r[j] - r[i] > maxDelay) continue;
            // The larger index must come first to read a distance; the other order would give the
            // observed delay.
            const double d = j < i ? Pair(i, j) : Pair(j, i);
            const int b = j < i ? (d < e[0] ? -1 : Fract4DBinBelow(e, d))
                                : (d <= e[0] ? -1 : Fract4DBinAtMost(e, d));
            if (b >= 0) h[std::size_t(b)] += 1;
          }
        }
#pragma omp critical(fract4d_random)
        // The merge needs the lock because nR is shared. The counts are whole numbers held in
        // doubles, so the order in which threads arrive does not change the sum.
        for (int b = 0; b < B; ++b) nR[std::size_t(b)] += h[std::size_t(b)];
      }
    }
  }
  std::vector<double> c(static_cast<std::size_t>(B)), w(static_cast<std::size_t>(B)),
      diff(static_cast<std::size_t>(B)), fit(static_cast<std::size_t>(B));
  double sO = 0, sOc = 0, sD = 0, sDc = 0, top = 0;
  for (int k = 0; k < B; ++k) {
    const std::size_t s = std::size_t(k);
    // From here nO and nR are densities: 20 followers in a bin 5 wide become 4 per unit. A bin of
    // zero width gets 0 instead of a division by zero.
    w[s] = e[s + 1] - e[s];
    c[s] = (e[s] + e[s + 1]) / 2;
    nO[s] = w[s] != 0 ? nO[s] / w[s] : 0.0;
    // nR is also averaged over the runs, which puts it on the scale of the single observed
    // catalogue: 300 counts from 100 runs in a bin 3 wide give 1.
    nR[s] = w[s] != 0 && runs > 0 ? nR[s] / (runs * w[s]) : 0.0;
    diff[s] = nO[s] - nR[s];
    // Width times density is the count again, so the means weight bin centres by events: 4 events
    // in 0..10 and 12 in 10..20 give (4*5 + 12*15)/16 = 12.5.
    sO += w[s] * nO[s], sOc += w[s] * nO[s] * c[s];
    sD += w[s] * diff[s], sDc += w[s] * diff[s] * c[s];
    top = std::max(top, nO[s]);
  }
  // The excess can be negative in some bins, so meanD is not bound to lie between the first and
  // the last edge.
  const double meanR = sO != 0 ? sOc / sO : 0.0, meanD = sD != 0 ? sDc / sD : 0.0;
  // Starting values of the fit: the highest observed density as amplitude, exponent 0.15, and a
  // fifth of the last edge as the decay distance. The fit works on p in place.
  double p[6] = {top, 0.15, 0.2 * e.back(), 0, 0, 0};
  QZ_Stati::FitGammaLaw(c.data(), nO.data(), B, p);
  for (int k = 0; k < B; ++k)
    fit[std::size_t(k)] =
        p[0] * std::pow(c[std::size_t(k)], -p[1]) * std::exp(-c[std::size_t(k)] / p[2]);
  double* cols[] = {c.data(), nO.data(), nR.data(), diff.data(), fit.data()};
  double** out = table->GetColumns();
  for (int col = 0; col < 5; ++col) std::copy(cols[col], cols[col] + B, out[col]);
  table->columnCount = 5;
  table->dataRowCount = B;
  // One upper limit, taken from the observed densities, serves the four series so that they share
  // a scale.
  const double hi = QZ_Math::CeilOneDigit(top);
  table->vars[0].Set(B, 0, c.back(), "Distance", distanceUnit.empty() ? " " : distanceUnit.c_str(),
                     1);
  const char* names[] = {"n_O", "n_R", "n_O-R", "n_F"};
  for (int col = 1; col < 5; ++col)
    table->vars[std::size_t(col)].Set(B, 0, hi, names[col - 1], " ", 2);
  std::string first = Fract4DMainText(mainSign, mainMag);
  table->header[0] = first + platform::StrFormat(", Time_delay=%.0f", double(maxDelay));
  table->header[1] = platform::StrFormat("Mean distance: <r>=%f, <r>-<r_rnd>=%f", meanR, meanD);
  // The exponent is stored with its sign reversed, as in the law r^-b, and is negated for the
  // text: p[1] = 0.15 prints as r^(-0.150000).
  table->header[2] = platform::StrFormat("Fitting: p(r)=%f r^(%f)exp(-r/%f)", p[0], -p[1], p[2]);
  table->header[3] = "n: number of events, O/R/: observed/randomized/Fitting results ";
  table->headerCount = 4;
  return 1;
}

namespace {
// The width-weighted mean bin centre of a histogram (0 when it is empty).
double Fract4DMeanCentre(const std::vector<double>& h, const std::vector<double>& e) {
  // The count is multiplied by the bin width, so wide bins weigh more than their events alone:
  // edges 0, 10, 30 with one event in each bin give (10*5 + 20*20)/30 = 15, not 12.5.
  double s = 0, sc = 0;
  for (std::size_t k = 0; k + 1 < e.size() && k < h.size(); ++k) {
    const double w = e[k + 1] - e[k];
    s += h[k] * w;
    sc += h[k] * w * (e[k] + e[k + 1]) / 2;
  }
  return s != 0 ? sc / s : 0.0;
}
}  // namespace

int QZ_Fract_4D::MeanDistanceByDelay(QZ_MultiVarObj* table, const char* delayRangeText,
                                     const char* distanceRangeText) {
  return MeanDistances(table, delayRangeText, distanceRangeText, nullptr);
}

int QZ_Fract_4D::MeanDistanceByDelayDeclustered(QZ_MultiVarObj* table, const char* delayRangeText,
                                                const char* distanceRangeText,
                                                const QZ_SelfExcite& model) {
  return MeanDistances(table, delayRangeText, distanceRangeText, &model);
}

int QZ_Fract_4D::MeanDistances(QZ_MultiVarObj* table, const char* delayRangeText,
                               const char* distanceRangeText, const QZ_SelfExcite* model) {
  const std::vector<double> delays = Fract4DRangeValues(delayRangeText);
  const std::vector<double> e = Fract4DRangeValues(distanceRangeText);
  // There is one row fewer than delay values, the last value making no row: delays 1, 10, 100 give
  // rows for 1 and 10.
  const int W = int(delays.size()) - 1, m = int(e.size());
  if (!table || !HasPairTable() || n < 2 || W < 1 || m < 2) return 0;
  // The probabilities that event j was triggered by event i (i < j), at
  // P[i][j] of the model's table.
  std::unique_ptr<float[]> store;
  std::vector<float*> P;
  if (model) {
    // The nothrow form turns a lack of memory into a plain 0, still before the table is allocated.
    store.reset(new (std::nothrow) float[std::size_t(n) * std::size_t(n)]);
    if (!store) return 0;
    P.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) P[std::size_t(i)] = store.get() + std::size_t(i) * std::size_t(n);
    // Memory from new float[] starts undefined; after the fill, an element that the matrix call
    // does not write counts as probability 0.
    std::fill(store.get(), store.get() + std::size_t(n) * std::size_t(n), 0.0f);
    std::vector<double> above(static_cast<std::size_t>(n), 0.0);
    // The model takes magnitudes relative to its Mc. Without magnitudes each event is treated as
    // lying exactly at Mc.
    for (int i = 0; i < n; ++i) above[std::size_t(i)] = mag ? mag[i] - model->rec.Mc : 0.0;
    std::vector<float> omg(static_cast<std::size_t>(n));
    ::TriggerProbabilityMatrix(t, above.data(), n, model->rec, omg.data(), P.data());
  }
  const int columns = model ? 4 : 2;
  if (!table->Allocate(columns, W + 2) || table->rowCapacity < W) return 0;
  double** out = table->GetColumns();
  const int bins = m - 1;
  for (int w = 0; w < W; ++w) {
    // Rows are cumulative: each limit recounts the pairs from delay 0 up, so a pair 5 apart enters
    // the rows for 10 and 100 alike.
    const double limit = delays[std::size_t(w)];
    std::vector<double> tot(static_cast<std::size_t>(bins), 0.0),
        bare(static_cast<std::size_t>(bins), 0.0), bg(static_cast<std::size_t>(bins), 0.0);
    for (int i = 0; i < n; ++i) {
      if (!PassesMain(i)) continue;
      for (int j = i + 1; j < n; ++j) {
        // A long delay skips the pair but does not end the row, so this count does not depend on
        // the events being in time order.
        if (!PassesOther(j) || Pair(i, j) > limit) continue;
        // The first edge not below the distance; below e_0 the first bin.
        const double d = Pair(j, i);
        const auto at = std::lower_bound(e.begin(), e.end(), d);
        std::ptrdiff_t k = at - e.begin();
        // With edges 1, 10, 100 a distance of 150 gives k = 3 and is dropped, while 0.5 gives k =
        // 0 and is raised to 1, the first bin.
        if (k >= m) continue;
        k = std::max<std::ptrdiff_t>(k, 1);
        tot[std::size_t(k - 1)] += 1;
        if (model) {
          // A pair is split as p and 1 - p, so in each bin bare and bg add up to tot, apart from
          // rounding.
          const double p = P[std::size_t(i)][j];
          bare[std::size_t(k - 1)] += p;
          bg[std::size_t(k - 1)] += 1 - p;
        }
      }
    }
    out[0][w] = limit;
    out[1][w] = Fract4DMeanCentre(tot, e);
    if (model) {
      out[2][w] = Fract4DMeanCentre(bare, e);
      out[3][w] = Fract4DMeanCentre(bg, e);
    }
  }
  table->columnCount = columns;
  table->dataRowCount = W;
  const char* du = distanceUnit.empty() ? " " : distanceUnit.c_str();
  table->vars[0].Set(W, delays.front(), delays[std::size_t(W - 1)], "Delay",
                     timeUnit.empty() ? " " : timeUnit.c_str(), 1);
  table->vars[0].logMode = 1;
  const char* names[] = {"<r>_Tot", "<r>_Bare", "<r>_BG"};
  for (int col = 1; col < columns; ++col) {
    double lo = 1e30, hi = -1e30;
    for (int w = 0; w < W; ++w) lo = std::min(lo, out[col][w]), hi = std::max(hi, out[col][w]);
    // A constant series, for instance a single row or only empty histograms, would give an axis of
    // no length; it gets the length 1.
    if (!(hi > lo)) hi = lo + 1;
    table->vars[std::size_t(col)].Set(W, lo, hi, names[col - 1], du, 2);
    table->vars[std::size_t(col)].logMode = 1;
    table->vars[std::size_t(col)].plotStyle = model ? 3 : 1;
  }
  table->header[0] = Fract4DMainText(mainSign >= 1 ? 1 : mainSign, mainMag);
  table->header[1] =
      "Mean mainshock-aftershock distance of total, bare, and background aftershock sequences.";
  table->headerCount = 2;
  return 1;
}
