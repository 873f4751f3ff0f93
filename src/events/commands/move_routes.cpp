// The move-route interpreters and the preparation of a command-201 route.
#include "events/commands/move_routes.h"

#include <algorithm>
#include <cstdint>

#include "catalogue/message_catalogue.h"
#include "core/error_report.h"
#include "core/frame_hooks.h"
#include "core/globals.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "events/interpreter/command_args.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_system.h"
#include "events/store/game_variables.h"
#include "map/game_character.h"
#include "map/game_event.h"
#include "map/game_map.h"
#include "media/sound/game_sound.h"

namespace {

enum class RouteKind { Page, Command };

constexpr const char* kCommonSelfRefused = "[動作指定]ではコモンセルフ変数を利用できません。";
constexpr const char* kPartySelfRefused = "[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。";

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }
bool IsPartyMember(const Game_Character& c) { return c.isPlayer || c.isFollower || c.id < 0; }

void Refuse(const char* text) { EventErrorReport(MessageTranslate(text), ErrorLocationText(), ""); }

// This event's own value n of a range: base + 10 x id + n, computed without overflow.
int OwnId(int base, int characterId, int id) {
  const int64_t v = base + 10LL * characterId + id % 10;
  return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The codes whose this-event system-value ids a page route converts too.
bool ConvertsSystemSelf(int code) {
  return code == 21 || code == 28 || (code >= 44 && code <= 47) || (code >= 53 && code <= 55) || code == 58;
}

// The id conversion of one step argument before the step runs.
int ConvertArgument(const Game_Character& c, RouteKind kind, int code, int v) {
  if (InRange(v, 1600000, 1699999)) {
    Refuse(kCommonSelfRefused);
    return 0;
  }
  const bool selfRange = InRange(v, 1100000, 1199999);
  const bool systemSelf = InRange(v, 9190000, 9199999) && (kind == RouteKind::Command || ConvertsSystemSelf(code));
  if (!selfRange && !systemSelf) return v;
  // Decision: the player and the followers have no self values of either range; both are refused
  // alike (a converted id would name another event's or a system value).
  if (kind == RouteKind::Command && IsPartyMember(c)) {
    Refuse(kPartySelfRefused);
    return 0;
  }
  return OwnId(selfRange ? 1000000 : 9100000, c.id, v);
}

// Whether a step takes the frame: moves (tried) and turns and facings (done).
bool IsMove(int code) { return (code >= 0 && code <= 7) || (code >= 16 && code <= 21) || code == 53 || code == 54; }
bool IsTurn(int code) { return (code >= 8 && code <= 15) || (code >= 22 && code <= 27); }

constexpr int kNumpad[8] = {2, 4, 6, 8, 1, 3, 7, 9};

struct Step {
  int code = 0;
  int raw[2] = {0, 0};     // the arguments after the id conversion
  int value[2] = {0, 0};   // the same read as variable-call ids (or as they are on a prepared route)
};

Step TakeStep(Game_Character& c, RouteKind kind, const RouteCommand& command, bool prepared) {
  Step s;
  s.code = command.code;
  for (size_t i = 0; i < 2 && i < command.args.size(); ++i) {
    const int stored = command.args[i];
    // A prepared route holds values already; only the receiving variable of 28 and 55 is still an id.
    const bool receiving = i == 0 && (s.code == 28 || s.code == 55);
    if (prepared && !receiving) {
      s.raw[i] = s.value[i] = stored;
      continue;
    }
    s.raw[i] = ConvertArgument(c, kind, s.code, stored);
    s.value[i] = receiving ? s.raw[i] : gameVariables.GetNumber(s.raw[i]);
  }
  return s;
}

void DoFrameless(Game_Character& c, const Step& s) {
  switch (s.code) {
    case 28:
    case 55: {
      int64_t result = s.value[1];
      if (s.code == 55) result += gameVariables.GetNumber(s.raw[0]);
      gameVariables.SetNumber(s.raw[0], static_cast<int>(std::clamp<int64_t>(result, -2000000000, 2000000000)));
      gameMap.pageRefreshRequest = true;
      break;
    }
    case 29: c.moveSpeed = static_cast<uint16_t>(s.raw[0]); break;
    case 30: c.moveFrequency = static_cast<uint16_t>(s.raw[0]); break;
    case 31: c.animSpeed = static_cast<uint16_t>(s.raw[0]); break;
    case 32: c.stepAnimation = 1; break;
    case 33: c.stepAnimation = 0; break;
    case 34: c.walkAnimation = 1; break;
    case 35: c.walkAnimation = 0; break;
    case 36: c.directionFix = 1; break;
    case 37: c.directionFix = 0; break;
    case 38: c.passThrough = 1; break;
    case 39: c.passThrough = 0; break;
    case 40: c.alwaysOnTop = 1; break;
    case 41: c.alwaysOnTop = 0; break;
    case 44: c.SetGraphic(systemDatabase.GetString(8, s.value[0], 0)); break;
    case 45: c.opacity = static_cast<uint16_t>(std::clamp(s.value[0], 0, 255)); break;
    case 46: gameSound.Play(Game_Sound::kSe, s.value[0], 1, 0, -1); break;
    case 47: c.routeWait = s.value[0]; break;
    case 48: c.stepSize = 1; break;
    case 49: c.stepSize = 2; break;
    case 50: case 51: case 52: case 56: case 57: {
      const int p = s.code <= 52 ? s.code - 50 : s.code - 53;
      c.stopPattern = static_cast<uint16_t>(p);
      if (dataVersion >= 306) c.pattern = static_cast<uint16_t>(p);
      break;
    }
    case 58: c.height = s.value[0]; break;
    default: break;  // 42, 43 and unknown codes do nothing
  }
}

void DoTurn(Game_Character& c, int code) {
  if (code >= 8 && code <= 15) {
    c.Face(kNumpad[code - 8]);
    return;
  }
  switch (code) {
    case 22: c.TurnClockwise(); break;
    case 23: c.TurnCounterclockwise(); break;
    case 24: c.TurnRandom(); break;
    case 25: c.FaceRandom(); break;
    case 26: c.FaceTowardPlayer(); break;
    default: c.FaceAwayFromPlayer(); break;
  }
}

void DoMove(Game_Character& c, RouteKind kind, const Step& s) {
  const bool page = kind == RouteKind::Page;
  if (s.code >= 0 && s.code <= 7) {
    // Page routes step as map events do, checking the event touch on the cell ahead.
    if (page) c.EventStep(kNumpad[s.code], true);
    else c.StepToward(kNumpad[s.code], true);
    return;
  }
  switch (s.code) {
    case 16: page ? c.StepRandomAuto() : c.StepRandom(); break;
    case 17: page ? c.StepTowardTarget() : c.StepTowardPlayer(); break;
    case 18: c.StepAwayFromPlayer(); break;
    case 19: page ? c.StepNumpadHeld() : c.StepForward(); break;
    case 20: c.StepBackward(); break;
    case 21: c.Jump(s.value[0], s.value[1]); break;
    case 53: c.StepTowardCharacter(true, s.value[0], 0); break;
    default: c.StepTowardCharacter(false, s.value[0], s.value[1]); break;  // 54
  }
}

void RunRoute(Game_Character& c, RouteKind kind) {
  const bool keepsGoingWhileMoving = kind == RouteKind::Command && gameSystem.playerRouteOption != 0;
  if (!keepsGoingWhileMoving && (c.IsJumping() || c.CheckMoving())) return;
  while (c.routeWait <= 0) {
    const int count = static_cast<int>(c.route.steps.size());
    if (c.routeIndex > count || c.routeIndex < 0) return;
    if (c.routeIndex == count) {
      if (c.route.routeFlags & 1) {
        c.routeIndex = 0;
        return;
      }
      if (c.routeRunning) {
        // A command route ends: the autonomous route comes back where it was.
        c.routeRunning = 0;
        c.route = c.savedRoute;
        c.routeIndex = c.savedRouteIndex;
        c.savedRoute.steps.clear();
      }
      c.standTime = 0;
      return;
    }
    const bool prepared = c.route.prepared;
    const Step s = TakeStep(c, kind, c.route.steps[static_cast<size_t>(c.routeIndex)], prepared);
    if (IsTurn(s.code)) {
      DoTurn(c, s.code);
      ++c.routeIndex;
      return;
    }
    if (IsMove(s.code)) {
      DoMove(c, kind, s);
      // A move that did not happen is tried again at the next run, unless the route skips it.
      if ((c.route.routeFlags & 2) || c.IsJumping() || c.CheckMoving()) ++c.routeIndex;
      return;
    }
    DoFrameless(c, s);
    ++c.routeIndex;
  }
}

}  // namespace

void RunPageMoveRoute(Game_Character& event) { RunRoute(event, RouteKind::Page); }
void RunCommandMoveRoute(Game_Character& character) { RunRoute(character, RouteKind::Command); }

void MoveRoutesInstall() {
  InstallIfEmpty(moveRouteCalls.runCommandRoute, &RunCommandMoveRoute);
  InstallIfEmpty(moveRouteCalls.runPageRoute, &RunPageMoveRoute);
}

MoveRoute Game_EventRunner::PrepareMoveRoute(const MoveRoute& given) {
  MoveRoute route = given;
  const EventCommand* command = currentCommand;
  Game_Character* c = command ? FindCharacter(Arg(*command, 1)) : nullptr;
  const int savedEvent = eventId;
  if (c) eventId = c->id;
  const bool party = c && IsPartyMember(*c);
  for (RouteCommand& step : route.steps) {
    for (size_t i = 0; i < step.args.size(); ++i) {
      if (i == 0 && (step.code == 28 || step.code == 55)) continue;  // the receiving variable stays an id
      int32_t& a = step.args[i];
      // The player and the followers have no self values: their ids would name other values.
      if (party && (InRange(a, 1100000, 1199999) || InRange(a, 9190000, 9199999))) {
        Refuse(kPartySelfRefused);
        a = 0;
        continue;
      }
      a = GetNumber(a);
    }
  }
  eventId = savedEvent;
  route.prepared = true;
  return route;
}
