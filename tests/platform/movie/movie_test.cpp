// Movies as image handles: frames in order as the movie clock moves, end, loop, seek, pause, speed,
// and handles that hold no movie. Each test writes its own tiny movie with FFmpeg's encoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/movie/kit_movie.h"
#include "platform/movie/kit_movie_internal.h"
#include "support/temp_dir.h"

namespace {

int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

const uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFFFFFF};
constexpr int kFrames = 5;
constexpr int kW = 32, kH = 24;

// Writes kFrames solid frames of kColours at 25 frames a second; the container follows the file name.
bool WriteMovie(const std::string& path, AVCodecID codecId) {
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, nullptr, path.c_str()) < 0) return false;
  const AVCodec* codec = avcodec_find_encoder(codecId);
  AVStream* st = avformat_new_stream(oc, nullptr);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = kW;
  c->height = kH;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = AVRational{1, 25};
  c->framerate = AVRational{25, 1};
  c->gop_size = 1;
  c->max_b_frames = 0;
  c->flags |= AV_CODEC_FLAG_QSCALE;
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  bool ok = avcodec_open2(c, codec, nullptr) >= 0;
  ok = ok && avcodec_parameters_from_context(st->codecpar, c) >= 0;
  st->time_base = c->time_base;
  ok = ok && avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  ok = ok && avformat_write_header(oc, nullptr) >= 0;
  AVFrame* f = av_frame_alloc();
  f->format = c->pix_fmt;
  f->width = kW;
  f->height = kH;
  ok = ok && av_frame_get_buffer(f, 0) >= 0;
  AVPacket* pkt = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(c, pkt) == 0) {
      av_packet_rescale_ts(pkt, c->time_base, st->time_base);
      pkt->stream_index = st->index;
      av_interleaved_write_frame(oc, pkt);
    }
  };
  for (int i = 0; ok && i < kFrames; ++i) {
    av_frame_make_writable(f);
    const double r = (kColours[i] >> 16) & 255, g = (kColours[i] >> 8) & 255, b = kColours[i] & 255;
    const int y = static_cast<int>(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255 + 0.5);
    const int u = static_cast<int>(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255 + 0.5);
    const int v = static_cast<int>(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255 + 0.5);
    for (int row = 0; row < kH; ++row)
      for (int x = 0; x < kW; ++x) f->data[0][row * f->linesize[0] + x] = static_cast<uint8_t>(y);
    for (int row = 0; row < kH / 2; ++row)
      for (int x = 0; x < kW / 2; ++x) {
        f->data[1][row * f->linesize[1] + x] = static_cast<uint8_t>(u);
        f->data[2][row * f->linesize[2] + x] = static_cast<uint8_t>(v);
      }
    f->pts = i;
    f->quality = FF_QP2LAMBDA * 2;
    ok = avcodec_send_frame(c, f) >= 0;
    drain();
  }
  avcodec_send_frame(c, nullptr);
  drain();
  if (ok) ok = av_write_trailer(oc) >= 0;
  av_packet_free(&pkt);
  av_frame_free(&f);
  avcodec_free_context(&c);
  avio_closep(&oc->pb);
  avformat_free_context(oc);
  return ok;
}

// Index of the colour that the movie image shows in its middle, or -1 for none near enough.
int ShownColour(int handle) {
  kit::Surface s = KitImageSurface(handle);
  if (s.pixels == nullptr) return -1;
  const uint32_t p = s.pixels[(kH / 2) * s.stride + kW / 2];
  for (int i = 0; i < kFrames; ++i) {
    int far = 0;
    for (int shift : {16, 8, 0})
      far = std::max(far, std::abs(static_cast<int>((p >> shift) & 255) -
                                   static_cast<int>((kColours[i] >> shift) & 255)));
    if (far <= 40 && (p >> 24) == 255) return i;
  }
  return -1;
}

class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000;
    KitMovieSetClock(FakeClock);
  }
  void TearDown() override { KitMovieSetClock(nullptr); }
  pyrel_test::TempDir dir_;
};

struct Case {
  const char* name;
  AVCodecID codec;
};

TEST_F(MovieTest, FramesFollowTheClockEndLoopSeekPauseAndSpeed) {
  for (const Case& c : {Case{"clip.avi", AV_CODEC_ID_MPEG4}, Case{"CLIP_LOOP.MPG", AV_CODEC_ID_MPEG1VIDEO}}) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_.path() / c.name).string();
    ASSERT_TRUE(WriteMovie(path, c.codec));
    const int h = DxImageLoad(path.c_str(), 0);
    ASSERT_GE(h, 0);
    int w = 0, ht = 0;
    DxImageGetSize(h, &w, &ht);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(ht, kH);
    EXPECT_EQ(DxMovieTell(h), kFrames);
    EXPECT_EQ(DxMovieGetValue(h), 40000);
    EXPECT_EQ(DxMovieGetState(h), 0);  // opened, not yet playing: the first frame shows
    EXPECT_EQ(ShownColour(h), 0);

    ASSERT_EQ(DxMoviePlay(h, 1, 0), 0);
    for (int i = 0; i < kFrames; ++i) {
      EXPECT_EQ(DxMovieGetInfo(h), i * 40);
      EXPECT_EQ(DxMovieGetState(h), 1);
      EXPECT_EQ(ShownColour(h), i) << "frame " << i;
      g_now += 40;
    }
    // The end: stopped at the length, the last frame stays.
    g_now += 500;
    EXPECT_EQ(DxMovieGetState(h), 0);
    EXPECT_EQ(DxMovieGetInfo(h), kFrames * 40);
    EXPECT_EQ(ShownColour(h), kFrames - 1);

    // The caller's loop: back to the start and play again.
    EXPECT_EQ(DxMovieSeek(h, 0), 0);
    EXPECT_EQ(DxMoviePlay(h, 1, 0), 0);
    EXPECT_EQ(ShownColour(h), 0);
    g_now += 85;
    EXPECT_EQ(ShownColour(h), 0);  // the image moves on when a movie call looks at the clock
    EXPECT_EQ(DxMovieGetInfo(h), 85);
    EXPECT_EQ(ShownColour(h), 2);

    // Pause holds position and frame; a seek backwards shows the exact frame.
    EXPECT_EQ(DxMoviePause(h, 0), 0);
    g_now += 1000;
    EXPECT_EQ(DxMovieGetState(h), 0);
    EXPECT_EQ(DxMovieGetInfo(h), 85);
    EXPECT_EQ(DxMovieSeek(h, 45), 0);
    EXPECT_EQ(ShownColour(h), 1);
    EXPECT_EQ(DxMovieSeek(h, 99999), 0);  // past the end: the end
    EXPECT_EQ(DxMovieGetInfo(h), kFrames * 40);

    // Play after the end starts over; double speed takes two frames per 40 ms.
    EXPECT_EQ(DxMoviePlay(h, 1, 0), 0);
    EXPECT_EQ(DxMovieGetInfo(h), 0);
    EXPECT_EQ(DxMovieSetSpeed(h, 2.0), 0);
    EXPECT_EQ(DxMovieSetSpeed(h, 0.0), -1);
    g_now += 40;
    EXPECT_EQ(DxMovieGetInfo(h), 80);
    EXPECT_EQ(ShownColour(h), 2);
    EXPECT_EQ(DxMovieSetVolume(8750, h), 0);

    // A deleted movie is no movie any more.
    EXPECT_EQ(DxHandleDelete(h, 0), 0);
    EXPECT_EQ(DxMoviePlay(h, 1, 0), -1);
    EXPECT_EQ(DxMovieGetInfo(h), -1);
  }
}

TEST_F(MovieTest, HandlesWithoutAMovieAnswerMinusOne) {
  const std::string missing = (dir_.path() / "none.mp4").string();
  EXPECT_EQ(DxImageLoad(missing.c_str(), 0), -1);
  const std::string garbage = dir_.Write("junk.ogv", std::string(4096, '\x5a')).string();
  EXPECT_EQ(DxImageLoad(garbage.c_str(), 0), -1);
  const std::string empty = dir_.Write("empty.avi", std::string()).string();
  EXPECT_EQ(DxImageLoad(empty.c_str(), 0), -1);
  // A movie cut off halfway through its header.
  const std::string whole = (dir_.path() / "whole.avi").string();
  ASSERT_TRUE(WriteMovie(whole, AV_CODEC_ID_MPEG4));
  const std::string cut = dir_.Write("cut.avi", dir_.Read("whole.avi").substr(0, 100)).string();
  EXPECT_EQ(DxImageLoad(cut.c_str(), 0), -1);

  const uint32_t pixel = 0xFF102030;
  const int still = KitImageCreateFromPixels(1, 1, &pixel);
  ASSERT_GE(still, 0);
  for (int h : {still, -1, 0, 123456}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(DxMoviePlay(h, 1, 0), -1);
    EXPECT_EQ(DxMoviePause(h, 0), -1);
    EXPECT_EQ(DxMovieSeek(h, 0), -1);
    EXPECT_EQ(DxMovieSetVolume(100, h), -1);
    EXPECT_EQ(DxMovieSetSpeed(h, 1.0), -1);
    EXPECT_EQ(DxMovieGetInfo(h), -1);
    EXPECT_EQ(DxMovieGetState(h), -1);
    EXPECT_EQ(DxMovieTell(h), -1);
    EXPECT_EQ(DxMovieGetValue(h), -1);
  }
  DxHandleDelete(still, 0);
}

TEST(MoviePathTest, EndingsInAnyCase) {
  for (const char* yes : {"a.mp4", "A.MP4", "b.OgV", "c.mpg", "d_loop.AVI", ".avi"}) EXPECT_TRUE(KitIsMoviePath(yes)) << yes;
  for (const char* no : {"a.png", "mp4", "a.mp4 ", "a.mpeg", "avi", "", "a_mp4"}) EXPECT_FALSE(KitIsMoviePath(no)) << no;
}

}  // namespace
