#pragma once
// Kernels built for two instruction sets at once, the processor's choosing
// one at load time (through an ifunc resolver): AVX2 lanes where it has them,
// the x86-64 baseline otherwise. Each such kernel gives the same bits on both.
// Sanitized builds leave the clones out: the sanitizers instrument the
// resolver, which the dynamic loader runs before their runtime is set up
// (ThreadSanitizer dies at start), and they check the code, not its speed.
// LV_NO_TARGET_CLONES leaves them out of any build.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && \
    !defined(LV_NO_TARGET_CLONES)
#define LV_TARGET_CLONES_AVX2 __attribute__((target_clones("avx2", "default")))
#else
#define LV_TARGET_CLONES_AVX2
#endif
