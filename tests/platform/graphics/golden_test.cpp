// Golden images: small scenes drawn through the Dx calls and compared pixel for pixel with PNG files
// kept in golden/. Run with PYREL_UPDATE_GOLDEN=1 to write the files anew (then look at them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics_test_support.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/graphics/kit_screen.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace {

// Each test builds its source picture, calls Canvas() for a 48 x 48 screen that also becomes the
// draw target, draws on it, and passes the handle to ExpectGolden(), which puts the target and
// drawing state back before comparing. Target, blend mode, brightness, filter and mask are global,
// so a test sets them after Canvas() and just before the calls that need them. Images are cleared
// at the start of a test, not at its end.
constexpr int kSize = 48;
constexpr double kPi = 3.14159265358979;

// A 16 x 12 picture with features that show orientation and sampling: a gradient, a white frame,
// a red top-left corner and a half-transparent bottom row.
int TestPicture() {
  std::vector<uint32_t> px(16 * 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      // The largest values, 15 * 16 = 240 and 11 * 20 = 220, fit in a byte, so no channel spills
      // into the next. The tests below run in order and later ones win: the red corner covers the
      // frame, and the bottom row covers both frame sides.
      uint32_t p = 0xFF000000u | (uint32_t(x * 16) << 16) | (uint32_t(y * 20) << 8) | 0x60u;
      if (x == 0 || y == 0 || x == 15) p = 0xFFFFFFFFu;
      if (x < 4 && y < 4) p = 0xFFFF0000u;
      // Blue reaches at most 15 * 8 = 120, below the alpha of 128, as a premultiplied pixel
      // requires.
      if (y == 11) p = 0x80400000u | uint32_t(x * 8);  // premultiplied, alpha 128
      px[y * 16 + x] = p;
    }
  return KitImageCreateFromPixels(16, 12, px.data());
}

// Returns an opaque screen and leaves it as the draw target. The lines every 8 pixels show through
// wherever a later draw is transparent. Filter and brightness are left as they were.
int Canvas() {
  const int c = DxImageMakeScreen(kSize, kSize, 0);
  DxScreenSetDrawTarget(c);
  DxDrawSetBlendMode(0, 255);
  DxDrawBox(0, 0, kSize, kSize, DxColorMake(40, 40, 48), 1);
  for (int i = 0; i < kSize; i += 8) DxDrawLine(i, 0, i, kSize, DxColorMake(60, 60, 70));
  return c;
}

// The reset also lets one test make several canvases, each starting from the default state.
void ExpectGolden(int canvas, const std::string& name) {
  DxScreenSetDrawTarget(-2);
  graphics_test::ResetDrawState();
  pyrel_test::ExpectGolden(canvas, "platform/graphics/golden/" + name);
}

class GoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DxImageDeleteAll();
    graphics_test::ResetDrawState();
  }
  // Repeats the reset in ExpectGolden() because a failed ASSERT leaves the test before reaching
  // it.
  void TearDown() override {
    DxScreenSetDrawTarget(-2);
    graphics_test::ResetDrawState();
  }
};

// The pivot 8, 6 is the picture's middle. At 1.5 it measures 24 x 18 with a diagonal of 30, so no
// turned corner leaves the canvas.
TEST_F(GoldenTest, RotatedBilinear) {
  const int pic = TestPicture();
  const int c = Canvas();
  DxDrawSetFilterMode(1);
  DxDrawImageRotatedF(24, 24, 8, 6, 1.5, 1.5, 30 * kPi / 180, pic, 1);
  ExpectGolden(c, "rotated_bilinear");
}

TEST_F(GoldenTest, RotatedNearestMirrored) {
  const int pic = TestPicture();
  const int c = Canvas();
  DxDrawImageRotated(24, 24, 0, 0, 2.0, 1.0, -100 * kPi / 180, pic, 1, 1, 0);
  DxDrawImageRotatedAtF(12.5f, 36.5f, 0.75, kPi, pic, 1);
  ExpectGolden(c, "rotated_nearest");
}

TEST_F(GoldenTest, ZoomNearestAndBilinear) {
  const int pic = TestPicture();
  int c = Canvas();
  DxDrawImageStretched(0, 0, 48, 36, pic, 1);
  ExpectGolden(c, "zoom_nearest");
  c = Canvas();
  // Set again here because the first ExpectGolden() went back to nearest.
  DxDrawSetFilterMode(1);
  DxDrawImageStretchedF(0.25f, 2.5f, 47.75f, 38.0f, pic, 1);
  ExpectGolden(c, "zoom_bilinear");
}

TEST_F(GoldenTest, StretchedWithSwappedCornersMirrors) {
  const int pic = TestPicture();
  const int c = Canvas();
  DxDrawImageStretched(46, 2, 14, 26, pic, 1);   // x2 < x1: mirrored left to right
  DxDrawImageStretched(2, 46, 18, 30, pic, 0);   // y2 < y1, drawn opaque
  ExpectGolden(c, "stretched_mirrored");
}

// No two sides of this quad are parallel, so a plain rotation, scale or skew could not produce it.
TEST_F(GoldenTest, Quads) {
  const int pic = TestPicture();
  const int c = Canvas();
  DxDrawSetFilterMode(1);
  DxDrawImageQuadF(8, 4, 40, 10, 44, 44, 2, 30, pic, 1);
  ExpectGolden(c, "quad");
}

// The empty call crosses tiles already drawn, so anything it did draw would change the image.
TEST_F(GoldenTest, Tiled) {
  const int pic = TestPicture();
  const int c = Canvas();
  DxDrawImageTiled(2, 2, 46, 22, 5, 3, 1.0, 0.0, pic, 1);
  DxDrawSetFilterMode(1);
  DxDrawImageTiled(4, 26, 44, 46, 0, 0, 0.5, 0.4, pic, 1);
  DxDrawImageTiled(10, 10, 10, 40, 0, 0, 1.0, 0.0, pic, 1);  // empty: nothing
  ExpectGolden(c, "tiled");
}

TEST_F(GoldenTest, Shapes) {
  const int c = Canvas();
  DxDrawBox(2, 2, 14, 10, DxColorMake(255, 0, 0), 1);
  DxDrawBox(16, 2, 30, 12, DxColorMake(0, 255, 0), 0);
  DxDrawSetBlendMode(1, 160);
  DxDrawBox(10, 6, 22, 16, DxColorMake(0, 128, 255), 1);
  DxDrawSetBlendMode(0, 255);
  DxDrawLine(2, 20, 30, 30, DxColorMake(255, 255, 0));
  DxDrawLine(32, 4, 44, 40, DxColorMake(255, 128, 0), 3);
  DxDrawOval(12, 36, 9, 6, DxColorMake(255, 0, 255), 1);
  DxDrawOval(36, 36, 8, 8, DxColorMake(255, 255, 255), 0, 2);
  DxDrawTriangle(22, 46, 30, 30, 38, 47, DxColorMake(0, 255, 255), 1);
  DxDrawTriangle(40, 2, 47, 2, 44, 12, DxColorMake(255, 255, 255), 0);
  // The centre lies inside the red box, where a stray white pixel would show.
  DxDrawOval(5, 5, 0, 4, DxColorMake(255, 255, 255), 1);  // radius 0: nothing
  ExpectGolden(c, "shapes");
}

TEST_F(GoldenTest, BlendModesWithParameterAndBrightness) {
  const int pic = TestPicture();
  const int c = Canvas();
  const int modes[] = {0, 1, 2, 3, 4, 10, 11};
  for (int i = 0; i < 7; ++i) {
    // The previous round ends with its own blend mode set, which would otherwise mix this row's
    // background box.
    DxDrawSetBlendMode(0, 255);
    DxDrawSetBright(255, 255, 255);
    DxDrawBox(0, i * 7, 48, i * 7 + 6, DxColorMake(120, 160, 200), 1);
    DxDrawSetBlendMode(modes[i], 170);
    DxDrawSetBright(255, 200, 120);
    DxDrawImagePart(1, i * 7, 0, 3, 16, 6, pic, 1);
    DxDrawSetBright(255, 255, 255);
    DxDrawImagePart(17, i * 7, 0, 3, 16, 6, pic, 0, 1, 0);
    DxDrawSetBlendMode(modes[i], 255);
    // Source rows 6 to 11 take in the half-transparent bottom row, which the two parts before it
    // (rows 3 to 8) miss.
    DxDrawImagePart(33, i * 7, 0, 6, 16, 6, pic, 1, 0, 1);
  }
  ExpectGolden(c, "blend_modes");
}

TEST_F(GoldenTest, EachFilter) {
  struct Row {
    const char* name;
    int type, p1, p2, p3, p4, p5;
  };
  const Row rows[] = {
      {"filter_blur", 1, 16, 200, 0, 0, 0},
      {"filter_hsb_shift", 5, 0, 120, -60, 30, 0},
      {"filter_hsb_absolute", 5, 1, 200, 0, -40, 0},
      {"filter_invert", 6, 0, 0, 0, 0, 0},
      {"filter_levels", 7, 40, 200, 150, 20, 230},
  };
  // The filter changes the canvas in place, so each row starts from a new one and results do not
  // build up.
  for (const Row& r : rows) {
    const int pic = TestPicture();
    const int c = Canvas();
    DxDrawImageStretched(0, 0, 48, 36, pic, 1);
    DxScreenSetDrawTarget(-2);
    ASSERT_EQ(DxImageFilter(c, r.type, r.p1, r.p2, r.p3, r.p4, r.p5), 0) << r.name;
    ExpectGolden(c, r.name);
  }
}

TEST_F(GoldenTest, RuleWipe) {
  // The rule image: a left-to-right gradient with a bright disc.
  std::vector<uint32_t> rule(32 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      uint32_t v = uint32_t(x * 8);
      // The gradient ends at 31 * 8 = 248, so the disc at 255 is the brightest part of the rule.
      if ((x - 16) * (x - 16) + (y - 16) * (y - 16) < 36) v = 255;
      rule[y * 32 + x] = 0xFF000000u | (v << 16) | (v << 8) | v;
    }
  const int ruleImage = KitImageCreateFromPixels(32, 32, rule.data());
  const int pic = TestPicture();
  const int old = DxImageMakeScreen(48, 48);
  DxScreenSetDrawTarget(old);
  DxDrawImageStretched(0, 0, 48, 48, pic, 1);
  // Called only once the old picture is finished, since it moves the draw target to the new
  // canvas.
  const int c = Canvas();
  DxDrawSetBlendMode(1, 255);
  DxDrawBlendImage(0, 0, old, 0, ruleImage, 128, 64);
  ExpectGolden(c, "rule_wipe");
}

TEST_F(GoldenTest, MaskedDrawing) {
  pyrel_test::TempDir dir;
  // A mask image: white (blocking) ring on black.
  const int m = DxImageMakeScreen(24, 24);
  DxScreenSetDrawTarget(m);
  DxDrawOval(12, 12, 11, 11, DxColorMake(255, 255, 255), 0, 4);
  const std::string maskPath = (dir.path() / "mask.png").string();
  // DxMaskLoad() takes a path, so the drawn ring goes through a temporary file.
  ASSERT_EQ(DxImageSavePng(m, maskPath.c_str()), 0);
  const int mask = DxMaskLoad(maskPath.c_str());
  ASSERT_GT(mask, 0);
  DxMaskScreenCreate();
  DxMaskScreenFill(0);
  DxMaskDraw(0, 0, mask, 0);    // whole image: ring blocks, the rest passes
  DxMaskDraw(24, 24, mask, 1);  // only the ring
  const int pic = TestPicture();
  const int c = Canvas();
  // Enabled after Canvas() so that the background is drawn whole and shows where the mask blocks.
  DxMaskScreenEnable(1);
  DxDrawImageStretched(0, 0, 48, 48, pic, 1);
  // Lies in the top right quarter, which neither 24 x 24 mask touches, so only the fill of 0
  // applies to it.
  DxDrawBox(30, 2, 46, 20, DxColorMake(255, 255, 0), 1);
  DxMaskScreenEnable(0);
  DxMaskScreenDelete();
  ExpectGolden(c, "masked");
}

}  // namespace
