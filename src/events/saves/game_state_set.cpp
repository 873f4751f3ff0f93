/*
 * Builds, copies, reads and writes complete sets of save state, calling registered hooks for the
 * map, player and picture parts. Writing and reading pass through the shared saveStream in the
 * same order: map, system, variables, player, pictures, variable database, replay. Change one side
 * only together with the other, as each part starts where the previous one stopped. The variables
 * point at a system state, so code that replaces them must call Link afterwards.
 */
#include "events/saves/game_state_set.h"

#include <cstring>

#include "data/save_stream.h"

namespace {

SavePartHooks partHooks[3];

// Turns part numbers 1, 4 and 5 into 0, 1 and 2, the index shared by the hook table and each set's
// parts_. Other numbers give -1, which callers must check before indexing.
int Slot(int part) {
  switch (part) {
    case kSavePartMap: return 0;
    case kSavePartPlayer: return 1;
    case kSavePartPictures: return 2;
    default: return -1;
  }
}

// Hooks without a create function count as unregistered, so whoever gets a pointer here may call
// create unchecked; the other hooks still need their own null check.
const SavePartHooks* Hooks(int part) {
  const int slot = Slot(part);
  if (slot < 0 || !partHooks[slot].create) return nullptr;
  return &partHooks[slot];
}

}  // namespace

void SavePartRegister(int part, const SavePartHooks& hooks) {
  const int slot = Slot(part);
  if (slot >= 0) partHooks[slot] = hooks;
}

void SavePartUnregister(int part) {
  const int slot = Slot(part);
  if (slot >= 0) partHooks[slot] = SavePartHooks();
}

bool SavePartRegistered(int part) { return Hooks(part) != nullptr; }

SavePartHooks SavePartHooksOf(int part) {
  const SavePartHooks* hooks = Hooks(part);
  return hooks ? *hooks : SavePartHooks();
}

void SavePartApply(int part, const SavePartState& state) {
  const SavePartHooks* hooks = Hooks(part);
  if (hooks && hooks->apply) hooks->apply(state);
}

SavedInputEnables SavedInputEnablesAllOn() {
  SavedInputEnables all;
  // Sets every byte to 1, which suits one-byte flags; a four-byte int would come out as
  // 0x01010101.
  std::memset(&all, 1, sizeof all);
  return all;
}

GameStateSet::GameStateSet() : inputEnables(SavedInputEnablesAllOn()) {
  Link();
  system.loadResult = 0;
  variableDb.kind = 1;
}

// The parts are held by unique_ptr and cannot be copied member by member, so the assignment clones
// them.
GameStateSet::GameStateSet(const GameStateSet& other) { *this = other; }

GameStateSet& GameStateSet::operator=(const GameStateSet& other) {
  if (this == &other) return *this;
  system = other.system;
  variables = other.variables;
  variableDb = other.variableDb;
  replay = other.replay;
  inputEnables = other.inputEnables;
  inputEnablesKnown = other.inputEnablesKnown;
  randomSeed = other.randomSeed;
  for (int part : {kSavePartMap, kSavePartPlayer, kSavePartPictures}) {
    const SavePartHooks* hooks = Hooks(part);
    const SavePartState* from = other.Part(part);
    // A part that the source lacks, or that has no clone hook, becomes null here, dropping this
    // set's old state; the non-const Part then creates a fresh one on next use.
    parts_[Slot(part)] = hooks && from && hooks->clone ? hooks->clone(*from) : nullptr;
  }
  // Copying the variables copied the other set's link.
  Link();
  return *this;
}

SavePartState* GameStateSet::Part(int part) {
  const SavePartHooks* hooks = Hooks(part);
  if (!hooks) return nullptr;
  std::unique_ptr<SavePartState>& state = parts_[Slot(part)];
  // A set built before its owner registered gets the fresh state on first use.
  if (!state) state = hooks->create();
  return state.get();
}

// Unlike the non-const form, this creates nothing, so a registered part can still give null.
const SavePartState* GameStateSet::Part(int part) const {
  const int slot = Slot(part);
  return slot >= 0 && Hooks(part) ? parts_[slot].get() : nullptr;
}

void GameStateSet::BuildParts() {
  for (int part : {kSavePartMap, kSavePartPlayer, kSavePartPictures}) Part(part);
}

bool GameStateSet::WriteSave() {
  auto writePart = [this](int part) {
    const SavePartHooks* hooks = Hooks(part);
    SavePartState* state = Part(part);
    if (hooks && state && hooks->write) hooks->write(*state);
  };
  writePart(kSavePartMap);
  system.SaveStateRecord(inputEnables);
  variables.Save();
  writePart(kSavePartPlayer);
  writePart(kSavePartPictures);
  variableDb.DatabaseSaveVariable();
  ReplaySaveNone();
  system.loadResult = 1;
  return true;
}

bool GameStateSet::ReadSave() {
  bool whole = true;
  auto readPart = [this, &whole](int part) {
    const SavePartHooks* hooks = Hooks(part);
    if (!hooks || !hooks->read) return;
    // Reading starts from a fresh state, so nothing of an earlier one survives, even when the read
    // fails.
    parts_[Slot(part)] = hooks->create();
    if (!hooks->read(*parts_[Slot(part)])) whole = false;
  };
  SaveStream& s = saveStream;
  readPart(kSavePartMap);
  // The load stands left of && so that it runs even after an earlier part failed; the later loads
  // do the same.
  whole = system.LoadStateRecord(&inputEnables, &inputEnablesKnown) && whole;
  // The generator's state leads the variables' part; it is kept here and applied only on a load into
  // the running game.
  if (s.Remaining() >= 4 && !s.overflow) {
    // Peeks at four bytes, lowest first, without moving the position, so variables.Load starts at
    // the same place. Bytes 1, 2, 0, 0 give 513.
    const uint8_t* p = s.buffer.data() + s.position;
    randomSeed = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                      static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
  }
  whole = variables.Load(false) && whole;
  Link();
  readPart(kSavePartPlayer);
  readPart(kSavePartPictures);
  whole = variableDb.DatabaseLoadVariable() && whole;
  whole = replay.Load() && whole;
  return whole && !s.overflow;
}

// Copying the live variables brings along their link to the running game's system state, which the
// closing Link replaces with this set's own.
void GameStateSet::Capture() {
  variables = gameVariables;
  system = gameSystem;
  // The copy holds no handle of the running game's images (see LiveHandle).
  // The main runner is not part of a save; a set holds an idle one.
  system.mainRunner = Game_EventRunner();
  system.mainRunner.Init(true);
  for (int part : {kSavePartMap, kSavePartPlayer, kSavePartPictures}) {
    const SavePartHooks* hooks = Hooks(part);
    SavePartState* state = Part(part);
    if (hooks && state && hooks->capture) hooks->capture(*state);
  }
  variableDb = variableDatabase;
  inputEnables = SavedInputEnablesFromLive();
  inputEnablesKnown = true;
  Link();
}
