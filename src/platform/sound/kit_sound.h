#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The sound part of the kit: one mixer (48 kHz stereo float) on the SDL audio callback, sounds
// decoded from file images in memory (Ogg Vorbis, Opus, WAV, FLAC, AIFF, MP3; chosen by content),
// the MIDI synthesizer of kit_midi.h mixed in, and stream voices that other decoders feed (movie
// sound).
//
// Sound handles are ints in 0x7B000001..0x7BFFFFFF, never reused; DxHandleDelete deletes them too.
// A call on a deleted or unknown handle fails quietly (-1). All calls are for the main thread; the
// mixer runs on the audio thread (or inside KitSoundRender when offline). Decoding and file work
// happen outside the lock that the mixer takes, except for the streaming decoders, which decode from
// the file image in memory while mixing.
//
// Volume: v in 0..255 (above clamps, below 0 is silent) gives the gain (v / 255)^2. In volume mode 1
// (games of old data) v is read as v x 2.5 first, so that a level of 100 sounds as 250 does in mode 0.
// Volume and frequency changes of a playing sound ramp over kRampFrames so they do not click.

constexpr int kSoundMixRate = 48000;
constexpr int kSoundRampFrames = 240;  // 5 ms at the mix rate

// ---- Start, end and offline rendering ----

// Opens the audio device (called by KitSystemInit). Without a usable device it opens SDL's dummy
// driver, so that playback time passes and sounds end; in offline mode it opens nothing. 0 or -1.
int KitSoundInit();
// Closes the device and deletes every sound (called by DxSystemEnd). Safe to call twice.
void KitSoundEnd();
// Offline mode (tests, benchmarks): no device; KitSoundRender mixes. Set it before KitSoundInit.
void KitSoundSetOffline(bool on);
bool KitSoundIsOffline();
// Mixes `frames` stereo frames (interleaved L, R) into `out` with the code the device callback runs.
// Works in either mode; with a device open it competes with the device for the same voices.
void KitSoundRender(float* out, int frames);

// ---- Loading ----

// How the next loads keep their data: 0 decoded whole (resampled once to the mix rate), 2 streamed
// from the file image while playing (1 counts as 2). Other values are taken as 0.
int DxSoundSetCreateMode(int mode);
int DxSoundGetCreateMode();
// Accepted for the callers' sake; no effect.
int DxSoundSetCreateOption(int option);
// Loads a sound from a file image (copied). voices: how many overlapping plays a decoded sound
// allows (1..32; a streamed sound has one). Returns the handle, or -1 when the data is no sound we can
// decode (or too large). A decoded sound longer than kSoundMaxDecodedSeconds is streamed instead.
int DxSoundLoad(const void* data, int size, int voices = 3, int unused = -1);
// Loads a file through the kit's file layer (archives included) as a streamed sound. Handle or -1.
int DxSoundLoadStream(const char* path);
// A new handle on the same data (decoded data shared; a stream gets its own decoder). Deleting the
// original is safe. voices as for DxSoundLoad. Handle or -1.
int DxSoundDuplicate(int handle, int voices = 1);
// Deletes a sound (stops it first). 0 or -1.
int DxSoundDelete(int handle);
// Deletes every sound (stream voices too). 0.
int DxSoundDeleteAll();
int KitSoundCount();

constexpr int kSoundMaxFileBytes = 256 * 1024 * 1024;
constexpr int kSoundMaxDecodedSeconds = 120;

// ---- Playing ----

// playType 1 plays once, 3 loops (other values play once). fromStart 1: a decoded sound starts a new
// voice at the beginning (when all its voices are busy the oldest is restarted); a streamed sound
// restarts. fromStart 0: a sound that plays goes on; a stopped one resumes where it stopped or where
// DxSoundSetPositionMillis put it. 0 or -1.
int DxSoundPlay(int handle, int playType = 1, int fromStart = 1);
// Stops every voice of the sound, keeping the position for a later resume. 0 or -1.
int DxSoundStop(int handle, int unused = 0);
// 1 while any voice of the sound plays, 0 when not, -1 for an unknown handle.
int DxSoundIsPlaying(int handle);

// Volume 0..255 of every voice (see above). 0 or -1.
int DxSoundSetVolume(int volume, int handle);
int DxSoundGetVolume(int handle);
// 0: the volume is taken as it is; 1: multiplied by 2.5 first (see above).
void DxSoundSetVolumeMode(int mode);

// Playback rate in Hz; -1 (or anything 0 or below) is the file's own rate. Clamped to
// 100..384000. 0 or -1.
int DxSoundSetFrequency(int hz, int handle);
// The file's own sample rate in Hz, -1 for an unknown handle.
int DxSoundGetFrequency(int handle);

// Position of the sound (its newest voice) in milliseconds of the file's own time. Setting it moves
// playing voices and is where a stopped sound resumes.
int DxSoundSetPositionMillis(int millis, int handle);
int DxSoundGetPositionMillis(int handle);
int DxSoundGetLengthMillis(int handle);

// Loop points of a looping play, in sample frames of the file's own rate (before any resampling, so
// they are sample-exact). The loop-back position: where the play jumps back to (0 = the start).
int DxSoundSetLoopPointMillis(int millis, int handle);
int DxSoundSetLoopPointSamples(int frames, int handle);
// Where the play jumps back (0 = the end of the data). A loop end at or before the loop-back
// position is ignored (the play loops at the data's end); a loop-back position at or past the end of
// the data loops to 0.
int DxSoundSetLoopStartSamples(int frames, int handle);

// ---- Stream voices (movie sound) ----
//
// A stream voice plays float samples that its owner pushes from the main thread (or any thread: the
// push takes the mixer's lock briefly). The samples are resampled to the mix rate while playing.

// Opens a stream voice of `rate` Hz and 1 or 2 channels. Handle (a sound handle) or -1.
int KitSoundStreamOpen(int rate, int channels);
// Appends interleaved frames. Returns the frames taken (all of them; the queue holds at most about
// 4 seconds and drops the oldest beyond that).
int KitSoundStreamPush(int handle, const float* samples, int frames);
// Frames queued and not yet played, -1 for an unknown handle.
int KitSoundStreamQueued(int handle);
// Drops every queued frame.
int KitSoundStreamClear(int handle);
// Pauses (1) or resumes (0) the voice; a paused voice keeps its queue.
int KitSoundStreamPause(int handle, int paused);
// Volume 0..10000: (10000 - v) hundredths of a dB of attenuation; 0 is silent.
int KitSoundStreamSetVolume(int handle, int volume);
// Plays the pushed frames `speed` times as fast (and as high); the rate stays within 100..384000 Hz.
// A speed that is not a positive finite number is refused with -1.
int KitSoundStreamSetSpeed(int handle, double speed);
// Stream voices are deleted with DxSoundDelete or DxHandleDelete.

// ---- Test and tool helpers ----

// Encodes float samples (interleaved) into a file image: format "wav", "flac", "ogg" (Vorbis), "opus"
// or "mp3"; `comment` goes into the file's comment tag when the format has one. Empty on failure.
std::vector<uint8_t> KitSoundEncode(const std::string& format, const std::vector<float>& samples, int rate,
                                    int channels, const std::string& comment = std::string());
// Decodes a file image whole at its own rate (interleaved stereo). False for no decodable sound.
bool KitSoundDecode(const void* data, int size, std::vector<float>* stereo, int* rate);
