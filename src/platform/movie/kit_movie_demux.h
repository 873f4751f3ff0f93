#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVFormatContext;
struct AVIOContext;

// An FFmpeg demuxer over a movie file held in memory. The picture and the sound of a movie each read
// the same bytes through a demuxer of their own.
class MovieDemuxer {
 public:
  // `bytes` must outlive the demuxer and not move.
  explicit MovieDemuxer(const std::vector<uint8_t>* bytes) : bytes_(bytes) {}
  ~MovieDemuxer() { Close(); }
  MovieDemuxer(const MovieDemuxer&) = delete;
  MovieDemuxer& operator=(const MovieDemuxer&) = delete;

  // Opens the container at the start of the file and reads its stream information; false when FFmpeg
  // finds no container it reads. Opening again starts over.
  bool Open();
  void Close();
  AVFormatContext* Format() const { return fmt_; }

 private:
  static int Read(void* opaque, uint8_t* buf, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);

  const std::vector<uint8_t>* bytes_;
  size_t readPos_ = 0;
  AVIOContext* io_ = nullptr;
  AVFormatContext* fmt_ = nullptr;
};
