// Declustering kernels. The non-parametric triggering model: 50 iterations
// of 5 000 events (histogram step on the cached per-pair bins, probability
// step, cost) against a streaming pass over the same pair table (the
// n x n floats of the probabilities read and written once per iteration,
// the least an iteration has to move), printed as "x_stream". Link-window
// declustering of 100 000 events against the one second it is allowed
// ("x_1s"). The stochastic-declustering tables of 10 000 events (the
// probability table and the magnitude-frequency counts of triggered and
// background events) against the serial pair loop of the probabilities on
// one thread ("x_serial"). Threads: 1 and 8 where the kernel is parallel.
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

template <typename F>
double Seconds(F f) {
  const auto a = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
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
  double stream = 0;
  for (auto _ : st) {
    QZ_MultiVarObj out;
    const double s = Seconds([&] { np.Iterate(50, &out, 0, 0); });
    stream = Seconds([&] {
      for (int k = 0; k < 50; ++k) {
#pragma omp parallel for schedule(static)
        for (long long i = 0; i < (long long)table.size(); ++i) table[std::size_t(i)] *= 0.999f;
      }
    });
    st.SetIterationTime(s);
    st.counters["x_stream"] = s / stream;
    st.counters["stream_s"] = stream;
  }
  omp_set_num_threads(omp_get_num_procs());
}

void BM_LinkWindow(benchmark::State& st) {
  static const Events e = Make(100000, 20000, 2000, 7);
  QZ_PointProc_Cluster2000 d;
  d.SetEvents(0, 86400, e.t.data(), e.x.data(), e.y.data(), nullptr, e.m.data(), 100000);
  std::vector<double> out(100000);
  for (auto _ : st) {
    QZ_MultiVarObj table;
    const double s = Seconds([&] { d.Decluster(out.data(), &table); });
    st.SetIterationTime(s);
    st.counters["x_1s"] = s / 1.0;
    st.counters["clusters"] = d.ClusterCount();
  }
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
  std::vector<float> omg(std::size_t(model.Count()));
  for (auto _ : st) {
    omp_set_num_threads(1);
    const double serial = Seconds([&] {
      TriggerProbabilities(model.Times().data(), above.data(), model.Count(), model.rec,
                           omg.data());
    });
    omp_set_num_threads(threads);
    const double s = Seconds([&] {
      QZ_MultiVarObj a, b;
      model.StochasticDeclustering(&a, nullptr);
      model.MagnitudeFrequencyTable("2, 8, +=0.1", 2.0f, &b);
    });
    st.SetIterationTime(s);
    st.counters["x_serial"] = s / serial;
    st.counters["serial_s"] = serial;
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
BENCHMARK(BM_LinkWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_DeclusteringTables)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
BENCHMARK_MAIN();
