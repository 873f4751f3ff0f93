#pragma once

// Command 121's integer arithmetic, shared by its general handler and by the inline form the
// dispatcher runs for the plainest commands of unpreprocessed lists (map-event pages mostly).
//
// The inline form takes only commands whose every effect it can see in advance: one destination, no
// indirection, no real-number mode, calculations 0 to 5 and assignments 0 to 8, ids that are
// literals, normal or spare variables, or self variables of map events whose cells already exist.
// Anything else (a missing cell, a report, a string, a watch on values) leaves the command to the
// general handler, before anything has changed. Its results are the general handler's, bit for bit;
// tests/events run both on a table of commands and compare them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "data/event_command.h"
#include "data/game_basic_info.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_variables.h"
#include "events/commands/message_commands.h"
#include "map/game_map.h"

inline int64_t VariableClampToTwoBillion(int64_t v) {
  return v < -2000000000 ? -2000000000 : (v > 2000000000 ? 2000000000 : v);
}

inline int64_t VariableClampToMillion(bool on, int64_t v) {
  if (!on) return v;
  return v < -999999 ? -999999 : (v > 999999 ? 999999 : v);
}

inline int32_t VariableLow32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Calculations 0 to 5 of the integer mode (a + b, a - b, a x b, a / b, a mod b, a and b). The
// operands are int32 values, so no product overflows 64 bits.
inline int64_t VariableCalculate(int calc, int64_t a, int64_t b) {
  switch (calc) {
    case 0: return VariableClampToTwoBillion(a + b);
    case 1: return VariableClampToTwoBillion(a - b);
    case 2: return VariableClampToTwoBillion(a * b);
    case 3: return a / (b == 0 ? 1 : b);
    case 4: return a % (b == 0 ? 1 : b);
    case 5: return a & b;
    default: return 0;
  }
}

// Assignments 0 to 8 of the integer mode; `cur` is an int32 value and `r` at most 2^31 in size.
inline int64_t VariableAssign(int assign, int64_t cur, int64_t r) {
  switch (assign) {
    case 0: return r;
    case 1: return VariableClampToTwoBillion(cur + r);
    case 2: return VariableClampToTwoBillion(cur - r);
    case 3: return VariableClampToTwoBillion(cur * r);
    case 4: return cur / (r == 0 ? 1 : r);
    case 5: return cur % (r == 0 ? 1 : r);
    case 6: return cur > r ? cur : r;
    case 7: return cur < r ? cur : r;
    case 8: {
      const int64_t low = static_cast<int32_t>(r);
      return low < 0 ? -low : low;
    }
    default: return 0;
  }
}

// What the inline form reads of the world around a command, taken once per batch of the dispatcher
// and again after every handler (only a handler can resize a table, start a value watch or change
// the runner, the map or the data version).
struct QuickVariableView {
  bool enabled = false;  // no value watch is on
  // Self variables of map events are read on the runner's map when it sets the override for every
  // access; a common event of newer data consumes a pending override with its first access and
  // reads the current map after it, so there only the normal and spare variables are taken here.
  bool ownMap = false;
  int map = -1;
  int32_t* normals = nullptr;
  uint32_t normalCount = 0;
};

inline QuickVariableView Game_EventRunner::MakeQuickView() const {
  QuickVariableView v;
  v.enabled = valueWatchIds.empty();
  v.ownMap = commonId == -1 || dataVersion < 317;
  v.map = mapId >= 0 ? mapId : gameMap.mapId;
  auto& arrays = gameVariables.variableArrays;
  if (!arrays.empty() && arrays.front().size() <= 100000) {
    v.normals = arrays.front().data();
    v.normalCount = static_cast<uint32_t>(arrays.front().size());
  }
  return v;
}

// The cell behind a number id as this runner reads and writes it, when no access has a side effect
// beyond the one-shot map override: null otherwise.
inline int32_t* Game_EventRunner::QuickCell(int id, const QuickVariableView& view) {
  // The normal variables first, by far the most used.
  const uint32_t normal = static_cast<uint32_t>(id) - 2000000u;
  if (normal < view.normalCount) return view.normals + normal;
  if (id >= 2000000) {
    if (id > 2999999 || id < 2100000) return nullptr;
    // x / 100,000 by a reciprocal, exact for every x below 7 x 10^9 (x is below 10^6 here).
    const uint64_t x = static_cast<uint64_t>(id - 2000000);
    const uint64_t array = (x * 5629499535ull) >> 49, index = x - array * 100000u;
    // Every index is compared with its vector's size before an element is addressed: a pointer
    // formed past the end (begin() + n on an empty table) is undefined even when it is never read.
    // The size of a vector of vectors is a subtraction and a multiplication by a constant.
    auto& arrays = gameVariables.variableArrays;
    if (array >= arrays.size()) return nullptr;
    std::vector<int32_t>& row = arrays[array];
    if (index >= row.size()) return nullptr;
    return row.data() + index;
  }
  if (id < 1000000 || id > 1499999 || !view.ownMap) return nullptr;
  int event = (id % 100000) / 10;
  if (id >= 1100000 && id <= 1199999) {
    // This event's own: no event (a report) or an id past the self range takes the general path.
    if (eventId < 0 || eventId >= 10000) return nullptr;
    event = eventId;
  }
  const int map = view.map;
  auto& maps = gameVariables.selfVariables;
  if (map < 0 || map >= Game_Variables::kMaxSelfMaps || static_cast<size_t>(map) >= maps.size()) return nullptr;
  auto& events = maps[static_cast<size_t>(map)];
  if (static_cast<size_t>(event) >= events.size()) return nullptr;
  auto& slots = events[static_cast<size_t>(event)];
  const unsigned slot = static_cast<unsigned>(id % 10);
  if (slot >= slots.size()) return nullptr;
  return slots.data() + slot;
}

// One assignment of one calculation, as a straight line of code: the inline form picks it by the
// assignment and calculation byte (bits 8 to 15 of the option word) with one indexed call.
using QuickCompute = int32_t (*)(int64_t cur, int64_t a, int64_t b, bool million);

template <int kAssign, int kCalc>
int32_t QuickComputeOf(int64_t cur, int64_t a, int64_t b, bool million) {
  return VariableLow32(VariableClampToMillion(million, VariableAssign(kAssign, cur, VariableCalculate(kCalc, a, b))));
}

template <size_t... kShapes>
constexpr std::array<QuickCompute, 256> QuickComputeTable(std::index_sequence<kShapes...>) {
  // Assignments 0 to 8 against calculations 0 to 5; every other byte is left to the general path.
  return {((kShapes & 15) <= 8 && (kShapes >> 4) <= 5
               ? &QuickComputeOf<static_cast<int>(kShapes & 15), static_cast<int>(kShapes >> 4)>
               : nullptr)...};
}

inline constexpr std::array<QuickCompute, 256> kQuickComputes = QuickComputeTable(std::make_index_sequence<256>());

inline bool Game_EventRunner::QuickVariableOperation(const EventCommand& c, const QuickVariableView& view) {
  if (!view.enabled || c.args.size() < 5 || !c.targets.empty()) return false;
  const int32_t* args = c.args.data();
  const int option = args[4];
  // Ranges, real numbers and the indirect forms (the destination or an operand read through a
  // variable) take the general path, as do random numbers, angles, sines and cosines.
  const QuickCompute compute = kQuickComputes[static_cast<size_t>((option >> 8) & 0xFF)];
  if ((option & (2 | 16 | 32 | 64 | 0x10000)) || !compute) return false;
  int32_t* target = QuickCell(args[1], view);
  if (!target) return false;
  int64_t a = args[2], b = args[3];
  if (!(option & 4) && a >= 1000000) {
    const int32_t* cell = QuickCell(static_cast<int>(a), view);
    if (!cell) return false;
    a = *cell;
  }
  if (!(option & 8) && b >= 1000000) {
    const int32_t* cell = QuickCell(static_cast<int>(b), view);
    if (!cell) return false;
    b = *cell;
  }
  gameMap.pageRefreshRequest = true;
  *target = compute(*target, a, b, option & 1);
  gameVariables.mapOverride = -1;
  return true;
}
