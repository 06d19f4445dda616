// The spatial scans of 100 000 events: a 100 x 100 b-value map (the 100
// nearest events at each node, one core) and a 101 x 101 Beta map (a disk of
// 20 km, 8 cores), each beside one streaming pass over the events per node
// on the same cores in the same run ("x_pass": the map's time over the
// pass's), the least a node pays when it reads the catalogue. The b-value
// map is also set beside the plain selection (every node reading every
// event, timed on a 20 x 20 grid and scaled to the map's nodes:
// "x_plain"). The figures of a loaded machine move with its load.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/PointStats.h"
#include "seismicity/ScanGrid.h"

namespace {
constexpr int kScanEvents = 100000;

// Events over 200 x 200 km in ten years: a background and three swarms,
// Gutenberg-Richter magnitudes (b = 1) from 1.5, Mc 2.
struct BenchScanSeries {
  QZ_PSdata s;
  std::vector<unsigned char> slab;
  BenchScanSeries() {
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> g(0, 1);
    std::vector<QZ_PsEvent> ev(kScanEvents);
    const double cx[3] = {-40, 20, 60}, cy[3] = {30, -50, 10};
    for (int i = 0; i < kScanEvents; ++i) {
      QZ_PsEvent& e = ev[size_t(i)];
      e.time = float(3652.5 * i / kScanEvents);
      const int c = int(u(rng) * 5);
      if (c < 3) {
        e.x = cx[c] + 8 * g(rng), e.y = cy[c] + 8 * g(rng);
      } else {
        e.x = 200 * u(rng) - 100, e.y = 200 * u(rng) - 100;
      }
      e.z = -20 * u(rng);
      e.magnitude = float(1.5 - std::log10(1 - u(rng)));
    }
    s.LoadEvents(ev, 2450000.5, 0, "bench", "km", "day");
    s.GetMFdist()->Mc = 2.0f;
    s.dMSetting = 0.1f;
    const double* z = s.GetColumn(s.zColumn);
    const double* m = s.GetColumn(s.magnitudeColumn);
    for (int i = 0; i < s.GetRowCount(); ++i)
      slab.push_back(m[i] >= 2.0 && z[i] <= 9 && std::fabs(z[i] + 10) <= 10);
  }
};
BenchScanSeries& Series() {
  static BenchScanSeries b;
  return b;
}

QZ_ScanSettings BenchScanSettings() {
  QZ_ScanSettings set;
  set.toSeries = [](double lon, double lat, double xy[2]) { xy[0] = lon, xy[1] = lat; };
  set.events = 100, set.radius = 50;
  return set;
}

double BenchScanSeconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// One pass over the events per node of an n x n grid over the box: the
// squared distance of every event, counted within the radius and the slab.
double BenchScanPassSeconds(BenchScanSeries& b, int n, double radius) {
  const auto start = std::chrono::steady_clock::now();
  const double* x = b.s.GetColumn(b.s.xColumn);
  const double* y = b.s.GetColumn(b.s.yColumn);
  const int N = b.s.GetRowCount();
  const double r2 = radius * radius;
  long long total = 0;
#pragma omp parallel for schedule(dynamic, 16) reduction(+ : total)
  for (int k = 0; k < n * n; ++k) {
    const double nx = -100 + 200.0 * (k % n + 0.5) / (n - 1);
    const double ny = -100 + 200.0 * (k / n + 0.5) / (n - 1);
    long long c = 0;
    for (int i = 0; i < N; ++i) {
      const double dx = x[i] - nx, dy = y[i] - ny;
      c += (dx * dx + dy * dy < r2) & b.slab[size_t(i)];
    }
    total += c;
  }
  benchmark::DoNotOptimize(total);
  return BenchScanSeconds(start);
}

void BM_ScanBValueMap100(benchmark::State& st) {
  omp_set_num_threads(1);
  BenchScanSeries& b = Series();
  const QZ_ScanSettings set = BenchScanSettings();
  double map = 0, pass = 0, plain = 0;
  int runs = 0;
  for (auto _ : st) {
    const auto start = std::chrono::steady_clock::now();
    std::string why;
    auto g = b.s.ScanStatisticsMap(set, -100, 100, 100, -100, 100, 100, -20, 0, &why);
    map += BenchScanSeconds(start);
    benchmark::DoNotOptimize(g.get());
    st.PauseTiming();
    pass += BenchScanPassSeconds(b, 100, 50.5);
    // The plain selection at the nodes of a 20 x 20 grid, scaled by 25.
    const auto p0 = std::chrono::steady_clock::now();
    for (int k = 0; k < 400; ++k) {
      QZ_PointStats ps;
      std::vector<double> mags;
      QZ_LocalStatistics(b.s, float(-95 + 10 * (k % 20)), float(-95 + 10 * (k / 20)), -10, 10,
                         set.radius, set.events, ps, &mags);
    }
    plain += 25 * BenchScanSeconds(p0);
    ++runs;
    st.ResumeTiming();
  }
  st.counters["threads"] = 1;
  st.counters["map_s"] = map / runs;
  st.counters["pass_s"] = pass / runs;
  st.counters["x_pass"] = map / pass;
  st.counters["plain_s"] = plain / runs;
  st.counters["x_plain"] = map / plain;
}
BENCHMARK(BM_ScanBValueMap100)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ScanBetaMap101(benchmark::State& st) {
  omp_set_num_threads(8);
  BenchScanSeries& b = Series();
  QZ_ScanSettings set = BenchScanSettings();
  set.radius = 20, set.timeBin = 1;
  set.mainJulianDay = b.s.timeOrigin + 1826;
  double map = 0, pass = 0;
  int runs = 0;
  for (auto _ : st) {
    const auto start = std::chrono::steady_clock::now();
    std::string why;
    auto g = b.s.BetaMap(set, -100, 100, 101, -100, 100, 101, -20, 0, &why);
    map += BenchScanSeconds(start);
    benchmark::DoNotOptimize(g.get());
    st.PauseTiming();
    pass += BenchScanPassSeconds(b, 101, 20);
    ++runs;
    st.ResumeTiming();
  }
  st.counters["threads"] = 8;
  st.counters["map_s"] = map / runs;
  st.counters["pass_s"] = pass / runs;
  st.counters["x_pass"] = map / pass;
}
BENCHMARK(BM_ScanBetaMap101)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

BENCHMARK_MAIN();
