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
// BackScreenResize or BackScreenForOverwrite.
Surface BackScreen();
// The same for a caller that only reads it (or only asks its size).
Surface BackScreenForReading();
// The back screen as a place to queue draws on: queued draws may still be pending.
Surface BackScreenForDrawing();
// The back screen for a caller that writes every one of its pixels before anything reads it (a
// clear, queued or at once): what it holds on return is undefined.
Surface BackScreenForOverwrite();

// Gives the back screen a new size (the game's screen size) and clears it to opaque black.
void BackScreenResize(int width, int height);

// Keeps the back screen as it is now as the shown frame (a headless window's present).
void BackScreenKeepShown();
// The frame kept last (stride = width); pixels null when none was kept. Valid until the next
// kit call that draws.
Surface ShownFrame();

}  // namespace kit
