// The player's frame: steps by the direction input, the start checks, the followers walking in its
// footsteps, the scroll that follows it and the wrap on looping maps.
#include <algorithm>
#include <cstdint>

#include "core/frame_hooks.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/runtime_state.h"
#include "data/game_basic_info.h"
#include "events/saves/game_state_set.h"
#include "events/store/game_system.h"
#include "map/game_event.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/base/kit_numbers.h"

namespace {

bool MainRunnerBusy() { return gameSystem.mainRunner.HasCommandList(); }

// Whether event e lies within reach of (X, Y): lift u, horizontal slack h, extras eh and ev.
bool InReach(const Game_Event& e, int64_t X, int64_t Y, int64_t u, int64_t h, int64_t eh, int64_t ev) {
  const int64_t rh = e.GetTriggerRange(false), rv = e.GetTriggerRange(true);
  const int64_t bottom = Y + rv + ev + (e.tall ? 1 : 0);
  return X - rh - h <= e.x && e.x <= X + rh + h + eh && Y - u - rv <= e.y && e.y <= bottom && !e.IsJumping();
}

// x mod m in 0 .. m - 1 for any x (m > 0).
int64_t Wrap(int64_t x, int64_t m) {
  const int64_t r = x % m;
  return r < 0 ? r + m : r;
}

// The player's frame may only steer it while nothing else holds it.
bool MayMove(Game_Player& p) {
  const RuntimeState& rs = runtimeState;
  return !p.CheckMoving() && !MainRunnerBusy() && !p.routeRunning && !rs.windowOpen &&
         !(rs.transitionRunning && (rs.transitionWait || rs.transitionHideScene));
}

// The scroll follows the player once it passes the place where its cell would be centred.
void FollowWithScroll(Game_Player& p, int64_t oldRealX, int64_t oldRealY) {
  const int64_t T = tileSize;
  const int scale = screenScale > 0 ? screenScale : 1;
  // On a looping map the player may be a whole map ahead of the scroll: count in map widths at once
  // (a loop of single widths would take billions of turns for a far position).
  auto relative = [&](int64_t real, int64_t scroll, bool loops, int64_t tiles) {
    int64_t rel = real - scroll;
    const int64_t diff = real / 4 - scroll / 4;
    if (loops && tiles > 0 && T > 0 && diff < 0) {
      const int64_t span = tiles * T;
      const int64_t turns = (-diff + span - 1) / span;
      rel += turns * span * 4;
    }
    return rel;
  };
  const int64_t relX = relative(p.realX, gameMap.scrollX, gameMap.loopX, gameMap.GetWidth());
  const int64_t relY = relative(p.realY, gameMap.scrollY, gameMap.loopY, gameMap.GetHeight());
  const int64_t thX = 2 * (screenWidth / scale + 2LL * gameSystem.playerCentreCorrectionX - T);
  const int64_t thY = 2 * (screenHeight / scale + 2LL * gameSystem.playerCentreCorrectionY - T);
  if (p.realY > oldRealY && relY > thY) gameMap.ScrollDown(SaturateInt(p.realY - oldRealY));
  if (p.realX < oldRealX && relX < thX) gameMap.ScrollLeft(SaturateInt(oldRealX - p.realX));
  else if (p.realX > oldRealX && relX > thX) gameMap.ScrollRight(SaturateInt(p.realX - oldRealX));
  if (p.realY < oldRealY && relY < thY) gameMap.ScrollUp(SaturateInt(oldRealY - p.realY));
}

// On a looping map the player beyond an edge comes back on the other side, the scroll with it. Whole
// map spans are taken at once; an axis of no size does not wrap.
void WrapOnLoopingMap(Game_Player& p) {
  const int64_t T = tileSize;
  auto axis = [&](auto& c, int64_t& real, int& scroll, bool loops, int64_t tiles) {
    const int64_t span = 2 * tiles;
    if (!loops || span <= 0 || (c >= 0 && c < span) || real != 2LL * c * T) return;
    if (gameSystem.scrollLocked) {
      c = static_cast<int>(Wrap(c, span));
      real = 2LL * c * T;
      return;
    }
    const int64_t turns = (c >= 0 ? c / span : -((-static_cast<int64_t>(c) + span - 1) / span));
    c = static_cast<int>(c - turns * span);
    real -= turns * tiles * T * 4;
    scroll = SaturateInt(scroll - turns * tiles * T * 4);
  };
  axis(p.x, p.realX, gameMap.scrollX, gameMap.loopX, gameMap.GetWidth());
  axis(p.y, p.realY, gameMap.scrollY, gameMap.loopY, gameMap.GetHeight());
}

// A pixel move checks the touch events at the cell it heads into, then the player faces that way.
void PixelShiftTouch(Game_Player& p) {
  const int dx = p.pixelMove[2], dy = p.pixelMove[3];
  if (dx == 0 && dy == 0) return;
  const int sx = p.pixelShiftX >= 1 ? 1 : 0, sy = p.pixelShiftY >= 1 ? 1 : 0;
  // The player may stand at any int: the cell ahead is taken in 64 bits and held to the int range.
  const int64_t x = p.x, y = p.y;
  auto touch = [&](int64_t cx, int64_t cy, int dir) { p.CheckTouchAt(SaturateInt(cx), SaturateInt(cy), dir); };
  if (dx == 0) {
    if (dy > 0) touch(x, y + 1, 2);
    else touch(x, y - 1 + sy, 8);
  } else if (dx > 0) {
    if (dy == 0) touch(x + 1, y, 6);
    else if (dy > 0) touch(x + 1, y + 1, 3);
    else touch(x + 1, y - 1 + sy, 9);
  } else {
    if (dy == 0) touch(x - 1 + sx, y, 4);
    else if (dy > 0) touch(x - 1 + sx, y + 1, 1);
    else touch(x - 1 + sx, y - 1 + sy, 7);
  }
  p.FaceTowardOffset(dx, dy);
}

}  // namespace

void Game_Player::MoveTo(int nx, int ny) {
  PlaceAt(nx, ny, true);
  CentreScrollOn(nx, ny);
}

void Game_Player::CentreScrollOn(int cx, int cy) {
  const int64_t T = tileSize;
  const int scale = screenScale > 0 ? screenScale : 1;
  auto axis = [&](int64_t c, int64_t view, int64_t correction, bool loops, int64_t tiles) {
    const int64_t target = (2 * c + 2) * T - 2 * view - 4 * correction;
    const int64_t limited = loops ? target : std::clamp<int64_t>(target, 0, std::max<int64_t>(0, (tiles * T - view) * 4));
    return static_cast<int>(std::clamp<int64_t>(limited, INT32_MIN, INT32_MAX));
  };
  gameMap.scrollX = axis(cx, screenWidth / scale, gameSystem.playerCentreCorrectionX, gameMap.loopX, gameMap.GetWidth());
  gameMap.scrollY = axis(cy, screenHeight / scale, gameSystem.playerCentreCorrectionY, gameMap.loopY, gameMap.GetHeight());
}

void Game_Player::TouchStep(int dir, bool face) {
  int64_t tx = x, ty = y;
  const int s = stepSize;
  if (dir == 3 || dir == 6 || dir == 9) tx += s;
  if (dir == 1 || dir == 4 || dir == 7) tx -= s;
  if (dir == 1 || dir == 2 || dir == 3) ty += s;
  if (dir == 7 || dir == 8 || dir == 9) ty -= s;
  CheckTouchAt(static_cast<int>(std::clamp<int64_t>(tx, INT32_MIN, INT32_MAX)),
               static_cast<int>(std::clamp<int64_t>(ty, INT32_MIN, INT32_MAX)), 0);
  StepToward(dir, face);
}

bool Game_Player::CheckStartHere(const bool flags[5]) {
  if (MainRunnerBusy()) return false;
  bool any = false;
  const int u = tall ? 1 : 0;
  for (Game_Event& e : gameMap.events) {
    if (e.trigger < 0 || e.trigger > 4 || !flags[e.trigger]) continue;
    if (InReach(e, x, y, u, e.trigger == 4 ? 1 : 0, 0, 0)) {
      e.RequestStart();
      any = true;
    }
  }
  return any;
}

bool Game_Player::CheckTouchAt(int tx, int ty, int dir) {
  if (MainRunnerBusy()) return false;
  bool any = false;
  const int u = tall ? 1 : 0;
  const int ev = ((dir == 4 || dir == 6) && pixelShiftY >= 1) ? 1 : 0;
  const int eh = ((dir == 2 || dir == 8) && pixelShiftX >= 1) ? 1 : 0;
  for (Game_Event& e : gameMap.events) {
    if (e.trigger != 3 && e.trigger != 4) continue;
    if (InReach(e, tx, ty, u, 1, eh, ev) && !e.IsSteppable()) {
      e.RequestStart();
      any = true;
    }
  }
  return any;
}

bool Game_Player::CheckStartFront(const bool flags[5]) {
  if (MainRunnerBusy()) return false;
  const int d = direction;
  const int64_t s = stepSize;
  int64_t fx = x, fy = y;
  if (d == 3 || d == 6 || d == 9) fx = x + s;
  if (d == 1 || d == 4 || d == 7) fx = x - s;
  if (d == 1 || d == 2 || d == 3) fy = y + s;
  if (d == 7 || d == 8 || d == 9) fy = tall ? y - 2LL : y - s;
  if ((d == 1 || d == 4 || d == 7) && pixelShiftX >= 1) fx += 1;
  if (d >= 7 && pixelShiftY >= 1) fy += 1;
  // On a looping map the place beyond the last column is the first (2W - 1 is taken off, not 2W).
  const int64_t W = gameMap.GetWidth(), H = gameMap.GetHeight();
  if (gameMap.loopX && W > 0) {
    if (fx >= 2 * W - 1) fx -= 2 * W - 1;
    else if (fx <= -1) fx += 2 * W;
  }
  if (gameMap.loopY && H > 0) {
    if (fy >= 2 * H - 1) fy -= 2 * H - 1;
    else if (fy <= -1) fy += 2 * H;
  }
  const int u = (tall && (d == 4 || d == 5 || d == 6)) ? 1 : 0;
  const int ev = ((d == 4 || d == 6) && pixelShiftY >= 1) ? 1 : 0;
  const int eh = ((d == 2 || d == 8) && pixelShiftX >= 1) ? 1 : 0;
  for (Game_Event& e : gameMap.events) {
    if (e.trigger < 0 || e.trigger > 4 || !flags[e.trigger]) continue;
    if (InReach(e, fx, fy, u, 1, eh, ev) && !e.IsSteppable()) {
      e.RequestStart();
      return true;
    }
  }
  if (!gameMap.HasCounterNear(static_cast<int>(std::clamp<int64_t>(fx, INT32_MIN, INT32_MAX)),
                              static_cast<int>(std::clamp<int64_t>(fy, INT32_MIN, INT32_MAX))))
    return false;
  // Across the counter.
  int64_t cx = fx, cy = fy;
  if (d == 3 || d == 6 || d == 9) cx = fx + 2;
  if (d == 1 || d == 4 || d == 7) cx = fx - 2;
  if (d == 1 || d == 2 || d == 3) cy = fy + 2;
  if (d == 7 || d == 8 || d == 9) cy = fy - 2;
  for (Game_Event& e : gameMap.events) {
    if (e.trigger < 0 || e.trigger > 4 || !flags[e.trigger]) continue;
    if (InReach(e, cx, cy, 0, 1, 0, 0) && !e.IsSteppable()) {
      e.RequestStart();
      return true;
    }
  }
  return false;
}

std::pair<int, int> Game_Player::FollowerShift(size_t k) const {
  const ShiftHistory& h = followerShifts;
  if (!followersHold) {
    const size_t index = k * static_cast<size_t>(std::max(1, 3 * gameSystem.followerSpacing));
    if (index < h.size()) return {h.Dx(index), h.Dy(index)};
  } else if (h.size() > 1) {
    return {h.Dx(0), h.Dy(0)};
  }
  return {0, 0};
}

void Game_Player::TrimShifts() {
  if (!followersHold && static_cast<int64_t>(followerShifts.size()) > 18LL * gameSystem.followerSpacing) followerShifts.PopBack();
}

void Game_Player::UpdateFollowers() {
  const Game_System& sys = gameSystem;
  const int64_t W = gameMap.GetWidth(), H = gameMap.GetHeight(), T = tileSize;
  const int spacing = std::max<int>(1, sys.followerSpacing);
  for (size_t k = 1; k <= followers.size(); ++k) {
    Game_Character& f = followers[k - 1];
    // Decision: followerSpeedSync gates both the followers' speed and all their stepping, as
    // specified, though its name speaks of speed: a game can turn it off to move them by routes.
    if (sys.followerSpeedSync) f.moveSpeed = moveSpeed;
    const int32_t shadow = k - 1 < sys.followerShadowNumbers.size() ? sys.followerShadowNumbers[k - 1] : -1;
    if (f.pageOptions.empty()) f.pageOptions.resize(1);
    f.pageOptions[0] = static_cast<uint8_t>(shadow == -1 ? (sys.playerShadowNumber & 0xFF) : (shadow <= -2 ? 255 : shadow & 0xFF));
    if (sys.followerSpeedSync) {
      if (stepped) {
        const size_t index = k * static_cast<size_t>(spacing);
        const int dir = followersHold ? heldStep : (index < stepHistory.size() ? stepHistory[index] : 0);
        if (dir >= 1 && dir <= 9 && dir != 5) f.StepToward(dir, true);
      }
      if (shifted) {
        const auto [dx, dy] = FollowerShift(k);
        f.MoveByPixels(dx, dy);
        f.FaceTowardOffset(dx, dy);
      }
    }
    f.Update();
    if (gameMap.loopX && W > 0 && (f.x < 0 || f.x >= 2 * W) && f.realX == 2LL * f.x * T) {
      f.x = static_cast<int>(Wrap(f.x, 2 * W));
      f.realX = 2LL * f.x * T;
    }
    if (gameMap.loopY && H > 0 && (f.y < 0 || f.y >= 2 * H) && f.realY == 2LL * f.y * T) {
      f.y = static_cast<int>(Wrap(f.y, 2 * H));
      f.realY = 2LL * f.y * T;
    }
  }
  if (stepped && !followersHold && !stepHistory.empty()) stepHistory.pop_back();
  if (shifted) TrimShifts();
  stepped = 0;
  shifted = 0;
}

void Game_Player::Update(bool movement, bool rest) {
  const bool movingAtEntry = CheckMoving();
  const int x0 = x, y0 = y;
  const InputState& in = inputState;
  const uint8_t* enabled = in.playerButtonEnabled;
  if (movement && MayMove(*this)) {
    const bool face = !directionFix;
    const bool up = enabled[kInputUp], down = enabled[kInputDown], left = enabled[kInputLeft], right = enabled[kInputRight];
    const int setting = gameBasicInfo.GetSettingByte(2);
    auto straight = [&](int d) {
      if ((d == 2 && down) || (d == 4 && left) || (d == 6 && right) || (d == 8 && up)) TouchStep(d, face);
    };
    if (setting == 8) {
      const int d = in.dir8;
      if (d == 2 || d == 4 || d == 6 || d == 8) {
        straight(d);
      } else if (d == 1 || d == 3 || d == 7 || d == 9) {
        const bool vOk = d <= 3 ? down : up;
        const bool hOk = (d == 1 || d == 7) ? left : right;
        if (vOk && hOk) TouchStep(d, face);
        else if (vOk) TouchStep(d <= 3 ? 2 : 8, face);
        else if (hOk) TouchStep((d == 1 || d == 7) ? 4 : 6, face);
      }
    } else if (setting == 4) {
      straight(in.dir4);
    }
  }
  if (rest) {
    if (loadedShadow != gameSystem.playerShadowNumber) {
      if (pageOptions.empty()) pageOptions.resize(1);
      pageOptions[0] = static_cast<uint8_t>(gameSystem.playerShadowNumber & 0xFF);
    }
    const int64_t oldRealX = realX, oldRealY = realY;
    if (x != x0 || y != y0) movedByInput = 1;
    Game_Character::Update();
    RecordShift(pixelMove[4], pixelMove[5]);
    UpdateFollowers();
    if (!gameSystem.scrollLocked) FollowWithScroll(*this, oldRealX, oldRealY);
    WrapOnLoopingMap(*this);
    if (moveRouteCalls.runCommandRoute) {
      if ((gameSystem.moveDuringEvents || !MainRunnerBusy()) && moveType == 1 &&
          standTime > static_cast<int64_t>(moveFrequency) * moveFrequency * 20)
        moveRouteCalls.runCommandRoute(*this);
      // A route given by command 201 goes on whatever the move type: the character update leaves the
      // player's route to this update, so gating it on move type 1 would stop it after its first run.
      if (routeRunning) moveRouteCalls.runCommandRoute(*this);
    }
    PixelShiftTouch(*this);
    if (!(CheckMoving() && pixelMove[1] == 0)) {
      static const bool touches[5] = {false, false, false, true, true};
      static const bool eventTouch[5] = {false, false, false, false, true};
      if (movingAtEntry || movedByInput || pixelMove[1]) {
        movedByInput = 0;
        CheckStartHere(touches);
      } else {
        CheckStartHere(eventTouch);
      }
    }
    std::fill(std::begin(pixelMove), std::end(pixelMove), 0);
  }
  if (movement && MayMove(*this) && enabled[kInputConfirm] && in.buttonsPressed[kInputConfirm]) {
    static const bool confirm[5] = {true, false, false, false, false};
    CheckStartHere(confirm);
    CheckStartFront(confirm);
  }
}

void PlayerInstall() {
  if (!SavePartRegistered(kSavePartPlayer)) PlayerSavePartRegister();
  InstallIfEmpty(frameCalls.playerUpdate, +[](bool movement, bool rest) { gamePlayer.Update(movement, rest); });
}
