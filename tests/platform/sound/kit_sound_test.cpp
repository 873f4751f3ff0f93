/*
 * These tests drive the sound kit through its public calls with no output device: a synthesized
 * signal is encoded in memory, loaded, played, and then pulled out of the mixer by RenderFrames.
 * The rendered output is interleaved stereo at 48,000 frames a second, so index 2 * i is the left
 * sample of frame i. Playback advances as frames are rendered, which lets positions, loop jumps
 * and volume ramps be checked by frame count instead of by waiting. Create mode, volume mode and
 * the loaded sounds are state shared by the whole process, so the fixture resets them around each
 * test, and several tests repeat their checks under create modes 0 and 2.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "platform/graphics/kit_graphics.h"
#include "platform/sound/kit_sound.h"
#include "support/sound_fixtures.h"

using namespace pyrel_test;

namespace {

class KitSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KitSoundSetOffline(true);
    DxSoundSetCreateMode(0);
    DxSoundSetVolumeMode(0);
  }
  // A failed ASSERT leaves the test body before its own DxSoundDelete, so the cleanup here is what
  // keeps a leftover voice or mode out of the next test.
  void TearDown() override {
    DxSoundDeleteAll();
    DxSoundSetCreateMode(0);
    DxSoundSetVolumeMode(0);
  }
  // Callers may pass a temporary that is destroyed as soon as the call returns, as the voice
  // overlap test does, so playback there depends on the sound not reading the caller's buffer
  // later.
  static int Load(const std::vector<uint8_t>& image, int voices = 3) {
    return DxSoundLoad(image.data(), static_cast<int>(image.size()), voices, -1);
  }
};

TEST_F(KitSoundTest, WavAtTheMixRateIsSampleExact) {
  std::vector<uint8_t> wav = EncodeSound("wav", IndexRamp(2000), 48000);
  std::vector<float> reference;
  int rate = 0;
  // The reference comes from the kit's own decoder, not from the ramp, so rounding in the encoder
  // cannot upset the exact comparison below. Exact equality is possible because the file is
  // already at the output rate.
  ASSERT_TRUE(KitSoundDecode(wav.data(), static_cast<int>(wav.size()), &reference, &rate));
  ASSERT_EQ(rate, 48000);
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    DxSoundSetCreateMode(mode);
    int h = Load(wav);
    ASSERT_GT(h, 0);
    EXPECT_EQ(DxSoundGetFrequency(h), 48000);
    // 2000 frames at 48,000 Hz last 41.67 ms, and the length is truncated to 41.
    EXPECT_EQ(DxSoundGetLengthMillis(h), 41);
    DxSoundPlay(h, 1, 1);
    std::vector<float> out = RenderFrames(2100);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(out[2 * i], reference[2 * i]) << i;
    EXPECT_EQ(out[2 * 2050], 0.0f);  // played once, then silence
    EXPECT_EQ(DxSoundIsPlaying(h), 0);
    DxSoundDelete(h);
  }
}

TEST_F(KitSoundTest, EachFormatDecodesToItsLengthAndTone) {
  struct Case {
    const char* format;
    int rate;
  };
  const Case cases[] = {{"wav", 44100}, {"flac", 22050}, {"aiff", 32000}, {"ogg", 44100}, {"opus", 48000}, {"mp3", 44100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // As many frames as the rate makes exactly one second in each format, hence the 1000 ms
    // expected below.
    std::vector<uint8_t> image = EncodeSound(c.format, SineTone(440.0, c.rate, c.rate), c.rate);
    ASSERT_FALSE(image.empty());
    for (int mode : {0, 2}) {
      DxSoundSetCreateMode(mode);
      int h = Load(image);
      ASSERT_GT(h, 0);
      EXPECT_EQ(DxSoundGetFrequency(h), c.rate);
      // Lossy encoders pad the start by a few milliseconds.
      EXPECT_NEAR(DxSoundGetLengthMillis(h), 1000, 60);
      DxSoundPlay(h, 1, 1);
      std::vector<float> out = RenderFrames(24000);
      // Dropping 4800 floats skips 2400 stereo frames, or 50 ms, so encoder padding and the onset
      // stay out of the measurement. The count must stay even or the channels would swap places.
      EXPECT_NEAR(ToneFrequency(std::vector<float>(out.begin() + 4800, out.end()), 48000), 440.0, 8.0);
      DxSoundDelete(h);
    }
  }
}

// Loop points count frames of the file's own rate: 300/600 jumps back to 300 at 900; without a loop
// end the play jumps back at the data's end.
TEST_F(KitSoundTest, LoopPointsAreSampleExact) {
  std::vector<uint8_t> wav = EncodeSound("wav", IndexRamp(1200), 48000);
  std::vector<float> ref;
  int rate = 0;
  ASSERT_TRUE(KitSoundDecode(wav.data(), static_cast<int>(wav.size()), &ref, &rate));
  struct Case {
    int back;
    int end;
    int jumpAt;    // output frame where the play jumps back
    int jumpTo;    // source frame it jumps to
  };
  const Case cases[] = {
      {300, 900, 900, 300},   // a music loop
      {300, 0, 1200, 300},    // no loop end: the data's end
      {1200, 900, 1200, 0},   // loop-back at the end: to 0; the loop end before it is ignored
      {300, 300, 1200, 300},  // a loop end at the loop-back position is ignored
      {300, 5000, 1200, 300}, // a loop end past the data: the data's end
  };
  for (int mode : {0, 2}) {
    DxSoundSetCreateMode(mode);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " back " << c.back << " end " << c.end);
      int h = Load(wav);
      DxSoundSetLoopPointSamples(c.back, h);
      DxSoundSetLoopStartSamples(c.end, h);
      // Play type 3 loops, where 1 plays once, and a last argument of 1 starts from the beginning,
      // where 0 resumes from the current position.
      DxSoundPlay(h, 3, 1);
      std::vector<float> out = RenderFrames(c.jumpAt + 200);
      EXPECT_EQ(out[2 * (c.jumpAt - 1)], ref[2 * (c.jumpAt - 1)]);
      // In the first case output frame 900 must equal source frame 300, and frame 1099 source
      // frame 499. The shortest loop is 600 frames, so 200 frames never reach a second jump.
      for (int k = 0; k < 200; ++k) ASSERT_EQ(out[2 * (c.jumpAt + k)], ref[2 * (c.jumpTo + k)]) << k;
      EXPECT_EQ(DxSoundIsPlaying(h), 1);
      DxSoundDelete(h);
    }
  }
}

TEST_F(KitSoundTest, LoopPointsOfAnotherRateFollowTheFileTime) {
  // 24 kHz: loop-back at 12,000 source frames (0.5 s), loop end at the data's end (1 s).
  std::vector<uint8_t> wav = EncodeSound("wav", SineTone(300.0, 24000, 24000), 24000);
  int h = Load(wav);
  DxSoundSetLoopPointMillis(500, h);
  DxSoundPlay(h, 3, 1);
  // 52,800 output frames are 1.1 s: the play reaches the end at 1 s, jumps back to 500 ms and runs
  // 100 ms more, which gives the 600 ms expected.
  RenderFrames(48000 + 4800);
  EXPECT_NEAR(DxSoundGetPositionMillis(h), 600, 2);
}

TEST_F(KitSoundTest, VolumeCurveAndRamp) {
  // A constant signal makes any output sample equal to 0.5 times the gain, so the gain can be read
  // from the first frame.
  std::vector<float> ones(2 * 48000, 0.5f);
  std::vector<uint8_t> wav = EncodeSound("wav", ones, 48000);
  struct Case {
    int mode;
    int volume;
    double gain;
  };
  // The gain is the square of level / 255, with the level held to 0..255. Volume 250 gives about
  // 0.961, so the output is about 0.481, while 400 acts as 255 and -5 as 0.
  const Case cases[] = {{0, 255, 1.0},
                        {0, 250, std::pow(250.0 / 255, 2)},
                        {0, 400, 1.0},
                        {0, 0, 0.0},
                        {0, -5, 0.0},
                        {1, 100, std::pow(250.0 / 255, 2)},  // old games: the level reads x 2.5
                        {1, 50, std::pow(125.0 / 255, 2)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " volume " << c.volume);
    DxSoundSetVolumeMode(c.mode);
    int h = Load(wav);
    DxSoundSetVolume(c.volume, h);  // set while stopped: no ramp
    DxSoundPlay(h, 1, 1);
    std::vector<float> out = RenderFrames(10);
    EXPECT_NEAR(out[0], 0.5 * c.gain, 1e-4);
    DxSoundDelete(h);
  }
  // The last case above leaves volume mode 1 set, and the ramp check is meant to run under mode 0.
  DxSoundSetVolumeMode(0);
  int h = Load(wav);
  DxSoundPlay(h, 1, 1);
  RenderFrames(10);
  DxSoundSetVolume(0, h);  // while playing: ramps down over the ramp span
  std::vector<float> out = RenderFrames(kSoundRampFrames + 10);
  // Halfway down a ramp from 0.5 to 0 the sample should be near 0.25. An instant change would
  // already read 0 here and fail.
  EXPECT_GT(out[2 * (kSoundRampFrames / 2)], 0.2f);
  EXPECT_LT(out[2 * (kSoundRampFrames / 2)], 0.3f);
  EXPECT_EQ(out[2 * (kSoundRampFrames + 5)], 0.0f);
}

TEST_F(KitSoundTest, VoicesOverlapAndTheOldestIsRestarted) {
  // At 0.1 a voice the sum counts the sounding voices, and three of them stay well below the
  // clipping level.
  std::vector<float> ones(2 * 48000, 0.1f);
  int h = Load(EncodeSound("wav", ones, 48000), 3);
  // Starting the voices 100 frames apart leaves them at 300, 200 and 100, so each ends at a
  // different frame and the drop in level shows which one was restarted.
  for (int i = 0; i < 3; ++i) {
    DxSoundPlay(h, 1, 1);
    RenderFrames(100);
  }
  std::vector<float> out = RenderFrames(1);
  EXPECT_NEAR(out[0], 0.3, 1e-4);  // three voices overlap
  DxSoundPlay(h, 1, 1);            // a fourth: the oldest starts again, still three
  out = RenderFrames(1);
  EXPECT_NEAR(out[0], 0.3, 1e-4);
  // The oldest voice (at 301 frames) restarted: the positions are now 200, 100 and 0 + 1, so the
  // first to end is the one started second, 48,000 - 201 frames from here.
  out = RenderFrames(48000 - 200);
  EXPECT_NEAR(out[2 * (48000 - 203)], 0.3, 1e-4);
  EXPECT_NEAR(out[2 * (48000 - 201)], 0.2, 1e-4);
  // Two voices are still sounding at this point, so one stop call has to silence every voice of
  // the handle.
  DxSoundStop(h);
  EXPECT_EQ(DxSoundIsPlaying(h), 0);
}

TEST_F(KitSoundTest, DuplicateOutlivesItsOriginal) {
  std::vector<uint8_t> wav = EncodeSound("wav", SineTone(440.0, 48000, 48000), 48000);
  for (int mode : {0, 2}) {
    DxSoundSetCreateMode(mode);
    int h = Load(wav);
    DxSoundSetVolume(128, h);
    int copy = DxSoundDuplicate(h, 1);
    ASSERT_GT(copy, 0);
    EXPECT_EQ(DxSoundGetVolume(copy), 128);
    EXPECT_EQ(DxHandleDelete(h, 0), 0);  // sounds are deleted through the kit's handle routing
    // A deleted handle answers -1, which is distinct from the 0 of a sound that exists but is
    // stopped.
    EXPECT_EQ(DxSoundIsPlaying(h), -1);
    // The original is already gone, so this play works only if the sample data lives as long as
    // the last handle using it.
    DxSoundPlay(copy, 1, 1);
    EXPECT_NEAR(ToneFrequency(RenderFrames(9600), 48000), 440.0, 6.0);
    EXPECT_EQ(DxSoundDelete(copy), 0);
  }
}

TEST_F(KitSoundTest, ReloadingTheSameImageIsALookup) {
  std::vector<uint8_t> ogg = EncodeSound("ogg", SineTone(440.0, 44100, 44100), 44100);
  int a = Load(ogg);
  int b = Load(ogg);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // Equal images still get separate handles, so deleting one must leave the other playable.
  EXPECT_NE(a, b);
  DxSoundDelete(a);
  DxSoundPlay(b, 1, 1);
  EXPECT_NEAR(ToneFrequency(RenderFrames(9600), 48000), 440.0, 6.0);
}

TEST_F(KitSoundTest, PositionStopAndResume) {
  std::vector<uint8_t> wav = EncodeSound("wav", SineTone(200.0, 44100, 44100 * 2), 44100);
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    DxSoundSetCreateMode(mode);
    int h = Load(wav);
    EXPECT_EQ(DxSoundGetLengthMillis(h), 2000);
    DxSoundSetPositionMillis(1500, h);
    DxSoundPlay(h, 3, 0);  // resumes where the position was set
    RenderFrames(4800);
    EXPECT_NEAR(DxSoundGetPositionMillis(h), 1600, 3);
    DxSoundStop(h);
    // Rendering 100 ms while stopped must not move the position; the next play then continues from
    // 1600 to 1700 ms.
    RenderFrames(4800);
    EXPECT_NEAR(DxSoundGetPositionMillis(h), 1600, 3);
    DxSoundPlay(h, 3, 0);
    RenderFrames(4800);
    EXPECT_NEAR(DxSoundGetPositionMillis(h), 1700, 3);
    DxSoundSetPositionMillis(99999, h);  // past the end: the start
    EXPECT_NEAR(DxSoundGetPositionMillis(h), 0, 1);
    DxSoundDelete(h);
  }
}

TEST_F(KitSoundTest, FrequencyChangesThePitchAndClamps) {
  std::vector<uint8_t> wav = EncodeSound("wav", SineTone(400.0, 44100, 44100), 44100);
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    DxSoundSetCreateMode(mode);
    int h = Load(wav);
    // Twice the file's 44,100 Hz plays it at double speed, raising the 400 Hz tone to 800 Hz.
    DxSoundSetFrequency(88200, h);
    DxSoundPlay(h, 3, 1);
    // These 50 ms are thrown away so that the start of playback does not disturb the tone
    // measurement.
    RenderFrames(2400);
    EXPECT_NEAR(ToneFrequency(RenderFrames(9600), 48000), 800.0, 12.0);
    DxSoundSetFrequency(-1, h);  // the file's own rate
    RenderFrames(2400);
    EXPECT_NEAR(ToneFrequency(RenderFrames(9600), 48000), 400.0, 12.0);
    EXPECT_EQ(DxSoundSetFrequency(2000000000, h), 0);
    RenderFrames(100);
    // The reported frequency is the file's own rate, not the playback rate just requested.
    EXPECT_EQ(DxSoundGetFrequency(h), 44100);
    DxSoundDelete(h);
  }
}

TEST_F(KitSoundTest, BadInputIsRefusedWithoutACrash) {
  const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  const unsigned char midi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0};
  EXPECT_EQ(DxSoundLoad(png, sizeof(png), 3, -1), -1);
  EXPECT_EQ(DxSoundLoad(midi, sizeof(midi), 3, -1), -1);
  EXPECT_EQ(DxSoundLoad(nullptr, 10, 3, -1), -1);
  EXPECT_EQ(DxSoundLoad(png, 0, 3, -1), -1);
  // A fixed seed makes the damaged images the same on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (const char* format : {"wav", "flac", "ogg", "opus", "mp3"}) {
    SCOPED_TRACE(format);
    std::vector<uint8_t> image = EncodeSound(format, SineTone(440.0, 48000, 4800), 48000);
    for (size_t cut : {size_t{4}, size_t{40}, image.size() / 2}) {
      for (int mode : {0, 2}) {
        DxSoundSetCreateMode(mode);
        int h = DxSoundLoad(image.data(), static_cast<int>(cut), 3, -1);
        // A truncated image may be refused or may load in part; both are accepted, as long as
        // playing what did load completes.
        if (h > 0) {
          DxSoundPlay(h, 3, 1);
          RenderFrames(9600);
          DxSoundDelete(h);
        }
      }
    }
    for (int round = 0; round < 4; ++round) {
      std::vector<uint8_t> noisy = image;
      // Damage starts at byte 64 and hits one byte every 1 to 97, so the leading header bytes
      // survive and the noise can reach the decoder beyond format detection. Create mode is still
      // 2 here, left by the loop above.
      for (size_t i = 64; i < noisy.size(); i += 1 + rng() % 97) noisy[i] = static_cast<uint8_t>(rng());
      int h = Load(noisy);
      if (h > 0) {
        DxSoundPlay(h, 3, 1);
        std::vector<float> out = RenderFrames(9600);
        // NaN and infinity are checked along with the range, since damaged data must not leak
        // either into the mix.
        for (float v : out) ASSERT_TRUE(std::isfinite(v) && v >= -1.0f && v <= 1.0f);
        DxSoundDelete(h);
      }
    }
  }
  EXPECT_EQ(DxSoundPlay(12345, 1, 1), -1);
  EXPECT_EQ(DxSoundSetVolume(100, 0x7B7FFFFF), -1);
}

TEST_F(KitSoundTest, StreamVoicesPlayWhatIsPushed) {
  int h = KitSoundStreamOpen(48000, 1);
  ASSERT_GT(h, 0);
  // The queue has to outlast the first two renders, 110 frames plus one ramp, because the -6 dB
  // level is read from live samples after that ramp. A longer ramp would need more frames pushed.
  std::vector<float> mono(4800, 0.5f);
  KitSoundStreamPush(h, mono.data(), 4800);
  EXPECT_EQ(KitSoundStreamQueued(h), 4800);
  std::vector<float> out = RenderFrames(100);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  // The single pushed channel must reach both outputs at full level.
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  // Volume is counted in hundredths of a decibel below 10000, so 9400 is -6 dB, a gain of about
  // 0.501 and a sample near 0.251.
  KitSoundStreamSetVolume(h, 10000 - 600);  // -6 dB
  out = RenderFrames(kSoundRampFrames + 10);
  EXPECT_NEAR(out[2 * (kSoundRampFrames + 5)], 0.5 * std::pow(10.0, -6.0 / 20.0), 1e-4);
  KitSoundStreamSetVolume(h, 0);
  out = RenderFrames(kSoundRampFrames + 10);
  EXPECT_EQ(out[2 * (kSoundRampFrames + 5)], 0.0f);
  EXPECT_EQ(DxHandleDelete(h, 0), 0);
  EXPECT_EQ(KitSoundStreamQueued(h), -1);
}

TEST_F(KitSoundTest, MixIsClippedAtFullScale) {
  std::vector<float> loud(2 * 4800, 0.9f);
  int h = Load(EncodeSound("wav", loud, 48000), 3);
  DxSoundPlay(h, 1, 1);
  DxSoundPlay(h, 1, 1);
  std::vector<float> out = RenderFrames(10);
  // Two overlapping voices sum to 1.8, which the mixer must hold at exactly 1.0.
  EXPECT_EQ(out[0], 1.0f);
}

}  // namespace
