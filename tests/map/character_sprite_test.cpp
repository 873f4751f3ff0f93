// Character sprites: the cell a direction, pattern and graphic kind choose, and a drawn character.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "map/character_sprite.h"
#include "map_draw_fixture.h"
#include "media/images/image_cache.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"

using namespace mapworld;

namespace {

// The map of 4 x 3 tiles at 16 pixels fills the 64 x 48 screen exactly, so tile (1, 1) covers the
// pixels from 16 to 31 on both axes.
class Sprites : public MapDrawTest {
 protected:
  void SetUp() override {
    StartWorld(16, 64, 48);
    Load(Blank(4, 3));
  }
  void TearDown() override { EndWorld(); }
};

// Cells count from 1, row by row, with the rows in the order 2, 4, 6, 8. Direction 6 with pattern
// 1 at 3 cells a row is 2 * 3 + 1 + 1 = 8. With eight directions the diagonals take the right half
// of a row: direction 9 with pattern 2 is 18 + 3 + 3 = 24, the last cell.
TEST_F(Sprites, CellChoice) {
  WriteImage("Chara/a.png", 6 * 16, 4 * 24, 0xFF808080u);
  // The T sheet has a standing cell before each walking set, hence 8 cells a row instead of 6.
  // Direction 4 with pattern 1 gives 8 + 1 = 9 at rest, where the pattern does not count, and 8 +
  // 1 + 2 = 11 when walking.
  WriteImage("Chara/aT.png", 8 * 16, 4 * 24, 0xFF808080u);
  struct Case {
    const char* name;
    bool eight;
    int direction, pattern;
    bool walking;
    int override, cellsPerRow, cell;
  } cases[] = {
      {"Chara/a.png", true, 2, 1, false, 0, 6, 2},
      {"Chara/a.png", true, 8, 0, false, 0, 6, 19},
      {"Chara/a.png", true, 9, 2, false, 0, 6, 18 + 3 + 3},
      {"Chara/a.png", false, 6, 1, false, 0, 3, 8},
      {"Chara/aT.png", true, 4, 1, false, 0, 8, 9},
      {"Chara/aT.png", true, 4, 1, true, 0, 8, 8 + 3},
      {"Chara/aT.png", false, 2, 0, true, 0, 4, 2},
      {"Chara/a.png", true, 2, 1, false, 5, 6, 5},
      {"Chara/a.png", true, 0, 1, false, 0, 6, 2},  // a direction of 0 draws as 2
  };
  for (const auto& c : cases) {
    Game_Character ch;
    ch.eightDirChips = c.eight ? 1 : 0;
    ch.SetGraphic(c.name);
    ch.direction = static_cast<uint16_t>(c.direction);
    ch.pattern = static_cast<uint16_t>(c.pattern);
    // An override of 0 leaves the choice to direction and pattern; 5 is taken as the cell itself.
    ch.cellOverride = c.override;
    if (c.walking) ch.moving = 1;
    CharacterSprite s(ch);
    s.Draw();
    EXPECT_EQ(s.GetCellInfo(0), c.cellsPerRow) << c.name << " " << c.direction;
    EXPECT_EQ(s.ChooseCell(), c.cell) << c.name << " " << c.direction << " " << c.pattern;
    EXPECT_EQ(ch.sprite, &s);
  }
}

TEST_F(Sprites, DrawsAtTheFeetAndLetsGoOfItsCharacter) {
  WriteImage("Chara/red.png", 6 * 16, 4 * 24, 0xFFFF0000u);
  const int target = DxImageMakeScreen(64, 48, 1);
  DxScreenSetDrawTarget(target);
  DxScreenClear();
  Game_Character ch;
  ch.SetGraphic("Chara/red.png");
  ch.PlaceAt(1, 1, false);
  {
    // The inner scope destroys the sprite while its character lives on, so the check after it can
    // see that the character's pointer was cleared and does not dangle.
    CharacterSprite s(ch);
    s.Draw();
    kit::Surface surface = KitImageSurface(target);
    // The feet at the bottom of tile (1, 1): the cell is 16 x 24 above y = 32.
    EXPECT_EQ(surface.pixels[30 * surface.stride + 20], 0xFFFF0000u);
    // The cell's top is at 32 - 24 = 8, so row 4 still shows the cleared target.
    EXPECT_EQ(surface.pixels[4 * surface.stride + 20], 0u);
  }
  EXPECT_EQ(ch.sprite, nullptr);
  Game_Character missing;
  missing.SetGraphic("Chara/none.png");
  CharacterSprite m(missing);
  m.Draw();
  // A graphic whose file does not exist hides the sprite.
  EXPECT_EQ(m.hidden, 1);
  // Drawing is switched away from the image before the image is deleted.
  DxScreenSetDrawTarget(-2);
  DxHandleDelete(target);
}

// The opacity drawn: the character's own (at most 255) plus the change's offset in effect, any ints.
TEST_F(Sprites, OpacityOfAnyChange) {
  softMode = 0;
  WriteImage("Chara/red.png", 6 * 16, 4 * 24, 0xFFFF0000u);
  const int target = DxImageMakeScreen(64, 48, 1);
  DxScreenSetDrawTarget(target);
  // In the first row half of -255 is in effect, and 255 - 127.5 is drawn as 127. A rest equal to
  // the total means the start offset, a rest of 0 the target, and so does a negative total. The
  // row with an own opacity of INT_MIN and the target INT_MAX expects 255 although their plain sum
  // is -1: the own opacity does not enter the sum as it stands.
  struct Case {
    int opacity, start, target, rest, total, drawn;
  } cases[] = {
      {255, 0, -255, 5, 10, 127},
      {255, -2000000000, 2000000000, 10, 10, 0},
      {255, -2000000000, 2000000000, 0, 10, 255},
      {100, 2000000000, -2000000000, 5, 10, 100},
      {INT_MIN, INT_MAX, INT_MIN, INT_MIN, INT_MIN, 0},
      {255, INT_MIN, INT_MAX, INT_MIN, INT_MIN, 255},
      {INT_MIN, INT_MIN, INT_MAX, INT_MIN, INT_MIN, 255},
      {INT_MAX, 0, INT_MIN, 0, 1, 0},
  };
  for (const Case& k : cases) {
    Game_Character ch;
    ch.SetGraphic("Chara/red.png");
    ch.PlaceAt(1, 1, false);
    ch.opacity = k.opacity;
    ch.opacityStart = k.start;
    ch.opacityTarget = k.target;
    ch.opacityRest = k.rest;
    ch.opacityTotal = k.total;
    CharacterSprite s(ch);
    s.Draw();
    EXPECT_EQ(s.opacity, k.drawn) << k.opacity << " " << k.start << " " << k.target << " " << k.rest;
  }
  DxScreenSetDrawTarget(-2);
  DxHandleDelete(target);
}

// A character far off the screen stands at the int range's end; a shake moves it no further.
TEST_F(Sprites, FarCharactersUnderAShake) {
  WriteImage("Chara/red.png", 6 * 16, 4 * 24, 0xFFFF0000u);
  // 2^40 is 512 times the 2^31 where int ends, so the place is still out of range after scaling to
  // pixels.
  const int64_t far = int64_t{1} << 40;
  // The mixed pair shows that each axis saturates by its own sign.
  const int64_t places[][2] = {{far, far}, {-far, -far}, {far, -far}};
  for (const auto& at : places) {
    for (int shake : {-5, 5}) {
      Game_Character ch;
      ch.SetGraphic("Chara/red.png");
      ch.PlaceAt(1, 1, false);
      // The real position is set directly because PlaceAt would clamp a place past the map's edge.
      ch.realX = at[0];
      ch.realY = at[1];
      // At the far right a shake of 5 leaves INT_MAX and one of -5 gives INT_MAX - 5; at the far
      // left 5 gives INT_MIN + 5. Adding 5 to INT_MAX in plain int would overflow.
      gameMap.shakeOffsetX = gameMap.shakeOffsetY = shake;
      CharacterSprite s(ch);
      s.Draw();
      // The place saturates first; the shake then moves it back toward the screen only.
      EXPECT_EQ(s.screenX, at[0] > 0 ? INT_MAX + std::min(shake, 0) : INT_MIN + std::max(shake, 0)) << at[0] << " " << shake;
      EXPECT_EQ(s.baseY, at[1] > 0 ? INT_MAX + std::min(shake, 0) : INT_MIN + std::max(shake, 0)) << at[1] << " " << shake;
    }
  }
  // gameMap outlives this test's sprites, so the shake is taken off again.
  gameMap.shakeOffsetX = gameMap.shakeOffsetY = 0;
}

}  // namespace
