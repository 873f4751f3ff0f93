#include "map/event_columns.h"

#include <algorithm>
#include <cstdint>

#include "map/game_map.h"
#include "map/map_math.h"

bool mapEventScanOnly = false;

namespace {

// Wider maps are checked by scanning every event (no map file this wide is read; the bound keeps a
// hostile width from sizing the index).
constexpr int kMaxColumns = 1 << 16;

}  // namespace

bool EventColumns::IsCurrent(const Game_Map& map) const {
  return built_ && data_ == static_cast<const void*>(map.events.data()) && count_ == map.events.size() &&
         generation_ == map.eventsGeneration && width2_ == 2 * map.GetWidth() && loopX_ == (map.loopX != 0);
}

int EventColumns::ColumnOf(int x) const {
  if (loopX_) return WrapHalf(x, width2_);
  return x >= 0 && x < width2_ ? x : width2_;  // the last slot is the off-map list
}

bool EventColumns::Sync(const Game_Map& map) {
  const int64_t width2 = 2LL * map.GetWidth();
  if (width2 <= 0 || width2 > kMaxColumns) {
    built_ = false;
    return false;
  }
  if (IsCurrent(map)) return true;
  data_ = map.events.data();
  count_ = map.events.size();
  generation_ = map.eventsGeneration;
  width2_ = static_cast<int>(width2);
  loopX_ = map.loopX != 0;
  for (auto& column : columns_) column.clear();
  columns_.resize(static_cast<size_t>(width2_) + 1);
  columnOf_.resize(count_);
  slotOf_.resize(count_);
  for (size_t i = 0; i < count_; ++i) {
    const int column = ColumnOf(map.events[i].x);
    columnOf_[i] = column;
    slotOf_[i] = columns_[static_cast<size_t>(column)].size();
    columns_[static_cast<size_t>(column)].push_back(static_cast<int>(i));
  }
  built_ = true;
  return true;
}

void EventColumns::XChanged(const Game_Map& map, size_t index) {
  if (!IsCurrent(map) || index >= count_) return;  // rebuilt at the next query
  const int column = ColumnOf(map.events[index].x);
  const int old = columnOf_[index];
  if (column == old) return;
  // The event leaves its slot to the column's last one: a crowded column costs no search.
  auto& from = columns_[static_cast<size_t>(old)];
  const size_t slot = slotOf_[index];
  if (slot < from.size() && from[slot] == static_cast<int>(index)) {
    const int last = from.back();
    from[slot] = last;
    slotOf_[static_cast<size_t>(last)] = slot;
    from.pop_back();
  }
  auto& to = columns_[static_cast<size_t>(column)];
  slotOf_[index] = to.size();
  to.push_back(static_cast<int>(index));
  columnOf_[index] = column;
}

void GridXChanged(const GridX* coordinate) {
  const auto& events = gameMap.events;
  if (events.empty()) return;
  const auto at = reinterpret_cast<uintptr_t>(coordinate), base = reinterpret_cast<uintptr_t>(events.data());
  if (at < base || at >= base + events.size() * sizeof(Game_Event)) return;  // not an event of the map
  const size_t index = (at - base) / sizeof(Game_Event);
  if (&events[index].x != coordinate) return;
  gameMap.eventColumns.XChanged(gameMap, index);
}
