/*
 * Keeps a newest-first history of shifts in two parallel lists, from which followers read their
 * delayed movement and the save block is built.
 */
#include "support/reference_follower_shifts.h"

#include <algorithm>

bool ReferenceFollowerShifts::Record(int dx, int dy) {
  if (dx == 0 && dy == 0) return false;
  lists[0].insert(lists[0].begin(), dx);
  lists[1].insert(lists[1].begin(), dy);
  return true;
}

std::pair<int, int> ReferenceFollowerShifts::FollowerShift(size_t k, int spacing, bool hold) const {
  const auto& hx = lists[0];
  const auto& hy = lists[1];
  int dx = 0, dy = 0;
  if (!hold) {
    // Followers lie 3 * spacing entries apart, at least 1: with spacing 2, follower 1 reads entry
    // 6. Too short a history gives no shift.
    const size_t index = k * static_cast<size_t>(std::max(1, 3 * spacing));
    if (index < hx.size() && index < hy.size()) dx = hx[index], dy = hy[index];
  } else if (hx.size() > 1 && !hy.empty()) {
    dx = hx[0];
    dy = hy[0];
  }
  return {dx, dy};
}

void ReferenceFollowerShifts::Trim(int spacing, bool hold) {
  // Each call drops at most one entry: with spacing 2, the 37th goes and 36 stay.
  if (!hold && static_cast<int64_t>(lists[0].size()) > 18LL * spacing) {
    lists[0].pop_back();
    if (!lists[1].empty()) lists[1].pop_back();
  }
}

std::vector<int32_t> ReferenceFollowerShifts::SavedInts() const {
  const size_t shifts = std::min(lists[0].size(), lists[1].size());
  std::vector<int32_t> out{static_cast<int32_t>(shifts)};
  for (size_t i = 0; i < shifts; ++i) {
    out.push_back(lists[0][i]);
    out.push_back(lists[1][i]);
  }
  return out;
}
