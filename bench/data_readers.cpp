// Load times of the game data readers on files of a large game, and database cell access.
#include <benchmark/benchmark.h>

#include "data/common_event.h"
#include "data/data_notice.h"
#include "data/game_database.h"
#include "data/map_file.h"
#include "datawriter/data_writer.h"

namespace {

// Each file timed below is written with these options, so the loaders work on the scrambled header
// form; the seeds are constants, which keeps the input alike from run to run.
DataWriteOptions Scrambled() {
  DataWriteOptions o;
  o.form = DataHeaderForm::Scrambled;
  o.seeds = {17, 91, 200};
  return o;
}

// types and definitions run in parallel: index t in one belongs with index t in the other, so each
// pass appends to both. Ten item codes go with ten entries in each item list, and 1,000 rows with
// 1,000 data names; change such counts together.
Game_Database LargeDatabase() {
  Game_Database db;
  for (int t = 0; t < 20; ++t) {
    DbTypeContent c;
    c.itemCodes = {1000, 2000, 1001, 2001, 1002, 2002, 1003, 2003, 1004, 2004};
    c.rows.assign(1000, DbDataRow());
    for (auto& row : c.rows) {
      row.numbers = {1, 2, 3, 4, 5};
      row.strings = {"name", "a longer description text", "", "x", "yz"};
    }
    db.types.push_back(c);
    DbTypeDef d;
    d.typeName = "Type" + std::to_string(t);
    d.itemNames.assign(10, "item");
    d.dataNames.assign(1000, "row");
    d.itemDefaults.assign(10, 0);
    d.itemTexts.assign(10, "");
    d.itemTextLists.assign(10, {});
    d.itemNumberLists.assign(10, {});
    db.definitions.push_back(d);
  }
  return db;
}

// Puts do-nothing functions in two global hooks, which stay in place for benchmarks that run later
// in the same process.
void QuietHooks() {
  dataMessageBoxHook = [](const std::string&, const std::string&) {};
  dataErrorReportHook = [](bool, const std::string&, const std::string&, const std::string&) {};
}

// 20 types x 1,000 rows x 10 items: 200,000 cells, 100,000 strings.
void BM_DatabaseLoad(benchmark::State& state) {
  QuietHooks();
  const DatabaseFiles files = DatabaseWrite(LargeDatabase(), Scrambled());
  for (auto _ : state) {
    // A new object for each pass keeps a load from starting on the rows of the last one; making
    // and destroying it counts in the time.
    Game_Database db;
    db.LoadBytes(files.dat, files.project, "bench");
    benchmark::DoNotOptimize(db.types.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(files.dat.size() + files.project.size()));
}
BENCHMARK(BM_DatabaseLoad)->Unit(benchmark::kMillisecond);

// A 200 x 200 map with 300 events of two pages and 20 commands each.
void BM_MapLoad(benchmark::State& state) {
  QuietHooks();
  MapFileRecord m;
  m.width = 200;
  m.height = 200;
  for (auto& layer : m.layers) layer.assign(200, std::vector<int32_t>(200, 100000));
  MapEventDef e;
  e.pages.resize(2);
  for (auto& p : e.pages) {
    p.commands.assign(20, EventCommand());
    for (auto& c : p.commands) {
      c.args = {101, 1, 2};
      c.strings = {"message text"};
    }
  }
  for (int i = 0; i < 300; ++i) {
    // One event is the template and only its id changes, 0 to 299, so the map holds 300 x 2 x 20 =
    // 12,000 commands.
    e.id = i;
    m.events.push_back(e);
  }
  const std::vector<uint8_t> file = MapFileWrite(m, Scrambled());
  for (auto _ : state) {
    MapFileRecord record;
    MapFileLoadBytes(record, file, "bench.mps");
    benchmark::DoNotOptimize(record.events.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_MapLoad)->Unit(benchmark::kMillisecond);

// 1,000 common events of 100 commands.
void BM_CommonEventLoad(benchmark::State& state) {
  QuietHooks();
  std::vector<Game_CommonEvent> list(1000);
  for (auto& e : list) {
    e.name = "event";
    e.commands.assign(100, EventCommand());
    for (auto& c : e.commands) c.args = {121, 1000000, 0, 5, 0};
  }
  const std::vector<uint8_t> file = CommonEventFileWrite(list, Scrambled());
  for (auto _ : state) {
    // The result lands in the global commonEventList, not in a local as in the loads above, so it
    // outlives the loop.
    CommonEventLoadBytes(file, "bench.dat");
    benchmark::DoNotOptimize(commonEventList.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_CommonEventLoad)->Unit(benchmark::kMillisecond);

void BM_DatabaseGetNumber(benchmark::State& state) {
  QuietHooks();
  Game_Database db = LargeDatabase();
  int64_t sum = 0;
  for (auto _ : state) {
    // The type changes on every read while the row climbs: d = 21 reads type 1, row 21.
    for (int d = 0; d < 1000; ++d) sum += db.GetNumber(d % 20, d, 4);
  }
  // Using the sum after the loop keeps the compiler from dropping the reads.
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_DatabaseGetNumber);

}  // namespace
