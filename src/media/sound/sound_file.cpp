// Sounds named by file: a request becomes an ordinary row in one of the 10 spare rows at the end of
// the kind's system-database type, which the caller then plays with Game_Sound::Play.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "core/error_report.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/game_database.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "events/store/game_system.h"
#include "media/sound/game_sound.h"
#include "media/images/media_files.h"
#include "media/sound/midi_player.h"
#include "platform/sound/kit_sound.h"

namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// BGM and BGS share one map, so a file used for both has a single handle; effects keep their own.
int FileMap(int kind) { return kind == Game_Sound::kSe ? 1 : 0; }

}  // namespace

// Returns the spare row for the caller to play, -10 when the request was already carried out here,
// or -1 when it is refused. A file that fails to load still gets a row, only without a handle.
int Game_Sound::PlayFile(int kind, int frames, int third, int volume, int frequency, int startPos, std::string name) {
  if (name == "INITIALIZE") {
    Play(kBgm, -1, 0, 0, -1);
    Play(kBgs, -1, 0, 0, -1);
    Reset();
    return -10;
  }
  if (kind < kBgm || kind > kSe) return -1;
  frames = std::max(frames, 0);
  runtimeState.fileSoundVolume = volume;
  int& next = runtimeState.nextSpareSound[kind];
  // Brings a stored value of any sign into 0 to 9; -3, for example, becomes 7.
  next = ((next % 10) + 10) % 10;
  const int row = runtimeState.usableSoundCount[kind] + next;
  if (systemDatabase.GetDataCount(kind + 1) <= row) systemDatabase.ResizeType(kind + 1, row + 1);

  name.erase(std::remove(name.begin(), name.end(), '\r'), name.end());
  size_t firstBreak = name.find('\n');
  // An empty first line or one of a single character is refused; the spare slot is not used up.
  if (name.empty() || firstBreak == 0 || firstBreak == 1) return -1;
  std::string file = name.substr(0, firstBreak);
  // Further lines of the name override the arguments in the order volume, frequency, third:
  // "a.ogg\n80\n120" sets 80 and 120 and keeps the third argument as passed.
  if (firstBreak != std::string::npos) {
    std::string rest = name.substr(firstBreak + 1);
    size_t second = rest.find('\n');
    volume = LeadingInteger(rest.substr(0, second));
    runtimeState.fileSoundVolume = volume;
    if (second != std::string::npos) {
      rest = rest.substr(second + 1);
      size_t thirdBreak = rest.find('\n');
      frequency = LeadingInteger(rest.substr(0, thirdBreak));
      if (thirdBreak != std::string::npos) third = LeadingInteger(rest.substr(thirdBreak + 1));
    }
  }

  const std::string key = dataFolder + file;
  // With a start position the cached sound goes first, otherwise LoadFile would find it and return
  // without reading the file again.
  if (startPos != 0) ReleaseFileSound(key);
  LoadFile(kind, row, file);
  auto& files = fileSoundHandles[FileMap(kind)];
  // MIDI files get no entry in the map, so their handle is normally 0; the count check avoids
  // inserting an empty entry.
  const int handle = files.count(key) ? files[key] : 0;

  if (kind == kBgm) {
    // A playing MIDI has no handle to compare, so it is recognised by its file name.
    if ((bgmIsMidi && gameSystem.bgmFile == file) || (!bgmIsMidi && handle != 0 && bgmHandle == handle)) {
      // The playing BGM changes in place: a fade to the new level, no restart.
      bgmFadeRemaining = bgmFadeTotal = std::max(1, std::min(frames, INT_MAX - 1) + 1);
      // The old level must be saved before the new one is worked out below, or the fade would
      // start at its own target.
      bgmFadeFromLevel = bgmOldLevel = bgmLevel;
      bgmFrequencyPercent = frequency;
      // The 64-bit product cannot overflow; volume 90 with a correction of 50 gives level 45.
      bgmLevel = static_cast<int>(static_cast<int64_t>(volume) * gameSystem.bgmVolumeCorrection / 100);
      if (bgmIsMidi) {
        MidiSetTempo(static_cast<float>(frequency * 0.01));
        if (startPos != 0) {
          MidiStop();
          MidiPlay(midiListId, startPos, 0);
        }
      } else {
        DxSoundSetFrequency(Hertz(bgmHandle, frequency), bgmHandle);
      }
      gameSystem.bgmVolume = bgmLevel;
      gameSystem.bgmTempo = bgmFrequencyPercent;
      return -10;
    }
    soundHandles[kBgm][row] = handle;
  } else if (kind == kBgs) {
    if (handle != 0 && handle == bgsHandle) {
      // The upper limit keeps the + 1 from overflowing; 0 frames give a total of 1, and 20 give
      // 21.
      bgsFadeRemaining = bgsFadeTotal = std::max(1, std::min(frames, INT_MAX - 1) + 1);
      bgsFadeFromLevel = bgsOldLevel = bgsLevel;
      bgsFrequencyPercent = frequency;
      bgsLevel = static_cast<int>(static_cast<int64_t>(volume) * gameSystem.bgsVolumeCorrection / 100);
      DxSoundSetFrequency(Hertz(bgsHandle, frequency), bgsHandle);
      gameSystem.bgsVolume = bgsLevel;
      gameSystem.bgsTempo = bgsFrequencyPercent;
      return -10;
    }
    soundHandles[kBgs][row] = handle;
  } else {
    auto it = soundHandles[kSe].find(row);
    // An effect still sounding in the reused row is noted, once, before its handle is overwritten,
    // since the row no longer leads to it.
    if (it != soundHandles[kSe].end() && it->second != 0 && it->second != handle && DxSoundIsPlaying(it->second) == 1 &&
        std::find(replacedSeHandles.begin(), replacedSeHandles.end(), it->second) == replacedSeHandles.end()) {
      replacedSeHandles.push_back(it->second);
    }
    soundHandles[kSe][row] = handle;
  }
  // A row without a sound has no entry at all, rather than one holding 0.
  if (handle == 0) soundHandles[kind].erase(row);

  systemDatabase.SetString(kind + 1, row, 0, file);
  systemDatabase.SetNumber(kind + 1, row, 1, volume);
  systemDatabase.SetNumber(kind + 1, row, 2, frequency);
  systemDatabase.SetNumber(kind + 1, row, 3, third);
  // The slot used before this one loses its file name: slot 0 clears slot 9, slot 4 clears slot 3.
  // On the first round slot 9 may not exist yet, hence the count check.
  const int previous = runtimeState.usableSoundCount[kind] + (next + 9) % 10;
  if (previous != row && previous < systemDatabase.GetDataCount(kind + 1)) systemDatabase.SetString(kind + 1, previous, 0, "");
  next = (next + 1) % 10;
  return row;
}

// Reports no result: a loaded sound appears in fileSoundHandles under its full path, while a MIDI
// file is registered under list id row + 1 and gets no handle.
void Game_Sound::LoadFile(int kind, int row, const std::string& name) {
  if (kind < kBgm || kind > kSe) return;
  const std::string path = dataFolder + name;
  auto& files = fileSoundHandles[FileMap(kind)];
  bool midi = false;
  if (kind == kBgm) {
    // Five characters are enough for both ".mid" and ".midi"; mixed case such as ".Mid" does not
    // match.
    std::string tail = name.size() > 5 ? name.substr(name.size() - 5) : name;
    midi = Contains(tail, ".mid") || Contains(tail, ".MID");
    if (row >= 0 && row >= static_cast<int>(bgmMidiFlags.size())) bgmMidiFlags.resize(static_cast<size_t>(row) + 1, 0);
    // Set before the early return below, because the reused row may still carry the flag of an
    // earlier file.
    if (row >= 0) bgmMidiFlags[static_cast<size_t>(row)] = midi ? 1 : 0;
  }
  // MIDI files are read every time, since their list id belongs to the row and the row changes
  // between requests.
  if (!midi && files.count(path)) return;
  // This only warns; loading is still attempted.
  if (Contains(path, ".png") || Contains(path, ".PNG") || Contains(path, ".jpg") || Contains(path, ".JPG")) {
    EventErrorReport(MessageTranslate("音声ファイル読み込みエラー　強制終了の可能性があります"),
                MessageFormat(MessageTranslate("ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」は画像ファイルの可能性があります"), path), ErrorLocationText());
  }
  std::vector<unsigned char> image;
  // A name the game or the player typed may not leave the game's folder: it counts as missing.
  if (name.empty() || !IsSafeRelativePath(0, name) || !MediaReadFile(path, image)) {
    if (!name.empty()) {
      EventErrorReport(MessageTranslate("音声ファイル読み込みエラー"),
                  MessageFormat(MessageTranslate("ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n"), path), "");
    }
    return;
  }
  DxSoundSetCreateOption(kind == kSe ? 1 : 0);
  DxSoundSetCreateMode(kind == kSe ? 0 : 2);
  if (midi) {
    MidiAddListFromMemory(image.data(), static_cast<int>(image.size()), row + 1);
    return;
  }
  // The row may have held a MIDI file in an earlier round, whose list item would otherwise remain.
  if (kind == kBgm) MidiDeleteListItem(row + 1);
  int handle = DxSoundLoad(image.data(), static_cast<int>(image.size()), 3, -1);
  // Nothing is cached after a failure, so the next request tries the file again.
  if (handle == -1) return;
  files[path] = handle;
  // Taken straight after loading, before a tempo change can alter the handle's frequency.
  baseFrequency[handle] = DxSoundGetFrequency(handle);
  if (kind == kBgm) ReadLoopTags(handle, image);
}

void Game_Sound::ReleaseFileSound(const std::string& key) {
  // Both maps are searched, as one file may be loaded as music and as an effect under the same
  // key.
  for (auto& files : fileSoundHandles) {
    auto it = files.find(key);
    if (it == files.end()) continue;
    if (it->second != 0) {
      DxSoundStop(it->second);
      DxSoundDelete(it->second);
    }
    files.erase(it);
  }
}
