// Coulomb stress grids: the fault sums of many patches over a grid of
// receivers and the stress chain at every node, serially and over OpenMP
// threads, against the bare half-space solution over the same receivers (the
// floor of the fault sums). Also the point path: one receiver, one patch.
// BM_CoulombGrid/<n>/<threads>: an n x n grid from 100 patches.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/MathUtil.h"
#include "coulomb/Coulomb.h"
#include "earth/Earth.h"
#include "faults/FaultPatch.h"

namespace {
// Times the Coulomb chain in two stages: every patch adds its field to shared n x n tables, then
// each node's strains are turned into stress. BareOkada evaluates one half-space rectangle per
// patch and receiver as the floor for the first stage. Grid holds the tables for both, and the
// benchmarks set the OpenMP thread count before any grid work starts.
constexpr double kPi = 3.141592653589793;
namespace C = QZ_FieldColumn;

// Strike grows by 3 degrees and the position by 800 and 400 per patch. Patch 99 ends at 39200 and
// 19600, still inside the grid's span of 50000 either way.
void AddPatches(QZ_Coulomb& c, int count) {
  for (int k = 0; k < count; ++k) {
    auto f = std::make_unique<QZ_FaultPatch>();
    f->SetGeometry((20 + 3 * k) * kPi / 180, 60 * kPi / 180, kPi / 2, -40000 + 800.0f * k,
                   -20000 + 400.0f * k, -6000, 4000, 3000, 1.0f);
    f->isSource = 1;
    c.AddFault(std::move(f));
  }
}

// The tables are raw allocations freed by the destructor, so pass a Grid by reference; a copy
// would free them twice. The node spacing divides by n - 1, so n must be at least 2.
struct Grid {
  int n;
  std::vector<float**> t;
  explicit Grid(int n_) : n(n_), t(C::Count) {
    for (auto& g : t) g = QZ_Math::Alloc2DFloat(n, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        t[C::X][i][j] = -50000 + 100000.0f * j / (n - 1);
        t[C::Y][i][j] = -50000 + 100000.0f * i / (n - 1);
        t[C::Z][i][j] = -7500;
      }
  }
  ~Grid() {
    for (auto& g : t) QZ_Math::Free2D(g);
  }
  void Clear() {
    // Starts at Ux to leave the receiver coordinates in place, which relies on the X, Y and Z
    // columns coming before it.
    for (int k = C::Ux; k < C::Count; ++k)
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) t[k][i][j] = 0;
  }
};

double CoulombGrid(QZ_Coulomb& c, Grid& g) {
  // Without this, sums from an earlier iteration would carry over into the strains read below.
  g.Clear();
  for (const auto& f : c.faults) f->FieldOnGrid(g.t.data(), g.n, g.n, c.GetEarth(), 0);
  double sum = 0;
  const int n = g.n;
#pragma omp parallel for schedule(static) reduction(+ : sum)
  // One flat index lets the threads share all nodes evenly: with n = 200, r = 405 is row 2, column
  // 5.
  for (int r = 0; r < n * n; ++r) {
    const int i = r / n, j = r % n;
    const double e[6] = {g.t[C::Exx][i][j], g.t[C::Eyy][i][j], g.t[C::Ezz][i][j],
                         g.t[C::Eyz][i][j], g.t[C::Exz][i][j], g.t[C::Exy][i][j]};
    double dsig[6], res[4];
    c.CoulombAtPoint(&c.receiver, g.t[C::X][i][j], g.t[C::Y][i][j], g.t[C::Z][i][j], e, dsig, res);
    sum += res[2];
  }
  return sum;
}

double BareOkada(const Grid& g, int patches) {
  double sum = 0;
  const int n = g.n;
  for (int k = 0; k < patches; ++k) {
#pragma omp parallel for schedule(static) reduction(+ : sum)
    for (int r = 0; r < n * n; ++r) {
      double out[12];
      // The half lengths 2000 and 1500 give the 4000 by 3000 size of the patches above. Adding k
      // shifts the receivers, so no two patches repeat the same input.
      QZ_Earth_EHS::OkadaRectangle(2.0 / 3.0, g.t[C::X][r / n][r % n] + k, g.t[C::Y][r / n][r % n],
                                   -7500, 6000, 60 * kPi / 180, 2000, 2000, 1500, 1500, 0, 1, 0,
                                   out);
      sum += out[3];
    }
  }
  return sum;
}

void BM_CoulombGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  omp_set_num_threads(static_cast<int>(state.range(1)));
  QZ_Coulomb c;
  c.backgroundModel = 1;
  AddPatches(c, 100);
  Grid g(n);
  for (auto _ : state) benchmark::DoNotOptimize(CoulombGrid(c, g));
  // Items are patch and receiver pairs, 4 million per iteration for n = 200, the same count as in
  // the bare run, so the two rates compare directly.
  state.SetItemsProcessed(state.iterations() * 100LL * n * n);
}
BENCHMARK(BM_CoulombGrid)
    ->Args({200, 1})
    ->Args({200, 8})
    ->Args({1000, 8})
    ->UseRealTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void BM_BareOkadaGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  omp_set_num_threads(static_cast<int>(state.range(1)));
  Grid g(n);
  for (auto _ : state) benchmark::DoNotOptimize(BareOkada(g, 100));
  state.SetItemsProcessed(state.iterations() * 100LL * n * n);
}
BENCHMARK(BM_BareOkadaGrid)
    ->Args({200, 1})
    ->Args({200, 8})
    ->UseRealTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void BM_CoulombAtPointPerPatch(benchmark::State& state) {
  QZ_Coulomb c;
  c.backgroundModel = 1;
  AddPatches(c, 1);
  const QZ_FaultPatch& f = *c.GetFault(0);
  double sum = 0;
  int k = 0;
  for (auto _ : state) {
    QZ_Vector3D u;
    // The strains are zeroed on every pass, so nothing from the previous receiver remains in them.
    double e[6] = {}, dsig[6], res[4];
    // The first coordinate runs from 1000 to 2023 and then wraps, so successive calls differ.
    f.FieldAtReceiver(1000.0f + (k++ & 1023), 2000, -7500, u, e, c.GetEarth(), 0);
    c.CoulombAtPoint(&c.receiver, 1000, 2000, -7500, e, dsig, res);
    sum += res[2];
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CoulombAtPointPerPatch);

}  // namespace

BENCHMARK_MAIN();
