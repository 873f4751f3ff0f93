// Map, character and party commands run by a common event on a small map.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "core/game_random.h"
#include "data/save_stream.h"
#include "data/tileset.h"
#include "events/commands/map_commands.h"
#include "events/commands/move_routes.h"
#include "map/map_world.h"
#include "support/save_bytes.h"

using namespace mapworld;

namespace {

using Party = std::array<std::string, 6>;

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
  commonEventList.resize(1);
  gameVariables.SetNumber(V + 99, 0);
  RunAsCommon(std::move(p), 1);
}

class MapCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh();
    MoveRoutesInstall();
    Load(Blank(30, 20), ChipFlags({0, 0x0F}), {}, {MakeEvent(0, 5, 5, "npc.png")});
  }
  void TearDown() override {
    eventErrorSink = nullptr;
    gameMap = Game_Map();
    gamePlayer = Game_Player();
  }
};

TEST_F(MapCommands, WaitReadsItsValueTwice) {
  GameRandom(2, 4242);
  const int first = gameVariables.GetNumber(8000000 + 50);
  const int second = gameVariables.GetNumber(8000000 + 50);
  const int third = gameVariables.GetNumber(8000000 + 50);
  ASSERT_NE(first, second);
  GameRandom(2, 4242);
  Program p;
  p.Op({180, 8000000 + 50});
  RunOnce(p);
  EXPECT_EQ(gameSystem.mainRunner.waitFrames, second - 1) << "the second draw is stored (one frame already counted)";
  EXPECT_EQ(gameVariables.GetNumber(8000000 + 50), third);
  Program negative;
  negative.Op({180, V + 3});
  gameVariables.SetNumber(V + 3, -20);
  RunOnce(negative);
  EXPECT_EQ(gameSystem.mainRunner.waitFrames, 0);
}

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
    static std::vector<std::string> reports;
    reports.clear();
    eventErrorSink = [](const std::string& a, const std::string& b, const std::string&) { reports.push_back(a + "|" + b); };
    gameVariables.SetString(S + 2, nullptr, "from.png");
    gameVariables.SetNumber(V + 9, S + 2);
    SetParty(c.before);
    Program p;
    std::vector<int> args{270};
    args.insert(args.end(), c.args.begin(), c.args.end());
    p.Op(args, c.strings);
    RunOnce(p);
    EXPECT_EQ(PartyNow(), c.after) << c.name;
    const bool refused = std::string(c.name).find("refused") != std::string::npos;
    EXPECT_EQ(reports.size(), refused ? 1u : 0u) << c.name;
  }
  SetUp();
  static std::vector<std::string> reports;
  eventErrorSink = [](const std::string& a, const std::string& b, const std::string&) { reports.push_back(a + "|" + b); };
  reports.clear();
  Program refused;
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
  EXPECT_EQ(gameMap.scrollRestX, 400);
  EXPECT_EQ(gameMap.scrollDirX, 4);
  EXPECT_EQ(gameMap.scrollRestY, 100);
  EXPECT_TRUE(gameSystem.mainRunner.waitScroll || gameMap.scrollRestY == 0);
}

TEST_F(MapCommands, MoveLocationTargets) {
  struct Case {
    const char* name;
    std::vector<int> args;  // after the code
    int mapId, x, y;        // the transfer asked for; mapId -9 when none
  };
  const Case cases[] = {
      {"the player in tiles", {-1, 3, 4, 2}, 2, 6, 8},
      {"the player in half tiles on this map", {-1, 3, 4, -1, 1}, 1, 3, 4},
      {"a registered location", {-10001, 1}, 3, 8, 10},
      {"the player as a value keeps this map", {V + 7, 3, 4, 9}, 1, 6, 8},
      {"a value of -1000 or below does nothing", {V + 8, 3, 4, 9}, -9, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    systemDatabase.ResizeTypeCount(24);
    systemDatabase.types[7].itemCodes = {1000, 1001, 1002};
    systemDatabase.types[7].rows.resize(2);
    systemDatabase.types[7].rows[1].numbers = {3, 4, V + 5};
    gameVariables.SetNumber(V + 5, 5);
    gameVariables.SetNumber(V + 7, -2);
    gameVariables.SetNumber(V + 8, -1000);
    gamePlayer.direction = 4;
    Program p;
    std::vector<int> args{130};
    args.insert(args.end(), c.args.begin(), c.args.end());
    p.Op(args);
    RunOnce(p);
    EXPECT_EQ(runtimeState.transferPending, c.mapId != -9) << c.name;
    if (c.mapId == -9) continue;
    EXPECT_EQ(runtimeState.startMapId, c.mapId) << c.name;
    EXPECT_EQ(runtimeState.startX, c.x) << c.name;
    EXPECT_EQ(runtimeState.startY, c.y) << c.name;
    EXPECT_EQ(runtimeState.startDirection, 4) << c.name;
  }
  // A pending transfer holds the command frame after frame.
  SetUp();
  runtimeState.transferPending = true;
  Program p;
  p.Op({130, -1, 1, 1, -1});
  commonEventList.resize(1);
  gameVariables.SetNumber(V + 99, 0);
  RunAsCommon(p, 3);
  EXPECT_EQ(Var(99), 0) << "still waiting";
  runtimeState.transferPending = false;
  for (int frame = 0; frame < 3; ++frame) Frame();
  EXPECT_EQ(runtimeState.startX, 2);
  EXPECT_EQ(Var(99), 1);

  // This event, placed in half tiles.
  SetUp();
  Program self;
  self.Op({130, -2, 7, 9, -1, 0x1});  // option word present: more than five arguments
  RunAsMapEvent(self, 2);
  EXPECT_EQ(gameMap.events[0].x, 7);
  EXPECT_EQ(gameMap.events[0].y, 9);
}

TEST(AutotilePatternTest, EachQuarterGivesEachDigit) {
  enum { UL, U, UR, L, C, R, DL, D, DR };
  struct Case {
    std::vector<int> same;
    int pattern;
  };
  const Case cases[] = {
      {{}, 0},                                            // alone: 0 in every quarter
      {{U, D}, 1111},                                     // vertical neighbours only
      {{L, R}, 2222},                                     // horizontal only
      {{U, D, L, R}, 3333},                               // no corners
      {{UL, U, UR, L, R, DL, D, DR}, 4444},               // enclosed
      {{U, L, UL}, 4120},                                 // top-left corner whole
      {{D, R, DR}, 214},                                  // TL 0, TR 2, BL 1, BR 4
  };
  for (const Case& c : cases) {
    bool marks[9] = {};
    marks[C] = true;
    for (int k : c.same) marks[k] = true;
    EXPECT_EQ(AutotilePattern(marks), c.pattern);
  }
}

TEST_F(MapCommands, ChipSettingsTilesetsAndTiles) {
  TilesetRecord second;
  second.imageNames[0] = "base2.png";
  second.imageNames[31] = "auto31.png";
  second.flags.assign(40, 7);
  second.tags.assign(40, 1);
  gameMap.tilesetList.push_back(second);
  gameMap.tileFlags.assign(40, 0);
  gameMap.loadedTileFlags = gameMap.tileFlags;
  Program p;
  p.Op({240, 9, 0x0F})       // chip 9 is flag index 33
      .Op({241, 5})          // out of range: nothing
      .Op({241, 1});
  runtimeState.graphicsReloadRequest = false;
  RunOnce(p);
  EXPECT_EQ(gameMap.baseImageName, "base2.png");
  EXPECT_EQ(gameMap.autotileImageNames[30], "auto31.png");
  EXPECT_EQ(gameMap.tileFlags, second.flags);
  EXPECT_TRUE(runtimeState.graphicsReloadRequest && runtimeState.eventGraphicsReloadRequest);
  gameMap.tileFlags.assign(40, 0);
  gameMap.loadedTileFlags.assign(40, 5);
  gameSystem.mapDrawMode = 1;  // system value 121: index + 1
  Program q;
  q.Op({240, 9, 0x0F});
  RunOnce(q);
  EXPECT_EQ(gameMap.tileFlags[34], 0x0F);
  Program r;
  r.Op({240, -1000000, 0});
  RunOnce(r);
  EXPECT_EQ(gameMap.tileFlags, gameMap.loadedTileFlags) << "all back to the tileset's";
}

TEST_F(MapCommands, MapChipWriteRepairsAutotiles) {
  auto id = [](int tx, int ty) { return gameMap.mapFile.layers[0][static_cast<size_t>(tx)][static_cast<size_t>(ty)]; };
  gameMap.tileFlags.assign(40, 0);
  // Autotile 3 (flag index 2, chip number 2) over 3 x 2 tiles at (4, 4) on layer 1.
  Program p;
  p.Op({242, 1, 4, 4, 3, 2, 2});
  RunOnce(p);
  EXPECT_EQ(id(4, 4), 300214) << "top-left corner: TL 0, TR 2, BL 1, BR 4";
  EXPECT_EQ(id(5, 4) / 100000, 3);
  EXPECT_EQ(id(5, 5), 304422) << "bottom edge: whole above, open below";
  EXPECT_EQ(id(3, 4), 100000) << "the empty tiles around stay";

  // Width 0 writes nothing but repairs next to the cell; the map edge counts as the same autotile.
  Fresh();
  Load(Blank(6, 6), ChipFlags({0}), {}, {});
  gameMap.tileFlags.assign(40, 0);
  for (int tx = 0; tx < 6; ++tx) gameMap.mapFile.layers[0][static_cast<size_t>(tx)][0] = 404444;
  Program edge;
  edge.Op({242, 1, 2, 1, 0, 1, 3});
  RunOnce(edge);
  EXPECT_EQ(id(2, 1), 100000) << "nothing written";
  EXPECT_EQ(id(2, 0), 400000 + 4400 + 22) << "above it the map edge is the same autotile, below it is not";
  EXPECT_EQ(id(1, 0), 400000 + 4400 + 22);
  EXPECT_EQ(id(0, 0), 404444) << "outside the repaired block";

  // Autotile 1 (flag index 0) is never repaired.
  Program one;
  one.Op({242, 1, 3, 3, 1, 1, 0});
  RunOnce(one);
  EXPECT_EQ(id(3, 3), 104444);
  // The largest autotile number an int holds is repaired like any other.
  gameMap.mapFile.layers[0][4][4] = 2147400000;
  gameMap.mapFile.layers[0][5][4] = 2147483647;
  Program big;
  big.Op({242, 1, 3, 3, 1, 1, 2});
  RunOnce(big);
  EXPECT_EQ(id(4, 4), 2147400000 + 202) << "only its right neighbour is the same autotile";
  // Out of range layers and positions write nothing.
  Program none;
  none.Op({242, 4, 1, 1, 1, 1, 2}).Op({242, 1, 6, 1, 1, 1, 2}).Op({242, 1, -1, 1, 1, 1, 2});
  none.Op({242, INT_MIN, 1, 1, 1, 1, 2}).Op({242, 1, 1, 1, INT_MIN, INT_MIN, 2});
  RunOnce(none);
  EXPECT_EQ(id(1, 1), 100000);
}

// A map can have its size and no cells: before the first map is read (a fresh map over one that had
// cells, whose freed columns the layers' storage still holds) and after a save without tiles until
// the next frame reads the map file again. There 242 writes and repairs nothing, 241 (which gave the
// flags that let 242 through) still changes the tileset, and the list runs on.
TEST_F(MapCommands, MapChipWriteOnAMapWithASizeAndNoCells) {
  struct Case {
    const char* name;
    void (*make)();
  };
  const Case cases[] = {
      {"no map read yet", [] { gameMap = Game_Map(); }},
      {"a save without tiles",
       [] {
         gameSystem.saveWithoutTiles = 1;
         const std::vector<uint8_t> bytes = pyrel_test::SavedBytes([] { gameMap.WriteSave(); });
         saveStream.BeginRead(bytes, kSaveVersion, true);
         ASSERT_TRUE(gameMap.ReadSave(false));
         ASSERT_TRUE(gameMap.tilesMissing);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    MoveRoutesInstall();
    Load(Blank(30, 20), ChipFlags({0, 0x0F}));
    c.make();
    gameMap.tilesetList.assign(1, TilesetRecord());  // the game's tilesets stay over a reset
    gameMap.tilesetList[0].flags.assign(42, 0);
    const int W = gameMap.GetWidth(), H = gameMap.GetHeight();
    ASSERT_GT(W, 6);
    ASSERT_GT(H, 2);
    Program p;
    p.Op({241, 0})                     // the tileset's flags: chip numbers up to 9 pass the checks
        .Op({242, 1, 5, 0, 5, 0, 0})  // width 0: only the repair around (5, 0)
        .Op({242, 2, 0, 0, W, H, 2})  // the whole map in autotile 3, every cell repaired
        .Op({242, 2, 3, 1, 2, 2, 7})  // autotile 8 inside it
        .Op({242, 3, W - 1, H - 1, 9, 9, 9})  // a base chip in the last cell
        .Op({241, 0});
    RunOnce(p);
    EXPECT_EQ(Var(99), 1) << "the list ran to its end";
    EXPECT_EQ(gameMap.GetWidth(), W);
    EXPECT_EQ(gameMap.GetHeight(), H);
    for (const auto& layer : gameMap.mapFile.layers) EXPECT_TRUE(layer.empty());
    EXPECT_EQ(gameMap.tileFlags, gameMap.tilesetList[0].flags);
    EXPECT_EQ(gameMap.GetTileFlagIndex(0, 0, 1), -1) << "still no cell to query";
  }

  // Where a layer has fewer columns than the map is wide, the written cells that exist are written
  // and repaired, and a missing neighbour is not the same autotile (the map's edge is).
  Fresh();
  Load(Blank(6, 4), ChipFlags({0}));
  gameMap.tileFlags.assign(40, 0);
  gameMap.mapFile.layers[0].resize(3);
  Program part;
  part.Op({242, 1, 1, 0, 4, 1, 2});
  RunOnce(part);
  ASSERT_EQ(gameMap.mapFile.layers[0].size(), 3u);
  EXPECT_EQ(gameMap.mapFile.layers[0][1][0], 301402) << "the edge above, the same autotile on the right";
  EXPECT_EQ(gameMap.mapFile.layers[0][2][0], 304120) << "the edge above, the same on the left, a missing column right";
  EXPECT_EQ(gameMap.mapFile.layers[0][0][0], 100000);
}

}  // namespace
