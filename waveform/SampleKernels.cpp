#include "waveform/SampleKernels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lv_wave {

namespace {

#if defined(__SSE2__)
// 16-bit byte swap, then the two halves of each word exchanged.
inline __m128i swap4(__m128i v) {
  v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
  v = _mm_shufflelo_epi16(v, 0xB1);
  return _mm_shufflehi_epi16(v, 0xB1);
}
#endif

inline uint32_t swap1(uint32_t w) { return __builtin_bswap32(w); }

}  // namespace

void SwapWords(float* data, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + i), swap4(v));
  }
#endif
  for (; i < n; ++i) {
    uint32_t w;
    std::memcpy(&w, data + i, 4);
    w = swap1(w);
    std::memcpy(data + i, &w, 4);
  }
}

void SampleStats::Add(float* block, int64_t first, int64_t m, bool swapBytes) {
  // Indices outside [2, count - 2) take no part; one at a time near the ends.
  const int64_t lo = 2, hi = count - 2;
  auto one = [this](int64_t i, float f) {
    const double v = f;
    if (v > maximum) maximum = v;
    if (v < minimum) minimum = v;
    sum[i & 3] += v;
  };
  int64_t i = first;
  const int64_t end = first + m;
  // One at a time up to a whole group of four inside the range.
  auto swapOne = [swapBytes](float* f) {
    if (!swapBytes) return;
    uint32_t w;
    std::memcpy(&w, f, 4);
    w = swap1(w);
    std::memcpy(f, &w, 4);
  };
  for (; i < end && (i < lo || (i & 3)); ++i) {
    swapOne(block + (i - first));
    if (i >= lo && i < hi) one(i, block[i - first]);
  }
  const int64_t b = std::max(i, std::min(end, hi));
#if defined(__SSE2__)
  if (i + 4 <= b) {
    // Maximum and minimum are exact whatever the order, so samples 0, 1 and 2,
    // 3 of each group keep their own (the loop then waits on one comparison
    // per group, not two); the sums keep sample i in accumulator i % 4.
    __m128d mx01 = _mm_set1_pd(maximum), mn01 = _mm_set1_pd(minimum);
    __m128d mx23 = mx01, mn23 = mn01;
    __m128d s01 = _mm_set_pd(sum[1], sum[0]), s23 = _mm_set_pd(sum[3], sum[2]);
    for (; i + 4 <= b; i += 4) {
      float* at = block + (i - first);
      __m128 f = _mm_loadu_ps(at);
      if (swapBytes) {
        f = _mm_castsi128_ps(swap4(_mm_castps_si128(f)));
        _mm_storeu_ps(at, f);
      }
      const __m128d v01 = _mm_cvtps_pd(f), v23 = _mm_cvtps_pd(_mm_movehl_ps(f, f));
      // max(v, m) keeps m when v is NaN, as the comparison of one sample does.
      mx01 = _mm_max_pd(v01, mx01);
      mx23 = _mm_max_pd(v23, mx23);
      mn01 = _mm_min_pd(v01, mn01);
      mn23 = _mm_min_pd(v23, mn23);
      s01 = _mm_add_pd(s01, v01);
      s23 = _mm_add_pd(s23, v23);
    }
    // No accumulator holds a NaN, so the order of these comparisons is free.
    const __m128d mx = _mm_max_pd(mx01, mx23), mn = _mm_min_pd(mn01, mn23);
    double t[2];
    _mm_storeu_pd(t, mx);
    maximum = t[1] > t[0] ? t[1] : t[0];
    _mm_storeu_pd(t, mn);
    minimum = t[1] < t[0] ? t[1] : t[0];
    _mm_storeu_pd(sum, s01);
    _mm_storeu_pd(sum + 2, s23);
  }
#endif
  for (; i < end; ++i) {
    swapOne(block + (i - first));
    if (i >= lo && i < hi) one(i, block[i - first]);
  }
}

void PrefaultForWrite(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // Below a few pages the call costs more than the faults it saves.
  static const uintptr_t page = (uintptr_t)::sysconf(_SC_PAGESIZE);
  if (!data || page == 0 || bytes < 16 * page) return;
  const uintptr_t first = ((uintptr_t)data + page - 1) & ~(page - 1);
  const uintptr_t last = ((uintptr_t)data + bytes) & ~(page - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace lv_wave
