// Grid search of one CAP event: 10 stations with five windows each, strike,
// dip and rake in 5-degree steps (72 x 19 x 37 points), serial and on 8
// threads, against the plain multiply-adds the search needs at the least
// (every lag of every window's correlation sums, one loop, in cache).
#include <benchmark/benchmark.h>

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

void BM_PeerMultiplyAdds(benchmark::State& state) {
  const PeerData d = Flatten(MakeStations());
  for (auto _ : state) benchmark::DoNotOptimize(Peer(d));
}
BENCHMARK(BM_PeerMultiplyAdds)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  (void)sink;
  auto t3 = clk::now();
  const double serial = std::chrono::duration<double>(t1 - t0).count();
  const double par = std::chrono::duration<double>(t2 - t1).count();
  const double peer = std::chrono::duration<double>(t3 - t2).count();
  std::printf(
      "CAP grid search (10 stations, 72 x 19 x 37 points): serial %.3f s, 8 threads %.3f s, "
      "speed-up %.2f; serial / plain multiply-adds = %.2f\n",
      serial, par, serial / par, serial / peer);
}

}  // namespace

int main(int argc, char** argv) {
  PrintRatio();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
