/*
 * Plays two kinds of looping music and a queue of sound effects, chosen by row number from
 * systemDatabase. Play sends a request to PlayBgm, PlayBgs or PlaySeRow, which load the file if
 * needed and set up a fade or a queue entry. Update then does the work over time: it cross-fades
 * old and new music, releases the old sound at the end, and starts and clears queued effects. The
 * handle tables are shared by all of these, so a deleted handle must also be forgotten there.
 * Reset makes the next Play run Initialize again.
 */
#include "media/sound/game_sound.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <unordered_map>

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "core/error_report.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/game_basic_info.h"
#include "data/game_database.h"
#include "events/interpreter/event_location.h"
#include "events/store/game_system.h"
#include "media/images/media_files.h"
#include "media/sound/midi_player.h"
#include "platform/base/kit_numbers.h"
#include "platform/sound/kit_sound.h"
#include "platform/system/kit_system.h"

Game_Sound gameSound;
// File name to handle: index 1 is for sound effects, index 0 for both kinds of music.
std::map<std::string, int> fileSoundHandles[2];

namespace {

// Rows at the end of each sound type that lie past usableSoundCount; Load does not look up a file
// for them.
constexpr int kSpareRows = 10;

// The stored items of a sound row.
struct SoundRow {
  std::string file;
  int volume = 0;
  int frequency = 0;
  // For a MIDI tune the key shift, otherwise the loop point in milliseconds, where 0 means none is
  // given.
  int third = 0;
};

// The database type is the sound kind plus 1.
SoundRow ReadRow(int kind, int number) {
  SoundRow row;
  systemDatabase.GetString(row.file, kind + 1, number, 0);
  row.volume = systemDatabase.GetNumber(kind + 1, number, 1);
  row.frequency = systemDatabase.GetNumber(kind + 1, number, 2);
  row.third = systemDatabase.GetNumber(kind + 1, number, 3);
  return row;
}

// Mode 1 sounds effects, 2 music and 3 both; with other values nothing sounds.
bool KindSounds(int kind) {
  if (kind == Game_Sound::kSe) return soundMode == 1 || soundMode == 3;
  return soundMode == 2 || soundMode == 3;
}

// Frames of a fade: below 0 counts as 0, and the total (frames + 1) stays an int.
int FadeTotal(int frames) { return std::clamp(frames, 0, INT_MAX - 1) + 1; }

// An unset 0 in a row counts as 100 percent.
int Percent(int value) { return value == 0 ? 100 : value; }

// 80 percent under a master of 50 gives 40. The product is taken in 64 bits, so large game numbers
// do not overflow before the division.
int LevelOf(int percent, int master) { return static_cast<int>(static_cast<int64_t>(percent) * master / 100); }

// With tailOnly the search covers the last five characters, so a name such as "a.mid.ogg" does not
// match; without it a match anywhere counts.
bool HasMidiExtension(const std::string& name, bool tailOnly) {
  std::string part = tailOnly && name.size() > 5 ? name.substr(name.size() - 5) : name;
  return part.find(".mid") != std::string::npos || part.find(".MID") != std::string::npos;
}

int& MusicNumber(int kind) { return kind == Game_Sound::kBgm ? gameSystem.bgmNumber : gameSystem.bgsNumber; }

}  // namespace

Game_Sound::Game_Sound() = default;

// 1 is a MIDI row, -1 a MIDI row whose file could not be read, and 0 anything else, including rows
// outside the table.
int Game_Sound::MidiFlag(int row) const {
  if (row < 0 || row >= static_cast<int>(bgmMidiFlags.size())) return 0;
  return bgmMidiFlags[static_cast<size_t>(row)];
}

// The levels are game numbers (the volume corrections of system values 100 and 101 take any number
// above 0); a level past the int range is louder than the loudest the kit plays, so it saturates.
int Game_Sound::KitVolume(double level) const { return KitSaturateInt(level * volumeScale); }

// baseFrequency x percent / 100 in 64 bits; 0 Hz or less (a percent of 0, a sound of unknown rate)
// is the sound's own rate.
int Game_Sound::Hertz(int handle, int percent) const {
  auto it = baseFrequency.find(handle);
  int64_t base = it == baseFrequency.end() ? 0 : it->second;
  int64_t hz = base * percent / 100;
  if (hz <= 0) return -1;
  return static_cast<int>(std::min<int64_t>(hz, INT_MAX));
}

bool Game_Sound::InQueue(int handle) const {
  return std::find(seHandles.begin(), seHandles.end(), handle) != seHandles.end();
}

// Forgets a handle everywhere the manager keeps it: every row of the kind that holds it (one file
// can sit in several spare rows), its frequency and loop points, and every file-name entry.
void Game_Sound::ForgetHandle(int kind, int handle) {
  for (auto it = soundHandles[kind].begin(); it != soundHandles[kind].end();) {
    it = it->second == handle ? soundHandles[kind].erase(it) : std::next(it);
  }
  baseFrequency.erase(handle);
  loopStart.erase(handle);
  loopEnd.erase(handle);
  auto& files = fileSoundHandles[kind == kSe ? 1 : 0];
  for (auto it = files.begin(); it != files.end();) {
    it = it->second == handle ? files.erase(it) : std::next(it);
  }
}

// Stops and deletes the sound, then clears it from the tables, so that no row still points to a
// dead handle. Handle 0 means no sound.
void Game_Sound::DeleteHandleNow(int kind, int handle) {
  if (handle == 0) return;
  DxSoundStop(handle);
  DxSoundDelete(handle);
  ForgetHandle(kind, handle);
}

// ---- Playing ----

void Game_Sound::Play(int kind, int number, int frames, int startPos, int tag) {
  // 65535 is taken as -1, the number that stops a sound.
  if (number == 65535) number = -1;
  if (kind < kBgm || kind > kSe) return;
  frames = std::max(frames, 0);
  if (!KindSounds(kind)) {
    // Music is only recorded, so that it starts from the recorded state when sound comes back.
    if (kind != kSe && number > -2) MusicNumber(kind) = number;
    return;
  }
  // Set-up waits for the first request that really sounds, since the MIDI flags must be filled
  // before PlayBgm reads them.
  if (!initialised) Initialize();
  if (kind == kBgm) {
    PlayBgm(number, frames, startPos);
  } else if (kind == kBgs) {
    PlayBgs(number, frames, startPos);
  } else if (gameSystem.seVolumeCorrection > 0) {
    PlaySeRow(number, frames, tag);
  }
}

// Moves the current music into the old slot and sets up the new one to rise from silence; Update
// does the cross-fade. Numbers from 0 are rows, -1 stops the music, and lower ones are merely
// recorded.
void Game_Sound::PlayBgm(int number, int frames, int startPos) {
  // Asking for the music already set does not restart it, unless a start position is given.
  if (number == gameSystem.bgmNumber) {
    if (number < 0) return;
    SoundRow row = ReadRow(kBgm, number);
    if (startPos != 0) {
      if (bgmIsMidi) {
        MidiStop();
        MidiPlay(midiListId, startPos, 0);
      } else if (bgmHandle != 0) {
        DxSoundStop(bgmHandle);
        DxSoundSetPositionMillis(startPos, bgmHandle);
        DxSoundPlay(bgmHandle, 3, 0);
      }
    }
    runtimeState.bgmVolumePercent = Percent(row.volume);
    return;
  }
  const int requested = number >= 0 ? (soundHandles[kBgm].count(number) ? soundHandles[kBgm][number] : 0) : 0;
  // There is one old slot, so a sound still fading out from an earlier change is cut off here,
  // unless it is the very sound now requested.
  if (bgmOldHandle != 0 && bgmOldHandle != requested) {
    DxSoundSetVolume(0, bgmOldHandle);
    ReleaseByHandle(kBgm, bgmOldHandle);
    bgmOldHandle = 0;
  }
  if (bgmOldIsMidi && !bgmIsMidi) {
    MidiStop();
    DxTimeWait(1);
  }
  // Both old values must be taken before the code below overwrites the current ones; Update picks
  // the kind of fade-out from them.
  bgmOldIsMidi = bgmIsMidi;
  bgmOldHandle = bgmHandle;
  auto stop = [&](bool deleteNow) {
    bgmOldLevel = bgmLevel;
    bgmLevel = 0;
    bgmIsMidi = false;
    // Without a fade the old sound goes at once. This has to be tested before bgmNumber is set to
    // -1 below.
    if (deleteNow && frames == 0 && gameSystem.bgmNumber >= 0 && bgmOldHandle != 0) {
      DeleteHandleNow(kBgm, bgmOldHandle);
      bgmOldHandle = 0;
    }
    gameSystem.bgmNumber = -1;
    bgmHandle = 0;
    bgmFadeRemaining = bgmFadeTotal = FadeTotal(frames);
    bgmFadeFromLevel = 0;
    gameSystem.bgmFile.clear();
  };
  if (number == -1) {
    stop(true);
    return;
  }
  if (number < -1) {
    gameSystem.bgmNumber = number;
    return;
  }
  const int flag = MidiFlag(number);
  if (flag == 1) {
    gameSystem.bgmNumber = number;
    if (midiEnabled == 0) return;
    SoundRow row = ReadRow(kBgm, number);
    bgmIsMidi = true;
    bgmHandle = 0;
    bgmOldLevel = bgmLevel;
    // Set before MidiPlay, so the tune comes in at this volume until Update writes the first faded
    // one.
    MidiSetVolume(-127);
    int tempo = Percent(row.frequency);
    bgmFrequencyPercent = tempo;
    MidiSetTempo(static_cast<float>(tempo * 0.01));
    int v = Percent(row.volume);
    bgmLevel = LevelOf(v, gameSystem.bgmVolumeCorrection);
    runtimeState.bgmVolumePercent = v;
    bgmFadeRemaining = bgmFadeTotal = FadeTotal(frames);
    bgmFadeFromLevel = 0;
    // The key shift is held to -24..24, so a stored 30 plays as 24.
    int key = std::clamp(row.third, -24, 24);
    // List ids are the row number plus 1, as Initialize registers them.
    midiListId = number + 1;
    MidiPlay(number + 1, startPos, key);
    // A silent tune is paused instead of stopped, so Update can let it go on once its level is
    // above 0.
    if (bgmLevel == 0) {
      MidiPause();
      runtimeState.midiPaused = true;
    } else {
      runtimeState.midiPaused = false;
    }
    gameSystem.bgmFile = row.file;
    gameSystem.bgmVolume = v;
    gameSystem.bgmTempo = tempo;
    gameSystem.bgmThird = 0;
    return;
  }
  // Initialize has already reported the missing file, so the request is recorded without another
  // error.
  if (flag == -1) {
    gameSystem.bgmNumber = number;
    return;
  }
  bgmIsMidi = false;
  // The sound fading out is no longer the file's: a new request for that file loads it afresh.
  if (bgmOldHandle != 0) {
    auto& files = fileSoundHandles[0];
    for (auto it = files.begin(); it != files.end();) it = it->second == bgmOldHandle ? files.erase(it) : std::next(it);
  }
  SoundRow row = ReadRow(kBgm, number);
  // The number is recorded even on failure, so asking for the same row again returns early instead
  // of reporting the error each time.
  if (!Load(kBgm, number)) {
    gameSystem.bgmNumber = number;
    bgmFadeRemaining = bgmFadeTotal = FadeTotal(frames);
    bgmLevel = row.volume;
    gameSystem.bgmVolume = row.volume;
    gameSystem.bgmTempo = row.frequency;
    gameSystem.bgmThird = row.third;
    return;
  }
  int handle = soundHandles[kBgm].count(number) ? soundHandles[kBgm][number] : 0;
  // Load also returns true when it had nothing to do, for example for a row past the usable ones,
  // so a handle may still be absent. The music then fades out.
  if (handle == 0) {
    stop(false);
    runtimeState.bgmVolumePercent = 0;
    return;
  }
  gameSystem.bgmNumber = number;
  bgmHandle = handle;
  bgmOldLevel = bgmLevel;
  int v = Percent(row.volume);
  bgmLevel = LevelOf(v, gameSystem.bgmVolumeCorrection);
  runtimeState.bgmVolumePercent = v;
  bgmFadeFromLevel = 0;
  bgmFadeRemaining = bgmFadeTotal = FadeTotal(frames);
  // A loop point in the row goes before the tags read from the file; with neither, the loop
  // returns to the start.
  if (row.third != 0) {
    DxSoundSetLoopPointMillis(row.third, handle);
  } else {
    if (loopStart.count(handle)) {
      DxSoundSetLoopPointSamples(loopStart[handle], handle);
    } else {
      DxSoundSetLoopPointMillis(0, handle);
    }
    if (loopEnd.count(handle)) DxSoundSetLoopStartSamples(loopEnd[handle], handle);
  }
  int frequency = row.frequency > 0 ? row.frequency : 100;
  // A frequency of 0 or less selects the sound's own rate, and is recorded as 100 percent.
  DxSoundSetFrequency(row.frequency > 0 ? Hertz(handle, row.frequency) : -1, handle);
  bgmFrequencyPercent = frequency;
  // If the sound fading out is itself the new one, it keeps its volume and is not started again
  // from the top.
  if (handle != bgmOldHandle) DxSoundSetVolume(0, handle);
  if (startPos >= 1) {
    DxSoundSetPositionMillis(startPos, handle);
    // The last argument is 0 after a position has been set, and 1 for a start from the top.
    DxSoundPlay(handle, 3, 0);
  } else if (handle != bgmOldHandle) {
    DxSoundPlay(handle, 3, 1);
  }
  gameSystem.bgmFile = row.file;
  gameSystem.bgmVolume = v;
  gameSystem.bgmTempo = frequency;
  gameSystem.bgmThird = row.third;
}

// Works like PlayBgm but without MIDI. A request for the running number is ignored even with a
// start position, and numbers below -1 also stop the sound.
void Game_Sound::PlayBgs(int number, int frames, int startPos) {
  if (number == gameSystem.bgsNumber) return;
  const int requested = number >= 0 && soundHandles[kBgs].count(number) ? soundHandles[kBgs][number] : 0;
  // Frees the old slot early for a stop or for a different loaded sound; the fade still running
  // there is cut off.
  if (bgsOldHandle != 0 && (number == -1 || (requested != 0 && requested != bgsOldHandle))) {
    DxSoundSetVolume(0, bgsOldHandle);
    ReleaseByHandle(kBgs, bgsOldHandle);
    bgsOldHandle = 0;
  }
  bgsOldHandle = bgsHandle;
  auto stop = [&](bool deleteNow) {
    bgsOldLevel = bgsLevel;
    bgsLevel = 0;
    // As with the BGM, this needs the number from before the reset below.
    if (deleteNow && frames == 0 && gameSystem.bgsNumber >= 0 && bgsOldHandle != 0) {
      DeleteHandleNow(kBgs, bgsOldHandle);
      bgsOldHandle = 0;
    }
    gameSystem.bgsNumber = -1;
    gameSystem.bgsFile.clear();
    bgsHandle = 0;
    bgsFadeRemaining = bgsFadeTotal = FadeTotal(frames);
    bgsFadeFromLevel = 0;
  };
  if (number == -1) {
    stop(true);
    return;
  }
  if (number < -1) {
    stop(false);
    runtimeState.bgsVolumePercent = gameSystem.bgsVolume;
    return;
  }
  SoundRow row = ReadRow(kBgs, number);
  // The number is not recorded here, so a later request for this row tries the load again.
  if (!Load(kBgs, number)) {
    bgsFadeRemaining = bgsFadeTotal = FadeTotal(frames);
    bgsLevel = row.volume;
    gameSystem.bgsVolume = row.volume;
    gameSystem.bgsTempo = row.frequency;
    gameSystem.bgsThird = row.third;
    return;
  }
  int handle = soundHandles[kBgs].count(number) ? soundHandles[kBgs][number] : 0;
  if (handle == 0) {
    stop(false);
    runtimeState.bgsVolumePercent = gameSystem.bgsVolume;
    return;
  }
  gameSystem.bgsNumber = number;
  bgsHandle = handle;
  bgsOldLevel = bgsLevel;
  int v = Percent(row.volume);
  // The level is kept at 1 or more even when the product rounds to 0, as 1 percent of 50 does.
  bgsLevel = std::max(1, LevelOf(v, gameSystem.bgsVolumeCorrection));
  runtimeState.bgsVolumePercent = v;
  bgsFadeFromLevel = 0;
  bgsFadeRemaining = bgsFadeTotal = FadeTotal(frames);
  if (row.third != 0) {
    DxSoundSetLoopPointMillis(row.third, handle);
  } else if (loopStart.count(handle)) {
    DxSoundSetLoopPointSamples(loopStart[handle], handle);
  } else {
    DxSoundSetLoopPointMillis(0, handle);
  }
  // A BGS plays to the end of its data before it loops back.
  DxSoundSetLoopStartSamples(0, handle);
  DxSoundSetFrequency(row.frequency != 0 ? Hertz(handle, row.frequency) : -1, handle);
  bgsFrequencyPercent = row.frequency != 0 ? row.frequency : 100;
  if (startPos >= 1) {
    DxSoundSetPositionMillis(startPos, handle);
    DxSoundPlay(handle, 3, 0);
  } else {
    DxSoundPlay(handle, 3, 1);
  }
  DxSoundSetVolume(0, handle);
  gameSystem.bgsFile = row.file;
  gameSystem.bgsVolume = row.volume;
  gameSystem.bgsTempo = bgsFrequencyPercent;
  gameSystem.bgsThird = row.third;
}

// Adds an entry to the queue; UpdateSe starts it after the given frames. Tag 0 uses the row's own
// sound, so it cannot overlap itself, while another tag gets a duplicate that belongs to the entry
// and is deleted with it. The three se vectors run in parallel and must change together.
void Game_Sound::PlaySeRow(int number, int frames, int tag) {
  if (number >= 0) Load(kSe, number);
  if (number == -1) {
    if (frames == 0) {
      StopSe(tag);
    } else {
      // A delayed stop is queued as an entry with handle -1, which UpdateSe turns into StopSe for
      // its tag.
      seHandles.push_back(-1);
      seDelays.push_back(frames);
      seTags.push_back(tag);
    }
    return;
  }
  if (number < 0) return;
  auto it = soundHandles[kSe].find(number);
  if (it == soundHandles[kSe].end() || it->second == 0) return;
  const int own = it->second;
  int handle = tag != 0 ? DxSoundDuplicate(own, 1) : own;
  if (handle <= 0) return;
  seHandles.push_back(handle);
  seDelays.push_back(frames);
  seTags.push_back(tag);
  SoundRow row = ReadRow(kSe, number);
  int master = gameSystem.seVolumeCorrection;
  // A row volume of 0 takes the master as it is; 50 under a master of 80 gives 40, and the result
  // stays at least 1.
  int level = row.volume != 0 ? std::max(1, LevelOf(row.volume, master)) : master;
  DxSoundSetVolume(KitVolume(level), handle);
  // The rate is looked up under the row's own handle, as a duplicate has no entry in
  // baseFrequency.
  DxSoundSetFrequency(row.frequency != 0 ? Hertz(own, row.frequency) : -1, handle);
}

void Game_Sound::PlaySe(int number) {
  if (number < 0) return;
  std::string file;
  systemDatabase.GetString(file, kSe + 1, number, 0);
  // An empty row is passed over quietly here, because Load would report it as an error.
  if (file.empty()) return;
  // Tag -1 plays a duplicate, so the same effect can overlap itself.
  Play(kSe, number, 0, 0, -1);
}

// Tag -1 stops all effects, another value just the entries that carry it.
void Game_Sound::StopSe(int tag) {
  // One pass: the entries that stay close up behind it, in their order.
  size_t kept = 0;
  for (size_t i = 0; i < seHandles.size(); ++i) {
    if (tag == -1 || seTags[i] == tag) {
      DxSoundStop(seHandles[i]);
      // Tagged entries own their duplicate; the sound of an untagged one stays loaded for its row.
      if (seTags[i] != 0) DxSoundDelete(seHandles[i]);
    } else {
      KeepSe(kept++, i);
    }
  }
  ShortenSe(kept);
  // Untagged effects play the rows' own sounds, so those are stopped here as well, along with the
  // replaced ones.
  if (tag == 0 || tag == -1) {
    for (const auto& [row, handle] : soundHandles[kSe]) DxSoundStop(handle);
    for (int handle : replacedSeHandles) {
      if (DxSoundIsPlaying(handle) == 1) DxSoundStop(handle);
    }
    replacedSeHandles.clear();
  }
}

// Empties the queue without stopping or deleting a sound. Reset calls it after ReleaseSounds has
// deleted them.
void Game_Sound::ClearPlayingSe() {
  seHandles.clear();
  seDelays.clear();
  seTags.clear();
}

// Lowers the volume by up to 127 as r falls from n to 0, then stops the tune. An old level of 100
// starts at -10 * 1.27 = -12.7 and ends at -139.7, before the curve. n must not be 0, which Update
// ensures.
void Game_Sound::FadeOutMidi(int r, int n) {
  MidiSetVolume(MidiVolumeCurve(KitSaturateInt((static_cast<double>(bgmOldLevel) - 110) * 1.27 - static_cast<double>(n - r) * 127 / n)));
  if (r == 0) MidiStop();
}

// Must run regularly: fades, the release of old music and the start of queued effects all happen
// here, by frameStep and at least 1 per call.
void Game_Sound::Update() {
  // Data above version 210 scales levels by 2.5, so level 100 becomes 250 for the kit.
  volumeScale = dataVersion > 210 ? 2.5 : 1.0;
  const int step = std::max(1, frameStep);

  // -1 means that no fade runs. Otherwise r of n steps are left: the old sound has the share r / n
  // and the new one the rest.
  if (bgmFadeRemaining != -1) {
    const int r = std::max(bgmFadeRemaining, 0);
    const int n = std::max(bgmFadeTotal, 1);
    const double fallen = static_cast<double>(r) / n;  // share of the old level left
    // No new music follows, so there is just the old one to fade out.
    if (!bgmIsMidi && bgmHandle == 0) {
      if (bgmOldIsMidi) {
        FadeOutMidi(r, n);
      } else if (bgmOldHandle != 0) {
        DxSoundSetVolume(KitVolume(static_cast<int>(fallen * bgmOldLevel)), bgmOldHandle);
        if (r == 0) DxSoundStop(bgmOldHandle);
      }
    } else {
      // From one MIDI tune to another nothing fades out, since both would share the one MIDI
      // volume.
      if (bgmOldIsMidi && !bgmIsMidi) FadeOutMidi(r, n);
      if (!bgmOldIsMidi && bgmOldHandle != 0) {
        // The same sound continues, so it leaves the old slot and is not released at the end of
        // the fade.
        if (bgmOldHandle == bgmHandle) {
          bgmOldHandle = 0;
        } else {
          DxSoundSetVolume(KitVolume(static_cast<int>(fallen * bgmOldLevel)), bgmOldHandle);
        }
      }
      const double risen = static_cast<double>(n - r) / n;
      // The part of the starting level still left; it is 0 for new music. For a change from 100 to
      // 50 with 2 of 3 steps left, this gives 66 and the new level adds 16, together 82.
      const int64_t from = static_cast<int64_t>(r) * bgmFadeFromLevel / n;
      if (bgmIsMidi) {
        // The pause waits for the last step, so the tune can still fade down to silence.
        if ((bgmLevel == 0 || gameSystem.bgmVolumeCorrection == 0) && r == 0) {
          if (!runtimeState.midiPaused) MidiPause();
          runtimeState.midiPaused = true;
        } else {
          if (runtimeState.midiPaused && bgmLevel != 0) {
            MidiRestart();
            runtimeState.midiPaused = false;
          }
          MidiSetVolume(MidiVolumeCurve(KitSaturateInt((risen * bgmLevel + static_cast<double>(from) - 110) * 1.27)));
        }
      } else {
        DxSoundSetVolume(KitVolume(static_cast<double>(static_cast<int64_t>(risen * bgmLevel) + from)), bgmHandle);
      }
    }
    if (r == 0 && bgmOldHandle != 0) {
      ReleaseByHandle(kBgm, bgmOldHandle);
      bgmOldHandle = 0;
    }
    // The step at 0 has to run once to reach the full level and release the old sound; -1 follows.
    // At step 1 a fade of 0 frames has total 1 and takes two calls, r = 1 and r = 0.
    bgmFadeRemaining = r <= 0 ? -1 : std::max(0, r - step);
  }

  if (bgsFadeRemaining != -1) {
    const int r = std::max(bgsFadeRemaining, 0);
    const int n = std::max(bgsFadeTotal, 1);
    // The same sound in both slots must not be faded down or released as the old one.
    if (bgsOldHandle == bgsHandle) bgsOldHandle = 0;
    if (bgsOldHandle != 0) {
      DxSoundSetVolume(KitVolume(static_cast<int>(static_cast<double>(r) / n * bgsOldLevel)), bgsOldHandle);
    }
    if (bgsHandle != 0) {
      double level = static_cast<double>(n - r) / n * bgsLevel + static_cast<double>(r) * bgsFadeFromLevel / n;
      DxSoundSetVolume(KitVolume(level), bgsHandle);
    }
    if (r == 0 && bgsOldHandle != 0) {
      ReleaseByHandle(kBgs, bgsOldHandle);
      bgsOldHandle = 0;
    }
    bgsFadeRemaining = r <= 0 ? -1 : std::max(0, r - step);
  }

  UpdateSe(step);
}

// Moves an entry in all three vectors, which must stay in step.
void Game_Sound::KeepSe(size_t to, size_t from) {
  if (to == from) return;
  seHandles[to] = seHandles[from];
  seDelays[to] = seDelays[from];
  seTags[to] = seTags[from];
}

void Game_Sound::ShortenSe(size_t count) {
  seHandles.resize(count);
  seDelays.resize(count);
  seTags.resize(count);
}

// A positive delay counts down, 0 means start in this pass and -1 means started. At step 1 a delay
// of 2 goes to 1, then 0, and the effect plays in the third pass.
void Game_Sound::UpdateSe(int step) {
  // Sound effects: start the due ones; a due stop entry stops its tag and ends the pass.
  for (size_t i = 0; i < seHandles.size(); ++i) {
    if (seHandles[i] != -1 && DxSoundIsPlaying(seHandles[i]) != 1) DxSoundStop(seHandles[i]);
    if (seDelays[i] != 0) continue;
    if (seHandles[i] == -1) {
      StopSe(seTags[i]);
      // StopSe has removed this entry and closed up the queue, so the index no longer fits.
      break;
    }
    DxSoundPlay(seHandles[i], 1, 1);
  }
  // Finished entries leave the queue in one pass. An untagged one releases its row's sound unless
  // another entry still holds the handle: the entries kept so far and those not yet visited, counted
  // once when the first such release is asked for and then kept up to date.
  std::unordered_map<int, size_t> queued;
  bool counted = false;
  size_t kept = 0;
  const size_t count = seHandles.size();
  for (size_t i = 0; i < count; ++i) {
    if (seDelays[i] < 0 && DxSoundIsPlaying(seHandles[i]) != 1) {
      const int handle = seHandles[i];
      const int tag = seTags[i];
      // A tagged entry owns its duplicate, so nothing else needs it.
      if (tag != 0 && handle != -1) {
        DxSoundStop(handle);
        DxSoundDelete(handle);
      }
      if (tag == 0 && handle != -1) {
        if (!counted) {
          for (size_t k = 0; k < kept; ++k) ++queued[seHandles[k]];
          // The slots between kept and i hold entries already moved or dropped, so they are not
          // counted.
          for (size_t k = i; k < count; ++k) ++queued[seHandles[k]];
          counted = true;
        }
        const size_t left = --queued[handle];
        // The row's own sound is unloaded after its last untagged use; the next request for the
        // row loads it again.
        if (handle != 0 && left == 0) DeleteHandleNow(kSe, handle);
      } else if (counted) {
        --queued[handle];
      }
      continue;
    }
    // Stopping at 0 lets a large step still pass through the starting value.
    seDelays[i] = seDelays[i] <= 0 ? -1 : std::max(0, seDelays[i] - step);
    KeepSe(kept++, i);
  }
  ShortenSe(kept);
}

// ---- Loading and releasing ----

bool Game_Sound::Load(int kind, int number) {
  if (kind < kBgm || kind > kSe) return false;
  // True means that there is nothing to report, not that a handle exists: it also covers negative
  // numbers, muted kinds and rows past the usable ones. Callers check the table themselves.
  if (number < 0 || !KindSounds(kind) || number >= runtimeState.usableSoundCount[kind]) return true;
  auto it = soundHandles[kind].find(number);
  if (it != soundHandles[kind].end() && it->second != 0) return true;
  // MIDI rows have no sound handle; PlayBgm deals with them before it gets here.
  if (kind == kBgm && MidiFlag(number) == 1) return false;
  DxSoundSetCreateOption(kind == kSe ? 1 : 0);
  DxSoundSetCreateMode(kind == kSe ? 0 : 2);
  std::string file;
  systemDatabase.GetString(file, kind + 1, number, 0);
  const std::string path = dataPath + file;
  std::vector<unsigned char> image;
  // The tests run in this order, so an empty or rejected name does not reach the file read.
  if (file.empty() || !IsSafeRelativePath(0, file) || !MediaReadFile(path, image)) {
    std::string text = file.empty()
        ? MessageFormat(MessageTranslate("ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。"),
                        kind + 1, number)
        : MessageFormat(MessageTranslate("ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません"), kind + 1, number, path);
    EventErrorReport(MessageTranslate("音声ファイル読み込みエラー"), text, ErrorLocationText());
    return false;
  }
  // MIDI is accepted for the BGM alone, so other kinds stop here, before the sound is created.
  if (kind != kBgm && HasMidiExtension(file, false)) {
    EventErrorReport(MessageTranslate(kind == kBgs ? "音声ファイル読み込みエラー  BGSにMIDIが設定されています"
                                                   : "音声ファイル読み込みエラー　SEにMIDIが設定されています"),
                     file, ErrorLocationText());
    return false;
  }
  int handle = DxSoundLoad(image.data(), static_cast<int>(image.size()), 3, -1);
  if (handle == -1) return false;
  soundHandles[kind][number] = handle;
  // Kept for Hertz, which works out percentages from the original rate.
  baseFrequency[handle] = DxSoundGetFrequency(handle);
  if (kind != kSe) {
    ReadLoopTags(handle, image);
  } else {
    ++loadedSeCount;
  }
  return true;
}

// Digits after a tag: stop at the image's end, saturate at the int range.
static int64_t TagNumber(const std::vector<unsigned char>& image, size_t pos) {
  int64_t value = 0;
  while (pos < image.size() && image[pos] >= '0' && image[pos] <= '9') {
    // Capping at each digit keeps the next multiplication by ten well within 64 bits.
    value = std::min<int64_t>(value * 10 + (image[pos] - '0'), INT_MAX);
    ++pos;
  }
  return value;
}

// Looks for the loop tags as plain text in the raw file, where they must begin within the first
// 1000 bytes. LOOPSTART=1000 with LOOPLENGTH=5000 stores a start of 1000 and an end of 6000. If a
// tag occurs twice, the later one counts.
void Game_Sound::ReadLoopTags(int handle, const std::vector<unsigned char>& image) {
  static const std::string kStart = "LOOPSTART=";
  static const std::string kLength = "LOOPLENGTH=";
  const size_t scan = std::min<size_t>(image.size(), 1000);
  int64_t start = 0;
  int64_t length = 0;
  auto at = [&](size_t i, const std::string& tag) {
    return i + tag.size() <= image.size() && std::equal(tag.begin(), tag.end(), image.begin() + static_cast<std::ptrdiff_t>(i));
  };
  for (size_t i = 0; i < scan; ++i) {
    if (image[i] != 'L') continue;
    if (at(i, kStart)) start = TagNumber(image, i + kStart.size());
    if (at(i, kLength)) length = TagNumber(image, i + kLength.size());
  }
  // A value of 0 or a missing tag leaves no entry, and playback then falls back to its defaults.
  if (start != 0) loopStart[handle] = static_cast<int>(start);
  if (length != 0) loopEnd[handle] = static_cast<int>(std::min<int64_t>(start + length, INT_MAX));
}

// Refuses the sound set as current music; true means that a sound was really deleted.
bool Game_Sound::Release(int kind, int number) {
  if (kind < kBgm || kind > kSe || number < 0) return false;
  auto it = soundHandles[kind].find(number);
  if (it == soundHandles[kind].end() || it->second == 0) return false;
  const int handle = it->second;
  if ((kind == kBgm && handle == bgmHandle) || (kind == kBgs && handle == bgsHandle)) return false;
  DeleteHandleNow(kind, handle);
  return true;
}

// For sounds no longer needed by the caller: it does nothing while the handle is the current music
// or an effect still in the queue.
void Game_Sound::ReleaseByHandle(int kind, int handle) {
  if (handle == 0 || kind < kBgm || kind > kSe) return;
  if (kind == kBgm && handle == bgmHandle) return;
  if (kind == kBgs && handle == bgsHandle) return;
  if (kind == kSe && InQueue(handle)) return;
  DeleteHandleNow(kind, handle);
}

bool Game_Sound::ReleaseSounds(bool all) {
  for (int kind = kBgm; kind <= kSe; ++kind) {
    // The handles are copied first, because DeleteHandleNow erases from the map being walked.
    std::vector<int> handles;
    for (const auto& [row, handle] : soundHandles[kind]) {
      if (handle != 0) handles.push_back(handle);
    }
    for (int handle : handles) {
      // Without all, sounds that are playing, queued or set as current music stay loaded.
      if (!all) {
        if (DxSoundIsPlaying(handle) == 1) continue;
        if (kind == kSe && InQueue(handle)) continue;
        if (handle == bgmHandle || handle == bgsHandle) continue;
      }
      DeleteHandleNow(kind, handle);
    }
  }
  if (all) {
    // Also takes the duplicates made for tagged effects, which no row holds.
    DxSoundDeleteAll();
    fileSoundHandles[0].clear();
    fileSoundHandles[1].clear();
  }
  return true;
}

// Counts rows, so a sound held by several rows counts once for each.
int Game_Sound::CountLoaded() const {
  int count = 0;
  for (const auto& map : soundHandles) {
    for (const auto& [row, handle] : map) count += handle != 0 ? 1 : 0;
  }
  return count;
}

// Finds the MIDI files among the usable BGM rows, registers them with the player and sets the
// flags that PlayBgm and Load go by.
void Game_Sound::Initialize() {
  if (bgmMidiFlags.empty()) ResizeTables();
  const int usable = runtimeState.usableSoundCount[kBgm];
  for (int n = 0; n < usable && n < static_cast<int>(bgmMidiFlags.size()); ++n) {
    std::string file;
    systemDatabase.GetString(file, 1, n, 0);
    if (!HasMidiExtension(file, true)) continue;
    std::vector<unsigned char> image;
    if (!IsSafeRelativePath(0, file) || !MediaReadFile(dataFolder + file, image)) {
      EventErrorReport(MessageTranslate("MIDI読み込みエラー"),
                  MessageFormat(MessageTranslate("[初期化]MIDIファイル Type%d-%d:%s が見つかりません\n"), 1, n, file), "");
      bgmMidiFlags[static_cast<size_t>(n)] = -1;
      continue;
    }
    if (midiEnabled != 0) MidiAddListFromMemory(image.data(), static_cast<int>(image.size()), n + 1);
    // Flagged even when MIDI is disabled, so PlayBgm records the number and stays silent instead
    // of loading the file as a sound.
    bgmMidiFlags[static_cast<size_t>(n)] = 1;
  }
  initialised = true;
}

// Clears all MIDI flags, so Initialize has to run again before they mean anything.
bool Game_Sound::ResizeTables() {
  int count = std::max(0, systemDatabase.GetDataCount(1));
  bgmMidiFlags.assign(static_cast<size_t>(count) + 20, 0);
  volumeScale = 2.5;
  return true;
}

bool Game_Sound::Reset() {
  ResizeTables();
  ReleaseSounds(true);
  for (auto& map : soundHandles) map.clear();
  baseFrequency.clear();
  loopStart.clear();
  loopEnd.clear();
  bgmOldHandle = bgmHandle = bgsOldHandle = bgsHandle = 0;
  // -1 tells Update that no fade is running.
  bgmFadeRemaining = bgsFadeRemaining = bgmFadeTotal = bgsFadeTotal = -1;
  bgmLevel = bgsLevel = bgmOldLevel = bgsOldLevel = bgmFadeFromLevel = bgsFadeFromLevel = 100;
  bgmFrequencyPercent = bgsFrequencyPercent = 100;
  loadedSeCount = 0;
  midiListId = 0;
  // Needed because ResizeTables has cleared the flags; the next Play that sounds fills them again.
  initialised = false;
  bgmIsMidi = bgmOldIsMidi = false;
  ClearPlayingSe();
  replacedSeHandles.clear();
  return true;
}

// ---- System values ----

void Game_Sound::SetMusicVolume(int kind, int percent) {
  int& remaining = kind == kBgm ? bgmFadeRemaining : bgsFadeRemaining;
  int& total = kind == kBgm ? bgmFadeTotal : bgsFadeTotal;
  int& level = kind == kBgm ? bgmLevel : bgsLevel;
  // With no fade running, a short one of 3 steps glides to the new level; a running fade keeps its
  // remaining time.
  if (remaining < 0) remaining = total = 3;
  (kind == kBgm ? bgmFadeFromLevel : bgsFadeFromLevel) = level;
  (kind == kBgm ? bgmOldLevel : bgsOldLevel) = level;
  (kind == kBgm ? runtimeState.bgmVolumePercent : runtimeState.bgsVolumePercent) = percent;
  // Set last, since the starting level above is the old value. 50 percent under a correction of 80
  // gives 40.
  level = LevelOf(percent, kind == kBgm ? gameSystem.bgmVolumeCorrection : gameSystem.bgsVolumeCorrection);
}

void Game_Sound::SetMusicTempo(int kind, int percent) {
  (kind == kBgm ? bgmFrequencyPercent : bgsFrequencyPercent) = percent;
  if (kind == kBgm && bgmIsMidi) MidiSetTempo(static_cast<float>(percent * 0.01));
  int handle = MusicHandle(kind);
  if (handle != 0) DxSoundSetFrequency(Hertz(handle, percent), handle);
}

// Recomputes the level from the new master and the percentage remembered for the music now set.
void Game_Sound::SetMasterVolume(int kind, int percent) {
  int& remaining = kind == kBgm ? bgmFadeRemaining : bgsFadeRemaining;
  int& total = kind == kBgm ? bgmFadeTotal : bgsFadeTotal;
  int& level = kind == kBgm ? bgmLevel : bgsLevel;
  if (remaining < 0) {
    // 0 of 1 left makes the next Update apply the new level at once, without a glide.
    remaining = 0;
    total = 1;
  }
  (kind == kBgm ? bgmFadeFromLevel : bgsFadeFromLevel) = level;
  level = LevelOf(std::max(percent, 0), kind == kBgm ? runtimeState.bgmVolumePercent : runtimeState.bgsVolumePercent);
}

// ---- Shared ----

int MidiVolumeCurve(int x) {
  if (dataVersion > 210) return x < -110 ? x - (x + 110) / 2 : x;
  return x <= 0 ? x / 2 : x;
}

void InitSoundSlots() {
  for (int kind = 0; kind < 3; ++kind) {
    // 50 rows leave 40 usable, numbers 0 to 39; with ten rows or fewer there are none.
    runtimeState.usableSoundCount[kind] = std::max(0, systemDatabase.GetDataCount(kind + 1) - kSpareRows);
    runtimeState.nextSpareSound[kind] = 0;
  }
}
