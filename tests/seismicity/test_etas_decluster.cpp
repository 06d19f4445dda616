// Stochastic declustering under the temporal ETAS model against catalogues
// simulated with known parents, the score equation of the background at a
// fitted maximum, the pair tables, and the Monte-Carlo errors leaving the
// loaded catalogue in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/MultiVar.h"
#include "seismicity/Etas.h"
#include "seismicity/SelfExciteExt.h"

namespace {

// A branching ETAS catalogue with the parent of every event (-1 for the
// background), from a generator of the test's own: background Poisson at
// mu over [0, T], each event k = Poisson(K e^(alfa (m - Mc)) integral of
// Omori over [0, T - t]) children, magnitudes Gutenberg-Richter with b = 1.
struct KnownCatalogue {
  std::vector<double> t, m, x, y;
  std::vector<int> parent;
};

KnownCatalogue SimulateWithParents(double mu, double K, double alfa, double c, double p, double T,
                                   unsigned seed, double Mc = 2.0) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> U(0, 1);
  auto mag = [&] { return Mc - std::log10(1 - U(g)); };
  struct Ev {
    double t, m, x, y;
    int parent;
  };
  std::vector<Ev> all;
  std::poisson_distribution<int> nb(mu * T);
  const int n0 = nb(g);
  for (int k = 0; k < n0; ++k)
    all.push_back({U(g) * T, std::min(mag(), Mc + 4), U(g) * 100, U(g) * 100, -1});
  for (std::size_t q = 0; q < all.size() && all.size() < 20000; ++q) {
    const Ev e = all[q];
    const double A = std::pow(c, 1 - p), B = std::pow(T - e.t + c, 1 - p);
    const double integral = (A - B) / (p - 1);
    std::poisson_distribution<int> nk(K * std::exp(alfa * (e.m - Mc)) * integral);
    const int k = nk(g);
    for (int s = 0; s < k; ++s) {
      // Inverse of the Omori-Utsu distribution on [0, T - t].
      const double u = U(g);
      const double d = std::pow(A - u * (A - B), 1 / (1 - p)) - c;
      const double r = 0.5 * std::tan(U(g) * 1.5);  // a few km
      const double th = U(g) * 6.283185307179586;
      all.push_back({e.t + d, std::min(mag(), Mc + 4), e.x + r * std::cos(th),
                     e.y + r * std::sin(th), int(q)});
    }
  }
  std::vector<int> order(all.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return all[std::size_t(a)].t < all[std::size_t(b)].t; });
  std::vector<int> where(all.size());
  for (std::size_t i = 0; i < order.size(); ++i) where[std::size_t(order[i])] = int(i);
  KnownCatalogue out;
  for (int o : order) {
    const Ev& e = all[std::size_t(o)];
    out.t.push_back(e.t);
    out.m.push_back(e.m);
    out.x.push_back(e.x);
    out.y.push_back(e.y);
    out.parent.push_back(e.parent < 0 ? -1 : where[std::size_t(e.parent)]);
  }
  return out;
}

}  // namespace

TEST(StochasticDeclustering, RecoversBackgroundAndParentsOfAKnownCatalogue) {
  // Under the true parameters the probabilities are calibrated: the number
  // of background events is sum(phi) within sqrt(sum phi (1 - phi)), and the
  // number of events whose most probable origin is the true one is the sum
  // of those largest probabilities within the same kind of spread.
  const double mu = 0.5, K = 0.02, alfa = 1.2, c = 0.01, p = 1.2, T = 2000;
  for (unsigned seed : {11u, 12u}) {
    SCOPED_TRACE(seed);
    const KnownCatalogue cat = SimulateWithParents(mu, K, alfa, c, p, T, seed);
    const int n = int(cat.t.size());
    ASSERT_GT(n, 1200);
    QZ_ETASPar rec;
    rec.p0 = mu, rec.K0 = K, rec.alfa = alfa, rec.c = c, rec.p = p, rec.Mc = 2.0f;
    std::vector<double> above(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) above[std::size_t(i)] = cat.m[std::size_t(i)] - 2.0;
    EtasPairTable P;
    ASSERT_TRUE(P.Resize(n));
    std::vector<float> omg(static_cast<std::size_t>(n)), omg2(static_cast<std::size_t>(n));
    ASSERT_EQ(TriggerProbabilityMatrix(cat.t.data(), above.data(), n, rec, omg.data(), P.rows()),
              n);
    ASSERT_EQ(TriggerProbabilities(cat.t.data(), above.data(), n, rec, omg2.data()), n);
    double sumPhi = 0, varPhi = 0, hits = 0, expectHits = 0, varHits = 0;
    int background = 0;
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(omg[std::size_t(i)], omg2[std::size_t(i)], 2e-5) << i;
      const double phi = 1 - omg[std::size_t(i)];
      // The first event has no earlier one: it counts as background.
      sumPhi += phi, varPhi += phi * (1 - phi);
      background += cat.parent[std::size_t(i)] < 0;
      int best = -1;
      double bp = phi;
      for (int j = 0; j < i; ++j)
        if (P[j][i] > bp) bp = P[j][i], best = j;
      expectHits += bp, varHits += bp * (1 - bp);
      hits += best == cat.parent[std::size_t(i)];
    }
    EXPECT_NEAR(sumPhi, background, 3.5 * std::sqrt(varPhi) + 2);
    EXPECT_NEAR(hits, expectHits, 3.5 * std::sqrt(varHits) + 2);
    EXPECT_GT(hits / n, 0.6);
  }
}

TEST(StochasticDeclustering, BackgroundProbabilitiesSumToTheFittedBackground) {
  // The score equation of a background scale s (mu -> s mu, and the trend's
  // coefficients with it): at the maximum, sum_i B(t_i)/lambda(t_i) equals the
  // integral of B over the window. For the constant and the trend model.
  const KnownCatalogue cat = SimulateWithParents(0.5, 0.02, 1.2, 0.01, 1.2, 1500, 21);
  EtasEventSeries ev;
  ev.times = cat.t, ev.magnitudes = cat.m;
  for (int type : {13, 14}) {
    SCOPED_TRACE(type);
    QZ_SelfExcite model;
    model.rec.Mc = 2.0f;
    ASSERT_EQ(model.LoadEvents(0, 86400, ev, 0, 0, 1), 1);
    model.rec.type = type;
    model.rec.K0 = 0.02, model.rec.alfa = 1.2, model.rec.c = 0.01, model.rec.p = 1.2;
    model.rec.eps = 1e-10;
    model.FitML(1, 1);
    model.FitML(1, 1);  // a second pass settles the optimiser
    const int n = model.Count();
    std::vector<float> omg(static_cast<std::size_t>(n));
    ASSERT_EQ(model.TriggerProbabilities(omg.data()), n);
    double phi = 0;
    // The likelihood's events: those of the window after its first.
    for (int i = 1; i < n; ++i) phi += 1 - omg[std::size_t(i)];
    const QZ_ETASPar& r = model.rec;
    const double T = model.Times()[std::size_t(n - 1)] - model.Times()[0];
    const double integral = T * (r.p0 + (type == 14 ? r.p1 / 2 + r.p2 / 3 + r.p3 / 4 : 0.0));
    EXPECT_NEAR(phi, integral, 0.02 * integral + 2) << r.p0 << " " << r.p1;
    if (type == 14) EXPECT_NE(r.p1, 0.0);
  }
}

TEST(StochasticDeclustering, TableRowsAndOutputInSourceOrder) {
  struct Case {
    std::vector<double> t, m;
    double K0;
  } cases[] = {
      {{5.0}, {3.0}, 0.05},                          // one event: its time and zeros
      {{0, 1, 2, 3, 500}, {3, 3, 1.0, 3, 3}, 0.05},  // one event below Mc
      {{0, 0.01, 0.02, 0.03, 0.04}, {5, 2, 2, 2, 2}, 0.5},
  };
  for (const Case& cs : cases) {
    EtasEventSeries ev;
    ev.times = cs.t, ev.magnitudes = cs.m;
    QZ_SelfExcite model;
    model.rec.Mc = 2.0f;
    ASSERT_EQ(model.LoadEvents(0, 86400, ev, 0, 0, 0), 1);
    model.rec.type = 13, model.rec.p0 = 0.1, model.rec.K0 = cs.K0, model.rec.alfa = 1,
    model.rec.c = 0.01, model.rec.p = 1.1;
    const int n = model.Count();
    std::vector<double> out(cs.t.size(), -1.0);
    QZ_MultiVarObj table;
    ASSERT_EQ(model.StochasticDeclustering(&table, out.data()), 1);
    ASSERT_EQ(table.columnCount, 5);
    ASSERT_EQ(table.dataRowCount, n);
    EXPECT_EQ(table.header[0], "Omg: Probability being triggered");
    EXPECT_EQ(table.header[2].rfind("START_TIME: ", 0), 0u);
    double** c = table.GetColumns();
    EXPECT_EQ(c[1][0], 0.0);
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(c[3][i] + c[4][i], c[2][i], 1e-4) << i;
      EXPECT_EQ(out[std::size_t(model.SourceIndex()[std::size_t(i)])], float(c[1][i]));
    }
    for (std::size_t k = 0; k < cs.t.size(); ++k)
      if (cs.m[k] < 2.0) EXPECT_EQ(out[k], -1.0);  // not loaded: untouched
  }
  // Far from all earlier events: close to 0, adds close to 1 to N(B.G.).
  EtasEventSeries ev;
  ev.times = {0, 0.1, 0.2, 5000}, ev.magnitudes = {4, 3, 3, 3};
  QZ_SelfExcite model;
  model.rec.Mc = 2.0f;
  model.LoadEvents(0, 86400, ev, 0, 0, 0);
  model.rec.p0 = 0.01, model.rec.K0 = 0.05, model.rec.c = 0.01, model.rec.p = 1.1;
  QZ_MultiVarObj table;
  model.StochasticDeclustering(&table, nullptr);
  double** c = table.GetColumns();
  EXPECT_LT(c[1][3], 0.05);
  EXPECT_GT(c[1][1], 0.9);
  EXPECT_GT(c[4][3] - c[4][2], 0.95);
}

TEST(StochasticDeclustering, DistanceTablesUsePositionsAndRefuseHugeTables) {
  EtasEventSeries ev;
  ev.times = {0, 1, 2, 3}, ev.magnitudes = {3, 1.0, 3, 3};
  ev.x = {0, 50, 3, 0}, ev.y = {0, 50, 4, 0};
  const double z[4] = {0, 0, 0, 12};
  QZ_SelfExcite_Ext model;
  model.rec.Mc = 2.0f;
  ASSERT_EQ(model.LoadEventsWithPositions(0, 86400, ev, nullptr, 0, 0, 0), 1);
  ASSERT_EQ(model.Count(), 3);
  ASSERT_TRUE(model.HasPositions());
  EtasPairTable D;
  ASSERT_TRUE(model.PairTable(D, 1));
  EXPECT_FLOAT_EQ(D[0][1], 2.0f);  // delays above the diagonal (event 1 was left out)
  EXPECT_FLOAT_EQ(D[1][0], 5.0f);  // horizontal distances below it
  EXPECT_FLOAT_EQ(D[2][0], 0.0f);
  ASSERT_EQ(model.LoadEventsWithPositions(0, 86400, ev, z, 0, 0, 0), 1);
  ASSERT_TRUE(model.PairTable(D, 1));
  EXPECT_FLOAT_EQ(D[2][0], 12.0f);
  model.rec.p0 = 0.1, model.rec.K0 = 0.05;
  QZ_MultiVarObj pairs, mean;
  EXPECT_EQ(model.PairDistanceTable("r=0.1,100,*=2", &pairs), 1);
  EXPECT_EQ(pairs.columnCount, 4);
  EXPECT_EQ(model.MeanDistanceTable("r=0.1,100,*=2", "t=0.1,10,*=2", &mean), 1);
  EXPECT_EQ(mean.columnCount, 4);
  // Sizes: two tables of n^2 floats within the limit, and beyond it.
  EXPECT_TRUE(EtasPairTablesFit(23170, 2));
  EXPECT_FALSE(EtasPairTablesFit(23171, 2));
  EXPECT_FALSE(EtasPairTablesFit(3000000000LL, 1));
  EtasPairTable huge;
  EXPECT_FALSE(huge.Resize(40000, 1));
  EXPECT_TRUE(huge.cells.empty());
  QZ_SelfExcite_Ext none;
  EXPECT_EQ(none.PairDistanceTable("r=0.1,100,*=2", &pairs), 0);
}

TEST(StochasticDeclustering, MonteCarloErrorsKeepTheLoadedCatalogue) {
  const KnownCatalogue cat = SimulateWithParents(0.5, 0.02, 1.2, 0.01, 1.2, 300, 5);
  EtasEventSeries ev;
  ev.times = cat.t, ev.magnitudes = cat.m;
  QZ_SelfExcite model;
  model.rec.Mc = 2.0f;
  model.LoadEvents(0, 86400, ev, 0, 0, 1);
  model.rec.type = 13, model.rec.K0 = 0.02, model.rec.alfa = 1.2, model.rec.c = 0.01,
  model.rec.p = 1.2, model.rec.Mmax = 6, model.rec.b = 1;
  model.FitML(1, 1);
  const std::vector<double> t = model.Times();
  std::vector<float> before(std::size_t(model.Count())), after(before.size());
  model.TriggerProbabilities(before.data());
  QZ_MultiVarObj table;
  ASSERT_EQ(model.SimulateStandardErrors(2, 0, &table, ""), 1);
  EXPECT_EQ(model.Times(), t);
  model.TriggerProbabilities(after.data());
  EXPECT_EQ(before, after);
}

TEST(EtasParameterRecord, SimulationDefaults) {
  QZ_ETASPar r;
  r.p1 = 5, r.R0t = {1, 2};
  QZ_ETASPar::SetSimulationDefaults(r);
  EXPECT_EQ(r.p0, 0.1);
  EXPECT_EQ(r.p1, 0.0);
  EXPECT_TRUE(r.R0t.empty());
  EXPECT_EQ(r.K0, 0.004);
  EXPECT_EQ(r.alfa, 2.3);
  EXPECT_EQ(r.Mc, 2.5f);
  EXPECT_EQ(r.MmaxSim, 6.6);
  EXPECT_EQ(r.Decay, 1.37);
  EXPECT_EQ(r.Tspan, 3652);
  EXPECT_NEAR(r.StrikeConj, 3 * 3.141592653589793 / 4, 1e-15);
}
