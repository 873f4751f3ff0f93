// Command 124: reads information about a character, a map position, the system or a picture and
// stores it into a variable with the assignment operators of the variable operation.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "data/game_basic_info.h"
#include "media/pictures/game_picture_list.h"
#include "events/interpreter/command_args.h"
#include "events/store/game_system.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_variables.h"
#include "media/sound/game_sound.h"
#include "media/sound/midi_player.h"
#include "platform/sound/kit_sound.h"
#include "catalogue/message_catalogue.h"
#include "core/start_settings.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/system/kit_system.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/runtime_state.h"

namespace {


// Holds a sum, difference or product to plus or minus 2,000,000,000, which still fits an int32, so
// the final narrowing cannot change its value.
int64_t ClampToTwoBillion(int64_t v) { return v < -2000000000 ? -2000000000 : (v > 2000000000 ? 2000000000 : v); }

// A coordinate taken round a looping map of `span` cells; with no map loaded (span 0) it is returned
// as it stands instead of being divided by zero.
int WrapCoordinate(int v, int span) {
  // One span is added before the remainder, so values from -span upward land in 0 to span - 1:
  // with span 20, -1 becomes 19 and 20 becomes 0. The sum is made in 64 bits so that a v near the
  // int limit cannot overflow.
  if (span <= 0) return v;
  return static_cast<int>((static_cast<int64_t>(v) + span) % span);
}

int MapWidth() { return gameMap.GetWidth(); }
int MapHeight() { return gameMap.GetHeight(); }

// Answers one question about a character. An unknown character gives -1, and an unknown sub gives
// 0.
int CharacterQuery(Game_EventRunner& runner, int who, int sub) {
  Game_Character* ch = runner.FindCharacter(who);
  if (!ch) return -1;
  const bool partyMember = ch->isPlayer || ch->isFollower;
  // The cast is valid only because the player and the followers are ruled out first. For them
  // event stays null, and the page and trigger queries below test that before using it.
  Game_Event* event = partyMember ? nullptr : static_cast<Game_Event*>(ch);
  // From data version 321 an erased event still tells its id, but answers -1 to everything else.
  if (dataVersion >= 321 && ch->erased && !partyMember) return sub == 10 ? ch->id : -1;
  const int W = MapWidth(), H = MapHeight(), T = tileSize;
  switch (sub) {
    // Character positions count half cells, so x = 7 is cell 3 here, while queries 2 and 3 return
    // the 7 itself and wrap at twice the map size.
    case 0: return WrapCoordinate(ch->x / 2, W);
    case 1: return WrapCoordinate(ch->y / 2, H);
    case 2: return WrapCoordinate(ch->x, 2 * W);
    case 3: return WrapCoordinate(ch->y, 2 * H);
    case 4: return ch->height;
    case 5: return ch->direction;
    case 6: return ch->GetScreenX(gameMap.loopX);
    case 7: return ch->GetDrawY(gameMap.loopY);
    case 8: return ch->pageOptions.empty() ? -1 : ch->pageOptions[0];
    case 9: return ch->GetTileTag();
    case 10: return ch->id;
    // Tests whether the character is on screen, with a margin of one tile at the left, top and
    // right and two at the bottom. With 32-pixel tiles and a visible width of 320, sx may run from
    // -31 to 351. The remainder by the map's pixel size is skipped when that size is 0.
    case 11: {
      const int64_t WT = static_cast<int64_t>(W) * T, HT = static_cast<int64_t>(H) * T;
      const int64_t sx = WT > 0 ? ch->GetScreenX(true) % WT : ch->GetScreenX(true);
      const int64_t sy = HT > 0 ? ch->GetDrawY(true) % HT : ch->GetDrawY(true);
      const int scale = screenScale > 0 ? screenScale : 1;
      return (-T < sx && sx < screenWidth / scale + T && -T < sy && sy < screenHeight / scale + 2 * T) ? 1 : 0;
    }
    // Not a pure read: the page is refreshed before its number is taken, and the + 1 turns an
    // appliedPage of -1 into 0.
    case 12:
      if (!event) return 0;
      event->RefreshPage(true);
      return event->appliedPage + 1;
    case 13:
      if (!event) return 0;
      // An event without an active page reports -1 from data version 230 on; with older data its
      // trigger field is returned as it stands.
      if (event->pageIndex == -1 && dataVersion >= 230) return -1;
      return event->trigger;
    case 14:
    case 15:
      if (!event) return 0;
      return event->GetTriggerRange(sub == 15);
    // The pattern depends on the kind of graphic: kind 1 shows 0 at rest and counts from 1 while
    // busy, and kind 2 adds the offset from setting byte 7 only while busy.
    case 16: {
      if (event && event->pageIndex == -1) return 0;
      switch (ch->graphicKind) {
        case 0: return ch->pattern;
        case 1: return ch->IsBusy() ? ch->pattern + 1 : 0;
        case 2: return ch->IsBusy() ? ch->pattern + gameBasicInfo.GetSettingByte(7) : ch->pattern;
        default: return 0;
      }
    }
    case 17: {
      if (event && event->pageIndex == -1) return 0;
      // A pixel shift counts as movement even when no step is under way. The player is judged by
      // IsBusy and by both shift pairs, others by CheckMoving and the first pair only.
      const bool shiftedLast = ch->pixelMoved1[0] != 0 || ch->pixelMoved1[1] != 0;
      if (ch->isPlayer)
        return (ch->IsBusy() || shiftedLast || ch->pixelMoved2[0] != 0 || ch->pixelMoved2[1] != 0) ? 1 : 0;
      return (ch->CheckMoving() || shiftedLast) ? 1 : 0;
    }
    // Sprite queries answer "no sprite" until the map is drawn.
    case 18: case 19: case 20: return characterSpriteQuery ? characterSpriteQuery(*ch, sub) : 0;
    case 21: return ch->sprite ? ch->pixelShiftX : 0;
    case 22: return ch->sprite ? ch->pixelShiftY : 0;
    default: return 0;
  }
}

// Positions (3, 4) and lengths (5, 6) of the playing BGM and BGS in milliseconds; 0 without one.
int SoundQuery(int sub) {
  // Subs 3 and 5 give kind 0 (BGM), 4 and 6 give kind 1 (BGS); from 5 on the length is wanted
  // instead of the position.
  const int kind = (sub - 3) % 2;
  const int number = kind == 0 ? gameSystem.bgmNumber : gameSystem.bgsNumber;
  if (number == -1) return 0;
  const bool length = sub >= 5;
  // Only the BGM can be MIDI, and it has no entry to look up in soundHandles, so the MIDI player
  // is asked instead.
  if (kind == 0 && gameSound.bgmIsMidi) {
    int32_t record[9] = {};
    if (length) {
      MidiGetSmfInformation(record, gameSound.midiListId);
      return record[1];
    }
    MidiGetPlayerStatus(record);
    return record[2];
  }
  // A missing entry and a zero handle both mean no sound. The max below turns a negative error
  // result into 0.
  auto it = gameSound.soundHandles[kind].find(number);
  if (it == gameSound.soundHandles[kind].end() || it->second == 0) return 0;
  return std::max(0, length ? DxSoundGetLengthMillis(it->second) : DxSoundGetPositionMillis(it->second));
}

// Cleared by the first position outside the map and not set again, so the test-play warning comes
// at most once per run.
bool positionWarningArmed = true;

// Tag of the tile on layer L at a half-cell position; a tile index outside the tag table, negative
// ones included, gives 0.
int TagOfLayer(int x, int y, int L) {
  const int h = gameMap.GetTileFlagIndex(x, y, L);
  return (h < 0 || h >= static_cast<int>(gameMap.tileTags.size())) ? 0 : gameMap.tileTags[static_cast<size_t>(h)];
}

// X and Y are half cells when precise is set and whole cells otherwise. The position is not
// corrected here when it lies outside the map: the warning only informs, and the query goes on.
int PositionQuery(Game_EventRunner& runner, int X, int Y, bool precise, int sub) {
  const Game_Map& map = gameMap;
  const int W = map.GetWidth(), H = map.GetHeight();
  const int u = precise ? 2 : 1;
  if (testPlay && positionWarningArmed && !(startOptions & 1) &&
      (static_cast<int64_t>(X) >= static_cast<int64_t>(W) * u || static_cast<int64_t>(Y) >= static_cast<int64_t>(H) * u || X < 0 ||
       Y < 0)) {
    positionWarningArmed = false;
    if (dataVersion >= 230)
      EventErrorReport(
          MessageTranslate("【変数操作+】ﾃｽﾄﾌﾟﾚｲ専用ｴﾗｰ：指定した「位置」は画面外です (動作は可、このｴﾗｰは1度だけ表示されます)"),
          TranslateFormat("指定した位置 X %d Y %d  （マップ限界 X %d  Y %d）", {X, Y, W * u, H * u}), ErrorLocationText());
  }
  (void)runner;
  // From here x and y are half cells in both modes: cell 5 becomes 10. Doubling saturates, so huge
  // inputs do not wrap round.
  const int x = precise ? X : SaturateInt(2LL * X), y = precise ? Y : SaturateInt(2LL * Y);
  // Returns 1 for blocked. For whole cells, setting byte 9 picks the rule: 0 tests one half-cell
  // position, 1 also needs the one above it to be passable, and other values count as blocked.
  auto impassable = [&]() -> int {
    if (precise) return map.IsCellWalkable(X, Y) ? 0 : 1;
    switch (gameBasicInfo.GetSettingByte(9)) {
      case 1: return (map.IsPassable(x, y, 0, 0, true) && map.IsPassable(x, SaturateInt(y - 1LL), 0, 0, true)) ? 0 : 1;
      case 0: return map.IsPassable(x, y, 0, 0, false) ? 0 : 1;
      default: return 1;
    }
  };
  switch (sub) {
    case 0: {
      if (!precise) return map.GetTileTag(x, y);
      // These data versions search the layers from the top down and take the first tag that is not
      // 0; the versions between them ask GetTileTag, as whole cells do.
      if (dataVersion >= 318 || dataVersion <= 202) {
        for (int L = 2; L >= 0; --L)
          if (const int t = TagOfLayer(X, Y, L)) return t;
        return 0;
      }
      return map.GetTileTag(X, Y);
    }
    case 1: return FirstEventIdAt(X, Y, precise);
    case 2: return impassable();
    case 3: return (impassable() == 0 && IsCellFreeOfEvents(x, y)) ? 0 : 1;
    // Takes the topmost layer whose index is not 0, since 0 counts as empty; only a 0 lets the
    // search go down a layer.
    case 4: {
      int v = map.GetTileFlagIndex(x, y, 2);
      if (v == 0) v = map.GetTileFlagIndex(x, y, 1);
      if (v == 0) v = map.GetTileFlagIndex(x, y, 0);
      return ChipIndexUpgrade(v, -1);
    }
    case 5: case 6: case 7: return ChipIndexUpgrade(map.GetTileFlagIndex(x, y, sub - 5), -1);
    // For a whole cell the larger tag of its two lower half cells counts: cell (3, 4) looks at
    // half cells (6, 9) and (7, 9).
    case 8: case 9: case 10: {
      const int L = sub - 8;
      if (precise) return TagOfLayer(X, Y, L);
      return std::max(TagOfLayer(x, SaturateInt(y + 1LL), L), TagOfLayer(SaturateInt(x + 1LL), SaturateInt(y + 1LL), L));
    }
    // Searches from the top layer down for an index from 1 to 31. If no layer has one, v keeps
    // layer 0's index, which the range test then rejects with -1.
    case 11: case 12: case 13: case 14: case 15: case 16: {
      int L = 0, v = map.GetTileFlagIndex(x, y, 0);
      for (int k = 2; k >= 0; --k) {
        const int h = map.GetTileFlagIndex(x, y, k);
        if (h >= 1 && h <= 31) {
          L = k;
          v = h;
          break;
        }
      }
      if (v < 1 || v > 31 || !tilePieceQuery) return -1;
      const int r = tilePieceQuery(sub - 11, v, x, y, L, precise);
      return sub == 16 ? ChipIndexUpgrade(r, -1) : r;
    }
    // Packs five tile flags into the low bits of the answer: flags 0x110 give 1 + 2 = 3. An index
    // outside the flag table gives -1.
    case 17: case 18: case 19: {
      const int v = map.GetTileFlagIndex(x, y, sub - 17);
      if (v < 0 || v >= static_cast<int>(map.tileset.flags.size())) return -1;
      const int f = map.tileset.flags[static_cast<size_t>(v)];
      return ((f & 0x10) ? 1 : 0) + ((f & 0x100) ? 2 : 0) + ((f & 0x200) ? 4 : 0) + ((f & 0x40) ? 8 : 0) + ((f & 0x80) ? 16 : 0);
    }
    default: return 0;
  }
}

// Returns the lowest id among the events under the mouse, or -1. Scroll and event positions are
// divided by 4 to compare them with the mouse in pixels.
int MapEventUnderMouse() {
  const Game_Map& map = gameMap;
  const int T = tileSize;
  const int64_t WT = static_cast<int64_t>(map.GetWidth()) * T, HT = static_cast<int64_t>(map.GetHeight()) * T;
  if (WT <= 0 || HT <= 0) return -1;
  // The position the game sees: automatic positions and the clamp to the screen apply.
  const int64_t mx = (map.scrollX / 4 + static_cast<int64_t>(inputState.mouseX) + WT) % WT;
  const int64_t my = (map.scrollY / 4 + static_cast<int64_t>(inputState.mouseY) + HT) % HT;
  int best = -1;
  for (const Game_Event& e : map.events) {
    const int64_t ox = mx - e.realX / 4, oy = my - e.realY / 4;
    // Only a tall event can be hit in the upper half of its cell: with 32-pixel tiles, others need
    // oy from 16 to 31.
    const int64_t top = T / 2 - (e.tall ? T / 2 : 0);
    if (ox >= 0 && ox < T && oy >= top && oy < T && (best == -1 || e.id < best)) best = e.id;
  }
  return best;
}

int SystemQuery(Game_EventRunner& runner, int sub) {
  const InputState& in = inputState;
  switch (sub) {
    // While a transfer is pending, the map about to be entered is reported, not the one still
    // loaded.
    case 0: return runtimeState.transferPending ? runtimeState.startMapId : gameMap.mapId;
    case 1:
    case 2: {
      // A number at or past the usable count is reported as -1, the same as no sound.
      const int number = sub == 1 ? gameSystem.bgmNumber : gameSystem.bgsNumber;
      return number < runtimeState.usableSoundCount[sub - 1] ? number : -1;
    }
    case 3:
    case 4:
    case 5:
    case 6: return SoundQuery(sub);
    // The buttons as this frame's poll left them, so that automatic buttons and the mouse switch act.
    case 7: case 8: case 9: {
      const size_t button = static_cast<size_t>(sub - 7);  // left, right, middle
      return in.mousePressed[button] ? 2 : in.mouseHeld[button] ? 1 : 0;
    }
    case 10: return in.wheel;
    case 11: return in.mouseDX;
    case 12: return in.mouseDY;
    case 13: return MapEventUnderMouse();
    case 14: return runner.eventId;
    case 15: return MapWidth();
    case 16: return MapHeight();
    case 17: return runner.commonId;
    case 18:
    case 19: {
      // Follows the first child at each level down to the innermost runner, so the answer concerns
      // the command list running deepest. Common event 12 is reported as 500012, which keeps it
      // apart from map event ids.
      const Game_EventRunner* r = &gameSystem.mainRunner;
      if (!r->HasCommandList()) return -1;
      while (!r->children.empty()) r = r->children.front().get();
      if (sub == 18) return r->commonId == -1 ? r->eventId : 500000 + r->commonId;
      return (r->eventId == -1 && r->commonId == -1) ? -1 : r->pc;
    }
    case 20: return in.mouseX;
    case 21: return in.mouseY;
    case 22: return static_cast<int>(KitMemoryGetProcessUsage() / 1048576u);
    case 23: return static_cast<int>(static_cast<uint32_t>(KitMemoryGetAvailablePhysical() >> 20));
    case 24: {
      static const int kClass[11] = {1, 1, 6, 5, 4, 2, 3, 0, 0, 0, 5};
      // The byte is read as signed and only its last two digits count: 103 becomes 3 and gives
      // class 5, while a negative remainder fails the range test and gives 0.
      const int k = static_cast<int8_t>(gameBasicInfo.GetSettingByte(17)) % 100;
      return k >= 0 && k <= 10 ? kClass[k] : 0;  // decision: other settings have no class (0)
    }
    case 25: return gameMap.mapFile.tilesetId;
    case 26: return static_cast<int>(gameMap.events.size());
    default: return 0;
  }
}

}  // namespace

// The option word holds the assignment in bits 8 to 11, the source in bits 12 to 15 and the
// position query in bits 16 to 23. An unknown source or assignment leaves the variable unwritten.
bool Game_EventRunner::CommandVariableOperationPlus() {
  const EventCommand& c = *currentCommand;
  const int option = Arg(c, 2);
  int64_t cur = GetNumber(Arg(c, 1));
  int target = Arg(c, 1);
  // Indirect form: the variable's content names the real target. A content below 1,000,000 is a
  // plain variable number, so 15 becomes 2000015, and cur must be read again from there.
  if (option & 16) {
    target = cur < 1000000 ? static_cast<int>(cur) + 2000000 : static_cast<int>(cur);
    cur = GetNumber(target);
  }
  int64_t v = 0;
  switch ((option >> 12) & 15) {
    case 1: v = CharacterQuery(*this, Arg(c, 3), Arg(c, 4)); break;
    case 2: v = PositionQuery(*this, GetNumber(Arg(c, 3)), GetNumber(Arg(c, 4)), (option & 32) != 0, (option >> 16) & 0xFF); break;
    case 3: v = SystemQuery(*this, Arg(c, 3)); break;
    case 4: v = pictureList.GetInfo(GetNumber(Arg(c, 3)), Arg(c, 4)); break;
    default: return false;
  }
  gameMap.pageRefreshRequest = true;
  int64_t result = 0;
  switch ((option >> 8) & 15) {
    case 0: result = v; break;
    case 1: result = ClampToTwoBillion(cur + v); break;
    case 2: result = ClampToTwoBillion(cur - v); break;
    case 3: result = ClampToTwoBillion(cur * v); break;
    // Dividing by 0 leaves the variable as it was, and -1 is handled as a negation.
    case 4: result = v == 0 ? cur : (v == -1 ? -cur : cur / v); break;
    // The remainder takes the sign of cur, so -7 by 3 gives -1; a divisor of 0 gives 0.
    case 5: result = (v == 0 || v == -1) ? 0 : cur % v; break;
    case 6: result = std::max(cur, v); break;
    case 7: result = std::min(cur, v); break;
    case 8: result = std::llabs(v); break;
    default: return false;
  }
  // The narrower limit must come before the narrowing below, which keeps only the low 32 bits:
  // 2147483648, from negating the smallest int32, would wrap to -2147483648.
  if (option & 1) result = std::clamp<int64_t>(result, -999999, 999999);
  SetNumber(target, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(result))));
  return false;
}
