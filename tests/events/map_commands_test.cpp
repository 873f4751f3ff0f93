// Map, character and party commands run by a common event on a small map.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/game_random.h"
#include "events/move_routes.h"
#include "map/map_world.h"

using namespace mapworld;

namespace {

using Party = std::array<std::string, 6>;

// Slot 0 is the player and slots 1 to 5 are followers 0 to 4, so follower k sits at index k + 1.
// SetParty uses the same layout, which lets a case compare its before and after lists directly.
Party PartyNow() {
  Party p;
  p[0] = gamePlayer.graphicName;
  for (int k = 0; k < 5; ++k) p[static_cast<size_t>(k + 1)] = gamePlayer.followers[static_cast<size_t>(k)].graphicName;
  return p;
}

void SetParty(const Party& p) {
  gamePlayer.SetGraphic(p[0]);
  for (int k = 0; k < 5; ++k) gamePlayer.followers[static_cast<size_t>(k)].SetGraphic(p[static_cast<size_t>(k + 1)]);
}

// Runs the program as a fresh auto-start common event (the earlier ones are gone).
void RunOnce(Program p) {
  // Entry 0 stays and whatever earlier runs added is dropped; otherwise a second RunOnce in the
  // same test would still have the first program in the list.
  commonEventList.resize(1);
  // The start condition is V99 = 0, so a value left by an earlier run has to be cleared or the new
  // event would not start.
  gameVariables.SetNumber(V + 99, 0);
  RunAsCommon(std::move(p), 1);
}

// Each test starts on an empty 30 x 20 map with one event at (5, 5). Tests that loop over cases
// call SetUp again themselves, so that nothing moved, scrolled or renamed by one case reaches the
// next.
class MapCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh();
    MoveRoutesInstall();
    Load(Blank(30, 20), ChipFlags({0, 0x0F}), {}, {MakeEvent(0, 5, 5, "npc.png")});
  }
  // The sink is a global, and some tests point it at their own recorder; clearing it keeps later
  // tests from reporting into that one.
  void TearDown() override { eventErrorSink = nullptr; }
};

// Reading 8000000 + 50 draws a random number. Seeding with 4242, drawing three times and seeding
// again lets the test know in advance which draws the command will get.
TEST_F(MapCommands, WaitReadsItsValueTwice) {
  GameRandom(2, 4242);
  const int first = gameVariables.GetNumber(8000000 + 50);
  const int second = gameVariables.GetNumber(8000000 + 50);
  const int third = gameVariables.GetNumber(8000000 + 50);
  // With two equal draws the test could not tell which of them the command stored.
  ASSERT_NE(first, second);
  GameRandom(2, 4242);
  Program p;
  p.Op({180, 8000000 + 50});
  RunOnce(p);
  EXPECT_EQ(gameSystem.mainRunner.waitFrames, second - 1) << "the second draw is stored (one frame already counted)";
  // The next draw is the third of the sequence, so the command used up exactly two.
  EXPECT_EQ(gameVariables.GetNumber(8000000 + 50), third);
  Program negative;
  negative.Op({180, V + 3});
  gameVariables.SetNumber(V + 3, -20);
  RunOnce(negative);
  // A wait of -20 frames ends as 0, not as a negative count.
  EXPECT_EQ(gameSystem.mainRunner.waitFrames, 0);
}

// The route turns left, then right. With option 0 only the first step shows after the run
// (direction 4); with option 1 the whole route has already run inside the command, so the last
// step shows (direction 6).
TEST_F(MapCommands, MoveRouteWithTheImmediateRunOfSystemValue50) {
  for (int option : {0, 1}) {
    SetUp();
    gameSystem.playerRouteOption = option;
    EventCommand move;
    move.args = {201, -2};
    MoveRoute r;
    r.routeFlags = 0;
    RouteCommand left, right;
    left.code = 9;
    right.code = 10;
    r.steps = {left, right};
    move.routes = {r};
    Program p;
    p.list.push_back(move);
    RunOnce(p);
    EXPECT_EQ(gamePlayer.direction, option ? 6 : 4) << "system value 50 = " << option;
  }
  Program on;
  on.Op({230});
  RunOnce(on);
  EXPECT_EQ(gameSystem.moveDuringEvents, 1);
  Program off;
  off.Op({231}).Op({202});
  RunOnce(off);
  EXPECT_EQ(gameSystem.moveDuringEvents, 0);
  EXPECT_TRUE(gameSystem.mainRunner.waitAllMoves);
}

TEST_F(MapCommands, PartyOperations) {
  struct Case {
    const char* name;
    Party before;
    std::vector<int> args;       // after the code
    std::vector<std::string> strings;
    Party after;
  };
  const Party abc = {"A", "B", "C", "D", "E", "F"};
  // The low digit of the first argument picks the operation: 0 leave, 1 insert, 2 replace, 3
  // remove by name, 4 a whole-party action chosen by the next digit. Adding 0x100 takes the name
  // from a string variable. Members count from 1 to 6. In the backslash case the bytes 1, 2, 1
  // become one backslash and so does a doubled one; its literal is split because "\x01b" would be
  // read as a single hex escape.
  const Case cases[] = {
      {"insert at 1 moves everyone back and loses the last", abc, {1, 1}, {"N"}, {"N", "A", "B", "C", "D", "E"}},
      {"insert at 6 only replaces 6", abc, {1, 6}, {"N"}, {"A", "B", "C", "D", "E", "N"}},
      {"replace", abc, {2, 3}, {"N"}, {"A", "B", "N", "D", "E", "F"}},
      {"leave", abc, {0, 2}, {}, {"A", "", "C", "D", "E", "F"}},
      {"remove by name", {"A", "X", "C", "X", "", ""}, {3, 0}, {"X"}, {"A", "", "C", "", "", ""}},
      {"compact", {"", "A", "", "B", "", ""}, {4}, {}, {"A", "B", "", "", "", ""}},
      {"clear all", abc, {0x14}, {}, {"", "", "", "", "", ""}},
      {"member 0 refused", abc, {2, 0}, {"N"}, abc},
      {"member 7 refused", abc, {1, 7}, {"N"}, abc},
      {"a name with escaped and doubled backslashes", abc, {2, 1}, {std::string("a\x01\x02\x01") + "b\\\\c"},
       {"a\\b\\c", "B", "C", "D", "E", "F"}},
      {"the name from a string variable", abc, {0x102, 1, S + 2}, {}, {"from.png", "B", "C", "D", "E", "F"}},
      {"a string id read from a variable", abc, {0x102, 1, V + 9}, {}, {"from.png", "B", "C", "D", "E", "F"}},
  };
  for (const Case& c : cases) {
    SetUp();
    // A lambda without captures can use this list only because it is static. Being static it also
    // outlives each round, hence the clear.
    static std::vector<std::string> reports;
    reports.clear();
    eventErrorSink = [](const std::string& a, const std::string& b, const std::string&) { reports.push_back(a + "|" + b); };
    gameVariables.SetString(S + 2, nullptr, "from.png");
    // V9 holds the id of the string variable, so the last case goes from V9 to the id and from
    // there to "from.png".
    gameVariables.SetNumber(V + 9, S + 2);
    SetParty(c.before);
    Program p;
    std::vector<int> args{270};
    args.insert(args.end(), c.args.begin(), c.args.end());
    p.Op(args, c.strings);
    RunOnce(p);
    EXPECT_EQ(PartyNow(), c.after) << c.name;
    // The expected number of reports hangs on the word "refused" in the case's name, so a new
    // refusal case needs that word.
    const bool refused = std::string(c.name).find("refused") != std::string::npos;
    EXPECT_EQ(reports.size(), refused ? 1u : 0u) << c.name;
  }
  SetUp();
  static std::vector<std::string> reports;
  eventErrorSink = [](const std::string& a, const std::string& b, const std::string&) { reports.push_back(a + "|" + b); };
  reports.clear();
  Program refused;
  // Both commands report, which shows that a refused member number does not stop the program.
  refused.Op({270, 2, 0}).Op({270, 2, 7});
  RunOnce(refused);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], "キャラ操作エラー：「0」人目以下の値が指定されました|この指定は「1」人目以上でなければなりません");
  EXPECT_EQ(reports[1], "キャラ操作エラー：「7」人目以上の値が指定されました|この指定は「6」人目以下でなければなりません");
}

TEST_F(MapCommands, PartySettingsSavedGraphicsAndFollowers) {
  SetParty({"A", "B", "", "", "", ""});
  gameSystem.playerShadowNumber = 0x103;
  gamePlayer.PlaceAt(8, 6, false);
  Program p;
  // The order matters: the graphics must be kept before they are cleared, or the saved list would
  // hold six empty names.
  p.Op({270, 0x74})                              // keep the graphics
      .Op({270, 0x14})                           // clear them
      .Op({270, 0x54})                           // all transparent
      .Op({270, 0x34})                           // the followers hold
      .Op({270, 0xA4})                           // speed sync off
      .Op({270, 0x24});                          // gather the followers
  RunOnce(p);
  EXPECT_EQ(gameSystem.savedPartyGraphics, (std::vector<std::string>{"A", "B", "", "", "", ""}));
  EXPECT_EQ(PartyNow(), (Party{"", "", "", "", "", ""}));
  EXPECT_EQ(gamePlayer.followers[4].opacity, 0);
  EXPECT_EQ(gamePlayer.followersHold, 1);
  EXPECT_EQ(gameSystem.followerSpeedSync, 0);
  EXPECT_EQ(gamePlayer.followers[2].x, gamePlayer.x);
  EXPECT_EQ(gamePlayer.followers[2].realY, gamePlayer.realY);
  EXPECT_EQ(gamePlayer.stepHistory, std::vector<int>(100, 0));
  EXPECT_EQ(gamePlayer.followers[0].pageOptions[0], 3) << "the shadow number's low byte";
  EXPECT_EQ(gamePlayer.followers[0].loadedShadow, -1);
  gameSystem.savedPartyGraphics = {"X"};
  Program back;
  // These four words undo the first program's settings: graphics, transparency, hold and speed
  // sync.
  back.Op({270, 0x84}).Op({270, 0x64}).Op({270, 0x44}).Op({270, 0x94});
  RunOnce(back);
  EXPECT_EQ(PartyNow(), (Party{"X", "", "", "", "", ""})) << "a short list empties the rest";
  EXPECT_EQ(gamePlayer.opacity, 255);
  EXPECT_EQ(gamePlayer.followersHold, 0);
  EXPECT_EQ(gameSystem.followerSpeedSync, 1);
}

TEST_F(MapCommands, ShakeAndScroll) {
  Program shake;
  gameVariables.SetNumber(V + 3, 2000000000);
  // The first word shakes the vertical axis and the second the horizontal one. Neither disturbs
  // the other, so one run can check both.
  shake.Op({280, 0x0023, 40}).Op({280, 0x0112, V + 3});
  RunOnce(shake);
  EXPECT_EQ(gameMap.shakeStrengthY, 8);
  EXPECT_EQ(gameMap.shakeSpeedY, 4);
  EXPECT_EQ(gameMap.shakeFramesY, 41);
  EXPECT_EQ(gameMap.shakeStrengthX, 4);
  EXPECT_EQ(gameMap.shakeSpeedX, 2);
  EXPECT_EQ(gameMap.shakeFramesX, 2000000001) << "frames + 1 without overflow";
  Program stop;
  stop.Op({280, 0x200});
  RunOnce(stop);
  EXPECT_EQ(gameMap.shakeFramesX + gameMap.shakeFramesY, 0);

  struct Case {
    const char* name;
    int word, a, b;
    int restX, restY;
  };
  // The rest counts quarter pixels: 5 pixels give 20, and 2 tiles of 32 pixels give 256. It
  // carries no sign, so -1 tile gives 128. The huge case would be 2000000000 * 128, far beyond an
  // int, and stops at 2147483647.
  const Case cases[] = {
      {"tiles", 0x00, 2, -1, 2 * 32 * 4, 32 * 4},
      {"pixels", 0x200, 5, 3, 20, 12},
      {"huge distances clamp", 0x00, V + 3, 0, 2147483647, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    gameVariables.SetNumber(V + 3, 2000000000);
    Program p;
    p.Op({281, c.word, c.a, c.b});
    RunOnce(p);
    EXPECT_EQ(gameMap.scrollRestX, c.restX) << c.name;
    EXPECT_EQ(gameMap.scrollRestY, c.restY) << c.name;
  }
  SetUp();
  Program lock;
  lock.Op({281, 2});
  RunOnce(lock);
  EXPECT_EQ(gameSystem.scrollLocked, 1);
  // RunOnce takes its program by value, so this one still holds the first command and must be
  // emptied before it is reused.
  lock.list.clear();
  lock.Op({281, 3});
  RunOnce(lock);
  EXPECT_EQ(gameSystem.scrollLocked, 0);

  // Back to the player on a map below 20 x 15 tiles: the target is 0 on both axes.
  Load(Blank(12, 10), ChipFlags({0}), {}, {});
  gameMap.scrollX = 400;
  gameMap.scrollY = 100;
  gamePlayer.PlaceAt(10, 8, false);
  Program back;
  back.Op({281, 0x101});
  RunOnce(back);
  // The scroll position and the rest share one unit: from 400 back to 0 leaves 400 to go, in
  // direction 4, left.
  EXPECT_EQ(gameMap.scrollRestX, 400);
  EXPECT_EQ(gameMap.scrollDirX, 4);
  EXPECT_EQ(gameMap.scrollRestY, 100);
  EXPECT_TRUE(gameSystem.mainRunner.waitScroll || gameMap.scrollRestY == 0);
}

}  // namespace
