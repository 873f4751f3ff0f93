// One map frame with many moving characters: a 200 x 200 map with 2,000 map events, half on custom
// page routes of eight steps, half given routes of "step toward the player" that repeat; the player
// walking with five followers. One iteration is the map update and both halves of the player.
#include <benchmark/benchmark.h>

#include "core/globals.h"
#include "core/input.h"
#include "data/game_basic_info.h"
#include "events/store/game_system.h"
#include "events/store/game_variables.h"
#include "events/commands/move_routes.h"
#include "map/game_map.h"
#include "map/game_player.h"

namespace {

RouteCommand Step(int code, std::vector<int32_t> args = {}) {
  RouteCommand c;
  c.code = code;
  c.args = std::move(args);
  return c;
}

void BuildWorld() {
  tileSize = 32;
  screenWidth = 640;
  screenHeight = 480;
  screenScale = 1;
  frameStep = 1;
  gameBasicInfo = Game_BasicInfo();
  gameBasicInfo.settingBytes[2] = 4;
  gameVariables = Game_Variables();
  gameVariables.Reset();
  gameSystem = Game_System();
  gameMap = Game_Map();
  gamePlayer = Game_Player();
  gamePlayer.SetGraphic("hero.png");
  MoveRoutesInstall();
  MapFileRecord r;
  r.width = r.height = 200;
  for (auto& layer : r.layers) layer.assign(200, std::vector<int32_t>(200, 100000));
  TilesetRecord tileset;
  tileset.flags.assign(40, 0);
  tileset.tags.assign(40, 0);
  gameMap.tilesetList = {tileset};
  r.tilesetId = 0;
  MoveRoute page;
  page.moveType = 1;
  page.moveSpeed = 4;
  page.moveFrequency = 6;
  page.optionFlags = 0x03;
  page.routeFlags = 0x03;  // repeat, skip blocked moves
  page.steps = {Step(0), Step(1), Step(2), Step(3), Step(22), Step(47, {4}), Step(23), Step(16)};
  for (int i = 0; i < 2000; ++i) {
    MapEventDef def;
    def.id = i;
    def.x = (i * 7) % 200;
    def.y = (i * 13 + i / 200) % 200;
    def.pages[0].graphicFile = "npc.png";
    def.pages[0].route = page;
    def.pages[0].route.moveType = i % 2 == 0 ? 1 : 0;
    r.events.push_back(def);
  }
  gameMap.SetupFromRecord(1, r);
  MoveRoute toward;
  toward.routeFlags = 0x03;
  toward.steps = {Step(17)};
  for (size_t i = 1; i < gameMap.events.size(); i += 2) gameMap.events[i].StartMoveRoute(toward);
  gamePlayer.MoveTo(200, 200);
  gamePlayer.ResetFollowers();
  for (auto& f : gamePlayer.followers) f.SetGraphic("follower.png");
  InputReset();
}

void Frame(int frame) {
  // A scripted walk: a square of 40 frames a side.
  static const int kDirs[4] = {6, 2, 4, 8};
  inputState.dir4 = kDirs[(frame / 40) % 4];
  gameMap.Update();
  gamePlayer.Update(false, true);
  gamePlayer.Update(true, false);
}

void BM_MapFrame(benchmark::State& state) {
  BuildWorld();
  int frame = 0;
  for (int i = 0; i < 120; ++i) Frame(frame++);  // warm-up
  for (auto _ : state) Frame(frame++);
}
BENCHMARK(BM_MapFrame)->Unit(benchmark::kMillisecond);

// The same frame with the route interpreters taken out: the difference is their share.
void BM_MapFrameWithoutRoutes(benchmark::State& state) {
  BuildWorld();
  moveRouteCalls = MoveRouteCalls();
  int frame = 0;
  for (int i = 0; i < 120; ++i) Frame(frame++);
  for (auto _ : state) Frame(frame++);
  MoveRoutesInstall();
}
BENCHMARK(BM_MapFrameWithoutRoutes)->Unit(benchmark::kMillisecond);

}  // namespace
