#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "numerics/Optimiz.h"
#include "seismicity/Etas.h"

#include <omp.h>

namespace {

EtasFitContext Context(const std::vector<double>& t, const std::vector<double>& m, int type,
                       int optimiser) {
  EtasFitContext c;
  c.n = int(t.size());
  c.t = t.data();
  c.m = m.data();
  c.Ts = t.front();
  c.Te = t.back();
  c.T = c.Te - c.Ts;
  c.optimiser = optimiser;
  c.par.type = type;
  return c;
}

// Branching simulation of the Omori-Utsu ETAS process on [0, T] with
// Gutenberg-Richter magnitude excesses of b-value 1.
EtasEventSeries Simulate(double mu, double K, double alfa, double c, double p, double T,
                         unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> U(0, 1);
  std::exponential_distribution<double> mag(std::log(10.0));
  std::vector<std::pair<double, double>> ev;
  std::poisson_distribution<int> nb(mu * T);
  for (int i = nb(gen); i > 0; --i) ev.push_back({T * U(gen), mag(gen)});
  for (size_t g = 0; g < ev.size(); ++g) {
    const auto [tp, mp] = ev[g];
    const double mean = K * std::exp(alfa * mp) * std::pow(c, 1 - p) / (p - 1);
    std::poisson_distribution<int> kids(mean);
    for (int k = kids(gen); k > 0; --k) {
      const double dt = c * (std::pow(1 - U(gen), -1 / (p - 1)) - 1);
      if (tp + dt < T) ev.push_back({tp + dt, mag(gen)});
    }
  }
  std::sort(ev.begin(), ev.end());
  EtasEventSeries s;
  for (auto [t, m] : ev) {
    s.times.push_back(t);
    s.magnitudes.push_back(1.0 + m);
  }
  return s;
}

}  // namespace

TEST(Etas, LikelihoodClosedForms) {
  // Without triggering every ETAS form reduces to the Poisson likelihood
  // n ln mu - mu T; the two-event case is evaluated by hand:
  // events at 0 (M - Mc = 1) and 1 (M - Mc = 0), mu = 0.5, K = 0.1, e^alfa = 2,
  // c = 1, p = 1.5: lambda_1 = 0.5 + 0.2 * 2^-1.5, integral = 0.5 + 0.2 * 2 (1 - 2^-0.5).
  const std::vector<double> t = {0.0, 0.7, 1.3, 4.0, 4.1, 9.5};
  const std::vector<double> m = {0.3, 1.2, 0.0, 2.0, 0.1, 0.5};
  const double mu = 0.8;
  const double poisson = t.size() * std::log(mu) - mu * 9.5;
  const std::vector<double> t2 = {0.0, 1.0}, m2 = {1.0, 0.0};
  const double lam1 = 0.5 + 0.2 * std::pow(2.0, -1.5);
  const double integral = 0.5 + 0.2 * 2 * (1 - std::pow(2.0, -0.5));
  const double hand = -2 * (std::log(0.5) + std::log(lam1) - integral) + 2 * 5;
  struct Case {
    int type, optimiser;
    bool twoEvents;
    double K, expected;
  };
  const Case cases[] = {
      {0, 1, false, 0, -2 * poisson + 2},
      {13, 1, false, 0, -2 * poisson + 10},
      {13, 0, false, 0, -2 * poisson + 10},
      {19, 1, false, 0, -2 * poisson + 14},
      {2, 1, false, 0, -2 * poisson + 6},
      {3, 1, false, 0, -2 * poisson + 8},
      {13, 1, true, 0.1, hand},
      {13, 0, true, 0.1, hand},
      {14, 1, true, 0.1, hand + 6},
      {19, 1, true, 0.1, hand + 4},
  };
  for (const Case& cs : cases) {
    EtasFitContext c = cs.twoEvents ? Context(t2, m2, cs.type, cs.optimiser)
                                    : Context(t, m, cs.type, cs.optimiser);
    c.par.p0 = cs.twoEvents ? 0.5 : mu;
    c.par.K0 = cs.K;
    c.par.alfa = std::log(2.0);
    c.par.c = 1;
    c.par.p = 1.5;
    c.par.a0 = c.par.a1 = 0;
    c.par.beta = 1.5;
    double x[8];
    EtasParameterVector(c.par, x);
    if (cs.K == 0 && cs.type >= 6) x[1] = 0;  // K held as its square root
    EXPECT_NEAR(EtasObjective(c, x, nullptr), cs.expected, 1e-9)
        << "type " << cs.type << " optimiser " << cs.optimiser;
  }
  EtasFitContext bad = Context(t, m, 0, 1);
  double zero = 0;
  EXPECT_EQ(EtasObjective(bad, &zero, nullptr), 1e10);
}

// The vector pair sums against the plain loops on 1003 simulated events
// (a count that leaves partial vectors): value forms of types 10, 13 and the
// gradient forms of 13, 14 and 19, to 1e-11 relative (sums in another
// order).
TEST(Etas, VectorLoopsAgreeWithPlainLoops) {
  EtasEventSeries s = Simulate(1.0, 0.02, 1.0, 0.01, 1.2, 2000, 4);
  ASSERT_GT(s.times.size(), 1003u);
  s.times.resize(1003);
  s.magnitudes.resize(1003);
  std::vector<double> m(s.magnitudes), r0(1003, 0.7);
  for (double& v : m) v -= 1.0;
  for (auto [type, optimiser] : {std::pair{10, 1}, {13, 1}, {13, 0}, {14, 0}, {19, 0}}) {
    EtasFitContext c = Context(s.times, m, type, optimiser);
    c.r0t = r0.data();
    c.par.p0 = 0.8, c.par.K0 = 0.03, c.par.alfa = 0.9, c.par.c = 0.02, c.par.p = 1.15;
    c.par.p1 = 0.1, c.par.A1 = 0.1, c.par.B1 = 0.05, c.par.T1 = 30.0;
    double x[8], ga[8] = {}, gb[8] = {};
    const int k = EtasParameterVector(c.par, x);
    EtasUseVectorLoops(true);
    const double fa = EtasObjective(c, x, ga);
    EtasUseVectorLoops(false);
    const double fb = EtasObjective(c, x, gb);
    EtasUseVectorLoops(true);
    EXPECT_NEAR(fa, fb, 1e-11 * std::fabs(fb)) << type;
    for (int q = 0; q < k; ++q)
      EXPECT_NEAR(ga[q], gb[q], 1e-10 * std::max(1.0, std::fabs(gb[q]))) << type << " " << q;
  }
}

// Long windows take the pair sums as sums of exponentials over the events
// (one recursion per node): against the plain pair loops on 3000 simulated
// events for a table of exponents and offsets (p below, at and above 1, c
// from 1e-4 to 1), value and gradient forms, to 1e-11 relative; the same
// bits on one and on three threads; repeated evaluations that reuse the
// sums; and the transformed times of the fitted record against the plain
// loops to 1e-10 of the event count.
TEST(Etas, ExponentialSumsAgreeWithPlainLoops) {
  EtasEventSeries s = Simulate(1.0, 0.02, 1.0, 0.01, 1.2, 6000, 8);
  ASSERT_GT(s.times.size(), 3000u);
  s.times.resize(3000);
  s.magnitudes.resize(3000);
  std::vector<double> m(s.magnitudes);
  for (double& v : m) v -= 1.0;
  struct Case {
    double p, c, alfa;
  };
  const Case cases[] = {
      {0.7, 0.01, 1.0}, {1.0, 0.001, 0.5}, {1.15, 0.02, 0.9}, {1.6, 1e-4, 1.8}, {2.9, 1.0, 0.2}};
  const int threads = omp_get_max_threads();
  for (const Case& cs : cases) {
    for (int optimiser : {1, 0}) {
      EtasFitContext c = Context(s.times, m, 13, optimiser);
      c.par.p0 = 0.8, c.par.K0 = 0.03, c.par.alfa = cs.alfa, c.par.c = cs.c, c.par.p = cs.p;
      double x[8], ga[8] = {}, gb[8] = {}, g3[8] = {};
      const int k = EtasParameterVector(c.par, x);
      omp_set_num_threads(1);
      const double fa = EtasObjective(c, x, ga);
      omp_set_num_threads(3);
      const double f3 = EtasObjective(c, x, g3);
      omp_set_num_threads(threads);
      EtasUseVectorLoops(false);
      const double fb = EtasObjective(c, x, gb);
      EtasUseVectorLoops(true);
      EXPECT_EQ(fa, f3) << cs.p << " " << optimiser;
      EXPECT_NEAR(fa, fb, 1e-11 * std::fabs(fb)) << cs.p << " " << optimiser;
      for (int q = 0; q < k && optimiser == 0; ++q) {
        EXPECT_EQ(ga[q], g3[q]) << cs.p << " " << q;
        EXPECT_NEAR(ga[q], gb[q], 1e-10 * std::max(1.0, std::fabs(gb[q]))) << cs.p << " " << q;
      }
    }
  }
  // A context asked again with only p0 and K changed reuses its pair sums:
  // the same bits as a fresh context at that point.
  {
    EtasFitContext used = Context(s.times, m, 13, 1);
    used.par.p0 = 0.8, used.par.K0 = 0.03, used.par.alfa = 0.9, used.par.c = 0.02;
    used.par.p = 1.15;
    double x[8];
    EtasParameterVector(used.par, x);
    EtasObjective(used, x, nullptr);
    x[0] *= 1.01, x[1] *= 0.98;
    const double again = EtasObjective(used, x, nullptr);
    EtasFitContext fresh = Context(s.times, m, 13, 1);
    fresh.par = used.par;
    EXPECT_EQ(again, EtasObjective(fresh, x, nullptr));
    x[2] *= 1.01;  // alfa moves: the sums are made anew
    const double moved = EtasObjective(used, x, nullptr);
    EtasFitContext fresh2 = Context(s.times, m, 13, 1);
    fresh2.par = used.par;
    EXPECT_EQ(moved, EtasObjective(fresh2, x, nullptr));
    EXPECT_NE(moved, again);
  }
  for (const Case& cs : {cases[1], cases[2]}) {
    QZ_SelfExcite model;
    model.rec.Mc = 1.0f;
    model.rec.type = 13;
    model.LoadEvents(0, 86400, s, 0, 0, 1);
    model.rec.p0 = 0.8, model.rec.K0 = 0.03, model.rec.alfa = cs.alfa, model.rec.c = cs.c;
    model.rec.p = cs.p;
    model.FitML(0, 1);
    const std::vector<double> vec = model.EventNumbers();
    EtasUseVectorLoops(false);
    model.FitML(0, 1);
    EtasUseVectorLoops(true);
    for (int i = 0; i < model.Count(); i += 7)
      EXPECT_NEAR(vec[std::size_t(i)], model.EventNumbers()[std::size_t(i)], 1e-10 * model.Count())
          << cs.p << " " << i;
  }
}

TEST(Etas, SumsDoNotDependOnThreadsAndFitsSkipRepeatedPoints) {
  // The pair sums are added in row order whatever the schedule: the same bits
  // on one and on four threads, value and gradient forms (this catalogue is
  // too small to go parallel; ParallelPassesOnlyForLargeWork... below has
  // passes that do).
  EtasEventSeries s = Simulate(1.0, 0.02, 1.0, 0.01, 1.2, 450, 5);
  ASSERT_GT(s.times.size(), 450u);
  std::vector<double> m(s.magnitudes);
  for (double& v : m) v -= 1.0;
  const int threads = omp_get_max_threads();
  for (auto [type, optimiser] : {std::pair{13, 1}, {13, 0}, {19, 0}}) {
    EtasFitContext c = Context(s.times, m, type, optimiser);
    c.par.p0 = 0.8, c.par.K0 = 0.03, c.par.alfa = 0.9, c.par.c = 0.02, c.par.p = 1.15;
    c.par.A1 = 0.1, c.par.B1 = 0.05, c.par.T1 = 30.0;
    double x[8], g1[8] = {}, g4[8] = {};
    const int k = EtasParameterVector(c.par, x);
    omp_set_num_threads(1);
    const double f1 = EtasObjective(c, x, g1);
    omp_set_num_threads(4);
    const double f4 = EtasObjective(c, x, g4);
    EXPECT_EQ(f1, f4) << type;
    for (int q = 0; q < k; ++q) EXPECT_EQ(g1[q], g4[q]) << type << " " << q;
  }
  omp_set_num_threads(threads);
  // A fit reaches exactly the point the minimiser reaches on the bare
  // objective, with fewer evaluations (points asked for again are reused).
  QZ_SelfExcite model;
  model.rec.Mc = 1.0f;
  model.rec.type = 13;
  model.optimiser = 0;
  model.LoadEvents(0, 86400, s, 0, 0, 1);
  const int n = model.Count();
  std::vector<double> t(model.Times().begin(), model.Times().begin() + n);
  std::vector<double> mm(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) mm[std::size_t(i)] = model.MagnitudeAboveMc(i);
  EtasFitContext c = Context(t, mm, 13, 0);
  c.par = model.rec;
  double x[QZ_Minimise::kMaxParams] = {};
  const int k = EtasParameterVector(c.par, x);
  const long e0 = EtasObjectiveEvaluations();
  auto bareObjective = [&c](double* xv, double* g, int*) { return EtasObjective(c, xv, g); };
  QZ_Optimiz::Davidn(bareObjective, x, k, model.rec.eps, 100);
  const double bare = EtasObjective(c, x, nullptr);
  const long e1 = EtasObjectiveEvaluations();
  const double aic = model.FitML(1, 1);
  const long e2 = EtasObjectiveEvaluations();
  double y[QZ_Minimise::kMaxParams] = {};
  EtasParameterVector(model.rec, y);
  for (int q = 0; q < k; ++q) EXPECT_EQ(x[q], y[q]) << q;
  EXPECT_EQ(aic, bare);
  EXPECT_LT(e2 - e1, (e1 - e0) * 9 / 10) << "bare " << e1 - e0 << ", fit " << e2 - e1;
  EXPECT_GT(e2 - e1, 10) << s.times.size();
}

TEST(Etas, GradientMatchesDifferences) {
  const std::vector<double> t = {0.0, 0.3, 0.35, 2.0, 2.2, 2.21, 5.0, 7.5, 7.6, 10.0};
  const std::vector<double> m = {1.5, 0.2, 0.1, 0.8, 0.0, 0.3, 1.1, 0.4, 0.2, 0.6};
  for (int type : {13, 14, 19}) {
    EtasFitContext c = Context(t, m, type, 0);
    c.par.p0 = 0.6;
    c.par.K0 = 0.2;
    c.par.alfa = 0.9;
    c.par.c = 0.05;
    c.par.p = 1.3;
    c.par.p1 = 0.1;
    c.par.p2 = -0.05;
    c.par.p3 = 0.02;
    c.par.A1 = 0.1;
    c.par.B1 = 0.05;
    c.par.T1 = 3.0;
    double x[8], g[8];
    const int k = EtasParameterVector(c.par, x);
    EtasObjective(c, x, g);
    for (int q = 0; q < k; ++q) {
      double xp[8], xm[8];
      std::copy(x, x + k, xp);
      std::copy(x, x + k, xm);
      const double h = 1e-6 * std::max(1.0, std::fabs(x[q]));
      xp[q] += h;
      xm[q] -= h;
      const double num = (EtasObjective(c, xp, nullptr) - EtasObjective(c, xm, nullptr)) / (2 * h);
      EXPECT_NEAR(g[q], num, 1e-5 * std::max(1.0, std::fabs(num))) << "type " << type << " q " << q;
    }
  }
}

TEST(Etas, FitRecoversSimulatedParameters) {
  // About 290 events. The bounds come from fits of twelve other seeds of this
  // size: p0 and alfa scatter by about 15 %, K by 40 %, p from 1.0 to 1.9
  // and c by a factor of three, so they hold the spread of such fits.
  const double mu = 0.3, K = 0.02, alfa = 1.0, c = 0.01, p = 1.2;
  const EtasEventSeries ev = Simulate(mu, K, alfa, c, p, 600.0, 7);
  ASSERT_GT(ev.times.size(), 200u);
  for (int optimiser : {0}) {
    QZ_SelfExcite model;
    model.rec.Mc = 1.0f;
    model.rec.type = 13;
    model.optimiser = optimiser;
    model.LoadEvents(0, 86400, ev, 0, 0, 1);
    ASSERT_EQ(model.Count(), int(ev.times.size()));
    const double aic = model.FitML(1, 1);
    EXPECT_TRUE(model.LastFitMoved());
    const QZ_ETASPar& r = model.rec;
    EXPECT_NEAR(r.p0, mu, 0.4 * mu) << optimiser;
    EXPECT_NEAR(r.K0, K, 0.8 * K) << optimiser;
    EXPECT_NEAR(r.alfa, alfa, 0.5) << optimiser;
    EXPECT_NEAR(r.p, p, 0.4) << optimiser;
    EXPECT_NEAR(std::log(r.c / c), 0.0, std::log(4.0)) << optimiser;
    EXPECT_EQ(r.AIC, aic);
    EXPECT_GT(r.fs, 0);
    EXPECT_LT(r.fs, 100);
    // Transformed times of the window end near the event count.
    EXPECT_NEAR(model.EventNumbers()[model.WindowLast()], model.WindowCount(),
                4 * std::sqrt(double(model.WindowCount())));
  }
}

TEST(Etas, ModelWindowAndDescription) {
  EtasEventSeries ev;
  ev.times = {1, 2, 3, 4, 5, 6};
  ev.magnitudes = {0.5, 2.0, 0.9, 3.0, 1.5, 2.5};
  ev.phases = {-180, 0, 0, 180, 0, 0};
  QZ_SelfExcite model;
  model.rec.Mc = 1.0f;
  model.LoadEvents(0, 86400, ev, 0, 0, 0);
  ASSERT_EQ(model.Count(), 4);
  EXPECT_EQ(model.Times()[0], 0.0);  // the first kept event is the origin
  EXPECT_EQ(model.SourceIndex()[1], 3);
  EXPECT_DOUBLE_EQ(model.rec.p0, 4.0 / 4.0);
  EXPECT_DOUBLE_EQ(model.MagnitudeAboveMc(1), 2.0);
  EXPECT_EQ(model.MagnitudeAboveMc(9), 0.0);
  model.rec.type = 15;
  EXPECT_EQ(model.FitML(1, 1), 0.0);  // no objective: nothing fitted
  EXPECT_FALSE(model.LastFitMoved());
  model.rec.type = 6;
  model.optimiser = 0;  // no gradient form: start values are kept
  const double p0 = model.rec.p0;
  model.FitML(1, 0);
  EXPECT_FALSE(model.LastFitMoved());
  EXPECT_EQ(model.rec.p0, p0);
  EXPECT_EQ(model.rec.fs, 100);
  QZ_ETASPar r;
  r.type = 17;
  r.K0 = 0.5;
  r.alfa = 1;
  r.c = 0.01;
  r.p = 1.1;
  r.AIC = 3;
  EXPECT_EQ(QZ_ETASPar::Describe(r),
            "17:ETAS(R0(t),K)|a,c,p\n(M>=1.0)\nRmd_0(t), p0= 0.0time-varying Rmd0:\n"
            ", K0=0.500000, alfa:=1.000, c:=0.0100, p:=1.10\nAIC=3.000000");
  QZ_SelfExcite empty;
  EXPECT_EQ(empty.FitML(1, 1), 0.0);
}

// The background of types 10 to 12 is the per-event series R0t, held fixed;
// its integral is the step sum over the gaps (the last event's value is not
// used). Three events at 0, 1 and 3 (M - Mc = 1, 0, 0.5) with R0t = 0.5, 1,
// 2, K = 0.1, e^alfa = 2, c = 0.25, p = 1.5, evaluated by hand:
//   lambda_0 = 0.5
//   lambda_1 = 1 + 0.1 * 2 * 1.25^-1.5
//   lambda_2 = 2 + 0.1 * 2 * 3.25^-1.5 + 0.1 * 1 * 2.25^-1.5
//   background integral = 1 * 0.5 + 2 * 1 = 2.5
//   triggered integral = sum K e^(alfa m_i) ((u_i + c)^-0.5 - c^-0.5) / -0.5
//     with u = 3, 2, 0: 0.2 * 2 (2 - 3.25^-0.5) + 0.1 * 2 (2 - 2.25^-0.5) + 0
TEST(Etas, PerEventBackgroundLikelihoodByHand) {
  const std::vector<double> t = {0.0, 1.0, 3.0}, m = {1.0, 0.0, 0.5}, r0 = {0.5, 1.0, 2.0};
  const double l0 = 0.5;
  const double l1 = 1 + 0.2 * std::pow(1.25, -1.5);
  const double l2 = 2 + 0.2 * std::pow(3.25, -1.5) + 0.1 * std::pow(2.25, -1.5);
  const double background = 2.5;
  const double triggered =
      0.2 * 2 * (2 - std::pow(3.25, -0.5)) + 0.1 * 2 * (2 - std::pow(2.25, -0.5));
  const double logL = std::log(l0) + std::log(l1) + std::log(l2) - background - triggered;
  for (auto [type, k] : {std::pair{10, 1}, {11, 3}, {12, 4}}) {
    EtasFitContext c = Context(t, m, type, 1);
    c.r0t = r0.data();
    c.par.p0 = 123;  // not read: the background is R0t
    c.par.K0 = 0.1;
    c.par.alfa = std::log(2.0);
    c.par.c = 0.25;
    c.par.p = 1.5;
    double x[8];
    ASSERT_EQ(EtasParameterVector(c.par, x), k);
    EXPECT_NEAR(EtasObjective(c, x, nullptr), -2 * logL + 2 * k, 1e-12) << "type " << type;
  }
}

// How a fit ended is kept: the minimisers' limits and penalty values are no
// success, and the sheets get a text for each failure.
TEST(Etas, FitStatusKeepsTheMinimisersResult) {
  const EtasEventSeries ev = Simulate(0.3, 0.02, 1.0, 0.01, 1.2, 300.0, 11);
  ASSERT_GT(ev.times.size(), 80u);
  struct Case {
    int type, optimiser, fit;
    double eps, p0;  // p0 < 0: the start the model computes
    EtasFitStatus expected;
  } const cases[] = {
      {13, 1, 1, 1e-6, -1, EtasFitStatus::Converged},
      {13, 0, 1, 1e-6, -1, EtasFitStatus::Converged},
      {13, 2, 1, 1e-6, -1, EtasFitStatus::Converged},
      // A tolerance no change can meet: Powell's sweep limit, the pattern
      // search's iteration limit.
      {13, 1, 1, -1, -1, EtasFitStatus::IterationLimit},
      {13, 2, 1, -1, -1, EtasFitStatus::IterationLimit},
      {6, 0, 1, 1e-6, -1, EtasFitStatus::NoGradient},
      {13, 4, 1, 1e-6, -1, EtasFitStatus::NoOptimiser},
      {13, 1, 0, 1e-6, -1, EtasFitStatus::Evaluated},
      {15, 1, 1, 1e-6, -1, EtasFitStatus::NoObjective},
      // Poisson with a rate of 0: the penalty value, also when only
      // evaluated, and the grid within 0.01..0.99 of 0 never leaves it.
      {0, 1, 0, 1e-6, 0, EtasFitStatus::Rejected},
      {0, 9, 1, 1e-6, 0, EtasFitStatus::Rejected},
  };
  for (const Case& cs : cases) {
    QZ_SelfExcite model;
    model.rec.Mc = 1.0f;
    model.rec.type = cs.type;
    model.optimiser = cs.optimiser;
    model.LoadEvents(0, 86400, ev, 0, 0, 1);
    model.rec.eps = cs.eps;
    model.rec.c = 0.01;
    model.rec.p = 1.2;
    if (cs.p0 >= 0) model.rec.p0 = cs.p0;
    model.FitML(cs.fit, 1);
    EXPECT_EQ(int(model.LastFitStatus()), int(cs.expected))
        << "type " << cs.type << " optimiser " << cs.optimiser << " eps " << cs.eps;
    const bool ok =
        cs.expected == EtasFitStatus::Converged || cs.expected == EtasFitStatus::Evaluated;
    EXPECT_EQ(model.LastFitSucceeded(), ok);
    EXPECT_EQ(*EtasFitStatusText(cs.expected) == '\0', ok);
  }
  QZ_SelfExcite empty;
  empty.FitML(1, 1);
  EXPECT_EQ(int(empty.LastFitStatus()), int(EtasFitStatus::NoEvents));
}

// Recovery with the default minimiser (Powell) on about 1000 events. The
// bounds were estimated once from fits of twenty other seeds (1001 to 1020)
// of this catalogue size: mean and standard deviation of each estimate,
// bound = |bias| + 3 sd, rounded up:
//   p0           bias +0.006, sd 0.037 -> 0.12
//   ln(K/K)      bias -0.15,  sd 0.30  -> 1.05
//   alfa         bias +0.001, sd 0.13  -> 0.40
//   ln(c/c)      bias +0.12,  sd 0.48  -> 1.6
//   p            bias +0.06,  sd 0.15  -> 0.52
// All twenty ended converged. Each seed here also finds an AIC no higher
// than that of the true parameters.
TEST(Etas, PowellRecoversSimulatedParametersWithinTheirSpread) {
  const double mu = 0.3, K = 0.02, alfa = 1.0, c = 0.01, p = 1.2;
  for (unsigned seed : {1u, 2u}) {
    const EtasEventSeries ev = Simulate(mu, K, alfa, c, p, 2000.0, seed);
    ASSERT_GT(ev.times.size(), 700u);
    QZ_SelfExcite model;
    model.rec.Mc = 1.0f;
    model.rec.type = 13;
    ASSERT_EQ(model.optimiser, 1);  // the default
    model.LoadEvents(0, 86400, ev, 0, 0, 1);
    const QZ_ETASPar start = model.rec;
    const double aic = model.FitML(1, 1);
    EXPECT_EQ(int(model.LastFitStatus()), int(EtasFitStatus::Converged)) << seed;
    const QZ_ETASPar fitted = model.rec;
    EXPECT_NEAR(fitted.p0, mu, 0.12) << seed;
    EXPECT_NEAR(std::log(fitted.K0 / K), 0.0, 1.05) << seed;
    EXPECT_NEAR(fitted.alfa, alfa, 0.40) << seed;
    EXPECT_NEAR(std::log(fitted.c / c), 0.0, 1.6) << seed;
    EXPECT_NEAR(fitted.p, p, 0.52) << seed;
    EXPECT_GT(fitted.fs, 0);
    EXPECT_LT(fitted.fs, 100);
    model.rec = start;
    model.rec.p0 = mu, model.rec.K0 = K, model.rec.alfa = alfa, model.rec.c = c, model.rec.p = p;
    EXPECT_LE(aic, model.FitML(0, 0) + 1e-6) << seed;
  }
}

// The pair sums go parallel only with work enough for each thread: a fit of
// 2 100 events stays on one thread however many are allowed; large passes
// (the exponential sums of 250 000 events, the plain loops of 5 000) take
// several, and give the serial bits, value and gradient forms.
TEST(Etas, ParallelPassesOnlyForLargeWorkAndTheyGiveTheSerialSums) {
  const int threads = omp_get_max_threads();
  EtasEventSeries s = Simulate(4.0, 0.02, 1.0, 0.01, 1.2, 60000, 11);
  ASSERT_GT(s.times.size(), 250000u);
  s.times.resize(250000);
  s.magnitudes.resize(250000);
  std::vector<double> m(s.magnitudes);
  for (double& v : m) v -= 1.0;
  struct Case {
    const char* name;
    int n;
    bool lanes;
  } cases[] = {{"exponential sums", 250000, true}, {"plain loops", 5000, false}};
  for (const Case& cs : cases) {
    EtasUseVectorLoops(cs.lanes);
    const std::vector<double> t(s.times.begin(), s.times.begin() + cs.n),
        mm(m.begin(), m.begin() + cs.n);
    for (int optimiser : {1, 0}) {
      SCOPED_TRACE(std::string(cs.name) + (optimiser ? ", value" : ", gradient"));
      EtasFitContext c = Context(t, mm, 13, optimiser);
      c.par.p0 = 1.5, c.par.K0 = 0.02, c.par.alfa = 1.0, c.par.c = 0.01, c.par.p = 1.2;
      double x[8], g1[8] = {}, g8[8] = {};
      const int k = EtasParameterVector(c.par, x);
      omp_set_num_threads(1);
      const double f1 = EtasObjective(c, x, optimiser == 0 ? g1 : nullptr);
      EXPECT_EQ(EtasPairSumThreads(), 1);
      omp_set_num_threads(8);
      c.last = EtasPairSumCache{};  // the sums made anew
      const double f8 = EtasObjective(c, x, optimiser == 0 ? g8 : nullptr);
      EXPECT_GT(EtasPairSumThreads(), 1);
      EXPECT_EQ(f1, f8);
      for (int q = 0; q < k && optimiser == 0; ++q) EXPECT_EQ(g1[q], g8[q]) << q;
    }
  }
  EtasUseVectorLoops(true);
  // A whole fit of 2 100 events: one thread, the same fit on both settings.
  EtasEventSeries small = s;
  small.times.resize(2100);
  small.magnitudes.resize(2100);
  double aic[2], K[2];
  for (int r = 0; r < 2; ++r) {
    omp_set_num_threads(r == 0 ? 1 : 8);
    QZ_SelfExcite model;
    model.rec.Mc = 1.0f;
    model.rec.type = 13;
    model.LoadEvents(0, 86400, small, 0, 0, 1);
    aic[r] = model.FitML(1, 1);
    K[r] = model.rec.K0;
    EXPECT_EQ(EtasPairSumThreads(), 1);
  }
  EXPECT_EQ(aic[0], aic[1]);
  EXPECT_EQ(K[0], K[1]);
  omp_set_num_threads(threads);
}
