// Declustering kernels, each beside a yardstick of the machine on the same
// threads, the two timed in interleaved pairs in the same minutes (the best
// and median of each and the median of the pairs' ratios are counters, so
// that the neighbours' memory traffic falls on both alike). The
// non-parametric triggering model: 50 iterations of 5 000 events (histogram
// step on the cached per-pair bins, probability step, cost) against a
// streaming pass over the same pair table (the n x n floats of the
// probabilities read and written once per iteration, the least an iteration
// has to move), "x_stream". Link-window declustering of 100 000 events (one
// thread) against the pair tests of its shortest look-ahead window (every
// pair within tauMin: a distance, the two magnitude radii, a comparison),
// "x_window"; "goal_1s" tells whether it met its second. The
// stochastic-declustering tables of 10 000 events (the probability table and
// the magnitude-frequency counts of triggered and background events) against
// a plain loop of the probabilities' arithmetic over the same pairs (one
// logarithm and one exponential a pair) on as many threads, "x_pairloop".
// Threads: 1 and 8 where the kernel is parallel.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "core/MultiVar.h"
#include "seismicity/Etas.h"
#include "seismicity/PointProcCluster2000.h"
#include "seismicity/PointProcNonparam.h"
#include "yardstick.h"

namespace {

struct Events {
  std::vector<double> t, x, y, m;
};

// Times uniform over span days, positions over box km, Gutenberg-Richter
// magnitudes above 2 (b = 1), and a clustered half around earlier events.
Events Make(int n, double span, double box, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> U(0, 1);
  Events e;
  double t = 0;
  for (int i = 0; i < n; ++i) {
    const bool child = i > 0 && U(g) < 0.5;
    t += -std::log(1 - U(g)) * span / n;
    e.t.push_back(t);
    if (child) {
      const int p = int(U(g) * i);
      e.x.push_back(e.x[std::size_t(p)] + U(g) * 2), e.y.push_back(e.y[std::size_t(p)] + U(g) * 2);
    } else {
      e.x.push_back(U(g) * box), e.y.push_back(U(g) * box);
    }
    e.m.push_back(std::min(2 - std::log10(1 - U(g)), 8.0));
  }
  return e;
}

// The figures of interleaved pairs as counters, and the best of the kernel
// as the iteration's time.
void Report(benchmark::State& st, const yardstick::Paired& p, const char* ratio) {
  st.SetIterationTime(p.ours);
  st.counters["ours_s"] = p.ours;
  st.counters["ours_median_s"] = p.oursMedian;
  st.counters["yardstick_s"] = p.yard;
  st.counters["yardstick_median_s"] = p.yardMedian;
  st.counters[ratio] = p.ratio;
}

void BM_NonparamIterate(benchmark::State& st) {
  const int n = 5000, threads = int(st.range(0));
  static const Events e = Make(n, 3000, 100, 5);
  QZ_PointProc_Nonparam np;
  np.SetEvents(0, 86400, e.t.data(), e.x.data(), e.y.data(), nullptr, e.m.data(), n);
  np.SetBins("0.1, 100, *=1.5", "0.1, 100, *=1.5", "2, 7, +=1");
  omp_set_num_threads(threads);
  // The streaming pass: read and write n x n floats once per iteration.
  std::vector<float> table(std::size_t(n) * n, 0.5f);
  for (auto _ : st) {
    const yardstick::Paired p = yardstick::Interleaved(
        3,
        [&] {
          QZ_MultiVarObj out;
          np.Iterate(50, &out, 0, 0);
        },
        [&] {
          for (int k = 0; k < 50; ++k) {
#pragma omp parallel for schedule(static)
            for (long long i = 0; i < (long long)table.size(); ++i) table[std::size_t(i)] *= 0.999f;
          }
          benchmark::DoNotOptimize(table.data());
        });
    Report(st, p, "x_stream");
  }
  omp_set_num_threads(omp_get_num_procs());
}

// The pair tests of the shortest look-ahead window: every later event within
// tauMin of each event, its distance against the sum of the two magnitude
// radii (as the link test forms them); the linked pairs are counted.
long WindowPairs(const Events& e, float tauMin, float rfact) {
  long linked = 0;
  const int n = int(e.t.size());
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n && e.t[std::size_t(j)] - e.t[std::size_t(i)] <= tauMin; ++j) {
      const float dx = float(e.x[std::size_t(j)] - e.x[std::size_t(i)]),
                  dy = float(e.y[std::size_t(j)] - e.y[std::size_t(i)]);
      const float r = std::sqrt(dx * dx + dy * dy);
      const float R = std::min(rfact * 0.011f * std::pow(10.0f, 0.4f * float(e.m[std::size_t(i)])) +
                                   0.011f * std::pow(10.0f, 0.4f * float(e.m[std::size_t(j)])),
                               30.0f);
      linked += r <= R;
    }
  return linked;
}

void BM_LinkWindow(benchmark::State& st) {
  static const Events e = Make(100000, 20000, 2000, 7);
  QZ_PointProc_Cluster2000 d;
  d.SetEvents(0, 86400, e.t.data(), e.x.data(), e.y.data(), nullptr, e.m.data(), 100000);
  std::vector<double> out(100000);
  for (auto _ : st) {
    const yardstick::Paired p = yardstick::Interleaved(
        5,
        [&] {
          QZ_MultiVarObj table;
          d.Decluster(out.data(), &table);
        },
        [&] { benchmark::DoNotOptimize(WindowPairs(e, d.tauMin, d.rfact)); });
    Report(st, p, "x_window");
    st.counters["goal_1s"] = p.ours <= 1.0;
    st.counters["clusters"] = d.ClusterCount();
  }
}

// One logarithm and one exponential a pair over the pairs of the catalogue
// (the probabilities' arithmetic: K e^(alfa m_j) (t_i - t_j + c)^-p), rows
// dealt out on the threads OpenMP is given.
double ProbabilityPairLoop(const std::vector<double>& t, const std::vector<double>& above, double c,
                           double p) {
  const int n = int(t.size());
  double total = 0;
#pragma omp parallel for schedule(dynamic, 64) reduction(+ : total)
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < i; ++j)
      s +=
          std::exp(above[std::size_t(j)] - p * std::log(t[std::size_t(i)] - t[std::size_t(j)] + c));
    total += s;
  }
  return total;
}

void BM_DeclusteringTables(benchmark::State& st) {
  const int n = 10000, threads = int(st.range(0));
  static const Events e = Make(n, 5000, 200, 9);
  EtasEventSeries ev;
  ev.times = e.t, ev.magnitudes = e.m;
  QZ_SelfExcite model;
  model.rec.Mc = 2.0f;
  model.LoadEvents(0, 86400, ev, 0, 0, 0);
  model.rec.type = 13, model.rec.p0 = 1, model.rec.K0 = 0.02, model.rec.alfa = 1.0,
  model.rec.c = 0.01, model.rec.p = 1.1;
  std::vector<double> above(std::size_t(model.Count()));
  for (int i = 0; i < model.Count(); ++i) above[std::size_t(i)] = model.MagnitudeAboveMc(i);
  const std::vector<double> times(model.Times().begin(), model.Times().end());
  omp_set_num_threads(threads);
  for (auto _ : st) {
    const yardstick::Paired p = yardstick::Interleaved(
        3,
        [&] {
          QZ_MultiVarObj a, b;
          model.StochasticDeclustering(&a, nullptr);
          model.MagnitudeFrequencyTable("2, 8, +=0.1", 2.0f, &b);
        },
        [&] {
          benchmark::DoNotOptimize(ProbabilityPairLoop(times, above, model.rec.c, model.rec.p));
        });
    Report(st, p, "x_pairloop");
  }
  omp_set_num_threads(omp_get_num_procs());
}

}  // namespace

BENCHMARK(BM_NonparamIterate)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_LinkWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DeclusteringTables)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_MAIN();
