// Receiver-source evaluations per second of the rectangular dislocation, the
// inner loop of Coulomb stress grids: serially and over OpenMP threads.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "earth/Earth.h"

namespace {

constexpr int kGrid = 100;  // 100 x 100 receivers at 2 km depth

double Grid(bool parallel, int threads) {
  double sum = 0.0;
  const double dip = 60.0 * 3.14159265358979323846 / 180.0;
#pragma omp parallel for if (parallel) num_threads(threads) reduction(+ : sum) schedule(static)
  for (int j = 0; j < kGrid; ++j) {
    double out[12];
    for (int i = 0; i < kGrid; ++i) {
      const double x = -50.0 + i, y = -50.0 + j;
      QZ_Earth_EHS::OkadaRectangle(2.0 / 3.0, x + 0.37, y + 0.21, -2.0, 10.0, dip, 15, 15, 7, 7,
                                   1.0, 0.5, 0.0, out);
      sum += out[3] + out[7];
    }
  }
  return sum;
}

void BM_OkadaRectangleSerial(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Grid(false, 1));
  state.SetItemsProcessed(state.iterations() * kGrid * kGrid);
}
BENCHMARK(BM_OkadaRectangleSerial)->Unit(benchmark::kMillisecond);

void BM_OkadaRectangleOpenMP(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Grid(true, threads));
  state.SetItemsProcessed(state.iterations() * kGrid * kGrid);
}
BENCHMARK(BM_OkadaRectangleOpenMP)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_OkadaPointSerial(benchmark::State& state) {
  double out[12];
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      QZ_Earth_EHS::OkadaPoint(2.0 / 3.0, 3.0 + 0.01 * i, 2.0, -1.0, 10.0, 1.0, 1.0, 0.5, 0.2, 0.0,
                               out);
      sum += out[3];
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_OkadaPointSerial)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
