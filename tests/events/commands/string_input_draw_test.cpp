// The drawn keyboard-entry field, compared with golden PNGs kept in golden/ (PYREL_UPDATE_GOLDEN=1
// writes them anew; then look at them).
#include <gtest/gtest.h>

#include "events/event_world.h"
#include "events/commands/string_operation.h"
#include "platform/fonts/font_fixture.h"
#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/system/kit_key_input.h"
#include "support/golden.h"

namespace {

class StringInputDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFixtureFonts();
    world::Reset();
    // The colours of system type 12: data 10 text, 11 composition background, 12 underline.
    DbTypeContent& colours = systemDatabase.types[12];
    colours.itemCodes = {1000, 1001, 1002};
    colours.rows.assign(13, DbDataRow{{0, 0, 0}, {}});
    colours.rows[10].numbers = {255, 230, 150};
    colours.rows[11].numbers = {30, 90, 40};
    colours.rows[12].numbers = {255, -5, 300};  // clamped to 0 .. 255
    DxFontSetDefaultName("DejaVu Sans", -1);
    DxFontSetDefaultSize(12);
    saved = screenScale;
  }
  void TearDown() override {
    StringEntryClose();
    screenScale = saved;
    DxScreenSetDrawTarget(-2);
    DxFontSetDefaultType(0);
    DxFontSetDefaultSize(16);
    DxFontSetDefaultName("", -1);
    const int defaults[kKeyInputColorCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    DxKeyInputSetColors(defaults, kKeyInputColorCount);
  }
  // The main runner's field (in a called child) over a dark canvas, and below it the kit's field with
  // a composition in the same colours.
  void Check(int scale, const std::string& golden) {
    screenScale = scale;
    DxFontSetDefaultSize(12 * scale);
    gameSystem.textInputX = 4;
    gameSystem.textInputY = 3;
    gameSystem.textInputAntialias = 3;  // anti-aliased and edged
    const int handle = StringEntryOpen(40, true, "");
    stringEntryField.text = "Hero 7";
    auto child = std::make_unique<Game_EventRunner>();
    child->keyInputHandle = handle;
    gameSystem.mainRunner.children.push_back(std::move(child));
    const int canvas = DxImageMakeScreen(96 * scale, 40 * scale, 0);
    DxScreenSetDrawTarget(canvas);
    DxDrawBox(0, 0, 96 * scale, 40 * scale, DxColorMake(20, 24, 40), 1);
    gameSystem.mainRunner.DrawStringInput();
    DxKeyInputDraw(4 * scale, 22 * scale, "ab", 2, "kana", 2, false);
    DxScreenSetDrawTarget(-2);
    pyrel_test::ExpectGolden(canvas, "events/golden/" + golden);
    DxHandleDelete(canvas);
  }
  int saved = 1;
};

TEST_F(StringInputDraw, InTheDatabaseColoursAtBothScales) {
  Check(1, "string_input_scale1");
  Check(2, "string_input_scale2");
}

TEST_F(StringInputDraw, OnlyTheOpenFieldIsDrawn) {
  const int canvas = DxImageMakeScreen(32, 16, 0);
  DxScreenSetDrawTarget(canvas);
  DxDrawBox(0, 0, 32, 16, 0, 1);
  gameSystem.mainRunner.keyInputHandle = 12345;  // not the open field's handle
  gameSystem.mainRunner.DrawStringInput();
  DxScreenSetDrawTarget(-2);
  const kit::Surface drawn = KitImageSurface(canvas);
  for (int y = 0; y < drawn.height; ++y)
    for (int x = 0; x < drawn.width; ++x) ASSERT_EQ(drawn.pixels[y * drawn.stride + x] & 0xFFFFFF, 0u);
  EXPECT_EQ(dbAccessError, 0);
  DxHandleDelete(canvas);
}

}  // namespace
