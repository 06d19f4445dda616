#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "platform/Log.h"
#include "seismicity/Etas.h"

namespace {

TEST(EtasBackground, MovingWindowRateOfEvenlySpacedEvents) {
  EtasEventSeries ev;
  for (int i = 0; i < 40; ++i) {
    ev.times.push_back(0.5 * i);
    ev.magnitudes.push_back(2.0);
  }
  QZ_SelfExcite model;
  model.rec.Mc = 1.0f;
  model.LoadEvents(0, 86400, ev, 0, 0, 1);
  model.rec.p0 = 7.0;
  model.rec.K0 = 0;  // no triggering: every event is a background event
  std::vector<double> phi(40);
  EXPECT_DOUBLE_EQ(model.EstimateForcingRateWindow(phi.data(), 3), double((2 * 40) / 7));
  for (double v : phi) EXPECT_DOUBLE_EQ(v, 1.0);
  ASSERT_EQ(model.rec.R0t.size(), 40u);
  for (double r : model.rec.R0t) EXPECT_NEAR(r, 2.0, 1e-12);  // one event per half day
  // Triggering lowers the background probabilities of the events after a large one.
  model.rec.K0 = 0.5;
  model.rec.alfa = 1.0;
  model.rec.c = 0.01;
  model.rec.p = 1.1;
  model.EstimateForcingRateWindow(phi.data(), 3);
  EXPECT_DOUBLE_EQ(phi[0], 1.0);
  EXPECT_LT(phi[1], 1.0);
  // A window too wide for the series changes no rate.
  model.rec.R0t.assign(40, 3.0);
  model.EstimateForcingRateWindow(phi.data(), 19);
  for (double r : model.rec.R0t) EXPECT_DOUBLE_EQ(r, 3.0);
  EXPECT_EQ(model.EstimateForcingRateWindow(phi.data(), -1), 0.0);
}

TEST(EtasBackground, SplineFollowsARisingRateAndRefusesTooFewEvents) {
  // Gaps shrinking linearly: the rate rises from 1 to 3 per day over the series.
  EtasEventSeries ev;
  double t = 0;
  for (int i = 0; i < 400; ++i) {
    ev.times.push_back(t);
    ev.magnitudes.push_back(2.0);
    t += 1.0 / (1.0 + 2.0 * i / 399.0);
  }
  QZ_SelfExcite model;
  model.rec.Mc = 1.0f;
  model.LoadEvents(0, 86400, ev, 0, 0, 1);
  model.rec.K0 = 0;
  model.rec.p0 = 2;
  model.rec.ne_2_opt = 10;
  std::vector<double> phi(400);
  EXPECT_FLOAT_EQ(model.EstimateForcingRateSpline(phi.data(), 6, 4), 16.0f);
  const auto& r = model.rec.R0t;
  EXPECT_NEAR(r[50], 1.0 + 2.0 * 50 / 399.0, 0.1);
  EXPECT_NEAR(r[200], 1.0 + 2.0 * 200 / 399.0, 0.1);
  EXPECT_NEAR(r[350], 1.0 + 2.0 * 350 / 399.0, 0.15);
  platform::LogRecorder rec;
  model.rec.ne_2_opt = 2;
  EXPECT_FLOAT_EQ(model.EstimateForcingRateSpline(phi.data(), 500, 4), 1004.0f);
  EXPECT_TRUE(rec.Contains("moving-window rate is kept"));
  for (double v : model.rec.R0t) EXPECT_TRUE(std::isfinite(v));
}

// A catalogue whose background rate steps from 0.2 to 1 per day halfway:
// the refits of the time-varying background follow the step, keep their type
// and leave the half-width or dimension used; the moving window recovers
// both levels.
TEST(EtasBackground, ForcingRateRefitsFollowAStepInTheBackground) {
  const int n = 260;
  QZ_ETASPar sim;
  sim.type = 13;
  sim.Mc = 2.0f;
  sim.K0 = 0.01, sim.alfa = 1.0, sim.c = 0.01, sim.p = 1.2;
  sim.R0t.assign(n, 0.2);
  for (int i = n / 2; i < n; ++i) sim.R0t[size_t(i)] = 1.0;
  std::vector<double> t(n), m(n);
  ASSERT_EQ(SimulateEtasCatalogue(sim, 1.0f, 6.0f, t.data(), m.data(), n), n);
  EtasEventSeries ev;
  ev.times = t;
  ev.magnitudes = m;
  for (int type : {16, 15}) {
    QZ_SelfExcite model;
    model.rec.Mc = 2.0f;
    ASSERT_EQ(model.LoadEvents(0, 86400, ev, 0, 0, 1), 1);
    ASSERT_EQ(model.Count(), n);
    QZ_ETASPar& r = model.rec;
    r.type = type;
    r.p0 = 0.5, r.K0 = 0.02, r.alfa = 1.0, r.c = 0.02, r.p = 1.1;
    r.ne_2_opt = 20;
    r.eps = 1e-4;  // the alternation's and the fit's tolerance
    r.AIC = 123.0;
    EXPECT_EQ(model.RefitForcingRate(0), 123.0) << type;  // below 1: nothing
    const int v = type == 15 ? 6 : 20;
    const double aic = model.RefitForcingRate(v);
    EXPECT_EQ(r.type, type);
    EXPECT_EQ(aic, r.AIC);
    EXPECT_TRUE(std::isfinite(aic));
    EXPECT_NE(aic, 123.0);
    if (type != 15) {
      EXPECT_EQ(r.ne_2, v);
    }
    EXPECT_GT(r.fs, 0.0);
    EXPECT_LE(r.fs, 100.0);
    ASSERT_EQ(int(r.R0t.size()), n);
    double lo = 0, hi = 0;
    for (int i = 25; i < 105; ++i) lo += r.R0t[size_t(i)] / 80;
    for (int i = 155; i < 235; ++i) hi += r.R0t[size_t(i)] / 80;
    EXPECT_GT(hi, 2.5 * lo) << type << " " << lo << " " << hi;
    if (type == 15) continue;  // the spline of six pieces rounds the step off
    EXPECT_NEAR(lo, 0.2, 0.06) << type;
    EXPECT_NEAR(hi, 1.0, 0.25) << type;
  }
}

TEST(EtasBackground, GridSearchOfCKeepsTheBestAndFillsTheTable) {
  // A Poisson model does not depend on c: all AIC values tie, the first c stays.
  EtasEventSeries ev;
  std::mt19937_64 gen(4);
  std::exponential_distribution<double> gap(1.0);
  double t = 0;
  for (int i = 0; i < 120; ++i) {
    ev.times.push_back(t);
    ev.magnitudes.push_back(2.0);
    t += gap(gen);
  }
  QZ_SelfExcite model;
  model.rec.Mc = 1.0f;
  model.rec.type = 0;
  model.optimiser = 1;
  model.LoadEvents(0, 86400, ev, 0, 0, 1);
  model.InitParameters();
  QZ_MultiVarObj table;
  const int n = model.GridSearchC("c=0.001, 1, *=10", &table);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(table.columnCount, 6);
  EXPECT_EQ(table.header[0], "ETAS grid search for c");
  EXPECT_EQ(table.vars[0].name, "c");
  EXPECT_EQ(table.vars[5].name, "AIC");
  EXPECT_EQ(table.vars[0].plotXY, 1);
  EXPECT_NEAR(table.Column(0)[3], 1.0, 1e-9);
  for (int k = 1; k < 4; ++k) EXPECT_DOUBLE_EQ(table.Column(5)[k], table.Column(5)[0]);
  EXPECT_NEAR(model.rec.c, 0.001, 1e-12);
  EXPECT_NEAR(model.rec.p0, 120 / ev.times.back(), 0.02);

  // An Omori-Utsu model with c held (type 9): the best row is the lowest AIC.
  model.rec.type = 9;
  model.rec.K0 = 0.01;
  model.rec.alfa = 1.0;
  model.rec.p = 1.1;
  ASSERT_EQ(model.GridSearchC("c=0.001, 1, *=10", &table), 4);
  int best = 0;
  for (int k = 1; k < 4; ++k)
    if (table.Column(5)[k] < table.Column(5)[best]) best = k;
  EXPECT_DOUBLE_EQ(model.rec.c, table.Column(0)[best]);
  EXPECT_DOUBLE_EQ(model.rec.AIC, table.Column(5)[best]);
  EXPECT_EQ(model.LastGridFailures(), 0);
  EXPECT_TRUE(model.LastFitSucceeded());  // the best c's fit, not the closing evaluation
  // Without a method every fit only evaluates its start: each one counts as
  // not fitted.
  model.optimiser = 4;
  ASSERT_EQ(model.GridSearchC("c=0.001, 1, *=10", &table), 4);
  EXPECT_EQ(model.LastGridFailures(), 4);
  EXPECT_EQ(int(model.LastFitStatus()), int(EtasFitStatus::NoOptimiser));
  EXPECT_EQ(QZ_SelfExcite().GridSearchC("c=0.001, 1, *=10", &table), 0);
}

}  // namespace

// The scan over smoothing values keeps those with 2v + 1 below the window's
// count (1 to 10 over 15 events keeps 1 to 6), tabulates each trial and
// leaves the model refitted with the lowest AIC.
TEST(EtasBackground, ForcingRateScanKeepsTheBestTrial) {
  EtasEventSeries ev;
  for (int i = 0; i < 15; ++i) {
    ev.times.push_back(i < 8 ? i * 2.0 : 16 + (i - 8) * 0.3);
    ev.magnitudes.push_back(2.0 + (i % 3) * 0.4);
  }
  QZ_SelfExcite model;
  model.rec.Mc = 2.0f;
  model.LoadEvents(0, 86400, ev, 0, 0, 1);
  ASSERT_EQ(model.WindowCount(), 15);
  QZ_ETASPar& r = model.rec;
  r.type = 16;
  r.K0 = 0.02, r.alfa = 1.0, r.c = 0.02, r.p = 1.1;
  r.eps = 1e-4;
  QZ_MultiVarObj table;
  const int best = model.FitForcingRate(&table, "1, 10, +=1");
  ASSERT_TRUE(table.child);
  const QZ_MultiVarObj& trials = *table.child;
  ASSERT_EQ(trials.dataRowCount, 6);
  int lowest = 0;
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(trials.columnTable[0][k], k + 1);
    if (trials.columnTable[1][k] < trials.columnTable[1][lowest]) lowest = k;
  }
  EXPECT_EQ(best, lowest + 1);
  EXPECT_EQ(r.ne_2_opt, best);
  EXPECT_EQ(r.type, 16);
  EXPECT_EQ(table.columnCount, 8);
  EXPECT_EQ(table.vars[2].GetName(), "ne/2:1");
  for (int k = 0; k < 6; ++k) EXPECT_EQ(table.vars[2 + k].GetPlotXY(), k == lowest ? 2 : 0);
  EXPECT_EQ(table.header[0],
            "Time-varying forcing rate The best: ne_2=" + std::to_string(best) + ", ");
  // No value with 2v + 1 below the count: nothing tried.
  EXPECT_EQ(model.FitForcingRate(&table, "7, 10, +=1"), 0);
}
