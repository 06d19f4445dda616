// Least-squares B-splines over GSL's B-spline basis and linear least
// squares.
#include <gsl/gsl_bspline.h>
#include <gsl/gsl_multifit.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "numerics/Imsl.h"

// Fits B-spline curves to samples by least squares and measures how well such curves fit sliding
// stretches of a series. A fit hands back a heap object that owns the GSL workspace, the
// coefficients c and a scratch vector B, and its destructor releases whichever of them were
// allocated. Evaluation multiplies the basis values at x by c, and the caller frees the object at
// the end. The window routine keeps no such object: it builds one orthonormal basis and reuses it
// for each window, returning only residual sums.
struct Imsl_d_spline {
  gsl_bspline_workspace* w = nullptr;
  gsl_vector* c = nullptr;
  gsl_vector* B = nullptr;
  double a = 0, b = 0;
  ~Imsl_d_spline() {
    if (w) gsl_bspline_free(w);
    if (c) gsl_vector_free(c);
    if (B) gsl_vector_free(B);
  }
};

// x has to be ascending: its first and last values become the range of the curve, and the knot
// placement below interpolates between neighbours. Returns null when the sizes do not fit, the
// range is empty or not finite, or the solve fails; otherwise the caller owns the result.
Imsl_d_spline* imsl_d_spline_least_squares(int n, const double* x, const double* y,
                                           int coefficients, int order, bool optimizeKnots,
                                           double* sse) {
  if (!x || !y || order < 1 || coefficients < order || n < coefficients || n < 2) return nullptr;
  const double a = x[0], b = x[n - 1];
  if (!(b > a) || !std::isfinite(a) || !std::isfinite(b)) return nullptr;
  // GSL's basis has breakpoints + order - 2 functions, so 8 cubic coefficients (order 4) take 6
  // breakpoints, 4 of them interior.
  const int nbreak = coefficients - order + 2;
  auto* s = new Imsl_d_spline;
  s->a = a, s->b = b;
  s->w = gsl_bspline_alloc(std::size_t(order), std::size_t(nbreak));
  if (!s->w) {
    delete s;
    return nullptr;
  }
  if (optimizeKnots && nbreak > 2) {
    gsl_vector* breaks = gsl_vector_alloc(std::size_t(nbreak));
    gsl_vector_set(breaks, 0, a);
    gsl_vector_set(breaks, std::size_t(nbreak - 1), b);
    double last = a;
    for (int i = 1; i < nbreak - 1; ++i) {
      // Interior breakpoints sit at equal shares of the samples rather than of the range, so dense
      // regions get more knots. With 101 samples and 6 breakpoints the first one falls on x[20].
      const double q = double(i) * (n - 1) / (nbreak - 1);
      const int j = std::clamp(int(q), 0, n - 2);
      double v = x[j] + (q - j) * (x[j + 1] - x[j]);
      // Breakpoints must increase: a tiny step past a repeated one.
      if (!(v > last)) v = last + (b - a) * 1e-9;
      // The cap rises with i, which leaves room below b for the breakpoints still to come even
      // when many samples share the last x.
      v = std::min(v, b - (b - a) * 1e-9 * (nbreak - i));
      gsl_vector_set(breaks, std::size_t(i), v);
      last = v;
    }
    gsl_bspline_knots(breaks, s->w);
    gsl_vector_free(breaks);
  } else {
    gsl_bspline_knots_uniform(a, b, s->w);
  }
  const std::size_t p = std::size_t(coefficients);
  s->B = gsl_vector_alloc(p);
  s->c = gsl_vector_alloc(p);
  gsl_matrix* X = gsl_matrix_alloc(std::size_t(n), p);
  gsl_vector* Y = gsl_vector_alloc(std::size_t(n));
  gsl_matrix* cov = gsl_matrix_alloc(p, p);
  for (int i = 0; i < n; ++i) {
    // Clamping keeps the argument inside the knot range, since the basis is defined only between a
    // and b.
    gsl_bspline_eval(std::clamp(x[i], a, b), s->B, s->w);
    for (std::size_t j = 0; j < p; ++j)
      gsl_matrix_set(X, std::size_t(i), j, gsl_vector_get(s->B, j));
    gsl_vector_set(Y, std::size_t(i), y[i]);
  }
  gsl_multifit_linear_workspace* mw = gsl_multifit_linear_alloc(std::size_t(n), p);
  double chisq = 0;
  // The call requires a covariance matrix, but only the coefficients and chisq, the sum of squared
  // residuals, are used.
  const int status = gsl_multifit_linear(X, Y, s->c, cov, &chisq, mw);
  gsl_multifit_linear_free(mw);
  gsl_matrix_free(X);
  gsl_vector_free(Y);
  gsl_matrix_free(cov);
  if (status != 0 || !std::isfinite(chisq)) {
    delete s;
    return nullptr;
  }
  if (sse) *sse = chisq;
  return s;
}

// Outside the fitted range the curve holds its end value. Although s is const, each call
// overwrites its scratch vector B, so threads must not evaluate the same spline at once.
double imsl_d_spline_value(double x, const Imsl_d_spline* s) {
  if (!s) return std::nan("");
  gsl_bspline_eval(std::clamp(x, s->a, s->b), s->B, s->w);
  double v = 0;
  for (std::size_t j = 0; j < s->c->size; ++j)
    v += gsl_vector_get(s->c, j) * gsl_vector_get(s->B, j);
  return v;
}

void imsl_d_spline_free(Imsl_d_spline* s) { delete s; }

bool SplineWindowSse(int n, const double* x, const double* y, int length, int first, int count,
                     int coefficients, int order, double* sse) {
  if (!x || !y || !sse || order < 1 || coefficients < order || length < coefficients ||
      length < 2 || count < 1 || first < 0 || first + count - 1 + length > n)
    return false;
  // All of x must be evenly spaced. Then the basis values depend only on the position within a
  // window, and the design of the first window serves every other one.
  const double step = (x[n - 1] - x[0]) / (n - 1);
  if (!(step > 0)) return false;
  for (int i = 0; i < n; ++i)
    if (std::fabs(x[i] - (x[0] + i * step)) > 1e-9 * step) return false;
  // The design of the first window, column by column.
  const std::size_t p = std::size_t(coefficients), L = std::size_t(length);
  const double a = x[first], b = x[first + length - 1];
  gsl_bspline_workspace* w =
      gsl_bspline_alloc(std::size_t(order), std::size_t(coefficients - order + 2));
  if (!w) return false;
  gsl_bspline_knots_uniform(a, b, w);
  gsl_vector* B = gsl_vector_alloc(p);
  std::vector<double> Q(p * L);
  for (std::size_t i = 0; i < L; ++i) {
    gsl_bspline_eval(std::clamp(x[std::size_t(first) + i], a, b), B, w);
    for (std::size_t k = 0; k < p; ++k) Q[k * L + i] = gsl_vector_get(B, k);
  }
  gsl_vector_free(B);
  gsl_bspline_free(w);
  // Modified Gram-Schmidt, twice, for an orthonormal basis of its columns.
  for (std::size_t k = 0; k < p; ++k) {
    double* q = Q.data() + k * L;
    double before = 0;
    for (std::size_t i = 0; i < L; ++i) before += q[i] * q[i];
    // The second pass removes what rounding left of the earlier directions after the first, which
    // matters when neighbouring columns are nearly parallel.
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t j = 0; j < k; ++j) {
        const double* e = Q.data() + j * L;
        double d = 0;
        for (std::size_t i = 0; i < L; ++i) d += e[i] * q[i];
        for (std::size_t i = 0; i < L; ++i) q[i] -= d * e[i];
      }
    double norm = 0;
    for (std::size_t i = 0; i < L; ++i) norm += q[i] * q[i];
    // The norms are squared, so a column that keeps less than 1e-10 of its length counts as
    // dependent on the earlier ones. The routine then returns false before anything is written to
    // sse.
    if (!(norm > 1e-20 * before) || !(before > 0)) return false;
    norm = 1 / std::sqrt(norm);
    for (std::size_t i = 0; i < L; ++i) q[i] *= norm;
  }
  // Each window: its projection on the basis, then the residual sum.
#pragma omp parallel for schedule(static)
  for (int j = 0; j < count; ++j) {
    const double* yw = y + first + j;
    // The window is copied because the projections are subtracted in place. Q is only read and
    // each iteration writes its own sse[j], so the loop can run in parallel.
    std::vector<double> r(yw, yw + length);
    for (std::size_t k = 0; k < p; ++k) {
      const double* q = Q.data() + k * L;
      double d = 0;
      for (std::size_t i = 0; i < L; ++i) d += q[i] * r[i];
      for (std::size_t i = 0; i < L; ++i) r[i] -= d * q[i];
    }
    double s = 0;
    for (std::size_t i = 0; i < L; ++i) s += r[i] * r[i];
    sse[j] = s;
  }
  return true;
}
