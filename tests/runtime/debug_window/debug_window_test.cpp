#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/kit_clock.h"
#include "platform/system/kit_input.h"
#include "platform/graphics/kit_screen.h"
#include "platform/system/kit_system.h"
#include "platform/system/kit_tool_window.h"
#include "runtime/debug_window.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "support/temp_dir.h"

namespace {

constexpr int kEnter = 0x1C;
// The encoded form of a literal backslash in game text.
const std::string kBackslashEscape = "\x01\x02\x01";

class DebugWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gameFolder = dir_.path().string() + "/";
    runtimeState = RuntimeState();
    runtimeState.gameState = 1;
    KitScreenSetMode(640, 480, 32, 60);
    ASSERT_EQ(KitSystemInit(), 0);
    KitTestClockUseManual(0, 10);
  }
  void TearDown() override {
    DebugWindowClose();
    KitTestInputStop();
    KitTestClockUseReal();
    DxSystemEnd();
    gameFolder.clear();
    debugLogText.clear();
    debugLogChanged = 0;
    runtimeState = RuntimeState();
  }
  std::string ReadSaved() {
    std::ifstream in(gameFolder + "DebugLog.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The save reports through the error band, which waits for a confirm.
  void ScriptConfirm() {
    KitInputFrame none;
    KitInputFrame enter;
    enter.keys = {kEnter};
    KitTestInputStart({none, none, enter});
  }
  pyrel_test::TempDir dir_;
};

TEST_F(DebugWindowTest, OpenRefreshCloseState) {
  debugLogText = "left over";
  DebugWindowOpen();
  int window = DebugWindowHandle();
  ASSERT_GE(window, 1);
  EXPECT_EQ(debugWindowOpen, 1);
  EXPECT_EQ(debugLogChanged, 1);
  EXPECT_TRUE(debugLogText.empty());  // opening starts an empty log
  EXPECT_FALSE(KitToolWindowIsReal(window));  // headless: no display window

  debugLogText = "first\r\nsecond " + kBackslashEscape + " end\r\n";
  DebugWindowRefresh();
  EXPECT_EQ(debugLogChanged, 0);
  EXPECT_EQ(DebugWindowShownText(), "first\r\nsecond \\ end\r\n");
  int w = 0, h = 0;
  EXPECT_FALSE(KitToolWindowLastSurface(window, &w, &h).empty());
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);

  DebugWindowClose();
  EXPECT_EQ(debugWindowOpen, 0);
  EXPECT_FALSE(KitToolWindowExists(window));
  debugLogText += "more";
  debugLogChanged = 1;
  DebugWindowRefresh();  // closed: nothing shown, but the change flag still clears
  EXPECT_EQ(debugLogChanged, 0);
  EXPECT_TRUE(DebugWindowShownText().empty());
}

// The caption is the window's own text in either interface language, and the key hint in the strip
// below the log breaks onto a second line where its box ends instead of running on under the button.
TEST_F(DebugWindowTest, CaptionAndTheWholeKeyHintBesideTheButton) {
  const int savedLanguage = uiLanguage;
  for (int language : {0, 1}) {
    uiLanguage = language;
    DebugWindowOpen();
    EXPECT_EQ(KitToolWindowGetCaption(DebugWindowHandle()), "デバッグウィンドウ") << language;
  }
  uiLanguage = savedLanguage;
  int w = 0, h = 0;
  const std::vector<uint32_t>& px = KitToolWindowLastSurface(DebugWindowHandle(), &w, &h);
  ASSERT_EQ(static_cast<size_t>(w) * static_cast<size_t>(h), px.size());
  int bx = 0, by = 0, bw = 0, bh = 0;
  DebugWindowButtonRect(&bx, &by, &bw, &bh);
  // Dark text pixels of the strip left of the button, by row band and by column.
  const auto dark = [&](int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t c = px[static_cast<size_t>(y * w + x)];
        n += ((c >> 16) & 0xFF) < 100 && ((c >> 8) & 0xFF) < 100 && (c & 0xFF) < 100;
      }
    return n;
  };
  EXPECT_EQ(dark(bx - 2, bx, by, h), 0) << "nothing runs up to the button";
  EXPECT_GT(dark(0, bx - 2, by, by + bh / 2), 0) << "the first line";
  EXPECT_GT(dark(0, bx - 2, by + bh / 2, h), 0) << "the rest on a second line";
}

TEST_F(DebugWindowTest, ShowsOnlyTheLast2000Bytes) {
  DebugWindowOpen();
  struct Case {
    size_t length;
    size_t shown;
  };
  for (Case c : {Case{10, 10}, Case{2000, 2000}, Case{2001, 2000}, Case{5000, 2000}}) {
    debugLogText.clear();
    for (size_t i = 0; i < c.length; ++i) debugLogText += static_cast<char>('a' + i % 26);
    DebugWindowRefresh();
    EXPECT_EQ(DebugWindowShownText(), debugLogText.substr(c.length - c.shown)) << c.length;
  }
}

TEST_F(DebugWindowTest, SaveWritesCrLfLinesAndStartsNoViewerHeadless) {
  DebugWindowOpen();
  debugLogText = "one\r\ntwo " + kBackslashEscape + "x\r\n";
  ScriptConfirm();
  DebugLogSave();
  EXPECT_EQ(ReadSaved(), "one\r\ntwo \\x\r\n");
  // The save reported itself through the error log.
  std::ifstream log(gameFolder + "Game_ErrorLog.txt", std::ios::binary);
  std::string logText((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(logText.find("DebugLog.txt"), std::string::npos);
  EXPECT_FALSE(KitOpenFileWithDesktop(gameFolder + "DebugLog.txt"));
}

TEST_F(DebugWindowTest, ClickOnTheButtonSavesAndCloseRequestCloses) {
  DebugWindowOpen();
  int window = DebugWindowHandle();
  debugLogText = "clicked\r\n";
  int x = 0, y = 0, w = 0, h = 0;
  DebugWindowButtonRect(&x, &y, &w, &h);

  KitToolWindowInject(window, kToolWindowClick, x - 5, y + 2);  // beside the button: nothing
  DxProcessMessages();
  EXPECT_TRUE(ReadSaved().empty());

  ScriptConfirm();
  KitToolWindowInject(window, kToolWindowClick, x + w / 2, y + h / 2);
  DxProcessMessages();
  EXPECT_EQ(ReadSaved(), "clicked\r\n");
  EXPECT_EQ(debugWindowOpen, 1);

  KitToolWindowInject(window, kToolWindowClose, 0, 0);
  DxProcessMessages();
  EXPECT_EQ(debugWindowOpen, 0);
  EXPECT_FALSE(KitToolWindowExists(window));
}

}  // namespace
