#include "platform/system/kit_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/base/kit_clock.h"
#include "platform/base/kit_end_guard.h"
#include "platform/system/kit_input.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_screen.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

// A running kit with a 320 x 240 screen; every test hook back to normal afterwards.
class KitWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KitScreenSetMode(320, 240, 32, 60), 0);
    ASSERT_EQ(KitSystemInit(), 0);
  }
  void TearDown() override {
    DxSystemEnd();
    KitTestInputStop();
    KitTestClockUseReal();
    KitTestSetWindowActive(-1);
  }
};

void DrawPattern() {
  kit::Surface s = kit::BackScreen();
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      s.pixels[y * s.stride + x] = 0xFF000000u | (static_cast<uint32_t>(x & 0xFF) << 16) |
                                   (static_cast<uint32_t>(y & 0xFF) << 8) | 0x40u;
    }
  }
}

uint32_t PatternAt(int x, int y) {
  return 0xFF000000u | (static_cast<uint32_t>(x & 0xFF) << 16) | (static_cast<uint32_t>(y & 0xFF) << 8) | 0x40u;
}

TEST_F(KitWindow, StartsHeadlessWithAnActiveWindowAndAQuietPump) {
  EXPECT_TRUE(KitSystemIsRunning());
  EXPECT_NE(DxWindowGetHandle(), 0u);
  EXPECT_EQ(DxWindowIsActive(), 1);
  EXPECT_EQ(DxProcessMessages(), 0);
  EXPECT_EQ(DxProcessMessages(), 0);
  EXPECT_EQ(KitSystemInit(), 0) << "a second init while running changes nothing";
  int w = 0;
  int h = 0;
  KitWindowGetClientSize(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
}

TEST_F(KitWindow, PresentedFrameReadsBackAsDrawn) {
  DrawPattern();
  const int before = KitTestGetPresentCount();
  EXPECT_EQ(DxScreenPresent(), 0);
  EXPECT_EQ(KitTestGetPresentCount(), before + 1);
  std::vector<uint32_t> frame;
  int w = 0;
  int h = 0;
  ASSERT_TRUE(KitTestGetPresentedFrame(&frame, &w, &h));
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 240);
  for (int y : {0, 1, 120, 239}) {
    for (int x : {0, 7, 160, 319}) EXPECT_EQ(frame[y * w + x], PatternAt(x, y)) << x << "," << y;
  }
  // Drawing after the present does not reach the kept frame.
  kit::BackScreen().pixels[0] = 0xFFFFFFFFu;
  ASSERT_TRUE(KitTestGetPresentedFrame(&frame, &w, &h));
  EXPECT_EQ(frame[0], PatternAt(0, 0));
}

// The kept frame is taken from the back screen only when the back screen is next written: each way
// of writing it leaves the kept frame whole, and the next present keeps the new frame.
TEST_F(KitWindow, PresentedFrameOutlivesEveryWriteOfTheNextFrame) {
  struct Case {
    const char* name;
    void (*write)();
    uint32_t atOrigin;  // the back screen's pixel (0, 0) after the write
  };
  const Case cases[] = {
      {"clear", [] { DxScreenClear(); }, 0xFF000000u},
      {"clear and box", [] { DxScreenClear(); DxDrawBox(0, 0, 4, 4, 0xFF00FF, 1); }, 0xFFFF00FFu},
      {"box", [] { DxDrawBox(0, 0, 4, 4, 0x00FF00, 1); }, 0xFF00FF00u},
      {"resize", [] { KitScreenSetMode(320, 240, 32, 60); }, 0xFF000000u},
  };
  DxScreenSetDrawTarget(-2);
  DxDrawSetBlendMode(0, 255);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawPattern();
    DxScreenPresent();
    c.write();
    std::vector<uint32_t> frame;
    int w = 0;
    int h = 0;
    ASSERT_TRUE(KitTestGetPresentedFrame(&frame, &w, &h));
    ASSERT_EQ(frame.size(), 320u * 240u);
    for (int y : {0, 3, 120, 239}) {
      for (int x : {0, 3, 160, 319}) EXPECT_EQ(frame[y * w + x], PatternAt(x, y)) << x << "," << y;
    }
    EXPECT_EQ(kit::BackScreen().pixels[0], c.atOrigin);
    DxScreenPresent();
    ASSERT_TRUE(KitTestGetPresentedFrame(&frame, &w, &h));
    EXPECT_EQ(frame[0], c.atOrigin);
    EXPECT_EQ(frame[120 * w + 160], c.atOrigin == 0xFF00FF00u ? PatternAt(160, 120) : 0xFF000000u);
  }
}

TEST_F(KitWindow, WindowShowsTheScreenScaledAndLetterboxed) {
  DxWindowSetScale(2.0);
  DrawPattern();
  DxScreenPresent();
  std::vector<uint32_t> px;
  int w = 0;
  int h = 0;
  ASSERT_TRUE(KitTestReadWindowPixels(&px, &w, &h));
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  // Whole-number scales are sharp: every game pixel is a 2 x 2 block.
  for (auto [x, y] : {std::pair{0, 0}, {100, 50}, {319, 239}}) {
    EXPECT_EQ(px[(2 * y) * w + 2 * x], PatternAt(x, y));
    EXPECT_EQ(px[(2 * y + 1) * w + 2 * x + 1], PatternAt(x, y));
  }

  // A wider window: bars left and right, the game centred at full height.
  KitTestResizeWindow(800, 480);
  KitRect v = KitScreenGetViewport();
  EXPECT_EQ(v.x, 80);
  EXPECT_EQ(v.y, 0);
  EXPECT_EQ(v.width, 640);
  EXPECT_EQ(v.height, 480);
  DxScreenPresent();
  ASSERT_TRUE(KitTestReadWindowPixels(&px, &w, &h));
  ASSERT_EQ(w, 800);
  EXPECT_EQ(px[10 * w + 40] & 0xFFFFFFu, 0u) << "left bar";
  EXPECT_EQ(px[10 * w + 760] & 0xFFFFFFu, 0u) << "right bar";
  EXPECT_EQ(px[(2 * 50) * w + 80 + 2 * 100], PatternAt(100, 50));

  // A taller window: bars above and below.
  KitTestResizeWindow(320, 400);
  v = KitScreenGetViewport();
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.y, 80);
  EXPECT_EQ(v.width, 320);
  EXPECT_EQ(v.height, 240);
}

TEST_F(KitWindow, ScaleStyleAndFullScreenFollowTheirSettings) {
  EXPECT_EQ(DxWindowSetScale(3.0), 0);
  double x = 0;
  double y = 0;
  EXPECT_DOUBLE_EQ(DxWindowGetScale(&x, &y), 3.0);
  EXPECT_DOUBLE_EQ(y, 3.0);
  int w = 0;
  int h = 0;
  KitWindowGetClientSize(&w, &h);
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 720);
  // The set-then-reset idiom: scale + 0.001, then the scale, ends on the exact size.
  DxWindowSetScale(1.001);
  DxWindowSetScale(1.0);
  KitWindowGetClientSize(&w, &h);
  EXPECT_EQ(w, 320);
  // A user resize by the frame becomes the scale.
  KitTestResizeWindow(640, 480);
  EXPECT_DOUBLE_EQ(DxWindowGetScale(), 2.0);
  // Out-of-range scales are held to limits; nonsense gives 1.
  DxWindowSetScale(1000.0);
  EXPECT_DOUBLE_EQ(DxWindowGetScale(), 16.0);
  DxWindowSetScale(-5.0);
  EXPECT_DOUBLE_EQ(DxWindowGetScale(), 1.0);

  EXPECT_EQ(DxWindowSetStyle(2), 0);
  EXPECT_EQ(KitWindowGetStyle(), 2);
  DxWindowSetStyle(5);
  EXPECT_EQ(KitWindowGetStyle(), 7);

  EXPECT_FALSE(KitWindowIsFullScreen());
  ChangeWindowMode(0);
  EXPECT_TRUE(KitWindowIsFullScreen());
  ChangeWindowMode(1);
  EXPECT_FALSE(KitWindowIsFullScreen());
  KitWindowGetClientSize(&w, &h);
  EXPECT_EQ(w, 320) << "back in a window at the scale it had";
}

int lastMaximised = -1;
void RecordMaximised(int m) { lastMaximised = m; }

TEST_F(KitWindow, MaximiseAndRestoreReachTheHook) {
  KitWindowSetMaximizeHook(RecordMaximised);
  lastMaximised = -1;
  KitWindowMaximize();
  DxProcessMessages();
  EXPECT_TRUE(KitWindowIsMaximized());
  EXPECT_EQ(lastMaximised, 1);
  KitWindowRestore();
  DxProcessMessages();
  EXPECT_FALSE(KitWindowIsMaximized());
  EXPECT_EQ(lastMaximised, 0);
}

int restores = 0;
void CountRestore() { ++restores; }

TEST_F(KitWindow, DeviceResetCallsTheRestoreHookAndPresentsGoOn) {
  KitGraphicsSetRestoreHook(CountRestore);
  restores = 0;
  DrawPattern();
  DxScreenPresent();
  KitTestResetGraphicsDevice();
  DxProcessMessages();
  EXPECT_EQ(restores, 1);
  DxScreenPresent();
  std::vector<uint32_t> px;
  int w = 0;
  int h = 0;
  ASSERT_TRUE(KitTestReadWindowPixels(&px, &w, &h));
  EXPECT_EQ(px[7 * w + 9], PatternAt(9, 7));
}

TEST_F(KitWindow, CaptionPositionAndDisplays) {
  DxWindowSetTitle("テスト Pyrel");
  EXPECT_EQ(KitWindowGetTitle(), "テスト Pyrel");
  DxWindowSetPosition(12, 34);
  int x = 0;
  int y = 0;
  DxWindowGetPosition(&x, &y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 34);
  ASSERT_GE(KitDisplayGetCount(), 1);
  KitRect r;
  EXPECT_TRUE(KitDisplayGetBounds(0, &r));
  EXPECT_GT(r.width, 0);
  EXPECT_TRUE(KitDisplayGetUsableBounds(0, &r));
  EXPECT_FALSE(KitDisplayGetBounds(KitDisplayGetCount(), &r));
  EXPECT_EQ(KitDisplayGetUnderMouse(), 0);
  EXPECT_EQ(KitWindowGetDisplay(), 0);
  EXPECT_TRUE(KitDisplayGetColourDepth() == 32 || KitDisplayGetColourDepth() == 16);
  KitWindowSetIcon();  // must not fail headless
  EXPECT_EQ(DxGraphicsIsHardware(), 0) << "the headless renderer is the software one";
}

TEST_F(KitWindow, ACloseRequestEndsThePumpAndStays) {
  // A script whose second frame closes the window: one frame is presented, then the pump reports it.
  std::vector<KitInputFrame> script(2);
  script[1].closeWindow = true;
  KitTestInputStart(script);
  int frames = 0;
  while (DxProcessMessages() == 0 && frames < 100) {
    DxScreenPresent();
    ++frames;
  }
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(DxProcessMessages(), -1) << "a close stays reported";
  EXPECT_EQ(DxTimeWait(5), -1) << "a wait ends at once on a closing window";
}

TEST_F(KitWindow, CloseRequestWithoutScript) {
  KitTestRequestClose();
  EXPECT_EQ(DxProcessMessages(), -1);
  DxSystemEnd();
  // A new start forgets the close.
  ASSERT_EQ(KitSystemInit(), 0);
  EXPECT_EQ(DxProcessMessages(), 0);
}

TEST(KitSystem, ScreenModeKeepsTheBackScreenInStep) {
  ASSERT_EQ(KitScreenSetMode(800, 600, 32, 60), 0);
  EXPECT_EQ(kit::BackScreen().width, 800);
  EXPECT_EQ(kit::BackScreen().height, 600);
  EXPECT_EQ(kit::BackScreen().pixels[0], 0xFF000000u);
  for (auto [w, h] : {std::pair{0, 240}, {320, 0}, {-1, -1}, {8193, 10}}) {
    EXPECT_EQ(KitScreenSetMode(w, h, 32, 60), -1) << w << "x" << h;
  }
  EXPECT_EQ(kit::BackScreen().width, 800) << "a refused mode changes nothing";
  // Settings made before the start are the window's.
  DxWindowSetScale(2.0);
  DxWindowSetTitle("before");
  ASSERT_EQ(KitSystemInit(), 0);
  int w = 0;
  int h = 0;
  KitWindowGetClientSize(&w, &h);
  EXPECT_EQ(w, 1600);
  EXPECT_EQ(h, 1200);
  EXPECT_EQ(KitWindowGetTitle(), "before");
  // A mode change while running resizes the window at its scale.
  KitScreenSetMode(320, 240, 32, 60);
  KitWindowGetClientSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  DxSystemEnd();
  EXPECT_DOUBLE_EQ(DxWindowGetScale(), 1.0) << "the end resets the settings";
  EXPECT_FALSE(KitSystemIsRunning());
  DxSystemEnd();  // twice is harmless
}

// A kit ended with a size change of its window still unread, then started again: the new window, which
// the window system may give the old one's number, does not take the old size for a frame resize.
TEST(KitSystem, AStartAgainIgnoresTheSizeChangesOfTheWindowBefore) {
  ASSERT_EQ(KitScreenSetMode(320, 240, 32, 60), 0);
  DxWindowSetScale(1.0);
  ASSERT_EQ(KitSystemInit(), 0);
  ASSERT_EQ(KitScreenSetMode(200, 150, 32, 60), 0);  // resizes the window; nobody pumps before the end
  DxSystemEnd();
  ASSERT_EQ(KitScreenSetMode(800, 600, 32, 60), 0);
  DxWindowSetScale(2.0);
  ASSERT_EQ(KitSystemInit(), 0);
  EXPECT_EQ(DxProcessMessages(), 0);
  EXPECT_DOUBLE_EQ(DxWindowGetScale(), 2.0);
  KitScreenSetMode(320, 240, 32, 60);
  int w = 0;
  int h = 0;
  KitWindowGetClientSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  DxSystemEnd();
}

TEST(KitSystem, ManualClockDrivesBothClocksAndTheWait) {
  KitTestClockUseManual(5000000);
  EXPECT_EQ(KitTimeGetMicros(), 5000000);
  EXPECT_EQ(DxTimeGetMillis(), 5000);
  EXPECT_EQ(DxTimeWait(16), 0);
  EXPECT_EQ(KitTimeGetMicros(), 5016000);
  KitTestClockAdvance(1500);
  EXPECT_EQ(DxTimeGetMillis(), 5017);
  // With a step per read a spin on the clock ends.
  KitTestClockUseManual(0, 100);
  int64_t start = KitTimeGetMicros();
  int reads = 0;
  while (KitTimeGetMicros() - start <= 16650) ++reads;
  EXPECT_EQ(reads, 166);
  KitTestClockUseReal();
}

TEST(KitSystem, RealClockIsMonotonicAndTheWaitWaits) {
  KitTestClockUseReal();
  int64_t a = KitTimeGetMicros();
  int m0 = DxTimeGetMillis();
  EXPECT_EQ(DxTimeWait(3), 0);
  int64_t b = KitTimeGetMicros();
  EXPECT_GE(b - a, 3000);
  EXPECT_GE(DxTimeGetMillis() - m0, 3);
  EXPECT_GT(a, 0);
}

TEST(KitSystem, MessageBoxesTakeTheTestAnswer) {
  KitTestClearMessageBoxes();
  KitTestSetMessageBoxAnswer(kAnswerNo);
  EXPECT_EQ(KitMessageBoxShow("本当に?", "確認", kMessageBoxYesNo), kAnswerNo);
  // An answer the box lacks maps to its counterpart; the OK box always answers OK.
  const struct {
    int buttons;
    int answer;
    int expected;
  } cases[] = {
      {kMessageBoxOk, kAnswerCancel, kAnswerOk},     {kMessageBoxOkCancel, kAnswerNo, kAnswerCancel},
      {kMessageBoxOkCancel, kAnswerYes, kAnswerOk},  {kMessageBoxYesNo, kAnswerOk, kAnswerYes},
      {kMessageBoxYesNo, kAnswerCancel, kAnswerNo},  {kMessageBoxYesNo, 0, kAnswerYes},
      {kMessageBoxOkCancel, 0, kAnswerOk},           {99, kAnswerNo, kAnswerOk},
  };
  for (const auto& c : cases) {
    KitTestSetMessageBoxAnswer(c.answer);
    EXPECT_EQ(KitMessageBoxShow("t", "c", c.buttons), c.expected) << c.buttons << "/" << c.answer;
  }
  // Wide texts arrive as UTF-8; an unpaired surrogate becomes U+FFFD, a pair one character.
  KitTestClearMessageBoxes();
  KitTestSetMessageBoxAnswer(0);
  const char16_t text[] = {u'エ', u'ラ', u'ー', 0xD83D, 0xDE00, 0xD800, u'!', 0};
  EXPECT_EQ(KitMessageBoxShow(text, u"Error!", kMessageBoxOk), kAnswerOk);
  ASSERT_EQ(KitTestGetMessageBoxes().size(), 1u);
  EXPECT_EQ(KitTestGetMessageBoxes()[0].text, "エラー\xF0\x9F\x98\x80\xEF\xBF\xBD!");
  EXPECT_EQ(KitTestGetMessageBoxes()[0].caption, "Error!");
  EXPECT_EQ(KitTestGetMessageBoxes()[0].buttons, kMessageBoxOk);
  KitMessageBoxShow(static_cast<const char16_t*>(nullptr), nullptr, kMessageBoxOk);
  EXPECT_EQ(KitTestGetMessageBoxes()[1].text, "");
}

TEST(KitSystem, LanguageNameFromTheLocale) {
  const struct {
    const char* locale;
    const char* name;
  } cases[] = {
      {"ja_JP.UTF-8", "Japanese"}, {"ja", "Japanese"},     {"JA_jp.eucJP", "Japanese"}, {"en_US.UTF-8", "English"},
      {"C", "English"},            {"POSIX", "English"},   {"", "English"},            {"C.UTF-8", "English"},
      {"ko_KR.UTF-8", "Korean"},   {"zh_TW.UTF-8", "Chinese"}, {"de_DE@euro", "German"}, {"xx_YY", "xx"},
  };
  for (const auto& c : cases) EXPECT_EQ(KitLanguageNameFromLocale(c.locale), c.name) << c.locale;
  EXPECT_FALSE(KitSystemGetLanguageName().empty());
}

TEST(KitSystem, MemoryFiguresComeFromProc) {
  uint64_t available = KitMemoryGetAvailablePhysical();
  uint64_t used = KitMemoryGetProcessUsage();
  EXPECT_GT(available, 1024u * 1024u);
  EXPECT_GT(used, 1024u * 1024u);
  EXPECT_EQ(used % 1024, 0u);
}

TEST(KitSystem, InactiveWindowOverrideDoesNotHoldThePump) {
  ASSERT_EQ(KitScreenSetMode(64, 48, 32, 60), 0);
  ASSERT_EQ(KitSystemInit(), 0);
  KitSystemSetRunInBackground(false);
  KitTestSetWindowActive(0);
  EXPECT_EQ(DxWindowIsActive(), 0);
  EXPECT_EQ(DxProcessMessages(), 0);
  KitTestSetWindowActive(-1);
  EXPECT_EQ(DxWindowIsActive(), 1);
  DxSystemEnd();
}

TEST(KitSystem, PresentBeforeStartKeepsTheFrame) {
  ASSERT_EQ(KitScreenSetMode(8, 4, 32, 60), 0);
  kit::BackScreen().pixels[5] = 0xFF123456u;
  EXPECT_EQ(DxScreenPresent(), 0);
  std::vector<uint32_t> frame;
  int w = 0;
  int h = 0;
  ASSERT_TRUE(KitTestGetPresentedFrame(&frame, &w, &h));
  EXPECT_EQ(w, 8);
  EXPECT_EQ(frame[5], 0xFF123456u);
  EXPECT_EQ(DxProcessMessages(), 0);
  EXPECT_EQ(DxWindowIsActive(), 0) << "no window, nothing active";
}

// The tests that end a process fork it with threads of their own running (the watchdog below, a test
// server). A thread that is busy when the child is asked for may hold a lock of the allocator, which
// the child would find held for good: the fork waits until the thread sleeps. The child sees the
// memory of the moment of the fork, so it tells whether the thread was done.
TEST(ChildProcess, TheForkWaitsUntilTheTestsOtherThreadsSleep) {
  std::atomic<bool> busyDone{false};
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
    }
    busyDone = true;
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  const pyrel_test::ChildEnd end = pyrel_test::RunInChild([&] { return busyDone.load() ? 0 : 1; });
  stop = true;
  busy.join();
  EXPECT_TRUE(end.exited) << end;
  EXPECT_EQ(end.exitCode, 0) << "forked while the other thread still ran";
  EXPECT_TRUE(end.othersAtRest);
}

}  // namespace

// The watchdog ends a process that does not end by itself, but never while a file is being written
// under a guard: the file is finished, then the process ends. The child's grace is 0, so the
// watchdog's time is over long before the write finishes. The kit is started here first, as an
// earlier test of this program may have done: the child, forked from a process whose watchdog
// thread already runs, inherits no thread and must start its own. The scratch files and folders of
// work still under way are removed with the end; one taken off the list (renamed into place) stays.
TEST(KitSystem, TheExitWatchdogWaitsForAGuardedWriteThenEndsTheProcess) {
  ASSERT_EQ(KitScreenSetMode(320, 240, 32, 60), 0);
  ASSERT_EQ(KitSystemInit(), 0);
  DxSystemEnd();
  pyrel_test::TempDir dir;
  const std::string marker = (dir.path() / "written").string();
  const std::filesystem::path scratchFile = dir.path() / "a.bin_tmp", scratchFolder = dir.path() / "a.bin_tmp_unzip";
  const std::filesystem::path kept = dir.path() / "kept.bin";
  const pyrel_test::ChildEnd end = pyrel_test::RunInChild([&] {
    KitScreenSetMode(320, 240, 32, 60);
    KitSystemInit();
    KitTestSetEndGraceMillis(0);
    std::filesystem::create_directories(scratchFolder / "sub");
    std::ofstream(scratchFolder / "sub" / "b.txt") << "part";
    std::ofstream(scratchFile) << "part";
    std::ofstream(kept) << "whole";
    KitEndScratchAdd(scratchFile.string());
    KitEndScratchAdd(scratchFolder.string());
    KitEndScratchAdd(kept.string());
    KitEndScratchDrop(kept.string());
    {
      KitEndGuard guard;
      if (!guard.granted()) return 3;
      KitEndWatchdogStart();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::ofstream(marker) << "whole";
    }
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  });
  ASSERT_FALSE(end.timedOut) << "the watchdog never ended the process: " << end;
  EXPECT_TRUE(end.exited) << end;
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_NE(end.output.find("did not end within a second"), std::string::npos) << end.output;
  EXPECT_EQ(dir.Read("written"), "whole");
  EXPECT_FALSE(std::filesystem::exists(scratchFile));
  EXPECT_FALSE(std::filesystem::exists(scratchFolder));
  EXPECT_EQ(dir.Read("kept.bin"), "whole");
}
