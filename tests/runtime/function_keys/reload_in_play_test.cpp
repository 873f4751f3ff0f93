// F11's reload and F12's reset in the middle of the demo, under the sanitizers: with a message open,
// parallel common events and map-event pages running, and from the error overlay of a report raised
// inside a running command, whose list the reload replaces.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/error_report.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/runtime_state.h"
#include "events/store/game_system.h"
#include "events/store/game_variables.h"
#include "map/game_map.h"
#include "platform/system/kit_input.h"
#include "platform/system/kit_system.h"
#include "runtime/function_keys.h"
#include "text/message_window.h"
#include "demo_play.h"

namespace {

// The demo's save corner saves on S and says so in a message, which Z closes; then the player walks.
KitInputFrame DevicesAt(int frame) {
  KitInputFrame f;
  if (frame >= 100 && frame < 104) f.keys = {0x1F};
  if ((frame >= 150 && frame < 152) || (frame >= 250 && frame < 252)) f.keys = {0x2C};
  if (frame >= 200 && frame < 240) f.keys.push_back(0xCD);
  return f;
}

struct Watch {
  int frame = 0;
  int end = 300;
  int reloadAt = -1;  // the frame whose end presses F11
  bool messageBefore = false, messageAfter = false;
  size_t parallelBefore = 0, parallelAtEnd = 0;
  int mapPagesBefore = 0;  // map events holding the runner of a parallel page
  int reports = 0;
  int errorKey = 0;  // the key pressed in the first error report's wait
  int reportCommon = -2, reportLine = -2;  // where the first report came from
  int titlePoints = 0;
  std::string lastError;
  int variable10 = 0;
} watch;

void FrameEnd() {
  Watch& w = watch;
  ++w.frame;
  if (w.frame == w.reloadAt) {
    w.messageBefore = messageWindow != nullptr && messageWindow->open;
    w.parallelBefore = gameMap.parallelCommonEvents.size();
    for (const Game_Event& event : gameMap.events) w.mapPagesBefore += event.pageRunners.empty() ? 0 : 1;
    inputState.fKeyPressed[InputFKeyIndex(11)] = 1;
    FunctionKeysHandle();
    w.messageAfter = messageWindow != nullptr && (messageWindow->open || !runtimeState.messageText.empty());
  } else {
    const int stateBefore = runtimeState.gameState;
    FunctionKeysHandle();
    if (stateBefore == 1 && runtimeState.gameState == 0) ++w.titlePoints;
  }
  if (w.frame == w.end) {
    w.parallelAtEnd = gameMap.parallelCommonEvents.size();
    w.lastError = runtimeState.lastErrorText;
    w.variable10 = gameVariables.GetNumber(2000010);
    KitTestRequestClose();
  }
  KitTestInputSetFrame(DevicesAt(w.frame));
}

// A report in the middle of a command: the first one's wait sees the test's key, later ones confirm.
void ReportWithKey(const std::string& a, const std::string& b, const std::string& c) {
  Watch& w = watch;
  KitInputFrame key;
  key.keys = {++w.reports == 1 ? w.errorKey : 0x1C};
  if (w.reports == 1) {
    w.reportCommon = currentCommonEventId;
    w.reportLine = currentCommandIndex;
  }
  KitTestInputSetFrame(key);
  eventErrorSink = nullptr;
  ErrorReport(true, a, b, c);
  eventErrorSink = &ReportWithKey;
  KitTestInputSetFrame(DevicesAt(w.frame));
}

class ReloadInPlay : public ::testing::Test {
 protected:
  void SetUp() override { watch = Watch(); }
  void TearDown() override { eventErrorSink = nullptr; }
};

TEST_F(ReloadInPlay, F11WithAMessageOpenAndEventsRunning) {
  watch.reloadAt = 120;
  demo_play::Run(&FrameEnd);
  EXPECT_EQ(watch.frame, watch.end);
  EXPECT_TRUE(watch.messageBefore) << "the save corner's message was on screen";
  // The message belongs to a parallel common event, which the reload drops: the reload restarts only
  // the main runner (whose own windows close with it), so this message stays until the player closes
  // it, and no one waits for it any more.
  EXPECT_TRUE(watch.messageAfter);
  EXPECT_GT(watch.parallelBefore, 0u);
  EXPECT_GT(watch.mapPagesBefore, 0);
  EXPECT_GT(watch.parallelAtEnd, 0u) << "the map's setup built the parallel common events again";
  EXPECT_EQ(watch.lastError, "");
}

// The demo shows a picture whose file is gone: the report comes from inside the picture command.
void WithoutTheLight(const std::filesystem::path& game) {
  std::filesystem::remove(game / "Data" / "Picture" / "light.png");
}

TEST_F(ReloadInPlay, F11AndF12InTheWaitOfAReportRaisedInsideACommand) {
  for (const int key : {0x57, 0x58}) {  // F11, F12
    SCOPED_TRACE(key);
    watch = Watch();
    watch.errorKey = key;
    eventErrorSink = &ReportWithKey;
    demo_play::Run(&FrameEnd, &WithoutTheLight);
    eventErrorSink = nullptr;
    EXPECT_EQ(watch.frame, watch.end);
    EXPECT_GE(watch.reports, 2) << "the picture command ran again after the reload or the reset";
    EXPECT_GE(watch.reportCommon, 0) << "raised by a common event's command";
    EXPECT_EQ(watch.reportLine, 3) << "the command that shows the light";
    EXPECT_EQ(watch.titlePoints, key == 0x58 ? 1 : 0);
  }
}

}  // namespace
