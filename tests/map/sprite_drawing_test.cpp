// Character sprites as drawn: graphic kinds and cells, shadows, layered graphics, bush, tint, flash and
// blend kinds, compared with small golden frames (T = 16); the links between sprites and characters.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/frame_hooks.h"
#include "events/store/system_values.h"
#include "map/character_sprite.h"
#include "map/map_install.h"
#include "map/panorama_fog.h"
#include "map_draw_fixture.h"
#include "media/images/image_cache.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "support/golden.h"

using namespace mapworld;

namespace {

constexpr int T = 16;

// Cell (col, row) of a sheet: its own colour, so that a golden shows which cell was drawn.
uint32_t CellColour(int col, int row) {
  const uint32_t r = 40 + 35 * static_cast<uint32_t>(col % 6), g = 50 + 60 * static_cast<uint32_t>(row % 4),
                 b = 230 - 25 * static_cast<uint32_t>(col % 8);
  return 0xFF000000u | r << 16 | g << 8 | b;
}

class SpriteDrawing : public MapDrawTest {
 protected:
  void SetUp() override {
    StartWorld(T, 640, 480);  // Screen() sets the size the test draws at
    gameBasicInfo.settingBytes[7] = 3;
  }
  void TearDown() override {
    sprites.clear();
    DxScreenSetDrawTarget(-2);
    if (target > 0) DxHandleDelete(target);
    EndWorld();
    softMode = 0;
  }
  void Screen(int tilesX, int tilesY) {
    screenWidth = tilesX * T;
    screenHeight = tilesY * T;
    Load(Blank(tilesX, tilesY), ChipFlags({0x40}));
    target = DxImageMakeScreen(screenWidth, screenHeight, 0);
    DxScreenSetDrawTarget(target);
    DxScreenClear();
  }
  // A sheet of cols x rows cells, each cw x ch: a body in the cell's colour on a clear ground, with
  // a dark outline so that neighbouring cells stay apart.
  void WriteSheet(const std::string& name, int cols, int rows, int cw, int ch,
                  const std::function<uint32_t(int, int, int, int)>& colour = nullptr) {
    WriteImage(name, cols * cw, rows * ch, [&](int x, int y) {
      const int cx = x % cw, cy = y % ch;
      if (colour) return colour(x / cw, y / ch, cx, cy);
      if (cx >= 2 && cx < cw - 2 && cy >= ch - 20 && cy < ch) {
        const bool edge = cx == 2 || cx == cw - 3 || cy == ch - 20 || cy == ch - 1;
        return edge ? 0xFF101010u : CellColour(x / cw, y / ch);
      }
      return 0u;
    });
  }
  // A character on tile (tx, ty) with a graphic; its sprite is kept until the test ends.
  Game_Character& Add(int tx, int ty, const std::string& graphic, bool eight = true) {
    characters.push_back(std::make_unique<Game_Character>());
    Game_Character& c = *characters.back();
    c.eightDirChips = eight ? 1 : 0;
    c.SetGraphic(graphic);
    c.PlaceAt(tx, ty, false);
    return c;
  }
  void DrawAll() {
    sprites.clear();
    for (auto& c : characters) sprites.push_back(std::make_unique<CharacterSprite>(*c));
    runtimeState.eventGraphicsReloadRequest = false;
    for (auto& s : sprites) s->Draw();
  }
  uint32_t Pixel(int x, int y) { return PixelOf(target, x, y); }
  // A background of two greys in tile columns, so that blending shows.
  void Stripes() {
    for (int x = 0; x < screenWidth; x += T) {
      const int v = (x / T) % 2 ? 160 : 90;
      DxDrawBox(x, 0, x + T, screenHeight, DxColorMake(v, v, v), 1);
    }
  }

  int target = -1;
  std::vector<std::unique_ptr<Game_Character>> characters;
  std::vector<std::unique_ptr<CharacterSprite>> sprites;
};

// Graphic kinds, directions and patterns choose the cells: a standing and a walking "T.png", a
// walking "TX.png" on a diagonal, a "$.png" image, an eight-direction diagonal, cellOverride 5, a
// direction of 0 (drawn as 2) and a pattern past the image (nothing).
TEST_F(SpriteDrawing, KindsAndCellsGolden) {
  Screen(9, 3);
  WriteSheet("Chara/a.png", 6, 4, 16, 24);
  WriteSheet("Chara/aT.png", 8, 4, 16, 24);
  WriteSheet("Chara/aTX.png", 12, 4, 16, 24);
  WriteSheet("Chara/a$.png", 1, 1, 16, 24);
  struct Case {
    const char* name;
    int direction, pattern;
    bool walking;
    int override, cell;
  } cases[] = {
      {"Chara/a.png", 2, 1, false, 0, 2},     {"Chara/a.png", 9, 2, false, 0, 24},  {"Chara/aT.png", 4, 0, false, 0, 9},
      {"Chara/aT.png", 4, 1, true, 0, 11},    {"Chara/aTX.png", 3, 1, true, 0, 12 + 6 + 3 + 1 + 1},
      {"Chara/a$.png", 8, 2, false, 0, 1},    {"Chara/a.png", 2, 1, false, 5, 5},   {"Chara/a.png", 0, 2, false, 0, 3},
      {"Chara/a.png", 2, 40, false, 0, 41},
  };
  int tx = 0;
  for (const Case& k : cases) {
    Game_Character& c = Add(tx++, 1, k.name);
    c.direction = static_cast<uint16_t>(k.direction);
    c.pattern = static_cast<uint16_t>(k.pattern);
    c.cellOverride = k.override;
    c.moving = k.walking ? 1 : 0;
  }
  DrawAll();
  for (size_t i = 0; i < sprites.size(); ++i) EXPECT_EQ(sprites[i]->cell, cases[i].cell) << i;
  // The pattern past the image draws nothing: its column stays black.
  EXPECT_EQ(Pixel(8 * T + 8, 2 * T - 4), 0xFF000000u);
  pyrel_test::ExpectGolden(target, "map/golden/sprite_kinds");
}

// A shadow 32 pixels wide under a character on the ground and under one at height 40 (10 pixels
// narrower each side, 5 lower at the top and higher at the bottom); two layered graphics over a
// base; a layer of the wrong size is reported and left out.
TEST_F(SpriteDrawing, ShadowAndLayersGolden) {
  Screen(8, 6);
  gameBasicInfo.settingBytes[5] = 1;
  WriteSheet("Chara/a.png", 6, 4, 16, 24);
  WriteSheet("Chara/shadow.png", 6, 4, 32, 16, [](int, int, int x, int y) {
    const int dx = x - 16, dy = y - 8;
    return dx * dx * 4 + dy * dy * 16 < 1024 ? 0x80000000u : 0u;
  });
  WriteSheet("Chara/hat.png", 6, 4, 16, 24, [](int col, int, int x, int y) {
    return y >= 2 && y < 6 && x >= 3 + col % 3 && x < 13 ? 0xFFE0E020u : 0u;
  });
  WriteSheet("Chara/scarf.png", 6, 4, 16, 24, [](int, int, int x, int y) {
    return y >= 9 && y < 11 && x >= 2 && x < 14 ? 0xFFD02020u : 0u;
  });
  WriteSheet("Chara/big.png", 6, 4, 20, 24, [](int, int, int, int) { return 0xFFFFFFFFu; });
  systemDatabase.types[9].rows[0].strings[0] = "Chara/shadow.png";
  DxDrawBox(0, 0, screenWidth, screenHeight, DxColorMake(200, 200, 200), 1);
  Game_Character& ground = Add(1, 4, "Chara/a.png");
  ground.pageOptions = {0};
  Game_Character& high = Add(3, 4, "Chara/a.png");
  high.pageOptions = {0};
  high.height = 40;
  Game_Character& dressed = Add(5, 2, "Chara/a.png");
  dressed.SetLayeredGraphic("Chara/hat.png", 1);
  dressed.SetLayeredGraphic("Chara/scarf.png", 2);
  dressed.SetLayeredGraphic("Chara/big.png", 3);
  DrawAll();
  EXPECT_EQ(sprites[0]->shadowHalfWidth, 16);
  EXPECT_EQ(sprites[2]->layers.size(), 3u);
  EXPECT_TRUE(sprites[2]->layers[2].name.empty());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], "重ねキャラチップのサイズがベースと異なります！ > 横120 縦96 (ベース 96 x 96)");
  EXPECT_EQ(reports[0][2], "Chara/big.png");
  // The shadow of the raised character: x from 56 - 16 + 10 to 56 + 16 - 10, y from 80 - 16 + 5
  // to 80 - 5.
  EXPECT_LT(Pixel(56, 72) & 0xFF, 200u);
  EXPECT_EQ(Pixel(56, 67), 0xFFC8C8C8u);
  EXPECT_EQ(Pixel(49, 72), 0xFFC8C8C8u);
  EXPECT_LT(Pixel(24 - 14, 72) & 0xFF, 200u);
  pyrel_test::ExpectGolden(target, "map/golden/sprite_shadow_layers");
}

// Over grey stripes: a bush at full opacity (the lower T/2 rows at 85, the rest at 255); tint
// (-100, 0, +100) at full strength and at half; flash mode 0 at full and mode 1 half way.
TEST_F(SpriteDrawing, BushTintAndFlashGolden) {
  Screen(6, 3);
  Stripes();
  WriteSheet("Chara/w.png", 6, 4, 16, 24, [](int, int, int x, int y) {
    return x >= 2 && x < 14 && y >= 4 ? 0xFFC8C8C8u : 0u;
  });
  SetTile(0, 0, 1, Chip(0));  // the bush chip under the first character
  gameMap.tileFlags = gameMap.tilesetList[0].flags;
  Game_Character& bush = Add(0, 1, "Chara/w.png");
  Game_Character& tint = Add(1, 1, "Chara/w.png");
  tint.StartColorTint(0 << 16 | 100 << 8 | 200, 10);
  Game_Character& halfTint = Add(2, 1, "Chara/w.png");
  halfTint.StartColorTint(0 << 16 | 100 << 8 | 200, 10);
  halfTint.tintRest = 5;
  Game_Character& flash0 = Add(3, 1, "Chara/w.png");
  flash0.StartFlash(200 << 16 | 100 << 8 | 100, 0, 10);
  Game_Character& flash1 = Add(4, 1, "Chara/w.png");
  flash1.StartFlash(100 << 16 | 100 << 8 | 0, 1, 10);
  flash1.flashTime = 5;
  DrawAll();
  (void)bush;
  // Bush: the bottom 8 rows blend 200 over grey 90 at 85 of 255, the rows above are opaque.
  const uint32_t low = Pixel(8, 2 * T - 2), high = Pixel(8, 2 * T - 12);
  EXPECT_EQ(high, 0xFFC8C8C8u);
  EXPECT_NEAR(static_cast<int>(low & 0xFF), 90 + (200 - 90) * 85 / 255, 1);
  // Full tint: red 0, green as drawn, blue raised to the full.
  EXPECT_EQ(Pixel(T + 8, 2 * T - 4), 0xFF00C8FFu);
  pyrel_test::ExpectGolden(target, "map/golden/sprite_bush_tint_flash");
}

// Over grey stripes: blend kinds 1 (additive), 2 (subtractive), 3 (multiplicative) at full and half
// opacity, and a fully opaque character in the software drawing mode (alpha 254).
TEST_F(SpriteDrawing, BlendKindsGolden) {
  Screen(7, 3);
  Stripes();
  WriteSheet("Chara/c.png", 6, 4, 16, 24, [](int, int, int x, int y) {
    return x >= 2 && x < 14 && y >= 4 ? 0xFF4080C0u : 0u;
  });
  for (int k = 1; k <= 3; ++k) {
    Add(2 * (k - 1), 1, "Chara/c.png").blendMode = static_cast<uint16_t>(k);
    Game_Character& half = Add(2 * (k - 1) + 1, 1, "Chara/c.png");
    half.blendMode = static_cast<uint16_t>(k);
    half.opacity = 128;
  }
  DrawAll();
  softMode = 1;
  sprites.clear();
  characters.clear();
  Add(6, 1, "Chara/c.png");
  DrawAll();
  EXPECT_EQ(sprites[0]->opacity, 254);
  pyrel_test::ExpectGolden(target, "map/golden/sprite_blend");
}

// System value 49 moves every character and its shadow by its pixels.
TEST_F(SpriteDrawing, CharacterOffsetMovesSpritesAndShadows) {
  Screen(3, 3);
  gameBasicInfo.settingBytes[5] = 1;
  WriteSheet("Chara/w.png", 6, 4, 16, 24, [](int, int, int x, int y) { return x >= 4 && x < 12 && y >= 8 ? 0xFFC8C8C8u : 0u; });
  WriteSheet("Chara/s.png", 6, 4, 16, 8, [](int, int, int, int) { return 0xFF602020u; });
  systemDatabase.types[9].rows[0].strings[0] = "Chara/s.png";
  Add(1, 1, "Chara/w.png").pageOptions = {0};
  auto lowest = [this](int x, uint32_t colour) {
    for (int y = screenHeight - 1; y >= 0; --y)
      if (Pixel(x, y) == colour) return y;
    return -1;
  };
  DrawAll();
  const int feet = lowest(24, 0xFFC8C8C8u), shadow = lowest(18, 0xFF602020u);
  ASSERT_EQ(shadow, 31);
  SystemValueSet(49, -5);
  DxScreenClear();
  sprites[0]->Draw();
  EXPECT_EQ(lowest(24, 0xFFC8C8C8u), feet - 5);
  EXPECT_EQ(lowest(18, 0xFF602020u), shadow - 5);
}

// Zoomed, the two parts of a character in a bush and the four parts of a panorama are cut as regions
// of their own for the stretched draws: none outlives its draw.
TEST_F(SpriteDrawing, ZoomedPartsLeaveNoImagesBehind) {
  Screen(4, 3);
  WriteSheet("Chara/w.png", 6, 4, 16, 24, [](int, int, int, int) { return 0xFFC8C8C8u; });
  WriteSheet("Pictures/p.png", 1, 1, 80, 60, [](int, int, int x, int) { return x < 40 ? 0xFF2040A0u : 0xFF40A020u; });
  SetTile(0, 1, 1, Chip(0));
  gameMap.tileFlags = gameMap.tilesetList[0].flags;
  Add(1, 1, "Chara/w.png");
  gameMap.zoomPercent = 150;
  gameMap.zoomCentreX = 32;
  gameMap.zoomCentreY = 24;
  MapBackdropsReset();
  gameSystem.panoramaFile = "Pictures/p.png";
  runtimeState.panoramaReload = true;
  Panorama& panorama = MapSceneBackdrops().panorama;
  panorama.Draw();
  DrawAll();
  const int images = DxImageGetCount();
  panorama.Draw();
  sprites[0]->Draw();
  EXPECT_EQ(DxImageGetCount(), images);
  // Both bush parts were drawn: the zoomed cell spans x 8 .. 32 and y 0 .. 36, its lowest 12 rows
  // faded over the panorama.
  EXPECT_EQ(Pixel(20, 10), 0xFFC8C8C8u);
  EXPECT_NE(Pixel(20, 30), 0xFFC8C8C8u);
  EXPECT_NE(Pixel(20, 30), Pixel(4, 30));
  EXPECT_TRUE(reports.empty());
}

// A sprite lets go of its character and the character of its sprite, in both orders; the frame's
// rebuild makes sprites for a replaced event list, and a character copied with an old list (whose
// link still names an old sprite) gets no answer from that sprite.
TEST_F(SpriteDrawing, SpritesFollowTheEventList) {
  Screen(4, 3);
  WriteSheet("Chara/a.png", 6, 4, 16, 24);
  frameCalls = FrameCalls();
  characterSpriteQuery = nullptr;
  tilePieceQuery = nullptr;
  MapInstall();
  Load(Blank(4, 3), ChipFlags({}), {}, {MakeEvent(0, 1, 1, "Chara/a.png"), MakeEvent(1, 2, 1, "Chara/a.png")});
  gameMap.Update();
  frameCalls.drawMap();
  ASSERT_NE(gameMap.events[0].sprite, nullptr);
  EXPECT_EQ(characterSpriteQuery(gameMap.events[0], 18), 6);
  EXPECT_EQ(characterSpriteQuery(gameMap.events[0], 19), 4);
  EXPECT_EQ(characterSpriteQuery(gameMap.events[0], 20), gameMap.events[0].sprite->cell);
  const Game_Event copied = gameMap.events[1];  // carries the sprite link of event 1
  Load(Blank(4, 3), ChipFlags({}), {}, {MakeEvent(0, 1, 1, "Chara/a.png")});
  Game_Event stale = copied;
  EXPECT_EQ(characterSpriteQuery(stale, 20), 0);
  ASSERT_NE(gameMap.events[0].sprite, nullptr);
  EXPECT_EQ(gameMap.events[0].sprite->character, &gameMap.events[0]);
  frameCalls.drawMap();
  EXPECT_EQ(gameMap.events[0].sprite->character, &gameMap.events[0]);
  // A rebuild after a load: every character of the list has a sprite of its own.
  EXPECT_EQ(frameCalls.backgroundsUpdate, &MapBackdropsUpdate);
  ASSERT_NE(frameCalls.rebuild.rebuildSprites, nullptr);
  frameCalls.rebuild.rebuildSprites();
  EXPECT_EQ(gameMap.events[0].sprite->character, &gameMap.events[0]);
  EXPECT_EQ(gamePlayer.sprite->character, &gamePlayer);
  // A cleared image cache (title point, reset, loaded save): the sprites load their graphics again.
  imageCache.Clear();
  frameCalls.drawMap();
  EXPECT_EQ(imageCache.indexByName.count("Chara/a.png"), 1u);
  EXPECT_EQ(gameMap.events[0].sprite->image, imageCache.indexByName["Chara/a.png"]);
  frameCalls = FrameCalls();
  characterSpriteQuery = nullptr;
  tilePieceQuery = nullptr;
}

}  // namespace
