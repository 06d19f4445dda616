// Per-call cost of the Gauss hypergeometric function (complex parameters) and
// of the Kelvin functions, with GSL's real 2F1 and real K0 timed alongside as
// yardsticks, and the 1024 x 1024 correlated random field against three
// FFTW 2-D real transforms of the same size (the field needs three) on the
// same OpenMP threads.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <fftw3.h>
#include <gsl/gsl_sf_bessel.h>
#include <gsl/gsl_sf_hyperg.h>

#include <chrono>
#include <complex>
#include <vector>

#include "core/MathUtil.h"
#include "numerics/Cmath.h"
#include "numerics/Funct.h"
#include "numerics/Rand.h"

namespace {

// Seconds per call of f, from a short timed run.
template <class F>
double PerCall(F&& f, int calls) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) f(i);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / calls;
}

void BM_Hyp2F1_Complex(benchmark::State& st) {
  // A spread of regions: series at 0, transformations, expansions at 1 and infinity.
  const std::complex<double> zs[] = {{0.3, -0.35}, {-0.8, 0},  {5, 2},
                                     {0.95, 0.1},  {0.9, 0.6}, {-20, 0}};
  const std::complex<double> a(0.4, 0.1), b(1.3, 0), c(2.2, 0.5);
  int i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(Hypergeometric2F1(a, b, c, zs[i++ % 6]));
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_Hyp2F1_Complex);

void BM_Hyp2F1_RealSeries_Ours(benchmark::State& st) {
  double x = 0.1;
  for (auto _ : st) {
    benchmark::DoNotOptimize(Hypergeometric2F1(0.4, 1.3, 2.2, x));
    x = x < 0.8 ? x + 0.01 : 0.1;
  }
  st.SetItemsProcessed(st.iterations());
  const double ours = PerCall(
      [](int i) {
        benchmark::DoNotOptimize(Hypergeometric2F1(0.4, 1.3, 2.2, 0.1 + 0.001 * (i % 700)));
      },
      20000);
  const double gsl = PerCall(
      [](int i) {
        benchmark::DoNotOptimize(gsl_sf_hyperg_2F1(0.4, 1.3, 2.2, 0.1 + 0.001 * (i % 700)));
      },
      20000);
  st.counters["ratio_to_gsl"] = ours / gsl;
}
BENCHMARK(BM_Hyp2F1_RealSeries_Ours);

void BM_Hyp2F1_RealSeries_GSL(benchmark::State& st) {
  double x = 0.1;
  for (auto _ : st) {
    benchmark::DoNotOptimize(gsl_sf_hyperg_2F1(0.4, 1.3, 2.2, x));
    x = x < 0.8 ? x + 0.01 : 0.1;
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_Hyp2F1_RealSeries_GSL);

void BM_Kelvin(benchmark::State& st) {
  double x = 0.05;
  for (auto _ : st) {
    benchmark::DoNotOptimize(QZ_Special::KelvinK0(x));
    x = x < 30 ? x * 1.07 : 0.05;
  }
  st.SetItemsProcessed(st.iterations());
  const double ours = PerCall(
      [](int i) { benchmark::DoNotOptimize(QZ_Special::KelvinK0(0.05 + 0.03 * (i % 1000))); },
      20000);
  const double gsl = PerCall(
      [](int i) { benchmark::DoNotOptimize(gsl_sf_bessel_K0(0.05 + 0.03 * (i % 1000))); }, 20000);
  st.counters["ratio_to_gsl_real_K0"] = ours / gsl;
}
BENCHMARK(BM_Kelvin);

void BM_RealK0_GSL(benchmark::State& st) {
  double x = 0.05;
  for (auto _ : st) {
    benchmark::DoNotOptimize(gsl_sf_bessel_K0(x));
    x = x < 30 ? x * 1.07 : 0.05;
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_RealK0_GSL);

void BM_CorrelatedField1024(benchmark::State& st) {
  QZ_Rand_SpatialCorrelated f("fun=exponential SCL=0.05 min=-1 max=1");
  const int n = 1024;
  double** rows = QZ_Math::Alloc2DDouble(n, n);
  for (auto _ : st) {
    f.GenerateField(1.0, rows, n, n);
    benchmark::DoNotOptimize(rows[0]);
  }
  const double ours = PerCall([&](int) { f.GenerateField(1.0, rows, n, n); }, 3);
  QZ_Math::Free2D(rows);
  st.SetItemsProcessed(st.iterations() * n * n);
  // The peer: three FFTW 2-D real transforms of the same size, planned by
  // FFTW's OpenMP planner on the threads the field's transforms run on (the
  // program's own plans stay single-threaded: the planner is put back).
  static const bool threaded = fftw_init_threads() != 0;
  const int threads = omp_get_max_threads();
  if (threaded) fftw_plan_with_nthreads(threads);
  std::vector<double> in(std::size_t(n) * n, 0.5);
  fftw_complex* out = fftw_alloc_complex(std::size_t(n) * (n / 2 + 1));
  fftw_plan fw = fftw_plan_dft_r2c_2d(n, n, in.data(), out, FFTW_ESTIMATE);
  fftw_plan bw = fftw_plan_dft_c2r_2d(n, n, out, in.data(), FFTW_ESTIMATE);
  if (threaded) fftw_plan_with_nthreads(1);
  const double peer = PerCall(
      [&](int) {
        fftw_execute(fw);
        fftw_execute(fw);
        fftw_execute(bw);
      },
      3);
  fftw_destroy_plan(fw);
  fftw_destroy_plan(bw);
  fftw_free(out);
  st.counters["field_ms"] = ours * 1e3;
  st.counters["fftw_ms"] = peer * 1e3;
  st.counters["fftw_threads"] = threaded ? threads : 1;
  st.counters["ratio_to_fftw"] = ours / peer;
}
BENCHMARK(BM_CorrelatedField1024)->Unit(benchmark::kMillisecond);

void BM_FFTW_ThreeReal2D1024(benchmark::State& st) {
  const int n = 1024;
  std::vector<double> in(std::size_t(n) * n, 0.5);
  fftw_complex* out = fftw_alloc_complex(std::size_t(n) * (n / 2 + 1));
  fftw_plan fw = fftw_plan_dft_r2c_2d(n, n, in.data(), out, FFTW_ESTIMATE);
  fftw_plan bw = fftw_plan_dft_c2r_2d(n, n, out, in.data(), FFTW_ESTIMATE);
  for (auto _ : st) {
    fftw_execute(fw);
    fftw_execute(fw);
    fftw_execute(bw);
    benchmark::DoNotOptimize(in.data());
  }
  fftw_destroy_plan(fw);
  fftw_destroy_plan(bw);
  fftw_free(out);
  st.SetItemsProcessed(st.iterations() * n * n);
}
BENCHMARK(BM_FFTW_ThreeReal2D1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
