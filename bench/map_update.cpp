// One frame of the current map: a 200 x 200 map with a third of its cells blocked (edge and quarter
// mode), 2,000 random walkers with graphics and three pages each whose conditions read a normal and a
// self variable (one variable cycles every 60 frames), every page refreshed every frame. Also the
// passability test and the step test alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bench_world.h"
#include "core/game_random.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "events/interpreter/event_text.h"
#include "events/store/game_system.h"
#include "events/store/game_variables.h"
#include "map/game_character.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "support/reference_event_lookup.h"
#include "support/reference_follower_shifts.h"

namespace {

constexpr int kSide = 200;
constexpr int kEvents = 2000;
constexpr int V = 2000000;

void World() {
  BenchRunningGame();
  tileSize = 32;
  screenWidth = 640;
  screenHeight = 480;
  frameStep = 1;
  gameBasicInfo = Game_BasicInfo();
  gameVariables = Game_Variables();
  gameVariables.Reset();
  gameSystem = Game_System();
  gamePlayer = Game_Player();
  GameRandom(2, 4242);

  TilesetRecord tileset;
  tileset.flags.assign(32, 0);
  tileset.flags.push_back(0);            // chip 0: free
  tileset.flags.push_back(0x0F);         // chip 1: solid
  tileset.flags.push_back(0x01 | 0x04);  // chip 2: bottom and right edges closed
  tileset.flags.push_back(0x20 | 0x09);  // chip 3: quarter mode, two quarters blocked
  tileset.tags.assign(tileset.flags.size(), 0);
  MapFileRecord file;
  file.width = file.height = kSide;
  for (auto& layer : file.layers) layer.assign(kSide, std::vector<int32_t>(kSide, 100000));
  for (int x = 0; x < kSide; ++x)
    for (int y = 0; y < kSide; ++y) {
      const int r = GameRandom(0) % 9;
      file.layers[0][static_cast<size_t>(x)][static_cast<size_t>(y)] = r < 6 ? 0 : r - 5;
    }
  for (int i = 0; i < kEvents; ++i) {
    MapEventDef def;
    def.id = i;
    def.x = GameRandom(0) % kSide;
    def.y = GameRandom(0) % kSide;
    def.pages.resize(3);
    for (int p = 0; p < 3; ++p) {
      EventPage& page = def.pages[static_cast<size_t>(p)];
      page.graphicFile = "walker" + std::to_string(p) + ".png";
      page.route.moveType = 2;
      page.route.moveFrequency = 1;
      page.route.moveSpeed = 4;
      page.route.optionFlags = 0x02;
      EventCommand end;
      end.args = {-1};
      page.commands = {end};
      // Page 2: V0 >= 30; page 3: V0 >= 30 and this event's self variable 0 = 0.
      if (p >= 1) {
        page.conditions.ops[0] = 1 | 1 << 4;
        page.conditions.left[0] = V + 0;
        page.conditions.right[0] = 30;
      }
      if (p == 2) {
        page.conditions.ops[1] = 1 | 2 << 4;
        page.conditions.left[1] = 1100000;
        page.conditions.right[1] = 0;
      }
    }
    file.events.push_back(def);
  }
  gameMap = Game_Map();
  gameMap.tilesetList = {tileset};
  gameMap.SetupFromRecord(1, file);
  gamePlayer.PlaceAt(100, 100, false);
}

void Frame(int frame) {
  gameVariables.SetNumber(V + 0, frame % 60);  // pages switch twice a cycle
  gameMap.pageRefreshRequest = true;
  gameMap.Update();
}

void BM_MapUpdate(benchmark::State& state) {
  World();
  int frame = 0;
  for (; frame < 600; ++frame) Frame(frame);
  for (auto _ : state) Frame(frame++);
  state.SetLabel("200 x 200, 2,000 walkers, pages refreshed every frame");
}
BENCHMARK(BM_MapUpdate)->Unit(benchmark::kMillisecond);

void BM_IsPassable(benchmark::State& state) {
  World();
  int i = 0;
  int64_t passable = 0;
  for (auto _ : state) {
    const int x = (i * 7) % (2 * kSide), y = (i * 13) % (2 * kSide);
    passable += gameMap.IsPassable(x, y, 2 + 2 * (i & 3), 1 + (i & 1), false);
    ++i;
  }
  benchmark::DoNotOptimize(passable);
}
BENCHMARK(BM_IsPassable);

void BM_CanMove(benchmark::State& state) {
  World();
  Game_Character& c = gameMap.events[0];
  int i = 0;
  int64_t free = 0;
  for (auto _ : state) {
    const int x = (i * 7) % (2 * kSide), y = (i * 13) % (2 * kSide);
    free += c.CanMove(x, y, 2 + 2 * (i & 3));
    ++i;
  }
  benchmark::DoNotOptimize(free);
}
BENCHMARK(BM_CanMove);

// The bench world on a fresh W x H map of n events, ids 0 to n - 1, each with one page that `shape`
// may fill in.
template <class Shape>
void MapOfEvents(int n, int W, int H, Shape shape) {
  World();
  MapFileRecord file;
  file.width = W;
  file.height = H;
  for (auto& layer : file.layers) layer.assign(static_cast<size_t>(W), std::vector<int32_t>(static_cast<size_t>(H), 0));
  for (int i = 0; i < n; ++i) {
    MapEventDef def;
    def.id = i;
    def.pages.resize(1);
    shape(def);
    file.events.push_back(def);
  }
  const std::vector<TilesetRecord> tilesets = gameMap.tilesetList;
  gameMap = Game_Map();
  gameMap.tilesetList = tilesets;
  gameMap.SetupFromRecord(1, file);
}

// N events stand in one half-tile column; each steps into the next column and back. Each move files
// the event under its new column: one slot to leave and one to take, whatever the crowd.
void BM_CrowdedColumnMoves(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  MapOfEvents(n, 4, 4, [](MapEventDef&) {});
  gameMap.eventColumns.Sync(gameMap);
  for (auto _ : state) {
    for (auto& e : gameMap.events) e.x = e.x + 1;
    for (auto& e : gameMap.events) e.x = e.x - 1;
  }
  benchmark::DoNotOptimize(gameMap.eventColumns.At(0).size());
  state.SetComplexityN(n);
}
BENCHMARK(BM_CrowdedColumnMoves)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Complexity();

// N moving frames of the player with N pixel shifts behind it (a long hold of the followers left them):
// each frame records one shift at the front, the five followers read theirs and the oldest is dropped.
// The history first, then the same frames on the front-inserted lists it replaced (follower spacing 1,
// no hold, for both).
template <class History>
void RunFollowerShiftFrames(benchmark::State& state, History& history) {
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) history.Record(1 + i % 3, -1);
  int64_t sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      history.Record(1 + i % 5, 1);
      for (size_t k = 1; k <= 5; ++k) sum += history.FollowerShift(k).first;
      history.Trim();
    }
  }
  benchmark::DoNotOptimize(sum);
  if (history.Size() != static_cast<size_t>(n)) state.SkipWithError("the history should keep its length");
  state.SetComplexityN(n);
}

void BM_FollowerShiftFrames(benchmark::State& state) {
  gameSystem = Game_System();
  gameSystem.followerSpacing = 1;
  struct {
    Game_Player player;
    void Record(int dx, int dy) { player.RecordShift(dx, dy); }
    std::pair<int, int> FollowerShift(size_t k) const { return player.FollowerShift(k); }
    void Trim() { player.TrimShifts(); }
    size_t Size() const { return player.followerShifts.size(); }
  } history;
  RunFollowerShiftFrames(state, history);
}
BENCHMARK(BM_FollowerShiftFrames)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

void BM_FollowerShiftFramesFrontInserted(benchmark::State& state) {
  struct {
    ReferenceFollowerShifts ref;
    void Record(int dx, int dy) { ref.Record(dx, dy); }
    std::pair<int, int> FollowerShift(size_t k) const { return ref.FollowerShift(k, 1, false); }
    void Trim() { ref.Trim(1, false); }
    size_t Size() const { return ref.lists[0].size(); }
  } history;
  RunFollowerShiftFrames(state, history);
}
BENCHMARK(BM_FollowerShiftFramesFrontInserted)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Complexity();

// N map events plus N / 4 extra events from a save (ids the map does not define), and one lookup per
// event per frame that the index does not answer: half name an extra event, half a missing id (a route
// toward an event that is gone). The lookup first, then the scan it replaced.
void EventLookupWorld(int n) {
  MapOfEvents(n, 4, 4, [](MapEventDef&) {});
  gameMap.events.resize(static_cast<size_t>(n + n / 4));
  for (int i = n; i < n + n / 4; ++i) gameMap.events[static_cast<size_t>(i)].id = i;
  gameMap.EventIdsChanged();
}

template <class Find>
void RunEventLookups(benchmark::State& state, Find find) {
  const int n = static_cast<int>(state.range(0));
  EventLookupWorld(n);
  int64_t sum = 0;
  for (auto _ : state)
    for (int i = 0; i < n; ++i) sum += find(i % 2 ? n + (i / 2) % (n / 4) : 2 * n + i);
  benchmark::DoNotOptimize(sum);
  state.SetComplexityN(n);
}

void BM_EventLookupMisses(benchmark::State& state) {
  RunEventLookups(state, [](int id) { return gameMap.FindEventIndex(id); });
}
BENCHMARK(BM_EventLookupMisses)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity();

void BM_EventLookupMissesScanned(benchmark::State& state) {
  RunEventLookups(state, [](int id) { return ReferenceFindEventIndex(gameMap, id); });
}
BENCHMARK(BM_EventLookupMissesScanned)->RangeMultiplier(4)->Range(1 << 8, 1 << 12)->Complexity();

// The touch check of an event's blocked step asks for the first definition with the event's id: one
// lookup per event, through the table, then through the scan of the definitions it replaced.
void BM_TouchDefinitionLookups(benchmark::State& state) {
  RunEventLookups(state, [](int id) { return gameMap.FindDefinitionIndex(id % static_cast<int>(gameMap.mapFile.events.size())); });
}
BENCHMARK(BM_TouchDefinitionLookups)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity();

void BM_TouchDefinitionLookupsScanned(benchmark::State& state) {
  RunEventLookups(state, [](int id) { return gameMap.mapFile.FindEventIndex(id % static_cast<int>(gameMap.mapFile.events.size())); });
}
BENCHMARK(BM_TouchDefinitionLookupsScanned)->RangeMultiplier(4)->Range(1 << 8, 1 << 12)->Complexity();

// N parallel events on a map N / 4 tiles wide (two events per half-tile column on average), each making
// one position query per frame: whether a cell is free of events, and the first event at a place. The
// column index first, then the scan of every event it replaced (each query reads all N events). Cells
// asked for (beside the asking event) are mostly free, so the scan reads the whole list. The index's
// cost per query is the few events of two or three columns; from 16K events on, the 928-byte events no
// longer sit in the caches and each read of one waits on memory (the scans stop at 16K: seconds).
void CellQueryWorld(int n) {
  const int W = std::max(4, n / 4), H = 32;
  MapOfEvents(n, W, H, [&](MapEventDef& def) {
    def.x = GameRandom(0) % W;
    def.y = GameRandom(0) % H;
    def.pages[0].graphicFile = "walker.png";
  });
}

template <class Query>
void RunCellQueries(benchmark::State& state, bool scan, Query query) {
  const int n = static_cast<int>(state.range(0));
  CellQueryWorld(n);
  mapEventScanOnly = scan;
  int64_t sum = 0;
  for (auto _ : state)
    for (int i = 0; i < n; ++i) {
      const Game_Event& e = gameMap.events[static_cast<size_t>(i)];  // each event asks beside itself
      sum += query(e.x + 1, e.y + 5 + i % 7);
    }
  mapEventScanOnly = false;
  benchmark::DoNotOptimize(sum);
  state.SetComplexityN(n);
}

void BM_CellFreeQueries(benchmark::State& state) {
  RunCellQueries(state, false, [](int x, int y) { return IsCellFreeOfEvents(x, y) ? 1 : 0; });
}
BENCHMARK(BM_CellFreeQueries)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

void BM_CellFreeQueriesScanned(benchmark::State& state) {
  RunCellQueries(state, true, [](int x, int y) { return IsCellFreeOfEvents(x, y) ? 1 : 0; });
}
BENCHMARK(BM_CellFreeQueriesScanned)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Complexity();

// Half the queries ask in half tiles, half for the tile a half-tile place falls in.
int FirstEventAt(int x, int y) { return (x ^ y) & 1 ? FirstEventIdAt(x, y, true) : FirstEventIdAt(x / 2, y / 2, false); }

void BM_FirstEventQueries(benchmark::State& state) {
  RunCellQueries(state, false, FirstEventAt);
}
BENCHMARK(BM_FirstEventQueries)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

void BM_FirstEventQueriesScanned(benchmark::State& state) {
  RunCellQueries(state, true, FirstEventAt);
}
BENCHMARK(BM_FirstEventQueriesScanned)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Complexity();

}  // namespace
