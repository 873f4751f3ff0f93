/*
 * Turns SDL input into the values the Dx and Kit query functions return. InputHandleEvent gathers
 * mouse, touch, text and pad connection events in one shared InputState, while keys and pad
 * readings are polled from SDL when asked for. A script can stand in for the devices: after
 * KitTestInputStart or KitTestInputSetFrame the key, pad, touch, mouse position and mouse button
 * queries answer from the current frame until KitTestInputStop. The wheel count and the typed text
 * are sums that both sources feed. The test functions further down push SDL events or drive
 * virtual joysticks instead, so their input takes the same path as that of real devices.
 */
#include "platform/system/kit_input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/system/kit_system.h"
#include "platform/system/kit_system_internal.h"

namespace {

// Bounds both the list of open pads and the dead zone array, so a pad number is valid from 1 to
// this value.
constexpr int kMaxPads = 16;
constexpr double kDefaultDeadZone = 0.35;

// ---- SDL scancode -> PC scan code (set 1; E0-prefixed keys at 0x80 + code) ----

struct ScanPair {
  SDL_Scancode sdl;
  int code;
};

// Codes index the 256-byte array of DxKeyGetAll, so they must stay below 0x100. Right Ctrl, for
// one, is E0 1D and becomes 0x80 + 0x1D = 0x9D. Two SDL keys may share a code, as the two with
// 0x2B do; the game then sees the key held while either is down.
constexpr ScanPair kScanPairs[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    // Keys of Japanese and Brazilian keyboards.
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // katakana / hiragana
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // ro (backslash, underscore)
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // henkan (convert)
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // muhenkan (no convert)
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_LANG5, 0x94},  // zenkaku / hankaku where the system reports it apart from the grave key
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_MUTE, 0xA0}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE}, {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_KP_COMMA, 0xB3}, {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_SYSREQ, 0xB7}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_POWER, 0xDE}, {SDL_SCANCODE_SLEEP, 0xDF},
};

// Spreads the pairs into an array indexed by SDL scancode, so a lookup needs no search. It is
// built once, on the first call.
const std::array<int16_t, SDL_NUM_SCANCODES>& ScanTable() {
  static const std::array<int16_t, SDL_NUM_SCANCODES> table = [] {
    std::array<int16_t, SDL_NUM_SCANCODES> t{};
    // Keys without a pair must read as -1; a zero left here would pass the >= 0 test in
    // DxKeyGetAll and report code 0.
    t.fill(-1);
    for (const ScanPair& p : kScanPairs) t[p.sdl] = static_cast<int16_t>(p.code);
    return t;
  }();
  return table;
}

// ---- Pads ----

struct Pad {
  // SDL's instance ID, which stays with the device while it is connected; a device index shifts
  // when others come and go.
  SDL_JoystickID id = -1;
  SDL_GameController* controller = nullptr;  // a standard controller ...
  SDL_Joystick* joystick = nullptr;          // ... or a plain joystick (the controller's own otherwise)
};

struct Touch {
  SDL_FingerID finger = 0;
  float x = 0;  // 0..1 across the window
  float y = 0;
};

struct InputState {
  // Mouse, in window pixels, as the events report it.
  double mouseX = 0;
  double mouseY = 0;
  // Bits: 1 left, 2 right, 4 middle.
  int mouseButtons = 0;
  // Notches summed up until DxMouseGetWheel is called with a reset.
  int wheel = 0;
  bool cursorVisible = true;
  std::vector<Pad> pads;  // in connection order: pad 1 is the first
  // Kept by pad number, not by device: when a pad is removed, the pads behind it move up and take
  // the dead zone of their new number.
  double deadZone[kMaxPads];
  std::vector<Touch> touches;  // in order of touching down

  // Typed text.
  bool imeEnabled = false;
  std::string typed;
  std::string composition;
  // A byte offset into composition, not a count of characters.
  int compositionCursor = 0;

  // The scripted source.
  bool scripted = false;
  std::vector<KitInputFrame> script;
  size_t scriptIndex = 0;
  KitInputFrame current;
  // Kept apart from current, because a frame without setMouse leaves the position where an earlier
  // one put it.
  int scriptMouseX = 0;
  int scriptMouseY = 0;

  InputState() { std::fill(std::begin(deadZone), std::end(deadZone), kDefaultDeadZone); }
};

InputState& In() {
  static InputState state;
  return state;
}

// Pad numbers start at 1; any number without an open pad gives null. The pointer goes into the
// vector, so it must not be kept across an OpenPad or a removal.
const Pad* FindPad(int pad) {
  InputState& in = In();
  if (pad < 1 || pad > static_cast<int>(in.pads.size())) return nullptr;
  return &in.pads[static_cast<size_t>(pad) - 1];
}

double DeadZoneOf(int pad) { return (pad >= 1 && pad <= kMaxPads) ? In().deadZone[pad - 1] : kDefaultDeadZone; }

// A raw axis (-32768..32767) as -1000..1000, zero inside the dead zone and the rest stretched to the
// full range beyond it.
int ScaleAxis(int raw, double deadZone) {
  // The negative end reaches -32768, slightly beyond -1 after the division, hence the clamp. With
  // a dead zone of 0.35, raw 16384 gives v = 0.50002, then 0.15002 / 0.65 * 1000, which rounds to
  // 231.
  double v = std::clamp(raw / 32767.0, -1.0, 1.0);
  double mag = std::fabs(v);
  if (mag <= deadZone) return 0;
  // Needs a dead zone below 1, or the divisor would be zero; DxPadSetAnalogOption caps it at 0.99
  // for this.
  double out = (mag - deadZone) / (1.0 - deadZone) * 1000.0;
  return static_cast<int>(std::lround(v < 0 ? -out : out));
}

// Hundredths of a degree clockwise from up, with -1 for a centred hat and for any combination that
// is no direction.
int HatDegrees(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return -1;
  }
}

// Direction bits (0x1 down, 0x2 left, 0x4 right, 0x8 up) of a hat angle and a stick.
int DirectionBits(int hat, int x, int y) {
  int bits = 0;
  if (hat >= 0) {
    // Each direction holds over the open half circle around it, so a diagonal sets two bits and a
    // straight one sets one: 4500 gives up and right (0xC), 9000 gives right alone (0x4).
    if (hat > 9000 && hat < 27000) bits |= 0x1;
    if (hat > 18000 && hat < 36000) bits |= 0x2;
    if (hat > 0 && hat < 18000) bits |= 0x4;
    if (hat > 27000 || hat < 9000) bits |= 0x8;
  }
  // The stick's y grows downwards. Its bits are added to the hat's, so a hat and a stick pushed
  // opposite ways set both bits.
  if (y > 0) bits |= 0x1;
  if (x < 0) bits |= 0x2;
  if (x > 0) bits |= 0x4;
  if (y < 0) bits |= 0x8;
  return bits;
}

// Standard controller buttons in the order they are numbered for the game: A, B, X, Y, left and
// right shoulder, back, start, left and right stick. The guide button has no number: its bit would be
// 0x4000, which the game reads as the left trigger, so it appears only in the standard record.
constexpr SDL_GameControllerButton kControllerButtons[] = {
    SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
};

// Where each game-numbered button sits in the standard controller record (DxPadXInputState).
constexpr int kXInputSlotOfButton[] = {12, 13, 14, 15, 8, 9, 5, 4, 6, 7};
// Filled from a real controller only; a scripted frame has no source for it and leaves it at 0.
constexpr int kXInputGuideSlot = 10;

// Builds a hat from the four separate buttons. Opposite buttons cancel each other: up, down and
// left together leave left, 27000. Without this the combination would match no case in HatDegrees
// and read as centred.
int ControllerHat(SDL_GameController* c) {
  bool up = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP);
  bool down = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  bool left = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  bool right = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  Uint8 hat = SDL_HAT_CENTERED;
  if (up && !down) hat |= SDL_HAT_UP;
  if (down && !up) hat |= SDL_HAT_DOWN;
  if (left && !right) hat |= SDL_HAT_LEFT;
  if (right && !left) hat |= SDL_HAT_RIGHT;
  return HatDegrees(hat);
}

// Polls the pad's present state into a freshly reset record, so whatever the device lacks keeps
// its default. A pad without a controller must have a joystick, which OpenPad ensures before it
// stores one.
void ReadDevicePad(const Pad& p, double deadZone, DxPadState* out) {
  *out = DxPadState{};
  if (p.controller != nullptr) {
    SDL_GameController* c = p.controller;
    out->x = ScaleAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX), deadZone);
    out->y = ScaleAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY), deadZone);
    out->rx = ScaleAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX), deadZone);
    out->ry = ScaleAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY), deadZone);
    // Both triggers share the Z axis: the left one towards +, the right one towards -.
    int lt = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    int rt = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    // No dead zone, as a trigger rests at the end of its range. Pulled equally, the two cancel to
    // 0.
    out->z = ScaleAxis(lt - rt, 0.0);
    out->pov[0] = ControllerHat(c);
    for (size_t i = 0; i < std::size(kControllerButtons); ++i) {
      // A held button is stored as 128; the readers in this code test only for nonzero.
      if (SDL_GameControllerGetButton(c, kControllerButtons[i])) out->buttons[i] = 128;
    }
    return;
  }
  SDL_Joystick* j = p.joystick;
  // The record has room for eight axes, four hats and 32 buttons; whatever a device has beyond
  // that is ignored.
  int axes = std::min(SDL_JoystickNumAxes(j), 8);
  // Axis numbers go to the fields in this order, so axis 3 of a plain joystick is rx and axes 6
  // and 7 are the sliders.
  int* slots[8] = {&out->x, &out->y, &out->z, &out->rx, &out->ry, &out->rz, &out->slider[0], &out->slider[1]};
  for (int a = 0; a < axes; ++a) {
    // Sliders have no centre to rest in, so no dead zone.
    *slots[a] = ScaleAxis(SDL_JoystickGetAxis(j, a), a < 6 ? deadZone : 0.0);
  }
  int hats = std::min(SDL_JoystickNumHats(j), 4);
  for (int h = 0; h < hats; ++h) out->pov[h] = HatDegrees(SDL_JoystickGetHat(j, h));
  int buttons = std::min(SDL_JoystickNumButtons(j), 32);
  for (int b = 0; b < buttons; ++b) {
    if (SDL_JoystickGetButton(j, b)) out->buttons[b] = 128;
  }
}

// Fills the record from a scripted frame. Its axes are already in the -1000..1000 range, so they
// are only clamped and no dead zone applies.
void ScriptPad(const KitInputFrame& f, DxPadState* out) {
  *out = DxPadState{};
  int* slots[6] = {&out->x, &out->y, &out->z, &out->rx, &out->ry, &out->rz};
  for (int a = 0; a < 6; ++a) *slots[a] = std::clamp(f.padAxes[a], -1000, 1000);
  out->pov[0] = f.padHat;
  for (int b = 0; b < 28; ++b) {
    // The low four bits of padButtons are directions, so button 0 starts at 0x10: padButtons 0x30
    // presses buttons 0 and 1. The last of the 28 lands on bit 31, the top of the word.
    if (f.padButtons & (0x10 << b)) out->buttons[b] = 128;
  }
}

// Takes a device index, which holds only for the moment, and stores the pad under its instance ID.
// The same device can arrive twice, from the loop in InputOpen or from KitTestPadAttach and then
// again from its own added event, so one that is already open is skipped.
void OpenPad(int deviceIndex) {
  InputState& in = In();
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  for (const Pad& p : in.pads) {
    if (p.id == id) return;
  }
  // With the list full, a further device stays closed and is not picked up later when a place
  // becomes free.
  if (static_cast<int>(in.pads.size()) >= kMaxPads) return;
  Pad pad;
  if (SDL_IsGameController(deviceIndex)) {
    pad.controller = SDL_GameControllerOpen(deviceIndex);
    if (pad.controller != nullptr) pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
  }
  // Reached by plain joysticks, and by a controller that could not be opened as one; the pad then
  // works through its raw axes and buttons.
  if (pad.joystick == nullptr) pad.joystick = SDL_JoystickOpen(deviceIndex);
  if (pad.joystick == nullptr) return;
  pad.id = SDL_JoystickInstanceID(pad.joystick);
  in.pads.push_back(pad);
}

// A controller's joystick belongs to the controller, so just one of the two is closed. The entry
// itself stays in the list, and the caller has to remove it.
void ClosePad(const Pad& p) {
  if (p.controller != nullptr) {
    SDL_GameControllerClose(p.controller);
  } else if (p.joystick != nullptr) {
    SDL_JoystickClose(p.joystick);
  }
}

// Makes a frame the current one. Keys, buttons and axes are read from the copy for as long as it
// stays current, but wheel and text are added to the running sums here, so a frame must be entered
// once per step or they count twice.
void EnterFrame(const KitInputFrame& f) {
  InputState& in = In();
  in.current = f;
  if (f.setMouse) {
    in.scriptMouseX = f.mouseX;
    in.scriptMouseY = f.mouseY;
  }
  in.wheel += f.wheel;
  // Text is dropped while text input is off, just as in the SDL_TEXTINPUT case of
  // InputHandleEvent.
  if (in.imeEnabled) in.typed += f.text;
  if (f.closeWindow) KitTestRequestClose();
}

}  // namespace

// ---- The system part's share ----

namespace kit::internal {

// Brings input to its starting state and opens the pads that are already connected; later ones
// come through SDL_JOYDEVICEADDED.
void InputOpen() {
  InputState& in = In();
  // The window system starts with text input on; the game wants its keys plain until a field opens.
  SDL_StopTextInput();
  // Unlike the cursor's visibility, text input switched on before this call does not last and has
  // to be enabled again.
  in.imeEnabled = false;
  in.typed.clear();
  in.composition.clear();
  for (int i = 0; i < SDL_NumJoysticks(); ++i) OpenPad(i);
  // A visibility chosen before the window existed holds for it.
  SDL_ShowCursor(in.cursorVisible ? SDL_ENABLE : SDL_DISABLE);
  in.wheel = 0;
  in.mouseButtons = 0;
}

// Closes the pads before dropping the list, which holds the handles. Dead zones and cursor
// visibility return to their defaults, so settings do not carry over to the next InputOpen. A
// running script is left as it is.
void InputClose() {
  InputState& in = In();
  for (const Pad& p : in.pads) ClosePad(p);
  in.pads.clear();
  in.touches.clear();
  in.cursorVisible = true;
  in.mouseButtons = 0;
  in.wheel = 0;
  std::fill(std::begin(in.deadZone), std::end(in.deadZone), kDefaultDeadZone);
}

// Takes in one SDL event. Keys, pad buttons and axes have no case here because the queries poll
// them. Events are taken in while a script runs too, so the device state is current when the
// script stops.
void InputHandleEvent(const SDL_Event& e) {
  InputState& in = In();
  switch (e.type) {
    case SDL_MOUSEMOTION:
      in.mouseX = e.motion.x;
      in.mouseY = e.motion.y;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Other mouse buttons get 0, which makes both the set and the clear below do nothing.
      int bit = e.button.button == SDL_BUTTON_LEFT    ? 1
                : e.button.button == SDL_BUTTON_RIGHT ? 2
                : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                       : 0;
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        in.mouseButtons |= bit;
      } else {
        in.mouseButtons &= ~bit;
      }
      break;
    }
    case SDL_MOUSEWHEEL: {
      int y = e.wheel.y;
      // A flipped wheel reports its sign reversed; turning it back gives the same sign for the
      // same direction whatever the system's setting.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      in.wheel += y;
      break;
    }
    case SDL_JOYDEVICEADDED:
      // For an added device, which is a device index; for a removed one, below, it is the instance
      // ID. The two must not be mixed up.
      OpenPad(e.jdevice.which);
      break;
    case SDL_JOYDEVICEREMOVED:
      for (size_t i = 0; i < in.pads.size(); ++i) {
        if (in.pads[i].id == e.jdevice.which) {
          ClosePad(in.pads[i]);
          // Erasing keeps the order, so every pad behind this one drops by one number: with pad 1
          // gone, pad 2 becomes pad 1.
          in.pads.erase(in.pads.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION: {
      auto it = std::find_if(in.touches.begin(), in.touches.end(),
                             [&](const Touch& t) { return t.finger == e.tfinger.fingerId; });
      // A moving finger that is not in the list is added as if it had just come down, so a missed
      // down event does not lose the touch.
      if (it == in.touches.end()) {
        in.touches.push_back(Touch{e.tfinger.fingerId, e.tfinger.x, e.tfinger.y});
      } else {
        it->x = e.tfinger.x;
        it->y = e.tfinger.y;
      }
      break;
    }
    case SDL_TEXTINPUT:
      if (in.imeEnabled) in.typed += e.text.text;
      // Finished text replaces the composition, so the composition ends here even when the text
      // itself was not wanted.
      in.composition.clear();
      in.compositionCursor = 0;
      break;
    case SDL_TEXTEDITING: {
      in.composition = e.edit.text;
      // SDL gives the cursor in characters; the field wants bytes.
      int chars = std::max(0, static_cast<int>(e.edit.start));
      size_t i = 0;
      // Each round steps over one lead byte and then its continuation bytes (10xxxxxx). For a
      // one-byte letter followed by a three-byte kana and a cursor of 2, i goes to 1 and then to
      // 4. A cursor beyond the end stops at the length.
      while (i < in.composition.size() && chars > 0) {
        ++i;
        while (i < in.composition.size() && (static_cast<unsigned char>(in.composition[i]) & 0xC0) == 0x80) ++i;
        --chars;
      }
      in.compositionCursor = static_cast<int>(i);
      break;
    }
    case SDL_FINGERUP:
      in.touches.erase(std::remove_if(in.touches.begin(), in.touches.end(),
                                      [&](const Touch& t) { return t.finger == e.tfinger.fingerId; }),
                       in.touches.end());
      break;
    default:
      break;
  }
}

// Moves a script on by one frame per present. A frame from KitTestInputSetFrame leaves the script
// empty, so it is held here until something else replaces it.
void InputOnPresent() {
  InputState& in = In();
  if (in.scripted && !in.script.empty()) KitTestInputAdvance();
}

void InputOnFocusLost() {
  // A button released while another window had the focus never reports its release here.
  In().mouseButtons = 0;
}

}  // namespace kit::internal

// ---- Keyboard ----

int DxKeyGetAll(unsigned char* keys) {
  if (keys == nullptr) return -1;
  // The caller's array must have 256 bytes; each becomes 1 for a held key and 0 otherwise.
  std::memset(keys, 0, 256);
  InputState& in = In();
  if (in.scripted) {
    for (int code : in.current.keys) {
      if (code >= 0 && code < 256) keys[code] = 1;
    }
    return 0;
  }
  // Without a window there is no keyboard to read: all keys are up, and the call still succeeds.
  if (kit::internal::MainWindow() == nullptr) return 0;
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  const auto& table = ScanTable();
  count = std::min(count, static_cast<int>(table.size()));
  for (int i = 0; i < count; ++i) {
    // Only ever sets a key, never clears one, so of two SDL keys with the same code the released
    // one cannot hide the held one.
    if (state[i] && table[static_cast<size_t>(i)] >= 0) keys[table[static_cast<size_t>(i)]] = 1;
  }
  return 0;
}

// Gives -1 both for a number outside SDL's range and for a key without a PC code.
int KitScanCodeFromSdl(int sdlScancode) {
  if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return -1;
  return ScanTable()[static_cast<size_t>(sdlScancode)];
}

// ---- Mouse ----

int DxMouseGetPosition(int* x, int* y) {
  InputState& in = In();
  int gx = 0;
  int gy = 0;
  // Scripted positions are returned as they stand; only device positions go through
  // WindowToScreen.
  if (in.scripted) {
    gx = in.scriptMouseX;
    gy = in.scriptMouseY;
  } else {
    double wx = in.mouseX;
    double wy = in.mouseY;
    SDL_Window* window = kit::internal::MainWindow();
    if (window != nullptr && !kit::internal::Headless() && SDL_GetMouseFocus() != window) {
      // Off the window (over its caption, say) the desktop position tells where the cursor is.
      int dx = 0;
      int dy = 0;
      int ox = 0;
      int oy = 0;
      SDL_GetGlobalMouseState(&dx, &dy);
      SDL_GetWindowPosition(window, &ox, &oy);
      // Relative to the window's origin, so it may be negative or past the edge: a cursor at
      // desktop (500, 90) over a window at (400, 100) gives (100, -10).
      wx = dx - ox;
      wy = dy - oy;
    }
    kit::internal::WindowToScreen(wx, wy, &gx, &gy);
  }
  if (x != nullptr) *x = gx;
  if (y != nullptr) *y = gy;
  return 0;
}

int DxMouseSetPosition(int x, int y) {
  InputState& in = In();
  if (in.scripted) {
    in.scriptMouseX = x;
    in.scriptMouseY = y;
    return 0;
  }
  int wx = 0;
  int wy = 0;
  kit::internal::ScreenToWindow(x, y, &wx, &wy);
  // Stored at once, so a query need not wait for the motion event that the warp causes. In a
  // headless run there is no warp, and this is the whole effect.
  in.mouseX = wx;
  in.mouseY = wy;
  SDL_Window* window = kit::internal::MainWindow();
  if (window != nullptr && !kit::internal::Headless()) SDL_WarpMouseInWindow(window, wx, wy);
  return 0;
}

int DxMouseGetButtons() {
  InputState& in = In();
  // Keeps the three bits that real buttons can set, whatever else a frame carries.
  if (in.scripted) return in.current.mouseButtons & 7;
  return in.mouseButtons;
}

// Returns the notches since the last reset; with reset 0 the sum stays, and the next call includes
// it again.
int DxMouseGetWheel(int reset) {
  InputState& in = In();
  int w = in.wheel;
  if (reset != 0) in.wheel = 0;
  return w;
}

int DxMouseSetVisible(int visible) {
  InputState& in = In();
  // Remembered without a window as well; InputOpen then applies it.
  in.cursorVisible = visible != 0;
  if (kit::internal::MainWindow() != nullptr) SDL_ShowCursor(in.cursorVisible ? SDL_ENABLE : SDL_DISABLE);
  return 0;
}

int DxMouseIsVisible() { return In().cursorVisible ? 1 : 0; }

// ---- Pads ----

int KitPadGetCount() {
  InputState& in = In();
  if (in.scripted) return in.current.padPresent ? 1 : 0;
  return static_cast<int>(in.pads.size());
}

int DxPadGetButtons(int pad) {
  InputState& in = In();
  // The scripted word is returned unchanged. The frame's hat and axes are not turned into
  // direction bits here, so a script has to set those bits in padButtons itself.
  if (in.scripted) return (pad == 1 && in.current.padPresent) ? in.current.padButtons : 0;
  const Pad* p = FindPad(pad);
  if (p == nullptr) return 0;
  DxPadState state;
  ReadDevicePad(*p, DeadZoneOf(pad), &state);
  // Directions come from the first hat and the first stick. The dead zone has already zeroed small
  // movements, so any value left counts as a push.
  int bits = DirectionBits(state.pov[0], state.x, state.y);
  // Buttons start above the four direction bits, which leaves room for 28 in an int; buttons 28 to
  // 31 show only in DxPadGetStateRaw.
  for (int b = 0; b < 28; ++b) {
    if (state.buttons[b]) bits |= 0x10 << b;
  }
  return bits;
}

// The record is reset on failure too, so a caller that ignores the result sees a pad at rest, not
// old values.
int DxPadGetStateRaw(int pad, DxPadState* out) {
  if (out == nullptr) return -1;
  InputState& in = In();
  if (in.scripted) {
    if (pad != 1 || !in.current.padPresent) {
      *out = DxPadState{};
      return -1;
    }
    ScriptPad(in.current, out);
    return 0;
  }
  const Pad* p = FindPad(pad);
  if (p == nullptr) {
    *out = DxPadState{};
    return -1;
  }
  ReadDevicePad(*p, DeadZoneOf(pad), out);
  return 0;
}

int DxPadGetStateXInput(int pad, DxPadXInputState* out) {
  if (out == nullptr) return -1;
  *out = DxPadXInputState{};
  InputState& in = In();
  auto thumb = [](int v) { return static_cast<short>(std::clamp(v, -32768, 32767)); };
  if (in.scripted) {
    const KitInputFrame& f = in.current;
    if (pad != 1 || !f.padPresent) return -1;
    for (size_t b = 0; b < std::size(kXInputSlotOfButton); ++b) {
      // The game's button order and the record's differ: 0x10, the first button (A), goes to slot
      // 12.
      if (f.padButtons & (0x10 << b)) out->buttons[kXInputSlotOfButton[b]] = 1;
    }
    int hat = f.padHat;
    // Only the hat presses the four direction slots; the zeros keep the stick out of them.
    int dirs = DirectionBits(hat, 0, 0);
    out->buttons[0] = (dirs & 0x8) ? 1 : 0;
    out->buttons[1] = (dirs & 0x1) ? 1 : 0;
    out->buttons[2] = (dirs & 0x2) ? 1 : 0;
    out->buttons[3] = (dirs & 0x4) ? 1 : 0;
    out->leftTrigger = static_cast<unsigned char>(std::clamp(f.padTriggers[0], 0, 255));
    out->rightTrigger = static_cast<unsigned char>(std::clamp(f.padTriggers[1], 0, 255));
    // Scales 1000 to 32767, and -500 to -16383, as the division cuts towards zero. The y axes
    // change sign because the record counts up as positive. The right stick is axes 3 and 4, since
    // axis 2 is z.
    out->thumbLX = thumb(f.padAxes[0] * 32767 / 1000);
    out->thumbLY = thumb(-f.padAxes[1] * 32767 / 1000);
    out->thumbRX = thumb(f.padAxes[3] * 32767 / 1000);
    out->thumbRY = thumb(-f.padAxes[4] * 32767 / 1000);
    return 0;
  }
  const Pad* p = FindPad(pad);
  // A plain joystick has no standard layout, so it fails here with a zeroed record although
  // KitPadGetCount counts it.
  if (p == nullptr || p->controller == nullptr) return -1;
  SDL_GameController* c = p->controller;
  for (size_t b = 0; b < std::size(kControllerButtons); ++b) {
    if (SDL_GameControllerGetButton(c, kControllerButtons[b])) out->buttons[kXInputSlotOfButton[b]] = 1;
  }
  out->buttons[0] = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP);
  out->buttons[1] = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  out->buttons[2] = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  out->buttons[3] = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  out->buttons[kXInputGuideSlot] = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_GUIDE);
  // Maps 0..32767 to 0..255, rounding down: 16384 gives 127.
  auto trigger = [](int v) { return static_cast<unsigned char>(std::clamp(v * 255 / 32767, 0, 255)); };
  out->leftTrigger = trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  out->rightTrigger = trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  // The standard record counts up as positive; SDL counts down as positive.
  out->thumbLX = thumb(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
  // Subtracting from -1 flips the range onto itself: -32768 becomes 32767 and 32767 becomes
  // -32768. A plain negation would turn -32768 into 32768, which does not fit. The price is that
  // an exact 0 reads as -1. No dead zone is applied to these values.
  out->thumbLY = thumb(-1 - SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
  out->thumbRX = thumb(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
  out->thumbRY = thumb(-1 - SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
  return 0;
}

// The zone belongs to the number, so it can be set before a pad is connected. InputClose puts it
// back to the default.
int DxPadSetAnalogOption(int pad, double deadZone) {
  if (pad < 1 || pad > kMaxPads) return -1;
  // Every comparison with NaN is false, so the negated form catches it where deadZone < 0 would
  // let it through.
  if (!(deadZone >= 0)) deadZone = 0;  // also NaN
  // A full dead zone would leave nothing to stretch the rest over.
  In().deadZone[pad - 1] = std::min(deadZone, 0.99);
  return 0;
}

// ---- Touch ----

int DxTouchGetCount() {
  InputState& in = In();
  if (in.scripted) return static_cast<int>(in.current.touches.size());
  return static_cast<int>(in.touches.size());
}

// The index follows the order of touching down and drops when an earlier finger lifts; to follow
// one finger across calls, compare the id.
int DxTouchGetPoint(int index, int* x, int* y, int* id) {
  InputState& in = In();
  if (in.scripted) {
    const auto& t = in.current.touches;
    if (index < 0 || index >= static_cast<int>(t.size())) return -1;
    if (x != nullptr) *x = t[static_cast<size_t>(index)].x;
    if (y != nullptr) *y = t[static_cast<size_t>(index)].y;
    if (id != nullptr) *id = t[static_cast<size_t>(index)].id;
    return 0;
  }
  if (index < 0 || index >= static_cast<int>(in.touches.size())) return -1;
  const Touch& t = in.touches[static_cast<size_t>(index)];
  int cw = 0;
  int ch = 0;
  KitWindowGetClientSize(&cw, &ch);
  int gx = 0;
  int gy = 0;
  // The nearest window pixel first: the fraction SDL gives is a float and would floor one short.
  kit::internal::WindowToScreen(std::round(static_cast<double>(t.x) * cw), std::round(static_cast<double>(t.y) * ch),
                                &gx, &gy);
  if (x != nullptr) *x = gx;
  if (y != nullptr) *y = gy;
  // SDL's finger ID has 64 bits; keeping the low 31 makes it a non-negative int.
  if (id != nullptr) *id = static_cast<int>(t.finger & 0x7FFFFFFF);
  return 0;
}

// ---- Typed text ----

int DxImeSetEnabled(int on) {
  InputState& in = In();
  in.imeEnabled = on != 0;
  if (kit::internal::MainWindow() != nullptr) {
    if (in.imeEnabled) {
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
    }
  }
  // Drops what is left over, so the next text field does not start with text meant for the last
  // one.
  if (!in.imeEnabled) {
    in.typed.clear();
    in.composition.clear();
    in.compositionCursor = 0;
  }
  return 0;
}

int KitImeIsEnabled() { return In().imeEnabled ? 1 : 0; }

// The swap leaves the stored text empty, so each piece of typed text is handed out once.
std::string KitTextInputTake() {
  std::string out;
  out.swap(In().typed);
  return out;
}

// Returns a copy and consumes nothing; the composition stays until SDL changes it or text input is
// switched off.
std::string KitTextInputGetComposition(int* cursorByte) {
  InputState& in = In();
  if (cursorByte != nullptr) *cursorByte = in.compositionCursor;
  return in.composition;
}

// ---- Scripted input ----

void KitTestInputStart(const std::vector<KitInputFrame>& frames) {
  InputState& in = In();
  in.scripted = true;
  in.script = frames;
  in.scriptIndex = 0;
  // The first frame is in force at once, before any present. An empty script still shuts the
  // devices out, with everything released.
  EnterFrame(frames.empty() ? KitInputFrame{} : frames[0]);
}

void KitTestInputSetFrame(const KitInputFrame& frame) {
  InputState& in = In();
  in.scripted = true;
  // With the script empty, InputOnPresent does not move on, so the frame holds until it is
  // replaced. A direct KitTestInputAdvance releases it.
  in.script.clear();
  in.scriptIndex = 0;
  EnterFrame(frame);
}

void KitTestInputAdvance() {
  InputState& in = In();
  if (!in.scripted) return;
  // Adding 1 on the left keeps this right for an empty script, where size() - 1 would wrap round.
  // Three frames run through indices 0, 1 and 2; the next step releases everything and parks the
  // index at 3.
  if (in.scriptIndex + 1 < in.script.size()) {
    ++in.scriptIndex;
    EnterFrame(in.script[in.scriptIndex]);
  } else {
    // Past the end: everything released; the script keeps the devices out until it is stopped.
    in.scriptIndex = in.script.size();
    EnterFrame(KitInputFrame{});
  }
}

// Counts the frames after the current one: with three frames, 2 at the first and 0 at the last.
// The early return also keeps the unsigned subtraction below from wrapping.
int KitTestInputFramesLeft() {
  InputState& in = In();
  if (!in.scripted || in.scriptIndex + 1 >= in.script.size()) return 0;
  return static_cast<int>(in.script.size() - in.scriptIndex - 1);
}

// Hands the queries back to the devices. Wheel notches and text that the script added stay until
// they are read.
void KitTestInputStop() {
  InputState& in = In();
  in.scripted = false;
  in.script.clear();
  in.scriptIndex = 0;
  in.current = KitInputFrame{};
}

// ---- Device events for tests ----

namespace {

// Marks the event as the main window's (0 when there is none) and queues a copy. Nothing changes
// in InputState until the queue is read and the event reaches InputHandleEvent.
void PushEvent(SDL_Event& e) {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  SDL_Window* window = kit::internal::MainWindow();
  Uint32 id = window != nullptr ? SDL_GetWindowID(window) : 0;
  switch (e.type) {
    case SDL_MOUSEMOTION: e.motion.windowID = id; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: e.button.windowID = id; break;
    case SDL_MOUSEWHEEL: e.wheel.windowID = id; break;
    default: break;
  }
  SDL_PushEvent(&e);
}

}  // namespace

void KitTestMouseMoveInWindow(int windowX, int windowY) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = windowX;
  e.motion.y = windowY;
  PushEvent(e);
}

void KitTestMouseButtonInWindow(int button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  // Takes the same values as the bits of DxMouseGetButtons: 2 right, 4 middle, and anything else
  // means left.
  e.button.button = button == 2 ? SDL_BUTTON_RIGHT : button == 4 ? SDL_BUTTON_MIDDLE : SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  PushEvent(e);
}

void KitTestMouseWheelInWindow(int notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  PushEvent(e);
}

void KitTestTouchInWindow(int id, int windowX, int windowY, bool down) {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  InputState& in = In();
  // Looks at the touches already handled, so two calls in a row before the queue is read both send
  // a finger down. InputHandleEvent treats down and motion alike, so the second still just moves
  // the finger.
  bool known = std::any_of(in.touches.begin(), in.touches.end(), [&](const Touch& t) { return t.finger == id; });
  int cw = 0;
  int ch = 0;
  KitWindowGetClientSize(&cw, &ch);
  SDL_Event e{};
  e.type = !down ? SDL_FINGERUP : known ? SDL_FINGERMOTION : SDL_FINGERDOWN;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = id;
  // SDL reports touches as a fraction of the window; DxTouchGetPoint multiplies back and rounds.
  // Pixel 320 of 640 becomes 0.5 and then 320 again. A window without size gives 0.
  e.tfinger.x = cw > 0 ? static_cast<float>(windowX) / static_cast<float>(cw) : 0.0f;
  e.tfinger.y = ch > 0 ? static_cast<float>(windowY) / static_cast<float>(ch) : 0.0f;
  e.tfinger.pressure = down ? 1.0f : 0.0f;
  SDL_PushEvent(&e);
}

void KitTestTypeText(const char* utf8) {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0 || utf8 == nullptr) return;
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The event has a small fixed buffer and longer text is cut off, so send long text in several
  // calls. It is kept only while text input is enabled.
  SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
  SDL_PushEvent(&e);
}

void KitTestComposeText(const char* utf8, int cursorCharacter) {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0 || utf8 == nullptr) return;
  SDL_Event e{};
  e.type = SDL_TEXTEDITING;
  SDL_strlcpy(e.edit.text, utf8, sizeof(e.edit.text));
  // Counted in characters, as SDL does; InputHandleEvent turns it into bytes.
  e.edit.start = cursorCharacter;
  e.edit.length = 0;
  SDL_PushEvent(&e);
}

// ---- Virtual pads for tests ----

namespace {

// SDL finds only joysticks that are open, which is why KitTestPadAttach opens the pad itself. An
// unknown ID gives null, and the setters below then do nothing.
SDL_Joystick* VirtualPad(int padId) {
  if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return nullptr;
  return SDL_JoystickFromInstanceID(padId);
}

}  // namespace

// Returns the instance ID that the other pad test functions take, or -1 on failure. Vendor and
// product are used for the plain joystick only.
int KitTestPadAttach(bool standardController, int vendor, int product) {
  if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return -1;
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  if (standardController) {
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    // One bit for each button: the D-pad's right is number 14, so there are 15 buttons and the
    // mask is 0x7FFF. The six axes give 0x3F in the same way.
    desc.button_mask = (1u << desc.nbuttons) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "Test controller";
  } else {
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = 8;
    desc.nbuttons = 16;
    desc.nhats = 2;
    desc.vendor_id = static_cast<Uint16>(vendor);
    desc.product_id = static_cast<Uint16>(product);
    desc.name = "Test joystick";
  }
  int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) return -1;
  // Opened here so that the pad is usable without waiting for its added event; when that event
  // comes, OpenPad finds the ID in the list and returns.
  OpenPad(index);
  return SDL_JoystickGetDeviceInstanceID(index);
}

void KitTestPadSetAxis(int padId, int axis, int value) {
  SDL_Joystick* j = VirtualPad(padId);
  // SDL applies values set on a virtual pad at its next joystick update, so a query made before
  // that still shows the old ones.
  if (j != nullptr) SDL_JoystickSetVirtualAxis(j, axis, static_cast<Sint16>(std::clamp(value, -32768, 32767)));
}

void KitTestPadSetButton(int padId, int button, bool down) {
  SDL_Joystick* j = VirtualPad(padId);
  if (j != nullptr) SDL_JoystickSetVirtualButton(j, button, down ? SDL_PRESSED : SDL_RELEASED);
}

void KitTestPadSetHat(int padId, int hat, int degrees) {
  SDL_Joystick* j = VirtualPad(padId);
  if (j == nullptr) return;
  Uint8 value = SDL_HAT_CENTERED;
  // The reverse of HatDegrees; any other angle, -1 included, centres the hat.
  switch (degrees) {
    case 0: value = SDL_HAT_UP; break;
    case 4500: value = SDL_HAT_RIGHTUP; break;
    case 9000: value = SDL_HAT_RIGHT; break;
    case 13500: value = SDL_HAT_RIGHTDOWN; break;
    case 18000: value = SDL_HAT_DOWN; break;
    case 22500: value = SDL_HAT_LEFTDOWN; break;
    case 27000: value = SDL_HAT_LEFT; break;
    case 31500: value = SDL_HAT_LEFTUP; break;
    default: break;
  }
  SDL_JoystickSetVirtualHat(j, hat, value);
}

void KitTestPadDetach(int padId) {
  if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    // The second test keeps a real device from being detached by its ID. The pad leaves the list
    // later, when the removed event is handled.
    if (SDL_JoystickGetDeviceInstanceID(i) == padId && SDL_JoystickIsVirtual(i)) {
      SDL_JoystickDetachVirtual(i);
      return;
    }
  }
}
