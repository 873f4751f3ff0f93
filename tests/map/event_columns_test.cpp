// The blocking check of moves looks at the events of three columns through an index that follows
// every change of an event's x. On random crowded maps, looping or not, it must answer as the scan of
// every event does, whatever moved the events: steps, jumps, placements, pixel moves, writes through
// variables, direct writes, copies of the list and a growing list.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "map/event_columns.h"
#include "map_world.h"

using namespace mapworld;

namespace {

struct Query {
  int who;  // index into the events, or -2 - k for the player (k 0) and follower k
  int x, y, dir;
};

Game_Character& Who(int who) {
  if (who >= 0) return gameMap.events[static_cast<size_t>(who)];
  return who == -2 ? static_cast<Game_Character&>(gamePlayer) : gamePlayer.followers[static_cast<size_t>(-3 - who)];
}

std::vector<bool> Answer(const std::vector<Query>& queries, bool scan) {
  mapEventScanOnly = scan;
  std::vector<bool> answers;
  for (const Query& q : queries) answers.push_back(Who(q.who).CanMove(q.x, q.y, q.dir));
  mapEventScanOnly = false;
  return answers;
}

int Pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

void Shuffle(std::mt19937& rng, Game_Character& c, int W2, int H2) {
  c.passThrough = Pick(rng, 0, 4) == 0;
  c.tall = Pick(rng, 0, 2) == 0;
  c.SetGraphic(Pick(rng, 0, 3) == 0 ? "" : "npc.png");
  c.PlaceAt(Pick(rng, 0, W2 - 2), Pick(rng, 0, H2 - 2), true);
}

// One random change of event e's place (or of what the check reads of it).
void Change(std::mt19937& rng, Game_Event& e, int W2, int H2) {
  switch (Pick(rng, 0, 8)) {
    case 0: e.StepToward(Pick(rng, 1, 9), true); break;
    case 1: e.Jump(Pick(rng, -3, 3), Pick(rng, -3, 3)); break;
    case 2: e.PlaceAt(Pick(rng, -2, W2 + 2), Pick(rng, -2, H2 + 2), Pick(rng, 0, 1) == 1); break;
    case 3: e.MoveByPixels(Pick(rng, -40, 40), Pick(rng, -40, 40)); break;
    case 4: gameVariables.SetNumber(9100000 + 10 * e.id + Pick(rng, 0, 3), Pick(rng, -3, W2 + 3)); break;
    case 5: e.x = Pick(rng, 0, 5) == 0 ? Pick(rng, -2000000000, 2000000000) : Pick(rng, -W2, 2 * W2); break;
    case 6: e.y = Pick(rng, -H2, 2 * H2); break;
    case 7: e.passThrough ^= 1, e.tall ^= 1; break;
    default: {
      Game_Event copy = e;  // a copy outside the list moves nothing on the map
      copy.x = e.x + 7;
      break;
    }
  }
}

TEST(EventColumns, AnswerAsTheScanOfEveryEventOnRandomCrowdedMaps) {
  std::mt19937 rng(2024);
  for (int loops = 0; loops < 4; ++loops) {
    Fresh();
    const int W = 16, H = 12, W2 = 2 * W, H2 = 2 * H;
    std::vector<MapEventDef> defs;
    for (int i = 0; i < 150; ++i) defs.push_back(MakeEvent(3 * i + 1, Pick(rng, 0, W - 1), Pick(rng, 0, H - 1)));
    Load(Blank(W, H), ChipFlags({0}), {}, defs);
    gameMap.loopX = (loops & 1) != 0;
    gameMap.loopY = (loops & 2) != 0;
    for (auto& e : gameMap.events) Shuffle(rng, e, W2, H2);
    Shuffle(rng, gamePlayer, W2, H2);
    gamePlayer.passThrough = 0;
    gamePlayer.ResetFollowers();
    for (int round = 0; round < 25; ++round) {
      for (int k = 0; k < 30; ++k) Change(rng, gameMap.events[static_cast<size_t>(Pick(rng, 0, 149))], W2, H2);
      if (round % 5 == 1) {
        std::vector<Game_Event> copy = gameMap.events;  // written back into the same storage
        for (auto& e : copy) e.x = e.x + Pick(rng, -2, 2);
        gameMap.events = copy;
      }
      if (round == 12) gameMap.events.push_back(gameMap.events[0]);  // a longer list: a new index
      if (round % 4 == 3) {
        gamePlayer.StepToward(Pick(rng, 1, 9), true);
        for (auto& f : gamePlayer.followers) f.PlaceAt(Pick(rng, 0, W2 - 2), Pick(rng, 0, H2 - 2), true);
      }
      std::vector<Query> queries;
      const int events = static_cast<int>(gameMap.events.size());
      for (int who = -7; who < events; ++who) {
        if (who == -1) continue;
        const Game_Character& c = Who(who);
        for (int dir : {1, 2, 3, 4, 6, 7, 8, 9}) {
          queries.push_back({who, c.x, c.y, dir});
          queries.push_back({who, Pick(rng, -1, W2), Pick(rng, -1, H2), dir});
        }
      }
      const std::vector<bool> indexed = Answer(queries, false), scanned = Answer(queries, true);
      int blocked = 0;
      for (size_t q = 0; q < queries.size(); ++q) {
        ASSERT_EQ(indexed[q], scanned[q]) << "map " << loops << " round " << round << " character " << queries[q].who
                                          << " from (" << queries[q].x << ", " << queries[q].y << ") toward "
                                          << queries[q].dir;
        blocked += indexed[q] ? 0 : 1;
      }
      EXPECT_GT(blocked, 0);  // crowded enough that events do block
    }
  }
}

// Many events share few columns: each move leaves its slot to the column's last event, in the order
// the lists had when a move searched its column for the event.
TEST(EventColumns, CrowdedColumnsKeepTheirOrder) {
  std::mt19937 rng(77);
  Fresh();
  const int W = 3, W2 = 2 * W, kCount = 600;
  std::vector<MapEventDef> defs;
  for (int i = 0; i < kCount; ++i) defs.push_back(MakeEvent(i + 1, Pick(rng, 0, W - 1), 0));
  Load(Blank(W, 4), ChipFlags({0}), {}, defs);
  ASSERT_TRUE(gameMap.eventColumns.Sync(gameMap));
  std::vector<std::vector<int>> model(static_cast<size_t>(W2) + 1);
  for (int i = 0; i < kCount; ++i) model[static_cast<size_t>(gameMap.events[static_cast<size_t>(i)].x)].push_back(i);
  auto columnOf = [&](int x) { return x >= 0 && x < W2 ? x : W2; };
  for (int step = 0; step < 5000; ++step) {
    const int i = Pick(rng, 0, kCount - 1);
    Game_Event& e = gameMap.events[static_cast<size_t>(i)];
    const int from = columnOf(e.x), x = Pick(rng, -1, W2), to = columnOf(x);
    e.x = x;
    if (from != to) {
      auto& list = model[static_cast<size_t>(from)];
      *std::find(list.begin(), list.end(), i) = list.back();
      list.pop_back();
      model[static_cast<size_t>(to)].push_back(i);
    }
  }
  ASSERT_TRUE(gameMap.eventColumns.Sync(gameMap));
  for (int c = 0; c < W2; ++c) EXPECT_EQ(gameMap.eventColumns.At(c), model[static_cast<size_t>(c)]) << "column " << c;
  EXPECT_EQ(gameMap.eventColumns.OffMap(), model[static_cast<size_t>(W2)]);
}

}  // namespace
