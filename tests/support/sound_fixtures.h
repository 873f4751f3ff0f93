#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sounds and MIDI songs made in code for the sound tests.
namespace pyrel_test {

// A sine tone, interleaved with `channels` channels, amplitude 0.4.
std::vector<float> SineTone(double hz, int rate, int frames, int channels = 2);
// Frames whose left sample tells the frame's index (a ramp that never repeats within 16,384 frames)
// and whose right sample is its negative; stereo.
std::vector<float> IndexRamp(int frames);
// A file image of the samples ("wav", "ogg", "opus", "mp3", "flac", "aiff"), comment in the tag.
std::vector<uint8_t> EncodeSound(const std::string& format, const std::vector<float>& samples, int rate,
                                 int channels = 2, const std::string& comment = std::string());
// A type-0 Standard MIDI File: at 480 ticks per quarter and `microsPerQuarter`, `notes` quarter notes
// of `key` on channel 1 (and one drum note on channel 10 with the first), then the track's end.
std::vector<uint8_t> SimpleSmf(int notes, int key = 60, int microsPerQuarter = 500000);
// One event of a song made in code: its tick and its bytes, status first (a meta event as 0xFF, type,
// length, data).
struct SmfEvent {
  uint32_t tick;
  std::vector<uint8_t> bytes;
};
// A type-1 Standard MIDI File at 480 ticks per quarter and 120 bpm, a track for each list of events
// (sorted by tick, the order of one tick kept); each track ends at its last event.
std::vector<uint8_t> TracksSmf(const std::vector<std::vector<SmfEvent>>& tracks);
// Renders `frames` stereo frames offline.
std::vector<float> RenderFrames(int frames);
// Rising zero crossings of the left channel per second: the frequency of a tone.
double ToneFrequency(const std::vector<float>& stereo, int rate);
// Root mean square of the left channel.
double Rms(const std::vector<float>& stereo);

}  // namespace pyrel_test

namespace pyrel_test {

// Gives system-database types 1 to 3 (BGM, BGS, SE) the sound items (file, volume, frequency, third)
// and `usable` + 10 rows each; the database must have at least 4 types.
void SetUpSoundTypes(int usable);
void SetSoundRow(int kind, int row, const std::string& file, int volume = 0, int frequency = 0, int third = 0);

}  // namespace pyrel_test
