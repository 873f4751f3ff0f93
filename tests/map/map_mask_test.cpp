// The screen mask over the map: tile passes follow the map's mask mode, sprites their character's
// masked flag.
#include <gtest/gtest.h>

#include "map/character_sprite.h"
#include "map/tileset_graphics.h"
#include "map_draw_fixture.h"
#include "media/images/image_cache.h"
#include "media/screen/screen_mask.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/graphics/kit_screen.h"

using namespace mapworld;

namespace {

// Draws a small map and two sprites into an off-screen target while the global screen mask is
// filled, then reads single pixels to tell drawn from cut. SetUp builds the images, the tileset
// and the mask before each test, and TearDown resets the mask, draw target and back screen they
// share. A drawn pixel has its image's single colour, and a cut one keeps the opaque black of the
// cleared target.
constexpr int T = 16;
constexpr uint32_t kTile = 0xFF3080C0u, kBody = 0xFFE0A020u;

class MapMask : public MapDrawTest {
 protected:
  void SetUp() override {
    StartWorld(T, 64, 48);
    kit::BackScreenResize(64, 48);
    gameBasicInfo.settingBytes[7] = 3;
    WriteImage("Tiles/base.png", 8 * T, 2 * T, kTile);
    WriteImage("Chara/a$.png", T, 24, kBody);
    MapFileRecord record = Blank(4, 3);
    gameMap.tilesetList = {TilesetRecord()};
    gameMap.tilesetList[0].imageNames[0] = "Tiles/base.png";
    gameMap.tilesetList[0].flags = ChipFlags({});
    Load(record, gameMap.tilesetList[0].flags);
    gameMap.baseImageName = "Tiles/base.png";
    gameSystem.zoomSpanMode = 0;
    // 4 x 3 tiles of 16 pixels cover the 64 x 48 target exactly, so a black pixel can't come from
    // a gap in the map.
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 3; ++y) SetTile(0, x, y, Chip(2));
    graphics = TilesetGraphics();
    graphics.Reload();
    target = DxImageMakeScreen(64, 48, 0);
    screenMask = Game_ScreenMask();
    screenMask.Fill(1);  // everything masked
  }
  void TearDown() override {
    screenMask.Clear();
    DxMaskScreenEnable(0);
    DxMaskScreenDelete();
    screenMask = Game_ScreenMask();
    // Drawing is pointed elsewhere before the image behind target is deleted.
    DxScreenSetDrawTarget(-2);
    DxHandleDelete(target);
    EndWorld();
    kit::BackScreenResize(640, 480);
  }
  uint32_t Pixel(int x, int y) { return PixelOf(target, x, y); }
  // The three tile passes onto a cleared target; then the mask is switched off again.
  uint32_t DrawTiles() {
    DxScreenSetDrawTarget(target);
    DxScreenClear();
    DrawTilePasses(graphics);
    DxMaskScreenEnable(0);
    return Pixel(T + 3, T + 3);
  }

  TilesetGraphics graphics;
  int target = -1;
};

TEST_F(MapMask, TilePassesFollowTheMapsMaskMode) {
  EXPECT_EQ(DrawTiles(), kTile);
  gameSystem.mapMaskMode = 1;
  EXPECT_EQ(DrawTiles(), 0xFF000000u) << "cut away by the filled mask";
  gameSystem.mapMaskMode = 0;
  // The third draw shows that mode 1 leaves nothing behind once the mode is 0 again.
  EXPECT_EQ(DrawTiles(), kTile);
}

TEST_F(MapMask, SpritesFollowTheirCharactersMaskedFlag) {
  Game_Character masked, plain;
  masked.SetGraphic("Chara/a$.png");
  plain.SetGraphic("Chara/a$.png");
  masked.PlaceAt(0, 1, false);
  plain.PlaceAt(2, 1, false);
  masked.masked = 1;
  CharacterSprite a(masked), b(plain);
  DxScreenSetDrawTarget(target);
  DxScreenClear();
  a.Draw();
  b.Draw();
  DxMaskScreenEnable(0);
  // Both samples lie 8 pixels into their character's cell, at (8, 24) and (40, 24), so the two
  // sprites differ there only by the flag.
  EXPECT_EQ(Pixel(8, T + 8), 0xFF000000u) << "the masked character is cut away";
  EXPECT_EQ(Pixel(2 * T + 8, T + 8), kBody);
}

}  // namespace
