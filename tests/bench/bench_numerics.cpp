// Hot paths of the numerical kernels: 1-D transforms at 2^16 and 2^20 points
// (FFTW alongside as a yardstick) and the relaxation sweeps.
#include "numerics/FDM.h"
#include "numerics/FFT.h"
#include "numerics/FFTZ.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <omp.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<double> noise(size_t n) {
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> v(n);
  for (auto& x : v) x = u(gen);
  return v;
}

void BM_Four1(benchmark::State& st) {
  const int n = int(st.range(0));
  auto d = noise(2 * size_t(n));
  for (auto _ : st) {
    QZ_FFT::Four1(d.data(), n, 1);
    benchmark::DoNotOptimize(d.data());
  }
  st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_Four1)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_RealFFT(benchmark::State& st) {
  const int n = int(st.range(0));  // real points
  auto d = noise(size_t(n));
  for (auto _ : st) {
    QZ_FFT::RealFFT(d.data(), n / 2, 1);
    benchmark::DoNotOptimize(d.data());
  }
  st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_RealFFT)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_FFTZ(benchmark::State& st) {
  const int n = int(st.range(0));
  std::vector<QZ_Complex> z(n);
  auto d = noise(2 * size_t(n));
  for (int i = 0; i < n; ++i) z[i] = QZ_Complex(d[2 * i], d[2 * i + 1]);
  for (auto _ : st) {
    QZ_FFTZ(z.data(), n, 1.0f);
    benchmark::DoNotOptimize(z.data());
  }
  st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_FFTZ)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_FFTW_Complex(benchmark::State& st) {
  const int n = int(st.range(0));
  auto* buf = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
  fftw_plan plan = fftw_plan_dft_1d(n, buf, buf, FFTW_BACKWARD, FFTW_ESTIMATE);
  auto d = noise(2 * size_t(n));
  for (int i = 0; i < n; ++i) {
    buf[i][0] = d[2 * i];
    buf[i][1] = d[2 * i + 1];
  }
  for (auto _ : st) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(buf);
  }
  fftw_destroy_plan(plan);
  fftw_free(buf);
  st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_FFTW_Complex)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Fixed sweep counts: eps = 0 never converges, so every call runs the full limit.
// The 1-D sweep is a chain from point to point that no thread count shortens:
// its floor is one multiply and one subtraction per point (x = p - q x over
// the same number of points), and "of_chain_floor" is the share of it reached.
double ChainFloorUpdates(const std::vector<double>& p, const std::vector<double>& q, int sweeps) {
  double best = 1e30, x = 0.0;
  for (int k = 0; k < 3; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int it = 0; it < sweeps; ++it)
      for (size_t i = 0; i < p.size(); ++i) x = p[i] - q[i] * x;
    benchmark::DoNotOptimize(x);
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return double(p.size()) * sweeps / best;
}

void BM_Relax1D(benchmark::State& st) {
  const int n = int(st.range(0));
  std::vector<double> a(n, 0.4), b(n, 0.4), c(n, -1.8), f(n, 1.0), u(n, 0.0);
  QZ_FDM1D s;
  double t = 0;
  for (auto _ : st) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(
        s.SolveSOR(n, a.data(), b.data(), c.data(), f.data(), u.data(), std::cos(3.14 / n), 0.0));
    t += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double updates = double(st.iterations()) * n * s.IterationLimit();
  st.SetItemsProcessed(int64_t(updates));
  const double chain = ChainFloorUpdates(std::vector<double>(size_t(n), 0.5),
                                         std::vector<double>(size_t(n), 0.22), s.IterationLimit());
  st.counters["chain_floor_Mupd_s"] = chain * 1e-6;
  st.counters["of_chain_floor"] = updates / t / chain;
  st.SetLabel("floor: the sweep is a chain, each point waits for the one before (no threads)");
}
BENCHMARK(BM_Relax1D)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

struct Grid2 {
  std::vector<double> v;
  std::vector<double*> rows;
  Grid2(int nx, int ny, double fill) : v(size_t(nx) * ny, fill) {
    for (int i = 0; i < nx; ++i) rows.push_back(&v[size_t(i) * ny]);
  }
};

void BM_Relax2D(benchmark::State& st) {
  const int n = int(st.range(0));
  Grid2 a(n, n, 0.25), e(n, n, -2.0), f(n, n, 1.0), u(n, n, 0.0);
  const double rho = std::cos(3.14 / n);
  QZ_FDM2D s;
  for (auto _ : st) {
    double** A = a.rows.data();
    benchmark::DoNotOptimize(
        s.SolveSOR(n, n, A, A, A, A, e.rows.data(), f.rows.data(), u.rows.data(), rho, 0.0));
  }
  st.SetItemsProcessed(st.iterations() * int64_t(n) * n * s.IterationLimit());
}
BENCHMARK(BM_Relax2D)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);

struct Grid3 {
  std::vector<double> v;
  std::vector<double*> rows;
  std::vector<double**> planes;
  Grid3(int n, double fill) : v(size_t(n) * n * n, fill) {
    for (int i = 0; i < n * n; ++i) rows.push_back(&v[size_t(i) * n]);
    for (int i = 0; i < n; ++i) planes.push_back(&rows[size_t(i) * n]);
  }
};

void BM_Relax3D(benchmark::State& st) {
  const int n = int(st.range(0));
  Grid3 a(n, 1.0 / 6), g(n, -2.0), h(n, 1.0), u(n, 0.0);
  QZ_FDM3D s;
  for (auto _ : st) {
    double*** A = a.planes.data();
    benchmark::DoNotOptimize(s.SolveSOR(n, n, n, A, A, A, A, A, A, g.planes.data(), h.planes.data(),
                                        u.planes.data(), 0.0));
  }
  st.SetItemsProcessed(st.iterations() * int64_t(n) * n * n * s.IterationLimit());
}
BENCHMARK(BM_Relax3D)->Arg(32)->Arg(96)->Unit(benchmark::kMillisecond);

// A STREAM-like triad a[i] = b[i] + s c[i] over n doubles, the yardstick of the
// sweeps: one sweep of the 2-D solver reads five coefficient grids and u and
// writes u, a triad moves three arrays. Counter: Mpoints_s of the triad, as
// updates of one grid point per element.
double Triad(std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& c,
             int threads) {
  const long n = long(a.size());
#pragma omp parallel for num_threads(threads) schedule(static)
  for (long i = 0; i < n; ++i) a[i] = b[i] + 1.0001 * c[i];
  return a[n / 2];
}

void BM_Triad(benchmark::State& st) {
  const long n = st.range(0);
  const int threads = int(st.range(1));
  std::vector<double> a(n, 0.0), b(n, 1.0), c(n, 2.0);
  for (auto _ : st) benchmark::DoNotOptimize(Triad(a, b, c, threads));
  st.SetItemsProcessed(st.iterations() * n);
  st.SetBytesProcessed(st.iterations() * n * 24);
}
BENCHMARK(BM_Triad)
    ->Args({512 * 512, 1})
    ->Args({512 * 512, 8})
    ->Args({96 * 96 * 96, 1})
    ->Args({96 * 96 * 96, 8})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The roofline of a sweep on `threads` threads: a triad over arrays as large
// as the sweep's grids together (bytesPerUpdate per point), as grid-point
// updates per second. Its pieces go to whichever thread is free, as the
// sweeps' chunks do (on a shared machine a static share waits for the thread
// held back longest), best of ten.
constexpr int kRooflinePasses = 20;

double RooflineUpdates(long points, int bytesPerUpdate, int threads) {
  const long n = points * bytesPerUpdate / 24;
  std::vector<double> a(size_t(n), 0.0), b(size_t(n), 1.0), c(size_t(n), 2.0);
  double best = 1e30;
  for (int k = 0; k < 10; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    // Twenty passes in one team, as a sweep's iterations are: the start of a
    // team on a loaded machine is not part of the bandwidth.
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
    for (long piece = 0; piece < kRooflinePasses * ((n + 8191) / 8192); ++piece) {
      const long first = (piece % ((n + 8191) / 8192)) * 8192, last = std::min(n, first + 8192);
      for (long i = first; i < last; ++i) a[size_t(i)] = b[size_t(i)] + 1.0001 * c[size_t(i)];
    }
    benchmark::DoNotOptimize(a.data());
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return 24.0 * double(n) * kRooflinePasses / best / bytesPerUpdate;
}

// The sweep's own streams as a yardstick: `reads` grids of `points` values
// read and u read and written, u[i] = 0.999 u[i] + 0.001 (sum of the others),
// in the pieces, passes and best of ten of RooflineUpdates. The triad there
// moves as many bytes a point but holds a third more memory (4/3 of the
// grids' points in each of its three arrays) and writes a third of its bytes,
// where a sweep writes a quarter or a fifth; on this machine the triad ran at
// 0.68-0.76 of this rate on 8 threads and 0.8 on one (source-free 96^3: 5.9
// against 7.8 G points/s on 8), so "of_roofline" reads high by about that
// factor.
template <int Reads>
double StreamUpdates(long points, int threads) {
  const size_t n = size_t(points);
  std::vector<std::vector<double>> in(Reads, std::vector<double>(n, 0.5));
  std::vector<double> u(n, 1.0);
  const double* r[Reads];
  for (int k = 0; k < Reads; ++k) r[k] = in[size_t(k)].data();
  double* const up = u.data();
  const long pieces = (points + 8191) / 8192;
  double best = 1e30;
  for (int k = 0; k < 10; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
    for (long piece = 0; piece < kRooflinePasses * pieces; ++piece) {
      const long first = (piece % pieces) * 8192, last = std::min(points, first + 8192);
      for (long i = first; i < last; ++i) {
        double t = r[0][i];
        for (int q = 1; q < Reads; ++q) t += r[q][i];
        up[i] = 0.999 * up[i] + 0.001 * t;
      }
    }
    benchmark::DoNotOptimize(u.data());
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return double(points) * kRooflinePasses / best;
}

double StreamRooflineUpdates(long points, int bytesPerUpdate, int threads) {
  return bytesPerUpdate == 32 ? StreamUpdates<2>(points, threads)
                              : StreamUpdates<3>(points, threads);
}

// The 2-D and 3-D sweeps on 1 thread and on N in the same run (Arg 1:
// threads), with the share of the triad roofline each reaches ("of_roofline",
// "one_thread_of_roofline") and of the yardstick of its own streams
// ("of_stream_roofline", "one_thread_of_stream_roofline"). bytesPerUpdate
// counts the distinct grids the sweep streams once per iteration, u read and
// written: the fixtures share one grid among the neighbour coefficients, so 40
// bytes in 2-D (A, e, f, u) and 3-D (A, g, h, u), 32 in 3-D without a source
// (A, g, u).
template <class Solve>
void PairedThreads(benchmark::State& st, long points, int limit, int bytesPerUpdate, Solve solve) {
  const int threads = int(st.range(1));
  double t1 = 0, tn = 0;
  for (auto _ : st) {
    omp_set_num_threads(1);
    auto a0 = std::chrono::steady_clock::now();
    solve();
    auto a1 = std::chrono::steady_clock::now();
    omp_set_num_threads(threads);
    solve();
    auto a2 = std::chrono::steady_clock::now();
    t1 += std::chrono::duration<double>(a1 - a0).count();
    tn += std::chrono::duration<double>(a2 - a1).count();
    st.SetIterationTime(std::chrono::duration<double>(a2 - a1).count());
  }
  const double updates = double(st.iterations()) * points * limit;
  st.counters["one_thread_Mupd_s"] = updates / t1 * 1e-6;
  st.counters["Mupd_s"] = updates / tn * 1e-6;
  st.counters["speedup"] = t1 / tn;
  // The yardsticks on the same threads, their rates beside the shares.
  const double roofN = RooflineUpdates(points, bytesPerUpdate, threads),
               roof1 = RooflineUpdates(points, bytesPerUpdate, 1),
               streamN = StreamRooflineUpdates(points, bytesPerUpdate, threads),
               stream1 = StreamRooflineUpdates(points, bytesPerUpdate, 1);
  st.counters["roofline_Mupd_s"] = roofN * 1e-6;
  st.counters["one_thread_roofline_Mupd_s"] = roof1 * 1e-6;
  st.counters["stream_roofline_Mupd_s"] = streamN * 1e-6;
  st.counters["one_thread_stream_roofline_Mupd_s"] = stream1 * 1e-6;
  st.counters["of_roofline"] = updates / tn / roofN;
  st.counters["one_thread_of_roofline"] = updates / t1 / roof1;
  st.counters["of_stream_roofline"] = updates / tn / streamN;
  st.counters["one_thread_of_stream_roofline"] = updates / t1 / stream1;
}

void BM_Relax2DThreads(benchmark::State& st) {
  const int n = int(st.range(0));
  Grid2 a(n, n, 0.25), e(n, n, -2.0), f(n, n, 1.0), u(n, n, 0.0);
  const double rho = std::cos(3.14 / n);
  QZ_FDM2D s;
  PairedThreads(st, long(n) * n, s.IterationLimit(), 40, [&] {
    double** A = a.rows.data();
    benchmark::DoNotOptimize(
        s.SolveSOR(n, n, A, A, A, A, e.rows.data(), f.rows.data(), u.rows.data(), rho, 0.0));
  });
}
BENCHMARK(BM_Relax2DThreads)->Args({512, 8})->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Relax3DThreads(benchmark::State& st) {
  const int n = int(st.range(0));
  Grid3 a(n, 1.0 / 6), g(n, -2.0), h(n, 1.0), u(n, 0.0);
  QZ_FDM3D s;
  PairedThreads(st, long(n) * n * n, s.IterationLimit(), 40, [&] {
    double*** A = a.planes.data();
    benchmark::DoNotOptimize(s.SolveSOR(n, n, n, A, A, A, A, A, A, g.planes.data(), h.planes.data(),
                                        u.planes.data(), 0.0));
  });
}

BENCHMARK(BM_Relax3DThreads)->Args({96, 8})->UseManualTime()->Unit(benchmark::kMillisecond);
// A grid four times the size of the last-level cache (131 MB of grids): the
// sweeps stream from memory. Two paired solves a repetition, each repetition
// with its own roofline beside it; the median of seven is the figure (one
// repetition swings with the machine's other tasks by a fifth).
BENCHMARK(BM_Relax3DThreads)
    ->Args({160, 8})
    ->UseManualTime()
    ->Iterations(2)
    ->Repetitions(7)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The source-free 3-D sweep: 96 points a side (rows per plane even, rows in
// blocks per thread) and 97 (odd, planes in blocks).
void BM_Relax3DNoSourceThreads(benchmark::State& st) {
  const int n = int(st.range(0));
  Grid3 a(n, 1.0 / 6), g(n, -2.0), u(n, 0.0);
  for (size_t i = 0; i < u.v.size(); i += 7) u.v[i] = 1.0;
  QZ_FDM3D s;
  PairedThreads(st, long(n) * n * n, s.IterationLimit(), 32, [&] {
    double*** A = a.planes.data();
    benchmark::DoNotOptimize(
        s.SolveSORNoSource(n, n, n, A, A, A, A, A, A, g.planes.data(), u.planes.data(), 0.0));
  });
}
BENCHMARK(BM_Relax3DNoSourceThreads)
    ->Args({96, 8})
    ->Args({97, 8})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
