// Yardsticks of the machine for the benchmark programs, measured in the same
// run on the same threads as the kernel they stand beside: a multiply-add
// pass at the vector peak, a triad of a given number of bytes, a read() of a
// file, and the timing of a kernel and its yardstick in interleaved pairs (a shared machine's load
// then falls on both alike). Header only; each program includes it once.
#pragma once

#include <fcntl.h>
#include <immintrin.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace yardstick {

// True when the arguments ask only for the list of benchmarks: the programs
// then list at once and measure nothing. Look before benchmark::Initialize,
// which takes its flags out of argv.
inline bool ListingOnly(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    const char* a = argv[k];
    const char* flag = "--benchmark_list_tests";
    const std::size_t n = std::strlen(flag);
    if (std::strncmp(a, flag, n) != 0) continue;
    if (a[n] == '\0') return true;
    if (a[n] == '=')
      return !(std::strcmp(a + n + 1, "false") == 0 || std::strcmp(a + n + 1, "0") == 0);
  }
  return false;
}

template <class F>
double Seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A kernel and its yardstick timed in `pairs` interleaved pairs (kernel,
// yardstick, kernel, ...): the best and the median of each, and the median
// of the pairs' own ratios (kernel / yardstick), the figure that moves least
// with the neighbours' load.
struct Paired {
  double ours = 0, oursMedian = 0, yard = 0, yardMedian = 0, ratio = 0;
};
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}
template <class K, class Y>
Paired Interleaved(int pairs, K&& kernel, Y&& yard) {
  std::vector<double> a, b, r;
  for (int k = 0; k < std::max(pairs, 1); ++k) {
    a.push_back(Seconds(kernel));
    b.push_back(Seconds(yard));
    r.push_back(b.back() > 0 ? a.back() / b.back() : 0);
  }
  Paired p;
  p.ours = *std::min_element(a.begin(), a.end());
  p.yard = *std::min_element(b.begin(), b.end());
  p.oursMedian = Median(a);
  p.yardMedian = Median(b);
  p.ratio = Median(r);
  return p;
}

// The multiply-add peak of `threads` threads running at once: billions of
// four-lane vector multiply-adds a second, all threads together (ten
// independent chains a thread, held in registers). 0 without AVX2.
__attribute__((target("avx2,fma"))) inline double FmaChainsAvx2(long steps) {
  __m256d a0 = _mm256_set1_pd(1.0), a1 = _mm256_set1_pd(1.001), a2 = _mm256_set1_pd(1.002),
          a3 = _mm256_set1_pd(1.003), a4 = _mm256_set1_pd(1.004), a5 = _mm256_set1_pd(1.005),
          a6 = _mm256_set1_pd(1.006), a7 = _mm256_set1_pd(1.007), a8 = _mm256_set1_pd(1.008),
          a9 = _mm256_set1_pd(1.009);
  const __m256d m = _mm256_set1_pd(0.999999), b = _mm256_set1_pd(1e-7);
  for (long s = 0; s < steps; ++s) {
    a0 = _mm256_fmadd_pd(a0, m, b);
    a1 = _mm256_fmadd_pd(a1, m, b);
    a2 = _mm256_fmadd_pd(a2, m, b);
    a3 = _mm256_fmadd_pd(a3, m, b);
    a4 = _mm256_fmadd_pd(a4, m, b);
    a5 = _mm256_fmadd_pd(a5, m, b);
    a6 = _mm256_fmadd_pd(a6, m, b);
    a7 = _mm256_fmadd_pd(a7, m, b);
    a8 = _mm256_fmadd_pd(a8, m, b);
    a9 = _mm256_fmadd_pd(a9, m, b);
  }
  const __m256d sum =
      _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_add_pd(a0, a1), _mm256_add_pd(a2, a3)),
                                  _mm256_add_pd(_mm256_add_pd(a4, a5), _mm256_add_pd(a6, a7))),
                    _mm256_add_pd(a8, a9));
  double v[4];
  _mm256_storeu_pd(v, sum);
  return v[0] + v[1] + v[2] + v[3];
}
inline double FmaRate(int threads, long steps = 20000000) {
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return 0;
  double sum = 0;
  const double s = Seconds([&] {
#pragma omp parallel num_threads(threads)
    {
      const double v = FmaChainsAvx2(steps);
#pragma omp atomic
      sum += v;
    }
  });
  volatile double sink = sum;
  (void)sink;
  return 10.0 * double(steps) * threads / s * 1e-9;
}
// The best of `runs` such passes.
inline double BestFmaRate(int threads, int runs = 3) {
  double best = 0;
  for (int k = 0; k < runs; ++k) best = std::max(best, FmaRate(threads));
  return best;
}

// A STREAM-like triad a = b + s c over three arrays of `bytes` bytes in all,
// on `threads` threads: the memory traffic of a kernel that moves as many.
struct Triad {
  std::vector<double> a, b, c;
  explicit Triad(std::size_t bytes)
      : a(std::max<std::size_t>(bytes / 24, 1), 0.0), b(a.size(), 1.0), c(a.size(), 2.0) {}
  double Bytes() const { return 24.0 * double(a.size()); }
  // Seconds of one pass.
  double Seconds(int threads) {
    const long n = long(a.size());
    double* x = a.data();
    const double *y = b.data(), *z = c.data();
    const double t = yardstick::Seconds([&] {
#pragma omp parallel for num_threads(threads) schedule(static)
      for (long i = 0; i < n; ++i) x[i] = y[i] + 0.5 * z[i];
    });
    volatile double sink = x[n / 2];
    (void)sink;
    return t;
  }
};

// A read() of a whole file into new memory on `threads` threads: the file in
// as many parts, each read by its thread (which first touches its part). The
// bytes read (the file's size when all went well).
inline std::size_t ReadOnThreads(const std::string& path, int threads) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    return 0;
  }
  const std::size_t n = std::size_t(st.st_size);
  std::unique_ptr<unsigned char[]> b(new unsigned char[n ? n : 1]);
  std::size_t got = 0;
#pragma omp parallel for num_threads(threads) schedule(static) reduction(+ : got)
  for (int k = 0; k < threads; ++k) {
    const std::size_t from = n * std::size_t(k) / std::size_t(threads),
                      to = n * std::size_t(k + 1) / std::size_t(threads);
    for (std::size_t at = from; at < to;) {
      const ssize_t r = ::pread(fd, b.get() + at, to - at, off_t(at));
      if (r <= 0) break;
      at += std::size_t(r), got += std::size_t(r);
    }
  }
  ::close(fd);
  volatile unsigned char sink = n ? b[n / 2] : 0;
  (void)sink;
  return got;
}

}  // namespace yardstick
