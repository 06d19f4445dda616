// Single-event location: LocateEvent on events of 30 picks (15 stations, P
// and S) in a four-layer crust, on one thread and over OpenMP threads with a
// locator per thread, beside Eigen's householderQr on the same number of
// 30 x 3 least-squares systems on as many threads (the solve each iteration
// makes; the ratio counter is location time over that floor).
// BM_LocateEvents/<events>/<threads>.
// The joint run: RunJhd over 2 000 events picked at 60 stations, 10
// iterations, beside Eigen's householderQr on the same number of 120 x 4
// systems (one per event and iteration); BM_Jhd/<events>/<stations>.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <Eigen/Dense>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <array>
#include <string>
#include <unistd.h>
#include <vector>

#include "earth/LayeredEarth.h"
#include "mapapp/EqLocation.h"

namespace {

struct BenchLocEvent {
  float x, y, z;
};

// Makes exact picks for one event: the times are plain travel times, so the true origin time is 0.
std::vector<QZ_LocObservation> BenchLocPicks(QZ_EqLocation& loc, const BenchLocEvent& e) {
  std::vector<QZ_LocObservation> obs;
  for (int k = 0; k < 15; ++k) {
    // Stations stand 24 degrees apart, alternating between 42 km (even k) and 20 km (odd k).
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
    // x takes the values -10, -3 and 4, y whole kilometres from -10 to 10, and depth 4 to 15 km.
    // Event 4 lies at (-3, 0, 8). The pattern repeats after 84 events.
    for (int i = 0; i < n; ++i)
      events.push_back(BenchLocPicks(
          loc, {float(-10 + (i * 7) % 21), float(-10 + (i * 13) % 21), float(4 + i % 12)}));
  }
};

// Locates the whole set once. It returns the number of converged events and passes back the sum of
// iterations, which sets the amount of work for the QR floor.
double BenchLocRun(BenchLocSet& set, int threads, long* iterations) {
  long iters = 0;
  int located = 0;
  const int n = int(set.events.size());
#pragma omp parallel num_threads(threads) reduction(+ : iters, located)
  {
    // Declared inside the parallel region so that each thread has its own picks and results. Only
    // the earth model is shared.
    QZ_EqLocation loc;
    loc.SetEarthModel(&set.model);
#pragma omp for schedule(dynamic, 16)
    // Events can need different numbers of iterations, so threads fetch blocks of 16 as they
    // become free.
    for (int i = 0; i < n; ++i) {
      // The locator is reused, so the picks of the event before must go first.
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
    // Timed by hand because the ratio needs seconds for the same pass that iters was counted in;
    // both hold the values of the last pass.
    const auto r0 = std::chrono::steady_clock::now();
    located = BenchLocRun(set, threads, &iters);
    run = std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count();
  }
  // The floor: Eigen's QR on as many 30 x 3 systems as the iterations solved,
  // dealt out on the same threads running at once.
  const Eigen::MatrixXd A0 = Eigen::MatrixXd::Random(30, 3);
  const Eigen::VectorXd b = Eigen::VectorXd::Random(30);
  double sink = 0;
  const auto t0 = std::chrono::steady_clock::now();
#pragma omp parallel num_threads(threads) reduction(+ : sink)
  {
    // A private copy, since each solve changes the matrix. The small change to A(0, 0) and the sum
    // in sink keep the compiler from folding or dropping the repeated solves.
    Eigen::MatrixXd A = A0;
#pragma omp for schedule(static)
    for (long k = 0; k < iters; ++k) {
      A(0, 0) += 1e-9;
      sink += A.householderQr().solve(b)(0);
    }
  }
  const double qr = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  benchmark::DoNotOptimize(sink);
  state.counters["located"] = located;
  state.counters["iterations"] = double(iters);
  state.counters["eigen_qr_s"] = qr;
  state.counters["ratio_to_qr"] = qr > 0 ? run / qr : 0;
}
// Real time is needed here, as the CPU time of the main thread alone would misstate a run on 8
// threads.
BENCHMARK(BM_LocateEvents)
    ->Args({10000, 1})
    ->Args({10000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Station and phase files of a synthetic network around 35N 135E.
std::string BenchJhdInputs(int events, int stations, QZ_Earth_LayEHS& model) {
  namespace fs = std::filesystem;
  const std::string dir =
      (fs::temp_directory_path() / ("bench_jhd_" + std::to_string(::getpid()))).string();
  fs::create_directories(dir);
  QZ_EqLocation loc;
  loc.SetEarthModel(&model);
  double kx, ky;
  // Called with 0, this gives kilometres per degree at the centre, used below as divisors. The
  // calls with 1 further down give the distance between event and station.
  KmPerDegree(35, 135, 35, 135, &kx, &ky, nullptr, 0);
  std::vector<std::array<double, 2>> st;
  std::ofstream s(dir + "/station.txt");
  s << "' STATIONS for JHD. ELEVETION in km.'\n" << stations << "\n";
  for (int k = 0; k < stations; ++k) {
    // Radii step through 15, 26.7, 38.3 and 50 km. With 60 stations they stand 6 degrees apart.
    const double r = 15 + 35.0 * (k % 4) / 3, a = k * 2 * M_PI / stations;
    st.push_back({35 + r * std::sin(a) / ky, 135 + r * std::cos(a) / kx});
    char line[96];
    std::snprintf(line, sizeof line, "'ST%03d' %.6f %.6f 0.000  0 0\n", k, st.back()[0],
                  st.back()[1]);
    s << line;
  }
  // Both streams are flushed and closed when the function returns, so the files are complete
  // before RunJhd opens them.
  std::ofstream p(dir + "/phase.txt");
  p << "' Phase data for JHD'\n" << events << "\n";
  for (int e = 0; e < events; ++e) {
    const double lat = 35 + (-10 + (e * 7) % 21) / ky, lon = 135 + (-10 + (e * 13) % 21) / kx;
    const double z = 4 + e % 12;
    p << " " << e + 1 << " " << stations << "\n";
    for (int k = 0; k < stations; ++k) {
      double dx, dy, d;
      KmPerDegree(lat, lon, st[size_t(k)][0], st[size_t(k)][1], &dx, &dy, &d, 1);
      // Each station gets a fixed delay that is the same for every event, 0 to 0.04 s for P and
      // for S. Station 7 has 0.02 s on both. Such constant terms are what a joint run can separate
      // from the event positions.
      const double tp = loc.TravelTime(d, z, 0, 1, nullptr, nullptr, nullptr) + 0.01 * (k % 5);
      const double ts = loc.TravelTime(d, z, 0, 2, nullptr, nullptr, nullptr) + 0.02 * (k % 3);
      char line[96];
      std::snprintf(line, sizeof line, "'ST%03d' %.3f 0  %.3f 1\n", k, tp, ts);
      p << line;
    }
    char line[96];
    // The starting position is 1 km east, 1 km south and 1 km deeper than the true one, with
    // origin time 0.
    std::snprintf(line, sizeof line, "0.0 %.4f %.4f %.4f  0\n", lon + 1 / kx, lat - 1 / ky, z + 1);
    p << line;
  }
  return dir;
}

// The input files are written before the timed loop and removed after it, so only RunJhd is
// measured.
void BM_Jhd(benchmark::State& state) {
  QZ_Earth_LayEHS model(3e10, 3e10);
  model.SetModelFourLayer();
  const int events = int(state.range(0)), stations = int(state.range(1));
  const std::string dir = BenchJhdInputs(events, stations, model);
  QZ_EqLocation loc;
  loc.SetEarthModel(&model);
  double run = 0;
  int ok = 0;
  for (auto _ : state) {
    loc.LAMBDA = 0.2;
    const auto r0 = std::chrono::steady_clock::now();
    ok = loc.RunJhd(dir);
    run = std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count();
  }
  // The floor: Eigen's QR on one 120 x 4 system per event and iteration.
  Eigen::MatrixXd A = Eigen::MatrixXd::Random(2 * stations, 4);
  Eigen::VectorXd b = Eigen::VectorXd::Random(2 * stations);
  double sink = 0;
  const auto t0 = std::chrono::steady_clock::now();
  // The iteration count is taken from the locator, so the floor follows its setting. These solves
  // run on one thread.
  for (long k = 0; k < long(events) * loc.nIter; ++k) {
    A(0, 0) += 1e-9;
    sink += A.householderQr().solve(b)(0);
  }
  const double qr = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  benchmark::DoNotOptimize(sink);
  std::filesystem::remove_all(dir);
  state.counters["run_ok"] = ok;
  state.counters["accepted"] = loc.jhdAccepted;
  state.counters["columns"] = loc.jhdColumns;
  state.counters["eigen_qr_s"] = qr;
  state.counters["ratio_to_qr"] = qr > 0 ? run / qr : 0;
}
BENCHMARK(BM_Jhd)->Args({2000, 60})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
