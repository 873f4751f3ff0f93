#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "core/game_random.h"
#include "map_world.h"
#include "support/reference_event_lookup.h"

using namespace mapworld;

namespace {

class Events : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  // Condition c of page p: variable V + n compared by op with a literal.
  static void Condition(MapEventDef& def, int p, int c, int n, int op, int value) {
    PageCondition& cond = def.pages[static_cast<size_t>(p)].conditions;
    cond.ops[static_cast<size_t>(c)] = static_cast<uint8_t>(1 | op << 4);
    cond.left[static_cast<size_t>(c)] = V + n;
    cond.right[static_cast<size_t>(c)] = value;
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      gameMap.Update();
      gameSystem.mainRunner.Update();
    }
  }
};

TEST_F(Events, TheLastPageThatHoldsIsShown) {
  MapEventDef def = MakeEvent(0, 2, 2, "a.png");
  def.pages.resize(3, def.pages[0]);
  def.pages[1].graphicFile = "b.png";
  def.pages[2].graphicFile = "c.png";
  Condition(def, 1, 0, 1, EQ, 5);  // page 2 needs V1 = 5
  Load(Blank(10, 10), ChipFlags({}), {}, {def});
  Game_Event& e = gameMap.events[0];
  EXPECT_EQ(e.pageIndex, 2);
  EXPECT_EQ(e.graphicName, "c.png");
  Condition(gameMap.events[0].definition, 2, 0, 2, EQ, 1);  // page 3 now needs V2 = 1
  e.RefreshPage(false);
  EXPECT_EQ(e.pageIndex, 0);
  gameVariables.SetNumber(V + 1, 5);
  gameMap.pageRefreshRequest = true;
  gameMap.Update();
  EXPECT_EQ(e.pageIndex, 1);
  EXPECT_EQ(e.graphicName, "b.png");
  // A look-only refresh applies the look but keeps the commands and trigger in effect.
  gameVariables.SetNumber(V + 2, 1);
  e.RefreshPage(true);
  EXPECT_EQ(e.appliedPage, 2);
  EXPECT_EQ(e.pageIndex, 1);
}

TEST_F(Events, DirectionOnRefreshByEditorVersion) {
  MapEventDef def = MakeEvent(0, 2, 2, "a.png");
  def.pages.resize(2, def.pages[0]);
  Condition(def, 1, 0, 1, EQ, 1);
  for (int version : {316, 317}) {
    dataVersion = version;
    gameVariables.SetNumber(V + 1, 0);
    Load(Blank(10, 10), ChipFlags({}), {}, {def});
    Game_Event& e = gameMap.events[0];
    e.direction = 4;  // turned by a command
    gameVariables.SetNumber(V + 1, 1);
    e.RefreshPage(false);
    EXPECT_EQ(e.direction, version == 316 ? 4 : 2) << version;
  }
}

TEST_F(Events, TriggersAndStarts) {
  Program auto_;
  auto_.Set(V + 3, ADD, 1, PLUS, 0);
  Load(Blank(10, 10), ChipFlags({}), {},
       {MakeEvent(0, 1, 1, "", 0x03, 0, 1, auto_.list), MakeEvent(1, 3, 3, "", 0x03, 0, 2, auto_.list),
        MakeEvent(2, 5, 5, "npc.png", 0x03, 0, 4, auto_.list), MakeEvent(3, 7, 7, "", 0x0B, 0, 4, auto_.list)});
  EXPECT_TRUE(gameMap.events[0].startRequest) << "auto-start requests at once";
  ASSERT_EQ(gameMap.events[1].pageRunners.size(), 1u) << "a parallel page gets its runner";
  gameMap.events[0].startRequest = 0;
  for (int i = 0; i < 3; ++i) gameMap.Update();
  EXPECT_TRUE(gameMap.events[0].startRequest) << "an auto-start page requests again every frame";
  EXPECT_EQ(Var(3), 3) << "the parallel page ran once a frame";
  // Event touch: a solid event walking into the player.
  gamePlayer.PlaceAt(10, 11, true);
  Game_Event& toucher = gameMap.events[2];
  toucher.StepDownWithTouch(true);
  EXPECT_TRUE(toucher.startRequest);
  EXPECT_EQ(toucher.y, 10) << "the player blocks the step";
  gamePlayer.PlaceAt(10, 12, true);
  toucher.startRequest = 0;
  toucher.StepDownWithTouch(true);
  EXPECT_FALSE(toucher.startRequest) << "a free step touches nothing";
  EXPECT_EQ(toucher.y, 11);
  // A pass-through event with event touch starts when the player is within its reach after its update.
  Game_Event& mat = gameMap.events[3];
  gamePlayer.PlaceAt(17, 14, true);
  gameMap.Update();
  EXPECT_FALSE(mat.startRequest) << "three half tiles away";
  gamePlayer.PlaceAt(15, 14, true);
  gameMap.Update();
  EXPECT_TRUE(mat.startRequest) << "beside it";
}

TEST_F(Events, EraseFades) {
  Load(Blank(10, 10), ChipFlags({}), {}, {MakeEvent(0, 1, 1, "a.png"), MakeEvent(1, 2, 2, "b.png")});
  Game_Event& now = gameMap.events[0];
  now.StartEraseFade(0);
  EXPECT_EQ(now.opacity, 0);
  gameMap.Update();
  EXPECT_TRUE(now.erased);
  EXPECT_EQ(now.pageIndex, -1);
  EXPECT_EQ(now.graphicName, "");
  now.SetGraphic("back.png");
  EXPECT_EQ(now.graphicName, "") << "an erased event takes no graphic";
  // A fade at frame step 2 passes 0 without going below it.
  frameStep = 2;
  Game_Event& slow = gameMap.events[1];
  slow.StartEraseFade(3);
  gameMap.Update();
  gameMap.Update();
  EXPECT_EQ(slow.opacity, 0);
  EXPECT_FALSE(slow.erased);
  gameMap.Update();
  EXPECT_TRUE(slow.erased);
}

// An erase fade over frames far below 0 erases at the first update and counts on without wrapping.
TEST_F(Events, EraseFadeOverAnyFrameCount) {
  for (int frames : {INT_MIN, -2000000000, -5}) {
    Load(Blank(10, 10), ChipFlags({}), {}, {MakeEvent(0, 1, 1, "a.png")});
    Game_Event& e = gameMap.events[0];
    e.StartEraseFade(frames);
    gameMap.Update();
    EXPECT_TRUE(e.erased) << frames;
    EXPECT_EQ(e.graphicName, "") << frames;
    gameMap.Update();
    EXPECT_TRUE(e.erased) << frames;
  }
}

TEST_F(Events, RandomWalkersStayOnTheMapAndApproach) {
  Load(Blank(12, 10), ChipFlags({}), {},
       {MakeEvent(0, 3, 3, "npc.png", 0x03, 2), MakeEvent(1, 9, 8, "npc.png", 0x03, 3)});
  gamePlayer.PlaceAt(6, 6, false);
  for (Game_Event& e : gameMap.events) e.moveFrequency = 1;
  GameRandom(2, 12345);
  int movedRandom = 0;
  const int startDistance = std::abs(gameMap.events[1].x - gamePlayer.x) + std::abs(gameMap.events[1].y - gamePlayer.y);
  for (int i = 0; i < 400; ++i) {
    const int x = gameMap.events[0].x, y = gameMap.events[0].y;
    gameMap.Update();
    if (gameMap.events[0].x != x || gameMap.events[0].y != y) ++movedRandom;
    for (const Game_Event& e : gameMap.events) {
      ASSERT_GE(e.x, 0);
      ASSERT_LT(e.x, 23);
      ASSERT_GE(e.y, 0);
      ASSERT_LT(e.y, 19);
    }
  }
  EXPECT_GT(movedRandom, 3);
  const int endDistance = std::abs(gameMap.events[1].x - gamePlayer.x) + std::abs(gameMap.events[1].y - gamePlayer.y);
  EXPECT_LT(endDistance, startDistance);
}

TEST_F(Events, IdsNeedNotBeIndexes) {
  Load(Blank(10, 10), ChipFlags({}), {}, {MakeEvent(5, 1, 1, "a.png"), MakeEvent(2000000, 2, 2, "b.png")});
  ASSERT_NE(gameMap.FindEvent(5), nullptr);
  EXPECT_EQ(gameMap.FindEvent(5)->graphicName, "a.png");
  ASSERT_NE(gameMap.FindEvent(2000000), nullptr);
  EXPECT_EQ(gameMap.FindEvent(0), nullptr);
  EXPECT_EQ(gameMap.FindEvent(1), nullptr);
  EXPECT_EQ(gameVariables.GetNumber(9100000 + 10 * 5 + 0), 1);
  EXPECT_EQ(gameVariables.GetNumber(9100000 + 10 * 1 + 0), 0) << "id 1 is not the second event";
}

// The lookup by id against the scan it replaced: definitions with shared, negative and huge ids (on
// both sides of the table's end), a save's extra events (new ids, copies of defined ones, shared among
// themselves), ids rewritten in place by a save's blocks, and lists grown, cut and replaced.
TEST_F(Events, LookupByIdAnswersAsTheScanDid) {
  const int pool[] = {0, 1, 2, 3, 7, 42, -1, -2, -5, 1048575, 1048576, 1048577, INT_MAX, INT_MIN, INT_MIN + 1, INT_MAX - 1};
  std::mt19937 rng(260);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto poolId = [&] { return pool[pick(0, 15)]; };
  auto compareAll = [&](const char* stage, int round) {
    for (int id : pool) {
      ASSERT_EQ(gameMap.FindDefinitionIndex(id), gameMap.mapFile.FindEventIndex(id)) << stage << " round " << round << " id " << id;
      ASSERT_EQ(gameMap.FindEventIndex(id), ReferenceFindEventIndex(gameMap, id)) << stage << " round " << round << " id " << id;
      const Game_Event* e = gameMap.FindEvent(id);
      const int want = ReferenceFindEventIndex(gameMap, id);
      ASSERT_EQ(e, want < 0 ? nullptr : &gameMap.events[static_cast<size_t>(want)]);
    }
  };
  for (int round = 0; round < 40; ++round) {
    std::vector<MapEventDef> defs;
    const int count = pick(0, 12);
    for (int i = 0; i < count; ++i) defs.push_back(MakeEvent(poolId(), i % 10, i / 10));
    Load(Blank(10, 10), ChipFlags({}), {}, defs);
    ASSERT_NO_FATAL_FAILURE(compareAll("loaded", round));
    // A save with more events than the map: the extra ones take the save's ids.
    const size_t extra = static_cast<size_t>(pick(0, 6));
    gameMap.events.resize(gameMap.events.size() + extra);
    ASSERT_NO_FATAL_FAILURE(compareAll("grown", round));
    for (size_t i = gameMap.events.size() - extra; i < gameMap.events.size(); ++i) gameMap.events[i].id = poolId();
    gameMap.EventIdsChanged();
    ASSERT_NO_FATAL_FAILURE(compareAll("extra ids", round));
    // A save's blocks rewrite some ids of the map's own events.
    for (Game_Event& e : gameMap.events)
      if (pick(0, 3) == 0) e.id = poolId();
    gameMap.EventIdsChanged();
    ASSERT_NO_FATAL_FAILURE(compareAll("rewritten", round));
    if (!gameMap.events.empty()) {
      gameMap.events.pop_back();
      ASSERT_NO_FATAL_FAILURE(compareAll("cut", round));
    }
    gameMap.events.push_back(gameMap.events.empty() ? Game_Event() : gameMap.events.front());
    ASSERT_NO_FATAL_FAILURE(compareAll("copied", round));
    // A game-state set's copy of the map, taken back.
    Game_Map copy;
    copy = gameMap;
    Load(Blank(10, 10), ChipFlags({}), {}, {MakeEvent(poolId(), 0, 0)});
    gameMap = copy;
    ASSERT_NO_FATAL_FAILURE(compareAll("restored", round));
  }
}

TEST_F(Events, ALoadFromAParallelPageEndsTheMapUpdate) {
  Program page;
  page.Set(V + 4, ADD, 1, PLUS, 0);
  Load(Blank(10, 10), ChipFlags({}), {},
       {MakeEvent(0, 1, 1, "", 0x03, 0, 2, page.list), MakeEvent(1, 2, 2, "", 0x03, 0, 2, page.list)});
  // The first page runner "loads a save": the loaded map replaces the list while its runner runs.
  loadedThisFrame = 1;
  const int counter = gameMap.frameCounter;
  gameMap.Update();
  EXPECT_EQ(Var(4), 0) << "runners stop at once after a load";
  EXPECT_EQ(gameMap.frameCounter, counter);
  loadedThisFrame = 0;
  gameMap.Update();
  EXPECT_EQ(Var(4), 2);
}

TEST_F(Events, MapPageOnTheGeneralPathBesideAParallelPage) {
  Program mainPage;
  mainPage.LoopCount(10).Set(V + 5, ADD, 2, PLUS, 0).EndLoop();
  Program parallel;
  parallel.Set(V + 6, ADD, 1, PLUS, 0);
  Load(Blank(10, 10), ChipFlags({}), {},
       {MakeEvent(0, 1, 1, "", 0x03, 0, 0, mainPage.list), MakeEvent(1, 2, 2, "", 0x03, 0, 2, parallel.list)});
  gameSystem.mainRunner.Init(true);
  EXPECT_EQ(gameMap.events[0].RequestStart(), 4) << "the command count";
  Frames(2);
  EXPECT_EQ(Var(5), 20);
  EXPECT_EQ(Var(6), 2);
  EXPECT_FALSE(gameMap.events[0].startRequest) << "the confirm-key start is taken";
}

TEST_F(Events, CharacterInformationThroughVariables) {
  Load(Blank(10, 10), ChipFlags({}), {}, {MakeEvent(0, 3, 4, "a.png")});
  struct Case {
    int field, write, read;
  } cases[] = {{0, 5, 5}, {1, 6, 6}, {2, 13, 13}, {3, 7, 7}, {4, 12, 12}, {5, 300, 44}, {6, 4, 4}};
  for (const auto& c : cases) {
    gameVariables.SetNumber(9100000 + c.field, c.write);
    EXPECT_EQ(gameVariables.GetNumber(9100000 + c.field), c.read) << c.field;
  }
  // A position of 2,000,000,000 through a variable: updates glide without hanging.
  gameVariables.SetNumber(9100000 + 2, 2000000000);
  for (int i = 0; i < 5; ++i) gameMap.Update();
  EXPECT_EQ(gameMap.events[0].x, 2000000000);
  gameMap.loopX = true;
  gameMap.Update();
  EXPECT_GE(gameMap.events[0].x, 0);
  EXPECT_LT(gameMap.events[0].x, 20);
}

TEST_F(Events, LoopWrapCarriesTheDrawnPositionOnce) {
  Load(Blank(10, 10), ChipFlags({}), {}, {MakeEvent(0, 0, 0, "a.png")});
  gameMap.loopX = gameMap.loopY = true;
  Game_Event& e = gameMap.events[0];
  const int64_t T2 = 2LL * tileSize, span = 20 * T2;
  // A step left over the edge: the drawn position follows the grid across the seam, still one step
  // from its cell so the move goes on smoothly.
  e.x = -1;
  e.realX = 0;
  gameMap.Update();
  EXPECT_EQ(e.x, 19);
  EXPECT_GT(e.realX, 19 * T2);
  EXPECT_LE(e.realX, span);
  // A step down over the bottom edge wraps to row 0 and carries the drawn position up.
  e.y = 20;
  e.realY = 19 * T2;
  gameMap.Update();
  EXPECT_EQ(e.y, 0);
  EXPECT_LT(e.realY, 0);
  EXPECT_GE(e.realY, -T2);
  // A drawn position already carried across (beyond the wrapped cell) is not carried again.
  e.x = -1;
  e.realX = span - 4;
  gameMap.Update();
  EXPECT_EQ(e.x, 19);
  EXPECT_GT(e.realX, 19 * T2);
  EXPECT_LE(e.realX, span);
}

}  // namespace
