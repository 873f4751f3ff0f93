/*
 * Feeds the input layer from two ends and reads it back through the same getters. Scripted frames
 * set keys, mouse, pad, touches and text as whole states, and presenting a frame moves a script on
 * by one. Synthetic window, pad, touch and text events are queued instead, so those tests call
 * DxProcessMessages before they look at the result. The scan code tests need no running kit; the
 * others use a fixture that starts a 320 x 240 one and ends it again, so positions and counts
 * begin from a known state.
 */
#include "platform/system/kit_input.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/system/kit_system.h"

namespace {

class KitInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KitScreenSetMode(320, 240, 32, 60), 0);
    ASSERT_EQ(KitSystemInit(), 0);
  }
  // The script is stopped first, so a script or held frame that a test left behind does not feed
  // the next test in the same process.
  void TearDown() override {
    KitTestInputStop();
    DxSystemEnd();
  }
};

// USB usage numbers, which are SDL's scancodes.
enum Usb {
  // Letters count up from A = 4, so X, the 24th letter, is 4 + 23 = 27.
  kUsbA = 4, kUsbC = 6, kUsbX = 27, kUsbZ = 29, kUsb1 = 30, kUsbReturn = 40, kUsbEscape = 41,
  kUsbBackspace = 42, kUsbSpace = 44, kUsbF2 = 59, kUsbF10 = 67, kUsbF11 = 68, kUsbF12 = 69,
  kUsbPrintScreen = 70, kUsbScrollLock = 71, kUsbPause = 72, kUsbInsert = 73, kUsbRight = 79,
  kUsbLeft = 80, kUsbDown = 81, kUsbUp = 82, kUsbKpEnter = 88, kUsbKp2 = 90, kUsbKp4 = 92,
  kUsbKp6 = 94, kUsbKp8 = 96, kUsbKp0 = 98, kUsbLCtrl = 224, kUsbLShift = 225, kUsbLGui = 227,
  kUsbRCtrl = 228, kUsbRShift = 229, kUsbRGui = 231,
};

TEST(KitScanCodes, TheKeysTheGameReadsHaveTheirCodes) {
  // Several pairs differ only by 0x80: keypad 8 is 0x48 and the up arrow 0xC8, Return 0x1C and
  // keypad Enter 0x9C, left control 0x1D and right control 0x9D. A table that mixes them up would
  // make two different keys read as one.
  const struct {
    int usb;
    int code;
  } cases[] = {
      {kUsbEscape, 0x01}, {kUsbBackspace, 0x0E}, {kUsbReturn, 0x1C}, {kUsbLCtrl, 0x1D}, {kUsbLShift, 0x2A},
      {kUsbRShift, 0x36}, {kUsbSpace, 0x39},      {kUsbF2, 0x3C},     {kUsbF10, 0x44},   {kUsbScrollLock, 0x46},
      {kUsbKp8, 0x48},    {kUsbKp4, 0x4B},        {kUsbKp6, 0x4D},    {kUsbKp2, 0x50},   {kUsbKp0, 0x52},
      {kUsbF11, 0x57},    {kUsbF12, 0x58},        {kUsbKpEnter, 0x9C}, {kUsbRCtrl, 0x9D}, {kUsbPrintScreen, 0xB7},
      {kUsbPause, 0xC5},  {kUsbUp, 0xC8},         {kUsbLeft, 0xCB},   {kUsbRight, 0xCD}, {kUsbDown, 0xD0},
      {kUsbInsert, 0xD2}, {kUsbLGui, 0xDB},       {kUsbRGui, 0xDC},   {kUsbZ, 0x2C},     {kUsbX, 0x2D},
      {kUsbC, 0x2E},      {kUsbA, 0x1E},          {kUsb1, 0x02},
  };
  for (const auto& c : cases) EXPECT_EQ(KitScanCodeFromSdl(c.usb), c.code) << "usb " << c.usb;
  // A negative number, one far past the table and 0, which names no key, give -1, so the result
  // must be checked before it is used as an index.
  EXPECT_EQ(KitScanCodeFromSdl(-1), -1);
  EXPECT_EQ(KitScanCodeFromSdl(100000), -1);
  EXPECT_EQ(KitScanCodeFromSdl(0), -1);
}

TEST(KitScanCodes, EveryNamedKeyOfAPcKeyboardIsReachable) {
  // The keys the key names cover, less those only Japanese NEC keyboards have (0x90 to 0x92).
  std::set<int> reached;
  // Sweeps SDL's scancode range of 512 numbers. A code has to stay under 256 because DxKeyGetAll
  // reports into an array of 256 entries.
  for (int usb = 0; usb < 512; ++usb) {
    int code = KitScanCodeFromSdl(usb);
    if (code >= 0) {
      EXPECT_LT(code, 256);
      reached.insert(code);
    }
  }
  std::vector<int> named;
  // 1 to 83 is an unbroken run (0x01 to 0x53). Past it the codes have gaps, so the rest are listed
  // one by one, such as 87 and 88 for F11 and F12.
  for (int c = 1; c <= 83; ++c) named.push_back(c);
  for (int c : {87, 88, 125, 156, 157, 181, 184, 197, 199, 200, 201, 203, 205, 207, 208, 209, 211}) {
    named.push_back(c);
  }
  for (int c : named) EXPECT_TRUE(reached.count(c)) << "scan code " << c;
}

TEST_F(KitInput, ScriptedKeysMouseAndPadPerFrame) {
  std::vector<KitInputFrame> script(3);
  // Two usable codes, then one above and one below the range of the key array.
  script[0].keys = {0x1C, 0xC8, 999, -4};
  script[0].setMouse = true;
  script[0].mouseX = 100;
  script[0].mouseY = -5;
  script[0].mouseButtons = 1 | 4;
  // Left unread during this frame, so that it adds up with the next frame's -1 to 2 - 1 = 1.
  script[0].wheel = 2;
  script[1].wheel = -1;
  script[1].padPresent = true;
  // Button n is the bit 0x10 << (n - 1): 0x10 is button 1 and 0x4000, which is 0x10 << 10, is
  // button 11. That is why entries 0 and 10 of the raw record read 128 below.
  script[1].padButtons = 0x10 | 0x4000;
  script[1].padAxes[0] = 700;
  script[1].padAxes[1] = -700;
  // Hats are in hundredths of a degree clockwise from up, so 9000 points right; -1 is a centred
  // hat.
  script[1].padHat = 9000;
  script[1].padTriggers[1] = 200;
  script[1].touches = {KitTouchPoint{10, 20, 7}};
  // The first frame is current as soon as the script starts, so two of the three are left.
  KitTestInputStart(script);
  EXPECT_EQ(KitTestInputFramesLeft(), 2);

  unsigned char keys[256];
  DxKeyGetAll(keys);
  EXPECT_EQ(keys[0x1C], 1);
  EXPECT_EQ(keys[0xC8], 1);
  // A held key reads exactly 1, so the sum of the array is the number of keys down.
  int down = 0;
  for (unsigned char k : keys) down += k;
  EXPECT_EQ(down, 2) << "codes outside 0..255 are dropped";
  int x = 0;
  int y = 0;
  DxMouseGetPosition(&x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, -5);
  EXPECT_EQ(DxMouseGetButtons(), 5);
  EXPECT_EQ(KitPadGetCount(), 0);
  EXPECT_EQ(DxTouchGetCount(), 0);

  DxScreenPresent();  // the next frame
  DxKeyGetAll(keys);
  EXPECT_EQ(keys[0x1C], 0);
  DxMouseGetPosition(&x, &y);
  EXPECT_EQ(x, 100) << "the mouse stays where the script left it";
  EXPECT_EQ(DxMouseGetWheel(1), 1) << "2 then -1, accumulated between polls";
  EXPECT_EQ(DxMouseGetWheel(1), 0);
  EXPECT_EQ(DxPadGetButtons(1), 0x10 | 0x4000);
  EXPECT_EQ(DxPadGetButtons(2), 0);
  DxPadState raw;
  ASSERT_EQ(DxPadGetStateRaw(1, &raw), 0);
  EXPECT_EQ(raw.x, 700);
  EXPECT_EQ(raw.y, -700);
  EXPECT_EQ(raw.pov[0], 9000);
  EXPECT_EQ(raw.pov[1], -1);
  EXPECT_EQ(raw.buttons[0], 128);
  EXPECT_EQ(raw.buttons[10], 128);
  EXPECT_EQ(raw.buttons[1], 0);
  DxPadXInputState xs;
  ASSERT_EQ(DxPadGetStateXInput(1, &xs), 0);
  EXPECT_EQ(xs.rightTrigger, 200);
  EXPECT_EQ(xs.leftTrigger, 0);
  EXPECT_EQ(xs.buttons[12], 1) << "button 1 is A";
  EXPECT_EQ(xs.buttons[3], 1) << "the hat at 90 degrees is d-pad right";
  EXPECT_GT(xs.thumbLY, 0) << "up is positive in the standard record";
  ASSERT_EQ(DxTouchGetCount(), 1);
  int tx = -1;
  int ty = -1;
  int id = -1;
  EXPECT_EQ(DxTouchGetPoint(0, &tx, &ty, &id), 0);
  EXPECT_EQ(tx, 10);
  EXPECT_EQ(ty, 20);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(DxTouchGetPoint(1, &tx, &ty, &id), -1);

  // The first present reaches the empty third frame, the second runs off the end of the script.
  DxScreenPresent();
  DxScreenPresent();  // past the end: released
  EXPECT_EQ(KitTestInputFramesLeft(), 0);
  EXPECT_EQ(DxMouseGetButtons(), 0);
  // The read fails, yet the record is still reset to a released pad, so a caller that ignores the
  // result sees a centred hat rather than the old 9000.
  EXPECT_EQ(DxPadGetStateRaw(1, &raw), -1);
  EXPECT_EQ(raw.pov[0], -1);
}

TEST_F(KitInput, SetFrameStaysUntilChanged) {
  KitInputFrame f;
  f.keys = {0x39};
  KitTestInputSetFrame(f);
  // Presents would move a script on; a frame set this way outlasts them, and only the explicit
  // advance below lets its key go.
  DxScreenPresent();
  DxScreenPresent();
  unsigned char keys[256];
  DxKeyGetAll(keys);
  EXPECT_EQ(keys[0x39], 1);
  KitTestInputAdvance();
  DxKeyGetAll(keys);
  EXPECT_EQ(keys[0x39], 0);
  DxMouseSetPosition(33, 44);
  int x = 0;
  int y = 0;
  DxMouseGetPosition(&x, &y);
  EXPECT_EQ(x, 33);
  EXPECT_EQ(y, 44);
}

TEST_F(KitInput, WithoutDevicesEverythingReadsReleased) {
  unsigned char keys[256];
  EXPECT_EQ(DxKeyGetAll(keys), 0);
  for (unsigned char k : keys) EXPECT_EQ(k, 0);
  EXPECT_EQ(KitPadGetCount(), 0);
  EXPECT_EQ(DxPadGetButtons(1), 0);
  DxPadState raw;
  // Filled with a stale value first, so that the 0 afterwards proves the failed call cleared the
  // record.
  raw.x = 55;
  EXPECT_EQ(DxPadGetStateRaw(1, &raw), -1);
  EXPECT_EQ(raw.x, 0);
  EXPECT_EQ(raw.pov[0], -1);
  DxPadXInputState xs;
  xs.leftTrigger = 9;
  EXPECT_EQ(DxPadGetStateXInput(1, &xs), -1);
  EXPECT_EQ(xs.leftTrigger, 0);
  // Pads are numbered from 1, so 0 is refused, while the analog option of pad 1 can be set before
  // a pad is there.
  EXPECT_EQ(DxPadGetStateRaw(0, &raw), -1);
  EXPECT_EQ(DxPadSetAnalogOption(1, 0.15), 0);
  EXPECT_EQ(DxPadSetAnalogOption(0, 0.15), -1);
  EXPECT_EQ(DxTouchGetCount(), 0);
  // One variable serves as all three outputs: a refused index must leave -1 in it, whichever of
  // them is written.
  int x = -1;
  EXPECT_EQ(DxTouchGetPoint(0, &x, &x, &x), -1);
  EXPECT_EQ(x, -1);
}

TEST_F(KitInput, MousePositionGoesThroughScaleAndLetterbox) {
  DxWindowSetScale(2.0);
  // 201 / 2 and 101 / 2 are rounded down, to 100 and 50.
  KitTestMouseMoveInWindow(201, 101);
  DxProcessMessages();
  int x = 0;
  int y = 0;
  DxMouseGetPosition(&x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);

  // 800 x 480: the game is 640 x 480 from x 80.
  KitTestResizeWindow(800, 480);
  // The game position is (wx - 80) / 2 rounded down, not towards zero: 79 gives -0.5 and so -1,
  // which keeps the bar's last pixel apart from game pixel 0. Positions in the bars are not
  // clamped: 0 gives -40, and 720 gives 320, one past the last column.
  const struct {
    int wx, wy, gx, gy;
  } cases[] = {
      {80, 0, 0, 0}, {81, 1, 0, 0}, {82, 2, 1, 1}, {719, 479, 319, 239}, {720, 480, 320, 240}, {79, 0, -1, 0}, {0, 0, -40, 0},
  };
  for (const auto& c : cases) {
    KitTestMouseMoveInWindow(c.wx, c.wy);
    DxProcessMessages();
    DxMouseGetPosition(&x, &y);
    EXPECT_EQ(x, c.gx) << c.wx;
    EXPECT_EQ(y, c.gy) << c.wy;
  }
  // Setting the position lands on the same game pixel.
  DxMouseSetPosition(123, 45);
  DxMouseGetPosition(&x, &y);
  EXPECT_EQ(x, 123);
  EXPECT_EQ(y, 45);
}

TEST_F(KitInput, ButtonsAndTheWheelFromWindowEvents) {
  // Button 1 is bit 1 and button 2 is bit 2, together 3; letting go of button 1 leaves 2.
  KitTestMouseButtonInWindow(1, true);
  KitTestMouseButtonInWindow(2, true);
  KitTestMouseWheelInWindow(1);
  KitTestMouseWheelInWindow(2);
  DxProcessMessages();
  EXPECT_EQ(DxMouseGetButtons(), 3);
  EXPECT_EQ(DxMouseGetWheel(0), 3) << "reading without reset keeps the count";
  // Added to the 3 that the read without reset left in place, which gives 2.
  KitTestMouseWheelInWindow(-1);
  DxProcessMessages();
  EXPECT_EQ(DxMouseGetWheel(1), 2);
  EXPECT_EQ(DxMouseGetWheel(1), 0);
  KitTestMouseButtonInWindow(1, false);
  DxProcessMessages();
  EXPECT_EQ(DxMouseGetButtons(), 2);
}

TEST_F(KitInput, StandardControllerThroughTheDevicePath) {
  int id = KitTestPadAttach(true);
  ASSERT_GE(id, 0);
  DxProcessMessages();
  ASSERT_EQ(KitPadGetCount(), 1);
  // A dead zone of 0.15: the 3000 set on axis 1 below is about 0.09 of full travel and must read
  // as 0.
  DxPadSetAnalogOption(1, 0.15);
  KitTestPadSetButton(id, 0, true);   // A: button 1
  KitTestPadSetButton(id, 10, true);  // right shoulder: button 6
  KitTestPadSetButton(id, 14, true);  // d-pad right
  KitTestPadSetAxis(id, 0, 32767);    // left stick fully right
  KitTestPadSetAxis(id, 1, 3000);     // inside the dead zone
  KitTestPadSetAxis(id, 3, -32768);   // right stick fully up
  KitTestPadSetAxis(id, 4, 32767);    // left trigger full
  DxProcessMessages();
  // 0x200 is 0x10 << 5, button 6. The d-pad and the stick both point right, and right is the
  // single bit 0x4.
  EXPECT_EQ(DxPadGetButtons(1), 0x10 | 0x200 | 0x4) << "A, right shoulder, right";
  DxPadState raw;
  ASSERT_EQ(DxPadGetStateRaw(1, &raw), 0);
  EXPECT_EQ(raw.x, 1000);
  EXPECT_EQ(raw.y, 0);
  EXPECT_EQ(raw.ry, -1000);
  EXPECT_EQ(raw.z, 1000) << "the left trigger drives Z up";
  EXPECT_EQ(raw.pov[0], 9000);
  EXPECT_EQ(raw.buttons[0], 128);
  EXPECT_EQ(raw.buttons[5], 128);
  EXPECT_EQ(raw.buttons[1], 0);
  DxPadXInputState xs;
  ASSERT_EQ(DxPadGetStateXInput(1, &xs), 0);
  EXPECT_EQ(xs.leftTrigger, 255);
  EXPECT_EQ(xs.rightTrigger, 0);
  EXPECT_EQ(xs.buttons[12], 1);
  EXPECT_EQ(xs.buttons[9], 1);
  EXPECT_EQ(xs.buttons[3], 1);
  // The raw axis is -32768, whose plain negation, 32768, does not fit a signed 16-bit value; the
  // result has to stop at 32767.
  EXPECT_EQ(xs.thumbRY, 32767) << "up is positive in the standard record";
  // Half way past a dead zone of 0.5 reads as half of the range beyond it.
  DxPadSetAnalogOption(1, 0.5);
  // 24575 / 32767 is 0.75, and (0.75 - 0.5) / (1 - 0.5) = 0.5, so about -500 of 1000; the check
  // leaves 1 for rounding.
  KitTestPadSetAxis(id, 0, -24575);
  DxProcessMessages();
  ASSERT_EQ(DxPadGetStateRaw(1, &raw), 0);
  EXPECT_NEAR(raw.x, -500, 1);
  KitTestPadDetach(id);
  DxProcessMessages();
  EXPECT_EQ(KitPadGetCount(), 0);
  EXPECT_EQ(DxPadGetStateRaw(1, &raw), -1);
}

TEST_F(KitInput, PlainJoystickAxesHatsAndButtons) {
  int id = KitTestPadAttach(false);
  ASSERT_GE(id, 0);
  DxProcessMessages();
  ASSERT_EQ(KitPadGetCount(), 1);
  DxPadXInputState xs;
  EXPECT_EQ(DxPadGetStateXInput(1, &xs), -1) << "not a standard controller";
  // Axes 0, 1 and 2 come back as x, y and z, and axes 6 and 7 as the two sliders. Both ends of the
  // range must reach exactly -1000 and 1000, although -32768 is one step longer than 32767.
  const int axes[8] = {32767, -32768, 16384, 0, 0, 0, -32768, 32767};
  for (int a = 0; a < 8; ++a) KitTestPadSetAxis(id, a, axes[a]);
  // 315 degrees, up-left, while the stick is held up-right: the direction bits must merge both
  // instead of one replacing the other.
  KitTestPadSetHat(id, 0, 31500);
  KitTestPadSetHat(id, 1, 18000);
  KitTestPadSetButton(id, 2, true);
  KitTestPadSetButton(id, 15, true);
  DxProcessMessages();
  DxPadState raw;
  ASSERT_EQ(DxPadGetStateRaw(1, &raw), 0);
  EXPECT_EQ(raw.x, 1000);
  EXPECT_EQ(raw.y, -1000);
  EXPECT_GT(raw.z, 0);
  EXPECT_EQ(raw.slider[0], -1000);
  EXPECT_EQ(raw.slider[1], 1000);
  EXPECT_EQ(raw.pov[0], 31500);
  EXPECT_EQ(raw.pov[1], 18000);
  EXPECT_EQ(raw.pov[2], -1);
  EXPECT_EQ(raw.buttons[2], 128);
  EXPECT_EQ(raw.buttons[15], 128);
  // Up-left from the hat (and the stick up-right): up, left and right bits; buttons 3 and 16.
  EXPECT_EQ(DxPadGetButtons(1), 0x8 | 0x2 | 0x4 | (0x10 << 2) | (0x10 << 15));
  KitTestPadDetach(id);
}

TEST_F(KitInput, TouchPointsInGamePixels) {
  DxWindowSetScale(2.0);
  EXPECT_EQ(DxTouchGetCount(), 0);
  // The first number is the finger's id, which stays with it while it moves. Indexes do not
  // identify a finger: they only run from 0 to the count less one.
  KitTestTouchInWindow(5, 200, 100, true);
  KitTestTouchInWindow(9, 20, 40, true);
  DxProcessMessages();
  ASSERT_EQ(DxTouchGetCount(), 2);
  int x = -1;
  int y = -1;
  int id = -1;
  EXPECT_EQ(DxTouchGetPoint(0, &x, &y, &id), 0);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(id, 5);
  KitTestTouchInWindow(5, 202, 104, true);  // moves
  KitTestTouchInWindow(9, 20, 40, false);   // lifts
  DxProcessMessages();
  ASSERT_EQ(DxTouchGetCount(), 1);
  EXPECT_EQ(DxTouchGetPoint(0, &x, &y, &id), 0);
  EXPECT_EQ(x, 101);
  EXPECT_EQ(y, 52);
  EXPECT_EQ(id, 5);
}

TEST_F(KitInput, TypedTextArrivesOnlyWhileTextInputIsOn) {
  EXPECT_EQ(KitImeIsEnabled(), 0);
  // Typed while text input is off, so it is dropped, not kept until input is switched on.
  KitTestTypeText("a");
  DxProcessMessages();
  EXPECT_EQ(KitTextInputTake(), "");
  DxImeSetEnabled(1);
  KitTestComposeText("かんじ", 2);
  DxProcessMessages();
  int cursor = -1;
  EXPECT_EQ(KitTextInputGetComposition(&cursor), "かんじ");
  EXPECT_EQ(cursor, 6) << "two characters of three bytes each";
  KitTestTypeText("漢字");
  // Two commits before one take: the texts are joined in order, and the take empties the buffer.
  KitTestTypeText("!");
  DxProcessMessages();
  EXPECT_EQ(KitTextInputGetComposition(&cursor), "") << "committing ends the composition";
  EXPECT_EQ(KitTextInputTake(), "漢字!");
  EXPECT_EQ(KitTextInputTake(), "");
  // Scripted typing.
  std::vector<KitInputFrame> script(2);
  script[0].text = "ab";
  script[1].text = "c";
  // The first frame's text goes in with the start and the second's with the present, so a single
  // take returns both.
  KitTestInputStart(script);
  DxScreenPresent();
  EXPECT_EQ(KitTextInputTake(), "abc");
  DxImeSetEnabled(0);
  KitTestTypeText("z");
  DxProcessMessages();
  EXPECT_EQ(KitTextInputTake(), "");
}

TEST_F(KitInput, CursorVisibility) {
  EXPECT_EQ(DxMouseIsVisible(), 1);
  DxMouseSetVisible(0);
  EXPECT_EQ(DxMouseIsVisible(), 0);
  DxMouseSetVisible(1);
  EXPECT_EQ(DxMouseIsVisible(), 1);
  // Nothing is read back here: the two calls only have to return without a window system that can
  // confine a pointer.
  KitMouseSetConfined(true);
  KitMouseSetConfined(false);
  // Chosen before the start, it holds for the new window; the end forgets it.
  DxSystemEnd();
  DxMouseSetVisible(0);
  ASSERT_EQ(KitSystemInit(), 0);
  EXPECT_EQ(DxMouseIsVisible(), 0);
  DxSystemEnd();
  EXPECT_EQ(DxMouseIsVisible(), 1);
  // Started once more so that TearDown ends a running kit, as after the other tests.
  ASSERT_EQ(KitSystemInit(), 0);
}

}  // namespace
