// The Okada kernels in 8-lane vectors; built with the instruction set's own
// compiler flags (earth/CMakeLists.txt) and called only when the processor has it.
#include <immintrin.h>
#include <sleef.h>

#include "earth/OkadaLanes.h"

#define OKL_W 8
#define OKL_ENTRY_RECT RectangleAvx512
#define OKL_ENTRY_POINT PointAvx512

namespace {

typedef double V __attribute__((vector_size(64)));
typedef long long M __attribute__((vector_size(64)));

// The masked form: the plain one trips a false uninitialised warning in GCC 12.
inline V oklSqrt(V v) { return (V)_mm512_mask_sqrt_pd((__m512d)v, 0xFF, (__m512d)v); }
inline V oklLog(V v) { return (V)Sleef_logd8_u35avx512f((__m512d)v); }
inline V oklAtan(V v) { return (V)Sleef_atand8_u35avx512f((__m512d)v); }
inline V oklAtanQuot(V n, V d) { return oklAtan(n / d); }

}  // namespace

#include "earth/OkadaLanes.inc"
