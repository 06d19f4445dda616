// The rate-and-state fault models: the dense right-hand side of 2025 cells
// beside two Eigen matrix-vector products of that size, the planned-FFT
// transfer of 128 x 128 cells beside one forward and two inverse FFTW
// transforms of that size, each with the ratio to its peer timed in the
// same run, 1000 steps of a 2-D and of a 3-D FFT model, and the spring-block
// chain's Start of 50 events with its tridiagonal step beside GSL.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_vector.h>

#include <Eigen/Dense>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/LinearAlgebra.h"
#include "core/Solver.h"
#include "faults/Fault2D.h"
#include "faults/FaultRS.h"
#include "faults/SpringBlock.h"
#include "faults/cycle/Fault3D.h"
#include "faults/cycle/Fault3DModel.h"

namespace {

// Mean seconds of one call of fn over reps calls.
template <class F>
double BenchFltSeconds(F&& fn, int reps) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int k = 0; k < reps; ++k) fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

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
  // Eigen's two matrix-vector products of the same size, timed in this run.
  const int nc = m->n;
  Eigen::MatrixXd gs = Eigen::MatrixXd::Random(nc, nc), gn = Eigen::MatrixXd::Random(nc, nc);
  Eigen::VectorXd vu = Eigen::VectorXd::Random(nc), vt(nc), vs(nc);
  const double ours = BenchFltSeconds([&] { m->Derivatives(y.data(), dydt.data()); }, 20);
  const double eigen = BenchFltSeconds(
      [&] {
        vt.noalias() = gs * vu;
        vs.noalias() = gn * vu;
        benchmark::DoNotOptimize(vt.data());
      },
      20);
  state.counters["ours_us"] = ours * 1e6;
  state.counters["eigen_us"] = eigen * 1e6;
  state.counters["eigen_time_over_ours"] = eigen / ours;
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
  // One forward and two inverse FFTW transforms of the same size.
  const int nx = m->nx, ny = m->ny;
  fftw_complex* a = fftw_alloc_complex(static_cast<size_t>(nx) * ny);
  fftw_complex* b = fftw_alloc_complex(static_cast<size_t>(nx) * ny);
  fftw_complex* c = fftw_alloc_complex(static_cast<size_t>(nx) * ny);
  fftw_plan fwd = fftw_plan_dft_2d(nx, ny, a, a, FFTW_FORWARD, FFTW_ESTIMATE);
  fftw_plan inv = fftw_plan_dft_2d(nx, ny, b, b, FFTW_BACKWARD, FFTW_ESTIMATE);
  for (int i = 0; i < nx * ny; ++i)
    a[i][0] = b[i][0] = c[i][0] = 1e-9, a[i][1] = b[i][1] = c[i][1] = 0;
  const double ours =
      BenchFltSeconds([&] { m->TransferRates(u.data(), tau.data(), sig.data()); }, 200);
  // The two inverses one after the other: on two threads (as the transfer
  // runs them) FFTW's pair was slower than this on the shared machine, so
  // the one thread's figure is the yardstick.
  const double peer = BenchFltSeconds(
      [&] {
        fftw_execute(fwd);
        fftw_execute_dft(inv, b, b);
        fftw_execute_dft(inv, c, c);
      },
      200);
  fftw_destroy_plan(fwd), fftw_destroy_plan(inv);
  fftw_free(a), fftw_free(b), fftw_free(c);
  state.counters["ours_us"] = ours * 1e6;
  state.counters["fftw_us"] = peer * 1e6;
  state.counters["ours_over_fftw"] = ours / peer;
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

// 1000 integrator steps of a 1000-cell 2-D fault (the plain sample with
// cells of 5 m) and of the 64 x 64 strike-slip grid in the planned-FFT form.
void BM_Fault2DThousandSteps(benchmark::State& state) {
  std::ifstream in(std::string(LV_SOURCE_DIR) + "/samples/faulting/plain.f2d");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  text.replace(text.find("0 100 50"), 8, "0 1000 5");
  const std::string p = (std::filesystem::temp_directory_path() / "lv_bench_flt.f2d").string();
  std::ofstream(p) << text;
  for (auto _ : state) {
    QZ_Fault2D_3X f;
    if (f.ReadFile(p) != 1) {
      state.SkipWithError(f.LastReadError().c_str());
      return;
    }
    for (int k = 0; k < 100; ++k)
      if (f.RunSteps(10, f.run.eps) != 0) break;
    benchmark::DoNotOptimize(f.t);
  }
}
BENCHMARK(BM_Fault2DThousandSteps)->Unit(benchmark::kMillisecond);

void BM_Fault3DFftThousandSteps(benchmark::State& state) {
  const std::string p = BenchFltModel("Strike-slip", 65);
  for (auto _ : state) {
    QZ_Running run;
    QZ_Fault3D f(nullptr, &run);
    if (f.ReadFile(p) != 1) {
      state.SkipWithError(f.LastError().c_str());
      return;
    }
    for (int k = 0; k < 100; ++k)
      if (f.model->RunSteps(10, f.model->run.eps) != 0) break;
    benchmark::DoNotOptimize(f.model->t);
  }
}
BENCHMARK(BM_Fault3DFftThousandSteps)->Unit(benchmark::kMillisecond);

// "Start" of the spring-block form: 50 events of the 500-block chain, and
// the chain's dynamic step (one cyclic tridiagonal solve of 500 unknowns)
// beside GSL's solve of the same system.
void BM_SpringBlockFiftyEvents(benchmark::State& state) {
  LSBmodel1D m;
  for (auto _ : state) {
    for (int k = 0; k < 50; ++k)
      if (!m.Step()) {
        state.SkipWithError(m.LastError().c_str());
        return;
      }
    benchmark::DoNotOptimize(m.time);
  }
}
BENCHMARK(BM_SpringBlockFiftyEvents)->Unit(benchmark::kMillisecond);

void BM_SpringBlockTridiagonal(benchmark::State& state) {
  LSBmodel1D m;
  for (int k = 0; k < 5; ++k) m.Step();
  const int n = m.n;
  std::vector<double> a(n), b(n), c(n), r(n), x(n);
  m.DynamicSystem(a.data(), b.data(), c.data(), r.data());
  for (auto _ : state) {
    QZ_Math::SolveCyclicTridiagonal(a.data(), b.data(), c.data(), r.data(), x.data(), n);
    benchmark::DoNotOptimize(x.data());
  }
  gsl_vector* diag = gsl_vector_alloc(n);
  gsl_vector* above = gsl_vector_alloc(n);
  gsl_vector* below = gsl_vector_alloc(n);
  gsl_vector* rhs = gsl_vector_alloc(n);
  gsl_vector* sol = gsl_vector_alloc(n);
  for (int i = 0; i < n; ++i) {
    gsl_vector_set(diag, i, b[i]);
    gsl_vector_set(above, i, c[i]);
    gsl_vector_set(below, i, i + 1 < n ? a[i + 1] : a[0]);
    gsl_vector_set(rhs, i, r[i]);
  }
  const int reps = 20000;
  const double ours = BenchFltSeconds(
      [&] { QZ_Math::SolveCyclicTridiagonal(a.data(), b.data(), c.data(), r.data(), x.data(), n); },
      reps);
  const double gsl =
      BenchFltSeconds([&] { gsl_linalg_solve_cyc_tridiag(diag, above, below, rhs, sol); }, reps);
  state.counters["gsl_us"] = gsl * 1e6;
  state.counters["ratio"] = ours / gsl;
  for (gsl_vector* v : {diag, above, below, rhs, sol}) gsl_vector_free(v);
}
BENCHMARK(BM_SpringBlockTridiagonal)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
