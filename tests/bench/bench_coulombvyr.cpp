// A horizontal result grid of the Coulomb document's model (nodes laid out,
// 100 rectangular sources summed over the many-receiver half-space, every
// output variable derived, the grid kept in the result list) against the
// bare batched half-space kernel for the same sources over the same
// receivers: the machine's limit for this work. The ratio is printed.
// BM_HorizontalGrids/<n>/<threads>: an n x n grid from 100 patches.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "core/Solver.h"
#include "coulomb/CoulombVyr.h"
#include "earth/OkadaBatch.h"
#include "faults/FaultPatch.h"

namespace {
constexpr double kPi = 3.141592653589793;
std::map<std::pair<int, int>, double> gModel, gKernel;  // seconds per run

void AddPatches(QZ_CoulombVyr& c, int count) {
  for (int k = 0; k < count; ++k) {
    auto f = std::make_unique<QZ_FaultPatch>();
    f->SetGeometry((20 + 3 * k) * kPi / 180, 60 * kPi / 180, kPi / 2, -40000 + 800.0f * k,
                   -20000 + 400.0f * k, -6000, 4000, 3000, 1.0f);
    f->isSource = 1;
    c.AddFault(std::move(f));
  }
}

void BM_HorizontalGrids(benchmark::State& state) {
  const int n = int(state.range(0)), threads = int(state.range(1));
  omp_set_num_threads(threads);
  QZ_Running running;
  QZ_CoulombVyr m(nullptr, &running);
  m.QZ_Coulomb::Reset();
  m.backgroundModel = 1;
  m.receiverMode = 1;
  AddPatches(m, 100);
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    QZ_DemEx* g = m.HorizontalGrids(-50000, 50000, n, -50000, 50000, n, -7500, &m.receiver, 0, 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(g);
  }
  gModel[{n, threads}] = seconds / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * 100LL * n * n);
}

// The floor: the batched kernel for 100 sources over the same receivers
// (already in each source's frame), blocks of receivers over threads.
void BM_BatchedKernel(benchmark::State& state) {
  const int n = int(state.range(0)), threads = int(state.range(1));
  omp_set_num_threads(threads);
  const long long count = 1LL * n * n;
  std::vector<double> x(count), y(count), z(count, -7500);
  for (long long r = 0; r < count; ++r) {
    x[r] = -50000 + 100000.0 * double(r / n) / (n - 1);
    y[r] = -50000 + 100000.0 * double(r % n) / (n - 1);
  }
  constexpr int kBlock = 512;
  const long long blocks = (count + kBlock - 1) / kBlock;
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    double sum = 0;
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
        double out[12 * kBlock];
        QZ_OkadaRectangleBatch(s, m, &x[first], &y[first], &z[first], out);
        sum += out[3];
      }
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(sum);
  }
  gKernel[{n, threads}] = seconds / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * 100LL * n * n);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({500, 1})->Args({500, 8});
  b->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);
}
BENCHMARK(BM_BatchedKernel)->Apply(Sizes);
BENCHMARK(BM_HorizontalGrids)->Apply(Sizes);
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [key, model] : gModel) {
    const auto k = gKernel.find(key);
    if (k == gKernel.end()) continue;
    std::printf(
        "horizontal grid %dx%d x 100 sources, %d threads: model %.3f s, batched kernel %.3f s, "
        "ratio %.2f\n",
        key.first, key.first, key.second, model, k->second, model / k->second);
  }
  benchmark::Shutdown();
  return 0;
}
