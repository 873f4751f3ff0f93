#pragma once

#include <cstdint>
#include <vector>

// The order in which the map scene draws its characters and its priority-1 tile rows. Each frame the
// characters are sorted by the screen row of their base line into three sets (pass-through, normal,
// always on top); the walk then yields them set by set, row by row, and in the normal set a tile-row
// code after the characters standing on or above each map row's bottom edge.
class DrawOrderBuckets {
 public:
  // Draw codes other than event indexes (0 and up) and tile rows (kTileRowBase - row).
  static constexpr int kEnd = -1;
  static constexpr int kPlayer = -10;
  static constexpr int kFirstFollower = -11;  // follower i is -11 - i
  static constexpr int kTileRowBase = -1000;

  // Pixels per bucket row for a tile size: 2, 4 and 5 for 16, 32 and 40 (eight rows per tile), 4 for
  // 48 (twelve per tile). Other sizes never reach the drawing (the game keeps 32 then); they take an
  // eighth of the size, at least 1.
  static int RowUnit(int tileSize);
  // True when a code of the walk names a tile row; TileRowOf gives the row.
  static bool IsTileRow(int code) { return code <= kTileRowBase + 2; }
  static int TileRowOf(int code) { return kTileRowBase - code; }

  // Sorts the map events, the followers and the player of this frame; may lower the first row of the
  // tile renderer's visible span (zoomed and image-list drawing).
  void Fill();
  // The next code of the walk for the map scroll row y (pixels, inside the map's height).
  int Next(int scrollY);

  int rowUnit = 4;
  int64_t rowOffset = 0;
  int currentRow = 0, currentItem = 0, currentSet = 0;

  // The codes of one set, row by row: row r holds codes[rowStart[r] .. rowStart[r + 1]).
  struct Set {
    std::vector<int> rowStart;
    std::vector<int> codes;
    int Rows() const { return rowStart.empty() ? 0 : static_cast<int>(rowStart.size()) - 1; }
  };
  Set sets[3];

 private:
  void Put(int set, int64_t row, int code);
  void Sort();
  struct Entry {
    int row, code;
  };
  std::vector<Entry> pending_[3];
  std::vector<int> cursor_;  // the sort's next slot per row
  int64_t rowCount_ = 0;  // rows each set has, before the walk's limit
};
