// The Okada kernels in 4-lane vectors; built with the instruction set's own
// compiler flags (earth/CMakeLists.txt) and called only when the processor has it.
#include <immintrin.h>
#include <sleef.h>

#include "earth/OkadaLanes.h"

#define OKL_W 4
#define OKL_ENTRY_RECT RectangleAvx2
#define OKL_ENTRY_POINT PointAvx2

namespace {

typedef double V __attribute__((vector_size(32)));
typedef long long M __attribute__((vector_size(32)));

inline V oklSqrt(V v) { return (V)_mm256_sqrt_pd((__m256d)v); }
inline V oklLog(V v) { return (V)Sleef_logd4_u35avx2((__m256d)v); }
inline V oklAtan(V v) { return (V)Sleef_atand4_u35avx2((__m256d)v); }

}  // namespace

#include "earth/OkadaLanes.inc"
