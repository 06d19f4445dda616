// Temporal ETAS log-likelihood on 10 000 events (value and gradient forms),
// against a yardstick: one plain serial loop over the same event pairs doing
// the kernel arithmetic only. Rates are events per second.
#include "seismicity/Etas.h"

#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK(BM_EtasValueForm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EtasGradientForm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YardstickPairLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
