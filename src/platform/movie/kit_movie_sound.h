#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The sound track of a movie, for the movie kit: decoded with FFmpeg from the movie's bytes and fed to
// a kit stream voice a little ahead of the movie's clock.
//
// Decisions:
// - The track is read by a demuxer and decoder of its own over the same bytes, so the picture and the
//   sound never wait for each other's packets.
// - Sound time counts decoded samples from the start of the track at the track's own rate; file
//   timestamps are not used (as for the picture), so sound time t plays with picture time t.
// - The voice is fed up to kLeadMs past the movie's position (never past its length). A voice that ran
//   dry while the movie went on (the game stalled longer than the lead), or that trails the movie by
//   more than kBehindMs of real time (the device's clock slower than ours), drops what it holds and
//   the track jumps to the movie's position: the sound does not stay behind the picture.
// - At a speed other than 1 the voice plays faster or slower and so higher or lower, like a tape; it
//   stays in step with the picture.
// - The voice is opened on the first play and deleted with the movie. A voice that someone else
//   deleted (every sound released) is opened again on the next play step.
class MovieSound {
 public:
  static constexpr int64_t kLeadMs = 300;
  static constexpr int64_t kBehindMs = 200;
  static constexpr int64_t kStarvedMs = 10;

  // The best audio stream of `bytes` (which must outlive the track and not move); null when the file
  // has none that decodes.
  static std::unique_ptr<MovieSound> Open(const std::vector<uint8_t>* bytes);
  ~MovieSound();
  MovieSound(const MovieSound&) = delete;
  MovieSound& operator=(const MovieSound&) = delete;

  // One step with the movie's clock: while playing, feeds the voice up to position + kLeadMs (capped
  // at the length) and keeps it in step; while not, holds the voice paused with what it has queued.
  void Follow(int64_t positionMs, bool playing, int64_t lengthMs);
  // The movie jumped to `positionMs`: the queued sound is dropped and the track moves there.
  void Seek(int64_t positionMs);
  void SetVolume(int volume);  // 0..10000, the stream voice's scale
  void SetSpeed(double rate);
  // The stream voice, -1 before the first play.
  int Voice() const { return voice_; }

 private:
  struct Decoder;
  MovieSound() = default;
  bool EnsureVoice(int64_t position);
  // Moves the track on to source frame `upTo`, pushing the frames to the voice or dropping them.
  void Run(int64_t upTo, bool push);
  // Puts the track at source frame `frame` (reopening the decoder to go back).
  void MoveTo(int64_t frame);
  int64_t FrameOf(int64_t ms) const;

  const std::vector<uint8_t>* bytes_ = nullptr;
  std::unique_ptr<Decoder> dec_;
  int rate_ = 0;
  int channels_ = 0;
  int voice_ = -1;
  bool voicePaused_ = false;
  int volume_ = 10000;
  double speed_ = 1.0;
  int64_t next_ = 0;           // the next source frame the track gives
  std::vector<float> buffer_;  // decoded interleaved frames not yet given
  size_t bufferRead_ = 0;      // frames of buffer_ already given
  bool trackEnded_ = false;
};
