// The information overlay: the window title in each information mode, the update-time bar, the
// replay clock and the drawn frame rate.
#include "runtime/info_overlay.h"

#include <gtest/gtest.h>

#include <string>

#include "core/frame_hooks.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/game_basic_info.h"
#include "events/store/game_system.h"
#include "events/store/system_values.h"
#include "core/input.h"
#include "platform/base/kit_clock.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_screen.h"
#include "platform/system/kit_system.h"

#include <vector>
#include "runtime/main_loop.h"

namespace {

// Checks what InfoOverlayDraw leaves in the window title and on the screen, and the two text
// helpers for update time and replay clock. The title tests share this fixture: they put a mode
// into runtimeState.infoMode, draw frames through Drawn, then read the title back. Overlay, frame
// meter and settings are globals, so SetUp resets them before each test. The debug page test
// stands apart, starting its own screen and reading back a presented pixel.
class InfoOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    // Time stands still until a test advances it, so the drawn rate stays 0 in the expected
    // titles.
    KitTestClockUseManual(5000000);
    InfoOverlayReset();
    FrameMeterReset();
    runtimeState = RuntimeState();
    gameSystem = Game_System();
    gameBasicInfo = Game_BasicInfo();
    gameBasicInfo.texts[0] = "Small Game";
    // Forty bytes, so that a test can write index 23 without resizing.
    gameBasicInfo.settingBytes.assign(40, 0);
    uiLanguage = 0;
    softMode = 0;
    testPlay = 0;
  }
  void TearDown() override {
    KitTestClockUseReal();
    runtimeState = RuntimeState();
    gameSystem = Game_System();
    gameBasicInfo = Game_BasicInfo();
    testPlay = 0;
    // SetUp does not set the skip level, so the level 1 of the rate test would otherwise carry
    // over into later tests.
    SetFrameSkipLevel(0);
  }
  // One drawn frame; true when it wrote the title.
  static bool Drawn() {
    // The marker shows whether the draw wrote a title. After a frame that wrote none, the title
    // stays "-".
    DxWindowSetTitle("-");
    InfoOverlayDraw();
    return KitWindowGetTitle() != "-";
  }
};

TEST_F(InfoOverlay, UpdateTimeBarAndReplayClock) {
  const std::string ten(10, '|');
  EXPECT_EQ(InfoUpdateTimeText(31000), "31.0ms" + ten + "■■■■■★");
  // Times are in microseconds and cut, not rounded: 30999 gives 30.9. The star appears at 31000
  // but not one microsecond earlier.
  EXPECT_EQ(InfoUpdateTimeText(30999), "30.9ms" + ten + "■■■■■");
  EXPECT_EQ(InfoUpdateTimeText(0), "0.0ms");
  EXPECT_EQ(InfoReplayClockText(216000), "01:00:00");
  // The clock counts 60 frames to the second: 216000 is one hour, 3600 one minute and 61 * 60
  // another 61 seconds, together 01:02:01.
  EXPECT_EQ(InfoReplayClockText(216000 + 3600 + 61 * 60), "01:02:01");
}

TEST_F(InfoOverlay, CaptionTitleOnceAfterMinusTen) {
  runtimeState.infoMode = -10;
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(KitWindowGetTitle(), "Small Game　 　 F4:画面変更 / F8:情報変更");
  EXPECT_EQ(runtimeState.infoMode, 0);
  EXPECT_FALSE(Drawn()) << "rebuilt only in the first frame of the mode";
  // The game's own template, and a title template of the game's system state over all.
  gameBasicInfo.texts[12] = "<TITLE> [<SOFT>]";
  softMode = 1;
  // The previous draw moved the mode on to 0, so it must be set again for the title to be rebuilt.
  runtimeState.infoMode = -10;
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(KitWindowGetTitle(), "Small Game [【ソフトウェアモード】]");
  gameSystem.titleTemplate = "Mine";
  runtimeState.infoMode = -10;
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(KitWindowGetTitle(), "Mine");
}

TEST_F(InfoOverlay, RateTitleOutsideTestPlayOnlyOnAChange) {
  runtimeState.infoMode = 1;
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(KitWindowGetTitle(), "[描画FPS0/内部FPS0] [高スペック用/なめらか]　 F8:情報変更");
  EXPECT_FALSE(Drawn());
  SetFrameSkipLevel(1);
  gameBasicInfo.settingBytes[23] = 1;
  runtimeState.mouseConfineGame = 1;
  runtimeState.mouseConfinePlayer = 0;
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(KitWindowGetTitle(), "[描画FPS0/内部FPS0] [中スペック用/ノーマル(F5で変更)]　 F8:情報変更 / F9:カーソルロック[OFF]");
  systemValueGlobals = SystemValueGlobals();
  // A second later the drawn rate is known (and read by system value 32).
  EXPECT_FALSE(Drawn());
  KitTestClockAdvance(1000000);
  ASSERT_TRUE(Drawn());
  // Five is the number of Drawn calls in this test since SetUp reset the meter.
  EXPECT_EQ(SystemValueGet(32), 5);  // the frame that ends the second counts
}

TEST_F(InfoOverlay, TestPlayTitleEveryFifthDrawnFrame) {
  testPlay = 1;
  runtimeState.infoMode = -11;
  runtimeState.updateTimes[2] = 31000;
  runtimeState.drawTime = 2345;
  std::string written;
  for (int frame = 1; frame <= 10; ++frame) {
    if (Drawn()) written += std::to_string(frame) + " ";
  }
  EXPECT_EQ(written, "5 10 ");
  EXPECT_EQ(runtimeState.infoMode, 1);
  // The tenth frame wrote the title, so the loop ends with it still in place rather than the
  // marker.
  const std::string title = KitWindowGetTitle();
  // A search from position 0 makes this a prefix check; the draw time 2345 is cut to 2.3ms.
  EXPECT_EQ(title.rfind("FPS[描画0=2.3ms<NoSkip>/内部", 0), 0u) << title;
  EXPECT_NE(title.find("Ev処理]=31.0ms||||||||||■■■■■★"), std::string::npos) << title;
}

}  // namespace

namespace {

TEST(InfoOverlayDebugPage, DrawnInTestPlayWhileF8IsHeld) {
  screenWidth = 640;
  screenHeight = 480;
  screenScale = 1;
  KitScreenSetMode(640, 480, 32, 60);
  ASSERT_EQ(KitSystemInit(), 0);
  EXPECT_EQ(InfoRunningEventsText(), "") << "no event runs";
  // The shade of the page darkens a white screen.
  auto cornerAfterDraw = [](int play, bool held) {
    testPlay = play;
    inputState = InputState();
    inputState.fKeyHeld[InputFKeyIndex(8)] = held ? 1 : 0;
    DxScreenSetDrawTarget(-2);
    // Painted white anew on each call, so no shade from an earlier call remains.
    DxDrawBox(0, 0, 640, 480, DxColorMake(255, 255, 255), 1);
    InfoOverlayDraw();
    DxScreenPresent();
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    KitTestGetPresentedFrame(&px, &w, &h);
    // The pixel at x 630, y 470, near the lower right corner, with its top byte masked off.
    return px[static_cast<size_t>(470 * w + 630)] & 0xFFFFFFu;
  };
  EXPECT_EQ(cornerAfterDraw(1, false), 0xFFFFFFu);
  EXPECT_EQ(cornerAfterDraw(0, true), 0xFFFFFFu);
  EXPECT_LT(cornerAfterDraw(1, true), 0x404040u);
  testPlay = 0;
  inputState = InputState();
  DxSystemEnd();
}

}  // namespace
