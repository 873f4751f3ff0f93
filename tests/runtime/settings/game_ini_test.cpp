#include "runtime/game_ini.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/frame_hooks.h"
#include "core/globals.h"
#include "core/start_settings.h"
#include "platform/base/kit_end_guard.h"
#include "platform/files/kit_os.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

class GameIniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gameFolder = dir_.path().string() + "/";
    uiLanguage = 0;
  }
  void TearDown() override {
    kitAtomicWriteFaultHook = nullptr;
    GameIniPublishStop();
    frameClock.skipLevel = 0;
    gameFolder.clear();
    uiLanguage = 1;
    GameIniParse("");
  }
  // The names in the game folder, sorted: a temporary file left beside Game.ini shows here.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  pyrel_test::TempDir dir_;
};

const char kJapaneseFile[] =
    "[DEFAULT]\r\r\nStart=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nSEandBGM=3  # 0:SE･BGMなし 1:SEのみ "
    "2:BGMのみ 3:SE+BGMあり\r\nFrameSkip=0\r\nProxy=\r\nProxyPort=\r\nScreenShotFlag=1\r\nF12_Reset=1\r\n"
    "Display_Number=0\r\nOld_DirectX_Use=0\r\nClipBoard_Use=1\r\nMainText_to_ClipBoard=0\r\n"
    "SelectedText_to_ClipBoard_F2=0\r\n";

TEST_F(GameIniTest, MissingFileGivesDefaultsAndTheWriteIsTheTemplateByteForByte) {
  GameIniValues v = GameIniRead();
  EXPECT_EQ(v.start, 0);
  EXPECT_EQ(v.softMode, 0);
  EXPECT_EQ(v.windowMode, 1);
  EXPECT_EQ(v.soundMode, 3);
  EXPECT_EQ(v.frameSkip, 0);
  EXPECT_EQ(screenShotFlag, 1);
  EXPECT_EQ(clipboardUse, 1);
  ASSERT_TRUE(GameIniWrite(0, 0));
  EXPECT_EQ(dir_.Read("Game.ini"), kJapaneseFile);
  // Read back and written again: the same bytes.
  GameIniRead();
  ASSERT_TRUE(GameIniWrite(0, 0));
  EXPECT_EQ(dir_.Read("Game.ini"), kJapaneseFile);
}

TEST_F(GameIniTest, EnglishTemplateAndValuesInTheirPlaces) {
  uiLanguage = 1;
  dir_.Write("Game.ini",
             "[DEFAULT]\r\r\nStart=1\r\nSoftModeFlag=1\r\nWindowModeFlag=-1\r\nSEandBGM=  2\r\nFrameSkip=2\r\n"
             "Proxy=proxy.example\r\nProxyPort=8080\r\nScreenShotFlag=0\r\nF12_Reset=0\r\nDisplay_Number=2\r\n"
             "Old_DirectX_Use=1\r\nClipBoard_Use=0\r\nMainText_to_ClipBoard=1\r\nSelectedText_to_ClipBoard_F2=1\r\n");
  GameIniValues v = GameIniRead();
  EXPECT_EQ(v.start, 1);
  EXPECT_EQ(v.softMode, 1);
  EXPECT_EQ(v.windowMode, -1);
  EXPECT_EQ(v.soundMode, 2);  // spaces are removed before reading
  EXPECT_EQ(v.frameSkip, 2);
  EXPECT_EQ(proxyHost, "proxy.example");
  EXPECT_EQ(proxyPort, "8080");
  ASSERT_TRUE(GameIniWrite(0, 1));
  EXPECT_EQ(dir_.Read("Game.ini"),
            "[DEFAULT]\r\r\nStart=0\r\nSoftModeFlag=1\r\nWindowModeFlag=-1\r\nSEandBGM=2  # 0:No Sound 1:Only SE "
            "2:Only BGM 3:SE+BGM ON\r\nFrameSkip=1\r\nProxy=proxy.example\r\nProxyPort=8080\r\nScreenShotFlag=0\r\n"
            "F12_Reset=0\r\nDisplay_Number=2\r\nOld_DirectX_Use=1\r\nClipBoard_Use=0\r\nMainText_to_ClipBoard=1\r\n"
            "SelectedText_to_ClipBoard_F2=1\r\n");
}

TEST_F(GameIniTest, OddFilesReadSafely) {
  struct Case {
    const char* text;
    int windowMode;
    int soundMode;
    const char* proxy;
  } cases[] = {
      {"", 1, 3, ""},
      {"WindowModeFlag=0\nSEandBGM=x\nProxy=host\nProxyPort=80\n", 0, 0, "hos"},  // bare LF loses a character
      {"WindowModeFlag=123\nProxy=", 12, 3, ""},  // two characters are read
      {"WindowModeFlag=-", 0, 3, ""},
  };
  for (const Case& c : cases) {
    GameIniValues v = GameIniParse(c.text);
    EXPECT_EQ(v.windowMode, c.windowMode) << c.text;
    EXPECT_EQ(v.soundMode, c.soundMode) << c.text;
    EXPECT_EQ(proxyHost, c.proxy) << c.text;
  }
  EXPECT_EQ(GameIniParse("Start=99999999999999\n").start, 2147483647);
  std::string big(3 << 20, 'x');
  dir_.Write("Game.ini", big + "Start=1");
  EXPECT_EQ(GameIniRead().start, 0);  // keys past the first megabyte are not read
}

TEST_F(GameIniTest, UnwritableFileShowsTheMessageAndReportsFailure) {
  std::filesystem::create_directory(dir_.path() / "Game.ini");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(GameIniWrite(0, 0));
  std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find("書き込みエラー"), std::string::npos) << shown;
}

KitAtomicStage failingStage;
bool FailStage(KitAtomicStage stage) { return stage == failingStage; }

// A write that fails at any stage, up to the rename that would put the new file in place, leaves the
// old file byte for byte and nothing beside it.
TEST_F(GameIniTest, TheFileIsReplacedWholeOrNotAtAll) {
  const std::string old = "[DEFAULT]\r\r\nStart=1\r\nWindowModeFlag=0\r\n";
  for (KitAtomicStage stage : {KitAtomicStage::Create, KitAtomicStage::Write, KitAtomicStage::ReadBack,
                               KitAtomicStage::Sync, KitAtomicStage::Rename}) {
    SCOPED_TRACE(static_cast<int>(stage));
    dir_.Write("Game.ini", old);
    failingStage = stage;
    kitAtomicWriteFaultHook = &FailStage;
    EXPECT_FALSE(GameIniStore(0, 0));
    kitAtomicWriteFaultHook = nullptr;
    EXPECT_EQ(dir_.Read("Game.ini"), old);
    EXPECT_EQ(Names(), std::vector<std::string>{"Game.ini"});
  }
  ASSERT_TRUE(GameIniStore(0, 0));
  EXPECT_EQ(dir_.Read("Game.ini"), kJapaneseFile);
  EXPECT_EQ(Names(), std::vector<std::string>{"Game.ini"});
}

// Once the end of the process is decided Game.ini is not written, and the refusal is not shown as a
// write error. Decided in a child: the decision holds for the rest of the process.
TEST_F(GameIniTest, AfterTheEndIsDecidedTheFileIsLeftAsItIsAndNothingIsShown) {
  dir_.Write("Game.ini", "[DEFAULT]\r\r\nStart=1\r\n");
  const pyrel_test::ChildEnd end = pyrel_test::RunInChild([] {
    const bool decided = KitEndDecide();
    const bool written = GameIniWrite(0, 0);
    std::printf("decided %d, written %d\n", decided, written);
    return 0;
  });
  ASSERT_FALSE(end.timedOut) << end;
  EXPECT_EQ(end.output, "decided 1, written 0\n") << "no write-error message";
  EXPECT_EQ(dir_.Read("Game.ini"), "[DEFAULT]\r\r\nStart=1\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"Game.ini"});
}

// The exit watchdog's write of the published copy and the end's own write go one after the other,
// each with the copy as it stands when it begins. The watchdog's write of the frame-skip level 1 is
// held before its rename (a slow disk) while the game changes the level to 2 and ends: the end's
// write, of level 2, is put in place after it, never before. The held write goes on once level 2 is
// in the file, or after a second and a half.
thread_local bool onWatchdog = false;
std::atomic<bool> watchdogHeld{false};
const pyrel_test::TempDir* heldDir = nullptr;

bool HoldTheWatchdogsRename(KitAtomicStage stage) {
  if (stage != KitAtomicStage::Rename || !onWatchdog) return false;
  watchdogHeld = true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (heldDir->Read("Game.ini").find("\r\nFrameSkip=2\r\n") == std::string::npos &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return false;
}

TEST_F(GameIniTest, TheWatchdogsWriteOfTheCopyNeverLandsAfterTheEndsNewerOne) {
  heldDir = &dir_;
  watchdogHeld = false;
  frameClock.skipLevel = 1;
  GameIniPublishStart();
  kitAtomicWriteFaultHook = &HoldTheWatchdogsRename;
  std::thread watchdog([] {
    onWatchdog = true;
    GameIniWriteAtClose();
  });
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!watchdogHeld && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool held = watchdogHeld;
  frameClock.skipLevel = 2;
  SettingsChanged();
  EXPECT_TRUE(GameIniStoreCurrent());
  watchdog.join();
  ASSERT_TRUE(held) << "the watchdog's write never reached its rename";
  const std::string ini = dir_.Read("Game.ini");
  EXPECT_NE(ini.find("\r\nStart=0\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("\r\nFrameSkip=2\r\n"), std::string::npos) << ini;
  EXPECT_EQ(Names(), std::vector<std::string>{"Game.ini"});
}

// The file is found without regard to the case of its name, by the reader as by the writer, which
// replaces it under its own spelling: the settings read are the settings written.
TEST_F(GameIniTest, AFileNamedInOtherLettersIsReadAndReplacedAsTheOne) {
  dir_.Write("game.ini", "WindowModeFlag=0\r\n");
  EXPECT_EQ(GameIniRead().windowMode, 0);
  ASSERT_TRUE(GameIniWrite(1, 0));
  EXPECT_EQ(Names(), std::vector<std::string>{"game.ini"});
  const GameIniValues again = GameIniRead();
  EXPECT_EQ(again.start, 1);
  EXPECT_EQ(again.windowMode, 0);
}

}  // namespace
