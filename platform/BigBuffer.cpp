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

// The one block kept after its free, with its rounded size.
std::mutex g_lock;
void* g_kept = nullptr;
std::size_t g_keptBytes = 0;

}  // namespace

void* BigBufferAllocate(std::size_t bytes) noexcept {
  const std::size_t rounded = Rounded(bytes);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // A kept block of the same size, or at most a quarter larger, serves.
    if (g_kept && g_keptBytes >= rounded && g_keptBytes - rounded <= rounded / 4) {
      void* p = g_kept;
      g_kept = nullptr;
      g_keptBytes = 0;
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
    old = g_kept;
    g_kept = p;
    g_keptBytes = rounded;
  } else {
    old = p;
  }
  std::free(old);
}

}  // namespace platform
