// Temporal ETAS log-likelihood on 10 000 events (value and gradient forms,
// vector and plain loops), against a yardstick: one plain serial loop over
// the same event pairs doing the kernel arithmetic only. Whole fits of 10 000
// events on 1 and 8 threads. Rates are events per second. The thinning
// simulation of a catalogue is timed against the same plain loop over the
// pairs of the simulated catalogue (its lower bound: one intensity per
// accepted event), the ratio printed as "x_pairs".
#include "seismicity/Etas.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct Catalogue {
  std::vector<double> t, m;
};

const Catalogue& Events() {
  static const Catalogue c = [] {
    Catalogue k;
    std::mt19937_64 gen(3);
    std::exponential_distribution<double> gap(1.0), mag(std::log(10.0));
    double t = 0;
    for (int i = 0; i < 10000; ++i) {
      k.t.push_back(t);
      k.m.push_back(mag(gen));
      t += gap(gen);
    }
    return k;
  }();
  return c;
}

void Run(benchmark::State& st, int optimiser) {
  const Catalogue& k = Events();
  EtasUseVectorLoops(st.range(0) != 0);
  omp_set_num_threads(int(st.range(1)));
  EtasFitContext c;
  c.n = int(k.t.size());
  c.t = k.t.data();
  c.m = k.m.data();
  c.Te = k.t.back();
  c.T = c.Te;
  c.optimiser = optimiser;
  c.par.type = 13;
  c.par.p0 = 0.5;
  c.par.K0 = 0.02;
  c.par.alfa = 1.0;
  c.par.c = 0.01;
  c.par.p = 1.2;
  double x[5], g[5];
  EtasParameterVector(c.par, x);
  for (auto _ : st) benchmark::DoNotOptimize(EtasObjective(c, x, optimiser == 0 ? g : nullptr));
  EtasUseVectorLoops(true);
  st.counters["events/s"] =
      benchmark::Counter(double(c.n), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_EtasValueForm(benchmark::State& st) { Run(st, 1); }
void BM_EtasGradientForm(benchmark::State& st) { Run(st, 0); }

void BM_YardstickPairLoop(benchmark::State& st) {
  const Catalogue& k = Events();
  const int n = int(k.t.size());
  for (auto _ : st) {
    double sl = 0;
    for (int i = 0; i < n; ++i) {
      double s = 0;
      for (int j = 0; j < i; ++j) s += std::exp(k.m[j]) * std::pow(k.t[i] - k.t[j] + 0.01, -1.2);
      sl += std::log(0.5 + 0.02 * s);
    }
    benchmark::DoNotOptimize(sl);
  }
  st.counters["events/s"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_EtasThinning(benchmark::State& st) {
  const int n = int(st.range(0));
  QZ_ETASPar r;
  r.p0 = 0.5, r.K0 = 0.012, r.alfa = 1.0, r.c = 0.01, r.p = 1.5, r.Mc = 2.0f;
  std::vector<double> t(std::size_t(n), 0.0), m(std::size_t(n), 0.0);
  double simulated = 0;
  for (auto _ : st) {
    const auto a = std::chrono::steady_clock::now();
    SimulateEtasCatalogue(r, 1.0f, 7.0f, t.data(), m.data(), n);
    simulated += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
  }
  // The yardstick over the pairs of the last catalogue, timed in this run.
  const auto a = std::chrono::steady_clock::now();
  double sl = 0;
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < i; ++j) s += std::exp(m[j] - 2.0) * std::pow(t[i] - t[j] + 0.01, -1.5);
    sl += s;
  }
  benchmark::DoNotOptimize(sl);
  const double pairs = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
  st.counters["x_pairs"] = simulated / double(st.iterations()) / pairs;
  st.counters["events/s"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}

// A whole temporal fit (type 13; second argument the optimiser: 1 Powell on
// the value form, 0 Davidon on the gradient form; third the threads) of a
// simulated catalogue.
void BM_EtasFit(benchmark::State& st) {
  const int n = int(st.range(0));
  omp_set_num_threads(int(st.range(2)));
  EtasEventSeries ev;
  for (int i = 0; i < n; ++i) ev.times.push_back(i), ev.magnitudes.push_back(3.0);
  QZ_SelfExcite model;
  model.rec.Mc = 2.0f;
  model.LoadEvents(0, 86400, ev, 0, 0, 1);
  QZ_ETASPar& r = model.rec;
  r.type = 13, r.p0 = 0.4, r.K0 = 0.012, r.alfa = 1.5, r.c = 0.01, r.p = 1.3, r.b = 1, r.Mmax = 7;
  r.R0t.clear();
  model.SimulateCatalogue(nullptr);
  const QZ_ETASPar start = model.rec;
  model.optimiser = int(st.range(1));
  const long before = EtasObjectiveEvaluations();
  for (auto _ : st) {
    model.rec = start;
    benchmark::DoNotOptimize(model.FitML(1, 1));
  }
  // Evaluations per fit, and the fit's time in evaluations of the value and
  // gradient form (the minimiser's own work is the excess over the count).
  st.counters["evals"] = double(EtasObjectiveEvaluations() - before) / double(st.iterations());
  st.counters["events/s"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_EtasThinning)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EtasFit)
    ->Args({400, 1, 8})
    ->Args({2000, 1, 8})
    ->Args({2000, 0, 8})
    ->Args({10000, 1, 8})
    ->Args({10000, 0, 8})
    ->Args({10000, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Arguments: vector loops (1) or plain (0), threads.
BENCHMARK(BM_EtasValueForm)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_EtasGradientForm)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_YardstickPairLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
