/*
 * Reads the keyboard, pad and mouse once per poll, adds input injected for that poll, and fills
 * `inputState` with held, newly pressed and repeating flags. Outside a replay the eight game flags
 * come from the devices and go to the replay log; during one they come from the log, and both
 * paths then share the derivation of presses, latches and repeats. New presses are found by
 * comparing with `memory`, which takes the new values after the comparison. The remaining
 * functions look up pressed keys, read the devices without a poll, and edit and name key
 * assignments.
 */
#include "core/input.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "catalogue/message_catalogue.h"
#include "core/error_report.h"
#include "core/globals.h"
#include "core/replay.h"
#include "platform/base/kit_numbers.h"
#include "platform/system/kit_system.h"

InputState inputState;
// While this is null, Settings() returns the defaults of InputSettings, so a poll works without a
// source.
void (*inputSettingsSource)(InputSettings* out) = nullptr;

namespace {

// Scan codes the poll reads.
enum : int {
  kEscape = 0x01, kBackspace = 0x0E, kEnter = 0x1C, kLeftCtrl = 0x1D, kLeftShift = 0x2A, kRightShift = 0x36,
  kSpace = 0x39, kCapsLock = 0x3A, kF2 = 0x3C, kF10 = 0x44, kScrollLock = 0x46, kNum8 = 0x48, kNum4 = 0x4B,
  kNum6 = 0x4D, kNum2 = 0x50, kNum0 = 0x52, kF11 = 0x57, kF12 = 0x58, kKana = 0x70, kKanji = 0x94,
  kNumEnter = 0x9C, kRightCtrl = 0x9D, kSysRq = 0xB7, kPause = 0xC5, kUp = 0xC8, kLeft = 0xCB, kRight = 0xCD,
  kDown = 0xD0, kInsert = 0xD2, kLeftWin = 0xDB, kRightWin = 0xDC,
};

constexpr double kPi = 3.1415926535;

// The run-wide memory of the poll: the previous value of every flag whose newly-pressed form is
// computed, never saved and never reset.
struct PollMemory {
  uint8_t dirs[4] = {};  // up, down, left, right
  uint8_t ctrl = 0, shot = 0, win = 0, esc = 0;
  // `live` remembers the buttons as the devices gave them and `buttons` as the game got them. The
  // two differ while a button is swallowed, so each press test needs its own history.
  uint8_t live[4] = {};
  uint8_t buttons[4] = {};
  uint8_t fKeys[11] = {};
  int dir8 = 0;
  // Polls since dir8 last changed, 0 while no direction is held. A change from 8 to 9 starts the
  // count again.
  int dirHold = 0;
  bool activeBefore[2] = {false, false};  // the window at the last poll and the one before
  bool deadZoneSet = false;
  bool swallowHeld = false;    // InputSwallowNextPoll: this poll takes what is held as held before
  uint8_t swallowedButtons = 0;  // bits of the four buttons held through a tool screen's close
} memory;

// The source is asked on each call, so a changed setting acts from the next poll on. A field the
// source does not write keeps its default.
InputSettings Settings() {
  InputSettings s;
  if (inputSettingsSource) inputSettingsSource(&s);
  return s;
}

// A key of `keys` named by a keyboard code; codes outside 100..355 (a damaged save) name no key.
bool KeyOfCode(const uint8_t* keys, int keyboardCode) {
  // Keyboard code 130 reads keys[30], and 355 reads the last entry, keys[255].
  return keyboardCode >= 100 && keyboardCode < 356 && keys[keyboardCode - 100] != 0;
}

// Result in tenths of a degree: 0 right, 900 down, 1800 left, 2700 up, with y growing downward. A
// stick pushed right gives an arctangent of 900, and (2700 + 900) % 3600 is 0. The arctangent lies
// within -1800..1800, so the sum is positive and the remainder cannot be negative. A centred stick
// yields 2700, the same as up, so the magnitude has to be tested as well.
int Angle(int x, int y) {
  const double a = std::atan2(static_cast<double>(x), static_cast<double>(-y)) * 1800.0 / kPi;
  return (2700 + static_cast<int>(a)) % 3600;
}

// The squares are formed in double, so large stick values cannot overflow an int. The root is
// truncated: 49.9 becomes 49 and stays below the tilt threshold of 50 in InputPoll.
int Magnitude(int x, int y) {
  return static_cast<int>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
}

// The count stops at INT_MAX, since one step more would be signed overflow, which is undefined.
int Saturated(int count) { return count < INT_MAX ? count + 1 : count; }

// With a delay of 16 and an interval of 5 this is true at counts 16, 21, 26 and so on. The
// interval must not be 0 because of the remainder, and a delay of at least 1 keeps a count of 0
// from pulsing; DeriveDirections clamps both.
bool Pulse(int count, int delay, int interval) {
  return count == delay || (count > delay && (count - delay) % interval == 0);
}

// Reduces the hat to four directions. Only straight readings change povLastStraight, so a diagonal
// can be judged against the direction before it: 0 followed by 4500 gives 9000, while 9000
// followed by 4500 gives 0. A centred hat (-1) ends in the default case, so pov4 keeps its
// direction while povRaw shows -1.
void ReadHat(InputState& in, int hat) {
  in.povRaw = hat;
  if (hat == 0 || hat == 9000 || hat == 18000 || hat == 27000) {
    in.povLastStraight = in.pov4 = hat;
    return;
  }
  int vertical = 0, horizontal = 0;
  switch (hat) {
    case 4500: vertical = 0; horizontal = 9000; break;
    case 13500: vertical = 18000; horizontal = 9000; break;
    case 22500: vertical = 18000; horizontal = 27000; break;
    case 31500: vertical = 0; horizontal = 27000; break;
    default: return;  // any other reading leaves the four-way hat as it was
  }
  // The diagonal turns toward the direction that was not held before it.
  if (in.povLastStraight == vertical) in.pov4 = horizontal;
  else in.pov4 = vertical;
}

// Sets one direction by the first rule that holds: automatic input; the stick or one of its keys,
// when enabled; the hat (which ignores the enables).
bool Direction(const InputState& in, const InputSettings& s, bool active, uint8_t autoFlag, int enable, bool stick,
               int keyA, int keyB, bool hat) {
  if (autoFlag) return true;
  // `keys` already contains injected keys, so an injected arrow key counts here. Unlike autoFlag
  // it still needs an active window and the direction's enable.
  if (active && in.buttonEnabled[enable] && ((s.stickMoves && stick) || in.keys[keyA] || in.keys[keyB])) return true;
  return in.povTrusted && s.povMoves && hat;
}

void ReadMouse(InputState& in, const InputSettings& s, bool active) {
  const bool enabled = active && in.mouseEnabled;
  bool gotX = false, gotY = false;
  int x = in.mouseXRaw, y = in.mouseYRaw;
  if (enabled) {
    DxMouseGetPosition(&x, &y);
    gotX = gotY = true;
  }
  const InputAutoBlock& a = in.autoInput;
  // An injected coordinate replaces the device's and works even with the mouse disabled or the
  // window inactive. Each axis is separate: giving only x leaves y to the device or to its last
  // raw value.
  if (a.autoMouseX != -1000) x = a.autoMouseX, gotX = true;
  if (a.autoMouseY != -1000) y = a.autoMouseY, gotY = true;
  const bool inside = x >= 0 && x <= screenWidth && y >= 0 && y <= screenHeight;
  const int deviceButtons = enabled ? DxMouseGetButtons() : 0;
  // Ordered left, right, middle to match the device bits 1, 2 and 4 and the mouse arrays;
  // InputAutoBlock declares middle before right.
  const uint8_t autoButtons[3] = {a.autoMouseLeft, a.autoMouseRight, a.autoMouseMiddle};
  for (int b = 0; b < 3; ++b) {
    // A press off the screen does not count; a drag begun on it goes on off it.
    const bool device = (deviceButtons & (1 << b)) && (inside || in.mouseHeldLast[b]);
    // Marking the button as held before makes the press test below fail. A click that is only
    // injected is not marked and can still be new.
    if (memory.swallowHeld && device) in.mouseHeldLast[b] = 1;
    in.mouseHeld[b] = (autoButtons[b] || device) ? 1 : 0;
    in.mousePressed[b] = (in.mouseHeld[b] && !in.mouseHeldLast[b]) ? 1 : 0;
  }
  std::memcpy(in.mouseHeldLast, in.mouseHeld, 3);

  if (a.autoWheelSet) {
    in.wheel = a.autoWheel;
  } else if (enabled) {
    const int turned = DxMouseGetWheel(1);
    // A turn made while the window was inactive is dropped.
    in.wheel = (memory.activeBefore[0] && memory.activeBefore[1]) ? turned : 0;
  } else {
    in.wheel = 0;
  }

  // Decision: a coordinate not given in this poll keeps its raw value of the last one.
  in.mouseXRaw = x;
  in.mouseYRaw = y;
  if (!s.mouseCursorShown) {
    if (!active) DxMouseSetVisible(1);
    if (y < -1 && !DxMouseIsVisible()) DxMouseSetVisible(1);  // over the caption
    if (y >= 0 && DxMouseIsVisible()) DxMouseSetVisible(0);
  }
  const int scale = screenScale >= 2 ? screenScale : 1;
  // The clamp comes before the scaling and includes the screen width itself: at width 640 and
  // scale 2, x = 700 becomes 640 and then 320. The inner max keeps the bounds in order, because
  // std::clamp is undefined when the lower exceeds the upper.
  if (gotX) in.mouseX = std::clamp(x, 0, std::max(0, screenWidth)) / scale;
  if (gotY) in.mouseY = std::clamp(y, 0, std::max(0, screenHeight)) / scale;
  // The last values may be any int (system values 71 and 72 set them): the movement saturates.
  in.mouseDX = SaturateInt(int64_t{in.mouseX} - in.mouseXLast);
  in.mouseDY = SaturateInt(int64_t{in.mouseY} - in.mouseYLast);
  in.mouseXLast = in.mouseX;
  in.mouseYLast = in.mouseY;
}

void ReadLiveButtons(InputState& in, const InputSettings& s, bool active) {
  const InputAutoBlock& a = in.autoInput;
  const uint8_t* k = in.keys;
  const int pad = in.padButtons;
  bool held[4];
  // The first three buttons need no test of `active`: InputPoll clears the pad mask and the device
  // keys while the window is inactive, which leaves only injected input.
  held[0] = a.autoConfirm || (in.buttonEnabled[0] && ((pad & s.padMasks[0]) || KeyOfCode(k, s.keyCodes[0]) ||
                                                       k[kEnter] || k[kSpace] || k[kNumEnter]));
  held[1] = a.autoCancel || (in.buttonEnabled[1] && ((pad & s.padMasks[1]) || KeyOfCode(k, s.keyCodes[1]) ||
                                                      k[kNum0] || k[kInsert] || k[kEscape] || k[kBackspace]));
  held[2] = a.autoSub || (in.buttonEnabled[2] && ((pad & s.padMasks[2]) || k[kLeftShift] || k[kRightShift] ||
                                                   KeyOfCode(k, s.keyCodes[2])));
  // The fourth button has no key, no enable and no injected form. InputPoll also sets 0x4000 for
  // an XInput left trigger of 10 or more.
  held[3] = active && (pad & 0x4000);
  in.escHeld = k[kEscape] ? 1 : 0;
  // Adding what is held now to the history has to happen before the press tests below, which then
  // find nothing new.
  if (memory.swallowHeld) {
    for (int b = 0; b < 4; ++b) memory.live[b] |= held[b] ? 1 : 0;
    memory.esc |= in.escHeld;
  }
  for (int b = 0; b < 4; ++b) {
    in.liveButtons[b] = held[b] ? 1 : 0;
    in.livePressed[b] = (held[b] && !memory.live[b]) ? 1 : 0;
    memory.live[b] = in.liveButtons[b];
  }
  in.escPressed = (in.escHeld && !memory.esc) ? 1 : 0;
  memory.esc = in.escHeld;
}

// The four buttons held through the close of a tool screen read as released until they are let go.
// They are not made "held, not new" as the other keys are: the replay log holds the buttons the game
// saw, and a playback (which has no tool screen) would find a new press where the recorded play had
// none. Released, they are logged as released and both plays agree. Injected buttons still count.
void SwallowHeldButtons(InputState& in) {
  const InputAutoBlock& a = in.autoInput;
  const bool injected[4] = {a.autoConfirm != 0, a.autoCancel != 0, a.autoSub != 0, false};
  for (int b = 0; b < 4; ++b) {
    const uint8_t bit = static_cast<uint8_t>(1 << b);
    if (!in.buttons[b]) {
      memory.swallowedButtons = static_cast<uint8_t>(memory.swallowedButtons & ~bit);
      continue;
    }
    // A button held through polls 5 to 7, with the swallow asked for at poll 5, reads 0 in all
    // three. Its release at poll 8 clears the bit, and a press at poll 9 reaches the game.
    if (memory.swallowHeld) memory.swallowedButtons |= bit;
    if ((memory.swallowedButtons & bit) && !injected[b]) in.buttons[b] = 0;
  }
}

// The live buttons for the replay controls of the main loop: the devices only, no enables and no
// automatic input.
void ReadReplayControls(InputState& in, const InputSettings& s, const uint8_t* k) {
  const int pad = in.padButtons;
  in.liveButtons[0] = ((pad & s.padMasks[0]) || KeyOfCode(k, s.keyCodes[0]) || k[kEnter] || k[kSpace]) ? 1 : 0;
  in.liveButtons[1] = ((pad & s.padMasks[1]) || KeyOfCode(k, s.keyCodes[1]) || k[kNum0] || k[kInsert] ||
                       k[kKanji] || k[kEscape] || k[kBackspace])
                          ? 1
                          : 0;
  in.liveButtons[2] = ((pad & s.padMasks[2]) || k[kLeftShift] || k[kRightShift] || KeyOfCode(k, s.keyCodes[2])) ? 1 : 0;
  in.liveButtons[3] = 0;
}

// The axis latches: of the two directions of an axis, the one pressed most recently.
void Latch(bool now, bool before, bool otherHeld, uint8_t& mine, uint8_t& other) {
  // Hold left, then press right: right takes the latch and left loses it. Release right while left
  // is still down and left gets the latch back. When neither side changes, the latches stay as
  // they are.
  if (now && !before) {
    mine = 1;
    other = 0;
  } else if (!now) {
    mine = 0;
    if (otherHeld) other = 1;
  }
}

void FourWayLatch(InputState& in, const bool now[4], const bool before[4]) {
  uint8_t* latch[4] = {&in.dir4Up, &in.dir4Down, &in.dir4Left, &in.dir4Right};
  // For each released direction, the order in which held ones take over, with its opposite first.
  // Hold left, press up, release up: down is not held, so left takes over again.
  static const int kFallback[4][3] = {{1, 2, 3}, {0, 2, 3}, {3, 0, 1}, {2, 0, 1}};
  for (int d = 0; d < 4; ++d) {
    // A new press clears the other three, which keeps at most one latch set. If several directions
    // are new in one poll, the last in the order up, down, left, right wins.
    if (now[d] && !before[d]) {
      for (int o = 0; o < 4; ++o) *latch[o] = (o == d) ? 1 : 0;
    } else if (!now[d]) {
      *latch[d] = 0;
      if (!in.dir4Up && !in.dir4Down && !in.dir4Left && !in.dir4Right) {
        for (int o : kFallback[d]) {
          if (now[o]) {
            *latch[o] = 1;
            break;
          }
        }
      }
    }
  }
}

void DeriveDirections(InputState& in, const InputSettings& s) {
  const bool now[4] = {in.up != 0, in.down != 0, in.left != 0, in.right != 0};
  bool before[4];
  for (int d = 0; d < 4; ++d) before[d] = memory.dirs[d] != 0;
  // Each axis is latched from both sides, and the second call decides a tie: up and down pressed
  // in the same poll leave down latched, left and right leave right.
  Latch(now[0], before[0], now[1], in.latchUp, in.latchDown);
  Latch(now[1], before[1], now[0], in.latchDown, in.latchUp);
  Latch(now[2], before[2], now[3], in.latchLeft, in.latchRight);
  Latch(now[3], before[3], now[2], in.latchRight, in.latchLeft);
  FourWayLatch(in, now, before);

  const int sideCode = in.latchLeft ? -1 : (in.latchRight ? 1 : 0);
  // The side is added to the numpad code of the vertical direction: up with left is 8 - 1 = 7,
  // down with right is 2 + 1 = 3.
  if (in.latchUp) in.dir8 = 8 + sideCode;
  else if (in.latchDown) in.dir8 = 2 + sideCode;
  else if (in.latchLeft) in.dir8 = 4;
  else if (in.latchRight) in.dir8 = 6;
  else in.dir8 = 0;
  in.vertical = in.latchUp ? 8 : (in.latchDown ? 2 : 0);
  in.horizontal = in.latchLeft ? 4 : (in.latchRight ? 6 : 0);
  in.dir4 = in.dir4Up ? 8 : in.dir4Down ? 2 : in.dir4Left ? 4 : in.dir4Right ? 6 : 0;

  bool pressed[4];
  for (int d = 0; d < 4; ++d) pressed[d] = now[d] && !before[d];
  in.upPressed = pressed[0];
  in.downPressed = pressed[1];
  in.leftPressed = pressed[2];
  in.rightPressed = pressed[3];
  static const int kCodes[4] = {8, 2, 4, 6};
  in.dirPressed = 0;
  for (int d = 0; d < 4; ++d)
    if (pressed[d]) in.dirPressed = kCodes[d];
  // Letting go of everything gives 0 here, not a change, because the new dir8 is itself 0.
  in.dir8Changed = in.dir8 != memory.dir8 ? in.dir8 : 0;
  // The latched direction must itself be newly pressed. A latch that falls back to a direction
  // still held, because the opposite one was released, is not reported as a press.
  in.verticalPressed = ((in.vertical == 8 && pressed[0]) || (in.vertical == 2 && pressed[1])) ? in.vertical : 0;
  in.horizontalPressed = ((in.horizontal == 4 && pressed[2]) || (in.horizontal == 6 && pressed[3])) ? in.horizontal : 0;

  // Key repeat in 60 Hz ticks, counted in polls of frameStep ticks each.
  const int step = frameStep > 0 ? frameStep : 1;
  // The division truncates: at a frameStep of 2 the defaults 16 and 5 become 8 and 2 polls. The
  // lower limit of 1 protects the remainder in Pulse when a setting is smaller than the step.
  const int delay = std::max(1, s.keyRepeatDelay / step);
  const int interval = std::max(1, s.keyRepeatInterval / step);
  in.confirmRepeat = Pulse(in.confirmHoldFrames, delay, interval) ? 1 : 0;
  in.cancelRepeat = Pulse(in.cancelHoldFrames, delay, interval) ? 1 : 0;
  // Compares with the dir8 of the last poll, so it must run before memory.dir8 is updated below.
  // The poll of a change counts as 0, and the press itself is reported through the pressed values
  // copied next.
  memory.dirHold = (in.dir8 == 0 || in.dir8 != memory.dir8) ? 0 : Saturated(memory.dirHold);
  in.dir4Repeat = in.dirPressed;
  in.dir8Repeat = in.dir8Changed;
  in.verticalRepeat = in.verticalPressed;
  in.horizontalRepeat = in.horizontalPressed;
  if (Pulse(memory.dirHold, delay, interval)) {
    in.dir4Repeat = in.dir4;
    in.dir8Repeat = in.dir8;
    in.verticalRepeat = in.vertical;
    in.horizontalRepeat = in.horizontal;
  }
  memory.dir8 = in.dir8;
  for (int d = 0; d < 4; ++d) memory.dirs[d] = now[d] ? 1 : 0;
}

}  // namespace


namespace {

void ResetRecord(InputState& in) {
  std::memset(in.keys, 0, sizeof in.keys);
  std::memset(in.keysLast, 0, sizeof in.keysLast);
  in.wheel = 0;
  in.mouseDX = in.mouseDY = 0;
  in.mouseXLast = in.mouseYLast = 0;
  in.confirmRepeat = in.cancelRepeat = 0;
  in.dir4Repeat = in.dir8Repeat = in.verticalRepeat = in.horizontalRepeat = 0;
  in.confirmHoldFrames = in.cancelHoldFrames = 0;
  in.latchUp = in.latchDown = in.latchLeft = in.latchRight = 0;
  in.padButtons = in.padButtonsSwallowed = 0;
  in.shotKeyHeld = in.shotKeyPressed = 0;
  in.escHeld = in.escPressed = 0;
  // The member initialisers leave the three enable tables at 0, so the constructor depends on this
  // call to start with input enabled.
  std::memset(in.keyEnabled, 1, sizeof in.keyEnabled);
  std::memset(in.buttonEnabled, 1, sizeof in.buttonEnabled);
  std::memset(in.playerButtonEnabled, 1, sizeof in.playerButtonEnabled);
  in.mouseEnabled = in.padEnabled = 1;
  in.povTrusted = 1;
  in.povRaw = in.povLastStraight = in.pov4 = -1;
  in.stickX = in.stickY = in.stickRx = in.stickRy = in.stickZ = 0;
  in.triggerLeft = 0;
  in.autoInput = InputAutoBlock();
}

}  // namespace

InputState::InputState() { ResetRecord(*this); }

void InputReset() { ResetRecord(inputState); }

void AutoInputClear() { inputState.autoInput = InputAutoBlock(); }

void InputSwallowPresses() {
  InputState& in = inputState;
  // Only the press and repeat results are cleared. The held flags stay, and `memory` still counts
  // them as held, so the next poll does not turn them into presses.
  std::memset(in.livePressed, 0, sizeof in.livePressed);
  std::memset(in.buttonsPressed, 0, sizeof in.buttonsPressed);
  std::memset(in.mousePressed, 0, sizeof in.mousePressed);
  std::memset(in.fKeyPressed, 0, sizeof in.fKeyPressed);
  in.upPressed = in.downPressed = in.leftPressed = in.rightPressed = 0;
  in.dirPressed = in.dir8Changed = in.verticalPressed = in.horizontalPressed = 0;
  in.dir4Repeat = in.dir8Repeat = in.verticalRepeat = in.horizontalRepeat = 0;
  in.confirmRepeat = in.cancelRepeat = 0;
  in.ctrlPressed = in.escPressed = in.shotKeyPressed = in.winKeyPressed = 0;
  // The key readers judge a key new against the last poll's keys; the pad readers have no such memory
  // and are told which buttons to pass over until they are let go.
  std::memcpy(in.keysLast, in.keys, sizeof in.keys);
  // InputPoll drops a bit from this mask once its button is released, after which pressing it
  // again counts as new.
  in.padButtonsSwallowed = in.padButtons;
}

void PadPovCheck() {
  inputState.povTrusted = 1;
  // Messages are processed first so that the read below sees the pad as it is now.
  DxProcessMessages();
  DxPadState pad;
  DxPadGetStateRaw(1, &pad);
  // InputPoll sets povTrusted again when it reads the hat at -1; until then Direction ignores the
  // hat.
  if (pad.pov[0] != -1) inputState.povTrusted = 0;
}

void InputPoll() {
  InputState& in = inputState;
  // After the log has run out the record stays as the last poll left it: injected input is not
  // used up and a pending swallow keeps waiting.
  if (replayPlaying && replayEnded) return;
  const InputSettings s = Settings();
  in.up = in.down = in.left = in.right = 0;
  in.shiftHeld = in.escHeld = in.escPressed = 0;
  in.ctrlPressed = 0;
  const bool active = DxWindowIsActive() != 0;
  if (!memory.deadZoneSet) {
    memory.deadZoneSet = true;
    DxPadSetAnalogOption(1, 0.15);
  }

  // Pad. One read of the pad's state serves the buttons' hat check, the axes and the hat: nothing
  // pumps the kit's messages between them, so further reads would give the same values.
  const bool padOn = active && in.padEnabled;
  in.padButtons = 0;
  bool xinput = false;
  if (padOn) {
    in.padButtons = DxPadGetButtons(1);
    DxPadGetStateRaw(1, &in.padState);
    xinput = DxPadGetStateXInput(1, &in.padXState) == 0;
    if (xinput) {
      // The triggers join the mask as ordinary buttons, so GetPressedPadButton can report them:
      // 0x4000 is pad code 311 and 0x8000 is 312.
      if (in.padXState.leftTrigger >= 10) in.padButtons |= 0x4000;
      if (in.padXState.rightTrigger >= 10) in.padButtons |= 0x8000;
    }
    if (in.padState.pov[0] == -1) in.povTrusted = 1;
  } else {
    // A fresh record keeps the direction tests below from using a hat reading taken before the pad
    // was switched off.
    in.padState = DxPadState();
  }
  // Released buttons leave the mask for good: with 0x30 swallowed and only 0x20 still down, 0x20
  // remains.
  in.padButtonsSwallowed &= in.padButtons;
  if (memory.swallowHeld) in.padButtonsSwallowed = in.padButtons;

  // Keys.
  std::memcpy(in.keysLast, in.keys, sizeof in.keys);
  std::memset(in.keys, 0, sizeof in.keys);
  DxKeyGetAll(in.keysRaw);
  if (active) std::memcpy(in.keys, in.keysRaw, sizeof in.keys);
  uint8_t deviceKeys[256];
  // Kept from before the enables and the injected keys are applied, because the replay controls
  // and the swallow below need the plain device state.
  std::memcpy(deviceKeys, in.keys, sizeof deviceKeys);

  if (padOn) {
    in.stickX = in.padState.x;
    in.stickY = in.padState.y;
    in.stickZ = in.padState.z;
    in.stickRx = in.padState.rx;
    in.stickRy = in.padState.ry;
    in.triggerLeft = xinput ? in.padXState.leftTrigger : -1;
    in.triggerRight = xinput ? in.padXState.rightTrigger : -1;
    ReadHat(in, in.padState.pov[0]);
  } else {
    in.stickX = in.stickY = in.stickZ = in.stickRx = in.stickRy = 0;
    in.triggerLeft = in.triggerRight = -1;
    in.povRaw = in.povLastStraight = in.pov4 = -1;
  }

  const InputAutoBlock& a = in.autoInput;
  // Injected keys bypass the enables. The result is reduced to 0 or 1 whatever nonzero value the
  // device gave.
  for (int i = 0; i < 256; ++i) in.keys[i] = ((in.keys[i] && in.keyEnabled[i]) || a.autoKeys[i]) ? 1 : 0;
  if (memory.swallowHeld) {
    for (int i = 0; i < 256; ++i)
      if (deviceKeys[i] && in.keyEnabled[i]) in.keysLast[i] = 1;
  }
  // Saved here because AutoInputClear wipes the injected keys at the end of this poll.
  in.autoEnterLast = a.autoKeys[kEnter];

  const int magnitude = Magnitude(in.stickX, in.stickY);
  const int angle = Angle(in.stickX, in.stickY);
  in.dir8 = in.dir4 = 0;

  if (!replayPlaying) {
    // Each direction covers 135 degrees, so neighbours overlap by 45 and give diagonals: an angle
    // of 3150 lies in both the up and the right range.
    const bool tilted = magnitude >= 50;
    const int hat = in.padState.pov[0];
    in.up = Direction(in, s, active, a.autoUp, kInputUp, tilted && angle >= 2025 && angle <= 3375, kUp, kNum8,
                      (hat >= 0 && hat <= 4500) || (hat >= 31500 && hat <= 36000));
    in.down = Direction(in, s, active, a.autoDown, kInputDown, tilted && angle >= 225 && angle <= 1575, kDown, kNum2,
                        hat >= 13500 && hat <= 22500);
    in.left = Direction(in, s, active, a.autoLeft, kInputLeft, tilted && angle >= 1125 && angle <= 2475, kLeft, kNum4,
                        hat >= 22500 && hat <= 31500);
    in.right = Direction(in, s, active, a.autoRight, kInputRight,
                         tilted && ((angle >= 0 && angle <= 675) || (angle >= 2925 && angle <= 3599)), kRight, kNum6,
                         hat >= 4500 && hat <= 13500);
    ReadMouse(in, s, active);

    const uint8_t* k = in.keys;
    const bool ctrl = active && (k[kLeftCtrl] || k[kRightCtrl]);
    const bool shot = active && (k[kSysRq] || k[kScrollLock] || k[kPause]);
    // Read from keysRaw, so the Windows keys are seen even while the window is inactive and
    // whatever the key enables say.
    const bool win = in.keysRaw[kLeftWin] || in.keysRaw[kRightWin];
    if (memory.swallowHeld) {
      memory.ctrl |= ctrl ? 1 : 0;
      memory.shot |= shot ? 1 : 0;
      memory.win |= win ? 1 : 0;
    }
    in.shiftHeld = (active && (k[kLeftShift] || k[kRightShift])) ? 1 : 0;
    in.ctrlPressed = (ctrl && !memory.ctrl) ? 1 : 0;
    in.shotKeyHeld = shot ? 1 : 0;
    in.shotKeyPressed = (shot && !memory.shot) ? 1 : 0;
    in.winKeyHeld = win ? 1 : 0;
    in.winKeyPressed = (win && !memory.win) ? 1 : 0;
    memory.ctrl = ctrl;
    memory.shot = shot;
    memory.win = win;

    ReadLiveButtons(in, s, active);
    std::memcpy(in.buttons, in.liveButtons, 4);
    // Must come before the recording, so that the log receives the buttons as the game sees them.
    SwallowHeldButtons(in);
    RecordReplayFrame(in.up, in.down, in.left, in.right, in.buttons[0], in.buttons[1], in.buttons[2], in.buttons[3]);
    // Shifted only after ReadMouse has run, which needs the window state of the two polls before
    // this one.
    memory.activeBefore[1] = memory.activeBefore[0];
    memory.activeBefore[0] = active;
  } else {
    ReadReplayControls(in, s, deviceKeys);
    bool f[8];
    // The flags come back in the order RecordReplayFrame takes them: four directions, then four
    // buttons.
    PlayReplayFrame(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
    in.up = f[0];
    in.down = f[1];
    in.left = f[2];
    in.right = f[3];
    for (int b = 0; b < 4; ++b) in.buttons[b] = f[4 + b];
  }

  // Common to live play and playback, so the same eight flags give the same presses, hold counts
  // and repeats in both.
  for (int b = 0; b < 4; ++b) {
    in.buttonsPressed[b] = (in.buttons[b] && !memory.buttons[b]) ? 1 : 0;
    memory.buttons[b] = in.buttons[b];
  }
  // Counted before DeriveDirections, which makes the repeats from these values. The first held
  // poll counts as 1.
  in.confirmHoldFrames = in.buttons[0] ? Saturated(in.confirmHoldFrames) : 0;
  in.cancelHoldFrames = in.buttons[1] ? Saturated(in.cancelHoldFrames) : 0;

  DeriveDirections(in, s);

  for (int n = 0; n < 11; ++n) {
    // F2 to F10 have consecutive scan codes, 0x3C to 0x44, while F11 and F12 lie apart at 0x57 and
    // 0x58.
    const int scan = n < 9 ? kF2 + n : (n == 9 ? kF11 : kF12);
    const bool held = active && in.keys[scan];
    if (memory.swallowHeld && held) memory.fKeys[n] = 1;
    in.fKeyHeld[n] = held ? 1 : 0;
    in.fKeyPressed[n] = (held && !memory.fKeys[n]) ? 1 : 0;
    if (n == InputFKeyIndex(10)) in.f10Released = (!held && memory.fKeys[n]) ? 1 : 0;
    memory.fKeys[n] = held ? 1 : 0;
  }
  // Cleared only now because the mouse, button and function key steps above all read it. It lasts
  // for one completed poll.
  memory.swallowHeld = false;
  AutoInputClear();
}

void InputSwallowNextPoll() { memory.swallowHeld = true; }

// Returns the lowest matching key as scan code + 100, while *last holds the bare scan code: for
// scan code 30 the result is 130 and 30 is stored. `last` may be null. A `wanted` code from 100 to
// 355 asks only whether that key is down, without regard to newOnly.
int GetPressedKeyCode(bool remember, bool newOnly, int* last, int wanted) {
  int scratch = 0;
  if (!last) last = &scratch;
  if (remember) *last = 0;
  if (wanted >= 100 && wanted <= 355) return inputState.keys[wanted - 100] ? wanted : 0;
  for (int scan = 2; scan <= 146; ++scan) {
    if (!inputState.keys[scan]) continue;
    // Keys that type or edit text never count as an answer.
    if (scan == kBackspace || scan == kEnter || scan == kLeftShift || scan == kRightShift || scan == kSpace ||
        scan == kCapsLock || scan == kKana)
      continue;
    if (!remember && !newOnly) return scan + 100;
    // A key that was already down is passed over and the scan goes on, so with 30 held and 31
    // newly pressed the result is 131.
    if (scan == *last || inputState.keysLast[scan]) continue;
    *last = remember ? scan : 0;
    return scan + 100;
  }
  *last = 0;
  return 0;
}

int GetPressedPadButton(bool remember, bool newOnly, int* last, int wanted) {
  int scratch = 0;
  if (!last) last = &scratch;
  // With neither flag set the remembered button is wiped, so a held button is reported on each
  // call. With `remember`, 303 is reported once and then gives 0 while it stays down; a call that
  // finds no button held resets *last.
  if (!remember && !newOnly) *last = 0;
  auto held = [](int code) { return (inputState.padButtons & (0x10 << (code - 301))) != 0; };
  const auto swallowed = [newOnly](int code) {
    return newOnly && (inputState.padButtonsSwallowed & (0x10 << (code - 301))) != 0;
  };
  // Codes 300 and 316 to 320 are accepted but count as not held, giving 0. Any `wanted` outside
  // 300..320 leads to the full scan below.
  if (wanted >= 300 && wanted <= 320) {
    if (wanted >= 301 && wanted <= 315 && held(wanted)) {
      // *last is left unchanged here, so a button that stays down remains remembered.
      if (*last == wanted || swallowed(wanted)) return 0;
      *last = remember ? wanted : 0;
      return wanted;
    }
    *last = 0;
    return 0;
  }
  for (int code = 301; code <= 315; ++code) {
    if (!held(code)) continue;
    // The pad has no memory of the last poll: the remembered button is what keeps a held one from
    // being reported again, and the buttons after it are not tried. A button held since a blocking
    // screen closed counts as remembered.
    if (code == *last || swallowed(code)) return 0;
    *last = remember ? code : 0;
    return code;
  }
  *last = 0;
  return 0;
}

// Each output may be null. The record is neither read nor written, so enables, injected input and
// swallowed presses have no effect here.
void InputReadLiveConfirm(bool* confirm, bool* leftClick, bool* functionKey) {
  const InputSettings s = Settings();
  uint8_t k[256] = {};
  DxKeyGetAll(k);
  const bool c = KeyOfCode(k, s.keyCodes[0]) || k[kEnter] || k[kSpace] || k[kNumEnter] ||
                 (DxPadGetButtons(1) & s.padMasks[0]) != 0;
  if (confirm) *confirm = c;
  if (leftClick) *leftClick = (DxMouseGetButtons() & 1) != 0;
  if (functionKey) *functionKey = k[kF11] || k[kF12];
}

bool InputReadLiveCancel() {
  const InputSettings s = Settings();
  uint8_t k[256] = {};
  DxKeyGetAll(k);
  return KeyOfCode(k, s.keyCodes[1]) || k[kNum0] || k[kInsert] || k[kEscape] || k[kBackspace] ||
         (DxPadGetButtons(1) & s.padMasks[1]) != 0;
}

// ---- key configuration ----

namespace {

// Expects a code from 301 to 320, which KeyConfigSet checks first; a smaller one would shift by a
// negative amount.
int PadCodeToMask(int code) {
  // 318 and 319 repeat the masks of 307 and 310.
  if (code == 318) return 0x400;
  if (code == 319) return 0x2000;
  if (code == 320) return 0x400000;
  return 0x10 << (code - 301);
}

// The comparison is exact, so a mask with several bits gives 0. Codes 318 and 319 read back as 307
// and 310, and 316, 317 and 320 read back as 0.
int PadCodeOfMask(int mask) {
  for (int code = 301; code <= 315; ++code)
    if (PadCodeToMask(code) == mask) return code;
  return 0;
}

}  // namespace

bool KeyConfigSet(int code, int button, bool keyboard, KeyConfig& config) {
  if (button < 0 || button > 2) return false;
  const bool valid = keyboard ? (code >= 100 && code <= 355) : (code >= 301 && code <= 320);
  if (!valid) {
    // The pad message names 301..314 while 301..320 are taken: both texts stay as they are.
    if (testPlay)
      EventErrorReport(MessageTranslate(keyboard ? "ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました"
                                                 : "ERROR:キー設定(パッド)で範囲外(301～314外)の値を与えました"),
                       "", "");
    return false;
  }
  int32_t* fields = keyboard ? config.keyCodes : config.padMasks;
  // Duplicates are looked for by stored value, so pad code 318 collides with a button set to 307.
  // The swap has to finish before fields[button] is overwritten: giving button 0 the code 145
  // turns {144, 145, 146} into {145, 144, 146}.
  const int32_t stored = keyboard ? code : PadCodeToMask(code);
  // A button that already holds the code takes the one this button held: the two swap.
  for (int other = 0; other < 3; ++other)
    if (other != button && fields[other] == stored) fields[other] = fields[button];
  fields[button] = stored;
  return true;
}

int KeyConfigGet(int button, bool keyboard, const KeyConfig& config) {
  if (button < 0 || button > 2) return 0;
  return keyboard ? config.keyCodes[button] : PadCodeOfMask(config.padMasks[button]);
}

std::string KeyConfigName(int button, bool keyboard, const KeyConfig& config) {
  if (button < 0 || button > 2) return "";
  if (keyboard) return KeyCodeName(config.keyCodes[button] - 100);
  const int code = PadCodeOfMask(config.padMasks[button]);
  // The number shown counts from 1: mask 0x10 is code 301 and therefore button 1.
  return code ? std::string(MessageTranslate("ボタン" + std::to_string(code - 300))) : std::string();
}

std::string KeyCodeName(int scan) {
  // Runs of consecutive scan codes are computed: 2 gives "1" and 10 gives "9". The zero key has
  // code 11 and is found in the table below.
  if (scan >= 2 && scan <= 10) return std::string(1, static_cast<char>('1' + scan - 2));
  if (scan >= 16 && scan <= 25) return std::string(1, "QWERTYUIOP"[scan - 16]);
  if (scan >= 30 && scan <= 38) return std::string(1, "ASDFGHJKL"[scan - 30]);
  if (scan >= 44 && scan <= 50) return std::string(1, "ZXCVBNM"[scan - 44]);
  if (scan >= 59 && scan <= 68) return "F" + std::to_string(scan - 58);
  static const struct {
    int scan;
    const char* name;
    bool translated;
  } kNames[] = {
      {1, "ESC", false},        {11, "0", false},          {12, "-", false},          {14, "BS", false},
      {15, "TAB", false},       {26, "[", false},          {27, "]", false},          {28, "Enter", false},
      {29, "左Ctrl", true},     {39, ";", true},           {42, "左Shift", true},     {43, "\\", false},
      {51, ",", true},          {52, ".", false},          {53, "/", false},          {54, "右Shift", true},
      {55, "Num *", false},     {56, "左Alt", true},       {57, "SPACE", false},      {58, "Caps", false},
      {69, "NumLock", false},   {70, "Scroll", false},     {71, "Num 7", false},      {72, "Num 8", false},
      {73, "Num 9", false},     {74, "Num -", false},      {75, "Num 4", false},      {76, "Num 5", false},
      {77, "Num 6", false},     {78, "Num +", false},      {79, "Num 1", false},      {80, "Num 2", false},
      {81, "Num 3", false},     {82, "Num 0", false},      {83, "Num .", false},      {87, "F11", false},
      {88, "F12", false},       {125, "\\", false},        {144, "^", false},         {145, "@", false},
      {146, ":", true},         {156, "Num Enter", false}, {157, "右Ctrl", true},     {181, "Num /", false},
      {184, "右Alt", true},     {197, "Pause", false},     {199, "HOME", false},      {200, "↑", true},
      {201, "PageUp", false},   {203, "←", true},          {205, "→", true},          {207, "END", false},
      {208, "↓", true},         {209, "PageDown", false},  {211, "DEL", false},
  };
  // Only entries marked as translated go through the message catalogue; the others are returned as
  // written.
  for (const auto& k : kNames)
    if (k.scan == scan) return k.translated ? std::string(MessageTranslate(k.name)) : std::string(k.name);
  return "???";
}
