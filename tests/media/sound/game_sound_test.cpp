#include <climits>
#include <map>
#include <random>
#include <string>

#include "map/game_map.h"
#include "media/sound/midi_player.h"
#include "media/sound_test_support.h"
#include "support/reference_se_queue.h"

using namespace sound_test;
using pyrel_test::SetSoundRow;

namespace {

// A cross-fade: the old BGM falls linearly from its level to 0 while the new one rises from 0; at 0
// the old one is released and the counter ends.
TEST_F(SoundTest, BgmCrossFadeEnvelope) {
  WriteTone("a.wav");
  WriteTone("b.wav");
  SetSoundRow(0, 2, "a.wav");
  SetSoundRow(0, 3, "b.wav", 80);
  gameSound.Play(0, 2, 0, 0, -1);
  Updates(2);
  const int a = Handle(0, 2);
  ASSERT_GT(a, 0);
  EXPECT_EQ(DxSoundGetVolume(a), 250);  // level 100 x 2.5
  gameSound.Play(0, 3, 30, 0, -1);
  const int b = Handle(0, 3);
  EXPECT_EQ(gameSound.bgmFadeRemaining, 31);
  EXPECT_EQ(DxSoundGetVolume(b), 0);
  struct Step {
    int updates;  // updates run so far
    int oldVolume;
    int newVolume;
  };
  // After k updates the last one used r = 31 - (k - 1): old int(r / 31 x 100) x 2.5, new
  // int((31 - r) / 31 x 80) x 2.5.
  const Step steps[] = {{1, 250, 0}, {2, 240, 5}, {16, 127, 95}, {31, 7, 192}};
  int done = 0;
  for (const Step& s : steps) {
    Updates(s.updates - done);
    done = s.updates;
    SCOPED_TRACE(s.updates);
    EXPECT_EQ(DxSoundGetVolume(a), s.oldVolume);
    EXPECT_EQ(DxSoundGetVolume(b), s.newVolume);
  }
  Updates(1);  // r = 0: the old one is released
  EXPECT_EQ(DxSoundIsPlaying(a), -1);
  EXPECT_EQ(Handle(0, 2), 0);
  EXPECT_EQ(DxSoundGetVolume(b), 200);
  EXPECT_EQ(gameSound.bgmFadeRemaining, -1);
  EXPECT_EQ(gameSystem.bgmNumber, 3);
  EXPECT_EQ(gameSystem.bgmFile, "b.wav");
  EXPECT_EQ(runtimeState.bgmVolumePercent, 80);
}

TEST_F(SoundTest, BgmStopsAtOnceOrFadesOut) {
  WriteTone("a.wav");
  SetSoundRow(0, 1, "a.wav");
  gameSound.Play(0, 1, 0, 0, -1);
  Updates(2);
  int h = Handle(0, 1);
  gameSound.Play(0, -1, 0, 0, -1);  // 0 frames: deleted at once
  EXPECT_EQ(DxSoundIsPlaying(h), -1);
  EXPECT_EQ(Handle(0, 1), 0);
  EXPECT_EQ(gameSystem.bgmNumber, -1);
  Updates(3);

  gameSound.Play(0, 1, 0, 0, -1);
  Updates(2);
  h = Handle(0, 1);
  gameSound.Play(0, 65535, 60, 0, -1);  // 65535 stops as -1 does
  EXPECT_EQ(gameSound.bgmFadeRemaining, 61);
  Updates(31);
  EXPECT_EQ(DxSoundGetVolume(h), static_cast<int>(static_cast<int>(31.0 / 61 * 100) * 2.5));
  Updates(30);
  EXPECT_EQ(DxSoundIsPlaying(h), 1);
  Updates(1);
  EXPECT_EQ(DxSoundIsPlaying(h), -1);
  EXPECT_EQ(gameSound.bgmFadeRemaining, -1);
}

// Negative frames count as 0: a fade of one update, never a division by zero or a new BGM left at 0.
TEST_F(SoundTest, NegativeFramesCountAsZero) {
  WriteTone("a.wav");
  WriteTone("b.wav");
  SetSoundRow(0, 1, "a.wav");
  SetSoundRow(1, 1, "b.wav");
  for (int frames : {-1, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(frames);
    gameSound.Play(0, 1, frames, 0, -1);
    gameSound.Play(1, 1, frames, 0, -1);
    EXPECT_GE(gameSound.bgmFadeTotal, 1);
    EXPECT_GE(gameSound.bgsFadeTotal, 1);
    if (frames < 0) {
      Updates(2);
      EXPECT_EQ(DxSoundGetVolume(Handle(0, 1)), 250);
      EXPECT_EQ(DxSoundGetVolume(Handle(1, 1)), 250);
    }
    gameSound.Play(0, -1, 0, 0, -1);
    gameSound.Play(1, -1, 0, 0, -1);
    Updates(2);
  }
}

TEST_F(SoundTest, RestartOfTheCurrentBgm) {
  WriteTone("long.wav", "wav", 44100, "", 44100 * 8);
  SetSoundRow(0, 1, "long.wav", 50);
  gameSound.Play(0, 1, 0, 0, -1);
  Updates(1);
  const int h = Handle(0, 1);
  std::vector<float> out = pyrel_test::RenderFrames(4800);
  gameSound.Play(0, 1, 0, 0, -1);  // start position 0: nothing changes
  EXPECT_NEAR(DxSoundGetPositionMillis(h), 100, 2);
  gameSound.Play(0, 1, 0, 5000, -1);  // restarts at 5 s
  EXPECT_NEAR(DxSoundGetPositionMillis(h), 5000, 2);
  EXPECT_EQ(DxSoundIsPlaying(h), 1);
  EXPECT_EQ(runtimeState.bgmVolumePercent, 50);
}

// Loop tags of a BGM: back to LOOPSTART at LOOPSTART + LOOPLENGTH; a BGS loops at its data's end.
TEST_F(SoundTest, LoopTagsOfBgmAndBgs) {
  WriteTone("loop.ogg", "ogg", 44100, "LOOPSTART=22050 LOOPLENGTH=11025");
  SetSoundRow(0, 1, "loop.ogg");
  SetSoundRow(1, 1, "loop.ogg");
  gameSound.Play(0, 1, 0, 0, -1);
  const int bgm = Handle(0, 1);
  EXPECT_EQ(gameSound.loopStart[bgm], 22050);
  EXPECT_EQ(gameSound.loopEnd[bgm], 33075);
  pyrel_test::RenderFrames(48000 * 8 / 10);  // 0.8 s: past the loop end at 0.75 s
  EXPECT_NEAR(DxSoundGetPositionMillis(bgm), 550, 25);
  gameSound.Play(0, -1, 0, 0, -1);
  gameSound.Play(1, 1, 0, 0, -1);
  const int bgs = Handle(1, 1);
  pyrel_test::RenderFrames(48000 * 11 / 10);  // 1.1 s: past the data's end
  EXPECT_NEAR(DxSoundGetPositionMillis(bgs), 600, 25);
}

TEST_F(SoundTest, ReadLoopTagsEdgeCases) {
  auto image = [](const std::string& prefix, const std::string& tags) {
    std::string s = prefix + tags;
    return std::vector<unsigned char>(s.begin(), s.end());
  };
  struct Case {
    std::string prefix;
    std::string tags;
    int start;  // -1: none
    int end;    // -1: none
  };
  const Case cases[] = {
      {"", "LOOPSTART=300 LOOPLENGTH=600", 300, 900},
      {"", "LOOPSTART= LOOPLENGTH=600", -1, 600},  // no digit: no start; the end is the length
      {"", "LOOPLENGTH=600", -1, 600},
      {std::string(1000, 'x'), "LOOPSTART=300 LOOPLENGTH=600", -1, -1},  // beyond the first 1,000 bytes
      {std::string(995, 'x'), "LOOPSTART=300", 300, -1},                 // begins inside them
      {"", "LOOPSTART=99999999999999999999", INT_MAX, -1},                // saturates
      {"", "LOOPSTART=1 LOOPSTART=7 LOOPLENGTH=3", 7, 10},               // the later tag wins
      {"", "LOOPSTART=12", 12, -1},                                       // digits up to the image's end
      {"", "LOOPSTAR", -1, -1},                                           // a tag cut by the end
  };
  int handle = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags);
    ++handle;
    gameSound.ReadLoopTags(handle, image(c.prefix, c.tags));
    EXPECT_EQ(gameSound.loopStart.count(handle) ? gameSound.loopStart[handle] : -1, c.start);
    EXPECT_EQ(gameSound.loopEnd.count(handle) ? gameSound.loopEnd[handle] : -1, c.end);
  }
}

TEST_F(SoundTest, SeDelaysStartsAndRelease) {
  WriteTone("se.wav", "wav", 44100, "", 441);  // 10 ms
  SetSoundRow(2, 0, "se.wav");
  gameSound.Play(2, 0, 0, 0, 0);  // 0 frames: starts in the update of the same frame
  const int h = Handle(2, 0);
  EXPECT_EQ(DxSoundIsPlaying(h), 0);
  gameSound.Update();
  EXPECT_EQ(DxSoundIsPlaying(h), 1);
  pyrel_test::RenderFrames(960);
  Updates(2);  // finished: out of the queue and released
  EXPECT_TRUE(gameSound.seHandles.empty());
  EXPECT_EQ(Handle(2, 0), 0);
  EXPECT_EQ(DxSoundIsPlaying(h), -1);

  gameSound.Play(2, 0, 10, 0, 0);  // 10 frames: delay 10, 9, ... 0, then it starts
  const int d = Handle(2, 0);
  for (int i = 0; i < 10; ++i) {
    gameSound.Update();
    EXPECT_EQ(DxSoundIsPlaying(d), 0) << i;
  }
  gameSound.Update();
  EXPECT_EQ(DxSoundIsPlaying(d), 1);

  gameSound.Play(2, 0, -5, 0, 0);  // a delay below 0 counts as 0: heard, not dropped
  gameSound.Update();
  EXPECT_EQ(DxSoundIsPlaying(Handle(2, 0)), 1);
}

TEST_F(SoundTest, SeTagsOverlapAndStop) {
  WriteTone("se.wav");
  SetSoundRow(2, 0, "se.wav");
  gameSound.Play(2, 0, 0, 0, 3);
  gameSound.Play(2, 0, 0, 0, 3);
  gameSound.Play(2, 0, 0, 0, 0);
  gameSound.Update();
  ASSERT_EQ(gameSound.seHandles.size(), 3u);
  const int copy1 = gameSound.seHandles[0], copy2 = gameSound.seHandles[1], own = gameSound.seHandles[2];
  EXPECT_NE(copy1, copy2);
  EXPECT_EQ(own, Handle(2, 0));
  EXPECT_EQ(DxSoundIsPlaying(copy1), 1);
  EXPECT_EQ(DxSoundIsPlaying(copy2), 1);
  gameSound.StopSe(0);  // untagged entries and every loaded SE
  EXPECT_EQ(DxSoundIsPlaying(own), 0);
  EXPECT_EQ(DxSoundIsPlaying(copy1), 1);
  EXPECT_EQ(gameSound.seHandles.size(), 2u);
  gameSound.Play(2, -1, 5, 0, 3);  // a stop queued for 5 frames
  Updates(5);
  EXPECT_EQ(DxSoundIsPlaying(copy1), 1);
  Updates(1);
  EXPECT_EQ(DxSoundIsPlaying(copy1), -1);  // copies are deleted
  EXPECT_EQ(DxSoundIsPlaying(copy2), -1);
  EXPECT_TRUE(gameSound.seHandles.empty());
}

// Random frames of plays, queued stops and stops of the sound-effect queue: the single passes give
// the queue, the rows' sounds and what plays, frame by frame, as one erase per entry did. Handles are
// named by their first appearance, as the two runs' kit hands out its own numbers.
class SeQueueRun : public SoundTest {
 protected:
  std::vector<std::string> Run(unsigned seed, bool reference, int* releases) {
    for (int r = 0; r < kUsable; ++r) SetSoundRow(2, r, "se" + std::to_string(r) + ".wav");
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::map<int, int> names;
    auto name = [&](int h) { return h <= 0 ? h : names.emplace(h, static_cast<int>(names.size()) + 1).first->second; };
    std::vector<std::string> trace;
    std::vector<int> rowsBefore(kUsable, 0);
    for (int frame = 0; frame < 150; ++frame) {
      for (int a = pick(0, frame % 40 < 5 ? 40 : 4); a > 0; --a) {
        const int what = pick(0, 19);
        if (what < 14) {
          gameSound.Play(2, pick(0, kUsable - 1), pick(-1, 8), 0, pick(0, 3) == 0 ? pick(1, 3) : 0);
        } else if (what < 17) {
          gameSound.Play(2, -1, pick(1, 6), 0, pick(-1, 3));
        } else {
          const int tag = pick(-1, 3);
          reference ? ReferenceStopSe(gameSound, tag) : gameSound.StopSe(tag);
        }
      }
      reference ? ReferenceUpdateSe(gameSound, pick(1, 2)) : gameSound.UpdateSe(pick(1, 2));
      pyrel_test::RenderFrames(pick(0, 1500));
      std::string line;
      for (size_t i = 0; i < gameSound.seHandles.size(); ++i)
        line += std::to_string(name(gameSound.seHandles[i])) + "/" + std::to_string(gameSound.seDelays[i]) + "/" +
                std::to_string(gameSound.seTags[i]) + " ";
      line += "|";
      for (int r = 0; r < kUsable; ++r) {
        const int h = Handle(2, r);
        if (h == 0 && rowsBefore[static_cast<size_t>(r)] != 0) ++*releases;
        rowsBefore[static_cast<size_t>(r)] = h;
        line += " " + std::to_string(name(h));
      }
      line += " |";
      for (const auto& [h, n] : names) line += " " + std::to_string(n) + ":" + std::to_string(DxSoundIsPlaying(h));
      trace.push_back(line);
    }
    return trace;
  }
};

TEST_F(SeQueueRun, SinglePassesAnswerAsErasesDid) {
  for (int r = 0; r < kUsable; ++r) WriteTone("se" + std::to_string(r) + ".wav", "wav", 44100, "", 300 + 500 * r);
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    int releasesBefore = 0, releases = 0;
    TearDown();
    SetUp();
    const std::vector<std::string> before = Run(seed, true, &releasesBefore);
    TearDown();
    SetUp();
    const std::vector<std::string> now = Run(seed, false, &releases);
    ASSERT_EQ(before.size(), now.size());
    for (size_t f = 0; f < now.size(); ++f) ASSERT_EQ(now[f], before[f]) << "frame " << f;
    EXPECT_EQ(releases, releasesBefore);
    EXPECT_GT(releases, 5);
  }
}

TEST_F(SoundTest, SoundModeAndMasterPercents) {
  WriteTone("a.wav");
  SetSoundRow(0, 1, "a.wav");
  SetSoundRow(2, 1, "a.wav", 50, 200);
  soundMode = 1;  // SEs only: a BGM request records the row
  gameSound.Play(0, 1, 0, 0, -1);
  EXPECT_EQ(gameSystem.bgmNumber, 1);
  EXPECT_EQ(Handle(0, 1), 0);
  gameSystem.bgmNumber = -1;
  soundMode = 2;  // BGM and BGS only: SEs are silent
  gameSound.Play(2, 1, 0, 0, 0);
  EXPECT_EQ(Handle(2, 1), 0);
  EXPECT_TRUE(gameSound.seHandles.empty());
  soundMode = 3;
  gameSystem.seVolumeCorrection = 40;
  gameSound.Play(2, 1, 0, 0, 0);
  const int h = Handle(2, 1);
  EXPECT_EQ(DxSoundGetVolume(h), 50);  // level max(1, 50 x 40 / 100) = 20, x 2.5
  gameSystem.seVolumeCorrection = 0;  // SEs off
  gameSound.Play(2, 1, 0, 0, 7);
  EXPECT_EQ(gameSound.seHandles.size(), 1u);
}

// Frequencies: percent x base in 64 bits; 0 Hz or less is the file's own rate.
TEST_F(SoundTest, FrequencyPercents) {
  WriteTone("a.wav");
  struct Case {
    int percent;
    int wantHz;  // -1: own rate
  };
  const Case cases[] = {{0, -1}, {50, 22050}, {2000000000, 384000}, {-30, -1}};
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    SetSoundRow(2, row, "a.wav", 0, c.percent);
    gameSound.Play(2, row, 0, 0, 0);
    gameSound.Update();
    const int h = Handle(2, row);
    pyrel_test::RenderFrames(4800);
    // The kit plays at the clamped rate; its position shows the speed.
    double expected = c.wantHz < 0 ? 100.0 : 100.0 * c.wantHz / 44100.0;
    EXPECT_NEAR(DxSoundGetPositionMillis(h), std::min(expected, 999.0), 3.0);
    gameSound.StopSe(-1);
    ++row;
  }
}

TEST_F(SoundTest, LoadReportsAndReleases) {
  WriteTone("a.wav");
  const unsigned char mthd[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0};
  WriteSound("song.mid", std::vector<uint8_t>(mthd, mthd + sizeof(mthd)));
  SetSoundRow(0, 0, "");
  SetSoundRow(0, 1, "missing.ogg");
  SetSoundRow(1, 0, "song.mid");
  SetSoundRow(2, 0, "song.mid");
  SetSoundRow(2, 1, "a.wav");
  SetSoundRow(2, 2, "../escape.wav");
  struct Case {
    int kind;
    int row;
    const char* line1;
    const char* line2part;
  };
  const Case cases[] = {
      {0, 0, "音声ファイル読み込みエラー", "のファイル名を読み込もうとしましたが空欄です"},
      {0, 1, "音声ファイル読み込みエラー", "missing.ogg が見つかりません"},
      {1, 0, "音声ファイル読み込みエラー  BGSにMIDIが設定されています", "song.mid"},
      {2, 0, "音声ファイル読み込みエラー　SEにMIDIが設定されています", "song.mid"},
      {2, 2, "音声ファイル読み込みエラー", "escape.wav が見つかりません"},
  };
  for (const Case& c : cases) {
    reports.clear();
    EXPECT_FALSE(gameSound.Load(c.kind, c.row));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][0], c.line1);
    EXPECT_NE(reports[0][1].find(c.line2part), std::string::npos) << reports[0][1];
  }
  reports.clear();
  EXPECT_TRUE(gameSound.Load(2, 1));
  const int h = Handle(2, 1);
  EXPECT_TRUE(gameSound.Load(2, 1));  // loaded once
  EXPECT_EQ(Handle(2, 1), h);
  EXPECT_EQ(gameSound.loadedSeCount, 1);
  EXPECT_TRUE(gameSound.Load(2, kUsable + 2));  // spare rows are never loaded by number
  EXPECT_EQ(Handle(2, kUsable + 2), 0);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(gameSound.CountLoaded(), 1);
  EXPECT_TRUE(gameSound.Release(2, 1));
  EXPECT_FALSE(gameSound.Release(2, 1));
  EXPECT_FALSE(gameSound.Release(2, -1));
  EXPECT_EQ(DxSoundIsPlaying(h), -1);
}

TEST_F(SoundTest, ReleaseKeepsWhatPlays) {
  WriteTone("a.wav");
  WriteTone("b.wav");
  for (int row = 0; row < 3; ++row) {
    SetSoundRow(0, row, "a.wav");
    SetSoundRow(1, row, "b.wav");
    SetSoundRow(2, row, "a.wav");
  }
  gameSound.Play(0, 0, 0, 0, -1);
  gameSound.Play(1, 0, 0, 0, -1);
  gameSound.Play(2, 0, 30, 0, 0);  // queued, not started
  gameSound.Load(0, 1);
  gameSound.Load(1, 1);
  gameSound.Load(2, 1);
  Updates(1);
  EXPECT_FALSE(gameSound.Release(0, 0));  // the current BGM
  EXPECT_FALSE(gameSound.Release(1, 0));
  EXPECT_EQ(gameSound.CountLoaded(), 6);
  gameSound.ReleaseSounds(false);
  EXPECT_EQ(gameSound.CountLoaded(), 3);
  EXPECT_NE(Handle(0, 0), 0);
  EXPECT_NE(Handle(1, 0), 0);
  EXPECT_NE(Handle(2, 0), 0);
  gameSound.ReleaseSounds(true);
  EXPECT_EQ(gameSound.CountLoaded(), 0);
  EXPECT_EQ(KitSoundCount(), 0);
}

TEST_F(SoundTest, MidiRowsWithoutTheLibrary) {
  ASSERT_FALSE(MidiLibraryLoaded());
  WriteSound("song.mid", pyrel_test::SimpleSmf(4));
  SetSoundRow(0, 1, "song.mid");
  SetSoundRow(0, 2, "gone.mid");
  gameSound.Play(0, 1, 0, 0, -1);  // nothing plays, no report
  EXPECT_EQ(gameSound.MidiFlag(1), 1);
  EXPECT_TRUE(gameSound.bgmIsMidi);
  EXPECT_EQ(MidiPlay(2, 0, 0), kMidiNotLoaded);
  ASSERT_EQ(reports.size(), 1u);  // only the missing file of row 2, at the first play
  EXPECT_EQ(reports[0][0], "MIDI読み込みエラー");
  EXPECT_EQ(gameSound.MidiFlag(2), -1);
  gameSound.Play(0, 2, 0, 0, -1);  // a missing MIDI file: the BGM goes on
  EXPECT_EQ(gameSound.MidiFlag(2), -1);
  // Rows outside the table are no MIDI rows (their database row is reported missing).
  EXPECT_EQ(gameSound.MidiFlag(-7), 0);
  EXPECT_EQ(gameSound.MidiFlag(1 << 20), 0);
}

TEST_F(SoundTest, MidiVolumeCurve) {
  struct Case {
    int version;
    int x;
    int want;
  };
  const Case cases[] = {{350, -139, -125}, {350, -127, -119}, {350, -110, -110}, {350, -20, -20},
                        {210, -139, -69},  {210, -1, 0},       {210, 5, 5}};
  for (const Case& c : cases) {
    dataVersion = c.version;
    EXPECT_EQ(MidiVolumeCurve(c.x), c.want) << c.version << " " << c.x;
  }
}

TEST_F(SoundTest, OldDataUseTheVolumeScaleOfOne) {
  WriteTone("a.wav");
  SetSoundRow(2, 0, "a.wav", 40);
  dataVersion = 210;
  gameSound.Update();
  EXPECT_EQ(gameSound.volumeScale, 1.0);
  gameSound.Play(2, 0, 0, 0, 0);
  EXPECT_EQ(DxSoundGetVolume(Handle(2, 0)), 40);  // the kit reads it x 2.5 in its old-data mode
}

// The volume correction of system value 100 is any game number above 0: a level past what the kit's
// int holds once scaled reaches the kit as its loudest, never as a wrapped (silent) volume.
TEST_F(SoundTest, AHugeVolumeCorrectionPlaysAtTheLoudest) {
  WriteTone("a.wav");
  SetSoundRow(0, 2, "a.wav");
  struct Case {
    int correction;
    int kitVolume;
  };
  const Case cases[] = {{100, 250}, {300, 750}, {900000000, INT_MAX}, {INT_MAX, INT_MAX}};
  for (const Case& c : cases) {
    gameSystem.bgmVolumeCorrection = c.correction;
    gameSound.Play(0, 2, 0, 0, -1);
    Updates(2);
    const int h = Handle(0, 2);
    ASSERT_GT(h, 0);
    EXPECT_EQ(DxSoundGetVolume(h), c.kitVolume) << "correction " << c.correction;
    gameSound.Play(0, -1, 0, 0, -1);
    Updates(2);
  }
  gameSystem.bgmVolumeCorrection = 100;
}

TEST_F(SoundTest, MapStartVolume) {
  SoundInstall();
  ASSERT_NE(mapSoundCalls.startVolume, nullptr);
  gameSystem.bgmVolumeCorrection = 50;
  gameSystem.bgsVolumeCorrection = 200;
  gameSound.bgmLevel = 70;
  mapSoundCalls.startVolume(0, 80);
  mapSoundCalls.startVolume(1, 30);
  EXPECT_EQ(gameSound.bgmLevel, 40);
  EXPECT_EQ(gameSound.bgmFadeFromLevel, 70);
  EXPECT_EQ(gameSound.bgmFadeRemaining, 0);
  EXPECT_EQ(gameSound.bgmFadeTotal, 1);
  EXPECT_EQ(gameSound.bgsLevel, 60);
}

}  // namespace
