// The key-input, automatic-input and input-control commands run by a map event's runner over scripted
// frames: each frame polls the input once and then runs the runner, as the game loop does.
#include <gtest/gtest.h>

#include <vector>

#include "core/input.h"
#include "events/event_world.h"
#include "events/interpreter/event_system.h"
#include "platform/system/kit_input.h"
#include "platform/system/kit_system.h"

namespace {

using namespace world;

// Raw key indexes into the 0 to 255 key table. The commands name a key as its index plus 100, so
// kA (0x1E = 30) is answered as 130 and kZ (0x2C = 44) as 144.
constexpr int kZ = 0x2C, kX = 0x2D, kA = 0x1E, kUp = 0xC8, kLeft = 0xCB;
// Bit 7 of command 123's second argument: the runner stays on the command until the input gives an
// answer. Without it the command stores what it finds, 0 if nothing is held, and goes on.
constexpr int kWait = 0x80;
// Put into the target variable beforehand, so that "nothing stored yet" can be told from a stored
// 0.
constexpr int kUnset = -7;

KitInputFrame K(std::vector<int> keys = {}) {
  KitInputFrame f;
  f.keys = std::move(keys);
  return f;
}

std::vector<KitInputFrame> Rep(const KitInputFrame& f, int n) { return std::vector<KitInputFrame>(n, f); }

// `a` is taken by value, so the caller's vector stays as it was and calls can be nested inside the
// case tables.
template <typename T>
std::vector<T> Cat(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A value stored after `waited` frames of waiting.
std::vector<int> After(int waited, int value) { return Cat(std::vector<int>(static_cast<size_t>(waited), kUnset), {value}); }

// The hat is an angle in hundredths of a degree, clockwise from up, with -1 for centred: 13500 is
// down-right, which the eight-way code reads as 3. The sticks in these tests use -1000 to 1000,
// with negative y for up.
KitInputFrame PadFrame(int buttons, int hat = -1, int x = 0, int y = 0) {
  KitInputFrame f;
  f.padPresent = true;
  f.padButtons = buttons;
  f.padHat = hat;
  f.padAxes[0] = x;
  f.padAxes[1] = y;
  return f;
}

// `buttons` is a bit mask: 1 left, 2 right, 4 middle.
KitInputFrame MouseFrame(int x, int y, int buttons, int wheel = 0) {
  KitInputFrame f;
  f.setMouse = true;
  f.mouseX = x;
  f.mouseY = y;
  f.mouseButtons = buttons;
  f.wheel = wheel;
  return f;
}

// Fixture that drives the polled input and the main runner by hand, with no real device. A test
// calls Start once per program, then Step once per frame; Poll alone moves the input on while the
// runner stands still.
class InputCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    EventSystemInstall();
    KitTestSetWindowActive(1);
    // The mouse test relies on this size: a pointer at x 9999 is expected to stop at 640.
    screenWidth = 640;
    screenHeight = 480;
    screenScale = 1;
    Settle();
  }
  void TearDown() override {
    KitTestInputStop();
    KitTestSetWindowActive(-1);
    InputReset();
    eventErrorSink = nullptr;
  }
  // Clears the input state and then polls three frames with nothing held, so that a key in the
  // next frame counts as a new press and nothing carries over from the case before.
  static void Settle() {
    InputReset();
    for (int i = 0; i < 3; ++i) Poll(K());
  }
  // The frame must be set before InputPoll, which reads it; the other way round each poll would
  // see the frame before.
  static void Poll(const KitInputFrame& f) {
    KitTestInputSetFrame(f);
    InputPoll();
  }
  // Starts the program as the page of map event 0; it runs from the next frame.
  static void Start(Program program) {
    // Variable 99 is the end marker: it becomes 1 only when the runner has passed every command of
    // the program. Tests read it to tell a waiting runner from one that went on.
    program.Let(V + 99, 1).End();
    world::SetUpMap(1, {program.list});
    gameMap.events[0].startRequest = 1;
    gameSystem.mainRunner.Init(true);
  }
  // One game frame: the poll, then the runner.
  static void Step(const KitInputFrame& f) {
    // Polling first lets a command answer from this very frame. It also means that input injected
    // by a command waits for the next poll.
    Poll(f);
    Frame();
  }
};

// The second argument of 123 holds the item in bits 0 to 3, confirm, cancel and sub in bits 4 to
// 6, the wait in bit 7 and the device from bit 8 up. Answers are 10, 11 and 12 for the buttons,
// keypad digits for directions (8 up, 4 left), 100 and up for keys, 20 and 21 for the left and
// right mouse button.
TEST_F(InputCommands, KeyInputReadsEveryKind) {
  struct Case {
    const char* name;
    std::vector<int> command;           // args of 123 after the code
    // The runner does not see these polls, so a key in them is already held when the command
    // starts.
    std::vector<KitInputFrame> before;  // polled before the event starts
    std::vector<KitInputFrame> frames;  // one per frame once it runs
    // Needs as many entries as `frames`, since one value is recorded per frame and the whole
    // vectors are compared.
    std::vector<int> values;            // variable 1 after each frame
    int repeatConfirm = 0, repeatCancel = 0;
  };
  const int kButtons = 0x10 | 0x20 | 0x40;
  // The repeat cases count polls from the press. Confirm: 1 before and 15 frames, answered on the
  // 16th poll. Cancel: 14 before and 2 frames, again the 16th. Up: 1 before and 16 frames, the
  // 17th. In the case with both keys, the cancel key's 16th poll falls on the second frame, where
  // the held confirm suppresses it; only the release and new press at the end give 11.
  const Case cases[] = {
      {"confirm, no wait, nothing held: 0 is stored", {V + 1, 0x10}, {}, {K()}, {0}},
      {"confirm, no wait, held", {V + 1, 0x10}, {K({kZ})}, {K({kZ})}, {10}},
      {"sub before the directions", {V + 1, kButtons | 3}, {}, {K({0x2A, kUp})}, {12}},
      {"wait: confirm held from before gives nothing, a new press 10",
       {V + 1, 0x10 | kWait}, {K({kZ})}, {K({kZ}), K(), K({kZ})}, {kUnset, kUnset, 10}},
      {"wait with confirm repeat: the next pulse of the held confirm",
       {V + 1, 0x10 | kWait}, {K({kZ})}, Rep(K({kZ}), 15), After(14, 10), 1},
      {"wait, cancel repeat counts while confirm is not held",
       {V + 1, 0x30 | kWait}, Rep(K({kX}), 14), Rep(K({kX}), 2), {kUnset, 11}, 1, 1},
      {"wait, a held confirm with its repeat on keeps the cancel repeat out; a new cancel press counts",
       {V + 1, 0x30 | kWait}, Cat(Rep(K({kX}), 12), Rep(K({kX, kZ}), 2)),
       {K({kX, kZ}), K({kX, kZ}), K({kX, kZ}), K({kZ}), K({kX, kZ})}, {kUnset, kUnset, kUnset, kUnset, 11}, 1, 1},
      {"up with wait: the first frame of the press", {V + 1, 3 | kWait}, {}, {K(), K({kUp})}, {kUnset, 8}},
      {"up with wait, held from before: the direction repeat pulse",
       {V + 1, 3 | kWait}, {K({kUp})}, Rep(K({kUp}), 16), After(15, 8)},
      {"four-way code", {V + 1, 1}, {}, {K({kUp, kLeft})}, {4}},
      {"eight-way code", {V + 1, 2}, {}, {K({kUp, kLeft})}, {7}},
      {"vertical", {V + 1, 7}, {}, {K({kUp, kLeft})}, {8}},
      {"horizontal", {V + 1, 8}, {}, {K({kUp, kLeft})}, {4}},
      {"item 9 names no direction", {V + 1, 9}, {}, {K({kUp})}, {0}},
      {"keyboard, wait: the key held at the start is no answer", {V + 1, 0x100 | kWait}, {K({kZ})},
       {K({kZ}), K({kZ, kA})}, {kUnset, 130}},
      {"keyboard, one given code", {V + 1, 0x1100, 130}, {}, {K({kZ})}, {0}},
      {"keyboard, one given code held", {V + 1, 0x1100, 130}, {}, {K({kA})}, {130}},
      {"keyboard, the code bit without its argument reads any key", {V + 1, 0x1100}, {}, {K({kZ})}, {144}},
      {"pad button, wait: the remembered button hides the ones after it until released",
       {V + 1, 0x200 | kWait}, {PadFrame(0x10)},
       {PadFrame(0x10), PadFrame(0x10 | 0x40), PadFrame(0x40)}, {kUnset, kUnset, 303}},
      {"mouse buttons held, no wait: the left first", {V + 1, 0x300 | 0x30}, {}, {MouseFrame(5, 5, 3)}, {20}},
      {"mouse, wait: a held button counts only when newly pressed", {V + 1, 0x300 | 0x20 | kWait},
       {MouseFrame(5, 5, 2)}, {MouseFrame(5, 5, 2), MouseFrame(5, 5, 0), MouseFrame(5, 5, 2)}, {kUnset, kUnset, 21}},
      {"mouse x", {V + 1, 0x301}, {}, {MouseFrame(33, 44, 0)}, {33}},
      {"mouse y", {V + 1, 0x302}, {}, {MouseFrame(33, 44, 0)}, {44}},
      {"wheel", {V + 1, 0x303}, Rep(K(), 2), {MouseFrame(1, 1, 0, -2)}, {-2}},
      {"stick angle up", {V + 1, 0x403}, {}, {PadFrame(0, -1, 0, -1000)}, {2700}},
      {"stick angle right", {V + 1, 0x403}, {}, {PadFrame(0, -1, 1000, 0)}, {0}},
      {"stick magnitude", {V + 1, 0x404}, {}, {PadFrame(0, -1, 300, -400)}, {500}},
      {"trigger of a missing pad", {V + 1, 0x409}, {}, {K()}, {-3}},
      {"hat as eight ways", {V + 1, 0x502}, {}, {PadFrame(0, 13500)}, {3}},
      {"hat as four ways, centred", {V + 1, 0x501}, {}, {PadFrame(0, -1)}, {0}},
      {"hat vertical", {V + 1, 0x507}, {}, {PadFrame(0, 22500)}, {2}},
  };
  for (const Case& c : cases) {
    Reset();
    Settle();
    gameSystem.repeatConfirmKey = c.repeatConfirm;
    gameSystem.repeatCancelKey = c.repeatCancel;
    gameVariables.SetNumber(V + 1, kUnset);
    // Ages the held keys without running the event: 14 polls of the cancel key bring it to just
    // before its repeat pulse.
    for (const KitInputFrame& f : c.before) Poll(f);
    Program p;
    std::vector<int> args{123};
    args.insert(args.end(), c.command.begin(), c.command.end());
    p.Op(args);
    Start(p);
    std::vector<int> got;
    for (const KitInputFrame& f : c.frames) {
      Step(f);
      got.push_back(Var(1));
    }
    EXPECT_EQ(got, c.values) << c.name;
    Step(K());  // an answered wait lets the runner go on in the next frame
    EXPECT_EQ(Var(99), 1) << c.name << ": the runner went on";
  }
}

// The fourth argument names variable 2, which holds the number of the touch point. Positions are
// divided by the screen scale and rounded down: at scale 2, 100 becomes 50 and 479 becomes 239.
TEST_F(InputCommands, TouchPoints) {
  struct Case {
    int item;
    int number;
    int scale;
    int expected;
  };
  const Case cases[] = {
      {1, 0, 1, 100}, {2, 0, 1, 479}, {3, 0, 1, 7}, {4, 0, 1, -1},  // an item without a meaning
      {1, 2, 1, -1},  {1, -1, 1, -1},                               // no such touch point
      {1, 0, 2, 50},  {2, 0, 2, 239},
  };
  for (const Case& c : cases) {
    Reset();
    Settle();
    screenScale = c.scale;
    KitInputFrame f;
    // One touch point only, so numbers 2 and -1 find none and give -1. Its third field, -7, is
    // expected back as 7 from item 3.
    f.touches = {KitTouchPoint{100, 479, -7}};
    gameVariables.SetNumber(V + 2, c.number);
    Program p;
    p.Op({123, V + 1, 0x600 | c.item, V + 2});
    Start(p);
    Step(f);
    EXPECT_EQ(Var(1), c.expected) << "item " << c.item << " touch " << c.number << " scale " << c.scale;
  }
  // The last cases leave the scale at 2, and TearDown does not put this global back.
  screenScale = 1;
}

TEST_F(InputCommands, AWaitHoldsTheRunnerUntilAnswered) {
  Program p;
  p.Op({123, V + 1, 0x10 | kWait});
  Start(p);
  Step(K());
  EXPECT_TRUE(gameSystem.mainRunner.waitKey);
  EXPECT_EQ(Var(99), 0) << "the next command waits";
  // An open keyboard entry holds the reading: nothing is read, the wait goes on.
  gameSystem.textInputState = 1;
  Step(K({kZ}));
  EXPECT_TRUE(gameSystem.mainRunner.waitKey);
  gameSystem.textInputState = 0;
  // Releases the key pressed while the entry was open; without this frame the next one would show
  // it as held from before, which does not answer a wait.
  Step(K());
  Step(K({kZ}));
  EXPECT_EQ(Var(1), 10);
  Step(K());
  EXPECT_EQ(Var(99), 1);
}

// A waiting runner has already moved `pc` past its command, so the 123 is found at pc - 1. When
// another command stands there, the wait is dropped without storing anything, even though confirm
// is pressed in that frame.
TEST_F(InputCommands, AWaitWhoseCommandIsGoneEndsUnstored) {
  gameVariables.SetNumber(V + 1, kUnset);
  Program p;
  p.Op({123, V + 1, 0x10 | kWait});
  Start(p);
  Step(K());
  Game_EventRunner& r = gameSystem.mainRunner;
  ASSERT_TRUE(r.waitKey);
  (*r.commandList)[static_cast<size_t>(r.pc - 1)].args = {103};  // the list no longer holds the 123
  Step(K({kZ}));
  EXPECT_FALSE(r.waitKey);
  EXPECT_EQ(Var(1), kUnset);
  Step(K());
  EXPECT_EQ(Var(99), 1);
}

// With no arguments 123 has no wait bit, so all three commands and the end marker run in a single
// frame.
TEST_F(InputCommands, MissingArgumentsReadZero) {
  Program p;
  p.Op({123}).Op({125}).Op({126});
  Start(p);
  Step(K({kZ}));
  EXPECT_EQ(Var(99), 1);
  EXPECT_EQ(inputState.autoInput.autoGiven, 1) << "125 marks the input given whatever follows";
  Poll(K());
  EXPECT_FALSE(inputState.buttons[0]);
}

// Bits 28 and up of 125's first argument choose the kind: 0 buttons, 1 a key, 2 the mouse. For
// buttons, bit 0 is confirm and bit 7 up. For the mouse, bits 0 to 2 are its buttons, 3 the
// position and 4 the wheel. Key codes are clamped to 100 to 355 before 100 is taken off: 50 gives
// index 0, 400 gives 255, and 128 gives 28, the Enter key.
TEST_F(InputCommands, AutoInputActsOnTheNextPollOnly) {
  struct Case {
    const char* name;
    std::vector<int> command;
    bool (*check)(const InputState&);
  };
  const Case cases[] = {
      {"confirm and up", {125, 0x81}, [](const InputState& in) { return in.buttons[0] && in.up && !in.down; }},
      {"bit 3 names nothing", {125, 0x08}, [](const InputState& in) { return !in.buttons[3] && in.dir8 == 0; }},
      {"cancel, sub, down, left, right", {125, 0x76},
       [](const InputState& in) { return in.buttons[1] && in.buttons[2] && in.down && in.left && in.right; }},
      {"a key below 100 counts as 100", {125, 1 << 28, 50}, [](const InputState& in) { return in.keys[0] != 0; }},
      {"a key above 355 counts as 355", {125, 1 << 28, 400}, [](const InputState& in) { return in.keys[255] != 0; }},
      {"Enter injected", {125, 1 << 28, 128}, [](const InputState& in) { return in.autoEnterLast && in.buttons[0]; }},
      {"mouse buttons and position", {125, 2 << 28 | 0x0F, 100, 60},
       [](const InputState& in) {
         return in.mouseHeld[0] && in.mouseHeld[1] && in.mouseHeld[2] && in.mouseX == 100 && in.mouseY == 60;
       }},
      {"position and wheel share their argument", {125, 2 << 28 | 0x18, 7, 9},
       [](const InputState& in) { return in.wheel == 7 && in.mouseX == 7 && in.mouseY == 9; }},
  };
  for (const Case& c : cases) {
    Reset();
    Settle();
    inputState.mouseEnabled = 0;  // the mouse position comes from the injection alone
    Program p;
    p.Op(c.command);
    Start(p);
    // The command runs after this frame's poll, so its input shows only after the poll that
    // follows. That poll also clears the given mark, and the one after it must find nothing.
    Step(K());
    Poll(K());
    EXPECT_TRUE(c.check(inputState)) << c.name;
    EXPECT_EQ(inputState.autoInput.autoGiven, 0) << c.name;
    Poll(K());
    const InputState& in = inputState;
    EXPECT_FALSE(in.buttons[0] || in.buttons[1] || in.up || in.down || in.mouseHeld[0] || in.keys[0] || in.wheel)
        << c.name << ": nothing is left the poll after";
  }
}

// The mouse queries of the second command (kind 3) read the input as this frame's poll left it:
// buttons 2 pressed, 1 held; wheel and motion; the position with automatic input and switches applied.
TEST_F(InputCommands, MouseQueriesReadThePolledInput) {
  const int T = tileSize;
  const int subs[] = {7, 8, 9, 10, 11, 12, 13, 20, 21};
  // Runs all nine queries in one frame and returns their results in the order of `subs`, so index
  // 0 is query 7 (left button) and index 6 is query 13 (event under the pointer). Each call polls
  // exactly once, so presses and motion are measured against the call before.
  auto Query = [&](const KitInputFrame& f) {
    Program p;
    for (size_t i = 0; i < std::size(subs); ++i) p.Op({124, V + 1 + static_cast<int>(i), 3 << 12, subs[i]});
    Start(p);
    Step(f);
    std::vector<int> got;
    for (size_t i = 0; i < std::size(subs); ++i) got.push_back(Var(1 + static_cast<int>(i)));
    return got;
  };
  // Mouse button bits; this kLeft hides the key index of the same name for the rest of the test.
  constexpr int kLeft = 1, kRight = 2, kMiddle = 4;
  const int far = 8 * T;  // no map event there
  // Gives the first query a position to move from: its motion is 10 and 20.
  Poll(MouseFrame(far - 10, far - 20, 0));
  //                                                  7  8  9  10  11  12  13  20   21
  EXPECT_EQ(Query(MouseFrame(far, far, kLeft, 3)), (std::vector<int>{2, 0, 0, 3, 10, 20, -1, far, far}));
  // Left is now held from the query before and reads 1, middle is new and reads 2, and the unmoved
  // pointer gives no motion.
  EXPECT_EQ(Query(MouseFrame(far, far, kLeft | kMiddle)), (std::vector<int>{1, 0, 2, 0, 0, 0, -1, far, far}));
  EXPECT_EQ(Query(MouseFrame(far + 5, far, kRight)), (std::vector<int>{0, 2, 0, 0, 5, 0, -1, far + 5, far}));
  // Beyond the screen the position stops at its edge.
  EXPECT_EQ(Query(MouseFrame(9999, -50, 0)), (std::vector<int>{0, 0, 0, 0, 640 - far - 5, -far, -1, 640, 0}));

  // Automatic buttons and position act on the next poll: a click on map event 0, whatever the device.
  Program click;
  click.Op({125, 2 << 28 | 0x01 | 0x08, T / 4, T * 3 / 4});
  Start(click);
  // Only runs the click command; the poll inside the next Query is the one that applies it, over
  // the device's own position.
  Step(MouseFrame(far, far, 0));
  const std::vector<int> clicked = Query(MouseFrame(far, far, 0));
  EXPECT_EQ(clicked[0], 2);
  EXPECT_EQ(clicked[6], 0) << "the event under the automatic position";
  EXPECT_EQ(clicked[7], T / 4);
  EXPECT_EQ(clicked[8], T * 3 / 4);

  // The mouse switched off: the device's buttons and wheel no longer reach the game.
  inputState.mouseEnabled = 0;
  const std::vector<int> off = Query(MouseFrame(far, far, kLeft | kRight, 4));
  EXPECT_EQ(off[0], 0);
  EXPECT_EQ(off[1], 0);
  EXPECT_EQ(off[3], 0);
}

// In 126, bits 0 to 7 pick the buttons as in 125, and bits 8 and 9 the mode: 0 on, 1 off for the
// player, 2 or 3 off everywhere. With 1 in bit 28, the low bits choose keys (0), mouse (1), pad
// (2) or all three (3), and bit 8 means off.
TEST_F(InputCommands, InputControlSwitchesButtonsKeysMouseAndPad) {
  struct Case {
    const char* name;
    std::vector<int> command;
    bool (*check)(const InputState&);
  };
  const Case cases[] = {
      {"confirm off for the player only", {126, 0x101},
       [](const InputState& in) { return in.buttonEnabled[0] == 1 && in.playerButtonEnabled[0] == 0; }},
      {"confirm off everywhere", {126, 0x201},
       [](const InputState& in) { return in.buttonEnabled[0] == 0 && in.playerButtonEnabled[0] == 0; }},
      {"mode 3 is off everywhere too; up is bit 7", {126, 0x380},
       [](const InputState& in) { return in.buttonEnabled[kInputUp] == 0 && in.buttonEnabled[kInputDown] == 1; }},
      {"every key off", {126, 1 << 28 | 0x100, -1},
       [](const InputState& in) { return in.keyEnabled[0] == 0 && in.keyEnabled[255] == 0 && in.mouseEnabled; }},
      {"one key from a variable", {126, 1 << 28 | 0x100, V + 5},
       [](const InputState& in) { return in.keyEnabled[kZ] == 0 && in.keyEnabled[kX] == 1; }},
      {"a key below 100 counts as 100", {126, 1 << 28 | 0x100, 5},
       [](const InputState& in) { return in.keyEnabled[0] == 0; }},
      {"mouse off", {126, 1 << 28 | 0x101}, [](const InputState& in) { return in.mouseEnabled == 0 && in.padEnabled; }},
      {"pad off", {126, 1 << 28 | 0x102}, [](const InputState& in) { return in.padEnabled == 0 && in.mouseEnabled; }},
      {"everything off", {126, 1 << 28 | 0x103},
       [](const InputState& in) { return !in.padEnabled && !in.mouseEnabled && !in.keyEnabled[100]; }},
      {"sub-kinds above 3 do nothing", {126, 1 << 28 | 0x104},
       [](const InputState& in) { return in.padEnabled && in.mouseEnabled && in.keyEnabled[100]; }},
  };
  for (const Case& c : cases) {
    Reset();
    Settle();
    // Key code 144 is index 44, kZ; the case that passes V + 5 must switch off that key and leave
    // kX on.
    gameVariables.SetNumber(V + 5, 144);
    Program p;
    p.Op(c.command);
    Start(p);
    Step(K());
    EXPECT_TRUE(c.check(inputState)) << c.name;
  }
  // Switching back on: every key with -1 and bit 8 clear.
  Program p;
  // Each switch-off is followed by its switch-on within one frame, so the checks see the later
  // command win. Mode 0 has to restore both the general and the player's flag, as mode 2 cleared
  // both.
  p.Op({126, 1 << 28 | 0x100, -1}).Op({126, 1 << 28, -1}).Op({126, 0x201}).Op({126, 0x001});
  Start(p);
  Step(K());
  EXPECT_EQ(inputState.keyEnabled[kZ], 1);
  EXPECT_EQ(inputState.buttonEnabled[0], 1);
  EXPECT_EQ(inputState.playerButtonEnabled[0], 1);
}

}  // namespace
