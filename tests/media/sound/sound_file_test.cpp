#include "media/sound_test_support.h"

using namespace sound_test;
using pyrel_test::SetSoundRow;

namespace {

std::string RowFile(int kind, int row) { return systemDatabase.GetString(kind + 1, row, 0); }

TEST_F(SoundTest, FileNameLinesOverrideTheNumbers) {
  WriteTone("a.wav");
  struct Case {
    std::string name;
    int row;
    int volume, frequency, third;
  };
  const Case cases[] = {
      {"a.wav", kUsable, 100, 100, 0},
      {"a.wav\n80", kUsable + 1, 80, 100, 0},
      {"a.wav\r\n80\r\n120", kUsable + 2, 80, 120, 0},
      {"a.wav\n80\n120\n5000", kUsable + 3, 80, 120, 5000},
      {"a.wav\nloud\n\n7x", kUsable + 4, 0, 0, 7},  // no digits read as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gameSound.PlayFile(1, 0, 0, 100, 100, 0, c.name), c.row);
    EXPECT_EQ(systemDatabase.GetNumber(2, c.row, 1), c.volume);
    EXPECT_EQ(systemDatabase.GetNumber(2, c.row, 2), c.frequency);
    EXPECT_EQ(systemDatabase.GetNumber(2, c.row, 3), c.third);
    EXPECT_EQ(runtimeState.fileSoundVolume, c.volume);
    EXPECT_EQ(RowFile(1, c.row), "a.wav");
    if (c.row > kUsable) {
      EXPECT_EQ(RowFile(1, c.row - 1), "");  // only the last spare row keeps its name
    }
  }
  EXPECT_EQ(gameSound.PlayFile(1, 0, 0, 100, 100, 0, ""), -1);
  EXPECT_EQ(gameSound.PlayFile(1, 0, 0, 100, 100, 0, "\nfile.wav"), -1);
  EXPECT_EQ(gameSound.PlayFile(1, 0, 0, 100, 100, 0, "x\nfile.wav"), -1);
  EXPECT_TRUE(reports.empty());
}

TEST_F(SoundTest, ElevenRequestsWrapAroundTheSpareRows) {
  WriteTone("a.wav");
  for (int i = 0; i < 11; ++i) EXPECT_EQ(gameSound.PlayFile(2, 0, 0, 100, 100, 0, "a.wav"), kUsable + i % 10);
  // The file is loaded once; every spare row holds its handle.
  EXPECT_EQ(fileSoundHandles[1].size(), 1u);
  EXPECT_EQ(gameSound.soundHandles[2][kUsable], gameSound.soundHandles[2][kUsable + 9]);
}

TEST_F(SoundTest, FileBgmChangesInPlaceOrRestarts) {
  WriteTone("m.wav", "wav", 44100, "", 44100 * 4);
  int row = gameSound.PlayFile(0, 0, 0, 100, 100, 0, "m.wav");
  gameSound.Play(0, row, 0, 0, -1);
  Updates(2);
  const int h = gameSound.bgmHandle;
  ASSERT_GT(h, 0);
  EXPECT_EQ(DxSoundGetVolume(h), 250);
  pyrel_test::RenderFrames(4800);
  // The same file at 50 %: a fade over frames + 1 updates, no restart.
  EXPECT_EQ(gameSound.PlayFile(0, 4, 0, 50, 100, 0, "m.wav"), -10);
  EXPECT_EQ(gameSound.bgmFadeRemaining, 5);
  Updates(6);
  EXPECT_EQ(DxSoundGetVolume(h), 125);
  EXPECT_NEAR(DxSoundGetPositionMillis(h), 100, 3);
  // With a start position the playing copy goes and the file starts again as a new BGM.
  row = gameSound.PlayFile(0, 0, 0, 100, 100, 2000, "m.wav");
  EXPECT_GE(row, kUsable);
  EXPECT_EQ(DxSoundIsPlaying(h), -1);
  gameSound.Play(0, row, 0, 2000, -1);
  EXPECT_NE(gameSound.bgmHandle, h);
  EXPECT_NEAR(DxSoundGetPositionMillis(gameSound.bgmHandle), 2000, 3);
}

TEST_F(SoundTest, InitializeResetsEverything) {
  WriteTone("a.wav");
  SetSoundRow(0, 1, "a.wav");
  gameSound.Play(0, 1, 0, 0, -1);
  gameSound.PlayFile(2, 0, 0, 100, 100, 0, "a.wav");
  EXPECT_EQ(gameSound.PlayFile(0, 0, 0, 100, 100, 0, "INITIALIZE"), -10);
  EXPECT_EQ(gameSystem.bgmNumber, -1);
  EXPECT_EQ(gameSound.CountLoaded(), 0);
  EXPECT_TRUE(fileSoundHandles[1].empty());
  EXPECT_EQ(KitSoundCount(), 0);
  EXPECT_FALSE(gameSound.initialised);
}

TEST_F(SoundTest, MissingAndImageFilesAreReported) {
  const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};
  WriteSound("pic.png", std::vector<uint8_t>(png, png + sizeof(png)));
  struct Case {
    std::string name;
    std::vector<std::string> line1s;
  };
  const Case cases[] = {
      {"nothing.ogg", {"音声ファイル読み込みエラー"}},
      {"pic.png", {"音声ファイル読み込みエラー　強制終了の可能性があります"}},  // read, not decodable: silent
      {"../outside.ogg", {"音声ファイル読み込みエラー"}},                       // refused like a missing file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    int row = gameSound.PlayFile(2, 0, 0, 100, 100, 0, c.name);
    EXPECT_GE(row, kUsable);  // the row is still written; its play stays silent
    gameSound.Play(2, row, 0, 0, 0);
    gameSound.Update();
    ASSERT_EQ(reports.size(), c.line1s.size());
    for (size_t i = 0; i < c.line1s.size(); ++i) EXPECT_EQ(reports[i][0], c.line1s[i]);
  }
}

// A spare row's release forgets its file even when another request has emptied the row's name.
TEST_F(SoundTest, ReleaseOfASpareRowForgetsItsFile) {
  WriteTone("a.wav");
  WriteTone("b.wav");
  const int rowA = gameSound.PlayFile(2, 0, 0, 100, 100, 0, "a.wav");
  const int rowB = gameSound.PlayFile(2, 0, 0, 100, 100, 0, "b.wav");
  EXPECT_EQ(RowFile(2, rowA), "");  // emptied by the request after it
  const int h = gameSound.soundHandles[2][rowA];
  EXPECT_TRUE(gameSound.Release(2, rowA));
  EXPECT_EQ(fileSoundHandles[1].count(dataFolder + "a.wav"), 0u);
  EXPECT_EQ(DxSoundIsPlaying(h), -1);
  // The file plays again after the release.
  const int again = gameSound.PlayFile(2, 0, 0, 100, 100, 0, "a.wav");
  gameSound.Play(2, again, 0, 0, 0);
  gameSound.Update();
  EXPECT_EQ(DxSoundIsPlaying(gameSound.soundHandles[2][again]), 1);
  EXPECT_NE(rowB, again);
}

TEST_F(SoundTest, ReplacedSeKeepsPlayingUntilStopped) {
  WriteTone("a.wav");
  WriteTone("b.wav");
  const int first = gameSound.PlayFile(2, 0, 0, 100, 100, 0, "a.wav");
  gameSound.Play(2, first, 0, 0, 0);
  gameSound.Update();
  const int a = gameSound.soundHandles[2][first];
  for (int i = 0; i < 9; ++i) gameSound.PlayFile(2, 0, 0, 100, 100, 0, "b.wav");
  EXPECT_EQ(gameSound.PlayFile(2, 0, 0, 100, 100, 0, "b.wav"), first);  // the ring is back at a's row
  ASSERT_EQ(gameSound.replacedSeHandles.size(), 1u);
  EXPECT_EQ(gameSound.replacedSeHandles[0], a);
  gameSound.StopSe(0);
  EXPECT_EQ(DxSoundIsPlaying(a), 0);
  EXPECT_TRUE(gameSound.replacedSeHandles.empty());
}

}  // namespace
