// The pumping-test fit's kernel: the superposed Theis response of a record's
// pumping periods, evaluated 1600 times per one-well fit. Timed against the
// same sum written directly over GSL's exponential integral E1 (the peer);
// the ratio ours / GSL is printed as a counter.
#include <benchmark/benchmark.h>
#include <gsl/gsl_sf_expint.h>

#include <chrono>
#include <cmath>
#include <vector>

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
}  // namespace

BENCHMARK(BM_PumpingResponse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PumpingResponseGsl)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
