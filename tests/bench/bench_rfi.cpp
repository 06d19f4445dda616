// Receiver-function kernels: the misfit of a six-layer model against four
// 1024-sample receiver functions on one core (against the eight 1024-point
// FFTW transforms of its deconvolutions as the yardstick), one
// neighbourhood-algorithm iteration of 100 models serial and on 8 threads
// (equal misfits; each against the eight transforms of its 100 models on as
// many threads at once), and the H-kappa grid of 61 x 101 points on 8
// threads.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/MultiVar.h"
#include "earth/ReceiverFunct.h"
#include "numerics/Rand.h"
#include "waveform/WaveDataSac.h"
#include "yardstick.h"

namespace {

// Both the synthetic traces and the FFTW plans take their length from here, so kernel and
// yardstick change together; the 1024 in the printed texts and in BM_Fftw1024x8 does not follow
// it.
constexpr int kBenchSamples = 1024;

// Builds the input in memory. The 18 parameters lie in three blocks of L, one value per layer in
// each block: layer i sits at i, L + i and 2 * L + i. For i = 5 the second block's range is 3.8 to
// 4.65.
std::unique_ptr<QZ_ReceiverFunct> MakeRf() {
  auto rf = std::make_unique<QZ_ReceiverFunct>();
  const int L = 6;
  rf->layerCount = L;
  rf->nd = 3 * L;
  rf->qAlpha.assign(L, 1450);
  rf->qBeta.assign(L, 600);
  rf->rangeMin.resize(rf->nd);
  rf->rangeMax.resize(rf->nd);
  // One entry more than there are parameters, 19 for 18. The -1 has to follow the assign, which
  // would overwrite it with 1.
  rf->scales.assign(rf->nd + 1, 1.0f);
  rf->scales[0] = -1;
  for (int i = 0; i < L; ++i) {
    rf->rangeMin[i] = 3, rf->rangeMax[i] = 10;
    rf->rangeMin[L + i] = 2.8f + 0.2f * i, rf->rangeMax[L + i] = 3.4f + 0.25f * i;
    rf->rangeMin[2 * L + i] = 1.65f, rf->rangeMax[2 * L + i] = 1.85f;
  }
  rf->traces = std::make_unique<QZ_WaveDataSAC>();
  for (int j = 0; j < 4; ++j) {
    QZ_RFRecord r;
    r.angle = 15 + 5 * j;
    r.rate = 20;
    r.samples = kBenchSamples;
    r.begin = -5;
    r.shift = 5;
    r.loaded = true;
    rf->records.push_back(r);
    auto t = std::make_unique<QZ_WaveTrace>(kBenchSamples);
    for (int k = 0; k < kBenchSamples; ++k) t->GetSamples()[k] = 0.01f * (k % 13);
    // t is moved from here, so the copy below has to go through the returned pointer.
    QZ_WaveTrace* obs = rf->traces->AddTrace(std::move(t));
    rf->traces->InsertTraceCopy(obs, -1, true);
  }
  rf->SetLongestWindow(kBenchSamples);
  return rf;
}

std::vector<float> MidModel(const QZ_ReceiverFunct& rf) {
  std::vector<float> m(rf.nd);
  for (int i = 0; i < rf.nd; ++i) m[i] = 0.5f * (rf.rangeMin[i] + rf.rangeMax[i]);
  return m;
}

void BM_RfModelMisfit(benchmark::State& state) {
  auto rf = MakeRf();
  std::vector<float> m = MidModel(*rf);
  for (auto _ : state) benchmark::DoNotOptimize(rf->ModelMisfit(m.data(), false));
}
BENCHMARK(BM_RfModelMisfit)->Unit(benchmark::kMicrosecond);

void BM_Fftw1024x8(benchmark::State& state) {
  std::vector<fftwf_complex> a(kBenchSamples);
  for (int i = 0; i < kBenchSamples; ++i) a[i][0] = i % 7, a[i][1] = 0;
  // FFTW_ESTIMATE plans without trial transforms, so the array filled above is left as it is.
  fftwf_plan p = fftwf_plan_dft_1d(kBenchSamples, a.data(), a.data(), FFTW_BACKWARD, FFTW_ESTIMATE);
  for (auto _ : state) {
    for (int k = 0; k < 8; ++k) fftwf_execute(p);
    benchmark::DoNotOptimize(a.data());
  }
  fftwf_destroy_plan(p);
}
BENCHMARK(BM_Fftw1024x8)->Unit(benchmark::kMicrosecond);

// One iteration of 100 models after an initial sample of 100.
std::vector<float> RunIteration(QZ_ReceiverFunct& rf, int threads, double* seconds) {
  // This setting outlives the call, which is why the callers put the processor count back when
  // they are done.
  omp_set_num_threads(threads);
  // Reseeding on each call starts every run from the same random sequence; without it the misfits
  // of two runs could not be compared.
  SetRandomSeed(9);
  rf.itmax = 2;
  rf.nsi = 100;
  rf.ns = 100;
  rf.nr = 10;
  rf.quasiRandom = false;
  rf.NA_initialize();
  rf.InitialSample();
  // The clock starts after the initial sample, so only Iterate is measured.
  const auto t0 = std::chrono::steady_clock::now();
  rf.Iterate();
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Returned by value, so a later run on the same object leaves an earlier result alone.
  return rf.misfits;
}

void BM_NaIteration(benchmark::State& state) {
  auto rf = MakeRf();
  double s = 0;
  for (auto _ : state) {
    RunIteration(*rf, (int)state.range(0), &s);
    state.SetIterationTime(s);
  }
  omp_set_num_threads(omp_get_num_procs());
}
BENCHMARK(BM_NaIteration)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

double HKappa(QZ_ReceiverFunct& rf, int threads) {
  omp_set_num_threads(threads);
  QZ_MultiVarObj table;
  // H from 20 to 50 by 0.5 gives 61 values and K from 1.5 to 2.5 by 0.01 gives 101; the first
  // dimension is one larger than the count of H. Changing the ranges below means changing these
  // sizes.
  table.Allocate(62, 101);
  QZ_RFLayer in[2] = {{0, 0, 0, 1450, 600}, {0, 4.5f, 1.8f, 1450, 600}};
  in[0].vp = 6.2f;
  const auto t0 = std::chrono::steady_clock::now();
  rf.HKappaGrid(&table, in, "H=20, 50, 0.5", "K=1.5, 2.5, 0.01");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_HKappaGrid(benchmark::State& state) {
  auto rf = MakeRf();
  for (auto _ : state) state.SetIterationTime(HKappa(*rf, (int)state.range(0)));
  omp_set_num_threads(omp_get_num_procs());
}
BENCHMARK(BM_HKappaGrid)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Eight 1024-point transforms for each of `models` models on `threads`
// threads at once (one plan, a buffer per thread): seconds of one round, from
// twenty rounds in one parallel region (a round alone is too short for the
// start of a team on a loaded machine), best of three.
double FftSeconds(int models, int threads) {
  constexpr int kRounds = 20;
  fftwf_complex* a = fftwf_alloc_complex(kBenchSamples);
  for (int i = 0; i < kBenchSamples; ++i) a[i][0] = i % 7, a[i][1] = 0;
  // Planning is not thread-safe in FFTW, executing is, so one plan is made before the parallel
  // region and shared.
  fftwf_plan p = fftwf_plan_dft_1d(kBenchSamples, a, a, FFTW_BACKWARD, FFTW_ESTIMATE);
  double best = 1e30;
  for (int r = 0; r < 3; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
#pragma omp parallel num_threads(threads)
    {
      // fftwf_execute_dft needs buffers aligned like the planned one and, as here, in place;
      // fftwf_alloc_complex gives that alignment.
      fftwf_complex* b = fftwf_alloc_complex(kBenchSamples);
      for (int i = 0; i < kBenchSamples; ++i) b[i][0] = i % 5, b[i][1] = 0;
#pragma omp for schedule(dynamic, 1)
      // For 100 models this is 2000 passes of eight transforms; dividing by kRounds at the end
      // leaves the time of 800.
      for (int m = 0; m < kRounds * models; ++m)
        for (int k = 0; k < 8; ++k) fftwf_execute_dft(p, b, b);
      fftwf_free(b);
    }
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  fftwf_destroy_plan(p);
  fftwf_free(a);
  return best / kRounds;
}

void PrintRatios() {
  auto rf = MakeRf();
  std::vector<float> m = MidModel(*rf);
  const int n = 2000;
  auto t0 = std::chrono::steady_clock::now();
  float sink = 0;
  // The sum is printed times zero further down, so the compiler cannot drop the calls.
  for (int i = 0; i < n; ++i) sink += rf->ModelMisfit(m.data(), false);
  const double misfit =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
  std::vector<fftwf_complex> a(kBenchSamples);
  for (int i = 0; i < kBenchSamples; ++i) a[i][0] = i % 7, a[i][1] = 0;
  fftwf_plan p = fftwf_plan_dft_1d(kBenchSamples, a.data(), a.data(), FFTW_BACKWARD, FFTW_ESTIMATE);
  // Restarted after planning, so that the plan's cost stays out of the yardstick.
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n * 8; ++i) fftwf_execute(p);
  const double fft8 =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
  fftwf_destroy_plan(p);
  double s1 = 0, s8 = 0;
  const std::vector<float> a1 = RunIteration(*rf, 1, &s1);
  // Same object and seed as the serial run; the misfits are then compared exactly, with no
  // tolerance.
  const std::vector<float> a8 = RunIteration(*rf, 8, &s8);
  const double hk = HKappa(*rf, 8);
  const double f1 = FftSeconds(100, 1), f8 = FftSeconds(100, 8);
  omp_set_num_threads(omp_get_num_procs());
  std::printf(
      "ModelMisfit (6 layers, 4 x 1024 samples): %.3f ms; 8 FFTW transforms of 1024: "
      "%.3f ms; ratio %.1f (%g)\n",
      misfit * 1e3, fft8 * 1e3, misfit / fft8, (double)sink * 0);
  std::printf(
      "NA iteration of 100 models: serial %.1f ms, 8 threads %.1f ms (speed-up %.2f), misfits "
      "%s; their 800 FFTW transforms of 1024 on 1 thread %.1f ms, on 8 threads at once %.1f "
      "ms; ratio %.1f on 1 thread, %.1f on 8\n",
      s1 * 1e3, s8 * 1e3, s1 / s8, a1 == a8 ? "equal" : "DIFFER", f1 * 1e3, f8 * 1e3, s1 / f1,
      s8 / f8);
  std::printf("H-kappa grid 61 x 101 on 8 threads: %.3f s\n", hk);
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before Initialize, which removes the flags it recognises from argv.
  if (!yardstick::ListingOnly(argc, argv)) PrintRatios();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
