// Temporal ETAS simulation: the samplers against their distributions, the
// thinning against the stationary rate of a Poisson and of a branching
// process (R0 / (1 - n*)), a simulated catalogue fitted back, and the
// Monte-Carlo standard errors with their table and PSDATA02 file.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "platform/JobControl.h"
#include "platform/Log.h"
#include "seismicity/Etas.h"

TEST(EtasSimulation, SamplersFollowTheirDistributions) {
  EtasRandom rng(12345);
  std::vector<float> m(10);
  ASSERT_EQ(SampleGRMagnitudes(m.data(), 10, 1.0f, 2.0f, rng), 10);
  for (float v : m) {
    EXPECT_GE(v, 2.0f);
    EXPECT_LE(v, 3.0f);
  }
  // Mean excess of Gutenberg-Richter magnitudes: 1 / (b ln 10).
  double s = 0;
  const int n = 20000;
  for (int k = 0; k < n; ++k) s += SampleGRMagnitude(1.0f, 2.0f, 12.0f, rng) - 2.0;
  EXPECT_NEAR(s / n, 1 / std::log(10.0), 0.015);
  EXPECT_FLOAT_EQ(SampleGRMagnitude(1.0f, 2.0f, 2.0f, rng), 2.0f);  // no room above Mc
  // Omori-Utsu delays: t1 = t2 gives t1 (both branches); the median of
  // (t + c)^-p on [0, 100] against the inverse of its distribution.
  float d[1];
  SampleOmoriDelays(d, 1, 1.0f, 0.1f, 0.5f, 0.5f, rng);
  EXPECT_NEAR(d[0], 0.5f, 1e-5);
  SampleOmoriDelays(d, 1, 1.3f, 0.1f, 0.5f, 0.5f, rng);
  EXPECT_NEAR(d[0], 0.5f, 1e-4);
  for (float p : {1.0f, 1.3f}) {
    SCOPED_TRACE(p);
    std::vector<float> t(20001);
    SampleOmoriDelays(t.data(), int(t.size()), p, 0.1f, 0.0f, 100.0f, rng);
    std::nth_element(t.begin(), t.begin() + 10000, t.end());
    const double c = 0.1;
    const double median =
        p == 1.0f
            ? std::sqrt(c * (100 + c)) - c
            : std::pow(0.5 * (std::pow(100 + c, 1 - p) + std::pow(c, 1 - p)), 1 / (1 - p)) - c;
    EXPECT_NEAR(t[10000], median, 0.04 * median);
    EXPECT_GE(*std::min_element(t.begin(), t.end()), 0.0f);
  }
  std::vector<float> r(1000);
  SamplePowerLaw(r.data(), 1000, 0.001f, 500.0f, 1.37f, rng);
  for (float v : r) {
    EXPECT_GE(v, 0.001f * 0.999f);
    EXPECT_LE(v, 500.0f * 1.001f);
  }
}

TEST(EtasSimulation, ThinningGivesTheStationaryRates) {
  // Poisson: K0 = 0, rate 2 per day.
  QZ_ETASPar r;
  r.p0 = 2.0, r.K0 = 0, r.Mc = 2.0f, r.c = 0.01, r.p = 1.5, r.alfa = 1.0;
  const int n = 3000;
  std::vector<double> t(n), m(n);
  ASSERT_EQ(SimulateEtasCatalogue(r, 1.0f, 7.0f, t.data(), m.data(), n), n);
  EXPECT_NEAR(n / t[n - 1], 2.0, 3 * 2.0 / std::sqrt(double(n)));
  EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
  for (double v : m) {
    EXPECT_GE(v, 2.0);
    EXPECT_LE(v, 7.0);
  }
  // Branching: n* = K0 E[exp(alfa (M - Mc))] c^(1-p) / (p - 1) with
  // magnitudes up to Mc + 5 (beta = b ln 10); rate R0 / (1 - n*).
  r.p0 = 0.5, r.K0 = 0.012;
  const double beta = std::log(10.0), a = r.alfa;
  const double E = beta / (beta - a) * (1 - std::exp(-(beta - a) * 5)) / (1 - std::exp(-beta * 5));
  const double nstar = r.K0 * E * std::pow(r.c, 1 - r.p) / (r.p - 1);
  ASSERT_NEAR(nstar, 0.42, 0.01);
  ASSERT_EQ(SimulateEtasCatalogue(r, 1.0f, 7.0f, t.data(), m.data(), n), n);
  const double rate = n / t[n - 1], expect = r.p0 / (1 - nstar);
  // Counts of a branching process vary by 1 / (1 - n*) more than Poisson.
  EXPECT_NEAR(rate, expect, 3 * std::sqrt(expect / t[n - 1]) / (1 - nstar) + 0.02 * expect);
  // Starting after given events continues from the last one.
  std::vector<double> t2(t.begin(), t.begin() + 10), m2(m.begin(), m.begin() + 10);
  t2.resize(20), m2.resize(20, 3.0);
  EtasRandom rng(5);
  EXPECT_EQ(SimulateEtasTimes(t2.data(), m2.data(), 20, r, 10, rng), 10);
  EXPECT_GT(t2[10], t2[9]);
  EXPECT_EQ(SimulateEtasTimes(t2.data(), m2.data(), 20, r, 20, rng), 0);
  EXPECT_DOUBLE_EQ(m2[15], 3.0);  // magnitudes given back absolute
}

TEST(EtasSimulation, ThinningLooksAtStopWithoutChangingItsDraws) {
  // Watched but not stopped: the same times, bit for bit, as unwatched. A
  // Stop asked for ends the catalogue part-way with JobStopped and gives
  // the magnitudes back as they came.
  QZ_ETASPar r;
  r.p0 = 0.5, r.K0 = 0.012, r.Mc = 2.0f, r.c = 0.01, r.p = 1.5, r.alfa = 1.0;
  const int n = 4000;
  std::vector<double> m(n);
  EtasRandom magnitudes(3);
  for (double& v : m) v = SampleGRMagnitude(1.0f, r.Mc, 7.0f, magnitudes);
  std::vector<double> t1(n), t2(n), m1 = m, m2 = m;
  EtasRandom a(11), b(11);
  platform::JobControl control;
  ASSERT_EQ(SimulateEtasTimes(t1.data(), m1.data(), n, r, 0, a), n);
  ASSERT_EQ(SimulateEtasTimes(t2.data(), m2.data(), n, r, 0, b, &control), n);
  EXPECT_EQ(t1, t2);
  EXPECT_EQ(m2, m);
  EXPECT_EQ(a.Uniform(), b.Uniform());
  control.RequestStop();
  std::vector<double> t3(n, -1.0), m3 = m;
  EtasRandom c(11);
  EXPECT_THROW(SimulateEtasTimes(t3.data(), m3.data(), n, r, 0, c, &control), platform::JobStopped);
  EXPECT_EQ(m3, m);
  EXPECT_EQ(t3[n - 1], -1.0);  // ended before the last event
}

TEST(EtasSimulation, SimulatedCatalogueFitsBackAndMonteCarloErrorsAreWritten) {
  platform::LogRecorder log;
  QTemporaryDir dir;
  const int n = 400;
  EtasEventSeries ev;
  for (int i = 0; i < n; ++i) ev.times.push_back(i), ev.magnitudes.push_back(3.0);
  QZ_SelfExcite model;
  model.rec.Mc = 2.0f;
  ASSERT_EQ(model.LoadEvents(0, 86400, ev, 0, 0, 1), 1);
  ASSERT_EQ(model.Count(), n);
  QZ_ETASPar& r = model.rec;
  r.type = 13;
  r.p0 = 0.4, r.K0 = 0.012, r.alfa = 1.5, r.c = 0.01, r.p = 1.3, r.b = 1.0, r.Mmax = 7.0;
  r.R0t.clear();
  // A fixed seed: the fit tolerances below are about one and a half
  // standard errors of a 400-event fit, so the catalogue is pinned.
  r.seed = 1;
  QZ_MultiVarObj sim;
  ASSERT_EQ(model.SimulateCatalogue(&sim), 1);
  EXPECT_EQ(model.rec.seedUsed, r.seed);
  ASSERT_EQ(sim.dataRowCount, n);
  EXPECT_EQ(sim.GetVariables()[1].GetName(), "time");
  EXPECT_EQ(sim.header[0], "GR: b=1.00, Mc=2.00, Mmax=7.00");
  EXPECT_DOUBLE_EQ(model.rec.Tspan, model.Times()[n - 1] - model.Times()[0]);
  EXPECT_GE(model.MagnitudeAboveMc(5), 0.0);
  // Fitted back from start values a tenth off: each parameter within what a
  // fit of 400 events allows.
  const QZ_ETASPar truth = model.rec;
  r.p0 *= 1.1, r.K0 *= 0.9, r.alfa *= 1.1, r.c *= 0.9, r.p *= 1.05;
  model.FitML(1, 1);
  EXPECT_NEAR(model.rec.p, truth.p, 0.2);
  EXPECT_NEAR(model.rec.alfa, truth.alfa, 0.45);
  EXPECT_NEAR(model.rec.p0, truth.p0, 0.3 * truth.p0);
  EXPECT_NEAR(std::log(model.rec.c), std::log(truth.c), 1.5);

  const QZ_ETASPar fitted = model.rec;
  const auto started = std::chrono::steady_clock::now();
  QZ_MultiVarObj table;
  const std::string path = dir.path().toStdString() + "/mc.txt";
  ASSERT_EQ(model.SimulateStandardErrors(4, 0, &table, path), 1);
  std::printf("4 Monte-Carlo runs of %d events: %.2f s\n", n,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  ASSERT_EQ(table.columnCount, 8);
  ASSERT_EQ(table.dataRowCount, 4);
  EXPECT_EQ(table.GetVariables()[5].GetName(), "p)");
  // The record is put back.
  EXPECT_DOUBLE_EQ(model.rec.p, fitted.p);
  EXPECT_DOUBLE_EQ(model.rec.K0, fitted.K0);
  // Spread of p over the runs: positive and of the size a fit of 400 events
  // allows (p is the least determined of the four).
  double sp = 0;
  for (int k = 0; k < 4; ++k) sp += std::pow(table.GetColumns()[5][k] - fitted.p, 2);
  sp = std::sqrt(sp / 4);
  EXPECT_GT(sp, 0.0);
  EXPECT_LT(sp, 0.6);
  ASSERT_EQ(table.header[1].rfind("Standard error: numMC=4, f.s.=", 0), 0u) << table.header[1];
  char buf[64];
  std::snprintf(buf, sizeof buf, ", p=%f,", sp);
  EXPECT_NE(table.header[1].find(buf), std::string::npos) << table.header[1] << " " << buf;
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_GE(lines.size(), 4u + 4u + 3u);
  EXPECT_EQ(lines[0], "PSDATA02 MC simulation of ETAS");
  EXPECT_EQ(lines[1], "SAMPLES 4");
  EXPECT_EQ(lines[2], "no\tAIC\tK\tAjfa\tc\tp\tf.s\tnrm.R");
  EXPECT_EQ(lines[4].rfind("1\t", 0), 0u);
  EXPECT_EQ(lines[7].rfind("4\t", 0), 0u);
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), table.header[1].substr(0, table.header[1].size() - 1)),
      lines.end());
  // The runs repeat from the seed kept with the record.
  EXPECT_NE(model.rec.seedUsed, 0u);
  const std::uint64_t seedUsed = model.rec.seedUsed;
  QZ_MultiVarObj again;
  ASSERT_EQ(model.SimulateStandardErrors(4, 0, &again, ""), 1);
  EXPECT_EQ(model.rec.seedUsed, seedUsed);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(again.GetColumns()[5][r], table.GetColumns()[5][r]) << r;
  // Refused: no runs.
  EXPECT_EQ(model.SimulateStandardErrors(0, 0, &table, ""), 0);
  // A forcing-rate model is refitted through its moving window: the record
  // and its type come back, the runs move the parameters and the per-event
  // background (nrm.R > 0).
  model.rec.type = 16;
  model.rec.R0t.assign(size_t(n), model.rec.p0);
  model.rec.eps = 1e-3;  // the alternation's and the fits' tolerance, for speed
  const QZ_ETASPar kept16 = model.rec;
  ASSERT_EQ(model.SimulateStandardErrors(2, 40, &table, ""), 1);
  EXPECT_EQ(model.rec.type, 16);
  EXPECT_DOUBLE_EQ(model.rec.K0, kept16.K0);
  EXPECT_EQ(model.rec.R0t, kept16.R0t);
  ASSERT_EQ(table.dataRowCount, 2);
  for (int k = 0; k < 2; ++k) {
    EXPECT_NE(table.GetColumns()[2][k], kept16.K0) << k;
    EXPECT_GT(table.GetColumns()[7][k], 0.0) << k;
    EXPECT_TRUE(std::isfinite(table.GetColumns()[1][k])) << k;
  }
  // Smoothing below 1: the runs are not refitted, and the log says so.
  ASSERT_EQ(model.SimulateStandardErrors(1, 0, &table, ""), 1);
  EXPECT_DOUBLE_EQ(table.GetColumns()[2][0], kept16.K0);
  EXPECT_TRUE(log.Contains("not refitted"));
}
