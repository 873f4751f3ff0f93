#pragma once

#include <cstdint>
#include <string>

#include "platform/system/kit_input.h"

// The one record through which the game sees the player's input. InputPoll fills it once per frame
// from the kit's keyboard, pads, mouse and wheel, merges the one-poll automatic input that events
// inject, applies the per-key and per-button enables, and derives the logical view: directions in
// several codes, three configurable buttons and a fourth pad button, mouse, wheel, function keys.
// The eight flags that drive the game (four directions, four buttons) go through the input replay.
//
// Keys are named by scan codes 0..255 (the kit's key codes). Outward, a key is a keyboard code
// (100 + scan code) and a pad button a pad code (301..315 for the bits 0x10 << (code - 301)).

// Indexes of the seven-entry enable tables.
enum InputButton { kInputConfirm = 0, kInputCancel, kInputSub, kInputUp, kInputDown, kInputLeft, kInputRight };

// Injected input that lasts exactly one poll (the automatic-input command fills it).
struct InputAutoBlock {
  uint8_t autoConfirm = 0, autoCancel = 0, autoSub = 0;
  uint8_t autoUp = 0, autoDown = 0, autoLeft = 0, autoRight = 0;
  uint8_t autoKeys[256] = {};
  uint8_t autoMouseLeft = 0, autoMouseMiddle = 0, autoMouseRight = 0;
  uint8_t autoWheelSet = 0;
  int32_t autoMouseX = -1000, autoMouseY = -1000;  // -1000: not given
  int32_t autoWheel = -1000;
  uint8_t autoGiven = 0;
};

struct InputState {
  InputState();

  uint8_t mouseHeldLast[3] = {};  // left, right, middle as held at the end of the last poll
  uint8_t up = 0, down = 0, left = 0, right = 0;  // live or replayed
  uint8_t shiftHeld = 0;
  uint8_t ctrlPressed = 0;
  uint8_t upPressed = 0, downPressed = 0, leftPressed = 0, rightPressed = 0;
  uint8_t latchUp = 0, latchDown = 0, latchLeft = 0, latchRight = 0;  // the later pressed of each axis
  uint8_t dir4Up = 0, dir4Down = 0, dir4Left = 0, dir4Right = 0;      // at most one set
  uint8_t mouseHeld[3] = {};
  uint8_t mousePressed[3] = {};
  int32_t mouseX = 0, mouseY = 0;  // game pixels, clamped to the screen
  int32_t dir8 = 0;                // numpad code of the axis latches, 0 none
  int32_t dir4 = 0;                // numpad code of the four-direction latch, 0 none
  int32_t dirPressed = 0;
  int32_t dir4Repeat = 0;
  int32_t dir8Changed = 0;
  int32_t dir8Repeat = 0;
  int32_t wheel = 0;
  int32_t mouseDX = 0, mouseDY = 0;
  int32_t vertical = 0, verticalPressed = 0, verticalRepeat = 0;
  int32_t horizontal = 0, horizontalPressed = 0, horizontalRepeat = 0;
  uint8_t liveButtons[4] = {};  // confirm, cancel, sub, fourth, from the devices
  uint8_t livePressed[4] = {};
  uint8_t buttons[4] = {};  // as the game sees them (live or replayed)
  uint8_t buttonsPressed[4] = {};
  uint8_t fKeyHeld[11] = {};  // F2..F12 at 0..10
  uint8_t fKeyPressed[11] = {};
  uint8_t f10Released = 0;
  uint8_t shotKeyHeld = 0, shotKeyPressed = 0;
  int32_t mouseXLast = 0, mouseYLast = 0;
  int32_t mouseXRaw = 0, mouseYRaw = 0;  // as given, before clamping and scaling
  uint8_t keys[256] = {};     // after enables and automatic input
  uint8_t keysRaw[256] = {};  // read also while the window is inactive
  uint8_t keysLast[256] = {};
  uint8_t confirmRepeat = 0, cancelRepeat = 0;
  int32_t confirmHoldFrames = 0, cancelHoldFrames = 0;
  int32_t padButtons = 0;
  int32_t padButtonsSwallowed = 0;  // held when a blocking screen closed; no new press until released
  InputAutoBlock autoInput;
  uint8_t keyEnabled[256] = {};
  uint8_t buttonEnabled[7] = {};        // confirm, cancel, sub, up, down, left, right
  uint8_t playerButtonEnabled[7] = {};  // the same for the player's own walking and starting
  uint8_t mouseEnabled = 1, padEnabled = 1;
  uint8_t escHeld = 0, escPressed = 0;
  uint8_t povTrusted = 1;
  uint8_t winKeyHeld = 0, winKeyPressed = 0;
  DxPadState padState;
  DxPadXInputState padXState;
  uint8_t autoEnterLast = 0;
  int32_t povRaw = -1, povLastStraight = -1, pov4 = -1;
  int32_t stickX = 0, stickY = 0, stickRx = 0, stickRy = 0, stickZ = 0;
  int32_t triggerLeft = 0, triggerRight = 0;
};

extern InputState inputState;

// Index of Fn (2..12) in fKeyHeld and fKeyPressed.
constexpr int InputFKeyIndex(int n) { return n - 2; }

// What the poll reads of the system state. The record holding it lives in a higher layer, which
// installs inputSettingsSource; without a source the defaults hold.
struct InputSettings {
  int keyRepeatDelay = 16;
  int keyRepeatInterval = 5;
  int keyCodes[3] = {144, 145, 146};      // keyboard codes of confirm, cancel, sub
  int padMasks[3] = {0x10, 0x20, 0x40};   // pad masks of confirm, cancel, sub
  bool mouseCursorShown = true;
  bool povMoves = true;
  bool stickMoves = true;
};
extern void (*inputSettingsSource)(InputSettings* out);

// Zeroes the per-poll state, switches every enable on and clears the automatic input. The poll's own
// memory of the last poll stays.
void InputReset();
// Clears the automatic input (it acts on exactly one poll).
void AutoInputClear();
// On entry to the running-game loop: a pad whose hat is not centred now gives no hat directions
// until it has once read centred.
void PadPovCheck();
// One poll; see input.cpp.
void InputPoll();
// After a screen that stopped the game polled the devices itself (the error report's wait): what was
// pressed there, the press that closed it included, is held from now on and never newly pressed, for
// the rest of this frame and the polls after it, on the keyboard, the pad and the mouse alike.
void InputSwallowPresses();
// After a tool screen of the function keys waited on the devices without the poll (so that the wait
// neither logs nor plays replay frames, nor uses up the events' injected input): the next poll takes
// whatever is held then as held since before it, so the press that closed the screen never reaches
// the game as a new one. Keys, Escape, the mouse and pad buttons and the function keys read held but
// not newly pressed; the four game buttons read released until let go (see input.cpp). Directions are
// left alone: they close no screen.
void InputSwallowNextPoll();

// Keyboard code of a key down now, or 0; see input.cpp for the scan rules.
int GetPressedKeyCode(bool remember, bool newOnly, int* last, int wanted);
// Pad code 301..315 of a button down now, or 0.
int GetPressedPadButton(bool remember, bool newOnly, int* last, int wanted);

// Confirm (the configured key and pad button, Enter, Space, numpad Enter) and the left mouse button
// read from the devices now, without the poll: the error report's wait uses it when the poll gives
// no live input (during a replay's own report and after the replay's log ran out).
// F11 or F12 held is reported too.
void InputReadLiveConfirm(bool* confirm, bool* leftClick, bool* functionKey);
// Cancel (the configured key and pad button, numpad 0, Insert, Escape, Backspace) read from the
// devices now, without the poll: the picture watch's wait leaves on it.
bool InputReadLiveCancel();

// The key configuration of a system state: keyboard codes and pad masks of confirm, cancel, sub.
struct KeyConfig {
  int32_t keyCodes[3];
  int32_t padMasks[3];
};
// Gives `button` (0 confirm, 1 cancel, 2 sub) the keyboard code 100..355 or the pad code 301..320;
// a button already holding it takes this button's old one. A refused code changes nothing and is
// reported in test play. False when nothing changed for that reason or for a button outside 0..2.
bool KeyConfigSet(int code, int button, bool keyboard, KeyConfig& config);
// The keyboard code, or the pad code 301..315 of the stored mask (0 for any other mask); 0 for a
// button outside 0..2.
int KeyConfigGet(int button, bool keyboard, const KeyConfig& config);
// The name of the key or pad button of `button`, "" for a pad mask outside 301..315.
std::string KeyConfigName(int button, bool keyboard, const KeyConfig& config);
// The display name of a scan code, "???" for codes without one.
std::string KeyCodeName(int scan);
