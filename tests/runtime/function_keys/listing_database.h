#pragma once

// The system database the variable listing reads, for its tests: 24 types with their definitions,
// with rows (and empty names for them) only where the test asks for them.

#include <cstddef>
#include <initializer_list>
#include <utility>

#include "data/game_database.h"

namespace listing_test {

// Gives type `type` of the system database `count` rows with empty names.
inline void SetRows(int type, int count) {
  systemDatabase.types[static_cast<size_t>(type)].rows.resize(static_cast<size_t>(count));
  systemDatabase.definitions[static_cast<size_t>(type)].dataNames.assign(static_cast<size_t>(count), "");
}

// A new system database of 24 types, each with its definition; the types in rowCounts (type, count)
// have that many rows, the others none.
inline void ListingDatabase(std::initializer_list<std::pair<int, int>> rowCounts) {
  systemDatabase = Game_Database();
  systemDatabase.kind = 2;
  systemDatabase.ResizeTypeCount(24);
  systemDatabase.definitions.resize(24);
  for (int type = 0; type < 24; ++type) SetRows(type, 0);
  for (const auto& [type, count] : rowCounts) SetRows(type, count);
}

}  // namespace listing_test
