// Single-event location: LocateEvent on events of 30 picks (15 stations, P
// and S) in a four-layer crust, on one thread and over OpenMP threads with a
// locator per thread, beside Eigen's householderQr on the same number of
// 30 x 3 least-squares systems (the solve each iteration makes; the ratio
// counter is location time over that floor).
// BM_LocateEvents/<events>/<threads>.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <Eigen/Dense>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "earth/LayeredEarth.h"
#include "mapapp/EqLocation.h"

namespace {

struct BenchLocEvent {
  float x, y, z;
};

std::vector<QZ_LocObservation> BenchLocPicks(QZ_EqLocation& loc, const BenchLocEvent& e) {
  std::vector<QZ_LocObservation> obs;
  for (int k = 0; k < 15; ++k) {
    const double a = k * 2 * M_PI / 15, r = k % 2 ? 20 : 42;
    QZ_LocObservation o;
    o.x = float(r * std::cos(a)), o.y = float(r * std::sin(a)), o.z = 0;
    for (int ph = 1; ph <= 2; ++ph) {
      o.phase = ph == 1 ? 'P' : 'S';
      o.time = float(
          loc.TravelTime(std::hypot(e.x - o.x, e.y - o.y), e.z, 0, ph, nullptr, nullptr, nullptr));
      obs.push_back(o);
    }
  }
  return obs;
}

struct BenchLocSet {
  QZ_Earth_LayEHS model{3e10, 3e10};
  std::vector<std::vector<QZ_LocObservation>> events;
  explicit BenchLocSet(int n) {
    model.SetModelFourLayer();
    QZ_EqLocation loc;
    loc.SetEarthModel(&model);
    for (int i = 0; i < n; ++i)
      events.push_back(BenchLocPicks(
          loc, {float(-10 + (i * 7) % 21), float(-10 + (i * 13) % 21), float(4 + i % 12)}));
  }
};

double BenchLocRun(BenchLocSet& set, int threads, long* iterations) {
  long iters = 0;
  int located = 0;
  const int n = int(set.events.size());
#pragma omp parallel num_threads(threads) reduction(+ : iters, located)
  {
    QZ_EqLocation loc;
    loc.SetEarthModel(&set.model);
#pragma omp for schedule(dynamic, 16)
    for (int i = 0; i < n; ++i) {
      loc.DeleteAll();
      for (const auto& o : set.events[size_t(i)]) loc.AddObservation(o);
      QZ_LocStart s;
      s.x = 5, s.y = -5, s.depth = 8;
      loc.LocateEvent(s);
      iters += loc.LastIterations();
      located += loc.LastStatus() == QZ_EqLocation::Status::kConverged;
    }
  }
  *iterations = iters;
  return located;
}

void BM_LocateEvents(benchmark::State& state) {
  BenchLocSet set(int(state.range(0)));
  const int threads = int(state.range(1));
  long iters = 0;
  double located = 0;
  double run = 0;
  for (auto _ : state) {
    const auto r0 = std::chrono::steady_clock::now();
    located = BenchLocRun(set, threads, &iters);
    run = std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count();
  }
  // The floor: Eigen's QR on as many 30 x 3 systems as the iterations solved.
  Eigen::MatrixXd A = Eigen::MatrixXd::Random(30, 3);
  Eigen::VectorXd b = Eigen::VectorXd::Random(30);
  double sink = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (long k = 0; k < iters; ++k) {
    A(0, 0) += 1e-9;
    sink += A.householderQr().solve(b)(0);
  }
  const double qr = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  benchmark::DoNotOptimize(sink);
  state.counters["located"] = located;
  state.counters["iterations"] = double(iters);
  state.counters["eigen_qr_s"] = qr;
  state.counters["ratio_to_qr"] = qr > 0 ? run / qr : 0;
}
BENCHMARK(BM_LocateEvents)
    ->Args({10000, 1})
    ->Args({10000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
