// Onset picking by autoregressive models and Akaike's information
// criterion: the order of the noise model by least AIC, the split of a
// series into two parts of least AIC of the prediction errors, and the
// refinement on a short window by one forward model and by a forward model
// of the noise with a backward model of the signal.
#include <algorithm>
#include <cmath>
#include <vector>

#include "numerics/AR.h"

namespace {

// Upper limit of the fitted order, also used by PickRefine to demand enough samples between its
// two end segments.
constexpr int kArPickMaxOrder = 10;

double ArPickLog(double v) { return std::log(std::max(v, 1e-300)); }

}  // namespace

// Raises a predictor of order s - 1 to order s, so it has to run for s = 1, 2, ... in turn on the
// same a and power.
void QZ_TSanaAR::LevinsonStep(double* a, int s, double* power, const double* r) {
  double num = r[s];
  for (int i = 1; i < s; ++i) num -= a[i] * r[s - i];
  // With no prediction error left, k becomes 0 instead of a division by zero.
  const double k = *power != 0 ? num / *power : 0.0;
  *power = (1 - k * k) * *power;
  // a[j] and a[s - j] each need the other's former value, so the update reads from a copy.
  std::vector<double> old(a, a + s);
  for (int j = 1; j < s; ++j) a[j] = old[size_t(j)] - k * old[size_t(s - j)];
  a[s] = k;
}

void QZ_TSanaAR::CopyCoefficients(const double* from, double* to, int n) {
  for (int i = 0; i <= n; ++i) to[i] = from[i];
}

void QZ_TSanaAR::ResidualVariance(const double* v, int end, const double* a, int order,
                                  double* variance) {
  double sum = 0;
  // Starting at order keeps v[i - j - 1] at or above v[0]: order 2 and end 5 average the errors of
  // v[2], v[3] and v[4].
  for (int i = order; i < end; ++i) {
    double e = v[i];
    for (int j = 0; j < order; ++j) e -= a[j + 1] * v[i - j - 1];
    sum += e * e;
  }
  *variance = end > order ? sum / (end - order) : 0.0;
}

void QZ_TSanaAR::FitOrderByAic(const double* x, int L, double* a, int* order, double* variance) {
  *order = 0;
  *variance = 0;
  // L = 9 allows order 6, L = 100 would give 20 and is cut to 10. L = 4 gives M = 4, which leaves
  // no row to fit, so order stays 0.
  const int M = std::min(kArPickMaxOrder, int(2 * std::sqrt(double(std::max(L, 0)))));
  if (M < 1 || L <= M) return;
  std::vector<double> r(size_t(M) + 1, 0.0), w(size_t(M) + 1, 0.0);
  // Each lag sums over the same j = M+1..L, which also keeps x[j - k] at x[1] or later.
  for (int k = 0; k <= M; ++k)
    for (int j = M + 1; j <= L; ++j) r[size_t(k)] += x[j] * x[j - k];
  if (!(r[0] > 0)) return;
  double power = r[0];
  double best = 0;
  for (int s = 1; s <= M && power > 0; ++s) {
    LevinsonStep(w.data(), s, &power, r.data());
    double sum = 0;
    // The errors cover the same L - M samples for each order; otherwise the AIC values could not
    // be compared.
    for (int i = M + 1; i <= L; ++i) {
      double e = x[i];
      for (int j = 1; j <= s; ++j) e -= w[size_t(j)] * x[i - j];
      sum += e * e;
    }
    const double sigma2 = sum / (L - M);
    const double aic = (L - M) * ArPickLog(sigma2) + 2 * s;
    if (s == 1 || aic < best) {
      best = aic;
      *order = s;
      *variance = sigma2;
      // Writes a[0..M] whatever order wins, so the caller's array needs M + 1 elements.
      for (int j = 0; j <= M; ++j) a[j] = j <= s ? w[size_t(j)] : 0.0;
    }
  }
}

void QZ_TSanaAR::PredictionErrors(const double* x, int N, const double* a, int order, double* e2) {
  for (int i = 0; i <= std::min(order, N); ++i) e2[i] = 0;
  for (int i = order + 1; i <= N; ++i) {
    double e = x[i];
    for (int j = 1; j <= order; ++j) e -= a[j] * x[i - j];
    e2[i] = e * e;
  }
}

double QZ_TSanaAR::PickSnr(const double* e2, int N, int p, int w) {
  // Needs w samples on both sides; with w = 10 the pick lies in 11..N-10. The sample at p counts
  // for neither side.
  if (p <= w || p + w > N) return 0;
  double before = 0, after = 0;
  for (int i = 1; i <= w; ++i) {
    before += e2[p - i];
    after += e2[p + i];
  }
  const double a = std::sqrt(std::fabs(after)), b = std::sqrt(std::fabs(before));
  // Also catches b = 0, so the division below has a nonzero divisor.
  if (a >= 9999 * b) return 9999;
  return a / b;
}

int QZ_TSanaAR::PickOneModel(const double* x, int N, int L, int* pick, double* ratio, double* e2,
                             double* crit) {
  int order = 0;
  double variance = 0;
  FitOrderByAic(x, L, forward, &order, &variance);
  if (order <= 0 || N <= 2 * L) return 1;
  PredictionErrors(x, N, forward, order, e2);
  double S = 0;
  for (int q = L + 1; q <= N - L; ++q) S += e2[q];
  if (!(S > 0)) return 1;
  const double aic0 = (N - L) * ArPickLog(S / (N - L)) - 2;
  // The variance after a split is that of the errors q+1 .. N-L that S
  // summed, and at least ten of them remain: divided by N - q instead, every
  // split near N - L looked best, and a series without an onset was picked
  // there.
  const int E = N - L;
  double s1 = 0, least = 1e10;
  for (int q = L + 1; q <= N; ++q) {
    s1 += e2[q];
    // The no-split level is stored first, so a split that gets no value of its own still has an
    // entry.
    crit[q - L - 1] = aic0;
    if (!(s1 > 0)) continue;
    const double s2 = S - s1;
    if (s2 <= 0 || q > E - 10) break;
    const double aic = (q - L) * ArPickLog(s1 / (q - L)) + (N - q) * ArPickLog(s2 / (E - q));
    crit[q - L - 1] = aic;
    // A rise of more than 20 above the least value ends the search, so a later, deeper minimum is
    // not looked for.
    if (aic > least + 20) break;
    if (aic < least) {
      least = aic;
      *pick = q - 1;
    }
  }
  // On this failure pick may already have been changed; pick and ratio count only when 0 is
  // returned.
  if (!(aic0 > least)) return 1;
  *ratio = PickSnr(e2, N, *pick, 10);
  return 0;
}

QZ_TSanaAR::RefineResult QZ_TSanaAR::PickRefine(const double* x, int N, int L) {
  // Both failure flags start at 1, so an early return reports failure for whatever has not been
  // reached.
  RefineResult out;
  const int D = N - 2 * L, K = N - L;
  if (D <= kArPickMaxOrder + 1) return out;
  int m1 = 0, m2 = 0;
  double v = 0;
  FitOrderByAic(x, L, forward, &m1, &v);
  if (m1 <= 0) return out;
  double sf = 0;
  // The shifted pointer makes v[0] = x[L+1] and v[D-1] = x[N-L], the stretch between the two end
  // segments.
  ResidualVariance(x + L + 1, D, forward, m1, &sf);
  const double aicF = D * ArPickLog(sf) + 2 * m1 - 2;
  std::vector<double> y(size_t(N) + 1, 0.0);
  // On the reversed series an ordinary forward fit of y[1..L] models the last L samples of x
  // backwards in time.
  for (int i = 1; i <= N; ++i) y[size_t(i)] = x[N - i + 1];
  FitOrderByAic(y.data(), L, backward, &m2, &v);
  if (m2 <= 0) return out;
  double sb = 0;
  ResidualVariance(y.data() + L + 1, D, backward, m2, &sb);
  const double aicB = D * ArPickLog(sb) + 2 * m2 - 2;
  std::vector<double> ef(size_t(N) + 1, 0.0), eb(size_t(N) + 1, 0.0);
  PredictionErrors(x, K, forward, m1, ef.data());
  PredictionErrors(y.data(), K, backward, m2, eb.data());
  double T = 0;
  for (int q = L + 1; q <= K; ++q) T += eb[size_t(q)];
  // Two models: the noise forward, the signal backward.
  double s1 = 0, least = 1e10;
  for (int q = L + 1; q <= K - 1; ++q) {
    s1 += ef[size_t(q)];
    if (!(s1 > 0)) continue;
    // Sample q of x is sample N - q + 1 of y. With N = 100 and L = 20, q = 21 removes eb[80],
    // leaving the errors of x[22..80] in T.
    T -= eb[size_t(N - q + 1)];
    if (T <= 0) break;
    const double aic =
        (q - L) * ArPickLog(s1 / (q - L)) + 2 * m1 + (K - q) * ArPickLog(T / (K - q)) + 2 * m2;
    if (aic < least) {
      least = aic;
      out.twoPick = q - 1;
    }
  }
  // The split has to beat each model used alone over the middle stretch.
  if (aicF > least && least < aicB) {
    out.twoFailed = 0;
    // ef was filled only up to K, so K is passed as the series end.
    out.twoRatio = PickSnr(ef.data(), K, out.twoPick, 10);
  }
  // One model over the whole window.
  PredictionErrors(x, N, forward, m1, ef.data());
  double S = 0;
  for (int q = L + 1; q <= K; ++q) S += ef[size_t(q)];
  if (!(S > 0)) return out;
  const double aic0 = K * ArPickLog(S / K) - 2;
  s1 = 0;
  least = 1e10;
  for (int q = L + 1; q < N; ++q) {
    s1 += ef[size_t(q)];
    if (!(s1 > 0)) continue;
    const double s2 = S - s1;
    if (s2 <= 0) break;
    const double aic = (q - L) * ArPickLog(s1 / (q - L)) + (N - q) * ArPickLog(s2 / (N - q));
    if (aic < least) {
      least = aic;
      out.onePick = q - 1;
    }
  }
  if (aic0 > least) {
    out.oneFailed = 0;
    out.oneRatio = PickSnr(ef.data(), N, out.onePick, 10);
  }
  return out;
}

double QZ_TSanaAR::SnrAtPick(const double* x, int N, int L, int c) {
  // The mean is removed from a copy; x stays unchanged, but the member forward is overwritten by
  // the fit.
  std::vector<double> z(x, x + N + 1);
  double mean = 0;
  for (int i = 1; i <= N; ++i) mean += z[size_t(i)];
  mean /= N;
  for (int i = 1; i <= N; ++i) z[size_t(i)] -= mean;
  int order = 0;
  double v = 0;
  FitOrderByAic(z.data(), L, forward, &order, &v);
  double before = 0, after = 0;
  // The window is cut at the first predictable sample and at N; sample c itself counts for neither
  // side.
  for (int q = std::max(c - 20, order + 1); q <= std::min(c + 20, N); ++q) {
    double e = z[size_t(q)];
    for (int j = 1; j <= order; ++j) e -= forward[j] * z[size_t(q - j)];
    if (q < c) before += e * e;
    if (q > c) after += e * e;
  }
  // 1e6 is the square of the cap 1000. It also catches before = 0 with after > 0; when both are 0
  // the result is 0.
  if (1e6 * before < after) return 1000;
  return before > 0 ? std::sqrt(std::fabs(after / before)) : 0.0;
}

void QZ_TSana::RunningMedian(double* x, int N, int h) {
  if (h <= 0 || N <= 0) return;
  // Windows read from a copy, so medians already written to x do not enter later ones.
  std::vector<double> src(x, x + N + 1), win(size_t(2 * h + 1));
  auto at = [&](int i) {
    // A single sample cannot be mirrored: index 0 would go to 2 and back to 0 without end.
    if (N == 1) return src[1];
    while (i < 1 || i > N) i = i < 1 ? 2 - i : 2 * N - i;
    return src[size_t(i)];
  };
  for (int i = 1; i <= N; ++i) {
    for (int k = -h; k <= h; ++k) win[size_t(k + h)] = at(i + k);
    x[i] = MedianOf(win.data(), 2 * h + 1);
  }
}

double QZ_TSana::MedianOf(const double* values, int count) {
  if (count <= 0) return 0;
  // Sorting a copy leaves the caller's values in their order.
  std::vector<double> v(values, values + count);
  std::sort(v.begin(), v.end(), [](double a, double b) { return a > b; });
  return v[size_t(count / 2)];
}
