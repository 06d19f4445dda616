#pragma once
// Minimisers for objectives of at most 20 parameters: line minimisation
// (bracketing and Brent's search), Powell's direction set, a Davidon
// variable-metric method with its own line search, the Hooke-Jeeves pattern
// search, SPSA and a coordinate grid scan. The point-process fits and the
// tomography inversion call them.
//
// An objective is called as f(x, gradient, flag): x holds n parameters, the
// gradient is null except in the Davidon method (which needs it filled), and
// the objective sets *flag to 1 when x is not admissible. QZ_ObjectiveRef wraps
// a plain function or any callable object without copying or owning it, so a
// fit can hand over a lambda that reaches its data.
//
// Every method takes an optional cancel flag that the caller owns (set from a
// Stop command, read between evaluations). A cancelled method stops at once and
// leaves x at the best point it accepted; its result is that of a method that
// ran out of iterations. Calls with n outside 1..20 do nothing and report
// through the log.
#include <atomic>
#include <string>

namespace QZ_Minimise {
constexpr int kMaxParams = 20;
}

class QZ_ObjectiveRef {
public:
  using Plain = double (*)(double* x, double* gradient, int* flag);
  QZ_ObjectiveRef(Plain f)  // NOLINT: implicit on purpose
      : obj_(reinterpret_cast<void*>(f)), call_(&CallPlain) {}
  template <class F>
  QZ_ObjectiveRef(F& f)  // NOLINT: implicit on purpose
      : obj_(static_cast<void*>(&f)), call_(&CallObject<F>) {}
  double operator()(double* x, double* gradient, int* flag) const {
    return call_(obj_, x, gradient, flag);
  }

private:
  static double CallPlain(void* o, double* x, double* g, int* flag) {
    return reinterpret_cast<Plain>(o)(x, g, flag);
  }
  template <class F>
  static double CallObject(void* o, double* x, double* g, int* flag) {
    return (*static_cast<F*>(o))(x, g, flag);
  }
  void* obj_;
  double (*call_)(void*, double*, double*, int*);
};

// A one-dimensional function g(t) for the bracketing and the Brent search.
class QZ_LineFnRef {
public:
  using Plain = double (*)(double t);
  QZ_LineFnRef(Plain f)  // NOLINT
      : obj_(reinterpret_cast<void*>(f)), call_(&CallPlain) {}
  template <class F>
  QZ_LineFnRef(F& f)  // NOLINT
      : obj_(static_cast<void*>(&f)), call_(&CallObject<F>) {}
  double operator()(double t) const { return call_(obj_, t); }

private:
  static double CallPlain(void* o, double t) { return reinterpret_cast<Plain>(o)(t); }
  template <class F>
  static double CallObject(void* o, double t) {
    return (*static_cast<F*>(o))(t);
  }
  void* obj_;
  double (*call_)(void*, double);
};

using QZ_CancelFlag = const std::atomic<bool>*;

// The one-dimensional function of a line search: f at origin + t direction with
// a null gradient. Each line minimisation has its own, so searches may nest and
// different fits may run side by side.
struct QZ_LineSearchContext {
  const double* origin = nullptr;
  const double* direction = nullptr;
  int n = 0;
  QZ_ObjectiveRef f;
  double LineValue(double t) const;
};

// Bracketing from a, b: on success (result 1) fb <= fa and fb <= fc. An
// objective that keeps falling, or a value that is not finite, stops the
// search after kBracketLimit steps (result 0) with b the best point met and
// fb its value (a and c then equal b).
constexpr int kBracketLimit = 200;
int BracketMinimum(double* a, double* b, double* c, double* fa, double* fb, double* fc,
                   QZ_LineFnRef g);
// Brent's search inside the bracket; returns the minimum value, *xmin its abscissa.
double BrentMinimize(double a, double b, double c, QZ_LineFnRef g, double tol, double* xmin);
// Moves x to the minimum along d and scales d by the step found.
void LineMinimize(double* x, double* d, int n, double* fmin, QZ_ObjectiveRef f,
                  QZ_CancelFlag cancel = nullptr);

// Powell's direction set. xi is n x n row-major, element (row r, column i) at
// xi[r * n + i]; column i is direction i; null for the unit directions. 1 when stopped by the sweep
// limit (or cancelled, or a value beyond 1e9 in magnitude), else 0. *fret (optional) gets the last
// value.
int PowellMinimize(QZ_ObjectiveRef f, double* x, double* xi, int n, double ftol, int itmax,
                   double* fret = nullptr, QZ_CancelFlag cancel = nullptr);
// The direction-replacement test of a sweep (true: replace the direction of
// largest decrease by the sweep's net direction), from the value before the
// sweep fp, after it fret, at the extrapolated point fptt and the largest
// single decrease del.
bool PowellReplacesDirection(double fp, double fret, double fptt, double del);

// Davidon's line search along h from x; step in/out, value in: f(x), out: the
// value at the last point tried. Returns the flag.
int DavidonLineSearch(const double* x, const double* h, double* step, double* value, int n,
                      int flag, QZ_ObjectiveRef f, QZ_CancelFlag cancel = nullptr);

// A line search along h from x that asks for the gradient at every point it
// tries (for objectives that give it at little extra cost) and ends at the
// first point meeting the strong Wolfe conditions (sufficient decrease
// 1e-4, slope shrunk to half the start's), bracketing by cubic
// interpolation of values and slopes. f0 and d0 < 0 are the value and slope
// at x; *step in: the first step tried, out: the step taken (0 when no point
// tried lies below f0); *value and g: the value and gradient there. Returns
// the points tried.
int WolfeLineSearch(const double* x, const double* h, int n, double f0, double d0, double* step,
                    double* value, double* g, QZ_ObjectiveRef f, QZ_CancelFlag cancel = nullptr);

class QZ_Optimiz {
public:
  QZ_Optimiz() = default;
  virtual ~QZ_Optimiz() = default;

  // Variable metric (quasi-Newton); log (optional) receives the iteration
  // lines. Returns the flag of the last evaluation at the accepted point.
  // iterationLimit is accepted for the callers' sake and not read. With
  // keepStepLength each line search starts from the length of the step the
  // one before took (the first from 0.05) instead of from its step factor,
  // which the next search divides by its direction's norm once more: with
  // gradients in the thousands the searches then start far too short and
  // spend their evaluations doubling the step.
  // With gradientSearch the line searches are WolfeLineSearch's: each tries
  // the variable-metric step itself first (the step the search before took
  // after a reset of the metric), and the metric starts scaled by the first
  // step's curvature; the value-only search spends several evaluations a
  // step where this one mostly needs one. It also ends where the slope along
  // the next step promises less than 1e-14 of the value (below the value's
  // rounding, where a search only spends its tries), and its log lines give
  // the tries and the slope of each search.
  static int Davidn(QZ_ObjectiveRef f, double* x, int n, double tol, int iterationLimit,
                    std::string* log = nullptr, QZ_CancelFlag cancel = nullptr,
                    bool keepStepLength = false, bool gradientSearch = false);
  // Pattern search; returns the iterations done.
  static int HookeJeeves(QZ_ObjectiveRef f, double* x, int n, double rho, double epsilon,
                         int itermax, QZ_CancelFlag cancel = nullptr);
  static double BestNearby(QZ_ObjectiveRef f, double* delta, double* point, double prevbest, int n);
  // Simultaneous-perturbation stochastic approximation; the +-1 perturbations
  // come from the 15-bit generator started at seed, so runs repeat. Returns N + 1.
  static int Spsa(QZ_ObjectiveRef f, double* x, const double* lower, const double* upper, int n,
                  int N, unsigned seed = 1, QZ_CancelFlag cancel = nullptr);
  // One pass over each coordinate of 2m + 1 grid values, each through the
  // best point found before it; returns the best value.
  static double GridScan(QZ_ObjectiveRef f, double* x, const double* lower, const double* upper,
                         int n, int m, QZ_CancelFlag cancel = nullptr);
};
