// Filling a 1024 x 1024 grid with fractal terrain, beside a peer in the same
// run: for diamond-square a plain read-and-write pass over the same grid
// (the memory traffic alone), for the spectral method FFTW's inverse
// transform of the same size by itself.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "maplayers/Dem.h"
#include "numerics/FftwPlans.h"
#include "numerics/Rand.h"

namespace {

constexpr int kSide = 1024;

double Millis(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The peer of each method, in milliseconds per run.
double PeerMs(int method, QZ_Dem& dem) {
  using clock = std::chrono::steady_clock;
  const int runs = 5;
  if (method == 0) {
    float** g = dem.GetGrid();
    const auto t0 = clock::now();
    for (int r = 0; r < runs; ++r) {
      for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) g[j][i] = g[j][i] * 0.5f + 1.0f;
      benchmark::DoNotOptimize(g[0]);
    }
    return Millis(clock::now() - t0) / runs;
  }
  std::vector<double> coeffs(2 * std::size_t(kSide) * (kSide / 2 + 1), 1.0);
  std::vector<double> out(std::size_t(kSide) * kSide);
  lv::fftw::HalfToReal2D(coeffs.data(), out.data(), kSide, kSide);  // the plan
  const auto t0 = clock::now();
  for (int r = 0; r < runs; ++r) {
    std::fill(coeffs.begin(), coeffs.end(), 1.0);
    lv::fftw::HalfToReal2D(coeffs.data(), out.data(), kSide, kSide);
    benchmark::DoNotOptimize(out.data());
  }
  return Millis(clock::now() - t0) / runs;
}

void BM_FillFractal(benchmark::State& state) {
  const int method = int(state.range(0));
  QZ_Rand_Fract_BM relief(0.7, 1000.0, 100000.0);
  QZ_Dem dem;
  QZ_Dem::CreateGeometryTerrain(&dem, &relief, 1000, 0, 1, 0, 1, kSide, kSide, method);
  const double peer = PeerMs(method, dem);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    dem.GenerateTerrain(&relief, 1000, method);
    benchmark::DoNotOptimize(dem.GetGrid()[0]);
  }
  const double ours = Millis(std::chrono::steady_clock::now() - t0) / double(state.iterations());
  state.counters[method == 0 ? "plain_pass_ms" : "fftw_c2r_ms"] = peer;
  state.counters["ratio_to_peer"] = ours / peer;
}
BENCHMARK(BM_FillFractal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
