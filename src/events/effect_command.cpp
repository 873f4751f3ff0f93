// Command 290, Effect: effects on pictures, on one character, on the screen and on the screen mask
// and the masked flags of pictures, characters and map layers.
#include <algorithm>
#include <string>

#include "data/event_command.h"
#include "events/command_args.h"
#include "events/game_event_runner.h"
#include "events/game_system.h"
#include "events/picture_watch.h"
#include "events/preprocess.h"
#include "map/game_character.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "media/game_picture_list.h"
#include "media/screen_mask.h"
#include "text/encoded_text.h"
#include "text/special_codes.h"

namespace {

// Every picture number a command can name, for the mask-off of the whole list.
constexpr int kFirstPicture = -2147483647;
constexpr int kLastPicture = 2147483646;

}  // namespace

// Splits argument 1 into the target (low 4 bits) and the effect type (next 8 bits): 0x321 is
// target 1, type 50. Unknown targets and types do nothing, and the result is true on each path.
bool Game_EventRunner::CommandEffect() {
  const EventCommand& c = *currentCommand;
  const int word = Arg(c, 1);
  const int target = word & 15;
  const int type = (word >> 4) & 255;
  const int frames = GetNumber(Arg(c, 2));
  // Reads an operand through GetNumber, so it may name a variable; the character id and the
  // alwaysAnimate switch are taken raw through Arg instead.
  auto value = [&](size_t i) { return GetNumber(Arg(c, i)); };

  if (target == 0) {
    int first = value(3), last = value(4);
    // The two ends may come in either order, so they are swapped to keep first at or below last.
    if (last < first) std::swap(first, last);
    pictureList.EffectRange(first, last, type, value(5), value(6), value(7), frames);
    PictureWatchLines(first, last, "Effect", 0);
    return true;
  }

  if (target == 1) {
    Game_Character* character = FindCharacter(Arg(c, 3));
    if (character == nullptr) return true;
    auto percent = [&](size_t i) { return std::clamp(value(i), -100, 100); };
    // Each percentage is shifted by 100 (0x64) into its own byte. The clamp keeps every byte
    // within 0 to 200, so none borrows from or carries into its neighbour: 100, 0, -100 packs to
    // 0xC86400.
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
        // Codes in the name are expanded for the event running this command, not for the character
        // being changed.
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
      // The third zoom value is raised to at least 1, so zero and negative inputs never reach
      // StartZoom.
      gameMap.StartZoom(value(5), value(6), std::max(1, value(7)), frames);
    } else if (type == 10) {
      gameSystem.SetFilterEffect(-1, 0, 0, 0, 0);
    } else if ((type >= 11 && type <= 13) || (type >= 16 && type <= 18)) {
      // Subtracting 10 maps the types to filters 1 to 3 and 6 to 8; types 14 and 15 are ignored,
      // and type 10 above passes -1 with zero values.
      gameSystem.SetFilterEffect(type - 10, value(5), value(6), value(7), frames);
    }
    return true;
  }

  if (target != 3) return true;
  switch (type) {
    case 0:
      // 1002 is the same picture effect that type 2 below applies to a chosen range, here given to
      // the whole list before the screen mask itself is cleared.
      pictureList.EffectRange(kFirstPicture, kLastPicture, 1002, value(5), value(6), value(7), frames);
      screenMask.Clear();
      break;
    case 1:
    case 2: {
      const int a = value(3), b = value(4);
      // The offset of 1000 keeps the mask effects apart from the ordinary picture effect types,
      // which fit in 8 bits: types 1 and 2 become 1001 and 1002.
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
    // Sets (7) or clears (8) the masked flag over a range of character ids: -7 to -3 are
    // followers, -2 the player, -1 the event running this command, and the rest are matched
    // against map event ids. A range of -2 to 5 thus covers the player, this event and events 0 to
    // 5.
    case 7:
    case 8: {
      int first = value(3), last = value(4);
      if (last < first) std::swap(first, last);
      const uint8_t flag = type == 7 ? 1 : 0;
      auto inRange = [&](int id) { return id >= first && id <= last; };
      for (int id = -7; id <= -3; ++id)
        if (inRange(id))
          if (Game_Character* follower = MapCharacter(id)) follower->masked = flag;
      if (inRange(-2)) gamePlayer.masked = flag;
      // Without a running map event, eventId is negative and -1 names nobody, so it is skipped.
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
