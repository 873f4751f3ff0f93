// The filter pass: the effect buffer as the frame's target, layer A after the map scene and layer B
// over the finished frame, the hue wrapped by whole turns, the blur's strength over a change and
// after it, clearing, and values at the int limits.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "events/store/game_system.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/graphics/kit_screen.h"
#include "support/golden.h"

namespace {

constexpr int kW = 96, kH = 72;

// The test pattern the map scene would draw: colour bars over a grey ramp, a white square.
void DrawPattern() {
  DxDrawSetBlendMode(0, 255);
  DxDrawSetBright(255, 255, 255);
  const int bars[6][3] = {{220, 40, 40}, {230, 200, 40}, {60, 190, 70}, {40, 190, 210}, {60, 70, 220}, {200, 60, 200}};
  for (int i = 0; i < 6; ++i) DxDrawBox(i * 16, 0, i * 16 + 16, 40, DxColorMake(bars[i][0], bars[i][1], bars[i][2]), 1);
  for (int x = 0; x < kW; ++x) DxDrawBox(x, 40, x + 1, kH, DxColorMake(x * 255 / kW, x * 255 / kW, x * 255 / kW), 1);
  DxDrawBox(40, 24, 56, 56, DxColorMake(255, 255, 255), 1);
}

// What the pictures would add after layer A: a red box in the corner.
void DrawOverlay() { DxDrawBox(0, 60, 12, kH, DxColorMake(255, 0, 0), 1); }

class ScreenFilters : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = {screenWidth, screenHeight, screenScale};
    screenWidth = kW;
    screenHeight = kH;
    screenScale = 1;
    kit::BackScreenResize(kW, kH);
    gameSystem = Game_System();
  }
  void TearDown() override {
    gameSystem = Game_System();
    DxScreenSetDrawTarget(-2);
    screenWidth = saved[0];
    screenHeight = saved[1];
    screenScale = saved[2];
    kit::BackScreenResize(640, 480);
  }
  // One frame's drawing as the main loop orders the filter stages.
  static void Frame() {
    DxScreenSetDrawTarget(-2);
    gameSystem.ApplyFilterEffects(0);
    DxScreenClear();
    DrawPattern();
    gameSystem.ApplyFilterEffects(1);
    DrawOverlay();
    gameSystem.ApplyFilterEffects(2);
  }
  // The pattern with filters applied straight through the kit: `a` after the scene, `b` at the end.
  static std::vector<uint32_t> Direct(const std::function<void(int)>& a, const std::function<void(int)>& b = {}) {
    const int image = DxImageMakeScreen(kW, kH, 0);
    DxScreenSetDrawTarget(image);
    DrawPattern();
    if (a) a(image);
    DrawOverlay();
    if (b) b(image);
    DxScreenSetDrawTarget(-2);
    const kit::Surface s = KitImageSurface(image);
    std::vector<uint32_t> out(s.pixels, s.pixels + static_cast<size_t>(s.stride) * kH);
    DxHandleDelete(image);
    return out;
  }
  static std::vector<uint32_t> Screen() {
    const kit::Surface s = kit::BackScreen();
    return std::vector<uint32_t>(s.pixels, s.pixels + static_cast<size_t>(s.stride) * kH);
  }
  std::vector<int> saved;
};

TEST_F(ScreenFilters, HueWrappedByWholeTurns) {
  struct Case {
    int type, hue, mode, drawn;
  };
  const Case cases[] = {
      {2, 400, 1, 40},  {1, -190, 0, 170}, {1, 540, 0, 180},     {1, -540, 0, -180},
      {2, -1, 1, 359},  {2, 720, 1, 360},  {2, INT_MAX, 1, 127}, {1, INT_MIN, 0, -128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " hue " + std::to_string(c.hue));
    gameSystem.SetFilterEffect(c.type, c.hue, 20, -10, 0);
    Frame();
    EXPECT_EQ(Screen(), Direct([&](int image) { DxImageFilter(image, 5, c.mode, c.drawn, 20, -10); }));
  }
  gameSystem.SetFilterEffect(2, 400, 0, 0, 0);
  Frame();
  pyrel_test::ExpectGolden(-2, "media/golden/filter_hue_400_absolute");
  gameSystem.SetFilterEffect(1, -190, 0, 0, 0);
  Frame();
  pyrel_test::ExpectGolden(-2, "media/golden/filter_hue_minus190_relative");
}

TEST_F(ScreenFilters, LayerBCoversEverythingLayerAOnlyTheScene) {
  gameSystem.SetFilterEffect(7, 120, 0, 0, 0);  // layer B, absolute hue: the red overlay turns green too
  Frame();
  EXPECT_EQ(Screen(), Direct({}, [](int image) { DxImageFilter(image, 5, 1, 120, 0, 0); }));
  pyrel_test::ExpectGolden(-2, "media/golden/filter_layer_b_hue_120");
  // Cleared, layer B no longer holds its absolute hue: switching layer A on leaves B at nothing.
  gameSystem.SetFilterEffect(-1, 0, 0, 0, 0);
  gameSystem.SetFilterEffect(2, 120, 0, 0, 0);
  Frame();
  EXPECT_EQ(Screen(), Direct([](int image) { DxImageFilter(image, 5, 1, 120, 0, 0); }));
  // A layer set to an absolute hue of 0 is still drawn: every colour turns red.
  gameSystem.SetFilterEffect(7, 0, 0, 0, 0);
  Frame();
  EXPECT_EQ(Screen(), Direct([](int image) { DxImageFilter(image, 5, 1, 120, 0, 0); },
                             [](int image) { DxImageFilter(image, 5, 1, 0, 0, 0); }));
}

TEST_F(ScreenFilters, BlurStrengthOverAChangeAndAfterIt) {
  gameSystem.SetFilterEffect(3, 20, 0, 0, 0);  // at once: 2000 with width 16, no cap
  Frame();
  EXPECT_EQ(Screen(), Direct([](int image) { DxImageFilter(image, 1, 16, 2000); }));
  pyrel_test::ExpectGolden(-2, "media/golden/filter_blur_2000");

  gameSystem.SetFilterEffect(-1, 0, 0, 0, 0);
  gameSystem.SetFilterEffect(3, 20, 0, 0, 30);  // over 30 updates: nothing before the first
  Frame();
  EXPECT_EQ(Screen(), Direct({}));
  struct Step {
    int updates, width, strength;
  };
  // 2000 - 20 x r x 100 / 30, held to 1600; width 16 above 800.
  const Step steps[] = {{1, 8, 67}, {15, 16, 1000}, {30, 16, 1600}, {40, 16, 1600}};
  int done = 0;
  for (const Step& s : steps) {
    for (; done < s.updates; ++done) gameSystem.UpdateEffects();
    Frame();
    EXPECT_EQ(Screen(), Direct([&](int image) { DxImageFilter(image, 1, s.width, s.strength); })) << s.updates;
  }
  pyrel_test::ExpectGolden(-2, "media/golden/filter_blur_1600_kept");
}

TEST_F(ScreenFilters, ClearingKeepsTheBufferAndDrawsToTheBackScreen) {
  gameSystem.SetFilterEffect(1, 90, 0, 0, 0);
  const int buffer = gameSystem.effectBuffer;
  ASSERT_GT(buffer, 0);
  gameSystem.SetFilterEffect(-1, 0, 0, 0, 0);
  EXPECT_EQ(gameSystem.filtersOn, 0);
  EXPECT_EQ(static_cast<int>(gameSystem.effectBuffer), buffer);
  int w = 0, h = 0;
  EXPECT_EQ(DxImageGetSize(buffer, &w, &h), 0);
  gameSystem.ApplyFilterEffects(0);
  EXPECT_EQ(DxScreenGetDrawTarget(), -2);
  Frame();
  EXPECT_EQ(Screen(), Direct({}));
}

// Values at the int limits, from a command or a save, never crash and draw something sane.
TEST_F(ScreenFilters, ValuesAtTheLimits) {
  for (int type : {1, 2, 3, 6, 7, 8}) {
    gameSystem.SetFilterEffect(type, INT_MAX, INT_MIN, INT_MAX, INT_MAX);
    gameSystem.UpdateEffects();
    Frame();
    gameSystem.SetFilterEffect(type, INT_MIN, INT_MAX, INT_MIN, 3);
    for (int i = 0; i < 5; ++i) {
      gameSystem.UpdateEffects();
      Frame();
    }
  }
  gameSystem.filterLayerA.hsbTotal = -5;  // a save's counters
  gameSystem.filterLayerA.hsbRemaining = INT_MAX;
  gameSystem.filterLayerA.blurTotal = INT_MIN;
  gameSystem.filterLayerA.blurRemaining = INT_MAX;
  Frame();
  gameSystem.filterLayerB.hsbRemaining = INT_MIN;
  gameSystem.filterLayerB.blurRemaining = INT_MIN;
  gameSystem.UpdateEffects();
  EXPECT_EQ(gameSystem.filterLayerB.hsbRemaining, 0);
  EXPECT_EQ(gameSystem.filterLayerB.blurRemaining, 0);

  // A save's pass switch other than 0 or 1: the frame still reaches the screen, unfiltered.
  gameSystem.SetFilterEffect(2, 120, 0, 0, 0);
  gameSystem.filtersOn = 2;
  Frame();
  EXPECT_EQ(Screen(), Direct({}));
}

}  // namespace
