/*
 * Saves pixel arrays as PNG files by way of a temporary image handle; the function-drawn variant
 * fills an array row by row and hands it to the same save.
 */
#include "datawriter/demo_png.h"

#include <filesystem>

#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"

bool DemoSavePng(const std::string& path, int w, int h, const std::vector<uint32_t>& pixels, std::string* error) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Only a pointer is passed on, so pixels must hold at least w x h values.
  const int image = KitImageCreateFromPixels(w, h, pixels.data());
  const bool ok = image > 0 && DxImageSavePng(image, path.c_str(), 6) == 0;
  DxHandleDelete(image);
  if (!ok && error != nullptr) *error = "cannot write " + path;
  return ok;
}

bool DemoSaveImage(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& pixel,
                   std::string* error) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = pixel(x, y);
  return DemoSavePng(path, w, h, px, error);
}
