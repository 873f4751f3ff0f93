#pragma once

// The running game the event benchmarks start from.

#include <string>

#include "core/error_report.h"
#include "core/runtime_state.h"
#include "data/game_database.h"

inline void BenchQuietReport(const std::string&, const std::string&, const std::string&) {}

// Error reports go nowhere, the runtime state is fresh and in play, and the system database is empty
// but for its 24 types and 100 rows of type 14.
inline void BenchRunningGame() {
  eventErrorSink = &BenchQuietReport;
  runtimeState = RuntimeState();
  runtimeState.gameState = 1;
  systemDatabase = Game_Database();
  systemDatabase.kind = 2;
  systemDatabase.ResizeTypeCount(24);
  systemDatabase.types[14].rows.resize(100);
}
