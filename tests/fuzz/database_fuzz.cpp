/*
 * Loads one input as two buffers into the shared userDatabase, then queries it with indexes inside
 * and just outside its ranges, discarding the results.
 */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/game_database.h"
#include "data_fuzz_hooks.h"

// Input: int32 n, then n bytes of ".dat" and the rest as the ".project". The loaded database is then
// read through every access path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallDataHooks();
  if (size < 4) return 0;
  uint32_t n = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
               (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
  // A length beyond the input is cut to what is left: with size 10 and n 100, n becomes 6 and
  // project is empty.
  if (n > size - 4) n = static_cast<uint32_t>(size - 4);
  const std::vector<uint8_t> dat(data + 4, data + 4 + n);
  const std::vector<uint8_t> project(data + 4 + n, data + size);
  Game_Database& db = userDatabase;
  db = Game_Database();
  db.kind = 0;
  try {
    db.LoadBytes(dat, project, kFuzzPath);
  } catch (const FuzzProgramExit&) {
  }
  DatabaseBuildNameMaps();
  std::string text;
  // Both -1 and the count itself are out of range on purpose; data and item indexes stop at 19,
  // which bounds the work for large counts.
  for (int t = -1; t <= db.GetTypeCount(); ++t) {
    for (int d = -1; d <= db.GetDataCount(t) && d < 20; ++d) {
      for (int i = -1; i <= db.GetItemCount(t) && i < 20; ++i) {
        db.GetNumber(t, d, i);
        db.GetString(text, t, d, i);
      }
      db.GetDataName(text, t, d, 0);
    }
  }
  if (db.GetTypeCount() > 0) db.DatabaseCsvText(0, 0, 3);
  db = Game_Database();
  db.kind = 0;
  return 0;
}
