#include "map/draw_order_buckets.h"

#include <algorithm>

#include "core/globals.h"
#include "events/store/game_system.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "map/tileset_graphics.h"

namespace {

int ViewHeight() { return screenHeight / std::max(1, screenScale); }
int Tile() { return std::max(1, tileSize); }

// The walk's limit in tiles: a screen and 30 rows, more when zoomed out.
int64_t RowLimitTiles() {
  const int64_t S = ViewHeight(), T = Tile();
  int64_t L = S / T + 30;
  if (gameSystem.zoomSpanMode == 1) {
    const int64_t z = std::max(1, gameMap.zoomPercent);
    L = std::max(L, S * 100 / z / T + 3000 / z);
  }
  return L;
}

}  // namespace

int DrawOrderBuckets::RowUnit(int tileSize) {
  if (tileSize == 48) return 4;
  return std::max(1, tileSize / 8);
}

void DrawOrderBuckets::Put(int set, int64_t row, int code) {
  // Rows past the walk's limit are never reached: they are not kept (see Fill).
  if (row < 0 || row >= rowCount_) return;
  pending_[set].push_back({static_cast<int>(row), code});
}

void DrawOrderBuckets::Fill() {
  const int T = Tile();
  const int S = ViewHeight();
  const int H = gameMap.GetHeight();
  rowUnit = RowUnit(T);
  const int K = std::max(1, T / rowUnit);
  currentRow = currentItem = currentSet = 0;
  rowOffset = 0;
  int64_t V = S / T + 2;
  int64_t N = static_cast<int64_t>(H + 1) * K;
  TilesetGraphics& tiles = tilesetGraphics;
  if (gameSystem.zoomSpanMode == 1) {
    const int64_t first = tiles.LowerFirstRow();
    rowOffset = std::max<int64_t>(0, -(first * T / rowUnit));
    const int64_t z = std::max(1, gameMap.zoomPercent);
    V = std::max(V, S * 100 / z / T + 200 / z);
  }
  if (gameSystem.mapDrawMode == 1) {
    const int64_t first = tiles.LowerFirstRow();
    rowOffset = -(first * T / rowUnit);
    // A zoom of 0 or less draws no tiles; the characters' limit takes it as 1 rather than divide by it.
    const int64_t z = std::max(1, gameMap.zoomPercent);
    V = S * 100 / z / T + 200 / z;
  }
  if (H <= S / T) N += 2 * K;
  // The walk never goes past its limit of rows, so only rows below it are kept: an offset from a
  // far zoom centre would otherwise ask for millions of rows.
  const int64_t walkRows = RowLimitTiles() * K;
  rowCount_ = std::min(rowOffset + N + 1, walkRows);
  for (auto& p : pending_) p.clear();

  const bool loopY = gameMap.loopY != 0;
  const bool zoomedFlat = gameSystem.zoomSpanMode != 0 && gameMap.zoomPercent != 100 && !loopY;
  // The base line's bucket row (C++ remainder: a line above the screen stays negative) and whether
  // the character lies within reach of the screen.
  auto rowOf = [&](int64_t base) { return base / rowUnit % std::max<int64_t>(1, N); };
  auto visible = [&](int64_t row, const Game_Character& c) { return row <= K * (c.cellHeight / T + V); };

  auto events = [&](int set, auto wanted, bool alwaysTest) {
    for (size_t i = 0; i < gameMap.events.size(); ++i) {
      const Game_Event& e = gameMap.events[i];
      if (!wanted(e)) continue;
      const int64_t row = rowOf(e.GetBaseY(true));
      if ((alwaysTest || !zoomedFlat) && !visible(row, e)) continue;
      Put(set, row + rowOffset, static_cast<int>(i));
    }
  };
  events(0, [](const Game_Character& c) { return c.passThrough && !c.alwaysOnTop; }, false);
  events(1, [](const Game_Character& c) { return !c.passThrough && !c.alwaysOnTop; }, false);
  const Game_Player& player = gamePlayer;
  const int partySet = player.alwaysOnTop ? 2 : (player.passThrough ? 0 : 1);
  for (int f = std::min<int>(4, static_cast<int>(player.followers.size()) - 1); f >= 0; --f) {
    const Game_Character& c = player.followers[static_cast<size_t>(f)];
    const int64_t row = rowOf(std::max(0, c.GetBaseY(true)));
    if (!zoomedFlat && !visible(row, c)) continue;
    Put(partySet, row + rowOffset, kFirstFollower - f);
  }
  Put(partySet, rowOf(std::max(0, player.GetBaseY(true))) + rowOffset, kPlayer);
  events(2, [](const Game_Character& c) { return c.alwaysOnTop != 0; }, true);
  Sort();
}

// Each set's codes grouped by row, in the order they were put (a counting sort into one array, so
// a frame allocates nothing once the buffers have grown).
void DrawOrderBuckets::Sort() {
  const int rows = static_cast<int>(std::max<int64_t>(0, rowCount_));
  for (int s = 0; s < 3; ++s) {
    Set& set = sets[s];
    set.rowStart.assign(static_cast<size_t>(rows) + 1, 0);
    for (const Entry& e : pending_[s]) ++set.rowStart[static_cast<size_t>(e.row) + 1];
    for (int r = 0; r < rows; ++r) set.rowStart[static_cast<size_t>(r) + 1] += set.rowStart[static_cast<size_t>(r)];
    set.codes.resize(pending_[s].size());
    cursor_.assign(set.rowStart.begin(), set.rowStart.end() - 1);
    for (const Entry& e : pending_[s]) set.codes[static_cast<size_t>(cursor_[static_cast<size_t>(e.row)]++)] = e.code;
  }
}

int DrawOrderBuckets::Next(int scrollY) {
  const int64_t T = Tile();
  const int64_t K = std::max<int64_t>(1, T / rowUnit);
  const int64_t M = RowLimitTiles() * K;
  const int64_t y = scrollY;
  const int64_t P = (K - (y / rowUnit) % K) % K;
  const int H = gameMap.GetHeight();
  for (;;) {
    const Set& set = sets[currentSet];
    const int64_t R = std::min<int64_t>(set.Rows(), M);
    if (currentRow >= R) {
      if (currentSet >= 2) return kEnd;
      ++currentSet;
      currentRow = currentItem = 0;
      continue;
    }
    const int begin = set.rowStart[static_cast<size_t>(currentRow)];
    const int end = set.rowStart[static_cast<size_t>(currentRow) + 1];
    if (begin + currentItem < end) return set.codes[static_cast<size_t>(begin + currentItem++)];
    const int64_t i = currentRow;
    currentRow = static_cast<int>(i + 1);
    currentItem = 0;
    if (currentSet != 1 || i + 1 > R || i % K != P) continue;
    int64_t row = 0;
    if (y >= 0 && y < rowUnit) {
      row = (i - rowOffset) / K + (y - rowUnit) / T - 1;
    } else if (i < rowOffset) {
      row = (i - rowOffset) / K + y / T - 1;
    } else {
      row = (i - rowOffset) / K + (y - rowUnit) / T;
    }
    // Adding the height while negative, in one step.
    if (gameMap.loopY && H > 0 && row < 0) row += (-row + H - 1) / H * H;
    if (row <= -1) row = -2;
    return static_cast<int>(kTileRowBase - row);
  }
}
