// The screen colour tone and the flash: their changes over frames, the two tone passes, the flash's
// fade, and command 151's percents.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "core/globals.h"
#include "events/store/game_system.h"
#include "media/screen/screen_capture.h"
#include "media/screen/screen_effects.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"

namespace {

class ScreenEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = {screenWidth, screenHeight, frameStep};
    screenWidth = screenHeight = 8;
    frameStep = 1;
    gameSystem = Game_System();
    DxDrawSetBlendMode(0, 255);
    DxDrawSetBright(255, 255, 255);
    canvas = DxImageMakeScreen(8, 8);
    DxScreenSetDrawTarget(canvas);
  }
  void TearDown() override {
    DxScreenSetDrawTarget(-2);
    DxHandleDelete(canvas);
    DxDrawSetBlendMode(0, 255);
    DxDrawSetBright(255, 255, 255);
    screenWidth = saved[0];
    screenHeight = saved[1];
    frameStep = saved[2];
  }
  // Fills the canvas with a grey of 100 and returns the pixel after `draw`.
  template <typename F>
  uint32_t After(F draw) {
    DxDrawSetBlendMode(0, 255);
    DxDrawSetBright(255, 255, 255);
    DxDrawBox(0, 0, 8, 8, DxColorMake(100, 100, 100), 1);
    draw();
    kit::Surface s = KitImageSurface(canvas);
    return s.pixels[3 * s.stride + 3] & 0xFFFFFFu;
  }
  static std::vector<int> Tone() {
    return {gameSystem.toneCurrent[0], gameSystem.toneCurrent[1], gameSystem.toneCurrent[2]};
  }

  int canvas = -1;
  std::vector<int> saved;
};

TEST_F(ScreenEffects, ToneChangesOverItsFrames) {
  gameSystem.SetTone(-100, 0, 100, 0);  // 0 frames: the old tone next frame, the new one after
  gameSystem.UpdateEffects();
  EXPECT_EQ(Tone(), (std::vector<int>{0, 0, 0}));
  gameSystem.UpdateEffects();
  EXPECT_EQ(Tone(), (std::vector<int>{-100, 0, 100}));
  EXPECT_EQ(gameSystem.toneRemaining, -1);

  gameSystem.SetTone(200, 0, -200, 30);  // from (-100, 0, 100) over 30 frames
  struct Step {
    int updates;
    std::vector<int> tone;
  };
  // After k updates the last used remaining 31 - (k - 1): target + r x (from - target) / 31.
  const Step steps[] = {{1, {-100, 0, 100}}, {11, {-3, 0, 3}}, {31, {191, 0, -191}}, {32, {200, 0, -200}}};
  int done = 0;
  for (const Step& s : steps) {
    for (; done < s.updates; ++done) gameSystem.UpdateEffects();
    EXPECT_EQ(Tone(), s.tone) << s.updates;
  }
}

// Frames outside 0..32766 no longer divide by zero or wrap: the tone always arrives.
TEST_F(ScreenEffects, OddFrameCountsStillArrive) {
  for (int frames : {-1, INT_MIN, 32767, 65535, INT_MAX}) {
    gameSystem = Game_System();
    gameSystem.SetTone(-50, -50, -50, frames);
    EXPECT_GE(gameSystem.toneTotal, 1) << frames;
    for (int i = 0; i < 32800 && gameSystem.toneRemaining != -1; ++i) gameSystem.UpdateEffects();
    EXPECT_EQ(Tone(), (std::vector<int>{-50, -50, -50})) << frames;
    gameSystem.SetFlash(0, 0, 0, frames);
    EXPECT_GE(gameSystem.screenFlashTotal, 1) << frames;
  }
  // A loaded state may hold a total of 0 (no division by it), or a remaining count far above the
  // total: the tone is held to the 16-bit range, not wrapped to the other end.
  gameSystem.toneRemaining = 5;
  gameSystem.toneTotal = 0;
  gameSystem.UpdateEffects();
  gameSystem.toneTarget[0] = -255;
  gameSystem.toneFrom[0] = 255;
  gameSystem.toneRemaining = 32767;
  gameSystem.toneTotal = 1;
  gameSystem.UpdateEffects();
  EXPECT_EQ(gameSystem.toneCurrent[0], 32767);
  gameSystem.screenFlashRemaining = 3;
  gameSystem.screenFlashTotal = 0;
  After([] { gameSystem.DrawFlash(); });
}

TEST_F(ScreenEffects, TonePasses) {
  gameSystem.SetTone(10, -20, 0, 0);
  gameSystem.UpdateEffects();
  gameSystem.UpdateEffects();
  int bright[3] = {0, 0, 0};
  gameSystem.DrawTone(false, false, bright);
  EXPECT_EQ(bright[0], 255);
  EXPECT_EQ(bright[1], 235);
  EXPECT_EQ(bright[2], 255);
  // The positive pass adds a box of the positive channels.
  EXPECT_EQ(After([] { gameSystem.DrawTone(true, false, nullptr); }), 0x6E6464u);

  gameSystem = Game_System();  // tone (0, 0, 0): bright 255 reported, nothing added
  int plain[3] = {0, 0, 0};
  gameSystem.DrawTone(false, false, plain);
  EXPECT_EQ(plain[0] + plain[1] + plain[2], 3 * 255);
  EXPECT_EQ(After([] { gameSystem.DrawTone(true, false, nullptr); }), 0x646464u);

  gameSystem.toneCurrent[0] = gameSystem.toneCurrent[1] = gameSystem.toneCurrent[2] = 5;  // all above 0
  int untouched[3] = {-1, -1, -1};
  gameSystem.DrawTone(false, false, untouched);
  EXPECT_EQ(untouched[0], -1);
}

TEST_F(ScreenEffects, FlashFades) {
  gameSystem.SetFlash(0, 0, 0, 20);  // a white flash (100 %) of 20 frames
  EXPECT_EQ(gameSystem.screenFlashColor[0], 255);
  EXPECT_EQ(After([] { gameSystem.DrawFlash(); }), 0xFFFFFFu);  // 21 of 21
  for (int i = 0; i < 10; ++i) gameSystem.UpdateEffects();
  const uint32_t half = After([] { gameSystem.DrawFlash(); }) & 0xFF;  // 11 of 21: alpha 133
  EXPECT_NEAR(static_cast<int>(half), 100 + (255 - 100) * 133 / 255, 2);
  for (int i = 0; i < 9; ++i) gameSystem.UpdateEffects();
  const uint32_t last = After([] { gameSystem.DrawFlash(); }) & 0xFF;  // frame 19, 2 of 21: alpha 24
  EXPECT_NEAR(static_cast<int>(last), 100 + (255 - 100) * 24 / 255, 2);
  EXPECT_GT(last, 100u);
  for (int i = 0; i < 2; ++i) gameSystem.UpdateEffects();
  EXPECT_EQ(After([] { gameSystem.DrawFlash(); }), 0x646464u);  // over at frame 21
  gameSystem.SetFlash(-255, -255, -255, 5);  // 0 %: colour 0
  EXPECT_EQ(gameSystem.screenFlashColor[2], 0);
  gameSystem.SetFlash(500, 0, 0, 5);  // above 255 draws as 255
  EXPECT_EQ(After([] { gameSystem.DrawFlash(); }), 0xFFFFFFu);
}

TEST_F(ScreenEffects, CommandPercents) {
  struct Case {
    int percent;
    int channel;
  };
  const Case cases[] = {{0, -255},         {100, 0},           {200, 255},         {150, 127},
                        {12000, 30345},     {13000, 32767},    {2000000000, 32767}, {-2000000000, -32768}};
  for (const Case& c : cases) EXPECT_EQ(ScreenColorChannel(c.percent), c.channel) << c.percent;
}

// Copies of the system state (each saved-state set, the save cache) hold no capture: a dying copy
// leaves the running game's captures alone, and replacing the live record releases its old ones.
TEST_F(ScreenEffects, OnlyTheLiveRecordOwnsItsCaptures) {
  ASSERT_EQ(CaptureScreen(1), 1);
  const int soft = gameSystem.captureSoftImage[0];
  const int image = gameSystem.captureImage[0];
  ASSERT_NE(soft, -1);
  {
    Game_System copy = gameSystem;
    EXPECT_EQ(copy.captureSoftImage[0], -1);
    EXPECT_EQ(copy.captureImage[0], -1);
    EXPECT_EQ(copy.effectBuffer, -1);
    Game_System assigned;
    assigned = gameSystem;
    EXPECT_EQ(assigned.captureSoftImage[0], -1);
  }
  EXPECT_EQ(DxSoftImageCaptureScreen(0, 0, 1, 1, soft), 0) << "the live soft image survives the copies";
  EXPECT_EQ(DxScreenCopyToImage(0, 0, 1, 1, image), 0);
  EXPECT_EQ(CaptureImage(1), image) << "the map capture is kept";
  gameSystem = Game_System();
  EXPECT_EQ(DxSoftImageCaptureScreen(0, 0, 1, 1, soft), -1) << "replacing the live record releases it";
  EXPECT_EQ(DxScreenCopyToImage(0, 0, 1, 1, image), -1);
  EXPECT_EQ(CaptureImage(1), -1);
}

TEST_F(ScreenEffects, ScreenResetClearsTheFilters) {
  gameSystem.SetFilterEffect(2, 400, 10, 20, 30);
  gameSystem.SetFilterEffect(8, 20, 0, 0, 0);
  const int buffer = gameSystem.effectBuffer;
  ASSERT_NE(buffer, -1);
  EXPECT_EQ(gameSystem.filtersOn, 1);
  EXPECT_EQ(gameSystem.hsbMode[0], 1);
  gameSystem.ResetScreenState();
  EXPECT_EQ(gameSystem.filtersOn, 0);
  EXPECT_EQ(gameSystem.hsbMode[0], 0);
  EXPECT_EQ(gameSystem.filterLayerA.hsbTarget[0], 0);
  EXPECT_EQ(gameSystem.filterLayerB.blurTarget, 0);
  EXPECT_EQ(gameSystem.effectBuffer, buffer) << "the buffer stays for the next request";
}

}  // namespace
