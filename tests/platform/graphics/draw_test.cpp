// Coverage and sampling rules of the drawing calls, the mask, the coverage-mask service and filters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics_test_support.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/graphics/kit_screen.h"

namespace {

// Pixels are packed with alpha in the top byte, then red, green and blue. An untouched canvas
// pixel is expected to read back as kBlack, which is opaque, and not as 0.
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

int Solid(int w, int h, uint32_t p) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, p);
  return KitImageCreateFromPixels(w, h, px.data());
}

using graphics_test::At;

// Tests change the blend mode, filter mode and brightness and leave their images behind, so SetUp
// deletes every image and resets the draw state before each one. Without that, results would
// depend on the order in which the tests run.
class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DxImageDeleteAll();
    graphics_test::ResetDrawState();
  }
  void TearDown() override { DxScreenSetDrawTarget(-2); }
  // Makes the new screen the draw target as well as returning its handle, so draws that follow
  // land on it. A test may call this again and still read the earlier canvas through its own
  // handle.
  int Canvas(int w, int h) {
    const int c = DxImageMakeScreen(w, h);
    DxScreenSetDrawTarget(c);
    return c;
  }
};

TEST_F(DrawTest, PixelCentresDecideCoverage) {
  const int white = Solid(1, 1, kWhite);
  const int c = Canvas(4, 4);
  // Columns 0 to 2 have centres 0.5, 1.5 and 2.5, all between 0.4 and 2.6. Rows 0 and 1 have
  // centres 0.5 and 1.5, between 0.4 and 1.6.
  DxDrawImageStretchedF(0.4f, 0.4f, 2.6f, 1.6f, white, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(At(c, x, y), (x <= 2 && y <= 1) ? kWhite : kBlack) << x << "," << y;
  // An edge exactly on a pixel centre includes it on the left and top, excludes it on the right.
  const int c2 = Canvas(4, 1);
  DxDrawImageStretchedF(0.5f, 0.0f, 2.5f, 1.0f, white, 1);
  EXPECT_EQ(At(c2, 0, 0), kWhite);
  EXPECT_EQ(At(c2, 1, 0), kWhite);
  EXPECT_EQ(At(c2, 2, 0), kBlack);
}

TEST_F(DrawTest, BoxesCoverUpToButNotIncludingTheSecondCorner) {
  const int c = Canvas(6, 6);
  DxDrawBox(4, 4, 1, 2, DxColorMake(255, 255, 255), 1);  // corners in either order
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(At(c, x, y), (x >= 1 && x < 4 && y >= 2 && y < 4) ? kWhite : kBlack) << x << "," << y;
}

TEST_F(DrawTest, SwappedCornersMirrorTheImage) {
  const uint32_t px[2] = {kRed, kBlue};
  const int img = KitImageCreateFromPixels(2, 1, px);
  const int c = Canvas(4, 1);
  // The left edge is given as 4 and the right as 0, so source column 0 (red) lands on the right
  // half. Each source pixel fills two columns.
  DxDrawImageStretched(4, 0, 0, 1, img, 1);
  EXPECT_EQ(At(c, 0, 0), kBlue);
  EXPECT_EQ(At(c, 1, 0), kBlue);
  EXPECT_EQ(At(c, 2, 0), kRed);
  EXPECT_EQ(At(c, 3, 0), kRed);
}

TEST_F(DrawTest, SharedEdgesAreCoveredExactlyOnce) {
  // Half-opaque white over black: a pixel drawn once is 128, drawn twice 192.
  const int white = Solid(1, 1, kWhite);
  const int a = Canvas(40, 40);
  DxDrawSetBlendMode(1, 128);
  // The two triangles share the edge from (37, 9) to (11, 35). Pixel centres near it must go to
  // exactly one of them: a gap would show as 0 and an overlap as 192.
  DxDrawTriangle(3, 2, 37, 9, 11, 35, DxColorMake(255, 255, 255), 1);
  DxDrawTriangle(37, 9, 30, 38, 11, 35, DxColorMake(255, 255, 255), 1);
  const int b = Canvas(40, 40);
  DxDrawImageQuadF(20.3f, 1.7f, 39.1f, 20.2f, 21.7f, 39.4f, 1.2f, 18.9f, white, 1);
  for (int c : {a, b}) {
    int covered = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const uint32_t p = At(c, x, y) & 0xFF;
        EXPECT_TRUE(p == 0 || p == 128) << x << "," << y << " = " << p;
        covered += p != 0;
      }
    // The loop above accepts 0, so an empty canvas would pass it. The triangles together span
    // about 819 pixels and the quad about 713, so 500 proves that both were drawn.
    EXPECT_GT(covered, 500);
  }
}

TEST_F(DrawTest, QuadOfARectangleEqualsStretch) {
  std::vector<uint32_t> px(16 * 12);
  // The product scatters the colours so that a sample taken from the wrong place shows up. Its
  // bits may reach the top byte, but the OR forces alpha to 255 whatever they are.
  for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  const int img = KitImageCreateFromPixels(16, 12, px.data());
  for (int filter = 0; filter <= 1; ++filter) {
    DxDrawSetFilterMode(filter);
    const int a = Canvas(40, 30);
    DxDrawImageStretched(2, 1, 34, 25, img, 1);
    const int b = Canvas(40, 30);
    // Corners go round from the top left: top right, bottom right, bottom left. They describe the
    // same 32 by 24 rectangle as the stretch above, so both paths must pick identical samples
    // under either filter mode.
    DxDrawImageQuadF(2, 1, 34, 1, 34, 25, 2, 25, img, 1);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(At(a, x, y), At(b, x, y)) << x << "," << y;
  }
}

TEST_F(DrawTest, RegionsNeverBleedIntoTheirNeighbours) {
  // Two cells side by side; draws of the red cell must never pick up any blue.
  std::vector<uint32_t> px(8 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) px[y * 8 + x] = x < 4 ? kRed : kBlue;
  const int parent = KitImageCreateFromPixels(8, 4, px.data());
  // The cell is the red half, columns 0 to 3 of the parent. Column 4, just past its edge, is blue,
  // so any sampling that reads one pixel too far leaves a trace in the blue byte.
  const int cell = DxImageCreateRegion(0, 0, 4, 4, parent);
  DxDrawSetFilterMode(1);
  const int c = Canvas(64, 64);
  DxDrawImageStretchedF(1.3f, 1.7f, 30.1f, 29.9f, cell, 1);
  DxDrawImageRotatedF(45, 20, 2, 2, 3.3, 2.1, 0.7, cell, 1);
  DxDrawImageQuadF(5, 35, 28, 38, 25, 62, 2, 58, cell, 1);
  DxDrawImageTiled(32, 34, 63, 63, 1, 2, 2.5, 0.3, cell, 1);
  DxDrawImagePart(40, 40, 2, 0, 5, 4, cell, 1);  // part beyond the cell: cut at its edge
  int red = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      ASSERT_EQ(At(c, x, y) & 0xFF, 0u) << x << "," << y;
      red += (At(c, x, y) >> 16 & 0xFF) != 0;
    }
  EXPECT_GT(red, 1000);
}

TEST_F(DrawTest, PartsAndTilesPlaceThePixelsAsDocumented) {
  const uint32_t px[2] = {kRed, kBlue};
  const int img = KitImageCreateFromPixels(2, 1, px);
  int c = Canvas(4, 1);
  // Column x shows source column (x - 1) modulo 2. At x = 0 that is -1, which has to wrap to 1
  // (blue), so the remainder must not be negative.
  DxDrawImageTiled(0, 0, 4, 1, 1, 0, 1.0, 0.0, img, 1);  // grid origin moved right by one pixel
  EXPECT_EQ(At(c, 0, 0), kBlue);
  EXPECT_EQ(At(c, 1, 0), kRed);
  EXPECT_EQ(At(c, 2, 0), kBlue);
  EXPECT_EQ(At(c, 3, 0), kRed);
  c = Canvas(4, 1);
  // Source column 1 lands on target column 1. Source column 2 does not exist, so target column 2
  // stays black instead of repeating the edge pixel.
  DxDrawImagePart(1, 0, 1, 0, 2, 1, img, 1);  // the part's second column lies outside the image
  EXPECT_EQ(At(c, 0, 0), kBlack);
  EXPECT_EQ(At(c, 1, 0), kBlue);
  EXPECT_EQ(At(c, 2, 0), kBlack);
  c = Canvas(4, 1);
  DxDrawImagePart(0, 0, 0, 0, 2, 1, img, 1, 1, 0);  // mirrored
  EXPECT_EQ(At(c, 0, 0), kBlue);
  EXPECT_EQ(At(c, 1, 0), kRed);
}

TEST_F(DrawTest, MaskValueOneBlocksAndZeroPasses) {
  const int white = Solid(8, 8, kWhite);
  DxMaskScreenCreate();
  DxMaskScreenFill(1);
  DxMaskScreenEnable(1);
  int c = Canvas(8, 8);
  DxDrawImage(0, 0, white, 1);
  EXPECT_EQ(At(c, 3, 3), kBlack);
  // The canvas and image are the same as for the blocked draw, so only the mask's contents can
  // account for the change.
  DxMaskScreenFill(0);
  DxDrawImage(0, 0, white, 1);
  EXPECT_EQ(At(c, 3, 3), kWhite);
  // The mask is filled with the blocking value before it is switched off, which shows that a
  // disabled mask is ignored whatever it holds.
  DxMaskScreenFill(1);
  DxMaskScreenEnable(0);
  c = Canvas(8, 8);
  DxDrawImage(0, 0, white, 1);
  EXPECT_EQ(At(c, 3, 3), kWhite);
  // The sizes start at 5 so that the zero checked below can only come from the failing call.
  int w = 5, h = 5;
  EXPECT_EQ(DxMaskGetSize(&w, &h, 12345), -1);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(DxMaskLoad("/no/such/mask.png"), -1);
  DxMaskScreenDelete();
  EXPECT_EQ(DxMaskScreenFill(1), -1);
}

TEST_F(DrawTest, CoverageMasksDrawThroughTheDrawState) {
  const uint8_t cov[4] = {0, 128, 255, 64};
  const int c = Canvas(4, 2);
  // The colour's top byte is 0, yet the result is opaque colour: opacity comes from the coverage
  // alone. At coverage 128, red is 255 * 128 / 255 = 128 (0x80) and green is 128 * 128 / 255,
  // about 64 (0x40).
  KitDrawCoverageMask(cov, 4, 4, 1, 0, 0, 0x00FF8000u);
  EXPECT_EQ(At(c, 0, 0), kBlack);
  EXPECT_EQ(At(c, 1, 0), 0xFF804000u);
  EXPECT_EQ(At(c, 2, 0), 0xFFFF8000u);
  DxDrawSetBlendMode(2, 255);
  KitDrawCoverageMask(cov, 4, 4, 1, 0, 1, 0x00FF8000u);
  KitDrawCoverageMask(cov, 4, 4, 1, 0, 1, 0x00FF8000u);
  // Green reaches 128 + 128 = 256, one above the range, and must stop at 255 instead of wrapping
  // to 0.
  EXPECT_EQ(At(c, 2, 1), 0xFFFFFF00u);  // added twice: red clamps, green doubles
  KitDrawCoverageMask(cov, 4, 4, 1, -2, -5, 0x00FFFFFFu);  // off the target: nothing, no fault
}

TEST_F(DrawTest, FiltersKeepAlphaAndNeutralSettingsChangeNothing) {
  std::vector<uint32_t> px(12 * 9);
  for (size_t i = 0; i < px.size(); ++i) {
    const uint32_t a = i % 5 == 0 ? 255 : uint32_t(i * 23 % 256);
    // Scaling by a / 255 with truncation keeps each channel at or below its alpha, as
    // premultiplied pixels require. The filter checks further down rely on the input obeying this.
    const uint32_t r = (i * 37 % 256) * a / 255, g = (i * 91 % 256) * a / 255, b = (i * 13 % 256) * a / 255;
    px[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
  const int img = KitImageCreateFromPixels(12, 9, px.data());
  // Compares the image with its starting pixels byte for byte. The neutral filters run one after
  // another on the same image, so a step that altered it would also upset the comparisons after
  // it.
  auto same = [&](const char* what) {
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 12; ++x) ASSERT_EQ(At(img, x, y), px[y * 12 + x]) << what << " " << x << "," << y;
  };
  DxImageFilter(img, 6);
  DxImageFilter(img, 6);
  same("invert twice");
  DxImageFilter(img, 5, 0, 0, 0, 0);
  same("hsb neutral");
  DxImageFilter(img, 1, 16, 0);
  same("blur strength 0");
  const int opaque = Solid(10, 10, 0xFF336699u);
  DxImageFilter(opaque, 1, 32, 1600);
  EXPECT_EQ(At(opaque, 5, 5), 0xFF336699u);  // a flat area stays flat
  // Each filter gets a fresh copy and settings strong enough to alter colours. Even the blur must
  // leave every pixel's own alpha alone, and since it mixes in neighbours with higher alpha, its
  // colours must still end up no greater than that alpha.
  for (int type : {1, 5, 6, 7}) {
    const int copy = KitImageCreateFromPixels(12, 9, px.data());
    DxImageFilter(copy, type, type == 5 ? 1 : 16, type == 7 ? 200 : 150, 40, 30, 220);
    for (int i = 0; i < 12 * 9; ++i) {
      const uint32_t p = At(copy, i % 12, i / 12);
      ASSERT_EQ(p >> 24, px[i] >> 24) << "filter " << type;
      ASSERT_LE((p >> 16) & 0xFF, p >> 24);
      ASSERT_LE((p >> 8) & 0xFF, p >> 24);
      ASSERT_LE(p & 0xFF, p >> 24);
    }
  }
  EXPECT_EQ(DxImageFilter(img, 2), -1);  // unknown filter type
}

TEST_F(DrawTest, FilterOnARegionChangesOnlyItsRectangle) {
  const int img = Solid(6, 6, 0xFF102030u);
  // The region covers columns and rows 2 to 3 of its parent. Inverting turns 0x10 into 0xFF - 0x10
  // = 0xEF inside it, while (1, 2) and (4, 4) lie just outside and must keep their values.
  const int region = DxImageCreateRegion(2, 2, 2, 2, img);
  DxImageFilter(region, 6);
  EXPECT_EQ(At(img, 2, 2), 0xFFEFDFCFu);
  EXPECT_EQ(At(img, 1, 2), 0xFF102030u);
  EXPECT_EQ(At(img, 4, 4), 0xFF102030u);
}

TEST_F(DrawTest, LevelsMapTheInputRange) {
  const int img = Solid(1, 1, 0xFF408000u | 0xC0u);
  // The range 64 to 192 is stretched to 0 to 255, as (v - 64) * 255 / 128. The midpoint staying in
  // the middle shows that the setting of 100 leaves the ramp straight.
  DxImageFilter(img, 7, 64, 192, 100, 0, 255);
  // 0x40 = 64 -> 0; 0x80 = 128 -> 127.5 -> 128; 0xC0 = 192 -> 255.
  EXPECT_EQ(At(img, 0, 0), 0xFF0080FFu);
}

TEST_F(DrawTest, BrightnessAndDeletedTargets) {
  const int white = Solid(2, 2, kWhite);
  const int c = Canvas(2, 2);
  // Brightness scales each channel separately: white becomes 255, 255 * 128 / 255 = 128 (0x80) and
  // 0.
  DxDrawSetBright(255, 128, 0);
  DxDrawImage(0, 0, white, 1);
  EXPECT_EQ(At(c, 0, 0), 0xFFFF8000u);
  // The deleted canvas is still the selected target. Draws and clears must then report -1 and not
  // fall back to another surface.
  DxHandleDelete(c);
  EXPECT_EQ(DxDrawImage(0, 0, white, 1), -1);
  EXPECT_EQ(DxDrawBox(0, 0, 1, 1, 0, 1), -1);
  EXPECT_EQ(DxScreenClear(), -1);
}

// Apart from the first call, results are not checked: the test passes by reaching its end without
// a crash or a hang.
TEST_F(DrawTest, HugeAndDegenerateGeometryIsHarmless) {
  const int white = Solid(4, 4, kWhite);
  Canvas(16, 16);
  EXPECT_EQ(DxDrawImageStretchedF(-1e30f, -1e30f, 1e30f, 1e30f, white, 1), -1);
  DxDrawImageRotatedF(8, 8, 2, 2, 0.0, 0.0, 1.0, white, 1);  // zero scale: nothing
  DxDrawImageRotatedF(8, 8, 2, 2, 1e-9, 1e6, 0.3, white, 1);
  // Every ordered comparison with NaN is false, so a limit check of the form "too large" does not
  // catch it.
  DxDrawImageRotatedF(8, 8, 2, 2, std::nan(""), 1.0, 0.3, white, 1);
  // A tile is 4e-7 pixels wide here, so stepping tile by tile would take 40 million steps to cross
  // 16 pixels.
  DxDrawImageTiled(0, 0, 16, 16, 0, 0, 1e-7, 0.0, white, 1);
  DxDrawImageQuadF(0, 0, 0, 0, 0, 0, 0, 0, white, 1);
  DxDrawLine(-100000, -5, 100000, 20, DxColorMake(255, 0, 0));
  DxDrawOval(8, 8, 1000000, 3, DxColorMake(0, 255, 0), 0, 2);
  DxDrawImageStretched(0, 0, 0, 16, white, 1);  // zero width: nothing
  SUCCEED();
}

}  // namespace
