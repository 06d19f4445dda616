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

#include <omp.h>

#include "core/DateTime.h"
#include "core/MultiVar.h"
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
  state.counters["sines_us_per_instant"] = 1e6 * peer / (1000.0 * double(state.iterations()));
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

// The own series of 30 days at 1 minute (43 200 rows of mode 1: four
// station displacements and the potential per row) against the bare loop of
// the sines those rows take (604 a row: 4 x 136 for the displacements, 60
// for the potential), both on the threads OpenMP is given (OMP_NUM_THREADS;
// the yardstick's rows dealt out among them). "ratio" is yardstick time /
// ours, "sines_s" the yardstick's time.
void BM_SolidSeriesVsSines(benchmark::State& state) {
  QZ_SolidTides tides;
  const int threads = omp_get_max_threads();
  double ours = 0, peer = 0, sink = 0;
  for (auto _ : state) {
    QZ_MultiVarObj table;
    auto t0 = Clock::now();
    tides.SolidTideSeries(35.7, 139.7, 0.0, Instant(0), 9.0f, int(state.range(0)), 1, &table);
    auto t1 = Clock::now();
    sink += table.GetColumns()[3][table.dataRowCount / 2];
    const int rows = table.dataRowCount;
    double sines = 0;
#pragma omp parallel for num_threads(threads) schedule(static) reduction(+ : sines)
    for (int k = 0; k < rows; ++k) {
      double s = 0;
      for (int j = 0; j < 604; ++j) s += std::sin(0.001 * k + 0.37 * j);
      sines += s;
    }
    sink += sines;
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
    state.counters["rows"] = rows;
  }
  benchmark::DoNotOptimize(sink);
  state.counters["threads"] = threads;
  state.counters["ours_s"] = ours / double(state.iterations());
  state.counters["sines_s"] = peer / double(state.iterations());
  state.counters["ratio"] = peer / ours;
}
BENCHMARK(BM_SolidSeriesVsSines)->Arg(30)->Arg(41)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
