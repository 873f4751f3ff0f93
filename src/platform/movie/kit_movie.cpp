// Movies as image handles, decoded with FFmpeg.
//
// Decisions:
// - A movie is an ordinary kit image whose pixels the movie kit rewrites; the image handle is the movie
//   handle, so the compositor draws a movie like any still image. A movie whose image was deleted is
//   forgotten on its next use (image handles are never reused).
// - The whole file is read into memory through the kit's file layer (so movies inside the game's
//   archives play) and demuxed from there.
// - Decoding runs on the calling thread, one frame at a time, when a DxMovie call looks at the movie:
//   the movie's clock (position = position at the last play/seek/speed change + elapsed time x rate)
//   names the frame that should show, and the decoder runs forward to it. The picture update asks for
//   every movie's position once per frame, so a shown movie advances once per game frame. Frames that
//   are skipped over are decoded (the codec needs them) but not converted.
// - Frames are shown in the decoder's output order at the stream's average frame rate; file
//   timestamps are not used, so odd start offsets and variable rates cannot stall a movie. The frame
//   count is the number of video packets, counted once at open.
// - A seek backwards reopens the demuxer and decoder on the in-memory file and decodes forward to the
//   target: exact in every container, at a cost that grows with the target's distance from the start.
// - A movie plays once and stops at its end (state 0, position = length); looping is the caller's seek
//   to 0 and play. Play on a movie that has ended starts it from the beginning.
// - The sound track plays through a kit stream voice (kit_movie_sound.h) that follows the clock:
//   it is fed whenever a DxMovie call advances the movie, paused with it and deleted with its image.
#include "platform/movie/kit_movie.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "platform/base/kit_clock.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/movie/kit_movie_demux.h"
#include "platform/movie/kit_movie_internal.h"
#include "platform/movie/kit_movie_sound.h"

namespace {

// Movies keep time by the kit's clock, so that a run on the kit's manual clock (a scripted play)
// sees the same movie frame on the same game frame however busy the machine is.
int64_t KitClockMs() { return KitTimeGetMicros() / 1000; }

KitMovieClock g_clock = KitClockMs;

struct Movie {
  std::vector<uint8_t> bytes;
  MovieDemuxer demux{&bytes};
  std::unique_ptr<MovieSound> sound;  // null for a movie without a sound track that decodes

  AVCodecContext* dec = nullptr;
  SwsContext* sws = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  AVFormatContext* fmt = nullptr;  // the demuxer's, while open
  int stream = -1;
  bool inputDone = false;   // every packet has been sent and the decoder told to drain
  bool decoderDone = false; // the decoder has given its last frame

  int width = 0, height = 0;
  int image = -1;
  int64_t frames = 1;
  int64_t frameUs = 33333;
  int64_t shownIndex = -1;  // index of the frame in the image; -1 none since the last rewind

  bool playing = false;
  double rate = 1.0;
  int64_t basePosition = 0;  // ms at the anchor
  int64_t anchorClock = 0;
  int volume = 10000;

  ~Movie() {
    sound.reset();  // before the bytes it reads
    CloseDecoder();
  }

  int64_t Length() const { return frames * frameUs / 1000; }

  void CloseDecoder() {
    sws_freeContext(sws);
    sws = nullptr;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    demux.Close();
    fmt = nullptr;
    stream = -1;
  }

  // Opens the demuxer and the decoder at the start of the file.
  bool OpenDecoder() {
    CloseDecoder();
    inputDone = decoderDone = false;
    shownIndex = -1;
    if (!demux.Open()) return false;
    fmt = demux.Format();
    const AVCodec* codec = nullptr;
    stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || codec == nullptr) return false;
    dec = avcodec_alloc_context3(codec);
    if (dec == nullptr) return false;
    if (avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar) < 0) return false;
    dec->thread_count = 1;  // decoding stays on the calling thread
    if (avcodec_open2(dec, codec, nullptr) < 0) return false;
    pkt = av_packet_alloc();
    frame = av_frame_alloc();
    return pkt != nullptr && frame != nullptr;
  }

  // The next frame in output order into `frame`; false at the end of the movie or on a broken stream.
  bool DecodeNext() {
    if (dec == nullptr || decoderDone) return false;
    for (;;) {
      const int r = avcodec_receive_frame(dec, frame);
      if (r == 0) return true;
      if (r != AVERROR(EAGAIN) || inputDone) {
        decoderDone = true;
        return false;
      }
      if (av_read_frame(fmt, pkt) < 0) {
        inputDone = true;
        avcodec_send_packet(dec, nullptr);
        continue;
      }
      // A damaged packet is skipped; the decoder recovers at the next key frame.
      if (pkt->stream_index == stream) avcodec_send_packet(dec, pkt);
      av_packet_unref(pkt);
    }
  }

  // Writes `frame` into the image, scaled to the movie's size when a frame's size differs.
  void Convert() {
    kit::Surface s = KitImageSurface(image);
    if (s.pixels == nullptr || frame->width <= 0 || frame->height <= 0) return;
    sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                               s.width, s.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (sws == nullptr) return;
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(s.pixels), nullptr, nullptr, nullptr};
    int dstLines[4] = {s.stride * 4, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstLines);
    // BGRA in memory is 0xAARRGGBB; video has no alpha, so every pixel is opaque.
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) s.pixels[static_cast<long>(y) * s.stride + x] |= 0xFF000000u;
  }

  void ShowFrame(int64_t index) {
    if (index < shownIndex && !OpenDecoder()) return;
    bool got = false;
    while (shownIndex < index && DecodeNext()) {
      ++shownIndex;
      got = true;
    }
    if (got) Convert();
  }

  int64_t Position() const {
    int64_t pos = basePosition;
    if (playing) pos += static_cast<int64_t>(static_cast<double>(g_clock() - anchorClock) * rate);
    return std::clamp<int64_t>(pos, 0, Length());
  }

  // Moves the clock on: ends the movie at its length, shows the frame of the present position and
  // feeds the sound up to it.
  void Advance() {
    int64_t pos = Position();
    if (playing && pos >= Length()) {
      playing = false;
      basePosition = pos = Length();
    }
    ShowFrame(std::min(pos * 1000 / frameUs, frames - 1));
    if (sound != nullptr) sound->Follow(pos, playing, Length());
  }

  // Restarts the clock from the present position, for a change of state, rate or position.
  void Reanchor(int64_t position) {
    basePosition = std::clamp<int64_t>(position, 0, Length());
    anchorClock = g_clock();
  }

  // A jump of the clock: the sound drops what it holds and moves along.
  void Jump(int64_t position) {
    Reanchor(position);
    if (sound != nullptr) sound->Seek(basePosition);
  }
};

std::map<int, std::unique_ptr<Movie>>& Movies() {
  static std::map<int, std::unique_ptr<Movie>> movies;
  return movies;
}

// The live movie of `handle`, advanced to the present; null for a handle that holds no movie.
Movie* Find(int handle) {
  auto& movies = Movies();
  auto it = movies.find(handle);
  if (it == movies.end()) return nullptr;
  if (!KitImageIsValid(handle)) {
    movies.erase(it);
    return nullptr;
  }
  it->second->Advance();
  return it->second.get();
}

// A deleted image takes its movie (decoder and sound voice) with it at once.
void ImageDeleted(int handle) {
  auto& movies = Movies();
  if (handle == -1) {
    movies.clear();
  } else {
    movies.erase(handle);
  }
}

}  // namespace

bool KitIsMoviePath(const char* path) {
  if (path == nullptr) return false;
  const size_t n = std::strlen(path);
  if (n < 4 || path[n - 4] != '.') return false;
  char ext[4] = {};
  for (int i = 0; i < 3; ++i) {
    const char c = path[n - 3 + static_cast<size_t>(i)];
    ext[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return std::strcmp(ext, "mp4") == 0 || std::strcmp(ext, "ogv") == 0 || std::strcmp(ext, "mpg") == 0 ||
         std::strcmp(ext, "avi") == 0;
}

int KitMovieOpen(std::vector<uint8_t> bytes) {
  auto& movies = Movies();
  for (auto it = movies.begin(); it != movies.end();)
    it = KitImageIsValid(it->first) ? std::next(it) : movies.erase(it);
  if (bytes.empty()) return -1;
  KitSetImageDeletedHook(ImageDeleted);
  av_log_set_level(AV_LOG_QUIET);
  auto m = std::make_unique<Movie>();
  m->bytes = std::move(bytes);

  // Count the frames once, then start again for playing.
  if (!m->OpenDecoder()) return -1;
  int64_t packets = 0;
  while (av_read_frame(m->fmt, m->pkt) >= 0) {
    if (m->pkt->stream_index == m->stream) ++packets;
    av_packet_unref(m->pkt);
  }
  const AVRational fps = av_guess_frame_rate(m->fmt, m->fmt->streams[m->stream], nullptr);
  if (fps.num > 0 && fps.den > 0)
    m->frameUs = std::clamp<int64_t>(av_rescale(1000000, fps.den, fps.num), 1000, 10000000);
  m->frames = std::max<int64_t>(packets, 1);

  if (!m->OpenDecoder() || !m->DecodeNext()) return -1;
  m->width = m->frame->width;
  m->height = m->frame->height;
  if (m->width <= 0 || m->height <= 0) return -1;
  std::vector<uint32_t> black(static_cast<size_t>(m->width) * static_cast<size_t>(m->height), 0xFF000000u);
  m->image = KitImageCreateFromPixels(m->width, m->height, black.data());
  if (m->image < 0) return -1;
  m->Convert();
  m->shownIndex = 0;
  m->anchorClock = g_clock();
  m->sound = MovieSound::Open(&m->bytes);
  const int handle = m->image;
  movies[handle] = std::move(m);
  return handle;
}

void KitMovieSetClock(KitMovieClock clock) { g_clock = clock != nullptr ? clock : KitClockMs; }

int DxMoviePlay(int handle, int, int) {
  Movie* m = Find(handle);
  if (m == nullptr) return -1;
  if (!m->playing) {
    const int64_t pos = m->Position();
    if (pos >= m->Length()) {
      m->Jump(0);
    } else {
      m->Reanchor(pos);
    }
    m->playing = true;
    m->Advance();
  }
  return 0;
}

int DxMoviePause(int handle, int) {
  Movie* m = Find(handle);
  if (m == nullptr) return -1;
  if (m->playing) {
    m->Reanchor(m->Position());
    m->playing = false;
  }
  return 0;
}

// A position outside the movie is taken as its start or its end.
int DxMovieSeek(int handle, int64_t position) {
  Movie* m = Find(handle);
  if (m == nullptr) return -1;
  m->Jump(position);
  m->Advance();
  return 0;
}

int DxMovieSetVolume(int volume, int handle) {
  Movie* m = Find(handle);
  if (m == nullptr) return -1;
  m->volume = std::clamp(volume, 0, 10000);
  if (m->sound != nullptr) m->sound->SetVolume(m->volume);
  return 0;
}

// A rate that is not a positive finite number is refused with -1 and changes nothing.
int DxMovieSetSpeed(int handle, double rate) {
  Movie* m = Find(handle);
  if (m == nullptr || !std::isfinite(rate) || rate <= 0.0) return -1;
  m->Reanchor(m->Position());
  m->rate = std::min(rate, 1000.0);
  if (m->sound != nullptr) m->sound->SetSpeed(m->rate);
  return 0;
}

int KitMovieVolume(int handle) {
  Movie* m = Find(handle);
  return m == nullptr ? -1 : m->volume;
}

int64_t DxMovieGetInfo(int handle) {
  Movie* m = Find(handle);
  return m == nullptr ? -1 : m->Position();
}

int DxMovieGetState(int handle) {
  Movie* m = Find(handle);
  return m == nullptr ? -1 : (m->playing ? 1 : 0);
}

int64_t DxMovieTell(int handle) {
  Movie* m = Find(handle);
  return m == nullptr ? -1 : m->frames;
}

int DxMovieGetValue(int handle) {
  Movie* m = Find(handle);
  return m == nullptr ? -1 : static_cast<int>(m->frameUs);
}
