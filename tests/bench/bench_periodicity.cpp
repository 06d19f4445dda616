// The Schuster spectrum of 100 000 events over 1 900 trial periods, beside a
// bare loop of one sine, one cosine and two sums over the same
// event-period pairs timed in the same run ("x_sincos": the spectrum's time
// over the loop's; goal at most 1.3), and the stacking of 1 000 000 events
// around 1 000 main events with its Omori fit (goal below 0.2 s on one
// core; the command runs on the user-interface thread).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "core/MultiVar.h"
#include "seismicity/PSdata.h"

namespace {
constexpr int kPeriods = 1900;
const char* const kPeriodText = "0.1, 2, +=0.001";

QZ_PSdata& Series(int n, int mains) {
  static std::vector<std::pair<int, std::unique_ptr<QZ_PSdata>>> made;
  for (auto& m : made)
    if (m.first == n) return *m.second;
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<QZ_PsEvent> ev(static_cast<std::size_t>(n));
  double t = 0;
  for (int i = 0; i < n; ++i) {
    t += 0.01 * u(rng);
    ev[std::size_t(i)].time = float(t);
    ev[std::size_t(i)].x = 100 * u(rng);
    ev[std::size_t(i)].y = 100 * u(rng);
    ev[std::size_t(i)].magnitude = (i % (n / mains)) == 0 ? 7.0f : 3.0f;
  }
  auto s = std::make_unique<QZ_PSdata>();
  s->LoadEvents(ev, 2451545.0, 0, "bench", "km", "day");
  s->options.mainMcMin = 6.5f, s->options.mainMcMax = 9.0f;
  s->options.stackTimeMax = 0.5f, s->options.stackGrids = 50;
  s->options.distanceMin = 0, s->options.distanceMax = 1000;
  made.emplace_back(n, std::move(s));
  return *made.back().second;
}

// The bare loop: the phases of the pairs the spectrum sums (every event
// for every period, the bound of its work).
double SinCosSeconds(const std::vector<double>& dt) {
  const auto start = std::chrono::steady_clock::now();
  double keep = 0;
  for (int j = 0; j < kPeriods; ++j) {
    const double w = 2 * M_PI / (0.1 + 0.001 * j);
    double C = 0, S = 0;
#pragma omp simd reduction(+ : C, S)
    for (std::size_t i = 0; i < dt.size(); ++i) {
      const double phi = w * dt[i];
      C += std::cos(phi);
      S += std::sin(phi);
    }
    keep += C + S;
  }
  benchmark::DoNotOptimize(keep);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SchusterSpectrum(benchmark::State& st) {
  omp_set_num_threads(1);
  QZ_PSdata& s = Series(100000, 100);
  std::vector<double> dt(std::size_t(s.GetRowCount()));
  const double* t = s.GetColumn(s.timeColumn);
  for (std::size_t i = 0; i < dt.size(); ++i) dt[i] = t[i] - t[0];
  QZ_MultiVarObj table;
  double total = 0, bare = 0;
  for (auto _ : st) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(s.SchusterSpectrum(&table, kPeriodText, 0, 0));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    st.PauseTiming();
    bare += SinCosSeconds(dt);
    st.ResumeTiming();
  }
  st.counters["periods"] = table.dataRowCount;
  st.counters["x_sincos"] = total / bare;
}
BENCHMARK(BM_SchusterSpectrum)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StackMillionEvents(benchmark::State& st) {
  omp_set_num_threads(1);
  QZ_PSdata& s = Series(1000000, 1000);
  QZ_MultiVarObj table;
  int mains = 0;
  for (auto _ : st) mains = s.StackForeAftershocks(&table, false, nullptr);
  st.counters["mains"] = mains;
}
BENCHMARK(BM_StackMillionEvents)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace

BENCHMARK_MAIN();
