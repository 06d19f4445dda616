// The Okada kernels in 4-lane vectors; built with the instruction set's own
// compiler flags (earth/CMakeLists.txt) and called only when the processor has it.
#include <immintrin.h>

#include "earth/OkadaLanes.h"

#define OKL_W 4
#define OKL_ENTRY_RECT RectangleAvx2
#define OKL_ENTRY_POINT PointAvx2

namespace {

typedef double V __attribute__((vector_size(32)));
typedef long long M __attribute__((vector_size(32)));

inline V oklSqrt(V v) { return (V)_mm256_sqrt_pd((__m256d)v); }
typedef unsigned long long U __attribute__((vector_size(32)));

// The logarithm and arc tangent inline: a call to a library routine makes the
// compiler keep every live vector in memory around it (all vector registers
// are the caller's to save), and the kernel makes seven such calls a corner.
// Both are within 2 units in the last place over the whole range (zero,
// subnormals, infinities and NaN as the C library has them).

// ln v = e ln 2 + ln f with f in [sqrt(1/2), sqrt(2)) and ln f = 2 atanh(s),
// s = (f - 1)/(f + 1), by its series to s^23 (|s| < 0.172, error below 1e-18),
// summed in Estrin's form (a short chain of dependent multiply-adds).
inline V oklLogOf(V f, V e) {
  const V one = V{} + 1.0;
  const V s = (f - one) / (f + one), s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
  const V p0 = (1.0 / 3 + s2 * (1.0 / 5)) + s4 * (1.0 / 7 + s2 * (1.0 / 9));
  const V p1 = (1.0 / 11 + s2 * (1.0 / 13)) + s4 * (1.0 / 15 + s2 * (1.0 / 17));
  const V p2 = (1.0 / 19 + s2 * (1.0 / 21)) + s4 * (1.0 / 23);
  const V pz = p0 + s8 * (p1 + s8 * p2);
  const V lnf = 2.0 * s + 2.0 * s * s2 * pz;
  return e * 0.6931471805599453 + (lnf + e * 2.3190468138462996e-17);
}

// Every lane: subnormals scaled into the normal range, zero, negative
// numbers, infinities and NaN as the C library has them.
[[gnu::noinline]] V oklLogAny(V v) {
  const V big = V{} + 0x1.8p52, one = V{} + 1.0;
  const M tiny = v < 0x1p-1022;  // subnormals: scaled into the normal range
  const U ub = (U)(tiny ? v * 0x1p54 : v);
  U eb = (ub >> 52) - 1023;
  V f = (V)((ub & 0xFFFFFFFFFFFFFull) | (U)one);
  const M hiF = f > 1.4142135623730951;
  f = hiF ? f * 0.5 : f;
  eb = eb + ((U)hiF & 1);
  // The exponent as a double through the magic constant (eb may be negative).
  const V e = ((V)(eb + (U)big) - big) - (tiny ? V{} + 54.0 : V{});
  const V res = oklLogOf(f, e);
  const M finite = (v > 0.0) & (v < __builtin_inf());
  const V special = v == 0.0 ? V{} - __builtin_inf() : (v < 0.0 ? V{} + __builtin_nan("") : v);
  return finite ? res : special;
}

// The bit patterns of the logarithm's fast path, read from memory where
// they are used: as constants of the code the compiler would rebuild each of
// them from an integer register at every call (three instructions, two of
// them on the vector pipes) instead of one load.
struct OklLogBits {
  U flip, tiny, normalEnd, mantissa, one, exponent;
};
alignas(32) volatile const OklLogBits kOklLogBits = {
    U{} + 0x8000000000000000ull,
    U{} + 0x0010000000000000ull,
    U{} + 0x8000000000000000ull + 0x7FE0000000000000ull,
    U{} + 0xFFFFFFFFFFFFFull,
    U{} + 0x3FF0000000000000ull,
    U{} + (0x4338000000000000ull - 1023)};

// The kernel's arguments are positive normal numbers but at a corner or for
// absurd coordinates: one test of all lanes, and the lanes as they are unless
// one of them needs the full treatment (the same result for normal lanes).
inline V oklLog(V v) {
  const U ub = (U)v;
  // normal and positive, 2^-1022 <= v < infinity: ub - 2^52 below 0x7FE0...
  // unsigned, as a signed compare with the sign bits flipped
  const U flip = kOklLogBits.flip;
  const M normal = (M)((ub - kOklLogBits.tiny) ^ flip) < (M)kOklLogBits.normalEnd;
  if (__builtin_expect(_mm256_movemask_pd((__m256d)normal) != 0xF, 0)) return oklLogAny(v);
  // The exponent as a double through the magic constant 0x1.8p52, its bias
  // of 1023 taken with it.
  const V big = V{} + 0x1.8p52;
  const U eb = ub >> 52;
  V f = (V)((ub & kOklLogBits.mantissa) | kOklLogBits.one);
  const M hiF = f > 1.4142135623730951;
  f = hiF ? f * 0.5 : f;
  return oklLogOf(f, (V)((eb - (U)hiF) + kOklLogBits.exponent) - big);
}

// atan(n / d), without forming the quotient first: reduced to |x| <= tan(pi/8)
// by atan a = pi/4 + atan((a - 1)/(a + 1)) above 0.66 and pi/2 - atan(1/a)
// above tan(3 pi/8), each reduced argument one quotient of |n| and |d|; there
// the classic rational form x + x z P(z)/Q(z), z = x^2, of degrees 4 and 5
// (below 1 ulp), in Estrin's form.
inline V oklAtanQuot(V n, V d) {
  const M signMask = M{} + (long long)0x8000000000000000ULL;
  const M sign = ((M)n ^ (M)d) & signMask;
  const V an = (V)((M)n & ~signMask), ad = (V)((M)d & ~signMask);
  const M big = an > 2.41421356237309504880 * ad;
  const M mid = ~big & (an > 0.66 * ad);
  const V num = big ? -ad : (mid ? an - ad : an);
  const V den = big ? an : (mid ? an + ad : ad);
  const V xr = num / den;
  const V y0 = big ? V{} + 1.57079632679489661923 : (mid ? V{} + 0.78539816339744830962 : V{});
  // the low part of pi/2 and pi/4
  const V low = big ? V{} + 6.123233995736765886e-17 : (mid ? V{} + 3.061616997868382943e-17 : V{});
  const V z = xr * xr, z2 = z * z, z4 = z2 * z2;
  const V p = ((-6.485021904942025371773e1 - 1.228866684490136173410e2 * z) +
               z2 * (-7.500855792314704667340e1 - 1.615753718733365076637e1 * z)) -
              z4 * 8.750608600031904122785e-1;
  const V q = ((1.945506571482613964425e2 + 4.853903996359136964868e2 * z) +
               z2 * (4.328810604912902668951e2 + 1.650270098316988542046e2 * z)) +
              z4 * (2.485846490142306297962e1 + z);
  const V y = y0 + ((xr * (z * p / q) + xr) + low);
  return (V)((M)y | sign);
}

}  // namespace

#include "earth/OkadaLanes.inc"
