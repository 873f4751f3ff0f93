#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/game_database.h"
#include "data_fuzz_hooks.h"

// A CSV import into a type of four items (number, string, string, number) of three rows, counted
// and then stored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallDataHooks();
  Game_Database db;
  db.kind = 0;
  DbTypeContent t;
  t.itemCodes = {1000, 2000, 2001, 1001};
  t.rows.assign(3, DbDataRow());
  for (auto& row : t.rows) {
    row.numbers = {0, 0};
    row.strings = {"", ""};
  }
  db.types.push_back(t);
  db.definitions.emplace_back();
  const std::vector<uint8_t> bytes(data, data + size);
  const int rows = size > 0 ? data[0] % 5 : 0;
  db.DatabaseCsvParse(bytes, 0, 0, rows, false);
  db.DatabaseCsvParse(bytes, 0, 1, rows, true);
  return 0;
}
