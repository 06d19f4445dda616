/*
 * Bins a catalogue's magnitudes on a fixed grid and estimates the Gutenberg-Richter law from them
 * in two ways: by maximum likelihood on the magnitudes themselves and by a straight line through
 * the log cumulative counts. Compute fills the tables of logarithms, which the choice of the fit
 * bins and the nonextensive fit then read, so it has to run before them. A log value of -2 marks
 * an empty bin, and the tests against -1 rely on that. The estimates of the completeness magnitude
 * build their own histogram from the data.
 */
#include "seismicity/MFdist.h"

#include <algorithm>
#include <cmath>

#include "core/ColumnFit.h"
#include "core/MathUtil.h"
#include "seismicity/Stati.h"

QZ_MFdist::QZ_MFdist()
    : magnitudes(kBins, 0.0f), logCumulative(kBins, -2.0f), logCounts(kBins, -2.0f) {}
QZ_MFdist::~QZ_MFdist() = default;

QZ_MFdist::BValue QZ_MFdist::MaxLikelihoodB(const double* m, int n, double mc, double dm) {
  BValue r;
  // Magnitudes rounded to dm reach half a bin below mc, so the cut lies there: mc 3.0 and dm 0.1
  // keep 2.95 and up. The tiny extra margin absorbs rounding.
  const double cut = mc - dm / 2 - 1e-9;
  double sum = 0;
  int k = 0;
  for (int i = 0; i < n; ++i)
    if (m[i] >= cut) {
      sum += m[i];
      ++k;
    }
  if (k < 2) return r;
  const double mean = sum / k;
  const double denom = mean - (mc - dm / 2);
  // Possible when the selected magnitudes all lie at the cut; b would be infinite or negative.
  if (denom <= 0) return r;
  double var = 0;
  for (int i = 0; i < n; ++i)
    if (m[i] >= cut) var += (m[i] - mean) * (m[i] - mean);
  var /= double(k) * (k - 1);  // variance of the mean
  r.n = k;
  r.meanM = mean;
  // A mean of 3.45 with mc 3.0 and dm 0.1 gives 0.4343 / 0.5 = 0.87.
  r.b = std::log10(std::exp(1.0)) / denom;
  // Chosen so that a - b*mc is the logarithm of the number of events used.
  r.a = std::log10(double(k)) + r.b * mc;
  r.sigmaB = 2.30 * r.b * r.b * std::sqrt(var);  // Shi and Bolt
  return r;
}

double QZ_MFdist::McMaxCurvature(const double* m, int n, double dm) {
  if (n <= 0 || dm <= 0) return 0;
  double lo = *std::min_element(m, m + n), hi = *std::max_element(m, m + n);
  const int nb = std::min(100000, int((hi - lo) / dm + 1.5));
  std::vector<int> c(std::max(nb, 1), 0);
  for (int i = 0; i < n; ++i) {
    // Bins are centred on lo + k*dm: with lo 1.0 and dm 0.1 a magnitude of 1.26 goes to bin 3,
    // centre 1.3.
    int k = int(std::floor((m[i] - lo) / dm + 0.5));
    if (k >= 0 && k < nb) ++c[k];
  }
  // On a tie the lowest of the fullest bins wins, as max_element returns the first.
  int best = int(std::max_element(c.begin(), c.end()) - c.begin());
  return lo + best * dm;
}

double QZ_MFdist::McGoodnessOfFit(const double* m, int n, double dm, double level) {
  const double maxc = McMaxCurvature(m, n, dm);
  if (n <= 0 || dm <= 0) return maxc;
  double lo = *std::min_element(m, m + n), hi = *std::max_element(m, m + n);
  const int nb = std::min(100000, int((hi - lo) / dm + 1.5));
  std::vector<double> c(std::max(nb, 1), 0.0);
  for (int i = 0; i < n; ++i) {
    int k = int(std::floor((m[i] - lo) / dm + 0.5));
    if (k >= 0 && k < nb) c[k] += 1;
  }
  // Cut-offs from 1.5 units below the maximum curvature upwards; the first
  // whose residual R = 100 - 100 sum|B-S|/sum B reaches the level.
  for (double mc = std::max(lo, maxc - 1.5); mc <= hi - 5 * dm; mc += dm) {
    BValue bv = MaxLikelihoodB(m, n, mc, dm);
    // A cut-off with fewer than 50 events or no valid b is passed over, not taken as a failure of
    // the search.
    if (bv.n < 50 || bv.b <= 0) continue;
    const int k0 = int(std::floor((mc - lo) / dm + 0.5));
    double diff = 0, tot = 0;
    for (int k = k0; k < nb; ++k) {
      const double mk = lo + k * dm;
      // Expected events in the bin [mk - dm/2, mk + dm/2) of the fitted law.
      const double e =
          bv.n * (std::pow(10.0, -bv.b * (mk - mc)) - std::pow(10.0, -bv.b * (mk + dm - mc)));
      diff += std::fabs(c[k] - e);
      tot += c[k];
    }
    if (tot <= 0) continue;
    if (100.0 - 100.0 * diff / tot >= level) return mc;
  }
  // No cut-off reached the level, so the maximum curvature value stands.
  return maxc;
}

int QZ_MFdist::Compute(const double* mags, int count) {
  n = count;
  std::vector<double> cnt(kBins, 0.0), cum(kBins, 0.0);
  for (int i = 0; i < count; ++i) {
    const double m = mags[i];
    const int k = int(std::floor((m - M0) / dM + 0.5));
    if (k >= 0 && k < kBins)
      cnt[k] += 1;
    else if (k >= kBins)
      cum[kBins - 1] += 1;  // above the grid: in every cumulative count
  }
  // N(>= bin): sums from the top bin down.
  double above = 0;
  // Going down from the top makes each sum include the events above the grid, which were put in
  // the last element of cum.
  for (int j = kBins - 1; j >= 0; --j) {
    above += cnt[j] + cum[j];
    cum[j] = above;
  }
  // The likelihood takes only the events at or above Mc (binned with dM).
  BValue bv = MaxLikelihoodB(mags, count, Mc, dM);
  nML = bv.n;
  bML = bv.b;
  aML = bv.a;
  seML = bv.sigmaB;
  for (int i = 0; i < kBins; ++i) {
    logCounts[i] = cnt[i] >= 1 ? float(std::log10(cnt[i])) : -2.0f;
    logCumulative[i] = cum[i] >= 1 ? float(std::log10(cum[i])) : -2.0f;
    magnitudes[i] = M0 + i * dM;
  }
  // The choice of bins reads the magnitude and cumulative tables, so it must follow the loop that
  // fills them.
  const int e = FitFirstBin();
  const int t = FitLastBin();
  const int nf = (e >= 0 && t >= e) ? t - e + 1 : 0;
  // At least four bins are needed. On 0 the tables and likelihood values are already new, while
  // fit and nFit keep their earlier contents.
  if (nf <= 3) return 0;
  double a0, b0, sa, sb, r2, chi2, qq;
  QZ_Stati::FitStraightLineF(&magnitudes[e], &logCumulative[e], nf, nullptr, &a0, &b0, &sa, &sb,
                             &r2, &chi2, &qq);
  // The line has a falling slope; its sign is turned so that b is positive.
  fit = {a0, -b0, sa, sb, r2, chi2, qq};
  nFit = n;
  return 1;
}

namespace {
// Residuals of the nonextensive fits over the fit buffers: y - model(x).
void NonextensiveResidualR3(int m, int, const float* p, float* r) {
  const auto& x = QZ_FitKit::BufferX();
  const auto& y = QZ_FitKit::BufferY();
  for (int i = 0; i < m; ++i) r[i] = y[i] - QZ_Math::NonextensiveLogNR3(p[0], p[1], x[i]);
}
void NonextensiveResidualR(int m, int, const float* p, float* r) {
  const auto& x = QZ_FitKit::BufferX();
  const auto& y = QZ_FitKit::BufferY();
  for (int i = 0; i < m; ++i) r[i] = y[i] - QZ_Math::NonextensiveLogNR(p[0], p[1], x[i]);
}
}  // namespace

// Returns 1 on each path; alpha and q change only when the fit passes its checks.
int QZ_MFdist::FitNonextensive(float& alpha, float& q, float m1, float m2, int model) {
  if (!(alpha > 0) || !std::isfinite(q)) return 1;
  int s = 0;
  while (s < kBins && !(magnitudes[s] > m1)) ++s;
  std::vector<double> x, y;
  for (int i = s; i < kBins && logCumulative[i] >= -1 && magnitudes[i] <= m2; ++i) {
    x.push_back(magnitudes[i]);
    // Values are taken relative to the first bin used, so the curve starts at 0 whatever the
    // number of events.
    y.push_back(logCumulative[i] - logCumulative[s]);
  }
  if (x.size() < 3) return 1;
  // Fitting the logarithm of alpha keeps alpha positive during the search.
  double p[4] = {std::log10(double(alpha)), double(q), 0, 0};
  const double var =
      QZ_FitKit::FitNonlinear(x.data(), y.data(), int(x.size()),
                              model ? NonextensiveResidualR : NonextensiveResidualR3, p, 2);
  // The bound of 30 on the exponent keeps alpha within the range of a float.
  if (var >= 0 && std::isfinite(p[0]) && std::isfinite(p[1]) && std::fabs(p[0]) < 30) {
    alpha = float(std::pow(10.0, p[0]));
    q = float(p[1]);
  }
  return 1;
}

int QZ_MFdist::FitFirstBin() const {
  const int e = int(std::floor((Mc - M0) / dM + 0.5));
  return (e >= 0 && e < kBins) ? e : -1;
}

int QZ_MFdist::FitLastBin() const {
  const int e = FitFirstBin();
  if (e < 0) return -1;
  int i = e;
  while (i < kBins && magnitudes[i] <= Mtr + 1e-6f && logCumulative[i] >= -1) ++i;
  // If the first bin already fails, this is one less than it, which Compute treats as no bins.
  return i - 1;
}
