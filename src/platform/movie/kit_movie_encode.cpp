/*
 * Encodes pictures and optional stereo sound into an Ogg file built in memory. The encoders are
 * opened first, since the header needs their streams; then the pictures are converted and encoded,
 * then the sound, and the trailer completes the file. Each frame sent to an encoder is followed by
 * a drain that passes finished packets to the muxer. One struct owns the FFmpeg objects, so an
 * early return releases them.
 */
#include "platform/movie/kit_movie_encode.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

namespace {

struct Output {
  AVFormatContext* oc = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* sws = nullptr;

  ~Output() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (oc != nullptr) {
      // The memory buffer is still open only when encoding stopped early; closing it hands over
      // its bytes, which must be freed too.
      if (oc->pb != nullptr) {
        uint8_t* rest = nullptr;
        avio_close_dyn_buf(oc->pb, &rest);
        av_free(rest);
      }
      avformat_free_context(oc);
    }
  }

  // Moves the packets that are ready from encoder to muxer. EAGAIN means the encoder wants more
  // input and EOF that it is fully flushed, so both count as success.
  bool Drain(AVCodecContext* c, AVStream* st) {
    for (;;) {
      const int r = avcodec_receive_packet(c, pkt);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // The muxer may choose another stream time base when the header is written, so encoder ticks
      // are converted for each packet.
      av_packet_rescale_ts(pkt, c->time_base, st->time_base);
      pkt->stream_index = st->index;
      if (av_interleaved_write_frame(oc, pkt) < 0) return false;
    }
  }
};

// Opens an encoder and adds its stream to `oc`. `setUp` runs before avcodec_open2 because the
// settings must be in place by then. The caller owns the returned context; the stream belongs to
// `oc`, even on failure.
AVCodecContext* OpenEncoder(AVFormatContext* oc, AVCodecID id, AVStream** stream, void (*setUp)(AVCodecContext*, void*),
                            void* data) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (codec == nullptr) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (c == nullptr) return nullptr;
  setUp(c, data);
  // Such containers keep the codec headers in the stream parameters rather than in the packets,
  // and the encoder must know this before it opens.
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  *stream = avformat_new_stream(oc, nullptr);
  if (*stream == nullptr || avcodec_open2(c, codec, nullptr) < 0 ||
      avcodec_parameters_from_context((*stream)->codecpar, c) < 0) {
    avcodec_free_context(&c);
    return nullptr;
  }
  (*stream)->time_base = c->time_base;
  return c;
}

struct VideoShape {
  int width, height, fps;
};

}  // namespace

std::vector<uint8_t> KitMovieEncode(const std::vector<std::vector<uint32_t>>& frames, int width, int height, int fps,
                                    const std::vector<float>& stereo, int rate) {
  // YUV420P stores one chroma sample per 2 x 2 pixels, hence the even sizes.
  if (frames.empty() || width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || fps <= 0) return {};
  // sws_scale reads width x height pixels from each picture, so a shorter one would be read past
  // its end.
  for (const auto& f : frames)
    if (f.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return {};
  const bool withSound = !stereo.empty() && rate > 0;
  Output out;
  if (avformat_alloc_output_context2(&out.oc, nullptr, "ogg", nullptr) < 0) return {};
  VideoShape shape{width, height, fps};
  out.video = OpenEncoder(
      out.oc, AV_CODEC_ID_THEORA, &out.videoStream,
      [](AVCodecContext* c, void* d) {
        const auto* s = static_cast<const VideoShape*>(d);
        c->width = s->width;
        c->height = s->height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick per picture, so a picture's index serves as its timestamp.
        c->time_base = AVRational{1, s->fps};
        c->framerate = AVRational{s->fps, 1};
        // At most one second of pictures between key frames.
        c->gop_size = s->fps;
        // Selects constant quality; global_quality is in lambda units, hence the FF_QP2LAMBDA
        // factor.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 6;
      },
      &shape);
  if (out.video == nullptr) return {};
  if (withSound) {
    out.audio = OpenEncoder(
        out.oc, AV_CODEC_ID_VORBIS, &out.audioStream,
        [](AVCodecContext* c, void* d) {
          const int r = *static_cast<const int*>(d);
          c->sample_fmt = AV_SAMPLE_FMT_FLTP;
          c->sample_rate = r;
          av_channel_layout_default(&c->ch_layout, 2);
          // One tick per sample, so the sound's timestamps are sample positions.
          c->time_base = AVRational{1, r};
          c->bit_rate = 96000;
        },
        &rate);
    if (out.audio == nullptr) return {};
  }
  if (avio_open_dyn_buf(&out.oc->pb) < 0) return {};
  if (avformat_write_header(out.oc, nullptr) < 0) return {};
  out.pkt = av_packet_alloc();
  out.frame = av_frame_alloc();
  if (out.pkt == nullptr || out.frame == nullptr) return {};

  out.sws = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                           nullptr, nullptr);
  if (out.sws == nullptr) return {};
  for (size_t i = 0; i < frames.size(); ++i) {
    AVFrame* f = out.frame;
    // av_frame_unref resets these fields each round, and av_frame_get_buffer needs them to size
    // the planes.
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    if (av_frame_get_buffer(f, 0) < 0) return {};
    // 0xAARRGGBB words are B, G, R, A bytes in memory on the little-endian machines we build for.
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(frames[i].data())};
    const int srcLines[1] = {width * 4};
    sws_scale(out.sws, src, srcLines, 0, height, f->data, f->linesize);
    f->pts = static_cast<int64_t>(i);
    if (avcodec_send_frame(out.video, f) < 0) return {};
    // The encoder holds its own reference to the data if it still needs it.
    av_frame_unref(f);
    if (!out.Drain(out.video, out.videoStream)) return {};
  }
  // A null frame ends the input, so the drain also gets the pictures the encoder held back.
  if (avcodec_send_frame(out.video, nullptr) < 0 || !out.Drain(out.video, out.videoStream)) return {};

  if (withSound) {
    // Counts samples per channel; an odd float left at the end is dropped.
    const int64_t total = static_cast<int64_t>(stereo.size() / 2);
    // An encoder with a fixed frame size must get exactly that many samples, except in the last
    // frame. With 2500 samples and chunks of 1024, the frames hold 1024, 1024 and 452.
    const int chunk = out.audio->frame_size > 0 ? out.audio->frame_size : 1024;
    for (int64_t at = 0; at < total; at += chunk) {
      AVFrame* f = out.frame;
      f->format = AV_SAMPLE_FMT_FLTP;
      f->sample_rate = rate;
      f->nb_samples = static_cast<int>(std::min<int64_t>(chunk, total - at));
      if (av_channel_layout_copy(&f->ch_layout, &out.audio->ch_layout) < 0 || av_frame_get_buffer(f, 0) < 0) return {};
      // Splits the interleaved input into one plane per channel: at = 1024, k = 3, ch = 1 reads
      // stereo[2055].
      for (int k = 0; k < f->nb_samples; ++k)
        for (int ch = 0; ch < 2; ++ch)
          reinterpret_cast<float*>(f->data[ch])[k] = stereo[static_cast<size_t>(2 * (at + k) + ch)];
      f->pts = at;
      const int sent = avcodec_send_frame(out.audio, f);
      av_frame_unref(f);
      if (sent < 0 || !out.Drain(out.audio, out.audioStream)) return {};
    }
    if (avcodec_send_frame(out.audio, nullptr) < 0 || !out.Drain(out.audio, out.audioStream)) return {};
  }
  // Must come before the buffer is closed, as it writes out the packets still queued for
  // interleaving.
  if (av_write_trailer(out.oc) < 0) return {};
  uint8_t* data = nullptr;
  const int size = avio_close_dyn_buf(out.oc->pb, &data);
  // The close has freed the I/O context; clearing the pointer keeps the destructor from closing it
  // again.
  out.oc->pb = nullptr;
  std::vector<uint8_t> bytes;
  if (size > 0 && data != nullptr) bytes.assign(data, data + size);
  av_free(data);
  return bytes;
}
