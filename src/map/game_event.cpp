/*
 * Runs a map event: it picks the page whose conditions hold, takes over that page's look and
 * commands, and raises startRequest when the trigger fits the player's place. A page change passes
 * through RefreshPage, which applies the look first and the commands after it. Update then drives
 * each frame in a fixed order: erase fade, base motion, autonomous moves, map wrap, start checks,
 * parallel commands. The start checks follow the wrap, so they compare positions inside the map. A
 * fadeTotal of -1 means no erase fade; any other value holds back start requests and the parallel
 * runner.
 */
#include "map/game_event.h"

#include <algorithm>

#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/game_basic_info.h"
#include "events/store/game_system.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "map/map_math.h"

// The fields are set before RefreshPage because it returns at once when no page qualifies, which
// leaves the event passable, without trigger or commands.
Game_Event::Game_Event(int mapId, const MapEventDef& def) : eventMapId(mapId), definition(def) {
  id = definition.id;
  erased = 0;
  startRequest = 0;
  passThrough = 1;
  pageIndex = appliedPage = -1;
  trigger = 0;
  pageRunners.clear();
  fadeRest = fadeTotal = -1;
  PlaceAt(definition.x, definition.y, false);
  if (!definition.pages.empty()) {
    const uint8_t flags = definition.pages.front().route.optionFlags;
    const int64_t T2 = 2LL * tileSize;
    // The first page's flags shift the start place half a tile up or left. A definition y of 5
    // gives row 9 and, with tileSize 32, realY 9 * 64 = 576.
    if (flags & 0x40) {
      y = SaturateInt(2LL * definition.y - 1);
      realY = y * T2;
    }
    if (flags & 0x80) {
      x = SaturateInt(2LL * definition.x - 1);
      realX = x * T2;
    }
  }
  RefreshPage(false);
}

// The last page whose conditions hold wins. pageIndex tracks the page whose commands are in use,
// appliedPage the one whose look is shown. A lookOnly call moves only appliedPage, so a later full
// call still sees a new page and takes its commands.
void Game_Event::RefreshPage(bool lookOnly) {
  int n = -1;
  if (!erased) {
    for (int i = PageCount() - 1; i >= 0; --i) {
      if (definition.pages[static_cast<size_t>(i)].conditions.IsMet(id)) {
        n = i;
        break;
      }
    }
  }
  if (n == pageIndex && n == appliedPage) return;
  bool tookPage = false;
  if (!lookOnly && n != pageIndex) {
    if (n >= 0) page = definition.pages[static_cast<size_t>(n)];
    pageIndex = n;
    startRequest = 0;
    if (n == -1) {
      appliedPage = -1;
      tileGraphic = -1;
      SetGraphic("");
      layeredGraphics.clear();
      passThrough = 1;
      moveType = 0;
      trigger = 0;
      commandList.clear();
      pageRunners.clear();
      return;
    }
    tookPage = true;
  }
  if (n != appliedPage) {
    appliedPage = n;
    if (n == -1) {
      tileGraphic = -1;
      SetGraphic("");
      layeredGraphics.clear();
      passThrough = 1;
      moveType = 0;
    } else {
      const EventPage& p = definition.pages[static_cast<size_t>(n)];
      const MoveRoute& r = p.route;
      tileGraphic = p.tileGraphic;
      // While afterLoad is set, the graphic, opacity, speeds and move type the event already has
      // are kept instead of the page's values.
      if (!gameMap.afterLoad) {
        SetGraphic(p.graphicFile);
        walkAnimation = r.GetFlagBit1() ? 1 : 0;
        stepAnimation = r.GetFlagBit0() ? 1 : 0;
        opacity = p.opacity;
        blendMode = p.blendType;
        moveType = r.moveType;
        animSpeed = r.animSpeed;
        moveSpeed = r.moveSpeed;
        moveFrequency = r.moveFrequency;
      }
      // Here the page is compared with the event's present state: an event turned to 4 goes back
      // to 2 when the new page says 2.
      if (dataVersion >= 317) {
        if (direction != p.direction) {
          direction = pageDirection = p.direction;
          talkDirection = 0;
        }
        if (pattern != p.pattern) stopPattern = pattern = p.pattern;
      } else {
        // Older data compare with the page's own settings: an event keeps a direction it turned to
        // while its pages keep theirs.
        if (pageDirection != p.direction) {
          direction = pageDirection = p.direction;
          talkDirection = 0;
        }
        if (stopPattern != p.pattern) stopPattern = pattern = p.pattern;
      }
      // A running route is not overwritten; the page's route waits in savedRoute, from its first
      // step.
      if (routeRunning) {
        savedRoute = r;
        savedRouteIndex = 0;
      } else {
        route = r;
        routeIndex = 0;
        routeRunning = 0;
      }
      fadeRest = fadeTotal = -1;
      tall = r.GetFlagBit5() ? 1 : 0;
      directionFix = r.GetFlagBit2() ? 1 : 0;
      passThrough = r.GetFlagBit3() ? 1 : 0;
      alwaysOnTop = r.GetFlagBit4() ? 1 : 0;
      pageOptions = p.pageOptions;
      stepSize = gameBasicInfo.GetSettingByte(8) == 1 ? 2 : 1;
    }
  }
  // Taken last, since the start check inside reads the graphic, passThrough and tall just applied.
  if (tookPage) TakePageCommands();
}

void Game_Event::TakePageCommands() {
  trigger = page.conditions.trigger;
  commandList = page.commands;
  pageRunners.clear();
  // The runner is only prepared here; Update hands it the commands.
  if (trigger == 2) {
    pageRunners.emplace_back();
    Game_EventRunner& runner = pageRunners.back();
    runner.Init(false);
    runner.isParallel = 1;
  }
  CheckStartAfterMove();
}

// Raises a flag and runs nothing itself. The command count is returned even when a fade blocks the
// request.
int Game_Event::RequestStart() {
  if (!commandList.empty() && fadeTotal == -1) startRequest = 1;
  return static_cast<int>(commandList.size());
}

// The present opacity is kept as the base of the fade. From 200 over 10 frames, the first
// single-frame Update gives 200 * 9 / 10 = 180.
void Game_Event::StartEraseFade(int frames) {
  fadeOpacity = opacity;
  fadeRest = fadeTotal = frames;
  if (frames == 0) opacity = 0;
}

// Entry 1 is the horizontal range and entry 2 the vertical; without an active page or with fewer
// than three entries the range is 0.
int Game_Event::GetTriggerRange(bool vertical) const {
  if (pageIndex < 0 || pageIndex >= PageCount()) return 0;
  const auto& options = definition.pages[static_cast<size_t>(pageIndex)].pageOptions;
  if (options.size() < 3) return 0;
  return options[vertical ? 2 : 1];
}

// Splits the touch trigger in two: steppable events start in CheckStartAfterMove, the others in
// CheckTouchAt.
bool Game_Event::IsSteppable() const {
  if (HasGraphic() && !passThrough) return false;
  return gameMap.IsPassable(x, y, 0, gameBasicInfo.GetSettingByte(8) + 1, false);
}

namespace {
bool MainRunnerBusy() { return gameSystem.mainRunner.HasCommandList(); }
}  // namespace

void Game_Event::CheckStartAfterMove() {
  const Game_Player& P = gamePlayer;
  const int64_t pt = P.tall ? 1 : 0;
  const int64_t rh = GetTriggerRange(false), rv = GetTriggerRange(true);
  if (trigger == 4 && !MainRunnerBusy()) {
    const int64_t px = P.x, py = P.y, ex = x, ey = y;
    // Characters are two columns wide, so with range 0 an event at x 10 meets a player at 9 to 11.
    // For an event at y 10, a player who is not tall must be at 10; a tall one may be at 9 to 11,
    // or 9 to 10 if the event is tall too.
    if (py >= ey - pt - rv && py - (tall ? 0 : pt) <= ey + rv && ex - rh - 1 <= px && px <= ex + rh + 1 && !IsJumping() &&
        IsSteppable())
      RequestStart();
  }
  if (trigger == 1) RequestStart();
}

// Tests the given cell instead of the event's own, for a move that is blocked or about to happen.
void Game_Event::CheckTouchAt(int tx, int ty) {
  if (MainRunnerBusy()) return;
  const int index = gameMap.FindDefinitionIndex(id);
  if (index < 0) return;
  const Game_Event* ranged = index < static_cast<int>(gameMap.events.size()) ? &gameMap.events[static_cast<size_t>(index)] : this;
  const Game_Player& P = gamePlayer;
  const int64_t pt = P.tall ? 1 : 0;
  const int64_t rh = ranged->GetTriggerRange(false), rv = ranged->GetTriggerRange(true);
  const int64_t px = P.x, py = P.y;
  if (!(py >= ty - pt - rv && py - pt <= ty + rv)) return;
  if (trigger == 4 && tx - rh - 1 <= px && px <= tx + rh + 1 && !IsJumping() && !IsSteppable()) RequestStart();
}

void Game_Event::StepWithTouch(int dir, bool face) {
  const int s = stepSize;
  const int dx = (dir == 3 || dir == 6 || dir == 9) ? s : ((dir == 1 || dir == 4 || dir == 7) ? -s : 0);
  const int dy = (dir == 1 || dir == 2 || dir == 3) ? s : ((dir == 7 || dir == 8 || dir == 9) ? -s : 0);
  // Checked before the step, while x and y are still the starting place. A free step skips the
  // check unless the page has a trigger range.
  if (!CanMove(x, y, dir) || GetTriggerRange(false) != 0 || GetTriggerRange(true) != 0)
    CheckTouchAt(SaturateInt(static_cast<int64_t>(x) + dx), SaturateInt(static_cast<int64_t>(y) + dy));
  StepToward(dir, face);
}

void Game_Event::EventStep(int dir, bool face) {
  // Direction 5 has no offset and would test the event's own cell.
  if (dir >= 1 && dir <= 9 && dir != 5) StepWithTouch(dir, face);
}

void Game_Event::Update() {
  const int step = frameStep > 0 ? frameStep : 1;
  // 1. Erase fade.
  if (fadeTotal != -1 && !erased) {
    // Tested before the countdown, so the event is erased on the Update after the one that brought
    // the rest to 0.
    if (fadeRest <= 0) {
      SetGraphic("");
      layeredGraphics.clear();
      erased = 1;
      RefreshPage(false);
    }
    fadeRest = SaturateInt(static_cast<int64_t>(fadeRest) - step);  // a fade may be given any frame count
    // A fade of 0 frames would otherwise divide by zero.
    const int64_t total = fadeTotal == 0 ? 1 : fadeTotal;
    // The fade passes 0 at a frame step of 2: the opacity never goes below 0.
    opacity = static_cast<uint16_t>(std::clamp<int64_t>(static_cast<int64_t>(fadeOpacity) * fadeRest / total, 0, 255));
  }
  // 2. Motion, effects, animation, command route.
  Game_Character::Update();
  // 3. Autonomous movement.
  if (!(MainRunnerBusy() && !gameSystem.moveDuringEvents)) {
    // The wait grows with the square: a moveFrequency of 3 needs a standTime above 180. 64 bits
    // hold the product for any u16 value.
    const int64_t f = moveFrequency;
    if (standTime > f * f * 20) {
      switch (moveType) {
        case 1:
          if (moveRouteCalls.runPageRoute) moveRouteCalls.runPageRoute(*this);
          break;
        case 2: AutoMoveRandom(); break;
        case 3: AutoMoveApproach(); break;
        default: break;
      }
    }
  }
  // 4. A diagonal pixel move checks the touch at the cell in that direction.
  if (pixelMove[4] != 0 && pixelMove[5] != 0) {
    // Moving left from x 10 tests column 9, or 10 while pixelShiftX is at least 1; moving right
    // tests 11.
    const int64_t cx = pixelMove[4] < 0 ? x - 1 + (pixelShiftX >= 1 ? 1 : 0) : x + 1LL;
    const int64_t cy = pixelMove[5] < 0 ? y - 1 + (pixelShiftY >= 1 ? 1 : 0) : y + 1LL;
    CheckTouchAt(SaturateInt(cx), SaturateInt(cy));
  }
  // 5. Looping map: back into the map, the drawn position with it unless already past.
  // "Past" is read against the wrapped grid position, in the direction the wrap moves: a drawn
  // position that something already carried across the seam (it lies beyond the new grid position)
  // is not carried a second time. A plain step over the edge is never past, so it always moves.
  const Game_Map& map = gameMap;
  const int W2 = 2 * map.GetWidth(), H2 = 2 * map.GetHeight();
  const int64_t T4W = static_cast<int64_t>(map.GetWidth()) * tileSize * 4;
  const int64_t T4H = static_cast<int64_t>(map.GetHeight()) * tileSize * 4;
  const int64_t T2 = 2LL * tileSize;
  auto wrapAxis = [T2](auto& grid, int64_t& real, int size2, int64_t span) {
    // Far outside (a position written through a variable) the wrap is a remainder, not a loop.
    const int64_t turns = FloorDiv(static_cast<int>(grid), size2);
    grid = WrapHalf(grid, size2);
    const int64_t gridReal = static_cast<int>(grid) * T2;
    const bool past = turns < 0 ? real > gridReal : real < gridReal;
    if (!past) real -= turns * span;
  };
  if (map.loopX && W2 > 0 && (x < 0 || x >= W2)) wrapAxis(x, realX, W2, T4W);
  if (map.loopY && H2 > 0 && (y < 0 || y >= H2)) wrapAxis(y, realY, H2, T4H);
  // 6. Starts.
  CheckStartAfterMove();
  // 7. Parallel page.
  if (!pageRunners.empty() && fadeTotal == -1) {
    Game_EventRunner& runner = pageRunners.front();
    // A runner without a list gets a fresh copy of the commands, so the page starts again from the
    // top.
    if (!runner.HasCommandList()) {
      runner.ownList = commandList;
      runner.Start(&runner.ownList, definition.id, -1);
      runner.isParallel = 1;
    }
    runner.Update();
  }
  // 8. The frame's pixel move is consumed.
  for (int& w : pixelMove) w = 0;
}
