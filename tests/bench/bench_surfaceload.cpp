// Surface-load fields: the displacement and strain of a reservoir's wet
// cells at a table of receivers, over OpenMP threads, against the bare
// point-force solution of the earth model called in a plain loop over the
// same cells and receivers on as many threads (the floor of the sum), the two
// in interleaved pairs: "x_floor" and both pairs/s.
// BM_SurfaceLoadPoints/<cells per side>/<threads>, BM_PointForceFloor/<cells per side>/<threads>.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <vector>

#include "earth/Earth.h"
#include "faults/FaultPatch.h"
#include "porepressure/SurfaceLoad.h"
#include "yardstick.h"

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

// The bare point-force solution over the same cells and receivers, the
// receivers dealt out on the threads OpenMP is given.
double PointForceFloor(const QZ_Earth_EHS& earth, const QZ_SurfLoad& s, const Table& t) {
  double sum = 0;
#pragma omp parallel for schedule(static) reduction(+ : sum)
  for (int r = 0; r < kReceivers; ++r)
    for (const auto& c : s.cells) {
      double o[12];
      earth.VerticalPointForce(c.load, t.col[C::X][r] - c.x, t.col[C::Y][r] - c.y, t.col[C::Z][r],
                               o);
      sum += o[2] + o[3];
    }
  return sum;
}

// The field and the floor on the same threads, in interleaved pairs:
// "x_floor" is the median of the pairs' ratios, the floor's best beside it.
void BM_SurfaceLoadPoints(benchmark::State& st) {
  QZ_Earth_EHS earth(3.2e10, 3.2e10, 2700);
  QZ_SurfLoad s = Lake(static_cast<int>(st.range(0)));
  QZ_SurfLoad loads = s;
  loads.ComputeCellLoads();
  Table t, floorTable;
  omp_set_num_threads(static_cast<int>(st.range(1)));
  yardstick::Paired p;
  for (auto _ : st) {
    p = yardstick::Interleaved(
        3,
        [&] {
          s.FieldAtPoints(t.ptr.data(), kReceivers, &earth);
          benchmark::DoNotOptimize(t.col[C::Uz][0]);
        },
        [&] { benchmark::DoNotOptimize(PointForceFloor(earth, loads, floorTable)); });
    st.SetIterationTime(p.ours);
  }
  const double pairs = static_cast<double>(kReceivers) * s.cells.size();
  st.counters["pairs/s"] = pairs / p.ours;
  st.counters["floor_pairs/s"] = pairs / p.yard;
  st.counters["floor_ms"] = p.yard * 1e3;
  st.counters["x_floor"] = p.ratio;
}

void BM_PointForceFloor(benchmark::State& st) {
  QZ_Earth_EHS earth(3.2e10, 3.2e10, 2700);
  QZ_SurfLoad s = Lake(static_cast<int>(st.range(0)));
  s.ComputeCellLoads();
  Table t;
  omp_set_num_threads(static_cast<int>(st.range(1)));
  for (auto _ : st) benchmark::DoNotOptimize(PointForceFloor(earth, s, t));
  st.counters["pairs/s"] = benchmark::Counter(static_cast<double>(kReceivers) * s.cells.size(),
                                              benchmark::Counter::kIsIterationInvariantRate);
}
}  // namespace

BENCHMARK(BM_SurfaceLoadPoints)
    ->Args({20, 1})
    ->Args({20, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_PointForceFloor)
    ->Args({20, 1})
    ->Args({20, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
