// The key-input, automatic-input and input-control commands (123, 125, 126) and the reading half of
// the key input.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/globals.h"
#include "core/input.h"
#include "core/runtime_state.h"
#include "data/event_command.h"
#include "events/interpreter/command_args.h"
#include "events/store/game_system.h"
#include "events/interpreter/game_event_runner.h"
#include "platform/system/kit_input.h"

namespace {

// Raw device state in inputState is turned into small answer codes by the helpers, and
// UpdateKeyInput stores such a code in the variable the key-input command names. Without the wait
// option the command reads once, immediately; with it, waitKey is set and later calls of
// UpdateKeyInput go on until an answer is not 0. The other two commands work on the same
// inputState from the opposite side, setting automatic input and switching keys, buttons and
// devices on or off.
constexpr double kPi = 3.1415926535;

// Keyboard codes beyond the keys count as the nearest key.
int KeyIndexOf(int code) { return std::clamp(code, 100, 355) - 100; }

// The automatic-input flags and enable entries of the button bits of commands 125 and 126: bit 0
// confirm, 1 cancel, 2 sub, 4 down, 5 left, 6 right, 7 up (bit 3 names nothing).
struct ButtonBit {
  // The entry indexes both enable arrays of command 126, while the member pointer selects the flag
  // that command 125 sets, so one row serves both commands.
  int bit;
  int entry;
  uint8_t InputAutoBlock::*flag;
};
constexpr ButtonBit kButtonBits[] = {
    {0x01, kInputConfirm, &InputAutoBlock::autoConfirm}, {0x02, kInputCancel, &InputAutoBlock::autoCancel},
    {0x04, kInputSub, &InputAutoBlock::autoSub},         {0x10, kInputDown, &InputAutoBlock::autoDown},
    {0x20, kInputLeft, &InputAutoBlock::autoLeft},       {0x40, kInputRight, &InputAutoBlock::autoRight},
    {0x80, kInputUp, &InputAutoBlock::autoUp},
};

// Tenths of a degree from 0 to 3599, starting at positive x and growing towards positive y: (100,
// 0) gives 2700 + 900 = 3600, hence 0, and (0, 100) gives 2700 + 1800 = 4500, hence 900. The arc
// tangent is never below -1800, so the remainder cannot be negative.
int StickAngle(int x, int y) {
  // A centred stick has no direction and gives the same 0 as positive x; only the magnitude tells
  // them apart.
  if (x == 0 && y == 0) return 0;
  const double a = std::atan2(static_cast<double>(x), static_cast<double>(-y)) * 1800.0 / kPi;
  return (2700 + static_cast<int>(a)) % 3600;
}

int StickMagnitude(int x, int y) {
  // The factors are converted before multiplying, so the squares cannot overflow int; (300, 400)
  // gives 500, and fractions are cut off.
  return static_cast<int>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
}

int PadAxis(int item) {
  const InputState& in = inputState;
  switch (item) {
    case 1: return in.stickY;
    case 2: return in.stickX;
    case 3: return StickAngle(in.stickX, in.stickY);
    case 4: return StickMagnitude(in.stickX, in.stickY);
    case 5: return in.stickRy;
    case 6: return in.stickRx;
    case 7: return StickAngle(in.stickRx, in.stickRy);
    case 8: return StickMagnitude(in.stickRx, in.stickRy);
    // Scales 0-255 to 0-1000 in whole numbers: 128 gives 501.
    case 9: return in.triggerLeft * 1000 / 255;  // -1 without triggers gives -3
    case 10: return in.triggerRight * 1000 / 255;
    case 11: return in.stickZ;
    default: return 0;
  }
}

int PadHat(int item) {
  const int raw = inputState.povRaw;
  if (raw == -1) return 0;
  // The position is an angle in hundredths of a degree, so up wraps round 0 and needs "or" where
  // the others need "and". The ranges share their end points: 4500 is both up and right, which
  // lets a diagonal answer to either single-direction item.
  const bool up = raw <= 4500 || raw >= 31500;
  const bool down = raw >= 13500 && raw <= 22500;
  const bool left = raw >= 22500 && raw <= 31500;
  const bool right = raw >= 4500 && raw <= 13500;
  switch (item) {
    case 1:
      switch (inputState.pov4) {
        case 0: return 8;
        case 9000: return 6;
        case 18000: return 2;
        case 27000: return 4;
        default: return 0;
      }
    case 2:
      // Only the eight exact angles give a numpad digit here; a value between them gives 0,
      // although the range tests above would accept it.
      switch (raw) {
        case 0: return 8;
        case 4500: return 9;
        case 9000: return 6;
        case 13500: return 3;
        case 18000: return 2;
        case 22500: return 1;
        case 27000: return 4;
        case 31500: return 7;
        default: return 0;
      }
    case 3: return up ? 8 : 0;
    case 4: return down ? 2 : 0;
    case 5: return left ? 4 : 0;
    case 6: return right ? 6 : 0;
    case 7: return down ? 2 : (up ? 8 : 0);
    case 8: return left ? 4 : (right ? 6 : 0);
    default: return 0;
  }
}

int MouseButtons(int option, bool wait) {
  const InputState& in = inputState;
  // A waiting command takes the press counts and a single read the held state. When several
  // selected buttons qualify, the lowest index wins.
  const uint8_t* counts = wait ? in.mousePressed : in.mouseHeld;
  if ((option & 0x10) && counts[0]) return 20;
  if ((option & 0x20) && counts[1]) return 21;
  if ((option & 0x40) && counts[2]) return 22;
  return 0;
}

// Kind 0: 10 confirm, 11 cancel, 12 sub, or a numpad direction. A held confirm or cancel whose
// repeat option is on keeps the key repeat of the others from counting.
int ButtonsAndDirections(int option, bool wait) {
  const InputState& in = inputState;
  const int repeatConfirm = gameSystem.repeatConfirmKey, repeatCancel = gameSystem.repeatCancelKey;
  bool repeats = true;
  int v = 0;
  if (option & 0x10) {
    if (!wait) v = in.buttons[0] ? 10 : 0;
    else if (in.buttonsPressed[0] || (repeatConfirm == 1 && in.confirmRepeat)) v = 10;
    // This applies even when confirm gave no answer this time: while it is held with its option
    // on, the repeats of cancel and of the directions are suppressed.
    if ((repeatConfirm & 1) && in.buttons[0]) repeats = false;
  }
  if (v == 0 && (option & 0x20)) {
    // Cancel's own repeat also depends on the confirm test above, so the order of these blocks
    // matters; a fresh press of cancel is accepted regardless.
    if (!wait) v = in.buttons[1] ? 11 : 0;
    else if (in.buttonsPressed[1] || (repeatCancel == 1 && in.cancelRepeat && repeats)) v = 11;
    if ((repeatCancel & 1) && in.buttons[1]) repeats = false;
  }
  if (v == 0 && (option & 0x40)) {
    if (wait ? in.buttonsPressed[2] : in.buttons[2]) v = 12;
  }
  // A button answer takes precedence over any direction held at the same time.
  if (v != 0) return v;
  const bool repeatNow = repeats && in.dir4Repeat != 0;
  auto one = [&](bool held, bool pressed, int code) {
    if (!wait) return held ? code : 0;
    // While waiting, a held direction counts only in frames where the four-way repeat fires; a
    // fresh press counts even when repeats are suppressed.
    return (pressed || (held && repeatNow)) ? code : 0;
  };
  switch (option & 15) {
    case 1: return !wait ? in.dir4 : (repeats ? in.dir4Repeat : 0);
    case 2: return !wait ? in.dir8 : (repeats ? in.dir8Repeat : 0);
    case 3: return one(in.up, in.upPressed, 8);
    case 4: return one(in.down, in.downPressed, 2);
    case 5: return one(in.left, in.leftPressed, 4);
    case 6: return one(in.right, in.rightPressed, 6);
    case 7: return !wait ? in.vertical : (repeats ? in.verticalRepeat : 0);
    case 8: return !wait ? in.horizontal : (repeats ? in.horizontalRepeat : 0);
    default: return 0;
  }
}

}  // namespace

bool Game_EventRunner::CommandKeyInput() {
  const EventCommand& c = *currentCommand;
  const int option = Arg(c, 2);
  // The code of an earlier command must not linger, since UpdateKeyInput passes this field to the
  // key and pad readers.
  keyInputCode = 0;
  if ((option & 0x1000) && c.args.size() >= 4) keyInputCode = GetNumber(c.args[3]);
  // The immediate read happens while pc still points at this command; a waiting read comes later
  // and looks one entry back.
  if (!(option & 0x80)) {
    UpdateKeyInput();
    return true;
  }
  waitKey = true;
  // The memory of the reader starts with what is held now, so a held key is no answer.
  const int device = (option >> 8) & 15;
  if (device == 1) GetPressedKeyCode(true, false, &keyInputState[0], -1);
  else if (device == 2) GetPressedPadButton(true, false, &keyInputState[1], -1);
  return true;
}

bool Game_EventRunner::CommandAutoInput() {
  const EventCommand& c = *currentCommand;
  InputAutoBlock& a = inputState.autoInput;
  a.autoGiven = 1;
  const int word = Arg(c, 1);
  // The top four bits select the kind of input; the cast to unsigned keeps a negative word from
  // shifting in sign bits.
  switch (static_cast<uint32_t>(word) >> 28) {
    case 0:
      for (const ButtonBit& b : kButtonBits)
        if (word & b.bit) a.*b.flag = 1;
      break;
    // Code 130 sets entry 30; codes below 100 or above 355 are clamped, so the index stays within
    // 0 to 255.
    case 1: a.autoKeys[KeyIndexOf(GetNumber(Arg(c, 2)))] = 1; break;
    case 2:
      if (word & 1) a.autoMouseLeft = 1;
      if (word & 2) a.autoMouseRight = 1;
      if (word & 4) a.autoMouseMiddle = 1;
      if (word & 8) {
        a.autoMouseX = GetNumber(Arg(c, 2));
        a.autoMouseY = GetNumber(Arg(c, 3));
      }
      // The wheel also reads argument 2, so a word with both bit 8 and bit 16 set uses one value
      // for the x position and the wheel.
      if (word & 16) {
        a.autoWheelSet = 1;
        a.autoWheel = GetNumber(Arg(c, 2));
      }
      break;
    default: break;
  }
  return false;
}

bool Game_EventRunner::CommandInputControl() {
  const EventCommand& c = *currentCommand;
  InputState& in = inputState;
  const int word = Arg(c, 1);
  switch (static_cast<uint32_t>(word) >> 28) {
    case 0: {
      // Bit 8 switches a button off for the player's own walking and starting only, bit 9 everywhere.
      const uint8_t general = (word & 0x200) ? 0 : 1;
      // For confirm, word 0x101 leaves the general entry at 1 and clears the player's, 0x201
      // clears both, and 0x001 switches both on again. Buttons whose bit is not set keep their
      // state.
      const uint8_t player = (word & 0x300) ? 0 : 1;
      for (const ButtonBit& b : kButtonBits) {
        if (!(word & b.bit)) continue;
        in.buttonEnabled[b.entry] = general;
        in.playerButtonEnabled[b.entry] = player;
      }
      break;
    }
    case 1: {
      // For keys and devices bit 8 alone means off; there is no separate setting for the player as
      // there is for buttons.
      const uint8_t on = (word & 0x100) ? 0 : 1;
      switch (word & 15) {
        case 0:
          // -1 as stored (not a variable read) names every key.
          if (Arg(c, 2) == -1) std::fill(std::begin(in.keyEnabled), std::end(in.keyEnabled), on);
          else in.keyEnabled[KeyIndexOf(GetNumber(Arg(c, 2)))] = on;
          break;
        case 1: in.mouseEnabled = on; break;
        case 2: in.padEnabled = on; break;
        case 3:
          std::fill(std::begin(in.keyEnabled), std::end(in.keyEnabled), on);
          in.mouseEnabled = in.padEnabled = on;
          break;
        default: break;
      }
      break;
    }
    default: break;
  }
  return false;
}

void Game_EventRunner::UpdateKeyInput() {
  // Nothing is read in these frames, and a wait in progress stays in force.
  if (loadedThisFrame || gameSystem.textInputState == 1) return;
  const bool wait = waitKey;
  const int at = wait ? pc - 1 : pc;
  // A list replaced while the runner waited no longer holds this command: the wait ends unstored.
  if (!commandList || at < 0 || at >= static_cast<int>(commandList->size()) || (*commandList)[at].GetCode() != 123) {
    waitKey = false;
    return;
  }
  const EventCommand& c = (*commandList)[static_cast<size_t>(at)];
  const int option = Arg(c, 2);
  const int item = option & 15;
  // 0 doubles as "no answer yet" for a waiting command, so an item whose real value is 0, such as
  // a mouse coordinate, keeps it waiting.
  int v = 0;
  switch ((option >> 8) & 15) {
    case 0: v = ButtonsAndDirections(option, wait); break;
    case 1: v = GetPressedKeyCode(false, wait, &keyInputState[0], keyInputCode); break;
    case 2: v = GetPressedPadButton(false, wait, &keyInputState[1], keyInputCode); break;
    case 3:
      switch (item) {
        case 0: v = MouseButtons(option, wait); break;
        case 1: v = inputState.mouseX; break;
        case 2: v = inputState.mouseY; break;
        case 3: v = inputState.wheel; break;
        default: v = 0; break;
      }
      break;
    case 4: v = PadAxis(item); break;
    case 5: v = PadHat(item); break;
    case 6: {
      const int n = GetNumber(Arg(c, 3));
      // An absent touch point answers -1, which is not 0 and therefore also ends a wait.
      v = -1;
      int x = -1, y = -1, id = -1;
      if (n < DxTouchGetCount() && DxTouchGetPoint(n, &x, &y, &id) == 0) {
        const int scale = screenScale > 0 ? screenScale : 1;
        // Touch positions are brought down to unscaled coordinates: x 640 at scale 2 gives 320,
        // clamped to the scaled-down screen size. The id is made non-negative, with INT_MIN
        // handled apart because its absolute value does not fit an int.
        if (item == 1) v = std::clamp(x / scale, 0, screenWidth / scale);
        else if (item == 2) v = std::clamp(y / scale, 0, screenHeight / scale);
        else if (item == 3) v = id == INT_MIN ? INT_MAX : std::abs(id);
      }
      break;
    }
    default: break;
  }
  if (!wait) {
    // A single read stores 0 too, so the variable is cleared when nothing is pressed.
    SetNumber(Arg(c, 1), v);
  } else if (v != 0) {
    // Until an answer arrives the variable keeps its old value; storing it and clearing waitKey
    // belong together, or the next call would overwrite it.
    SetNumber(Arg(c, 1), v);
    waitKey = false;
  }
}
