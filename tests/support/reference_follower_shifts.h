#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The player's pixel-shift history as it was kept before its ends were made O(1): two int lists,
// newest first, each new shift inserted at the front of both and the trim erasing from their backs.
// The tests run random plays through it and the player and compare every answer and the saved ints.
struct ReferenceFollowerShifts {
  std::vector<int> lists[2];

  // Game_Player::RecordShift; true when a shift was recorded.
  bool Record(int dx, int dy);
  // The shift follower k replays (Game_Player::UpdateFollowers).
  std::pair<int, int> FollowerShift(size_t k, int spacing, bool hold) const;
  // The drop after a recorded shift (Game_Player::UpdateFollowers).
  void Trim(int spacing, bool hold);
  // The tail of the player's save block: the count, then each entry's dx and dy, newest first.
  std::vector<int32_t> SavedInts() const;
};
