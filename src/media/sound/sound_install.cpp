// The sound manager's part of the frame, the title point, the rebuild after a loaded save and exit.
#include <cstdint>

#include "core/frame_hooks.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/game_database.h"
#include "events/store/game_system.h"
#include "events/saves/save_file.h"
#include "events/commands/string_operation.h"
#include "map/game_map.h"
#include "media/sound/game_sound.h"
#include "media/sound/midi_player.h"
#include "platform/sound/kit_sound.h"

namespace {

void SoundUpdate() { gameSound.Update(); }

// At every title point: music and effects stop (three updates let the stop take), then every kit
// sound goes and a fresh manager takes over.
void StopSoundForTitle() {
  for (int kind = 0; kind < 3; ++kind) gameSound.Play(kind, -1, 0, 0, -1);
  for (int i = 0; i < 3; ++i) gameSound.Update();
}

void ResetSound() {
  DxSoundDeleteAll();
  gameSound = Game_Sound();
  fileSoundHandles[0].clear();
  fileSoundHandles[1].clear();
  gameSound.ResizeTables();
  gameSound.Update();
}

// When the frame loop ends.
void StopSounds() {
  MidiStop();
  gameSound.StopSe(-1);
  gameSound.ReleaseSounds(true);
}

void ExitRelease() {
  gameSound.ReleaseSounds(true);
  if (midiEnabled != 0) MidiClearList();
}

bool LoadMidi(int deviceSetting) {
  if (LoadMidiLibrary() != 0) return false;
  MidiOpenDevice(deviceSetting == 0 ? -1 : -1100);
  return true;
}

// The first frame after a loaded save restarts the recorded music. A sound that was named by file is
// put into the kind's next spare row again.
void RebuildSounds() {
  int wanted[2] = {gameSystem.bgmNumber, gameSystem.bgsNumber};
  gameSystem.bgmNumber = -100;
  gameSystem.bgsNumber = -100;
  for (int kind = 0; kind < 2; ++kind) {
    int& n = wanted[kind];
    if (n != -3 && n < runtimeState.usableSoundCount[kind]) continue;
    const std::string& file = kind == 0 ? gameSystem.bgmFile : gameSystem.bgsFile;
    if (file.empty()) {
      n = -1;
      continue;
    }
    int& next = runtimeState.nextSpareSound[kind];
    next = ((next % 10) + 10) % 10;
    const int row = runtimeState.usableSoundCount[kind] + next;
    if (systemDatabase.GetDataCount(kind + 1) <= row) systemDatabase.ResizeType(kind + 1, row + 1);
    systemDatabase.SetString(kind + 1, row, 0, file);
    systemDatabase.SetNumber(kind + 1, row, 1, kind == 0 ? gameSystem.bgmVolume : gameSystem.bgsVolume);
    systemDatabase.SetNumber(kind + 1, row, 2, kind == 0 ? gameSystem.bgmTempo : gameSystem.bgsTempo);
    systemDatabase.SetNumber(kind + 1, row, 3, kind == 0 ? gameSystem.bgmThird : gameSystem.bgsThird);
    gameSound.LoadFile(kind, row, file);
    auto it = fileSoundHandles[0].find(dataFolder + file);
    if (it != fileSoundHandles[0].end()) gameSound.soundHandles[kind][row] = it->second;
    next = (next + 1) % 10;
    n = row;
  }
  gameSound.Play(0, wanted[0], 20, 0, -1);
  gameSound.Play(1, wanted[1], 20, 0, -1);
}

// Loading a save into the running game: the music stops; the rows the loaded state names as current
// are released (so they load afresh) and the playing effects are forgotten.
void StopMusicForLoad() {
  gameSound.Play(0, -1, 0, 0, -1);
  gameSound.Play(1, -1, 0, 0, -1);
}

void ReleaseSoundsForLoad() {
  gameSound.Release(0, gameSystem.bgmNumber);
  gameSound.Release(1, gameSystem.bgsNumber);
  gameSound.ClearPlayingSe();
}

// A map's music starts at the system's volume times the map's volume factor (the volume its file-name
// request left), at once: a fade of one frame that has already run. Decided: the system's volume is
// the master percent of the kind (system values 100 and 101), so a file-named map BGM at 80 % with a
// master of 50 % plays at level 40, as the same row would through Play.
void MapStartVolume(int kind, int factor) {
  Game_Sound& s = gameSound;
  if (kind == 0) {
    s.bgmFadeFromLevel = s.bgmLevel;
    s.bgmFadeTotal = 1;
    s.bgmFadeRemaining = 0;
    s.bgmLevel = static_cast<int>(static_cast<int64_t>(gameSystem.bgmVolumeCorrection) * factor / 100);
  } else if (kind == 1) {
    s.bgsFadeFromLevel = s.bgsLevel;
    s.bgsFadeTotal = 1;
    s.bgsFadeRemaining = 0;
    s.bgsLevel = static_cast<int>(static_cast<int64_t>(gameSystem.bgsVolumeCorrection) * factor / 100);
  }
}

int SoundFileLength(const std::string& path) {
  int handle = DxSoundLoadStream(path.c_str());
  if (handle <= 0) return -1;
  int length = DxSoundGetLengthMillis(handle);
  DxSoundDelete(handle);
  return length;
}

}  // namespace

void SoundInstall() {
  InstallIfEmpty(frameCalls.soundUpdate, &SoundUpdate);
  InstallIfEmpty(frameCalls.stopSounds, &StopSounds);
  InstallIfEmpty(frameCalls.rebuild.restartSounds, &RebuildSounds);
  InstallIfEmpty(titlePointCalls.stopSound, &StopSoundForTitle);
  InstallIfEmpty(titlePointCalls.resetSound, &ResetSound);
  InstallIfEmpty(titlePointCalls.initSoundSlots, &InitSoundSlots);
  InstallIfEmpty(titlePointCalls.loadMidiLibrary, &LoadMidi);
  InstallIfEmpty(titlePointCalls.exitRelease, &ExitRelease);
  InstallIfEmpty(loadIntoGameCalls.stopMusic, &StopMusicForLoad);
  InstallIfEmpty(loadIntoGameCalls.releaseSounds, &ReleaseSoundsForLoad);
  InstallIfEmpty(mapSoundCalls.startVolume, &MapStartVolume);
  if (!soundFileLengthMillis) soundFileLengthMillis = &SoundFileLength;
}
