// The first-motion polarity search (72 x 18 x 72 double couples against n
// observations, as the waveform sheet's gCAP tab runs it) beside a bare
// loop over the same nodes and observations in the same run: the tensor of
// each node and one quadratic form per observation with the ray and
// polarisation vectors computed once, the least the search can do; the
// ratio is printed as a counter. BM_FmPolarity/<observations>.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "earth/PointSource.h"

namespace {

constexpr double kFmBenchRad = 3.14159265358979323846 / 180;

std::vector<QZ_FmObservation> FmBenchObservations(int n) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> az(0, 360), cosi(-1, 1);
  double M[3][3];
  BuildMomentTensor(0, 0, 40, 55, 95, M);
  std::vector<QZ_FmObservation> obs = std::vector<QZ_FmObservation>(size_t(n));
  for (QZ_FmObservation& o : obs) {
    o.azimuth = float(az(rng));
    o.takeoff = float(std::acos(cosi(rng)) / kFmBenchRad);
    o.value = float(QZ_SourcePar::RadiationAmplitude(M, o.takeoff, o.azimuth, 1));
  }
  return obs;
}

// The floor: the same grid and weights, the rays precomputed.
double FmBenchFloor(const std::vector<QZ_FmObservation>& obs, std::vector<double>& grid) {
  const int n = int(obs.size());
  std::vector<double> ray(size_t(3 * n));
  for (int k = 0; k < n; ++k) {
    const double i = obs[size_t(k)].takeoff * kFmBenchRad, p = obs[size_t(k)].azimuth * kFmBenchRad;
    ray[size_t(3 * k)] = std::sin(i) * std::cos(p);
    ray[size_t(3 * k + 1)] = std::sin(i) * std::sin(p);
    ray[size_t(3 * k + 2)] = std::cos(i);
  }
#pragma omp parallel for schedule(dynamic, 4)
  for (int r = 0; r < 72; ++r) {
    double M[3][3];
    for (int d = 0; d < 18; ++d)
      for (int s = 0; s < 72; ++s) {
        BuildMomentTensor(0, 0, 5.0 * s, 5.0 * d, 5.0 * r, M);
        double sw = 0, bad = 0;
        for (int k = 0; k < n; ++k) {
          const double* g = &ray[size_t(3 * k)];
          double a = 0;
          for (int j = 0; j < 3; ++j)
            for (int l = 0; l < 3; ++l) a += M[j][l] * g[j] * g[l];
          const double w = std::fabs(double(obs[size_t(k)].value));
          sw += w;
          if (a * obs[size_t(k)].value < 0) bad += w;
        }
        grid[(size_t(r) * 18 + size_t(d)) * 72 + size_t(s)] = sw > 0 ? bad / sw : 0;
      }
  }
  return grid[0];
}

void BM_FmPolarity(benchmark::State& state) {
  const std::vector<QZ_FmObservation> obs = FmBenchObservations(int(state.range(0)));
  std::vector<double> grid(size_t(72) * 18 * 72);
  double search = 0, floor = 0;
  long runs = 0;
  for (auto _ : state) {
    QZ_FmResult r;
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(QZ_SourcePar::FocalMechanismPolaritySearch(
        obs.data(), int(obs.size()), &r, nullptr, nullptr, 0.0f));
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(FmBenchFloor(obs, grid));
    const auto t2 = std::chrono::steady_clock::now();
    search += std::chrono::duration<double>(t1 - t0).count();
    floor += std::chrono::duration<double>(t2 - t1).count();
    ++runs;
  }
  state.counters["search_ms"] = runs ? 1000 * search / double(runs) : 0;
  state.counters["floor_ms"] = runs ? 1000 * floor / double(runs) : 0;
  state.counters["ratio_to_floor"] = floor > 0 ? search / floor : 0;
  state.counters["threads"] = omp_get_max_threads();
}
BENCHMARK(BM_FmPolarity)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
