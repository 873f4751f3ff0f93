/*
 * Expands text codes against the game's global variable store and user database. The fixture
 * copies both globals, fills a few cells with known values and puts the copies back after each
 * test, so other tests see them unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/game_database.h"
#include "events/store/game_variables.h"
#include "fake_text_services.h"
#include "text/special_codes.h"

namespace {

// The main thread's services read the game's own store and databases.
class GameServices : public ::testing::Test {
 protected:
  void SetUp() override {
    savedVariables_ = gameVariables;
    savedUser_ = userDatabase;
    gameVariables = Game_Variables();
    gameVariables.Reset();
    gameVariables.variableArrays[0].assign(10, 0);
    gameVariables.variableArrays[0][1] = 42;
    gameVariables.stringVariables.assign(3, std::string());
    // The string itself holds a code, so a correct result needs the inserted text expanded too:
    // "str\v[1]" becomes "str42".
    gameVariables.stringVariables[1] = "str\\v[1]";
    gameVariables.selfVariables.resize(6);
    gameVariables.selfVariables[5].assign(5, std::vector<int32_t>(10, 0));
    // The indexes match the call below: 5 and 4 are passed as arguments, and 3 stands in \self[3].
    gameVariables.selfVariables[5][4][3] = 11;
    userDatabase = Game_Database();
    userDatabase.kind = 0;
    userDatabase.ResizeTypeCount(2);
    userDatabase.definitions[1].typeName = "Heroes";
    userDatabase.types[0].rows[0].strings[0] = "Ann\\v[1]";
  }
  void TearDown() override {
    gameVariables = savedVariables_;
    userDatabase = savedUser_;
  }

 private:
  Game_Variables savedVariables_;
  Game_Database savedUser_;
};

TEST_F(GameServices, ValuesComeFromTheGame) {
  EXPECT_EQ(ExpandTextCodes("\\v[1]|\\s[1]|\\udb[1]|\\udb[0:0:0]", 4, 0, 5, false, false, nullptr, nullptr, false),
            "42|str42|Heroes|Ann42");  // the string cell brings a second pass, which also expands \s[1]'s code
}

TEST_F(GameServices, SelfVariableReadOnTheGivenMapClearsTheOverride) {
  EXPECT_EQ(ExpandTextCodes("\\self[3]", 4, 0, 5, true, false, nullptr, nullptr, false), "11");
  // The read on map 5 sets the override only for its own duration; -1 means none is left for later
  // reads.
  EXPECT_EQ(gameVariables.mapOverride, -1);
}

}  // namespace
