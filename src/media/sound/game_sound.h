#pragma once

#include <map>
#include <string>
#include <vector>

// The sound manager: background music (BGM), background sound (BGS) and sound effects (SE), each a
// row of the system database (type kind + 1). BGM changes cross-fade, BGS changes fade, SEs can be
// delayed and overlapped; BGM rows whose file is a MIDI file play through the MIDI player. Rows are
// loaded on demand and released again; the last 10 rows of each type are spare rows for sounds named
// by file (PlayFile).
//
// Frames below 0 count as 0 wherever a number of frames is taken (fades and delays), so every fade
// total is at least 1.
class Game_Sound {
 public:
  enum Kind { kBgm = 0, kBgs = 1, kSe = 2 };

  Game_Sound();

  // Playing.
  void Play(int kind, int number, int frames, int startPos, int tag);
  void PlaySe(int number);
  void StopSe(int tag);
  void ClearPlayingSe();
  void Update();
  // The sound-effect queue's part of a frame: due entries start (a due stop entry stops its tag and
  // ends the starts), finished entries leave the queue and untagged ones release their row's sound.
  void UpdateSe(int step);

  // Loading and releasing.
  bool Load(int kind, int number);
  bool Release(int kind, int number);
  void ReleaseByHandle(int kind, int handle);
  bool ReleaseSounds(bool all);
  int CountLoaded() const;
  void Initialize();
  bool ResizeTables();
  bool Reset();
  void ReadLoopTags(int handle, const std::vector<unsigned char>& image);

  // Sounds by file name.
  int PlayFile(int kind, int frames, int third, int volume, int frequency, int startPos, std::string name);
  void LoadFile(int kind, int row, const std::string& name);
  void ReleaseFileSound(const std::string& key);

  // The system values that write the playing music's volume and tempo (values 95 to 98) and the
  // master percents of BGM and BGS (values 100 and 101, for the global system state only).
  void SetMusicVolume(int kind, int percent);
  void SetMusicTempo(int kind, int percent);
  void SetMasterVolume(int kind, int percent);
  // The handle of the current BGM or BGS (0 none) and whether the BGM plays through MIDI.
  int MusicHandle(int kind) const { return kind == kBgm ? bgmHandle : bgsHandle; }

  // A BGM row's MIDI flag: 1 MIDI file, 0 other, -1 MIDI file missing. Rows outside the table are
  // not MIDI.
  int MidiFlag(int row) const;

  std::map<int, int> soundHandles[3];
  std::map<int, int> baseFrequency;
  std::map<int, int> loopStart;
  std::map<int, int> loopEnd;
  int bgmOldHandle = 0, bgmHandle = 0, bgsOldHandle = 0, bgsHandle = 0;
  int bgmFadeRemaining = -1, bgsFadeRemaining = -1;
  int bgmFadeTotal = -1, bgsFadeTotal = -1;
  int bgmLevel = 100, bgsLevel = 100;
  int bgmFrequencyPercent = 100, bgsFrequencyPercent = 100;
  int bgmOldLevel = 100, bgsOldLevel = 100;
  int bgmFadeFromLevel = 100, bgsFadeFromLevel = 100;
  std::vector<int> seHandles, seDelays, seTags;
  std::vector<int> bgmMidiFlags;
  bool bgmIsMidi = false, bgmOldIsMidi = false;
  int loadedSeCount = 0;
  bool initialised = false;
  int midiListId = 0;
  std::vector<int> replacedSeHandles;
  double volumeScale = 2.5;

 private:
  void PlayBgm(int number, int frames, int startPos);
  void PlayBgs(int number, int frames, int startPos);
  void PlaySeRow(int number, int frames, int tag);
  void DeleteHandleNow(int kind, int handle);
  void ForgetHandle(int kind, int handle);
  bool InQueue(int handle) const;
  // The queue's entry `from` moved to `to` (to <= from), and the queue cut to `count` entries.
  void KeepSe(size_t to, size_t from);
  void ShortenSe(size_t count);
  int KitVolume(double level) const;
  int Hertz(int handle, int percent) const;
  void FadeOutMidi(int r, int n);
};

extern Game_Sound gameSound;

// Sounds loaded by file name: [0] BGM and BGS, [1] SE; key = dataFolder + the file name as given.
extern std::map<std::string, int> fileSoundHandles[2];

// The usable row count and the spare rows of each kind in runtimeState (start-up and title point).
void InitSoundSlots();

// The volume curve of the MIDI master volume during fades (x = (level - 110) x 1.27).
int MidiVolumeCurve(int x);

// Puts the sound manager's functions into the shell's hook tables and the event system's hooks.
void SoundInstall();
