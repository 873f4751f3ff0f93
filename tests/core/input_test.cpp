// The input poll over scripted frames: direction latches and codes, key repeat, the hat and the stick,
// mouse, wheel and cursor, the inactive window, the enables and the one-poll automatic input; and the
// readers of pressed keys and pad buttons.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/replay.h"
#include "platform/system/kit_input.h"
#include "platform/system/kit_system.h"

namespace {

// Key codes as they index inputState.keys and keysRaw. The codes in the settings are these plus
// 100, so kZ, 0x2C or 44, is 144 there.
constexpr int kUp = 0xC8, kDown = 0xD0, kLeft = 0xCB, kRight = 0xCD;
constexpr int kZ = 0x2C, kEnter = 0x1C, kEscape = 0x01, kLeftWin = 0xDB;

InputSettings testSettings;
// Installed as inputSettingsSource. It copies out whatever testSettings holds at the call, so a
// test can change a setting between two polls and see it in the next one.
void TestSettings(InputSettings* out) { *out = testSettings; }

// Lists the keys that are down during one poll, not key events: a key is released by leaving it
// out of the next frame.
KitInputFrame Keys(std::vector<int> keys) {
  KitInputFrame f;
  f.keys = std::move(keys);
  return f;
}

// The hat is in hundredths of a degree clockwise from up, with -1 for centred. The axes run from
// -1000 to 1000, and a negative y is up.
KitInputFrame Pad(int hat, int x = 0, int y = 0) {
  KitInputFrame f;
  f.padPresent = true;
  f.padHat = hat;
  f.padAxes[0] = x;
  f.padAxes[1] = y;
  return f;
}

// Positions are in window pixels before screenScale is applied. In the button mask 1 is
// mouseHeld[0] and 2 is mouseHeld[1].
KitInputFrame Mouse(int x, int y, int buttons) {
  KitInputFrame f;
  f.setMouse = true;
  f.mouseX = x;
  f.mouseY = y;
  f.mouseButtons = buttons;
  return f;
}

// Returns a reference to the one global state, not a copy, so a reference kept by a test shows the
// result of later polls too.
const InputState& Poll(const KitInputFrame& f) {
  KitTestInputSetFrame(f);
  InputPoll();
  return inputState;
}

class InputPollTest : public ::testing::Test {
 protected:
  // Table tests also call this by hand before each case, so it has to restore everything a case
  // may have changed without a TearDown in between.
  void SetUp() override {
    testSettings = InputSettings();
    inputSettingsSource = &TestSettings;
    screenWidth = 640;
    screenHeight = 480;
    screenScale = 1;
    frameStep = 1;
    replayPlaying = replayEnded = 0;
    KitTestSetWindowActive(1);
    InputReset();
    // The poll remembers the last polls for the whole run: start from released devices.
    for (int i = 0; i < 3; ++i) Poll(KitInputFrame{});
  }
  // Stops the scripted input and takes TestSettings out of the poll, so that tests outside this
  // fixture do not run on its devices or settings.
  void TearDown() override {
    KitTestInputStop();
    KitTestSetWindowActive(-1);
    inputSettingsSource = nullptr;
    screenWidth = 640;
    screenHeight = 480;
    InputReset();
  }
};

// The codes follow the numeric keypad: 8 up, 2 down, 4 left, 6 right, 7, 9 and 1 for the diagonals
// used here, and 0 for none.
TEST_F(InputPollTest, DirectionLatchesAndCodes) {
  struct Case {
    const char* name;
    // One inner list per poll, holding the keys down in it. dir8 and dir4 must have as many
    // entries, since they are read with the same index.
    std::vector<std::vector<int>> polls;
    std::vector<int> dir8, dir4;
  };
  // The last row, traced: left gives 4 and 4; adding up gives the diagonal 7 and the newer 8;
  // adding down makes down win the vertical axis, so 1 and 2; releasing up changes nothing;
  // releasing all gives 0 and 0.
  const Case cases[] = {
      {"down pressed while up is held wins; releasing it gives up again",
       {{kUp}, {kUp, kDown}, {kUp}}, {8, 2, 8}, {8, 2, 8}},
      {"releasing up instead leaves down", {{kUp}, {kUp, kDown}, {kDown}}, {8, 2, 2}, {8, 2, 2}},
      {"up and right together", {{kUp, kRight}}, {9}, {6}},
      {"left after up takes the four-way latch", {{kUp}, {kUp, kLeft}, {kLeft}}, {8, 7, 4}, {8, 4, 4}},
      {"up released while left is held: the four-way latch falls back to left",
       {{kLeft}, {kLeft, kUp}, {kLeft}}, {4, 7, 4}, {4, 8, 4}},
      {"four-way: the newest press holds it, a release falls back in the fixed order",
       {{kLeft}, {kLeft, kUp}, {kLeft, kUp, kDown}, {kLeft, kDown}, {}}, {4, 7, 1, 1, 0}, {4, 8, 2, 2, 0}},
  };
  for (const Case& c : cases) {
    // Drops the latches and the remembered keys of the previous case, which would otherwise decide
    // which direction counts as newest.
    SetUp();
    for (size_t i = 0; i < c.polls.size(); ++i) {
      const InputState& in = Poll(Keys(c.polls[i]));
      EXPECT_EQ(in.dir8, c.dir8[i]) << c.name << ", poll " << i;
      EXPECT_EQ(in.dir4, c.dir4[i]) << c.name << ", poll " << i;
    }
  }
  SetUp();
  const InputState& in = Poll(Keys({kUp, kRight}));
  EXPECT_EQ(in.dirPressed, 6) << "right is processed last";
  // Each axis keeps its own direction, so vertical still says up although dirPressed can name only
  // one of the two presses.
  EXPECT_EQ(in.vertical, 8);
  EXPECT_EQ(in.horizontalPressed, 6);
  // The same keys are still down, so this poll has no new press and no changed direction.
  EXPECT_EQ(Poll(Keys({kUp, kRight})).dirPressed, 0);
  EXPECT_EQ(inputState.dir8Changed, 0);
}

TEST_F(InputPollTest, KeyRepeatPulsesByFrameStep) {
  struct Case {
    int frameStep;
    std::vector<int> pulses;  // polls (from 1) at which dir8Repeat gives the code
  };
  // Default delay 16 and interval 5 ticks; with two ticks per poll they become 8 and 2 polls.
  const Case cases[] = {{1, {1, 17, 22, 27}}, {2, {1, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29}}};
  // A direction pulses at the press, after the delay, and then at each interval. At frameStep 1
  // that is 1, 1 + 16 = 17, 22 and 27; at 2 the interval is 5 / 2 = 2 in whole polls, so 1, 1 + 8
  // = 9, 11 and so on.
  for (const Case& c : cases) {
    SetUp();
    frameStep = c.frameStep;
    std::vector<int> seen;
    for (int poll = 1; poll <= 30; ++poll)
      if (Poll(Keys({kDown})).dir8Repeat == 2) seen.push_back(poll);
    EXPECT_EQ(seen, c.pulses) << "frameStep " << c.frameStep;
  }
  // Confirm counts its held polls from 1 and pulses at the same delay.
  SetUp();
  std::vector<int> confirmPulses;
  for (int poll = 1; poll <= 22; ++poll)
    if (Poll(Keys({kZ})).confirmRepeat) confirmPulses.push_back(poll);
  // Unlike a direction, confirm gives no pulse at the press itself. Its count reaches 16 at poll
  // 16, then 21; the next would be 26, past the 22 polls made here.
  EXPECT_EQ(confirmPulses, (std::vector<int>{16, 21}));
  EXPECT_EQ(inputState.confirmHoldFrames, 22);
}

TEST_F(InputPollTest, HatReducesDiagonalsToFourDirections) {
  struct Case {
    const char* name;
    std::vector<int> hats;
    int pov4, povLastStraight;
  };
  // A diagonal resolves to whichever of its two directions lies on the other axis than the last
  // straight reading: 4500 after 0 gives 9000, and after 9000 gives 0. This lets a player who
  // rolls from one direction into a diagonal turn.
  const Case cases[] = {
      {"up-right after up gives right", {0, 4500}, 9000, 0},
      {"up-right after right gives up", {9000, 4500}, 0, 9000},
      {"no straight reading since the reset: the vertical one", {4500}, 0, -1},
      {"down-left after left gives down", {27000, 22500}, 18000, 27000},
      {"a centred hat keeps the last straight one", {9000, -1, 4500}, 0, 9000},
  };
  for (const Case& c : cases) {
    SetUp();
    for (int hat : c.hats) Poll(Pad(hat));
    EXPECT_EQ(inputState.pov4, c.pov4) << c.name;
    EXPECT_EQ(inputState.povLastStraight, c.povLastStraight) << c.name;
    // The raw reading keeps the diagonal; only pov4 is reduced.
    EXPECT_EQ(inputState.povRaw, c.hats.back()) << c.name;
  }
  SetUp();
  EXPECT_TRUE(Poll(Pad(4500)).up && inputState.right) << "the hat's ranges include their bounds";
  testSettings.povMoves = false;
  EXPECT_FALSE(Poll(Pad(4500)).up);
}

TEST_F(InputPollTest, StickSectorsAndDeadMagnitude) {
  struct Case {
    int x, y;
    bool up, down, left, right;
  };
  // The row at 35, -35 has a magnitude of about 49.5 and gives no direction, while 0, -50 has
  // exactly 50 and does. The two rows pin the dead magnitude from both sides.
  const Case cases[] = {
      {700, -700, true, false, false, true},  {35, -35, false, false, false, false},  // magnitude 49
      {0, -50, true, false, false, false},    {0, 1000, false, true, false, false},
      {-1000, 0, false, false, true, false},  {1000, 0, false, false, false, true},
      {-700, 700, false, true, true, false},
  };
  for (const Case& c : cases) {
    SetUp();
    const InputState& in = Poll(Pad(-1, c.x, c.y));
    // The state holds its flags as numbers, so they are turned into bools before they are compared
    // with the table.
    EXPECT_EQ(in.up != 0, c.up) << c.x << "," << c.y;
    EXPECT_EQ(in.down != 0, c.down) << c.x << "," << c.y;
    EXPECT_EQ(in.left != 0, c.left) << c.x << "," << c.y;
    EXPECT_EQ(in.right != 0, c.right) << c.x << "," << c.y;
  }
  SetUp();
  // Even a full deflection must give no direction once the setting is off.
  testSettings.stickMoves = false;
  EXPECT_FALSE(Poll(Pad(-1, 0, -1000)).up);
}

TEST_F(InputPollTest, MouseButtonsPositionAndCursor) {
  EXPECT_FALSE(Poll(Mouse(-5, 100, 1)).mouseHeld[0]) << "a press off the screen does not count";
  // Releases the button over the screen, so that the next frame is a new press and not the rest of
  // the one begun outside.
  Poll(Mouse(100, 100, 0));
  EXPECT_TRUE(Poll(Mouse(640, 480, 1)).mousePressed[0]) << "the screen's far edge is inside";
  const InputState& drag = Poll(Mouse(700, -20, 1));
  EXPECT_TRUE(drag.mouseHeld[0]) << "a drag begun on the screen goes on off it";
  EXPECT_FALSE(drag.mousePressed[0]);
  EXPECT_EQ(drag.mouseX, 640);
  EXPECT_EQ(drag.mouseY, 0);
  EXPECT_EQ(drag.mouseXRaw, 700);
  EXPECT_EQ(drag.mouseYRaw, -20);
  // Movement is taken between clamped positions: from 480 to 0 is -480, where the raw positions
  // would give -500.
  EXPECT_EQ(drag.mouseDY, -480);

  screenScale = 2;
  // Halving drops the remainder: 301 becomes 150 and 201 becomes 100.
  const InputState& scaled = Poll(Mouse(301, 201, 2));
  EXPECT_EQ(scaled.mouseX, 150);
  EXPECT_EQ(scaled.mouseY, 100);
  EXPECT_TRUE(scaled.mousePressed[1]);
  // 900 is cut to 640 and then halved to 320. Scaling first would give 450.
  EXPECT_EQ(Poll(Mouse(900, 900, 0)).mouseX, 320) << "clamped, then scaled";
  screenScale = 1;

  testSettings.mouseCursorShown = false;
  // Starts from a visible cursor, so that the hiding seen below is the work of the poll.
  DxMouseSetVisible(1);
  Poll(Mouse(10, 10, 0));
  EXPECT_EQ(DxMouseIsVisible(), 0) << "hidden over the screen";
  // At y = -1 the poll leaves the cursor as it was, here hidden; it takes -2 to bring it back.
  Poll(Mouse(10, -1, 0));
  EXPECT_EQ(DxMouseIsVisible(), 0) << "one pixel above the screen changes nothing";
  Poll(Mouse(10, -2, 0));
  EXPECT_EQ(DxMouseIsVisible(), 1) << "shown over the caption";
  DxMouseSetVisible(1);
}

// A game sets the last position to any int (system values 71 and 72); the next poll's movement
// saturates instead of wrapping.
TEST_F(InputPollTest, MouseMovementFromAnyGameSetPosition) {
  // Movement is polled minus set. From INT_MIN to 0 it would be 2147483648, one more than an int
  // holds, so it stops at INT_MAX. From INT_MAX to 0 it is -2147483647, which fits and stays
  // exact.
  struct Case {
    int set, polled, movement;
  } cases[] = {
      {INT_MIN, 0, INT_MAX},      {INT_MIN, 640, INT_MAX},       {-2000000000, 10, 2000000010},
      {INT_MAX, 0, -INT_MAX},     {INT_MAX, 480, 480 - INT_MAX}, {2000000000, 0, -2000000000},
      {300, 100, -200},
  };
  for (const Case& c : cases) {
    inputState.mouseX = inputState.mouseXLast = c.set;
    inputState.mouseY = inputState.mouseYLast = c.set;
    const InputState& in = Poll(Mouse(c.polled, c.polled, 0));
    EXPECT_EQ(in.mouseDX, c.movement) << c.set << " to " << c.polled;
    EXPECT_EQ(in.mouseDY, c.movement) << c.set << " to " << c.polled;
    // The poll replaces the game's value with the polled one, so the next movement starts from a
    // real position.
    EXPECT_EQ(in.mouseXLast, c.polled);
  }
}

// The confirm key's keyboard code may be any int (a save holds it): only 100 .. 355 name a key.
TEST_F(InputPollTest, KeyboardCodesOutsideTheKeysNameNone) {
  // 99 and 356 lie just outside the range and 355 is its last code. The two codes near INT_MIN
  // would overflow if 100 were subtracted before the range was checked.
  for (int code : {INT_MIN, INT_MIN + 50, 99, 144, 355, 356, INT_MAX}) {
    testSettings.keyCodes[0] = code;
    // Releases everything first, so that a confirm held under the previous code cannot carry over.
    Poll(KitInputFrame{});
    EXPECT_EQ(Poll(Keys({kZ})).buttons[0], code == 144 ? 1 : 0) << code;
  }
}

// keysRaw takes the device as it is, while keys is emptied when the window is inactive. Buttons,
// directions, mouse and wheel must all read as released with it.
TEST_F(InputPollTest, InactiveWindowReleasesAllButRawKeys) {
  KitInputFrame f = Keys({kZ, kUp, kLeftWin});
  f.setMouse = true;
  f.mouseX = f.mouseY = 50;
  f.mouseButtons = 1;
  f.wheel = 3;
  KitTestSetWindowActive(0);
  const InputState& in = Poll(f);
  EXPECT_EQ(in.keys[kZ], 0);
  EXPECT_EQ(in.keysRaw[kZ], 1);
  EXPECT_FALSE(in.buttons[0] || in.up || in.mouseHeld[0] || in.wheel);
  EXPECT_TRUE(in.winKeyHeld && in.winKeyPressed) << "the Windows key is read from the raw keys";

  // A wheel turn made while inactive is not reported in the two polls after the window comes back.
  KitTestSetWindowActive(1);
  KitInputFrame turn;
  turn.wheel = 2;
  // Every poll here scripts a fresh turn of 2, so the first two are dropped and the third is
  // reported, without the dropped ones added to it.
  EXPECT_EQ(Poll(turn).wheel, 0);
  EXPECT_EQ(Poll(turn).wheel, 0);
  EXPECT_EQ(Poll(turn).wheel, 2);
}

TEST_F(InputPollTest, EnablesSwitchKeysButtonsMouseAndPad) {
  // This table is indexed by key code and switches off one key, whatever its action. buttonEnabled
  // below is indexed by action.
  inputState.keyEnabled[kZ] = 0;
  EXPECT_FALSE(Poll(Keys({kZ})).buttons[0]);
  EXPECT_TRUE(Poll(Keys({kEnter})).buttons[0]) << "Enter still confirms";
  inputState.keyEnabled[kZ] = 1;

  inputState.buttonEnabled[kInputUp] = 0;
  EXPECT_FALSE(Poll(Keys({kUp})).up);
  EXPECT_TRUE(Poll(Pad(0)).up) << "the hat does not look at the enables";
  inputState.buttonEnabled[kInputUp] = 1;
  inputState.playerButtonEnabled[kInputUp] = 0;
  EXPECT_TRUE(Poll(Keys({kUp})).up) << "the player's own enables leave the poll alone";

  inputState.mouseEnabled = 0;
  EXPECT_FALSE(Poll(Mouse(10, 10, 1)).mouseHeld[0]);
  inputState.padEnabled = 0;
  // The frame carries a hat, a stick, a button and a trigger, so each value checked below shows
  // that padEnabled suppressed real input: 0 for buttons and stick, -1 for trigger and hat.
  KitInputFrame pad = Pad(9000, 1000, 0);
  pad.padButtons = 0x10;
  pad.padTriggers[0] = 200;
  const InputState& in = Poll(pad);
  EXPECT_FALSE(in.buttons[0] || in.right);
  EXPECT_EQ(in.padButtons, 0);
  EXPECT_EQ(in.stickX, 0);
  EXPECT_EQ(in.triggerLeft, -1);
  EXPECT_EQ(in.povRaw, -1);
}

TEST_F(InputPollTest, AutomaticInputLastsExactlyOnePoll) {
  // The game fills this block between two polls. The next poll merges it into the state and then
  // clears it, so input that should last longer has to be given again before each poll.
  InputAutoBlock& a = inputState.autoInput;
  a.autoGiven = a.autoConfirm = a.autoUp = 1;
  a.autoKeys[kEnter] = 1;
  a.autoMouseX = 30;
  a.autoMouseY = 40;
  a.autoMouseLeft = 1;
  a.autoWheelSet = 1;
  a.autoWheel = -4;
  inputState.buttonEnabled[kInputConfirm] = 0;  // injected input passes the enables
  const InputState& in = Poll(KitInputFrame{});
  EXPECT_TRUE(in.buttonsPressed[0] && in.up && in.mousePressed[0]);
  EXPECT_EQ(in.autoEnterLast, 1);
  EXPECT_EQ(in.mouseX, 30);
  EXPECT_EQ(in.wheel, -4);
  EXPECT_EQ(in.autoInput.autoGiven, 0) << "cleared by the poll that used it";
  // An empty frame right after must show nothing held over, autoEnterLast included.
  const InputState& next = Poll(KitInputFrame{});
  EXPECT_FALSE(next.buttons[0] || next.up || next.mouseHeld[0] || next.autoEnterLast || next.wheel);
}

TEST_F(InputPollTest, ModifiersEscapeAndFunctionKeys) {
  constexpr int kF10 = 0x44, kF12 = 0x58, kCtrl = 0x1D, kPause = 0xC5;
  const InputState& in = Poll(Keys({kF10, kF12, kCtrl, kPause, kEscape}));
  EXPECT_TRUE(in.fKeyPressed[InputFKeyIndex(10)] && in.fKeyHeld[InputFKeyIndex(12)]);
  // Escape feeds two places: its own escPressed and the cancel button, buttons[1].
  EXPECT_TRUE(in.ctrlPressed && in.shotKeyPressed && in.escPressed && in.buttons[1]);
  // Ctrl and Escape are still down, so neither is a new press. The call on the left of || runs
  // first, so escPressed is read after this poll.
  EXPECT_FALSE(Poll(Keys({kF10, kCtrl, kEscape})).ctrlPressed || inputState.escPressed);
  EXPECT_TRUE(inputState.escHeld);
  // The release flag is set only in the poll where F10 goes up; the next poll clears it.
  EXPECT_TRUE(Poll(Keys({})).f10Released);
  EXPECT_FALSE(Poll(Keys({})).f10Released);
}

TEST_F(InputPollTest, PadHatUntrustedUntilCentred) {
  // PadPovCheck judges the hat as it stands at the call, so the frame has to be set before it.
  KitTestInputSetFrame(Pad(9000));
  PadPovCheck();
  EXPECT_EQ(inputState.povTrusted, 0);
  EXPECT_FALSE(Poll(Pad(9000)).right) << "a hat reading a direction untouched gives none";
  EXPECT_EQ(inputState.pov4, 9000) << "its raw readings still arrive";
  // One centred reading is enough to restore trust, and from then on the hat moves again.
  Poll(Pad(-1));
  EXPECT_EQ(inputState.povTrusted, 1);
  EXPECT_TRUE(Poll(Pad(9000)).right);
}

TEST_F(InputPollTest, FirstPollSetsThePadDeadZoneOnce) {
  // Nothing to observe but that the kit accepted it; the poll must not fail without a pad.
  EXPECT_EQ(Poll(Pad(-1)).padButtons, 0);
  // 0 is a released trigger on a pad that is present; -1 would mean that no trigger was read.
  EXPECT_EQ(inputState.triggerLeft, 0);
}

TEST_F(InputPollTest, ReplayPlaysBackTheRecordedFlags) {
  // 600 frames of changing input, recorded by the poll.
  replayRecorder = ReplayRecorder();
  const int pool[] = {kUp, kDown, kLeft, kRight, kZ, 0x2D, 0x2A};
  unsigned seed = 12345;
  std::vector<std::vector<int>> recorded;
  // Snapshots the eight flags compared between recording and playback: four directions, then four
  // buttons.
  auto flags = [] {
    const InputState& in = inputState;
    return std::vector<int>{in.up, in.down, in.left, in.right, in.buttons[0], in.buttons[1], in.buttons[2], in.buttons[3]};
  };
  for (int frame = 0; frame < 600; ++frame) {
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same frames on
    // each run. Bits 8 to 14 then choose among the seven keys.
    seed = seed * 1103515245u + 12345u;
    KitInputFrame f;
    for (int k = 0; k < 7; ++k)
      if ((seed >> (8 + k)) & 1) f.keys.push_back(pool[k]);
    if ((seed >> 20) % 3 == 0) {
      f.padPresent = true;
      f.padTriggers[0] = 255;  // the fourth button
    }
    if (frame >= 300 && frame < 550) f.keys.clear();  // one long run
    Poll(f);
    recorded.push_back(flags());
  }
  // The run still open after the last frame is flushed before playback, and playIndex goes back to
  // the start of the record.
  replayRecorder.FlushRun();
  replayRecorder.playIndex = 0;

  // Static, so that the lambda can use it without a capture; it is therefore emptied by hand.
  static std::vector<std::string> reports;
  reports.clear();
  eventErrorSink = [](const std::string& a, const std::string&, const std::string&) { reports.push_back(a); };
  uiLanguage = 0;
  replayPlaying = 1;
  for (int frame = 0; frame < 600; ++frame) {
    Poll(Keys({kUp, kEnter}));  // live input does not reach the game
    ASSERT_EQ(flags(), recorded[static_cast<size_t>(frame)]) << "frame " << frame;
  }
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(inputState.liveButtons[0], 1) << "the live buttons are read for the replay keys";
  // The 601st poll finds the record of 600 frames used up. It reports this once and sets
  // replayEnded.
  Poll(KitInputFrame{});
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "リプレイデータが終了しました");
  EXPECT_EQ(replayEnded, 1);
  // Set by hand: with no key down, an ordinary poll would clear it.
  inputState.up = 1;
  Poll(KitInputFrame{});
  EXPECT_EQ(inputState.up, 1) << "after the end the poll leaves the record alone";
  eventErrorSink = nullptr;
  replayPlaying = replayEnded = 0;
  replayRecorder = ReplayRecorder();
}

TEST(InputReaders, PressedKeyCodeSkipsTextKeysAndHighCodes) {
  InputReset();
  // Writes the current and previous key tables directly, without a poll, so the readers are tested
  // alone. Both tables are cleared first.
  auto keys = [](std::vector<int> down, std::vector<int> before = {}) {
    std::fill(std::begin(inputState.keys), std::end(inputState.keys), 0);
    std::fill(std::begin(inputState.keysLast), std::end(inputState.keysLast), 0);
    for (int k : down) inputState.keys[k] = 1;
    for (int k : before) inputState.keysLast[k] = 1;
  };
  int last = 0;
  keys({0x0E, 0x1C, 0x2A, 0x36, 0x39, 0x3A, 0x70, 0xC8, 0xD2});
  EXPECT_EQ(GetPressedKeyCode(false, false, &last, -1), 0) << "text keys and codes above 146 never count";
  keys({0x1C, 0x2C, 0x92});
  // The scan goes upwards: Enter, 0x1C, is a text key and is skipped, so 0x2C + 100 = 144 is found
  // before 0x92.
  EXPECT_EQ(GetPressedKeyCode(false, false, &last, -1), 144);
  // 128 is Enter, 28 + 100. Asked for by code it is found, although the scan skips it.
  EXPECT_EQ(GetPressedKeyCode(false, false, &last, 128), 128) << "a wanted key is looked at alone";
  EXPECT_EQ(GetPressedKeyCode(false, false, &last, 300), 0);
  // New presses only: a key down at the last poll is passed over.
  keys({0x2C, 0x92}, {0x2C});
  EXPECT_EQ(GetPressedKeyCode(false, true, &last, -1), 246);
  // Remembered: the key held now is kept.
  keys({0x2C});
  last = 0;
  EXPECT_EQ(GetPressedKeyCode(true, false, &last, -1), 144);
  EXPECT_EQ(last, 0x2C);
  // The reading that follows skips the remembered key once, then forgets it.
  EXPECT_EQ(GetPressedKeyCode(false, true, &last, -1), 0);
  EXPECT_EQ(last, 0);
  keys({});
  EXPECT_EQ(GetPressedKeyCode(true, false, &last, -1), 0);
  InputReset();
}

TEST(InputReaders, PressedPadButtonRemembersAHeldButton) {
  InputReset();
  int last = 0;
  // Code 301 + n has the mask 0x10 << n, so shifts of 4 and 9 stand for 305 and 310.
  inputState.padButtons = 0x10 << 4 | 0x10 << 9;  // 305 and 310
  EXPECT_EQ(GetPressedPadButton(true, false, &last, -1), 305);
  EXPECT_EQ(last, 305);
  // Button 310 is held too, but the scan ends at the remembered 305 and does not reach it.
  EXPECT_EQ(GetPressedPadButton(true, false, &last, -1), 0) << "the remembered button stops the scan";
  EXPECT_EQ(GetPressedPadButton(false, false, &last, 310), 310);
  EXPECT_EQ(last, 0);
  EXPECT_EQ(GetPressedPadButton(false, false, &last, 316), 0) << "316..320 never succeed";
  EXPECT_EQ(GetPressedPadButton(false, false, &last, 311), 0);
  inputState.padButtons = 0;
  last = 305;
  EXPECT_EQ(GetPressedPadButton(true, false, &last, -1), 0);
  EXPECT_EQ(last, 0) << "nothing held forgets the remembered button";
}

TEST(KeyConfiguration, SwapsMasksAndRefusals) {
  uiLanguage = 0;
  KeyConfig k{{144, 145, 146}, {0x10, 0x20, 0x40}};
  EXPECT_TRUE(KeyConfigSet(144, 1, true, k));
  EXPECT_EQ(k.keyCodes[1], 144);
  EXPECT_EQ(k.keyCodes[0], 145) << "confirm held 144 and takes cancel's old key";
  EXPECT_TRUE(KeyConfigSet(318, 0, false, k));
  // 0x400 is 0x10 << 6, so the assignment made with 318 reads back as 301 + 6 = 307.
  EXPECT_EQ(k.padMasks[0], 0x400);
  EXPECT_EQ(KeyConfigGet(0, false, k), 307);
  EXPECT_TRUE(KeyConfigSet(320, 2, false, k));
  EXPECT_EQ(KeyConfigGet(2, false, k), 0) << "a mask outside 301..315 reads 0";
  EXPECT_EQ(KeyConfigName(2, false, k), "");
  EXPECT_EQ(KeyConfigGet(3, true, k), 0);

  static std::vector<std::string> reported;
  reported.clear();
  eventErrorSink = [](const std::string& a, const std::string&, const std::string&) { reported.push_back(a); };
  const KeyConfig before = k;
  struct Refused {
    int code;
    bool keyboard;
  };
  // Both passes refuse the same five codes, but only the one with testPlay set reports them, which
  // gives five reports and not ten.
  for (int play : {0, 1}) {
    testPlay = play;
    // 99 and 356 border the keyboard range. 300 and 321 lie on either side of the pad codes, of
    // which 320 was accepted above.
    for (Refused r : {Refused{0, true}, Refused{99, true}, Refused{356, true}, Refused{300, false}, Refused{321, false}})
      EXPECT_FALSE(KeyConfigSet(r.code, 0, r.keyboard, k)) << r.code;
  }
  testPlay = 0;
  eventErrorSink = nullptr;
  EXPECT_EQ(std::memcmp(&before, &k, sizeof k), 0) << "a refused code changes nothing";
  ASSERT_EQ(reported.size(), 5u) << "reported in test play only";
  EXPECT_EQ(reported[0], "ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました");
  EXPECT_EQ(reported[4], "ERROR:キー設定(パッド)で範囲外(301～314外)の値を与えました");
}

TEST(KeyConfiguration, KeyNamesInBothLanguages) {
  struct Case {
    int scan;
    const char* japanese;
    const char* english;
  };
  // KeyCodeName takes the key code without the 100 added in the settings. Codes with no name,
  // including the out-of-range -1, give the same placeholder in both languages.
  const Case cases[] = {
      {2, "1", "1"},           {10, "9", "9"},          {11, "0", "0"},          {16, "Q", "Q"},
      {44, "Z", "Z"},          {59, "F1", "F1"},        {68, "F10", "F10"},      {87, "F11", "F11"},
      {29, "左Ctrl", "Left Ctrl"}, {54, "右Shift", "Right Shift"}, {184, "右Alt", "Right Alt"},
      {146, ":", ":"},         {39, ";", ";"},          {43, "\\", "\\"},      {156, "Num Enter", "Num Enter"},
      {210, "???", "???"},     {0, "???", "???"},       {255, "???", "???"},     {-1, "???", "???"},
  };
  for (const Case& c : cases) {
    uiLanguage = 0;
    EXPECT_EQ(KeyCodeName(c.scan), c.japanese) << c.scan;
    uiLanguage = 1;
    EXPECT_EQ(KeyCodeName(c.scan), c.english) << c.scan;
  }
  // 0x40 << 8 equals 0x10 << 10, the eleventh button. Key 144 is code 44, hence Z.
  KeyConfig k{{144, 145, 146}, {0x10, 0x20, 0x40 << 8}};
  EXPECT_EQ(KeyConfigName(1, false, k), "Button 2");
  EXPECT_EQ(KeyConfigName(2, false, k), "Button 11");
  uiLanguage = 0;
  EXPECT_EQ(KeyConfigName(0, false, k), "ボタン1");
  EXPECT_EQ(KeyConfigName(0, true, k), "Z");
}

}  // namespace
