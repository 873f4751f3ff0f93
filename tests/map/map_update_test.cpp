#include <gtest/gtest.h>

#include "map_world.h"

using namespace mapworld;

namespace {

class MapUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh();
    Load(Blank(30, 20));
  }
};

TEST_F(MapUpdate, ScrollOnLoopingAndNarrowMaps) {
  gameMap.loopX = true;
  const int span = 30 * 32 * 4;
  gameMap.ScrollRight(span + 40);
  EXPECT_EQ(gameMap.scrollX, span + 40) << "right on a looping map grows past the width";
  gameMap.ScrollLeft(80);
  EXPECT_EQ(gameMap.scrollX, span - 40) << "left wraps into range";
  gameMap.ScrollLeft(span);
  EXPECT_EQ(gameMap.scrollX, span - 40);
  Load(Blank(10, 20));  // narrower than the 640-pixel screen
  gameMap.ScrollRight(400);
  EXPECT_EQ(gameMap.scrollX, 0);
  gameMap.ScrollDown(400);
  EXPECT_EQ(gameMap.scrollY, 400);
  gameMap.ScrollDown(1000000);
  EXPECT_EQ(gameMap.scrollY, (20 * 32 - 480) * 4);
}

TEST_F(MapUpdate, PendingScrollAlongALine) {
  gameMap.StartScroll(400, -300, 3);
  EXPECT_EQ(gameMap.scrollSpeedX, 12);
  EXPECT_EQ(gameMap.scrollSpeedY, 9);
  gameMap.scrollY = 1000;
  int frames = 0;
  while (gameMap.IsScrolling() && frames < 100) {
    gameMap.Update();
    ++frames;
  }
  EXPECT_EQ(gameMap.scrollX, 400);
  EXPECT_EQ(gameMap.scrollY, 700);
  gameMap.StartScroll(0, 0, 5);
  EXPECT_EQ(gameMap.scrollSpeedX, 1) << "no distance: speed 1, no division by 0";
  EXPECT_FALSE(gameMap.IsScrolling());
  gameMap.StartScroll(64, 0, 8);
  gameMap.Update();
  EXPECT_FALSE(gameMap.IsScrolling()) << "speed 8 is instant";
}

TEST_F(MapUpdate, ShakeAndItsZeroCrossing) {
  SetAxisMotion(2, 3, 1, 100000);
  int64_t minSwing = 0, maxSwing = 0;
  for (int i = 0; i < 2000; ++i) {
    gameMap.Update();
    minSwing = std::min(minSwing, gameMap.shakeSwingX);
    maxSwing = std::max(maxSwing, gameMap.shakeSwingX);
  }
  EXPECT_GT(gameMap.shakeFramesX, 0) << "an endless shake never runs out";
  EXPECT_LT(minSwing, 0);
  EXPECT_GT(maxSwing, 0);
  EXPECT_NE(gameMap.shakeOffsetX, 0);
  ClearAxisMotion();
  int frames = 0;
  while (gameMap.shakeSwingX != 0 && frames < 1000) {
    gameMap.Update();
    ++frames;
  }
  EXPECT_EQ(gameMap.shakeSwingX, 0) << "the swing stops at its next zero crossing";
  EXPECT_LT(frames, 1000);
  SetAxisMotion(15, 15, 0, 2147483647);  // the largest exponents and count: no overflow
  for (int i = 0; i < 10; ++i) gameMap.Update();
  EXPECT_EQ(gameMap.shakeFramesY, 2147483647);
}

TEST_F(MapUpdate, ZoomStartsFromTheZoomInEffect) {
  gameMap.StartZoom(100, 100, 200, 10);
  for (int i = 0; i < 5; ++i) gameMap.Update();
  EXPECT_EQ(gameMap.zoomPercent, 150);
  gameMap.StartZoom(300, 300, 100, 4);
  EXPECT_EQ(gameMap.zoomStartPercent, 150) << "half way, not the old start";
  EXPECT_EQ(gameMap.zoomStartX, 100);
  for (int i = 0; i < 4; ++i) gameMap.Update();
  EXPECT_EQ(gameMap.zoomPercent, 100);
  EXPECT_EQ(gameMap.zoomCentreX, 300);
  gameMap.StartZoom(2000000000, -2000000000, 50, 3);
  for (int i = 0; i < 4; ++i) gameMap.Update();
  EXPECT_EQ(gameMap.zoomCentreX, 2000000000);
}

TEST_F(MapUpdate, CounterWrapsAndCommonEventsAreBuiltOnce) {
  gameMap.frameCounter = 2399999;
  gameMap.Update();
  EXPECT_EQ(gameMap.frameCounter, 0);
  Program p;
  p.Set(V + 1, ADD, 1, PLUS, 0);
  AddCommon(p, 0x23);
  gameMap.parallelCommonEvents.clear();
  Load(Blank(5, 5));
  Load(Blank(5, 5));
  EXPECT_EQ(gameMap.parallelCommonEvents.size(), 1u) << "set up twice, built once";
}

}  // namespace
