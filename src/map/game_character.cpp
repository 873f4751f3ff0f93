#include "map/game_character.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/game_basic_info.h"
#include "data/data_reader.h"
#include "events/store/game_system.h"
#include "data/save_stream.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "map/map_math.h"

MoveRouteCalls moveRouteCalls;

namespace {

int Setting(int k) { return gameBasicInfo.GetSettingByte(k); }

}  // namespace

int CharacterMoveDistance(int speed, bool playerTable) {
  // Speeds are stored as any u16 (route steps, saves); the tables have seven entries.
  const int s = std::clamp(speed, 0, 6);
  const int v = gameBasicInfo.GetSettingWord(2 * s + (playerTable ? 1 : 2));
  return v < 1 ? 1 : v;
}

int CharacterAnimWait(int speed) {
  static const int kThree[7] = {0, 6, 10, 16, 24, 60, 84};
  // With five patterns per direction the cycle is twice as long: the waits are rescaled.
  static const int kFive[7] = {0, 3, 5, 8, 12, 40, 63};
  const int s = std::clamp(speed, 0, 6);
  return Setting(7) == 5 ? kFive[s] : kThree[s];
}

Game_Character::Game_Character() { ApplySystemSettings(); }

void Game_Character::ApplySystemSettings() {
  const int patterns = Setting(7);
  stopPattern = basePattern = patterns == 5 ? 2 : 1;
  pattern = stopPattern;
  tall = Setting(9) == 1 ? 1 : 0;
  stepSize = Setting(8) == 1 ? 2 : 1;
  eightDirChips = Setting(1) == 8 ? 1 : 0;
}

// ---- passability of a step ----

namespace {

// The index columns that hold every event whose x is one of `xs` (in 64 bits), each column once: on a
// looping map the candidate's remainder (one past the ints still names a column), else the column
// itself, or W2 for the off-map list. Without looping a candidate outside the ints is no event's x.
template <size_t N>
int ColumnsOf(const int64_t (&xs)[N], int W2, bool loopX, int (&out)[N]) {
  int n = 0;
  for (const int64_t v : xs) {
    if (!loopX && (v < INT32_MIN || v > INT32_MAX)) continue;
    const int column = loopX ? WrapHalf(v, W2) : (v >= 0 && v < W2 ? static_cast<int>(v) : W2);
    if (std::find(out, out + n, column) == out + n) out[n++] = column;
  }
  return n;
}

const std::vector<int>& ColumnList(const EventColumns& columns, int column, int W2) {
  return column == W2 ? columns.OffMap() : columns.At(column);
}

}  // namespace

bool Game_Character::CanMoveOnce(int fromX, int fromY, int dir) const {
  const Game_Map& map = gameMap;
  const int s = stepSize;
  int dx = 0, dy = 0;
  if (dir == 3 || dir == 6 || dir == 9) dx = s;
  if (dir == 1 || dir == 4 || dir == 7) dx = -s;
  if (dir == 1 || dir == 2 || dir == 3) dy = s;
  if (dir == 7 || dir == 8 || dir == 9) dy = -s;
  const int W2 = 2 * map.GetWidth(), H2 = 2 * map.GetHeight();
  int64_t tx64 = static_cast<int64_t>(fromX) + dx, ty64 = static_cast<int64_t>(fromY) + dy;
  if (tx64 < INT32_MIN || tx64 > INT32_MAX || ty64 < INT32_MIN || ty64 > INT32_MAX) return false;
  int tx = static_cast<int>(tx64), ty = static_cast<int>(ty64);
  if (!map.IsInMap(tx, ty, tall != 0)) return false;
  if (map.loopX) tx = WrapHalf(tx, W2);
  if (map.loopY) ty = WrapHalf(ty, H2);
  if (passThrough) return true;
  if (!map.IsPassable(fromX, fromY, dir, s, tall != 0)) return false;
  if (!map.IsPassable(tx, ty, 10 - dir, s, tall != 0)) return false;

  const bool partyMember = isPlayer || isFollower;
  // A place is read round the map only on an axis that loops. On one that does not it is compared as it
  // is: a character off the map (tile -1, half tile 2W - 1 and beyond) blocks only a target it overlaps
  // by the test itself (half tile 2W - 1 is beside a target at 2W - 2), never a cell at the other edge.
  const bool loopX = map.loopX, loopY = map.loopY;
  const int txm = WrapHalf(tx, W2), tym = WrapHalf(ty, H2), tyHead = WrapHalf(static_cast<int64_t>(ty) + 1, H2);
  const int left = WrapHalf(static_cast<int64_t>(txm) - 1, W2), right = WrapHalf(static_cast<int64_t>(txm) + 1, W2);
  const int count = static_cast<int>(map.events.size());
  // Positions inside the map need no remainder (the common case, and the scan runs over every event).
  auto wrapX = [W2](int v) { return static_cast<unsigned>(v) < static_cast<unsigned>(W2) ? v : WrapHalf(v, W2); };
  auto wrapY = [H2](int v) { return static_cast<unsigned>(v) < static_cast<unsigned>(H2) ? v : WrapHalf(v, H2); };
  // Whether a character at column cx is beside the target (one of tx - 1, tx, tx + 1), and whether one
  // at row cy is in the target's row (with headAbove, also when ty is the row above cy).
  auto besideColumn = [&](int cx) {
    if (!loopX) {
      const int64_t d = static_cast<int64_t>(cx) - tx;
      return d >= -1 && d <= 1;
    }
    const int px = wrapX(cx);
    return px == left || px == txm || px == right;
  };
  auto inRow = [&](int cy, bool headAbove) {
    if (!loopY) return cy == ty || (headAbove && static_cast<int64_t>(cy) == static_cast<int64_t>(ty) + 1);
    const int py = wrapY(cy);
    return py == tym || (headAbove && py == tyHead);
  };
  auto blocks = [&](const Game_Event& p) {
    if (p.id == id || p.passThrough) return false;
    if (!besideColumn(p.x) || !inRow(p.y, p.tall != 0)) return false;
    return !partyMember || p.HasGraphic();
  };
  if (!mapEventScanOnly && map.eventColumns.Sync(map)) {
    // Only the events filed under the columns of tx - 1, tx and tx + 1 can block; the test above still
    // decides for each. Without looping the target column lies in 0 .. 2W - 2, so only tx - 1 = -1 is off
    // the map: the events there are in the off-map list, with every other off-map event, which the test
    // rejects.
    const int64_t xs[3] = {static_cast<int64_t>(tx) - 1, tx, static_cast<int64_t>(tx) + 1};
    int columns[3];
    const int n = ColumnsOf(xs, W2, loopX, columns);
    for (int k = 0; k < n; ++k)
      for (const int i : ColumnList(map.eventColumns, columns[k], W2))
        if (blocks(map.events[static_cast<size_t>(i)])) return false;
  } else {
    for (int i = 0; i < count; ++i)
      if (blocks(map.events[static_cast<size_t>(i)])) return false;
  }
  if (!isPlayer) {
    // The player's head is the row above its own: it is in the target's row when ty = its y - 1.
    const Game_Player& pl = gamePlayer;
    const bool rowHit = loopY ? (tym == WrapHalf(pl.y, H2) ||
                                 (pl.tall && WrapHalf(static_cast<int64_t>(pl.y) - 1, H2) == tym))
                              : (ty == pl.y || (pl.tall && static_cast<int64_t>(ty) == static_cast<int64_t>(pl.y) - 1));
    if (besideColumn(pl.x) && rowHit && !pl.passThrough && HasGraphic()) return false;
  }
  return true;
}

bool Game_Character::CanMove(int fromX, int fromY, int dir) const {
  if (!CanMoveOnce(fromX, fromY, dir)) return false;
  // A tall character stepping by half tiles also tests the row of its head.
  if (stepSize == 1 && tall) return CanMoveOnce(fromX, fromY - 1, dir);
  return true;
}

bool IsCellFreeOfEvents(int x, int y) {
  const Game_Map& map = gameMap;
  const int W2 = 2 * map.GetWidth(), H2 = 2 * map.GetHeight();
  const bool loopX = map.loopX, loopY = map.loopY;
  const int xm = WrapHalf(x, W2), xl = WrapHalf(static_cast<int64_t>(x) - 1, W2), ym = WrapHalf(y, H2);
  auto occupies = [&](const Game_Event& p) {
    if (p.passThrough || !p.HasGraphic()) return false;
    // As in a move's test: round the map only on an axis that loops, else the places as they are.
    if (loopX) {
      const int px = WrapHalf(p.x, W2);
      if (px != xm && px != xl) return false;
    } else {
      const int64_t d = static_cast<int64_t>(x) - p.x;
      if (d != 0 && d != 1) return false;
    }
    const bool sameRow = loopY ? WrapHalf(p.y, H2) == ym : p.y == y;
    return sameRow || (p.tall && static_cast<int64_t>(y) == static_cast<int64_t>(p.y) + 1);
  };
  if (!mapEventScanOnly && map.eventColumns.Sync(map)) {
    // Only an event at x or x - 1 can stand on the cell: the columns of those two places (wrapped,
    // or the off-map list), each tested as the scan tests it.
    const int64_t xs[2] = {x, static_cast<int64_t>(x) - 1};
    int columns[2];
    const int n = ColumnsOf(xs, W2, loopX, columns);
    for (int k = 0; k < n; ++k)
      for (const int i : ColumnList(map.eventColumns, columns[k], W2))
        if (occupies(map.events[static_cast<size_t>(i)])) return false;
    return true;
  }
  for (const Game_Event& p : map.events)
    if (occupies(p)) return false;
  return true;
}

int FirstEventIdAt(int X, int Y, bool precise) {
  const Game_Map& map = gameMap;
  auto at = [&](const Game_Event& e) {
    if (e.fadeTotal != -1) return false;
    return precise ? (e.x == X && e.y == Y) : (e.x / 2 == X && e.y / 2 == Y);
  };
  if (!mapEventScanOnly && map.eventColumns.Sync(map)) {
    // The x that can pass the test: X itself, or, halved by truncating division, 2X and 2X + 1 above
    // zero, 2X and 2X - 1 below it, -1, 0 and 1 at zero. Their columns hold every candidate; a column's
    // order is not the list's, so the smallest index found is the first in list order.
    const int W2 = 2 * map.GetWidth();
    const int64_t X2 = 2 * static_cast<int64_t>(X);
    const int64_t xs[3] = {precise ? X : X2, precise ? X : (X > 0 ? X2 + 1 : X2 - 1), precise ? X : (X == 0 ? 1 : X2)};
    int columns[3];
    const int n = ColumnsOf(xs, W2, map.loopX != 0, columns);
    size_t first = map.events.size();
    for (int k = 0; k < n; ++k)
      for (const int i : ColumnList(map.eventColumns, columns[k], W2))
        if (static_cast<size_t>(i) < first && at(map.events[static_cast<size_t>(i)])) first = static_cast<size_t>(i);
    return first < map.events.size() ? map.events[first].id : -1;
  }
  for (const Game_Event& e : map.events)
    if (at(e)) return e.id;
  return -1;
}

// ---- placement ----

void Game_Character::PlaceAt(int px, int py, bool inHalfTiles) {
  const int W = gameMap.GetWidth(), H = gameMap.GetHeight();
  const int u = inHalfTiles ? 2 : 1;
  // Only a place past the right or bottom edge is reported, by truncating division: tile -1 and the
  // last half column 2W - 1 (or row 2H - 1) are stored as given. Games take an event off the map by
  // placing it at tile -1, where nothing draws it unless the map loops.
  const bool pastX = px / u >= W, pastY = py / u >= H;
  if (pastX || pastY) {
    EventErrorReport(TranslateFormat("エラー：キャラクター%dをマップ外[X%d Y%d](Map%d)に場所移動させようとしました",
                                     {id, px, py, gameMap.mapId}),
                     TranslateFormat("強制的にマップ内におさめます、このマップ最大位置は[%d,%d]です", {W - 1, H - 1}),
                     ErrorLocationText());
    // The axis past its edge goes to the last whole position: in half tiles that is 2W - 2 (a
    // character covers two half columns), not W - 1, which would be the middle of the map. The
    // other axis keeps its place, as it does in tiles.
    auto last = [u](int size) { return static_cast<int>(std::max<int64_t>(0, static_cast<int64_t>(size) * u - u)); };
    if (pastX) px = last(W);
    if (pastY) py = last(H);
  }
  // The remainder has the sign of the dividend (C's %), as the position queries read it: tile -1 is
  // stored as half tile (-1 % 2W) * 2 = -2, not wrapped to the map's far side. No map (size 0): the
  // place as it stands.
  auto store = [inHalfTiles](int v, int size) {
    const int64_t span = 2LL * size;
    const int64_t r = span > 0 ? v % span : v;
    return SaturateInt(inHalfTiles ? r : 2 * r);
  };
  x = store(px, W);
  y = store(py, H);
  const int T = tileSize;
  realX = static_cast<int64_t>(x) * 2 * T;
  realY = static_cast<int64_t>(y) * 2 * T;
  pixelShiftX = pixelShiftY = 0;
  talkDirection = 0;
}

// ---- per frame ----

bool Game_Character::CheckMoving() {
  const int64_t T2 = 2LL * tileSize;
  moving = !(realX - 4LL * pixelShiftX == x * T2 && realY - 4LL * pixelShiftY == y * T2);
  return moving != 0;
}

void Game_Character::ResetPattern() {
  if (walkAnimation || stepAnimation) pattern = stopPattern;
  talkDirection = 0;
  animTime = 0;
}

void Game_Character::Update() {
  const int T = tileSize;
  const int step = frameStep > 0 ? frameStep : 1;
  const int64_t targetX = 2 * (static_cast<int64_t>(x) * T + 2LL * pixelShiftX);
  const int64_t targetY = 2 * (static_cast<int64_t>(y) * T + 2LL * pixelShiftY);
  // 1. Motion.
  if (IsJumping()) {
    const int n = std::max(0, jumpCounter - step);
    jumpCounter = n;
    realX = (realX * n + targetX) / (n + 1);
    realY = (realY * n + targetY) / (n + 1);
  } else if (CheckMoving() || pixelMove[0]) {
    const int64_t v = static_cast<int64_t>(CharacterMoveDistance(moveSpeed, isPlayer || isFollower)) * step;
    auto slowed = [&](int percent) { return std::max<int64_t>(1, v * percent / 100); };
    if (targetY > realY) realY = std::min(targetY, realY + (realX == targetX ? v : slowed(gameSystem.diagonalSpeedY)));
    if (targetX < realX) realX = std::max(targetX, realX - (realY == targetY ? v : slowed(gameSystem.diagonalSpeedX)));
    if (targetX > realX) realX = std::min(targetX, realX + (realY == targetY ? v : slowed(gameSystem.diagonalSpeedX)));
    if (targetY < realY) realY = std::max(targetY, realY - (realX == targetX ? v : slowed(gameSystem.diagonalSpeedY)));
    if (realX > targetX && realY == targetY) slideState = 0;
    if (realX == targetX && realY == targetY) standTime += step;
    if (walkAnimation) animTime += step;
    else if (stepAnimation) animTime += 0.75 * step;
  } else {
    if (alwaysAnimate == 1 && walkAnimation) animTime += step;
    else if (stepAnimation) animTime += 0.75 * step;
    else if (pattern != stopPattern) animTime += step;
    standTime += step;
  }
  // 2 - 5. Effects.
  if (tintRest > 0) --tintRest;
  if (flashPeriod > 0) {
    const int64_t cycle = flashMode == 0 ? 2LL * flashPeriod : flashPeriod;
    flashTime = static_cast<int>((static_cast<int64_t>(flashTime) + 1) % cycle);
  }
  if (shakeCount > 0) {
    const int sign = (shakeCount & 1) ? 1 : -1;
    const int64_t h = std::max(1, shakeHalf), t = shakeTime;
    auto offset = [&](int64_t amp) { return t >= h ? amp - amp * (t - h) / h : amp * t / h; };
    drawOffsetX = static_cast<int>(sign * offset(shakeAmpX));
    drawOffsetY = static_cast<int>(sign * offset(shakeAmpY));
    if (--shakeTime <= 0) {
      if (shakeCount >= 100000) shakeCount += (shakeCount & 1) ? -1 : 1;
      else --shakeCount;
      shakeTime = static_cast<int>(2 * h);
    }
  } else {
    drawOffsetX = drawOffsetY = 0;
  }
  if (opacityRest > 0) --opacityRest;
  // 6. Animation.
  if (animTime > CharacterAnimWait(animSpeed)) {
    if (!stepAnimation && !alwaysAnimate && standTime > step) {
      pattern = stopPattern;
      animPhase = 0;
    } else {
      const int P = Setting(7) > 0 ? Setting(7) : 3;
      if (Setting(34) != 0) {
        animPhase = static_cast<uint16_t>((animPhase + 1) % P);
        pattern = static_cast<uint16_t>((basePattern + animPhase) % P);
      } else if (P == 5) {
        animPhase = static_cast<uint16_t>((animPhase + 1) % 8);
        const int ph = animPhase;
        pattern = static_cast<uint16_t>(ph <= 4 ? basePattern - std::abs(2 - ph) + 2 : basePattern + std::abs(6 - ph) - 2);
      } else {
        animPhase = static_cast<uint16_t>((animPhase + 1) % 4);
        const int ph = animPhase;
        pattern = static_cast<uint16_t>(ph <= 1 ? basePattern + ph : basePattern - ph + 2);
      }
    }
    animTime = 0;
  }
  // 7. Route.
  if (routeWait > 0) {
    routeWait -= step;
  } else if (!isPlayer && routeRunning && moveRouteCalls.runCommandRoute) {
    moveRouteCalls.runCommandRoute(*this);
  }
  // 8. Histories.
  movedTwoFramesAgo = movedLastFrame;
  movedLastFrame = moving;
  pixelMoved2[0] = pixelMoved1[0];
  pixelMoved2[1] = pixelMoved1[1];
  pixelMoved1[0] = pixelMove[4];
  pixelMoved1[1] = pixelMove[5];
}

// ---- screen position ----

int Game_Character::GetScreenX(bool wrap) const {
  const int T = tileSize;
  const Game_Map& map = gameMap;
  int64_t sx = CeilDiv(realX - map.scrollX, 4) + T / 2;
  const int64_t WT = static_cast<int64_t>(map.GetWidth()) * T;
  if (map.loopX && WT > 0) {
    // Adding WT while negative is the non-negative remainder.
    if (wrap && sx < 0) sx = FloorMod(sx, WT);
    const int view = screenWidth / std::max(1, screenScale);
    if (sx > std::max<int64_t>(0, (WT - view) / 2) + view) sx -= WT;
  }
  return SaturateInt(sx + drawOffsetX);
}

int Game_Character::GetDrawY(bool wrap) const {
  const int T = tileSize;
  const Game_Map& map = gameMap;
  const int64_t b = std::llabs(static_cast<int64_t>(jumpCounter) - jumpPeak);
  const int64_t divisor = std::max(1, 160 / std::max(1, T));
  const int64_t arc = IsJumping() ? (b * b - static_cast<int64_t>(jumpPeak) * jumpPeak) * 3 / divisor : 0;
  int64_t sy = arc + CeilDiv(realY - map.scrollY, 4) + T - height;
  const int64_t HT = static_cast<int64_t>(map.GetHeight()) * T;
  if (map.loopY && HT > 0) {
    // The limit compares pixels with a row times 4T, a quarter-pixel scale; kept as it is: it only
    // moves where a character wraps on a vertically looping map drawn zoomed out.
    int64_t L = 0;
    if (gameSystem.zoomSpanMode >= 1) L = std::min<int64_t>(0, (static_cast<int64_t>(MapFirstDrawnRow()) + 1) * 4 * T);
    if (wrap && sy < L) sy = L + FloorMod(sy - L, HT);
    if (sy > HT) sy -= HT;
    if (sy <= L) sy += HT;
  }
  return SaturateInt(sy + drawOffsetY);
}

int Game_Character::GetBaseY(bool wrap) const {
  const int T = tileSize;
  const Game_Map& map = gameMap;
  int64_t sy = CeilDiv(realY - map.scrollY, 4) + T;
  const int64_t HT = static_cast<int64_t>(map.GetHeight()) * T;
  if (map.loopY && HT > 0) {
    if (wrap && sy < 0) sy = FloorMod(sy, HT);
    if (sy > HT - map.scrollY / 4 && sy > HT) sy -= HT;
  }
  return SaturateInt(sy + drawOffsetY);
}

int Game_Character::GetTileTag() const { return gameMap.GetTileTag(x, y); }

// ---- look ----

void Game_Character::SetGraphic(const std::string& name) {
  if (erased && !isPlayer && !isFollower) return;
  graphicName = name;
  graphicKind = 0;
  if (name.find("T.png") != std::string::npos || name.find("T.PNG") != std::string::npos) graphicKind = 1;
  if (name.find("TX.png") != std::string::npos || name.find("TX.PNG") != std::string::npos) graphicKind = 2;
  if (name.find("$.png") != std::string::npos || name.find("$.PNG") != std::string::npos) graphicKind = -1;
  runtimeState.eventGraphicsReloadRequest = true;
}

void Game_Character::SetLayeredGraphic(const std::string& name, int slot) {
  if (erased && !isPlayer && !isFollower) return;
  slot = std::clamp(slot, 1, 5);
  if (static_cast<int>(layeredGraphics.size()) < slot) layeredGraphics.resize(static_cast<size_t>(slot));
  layeredGraphics[static_cast<size_t>(slot - 1)] = name;
  layersChanged = 1;
  while (!layeredGraphics.empty() && layeredGraphics.back().empty()) layeredGraphics.pop_back();
}

void Game_Character::StartColorTint(int packed, int frames) {
  tintColor = packed;
  tintTotal = tintRest = frames;
}

void Game_Character::StartShake(int ampX, int ampY, int count, int frames) {
  shakeAmpX = ampX;
  shakeAmpY = ampY;
  shakeCount = count;
  shakeHalf = std::max(1, frames);
  shakeTime = static_cast<int>(std::min<int64_t>(2LL * shakeHalf, INT32_MAX));
}

void Game_Character::StartFlash(int packed, int mode, int period) {
  flashColor = packed;
  flashMode = mode;
  flashPeriod = period;
  flashTime = 0;
}

void Game_Character::StartOpacityChange(int target, int frames) {
  const int64_t c = opacityTarget - (static_cast<int64_t>(opacityTarget) - opacityStart) * opacityRest /
                                        std::max(1, opacityTotal);
  opacityStart = SaturateInt(c);
  opacityTarget = target;
  opacityRest = opacityTotal = frames;
}

void Game_Character::StartMoveRoute(const MoveRoute& given) {
  if (savedRoute.steps.empty()) {
    savedRoute = route;
    savedRouteIndex = routeIndex;
  }
  route = given;
  routeRunning = 1;
  routeIndex = 0;
  talkDirection = 0;
  routeWait = 0;
  if (moveRouteCalls.runCommandRoute) moveRouteCalls.runCommandRoute(*this);
}

void Game_Character::FaceTowardPlayerForTalk() {
  if (talking) return;
  talkDirection = direction;
  FaceTowardPlayer();
  talking = 1;
}

void Game_Character::RestoreDirectionAfterTalk() {
  if (!talking) return;
  talking = 0;
  if (!directionFix && talkDirection != 0) direction = static_cast<uint16_t>(talkDirection);
}

// ---- save block ----

namespace {

void WriteName(const std::string& name) {
  // A u16 length counting the NUL; names are cut to fit it.
  const size_t n = std::min<size_t>(name.size(), 65534);
  saveStream.WriteInt16(static_cast<int16_t>(static_cast<uint16_t>(n + 1)));
  saveStream.WriteBytes(name.data(), static_cast<int>(n));
  saveStream.WriteByte(0);
}

bool ReadName(std::string& name) {
  int16_t raw = 0;
  if (!saveStream.ReadInt16(raw)) return false;
  const int n = static_cast<uint16_t>(raw);
  if (n == 0) {
    name.clear();
    return true;
  }
  if (!saveStream.Has(n)) return false;
  std::string bytes(static_cast<size_t>(n), '\0');
  if (!saveStream.ReadBytes(bytes.data(), n)) return false;
  const size_t nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  name = saveStream.textIsUtf8 || bytes.empty() ? bytes : DataTextToUtf8KeepCodes(bytes);
  return true;
}

bool ReadU16(uint16_t& v) {
  int16_t raw = 0;
  if (!saveStream.ReadInt16(raw)) return false;
  v = static_cast<uint16_t>(raw);
  return true;
}

bool ReadI32(int& v) {
  int32_t raw = 0;
  if (!saveStream.ReadInt32(raw)) return false;
  v = raw;
  return true;
}

bool ReadU8(uint8_t& v) { return saveStream.ReadByte(v); }

}  // namespace

bool Game_Character::WriteSave() const {
  SaveStream& s = saveStream;
  s.WriteInt32(id);
  s.WriteInt32(x);
  s.WriteInt32(y);
  s.WriteInt32(height);
  s.WriteByte(erased);
  s.WriteInt32(tileGraphic);
  WriteName(graphicName);
  for (uint16_t v : {opacity, blendMode, direction, pattern}) s.WriteInt16(static_cast<int16_t>(v));
  s.WriteByte(routeRunning);
  s.WriteByte(passThrough);
  route.WriteSave();
  savedRoute.WriteSave();
  auto storedIndex = [](int i) { return static_cast<uint16_t>(std::clamp(i, 0, 65535)); };
  for (uint16_t v : {moveType, moveSpeed, moveFrequency, animSpeed, storedIndex(routeIndex), storedIndex(savedRouteIndex)})
    s.WriteInt16(static_cast<int16_t>(v));
  s.WriteByte(directionFix);
  s.WriteByte(alwaysOnTop);
  s.WriteByte(talking);
  s.WriteInt32(static_cast<int32_t>(extraValues.size()));
  for (int32_t v : extraValues) s.WriteInt32(v);
  s.WriteByte(walkAnimation);
  s.WriteByte(stepAnimation);
  for (int v : {flashColor, flashPeriod, flashTime, flashMode}) s.WriteInt32(v);
  s.WriteInt32(stepSize);
  for (int v : {opacityTarget, opacityTotal, opacityRest}) s.WriteInt32(v);
  s.WriteInt16(static_cast<int16_t>(std::min<size_t>(layeredGraphics.size(), 65535)));
  for (const auto& name : layeredGraphics) WriteName(name);
  s.WriteInt32(cellOverride);
  s.WriteByte(masked);
  s.WriteInt32(pixelShiftX);
  s.WriteInt32(pixelShiftY);
  s.WriteInt32(alwaysAnimate);
  s.WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(stopPattern) | (static_cast<uint32_t>(pageDirection) << 16)));
  return true;
}

bool Game_Character::ReadSave(bool intoGame) {
  SaveStream& s = saveStream;
  const int v = s.saveVersion;
  const int T = tileSize;
  int readX = x;
  const bool xRead = ReadI32(id) && ReadI32(readX);
  x = readX;
  if (!xRead || !ReadI32(y) || !ReadI32(height)) return false;
  realX = static_cast<int64_t>(x) * 2 * T;
  realY = static_cast<int64_t>(y) * 2 * T;
  if (!ReadU8(erased) || !ReadI32(tileGraphic)) return false;
  std::string name;
  if (!ReadName(name)) return false;
  if (intoGame) {
    SetGraphic(name);
  } else if (!erased || isPlayer || isFollower) {
    const bool keep = runtimeState.eventGraphicsReloadRequest;
    SetGraphic(name);
    runtimeState.eventGraphicsReloadRequest = keep;
  }
  if (!ReadU16(opacity) || !ReadU16(blendMode) || !ReadU16(direction) || !ReadU16(pattern)) return false;
  if (!ReadU8(routeRunning) || !ReadU8(passThrough)) return false;
  if (!route.Read(true) || !savedRoute.Read(true)) return false;
  uint16_t index = 0, savedIndex = 0;
  if (!ReadU16(moveType) || !ReadU16(moveSpeed) || !ReadU16(moveFrequency) || !ReadU16(animSpeed) ||
      !ReadU16(index) || !ReadU16(savedIndex))
    return false;
  routeIndex = index;
  savedRouteIndex = savedIndex;
  if (!ReadU8(directionFix) || !ReadU8(alwaysOnTop) || !ReadU8(talking)) return false;
  int32_t count = 0;
  if (!s.ReadCount(count, 4)) return false;
  extraValues.assign(static_cast<size_t>(count), 0);
  for (auto& e : extraValues)
    if (!s.ReadInt32(e)) return false;
  if (v >= 112 && (!ReadU8(walkAnimation) || !ReadU8(stepAnimation))) return false;
  if (v >= 115 && (!ReadI32(flashColor) || !ReadI32(flashPeriod) || !ReadI32(flashTime) || !ReadI32(flashMode)))
    return false;
  if (v >= 120 && !ReadI32(stepSize)) return false;
  if (v >= 133 && (!ReadI32(opacityTarget) || !ReadI32(opacityTotal) || !ReadI32(opacityRest))) return false;
  if (v >= 138) {
    uint16_t layers = 0;
    if (!ReadU16(layers)) return false;
    // Each name takes at least its two length bytes.
    if (!s.Has(2LL * layers)) return false;
    layeredGraphics.clear();
    for (int k = 0; k < layers; ++k) {
      std::string layer;
      if (!ReadName(layer)) return false;
      SetLayeredGraphic(layer, k + 1);
    }
    if (!ReadI32(cellOverride) || !ReadU8(masked) || !ReadI32(pixelShiftX) || !ReadI32(pixelShiftY)) return false;
    realX += 4LL * pixelShiftX;
    realY += 4LL * pixelShiftY;
  }
  if (v >= 139 && !ReadI32(alwaysAnimate)) return false;
  if (v >= 140) {
    int packed = 0;
    if (!ReadI32(packed)) return false;
    stopPattern = static_cast<uint16_t>(static_cast<uint32_t>(packed) & 0xFFFF);
    pageDirection = static_cast<uint16_t>(static_cast<uint32_t>(packed) >> 16);
  }
  return true;
}
