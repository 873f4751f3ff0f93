#pragma once

#include <cstdint>
#include <vector>

// Run-length log of the eight logical input flags of every frame, with seed markers of the game's
// random generator, so that a recorded play can be replayed identically.
// Key byte: bit 0 up, 1 down, 2 left, 3 right, 4 confirm, 5 cancel, 6 sub, 7 fourth button.
class ReplayRecorder {
 public:
  static constexpr uint8_t kSeedMarker = 250;
  static constexpr uint8_t kSeedCheck = 251;
  static constexpr int kMaxRun = 240;

  ReplayRecorder();  // empty log, then a seed marker with the generator's current state

  void AppendSeedMarker(int seed);
  void FlushRun();
  bool Load();  // reads the save block from the current save stream (defined in data/replay_save.cpp)
  void Assign(const ReplayRecorder& other) { *this = other; }

  uint8_t lastKeys = 0;
  int runLength = 0;
  std::vector<uint8_t> entries;
  std::vector<int> values;
  int playIndex = 0;
  int playedFrames = 0;
};

extern ReplayRecorder replayRecorder;
extern int replayPlaying;
extern int replayEnded;

// Records one frame of input on the global recorder (once per normal input poll).
void RecordReplayFrame(bool up, bool down, bool left, bool right, bool confirm, bool cancel, bool sub,
                       bool fourth);
// Plays one frame back from the global recorder into the eight flags (once per poll during playback).
void PlayReplayFrame(bool& up, bool& down, bool& left, bool& right, bool& confirm, bool& cancel, bool& sub,
                     bool& fourth);
// The recorder's save block as this system writes it: the single "no log" byte.
bool ReplaySaveNone();
// True while the replay reports a seed mismatch or the end of its log (playback then gives no flags).
bool ReplayIsReporting();
