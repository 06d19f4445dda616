// Space-time ETAS on 10 000 events: one evaluation of the negative
// log-likelihood with its gradient and without, one smoothing pass (the
// background rates and probabilities) and a whole Davidon fit, each on 1 and
// 8 threads, and a Powell fit on 8 threads. Yardsticks in the same run, each on as many threads
// running at once as the figure beside it: a plain loop over the same event pairs doing only a
// distance and one exponential per pair, the same evaluation through the engine's plain loops,
// the floor of the pair arithmetic (the same pairs through SLEEF's vector logarithms and
// exponential: two logarithms and one exponential a pair, the transcendental part of a pair
// term) and the multiply-add peak; the printed ratios are times over the yardstick's, the
// yardstick's own figure beside them.
//
// Every benchmark starts from the same engine state (the smoothing pass and the fits change the
// rates, probabilities and parameters; they are put back), so a fit's evaluations do not depend
// on what ran before it.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <omp.h>
#include <sleef.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "seismicity/EtasSpace.h"
#include "seismicity/EtasSpaceLanes.h"
#include "yardstick.h"

namespace {

constexpr int kEvents = 10000;
const double kTruth[8] = {1.0, 0.25, 0.01, 1.2, 1.3, 0.0005, 1.8, 0.6};

// An engine on the first n events of a simulated catalogue on the unit square,
// with its bandwidths and one smoothing pass at the simulation's parameters,
// and the state it was made with (put back before each benchmark).
struct QZ_BenchEngine {
  QZ_ETASx e;
  std::vector<double> phi, u;
  double Ib = 0;
  void Restore() {
    e.phi = phi;
    e.u = u;
    e.Ib = Ib;
    std::copy(kTruth, kTruth + 8, e.theta);
    for (int k = 0; k < 8; ++k) e.xs[k] = std::sqrt(kTruth[k]);
    e.log.clear();
  }
};

// The 10 000 events of 300 days (the fits' catalogue) and the 100 000 of 3 300
// days (its first 20 000 for the scaling).
const EtasSpaceSimulated& Simulated(int n) {
  static const EtasSpaceSimulated a = SimulateEtasSpace(kTruth, 30.0, 300, 0, 1, 0, 1, 11);
  static const EtasSpaceSimulated b = SimulateEtasSpace(kTruth, 30.0, 3300, 0, 1, 0, 1, 11);
  return n <= kEvents ? a : b;
}

QZ_BenchEngine& EngineOf(int n) {
  static std::map<int, QZ_BenchEngine*> engines;
  QZ_BenchEngine*& b = engines[n];
  if (!b) {
    const EtasSpaceSimulated& s = Simulated(n);
    n = std::min<int>(n, int(s.t.size()));
    auto head = [n](const std::vector<double>& v) {
      return std::vector<double>(v.begin(), v.begin() + n);
    };
    b = new QZ_BenchEngine;
    b->e.SetModel(head(s.t), head(s.x), head(s.y), head(s.m), {0, 1, 1, 0}, {0, 0, 1, 1}, 0,
                  s.t[n - 1]);
    std::copy(kTruth, kTruth + 8, b->e.theta);
    for (int k = 0; k < 8; ++k) b->e.xs[k] = std::sqrt(kTruth[k]);
    const int threads = omp_get_max_threads();
    omp_set_num_threads(8);
    b->e.ComputeBandwidths(5, 0.02);
    b->e.EstimateBackgroundRates();
    omp_set_num_threads(threads);
    b->phi = b->e.phi;
    b->u = b->e.u;
    b->Ib = b->e.Ib;
  }
  b->Restore();
  return *b;
}

QZ_ETASx& Engine() { return EngineOf(kEvents).e; }

// The plain pair loop on the threads OpenMP is given (rows dealt out
// dynamically, as the likelihood deals them).
double Yardstick() {
  QZ_ETASx& e = Engine();
  double s = 0;
#pragma omp parallel for schedule(dynamic, 64) reduction(+ : s)
  for (int i = 0; i < kEvents; ++i)
    for (int j = 0; j < i; ++j) {
      const double dx = e.x[i] - e.x[j], dy = e.y[i] - e.y[j];
      s += std::exp(-(dx * dx + dy * dy) - (e.t[i] - e.t[j]));
    }
  return s;
}

double Seconds(double (*f)()) {
  auto t0 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(f());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The yardstick on `threads` threads running at once, timed once per run and
// thread count (best of three); the threads OpenMP is given are put back.
double YardstickSeconds(int threads) {
  static std::map<int, double> best;
  auto it = best.find(threads);
  if (it != best.end()) return it->second;
  const int was = omp_get_max_threads();
  omp_set_num_threads(threads);
  double b = 1e30;
  for (int k = 0; k < 3; ++k) b = std::min(b, Seconds(&Yardstick));
  omp_set_num_threads(was);
  return best[threads] = b;
}

// Per-event factors of the pair terms at the simulation's parameters (kernel 1).
struct QZ_PairFactors {
  std::vector<double> coef, invD;
  double c = 0, p = 0, q = 0;
  EtasPairData Data(const QZ_ETASx& e) const {
    return {e.t.data(), e.x.data(), e.y.data(), e.m.data(), coef.data(), invD.data()};
  }
};
QZ_PairFactors Factors(const QZ_ETASx& e) {
  QZ_PairFactors f;
  const double A = kTruth[1], al = kTruth[3], d = kTruth[5], g = kTruth[7];
  f.c = kTruth[2], f.p = kTruth[4], f.q = kTruth[6];
  for (size_t j = 0; j < e.t.size(); ++j) {
    const double D = d * std::exp(g * e.m[j]);
    f.coef.push_back(A * std::exp(al * e.m[j]) * (f.p - 1) / f.c * (f.q - 1) / (M_PI * D));
    f.invD.push_back(1 / D);
  }
  return f;
}

// The engine's pair kernel over all pairs of the 10 000 events on one thread.
double PairKernel(bool grad) {
  static const QZ_PairFactors f = Factors(Engine());
  const QZ_ETASx& e = Engine();
  const EtasPairData d = f.Data(e);
  double total = 0, s[7];
  for (int i = 1; i < kEvents; ++i) {
    EtasPairSumsLanes(d, i, f.c, f.p, f.q, false, grad, s);
    total += s[0];
  }
  return total;
}
double PairKernelValue() { return PairKernel(false); }
double PairKernelGradient() { return PairKernel(true); }

// SLEEF's header declares its AVX2 forms only when the whole file is built for
// AVX2; this program runs everywhere and calls them after asking the processor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
extern "C" __m256d Sleef_logd4_u35avx2(__m256d);
extern "C" __m256d Sleef_expd4_u10avx2(__m256d);
#pragma GCC diagnostic pop

// The floor of the pair arithmetic: the same pairs, four at a time, through
// SLEEF's AVX2 logarithm (3.5 ulp) and exponential: ln(1 + dt/c), ln(1 + z)
// and e^(-p L1 - q L2) times the event factor, summed; rows first..n-1 of the
// engine's events on the threads OpenMP is given (dealt out as the likelihood
// deals them). 0 without AVX2.
__attribute__((target("avx2,fma"))) double SleefPairsAvx2(const QZ_ETASx& e,
                                                          const QZ_PairFactors& f, int first) {
  const int n = int(e.t.size());
  const __m256d one = _mm256_set1_pd(1.0), invc = _mm256_set1_pd(1 / f.c),
                np = _mm256_set1_pd(-f.p), nq = _mm256_set1_pd(-f.q);
  double total = 0;
#pragma omp parallel for schedule(dynamic, kEtasRowChunk) reduction(+ : total)
  for (int k = 0; k < n - first; ++k) {
    const int i = n - 1 - k;
    const __m256d ti = _mm256_set1_pd(e.t[i]), xi = _mm256_set1_pd(e.x[i]),
                  yi = _mm256_set1_pd(e.y[i]);
    __m256d acc = _mm256_setzero_pd();
    for (int j = 0; j + 4 <= i; j += 4) {
      const __m256d dt = _mm256_sub_pd(ti, _mm256_loadu_pd(&e.t[j]));
      const __m256d dx = _mm256_sub_pd(xi, _mm256_loadu_pd(&e.x[j]));
      const __m256d dy = _mm256_sub_pd(yi, _mm256_loadu_pd(&e.y[j]));
      const __m256d r2 = _mm256_fmadd_pd(dx, dx, _mm256_mul_pd(dy, dy));
      const __m256d L1 = Sleef_logd4_u35avx2(_mm256_fmadd_pd(dt, invc, one));
      const __m256d L2 = Sleef_logd4_u35avx2(_mm256_fmadd_pd(r2, _mm256_loadu_pd(&f.invD[j]), one));
      const __m256d w = Sleef_expd4_u10avx2(_mm256_fmadd_pd(np, L1, _mm256_mul_pd(nq, L2)));
      acc = _mm256_fmadd_pd(w, _mm256_loadu_pd(&f.coef[j]), acc);
    }
    double a[4];
    _mm256_storeu_pd(a, acc);
    total += a[0] + a[1] + a[2] + a[3];
  }
  return total;
}
double SleefPairsOn(const QZ_ETASx& e, const QZ_PairFactors& f, int first) {
  return __builtin_cpu_supports("avx2") ? SleefPairsAvx2(e, f, first) : 0;
}
// The 10 000 events' pairs on one thread.
double SleefPairs() {
  static const QZ_PairFactors f = Factors(Engine());
  omp_set_num_threads(1);
  return SleefPairsOn(Engine(), f, 1);
}
// The arithmetic floor of a pair term: its three transcendentals as
// polynomials of degree 10 (30 multiply-adds) and the ten operations of the
// time and distance differences, the squared distance, the arguments and the
// weight: 40 vector operations per vector of pairs at the multiply-add peak
// (yardstick::FmaRate, measured on the kernel's threads running at once).
constexpr double kPairOperations = 40;

double Best(double (*f)(), int runs) {
  double b = 1e30;
  for (int k = 0; k < runs; ++k) b = std::min(b, Seconds(f));
  return b;
}

// Pairs of the pair loops over the first n events (rows 1..n-1, as the kernel
// runs them in whole vectors of `width`, the last one padded).
double Pairs(int n) { return 0.5 * double(n) * double(n - 1); }

void Objective(benchmark::State& st, bool gradient) {
  QZ_ETASx& e = Engine();
  omp_set_num_threads(int(st.range(0)));
  double g[8], seconds = 0;
  for (auto _ : st) {
    e.log.clear();
    seconds += yardstick::Seconds(
        [&] { benchmark::DoNotOptimize(e.Fun15(e.xs, gradient ? g : nullptr)); });
  }
  // The plain pair loop on as many threads.
  const double yard = YardstickSeconds(int(st.range(0)));
  st.counters["yardstick_s"] = yard;
  st.counters["x_yardstick"] = seconds / double(st.iterations()) / yard;
  st.counters["pairs/s"] =
      benchmark::Counter(0.5 * kEvents * kEvents, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SpaceLikelihoodWithGradient(benchmark::State& st) { Objective(st, true); }
void BM_SpaceLikelihoodValue(benchmark::State& st) { Objective(st, false); }

void BM_SpaceSmoothingPass(benchmark::State& st) {
  QZ_ETASx& e = Engine();
  omp_set_num_threads(int(st.range(0)));
  for (auto _ : st) {
    e.EstimateBackgroundRates();
    e.UpdateBackgroundProbabilities();
  }
  Engine();  // the state it was made with
}

// A whole fit from the start values of a control file after one smoothing
// pass (option 1, Davidon, as the control file is written; option 3, Powell,
// the other choice); the evaluations it took, their mean time and the fit's
// time over (evaluations x the serial yardstick) are counters.
struct QZ_FitRun {
  double seconds = 0;
  int evaluations = 0, computed = 0;
  double gradientNorm = 0, objective = 0;
  long temporal = 0;  // evaluations of the temporal fit
  double temporalSeconds = 0;
  double start[8] = {}, theta[8] = {};
  std::string tries;  // the tries of each line search, in order
};
QZ_FitRun RunFitOn(QZ_ETASx& e, int option, bool keepStepLength, bool gradientSearch,
                   bool temporalStart);
QZ_FitRun RunFit(int option, bool keepStepLength = true, bool gradientSearch = true,
                 bool temporalStart = false) {
  QZ_FitRun r = RunFitOn(Engine(), option, keepStepLength, gradientSearch, temporalStart);
  Engine();
  return r;
}
// The same on any engine (its state is not put back); with temporalStart the
// start values come from the temporal fit first (its time counted in the
// fit's).
QZ_FitRun RunFitOn(QZ_ETASx& e, int option, bool keepStepLength, bool gradientSearch,
                   bool temporalStart) {
  const double start[8] = {0.5, 0.2, 0.02, 1.5, 1.1, 0.001, 1.5, 1.0};
  std::copy(start, start + 8, e.theta);
  for (int k = 0; k < 8; ++k) e.xs[k] = std::sqrt(start[k]);
  e.option = option;
  e.keepStepLength = keepStepLength;
  e.gradientLineSearch = gradientSearch;
  const int calls0 = QZ_ETASx::Fun15Calls(), computed0 = e.evaluationsComputed;
  auto t0 = std::chrono::steady_clock::now();
  if (temporalStart) e.SeedFromTemporalFit();
  const double seedSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  QZ_FitRun r;
  std::copy(e.theta, e.theta + 8, r.start);
  e.FitParameters(1);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.evaluations = QZ_ETASx::Fun15Calls() - calls0;
  for (size_t at = e.log.find("tries="); at != std::string::npos; at = e.log.find("tries=", at + 6))
    r.tries += (r.tries.empty() ? "" : " ") + std::to_string(std::atoi(e.log.c_str() + at + 6));
  r.computed = e.evaluationsComputed - computed0;
  r.gradientNorm = e.lastGradientNorm;
  r.objective = e.lastObjective;
  r.temporal = temporalStart ? e.temporalEvaluations : 0;
  r.temporalSeconds = seedSeconds;
  std::copy(e.theta, e.theta + 8, r.theta);
  e.keepStepLength = true;
  e.gradientLineSearch = true;
  return r;
}

void Fit(benchmark::State& st, int option) {
  omp_set_num_threads(int(st.range(0)));
  QZ_FitRun r;
  for (auto _ : st) {
    r = RunFit(option);
    st.SetIterationTime(r.seconds);
  }
  st.counters["evaluations"] = r.evaluations;
  st.counters["computed"] = r.computed;
  st.counters["s/evaluation"] = r.seconds / std::max(r.evaluations, 1);
  st.counters["x_yardstick_per_evaluation"] =
      r.seconds / (std::max(r.evaluations, 1) * YardstickSeconds(int(st.range(0))));
  st.counters["yardstick_s"] = YardstickSeconds(int(st.range(0)));
  if (option == 1) st.counters["gradient_norm"] = r.gradientNorm;
}

void BM_SpaceFitDavidon(benchmark::State& st) { Fit(st, 1); }
void BM_SpaceFitPowell(benchmark::State& st) { Fit(st, 3); }

void BM_YardstickPairLoop(benchmark::State& st) {
  omp_set_num_threads(int(st.range(0)));
  for (auto _ : st) benchmark::DoNotOptimize(Yardstick());
  st.counters["pairs/s"] =
      benchmark::Counter(0.5 * kEvents * kEvents, benchmark::Counter::kIsIterationInvariantRate);
}

// The pair kernel alone and its SLEEF floor, one thread.
void PairLoop(benchmark::State& st, double (*f)()) {
  double seconds = 0;
  for (auto _ : st) seconds += Seconds(f);
  st.counters["ns_per_pair"] = seconds / double(st.iterations()) / Pairs(kEvents) * 1e9;
}
void BM_PairKernelValue(benchmark::State& st) { PairLoop(st, &PairKernelValue); }
void BM_PairKernelGradient(benchmark::State& st) { PairLoop(st, &PairKernelGradient); }
void BM_PairFloorSleef(benchmark::State& st) { PairLoop(st, &SleefPairs); }
void BM_FmaPeak(benchmark::State& st) {
  double peak = 0;
  for (auto _ : st) peak = std::max(peak, yardstick::FmaRate(int(st.range(0))));
  st.counters["G_vector_fma/s"] = peak;
}

// The loops' elementary functions alone on 4 096 values (range 0: 0 e^x, 1
// ln(1 + x), 3 e^x of the quadrature, 4 of the pair loops), one thread: nanoseconds per value,
// each value independent of the others (the throughput of the forms).
void BM_LanesElementary(benchmark::State& st) {
  const int which = int(st.range(0)), n = 4096;
  std::vector<double> in(n), out(n);
  for (int k = 0; k < n; ++k) in[k] = which == 1 ? 0.01 * k : -0.01 * k;
  for (auto _ : st) {
    EtasLanesElementary(which, in.data(), out.data(), n);
    benchmark::DoNotOptimize(out.data());
  }
  st.counters["ns_per_value"] = benchmark::Counter(
      double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LanesElementary)->Arg(0)->Arg(1)->Arg(3)->Arg(4);

// The pair kernel alone (with the gradient) over the last range(2) rows (all
// with 0) of the first n events (range 0) on range(1) threads, rows dealt out
// longest first in dynamic chunks of range(3) rows (the likelihood's
// kEtasRowChunk; 16 was the earlier chunk, kept as the comparison).
void BM_PairKernelThreads(benchmark::State& st) {
  QZ_ETASx& e = EngineOf(int(st.range(0))).e;
  const QZ_PairFactors f = Factors(e);
  const EtasPairData d = f.Data(e);
  const int n = int(e.t.size());
  const int rowCount = st.range(2) > 0 ? std::min(int(st.range(2)), n - 1) : n - 1;
  omp_set_num_threads(int(st.range(1)));
  const int chunk = int(st.range(3));
  std::vector<double> rows(static_cast<size_t>(n));
  for (auto _ : st) {
#pragma omp parallel for schedule(dynamic, chunk)
    for (int k = 0; k < rowCount; ++k) {
      const int i = n - 1 - k;
      double s[7];
      EtasPairSumsLanes(d, i, f.c, f.p, f.q, false, true, s);
      rows[static_cast<size_t>(i)] = s[0];
    }
    benchmark::DoNotOptimize(rows.data());
  }
  st.counters["pairs/s"] = benchmark::Counter(Pairs(n) - Pairs(n - rowCount),
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// The likelihood with its gradient on the first n events (range 0) on range(1)
// threads.
void BM_SpaceLikelihoodEvents(benchmark::State& st) {
  QZ_ETASx& e = EngineOf(int(st.range(0))).e;
  omp_set_num_threads(int(st.range(1)));
  double g[8];
  for (auto _ : st) {
    e.log.clear();
    benchmark::DoNotOptimize(e.Fun15(e.xs, g));
  }
  st.counters["pairs/s"] =
      benchmark::Counter(Pairs(int(e.t.size())), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_YardstickPairLoop)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PairKernelValue)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PairKernelGradient)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PairFloorSleef)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpaceLikelihoodWithGradient)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_SpaceLikelihoodValue)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FmaPeak)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PairKernelThreads)
    ->Args({10000, 1, 0, kEtasRowChunk})
    ->Args({10000, 8, 0, 16})
    ->Args({10000, 8, 0, kEtasRowChunk})
    ->Args({20000, 1, 0, kEtasRowChunk})
    ->Args({20000, 8, 0, 16})
    ->Args({20000, 8, 0, kEtasRowChunk})
    ->Args({100000, 1, 2000, kEtasRowChunk})
    ->Args({100000, 8, 2000, 16})
    ->Args({100000, 8, 2000, kEtasRowChunk})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_SpaceLikelihoodEvents)
    ->Args({20000, 1})
    ->Args({20000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_SpaceSmoothingPass)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpaceFitDavidon)
    ->Arg(8)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_SpaceFitPowell)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

double TimeObjective(QZ_ETASx& e, double* g) {
  e.log.clear();
  auto t0 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(e.Fun15(e.xs, g));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best of `runs` evaluations with the gradient on `threads` threads.
double BestObjective(QZ_ETASx& e, int threads, int runs) {
  omp_set_num_threads(threads);
  double g[8], b = 1e30;
  for (int k = 0; k < runs; ++k) b = std::min(b, TimeObjective(e, g));
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  // The list of benchmarks at once: no engine, no ratios.
  if (yardstick::ListingOnly(argc, argv)) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  // "--no-ratios": the benchmarks only (the ratios below take minutes).
  bool ratios = true;
  // "--start-values": only the 10 000-event fit from the default start values
  // and from the temporal fit's; with "--fit-100000" also the 100 000-event
  // fits (many minutes); "--seeded-only" then skips the 100 000-event fit from
  // the default start values.
  // "--likelihood": only the 10 000-event likelihood through both loops.
  bool fit100000 = false, onlyStarts = false, seededOnly = false, onlyLikelihood = false;
  for (int k = 1; k < argc; ++k) {
    ratios = ratios && std::strcmp(argv[k], "--no-ratios") != 0;
    fit100000 = fit100000 || std::strcmp(argv[k], "--fit-100000") == 0;
    onlyStarts = onlyStarts || std::strcmp(argv[k], "--start-values") == 0;
    seededOnly = seededOnly || std::strcmp(argv[k], "--seeded-only") == 0;
    onlyLikelihood = onlyLikelihood || std::strcmp(argv[k], "--likelihood") == 0;
  }
  Engine();
  if (onlyLikelihood) {
    // The likelihood and its gradient at the simulation's parameters on the
    // 10 000 events, through the vector loops and the plain ones (the C
    // library's functions), every digit: the same figures before and after a
    // change of the loops.
    omp_set_num_threads(8);
    QZ_ETASx& e = Engine();
    for (bool lanes : {true, false}) {
      e.useLanes = lanes;
      double g[8];
      e.log.clear();
      const double v = e.Fun15(e.xs, g);
      std::printf("%s loops: likelihood %.17g, gradient", lanes ? "vector" : "plain", v);
      for (double x : g) std::printf(" %.17g", x);
      std::printf("\n");
    }
    e.useLanes = true;
    return 0;
  }
  if (onlyStarts) {
    // The 10 000-event fit from both start values (the fitted parameters
    // and the start values the temporal fit gave).
    omp_set_num_threads(8);
    const QZ_FitRun from[2] = {RunFit(1), RunFit(1, true, true, true)};
    for (const QZ_FitRun& r : from) {
      std::printf(
          "%.2f s (temporal %.2f s), %d evaluations computed (%d calls) + %ld temporal, "
          "objective %.9f\n",
          r.seconds, r.temporalSeconds, r.computed, r.evaluations, r.temporal, r.objective);
      for (int k = 0; k < 8; ++k) std::printf(" %g->%.10g", r.start[k], r.theta[k]);
      std::printf("\n line searches' tries: %s\n", r.tries.c_str());
    }
    std::fflush(stdout);
    if (fit100000) {
      // The same on the 100 000 events (minutes each).
      QZ_ETASx& big = EngineOf(100000).e;
      std::vector<QZ_FitRun> b;
      if (!seededOnly) b.push_back(RunFitOn(big, 1, true, true, false));
      EngineOf(100000);
      b.push_back(RunFitOn(big, 1, true, true, true));
      for (const QZ_FitRun& r : b) {
        std::printf(
            "100 000 events: %.1f s (temporal %.2f s), %d evaluations computed (%d "
            "calls, %.2f s each) + %ld temporal, objective %.9f, gradient norm %.2g\n",
            r.seconds, r.temporalSeconds, r.computed, r.evaluations,
            (r.seconds - r.temporalSeconds) / std::max(r.computed, 1), r.temporal, r.objective,
            r.gradientNorm);
        for (int k = 0; k < 8; ++k) std::printf(" %g->%.10g", r.start[k], r.theta[k]);
        std::printf("\n line searches' tries: %s\n", r.tries.c_str());
      }
    }
    return 0;
  }
  std::printf("events %d, targets %d, yardstick pair loop %.3f s on 1 thread, %.3f s on 8\n",
              kEvents, Engine().nc, YardstickSeconds(1), YardstickSeconds(8));
  benchmark::RunSpecifiedBenchmarks();
  if (!ratios) {
    benchmark::Shutdown();
    return 0;
  }
  // Ratios, measured once more outside the benchmark loop: against the
  // yardstick on as many threads and against the engine's plain loops.
  QZ_ETASx& e = Engine();
  for (int threads : {1, 8}) {
    e.useLanes = true;
    const double s = BestObjective(e, threads, 2);
    e.useLanes = false;
    const double plain = BestObjective(e, threads, 1);
    e.useLanes = true;
    const double yard = YardstickSeconds(threads);
    std::printf(
        "likelihood+gradient on %d threads: %.3f s = %.2f x the yardstick pair loop on %d threads "
        "(%.3f s), %.2f x the plain loops (%.3f s)\n",
        threads, s, s / yard, threads, yard, s / plain, plain);
  }
  // The vector loops' likelihood against the plain loops' (the C library's
  // functions, the reference) at the same parameters.
  {
    double g[8];
    e.log.clear();
    e.useLanes = true;
    const double lanes = e.Fun15(e.xs, g);
    e.useLanes = false;
    const double plain = e.Fun15(e.xs, g);
    e.useLanes = true;
    std::printf(
        "likelihood of the vector loops %.12f, of the plain loops %.12f: relative "
        "difference %.1e (goal 1e-9)\n",
        lanes, plain, std::fabs(lanes - plain) / std::fabs(plain));
  }
  // The whole Davidon fit, best and spread of a few runs (the machine may be
  // shared), against the yardstick and against the same fit with the line
  // searches started from the minimiser's carried step factor. Every run must
  // take the same evaluations to the same parameters (bit for bit), on 8
  // threads and on 1.
  QZ_FitRun first;
  bool reproducible = true;
  for (int threads : {8, 1}) {
    omp_set_num_threads(threads);
    const int runs = threads == 1 ? 1 : 3;
    double best = 1e30, worst = 0;
    QZ_FitRun r;
    for (int k = 0; k < runs; ++k) {
      r = RunFit(1);
      if (first.evaluations == 0) first = r;
      reproducible = reproducible && r.evaluations == first.evaluations &&
                     std::memcmp(r.theta, first.theta, sizeof r.theta) == 0;
      best = std::min(best, r.seconds);
      worst = std::max(worst, r.seconds);
    }
    const double yard = YardstickSeconds(threads);
    std::printf(
        "Davidon fit on %d threads: best %.2f s of %d (worst %.2f s), %d evaluations computed "
        "(%d calls), %.3f s each = %.2f x the yardstick pair loop on %d threads (%.3f s), "
        "gradient norm %.2g\n",
        threads, best, runs, worst, r.computed, r.evaluations, best / r.computed,
        best / (r.computed * yard), threads, yard, r.gradientNorm);
    if (threads == 8) {
      const QZ_FitRun value = RunFit(1, true, false);
      std::printf(
          "  with the value-only line searches: %.2f s, %d evaluations computed (%d calls), "
          "%.2f x the time of the fit above\n",
          value.seconds, value.computed, value.evaluations, value.seconds / best);
      const QZ_FitRun old = RunFit(1, false, false);
      std::printf(
          "  with the value-only line searches from the carried step factor: %.2f s, %d "
          "evaluations computed (%d calls), %.2f x the time of the fit above\n",
          old.seconds, old.computed, old.evaluations, old.seconds / best);
    }
  }
  // From the temporal fit's start values (what a run does when the control
  // file holds the default start values), on 8 threads: evaluations against
  // those from the defaults, and the optimum reached.
  omp_set_num_threads(8);
  const QZ_FitRun seeded = RunFit(1, true, true, true);
  {
    double most = 0;
    for (int k = 0; k < 8; ++k)
      most = std::max(most, std::fabs(seeded.theta[k] - first.theta[k]) / first.theta[k]);
    std::printf(
        "Davidon fit from the temporal fit's start values on 8 threads: %.2f s, %d evaluations "
        "computed (%d calls) + %ld of the temporal fit, against %d from the default start "
        "values; objective %.9f against %.9f, parameters within %.1e relative\n",
        seeded.seconds, seeded.computed, seeded.evaluations, seeded.temporal, first.computed,
        seeded.objective, first.objective, most);
  }
  std::printf(
      "Davidon fits of this run: %s (%d evaluations each)\n",
      reproducible ? "all the same parameters bit for bit" : "DIFFERENT evaluations or parameters",
      first.evaluations);
  // The pair kernel against its floor (one thread, the 10 000 events' pairs).
  const double pairs10 = Pairs(kEvents);
  const double kv = Best(&PairKernelValue, 2) / pairs10,
               kg = Best(&PairKernelGradient, 2) / pairs10;
  const double floorPair = Best(&SleefPairs, 2) / pairs10;
  std::printf(
      "pair kernel on 1 thread: value %.2f ns/pair, with gradient %.2f ns/pair; SLEEF floor "
      "(2 logarithms + 1 exponential) %.2f ns/pair: value %.2f x the floor, with gradient "
      "%.2f x\n",
      kv * 1e9, kg * 1e9, floorPair * 1e9, kv / floorPair, kg / floorPair);
  const double peak = yardstick::BestFmaRate(1);
  const int width = 4;  // the floor's vectors (AVX2)
  const double idealPair = peak > 0 ? kPairOperations / (peak * width) * 1e-9 : 0;
  std::printf(
      "multiply-add peak of one core %.2f G vectors/s: %.0f operations per %d pairs = %.2f "
      "ns/pair (value kernel %.2f x that, with gradient %.2f x)\n",
      peak, kPairOperations, width, idealPair * 1e9, idealPair > 0 ? kv / idealPair : 0.0,
      idealPair > 0 ? kg / idealPair : 0.0);
  // Thread scaling on 20 000 and 100 000 events, and the 100 000-event fit:
  // its evaluations are about those of the 10 000-event fit (the same start
  // and model).
  for (int n : {20000, 100000}) {
    QZ_ETASx& big = EngineOf(n).e;
    if (int(big.t.size()) < n) {
      std::printf("the simulated catalogue has fewer than %d events (%zu)\n", n, big.t.size());
      continue;
    }
    const double eight = BestObjective(big, 8, n > 50000 ? 2 : 3);
    double one;
    if (n > 50000) {
      // The last 5 000 rows (each of about 95 000 pairs) and their integral
      // terms on 1 and on 8 threads; the one-thread time of all rows is the
      // eight-thread time times that scaling.
      const int ista = big.ista, ista2 = big.ista2;
      big.ista = big.iend - 5000;
      big.ista2 = big.iend2 - 5000;
      const double partOne = BestObjective(big, 1, 1), partEight = BestObjective(big, 8, 3);
      big.ista = ista;
      big.ista2 = ista2;
      one = eight * partOne / partEight;
      std::printf(
          "100 000 events, the last 5 000 rows: 1 thread %.2f s, 8 threads %.3f s (scaling %.2f)\n",
          partOne, partEight, partOne / partEight);
    } else {
      one = BestObjective(big, 1, 2);
    }
    // The floors of the pairs alone on 8 threads running at once (the
    // quadrature comes on top): the SLEEF pass over all its pairs, and the
    // multiply-add peak of 8 threads together.
    const QZ_PairFactors f = Factors(big);
    omp_set_num_threads(8);
    double floorEval = 1e30;
    for (int k = 0; k < (n > 50000 ? 1 : 2); ++k)
      floorEval =
          std::min(floorEval,
                   yardstick::Seconds([&] { benchmark::DoNotOptimize(SleefPairsOn(big, f, 1)); }));
    if (!__builtin_cpu_supports("avx2")) floorEval = 0;
    const double peak8 = yardstick::BestFmaRate(8);
    const double idealEval = peak8 > 0 ? Pairs(n) * kPairOperations / (peak8 * width) * 1e-9 : 0;
    std::printf(
        "%d events (%d targets): likelihood+gradient on 8 threads %.3f s = %.0f M pairs/s, on 1 "
        "thread %.3f s%s (scaling %.2f); floor of its pairs on 8 threads at once: SLEEF %.3f s "
        "(%.2f x), multiply-add peak of 8 threads %.2f G vectors/s: %.3f s (%.2f x)\n",
        n, big.nc, eight, Pairs(n) / eight * 1e-6, one, n > 50000 ? " (projected)" : "",
        one / eight, floorEval, floorEval > 0 ? eight / floorEval : 0.0, peak8, idealEval,
        idealEval > 0 ? eight / idealEval : 0.0);
    if (n == 100000) {
      for (int k = 0; k < 2; ++k) {
        const int ev = k ? seeded.computed : first.computed;
        std::printf("from the %s start values: ", k ? "temporal fit's" : "default");
        std::printf(
            "100 000-event fit of %d evaluations (those of the 10 000-event fit): %.0f s on 8 "
            "threads; floor %.0f s (SLEEF) and %.0f s (multiply-add peak); goal 200 s: %s; 200 s "
            "allows %.2f ns per pair and core\n",
            ev, ev * eight, ev * floorEval, ev * idealEval, ev * eight < 200 ? "met" : "not met",
            200.0 / ev * 8 / Pairs(n) * 1e9);
      }
    }
  }
  benchmark::Shutdown();
  return 0;
}
