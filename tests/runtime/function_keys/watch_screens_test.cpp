// The variable listing of F9: its layout in columns and pages with the names of the system database,
// and the screen's page turns and leaving, which leave the game's input alone.
#include "runtime/watch_screens.h"

#include <gtest/gtest.h>

#include <string>

#include "core/globals.h"
#include "core/input.h"
#include "core/runtime_state.h"
#include "data/game_database.h"
#include "events/game_variables.h"
#include "platform/kit_input.h"
#include "platform/kit_screen.h"
#include "platform/kit_system.h"

namespace {

class VariableListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screenWidth = 640;
    screenHeight = 480;
    screenScale = 1;
    uiLanguage = 0;
    systemDatabase = Game_Database();
    systemDatabase.kind = 2;
    systemDatabase.ResizeTypeCount(24);
    systemDatabase.definitions.resize(24);
    for (int type = 0; type < 24; ++type) Rows(type, 0);
    Rows(14, 100);
    Rows(4, 3);
    Rows(6, 2);
    Rows(5, 1);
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
  static void Rows(int type, int count) {
    systemDatabase.types[static_cast<size_t>(type)].rows.resize(static_cast<size_t>(count));
    systemDatabase.definitions[static_cast<size_t>(type)].dataNames.assign(static_cast<size_t>(count), "");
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
