#pragma once
// Whether the upper halves of the vector registers are in use (dirty) at this
// point of the calling thread: while they are, ordinary SSE code of the thread
// pays for every instruction on many processors, so every vector kernel has to
// leave them clean on return. Read from the processor's XINUSE bits (xgetbv
// with ecx = 1: bit 2 the upper halves of ymm0-15, bit 6 those of zmm0-15).
// Call it right after the kernel returns, from code built for the baseline
// instruction set (which never dirties them itself).

namespace lv_test {

inline bool UpperStateDirty();
inline void ClearUpperState();

// Whether this processor reports XINUSE (AVX and xgetbv with ecx = 1) and
// reports the upper halves clean right after a vzeroupper (the bits may stay
// set on some processors, which then cannot tell).
inline bool UpperStateReadable() {
#if defined(__x86_64__)
  unsigned a, b, c, d;
  __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1), "c"(0));
  const bool avx = (c >> 28) & 1, osxsave = (c >> 27) & 1;
  if (!avx || !osxsave) return false;
  __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0xD), "c"(1));
  if (!((a >> 2) & 1)) return false;
  ClearUpperState();
  return !UpperStateDirty();
#else
  return false;
#endif
}

inline bool UpperStateDirty() {
#if defined(__x86_64__)
  unsigned lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
  return (lo & ((1u << 2) | (1u << 6))) != 0;
#else
  return false;
#endif
}

// Clears them, as a clean kernel would (only where UpperStateReadable).
inline void ClearUpperState() {
#if defined(__x86_64__)
  __asm__ volatile("vzeroupper" ::: "memory");
#endif
}

}  // namespace lv_test
