// One implicit step of the 3-D pore-pressure diffusion on 100^3 nodes on 8
// threads, against the memory bandwidth of the machine measured in the same
// run (a STREAM-like triad on 8 threads over arrays of the grid's size).
// A relaxation sweep streams the seven coefficient grids, the right-hand side
// and the pressure (read and written): 10 grids. The printed ratio is the
// step's time over that of the bandwidth-limited sweeps it may run (the
// solver's iteration limit) plus one fill of the coefficients (10 grids).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/Solver.h"
#include "porepressure/PorePress3D.h"

namespace {

constexpr int kN = 100;
constexpr int kThreads = 8;

double TriadSeconds(std::vector<double>& a, const std::vector<double>& b,
                    const std::vector<double>& c, int threads = kThreads) {
  const long n = long(a.size());
  auto t0 = std::chrono::steady_clock::now();
#pragma omp parallel for num_threads(threads) schedule(static)
  for (long i = 0; i < n; ++i) a[i] = b[i] + 1.0001 * c[i];
  auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(a[n / 2]);
  return std::chrono::duration<double>(t1 - t0).count();
}

void BM_PorePress3DStep(benchmark::State& st) {
  QZ_Running run;
  QZ_PorePress3D_InH s(0, &run);
  s.InitGrid(0, kN - 1, 0, kN - 1, -(kN - 1), 0, kN, kN, kN, 1.0f);
  run.timeUnit = 4;
  for (int i = 0; i < s.nx; ++i)
    for (int j = 0; j < s.ny; ++j) s.Face(3, i, j) = {0, 0, 1, 1e6, 0};
  for (std::size_t k = 0; k < s.p.Size(); ++k) s.p.Data()[k] = 1e5 * double(k % 7);
  const std::size_t cells = s.p.Size();
  std::vector<double> a(cells, 0.0), b(cells, 1.0), c(cells, 2.0);
  omp_set_num_threads(kThreads);
  double stepTime = 0, triadTime = 0;
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(s.Advance(1.0, 1.0));
    auto t1 = std::chrono::steady_clock::now();
    const double dt = std::chrono::duration<double>(t1 - t0).count();
    stepTime += dt;
    st.SetIterationTime(dt);
    // The best of a few triads: the machine's limit, not its noise.
    double best = 1e30;
    for (int r = 0; r < 5; ++r) best = std::min(best, TriadSeconds(a, b, c));
    triadTime += best;
  }
  double one = 1e30;
  for (int r = 0; r < 5; ++r) one = std::min(one, TriadSeconds(a, b, c, 1));
  st.counters["bandwidth_1thread_GB_s"] = 24.0 * double(cells) / one * 1e-9;
  const double iters = double(st.iterations());
  // The limit is the better of the 8-thread and the 1-thread triads (on a
  // loaded machine the 8-thread one waits for descheduled threads).
  const double bandwidth8 = 24.0 * double(cells) * iters / triadTime;  // bytes/s
  const double bandwidth = std::max(bandwidth8, 24.0 * double(cells) / one);
  st.counters["bandwidth_8threads_GB_s"] = bandwidth8 * 1e-9;
  const double sweepFloor = 10.0 * 8.0 * double(cells) / bandwidth;
  const int limit = QZ_FDM3D().IterationLimit();
  const double stepMs = stepTime / iters * 1e3;
  st.counters["step_ms"] = stepMs;
  st.counters["bandwidth_GB_s"] = bandwidth * 1e-9;
  st.counters["sweep_floor_ms"] = sweepFloor * 1e3;
  st.counters["ratio_to_limit"] = stepMs / ((limit + 1) * sweepFloor * 1e3);
  std::printf(
      "3-D step %d^3 on %d threads: %.1f ms; triad bandwidth %.1f GB/s; "
      "bandwidth floor of %d sweeps + fill %.1f ms; step / floor %.2f\n",
      kN, kThreads, stepMs, bandwidth * 1e-9, limit, (limit + 1) * sweepFloor * 1e3,
      st.counters["ratio_to_limit"].value);
}
BENCHMARK(BM_PorePress3DStep)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
