// Preparing the 3-D surface of a 1024 x 1024 elevation model (positions,
// normals, shaded palette colours), beside the machine's limit in the same
// run: a plain loop that writes the same nine floats per node from the grid
// (scaled positions, a fixed normal and colour), that is the memory traffic
// alone.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <cmath>
#include <memory>
#include <vector>

#include "app/QZ_DemLayer.h"
#include "core/Palette.h"
#include "maplayers/Dem.h"

namespace {

constexpr int kSide = 1024;

std::shared_ptr<QZ_Dem> Model() {
  static std::shared_ptr<QZ_Dem> dem = [] {
    auto d = std::make_shared<QZ_Dem>();
    QZ_LemHeader h = QZ_ZeroLemHeader();
    h.nx = kSide;
    h.ny = kSide;
    h.x0 = 0;
    h.x1 = kSide;
    h.y0 = 0;
    h.y1 = kSide;
    d->Create(h);
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i)
        d->GetGrid()[j][i] = float(500 * std::sin(i * 0.01) * std::cos(j * 0.013));
    d->header.vmin = -500;
    d->header.vmax = 500;
    return d;
  }();
  return dem;
}

void BM_PrepareTerrain(benchmark::State& state) {
  std::shared_ptr<QZ_Dem> dem = Model();
  std::vector<float> v(9 * std::size_t(kSide) * kSide);
  QElapsedTimer t;
  const int runs = 5;
  t.start();
  for (int r = 0; r < runs; ++r) {
    float** g = dem->GetGrid();
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        float* p = &v[9 * (std::size_t(j) * kSide + i)];
        p[0] = (i + 0.5f) * 0.01f;
        p[1] = (j + 0.5f) * 0.01f;
        p[2] = g[j][i] * 0.01f;
        p[3] = 0;
        p[4] = 0;
        p[5] = 1;
        p[6] = p[7] = p[8] = 0.5f;
      }
    benchmark::DoNotOptimize(v.data());
  }
  const double peer = t.nsecsElapsed() / 1e6 / runs;
  QZ_DemLayer record(dem);
  QZ_Pal1C pal;
  pal.Set(-500, 500, 240, 40, 3);
  const double zero[3] = {0, 0, 0};
  // A first pass outside the timing: the arrays exist from then on, as they
  // do for a view that re-prepares its terrains.
  record.Prepare(0.01f, 0.01f, zero, QZ_Vector3D(135.0, 60.0), 1, &pal);
  t.restart();
  for (auto _ : state) {
    record.Prepare(0.01f, 0.01f, zero, QZ_Vector3D(135.0, 60.0), int(state.range(0)), &pal);
    benchmark::DoNotOptimize(record.vertices.data());
  }
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["plain_write_ms"] = peer;
  state.counters["ratio_to_plain"] = ours / peer;
}
BENCHMARK(BM_PrepareTerrain)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
