/*
 * Draws text through the Dx calls onto a small back screen, or onto an image in one test, then
 * reads the pixels back. Several tests lay out the same character separately and use its fill and
 * edge masks as the expected picture; the others compare two drawings, ink counts or centres of
 * ink. Screen, draw target, blend mode, brightness and filter are global state, so the fixture
 * sets them before each test. Resizing the back screen serves as the way to blank it, also between
 * two drawings within a test.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "platform/fonts/font_text.h"
#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/graphics/kit_screen.h"

namespace {

using kit::font::Glyph;
using kit::font::PlacedGlyph;

class FontDraw : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { UseFixtureFonts(); }
  void SetUp() override {
    kit::BackScreenResize(96, 64);
    DxScreenSetDrawTarget(-2);
    DxDrawSetBlendMode(0, 255);
    DxDrawSetBright(255, 255, 255);
    DxDrawSetFilterMode(0);
  }
  // Tests leave their fonts to this cleanup and may change blend and filter modes without
  // restoring them.
  void TearDown() override {
    DxFontDeleteAll();
    DxDrawSetBlendMode(0, 255);
    DxDrawSetFilterMode(0);
  }

  // Rows are stride pixels apart, and the top byte is masked off so that tests compare colour
  // alone. Coordinates are not checked, so callers must stay within the surface.
  static uint32_t Pixel(int x, int y) {
    kit::Surface s = kit::BackScreen();
    return s.pixels[y * s.stride + x] & 0xFFFFFF;
  }
  static int Red(int x, int y) { return static_cast<int>((Pixel(x, y) >> 16) & 0xFF); }

  // The one glyph a font lays out for a character.
  static PlacedGlyph Layout(int handle, const char* text) {
    std::vector<PlacedGlyph> placed;
    kit::font::LayoutText(*kit::font::HandleSpec(handle), text, -1, &placed);
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_EQ(placed.size(), 1u);
    return placed.empty() ? PlacedGlyph{} : placed[0];
  }

  // Intensity-weighted centre of the red channel over the screen.
  static void Centroid(double* cx, double* cy) {
    // Adding 0.5 measures from pixel centres: a single lit pixel at (3, 4) gives (3.5, 4.5). Text
    // must be drawn with red in it first, since a screen without red leaves sum at 0 and the
    // division yields no usable centre.
    kit::Surface s = kit::BackScreen();
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        double v = Red(x, y);
        sum += v, sx += v * (x + 0.5), sy += v * (y + 0.5);
      }
    }
    *cx = sx / sum, *cy = sy / sum;
  }
};

TEST_F(FontDraw, PlainTextIsItsCoverageMaskAtTheDrawPoint) {
  int font = DxFontCreate("MS Gothic", 24, 5, 0, 7, 0, 0, -1);
  ASSERT_EQ(DxTextDrawWithFont(10, 8, "あ", 0xFFFFFF, font, 0, 0), 0);
  PlacedGlyph p = Layout(font, "あ");
  const Glyph& g = *p.glyph;
  kit::Surface s = kit::BackScreen();
  int inked = 0;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      // Maps a screen pixel back into the mask: with g.left at 1, screen column 14 is mask column
      // 3. Walking the whole screen instead of the mask also catches ink outside the glyph's box.
      int gx = x - 10 - g.left, gy = y - 8 - g.top;
      bool inside = gx >= 0 && gy >= 0 && gx < g.width && gy < g.height;
      uint8_t c = inside ? g.fill[static_cast<size_t>(gy * g.width + gx)] : 0;
      ASSERT_EQ(Pixel(x, y), c ? 0xFFFFFFu : 0u) << x << "," << y;
      inked += c != 0;
    }
  }
  // Without this, an empty mask would match a blank screen and the test would pass.
  EXPECT_GT(inked, 40);
}

TEST_F(FontDraw, TextAtAlpha128BlendsWithTheScreen) {
  int font = DxFontCreate("MS Gothic", 24, 5, 0, 7, 0, 0, -1);
  DxDrawBox(0, 0, 96, 64, DxColorMake(0, 0, 200), 1);
  DxDrawSetBlendMode(1, 128);
  DxTextDrawWithFont(10, 8, "あ", 0xFF0000, font, 0, 0);
  PlacedGlyph p = Layout(font, "あ");
  const Glyph& g = *p.glyph;
  int checked = 0;
  for (int gy = 0; gy < g.height; ++gy) {
    for (int gx = 0; gx < g.width; ++gx) {
      uint32_t px = Pixel(10 + g.left + gx, 8 + g.top + gy);
      // At alpha 128, red becomes 255 * 128 / 255 = 128 and blue 200 * 127 / 255 = 99.6, hence
      // 100. The tolerance of 1 leaves room for rounding. Where the mask is 0, the box colour must
      // be exactly unchanged.
      if (g.fill[static_cast<size_t>(gy * g.width + gx)] == 255) {
        EXPECT_NEAR(static_cast<int>(px >> 16), 128, 1);
        EXPECT_NEAR(static_cast<int>(px & 0xFF), 100, 1);  // half of the blue below
        ++checked;
      } else if (g.fill[static_cast<size_t>(gy * g.width + gx)] == 0) {
        EXPECT_EQ(px, 200u);
      }
    }
  }
  EXPECT_GT(checked, 40);
}

TEST_F(FontDraw, EdgeIsDrawnAroundTheFillInItsOwnColour) {
  int font = DxFontCreate("MS Gothic", 24, 5, 1, 7, 2, 0, -1);
  DxTextDrawWithFont(10, 8, "あ", 0xFF0000, font, 0x0000FF, 0);
  PlacedGlyph p = Layout(font, "あ");
  const Glyph& g = *p.glyph;
  int red = 0, blue = 0;
  for (int gy = 0; gy < g.height; ++gy) {
    for (int gx = 0; gx < g.width; ++gx) {
      size_t i = static_cast<size_t>(gy * g.width + gx);
      uint32_t px = Pixel(10 + g.left + gx, 8 + g.top + gy);
      // Fill is tested before edge because the fill must win wherever both masks cover a pixel.
      // Anything at 255 in neither mask must stay black, so the test also needs masks without
      // intermediate values.
      if (g.fill[i] == 255) {
        ASSERT_EQ(px, 0xFF0000u);
        ++red;
      } else if (g.edge[i] == 255) {
        ASSERT_EQ(px, 0x0000FFu);
        ++blue;
      } else {
        ASSERT_EQ(px, 0u);
      }
    }
  }
  EXPECT_GT(red, 40);
  EXPECT_GT(blue, red);  // a 2-pixel edge around thin strokes
}

TEST_F(FontDraw, ScaledTwiceWithNearestSamplingGivesHardPixels) {
  int font = DxFontCreate("MS Gothic", 16, 5, 0, 7, 0, 0, -1);
  DxDrawSetFilterMode(0);
  ASSERT_EQ(DxTextDrawScaledF(6.0f, 4.0f, 2.0, 2.0, "あ", 0xFFFFFF, font, 0, 0), 0);
  PlacedGlyph p = Layout(font, "あ");
  const Glyph& g = *p.glyph;
  kit::Surface s = kit::BackScreen();
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      // Each mask pixel covers a 2 by 2 block: x of 6 and 7 give column 0, 8 and 9 give column 1.
      // Integer division truncates towards zero, so x = 5 would also give 0; the x >= 6 and y >= 4
      // checks keep those pixels outside.
      int gx = (x - 6) / 2 - g.left, gy = (y - 4) / 2 - g.top;
      bool inside = x >= 6 && y >= 4 && gx >= 0 && gy >= 0 && gx < g.width && gy < g.height;
      uint8_t c = inside ? g.fill[static_cast<size_t>(gy * g.width + gx)] : 0;
      ASSERT_EQ(Pixel(x, y), c ? 0xFFFFFFu : 0u) << x << "," << y;
    }
  }
}

TEST_F(FontDraw, ScaledTextStillDrawsAfterEveryImageWasDeleted) {
  int font = DxFontCreate("MS Gothic", 16, 5, 0, 7, 0, 0, -1);
  auto inked = [] {
    kit::Surface s = kit::BackScreen();
    int n = 0;
    // Walks the surface as one run of pixels, which needs stride to equal width.
    for (int i = 0; i < s.width * s.height; ++i) n += (s.pixels[i] & 0xFFFFFF) != 0;
    return n;
  };
  ASSERT_EQ(DxTextDrawScaledF(6.0f, 4.0f, 2.0, 2.0, "あ", 0xFFFFFF, font, 0, 0), 0);
  int first = inked();
  EXPECT_GT(first, 100);
  DxImageDeleteAll();  // as a return to title does
  kit::BackScreenResize(96, 64);
  ASSERT_EQ(DxTextDrawScaledF(6.0f, 4.0f, 2.0, 2.0, "あ", 0xFFFFFF, font, 0, 0), 0);
  // The same ink count is required after the deletion, so scaled drawing cannot depend on an image
  // from the first call still existing.
  EXPECT_EQ(inked(), first);
}

TEST_F(FontDraw, RotatedTextLandsWhereTheReferenceSays) {
  int font = DxFontCreate("MS Gothic", 24, 5, 34, 7, 0, 0, -1);
  // Unturned centre of the ink, in text pixels from the draw point.
  DxTextDrawWithFont(0, 0, "あ", 0xFF0000, font, 0, 0);
  // Drawn at (0, 0), so the centre of ink is directly the offset from the draw point. The text is
  // red because Centroid reads only that channel.
  double ux = 0, uy = 0;
  Centroid(&ux, &uy);
  kit::BackScreenResize(96, 64);
  const double angle = 30.0 * M_PI / 180.0;
  DxDrawSetFilterMode(1);
  // The turn is about the draw point. With y pointing down, a centre at (12, 12) would move to (40
  // + 10.4 - 6, 10 + 6 + 10.4) = (44.4, 26.4). Starting at x = 40 leaves room for the lower left
  // corner, which swings about 12 pixels left.
  ASSERT_EQ(DxTextDrawRotatedF(40.0f, 10.0f, 1.0, 1.0, 0.0, 0.0, angle, 0xFF0000, font, 0, 0, "あ"), 0);
  double cx = 0, cy = 0;
  Centroid(&cx, &cy);
  EXPECT_NEAR(cx, 40.0 + std::cos(angle) * ux - std::sin(angle) * uy, 0.6);
  EXPECT_NEAR(cy, 10.0 + std::sin(angle) * ux + std::cos(angle) * uy, 0.6);
  // About a centre: the centre point stays put.
  kit::BackScreenResize(96, 64);
  // The centre is given in text pixels from the draw point, and it lands at draw point plus
  // centre, not on the draw point itself. Using the ink's own centre removes the angle from the
  // expected result.
  ASSERT_EQ(DxTextDrawRotatedF(30.0f, 10.0f, 1.0, 1.0, ux, uy, angle, 0xFF0000, font, 0, 0, "あ"), 0);
  Centroid(&cx, &cy);
  EXPECT_NEAR(cx, 30.0 + ux, 0.6);
  EXPECT_NEAR(cy, 10.0 + uy, 0.6);
}

TEST_F(FontDraw, ALineFeedDrawsTheNextLineOneCellLower) {
  int font = DxFontCreate("MS Gothic", 20, 5, 34, 7, 1, 0, -1);
  DxTextDrawWithFont(4, 3, "あA", 0xFFFFFF, font, 0x0000FF, 0);
  // 23 is 3 plus the font size of 20, so the 1-pixel edge must not widen the line step.
  DxTextDrawWithFont(4, 23, "いB", 0xFFFFFF, font, 0x0000FF, 0);
  // Copied out because the next drawing reuses the screen.
  std::vector<uint32_t> separate(kit::BackScreen().pixels, kit::BackScreen().pixels + 96 * 64);
  kit::BackScreenResize(96, 64);
  DxTextDrawWithFont(4, 3, "あA\nいB", 0xFFFFFF, font, 0x0000FF, 0);
  EXPECT_EQ(std::vector<uint32_t>(kit::BackScreen().pixels, kit::BackScreen().pixels + 96 * 64), separate);
}

TEST_F(FontDraw, TextFollowsTheDrawTargetAndBrightness) {
  int font = DxFontCreate("MS Gothic", 24, 5, 0, 7, 0, 0, -1);
  int image = DxImageMakeScreen(40, 30);
  ASSERT_NE(image, -1);
  DxScreenSetDrawTarget(image);
  DxDrawSetBright(255, 0, 128);
  DxTextDrawWithFont(2, 2, "あ", 0xFFFFFF, font, 0, 0);
  DxDrawSetBright(255, 255, 255);
  DxScreenSetDrawTarget(-2);
  kit::Surface s = KitImageSurface(image);
  ASSERT_NE(s.pixels, nullptr);
  int inked = 0;
  for (int i = 0; i < s.height; ++i) {
    for (int j = 0; j < s.width; ++j) {
      uint32_t px = s.pixels[i * s.stride + j] & 0xFFFFFF;
      if (px != 0) {
        // Brightness scales each channel of white: 255 stays 0xFF, 0 removes green, and 128 gives
        // 0x80.
        EXPECT_EQ(px, 0xFF0080u);
        ++inked;
      }
    }
  }
  EXPECT_GT(inked, 40);
  // Nothing reached the back screen.
  kit::Surface back = kit::BackScreen();
  for (int i = 0; i < back.width * back.height; ++i) ASSERT_EQ(back.pixels[i] & 0xFFFFFF, 0u);
  // TearDown deletes fonts only, so the image is released here.
  DxHandleDelete(image);
}

TEST_F(FontDraw, BadArgumentsFailCleanly) {
  int font = DxFontCreate("MS Gothic", 24, 5, 0, 7, 0, 0, -1);
  EXPECT_EQ(DxTextDrawWithFont(0, 0, nullptr, 0xFFFFFF, font, 0, 0), -1);
  EXPECT_EQ(DxTextDrawWithFont(0, 0, "A", 0xFFFFFF, 12345, 0, 0), -1);
  EXPECT_EQ(DxTextDrawScaledF(0, 0, 2, 2, "A", 0xFFFFFF, 12345, 0, 0), -1);
  EXPECT_EQ(DxTextDrawRotatedF(0, 0, 1, 1, 0, 0, 1, 0xFFFFFF, 12345, 0, 0, "A"), -1);
  EXPECT_EQ(DxTextDraw(0, 0, nullptr, 0xFFFFFF, 0), -1);
  // Text too wide for an image cannot be drawn scaled.
  int huge = DxFontCreate("MS Gothic", 400, 5, 0, 7, 0, 0, -1);
  std::string wide;
  for (int i = 0; i < 50; ++i) wide += "あ";
  // Fifty characters at size 400 run to about 20000 pixels, though only about 200 after scaling by
  // 0.01. The failure therefore depends on the unscaled width.
  EXPECT_EQ(DxTextDrawScaledF(0, 0, 0.01, 0.01, wide.c_str(), 0xFFFFFF, huge, 0, 0), -1);
  // Blank and empty texts, and text far off the screen, draw nothing and succeed.
  EXPECT_EQ(DxTextDrawWithFont(-5000, 9000, "あ", 0xFFFFFF, font, 0, 0), 0);
  EXPECT_EQ(DxTextDrawScaledF(0, 0, 2, 2, " ", 0xFFFFFF, font, 0, 0), 0);
  EXPECT_EQ(DxTextDrawRotatedF(0, 0, 1, 1, 0, 0, 1, 0xFFFFFF, font, 0, 0, ""), 0);
  kit::Surface s = kit::BackScreen();
  // Covers the failed calls above as well: they must not leave partial output.
  for (int i = 0; i < s.width * s.height; ++i) ASSERT_EQ(s.pixels[i] & 0xFFFFFF, 0u);
}

// Text placed at the int range's ends (a game's shadow offset takes it there) draws nothing and succeeds;
// the glyphs after the first and the edges lie further out still.
TEST_F(FontDraw, TextAtTheIntRangesEndsDrawsNothing) {
  const int plain = DxFontCreate("MS Gothic", 24, 5, 0, 7, 0, 0, -1);
  const int edged = DxFontCreate("MS Gothic", 24, 5, 1, 7, 2, 0, -1);
  // One coordinate off the screen must be enough to draw nothing, so some pairs keep the other at
  // a visible 8. At INT_MAX, adding any positive glyph offset exceeds int, while 2000000000 still
  // leaves room for small sums.
  const int ends[][2] = {{INT_MAX, 8},          {8, INT_MAX},          {INT_MAX, INT_MAX},
                         {INT_MIN, 8},          {8, INT_MIN},          {INT_MIN, INT_MIN},
                         {2000000000, 8},       {-2000000000, 2000000000}};
  for (const auto& at : ends) {
    for (int font : {plain, edged}) {
      EXPECT_EQ(DxTextDrawWithFont(at[0], at[1], "AあA", 0xFFFFFF, font, 0x0000FF, 0), 0) << at[0] << "," << at[1];
    }
  }
  kit::Surface s = kit::BackScreen();
  for (int i = 0; i < s.width * s.height; ++i) ASSERT_EQ(s.pixels[i] & 0xFFFFFF, 0u);
}

TEST_F(FontDraw, DefaultFontDrawsLikeAHandleOfTheDefaults) {
  DxFontSetDefaultName("MS Gothic", 7);
  DxFontSetDefaultSize(14);
  DxFontSetDefaultType(0);
  ASSERT_EQ(DxTextDraw(3, 3, "Error あ", 0xFFFFFF, 0), 0);
  std::vector<uint32_t> first(kit::BackScreen().pixels, kit::BackScreen().pixels + 96 * 64);
  kit::BackScreenResize(96, 64);
  // The null name and the -1 values select the defaults set above, so both drawings must match
  // pixel for pixel.
  int font = DxFontCreate(nullptr, -1, -1, -1, 7, 0, 0, -1);
  DxTextDrawWithFont(3, 3, "Error あ", 0xFFFFFF, font, 0, 0);
  EXPECT_EQ(std::vector<uint32_t>(kit::BackScreen().pixels, kit::BackScreen().pixels + 96 * 64), first);
  // Neither SetUp nor TearDown sets the default name and size, so they are set again here for
  // later tests.
  DxFontSetDefaultName("", 7);
  DxFontSetDefaultSize(16);
}

}  // namespace
