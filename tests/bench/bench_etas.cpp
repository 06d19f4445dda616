// Temporal ETAS on 10 000 events: one evaluation of the log-likelihood (value
// form, and value with gradient; vector and plain loops; 1 and 8 threads) and
// whole maximum-likelihood fits (type 13, the default Powell minimiser on the
// value form and Davidon on the gradient form, 1 and 8 threads). The
// yardstick, timed in the same run on the benchmark's threads running at
// once, is a plain loop over the same event pairs doing one logarithm and one
// exponential per pair, the arithmetic the direct pair sums cannot do
// without: every benchmark prints its time per iteration over the
// yardstick's as "x_pairloop", the yardstick's time beside it. Fits also
// print their objective evaluations ("evals"). The thinning simulation of a
// catalogue is timed against the same loop over the pairs of the simulated
// catalogue (its lower bound: one intensity per accepted event), the ratio
// printed as "x_pairs". The fits of 2 100 events on 1 and 8 threads show a
// fit too small to go parallel; a sweep over catalogue sizes and threads
// (each evaluation with the threads its pass took, "threads") and the cost
// of an almost empty parallel region on 1 to 8 threads are the measurements
// behind the work at which the pair sums go parallel: run them on the
// machine as others load it. Run with --benchmark_repetitions=N for the best
// ("_min"), median and spread of N runs.
#include "seismicity/Etas.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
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

// One pass of the yardstick over the pairs of n events: x^-p as exp(-p ln x),
// rows dealt out on the threads OpenMP is given.
double PairLoop(const double* t, const double* m, int n, double c, double p) {
  double sl = 0;
#pragma omp parallel for schedule(dynamic, 64) reduction(+ : sl)
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < i; ++j) s += m[j] * std::exp(-p * std::log(t[i] - t[j] + c));
    sl += s;
  }
  return sl;
}

// The yardstick's time on the 10 000 events on the threads OpenMP is given,
// best of three, measured once per run and thread count.
double YardstickSeconds() {
  static std::map<int, double> best;
  const int threads = omp_get_max_threads();
  auto it = best.find(threads);
  if (it != best.end()) return it->second;
  const Catalogue& k = Events();
  double b = 1e30;
  for (int r = 0; r < 3; ++r) {
    const auto a = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(PairLoop(k.t.data(), k.m.data(), int(k.t.size()), 0.01, 1.2));
    b = std::min(b, std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
  }
  return best[threads] = b;
}

// Times the loop body per iteration and sets the ratio to the yardstick.
template <class F>
void Timed(benchmark::State& st, F body) {
  const double yard = YardstickSeconds();
  double total = 0;
  for (auto _ : st) {
    const auto a = std::chrono::steady_clock::now();
    body();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
    st.SetIterationTime(s);
    total += s;
  }
  st.counters["x_pairloop"] = total / double(st.iterations()) / yard;
  st.counters["pairloop_s"] = yard;
  st.counters["pairloop_threads"] = omp_get_max_threads();
}

// Arguments: vector loops (1) or plain (0), threads. Successive iterations
// alternate between two values of alfa so that none reuses the last one's sums.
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
  const double alfa[2] = {x[2], x[2] * (1 + 1e-9)};
  long it = 0;
  Timed(st, [&] {
    x[2] = alfa[it++ & 1];
    benchmark::DoNotOptimize(EtasObjective(c, x, optimiser == 0 ? g : nullptr));
  });
  EtasUseVectorLoops(true);
  omp_set_num_threads(omp_get_num_procs());
  st.counters["events/s"] =
      benchmark::Counter(double(c.n), benchmark::Counter::kIsIterationInvariantRate);
}

// A Poisson catalogue of 50 000 events (rate 1, Gutenberg-Richter
// magnitudes): the sweep over sizes takes its first n events.
const Catalogue& LargeEvents() {
  static const Catalogue c = [] {
    Catalogue k;
    std::mt19937_64 gen(7);
    std::exponential_distribution<double> gap(1.0), mag(std::log(10.0));
    double t = 0;
    for (int i = 0; i < 50000; ++i) {
      k.t.push_back(t);
      k.m.push_back(mag(gen));
      t += gap(gen);
    }
    return k;
  }();
  return c;
}

// One evaluation of the type-13 objective on the first n events, the size
// sweep that sets the work at which the pair sums go parallel. Arguments: n,
// threads, the form (1 value, 0 value with gradient), vector loops (1) or
// plain (0). Iterations alternate between two values of alfa, as above.
void BM_EtasSizeSweep(benchmark::State& st) {
  const Catalogue& k = LargeEvents();
  const int n = int(st.range(0));
  omp_set_num_threads(int(st.range(1)));
  const int optimiser = int(st.range(2));
  EtasUseVectorLoops(st.range(3) != 0);
  EtasFitContext c;
  c.n = n;
  c.t = k.t.data();
  c.m = k.m.data();
  c.Te = k.t[std::size_t(n) - 1];
  c.T = c.Te;
  c.optimiser = optimiser;
  c.par.type = 13;
  c.par.p0 = 0.5, c.par.K0 = 0.02, c.par.alfa = 1.0, c.par.c = 0.01, c.par.p = 1.2;
  double x[5], g[5];
  EtasParameterVector(c.par, x);
  const double alfa[2] = {x[2], x[2] * (1 + 1e-9)};
  long it = 0;
  for (auto _ : st) {
    x[2] = alfa[it++ & 1];
    const auto a = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(EtasObjective(c, x, optimiser == 0 ? g : nullptr));
    st.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
  }
  st.counters["threads"] = EtasPairSumThreads();
  EtasUseVectorLoops(true);
  omp_set_num_threads(omp_get_num_procs());
  st.counters["events/s"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}

// The cost of a parallel region shaped like the exponential sums' (a dynamic
// loop over 17 chunks, one thread's pass, a second dynamic loop) around
// almost no work, on the given threads: what a pass pays for going parallel
// on this machine as it is loaded.
void BM_EtasParallelRegion(benchmark::State& st) {
  const int threads = int(st.range(0));
  std::vector<double> v(17 * 64, 1.0);
  for (auto _ : st) {
    const auto a = std::chrono::steady_clock::now();
#pragma omp parallel num_threads(threads)
    {
#pragma omp for schedule(dynamic, 1)
      for (int b = 0; b < 17; ++b)
        for (int k = 0; k < 64; ++k) v[std::size_t(b * 64 + k)] *= 1.0000001;
#pragma omp single
      for (int b = 1; b < 17; ++b) v[std::size_t(b * 64)] += v[std::size_t(b * 64 - 64)];
#pragma omp for schedule(dynamic, 1)
      for (int b = 0; b < 17; ++b)
        for (int k = 0; k < 64; ++k) v[std::size_t(b * 64 + k)] *= 0.9999999;
    }
    benchmark::DoNotOptimize(v.data());
    st.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
  }
}

void BM_EtasValueForm(benchmark::State& st) { Run(st, 1); }
void BM_EtasGradientForm(benchmark::State& st) { Run(st, 0); }

void BM_YardstickPairLoop(benchmark::State& st) {
  omp_set_num_threads(int(st.range(0)));
  const Catalogue& k = Events();
  const int n = int(k.t.size());
  Timed(st, [&] { benchmark::DoNotOptimize(PairLoop(k.t.data(), k.m.data(), n, 0.01, 1.2)); });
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
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
    st.SetIterationTime(s);
    simulated += s;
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
  st.counters["pairs_s"] = pairs;
  st.counters["events/s"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}

// A simulated catalogue of n events (loaded into a model with the fit's
// start record), made once per n so that every fit benchmark of that size
// fits the same events.
const QZ_SelfExcite& Simulated(int n) {
  static std::map<int, QZ_SelfExcite> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  EtasEventSeries ev;
  for (int i = 0; i < n; ++i) ev.times.push_back(i), ev.magnitudes.push_back(3.0);
  QZ_SelfExcite& model = made[n];
  model.rec.Mc = 2.0f;
  model.LoadEvents(0, 86400, ev, 0, 0, 1);
  QZ_ETASPar& r = model.rec;
  r.type = 13, r.p0 = 0.4, r.K0 = 0.012, r.alfa = 1.5, r.c = 0.01, r.p = 1.3, r.b = 1, r.Mmax = 7;
  r.R0t.clear();
  model.SimulateCatalogue(nullptr);
  return model;
}

// A whole temporal fit (type 13; second argument the optimiser: 1 Powell on
// the value form, the default, 0 Davidon on the gradient form; third the
// threads) of the simulated catalogue of n events.
void BM_EtasFit(benchmark::State& st) {
  const int n = int(st.range(0));
  QZ_SelfExcite model = Simulated(n);
  omp_set_num_threads(int(st.range(2)));
  const QZ_ETASPar start = model.rec;
  model.optimiser = int(st.range(1));
  const long before = EtasObjectiveEvaluations();
  Timed(st, [&] {
    model.rec = start;
    benchmark::DoNotOptimize(model.FitML(1, 1));
  });
  omp_set_num_threads(omp_get_num_procs());
  st.counters["evals"] = double(EtasObjectiveEvaluations() - before) / double(st.iterations());
  st.counters["events/s"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}

// The best of the repetitions beside Google Benchmark's mean, median and
// standard deviation.
double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

BENCHMARK(BM_EtasThinning)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_EtasFit)
    ->Args({400, 1, 8})
    ->Args({2000, 1, 8})
    ->Args({2000, 0, 8})
    ->Args({2100, 1, 1})
    ->Args({2100, 1, 8})
    ->Args({2100, 0, 1})
    ->Args({2100, 0, 8})
    ->Args({10000, 1, 1})
    ->Args({10000, 1, 8})
    ->Args({10000, 0, 1})
    ->Args({10000, 0, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->ComputeStatistics("min", Best);
// Arguments: vector loops (1) or plain (0), threads.
BENCHMARK(BM_EtasValueForm)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->ComputeStatistics("min", Best);
BENCHMARK(BM_EtasGradientForm)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->ComputeStatistics("min", Best);
BENCHMARK(BM_EtasSizeSweep)
    ->ArgsProduct({{300, 700, 2100, 5000, 10000, 20000, 50000}, {1, 2, 4, 8}, {1, 0}, {1}})
    ->ArgsProduct({{300, 1000, 2100, 5000}, {1, 2, 4, 8}, {1, 0}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->ComputeStatistics("min", Best);
BENCHMARK(BM_EtasParallelRegion)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->ComputeStatistics("min", Best);
BENCHMARK(BM_YardstickPairLoop)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_MAIN();
