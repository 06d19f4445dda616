/*
 * Fits and evaluates cubic splines, and smooths, tapers and envelopes sampled series and grids.
 * Two templates hold the one-dimensional spline arithmetic for double and float; setup produces
 * second derivatives that evaluation needs together with the same knots and values. The
 * two-dimensional routines run these over the rows along x2, then fit one temporary column along
 * x1, and RefineGrid repeats that for each refined point. EnvelopeSpline instead builds a B-spline
 * matrix with GSL and passes it to InterpolationLeastSquares. Apart from GSL's error handler,
 * swapped during that fit, nothing is kept between calls.
 */
#include "core/Interpolation.h"

#include <gsl/gsl_bspline.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_vector.h>

#include <cmath>
#include <vector>

#include "core/InterpolationLinAlg.h"
#include "core/MathUtil.h"
#include "core/Rounding.h"

namespace {

// Solves the tridiagonal system for the second derivatives in two sweeps. During the forward sweep
// y2 holds elimination factors and u the reduced right-hand side; the backward sweep turns y2 into
// the result. Neighbouring x must differ, since their differences are divisors.
template <typename T>
void SplineSetupT(const T* x, const T* y, int n, T yp1, T ypn, T* y2) {
  if (n < 1) return;
  if (n == 1) {
    y2[0] = 0;
    return;
  }
  std::vector<T> u(n - 1);
  if (yp1 > T(0.99e30)) {
    y2[0] = u[0] = 0;
  } else {
    // A given slope makes the first equation 2*M0 + M1 = (6/h) * (secant - yp1), with M the second
    // derivatives; solved for M0 this gives the factor -0.5 and the constant in u[0].
    y2[0] = T(-0.5);
    u[0] = (T(3) / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0]) - yp1);
  }
  for (int i = 1; i < n - 1; ++i) {
    // Share of the left interval in the two around knot i: knots 0, 1, 3 give 1/3. After a natural
    // start p is then 2 and the factor y2[1] is -1/3.
    const T sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const T p = sig * y2[i - 1] + T(2);
    y2[i] = (sig - T(1)) / p;
    u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    u[i] = (T(6) * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
  }
  T qn, un;
  if (ypn > T(0.99e30)) {
    qn = un = 0;
  } else {
    qn = T(0.5);
    un = (T(3) / (x[n - 1] - x[n - 2])) * (ypn - (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]));
  }
  // With qn and un both 0 the last second derivative becomes 0, the natural end.
  y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + T(1));
  // Runs downwards because each value needs the finished one to its right, while y2[k] still holds
  // its own factor.
  for (int k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

template <typename T>
T SplineValueT(const T* xa, const T* ya, const T* y2a, int n, T x) {
  if (n < 1) return 0;
  if (n == 1) return ya[0];
  int lo = 0, hi = n - 1;
  // Bisects until lo and hi are neighbours. A position on an inner knot falls in the interval to
  // its right; one outside the table ends in the first or last interval.
  while (hi - lo > 1) {
    const int k = (hi + lo) >> 1;
    if (xa[k] > x)
      hi = k;
    else
      lo = k;
  }
  const T h = xa[hi] - xa[lo];
  const T a = (xa[hi] - x) / h;
  const T b = (x - xa[lo]) / h;
  // a and b are linear weights that sum to 1. The cubic terms vanish where a or b is 0 or 1, so
  // the curve passes through the knots.
  return a * ya[lo] + b * ya[hi] +
         ((a * a * a - a) * y2a[lo] + (b * b * b - b) * y2a[hi]) * (h * h) / T(6);
}

}  // namespace

namespace QZ_Math {

void SplineSetup(const double* x, const double* y, int n, double yp1, double ypn, double* y2) {
  SplineSetupT(x, y, n, yp1, ypn, y2);
}

void SplineValue(const double* x, const double* y, const double* y2, int n, double at,
                 double* result) {
  *result = SplineValueT(x, y, y2, n, at);
}

void Spline2DPrepare(const double* /*x1*/, const double* x2, double** y, int m, int n,
                     double** y2) {
  // 1e30 exceeds the template's 0.99e30 limit and so selects natural ends. Each y2[i] must already
  // have room for n values.
  for (int i = 0; i < m; ++i) SplineSetup(x2, y[i], n, 1e30, 1e30, y2[i]);
}

void Spline2DValue(const double* x1, const double* x2, double** y, double** y2, int m, int n,
                   double a1, double a2, double* result) {
  if (m < 1) {
    *result = 0;
    return;
  }
  // The row results form a new column for each a2, so its spline cannot be prepared beforehand and
  // is set up on each call.
  std::vector<double> col(m), col2(m);
  // One iteration per row, each writing its own element only. Small tables
  // stay on one thread: starting the team would cost more than the rows.
#pragma omp parallel for schedule(static) if (m >= 32)
  for (int i = 0; i < m; ++i) SplineValue(x2, y[i], y2[i], n, a2, &col[i]);
  SplineSetup(x1, col.data(), m, 1e30, 1e30, col2.data());
  SplineValue(x1, col.data(), col2.data(), m, a1, result);
}

void SplineSetupF(const float* x, const float* y, int n, float yp1, float ypn, float* y2) {
  SplineSetupT(x, y, n, yp1, ypn, y2);
}

void SplineValueF(const float* x, const float* y, const float* y2, int n, float at, float* result) {
  *result = SplineValueT(x, y, y2, n, at);
}

void Spline2DPrepareF(const float* /*x1*/, const float* x2, float** y, int m, int n, float** y2) {
  for (int i = 0; i < m; ++i) SplineSetupF(x2, y[i], n, 1e30f, 1e30f, y2[i]);
}

void Spline2DValueF(const float* x1, const float* x2, float** y, float** y2, int m, int n, float a1,
                    float a2, float* result) {
  if (m < 1) {
    *result = 0;
    return;
  }
  std::vector<float> col(m), col2(m);
  for (int i = 0; i < m; ++i) SplineValueF(x2, y[i], y2[i], n, a2, &col[i]);
  SplineSetupF(x1, col.data(), m, 1e30f, 1e30f, col2.data());
  SplineValueF(x1, col.data(), col2.data(), m, a1, result);
}

float InterpolateTableF(const float* x, const float* y, int n, float xi) {
  // The negated comparison also steps past a NaN xi, which runs off the end and returns 0. For x =
  // {0, 10}, y = {0, 5} and xi = 4 the loop stops at i = 1 and the result is 2.
  int i = 0;
  while (i < n && !(xi <= x[i])) ++i;
  if (i >= n || i == 0) return 0;
  return y[i - 1] + (y[i] - y[i - 1]) * (xi - x[i - 1]) / (x[i] - x[i - 1]);
}

float** RefineGrid(float** g, int nx, int ny, int b) {
  if (b < 2 || nx < 1 || ny < 1 || !g) return nullptr;
  float** out = Alloc2DFloat(nx * b, ny * b);
  float** y2 = Alloc2DFloat(nx, ny);
  if (!out || !y2) {
    Free2D(out);
    Free2D(y2);
    return nullptr;
  }
  std::vector<float> x1(nx), x2(ny);
  // The node spacing of 10 must match the 10.0f in the query positions below. With b = 4, r = 1, k
  // = 2 the query is 10 + 20/4 = 15, halfway between coarse rows 1 and 2, stored in row 6. Points
  // after the last coarse node are extrapolated.
  for (int i = 0; i < nx; ++i) x1[i] = 10.0f * i;
  for (int j = 0; j < ny; ++j) x2[j] = 10.0f * j;
  Spline2DPrepareF(x1.data(), x2.data(), g, nx, ny, y2);
  for (int r = 0; r < nx; ++r)
    for (int k = 0; k < b; ++k)
      for (int p = 0; p < ny; ++p)
        for (int q = 0; q < b; ++q)
          Spline2DValueF(x1.data(), x2.data(), g, y2, nx, ny, 10.0f * r + 10.0f * k / b,
                         10.0f * p + 10.0f * q / b, &out[b * r + k][b * p + q]);
  Free2D(y2);
  return out;
}

void Smooth1D(double* y, int n, int passes) {
  if (n < 3) return;
  std::vector<double> old(n);
  for (int pass = 0; pass < passes; ++pass) {
    // Each pass averages from a copy; reading y directly would mix in neighbours already smoothed
    // in this pass.
    old.assign(y, y + n);
    for (int j = 1; j < n - 1; ++j) y[j] = (old[j - 1] + old[j] + old[j + 1]) * 0.333333333;
  }
}

void Smooth2DFloat(float** g, int cols, int rows, int passes) {
  if (cols < 3 || rows < 3) return;
  std::vector<float> old(static_cast<size_t>(cols) * rows);
  for (int pass = 0; pass < passes; ++pass) {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) old[static_cast<size_t>(r) * cols + c] = g[r][c];
    auto O = [&](int r, int c) { return old[static_cast<size_t>(r) * cols + c]; };
    for (int r = 1; r < rows - 1; ++r)
      for (int c = 1; c < cols - 1; ++c)
        g[r][c] = 0.2f * (O(r, c) + O(r - 1, c) + O(r + 1, c) + O(r, c - 1) + O(r, c + 1));
  }
}

void Smooth2DMasked(float** g, int cols, int rows, int passes, float** mask, float lo, float hi) {
  if (cols < 3 || rows < 3) return;
  // Zeroed once: a node without any counted position is copied back from it.
  std::vector<float> work(static_cast<size_t>(cols) * rows, 0.0f);
  auto W = [&](int r, int c) -> float& { return work[static_cast<size_t>(r) * cols + c]; };
  auto in = [&](int r, int c) { return mask[r][c] >= lo && mask[r][c] <= hi; };
  for (int pass = 0; pass < passes; ++pass) {
    for (int r = 1; r < rows - 1; ++r)
      for (int c = 1; c < cols - 1; ++c) {
        // Dividing by the sum of counted weights keeps the mean unbiased near the mask's edge: a
        // counted node of 3 and one counted edge neighbour of 6 give (1.5 + 1.5) / 0.75 = 4. A
        // node that is not counted itself is still filled from counted neighbours.
        float sw = 0, sv = 0;
        auto add = [&](int rr, int cc, float w) {
          if (in(rr, cc)) {
            sw += w;
            sv += w * g[rr][cc];
          }
        };
        add(r, c, 0.5f);
        add(r - 1, c, 0.25f);
        add(r + 1, c, 0.25f);
        add(r, c - 1, 0.25f);
        add(r, c + 1, 0.25f);
        add(r - 1, c - 1, 0.2f);
        add(r - 1, c + 1, 0.2f);
        add(r + 1, c - 1, 0.2f);
        add(r + 1, c + 1, 0.2f);
        if (sw > 0) W(r, c) = sv / sw;
      }
    // Copied back after the whole grid is done, so the pass reads old values throughout.
    for (int r = 1; r < rows - 1; ++r)
      for (int c = 1; c < cols - 1; ++c) g[r][c] = W(r, c);
  }
}

namespace {

// Weight i of an m-sample taper; the outermost sample becomes 0.
inline double TaperWeight(int i, int m) { return (1 - std::cos(3.1415926 * i / m)) / 2; }

// A taper longer than the series would index before its start.
void TaperEnds(double* y, int n, int mStart, int mEnd) {
  if (mStart > n) mStart = n;
  if (mEnd > n) mEnd = n;
  // For mStart = 4 the weights are 0, 0.146, 0.5 and 0.854. Samples reached by both tapers are
  // multiplied by both weights.
  for (int i = 0; i < mStart; ++i) y[i] *= TaperWeight(i, mStart);
  for (int i = 0; i < mEnd; ++i) y[n - 1 - i] *= TaperWeight(i, mEnd);
}

}  // namespace

void CosineTaper(double* y, int n, int ends, float fraction) {
  if (n < 1) return;
  const int m = RoundFloatToInt(n * fraction);
  if (m <= 0) return;
  TaperEnds(y, n, (ends & 1) ? m : 0, (ends & 2) ? m : 0);
}

void CosineTaper2(double* y, int n, double startFraction, double endFraction) {
  if (n < 1) return;
  // Rounds down: 10 samples with 0.25 taper 2, with weights 0 and 0.5. Negative counts become 0
  // below.
  const int m1 = static_cast<int>(std::floor(n * startFraction));
  const int m2 = static_cast<int>(std::floor(n * endFraction));
  TaperEnds(y, n, m1 > 0 ? m1 : 0, m2 > 0 ? m2 : 0);
}

// Works in place: samples up to the current maximum are rewritten, and the test ahead still sees
// untouched data. 0, 1, 0, 3, 0 becomes 0, 1, 2, 3, 0; what follows the last maximum stays.
void EnvelopeLinear(double* y, int n) {
  int anchor = 0;
  for (int i = 1; i < n - 1; ++i) {
    if (y[i - 1] < y[i] && y[i] > y[i + 1]) {
      const double a = y[anchor];
      for (int j = anchor + 1; j <= i; ++j) y[j] = a + (y[i] - a) * (j - anchor) / (i - anchor);
      anchor = i;
    }
  }
}

int EnvelopeSpline(double* y, int n, int dimension, int order) {
  if (n < 3) return 0;
  std::vector<double> px, py;
  px.push_back(0.0);
  py.push_back(y[0]);
  for (int i = 1; i < n - 1; ++i)
    if (y[i - 1] < y[i] && y[i] > y[i + 1]) {
      // Positions are scaled to i / n, and the evaluation loop must use the same scale.
      px.push_back(static_cast<double>(i) / n);
      py.push_back(y[i]);
    }
  px.push_back(static_cast<double>(n - 1) / n);
  py.push_back(y[n - 1]);
  const int p = static_cast<int>(px.size());
  // A dimension smaller than the order is replaced by half the number of points, or, if that is
  // below 5, by one coefficient per point with straight pieces (order 2).
  if (dimension < order) {
    dimension = p / 2;
    if (dimension < 5) {
      dimension = p;
      order = 2;
    }
  }
  // Breakpoints that yield the wanted number of coefficients: dimension 8 and order 4 need 6.
  const int nbreak = dimension - order + 2;
  if (order < 1 || nbreak < 2) return 0;

  // Least-squares B-spline with uniform breakpoints over the points' span.
  gsl_error_handler_t* previous = gsl_set_error_handler_off();
  // With its handler off GSL returns error codes or null instead of aborting the program, hence
  // the checks that follow.
  gsl_bspline_workspace* ws = gsl_bspline_alloc(order, nbreak);
  gsl_vector* B = gsl_vector_alloc(dimension);
  int ok = 0;
  if (ws && B && gsl_bspline_knots_uniform(px.front(), px.back(), ws) == GSL_SUCCESS) {
    std::vector<double> X(static_cast<std::size_t>(p) * dimension), rhs(p);  // column-major
    bool evalOk = true;
    for (int k = 0; k < p && evalOk; ++k) {
      evalOk = gsl_bspline_eval(px[k], B, ws) == GSL_SUCCESS;
      for (int j = 0; j < dimension; ++j)
        X[k + static_cast<std::size_t>(j) * p] = gsl_vector_get(B, j);
      rhs[k] = py[k];
    }
    if (evalOk) {
      std::vector<double> c(dimension);
      bool finite = InterpolationLeastSquares(X.data(), rhs.data(), p, dimension, c.data());
      // Collected apart from y so that a failed evaluation or a non-finite value leaves the series
      // as it was.
      std::vector<double> out(n);
      for (int i = 0; i < n && finite; ++i) {
        if (gsl_bspline_eval(static_cast<double>(i) / n, B, ws) != GSL_SUCCESS) {
          finite = false;
          break;
        }
        double s = 0;
        for (int j = 0; j < dimension; ++j) s += c[j] * gsl_vector_get(B, j);
        out[i] = s;
        finite = std::isfinite(s);
      }
      if (finite) {
        for (int i = 0; i < n; ++i) y[i] = out[i];
        ok = 1;
      }
    }
  }
  if (B) gsl_vector_free(B);
  if (ws) gsl_bspline_free(ws);
  // The handler is global to the process, so a return added after the switch-off must restore it
  // too.
  gsl_set_error_handler(previous);
  return ok;
}

void CumulativeSum(double* y, int n, double dx) {
  double s = 0;
  for (int i = 0; i < n; ++i) {
    // The sum includes the current sample: 1, 2, 3 with dx = 0.5 becomes 0.5, 1.5, 3.
    s += y[i] * dx;
    y[i] = s;
  }
}

void Differentiate(double* y, int n, double dx) {
  if (n < 1) return;
  // Goes from the end so that y[i - 1] is still the original sample: 1, 3, 6 with dx = 1 becomes
  // 0, 2, 3.
  for (int i = n - 1; i >= 1; --i) y[i] = (y[i] - y[i - 1]) / dx;
  y[0] = 0;
}

}  // namespace QZ_Math
