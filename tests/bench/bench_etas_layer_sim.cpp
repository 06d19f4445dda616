// The catalogue simulations of the point-set layers. Extending a catalogue by
// n ETAS events (thinning, probabilities of being triggered, placement) is
// timed against a plain loop over the pairs of the simulated catalogue doing
// the kernel arithmetic once, on the same OpenMP threads (the lower bound: the
// probabilities alone need one such pass), the ratio printed as "x_pairs".
// The branching simulation after a main event is timed per point against
// the draws it cannot do without (three samples per point from the
// samplers), printed as "x_draws".
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "seismicity/Etas.h"

namespace {

constexpr double kPi = 3.141592653589793;

QZ_ETASPar Record() {
  QZ_ETASPar r;
  r.p0 = 0.1, r.K0 = 0.004, r.alfa = 2.3, r.c = 0.05, r.p = 1.0, r.Mc = 2.5f, r.b = 1.0;
  r.T1 = 1.0, r.T2 = 0.5;
  r.MrefSim = 2.5, r.MmaxSim = 6.6, r.Rmi = 0.001, r.Rmx = 500, r.Decay = 1.37, r.Mmax = 7.5;
  r.Tspan = 3652, r.Strike = kPi / 4, r.StrikeConj = 3 * kPi / 4;
  return r;
}

std::vector<EtasSourceZone> Zones(double p0) {
  std::vector<EtasSourceZone> z(400);
  for (int i = 0; i < 400; ++i) {
    z[std::size_t(i)].x = float(5000 * (i % 20)), z[std::size_t(i)].y = float(5000 * (i / 20));
    z[std::size_t(i)].halfX = z[std::size_t(i)].halfY = 2500;
    z[std::size_t(i)].rate = float(p0 / 400);
  }
  return z;
}

void BM_LayerEtasEvents(benchmark::State& st) {
  const int n = int(st.range(0));
  QZ_ETASPar r = Record();
  r.Tspan = n / r.p0;
  const std::vector<EtasSourceZone> zones = Zones(r.p0);
  std::vector<EtasSimPoint> list;
  double simulated = 0;
  for (auto _ : st) {
    list.clear();
    const auto a = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(SimulateEtasEvents(r, zones, list, n));
    simulated += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
  }
  // The record's values read at run time, so that the compiler cannot turn
  // pow(x, -1) into a division in the yardstick.
  volatile double hide = r.p;
  const double alfa = r.alfa, c = r.c, p = hide, mc = r.Mc;
  const auto a = std::chrono::steady_clock::now();
  // On the threads OpenMP gives the simulation (its probabilities go
  // parallel), rows dealt out dynamically as there.
  double sl = 0;
  const long count = long(list.size());
#pragma omp parallel for schedule(dynamic, 32) reduction(+ : sl)
  for (long i = 0; i < count; ++i) {
    double s = 0;
    for (long j = 0; j < i; ++j)
      s += std::exp(alfa * (list[std::size_t(j)].m - mc)) *
           std::pow(double(list[std::size_t(i)].t) - list[std::size_t(j)].t + c, -p);
    sl += s;
  }
  benchmark::DoNotOptimize(sl);
  const double pairs = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
  st.counters["x_pairs"] = simulated / double(st.iterations()) / pairs;
  st.counters["pairs_s"] = pairs;
  st.counters["threads"] = omp_get_max_threads();
  st.counters["events/s"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LayerBranching(benchmark::State& st) {
  QZ_ETASPar r = Record();
  const std::vector<EtasSourceZone> zones = Zones(r.p0);
  std::vector<EtasSimPoint> list;
  double simulated = 0;
  for (auto _ : st) {
    list.clear();
    const auto a = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(SimulateCatalogueBranching(r, zones, list));
    simulated += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
  }
  const int n = int(list.size());
  std::vector<float> d(static_cast<std::size_t>(n)), t(static_cast<std::size_t>(n)),
      m(static_cast<std::size_t>(n));
  const auto a = std::chrono::steady_clock::now();
  EtasRandom rng(1);
  SamplePowerLaw(d.data(), n, 0.001f, 500.0f, 1.37f, rng);
  SampleOmoriDelays(t.data(), n, 1.0f, 0.05f, 0.0f, 3652.0f, rng);
  SampleGRMagnitudes(m.data(), n, 1.0f, 2.5f, rng);
  benchmark::DoNotOptimize(d.data());
  const double draws = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
  st.counters["points"] = n;
  st.counters["x_draws"] = simulated / double(st.iterations()) / draws;
}

BENCHMARK(BM_LayerEtasEvents)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerBranching)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
