#pragma once

#include <cstddef>
#include <vector>

// The player's pixel shifts, newest first, each entry a horizontal and a vertical shift. Every moving
// frame adds an entry at the front and the trim drops one from the back, and a long play (or a long
// hold of the followers, which stops the trim) makes the list very long: both ends must cost O(1).
//
// Stored oldest first, so that the newest end is the back of the storage; entries dropped from the old
// end are only counted, and the storage is compacted once the dropped part outgrows the live one, which
// makes a drop O(1) amortised. An empty history holds no allocation: there is one in every character.
class ShiftHistory {
 public:
  size_t size() const { return data_.size() / 2 - dropped_; }
  bool empty() const { return size() == 0; }

  // Entry i counted from the newest (i < size()).
  int Dx(size_t i) const { return data_[Place(i)]; }
  int Dy(size_t i) const { return data_[Place(i) + 1]; }

  // A new entry at the front.
  void PushFront(int dx, int dy) {
    data_.push_back(dx);
    data_.push_back(dy);
  }
  // Drops the oldest entry; nothing when empty.
  void PopBack();
  void Clear() {
    data_.clear();
    dropped_ = 0;
  }
  // n entries of (0, 0), then filled by Set: the save reader's order, newest first.
  void AssignZeros(size_t n) {
    data_.assign(2 * n, 0);
    dropped_ = 0;
  }
  void Set(size_t i, int dx, int dy) {
    data_[Place(i)] = dx;
    data_[Place(i) + 1] = dy;
  }

  friend bool operator==(const ShiftHistory& a, const ShiftHistory& b);

 private:
  size_t Place(size_t i) const { return data_.size() - 2 * (i + 1); }

  std::vector<int> data_;  // dx, dy pairs, oldest first
  size_t dropped_ = 0;     // pairs at the start of data_ that are no longer in the list
};
