// Texts drawn into small images and compared with golden PNGs kept in golden/. Run with
// PYREL_UPDATE_GOLDEN=1 to write them anew (then look at them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/frame_hooks.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "support/golden.h"
#include "text_harness.h"

namespace {

std::string Colour(int n) { return EscClosed(kOpColor, EncodeThreeDigits(n)); }
std::string Size(int n) { return EscClosed(kOpFontSize, EncodeTwoDigits(n)); }
std::string Icon(int n, bool sharp = false) { return Esc(sharp ? kOpIconSecond : kOpIcon, EncodeThreeDigits(n)); }
std::string Image(const std::string& name, bool sharp = false) {
  return Esc(sharp ? kOpImageSecond : kOpImage) + name + "]";
}
std::string Ruby(const std::string& base, const std::string& ruby) { return Esc(kOpRuby) + base + "," + ruby + "]"; }

// A w x h picture: a coloured frame around a pattern whose quarters differ, so that cuts and cells
// show which part was drawn.
int Picture(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = 0xFF000000u | (x * 2 < w ? 0xC00000u : 0x0000C0u) | (y * 2 < h ? 0x00C000u : 0x202020u);
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) c = 0xFFFFFFFFu;
      if ((x / 4 + y / 4) % 2 == 0 && x > 0 && y > 0 && x < w - 1 && y < h - 1) c = (c & 0xFF7F7F7Fu);
      px[static_cast<size_t>(y * w + x)] = c;
    }
  return KitImageCreateFromPixels(w, h, px.data());
}

class TextGolden : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    DxImageDeleteAll();
    link.gameFonts = {"", "DejaVu Sans", "", ""};
    SelectDefaultFont();
  }
  void TearDown() override {
    DxScreenSetDrawTarget(-2);
    DxDrawSetBlendMode(0, 255);
    DxDrawSetFilterMode(0);
    TextTest::TearDown();
  }

  // Draws the text fully typed on a w x h canvas (the screen of the pass) and compares it.
  void Check(const std::string& name, int w, int h, const std::string& text,
             const std::function<void(TextObject&)>& adjust = nullptr, double angle = 0, double scale = 1.0) {
    const int canvas = DxImageMakeScreen(w, h, 0);
    DxScreenSetDrawTarget(canvas);
    DxDrawBox(0, 0, w, h, DxColorMake(24, 32, 48), 1);
    screenWidth = w, screenHeight = h;
    TextObject t;
    t.originX = 4, t.originY = 4;
    if (adjust) adjust(t);
    Prepare(t, text);
    t.typedPosition = std::max(t.typedPosition, 100000.0);
    t.Render(true, angle, scale, scale);
    DxScreenSetDrawTarget(-2);
    pyrel_test::ExpectGolden(canvas, "text/golden/" + name);
  }
};

TEST_F(TextGolden, Colours) {
  Check("colours", 160, 32, "a" + Colour(1) + "red" + Colour(2) + "green" + Colour(99) + "last" + Colour(0) + "w");
}

TEST_F(TextGolden, SizesAndLineHeight) {
  Check("sizes", 160, 96,
        "sm" + Size(12) + "tiny" + Size(36) + "Big\n" + EscClosed(kOpLineHeight, EncodeTwoDigits(40)) + "tall line\n" +
            EscClosed(kOpRelativeFontSize, EncodeTwoDigits(5000 - 10)) + "smaller");
}

TEST_F(TextGolden, OutlinesAndShadows) {
  Check("outline_shadow", 200, 96,
        Esc(kOpOutlineOn) + "edge " + Esc(kOpOutlineColor, EncodeThreeDigits(2)) + "red " +
            EscClosed(kOpOutlineWidth, EncodeTwoDigits(3)) + "wide\n" + Esc(kOpOutlineOff) + Esc(kOpShadowOn) +
            "shadow " + Esc(kOpShadowColor, EncodeThreeDigits(4)) + "blue" + Esc(kOpShadowOff) + " off");
}

TEST_F(TextGolden, SpacingSlotsAntialiasingAndPenMoves) {
  Check("spacing_slots_pen", 200, 96,
        Esc(kOpLetterSpacing, EncodeSignedByte(-4)) + "wide " + Esc(kOpLetterSpacing, EncodeSignedByte(3)) + "tight" +
            Esc(kOpLetterSpacing, EncodeSignedByte(0)) + "\n" + Esc(kOpFontSlot, std::string(1, char(1 + 14)) + "\x01") +
            "Slot1 " + Esc(kOpAntialiasOff) + "plain" + Esc(kOpAntialiasOn) + "\n" +
            EscClosed(kOpMoveX, EncodeTwoDigits(5000 + 30)) + "mx" + EscClosed(kOpMoveY, EncodeTwoDigits(5000 + 6)) + "my" +
            EscClosed(kOpPenX, EncodeTwoDigits(5000 + 150)) + "ax");
}

TEST_F(TextGolden, AlignmentOverLinesOfDifferentWidths) {
  Check("alignment", 200, 112,
        "a wide first line here\n" + Esc(kOpAlignCenter) + "centre\n" + Esc(kOpAlignRight) + "right\n" +
            Esc(kOpAlignLeft) + "left");
}

TEST_F(TextGolden, Ruby) {
  link.version = 300;
  // Narrow ruby spread over its base, wide ruby centred, an empty ruby.
  Check("ruby", 220, 48, Ruby("吾輩", "わがはい") + " " + Ruby("a", "wide ruby") + " " + Ruby("名前", "") + "x",
        [](TextObject& t) { t.originY = 14; });
}

TEST_F(TextGolden, RubyHalfTypedAndWholeOnOldData) {
  link.version = 300;
  const std::string text = "a" + Ruby("吾輩", "わがはい") + "b";
  const int canvas = DxImageMakeScreen(200, 48, 0);
  DxScreenSetDrawTarget(canvas);
  DxDrawBox(0, 0, 200, 48, DxColorMake(24, 32, 48), 1);
  TextObject half;
  half.originX = 4, half.originY = 14;
  Prepare(half, text);
  half.typedPosition = 3;  // "a" and the first base character
  half.Render(true, 0, 1, 1);
  link.version = 220;
  TextObject whole;
  whole.originX = 100, whole.originY = 14;
  Prepare(whole, text);
  whole.typedPosition = 2;  // typing reaches the group: all of it shows at once
  whole.Render(true, 0, 1, 1);
  DxScreenSetDrawTarget(-2);
  pyrel_test::ExpectGolden(canvas, "text/golden/ruby_typing");
}

TEST_F(TextGolden, Icons) {
  fontCache.iconHandles = {0, Picture(24, 24), Picture(16, 16)};
  fontCache.iconWidths[1] = fontCache.iconHeights[1] = 24;
  fontCache.iconWidths[2] = fontCache.iconHeights[2] = 16;
  Check("icons", 200, 40,
        "i" + Icon(1) + Esc(kOpIconSize, EncodeThreeDigits(50)) + Icon(1) + Esc(kOpIconSize, EncodeThreeDigits(200)) +
            Icon(2, true) + Icon(9) + "end");
}

TEST_F(TextGolden, InlineImagesCutAnimatedAndSplit) {
  link.images["pic.png"] = Picture(32, 32);
  link.images["strip.png"] = Picture(64, 16);
  const std::string text = Image("<CUT/X8-24/Y0-16>pic.png") + Image("<ANIME/X4/Y1/10>strip.png") +
                           Image("<DIV/X2/Y2/3>pic.png") + Image("<CUT/X0-64/Y0-64>pic.png") + "x";
  frameClock.frameCounter = 0;
  Check("images_frame0", 160, 48, text);
  frameClock.frameCounter = 25;  // animation cell 2
  Check("images_frame25", 160, 48, text);
  frameClock.frameCounter = 0;
}

TEST_F(TextGolden, TurnedAndZoomed) {
  link.version = 300;
  fontCache.iconHandles = {0, Picture(16, 16)};
  fontCache.iconWidths[1] = fontCache.iconHeights[1] = 16;
  const std::string text = "Turn" + Colour(1) + "ed" + Icon(1) + "\nline 2";
  Check("turned30", 160, 120, text, [](TextObject& t) { t.originX = 40; }, 30 * 3.1415926535 / 180);
  Check("zoomed150", 160, 80, text, nullptr, 0, 1.5);
}

TEST_F(TextGolden, TextScale200) {
  link.bytes[14] = 2;
  SelectDefaultFont();
  Check("scale200", 160, 64, "half" + Colour(1) + "size\n" + EscClosed(kOpMoveX, EncodeTwoDigits(5000 + 20)) + "moved");
}

TEST_F(TextGolden, SmallScreenAtDoubleSize) {
  screenScale = 2;
  fontCache.iconHandles = {0, Picture(16, 16)};
  fontCache.iconWidths[1] = fontCache.iconHeights[1] = 16;
  link.fontSize = 12;
  Check("screen320", 160, 64, "Small" + Icon(1) + Colour(2) + "x2\nline");
}

// A string picture's place and zoom are game numbers. A text placed at the int range's ends, or
// zoomed two billion percent (either way), has its characters, icons and line shifts far beyond
// the int range: they stay off the screen instead of wrapping back onto it.
TEST_F(TextGolden, TextFarBeyondTheIntRangeDrawsNothing) {
  link.images["pic.png"] = Picture(16, 16);
  fontCache.iconHandles = {0, Picture(16, 16)};
  fontCache.iconWidths[1] = fontCache.iconHeights[1] = 16;
  constexpr float kHigh = 2147483647.0f, kLow = -2147483648.0f;
  // A pen move of 300 pixels: what follows it, and the right edge of its line, lie 300 x zoom away.
  const std::string far = EscClosed(kOpMoveX, EncodeTwoDigits(5000 + 300));
  const std::string line = "abcdefghijklmnopqrstuvwxyz";
  struct Case {
    float x, y;
    double zoom, angle;
    std::string text;
  };
  const Case cases[] = {
      {kLow, kLow, 1, 3.14159, "ab"},  // turned half round: the second character lies past the low end
      {kHigh, 4, 2e7, 0.5, "ab"},
      {4, 1000, 2e7, 0, line},  // below the screen: only the places are worked out
      {4, 4, -2e7, 0, line},
      {1000, 4, 2e7, 0, far + "\n" + Esc(kOpAlignRight) + "x"},  // the shift of the right-aligned line
      {4, 1000, 2e7, 0, far + Icon(1) + Image("pic.png")},
      {4, 4, -2e7, 0, far + Icon(1) + Image("pic.png")},
  };
  const uint32_t background = DxColorMake(24, 32, 48);
  for (const Case& c : cases) {
    const int canvas = DxImageMakeScreen(64, 32, 0);
    DxScreenSetDrawTarget(canvas);
    DxDrawBox(0, 0, 64, 32, background, 1);
    screenWidth = 64, screenHeight = 32;
    TextObject t;
    t.originX = c.x, t.originY = c.y;
    Prepare(t, c.text);
    t.typedPosition = 100000.0;
    t.Render(true, c.angle, c.zoom, c.zoom);
    DxScreenSetDrawTarget(-2);
    const kit::Surface s = KitImageSurface(canvas);
    int drawn = 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) drawn += s.pixels[y * s.stride + x] != (background | 0xFF000000u);
    EXPECT_EQ(drawn, 0) << "at " << c.x << "," << c.y << " zoom " << c.zoom << " angle " << c.angle;
    DxHandleDelete(canvas);
  }
}

}  // namespace
