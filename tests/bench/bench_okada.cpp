// Receiver-source evaluations per second of the rectangular dislocation, the
// inner loop of Coulomb stress grids: the scalar routine serially and over OpenMP
// threads, then the batched form against it in the same run (the scalar routine
// alone and right after a batch call; scalar against each SIMD width on one core;
// 1, 2, 4 and 8 threads; a 1 M receiver x 100 source grid). Counters give
// millions of evaluations per second (Meval_s) and ratios.
//
// The yardstick of the vector kernels is the machine's multiply-add rate for
// the kernel's own count of multiplies and multiply-adds a vector of receivers
// (kRectangleMix), timed in the same run on the same threads over as many
// receivers: `yardstick_Meval_s` is the rate the kernel would reach if it did
// nothing but those instructions at the machine's rate, `of_yardstick` ours
// over it.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "earth/Earth.h"
#include "earth/OkadaBatch.h"
#include "tests/upper_state.h"

#include <chrono>
#include <functional>

namespace {

constexpr int kGrid = 100;  // 100 x 100 receivers at 2 km depth

double Grid(bool parallel, int threads) {
  double sum = 0.0;
  const double dip = 60.0 * 3.14159265358979323846 / 180.0;
#pragma omp parallel for if (parallel) num_threads(threads) reduction(+ : sum) schedule(static)
  for (int j = 0; j < kGrid; ++j) {
    double out[12];
    for (int i = 0; i < kGrid; ++i) {
      const double x = -50.0 + i, y = -50.0 + j;
      QZ_Earth_EHS::OkadaRectangle(2.0 / 3.0, x + 0.37, y + 0.21, -2.0, 10.0, dip, 15, 15, 7, 7,
                                   1.0, 0.5, 0.0, out);
      sum += out[3] + out[7];
    }
  }
  return sum;
}

void BM_OkadaRectangleSerial(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Grid(false, 1));
  state.SetItemsProcessed(state.iterations() * kGrid * kGrid);
}
BENCHMARK(BM_OkadaRectangleSerial)->Unit(benchmark::kMillisecond);

void BM_OkadaRectangleOpenMP(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Grid(true, threads));
  state.SetItemsProcessed(state.iterations() * kGrid * kGrid);
}
BENCHMARK(BM_OkadaRectangleOpenMP)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_OkadaPointSerial(benchmark::State& state) {
  double out[12];
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      QZ_Earth_EHS::OkadaPoint(2.0 / 3.0, 3.0 + 0.01 * i, 2.0, -1.0, 10.0, 1.0, 1.0, 0.5, 0.2, 0.0,
                               out);
      sum += out[3];
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_OkadaPointSerial)->Unit(benchmark::kMicrosecond);

// ---- batched form ------------------------------------------------------------

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// ---- the yardstick -----------------------------------------------------------

// The multiplies and multiply-adds (vmulpd, vfmadd/vfmsub/vfnmadd/vfnmsub) the
// rectangle kernel executes for one vector of receivers (4 with AVX2, 8 with
// AVX-512) for the sources below (strike and dip slip, receivers off the
// source's edges), counted per executed instruction: with valgrind
// --tool=callgrind --dump-instr=yes over the AVX2 kernel (757 a receiver),
// and by stepping one call of each kernel instruction by instruction in gdb
// (the maths library's logarithm and arc tangent of the AVX-512 kernel
// included). Renew them when the kernel's arithmetic changes.
struct Mix {
  int mul, fma;
};
constexpr Mix kRectangleMixAvx2{1533, 1498};
constexpr Mix kRectangleMixAvx512{1551, 1525};

// Twelve independent chains held in registers (more than the latency times
// the issue width of any current core), multiplied by an opaque one and added
// an opaque zero: the values stay put, no subnormals.
volatile double gOne = 1.0, gZero = 0.0;

#define LV_MIX_CHAINS(Vec, SET1, MUL, FMA, ADD)                                        \
  const Vec one = SET1(gOne), zero = SET1(gZero);                                      \
  /* each chain from its own reading of the volatile: twelve chains, not one */        \
  Vec a0 = SET1(gOne), a1 = SET1(gOne), a2 = SET1(gOne), a3 = SET1(gOne);              \
  Vec a4 = SET1(gOne), a5 = SET1(gOne), a6 = SET1(gOne), a7 = SET1(gOne);              \
  Vec a8 = SET1(gOne), a9 = SET1(gOne), a10 = SET1(gOne), a11 = SET1(gOne);            \
  for (long r = vectors * m.fma / 12; r > 0; --r) {                                    \
    a0 = FMA(a0, one, zero), a1 = FMA(a1, one, zero), a2 = FMA(a2, one, zero);         \
    a3 = FMA(a3, one, zero), a4 = FMA(a4, one, zero), a5 = FMA(a5, one, zero);         \
    a6 = FMA(a6, one, zero), a7 = FMA(a7, one, zero), a8 = FMA(a8, one, zero);         \
    a9 = FMA(a9, one, zero), a10 = FMA(a10, one, zero), a11 = FMA(a11, one, zero);     \
  }                                                                                    \
  for (long r = vectors * m.mul / 12; r > 0; --r) {                                    \
    a0 = MUL(a0, one), a1 = MUL(a1, one), a2 = MUL(a2, one), a3 = MUL(a3, one);        \
    a4 = MUL(a4, one), a5 = MUL(a5, one), a6 = MUL(a6, one), a7 = MUL(a7, one);        \
    a8 = MUL(a8, one), a9 = MUL(a9, one), a10 = MUL(a10, one), a11 = MUL(a11, one);    \
  }                                                                                    \
  const Vec s = ADD(ADD(ADD(ADD(a0, a1), ADD(a2, a3)), ADD(ADD(a4, a5), ADD(a6, a7))), \
                    ADD(ADD(a8, a9), ADD(a10, a11)));                                  \
  double v[sizeof(Vec) / sizeof(double)];                                              \
  __builtin_memcpy(v, &s, sizeof v);                                                   \
  return v[0];

__attribute__((target("avx2,fma"))) double MixAvx2(long vectors, Mix m) {
  LV_MIX_CHAINS(__m256d, _mm256_set1_pd, _mm256_mul_pd, _mm256_fmadd_pd, _mm256_add_pd)
}

__attribute__((target("avx512f"))) double MixAvx512(long vectors, Mix m) {
  LV_MIX_CHAINS(__m512d, _mm512_set1_pd, _mm512_mul_pd, _mm512_fmadd_pd, _mm512_add_pd)
}

// Seconds of the yardstick for `evaluations` receiver-source pairs in the
// lanes' width, spread over `threads` threads at once.
double YardstickSeconds(QZ_OkadaLanes lanes, double evaluations, int threads) {
  const int width = lanes == QZ_OkadaLanes::AVX512 ? 8 : 4;
  const long vectors = static_cast<long>(evaluations / width / threads);
  double sink = 0;
  const double t = Seconds([&] {
#pragma omp parallel num_threads(threads) reduction(+ : sink)
    sink += lanes == QZ_OkadaLanes::AVX512 ? MixAvx512(vectors, kRectangleMixAvx512)
                                           : MixAvx2(vectors, kRectangleMixAvx2);
  });
  benchmark::DoNotOptimize(sink);
  return t;
}

struct Grid2D {
  std::vector<double> x, y, z;
  explicit Grid2D(int n) {
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        x.push_back(-50.0 + 100.0 * i / n + 0.37);
        y.push_back(-50.0 + 100.0 * j / n + 0.21);
        z.push_back(-2.0);
      }
  }
  int size() const { return static_cast<int>(x.size()); }
};

QZ_OkadaRectangleSource Rect() {
  QZ_OkadaRectangleSource s;
  s.alpha = 2.0 / 3.0, s.depth = 10.0, s.dip = 60.0 * 3.14159265358979323846 / 180.0;
  s.al1 = s.al2 = 15, s.aw1 = s.aw2 = 7;
  s.disl1 = 1.0, s.disl2 = 0.5;
  return s;
}

constexpr int kBlock = 256;

// One source over the grid in blocks of receivers, over `threads` threads.
void Sweep(const QZ_OkadaRectangleSource& s, const Grid2D& g, std::vector<double>& out,
           QZ_OkadaLanes lanes, int threads) {
  const int n = g.size();
#pragma omp parallel for num_threads(threads) schedule(static)
  for (int b = 0; b < n; b += kBlock)
    QZ_OkadaRectangleBatch(s, std::min(kBlock, n - b), &g.x[b], &g.y[b], &g.z[b], &out[12L * b],
                           nullptr, lanes);
}

// The scalar routine over the grid alone (from a clean vector state) against
// the same sweep right after one call of the widest batch kernel, in the same
// run: a kernel that returned with the upper halves of the vector registers in
// use would slow all later SSE code of the thread (ratio well below 1). The
// yardstick is the sweep alone; upper_dirty is the share of batch calls that
// returned with them in use.
void BM_OkadaScalarAfterBatch(benchmark::State& st) {
  const bool readable = lv_test::UpperStateReadable();
  st.SetLabel(QZ_OkadaLanesName(QZ_OkadaBestLanes()));
  const Grid2D g(16);  // 256 receivers, one block
  std::vector<double> out(12 * g.x.size());
  const auto s = Rect();
  double alone = 0, after = 0, dirty = 0;
  for (auto _ : st) {
    if (readable) lv_test::ClearUpperState();
    alone += Seconds([] { benchmark::DoNotOptimize(Grid(false, 1)); });
    QZ_OkadaRectangleBatch(s, g.size(), g.x.data(), g.y.data(), g.z.data(), out.data());
    if (readable) dirty += lv_test::UpperStateDirty();
    const double t = Seconds([] { benchmark::DoNotOptimize(Grid(false, 1)); });
    after += t;
    st.SetIterationTime(t);
  }
  const double evals = double(st.iterations()) * kGrid * kGrid;
  st.counters["alone_Meval_s"] = evals / alone * 1e-6;
  st.counters["after_batch_Meval_s"] = evals / after * 1e-6;
  st.counters["ratio"] = alone / after;
  st.counters["upper_dirty"] = dirty / double(st.iterations());
}
BENCHMARK(BM_OkadaScalarAfterBatch)->UseManualTime()->Unit(benchmark::kMillisecond);

// Scalar batch against one SIMD width, one core.
void BM_OkadaBatchLanes(benchmark::State& st) {
  const auto lanes = static_cast<QZ_OkadaLanes>(st.range(0));
  if (!QZ_OkadaLanesAvailable(lanes)) {
    st.SkipWithError("not on this processor");
    return;
  }
  st.SetLabel(QZ_OkadaLanesName(lanes));
  const Grid2D g(100);
  std::vector<double> out(12 * g.x.size());
  const auto s = Rect();
  double ts = 0, tv = 0;
  for (auto _ : st) {
    ts += Seconds([&] { Sweep(s, g, out, QZ_OkadaLanes::Scalar, 1); });
    const double t = Seconds([&] { Sweep(s, g, out, lanes, 1); });
    tv += t;
    st.SetIterationTime(t);
  }
  const double evals = double(st.iterations()) * g.size();
  st.counters["scalar_Meval_s"] = evals / ts * 1e-6;
  st.counters["vector_Meval_s"] = evals / tv * 1e-6;
  st.counters["speedup"] = ts / tv;
}
BENCHMARK(BM_OkadaBatchLanes)
    ->Arg(int(QZ_OkadaLanes::SSE2))
    ->Arg(int(QZ_OkadaLanes::AVX2))
    ->Arg(int(QZ_OkadaLanes::AVX512))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The widest lanes on N threads against the yardstick on as many, in the same run.
void BM_OkadaBatchThreads(benchmark::State& st) {
  const int threads = static_cast<int>(st.range(0));
  const QZ_OkadaLanes lanes = QZ_OkadaBestLanes();
  if (lanes != QZ_OkadaLanes::AVX2 && lanes != QZ_OkadaLanes::AVX512) {
    st.SkipWithError("no yardstick for these lanes");
    return;
  }
  st.SetLabel(QZ_OkadaLanesName(lanes));
  const Grid2D g(200);
  std::vector<double> out(12 * g.x.size());
  const auto s = Rect();
  double ty = 0, tn = 0;
  for (auto _ : st) {
    ty += YardstickSeconds(lanes, g.size(), threads);
    const double t = Seconds([&] { Sweep(s, g, out, lanes, threads); });
    tn += t;
    st.SetIterationTime(t);
  }
  const double evals = double(st.iterations()) * g.size();
  st.counters["Meval_s"] = evals / tn * 1e-6;
  st.counters["yardstick_Meval_s"] = evals / ty * 1e-6;
  st.counters["of_yardstick"] = ty / tn;
}
BENCHMARK(BM_OkadaBatchThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A Coulomb-style grid: 1000 x 1000 receivers, 100 patches of a 60 km x 20 km
// fault, the 12 outputs of every patch summed per receiver, on 8 threads, and
// about 100 000 receivers of the same grid on one; the yardstick on 8 threads
// at once and on one, for as many evaluations, between them. The scalar
// routine does the sample on 8 threads for the speedup.
void CoulombGrid(const Grid2D& g, std::vector<double>& sum, QZ_OkadaLanes lanes, int threads) {
  const int n = g.size();
#pragma omp parallel for num_threads(threads) schedule(dynamic, 4)
  for (int b = 0; b < n; b += kBlock) {
    const int m = std::min(kBlock, n - b);
    double out[12 * kBlock];
    double* acc = &sum[12L * b];
    std::fill(acc, acc + 12 * m, 0.0);
    for (int p = 0; p < 100; ++p) {
      auto s = Rect();
      s.al1 = s.al2 = 3.0, s.aw1 = s.aw2 = 1.0;  // 6 km x 2 km patches
      const int i = p % 10, j = p / 10;
      s.depth = 2.0 + 2.0 * j * std::sin(s.dip);
      const double x0 = -30.0 + 6.0 * i + 3.0;
      double xs[kBlock], ys[kBlock];
      for (int k = 0; k < m; ++k) {
        xs[k] = g.x[b + k] - x0;
        ys[k] = g.y[b + k] - 2.0 * j * std::cos(s.dip);
      }
      QZ_OkadaRectangleBatch(s, m, xs, ys, &g.z[b], out, nullptr, lanes);
      for (int k = 0; k < 12 * m; ++k) acc[k] += out[k];
    }
  }
}

void BM_CoulombGrid1Mx100(benchmark::State& st) {
  const auto lanes = static_cast<QZ_OkadaLanes>(st.range(0));
  if (!QZ_OkadaLanesAvailable(lanes)) {
    st.SkipWithError("not on this processor");
    return;
  }
  st.SetLabel(QZ_OkadaLanesName(lanes));
  const Grid2D g(1000), sample(316);  // 1 M receivers; about 100 000 for one thread
  std::vector<double> sum(12 * g.x.size()), sampleSum(12 * sample.x.size());
  const double gridEvals = double(g.size()) * 100, sampleEvals = double(sample.size()) * 100;
  double tv = 0, ts = 0, t1 = 0, y8 = 0, y1 = 0;
  for (auto _ : st) {
    const double t = Seconds([&] { CoulombGrid(g, sum, lanes, 8); });
    y8 += YardstickSeconds(lanes, gridEvals, 8);
    ts += Seconds([&] { CoulombGrid(sample, sampleSum, QZ_OkadaLanes::Scalar, 8); });
    t1 += Seconds([&] { CoulombGrid(sample, sampleSum, lanes, 1); });
    y1 += YardstickSeconds(lanes, sampleEvals, 1);
    tv += t;
    st.SetIterationTime(t);
  }
  const double it = double(st.iterations());
  st.counters["grid_s"] = tv / it;
  st.counters["Meval_s"] = it * gridEvals / tv * 1e-6;
  st.counters["yardstick_Meval_s"] = it * gridEvals / y8 * 1e-6;
  st.counters["of_yardstick"] = y8 / tv;
  st.counters["one_thread_Meval_s"] = it * sampleEvals / t1 * 1e-6;
  st.counters["one_thread_yardstick_Meval_s"] = it * sampleEvals / y1 * 1e-6;
  st.counters["one_thread_of_yardstick"] = y1 / t1;
  st.counters["scalar_Meval_s"] = it * sampleEvals / ts * 1e-6;
  st.counters["speedup"] = (gridEvals / tv) / (sampleEvals / ts);
}
BENCHMARK(BM_CoulombGrid1Mx100)
    ->Arg(int(QZ_OkadaLanes::AVX2))
    ->Arg(int(QZ_OkadaLanes::AVX512))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
