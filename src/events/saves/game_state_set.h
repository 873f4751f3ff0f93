#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/replay.h"
#include "data/game_database.h"
#include "events/store/game_system.h"
#include "events/store/game_variables.h"

// The detached state of a save part that another subsystem owns (the map, the player and followers,
// the pictures). The owner derives its own state from it.
struct SavePartState {
  virtual ~SavePartState() = default;
};

// How a subsystem takes part in saves. Every function but the registration runs on the main thread
// with saveStream set up by the save-file code.
struct SavePartHooks {
  std::unique_ptr<SavePartState> (*create)() = nullptr;  // a fresh detached state
  std::unique_ptr<SavePartState> (*clone)(const SavePartState& from) = nullptr;
  void (*write)(const SavePartState& state) = nullptr;  // appends the part to saveStream (both passes)
  // Reads the part from saveStream into the detached state only: no report, no file, no kit call.
  // False (with saveStream.overflow set) when the data ran out.
  bool (*read)(SavePartState& state) = nullptr;
  void (*capture)(SavePartState& state) = nullptr;      // copies the running game's part into the state
  void (*apply)(const SavePartState& state) = nullptr;  // the part's share of loading into the game
};

// Part numbers in the order a save holds them; 2, 3, 6 and 7 are built into the set.
inline constexpr int kSavePartMap = 1;
inline constexpr int kSavePartPlayer = 4;
inline constexpr int kSavePartPictures = 5;

// Registers the owner of part 1, 4 or 5 (other numbers are ignored). An unregistered part writes and
// reads nothing; parts are always written in number order, whatever the order of registration.
void SavePartRegister(int part, const SavePartHooks& hooks);
void SavePartUnregister(int part);
bool SavePartRegistered(int part);
// The hooks registered for a part (empty when none).
SavePartHooks SavePartHooksOf(int part);
// The owner's apply of a part (nothing when the part has no owner).
void SavePartApply(int part, const SavePartState& state);

// One complete savable copy of a play: what a save file holds.
class GameStateSet {
 public:
  GameStateSet();
  GameStateSet(const GameStateSet& other);
  GameStateSet& operator=(const GameStateSet& other);

  // Writes every part in order into saveStream, then marks the set written (load result 1).
  bool WriteSave();
  // Reads every part in order from saveStream into this set. The result only says whether every part
  // read whole; the file reader judges the read by saveStream.overflow and the bytes left.
  bool ReadSave();
  // Copies the running game into this set; the replay block keeps what it had.
  void Capture();
  // Makes the detached state of every registered part that the set lacks. A fresh state is built
  // from the running game's settings (a new player takes the system state's shadow, a character the
  // basic settings): a set that another thread will write (the close writer) has them built here, on
  // the main thread, when it is marked, so that its writing reads nothing of the running game.
  void BuildParts();
  // Points the variables' system-state link at this set's own system state.
  void Link() { variables.gameSystem = &system; }

  Game_System system;
  Game_Variables variables;
  Game_Database variableDb;
  ReplayRecorder replay;
  // The input enables the set carries: all on in a fresh set, taken from the live input by a capture,
  // read from a file of version 141 or later. A load into the game restores them only when known
  // (older files leave the live enables as they are).
  SavedInputEnables inputEnables;
  bool inputEnablesKnown = false;
  // The random generator's state as the file held it; applied only when the set is loaded into the game.
  int32_t randomSeed = 0;

  // The detached states of parts 1, 4 and 5 (null until the owner registered).
  SavePartState* Part(int part);
  const SavePartState* Part(int part) const;

 private:
  std::unique_ptr<SavePartState> parts_[3];
};

// All enables on: what a fresh set carries.
SavedInputEnables SavedInputEnablesAllOn();
