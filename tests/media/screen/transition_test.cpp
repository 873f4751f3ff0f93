// Transitions: the grabbed screen fading or wiping away over the new scene, counted in frames; the
// two-phase run; selections while one runs; a missing rule image; the mouse confinement.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "core/runtime_state.h"
#include "data/game_database.h"
#include "media/media_test_support.h"
#include "platform/graphics/kit_screen.h"
#include "platform/system/kit_system.h"

namespace {

using namespace media_test;

class Transition : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    saved = {screenWidth, screenHeight, frameStep, windowMode};
    screenWidth = screenHeight = 8;
    frameStep = 1;
    kit::BackScreenResize(8, 8);
    DxScreenSetDrawTarget(-2);
    runtimeState = RuntimeState();
  }
  void TearDown() override {
    runtimeState = RuntimeState();
    DxDrawSetBlendMode(0, 255);
    DxDrawSetBright(255, 255, 255);
    KitMouseSetConfined(false);
    screenWidth = saved[0];
    screenHeight = saved[1];
    frameStep = saved[2];
    windowMode = saved[3];
    MediaTest::TearDown();
  }
  static void FillScreen(uint32_t rgb) {
    DxDrawSetBlendMode(0, 255);
    DxDrawBox(0, 0, 8, 8, rgb, 1);
  }
  static uint32_t ScreenPixel(int x, int y) {
    kit::Surface s = kit::BackScreen();
    return s.pixels[y * s.stride + x] & 0xFFFFFFu;
  }
  // One frame as the loop runs it: update, then the new scene (grey) and the transition over it.
  static uint32_t Frame() {
    runtimeState.UpdateTransition();
    FillScreen(0x202020);
    runtimeState.DrawTransition();
    DxDrawSetBlendMode(0, 255);
    return ScreenPixel(3, 3);
  }
  // A 8 x 8 rule image: the left half dark (vanishes first), the right half bright.
  void WriteRule(const std::string& name) {
    std::vector<uint32_t> px(64);
    for (int i = 0; i < 64; ++i) px[static_cast<size_t>(i)] = i % 8 < 4 ? 0xFF101010u : 0xFFF0F0F0u;
    const int image = KitImageCreateFromPixels(8, 8, px.data());
    std::filesystem::create_directories(dir.path() / "Data");
    ASSERT_EQ(DxImageSavePng(image, (dir.path() / "Data" / name).string().c_str(), 1), 0);
    DxHandleDelete(image);
  }
  void SelectRule(const std::string& name, int frames, bool wait) {
    systemDatabase = Game_Database();
    systemDatabase.kind = 2;
    systemDatabase.ResizeTypeCount(12);
    systemDatabase.types[11].itemCodes = {2000};
    systemDatabase.types[11].rows.resize(1);
    systemDatabase.types[11].rows[0].strings = {name};
    runtimeState.SetTransitionImage(0, frames, wait);
  }
  std::vector<int> saved;
};

TEST_F(Transition, PlainFadeFromTheFirstFrame) {
  runtimeState.SetTransitionImage(-1, 20, false);
  FillScreen(0xFFFFFF);  // the old screen
  ASSERT_TRUE(runtimeState.PrepareTransition());
  EXPECT_TRUE(runtimeState.transitionPrepared);
  runtimeState.StartTransition();
  EXPECT_FALSE(runtimeState.transitionPrepared);
  EXPECT_EQ(runtimeState.runCounter, 20);
  // The update of the same frame: remaining 19, counter 18, so the first alpha is 18 x 255 / 20.
  const uint32_t first = Frame();
  EXPECT_EQ(runtimeState.transitionRemaining, 19);
  EXPECT_EQ(runtimeState.runCounter, 18);
  EXPECT_EQ(first & 0xFF, 0x20u + (0xFFu - 0x20u) * 229u / 255u);
  int frames = 1;
  while (runtimeState.transitionRunning && frames < 40) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 20) << "the draw that finds the counter below 0 ends the run";
  EXPECT_EQ(ScreenPixel(3, 3), 0x202020u);
  EXPECT_EQ(runtimeState.runPlainFade, -1);
}

TEST_F(Transition, ZeroFramesEndAtTheFirstDrawAndDrawNothing) {
  for (int frames : {0, -5, -2000000000, INT_MIN}) {
    runtimeState.SetTransitionImage(-1, frames, true);
    FillScreen(0xFFFFFF);
    runtimeState.PrepareTransition();
    runtimeState.StartTransition();
    EXPECT_EQ(Frame(), 0x202020u) << frames;
    EXPECT_FALSE(runtimeState.transitionRunning) << frames;
    EXPECT_EQ(runtimeState.transitionRemaining, std::max(-10LL, frames - 1LL)) << frames;
  }
}

TEST_F(Transition, AlphaOfAVeryLongFadeStaysInRange) {
  runtimeState.SetTransitionImage(-1, INT_MAX, false);
  FillScreen(0xFFFFFF);
  runtimeState.PrepareTransition();
  runtimeState.StartTransition();
  EXPECT_EQ(Frame(), 0xFEFEFEu) << "counter x 255 in 64 bits: nearly opaque, not wrapped";
  EXPECT_TRUE(runtimeState.transitionRunning);
}

TEST_F(Transition, RuleWipeVanishesTheDarkRuleFirst) {
  WriteRule("rule.png");
  SelectRule("rule.png", 20, false);
  ASSERT_GT(runtimeState.transitionImage, 0);
  EXPECT_FALSE(runtimeState.transitionPlainFade);
  FillScreen(0xFFFFFF);
  runtimeState.PrepareTransition();
  runtimeState.StartTransition();
  struct Step {
    int frame;
    uint32_t left, right;  // the old white over the grey scene, at a dark and at a bright rule pixel
  };
  // Border 255 - counter x 255 / 20 with range 64: the dark half is going in the first frame and
  // gone by frame 5; the bright half holds until the border nears 240 and is gone at the last frame.
  Frame();
  EXPECT_EQ(ScreenPixel(6, 3), 0xFFFFFFu);
  EXPECT_GT(ScreenPixel(1, 3), 0x202020u);
  EXPECT_LT(ScreenPixel(1, 3), 0xFFFFFFu);
  const Step steps[] = {{5, 0x202020, 0xFFFFFF}, {19, 0x202020, 0x202020}};
  int done = 1;
  for (const Step& s : steps) {
    for (; done < s.frame; ++done) Frame();
    EXPECT_EQ(ScreenPixel(1, 3), s.left) << s.frame;
    EXPECT_EQ(ScreenPixel(6, 3), s.right) << s.frame;
  }
}

TEST_F(Transition, MissingRuleImageShowsTheSceneAtOnceWhileTheRunLasts) {
  SelectRule("nothing here.png", 6, true);
  EXPECT_EQ(runtimeState.transitionImage, -1);
  FillScreen(0xFFFFFF);
  runtimeState.PrepareTransition();
  runtimeState.StartTransition();
  int frames = 0;
  while (runtimeState.transitionRunning && frames < 20) {
    EXPECT_EQ(Frame(), 0x202020u);
    ++frames;
  }
  EXPECT_EQ(frames, 6) << "runners with the wait flag wait the whole run";
}

TEST_F(Transition, NewSelectionWhileRunningKeepsTheRunningImage) {
  WriteRule("a.png");
  WriteRule("b.png");
  SelectRule("a.png", 3, false);
  const int a = runtimeState.transitionImage;
  runtimeState.PrepareTransition();
  runtimeState.StartTransition();
  SelectRule("b.png", 10, true);
  EXPECT_EQ(runtimeState.runImage, a);
  EXPECT_TRUE(KitImageIsValid(a));
  EXPECT_EQ(runtimeState.runFrames, 3);
  EXPECT_FALSE(runtimeState.PrepareTransition()) << "no grab while one runs";
  while (runtimeState.transitionRunning) Frame();
  EXPECT_FALSE(KitImageIsValid(a)) << "the old image goes when its run ends";
  EXPECT_EQ(runtimeState.runImage, -1);
  EXPECT_TRUE(KitImageIsValid(runtimeState.transitionImage));

  // Reloading with no image selected changes nothing.
  runtimeState.SetTransitionImage(-1, 7, false);
  runtimeState.SetTransitionImage(-2, 0, true);
  EXPECT_EQ(runtimeState.transitionImage, 0);
  EXPECT_EQ(runtimeState.transitionFrames, 7);
  EXPECT_FALSE(runtimeState.transitionWait);
}

TEST_F(Transition, TwoPhasesFadeToTheClearedScreenAndBack) {
  runtimeState.SetTransitionImage(-1, 4, false);
  FillScreen(0xFFFFFF);
  runtimeState.PrepareTransition();
  runtimeState.transitionHideScene = true;
  runtimeState.StartTransition();
  // First phase: the frame clears the target and draws only the transition.
  auto hiddenFrame = [] {
    runtimeState.UpdateTransition();
    FillScreen(0x000000);
    runtimeState.DrawTransition();
  };
  for (int i = 0; i < 4 && runtimeState.transitionHideScene; ++i) hiddenFrame();
  EXPECT_FALSE(runtimeState.transitionHideScene);
  EXPECT_TRUE(runtimeState.transitionRunning) << "the second phase follows";
  EXPECT_EQ(runtimeState.runCounter, 4);
  EXPECT_EQ(Frame(), 0x101010u) << "the cleared (black) screen at alpha 2 x 255 / 4 over the scene";
  while (runtimeState.transitionRunning) Frame();
  EXPECT_EQ(ScreenPixel(3, 3), 0x202020u);

  // An abort ends it at once, in either phase.
  runtimeState.PrepareTransition();
  runtimeState.transitionHideScene = true;
  runtimeState.StartTransition();
  runtimeState.EndTransition();
  EXPECT_FALSE(runtimeState.transitionRunning);
  EXPECT_FALSE(runtimeState.transitionHideScene);
}

TEST_F(Transition, TheFrozenScreenIsTheGrabbedStill) {
  FillScreen(0x405060);
  runtimeState.FreezeMapDisplay();
  FillScreen(0x000000);
  runtimeState.DrawFrozenScreen();
  EXPECT_EQ(ScreenPixel(5, 5), 0x405060u);
  const int frozen = runtimeState.frozenScreen;
  runtimeState.CreateScreenBuffers();
  EXPECT_FALSE(KitImageIsValid(frozen)) << "the buffers are made anew";
  EXPECT_TRUE(KitImageIsValid(runtimeState.frozenScreen));
  EXPECT_TRUE(KitImageIsValid(runtimeState.captureBuffer));
}

// A fresh play has no current BGM or BGS volume until one plays; new screen buffers (after a load
// or a lost device as at start-up) drop a common event that was asked for before them.
TEST_F(Transition, AFreshPlayStateAndNewScreenBuffers) {
  EXPECT_EQ(runtimeState.bgmVolumePercent, 0);
  EXPECT_EQ(runtimeState.bgsVolumePercent, 0);
  runtimeState.pendingCommonEventId = 4;
  runtimeState.CreateScreenBuffers();
  EXPECT_EQ(runtimeState.pendingCommonEventId, -1);
}

TEST_F(Transition, MouseConfinement) {
  struct Case {
    int windowed, game, mode;
    int player;
    bool confined;
  };
  const Case cases[] = {
      {1, 1, 5, 1, true},    // held to 1
      {1, 1, -3, 0, false},  // held to 0
      {1, 1, -1, 1, true},   // -1 keeps the player's switch (1 from the start)
      {1, 0, 1, 1, false},   // the game does not allow it
      {0, 1, 1, 1, false},   // full screen: never
  };
  for (const Case& c : cases) {
    runtimeState = RuntimeState();
    windowMode = c.windowed;
    runtimeState.mouseConfineGame = c.game;
    runtimeState.ConfineMouse(c.mode);
    EXPECT_EQ(runtimeState.mouseConfinePlayer, c.player) << c.mode;
    EXPECT_EQ(KitMouseIsConfined(), c.confined) << c.windowed << c.game << c.mode;
  }
}

}  // namespace
