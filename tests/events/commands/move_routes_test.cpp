// The move-route interpreters on a small map: skipping and retrying blocked moves, repeats, waits,
// frameless settings, the id conversions with their reports, the routes of command 201 prepared in the
// caller's view, and a route of the largest size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "data/save_stream.h"
#include "events/interpreter/event_system.h"
#include "events/commands/move_routes.h"
#include "map/map_world.h"
#include "media/sound/game_sound.h"
#include "support/save_bytes.h"

using namespace mapworld;

namespace {

RouteCommand StepOf(int code, std::vector<int32_t> args = {}) {
  RouteCommand c;
  c.code = code;
  c.args = std::move(args);
  return c;
}

// The flags are the bits the cases below rely on: 1 repeats the route, 2 passes over a blocked
// move and 4 makes the runner of command 201 wait. They add up, so 3 both repeats and skips.
MoveRoute RouteOf(std::vector<RouteCommand> steps, uint8_t flags) {
  MoveRoute r;
  r.moveType = 1;
  r.routeFlags = flags;
  r.steps = std::move(steps);
  return r;
}

class MoveRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh();
    MoveRoutesInstall();
    dataVersion = 350;
  }
  void TearDown() override {
    // The sink is global and one test points it at a lambda of its own, so it is cleared here
    // before the next test runs.
    eventErrorSink = nullptr;
    gameMap = Game_Map();
    gamePlayer = Game_Player();
  }
  // Map events 0..n-1 in a row at tile y 5 from x 5, with the given page routes; a wall below x 5.
  static void Map(std::vector<MoveRoute> routes) {
    std::vector<MapEventDef> defs;
    for (size_t i = 0; i < routes.size(); ++i) {
      // The x grows by 2 per event: with two routes, event 0 stands at x 5 and event 1 at x 7,
      // which leaves a tile between them.
      MapEventDef def = MakeEvent(static_cast<int>(i), 5 + 2 * static_cast<int>(i), 5, "npc.png", 0x03, 1);
      def.pages[0].route = routes[i];
      def.pages[0].route.moveType = 1;
      defs.push_back(def);
    }
    // Chip 0 has no blocking flags and chip 1 has 0x0F, so the tile set below at (5, 6) is a wall
    // under event 0 alone. Event 1 at x 7 has none beneath it.
    Load(Blank(20, 15), ChipFlags({0, 0x0F}), {}, defs);
    SetTile(0, 5, 6, Chip(1));
    gamePlayer.PlaceAt(1, 1, false);
  }
  // Lets a character finish the move it is in.
  static void Settle(Game_Character& c) {
    for (int i = 0; i < 64 && (c.CheckMoving() || c.IsJumping()); ++i) c.Game_Character::Update();
  }
};

TEST_F(MoveRoutes, PageRoutesSkipOrRetryBlockedMoves) {
  struct Case {
    uint8_t flags;
    std::vector<int> indexes;  // routeIndex after each run
  };
  // Both steps push into the wall. With flag 2 the index passes them and then stays at the end, 2.
  // With no flags it never leaves 0. With 3 the third run does nothing but wrap from 2 to 0; had
  // it also taken a step, the index would read 1.
  const Case cases[] = {{2, {1, 2, 2}}, {0, {0, 0, 0}}, {3, {1, 2, 0}}};  // 3 repeats as well
  for (const Case& c : cases) {
    Map({RouteOf({StepOf(0), StepOf(0)}, c.flags)});
    Game_Event& e = gameMap.events[0];
    const int x = e.x, y = e.y;
    std::vector<int> seen;
    for (size_t run = 0; run < c.indexes.size(); ++run) {
      RunPageMoveRoute(e);
      seen.push_back(e.routeIndex);
    }
    EXPECT_EQ(seen, c.indexes) << "flags " << int(c.flags);
    EXPECT_EQ(e.x, x);
    EXPECT_EQ(e.y, y) << "the wall holds";
  }
}

TEST_F(MoveRoutes, CommandRoutesReturnToThePageRouteUnlessTheyRepeat) {
  Map({RouteOf({StepOf(12), StepOf(13)}, 1)});
  Game_Event& e = gameMap.events[0];
  // One run moves the page route off its start, so the later check for index 1 can tell a restored
  // position from a route that was merely reset to 0.
  RunPageMoveRoute(e);
  EXPECT_EQ(e.routeIndex, 1);
  e.StartMoveRoute(RouteOf({StepOf(9), StepOf(10)}, 0));  // face left, then right
  EXPECT_EQ(e.direction, 4) << "a given route runs at once";
  RunCommandMoveRoute(e);
  EXPECT_EQ(e.direction, 6);
  // Two steps need the start and two runs: the start turns left, the first run turns right, and
  // this one finds no step left and puts the page route back.
  RunCommandMoveRoute(e);
  EXPECT_EQ(e.routeRunning, 0);
  EXPECT_EQ(e.routeIndex, 1) << "the page route comes back where it was";
  EXPECT_EQ(e.route.steps.size(), 2u);
  EXPECT_EQ(e.route.steps[0].code, 12);

  e.StartMoveRoute(RouteOf({StepOf(9)}, 1));
  for (int run = 0; run < 10; ++run) RunCommandMoveRoute(e);
  EXPECT_EQ(e.routeRunning, 1) << "a repeating command route never ends by itself";
}

TEST_F(MoveRoutes, SettingsTakeNoFrameAndAWaitHoldsTheSteps) {
  Map({RouteOf({}, 0)});
  Game_Event& e = gameMap.events[0];
  const int y = e.y;
  // The speed setting and the wait are both handled inside StartMoveRoute, while step 3, a move
  // one tile up, is left for the updates below.
  e.StartMoveRoute(RouteOf({StepOf(29, {5}), StepOf(47, {30}), StepOf(3)}, 0));
  EXPECT_EQ(e.moveSpeed, 5) << "set in the same run";
  EXPECT_EQ(e.routeWait, 30);
  int frames = 0;
  // The limit of 100 turns a step that never comes into a failed check instead of an endless loop.
  while (e.y == y && frames < 100) {
    e.Game_Character::Update();
    ++frames;
  }
  EXPECT_EQ(frames, 31) << "thirty ticks of waiting, then the step";
  EXPECT_EQ(e.y, y - 1);
}

TEST_F(MoveRoutes, FramelessSteps) {
  struct Case {
    const char* name;
    RouteCommand step;
    int version;
    bool (*check)(const Game_Character&);
  };
  // The frequency case expects the number itself cut to 16 bits, 2000001 - 30 * 65536 = 33921,
  // whereas the opacity case reads V + 4 as a variable and gets 77. The two pattern cases differ
  // in version: at 306 the pattern follows the stop pattern to 4, at 305 it keeps the 1 it is
  // given below.
  const Case cases[] = {
      {"frequency raw", StepOf(30, {2000001}), 350, [](const Game_Character& c) { return c.moveFrequency == uint16_t(2000001); }},
      {"step animation", StepOf(32), 350, [](const Game_Character& c) { return c.stepAnimation == 1; }},
      {"pass through", StepOf(38), 350, [](const Game_Character& c) { return c.passThrough == 1; }},
      {"opacity clamped", StepOf(45, {900}), 350, [](const Game_Character& c) { return c.opacity == 255; }},
      {"opacity of a variable", StepOf(45, {V + 4}), 350, [](const Game_Character& c) { return c.opacity == 77; }},
      {"two half tiles a step", StepOf(49), 350, [](const Game_Character& c) { return c.stepSize == 2; }},
      {"stop pattern and pattern", StepOf(57), 306, [](const Game_Character& c) { return c.stopPattern == 4 && c.pattern == 4; }},
      {"stop pattern only before 306", StepOf(50), 305, [](const Game_Character& c) { return c.stopPattern == 0 && c.pattern == 1; }},
      {"height", StepOf(58, {-12}), 350, [](const Game_Character& c) { return c.height == -12; }},
      {"sound effect -1: a stop of the sound effects, one frame on", StepOf(46, {-1}), 350,
       [](const Game_Character&) { return gameSound.seDelays == std::vector<int>{1} && gameSound.seTags == std::vector<int>{-1}; }},
      {"graphic from the system database", StepOf(44, {1}), 350,
       [](const Game_Character& c) { return c.graphicName == "Chara/two.png"; }},
  };
  for (const Case& c : cases) {
    Map({RouteOf({}, 0)});
    systemDatabase.ResizeTypeCount(24);
    systemDatabase.types[8].rows.resize(2);
    systemDatabase.types[8].rows[1].strings = {"Chara/two.png"};
    gameVariables.SetNumber(V + 4, 77);
    // A fresh sound state for each case, because the sound effect case compares the whole delay
    // and tag lists with one entry.
    gameSound = Game_Sound();
    soundMode = 3;
    // The version has to be in place before StartMoveRoute, which already runs the step under
    // test.
    dataVersion = c.version;
    Game_Event& e = gameMap.events[0];
    e.pattern = 1;
    e.StartMoveRoute(RouteOf({c.step, StepOf(9)}, 0));
    EXPECT_TRUE(c.check(e)) << c.name;
    EXPECT_EQ(e.direction, 4) << c.name << ": the facing after it ran in the same run";
  }
}

TEST_F(MoveRoutes, IdConversionsAndTheirReports) {
  // Static storage lets the lambda without captures reach the list; the clear drops what an
  // earlier run of the test in the same process left.
  static std::vector<std::string> reports;
  reports.clear();
  eventErrorSink = [](const std::string& a, const std::string&, const std::string&) { reports.push_back(a); };
  Map({RouteOf({StepOf(28, {1100003, 42}), StepOf(28, {V + 6, 1600001})}, 0), RouteOf({}, 0)});
  // One run covers both steps, since assigning a variable takes no frame either.
  RunPageMoveRoute(gameMap.events[0]);
  EXPECT_EQ(gameVariables.GetNumber(1000000 + 3), 42) << "this event's own self variable";
  EXPECT_EQ(Var(6), 0) << "a common self variable reads 0";
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "[動作指定]ではコモンセルフ変数を利用できません。");
  EXPECT_TRUE(gameMap.pageRefreshRequest);

  // A command route of map event 1 converts to its own; the player's refuses.
  gameMap.events[1].StartMoveRoute(RouteOf({StepOf(28, {1100002, 7})}, 0));
  // Self variables lie ten to an event from 1000000: event 1 and number 2 give 1000012, just as
  // event 0 and number 3 gave 1000003 above.
  EXPECT_EQ(gameVariables.GetNumber(1000000 + 10 + 2), 7);
  reports.clear();
  // Starting from 5 shows that the refused id is stored as 0 and that the step is not simply
  // dropped.
  gameVariables.SetNumber(V + 8, 5);
  gamePlayer.StartMoveRoute(RouteOf({StepOf(28, {V + 8, 1100002})}, 0));
  EXPECT_EQ(Var(8), 0);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。");
}

TEST_F(MoveRoutes, CommandRoutesArePreparedInTheCallersView) {
  Map({RouteOf({}, 0)});
  gameVariables.SetNumber(V + 0, 5);
  gameVariables.SetNumber(V + 1, 10);
  gameVariables.SetNumber(V + 5, 2500000);
  Program p;
  EventCommand move;
  move.args = {201, 0};
  // Preparing turns V + 5 and the operand V + 0 into their values but leaves V + 1 an id, because
  // step 55 stores its sum there. The wait between them keeps that sum from running at once.
  move.routes = {RouteOf({StepOf(58, {V + 5}), StepOf(47, {10}), StepOf(55, {V + 1, V + 0})}, 4)};
  p.list.push_back(move);
  p.Op({202});
  RunAsCommon(p, 2);
  Game_Event& e = gameMap.events[0];
  EXPECT_EQ(e.height, 2500000) << "a prepared value is taken as it is, not read as an id again";
  EXPECT_TRUE(e.route.prepared);
  EXPECT_EQ(gameSystem.mainRunner.waitCharacter, 0) << "the route's wait bit makes the runner wait";
  // Changed while the route still waits: if the operand were read at the step, the sum would be
  // 110 and not 10 + 5.
  gameVariables.SetNumber(V + 0, 100);
  // Twelve frames outlast the 10 ticks of waiting, so both the sum and the end of the route fall
  // inside the loop.
  for (int frame = 0; frame < 12; ++frame) e.Game_Character::Update();
  EXPECT_EQ(Var(1), 15) << "the value was taken when the command ran, the sum stored at the step";
  EXPECT_EQ(e.routeRunning, 0);
}

TEST_F(MoveRoutes, ThePreparedMarkSurvivesASave) {
  MoveRoute r = RouteOf({StepOf(58, {2000005})}, 3);
  r.prepared = true;
  std::vector<uint8_t> bytes = pyrel_test::SavedBytes([&] { r.WriteSave(); });
  // 0x80 for the mark and 3 for the flags share one byte; reading takes them apart again, so
  // routeFlags comes back as 3 and not 0x83.
  EXPECT_EQ(bytes[5], 0x83) << "bit 7 of the route flags";
  saveStream.BeginRead(bytes, 141, true);
  MoveRoute back;
  ASSERT_TRUE(back.Read(true));
  saveStream.Release();
  EXPECT_TRUE(back.prepared);
  EXPECT_EQ(back.routeFlags, 3);
}

TEST_F(MoveRoutes, TheLargestRouteEnds) {
  Map({RouteOf({}, 0)});
  Game_Event& e = gameMap.events[0];
  // Step 42 takes no frame, so the whole route runs inside StartMoveRoute. Its end index needs 17
  // bits: a 16-bit index would wrap from 65,535 to 0 and never arrive.
  std::vector<RouteCommand> steps(65536, StepOf(42));
  e.StartMoveRoute(RouteOf(steps, 0));
  EXPECT_EQ(e.routeRunning, 0) << "the end index 65,536 is reached";
  // Saved at its u16 bound while it runs: the index comes back as 65,535.
  e.StartMoveRoute(RouteOf(steps, 1));
  // The end index does not fit the saved field and is held at the field's maximum, which points at
  // the last step again after loading.
  e.routeIndex = 65536;
  std::vector<uint8_t> bytes = pyrel_test::SavedBytes([&] { e.WriteSave(); });
  saveStream.BeginRead(bytes, 141, true);
  Game_Event back;
  ASSERT_TRUE(back.ReadSave(false));
  saveStream.Release();
  EXPECT_EQ(back.routeIndex, 65535);
  EXPECT_EQ(back.route.steps.size(), 65536u);

  // 65,536 turns saved before the last one: the reloaded route takes that turn and then ends.
  e.StartMoveRoute(RouteOf(std::vector<RouteCommand>(65536, StepOf(9)), 0));
  e.routeIndex = 65535;
  std::vector<uint8_t> turns = pyrel_test::SavedBytes([&] { e.WriteSave(); });
  saveStream.BeginRead(turns, 141, true);
  Game_Event reloaded;
  ASSERT_TRUE(reloaded.ReadSave(false));
  saveStream.Release();
  ASSERT_EQ(reloaded.routeIndex, 65535);
  // The saved event already faces left from its first step, so it is turned away to prove that the
  // reloaded route makes the turn itself.
  reloaded.direction = 2;
  RunCommandMoveRoute(reloaded);
  EXPECT_EQ(reloaded.direction, 4);
  EXPECT_EQ(reloaded.routeRunning, 1);
  RunCommandMoveRoute(reloaded);
  EXPECT_EQ(reloaded.routeRunning, 0) << "the end of 65,536 steps is reached after the reload";
}

}  // namespace
