/*
 * Lets FFmpeg read a container from memory. Open builds an I/O context whose callbacks, Read and
 * Seek, get this object back as the opaque pointer and share readPos_. Close frees both contexts,
 * and Open calls it first, so a repeated Open starts clean.
 */
#include "platform/movie/kit_movie_demux.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

void MovieDemuxer::Close() {
  avformat_close_input(&fmt_);
  if (io_ != nullptr) {
    // FFmpeg may have replaced the buffer that Open allocated, so it is freed through the
    // context's current pointer, and only after the format context that reads through it is gone.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

bool MovieDemuxer::Open() {
  Close();
  readPos_ = 0;
  constexpr int kBuffer = 32768;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
  if (buffer == nullptr) return false;
  io_ = avio_alloc_context(buffer, kBuffer, 0, this, &MovieDemuxer::Read, nullptr, &MovieDemuxer::Seek);
  if (io_ == nullptr) {
    av_free(buffer);
    return false;
  }
  fmt_ = avformat_alloc_context();
  if (fmt_ == nullptr) return false;
  fmt_->pb = io_;
  if (avformat_open_input(&fmt_, nullptr, nullptr, nullptr) < 0) return false;  // frees fmt_
  return avformat_find_stream_info(fmt_, nullptr) >= 0;
}

int MovieDemuxer::Read(void* opaque, uint8_t* buf, int size) {
  auto* d = static_cast<MovieDemuxer*>(opaque);
  const size_t left = d->bytes_->size() - std::min(d->readPos_, d->bytes_->size());
  if (left == 0) return AVERROR_EOF;
  const size_t n = std::min(left, static_cast<size_t>(size));
  std::memcpy(buf, d->bytes_->data() + d->readPos_, n);
  d->readPos_ += n;
  return static_cast<int>(n);
}

int64_t MovieDemuxer::Seek(void* opaque, int64_t offset, int whence) {
  auto* d = static_cast<MovieDemuxer*>(opaque);
  const int64_t size = static_cast<int64_t>(d->bytes_->size());
  // A size query must leave readPos_ where it is.
  if (whence & AVSEEK_SIZE) return size;
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(d->readPos_); break;
    case SEEK_END: base = size; break;
    default: return -1;
  }
  const int64_t to = base + offset;
  // The end itself is a valid target, where Read then reports end of file. With 1000 bytes,
  // SEEK_END and offset -100 give 900.
  if (to < 0 || to > size) return -1;
  d->readPos_ = static_cast<size_t>(to);
  return to;
}
