// The pumping-test fit's kernel: the superposed Theis response of a record's
// pumping periods, evaluated 1600 times per one-well fit. Timed against the
// same sum written directly over GSL's exponential integral E1 (the peer);
// the ratio ours / GSL is printed as a counter.
//
// The differential effective medium: one step by each Eshelby method beside
// the analytic step (whole runs of 200 Simpson steps and of a Monte Carlo
// run with 1000 directions on one thread are timed as counters), and the
// 9 x 9 compliance inversion beside Eigen's PartialPivLU of the same 6 x 6
// matrices (the ratio is printed).
#include <benchmark/benchmark.h>
#include <gsl/gsl_sf_expint.h>
#include <omp.h>

#include <Eigen/Dense>

#include <chrono>
#include <cmath>
#include <array>
#include <vector>

#include "rockphysics/Elastic.h"
#include "rockphysics/ElasticDEM.h"
#include "rockphysics/ReservoirFormulas.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
struct Record {
  std::vector<double> t, q, out;
  std::vector<QZ_PumpingPeriod> periods;
  Record() {
    for (int i = 0; i < 400; ++i) {
      t.push_back(0.0125 * (i + 1));
      q.push_back((i / 50) % 2 ? 0 : 60);
    }
    out.resize(t.size());
    periods = PumpingPeriods(t.data(), q.data(), int(t.size()));
  }
};
QZ_InjectionArgs Args() {
  QZ_InjectionArgs a;
  a.mu = 1e-3, a.K = 1.4e-13, a.D = 1, a.H = 0.1;
  return a;
}
double Gsl(const Record& r, const QZ_InjectionArgs& a, double rr, std::vector<double>& out) {
  const double c = a.mu / (4 * kPi * a.K * a.H);
  for (size_t i = 0; i < r.t.size(); ++i) {
    const double ts = r.t[i] * 86400;
    double v = 0;
    for (const QZ_PumpingPeriod& p : r.periods) {
      const double s = ts - p.Ts * 86400, e = ts - p.Te * 86400;
      double w = s > 0 ? gsl_sf_expint_E1(rr * rr / (4 * a.D * s)) : 0;
      if (e > 0) w -= gsl_sf_expint_E1(rr * rr / (4 * a.D * e));
      v += c * p.Q * w;
    }
    out[i] = v;
  }
  return out.back();
}
double TimeIt(void (*f)(Record&), Record& r) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int k = 0; k < 200; ++k) f(r);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
void Ours(Record& r) {
  PumpingResponse(r.periods, Args(), 20, r.t.data(), int(r.t.size()), r.out.data(), true);
  benchmark::DoNotOptimize(r.out.back());
}
void Peer(Record& r) { benchmark::DoNotOptimize(Gsl(r, Args(), 20, r.out)); }

void BM_PumpingResponse(benchmark::State& state) {
  Record r;
  for (auto _ : state) Ours(r);
  const double ours = TimeIt(&Ours, r), peer = TimeIt(&Peer, r);
  state.counters["ratio_ours_over_gsl"] = ours / peer;
  state.counters["periods"] = double(r.periods.size());
}
void BM_PumpingResponseGsl(benchmark::State& state) {
  Record r;
  for (auto _ : state) Peer(r);
}

// ---- differential effective medium
QZ_ElasticDEM DemModel(int method) {
  QZ_ElasticDEM d;
  d.SetHostIsotropic(20, 30);
  d.SaveHost();
  d.SetInclusionHexagonal(2.25, 2.25, 2.25, 0, 0);
  d.symmetryClass = method == 1 ? 1 : 3;
  d.method = method;
  d.aspect = {1, 1, 0.01};
  d.monteCarloDirections = 1000;
  return d;
}
void BM_DemStep(benchmark::State& state) {
  QZ_ElasticDEM d = DemModel(int(state.range(0)));
  for (auto _ : state) {
    d.RestoreHost();
    benchmark::DoNotOptimize(d.Step(0.001));
  }
}
double DemRunSeconds(int method, int steps) {
  QZ_ElasticDEM d = DemModel(method);
  d.SetInclusionGroup(0, 1, 1, 0.01, 1.0);
  d.SetInclusionGroup(1, 1, 1, 1, 0.0);
  const auto t0 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(d.Run(0.2, steps, nullptr));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
void BM_DemRuns(benchmark::State& state) {
  omp_set_num_threads(1);
  for (auto _ : state) benchmark::DoNotOptimize(DemRunSeconds(1, 10));
  state.counters["simpson_200_steps_s"] = DemRunSeconds(2, 200);
  state.counters["montecarlo_200_steps_s"] = DemRunSeconds(3, 200);
  state.counters["analytic_200_steps_s"] = DemRunSeconds(1, 200);
}

struct DemMatrices {
  std::vector<std::array<double, 81>> m;
  DemMatrices() {
    for (int k = 0; k < 64; ++k) {
      QZ_ElasticDEM d;
      d.SetHostOrthorhombic(40 + k, 10, 35, 8 + 0.1 * k, 9, 30, 11, 12, 13 + 0.05 * k);
      double T[81];
      QZ_ElasticDEM::MandelToTensor(d.Stiffness(), T);
      std::array<double, 81> M;
      QZ_Elastic::TensorToMatrix9(T, M.data());
      m.push_back(M);
    }
  }
};
double InvertOurs(const DemMatrices& x) {
  double out[81], s = 0;
  for (const auto& M : x.m) {
    QZ_Elastic::InvertMatrix9(M.data(), out);
    s += out[0];
  }
  return s;
}
// Eigen on the same work: the 6 x 6 form with doubled shear rows, LU
// inverse, halved rows, back to 9 x 9.
double InvertEigen(const DemMatrices& x) {
  double s = 0, V[36], W[36], out[81];
  for (const auto& M : x.m) {
    QZ_Elastic::Matrix9ToVoigt(M.data(), V);
    Eigen::Map<Eigen::Matrix<double, 6, 6, Eigen::RowMajor>> A(V);
    A.bottomRows<3>() *= 2;
    Eigen::Matrix<double, 6, 6, Eigen::RowMajor> B =
        Eigen::PartialPivLU<Eigen::Matrix<double, 6, 6>>(A).inverse();
    B.bottomRows<3>() *= 0.5;
    Eigen::Map<Eigen::Matrix<double, 6, 6, Eigen::RowMajor>> Wm(W);
    Wm = B;
    QZ_Elastic::VoigtToMatrix9(W, out);
    s += out[0];
  }
  return s;
}
void BM_InvertMatrix9(benchmark::State& state) {
  DemMatrices x;
  for (auto _ : state) benchmark::DoNotOptimize(InvertOurs(x));
  auto time = [&](double (*f)(const DemMatrices&)) {
    const auto t0 = std::chrono::steady_clock::now();
    double s = 0;
    for (int k = 0; k < 2000; ++k) s += f(x);
    benchmark::DoNotOptimize(s);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  const double ours = time(&InvertOurs), eigen = time(&InvertEigen);
  state.counters["ratio_ours_over_eigen"] = ours / eigen;
}
void BM_InvertMatrix9Eigen(benchmark::State& state) {
  DemMatrices x;
  for (auto _ : state) benchmark::DoNotOptimize(InvertEigen(x));
}
}  // namespace

BENCHMARK(BM_DemStep)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DemRuns)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvertMatrix9)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InvertMatrix9Eigen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PumpingResponse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PumpingResponseGsl)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
