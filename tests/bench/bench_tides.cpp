// Solid-earth tide at a site: 1000 instants of mode 0 (one Sun, one Moon and
// one station displacement, and the tidal-potential gravity, tilts and
// strains) against the machine's cost of the same work's transcendental
// functions, a bare loop of 196 sine evaluations per instant (the count one
// evaluation makes: about 136 for the displacement, 60 for the potential).
// Each iteration runs ours, then the peer; "ratio" is peer time / our time
// (1: no cost beyond the sines). Also the tidal phase (mode 2) per event.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "core/DateTime.h"
#include "tides/SolidTides.h"

namespace {

using Clock = std::chrono::steady_clock;

QZ_DateTime Instant(int k) {
  QZ_DateTime t;
  t.year = 2020, t.month = 1, t.day = 1, t.hour = 0, t.minute = 7 * k;
  return t;
}

void BM_DisplacementVsSines(benchmark::State& state) {
  QZ_SolidTides tides;
  double ours = 0, peer = 0;
  double sink = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int k = 0; k < 1000; ++k) {
      QZ_TideRecord r;
      tides.SolidTideAt(35.7, 139.7, 0.0, Instant(k), 9.0f, r, 0);
      sink += r.v[QZ_TideRecord::kUp];
    }
    auto t1 = Clock::now();
    for (int k = 0; k < 1000; ++k) {
      double s = 0;
      for (int j = 0; j < 196; ++j) s += std::sin(0.001 * k + 0.37 * j);
      sink += s;
    }
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
  }
  benchmark::DoNotOptimize(sink);
  state.counters["ours_us_per_instant"] = 1e6 * ours / (1000.0 * double(state.iterations()));
  state.counters["ratio"] = peer / ours;
}
BENCHMARK(BM_DisplacementVsSines)->Unit(benchmark::kMillisecond);

void BM_TidalPhase(benchmark::State& state) {
  QZ_SolidTides tides;
  double sink = 0;
  int k = 0;
  for (auto _ : state) {
    QZ_TideRecord r;
    tides.SolidTideAt(35.7, 139.7, 0.0, Instant(k++), 9.0f, r, 2);
    sink += r.v[QZ_TideRecord::kPhase];
  }
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_TidalPhase)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
