/*
 * Fits curves to measured points, tests event times for a periodic phase, summarises samples and
 * evaluates binomial probabilities and Bessel functions. Power laws and exponentials become
 * straight lines through logarithms; the other curves are model functions handed to FitNonlinear.
 * The models get no data arguments: they read the points from the shared buffers of QZ_FitKit and
 * return data minus model for the current parameters. PhaseHistogramTest chains several parts,
 * since PhaseSchuster fills the bins that FitSine then fits. BesselJn picks among three methods
 * and falls back to another when one does not converge.
 */
#include "seismicity/Stati.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_sf_bessel.h>

namespace {

// The models index these from 0 to m - 1, so both buffers must hold at least m values whenever a
// model is called.
const std::vector<float>& StBufX() { return QZ_FitKit::BufferX(); }
const std::vector<float>& StBufY() { return QZ_FitKit::BufferY(); }

const float kStatPi = 3.14159265358979f;

// Log transform of the power-law and exponential fits: -30 where the
// difference is not positive.
template <typename T>
double StLog10Diff(T v, double v0) {
  // A difference of 100 gives 2. A point at or below v0 is not removed: it enters the line fit at
  // -30 and pulls on it strongly.
  double d = static_cast<double>(v) - v0;
  return d > 0 ? std::log10(d) : -30.0;
}

// Fits log10(y - y0) = a + b * X, where X is log10(x - x0) for the power law and x - x0 for the
// exponential. The exponential is therefore A * 10^(b(x - x0)), with b per decade and not per
// factor e: y of 10 and 100 at distances 1 and 2 give b = 1 and A = 1.
template <typename T>
void StPowerOrExp(const T* x, const T* y, double x0, double y0, int n, const double* sigma,
                  bool power, double* A, double* b, double* sigmaB, double* sigmaIntercept,
                  double* r2, double* chi2, double* q) {
  std::vector<double> X(n), Yv(n);
  for (int i = 0; i < n; ++i) {
    X[i] = power ? StLog10Diff(x[i], x0) : static_cast<double>(x[i]) - x0;
    Yv[i] = StLog10Diff(y[i], y0);
  }
  double a = 0, sa = 0;
  FitStraightLine(X.data(), Yv.data(), n, sigma, &a, b, &sa, sigmaB, r2, chi2, q);
  if (A) *A = std::pow(10.0, a);
  // This is the error of a, the logarithm of A, and not of A itself.
  if (sigmaIntercept) *sigmaIntercept = sa;
}

}  // namespace

// ---------------------------------------------------------------- power and exponential

void QZ_Stati::FitPowerLawF(const float* x, const float* y, float x0, float y0, int n,
                            const double* sigma, double* A, double* b, double* sigmaB,
                            double* sigmaIntercept, double* r2, double* chi2, double* q) {
  StPowerOrExp(x, y, x0, y0, n, sigma, true, A, b, sigmaB, sigmaIntercept, r2, chi2, q);
}

void QZ_Stati::FitPowerLaw(const double* x, const double* y, double x0, double y0, int n,
                           const double* sigma, double* A, double* b, double* sigmaB,
                           double* sigmaIntercept, double* r2, double* chi2, double* q) {
  StPowerOrExp(x, y, x0, y0, n, sigma, true, A, b, sigmaB, sigmaIntercept, r2, chi2, q);
}

void QZ_Stati::FitExponential(const double* x, const double* y, double x0, double y0, int n,
                              const double* sigma, double* A, double* b, double* sigmaB,
                              double* sigmaIntercept, double* r2, double* chi2, double* q) {
  StPowerOrExp(x, y, x0, y0, n, sigma, false, A, b, sigmaB, sigmaIntercept, r2, chi2, q);
}

// ---------------------------------------------------------------- models

void QZ_Stati::SineModel(int m, int, const float* p, float* r) {
  // The frequency is fixed at one cycle per 2 pi, so x must be a phase in radians. The parameters
  // are amplitude, phase and offset.
  for (int i = 0; i < m; ++i) r[i] = StBufY()[i] - (p[0] * std::sin(StBufX()[i] + p[1]) + p[2]);
}

void QZ_Stati::BinomialModel(int m, int, const float* p, float* r) {
  // The fitted parameter is the mean number of successes; m, the number of points, also serves as
  // the number of trials.
  float q = p[0] / m;
  for (int i = 0; i < m; ++i) {
    int k = static_cast<int>(StBufX()[i]);
    // C(m, k): the factors m-k+1 .. m divided by k!, step by step.
    float c = 1.0f;
    // Multiplying before dividing steps through whole binomial coefficients: for m = 5 and k = 2,
    // c goes 1, 4, 10.
    for (int j = 1; j <= k; ++j) c = c * static_cast<float>(m - k + j) / static_cast<float>(j);
    float f =
        c * std::pow(q, static_cast<float>(k)) * std::pow(1.0f - q, static_cast<float>(m - k));
    r[i] = StBufY()[i] - f;
  }
}

void QZ_Stati::NormalPdfModel(int m, int, const float* p, float* r) {
  for (int i = 0; i < m; ++i) {
    float d = StBufX()[i] - p[0];
    // p[0] is the mean and p[1] the variance, not the standard deviation; the variance must stay
    // positive.
    r[i] = StBufY()[i] - std::exp(-d * d / (2.0f * p[1])) / std::sqrt(2.0f * kStatPi * p[1]);
  }
}

void QZ_Stati::NormalCdfModel(int m, int, const float* p, float* r) {
  for (int i = 0; i < m; ++i)
    r[i] = StBufY()[i] - 0.5f * (1.0f + std::erf((StBufX()[i] - p[0]) / std::sqrt(2.0f * p[1])));
}

// The factorial follows the index and not x, so point i must have x = i, starting at 0. With p[0]
// = 2, point 3 is modelled as 8 * exp(-2) / 6, about 0.18.
void QZ_Stati::PoissonModel(int m, int, const float* p, float* r) {
  float fact = 1.0f;
  for (int i = 0; i < m; ++i) {
    if (i > 0) fact *= static_cast<float>(i);
    r[i] = StBufY()[i] - std::pow(p[0], StBufX()[i]) * std::exp(-p[0]) / fact;
  }
}

void QZ_Stati::WeibullPdfModel(int m, int, const float* p, float* r) {
  for (int i = 0; i < m; ++i) {
    float x = StBufX()[i];
    // The density is zero below 0, so the whole value is residual; a negative base with a
    // fractional exponent would give NaN.
    if (x < 0) {
      r[i] = StBufY()[i];
      continue;
    }
    float u = x / p[0];
    r[i] = StBufY()[i] - (p[1] / p[0]) * std::pow(u, p[1] - 1.0f) * std::exp(-std::pow(u, p[1]));
  }
}

void QZ_Stati::WeibullCdfModel(int m, int, const float* p, float* r) {
  for (int i = 0; i < m; ++i) {
    float x = StBufX()[i];
    // p[0] is the scale and p[1] the shape: at x = p[0] the model is 1 - 1/e, about 0.632, for
    // every shape.
    r[i] = x < 0 ? StBufY()[i] : StBufY()[i] - (1.0f - std::exp(-std::pow(x / p[0], p[1])));
  }
}

// A power law of exponent -p[1] with an exponential cut-off at p[2].
void QZ_Stati::GammaLawModel(int m, int, const float* p, float* r) {
  for (int i = 0; i < m; ++i)
    r[i] = StBufY()[i] - p[0] * std::pow(StBufX()[i], -p[1]) * std::exp(-StBufX()[i] / p[2]);
}

void QZ_Stati::AllanFactorModel(int m, int, const float* p, float* r) {
  // At x = p[0] the model is 2 whatever the exponent, which makes p[0] the point where the excess
  // over 1 reaches 1.
  for (int i = 0; i < m; ++i) r[i] = StBufY()[i] - (1.0f + std::pow(StBufX()[i] / p[0], p[1]));
}

// p[1] is the distance at which the curve falls to 1/e of p[0]; the standard deviation would be
// p[1] divided by the square root of 2.
void QZ_Stati::GaussianModel(int m, int, const float* p, float* r) {
  for (int i = 0; i < m; ++i)
    r[i] = StBufY()[i] - p[0] * std::exp(-StBufX()[i] * StBufX()[i] / (p[1] * p[1]));
}

// The arctangent over pi runs from -1/2 to 1/2, so p[0] is the full step across the profile and
// p[2] its middle level. The centre lies at x = -p[3], and p[1] further on the curve has risen by
// p[0] / 4.
void QZ_Stati::ArctanProfileModel(int m, int, const float* p, float* r) {
  for (int i = 0; i < m; ++i)
    r[i] = StBufY()[i] - (p[0] * std::atan((StBufX()[i] + p[3]) / p[1]) / kStatPi + p[2]);
}

// ---------------------------------------------------------------- fit wrappers

double QZ_Stati::FitGaussian(const double* x, const double* y, int m, double* p) {
  return FitNonlinear(x, y, m, GaussianModel, p, 2);
}
double QZ_Stati::FitAllanFactor(const double* x, const double* y, int m, double* p) {
  return FitNonlinear(x, y, m, AllanFactorModel, p, 2);
}
double QZ_Stati::FitGammaLaw(const double* x, const double* y, int m, double* p) {
  return FitNonlinear(x, y, m, GammaLawModel, p, 3);
}
// The last argument is ignored here and in FitPoisson; neither has a cumulative form.
double QZ_Stati::FitBinomial(const double* x, const double* y, int m, double* p, int) {
  return FitNonlinear(x, y, m, BinomialModel, p, 1);
}
double QZ_Stati::FitPoisson(const double* x, const double* y, int m, double* p, int) {
  return FitNonlinear(x, y, m, PoissonModel, p, 1);
}
double QZ_Stati::FitNormal(const double* x, const double* y, int m, double* p, int cumulative) {
  return FitNonlinear(x, y, m, cumulative ? NormalCdfModel : NormalPdfModel, p, 2);
}
double QZ_Stati::FitWeibull(const double* x, const double* y, int m, double* p, int cumulative) {
  return FitNonlinear(x, y, m, cumulative ? WeibullCdfModel : WeibullPdfModel, p, 2);
}

double FitArctanVelocityProfile(const double* x, const double* y, int m, double* p) {
  return QZ_Stati::FitNonlinear(x, y, m, QZ_Stati::ArctanProfileModel, p, 4);
}

double FitGaussCovariance(const double* x, const double* y, int m, double* p) {
  return QZ_Stati::FitGaussian(x, y, m, p);
}

// The result is delivered through fit; the return value is 0 in every case, also when nothing was
// fitted.
int QZ_Stati::FitSine(const float* x, const float* y, int m, QZ_SineFit* fit) {
  if (m < 1 || !fit) return 0;
  std::vector<double> xd(x, x + m), yd(y, y + m);
  xd.push_back(0.0);
  double mean = 0, top = 0;
  for (int i = 0; i < m; ++i) {
    mean += y[i];
    top = std::max(top, static_cast<double>(y[i]));
  }
  mean /= m;
  // Starting values: counts of 2, 4, 6, 4 give amplitude 2, phase 0 and offset 4. The second half
  // of p receives the three HW values, so the array is twice as long as the parameter list.
  double p[6] = {top - mean, 0.0, mean, 0, 0, 0};
  FitNonlinear(xd.data(), yd.data(), m, SineModel, p, 3);
  fit->amplitude = p[0];
  fit->phase = p[1];
  fit->offset = p[2];
  fit->amplitudeHW = p[3];
  fit->phaseHW = p[4];
  fit->offsetHW = p[5];
  return 0;
}

// Returns the number of times that fell into the histogram, or 0 when the arguments are refused.
int QZ_Stati::PhaseHistogramTest(const float* t, float period, int count, int nBins,
                                 QZ_SineFit* fit) {
  if (nBins < 1 || !(period > 0) || !fit) return 0;
  std::vector<float> centres(nBins), counts(nBins, 0.0f);
  // Bin centres as phases in radians: with 12 bins the first is pi / 12, about 0.262.
  for (int k = 0; k < nBins; ++k) centres[k] = (k + 0.5f) * 2.0f * kStatPi / nBins;
  int N = 0;
  // Must run before the fit, as it fills counts; it adds to the bins, which therefore start at
  // zero.
  fit->schuster = PhaseSchuster(t, period, count, nBins, counts.data(), &N);
  FitSine(centres.data(), counts.data(), nBins, fit);
  return N;
}

double QZ_Stati::PhaseSchuster(const float* t, float period, int count, int nBins, float* counts,
                               int* used) {
  int N = 0;
  if (nBins < 1 || !(period > 0)) {
    if (used) *used = 0;
    return 1.0;
  }
  const float w = period / nBins;
  double sc = 0, ss = 0;
  for (int i = 0; i < count; ++i) {
    int k = static_cast<int>(std::floor(t[i] / w));
    // Times outside one period are skipped and not wrapped, so they must already be reduced to the
    // period. With a period of 24 and 12 bins, 5 falls in bin 2, while 25 is left out of the bins
    // and the sums.
    if (k < 0 || k >= nBins) continue;
    if (counts) counts[k] += 1.0f;
    ++N;
    double theta = 2.0 * kStatPi * t[i] / period;
    sc += std::cos(theta);
    ss += std::sin(theta);
  }
  if (used) *used = N;
  // The probability that random phases give a resultant at least this long: four events at the
  // same phase give exp(-16 / 4), about 0.018, and evenly spread ones give 1. With no event the
  // answer is 1, meaning no sign of a period.
  return N > 0 ? std::exp(-(sc * sc + ss * ss) / N) : 1.0;
}

QZ_StatSummary QZ_Stati::SimpleStatistics(const double* v, int n) {
  QZ_StatSummary s;
  s.count = n;
  // An empty sample leaves all fields but count as the structure initialises them.
  if (n < 1 || !v) return s;
  double lo = v[0], hi = v[0], sum = 0;
  for (int i = 0; i < n; ++i) {
    lo = std::min(lo, v[i]);
    hi = std::max(hi, v[i]);
    sum += v[i];
  }
  // The central moments need the final mean, hence a second pass over the data.
  double mean = sum / n, m2 = 0, m3 = 0, m4 = 0;
  for (int i = 0; i < n; ++i) {
    double d = v[i] - mean;
    m2 += d * d;
    m3 += d * d * d;
    m4 += d * d * d * d;
  }
  s.minimum = lo;
  s.maximum = hi;
  s.mean = mean;
  s.range = hi - lo;
  // Sample variance with n - 1, while the shape measures below use the moment over n. For 1, 2, 3,
  // 4 the variance is 5/3, c2 is 1.25 and the kurtosis is 2.5625 / 1.5625 - 3 = -1.36.
  s.variance = n > 1 ? m2 / (n - 1) : 0.0;
  s.stdDev = std::sqrt(s.variance);
  s.coefVariation = mean != 0 ? s.stdDev / mean : 0.0;
  double c2 = m2 / n;
  s.skewness = c2 > 0 ? (m3 / n) / std::pow(c2, 1.5) : 0.0;
  // Excess kurtosis, 0 for a normal distribution; a constant sample gets 0 by the test and not by
  // dividing.
  s.kurtosis = c2 > 0 ? (m4 / n) / (c2 * c2) - 3.0 : 0.0;
  if (n > 1) {
    // Two-sided 95 % limits with n - 1 degrees of freedom; they rest on normally distributed data.
    double t = gsl_cdf_tdist_Pinv(0.975, n - 1);
    double half = t * s.stdDev / std::sqrt(static_cast<double>(n));
    s.meanLower = mean - half;
    s.meanUpper = mean + half;
    // The larger quantile belongs to the lower limit because it stands in the denominator.
    s.varianceLower = (n - 1) * s.variance / gsl_cdf_chisq_Pinv(0.975, n - 1);
    s.varianceUpper = (n - 1) * s.variance / gsl_cdf_chisq_Pinv(0.025, n - 1);
  } else {
    s.meanLower = s.meanUpper = mean;
  }
  return s;
}

double QZ_Stati::BinomialProbability(int trials, int successes, float p) {
  if (trials < 0 || successes < 0) return 0.0;
  if (successes > trials) return 0.0;
  // Large catalogues: the closed form through log-Gamma (the recurrence
  // below costs trials x successes steps, seconds for 10^5 events).
  if (trials > 2000 && p > 0 && p < 1) {
    // The factorials would overflow, so the sum stays in logarithms until the end. The values p =
    // 0 and p = 1 are kept out of this branch because their logarithms are infinite.
    const double lp = std::lgamma(trials + 1.0) - std::lgamma(successes + 1.0) -
                      std::lgamma(double(trials - successes) + 1.0) +
                      successes * std::log(double(p)) +
                      (trials - successes) * std::log1p(-double(p));
    return std::exp(lp);
  }
  std::vector<double> prev(successes + 1, 0.0), cur(successes + 1, 0.0);
  // prev[j] is the probability of j successes in the trials so far; before the first trial, 0
  // successes is certain.
  prev[0] = 1.0;
  for (int i = 1; i <= trials; ++i) {
    cur[0] = (1.0 - p) * prev[0];
    // Either the new trial fails after j successes or succeeds after j - 1. For two trials with p
    // = 0.5, one success gets 0.25 + 0.25 = 0.5.
    for (int j = 1; j <= successes; ++j) cur[j] = (1.0 - p) * prev[j] + p * prev[j - 1];
    prev.swap(cur);
  }
  return prev[successes];
}

// ---------------------------------------------------------------- Bessel J_n

double QZ_Stati::BesselJnSeries(double x, int n, double tol, int* error) {
  double h = x / 2, sum = 1.0, term = 1.0;
  bool done = false;
  for (int k = 1; k <= 500; ++k) {
    // Each term follows from the one before: for x = 1 and n = 0 they are 1, -0.25, 0.015625,
    // -0.000434, with a sum near 0.7652. The common factor (x/2)^n / n! is applied at the end.
    term *= -h * h / (static_cast<double>(k) * (n + k));
    sum += term;
    if (std::fabs(term / sum) <= tol) {
      done = true;
      break;
    }
  }
  double f = 1.0;
  for (int k = 2; k <= n; ++k) f *= k;
  if (error) *error = done ? 0 : 500;
  return sum * std::pow(h, n) / f;
}

double QZ_Stati::BesselJnMiller(double x, int n, double tol, int* error) {
  auto backward = [&](int start) {
    // The recurrence is linear, so the tiny seed is arbitrary. Its factor cancels through the
    // identity J_0 + 2 (J_2 + J_4 + ...) = 1, whose left side builds up in norm.
    double jp1 = 0.0, j = 1e-28, norm = 0.0, result = 0.0;
    for (int k = start; k >= 1; --k) {
      double jm1 = 2.0 * k / x * j - jp1;
      jp1 = j;
      j = jm1;  // J_{k-1}
      if (k - 1 == n) result = j;
      if ((k - 1) % 2 == 0 && k - 1 > 0) norm += 2.0 * j;
      if (std::fabs(j) > 1e250) {
        // All four numbers must be scaled together, or their ratios and with them the result would
        // change.
        j *= 1e-250;
        jp1 *= 1e-250;
        norm *= 1e-250;
        result *= 1e-250;
      }
    }
    norm += j;  // J_0
    return result / norm;
  };
  // The start has to lie above both x and n. There is no error estimate for a single run, so runs
  // from starts 5 higher are compared until two agree within tol.
  int start = static_cast<int>(std::max(x + 10.0, n + 10.0)) + 2;
  double last = backward(start);
  while (true) {
    start += 5;
    if (start > n + 9999) {
      if (error) *error = start;
      return last;
    }
    double next = backward(start);
    if (std::fabs(next - last) <= tol * std::fabs(next)) {
      if (error) *error = 0;
      return next;
    }
    last = next;
  }
}

double QZ_Stati::BesselJnAsymptotic(double x, int n, double tol, int* error) {
  double mu = 4.0 * n * n;
  double P = 1.0, Q = 0.0, term = 1.0;
  double limit = (2.0 * n + 1.0) / 4.0;
  bool done = false;
  // Only about n / 2 terms are allowed, 5 for n = 10. For n = 0 or 1 there is none, so the error
  // flag is set and BesselJn moves on to the next method.
  for (int k = 1; k <= limit + 1e-12; ++k) {
    // Terms of Hankel's expansion alternate between Q (odd) and P (even).
    double odd = 2 * k - 1;
    term *= (mu - odd * odd) / (k * 8.0 * x);
    if (k % 2 == 1) {
      // The signs change in pairs: terms 1 and 4 are added, 2 and 3 subtracted.
      Q += ((k / 2) % 2 == 0 ? 1 : -1) * term;
    } else {
      P += ((k / 2) % 2 == 0 ? 1 : -1) * term;
    }
    if (std::fabs(term) <= tol) {
      done = true;
      break;
    }
  }
  double chi = x - (2.0 * n + 1.0) * M_PI / 4.0;
  if (error) *error = done ? 0 : 1;
  return std::sqrt(2.0 / (M_PI * x)) * (P * std::cos(chi) - Q * std::sin(chi));
}

double QZ_Stati::BesselJn(int order, double x, double tol, int* error) {
  int n = std::abs(order);
  x = std::fabs(x);
  // A finer tolerance could not be met in double precision, and the methods would report failure.
  tol = std::max(tol, 1e-13);
  if (error) *error = 0;
  if (x == 0.0) return n == 0 ? 1.0 : 0.0;
  // The ratio of x to order chooses the method: for n = 3, x = 1 gives 0.25 and the series, x = 40
  // gives 10 and Miller's recurrence, x = 500 gives 125 and the asymptotic form.
  double r = x / (n + 1);
  enum { Series, Miller, Asym };
  bool tried[3] = {false, false, false};
  int method = r <= 0.5 ? Series : r < 100 ? Miller : Asym;
  int err = 0;
  while (true) {
    double v = 0;
    tried[method] = true;
    if (method == Series)
      v = BesselJnSeries(x, n, tol, &err);
    else if (method == Miller)
      v = BesselJnMiller(x, n, tol, &err);
    else
      v = BesselJnAsymptotic(x, n, tol, &err);
    if (err == 0) return v;
    // Series and asymptotic failures go to Miller; a Miller failure goes to whichever of the two
    // suits r, and to neither for r above 1 up to 10. The tried flags let each method run once, so
    // the loop ends.
    int next = -1;
    if (method == Series || method == Asym)
      next = Miller;
    else if (r <= 1)
      next = Series;
    else if (r > 10)
      next = Asym;
    if (next < 0 || tried[next]) {
      // A return of 0 with a non-zero error means failure and not a zero of the function.
      if (error) *error = err;
      return 0.0;
    }
    method = next;
  }
}

// Expects n and x of zero or more, and chooses the direction of the recurrence by which of them is
// larger.
double QZ_Stati::BesselJnRecurrence(int n, double x) {
  if (n == 0) return gsl_sf_bessel_J0(x);
  if (n == 1) return gsl_sf_bessel_J1(x);
  if (x == 0.0) return 0.0;
  // Going up in order is stable while the order stays below x; beyond that rounding errors grow,
  // hence the downward route further on.
  if (x >= n) {
    double jm = gsl_sf_bessel_J0(x), j = gsl_sf_bessel_J1(x);
    for (int k = 1; k < n; ++k) {
      double jp = 2.0 * k / x * j - jm;
      jm = j;
      j = jp;
    }
    return j;
  }
  if (x < 1e-9) {
    // The leading term alone is exact enough for so small an x, and from order 34 on it lies below
    // the smallest double.
    if (n >= 34) return 0.0;
    double f = 1.0;
    for (int k = 2; k <= n; ++k) f *= k;
    return std::pow(x / 2, n) / f;
  }
  // Continued fraction for J_n / J_{n-1}, then downward recurrence to J_0.
  int depth = n;
  {
    // Denominators of the fraction's convergents grow geometrically; their
    // size says how deep the fraction must go.
    double w = 2.0 * n / x, h = 2.0 / x, d0 = 1.0, d1 = w;
    while (std::fabs(d1) < 1e9 && depth < n + 100000) {
      w += h;
      double d2 = w * d1 - d0;
      d0 = d1;
      d1 = d2;
      ++depth;
    }
    depth += 2;
  }
  double f = 0.0;
  // Evaluated from the deepest level up, where the unknown remainder is taken as 0; each step
  // turns J_{k+1} / J_k into J_k / J_{k-1}.
  for (int k = depth; k >= n; --k) f = 1.0 / (2.0 * k / x - f);
  // f = J_n / J_{n-1}
  double jn = 1.0, jn1 = 1.0 / f;  // J_n scaled 1, J_{n-1}
  double jk1 = jn, jk = jn1;
  bool rescale = std::log(2.0 * n / x) >= 709.7827128933840;
  double scaleLog = 0.0;
  for (int k = n - 1; k >= 1; --k) {
    double jm = 2.0 * k / x * jk - jk1;
    jk1 = jk;
    jk = jm;
    if (rescale && std::fabs(jk) > 1e100) {
      jk *= 1e-100;
      jk1 *= 1e-100;
      scaleLog += 100.0;
    }
  }
  // jk is J_0 up to the common factor; J_n = jn / (that factor).
  double ratio = gsl_sf_bessel_J0(x) / jk;
  return jn * ratio * std::pow(10.0, -scaleLog);
}
