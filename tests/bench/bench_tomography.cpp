// Grid-search ray tracing of a 64 x 64 cross-hole survey through about 5 000
// cells with 20 points per mesh line: serially and on 8 threads (one source
// per thread at a time), beside Boost.Graph's dijkstra_shortest_paths on the
// same graph (the peer: per source), and the model update of those rays.
// Goals: the trace under 1.5 s on 8 threads, a source within 1.5x of Boost,
// the update under 50 ms.
//
// The curved-ray tracers: shooting and wavefront migration of a 64 x 64
// survey through the same mesh with node velocities v = 3 + 0.02 y (linear
// in every cell) beside the grid search on that model's cell values, each
// with its mean relative error against the closed form
// t = acosh(1 + g^2 D^2 / (2 vs vr)) / g. Goals: each within the grid
// search's time on 8 threads (equal to serial), shooting's error below the
// grid search's.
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

// Sources stand at x = -24.9 and receivers at 24.9, just inside the mesh edges at -25 and 25. The
// mesh must exist before LocateInMesh, which ties the stations to its cells; BoostGraph later
// relies on those cell numbers.
struct Survey {
  QZ_Mesh2DSeis mesh;
  LObsData obs;
  Survey() {
    mesh.GenerateRegular(-25, -60, 25, 60, 36, 71);
    mesh.InitValues(3.0f, 0, 0);
    mesh.SetCheckerboard(1, 2, 5, 3.0, 0.15);
    std::vector<LObsPoint> s, r;
    for (int i = 0; i < 64; ++i) {
      // Spreads 64 stations evenly from -58 to 58: 63 gaps of about 1.84, so i = 21 lies at
      // -19.33.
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

// Keeps two tracers, one for a single thread and one for any other count. The thread number is set
// only when a slot is first filled, so after Tracer(8) a call with 4 would still return the tracer
// with 8 threads.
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
  // A null list with count 0 traces all sources; BM_OursOneSource passes an explicit list instead.
  for (auto _ : state) g.Trace(nullptr, 0, nullptr);
  state.counters["points"] = g.PointCount();
  state.counters["cells"] = TheSurvey().mesh.triangleCount;
}
BENCHMARK(BM_TraceSerial)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Trace8Threads(benchmark::State& state) {
  QZ_RayGrid& g = Tracer(8);
  for (auto _ : state) g.Trace(nullptr, 0, nullptr);
  // The serial reference is traced after the timed loop. The comparison is exact, value by value,
  // so even a rounding difference between thread counts gives 0.
  Tracer(1).Trace(nullptr, 0, nullptr);
  state.counters["equal_to_serial"] = g.TravelTimes().v == Tracer(1).TravelTimes().v ? 1 : 0;
}
// Wall time is used because the CPU time of the calling thread does not show the work of the other
// threads.
BENCHMARK(BM_Trace8Threads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

#ifndef LV_NO_BOOST_GRAPH
// The same graph for Boost: every pair of points of a cell joined both ways
// (cost = distance x slowness, no cracks here); edges into the receivers only.
struct BoostGraph {
  using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property,
                                                   boost::property<boost::edge_weight_t, double>>;
  std::unique_ptr<Graph> g;
  // Vertices carry the tracer's own point numbers: sources first, then receivers, mesh nodes and
  // line points. With 64 sources and 64 receivers, node 10 is vertex 138. Because of this, cost
  // can ask the tracer for coordinates and the resulting distances can be compared directly.
  BoostGraph() {
    const Survey& s = TheSurvey();
    const QZ_RayGrid& t = Tracer(1);
    const int S = s.obs.nSources, R = s.obs.nReceivers, L = t.LineNodes();
    const int firstNode = S + R, firstLine = t.FirstLinePoint();
    std::vector<std::pair<int, int>> edges;
    std::vector<double> w;
    // Travel time of a straight piece within cell c: a distance of 5 at velocity 2.5 costs 2.
    auto cost = [&](int a, int b, int c) {
      const double dx = double(t.PointX(b)) - t.PointX(a), dy = double(t.PointY(b)) - t.PointY(a);
      return std::sqrt(dx * dx + dy * dy) / s.mesh.cellValues->V[std::size_t(c)];
    };
    std::vector<int> pts;
    // Points on a line shared by two cells are joined once in each cell, at that cell's velocity.
    // The parallel edges are harmless, as the shortest path takes the cheaper one.
    for (int c = 0; c < s.mesh.triangleCount; ++c) {
      const QZ_MeshTriangle& tr = s.mesh.triangles[std::size_t(c)];
      pts.clear();
      for (int j = 0; j < 3; ++j) pts.push_back(firstNode + tr.nodes[j]);
      // A cell contributes 3 + 3L points. If L is 20, that is 63 points and 63 x 62 = 3906
      // directed edges, which is where nearly all the graph's size comes from.
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < L; ++k) pts.push_back(firstLine + tr.lines[j] * L + k);
      for (std::size_t a = 0; a < pts.size(); ++a)
        for (std::size_t b = 0; b < pts.size(); ++b)
          if (a != b) edges.push_back({pts[a], pts[b]}), w.push_back(cost(pts[a], pts[b], c));
      // Sources get outgoing edges only and receivers, below, incoming ones only, so no path can
      // take a short cut through a station.
      for (int i = 0; i < S; ++i)
        if (s.obs.sources[std::size_t(i)].cell == c)
          for (int p : pts) edges.push_back({i, p}), w.push_back(cost(i, p, c));
      for (int i = 0; i < R; ++i)
        if (s.obs.receivers[std::size_t(i)].cell == c)
          for (int p : pts) edges.push_back({p, S + i}), w.push_back(cost(p, S + i, c));
    }
    // The edges are grouped by cell and not by start vertex, hence the unsorted tag. The
    // constructor walks the range more than once, which the stored vector allows. Weights are
    // matched by position, so edges and w must grow in step.
    g = std::make_unique<Graph>(boost::edges_are_unsorted_multi_pass, edges.begin(), edges.end(),
                                w.begin(), std::size_t(t.PointCount()));
  }
};

void BM_BoostDijkstraOneSource(benchmark::State& state) {
  // Static, so the costly graph is built once and outside the timed loop.
  static BoostGraph bg;
  const QZ_RayGrid& t = Tracer(1);
  std::vector<double> dist(std::size_t(t.PointCount()));
  for (auto _ : state) {
    // Starts at vertex 0, the first source, the same one BM_OursOneSource traces. The edge weights
    // are taken from the graph's own property.
    boost::dijkstra_shortest_paths(*bg.g, 0,
                                   boost::distance_map(boost::make_iterator_property_map(
                                       dist.begin(), get(boost::vertex_index, *bg.g))));
    benchmark::DoNotOptimize(dist.data());
  }
  // Receiver times against ours.
  const int S = TheSurvey().obs.nSources;
  double worst = 0;
  // Compares with the times of the last Trace on Tracer(1). In a full run the trace benchmarks
  // registered above have filled them by now.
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
  // Restores the times and rays of all sources in the shared tracer, since the single-source runs
  // must not be what later users of Tracer(1) find.
  g.Trace(nullptr, 0, nullptr);
}
BENCHMARK(BM_OursOneSource)->Unit(benchmark::kMillisecond)->Iterations(5);

// The velocity grows from 1.8 at y = -60 to 4.2 at y = 60, so it stays positive over the whole
// mesh. The stations sit exactly on the side edges, at x = -25 and 25.
struct GradientSurvey {
  static constexpr double kV0 = 3.0, kG = 0.02;
  QZ_Mesh2DSeis mesh;
  LObsData obs;
  GradientSurvey() {
    mesh.GenerateRegular(-25, -60, 25, 60, 36, 71);
    mesh.InitValues(3.0f, 0, 0);
    for (int i = 0; i < mesh.nodeCount; ++i)
      mesh.nodeValues->V[std::size_t(i)] = kV0 + kG * mesh.nodes[std::size_t(i)].y;
    // Derives the cell values from the node values, so it has to follow the loop above. Without it
    // the cells would keep the uniform 3.0 and the grid search would run on another model.
    mesh.NodesToCells();
    std::vector<LObsPoint> s, r;
    for (int i = 0; i < 64; ++i) {
      const float y = -58.0f + 116.0f * float(i) / 63.0f;
      s.push_back({-25.0f, y, -1});
      r.push_back({25.0f, y, -1});
    }
    obs.SetStations(s, r);
    obs.LocateInMesh(mesh);
  }
  // Mean relative error of the pairs with a time, and their share.
  void Errors(const TomoGrid& t, benchmark::State& state) const {
    double sum = 0;
    int n = 0;
    for (int i = 0; i < obs.nSources; ++i)
      for (int j = 0; j < obs.nReceivers; ++j) {
        // Leaves out pairs without a usable time; written as !(t > 0), the test also catches NaN.
        if (!(t[i][j] > 0) || t[i][j] >= 1e9) continue;
        const double vs = kV0 + kG * obs.sources[std::size_t(i)].y;
        const double vr = kV0 + kG * obs.receivers[std::size_t(j)].y;
        const double D = obs.PairDistance(i, j);
        // For two stations at y = 0, both velocities are 3 and D is 50, so the argument is 1 +
        // 1/18 and the time about 16.59. The straight line would take 16.67; the bent ray is
        // slightly faster.
        const double exact = std::acosh(1 + kG * kG * D * D / (2 * vs * vr)) / kG;
        sum += std::fabs(t[i][j] - exact) / exact, ++n;
      }
    // The mean is 0 when no pair was timed, so read it together with timed_share, which is then 0
    // as well.
    state.counters["mean_rel_error"] = n ? sum / n : 0;
    state.counters["timed_share"] = double(n) / (obs.nSources * obs.nReceivers);
  }
};

GradientSurvey& TheGradient() {
  static GradientSurvey s;
  return s;
}

// The statics exist once per tracer type, so each type has its own serial and threaded slot. As in
// Tracer, the first threaded call fixes the thread count.
template <class T>
T& GradientTracer(int threads) {
  static std::unique_ptr<T> g[2];
  const int k = threads == 1 ? 0 : 1;
  if (!g[k]) {
    g[k] = std::make_unique<T>();
    g[k]->Init(&TheGradient().mesh, &TheGradient().obs, 20);
    g[k]->SetThreads(threads);
  }
  return *g[k];
}

template <class T>
void BM_Gradient(benchmark::State& state) {
  const int threads = int(state.range(0));
  T& g = GradientTracer<T>(threads);
  for (auto _ : state) g.Trace(nullptr, 0, nullptr);
  TheGradient().Errors(g.TravelTimes(), state);
  // The serial reference run comes after the timed loop and is pointless when the measured tracer
  // is the serial one.
  if (threads != 1) {
    T& serial = GradientTracer<T>(1);
    serial.Trace(nullptr, 0, nullptr);
    state.counters["equal_to_serial"] = g.TravelTimes().v == serial.TravelTimes().v ? 1 : 0;
  }
  state.counters["cells"] = TheGradient().mesh.triangleCount;
}
// The reporter in main finds results by parts of these names and by the "/8" that Arg(8) adds, so
// a renamed benchmark would leave its figure at 0.
BENCHMARK_TEMPLATE(BM_Gradient, QZ_RayGrid)
    ->Name("BM_GradientGrid")
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Gradient, QZ_RayShoot)
    ->Name("BM_GradientShoot")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Gradient, QZ_RayWFmig)
    ->Name("BM_GradientWfm")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

void BM_UpdateOfTheRays(benchmark::State& state) {
  QZ_RayGrid& g = Tracer(1);
  Survey& s = TheSurvey();
  // The library may call this function several times while it settles on an iteration count; the
  // flag keeps the full trace to the first call.
  static bool traced = false;
  if (!traced) g.Trace(nullptr, 0, nullptr), traced = true;
  TomoGrid observed = g.TravelTimes(), weights = g.TravelTimes();
  // Observed times 1 % above the computed ones give the update a residual to work on. The weights
  // were copied only for their shape and are all set to 1.
  for (double& o : observed.v) o *= 1.01;
  for (double& w : weights.v) w = 1;
  TomoParams p;
  p.observed = &observed, p.weights = &weights, p.computed = &g.TravelTimes();
  // A copy, so whatever Update writes through p.values leaves the velocities of the shared mesh as
  // they are. The other three pointers refer to the mesh's own arrays.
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
  // Prints the usual table through the base class and also keeps each figure for the summary
  // below. A benchmark that was filtered out, or built without Boost, leaves its field at 0, which
  // is why the ratios test their divisor.
  struct Reporter : benchmark::ConsoleReporter {
    double serial = 0, threads = 0, boost = 0, ours = 0, update = 0;
    double grid = 0, shoot = 0, wfm = 0, shoot1 = 0, wfm1 = 0;
    double gridErr = 0, shootErr = 0, wfmErr = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const Run& r : runs) {
        // Time per iteration in the benchmark's own unit. It is milliseconds only because every
        // registration above asks for kMillisecond.
        const double ms = r.GetAdjustedRealTime();
        const std::string n = r.benchmark_name();
        if (n.find("TraceSerial") != std::string::npos) serial = ms;
        if (n.find("Trace8") != std::string::npos) threads = ms;
        if (n.find("Boost") != std::string::npos) boost = ms;
        if (n.find("OursOne") != std::string::npos) ours = ms;
        if (n.find("Update") != std::string::npos) update = ms;
        auto err = [&] {
          const auto it = r.counters.find("mean_rel_error");
          return it == r.counters.end() ? 0.0 : double(it->second);
        };
        // Separates the runs with 8 threads from the serial ones. The error field is shared by
        // both, and the run with 8 threads, registered last, sets its final value.
        const bool eight = n.find("/8") != std::string::npos;
        if (n.find("GradientGrid") != std::string::npos) grid = ms, gridErr = err();
        if (n.find("GradientShoot") != std::string::npos)
          (eight ? shoot : shoot1) = ms, shootErr = err();
        if (n.find("GradientWfm") != std::string::npos) (eight ? wfm : wfm1) = ms, wfmErr = err();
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
  const double rays = 64.0 * 64.0;
  std::printf("\ngradient model, 64 x 64 pairs on 8 threads (goal: each <= grid search):\n");
  // Milliseconds times 1e3 over 4096 rays gives microseconds per ray: 409.6 ms is 100 us.
  std::printf("  grid search %.0f ms (%.1f us per ray), mean error %.2e\n", reporter.grid,
              1e3 * reporter.grid / rays, reporter.gridErr);
  std::printf("  shooting    %.0f ms (%.1f us per ray; serial %.0f ms), mean error %.2e%s\n",
              reporter.shoot, 1e3 * reporter.shoot / rays, reporter.shoot1, reporter.shootErr,
              reporter.shootErr < reporter.gridErr ? " (below the grid search's)" : "");
  std::printf("  wavefront   %.0f ms (%.1f us per ray; serial %.0f ms), mean error %.2e\n",
              reporter.wfm, 1e3 * reporter.wfm / rays, reporter.wfm1, reporter.wfmErr);
  std::printf("  ratios to the grid search: shooting %.2f, wavefront %.2f\n",
              reporter.grid > 0 ? reporter.shoot / reporter.grid : 0,
              reporter.grid > 0 ? reporter.wfm / reporter.grid : 0);
  return 0;
}
