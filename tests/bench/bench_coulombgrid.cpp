// A whole Coulomb grid through the engine (sources summed through the
// many-receiver half-space, every output variable derived at every node)
// against the batched half-space kernel alone over the same receivers and
// sources, in the same run; the ratio is printed at the end.
// BM_ComputeGrid/<n>/<threads>: an n x n grid from 100 patches.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "core/MathUtil.h"
#include "coulomb/Coulomb.h"
#include "earth/OkadaBatch.h"
#include "faults/FaultPatch.h"

namespace {
constexpr double kPi = 3.141592653589793;
namespace R = QZ_ResultColumn;
// Both maps are keyed by {n, threads}; each benchmark stores its mean wall time, and main pairs
// the two entries that share a key.
std::map<std::pair<int, int>, double> gEngine, gKernel;  // seconds per run

void AddPatches(QZ_Coulomb& c, int count) {
  for (int k = 0; k < count; ++k) {
    auto f = std::make_unique<QZ_FaultPatch>();
    // Angles go in as radians. The first runs from 20 degrees at k = 0 to 317 at k = 99, while the
    // positions step from (-40000, -20000) to (39200, 19600). The 60 degrees, 6000, 4000 and 3000
    // match the dip, depth and summed half-sizes given to the kernel below.
    f->SetGeometry((20 + 3 * k) * kPi / 180, 60 * kPi / 180, kPi / 2, -40000 + 800.0f * k,
                   -20000 + 400.0f * k, -6000, 4000, 3000, 1.0f);
    f->isSource = 1;
    c.AddFault(std::move(f));
  }
}

struct Grid {
  int n;
  std::vector<float**> t;
  explicit Grid(int n_) : n(n_), t(R::Count) {
    for (auto& g : t) g = QZ_Math::Alloc2DFloat(n, n);
  }
  ~Grid() {
    for (auto& g : t) QZ_Math::Free2D(g);
  }
  // Zeroes every column, then lays out the node coordinates, so each timed run starts from the
  // same input.
  void Reset() {
    for (int k = 0; k < R::Count; ++k)
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) t[k][i][j] = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        // The first index moves X and the second moves Y. Index 0 gives -50000 and n - 1 gives
        // 50000, so n must be at least 2; n = 300 spaces nodes about 334.4 apart.
        t[R::X][i][j] = -50000 + 100000.0f * i / (n - 1);
        t[R::Y][i][j] = -50000 + 100000.0f * j / (n - 1);
        t[R::Z][i][j] = -7500;
      }
  }
};

void BM_ComputeGrid(benchmark::State& state) {
  const int n = int(state.range(0)), threads = int(state.range(1));
  omp_set_num_threads(threads);
  QZ_Coulomb c;
  c.backgroundModel = 1;
  c.receiverMode = 1;
  AddPatches(c, 100);
  Grid g(n);
  double seconds = 0;
  for (auto _ : state) {
    // Resetting stays outside both the library's timer and the separate clock that feeds the
    // printed ratio.
    state.PauseTiming();
    g.Reset();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    c.ComputeGrid(g.t.data(), n, n, &c.receiver, 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(g.t[R::Cfs][n / 2][n / 2]);
  }
  gEngine[{n, threads}] = seconds / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * 100LL * n * n);
}

// The floor: the batched kernel for the same 100 sources over the same
// receivers (already in each source's local frame), blocks over threads.
void BM_BatchedKernel(benchmark::State& state) {
  const int n = int(state.range(0)), threads = int(state.range(1));
  omp_set_num_threads(threads);
  const long long count = 1LL * n * n;
  std::vector<double> x(count), y(count), z(count, -7500);
  // Flattens the grid in the same node order as Grid: with n = 300, r = 301 is row 1, column 1.
  for (long long r = 0; r < count; ++r) {
    x[r] = -50000 + 100000.0 * double(r / n) / (n - 1);
    y[r] = -50000 + 100000.0 * double(r % n) / (n - 1);
  }
  constexpr int kBlock = 512;
  // Rounds up so a partial last block is counted: 90000 receivers make 176 blocks, the last
  // holding 400.
  const long long blocks = (count + kBlock - 1) / kBlock;
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    double sum = 0;
    // The same source is evaluated 100 times, as only the cost matters here.
    for (int k = 0; k < 100; ++k) {
      QZ_OkadaRectangleSource s;
      s.alpha = 2.0 / 3.0;
      s.depth = 6000;
      s.dip = 60 * kPi / 180;
      s.al1 = s.al2 = 2000;
      s.aw1 = s.aw2 = 1500;
      s.disl2 = 1;
#pragma omp parallel for schedule(static) reduction(+ : sum)
      for (long long b = 0; b < blocks; ++b) {
        const long long first = b * kBlock;
        const int m = int(std::min<long long>(kBlock, count - first));
        // Declared inside the loop, so every thread writes its own 48 KiB stack buffer.
        double out[12 * kBlock];
        QZ_OkadaRectangleBatch(s, m, &x[first], &y[first], &z[first], out);
        // One value per block feeds the reduction to keep the results in use; the total has no
        // physical meaning.
        sum += out[3];
      }
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(sum);
  }
  gKernel[{n, threads}] = seconds / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * 100LL * n * n);
}

// Shared by both benchmarks so their keys match. Real time is used because the work is spread over
// OpenMP threads, which the main thread's CPU time would not reflect.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({300, 1})->Args({300, 2})->Args({300, 8})->Args({1000, 2})->Args({1000, 8});
  b->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);
}
BENCHMARK(BM_BatchedKernel)->Apply(Sizes);
BENCHMARK(BM_ComputeGrid)->Apply(Sizes);
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [key, engine] : gEngine) {
    const auto k = gKernel.find(key);
    // A benchmark filter can leave one side without a run, and then there is no ratio to print.
    if (k == gKernel.end()) continue;
    std::printf(
        "grid %dx%d x 100 sources, %d threads: engine %.3f s, batched kernel %.3f s, "
        "ratio %.2f\n",
        key.first, key.first, key.second, engine, k->second, engine / k->second);
  }
  for (const auto& [key, engine] : gEngine)
    if (key.second == 8) {
      // Speed-up needs a one-thread run of the same size: 300 has one, 1000 does not and prints
      // nothing.
      const auto s = gEngine.find({key.first, 1});
      if (s != gEngine.end())
        std::printf("grid %dx%d: serial / 8 threads = %.2f\n", key.first, key.first,
                    s->second / engine);
    }
  benchmark::Shutdown();
  return 0;
}
