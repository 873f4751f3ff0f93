// Image handles, decoding, regions, screens, copies, soft images and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics_test_support.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/graphics/kit_screen.h"
#include "support/temp_dir.h"

namespace {

std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream f(pyrel_test::TestDataPath("platform/graphics/fixtures/" + name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

using graphics_test::At;

int Load(const std::string& name) {
  const std::vector<uint8_t> bytes = ReadFixture(name);
  return DxImageCreateFromMemory(bytes.data(), static_cast<int>(bytes.size()));
}

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DxImageDeleteAll();
    graphics_test::ResetDrawState();
  }
};

TEST_F(ImageTest, DecodesEveryFormat) {
  struct Row {
    const char* file;
    int width, height, x, y;
    uint32_t want;  // premultiplied
  };
  const Row rows[] = {
      {"alpha.png", 4, 2, 0, 0, 0xFFFF0000u},
      {"alpha.png", 4, 2, 1, 0, 0x80008000u},  // green at alpha 128, premultiplied
      {"alpha.png", 4, 2, 2, 0, 0x00000000u},
      {"alpha.png", 4, 2, 3, 1, 0xC8081018u},
      {"palette.png", 3, 2, 0, 0, 0x00000000u},  // index 0 is transparent through tRNS
      {"palette.png", 3, 2, 1, 0, 0xFFFF8000u},
      {"palette.png", 3, 2, 0, 1, 0xFF0040FFu},
      {"rgb24.bmp", 3, 2, 0, 0, 0xFFFF0000u},
      {"rgb24.bmp", 3, 2, 2, 0, 0xFF0000FFu},
      {"rgb24.bmp", 3, 2, 0, 1, 0xFF0A141Eu},
      {"pal8.bmp", 2, 2, 0, 0, 0xFFC86432u},
      {"pal8.bmp", 2, 2, 1, 0, 0xFF000000u},
      {"rgba.tif", 2, 2, 0, 0, 0xFFFF0000u},
      {"rgba.tif", 2, 2, 1, 0, 0x80000080u},
      {"rgba.tif", 2, 2, 1, 1, 0x00000000u},
  };
  for (const Row& r : rows) {
    const int h = Load(r.file);
    ASSERT_GT(h, 0) << r.file;
    int w = 0, ht = 0;
    ASSERT_EQ(DxImageGetSize(h, &w, &ht), 0);
    EXPECT_EQ(w, r.width) << r.file;
    EXPECT_EQ(ht, r.height) << r.file;
    EXPECT_EQ(At(h, r.x, r.y), r.want) << r.file << " at " << r.x << "," << r.y;
  }
}

TEST_F(ImageTest, GreyJpegDecodesAsOpaqueGrey) {
  const int h = Load("grey.jpg");
  ASSERT_GT(h, 0);
  int w = 0, ht = 0;
  DxImageGetSize(h, &w, &ht);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(ht, 8);
  for (int x = 0; x < 16; ++x) {
    const uint32_t p = At(h, x, 4);
    EXPECT_EQ(p >> 24, 0xFFu);
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    EXPECT_EQ(r, g);
    EXPECT_EQ(g, b);
    EXPECT_NEAR(r, x * 16, 6);  // lossy, but a gradient
  }
}

TEST_F(ImageTest, CorruptOrTruncatedFilesFailCleanly) {
  const int before = DxImageGetCount();
  for (const char* name : {"alpha.png", "palette.png", "grey.jpg", "rgba.tif", "rgb24.bmp", "pal8.bmp"}) {
    const std::vector<uint8_t> good = ReadFixture(name);
    ASSERT_FALSE(good.empty()) << name;
    // Every truncation after the signature, and the middle bytes overwritten.
    for (size_t len = 8; len + 1 < good.size(); len += 3) {
      std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(len));
      const int h = DxImageCreateFromMemory(cut.data(), static_cast<int>(cut.size()));
      if (h > 0) DxHandleDelete(h);  // a decoder may accept a short tail; it must never crash
    }
    std::vector<uint8_t> bad = good;
    for (size_t i = 8; i < bad.size(); i += 2) bad[i] = static_cast<uint8_t>(bad[i] ^ 0x5A);
    const int h = DxImageCreateFromMemory(bad.data(), static_cast<int>(bad.size()));
    if (h > 0) DxHandleDelete(h);
  }
  const uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(DxImageCreateFromMemory(garbage, sizeof garbage), -1);
  EXPECT_EQ(DxImageCreateFromMemory(nullptr, 10), -1);
  const uint8_t pngHeaderOnly[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};
  EXPECT_EQ(DxImageCreateFromMemory(pngHeaderOnly, sizeof pngHeaderOnly), -1);
  EXPECT_EQ(DxImageLoad("/nonexistent/file.png"), -1);
  EXPECT_EQ(DxImageGetCount(), before);
}

TEST_F(ImageTest, HandlesAreNeverReusedAndDeadHandlesFailQuietly) {
  const int a = DxImageMake(4, 4);
  ASSERT_GT(a, 0);
  ASSERT_EQ(DxHandleDelete(a), 0);
  const int b = DxImageMake(4, 4);
  EXPECT_NE(a, b);
  EXPECT_EQ(DxHandleDelete(a), -1);
  int w = 7, h = 7;
  EXPECT_EQ(DxImageGetSize(a, &w, &h), -1);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(DxDrawImage(0, 0, a, 1), -1);
  EXPECT_EQ(DxImageCreateRegion(0, 0, 1, 1, a), -1);
  EXPECT_EQ(DxImageFilter(a, 6), -1);
  EXPECT_EQ(DxScreenSetDrawTarget(a), -1);
  EXPECT_EQ(DxScreenGetDrawTarget(), -2);
}

// Lookups remember recently used handles: a handle used just before its delete (alone or with every
// image) must fail afterwards, and handles that share a remembered slot must each find their own.
TEST_F(ImageTest, HandlesUsedJustBeforeTheirDeleteFailAfterIt) {
  std::vector<int> handles;
  for (int i = 0; i < 300; ++i) {
    const uint32_t px = 0xFF000000u | static_cast<uint32_t>(i);
    handles.push_back(KitImageCreateFromPixels(1, 1, &px));
    ASSERT_GT(handles.back(), 0);
  }
  const int target = DxImageMake(1, 1);
  ASSERT_EQ(DxScreenSetDrawTarget(target), 0);
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(DxDrawImage(0, 0, handles[static_cast<size_t>(i)], 0), 0);
    EXPECT_EQ(At(target, 0, 0) & 0xFFFFFFu, static_cast<uint32_t>(i)) << "image " << i;
  }
  const int gone = handles[7];
  ASSERT_EQ(DxDrawImage(0, 0, gone, 1), 0);
  ASSERT_EQ(DxHandleDelete(gone), 0);
  EXPECT_EQ(DxDrawImage(0, 0, gone, 1), -1);
  int w = 0, h = 0;
  EXPECT_EQ(DxImageGetSize(handles[8], &w, &h), 0);
  ASSERT_EQ(DxImageDeleteAll(), 0);
  for (int handle : handles) EXPECT_EQ(DxImageGetSize(handle, &w, &h), -1) << handle;
}

TEST_F(ImageTest, RegionsAreViewsCountedAndCutToTheirParent) {
  const int parent = DxImageMake(10, 8);
  const int count = DxImageGetCount();
  const int r = DxImageCreateRegion(2, 3, 4, 4, parent);
  ASSERT_GT(r, 0);
  EXPECT_EQ(DxImageGetCount(), count + 1);
  int w, h;
  DxImageGetSize(r, &w, &h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 4);
  // Writing through the region shows in the parent: no copy.
  KitImageSurface(r).pixels[0] = 0xFF123456u;
  EXPECT_EQ(At(parent, 2, 3), 0xFF123456u);
  // A region of a region is relative to it; rectangles are cut to the source.
  const int rr = DxImageCreateRegion(1, 1, 100, 100, r);
  DxImageGetSize(rr, &w, &h);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(DxImageCreateRegion(4, 0, 2, 2, r), -1);  // empty after cutting
  // The region outlives its parent.
  DxHandleDelete(parent);
  EXPECT_EQ(At(r, 0, 0), 0xFF123456u);
  DxHandleDelete(r);
  DxHandleDelete(rr);
}

TEST_F(ImageTest, RecreateKeepsHandleAndRegionsSeeNewPixels) {
  const int h = Load("rgb24.bmp");
  const int cell = DxImageCreateRegion(2, 0, 1, 1, h);
  EXPECT_EQ(At(cell, 0, 0), 0xFF0000FFu);
  const std::vector<uint8_t> png = ReadFixture("palette.png");
  ASSERT_EQ(DxImageRecreateFromMemory(png.data(), static_cast<int>(png.size()), h), 0);
  EXPECT_EQ(At(cell, 0, 0), 0xFF0040FFu);
  const uint8_t junk[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(DxImageRecreateFromMemory(junk, sizeof junk, h), -1);
  EXPECT_EQ(At(cell, 0, 0), 0xFF0040FFu);
}

TEST_F(ImageTest, ScreensCopiesAndSoftImages) {
  const int opaque = DxImageMakeScreen(4, 4, 0);
  const int alpha = DxImageMakeScreen(4, 4, 1);
  EXPECT_EQ(At(opaque, 0, 0), 0xFF000000u);
  EXPECT_EQ(At(alpha, 0, 0), 0x00000000u);
  ASSERT_EQ(DxScreenSetDrawTarget(opaque), 0);
  DxDrawBox(1, 1, 3, 3, DxColorMake(255, 0, 0), 1);
  const int copy = DxImageMake(4, 4);
  ASSERT_EQ(DxScreenCopyToImage(0, 0, 4, 4, copy), 0);
  EXPECT_EQ(At(copy, 1, 1), 0xFFFF0000u);
  EXPECT_EQ(At(copy, 0, 0), 0xFF000000u);
  const int soft = DxSoftImageMake(4, 4);
  ASSERT_EQ(DxSoftImageCaptureScreen(0, 0, 4, 4, soft), 0);
  const int fromSoft = DxImageCreateFromSoftImage(soft);
  EXPECT_EQ(At(fromSoft, 2, 2), 0xFFFF0000u);
  EXPECT_EQ(DxHandleDelete(soft), 0);
  EXPECT_EQ(DxImageCreateFromSoftImage(soft), -1);
  // Deleting every image brings the target back to the back screen.
  DxImageDeleteAll();
  EXPECT_EQ(DxScreenGetDrawTarget(), -2);
  EXPECT_EQ(DxImageGetCount(), 0);
}

// A copy of a rectangle that reaches past the target: only the part inside it is copied, each pixel
// to its place relative to the rectangle's corner, and the rest of the image keeps its pixels; corners
// at the ends of the int range and swapped corners are taken too, and so is a copy of the target onto
// itself.
TEST_F(ImageTest, ScreenCopiesAreClippedToTheTarget) {
  auto paint = [] {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) DxDrawBox(x, y, x + 1, y + 1, DxColorMake(x * 60, y * 60, 7), 1);
  };
  const int screen = DxImageMakeScreen(4, 4, 0);
  ASSERT_EQ(DxScreenSetDrawTarget(screen), 0);
  paint();
  auto source = [&](int x, int y) { return 0xFF000007u | static_cast<uint32_t>(x * 60) << 16 | static_cast<uint32_t>(y * 60) << 8; };
  struct Case {
    int x1, y1, x2, y2;
    int cornerX, cornerY;  // the target pixel that lands at the image's (0, 0)
  };
  const Case cases[] = {
      {-2, -1, 2, 3, -2, -1},
      {2, 3, -2, -1, -2, -1},  // swapped corners
      {3, 2, 9, 9, 3, 2},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
      {-1, 0, INT_MAX, 4, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " " + std::to_string(c.x2) + "," + std::to_string(c.y2));
    const int copy = DxImageMake(4, 4);
    ASSERT_EQ(DxScreenSetDrawTarget(copy), 0);
    DxDrawBox(0, 0, 4, 4, DxColorMake(1, 2, 3), 1);
    ASSERT_EQ(DxScreenSetDrawTarget(screen), 0);
    ASSERT_EQ(DxScreenCopyToImage(c.x1, c.y1, c.x2, c.y2, copy), 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const int64_t sx = int64_t{c.cornerX} + x, sy = int64_t{c.cornerY} + y;
        const bool inside = sx >= 0 && sx < 4 && sy >= 0 && sy < 4;
        EXPECT_EQ(At(copy, x, y), inside ? source(static_cast<int>(sx), static_cast<int>(sy)) : 0xFF010203u) << x << "," << y;
      }
    DxHandleDelete(copy);
  }
  DxImageDeleteAll();

  // The image may be the draw target itself: the copy reads the target as it was before the copy,
  // whichever way the rectangle overlaps its destination, with or without an alpha channel; the pixels
  // the rectangle leaves out keep their own.
  struct Shift {
    int dx, dy;
  };
  const Shift shifts[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -2}, {2, 1}, {-3, 1}};
  for (const int alpha : {0, 1}) {
    for (const Shift& s : shifts) {
      SCOPED_TRACE("alpha " + std::to_string(alpha) + ", from " + std::to_string(s.dx) + "," + std::to_string(s.dy));
      const int self = DxImageMakeScreen(4, 4, alpha);
      ASSERT_EQ(DxScreenSetDrawTarget(self), 0);
      paint();
      ASSERT_EQ(DxScreenCopyToImage(s.dx, s.dy, s.dx + 4, s.dy + 4, self), 0);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          const int sx = s.dx + x, sy = s.dy + y;
          const bool inside = sx >= 0 && sx < 4 && sy >= 0 && sy < 4;
          EXPECT_EQ(At(self, x, y), inside ? source(sx, sy) : source(x, y)) << x << "," << y;
        }
      DxImageDeleteAll();
    }
    // A region of the target's own image shares its pixels too: here it is the target moved one
    // pixel to the right.
    const int whole = DxImageMakeScreen(4, 4, alpha);
    ASSERT_EQ(DxScreenSetDrawTarget(whole), 0);
    paint();
    const int right = DxImageCreateRegion(1, 0, 3, 4, whole);
    ASSERT_EQ(DxScreenCopyToImage(0, 0, 3, 4, right), 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(At(whole, x, y), source(std::max(x - 1, 0), y)) << "alpha " << alpha << " " << x << "," << y;
    DxImageDeleteAll();
  }
}

TEST_F(ImageTest, SavesPngAndJpeg) {
  pyrel_test::TempDir dir;
  const int src = Load("alpha.png");
  const std::string png = (dir.path() / "a.png").string();
  ASSERT_EQ(DxImageSavePng(src, png.c_str(), 6), 0);
  const int back = DxImageLoad(png.c_str());
  ASSERT_GT(back, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(back, x, y), At(src, x, y)) << x << "," << y;
  const int screen = DxImageMakeScreen(8, 8);
  DxScreenSetDrawTarget(screen);
  DxDrawBox(0, 0, 8, 8, DxColorMake(200, 100, 50), 1);
  const std::string jpg = (dir.path() / "a.jpg").string();
  ASSERT_EQ(DxImageSaveJpeg(screen, jpg.c_str(), 95), 0);
  const int j = DxImageLoad(jpg.c_str());
  ASSERT_GT(j, 0);
  const uint32_t p = At(j, 4, 4);
  EXPECT_NEAR(int((p >> 16) & 0xFF), 200, 4);
  EXPECT_NEAR(int((p >> 8) & 0xFF), 100, 4);
  EXPECT_NEAR(int(p & 0xFF), 50, 4);
  EXPECT_EQ(DxImageSavePng(screen, (dir.path() / "no/such/dir.png").string().c_str()), -1);
  DxScreenSetDrawTarget(-2);
}

TEST_F(ImageTest, PixelsFromCallersAndForeignHandles) {
  const uint32_t px[4] = {0xFF0000FFu, 0x80800000u, 0, 0xFFFFFFFFu};
  const int h = KitImageCreateFromPixels(2, 2, px);
  ASSERT_GT(h, 0);
  EXPECT_EQ(At(h, 1, 0), 0x80800000u);
  EXPECT_EQ(KitImageCreateFromPixels(0, 2, px), -1);
  static int deleted = 0;
  KitSetForeignHandleDeleter([](int handle) {
    deleted = handle;
    return 0;
  });
  EXPECT_EQ(DxHandleDelete(0x7A000001), 0);
  EXPECT_EQ(deleted, 0x7A000001);
  KitSetForeignHandleDeleter(nullptr);
  EXPECT_EQ(DxHandleDelete(0x7A000001), -1);
  static int ranged = 0;
  KitRegisterHandleDeleter(0x7B000000, 0x7BFFFFFF, [](int handle) {
    ranged = handle;
    return 0;
  });
  EXPECT_EQ(DxHandleDelete(0x7B000005), 0);
  EXPECT_EQ(ranged, 0x7B000005);
  EXPECT_EQ(DxHandleDelete(0x7C000005), -1);
  KitRegisterHandleDeleter(0x7B000000, 0x7BFFFFFF, nullptr);
  EXPECT_EQ(DxHandleDelete(0x7B000005), -1);
}

}  // namespace
