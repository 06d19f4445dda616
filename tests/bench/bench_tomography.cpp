// Grid-search ray tracing of a 64 x 64 cross-hole survey through about 5 000
// cells with 20 points per mesh line: serially and on 8 threads (one source
// per thread at a time), beside Boost.Graph's dijkstra_shortest_paths on the
// same graph (the peer: per source), and the model update of those rays.
// Goals: the trace under 1.5 s on 8 threads, a source within 1.5x of Boost,
// the update under 50 ms.
#include <benchmark/benchmark.h>

#ifndef LV_NO_BOOST_GRAPH
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#endif

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "tomography/TomoRay.h"
#include "tomography/TomoMesh.h"

namespace {

struct Survey {
  QZ_Mesh2DSeis mesh;
  LObsData obs;
  Survey() {
    mesh.GenerateRegular(-25, -60, 25, 60, 36, 71);
    mesh.InitValues(3.0f, 0, 0);
    mesh.SetCheckerboard(1, 2, 5, 3.0, 0.15);
    std::vector<LObsPoint> s, r;
    for (int i = 0; i < 64; ++i) {
      const float y = -58.0f + 116.0f * float(i) / 63.0f;
      s.push_back({-24.9f, y, -1});
      r.push_back({24.9f, y, -1});
    }
    obs.SetStations(s, r);
    obs.LocateInMesh(mesh);
  }
};

Survey& TheSurvey() {
  static Survey s;
  return s;
}

QZ_RayGrid& Tracer(int threads) {
  static std::unique_ptr<QZ_RayGrid> g[2];
  const int k = threads == 1 ? 0 : 1;
  if (!g[k]) {
    g[k] = std::make_unique<QZ_RayGrid>();
    g[k]->Init(&TheSurvey().mesh, &TheSurvey().obs, 20);
    g[k]->SetThreads(threads);
  }
  return *g[k];
}

void BM_TraceSerial(benchmark::State& state) {
  QZ_RayGrid& g = Tracer(1);
  for (auto _ : state) g.Trace(nullptr, 0, nullptr);
  state.counters["points"] = g.PointCount();
  state.counters["cells"] = TheSurvey().mesh.triangleCount;
}
BENCHMARK(BM_TraceSerial)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Trace8Threads(benchmark::State& state) {
  QZ_RayGrid& g = Tracer(8);
  for (auto _ : state) g.Trace(nullptr, 0, nullptr);
  Tracer(1).Trace(nullptr, 0, nullptr);
  state.counters["equal_to_serial"] = g.TravelTimes().v == Tracer(1).TravelTimes().v ? 1 : 0;
}
BENCHMARK(BM_Trace8Threads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

#ifndef LV_NO_BOOST_GRAPH
// The same graph for Boost: every pair of points of a cell joined both ways
// (cost = distance x slowness, no cracks here); edges into the receivers only.
struct BoostGraph {
  using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property,
                                                   boost::property<boost::edge_weight_t, double>>;
  std::unique_ptr<Graph> g;
  BoostGraph() {
    const Survey& s = TheSurvey();
    const QZ_RayGrid& t = Tracer(1);
    const int S = s.obs.nSources, R = s.obs.nReceivers, L = t.LineNodes();
    const int firstNode = S + R, firstLine = t.FirstLinePoint();
    std::vector<std::pair<int, int>> edges;
    std::vector<double> w;
    auto cost = [&](int a, int b, int c) {
      const double dx = double(t.PointX(b)) - t.PointX(a), dy = double(t.PointY(b)) - t.PointY(a);
      return std::sqrt(dx * dx + dy * dy) / s.mesh.cellValues->V[std::size_t(c)];
    };
    std::vector<int> pts;
    for (int c = 0; c < s.mesh.triangleCount; ++c) {
      const QZ_MeshTriangle& tr = s.mesh.triangles[std::size_t(c)];
      pts.clear();
      for (int j = 0; j < 3; ++j) pts.push_back(firstNode + tr.nodes[j]);
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < L; ++k) pts.push_back(firstLine + tr.lines[j] * L + k);
      for (std::size_t a = 0; a < pts.size(); ++a)
        for (std::size_t b = 0; b < pts.size(); ++b)
          if (a != b) edges.push_back({pts[a], pts[b]}), w.push_back(cost(pts[a], pts[b], c));
      for (int i = 0; i < S; ++i)
        if (s.obs.sources[std::size_t(i)].cell == c)
          for (int p : pts) edges.push_back({i, p}), w.push_back(cost(i, p, c));
      for (int i = 0; i < R; ++i)
        if (s.obs.receivers[std::size_t(i)].cell == c)
          for (int p : pts) edges.push_back({p, S + i}), w.push_back(cost(p, S + i, c));
    }
    g = std::make_unique<Graph>(boost::edges_are_unsorted_multi_pass, edges.begin(), edges.end(),
                                w.begin(), std::size_t(t.PointCount()));
  }
};

void BM_BoostDijkstraOneSource(benchmark::State& state) {
  static BoostGraph bg;
  const QZ_RayGrid& t = Tracer(1);
  std::vector<double> dist(std::size_t(t.PointCount()));
  for (auto _ : state) {
    boost::dijkstra_shortest_paths(*bg.g, 0,
                                   boost::distance_map(boost::make_iterator_property_map(
                                       dist.begin(), get(boost::vertex_index, *bg.g))));
    benchmark::DoNotOptimize(dist.data());
  }
  // Receiver times against ours.
  const int S = TheSurvey().obs.nSources;
  double worst = 0;
  for (int r = 0; r < TheSurvey().obs.nReceivers; ++r)
    worst = std::max(worst, std::fabs(dist[std::size_t(S + r)] - t.TravelTimes()[0][r]) /
                                dist[std::size_t(S + r)]);
  state.counters["max_rel_diff_to_ours"] = worst;
  state.counters["edges"] = double(num_edges(*bg.g));
}
BENCHMARK(BM_BoostDijkstraOneSource)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

void BM_OursOneSource(benchmark::State& state) {
  QZ_RayGrid& g = Tracer(1);
  const int one = 0;
  for (auto _ : state) g.Trace(&one, 1, nullptr);
  g.Trace(nullptr, 0, nullptr);
}
BENCHMARK(BM_OursOneSource)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UpdateOfTheRays(benchmark::State& state) {
  QZ_RayGrid& g = Tracer(1);
  Survey& s = TheSurvey();
  static bool traced = false;
  if (!traced) g.Trace(nullptr, 0, nullptr), traced = true;
  TomoGrid observed = g.TravelTimes(), weights = g.TravelTimes();
  for (double& o : observed.v) o *= 1.01;
  for (double& w : weights.v) w = 1;
  TomoParams p;
  p.observed = &observed, p.weights = &weights, p.computed = &g.TravelTimes();
  std::vector<double> v = s.mesh.cellValues->V;
  p.values = v.data(), p.aniso = s.mesh.cellValues->dV.data();
  p.direction = s.mesh.cellValues->Dir.data(), p.fuzzy = s.mesh.cellValues->Fuzzy.data();
  double m = 0;
  for (auto _ : state) g.Update(p, &m);
  std::size_t segments = 0;
  for (const QZ_Ray& r : g.Rays()) segments += r.segments.size();
  state.counters["segments"] = double(segments);
}
BENCHMARK(BM_UpdateOfTheRays)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  struct Reporter : benchmark::ConsoleReporter {
    double serial = 0, threads = 0, boost = 0, ours = 0, update = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const Run& r : runs) {
        const double ms = r.GetAdjustedRealTime();
        const std::string n = r.benchmark_name();
        if (n.find("TraceSerial") != std::string::npos) serial = ms;
        if (n.find("Trace8") != std::string::npos) threads = ms;
        if (n.find("Boost") != std::string::npos) boost = ms;
        if (n.find("OursOne") != std::string::npos) ours = ms;
        if (n.find("Update") != std::string::npos) update = ms;
      }
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf(
      "\n64 x 64 trace: serial %.0f ms, 8 threads %.0f ms (goal < 1500 ms), speed-up %.2f\n",
      reporter.serial, reporter.threads,
      reporter.threads > 0 ? reporter.serial / reporter.threads : 0);
  std::printf(
      "one source: ours %.1f ms, Boost dijkstra %.1f ms, ratio ours/Boost %.2f (goal <= 1.5)\n",
      reporter.ours, reporter.boost, reporter.boost > 0 ? reporter.ours / reporter.boost : 0);
  std::printf("update of the rays: %.2f ms (goal < 50 ms)\n", reporter.update);
  return 0;
}
