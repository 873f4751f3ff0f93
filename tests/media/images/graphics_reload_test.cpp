// The two rebuilds of every graphic: after a screen-mode change each image is read and cut anew,
// after a lost device the images come back into the handles they had; the window images, the cache,
// the pictures, the transitions' buffers and the map's next frame all take part.
#include "media/images/graphics_reload.h"

#include <gtest/gtest.h>

#include "core/runtime_state.h"
#include "data/game_database.h"
#include "events/store/system_values.h"
#include "media/images/image_cache.h"
#include "media/text_game_link.h"
#include "media/picture_support.h"
#include "platform/fonts/kit_font.h"
#include "platform/system/kit_system.h"
#include "text/font_cache.h"
#include "text/message_window.h"
#include "text/text_link.h"

namespace {

using namespace media_test;

int buffersRebuilt = 0;

class GraphicsReloadTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    // The window images of the system database: the message cursor, the choice frame and cursor.
    systemDatabase = Game_Database();
    systemDatabase.kind = 2;
    systemDatabase.types.resize(11);
    DbTypeContent& windows = systemDatabase.types[10];
    windows.itemCodes = {2000, 1000};
    windows.rows.assign(3, DbDataRow());
    const char* files[] = {"cursor.png", "frame.png", "choice.png"};
    for (int i = 0; i < 3; ++i) {
      windows.rows[static_cast<size_t>(i)].strings = {files[i]};
      windows.rows[static_cast<size_t>(i)].numbers = {1};
    }
    Paint(0xFFFF0000u);
    TextSystemInstall();
    SelectDefaultFont();
    WindowsDestroy();
    WindowsCreate();
    imageCache.Clear();
    ASSERT_TRUE(imageCache.LoadDivided(2, 1, 0, "tiles.png"));
    Show(1, "a.png", 0, 0, 2, 1);
    buffersRebuilt = 0;
    graphicsReloadScreenBuffers = [] { ++buffersRebuilt; };
    runtimeState = RuntimeState();
  }
  void TearDown() override {
    graphicsReloadScreenBuffers = nullptr;
    WindowsDestroy();
    imageCache.Clear();
    systemDatabase = Game_Database();
    runtimeState = RuntimeState();
    // The game's text link and its fonts go with the test: text drawn by later tests must not use them.
    InstallTextGameLink(nullptr);
    fontCache.Clear();
    fontCache = FontCache();
    DxFontSetDefaultName("", 0);
    DxFontSetDefaultSize(16);
    DxFontSetDefaultThickness(5);
    PictureTest::TearDown();
  }
  // Every image file in one colour.
  void Paint(uint32_t colour) {
    for (const char* name : {"cursor.png", "frame.png", "choice.png", "tiles.png", "a.png"})
      WritePng(name, 24, 24, colour);
  }
  // The colour of each kind of graphic as it would be drawn now.
  static std::vector<uint32_t> Colours() {
    return {PixelAt(messageWindow->cursorImage, 0, 0), PixelAt(choiceWindow->frameCells.at(1), 0, 0),
            PixelAt(imageCache.cellLists.at(0).at(1), 0, 0), PixelAt(pictureList.pictures.at(0).cellHandles.at(1), 0, 0)};
  }
};

TEST_F(GraphicsReloadTest, AllGraphicsAreReadAndCutAnew) {
  ASSERT_EQ(Colours(), std::vector<uint32_t>(4, 0xFFFF0000u));
  runtimeState.messageText = "Hello";
  messageWindow->open = true;
  Paint(0xFF00FF00u);
  ReloadAllGraphics();
  EXPECT_EQ(Colours(), std::vector<uint32_t>(4, 0xFF00FF00u));
  EXPECT_EQ(imageCache.cellLists[0].size(), 3u) << "the whole image and its two cells";
  EXPECT_EQ(buffersRebuilt, 1);
  EXPECT_TRUE(runtimeState.graphicsReloadRequest) << "the tileset in the next frame";
  EXPECT_TRUE(runtimeState.eventGraphicsReloadRequest) << "the sprites when next drawn";
  // The message window starts over; its text is still pending, so the next frame opens it again.
  EXPECT_FALSE(messageWindow->open);
  EXPECT_EQ(runtimeState.messageText, "Hello");
}

TEST_F(GraphicsReloadTest, AfterALostDeviceTheHandlesStay) {
  const std::vector<int> cells = imageCache.cellLists[0];
  const int picture = pictureList.pictures[0].imageHandle;
  Paint(0xFF0000FFu);
  RestoreGraphics();
  EXPECT_EQ(imageCache.cellLists[0], cells);
  EXPECT_EQ(pictureList.pictures[0].imageHandle, picture);
  EXPECT_EQ(Colours(), std::vector<uint32_t>(4, 0xFF0000FFu));
  EXPECT_TRUE(runtimeState.graphicsReloadRequest);
}

TEST_F(GraphicsReloadTest, ScreenModeValueReloadsWhenFullScreenIsLeftOrEntered) {
  screenWidth = 320;
  screenHeight = 240;
  KitScreenSetMode(320, 240, 32, 60);
  ASSERT_EQ(KitSystemInit(), 0);
  // value, whether the graphics were reloaded
  const struct {
    int value;
    bool reloaded;
  } steps[] = {{0, false}, {1, false}, {2, true}, {1, true}, {0, false}, {2, true}, {0, true}};
  for (const auto& step : steps) {
    runtimeState.graphicsReloadRequest = false;
    SetScreenMode(gameSystem, step.value);
    EXPECT_EQ(runtimeState.graphicsReloadRequest, step.reloaded) << step.value;
  }
  DxSystemEnd();
}

}  // namespace
