/*
 * Rounds while still in floating point and converts last, through one shared saturating cast;
 * DeviceCoord applies its own narrower limits.
 */
#include "core/Rounding.h"

#include <climits>
#include <cmath>

namespace {

// x, already whole, as an int: NaN 0, the ends of the range beyond them.
int RoundingSaturate(double x) {
  if (!(x == x)) return 0;
  if (x >= double(INT_MAX)) return INT_MAX;
  if (x <= double(INT_MIN)) return INT_MIN;
  return static_cast<int>(x);
}

}  // namespace

int FloorToInt(double x) { return RoundingSaturate(std::floor(x)); }
int CeilToInt(double x) { return RoundingSaturate(std::ceil(x)); }
int RoundToInt(double x) { return RoundingSaturate(std::floor(x + 0.5)); }
// The sum is rounded in single precision, so 0.49999997f gives 1 here while RoundToInt gives 0 for
// 0.49999997.
int RoundFloatToInt(float x) { return RoundingSaturate(double(std::floor(x + 0.5f))); }
int TruncToInt(double x) { return RoundingSaturate(std::trunc(x)); }

int DeviceCoord(double x) {
  constexpr double kLimit = double(1 << 28);
  if (!(x == x)) return 0;
  if (x > kLimit) return int(kLimit);
  if (x < -kLimit) return -int(kLimit);
  return static_cast<int>(x);
}
