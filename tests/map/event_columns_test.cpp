// The blocking check of moves looks at the events of three columns through an index that follows
// every change of an event's x. On random crowded maps, looping or not, it must answer as the scan of
// every event does, whatever moved the events: steps, jumps, placements, pixel moves, writes through
// variables, direct writes, copies of the list and a growing list.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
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

// The free-cell query and the first event at a place look only at the columns whose events can pass
// their tests. On random maps of every kind (looping or not, a width of 0, negative or too wide for an
// index), with events off the map, at the ends of the ints, stacked on one place, tall, passing through,
// without a graphic or fading, each must answer as the scan of every event does, for places beside the
// events and at the ends of the ints.
TEST(EventColumns, CellQueriesAnswerAsTheScanOfEveryEvent) {
  std::mt19937 rng(65);
  const int extremes[] = {INT_MIN, INT_MIN + 1, INT_MIN + 2, -3, -2, -1, 0, 1, 2, INT_MAX - 2, INT_MAX - 1, INT_MAX};
  auto place = [&](int span) {
    switch (Pick(rng, 0, 5)) {
      case 0: return extremes[Pick(rng, 0, 11)];
      case 1: return Pick(rng, -span - 3, -1);
      case 2: return Pick(rng, span - 2, 2 * span + 3);
      default: return Pick(rng, 0, std::max(0, span - 1));
    }
  };
  int found = 0, occupied = 0;
  for (int map = 0; map < 48; ++map) {
    Fresh();
    const int W = Pick(rng, 1, 6), H = Pick(rng, 1, 6);
    std::vector<MapEventDef> defs;
    const int count = Pick(rng, 1, 60);
    for (int i = 0; i < count; ++i) defs.push_back(MakeEvent(i + 1, Pick(rng, 0, W - 1), Pick(rng, 0, H - 1)));
    Load(Blank(W, H), ChipFlags({0}), {}, defs);
    gameMap.loopX = Pick(rng, 0, 1);
    gameMap.loopY = Pick(rng, 0, 1);
    // Widths the index does not cover: the queries scan either way.
    if (map % 8 == 5) gameMap.mapFile.width = 0;
    if (map % 8 == 6) gameMap.mapFile.width = -Pick(rng, 1, 3);
    if (map % 8 == 7) gameMap.mapFile.width = 40000;
    const int W2 = std::max(1, 2 * W), H2 = 2 * H;
    for (auto& e : gameMap.events) {
      e.passThrough = Pick(rng, 0, 4) == 0;
      e.tall = Pick(rng, 0, 2) == 0;
      e.SetGraphic(Pick(rng, 0, 3) == 0 ? "" : "npc.png");
      e.fadeTotal = Pick(rng, 0, 3) == 0 ? Pick(rng, 0, 30) : -1;
      e.x = place(W2);
      e.y = place(H2);
      if (Pick(rng, 0, 3) == 0) {  // stacked on an earlier event's place
        const Game_Event& o = gameMap.events[static_cast<size_t>(Pick(rng, 0, count - 1))];
        e.x = o.x, e.y = o.y;
      }
    }
    for (int round = 0; round < 4; ++round) {
      if (round > 0)  // moves between the queries, and a change of looping
        for (int k = 0; k < count / 3 + 1; ++k) gameMap.events[static_cast<size_t>(Pick(rng, 0, count - 1))].x = place(W2);
      if (round == 2) gameMap.loopX = !gameMap.loopX;
      std::vector<std::pair<int, int>> places;
      for (const auto& e : gameMap.events)
        for (const int dx : {-2, -1, 0, 1, 2})
          for (const int dy : {-1, 0, 1}) {
            const int64_t x = static_cast<int64_t>(e.x) + dx, y = static_cast<int64_t>(e.y) + dy;
            if (x >= INT_MIN && x <= INT_MAX && y >= INT_MIN && y <= INT_MAX) places.emplace_back(static_cast<int>(x), static_cast<int>(y));
            places.emplace_back(e.x / 2 + dx, e.y / 2 + dy);  // a tile near the event's
          }
      for (int k = 0; k < 40; ++k) places.emplace_back(extremes[Pick(rng, 0, 11)], Pick(rng, 0, 1) ? extremes[Pick(rng, 0, 11)] : place(H2));
      for (const auto& [x, y] : places) {
        int answers[2][3];
        for (const bool scan : {false, true}) {
          mapEventScanOnly = scan;
          answers[scan][0] = IsCellFreeOfEvents(x, y);
          answers[scan][1] = FirstEventIdAt(x, y, true);
          answers[scan][2] = FirstEventIdAt(x, y, false);
          mapEventScanOnly = false;
        }
        for (int q = 0; q < 3; ++q)
          ASSERT_EQ(answers[0][q], answers[1][q]) << "map " << map << " round " << round << " query " << q << " at (" << x
                                                  << ", " << y << ") width " << gameMap.GetWidth() << " loop " << int(gameMap.loopX);
        occupied += answers[0][0] == 0;
        found += (answers[0][1] != -1) + (answers[0][2] != -1);
      }
    }
  }
  // Enough hits that the indexed answers were put to the test.
  EXPECT_GT(occupied, 1000);
  EXPECT_GT(found, 1000);
}

// The first event in list order, when a column's order differs from the list's (moves leave their slot
// to the column's last event) and several events share the place, tile or half tile.
TEST(EventColumns, FirstEventAtAPlaceIsTheFirstInListOrder) {
  Fresh();
  std::vector<MapEventDef> defs;
  for (int i = 0; i < 6; ++i) defs.push_back(MakeEvent(10 + i, 1, 1));
  Load(Blank(4, 4), ChipFlags({0}), {}, defs);
  ASSERT_TRUE(gameMap.eventColumns.Sync(gameMap));
  auto& ev = gameMap.events;
  for (auto& e : ev) e.x = 5;  // filed under column 5 in this order
  ev[0].x = 4;                 // event 10 leaves its slot to event 15: the column reads 15, 11, 12, ...
  ev[0].x = 5;
  for (const bool scan : {false, true}) {
    mapEventScanOnly = scan;
    EXPECT_EQ(FirstEventIdAt(5, 2, true), 10);
    EXPECT_EQ(FirstEventIdAt(2, 1, false), 10);
    ev[0].fadeTotal = 3;  // a fading event is not found
    EXPECT_EQ(FirstEventIdAt(5, 2, true), 11);
    ev[1].x = 4;  // the same tile, another column
    EXPECT_EQ(FirstEventIdAt(2, 1, false), 11);
    EXPECT_EQ(FirstEventIdAt(5, 2, true), 12);
    ev[1].x = 5, ev[0].fadeTotal = -1;
    // Tile 0 takes half tiles -1, 0 and 1; tile -1 takes -2 and -3 (truncating division).
    ev[3].x = -1, ev[3].y = 2;
    EXPECT_EQ(FirstEventIdAt(0, 1, false), 13);
    ev[2].x = -3, ev[2].y = 2;
    EXPECT_EQ(FirstEventIdAt(-1, 1, false), 12);
    EXPECT_EQ(FirstEventIdAt(0, 1, false), 13);
    ev[2].x = 5, ev[3].x = 5;
    mapEventScanOnly = false;
  }
}

}  // namespace
