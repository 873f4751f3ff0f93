// The sound command (140) over operations, kinds, sources and argument counts, the synthesized-voice
// command (141), the sound system values (95 - 98, 100 - 102) and the sound queries of command 124.
#include <gtest/gtest.h>

#include "events/event_world.h"
#include "events/commands/string_operation.h"
#include "media/sound/game_sound.h"
#include "platform/sound/kit_sound.h"
#include "support/sound_fixtures.h"
#include "support/temp_dir.h"

namespace {

using world::V;
constexpr int SV = 9000000;
constexpr int kUsable = 5;

class SoundCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    world::Reset();
    KitSoundSetOffline(true);
    DxSoundDeleteAll();
    soundMode = 3;
    midiEnabled = 1;
    saved = {dataPath, dataFolder};
    dataPath = dataFolder = dir.path().string() + "/";
    pyrel_test::SetUpSoundTypes(kUsable);
    InitSoundSlots();
    fileSoundHandles[0].clear();
    fileSoundHandles[1].clear();
    gameSound = Game_Sound();
    gameSound.ResizeTables();
    for (const char* name : {"a.wav", "b.wav"}) {
      auto bytes = pyrel_test::EncodeSound("wav", pyrel_test::SineTone(440.0, 44100, 44100 * 2), 44100);
      dir.Write(name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }
    for (int kind = 0; kind < 3; ++kind) {
      pyrel_test::SetSoundRow(kind, 1, "a.wav");
      pyrel_test::SetSoundRow(kind, 2, "b.wav", 50);
    }
  }
  void TearDown() override {
    DxSoundDeleteAll();
    gameSound = Game_Sound();
    dataPath = saved[0];
    dataFolder = saved[1];
  }
  static int Handle(int kind, int row) {
    auto it = gameSound.soundHandles[kind].find(row);
    return it == gameSound.soundHandles[kind].end() ? 0 : it->second;
  }
  static int Word(int operation, int kind, int number, int source) {
    return operation | kind << 4 | number << 8 | source << 24;
  }
  // Runs one command list as a fresh auto-start common event.
  static void RunProgram(const world::Program& p) {
    commonEventList.resize(1);
    gameVariables.SetNumber(V + 99, 0);
    world::RunAsCommon(p);
  }
  static void Run(std::vector<int> args, std::vector<std::string> strings = {}) {
    world::Program p;
    args.insert(args.begin(), 140);
    p.Op(args, strings);
    RunProgram(p);
  }

  pyrel_test::TempDir dir;
  std::array<std::string, 2> saved;
};

TEST_F(SoundCommands, OperationsKindsAndSources) {
  Run({Word(0, 0, 1, 0), 0});  // play BGM 1 from the number in the word
  EXPECT_EQ(gameSystem.bgmNumber, 1);
  EXPECT_EQ(DxSoundIsPlaying(Handle(0, 1)), 1);

  gameVariables.SetNumber(V + 3, 2);
  Run({Word(0, 1, 0, 1), 0, V + 3});  // play BGS 2 from a variable
  EXPECT_EQ(gameSystem.bgsNumber, 2);

  Run({Word(1, 2, 1, 0), 0});  // load SE 1 ahead: loaded, not playing
  EXPECT_NE(Handle(2, 1), 0);
  EXPECT_EQ(DxSoundIsPlaying(Handle(2, 1)), 0);
  Run({Word(2, 2, 1, 0), 0});  // release it
  EXPECT_EQ(Handle(2, 1), 0);

  gameVariables.SetNumber(V + 3, -1);
  Run({Word(1, 2, 1, 0), 0});
  Run({Word(2, 2, 0, 1), 0, V + 3});  // source 1, release, number -1: nothing
  EXPECT_NE(Handle(2, 1), 0);

  Run({Word(1, 0, 2, 0), 0});
  Run({Word(3, 0, 0, 0), 0});  // release all that do not play: BGM 2 goes, BGM 1 stays
  EXPECT_EQ(Handle(0, 2), 0);
  EXPECT_NE(Handle(0, 1), 0);
  EXPECT_EQ(Handle(2, 1), 0);

  Run({Word(0, 0, 0xFFFF, 0), 0});  // 65535 stops
  EXPECT_EQ(gameSystem.bgmNumber, -1);

  Run({Word(0, 9, 1, 0), 0});   // an unknown kind does nothing
  Run({Word(0, 0, 1, 7), 0});   // an unknown source gives -1: stop
  EXPECT_TRUE(world::reports.empty());
}

TEST_F(SoundCommands, FileNamesStartPositionsAndTags) {
  // A file-named BGM with volume 80, frequency 0 (100) and a start position of 1,500 ms.
  Run({Word(0, 0, 0, 2), 0, 0, 1500, 80, 0, 0}, {"a.wav"});
  EXPECT_EQ(gameSystem.bgmNumber, kUsable);
  EXPECT_EQ(gameSystem.bgmVolume, 80);
  EXPECT_NEAR(DxSoundGetPositionMillis(gameSound.bgmHandle), 1500, 3);
  // The same file again with volume 40: changed in place, the command ends.
  Run({Word(0, 0, 0, 2), 10, 0, 0, 40}, {"a.wav"});
  EXPECT_EQ(gameSystem.bgmNumber, kUsable);
  EXPECT_EQ(gameSound.bgmFadeRemaining, 11);
  EXPECT_EQ(gameSound.bgmLevel, 40);

  // An SE with 8 arguments takes its tag from argument 7 (read as a value).
  gameVariables.SetNumber(V + 7, 5);
  Run({Word(0, 2, 1, 0), 0, 0, 0, 0, 0, V + 7});
  Run({Word(0, 2, 1, 0), 0, 0, 0, 0, 0, V + 7});
  ASSERT_EQ(gameSound.seTags.size(), 2u);
  EXPECT_EQ(gameSound.seTags[0], 5);
  EXPECT_NE(gameSound.seHandles[0], gameSound.seHandles[1]);  // tagged plays are copies
  Run({Word(0, 2, 1, 0), 0});  // fewer arguments: the row's own sound, tag 0
  EXPECT_EQ(gameSound.seTags.back(), 0);

  // A file name that leaves the game folder is reported as missing and plays nothing.
  world::reports.clear();
  Run({Word(0, 2, 0, 2), 0}, {"../../secret.wav"});
  ASSERT_EQ(world::reports.size(), 1u);
  EXPECT_EQ(world::reports[0][0], "音声ファイル読み込みエラー");
}

TEST_F(SoundCommands, SynthesizedVoiceOnlyReports) {
  world::Program p;
  p.Op({141, 0, 0});
  RunProgram(p);
  ASSERT_EQ(world::reports.size(), 1u);
  EXPECT_EQ(world::reports[0][0], "【合成音声】＜エラー＞ YARB RPGエディターVer2.00より、合成音声機能は使用できなくなりました。");
  EXPECT_EQ(world::reports[0][1], "この処理は実行されません。");
  EXPECT_NE(world::reports[0][2], "");
}

TEST_F(SoundCommands, SoundSystemValues) {
  gameSound.Play(0, 1, 0, 0, -1);
  gameSound.Play(1, 1, 0, 0, -1);
  for (int i = 0; i < 3; ++i) gameSound.Update();
  const int bgm = gameSound.bgmHandle;
  // 95: a fade of 3 frames to 60 % of the BGM master.
  gameSystem.bgmVolumeCorrection = 50;
  gameVariables.SetNumber(SV + 95, 60);
  EXPECT_EQ(gameVariables.GetNumber(SV + 95), 60);
  EXPECT_EQ(gameSound.bgmFadeRemaining, 3);
  EXPECT_EQ(gameSound.bgmFadeFromLevel, 100);
  EXPECT_EQ(gameSound.bgmLevel, 30);
  for (int i = 0; i < 4; ++i) gameSound.Update();
  EXPECT_EQ(DxSoundGetVolume(bgm), 75);
  // 100: the master percent; the level follows at once with a one-frame fade.
  gameVariables.SetNumber(SV + 100, 100);
  EXPECT_EQ(gameSound.bgmLevel, 60);
  gameVariables.SetNumber(SV + 100, -20);
  EXPECT_EQ(gameVariables.GetNumber(SV + 100), 0);
  // 96 and 98: tempo percents change the frequency at once; 0 is the file's own rate.
  struct Case {
    int value;
    int ms;  // position after 0.1 s
  };
  for (const Case& c : {Case{200, 200}, Case{0, 100}, Case{2000000000, 870}}) {
    SCOPED_TRACE(c.value);
    gameVariables.SetNumber(SV + 96, c.value);
    gameVariables.SetNumber(SV + 98, c.value);
    EXPECT_EQ(gameVariables.GetNumber(SV + 96), c.value);
    DxSoundSetPositionMillis(0, bgm);
    DxSoundSetPositionMillis(0, gameSound.bgsHandle);
    pyrel_test::RenderFrames(4800);
    EXPECT_NEAR(DxSoundGetPositionMillis(bgm), c.ms, 6);
    EXPECT_NEAR(DxSoundGetPositionMillis(gameSound.bgsHandle), c.ms, 6);
  }
  // 97 and 101 for the BGS; 102 is stored.
  gameVariables.SetNumber(SV + 101, 50);
  gameVariables.SetNumber(SV + 97, 80);
  EXPECT_EQ(gameSound.bgsLevel, 40);
  gameVariables.SetNumber(SV + 102, 70);
  EXPECT_EQ(gameSystem.seVolumeCorrection, 70);
}

TEST_F(SoundCommands, SoundQueries) {
  auto query = [](int sub) {
    world::Program p;
    p.Op({124, V + 10, 3 << 12, sub, 0});
    RunProgram(p);
    return world::Var(10);
  };
  struct Case {
    int sub;
    int want;
  };
  for (const Case& c : {Case{1, -1}, Case{2, -1}, Case{3, 0}, Case{4, 0}, Case{5, 0}, Case{6, 0}}) {
    EXPECT_EQ(query(c.sub), c.want) << c.sub;
  }
  gameSound.Play(0, 1, 0, 0, -1);
  gameSound.Play(1, 2, 0, 0, -1);
  pyrel_test::RenderFrames(24000);
  const Case playing[] = {{1, 1}, {2, 2}, {3, 500}, {4, 500}, {5, 2000}, {6, 2000}};
  for (const Case& c : playing) EXPECT_NEAR(query(c.sub), c.want, 2) << c.sub;
  // A file-named BGM sits in a spare row: the usable-count test gives -1.
  gameSound.Play(0, gameSound.PlayFile(0, 0, 0, 100, 100, 0, "b.wav"), 0, 0, -1);
  EXPECT_EQ(query(1), -1);
  EXPECT_NEAR(query(5), 2000, 2);
}

TEST_F(SoundCommands, SoundFileLength) {
  SoundInstall();
  ASSERT_NE(soundFileLengthMillis, nullptr);
  EXPECT_EQ(soundFileLengthMillis(dataPath + "a.wav"), 2000);
  EXPECT_EQ(soundFileLengthMillis(dataPath + "none.ogg"), -1);
  EXPECT_EQ(KitSoundCount(), 0);  // the measured sound is released
}

}  // namespace
