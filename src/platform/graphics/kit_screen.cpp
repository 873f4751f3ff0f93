#include "platform/graphics/kit_screen.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/graphics/gfx_bands.h"

namespace kit {
namespace {

// The shown frame is not copied at each present: a present only notes that the back screen holds
// it (shownIsBack), and the copy is taken when the back screen is next written. A frame that
// starts with a clear, as a game's frame does, trades the two buffers instead, so a present that
// is followed by the next frame's drawing costs no copy at all.
struct BackScreenStore {
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> shown;
  int shownWidth = 0;
  int shownHeight = 0;
  bool shownIsBack = false;
};

BackScreenStore& Store() {
  static BackScreenStore store;
  return store;
}

// Takes the shown frame out of the back screen before the back screen is written.
void SeparateShown(BackScreenStore& s) {
  if (!s.shownIsBack) return;
  s.shown = s.pixels;
  s.shownIsBack = false;
}

}  // namespace

Surface BackScreen() {
  gfx::BandsFlush();
  return BackScreenForDrawing();
}

Surface BackScreenForReading() {
  gfx::BandsFlush();
  auto& s = Store();
  if (s.pixels.empty()) BackScreenResize(640, 480);
  return Surface{s.pixels.data(), s.width, s.height, s.width};
}

Surface BackScreenForDrawing() {
  auto& s = Store();
  if (s.pixels.empty()) BackScreenResize(640, 480);
  SeparateShown(s);
  return Surface{s.pixels.data(), s.width, s.height, s.width};
}

Surface BackScreenForOverwrite() {
  auto& s = Store();
  if (s.pixels.empty()) BackScreenResize(640, 480);
  if (s.shownIsBack) {
    // Nothing waits to be drawn on it: a queued draw would have taken the shown frame out.
    s.pixels.swap(s.shown);
    s.pixels.resize(static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
    s.shownIsBack = false;
  }
  return Surface{s.pixels.data(), s.width, s.height, s.width};
}

void BackScreenResize(int width, int height) {
  gfx::BandsFlush();
  auto& s = Store();
  SeparateShown(s);
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  s.width = width;
  s.height = height;
  s.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
}

void BackScreenKeepShown() {
  const Surface screen = BackScreenForReading();
  auto& s = Store();
  s.shownIsBack = true;
  s.shownWidth = screen.width;
  s.shownHeight = screen.height;
}

Surface ShownFrame() {
  auto& s = Store();
  if (s.shownWidth <= 0) return Surface{};
  uint32_t* pixels = s.shownIsBack ? s.pixels.data() : s.shown.data();
  return Surface{pixels, s.shownWidth, s.shownHeight, s.shownWidth};
}

}  // namespace kit
