// Draw batches: what is queued inside one, what draws it out early, the images deleted while their
// draws wait, and the same bytes at every band count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics_test_support.h"
#include "platform/graphics/gfx_bands.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/graphics/kit_screen.h"

namespace {

using graphics_test::At;

// An image whose every pixel differs from its neighbours, with clear and half-clear parts.
int Pattern(int w, int h, uint32_t seed) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (uint32_t& p : px) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t a = (seed >> 24) < 64 ? 0 : ((seed >> 24) < 128 ? 128 : 255);
    const uint32_t r = (seed >> 4) & 0xFF, g = (seed >> 12) & 0xFF, b = (seed >> 16) & 0xFF;
    p = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
  }
  return KitImageCreateFromPixels(w, h, px.data());
}

std::vector<uint32_t> Pixels(int handle) {
  kit::Surface s = KitImageSurface(handle);
  std::vector<uint32_t> out;
  for (int y = 0; y < s.height; ++y) out.insert(out.end(), s.pixels + y * s.stride, s.pixels + y * s.stride + s.width);
  return out;
}

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DxImageDeleteAll();
    graphics_test::ResetDrawState();
    KitDrawSetThreadCount(4);
  }
  void TearDown() override {
    while (gfx::BandsBatchDepth() > 0) KitDrawBatchEnd();
    KitDrawSetThreadCount(0);
    DxScreenSetDrawTarget(-2);
  }
};

// A case of a table: what it draws inside the batch.
struct BatchCase {
  const char* name;
  std::function<void()> draw;
};

// Draws each case onto the canvas over the image `under` (drawn out first), inside a batch that
// `body` fills, at one band (where nothing is queued) and at four, and expects the same bytes. Under
// a mask screen that blocks every pixel, made ahead (making it draws the queue out) and left off.
void ExpectEveryCaseAsOneBand(int canvas, int under, const std::vector<BatchCase>& cases,
                              const std::function<void(const BatchCase&)>& body) {
  DxMaskScreenCreate();
  DxMaskScreenFill(1);
  DxMaskScreenEnable(0);
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto frame = [&](int threads) {
      KitDrawSetThreadCount(threads);
      DxScreenSetDrawTarget(canvas);
      DxDrawImage(0, 0, under, 0);
      KitDrawFlush();
      KitDrawBatchBegin();
      body(c);
      KitDrawBatchEnd();
      return Pixels(canvas);
    };
    const auto one = frame(1);
    EXPECT_EQ(frame(4), one);
  }
  DxMaskScreenDelete();
}

// Regions and images deleted inside a batch are gone for the caller at once; their draws still run
// from their pixels when the batch ends (under the address sanitizer a freed image would be caught).
TEST_F(BatchTest, DeletedImagesDrawWhenTheBatchEnds) {
  const int canvas = DxImageMakeScreen(64, 64);
  DxScreenSetDrawTarget(canvas);
  const int count = DxImageGetCount();
  KitDrawBatchBegin();
  for (int i = 0; i < 8; ++i) {
    const int image = DxImageMake(8, 64, 0);
    DxScreenSetDrawTarget(image);
    DxDrawBox(0, 0, 8, 64, DxColorMake(30 * i, 255 - 30 * i, 7), 1);
    DxScreenSetDrawTarget(canvas);
    const int region = DxImageCreateRegion(0, 0, 8, 64, image);
    DxDrawImage(8 * i, 0, region, 0);
    EXPECT_EQ(DxHandleDelete(region), 0);
    EXPECT_EQ(DxHandleDelete(image), 0);
    EXPECT_EQ(DxImageGetSize(image, nullptr, nullptr), -1) << "the handle is gone at once";
  }
  EXPECT_TRUE(gfx::BandsPending()) << "deleting drew nothing out";
  KitDrawBatchEnd();
  EXPECT_FALSE(gfx::BandsPending());
  EXPECT_EQ(DxImageGetCount(), count);
  for (int i = 0; i < 8; ++i)
    for (int y : {0, 31, 63}) EXPECT_EQ(At(canvas, 8 * i + 3, y), 0xFF000007u | uint32_t(30 * i) << 16 | uint32_t(255 - 30 * i) << 8);
}

// Batches nest: only the outermost end draws out. An end without a begin changes nothing.
TEST_F(BatchTest, OnlyTheOutermostEndDrawsOut) {
  const int canvas = DxImageMakeScreen(32, 32);
  const int image = Pattern(16, 16, 3);
  DxScreenSetDrawTarget(canvas);
  KitDrawBatchEnd();
  EXPECT_EQ(gfx::BandsBatchDepth(), 0);
  KitDrawBatchBegin();
  KitDrawBatchBegin();
  for (int i = 0; i < 20; ++i) DxDrawImage(i, i, image, 1);
  KitDrawBatchEnd();
  EXPECT_TRUE(gfx::BandsPending());
  KitDrawBatchEnd();
  EXPECT_FALSE(gfx::BandsPending());
}

// A draw on another target, a capture and a filter each see every draw made before them in the batch.
TEST_F(BatchTest, TargetSwitchCaptureAndFilterSeeEarlierDraws) {
  const int a = DxImageMakeScreen(16, 16), b = DxImageMakeScreen(16, 16), copy = DxImageMakeScreen(16, 16);
  const int white = DxImageMake(16, 16, 0);
  DxScreenSetDrawTarget(white);
  DxDrawBox(0, 0, 16, 16, DxColorMake(255, 255, 255), 1);
  KitDrawBatchBegin();
  DxScreenSetDrawTarget(a);
  for (int i = 0; i < 10; ++i) DxDrawBox(i, 0, i + 1, 16, DxColorMake(200, 100, 50), 1);
  DxScreenSetDrawTarget(b);
  DxDrawImage(0, 0, a, 0);  // reads a
  DxScreenCopyToImage(0, 0, 16, 16, copy);
  for (int i = 0; i < 10; ++i) DxDrawImage(0, 0, white, 0);
  DxImageFilter(b, 6);  // inverts: white becomes black
  KitDrawBatchEnd();
  EXPECT_EQ(At(b, 4, 4), 0xFF000000u);
  EXPECT_EQ(At(copy, 4, 4), 0xFFC86432u) << "the capture saw the draw of a";
  EXPECT_EQ(At(copy, 12, 4), 0xFF000000u);
}

// A region drawn onto another region of its own image, rows overlapping: each row reads rows that an
// earlier row of the same draw may have written, so every band count must give the one-band result.
TEST_F(BatchTest, ARegionDrawnOntoItsOwnImageIsTheSameAtEveryBandCount) {
  auto frame = [](int threads) {
    KitDrawSetThreadCount(threads);
    const int image = Pattern(64, 64, 21);
    const int lower = DxImageCreateRegion(0, 8, 64, 48, image), upper = DxImageCreateRegion(0, 0, 64, 32, image);
    DxScreenSetDrawTarget(lower);
    DxDrawSetBlendMode(1, 160);
    KitDrawBatchBegin();
    for (int i = 0; i < 6; ++i) DxDrawImage(i, 0, upper, 1);
    KitDrawBatchEnd();
    DxDrawSetBlendMode(0, 255);
    DxScreenSetDrawTarget(-2);
    const auto px = Pixels(image);
    DxHandleDelete(image);
    return px;
  };
  const auto one = frame(1);
  for (int threads : {2, 8}) EXPECT_EQ(frame(threads), one) << threads << " threads";
}

// One batch of every kind of draw at 1, 2, 3 and 8 bands: the same bytes. Shapes and images cross the
// band boundaries at odd rows; scaled, turned and tiled images sample from the absolute position.
TEST_F(BatchTest, EveryBandCountDrawsTheSameBytes) {
  const int w = 157, h = 101;
  const int canvas = DxImageMakeScreen(w, h);
  const int sprite = Pattern(23, 17, 11), big = Pattern(61, 47, 5);
  const int region = DxImageCreateRegion(3, 2, 40, 30, big);
  auto frame = [&](int threads) {
    KitDrawSetThreadCount(threads);
    DxScreenSetDrawTarget(canvas);
    DxDrawSetBlendMode(0, 255);
    DxDrawSetBright(255, 255, 255);
    DxScreenClear();
    // A ground with clear and half-clear pixels: no row of the queue starts afresh, so a row drawn
    // twice would show.
    DxDrawImageTiled(0, 0, w, h, 3, 5, 1.0, 0.0, big, 1);
    KitDrawBatchBegin();
    const int modes[] = {0, 1, 2, 3, 4, 10, 11};
    for (int i = 0; i < 70; ++i) {
      DxDrawSetBlendMode(modes[i % 7], 40 + i * 3);
      DxDrawSetBright(255 - i, 255, 128 + i);
      DxDrawSetFilterMode(i % 2);
      const int x = (i * 37) % (w - 10) - 5, y = (i * 53) % (h - 10) - 7;
      switch (i % 6) {
        case 0: DxDrawImage(x, y, sprite, 1); break;
        case 1: DxDrawImageStretchedF(x + 0.25f, y + 0.5f, x + 47.75f, y + 33.1f, region, 1); break;
        case 2: DxDrawImageRotatedAtF(static_cast<float>(x), static_cast<float>(y), 1.3, 0.4 * i, sprite, 1); break;
        case 3: DxDrawImageTiled(x, y, x + 40, y + 30, i, -i, 0.7, 0.2, sprite, 1); break;
        case 4: DxDrawOval(x, y, 13, 9, DxColorMake(i * 3, 90, 200), i % 4 == 0); break;
        case 5: DxDrawLine(x, y, x + 50, y + 31, DxColorMake(250, i * 3, 20), 1 + i % 3); break;
      }
    }
    KitDrawBatchEnd();
    DxDrawSetBlendMode(0, 255);
    DxDrawSetBright(255, 255, 255);
    DxDrawSetFilterMode(0);
    return Pixels(canvas);
  };
  const auto one = frame(1);
  for (int threads : {2, 3, 8}) EXPECT_EQ(frame(threads), one) << threads << " threads";
}

// The default count weighs each flush: a few small draws go on the calling thread, full-screen
// layers at 1920 x 1080 in bands on the workers, and shapes whose rows the queue bounds from their
// corners between them. Flushed back to back, as frames are, every flush gives the one-band bytes.
TEST_F(BatchTest, TheDefaultCountDrawsLightAndHeavyFlushesAsOneBand) {
  const int w = 1920, h = 1080;
  const int canvas = DxImageMakeScreen(w, h);
  const int layer = Pattern(w, h, 7), sprite = Pattern(23, 17, 3);
  auto frame = [&](int threads) {
    KitDrawSetThreadCount(threads);
    DxScreenSetDrawTarget(canvas);
    DxScreenClear();
    std::vector<uint32_t> flushes;
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 3; ++i) {
        DxDrawSetBlendMode(1 + i, 90 + 40 * i);
        DxDrawImage(i - round, round * 2 - i, layer, 1);
        DxDrawBox(i * 300, 17 + i, i * 300 + 641, 900 + i, DxColorMake(i * 80, 40, 200), round % 2);
        DxDrawTriangle(5, 1000, 1900 - i * 7, 40 + round, 960, 1070, DxColorMake(30, i * 70, 90), 1);
        DxDrawOval(900 + i, 500 - round, 400, 333, DxColorMake(i * 60, 200, 10), round % 2, 3);
      }
      KitDrawFlush();
      DxDrawSetBlendMode(0, 255);
      DxDrawImage(round * 3 - 11, 1070, sprite, 1);  // a small queue: the calling thread's alone
      KitDrawFlush();
      flushes.push_back(At(canvas, 960, 540));
    }
    return std::make_pair(Pixels(canvas), flushes);
  };
  const auto one = frame(1);
  EXPECT_TRUE(frame(0) == one);
}

// Text in a batch: each queued mask keeps its own copy of the caller's bytes (read through the
// caller's row stride), so the caller may reuse them at once, and every band count draws the same.
TEST_F(BatchTest, CoverageMasksKeepTheirBytesWhileQueued) {
  const int w = 61, h = 45;
  const int canvas = DxImageMakeScreen(w, h);
  const int ground = Pattern(w, h, 17);
  auto frame = [&](int threads) {
    KitDrawSetThreadCount(threads);
    DxScreenSetDrawTarget(canvas);
    DxDrawImage(0, 0, ground, 0);
    KitDrawBatchBegin();
    std::vector<uint8_t> bytes(20 * 13);
    for (int i = 0; i < 30; ++i) {
      for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>((k * 37 + i * 101) % 256);
      DxDrawSetBlendMode(i % 3 == 0 ? 2 : 1, 120 + 4 * i);
      KitDrawCoverageMask(bytes.data(), 20, 17, 13, (i * 13) % (w - 8) - 4, (i * 7) % (h - 6) - 3,
                          0x102030u * static_cast<uint32_t>(i));
    }
    std::fill(bytes.begin(), bytes.end(), uint8_t{255});
    KitDrawBatchEnd();
    DxDrawSetBlendMode(0, 255);
    return Pixels(canvas);
  };
  const auto one = frame(1);
  EXPECT_EQ(frame(4), one);
}

// A clear, and plain opaque images laid over the whole target, hide what was queued before them;
// the flush skips it. Every case gives the bytes of one band, where nothing is queued or skipped:
// the covers (whole, in the four parts of a wrapped backdrop) and the near misses (a column left
// open, parts overlapping so that their sizes add up to the target, a run broken by a translucent
// draw, a masked, see-through, weighted or tinted "cover").
TEST_F(BatchTest, DrawsHiddenUnderACoverAreSkippedForTheSameBytes) {
  const int w = 64, h = 48;
  const int canvas = DxImageMakeScreen(w, h);
  const int ground = Pattern(w, h, 9), sky = Pattern(w, h, 13), sprite = Pattern(9, 7, 2);
  auto parts = [&](int x, int y) {
    DxDrawImagePart(x, y, 0, 0, w - x, h - y, sky, 0);
    DxDrawImagePart(0, 0, w - x, h - y, x, y, sky, 0);
    DxDrawImagePart(0, y, w - x, 0, x, h - y, sky, 0);
    DxDrawImagePart(x, 0, 0, h - y, w - x, y, sky, 0);
  };
  const std::vector<BatchCase> cases = {
      {"whole", [&] { DxDrawImage(0, 0, sky, 0); }},
      {"wrapped parts", [&] { parts(21, 17); }},
      {"a clear alone", [&] { DxScreenClear(); }},
      {"a column open", [&] { DxDrawImage(-1, 0, sky, 0); }},
      {"parts overlapping",
       [&] {
         DxDrawImagePart(0, 0, 0, 0, w, h / 2 + 1, sky, 0);
         DxDrawImagePart(0, h / 2 - 1, 0, 0, w, h / 2 - 1, sky, 0);
         DxDrawImagePart(0, h - 1, 0, 0, w, 1, sky, 0);
       }},
      {"a translucent draw inside the run",
       [&] {
         DxDrawImagePart(0, 0, 0, 0, w, h / 2, sky, 0);
         DxDrawImage(30, 20, sprite, 1);
         DxDrawImagePart(0, h / 2, 0, 0, w, h - h / 2, sky, 0);
       }},
      {"masked",
       [&] {
         DxMaskScreenEnable(1);
         DxDrawImage(0, 0, sky, 0);
         DxMaskScreenEnable(0);
       }},
      {"see-through", [&] { DxDrawImage(0, 0, sky, 1); }},
      {"weighted",
       [&] {
         DxDrawSetBlendMode(1, 200);
         DxDrawImage(0, 0, sky, 0);
         DxDrawSetBlendMode(0, 255);
       }},
      {"tinted",
       [&] {
         DxDrawSetBright(255, 200, 255);
         DxDrawImage(0, 0, sky, 0);
         DxDrawSetBright(255, 255, 255);
       }},
  };
  ExpectEveryCaseAsOneBand(canvas, ground, cases, [&](const BatchCase& c) {
    DxScreenClear();
    DxDrawSetBlendMode(1, 150);
    DxDrawImage(0, 0, ground, 1);
    DxDrawBox(2, 3, 60, 44, DxColorMake(200, 30, 90), 1);
    DxDrawSetBlendMode(0, 255);
    c.draw();
    DxDrawImage(40, 30, sprite, 1);
  });
}

// A large draw is drawn only where no opaque image queued after it lays over it: a backdrop under
// the chips of a map. The chips are regions of one image, some opaque throughout and some not, drawn
// over a grid with gaps; every case gives the bytes of one band, where nothing is queued or left out:
// a copied, weighted, masked or see-through backdrop, two backdrops, chips that cover or only look
// as if they do (one clear pixel, a weight, a tint, a mask), chips copied with the flag off, and
// draws between backdrop and chips, which the chips hide as well, in parts or whole.
TEST_F(BatchTest, LargeDrawsAreDrawnOnlyWhereLaterOpaqueChipsLeaveThemOpen) {
  const int w = 200, h = 150;
  const int canvas = DxImageMakeScreen(w, h);
  const int sky = Pattern(w, h, 21), under = Pattern(w, h, 8), sprite = Pattern(9, 7, 4);
  // A chip sheet: the left half opaque, the right half opaque but for one clear pixel per chip.
  std::vector<uint32_t> sheet(64 * 16);
  uint32_t seed = 5;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) {
      seed = seed * 1103515245u + 12345u;
      const bool hole = x >= 32 && (x % 16) == 7 && y == 9;
      sheet[static_cast<size_t>(y) * 64 + x] = hole ? 0u : (0xFF000000u | (seed >> 8));
    }
  const int sheetImage = KitImageCreateFromPixels(64, 16, sheet.data());
  int chips[4];
  for (int i = 0; i < 4; ++i) chips[i] = DxImageCreateRegion(i * 16, 0, 16, 16, sheetImage);
  const int wide = DxImageCreateRegion(0, 0, 32, 16, sheetImage);  // the opaque half, its pointer a chip's
  // Chips over most of the canvas: opaque ones, a column left open and a few chips with a hole.
  auto ground = [&](int transFlag) {
    for (int y = -5; y < h; y += 16)
      for (int x = -3; x < w; x += 16) {
        if (x > 90 && x < 110) continue;
        const int pick = (x / 16 + y / 16) % 7 == 0 ? 2 : (x / 16) % 2;
        DxDrawImage(x, y, chips[pick], transFlag);
      }
    DxDrawImage(120, 60, wide, 1);
  };
  const std::vector<BatchCase> cases = {
      {"copied backdrop", [&] { DxDrawImage(0, 0, sky, 0); ground(1); }},
      {"chips copied with the flag off", [&] { DxDrawImage(0, 0, sky, 0); ground(0); }},
      {"weighted backdrop",
       [&] {
         DxDrawSetBlendMode(1, 150);
         DxDrawImage(-7, 3, sky, 1);
         DxDrawSetBlendMode(0, 255);
         ground(1);
       }},
      {"masked backdrop",
       [&] {
         DxMaskScreenEnable(1);
         DxDrawImage(0, 0, sky, 0);
         DxMaskScreenEnable(0);
         ground(1);
       }},
      {"two backdrops and draws between",
       [&] {
         DxDrawImage(5, 0, sky, 0);
         DxDrawImage(40, 30, sprite, 1);
         DxDrawBox(2, 3, 160, 144, DxColorMake(200, 30, 90), 1);
         DxDrawImage(-5, 9, sky, 1);
         ground(1);
       }},
      {"a backdrop after the chips", [&] { ground(1); DxDrawImage(0, 0, sky, 1); }},
      {"chips and a sprite under a second layer of chips",
       [&] {
         DxDrawImage(0, 0, sky, 0);
         ground(1);
         DxDrawImage(60, 50, sprite, 1);
         DxDrawImage(95, 20, sprite, 1);
         ground(1);
       }},
      {"weighted chips",
       [&] {
         DxDrawImage(0, 0, sky, 0);
         DxDrawSetBlendMode(1, 200);
         ground(1);
         DxDrawSetBlendMode(0, 255);
       }},
      {"tinted chips",
       [&] {
         DxDrawImage(0, 0, sky, 0);
         DxDrawSetBright(255, 200, 255);
         ground(1);
         DxDrawSetBright(255, 255, 255);
       }},
      {"masked chips",
       [&] {
         DxDrawImage(0, 0, sky, 0);
         DxMaskScreenEnable(1);
         ground(1);
         DxMaskScreenEnable(0);
       }},
  };
  ExpectEveryCaseAsOneBand(canvas, under, cases, [&](const BatchCase& c) {
    c.draw();
    DxDrawImage(40, 30, sprite, 1);
  });
}

}  // namespace
