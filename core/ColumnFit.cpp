/*
 * Fits lines, nonlinear models and B-splines to the X and Y columns of a table and writes fitted
 * values, residuals and a header line back into it. FitColumns sends type 1 to the straight-line
 * code and the other types to FitNonlinear, which copies the points into per-thread buffers where
 * the residual models find them. The models take no data pointer, so they must run on the thread
 * that filled the buffers and before its next fit. FitSpline tries a range of dimensions and keeps
 * the one with the lowest BIC. Each new fit replaces the columns and header of the previous one.
 */
#include "core/ColumnFit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include <gsl/gsl_bspline.h>
#include <gsl/gsl_cdf.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include "core/ColumnFitLinAlg.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "platform/StrFormat.h"

// ---------------------------------------------------------------- straight lines

namespace {

// Weighted least squares, with weight 1 when sigma is null. Needs at least two different x values
// and nonzero sigmas, as it divides by both. For x = 0, 1, 2 and y = 1, 3, 5: S = 3, Sx = 3, Sy =
// 9, the centred sums are st2 = 2 and bb = 4, so the slope is 4 / 2 = 2 and the intercept (9 - 3 *
// 2) / 3 = 1.
template <typename T>
void FitLineImpl(const T* x, const T* y, int n, const double* sigma, double* a, double* b,
                 double* sigA, double* sigB, double* r2, double* chi2Out, double* qOut) {
  double S = 0, Sx = 0, Sy = 0;
  for (int i = 0; i < n; ++i) {
    double w = sigma ? 1.0 / (sigma[i] * sigma[i]) : 1.0;
    S += w;
    Sx += x[i] * w;
    Sy += y[i] * w;
  }
  // Measuring x from its weighted mean makes the slope independent of the intercept and avoids
  // subtracting large, nearly equal sums.
  double sxoss = Sx / S, st2 = 0, bb = 0;
  for (int i = 0; i < n; ++i) {
    double t = sigma ? (x[i] - sxoss) / sigma[i] : x[i] - sxoss;
    st2 += t * t;
    bb += sigma ? t * y[i] / sigma[i] : t * y[i];
  }
  bb /= st2;
  double aa = (Sy - Sx * bb) / S;
  double sa = std::sqrt((1.0 + Sx * Sx / (S * st2)) / S);
  double sb = std::sqrt(1.0 / st2);
  double chi2 = 0, total = 0, mean = Sy / S;
  for (int i = 0; i < n; ++i) {
    double s = sigma ? sigma[i] : 1.0;
    double r = (y[i] - aa - bb * x[i]) / s;
    double d = (y[i] - mean) / s;
    chi2 += r * r;
    total += d * d;
  }
  double q = 1.0;
  if (sigma) {
    // The chance of a chi-square at least this large if the sigmas are right. Four points with
    // chi2 = 2 give GammaQ(1, 1), about 0.37. Without sigmas, or with two points, q stays 1.
    if (n > 2) q = QZ_FitKit::GammaQ(0.5 * (n - 2), 0.5 * chi2);
  } else {
    // Two points leave no degrees of freedom: the line is exact.
    double sigdat = n > 2 ? std::sqrt(chi2 / (n - 2)) : 0.0;
    // Without sigmas the errors so far assume a scatter of 1 in y; they are scaled by the scatter
    // actually found around the line.
    sa *= sigdat;
    sb *= sigdat;
  }
  if (a) *a = aa;
  if (b) *b = bb;
  if (sigA) *sigA = sa;
  if (sigB) *sigB = sb;
  // When all y are equal there is nothing to explain, and 1 is given instead of dividing by zero.
  if (r2) *r2 = total > 0 ? 1.0 - chi2 / total : 1.0;
  if (chi2Out) *chi2Out = chi2;
  if (qOut) *qOut = q;
}

}  // namespace

void FitStraightLine(const double* x, const double* y, int n, const double* sigma, double* a,
                     double* b, double* sigmaA, double* sigmaB, double* r2, double* chi2,
                     double* q) {
  FitLineImpl(x, y, n, sigma, a, b, sigmaA, sigmaB, r2, chi2, q);
}

void FitStraightLineRecord(const double* x, const double* y, int n, const double* sigma,
                           QZ_LineFit& f) {
  FitStraightLine(x, y, n, sigma, &f.a, &f.b, &f.sigmaA, &f.sigmaB, &f.R2, &f.chi2, &f.q);
}

void FitStraightLineRecordF(const float* x, const float* y, int n, const double* sigma,
                            QZ_LineFit& f) {
  QZ_FitKit::FitStraightLineF(x, y, n, sigma, &f.a, &f.b, &f.sigmaA, &f.sigmaB, &f.R2, &f.chi2,
                              &f.q);
}

void QZ_FitKit::FitStraightLineF(const float* x, const float* y, int n, const double* sigma,
                                 double* a, double* b, double* sigmaA, double* sigmaB, double* r2,
                                 double* chi2, double* q) {
  FitLineImpl(x, y, n, sigma, a, b, sigmaA, sigmaB, r2, chi2, q);
}

// ---------------------------------------------------------------- Gamma

double QZ_FitKit::LogGamma(double xx) {
  // Coefficients of the Lanczos approximation for xx > 0. Working with the logarithm matters for
  // large arguments: the gamma function itself exceeds a double from about 172.
  static const double cof[6] = {76.18009173,  -86.50532033,   24.01409822,
                                -1.231739516, 0.120858003e-2, -0.536382e-5};
  double x = xx - 1.0;
  double tmp = x + 5.5;
  tmp -= (x + 0.5) * std::log(tmp);
  double ser = 1.0;
  for (double c : cof) {
    x += 1.0;
    ser += c / x;
  }
  return -tmp + std::log(2.50662827465 * ser);
}

// Lower incomplete gamma function P(a, x) as a power series. Each term is the one before times x /
// (a + n), so the terms shrink quickly only while x is below about a + 1; GammaQ chooses
// accordingly.
void QZ_FitKit::GammaSeries(double* p, double a, double x, double* lnGamma) {
  double gln = LogGamma(a);
  if (lnGamma) *lnGamma = gln;
  // Answered here because the logarithm of x below needs x > 0.
  if (x <= 0.0) {
    *p = 0.0;
    return;
  }
  double ap = a, sum = 1.0 / a, del = sum;
  for (int n = 1; n <= 100; ++n) {
    ap += 1.0;
    del *= x / ap;
    sum += del;
    if (std::fabs(del) < std::fabs(sum) * 3.0e-7) break;
  }
  // Without convergence the partial sum stands.
  *p = sum * std::exp(-x + a * std::log(x) - gln);
}

// Upper function Q(a, x) as a continued fraction, the counterpart of the series for x from a + 1
// upwards.
void QZ_FitKit::GammaContinuedFraction(double* q, double a, double x, double* lnGamma) {
  double gln = LogGamma(a);
  if (lnGamma) *lnGamma = gln;
  double gold = 0.0, g = 0.0, fac = 1.0, b1 = 1.0, b0 = 0.0, a0 = 1.0, a1 = x;
  for (int n = 1; n <= 100; ++n) {
    double an = n, ana = an - a;
    // Multiplying by fac rescales numerators and denominators at each step, which keeps them from
    // overflowing while their ratio g stays the same.
    a0 = (a1 + a0 * ana) * fac;
    b0 = (b1 + b0 * ana) * fac;
    double anf = an * fac;
    a1 = x * a0 + anf * a1;
    b1 = x * b0 + anf * b1;
    // A zero denominator gives no estimate in this step; the recurrence goes on with the old
    // factor.
    if (a1 != 0.0) {
      fac = 1.0 / a1;
      g = b1 * fac;
      if (std::fabs((g - gold) / g) < 3.0e-7) break;
      gold = g;
    }
  }
  *q = std::exp(-x + a * std::log(x) - gln) * g;
}

// Both branches return Q = 1 - P. For a = 1 the result is exp(-x): x = 1 takes the series and
// gives about 0.368, x = 3 the fraction and about 0.050.
double QZ_FitKit::GammaQ(double a, double x) {
  double r, gln;
  if (x < a + 1.0) {
    GammaSeries(&r, a, x, &gln);
    return 1.0 - r;
  }
  GammaContinuedFraction(&r, a, x, &gln);
  return r;
}

double QZ_FitKit::StudentTInverse(double p, double df) {
  // Written as a negation so that NaN is turned away too.
  if (!(df > 0)) return 0.0;
  return gsl_cdf_tdist_Pinv(p, df);
}

// ---------------------------------------------------------------- nonlinear driver

namespace {

// The points of the fit in progress, one pair per thread: a fit on the worker
// and one of a picture on the window's thread do not meet.
thread_local std::vector<float> gFitX, gFitY;

// Passed through GSL as its untyped data pointer. p and r are scratch space for the
// single-precision models and must already have n and m elements.
struct NlFitContext {
  QZ_FitKit::ResidualModel model;
  int m, n;
  std::vector<float> p, r;
};

void NlEvaluate(NlFitContext& c, const double* params, double* out) {
  for (int j = 0; j < c.n; ++j) c.p[j] = static_cast<float>(params[j]);
  c.model(c.m, c.n, c.p.data(), c.r.data());
  for (int i = 0; i < c.m; ++i) out[i] = std::isfinite(c.r[i]) ? c.r[i] : 1e15;
}

// Central differences, steps fitting single-precision models; J gets m x n
// values, column-major.
void NlJacobian(NlFitContext& c, const double* params, std::vector<double>& J) {
  J.assign(static_cast<std::size_t>(c.m) * c.n, 0.0);
  std::vector<double> q(params, params + c.n), fp(c.m), fm(c.m);
  // About 0.0049, large enough for the difference to survive float rounding. A parameter of 0.1 is
  // moved by 0.0049, one of 100 by 0.49.
  const double h0 = std::cbrt(static_cast<double>(FLT_EPSILON));
  for (int j = 0; j < c.n; ++j) {
    double h = h0 * std::max(std::fabs(params[j]), 1.0);
    q[j] = params[j] + h;
    NlEvaluate(c, q.data(), fp.data());
    q[j] = params[j] - h;
    NlEvaluate(c, q.data(), fm.data());
    // Put back before the next parameter is varied, so that each column differs in one parameter
    // only.
    q[j] = params[j];
    for (int i = 0; i < c.m; ++i)
      J[i + static_cast<std::size_t>(j) * c.m] = (fp[i] - fm[i]) / (2.0 * h);
  }
}

// Hands x->data on directly, which relies on the vector having stride 1.
int NlGslF(const gsl_vector* x, void* data, gsl_vector* f) {
  auto& c = *static_cast<NlFitContext*>(data);
  std::vector<double> out(c.m);
  NlEvaluate(c, x->data, out.data());
  for (int i = 0; i < c.m; ++i) gsl_vector_set(f, i, out[i]);
  return GSL_SUCCESS;
}

int NlGslDf(const gsl_vector* x, void* data, gsl_matrix* Jout) {
  auto& c = *static_cast<NlFitContext*>(data);
  std::vector<double> p(c.n);
  for (int j = 0; j < c.n; ++j) p[j] = gsl_vector_get(x, j);
  std::vector<double> J;
  NlJacobian(c, p.data(), J);
  // J is column-major while gsl_matrix stores rows, so the values are copied one by one.
  for (int i = 0; i < c.m; ++i)
    for (int j = 0; j < c.n; ++j)
      gsl_matrix_set(Jout, i, j, J[i + static_cast<std::size_t>(j) * c.m]);
  return GSL_SUCCESS;
}

}  // namespace

// Refers to the calling thread's own buffer, whose contents last until that thread's next fit.
const std::vector<float>& QZ_FitKit::BufferX() { return gFitX; }
const std::vector<float>& QZ_FitKit::BufferY() { return gFitY; }

// params needs room for 2n values: n start values go in, and the fitted values followed by their n
// confidence half-widths come out. Returns the residual variance, 0 when no degrees of freedom
// remain, or -1 for arguments it refuses, in which case params is untouched.
double QZ_FitKit::FitNonlinear(const double* x, const double* y, int m, ResidualModel model,
                               double* params, int n) {
  if (n < 1 || n > 10 || m < 1 || !model || !x || !y || !params) return -1.0;
  // One slot more than there are points: PowerOffsetModel reads its fixed reference from index m.
  gFitX.assign(static_cast<std::size_t>(m) + 1, 0.0f);
  gFitY.assign(static_cast<std::size_t>(m), 0.0f);
  for (int i = 0; i < m; ++i) {
    gFitX[i] = static_cast<float>(x[i]);
    gFitY[i] = static_cast<float>(y[i]);
  }
  // For this model alone the caller's x must hold m + 1 values.
  if (model == &PowerOffsetModel) gFitX[m] = static_cast<float>(x[m]);

  NlFitContext c{model, m, n, std::vector<float>(n), std::vector<float>(m)};
  std::vector<double> start(n);
  for (int j = 0; j < n; ++j) start[j] = static_cast<float>(params[j]);

  // Starting from the start values means that a failed allocation, a failed init or a non-finite
  // result returns them unchanged.
  std::vector<double> sol(start);
  if (m >= n) {
    // GSL's default handler aborts the program on an error. It is switched off so that failures
    // arrive as return values, and put back after the workspace is freed.
    gsl_error_handler_t* old = gsl_set_error_handler_off();
    gsl_multifit_nlinear_parameters fp = gsl_multifit_nlinear_default_parameters();
    fp.trs = gsl_multifit_nlinear_trs_lm;
    gsl_multifit_nlinear_workspace* w =
        gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &fp, static_cast<std::size_t>(m), n);
    if (w) {
      gsl_multifit_nlinear_fdf fdf;
      fdf.f = NlGslF;
      fdf.df = NlGslDf;
      fdf.fvv = nullptr;
      fdf.n = static_cast<std::size_t>(m);
      fdf.p = static_cast<std::size_t>(n);
      fdf.params = &c;
      gsl_vector_view x0 = gsl_vector_view_array(start.data(), n);
      if (gsl_multifit_nlinear_init(&x0.vector, &fdf, w) == GSL_SUCCESS) {
        int info = 0;
        // At most 200 iterations. The status is not examined: the last position is taken even
        // without convergence, provided that all its values are finite.
        gsl_multifit_nlinear_driver(200, 1e-7, 1e-10, 1e-10, nullptr, nullptr, &info, w);
        gsl_vector* best = gsl_multifit_nlinear_position(w);
        bool finite = true;
        for (int j = 0; j < n; ++j) finite = finite && std::isfinite(gsl_vector_get(best, j));
        if (finite)
          for (int j = 0; j < n; ++j) sol[j] = gsl_vector_get(best, j);
      }
      gsl_multifit_nlinear_free(w);
    }
    gsl_set_error_handler(old);
  }
  // Parameters as the single-precision kit returns them.
  for (int j = 0; j < n; ++j) sol[j] = static_cast<float>(sol[j]);

  // Residuals and derivatives are computed again at the rounded parameters, so the statistics
  // belong to the values that are returned.
  std::vector<double> res(m);
  NlEvaluate(c, sol.data(), res.data());
  double ssr = 0;
  for (double r : res) ssr += r * r;
  std::vector<double> J, inv(static_cast<std::size_t>(n) * n);
  NlJacobian(c, sol.data(), J);
  const int rank = ColumnFitJacobianCovariance(J.data(), m, n, inv.data());
  // Uses the rank, not n, so parameters the data cannot tell apart do not cost a degree of
  // freedom: 20 points with rank 2 leave 18.
  float df = static_cast<float>(m - rank);
  double s2 = df > 0 ? ssr / df : 0.0;
  double t = df > 0 ? StudentTInverse(0.95, df) : 0.0;
  for (int j = 0; j < n; ++j) {
    params[j] = sol[j];
    double var = s2 * inv[j + static_cast<std::size_t>(j) * n];
    // Rounding can leave a tiny negative variance, which would make the root NaN.
    params[n + j] = t * std::sqrt(std::max(var, 0.0));
  }
  return static_cast<float>(s2);
}

// ---------------------------------------------------------------- models

void QZ_FitKit::SineDegModel(int m, int, const float* p, float* r) {
  // x and the phase p[1] are in degrees; p[0] is the amplitude and p[2] the offset.
  const float k = static_cast<float>(M_PI / 180.0);
  for (int i = 0; i < m; ++i) r[i] = gFitY[i] - (p[0] * std::sin((gFitX[i] + p[1]) * k) + p[2]);
}

void QZ_FitKit::PowerModel(int m, int n, const float* p, float* r) {
  for (int i = 0; i < m; ++i) {
    // The number of parameters selects the form: with two the base is x itself, with three it is x
    // less the fitted shift p[2].
    float base = n == 2 ? gFitX[i] : gFitX[i] - p[2];
    r[i] = gFitY[i] - p[0] * std::pow(base, p[1]);
  }
}

void QZ_FitKit::PowerOffsetModel(int m, int, const float* p, float* r) {
  // The shift is a given constant here and is not fitted.
  float ref = gFitX[m];
  for (int i = 0; i < m; ++i) r[i] = gFitY[i] - p[0] * std::pow(gFitX[i] - ref, p[1]);
}

void QZ_FitKit::CoreyModel(int m, int, const float* p, float* r) {
  for (int i = 0; i < m; ++i) {
    // The parameters enter as squares, so both end saturations stay at or above zero whichever
    // sign the solver tries. With both at 0, x = 0.5 gives s = 0.5 and f = 0.25 * 0.75 = 0.1875.
    float s = (1.0f - gFitX[i] - p[0] * p[0]) / (1.0f - p[1] * p[1] - p[0] * p[0]);
    float f = (1.0f - s) * (1.0f - s) * (1.0f - s * s);
    r[i] = gFitY[i] - f;
  }
}

// ---------------------------------------------------------------- column fits

namespace {

// First used column whose name contains "*Fit"; the column count when none.
int FitColumnStart(QZ_MultiVarObj& t) {
  for (int i = 0; i < t.columnCount; ++i)
    if (t.vars[i].name.find("*Fit") != std::string::npos) return i;
  return t.columnCount;
}

// Lowering the count drops the old fit line and whatever follows it, so repeated fits do not pile
// up.
void FitCutHeaders(QZ_MultiVarObj& t) {
  int h = t.FindHeader("Fitting");
  if (h >= 0) t.headerCount = h;
}

void FitAddHeader(QZ_MultiVarObj& t, const std::string& text) {
  // With all slots in use, the last line is overwritten.
  int h = std::min(t.headerCount, QZ_MultiVarObj::kHeaderSlots - 1);
  t.header[h] = text;
  t.headerCount = h + 1;
}

}  // namespace

// Type 1 is a line, 2 to 4 are power laws, 5 is Corey and 8 a sine. Returns the new column count,
// or 0 when refused; the refusals all come before the table is changed.
int QZ_MultiVarObj::FitColumns(int type, int lag, float* c) {
  int ix = FindXColumn(), iy = FindYColumn();
  if (ix < 0 || iy < 0) return 0;
  if (type != 1 && type != 2 && type != 3 && type != 4 && type != 5 && type != 8) return 0;
  // Points at the old fit's first column when there is one, so a new fit takes its place.
  int k = FitColumnStart(*this);
  if (k + 2 > columnCapacity) return 0;
  int n = std::min(vars[0].count, rowCapacity);
  if (n < 1) return 0;
  // Also cuts off what lay beyond: a two-column fit after a four-column spline leaves just the
  // two.
  columnCount = k + 2;
  FitCutHeaders(*this);
  const double* x = columnTable[ix];
  const double* y = columnTable[iy];
  double* fit = columnTable[k];
  double* err = columnTable[k + 1];
  std::string fitName = "*Fit";
  if (type == 1) {
    // Pairs x[i] with y[i + lag]. With n = 10 and lag = 3 there are 7 pairs, x[0..6] with y[3..9],
    // and the first three rows of the fit columns are set to 0.
    lag = std::clamp(lag, 0, n - 1);
    int m = n - lag;
    QZ_LineFit f;
    FitStraightLineRecord(x, y + lag, m, nullptr, f);
    for (int i = 0; i < lag; ++i) fit[i] = err[i] = 0.0;
    double ss = 0;
    for (int i = 0; i < m; ++i) {
      fit[lag + i] = f.a + f.b * x[i];
      err[lag + i] = y[lag + i] - fit[lag + i];
      ss += err[lag + i] * err[lag + i];
    }
    double se = std::sqrt(ss / m);
    // Uses the base-10 logarithm of the standard error, so the figure compares only with others
    // formed in the same way, such as the nonlinear fits below.
    double aic = m * std::log10(se) + 2 * 2;
    FitAddHeader(*this, platform::StrFormat(
                            "Fitting(iX=%d, iY=%d):Linear y(i)=%.4f(%.4f) + %.4f(%.4f) X(i-%d); "
                            "R2=%.4f, SE=%.4f, AIC=%.2f",
                            ix, iy, f.a, f.sigmaA, f.b, f.sigmaB, lag, f.R2, se, aic));
  } else {
    // The nonlinear models use the n points as they stand (no lag).
    std::vector<double> xs(x, x + n);
    // The extra value at index n is the reference slot FitNonlinear reads for PowerOffsetModel.
    xs.push_back(0.0);
    // FitNonlinear writes 2 * np values here and accepts up to 10 parameters.
    double p[20] = {};
    int np = 2;
    QZ_FitKit::ResidualModel model = QZ_FitKit::PowerModel;
    switch (type) {
      case 2:
        p[0] = 0.1;
        p[1] = 1.0;
        break;
      case 3:
        np = 3;
        p[0] = 0.1;
        p[1] = 1.0;
        p[2] = 0.0;
        break;
      case 4:
        model = QZ_FitKit::PowerOffsetModel;
        p[0] = 0.1;
        p[1] = 1.0;
        xs[n] = c ? c[0] : 0.0f;
        break;
      case 5:
        model = QZ_FitKit::CoreyModel;
        // Must not start at 0: the model depends on the squares, whose slope vanishes there, and
        // the solver would have no direction to move in.
        p[0] = 0.1;
        p[1] = 0.1;
        fitName = "*Fit:Krg(Corey)";
        break;
      // Only type 8 gets here, as the check at the top lets no other value through.
      default:
        model = QZ_FitKit::SineDegModel;
        np = 3;
        p[0] = 1.0;
        p[1] = 0.0;
        p[2] = 0.0;
        break;
    }
    QZ_FitKit::FitNonlinear(xs.data(), y, n, model, p, np);
    // Fitted values from the model's residuals at the fitted parameters.
    std::vector<float> fp(np), r(n);
    for (int j = 0; j < np; ++j) fp[j] = static_cast<float>(p[j]);
    // Reads the points FitNonlinear left in this thread's buffers. A residual is y less the model,
    // so y = 5.0 with residual 0.2 gives a fitted value of 4.8.
    model(n, np, fp.data(), r.data());
    const std::vector<float>& by = QZ_FitKit::BufferY();
    for (int i = 0; i < n; ++i) fit[i] = static_cast<double>(by[i]) - r[i];
    std::string text;
    switch (type) {
      case 2:
        text = platform::StrFormat("Fitting(iX=%d, iY=%d):Power y=%.4f * x^%.4f 95C(%.4f, %.4f)",
                                   ix, iy, p[0], p[1], p[2], p[3]);
        break;
      case 3:
        // The arguments follow the text, not the parameter order: the shift p[2] comes before the
        // exponent p[1], and their half-widths are swapped likewise.
        text = platform::StrFormat(
            "Fitting(iX=%d, iY=%d):Power_cus y=%.4f * (x-%.4f)^%.4f 95C(%.4f, %.4f, %.4f)", ix, iy,
            p[0], p[2], p[1], p[3], p[5], p[4]);
        break;
      case 4:
        text = platform::StrFormat(
            "Fitting(iX=%d, iY=%d):Power y=%.4f * (x-c(=%.4f))^%.4f 95C(%.4f, %.4f)", ix, iy, p[0],
            xs[n], p[1], p[2], p[3]);
        break;
      case 5:
        text = platform::StrFormat("Fitting(iX=%d, iY=%d):Corey Slr=%.4f(%.4f), Sgr=%.4f(%.4f)", ix,
                                   iy, p[0] * p[0], p[2] * p[2], p[1] * p[1], p[3] * p[3]);
        break;
      default:
        text = platform::StrFormat("Fitting(iX=%d, iY=%d): y= %.4f * sin(x + %.4f) + %.4f", ix, iy,
                                   p[0], p[1], p[2]);
        break;
    }
    double mean = 0;
    for (int i = 0; i < n; ++i) mean += y[i];
    mean /= n;
    double S = 0, T = 0;
    for (int i = 0; i < n; ++i) {
      err[i] = y[i] - fit[i];
      S += err[i] * err[i];
      T += (y[i] - mean) * (y[i] - mean);
    }
    double r2 = T > 0 ? 1.0 - S / T : 1.0;
    double se = std::sqrt(S / n);
    double aic = n * std::log10(se) + 2.0 * np;
    text += platform::StrFormat("SE=%.6f, R2=%.2f, AIC=%.2f", se, r2, aic);
    FitAddHeader(*this, text);
  }
  const QZ_Var1D& yv = vars[iy];
  // Both new columns take over the range and unit of the Y column instead of ranges of their own.
  vars[k].Set(n, yv.vmin, yv.vmax, fitName.c_str(), yv.unit.c_str(), 0);
  vars[k].plotStyle = 2;
  vars[k + 1].Set(n, yv.vmin, yv.vmax, "*Fit_Err", yv.unit.c_str(), 0);
  vars[k + 1].plotStyle = 1;
  return columnCount;
}

namespace {

// Least-squares B-spline of the given order with dim coefficients on uniform
// knots over the x range; values into fit, residuals into err. Returns the
// sum of squared errors, or -1 when the spline cannot be made.
double FitSplineOnce(const double* x, const double* y, int n, int order, int dim, double* fit,
                     double* err) {
  // dim must reach order, or fewer than two breakpoints would remain below. When -1 is returned,
  // fit and err have not been written.
  if (order < 1 || dim < order || n < 1) return -1.0;
  double lo = *std::min_element(x, x + n), hi = *std::max_element(x, x + n);
  if (!(hi > lo)) return -1.0;
  // GSL makes nbreak + order - 2 coefficients, so this yields exactly dim: order 4 and dim 10 need
  // 8 breakpoints.
  std::size_t nbreak = static_cast<std::size_t>(dim - order + 2);
  gsl_bspline_workspace* w = gsl_bspline_alloc(static_cast<std::size_t>(order), nbreak);
  if (!w) return -1.0;
  gsl_bspline_knots_uniform(lo, hi, w);
  gsl_vector* B = gsl_vector_alloc(static_cast<std::size_t>(dim));
  std::vector<double> A(static_cast<std::size_t>(n) * dim);  // column-major
  // Row i of A holds the values of all dim basis functions at x[i]; the solver then finds the
  // coefficients for y.
  for (int i = 0; i < n; ++i) {
    gsl_bspline_eval(x[i], B, w);
    for (int j = 0; j < dim; ++j) A[i + static_cast<std::size_t>(j) * n] = gsl_vector_get(B, j);
  }
  gsl_vector_free(B);
  gsl_bspline_free(w);
  ColumnFitSplineValues(A.data(), y, n, dim, fit);
  double sse = 0;
  for (int i = 0; i < n; ++i) {
    err[i] = y[i] - fit[i];
    sse += err[i] * err[i];
  }
  return sse;
}

// Misfit plus a penalty of ln(n) for each of order + 2d terms. With n = 100, sse = 1, order 4 and
// d = 10 this is -460.5 + 110.5 = -350. The floor keeps an exact fit from taking the logarithm of
// zero.
double FitBic(double sse, int n, int order, int d) {
  double q = std::max(sse / n, 1e-300);
  return n * std::log(q) + std::log(static_cast<double>(n)) * (order + 2 * d);
}

}  // namespace

// Fills four columns: fit and residual for the requested dimension, then the same for the best one
// found. Returns null when refused, before the table is changed.
const char* QZ_MultiVarObj::FitSpline(int order, int dim) {
  int ix = FindXColumn(), iy = FindYColumn();
  if (ix < 0 || iy < 0) return nullptr;
  int k = FitColumnStart(*this);
  if (k + 4 > columnCapacity) return nullptr;
  int n = std::min(vars[0].count, rowCapacity);
  if (n < 1) return nullptr;
  columnCount = k + 4;
  FitCutHeaders(*this);
  const double* x = columnTable[ix];
  const double* y = columnTable[iy];
  double sse0 = FitSplineOnce(x, y, n, order, dim, columnTable[k], columnTable[k + 1]);
  double bic0 = sse0 >= 0 ? FitBic(sse0, n, order, dim) : 1e10;

  // For order 4, dim 10 and 100 points the limits are 4 and 32. Dimensions 4 to 31 are tried, as
  // the pass at top is kept for the final fit.
  int lowest = std::max(dim - 20, order);
  int top = std::min(n, dim + 22);
  double best = 1e10;
  int bestD = dim;
  std::vector<double> triedD, triedBic, triedSs;
  for (int d = lowest; d <= top; ++d) {
    if (d == top) {
      // Each trial overwrites these two columns, so the winner has to be fitted once more at the
      // end.
      FitSplineOnce(x, y, n, order, bestD, columnTable[k + 2], columnTable[k + 3]);
      break;
    }
    double sse = FitSplineOnce(x, y, n, order, d, columnTable[k + 2], columnTable[k + 3]);
    double bic = sse >= 0 ? FitBic(sse, n, order, d) : 1e10;
    triedD.push_back(d);
    triedBic.push_back(bic);
    triedSs.push_back(sse);
    // Strictly less, so the smaller dimension wins a tie. A failed trial counts as 1e10 and cannot
    // win.
    if (bic < best) {
      best = bic;
      bestD = d;
    }
  }
  int rows = static_cast<int>(triedD.size());
  // Lists the trials in the child table, one row per dimension, for plotting BIC and squared error
  // against it. Failed trials appear with 1e10 and -1.
  if (child && rows > 0) {
    QZ_MultiVarObj& ch = *child;
    ch.Allocate(3, rows);
    for (int r = 0; r < rows && r < ch.rowCapacity; ++r) {
      ch.columnTable[0][r] = triedD[r];
      ch.columnTable[1][r] = triedBic[r];
      ch.columnTable[2][r] = triedSs[r];
    }
    ch.vars[0].Set(rows, lowest, top, "dim", " ", 1);
    ch.vars[1].Set(rows, 0, 0, "BIC", " ", 2);
    ch.vars[1].ComputeRange();
    ch.vars[2].Set(rows, 0, 0, "SS", " ", 2);
    ch.vars[2].ComputeRange();
    ch.columnCount = 3;
    ch.header[0] = "BIC of Spline fitting";
    ch.headerCount = 1;
  }
  const QZ_Var1D& yv = vars[iy];
  const char* names[4] = {"*Fit:Spline", "*Fit_Err", "*Fit(best)", "*Fit_Err"};
  for (int c = 0; c < 4; ++c) {
    vars[k + c].Set(n, yv.vmin, yv.vmax, names[c], yv.unit.c_str(), 0);
    vars[k + c].plotStyle = (c % 2 == 0) ? 2 : 1;
  }
  // Stored in a member because the caller gets a pointer into it, which holds until fitResult
  // changes.
  fitResult = platform::StrFormat(
      "Fitting(iX=%d, iY=%d):Spline (order=%d, dim=%d), BIC=%.4f, Best: (order=%d, dim=%d), "
      "BIC=%.4f",
      ix, iy, order, dim, bic0, order, bestD, best);
  FitAddHeader(*this, fitResult);
  return fitResult.c_str();
}
