// The variable listing of F9: its layout in columns and pages with the names of the system database,
// and the screen's page turns and leaving, which leave the game's input alone.
#include "runtime/watch_screens.h"

#include <gtest/gtest.h>

#include <string>

#include "core/globals.h"
#include "core/input.h"
#include "core/runtime_state.h"
#include "data/game_database.h"
#include "events/store/game_variables.h"
#include "listing_database.h"
#include "media/pictures/game_picture.h"
#include "media/pictures/game_picture_list.h"
#include "platform/base/kit_clock.h"
#include "platform/system/kit_input.h"
#include "platform/graphics/kit_screen.h"
#include "platform/system/kit_system.h"

namespace {

class VariableListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screenWidth = 640;
    screenHeight = 480;
    screenScale = 1;
    uiLanguage = 0;
    listing_test::ListingDatabase({{14, 100}, {4, 3}, {6, 2}, {5, 1}});
    systemDatabase.definitions[14].dataNames[0] = "Gold";
    systemDatabase.definitions[4].dataNames[1] = "Hero name";
    gameVariables = Game_Variables();
    gameVariables.Reset();
    gameVariables.SetNumber(2000000, 1234);
    gameVariables.SetString(3000001, nullptr, std::string(40, 'a'));
  }
  void TearDown() override {
    systemDatabase = Game_Database();
    gameVariables = Game_Variables();
    testPlay = 0;
    runtimeState = RuntimeState();
  }
};

TEST_F(VariableListingTest, TwoColumnsAPageAt640WithNamesAndValues) {
  const VariableListing listing = VariableListingLayout();
  EXPECT_EQ(listing.total, 106);
  ASSERT_EQ(listing.pageEnds.size(), 2u);
  // A column holds rows 0 to 450; the first starts under the line of the running event.
  int maxY = 0;
  for (const ListingLine& line : listing.lines) {
    if (line.page != 0) continue;
    EXPECT_TRUE(line.x == 0 || line.x == 320) << line.x;
    maxY = std::max(maxY, line.y);
  }
  EXPECT_EQ(maxY, 450);
  EXPECT_EQ(listing.lines[0].text, "■通常変数-----");
  EXPECT_TRUE(listing.lines[0].header);
  EXPECT_EQ(listing.lines[0].y, 10);
  EXPECT_EQ(listing.lines[1].text, "■V0-00: 1234(Gold)");
  EXPECT_EQ(listing.pageEnds[0], 44 + 46);  // first column below the header, second from the top
  // The next page starts at the left edge where the last column left off.
  const ListingLine* first = nullptr;
  for (const ListingLine& line : listing.lines) {
    if (line.page == 1) {
      first = &line;
      break;
    }
  }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->x, 0);
  EXPECT_EQ(first->text, "■V0-90:    0()");
  bool found = false;
  for (const ListingLine& line : listing.lines) found |= line.text == "●S01:" + std::string(32, 'a') + "(Hero name)";
  EXPECT_TRUE(found) << "strings show their first 32 bytes and their names";
}

TEST_F(VariableListingTest, PagesTurnOnClicksAndTheGamesInputStays) {
  testPlay = 1;
  KitScreenSetMode(640, 480, 32, 60);
  ASSERT_EQ(KitSystemInit(), 0);
  inputState = InputState();
  inputState.autoInput.autoConfirm = 1;
  KitInputFrame click;
  click.mouseButtons = 1;
  // Each present moves the script on: a click on page one turns it; held on, it leaves page two after
  // half a second.
  KitTestClockUseManual(1000000);
  KitTestInputStart({KitInputFrame(), click, click});
  const int before = KitTestGetPresentCount();
  VariableListingScreen(true);
  EXPECT_EQ(KitTestGetPresentCount() - before, 2);
  EXPECT_EQ(inputState.autoInput.autoConfirm, 1) << "the one-poll automatic input is still the game's";
  EXPECT_EQ(runtimeState.gameState, 0);
  KitTestInputStop();
  KitTestClockUseReal();
  DxSystemEnd();
}

}  // namespace

namespace {

class PictureWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screenWidth = 640;
    screenHeight = 480;
    screenScale = 1;
    tileSize = 32;
    uiLanguage = 0;
    testPlay = 1;
  }
  void TearDown() override {
    pictureList.Reset(false);
    testPlay = 0;
    runtimeState = RuntimeState();
  }
};

TEST_F(PictureWatchTest, RowsNameThePlacesThatShowedAndMovedIt) {
  Game_Picture p;
  p.number = 5;
  p.sourceName = "Picture/a.png";
  p.shownMapId = 2;
  p.shownMapEventId = 7;
  p.shownCommonEventId = -1;
  p.shownLine = 3;
  p.movedMapId = -1;
  p.movedMapEventId = -1;
  p.movedCommonEventId = 4;
  p.movedLine = -1;
  const std::vector<std::string> rows = PictureWatchRows(p);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[0].find("■ID: 5 / X:"), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find("ファイル:Picture/a.png"), std::string::npos) << rows[0];
  EXPECT_EQ(rows[2], "　最後に[表示]したEv 【 Map2 Ev7 / 3行 】 /  最後に[移動]したEv 【 コモン4】");
  // One delayed command waiting: its frames are shown, not 0.
  p.delayedCommands.push_back({45, 3, 10, 0});
  EXPECT_NE(PictureWatchRows(p)[1].find("(ディレイ:45)"), std::string::npos) << PictureWatchRows(p)[1];
}

// A loaded save may hold any frame counter and total, and a counter past its total carries a zoom or
// a corner beyond its target, past the int range; a zoomed picture's hit box passes it too. The rows
// and the thumbnails show such a picture at the int range's ends, on the side where it lies.
TEST_F(PictureWatchTest, ValuesPastTheIntRangeShowAtItsEnds) {
  struct Case {
    bool freeTransform;
    int counter, total;
    double from, to, hit;
    const char* zooms;
    const char* corners;  // "" for a picture in place
  };
  const Case cases[] = {
      {false, 2147483647, 1, 200, 100, 1e12, "横2147483647％ 縦-2147483648％", ""},
      {false, 2000000000, 3, 2e9, -2e9, -1e12, "横2147483647％ 縦-2147483648％", ""},
      {true, 2147483647, 1, 200, 100, 1e12, "横2147483647％ 縦-2147483648％",
       "左上[2147483647,-2147483648] 右上[2147483647,-2147483648]"},
      {true, 10, 1, -1e300, 0, 0, "横-2147483648％ 縦2147483647％",
       "左上[-2147483648,2147483647] 右上[-2147483648,2147483647]"},
  };
  KitScreenSetMode(640, 480, 32, 60);
  ASSERT_EQ(KitSystemInit(), 0);
  KitTestClockUseManual(1000000);
  pictureList.pictures.resize(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Game_Picture& p = pictureList.pictures[i];
    p.number = static_cast<int>(i) + 1;
    p.freeTransform = c.freeTransform;
    p.frameCounter = c.counter;
    p.frameTotal = c.total;
    // Y runs the other way from X.
    p.zoomXTarget = c.to, p.zoomXOrigin = c.from;
    p.zoomYTarget = -c.to, p.zoomYOrigin = -c.from;
    for (int k = 0; k < 4; ++k) {
      p.cornerXTarget[k] = c.to, p.cornerXOrigin[k] = c.from;
      p.cornerYTarget[k] = -c.to, p.cornerYOrigin[k] = -c.from;
    }
    p.hitX[0] = p.hitY[0] = -c.hit;
    p.hitX[1] = p.hitY[1] = c.hit;
    const std::vector<std::string> rows = PictureWatchRows(p);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[1].find(c.zooms), std::string::npos) << rows[1];
    EXPECT_NE(rows[0].find(c.corners), std::string::npos) << rows[0];
  }
  // The screen draws every row and thumbnail of the page, then Ctrl leaves it.
  KitInputFrame ctrl;
  ctrl.keys = {0x1D};
  KitTestInputStart({KitInputFrame(), ctrl});
  const int before = KitTestGetPresentCount();
  PictureWatchScreen();
  EXPECT_EQ(KitTestGetPresentCount() - before, 1);
  KitTestInputStop();
  KitTestClockUseReal();
  DxSystemEnd();
}

TEST_F(PictureWatchTest, PagesAndTheRememberedPage) {
  KitScreenSetMode(640, 480, 32, 60);
  ASSERT_EQ(KitSystemInit(), 0);
  KitTestClockUseManual(1000000);
  // Twelve pictures: eleven to a page at 640 x 480, so two pages.
  pictureList.pictures.resize(12);
  for (int i = 0; i < 12; ++i) pictureList.pictures[static_cast<size_t>(i)].number = i + 1;
  KitInputFrame enter, ctrl;
  enter.keys = {0x1C};
  ctrl.keys = {0x1D};
  // Confirm pages on; Ctrl leaves and keeps the page.
  KitTestInputStart({KitInputFrame(), enter, ctrl});
  int before = KitTestGetPresentCount();
  PictureWatchScreen();
  EXPECT_EQ(KitTestGetPresentCount() - before, 2);
  EXPECT_EQ(PictureWatchRememberedPage(), 1);
  // The next opening shows that last page; confirm there leaves and the page goes back to 0.
  KitTestInputStart({KitInputFrame(), enter});
  before = KitTestGetPresentCount();
  PictureWatchScreen();
  EXPECT_EQ(KitTestGetPresentCount() - before, 1);
  EXPECT_EQ(PictureWatchRememberedPage(), 0);
  EXPECT_EQ(runtimeState.gameState, 0);
  // Confirm held on after it turned the page acts again after 12 polls: here it leaves the last page.
  KitTestInputStart({KitInputFrame(), enter, enter});
  before = KitTestGetPresentCount();
  PictureWatchScreen();
  EXPECT_EQ(KitTestGetPresentCount() - before, 2);
  EXPECT_EQ(PictureWatchRememberedPage(), 0);
  KitTestInputStop();
  KitTestClockUseReal();
  DxSystemEnd();
}

}  // namespace
