#pragma once

// Images the drawing benchmarks share.

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"

// A 64 x 64 sprite: an opaque disc with a soft edge and transparent corners, made once per program.
inline int BenchDiscSprite() {
  static int handle = -1;
  if (handle > 0) return handle;
  std::vector<uint32_t> px(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const double d = std::hypot(x - 31.5, y - 31.5);
      const int a = d < 28 ? 255 : (d < 32 ? static_cast<int>((32 - d) / 4 * 255) : 0);
      const uint32_t r = static_cast<uint32_t>(x * 4) * a / 255, g = static_cast<uint32_t>(y * 4) * a / 255;
      px[static_cast<size_t>(y * 64 + x)] = (uint32_t(a) << 24) | (r << 16) | (g << 8) | (128u * a / 255);
    }
  handle = KitImageCreateFromPixels(64, 64, px.data());
  return handle;
}
