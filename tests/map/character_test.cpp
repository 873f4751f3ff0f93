#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

#include "core/game_random.h"
#include "map_world.h"

using namespace mapworld;

namespace {

class Character : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh();
    Load(Blank(20, 15), ChipFlags({0, 0x0F}));
  }
  static Game_Character Walker(int x, int y) {
    Game_Character c;
    c.id = -100;
    c.PlaceAt(x, y, true);
    c.SetGraphic("npc.png");
    return c;
  }
};

TEST_F(Character, WhoBlocksWhom) {
  Load(Blank(20, 15), ChipFlags({}), {},
       {MakeEvent(0, 5, 5), MakeEvent(1, 6, 5), MakeEvent(2, 9, 5, "npc.png")});
  gamePlayer.PlaceAt(4, 5, false);
  Game_Event& ghost = gameMap.events[0];
  EXPECT_TRUE(ghost.CanMove(ghost.x, ghost.y, 4)) << "an event without a graphic walks into the player";
  EXPECT_TRUE(gamePlayer.CanMove(gamePlayer.x, gamePlayer.y, 6)) << "and the player walks into it";
  gamePlayer.PlaceAt(10, 5, false);
  EXPECT_FALSE(gamePlayer.CanMove(gamePlayer.x, gamePlayer.y, 4)) << "an event with a graphic blocks the player";
  Game_Event& other = gameMap.events[1];
  EXPECT_FALSE(other.CanMove(other.x, other.y, 4)) << "two events without graphics block each other";
  Game_Character follower = gamePlayer.followers[0];
  follower.passThrough = 0;
  follower.PlaceAt(6, 5, false);
  EXPECT_TRUE(follower.CanMove(follower.x, follower.y, 4)) << "a follower passes a graphic-less event";
}

TEST_F(Character, PassThroughAndTallSteps) {
  Game_Character c = Walker(38, 4);
  c.passThrough = 1;
  EXPECT_FALSE(c.CanMove(c.x, c.y, 6)) << "the map edge holds even when passing through";
  SetTile(0, 5, 2, Chip(1));  // half rows 4 and 5, columns 10 and 11
  Game_Character t = Walker(12, 5);
  t.tall = 1;
  t.stepSize = 1;
  EXPECT_FALSE(t.CanMove(t.x, t.y, 4)) << "the head row above is blocked";
  t.tall = 0;
  EXPECT_TRUE(t.CanMove(t.x, t.y, 4));
}

TEST_F(Character, StraightAndDiagonalSteps) {
  gameBasicInfo.settingBytes[1] = 4;  // four-direction graphics
  Game_Character c = Walker(10, 10);
  c.eightDirChips = 0;
  c.StepRight(true);
  EXPECT_EQ(c.x, 11);
  EXPECT_EQ(c.direction, 6);
  EXPECT_EQ(c.lastStepDirection, 6);
  // A blocked left step with face clear changes only the shift.
  SetTile(0, 4, 5, Chip(1));
  c.PlaceAt(10, 10, true);
  c.pixelShiftX = 5;
  c.direction = 2;
  c.StepLeft(false);
  EXPECT_EQ(c.x, 10);
  EXPECT_EQ(c.pixelShiftX, 0);
  EXPECT_EQ(c.direction, 2);
  // A blocked diagonal without slide only turns with face set.
  c.StepDownLeft(true);
  EXPECT_EQ(c.x, 10);
  EXPECT_EQ(c.direction, 2) << "without eight-direction graphics down-left faces down";
}

TEST_F(Character, TheWallSlideAlternates) {
  // A wall on the left: column 4 (half columns 8 and 9) blocked for every row.
  for (int ty = 0; ty < 15; ++ty) SetTile(0, 4, ty, Chip(1));
  Game_Character c = Walker(12, 6);
  c.diagonalSlide = 1;
  c.StepDownLeft(true);
  EXPECT_EQ(c.x, 11);
  EXPECT_EQ(c.y, 7);
  EXPECT_EQ(c.lastStepDirection, 1);
  c.StepDownLeft(true);
  EXPECT_EQ(c.x, 10);
  EXPECT_EQ(c.y, 8);
  c.StepDownLeft(true);  // the wall: the vertical part first (the last step was not down)
  EXPECT_EQ(c.x, 10);
  EXPECT_EQ(c.y, 9);
  EXPECT_EQ(c.lastStepDirection, 2);
  c.StepDownLeft(true);  // after a down slide: left is tried, blocked, so down again
  EXPECT_EQ(c.y, 10);
  c.x = 12;
  c.y = 12;
  c.lastStepDirection = 2;
  SetTile(0, 6, 7, Chip(1));  // below the start
  SetTile(0, 6, 6, Chip(0));
  c.StepDownLeft(true);
  EXPECT_EQ(c.x, 11) << "down blocked: the horizontal slide";
  EXPECT_EQ(c.y, 12);
}

TEST_F(Character, Jumps) {
  Game_Character c = Walker(10, 10);
  c.moveSpeed = 3;
  c.stepSize = 1;
  c.direction = 4;
  c.Jump(0, 0);
  EXPECT_EQ(c.jumpPeak, 6);
  EXPECT_EQ(c.jumpCounter, 12);
  EXPECT_EQ(c.x, 10);
  EXPECT_EQ(c.direction, 4) << "a jump in place keeps the facing";
  c.jumpCounter = 0;
  c.Jump(2, 1);
  EXPECT_EQ(c.direction, 6);
  EXPECT_EQ(c.x, 12);
  EXPECT_EQ(c.y, 11);
  EXPECT_EQ(c.jumpPeak, 7);
  EXPECT_EQ(c.jumpCounter, 14);
  for (int i = 0; i < 20; ++i) c.Update();
  EXPECT_EQ(c.realX, 12 * 64);
  EXPECT_EQ(c.realY, 11 * 64);
  // Far jumps from far positions: no overflow, the landing cell is outside.
  c.x = 2000000000;
  c.Jump(2000000000, 0);
  EXPECT_EQ(c.x, 2000000000);
}

TEST_F(Character, PixelMoves) {
  Game_Character c = Walker(10, 10);
  c.pixelShiftX = 10;
  c.realX += 40;
  c.MoveByPixels(10, 0);
  EXPECT_EQ(c.x, 11);
  EXPECT_EQ(c.pixelShiftX, 4);
  EXPECT_EQ(c.pixelMove[1], 1);
  EXPECT_EQ(c.pixelMove[4], 10);
  SetTile(0, 4, 5, Chip(1));
  Game_Character d = Walker(10, 10);
  d.pixelShiftX = 6;
  d.realX += 24;
  const int64_t before = d.realX;
  d.MoveByPixels(-20, 0);
  EXPECT_EQ(d.pixelShiftX, 0);
  EXPECT_EQ(d.realX, before - 24);
  EXPECT_EQ(d.pixelMove[4], -6);
  // Billions of pixels round a looping map take no more than one lap.
  gameMap.loopX = true;
  Game_Character e = Walker(30, 20);
  e.MoveByPixels(2000000000, 0);
  EXPECT_GE(e.pixelShiftX, 0);
  EXPECT_LT(e.pixelShiftX, 16);
}

TEST_F(Character, FacingsAndTurns) {
  Game_Character c = Walker(10, 10);
  c.eightDirChips = 0;
  c.direction = 1;
  c.TurnClockwise();
  EXPECT_EQ(c.direction, 1) << "a diagonal stays without eight-direction graphics";
  c.eightDirChips = 1;
  struct Case {
    int dx, dy, facing;
  } offsets[] = {{5, 5, 3}, {-1, 0, 4}, {0, 0, 8}, {0, 9, 2}, {7, -7, 9}};
  for (const auto& o : offsets) {
    c.direction = 5;
    c.FaceTowardOffset(o.dx, o.dy);
    EXPECT_EQ(c.direction, o.facing) << o.dx << "," << o.dy;
  }
  c.directionFix = 1;
  c.FaceTowardOffset(-1, 0);
  EXPECT_EQ(c.direction, 9);
  // Facing away with eight directions: diagonals only from editor version 220 on.
  c.directionFix = 0;
  gamePlayer.PlaceAt(3, 3, false);
  c.PlaceAt(5, 5, false);
  dataVersion = 219;
  c.FaceAwayFromPlayer();
  EXPECT_EQ(c.direction, 2);
  dataVersion = 350;
  c.FaceAwayFromPlayer();
  EXPECT_EQ(c.direction, 3);
}

TEST_F(Character, StepTowardThePlayerTakesTheOtherAxisWhenBlocked) {
  gameBasicInfo.settingBytes[2] = 4;
  gamePlayer.PlaceAt(8, 8, true);
  int left = 0, up = 0;
  for (int seed = 1; seed <= 40; ++seed) {
    GameRandom(2, seed);
    Game_Character c = Walker(10, 10);
    c.StepTowardPlayer();
    if (c.x == 9) ++left;
    if (c.y == 9) ++up;
    EXPECT_EQ((c.x == 9) + (c.y == 9), 1) << "one step, chosen by the random bit";
  }
  EXPECT_GT(left, 0);
  EXPECT_GT(up, 0);
  SetTile(0, 4, 5, Chip(1));  // the cell on the left
  for (int seed = 1; seed <= 10; ++seed) {
    GameRandom(2, seed);
    Game_Character c = Walker(10, 10);
    c.StepTowardPlayer();
    EXPECT_EQ(c.y, 9) << "blocked left: the vertical step";
  }
}

TEST_F(Character, PlacementIsClampedAndReported) {
  Game_Character c;
  c.id = 3;
  c.PlaceAt(-5, 10000, false);
  EXPECT_EQ(c.x, -10) << "only the axis past its edge is clamped; a negative place is kept";
  EXPECT_EQ(c.y, 28);
  ASSERT_EQ(reports.size(), 1u);
  c.PlaceAt(50, 5, true);
  EXPECT_EQ(c.x, 38) << "half tiles clamp to the last whole position";
  EXPECT_EQ(reports.size(), 2u);
  c.PlaceAt(3, 4, true);
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_EQ(c.realX, 3 * 64);
}

// Only a place past the right or bottom edge is reported (truncating division); the others are
// stored with the remainder that keeps the sign of the place (20 x 15 tiles: 40 x 30 half tiles).
TEST_F(Character, PlacementAtTheEdgesTable) {
  struct Case {
    int x, y;
    bool half;
    int storedX, storedY;
    bool reported;
  } cases[] = {
      {-1, -1, false, -2, -2, false},     // off the map at tile -1
      {-1, -1, true, -1, -1, false},      // half tile -1
      {39, 29, true, 39, 29, false},      // the last half column and row
      {-41, -31, false, -2, -2, false},   // -41 % 40 = -1
      {-20, -45, true, -20, -15, false},  // -45 % 30 = -15
      {-1, 0, true, -1, 0, false},        // -1 / 2 = 0: not past the left edge
      {20, -1, false, 38, -2, true},      // past the right edge: clamped; the negative row kept
      {40, 3, true, 38, 3, true},         // half tiles clamp to the last whole position
      {39, 30, true, 39, 28, true},       // only the axis past its edge moves
      {2147483647, -2147483648, true, 38, -8, true},
  };
  for (const Case& k : cases) {
    reports.clear();
    Game_Character c;
    c.id = 3;
    c.PlaceAt(k.x, k.y, k.half);
    EXPECT_EQ(c.x, k.storedX) << k.x << "," << k.y << (k.half ? " half" : " tiles");
    EXPECT_EQ(c.y, k.storedY) << k.x << "," << k.y << (k.half ? " half" : " tiles");
    EXPECT_EQ(c.realX, static_cast<int64_t>(k.storedX) * 64);
    EXPECT_EQ(c.realY, static_cast<int64_t>(k.storedY) * 64);
    EXPECT_EQ(reports.size(), k.reported ? 1u : 0u) << k.x << "," << k.y;
  }
}

TEST_F(Character, UpdateGlidesAnimatesAndShakes) {
  Game_Character c = Walker(10, 10);
  c.moveSpeed = 4;  // 16 quarter pixels a frame
  c.StepRight(true);
  int frames = 0;
  while (c.CheckMoving() && frames < 100) {
    c.Update();
    ++frames;
  }
  EXPECT_EQ(frames, 4) << "64 quarter pixels at 16 a frame";
  EXPECT_EQ(c.realX, 11 * 64);
  // A speed beyond the table is read as the last entry; the stored value stays.
  c.moveSpeed = 4000;
  c.StepRight(true);
  c.Update();
  EXPECT_EQ(c.realX, 11 * 64 + 64);
  EXPECT_EQ(c.moveSpeed, 4000);
  // An animation speed beyond the table animates as the last entry; the stored value stays.
  Game_Character slow = Walker(2, 2), beyond = Walker(2, 2);
  slow.stepAnimation = beyond.stepAnimation = 1;
  slow.animSpeed = 6;
  beyond.animSpeed = 60000;
  std::vector<int> slowPatterns, beyondPatterns;
  for (int i = 0; i < 400; ++i) {
    slow.Update();
    beyond.Update();
    slowPatterns.push_back(slow.pattern);
    beyondPatterns.push_back(beyond.pattern);
  }
  EXPECT_EQ(beyondPatterns, slowPatterns);
  EXPECT_NE(std::adjacent_find(slowPatterns.begin(), slowPatterns.end(), std::not_equal_to<>()), slowPatterns.end())
      << "it animates";
  EXPECT_EQ(beyond.animSpeed, 60000);
  c.StartShake(4, 0, 100000, 2);
  std::vector<int> offsets;
  for (int i = 0; i < 12; ++i) {
    c.Update();
    offsets.push_back(c.drawOffsetX);
  }
  EXPECT_GE(c.shakeCount, 100000) << "an endless shake never runs out";
  EXPECT_NE(*std::max_element(offsets.begin(), offsets.end()), *std::min_element(offsets.begin(), offsets.end()));
  // A huge position through a variable: the update moves in 64 bits and does not hang.
  c.x = 2000000000;
  for (int i = 0; i < 3; ++i) c.Update();
  EXPECT_TRUE(c.CheckMoving());
  EXPECT_NE(c.GetScreenX(true), 0);
}

TEST_F(Character, LayeredGraphicsAndEffects) {
  Game_Character c;
  c.SetLayeredGraphic("a.png", 9);
  EXPECT_EQ(c.layeredGraphics.size(), 5u) << "slot 9 writes slot 5";
  c.SetLayeredGraphic("b.png", 3);
  c.SetLayeredGraphic("", 5);
  EXPECT_EQ(c.layeredGraphics.size(), 3u);
  c.SetLayeredGraphic("", 3);
  EXPECT_EQ(c.layeredGraphics.size(), 0u) << "trailing empty names go";
  c.SetGraphic("Chara/boxT.png");
  EXPECT_EQ(c.graphicKind, 1);
  c.SetGraphic("Chara/boxTX.png");
  EXPECT_EQ(c.graphicKind, 2);
  c.SetGraphic("Chara/x$.PNG");
  EXPECT_EQ(c.graphicKind, -1);
  c.StartOpacityChange(100, 10);
  for (int i = 0; i < 5; ++i) c.Update();
  c.StartOpacityChange(0, 10);
  EXPECT_EQ(c.opacityStart, 50) << "the new change starts from the offset in effect";
}

// The opacity change between any two ints: a new change starts from the offset in effect.
TEST_F(Character, OpacityChangesBetweenFarOffsets) {
  struct Case {
    int from, to, updates, start;
  } cases[] = {
      {-2000000000, 2000000000, 0, -2000000000}, {-2000000000, 2000000000, 5, 0},
      {-2000000000, 2000000000, 10, 2000000000}, {INT_MAX, INT_MIN, 3, 858993458},
      {INT_MIN, INT_MAX, 10, INT_MAX},           {0, 100, 5, 50},
  };
  for (const Case& k : cases) {
    Game_Character c;
    c.StartOpacityChange(k.from, 0);
    c.StartOpacityChange(k.to, 10);
    for (int i = 0; i < k.updates; ++i) c.Update();
    c.StartOpacityChange(0, 10);
    EXPECT_EQ(c.opacityStart, k.start) << k.from << " to " << k.to << " after " << k.updates;
  }
}

}  // namespace
