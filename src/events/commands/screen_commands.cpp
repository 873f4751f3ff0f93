// The screen commands: colour tone and flash (151), transitions (160-162), the frozen map display
// (177, 178), and the effects (290) on pictures, one character, the screen and the screen mask, with
// the masked flags of pictures, characters and map layers.
#include <algorithm>
#include <string>

#include "core/runtime_state.h"
#include "data/event_command.h"
#include "events/interpreter/command_args.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_system.h"
#include "events/commands/picture_watch.h"
#include "events/interpreter/preprocess.h"
#include "map/game_character.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "media/pictures/game_picture_list.h"
#include "media/screen/screen_effects.h"
#include "media/screen/screen_mask.h"
#include "text/encoded_text.h"
#include "text/special_codes.h"

// Decodes the screen commands and hands the results to the game system, the runtime state, the
// map, characters, pictures or the mask. A transition goes through three steps: its settings are
// stored, it is prepared, and it is started; the last step prepares it itself if that has not
// happened. The effect command picks a target from the low four bits of its word and an action
// from the next eight, and combinations it does not know are passed over as done.
bool Game_EventRunner::CommandScreenColor() {
  const EventCommand& c = *currentCommand;
  const int word = Arg(c, 1);
  int percent[3];
  for (int k = 0; k < 3; ++k) {
    // With fewer than four arguments the channels are packed in the word, red lowest: 0x326496
    // gives 150, 100, 50. Otherwise arguments 3-5 hold them.
    percent[k] = c.args.size() < 4 ? (word >> (8 * k)) & 0xFF : GetNumber(Arg(c, 3 + static_cast<size_t>(k)));
  }
  const int r = ScreenColorChannel(percent[0]);
  const int g = ScreenColorChannel(percent[1]);
  const int b = ScreenColorChannel(percent[2]);
  const int frames = GetNumber(Arg(c, 2));
  // Bit 24 lies above the three packed channels, so it can be tested in both forms.
  if (word & (1 << 24)) {
    gameSystem.SetFlash(r, g, b, frames);
  } else {
    gameSystem.SetTone(r, g, b, frames);
  }
  return true;
}

bool Game_EventRunner::CommandTransitionSetting() {
  const EventCommand& c = *currentCommand;
  Game_System& s = gameSystem;
  s.transitionNumber = Arg(c, 1);
  // Decision: the short form's frame count is the low 16 bits taken unsigned (0..65535).
  s.transitionFrames = c.args.size() >= 4 ? GetNumber(Arg(c, 3)) : Arg(c, 2) & 0xFFFF;
  // The flag is bit 16 of argument 2 in both forms, even when argument 3 supplies the frames. In
  // the short form 0x1001E means 30 frames with the flag set.
  s.transitionFlag = static_cast<uint8_t>((Arg(c, 2) >> 16) & 1);
  runtimeState.SetTransitionImage(s.transitionNumber, s.transitionFrames, s.transitionFlag != 0);
  return true;
}

// Not done (tried again next frame) while a message or choice window is open or a transition runs.
bool Game_EventRunner::CommandTransitionPrepare() { return runtimeState.PrepareTransition(); }

// Returns false without starting anything while a transition is running, and true once its own has
// been started.
bool Game_EventRunner::CommandTransitionExecute() {
  RuntimeState& rs = runtimeState;
  if (!rs.transitionPrepared) rs.PrepareTransition();  // its outcome does not matter
  if (rs.transitionRunning) return false;
  rs.StartTransition();
  return true;
}

bool Game_EventRunner::CommandMapDisplayFreeze() {
  gameSystem.mapShown = 0;
  runtimeState.FreezeMapDisplay();
  return true;
}

// Only the flag goes back; nothing is called on runtimeState, unlike when freezing.
bool Game_EventRunner::CommandMapDisplayResume() {
  gameSystem.mapShown = 1;
  return true;
}

namespace {

// Every picture number a command can name, for the mask-off of the whole list.
constexpr int kFirstPicture = -2147483647;
// Both bounds stand one inside the int limits, so a step past either end does not overflow.
constexpr int kLastPicture = 2147483646;

}  // namespace

bool Game_EventRunner::CommandEffect() {
  const EventCommand& c = *currentCommand;
  // Word 0x321, for example, is target 1 with type 50: a character's graphic.
  const int word = Arg(c, 1);
  const int target = word & 15;
  const int type = (word >> 4) & 255;
  const int frames = GetNumber(Arg(c, 2));
  auto value = [&](size_t i) { return GetNumber(Arg(c, i)); };

  if (target == 0) {
    int first = value(3), last = value(4);
    if (last < first) std::swap(first, last);
    pictureList.EffectRange(first, last, type, value(5), value(6), value(7), frames);
    // Must follow the swap, since a range with first above last would match no watched number.
    PictureWatchLines(first, last, "Effect", 0);
    return true;
  }

  if (target == 1) {
    Game_Character* character = FindCharacter(Arg(c, 3));
    // A character that is not found counts as done, so the event goes on.
    if (character == nullptr) return true;
    auto percent = [&](size_t i) { return std::clamp(value(i), -100, 100); };
    // Each channel is 100 plus -100..100, which stays within 0..200 and never borrows from the
    // next byte: 50, 0, -100 gives 150, 100, 0, or 0x966400.
    auto packed = [&]() { return 0x646464 + percent(5) * 65536 + percent(6) * 256 + percent(7); };
    switch (type) {
      case 0: character->StartColorTint(packed(), frames); break;
      case 1: character->StartShake(value(5), value(6), value(7), frames); break;
      case 2: character->StartFlash(packed(), 0, frames); break;
      case 3: character->StartFlash(packed(), 1, frames); break;
      case 4: character->StartOpacityChange(value(5), frames); break;
      case 5: character->cellOverride = value(5); break;
      case 6: character->height = value(5); break;
      case 7: character->MoveByPixels(value(5), value(6)); break;
      case 8: character->alwaysAnimate = std::clamp(Arg(c, 5), 0, 1); break;
      case 50:
      case 51: {
        // Only map events have pages; for the player and the followers this does nothing.
        character->RefreshPage(true);
        const std::string name = EventExpandText(ArgString(c, 0), eventId, commonId, gameMap.mapId);
        if (type == 50) {
          character->SetGraphic(name);
        } else {
          character->SetLayeredGraphic(name, value(5));
        }
        break;
      }
      default: break;
    }
    return true;
  }

  if (target == 2) {
    if (type == 0) {
      // The lower bound keeps a zero or negative zoom value from reaching the map.
      gameMap.StartZoom(value(5), value(6), std::max(1, value(7)), frames);
    } else if (type == 10) {
      gameSystem.SetFilterEffect(-1, 0, 0, 0, 0);
    } else if ((type >= 11 && type <= 13) || (type >= 16 && type <= 18)) {
      // Types 11-13 become filters 1-3 and 16-18 become 6-8; 14 and 15 do nothing.
      gameSystem.SetFilterEffect(type - 10, value(5), value(6), value(7), frames);
    }
    return true;
  }

  if (target != 3) return true;
  switch (type) {
    case 0:
      // 1002 is the same picture effect that type 2 below applies to a chosen range. Here it
      // covers the whole list, and the mask itself is cleared too.
      pictureList.EffectRange(kFirstPicture, kLastPicture, 1002, value(5), value(6), value(7), frames);
      screenMask.Clear();
      break;
    case 1:
    case 2: {
      const int a = value(3), b = value(4);
      // Gives effect 1001 for type 1 and 1002 for type 2.
      pictureList.EffectRange(std::min(a, b), std::max(a, b), 1000 + type, value(5), value(6), value(7), frames);
      break;
    }
    case 3: screenMask.Fill(0); break;
    case 4: screenMask.Fill(1); break;
    case 5:
    case 6: {
      const std::string name = EncodedToTextCodes(
          ExpandTextCodes(ArgString(c, 0), eventId, commonId, gameMap.mapId, true, false, nullptr, nullptr, false));
      screenMask.DrawImage(value(5), value(6), type == 5 ? 0 : 1, value(7), name);
      break;
    }
    case 7:
    case 8: {
      int first = value(3), last = value(4);
      if (last < first) std::swap(first, last);
      const uint8_t flag = type == 7 ? 1 : 0;
      auto inRange = [&](int id) { return id >= first && id <= last; };
      // One range covers several sorts of character: -7..-3 the followers, -2 the player, -1 the
      // event running this command, and map events by their own id. So -2..5 reaches the player,
      // this event and events up to 5, but no follower.
      for (int id = -7; id <= -3; ++id)
        if (inRange(id))
          if (Game_Character* follower = MapCharacter(id)) follower->masked = flag;
      if (inRange(-2)) gamePlayer.masked = flag;
      // -1 names an event only when the command runs for one, hence the eventId test. That event
      // is marked even if its own id is outside the range.
      if (inRange(-1) && eventId >= 0)
        if (Game_Character* self = MapCharacter(eventId)) self->masked = flag;
      for (Game_Character& e : gameMap.events)
        if (inRange(e.id)) e.masked = flag;
      break;
    }
    case 9: gameSystem.mapMaskMode = 1; break;
    case 10: gameSystem.mapMaskMode = 0; break;
    default: break;
  }
  return true;
}
