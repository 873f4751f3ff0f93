#include "platform/graphics/kit_screen.h"

#include <cstddef>
#include <vector>

#include "platform/graphics/gfx_bands.h"

namespace kit {
namespace {

struct BackScreenStore {
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
};

BackScreenStore& Store() {
  static BackScreenStore store;
  return store;
}

}  // namespace

Surface BackScreen() {
  gfx::BandsFlush();
  return BackScreenForDrawing();
}

Surface BackScreenForDrawing() {
  auto& s = Store();
  if (s.pixels.empty()) BackScreenResize(640, 480);
  return Surface{s.pixels.data(), s.width, s.height, s.width};
}

void BackScreenResize(int width, int height) {
  gfx::BandsFlush();
  auto& s = Store();
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  s.width = width;
  s.height = height;
  s.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
}

}  // namespace kit
