/*
 * Drops old entries by count and compares two histories by their live entries alone.
 */
#include "map/shift_history.h"

#include <algorithm>

void ShiftHistory::PopBack() {
  if (empty()) return;
  ++dropped_;
  const size_t live = size();
  if (live == 0) {
    Clear();
  } else if (dropped_ > live) {
    // Moves fewer entries than were dropped since the last compaction.
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(2 * dropped_));
    dropped_ = 0;
  }
}

bool operator==(const ShiftHistory& a, const ShiftHistory& b) {
  return a.size() == b.size() && std::equal(a.data_.begin() + static_cast<std::ptrdiff_t>(2 * a.dropped_), a.data_.end(),
                                            b.data_.begin() + static_cast<std::ptrdiff_t>(2 * b.dropped_));
}
