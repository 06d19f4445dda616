// Space-time ETAS on 10 000 events: one evaluation of the negative
// log-likelihood with its gradient and without, one smoothing pass (the
// background rates and probabilities) and a whole Davidon fit, each on 1 and
// 8 threads, and a Powell fit on 8 threads. Yardsticks in the same run: a plain serial loop over
// the same event pairs doing only a distance and one exponential per pair, and the same evaluation
// through the engine's plain loops; the printed ratios are times over the yardstick's.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "seismicity/EtasSpace.h"

namespace {

constexpr int kEvents = 10000;

QZ_ETASx& Engine() {
  static QZ_ETASx* e = [] {
    const double th[8] = {1.0, 0.25, 0.01, 1.2, 1.3, 0.0005, 1.8, 0.6};
    EtasSpaceSimulated s = SimulateEtasSpace(th, 30.0, 300, 0, 1, 0, 1, 11);
    s.t.resize(kEvents);
    s.x.resize(kEvents);
    s.y.resize(kEvents);
    s.m.resize(kEvents);
    auto* q = new QZ_ETASx;
    q->SetModel(s.t, s.x, s.y, s.m, {0, 1, 1, 0}, {0, 0, 1, 1}, 0, s.t.back());
    std::copy(th, th + 8, q->theta);
    for (int k = 0; k < 8; ++k) q->xs[k] = std::sqrt(th[k]);
    q->ComputeBandwidths(5, 0.02);
    q->EstimateBackgroundRates();
    return q;
  }();
  return *e;
}

double Yardstick() {
  QZ_ETASx& e = Engine();
  double s = 0;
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

// The serial yardstick, timed once per run (best of three).
double YardstickSeconds() {
  static const double best = [] {
    double b = 1e30;
    for (int k = 0; k < 3; ++k) b = std::min(b, Seconds(&Yardstick));
    return b;
  }();
  return best;
}

void Objective(benchmark::State& st, bool gradient) {
  QZ_ETASx& e = Engine();
  omp_set_num_threads(int(st.range(0)));
  double g[8];
  for (auto _ : st) {
    e.log.clear();
    benchmark::DoNotOptimize(e.Fun15(e.xs, gradient ? g : nullptr));
  }
  st.counters["yardstick_s"] = YardstickSeconds();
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
}

// A whole fit from the start values of a control file after one smoothing
// pass (option 1, Davidon, as the control file is written; option 3, Powell,
// the other choice); the evaluations it took, their mean time and the fit's
// time over (evaluations x the serial yardstick) are counters.
struct QZ_FitRun {
  double seconds = 0;
  int evaluations = 0;
  double gradientNorm = 0;
};
QZ_FitRun RunFit(int option, bool keepStepLength = true) {
  QZ_ETASx& e = Engine();
  const double start[8] = {0.5, 0.2, 0.02, 1.5, 1.1, 0.001, 1.5, 1.0};
  std::copy(start, start + 8, e.theta);
  for (int k = 0; k < 8; ++k) e.xs[k] = std::sqrt(start[k]);
  e.option = option;
  e.keepStepLength = keepStepLength;
  e.log.clear();
  const int calls0 = QZ_ETASx::Fun15Calls();
  auto t0 = std::chrono::steady_clock::now();
  e.FitParameters(1);
  QZ_FitRun r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.evaluations = QZ_ETASx::Fun15Calls() - calls0;
  r.gradientNorm = e.lastGradientNorm;
  e.keepStepLength = true;
  return r;
}

double YardstickSeconds();

void Fit(benchmark::State& st, int option) {
  omp_set_num_threads(int(st.range(0)));
  QZ_FitRun r;
  for (auto _ : st) {
    r = RunFit(option);
    st.SetIterationTime(r.seconds);
  }
  st.counters["evaluations"] = r.evaluations;
  st.counters["s/evaluation"] = r.seconds / std::max(r.evaluations, 1);
  st.counters["x_yardstick_per_evaluation"] =
      r.seconds / (std::max(r.evaluations, 1) * YardstickSeconds());
  if (option == 1) st.counters["gradient_norm"] = r.gradientNorm;
}

void BM_SpaceFitDavidon(benchmark::State& st) { Fit(st, 1); }
void BM_SpaceFitPowell(benchmark::State& st) { Fit(st, 3); }

void BM_YardstickPairLoop(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(Yardstick());
  st.counters["pairs/s"] =
      benchmark::Counter(0.5 * kEvents * kEvents, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_YardstickPairLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpaceLikelihoodWithGradient)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_SpaceLikelihoodValue)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpaceSmoothingPass)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpaceFitDavidon)
    ->Arg(8)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_SpaceFitPowell)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Engine();
  const double yard = YardstickSeconds();
  std::printf("events %d, targets %d, yardstick pair loop %.3f s\n", kEvents, Engine().nc, yard);
  benchmark::RunSpecifiedBenchmarks();
  // Ratios, measured once more outside the benchmark loop: against the
  // serial yardstick and against the engine's plain loops.
  QZ_ETASx& e = Engine();
  double g[8];
  auto timeIt = [&] {
    e.log.clear();
    auto t0 = std::chrono::steady_clock::now();
    e.Fun15(e.xs, g);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  for (int threads : {1, 8}) {
    omp_set_num_threads(threads);
    e.useLanes = true;
    const double s = timeIt();
    e.useLanes = false;
    const double plain = timeIt();
    e.useLanes = true;
    std::printf(
        "likelihood+gradient on %d threads: %.3f s = %.2f x the serial yardstick, %.2f x the "
        "plain loops (%.3f s)\n",
        threads, s, s / yard, s / plain, plain);
  }
  // The whole Davidon fit, best and spread of a few runs (the machine may be
  // shared), against the yardstick and against the same fit with the line
  // searches started from the minimiser's carried step factor.
  for (int threads : {8, 1}) {
    omp_set_num_threads(threads);
    const int runs = threads == 1 ? 1 : 3;
    double best = 1e30, worst = 0;
    QZ_FitRun r;
    for (int k = 0; k < runs; ++k) {
      r = RunFit(1);
      best = std::min(best, r.seconds);
      worst = std::max(worst, r.seconds);
    }
    std::printf(
        "Davidon fit on %d threads: best %.2f s of %d (worst %.2f s), %d evaluations, %.3f s "
        "each = %.2f x the serial yardstick, gradient norm %.2g\n",
        threads, best, runs, worst, r.evaluations, best / r.evaluations,
        best / (r.evaluations * yard), r.gradientNorm);
    if (threads == 8) {
      const QZ_FitRun old = RunFit(1, false);
      std::printf(
          "  with the carried step factor: %.2f s, %d evaluations (%.2f x the time of the "
          "fit above)\n",
          old.seconds, old.evaluations, old.seconds / best);
    }
  }
  // A simulated catalogue of 100 000 events: one evaluation of the
  // likelihood with its gradient on 8 threads and on 1 (the one-thread time
  // from a share of the rows, scaled by their pairs), and the fit's time
  // projected from the evaluations the Davidon fit of 10 000 events took
  // (the goal is under 60 s on 8 threads).
  {
    const int big = 100000;
    const double th[8] = {1.0, 0.25, 0.01, 1.2, 1.3, 0.0005, 1.8, 0.6};
    EtasSpaceSimulated s = SimulateEtasSpace(th, 30.0, 3300, 0, 1, 0, 1, 11);
    if (int(s.t.size()) >= big) {
      s.t.resize(big), s.x.resize(big), s.y.resize(big), s.m.resize(big);
      QZ_ETASx e100;
      e100.SetModel(s.t, s.x, s.y, s.m, {0, 1, 1, 0}, {0, 0, 1, 1}, 0, s.t.back());
      std::copy(th, th + 8, e100.theta);
      for (int k = 0; k < 8; ++k) e100.xs[k] = std::sqrt(th[k]);
      omp_set_num_threads(8);
      e100.ComputeBandwidths(5, 0.02);
      auto t0 = std::chrono::steady_clock::now();
      e100.EstimateBackgroundRates();
      const double smoothing =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      auto evaluate = [&](QZ_ETASx& engine) {
        engine.log.clear();
        auto a = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(engine.Fun15(engine.xs, g));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
      };
      const double eight = evaluate(e100);
      // One thread on the first 20 000 events (a fifth of the rows, a 25th
      // of the pairs): the full rows' time is that times their pair ratio.
      QZ_ETASx part;
      const int share = big / 5;
      part.SetModel({s.t.begin(), s.t.begin() + share}, {s.x.begin(), s.x.begin() + share},
                    {s.y.begin(), s.y.begin() + share}, {s.m.begin(), s.m.begin() + share},
                    {0, 1, 1, 0}, {0, 0, 1, 1}, 0, s.t[share - 1]);
      std::copy(th, th + 8, part.theta);
      for (int k = 0; k < 8; ++k) part.xs[k] = std::sqrt(th[k]);
      part.ComputeBandwidths(5, 0.02);
      part.EstimateBackgroundRates();
      const double partEight = evaluate(part);
      omp_set_num_threads(1);
      const double partOne = evaluate(part);
      omp_set_num_threads(8);
      const double pairs = 0.5 * double(big) * double(big);
      const int evaluations = RunFit(1).evaluations;  // the 10 000-event fit
      std::printf(
          "100 000 events (%d targets): likelihood+gradient on 8 threads %.2f s = %.0f M pairs/s "
          "(%.2f x the serial yardstick per pair), smoothing pass %.2f s; on 20 000 events 8 "
          "threads %.3f s, 1 thread %.3f s (scaling %.2f); a fit of %d evaluations would take "
          "%.0f s (goal 60 s)\n",
          e100.nc, eight, pairs / eight * 1e-6,
          eight / (yard * pairs / (0.5 * double(kEvents) * double(kEvents))), smoothing, partEight,
          partOne, partOne / partEight, evaluations, evaluations * eight);
    } else {
      std::printf("the simulated catalogue has fewer than 100 000 events (%zu)\n", s.t.size());
    }
  }
  benchmark::Shutdown();
  return 0;
}
