#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The input part of the kit: keyboard, mouse, pads and touch, read as the window system reports them
// through the message pump (DxProcessMessages), and a scripted source that replaces every device for
// tests.
//
// Key codes are PC keyboard scan codes (set 1, with the E0-prefixed keys at 0x80 + code): Escape 0x01,
// Enter 0x1C, Space 0x39, Up 0xC8, ...; the same numbers as the kit's key codes. Pads are numbered
// from 1. Mouse and touch positions are in game-screen pixels (back-screen pixels): the window's scale
// and letterbox are taken out.

// ---- Keyboard ----

// Fills 256 bytes, one per scan code: 1 while the key is down, else 0. Returns 0.
int DxKeyGetAll(unsigned char* keys);
// The scan code of an SDL scancode (a USB usage number), or -1 for a key without one.
int KitScanCodeFromSdl(int sdlScancode);

// ---- Mouse ----

// The cursor position in game-screen pixels; it may lie outside the screen (negative above or left of
// it). Returns 0.
int DxMouseGetPosition(int* x, int* y);
// Moves the cursor to a position in game-screen pixels. Returns 0.
int DxMouseSetPosition(int x, int y);
// Bits of the buttons held now: 1 left, 2 right, 4 middle.
int DxMouseGetButtons();
// Wheel rotation (notches, away from the user positive) accumulated since the last reset; reset != 0
// reads and clears it.
int DxMouseGetWheel(int reset);
// Shows (1) or hides (0) the cursor over the window. Returns 0.
int DxMouseSetVisible(int visible);
int DxMouseIsVisible();

// ---- Pads ----

// The full state of a pad. Axes -1000..1000 (0 inside the dead zone), hats in hundredths of a degree
// clockwise from up, -1 centred; buttons 0 or 128 (pressed).
struct DxPadState {
  int x = 0, y = 0, z = 0;
  int rx = 0, ry = 0, rz = 0;
  int slider[2] = {0, 0};
  int pov[4] = {-1, -1, -1, -1};
  unsigned char buttons[32] = {};
};

// The state of a standard (XInput-style) controller. Buttons: 0 pad up, 1 pad down, 2 pad left,
// 3 pad right, 4 start, 5 back, 6 left stick, 7 right stick, 8 left shoulder, 9 right shoulder,
// 10 guide, 12 A, 13 B, 14 X, 15 Y; each 0 or 1. Triggers 0..255, thumbs -32768..32767 (up positive).
struct DxPadXInputState {
  unsigned char buttons[16] = {};
  unsigned char leftTrigger = 0;
  unsigned char rightTrigger = 0;
  short thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;
};

// Number of pads connected.
int KitPadGetCount();
// Button bits of a pad: 0x1 down, 0x2 left, 0x4 right, 0x8 up (from the stick, the hat or the d-pad),
// then button n (from 1) at 0x10 << (n - 1). A standard controller's buttons are numbered A, B, X, Y,
// left shoulder, right shoulder, back, start, left stick, right stick; the guide button has no bit
// (0x4000 and 0x8000 belong to the triggers in the game's reading). 0 for a missing pad.
int DxPadGetButtons(int pad);
// Reads a pad's full state. Returns 0, or -1 for a missing pad (out is then cleared, hats -1).
int DxPadGetStateRaw(int pad, DxPadState* out);
// Reads a standard controller's state. Returns 0, or -1 when the pad is missing or is not a standard
// controller (out is then cleared).
int DxPadGetStateXInput(int pad, DxPadXInputState* out);
// The dead zone of a pad's sticks, 0..1 of the full deflection (default 0.35). Returns 0, -1 for a
// pad number below 1.
int DxPadSetAnalogOption(int pad, double deadZone);

// ---- Touch ----

// Number of touch points down now (0 where there is no touch screen).
int DxTouchGetCount();
// Position (game-screen pixels) and id of touch point `index`. Returns 0, or -1 when there is no
// such point (the outputs are then left as they were).
int DxTouchGetPoint(int index, int* x, int* y, int* id);

// ---- Typed text ----

// Text input through the system's input method: on (1) while a text-entry field is open, so that
// typed characters and compositions arrive; off (0, the state after start-up) while the keys only steer
// the game. Returns 0.
int DxImeSetEnabled(int on);
int KitImeIsEnabled();
// The text typed (and committed by the input method) since the last call, UTF-8; then empties it.
std::string KitTextInputTake();
// The composition the input method is building now (empty when none), UTF-8, and the cursor in it
// as a byte offset.
std::string KitTextInputGetComposition(int* cursorByte);

// ---- Scripted input for tests ----

struct KitTouchPoint {
  int x = 0;
  int y = 0;
  int id = 0;
};

// One frame of scripted input. While a script runs it is all the devices report.
struct KitInputFrame {
  std::vector<int> keys;  // scan codes held
  bool setMouse = false;  // move the mouse to (mouseX, mouseY), game-screen pixels
  int mouseX = 0;
  int mouseY = 0;
  int mouseButtons = 0;   // 1 left, 2 right, 4 middle
  int wheel = 0;          // added to the wheel when the frame starts
  bool padPresent = false;  // pad 1 is connected (a standard controller)
  int padButtons = 0;       // as DxPadGetButtons reports them
  int padAxes[6] = {0, 0, 0, 0, 0, 0};  // X, Y, Z, Rx, Ry, Rz, -1000..1000
  int padHat = -1;                      // hundredths of a degree, -1 centred
  int padTriggers[2] = {0, 0};          // left, right, 0..255
  std::vector<KitTouchPoint> touches;
  std::string text;          // typed when the frame starts (kept only while text input is on)
  bool closeWindow = false;  // the window is asked to close when the frame starts
};

// Starts a script: frames[0] is current at once, and each DxScreenPresent moves to the next frame.
// After the last frame every key and button reads released (the mouse stays where it was).
void KitTestInputStart(const std::vector<KitInputFrame>& frames);
// Starts a script of one frame that stays current until the next call.
void KitTestInputSetFrame(const KitInputFrame& frame);
// Moves to the next frame now.
void KitTestInputAdvance();
// Frames after the current one.
int KitTestInputFramesLeft();
// Ends the script: the real devices count again.
void KitTestInputStop();

// Real device events for tests, put in the window system's queue as a user's would arrive (handled
// at the next message pump). Positions in window pixels; button bits as DxMouseGetButtons.
void KitTestMouseMoveInWindow(int windowX, int windowY);
void KitTestMouseButtonInWindow(int button, bool down);
void KitTestMouseWheelInWindow(int notches);
// A touch point going down, moving (same id) or up, at a position in window pixels.
void KitTestTouchInWindow(int id, int windowX, int windowY, bool down);
// Typed text and an input-method composition as the window system delivers them.
void KitTestTypeText(const char* utf8);
void KitTestComposeText(const char* utf8, int cursorCharacter);

// A virtual pad for tests, driven through the same device path as a real one. A standard controller
// has SDL's controller layout: axes 0 left x, 1 left y (down positive), 2 right x, 3 right y,
// 4 left trigger, 5 right trigger (0..32767); buttons 0 A, 1 B, 2 X, 3 Y, 4 back, 5 guide, 6 start,
// 7 left stick, 8 right stick, 9 left shoulder, 10 right shoulder, 11 d-pad up, 12 down, 13 left,
// 14 right. A plain joystick has 8 axes, 16 buttons and 2 hats. Axis values -32768..32767, hats in
// hundredths of a degree (-1 centred). Attach returns a pad id for the other calls, -1 on failure;
// values take effect at the next message pump. A plain joystick may carry a USB vendor and product
// id: SDL then knows it by the GUID ff000000VVVV0000PPPP000000007600 (ids little-endian), which a
// mapping in SDL_GAMECONTROLLERCONFIG can name to make it a standard controller.
int KitTestPadAttach(bool standardController, int vendor = 0, int product = 0);
void KitTestPadSetAxis(int padId, int axis, int value);
void KitTestPadSetButton(int padId, int button, bool down);
void KitTestPadSetHat(int padId, int hat, int degrees);
void KitTestPadDetach(int padId);
