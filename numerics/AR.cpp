/*
 * Fits autoregressive models to a series by least squares and picks the order with the lowest AIC.
 * Lagged rows of the series are reduced to a small triangle by Householder reflections, and both
 * the residual variance of each order and its coefficients are read from that triangle. The split
 * search runs the same reduction on the two sides of a moving boundary, adding rows to an existing
 * triangle instead of starting again. Series and coefficients count from index 1, while spectra
 * and split scores count from 0. Spectra of the fitted models and a shared random generator
 * complete the code.
 */
#include "numerics/AR.h"

#include "core/Transform3D.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// The reduction always works in a matrix of this shape, whatever the order.
QZ_TSanaMatrix makeDataMatrix() {
  // The extra column holds the value to be predicted, to the right of up to kMaxOrder lags.
  return QZ_TSanaMatrix(QZ_TSana::kRowLimit, QZ_TSana::kMaxOrder + 1);
}

bool orderFits(int K, const char* who) {
  if (K >= 0 && K <= QZ_TSana::kMaxOrder) return true;
  platform::MessageBox::Format(platform::MB_OK | platform::MB_ICONSTOP,
                               "%s: AR order %d refused, the work matrices hold orders 0 to %d",
                               who, K, QZ_TSana::kMaxOrder);
  return false;
}

// The generator shared by the whole process.
QZ_TSanaDeviates g_deviates;

}  // namespace

void QZ_TSana::SetX(const double*, int, int, int, int, int, QZ_TSanaMatrix&) {}

// Each row has the K preceding values, newest first, then the value they predict. With N0 = 0 and
// K = 2 the first row is y[2], y[1], y[3]. With append set, rows start at K + 2, which leaves the
// triangle in rows 1 to K + 1 untouched.
void QZ_TSanaAR::SetX(const double* y, int N0, int L, int K, int, int append, QZ_TSanaMatrix& X) {
  const int base = append ? K + 1 : 0;
  for (int i = 1; i <= L; ++i) {
    const int r = base + i;
    for (int j = 1; j <= K; ++j) X(r, j) = y[N0 + K + i - j];
    X(r, K + 1) = y[N0 + K + i];
  }
}

// D holds the reflection vector of the current column. For a column (3, 4), h is 25, g is -5, the
// vector is (8, 4) and h becomes 40, half the vector's squared length, which is why s is divided
// by h with no factor 2.
void QZ_TSana::Householder(QZ_TSanaMatrix& X, std::vector<double>& D, int, int N, int K1) {
  if (static_cast<int>(D.size()) <= N) D.resize(N + 1);
  for (int i = 1; i <= K1; ++i) {
    double h = 0.0;
    for (int j = i; j <= N; ++j) {
      D[j] = X(j, i);
      h += D[j] * D[j];
    }
    double g = 0.0;
    if (h > 1e-60) {
      // g takes the sign opposite to the diagonal, so X(i, i) - g adds magnitudes and loses no
      // digits by cancellation.
      g = X(i, i) >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
      D[i] = X(i, i) - g;
      h -= X(i, i) * g;
      for (int j = i + 1; j <= N; ++j) X(j, i) = 0.0;
      for (int j = i + 1; j <= K1; ++j) {
        double s = 0.0;
        for (int k = i; k <= N; ++k) s += D[k] * X(k, j);
        s /= h;
        for (int k = i; k <= N; ++k) X(k, j) -= s * D[k];
      }
    }
    X(i, i) = g;
  }
}

// Relies on rows 1 to K1 being triangular already: the reflection touches just the diagonal row
// and the rows below K1. Entries of the added rows are not zeroed, so the next SetX with append
// must overwrite them before they are used again.
void QZ_TSana::HouseholderAppend(QZ_TSanaMatrix& X, std::vector<double>& D, int, int NN, int K1) {
  if (static_cast<int>(D.size()) <= NN) D.resize(NN + 1);
  for (int i = 1; i <= K1; ++i) {
    double h = X(i, i) * X(i, i);
    for (int j = K1 + 1; j <= NN; ++j) {
      D[j] = X(j, i);
      h += D[j] * D[j];
    }
    double g = 0.0;
    if (h > 1e-30) {
      g = X(i, i) >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
      h -= X(i, i) * g;
      D[i] = X(i, i) - g;
      for (int j = i + 1; j <= K1; ++j) {
        double s = D[i] * X(i, j);
        for (int k = K1 + 1; k <= NN; ++k) s += D[k] * X(k, j);
        s /= h;
        X(i, j) -= s * D[i];
        for (int k = K1 + 1; k <= NN; ++k) X(k, j) -= s * D[k];
      }
    }
    X(i, i) = g;
  }
}

// Rows are taken in blocks so that a long series fits the work matrix. With MJ = 100, K = 9 and
// NMK = 250 the blocks are 100, 90 and 60 rows, since later blocks share the matrix with the
// 10-row triangle. MJ must exceed K + 1, or the loop makes no progress.
void QZ_TSana::Reduce(const double* y, std::vector<double>& D, int NMK, int N0, int K, int MJ,
                      QZ_TSanaMatrix& X) {
  int L = std::min(NMK, MJ);
  SetX(y, N0, L, K, MJ, 0, X);
  Householder(X, D, MJ, L, K + 1);
  int done = L;
  while (done < NMK) {
    const int L2 = std::min(NMK - done, MJ - K - 1);
    SetX(y, N0 + done, L2, K, MJ, 1, X);
    Householder(X, D, MJ, L2 + K + 1, K + 1);
    done += L2;
  }
}

// The squares of the last column below row m sum to the residual of order m, so one backward pass
// serves all orders. With K = 2 and a last column of 3, 2, 1 the sums are 1, 5 and 14 for orders
// 2, 1 and 0. The orders share the same N rows, which makes their AIC values comparable.
void QZ_TSana::ComputeAic(const QZ_TSanaMatrix& X, int K, int N, std::vector<double>& sig2,
                          std::vector<double>& aic) {
  sig2.assign(K + 1, 0.0);
  aic.assign(K + 1, 0.0);
  double sd = 0.0;
  for (int m = K; m >= 0; --m) {
    sd += X(m + 1, K + 1) * X(m + 1, K + 1);
    sig2[m] = sd / N;
    // The penalty counts m coefficients plus the variance.
    aic[m] = N + N * std::log(6.283185 * sig2[m]) + 2.0 * (m + 1);
  }
}

// Column m of A receives the coefficients of order m, by back substitution in the leading m by m
// part of the triangle. This works because dropping the later lags leaves that part unchanged.
void QZ_TSana::SolveCoefficients(const QZ_TSanaMatrix& X, int K, QZ_TSanaMatrix& A) {
  for (int m = 1; m <= K; ++m) {
    A(m, m) = X(m, K + 1) / X(m, m);
    for (int i = m - 1; i >= 1; --i) {
      double s = X(i, K + 1);
      for (int j = i + 1; j <= m; ++j) s -= A(j, m) * X(i, j);
      A(i, m) = s / X(i, i);
    }
  }
}

void QZ_TSana::Regress(const QZ_TSanaMatrix& X, int K, int N, int, QZ_TSanaMatrix& A,
                       std::vector<double>& sig2, std::vector<double>& aic, int* order) {
  ComputeAic(X, K, N, sig2, aic);
  // Order 0 is a valid answer, and the strict comparison keeps the lower order on a tie.
  int best = 0;
  for (int m = 1; m <= K; ++m)
    if (aic[m] < aic[best]) best = m;
  *order = best;
  SolveCoefficients(X, K, A);
}

// K is the highest order tried. Coefficients are written at 1 to the chosen order and later
// entries keep their old contents, so callers must read *order first. The regression has no
// constant term, so a mean left in y distorts the fit. On refusal the order is 0 and the variance
// NaN.
bool QZ_TSanaAR::Fit(const double* y, int n, double* coefficients, int* order, double* variance,
                     int K) {
  if (!orderFits(K, "AR fit") || n - K < 1) {
    if (K >= 0 && K <= kMaxOrder)
      platform::Log(platform::LogLevel::Warning, "AR fit: %d values are too few for order %d", n,
                    K);
    *order = 0;
    *variance = std::numeric_limits<double>::quiet_NaN();
    return false;
  }
  QZ_TSanaMatrix X = makeDataMatrix();
  QZ_TSanaMatrix A(kMaxOrder, kMaxOrder);
  std::vector<double> D(kRowLimit + 1), sig2, aic;
  Reduce(y, D, n - K, 0, K, kRowLimit, X);
  int p = 0;
  Regress(X, K, n - K, kRowLimit, A, sig2, aic, &p);
  *order = p;
  for (int i = 1; i <= p; ++i) coefficients[i] = A(i, p);
  *variance = sig2[p];
  return true;
}

// Sums a[k] cos(kw) and a[k] sin(kw) by a backward recurrence that needs one cosine and one sine
// per frequency. The nf frequencies run from 0 to pi inclusive, so nf = 5 gives steps of pi / 4.
void QZ_TSana::Fourier(const double* a, int M, int nf, double* re, double* im) {
  const double pi = 3.141592653589793;
  for (int i = 1; i <= nf; ++i) {
    const double w = nf > 1 ? (i - 1) * pi / (nf - 1) : 0.0;
    const double c = std::cos(w), s = std::sin(w);
    double u1 = 0.0, u2 = 0.0;
    for (int k = M - 1; k >= 1; --k) {
      const double u0 = a[k] + 2.0 * c * u1 - u2;
      u2 = u1;
      u1 = u0;
    }
    re[i - 1] = a[0] + c * u1 - u2;
    im[i - 1] = s * u1;
  }
}

// Evaluates variance * |B|^2 / |A|^2, where both polynomials start with 1 and carry the negated
// coefficients. out needs nf + 1 places, because both ends of the frequency range are included.
void QZ_TSanaAR::Spectrum(const double* a, int m, const double* b, int l, double variance,
                          double* out, int nf, bool normalise, bool logarithmic) {
  if (!b) l = 0;
  std::vector<double> w(std::max(m, l) + 1), re(nf + 1), im(nf + 1);
  w[0] = 1.0;
  for (int i = 1; i <= m; ++i) w[i] = -a[i];
  Fourier(w.data(), m + 1, nf + 1, re.data(), im.data());
  for (int i = 0; i <= nf; ++i) out[i] = variance / (re[i] * re[i] + im[i] * im[i]);
  if (l > 0) {
    for (int i = 1; i <= l; ++i) w[i] = -b[i];
    Fourier(w.data(), l + 1, nf + 1, re.data(), im.data());
    for (int i = 0; i <= nf; ++i) out[i] *= re[i] * re[i] + im[i] * im[i];
  }
  for (int i = 0; i <= nf; ++i) out[i] /= nf;
  if (logarithmic)
    for (int i = 0; i <= nf; ++i) out[i] = std::log10(out[i] + 1e-25);
  // Has to follow the logarithm: subtracting the maximum there amounts to a ratio to the peak.
  if (normalise) {
    double mx = -10.0;
    for (int i = 0; i <= nf; ++i)
      if (out[i] >= mx) mx = out[i];
    for (int i = 0; i <= nf; ++i) out[i] -= mx;
  }
}

// The mean comes from the first n values but is taken off the first count values, and the two may
// differ.
void QZ_TSana::RemoveMean(double* y, int count, int n) {
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) sum += y[i];
  const double mean = sum / n;
  for (int i = 1; i <= count; ++i) y[i] -= mean;
}

void QZ_TSana::AicBeforeSplits(const double* y, int K, int N0, int s1, int s2, int step,
                               std::vector<double>& aic) {
  QZ_TSanaMatrix X = makeDataMatrix();
  QZ_TSanaMatrix A(kMaxOrder, kMaxOrder);
  std::vector<double> D(kRowLimit + 1), sig2, aics;
  Reduce(y, D, s1 - K - N0, N0, K, kRowLimit, X);
  int count = 0;
  for (int c = 1; c <= s2 - s1; c += step) {
    const int r = s1 + c - 1;  // last index of the first segment
    int p = 0;
    Regress(X, K, r - K - N0, kRowLimit, A, sig2, aics, &p);
    aic[++count] = aics[p];
    // Fold in every row up to the next candidate so the triangle always
    // holds exactly the r - K - N0 rows the regression is told about.
    for (int q = r + 1; q <= r + step && q <= s2; ++q) {
      // The offset q - K - 1 makes the single new row predict y[q].
      SetX(y, q - K - 1, 1, K, kRowLimit, 1, X);
      HouseholderAppend(X, D, kRowLimit, K + 2, K + 1);
    }
  }
}

// Walks the candidates backwards, because the second segment then grows and rows need only be
// added, never removed. Results go in at the candidate's own number, to line up with those of
// AicBeforeSplits.
void QZ_TSana::AicAfterSplits(const double* y, int K, int s1, int s2, int nE, int step,
                              std::vector<double>& aic) {
  QZ_TSanaMatrix X = makeDataMatrix();
  QZ_TSanaMatrix A(kMaxOrder, kMaxOrder);
  std::vector<double> D(kRowLimit + 1), sig2, aics;
  int last = 0;
  for (int c = 1; c <= s2 - s1; c += step) ++last;
  // The second segment runs from r + 1 to nE; its rows predict y(r+K+1)..y(nE).
  int r = s1 + (last - 1) * step;
  Reduce(y, D, nE - r - K, r, K, kRowLimit, X);
  for (int count = last; count >= 1; --count) {
    int p = 0;
    Regress(X, K, nE - r - K, kRowLimit, A, sig2, aics, &p);
    aic[count] = aics[p];
    if (count == 1) break;
    const int prev = r - step;
    // Adds the targets gained by moving the boundary back. From r = 50 to 45 with K = 2 these are
    // y[52] down to y[48], five rows, matching the growth of nE - r - K.
    for (int q = r + K; q > prev + K; --q) {
      SetX(y, q - K - 1, 1, K, kRowLimit, 1, X);
      HouseholderAppend(X, D, kRowLimit, K + 2, K + 1);
    }
    r = prev;
  }
}

// Returns a zero-based candidate number, not a series index: the first segment ends at s1 + result
// * step, so 3 with s1 = 100 and step = 5 means 115. A refusal gives -1.
int QZ_TSana::FindSplitPoint(const double* y, int n, int K, int N0, int s1, int s2, int nE,
                             double* out, int step) {
  if (!orderFits(K, "AR split search")) return -1;
  // These bounds leave both segments at least one regression row at every candidate.
  if (step < 1 || N0 < 0 || s1 - K - N0 < 1 || s2 <= s1 || nE > n || nE - s2 < K + 1) {
    platform::Log(platform::LogLevel::Warning,
                  "AR split search: bounds refused (n=%d K=%d N0=%d s1=%d s2=%d nE=%d step=%d)", n,
                  K, N0, s1, s2, nE, step);
    return -1;
  }
  const int candidates = (s2 - s1 + step - 1) / step;
  std::vector<double> before(candidates + 2, 0.0), after(candidates + 2, 0.0);
  AicBeforeSplits(y, K, N0, s1, s2, step, before);
  AicAfterSplits(y, K, s1, s2, nE, step, after);
  int best = 0;
  double bestAic = 1e30;
  for (int i = 0; i < (s2 - s1) / step; ++i) {
    out[i] = before[i + 1] + after[i + 1];
    if (out[i] < bestAic) {
      bestAic = out[i];
      best = i;
    }
  }
  return best;
}

// Two congruential generators supply the high and low parts of a value, and a third picks which of
// 97 table slots to hand out, which breaks up serial correlation. A negative seed restarts the
// sequence and is set to 1, so passing the same variable again continues it. The largest product,
// 7141 * 259199 + 54773 = 1850994832, still fits in 32 bits.
float QZ_TSanaDeviates::Uniform(int* seed) {
  constexpr int32_t M1 = 259200, IA1 = 7141, IC1 = 54773;
  constexpr int32_t M2 = 134456, IA2 = 8121, IC2 = 28411;
  constexpr int32_t M3 = 243000, IA3 = 4561, IC3 = 51349;
  constexpr double RM1 = 3.858024691358025e-6, RM2 = 7.437377283274826e-6;
  if (*seed < 0 || !ready_) {
    ready_ = true;
    // A restart also drops the normal deviate kept from the last pair.
    gaussReady_ = false;
    ix1_ = (IC1 - *seed) % M1;
    ix1_ = (IA1 * ix1_ + IC1) % M1;
    ix2_ = ix1_ % M2;
    ix1_ = (IA1 * ix1_ + IC1) % M1;
    ix3_ = ix1_ % M3;
    for (int j = 1; j <= 97; ++j) {
      ix1_ = (IA1 * ix1_ + IC1) % M1;
      ix2_ = (IA2 * ix2_ + IC2) % M2;
      r_[j] = (ix1_ + ix2_ * RM2) * RM1;
    }
    *seed = 1;
  }
  ix1_ = (IA1 * ix1_ + IC1) % M1;
  ix2_ = (IA2 * ix2_ + IC2) % M2;
  ix3_ = (IA3 * ix3_ + IC3) % M3;
  const int j = 1 + (97 * ix3_) / M3;
  // The slot must be read before it is refilled, or the shuffle would have no effect.
  const float temp = static_cast<float>(r_[j]);
  r_[j] = (ix1_ + ix2_ * RM2) * RM1;
  return temp;
}

// Polar method: a point drawn inside the unit circle yields two normal deviates, one returned now
// and one kept for the next call. Points with rsq of 0 are redrawn because the logarithm and the
// division need a positive value.
float QZ_TSanaDeviates::Gauss(int* seed) {
  if (*seed < 0) gaussReady_ = false;
  if (gaussReady_) {
    gaussReady_ = false;
    return gaussCached_;
  }
  float v1, v2, rsq;
  do {
    v1 = 2.0f * Uniform(seed) - 1.0f;
    v2 = 2.0f * Uniform(seed) - 1.0f;
    rsq = v1 * v1 + v2 * v2;
  } while (rsq >= 1.0f || rsq == 0.0f);
  const float fac = std::sqrt(-2.0f * std::log(rsq) / rsq);
  gaussCached_ = v1 * fac;
  gaussReady_ = true;
  return v2 * fac;
}

// Shares its state with GaussDev, so calls to either one shift the numbers the other gives next.
float QZ_TSana::UniformDev(int* seed) { return g_deviates.Uniform(seed); }

float QZ_TSana::GaussDev(int* seed) { return g_deviates.Gauss(seed); }

// ---------------------------------------------------------------- 1-based array forms

namespace {
// last is an index, not a length: a 1-based series of n values needs n + 1 elements. Both the
// recorded size and the actual storage must reach it.
bool holds(const QZ_Ary_& a, int last) {
  return last >= 0 && a.size > last && int(a.data.size()) > last;
}
}  // namespace

bool QZ_TSanaAR::Fit(const QZ_Ary_& y, int n, QZ_Ary_& coefficients, int* order, double* variance,
                     int K) {
  // A negative K passes this test as 0, leaving the pointer form to refuse it with its message.
  if (!holds(y, n) || !holds(coefficients, std::max(K, 0))) {
    platform::Log(platform::LogLevel::Warning,
                  "AR fit: arrays too short for %d values and order %d", n, K);
    *order = 0;
    *variance = std::numeric_limits<double>::quiet_NaN();
    return false;
  }
  return Fit(y.data.data(), n, coefficients.data.data(), order, variance, K);
}

void QZ_TSanaAR::Spectrum(const QZ_Ary_& a, int m, const QZ_Ary_* b, int l, double variance,
                          double* out, int nf, bool normalise, bool logarithmic) {
  // Returns without touching out, so the caller gets no sign of a refusal.
  if (!holds(a, m) || (b && l > 0 && !holds(*b, l)) || nf < 1) return;
  Spectrum(a.data.data(), m, b ? b->data.data() : nullptr, l, variance, out, nf, normalise,
           logarithmic);
}

int QZ_TSana::FindSplitPoint(const QZ_Ary_& y, int n, int K, int N0, int s1, int s2, int nE,
                             double* out, int step) {
  if (!holds(y, n)) {
    platform::Log(platform::LogLevel::Warning, "AR split search: series shorter than %d values", n);
    return -1;
  }
  return FindSplitPoint(y.data.data(), n, K, N0, s1, s2, nE, out, step);
}

void QZ_TSana::RemoveMean(QZ_Ary_& y, int count, int n) {
  if (n < 1 || !holds(y, std::max(count, n))) return;
  RemoveMean(y.data.data(), count, n);
}

void QZ_TSana::Fourier(const QZ_Ary_& a, int M, int nf, QZ_Ary_& re, QZ_Ary_& im) {
  // Here the arrays count from 0, hence the last indices M - 1 and nf - 1.
  if (M < 1 || nf < 1 || !holds(a, M - 1) || !holds(re, nf - 1) || !holds(im, nf - 1)) return;
  Fourier(a.data.data(), M, nf, re.data.data(), im.data.data());
}
