/*
 * Loads the stored PNG as a second image, requires equal sizes, then counts mismatches between
 * both surfaces' 32-bit pixels; in update mode it saves and compares nothing.
 */
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/graphics/kit_screen.h"
#include "support/temp_dir.h"

namespace pyrel_test {

void ExpectGolden(int image, const std::string& relative) {
  const std::string path = TestDataPath(relative + ".png").string();
  const char* update = std::getenv("PYREL_UPDATE_GOLDEN");
  // Unset, empty or beginning with 0 means compare.
  if (update != nullptr && *update != '\0' && *update != '0') {
    ASSERT_EQ(DxImageSavePng(image, path.c_str(), 9), 0);
    return;
  }
  const int golden = DxImageLoad(path.c_str());
  ASSERT_GT(golden, 0) << "missing golden " << path;
  kit::Surface a = image == -2 ? kit::BackScreen() : KitImageSurface(image);
  kit::Surface b = KitImageSurface(golden);
  ASSERT_EQ(a.width, b.width) << relative;
  ASSERT_EQ(a.height, b.height) << relative;
  int differing = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      // Each surface steps rows by its own stride, which need not equal the width.
      const uint32_t p = a.pixels[y * a.stride + x], q = b.pixels[y * b.stride + x];
      // Equal pixels skip the increment; with 8 mismatches, five are printed and the final check
      // still reports 8.
      if (p != q && ++differing <= 5)
        ADD_FAILURE() << relative << " differs at " << x << "," << y << std::hex << ": " << p << " vs " << q;
    }
  EXPECT_EQ(differing, 0) << relative;
  DxHandleDelete(golden);
}

}  // namespace pyrel_test
