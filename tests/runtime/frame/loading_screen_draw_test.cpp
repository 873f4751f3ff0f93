#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/game_basic_info.h"
#include "platform/base/kit_clock.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/system/kit_system.h"
#include "core/globals.h"
#include "runtime/loading_screen.h"
#include "support/temp_dir.h"

namespace {

// The loading screen drawn for real on a 64 x 48 screen: a red loading picture of the whole screen
// and a 40 x 10 green light picture at (10, 20).
class LoadingScreenDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KitScreenSetMode(64, 48, 32, 60);
    ASSERT_EQ(KitSystemInit(), 0);
    screenWidth = 64;
    screenHeight = 48;
    screenScale = 1;
    dataFolder = dir_.path().string() + "/";
    MakePng("load2.png", 64, 48, DxColorMake(200, 0, 0));
    MakePng("light.png", 40, 10, DxColorMake(0, 200, 0));
    saved_ = gameBasicInfo;
    gameBasicInfo.texts[10] = "li<LIGHT>ght.png";
    gameBasicInfo.settingWords[19] = 10;
    gameBasicInfo.settingWords[20] = 20;
    gameBasicInfo.settingBytes[33] = 3;
  }
  void TearDown() override {
    LoadingScreenShow(-999);
    gameBasicInfo = saved_;
    DxSystemEnd();
    dataFolder = "Data/";
    screenWidth = 640;
    screenHeight = 480;
  }
  void MakePng(const std::string& name, int w, int h, unsigned color) {
    int image = DxImageMake(w, h);
    DxScreenSetDrawTarget(image);
    DxDrawBox(0, 0, w, h, color, 1);
    DxScreenSetDrawTarget(-2);
    ASSERT_EQ(DxImageSavePng(image, (dataFolder + name).c_str()), 0);
    DxHandleDelete(image);
  }
  uint32_t Pixel(int x, int y) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    EXPECT_TRUE(KitTestGetPresentedFrame(&pixels, &w, &h));
    return pixels[y * w + x] & 0xFFFFFF;
  }
  pyrel_test::TempDir dir_;
  Game_BasicInfo saved_;
};

TEST_F(LoadingScreenDrawTest, ProgressUncoversTheLightPictureAndFadesCoverTheScreen) {
  gameBasicInfo.texts[9] = "load<RAND1>.png";
  // <RAND1> always gives 1: make the picture it names.
  MakePng("load1.png", 64, 48, DxColorMake(200, 0, 0));
  LoadingScreenShow(-1000);
  LoadingScreenShow(50);
  EXPECT_EQ(Pixel(5, 5), 0xC80000u);      // the loading picture
  EXPECT_EQ(Pixel(12, 25), 0xC8C800u);    // inside the uncovered half of the light, drawn additively
  EXPECT_EQ(Pixel(45, 25), 0xC80000u);    // the covered half
  LoadingScreenShow(100);
  EXPECT_EQ(Pixel(45, 25), 0xC8C800u);
  LoadingScreenShow(-100);                // fade in from black: opaque black first
  EXPECT_EQ(Pixel(5, 5), 0x000000u);
  LoadingScreenShow(199);
  EXPECT_LE((Pixel(5, 5) >> 16) & 0xFF, 3u);
  int count = KitTestGetPresentCount();
  LoadingScreenShow(-101);
  LoadingScreenShow(200);
  EXPECT_EQ(KitTestGetPresentCount(), count);  // out of range: nothing drawn
}

TEST_F(LoadingScreenDrawTest, MissingPicturesAreNamedAndNotDrawn) {
  gameBasicInfo.texts[9] = "nothing<RAND4>.png";
  KitTestClockUseManual(0);
  LoadingScreenShow(-1000);  // shows "Cannot find  nothing<RAND4>.png" for 1.5 s of the test clock
  KitTestClockUseReal();
  gameBasicInfo.settingBytes[33] = 0;
  LoadingScreenShow(-50);
  EXPECT_EQ(Pixel(5, 5), 0x000000u);
}

}  // namespace
