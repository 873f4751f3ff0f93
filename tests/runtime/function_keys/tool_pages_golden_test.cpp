// Golden images of what the function keys draw over the game: the debug page of F8, the picture
// watch (all pictures, and with Shift only those under the mouse), the variable listing, the reload
// notice of F11 and the screenshot notices. Run with PYREL_UPDATE_GOLDEN=1 to write them anew (then
// look at them). Also F2's text over the same drawn pictures, whose mouse-over test needs them laid out.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/input.h"
#include "core/runtime_state.h"
#include "core/start_settings.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "datawriter/demo_game.h"
#include "events/store/game_system.h"
#include "events/store/game_variables.h"
#include "events/interpreter/parallel_common_event.h"
#include "events/store/system_values.h"
#include "listing_database.h"
#include "map/game_map.h"
#include "media/pictures/game_picture_list.h"
#include "media/images/image_cache.h"
#include "media/text_game_link.h"
#include "platform/base/kit_clock.h"
#include "platform/fonts/font_fixture.h"
#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/system/kit_input.h"
#include "platform/files/kit_os.h"
#include "platform/system/kit_system.h"
#include "runtime/function_keys.h"
#include "runtime/info_overlay.h"
#include "runtime/watch_screens.h"
#include "support/golden.h"
#include "support/temp_dir.h"
#include "text/font_cache.h"

namespace {

void WriteImage(const std::string& path, int w, int h, uint32_t colour) {
  std::vector<uint32_t> px(static_cast<size_t>(w * h), colour);
  // A lighter top row shows which way up the image lies.
  for (int x = 0; x < w; ++x) px[static_cast<size_t>(x)] = 0xFFFFFFFFu;
  const int image = KitImageCreateFromPixels(w, h, px.data());
  ASSERT_EQ(DxImageSavePng(image, path.c_str(), 1), 0);
  DxHandleDelete(image);
}

class ToolPagesGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFixtureFonts();
    before_ = KitCurrentFolderGet();
    screenWidth = 640;
    screenHeight = 480;
    screenScale = 1;
    tileSize = 32;
    uiLanguage = 0;
    testPlay = 1;
    windowMode = 1;
    KitScreenSetMode(640, 480, 32, 60);
    ASSERT_EQ(KitSystemInit(), 0);
    KitTestClockUseManual(1000000);
    // The page counts the kit's images: none are left from earlier tests.
    fontCache.Clear();
    DxImageDeleteAll();
    savedDataPath_ = dataPath;
    gameFolder = dir_.path().string() + "/";
    dataPath = gameFolder + "Data/";
    KitFolderCreate(dataPath);
    // A game loaded by an earlier test leaves its version and databases behind; the text drawing
    // reads them.
    savedVersion_ = dataVersion;
    dataVersion = 350;
    systemDatabase = Game_Database();
    gameBasicInfo = Game_BasicInfo();
    gameSystem = Game_System();
    gameMap = Game_Map();
    currentMapEventId = currentCommonEventId = currentCommandIndex = -1;
    // The kit's default font as at the start (an earlier tool page leaves the error font set).
    DxFontSetDefaultName("", -1);
    DxFontSetDefaultSize(16);
    DxFontSetDefaultThickness(5);
    DxFontSetDefaultType(0);
    TextSystemInstall();
    SelectDefaultFont();
    pictureList.Reset(true);
    imageCache.Clear();
    runtimeState = RuntimeState();
    inputState = InputState();
    gameBasicInfo.settingBytes.assign(40, 1);
    screenShotFlag = 1;
  }
  void TearDown() override {
    KitTestInputStop();
    pictureList.Reset(true);
    imageCache.Clear();
    fontCache.Clear();
    DxSystemEnd();
    KitTestClockUseReal();
    KitCurrentFolderSet(before_);
    dataPath = savedDataPath_;
    dataVersion = savedVersion_;
    gameFolder.clear();
    testPlay = 0;
    runtimeState = RuntimeState();
    inputState = InputState();
    gameBasicInfo = Game_BasicInfo();
    systemDatabase = Game_Database();
    gameVariables = Game_Variables();
    gameMap = Game_Map();
    gameSystem = Game_System();
    systemClockSeconds = nullptr;
  }

  // The game's screen under the page: bands of colour.
  static void Backdrop() {
    DxScreenSetDrawTarget(-2);
    const uint32_t colours[] = {DxColorMake(40, 90, 160), DxColorMake(60, 140, 70), DxColorMake(170, 120, 50),
                                DxColorMake(120, 60, 130)};
    for (int i = 0; i < 4; ++i) DxDrawBox(0, i * 120, 640, (i + 1) * 120, colours[i], 1);
  }

  // Four pictures drawn once over the backdrop: two images, one of them on its way to another place,
  // a free-transform image and a text.
  void ShowPictures() {
    WriteImage(dataPath + "red.png", 64, 48, 0xFFD03030u);
    WriteImage(dataPath + "blue.png", 32, 32, 0xFF3050D0u);
    WriteImage(dataPath + "green.png", 40, 40, 0xFF30B050u);
    Game_PictureList& list = pictureList;
    list.ShowRangeFromText(1, 1, "red.png", 1, 1, 40, 60, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false, false);
    list.ShowRangeFromText(2, 2, "blue.png", 1, 1, 300, 200, 1, 200, 0, 0, 150, 150, 0, 1, 0x646464, 0, false, false);
    list.MoveRange(2, 2, 420, 260, -1000000, -1000000, 15, 30, -1000000, -1000000, -1000000, 0x1000000, 0, false);
    list.ShowRangeFromFile(3, 3, "green.png", 1, 1, 480, 40, 600, 60, 470, 150, 590, 170, 1, 255, 0, 0, 100, 100, 0, 0,
                           0x646464, 0, false);
    list.ShowRangeString(10, 10, "Hello\nworld", 200, 380, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false);
    list.pictures[0].shownMapId = 1;
    list.pictures[0].shownMapEventId = 4;
    list.pictures[0].shownLine = 2;
    list.pictures[1].movedCommonEventId = 7;
    list.pictures[1].movedLine = 12;
    list.Update();  // one frame: the text is laid out and the move takes its first step
    DrawScene();
  }
  static void DrawScene() {
    Backdrop();
    for (int layer : {-2, -1, 0, 1}) pictureList.DrawLayer(layer);
  }

  // The frame the window shows now, as an image for the comparison.
  static int Presented() {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    if (!KitTestGetPresentedFrame(&px, &w, &h)) return -1;
    return KitImageCreateFromPixels(w, h, px.data());
  }
  static void ExpectPresented(const std::string& name) {
    const int image = Presented();
    ASSERT_GT(image, 0);
    pyrel_test::ExpectGolden(image, "runtime/function_keys/golden/" + name);
    DxHandleDelete(image);
  }

  pyrel_test::TempDir dir_;
  std::string before_, savedDataPath_;
  int savedVersion_ = 0;
};

TEST_F(ToolPagesGolden, DebugPageWhileF8IsHeld) {
  ShowPictures();
  ASSERT_TRUE(imageCache.LoadDivided(2, 2, 0, "green.png"));
  gameMap.mapId = 3;
  gameSystem.mainRunner = Game_EventRunner();
  static std::vector<EventCommand> list(3);
  gameSystem.mainRunner.Start(&list, 4, -1);
  gameSystem.mainRunner.pc = 2;
  inputState.fKeyHeld[InputFKeyIndex(8)] = 1;
  InfoOverlayDraw();
  pyrel_test::ExpectGolden(-2, "runtime/function_keys/golden/debug_page");
  gameSystem.mainRunner = Game_EventRunner();
}

// In English the headings are wider than the place where their lists begin in Japanese: each list
// begins after its heading as drawn, on the heading's line.
TEST_F(ToolPagesGolden, DebugPageInEnglishPlacesTheListsAfterTheirHeadings) {
  const int savedLanguage = uiLanguage;
  uiLanguage = 1;
  gameMap.parallelCommonEvents.emplace_back(0);
  ParallelCommonEvent& holder = gameMap.parallelCommonEvents.back();
  holder.commonIndex = 7;
  holder.runners.clear();
  holder.runners.push_back(std::make_unique<Game_EventRunner>());
  holder.runners.back()->pc = 3;
  gameSystem.mainRunner = Game_EventRunner();
  static std::vector<EventCommand> list(3);
  gameSystem.mainRunner.Start(&list, 4, -1);
  inputState.fKeyHeld[InputFKeyIndex(8)] = 1;
  Backdrop();
  InfoOverlayDraw();
  uiLanguage = savedLanguage;
  const kit::Surface screen = kit::BackScreen();
  ASSERT_EQ(screen.width, 640);
  // The heading's red and the list's white (their smoothed edges included), on the heading line of
  // the parallel list, the one whose English heading is wider than 120 pixels.
  int headingRight = -1, listLeft = 640;
  for (int y = 22; y < 34; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint32_t c = screen.pixels[y * screen.stride + x];
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (r >= 160 && g <= r - 50 && b <= r - 50) headingRight = std::max(headingRight, x);
      if (r >= 200 && g >= 200 && b >= 200) listLeft = std::min(listLeft, x);
    }
  ASSERT_GE(headingRight, 120) << "the English heading runs past 120";
  EXPECT_GT(listLeft, headingRight) << "the list begins after it";
  EXPECT_LT(listLeft, 640) << "the list is drawn";
  gameSystem.mainRunner = Game_EventRunner();
}

TEST_F(ToolPagesGolden, PictureWatchAllAndUnderTheMouse) {
  ShowPictures();
  KitInputFrame ctrl;
  ctrl.keys = {0x1D};
  KitTestInputStart({KitInputFrame(), ctrl});
  PictureWatchScreen();
  ExpectPresented("picture_watch");
  // With Shift at the opening: only the pictures under the mouse (the blue one on its way).
  inputState.shiftHeld = 1;
  inputState.mouseX = 300;
  inputState.mouseY = 200;
  DrawScene();
  KitTestInputStart({KitInputFrame(), ctrl});
  PictureWatchScreen();
  ExpectPresented("picture_watch_filtered");
}

TEST_F(ToolPagesGolden, VariableListingInTwoColumns) {
  listing_test::ListingDatabase({{14, 40}, {4, 3}, {6, 4}, {5, 2}});
  systemDatabase.definitions[14].dataNames[0] = "Gold";
  systemDatabase.definitions[14].dataNames[1] = "歩数";
  systemDatabase.definitions[4].dataNames[0] = "Hero name";
  systemDatabase.definitions[6].dataNames[2] = "Party size";
  gameVariables = Game_Variables();
  gameVariables.Reset();
  gameVariables.SetNumber(2000000, 1234);
  gameVariables.SetNumber(2000001, -56);
  gameVariables.SetString(3000000, nullptr, "Aria");
  Backdrop();
  KitInputFrame click;
  click.mouseButtons = 1;
  KitTestInputStart({KitInputFrame(), click});
  VariableListingScreen(true);
  ExpectPresented("variable_listing");
}

TEST_F(ToolPagesGolden, F2CopiesTheChosenRowElseTheTopmostStringUnderTheMouse) {
  clipboardUse = selectedTextToClipboardF2 = 1;
  struct Restore {
    ~Restore() { clipboardUse = selectedTextToClipboardF2 = 0; }
  } restore;
  ShowPictures();
  // Over "Hello\nworld" (10): a second text (11), a faded-out text (12) and an image (13) on top.
  Game_PictureList& list = pictureList;
  list.ShowRangeString(11, 11, "Upper", 200, 380, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false);
  list.ShowRangeString(12, 12, "Faded", 200, 380, 1, 0, 0, 0, 100, 100, 0, 0, 0x646464, 0, false);
  list.ShowRangeFromText(13, 13, "red.png", 1, 1, 190, 370, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false, false);
  list.Update();
  DrawScene();
  auto textAt = [](int x, int y) {
    inputState.mouseX = x;
    inputState.mouseY = y;
    return SelectedText();
  };
  runtimeState.chosenRow = -1;
  EXPECT_EQ(textAt(204, 384), "Upper") << "the topmost visible text; images do not count";
  EXPECT_EQ(textAt(5, 5), "") << "no text under the mouse";
  runtimeState.chosenRow = 2;
  runtimeState.choiceRowTexts[2] = "Go north";
  EXPECT_EQ(textAt(204, 384), "Go north") << "a chosen row comes before the pictures";
}

TEST_F(ToolPagesGolden, ReloadNoticeOfF11) {
  std::string error;
  ASSERT_TRUE(DemoGameWrite(dir_.path().string(), &error)) << error;
  ASSERT_TRUE(KitCurrentFolderSet(dir_.path().string()));
  dataFolder = "Data/";
  gameMap.mapId = 0;
  Backdrop();
  inputState.fKeyPressed[InputFKeyIndex(11)] = 1;
  FunctionKeysHandle();
  ExpectPresented("reload_notice");
}

TEST_F(ToolPagesGolden, ScreenshotNoticesSavedAndFailed) {
  static std::tm fixed;
  fixed = std::tm{};
  fixed.tm_year = 124;
  fixed.tm_mon = 2;
  fixed.tm_mday = 5;
  fixed.tm_hour = 7;
  fixed.tm_min = 8;
  fixed.tm_sec = 9;
  fixed.tm_isdst = -1;
  systemClockSeconds = [] { return static_cast<int64_t>(std::mktime(&fixed)); };
  KitInputFrame click;
  click.mouseButtons = 1;
  for (const char* name : {"screenshot_saved", "screenshot_failed"}) {
    // A folder no one may write into, for the failure.
    if (std::string(name) == "screenshot_failed") gameFolder = "/proc/";
    Backdrop();
    KitTestInputStart({KitInputFrame(), click});
    inputState = InputState();
    inputState.shotKeyPressed = inputState.shotKeyHeld = 1;
    FunctionKeysHandle();
    ExpectPresented(name);
  }
}

}  // namespace
