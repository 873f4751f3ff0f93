#pragma once

// Wide and floating values to int without undefined behaviour. Converting a floating value that the int does
// not hold is undefined, and game numbers, file data and window sizes reach such values once they are
// scaled or multiplied. Used by every layer, so it stands in the kit's lowest room.

#include <cmath>
#include <cstdint>
#include <limits>

// v truncated toward zero as a plain conversion would, with values past the int range taken as its
// ends and NaN as 0: the result keeps the sign and the order that the game expects.
inline int KitSaturateInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// The same for int64_t (the ends are the int64_t range; 2^63 is the first double past it).
inline int64_t KitSaturateInt64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (v < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// An int64_t sum or product of game numbers back in the int range, its ends taken for what lies past.
inline int SaturateInt(int64_t v) {
  return v < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
         : v > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                : static_cast<int>(v);
}
