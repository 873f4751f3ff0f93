// The screen commands: 151 tone or flash (percents from the option word's bytes or from value
// arguments, flash by bit 24); 160-162 transitions; 177/178 the frozen map display; the transitions
// of the map transfer.
#include <gtest/gtest.h>

#include "core/runtime_state.h"
#include "events/event_world.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/graphics/kit_screen.h"

namespace {

using world::V;

// The reset before each run clears the tone and flash of the run before, so a total of 0
// afterwards means the command did not set it.
void Run151(std::vector<int> args) {
  world::Reset();
  world::Program p;
  args.insert(args.begin(), 151);
  p.Op(args);
  world::RunAsCommon(p);
}

TEST(ScreenColor, TonesAndFlashes) {
  // A tone percent p becomes (p - 100) * 255 / 100, so 0, 100 and 200 give -255, 0 and 255. The
  // total is one more than the frames given, hence 1 for 0 frames.
  Run151({0 | 100 << 8 | 200 << 16, 0});  // bytes: R 0 %, G 100 %, B 200 %, tone, 0 frames
  EXPECT_EQ(gameSystem.toneTarget[0], -255);
  EXPECT_EQ(gameSystem.toneTarget[1], 0);
  EXPECT_EQ(gameSystem.toneTarget[2], 255);
  EXPECT_EQ(gameSystem.toneTotal, 1);

  world::Reset();
  gameVariables.SetNumber(V + 1, 13000);  // a percent from a variable: held, not wrapped to black
  gameVariables.SetNumber(V + 2, 30);
  world::Program p;
  // After the option word come the frames, then red, green and blue. Red is (13000 - 100) * 255 /
  // 100 = 32895, which is held at 32767, since in 16 bits it would wrap to -32641. Blue at 50
  // percent is -127.5, cut to -127.
  p.Op({151, 0, V + 2, V + 1, 100, 50});
  world::RunAsCommon(p);
  EXPECT_EQ(gameSystem.toneTarget[0], 32767);
  EXPECT_EQ(gameSystem.toneTarget[1], 0);
  EXPECT_EQ(gameSystem.toneTarget[2], -127);
  EXPECT_EQ(gameSystem.toneTotal, 31);

  // A flash has no neutral middle: 100 percent is already the full 255, where the same byte in a
  // tone gives 0.
  Run151({1 << 24 | 100 | 100 << 8 | 100 << 16, 20});  // a white flash of 20 frames
  EXPECT_EQ(gameSystem.screenFlashColor[0], 255);
  EXPECT_EQ(gameSystem.screenFlashTotal, 21);
  EXPECT_EQ(gameSystem.toneTotal, 0) << "the tone is untouched";
}

class Transitions : public ::testing::Test {
 protected:
  void SetUp() override {
    saved[0] = screenWidth;
    saved[1] = screenHeight;
    screenWidth = screenHeight = 8;
    kit::BackScreenResize(8, 8);
    DxScreenSetDrawTarget(-2);
    world::Reset();
  }
  void TearDown() override {
    // Several tests end with a transition still running or hold a frozen screen, so the whole
    // state is replaced before the next one.
    runtimeState = RuntimeState();
    screenWidth = saved[0];
    screenHeight = saved[1];
  }
  // Starts the program as a common event and runs `frames` frames of the event system.
  static void Start(world::Program p, int frames) {
    // The event starts by itself for as long as V + 99 is 0, and this last command sets it to 1 so
    // that the program runs once. A test that aborts the program before this point has to set the
    // variable itself.
    p.Let(V + 99, 1).End();
    world::AddCommon(p, 0x21);
    commonEventList.back().conditionVariable = V + 99;
    PreprocessCommonEvents();
    gameSystem.mainRunner.Init(true);
    for (int i = 0; i < frames; ++i) world::Frame();
  }
  int saved[2] = {0, 0};
};

TEST_F(Transitions, SettingInBothForms) {
  world::Program p;
  // The low 16 bits of the word are the frames and bit 16 is the wait flag; number -1 stands for
  // the plain fade and needs no database row.
  p.Op({160, -1, 30 | 1 << 16});
  world::RunAsCommon(p);
  EXPECT_EQ(gameSystem.transitionNumber, -1);
  EXPECT_EQ(gameSystem.transitionFrames, 30);
  EXPECT_EQ(gameSystem.transitionFlag, 1);
  EXPECT_TRUE(runtimeState.transitionPlainFade);
  EXPECT_EQ(runtimeState.transitionFrames, 30);
  EXPECT_TRUE(runtimeState.transitionWait);

  world::Reset();
  systemDatabase.types[11].itemCodes = {2000};
  systemDatabase.types[11].rows.resize(1);
  systemDatabase.types[11].rows[0].strings = {"Picture/none.png"};
  gameVariables.SetNumber(V + 1, 45);
  world::Program q;
  // With a fourth argument the low 16 bits, here 0xFFFF, are ignored and V + 1 supplies 45, while
  // bit 16 of the word still sets the wait flag.
  q.Op({160, 0, 0x1FFFF, V + 1});  // frames from the value argument
  world::RunAsCommon(q);
  EXPECT_EQ(gameSystem.transitionFrames, 45);
  EXPECT_EQ(gameSystem.transitionFlag, 1);
  EXPECT_FALSE(runtimeState.transitionPlainFade);
  EXPECT_EQ(runtimeState.transitionImageName, dataPath + "Picture/none.png");
  EXPECT_EQ(runtimeState.transitionImage, -1) << "a missing file: the scene shows at once";

  world::Reset();
  world::Program r;
  r.Op({160, -1, 0xFFFF});
  world::RunAsCommon(r);
  EXPECT_EQ(gameSystem.transitionFrames, 65535) << "the short form's 16 bits, unsigned";
  EXPECT_EQ(gameSystem.transitionFlag, 0);
}

TEST_F(Transitions, PrepareWaitsForAWindowOrARunningTransition) {
  runtimeState.windowOpen = true;
  world::Program p;
  p.Op({161}).Let(V + 1, 1).Op({162}).Let(V + 2, 1);
  // Three frames pass with the runner held at 161, so neither assignment has been reached.
  Start(p, 3);
  EXPECT_FALSE(runtimeState.transitionPrepared);
  EXPECT_EQ(world::Var(1), 0) << "161 is tried again every frame";
  runtimeState.windowOpen = false;
  runtimeState.transitionRunning = true;  // another transition still runs
  world::Frame();
  EXPECT_FALSE(runtimeState.transitionPrepared);
  runtimeState.transitionRunning = false;
  // With nothing in the way, this one frame runs 161, both assignments and 162. Executing uses up
  // the prepared state, and without the wait flag the runner does not stop behind it.
  world::Frame();
  EXPECT_EQ(world::Var(2), 1);
  EXPECT_TRUE(runtimeState.transitionRunning);
  EXPECT_FALSE(runtimeState.transitionPrepared);
  EXPECT_GT(runtimeState.captureBuffer, 0) << "the grab made its buffer";
  // The program has no command 160, so the 20 frames come from the state it started with.
  EXPECT_EQ(runtimeState.runCounter, 20);
}

TEST_F(Transitions, ExecuteWithoutPrepareAndWhileOneRuns) {
  world::Program p;
  p.Op({162}).Let(V + 1, 1).Op({162}).Let(V + 2, 1);
  Start(p, 2);
  EXPECT_EQ(world::Var(1), 1) << "162 prepares by itself";
  EXPECT_EQ(world::Var(2), 0) << "the second waits while the first runs";
  EXPECT_FALSE(runtimeState.transitionPrepared) << "nothing is grabbed while one runs";
  // Ending the first transition by hand frees the second 162, which starts a new one in the next
  // frame; that is why a transition is running again at the end.
  runtimeState.EndTransition();
  world::Frame();
  EXPECT_EQ(world::Var(2), 1);
  EXPECT_TRUE(runtimeState.transitionRunning);
}

TEST_F(Transitions, RunnersWaitWithTheWaitFlagAndAnAbortEndsTheTransition) {
  world::Program p;
  p.Op({160, -1, 20 | 1 << 16}).Op({162}).Let(V + 1, 1);
  Start(p, 3);
  EXPECT_TRUE(runtimeState.transitionRunning);
  EXPECT_EQ(world::Var(1), 0) << "the wait flag holds the runner";
  // The abort cuts the program off before its own closing assignment to V + 99.
  gameVariables.SetNumber(V + 99, 1);  // the auto-start event does not start again
  runtimeState.mainAbortRequest = true;
  world::Frame();
  EXPECT_FALSE(runtimeState.transitionRunning) << "the abort ended it";

  // Without the wait flag the runner goes on while the transition runs.
  world::Reset();
  world::Program q;
  q.Op({160, -1, 20}).Op({162}).Let(V + 1, 1);
  Start(q, 2);
  EXPECT_TRUE(runtimeState.transitionRunning);
  EXPECT_EQ(world::Var(1), 1);
  gameVariables.SetNumber(V + 99, 1);
  // The same abort as above, but here the runner has already gone past 162, so the transition is
  // not tied to it.
  runtimeState.mainAbortRequest = true;
  world::Frame();
  EXPECT_TRUE(runtimeState.transitionRunning) << "nobody waits for it: it runs on";
}

// A missing rule image draws nothing, yet its run lasts its frames and a runner with the wait flag
// waits them all; the first phase of the two-phase transfer holds runners without the flag.
TEST_F(Transitions, RunnersWaitOutAMissingRuleImageAndTheHiddenScene) {
  systemDatabase.types[11].itemCodes = {2000};
  systemDatabase.types[11].rows.resize(1);
  systemDatabase.types[11].rows[0].strings = {"Picture/none.png"};
  world::Program p;
  p.Op({160, 0, 5 | 1 << 16}).Op({162}).Let(V + 1, 1);
  Start(p, 1);
  ASSERT_TRUE(runtimeState.transitionRunning);
  EXPECT_EQ(runtimeState.runImage, -1);
  int frames = 0;
  // The world's frame runs the events alone, so the loop advances the transition itself, and does
  // so first: in the fifth pass the run ends and the runner goes on within that same pass. The
  // limit of 20 stops a runner that never gets free.
  while (world::Var(1) == 0 && frames < 20) {  // the rest of each frame: the transition's update and draw
    runtimeState.UpdateTransition();
    runtimeState.DrawTransition();
    world::Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 5);
  EXPECT_FALSE(runtimeState.transitionRunning);

  world::Reset();
  world::Program q;
  // Bits 4 and up of the last argument choose the transition of the transfer, and 2 is the
  // two-phase one. No wait flag is set, so the hidden scene alone is what holds the runner.
  q.Op({130, -1, 2, 3, 1, 2 << 4}).Let(V + 1, 1);
  Start(q, 2);
  ASSERT_TRUE(runtimeState.transitionHideScene);
  EXPECT_FALSE(runtimeState.transitionWait);
  EXPECT_EQ(world::Var(1), 0) << "the hidden scene holds the runner";
  gameVariables.SetNumber(V + 99, 1);
  runtimeState.mainAbortRequest = true;
  world::Frame();
  EXPECT_FALSE(runtimeState.transitionRunning) << "the abort ended both phases";
  EXPECT_FALSE(runtimeState.transitionHideScene);
}

TEST_F(Transitions, FreezeAndResumeTheMapDisplay) {
  DxDrawBox(0, 0, 8, 8, 0x336699, 1);
  world::Program p;
  p.Op({177});
  world::RunAsCommon(p);
  EXPECT_EQ(gameSystem.mapShown, 0);
  ASSERT_GT(runtimeState.frozenScreen, 0);
  // Pixel 9 of the 8 wide screen is the one at (1, 1); the mask drops the top byte, so the colour
  // alone is compared.
  EXPECT_EQ(KitImageSurface(runtimeState.frozenScreen).pixels[9] & 0xFFFFFFu, 0x336699u);
  world::Reset();
  world::Program q;
  q.Op({178});
  // Set to 0 by hand after the reset, so that the 1 checked below has to come from command 178.
  gameSystem.mapShown = 0;
  world::RunAsCommon(q);
  EXPECT_EQ(gameSystem.mapShown, 1);
}

TEST_F(Transitions, TheMapTransferStartsItsTransition) {
  struct Case {
    int kind;
    bool windowOpen;
    bool running, hidden;
  };
  // Kinds 1 and 2 start a transition and 2 also hides the scene; 0 and 3 do neither. The transfer
  // itself is pending in every case, with or without a transition.
  const Case cases[] = {
      {0, false, false, false}, {1, false, true, false}, {2, false, true, true},
      {2, true, false, false},  // a window is open: the transfer goes without a transition
      {3, false, false, false},
  };
  for (const Case& c : cases) {
    world::Reset();
    runtimeState.windowOpen = c.windowOpen;
    world::Program p;
    p.Op({130, -1, 2, 3, 1, c.kind << 4});
    Start(p, 1);
    EXPECT_TRUE(runtimeState.transferPending) << c.kind;
    EXPECT_EQ(runtimeState.transitionRunning, c.running) << c.kind;
    EXPECT_EQ(runtimeState.transitionHideScene, c.hidden) << c.kind;
    EXPECT_FALSE(runtimeState.transitionPrepared) << c.kind;
  }
}

}  // namespace
