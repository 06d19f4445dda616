// Wavenumber-frequency integration of a 10-layer model, one source depth, 512
// samples at 0.1 s, 10 distances: serial and on all threads, against a raw
// FFTW transform of the same length as the yardstick (on one thread, and on
// eight at once beside the eight-thread pass).
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <omp.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "earth/FK.h"
#include "yardstick.h"

namespace {

QZ_FK MakeEngine(std::vector<float>& dist) {
  std::vector<double> rows;
  for (int i = 0; i < 10; ++i) {
    const double vp = 5.0 + 0.3 * i;
    const double r[6] = {3.0, vp, vp / 1.73, 2.5 + 0.05 * i, 600, 300};
    rows.insert(rows.end(), r, r + 6);
  }
  const double hs[6] = {100, 8.1, 4.68, 3.35, 1000, 500};
  rows.insert(rows.end(), hs, hs + 6);
  QZ_FK fk;
  fk.SetRows(rows.data(), 11);
  fk.SetSourceReceiver(12, 0);
  fk.CloseHalfSpace();
  fk.par.nums = 512;
  fk.par.delt = 0.1f;
  dist.clear();
  for (int i = 1; i <= 10; ++i) dist.push_back(20.0f * i);
  fk.Derive(12, dist);
  return fk;
}

void BM_FkPass(benchmark::State& state) {
  std::vector<float> dist;
  QZ_FK fk = MakeEngine(dist);
  std::vector<std::complex<double>> sums;
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    fk.Integrate(2, dist, sums, threads);
    benchmark::DoNotOptimize(sums.data());
  }
}
BENCHMARK(BM_FkPass)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Fftw512(benchmark::State& state) {
  std::vector<fftw_complex> a(512);
  for (int i = 0; i < 512; ++i) a[i][0] = i % 7, a[i][1] = 0;
  fftw_plan p = fftw_plan_dft_1d(512, a.data(), a.data(), FFTW_FORWARD, FFTW_ESTIMATE);
  for (auto _ : state) {
    fftw_execute(p);
    benchmark::DoNotOptimize(a.data());
  }
  fftw_destroy_plan(p);
}
BENCHMARK(BM_Fftw512);

// The ratio in one run: a whole pass against as many 512-point transforms as
// the pass evaluates kernels (each kernel propagates 13 rows).
void PrintRatio() {
  std::vector<float> dist;
  QZ_FK fk = MakeEngine(dist);
  std::vector<std::complex<double>> sums;
  auto t0 = std::chrono::steady_clock::now();
  fk.Integrate(2, dist, sums, 1);
  auto t1 = std::chrono::steady_clock::now();
  fk.Integrate(2, dist, sums, 8);
  auto t2 = std::chrono::steady_clock::now();
  std::vector<fftw_complex> a(512);
  for (int i = 0; i < 512; ++i) a[i][0] = i % 7, a[i][1] = 0;
  fftw_plan p = fftw_plan_dft_1d(512, a.data(), a.data(), FFTW_FORWARD, FFTW_ESTIMATE);
  auto t3 = std::chrono::steady_clock::now();
  for (int i = 0; i < 20000; ++i) fftw_execute(p);
  auto t4 = std::chrono::steady_clock::now();
  // The same transforms on 8 threads at once (a buffer each, the one plan):
  // the machine's time a transform when eight run together.
  const auto t5 = std::chrono::steady_clock::now();
#pragma omp parallel num_threads(8)
  {
    fftw_complex* b = fftw_alloc_complex(512);
    for (int i = 0; i < 512; ++i) b[i][0] = i % 5, b[i][1] = 0;
    for (int i = 0; i < 20000; ++i) fftw_execute_dft(p, b, b);
    fftw_free(b);
  }
  const auto t6 = std::chrono::steady_clock::now();
  fftw_destroy_plan(p);
  const double serial = std::chrono::duration<double>(t1 - t0).count();
  const double par = std::chrono::duration<double>(t2 - t1).count();
  const double fft = std::chrono::duration<double>(t4 - t3).count() / 20000;
  const double fft8 = std::chrono::duration<double>(t6 - t5).count() / (8 * 20000);
  std::printf(
      "FK pass (10 layers, 512 x 0.1 s, 10 distances): serial %.3f s, 8 threads %.3f s, "
      "speed-up %.2f; 512-point FFTW %.2f us a transform on 1 thread, %.2f us on 8 threads at "
      "once; pass / FFTW = %.0f on 1 thread, %.0f on 8\n",
      serial, par, serial / par, fft * 1e6, fft8 * 1e6, serial / fft, par / fft8);
}

}  // namespace

int main(int argc, char** argv) {
  if (!yardstick::ListingOnly(argc, argv)) PrintRatio();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
