// The database commands through their handlers: command 251 exporting and importing 10,000 rows of
// 10 number items and 2 string items of 20 bytes (text expansion, the path gate and the file), and
// command 250 reading cells by number and by name. Goal: each CSV direction under 50 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_world.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/game_database.h"
#include "events/interpreter/event_text.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_variables.h"
#include "map/game_map.h"

namespace {

constexpr int V = 2000000;
constexpr int kRows = 10000;
constexpr int kRead = 1 << 12;
// Three separate bits, 65,536 + 131,072 + 262,144 = 458,752. The reads by name add them to kRead
// so that the strings, not the zeros in the arguments, choose the cell.
constexpr int kNames = 1 << 16 | 1 << 17 | 1 << 18;

EventCommand Cmd(std::vector<int> args, std::vector<std::string> strings = {}) {
  EventCommand c;
  c.args = std::move(args);
  c.strings = std::move(strings);
  return c;
}

// A game folder of its own and variable database type 0 with 10,000 full rows.
struct World {
  // The reference t is taken after ResizeTypeCount and d after definitions.resize, since a resize
  // can move the elements and leave an earlier reference dangling.
  World() {
    folder = std::filesystem::temp_directory_path() / ("pyrel-bench-db-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    gameFolder = folder.string() + "/";
    BenchRunningGame();
    variableDatabase = Game_Database();
    variableDatabase.kind = 1;
    variableDatabase.ResizeTypeCount(1);
    DbTypeContent& t = variableDatabase.types[0];
    t.itemCodes.clear();
    for (int i = 0; i < 10; ++i) t.itemCodes.push_back(1000 + i);
    t.itemCodes.push_back(2000);
    t.itemCodes.push_back(2001);
    variableDatabase.definitions.resize(1);
    DbTypeDef& d = variableDatabase.definitions[0];
    d.typeName = "Party";
    d.itemNames.clear();
    for (int i = 0; i < 12; ++i) d.itemNames.push_back("Item" + std::to_string(i));
    // Must come before the fill, which indexes dataNames without growing it.
    variableDatabase.ResizeType(0, kRows);
    for (int r = 0; r < kRows; ++r) {
      d.dataNames[static_cast<size_t>(r)] = "row" + std::to_string(r);
      for (int i = 0; i < 10; ++i) variableDatabase.SetNumber(0, r, i, r * 10 + i);
      // The padding shrinks as the row number grows, which keeps the text at 5 + 15 = 20 bytes:
      // row 42 gets 13 x and then 42.
      variableDatabase.SetString(0, r, 10, "name-" + std::string(15 - std::to_string(r).size(), 'x') + std::to_string(r));
      variableDatabase.SetString(0, r, 11, "note-" + std::string(15, 'y'));
    }
    DatabaseBuildNameMaps();
    ready = variableDatabase.GetString(0, kRows - 1, 10) == "name-xxxxxxxxxxx9999";
    gameMap = Game_Map();
    gameVariables = Game_Variables();
    gameVariables.Reset();
    runner.Init(false);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the program. gameFolder and eventErrorSink are globals set during construction, so
  // they are cleared for whatever runs next.
  ~World() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    gameFolder.clear();
    eventErrorSink = nullptr;
  }
  std::filesystem::path folder;
  Game_EventRunner runner;
  bool ready = false;
};

// cells is the total over all iterations, because a rate counter divides it by the whole measured
// time.
void Report(benchmark::State& state, int64_t cells) {
  state.SetItemsProcessed(cells);
  state.counters["cells/s"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
}

void BM_CsvExport10000Rows(benchmark::State& state) {
  World w;
  if (!w.ready) state.SkipWithError("the rows were not filled");
  // The name holds \v[1], which must expand to 0 for the check after the loop to find Party0.csv,
  // so that check covers the text expansion as well as the write.
  EventCommand c = Cmd({251, 0, 0, 0, 1 << 12, kRows}, {"Export/Party\\v[1].csv"});
  w.runner.currentCommand = &c;
  for (auto _ : state) w.runner.CommandDatabaseManagement();
  if (!std::filesystem::exists(w.folder / "Export/Party0.csv")) state.SkipWithError("no file written");
  Report(state, int64_t{state.iterations()} * kRows * 12);
}
BENCHMARK(BM_CsvExport10000Rows)->Unit(benchmark::kMillisecond);

void BM_CsvImport10000Rows(benchmark::State& state) {
  World w;
  // One export outside the timed loop makes the file that the import reads. The two commands
  // differ only in the fifth argument: 1 << 12 exports, 0 imports.
  EventCommand out = Cmd({251, 0, 0, 0, 1 << 12, kRows}, {"Export/Party.csv"});
  w.runner.currentCommand = &out;
  w.runner.CommandDatabaseManagement();
  EventCommand in = Cmd({251, 0, 0, 0, 0, kRows}, {"Export/Party.csv"});
  w.runner.currentCommand = &in;
  for (auto _ : state) w.runner.CommandDatabaseManagement();
  if (variableDatabase.GetString(0, 9999, 10) != "name-xxxxxxxxxxx9999") state.SkipWithError("the import differs");
  Report(state, int64_t{state.iterations()} * kRows * 12);
}
BENCHMARK(BM_CsvImport10000Rows)->Unit(benchmark::kMillisecond);

// Reads of single cells spread over the type: by number, then by type, data and item name.
void BM_CellReadByNumber(benchmark::State& state) {
  World w;
  std::vector<EventCommand> reads;
  // 37 shares no factor with 10,000, so the 1,000 steps land on 1,000 different rows, wrapping at
  // k = 271 to row 27. Building the commands here keeps their cost out of the time.
  for (int k = 0; k < 1000; ++k) reads.push_back(Cmd({250, 0, (k * 37) % kRows, k % 10, kRead, V + 5}));
  for (auto _ : state)
    for (EventCommand& c : reads) {
      w.runner.currentCommand = &c;
      w.runner.CommandDatabaseOperation();
    }
  Report(state, int64_t{state.iterations()} * 1000);
}
BENCHMARK(BM_CellReadByNumber);

void BM_CellReadByName(benchmark::State& state) {
  World w;
  std::vector<EventCommand> reads;
  for (int k = 0; k < 1000; ++k)
    reads.push_back(Cmd({250, 0, 0, 0, kRead | kNames, V + 5},
                        {"", "Party", "row" + std::to_string((k * 37) % kRows), "Item" + std::to_string(k % 10)}));
  for (auto _ : state)
    for (EventCommand& c : reads) {
      w.runner.currentCommand = &c;
      w.runner.CommandDatabaseOperation();
    }
  // Each read overwrites V + 5, so the last one is left: k = 999 gives row 36,963 % 10,000 =
  // 6,963, item 9, value 69,639. Row 0, item 0, which the zero arguments alone would name, holds
  // 0.
  if (gameVariables.GetNumber(V + 5) != ((999 * 37) % kRows) * 10 + 9) state.SkipWithError("the name read differs");
  Report(state, int64_t{state.iterations()} * 1000);
}
BENCHMARK(BM_CellReadByName);

}  // namespace
