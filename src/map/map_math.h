#pragma once

#include <cstdint>

#include "core/runtime_state.h"
#include "platform/base/kit_numbers.h"

// Integer helpers of the map: positions may be any int (variables, jumps, saves), so sums and products
// are taken in 64 bits and wraps are remainders, never loops.

// a / b rounded toward plus infinity (b > 0).
inline int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }
// a / b rounded toward minus infinity (b > 0).
inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// The remainder in 0 .. m - 1 (m > 0).
inline int64_t FloorMod(int64_t a, int64_t m) {
  const int64_t r = a % m;
  return r < 0 ? r + m : r;
}
// A coordinate wrapped into 0 .. size - 1; unchanged for a size of 0 or less (no map).
inline int WrapHalf(int64_t v, int64_t size) {
  if (size <= 0) return SaturateInt(v);
  return static_cast<int>(FloorMod(v, size));
}

// The first tile row the renderer draws (it depends on the zoom): the row of the last span it
// computed, kept in the runtime state (-1 before the first, as at zoom 100), unless a hook answers.
extern int (*mapFirstDrawnRowHook)();
inline int MapFirstDrawnRow() { return mapFirstDrawnRowHook ? mapFirstDrawnRowHook() : runtimeState.visibleFirstRow; }
