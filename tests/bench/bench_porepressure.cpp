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
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/Solver.h"
#include "porepressure/MacWave.h"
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
  const double iters = double(st.iterations());
  // The limit is the triad on the step's 8 threads, the best of five after
  // each step (a loaded machine slows both alike).
  const double bandwidth = 24.0 * double(cells) * iters / triadTime;  // bytes/s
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

// The poroelastic wave step: twelve half-sweeps (predictor and corrector
// along x, y, z, z, y, x), each reading the thirteen current or
// intermediate fields and writing thirteen. Its memory floor is twelve
// passes of a triad over the 26 field arrays (w = u + s w, 13 pairs), timed
// in the same run on the same thread count. Counters: the step, the floor,
// their ratio, and the speed-up from 1 to 8 threads.
std::string MacBenchModel(int n, bool twoD) {
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                           "/bench_macwave_" + std::to_string(n) + (twoD ? "_2D" : "") + ".mac";
  std::ofstream f(path);
  const std::string ng = std::to_string(n), max = std::to_string(2 * (n - 1));
  f << "<FV_mesh_maker>\n<mesh>\n<x> min=0 max=" << max << " ng=" << ng << " </x>\n";
  if (twoD)
    f << "<y> min=0 max=1 </y>\n";
  else
    f << "<y> min=0 max=" << max << " ng=" << ng << " </y>\n";
  f << "<z> min=0 max=" << max << " ng=" << ng << " </z>\n<t> dt=0.0001 nt=100000 </t>\n"
    << "<snap> mp=0 </snap>\n</mesh>\nsrc_i x=" << n - 1 << " y=" << n - 1 << " z=" << n - 1
    << " type=iso\n<formation>\nstra den=2650 den_f=1000 G=11.25e9 phai=0.2 visc=0.001 "
       "perm=1e-9 tort=2.4 Ks=36e9 Kf=2.25e9 Kd=12e9\n</formation>\n</FV_mesh_maker>\n";
  return path;
}

double MacBenchTriads(std::vector<std::vector<double>>& u, std::vector<std::vector<double>>& w,
                      int threads, int passes = 12) {
  const long n = long(u[0].size());
  const int fields = int(u.size());
  auto t0 = std::chrono::steady_clock::now();
  for (int pass = 0; pass < passes; ++pass) {
#pragma omp parallel for num_threads(threads) schedule(static)
    for (long i = 0; i < n; ++i)
      for (int q = 0; q < fields; ++q) w[q][i] = u[q][i] + 1.0001 * w[q][i];
  }
  auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(w[0][n / 2]);
  return std::chrono::duration<double>(t1 - t0).count();
}

template <class Engine>
double MacBenchStep(Engine& e, int threads) {
  omp_set_num_threads(threads);
  auto t0 = std::chrono::steady_clock::now();
  e.AdvanceOne();
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(t1 - t0).count();
}

void BM_MacWave3DStep(benchmark::State& st) {
  const int threads = int(st.range(0)), n = 101;
  QZ_MacWave3D e;
  if (!e.ReadModel(MacBenchModel(n, false)) || !e.AllocateForRun()) {
    st.SkipWithError(e.LastError().c_str());
    return;
  }
  // A smooth pulse everywhere so that no field is zero.
  for (int f = 0; f < QZ_MacWave3D::kFields; ++f) {
    double* v = e.MutableField(f);
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
          v[(std::size_t(k) * n + j) * n + i] =
              std::exp(-((i - 50) * (i - 50) + (j - 50) * (j - 50) + (k - 50) * (k - 50)) / 400.0);
  }
  std::vector<std::vector<double>> u(13, std::vector<double>(std::size_t(n) * n * n, 1.0)),
      w(13, std::vector<double>(std::size_t(n) * n * n, 0.5));
  MacBenchStep(e, threads);
  double step = 0, floor = 0;
  for (auto _ : st) {
    const double s = MacBenchStep(e, threads);
    step += s;
    st.SetIterationTime(s);
    floor += MacBenchTriads(u, w, threads);
  }
  double one = 1e30;
  if (threads == 8)
    for (int r = 0; r < 2; ++r) one = std::min(one, MacBenchStep(e, 1));
  const double it = double(st.iterations());
  st.counters["step_ms"] = step / it * 1e3;
  st.counters["floor_12_triads_ms"] = floor / it * 1e3;
  st.counters["step_over_floor"] = step / floor;
  if (threads == 8) st.counters["speedup_1_to_8"] = one / (step / it);
  std::printf(
      "3-D wave step %d^3 on %d threads: %.1f ms; 12 triads over 26 arrays %.1f ms; "
      "ratio %.2f%s\n",
      n, threads, step / it * 1e3, floor / it * 1e3, step / floor,
      threads == 8 ? (", speed-up from 1 thread " + std::to_string(one / (step / it))).c_str()
                   : "");
}
BENCHMARK(BM_MacWave3DStep)
    ->Arg(1)
    ->Arg(8)
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

void BM_MacWave2DStep(benchmark::State& st) {
  const int threads = int(st.range(0)), n = 1001;
  QZ_MacWave2D e;
  if (!e.ReadModel(MacBenchModel(n, true)) || !e.AllocateForRun()) {
    st.SkipWithError(e.LastError().c_str());
    return;
  }
  for (int f = 0; f < QZ_MacWave2D::kFields; ++f) {
    double* v = e.MutableField(f);
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i)
        v[std::size_t(k) * n + i] =
            std::exp(-((i - 500) * (i - 500) + (k - 500) * (k - 500)) / 4e4);
  }
  // The floor: eight half-sweeps (predictor and corrector along z, x, z,
  // x), each reading the eight current or intermediate fields and writing
  // eight: eight triad passes over the 16 field arrays, in the same run.
  std::vector<std::vector<double>> u(8, std::vector<double>(std::size_t(n) * n, 1.0)),
      w(8, std::vector<double>(std::size_t(n) * n, 0.5));
  MacBenchStep(e, threads);
  double step = 0, floor = 0;
  for (auto _ : st) {
    const double s = MacBenchStep(e, threads);
    step += s;
    st.SetIterationTime(s);
    floor += MacBenchTriads(u, w, threads, 8);
  }
  const double it = double(st.iterations());
  st.counters["step_ms"] = step / it * 1e3;
  st.counters["floor_8_triads_ms"] = floor / it * 1e3;
  st.counters["step_over_floor"] = step / floor;
  std::printf("2-D wave step %d^2 on %d threads: %.1f ms; 8 triads over 16 arrays %.1f ms; "
              "ratio %.2f\n",
              n, threads, step / it * 1e3, floor / it * 1e3, step / floor);
}
BENCHMARK(BM_MacWave2DStep)
    ->Arg(1)
    ->Arg(8)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
