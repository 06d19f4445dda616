// The Okada kernels in 2-lane vectors; built with the instruction set's own
// compiler flags (earth/CMakeLists.txt) and called only when the processor has it.
#include <emmintrin.h>
#include <sleef.h>

#include "earth/OkadaLanes.h"

#define OKL_W 2
#define OKL_ENTRY_RECT RectangleSse2
#define OKL_ENTRY_POINT PointSse2

namespace {

typedef double V __attribute__((vector_size(16)));
typedef long long M __attribute__((vector_size(16)));

inline V oklSqrt(V v) { return (V)_mm_sqrt_pd((__m128d)v); }
inline V oklLog(V v) { return (V)Sleef_logd2_u10sse2((__m128d)v); }
inline V oklAtan(V v) { return (V)Sleef_atand2_u10sse2((__m128d)v); }
inline V oklAtanQuot(V n, V d) { return oklAtan(n / d); }

}  // namespace

#include "earth/OkadaLanes.inc"
