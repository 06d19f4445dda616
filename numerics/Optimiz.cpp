/*
 * Minimises a function of a few variables by several independent methods, each moving the caller's
 * x in place. The direction-set method calls a line minimiser, which first brackets a minimum and
 * then refines it by Brent's method; the variable-metric method uses either a parabola search on
 * values or a cubic search that also uses slopes. A pattern search, a random-perturbation search
 * and a coordinate grid scan need values only. Work arrays have a fixed size on the stack, so the
 * routines that take a parameter count and fill such arrays check it first. A cancel flag is
 * polled between evaluations, and no state survives a call.
 */
#include "numerics/Optimiz.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/Log.h"
#include "platform/Portable.h"
#include "platform/StrFormat.h"

namespace {

constexpr int kN = QZ_Minimise::kMaxParams;

bool OptParamsOk(int n, const char* who) {
  if (n >= 1 && n <= kN) return true;
  platform::Log(platform::LogLevel::Warning, "%s: %d parameters refused (1 to %d allowed)", who, n,
                kN);
  return false;
}

// A null flag means the run cannot be cancelled. Relaxed order is enough because the flag is only
// polled and no other data is read on the strength of it.
bool OptCancelled(QZ_CancelFlag c) { return c && c->load(std::memory_order_relaxed); }

// A zero b counts as negative, so the result still has the full size of a and a step built from it
// does not vanish.
double OptSignOf(double a, double b) { return b > 0.0 ? std::fabs(a) : -std::fabs(a); }

}  // namespace

// The objective's flag is dropped here, so a line search built on this sees a forbidden point only
// through the value returned. The caller must have checked n against kN.
double QZ_LineSearchContext::LineValue(double t) const {
  double xt[kN];
  for (int i = 0; i < n; ++i) xt[i] = origin[i] + t * direction[i];
  int flag = 0;
  return f(xt, nullptr, &flag);
}

// Walks downhill from a and b until the middle value is no higher than the one at c. Returns 1
// with b between a and c, which may run in either direction; returns 0 with all three points
// collapsed onto the lowest finite point tried.
int BracketMinimum(double* a, double* b, double* c, double* fa, double* fb, double* fc,
                   QZ_LineFnRef g) {
  constexpr double kGold = 1.618034, kLimit = 100.0, kTiny = 1e-20;
  double bestT = *a, bestF = HUGE_VAL;
  auto eval = [&](double t) {
    const double v = g(t);
    if (std::isfinite(v) && v < bestF) bestF = v, bestT = t;
    return v;
  };
  *fa = eval(*a);
  *fb = eval(*b);
  // Makes a to b the downhill direction, so that c extends it. With a = 0, b = 1 and the lower
  // value at 0, the points become a = 1, b = 0, c = -1.618.
  if (*fb > *fa) {
    std::swap(*a, *b);
    std::swap(*fa, *fb);
  }
  *c = *b + kGold * (*b - *a);
  *fc = eval(*c);
  auto giveUp = [&]() {
    if (bestF == HUGE_VAL)
      bestF = *fb;  // nothing finite seen: hand back b as it is
    else
      *b = bestT;
    *a = *c = *b;
    *fa = *fb = *fc = bestF;
    return 0;
  };
  // A value at c that is not finite must enter the loop: comparisons with NaN are false, so the
  // first test alone would take it for a finished bracket.
  for (int iter = 0; *fb > *fc || !std::isfinite(*fc); ++iter) {
    if (iter >= kBracketLimit || !std::isfinite(*fa) || !std::isfinite(*fb) || !std::isfinite(*fc))
      return giveUp();
    const double r = (*b - *a) * (*fb - *fc);
    const double q = (*b - *c) * (*fb - *fa);
    const double dq = q - r;
    // The denominator keeps its sign but not a size below kTiny, so three points on a line give a
    // huge u, cut back below, and not a division by zero.
    const double d = dq > 0.0 ? std::max(std::fabs(dq), kTiny) : -std::max(std::fabs(dq), kTiny);
    // Vertex of the parabola through the three points. For (t - 3)^2 with a = 0, b = 1, c = 2.618:
    // r = 3.854, q = 8.09, d = 4.236 and u = 3. That lies beyond c and is lower, so the points
    // move on to 2.618, 3 and 3.618, which bracket the minimum.
    double u = *b - ((*b - *c) * q - (*b - *a) * r) / (2.0 * d);
    const double ulim = *b + kLimit * (*c - *b);
    double fu;
    // u lies between b and c. A value below fc makes b, u, c the bracket, and one above fb makes
    // it a, b, u; otherwise the parabola was no help and c is extended by the golden ratio.
    if ((*b - u) * (u - *c) > 0.0) {
      fu = eval(u);
      if (fu < *fc) {
        *a = *b;
        *b = u;
        *fa = *fb;
        *fb = fu;
        return 1;
      }
      if (fu > *fb) {
        *c = u;
        *fc = fu;
        return 1;
      }
      u = *c + kGold * (*c - *b);
      fu = eval(u);
    } else if ((*c - u) * (u - ulim) > 0.0) {
      fu = eval(u);
      if (fu < *fc) {
        *b = *c;
        *c = u;
        u = *c + kGold * (*c - *b);
        *fb = *fc;
        *fc = fu;
        fu = eval(u);
      }
    } else if ((u - ulim) * (ulim - *c) >= 0.0) {
      u = ulim;
      fu = eval(u);
    } else {
      u = *c + kGold * (*c - *b);
      fu = eval(u);
    }
    *a = *b;
    *b = *c;
    *c = u;
    *fa = *fb;
    *fb = *fc;
    *fc = fu;
  }
  return 1;
}

// Refines a bracket whose ends may come in either order. x is the best point so far, w the second
// best and v the previous w; d is the current step and e the one before it, which decides whether
// parabolic steps are still shrinking. The value returned belongs to *xmin.
double BrentMinimize(double ax, double bx, double cx, QZ_LineFnRef g, double tol, double* xmin) {
  constexpr int kIter = 100;
  constexpr double kCGold = 0.381966, kZeps = 1e-10;
  double lo = std::min(ax, cx), hi = std::max(ax, cx);
  double x = bx, w = bx, v = bx;
  double fx = g(bx), fw = fx, fv = fx;
  double d = 0.0, e = 0.0;
  for (int iter = 0; iter < kIter; ++iter) {
    const double xm = 0.5 * (lo + hi);
    // The tolerance is relative to x; kZeps keeps it above zero when the minimum lies at 0.
    const double tol1 = tol * std::fabs(x) + kZeps, tol2 = 2.0 * tol1;
    // |x - xm| plus half the width is the distance from x to the farther end, so this stops once
    // both ends are within tol2 of x.
    if (std::fabs(x - xm) <= tol2 - 0.5 * (hi - lo)) break;
    if (std::fabs(e) > tol1) {
      const double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0) p = -p;
      q = std::fabs(q);
      const double etemp = e;
      e = d;
      // The parabolic step p / q is taken only if it is under half the step before last and lands
      // strictly inside the bracket. Otherwise x moves 0.381966 of the way into the longer side,
      // which keeps the bracket shrinking on functions that no parabola fits.
      if (std::fabs(p) >= std::fabs(0.5 * q * etemp) || p <= q * (lo - x) || p >= q * (hi - x)) {
        e = x >= xm ? lo - x : hi - x;
        d = kCGold * e;
      } else {
        d = p / q;
        const double u = x + d;
        if (u - lo < tol2 || hi - u < tol2) d = OptSignOf(tol1, xm - x);
      }
    } else {
      e = x >= xm ? lo - x : hi - x;
      d = kCGold * e;
    }
    // Moves at least tol1, since values at closer points differ too little to compare.
    const double u = std::fabs(d) >= tol1 ? x + d : x + OptSignOf(tol1, d);
    const double fu = g(u);
    // A tie also moves x. The old x then becomes an end of the bracket, so the interval shrinks on
    // flat stretches too.
    if (fu <= fx) {
      if (u >= x)
        lo = x;
      else
        hi = x;
      v = w, w = x, x = u;
      fv = fw, fw = fx, fx = fu;
    } else {
      if (u < x)
        lo = u;
      else
        hi = u;
      // All three points start equal, so the tests for equality let the first worse points fill w
      // and v whatever their values.
      if (fu <= fw || w == x) {
        v = w, w = u;
        fv = fw, fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u, fv = fu;
      }
    }
  }
  *xmin = x;
  return fx;
}

// Moves x to the minimum along d and overwrites d with the displacement made, which Powell's
// method stores as a new direction. When n is refused or the search is already cancelled, x, d and
// *fmin stay as they were.
void LineMinimize(double* x, double* d, int n, double* fmin, QZ_ObjectiveRef f,
                  QZ_CancelFlag cancel) {
  if (!OptParamsOk(n, "LineMinimize") || OptCancelled(cancel)) return;
  QZ_LineSearchContext ctx{x, d, n, f};
  double origin[kN], dir[kN];
  std::copy(x, x + n, origin);
  std::copy(d, d + n, dir);
  ctx.origin = origin;
  ctx.direction = dir;
  auto g = [&ctx, cancel](double t) {
    // A cancelled search sees a flat function, which closes the bracket and
    // the Brent search at once.
    return OptCancelled(cancel) ? 0.0 : ctx.LineValue(t);
  };
  double a = 0.0, b = 1.0, c, fa, fb, fc;
  double tmin, fm;
  if (BracketMinimum(&a, &b, &c, &fa, &fb, &fc, g)) {
    fm = BrentMinimize(a, b, c, g, 2e-4, &tmin);
  } else {
    tmin = b;
    fm = fb;
  }
  if (OptCancelled(cancel)) {
    tmin = 0.0;
    fm = ctx.LineValue(0.0);
  }
  *fmin = fm;
  for (int i = 0; i < n; ++i) {
    d[i] *= tmin;
    x[i] += d[i];
  }
}

// The negated comparison also rejects a NaN at the extrapolated point.
bool PowellReplacesDirection(double fp, double fret, double fptt, double del) {
  if (!(fptt < fp)) return false;
  // Powell's condition for keeping the direction set well conditioned:
  // 2 (f0 - 2 fN + fE) (f0 - fN - del)^2 < del (f0 - fE)^2. Squares, not
  // square roots: f0 - fN - del is 0 in exact arithmetic when one direction
  // did all the work, and rounding can make it slightly negative.
  const double s1 = fp - fret - del, s2 = fp - fptt;
  // With fp = 10, fret = 4, fptt = 2 and del = 5, s1 = 1 and t = 8 - 320, so the direction is
  // replaced. With del = 1 the fall was shared among directions: s1 = 5, t = 200 - 64, and the set
  // stays.
  const double t = 2.0 * (fp - 2.0 * fret + fptt) * s1 * s1 - del * s2 * s2;
  return t < 0.0;
}

// Directions are the columns of the n x n row-major matrix xi, which is updated in place; null
// starts from the coordinate axes. Returns 0 on convergence and 1 when refused, cancelled,
// diverging or at itmax. Except on refusal, x and *fretOut hold the point reached.
int PowellMinimize(QZ_ObjectiveRef f, double* x, double* xi, int n, double ftol, int itmax,
                   double* fretOut, QZ_CancelFlag cancel) {
  if (!OptParamsOk(n, "PowellMinimize")) return 1;
  std::vector<double> own;
  if (!xi) {
    own.assign(std::size_t(n) * n, 0.0);
    for (int i = 0; i < n; ++i) own[std::size_t(i) * n + i] = 1.0;
    xi = own.data();
  }
  double pt[kN], ptt[kN], xit[kN];
  int flag = 0;
  double fret = f(x, nullptr, &flag);
  std::copy(x, x + n, pt);
  int result = 0;
  for (int iter = 1;; ++iter) {
    const double fp = fret;
    int ibig = 0;
    double del = 0.0;
    for (int i = 0; i < n; ++i) {
      for (int r = 0; r < n; ++r) xit[r] = xi[r * n + i];
      const double fprev = fret;
      LineMinimize(x, xit, n, &fret, f, cancel);
      // Remembers the direction with the largest change in this sweep: it is the one to be
      // replaced.
      if (std::fabs(fprev - fret) > del) {
        del = std::fabs(fprev - fret);
        ibig = i;
      }
    }
    // Must precede the convergence test: cancelled line searches return without moving, and the
    // unchanged value would pass for convergence.
    if (OptCancelled(cancel)) {
      result = 1;
      break;
    }
    if (std::fabs(fret) > 1e9 || !std::isfinite(fret)) {
      result = 1;
      break;
    }
    if (2.0 * std::fabs(fp - fret) <= ftol * (std::fabs(fp) + std::fabs(fret)) || iter >= itmax) {
      result = iter >= itmax ? 1 : 0;
      break;
    }
    for (int r = 0; r < n; ++r) {
      // Goes as far again along the sweep's total move: from pt = 1 to x = 3 gives ptt = 5 and
      // direction 2. The value at ptt tells whether that direction still pays.
      ptt[r] = 2.0 * x[r] - pt[r];
      xit[r] = x[r] - pt[r];
      pt[r] = x[r];
    }
    const double fptt = f(ptt, nullptr, &flag);
    if (PowellReplacesDirection(fp, fret, fptt, del)) {
      LineMinimize(x, xit, n, &fret, f, cancel);
      for (int r = 0; r < n; ++r) xi[r * n + ibig] = xit[r];
    }
  }
  if (fretOut) *fretOut = fret;
  return result;
}

// Searches along h from x, where *value is the function value on entry, and returns the flag of
// the last point tried. Looks for r1 < r2 < r3 with the lowest value at r2, then fits a parabola
// twice.
int DavidonLineSearch(const double* x, const double* h, double* step, double* value, int n,
                      int flag, QZ_ObjectiveRef f, QZ_CancelFlag cancel) {
  if (!OptParamsOk(n, "DavidonLineSearch")) return 1;
  constexpr int kExpandLimit = 200, kHalveLimit = 60;
  double xt[kN];
  // A value that is not finite counts as a point that is not admissible.
  auto at = [&](double r, int* fl) {
    for (int i = 0; i < n; ++i) xt[i] = x[i] + r * h[i];
    *fl = 0;
    const double v = f(xt, nullptr, fl);
    if (!std::isfinite(v)) *fl = 1;
    return v;
  };
  if (*step <= 1e-30) *step = 0.1;
  double hn = 0.0;
  for (int i = 0; i < n; ++i) hn += h[i] * h[i];
  hn = std::sqrt(hn);
  // Limits the length of the first move, not just the factor: step 0.1 with a norm of 50 becomes
  // 0.002, again a move of 0.1.
  if (hn > 1.0) *step /= hn;
  double r1 = 0.0, r2 = *step, r3 = 0.0;
  double e1 = *value, e2, e3 = 0.0;
  e2 = at(r2, &flag);
  // The first trial is too long: shrink it tenfold until it is admissible and no higher than the
  // start. r3 keeps the last point refused, so the start, r2 and r3 form the bracket. A move under
  // 1e-16 ends the search with step 0.
  if (flag == 1 || e2 > e1) {
    do {
      r3 = r2;
      e3 = e2;
      r2 = r3 * 0.1;
      if (r2 * hn < 1e-16 || OptCancelled(cancel)) {
        *step = 0.0;
        return flag;
      }
      e2 = at(r2, &flag);
    } while (flag == 1 || e2 > e1);
  } else {
    bool bounded = false;
    for (int k = 0; k < kExpandLimit && !OptCancelled(cancel); ++k) {
      r3 = 2.0 * r2;
      e3 = at(r3, &flag);
      if (flag == 1) {
        // Not admissible while expanding: close in on the admissible side.
        for (int kk = 0; kk < kExpandLimit; ++kk) {
          // r2 is admissible and r3 is not. Halve towards r2 until a point is admissible; if it is
          // higher than r2 it closes the bracket, otherwise it becomes the new r2 and the closing
          // in goes on.
          double s = 0.5 * (r2 + r3);
          double es = at(s, &flag);
          for (int hh = 0; flag == 1 && hh < kHalveLimit; ++hh) {
            s = 0.5 * (r2 + s);
            es = at(s, &flag);
          }
          if (flag == 1) break;  // only r2 is admissible
          if (es > e2) {
            r3 = s;
            e3 = es;
            bounded = true;
            break;
          }
          r1 = r2, r2 = s, e1 = e2, e2 = es;
        }
        break;
      }
      if (e3 > e2) {
        bounded = true;
        break;
      }
      r1 = r2, r2 = r3, e1 = e2, e2 = e3;
    }
    if (!bounded) {
      // Still falling at the cap (or cancelled): take the best point reached.
      *step = r2;
      *value = e2;
      return flag;
    }
  }
  // Vertex of the parabola through the three points. For (r - 1.2)^2 at 0, 1, 2 the terms are
  // 1.44, -0.08 and 0.64, b2 = 4 and the step is 4.8 / 4 = 1.2. b2 is 0 when the points lie on a
  // line, and r2 is kept.
  for (int pass = 0; pass < 2; ++pass) {
    const double a1 = (r3 - r2) * e1, a2 = (r1 - r3) * e2, a3 = (r2 - r1) * e3;
    const double b2 = 2.0 * (a1 + a2 + a3);
    if (b2 == 0.0) {
      *step = r2;
      return flag;
    }
    *step = (a1 * (r3 + r2) + a2 * (r1 + r3) + a3 * (r2 + r1)) / b2;
    *value = at(*step, &flag);
    if (pass == 1) {
      if (*value > e2) *step = r2;
      return flag;
    }
    // Replaces one outer point, or shifts the set, so that the lowest value stays in the middle
    // for the second fit.
    if (*step <= r2) {
      if (*value < e2)
        r3 = r2, r2 = *step, e3 = e2, e2 = *value;
      else
        r1 = *step, e1 = *value;
    } else {
      if (*value > e2)
        r3 = *step, e3 = *value;
      else
        r1 = r2, r2 = *step, e1 = e2, e2 = *value;
    }
  }
  return flag;
}

namespace {

// The minimiser of the cubic through (a, fa) and (b, fb) with slopes da, db,
// kept inside [lo + 0.1 w, hi - 0.1 w] of the interval between a and b
// (its middle when the cubic has no minimum there).
double OptCubicStep(double a, double fa, double da, double b, double fb, double db) {
  const double lo = std::min(a, b), hi = std::max(a, b), w = hi - lo;
  const double d1 = da + db - 3.0 * (fa - fb) / (a - b);
  // For (t - 1)^2 between a = 0 (value 1, slope -2) and b = 3 (value 4, slope 4): d1 = -1, disc =
  // 9, d2 = 3, den = 12 and c = 3 - 3 * 8 / 12 = 1.
  const double disc = d1 * d1 - da * db;
  double t = 0.5 * (lo + hi);
  if (disc >= 0.0 && std::isfinite(disc)) {
    const double d2 = (b > a ? 1.0 : -1.0) * std::sqrt(disc);
    const double den = db - da + 2.0 * d2;
    if (den != 0.0) {
      const double c = b - (b - a) * ((db + d2 - d1) / den);
      if (std::isfinite(c)) t = c;
    }
  }
  // Staying a tenth of the width off both ends makes each try cut the interval by at least that
  // much.
  return std::clamp(t, lo + 0.1 * w, hi - 0.1 * w);
}

}  // namespace

// Looks for a step that meets the strong Wolfe conditions and returns the number of evaluations.
// d0, the slope at x, must be negative, or the acceptance test on the slope cannot hold. If no
// lower point is found, *step is 0, *value is f0 and g is untouched.
int WolfeLineSearch(const double* x, const double* h, int n, double f0, double d0, double* step,
                    double* value, double* g, QZ_ObjectiveRef f, QZ_CancelFlag cancel) {
  if (!OptParamsOk(n, "WolfeLineSearch")) return 0;
  // With d0 = -2, a step of 1 is accepted when the value is at most f0 - 0.0002 and the slope is
  // between -1 and 1.
  constexpr double kC1 = 1e-4, kC2 = 0.5;
  constexpr int kTries = 40;
  double xt[kN], gt[kN];
  int tries = 0;
  // The best point tried below f0 (taken when the search runs out of tries).
  double bestA = 0.0, bestF = f0, bestG[kN];
  bool haveBest = false;
  auto at = [&](double a, double* fa, double* da) {
    for (int i = 0; i < n; ++i) xt[i] = x[i] + a * h[i];
    int fl = 0;
    ++tries;
    *fa = f(xt, gt, &fl);
    double d = 0.0;
    for (int i = 0; i < n; ++i) d += gt[i] * h[i];
    const bool ok = fl != 1 && std::isfinite(*fa) && std::isfinite(d);
    // An infinite value makes a forbidden point fail the decrease tests, and the zero slope keeps
    // NaN out of later arithmetic.
    if (!ok) *fa = HUGE_VAL;
    *da = ok ? d : 0.0;
    if (ok && *fa < bestF) {
      bestA = a, bestF = *fa, haveBest = true;
      std::copy(gt, gt + n, bestG);
    }
    return ok;
  };
  auto accept = [&](double a, double fa) {
    *step = a;
    *value = fa;
    // gt holds the gradient of the latest evaluation, so accept may be called only for the point
    // just tried.
    std::copy(gt, gt + n, g);
    return tries;
  };
  auto best = [&]() {
    *step = haveBest ? bestA : 0.0;
    *value = bestF;
    if (haveBest) std::copy(bestG, bestG + n, g);
    return tries;
  };
  // The bracket [lo, hi] (lo the lower value, the slope at lo pointing to hi).
  auto zoom = [&](double lo, double flo, double dlo, double hi, double fhi, double dhi, bool hiOk) {
    while (tries < kTries && !OptCancelled(cancel)) {
      const double a = hiOk ? OptCubicStep(lo, flo, dlo, hi, fhi, dhi)
                            : lo + 0.1 * (hi - lo);  // not admissible at hi: close in
      // The bracket is down to rounding size, where a further try would repeat lo.
      if (std::fabs(a - lo) <= 1e-16 * std::max(1.0, std::fabs(lo))) break;
      double fa, da;
      const bool ok = at(a, &fa, &da);
      if (!ok || fa > f0 + kC1 * a * d0 || fa >= flo) {
        hi = a, fhi = fa, dhi = da, hiOk = ok;
      } else {
        if (std::fabs(da) <= -kC2 * d0) return accept(a, fa);
        // The slope at a points away from hi, so the minimum lies between a and the old lo, which
        // becomes the other end. This keeps the slope at lo pointing into the bracket.
        if (da * (hi - lo) >= 0.0) hi = lo, fhi = flo, dhi = dlo, hiOk = true;
        lo = a, flo = fa, dlo = da;
      }
    }
    return best();
  };
  double aPrev = 0.0, fPrev = f0, dPrev = d0;
  double a = *step > 0.0 && std::isfinite(*step) ? *step : 1.0;
  while (tries < kTries && !OptCancelled(cancel)) {
    double fa, da;
    const bool ok = at(a, &fa, &da);
    // On the first try fPrev is f0 and the decrease test already covers it; from the second on, a
    // value no lower than the previous one also closes a bracket.
    if (!ok || fa > f0 + kC1 * a * d0 || (tries > 1 && fa >= fPrev))
      return zoom(aPrev, fPrev, dPrev, a, fa, da, ok);
    if (std::fabs(da) <= -kC2 * d0) return accept(a, fa);
    // The slope has turned upward, so the minimum lies behind a. a is the lower point and goes in
    // as lo, giving a bracket that runs backwards.
    if (da >= 0.0) return zoom(a, fa, da, aPrev, fPrev, dPrev, true);
    // Still falling: a longer step, from the cubic through the last two
    // points, between 2 and 64 times this one (the variable-metric step is
    // often tens of times too short while the metric is young: a tighter
    // bound spends a try on each factor of 8).
    double ext = 4.0 * a;
    {
      const double d1 = dPrev + da - 3.0 * (fPrev - fa) / (aPrev - a);
      const double disc = d1 * d1 - dPrev * da;
      if (disc >= 0.0) {
        const double d2 = std::sqrt(disc);
        const double den = da - dPrev + 2.0 * d2;
        if (den != 0.0) {
          const double c = a - (a - aPrev) * ((da + d2 - d1) / den);
          if (std::isfinite(c) && c > a) ext = c;
        }
      }
    }
    aPrev = a, fPrev = fa, dPrev = da;
    a = std::clamp(ext, 2.0 * a, 64.0 * a);
  }
  return best();
}

// Variable-metric minimisation: H estimates the inverse of the second-derivative matrix, and the
// search direction is -H g. At most 10 rounds of n steps are made. The result is 1 for a refused n
// and otherwise the latest flag, so it does not tell convergence from running out of rounds.
int QZ_Optimiz::Davidn(QZ_ObjectiveRef f, double* x, int n, double tol, int /*iterationLimit*/,
                       std::string* log, QZ_CancelFlag cancel, bool keepStepLength,
                       bool gradientSearch) {
  if (!OptParamsOk(n, "Davidn")) return 1;
  constexpr double kTau1 = 1e-17, kRoundingNoise = 1e-14;
  double H[kN][kN], g[kN], g0[kN] = {}, y[kN], w[kN], s[kN], dx[kN];
  double step = 0.05, stepLength = 0.0;
  // The vector and matrix loops stay on the calling thread: at 20 parameters or
  // fewer a thread team costs far more than the few hundred products it shares.
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) H[i][j] = i == j ? 1.0 : 0.0;
    s[i] = 0.0;
    dx[i] = 0.0;
  }
  int flag = 0;
  double xm = f(x, g, &flag);
  int counter = 0;
  bool first = true;
  // The gradient search: the metric is the identity (scaled at its first
  // update) and the first step is the step length's, not the metric's.
  bool fresh = true;
  for (int pass = 0; pass < 10; ++pass) {
    for (int it = 0; it < n; ++it) {
      if (OptCancelled(cancel)) return flag;
      if (!first) {
        double s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < n; ++i) y[i] = g[i] - g0[i];
        if (gradientSearch && fresh) {
          // The identity scaled to the curvature along the step just taken.
          double sy = 0.0, yy = 0.0;
          for (int i = 0; i < n; ++i) sy += dx[i] * y[i], yy += y[i] * y[i];
          // For a function of curvature 4, y = 4 dx and sy / yy is 1/4, the inverse curvature that
          // H should hold.
          if (sy > kTau1 && yy > 0.0)
            for (int i = 0; i < n; ++i) H[i][i] = sy / yy;
          fresh = false;
        }
        for (int i = 0; i < n; ++i) {
          double sum = 0.0;
          for (int j = 0; j < n; ++j) sum += H[i][j] * y[j];
          w[i] = sum;
          s1 += w[i] * y[i];
        }
        for (int i = 0; i < n; ++i) s2 += dx[i] * y[i];
        // Both products divide below and must be positive for H to stay positive definite. A tiny
        // or negative one gives no usable curvature, and the search ends at the current x.
        if (s1 <= kTau1 || s2 <= kTau1) return flag;
        // The DFP update when y'Hy exceeds dx'y, otherwise the BFGS update. Only the upper
        // triangle is computed and then mirrored, so rounding cannot make H asymmetric.
        if (s1 > s2) {
          for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
              H[i][j] += dx[i] * dx[j] / s2 - w[i] * w[j] / s1;
              H[j][i] = H[i][j];
            }
        } else {
          for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
              H[i][j] -= (dx[i] * w[j] + w[i] * dx[j] - dx[i] * dx[j] * (s1 / s2 + 1.0)) / s2;
              H[j][i] = H[i][j];
            }
        }
      }
      first = false;
      double s1 = 0.0, s2 = 0.0;
      for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j) sum -= H[i][j] * g[j];
        s[i] = sum;
        s1 += s[i] * g[i];
        s2 += g[i] * g[i];
      }
      const double gnorm = std::sqrt(s2);
      // A zero gradient is tested first because gnorm divides next.
      if (gnorm == 0.0 || (std::fabs(s1) / gnorm <= tol && gnorm <= tol)) return flag;
      // s does not lead downhill, so H has lost positive definiteness: turn s round and start the
      // metric again from the identity.
      if (s1 >= 0.0) {
        for (int i = 0; i < n; ++i) {
          for (int j = 0; j < n; ++j) H[i][j] = i == j ? 1.0 : 0.0;
          s[i] = -s[i];
        }
        fresh = true;
      }
      double ed = xm;
      double sn = 0.0;
      if (gradientSearch) {
        for (int i = 0; i < n; ++i) sn += s[i] * s[i];
        sn = std::sqrt(sn);
        double d0 = 0.0;
        for (int i = 0; i < n; ++i) d0 += s[i] * g[i];
        // Written as a negation so that a NaN slope ends the search too.
        if (!(d0 < 0.0)) return flag;
        // A step along s can lower the value by about -d0 / 2 at most; below
        // the objective's rounding (1e-14 of its size: sums of thousands of
        // terms) no point tried can be told from this one, and a search there
        // spends its tries on noise. The minimum is reached.
        if (-d0 <= kRoundingNoise * std::max(1.0, std::fabs(xm))) return flag;
        // The metric's own step, or after a reset the length of the last
        // step taken (0.05 at the start, at most a unit step of the metric).
        step = !fresh ? 1.0 : std::min(1.0, (stepLength > 0.0 ? stepLength : 0.05) / sn);
        double gn[kN];
        // The new gradient goes to gn, because g must remain that of the current x until a step is
        // accepted; the next update needs the difference of the two.
        const int tries = WolfeLineSearch(x, s, n, xm, d0, &step, &ed, gn, f, cancel);
        if (step > 0.0) stepLength = step * sn;
        if (log) {
          *log +=
              platform::StrFormat("iter=%d, ramda=%f, -LL=%f, s1=%f, s2=%f, tries=%d, slope=%.3g\n",
                                  counter, step, ed, s1, s2, tries, d0);
          *log += platform::StrFormat(" x[]=%f", x[0]);
          for (int i = 1; i < n; ++i) *log += platform::StrFormat(", %f", x[i]);
          *log += "\n";
        }
        if (!(step > 0.0)) {
          // No lower point along this direction: once more along the
          // gradient itself, then the search ends.
          if (fresh) return flag;
          for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) H[i][j] = i == j ? 1.0 : 0.0;
          // With first set, the next turn skips the update: g has not changed, so there is no new
          // step to learn from.
          fresh = first = true;
          continue;
        }
        double dxn = 0.0;
        for (int i = 0; i < n; ++i) {
          dx[i] = step * s[i];
          g0[i] = g[i];
          x[i] += dx[i];
          dxn += dx[i] * dx[i];
        }
        const double xmb = xm;
        flag = 0;
        xm = ed;
        std::copy(gn, gn + n, g);
        double gg = 0.0;
        for (int i = 0; i < n; ++i) gg += g[i] * g[i];
        if (std::sqrt(gg) > tol) continue;
        // The gradient is already small; stop only if the relative fall (101 to 100 gives 0.01)
        // and the length of the step are below tol as well.
        if (xmb / xm - 1.0 < tol && std::sqrt(dxn) < tol) return flag;
        ++counter;
        continue;
      }
      if (keepStepLength) {
        for (int i = 0; i < n; ++i) sn += s[i] * s[i];
        sn = std::sqrt(sn);
        // The search divides a factor by the norm when the norm is above 1.
        if (stepLength > 0.0) step = sn > 1.0 ? stepLength : stepLength / sn;
      }
      DavidonLineSearch(x, s, &step, &ed, n, flag, f, cancel);
      if (keepStepLength && step > 0.0) stepLength = step * sn;
      if (log) {
        *log += platform::StrFormat("iter=%d, ramda=%f, -LL=%f, s1=%f, s2=%f\n", counter, step, ed,
                                    s1, s2);
        *log += platform::StrFormat(" x[]=%f", x[0]);
        for (int i = 1; i < n; ++i) *log += platform::StrFormat(", %f", x[i]);
        *log += "\n";
      }
      double dxn = 0.0;
      for (int i = 0; i < n; ++i) {
        dx[i] = step * s[i];
        g0[i] = g[i];
        x[i] += dx[i];
        dxn += dx[i] * dx[i];
      }
      const double xmb = xm;
      flag = 0;
      // The line search asks for values only, so the gradient at the new x has to be evaluated
      // here.
      xm = f(x, g, &flag);
      double gg = 0.0;
      for (int i = 0; i < n; ++i) gg += g[i] * g[i];
      if (std::sqrt(gg) > tol) continue;
      if (xmb / xm - 1.0 < tol && std::sqrt(dxn) < tol) return flag;
      ++counter;
    }
  }
  return flag;
}

// Tries each coordinate one delta away, then the other way, and keeps the first improvement before
// going on to the next. Signs flipped in delta remain for the caller, so the next call starts with
// the direction tried last. point receives the best position and its value is returned.
double QZ_Optimiz::BestNearby(QZ_ObjectiveRef f, double* delta, double* point, double prevbest,
                              int n) {
  if (!OptParamsOk(n, "BestNearby")) return prevbest;
  double z[kN];
  std::copy(point, point + n, z);
  double minf = prevbest;
  int flag = 0;
  for (int i = 0; i < n; ++i) {
    z[i] = point[i] + delta[i];
    double ftmp = f(z, nullptr, &flag);
    if (ftmp < minf) {
      minf = ftmp;
    } else {
      delta[i] = -delta[i];
      z[i] = point[i] + delta[i];
      ftmp = f(z, nullptr, &flag);
      if (ftmp < minf)
        minf = ftmp;
      else
        z[i] = point[i];
    }
  }
  std::copy(z, z + n, point);
  return minf;
}

// Hooke and Jeeves pattern search; returns the number of iterations. rho serves as the starting
// step, relative to each x, and as the shrink factor, so it has to lie between 0 and 1 for the
// step length to fall to epsilon.
int QZ_Optimiz::HookeJeeves(QZ_ObjectiveRef f, double* x, int n, double rho, double epsilon,
                            int itermax, QZ_CancelFlag cancel) {
  if (!OptParamsOk(n, "HookeJeeves")) return 0;
  double newx[kN], xbefore[kN], delta[kN];
  for (int i = 0; i < n; ++i) {
    newx[i] = xbefore[i] = x[i];
    delta[i] = std::fabs(x[i] * rho);
    // A coordinate at 0 would get a zero step and never move.
    if (delta[i] == 0.0) delta[i] = rho;
  }
  double steplength = rho;
  int flag = 0;
  double fbefore = f(newx, nullptr, &flag);
  int iterations = 0;
  while (iterations < itermax && steplength > epsilon && !OptCancelled(cancel)) {
    ++iterations;
    std::copy(xbefore, xbefore + n, newx);
    double newf = BestNearby(f, delta, newx, fbefore, n);
    bool keep = true;
    while (newf < fbefore && keep && !OptCancelled(cancel)) {
      for (int i = 0; i < n; ++i) {
        // Point each delta along the last move, then jump as far again: a move from 1 to 1.5 makes
        // 1.5 the new base and 2 the next trial centre.
        delta[i] = newx[i] <= xbefore[i] ? -std::fabs(delta[i]) : std::fabs(delta[i]);
        const double old = xbefore[i];
        xbefore[i] = newx[i];
        newx[i] = 2.0 * newx[i] - old;
      }
      fbefore = newf;
      newf = BestNearby(f, delta, newx, fbefore, n);
      // The jump found nothing lower; xbefore already holds the best base, so the outer loop
      // restarts from it.
      if (newf >= fbefore) break;
      keep = false;
      for (int i = 0; i < n; ++i)
        if (std::fabs(newx[i] - xbefore[i]) > 0.5 * std::fabs(delta[i])) {
          keep = true;
          break;
        }
    }
    // Nothing lower within reach of the base, so the steps shrink.
    if (steplength >= epsilon && newf >= fbefore) {
      steplength *= rho;
      for (int i = 0; i < n; ++i) delta[i] *= rho;
    }
  }
  std::copy(xbefore, xbefore + n, x);
  return iterations;
}

// Simultaneous-perturbation search: two evaluations with all coordinates shifted at once estimate
// every slope, whatever n is, and a third rates the new x. The best x seen is returned, as single
// steps may go uphill.
int QZ_Optimiz::Spsa(QZ_ObjectiveRef f, double* x, const double* lower, const double* upper, int n,
                     int N, unsigned seed, QZ_CancelFlag cancel) {
  if (!OptParamsOk(n, "Spsa")) return 0;
  constexpr double a = 0.05, c = 0.01, A = 50.0, alpha = 0.602, gamma = 0.101;
  platform::Rand15 rng(seed);
  double best = 1e30, xbest[kN], delta[kN], xp[kN], xmn[kN];
  bool stored = false;
  int flag = 0;
  for (int k = 1; k <= N && !OptCancelled(cancel); ++k) {
    // Step and probe sizes decay slowly with k: at k = 1 they are about 0.00458 and 0.00932.
    const double ak = a * std::pow(k + A + 2.0, -alpha);
    const double ck = c * std::pow(k + 1.0, -gamma);
    for (int i = 0; i < n; ++i) {
      x[i] = std::min(std::max(x[i], lower[i]), upper[i]);
      // Maps 0 or 1 to -1 or +1, so the division by delta below is never by zero.
      delta[i] = 2.0 * (rng.Next() % 2) - 1.0;
      xp[i] = std::min(std::max(x[i] + ck * delta[i], lower[i]), upper[i]);
      xmn[i] = std::min(std::max(x[i] - ck * delta[i], lower[i]), upper[i]);
    }
    const double yplus = f(xp, nullptr, &flag);
    const double yminus = f(xmn, nullptr, &flag);
    for (int i = 0; i < n; ++i) x[i] -= ak * (yplus - yminus) / (2.0 * ck * delta[i]);
    const double fx = f(x, nullptr, &flag);
    if (fx < best) {
      best = fx;
      std::copy(x, x + n, xbest);
      stored = true;
    }
  }
  if (stored) std::copy(xbest, xbest + n, x);
  return N + 1;
}

// Scans one coordinate at a time, n (2m + 1) + 1 evaluations in all where a full grid would need a
// power of n. m must be at least 1 because it divides the range.
double QZ_Optimiz::GridScan(QZ_ObjectiveRef f, double* x, const double* lower, const double* upper,
                            int n, int m, QZ_CancelFlag cancel) {
  if (!OptParamsOk(n, "GridScan")) return HUGE_VAL;
  double step[kN], t[kN], xbest[kN];
  for (int i = 0; i < n; ++i) {
    // Bounds 0 and 10 with m = 5 give steps of 1 around the centre 5, so j from -5 to 5 covers
    // both bounds.
    step[i] = (upper[i] - lower[i]) / (2.0 * m);
    x[i] = 0.5 * (upper[i] + lower[i]);
    t[i] = xbest[i] = x[i];
  }
  int flag = 0;
  double best = f(t, nullptr, &flag);
  for (int i = 0; i < n; ++i)
    for (int j = -m; j <= m; ++j) {
      // Leaves both loops at once, yet still hands back the best point found so far.
      if (OptCancelled(cancel)) goto done;
      t[i] = j * step[i] + x[i];
      const double v = f(t, nullptr, &flag);
      if (v < best) {
        best = v;
        std::copy(t, t + n, xbest);
      }
      // Later coordinates are scanned through the best point so far, not at
      // this coordinate's last grid value (its upper bound).
      if (j == m) t[i] = xbest[i];
    }
done:
  std::copy(xbest, xbest + n, x);
  return best;
}
