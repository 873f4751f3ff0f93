// The screen mask: its record of fills and images, the positions of mask images (scale, centring,
// the fill marker, the int limits), the replay after a lost device, missing and refused mask images,
// and pictures cut by the mask.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "media/screen/screen_mask.h"
#include "media/picture_support.h"
#include "platform/graphics/kit_screen.h"
#include "support/golden.h"
#include "support/screen_mask_reset.h"

namespace {

using namespace media_test;

constexpr int kW = 96, kH = 72;

// A mask image: white (1, blocks) with a black (0, lets through) disc of `radius` at its centre.
void WriteSpot(const std::filesystem::path& path, int size, int radius) {
  std::vector<uint32_t> px(static_cast<size_t>(size) * size, 0xFFFFFFFFu);
  const int c = size / 2;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if ((x - c) * (x - c) + (y - c) * (y - c) < radius * radius) px[static_cast<size_t>(y * size + x)] = 0xFF000000u;
  std::filesystem::create_directories(path.parent_path());
  const int image = KitImageCreateFromPixels(size, size, px.data());
  DxImageSavePng(image, path.string().c_str(), 1);
  DxHandleDelete(image);
}

class ScreenMaskTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    kit::BackScreenResize(kW, kH);
    screenWidth = kW;
    screenHeight = kH;
    Fresh();
    WritePng("white4.png", 4, 4, 0xFFFFFFFFu);
    WritePng("wide.png", 101, 51, 0xFFFFFFFFu);
    WriteSpot(dir.path() / "Data/spot.png", 48, 20);
  }
  void TearDown() override {
    Fresh();
    screenScale = 1;
    kit::BackScreenResize(640, 480);
    PictureTest::TearDown();
  }
  static void Fresh() { pyrel_test::ResetScreenMasks(); }

  // The pixels that the mask blocks now: a white box drawn through it onto black.
  static std::string Blocked() {
    const int canvas = DxImageMakeScreen(kW, kH, 0);
    DxScreenSetDrawTarget(canvas);
    DxScreenClear();
    DxMaskScreenEnable(1);
    DxDrawBox(0, 0, kW, kH, DxColorMake(255, 255, 255), 1);
    DxMaskScreenEnable(0);
    DxScreenSetDrawTarget(-2);
    std::string out;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) out += (PixelAt(canvas, x, y) & 0xFFFFFFu) == 0 ? '#' : '.';
    DxHandleDelete(canvas);
    return out;
  }
  // The bounding box of the blocked pixels as "x0,y0-x1,y1", "" when none.
  static std::string BlockedBox() {
    const std::string b = Blocked();
    int x0 = kW, y0 = kH, x1 = -1, y1 = -1;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (b[static_cast<size_t>(y * kW + x)] == '#') {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (x1 < 0) return "";
    return std::to_string(x0) + "," + std::to_string(y0) + "-" + std::to_string(x1) + "," + std::to_string(y1);
  }
  static std::vector<std::vector<int>> Record() {
    std::vector<std::vector<int>> out;
    for (const auto& op : screenMask.recordedOps) out.push_back({op.x, op.y, op.mode});
    return out;
  }
};

TEST_F(ScreenMaskTest, NothingExistsUntilAFillOrAnImage) {
  screenMask.SetEnabled(1);
  screenMask.Clear();
  EXPECT_EQ(screenMask.created, 0);
  EXPECT_EQ(DxMaskScreenFill(0), -1) << "no mask screen was created";
  EXPECT_TRUE(screenMask.recordedOps.empty());

  screenMask.Fill(1);
  EXPECT_EQ(screenMask.created, 1);
  EXPECT_EQ(Blocked(), std::string(kW * kH, '#'));
}

TEST_F(ScreenMaskTest, AFillDropsEveryEarlierEntryFromTheRecord) {
  screenMask.Fill(1);
  screenMask.DrawImage(0, 0, 0, 0, "white4.png");
  screenMask.DrawImage(8, 8, 1, 0, "spot.png");
  EXPECT_EQ(Record(), (std::vector<std::vector<int>>{{-9999, -1, 1}, {0, 0, 0}, {8, 8, 1}}));
  EXPECT_EQ(screenMask.recordedNames, (std::vector<std::string>{"", "white4.png", "spot.png"}));
  screenMask.Fill(0);
  EXPECT_EQ(Record(), (std::vector<std::vector<int>>{{-9999, -1, 0}}));
  EXPECT_EQ(screenMask.recordedNames, (std::vector<std::string>{""}));
  EXPECT_EQ(BlockedBox(), "");
}

TEST_F(ScreenMaskTest, ImagePositions) {
  struct Case {
    int scale, x, y, centred;
    const char* name;
    int wantX, wantY;
  };
  const Case cases[] = {
      {1, 10, 20, 0, "white4.png", 10, 20},
      {2, 10, 20, 0, "white4.png", 20, 40},
      {1, -20000, 7, 0, "white4.png", -9998, 7},     // never the fill marker; y is not held
      {1, -9999, -9999, 0, "white4.png", -9998, -9999},
      {1, 100, 100, 1, "wide.png", 50, 75},           // 101 x 51 centred: halves truncated
      {2, INT_MAX, INT_MIN, 0, "white4.png", INT_MAX, INT_MIN},  // held to int, not wrapped
      {2, INT_MIN, INT_MAX, 1, "wide.png", -9998, INT_MAX},
      {1, INT_MIN, 0, 1, "wide.png", -9998, -25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.x) + " " + std::to_string(c.y));
    screenScale = c.scale;
    screenMask.DrawImage(c.x, c.y, 0, c.centred, c.name);
    ASSERT_FALSE(screenMask.recordedOps.empty());
    EXPECT_EQ(screenMask.recordedOps.back().x, c.wantX);
    EXPECT_EQ(screenMask.recordedOps.back().y, c.wantY);
  }
  EXPECT_TRUE(reports.empty());

  // Mode 2 loads the image but neither draws nor records it.
  const size_t recorded = screenMask.recordedOps.size();
  screenMask.Fill(0);
  screenMask.DrawImage(0, 0, 2, 0, "white4.png");
  EXPECT_EQ(Record(), (std::vector<std::vector<int>>{{-9999, -1, 0}}));
  EXPECT_EQ(BlockedBox(), "");
  EXPECT_GT(recorded, 1u);
}

TEST_F(ScreenMaskTest, TheReplayDrawsAtTheRecordedPlaces) {
  screenScale = 2;
  screenMask.Fill(0);
  screenMask.DrawImage(10, 20, 0, 0, "white4.png");
  EXPECT_EQ(BlockedBox(), "20,40-23,43");
  screenMask.DrawImage(-2, -2, 1, 1, "spot.png");  // the spot's white corners over the top left
  const std::string before = Blocked();
  const auto record = Record();
  const auto names = screenMask.recordedNames;

  screenMask.Redraw();
  EXPECT_EQ(Blocked(), before);
  EXPECT_EQ(Record(), record);
  EXPECT_EQ(screenMask.recordedNames, names);
  EXPECT_EQ(screenMask.recording, 1);
}

TEST_F(ScreenMaskTest, ClearReleasesTheImagesAndEmptiesTheMask) {
  screenMask.Fill(1);
  screenMask.DrawImage(0, 0, 0, 0, "white4.png");
  const int handle = screenMask.maskImages.at("white4.png");
  int w = 0, h = 0;
  ASSERT_EQ(DxMaskGetSize(&w, &h, handle), 0);
  screenMask.Clear();
  EXPECT_EQ(DxMaskGetSize(&w, &h, handle), -1) << "the mask handle is deleted, not left alive";
  EXPECT_TRUE(screenMask.maskImages.empty());
  EXPECT_EQ(screenMask.created, 1);
  EXPECT_EQ(Record(), (std::vector<std::vector<int>>{{-9999, -1, 0}}));
  EXPECT_EQ(BlockedBox(), "");
}

// A missing image is reported once until the next clear; a name that could leave the data folder is
// refused with the same report, even when the file it names exists.
TEST_F(ScreenMaskTest, MissingAndRefusedImages) {
  WritePngAt(dir.path() / "outside.png", 8, 8, 0xFFFFFFFFu);
  screenMask.Fill(0);
  for (int i = 0; i < 3; ++i) screenMask.DrawImage(0, 0, 0, 0, "gone.png");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], (Report{"■LoadGraphic error:以下のファイルが見つかりません", "gone.png",
                                "ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"}));
  EXPECT_EQ(screenMask.recordedOps.size(), 4u) << "drawn as nothing, still recorded";
  screenMask.Clear();
  screenMask.DrawImage(0, 0, 0, 0, "gone.png");
  EXPECT_EQ(reports.size(), 2u);

  reports.clear();
  const char* refused[] = {"../outside.png", "/etc/hostname", "C:outside.png", ""};
  for (const char* name : refused) screenMask.DrawImage(0, 0, 0, 0, name);
  EXPECT_EQ(reports.size(), 4u);
  EXPECT_EQ(BlockedBox(), "");
  for (const char* name : refused) EXPECT_EQ(screenMask.maskImages.at(name), -1) << name;
}

class ScreenMaskGolden : public ScreenMaskTest {
 protected:
  // A test pattern of stripes, then picture 1 (masked, a grey box) and picture 2 (unmasked, a small
  // box in the corner) through the picture layers onto the back screen.
  void DrawScene(const std::string& golden) {
    DxScreenSetDrawTarget(-2);
    DxScreenClear();
    for (int x = 0; x < kW; x += 8) DxDrawBox(x, 0, x + 4, kH, DxColorMake(40, 80 + x, 160), 1);
    pictureList.DrawLayer(0);
    // The layer ends with the mask switched off: this box is drawn whole.
    DxDrawBox(0, kH - 4, kW, kH, DxColorMake(255, 200, 0), 1);
    pyrel_test::ExpectGolden(-2, "media/golden/" + golden);
  }
  void ShowPictures() {
    WritePng("grey.png", 80, 56, 0xFFC0C0C0u);
    WritePng("red.png", 16, 16, 0xFFE02020u);
    Show(1, "grey.png", 8, 6);
    Show(2, "red.png", 0, 0);
    pictureList.EffectRange(1, 1, 1001, 0, 0, 0, 0);
  }
};

TEST_F(ScreenMaskGolden, PicturesCutByAFillAndByAnImage) {
  ShowPictures();
  screenMask.Fill(1);  // the masked picture vanishes, the other one stays
  DrawScene("mask_fill");
  screenMask.DrawImage(48, 34, 0, 1, "spot.png");  // a spotlight centred on the screen
  DrawScene("mask_spot");
  screenScale = 2;
  screenMask.Fill(0);
  screenMask.DrawImage(20, 10, 1, 0, "spot.png");  // only its 1s, at twice the place
  DrawScene("mask_spot_scale2");
}

}  // namespace
