#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/kit_clock.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/system/kit_input.h"
#include "platform/graphics/kit_screen.h"
#include "platform/system/kit_system.h"
#include "core/error_report.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/replay.h"
#include "core/runtime_state.h"
#include "support/temp_dir.h"

namespace {

constexpr int kEnter = 0x1C;

class ErrorReportScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gameFolder = dir_.path().string() + "/";
    runtimeState = RuntimeState();
    runtimeState.gameState = 1;
    KitScreenSetMode(640, 480, 32, 60);
    ASSERT_EQ(KitSystemInit(), 0);
    KitTestClockUseManual(0, 10);
    InputReset();
  }
  void TearDown() override {
    KitTestInputStop();
    KitTestClockUseReal();
    replayPlaying = replayEnded = 0;
    errorReportFunctionKeysHook = nullptr;
    InputReset();
    DxSystemEnd();
    gameFolder.clear();
    runtimeState = RuntimeState();
  }
  // Presents of the report: the band, then one after each poll that did not close it. The script's
  // first frame is the game frame's own poll, the one the wait's first poll is judged against.
  int Report(const std::vector<KitInputFrame>& script) {
    KitTestInputStart(script);
    InputPoll();
    int before = KitTestGetPresentCount();
    ErrorReport(false, "line one", "line two", "line three");
    return KitTestGetPresentCount() - before;
  }
  pyrel_test::TempDir dir_;
};

KitInputFrame Keys(std::vector<int> keys) {
  KitInputFrame f;
  f.keys = std::move(keys);
  return f;
}

TEST_F(ErrorReportScreenTest, DrawsTheBandAndWaitsForANewConfirm) {
  // The script moves on at every present: its first frame passes with the band's present, then
  // each poll without confirm is followed by one present.
  int presents = Report({Keys({}), Keys({}), Keys({}), Keys({kEnter})});
  EXPECT_EQ(presents, 3);
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(KitTestGetPresentedFrame(&pixels, &w, &h));
  ASSERT_EQ(w, 640);
  // A dark green band from y 192 to 288 over the black screen; nothing outside it.
  uint32_t band = pixels[230 * w + 600];
  EXPECT_EQ((band >> 16) & 0xFF, 0u);
  EXPECT_NEAR(static_cast<int>((band >> 8) & 0xFF), 47, 2);
  EXPECT_EQ(pixels[100 * w + 600] & 0xFFFFFF, 0u);
  EXPECT_EQ(pixels[300 * w + 600] & 0xFFFFFF, 0u);
  EXPECT_EQ(runtimeState.gameState, 1);
}

TEST_F(ErrorReportScreenTest, ConfirmHeldFromBeforeGivesWayAfterTheEleventhPoll) {
  std::vector<KitInputFrame> held(40, Keys({kEnter}));
  EXPECT_EQ(Report(held), 1 + 10);  // the band, then a present after each of the first ten polls
  EXPECT_EQ(runtimeState.gameState, 1);
}

TEST_F(ErrorReportScreenTest, ALeftClickAlsoCloses) {
  KitInputFrame click;
  click.mouseButtons = 1;
  EXPECT_EQ(Report({Keys({}), Keys({}), click}), 2);
}

// The press that closes the report is the wait's own: the game, reading the same record in the rest of
// the frame and in the polls after it, sees it held and never new, until it is let go and pressed again.
TEST_F(ErrorReportScreenTest, ThePressThatClosesItNeverCountsAsNewAfterwards) {
  constexpr int kZ = 0x2C;  // the configured confirm key at the start
  struct Case {
    const char* name;
    KitInputFrame press;
  };
  Case cases[3] = {{"key", Keys({kZ})}, {"pad", Keys({})}, {"mouse", Keys({})}};
  cases[1].press.padPresent = true;
  cases[1].press.padButtons = 0x10;  // button 1, the configured confirm
  cases[2].press.mouseButtons = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputReset();
    // The frame's poll, one poll of the wait without input, the press, then the same press held, let
    // go, and pressed anew.
    EXPECT_EQ(Report({Keys({}), Keys({}), c.press, c.press, Keys({}), c.press}), 2);
    // What the game reads: confirm or the click, the key reader and the pad reader of command 123.
    const auto seenNew = [] {
      int keyLast = 0, padLast = 0;
      return inputState.buttonsPressed[kInputConfirm] || inputState.mousePressed[0] ||
             GetPressedKeyCode(false, true, &keyLast, 0) != 0 || GetPressedPadButton(false, true, &padLast, 0) != 0;
    };
    EXPECT_FALSE(seenNew()) << "the rest of the frame of the report";
    KitTestInputAdvance();
    InputPoll();
    EXPECT_FALSE(seenNew()) << "the next frame, still held";
    EXPECT_TRUE(inputState.buttons[kInputConfirm] || inputState.mouseHeld[0]) << "held all the same";
    KitTestInputAdvance();
    InputPoll();
    KitTestInputAdvance();
    InputPoll();
    EXPECT_TRUE(seenNew()) << "a new press after the release";
  }
}

TEST_F(ErrorReportScreenTest, FunctionKeysRunTheirHandlerAndClose) {
  static int calls = 0;
  calls = 0;
  errorReportFunctionKeysHook = [] {
    ++calls;
    return true;
  };
  for (int key : {0x57, 0x58}) {
    EXPECT_EQ(Report({Keys({}), Keys({}), Keys({key})}), 2) << key;
  }
  EXPECT_EQ(calls, 2);
}

TEST_F(ErrorReportScreenTest, InjectedConfirmClosesAtOnceEvenWhenHeldBefore) {
  struct Case {
    const char* name;
    bool injectedAtTheFramePoll;
    bool click;
  };
  const Case cases[] = {
      {"confirm injected just before the report", false, false},
      {"confirm injected in the frame before as well", true, false},
      {"a left click injected", false, true},
  };
  for (const Case& c : cases) {
    InputAutoBlock& a = inputState.autoInput;
    if (c.injectedAtTheFramePoll) {
      a.autoGiven = a.autoConfirm = 1;
      InputPoll();
      ASSERT_TRUE(inputState.buttons[0]);
    }
    a.autoGiven = 1;
    (c.click ? a.autoMouseLeft : a.autoConfirm) = 1;
    KitTestInputStart({Keys({})});
    const int before = KitTestGetPresentCount();
    ErrorReport(false, "line one", "line two", "line three");
    EXPECT_EQ(KitTestGetPresentCount() - before, 1) << c.name << ": only the band";
    InputPoll();
    EXPECT_FALSE(inputState.buttons[0]) << c.name << ": the injected input is used up";
  }
}

TEST_F(ErrorReportScreenTest, TheReplaysOwnEndReportClosesOnALiveConfirm) {
  // After the log ran out the poll returns at once and gives nothing: the live keys close it.
  replayPlaying = replayEnded = 1;
  EXPECT_EQ(Report({Keys({kEnter}), Keys({kEnter}), Keys({}), Keys({kEnter})}), 3)
      << "held from before, it needs a release and a new press";
}

TEST_F(ErrorReportScreenTest, ClosingTheWindowDuringTheWaitEndsTheGame) {
  KitInputFrame close;
  close.closeWindow = true;
  Report({Keys({}), close, Keys({})});
  EXPECT_EQ(runtimeState.gameState, -1);
  EXPECT_EQ(runtimeState.stepCounter, 5000000);
  // The step counter now trips the next runner's step guard on the way out: its report is neither
  // logged nor shown.
  const std::string log = dir_.Read("Game_ErrorLog.txt");
  KitTestClearMessageBoxes();
  const int presents = KitTestGetPresentCount();
  ErrorReport(true, "more than 5 million steps", "", "MapEv1/3");
  EXPECT_EQ(dir_.Read("Game_ErrorLog.txt"), log);
  EXPECT_TRUE(KitTestGetMessageBoxes().empty());
  EXPECT_EQ(KitTestGetPresentCount(), presents);
}

TEST_F(ErrorReportScreenTest, AReportWhileTheWindowClosesDoesNotWait) {
  KitTestRequestClose();
  EXPECT_EQ(Report({Keys({})}), 0);
  EXPECT_EQ(runtimeState.gameState, -1);
  EXPECT_EQ(runtimeState.stepCounter, 5000000);
  // The log still has the report.
  EXPECT_EQ(dir_.Read("Game_ErrorLog.txt"), "line one\r\r\nline two\r\r\nline three\r\r\n--------------------\r\r\n");
}

}  // namespace
