// Golden images of pictures drawn through DrawLayer, compared pixel for pixel with PNG files kept in
// golden/. Run with PYREL_UPDATE_GOLDEN=1 to write the files anew (then look at them).
#include <gtest/gtest.h>

#include <functional>

#include "media/picture_support.h"
#include "support/golden.h"
#include "text/text_link.h"

namespace {

using namespace media_test;

// The canvas and the screen share this size, and grey.png is made just as large, so it covers the
// whole background when shown at (0, 0).
constexpr int kW = 64, kH = 48;

// A 16 x 16 picture that shows orientation: a colour gradient, a white top row, a red top-left
// corner and a half-transparent bottom row.
void WriteSprite(const std::filesystem::path& path) {
  std::vector<uint32_t> px(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Red grows with x and green with y, so a flip, a turn or a wrong cell changes the colours:
      // the pixel at (5, 2) is 0xFF502080. The marks below overwrite in turn, so red wins over
      // white in the top-left corner.
      uint32_t p = 0xFF000000u | (uint32_t(x * 16) << 16) | (uint32_t(y * 16) << 8) | 0x80u;
      if (y == 0) p = 0xFFFFFFFFu;
      if (x < 4 && y < 4) p = 0xFFFF0000u;
      if (y == 15) p = 0x80404000u;
      px[y * 16 + x] = p;
    }
  std::filesystem::create_directories(path.parent_path());
  const int image = KitImageCreateFromPixels(16, 16, px.data());
  DxImageSavePng(image, path.string().c_str(), 1);
  DxHandleDelete(image);
}

class PictureGoldenTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    screenWidth = kW;
    screenHeight = kH;
    WriteSprite(dir.path() / "Data/s.png");
    WritePng("grey.png", 64, 48, 0xFF606060u);
    canvas = DxImageMakeScreen(kW, kH, 0);
  }

  // Shows exactly one picture, as the range runs from n to n, at opacity 255, zoom 100 and colour
  // 0x646464, which is 100 percent in each channel. With window set, splitX and splitY give the
  // width and height in pixels instead of the cell count.
  void Picture(int n, const std::string& name, int x, int y, std::function<void(Game_Picture&)> adjust = {},
               int splitX = 1, int splitY = 1, bool window = false) {
    pictureList.ShowRangeFromText(n, n, name, splitX, splitY, x, y, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false,
                                  window);
    Game_Picture& p = *Find(n);
    // A picture at rest has the counter -1, while a fresh show leaves it at 0. It is set before
    // adjust runs, so that adjust can give a picture a counter of its own, as the erase in
    // mid-fade does.
    p.frameCounter = -1;
    if (adjust) adjust(p);
  }

  void DrawAndCompare(const std::string& name) {
    // Every band count of the compositor draws the same bytes.
    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      KitDrawSetThreadCount(threads);
      DrawAndCompareOnce(name);
    }
    // The count is a global setting, so it must not stay at 8 for the tests that follow.
    KitDrawSetThreadCount(0);
  }

  void DrawAndCompareOnce(const std::string& name) {
    DxScreenSetDrawTarget(canvas);
    // The canvas serves four passes, and blended pictures mix with what is already there, so each
    // pass must start from a cleared canvas.
    DxScreenClear();
    for (int layer : {-2, -1, 0, 1}) pictureList.DrawLayer(layer);
    DxScreenSetDrawTarget(-2);
    pyrel_test::ExpectGolden(canvas, "media/golden/" + name);
  }

  int canvas = -1;
};

// The numbers run from -100000 to 200000, so a picture missed by the four layers changes the
// image. Anchor 1 centres: the sprite at (8, 8) covers 0 to 16 both ways. Anchor 4 is the bottom
// right: at (40, 8) the sprite covers y -8 to 8, so its upper half falls off the canvas.
TEST_F(PictureGoldenTest, AnchorsBlendTypesAndOpacityInLayerOrder) {
  Picture(-100000, "grey.png", 0, 0);
  Picture(-5, "s.png", 8, 8, [](Game_Picture& p) { p.anchor = p.anchorOrigin = 1; });
  Picture(3, "s.png", 40, 8, [](Game_Picture& p) {
    p.anchor = p.anchorOrigin = 4;
    p.blendType = 2;  // subtractive
  });
  Picture(4, "s.png", 40, 8, [](Game_Picture& p) { p.blendType = 3; });  // multiplicative
  Picture(5, "s.png", 0, 28, [](Game_Picture& p) { p.blendType = 9; });  // out of range: as 0
  Picture(6, "s.png", 16, 28, [](Game_Picture& p) { p.opacityTarget = p.opacityOrigin = 96; });
  Picture(200000, "s.png", 32, 28, [](Game_Picture& p) { p.blendType = 4; });
  Picture(7, "s.png", 48, 28, [](Game_Picture& p) { p.blendType = 1; });  // additive
  DrawAndCompare("pictures_anchor_blend");
}

TEST_F(PictureGoldenTest, ColoursEraseFadeCellsAndCut) {
  Picture(1, "grey.png", 0, 0);
  Picture(2, "s.png", 0, 0, [](Game_Picture& p) {
    // The offset for 50 percent: -50 * 255 / 100 is -127.5, truncated to -127.
    for (int& c : p.colorTarget) c = (50 - 100) * 255 / 100;
    for (int& c : p.colorOrigin) c = p.colorTarget[0];
  });
  Picture(3, "s.png", 16, 0, [](Game_Picture& p) {
    p.colorTarget[0] = p.colorOrigin[0] = 127;  // red at 150 %: a light pass
  });
  Picture(4, "s.png", 32, 0, [](Game_Picture& p) {
    p.erasing = true;
    p.frameCounter = 10;
    p.frameTotal = 30;
  });
  Picture(5, "s.png", 0, 20, [](Game_Picture& p) { p.pattern = 4; }, 2, 2);
  Picture(6, "<CUT/X4-12/Y0-6>s.png", 20, 20);
  Picture(7, "s.png", 36, 20, [](Game_Picture& p) { p.pattern = -3; }, 2, 1);  // the last cell
  DrawAndCompare("pictures_colour_cells");
}

TEST_F(PictureGoldenTest, TurnedAndZoomedAtBothDataVersions) {
  for (int version : {229, 230}) {
    // The pictures of the version before must go, and the new version is set before anything is
    // shown. Each version has a golden file of its own.
    pictureList.Reset(true);
    dataVersion = version;
    Picture(1, "grey.png", 0, 0);
    Picture(2, "s.png", 16, 16, [](Game_Picture& p) {
      // Angles are in tenths of a degree, so 300 is 30 degrees and the 900 below is a quarter
      // turn.
      p.angleTarget = p.angleOrigin = 300;
      p.zoomXTarget = p.zoomXOrigin = 150;
    });
    Picture(3, "s.png", 48, 8, [](Game_Picture& p) {
      p.anchor = p.anchorOrigin = 5;
      p.angleTarget = p.angleOrigin = 900;
    });
    Picture(4, "s.png", 8, 40, [](Game_Picture& p) {
      p.freeTransform = true;
      // The corners go top left, top right, bottom left, bottom right, and here make an uneven
      // quadrilateral.
      const double xs[4] = {0, 20, 4, 28}, ys[4] = {30, 32, 46, 44};
      for (int k = 0; k < 4; ++k) {
        p.cornerXTarget[k] = p.cornerXOrigin[k] = xs[k];
        p.cornerYTarget[k] = p.cornerYOrigin[k] = ys[k];
      }
    });
    DrawAndCompare("pictures_turned_" + std::to_string(version));
  }
}

TEST_F(PictureGoldenTest, WindowFramesShapesAndGradients) {
  std::vector<uint32_t> px(12 * 12);
  // Tiles of 4 pixels: the corners and the centre come out light and the four edge tiles blue, so
  // a frame part taken from the wrong tile shows.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) px[y * 12 + x] = (x / 4 + y / 4) % 2 ? 0xFF2040C0u : 0xFFE0E0E0u;
  const int frame = KitImageCreateFromPixels(12, 12, px.data());
  DxImageSavePng(frame, (dir.path() / "Data/frame.png").string().c_str(), 1);
  Picture(1, "frame.png", 1, 1, {}, 30, 20, true);
  Picture(2, "frame.png", 33, 1, [](Game_Picture& p) { p.windowOption = true; }, 30, 21, true);
  Picture(3, "<SQUARE>FRAME", 1, 24, {}, 10, 8, true);
  Picture(4, "<CIRCLE>", 12, 24, {}, 10, 8, true);
  Picture(5, "<TRI-RIGHT>", 23, 24, {}, 10, 8, true);
  Picture(6, "<LINE>", 34, 24, {}, 10, 8, true);
  Picture(7, "<GRADX-900-009>", 1, 34, {}, 30, 6, true);
  Picture(8, "<GRADY-090-999>", 34, 34, {}, 20, 12, true);
  DrawAndCompare("pictures_windows_shapes");
}

// Text at 16 pixels in white, as a game's settings would give it.
struct GoldenTextLink : TextGameLink {
  int DefaultFontSize() override { return 16; }
  int TextColorCount() override { return 1; }
  int TextColorComponent(int, int) override { return 255; }
};

TEST_F(PictureGoldenTest, StringsEffectsFiltersAndCorners) {
  GoldenTextLink link;
  InstallTextGameLink(&link);
  Picture(1, "grey.png", 0, 0);
  pictureList.ShowRangeString(2, 2, "Ab", 2, 2, 1, 255, 0, 0, 150, 150, 0, 0, 150 * 65536 + 100 * 256 + 100, 0, false);
  pictureList.ShowRangeString(3, 3, "Ab", 40, 4, 1, 255, 0, 0, 100, 100, 300, 0, 0x646464, 0, false);
  for (int n : {2, 3}) {
    // Strings do not go through Picture(), so they are put at rest here by hand.
    Find(n)->frameCounter = -1;
    Find(n)->Update();
  }
  Picture(4, "s.png", 0, 30, [](Game_Picture& p) { p.ChangeEffect(0, 200, 0, 0, 10); });  // a red flash
  Picture(5, "s.png", 16, 30, [](Game_Picture& p) { p.ChangeEffect(24, 0, 0, 0, 0); });  // inverted copy
  Picture(6, "s.png", 32, 30, [](Game_Picture& p) {
    p.ChangeEffect(17, 0, 0, 200, 10);  // a blue pulse at its peak
    p.pulseCounter = 5;
  });
  Picture(7, "s.png", 48, 30, [](Game_Picture& p) {
    // A move over 0 frames takes its corners at once; -1000000 and bit 24 of the colour keep the
    // values the picture has.
    p.MoveEx(48, 28, 63, 32, 50, 46, 62, 44, -1000000, -1000000, 15, 0, -1000000, -1000000, -1000000, 0x1000000, 0,
             false);
  });
  DrawAndCompare("pictures_strings_effects");
  // The link lives on this stack frame, so the installed pointer must be dropped before the test
  // returns.
  InstallTextGameLink(nullptr);
}

TEST_F(PictureGoldenTest, ScreenScaleTwo) {
  screenScale = 2;
  Picture(1, "s.png", 2, 2);
  Picture(2, "<GRADX-900-009>", 12, 14, {}, 10, 6, true);
  Picture(3, "s.png", 20, 2, [](Game_Picture& p) { p.angleTarget = p.angleOrigin = 450; });
  DrawAndCompare("pictures_scale2");
}

}  // namespace
