/*
 * Answers numbered reads and writes of the game's settings and live state; Game_Variables arrives
 * here with the offset of a 9,000,000 or 9,900,000 id. Numbers and strings have a getter and a
 * setter each, built as one switch, and the helpers before them do the work that needs several
 * steps. The store passed in may be the running system state or another one, such as a cached
 * save's. Where a value also exists in the running program, the flag global decides whether that
 * copy is used too.
 */
#include "events/store/system_values.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "catalogue/message_catalogue.h"
#include "data/game_basic_info.h"
#include "events/store/game_system.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "media/sound/game_sound.h"
#include "media/images/graphics_reload.h"
#include "map/game_player.h"
#include "map/panorama_fog.h"
#include "text/font_cache.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/system/kit_input.h"
#include "platform/system/kit_system.h"
#include "core/file_helpers.h"
#include "core/start_settings.h"
#include "core/game_random.h"
#include "core/http_request.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/frame_hooks.h"
#include "core/start_settings.h"
#include "core/runtime_state.h"
#include "core/text_encoding.h"

// State shared by whichever store is asked: the clock offset, the clipboard answers and the kept
// text are not fields of Game_System.
SystemValueGlobals systemValueGlobals;
// While this is null the clock comes from std::time.
int64_t (*systemClockSeconds)() = nullptr;
// Null, or a false result, means there is no map to measure; scroll values then read as 0 and
// scroll writes do nothing.
bool (*systemMapView)(SystemMapView* out) = nullptr;
void (*systemMapSetScroll)(int quarterX, int quarterY) = nullptr;

namespace {

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A single source of time for the clock values, so that a replacement clock changes them together.
int64_t ClockNow() { return systemClockSeconds ? systemClockSeconds() : static_cast<int64_t>(std::time(nullptr)); }

// Broken-down clock time; universal or local.
bool BreakDown(int64_t seconds, bool universal, std::tm* out) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  // Both functions return a pointer to storage the C library reuses, so the result is copied out
  // at once. They return null for a time they cannot represent.
  const std::tm* r = universal ? std::gmtime(&t) : std::localtime(&t);
  if (!r) return false;
  *out = *r;
  return true;
}

// Serves values 76-82. A time that cannot be broken down reads as 0.
int ClockValue(int n) {
  std::tm tm{};
  // Daylight saving is asked of the real local time, without the offset and whatever the universal
  // setting says. A negative tm_isdst means unknown and counts as 0.
  if (n == 76) {
    if (!BreakDown(ClockNow(), false, &tm)) return 0;
    return tm.tm_isdst > 0 ? 1 : 0;
  }
  // The offset shifts the time before it is split, so it carries into minutes, hours and dates: 60
  // seconds added at 23:59:30 gives 00:00:30 of the next day.
  const int64_t t = ClockNow() + systemValueGlobals.clockOffsetSeconds;
  if (!BreakDown(t, systemValueGlobals.clockUniversal == 1, &tm)) return 0;
  switch (n) {
    // tm_year counts from 1900 and tm_mon from 0, hence the additions: 100 reads as 2000 and
    // January as 1.
    case 77: return tm.tm_year + 1900;
    case 78: return tm.tm_mon + 1;
    case 79: return tm.tm_mday;
    case 80: return tm.tm_hour;
    case 81: return tm.tm_min;
    default: return tm.tm_sec;
  }
}

// ---- key configuration (confirm, cancel, sub) ----

KeyConfig KeyConfigOf(const Game_System& s) {
  // Both arrays hold confirm, cancel and sub in this order; KeyConfigSetOn writes them back by the
  // same indexes.
  return KeyConfig{{s.confirmKeyCode, s.cancelKeyCode, s.subKeyCode}, {s.confirmPadMask, s.cancelPadMask, s.subPadMask}};
}

// Works on a copy and writes back only if KeyConfigSet accepts the change, so a refused code
// leaves the store as it was. The whole set is copied back, not just the button asked for.
void KeyConfigSetOn(Game_System& s, int code, int button, bool keyboard) {
  KeyConfig k = KeyConfigOf(s);
  if (!KeyConfigSet(code, button, keyboard, k)) return;
  s.confirmKeyCode = k.keyCodes[0];
  s.cancelKeyCode = k.keyCodes[1];
  s.subKeyCode = k.keyCodes[2];
  s.confirmPadMask = k.padMasks[0];
  s.cancelPadMask = k.padMasks[1];
  s.subPadMask = k.padMasks[2];
}

}  // namespace

// ---- window ----

void MouseFollowsSetting(const Game_System& s) {
  // The hidden setting counts only while the window is active and mouseYRaw is not negative;
  // otherwise the cursor is shown whatever the setting says.
  if (inputState.mouseYRaw >= 0 && DxWindowIsActive()) DxMouseSetVisible(s.mouseCursorShown ? 1 : 0);
  else DxMouseSetVisible(1);
}

void ApplyMouseConfinement(int mode) {
  runtimeState.ConfineMouse(mode);
  runtimeState.infoMode = -10;
}

// The value is a percentage. The lower limit of 25 comes first and the display limits after it, so
// on a very small display they win. A 640 x 480 game on a 1920 x 1080 area allows 300 by width and
// 225 by height, so 400 ends as 225.
void SetWindowMagnification(int value) {
  // The limits are the usable area of the window's display against the game screen.
  KitRect area;
  if (!KitDisplayGetUsableBounds(KitWindowGetDisplay(), &area)) area = KitRect{0, 0, 1920, 1080};
  // Keeps the divisions below from dividing by zero when no screen size is set.
  const int w = std::max(1, screenWidth), h = std::max(1, screenHeight);
  int rate = std::max(value, 25);
  rate = std::min(rate, static_cast<int>(static_cast<int64_t>(area.width) * 100 / w));
  rate = std::min(rate, static_cast<int>(static_cast<int64_t>(area.height) * 100 / h));
  KitWindowRestore();
  // Set a slightly different scale first so that the window is resized even when the rate holds.
  DxWindowSetStyle(7);
  DxWindowSetScale(rate / 100.0 + 0.01);
  DxWindowSetStyle(7);
  DxWindowSetScale(rate / 100.0);
}

// 0 is a framed window, 1 a maximised one and 2 full screen; other values are ignored before
// anything changes. Graphics are reloaded on entering and on leaving full screen, but not between
// the two window forms.
void SetScreenMode(const Game_System& s, int value) {
  if (value < 0 || value > 2) return;
  // Has to be asked before ChangeWindowMode, since afterwards the old mode can no longer be told.
  const bool wasFullScreen = KitWindowIsFullScreen();
  // The window mode Game.ini keeps: full screen is 0, a window (framed or maximised) 1.
  windowMode = value == 2 ? 0 : 1;
  SettingsChanged();
  if (value == 2) {
    ChangeWindowMode(0);
    DxScreenSetDrawTarget(-2);
    ReloadAllGraphics();
    MouseFollowsSetting(s);
    return;
  }
  if (value == 1) {
    ChangeWindowMode(1);
    DxScreenSetDrawTarget(-2);
    DxWindowSetStyle(2);
    KitWindowMaximize();
    MouseFollowsSetting(s);
    if (wasFullScreen) ReloadAllGraphics();
    return;
  }
  // The current scale is worth keeping only if the window was an ordinary one; from full screen or
  // a maximised window the scale starts again at 1.0. It is read before the mode changes.
  double m = DxWindowGetScale();
  if (!(m > 0.01 && !wasFullScreen && !windowMaximised)) m = 1.0;
  ChangeWindowMode(1);
  DxScreenSetDrawTarget(-2);
  KitWindowRestore();
  MouseFollowsSetting(s);
  if (wasFullScreen) ReloadAllGraphics();
  DxWindowSetStyle(7);
  // The same small detour as in SetWindowMagnification, so that the size is really applied.
  DxWindowSetScale(m + 0.01);
  DxWindowSetStyle(7);
  DxWindowSetScale(m);
  int x = 0, y = 0;
  DxWindowGetPosition(&x, &y);
  // A window whose top lies above the screen is brought down to the edge; its horizontal position
  // stays.
  if (y < 0) DxWindowSetPosition(x, 0);
}

// Full screen is tested first because windowMaximised tells only the two window forms apart.
int ScreenModeValue() {
  if (KitWindowIsFullScreen()) return 2;
  return windowMaximised == 1 ? 1 : 0;
}

namespace {

// ---- clipboard ----

std::string ClipboardRead() {
  SystemValueGlobals& g = systemValueGlobals;
  // With clipboard use off, the program reads back just what it wrote itself through string 57.
  if (clipboardUse <= 0) return g.clipboardText;
  // The player is asked once per run, and not at all in test play. The flag is set before the box
  // opens, so the question cannot come up a second time.
  if (!testPlay && !g.clipboardAsked) {
    g.clipboardAsked = true;
    // Without a window there is nobody to ask (headless runs): that counts as a refusal.
    int answer = kAnswerNo;
    if (DxWindowGetHandle() != 0) {
      answer = KitMessageBoxShow(
          MessageTranslate("ゲーム側がクリップボード情報を要求しています。\r\n\r\nクリップボード情報を送信しても問題ありませんか？\r\n"
                           "「いいえ」にするとこのプレイ中はクリップボード情報を渡しません。"),
          MessageTranslate("確認"), kMessageBoxYesNo, true);
    }
    if (answer != kAnswerYes) g.clipboardRefused = true;
  }
  if (g.clipboardRefused) return "<<AccessDenied>>";
  const std::string text = WideToUtf8Owned(GetClipboardText());
  // Text that was on the clipboard when the program started is not passed on as long as the game
  // has written none itself; a marker is returned instead. Once a read gets past this test the
  // start text is forgotten, so the same non-empty text copied again later is handed over.
  if (text == startClipboardText && g.clipboardText.empty()) return "<<StartClipBoard>>";
  startClipboardText.clear();
  return text;
}

// ---- fonts ----

// The family a font slot draws with; "<<NotFound>>" only when the name asked for was not found.
std::string FontSlotName(const Game_System& s, int slot) {
  // A slot beyond the list has no search result, so it falls through to the family in use.
  if (slot < static_cast<int>(s.fontFound.size()) && s.fontFound[slot] == -1) return "<<NotFound>>";
  return FontSlotFamily(slot, s.fontSlotDefault);
}

}  // namespace

// ---- scroll ----

int ScrollValueRead(const SystemMapView& map, bool vertical, int T) {
  const int tiles = vertical ? map.height : map.width;
  if (tiles <= 0 || T <= 0) return 0;
  // A looping map can scroll beyond its own size, so the position is first reduced to one map
  // length and then, past a limit, shown as negative. With 20 columns of 32 pixels and scrollX =
  // 2,400, p is 600; the limit is 320, so the result is 600 - 640 = -40.
  const int64_t span = static_cast<int64_t>(tiles) * T;
  // Scroll positions are kept in quarter pixels, while the value is in whole ones.
  const int64_t p = (vertical ? map.scrollY : map.scrollX) / 4;
  int64_t r = p % span;
  if (vertical) {
    while (static_cast<double>(r) > (tiles - 7.5) * T) r -= span;
  } else {
    while (r > static_cast<int64_t>(tiles - 10) * T) r -= span;
  }
  return static_cast<int>(r);
}

int ScrollValueWrite(const SystemMapView& map, bool vertical, int T, int pixels) {
  // Limits the pixel value to what the map allows and returns quarter pixels. A non-looping map 30
  // tiles wide with 32-pixel tiles allows 0 to 320, so 500 is held at 320 and comes back as 1,280.
  const int tiles = vertical ? map.height : map.width;
  if (tiles <= 0 || T <= 0) return 0;
  int64_t lo, hi;
  if (!vertical) {
    // The looping range is exactly one map width: for 30 tiles of 32 pixels it runs from -319 to
    // 640, which is 960 positions. Without looping, a map too narrow to scroll gets the upper
    // limit 0 and stays still.
    if (map.loopX) lo = 1 - 10LL * T, hi = static_cast<int64_t>(tiles - 10) * T;
    else lo = 0, hi = std::max<int64_t>(0, static_cast<int64_t>(tiles - 20) * T);
  } else {
    if (map.loopY) {
      // The half tile can leave a fraction when the tile size is odd, so the bounds are truncated
      // toward zero to whole pixels.
      lo = -static_cast<int64_t>(std::trunc(7.5 * T)) - 1;
      hi = static_cast<int64_t>(std::trunc((tiles - 7.5) * T + 1));
    } else {
      lo = 0;
      hi = std::max<int64_t>(0, static_cast<int64_t>(tiles - 15) * T + 1);
    }
  }
  const int64_t v = std::min(std::max<int64_t>(pixels, lo), std::max(lo, hi));
  return static_cast<int>(v * 4);
}

// The three-byte sequence becomes a slash first and runs of slashes are collapsed afterwards. In
// the other order, a sequence next to a real slash would leave a double one.
std::string CleanGraphicName(std::string name) {
  return CollapseSlashRuns(ReplaceAll(std::move(name), std::string("\x01\x02\x01", 3), "/"));
}

// ---- values ----

int SystemValueGet(int n) { return SystemValueGet(n, &gameSystem); }
void SystemValueSet(int n, int value) { SystemValueSet(n, value, &gameSystem); }

// Without a store the answer is 0; an unlisted number gives -1, which some listed values can give
// as well. Several cases read the running program and not s, so a cached store gets the live value
// there.
int SystemValueGet(int n, Game_System* system) {
  if (!system) return 0;
  Game_System& s = *system;
  const bool global = system == &gameSystem;
  switch (n) {
    case 0: return s.faceNumber;
    case 1: return s.messageX;
    case 2: return s.messageY;
    case 3: return s.choiceX;
    case 4: return s.choiceY;
    case 5: return s.pauseCursorX;
    case 6: return s.pauseCursorY;
    case 7: return s.nextChoiceRow;
    case 8: return s.fontSize;
    case 9: return s.typingSpeed;
    case 10: return s.messageOpenDelay;
    case 11: return s.pictureTypingSpeed;
    // Decision: until the message window exists, a message counts as shown while a runner waits on it.
    case 12: return runtimeState.messageWindowOpen;
    case 13: return gameSystem.mainRunner.HasCommandList() ? 1 : 0;
    case 14: return s.choiceShown;
    case 15: return s.keyRepeatDelay;
    case 16: return s.keyRepeatInterval;
    case 17: return s.choiceSeDecide;
    case 18: return s.choiceSeMove;
    case 19: return s.choiceSeCancel;
    case 20: return runtimeState.chosenRow;
    case 21: return s.textShadow;
    case 22: return s.choiceCursorMode;
    case 23: return s.rubyFontSize;
    case 24: return s.loadResult;
    case 25: return s.saveNumber;
    case 26: return s.choiceMarginX;
    case 27: return s.choiceMarginY;
    // The running counters live in frameClock; a store that is not the running one has only the
    // values in its own fields. The same choice applies to 29, 31 and 33.
    case 28: return global ? frameClock.frameCounter : s.framesElapsed;
    case 29: return global ? frameClock.playTime : s.playTime;
    // The time since the second began is capped, so a long stall reads as 1999 and no more.
    case 30: return std::min(1999, DxTimeGetMillis() - runtimeState.secondStart);
    case 31: return global ? frameClock.measuredFps : s.measuredFps;
    case 32: return s.drawnFps;
    case 33: return global ? frameClock.skipLevel : s.skipLevel;
    // Live state of the running program, whichever store asks (a cached save holds none of it).
    case 35: return gamePlayer.CheckMoving() ? 1 : 0;
    case 36: return s.playerShadowNumber;
    case 37: return s.followerSpacing;
    case 39: return s.textInputState;
    case 40: return s.textInputX;
    case 41: return s.textInputY;
    case 42: return s.textInputAntialias;
    // 43-48 map to snapshot items 0-5.
    case 43: case 44: case 45: case 46: case 47: case 48: return httpRequest.Snapshot(n - 43);
    case 49: return s.characterOffsetY;
    case 50: return s.playerRouteOption;
    case 51: return httpRequest.LastStatus();
    // 52-54 are the keyboard codes of confirm, cancel and sub, 55-57 the pad buttons in the same
    // order.
    case 52: return KeyConfigGet(0, true, KeyConfigOf(s));
    case 53: return KeyConfigGet(1, true, KeyConfigOf(s));
    case 54: return KeyConfigGet(2, true, KeyConfigOf(s));
    case 55: return KeyConfigGet(0, false, KeyConfigOf(s));
    case 56: return KeyConfigGet(1, false, KeyConfigOf(s));
    case 57: return KeyConfigGet(2, false, KeyConfigOf(s));
    case 59: return s.repeatConfirmKey;
    case 60: return s.repeatCancelKey;
    case 61: return s.fogNumber;
    case 62: return s.fogSpeedX;
    case 63: return s.fogSpeedY;
    case 64: return s.fogBlend;
    case 65: return s.fogOpacity;
    case 66: return s.panoramaNumber;
    case 67: return s.panoramaSpeedX;
    case 68: return s.panoramaSpeedY;
    case 69: return runtimeState.mouseConfineGame;
    case 70: return runtimeState.mouseConfinePlayer;
    case 71: return inputState.mouseX;
    case 72: return inputState.mouseY;
    case 73: return s.mouseForMessages;
    case 74: return s.mouseCursorShown ? 1 : 0;
    case 75: return systemValueGlobals.clockUniversal;
    case 76: case 77: case 78: case 79: case 80: case 81: case 82: return ClockValue(n);
    case 83: return systemValueGlobals.clockOffsetSeconds;
    // Compares the size before scaling, so 1280 x 960 at scale 2 counts as 640 x 480 and gives 1.
    // A size outside the list gives -1.
    case 84: {
      const int scale = screenScale > 0 ? screenScale : 1;
      const int w = screenWidth / scale, h = screenHeight / scale;
      if (w == 320 && h == 240) return 0;
      if (w == 640 && h == 480) return 1;
      if (w == 800 && h == 600) return 2;
      return -1;
    }
    // The sense is reversed: 1 means that drawing is not done by hardware.
    case 85: return DxGraphicsIsHardware() != 1 ? 1 : 0;
    // 87 is the first follower. A follower without an entry reads as -1, the value the setter also
    // fills gaps with.
    case 87: case 88: case 89: case 90: case 91: {
      const size_t k = static_cast<size_t>(n - 87);
      return k < s.followerShadowNumbers.size() ? s.followerShadowNumbers[k] : -1;
    }
    case 95: return s.bgmVolume;
    // The tempo is read from the sound manager, whichever store asks: a cached save's value is the
    // running music's (its own field is what its load restarts the music with, not a value here).
    case 96: return gameSound.bgmFrequencyPercent;
    case 97: return s.bgsVolume;
    case 98: return gameSound.bgsFrequencyPercent;
    case 100: return s.bgmVolumeCorrection;
    case 101: return s.bgsVolumeCorrection;
    case 102: return s.seVolumeCorrection;
    case 104:
    case 105: {
      SystemMapView map;
      if (!systemMapView || !systemMapView(&map)) return 0;
      return ScrollValueRead(map, n == 105, tileSize);
    }
    case 108: return runtimeState.stepCounter;
    case 110: return GameRandom(1, 0);
    case 111: return DxWindowIsActive();
    case 112: return testPlay;
    case 113: case 114: return 0;
    case 115: return programVersion;
    case 116: return screenWidth / (screenScale > 0 ? screenScale : 1);
    case 117: return screenHeight / (screenScale > 0 ? screenScale : 1);
    // The setting byte is read as signed, so 255 gives -1.
    case 118: return static_cast<int8_t>(gameBasicInfo.GetSettingByte(0));
    case 119: return screenScale;
    case 120: return systemValueGlobals.titleReturnKind;
    case 121: return s.mapDrawMode;
    case 122: return s.seamFix;
    case 123: return s.sharpScaling;
    case 125: return s.fontWeight;
    case 127: return s.saveWithoutTiles;
    case 129: return s.diagonalSpeedX;
    case 130: return s.diagonalSpeedY;
    case 131: return s.playerCentreCorrectionX;
    case 132: return s.playerCentreCorrectionY;
    case 134: return s.povMoves;
    case 135: return s.stickMoves;
    // The conversion to int cuts off the fraction, and a scale such as 0.29 times 100 lands just
    // below 29 in floating point. The small addition keeps it from reading as 28.
    case 137: return static_cast<int>((DxWindowGetScale() + 0.001) * 100);
    case 138: return ScreenModeValue();
    case 139: return s.zoomSpanMode;
    case 141: return uiLanguage;
    default: return -1;
  }
}

// Ranges are enforced case by case: some values are clamped, some narrowed to the width of their
// field, others stored as they come. Numbers that can be read but not written, such as 12 or 31,
// end in the default and are ignored.
void SystemValueSet(int n, int value, Game_System* system) {
  if (!system) return;
  Game_System& s = *system;
  const bool global = system == &gameSystem;
  const int T = tileSize;
  switch (n) {
    case 0: s.faceNumber = value; break;
    // For the four positions, -1 asks for a default worked out from the current tile size or
    // screen scale. With 32-pixel tiles, messageX becomes 16, messageY 304 and choiceX 320; at
    // scale 2, choiceY becomes 85.
    case 1: s.messageX = value == -1 ? T / 2 : value; break;
    case 2: s.messageY = value == -1 ? static_cast<int>(9.5 * T) : value; break;
    case 3: s.choiceX = value == -1 ? 10 * T : value; break;
    case 4: s.choiceY = value == -1 ? 170 / (screenScale > 0 ? screenScale : 1) : value; break;
    case 5: s.pauseCursorX = static_cast<int16_t>(value); break;
    case 6: s.pauseCursorY = static_cast<int16_t>(value); break;
    case 7: s.nextChoiceRow = value; break;
    case 8: s.fontSize = value; break;
    case 9: s.typingSpeed = value; break;
    case 10: s.messageOpenDelay = value; break;
    case 11: s.pictureTypingSpeed = value; break;
    case 14: s.choiceShown = static_cast<uint8_t>(value); break;
    // Both repeat times are kept at 1 or more, so 0 and negative values are stored as 1.
    case 15: s.keyRepeatDelay = std::max(1, value); break;
    case 16: s.keyRepeatInterval = std::max(1, value); break;
    case 17: s.choiceSeDecide = value; break;
    case 18: s.choiceSeMove = value; break;
    case 19: s.choiceSeCancel = value; break;
    case 21: s.textShadow = value; break;
    case 22: s.choiceCursorMode = Clamp(value, 0, 3); break;
    case 23: s.rubyFontSize = std::max(0, value); break;
    case 25: s.saveNumber = value; break;
    case 26:
    case 27:
      // Data older than version 230 cannot change the choice margins; the write is ignored. The
      // conditional yields the field itself, so the assignment goes to one of the two.
      if (dataVersion >= 230) (n == 26 ? s.choiceMarginX : s.choiceMarginY) = value;
      break;
    case 28:
      // The getter reads the running store's counter from frameClock, so a write to the field
      // alone would not be seen there. Play time (29) follows the same rule.
      s.framesElapsed = value;
      if (global) frameClock.frameCounter = value;
      break;
    case 29:
      s.playTime = value;
      if (global) frameClock.playTime = value;
      break;
    case 30: frameClock.millisIntoSecond = value; break;
    case 33:
      // The frame skip is the running program's, as the window settings are: a write through a
      // cached save's store stores the value there and sets the running program's level too
      // (SetFrameSkipLevel keeps the running system state's copy, clamped).
      s.skipLevel = value;
      SetFrameSkipLevel(value);
      // Takes back the level as SetFrameSkipLevel left it, so the running store holds the clamped
      // number; another store keeps the value as written.
      if (global) s.skipLevel = frameClock.skipLevel;
      break;
    case 36: s.playerShadowNumber = static_cast<int16_t>(value); break;
    case 37: s.followerSpacing = static_cast<int16_t>(value); break;
    case 40: s.textInputX = static_cast<int16_t>(value); break;
    case 41: s.textInputY = static_cast<int16_t>(value); break;
    case 42: s.textInputAntialias = Clamp(value, 0, 3); break;
    // The one write this number accepts is -1, which stops the request.
    case 48: if (value == -1) httpRequest.Stop(); break;
    case 49: s.characterOffsetY = value; break;
    case 50: s.playerRouteOption = value; break;
    case 52: KeyConfigSetOn(s, value, 0, true); break;
    case 53: KeyConfigSetOn(s, value, 1, true); break;
    case 54: KeyConfigSetOn(s, value, 2, true); break;
    case 55: KeyConfigSetOn(s, value, 0, false); break;
    case 56: KeyConfigSetOn(s, value, 1, false); break;
    case 57: KeyConfigSetOn(s, value, 2, false); break;
    case 59: s.repeatConfirmKey = value; break;
    case 60: s.repeatCancelKey = value; break;
    case 61:
      // Decision: a cached save's number does not touch the running fog. The change applies the
      // running play's own settings, not the store's: it would restart the running fog, put the
      // database's speeds over those the play set, and drop a file form the play set this frame
      // but the draw has not applied yet, all for a write into a save.
      s.fogNumber = value;
      if (global && runtimeState.fog) runtimeState.fog->Change();
      break;
    case 62: s.fogSpeedX = value; break;
    case 63: s.fogSpeedY = value; break;
    case 64: s.fogBlend = value; break;
    case 65: s.fogOpacity = value; break;
    case 66:
      // As for the fog (61): only the running play's own number changes the running panorama.
      s.panoramaNumber = value;
      if (global && runtimeState.panorama) runtimeState.panorama->Change();
      break;
    case 67: s.panoramaSpeedX = value; break;
    case 68: s.panoramaSpeedY = value; break;
    case 69:
      // 69 records its value and then passes -1, whereas 70 hands its value straight to
      // ConfineMouse.
      runtimeState.mouseConfineGame = value;
      ApplyMouseConfinement(-1);
      break;
    case 70:
      ApplyMouseConfinement(value);
      break;
    case 71:
    case 72: {
      InputState& in = inputState;
      // The last position moves along with the current one, so the jump leaves no difference
      // between the two.
      if (n == 71) in.mouseX = in.mouseXLast = value;
      else in.mouseY = in.mouseYLast = value;
      // Window pixels beyond an int only come from absurd values; the cursor then stops at the edge.
      const int64_t scale = screenScale > 0 ? screenScale : 1;
      // The stored position is in game pixels and the cursor needs window pixels: 100 at scale 2
      // becomes 200. As scale has 64 bits, the product cannot overflow before it is clamped.
      auto pixels = [&](int v) { return static_cast<int>(std::clamp<int64_t>(v * scale, INT32_MIN, INT32_MAX)); };
      DxMouseSetPosition(pixels(in.mouseX), pixels(in.mouseY));
      break;
    }
    case 73: s.mouseForMessages = value; break;
    case 74:
      // Any value other than 0 is stored as 1, and the cursor is updated at once.
      s.mouseCursorShown = value != 0 ? 1 : 0;
      MouseFollowsSetting(s);
      break;
    case 75: systemValueGlobals.clockUniversal = value; break;
    case 83: systemValueGlobals.clockOffsetSeconds = value; break;
    case 87: case 88: case 89: case 90: case 91: {
      const size_t k = static_cast<size_t>(n - 87);
      // Followers skipped over get -1: writing 5 to number 89 of an empty list gives -1, -1, 5.
      if (s.followerShadowNumbers.size() <= k) s.followerShadowNumbers.resize(k + 1, -1);
      s.followerShadowNumbers[k] = value;
      break;
    }
    // The sound manager takes these up when it exists; until then the settings are kept.
    // The playing music's volume and tempo act on the running program; the master percents only
    // for the global system state.
    case 95:
    case 97:
      (n == 95 ? s.bgmVolume : s.bgsVolume) = value;
      gameSound.SetMusicVolume(n == 95 ? Game_Sound::kBgm : Game_Sound::kBgs, value);
      break;
    case 96:
    case 98:
      (n == 96 ? s.bgmTempo : s.bgsTempo) = value;
      gameSound.SetMusicTempo(n == 96 ? Game_Sound::kBgm : Game_Sound::kBgs, value);
      break;
    case 100:
    case 101:
      // The sound manager is given the value as written, while the store keeps no negative: -20 is
      // stored as 0.
      if (global) gameSound.SetMasterVolume(n == 100 ? Game_Sound::kBgm : Game_Sound::kBgs, value);
      (n == 100 ? s.bgmVolumeCorrection : s.bgsVolumeCorrection) = std::max(value, 0);
      break;
    case 102: s.seVolumeCorrection = value; break;
    case 104:
    case 105: {
      SystemMapView map;
      // Only the running store may scroll the map, and both hooks are needed: one to measure the
      // map, the other to move it.
      if (!global || !systemMapView || !systemMapSetScroll || !systemMapView(&map)) break;
      if (map.width <= 0 || map.height <= 0) break;
      const int q = ScrollValueWrite(map, n == 105, T, value);
      // The setter takes both axes at once, so the other axis is passed back as it was read,
      // already in quarter pixels.
      if (n == 104) systemMapSetScroll(q, map.scrollY);
      else systemMapSetScroll(map.scrollX, q);
      break;
    }
    case 110: GameRandom(2, value); break;
    case 120: systemValueGlobals.titleReturnKind = Clamp(value, 0, 2); break;
    case 121: s.mapDrawMode = value; break;
    case 122: s.seamFix = Clamp(value, 0, 1); break;
    case 123: s.sharpScaling = Clamp(value, 0, 1); break;
    case 125:
      // Fonts are cached without their weight: a new weight needs new fonts. The test is on the value
      // as written, before the clamp, and for any store: the cache is the running program's.
      if (value != s.fontWeight) fontCache.Clear();
      // Because the test above uses the raw value, writing 12 while the weight is 10 clears the
      // cache although the weight stays 10.
      s.fontWeight = Clamp(value, 1, 10);
      break;
    case 127: s.saveWithoutTiles = Clamp(value, 0, 1); break;
    case 129: s.diagonalSpeedX = Clamp(value, 0, 10000); break;
    case 130: s.diagonalSpeedY = Clamp(value, 0, 10000); break;
    case 131: s.playerCentreCorrectionX = Clamp(value, -99999, 99999); break;
    case 132: s.playerCentreCorrectionY = Clamp(value, -99999, 99999); break;
    case 134: s.povMoves = static_cast<uint8_t>(Clamp(value, 0, 1)); break;
    case 135: s.stickMoves = static_cast<uint8_t>(Clamp(value, 0, 1)); break;
    case 137: SetWindowMagnification(value); break;
    case 138: SetScreenMode(s, value); break;
    case 139: s.zoomSpanMode = Clamp(value, 0, 1); break;
    case 141:
      // -1 leaves the choice to the game's basic settings: the store keeps -1, and the language in
      // use comes from setting byte 20. Any other value is clamped to 0 or 1 and used directly.
      // The language in use changes for whichever store is written.
      if (value == -1) {
        s.languageSetting = -1;
        uiLanguage = gameBasicInfo.GetSettingByte(20) != 0 ? 1 : 0;
      } else {
        s.languageSetting = Clamp(value, 0, 1);
        uiLanguage = s.languageSetting;
      }
      break;
    default: break;  // read-only or unlisted
  }
}

// ---- strings ----

std::string SystemStringGet(int n) { return SystemStringGet(n, &gameSystem); }
void SystemStringSet(int n, const std::string& value) { SystemStringSet(n, value, &gameSystem); }

// The font slots are the running program's fonts, not part of the saved state: every store reads
// and sets them there.
std::string SystemStringGet(int n, const Game_System* system) {
  // Both a null store and an unlisted number give an empty text, so a caller cannot tell them from
  // an empty setting.
  if (!system) return "";
  const Game_System& s = *system;
  switch (n) {
    case 1: case 2: case 3: return KeyConfigName(n - 1, true, KeyConfigOf(s));
    case 4: case 5: case 6: return KeyConfigName(n - 4, false, KeyConfigOf(s));
    case 10: case 11: case 12: case 13: case 14: case 15: {
      // Uses the numbering of PlayerOrFollower: 10 is the player (-2), 11 the first follower (-3)
      // and 15 the fifth (-7). A follower who is not there gives an empty name.
      const Game_Character* c = PlayerOrFollower(n == 10 ? -2 : -2 - (n - 10));
      return c ? c->graphicName : std::string();
    }
    case 20: return proxyHost;
    case 21: return proxyPort;
    case 25: return runtimeState.lastMessageText;
    case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47: case 48: case 49:
      // 40-49 are rows 0-9 of the choice, read without a size check, so choiceRowTexts must have
      // ten entries.
      return runtimeState.choiceRowTexts[n - 40];
    case 26: return s.messagePrefix;
    case 27: return s.messageSuffix;
    case 30: return s.panoramaFile;
    case 31: return s.fogFile;
    case 33: return s.bgmFile;
    case 34: return s.bgsFile;
    case 51: return systemValueGlobals.keptText;
    case 52: return dataFolder;
    case 54: return runtimeState.lastErrorText;
    // The chain text needs a running event; between events the result is empty.
    case 55: return currentRunner ? EventRunnerChainText(currentRunner, false) : std::string();
    case 57: return ClipboardRead();
    case 60: return s.titleTemplate;
    // 62-65 are font slots 0-3 and 67 is slot 4; 66 is not listed and reads as empty.
    case 62: case 63: case 64: case 65: return FontSlotName(gameSystem, n - 62);
    case 67: return FontSlotName(gameSystem, 4);
    default: return "";
  }
}

void SystemStringSet(int n, const std::string& value, Game_System* system) {
  if (!system) return;
  Game_System& s = *system;
  const bool global = system == &gameSystem;
  switch (n) {
    case 10: case 11: case 12: case 13: case 14: case 15: {
      Game_Character* c = PlayerOrFollower(n == 10 ? -2 : -2 - (n - 10));
      if (!c) break;
      // The name is cleaned before it reaches the character. SetString of the variable store,
      // which reaches the same characters by another id, passes its text on unchanged.
      c->SetGraphic(CleanGraphicName(value));
      runtimeState.characterGraphicsChanged = true;
      break;
    }
    case 20:
      proxyHost = value;
      // Called after the new host is stored, so whatever reacts to the change finds the new value.
      // The port below does the same.
      SettingsChanged();
      break;
    case 21:
      proxyPort = value;
      SettingsChanged();
      break;
    case 26: s.messagePrefix = value; break;
    case 27: s.messageSuffix = value; break;
    // Decision: the reload requests apply the running game's own file forms, so a name written into
    // a save raises none (a reload there would only restart the running backdrop's drift).
    case 30:
      s.panoramaFile = value;
      if (global) runtimeState.panoramaReload = true;
      break;
    case 31:
      s.fogFile = value;
      if (global) runtimeState.fogReload = true;
      break;
    case 51: systemValueGlobals.keptText = value; break;
    case 57:
      // The program's own copy is kept in any case: ClipboardRead returns it while clipboard use
      // is off, and once it is not empty the marker for the start text no longer appears.
      systemValueGlobals.clipboardText = value;
      if (clipboardUse >= 1) SetClipboardText(value.c_str());
      break;
    case 60: {
      // The placeholders are replaced when the title is written, so string 60 reads back as the
      // finished text. Each step also scans what the one before it inserted, so a "<SOFT>" inside
      // the game's own title is replaced too. With hardware drawing, "<SOFT>" simply disappears.
      std::string title = ReplaceAll(value, "<TITLE>", gameBasicInfo.GetText(0));
      title = ReplaceAll(std::move(title), "<TITLE_PLUS>", gameBasicInfo.GetText(8));
      title = ReplaceAll(std::move(title), "<SOFT>",
                         DxGraphicsIsHardware() != 1 ? MessageTranslate("【ソフトウェアモード】") : std::string());
      s.titleTemplate = title;
      runtimeState.infoMode = -10;
      break;
    }
    // The same slot numbers as in the getter. The store passed in is not touched.
    case 62: case 63: case 64: case 65: FontSlotSet(n - 62, value); break;
    case 67: FontSlotSet(4, value); break;
    default: break;  // read-only or unlisted
  }
}
