#include "platform/BigBuffer.h"

#include <cstdlib>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform {
namespace {

constexpr std::size_t kAlign = std::size_t(2) << 20;
constexpr std::size_t kKeepMax = std::size_t(256) << 20;

std::size_t Rounded(std::size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

// The blocks kept after their free (rounded sizes), oldest first.
constexpr int kSlots = 4;
std::mutex g_lock;
void* g_kept[kSlots] = {};
std::size_t g_keptBytes[kSlots] = {};

}  // namespace

void* BigBufferAllocate(std::size_t bytes) noexcept {
  const std::size_t rounded = Rounded(bytes);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // A kept block of the same size, or at most a quarter larger, serves.
    for (int i = 0; i < kSlots; ++i) {
      if (!g_kept[i] || g_keptBytes[i] < rounded || g_keptBytes[i] - rounded > rounded / 4)
        continue;
      void* p = g_kept[i];
      for (int k = i; k + 1 < kSlots; ++k)
        g_kept[k] = g_kept[k + 1], g_keptBytes[k] = g_keptBytes[k + 1];
      g_kept[kSlots - 1] = nullptr;
      g_keptBytes[kSlots - 1] = 0;
      return p;
    }
  }
  void* p = std::aligned_alloc(kAlign, rounded);
  if (!p) return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
  return p;
}

void BigBufferFree(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  const std::size_t rounded = Rounded(bytes);
  void* old = nullptr;
  if (rounded <= kKeepMax) {
    std::lock_guard<std::mutex> hold(g_lock);
    // The newest block goes last; a full list gives up its oldest.
    int at = 0;
    while (at < kSlots && g_kept[at]) ++at;
    if (at == kSlots) {
      old = g_kept[0];
      for (int k = 0; k + 1 < kSlots; ++k)
        g_kept[k] = g_kept[k + 1], g_keptBytes[k] = g_keptBytes[k + 1];
      at = kSlots - 1;
    }
    g_kept[at] = p;
    g_keptBytes[at] = rounded;
  } else {
    old = p;
  }
  std::free(old);
}

}  // namespace platform
