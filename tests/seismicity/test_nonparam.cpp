// The non-parametric triggering model: its start, one histogram and
// probability step by hand on three events, the bins' measures, and the
// Omori-Utsu decay and background share of a simulated catalogue, and
// iterations against a straightforward reference.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "seismicity/PointProcNonparam.h"

namespace nonparam_test {

constexpr double kPi = 3.141592653589793;

struct Catalogue {
  std::vector<double> t, x, y, m;
  int background = 0;
};

// Space-time branching catalogue from a generator of the test's own:
// background Poisson mu per day uniform over 100 x 100 km, children with
// Omori-Utsu delays and distances 0.5 tan(1.5 U) km (at most 7 km).
Catalogue Simulate(double mu, double K, double alfa, double c, double p, double T, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> U(0, 1);
  auto mag = [&] { return std::min(2.0 - std::log10(1 - U(g)), 6.0); };
  struct Ev {
    double t, x, y, m;
  };
  std::vector<Ev> all;
  std::poisson_distribution<int> nb(mu * T);
  const int n0 = nb(g);
  for (int k = 0; k < n0; ++k) all.push_back({U(g) * T, U(g) * 100, U(g) * 100, mag()});
  for (std::size_t q = 0; q < all.size() && all.size() < 20000; ++q) {
    const Ev e = all[q];
    const double A = std::pow(c, 1 - p), B = std::pow(T - e.t + c, 1 - p);
    std::poisson_distribution<int> nk(K * std::exp(alfa * (e.m - 2)) * (A - B) / (p - 1));
    for (int s = nk(g); s > 0; --s) {
      const double d = std::pow(A - U(g) * (A - B), 1 / (1 - p)) - c;
      const double r = 0.5 * std::tan(U(g) * 1.5), th = U(g) * 2 * nonparam_test::kPi;
      all.push_back({e.t + d, e.x + r * std::cos(th), e.y + r * std::sin(th), mag()});
    }
  }
  std::sort(all.begin(), all.end(), [](const Ev& a, const Ev& b) { return a.t < b.t; });
  Catalogue out;
  out.background = n0;
  for (const Ev& e : all)
    out.t.push_back(e.t), out.x.push_back(e.x), out.y.push_back(e.y), out.m.push_back(e.m);
  return out;
}

}  // namespace nonparam_test

TEST(NonparametricTriggering, DemocraticStartAndOneStepByHand) {
  const double t[3] = {0, 1, 2}, x[3] = {0, 1, 0}, y[3] = {0, 0, 1}, m[3] = {3, 3, 3};
  QZ_PointProc_Nonparam np;
  ASSERT_EQ(np.SetEvents(2451545.0, 86400, t, x, y, nullptr, m, 3), 1);
  ASSERT_EQ(np.SetBins("r=0.5,4,*=2", "t=0.5,4,*=2", "m=2,4,+=1"), 1);
  ASSERT_EQ(np.DistanceBins(), 4);
  ASSERT_EQ(np.TimeBins(), 4);
  ASSERT_EQ(np.MagnitudeBins(), 3);
  np.StartProbabilities(0);
  EXPECT_EQ(np.Phi(0), 0.0f);
  EXPECT_EQ(np.Phi(1), 1.0f);
  EXPECT_EQ(np.Phi(2), 0.5f);
  EXPECT_EQ(np.Prob(0, 1), 1.0f);
  EXPECT_EQ(np.Prob(0, 2), 0.5f);
  EXPECT_EQ(np.Prob(1, 2), 0.5f);
  // Annuli in two dimensions from 0; the last bin reaches to 10000.
  EXPECT_NEAR(np.DistanceBinMeasure(0), nonparam_test::kPi * 1, 1e-5);
  EXPECT_NEAR(np.DistanceBinMeasure(1), nonparam_test::kPi * (4 - 1), 1e-5);
  EXPECT_NEAR(np.DistanceBinMeasure(3), nonparam_test::kPi * (1e8 - 16), 1e2);
  EXPECT_NEAR(np.TimeBinWidth(0), 1.0, 1e-6);
  EXPECT_NEAR(np.TimeBinWidth(3), 10000.0 - 4.0, 1e-3);
  EXPECT_FLOAT_EQ(np.Size(), 1.0f);
  EXPECT_FLOAT_EQ(np.Duration(), 2.0f);
  // One iteration: pairs (0,1) and (1,2) in distance bin 1 and time bin 1,
  // (0,2) in distance bin 1 and time bin 2; the three parents in magnitude
  // bin 1 (N = 3).
  QZ_MultiVarObj table;
  ASSERT_EQ(np.Iterate(1, &table, 0, 1e-8), 1);
  const double l11 = 1.5 / (3 * 3 * nonparam_test::kPi * 1),
               l12 = 0.5 / (3 * 3 * nonparam_test::kPi * 2);
  EXPECT_NEAR(np.Rate(1, 1, 1), l11, 1e-6);
  EXPECT_NEAR(np.Rate(1, 2, 1), l12, 1e-6);
  EXPECT_EQ(np.Rate(1, 1, 0), 0.0f);  // a magnitude bin without events
  EXPECT_EQ(np.Rate(0, 0, 1), 0.0f);
  const double mu = 1.5 / (2 * 1);
  EXPECT_NEAR(np.Mu(), mu, 1e-6);
  EXPECT_NEAR(np.Phi(1), mu / (mu + l11), 1e-6);
  EXPECT_NEAR(np.Omega(1), l11 / (mu + l11), 1e-6);
  EXPECT_NEAR(np.Phi(2), mu / (mu + l11 + l12), 1e-6);
  ASSERT_EQ(table.columnCount, 4);
  EXPECT_EQ(table.GetVariables()[3].GetName(), "Cost J");
  EXPECT_NEAR(table.GetColumns()[1][0], 1.5 / 2, 1e-6);  // Rt_0 = B/T
  EXPECT_TRUE(std::isfinite(table.GetColumns()[3][0]));
  // The cost: mu T S plus, per event, its expected offspring over the time
  // bins up to T - t_j less the log of the interpolated intensity.
  {
    const double d[3][3] = {{0, 1, 1}, {1, 0, std::sqrt(2.0)}, {1, std::sqrt(2.0), 0}};
    double J = np.Mu() * np.Duration() * np.Size();
    for (int j = 0; j < 3; ++j) {
      double R = 0;
      for (int b = 0; b < np.TimeBins(); ++b) {
        double s = 0;
        for (int a = 0; a < np.DistanceBins(); ++a)
          s += np.DistanceBinMeasure(a) * np.Rate(a, b, 1);
        R += np.TimeBinWidth(b) * s;
        if (np.TimeEdge(b + 1) > np.Duration() - t[j]) break;
      }
      double lam = np.Mu();
      for (int i = 0; i < j; ++i)
        lam += np.InterpolateRate(float(d[i][j]), float(t[j] - t[i]), 3.0f);
      J += R - std::log(lam);
    }
    EXPECT_NEAR(table.GetColumns()[3][0], J, 1e-5 * std::fabs(J));
  }
  // Beyond the last distance value the interpolation gives 0.
  EXPECT_EQ(np.InterpolateRate(5.0f, 1.0f, 3.0f), 0.0f);
  EXPECT_NEAR(np.InterpolateRate(1.0f, 1.0f, 3.0f), l11, 1e-6);
  // In three dimensions the measures are shells.
  const double z[3] = {0, 0, 2};
  ASSERT_EQ(np.SetEvents(2451545.0, 86400, t, x, y, z, m, 3), 1);
  ASSERT_EQ(np.SetBins("r=0.5,4,*=2", "t=0.5,4,*=2", "m=2,4,+=1"), 1);
  EXPECT_NEAR(np.DistanceBinMeasure(0), 4.0 / 3 * nonparam_test::kPi * 1, 1e-5);
  EXPECT_NEAR(np.DistanceBinMeasure(1), 4.0 / 3 * nonparam_test::kPi * (8 - 1), 1e-4);
  EXPECT_FLOAT_EQ(np.Size(), 2.0f);
  EXPECT_EQ(np.Dimension(), 3);
  // Depths of one value span no volume: annuli and an area.
  const double flat[3] = {-10, -10, -10};
  ASSERT_EQ(np.SetEvents(2451545.0, 86400, t, x, y, flat, m, 3), 1);
  ASSERT_EQ(np.SetBins("r=0.5,4,*=2", "t=0.5,4,*=2", "m=2,4,+=1"), 1);
  EXPECT_EQ(np.Dimension(), 2);
  EXPECT_FLOAT_EQ(np.Size(), 1.0f);
  EXPECT_NEAR(np.DistanceBinMeasure(1), nonparam_test::kPi * (4 - 1), 1e-5);
  // Refused: too many events for the tables, and bins without values.
  EXPECT_EQ(np.SetBins("r=1,1,*=2", "t=0.5,4,*=2", "m=2,4,+=1"), 0);
  std::vector<double> big(40000, 0.0);
  EXPECT_EQ(np.SetEvents(0, 86400, big.data(), big.data(), big.data(), nullptr, big.data(), 40000),
            0);
}

TEST(NonparametricTriggering, RecoversOmoriDecayAndBackgroundShare) {
  // Marsan and Lengline's estimate on a simulated catalogue: the background
  // share within sampling error (plus the bias of background pairs in the
  // near bins) and the decay of the triggered rate with delay, which follows
  // (t + c)^-p with p = 1.2 for t >> c.
  const nonparam_test::Catalogue cat = nonparam_test::Simulate(0.5, 0.02, 1.2, 0.01, 1.2, 2000, 7);
  const int n = int(cat.t.size());
  ASSERT_GT(n, 1500);
  QZ_PointProc_Nonparam np;
  ASSERT_EQ(
      np.SetEvents(0, 86400, cat.t.data(), cat.x.data(), cat.y.data(), nullptr, cat.m.data(), n),
      1);
  ASSERT_EQ(np.SetBins("r=0.1,100,*=2", "t=0.001,1000,*=3.1623", "m=2,6,+=1"), 1);
  QZ_MultiVarObj table;
  ASSERT_EQ(np.Iterate(40, &table, 0, 0), 1);
  double bg = 0;
  for (int j = 0; j < n; ++j) bg += np.Phi(j);
  EXPECT_NEAR(bg, cat.background, 0.12 * cat.background) << bg << " of " << n;
  // Cost decreasing over the last iterations, convergence small.
  EXPECT_LE(table.GetColumns()[3][39], table.GetColumns()[3][5] + 1e-6);
  EXPECT_LT(table.GetColumns()[2][39], table.GetColumns()[2][1]);
  // The time rate of the smallest parents, summed over distance.
  std::vector<double> lx, ly;
  for (int b = 0; b < np.TimeBins(); ++b) {
    const double t0 = np.TimeEdge(b), t1 = np.TimeEdge(b + 1), tc = std::sqrt(t0 * t1);
    if (tc < 0.1 || tc > 200) continue;
    double s = 0;
    for (int a = 0; a < np.DistanceBins(); ++a) s += np.DistanceBinMeasure(a) * np.Rate(a, b, 0);
    if (s <= 0) continue;
    lx.push_back(std::log10(tc)), ly.push_back(std::log10(s));
  }
  ASSERT_GE(lx.size(), 5u);
  const double k = double(lx.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < lx.size(); ++i)
    sx += lx[i], sy += ly[i], sxx += lx[i] * lx[i], sxy += lx[i] * ly[i];
  const double slope = (k * sxy - sx * sy) / (k * sxx - sx * sx);
  std::printf("background %.0f (true %d of %d), decay slope %.3f\n", bg, cat.background, n, slope);
  EXPECT_NEAR(slope, -1.2, 0.25);
  // The tables of the driver's list.
  QZ_MultiVarObj t;
  EXPECT_EQ(np.RateDensityTable(&t), 1);
  EXPECT_EQ(t.columnCount, np.TimeBins() + 1);
  EXPECT_EQ(np.BackgroundRateTable(&t), 1);
  EXPECT_EQ(t.columnCount, 2 * np.MagnitudeBins() + 2);
  EXPECT_EQ(np.DistanceRateTable(&t), 1);
  EXPECT_EQ(np.MagnitudeDistributionTable(&t), 1);
  EXPECT_EQ(t.GetVariables()[1].GetName(), "Number of events");
  EXPECT_EQ(np.TriggeringProbabilityTable(&t), 1);
  EXPECT_EQ(t.dataRowCount, n);
  EXPECT_NEAR(t.GetColumns()[3][n - 1] + t.GetColumns()[4][n - 1], n - 1, 1e-3);
  EXPECT_EQ(np.MagnitudeFrequencyTable(&t, 2.0f), 1);
  EXPECT_EQ(np.PairDistanceTable(&t), 1);
  EXPECT_EQ(np.MeanDistanceTable(&t), 1);
}

TEST(NonparametricTriggering, BinsStartAtZeroAndReachTheFarEdge) {
  // Two coincident events and a pair far apart in time and space: the
  // first pair falls in the first bins, the far pair in the last bins
  // (below 10000) or outside the histogram (beyond it) but takes the last
  // bin's rate in the probability step.
  struct Case {
    double dt, dx;
    int distanceBin, timeBin;  // -1: outside the histogram
  } cases[] = {
      {0, 0, 0, 0},
      {0.05, 0.05, 0, 0},
      {150, 150, -2, -2},  // last bins (filled in below)
      {20000, 20000, -1, -1},
  };
  QZ_PointProc_Nonparam np;
  for (const Case& k : cases) {
    const double t[2] = {0, k.dt}, x[2] = {0, k.dx}, y[2] = {0, 0}, m[2] = {3, 3};
    ASSERT_EQ(np.SetEvents(0, 86400, t, x, y, nullptr, m, 2), 1);
    ASSERT_EQ(np.SetBins("0.1, 100, *=1.5", "0.1, 100, *=1.5", "2, 5, +=1"), 1);
    const int nr = np.DistanceBins(), nt = np.TimeBins();
    EXPECT_EQ(np.TimeEdge(0), 0.0);
    EXPECT_EQ(np.DistanceEdge(0), 0.0);
    EXPECT_NEAR(np.TimeEdge(1), 0.15, 1e-9);
    EXPECT_EQ(np.TimeEdge(nt), 10000.0);
    EXPECT_EQ(np.DistanceEdge(nr), 10000.0);
    EXPECT_NEAR(np.TimeBinWidth(nt - 1), 10000 - np.TimeEdge(nt - 1), 1e-2);
    EXPECT_NEAR(np.DistanceBinMeasure(0), nonparam_test::kPi * 0.15 * 0.15, 1e-6);
    EXPECT_EQ(np.MagnitudeEdge(np.MagnitudeBins()), 10.0);
    QZ_MultiVarObj table;
    ASSERT_EQ(np.Iterate(1, &table, 0, 0), 1);
    // With the democratic start the one pair has probability 1: it lands
    // in exactly one histogram cell, or in none (two parents in the
    // magnitude bin).
    const int a = k.distanceBin == -2 ? nr - 1 : k.distanceBin;
    const int b = k.timeBin == -2 ? nt - 1 : k.timeBin;
    double total = 0;
    for (int i = 0; i < nr; ++i)
      for (int j = 0; j < nt; ++j) total += np.Rate(i, j, 1);
    if (a < 0) {
      EXPECT_EQ(total, 0.0) << k.dt;
    } else {
      const double expect = 1.0 / (2 * np.DistanceBinMeasure(a) * np.TimeBinWidth(b));
      EXPECT_NEAR(np.Rate(a, b, 1), expect, 1e-6 * expect) << k.dt;
      EXPECT_NEAR(total, expect, 1e-6 * expect) << k.dt;
    }
  }
}

TEST(NonparametricTriggering, BackgroundCountAtTheSheetDefaultBins) {
  // The page's default bins ("0.1, 100, *=1.5" in km and days, whole
  // magnitudes over the catalogue) on simulated catalogues of known
  // background: the summed background probabilities within 10 % of the
  // true count, for two background shares.
  struct Case {
    double mu, K;
    unsigned seed;
  } cases[] = {{0.5, 0.02, 11}, {0.4, 0.03, 23}};
  for (const Case& k : cases) {
    const nonparam_test::Catalogue cat =
        nonparam_test::Simulate(k.mu, k.K, 1.2, 0.01, 1.2, 2000, k.seed);
    const int n = int(cat.t.size());
    ASSERT_GT(n, 1000);
    ASSERT_LT(n, 5000);
    QZ_PointProc_Nonparam np;
    ASSERT_EQ(
        np.SetEvents(0, 86400, cat.t.data(), cat.x.data(), cat.y.data(), nullptr, cat.m.data(), n),
        1);
    ASSERT_EQ(np.SetBins("0.1, 100, *=1.5", "0.1, 100, *=1.5", "2, 6, +=1"), 1);
    QZ_MultiVarObj table;
    ASSERT_EQ(np.Iterate(50, &table, 0, 1e-8), 1);
    double bg = 0;
    for (int j = 0; j < n; ++j) bg += np.Phi(j);
    std::printf("background %.0f of true %d (%d events)\n", bg, cat.background, n);
    EXPECT_NEAR(bg, cat.background, 0.10 * cat.background) << "seed " << k.seed;
    // The table of "4: show & update Omg" counts the same background.
    QZ_MultiVarObj t;
    ASSERT_EQ(np.TriggeringProbabilityTable(&t), 1);
    EXPECT_NEAR(t.GetColumns()[4][n - 1], cat.background, 0.10 * cat.background);
  }
}

TEST(NonparametricTriggering, BinTextsBeyondTheirLimitsAreToldNotCut) {
  struct Case {
    const char *r, *t, *m;
    const char* said;  // "" when the texts can be the bins
  } cases[] = {
      {"0.1, 100, *=1.5", "0.1, 100, *=1.5", "2, 6, +=1", ""},
      {"0.1, 100, *=1.5", "0.1, 100, *=1.5", "0, 9, +=0.25", "magnitude bins"},
      {"0.1, 100, *=1.01", "0.1, 100, *=1.5", "2, 6, +=1", "distance bins"},
      {"0.1, 100, *=1.5", "1, 1, +=1", "2, 6, +=1", "time bins"},
      {"0.1, 100, *=1.5", "0.1, 100, *=1.5", "0, 9.5, +=0.5", ""},  // 20 values
  };
  for (const Case& c : cases) {
    const std::string why = QZ_PointProc_Nonparam::CheckBins(c.r, c.t, c.m);
    if (!*c.said)
      EXPECT_TRUE(why.empty()) << why;
    else
      EXPECT_NE(why.find(c.said), std::string::npos) << c.m << ": " << why;
  }
}

// Three iterations from the democratic start against a straightforward
// reference of the model written here (every pair visited per step, bins
// found by searching the edges, the cost's rate interpolated corner by
// corner), on catalogues of 1 to 513 events (the pairs are worked in
// column tiles whose edges move with the count) with bins of few cells (at
// most half the events: the cost from fixed cell weights) and of many
// (each pair interpolated), on one and on four threads: rates,
// probabilities, background shares and each iteration's background rate
// and cost.
TEST(NonparametricTriggering, IterationsEqualAStraightforwardReference) {
  const nonparam_test::Catalogue small =
      nonparam_test::Simulate(0.6, 0.03, 1.2, 0.01, 1.2, 400, 31);
  const nonparam_test::Catalogue large =
      nonparam_test::Simulate(0.6, 0.03, 1.2, 0.01, 1.2, 1200, 31);
  for (const int n : {1, 2, 17, 220, 511, 512, 513}) {
    const nonparam_test::Catalogue& cat = n <= 220 ? small : large;
    ASSERT_GE(int(cat.t.size()), n);
    struct Case {
      const char *r, *t, *m;
    } cases[] = {{"1, 64, *=4", "0.5, 32, *=4", "2, 4, +=1"},
                 {"0.2, 60, *=1.3", "0.05, 80, *=1.3", "2, 5, +=1"}};
    const int iterations = 3;
    for (const Case& k : cases) {
      for (int threads : {1, 4}) {
        QZ_PointProc_Nonparam np;
        ASSERT_EQ(np.SetEvents(0, 86400, cat.t.data(), cat.x.data(), cat.y.data(), nullptr,
                               cat.m.data(), n),
                  1);
        ASSERT_EQ(np.SetBins(k.r, k.t, k.m), 1);
        const int nr = np.DistanceBins(), nt = np.TimeBins(), nm = np.MagnitudeBins();
        const QZ_Range axes[3] = {QZ_Range(k.r, 100), QZ_Range(k.t, 100), QZ_Range(k.m, 20)};
        const int bins[3] = {nr, nt, nm};
        auto edge = [&](int axis, int e) {
          return axis == 0 ? np.DistanceEdge(e) : axis == 1 ? np.TimeEdge(e) : np.MagnitudeEdge(e);
        };
        // The histogram's bin (edges 0..bins) and the lookup's (the first
        // range value above v, the last bin when none is).
        auto histBin = [&](int axis, double v) {
          for (int e = 0; e < bins[axis]; ++e)
            if (edge(axis, e) <= v && v < edge(axis, e + 1)) return e;
          return -1;
        };
        auto lookBin = [&](int axis, double v) {
          for (int q = 1; q < axes[axis].count; ++q)
            if (axes[axis].GetValue(q) > v) return q - 1;
          return bins[axis] - 1;
        };
        auto cell = [&](int a, int b, int c) { return (std::size_t(a) * nt + b) * nm + c; };
        std::vector<float> lam(std::size_t(nr) * nt * nm, 0.0f);
        // Trilinear interpolation in the range values, 0 beyond the last.
        auto interpolate = [&](double r, double t, double m) {
          const double v[3] = {r, t, m};
          int idx[3];
          for (int axis = 0; axis < 3; ++axis) {
            idx[axis] = -1;
            for (int q = 1; q < axes[axis].count && idx[axis] < 0; ++q)
              if (axes[axis].GetValue(q) > v[axis]) idx[axis] = q;
            if (idx[axis] < 0) return 0.0;
          }
          double s = 0, d = 1;
          for (int axis = 0; axis < 3; ++axis)
            d *= axes[axis].GetValue(idx[axis]) - axes[axis].GetValue(idx[axis] - 1);
          for (int corner = 0; corner < 8; ++corner) {
            int at[3];
            double wgt = 1;
            for (int axis = 0; axis < 3; ++axis) {
              const int up = (corner >> axis) & 1;
              at[axis] = idx[axis] - 1 + up;
              wgt *= up ? v[axis] - axes[axis].GetValue(idx[axis] - 1)
                        : axes[axis].GetValue(idx[axis]) - v[axis];
            }
            if (at[0] < nr && at[1] < nt && at[2] < nm) s += lam[cell(at[0], at[1], at[2])] * wgt;
          }
          return s / d;
        };
        std::vector<double> dist(std::size_t(n) * n), delay(std::size_t(n) * n);
        for (int i = 0; i < n; ++i)
          for (int j = i + 1; j < n; ++j) {
            const double dx = cat.x[j] - cat.x[i], dy = cat.y[j] - cat.y[i];
            dist[std::size_t(i) * n + j] = float(std::sqrt(dx * dx + dy * dy));
            delay[std::size_t(i) * n + j] = float(cat.t[j] - cat.t[i]);
          }
        std::vector<float> w(std::size_t(n) * n, 0.0f), phi(std::size_t(n), 0.0f),
            om(std::size_t(n), 0.0f);
        for (int j = 1; j < n; ++j) {
          phi[std::size_t(j)] = 1.0f / float(j);
          for (int i = 0; i < j; ++i) w[std::size_t(i) * n + j] = 1.0f / float(j);
        }
        std::vector<int> nc(std::size_t(nm), 0);
        for (int i = 0; i < n; ++i)
          if (histBin(2, cat.m[i]) >= 0) ++nc[std::size_t(histBin(2, cat.m[i]))];
        // A window or area of 0 (one event) is taken as a tiny one.
        const double T = np.Duration() > 0 ? np.Duration() : 1e-30,
                     S = np.Size() > 0 ? np.Size() : 1e-30;
        std::vector<double> rt, cost;
        double mu = 0;
        for (int p = 0; p < iterations; ++p) {
          std::vector<double> hist(lam.size(), 0.0);
          for (int i = 0; i < n; ++i) {
            const int c = histBin(2, cat.m[i]);
            for (int j = i + 1; j < n && c >= 0; ++j) {
              const int a = histBin(0, dist[std::size_t(i) * n + j]);
              const int b = histBin(1, delay[std::size_t(i) * n + j]);
              if (a >= 0 && b >= 0) hist[cell(a, b, c)] += w[std::size_t(i) * n + j];
            }
          }
          for (int a = 0; a < nr; ++a)
            for (int b = 0; b < nt; ++b)
              for (int c = 0; c < nm; ++c)
                if (nc[std::size_t(c)] > 0)
                  lam[cell(a, b, c)] = float(
                      hist[cell(a, b, c)] /
                      (nc[std::size_t(c)] * double(np.DistanceBinMeasure(a)) * np.TimeBinWidth(b)));
          double B = 0;
          for (float f : phi) B += f;
          mu = float(B / (T * S));
          rt.push_back(float(B / T));
          double J = mu * T * S;
          for (int j = 0; j < n; ++j) {
            double total = mu, interp = mu;
            for (int i = 0; i < j; ++i) {
              const double r = dist[std::size_t(i) * n + j], t = delay[std::size_t(i) * n + j];
              total += lam[cell(lookBin(0, r), lookBin(1, t), lookBin(2, cat.m[i]))];
              interp += interpolate(r, t, cat.m[i]);
            }
            float sum = 0;
            for (int i = 0; i < j; ++i) {
              const double r = dist[std::size_t(i) * n + j], t = delay[std::size_t(i) * n + j];
              const float v =
                  lam[cell(lookBin(0, r), lookBin(1, t), lookBin(2, cat.m[i]))] * float(1 / total);
              w[std::size_t(i) * n + j] = v;
              sum += v;
            }
            if (j > 0) phi[std::size_t(j)] = float(mu / total), om[std::size_t(j)] = sum;
            // Expected offspring over the time bins up to the window's end.
            double R = 0;
            const int c = lookBin(2, cat.m[j]);
            for (int b = 0; b < nt; ++b) {
              double s = 0;
              for (int a = 0; a < nr; ++a)
                s += np.DistanceBinMeasure(a) * double(lam[cell(a, b, c)]);
              R += np.TimeBinWidth(b) * s;
              if (np.TimeEdge(b + 1) > T - (cat.t[j] - cat.t[0])) break;
            }
            J += R - (interp > 0 ? std::log(interp) : -700.0);
          }
          cost.push_back(J);
        }
        const int before = omp_get_max_threads();
        omp_set_num_threads(threads);
        QZ_MultiVarObj table;
        ASSERT_EQ(np.Iterate(iterations, &table, 0, 0), 1);
        omp_set_num_threads(before);
        const std::string what =
            std::to_string(n) + " events, " + std::string(k.r) + " on " + std::to_string(threads);
        EXPECT_NEAR(np.Mu(), mu, 1e-6 * mu) << what;
        for (int p = 0; p < iterations; ++p) {
          EXPECT_NEAR(table.GetColumns()[1][p], rt[std::size_t(p)], 1e-6 * rt[std::size_t(p)])
              << what;
          EXPECT_NEAR(table.GetColumns()[3][p], cost[std::size_t(p)],
                      1e-6 * std::fabs(cost[std::size_t(p)]))
              << what << " iteration " << p;
        }
        double worstRate = 0, worstProb = 0;
        for (int a = 0; a < nr; ++a)
          for (int b = 0; b < nt; ++b)
            for (int c = 0; c < nm; ++c) {
              const double ref = lam[cell(a, b, c)];
              worstRate =
                  std::max(worstRate, std::fabs(np.Rate(a, b, c) - ref) / std::max(ref, 1e-30));
            }
        for (int j = 1; j < n; ++j) {
          worstProb = std::max(worstProb, double(std::fabs(np.Phi(j) - phi[std::size_t(j)])));
          worstProb = std::max(worstProb, double(std::fabs(np.Omega(j) - om[std::size_t(j)])));
          for (int i = 0; i < j; ++i)
            worstProb =
                std::max(worstProb, double(std::fabs(np.Prob(i, j) - w[std::size_t(i) * n + j])));
        }
        EXPECT_LT(worstRate, 1e-5) << what;
        EXPECT_LT(worstProb, 1e-6) << what;
      }
    }
  }
}

// Every sum over the pairs takes one order whatever the threads: 1, 3 and 8
// threads give the same bits for the rates, every probability, the
// background shares, the background rate and each iteration's rows, with
// the cost from cell weights and with each pair interpolated, on a
// catalogue of a few thousand events (tiles of more than one block).
TEST(NonparametricTriggering, IterationsAreTheSameBitsOnAnyThreadCount) {
  const nonparam_test::Catalogue cat = nonparam_test::Simulate(0.6, 0.03, 1.2, 0.01, 1.2, 4000, 47);
  const int n = 2600;
  ASSERT_GE(int(cat.t.size()), n);
  struct Result {
    std::vector<float> rates, probs, phi, om;
    float mu = 0;
    std::vector<double> rows;
  };
  const char* cases[][3] = {{"0.1, 100, *=1.5", "0.1, 100, *=1.5", "2, 5, +=1"},
                            {"0.2, 60, *=1.3", "0.05, 80, *=1.3", "2, 5, +=0.5"}};
  for (const auto& k : cases) {
    std::vector<Result> results;
    for (const int threads : {1, 3, 8}) {
      QZ_PointProc_Nonparam np;
      ASSERT_EQ(np.SetEvents(0, 86400, cat.t.data(), cat.x.data(), cat.y.data(), nullptr,
                             cat.m.data(), n),
                1);
      ASSERT_EQ(np.SetBins(k[0], k[1], k[2]), 1);
      const int before = omp_get_max_threads();
      omp_set_num_threads(threads);
      QZ_MultiVarObj table;
      ASSERT_EQ(np.Iterate(4, &table, 0, 0), 1);
      omp_set_num_threads(before);
      Result r;
      for (int a = 0; a < np.DistanceBins(); ++a)
        for (int b = 0; b < np.TimeBins(); ++b)
          for (int c = 0; c < np.MagnitudeBins(); ++c) r.rates.push_back(np.Rate(a, b, c));
      for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) r.probs.push_back(np.Prob(i, j));
      for (int j = 0; j < n; ++j) r.phi.push_back(np.Phi(j)), r.om.push_back(np.Omega(j));
      r.mu = np.Mu();
      for (int col = 1; col < 4; ++col)
        for (int p = 0; p < 4; ++p) r.rows.push_back(table.GetColumns()[col][p]);
      results.push_back(std::move(r));
    }
    for (std::size_t t = 1; t < results.size(); ++t) {
      const Result &a = results[0], &b = results[t];
      EXPECT_EQ(a.rates, b.rates) << k[0] << " thread case " << t;
      EXPECT_TRUE(a.probs == b.probs) << k[0] << " thread case " << t;
      EXPECT_EQ(a.phi, b.phi) << k[0];
      EXPECT_EQ(a.om, b.om) << k[0];
      EXPECT_EQ(a.mu, b.mu) << k[0];
      EXPECT_EQ(a.rows, b.rows) << k[0];
    }
  }
}
