/*
 * Records key frames into the global replayRecorder and plays them back, checking the run-length
 * log in between: entries holds run lengths or markers, values the matching key byte or seed.
 * Event reports raised during playback land in a vector through eventErrorSink, where tests count
 * them. A new recorder stores the current random seed, so GameRandom(2, seed) must come before its
 * construction wherever that seed matters. The fixture does not reset the global recorder; each
 * test that uses it assigns a new one first.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "data/save_stream.h"
#include "events/interpreter/event_text.h"
#include "core/game_random.h"
#include "core/globals.h"
#include "core/replay.h"

namespace {

using Keys = std::array<bool, 8>;

std::vector<std::string> replayReports;
int nestedPolls = 0;

void Sink(const std::string& line, const std::string&, const std::string&) {
  replayReports.push_back(line);
  // The report's own wait polls input, which during playback plays the next frame.
  ++nestedPolls;
  bool k[8];
  PlayReplayFrame(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7]);
}

Keys Play() {
  bool k[8];
  PlayReplayFrame(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7]);
  return {k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7]};
}

void Record(const Keys& k) { RecordReplayFrame(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7]); }

class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    replayReports.clear();
    nestedPolls = 0;
    eventErrorSink = &Sink;
    replayPlaying = replayEnded = 0;
    savedLanguage = uiLanguage;
    // The report texts compared below are the Japanese ones, which language 0 gives.
    uiLanguage = 0;
  }
  void TearDown() override {
    eventErrorSink = nullptr;
    uiLanguage = savedLanguage;
    replayPlaying = replayEnded = 0;
  }
  int savedLanguage = 0;
};

TEST_F(Replay, FreshRecorderHoldsTheSeedMarker) {
  GameRandom(2, 4242);
  ReplayRecorder r;
  ASSERT_EQ(r.entries.size(), 1u);
  EXPECT_EQ(r.entries[0], ReplayRecorder::kSeedMarker);
  EXPECT_EQ(r.values[0], 4242);
}

TEST_F(Replay, RunsOf241FramesSplitAt240) {
  replayRecorder = ReplayRecorder();
  const Keys a{true, false, false, false, true, false, false, false};
  Record(Keys{});  // 0 equals the initial lastKeys: opens a run of 0
  Record(a);
  // With the call above this makes 241 equal frames, one more than a closed run holds.
  for (int i = 0; i < 240; ++i) Record(a);
  const auto& r = replayRecorder;
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_EQ(r.entries[1], 1);  // the frame of key byte 0
  EXPECT_EQ(r.entries[2], 240);
  // Key i is bit i of the byte: keys 0 and 4 give 0x01 + 0x10 = 0x11.
  EXPECT_EQ(r.values[2], 0x11);
  EXPECT_EQ(r.runLength, 1) << "the 241st frame stays open";
}

TEST_F(Replay, ARecordedLogReplaysIdentically) {
  GameRandom(2, 99);
  replayRecorder = ReplayRecorder();
  std::vector<Keys> frames;
  for (int i = 0; i < 700; ++i) {
    Keys k{};
    const int v = GameRandom(0);
    // In every 97 frames the first 31 have no key down, which gives long runs between the quickly
    // changing ones.
    for (int b = 0; b < 8; ++b) k[b] = ((v >> (b + (i % 5))) & 1) && (i % 97 > 30);
    frames.push_back(k);
    Record(k);
  }
  // The last run is still open and not yet in entries; without this the copied log would lack its
  // final frames.
  replayRecorder.FlushRun();
  ReplayRecorder log = replayRecorder;
  replayRecorder.Assign(log);
  replayPlaying = 1;
  GameRandom(2, replayRecorder.values[0]);
  for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(Play(), frames[i]) << i;
  EXPECT_EQ(replayRecorder.playedFrames, 700);
  EXPECT_TRUE(replayReports.empty());
  EXPECT_EQ(replayEnded, 0);
}

TEST_F(Replay, ExhaustedLogReportsOnceWithoutRecursing) {
  replayRecorder = ReplayRecorder();
  Record(Keys{true});
  replayRecorder.FlushRun();
  EXPECT_EQ(Play()[0], true);
  Play();  // exhausted: the report polls input from inside its wait
  EXPECT_EQ(replayEnded, 1);
  ASSERT_EQ(replayReports.size(), 1u);
  EXPECT_EQ(replayReports[0], "リプレイデータが終了しました");
  // Sink ran once although it polls input itself, so the nested poll did not report again.
  EXPECT_EQ(nestedPolls, 1);
  Play();
  EXPECT_EQ(replayReports.size(), 1u) << "the end is reported once";
}

TEST_F(Replay, SeedChecksAreComparedFromTheTenthEntryOn) {
  replayRecorder = ReplayRecorder();
  auto& r = replayRecorder;
  r.entries = {ReplayRecorder::kSeedMarker, ReplayRecorder::kSeedCheck, 1};
  r.values = {5, 12345, 0};
  GameRandom(2, 1);
  Play();
  EXPECT_TRUE(replayReports.empty()) << "a check within the first ten entries is not compared";
  r.entries.assign(12, 0);
  r.values.assign(12, 0);
  // Index 10 is the first position whose check is compared; the stored 12345 then meets the
  // current seed 1.
  r.entries[10] = ReplayRecorder::kSeedCheck;
  r.values[10] = 12345;
  r.entries[11] = 2;
  r.playIndex = 0;
  const Keys k = Play();
  ASSERT_EQ(replayReports.size(), 1u);
  EXPECT_EQ(replayReports[0], "乱数シードが違います 保存=12345 現在=1");
  EXPECT_EQ(k, Keys{}) << "a run of key byte 0 still counts down";
  // Only one of the two frames is used up, although Sink polled input once more during the report.
  EXPECT_EQ(r.entries[11], 1);
}

}  // namespace

namespace {

TEST(ReplaySave, WritesNoLogAndReadsBothForms) {
  saveStream.BeginCount();
  ReplaySaveNone();
  EXPECT_EQ(saveStream.position, 1);
  saveStream.BeginWrite(8);
  ReplaySaveNone();
  EXPECT_EQ(saveStream.buffer[0], 0);

  ReplayRecorder r;
  const auto before = r.entries;
  saveStream.BeginRead({0}, 141, true);
  EXPECT_TRUE(r.Load());
  EXPECT_EQ(r.entries, before) << "no log leaves the recorder unchanged";

  // One flag byte, then the count 2 in four bytes. Entry 250 is followed by a four-byte value
  // (0x3039 = 12345), entry 7 by a single byte.
  saveStream.BeginRead({1, 2, 0, 0, 0, 250, 0x39, 0x30, 0, 0, 7, 0x15}, 141, true);
  ASSERT_TRUE(r.Load());
  EXPECT_EQ(r.entries, (std::vector<uint8_t>{250, 7}));
  EXPECT_EQ(r.values, (std::vector<int>{12345, 0x15}));

  saveStream.BeginRead({1, 0xFF, 0xFF, 0xFF, 0x7F, 1}, 141, true);
  EXPECT_FALSE(r.Load()) << "a count beyond the bytes left is refused before allocating";
  EXPECT_TRUE(saveStream.overflow);
  saveStream.Release();
}

}  // namespace
