#pragma once

#include <cstdint>

// The back screen: the one software framebuffer the game draws into (draw target -2) and that the
// window shows on present. The graphics kit draws into it; the system kit presents it.
//
// Pixel format, for every kit surface: one uint32_t per pixel, 0xAARRGGBB in native byte order,
// alpha premultiplied (pixman's a8r8g8b8). The back screen is always opaque (alpha 255).
namespace kit {

struct Surface {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // in pixels
};

// The back screen as it is now, with every queued draw drawn out. Valid until the next
// BackScreenResize.
Surface BackScreen();
// The back screen as a place to queue draws on: queued draws may still be pending.
Surface BackScreenForDrawing();

// Gives the back screen a new size (the game's screen size) and clears it to opaque black.
void BackScreenResize(int width, int height);

}  // namespace kit
