// A catalogue of one million events: building the point series, the moving
// window statistics and the likelihood b-value, each beside a plain loop
// over the same numbers; and the space-time pane's redraw beside a bare
// QPainter drawPoints of every event into an image of the same size. Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "seismicity/Fract.h"
#include "seismicity/MFdist.h"
#include "seismicity/SLCluster.h"
#include "seismicity/PSdata.h"
#include "seismicity/PointStats.h"
#include "app/SpaceTimeView.h"

namespace {
constexpr int kEvents = 1000000;

void EnsureApp() {
  static int argc = 1;
  static char name[] = "bench_seismicity_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
}

const std::vector<QZ_PsEvent>& Events() {
  static std::vector<QZ_PsEvent> ev = [] {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<QZ_PsEvent> e(kEvents);
    for (int i = 0; i < kEvents; ++i) {
      e[i].time = float(i * 0.01);
      e[i].x = 200 * u(rng);
      e[i].y = 200 * u(rng);
      e[i].z = -30 * u(rng);
      e[i].magnitude = float(std::round((1.95 - std::log10(1 - u(rng))) * 10) / 10);
    }
    return e;
  }();
  return ev;
}

QZ_PSdata& Series() {
  static QZ_PSdata s;
  static bool made = false;
  if (!made) {
    s.LoadEvents(Events(), 2450000, 0, "bench", "km", "day");
    s.GetMFdist()->Mc = 2.0f;
    made = true;
  }
  return s;
}

template <class F>
double MeanMs(F f, int runs) {
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < runs; ++i) f();
  return t.nsecsElapsed() / 1e6 / runs;
}

void BM_LoadEvents(benchmark::State& state) {
  const auto& ev = Events();
  // Peer: seven fresh columns of the events' numbers (allocation included,
  // as the series allocates its columns at every load).
  const double peer = MeanMs(
      [&] {
        std::vector<std::vector<double>> cols(7);
        for (auto& c : cols) c.resize(ev.size());
        for (size_t i = 0; i < ev.size(); ++i) {
          cols[0][i] = ev[i].time, cols[1][i] = ev[i].x, cols[2][i] = ev[i].y;
          cols[3][i] = ev[i].z, cols[4][i] = ev[i].magnitude, cols[5][i] = ev[i].probability;
          cols[6][i] = double(i + 1);
        }
        benchmark::DoNotOptimize(cols[6].data());
      },
      5);
  QElapsedTimer t;
  t.start();
  for (auto _ : state) {
    QZ_PSdata s;
    benchmark::DoNotOptimize(s.LoadEvents(ev, 2450000, 0, "bench", "km", "day"));
  }
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["fresh_columns_ms"] = peer;
  state.counters["ratio_to_loop"] = ours / peer;
}
BENCHMARK(BM_LoadEvents)->Unit(benchmark::kMillisecond);

void BM_MovingWindows(benchmark::State& state) {
  QZ_PSdata& s = Series();
  const double* m = s.GetColumn(4);
  const int n = s.GetRowCount();
  // Peer: one pass of sums over every window's events (same count of reads).
  const double peer = MeanMs(
      [&] {
        double acc = 0;
        for (int w = 0; w + 1000 <= n; w += 1000)
          for (int i = w; i < w + 1000; ++i) acc += m[i] + std::pow(10.0, 1.5 * m[i]);
        benchmark::DoNotOptimize(acc);
      },
      3);
  QElapsedTimer t;
  t.start();
  for (auto _ : state) benchmark::DoNotOptimize(s.MovingWindows(1000, 1000));
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["windows"] = double(s.Windows().size());
  state.counters["sum_loop_ms"] = peer;
  state.counters["ratio_to_loop"] = ours / peer;
}
BENCHMARK(BM_MovingWindows)->Unit(benchmark::kMillisecond);

void BM_BValue(benchmark::State& state) {
  QZ_PSdata& s = Series();
  const double* m = s.GetColumn(4);
  const int n = s.GetRowCount();
  const double peer = MeanMs(
      [&] {
        double acc = 0;
        for (int i = 0; i < n; ++i) acc += m[i];
        benchmark::DoNotOptimize(acc);
      },
      10);
  QElapsedTimer t;
  t.start();
  for (auto _ : state) benchmark::DoNotOptimize(QZ_MFdist::MaxLikelihoodB(m, n, 2.0, 0.1).b);
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["sum_loop_ms"] = peer;
  state.counters["ratio_to_loop"] = ours / peer;
}
BENCHMARK(BM_BValue)->Unit(benchmark::kMillisecond);

void BM_SpaceTimeRedraw(benchmark::State& state) {
  EnsureApp();
  QZ_PSdata& s = Series();
  const QSize size(1200, 800);
  QImage img(size, QImage::Format_RGB32);
  std::vector<QPointF> raw(s.GetRowCount());
  const double* t0 = s.GetColumn(0);
  const double* x = s.GetColumn(1);
  for (int i = 0; i < s.GetRowCount(); ++i)
    raw[i] = QPointF(t0[i] / s.axisMax[0] * 1100 + 70, 780 - x[i] / s.axisMax[1] * 750);
  const double peer = MeanMs(
      [&] {
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawPoints(raw.data(), int(raw.size()));
      },
      3);
  QElapsedTimer t;
  t.start();
  for (auto _ : state) {
    QPainter p(&img);
    benchmark::DoNotOptimize(QZ_DrawPlot(p, s, kPlotSpaceTime, QRectF(0, 0, 1200, 800)));
  }
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["bare_points_ms"] = peer;
  state.counters["ratio_to_bare"] = ours / peer;
  state.counters["under_300ms"] = ours < 300 ? 1 : 0;
}
BENCHMARK(BM_SpaceTimeRedraw)->Unit(benchmark::kMillisecond);

// The H-V density map of a million events (100 x 100 cells, palette image)
// and the weighted H-distribution beside one plain pass over the two
// columns binning into a grid (the least work of any such map).
void BM_DensityRedraw(benchmark::State& state) {
  EnsureApp();
  QZ_PSdata& s = Series();
  s.hColumn = 1;
  s.vColumn = 2;
  s.options.gridsH = s.options.gridsV = 100;
  s.options.imageOptions = 1;
  const double* x = s.GetColumn(1);
  const double* y = s.GetColumn(2);
  const int n = s.GetRowCount();
  const double x0 = s.axisMin[1], dx = (s.axisMax[1] - x0) / 100;
  const double y0 = s.axisMin[2], dy = (s.axisMax[2] - y0) / 100;
  const double peer = MeanMs(
      [&] {
        std::vector<double> g(10000, 0.0);
        for (int i = 0; i < n; ++i) {
          const int a = std::min(99, int((x[i] - x0) / dx)),
                    b = std::min(99, int((y[i] - y0) / dy));
          g[a * 100 + b] += 1;
        }
        benchmark::DoNotOptimize(g.data());
      },
      5);
  QImage img(1200, 800, QImage::Format_RGB32);
  QElapsedTimer t;
  t.start();
  for (auto _ : state) {
    QPainter p(&img);
    benchmark::DoNotOptimize(QZ_DrawPlot(p, s, kPlotDensityMap2, QRectF(0, 0, 1200, 800)));
  }
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  QElapsedTimer th;
  th.start();
  {
    QPainter p(&img);
    QZ_DrawPlot(p, s, kPlotWeightedHistogram, QRectF(0, 0, 1200, 800));
  }
  state.counters["histogram_ms"] = th.nsecsElapsed() / 1e6;
  state.counters["grid_loop_ms"] = peer;
  state.counters["ratio_to_loop"] = ours / peer;
  state.counters["under_300ms"] = ours < 300 ? 1 : 0;
  s.hColumn = 0;
  s.vColumn = 1;
}
BENCHMARK(BM_DensityRedraw)->Unit(benchmark::kMillisecond);

// The magnitude-frequency bins and both fits of a million magnitudes beside
// a plain sum over them.
void BM_MFCompute(benchmark::State& state) {
  QZ_PSdata& s = Series();
  const double* m = s.GetColumn(4);
  const int n = s.GetRowCount();
  const double peer = MeanMs(
      [&] {
        double acc = 0;
        for (int i = 0; i < n; ++i) acc += m[i];
        benchmark::DoNotOptimize(acc);
      },
      10);
  QZ_MFdist mf;
  mf.M0 = 0;
  mf.dM = 0.1f;
  mf.Mc = 2.0f;
  QElapsedTimer t;
  t.start();
  for (auto _ : state) benchmark::DoNotOptimize(mf.Compute(m, n));
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["b_ml"] = mf.bML;
  state.counters["sum_loop_ms"] = peer;
  state.counters["ratio_to_loop"] = ours / peer;
}
BENCHMARK(BM_MFCompute)->Unit(benchmark::kMillisecond);

// One point of the spatial page: the nearest 1000 events of a million (two
// passes over the catalogue) and the Beta statistic (one pass), beside a
// plain loop counting the events within a radius.
void BM_PointStatistics(benchmark::State& state) {
  QZ_PSdata& s = Series();
  const double* x = s.GetColumn(1);
  const double* y = s.GetColumn(2);
  const double* z = s.GetColumn(3);
  const int n = s.GetRowCount();
  const double peer = MeanMs(
      [&] {
        int k = 0;
        for (int i = 0; i < n; ++i) {
          const double dx = x[i] - 100, dy = y[i] - 100;
          k += dx * dx + dy * dy <= 400 && std::fabs(z[i] + 10) <= 5;
        }
        benchmark::DoNotOptimize(k);
      },
      10);
  QElapsedTimer t;
  t.start();
  QZ_PointStats st;
  for (auto _ : state) {
    benchmark::DoNotOptimize(QZ_LocalStatistics(s, 100, 100, -10, 5, 50, 1000, st));
    float bp = 0, bn = 0;
    benchmark::DoNotOptimize(
        QZ_BetaAtPoint(s, 100, 100, -10, 5, 20, s.timeOrigin + 5000, 1.0f, bp, bn));
  }
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["used"] = st.used;
  state.counters["count_loop_ms"] = peer;
  state.counters["ratio_to_loop"] = ours / peer;
}
BENCHMARK(BM_PointStatistics)->Unit(benchmark::kMillisecond);

// The correlation integral's pair loop of 4000 hypocentres beside a bare
// loop over the same pairs' squared distances on the same OpenMP threads
// (rows dealt out dynamically).
void BM_CorrelationPairLoop(benchmark::State& state) {
  const int n = 4000;
  const auto& ev = Events();
  std::vector<double> x(n), y(n), z(n);
  for (int i = 0; i < n; ++i) x[i] = ev[i].x, y[i] = ev[i].y, z[i] = ev[i].z;
  auto bare = [&] {
    double acc = 0;
#pragma omp parallel for schedule(dynamic, 32) reduction(+ : acc)
    for (int i = 0; i < n - 1; ++i) {
      const float xi = float(x[i]), yi = float(y[i]), zi = float(z[i]);
      for (int j = i + 1; j < n; ++j) {
        const float dx = xi - float(x[j]), dy = yi - float(y[j]), dz = zi - float(z[j]);
        acc += dx * dx + dy * dy + dz * dz < 100.0f;
      }
    }
    benchmark::DoNotOptimize(acc);
  };
  QZ_Fract_3D f;
  f.SetData(x.data(), y.data(), z.data(), n);
  f.SetParams(0.01f, 1000, 50, 2, 16);
  // Each round times the bare loop and ours back to back; the best of the
  // rounds of each (a shared machine only ever slows a run down) and the
  // median of the per-round ratios.
  std::vector<double> peers, ourTimes, ratios;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    benchmark::DoNotOptimize(f.Compute());
    const double ours = t.nsecsElapsed() / 1e6;
    state.SetIterationTime(ours / 1e3);
    t.restart();
    bare();
    const double peer = t.nsecsElapsed() / 1e6;
    peers.push_back(peer), ourTimes.push_back(ours), ratios.push_back(ours / peer);
  }
  std::sort(ratios.begin(), ratios.end());
  const double bestPeer = *std::min_element(peers.begin(), peers.end());
  const double bestOurs = *std::min_element(ourTimes.begin(), ourTimes.end());
  state.counters["pair_loop_ms"] = bestPeer;
  state.counters["ours_best_ms"] = bestOurs;
  state.counters["ratio_to_loop"] = bestOurs / bestPeer;
  state.counters["ratio_median"] = ratios[ratios.size() / 2];
  state.counters["threads"] = omp_get_max_threads();
  // A print of the table's bits: the same in every run and version, on any
  // number of threads.
  std::uint64_t print = 1469598103934665603ull;
  for (double v : f.logC) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    print = (print ^ b) * 1099511628211ull;
  }
  char label[32];
  std::snprintf(label, sizeof label, "logC print %016llx", static_cast<unsigned long long>(print));
  state.SetLabel(label);
}
BENCHMARK(BM_CorrelationPairLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

// Single-link clustering of 5000 epicentres.
void BM_SingleLink5000(benchmark::State& state) {
  const int n = 5000;
  const auto& ev = Events();
  std::vector<double> x(n), y(n), z(n);
  for (int i = 0; i < n; ++i) x[i] = ev[i].x, y[i] = ev[i].y, z[i] = ev[i].z;
  QZ_SLCluster c;
  for (auto _ : state) {
    c.SetPoints(n, x.data(), y.data(), z.data(), 50, 50);
    benchmark::DoNotOptimize(c.MergeCount());
  }
}
BENCHMARK(BM_SingleLink5000)->Unit(benchmark::kMillisecond);

// "Scan" of 100 000 events: windows of 500 moved by 100 with the basic
// statistics, the time and space correlation dimensions and the
// clustering length.
void BM_Scan100k(benchmark::State& state) {
  static QZ_PSdata s;
  static bool made = false;
  if (!made) {
    std::vector<QZ_PsEvent> ev(Events().begin(), Events().begin() + 100000);
    s.LoadEvents(ev, 2450000, 0, "bench", "km", "day");
    s.GetMFdist()->Mc = 2.0f;
    made = true;
  }
  int n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n = s.MovingWindows(500, 100, 1 | 2 | 4 | 8));
  state.counters["windows"] = double(s.windowList.size());
}
BENCHMARK(BM_Scan100k)->Unit(benchmark::kMillisecond)->Iterations(1);
}  // namespace

BENCHMARK_MAIN();
