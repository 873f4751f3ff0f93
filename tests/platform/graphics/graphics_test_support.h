#pragma once

// Helpers the graphics tests share: the drawing state a test starts from, and pixels read back.

#include <cstdint>

#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"

namespace graphics_test {

// Normal blending at full opacity, no tint, the nearest filter and the mask off.
inline void ResetDrawState() {
  DxDrawSetBlendMode(0, 255);
  DxDrawSetBright(255, 255, 255);
  DxDrawSetFilterMode(0);
  DxMaskScreenEnable(0);
}

// Pixel (x, y) of an image or screen.
inline uint32_t At(int handle, int x, int y) {
  kit::Surface s = KitImageSurface(handle);
  return s.pixels[y * s.stride + x];
}

}  // namespace graphics_test
