#pragma once

#include <cstddef>
#include <vector>

class Game_Map;

// Which events of the current map stand in which half-tile column: the blocking check of a move looks
// at the events of three columns instead of at every event. On a map that loops horizontally an event
// is filed under its x wrapped by the map's width in half tiles; on one that does not, under its x as
// it is, and an x outside 0 .. 2W - 1 goes into one off-map list (such an event is beside no column at
// the other edge). Every change of an event's x reports here (see GridX); a new event list (other
// storage, another size or generation), another width or another horizontal looping is noticed at the
// next query and rebuilds the index from the events. Only the global map keeps its index current;
// copies start unbuilt.
class EventColumns {
 public:
  EventColumns() = default;
  EventColumns(const EventColumns&) {}
  EventColumns& operator=(const EventColumns&) {
    Invalidate();
    return *this;
  }

  // Makes the index match the map's events. False when the map's width gives no columns to index
  // (0 or less, or too many), where the caller scans every event instead.
  bool Sync(const Game_Map& map);
  // The indexes into the map's events of those filed under `column` (0 .. 2W - 1, after Sync).
  const std::vector<int>& At(int column) const { return columns_[static_cast<size_t>(column)]; }
  // After Sync on a map that does not loop horizontally: the events whose x lies outside 0 .. 2W - 1.
  const std::vector<int>& OffMap() const { return columns_[static_cast<size_t>(width2_)]; }
  void XChanged(const Game_Map& map, size_t index);
  void Invalidate() { built_ = false; }

 private:
  bool IsCurrent(const Game_Map& map) const;
  int ColumnOf(int x) const;

  bool built_ = false;
  const void* data_ = nullptr;
  size_t count_ = 0;
  int generation_ = 0;
  int width2_ = 0;
  bool loopX_ = false;
  std::vector<std::vector<int>> columns_;  // 2W columns, then the off-map list
  std::vector<int> columnOf_;
  std::vector<size_t> slotOf_;  // each event's place in its column's list
};

// When set, moves check every event instead of the column index: the index's tests run both.
extern bool mapEventScanOnly;
