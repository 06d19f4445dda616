// Grid search of one CAP event: 10 stations with five windows each, strike,
// dip and rake in 5-degree steps (72 x 19 x 37 points), serial and on 8
// threads, against the multiply-adds the search needs at the least (every
// lag of every window's correlation sums, in cache), as a plain loop and as
// a loop of vector multiply-adds (the yardstick) on as many threads running
// at once as the search, the grid points dealt out among them. Then the
// whole run on a loaded set: 10 stations made from FK Green functions of a
// known double couple, inverted at 9 depths (windows, correlations, grid
// search and result files), timed beside the same yardstick on its threads.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <omp.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "earth/CAP.h"
#include "earth/FK.h"
#include "earth/PointSource.h"
#include "platform/Log.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"
#include "yardstick.h"

namespace {

constexpr int kStations = 10;
constexpr int kSurfShift = 40, kPnlShift = 20;  // lags 0..40 and 0..20

std::vector<QZ_CapStation> MakeStations() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<QZ_CapStation> st(kStations);
  for (int s = 0; s < kStations; ++s) {
    st[s].azimuth = 36.0f * s + 5;
    st[s].distance = 30.0f + 10 * s;
    for (int k = 0; k < 5; ++k) {
      QZ_CapComponent& c = st[s].components[k];
      c.on = 1;
      c.npts = k < 3 ? 400 : 200;
      c.dataEnergy = 10 + u(rng);
      for (double& g : c.greenProducts) g = 1 + 0.1 * u(rng);
      const int n = (k < 3 ? kSurfShift : kPnlShift) + 1;
      for (auto& corr : c.correlation) {
        corr.resize(n);
        for (double& x : corr) x = u(rng);
      }
    }
  }
  return st;
}

QZ_CapGrid Grid(std::vector<double>& misfit) {
  QZ_CapGrid g;
  g.count[0] = 72, g.count[1] = 19, g.count[2] = 37;
  g.origin[0] = 0, g.origin[1] = 0, g.origin[2] = -90;
  g.step[0] = g.step[1] = g.step[2] = 5;
  misfit.assign(72 * 19 * 37, 0.0);
  g.misfit = misfit.data();
  return g;
}

// A print of the search's misfit grid and its best point's windows (their
// bits summed), to tell a changed result from the same one.
unsigned long long Print(const std::vector<double>& misfit, const QZ_CapSolution& sol) {
  unsigned long long h = 1469598103934665603ull;
  auto add = [&h](const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  add(misfit.data(), misfit.size() * sizeof(double));
  add(&sol.misfit, sizeof sol.misfit);
  for (int s = 0; s < kStations; ++s) {
    add(sol.error[s], sizeof sol.error[s]);
    add(sol.scale[s], sizeof sol.scale[s]);
    add(sol.correlationPercent[s], sizeof sol.correlationPercent[s]);
    add(sol.shift[s], sizeof sol.shift[s]);
  }
  return h;
}

double Search(QZ_CAP& cap, std::vector<QZ_CapStation>& st, int threads,
              unsigned long long* print = nullptr) {
  cap.threads = threads;
  std::vector<double> misfit;
  QZ_CapGrid g = Grid(misfit);
  QZ_CapRange r[3];
  r[0].value = 4.5f;
  const int maxShift[5] = {kSurfShift, kSurfShift, kSurfShift, kPnlShift, kPnlShift};
  auto sol = std::make_unique<QZ_CapSolution>();
  cap.GridSearch(*sol, 0, kStations, st.data(), 0, nullptr, 0.1f, maxShift, 0.5f, r, g, 0, 5);
  if (print) *print = Print(misfit, *sol);
  return sol->misfit;
}

void BM_CapGridSearch(benchmark::State& state) {
  auto st = MakeStations();
  QZ_CAP cap;
  for (auto _ : state) benchmark::DoNotOptimize(Search(cap, st, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_CapGridSearch)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The least work of one grid point: for every station the lag sums of the
// five windows (2 + 4 + 4 coefficients over the surface lags, 4 + 4 over the
// Pnl lags), as one plain loop over contiguous rows of four correlations.
struct PeerData {
  std::vector<double> rows;  // per lag: four correlation values
};

PeerData Flatten(const std::vector<QZ_CapStation>& st) {
  PeerData d;
  for (const QZ_CapStation& s : st)
    for (int k = 0; k < 5; ++k) {
      const QZ_CapComponent& c = s.components[k];
      for (size_t l = 0; l < c.correlation[0].size(); ++l)
        for (int j = 0; j < 4; ++j) d.rows.push_back(k == 0 && j >= 2 ? 0.0 : c.correlation[j][l]);
    }
  return d;
}

// On `threads` threads running at once, the grid points dealt out among them.
double Peer(const PeerData& d, int threads = 1) {
  double s = 0;
  const size_t n = d.rows.size() / 4;
  const double* x = d.rows.data();
#pragma omp parallel for num_threads(threads) schedule(static) reduction(+ : s)
  for (int p = 0; p < 72 * 19 * 37; ++p) {
    const double a0 = 0.1 + 1e-7 * p, a1 = 0.2, a2 = 0.3, a3 = 0.4;
    double acc = 0;
    for (size_t l = 0; l < n; ++l)
      acc += a0 * x[4 * l] + a1 * x[4 * l + 1] + a2 * x[4 * l + 2] + a3 * x[4 * l + 3];
    s += acc;
  }
  return s;
}

// The same multiply-adds in vectors at the machine's pace: the four
// correlations of every lag in four rows, four lags a vector, fused
// multiply-adds into four sums held in registers (AVX2; the plain loop
// where the processor lacks it), on `threads` threads running at once.
struct PeerRows {
  std::vector<double> x[4];
};
PeerRows Columns(const PeerData& d) {
  PeerRows r;
  const size_t n = d.rows.size() / 4, padded = (n + 3) / 4 * 4;
  for (auto& v : r.x) v.assign(padded, 0.0);
  for (size_t l = 0; l < n; ++l)
    for (int j = 0; j < 4; ++j) r.x[j][l] = d.rows[4 * l + j];
  return r;
}
__attribute__((target("avx2,fma"))) double PeerVectorAvx2(const PeerRows& r, int threads) {
  const size_t n = r.x[0].size();
  const double *x0 = r.x[0].data(), *x1 = r.x[1].data(), *x2 = r.x[2].data(), *x3 = r.x[3].data();
  double total = 0;
#pragma omp parallel for num_threads(threads) schedule(static) reduction(+ : total)
  for (int p = 0; p < 72 * 19 * 37; ++p) {
    const __m256d a0 = _mm256_set1_pd(0.1 + 1e-7 * p), a1 = _mm256_set1_pd(0.2),
                  a2 = _mm256_set1_pd(0.3), a3 = _mm256_set1_pd(0.4);
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    for (size_t l = 0; l < n; l += 4) {
      s0 = _mm256_fmadd_pd(a0, _mm256_loadu_pd(x0 + l), s0);
      s1 = _mm256_fmadd_pd(a1, _mm256_loadu_pd(x1 + l), s1);
      s2 = _mm256_fmadd_pd(a2, _mm256_loadu_pd(x2 + l), s2);
      s3 = _mm256_fmadd_pd(a3, _mm256_loadu_pd(x3 + l), s3);
    }
    double v[4];
    _mm256_storeu_pd(v, _mm256_add_pd(_mm256_add_pd(s0, s1), _mm256_add_pd(s2, s3)));
    total += v[0] + v[1] + v[2] + v[3];
  }
  return total;
}
double PeerVector(const PeerData& d, int threads = 1) {
  static const PeerRows r = Columns(d);
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")
             ? PeerVectorAvx2(r, threads)
             : Peer(d, threads);
}

void BM_PeerMultiplyAdds(benchmark::State& state) {
  const PeerData d = Flatten(MakeStations());
  for (auto _ : state) benchmark::DoNotOptimize(Peer(d, int(state.range(0))));
}
BENCHMARK(BM_PeerMultiplyAdds)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerVectorMultiplyAdds(benchmark::State& state) {
  const PeerData d = Flatten(MakeStations());
  for (auto _ : state) benchmark::DoNotOptimize(PeerVector(d, int(state.range(0))));
}
BENCHMARK(BM_PeerVectorMultiplyAdds)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The search on 1 and on 8 threads, each in interleaved pairs with the
// vector multiply-adds on as many threads (the plain loop beside them).
void PrintRatio() {
  auto st = MakeStations();
  QZ_CAP cap;
  unsigned long long print1 = 0, print8 = 0;
  Search(cap, st, 1, &print1);
  Search(cap, st, 8, &print8);
  const PeerData d = Flatten(st);
  PeerVector(d);  // the rows laid out once
  for (int threads : {1, 8}) {
    const yardstick::Paired v = yardstick::Interleaved(
        3, [&] { Search(cap, st, threads); },
        [&] { benchmark::DoNotOptimize(PeerVector(d, threads)); });
    const double plain = yardstick::Seconds([&] { benchmark::DoNotOptimize(Peer(d, threads)); });
    std::printf(
        "CAP grid search (10 stations, 72 x 19 x 37 points) on %d thread%s: best %.3f s "
        "(median %.3f s); the same multiply-adds in vectors on %d thread%s at once: best "
        "%.4f s (median %.4f s); search / vector multiply-adds = %.2f (median of 3 interleaved "
        "pairs); in a plain loop %.3f s (search / plain loop %.2f)\n",
        threads, threads > 1 ? "s" : "", v.ours, v.oursMedian, threads, threads > 1 ? "s" : "",
        v.yard, v.yardMedian, v.ratio, plain, v.ours / plain);
  }
  std::printf("CAP grid search result print: serial %llu, 8 threads %llu\n", print1, print8);
}

// ---- the run on a loaded set ----
namespace fs = std::filesystem;

const char* kBenchCapFk =
    "<QZ_FK ver=1.10> Input file for Green function maker QZ_FK </QZ_FK>\n"
    "<Velocity model>\n num layers=2 \n  5.00 6.0000 3.4641 2.7000 10000 10000\n"
    " 50.00 6.0000 3.4641 2.7000 10000 10000\n</Velocity model>\n"
    "<GreenFunction>\nnums=   512\ndelt=   0.10\nsigma=  2.00\ntaper=  0.30\n"
    "nump=   50\nsmooth= 1\nfftsave=0\nf1=     0.00\nf2=     0.00\npmin=   0.0\npmax=   1.0\n"
    "delk=   0.30\nkmax=   15\n</GreenFunction>\n";
constexpr float kBenchCapDist[3] = {30, 45, 60};
const float kBenchCapDepths[9] = {2, 4, 6, 8, 10, 12, 14, 16, 18};

// Green functions of the 9 depths and 3 distances (made once), and 10
// stations' T, R, Z records of 30/60/40, Mw 4.3 at 10 km as a loaded set.
std::unique_ptr<QZ_WaveDataSAC> BenchCapSet(const fs::path& root) {
  fs::create_directories(root / "sac");
  std::ofstream(root / "FK_inp_dt0100ms.txt") << kBenchCapFk;
  platform::LogRecorder quiet;
  for (float h : kBenchCapDepths) {
    if (fs::exists(root / "GreenFun_dt0100ms" / (QZ_FK::GreenFileName(h, 0, 60, 1, 0) + "8.sac")))
      continue;
    float d[3] = {kBenchCapDist[0], kBenchCapDist[1], kBenchCapDist[2]};
    QZ_FK fk;
    if (fk.Run((root / "FK_inp_dt0100ms.txt").string(), h, 0, d, 3, nullptr) != 1) return nullptr;
  }
  double M[3][3];
  BuildMomentTensor(0, 0, 30, 60, 40, M);
  const double m0 = std::pow(10.0, 1.5 * 4.3 + 16.1 - 20);
  int ns = 0;
  double* src = MakeTrapezoidSourceFunction(0.2, 0.6, 0.1, &ns, nullptr);
  std::vector<std::string> files;
  for (int s = 0; s < kStations; ++s) {
    const float dist = kBenchCapDist[s % 3], az = 36.0f * s + 5;
    double coef[12];
    MomentTensorAzimuthCoefs(az, M, coef);
    const double c[6] = {coef[9], coef[6], coef[3], coef[0], coef[8], coef[5]};
    const char* letters[3] = {"85", "b741", "a630"};
    const char* cmp[3] = {"BHT", "BHR", "BHZ"};
    for (int k = 0; k < 3; ++k) {
      std::vector<double> sum;
      QZ_SacHeader g{};
      for (int j = 0; letters[k][j]; ++j) {
        const std::string p = (root / "GreenFun_dt0100ms" /
                               (QZ_FK::GreenFileName(10, 0, dist, 1, 0) + letters[k][j] + ".sac"))
                                  .string();
        double* v = SacReadFileAsDouble(p.c_str(), &g);
        if (!v) return nullptr;
        if (sum.empty()) sum.assign(size_t(g.npts), 0.0);
        const double cj = k == 0 ? c[4 + j] : c[j];
        for (int i = 0; i < g.npts; ++i) sum[size_t(i)] += 1e7 * m0 * cj * v[i];
        std::free(v);
      }
      ConvolveInPlace(src, ns, sum.data(), int(sum.size()));
      QZ_SacHeader o;
      SacNewHeader(&o, 0.1f, g.npts, g.b + 2.0f);
      o.o = 2.0f, o.a = g.t1 + 2.0f, o.dist = dist, o.az = az;
      o.evla = o.evlo = 0, o.evdp = 10;
      SacSetText(o.kstnm, 8, ("ST" + std::to_string(s)).c_str());
      SacSetText(o.kcmpnm, 8, cmp[k]);
      const std::string name =
          (root / "sac" / ("ST" + std::to_string(s) + cmp[k] + ".sac")).string();
      if (SacWriteFileFromDouble(name.c_str(), &o, sum.data(), 1.0f) != 0) return nullptr;
      files.push_back(name);
    }
  }
  delete[] src;
  auto set = std::make_unique<QZ_WaveDataSAC>();
  if (set->LoadSacFiles(files) != 3 * kStations) return nullptr;
  return set;
}

// The tab's settings for these records, with the strike, dip and rake grid
// of the search above (72 x 19 x 37).
void BenchCapParams(QZ_CAP& cap, const fs::path& root) {
  cap.SetDefaults(4.3f, -1);
  QZ_CapParams& p = cap.params;
  p.dt = 0.1f, p.duration = 0.6f, p.riseTime = 0.2f;
  p.pnlWindow = 10, p.surfaceWindow = 20, p.pnlShift = 1, p.surfaceShift = 2;
  p.vP = 6, p.pnlCorners[0] = 0.05f, p.pnlCorners[1] = 0.4f;
  p.mwGrid[0] = 4.0f, p.mwGrid[1] = 5.0f, p.mwGrid[2] = 0.1f;
  const float start[3] = {0, 0, -90};
  const int count[3] = {72, 19, 37};
  for (int k = 0; k < 3; ++k) p.sdrStart[k] = start[k], p.sdrStep[k] = 5, p.sdrCount[k] = count[k];
  cap.greenFolders[0] = root.string() + "/";
  cap.workingFolder = (root / "work").string() + "/";
  fs::create_directories(root / "work");
}

double BenchCapWaveSetRun(QZ_WaveDataSAC& set, const fs::path& root, int threads, int* best) {
  QZ_CAP cap;
  BenchCapParams(cap, root);
  cap.threads = threads;
  platform::LogRecorder quiet;
  double least = 1e300;
  for (int i = 0; i < 9; ++i) {
    if (cap.RunOnWaveSet(&set, kBenchCapDepths[i]) < 0) {
      std::printf("wave-set run failed: %s\n", cap.LastError().c_str());
      return -1;
    }
    if (cap.lastRun.misfit < least) least = cap.lastRun.misfit, *best = i;
  }
  return least;
}

void PrintWaveSetRatio() {
  const fs::path root = fs::temp_directory_path() / ("lv_bench_cap_" + std::to_string(::getpid()));
  std::unique_ptr<QZ_WaveDataSAC> set = BenchCapSet(root);
  if (!set) {
    std::printf("wave-set run: the records could not be made in %s\n", root.c_str());
    fs::remove_all(root);
    return;
  }
  using clk = std::chrono::steady_clock;
  int best = -1;
  const auto t0 = clk::now();
  BenchCapWaveSetRun(*set, root, 1, &best);
  const auto t1 = clk::now();
  BenchCapWaveSetRun(*set, root, 8, &best);
  const auto t2 = clk::now();
  // One sweep of the vector multiply-adds on the run's 8 threads at once
  // (best of three), the yardstick of a depth's grid search.
  const PeerData d = Flatten(MakeStations());
  double vec = 1e30;
  for (int k = 0; k < 3; ++k)
    vec = std::min(vec, yardstick::Seconds([&] { benchmark::DoNotOptimize(PeerVector(d, 8)); }));
  const double serial = std::chrono::duration<double>(t1 - t0).count();
  const double par = std::chrono::duration<double>(t2 - t1).count();
  std::printf(
      "CAP run on a loaded set (10 stations, 9 depths, 72 x 19 x 37 points, Mw walk): serial "
      "%.3f s, 8 threads %.3f s (%.3f s a depth); best depth %.0f km of the true 10; one sweep "
      "of the vector multiply-adds on 8 threads at once %.4f s; 8 threads a depth / that sweep "
      "= %.1f\n",
      serial, par, par / 9, best >= 0 ? double(kBenchCapDepths[best]) : -1.0, vec, par / 9 / vec);
  fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
  if (yardstick::ListingOnly(argc, argv)) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
  }
  PrintRatio();
  // The run on a loaded set makes its Green functions first (seconds): not
  // when only some benchmarks are asked for.
  bool filtered = false;
  for (int i = 1; i < argc; ++i)
    filtered = filtered || std::string(argv[i]).rfind("--benchmark_filter", 0) == 0;
  if (!filtered) PrintWaveSetRatio();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
