// Two-dimensional mesh: interpolating node values onto the background grid
// (triangles walked over the grid points of their boxes) against the plain
// search that asks every triangle for every grid point, on the same mesh.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "maplayers/Mesh2D.h"

namespace {

struct Fixture {
  QZ_Mesh2D mesh;
  std::vector<double> values;
  QZ_Var1D var;
  double** grid = nullptr;
  Fixture() {
    mesh.GenerateRegular(0, 0, 1000, 1000, 22, 0);  // about 550 nodes, 1000 triangles
    values.resize(static_cast<std::size_t>(mesh.nodeCount));
    for (int i = 0; i < mesh.nodeCount; ++i) values[i] = mesh.nodes[i].x - 0.5 * mesh.nodes[i].y;
    var.SetSeries("Node v", "-", values.data(), nullptr, mesh.nodeCount, 0, 0, 0);
    grid = QZ_Math::Alloc2DDouble(mesh.nx, mesh.ny);
  }
  ~Fixture() { QZ_Math::Free2D(grid); }
};

Fixture& F() {
  static Fixture f;
  return f;
}

void BM_InterpolateToGrid(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    f.mesh.InterpolateToGrid(&f.var, f.grid, f.mesh.nx, f.mesh.ny, nullptr, nullptr, 0);
    benchmark::DoNotOptimize(f.grid[0][0]);
  }
  state.SetItemsProcessed(state.iterations() * f.mesh.nx * f.mesh.ny);
}

// The yardstick: the first triangle holding each grid point, found by search.
void BM_PlainTriangleSearch(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    long found = 0;
    for (int i = 0; i < f.mesh.nx; ++i)
      for (int j = 0; j < f.mesh.ny; ++j)
        found += f.mesh.TriangleAtPoint(float(f.mesh.xAxis[i]), float(f.mesh.yAxis[j]));
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * f.mesh.nx * f.mesh.ny);
}

}  // namespace

BENCHMARK(BM_InterpolateToGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTriangleSearch)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
