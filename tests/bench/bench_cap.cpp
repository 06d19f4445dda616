// Grid search of one CAP event: 10 stations with five windows each, strike,
// dip and rake in 5-degree steps (72 x 19 x 37 points), serial and on 8
// threads, against the multiply-adds the search needs at the least (every
// lag of every window's correlation sums, in cache), as a plain loop and as
// a loop of vector multiply-adds at one core's pace (the yardstick).
#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "earth/CAP.h"

namespace {

constexpr int kStations = 10;
constexpr int kSurfShift = 40, kPnlShift = 20;  // lags 0..40 and 0..20

std::vector<QZ_CapStation> MakeStations() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<QZ_CapStation> st(kStations);
  for (int s = 0; s < kStations; ++s) {
    st[s].azimuth = 36.0f * s + 5;
    st[s].distance = 30.0f + 10 * s;
    for (int k = 0; k < 5; ++k) {
      QZ_CapComponent& c = st[s].components[k];
      c.on = 1;
      c.npts = k < 3 ? 400 : 200;
      c.dataEnergy = 10 + u(rng);
      for (double& g : c.greenProducts) g = 1 + 0.1 * u(rng);
      const int n = (k < 3 ? kSurfShift : kPnlShift) + 1;
      for (auto& corr : c.correlation) {
        corr.resize(n);
        for (double& x : corr) x = u(rng);
      }
    }
  }
  return st;
}

QZ_CapGrid Grid(std::vector<double>& misfit) {
  QZ_CapGrid g;
  g.count[0] = 72, g.count[1] = 19, g.count[2] = 37;
  g.origin[0] = 0, g.origin[1] = 0, g.origin[2] = -90;
  g.step[0] = g.step[1] = g.step[2] = 5;
  misfit.assign(72 * 19 * 37, 0.0);
  g.misfit = misfit.data();
  return g;
}

double Search(QZ_CAP& cap, std::vector<QZ_CapStation>& st, int threads) {
  cap.threads = threads;
  std::vector<double> misfit;
  QZ_CapGrid g = Grid(misfit);
  QZ_CapRange r[3];
  r[0].value = 4.5f;
  const int maxShift[5] = {kSurfShift, kSurfShift, kSurfShift, kPnlShift, kPnlShift};
  auto sol = std::make_unique<QZ_CapSolution>();
  cap.GridSearch(*sol, 0, kStations, st.data(), 0, nullptr, 0.1f, maxShift, 0.5f, r, g, 0, 5);
  return sol->misfit;
}

void BM_CapGridSearch(benchmark::State& state) {
  auto st = MakeStations();
  QZ_CAP cap;
  for (auto _ : state) benchmark::DoNotOptimize(Search(cap, st, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_CapGridSearch)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The least work of one grid point: for every station the lag sums of the
// five windows (2 + 4 + 4 coefficients over the surface lags, 4 + 4 over the
// Pnl lags), as one plain loop over contiguous rows of four correlations.
struct PeerData {
  std::vector<double> rows;  // per lag: four correlation values
};

PeerData Flatten(const std::vector<QZ_CapStation>& st) {
  PeerData d;
  for (const QZ_CapStation& s : st)
    for (int k = 0; k < 5; ++k) {
      const QZ_CapComponent& c = s.components[k];
      for (size_t l = 0; l < c.correlation[0].size(); ++l)
        for (int j = 0; j < 4; ++j) d.rows.push_back(k == 0 && j >= 2 ? 0.0 : c.correlation[j][l]);
    }
  return d;
}

double Peer(const PeerData& d) {
  double s = 0;
  const size_t n = d.rows.size() / 4;
  const double* x = d.rows.data();
  for (int p = 0; p < 72 * 19 * 37; ++p) {
    const double a0 = 0.1 + 1e-7 * p, a1 = 0.2, a2 = 0.3, a3 = 0.4;
    double acc = 0;
    for (size_t l = 0; l < n; ++l)
      acc += a0 * x[4 * l] + a1 * x[4 * l + 1] + a2 * x[4 * l + 2] + a3 * x[4 * l + 3];
    s += acc;
  }
  return s;
}

// The same multiply-adds in vectors at the machine's pace: the four
// correlations of every lag in four rows, four lags a vector, fused
// multiply-adds into four sums held in registers (AVX2; the plain loop
// where the processor lacks it).
struct PeerRows {
  std::vector<double> x[4];
};
PeerRows Columns(const PeerData& d) {
  PeerRows r;
  const size_t n = d.rows.size() / 4, padded = (n + 3) / 4 * 4;
  for (auto& v : r.x) v.assign(padded, 0.0);
  for (size_t l = 0; l < n; ++l)
    for (int j = 0; j < 4; ++j) r.x[j][l] = d.rows[4 * l + j];
  return r;
}
__attribute__((target("avx2,fma"))) double PeerVectorAvx2(const PeerRows& r) {
  const size_t n = r.x[0].size();
  const double *x0 = r.x[0].data(), *x1 = r.x[1].data(), *x2 = r.x[2].data(),
               *x3 = r.x[3].data();
  __m256d total = _mm256_setzero_pd();
  for (int p = 0; p < 72 * 19 * 37; ++p) {
    const __m256d a0 = _mm256_set1_pd(0.1 + 1e-7 * p), a1 = _mm256_set1_pd(0.2),
                  a2 = _mm256_set1_pd(0.3), a3 = _mm256_set1_pd(0.4);
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    for (size_t l = 0; l < n; l += 4) {
      s0 = _mm256_fmadd_pd(a0, _mm256_loadu_pd(x0 + l), s0);
      s1 = _mm256_fmadd_pd(a1, _mm256_loadu_pd(x1 + l), s1);
      s2 = _mm256_fmadd_pd(a2, _mm256_loadu_pd(x2 + l), s2);
      s3 = _mm256_fmadd_pd(a3, _mm256_loadu_pd(x3 + l), s3);
    }
    total = _mm256_add_pd(total, _mm256_add_pd(_mm256_add_pd(s0, s1), _mm256_add_pd(s2, s3)));
  }
  double v[4];
  _mm256_storeu_pd(v, total);
  return v[0] + v[1] + v[2] + v[3];
}
double PeerVector(const PeerData& d) {
  static const PeerRows r = Columns(d);
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? PeerVectorAvx2(r)
                                                                          : Peer(d);
}

void BM_PeerMultiplyAdds(benchmark::State& state) {
  const PeerData d = Flatten(MakeStations());
  for (auto _ : state) benchmark::DoNotOptimize(Peer(d));
}
BENCHMARK(BM_PeerMultiplyAdds)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerVectorMultiplyAdds(benchmark::State& state) {
  const PeerData d = Flatten(MakeStations());
  for (auto _ : state) benchmark::DoNotOptimize(PeerVector(d));
}
BENCHMARK(BM_PeerVectorMultiplyAdds)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintRatio() {
  auto st = MakeStations();
  QZ_CAP cap;
  using clk = std::chrono::steady_clock;
  Search(cap, st, 1);
  auto t0 = clk::now();
  Search(cap, st, 1);
  auto t1 = clk::now();
  Search(cap, st, 8);
  auto t2 = clk::now();
  const PeerData d = Flatten(st);
  t2 = clk::now();
  volatile double sink = Peer(d);
  auto t3 = clk::now();
  sink = PeerVector(d);  // the rows laid out once
  const auto t4 = clk::now();
  sink = PeerVector(d);
  (void)sink;
  const auto t5 = clk::now();
  const double serial = std::chrono::duration<double>(t1 - t0).count();
  const double par = std::chrono::duration<double>(t2 - t1).count();
  const double peer = std::chrono::duration<double>(t3 - t2).count();
  const double vec = std::chrono::duration<double>(t5 - t4).count();
  std::printf(
      "CAP grid search (10 stations, 72 x 19 x 37 points): serial %.3f s, 8 threads %.3f s, "
      "speed-up %.2f; the same multiply-adds in a plain loop %.3f s, in vectors (one core's "
      "multiply-add pace) %.3f s; serial / vector multiply-adds = %.2f, 8 threads / vector "
      "multiply-adds = %.2f (serial / plain loop %.2f)\n",
      serial, par, serial / par, peer, vec, serial / vec, par / vec, serial / peer);
}

}  // namespace

int main(int argc, char** argv) {
  PrintRatio();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
