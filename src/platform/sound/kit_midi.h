#pragma once

#include <cstdint>
#include <vector>

// MIDI music: Standard MIDI Files played by a FluidSynth synthesizer with the General MIDI
// soundfont, rendered inside the kit's mixer (kit_sound.h). Its sequencer follows the rendered
// samples, so an offline render (KitSoundRender) plays MIDI as the device does. Songs are read into
// event lists when they are added; the render allocates nothing for them and reads no file.
//
// One song plays at a time; songs are kept in a list by id. The calls are for the main thread and never
// wait on a render: what changes the playing song is carried out by the next render, and the status
// reads what the last render left. A song that comes back to its start without time passing is
// stopped by the render (the status then reads stopped). Times are milliseconds of the song by its
// tempo map (not scaled by the tempo factor). Songs loop from their start. Results: 0 success,
// kMidiNoSynth when the soundfont is not loaded (or failed), kMidiBadData for data that is no valid
// SMF, kMidiNoSong for an id not in the list, kMidiNoDevice for a device other than -1 or -1100.

constexpr int kMidiNoSynth = 15;
constexpr int kMidiBadData = 2;
constexpr int kMidiNoSong = 3;
constexpr int kMidiNoDevice = 4;

// Finds the General MIDI soundfont: 0 when it exists, 1 when there is none. Nothing is read yet: the
// first song played has a loader thread read the soundfont's preset headers, and each song played
// has it read the samples of the presets the song selects before the song starts (the render waits
// for them on the device; an offline render waits for them itself). Later songs that use presets
// already read start at once.
int KitMidiLoadSoundFont();
// Loading mode, set before the first song: the synthesizer's dynamic sample loading (true, the
// default: memory only for the presets in use) or the whole soundfont at once (false).
void KitMidiSetDynamicLoading(bool on);
// Starts the soundfont's load if no song has, and waits until it has ended; true when it is ready.
bool KitMidiWaitReady();
bool KitMidiIsReady();
// What the synthesizer holds, as tests see it: the presets pinned for the song played last (bank << 8
// | program, sorted; drum kits are bank 128), and the preset a channel (0..15) holds now, -1 for none
// (it waits for a render or a preset's load under way).
std::vector<int> KitMidiPinnedPresets();
int KitMidiChannelPreset(int channel);
// Test hook: takes (true) or lets go of (false) the synthesizer as the loader takes it while it reads
// a preset's samples; both calls from one thread. Meanwhile a render on the device (not offline)
// returns at once without MIDI and the song does not advance; an offline render waits.
void KitMidiHoldSynthLock(bool hold);
// Test hook: holds (true) or lets go of (false) the reading of the presets of the songs played, so
// that a song waits for them as long as a test needs. Only with renders on the device: an offline
// render would wait for them.
void KitMidiHoldPresetLoads(bool hold);

// Devices -1 and -1100 are the one synthesizer. 0 or kMidiNoDevice.
int GGS4OpenDevice(int device, int unused = 0);
// Plays the song of `listId` from `startMillis` with every note but channel 10's shifted by
// keyShift semitones (-127..127). option and fadeIn are accepted for the callers' sake. The render
// that takes the play stops the song playing at once (all its sound off); the new one sounds once its
// presets are read, from a reset synthesizer: nothing of a song before it (voices, controllers, the
// effects' tails) is heard.
int GGS4Play(int option, int listId, int startMillis, int fadeInMillis, int keyShift);
void GGS4Stop(int fadeOutMillis = 0);
// Pause keeps the position (a play paused before it has started stands at its start position);
// Restart goes on from it.
void GGS4Pause();
void GGS4Restart();
// Tempo factor (1.0 the song's own tempo; 0 or less counts as 1.0; limited to 0.01..100).
void GGS4SetMasterTempo(float tempo);
// Master volume x in -127..0 (clamped): gain ((x + 127) / 127)^2.
void GGS4SetMasterVolume(int volume);
// Status record (size bytes, up to 20): int 0 state (0 stopped, 1 playing, 2 paused), int 1 the list
// id playing, int 2 the position in ms, int 3 the position in ticks, int 4 the key shift.
void GGS4GetPlayerStatus(void* status, int size);
// Adds a song from a file image under listId, replacing one there; a refused image leaves the id
// empty. 0 or kMidiBadData. The song is kept as the events of a rewritten image that holds only what
// was checked; a song that could not play through is refused (SMPTE time, no length), small faults
// are repaired (a meta event of the wrong length, a tempo of 0), and escapes (F7) are skipped with
// their time kept.
int GGS4AddListFromMemory(const void* data, int size, int option, int listId);
void GGS4DeleteListItem(int listId);
void GGS4ClearList();
// Information record (size bytes, up to 36): int 0 the ticks per quarter note (0 for SMPTE time),
// int 1 the length in ms, int 2 the length in ticks, int 3 the track count, int 4 the format, int 5
// the first tempo in microseconds per quarter note. 0, kMidiNoSong.
int GGS4GetSmfInformation(void* info, int size, int listId);

// Whether a file image is a Standard MIDI File we can play (header and every track well formed, ticks
// per quarter note, a length above 0; see GGS4AddListFromMemory for what is repaired on the way).
bool KitMidiIsValidSmf(const void* data, int size);

// The synthesizer's log: a message is written to the kit's log the first time, later repeats only as
// a count (at 10, 100, 1000... repeats), so that a fault the synthesizer meets in every block cannot
// flood the log. Thread-safe; the synthesizer's messages of every thread come here.
void KitMidiLogMessage(int level, const char* message);
// Test hook: the log as a new process has it (no message seen, no line written), so that a test of
// its counts does not depend on what the tests before it logged.
void KitTestMidiLogReset();
