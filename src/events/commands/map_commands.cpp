// Map, character and party commands: waits (180, 202), move routes (201), movement during events
// (230, 231), chip settings, tilesets and tiles (240 to 242), the party (270), the map's shake (280)
// and scroll (281).
#include "events/commands/map_commands.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "catalogue/message_catalogue.h"
#include "core/error_report.h"
#include "core/globals.h"
#include "core/text_encoding.h"
#include "core/runtime_state.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "data/tileset.h"
#include "events/interpreter/command_args.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_system.h"
#include "events/commands/move_routes.h"
#include "map/game_character.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/base/kit_numbers.h"

namespace {

constexpr int kPartySize = 6;

// Member 1 is the player, members 2 to 6 the followers 1 to 5.
Game_Character& Member(int n) {
  if (n <= 1) return gamePlayer;
  const size_t k = static_cast<size_t>(n - 2);
  if (k < gamePlayer.followers.size()) return gamePlayer.followers[k];
  static Game_Character absent;  // the party always has five followers; this only guards the index
  return absent;
}

// The encoded backslash first, then a doubled one, become one backslash.
std::string PlainBackslashes(const std::string& name) {
  return ReplaceAll(ReplaceAll(name, std::string("\x01\x02\x01", 3), "\\"), "\\\\", "\\");
}

// The flag index of a chip number as commands 240 and 242 take it: a literal through the editor's
// numbering, a variable-call id read and upgraded from the old autotile layout.
int ChipFlagIndex(Game_EventRunner& r, int raw) {
  if (raw < 1000000) return ChipNumberConvert(raw);
  return ChipIndexUpgrade(r.GetNumber(raw), 1);
}

int QuarterPattern(bool v, bool h, bool d) {
  if (!v && !h) return 0;
  if (v && !h) return 1;
  if (!v) return 2;
  return d ? 4 : 3;
}

}  // namespace

int AutotilePattern(const bool m[9]) {
  enum { UL, U, UR, L, C, R, DL, D, DR };
  return QuarterPattern(m[U], m[L], m[UL]) * 1000 + QuarterPattern(m[U], m[R], m[UR]) * 100 +
         QuarterPattern(m[D], m[L], m[DL]) * 10 + QuarterPattern(m[D], m[R], m[DR]);
}

bool Game_EventRunner::CommandChipSetting() {
  const EventCommand& c = *currentCommand;
  if (Arg(c, 1) == -1000000) {
    gameMap.tileFlags = gameMap.loadedTileFlags;
    runtimeState.graphicsReloadRequest = true;
    return true;
  }
  int64_t index = ChipFlagIndex(*this, Arg(c, 1));
  if (gameSystem.mapDrawMode == 1) ++index;
  if (index >= 0 && index < static_cast<int64_t>(gameMap.tileFlags.size()))
    gameMap.tileFlags[static_cast<size_t>(index)] = Arg(c, 2);
  runtimeState.graphicsReloadRequest = true;
  return true;
}

bool Game_EventRunner::CommandTilesetChange() {
  const int n = GetNumber(Arg(*currentCommand, 1));
  if (n < 0 || n >= TilesetListCount(gameMap.tilesetList)) return true;
  const TilesetRecord& t = gameMap.tilesetList[static_cast<size_t>(n)];
  gameMap.tileset = t;
  gameMap.baseImageName = t.imageNames.empty() ? std::string() : t.imageNames[0];
  gameMap.autotileImageNames.assign(31, std::string());
  for (size_t i = 1; i < t.imageNames.size() && i <= 31; ++i) gameMap.autotileImageNames[i - 1] = t.imageNames[i];
  gameMap.tileFlags = t.flags;
  gameMap.loadedTileFlags = t.flags;
  gameMap.tileTags = t.tags;
  runtimeState.eventGraphicsReloadRequest = true;
  runtimeState.graphicsReloadRequest = true;
  if (gameSystem.mapDrawMode == 1) runtimeState.tileCacheInvalid = true;
  return true;
}

bool Game_EventRunner::CommandMapChipWrite() {
  const EventCommand& c = *currentCommand;
  const int64_t layer = int64_t{GetNumber(Arg(c, 1))} - 1;  // the argument may be any int
  const int x = GetNumber(Arg(c, 2)), y = GetNumber(Arg(c, 3));
  const int width = GetNumber(Arg(c, 4)), height = GetNumber(Arg(c, 5));
  const int chip = ChipFlagIndex(*this, Arg(c, 6));
  const int W = gameMap.GetWidth(), H = gameMap.GetHeight();
  auto& layers = gameMap.mapFile.layers;
  const bool valid = layer >= 0 && layer <= 2 && chip >= 0 && chip < static_cast<int>(gameMap.tileFlags.size()) &&
                     x >= 0 && x < W && y >= 0 && y < H;
  if (valid) {
    auto& cells = layers[static_cast<size_t>(layer)];
    // The map's size does not promise its cells: before the first map is read, and after a save
    // without tiles until the next frame reads the map file again, the layers are empty (their old
    // columns freed). A missing cell is neither written nor repaired, and as a neighbour it answers
    // -1, as the tile queries answer for it.
    auto cell = [&](int cx, int cy) -> int32_t* {
      const size_t ux = static_cast<size_t>(cx), uy = static_cast<size_t>(cy);
      if (cx < 0 || cy < 0 || ux >= cells.size() || uy >= cells[ux].size()) return nullptr;
      return &cells[ux][uy];
    };
    const int w = std::min(width, W - x), h = std::min(height, H - y);
    const int id = chip < 32 ? (chip + 1) * 100000 + 4444 : chip - 32;
    for (int cx = x; cx < x + w; ++cx)
      for (int cy = y; cy < y + h; ++cy)
        if (int32_t* p = cell(cx, cy)) *p = id;
    // Autotile repair around and along the edge of the written rectangle (its inner cells are whole).
    auto at = [&](int cx, int cy) {
      const int32_t* p = cell(cx, cy);
      return p ? *p : -1;
    };
    const int x0 = std::max(x - 1, 0), x1 = static_cast<int>(std::min<int64_t>(W, static_cast<int64_t>(x) + w + 1));
    const int y0 = std::max(y - 1, 0), y1 = static_cast<int>(std::min<int64_t>(H, static_cast<int64_t>(y) + h + 1));
    for (int cx = x0; cx < x1; ++cx) {
      for (int cy = y0; cy < y1; ++cy) {
        if (cx > x && cx < x + w - 1 && cy > y && cy < y + h - 1) continue;
        int32_t* const target = cell(cx, cy);
        if (!target) continue;
        const int a = *target / 100000;
        if (a < 2) continue;
        bool marks[9];
        for (int k = 0; k < 9; ++k) {
          const int nx = cx + k % 3 - 1, ny = cy + k / 3 - 1;
          // Cells outside the map count as the same autotile.
          if (nx < 0 || ny < 0 || nx >= W || ny >= H) {
            marks[k] = true;
          } else {
            // The same autotile number: a x 100,000 .. a x 100,000 + 99,999, asked without computing
            // the upper bound, which passes the int range for the largest numbers a map file may hold.
            const int other = at(nx, ny);
            marks[k] = other >= 0 && other / 100000 == a;
          }
        }
        *target = a * 100000 + AutotilePattern(marks);
      }
    }
  }
  if (gameSystem.mapDrawMode == 1) runtimeState.tileCacheInvalid = true;
  return true;
}

bool Game_EventRunner::CommandMoveLocation() {
  const EventCommand& c = *currentCommand;
  const int raw = Arg(c, 1);
  const bool hasOptions = c.args.size() > 5;
  const int options = hasOptions ? Arg(c, 5) : 0;
  const bool halfTiles = (options & 1) != 0;
  bool player = raw == -1 || raw == -10001;
  bool fromValue = false;
  Game_Character* character = nullptr;
  if (raw == -2) {
    character = FindCharacter(-1);  // this event
  } else if (!player) {
    const int v = GetNumber(raw);
    if (v <= -1000) return true;
    if (v == -2) {
      player = true;
      fromValue = true;
    } else {
      character = v == -1 ? FindCharacter(-1) : MapCharacter(v);
    }
  }
  if (!player) {
    if (!character) return true;
    character->PlaceAt(GetNumber(Arg(c, 2)), GetNumber(Arg(c, 3)), halfTiles);
  } else {
    if (runtimeState.transferPending || runtimeState.transitionRunning) return false;  // waits for the frame
    runtimeState.transferPending = true;
    if (raw == -10001) {
      // A registered location of the system database; its cells may hold variable-call ids.
      const int n = GetNumber(Arg(c, 2));
      runtimeState.startMapId = GetNumber(systemDatabase.GetNumber(7, n, 0));
      runtimeState.startX = SaturateInt(2LL * GetNumber(systemDatabase.GetNumber(7, n, 1)));
      runtimeState.startY = SaturateInt(2LL * GetNumber(systemDatabase.GetNumber(7, n, 2)));
    } else {
      runtimeState.startMapId = (Arg(c, 4) == -1 || fromValue) ? gameMap.mapId : GetNumber(Arg(c, 4));
      const int64_t factor = halfTiles ? 1 : 2;
      runtimeState.startX = SaturateInt(factor * GetNumber(Arg(c, 2)));
      runtimeState.startY = SaturateInt(factor * GetNumber(Arg(c, 3)));
    }
    runtimeState.startDirection = gamePlayer.direction;
    waitFrames = 1;  // the runner stops for the frame in which the transfer happens
  }
  if (hasOptions) {
    // Transition kinds 1 and 2 grab the screen and start at once, unless a window is open or a
    // transition runs: then the transfer goes without one. Decision: kind 2 hides the scene only
    // when its transition starts; a hidden scene with no transition would leave the screen blank and
    // the runners waiting with nothing to end it.
    const int kind = (options >> 4) & 15;
    if ((kind == 1 || kind == 2) && runtimeState.PrepareTransition()) {
      if (kind == 2) runtimeState.transitionHideScene = true;
      runtimeState.StartTransition();
    }
  }
  return true;
}

bool Game_EventRunner::CommandWait() {
  // The value is read twice (a sign test, then the stored value): a random id draws twice, which
  // seeded plays and replays count on.
  const int id = Arg(*currentCommand, 1);
  waitFrames = GetNumber(id) < 0 ? 0 : GetNumber(id);
  return true;
}

bool Game_EventRunner::CommandSetMoveRoute() {
  const EventCommand& command = *currentCommand;
  Game_Character* c = FindCharacter(Arg(command, 1));
  if (!c) return true;
  if (c->id >= 0) c->RefreshPage(true);
  static const MoveRoute kEmpty;
  const MoveRoute& stored = command.routes.empty() ? kEmpty : command.routes.front();
  if (stored.routeFlags & 4) waitCharacter = Arg(command, 1);
  const MoveRoute given = dataVersion >= 230 ? PrepareMoveRoute(stored) : stored;
  c->StartMoveRoute(given);
  if (gameSystem.playerRouteOption != 0) RunCommandMoveRoute(*c);
  return true;
}

bool Game_EventRunner::CommandWaitAllMoves() {
  waitAllMoves = true;
  return true;
}

bool Game_EventRunner::CommandMoveDuringEventsOn() {
  gameSystem.moveDuringEvents = 1;
  return true;
}

bool Game_EventRunner::CommandMoveDuringEventsOff() {
  gameSystem.moveDuringEvents = 0;
  return true;
}

bool Game_EventRunner::CommandPartyOperation() {
  const EventCommand& c = *currentCommand;
  const int word = Arg(c, 1);
  const int operation = word & 15;
  // Every follower's shadow follows the player's shadow number and is loaded again.
  for (Game_Character& f : gamePlayer.followers) {
    if (f.pageOptions.empty()) f.pageOptions.resize(1);
    f.pageOptions[0] = static_cast<uint8_t>(gameSystem.playerShadowNumber & 0xFF);
    f.loadedShadow = -1;
  }
  int p = 0;
  if (operation <= 2) {
    p = GetNumber(Arg(c, 2));
    if (p < 1 || p > kPartySize) {
      const bool low = p < 1;
      EventErrorReport(MessageTranslate(low ? "キャラ操作エラー：「0」人目以下の値が指定されました"
                                            : "キャラ操作エラー：「7」人目以上の値が指定されました"),
                       MessageTranslate(low ? "この指定は「1」人目以上でなければなりません"
                                            : "この指定は「6」人目以下でなければなりません"),
                       ErrorLocationText());
      return true;
    }
  }
  std::string name;
  if (operation >= 1 && operation <= 3) {
    if (word & 0x100) {
      name = GetString(Arg(c, 3));
      if (name == "<<ERROR>>") name = GetString(GetNumber(Arg(c, 3)));
    } else {
      name = ArgString(c, 0);
    }
    name = PlainBackslashes(name);
  }
  switch (operation) {
    case 0: Member(p).SetGraphic(""); break;
    case 1:
      for (int n = kPartySize; n > p; --n) Member(n).SetGraphic(Member(n - 1).graphicName);
      Member(p).SetGraphic(name);
      break;
    case 2: Member(p).SetGraphic(name); break;
    case 3:
      for (int n = 1; n <= kPartySize; ++n)
        if (Member(n).graphicName == name) Member(n).SetGraphic("");
      break;
    case 4:
      switch ((word >> 4) & 15) {
        case 0: {
          std::vector<std::string> kept;
          for (int n = 1; n <= kPartySize; ++n)
            if (!Member(n).graphicName.empty()) kept.push_back(Member(n).graphicName);
          kept.resize(kPartySize);
          for (int n = 1; n <= kPartySize; ++n) Member(n).SetGraphic(kept[static_cast<size_t>(n - 1)]);
          break;
        }
        case 1:
          for (int n = 1; n <= kPartySize; ++n) Member(n).SetGraphic("");
          break;
        case 2: gamePlayer.ResetFollowers(); break;
        case 3:
          gamePlayer.followersHold = 1;
          gamePlayer.heldStep = 0;
          break;
        case 4:
          gamePlayer.followersHold = 0;
          gamePlayer.heldStep = 0;
          break;
        case 5:
        case 6:
          for (int n = 1; n <= kPartySize; ++n) Member(n).opacity = (word >> 4 & 15) == 5 ? 0 : 255;
          break;
        case 7:
          gameSystem.savedPartyGraphics.clear();
          for (int n = 1; n <= kPartySize; ++n) gameSystem.savedPartyGraphics.push_back(Member(n).graphicName);
          break;
        case 8:
          for (int n = 1; n <= kPartySize; ++n) {
            const auto& saved = gameSystem.savedPartyGraphics;
            Member(n).SetGraphic(static_cast<size_t>(n - 1) < saved.size() ? saved[static_cast<size_t>(n - 1)] : "");
          }
          break;
        case 9: gameSystem.followerSpeedSync = 1; break;
        case 10: gameSystem.followerSpeedSync = 0; break;
        default: break;
      }
      break;
    default: break;
  }
  return true;
}

bool Game_EventRunner::CommandScreenShake() {
  const EventCommand& c = *currentCommand;
  const int word = Arg(c, 1);
  const int kind = (word >> 8) & 15;
  if (kind == 2) {
    gameMap.shakeFramesX = gameMap.shakeFramesY = 0;
    return true;
  }
  if (kind > 1) return true;
  const int strength = 1 << (word & 15), speed = 1 << ((word >> 4) & 15);
  const int frames = SaturateInt(static_cast<int64_t>(GetNumber(Arg(c, 2))) + 1);
  if (kind == 0) {
    gameMap.shakeStrengthY = strength;
    gameMap.shakeSpeedY = speed;
    gameMap.shakeFramesY = frames;
    gameMap.shakeDirY = 1;
  } else {
    gameMap.shakeStrengthX = strength;
    gameMap.shakeSpeedX = speed;
    gameMap.shakeFramesX = frames;
    gameMap.shakeDirX = 1;
  }
  return true;
}

bool Game_EventRunner::CommandScrollMap() {
  const EventCommand& c = *currentCommand;
  const int word = Arg(c, 1);
  const int mode = word & 15, speed = (word >> 4) & 15;
  const int64_t T = tileSize > 0 ? tileSize : 1;
  if (mode == 0) {
    // Tiles, or pixels with bit 9, into quarter pixels; 64 bits, then clamped.
    const int64_t divisor = (word & 0x200) ? T : 1;
    const int64_t dx = static_cast<int64_t>(GetNumber(Arg(c, 2))) * T * 2 / divisor * 2;
    const int64_t dy = static_cast<int64_t>(GetNumber(Arg(c, 3))) * T * 2 / divisor * 2;
    gameMap.StartScroll(SaturateInt(dx), SaturateInt(dy), speed);
    waitScroll = (word & 0x100) != 0;
  } else if (mode == 1) {
    const int scale = screenScale > 0 ? screenScale : 1;
    auto target = [&](int64_t coordinate, int screen, int offset, bool loops, int tiles, int keep) {
      int64_t t = 2 * ((coordinate + 1) * T - screen / scale - 2LL * offset);
      if (!loops) {
        // Whatever the screen size, the limit keeps 20 x 15 tiles in view.
        t = std::min<int64_t>(t, (static_cast<int64_t>(tiles) - keep) * T * 4);
        if (t < 0) t = 0;
      }
      return t;
    };
    const int64_t tx = target(gamePlayer.x, screenWidth, gameSystem.playerCentreCorrectionX, gameMap.loopX,
                              gameMap.GetWidth(), 20);
    const int64_t ty = target(gamePlayer.y, screenHeight, gameSystem.playerCentreCorrectionY, gameMap.loopY,
                              gameMap.GetHeight(), 15);
    gameMap.StartScroll(SaturateInt(tx - gameMap.scrollX), SaturateInt(ty - gameMap.scrollY), speed);
    waitScroll = (word & 0x100) != 0;
  } else if (mode == 2) {
    gameSystem.scrollLocked = 1;
  } else if (mode == 3) {
    gameSystem.scrollLocked = 0;
  }
  return true;
}
