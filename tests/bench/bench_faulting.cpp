// The rate-and-state fault models: the dense right-hand side of 2025 cells
// beside two Eigen matrix-vector products of that size, the planned-FFT
// transfer of 128 x 128 cells beside one forward and two inverse FFTW
// transforms of that size, and 1000 steps of the 2-D demonstration model.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <Eigen/Dense>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/Solver.h"
#include "faults/Fault2D.h"
#include "faults/cycle/Fault3D.h"
#include "faults/cycle/Fault3DModel.h"

namespace {

// The sample 3-D text with another title (form) and grid size.
std::string BenchFltModel(const char* title, int nodes) {
  std::ifstream in(std::string(LV_SOURCE_DIR) + "/samples/faulting/strike_slip.f3d");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  text.replace(text.find("Strike-slip"), 11, title);
  for (const char* axis : {"x: min=-6400 max=6400 ng=33", "y: min=-6400 max=6400 ng=33"}) {
    std::string repl = axis;
    repl.replace(repl.find("ng=33"), 5, "ng=" + std::to_string(nodes));
    text.replace(text.find(axis), std::string(axis).size(), repl);
  }
  const std::string p =
      (std::filesystem::temp_directory_path() / ("lv_bench_flt_" + std::to_string(nodes) + ".f3d"))
          .string();
  std::ofstream(p) << text;
  return p;
}

void BM_FaultDenseDerivatives(benchmark::State& state) {
  QZ_Running run;
  QZ_Fault3D f(nullptr, &run);
  if (f.ReadFile(BenchFltModel("other", 46)) != 1) {
    state.SkipWithError(f.LastError().c_str());
    return;
  }
  QZ_Fault3D_3X* m = f.model.get();
  // ln(V/V0) of every cell first in its triple; the rest as read.
  std::vector<double> y(3 * static_cast<size_t>(m->n), 0.0), dydt(y.size());
  for (int j = 0; j < m->n; ++j) y[3 * j] = -2.0 + 1e-3 * j;
  for (auto _ : state) {
    m->Derivatives(y.data(), dydt.data());
    benchmark::DoNotOptimize(dydt.data());
  }
  state.counters["cells"] = m->n;
}
BENCHMARK(BM_FaultDenseDerivatives)->Unit(benchmark::kMicrosecond);

void BM_FaultDenseEigenReference(benchmark::State& state) {
  const int n = 45 * 45;
  Eigen::MatrixXd gs = Eigen::MatrixXd::Random(n, n), gn = Eigen::MatrixXd::Random(n, n);
  Eigen::VectorXd u = Eigen::VectorXd::Random(n), t(n), s(n);
  for (auto _ : state) {
    t.noalias() = gs * u;
    s.noalias() = gn * u;
    benchmark::DoNotOptimize(t.data());
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_FaultDenseEigenReference)->Unit(benchmark::kMicrosecond);

void BM_FaultPlannedFftTransfer(benchmark::State& state) {
  QZ_Running run;
  QZ_Fault3D f(nullptr, &run);
  if (f.ReadFile(BenchFltModel("Strike-slip", 129)) != 1) {
    state.SkipWithError(f.LastError().c_str());
    return;
  }
  auto* m = dynamic_cast<QZ_Fault3D_3X_FFT*>(f.model.get());
  if (!m) {
    state.SkipWithError("not an FFT form");
    return;
  }
  std::vector<double> u(m->n, 1e-9), tau(m->n), sig(m->n);
  for (auto _ : state) {
    m->TransferRates(u.data(), tau.data(), sig.data());
    benchmark::DoNotOptimize(tau.data());
  }
  state.counters["cells"] = m->n;
}
BENCHMARK(BM_FaultPlannedFftTransfer)->Unit(benchmark::kMicrosecond);

void BM_FaultFftwReference(benchmark::State& state) {
  const int nx = 128, ny = 128;
  fftw_complex* a = fftw_alloc_complex(nx * ny);
  fftw_complex* b = fftw_alloc_complex(nx * ny);
  fftw_complex* c = fftw_alloc_complex(nx * ny);
  fftw_plan fwd = fftw_plan_dft_2d(nx, ny, a, a, FFTW_FORWARD, FFTW_ESTIMATE);
  fftw_plan inv1 = fftw_plan_dft_2d(nx, ny, b, b, FFTW_BACKWARD, FFTW_ESTIMATE);
  fftw_plan inv2 = fftw_plan_dft_2d(nx, ny, c, c, FFTW_BACKWARD, FFTW_ESTIMATE);
  for (int i = 0; i < nx * ny; ++i) a[i][0] = 1e-9, a[i][1] = 0;
  for (auto _ : state) {
    fftw_execute(fwd);
    for (int i = 0; i < nx * ny; ++i) b[i][0] = c[i][0] = a[i][0], b[i][1] = c[i][1] = a[i][1];
    fftw_execute(inv1);
    fftw_execute(inv2);
    benchmark::DoNotOptimize(b);
  }
  fftw_destroy_plan(fwd), fftw_destroy_plan(inv1), fftw_destroy_plan(inv2);
  fftw_free(a), fftw_free(b), fftw_free(c);
}
BENCHMARK(BM_FaultFftwReference)->Unit(benchmark::kMicrosecond);

void BM_FaultDemoThousandSteps(benchmark::State& state) {
  for (auto _ : state) {
    QZ_Fault2D_3X f;
    f.MakeDemo();
    for (int k = 0; k < 100; ++k)
      if (f.RunSteps(10, f.run.eps) != 0) break;
    benchmark::DoNotOptimize(f.t);
  }
}
BENCHMARK(BM_FaultDemoThousandSteps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
