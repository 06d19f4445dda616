// Delaunay triangulation of 100 000 scattered (InSAR-like) points by the
// triangle-mesh layers, beside qdelaunay (Debian's qhull-bin) on the same
// points in the same run; "qhull_over_ours" > 0.5 means at most twice
// qhull's time. The GPS covariance of 5 000 stations on all cores.
#include <benchmark/benchmark.h>

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/MultiVar.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapGPS.h"
#include "maplayers/GmapTriMesh.h"

namespace {

using Clock = std::chrono::steady_clock;

// The fixed seed yields the same cloud on every call, with x in 138 to 140 and y in 35 to 37.
std::vector<std::pair<double, double>> Points(int n) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<std::pair<double, double>> p;
  for (int i = 0; i < n; ++i) p.emplace_back(138 + 2 * u(rng), 35 + 2 * u(rng));
  return p;
}

// Builds a new geometry each call, so no earlier triangulation is reused. Filling the vertices is
// untimed; only Triangulate is measured.
double OursSeconds(const std::vector<std::pair<double, double>>& pts, std::size_t* triangles) {
  QZ_Geometry g;
  for (const auto& [x, y] : pts) {
    QZ_GeoVertex v;
    v.x = x, v.y = y;
    g.vertices.push_back(v);
  }
  const auto t0 = Clock::now();
  g.Triangulate();
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  *triangles = g.triangles.size();
  return s;
}

// qdelaunay with the points on its input and the triangles on its output;
// negative when it is not installed.
double QhullSeconds(const std::string& input) {
  const QString exe = QStandardPaths::findExecutable(QStringLiteral("qdelaunay"));
  if (exe.isEmpty()) return -1;
  QProcess q;
  // The clock covers process start, piping the text in, the computation and the wait for exit, but
  // not the search for the executable.
  const auto t0 = Clock::now();
  q.start(exe, {QStringLiteral("Qt"), QStringLiteral("i")});
  if (!q.waitForStarted(10000)) return -1;
  q.write(input.data(), qint64(input.size()));
  // Signals end of input once the buffered points have been written.
  q.closeWriteChannel();
  // A failed start or a run beyond 60 seconds also returns -1, like a missing program.
  if (!q.waitForFinished(60000)) return -1;
  (void)q.readAllStandardOutput();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_Delaunay100k(benchmark::State& state) {
  const auto pts = Points(100000);
  // Qhull's text input: the dimension, the point count, then one point per line.
  std::string input = "2\n" + std::to_string(pts.size()) + "\n";
  char line[64];
  for (const auto& [x, y] : pts) {
    std::snprintf(line, sizeof line, "%.9f %.9f\n", x, y);
    input += line;
  }
  double ours = 1e300, qhull = 1e300;
  std::size_t tris = 0;
  for (auto _ : state) {
    ours = std::min(ours, OursSeconds(pts, &tris));
    // A single -1 wins the minimum and stays, so the ratio below is reported as 0. Otherwise 0.5 s
    // against 0.2 s would give 2.5.
    qhull = std::min(qhull, QhullSeconds(input));
  }
  state.counters["ours_s"] = ours;
  state.counters["qdelaunay_s"] = qhull;
  state.counters["qhull_over_ours"] = qhull > 0 ? qhull / ours : 0;
  state.counters["triangles"] = double(tris);
}
// The library's own time per iteration includes both programs and the vertex copying; the counters
// separate them.
BENCHMARK(BM_Delaunay100k)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_GpsCovariance5000(benchmark::State& state) {
  QZ_GeoProj proj(138, 36);
  proj.SetRegion(130, 146, 28, 44, 0, 0);
  QZ_GmapGPS g("", "bench");
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 5000; ++i) {
    QZ_TriMeshPoint p;
    // Stations fall in 134 to 142 by 32 to 40, well inside the projection's region set above.
    p.x = 134 + 8 * u(rng), p.y = 32 + 8 * u(rng);
    p.values[2] = float(u(rng)), p.values[3] = float(u(rng));
    p.values[4] = p.values[5] = 0.1f;
    g.GetPointList().push_back(p);
  }
  g.InitOptions();
  QZ_MultiVarObj table;
  double best = 1e300;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(g.EstimateCovariance(&proj, &table));
    // Keeps the fastest of the three iterations, which is less disturbed by other load than a
    // mean.
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  state.counters["seconds"] = best;
}
BENCHMARK(BM_GpsCovariance5000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
