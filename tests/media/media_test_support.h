#pragma once

// A fixture for the media tests: a temporary game folder whose "Data/" is the data path, error
// reports recorded instead of shown, and small helpers to write and read images.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/globals.h"
#include "events/interpreter/event_text.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "support/temp_dir.h"

namespace media_test {

using Report = std::array<std::string, 3>;
inline std::vector<Report> reports;
inline void Sink(const std::string& a, const std::string& b, const std::string& c) { reports.push_back({a, b, c}); }

// Writes a w x h PNG of one colour (0xAARRGGBB, premultiplied) below the data folder.
inline void WritePngAt(const std::filesystem::path& path, int w, int h, uint32_t colour) {
  std::filesystem::create_directories(path.parent_path());
  std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h), colour);
  const int image = KitImageCreateFromPixels(w, h, px.data());
  ASSERT_EQ(DxImageSavePng(image, path.string().c_str(), 1), 0);
  DxHandleDelete(image);
}

inline uint32_t PixelAt(int handle, int x, int y) {
  kit::Surface s = KitImageSurface(handle);
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
  return s.pixels[y * s.stride + x];
}

class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reports.clear();
    eventErrorSink = &Sink;
    savedLanguage = uiLanguage;
    uiLanguage = 0;
    savedDataPath = dataPath;
    dataPath = (dir.path() / "Data").string() + "/";
    testPlay = 0;
  }
  void TearDown() override {
    eventErrorSink = nullptr;
    uiLanguage = savedLanguage;
    dataPath = savedDataPath;
  }
  void WritePng(const std::string& relative, int w, int h, uint32_t colour) {
    WritePngAt(dir.path() / "Data" / relative, w, h, colour);
  }

  pyrel_test::TempDir dir;
  int savedLanguage = 0;
  std::string savedDataPath;
};

}  // namespace media_test
