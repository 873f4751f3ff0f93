// A play of the demo recorded while the author opened the picture watch (F7) and the variable listing
// (F9) and took a screenshot plays back to the same state: the tool screens read the devices
// without recording a replay frame or using up the game's input.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/frame_hooks.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/replay.h"
#include "core/runtime_state.h"
#include "events/store/game_system.h"
#include "events/store/game_variables.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/system/kit_input.h"
#include "platform/system/kit_system.h"
#include "runtime/function_keys.h"
#include "demo_play.h"

namespace {

constexpr int kFrames = 330;  // game frames of the play

struct Outcome {
  std::vector<int32_t> variables;
  int playerX = 0, playerY = 0;
  int tone[3] = {};
  int screenshots = 0;
};

// The devices at each game frame: the demo's file corner takes E (raw keys, not part of a replay)
// and says so in a message, which Z closes; then the player walks a winding way (east, south, turned west by the Guide, north) up to the music
// box, where confirm calls the waltz and the dusk, and walks on.
KitInputFrame DevicesAt(int frame) {
  KitInputFrame f;
  if (frame >= 100 && frame < 104) f.keys = {0x12};
  if (frame >= 140 && frame < 144) f.keys = {0x2C};  // Z closes the message that says what E wrote
  const struct {
    int from, to, key;
  } walk[] = {{190, 206, 0xCD}, {206, 222, 0xD0}, {222, 238, 0xCB}, {238, 262, 0xC8}, {270, 274, 0x1C},
              {280, 310, 0xCD}, {310, 330, 0xC8}};
  for (const auto& w : walk)
    if (frame >= w.from && frame < w.to) f.keys.push_back(w.key);
  return f;
}

struct Play {
  bool tools = false;  // open the tool screens during the play
  int frame = 0;
  Outcome outcome;
  std::string folder;
};
Play* play = nullptr;

// Runs one tool through the real handler with the devices scripted for its wait.
void Tool(std::vector<KitInputFrame> wait, const std::function<void()>& press) {
  KitTestInputStart(wait);
  std::fill(std::begin(inputState.fKeyPressed), std::end(inputState.fKeyPressed), 0);
  press();
  FunctionKeysHandle();
}

// The frame hook in place of the handler: the real handler, the tools on their frames, the devices
// of the next frame, and the end of the play.
void FrameEnd() {
  Play& p = *play;
  ++p.frame;
  if (p.tools && p.frame == 170) {
    KitInputFrame ctrl;
    ctrl.keys = {0x1D};
    Tool({KitInputFrame(), ctrl}, [] { inputState.fKeyPressed[InputFKeyIndex(7)] = 1; });
  } else if (p.tools && p.frame == 175) {
    KitInputFrame click;
    click.mouseButtons = 1;
    Tool(std::vector<KitInputFrame>(40, click), [] { inputState.fKeyPressed[InputFKeyIndex(9)] = 1; });
  } else if (p.tools && p.frame == 180) {
    KitInputFrame click;
    click.mouseButtons = 1;
    Tool({KitInputFrame(), click}, [] { inputState.shotKeyPressed = 1; });
  } else {
    FunctionKeysHandle();
  }
  if (p.frame == kFrames) {
    p.outcome.variables = gameVariables.variableArrays.at(0);
    p.outcome.playerX = gamePlayer.x;
    p.outcome.playerY = gamePlayer.y;
    for (int i = 0; i < 3; ++i) p.outcome.tone[i] = gameSystem.toneCurrent[i];
    KitTestRequestClose();
  }
  KitTestInputSetFrame(DevicesAt(p.frame));
}

class ReplayWithTools : public ::testing::Test {
 protected:
  void TearDown() override {
    replayPlaying = replayEnded = 0;
    replayRecorder = ReplayRecorder();
    play = nullptr;
  }
  static void Run(Play& p) {
    play = &p;
    p.outcome.screenshots = demo_play::Run(&FrameEnd);
  }
};

TEST_F(ReplayWithTools, PlaysBackToTheSameState) {
  Play recorded;
  recorded.tools = true;
  Run(recorded);
  ASSERT_EQ(recorded.frame, kFrames);
  EXPECT_EQ(recorded.outcome.screenshots, 1);
  const Outcome& a = recorded.outcome;
  ASSERT_FALSE(a.variables.empty());
  EXPECT_EQ(a.variables[50], 118) << "the file corner took E";
  EXPECT_EQ(a.variables[12], 1) << "confirm at the music box called the waltz";

  ReplayRecorder log = replayRecorder;
  log.FlushRun();
  log.playIndex = 0;
  log.playedFrames = 0;
  replayRecorder = log;
  replayPlaying = 1;
  replayEnded = 0;
  Play replayed;
  Run(replayed);
  ASSERT_EQ(replayed.frame, kFrames);
  const Outcome& b = replayed.outcome;
  EXPECT_EQ(b.variables, a.variables);
  EXPECT_EQ(b.playerX, a.playerX);
  EXPECT_EQ(b.playerY, a.playerY);
  EXPECT_EQ(std::vector<int>(b.tone, b.tone + 3), std::vector<int>(a.tone, a.tone + 3));
}

}  // namespace
