// The sound of movies through the offline mixer: the tone of the track in step with the movie's clock,
// pause, seek, speed, volume, the end, a lost voice, and the voice freed with the movie. Each case
// writes its own movie: one second, 440 Hz for the first half and 660 Hz for the second.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "platform/graphics/kit_graphics.h"
#include "platform/movie/kit_movie.h"
#include "platform/movie/kit_movie_encode.h"
#include "platform/movie/kit_movie_internal.h"
#include "platform/sound/kit_sound.h"
#include "support/sound_fixtures.h"
#include "support/temp_dir.h"

using namespace pyrel_test;

namespace {

int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

constexpr int kW = 32, kH = 24, kFps = 25, kVideoFrames = 25;

struct Track {
  AVStream* stream = nullptr;
  AVCodecContext* codec = nullptr;
};

bool OpenTrack(AVFormatContext* oc, AVCodecID id, bool video, int rate, Track* t) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (codec == nullptr) return false;
  t->stream = avformat_new_stream(oc, nullptr);
  t->codec = avcodec_alloc_context3(codec);
  AVCodecContext* c = t->codec;
  if (video) {
    c->width = kW;
    c->height = kH;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, kFps};
    c->framerate = AVRational{kFps, 1};
    c->gop_size = 1;
    c->max_b_frames = 0;
    c->flags |= AV_CODEC_FLAG_QSCALE;
  } else {
    c->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, 2);
    c->time_base = AVRational{1, rate};
    c->bit_rate = 128000;
  }
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(c, codec, nullptr) < 0) return false;
  if (avcodec_parameters_from_context(t->stream->codecpar, c) < 0) return false;
  t->stream->time_base = c->time_base;
  return true;
}

void Drain(AVFormatContext* oc, Track& t, AVPacket* pkt) {
  while (avcodec_receive_packet(t.codec, pkt) == 0) {
    av_packet_rescale_ts(pkt, t.codec->time_base, t.stream->time_base);
    pkt->stream_index = t.stream->index;
    av_interleaved_write_frame(oc, pkt);
  }
}

// One second of grey picture and, unless `audioId` is AV_CODEC_ID_NONE, the two tones at `rate`.
bool WriteMovie(const std::string& path, AVCodecID videoId, AVCodecID audioId, int rate) {
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, nullptr, path.c_str()) < 0) return false;
  Track v, a;
  bool ok = OpenTrack(oc, videoId, true, 0, &v);
  if (ok && audioId != AV_CODEC_ID_NONE) ok = OpenTrack(oc, audioId, false, rate, &a);
  ok = ok && avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  ok = ok && avformat_write_header(oc, nullptr) >= 0;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = kW;
  f->height = kH;
  ok = ok && av_frame_get_buffer(f, 0) >= 0;
  for (int i = 0; ok && i < kVideoFrames; ++i) {
    av_frame_make_writable(f);
    for (int p = 0; p < 3; ++p)
      for (int row = 0; row < (p == 0 ? kH : kH / 2); ++row)
        for (int x = 0; x < (p == 0 ? kW : kW / 2); ++x) f->data[p][row * f->linesize[p] + x] = 128;
    f->pts = i;
    f->quality = FF_QP2LAMBDA * 2;
    ok = avcodec_send_frame(v.codec, f) >= 0;
    Drain(oc, v, pkt);
  }
  avcodec_send_frame(v.codec, nullptr);
  Drain(oc, v, pkt);
  av_frame_free(&f);

  if (ok && a.codec != nullptr) {
    AVCodecContext* c = a.codec;
    const int chunk = c->frame_size > 0 ? c->frame_size : 1024;
    AVFrame* s = av_frame_alloc();
    int64_t t = 0;
    while (ok && t < rate) {
      s->format = c->sample_fmt;
      s->sample_rate = rate;
      s->nb_samples = chunk;
      av_channel_layout_copy(&s->ch_layout, &c->ch_layout);
      ok = av_frame_get_buffer(s, 0) >= 0;
      for (int i = 0; ok && i < chunk; ++i) {
        const double secs = static_cast<double>(t + i) / rate;
        const double x = 0.4 * std::sin(2 * M_PI * (secs < 0.5 ? 440.0 : 660.0) * secs);
        for (int ch = 0; ch < 2; ++ch) {
          if (c->sample_fmt == AV_SAMPLE_FMT_S16) {
            reinterpret_cast<int16_t*>(s->data[0])[2 * i + ch] = static_cast<int16_t>(x * 32767);
          } else if (c->sample_fmt == AV_SAMPLE_FMT_FLTP) {
            reinterpret_cast<float*>(s->data[ch])[i] = static_cast<float>(x);
          } else {
            ok = false;
          }
        }
      }
      s->pts = t;
      t += chunk;
      ok = ok && avcodec_send_frame(c, s) >= 0;
      Drain(oc, a, pkt);
      av_frame_unref(s);
    }
    av_frame_free(&s);
    avcodec_send_frame(c, nullptr);
    Drain(oc, a, pkt);
  }
  if (ok) ok = av_write_trailer(oc) >= 0;
  av_packet_free(&pkt);
  avcodec_free_context(&v.codec);
  avcodec_free_context(&a.codec);
  avio_closep(&oc->pb);
  avformat_free_context(oc);
  return ok;
}

class MovieSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KitSoundSetOffline(true);
    DxSoundDeleteAll();
    g_now = 1000;
    KitMovieSetClock(FakeClock);
  }
  void TearDown() override {
    KitMovieSetClock(nullptr);
    DxSoundDeleteAll();
  }
  // Moves the clock on by `ms`, lets the movie see it (as the picture update does once a frame) and
  // renders the same time of sound.
  static std::vector<float> Step(int handle, int ms) {
    g_now += ms;
    DxMovieGetInfo(handle);
    return RenderFrames(ms * kSoundMixRate / 1000);
  }
  pyrel_test::TempDir dir_;
};

struct Case {
  const char* name;
  AVCodecID video;
  AVCodecID audio;
  int rate;
};

TEST_F(MovieSoundTest, TheTrackPlaysInStepWithTheMovie) {
  const Case cases[] = {{"tone.avi", AV_CODEC_ID_MPEG4, AV_CODEC_ID_PCM_S16LE, 44100},
                        {"tone.ogv", AV_CODEC_ID_THEORA, AV_CODEC_ID_VORBIS, 48000},
                        {"TONE.MP4", AV_CODEC_ID_MPEG4, AV_CODEC_ID_AAC, 32000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_.path() / c.name).string();
    ASSERT_TRUE(WriteMovie(path, c.video, c.audio, c.rate));
    const int h = DxImageLoad(path.c_str(), 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(KitSoundCount(), 0) << "no voice before the first play";

    // 440 Hz up to 500 ms, 660 Hz after: each 100 ms block carries the tone of its own time.
    ASSERT_EQ(DxMoviePlay(h, 1, 0), 0);
    EXPECT_EQ(KitSoundCount(), 1);
    for (int block = 0; block < 8; ++block) {
      std::vector<float> out = Step(h, 50);
      const std::vector<float> more = Step(h, 50);
      out.insert(out.end(), more.begin(), more.end());
      if (block == 0) out.erase(out.begin(), out.begin() + 2 * 960);  // encoders' first milliseconds
      if (block == 0 || block == 5) continue;                         // skip the block with the switch
      SCOPED_TRACE(block);
      EXPECT_NEAR(ToneFrequency(out, kSoundMixRate), block < 5 ? 440.0 : 660.0, 15.0);
      EXPECT_NEAR(Rms(out), 0.4 / std::sqrt(2.0), 0.04);
    }

    // Pause silences it and keeps the place; play goes on with the same tone.
    ASSERT_EQ(DxMoviePause(h, 0), 0);
    EXPECT_LT(Rms(Step(h, 100)), 1e-6);
    ASSERT_EQ(DxMoviePlay(h, 1, 0), 0);
    Step(h, 20);
    EXPECT_NEAR(ToneFrequency(Step(h, 100), kSoundMixRate), 660.0, 15.0);

    // A seek back to the first half; then double speed: the tone an octave up, still in step.
    ASSERT_EQ(DxMovieSeek(h, 100), 0);
    Step(h, 20);
    EXPECT_NEAR(ToneFrequency(Step(h, 100), kSoundMixRate), 440.0, 15.0);
    ASSERT_EQ(DxMovieSetSpeed(h, 2.0), 0);
    Step(h, 20);
    EXPECT_NEAR(ToneFrequency(Step(h, 60), kSoundMixRate), 880.0, 25.0);
    ASSERT_EQ(DxMovieSetSpeed(h, 1.0), 0);

    // -6 dB of movie volume halves the level.
    ASSERT_EQ(DxMovieSeek(h, 100), 0);
    ASSERT_EQ(DxMovieSetVolume(10000 - 600, h), 0);
    Step(h, 20);
    EXPECT_NEAR(Rms(Step(h, 100)), 0.4 / std::sqrt(2.0) * 0.501, 0.03);
    ASSERT_EQ(DxMovieSetVolume(10000, h), 0);

    // Every sound released under the playing movie: the next step opens a voice again, in step.
    DxSoundDeleteAll();
    EXPECT_EQ(KitSoundCount(), 0);
    Step(h, 20);
    EXPECT_EQ(KitSoundCount(), 1);
    EXPECT_NEAR(ToneFrequency(Step(h, 100), kSoundMixRate), 440.0, 15.0);

    // Past the end the movie stops and so does its sound.
    for (int i = 0; i < 12; ++i) Step(h, 100);
    EXPECT_EQ(DxMovieGetState(h), 0);
    EXPECT_LT(Rms(Step(h, 100)), 1e-6);

    // Closing the movie frees its voice at once.
    ASSERT_EQ(DxMoviePlay(h, 1, 0), 0);
    Step(h, 50);
    EXPECT_EQ(KitSoundCount(), 1);
    ASSERT_EQ(DxHandleDelete(h, 0), 0);
    EXPECT_EQ(KitSoundCount(), 0);
    EXPECT_LT(Rms(RenderFrames(4800)), 1e-6);
  }
}

TEST_F(MovieSoundTest, AMovieWithoutSoundOpensNoVoiceAndDeletingAllImagesEndsMovies) {
  const std::string silent = (dir_.path() / "silent.avi").string();
  ASSERT_TRUE(WriteMovie(silent, AV_CODEC_ID_MPEG4, AV_CODEC_ID_NONE, 0));
  const int quiet = DxImageLoad(silent.c_str(), 0);
  ASSERT_GE(quiet, 0);
  ASSERT_EQ(DxMoviePlay(quiet, 1, 0), 0);
  Step(quiet, 100);
  EXPECT_EQ(KitSoundCount(), 0);

  const std::string tone = (dir_.path() / "tone.avi").string();
  ASSERT_TRUE(WriteMovie(tone, AV_CODEC_ID_MPEG4, AV_CODEC_ID_PCM_S16LE, 48000));
  const int loud = DxImageLoad(tone.c_str(), 0);
  ASSERT_GE(loud, 0);
  ASSERT_EQ(DxMoviePlay(loud, 1, 0), 0);
  EXPECT_GT(Rms(Step(loud, 100)), 0.2);
  EXPECT_EQ(KitSoundCount(), 1);
  DxImageDeleteAll();
  EXPECT_EQ(KitSoundCount(), 0);
  EXPECT_EQ(DxMovieGetState(loud), -1);
}

// The game stalls for longer than the sound fed ahead while the device plays on: the voice runs dry,
// and on the next step the track catches up with the movie instead of trailing it from then on.
TEST_F(MovieSoundTest, AfterAStallTheSoundCatchesUpWithTheMovie) {
  const std::string path = (dir_.path() / "tone.avi").string();
  ASSERT_TRUE(WriteMovie(path, AV_CODEC_ID_MPEG4, AV_CODEC_ID_PCM_S16LE, 48000));
  const int h = DxImageLoad(path.c_str(), 0);
  ASSERT_GE(h, 0);
  ASSERT_EQ(DxMoviePlay(h, 1, 0), 0);
  Step(h, 100);
  g_now += 400;  // no movie call: the game is busy
  RenderFrames(400 * kSoundMixRate / 1000);
  Step(h, 20);  // the movie stands at 520 ms
  EXPECT_NEAR(ToneFrequency(Step(h, 100), kSoundMixRate), 660.0, 15.0);
  DxHandleDelete(h, 0);
}

// The tools' movie writer: what it writes opens with its size, frame count, picture and tone.
TEST_F(MovieSoundTest, TheToolsMovieWriterRoundTrips) {
  std::vector<std::vector<uint32_t>> frames;
  for (uint32_t i = 0; i < 10; ++i) frames.emplace_back(32 * 24, 0xFF2040C0u + i * 0x100800u);
  EXPECT_TRUE(KitMovieEncode(frames, 31, 24, 10, {}, 0).empty()) << "odd sizes are refused";
  const std::vector<uint8_t> bytes = KitMovieEncode(frames, 32, 24, 10, SineTone(440.0, 44100, 44100), 44100);
  ASSERT_FALSE(bytes.empty());
  const int h = KitMovieOpen(bytes);
  ASSERT_GE(h, 0);
  int w = 0, ht = 0;
  DxImageGetSize(h, &w, &ht);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(ht, 24);
  EXPECT_EQ(DxMovieTell(h), 10);
  EXPECT_EQ(DxMovieGetValue(h), 100000);
  ASSERT_EQ(DxMoviePlay(h, 1, 0), 0);
  Step(h, 100);
  EXPECT_NEAR(ToneFrequency(Step(h, 200), kSoundMixRate), 440.0, 15.0);
  DxHandleDelete(h, 0);
}

}  // namespace
