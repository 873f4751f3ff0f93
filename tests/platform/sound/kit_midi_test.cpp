#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/sound/kit_midi.h"
#include "platform/sound/kit_sound.h"
#include "support/sound_fixtures.h"

using namespace pyrel_test;

namespace {

struct Status {
  int32_t state, id, millis, ticks, key;
};

Status GetStatus() {
  Status s{};
  GGS4GetPlayerStatus(&s, sizeof(s));
  return s;
}

// The strongest period between 100 and 1,000 Hz by autocorrelation of the left channel.
double Pitch(const std::vector<float>& stereo) {
  size_t n = stereo.size() / 2;
  std::vector<double> sums(481, 0.0);
  double best = 0;
  for (int lag = 48; lag <= 480; ++lag) {
    for (size_t i = 0; i + static_cast<size_t>(lag) < n; ++i) sums[lag] += stereo[2 * i] * stereo[2 * (i + lag)];
    best = std::max(best, sums[lag]);
  }
  // The first strong peak: multiples of the period correlate almost as well.
  for (int lag = 49; lag < 480; ++lag) {
    if (sums[lag] > 0.85 * best && sums[lag] >= sums[lag - 1] && sums[lag] >= sums[lag + 1]) return 48000.0 / lag;
  }
  return 0;
}

class KitMidiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KitSoundSetOffline(true);
    ASSERT_EQ(KitMidiLoadSoundFont(), 0);
    ASSERT_TRUE(KitMidiWaitReady());
    EXPECT_EQ(KitMidiLoadSoundFont(), 0);  // once per run
  }
  void SetUp() override {
    std::vector<uint8_t> song = SimpleSmf(4);  // four quarter notes at 120 bpm: 2 s
    ASSERT_EQ(GGS4AddListFromMemory(song.data(), static_cast<int>(song.size()), 1, 1), 0);
    GGS4SetMasterTempo(1.0f);
    GGS4SetMasterVolume(0);
  }
  void TearDown() override {
    GGS4Stop();
    GGS4ClearList();
  }
};

TEST_F(KitMidiTest, InformationAndDevices) {
  int32_t info[9] = {};
  ASSERT_EQ(GGS4GetSmfInformation(info, sizeof(info), 1), 0);
  EXPECT_EQ(info[0], 480);
  EXPECT_EQ(info[1], 2000);  // length in ms by the tempo map
  EXPECT_EQ(info[2], 1920);
  EXPECT_EQ(GGS4GetSmfInformation(info, sizeof(info), 99), kMidiNoSong);
  std::vector<uint8_t> slow = SimpleSmf(2, 60, 1000000);  // 60 bpm: two notes are 2 s
  GGS4AddListFromMemory(slow.data(), static_cast<int>(slow.size()), 1, 2);
  GGS4GetSmfInformation(info, sizeof(info), 2);
  EXPECT_EQ(info[1], 2000);
  EXPECT_EQ(GGS4OpenDevice(-1), 0);
  EXPECT_EQ(GGS4OpenDevice(-1100), 0);
  EXPECT_EQ(GGS4OpenDevice(3), kMidiNoDevice);
  EXPECT_EQ(GGS4Play(1, 42, 0, 0, 0), kMidiNoSong);
}

TEST_F(KitMidiTest, InvalidDataIsRefused) {
  std::vector<uint8_t> good = SimpleSmf(2);
  std::vector<std::vector<uint8_t>> bad = {
      {},
      {'M', 'T', 'h', 'd'},
      std::vector<uint8_t>(good.begin(), good.end() - 5),  // a track cut short
      {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0},
  };
  std::vector<uint8_t> noTracks = good;
  noTracks[10] = 0;
  noTracks[11] = 0;
  bad.push_back(noTracks);
  std::vector<uint8_t> zeroDivision = good;
  zeroDivision[12] = 0;
  zeroDivision[13] = 0;
  bad.push_back(zeroDivision);
  for (const auto& b : bad) {
    EXPECT_EQ(GGS4AddListFromMemory(b.data(), static_cast<int>(b.size()), 1, 5), kMidiBadData);
    EXPECT_FALSE(KitMidiIsValidSmf(b.data(), static_cast<int>(b.size())));
  }
  EXPECT_TRUE(KitMidiIsValidSmf(good.data(), static_cast<int>(good.size())));
}

TEST_F(KitMidiTest, PositionFollowsTempoSeekLoopAndPause) {
  ASSERT_EQ(GGS4Play(1, 1, 0, 0, 0), 0);
  std::vector<float> out = RenderFrames(24000);
  EXPECT_GT(Rms(out), 0.005);  // the synthesizer sounds inside the offline mix
  EXPECT_NEAR(GetStatus().millis, 500, 30);
  EXPECT_EQ(GetStatus().state, 1);

  GGS4SetMasterTempo(2.0f);
  RenderFrames(12000);  // 0.25 s at double tempo: 0.5 s of the song
  EXPECT_NEAR(GetStatus().millis, 1000, 40);

  GGS4SetMasterTempo(0.0f);  // 0 or less: the song's own tempo
  GGS4Pause();
  RenderFrames(24000);
  EXPECT_EQ(GetStatus().state, 2);
  EXPECT_NEAR(GetStatus().millis, 1000, 40);
  GGS4Restart();
  RenderFrames(24000);
  EXPECT_NEAR(GetStatus().millis, 1500, 40);
  RenderFrames(48000);  // past the end: the song loops from its start
  EXPECT_NEAR(GetStatus().millis, 500, 60);

  GGS4Play(1, 1, 1500, 0, 0);  // a start position
  RenderFrames(4800);
  EXPECT_NEAR(GetStatus().millis, 1600, 40);
  GGS4Stop();
  EXPECT_EQ(GetStatus().state, 0);
}

// The tempo map steers the position whichever track holds a tempo change, from the start and from a
// start position past the change.
TEST_F(KitMidiTest, TempoChangeOfAnyTrackSteersThePosition) {
  // 480 ticks a quarter: 500 ms for the first 480 ticks, then twice as fast (250 ms a quarter).
  const std::vector<uint8_t> song =
      TracksSmf({{{0, {0x90, 60, 100}}, {1920, {0x80, 60, 0}}}, {{480, {0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}}}});
  ASSERT_EQ(GGS4AddListFromMemory(song.data(), static_cast<int>(song.size()), 1, 5), 0);
  GGS4Play(1, 5, 0, 0, 0);
  RenderFrames(36000);  // 750 ms: 480 ticks, then 250 ms at 1.92 ticks a millisecond
  EXPECT_NEAR(GetStatus().ticks, 960, 4);
  EXPECT_NEAR(GetStatus().millis, 750, 3);
  GGS4Play(1, 5, 1000, 0, 0);  // 480 + 960 ticks
  RenderFrames(4800);
  EXPECT_NEAR(GetStatus().ticks, 1440 + 192, 4);
  EXPECT_NEAR(GetStatus().millis, 1100, 3);
}

// A tempo of 1 us a quarter makes thousands of ticks pass in a millisecond (millions at the finest
// division), and the slowest tempo makes a song's position pass 2^31 ms at a tick the int holds: the
// ticks stay at the int range's end, the position at the song length's bound (2,000,000,000 ms).
TEST_F(KitMidiTest, TinyAndSlowestTemposKeepTicksAndPositionInRange) {
  auto tempo = [](uint32_t micros) {
    return std::vector<uint8_t>{0xFF, 0x51, 0x03, static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
                                static_cast<uint8_t>(micros)};
  };
  // A note, then a controller every 2^28 - 1 ticks (the longest a delta holds) `steps` times.
  auto song = [](std::vector<SmfEvent> head, int division, uint32_t steps) {
    head.push_back({0, {0x90, 60, 100}});
    for (uint32_t k = 1; k <= steps; ++k) head.push_back({k * 0x0FFFFFFFu, {0xB0, 7, 100}});
    std::vector<uint8_t> bytes = TracksSmf({head});
    bytes[12] = static_cast<uint8_t>(division >> 8);
    bytes[13] = static_cast<uint8_t>(division);
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> song;
    int start;
    int millis, ticks;  // after 200 ms
  };
  // At one tick a quarter the slowest tempo takes 16,777.215 ms a tick: 128,000 ticks are 2^31 - 127 ms.
  const Case cases[] = {
      {"1 us a quarter at the finest division, past 2^31 ticks", song({{0, tempo(1)}}, 0x7FFF, 9), 0, 65,
       2147483647},
      {"the slowest to 2^31 ms, then 1 us a quarter", song({{0, tempo(0xFFFFFF)}, {128000, tempo(1)}}, 1, 1),
       2147483647, 2000000000, 128000 + 127000 + 200000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(GGS4AddListFromMemory(c.song.data(), static_cast<int>(c.song.size()), 1, 8), 0);
    ASSERT_EQ(GGS4Play(1, 8, c.start, 0, 0), 0);
    RenderFrames(9600);
    const Status s = GetStatus();
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.millis, c.millis);
    EXPECT_NEAR(s.ticks, c.ticks, 2000);
    GGS4Stop();
    GGS4DeleteListItem(8);
  }
}

// Holds the synthesizer from a thread of its own for as long as it lives, as the loader does while
// it reads a preset's samples. The render takes its own lock and then the synthesizer's, so a thread
// that held the synthesizer and then rendered would take the two in the other order, which the loader
// never does (and ThreadSanitizer reports as a possible deadlock).
class SynthHeldByAnotherThread {
 public:
  SynthHeldByAnotherThread() {
    std::promise<void> held;
    std::future<void> heldFuture = held.get_future();
    thread_ = std::thread([held = std::move(held), released = release_.get_future()]() mutable {
      KitMidiHoldSynthLock(true);
      held.set_value();
      released.wait();
      KitMidiHoldSynthLock(false);
    });
    heldFuture.wait();
  }
  ~SynthHeldByAnotherThread() {
    release_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> release_;
  std::thread thread_;
};

// While the loader holds the synthesizer (it reads a preset's samples), the device's render does not
// wait: it returns without MIDI and the song stands still, to go on from there once the synthesizer
// is free. An offline render would wait instead (every other test renders offline).
// The real loader may hold it too once the hold here ends: when this song has started, it frees the
// presets of the song played before (another test's, many of them after a song of many instruments),
// taking the synthesizer for each. A device render meanwhile is just as silent and does not count
// either, so the renders after the hold go on until one sounds.
TEST_F(KitMidiTest, DeviceRenderDoesNotWaitForTheLoader) {
  ASSERT_EQ(GGS4Play(1, 1, 0, 0, 0), 0);
  RenderFrames(24000);
  const Status before = GetStatus();
  KitSoundSetOffline(false);
  std::vector<float> held;
  Status during{};
  {
    SynthHeldByAnotherThread loader;
    held = RenderFrames(9600);
    during = GetStatus();
  }
  std::vector<float> freed;
  int silenced = 0;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Rms(freed = RenderFrames(4800)) == 0.0 && std::chrono::steady_clock::now() < giveUp) {
    ++silenced;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  RecordProperty("device_renders_silenced_by_the_loader", silenced);
  KitSoundSetOffline(true);
  EXPECT_EQ(Rms(held), 0.0);
  EXPECT_EQ(during.ticks, before.ticks);
  EXPECT_EQ(during.state, 1);
  EXPECT_GT(Rms(freed), 0.005);
  EXPECT_NEAR(GetStatus().millis, 600, 30);  // 500 ms, then 100 ms: the silent renders did not count
}

// A play with a start position stands there until it plays, whether it plays at once or is paused at
// once (as a BGM that starts at level 0 is), and goes on from there.
TEST_F(KitMidiTest, StartPositionWithAndWithoutAnImmediatePause) {
  struct Case {
    int start;
    bool pause;
  };
  for (const Case& c : {Case{0, false}, Case{0, true}, Case{1500, false}, Case{1500, true}}) {
    SCOPED_TRACE(::testing::Message() << c.start << (c.pause ? " paused" : ""));
    ASSERT_EQ(GGS4Play(1, 1, c.start, 0, 0), 0);
    if (c.pause) GGS4Pause();
    EXPECT_EQ(GetStatus().millis, c.start);
    std::vector<float> out = RenderFrames(4800);
    if (c.pause) {
      EXPECT_EQ(GetStatus().state, 2);
      EXPECT_EQ(GetStatus().millis, c.start);
      GGS4Restart();
      out = RenderFrames(4800);
    }
    EXPECT_EQ(GetStatus().state, 1);
    EXPECT_NEAR(GetStatus().millis, c.start + 100, 30);
    EXPECT_GT(Rms(out), 0.005);  // the note at the start position sounds
    GGS4Stop();
  }
}

// A play taken while a song sounds on the device silences that song at once, though the new song's
// presets are still being read (the device's render does not wait for them); the new one sounds once
// they are in. Meanwhile the old song's id gets a new copy, so that only the player still keeps the
// old song, and a pause comes before the new song has started.
TEST_F(KitMidiTest, SwitchOnTheDeviceSilencesTheOldSongAtOnce) {
  std::vector<std::vector<SmfEvent>> band(1);
  std::vector<int> programs;
  for (int channel = 0, program = 80; channel < 16; ++channel) {
    if (channel == 9) continue;  // the drum channel
    const auto c = static_cast<uint8_t>(channel);
    programs.push_back(program);
    band[0].push_back({0, {static_cast<uint8_t>(0xC0 | c), static_cast<uint8_t>(program++)}});
    band[0].push_back({0, {static_cast<uint8_t>(0x90 | c), 60, 100}});
    band[0].push_back({960, {static_cast<uint8_t>(0x80 | c), 60, 0}});
  }
  const std::vector<uint8_t> bandSong = TracksSmf(band);
  ASSERT_EQ(GGS4AddListFromMemory(bandSong.data(), static_cast<int>(bandSong.size()), 1, 2), 0);
  ASSERT_EQ(GGS4Play(1, 1, 0, 0, 0), 0);
  ASSERT_GT(Rms(RenderFrames(24000)), 0.005);

  KitSoundSetOffline(false);
  // The presets are read only when the test lets them, so that the renders below come before.
  KitMidiHoldPresetLoads(true);
  const std::vector<uint8_t> again = SimpleSmf(4);
  GGS4AddListFromMemory(again.data(), static_cast<int>(again.size()), 1, 1);
  GGS4Play(1, 2, 0, 0, 0);
  double heard = Rms(RenderFrames(64));
  GGS4Pause();
  for (int i = 0; i < 40; ++i) heard = std::max(heard, Rms(RenderFrames(480)));  // 400 ms
  KitMidiHoldPresetLoads(false);
  EXPECT_EQ(heard, 0.0);
  // Once its presets are in, the new song stands paused at its start, and sounds when restarted.
  for (int wait = 0; wait < 3000 && KitMidiPinnedPresets() != programs; ++wait) {
    RenderFrames(480);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(KitMidiPinnedPresets(), programs);
  RenderFrames(480);
  EXPECT_EQ(GetStatus().state, 2);
  EXPECT_EQ(GetStatus().id, 2);
  EXPECT_EQ(GetStatus().millis, 0);
  GGS4Restart();
  heard = 0;
  for (int i = 0; i < 20; ++i) heard = std::max(heard, Rms(RenderFrames(480)));
  KitSoundSetOffline(true);
  EXPECT_GT(heard, 0.002);
  EXPECT_GT(GetStatus().millis, 0);
}

// A song starts from a clean synthesizer: nothing of the song before is heard, neither its voices
// nor the effects' tails nor the rest of the block the synthesizer rendered last, whether that song
// still played, was stopped (the synthesizer then renders nothing until the next play) or was paused
// (its notes released). The song before is fifteen pads held: releases of seconds, much reverb and
// chorus.
TEST_F(KitMidiTest, ASongStartedAfterAnotherHearsNothingOfIt) {
  std::vector<std::vector<SmfEvent>> pads(1);
  for (int channel = 0, program = 88; channel < 16; ++channel) {
    if (channel == 9) continue;  // the drum channel
    const auto c = static_cast<uint8_t>(channel);
    pads[0].push_back({0, {static_cast<uint8_t>(0xC0 | c), static_cast<uint8_t>(program++)}});
    pads[0].push_back({0, {static_cast<uint8_t>(0x90 | c), 60, 100}});
    pads[0].push_back({3840, {static_cast<uint8_t>(0x80 | c), 60, 0}});
  }
  const std::vector<uint8_t> padSong = TracksSmf(pads);
  ASSERT_EQ(GGS4AddListFromMemory(padSong.data(), static_cast<int>(padSong.size()), 1, 2), 0);
  // No note: what sounds while it plays is what the song before left.
  const std::vector<uint8_t> silent = TracksSmf({{{0, {0xB0, 7, 100}}, {1920, {0xB0, 7, 100}}}});
  ASSERT_EQ(GGS4AddListFromMemory(silent.data(), static_cast<int>(silent.size()), 1, 3), 0);
  struct Case {
    const char* name;
    void (*between)();
  };
  const Case cases[] = {
      {"played over", [] {}},
      {"stopped", [] { GGS4Stop(); }},
      {"paused", [] { GGS4Pause(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(GGS4Play(1, 2, 0, 0, 0), 0);
    // The synthesizer renders 64 frames at a time, and this render ends inside a block in every case
    // or in every other one: the rest of that block is the old song too.
    ASSERT_GT(Rms(RenderFrames(24000 + 32)), 0.05);
    c.between();
    ASSERT_EQ(GGS4Play(1, 3, 0, 0, 0), 0);
    double heard = 0;
    for (int i = 0; i < 10; ++i) heard = std::max(heard, Rms(RenderFrames(4800)));  // 1 s
    // What the reverb puts out with nothing in it is near 1e-8. The pads' release would be 0.4, the
    // rest of the block 0.01, the echo of what a single reset leaves of the effects 0.0002.
    EXPECT_LT(heard, 1e-6);
    GGS4Stop();
  }
}

TEST_F(KitMidiTest, KeyShiftAndMasterVolume) {
  std::vector<uint8_t> tune = SimpleSmf(8, 69);  // A4, 440 Hz
  GGS4AddListFromMemory(tune.data(), static_cast<int>(tune.size()), 1, 3);
  struct Case {
    int key;
    double hz;
  };
  for (const Case& c : {Case{0, 440.0}, Case{12, 880.0}, Case{-12, 220.0}}) {
    SCOPED_TRACE(c.key);
    GGS4Play(1, 3, 0, 0, c.key);
    RenderFrames(4800);
    EXPECT_NEAR(Pitch(RenderFrames(9600)), c.hz, c.hz * 0.04);
    EXPECT_EQ(GetStatus().key, c.key);
  }
  // The same stretch of the song at full and at reduced master volume.
  auto level = [](int volume) {
    GGS4SetMasterVolume(volume);
    GGS4Play(1, 3, 0, 0, 0);
    RenderFrames(2400);
    return Rms(RenderFrames(4800));
  };
  double full = level(0);
  EXPECT_GT(full, 0.005);
  EXPECT_EQ(level(-127), 0.0);
  EXPECT_EQ(level(-300), 0.0);  // clamps to -127
  EXPECT_NEAR(level(-64) / full, std::pow(63.0 / 127, 2), 0.02);
  EXPECT_NEAR(level(40) / full, 1.0, 0.1);  // above 0 clamps to 0 (a gain above 1 would be 1.7)
}

// Damaged copies of a song as a broken file holds them: each is refused when it is loaded or repaired,
// and a game that asks for it goes on. A refused copy leaves its id empty, though the id held a good
// song before. Three seconds of frames: each renders its audio offline and loads and frees a sound,
// as a frame of the game does, while the song (if any) plays.
TEST_F(KitMidiTest, DamagedSongsAreRefusedOrRepairedAndPlayGoesOn) {
  const std::vector<uint8_t> good = SimpleSmf(4);  // header 14 bytes, the track's length at 18
  const std::vector<uint8_t> events(good.begin() + 22, good.end());
  auto withTrack = [&](const std::vector<uint8_t>& prefix, bool emptyLength) {
    std::vector<uint8_t> out(good.begin(), good.begin() + 18);
    uint32_t length = emptyLength ? 0 : static_cast<uint32_t>(prefix.size() + events.size());
    out.insert(out.end(), {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                           static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    out.insert(out.end(), prefix.begin(), prefix.end());
    out.insert(out.end(), events.begin(), events.end());
    return out;
  };
  std::vector<uint8_t> smpte = good;
  smpte[12] = smpte[13] = 0xFF;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool plays;
  };
  const Case cases[] = {
      {"track length 0", withTrack({}, true), false},
      {"SMPTE division", smpte, false},
      {"end of track first", withTrack({0x00, 0xFF, 0x2F, 0x00}, false), false},
      {"tempo without its bytes", withTrack({0x00, 0xFF, 0x51, 0x00}, false), true},  // skipped
  };
  const std::vector<uint8_t> wav = EncodeSound("wav", SineTone(440.0, 48000, 480), 48000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(GGS4AddListFromMemory(good.data(), static_cast<int>(good.size()), 1, 7), 0);
    EXPECT_EQ(GGS4AddListFromMemory(c.bytes.data(), static_cast<int>(c.bytes.size()), 1, 7), c.plays ? 0 : kMidiBadData);
    EXPECT_EQ(GGS4Play(1, 7, 0, 0, 0), c.plays ? 0 : kMidiNoSong);
    int frames = 0;
    double rms = 0;
    for (; frames < 180; ++frames) {
      rms = std::max(rms, Rms(RenderFrames(800)));
      int h = DxSoundLoad(wav.data(), static_cast<int>(wav.size()));
      ASSERT_GT(h, 0);
      DxSoundDelete(h);
    }
    EXPECT_EQ(frames, 180);
    Status s = GetStatus();
    if (c.plays) {
      EXPECT_EQ(s.state, 1);
      EXPECT_NEAR(s.millis, 1000, 60);  // 3 s into a song of 2 s that loops
      EXPECT_GT(rms, 0.005);
      int32_t info[9] = {};
      GGS4GetSmfInformation(info, sizeof(info), 7);
      EXPECT_EQ(info[1], 2000);  // the song's own tempo holds
    } else {
      EXPECT_EQ(s.state, 0);
      EXPECT_EQ(rms, 0.0);
      int32_t info[9] = {};
      EXPECT_EQ(GGS4GetSmfInformation(info, sizeof(info), 7), kMidiNoSong);
    }
    GGS4Stop();
    GGS4DeleteListItem(7);
  }
}

// An escape (F7 and the bytes it carries) is skipped, its time kept: the song plays on through it, and
// the note after it sounds at its own time. Here A4 from 0 to 500 ms, the escape at 750 ms, 250 ms
// after the note before it, A5 from 1,000 ms, 250 ms after it. A lost escape time would bring A5 at
// 750 ms, into the quiet span before 1,000 ms, and end the song 250 ms early.
TEST_F(KitMidiTest, EscapeIsSkippedWithItsTimeKept) {
  const SmfEvent low{0, {0x90, 69, 100}}, lowEnd{480, {0x80, 69, 0}};
  const SmfEvent high{960, {0x90, 81, 100}}, highEnd{1440, {0x80, 81, 0}};
  struct Case {
    const char* name;
    std::vector<SmfEvent> escape;
  };
  const Case cases[] = {
      {"an escape", {{720, {0xF7, 2, 0xF3, 0x01}}}},
      {"a message sent in two packets", {{480, {0xF0, 3, 0x7E, 0x7F, 0x09}}, {720, {0xF7, 2, 0x01, 0xF7}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SmfEvent> track = {low, lowEnd, high, highEnd};
    track.insert(track.end(), c.escape.begin(), c.escape.end());
    const std::vector<uint8_t> song = TracksSmf({track});
    ASSERT_EQ(GGS4AddListFromMemory(song.data(), static_cast<int>(song.size()), 1, 8), 0);
    ASSERT_EQ(GGS4Play(1, 8, 0, 0, 0), 0);
    const std::vector<float> first = RenderFrames(19200);            // 0 to 400 ms
    EXPECT_NEAR(Pitch(first), 440.0, 440.0 * 0.04);
    RenderFrames(19200);                                             // to 800 ms: A4 dies away
    EXPECT_LT(Rms(RenderFrames(8640)), Rms(first) * 0.05);           // 800 to 980 ms: quiet
    RenderFrames(3360);                                              // to 1,050 ms
    EXPECT_NEAR(Pitch(RenderFrames(9600)), 880.0, 880.0 * 0.04);     // 1,050 to 1,250 ms
    RenderFrames(48000);                                             // past the end: the song loops
    EXPECT_EQ(GetStatus().state, 1);
    EXPECT_NEAR(GetStatus().millis, 750, 40);                        // 2,250 ms into a song of 1,500 ms
    GGS4Stop();
  }
}

// A song keeps in memory only the presets it can sound: its program changes (in each bank its bank
// selects name, a missing one replaced as a program change replaces it) and the preset a reset gives a
// channel that plays a note before its first program change, in the order the player plays tracks.
// Every pass starts with a reset; through the passes a channel holds no preset or a pinned one, so the
// render never reads the soundfont, and a note before its channel's program change still sounds.
TEST_F(KitMidiTest, SongPinsOnlyThePresetsItCanSound) {
  const int piano = 0, drums = 128 << 8;
  const SmfEvent note{0, {0x90, 60, 100}}, noteEnd{960, {0x80, 60, 0}};
  struct Case {
    const char* name;
    std::vector<std::vector<SmfEvent>> tracks;
    std::vector<int> pinned;
  };
  const Case cases[] = {
      {"programs before the notes",
       {{{0, {0xC0, 48}}, {0, {0xC1, 10}}, note, noteEnd, {0, {0x91, 72, 90}}, {960, {0x81, 72, 0}},
         {0, {0x99, 42, 60}}, {60, {0x89, 42, 0}}}},
       {10, 48, drums}},
      {"a note before its channel's program", {{note, {480, {0xC0, 48}}, noteEnd}}, {piano, 48}},
      {"the program in a later track at the note's tick", {{note, noteEnd}, {{0, {0xC0, 48}}}}, {piano, 48}},
      {"the program in an earlier track", {{{0, {0xC0, 48}}}, {note, noteEnd}}, {48}},
      {"a bank select", {{{0, {0xB0, 0, 8}}, {0, {0xC0, 4}}, note, noteEnd}}, {4, 8 << 8 | 4}},
      {"a drum kit and a missing one", {{{0, {0xC9, 25}}, {0, {0x99, 36, 90}}, {480, {0xC9, 99}}, {960, {0x89, 36, 0}}}},
       {drums, drums | 25}},
      {"a system exclusive message", {{{0, {0xC0, 48}}, {0, {0xF0, 5, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}, note, noteEnd}},
       {piano, 48, drums, drums | 48}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> song = TracksSmf(c.tracks);
    ASSERT_EQ(GGS4AddListFromMemory(song.data(), static_cast<int>(song.size()), 1, 9), 0);
    ASSERT_EQ(GGS4Play(1, 9, 0, 0, 0), 0);
    EXPECT_GT(Rms(RenderFrames(9600)), 0.002);  // the song's first note sounds
    EXPECT_EQ(KitMidiPinnedPresets(), c.pinned);
    for (int step = 0; step < 24; ++step) {  // three passes of one second
      RenderFrames(6000);
      for (int channel = 0; channel < 16; ++channel) {
        int preset = KitMidiChannelPreset(channel);
        if (preset == -1) continue;
        EXPECT_NE(std::find(c.pinned.begin(), c.pinned.end(), preset), c.pinned.end())
            << "channel " << channel << " holds " << preset << " after " << step;
      }
    }
    GGS4Stop();
  }
}

// A message the synthesizer repeats is written once and then only as a count at each power of ten.
TEST(KitMidiLog, RepeatsAreCounted) {
  KitTestMidiLogReset();  // the counts of an earlier run of this test, or of any test that logged
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 1000; ++i) {
    KitMidiLogMessage(1, "Invalid length for a test event");
    if (i % 100 == 0) KitMidiLogMessage(2, "another test message");
  }
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log,
            "fluidsynth: error: Invalid length for a test event\n"
            "fluidsynth: warning: another test message\n"
            "fluidsynth: error: Invalid length for a test event (10 times)\n"
            "fluidsynth: error: Invalid length for a test event (100 times)\n"
            "fluidsynth: warning: another test message (10 times)\n"
            "fluidsynth: error: Invalid length for a test event (1000 times)\n");
}

// Whether the thread is blocked in a write, as the system shows it (the number of the call it waits in).
bool ThreadWaitsInWrite(pid_t thread) {
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  return static_cast<bool>(in >> number) && number == SYS_write;
}

// Standard error led into a pipe that is full, as one nobody reads: a line written there waits until
// the pipe is drained. The test's own output goes on once it is let go.
class StderrIntoFullPipe {
 public:
  StderrIntoFullPipe() {
    std::fflush(stderr);
    if (pipe(fds_) != 0) return;
    saved_ = dup(2);
    dup2(fds_[1], 2);
    fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    const char fill[4096] = {};
    while (write(fds_[1], fill, sizeof(fill)) > 0) {
    }
    while (write(fds_[1], fill, 1) > 0) {
    }
    fcntl(fds_[1], F_SETFL, 0);  // the writes through standard error wait again
    ok_ = true;
  }
  ~StderrIntoFullPipe() {
    if (!ok_) return;
    Drain();
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    close(fds_[1]);
    drain_.join();
    close(fds_[0]);
  }
  bool ok() const { return ok_; }
  // Reads the pipe from now on until it is closed, so the waiting writes go through.
  void Drain() {
    if (drain_.joinable()) return;
    drain_ = std::thread([fd = fds_[0]] {
      char buf[4096];
      while (read(fd, buf, sizeof(buf)) > 0) {
      }
    });
  }

 private:
  int fds_[2] = {-1, -1};
  int saved_ = -1;
  bool ok_ = false;
  std::thread drain_;
};

// The loader writes a line of the synthesizer's log while standard error holds it up; meanwhile the
// audio thread's repeat of a message (only counted, nothing written) goes through at once: the render
// never waits on the log's file.
TEST(KitMidiLog, ARepeatIsCountedWhileAnotherLineWaitsToBeWritten) {
  // Messages of their own in each run of the test: a message already written is only counted.
  static int run = 0;
  ++run;
  const std::string repeat = "a repeat counted while a line waits, run " + std::to_string(run);
  const std::string line = "a line that waits for standard error, run " + std::to_string(run);
  KitMidiLogMessage(2, repeat.c_str());  // written now; its repeats only counted
  std::future<void> counted;
  {
    StderrIntoFullPipe pipe;
    ASSERT_TRUE(pipe.ok());
    std::promise<pid_t> writerId;
    std::future<pid_t> writerIdFuture = writerId.get_future();
    std::thread writer([&] {
      writerId.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
      KitMidiLogMessage(1, line.c_str());
    });
    const pid_t id = writerIdFuture.get();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ThreadWaitsInWrite(id) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool writerWaits = ThreadWaitsInWrite(id);
    counted = std::async(std::launch::async, [&] { KitMidiLogMessage(2, repeat.c_str()); });
    const bool countedPromptly = counted.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    pipe.Drain();
    writer.join();
    EXPECT_TRUE(writerWaits);
    EXPECT_TRUE(countedPromptly);
  }
  counted.get();
}

}  // namespace
