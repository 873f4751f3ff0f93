#include "platform/movie/kit_movie_sound.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "platform/movie/kit_movie_demux.h"
#include "platform/sound/kit_sound.h"

struct MovieSound::Decoder {
  explicit Decoder(const std::vector<uint8_t>* bytes) : demux(bytes) {}
  ~Decoder() {
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
  }

  bool Open() {
    if (!demux.Open()) return false;
    AVFormatContext* fmt = demux.Format();
    const AVCodec* codec = nullptr;
    stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || codec == nullptr) return false;
    dec = avcodec_alloc_context3(codec);
    if (dec == nullptr) return false;
    if (avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar) < 0) return false;
    dec->thread_count = 1;
    if (avcodec_open2(dec, codec, nullptr) < 0) return false;
    pkt = av_packet_alloc();
    frame = av_frame_alloc();
    return pkt != nullptr && frame != nullptr && dec->sample_rate > 0 && dec->ch_layout.nb_channels > 0;
  }

  // The next decoded frame in `frame`; false at the end of the track or on a broken stream.
  bool Next() {
    if (done) return false;
    for (;;) {
      const int r = avcodec_receive_frame(dec, frame);
      if (r == 0) return true;
      if (r != AVERROR(EAGAIN) || inputDone) {
        done = true;
        return false;
      }
      if (av_read_frame(demux.Format(), pkt) < 0) {
        inputDone = true;
        avcodec_send_packet(dec, nullptr);
        continue;
      }
      // A damaged packet is skipped; the decoder goes on with the next one.
      if (pkt->stream_index == stream) avcodec_send_packet(dec, pkt);
      av_packet_unref(pkt);
    }
  }

  // Converts `frame` to interleaved floats of `channels` channels at its own rate, appended to `out`.
  // A frame whose rate differs from the track's first is resampled to that rate.
  bool Convert(int rate, int channels, std::vector<float>* out) {
    if (swr == nullptr) {
      AVChannelLayout in{};
      if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&frame->ch_layout) == 0) {
        av_channel_layout_default(&in, frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : channels);
      } else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0) {
        return false;
      }
      AVChannelLayout outLayout{};
      av_channel_layout_default(&outLayout, channels);
      const int r = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_FLT, rate, &in,
                                        static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
      av_channel_layout_uninit(&in);
      av_channel_layout_uninit(&outLayout);
      if (r < 0 || swr_init(swr) < 0) {
        swr_free(&swr);
        return false;
      }
      swrFormat = frame->format;
      swrRate = frame->sample_rate;
      swrChannels = frame->ch_layout.nb_channels;
    } else if (frame->format != swrFormat || frame->sample_rate != swrRate ||
               frame->ch_layout.nb_channels != swrChannels) {
      // The stream changed its format midway: start the converter again for the new one.
      swr_free(&swr);
      return Convert(rate, channels, out);
    }
    const int room = swr_get_out_samples(swr, frame->nb_samples);
    if (room <= 0) return true;
    const size_t base = out->size();
    out->resize(base + static_cast<size_t>(room) * static_cast<size_t>(channels));
    uint8_t* dst = reinterpret_cast<uint8_t*>(out->data() + base);
    const int got = swr_convert(swr, &dst, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    out->resize(base + static_cast<size_t>(std::max(got, 0)) * static_cast<size_t>(channels));
    return got >= 0;
  }

  MovieDemuxer demux;
  AVCodecContext* dec = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  SwrContext* swr = nullptr;
  int swrFormat = -1, swrRate = 0, swrChannels = 0;
  int stream = -1;
  bool inputDone = false;
  bool done = false;
};

std::unique_ptr<MovieSound> MovieSound::Open(const std::vector<uint8_t>* bytes) {
  auto dec = std::make_unique<Decoder>(bytes);
  if (!dec->Open()) return nullptr;
  std::unique_ptr<MovieSound> s(new MovieSound());
  s->bytes_ = bytes;
  s->rate_ = dec->dec->sample_rate;
  // More than two channels are mixed down to two; the voice takes one or two.
  s->channels_ = std::min(dec->dec->ch_layout.nb_channels, 2);
  s->dec_ = std::move(dec);
  return s;
}

MovieSound::~MovieSound() {
  if (voice_ >= 0) DxSoundDelete(voice_);
}

int64_t MovieSound::FrameOf(int64_t ms) const { return std::max<int64_t>(ms, 0) * rate_ / 1000; }

bool MovieSound::EnsureVoice(int64_t position) {
  if (voice_ >= 0 && KitSoundStreamQueued(voice_) >= 0) return true;
  voice_ = KitSoundStreamOpen(rate_, channels_);
  if (voice_ < 0) return false;
  voicePaused_ = false;
  KitSoundStreamSetVolume(voice_, volume_);
  KitSoundStreamSetSpeed(voice_, speed_);
  // A new voice holds nothing: the track starts again at the movie's position (a voice that was
  // deleted under us took frames ahead of the position with it).
  MoveTo(position);
  return true;
}

void MovieSound::Run(int64_t upTo, bool push) {
  while (next_ < upTo) {
    const size_t have = buffer_.size() / static_cast<size_t>(channels_) - bufferRead_;
    if (have == 0) {
      buffer_.clear();
      bufferRead_ = 0;
      if (trackEnded_) return;
      if (!dec_->Next() || !dec_->Convert(rate_, channels_, &buffer_)) {
        trackEnded_ = true;
        return;
      }
      continue;
    }
    const int n = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(have), upTo - next_));
    if (push && voice_ >= 0)
      KitSoundStreamPush(voice_, buffer_.data() + bufferRead_ * static_cast<size_t>(channels_), n);
    bufferRead_ += static_cast<size_t>(n);
    next_ += n;
  }
}

void MovieSound::MoveTo(int64_t frame) {
  if (frame < next_) {
    auto fresh = std::make_unique<Decoder>(bytes_);
    dec_.reset();  // one demuxer over the bytes at a time is enough
    if (!fresh->Open()) {
      // The bytes decoded before; should they not now, the track stays silent.
      trackEnded_ = true;
      return;
    }
    dec_ = std::move(fresh);
    next_ = 0;
    buffer_.clear();
    bufferRead_ = 0;
    trackEnded_ = false;
  }
  Run(frame, false);
}

void MovieSound::Follow(int64_t positionMs, bool playing, int64_t lengthMs) {
  if (!playing) {
    if (voice_ >= 0 && !voicePaused_) {
      KitSoundStreamPause(voice_, 1);
      voicePaused_ = true;
    }
    return;
  }
  const int64_t position = FrameOf(positionMs);
  if (!EnsureVoice(position)) return;
  if (voicePaused_) {
    KitSoundStreamPause(voice_, 0);
    voicePaused_ = false;
  }
  // The frames handed over minus those still waiting: where the voice stands (a little ahead of what
  // is audible, by what the mixer and the device hold). How far that trails the movie, in real time.
  const int64_t queued = std::max(KitSoundStreamQueued(voice_), 0);
  const double behindMs = static_cast<double>(position - (next_ - queued)) * 1000.0 / rate_ / speed_;
  if ((queued == 0 && behindMs > kStarvedMs) || behindMs > kBehindMs) {
    KitSoundStreamClear(voice_);
    MoveTo(position);
  }
  Run(FrameOf(std::min(positionMs + kLeadMs, lengthMs)), true);
}

void MovieSound::Seek(int64_t positionMs) {
  if (voice_ >= 0) KitSoundStreamClear(voice_);
  MoveTo(FrameOf(positionMs));
}

void MovieSound::SetVolume(int volume) {
  volume_ = std::clamp(volume, 0, 10000);
  if (voice_ >= 0) KitSoundStreamSetVolume(voice_, volume_);
}

void MovieSound::SetSpeed(double rate) {
  speed_ = rate;
  if (voice_ >= 0) KitSoundStreamSetSpeed(voice_, speed_);
}
