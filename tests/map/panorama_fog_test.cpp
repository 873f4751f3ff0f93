// The panorama and the fog: drift, parallax divisors and frame steps, the file form, the numbered
// form through the system values, reports, and small golden frames of both over a scrolled map.
#include <gtest/gtest.h>

#include "events/store/game_system.h"
#include "events/store/system_values.h"
#include "map/panorama_fog.h"
#include "map_draw_fixture.h"
#include "media/images/image_cache.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "support/golden.h"

using namespace mapworld;

namespace {

class Backdrops : public MapDrawTest {
 protected:
  void SetUp() override {
    StartWorld(16, 48, 32);
    Load(Blank(12, 8));
    MapBackdropsReset();
    // Panorama: 64 x 48, a colour per 8 x 8 block with a light frame; fog: diagonal half-clear bands.
    WriteImage("Pictures/pano.png", 64, 48, [](int x, int y) {
      if (x == 0 || y == 0) return 0xFFF0F0F0u;
      return 0xFF000000u | static_cast<uint32_t>(x / 8 * 30 + 20) << 16 | static_cast<uint32_t>(y / 8 * 40 + 20) << 8 | 0x60u;
    });
    WriteImage("Pictures/fog.png", 64, 48, [](int x, int y) { return ((x + y) / 6) % 2 ? 0x80808080u : 0u; });
    WriteImage("Pictures/wide.png", 640, 48, [](int, int) { return 0xFF204060u; });
    WriteImage("Pictures/small.png", 20, 20, [](int, int) { return 0xFF204060u; });
  }
  void TearDown() override {
    DxScreenSetDrawTarget(-2);
    EndWorld();
    frameStep = 1;
  }
  // Backdrop type 13: data n is (file, speed x, speed y, divisor).
  void NumberedBackdrops(std::vector<std::tuple<std::string, int, int, int>> rows) {
    DbTypeContent& t = systemDatabase.types[13];
    t.itemCodes = {2000, 1000, 1001, 1002};
    t.rows.clear();
    for (const auto& [file, sx, sy, d] : rows) {
      DbDataRow row;
      row.strings = {file};
      row.numbers = {sx, sy, d};
      t.rows.push_back(row);
    }
  }

  Panorama& panorama() { return MapSceneBackdrops().panorama; }
  Fog& fog() { return MapSceneBackdrops().fog; }

};

TEST_F(Backdrops, FileFormAndDrift) {
  // 640 pixels at speed 8 (eighths per frame) move 80 pixels in 80 frames.
  gameSystem.panoramaFile = "Pictures/wide.png\n8\n0\n0";
  runtimeState.panoramaReload = true;
  panorama().Draw();
  EXPECT_EQ(gameSystem.panoramaFile, "Pictures/wide.png");
  EXPECT_EQ(gameSystem.panoramaNumber, -2);
  EXPECT_FALSE(runtimeState.panoramaReload);
  for (int k = 0; k < 80; ++k) panorama().Update();
  EXPECT_EQ(panorama().offsetX, 80 * 8);
  // A cleared image cache: the next draw loads the image again.
  imageCache.Clear();
  panorama().Draw();
  EXPECT_EQ(panorama().image, imageCache.indexByName["Pictures/wide.png"]);
  EXPECT_EQ(gameSystem.panoramaNumber, -2);

  // Lines 1, 0, 5000: speeds 1 and 0, the divisor clamped to 999. "\r" are dropped.
  gameSystem.fogFile = "Pictures/fog.png\r\n1\r\n0\r\n5000";
  runtimeState.fogReload = true;
  fog().Draw();
  EXPECT_EQ(gameSystem.fogSpeedX, 1);
  EXPECT_EQ(gameSystem.fogSpeedY, 0);
  EXPECT_EQ(gameSystem.fogFactor, 999);
  EXPECT_EQ(gameSystem.fogNumber, -2);

  // An empty file form switches the fog off.
  gameSystem.fogFile = "";
  runtimeState.fogReload = true;
  fog().Draw();
  EXPECT_EQ(gameSystem.fogNumber, -1);
  EXPECT_TRUE(reports.empty());
}

// The split offset after 10 frames (64 x 48 image: 512 x 384 eighths) with the map scrolled by
// (40, 24) pixels: speed (8, 4) and divisors 0, 1, 2 at frame steps 1 and 2; the fog divides its
// speed by the frame step where the panorama multiplies it. A divisor of 1 under a scroll of 5,000
// pixels drives the offset far below zero: it stays within the image.
TEST_F(Backdrops, OffsetsByDivisorAndFrameStep) {
  struct Case {
    bool isFog;
    int divisor, step, scrollX;
    int64_t offsetX, offsetY;
  } cases[] = {
      {false, 0, 1, 160, 80, 40},   {false, 1, 1, 160, 512 - 320 + 80, 384 - 192 + 40},
      {false, 2, 1, 160, 512 - 160 + 80, 384 - 96 + 40},   {false, 0, 2, 160, 160, 80},
      {false, 2, 2, 160, (512 - 160 + 160) % 512, 384 - 96 + 80},   {true, 0, 2, 160, 40, 20},
      {true, 1, 1, 160, 512 - 320 + 80, 384 - 192 + 40},   {false, 1, 1, 20000, (80 - 40000 % 512 + 512) % 512, 384 - 192 + 40},
  };
  for (const Case& c : cases) {
    frameStep = c.step;
    gameMap.scrollX = c.scrollX;
    gameMap.scrollY = 96;
    std::string& file = c.isFog ? gameSystem.fogFile : gameSystem.panoramaFile;
    file = (c.isFog ? "Pictures/fog.png\n8\n4\n" : "Pictures/pano.png\n8\n4\n") + std::to_string(c.divisor);
    (c.isFog ? runtimeState.fogReload : runtimeState.panoramaReload) = true;
    ScrollingBackdrop& b = c.isFog ? static_cast<ScrollingBackdrop&>(fog()) : panorama();
    b.Draw();
    for (int k = 0; k < 10; ++k) b.Update();
    EXPECT_EQ(b.offsetX, c.offsetX) << c.isFog << " " << c.divisor << " " << c.step << " " << c.scrollX;
    EXPECT_EQ(b.offsetY, c.offsetY) << c.isFog << " " << c.divisor << " " << c.step;
    EXPECT_GE(b.offsetX, 0);
  }
}

// Numbers through the system values: 66 and 61 change the images at once through the scene's links;
// a number without an image is reported and shows nothing; strings 30 and 31 raise the reload marks.
// The settings survive a reset of the objects (the sprite rebuild after a load).
TEST_F(Backdrops, NumbersThroughSystemValues) {
  NumberedBackdrops({{"Pictures/pano.png", 8, 0, 2}, {"Pictures/none.png", 0, 0, 0}, {"Pictures/fog.png", 0, 8, 1}});
  SystemValueSet(66, 0);
  EXPECT_EQ(panorama().number, 0);
  EXPECT_GE(panorama().image, 0);
  EXPECT_EQ(gameSystem.panoramaSpeedX, 8);
  EXPECT_EQ(gameSystem.panoramaFactor, 2);
  EXPECT_EQ(gameSystem.panoramaFile, "Pictures/pano.png");
  EXPECT_EQ(panorama().offsetX, 8);  // the change runs one update
  SystemValueSet(61, 2);
  EXPECT_EQ(fog().number, 2);
  EXPECT_EQ(gameSystem.fogFactor, 1);

  // The image cache reports the missing file, then the change names the number.
  SystemValueSet(66, 1);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1][0], "遠景画像1番に変更されましたが、画像がありません！");
  EXPECT_EQ(panorama().image, -1);
  EXPECT_EQ(gameSystem.panoramaFile, "");
  SystemValueSet(61, 7);  // past the type's data: no file to look for
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[2][0], "フォグ画像7番に変更されましたが、画像がありません！");

  SystemStringSet(30, "Pictures/small.png");
  SystemStringSet(31, "Pictures/missing.png");
  EXPECT_TRUE(runtimeState.panoramaReload);
  EXPECT_TRUE(runtimeState.fogReload);
  panorama().Draw();
  fog().Draw();
  ASSERT_EQ(reports.size(), 6u);
  EXPECT_EQ(reports[3][0], "変更された遠景画像が、１画面以上のサイズになっていません！ > 横20 縦20 (必須 48x32以上)");
  EXPECT_EQ(reports[5][0], "フォグ画像が変更されましたが、以下の画像はありません！");
  EXPECT_EQ(reports[5][1], "Pictures/missing.png");

  gameSystem.fogFactor = 3;
  MapBackdropsReset();
  EXPECT_EQ(gameSystem.fogFactor, 3);
  EXPECT_EQ(fog().number, -1);
  EXPECT_EQ(runtimeState.fog, &fog());
}

// A cached save's panorama and fog numbers are the save's alone: the running backdrops keep their
// images, their scroll and the speeds the play set, and a file form the play set this frame is still
// applied by the next draw.
TEST_F(Backdrops, ASavesNumbersLeaveTheRunningBackdropsAlone) {
  NumberedBackdrops({{"Pictures/pano.png", 8, 0, 2}, {"Pictures/none.png", 0, 0, 0}, {"Pictures/fog.png", 0, 8, 1}});
  SystemValueSet(66, 0);
  gameSystem.panoramaSpeedX = 3;  // the play's own speed
  for (int k = 0; k < 5; ++k) MapBackdropsUpdate();
  const int64_t offset = panorama().offsetX;
  SystemValueSet(61, -1);
  SystemStringSet(31, "Pictures/fog.png");
  Game_System save;
  SystemValueSet(66, 2, &save);
  SystemValueSet(61, 0, &save);
  EXPECT_EQ(save.panoramaNumber, 2);
  EXPECT_EQ(save.fogNumber, 0);
  EXPECT_EQ(panorama().number, 0);
  EXPECT_EQ(panorama().offsetX, offset);
  EXPECT_EQ(gameSystem.panoramaSpeedX, 3);
  fog().Draw();
  EXPECT_EQ(gameSystem.fogNumber, -2);
  EXPECT_EQ(gameSystem.fogFile, "Pictures/fog.png");
  EXPECT_GE(fog().image, 0);
  EXPECT_TRUE(reports.empty());
}

// Golden: panels of 48 x 32, the panorama with the fog over it after 10 frames of drift, the map
// scrolled by (40, 24) pixels; columns divisors 0, 1, 2; rows frame steps 1 and 2. A last panel is
// drawn at zoom 150 (the parts stretched about the zoom centre).
TEST_F(Backdrops, DriftGolden) {
  const int sheet = DxImageMakeScreen(4 * 48, 2 * 32, 0);
  const int panel = DxImageMakeScreen(48, 32, 0);
  for (int step = 1; step <= 2; ++step)
    for (int d = 0; d <= 2; ++d) {
      frameStep = step;
      gameMap.scrollX = 160;
      gameMap.scrollY = 96;
      MapBackdropsReset();
      gameSystem.panoramaFile = "Pictures/pano.png\n8\n4\n" + std::to_string(d);
      gameSystem.fogFile = "Pictures/fog.png\n-8\n8\n" + std::to_string(d);
      gameSystem.fogOpacity = 160;
      runtimeState.panoramaReload = runtimeState.fogReload = true;
      DxScreenSetDrawTarget(panel);
      panorama().Draw();
      fog().Draw();
      for (int k = 0; k < 10; ++k) MapBackdropsUpdate();
      DxScreenClear();
      panorama().Draw();
      fog().Draw();
      DxScreenSetDrawTarget(sheet);
      DxDrawImage(d * 48, (step - 1) * 32, panel, 0);
    }
  frameStep = 1;
  gameMap.zoomPercent = 150;
  gameMap.zoomCentreX = 24;
  gameMap.zoomCentreY = 16;
  DxScreenSetDrawTarget(panel);
  DxScreenClear();
  panorama().Draw();
  fog().Draw();
  DxScreenSetDrawTarget(sheet);
  DxDrawImage(3 * 48, 0, panel, 0);
  EXPECT_TRUE(reports.empty());
  pyrel_test::ExpectGolden(sheet, "map/golden/panorama_fog");
  DxHandleDelete(panel);
  DxHandleDelete(sheet);
}

}  // namespace
