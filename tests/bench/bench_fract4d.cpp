// The space-time correlation of 6 000 events: the pair table (SetData, 36 M
// floats) beside the machine's bandwidth for writing the same bytes
// ("x_fill": the table's time over a parallel fill of that many floats),
// and the counting (Compute, with both magnitude filters on) beside a bare
// pair loop that bins the distance of every pair on the fly into one
// histogram ("x_pairs": the counting's time over the loop's). Both run on
// the same OpenMP threads in the same run; the figures of a loaded machine
// move with its load.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "seismicity/Fract4D.h"

namespace {
constexpr int kEvents = 6000;

struct BenchFract4DEvents {
  std::vector<double> t, x, y, z, m;
  BenchFract4DEvents() {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0, 1);
    double time = 0;
    for (int i = 0; i < kEvents; ++i) {
      time += 0.02 * u(rng);
      t.push_back(time);
      x.push_back(50 * u(rng));
      y.push_back(50 * u(rng));
      z.push_back(-15 * u(rng));
      m.push_back(2 + 3 * u(rng));
    }
  }
};
const BenchFract4DEvents& Events() {
  static const BenchFract4DEvents e;
  return e;
}

double Seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// Writing n * n floats from every thread: the bandwidth bound of the table.
double FillSeconds(std::vector<float>& block) {
  const auto start = std::chrono::steady_clock::now();
  const std::int64_t n = std::int64_t(block.size());
  float* p = block.data();
#pragma omp parallel for schedule(static)
  for (std::int64_t k = 0; k < n; ++k) p[k] = float(k & 7);
  benchmark::DoNotOptimize(p[n / 2]);
  return Seconds(start);
}

// Every pair's distance binned on the fly (no table, no filters).
double PairLoopSeconds(const BenchFract4DEvents& e, float dr, int bins) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<long long> total(std::size_t(bins), 0);
  const int n = kEvents;
#pragma omp parallel
  {
    std::vector<long long> h(std::size_t(bins), 0);
#pragma omp for schedule(dynamic, 16) nowait
    for (int i = 1; i < n; ++i)
      for (int c = 0; c < i; ++c) {
        const double dx = e.x[c] - e.x[i], dy = e.y[c] - e.y[i], dz = e.z[c] - e.z[i];
        const int b = int(float(std::sqrt(dx * dx + dy * dy + dz * dz)) / dr);
        if (b < bins) ++h[std::size_t(b)];
      }
#pragma omp critical(bench_fract4d)
    for (int b = 0; b < bins; ++b) total[std::size_t(b)] += h[std::size_t(b)];
  }
  benchmark::DoNotOptimize(total.data());
  return Seconds(start);
}

void BM_Fract4DPairTable(benchmark::State& st) {
  omp_set_num_threads(st.range(0) > 0 ? int(st.range(0)) : omp_get_num_procs());
  const BenchFract4DEvents& e = Events();
  QZ_Fract_4D f;
  std::vector<float> block(std::size_t(kEvents) * kEvents);
  double table = 0, fill = 0;
  for (auto _ : st) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(
        f.SetData(kEvents, e.t.data(), e.m.data(), e.x.data(), e.y.data(), e.z.data()));
    table += Seconds(start);
    st.PauseTiming();
    fill += FillSeconds(block);
    st.ResumeTiming();
  }
  st.counters["threads"] = omp_get_max_threads();
  st.counters["x_fill"] = table / fill;
}
BENCHMARK(BM_Fract4DPairTable)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Fract4DCount(benchmark::State& st) {
  omp_set_num_threads(st.range(0) > 0 ? int(st.range(0)) : omp_get_num_procs());
  const BenchFract4DEvents& e = Events();
  QZ_Fract_4D f(kEvents, e.t.data(), e.m.data(), e.x.data(), e.y.data(), e.z.data());
  f.mainSign = 1, f.mainMag = 3.0f, f.otherSign = -1, f.otherMag = 4.5f;
  double count = 0, bare = 0;
  for (auto _ : st) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(f.Compute());
    count += Seconds(start);
    st.PauseTiming();
    bare += PairLoopSeconds(e, f.rMax / float(f.nR), f.nR);
    st.ResumeTiming();
  }
  st.counters["threads"] = omp_get_max_threads();
  st.counters["x_pairs"] = count / bare;
}
BENCHMARK(BM_Fract4DCount)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace

BENCHMARK_MAIN();
