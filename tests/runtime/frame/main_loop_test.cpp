#include "runtime/main_loop.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "data/game_basic_info.h"
#include "events/store/game_system.h"
#include "platform/base/kit_clock.h"
#include "platform/system/kit_system.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/replay.h"
#include "platform/system/kit_input.h"
#include "core/runtime_state.h"

namespace {

std::vector<std::string> trace;
int framesLeft = 0;
int drawn = 0;

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KitTestClockUseManual(1000000, 50);
    trace.clear();
    drawn = 0;
    frameCalls = FrameCalls();
    frameClock = FrameClock();
    FrameMeterReset();
    runtimeState = RuntimeState();
    runtimeState.gameState = 1;
    frameStep = 1;
    savedVersion_ = dataVersion;
  }
  void TearDown() override {
    frameCalls = FrameCalls();
    runtimeState = RuntimeState();
    dataVersion = savedVersion_;
    KitTestClockUseReal();
    DxSystemEnd();  // a close request that a test made must not end the next test's loop at once
  }
  int savedVersion_ = 0;
};

void InstallTrace() {
  frameCalls.mapUpdate = [] { trace.push_back("map"); };
  frameCalls.playerUpdate = [](bool second, bool first) {
    trace.push_back(std::string("player") + (first ? "1" : "") + (second ? "2" : ""));
  };
  frameCalls.backgroundsUpdate = [] { trace.push_back("backgrounds"); };
  frameCalls.internetPoll = [] { trace.push_back("internet"); };
  frameCalls.mainRunnerUpdate = [] { trace.push_back("runner"); };
  frameCalls.parallelCommonEvents = [] { trace.push_back("parallel"); };
  frameCalls.performTransfer = [] { trace.push_back("transfer"); };
  frameCalls.choiceUpdate = [] { trace.push_back("choice"); };
  frameCalls.messageUpdate = [] { trace.push_back("message"); };
  frameCalls.picturesUpdate = [] { trace.push_back("pictures"); };
  frameCalls.soundUpdate = [] { trace.push_back("sound"); };
  frameCalls.transitionUpdate = [] { trace.push_back("transition"); };
  frameCalls.effectsUpdate = [] { trace.push_back("effects"); };
  frameCalls.flushSaves = [] { trace.push_back("flush"); };
}

std::string Joined() {
  std::string s;
  for (const std::string& t : trace) s += (s.empty() ? "" : " ") + t;
  return s;
}

TEST_F(MainLoopTest, UpdateOrderFollowsTheEditorVersion) {
  InstallTrace();
  FramePacing pacing;
  runtimeState.transferPending = true;
  dataVersion = 231;
  GameFrame(pacing);
  EXPECT_EQ(Joined(),
            "map player1 backgrounds internet runner parallel player2 transfer choice message pictures sound "
            "transition effects flush");
  trace.clear();
  dataVersion = 230;
  GameFrame(pacing);
  EXPECT_EQ(Joined(),
            "map runner parallel player12 transfer choice message pictures sound transition effects backgrounds "
            "internet flush");
}

// The frame counter counts modulo 10,000,000 from whatever int a game set it to, without overflow at
// the int range's end; a negative counter keeps its sign and counts up towards 0.
TEST_F(MainLoopTest, FrameCounterComesBackIntoItsRange) {
  InstallTrace();
  FramePacing pacing;
  const int cases[][2] = {{5, 6},          {9999999, 0},     {INT_MAX, 7483648}, {2000000000, 1},
                          {-1, 0},         {-5, -4},         {INT_MIN, -7483647}, {-2000000000, -9999999}};
  for (const auto& c : cases) {
    frameClock.frameCounter = c[0];
    GameFrame(pacing);
    EXPECT_EQ(frameClock.frameCounter, c[1]) << c[0];
  }
  // A game that set -60 and waits for 0 waits 60 frames.
  frameClock.frameCounter = -60;
  for (int i = 0; i < 5; ++i) GameFrame(pacing);
  EXPECT_EQ(frameClock.frameCounter, -55);
  for (int i = 0; i < 55; ++i) GameFrame(pacing);
  EXPECT_EQ(frameClock.frameCounter, 0);
}

// The play time a game set (system value 29) counts on by whole seconds and stops at the int range's end.
TEST_F(MainLoopTest, PlayTimeStopsAtTheIntRangesEnd) {
  for (int start : {7, INT_MAX - 1, INT_MAX}) {
    FrameMeterReset();
    frameClock.playTime = start;
    FrameMeter(false);
    KitTestClockAdvance(2500000);
    FrameMeter(false);
    EXPECT_EQ(frameClock.playTime, start == 7 ? 9 : INT_MAX) << start;
  }
}

TEST_F(MainLoopTest, FrameEndsEarlyWhenASaveWasLoaded) {
  InstallTrace();
  frameCalls.mainRunnerUpdate = [] {
    trace.push_back("runner");
    loadedThisFrame = 1;
  };
  FramePacing pacing;
  pacing.drawThisFrame = true;
  dataVersion = 231;
  GameFrame(pacing);
  EXPECT_EQ(Joined(), "map player1 backgrounds internet runner parallel");
  EXPECT_FALSE(pacing.presentPending);  // nothing drawn
  loadedThisFrame = 0;
}

TEST_F(MainLoopTest, RunsAtSixtyFramesASecondAndPlayTimeAdvances) {
  framesLeft = 190;
  frameCalls.functionKeys = [] {
    if (--framesLeft == 0) runtimeState.gameState = 0;
  };
  frameCalls.drawMap = [] { ++drawn; };
  SetFrameSkipLevel(0);
  FramePacing pacing;
  MainLoopFrame(pacing);
  EXPECT_EQ(runtimeState.gameState, 0);
  EXPECT_GE(frameClock.measuredFps, 58);
  EXPECT_LE(frameClock.measuredFps, 62);
  EXPECT_GE(frameClock.playTime, 2);
  EXPECT_GE(drawn, 185);
}

std::vector<int64_t> flips;

TEST_F(MainLoopTest, FramesAreEvenFromTheFirstAndACommandsWaitLengthensOne) {
  // The poll follows the present, so its time is the frame's flip.
  flips.clear();
  frameCalls.inputPoll = [] { flips.push_back(KitTimeGetMicros()); };
  frameCalls.functionKeys = [] {
    if (flips.size() == 20) runtimeState.extraWaitMillis = 30;  // the wait command, in frame 20
    if (flips.size() == 25) runtimeState.gameState = 0;
  };
  FramePacing pacing;
  MainLoopFrame(pacing);
  ASSERT_EQ(flips.size(), 25u);
  // Well inside the meter's first half second: no frame is paced by the slow path's whole
  // milliseconds (the manual clock adds 50 us at every read).
  for (size_t i = 1; i < flips.size(); ++i) {
    const int64_t interval = flips[i] - flips[i - 1];
    const int64_t expected = i == 20 ? 46000 : 16651;
    EXPECT_GE(interval, expected) << i;
    EXPECT_LE(interval, expected + 500) << i;
  }
}

TEST_F(MainLoopTest, SkipLevelTwoDrawsAtMostOneFrameInFour) {
  int updates = 0;
  static int* updatesPtr;
  updatesPtr = &updates;
  frameCalls.mapUpdate = [] { ++*updatesPtr; };
  framesLeft = 200;
  frameCalls.functionKeys = [] {
    if (--framesLeft == 0) runtimeState.gameState = 0;
  };
  frameCalls.drawMap = [] { ++drawn; };
  SetFrameSkipLevel(2);
  EXPECT_EQ(frameClock.drawRate, 0.25f);
  FramePacing pacing;
  MainLoopFrame(pacing);
  EXPECT_EQ(updates, 200);
  EXPECT_LE(drawn, 50);
  EXPECT_GE(drawn, 45);
}

TEST_F(MainLoopTest, FrameLengthsAndSkipLevels) {
  EXPECT_EQ(FrameMillisFor(1), 17);
  EXPECT_EQ(FrameMillisFor(2), 33);
  SetFrameSkipLevel(7);
  EXPECT_EQ(frameClock.skipLevel, 2);
  SetFrameSkipLevel(-1);
  EXPECT_EQ(frameClock.skipLevel, 0);
  EXPECT_EQ(frameClock.drawRate, 1.0f);
}

TEST_F(MainLoopTest, ReplayKeysSpeedUpAndCancelEndsTheReplay) {
  // The input of frame i is set by the frame before it; each frame notes the frame length that the
  // frame before chose from its live buttons.
  static FramePacing* pacingSeen;
  static std::vector<int> lengths;
  static int frame;
  FramePacing pacing;
  pacingSeen = &pacing;
  lengths.clear();
  frame = 1;
  auto input = [](int i) {
    KitInputFrame f;
    if (i <= 3) f.keys = {0x2C};                // confirm: fast
    else if (i <= 6) f.keys = {0x2C, 0x2A};     // confirm and sub: faster
    else if (i == 9) f.keys = {0x2D};           // cancel: the replay ends
    return f;
  };
  static KitInputFrame (*inputOf)(int);
  inputOf = input;
  KitTestSetWindowActive(1);
  KitTestInputSetFrame(input(1));
  replayRecorder = ReplayRecorder();
  for (int run = 0; run < 3; ++run) {
    replayRecorder.entries.push_back(240);
    replayRecorder.values.push_back(0);
  }
  replayPlaying = 1;
  replayEnded = 0;
  frameCalls.inputPoll = &InputPoll;
  frameCalls.replayEnded = [] {
    if (!(replayPlaying && replayEnded)) return false;
    replayPlaying = replayEnded = 0;
    return true;
  };
  frameCalls.functionKeys = [] {
    if (frame > 1) lengths.push_back(pacingSeen->frameMillis);
    ++frame;
    KitTestInputSetFrame(inputOf(frame));
  };
  MainLoopFrame(pacing);
  EXPECT_EQ(lengths, (std::vector<int>{5, 5, 5, 1, 1, 1, 17, 17}));
  EXPECT_EQ(runtimeState.gameState, 0) << "back to the title point";
  EXPECT_EQ(replayPlaying, 0);
  KitTestInputStop();
  KitTestSetWindowActive(-1);
  replayRecorder = ReplayRecorder();
}

TEST_F(MainLoopTest, ClosingTheWindowLeavesTheLoop) {
  framesLeft = 5;
  frameCalls.functionKeys = [] {
    if (--framesLeft == 0) KitTestRequestClose();
  };
  FramePacing pacing;
  MainLoopFrame(pacing);
  EXPECT_EQ(runtimeState.gameState, 1);
  EXPECT_LE(framesLeft, 0);
}

}  // namespace
