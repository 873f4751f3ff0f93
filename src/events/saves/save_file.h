#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/save_stream.h"
#include "events/saves/game_state_set.h"

// Save files: a 20-byte header (three scrambling seeds, the byte sum, "U" for UTF-8 texts, random
// filler), then from offset 20, scrambled: the start byte 0x19, the game's title (int16 length with
// its NUL), the save version, the parts of a GameStateSet, and the end byte 0x19. The byte sum covers
// offset 20 up to and including the end byte; at most 200 further bytes may follow it. Seeds all 0:
// the file is not scrambled and its sum is not tested.

inline constexpr uint8_t kSaveMark = 0x19;
inline constexpr int kSaveHeaderSize = 20;
inline constexpr int kSaveTrailingLimit = 200;

// The file name of a save: slot 1 and above "<name><slot as at least two digits>.sav", slot 0 the
// name itself, a negative slot "" (no file).
std::string SaveFileName(int slot, const std::string& name);
// One spelling per file for a name below the game folder: "\" read as "/", repeated separators and a
// trailing one dropped, "." parts taken away. ".." parts stay (the path gate refuses them). Every save
// command goes through it, so that the save cache and its marks know one file under one key.
std::string SaveNormalName(const std::string& name);
// The path of a save: gameFolder + the file name in its one spelling ("" for a negative slot).
std::string SaveFilePath(int slot, const std::string& name);
// gameFolder + the file name as the game spelled it: what the reports show.
std::string SaveShownPath(int slot, const std::string& name);

// Saves the running game into the slot's file; true when written (and while a replay plays, without
// writing). A file kept as damaged is looked at again first, and stays unwritten while it still
// cannot be renamed aside.
bool SaveSlotWrite(int slot, const std::string& name);
// Writes the set that the save cache holds for the path into the file, replacing it atomically;
// never over a file the cache marks kept. The reports name shownPath when it is given, else path.
bool SaveFileWrite(bool reportErrors, const std::string& path, const std::string& shownPath = std::string());
// Why a file is read: to read from it, or to learn what a write into it would replace.
enum class SaveReadFor { Reading, Writing };
// Reads a save file: with neither flag into the save cache (answered from the cache's marks when the
// file was seen before); with intoGame it is checked whole and staged for the running game (applied
// by SaveApplyLoaded at the end of the frame's update); with asReplay its input log replays from the
// title point. A damaged file is renamed ".broken", another game's or a newer program's
// ".anotherGame"; both are reported and answer false, and nothing of the running game changes.
// When that rename cannot be done the file stays under its name, marked kept in the save cache so
// that no write replaces it, and the report says so: left as it is, or, for a write, the write
// refused.
bool SaveFileRead(int slot, bool intoGame, bool asReplay, const std::string& name,
                  SaveReadFor purpose = SaveReadFor::Reading);

// Takes the running game's values that a save written now would read (SaveLiveValues); the title
// only withTitle.
void SaveLiveValuesTake(SaveLiveValues* values, bool withTitle);

// The title and version fields (after the start byte).
void SaveHeaderWrite();

// What a file's check found.
enum class SaveCheck { Ok, Damaged, WrongMark, OtherGame, NewerVersion };
// The whole file as bytes, the set encoded (seeds: three bytes, or null for random ones).
std::vector<uint8_t> SaveFileEncode(GameStateSet& set, const uint8_t* seeds = nullptr);
// Checks and reads a whole file into a fresh set; savedTitle gets the title the file names.
SaveCheck SaveFileDecode(std::vector<uint8_t> bytes, GameStateSet& into, std::string* savedTitle = nullptr);

// The staged load of SaveFileRead with intoGame.
bool SaveLoadPending();
// Loads the staged set into the running game (nothing when none is staged).
void SaveApplyLoaded();
// Drops a staged set unapplied (the title point).
void SaveDropStaged();
// Loads a set into the running game (its parts are moved out): every global part is replaced, the user
// and system databases reloaded, and the next frame rebuilds (abortFlag).
void SaveApplyToGame(GameStateSet& set);

// Test seam: the free bytes of the disk that holds a folder (null: the kit's answer).
extern int64_t (*saveDiskFreeHook)(const std::string& folder);

// The other subsystems' steps of loading a save into the running game, in order; null entries are
// skipped.
struct LoadIntoGameCalls {
  void (*stopMusic)() = nullptr;            // BGM and BGS stop
  void (*clearImages)() = nullptr;          // image cache emptied, every kit image deleted
  void (*createScreenBuffers)() = nullptr;  // the transition's capture and frozen-screen images
  void (*resetFonts)() = nullptr;           // default fonts, font cache emptied, icon list reloaded
  void (*reloadCommonEvents)() = nullptr;   // test play: common events read and preprocessed again
  void (*releaseSounds)() = nullptr;        // the current BGM and BGS entries, the playing sound effects
  void (*setTransitionImage)(int number, int frames, int flag) = nullptr;
  void (*setFontSlots)(const std::vector<std::string>& names) = nullptr;
  void (*createEffectBuffer)() = nullptr;   // the loaded state has the effect pass on
};
extern LoadIntoGameCalls loadIntoGameCalls;
