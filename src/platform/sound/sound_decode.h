#pragma once

// Decoders of sound file images in memory, internal to the kit's sound layer. Each reads from a
// shared file image, so several decoders (duplicates of one streamed sound) can read one image.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kit::sound {

using FileImage = std::shared_ptr<const std::vector<uint8_t>>;

class Decoder {
 public:
  virtual ~Decoder() = default;
  // The file's own rate in Hz and its length in frames (-1 when the file does not tell).
  int rate = 0;
  int64_t frames = -1;
  // Reads up to `count` frames as interleaved stereo floats; 0 at the end of the data (or on an
  // error in the data, which ends the sound).
  virtual int Read(float* stereo, int count) = 0;
  // Moves to a frame; false when the decoder cannot (the position is then unknown).
  virtual bool Seek(int64_t frame) = 0;
};

enum class Format { kNone, kVorbis, kOpus, kSndfile, kMp3, kMidi };

// The format by the first bytes of the image.
Format DetectFormat(const uint8_t* data, size_t size);

// A decoder for the image, or null when the image is no sound we can decode.
std::unique_ptr<Decoder> OpenDecoder(const FileImage& image);

// The mixer's lock (taken by the audio callback) and its inner mix of the sounds, which expects the
// lock held and leaves the sum unclamped.
std::mutex& MixerLock();
void MixLocked(float* out, int frames);
// Adds the MIDI synthesizer's output into the mix (kit_midi.cpp). Called without the mixer lock: a
// render of the synthesizer must never keep the main thread's sound calls waiting.
void MidiMixInto(float* out, int frames);

}  // namespace kit::sound
