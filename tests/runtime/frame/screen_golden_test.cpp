// Golden frames of the screen effects, drawn by the frame itself at 96 x 72 over a test pattern that
// the map hook draws: the tone, the flash, the captures, the frozen map display and the transitions.
// Run with PYREL_UPDATE_GOLDEN=1 to write the files anew (then look at them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/frame_hooks.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "events/store/game_system.h"
#include "media/pictures/game_picture_list.h"
#include "media/media_install.h"
#include "media/screen/screen_capture.h"
#include "media/screen/screen_effects.h"
#include "media/screen/transition.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/graphics/kit_screen.h"
#include "runtime/main_loop.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace {

constexpr int kW = 96, kH = 72;
int scene = -1;  // what the map hook draws now

// Colour bars over a grey ramp with a white frame: every channel and level shows what a pass did.
int Pattern(bool second) {
  std::vector<uint32_t> px(static_cast<size_t>(kW) * kH);
  const uint32_t bars[6] = {0xFFE04040u, 0xFF40E040u, 0xFF4040E0u, 0xFFE0E040u, 0xFF40E0E0u, 0xFFE040E0u};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint32_t p = y < kH / 2 ? bars[(second ? 5 - x / 16 : x / 16) % 6] : 0xFF000000u | 0x010101u * static_cast<uint32_t>(x * 255 / (kW - 1));
      if (x == 0 || y == 0 || x == kW - 1 || y == kH - 1) p = 0xFFFFFFFFu;
      px[static_cast<size_t>(y) * kW + x] = p;
    }
  return KitImageCreateFromPixels(kW, kH, px.data());
}

class ScreenGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = {screenWidth, screenHeight, screenScale, frameStep, dataVersion};
    savedDataPath = dataPath;
    dataPath = (dir.path() / "Data").string() + "/";
    screenWidth = kW;
    screenHeight = kH;
    screenScale = 1;
    frameStep = 1;
    dataVersion = 350;
    kit::BackScreenResize(kW, kH);
    KitDrawSetThreadCount(1);
    // The kit's draw state outlives a test (the loading-screen tests leave an alpha mode behind) and
    // the map hook below draws in whatever state the frame leaves.
    DxDrawSetBlendMode(0, 255);
    DxDrawSetBright(255, 255, 255);
    frameCalls = FrameCalls();
    ScreenEffectsInstall();
    TransitionInstall();
    MediaInstall();
    first = Pattern(false);
    second = Pattern(true);
    scene = first;
    frameCalls.drawMap = [] { DxDrawImage(0, 0, scene, 0); };
    runtimeState = RuntimeState();
    runtimeState.gameState = 1;
    gameSystem = Game_System();
    pictureList.Reset(true);
  }
  void TearDown() override {
    pictureList.Reset(true);
    gameSystem = Game_System();
    runtimeState = RuntimeState();
    frameCalls = FrameCalls();
    DxHandleDelete(first);
    DxHandleDelete(second);
    KitDrawSetThreadCount(0);
    DxDrawSetBlendMode(0, 255);
    DxDrawSetBright(255, 255, 255);
    dataPath = savedDataPath;
    screenWidth = saved[0];
    screenHeight = saved[1];
    screenScale = saved[2];
    frameStep = saved[3];
    dataVersion = saved[4];
  }
  // n frames of update and drawing, as the loop runs them.
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      FramePacing pacing;
      pacing.drawThisFrame = true;
      GameFrame(pacing);
    }
  }
  static void Golden(const std::string& name, int image = -2) { pyrel_test::ExpectGolden(image, "runtime/frame/golden/" + name); }
  void WritePng(const std::string& relative, int w, int h, const std::vector<uint32_t>& px) {
    std::filesystem::create_directories((dir.path() / "Data" / relative).parent_path());
    const int image = KitImageCreateFromPixels(w, h, px.data());
    ASSERT_EQ(DxImageSavePng(image, (dir.path() / "Data" / relative).string().c_str(), 1), 0);
    DxHandleDelete(image);
  }
  pyrel_test::TempDir dir;
  std::vector<int> saved;
  std::string savedDataPath;
  int first = -1, second = -1;
};

TEST_F(ScreenGolden, ToneAndFlash) {
  gameSystem.SetTone(10, -20, 0, 0);  // bright 255, 235, 255, then red added
  Frames(2);
  Golden("tone_red_up_green_down");
  gameSystem.SetTone(-120, -120, -40, 30);  // towards night over 30 frames
  Frames(16);
  Golden("tone_night_halfway");
  gameSystem = Game_System();
  gameSystem.SetFlash(0, 0, 0, 20);  // white, 100 %
  Frames(11);
  Golden("flash_white_frame_10");
}

// The map capture holds the map with its tone but no pictures; the frame shows both.
TEST_F(ScreenGolden, MapCaptureAndFrozenDisplay) {
  std::vector<uint32_t> box(20 * 20, 0xFFFFFFFFu);
  WritePng("box.png", 20, 20, box);
  pictureList.ShowRangeFromText(1, 1, "box.png", 1, 1, 60, 30, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false, false);
  // The tone as it stands after a change has arrived, so that the first capture holds it.
  gameSystem.toneCurrent[0] = gameSystem.toneTarget[0] = -60;
  gameSystem.toneCurrent[2] = gameSystem.toneTarget[2] = 40;
  Frames(1);
  Golden("capture_frame");
  Golden("capture_map", CaptureImage(1));
  const int before = CaptureImage(1);
  CaptureScreen(99);  // after a lost device: the image made again from the kept soft image
  EXPECT_NE(CaptureImage(1), before);
  Golden("capture_map", CaptureImage(1));
  // A second "<SCREENSHOT>" in the same frame reuses the first.
  CaptureRequest(2);
  EXPECT_EQ(CaptureScreen(2), 1);
  CaptureRequest(2);
  EXPECT_EQ(CaptureScreen(2), 0);
  Frames(1);
  CaptureRequest(2);
  EXPECT_EQ(CaptureScreen(2), 1) << "the next frame captures again";

  // Command 177's still stays while the map moves on beneath; 178 shows the map again.
  gameSystem.mapShown = 0;
  runtimeState.FreezeMapDisplay();
  scene = second;
  Frames(1);
  Golden("frozen_display");
  gameSystem.mapShown = 1;
  Frames(1);
  Golden("capture_map", CaptureImage(1));  // the map capture is kept: nothing asks for another
}

// Pictures of the captures. "<MAP_SCREENSHOT>" has nothing to show until the frame's first capture,
// taken after layer A and before the pictures and windows, and is then reloaded with it;
// "<SCREENSHOT>" shows the last drawn frame, window and pictures included, and a second one shown in
// the same frame takes the same capture.
TEST_F(ScreenGolden, PicturesOfTheCaptures) {
  frameCalls.drawMessage = [] { DxDrawBox(4, 44, 44, 66, DxColorMake(20, 20, 140), 1); };
  auto show = [](int n, const char* source, int x, int y) {
    pictureList.ShowRangeFromText(n, n, source, 1, 1, x, y, 1, 255, 0, 0, 50, 50, 0, 0, 0x646464, 0, false, false);
  };
  gameSystem.SetFilterEffect(1, 120, 0, 0, 0);  // layer A turns the hue: the map capture holds it
  show(1, "<MAP_SCREENSHOT>", 48, 0);
  EXPECT_EQ(CaptureImage(1), -1);
  Frames(1);
  ASSERT_NE(CaptureImage(1), -1);
  Golden("picture_of_map_capture");

  show(2, "<SCREENSHOT>", 48, 36);
  const int shot = CaptureImage(2);
  ASSERT_NE(shot, -1);
  show(3, "<SCREENSHOT>", 0, 36);
  EXPECT_EQ(CaptureImage(2), shot) << "one capture per frame";
  Frames(1);
  Golden("picture_of_screen_capture");
}

TEST_F(ScreenGolden, Transitions) {
  Frames(1);  // the old scene on screen
  runtimeState.SetTransitionImage(-1, 20, false);
  runtimeState.PrepareTransition();
  scene = second;
  runtimeState.StartTransition();
  Frames(1);
  Golden("fade_first_frame");  // alpha 229

  // A rule wipe: rings from the centre, dark first.
  std::vector<uint32_t> rule(static_cast<size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int dx = x - kW / 2, dy = y - kH / 2;
      const uint32_t v = static_cast<uint32_t>(std::min(255, (dx * dx + dy * dy) / 10));
      rule[static_cast<size_t>(y) * kW + x] = 0xFF000000u | v << 16 | v << 8 | v;
    }
  WritePng("rule.png", kW, kH, rule);
  systemDatabase = Game_Database();
  systemDatabase.kind = 2;
  systemDatabase.ResizeTypeCount(12);
  systemDatabase.types[11].itemCodes = {2000};
  systemDatabase.types[11].rows.resize(1);
  systemDatabase.types[11].rows[0].strings = {"rule.png"};
  runtimeState.EndTransition();
  runtimeState.SetTransitionImage(0, 20, false);
  ASSERT_GT(runtimeState.transitionImage, 0);
  Frames(1);  // the second scene alone
  runtimeState.PrepareTransition();
  scene = first;
  runtimeState.StartTransition();
  Frames(6);
  Golden("wipe_frame_6");

  // The two-phase transfer: the old screen fades to black with no scene, then black fades out.
  runtimeState.EndTransition();
  runtimeState.SetTransitionImage(-1, 4, false);
  Frames(1);  // the first scene alone
  runtimeState.PrepareTransition();
  scene = second;
  runtimeState.transitionHideScene = true;
  runtimeState.StartTransition();
  Frames(2);
  Golden("two_phase_first");
  Frames(4);
  Golden("two_phase_second");
  systemDatabase = Game_Database();
}

}  // namespace
