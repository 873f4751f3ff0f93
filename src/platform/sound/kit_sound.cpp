/*
 * Keeps sounds under integer handles and mixes them into interleaved stereo floats at the mix
 * rate. A sound is either decoded whole and shared through a cache, decoded bit by bit while it is
 * mixed, or fed with samples by its owner. The control calls look up the handle and change the
 * sound's fields under one lock. The render, run by the audio device or called directly offline,
 * takes the same lock, adds up the active sounds, then adds the MIDI music and clamps the sum.
 * Position changes of streamed sounds are only noted by the calls and carried out by the next mix.
 */
#include "platform/sound/kit_sound.h"

#include <SDL.h>
#include <sndfile.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/kit_numbers.h"
#include "platform/files/kit_file.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "platform/sound/sound_decode.h"

namespace kit::sound {

namespace {

// Insert hands out handles upward from here and returns -1 past the last one. The same range is
// registered with the kit's handle deleter, so the two must stay in step.
constexpr int kFirstHandle = 0x7B000001;
constexpr int kLastHandle = 0x7BFFFFFF;
constexpr int kMinFrequency = 100;
constexpr int kMaxFrequency = 384000;
constexpr int kLoadQuality = 5;    // resampling once at load: the best of the cheap qualities
constexpr int kStreamQuality = 3;  // resampling while mixing: cheap enough for two streams a frame
constexpr int kChunkFrames = 1024;
// Counted in frames at the feed's own rate, so a feed at half the mix rate can queue eight
// seconds, not four.
constexpr int kMaxFeedFrames = 4 * kSoundMixRate;
constexpr size_t kCacheBytes = 64u * 1024 * 1024;

// A sound decoded whole and resampled to the mix rate; shared by duplicates and the load cache.
struct Decoded {
  std::vector<float> samples;  // interleaved stereo at the mix rate
  int64_t frames = 0;          // mix-rate frames
  int rate = 0;                // the file's own rate
  int64_t sourceFrames = 0;    // frames at the file's own rate
};

// One running playback of a decoded sound. `started` is a value of the play counter: the smallest
// marks the voice to take over when none is free, the largest the voice whose position is
// reported.
struct Voice {
  bool active = false;
  double pos = 0;  // mix-rate frames into the decoded data
  uint64_t started = 0;
};

// A value that ramps linearly to its target over kSoundRampFrames.
struct Ramp {
  double value = 1.0;
  double target = 1.0;
  double delta = 0.0;
  int left = 0;

  // A ramp starts from the present value, not from the old target, so a new target set in mid-ramp
  // causes no jump.
  void Set(double to, bool immediate) {
    target = to;
    if (immediate) {
      value = to;
      left = 0;
      return;
    }
    left = kSoundRampFrames;
    delta = (to - value) / kSoundRampFrames;
  }
  // Gives the value for one output frame, so it must be called once per frame. The last step takes
  // the target itself, because the added deltas may miss it by rounding.
  double Next() {
    if (left > 0) {
      value += delta;
      if (--left == 0) value = target;
    }
    return value;
  }
};

// Three kinds share this type. A decoded sound has `data` and `voices`, a streamed one `image` and
// `decoder`, a fed one `queue`. Code that handles a Sound must test `streamed` and `feed` before
// it uses the fields of one kind.
struct Sound {
  bool streamed = false;
  bool feed = false;  // a stream voice fed by KitSoundStreamPush
  std::shared_ptr<const Decoded> data;
  // Kept after the decoder is open so that a duplicate can open a decoder of its own on the same
  // bytes.
  FileImage image;
  std::unique_ptr<Decoder> decoder;
  int rate = 0;
  // Negative when the length is not known, as with a fed sound; the range checks and the length
  // query test for that.
  int64_t sourceFrames = 0;
  int maxVoices = 1;
  std::vector<Voice> voices;
  bool loop = false;
  int volume = 255;
  Ramp gain;
  // The source frames to play per second, or -1 for the sound's own rate. Decoded sounds turn it
  // into `step`, the others use it as the resampler's input rate.
  int frequency = -1;
  Ramp step;  // decoded sounds: data frames per output frame
  int64_t loopBack = 0;
  int64_t loopEnd = 0;
  double resumePos = 0;  // decoded: data frames; streamed: source frames

  // Streamed and fed sounds.
  bool playing = false;
  // Set when the source gives nothing more. `playing` stays set until the frames left in `ready`
  // have been mixed, so the tail is still heard.
  bool ended = false;
  bool paused = false;
  SpeexResamplerState* resampler = nullptr;
  // The input rate the resampler was last set to; AppendResampled compares it to notice a changed
  // frequency.
  int resamplerRate = 0;
  std::vector<float> ready;  // resampled stereo frames waiting to be mixed
  size_t readyRead = 0;      // floats of `ready` already mixed
  int64_t sourcePos = 0;     // the next source frame the decoder gives
  int64_t pendingSeek = -1;  // a seek the mixer does before it decodes again
  int feedChannels = 2;
  std::vector<float> queue;  // fed interleaved frames (feedChannels each)
  size_t queueRead = 0;
  // Fed sounds ramp this one and leave `gain` alone, so the volume mode has no effect on them.
  Ramp feedGain;

  ~Sound() {
    if (resampler != nullptr) speex_resampler_destroy(resampler);
  }
  int64_t ReadyFrames() const { return static_cast<int64_t>((ready.size() - readyRead) / 2); }
};

struct CacheEntry {
  std::vector<uint8_t> image;
  std::shared_ptr<const Decoded> data;
};

struct State {
  std::mutex lock;  // taken by the mixer; guards `sounds` and every Sound
  std::map<int, std::unique_ptr<Sound>> sounds;
  int nextHandle = kFirstHandle;
  uint64_t playCounter = 0;
  int createMode = 0;
  int volumeMode = 0;
  bool offline = false;
  SDL_AudioDeviceID device = 0;
  bool audioStarted = false;
  bool deleterRegistered = false;
  std::vector<float> mixBuffer;
  std::vector<float> decodeBuffer;
  // Filled by MixLocked for one decoded sound at a time and read by MixDecoded straight after.
  std::vector<double> stepBuffer;
  std::vector<double> gainBuffer;
  // Decoded sounds by file image, newest first; bounded by kCacheBytes of decoded samples.
  std::list<CacheEntry> cache;
  size_t cacheBytes = 0;
};

State& S() {
  static State* state = new State();  // lives past static destruction: the audio thread may still run
  return *state;
}

// The volume is squared into a gain: 255 gives 1.0 and 128 about 0.25. In mode 1 it is first
// multiplied by 2.5, so 102 already reaches full gain and higher values are clamped.
double GainOf(int volume) {
  double v = volume;
  if (S().volumeMode == 1) v *= 2.5;
  v = std::clamp(v, 0.0, 255.0);
  double g = v / 255.0;
  return g * g;
}

// The loop span in source frames: [back, end). A loop-back position at or past the end loops to 0;
// a loop end at or before the loop-back position (or past the data) loops at the data's end.
void LoopSpan(const Sound& s, int64_t* back, int64_t* end) {
  // The loop end is judged against the loop-back position asked for, so a loop-back past the data
  // with a loop end before it loops the whole data.
  int64_t total = s.sourceFrames;
  int64_t e = s.loopEnd;
  // With an unknown length `total` is negative and an unusable loop end becomes negative too.
  // FillStream takes that as no limit and loops when the decoder runs dry.
  if (e <= s.loopBack || (total >= 0 && e > total)) e = total;
  int64_t b = s.loopBack;
  if (b < 0 || (total >= 0 && b >= total)) b = 0;
  *back = b;
  *end = e;
}

// Turns a source frame into an index of the resampled data. At half the mix rate, source frame 100
// becomes data frame 200. Sounds without decoded data keep source frames.
int64_t ToData(const Sound& s, int64_t sourceFrame) {
  if (s.data == nullptr || s.rate <= 0) return sourceFrame;
  if (s.rate == kSoundMixRate) return sourceFrame;
  return static_cast<int64_t>(std::llround(static_cast<double>(sourceFrame) * kSoundMixRate / s.rate));
}

// The caller must hold the mixer lock and may use the pointer only while holding it, since a
// delete on another thread frees the sound.
Sound* Find(int handle) {
  auto it = S().sounds.find(handle);
  return it == S().sounds.end() ? nullptr : it->second.get();
}

// ---- Decoding whole ----

std::vector<float> Resample(const std::vector<float>& in, int inRate, int outRate, int quality) {
  if (inRate == outRate || in.empty()) return in;
  int error = 0;
  SpeexResamplerState* st = speex_resampler_init(2, static_cast<spx_uint32_t>(inRate),
                                                 static_cast<spx_uint32_t>(outRate), quality, &error);
  if (st == nullptr) return {};
  // Drops the filter's leading delay, so that the first output frame belongs to the first input
  // frame and the sound does not start late.
  speex_resampler_skip_zeros(st);
  const int64_t inFrames = static_cast<int64_t>(in.size() / 2);
  // The length the result should have, rounded up: 1000 frames from 22050 to 44100 give 2000.
  const int64_t want = static_cast<int64_t>(std::ceil(static_cast<double>(inFrames) * outRate / inRate));
  std::vector<float> padded(in);
  // The filter holds back the last real samples until more input follows. The silence pushes them
  // out, and the cut to `want` below removes what it adds.
  padded.resize(padded.size() + 2 * static_cast<size_t>(speex_resampler_get_input_latency(st) + 16), 0.0f);
  std::vector<float> out(static_cast<size_t>(want + 64) * 2);
  spx_uint32_t inLeft = static_cast<spx_uint32_t>(padded.size() / 2);
  spx_uint32_t outCap = static_cast<spx_uint32_t>(out.size() / 2);
  const float* ip = padded.data();
  float* op = out.data();
  int64_t produced = 0;
  while (inLeft > 0 && outCap > 0) {
    // Speex takes the room offered in these two and writes back what it used and produced, so both
    // are set afresh each round.
    spx_uint32_t inLen = inLeft;
    spx_uint32_t outLen = outCap;
    speex_resampler_process_interleaved_float(st, ip, &inLen, op, &outLen);
    // No progress on either side would otherwise repeat for ever.
    if (inLen == 0 && outLen == 0) break;
    ip += 2 * inLen;
    inLeft -= inLen;
    op += 2 * outLen;
    outCap -= outLen;
    produced += outLen;
  }
  speex_resampler_destroy(st);
  out.resize(static_cast<size_t>(std::min(produced, want)) * 2);
  return out;
}

// Returns null for an image that cannot be opened or that is longer than the limit; DxSoundLoad
// then tries to stream it instead.
std::shared_ptr<const Decoded> DecodeWhole(const FileImage& image) {
  std::unique_ptr<Decoder> dec = OpenDecoder(image);
  if (!dec) return nullptr;
  const int64_t cap = static_cast<int64_t>(kSoundMaxDecodedSeconds) * dec->rate;
  // The announced length refuses a long file before any decoding. The check in the loop below
  // catches one whose announced length is unknown or too small.
  if (dec->frames > cap) return nullptr;
  std::vector<float> pcm;
  if (dec->frames > 0) pcm.reserve(static_cast<size_t>(dec->frames) * 2);
  std::vector<float> chunk(2 * kChunkFrames);
  while (true) {
    int got = dec->Read(chunk.data(), kChunkFrames);
    if (got <= 0) break;
    pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + 2 * got);
    if (static_cast<int64_t>(pcm.size() / 2) > cap) return nullptr;
  }
  auto out = std::make_shared<Decoded>();
  out->rate = dec->rate;
  // Counted from what was really decoded, so positions and loops agree with the samples even if
  // the announced length differs.
  out->sourceFrames = static_cast<int64_t>(pcm.size() / 2);
  out->samples = Resample(pcm, dec->rate, kSoundMixRate, kLoadQuality);
  out->frames = static_cast<int64_t>(out->samples.size() / 2);
  return out;
}

// Compares whole images, size first, so two different files cannot be mistaken for each other. A
// hit moves to the front, which keeps the least recently used entry at the back for CacheStore to
// drop. The caller holds the mixer lock.
std::shared_ptr<const Decoded> CacheLookup(const uint8_t* data, size_t size) {
  State& s = S();
  for (auto it = s.cache.begin(); it != s.cache.end(); ++it) {
    if (it->image.size() == size && std::memcmp(it->image.data(), data, size) == 0) {
      s.cache.splice(s.cache.begin(), s.cache, it);
      return s.cache.front().data;
    }
  }
  return nullptr;
}

void CacheStore(const uint8_t* data, size_t size, const std::shared_ptr<const Decoded>& decoded) {
  State& s = S();
  size_t bytes = decoded->samples.size() * sizeof(float);
  // An entry may take at most 16 MiB, which is 2097152 stereo frames. One long sound therefore
  // cannot push out the whole cache, and the loop below cannot drop the entry just added.
  if (bytes > kCacheBytes / 4) return;
  s.cache.push_front(CacheEntry{std::vector<uint8_t>(data, data + size), decoded});
  s.cacheBytes += bytes;
  while (s.cacheBytes > kCacheBytes && !s.cache.empty()) {
    // Dropping an entry releases only the cache's share; sounds that use the same data keep it
    // alive.
    s.cacheBytes -= s.cache.back().data->samples.size() * sizeof(float);
    s.cache.pop_back();
  }
}

// The counter only goes up, so the handle of a deleted sound is not given to a later one and a
// stale handle finds nothing.
int Insert(std::unique_ptr<Sound> sound) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.nextHandle > kLastHandle) return -1;
  int handle = s.nextHandle++;
  s.sounds[handle] = std::move(sound);
  return handle;
}

// Opens the decoder without touching the shared state, so it can run outside the mixer lock, which
// the decoder's setup would otherwise hold up.
std::unique_ptr<Sound> MakeStreamed(const FileImage& image) {
  auto sound = std::make_unique<Sound>();
  sound->decoder = OpenDecoder(image);
  if (!sound->decoder) return nullptr;
  sound->streamed = true;
  sound->image = image;
  sound->rate = sound->decoder->rate;
  sound->sourceFrames = sound->decoder->frames;
  sound->maxVoices = 1;
  return sound;
}

// Duplicates share the samples but have voices of their own. The number of voices is fixed here at
// 1 to 32, so playing allocates none.
std::unique_ptr<Sound> MakeDecoded(const std::shared_ptr<const Decoded>& data, int voices) {
  auto sound = std::make_unique<Sound>();
  sound->data = data;
  sound->rate = data->rate;
  sound->sourceFrames = data->sourceFrames;
  sound->maxVoices = std::clamp(voices, 1, 32);
  sound->voices.resize(static_cast<size_t>(sound->maxVoices));
  return sound;
}

// ---- Mixing ----

void MixDecoded(Sound& s, float* out, int frames, const double* gains) {
  const Decoded& d = *s.data;
  int64_t back = 0;
  int64_t end = 0;
  LoopSpan(s, &back, &end);
  const double dataEnd = static_cast<double>(d.frames);
  // ToData rounds, and the resampled data may be a little shorter than its result, so the end is
  // limited to the frames that exist.
  const double loopEnd = s.loop ? static_cast<double>(std::min<int64_t>(ToData(s, end), d.frames)) : dataEnd;
  const double loopBack = static_cast<double>(ToData(s, back));
  // A span below one data frame cannot loop: the remainder below would divide by nearly nothing or
  // zero. Such a voice stops at the end instead.
  const bool canLoop = s.loop && loopEnd - loopBack >= 1.0;
  const float* px = d.samples.data();
  const double* steps = S().stepBuffer.data();
  for (Voice& v : s.voices) {
    if (!v.active) continue;
    double pos = v.pos;
    for (int i = 0; i < frames; ++i) {
      if (pos >= loopEnd) {
        if (!canLoop) {
          v.active = false;
          break;
        }
        // The overshoot is carried into the next round so the loop keeps its exact length. With a
        // loop of 100 to 110, position 125 becomes 100 + 15 mod 10 = 105, so a step longer than
        // the loop also lands inside it.
        pos = loopBack + std::fmod(pos - loopEnd, loopEnd - loopBack);
      }
      int64_t ip = static_cast<int64_t>(pos);
      double frac = pos - static_cast<double>(ip);
      float l = px[2 * ip];
      float r = px[2 * ip + 1];
      // Linear interpolation: position 10.25 takes three quarters of frame 10 and one quarter of
      // frame 11.
      if (frac > 0.0) {
        int64_t next = ip + 1;
        // Past the last frame the neighbour is the loop's first frame, which joins the seam.
        // Without a loop the frame is its own neighbour, so nothing is read beyond the data.
        if (next >= static_cast<int64_t>(loopEnd)) next = canLoop ? static_cast<int64_t>(loopBack) : ip;
        l += static_cast<float>((px[2 * next] - l) * frac);
        r += static_cast<float>((px[2 * next + 1] - r) * frac);
      }
      out[2 * i] += static_cast<float>(l * gains[i]);
      out[2 * i + 1] += static_cast<float>(r * gains[i]);
      pos += steps[i];
    }
    v.pos = pos;
  }
}

// Needed whenever a stream jumps: frames waiting in `ready` and the filter's memory both belong to
// the old place and would be heard after the jump.
void ResetResampler(Sound& s) {
  if (s.resampler != nullptr) speex_resampler_reset_mem(s.resampler);
  s.ready.clear();
  s.readyRead = 0;
}

// Appends source frames to `ready`, resampled to the mix rate at the sound's playback rate.
void AppendResampled(Sound& s, const float* in, int count) {
  // Playing at another frequency is done by naming a false input rate. Twice the sound's own rate
  // gives half as many output frames, so it runs twice as fast and an octave higher.
  int inRate = s.frequency > 0 ? s.frequency : s.rate;
  // Frames are copied straight through only while no resampler exists. Once there is one it stays
  // in use even at equal rates, because it still holds samples that must come out in order.
  if (inRate == kSoundMixRate && s.resampler == nullptr) {
    s.ready.insert(s.ready.end(), in, in + 2 * count);
    return;
  }
  if (s.resampler == nullptr) {
    int error = 0;
    s.resampler = speex_resampler_init(2, static_cast<spx_uint32_t>(inRate), kSoundMixRate, kStreamQuality, &error);
    if (s.resampler == nullptr) return;
    speex_resampler_skip_zeros(s.resampler);
    s.resamplerRate = inRate;
  } else if (s.resamplerRate != inRate) {
    speex_resampler_set_rate(s.resampler, static_cast<spx_uint32_t>(inRate), kSoundMixRate);
    s.resamplerRate = inRate;
  }
  size_t base = s.ready.size();
  // Room for the expected output plus a margin for what the filter still holds. 1024 frames at
  // half the mix rate get 2048 + 64 = 2112; the unused part is cut off after the call.
  size_t cap = static_cast<size_t>(static_cast<double>(count) * kSoundMixRate / inRate) + 64;
  s.ready.resize(base + 2 * cap);
  spx_uint32_t inLen = static_cast<spx_uint32_t>(count);
  spx_uint32_t outLen = static_cast<spx_uint32_t>(cap);
  speex_resampler_process_interleaved_float(s.resampler, in, &inLen, s.ready.data() + base, &outLen);
  s.ready.resize(base + 2 * outLen);
}

// Decodes until `frames` mix-rate frames are ready or the data ends.
void FillStream(Sound& s, int frames) {
  std::vector<float>& buf = S().decodeBuffer;
  buf.resize(2 * kChunkFrames);
  // Mixed samples are removed only once they make up more than half of the vector, so the
  // remaining ones are not moved in every block.
  if (s.readyRead > 0 && s.readyRead * 2 > s.ready.size()) {
    s.ready.erase(s.ready.begin(), s.ready.begin() + static_cast<std::ptrdiff_t>(s.readyRead));
    s.readyRead = 0;
  }
  int emptyReads = 0;
  int loopBacks = 0;
  while (s.ReadyFrames() < frames && !s.ended) {
    if (s.feed) {
      size_t have = (s.queue.size() - s.queueRead) / static_cast<size_t>(s.feedChannels);
      if (have == 0) return;  // starved: the owner pushes more later
      int n = static_cast<int>(std::min<size_t>(have, kChunkFrames));
      const float* q = s.queue.data() + s.queueRead;
      for (int i = 0; i < n; ++i) {
        // A mono feed goes to both sides: with one channel the right sample is read from the same
        // place as the left.
        buf[2 * i] = q[static_cast<size_t>(i) * s.feedChannels];
        buf[2 * i + 1] = q[static_cast<size_t>(i) * s.feedChannels + (s.feedChannels > 1 ? 1 : 0)];
      }
      s.queueRead += static_cast<size_t>(n) * s.feedChannels;
      if (s.queueRead == s.queue.size()) {
        s.queue.clear();
        s.queueRead = 0;
      }
      AppendResampled(s, buf.data(), n);
      continue;
    }
    // The seek is left to this point so that several position changes between two mixes cost one
    // seek, the last. A failed seek ends the stream.
    if (s.pendingSeek >= 0) {
      if (!s.decoder->Seek(s.pendingSeek)) {
        s.ended = true;
        return;
      }
      s.sourcePos = s.pendingSeek;
      s.pendingSeek = -1;
    }
    int64_t back = 0;
    int64_t end = 0;
    LoopSpan(s, &back, &end);
    int64_t limit = kChunkFrames;
    // A read must not cross the loop end. With the end at 5000 and the position at 4600 only 400
    // frames are read; the next round has a limit of 0, reads nothing and goes back. A position
    // already past the end goes back at once.
    if (s.loop && end >= 0) limit = std::min<int64_t>(limit, end - s.sourcePos);
    int got = limit > 0 ? s.decoder->Read(buf.data(), static_cast<int>(limit)) : 0;
    if (got > 0) {
      emptyReads = 0;
      s.sourcePos += got;
      AppendResampled(s, buf.data(), got);
      continue;
    }
    // The loop end or the data's end. A loop that gives no samples must not spin.
    // A loop too short to fill one mix block in a few hundred rounds ends as well.
    if (!s.loop || ++emptyReads > 1 || (end >= 0 && end - back <= 0) || ++loopBacks > 256) {
      s.ended = true;
      return;
    }
    // Carried out by the next round of this loop. The resampler is not reset, so its filter runs
    // on across the seam and the frames before it are still played.
    s.pendingSeek = back;
  }
}

void MixStreamed(Sound& s, float* out, int frames, const double* gains) {
  if (!s.playing || s.paused) return;
  FillStream(s, frames);
  // A starved or ending stream may have fewer frames than asked for; it adds nothing to the rest
  // of the block.
  int64_t n = std::min<int64_t>(frames, s.ReadyFrames());
  const float* px = s.ready.data() + s.readyRead;
  for (int64_t i = 0; i < n; ++i) {
    out[2 * i] += static_cast<float>(px[2 * i] * gains[i]);
    out[2 * i + 1] += static_cast<float>(px[2 * i + 1] * gains[i]);
  }
  s.readyRead += static_cast<size_t>(2 * n);
  // A fed sound goes on playing when it is empty, because its owner may push more.
  if (s.ended && s.ReadyFrames() == 0 && !s.feed) s.playing = false;
}

}  // namespace

// Starts from silence and adds each active sound. It takes no lock itself, so the caller must hold
// the mixer lock.
void MixLocked(float* out, int frames) {
  State& st = S();
  std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
  std::vector<double>& gains = st.gainBuffer;
  gains.resize(static_cast<size_t>(frames));
  st.stepBuffer.resize(static_cast<size_t>(frames));
  for (auto& [handle, ptr] : st.sounds) {
    Sound& s = *ptr;
    bool active = s.streamed || s.feed ? (s.playing && !s.paused)
                                       : std::any_of(s.voices.begin(), s.voices.end(), [](const Voice& v) { return v.active; });
    // Ramps of a skipped sound stand still. This is why the volume and frequency setters apply at
    // once when nothing plays; otherwise the change would be heard as a slide at the next start.
    if (!active) continue;
    Ramp& g = s.feed ? s.feedGain : s.gain;
    for (int i = 0; i < frames; ++i) gains[static_cast<size_t>(i)] = g.Next();
    if (s.streamed || s.feed) {
      MixStreamed(s, out, frames, gains.data());
    } else {
      for (int i = 0; i < frames; ++i) st.stepBuffer[static_cast<size_t>(i)] = s.step.Next();
      MixDecoded(s, out, frames, gains.data());
    }
  }
}

namespace {

// The whole mix: the sounds under the mixer lock, then the synthesizer under its own.
void Mix(float* out, int frames) {
  {
    // The scope ends before the MIDI part, so a synthesizer that takes long does not keep control
    // calls waiting for this lock.
    std::lock_guard<std::mutex> guard(S().lock);
    MixLocked(out, frames);
  }
  MidiMixInto(out, frames);
  // Clamped only after everything is added, so loud sounds can still cancel each other out before
  // the limit applies.
  for (size_t i = 0; i < 2 * static_cast<size_t>(frames); ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace

std::mutex& MixerLock() { return S().lock; }

}  // namespace kit::sound

using namespace kit::sound;

namespace {

// One frame is two floats, 8 bytes, so 8192 bytes are 1024 frames. This relies on the format
// KitSoundInit asks for.
void AudioCallback(void*, Uint8* stream, int bytes) {
  int frames = bytes / static_cast<int>(2 * sizeof(float));
  Mix(reinterpret_cast<float*>(stream), frames);
}

int DeleteHandle(int handle) { return DxSoundDelete(handle); }

// Called from several entry points because a sound may be loaded without KitSoundInit; the flag
// makes repeated calls harmless.
void RegisterDeleter() {
  State& s = S();
  if (s.deleterRegistered) return;
  s.deleterRegistered = true;
  KitRegisterHandleDeleter(kFirstHandle, kLastHandle, DeleteHandle);
}

// A sound of 44100 played at 22050 steps 0.5 data frames per output frame. The data is already at
// the mix rate, so 1.0 is normal speed whatever the file's rate.
double StepOf(const Sound& s) {
  if (s.frequency <= 0 || s.rate <= 0) return 1.0;
  return static_cast<double>(s.frequency) / s.rate;
}

// The position of a sound in source frames.
double SourcePosition(const Sound& s) {
  if (s.streamed || s.feed) {
    // A seek not yet carried out counts as done, so a caller reads back the position it has just
    // set.
    if (s.pendingSeek >= 0) return static_cast<double>(s.pendingSeek);
    int inRate = s.frequency > 0 ? s.frequency : s.rate;
    // Frames decoded but not yet mixed are taken off. With 200 waiting at an input rate of half
    // the mix rate, the position is 100 source frames behind the decoder. After a loop back the
    // result can fall below 0, hence the limit.
    double buffered = static_cast<double>(s.ReadyFrames()) * inRate / kSoundMixRate;
    return std::max(0.0, static_cast<double>(s.sourcePos) - buffered);
  }
  const Voice* newest = nullptr;
  for (const Voice& v : s.voices) {
    if (v.active && (newest == nullptr || v.started > newest->started)) newest = &v;
  }
  // With no active voice this is where the last stop or position change left the sound.
  double dataPos = newest != nullptr ? newest->pos : s.resumePos;
  if (s.rate == kSoundMixRate) return dataPos;
  return dataPos * s.rate / kSoundMixRate;
}

}  // namespace

int KitSoundInit() {
  State& s = S();
  RegisterDeleter();
  // In offline mode no device is opened, and a second call with an open device changes nothing.
  if (s.offline || s.device != 0) return 0;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    // No driver of the system works: the dummy driver still lets playback time pass.
    if (SDL_AudioInit("dummy") != 0) return -1;
  }
  s.audioStarted = true;
  SDL_AudioSpec want{};
  want.freq = kSoundMixRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = AudioCallback;
  SDL_AudioSpec have{};
  // The 0 allows no changes to the format asked for; SDL converts for the device, so the callback
  // can count on stereo floats at the mix rate.
  s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  // A driver may start and still have no device to open. The dummy driver is then tried once,
  // unless it is the one that has just failed.
  if (s.device == 0 && std::strcmp(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "", "dummy") != 0) {
    std::fprintf(stderr, "kit: no sound device (%s); sounds play silently\n", SDL_GetError());
    SDL_AudioQuit();
    if (SDL_AudioInit("dummy") == 0) s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  }
  if (s.device == 0) return -1;
  // SDL opens devices paused; the callback runs only from here on.
  SDL_PauseAudioDevice(s.device, 0);
  return 0;
}

void KitSoundEnd() {
  State& s = S();
  if (s.device != 0) {
    // Closed before the sounds are deleted: SDL lets a running callback finish first, so no mix is
    // under way afterwards.
    SDL_CloseAudioDevice(s.device);
    s.device = 0;
  }
  if (s.audioStarted) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s.audioStarted = false;
  }
  DxSoundDeleteAll();
}

void KitSoundSetOffline(bool on) {
  RegisterDeleter();
  // Set it before KitSoundInit, which then opens no device; a device already open stays open.
  S().offline = on;
}
bool KitSoundIsOffline() { return S().offline; }

void KitSoundRender(float* out, int frames) {
  if (out == nullptr || frames <= 0) return;
  Mix(out, frames);
}

int DxSoundSetCreateMode(int mode) {
  // Modes 1 and 2 are both kept as 2, which makes DxSoundLoad stream; other values mean decoding
  // whole.
  S().createMode = (mode == 1 || mode == 2) ? 2 : 0;
  return 0;
}
int DxSoundGetCreateMode() { return S().createMode; }
int DxSoundSetCreateOption(int) { return 0; }

int DxSoundLoad(const void* data, int size, int voices, int) {
  RegisterDeleter();
  if (data == nullptr || size <= 0 || size > kSoundMaxFileBytes) return -1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  Format format = DetectFormat(bytes, static_cast<size_t>(size));
  // MIDI data is refused here, since no decoder in this path plays it.
  if (format == Format::kNone || format == Format::kMidi) return -1;
  State& s = S();
  if (s.createMode == 0) {
    std::shared_ptr<const Decoded> decoded;
    {
      // The lock covers only the cache. Decoding runs without it, because a long file would
      // otherwise stop the mixer until it is done.
      std::lock_guard<std::mutex> guard(s.lock);
      decoded = CacheLookup(bytes, static_cast<size_t>(size));
    }
    if (!decoded) {
      auto image = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + size);
      decoded = DecodeWhole(image);
      if (decoded) {
        std::lock_guard<std::mutex> guard(s.lock);
        CacheStore(bytes, static_cast<size_t>(size), decoded);
      }
    }
    if (decoded) return Insert(MakeDecoded(decoded, voices));
    // Too long to keep decoded (or undecodable whole): stream it.
  }
  // The bytes are copied because the decoder goes on reading them after the caller's buffer may be
  // gone.
  auto image = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + size);
  auto sound = MakeStreamed(image);
  if (!sound) return -1;
  return Insert(std::move(sound));
}

// Streams whatever the create mode says. The file is read into memory here, so mixing reads from
// that image and not from the disk.
int DxSoundLoadStream(const char* path) {
  if (path == nullptr) return -1;
  std::vector<unsigned char> bytes;
  if (!KitFileReadAll(path, &bytes) || bytes.empty() || bytes.size() > static_cast<size_t>(kSoundMaxFileBytes)) return -1;
  auto image = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  auto sound = MakeStreamed(image);
  if (!sound) return -1;
  RegisterDeleter();
  return Insert(std::move(sound));
}

int DxSoundDuplicate(int handle, int voices) {
  State& s = S();
  std::shared_ptr<const Decoded> data;
  FileImage image;
  int volume = 255;
  int frequency = -1;
  {
    // Only the shared pointers and settings are copied under the lock. They keep the data alive if
    // the source sound is deleted while the new decoder is being opened.
    std::lock_guard<std::mutex> guard(s.lock);
    Sound* src = Find(handle);
    if (src == nullptr || src->feed) return -1;
    data = src->data;
    image = src->image;
    volume = src->volume;
    frequency = src->frequency;
  }
  std::unique_ptr<Sound> sound = data ? MakeDecoded(data, voices) : MakeStreamed(image);
  if (!sound) return -1;
  sound->volume = volume;
  // Set at once, as the new sound must start at the copied volume and not ramp to it. Loop points
  // and position are not copied.
  sound->gain.Set(GainOf(volume), true);
  sound->frequency = frequency;
  sound->step.Set(StepOf(*sound), true);
  return Insert(std::move(sound));
}

int DxSoundDelete(int handle) {
  State& s = S();
  // Declared outside the locked scope so that the sound, with its decoder and buffers, is freed
  // after the lock is released and the mixer does not wait for it.
  std::unique_ptr<Sound> dying;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.sounds.find(handle);
    if (it == s.sounds.end()) return -1;
    dying = std::move(it->second);
    s.sounds.erase(it);
  }
  return 0;
}

int DxSoundDeleteAll() {
  State& s = S();
  std::map<int, std::unique_ptr<Sound>> dying;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    dying.swap(s.sounds);
  }
  return 0;
}

int KitSoundCount() {
  std::lock_guard<std::mutex> guard(S().lock);
  return static_cast<int>(S().sounds.size());
}

int DxSoundPlay(int handle, int playType, int fromStart) {
  State& st = S();
  std::lock_guard<std::mutex> guard(st.lock);
  Sound* s = Find(handle);
  if (s == nullptr || s->feed) return -1;
  // Play type 3 loops, others play once. This also takes effect on a sound that is already
  // playing.
  s->loop = playType == 3;
  if (s->streamed) {
    if (fromStart != 0) {
      s->pendingSeek = 0;
      ResetResampler(*s);
    } else if (!s->playing && s->ended) {
      // A stream that ran to its end goes on from the remembered place, 0 if none was set. One
      // stopped midway needs no seek: its decoder and waiting frames still stand where it stopped.
      s->pendingSeek = static_cast<int64_t>(s->resumePos);
      ResetResampler(*s);
    }
    s->ended = false;
    s->playing = true;
    return 0;
  }
  bool any = std::any_of(s->voices.begin(), s->voices.end(), [](const Voice& v) { return v.active; });
  // Going on with a sound that is still playing starts no second voice.
  if (fromStart == 0 && any) return 0;
  Voice* v = nullptr;
  for (Voice& c : s->voices) {
    if (!c.active) {
      v = &c;
      break;
    }
  }
  if (v == nullptr) {
    // With every voice busy the one started first is taken over. If two voices were started as 5
    // and 6, the next play takes 5 and becomes 7.
    v = &*std::min_element(s->voices.begin(), s->voices.end(),
                           [](const Voice& a, const Voice& b) { return a.started < b.started; });
  }
  v->active = true;
  v->started = ++st.playCounter;
  v->pos = fromStart != 0 ? 0.0 : s->resumePos;
  if (v->pos >= static_cast<double>(s->data->frames)) v->pos = 0.0;
  return 0;
}

int DxSoundStop(int handle, int) {
  std::lock_guard<std::mutex> guard(S().lock);
  Sound* s = Find(handle);
  if (s == nullptr) return -1;
  if (s->streamed || s->feed) {
    // Taken before `playing` is cleared and while the waiting frames are still there, so it is the
    // place heard last, not the place decoded last.
    if (s->streamed) s->resumePos = SourcePosition(*s);
    s->playing = false;
    return 0;
  }
  const Voice* newest = nullptr;
  for (const Voice& v : s->voices) {
    if (v.active && (newest == nullptr || v.started > newest->started)) newest = &v;
  }
  // With several voices only the newest one's place is remembered. A stop with no active voice
  // keeps the earlier place.
  if (newest != nullptr) s->resumePos = newest->pos;
  for (Voice& v : s->voices) v.active = false;
  return 0;
}

int DxSoundIsPlaying(int handle) {
  std::lock_guard<std::mutex> guard(S().lock);
  Sound* s = Find(handle);
  if (s == nullptr) return -1;
  if (s->streamed || s->feed) return s->playing ? 1 : 0;
  return std::any_of(s->voices.begin(), s->voices.end(), [](const Voice& v) { return v.active; }) ? 1 : 0;
}

int DxSoundSetVolume(int volume, int handle) {
  std::lock_guard<std::mutex> guard(S().lock);
  Sound* s = Find(handle);
  if (s == nullptr || s->feed) return -1;
  // Stored as given, without the clamp, so that a change of the volume mode can work out the gain
  // again from it.
  s->volume = volume;
  bool playing = s->streamed ? s->playing
                             : std::any_of(s->voices.begin(), s->voices.end(), [](const Voice& v) { return v.active; });
  s->gain.Set(GainOf(volume), !playing);
  return 0;
}

int DxSoundGetVolume(int handle) {
  std::lock_guard<std::mutex> guard(S().lock);
  Sound* s = Find(handle);
  return s == nullptr ? -1 : s->volume;
}

void DxSoundSetVolumeMode(int mode) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().volumeMode = mode == 1 ? 1 : 0;
  for (auto& [h, s] : S().sounds) {
    if (!s->feed) s->gain.Set(GainOf(s->volume), true);
  }
}

int DxSoundSetFrequency(int hz, int handle) {
  std::lock_guard<std::mutex> guard(S().lock);
  Sound* s = Find(handle);
  if (s == nullptr || s->feed) return -1;
  // 0 or less goes back to the sound's own rate; other values are limited so that the resampler
  // gets a usable rate.
  s->frequency = hz <= 0 ? -1 : std::clamp(hz, kMinFrequency, kMaxFrequency);
  bool playing = std::any_of(s->voices.begin(), s->voices.end(), [](const Voice& v) { return v.active; });
  s->step.Set(StepOf(*s), !playing);
  return 0;
}

int DxSoundGetFrequency(int handle) {
  std::lock_guard<std::mutex> guard(S().lock);
  Sound* s = Find(handle);
  return s == nullptr ? -1 : s->rate;
}

int DxSoundSetPositionMillis(int millis, int handle) {
  std::lock_guard<std::mutex> guard(S().lock);
  Sound* s = Find(handle);
  if (s == nullptr || s->feed || s->rate <= 0) return -1;
  // Multiplied in 64 bits before dividing: 1500 ms at 44100 is 66150 frames, but large values
  // would overflow an int. A place at or past a known end becomes the start.
  int64_t frame = static_cast<int64_t>(std::max(0, millis)) * s->rate / 1000;
  if (s->sourceFrames >= 0 && frame >= s->sourceFrames) frame = 0;
  if (s->streamed) {
    s->pendingSeek = frame;
    s->resumePos = static_cast<double>(frame);
    s->ended = false;
    ResetResampler(*s);
    return 0;
  }
  double dataPos = static_cast<double>(ToData(*s, frame));
  s->resumePos = dataPos;
  for (Voice& v : s->voices) {
    // All running voices jump to the same place; the stored position serves the next play that
    // goes on from it.
    if (v.active) v.pos = dataPos;
  }
  return 0;
}

int DxSoundGetPositionMillis(int handle) {
  std::lock_guard<std::mutex> guard(S().lock);
  Sound* s = Find(handle);
  if (s == nullptr || s->rate <= 0) return -1;
  // A long sound at a low rate (the file's) is past the int range in milliseconds: the position then
  // saturates, as the length does.
  return KitSaturateInt(SourcePosition(*s) * 1000.0 / s->rate);
}

int DxSoundGetLengthMillis(int handle) {
  std::lock_guard<std::mutex> guard(S().lock);
  Sound* s = Find(handle);
  if (s == nullptr || s->rate <= 0 || s->sourceFrames < 0) return -1;
  // Whole seconds first: a decoder may announce any frame count up to the largest int64, which times
  // 1000 would overflow.
  const int64_t seconds = s->sourceFrames / s->rate;
  if (seconds > INT32_MAX / 1000) return INT32_MAX;
  // 66150 frames at 44100 are 1 second and 22050 frames over, so 1000 + 500 = 1500 ms. The limit
  // is still needed, because 2147483 seconds and 999 ms are just above the largest int.
  return static_cast<int>(std::min<int64_t>(seconds * 1000 + s->sourceFrames % s->rate * 1000 / s->rate, INT32_MAX));
}

int DxSoundSetLoopPointMillis(int millis, int handle) {
  std::lock_guard<std::mutex> guard(S().lock);
  Sound* s = Find(handle);
  if (s == nullptr || s->feed) return -1;
  // Not checked against the length or the loop end here; LoopSpan judges both at each mix, so the
  // setters may be called in either order.
  s->loopBack = static_cast<int64_t>(std::max(0, millis)) * s->rate / 1000;
  return 0;
}

int DxSoundSetLoopPointSamples(int frames, int handle) {
  std::lock_guard<std::mutex> guard(S().lock);
  Sound* s = Find(handle);
  if (s == nullptr || s->feed) return -1;
  s->loopBack = std::max(0, frames);
  return 0;
}

int DxSoundSetLoopStartSamples(int frames, int handle) {
  std::lock_guard<std::mutex> guard(S().lock);
  Sound* s = Find(handle);
  if (s == nullptr || s->feed) return -1;
  // The value is where playback jumps back to `loopBack`. 0 cannot lie past the loop-back
  // position, so it selects the end of the data.
  s->loopEnd = std::max(0, frames);
  return 0;
}

// ---- Stream voices ----

int KitSoundStreamOpen(int rate, int channels) {
  if (rate < kMinFrequency || rate > kMaxFrequency || channels < 1 || channels > 2) return -1;
  RegisterDeleter();
  auto sound = std::make_unique<Sound>();
  sound->feed = true;
  sound->rate = rate;
  sound->sourceFrames = -1;
  sound->feedChannels = channels;
  // A feed plays from the moment it is opened and is silent until samples arrive.
  sound->playing = true;
  sound->feedGain.Set(1.0, true);
  return Insert(std::move(sound));
}

int KitSoundStreamPush(int handle, const float* samples, int frames) {
  // Tested before the handle, so an empty push returns 0 even for an unknown handle.
  if (samples == nullptr || frames <= 0) return 0;
  std::lock_guard<std::mutex> guard(S().lock);
  Sound* s = Find(handle);
  if (s == nullptr || !s->feed) return -1;
  if (s->queueRead > 0) {
    s->queue.erase(s->queue.begin(), s->queue.begin() + static_cast<std::ptrdiff_t>(s->queueRead));
    s->queueRead = 0;
  }
  s->queue.insert(s->queue.end(), samples, samples + static_cast<size_t>(frames) * s->feedChannels);
  size_t cap = static_cast<size_t>(kMaxFeedFrames) * s->feedChannels;
  // Beyond the cap the oldest frames are dropped. An owner that pushes faster than the sound plays
  // causes a skip instead of growing memory, and the call still returns the full count.
  if (s->queue.size() > cap) s->queue.erase(s->queue.begin(), s->queue.end() - static_cast<std::ptrdiff_t>(cap));
  return frames;
}

int KitSoundStreamQueued(int handle) {
  std::lock_guard<std::mutex> guard(S().lock);
  Sound* s = Find(handle);
  if (s == nullptr || !s->feed) return -1;
  // Frames already resampled and waiting in `ready` are not counted, so 0 can be returned while a
  // little sound is still to come.
  return static_cast<int>((s->queue.size() - s->queueRead) / static_cast<size_t>(s->feedChannels));
}

int KitSoundStreamClear(int handle) {
  std::lock_guard<std::mutex> guard(S().lock);
  Sound* s = Find(handle);
  if (s == nullptr || !s->feed) return -1;
  s->queue.clear();
  s->queueRead = 0;
  // Without this, samples already taken from the queue would still be heard after the clear.
  ResetResampler(*s);
  return 0;
}

int KitSoundStreamPause(int handle, int paused) {
  std::lock_guard<std::mutex> guard(S().lock);
  Sound* s = Find(handle);
  if (s == nullptr || !s->feed) return -1;
  // The queue is kept and pushes are still accepted while paused.
  s->paused = paused != 0;
  return 0;
}

int KitSoundStreamSetVolume(int handle, int volume) {
  std::lock_guard<std::mutex> guard(S().lock);
  Sound* s = Find(handle);
  if (s == nullptr || !s->feed) return -1;
  int v = std::clamp(volume, 0, 10000);
  // The volume is in hundredths of a decibel below full: 10000 gives 1.0 and 8000 is 20 dB down, a
  // gain of 0.1. 0 is handled apart, as the formula would leave a faint sound.
  double gain = v == 0 ? 0.0 : std::pow(10.0, -(10000 - v) / 100.0 / 20.0);
  s->feedGain.Set(gain, false);
  return 0;
}

int KitSoundStreamSetSpeed(int handle, double speed) {
  // NaN must be refused here, since it would pass through the clamp below and has no valid int
  // value.
  if (!std::isfinite(speed) || speed <= 0.0) return -1;
  std::lock_guard<std::mutex> guard(S().lock);
  Sound* s = Find(handle);
  if (s == nullptr || !s->feed) return -1;
  // Speed changes the pitch as well: a rate of 44100 at 1.5 is played as 66150. A result equal to
  // the own rate is stored as -1.
  const double hz = std::clamp(std::round(s->rate * speed), double{kMinFrequency}, double{kMaxFrequency});
  s->frequency = static_cast<int>(hz) == s->rate ? -1 : static_cast<int>(hz);
  return 0;
}

// ---- Encoding and decoding for tests and tools ----

namespace {

// A growing file in memory. The functions below give libsndfile access to it through the user
// pointer `u`.
struct VectorWriter {
  std::vector<uint8_t> bytes;
  sf_count_t pos = 0;
};
sf_count_t WLength(void* u) { return static_cast<sf_count_t>(static_cast<VectorWriter*>(u)->bytes.size()); }
sf_count_t WSeek(sf_count_t offset, int whence, void* u) {
  auto* w = static_cast<VectorWriter*>(u);
  sf_count_t base = whence == SEEK_CUR ? w->pos : whence == SEEK_END ? static_cast<sf_count_t>(w->bytes.size()) : 0;
  // A place before the start is refused. One past the end is allowed; the next write fills the gap
  // with zeros.
  if (base + offset < 0) return -1;
  w->pos = base + offset;
  return w->pos;
}
sf_count_t WRead(void* ptr, sf_count_t count, void* u) {
  auto* w = static_cast<VectorWriter*>(u);
  sf_count_t left = static_cast<sf_count_t>(w->bytes.size()) - w->pos;
  // After a seek past the end `left` is negative, and the read then gives 0 bytes.
  sf_count_t n = std::max<sf_count_t>(0, std::min(count, left));
  if (n > 0) std::memcpy(ptr, w->bytes.data() + w->pos, static_cast<size_t>(n));
  w->pos += n;
  return n;
}
sf_count_t WWrite(const void* ptr, sf_count_t count, void* u) {
  auto* w = static_cast<VectorWriter*>(u);
  // Writes overwrite at the current position and grow the vector only when they pass its end, so a
  // header can be rewritten after the samples without cutting them off.
  size_t end = static_cast<size_t>(w->pos + count);
  if (w->bytes.size() < end) w->bytes.resize(end);
  std::memcpy(w->bytes.data() + w->pos, ptr, static_cast<size_t>(count));
  w->pos += count;
  return count;
}
sf_count_t WTell(void* u) { return static_cast<VectorWriter*>(u)->pos; }

}  // namespace

std::vector<uint8_t> KitSoundEncode(const std::string& format, const std::vector<float>& samples, int rate, int channels,
                                    const std::string& comment) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  if (format == "wav") {
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  } else if (format == "wav24") {
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  } else if (format == "flac") {
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  } else if (format == "aiff") {
    info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
  } else if (format == "ogg") {
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  } else if (format == "opus") {
    info.format = SF_FORMAT_OGG | SF_FORMAT_OPUS;
  } else if (format == "mp3") {
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  } else {
    return {};
  }
  // The channel count is tested first, because 0 would make the remainder a division by zero.
  // Samples that do not fill whole frames give an empty result.
  if (channels < 1 || samples.size() % static_cast<size_t>(channels) != 0) return {};
  VectorWriter writer;
  SF_VIRTUAL_IO io{WLength, WSeek, WRead, WWrite, WTell};
  SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &writer);
  if (f == nullptr) return {};
  // Set before the samples, so that formats which store text in their header can include it.
  if (!comment.empty()) sf_set_string(f, SF_STR_COMMENT, comment.c_str());
  // In blocks: one huge write overruns the Vorbis encoder's analysis buffer.
  const sf_count_t total = static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
  for (sf_count_t at = 0; at < total; at += 4096) {
    sf_writef_float(f, samples.data() + at * channels, std::min<sf_count_t>(4096, total - at));
  }
  // Closing writes out what the encoder still holds and completes the header, so the bytes are
  // taken only afterwards.
  sf_close(f);
  return writer.bytes;
}

// Decodes to stereo at the file's own rate, without resampling or the length limit of a load. If
// the image cannot be opened, both outputs are left untouched.
bool KitSoundDecode(const void* data, int size, std::vector<float>* stereo, int* rate) {
  if (data == nullptr || size <= 0 || stereo == nullptr) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  auto image = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + size);
  std::unique_ptr<Decoder> dec = OpenDecoder(image);
  if (!dec) return false;
  stereo->clear();
  std::vector<float> chunk(2 * kChunkFrames);
  while (true) {
    int got = dec->Read(chunk.data(), kChunkFrames);
    if (got <= 0) break;
    stereo->insert(stereo->end(), chunk.begin(), chunk.begin() + 2 * got);
  }
  if (rate != nullptr) *rate = dec->rate;
  return true;
}
