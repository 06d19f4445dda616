// Density map kernel: the kernel sums of 5000 drawn points on 2000 lattice
// nodes (QZ_GmapPs::AccumulateDensity, first pass) against a bare loop over
// the same node/point pairs with the same exp(-d/L) terms, on the same OpenMP
// threads (the nodes dealt out among them, as the kernel deals them). Each
// iteration runs ours, then the peer; "ratio" is peer time / our time (1: the
// peer's speed).
// Also the triangulation of 2000 and 8000 scattered points.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapTriMesh.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_AccumulateDensity(benchmark::State& state) {
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, 0, 0);
  QZ_GmapPs ps("", "b");
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 5000; ++i) {
    double xy[2];
    proj.ToMapXYOffset(134 + 2 * u(gen), 34 + 2 * u(gen), xy);
    QZ_TimedPoint t;
    t.x = xy[0], t.y = xy[1], t.m = 3;
    ps.drawn.push_back(t);
  }
  QZ_GmapTriMesh mesh("");
  const float box[4] = {134, 136, 34, 36};
  QZ_GmapTriMesh::AddLatticeNodes(mesh.GetPointList(), box, 48, 0, 0);
  mesh.latticeStep = 4000;
  const std::size_t nodes = mesh.GetPointList().size();
  std::vector<double> nx(nodes), ny(nodes), out(nodes);
  for (std::size_t k = 0; k < nodes; ++k) {
    double xy[2];
    proj.ToMapXYOffsetF(float(mesh.GetPointList()[k].x), float(mesh.GetPointList()[k].y), xy);
    nx[k] = xy[0], ny[k] = xy[1];
  }
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ps.AccumulateDensity(mesh, &proj, nullptr, 2, false);
    auto t1 = Clock::now();
    const double L = mesh.latticeStep;
#pragma omp parallel for schedule(static)
    for (std::size_t k = 0; k < nodes; ++k) {
      double s = 0;
      for (const QZ_TimedPoint& t : ps.drawn)
        s += std::exp(-std::hypot(nx[k] - t.x, ny[k] - t.y) / L);
      out[k] = s;
    }
    benchmark::DoNotOptimize(out.data());
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["nodes"] = double(nodes);
  state.counters["ours_ms"] = 1e3 * ours / double(state.iterations());
  state.counters["peer_ms"] = 1e3 * peer / double(state.iterations());
  state.counters["ratio"] = peer / ours;
  state.counters["threads"] = omp_get_max_threads();
}
BENCHMARK(BM_AccumulateDensity)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Triangulate(benchmark::State& state) {
  const int n = int(state.range(0));
  QZ_GmapTriMesh mesh("");
  std::mt19937 gen(9);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < n; ++i) {
    QZ_TriMeshPoint p;
    p.x = 134 + 2 * u(gen), p.y = 34 + 2 * u(gen);
    mesh.GetPointList().push_back(p);
  }
  mesh.SetDataBox(134, 136, 34, 36, -1, 1);
  for (auto _ : state) benchmark::DoNotOptimize(mesh.Triangulate());
  state.counters["points"] = n;
}
BENCHMARK(BM_Triangulate)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(2);

// Smooth(SP), quadratic in the points: 4000 points against a bare pair loop
// with the same weights (one division per pair) on the same OpenMP threads;
// "ratio" is peer / ours.
void BM_SmoothSpread(benchmark::State& state) {
  QZ_GmapTriMesh mesh("");
  std::mt19937 gen(13);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 4000; ++i) {
    QZ_TriMeshPoint p;
    p.x = 134 + 2 * u(gen), p.y = 34 + 2 * u(gen);
    p.values[0] = float(u(gen));
    mesh.GetPointList().push_back(p);
  }
  mesh.varCount = 1;
  const std::vector<QZ_TriMeshPoint> pts = mesh.GetPointList();
  std::vector<double> out(pts.size());
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    mesh.SmoothSpread();
    auto t1 = Clock::now();
#pragma omp parallel for schedule(static)
    for (std::size_t p = 0; p < pts.size(); ++p) {
      double sum = 0.5 * pts[p].values[0], weight = 0.5;
      for (std::size_t r = 0; r < pts.size(); ++r) {
        if (r == p) continue;
        const double dx = pts[p].x - pts[r].x, dy = pts[p].y - pts[r].y;
        const double w = 1.0 / (2500.0 * (dx * dx + dy * dy) + 0.001);
        sum += w * pts[r].values[0];
        weight += w;
      }
      out[p] = sum / weight;
    }
    benchmark::DoNotOptimize(out.data());
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ours_ms"] = 1e3 * ours / double(state.iterations());
  state.counters["peer_ms"] = 1e3 * peer / double(state.iterations());
  state.counters["ratio"] = peer / ours;
  state.counters["threads"] = omp_get_max_threads();
}
BENCHMARK(BM_SmoothSpread)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
