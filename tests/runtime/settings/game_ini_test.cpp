#include "runtime/game_ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/globals.h"
#include "support/temp_dir.h"

namespace {

class GameIniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gameFolder = dir_.path().string() + "/";
    uiLanguage = 0;
  }
  void TearDown() override {
    gameFolder.clear();
    uiLanguage = 1;
    GameIniParse("");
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

}  // namespace
