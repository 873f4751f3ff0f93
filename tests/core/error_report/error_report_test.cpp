#include "core/error_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/system/kit_system.h"
#include "core/globals.h"
#include "core/text_encoding.h"
#include "core/runtime_state.h"
#include "platform/base/kit_end_guard.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

class ErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gameFolder = dir_.path().string() + "/";
    runtimeState = RuntimeState();
    runtimeState.gameState = 1;
    uiLanguage = 0;
    debugLogText.clear();
    debugLogChanged = 0;
    currentMapEventId = currentCommonEventId = currentCommandIndex = -1;
  }
  void TearDown() override {
    gameFolder.clear();
    uiLanguage = 1;
    runtimeState = RuntimeState();
    errorReportFlushSavesHook = nullptr;
  }
  std::string Log() const {
    return std::filesystem::exists(dir_.path() / "Game_ErrorLog.txt") ? dir_.Read("Game_ErrorLog.txt") : "<none>";
  }
  pyrel_test::TempDir dir_;
};

TEST_F(ErrorReportTest, LogHoldsTheLinesAndTheSeparatorEndingInCrCrLf) {
  ErrorReport(true, "一行目", "", "line 3");
  ErrorReport(false, "a", "b", "c");
  EXPECT_EQ(Log(),
            "一行目\r\r\n\r\r\nline 3\r\r\n--------------------\r\r\n"
            "a\r\r\nb\r\r\nc\r\r\n--------------------\r\r\n");
  EXPECT_EQ(runtimeState.lastErrorText, "a\nb\nc");
}

TEST_F(ErrorReportTest, LinesAreShortenedByTheGameFolder) {
  std::string folder = gameFolder;
  ErrorReport(false, "cannot read " + folder + "Data/x.png", folder + "Data/y.png", "at " + folder + "z");
  EXPECT_EQ(Log(), "Data/x.png\r\r\nData/y.png\r\r\nat " + folder + "z\r\r\n--------------------\r\r\n");
}

TEST_F(ErrorReportTest, DebugLogGetsTheLinesAndThePosition) {
  currentCommonEventId = 3;
  currentCommandIndex = 12;
  ErrorReport(false, "e1", "e2", "e3");
  // The debug log is kept in the game's code page.
  EXPECT_EQ(debugLogText, Utf8ToCodePageOwned("jpn_jpn.932", "e1\r\ne2\r\ne3 -->[ｺﾓﾝ3/12行]\r\n"));
  uiLanguage = 1;
  currentMapEventId = 7;
  EXPECT_EQ(ErrorPositionText(), " -->[MapEv7/Common3/12line]");
}

TEST_F(ErrorReportTest, FlushesSavesFirstWhenAsked) {
  static int flushes;
  flushes = 0;
  errorReportFlushSavesHook = [] { ++flushes; };
  ErrorReport(false, "x", "", "");
  EXPECT_EQ(flushes, 0);
  ErrorReport(true, "x", "", "");
  EXPECT_EQ(flushes, 1);
}

TEST_F(ErrorReportTest, DroppedWhileASaveIsLoading) {
  runtimeState.abortFlag = true;
  ErrorReport(true, "lost", "", "");
  EXPECT_EQ(Log(), "<none>");
  EXPECT_EQ(debugLogText, "");
}

// Before the game runs (state 0) a report reaches the log and a message box; once the program ends
// (state -1) reports are dropped whole, so nothing holds up the exit. A return to title sets the
// abort flag: that alone must not make a report vanish.
TEST_F(ErrorReportTest, StartUpReportsReachTheLogAndReportsWhileEndingAreDropped) {
  struct Case {
    int state;
    bool shown;
  } cases[] = {{0, true}, {-1, false}};
  for (const Case& c : cases) {
    ErrorLogDelete();
    runtimeState.gameState = c.state;
    runtimeState.abortFlag = true;
    KitTestClearMessageBoxes();
    ErrorReport(true, "broken file", "CommonEvent.dat", "");
    EXPECT_EQ(runtimeState.gameState, c.state);
    if (!c.shown) {
      EXPECT_TRUE(KitTestGetMessageBoxes().empty()) << c.state;
      EXPECT_EQ(Log(), "<none>") << c.state;
      continue;
    }
    ASSERT_EQ(KitTestGetMessageBoxes().size(), 1u);
    EXPECT_EQ(KitTestGetMessageBoxes()[0].text, "broken file\r\nCommonEvent.dat");
    EXPECT_EQ(KitTestGetMessageBoxes()[0].caption, "エラー");
    EXPECT_EQ(Log(), "broken file\r\r\nCommonEvent.dat\r\r\n\r\r\n--------------------\r\r\n");
  }
}

// Once the exit watchdog decided the end, a write is refused and leaves its file as it was (a text
// file, a CSV export, a screenshot): the game, still running its frame, would report that as a failed
// write. Nothing failed, so the report is dropped whole, as while the program ends. The decision is
// for the whole process and cannot be undone: the case runs in a child.
TEST_F(ErrorReportTest, ReportsAfterTheEndIsDecidedAreDropped) {
  const pyrel_test::ChildEnd end = pyrel_test::RunInChild([] {
    ErrorReport(false, "before", "", "");
    KitEndDecide();
    ErrorReport(true, "could not write", "Data/out.txt", "");
    return runtimeState.lastErrorText == "before\n\n" ? 0 : 1;
  });
  ASSERT_TRUE(end.exited) << end;
  EXPECT_EQ(end.exitCode, 0) << end.output;
  EXPECT_EQ(Log(), "before\r\r\n\r\r\n\r\r\n--------------------\r\r\n");
}

TEST_F(ErrorReportTest, UnwritableLogIsReplaced) {
  std::filesystem::create_directory(dir_.path() / "Game_ErrorLog.txt");  // cannot be opened as a file
  EXPECT_FALSE(AppendErrorLog("x"));
  std::filesystem::remove(dir_.path() / "Game_ErrorLog.txt");
  dir_.Write("Game_ErrorLog.txt", "old\r\r\n");
  EXPECT_TRUE(AppendErrorLog("new"));
  EXPECT_EQ(Log(), "old\r\r\nnew\r\r\n");
  ErrorLogDelete();
  EXPECT_EQ(Log(), "<none>");
}

}  // namespace
