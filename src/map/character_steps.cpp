// The movement primitives of every character: grid steps with the diagonal slide, random and target
// steps, the jump, facings and turns, and the pixel move.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/game_random.h"
#include "core/globals.h"
#include "data/game_basic_info.h"
#include "events/store/game_system.h"
#include "map/game_character.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "map/map_math.h"

namespace {

// Directions are numpad digits (2 down, 4 left, 6 right, 8 up, odd digits diagonal, 5 none), and x
// and y count half tiles with y growing downward. The random, target and away choosers only pick a
// digit; StepToward or EventStep carries it out, and StepStraight and StepDiagonal ask CanMove
// before they change the position. Every turn made through Face ends in FaceStraight or
// FaceDiagonal, where directionFix can stop it. MoveByPixels works beside the steps: it keeps the
// pixels beyond the half-tile place in pixelShiftX and pixelShiftY, which the steps then have to
// clear or recheck.
int MoveSetting() { return gameBasicInfo.GetSettingByte(2); }
int Random() { return GameRandom(0); }

// The loop-aware distance of the target steps: the one of d, d - 2W, d + 2W nearest to 0, d on a tie.
int64_t LoopDistance(int64_t d, bool loops, int64_t size2) {
  if (!loops || size2 <= 0) return d;
  // size2 is the circumference in half tiles. With 40, a distance of 38 becomes -2, and the
  // changed sign sends the step across the map edge. At exactly half way, 20 against -20, the
  // strict comparison keeps d.
  int64_t best = d;
  if (std::llabs(d - size2) < std::llabs(best)) best = d - size2;
  if (std::llabs(d + size2) < std::llabs(best)) best = d + size2;
  return best;
}

}  // namespace

// ---- facings ----

void Game_Character::FaceStraight(int d) {
  if (directionFix) return;
  direction = static_cast<uint16_t>(d);
  standTime = 0;
}

// Without eight-direction chips a diagonal becomes its vertical part, unless the character faces
// the opposite side: then it turns to the horizontal part. For d = 1 a character facing 6 turns to
// 4, and one facing any other way turns to 2.
void Game_Character::FaceDiagonal(int d) {
  if (directionFix) return;
  if (eightDirChips) {
    direction = static_cast<uint16_t>(d);
  } else {
    const bool down = d == 1 || d == 3;
    const bool left = d == 1 || d == 7;
    if (left) direction = static_cast<uint16_t>(direction == 6 ? 4 : (down ? 2 : 8));
    else direction = static_cast<uint16_t>(direction == 4 ? 6 : (down ? 2 : 8));
  }
  standTime = 0;
}

void Game_Character::Face(int d) {
  switch (d) {
    case 2: case 4: case 6: case 8: FaceStraight(d); break;
    case 1: case 3: case 7: case 9: FaceDiagonal(d); break;
    default: break;
  }
}

void Game_Character::TurnClockwise() {
  const int d = direction;
  if (eightDirChips) {
    // Each entry is the digit 45 degrees further clockwise: 2, 1, 4, 7, 8, 9, 6, 3 and back to 2.
    // TurnCounterclockwise holds the inverse table, so a change here needs the matching one there.
    static const int kNext[10] = {0, 4, 1, 2, 7, 5, 3, 8, 9, 6};
    if (d >= 1 && d <= 9 && d != 5) Face(kNext[d]);
  } else {
    // Quarter turns 2, 4, 8, 6. A diagonal direction has entry 0 and stays as it is.
    static const int kNext[10] = {0, 0, 4, 0, 8, 0, 2, 0, 6, 0};
    if (d >= 1 && d <= 9 && kNext[d]) Face(kNext[d]);
  }
}

void Game_Character::TurnCounterclockwise() {
  const int d = direction;
  if (eightDirChips) {
    static const int kNext[10] = {0, 2, 3, 6, 1, 5, 9, 4, 7, 8};
    if (d >= 1 && d <= 9 && d != 5) Face(kNext[d]);
  } else {
    static const int kNext[10] = {0, 0, 6, 0, 2, 0, 8, 0, 4, 0};
    if (d >= 1 && d <= 9 && kNext[d]) Face(kNext[d]);
  }
}

void Game_Character::TurnRandom() {
  if (Random() & 1) TurnCounterclockwise();
  else TurnClockwise();
}

void Game_Character::FaceRandom() {
  // The four straight directions must stay in front: the mask 3 picks among them alone, the mask 7
  // among all eight. A move setting other than 4 or 8 turns nothing.
  static const int kEight[8] = {8, 6, 4, 2, 1, 3, 7, 9};
  const int setting = MoveSetting();
  if (setting == 8) Face(kEight[Random() & 7]);
  else if (setting == 4) Face(kEight[Random() & 3]);
}

namespace {

// The player's place as the facings see it: one half tile further when shifted a quarter tile.
void PlayerFacingPlace(const Game_Character& self, int64_t& dx, int64_t& dy) {
  const Game_Player& p = gamePlayer;
  const int q = tileSize / 4;
  // A shift of a quarter tile is half of a half tile, so this rounds to the nearer position. With
  // 32-pixel tiles, a shift of 7 stays and 8 counts as the next half tile.
  const int64_t px = p.x + (p.pixelShiftX >= q ? 1 : 0), py = p.y + (p.pixelShiftY >= q ? 1 : 0);
  dx = static_cast<int64_t>(self.x) - px;
  dy = static_cast<int64_t>(self.y) - py;
  const Game_Map& map = gameMap;
  const int64_t W2 = 2LL * map.GetWidth(), H2 = 2LL * map.GetHeight();
  const int64_t rawX = static_cast<int64_t>(self.x) - p.x, rawY = static_cast<int64_t>(self.y) - p.y;
  // dx and dy are this character minus the player, so a positive dx means the player is to the
  // left. When the way across the edge is shorter, the distance is taken from the unrounded
  // positions.
  if (map.loopX) {
    if (std::llabs(rawX + W2) < std::llabs(rawX)) dx = rawX + W2;
    else if (std::llabs(rawX - W2) < std::llabs(rawX)) dx = rawX - W2;
  }
  if (map.loopY) {
    if (std::llabs(rawY + H2) < std::llabs(rawY)) dy = rawY + H2;
    else if (std::llabs(rawY - H2) < std::llabs(rawY)) dy = rawY - H2;
  }
}

// A diagonal counts while neither axis is more than three times the other: (6, 2) passes, (7, 2)
// does not. An offset along one axis alone never does.
bool DiagonalRatio(int64_t dx, int64_t dy) {
  return dx != 0 && dy != 0 && 3 * std::llabs(dx) >= std::llabs(dy) && 3 * std::llabs(dy) >= std::llabs(dx);
}

}  // namespace

void Game_Character::FaceTowardPlayer() {
  int64_t dx = 0, dy = 0;
  PlayerFacingPlace(*this, dx, dy);
  if (dx == 0 && dy == 0) return;
  if (DiagonalRatio(dx, dy)) {
    Face(dx > 0 ? (dy > 0 ? 7 : 1) : (dy > 0 ? 9 : 3));
  } else if (std::llabs(dx) > std::llabs(dy)) {
    Face(dx > 0 ? 4 : 6);
  } else {
    Face(dy > 0 ? 8 : 2);
  }
}

void Game_Character::FaceAwayFromPlayer() {
  const Game_Player& p = gamePlayer;
  const int q = tileSize / 4;
  if (static_cast<int64_t>(x) - (p.x + (p.pixelShiftX >= q ? 1 : 0)) == 0 &&
      static_cast<int64_t>(y) - (p.y + (p.pixelShiftY >= q ? 1 : 0)) == 0)
    return;
  int64_t dx = 0, dy = 0;
  PlayerFacingPlace(*this, dx, dy);
  // Facing away uses diagonals only with move setting 8 and data version 220 or later, while
  // FaceTowardPlayer uses them under any setting. Otherwise the longer axis decides, and a tie
  // goes to the vertical one.
  if (MoveSetting() == 8 && dataVersion >= 220 && DiagonalRatio(dx, dy)) {
    Face(dx > 0 ? (dy > 0 ? 3 : 9) : (dy > 0 ? 1 : 7));
  } else if (std::llabs(dx) > std::llabs(dy)) {
    Face(dx > 0 ? 6 : 4);
  } else {
    Face(dy > 0 ? 2 : 8);
  }
}

void Game_Character::FaceTowardOffset(int dx, int dy) {
  if (directionFix || !eightDirChips) return;
  // The negation is taken on the integer: an offset of (0, 0) must give the angle 0, not that of -0.0.
  const double a = std::atan2(static_cast<double>(dx), static_cast<double>(-static_cast<int64_t>(dy)));
  // The angle runs clockwise from straight up in tenths of a degree; adding 3600 before the
  // remainder keeps it from going negative. An offset of (1, 0) gives 900, sector (900 + 225) /
  // 450 = 2, direction 6.
  const int64_t n = (static_cast<int64_t>(a / 3.1415926535 * 1800 + 3600)) % 3600;
  // Up stands at both ends because its sector spans the zero angle: 3375 and above give sector 8,
  // below 225 gives sector 0.
  static const int kSector[9] = {8, 9, 6, 3, 2, 1, 4, 7, 8};
  const int64_t sector = (n + 225) / 450;
  Face(kSector[std::clamp<int64_t>(sector, 0, 8)]);
}

// ---- grid steps ----

void Game_Character::RecordPlayerStep(int d) {
  // The cast relies on isPlayer being set only on an object that really is a Game_Player.
  if (isPlayer) static_cast<Game_Player*>(this)->RecordStep(d);
}

// A shift always reaches toward the right or downward, so after a step the half tile on that side
// must be open too; if it is blocked, the shift is dropped. Call it after x and y have their new
// values.
void Game_Character::CheckShiftX() {
  if (pixelShiftX >= 1 && !CanMove(x, y, 6)) pixelShiftX = 0;
}

void Game_Character::CheckShiftY() {
  if (pixelShiftY >= 1 && !CanMove(x, y, 2)) pixelShiftY = 0;
}

void Game_Character::StepStraight(int d, bool face) {
  // With face set the character turns even when the step is blocked; without it, only a step that
  // succeeds turns it.
  if (face) Face(d);
  if (!CanMove(x, y, d)) {
    // Blocked to the left or above, the character still gives up its leftover shift and so closes
    // the last pixels to the obstacle.
    if (d == 4) pixelShiftX = 0;
    if (d == 8) pixelShiftY = 0;
    return;
  }
  Face(d);
  const int s = stepSize;
  switch (d) {
    case 2: y = SaturateInt(static_cast<int64_t>(y) + s); break;
    case 4: x = SaturateInt(static_cast<int64_t>(x) - s); break;
    case 6: x = SaturateInt(static_cast<int64_t>(x) + s); break;
    default: y = SaturateInt(static_cast<int64_t>(y) - s); break;
  }
  ResetStandTime();
  RecordPlayerStep(d);
  lastStepDirection = d;
  // Only steps down and right carry the shift into new ground. After a step left or up it reaches
  // back over the ground just left.
  if (d == 2) CheckShiftY();
  if (d == 6) CheckShiftX();
}

void Game_Character::StepDiagonal(int d, bool face) {
  if (face) Face(d);
  const int V = (d == 1 || d == 3) ? 2 : 8;
  const int H = (d == 1 || d == 7) ? 4 : 6;
  const int sx = H == 6 ? stepSize : -stepSize;
  const int sy = V == 2 ? stepSize : -stepSize;
  auto moveX = [&] { x = SaturateInt(static_cast<int64_t>(x) + sx); };
  auto moveY = [&] { y = SaturateInt(static_cast<int64_t>(y) + sy); };
  // Both ways round the corner must be open, vertical then horizontal and horizontal then
  // vertical, so a diagonal step never cuts past a blocked corner.
  if (CanMove(x, y, V) && CanMove(x, SaturateInt(static_cast<int64_t>(y) + sy), H) && CanMove(x, y, H) &&
      CanMove(SaturateInt(static_cast<int64_t>(x) + sx), y, V)) {
    lastStepDirection = d;
    Face(d);
    moveX();
    moveY();
    ResetStandTime();
    RecordPlayerStep(d);
    switch (d) {
      case 1: CheckShiftY(); break;
      case 3: CheckShiftX(); CheckShiftY(); break;
      case 9: CheckShiftX(); break;
      default: break;
    }
    return;
  }
  if (!diagonalSlide && !slideState) return;
  int slide = 0;  // V or H
  // The slide alternates when both axes are open: vertical goes first unless it was the last step,
  // then horizontal, then vertical again as the last resort. For d = 3 after a step 2 it takes 6,
  // and next time 2.
  if (lastStepDirection != V && CanMove(x, y, V)) slide = V;
  else if (CanMove(x, y, H)) slide = H;
  else if (CanMove(x, y, V)) slide = V;
  if (slide == 0) return;
  lastStepDirection = slide;
  // The character faces the diagonal it was asked for, while the slide actually walked is what
  // lastStepDirection and RecordPlayerStep receive.
  Face(d);
  if (slide == V) moveY();
  else moveX();
  ResetStandTime();
  RecordPlayerStep(slide);
  if (slide == H) {
    switch (d) {
      case 1: pixelShiftY = 0; break;
      case 3: CheckShiftX(); break;
      case 7: pixelShiftY = 0; break;
      default: pixelShiftY = 0; CheckShiftX(); break;
    }
  } else {
    switch (d) {
      case 1: pixelShiftX = 0; CheckShiftY(); break;
      case 3: CheckShiftY(); break;
      default: pixelShiftX = 0; break;
    }
  }
}

void Game_Character::StepToward(int dir, bool face) {
  switch (dir) {
    case 2: case 4: case 6: case 8: StepStraight(dir, face); break;
    case 1: case 3: case 7: case 9: StepDiagonal(dir, face); break;
    default: break;
  }
}

void Game_Character::StepRandom() {
  static const int kEight[8] = {2, 4, 6, 8, 1, 3, 7, 9};
  const int setting = MoveSetting();
  if (setting == 8) StepToward(kEight[Random() & 7], false);
  else if (setting == 4) StepToward(kEight[Random() & 3], false);
}

void Game_Character::StepForward() { StepToward(direction, false); }

void Game_Character::StepBackward() {
  // The direction is held for the step so that its Face calls do not turn the character round; the
  // earlier value must come back afterwards. 10 - d is the opposite digit, as 1 to 9 or 4 to 6.
  const uint8_t keep = directionFix;
  directionFix = 1;
  const int d = direction;
  if (d >= 1 && d <= 9 && d != 5) StepToward(10 - d, false);
  directionFix = keep;
}

// The direction choice is shared by StepToward and EventStep, which come in as the callable. It
// gets one digit per call and may be called twice.
template <typename StepFn>
void Game_Character::ChooseStepToward(int tx, int ty, StepFn step) {
  const Game_Map& map = gameMap;
  const int64_t dx = LoopDistance(static_cast<int64_t>(x) - tx, map.loopX, 2LL * map.GetWidth());
  const int64_t dy = LoopDistance(static_cast<int64_t>(y) - ty, map.loopY, 2LL * map.GetHeight());
  if (dx == 0 && dy == 0) return;
  const int setting = MoveSetting();
  if (setting == 8) {
    // This lets StepDiagonal slide along an obstacle even when diagonalSlide is off.
    slideState = 1;
    if (dx != 0 && dy != 0) step(dx > 0 ? (dy > 0 ? 7 : 1) : (dy > 0 ? 9 : 3));
    else if (dy != 0) step(dy > 0 ? 8 : 2);
    else step(dx > 0 ? 4 : 6);
    return;
  }
  if (setting != 4) return;
  int64_t a = std::llabs(dx), b = std::llabs(dy);
  // A tie between the axes is broken at random by lengthening one of them; only the comparison
  // below uses the changed value.
  if (a == b) {
    if (Random() & 1) b += 1;
    else a += 1;
  }
  if (a > b) {
    step(dx > 0 ? 4 : 6);
    // The shorter axis is tried only if CheckMoving reports no movement after the first step. With
    // dx = 6 and dy = -2 the order is 4, then 2.
    if (!CheckMoving() && dy != 0) step(dy > 0 ? 8 : 2);
  } else {
    step(dy > 0 ? 8 : 2);
    if (!CheckMoving() && dx != 0) step(dx > 0 ? 4 : 6);
  }
}

void Game_Character::StepTowardPlayer() {
  ChooseStepToward(gamePlayer.x, gamePlayer.y, [this](int d) { StepToward(d, true); });
}

void Game_Character::StepTowardCharacter(bool byId, int target, int targetY) {
  if (!byId) {
    // Here target and targetY are tile coordinates, doubled into half tiles.
    ChooseStepToward(SaturateInt(2LL * target), SaturateInt(2LL * targetY), [this](int d) { StepToward(d, true); });
    return;
  }
  // On a map without events nothing is looked up, not even the player or a follower. A target of
  // -1 matches no branch below and also gives no step.
  if (gameMap.events.empty()) return;
  const Game_Character* c = nullptr;
  if (target >= 0) c = gameMap.FindEvent(target);
  else if (target == -2) c = &gamePlayer;
  // Decision: a follower number beyond the five followers names no character: no step.
  else if (target <= -3) c = PlayerOrFollower(target);
  if (!c) return;
  const int q = tileSize / 4;
  const int tx = SaturateInt(static_cast<int64_t>(c->x) + (c->pixelShiftX >= q ? 1 : 0));
  const int ty = SaturateInt(static_cast<int64_t>(c->y) + (c->pixelShiftY >= q ? 1 : 0));
  ChooseStepToward(tx, ty, [this](int d) { StepToward(d, true); });
}

void Game_Character::StepAwayFromPlayer() {
  const Game_Map& map = gameMap;
  const int64_t dx = LoopDistance(static_cast<int64_t>(x) - gamePlayer.x, map.loopX, 2LL * map.GetWidth());
  const int64_t dy = LoopDistance(static_cast<int64_t>(y) - gamePlayer.y, map.loopY, 2LL * map.GetHeight());
  if (dx == 0 && dy == 0) return;
  if (MoveSetting() == 8 && dataVersion >= 220) {
    slideState = 1;
    if (DiagonalRatio(dx, dy)) StepToward(dx > 0 ? (dy > 0 ? 3 : 9) : (dy > 0 ? 1 : 7), true);
    else if (std::llabs(dx) > std::llabs(dy)) StepToward(dx > 0 ? 6 : 4, true);
    else StepToward(dy > 0 ? 2 : 8, true);
    return;
  }
  // Unlike ChooseStepToward, this axis choice serves every remaining case, including move setting
  // 8 with data older than version 220.
  int64_t a = std::llabs(dx), b = std::llabs(dy);
  if (a == b) {
    if (Random() & 1) b += 1;
    else a += 1;
  }
  if (a <= b) {
    StepToward(dy > 0 ? 2 : 8, true);
    if (!CheckMoving() && dx != 0) StepToward(dx > 0 ? 6 : 4, true);
  } else {
    StepToward(dx > 0 ? 6 : 4, true);
    if (!CheckMoving() && dy != 0) StepToward(dy > 0 ? 2 : 8, true);
  }
}

void Game_Character::Jump(int jdx, int jdy) {
  const int64_t dx = static_cast<int64_t>(jdx) * stepSize, dy = static_cast<int64_t>(jdy) * stepSize;
  if (dx != 0 || dy != 0) {
    if (std::llabs(dx) > std::llabs(dy)) Face(dx < 0 ? 4 : 6);
    else Face(dy < 0 ? 8 : 2);
    // Only the landing place is tested here, not the ground between. The turn comes first, so a
    // refused jump still changes the facing. A jump of (0, 0) skips the tests and goes up on the
    // spot.
    const int64_t lx = x + dx, ly = y + dy;
    if (lx < INT32_MIN || lx > INT32_MAX || ly < INT32_MIN || ly > INT32_MAX) return;
    if (!CanMove(static_cast<int>(lx), static_cast<int>(ly), 0)) return;
  }
  ResetPattern();
  x = SaturateInt(x + dx);
  y = SaturateInt(y + dy);
  const double d = std::sqrt(static_cast<double>(dx) * static_cast<double>(dx) + static_cast<double>(dy) * static_cast<double>(dy));
  // n is the peak and half the counter, so longer jumps last longer and a higher moveSpeed
  // shortens them. A distance of 4 with moveSpeed 4 gives 15 / 2 = 7: peak 7, counter 14.
  const int64_t n = (static_cast<int64_t>(d) - moveSpeed + 15) / 2;
  standTime = 0;
  jumpPeak = SaturateInt(n);
  jumpCounter = SaturateInt(2 * n);
}

// ---- the pixel move ----

void Game_Character::MoveByPixels(int dx, int dy) {
  // Entries 2 and 3 add up the pixels asked for, 4 and 5 the pixels really covered. Entry 0 marks
  // an attempted move, entry 1 a crossed half tile.
  pixelMove[2] = SaturateInt(static_cast<int64_t>(pixelMove[2]) + dx);
  pixelMove[3] = SaturateInt(static_cast<int64_t>(pixelMove[3]) + dy);
  const int64_t oldRealX = realX, oldRealY = realY;
  const int keepStep = stepSize;
  // The walk below goes one half tile at a time. The step size is put back near the end, so an
  // early return in between would leave it at 1.
  stepSize = 1;
  const int h = std::max(1, tileSize / 2);
  const Game_Map& map = gameMap;
  // On a looping axis whole circumferences change nothing: take them out first, so that a move by
  // billions of pixels does not walk every half tile.
  auto reduce = [&](int64_t d, bool loops, int64_t tiles) {
    const int64_t circle = tiles * 2 * h;
    if (!loops || circle <= 0 || std::llabs(d) < circle) return d;
    // The remainder keeps its sign: with a circumference of 640 pixels, -1300 becomes -20.
    return d % circle;
  };
  int64_t rx = reduce(dx, map.loopX, map.GetWidth());
  int64_t ry = reduce(dy, map.loopY, map.GetHeight());

  if (rx != 0 || dx != 0) pixelMove[0] = 1;
  if (rx > 0) {
    for (;;) {
      // A character shifted downward also covers the row below, so the next column must be open
      // there too. When blocked, it snaps back to its half-tile place, and realX, held in quarter
      // pixels, loses the shift.
      if (!CanMove(x, y, 6) || (pixelShiftY >= 1 && !CanMove(SaturateInt(x + 1LL), y, 2))) {
        realX -= 4LL * pixelShiftX;
        pixelShiftX = 0;
        break;
      }
      if (pixelShiftX + rx < h) {
        pixelShiftX += static_cast<int>(rx);
        realX += 4 * rx;
        break;
      }
      x = SaturateInt(x + 1LL);
      pixelMove[1] = 1;
      realX += 4LL * h;
      // The remainder may turn negative, and the next round then takes it off the shift. With h =
      // 16, shift 10 and rx 12: x goes up by 1, rx becomes -4, the shift ends at 6, and realX
      // gains 64 - 16 = 48, which is 12 pixels.
      rx -= h;
      if (rx == 0) break;
    }
  } else if (rx < 0) {
    for (;;) {
      if (!CanMove(x, y, 4) || (pixelShiftY >= 1 && !CanMove(SaturateInt(x - 1LL), y, 2))) {
        // A blocked move left can still use up the shift: shift 5 and rx -9 give m = -5. After a
        // crossed half tile rx is positive, and the maximum then passes it on whole, so the shift
        // comes out right there as well.
        const int64_t m = std::max<int64_t>(rx, -pixelShiftX);
        realX += 4 * m;
        pixelShiftX += static_cast<int>(m);
        break;
      }
      if (pixelShiftX + rx >= 0) {
        pixelShiftX += static_cast<int>(rx);
        realX += 4 * rx;
        break;
      }
      x = SaturateInt(x - 1LL);
      pixelMove[1] = 1;
      realX -= 4LL * h;
      rx += h;
      if (rx == 0) break;
    }
  }
  if (ry != 0 || dy != 0) pixelMove[0] = 1;
  if (ry > 0) {
    for (;;) {
      if (!CanMove(x, y, 2) || (pixelShiftX >= 1 && !CanMove(x, SaturateInt(y + 1LL), 6))) {
        realY -= 4LL * pixelShiftY;
        pixelShiftY = 0;
        break;
      }
      if (pixelShiftY + ry < h) {
        pixelShiftY += static_cast<int>(ry);
        realY += 4 * ry;
        break;
      }
      y = SaturateInt(y + 1LL);
      pixelMove[1] = 1;
      realY += 4LL * h;
      ry -= h;
      if (ry == 0) break;
    }
  } else if (ry < 0) {
    for (;;) {
      if (!CanMove(x, y, 8) || (pixelShiftX >= 1 && !CanMove(x, SaturateInt(y - 1LL), 6))) {
        const int64_t m = std::max<int64_t>(ry, -pixelShiftY);
        realY += 4 * m;
        pixelShiftY += static_cast<int>(m);
        break;
      }
      if (pixelShiftY + ry >= 0) {
        pixelShiftY += static_cast<int>(ry);
        realY += 4 * ry;
        break;
      }
      y = SaturateInt(y - 1LL);
      pixelMove[1] = 1;
      realY -= 4LL * h;
      ry += h;
      if (ry == 0) break;
    }
  }
  pixelMove[4] = SaturateInt(pixelMove[4] + (realX - oldRealX) / 4);
  pixelMove[5] = SaturateInt(pixelMove[5] + (realY - oldRealY) / 4);
  stepSize = keepStep;
  if (isPlayer && gameSystem.scrollLocked == 0) FollowWithCamera(oldRealX, oldRealY);
}

void Game_Character::FollowWithCamera(int64_t oldRealX, int64_t oldRealY) {
  Game_Map& map = gameMap;
  const int T = tileSize;
  const int scale = std::max(1, screenScale);
  int64_t sx = realX / 4 - map.scrollX / 4;
  int64_t sy = realY / 4 - map.scrollY / 4;
  const int64_t WT = static_cast<int64_t>(map.GetWidth()) * T, HT = static_cast<int64_t>(map.GetHeight()) * T;
  // On a looping map a character behind the scroll position is really ahead of it by one
  // circumference.
  if (map.loopX && WT > 0 && sx < 0) sx = FloorMod(sx, WT);
  if (map.loopY && HT > 0 && sy < 0) sy = FloorMod(sy, HT);
  // The threshold is four times the sprite's left edge when centred, matching 4 * sx. A view of
  // 320 with 32-pixel tiles and no correction gives 576, so sx = 144.
  const int64_t thX = 2LL * (screenWidth / scale + 2LL * gameSystem.playerCentreCorrectionX - T);
  const int64_t thY = 2LL * (screenHeight / scale + 2LL * gameSystem.playerCentreCorrectionY - T);
  const int64_t movedX = realX - oldRealX, movedY = realY - oldRealY;
  // The map scrolls by the distance moved, and only when the character moves away from the centre
  // on the side it already stands on. Walking back toward the centre leaves the camera still.
  if (movedY > 0 && 4 * sy > thY) map.ScrollDown(SaturateInt(movedY));
  if (movedX < 0 && 4 * sx < thX) map.ScrollLeft(SaturateInt(-movedX));
  if (movedX > 0 && 4 * sx > thX) map.ScrollRight(SaturateInt(movedX));
  if (movedY < 0 && 4 * sy < thY) map.ScrollUp(SaturateInt(-movedY));
}

// ---- autonomous moves of map events ----

void Game_Character::AutoMoveRandom() {
  // Four of the six remainders take a random step, one steps along the current direction, and one
  // only resets the standing time.
  const int r = Random() % 6;
  if (r <= 3) StepRandomAuto();
  else if (r == 4) StepNumpadHeld();
  else standTime = 0;
}

void Game_Character::AutoMoveApproach() {
  const Game_Map& map = gameMap;
  const int64_t dx = LoopDistance(static_cast<int64_t>(x) - gamePlayer.x, map.loopX, 2LL * map.GetWidth());
  const int64_t dy = LoopDistance(static_cast<int64_t>(y) - gamePlayer.y, map.loopY, 2LL * map.GetHeight());
  // The limit is the sum of both axes in half tiles, so the approach starts below ten tiles;
  // farther away the event wanders at random.
  if (std::llabs(dx) + std::llabs(dy) < 20) {
    const int r = Random() % 6;
    if (r <= 3) StepTowardTarget();
    else if (r == 4) StepRandomAuto();
    else StepNumpadHeld();
  } else {
    StepRandomAuto();
  }
}

void Game_Character::StepRandomAuto() {
  static const int kEight[8] = {2, 4, 6, 8, 1, 3, 7, 9};
  const int setting = MoveSetting();
  if (setting == 8) EventStep(kEight[Random() & 7], false);
  else if (setting == 4) EventStep(kEight[Random() & 3], false);
}

void Game_Character::StepTowardTarget() {
  ChooseStepToward(gamePlayer.x, gamePlayer.y, [this](int d) { EventStep(d, true); });
}

// The step follows the character's own current direction; no key is read here. Direction 5 or a
// value outside 1 to 9 does nothing.
void Game_Character::StepNumpadHeld() {
  const int d = direction;
  if (d >= 1 && d <= 9 && d != 5) EventStep(d, false);
}
