// Surface-load fields: the displacement and strain of a reservoir's wet
// cells at a table of receivers, over OpenMP threads, against the bare
// point-force solution of the earth model called in a plain serial loop over
// the same cells and receivers (the floor of the sum); compare their pairs/s.
// BM_SurfaceLoadPoints/<cells per side>/<threads>, BM_PointForceFloor/<cells per side>.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <vector>

#include "earth/Earth.h"
#include "faults/FaultPatch.h"
#include "porepressure/SurfaceLoad.h"

namespace {
namespace C = QZ_FieldColumn;
constexpr int kReceivers = 2000;

QZ_SurfLoad Lake(int side) {
  QZ_SurfLoad s;
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      QZ_SurfLoadCell c;
      c.x = 100.0 * j;
      c.y = 100.0 * i;
      c.halfLength = c.halfWidth = 50;
      c.bottom = 0;
      c.top = 10;
      c.depth = 20;
      c.state = 1;
      s.cells.push_back(c);
    }
  return s;
}

struct Table {
  std::vector<std::vector<double>> col = std::vector<std::vector<double>>(C::Count);
  std::vector<double*> ptr = std::vector<double*>(C::Count);
  Table() {
    for (int k = 0; k < C::Count; ++k) {
      col[k].assign(kReceivers, 0.0);
      ptr[k] = col[k].data();
    }
    for (int r = 0; r < kReceivers; ++r) {
      col[C::X][r] = -5000 + 7.0 * r;
      col[C::Y][r] = 3000 - 3.0 * r;
      col[C::Z][r] = -3000;
    }
  }
};

void BM_SurfaceLoadPoints(benchmark::State& st) {
  QZ_Earth_EHS earth(3.2e10, 3.2e10, 2700);
  QZ_SurfLoad s = Lake(static_cast<int>(st.range(0)));
  Table t;
  omp_set_num_threads(static_cast<int>(st.range(1)));
  for (auto _ : st) {
    s.FieldAtPoints(t.ptr.data(), kReceivers, &earth);
    benchmark::DoNotOptimize(t.col[C::Uz][0]);
  }
  st.counters["pairs/s"] = benchmark::Counter(static_cast<double>(kReceivers) * s.cells.size(),
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PointForceFloor(benchmark::State& st) {
  QZ_Earth_EHS earth(3.2e10, 3.2e10, 2700);
  QZ_SurfLoad s = Lake(static_cast<int>(st.range(0)));
  s.ComputeCellLoads();
  Table t;
  for (auto _ : st) {
    double sum = 0;
    for (int r = 0; r < kReceivers; ++r)
      for (const auto& c : s.cells) {
        double o[12];
        earth.VerticalPointForce(c.load, t.col[C::X][r] - c.x, t.col[C::Y][r] - c.y, t.col[C::Z][r],
                                 o);
        sum += o[2] + o[3];
      }
    benchmark::DoNotOptimize(sum);
  }
  st.counters["pairs/s"] = benchmark::Counter(static_cast<double>(kReceivers) * s.cells.size(),
                                              benchmark::Counter::kIsIterationInvariantRate);
}
}  // namespace

BENCHMARK(BM_SurfaceLoadPoints)->Args({20, 1})->Args({20, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointForceFloor)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
