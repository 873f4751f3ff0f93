/*
 * Turns a compressed or PCM file image held in memory into interleaved stereo float frames at the
 * file's own rate. OpenDecoder looks at the leading bytes, builds the matching decoder, lets its
 * Open fill in rate and frames, and hands it out only if the rate is plausible. Open must succeed
 * before Read or Seek is used, since both work on the library handle it creates. The Vorbis,
 * libsndfile and MP3 decoders pull bytes through callbacks on a MemoryReader of their own, while
 * Opus reads the image directly. A Read that returns fewer frames than asked for means the data
 * ended or decoding stopped.
 */
#include "platform/sound/sound_decode.h"

#include <mpg123.h>
#include <opusfile.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace kit::sound {

namespace {

// A read cursor over a shared file image.
struct MemoryReader {
  FileImage image;
  int64_t pos = 0;

  int64_t Size() const { return static_cast<int64_t>(image->size()); }
  size_t Read(void* out, size_t bytes) {
    int64_t left = Size() - pos;
    // Seek keeps pos within 0..Size(), so this catches the end of the image, and a read there
    // gives 0 bytes.
    if (left <= 0) return 0;
    size_t n = std::min<size_t>(bytes, static_cast<size_t>(left));
    std::memcpy(out, image->data() + pos, n);
    pos += static_cast<int64_t>(n);
    return n;
  }
  // Any whence other than SEEK_CUR and SEEK_END counts from the start. Seeking exactly to the end
  // is allowed; a target outside the image returns -1 and leaves pos alone. With 1000 bytes,
  // offset -10 from SEEK_END gives 990, and offset 1 gives -1.
  int64_t Seek(int64_t offset, int whence) {
    int64_t base = whence == SEEK_CUR ? pos : whence == SEEK_END ? Size() : 0;
    int64_t to = base + offset;
    if (to < 0 || to > Size()) return -1;
    pos = to;
    return pos;
  }
};

// Folds any channel layout into stereo: mono to both sides, more than two keep the first two.
void ToStereo(const float* in, int channels, int count, float* out) {
  for (int i = 0; i < count; ++i) {
    if (channels == 1) {
      out[2 * i] = out[2 * i + 1] = in[i];
    } else {
      // The index is computed in size_t so that a long many-channel buffer does not overflow int.
      // With 6 channels, frame 2 takes in[12] and in[13].
      out[2 * i] = in[static_cast<size_t>(i) * channels];
      out[2 * i + 1] = in[static_cast<size_t>(i) * channels + 1];
    }
  }
}

// ---- Ogg Vorbis ----

size_t VorbisRead(void* ptr, size_t size, size_t n, void* src) {
  // The callback follows fread and returns whole items, not bytes; a zero size would otherwise
  // divide by zero below.
  if (size == 0) return 0;
  return static_cast<MemoryReader*>(src)->Read(ptr, size * n) / size;
}
int VorbisSeek(void* src, ogg_int64_t offset, int whence) {
  return static_cast<MemoryReader*>(src)->Seek(offset, whence) < 0 ? -1 : 0;
}
long VorbisTell(void* src) { return static_cast<long>(static_cast<MemoryReader*>(src)->pos); }

class VorbisDecoder : public Decoder {
 public:
  explicit VorbisDecoder(const FileImage& image) { reader_.image = image; }
  ~VorbisDecoder() override {
    // ov_clear is only for a file that ov_open_callbacks accepted; open_ is set right after that,
    // so a later failure in Open is still cleaned up.
    if (open_) ov_clear(&file_);
  }
  bool Open() {
    // The close callback is null because reader_ is a member and there is nothing for the library
    // to close.
    ov_callbacks cb{VorbisRead, VorbisSeek, nullptr, VorbisTell};
    // The library keeps the address of reader_, so the decoder must stay where it is in memory;
    // OpenDecoder moves only the unique_ptr.
    if (ov_open_callbacks(&reader_, &file_, nullptr, 0, cb) != 0) return false;
    open_ = true;
    vorbis_info* info = ov_info(&file_, -1);
    if (info == nullptr || info->channels < 1 || info->rate <= 0) return false;
    rate = static_cast<int>(info->rate);
    ogg_int64_t total = ov_pcm_total(&file_, -1);
    // Error codes below zero are folded into -1, the mark for an unknown length.
    frames = total < 0 ? -1 : total;
    return true;
  }
  int Read(float* stereo, int count) override {
    int done = 0;
    int errors = 0;
    while (done < count) {
      float** pcm = nullptr;
      int section = 0;
      long got = ov_read_float(&file_, &pcm, count - done, &section);
      // Up to seven gaps are skipped per call; the eighth falls through to the next test and ends
      // the read with what is done so far.
      if (got == OV_HOLE && ++errors < 8) continue;  // a gap in the data: go on after it
      if (got <= 0) break;
      // A chained file may change its channel count between sections, so it is looked up for the
      // section these samples came from.
      vorbis_info* info = ov_info(&file_, section);
      int channels = info != nullptr ? info->channels : 1;
      for (long i = 0; i < got; ++i) {
        // The library returns one array per channel, so the samples are interleaved here; mono
        // uses array 0 for both sides.
        stereo[2 * (done + i)] = pcm[0][i];
        stereo[2 * (done + i) + 1] = pcm[channels > 1 ? 1 : 0][i];
      }
      done += static_cast<int>(got);
    }
    return done;
  }
  bool Seek(int64_t frame) override { return ov_pcm_seek(&file_, frame) == 0; }

 private:
  MemoryReader reader_;
  OggVorbis_File file_{};
  bool open_ = false;
};

// ---- Opus (always 48 kHz) ----

class OpusDecoder : public Decoder {
 public:
  // The image is kept as a member because op_open_memory does not copy the data and goes on
  // reading from it.
  explicit OpusDecoder(const FileImage& image) : image_(image) {}
  ~OpusDecoder() override {
    if (file_ != nullptr) op_free(file_);
  }
  bool Open() {
    int error = 0;
    file_ = op_open_memory(image_->data(), image_->size(), &error);
    if (file_ == nullptr) return false;
    rate = 48000;
    ogg_int64_t total = op_pcm_total(file_, -1);
    frames = total < 0 ? -1 : total;
    return true;
  }
  int Read(float* stereo, int count) override {
    int done = 0;
    int errors = 0;
    while (done < count) {
      // The size argument counts floats, the result counts frames. With count 480 and done 120,
      // writing starts at float 240 with room for 720.
      int got = op_read_float_stereo(file_, stereo + 2 * done, 2 * (count - done));
      if (got == OP_HOLE && ++errors < 8) continue;
      if (got <= 0) break;
      done += got;
    }
    return done;
  }
  bool Seek(int64_t frame) override { return op_pcm_seek(file_, frame) == 0; }

 private:
  FileImage image_;
  OggOpusFile* file_ = nullptr;
};

// ---- libsndfile: WAV, FLAC, AIFF ----

sf_count_t SfLength(void* src) { return static_cast<MemoryReader*>(src)->Size(); }
sf_count_t SfSeek(sf_count_t offset, int whence, void* src) { return static_cast<MemoryReader*>(src)->Seek(offset, whence); }
sf_count_t SfRead(void* ptr, sf_count_t count, void* src) {
  return static_cast<sf_count_t>(static_cast<MemoryReader*>(src)->Read(ptr, static_cast<size_t>(count)));
}
// Fills the write slot of the callback table; the file is opened with SFM_READ.
sf_count_t SfWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t SfTell(void* src) { return static_cast<MemoryReader*>(src)->pos; }

class SndfileDecoder : public Decoder {
 public:
  explicit SndfileDecoder(const FileImage& image) { reader_.image = image; }
  ~SndfileDecoder() override {
    if (file_ != nullptr) sf_close(file_);
  }
  bool Open() {
    SF_VIRTUAL_IO io{SfLength, SfSeek, SfRead, SfWrite, SfTell};
    file_ = sf_open_virtual(&io, SFM_READ, &info_, &reader_);
    // The cap of 64 channels bounds the buffer that Read sizes as count times channels. If a check
    // after the open fails, the destructor closes file_.
    if (file_ == nullptr || info_.channels < 1 || info_.channels > 64 || info_.samplerate <= 0) return false;
    rate = info_.samplerate;
    frames = info_.frames;
    return true;
  }
  int Read(float* stereo, int count) override {
    // Stereo goes straight into the caller's buffer; other layouts pass through buffer_ and
    // ToStereo. Errors come out as 0 frames.
    if (info_.channels == 2) {
      return static_cast<int>(std::max<sf_count_t>(0, sf_readf_float(file_, stereo, count)));
    }
    buffer_.resize(static_cast<size_t>(count) * info_.channels);
    sf_count_t got = sf_readf_float(file_, buffer_.data(), count);
    if (got <= 0) return 0;
    ToStereo(buffer_.data(), info_.channels, static_cast<int>(got), stereo);
    return static_cast<int>(got);
  }
  bool Seek(int64_t frame) override { return sf_seek(file_, frame, SEEK_SET) >= 0; }

 private:
  MemoryReader reader_;
  SF_INFO info_{};
  SNDFILE* file_ = nullptr;
  std::vector<float> buffer_;
};

// ---- MP3 ----

mpg123_ssize_t MpgRead(void* src, void* out, size_t bytes) {
  return static_cast<mpg123_ssize_t>(static_cast<MemoryReader*>(src)->Read(out, bytes));
}
off_t MpgSeek(void* src, off_t offset, int whence) {
  return static_cast<off_t>(static_cast<MemoryReader*>(src)->Seek(offset, whence));
}

class Mp3Decoder : public Decoder {
 public:
  explicit Mp3Decoder(const FileImage& image) { reader_.image = image; }
  ~Mp3Decoder() override {
    if (handle_ != nullptr) {
      mpg123_close(handle_);
      mpg123_delete(handle_);
    }
  }
  bool Open() {
    static std::once_flag once;
    // Library setup runs once per process, even if several threads open their first MP3 together.
    std::call_once(once, [] { mpg123_init(); });
    int error = 0;
    handle_ = mpg123_new(nullptr, &error);
    if (handle_ == nullptr) return false;
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // All output formats are cleared, then only 32-bit float is allowed at each supported rate.
    // Read depends on this when it turns bytes into frames by sizeof(float).
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_replace_reader_handle(handle_, MpgRead, MpgSeek, nullptr) != MPG123_OK) return false;
    if (mpg123_open_handle(handle_, &reader_) != MPG123_OK) return false;
    long r = 0;
    int encoding = 0;
    if (mpg123_getformat(handle_, &r, &channels_, &encoding) != MPG123_OK || r <= 0 || channels_ < 1) return false;
    rate = static_cast<int>(r);
    // Scans the whole file first so that mpg123_length gives a counted length rather than an
    // estimate.
    mpg123_scan(handle_);
    off_t total = mpg123_length(handle_);
    frames = total < 0 ? -1 : static_cast<int64_t>(total);
    return true;
  }
  int Read(float* stereo, int count) override {
    int done = 0;
    while (done < count) {
      buffer_.resize(static_cast<size_t>(count - done) * channels_);
      size_t bytes = 0;
      int result = mpg123_read(handle_, buffer_.data(), buffer_.size() * sizeof(float), &bytes);
      // For example, 4608 bytes of stereo are 4608 / 4 / 2 = 576 frames.
      int got = static_cast<int>(bytes / sizeof(float) / channels_);
      // Samples are stored before the result is looked at, because the call that reports the end
      // or an error can still deliver some.
      if (got > 0) {
        ToStereo(buffer_.data(), channels_, got, stereo + 2 * done);
        done += got;
      }
      // A format change can arrive with no samples, so it must be handled before the got == 0
      // test. The new channel count sizes the buffer and splits the frames on the next pass.
      if (result == MPG123_NEW_FORMAT) {
        long r = 0;
        int encoding = 0;
        int channels = 0;
        if (mpg123_getformat(handle_, &r, &channels, &encoding) != MPG123_OK || channels < 1) break;
        channels_ = channels;
        continue;
      }
      if (result != MPG123_OK || got == 0) break;
    }
    return done;
  }
  bool Seek(int64_t frame) override { return mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) >= 0; }

 private:
  MemoryReader reader_;
  mpg123_handle* handle_ = nullptr;
  int channels_ = 2;
  std::vector<float> buffer_;
};

// Plain byte search. The pattern length comes from strlen, so a pattern cannot contain a zero
// byte.
bool Contains(const uint8_t* data, size_t size, const char* what) {
  size_t n = std::strlen(what);
  if (size < n) return false;
  for (size_t i = 0; i + n <= size; ++i) {
    if (std::memcmp(data + i, what, n) == 0) return true;
  }
  return false;
}

}  // namespace

// Ogg is only a container, so its codec is found by searching the first 512 bytes for a codec
// marker. FLAC inside Ogg goes to libsndfile, like plain FLAC. The size check makes the tag
// comparisons, of at most 4 bytes, stay inside the data.
Format DetectFormat(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 4) return Format::kNone;
  auto starts = [&](const char* tag) { return std::memcmp(data, tag, std::strlen(tag)) == 0; };
  if (starts("OggS")) {
    size_t head = std::min<size_t>(size, 512);
    if (Contains(data, head, "OpusHead")) return Format::kOpus;
    if (Contains(data, head, "\x01vorbis")) return Format::kVorbis;
    if (Contains(data, head, "FLAC")) return Format::kSndfile;
    return Format::kNone;
  }
  if (starts("RIFF") || starts("RF64") || starts("FORM") || starts("fLaC")) return Format::kSndfile;
  if (starts("MThd")) return Format::kMidi;
  // Without an ID3 tag, an MP3 is known by a frame header's 11 leading one bits: 0xFF 0xFB passes
  // because 0xFB & 0xE0 is 0xE0.
  if (starts("ID3") || (data[0] == 0xFF && (data[1] & 0xE0) == 0xE0)) return Format::kMp3;
  return Format::kNone;
}

// Rates outside this range are damaged headers, not sounds.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;

// Takes ownership of a non-null decoder, so a refused one is destroyed here. Both limits are
// themselves accepted: 1000 passes, 999 does not.
std::unique_ptr<Decoder> Checked(std::unique_ptr<Decoder> d) {
  if (d->rate < kMinRate || d->rate > kMaxRate) return nullptr;
  return d;
}

// Returns null for a null image, an unknown format, MIDI (which has no case here) or a failed
// Open; a decoder that failed to open is freed when its case ends.
std::unique_ptr<Decoder> OpenDecoder(const FileImage& image) {
  if (!image) return nullptr;
  switch (DetectFormat(image->data(), image->size())) {
    case Format::kVorbis: {
      auto d = std::make_unique<VorbisDecoder>(image);
      if (d->Open()) return Checked(std::move(d));
      break;
    }
    case Format::kOpus: {
      auto d = std::make_unique<OpusDecoder>(image);
      if (d->Open()) return Checked(std::move(d));
      break;
    }
    case Format::kSndfile: {
      auto d = std::make_unique<SndfileDecoder>(image);
      if (d->Open()) return Checked(std::move(d));
      break;
    }
    case Format::kMp3: {
      auto d = std::make_unique<Mp3Decoder>(image);
      if (d->Open()) return Checked(std::move(d));
      break;
    }
    default: break;
  }
  return nullptr;
}

}  // namespace kit::sound
