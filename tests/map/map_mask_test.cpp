// The screen mask over the map: tile passes follow the map's mask mode, sprites their character's
// masked flag.
#include <gtest/gtest.h>

#include "map/character_sprite.h"
#include "map/tileset_graphics.h"
#include "map_world.h"
#include "media/image_cache.h"
#include "media/screen_mask.h"
#include "platform/kit_graphics.h"
#include "platform/kit_graphics_internal.h"
#include "platform/kit_screen.h"
#include "support/temp_dir.h"

using namespace mapworld;

namespace {

constexpr int T = 16;
constexpr uint32_t kTile = 0xFF3080C0u, kBody = 0xFFE0A020u;

class MapMask : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh();
    tileSize = T;
    screenWidth = 64;
    screenHeight = 48;
    kit::BackScreenResize(64, 48);
    savedPath = dataPath;
    dataPath = (dir.path() / "Data").string() + "/";
    gameBasicInfo.settingBytes[7] = 3;
    Write("Tiles/base.png", 8 * T, 2 * T, kTile);
    Write("Chara/a$.png", T, 24, kBody);
    MapFileRecord record = Blank(4, 3);
    gameMap.tilesetList = {TilesetRecord()};
    gameMap.tilesetList[0].imageNames[0] = "Tiles/base.png";
    gameMap.tilesetList[0].flags = ChipFlags({});
    Load(record, gameMap.tilesetList[0].flags);
    gameMap.baseImageName = "Tiles/base.png";
    gameSystem.zoomSpanMode = 0;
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
    DxScreenSetDrawTarget(-2);
    DxHandleDelete(target);
    imageCache.Clear();
    dataPath = savedPath;
    kit::BackScreenResize(640, 480);
  }
  void Write(const std::string& name, int w, int h, uint32_t colour) {
    std::vector<uint32_t> px(static_cast<size_t>(w * h), colour);
    const auto path = dir.path() / "Data" / name;
    std::filesystem::create_directories(path.parent_path());
    const int image = KitImageCreateFromPixels(w, h, px.data());
    ASSERT_EQ(DxImageSavePng(image, path.string().c_str(), 1), 0);
    DxHandleDelete(image);
  }
  uint32_t Pixel(int x, int y) {
    kit::Surface s = KitImageSurface(target);
    return s.pixels[y * s.stride + x];
  }
  // The three tile passes onto a cleared target; then the mask is switched off again.
  uint32_t DrawTiles() {
    DxScreenSetDrawTarget(target);
    DxScreenClear();
    graphics.InvalidateSpan();
    graphics.drawScrollX = graphics.drawScrollY = 0;
    graphics.DrawLayer(0, 0);
    for (int row = 0; row < gameMap.GetHeight(); ++row) graphics.DrawLayer(1, row);
    graphics.DrawLayer(2, 0);
    DxMaskScreenEnable(0);
    return Pixel(T + 3, T + 3);
  }

  pyrel_test::TempDir dir;
  std::string savedPath;
  TilesetGraphics graphics;
  int target = -1;
};

TEST_F(MapMask, TilePassesFollowTheMapsMaskMode) {
  EXPECT_EQ(DrawTiles(), kTile);
  gameSystem.mapMaskMode = 1;
  EXPECT_EQ(DrawTiles(), 0xFF000000u) << "cut away by the filled mask";
  gameSystem.mapMaskMode = 0;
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
  EXPECT_EQ(Pixel(8, T + 8), 0xFF000000u) << "the masked character is cut away";
  EXPECT_EQ(Pixel(2 * T + 8, T + 8), kBody);
}

}  // namespace
