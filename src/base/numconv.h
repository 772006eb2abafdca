// Saturating float-to-integer conversion: NaN gives 0, values beyond the type's range give its
// limits, everything else truncates toward zero. A plain cast of such values is undefined.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace base {

template <std::integral I>
constexpr I SaturateCast(double v) {
  if (std::isnan(v)) return 0;
  // 2^digits is exactly representable, and is one past the type's maximum.
  const double upper = std::ldexp(1.0, std::numeric_limits<I>::digits);
  if (v >= upper) return std::numeric_limits<I>::max();
  if constexpr (std::is_signed_v<I>) {
    if (v <= -upper) return std::numeric_limits<I>::min();
  } else {
    if (v <= -1.0) return 0;
  }
  return static_cast<I>(v);
}

// Rounds half away from zero, then saturates.
template <std::integral I>
constexpr I SaturateRound(double v) {
  return SaturateCast<I>(std::round(v));
}

}  // namespace base
