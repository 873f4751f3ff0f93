/*
 * Makes test signals, encodes them as sound files, builds small MIDI files byte by byte, and
 * measures what the mixer renders. Samples are interleaved floats, and the two measuring functions
 * take stereo and read its left channel. Both MIDI builders finish a track's bytes before writing
 * the chunk length in front of them. The last part prepares the sound types of the global system
 * database, which must be set up before single rows are filled.
 */
#include "support/sound_fixtures.h"

#include <algorithm>
#include <cmath>

#include "platform/sound/kit_sound.h"

namespace pyrel_test {

std::vector<float> SineTone(double hz, int rate, int frames, int channels) {
  std::vector<float> out(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    float v = static_cast<float>(0.4 * std::sin(2.0 * M_PI * hz * i / rate));
    for (int c = 0; c < channels; ++c) out[static_cast<size_t>(i) * channels + c] = v;
  }
  return out;
}

std::vector<float> IndexRamp(int frames) {
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    // Runs from -0.25 at frame 0 up to 8191/32768 at frame 16383 in steps of 1/32768, then starts
    // over. A float holds each of these values exactly.
    float v = static_cast<float>((i % 16384) - 8192) / 32768.0f;
    out[2 * static_cast<size_t>(i)] = v;
    out[2 * static_cast<size_t>(i) + 1] = -v;
  }
  return out;
}

std::vector<uint8_t> EncodeSound(const std::string& format, const std::vector<float>& samples, int rate, int channels,
                                 const std::string& comment) {
  return KitSoundEncode(format, samples, rate, channels, comment);
}

namespace {
// Writes a MIDI variable-length number: seven bits a byte, highest group first, the top bit set on
// all but the last byte. 480 becomes 0x83 0x60. Four bytes hold 28 bits, so v must stay below
// 2^28.
void VarLen(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t bytes[4];
  int n = 0;
  do {
    bytes[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0 && n < 4);
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(bytes[i] | (i > 0 ? 0x80 : 0)));
}
}  // namespace

std::vector<uint8_t> SimpleSmf(int notes, int key, int microsPerQuarter) {
  std::vector<uint8_t> track;
  VarLen(track, 0);
  // The tempo event carries three bytes, high byte first: 500000 is written as 07 A1 20.
  track.insert(track.end(), {0xFF, 0x51, 0x03, static_cast<uint8_t>(microsPerQuarter >> 16),
                             static_cast<uint8_t>(microsPerQuarter >> 8), static_cast<uint8_t>(microsPerQuarter)});
  for (int n = 0; n < notes; ++n) {
    VarLen(track, 0);
    track.insert(track.end(), {0x90, static_cast<uint8_t>(key), 100});
    if (n == 0) {
      VarLen(track, 0);
      track.insert(track.end(), {0x99, 36, 100});
    }
    // The release comes one quarter after the start and the next note follows at delta 0, so the
    // notes run back to back.
    VarLen(track, 480);
    track.insert(track.end(), {0x80, static_cast<uint8_t>(key), 0});
  }
  VarLen(track, 0);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});
  // The header's data is 6 bytes: format 0, one track, and 0x01E0, which is 480 ticks per quarter.
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  uint32_t len = static_cast<uint32_t>(track.size());
  out.insert(out.end(), {static_cast<uint8_t>(len >> 24), static_cast<uint8_t>(len >> 16), static_cast<uint8_t>(len >> 8),
                         static_cast<uint8_t>(len)});
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

std::vector<uint8_t> TracksSmf(const std::vector<std::vector<SmfEvent>>& tracks) {
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, static_cast<uint8_t>(tracks.size() >> 8),
                              static_cast<uint8_t>(tracks.size()), 0x01, 0xE0};
  // Taken by copy, so the sort leaves the caller's lists as they were.
  for (std::vector<SmfEvent> events : tracks) {
    std::stable_sort(events.begin(), events.end(), [](const SmfEvent& a, const SmfEvent& b) { return a.tick < b.tick; });
    std::vector<uint8_t> track;
    uint32_t at = 0;
    for (const SmfEvent& e : events) {
      // Events store the distance from the one before: ticks 0, 480 and 960 give 0, 480 and 480.
      // The sort above keeps this unsigned difference from wrapping.
      VarLen(track, e.tick - at);
      at = e.tick;
      track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    VarLen(track, 0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    const uint32_t len = static_cast<uint32_t>(track.size());
    out.insert(out.end(), {'M', 'T', 'r', 'k', static_cast<uint8_t>(len >> 24), static_cast<uint8_t>(len >> 16),
                           static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len)});
    out.insert(out.end(), track.begin(), track.end());
  }
  return out;
}

std::vector<float> RenderFrames(int frames) {
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  KitSoundRender(out.data(), frames);
  return out;
}

// Counts steps from below zero to zero or above. The result moves in steps of rate / frames: 22050
// frames at 44100 tell frequencies only to 2 Hz, so a finer check needs a longer buffer.
double ToneFrequency(const std::vector<float>& stereo, int rate) {
  int crossings = 0;
  size_t frames = stereo.size() / 2;
  for (size_t i = 1; i < frames; ++i) {
    if (stereo[2 * (i - 1)] < 0.0f && stereo[2 * i] >= 0.0f) ++crossings;
  }
  return frames == 0 ? 0.0 : crossings * static_cast<double>(rate) / static_cast<double>(frames);
}

// A sine of amplitude 0.4 over whole periods gives about 0.283, and silence or an empty buffer
// gives 0.
double Rms(const std::vector<float>& stereo) {
  double sum = 0;
  size_t frames = stereo.size() / 2;
  for (size_t i = 0; i < frames; ++i) sum += static_cast<double>(stereo[2 * i]) * stereo[2 * i];
  return frames == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(frames));
}

}  // namespace pyrel_test

#include "data/game_database.h"

namespace pyrel_test {

void SetUpSoundTypes(int usable) {
  // Types 1 to 3 are indexed below, so four must exist; a larger database keeps its size.
  if (systemDatabase.GetTypeCount() < 4) systemDatabase.ResizeTypeCount(4);
  for (int type = 1; type <= 3; ++type) {
    DbTypeContent& t = systemDatabase.types[static_cast<size_t>(type)];
    t.itemCodes = {2000, 1000, 1001, 1002};
    // One string and three numbers match the four items, which SetSoundRow fills as item 0 and
    // items 1 to 3.
    DbDataRow row;
    row.numbers = {0, 0, 0};
    row.strings = {""};
    t.rows.assign(static_cast<size_t>(usable + 10), row);
  }
}

// Kinds count from 0 and types from 1, so kind 2 writes to type 3.
void SetSoundRow(int kind, int row, const std::string& file, int volume, int frequency, int third) {
  systemDatabase.SetString(kind + 1, row, 0, file);
  systemDatabase.SetNumber(kind + 1, row, 1, volume);
  systemDatabase.SetNumber(kind + 1, row, 2, frequency);
  systemDatabase.SetNumber(kind + 1, row, 3, third);
}

}  // namespace pyrel_test
