#pragma once

// A fixture for the map tests that draw: a fresh world (see map_world.h) whose data path is a
// temporary "Data/" folder while the test runs, with helpers to write images there, to read drawn
// pixels and to draw the map's tile passes.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "map/tileset_graphics.h"
#include "map_world.h"
#include "media/images/image_cache.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "support/temp_dir.h"

namespace mapworld {

class MapDrawTest : public ::testing::Test {
 protected:
  // A fresh world with tiles of `tile` pixels on a width x height screen, reading its data from the
  // temporary folder.
  void StartWorld(int tile, int width, int height) {
    Fresh();
    tileSize = tile;
    screenWidth = width;
    screenHeight = height;
    savedPath = dataPath;
    dataPath = (dir.path() / "Data").string() + "/";
  }
  // The image cache emptied and the data path back as it was.
  void EndWorld() {
    imageCache.Clear();
    dataPath = savedPath;
  }
  // Writes Data/<name>, a w x h PNG whose pixel (x, y) is colour(x, y) (0xAARRGGBB, premultiplied).
  template <typename F>
  void WriteImage(const std::string& name, int w, int h, F colour) {
    std::vector<uint32_t> px(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[static_cast<size_t>(y * w + x)] = colour(x, y);
    const auto path = dir.path() / "Data" / name;
    std::filesystem::create_directories(path.parent_path());
    const int image = KitImageCreateFromPixels(w, h, px.data());
    ASSERT_EQ(DxImageSavePng(image, path.string().c_str(), 1), 0);
    DxHandleDelete(image);
  }
  // The same in one colour.
  void WriteImage(const std::string& name, int w, int h, uint32_t colour) {
    WriteImage(name, w, h, [colour](int, int) { return colour; });
  }
  // Pixel (x, y) of an image or screen.
  static uint32_t PixelOf(int image, int x, int y) {
    kit::Surface s = KitImageSurface(image);
    return s.pixels[y * s.stride + x];
  }
  // The three tile passes unscrolled onto the draw target: layer 0, layer 1 row by row, layer 2.
  static void DrawTilePasses(TilesetGraphics& graphics) {
    graphics.InvalidateSpan();
    graphics.drawScrollX = graphics.drawScrollY = 0;
    graphics.DrawLayer(0, 0);
    for (int row = 0; row < gameMap.GetHeight(); ++row) graphics.DrawLayer(1, row);
    graphics.DrawLayer(2, 0);
  }

  pyrel_test::TempDir dir;
  std::string savedPath;
};

}  // namespace mapworld
