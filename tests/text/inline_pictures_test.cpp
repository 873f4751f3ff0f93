// Icons and inline images without golden images: what is placed, what is reported, the filter mode.
#include <gtest/gtest.h>

#include <string>

#include "media/images/image_cache.h"
#include "media/text_game_link.h"
#include "support/temp_dir.h"
#include "text_harness.h"

namespace {

using InlinePictures = TextTest;

std::string Icon(int n, bool sharp = false) { return Esc(sharp ? kOpIconSecond : kOpIcon, EncodeThreeDigits(n)); }
std::string Image(const std::string& name, bool sharp = false) {
  return Esc(sharp ? kOpImageSecond : kOpImage) + name + "]";
}

TEST_F(InlinePictures, IconsOutsideTheListPlaceNothing) {
  fontCache.iconHandles = {0, DxImageMake(24, 24)};
  fontCache.iconWidths[1] = fontCache.iconHeights[1] = 24;
  struct Case {
    std::string text;
    int penX;
  };
  const Case cases[] = {{Icon(1), 24}, {Icon(2), 0}, {Icon(0), 0}, {Icon(9999), 0},
                        {Esc(kOpIconSize, EncodeThreeDigits(50)) + Icon(1), 12}};
  for (const Case& c : cases) {
    TextObject t;
    Prepare(t, c.text);
    EXPECT_EQ(t.penX, c.penX);
  }
  // An icon costs its three argument bytes as typing units.
  TextObject t;
  Prepare(t, Icon(1));
  EXPECT_EQ(t.skippedBytes, 3);
}

TEST_F(InlinePictures, AMissingImageIsReportedOnceOverTenFrames) {
  TextObject t;
  t.errorMapEvent = 4, t.errorLine = 12;
  Prepare(t, "a" + Image("<DIV/X2/Y2/1>Missing.png") + "b");
  for (int frame = 0; frame < 10; ++frame) {
    t.AdvanceTyping();
    t.Render(true, 0, 1, 1);
  }
  ASSERT_EQ(TextReports().size(), 1u);
  EXPECT_EQ(TextReports()[0][1], "Missing.png");
  EXPECT_NE(TextReports()[0][2].find("4"), std::string::npos);
  EXPECT_EQ(link.cachedLoads, 1);
  // Text behind it stands as if the op were absent.
  TextObject plain;
  Prepare(plain, "ab");
  EXPECT_EQ(t.penX, plain.penX);
  // After the image cache forgets, the name is asked for again.
  ForgetMissingInlineImages();
  t.Render(true, 0, 1, 1);
  EXPECT_EQ(link.cachedLoads, 2);
}

TEST_F(InlinePictures, CutAndSplitGeometry) {
  link.images["p.png"] = DxImageMake(24, 24);
  link.images["grid.png"] = DxImageMake(64, 32);
  struct Case {
    std::string name;
    int width;
    int lineHeight;  // a line holding only the picture is as high as the picture
  };
  const Case cases[] = {
      {"<CUT/X0-32/Y0-32>p.png", 24, 24},      // the cut is limited to the image
      {"<CUT/X20-40/Y4-10>p.png", 4, 6},      // from x 20 only 4 columns remain
      {"<CUT/X30-40/Y0-10>p.png", 0, 0},      // nothing of the image: nothing placed
      {"<DIV/X4/Y2/0>grid.png", 16, 16},
      {"<ANIME/X8/Y1/3>grid.png", 8, 32},
      {"<CUT/X0-8/Y0p.png", 0, 0},            // no "-" after the Y: the name stays, which is missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextObject t;
    Prepare(t, Image(c.name));
    EXPECT_EQ(t.penX, c.width);
    EXPECT_EQ(t.lineHeights.empty() ? 0 : t.lineHeights[0], c.lineHeight);
  }
}

TEST_F(InlinePictures, TheSharpFormPutsTheFilterModeBack) {
  fontCache.iconHandles = {0, DxImageMake(8, 8)};
  fontCache.iconWidths[1] = fontCache.iconHeights[1] = 8;
  defaultFilterMode = 1;
  for (float x : {4.0f, 5000.0f}) {  // on screen and off screen
    for (int nearest : {0, 1}) {
      TextObject t;
      t.originX = x;
      t.nearestFilter = nearest;
      Prepare(t, Icon(1, true));
      DxDrawSetFilterMode(2);
      t.typedPosition = 100;
      t.Render(true, 0, 1, 1);
      EXPECT_EQ(DxDrawGetFilterMode(), nearest == 1 ? 0 : 1) << x;
    }
  }
  defaultFilterMode = 0;
  DxDrawSetFilterMode(0);
}

int BrokenCreate(const char*, int, int, int, int, int, int, int) { return -1; }

TEST_F(InlinePictures, AnUndrawableCharacterIsReportedOncePerPosition) {
  fontCache.createFont = &BrokenCreate;
  fontCache.Clear();
  TextObject t;
  Prepare(t, "ab");
  for (int frame = 0; frame < 5; ++frame) {
    t.typedPosition = 100;
    t.Render(true, 0, 1, 1);
  }
  fontCache.createFont = &DxFontCreate;
  // One report for the failed font of slot 0, then one per character position.
  int characterReports = 0;
  for (const auto& r : TextReports())
    if (r[0].find("font size") != std::string::npos || r[0].find("フォントサイズ") != std::string::npos) ++characterReports;
  EXPECT_EQ(characterReports, 2);
  EXPECT_EQ(t.penX, 0);  // skipped, not advanced
  // The software mode draws without the check.
  softMode = 1;
  TextReports().clear();
  t.Render(true, 0, 1, 1);
  softMode = 0;
}

TEST_F(InlinePictures, TheGameLinkAsksTheCacheOnlyForFilesThatExist) {
  pyrel_test::TempDir game;
  const std::string saved = dataPath;
  dataPath = game.path().string() + "/";
  const int image = DxImageMake(6, 6);
  ASSERT_EQ(DxImageSavePng(image, (game.path() / "there.png").string().c_str()), 0);
  TextSystemInstall();  // the game's link replaces the test's
  imageCache.Clear();
  EXPECT_EQ(TextGame().CachedImage("absent.png"), -1);
  EXPECT_TRUE(TextReports().empty());
  const int handle = TextGame().CachedImage("there.png");
  EXPECT_GT(handle, 0);
  EXPECT_EQ(TextGame().CachedImage("there.png"), handle);
  imageCache.Clear();
  InstallTextGameLink(&link);
  dataPath = saved;
}

}  // namespace
