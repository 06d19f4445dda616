// Whether a sum of non-negative values added in a fixed order is below a
// limit, told from the same values added in any other order where rounding
// allows it, so that the long chain of additions in order is formed only when
// the limit lies within rounding of the sum.
#pragma once

#include <cmath>
#include <cstddef>

namespace lv::sums {

// `total` is the sum of `count` non-negative values (NaN and infinities
// allowed) added in any order, `ordered()` returns the same values added in
// the fixed order. Returns ordered() < limit, calling ordered() only when the
// outcome does not follow from total. Any order of adding n non-negative
// values gives a sum within g = (n - 1) 2^-53 / (1 - (n - 1) 2^-53) of their
// exact sum S, so the ordered sum lies within (1 - g) / (1 + g) and
// (1 + g) / (1 - g) times total; r = 4 (n + 1) 2^-53 covers both ratios and
// the rounding of the products below while total is a normal number far from
// overflow and n 2^-53 is small.
template <class Ordered>
bool OrderedSumBelow(double total, std::size_t count, double limit, const Ordered& ordered) {
  // The values are all zero (a sum of non-negative values is zero only then),
  // and so is the ordered sum.
  if (total == 0.0) return 0.0 < limit;
  const double r = 4.0 * (double(count) + 1.0) * 0x1p-53;
  if (std::isfinite(total) && total > 0x1p-900 && total < 0x1p900 && r < 1e-3) {
    if (total * (1.0 - r) >= limit) return false;
    if (total * (1.0 + r) < limit) return true;
  }
  return ordered() < limit;
}

}  // namespace lv::sums
