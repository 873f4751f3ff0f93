// One frame of the map drawing (the frame's drawMap hook: panorama, three tile passes with the
// characters among the rows of pass 1, fog), with T = 32 on a 200 x 200 map:
//  - layer 0: animated autotiles of three frames, every quarter's pattern digit drawn at random;
//  - layer 1: priority-1 chips on a quarter of the cells; layer 2: priority-2 chips on a tenth;
//  - 2,000 events with shadows crowded into the 60 x 33 tiles that a 1920 x 1080 screen shows (so the
//    full-size frame draws every one of them): three in ten below full opacity, one in ten in a bush,
//    one in twenty tinted and one in twenty flashing;
//  - a panorama drifting at (8, 4) eighths per frame with divisor 2, and a fog with soft alpha at
//    opacity 128.
// Each iteration advances the autotiles and the backdrops by one frame and draws the map; arguments:
// screen width, height, the compositor's band count, and the parts drawn (1 tiles, 2 characters,
// 4 panorama and fog; 7 all), for the share of each. Time is wall time, CPU the whole process's (all
// bands); main_ms is the calling thread's CPU time per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "core/error_report.h"
#include "core/frame_hooks.h"
#include "core/game_random.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "events/store/game_system.h"
#include "events/store/game_variables.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "map/map_install.h"
#include "media/images/image_cache.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/graphics/kit_screen.h"

namespace {

constexpr int T = 32;
constexpr int kSide = 200;
constexpr int kEvents = 2000;
constexpr int kCentre = 100;  // the tile the view is centred on

int errors = 0;
void CountErrors(const std::string&, const std::string&, const std::string&) { ++errors; }

void WritePng(const std::filesystem::path& path, int w, int h, const std::function<uint32_t(int, int)>& colour) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = colour(x, y);
  std::filesystem::create_directories(path.parent_path());
  const int image = KitImageCreateFromPixels(w, h, px.data());
  DxImageSavePng(image, path.string().c_str(), 1);
  DxHandleDelete(image);
}

uint32_t Premultiplied(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
}

void WriteImages(const std::filesystem::path& data) {
  // Base tileset, 8 x 4 chips: 0 ground, 1 bush, 8..15 tables (priority 1, with a clear rim),
  // 16..23 roofs (priority 2).
  WritePng(data / "Tiles/base.png", 8 * T, 4 * T, [](int x, int y) {
    const int chip = y / T * 8 + x / T, cx = x % T, cy = y % T;
    const bool rim = cx < 3 || cx >= T - 3 || cy < 3 || cy >= T - 3;
    if (chip >= 8 && rim) return 0u;
    return Premultiplied(255, static_cast<uint32_t>(40 + chip * 6), static_cast<uint32_t>(90 + (cx ^ cy) % 64),
                         static_cast<uint32_t>(60 + chip * 5));
  });
  // Water: three frames of the five pattern blocks.
  WritePng(data / "Tiles/water.png", 3 * T, 5 * T, [](int x, int y) {
    const uint32_t frame = static_cast<uint32_t>(x / T), pattern = static_cast<uint32_t>(y / T);
    return Premultiplied(255, 20 + 10 * pattern, 80 + 30 * frame + static_cast<uint32_t>((x + y) % 16),
                         180 + static_cast<uint32_t>(y % 32));
  });
  // Walkers: 3 patterns x 2 (eight-direction chips) x 4 rows of 32 x 48, a body with a soft edge on
  // clear ground.
  WritePng(data / "Chara/walker.png", 6 * 32, 4 * 48, [](int x, int y) {
    const int cx = x % 32, cy = y % 48;
    if (cx < 6 || cx >= 26 || cy < 8) return 0u;
    const bool edge = cx == 6 || cx == 25 || cy == 8;
    return Premultiplied(edge ? 128 : 255, static_cast<uint32_t>(150 + x % 100), 120, static_cast<uint32_t>(60 + y % 150));
  });
  WritePng(data / "Chara/shadow.png", 6 * 32, 4 * 16, [](int x, int y) {
    const int dx = x % 32 - 16, dy = y % 16 - 8;
    return dx * dx * 4 + dy * dy * 16 < 1024 ? 0x60000000u : 0u;
  });
  WritePng(data / "Picture/sky.png", 2048, 1152, [](int x, int y) {
    return Premultiplied(255, static_cast<uint32_t>(x % 256), static_cast<uint32_t>(y % 256), 200);
  });
  WritePng(data / "Picture/fog.png", 2048, 1152, [](int x, int y) {
    const uint32_t a = 64 + static_cast<uint32_t>((x / 7 + y / 5) % 192);
    return Premultiplied(a, 230, 230, 240);
  });
}

void World(int parts, const std::filesystem::path& data) {
  eventErrorSink = &CountErrors;
  errors = 0;
  runtimeState = RuntimeState();
  runtimeState.gameState = 1;
  tileSize = T;
  frameStep = 1;
  softMode = 0;
  dataPath = data.string() + "/";
  gameBasicInfo = Game_BasicInfo();
  gameBasicInfo.settingBytes[5] = 1;  // shadows
  gameBasicInfo.settingBytes[7] = 3;  // patterns
  systemDatabase = Game_Database();
  systemDatabase.kind = 2;
  systemDatabase.ResizeTypeCount(24);
  systemDatabase.types[9].rows.resize(1);
  systemDatabase.types[9].rows[0].strings[0] = "Chara/shadow.png";
  systemDatabase.types[14].rows.resize(100);
  gameVariables = Game_Variables();
  gameVariables.Reset();
  gameSystem = Game_System();
  gamePlayer = Game_Player();
  imageCache.Clear();
  GameRandom(2, 4242);

  TilesetRecord tileset;
  tileset.imageNames[0] = "Tiles/base.png";
  tileset.imageNames[1] = "Tiles/water.png";
  tileset.flags.assign(32, 0);
  for (int chip = 0; chip < 32; ++chip)
    tileset.flags.push_back(chip == 1 ? 0x40 : (chip >= 8 && chip < 16 ? 0x100 : (chip >= 16 && chip < 24 ? 0x10 : 0)));
  tileset.tags.assign(tileset.flags.size(), 0);
  MapFileRecord file;
  file.width = file.height = kSide;
  for (auto& layer : file.layers) layer.assign(kSide, std::vector<int32_t>(kSide, 100000));
  auto random = [] { return static_cast<int>(GameRandom(0) & 0x7FFFFFFF); };
  if (parts & 1)
    for (int x = 0; x < kSide; ++x)
      for (int y = 0; y < kSide; ++y) {
        int digits = 0;
        for (int q = 0; q < 4; ++q) digits = digits * 10 + random() % 5;
        file.layers[0][static_cast<size_t>(x)][static_cast<size_t>(y)] = 200000 + digits;
        if (random() % 4 == 0) file.layers[1][static_cast<size_t>(x)][static_cast<size_t>(y)] = 8 + random() % 8;
        if (random() % 10 == 0) file.layers[2][static_cast<size_t>(x)][static_cast<size_t>(y)] = 16 + random() % 8;
      }
  const int viewCols = 1920 / T, viewRows = 1080 / T;
  for (int i = 0; i < kEvents; ++i) {
    MapEventDef def;
    def.id = i;
    def.x = kCentre - viewCols / 2 + random() % viewCols;
    def.y = kCentre - viewRows / 2 + 1 + random() % (viewRows - 1);
    EventPage& page = def.pages[0];
    if (parts & 2) page.graphicFile = "Chara/walker.png";
    page.direction = static_cast<uint8_t>(2 + 2 * (i % 4));
    page.opacity = static_cast<uint8_t>(i % 10 < 3 ? 200 : 255);
    page.pageOptions = {0, 0, 0};  // shadow 0
    EventCommand end;
    end.args = {-1};
    page.commands = {end};
    if ((parts & 2) && i % 10 == 3) file.layers[1][static_cast<size_t>(def.x)][static_cast<size_t>(def.y)] = 1;
    file.events.push_back(def);
  }
  gameMap = Game_Map();
  gameMap.tilesetList = {tileset};
  gameMap.SetupFromRecord(1, file);
  for (size_t i = 0; i < gameMap.events.size(); ++i) {
    if (i % 20 == 5) gameMap.events[i].StartColorTint(60 << 16 | 100 << 8 | 180, 100);
    if (i % 20 == 15) gameMap.events[i].StartFlash(255 << 16 | 200 << 8 | 100, 0, 60);
  }
  gamePlayer.PlaceAt(kCentre, kCentre, false);
  gameMap.scrollX = (kCentre * T - screenWidth / 2) * 4;
  gameMap.scrollY = (kCentre * T - screenHeight / 2) * 4;
  if (parts & 4) {
    gameSystem.panoramaFile = "Picture/sky.png\n8\n4\n2";
    gameSystem.fogFile = "Picture/fog.png\n-8\n8\n1";
    gameSystem.fogOpacity = 128;
    gameSystem.fogBlend = 0;
    runtimeState.panoramaReload = runtimeState.fogReload = true;
  }
  frameCalls = FrameCalls();
  MapInstall();
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_MapDraw(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const int parts = static_cast<int>(state.range(3));
  // The library runs this function several times to choose the number of iterations: the scene is
  // built once per size and parts.
  static int built = -1;
  const int key = (width * 4096 + height) * 8 + parts;
  if (key != built) {
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "pyrel_bench_map_scene";
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
    WriteImages(data);
    kit::BackScreenResize(width, height);
    screenWidth = width;
    screenHeight = height;
    screenScale = 1;
    World(parts, data);
    DxScreenSetDrawTarget(-2);
    // The first frame loads every image; the files are not needed after it.
    frameCalls.drawMap();
    KitDrawFlush();
    std::filesystem::remove_all(data, ignored);
    built = key;
  }
  if (errors != 0) state.SkipWithError("the scene reported errors");
  KitDrawSetThreadCount(static_cast<int>(state.range(2)));
  double main = 0, record = 0;
  for (auto _ : state) {
    const double start = ThreadCpuMs();
    ++gameMap.frameCounter;
    frameCalls.backgroundsUpdate();
    // An outer batch holds the map's draws until the end of the frame, so that the time the calling
    // thread spends recording them shows apart.
    KitDrawBatchBegin();
    frameCalls.drawMap();
    const double recorded = ThreadCpuMs();
    KitDrawBatchEnd();
    const double end = ThreadCpuMs();
    record += recorded - start;
    main += end - start;
  }
  // The calling thread records the draws and then draws the first band itself: on an idle machine
  // with bands of equal work its time is the frame's wall time. With one band the draws are drawn
  // as they are recorded.
  state.counters["main_ms"] = benchmark::Counter(main, benchmark::Counter::kAvgIterations);
  state.counters["record_ms"] = benchmark::Counter(record, benchmark::Counter::kAvgIterations);
  KitDrawSetThreadCount(0);
}

BENCHMARK(BM_MapDraw)
    ->ArgNames({"w", "h", "threads", "parts"})
    ->Args({1920, 1080, 1, 7})->Args({1920, 1080, 2, 7})->Args({1920, 1080, 4, 7})->Args({1920, 1080, 8, 7})
    ->Args({1920, 1080, 1, 1})->Args({1920, 1080, 1, 2})->Args({1920, 1080, 1, 4})
    ->Args({1920, 1080, 8, 1})->Args({1920, 1080, 8, 2})->Args({1920, 1080, 8, 4})
    ->Args({640, 480, 1, 7})->Args({640, 480, 2, 7})->Args({640, 480, 4, 7})->Args({640, 480, 8, 7})
    ->Args({1920, 1080, 0, 7})->Args({640, 480, 0, 7})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
