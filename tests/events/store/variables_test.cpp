// The variable-call id table of the store: every range, read, write and report; the one-shot map
// override; the save block.
#include <gtest/gtest.h>

#include <climits>

#include "data/save_stream.h"
#include "events/event_world.h"
#include "core/game_random.h"
#include "support/save_bytes.h"

using namespace world;

namespace {

// Fixture that gives each test a freshly reset world with small tables, so that the ids just
// beyond a table's end are easy to name: three variable-database rows, two user-database rows, and
// map 3 with events 0 and 1. The tests count on these sizes, so a change here shifts their
// expected values.
class Variables : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    // A variable-database type 0 with one number and one string column, 3 rows.
    variableDatabase.ResizeTypeCount(1);
    variableDatabase.types[0].itemCodes = {1000, 2000};
    variableDatabase.types[0].rows.assign(3, DbDataRow{{0}, {""}});
    userDatabase.ResizeTypeCount(1);
    userDatabase.types[0].itemCodes = {1000};
    userDatabase.types[0].rows.assign(2, DbDataRow{{0}, {}});
    SetUpMap(3, {{}, {}});
    // -1 is the value where truncating and rounding down part ways: halved, it gives 0 one way and
    // -1 the other. IdTable reads it back in tiles and expects 0.
    gameMap.events[1].x = -1;
    gameMap.events[1].y = 7;
    gameMap.events[1].SetGraphic("hero.png");
  }
  // The sink is a global and would otherwise stay in place for tests outside this fixture.
  void TearDown() override { eventErrorSink = nullptr; }
};

// One id, written and then read through the same id. Reports of the two steps are counted apart,
// since a range may refuse only one of them: 1500001 takes a write in silence, but its read gives
// 0 and one report.
struct IdCase {
  int id;
  int write;           // value written first (INT_MIN: no write)
  int read;            // number read back
  int reportsOnWrite;  // reports of the write
  int reportsOnRead;   // reports of the read
  // Printed when an expectation fails; all rows share one loop, so nothing else would tell which
  // row it was.
  const char* what;
};

TEST_F(Variables, IdTable) {
  // Ids are a base plus packed digits. 1000014 is map event 1, self variable 4; 9100013 is event
  // 1, field 3; 15000007 is common event 0, slot 7; 1100000500 is type 0, row 5, item 0. The rows
  // share one store with no reset between them, so a new row must not reuse a cell whose starting
  // 0 another row expects.
  const std::vector<IdCase> cases = {
      {-5, INT_MIN, -5, 0, 0, "negative literal"},
      {999999, 7, 999999, 0, 0, "largest literal; a write is ignored"},
      {1000000 + 10 * 1 + 4, 12, 12, 0, 0, "map-event self variable of the current map"},
      {1000000 + 10 * 9 + 4, INT_MIN, 0, 0, 0, "self variable of an event never written"},
      {1100000 + 10 * 1 + 5, 13, 13, 0, 0, "this-event range reaching the store decodes as a map event"},
      {1500001, 5, 0, 0, 1, "old common-event self variable: read refused"},
      {1700000, 5, 0, 0, 0, "no meaning below 2,000,000: silent"},
      {2000000 + 5, 44, 44, 0, 0, "normal variable"},
      {2000000 + kNormalCount, 1, 0, 1, 0, "normal variable beyond the table: size report on write"},
      {2100000 + 9, 45, 45, 0, 0, "spare variable 1"},
      {2100000 + 10, 45, 0, 1, 0, "spare variable 1 beyond its table"},
      {2900001, 1, 0, 1, 0, "spare variable 9: one row in its type, index 1 is beyond"},
      {3000001, 5, -1, 0, 1, "string variable read as a number"},
      {4000000, 5, 0, 0, 0, "no meaning"},
      {8000000, INT_MIN, 0, 0, 0, "random 0..0"},
      {9100000 + 10 * 1 + 0, INT_MIN, 0, 0, 0, "map-event X in tiles of -1 half tiles truncates to 0"},
      {9100000 + 10 * 1 + 3, 21, 21, 0, 0, "map-event Y in half tiles"},
      {9100000 + 10 * 1 + 9, INT_MIN, 0, 0, 0, "graphic field read as a number"},
      {9100000 + 10 * 5 + 2, 8, 0, 0, 0, "missing map event"},
      {9180000 + 10 * 6 + 0, 4, -1, 0, 0, "missing follower (the party has five)"},
      {9180000 + 2, 9, 9, 0, 0, "player X in half tiles"},
      {9190000, 3, 0, 0, 0, "this-event information reaching the store: nothing"},
      {15000000 + 100 * 0 + 3, 77, 77, 0, 0, "common-event self number"},
      {15000000 + 100 * 0 + 7, 77, 0, 1, 0, "common-event self string slot written with a number"},
      {15000000 + 100 * 50 + 3, 77, 0, 0, 0, "common event beyond the table: ignored"},
      {1100000000 + 0 * 1000000 + 1 * 100 + 0, 66, 66, 0, 0, "variable-database number cell"},
      {1100000000 + 0 * 1000000 + 5 * 100 + 0, 67, 67, 0, 0, "variable-database row grown on write"},
      {1000000000 + 0 * 1000000 + 1 * 100 + 0, 68, 68, 0, 0, "user-database number cell"},
      {1250000000, 5, 0, 1, 0, "no database: write refused"},
      {1400000000, 5, 0, 1, 0, "beyond the databases"},
  };
  for (const auto& c : cases) {
    reports.clear();
    if (c.write != INT_MIN) gameVariables.SetNumber(c.id, c.write);
    EXPECT_EQ(static_cast<int>(reports.size()), c.reportsOnWrite) << c.what;
    // Without this second clear, the read would be charged with the write's reports.
    reports.clear();
    EXPECT_EQ(gameVariables.GetNumber(c.id), c.read) << c.what;
    EXPECT_EQ(static_cast<int>(reports.size()), c.reportsOnRead) << c.what;
  }
  // The type began with 3 rows; the write to row 5 must grow it to rows 0 to 5, which is 6, and no
  // other row of the table may grow it further.
  EXPECT_EQ(variableDatabase.GetDataCount(0), 6);
}

// Each call raises exactly one report, so reports[n] belongs to the n-th call; a call added in the
// middle shifts every index after it.
TEST_F(Variables, ReportTexts) {
  gameVariables.SetNumber(2000000 + kNormalCount, 1);
  gameVariables.SetNumber(2100000 + 10, 1);
  gameVariables.SetNumber(15000007, 1);
  gameVariables.SetNumber(1250000000, 5);
  gameVariables.SetString(1250000000, nullptr, "x");
  gameVariables.GetNumber(1500000);
  gameVariables.SetString(1500000, nullptr, "x");
  gameVariables.SetString(15000003, nullptr, "x");
  gameVariables.SetNumber(1100000000 + 1, 5);  // item 1 is a string column
  // Fatal on purpose: with fewer reports, the indexing below would run past the vector.
  ASSERT_EQ(reports.size(), 9u);
  // The size asked for is the index plus one: id 2000100 is index 100, which needs 101 entries.
  // Likewise spare index 10 below needs 11.
  EXPECT_EQ(reports[0][1], "エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを101個に増やしてください");
  EXPECT_EQ(reports[0][2], "2000100");
  EXPECT_EQ(reports[1][1], "エラー：以下の変数の保存領域が確保されていません、予備変数1のサイズを11個に増やしてください");
  EXPECT_EQ(reports[2][0], "整数をコモンセルフの文字列域に代入しようとしました");
  EXPECT_EQ(reports[2][2], "15000007");
  EXPECT_EQ(reports[3][0], "格納先 1250000000 代入値 5  変数処理:エラー、代入できません");
  EXPECT_EQ(reports[4][0], "格納先 1250000000 代入値「x」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました");
  EXPECT_EQ(reports[5][0], "読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません");
  EXPECT_EQ(reports[6][0], "格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません");
  EXPECT_EQ(reports[7][0], "文字列をコモンセルフの整数域に代入しようとしました");
  EXPECT_EQ(reports[7][2], "格納先 15000003");
  EXPECT_EQ(reports[8][0], "可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました");
  EXPECT_EQ(reports[8][2], "格納先 1100000001");
}

// Ids that lead to no string (literals, a missing map event) give the "<<ERROR>>" marker, while an
// unwritten string variable gives an empty string. The closing check shows that neither case
// reports.
TEST_F(Variables, Strings) {
  EXPECT_EQ(gameVariables.GetString(5), "<<ERROR>>");
  EXPECT_EQ(gameVariables.GetString(-5), "<<ERROR>>");
  gameVariables.SetString(3000500, nullptr, "five hundred");
  // A write beyond the end grows the table just far enough: index 500 makes 501 entries.
  EXPECT_EQ(gameVariables.stringVariables.size(), 501u);
  EXPECT_EQ(gameVariables.GetString(3000500), "five hundred");
  EXPECT_EQ(gameVariables.GetString(3000600), "");
  gameVariables.SetString(15000000 + 100 * 0 + 9, nullptr, "self");
  EXPECT_EQ(gameVariables.GetString(15000009), "self");
  EXPECT_EQ(gameVariables.GetString(9100000 + 10 * 1 + 9), "hero.png");
  EXPECT_EQ(gameVariables.GetString(9100000 + 10 * 7 + 9), "<<ERROR>>");
  gameVariables.SetString(9100000 + 10 * 1 + 9, nullptr, "other.png");
  EXPECT_EQ(gameMap.events[1].graphicName, "other.png");
  EXPECT_TRUE(runtimeState.characterGraphicsChanged);
  // Type 0, row 1, item 1: the string column of the fixture's type.
  gameVariables.SetString(1100000000 + 100 + 1, nullptr, "cell");
  EXPECT_EQ(gameVariables.GetString(1100000000 + 100 + 1), "cell");
  EXPECT_TRUE(reports.empty());
}

// The lists take neighbours on both sides of each edge: 1600004 and 1600010 are numbers, 1600005
// and 1600009 are not. A true result doesn't promise a place to store: 1250000000 counts as a
// number id, yet IdTable shows its write refused.
TEST_F(Variables, NumberIds) {
  for (int id : {1600005, 1600009, 3000000, 3999999, 15000005, 15012309, 9100009, 9199999, 9900000, 1100000001})
    EXPECT_FALSE(Game_Variables::IsNumberId(id)) << id;
  for (int id : {-1, 5, 1600004, 1600010, 2000000, 9100008, 1100000000, 1250000000, 1400000000})
    EXPECT_TRUE(Game_Variables::IsNumberId(id)) << id;
}

// Map events and the player correct a direction differently: without 8-direction graphics, a
// written 7 turns into 2 for the event but 8 for the player.
TEST_F(Variables, DirectionWrites) {
  gameMap.events[1].eightDirChips = 0;
  gamePlayer.eightDirChips = 0;
  gameVariables.SetNumber(9100000 + 10 * 1 + 6, 7);
  EXPECT_EQ(gameMap.events[1].direction, 2);
  gameVariables.SetNumber(9180000 + 6, 7);
  EXPECT_EQ(gamePlayer.direction, 8);
  gameVariables.SetNumber(9180000 + 6, 12);
  EXPECT_EQ(gamePlayer.direction, 8) << "9 without 8-direction graphics becomes 8";
  gamePlayer.eightDirChips = 1;
  // The same 12 as before, now limited to 9 and kept, because only the graphics flag has changed.
  gameVariables.SetNumber(9180000 + 6, 12);
  EXPECT_EQ(gamePlayer.direction, 9);
}

// The digits after 8,000,000 are the upper limit, inclusive, so 8000001 draws 0 or 1. The loop
// checks the bounds only, not that both values come up.
TEST_F(Variables, RandomRange) {
  for (int i = 0; i < 50; ++i) {
    const int v = gameVariables.GetNumber(8000001);
    EXPECT_TRUE(v == 0 || v == 1);
  }
}

TEST_F(Variables, TheOneShotMapOverrideIsTakenByEveryAccess) {
  gameVariables.mapOverride = 7;
  gameVariables.SetNumber(1000014, 5);
  EXPECT_EQ(gameVariables.mapOverride, -1);
  EXPECT_EQ(gameVariables.GetNumber(1000014), 0) << "the current map (3) holds nothing";
  gameVariables.mapOverride = 7;
  EXPECT_EQ(gameVariables.GetNumber(1000014), 5);
  // None of these ids needs a map, yet each access must still use up the override; one left
  // standing would redirect a later, unrelated self-variable access.
  for (int id : {5, 2000000, 1100000000 + 100, 3000000}) {
    gameVariables.mapOverride = 7;
    gameVariables.GetNumber(id);
    EXPECT_EQ(gameVariables.mapOverride, -1) << id;
    gameVariables.mapOverride = 7;
    gameVariables.GetString(id);
    EXPECT_EQ(gameVariables.mapOverride, -1) << id;
  }
  // The expander's forms read the live store with the override.
  gameVariables.mapOverride = 7;
  EXPECT_EQ(gameVariables.GetNumber(1000014, 0, 0), 5);
  std::string text;
  gameVariables.GetString(text, 3000000, 0, 0);
  EXPECT_EQ(text, "");
}

TEST_F(Variables, SelfVariableWithoutAMapIsDropped) {
  gameMap.mapId = -1;
  gameVariables.SetNumber(1000014, 5);
  EXPECT_EQ(gameVariables.GetNumber(1000014), 0);
  // Checked after the read as well, so neither the dropped write nor the read may leave an entry
  // behind.
  EXPECT_TRUE(gameVariables.selfVariables.empty());
  gameVariables.mapOverride = 2000000000;
  gameVariables.SetNumber(1000014, 5);
  EXPECT_TRUE(gameVariables.selfVariables.empty()) << "a map id beyond any map holds nothing";
}

// ---- save block ----

std::vector<uint8_t> SaveBytes() { return pyrel_test::SavedBytes([] { gameVariables.Save(); }); }

// Takes the bytes by value, so a test can load the same block again. The stream is the global one,
// which lets callers look at its overflow mark afterwards.
bool LoadBytes(std::vector<uint8_t> bytes, int version = 141, bool restoreSeed = true) {
  saveStream.BeginRead(std::move(bytes), static_cast<int16_t>(version), true);
  return gameVariables.Load(restoreSeed);
}

TEST_F(Variables, SaveRoundTripKeepsEveryTableAndTheSeed) {
  GameRandom(2, 12345);
  gameVariables.SetNumber(1000014, 5);
  gameVariables.SetNumber(2000007, -8);
  gameVariables.SetNumber(2100003, 9);
  gameVariables.SetString(3000002, nullptr, std::string(40000, 'x'));  // longer than 32,000 bytes
  gameVariables.SetNumber(15000003, 11);
  gameVariables.SetString(15000006, nullptr, "s");
  const Game_Variables before = gameVariables;
  const auto bytes = SaveBytes();
  // Changes the seed after saving, so that 12345 can only come back from the block.
  GameRandom(2, 1);
  gameVariables = Game_Variables();
  gameVariables.Reset();
  ASSERT_TRUE(LoadBytes(bytes));
  EXPECT_EQ(GameRandom(1, 0), 12345);
  EXPECT_EQ(gameVariables.selfVariables, before.selfVariables);
  EXPECT_EQ(gameVariables.variableArrays, before.variableArrays);
  EXPECT_EQ(gameVariables.stringVariables, before.stringVariables);
  EXPECT_EQ(gameVariables.GetString(3000002).size(), 40000u) << "strings keep their full length";
  EXPECT_EQ(gameVariables.commonSelfNumbers, before.commonSelfNumbers);
  EXPECT_EQ(gameVariables.commonSelfStrings, before.commonSelfStrings);
}

// The block holds 50 entries and the live table 60: entries 0 to 49 take the saved 3, and the tail
// becomes 0 instead of keeping its old 7.
TEST_F(Variables, LoadKeepsALargerTableAndZeroesItsTail) {
  gameVariables.variableArrays[0].assign(50, 3);
  const auto bytes = SaveBytes();
  gameVariables.variableArrays[0].assign(60, 7);
  ASSERT_TRUE(LoadBytes(bytes));
  ASSERT_EQ(gameVariables.variableArrays[0].size(), 60u);
  EXPECT_EQ(gameVariables.variableArrays[0][49], 3);
  EXPECT_EQ(gameVariables.variableArrays[0][59], 0);
}

TEST_F(Variables, LoadChecksEveryCountAgainstTheBytesLeft) {
  const auto good = SaveBytes();
  // Cut anywhere: false, never a crash.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + cut);
    EXPECT_FALSE(LoadBytes(bytes)) << cut;
  }
  // A huge map count right after the seed: refused before anything is allocated.
  std::vector<uint8_t> huge(good);
  // Bytes 0 to 3 are the seed and 4 to 7 the map count, low byte first, which makes this
  // 0x3FFFFFFF, over a billion maps.
  huge[4] = 0xFF, huge[5] = 0xFF, huge[6] = 0xFF, huge[7] = 0x3F;
  EXPECT_FALSE(LoadBytes(huge));
  EXPECT_TRUE(saveStream.overflow);
  // A negative count: false without the overflow mark.
  std::vector<uint8_t> negative(good);
  negative[4] = 0xFF, negative[5] = 0xFF, negative[6] = 0xFF, negative[7] = 0xFF;
  EXPECT_FALSE(LoadBytes(negative));
  // The load before this one raised the mark, so this also shows that it doesn't carry over to a
  // new read.
  EXPECT_FALSE(saveStream.overflow);
}

TEST_F(Variables, OldSavesHaveSixteenBitStringLengths) {
  std::vector<uint8_t> bytes;
  auto i32 = [&](int32_t v) {
    // Low byte first; the cast to unsigned keeps the shift well defined for negative values.
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
  };
  i32(99);  // seed
  i32(0);   // maps
  i32(0);   // arrays
  i32(1);   // one string
  // Length 3 in two bytes, low byte first, counting the closing zero: 'h', 'i', 0 reads back as
  // "hi".
  bytes.push_back(3), bytes.push_back(0), bytes.push_back('h'), bytes.push_back('i'), bytes.push_back(0);
  i32(0);
  i32(0);
  // Version 110 selects the short lengths. The seed stays the first field of the block even when
  // it isn't to be restored.
  ASSERT_TRUE(LoadBytes(bytes, 110, false));
  EXPECT_EQ(gameVariables.GetString(3000000), "hi");
}

}  // namespace
