#pragma once

// The picture fixture: an empty picture list and image cache, a 640 x 480 screen at scale 1, the
// newest data version, and a map without scroll unless a test sets one.

#include "data/game_basic_info.h"
#include "events/store/game_system.h"
#include "media/pictures/game_picture_list.h"
#include "media/pictures/picture_image_cache.h"
#include "media/pictures/picture_map_view.h"
#include "media_test_support.h"

namespace media_test {

inline int mapScrollX = 0, mapScrollY = 0, mapWidthTiles = 0, mapHeightTiles = 0;
inline bool mapLoopX = false, mapLoopY = false;

class PictureTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    pictureList.Reset(true);
    pictureImageCache.releasedNames.clear();
    pictureImageCache.releasedBy.clear();
    gameSystem = Game_System();
    screenWidth = 640;
    screenHeight = 480;
    screenScale = 1;
    tileSize = 32;
    frameStep = 1;
    softMode = 0;
    dataVersion = 350;
    mapScrollX = mapScrollY = mapWidthTiles = mapHeightTiles = 0;
    mapLoopX = mapLoopY = false;
    pictureMapView.mapId = [] { return 7; };
    pictureMapView.scroll = [](int* x, int* y) {
      *x = mapScrollX;
      *y = mapScrollY;
    };
    pictureMapView.loops = [](int axis) { return axis == 0 ? mapLoopX : mapLoopY; };
    pictureMapView.sizeTiles = [](int axis) { return axis == 0 ? mapWidthTiles : mapHeightTiles; };
  }
  void TearDown() override {
    pictureList.Reset(true);
    pictureMapView = PictureMapView();
    DxImageDeleteAll();
    MediaTest::TearDown();
  }

  // Shows `name` on picture n with the common defaults: at (x, y), anchor 0, opacity 255, zoom 100,
  // no delay, at once.
  Game_Picture& Show(int n, const std::string& name, int x = 0, int y = 0, int splitX = 1, int splitY = 1,
                     int anchor = 0, int frames = 0) {
    pictureList.ShowRangeFromText(n, n, name, splitX, splitY, x, y, 1, 255, 0, frames, 100, 100, 0, anchor,
                                  0x646464, 0, false, false);
    return *Find(n);
  }
  Game_Picture* Find(int n) {
    for (Game_Picture& p : pictureList.pictures)
      if (p.number == n) return &p;
    return nullptr;
  }
  std::vector<int> Numbers() {
    std::vector<int> out;
    for (const Game_Picture& p : pictureList.pictures) out.push_back(p.number);
    return out;
  }
};

}  // namespace media_test
