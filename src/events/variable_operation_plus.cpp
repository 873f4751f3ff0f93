// Command 124: reads information about a character, a map position, the system or a picture and
// stores it into a variable with the assignment operators of the variable operation.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "data/game_basic_info.h"
#include "media/game_picture_list.h"
#include "events/command_args.h"
#include "events/game_system.h"
#include "events/game_event_runner.h"
#include "events/game_variables.h"
#include "events/map_link.h"
#include "media/game_sound.h"
#include "media/midi_player.h"
#include "platform/kit_sound.h"
#include "platform/kit_input.h"
#include "platform/kit_system.h"
#include "core/globals.h"
#include "core/runtime_state.h"

namespace {


int64_t ClampToTwoBillion(int64_t v) { return v < -2000000000 ? -2000000000 : (v > 2000000000 ? 2000000000 : v); }

// A coordinate taken round a looping map of `span` cells; with no map loaded (span 0) it is returned
// as it stands instead of being divided by zero.
int WrapCoordinate(int v, int span) {
  if (span <= 0) return v;
  return static_cast<int>((static_cast<int64_t>(v) + span) % span);
}

// Map size in tiles; 0 while no map is loaded. The map subsystem brings the real size.
int MapWidth() { return 0; }
int MapHeight() { return 0; }

int CharacterQuery(Game_EventRunner& runner, int who, int sub) {
  if (who == -1) who = runner.eventId;
  const MapLinkCharacter* ch = MapLinkFindCharacter(who);
  if (!ch) return -1;
  const int W = MapWidth(), H = MapHeight();
  switch (sub) {
    case 0: return WrapCoordinate(ch->x / 2, W);
    case 1: return WrapCoordinate(ch->y / 2, H);
    case 2: return WrapCoordinate(ch->x, 2 * W);
    case 3: return WrapCoordinate(ch->y, 2 * H);
    case 4: return ch->height;
    case 5: return ch->direction;
    case 8: return ch->shadow;
    case 10: return who;
    case 21: return ch->shiftX;
    case 22: return ch->shiftY;
    default: return 0;  // screen, page, sprite and movement queries come with the map subsystem
  }
}

// Positions (3, 4) and lengths (5, 6) of the playing BGM and BGS in milliseconds; 0 without one.
int SoundQuery(int sub) {
  const int kind = (sub - 3) % 2;
  const int number = kind == 0 ? gameSystem.bgmNumber : gameSystem.bgsNumber;
  if (number == -1) return 0;
  const bool length = sub >= 5;
  if (kind == 0 && gameSound.bgmIsMidi) {
    int32_t record[9] = {};
    if (length) {
      MidiGetSmfInformation(record, gameSound.midiListId);
      return record[1];
    }
    MidiGetPlayerStatus(record);
    return record[2];
  }
  auto it = gameSound.soundHandles[kind].find(number);
  if (it == gameSound.soundHandles[kind].end() || it->second == 0) return 0;
  return std::max(0, length ? DxSoundGetLengthMillis(it->second) : DxSoundGetPositionMillis(it->second));
}

int SystemQuery(Game_EventRunner& runner, int sub) {
  const int scale = screenScale > 0 ? screenScale : 1;
  switch (sub) {
    case 0: return runtimeState.transferPending ? runtimeState.startMapId : MapLinkCurrentMapId();
    case 1:
    case 2: {
      const int number = sub == 1 ? gameSystem.bgmNumber : gameSystem.bgsNumber;
      return number < runtimeState.usableSoundCount[sub - 1] ? number : -1;
    }
    case 3:
    case 4:
    case 5:
    case 6: return SoundQuery(sub);
    case 7: case 8: case 9: {
      // Held buttons; a press of this frame comes with the input state of the frame.
      static const int kBits[3] = {1, 2, 4};
      return (DxMouseGetButtons() & kBits[sub - 7]) ? 1 : 0;
    }
    case 14: return runner.eventId;
    case 15: return MapWidth();
    case 16: return MapHeight();
    case 17: return runner.commonId;
    case 18:
    case 19: {
      const Game_EventRunner* r = &gameSystem.mainRunner;
      if (!r->HasCommandList()) return -1;
      while (!r->children.empty()) r = r->children.front().get();
      if (sub == 18) return r->commonId == -1 ? r->eventId : 500000 + r->commonId;
      return (r->eventId == -1 && r->commonId == -1) ? -1 : r->pc;
    }
    case 20:
    case 21: {
      int x = 0, y = 0;
      DxMouseGetPosition(&x, &y);
      return (sub == 20 ? x : y) / scale;
    }
    case 22: return static_cast<int>(KitMemoryGetProcessUsage() / 1048576u);
    case 23: return static_cast<int>(static_cast<uint32_t>(KitMemoryGetAvailablePhysical() >> 20));
    case 24: {
      static const int kClass[11] = {1, 1, 6, 5, 4, 2, 3, 0, 0, 0, 5};
      const int k = static_cast<int8_t>(gameBasicInfo.GetSettingByte(17)) % 100;
      return k >= 0 && k <= 10 ? kClass[k] : 0;  // decision: other settings have no class (0)
    }
    case 26: return static_cast<int>(mapLink.events.size());
    default: return 0;  // sound positions and lengths, wheel, mouse motion, tileset: with their subsystems
  }
}

}  // namespace

bool Game_EventRunner::CommandVariableOperationPlus() {
  const EventCommand& c = *currentCommand;
  const int option = Arg(c, 2);
  int64_t cur = GetNumber(Arg(c, 1));
  int target = Arg(c, 1);
  if (option & 16) {
    target = cur < 1000000 ? static_cast<int>(cur) + 2000000 : static_cast<int>(cur);
    cur = GetNumber(target);
  }
  int64_t v = 0;
  switch ((option >> 12) & 15) {
    case 1: v = CharacterQuery(*this, GetNumber(Arg(c, 3)), Arg(c, 4)); break;
    case 2: v = 0; break;   // map positions come with the map subsystem
    case 3: v = SystemQuery(*this, Arg(c, 3)); break;
    case 4: v = pictureList.GetInfo(GetNumber(Arg(c, 3)), Arg(c, 4)); break;
    default: return false;
  }
  mapLink.pageRefreshRequest = true;
  int64_t result = 0;
  switch ((option >> 8) & 15) {
    case 0: result = v; break;
    case 1: result = ClampToTwoBillion(cur + v); break;
    case 2: result = ClampToTwoBillion(cur - v); break;
    case 3: result = ClampToTwoBillion(cur * v); break;
    case 4: result = v == 0 ? cur : (v == -1 ? -cur : cur / v); break;
    case 5: result = (v == 0 || v == -1) ? 0 : cur % v; break;
    case 6: result = std::max(cur, v); break;
    case 7: result = std::min(cur, v); break;
    case 8: result = std::llabs(v); break;
    default: return false;
  }
  if (option & 1) result = std::clamp<int64_t>(result, -999999, 999999);
  SetNumber(target, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(result))));
  return false;
}
