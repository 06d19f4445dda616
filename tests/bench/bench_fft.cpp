// The FFT families against FFTW's own measured plan (FFTW_MEASURE) for the same
// transform, timed in the same loop: each iteration runs ours, then FFTW on a
// copy of the same data. Counters: ours and FFTW in microseconds per transform
// and their ratio (1 is FFTW's speed). The former radix-2 code is timed
// alongside for comparison. Our plans are estimated unless wisdom measured once
// and stored is given (LV_FFTW_WISDOM=file, as `fftw-wisdom -m -o file rof4194304
// ...` writes it); the measuring planner then takes the stored plans as well.
#include "numerics/FFT.h"
#include "numerics/FFT2D.h"
#include "numerics/FFTReference.h"
#include "numerics/FFTZ.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// FFTW's own measured plan for each case: the fastest it finds on this machine.
constexpr unsigned kYardstick = FFTW_MEASURE;

std::vector<double> noise(std::size_t n) {
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> v(n);
  for (auto& x : v) x = u(gen);
  return v;
}

// Our arrays get FFTW's alignment too, so that both sides run the same codelets
// and the ratio is what the layout conversions and the plan lookup cost.
struct Aligned {
  double* p;
  std::size_t n;
  explicit Aligned(std::size_t count) : p(fftw_alloc_real(count)), n(count) {}
  explicit Aligned(const std::vector<double>& v) : Aligned(v.size()) {
    std::memcpy(p, v.data(), n * 8);
  }
  Aligned(const std::vector<double>& v, std::size_t count) : Aligned(count) {
    std::memcpy(p, v.data(), n * 8);
  }
  ~Aligned() { fftw_free(p); }
  Aligned(const Aligned&) = delete;
  Aligned& operator=(const Aligned&) = delete;
  double* data() { return p; }
};

double seconds(const std::function<void()>& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// ours and fftw transform the data in their own buffers; `refill` restores them.
// Small transforms are timed in runs of `reps` (about 2^16 values per run, no
// refill inside: the values only grow), so that the clock and the refill do
// not weigh on them.
void Paired(benchmark::State& st, const std::function<void()>& ours,
            const std::function<void()>& fftw, const std::function<void()>& refill,
            long values = 0) {
  if (values == 0) values = st.range(0);
  const int reps = std::max<int>(1, int((1L << 16) / values));
  double a = 0, b = 0;
  ours();  // first calls make the plan and touch every buffer of both sides
  fftw();
  for (auto _ : st) {
    refill();
    const double ta = seconds([&] {
      for (int r = 0; r < reps; ++r) ours();
    });
    refill();
    const double tb = seconds([&] {
      for (int r = 0; r < reps; ++r) fftw();
    });
    a += ta;
    b += tb;
    st.SetIterationTime(ta / reps);
  }
  const double n = static_cast<double>(st.iterations()) * reps;
  st.counters["ours_us"] = 1e6 * a / n;
  st.counters["fftw_us"] = 1e6 * b / n;
  st.counters["ratio"] = a / b;
}

void BM_Four1(benchmark::State& st) {
  const int n = int(st.range(0));
  const auto src = noise(2 * std::size_t(n));
  Aligned d(src);
  auto* z = fftw_alloc_complex(n);
  fftw_plan p = fftw_plan_dft_1d(n, z, z, FFTW_BACKWARD, kYardstick);
  Paired(
      st, [&] { QZ_FFT::Four1(d.data(), n, 1); }, [&] { fftw_execute(p); },
      [&] {
        std::memcpy(d.data(), src.data(), src.size() * 8);
        std::memcpy(z, src.data(), src.size() * 8);
      });
  fftw_destroy_plan(p);
  fftw_free(z);
}

void BM_RealFFT(benchmark::State& st) {
  const int n = int(st.range(0));  // reals
  const auto src = noise(n);
  Aligned d(src);
  auto* r = fftw_alloc_real(n);
  auto* z = fftw_alloc_complex(n / 2 + 1);
  fftw_plan p = fftw_plan_dft_r2c_1d(n, r, z, kYardstick);
  Paired(
      st, [&] { QZ_FFT::RealFFT(d.data(), n / 2, 1); }, [&] { fftw_execute(p); },
      [&] {
        std::memcpy(d.data(), src.data(), src.size() * 8);
        std::memcpy(r, src.data(), src.size() * 8);
      });
  fftw_destroy_plan(p);
  fftw_free(r);
  fftw_free(z);
}

void BM_RealFFTInverse(benchmark::State& st) {
  const int n = int(st.range(0));
  const auto src = noise(n + 2);
  Aligned d(src, n);
  auto* r = fftw_alloc_real(n);
  auto* z = fftw_alloc_complex(n / 2 + 1);
  fftw_plan p = fftw_plan_dft_c2r_1d(n, z, r, kYardstick);
  Paired(
      st, [&] { QZ_FFT::RealFFT(d.data(), n / 2, -1); }, [&] { fftw_execute(p); },
      [&] {
        std::memcpy(d.data(), src.data(), n * 8);
        std::memcpy(z, src.data(), (n + 2) * 8);
      });
  fftw_destroy_plan(p);
  fftw_free(r);
  fftw_free(z);
}

void BM_FFTZ(benchmark::State& st) {
  const int n = int(st.range(0));
  const auto src = noise(2 * std::size_t(n));
  Aligned da(2 * std::size_t(n));
  auto* d = reinterpret_cast<QZ_Complex*>(da.data());
  auto* dd = da.data();
  auto* z = fftw_alloc_complex(n);
  fftw_plan p = fftw_plan_dft_1d(n, z, z, FFTW_FORWARD, kYardstick);
  Paired(
      st, [&] { QZ_FFTZ(d, n, 0.01f); }, [&] { fftw_execute(p); },
      [&] {
        std::memcpy(dd, src.data(), src.size() * 8);
        std::memcpy(z, src.data(), src.size() * 8);
      });
  fftw_destroy_plan(p);
  fftw_free(z);
}

void BM_FFTZ_Real(benchmark::State& st) {
  const int n = int(st.range(0));  // reals
  const auto src = noise(n);
  Aligned da(n);
  auto* d = reinterpret_cast<QZ_Complex*>(da.data());
  auto* dd = da.data();
  auto* r = fftw_alloc_real(n);
  auto* z = fftw_alloc_complex(n / 2 + 1);
  fftw_plan p = fftw_plan_dft_r2c_1d(n, r, z, kYardstick);
  Paired(
      st, [&] { QZ_FFTZ_Real(d, n / 2, 0.01f); }, [&] { fftw_execute(p); },
      [&] {
        std::memcpy(dd, src.data(), n * 8);
        std::memcpy(r, src.data(), n * 8);
      });
  fftw_destroy_plan(p);
  fftw_free(r);
  fftw_free(z);
}

void BM_RealFFT2D(benchmark::State& st) {
  const int n = int(st.range(0));  // n x n reals
  const std::size_t total = std::size_t(n) * n;
  const auto src = noise(total);
  Aligned d(src);
  std::vector<double*> rows(n);
  for (int i = 0; i < n; ++i) rows[i] = d.data() + std::size_t(i) * n;
  std::vector<int> ip(2 + n, 0);
  std::vector<double> w(n * 2);
  auto* r = fftw_alloc_real(total);
  auto* z = fftw_alloc_complex(std::size_t(n) * (n / 2 + 1));
  fftw_plan p = fftw_plan_dft_r2c_2d(n, n, r, z, kYardstick);
  QZ_FFT2D f;
  Paired(
      st, [&] { f.RealFFT2D(n, n, 1, rows.data(), ip.data(), w.data()); }, [&] { fftw_execute(p); },
      [&] {
        std::memcpy(d.data(), src.data(), total * 8);
        std::memcpy(r, src.data(), total * 8);
      },
      long(total));
  fftw_destroy_plan(p);
  fftw_free(r);
  fftw_free(z);
}

void BM_FourN2D(benchmark::State& st) {
  const int n = int(st.range(0));
  const std::size_t total = std::size_t(n) * n;
  const auto src = noise(2 * total);
  Aligned d(src);
  auto* z = fftw_alloc_complex(total);
  fftw_plan p = fftw_plan_dft_2d(n, n, z, z, FFTW_BACKWARD, kYardstick);
  const int sizes[2] = {n, n};
  Paired(
      st, [&] { QZ_FFT::FourN(d.data(), sizes, 2, 1); }, [&] { fftw_execute(p); },
      [&] {
        std::memcpy(d.data(), src.data(), src.size() * 8);
        std::memcpy(z, src.data(), src.size() * 8);
      },
      long(total));
  fftw_destroy_plan(p);
  fftw_free(z);
}

// The former code against the planned one, for the record of what changed.
void BM_Four1Former(benchmark::State& st) {
  const int n = int(st.range(0));
  const auto src = noise(2 * std::size_t(n));
  std::vector<double> d(src), e(src);
  Paired(
      st, [&] { QZ_FFTReference::Four1(e.data(), n, 1); }, [&] { QZ_FFT::Four1(d.data(), n, 1); },
      [&] {
        std::memcpy(d.data(), src.data(), src.size() * 8);
        std::memcpy(e.data(), src.data(), src.size() * 8);
      });
}

#define LV_SIZES_1D \
  ->RangeMultiplier(4)->Range(1 << 10, 1 << 22)->UseManualTime()->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Four1) LV_SIZES_1D;
BENCHMARK(BM_RealFFT) LV_SIZES_1D;
BENCHMARK(BM_RealFFTInverse) LV_SIZES_1D;
BENCHMARK(BM_FFTZ) LV_SIZES_1D;
BENCHMARK(BM_FFTZ_Real) LV_SIZES_1D;
BENCHMARK(BM_Four1Former) LV_SIZES_1D;
BENCHMARK(BM_RealFFT2D)->Arg(256)->Arg(1024)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FourN2D)->Arg(256)->Arg(1024)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
