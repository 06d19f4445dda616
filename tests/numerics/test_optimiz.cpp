// Minimisers on the classic test problems with known minima: Rosenbrock's
// valley (minimum 0 at (1, 1)), a rotated, badly scaled quadratic bowl (minimum
// 0 at a known centre) and a bowl whose minimum lies on the box (bounded case).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "numerics/Optimiz.h"
#include "platform/Log.h"

namespace {

double Rosenbrock(double* x, double* g, int* /*flag*/) {
  const double a = 1.0 - x[0], b = x[1] - x[0] * x[0];
  if (g) {
    g[0] = -2.0 * a - 400.0 * x[0] * b;
    g[1] = 200.0 * b;
  }
  return a * a + 100.0 * b * b;
}

// sum_i w_i (u_i)^2 with u = R (x - centre), R a rotation in each (0,1),(2,3).. pair.
struct Bowl {
  int n;
  int calls = 0;
  double centre(int i) const { return 0.5 + 0.1 * i; }
  double operator()(double* x, double* g, int* /*flag*/) {
    ++calls;
    const double c = std::cos(0.5), s = std::sin(0.5);
    double f = 0.0;
    std::vector<double> gr(n, 0.0);
    for (int i = 0; i < n; i += 2) {
      const double d0 = x[i] - centre(i);
      const double d1 = i + 1 < n ? x[i + 1] - centre(i + 1) : 0.0;
      const double u0 = c * d0 + s * d1, u1 = -s * d0 + c * d1;
      const double w0 = 1.0 + i, w1 = 10.0 + i;
      f += w0 * u0 * u0 + (i + 1 < n ? w1 * u1 * u1 : 0.0);
      gr[i] = 2 * w0 * u0 * c - (i + 1 < n ? 2 * w1 * u1 * s : 0.0);
      if (i + 1 < n) gr[i + 1] = 2 * w0 * u0 * s + 2 * w1 * u1 * c;
    }
    if (g)
      for (int i = 0; i < n; ++i) g[i] = gr[i];
    return f;
  }
};

// Minimum of (x - 2)^2 + (y + 3)^2 within [-1, 1]^2 is at (1, -1), value 5.
double BoxedBowl(double* x, double* g, int* /*flag*/) {
  if (g) {
    g[0] = 2 * (x[0] - 2);
    g[1] = 2 * (x[1] + 3);
  }
  return (x[0] - 2) * (x[0] - 2) + (x[1] + 3) * (x[1] + 3);
}

using Method = std::function<void(QZ_ObjectiveRef, double*, int)>;

struct OptimizCase {
  const char* name;
  Method run;
  double tolRosen;  // distance from (1,1) allowed
  double tolBowl;
};

}  // namespace

TEST(Minimisers, ReachKnownMinimaOfRosenbrockAndBowl) {
  const OptimizCase cases[] = {
      {"Powell",
       [](QZ_ObjectiveRef f, double* x, int n) { PowellMinimize(f, x, nullptr, n, 1e-12, 200); },
       1e-3, 1e-4},
      {"Davidn",
       [](QZ_ObjectiveRef f, double* x, int n) {
         for (int k = 0; k < 5; ++k) QZ_Optimiz::Davidn(f, x, n, 1e-9, 1000);
       },
       1e-4, 1e-5},
      {"Davidn with the gradient line search",
       [](QZ_ObjectiveRef f, double* x, int n) {
         for (int k = 0; k < 5; ++k)
           QZ_Optimiz::Davidn(f, x, n, 1e-9, 1000, nullptr, nullptr, true, true);
       },
       1e-4, 1e-5},
      {"HookeJeeves",
       [](QZ_ObjectiveRef f, double* x, int n) {
         QZ_Optimiz::HookeJeeves(f, x, n, 0.5, 1e-9, 5000);
       },
       1e-3, 1e-4},
  };
  for (const OptimizCase& c : cases) {
    SCOPED_TRACE(c.name);
    double x[2] = {-1.2, 1.0};
    c.run(&Rosenbrock, x, 2);
    EXPECT_NEAR(x[0], 1.0, c.tolRosen);
    EXPECT_NEAR(x[1], 1.0, 2 * c.tolRosen);
    for (int n : {3, 20}) {
      Bowl bowl{n};
      std::vector<double> y(n, 0.0);
      c.run(bowl, y.data(), n);
      for (int i = 0; i < n; ++i)
        EXPECT_NEAR(y[i], bowl.centre(i), c.tolBowl) << "n=" << n << " i=" << i;
    }
  }
}

TEST(Minimisers, BoundedSearchesFindTheMinimumOnTheBox) {
  const double lo[2] = {-1, -1}, hi[2] = {1, 1};
  double x[2] = {0, 0};
  const double best = QZ_Optimiz::GridScan(&BoxedBowl, x, lo, hi, 2, 20);
  EXPECT_DOUBLE_EQ(x[0], 1.0);
  EXPECT_DOUBLE_EQ(x[1], -1.0);
  EXPECT_DOUBLE_EQ(best, 5.0);

  // SPSA limits x at the start of every iteration only; the limited point of
  // its stored best lies at the corner.
  double z[2] = {0, 0};
  EXPECT_EQ(QZ_Optimiz::Spsa(&BoxedBowl, z, lo, hi, 2, 5000, 7), 5001);
  EXPECT_NEAR(std::min(std::max(z[0], -1.0), 1.0), 1.0, 1e-6);
  EXPECT_NEAR(std::min(std::max(z[1], -1.0), 1.0), -1.0, 1e-6);
  // Same seed, same path.
  double z2[2] = {0, 0};
  QZ_Optimiz::Spsa(&BoxedBowl, z2, lo, hi, 2, 5000, 7);
  EXPECT_EQ(z[0], z2[0]);
  EXPECT_EQ(z[1], z2[1]);

  // SPSA on an interior minimum of a bowl reaches its centre.
  Bowl bowl{3};
  const double blo[3] = {-2, -2, -2}, bhi[3] = {2, 2, 2};
  double b[3] = {0, 0, 0};
  QZ_Optimiz::Spsa(bowl, b, blo, bhi, 3, 5000, 1);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(b[i], bowl.centre(i), 0.02);
}

TEST(Minimisers, GridScanCountsAndLineSearchSteps) {
  Bowl bowl{4};
  const double lo[4] = {0, 0, 0, 0}, hi[4] = {1, 1, 1, 1};
  double x[4];
  QZ_Optimiz::GridScan(bowl, x, lo, hi, 4, 20);
  EXPECT_EQ(bowl.calls, 1 + 41 * 4);

  // Each coordinate is scanned through the best point of the earlier ones: an
  // interior minimum of the first coordinate is kept while the second is
  // scanned (grid step 0.05 puts both minima on nodes).
  auto offCentre = [](double* p, double*, int*) {
    return (p[0] - 0.2) * (p[0] - 0.2) + (p[1] + 0.5) * (p[1] + 0.5);
  };
  const double slo[2] = {-1, -1}, shi[2] = {1, 1};
  double s[2];
  EXPECT_NEAR(QZ_Optimiz::GridScan(offCentre, s, slo, shi, 2, 20), 0.0, 1e-24);
  EXPECT_NEAR(s[0], 0.2, 1e-12);
  EXPECT_NEAR(s[1], -0.5, 1e-12);

  // Bracketing of (t - 3)^2 from 0, 1 first tries c = 2.618034 and brackets 3.
  std::vector<double> tried;
  auto g = [&tried](double t) {
    tried.push_back(t);
    return (t - 3) * (t - 3);
  };
  double a = 0, b = 1, c, fa, fb, fc;
  EXPECT_EQ(BracketMinimum(&a, &b, &c, &fa, &fb, &fc, g), 1);
  ASSERT_GE(tried.size(), 3u);
  EXPECT_DOUBLE_EQ(tried[2], 1 + 1.618034);
  EXPECT_LE(fb, fa);
  EXPECT_LE(fb, fc);
  EXPECT_LT(std::min(a, c), 3.0);
  EXPECT_GT(std::max(a, c), 3.0);

  double xmin = 0;
  const double fmin = BrentMinimize(0, 1, 5, g, 2e-4, &xmin);
  EXPECT_NEAR(xmin, 3.0, 2 * (2e-4 * 3 + 1e-10));
  EXPECT_LT(fmin, 1e-6);
}

TEST(Minimisers, UnboundedOrNanObjectivesEndWithTheBestPoint) {
  struct {
    const char* name;
    double (*g)(double);
  } lines[] = {
      {"falls forever", [](double t) { return -t; }},
      {"not a number beyond 5", [](double t) { return t > 5 ? std::nan("") : -t; }},
      {"not a number everywhere", [](double) { return std::nan(""); }},
  };
  for (auto& l : lines) {
    SCOPED_TRACE(l.name);
    double a = 0, b = 1, c, fa, fb, fc;
    const int r = BracketMinimum(&a, &b, &c, &fa, &fb, &fc, l.g);
    EXPECT_EQ(r, 0);
    if (std::isfinite(fb)) {
      EXPECT_EQ(fb, l.g(b));
    }
  }
  // Powell on a plane ends (value beyond 1e9) rather than hanging.
  auto plane = [](double* x, double*, int*) { return -x[0] - x[1]; };
  double x[2] = {0, 0};
  EXPECT_EQ(PowellMinimize(plane, x, nullptr, 2, 1e-6, 100), 1);
  // The Davidon line search on a plane stops expanding and keeps a finite step.
  const double h[2] = {1, 0};
  double step = 0, value = 0;
  DavidonLineSearch(x, h, &step, &value, 2, 0, plane);
  EXPECT_TRUE(std::isfinite(step));
}

TEST(Minimisers, PowellDirectionTestFollowsPowellsInequality) {
  // Replace iff fE < f0 and 2 (f0 - 2 fN + fE) ((f0 - fN) - del)^2 < (f0 - fE)^2 del
  // (Powell 1964; Brent 1973, section 7.3), evaluated by hand for each row.
  // Rows 1 and 2 are decided the other way by a square-root form of the test:
  // row 1 by the size of its terms, row 2 because 0.3 - 0.1 - 0.2 rounds to
  // -2.8e-17 and its square root is not a number.
  const double cases[][5] = {
      // fp, fret, fptt, del, expected (1 replace)
      {10, 1, 9, 8.75, 1},       // 2*17*0.0625 = 2.125 < 1*8.75
      {0.3, 0.1, 0.25, 0.2, 1},  // 0 < 0.0025*0.2
      {10, 1, 0.5, 8, 1},        // 2*8.5*1 = 17 < 90.25*8
      {10, 9, 9.9, 0.1, 0},      // 2*1.9*0.81 = 3.078 > 0.01*0.1
      {4, 1, 3.5, 2, 0},         // 2*5.5*1 = 11 > 0.25*2
  };
  for (const auto& c : cases)
    for (double k : {1e-3, 1.0, 1e3}) {
      EXPECT_EQ(PowellReplacesDirection(k * c[0], k * c[1], k * c[2], k * c[3]), c[4] == 1)
          << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " scale " << k;
    }
  EXPECT_FALSE(PowellReplacesDirection(1, 0.5, 2, 0.2));  // extrapolation went uphill
}

// With gradients in the thousands the carried step factor, divided by the
// direction's norm in every search, starts each search far too short; the
// searches that start from the previous step's length reach the same minimum
// with fewer evaluations.
TEST(Minimisers, DavidonKeepsTheStepLengthOnSteepObjectives) {
  for (double scale : {1.0, 1e4}) {
    int calls[2] = {0, 0};
    for (int keep = 0; keep < 2; ++keep) {
      Bowl bowl{8};
      auto steep = [&](double* x, double* g, int* flag) {
        const double f = bowl(x, g, flag);
        if (g)
          for (int i = 0; i < 8; ++i) g[i] *= scale;
        return scale * f;
      };
      std::vector<double> x(8, 0.0);
      QZ_Optimiz::Davidn(steep, x.data(), 8, 1e-9, 1000, nullptr, nullptr, keep == 1);
      for (int i = 0; i < 8; ++i) EXPECT_NEAR(x[i], bowl.centre(i), 1e-6) << scale << " " << keep;
      calls[keep] = bowl.calls;
    }
    if (scale > 1) {
      EXPECT_LT(calls[1], 0.8 * calls[0]) << calls[0] << " " << calls[1];
    }
  }
}

TEST(Minimisers, DavidonLogCancelAndRefusals) {
  std::string log;
  double x[2] = {-1.2, 1.0};
  QZ_Optimiz::Davidn(&Rosenbrock, x, 2, 1e-7, 1000, &log);
  ASSERT_EQ(log.rfind("iter=0, ramda=", 0), 0u);
  EXPECT_NE(log.find(" x[]=-1.200000, 1.000000\n"), std::string::npos);
  int lines = 0;
  for (std::size_t p = log.find("iter="); p != std::string::npos; p = log.find("iter=", p + 1))
    ++lines;
  EXPECT_GT(lines, 1);
  // The counter grows only on iterations whose gradient is already below the
  // tolerance: on Rosenbrock at 1e-7 it never does.
  EXPECT_EQ(log.find("iter=1,"), std::string::npos);

  // A flag set before the call stops every method at once, x untouched.
  std::atomic<bool> stop{true};
  Bowl bowl{5};
  std::vector<double> y(5, 0.0);
  EXPECT_EQ(PowellMinimize(bowl, y.data(), nullptr, 5, 1e-9, 100, nullptr, &stop), 1);
  QZ_Optimiz::Davidn(bowl, y.data(), 5, 1e-9, 100, nullptr, &stop);
  EXPECT_EQ(QZ_Optimiz::HookeJeeves(bowl, y.data(), 5, 0.5, 1e-9, 100, &stop), 0);
  for (double v : y) EXPECT_EQ(v, 0.0);
  EXPECT_LE(bowl.calls, 3);

  // More than 20 parameters are refused without touching x.
  platform::LogRecorder rec;
  std::vector<double> big(21, 0.25);
  Bowl b21{21};
  EXPECT_EQ(PowellMinimize(b21, big.data(), nullptr, 21, 1e-6, 10), 1);
  EXPECT_EQ(QZ_Optimiz::HookeJeeves(b21, big.data(), 21, 0.5, 1e-6, 10), 0);
  for (double v : big) EXPECT_EQ(v, 0.25);
  EXPECT_EQ(b21.calls, 0);
  EXPECT_TRUE(rec.Contains("21 parameters refused"));
}

// The gradient line search ends at a point meeting the strong Wolfe
// conditions (here on a quartic along a line, from a far too short and a far
// too long first step, and through a region where the objective is not
// admissible), and the Davidon fit with it needs fewer evaluations than with
// the value-only search on the steep bowl.
TEST(Minimisers, WolfeLineSearchMeetsItsConditionsAndSavesEvaluations) {
  // f(x) = (x0 - 3)^4 + x0^2 along h = (1): minimum near 1.97.
  int calls = 0;
  double wall = 1e30;  // not admissible beyond
  auto quartic = [&](double* x, double* g, int* flag) {
    ++calls;
    if (x[0] > wall) {
      *flag = 1;
      return 1e300;
    }
    const double d = x[0] - 3.0;
    if (g) g[0] = 4.0 * d * d * d + 2.0 * x[0];
    return d * d * d * d + x[0] * x[0];
  };
  for (double first : {1e-6, 1.0, 50.0}) {
    for (double w : {1e30, 2.5}) {
      wall = w;
      calls = 0;
      double x[1] = {0.0}, h[1] = {1.0}, g0[1], g[1];
      int fl = 0;
      const double f0 = quartic(x, g0, &fl);
      double step = first, value = 0;
      const int tries = WolfeLineSearch(x, h, 1, f0, g0[0], &step, &value, g, quartic);
      SCOPED_TRACE(::testing::Message() << first << " " << w);
      EXPECT_EQ(tries, calls - 1);
      ASSERT_GT(step, 0.0);
      EXPECT_LE(step, wall);
      EXPECT_LE(value, f0 + 1e-4 * step * g0[0]);
      EXPECT_LE(std::fabs(g[0]), 0.5 * std::fabs(g0[0]));
      double xs[1] = {step}, gs[1];
      EXPECT_EQ(quartic(xs, gs, &fl), value);
      EXPECT_EQ(gs[0], g[0]);
      EXPECT_LT(tries, 20);
    }
  }
  int counts[2];
  for (int k = 0; k < 2; ++k) {
    Bowl bowl{8};
    auto steep = [&](double* x, double* g, int* flag) {
      const double f = bowl(x, g, flag);
      if (g)
        for (int i = 0; i < 8; ++i) g[i] *= 1e4;
      return 1e4 * f;
    };
    std::vector<double> x(8, 0.0);
    QZ_Optimiz::Davidn(steep, x.data(), 8, 1e-9, 1000, nullptr, nullptr, true, k == 1);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(x[i], bowl.centre(i), 1e-6) << k;
    counts[k] = bowl.calls;
  }
  EXPECT_LT(counts[1], counts[0]) << counts[0] << " " << counts[1];
}
