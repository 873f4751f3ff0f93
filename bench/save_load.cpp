// Saving the running game into a slot and loading a save into the running game, on a large play:
// 10,000 normal variables, 1,000 string variables of 32 bytes and a full variable database (10 types
// of 10,000 rows, 4 number items and 1 string item of 16 bytes). The parts of the save are timed
// apart: encoding the set, the atomic replace with its fsyncs, and a plain write of the same bytes.
// Also many new save files made in one frame by single-value writes, and the parts one of them costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/file_helpers.h"
#include "core/globals.h"
#include "data/data_notice.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "datawriter/data_writer.h"
#include "events/store/game_system.h"
#include "events/store/game_variables.h"
#include "events/saves/save_cache.h"
#include "events/saves/save_file.h"
#include "platform/files/kit_file.h"
#include "platform/files/kit_os.h"

namespace {

void Quiet(bool, const std::string&, const std::string&, const std::string&) {}

struct Game {
  std::filesystem::path folder;
  Game() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // Below the current folder rather than the system temp folder, whose listing other programs keep
    // changing: every path the layer resolves is walked from the root.
    folder = std::filesystem::current_path() / ("pyrel-save-bench-" + std::to_string(stamp));
    std::filesystem::create_directories(folder);
    gameFolder = folder.string() + "/";
    dataFolder = gameFolder + "Data/";
    dataErrorReportHook = &Quiet;
    gameBasicInfo.texts.assign(13, std::string());
    gameBasicInfo.texts[0] = "Bench Game";

    Game_Database system;
    system.kind = 2;
    system.ResizeTypeCount(24);
    system.types[14].rows.resize(10000);
    Game_Database variable;
    variable.kind = 1;
    variable.ResizeTypeCount(10);
    for (auto& type : variable.types) {
      type.itemCodes = {1000, 1001, 1002, 1003, 2000};
      type.rows.assign(10000, DbDataRow{{1, 22, 333, 4444}, {"sixteen bytes..."}});
    }
    Game_Database user;
    user.kind = 0;
    user.ResizeTypeCount(1);
    Write("SysDataBase", system);
    Write("DataBase", user);
    Write("CDataBase", variable);
    DatabaseLoadAll(false);
    DatabaseBuildNameMaps();
    gameVariables = Game_Variables();
    gameVariables.Reset();
    for (int i = 0; i < 10000; ++i) gameVariables.variableArrays[0][i] = i * 7;
    gameVariables.stringVariables.assign(1000, std::string(32, 's'));
  }
  ~Game() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  void Write(const std::string& name, const Game_Database& db) {
    const DatabaseFiles files = DatabaseWrite(db, {});
    WriterSaveFile(dataFolder + "BasicData/" + name + ".dat", files.dat);
    WriterSaveFile(dataFolder + "BasicData/" + name + ".project", files.project);
  }
};

Game& TheGame() {
  static Game game;
  return game;
}

void BM_SaveSlotWrite(benchmark::State& state) {
  TheGame();
  for (auto _ : state) {
    if (!SaveSlotWrite(1, "Save/SaveData")) state.SkipWithError("save failed");
  }
  state.counters["file_bytes"] = static_cast<double>(KitFileSize(gameFolder + "Save/SaveData01.sav"));
}
BENCHMARK(BM_SaveSlotWrite)->Unit(benchmark::kMillisecond);

void BM_SaveEncodeOnly(benchmark::State& state) {
  TheGame();
  GameStateSet set;
  set.Capture();
  for (auto _ : state) benchmark::DoNotOptimize(SaveFileEncode(set));
}
BENCHMARK(BM_SaveEncodeOnly)->Unit(benchmark::kMillisecond);

// Single values written into a save that the cache holds, as command 222 queues them (no flush): a
// frame of N writes. The time per write stays flat in N; each write takes the cache's lock and the
// running game's values the close writer would write it with.
void BM_SaveValueWritesQueued(benchmark::State& state) {
  TheGame();
  const int writes = static_cast<int>(state.range(0));
  SaveSlotWrite(2, "Save/SaveData");
  for (auto _ : state) {
    for (int i = 0; i < writes; ++i) SaveFileSetNumber(2, 2000000 + i % 100, i, "Save/SaveData");
  }
  SaveCacheReset();
  state.SetComplexityN(writes);
  state.SetItemsProcessed(state.iterations() * writes);
}
BENCHMARK(BM_SaveValueWritesQueued)->RangeMultiplier(4)->Range(1024, 16384)->Complexity(benchmark::oN);

void BM_AtomicReplaceOnly(benchmark::State& state) {
  TheGame();
  GameStateSet set;
  set.Capture();
  const std::vector<uint8_t> bytes = SaveFileEncode(set);
  const std::string path = gameFolder + "atomic.sav";
  for (auto _ : state) benchmark::DoNotOptimize(KitFileWriteAtomic(path, bytes.data(), bytes.size()));
}
BENCHMARK(BM_AtomicReplaceOnly)->Unit(benchmark::kMillisecond);

// The same bytes written plainly (no read-back, no fsync, no rename), to show fsync's share.
void BM_PlainWriteOnly(benchmark::State& state) {
  TheGame();
  GameStateSet set;
  set.Capture();
  const std::vector<uint8_t> bytes = SaveFileEncode(set);
  const std::string path = gameFolder + "plain.sav";
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}
BENCHMARK(BM_PlainWriteOnly)->Unit(benchmark::kMillisecond);

void BM_SaveFileReadIntoGame(benchmark::State& state) {
  TheGame();
  SaveSlotWrite(2, "Save/SaveData");
  for (auto _ : state) {
    if (!SaveFileRead(2, true, false, "Save/SaveData")) state.SkipWithError("load failed");
    SaveApplyLoaded();
  }
}
BENCHMARK(BM_SaveFileReadIntoGame)->Unit(benchmark::kMillisecond);

void BM_SaveFileReadCheckOnly(benchmark::State& state) {
  TheGame();
  SaveSlotWrite(3, "Save/SaveData");
  for (auto _ : state) {
    saveCache.Clear();
    if (!SaveFileRead(3, false, false, "Save/SaveData")) state.SkipWithError("read failed");
  }
}
BENCHMARK(BM_SaveFileReadCheckOnly)->Unit(benchmark::kMillisecond);

// An empty save folder and a save cache and file layer that know nothing of it: every slot is new.
void FreshSaveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(gameFolder + "Save", ignored);
  std::filesystem::create_directories(gameFolder + "Save");
  SaveCacheReset();
  KitFileCacheClear();
}

// A frame that writes one value into each of K new save files (command 222 into slots 101..100+K),
// then the end-of-frame flush that writes them whole: each slot is a new file in the same folder.
// The time per slot stays flat in K.
void BM_NewSlotsMarkedAndFlushed(benchmark::State& state) {
  TheGame();
  // The player names its game folder to the file layer at start-up.
  KitFileSetGameFolder(gameFolder);
  const int slots = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    FreshSaveFolder();
    state.ResumeTiming();
    for (int i = 0; i < slots; ++i) SaveFileSetNumber(101 + i, 2000000, i, "Save/SaveData");
    saveCache.FlushDirty();
  }
  if (KitFileSize(gameFolder + "Save/SaveData" + std::to_string(100 + slots) + ".sav") <= 0)
    state.SkipWithError("the last slot was not written");
  SaveCacheReset();
  KitFileSetGameFolder("");
  state.SetComplexityN(slots);
  state.SetItemsProcessed(state.iterations() * slots);
}
// What one new slot of the frame above is made of, each part timed on its own over a batch of new
// slots in one folder (counters in microseconds per slot): the reader's look for the missing file,
// the folder check, the empty placeholder made at the mark (and, for comparison, the same empty
// file written durably), and at the flush the encoding, the free-space look and the durable write.
void BM_NewSlotParts(benchmark::State& state) {
  TheGame();
  KitFileSetGameFolder(gameFolder);
  const int slots = 500;
  using Clock = std::chrono::steady_clock;
  Clock::duration look{}, folders{}, placeholder{}, durableEmpty{}, encode{}, freeSpace{}, write{};
  auto timed = [](Clock::duration* total, auto&& part) {
    const auto start = Clock::now();
    part();
    *total += Clock::now() - start;
  };
  for (auto _ : state) {
    state.PauseTiming();
    FreshSaveFolder();
    state.ResumeTiming();
    for (int i = 0; i < slots; ++i) {
      const std::string name = "Save/SaveData" + std::to_string(101 + i) + ".sav";
      const std::string path = gameFolder + name;
      timed(&look, [&] { SaveFileRead(101 + i, false, false, "Save/SaveData", SaveReadFor::Writing); });
      timed(&folders, [&] { CreatePathFolders(name, gameFolder); });
      timed(&placeholder, [&] { KitFileWriteEmpty(path); });
      timed(&durableEmpty, [&] { KitFileWriteAtomic(gameFolder + "Save/Durable" + std::to_string(i), "", 0); });
      GameStateSet set;
      set.variableDb.types.clear();
      set.variableDb.definitions.clear();
      set.Link();
      set.variables.SetNumber(2000000, i, &set.variableDb);
      std::vector<uint8_t> bytes;
      timed(&encode, [&] { bytes = SaveFileEncode(set); });
      timed(&freeSpace, [&] { benchmark::DoNotOptimize(KitDiskFreeSpaceGet(gameFolder + "Save/")); });
      timed(&write, [&] { KitFileWriteAtomic(path, bytes.data(), bytes.size()); });
    }
  }
  const double per = static_cast<double>(state.iterations()) * slots;
  auto us = [per](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count() / per; };
  state.counters["look_us"] = us(look);
  state.counters["folders_us"] = us(folders);
  state.counters["placeholder_us"] = us(placeholder);
  state.counters["durable_empty_us"] = us(durableEmpty);
  state.counters["encode_us"] = us(encode);
  state.counters["free_space_us"] = us(freeSpace);
  state.counters["durable_write_us"] = us(write);
  SaveCacheReset();
  KitFileSetGameFolder("");
}
BENCHMARK(BM_NewSlotParts)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK(BM_NewSlotsMarkedAndFlushed)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
