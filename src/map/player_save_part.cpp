// The player's part of a game-state set: the player, its five followers and their footsteps.
#include <algorithm>
#include <memory>

#include "data/save_stream.h"
#include "events/saves/game_state_set.h"
#include "map/game_player.h"

namespace {

// The saved block has this many followers, and ReadSave and Apply size the list to it.
constexpr int kFollowers = 5;

// The hooks below cast every state they are given to this type, so a state must come from Create
// or Clone.
struct PlayerPart : SavePartState {
  Game_Player player;
};

std::unique_ptr<SavePartState> Create() { return std::make_unique<PlayerPart>(); }

std::unique_ptr<SavePartState> Clone(const SavePartState& from) {
  auto copy = std::make_unique<PlayerPart>();
  copy->player = static_cast<const PlayerPart&>(from).player;
  return copy;
}

void Write(const SavePartState& state) { static_cast<const PlayerPart&>(state).player.WriteSave(); }
bool Read(SavePartState& state) { return static_cast<PlayerPart&>(state).player.ReadSave(); }
void Capture(SavePartState& state) { static_cast<PlayerPart&>(state).player = gamePlayer; }

// The live sprites stay with the live characters; the frame after a load rebuilds them anyway.
void Apply(const SavePartState& state) {
  // The pointers are taken before the assignment below overwrites them. With three live followers
  // the last two slots stay null.
  CharacterSprite* sprites[1 + kFollowers] = {gamePlayer.sprite};
  for (int k = 0; k < kFollowers && k < static_cast<int>(gamePlayer.followers.size()); ++k)
    sprites[k + 1] = gamePlayer.followers[static_cast<size_t>(k)].sprite;
  gamePlayer = static_cast<const PlayerPart&>(state).player;
  // The captured player may hold fewer than five followers, and the loop below indexes five.
  gamePlayer.followers.resize(kFollowers);
  gamePlayer.sprite = sprites[0];
  for (int k = 0; k < kFollowers; ++k) gamePlayer.followers[static_cast<size_t>(k)].sprite = sprites[k + 1];
}

}  // namespace

// The order of fields here is the format: ReadSave must take them back in the same order.
bool Game_Player::WriteSave() const {
  SaveStream& s = saveStream;
  Game_Character::WriteSave();
  s.WriteInt32(kFollowers);
  for (int k = 0; k < kFollowers; ++k) {
    if (k < static_cast<int>(followers.size())) followers[static_cast<size_t>(k)].WriteSave();
    else Game_Character().WriteSave();  // never met: every player is built and read with five
  }
  s.WriteByte(followersHold);
  s.WriteByte(stepped);
  s.WriteInt32(static_cast<int32_t>(stepHistory.size()));
  for (int v : stepHistory) s.WriteInt32(v);
  // Entry 0 is the newest shift, and ReadSave hands each pair back to Set under the same index.
  const size_t shifts = followerShifts.size();
  s.WriteInt32(static_cast<int32_t>(shifts));
  for (size_t i = 0; i < shifts; ++i) {
    s.WriteInt32(followerShifts.Dx(i));
    s.WriteInt32(followerShifts.Dy(i));
  }
  return true;
}

// Fills the state's own player, not gamePlayer, which changes in Apply. A false return leaves this
// object partly filled.
bool Game_Player::ReadSave() {
  SaveStream& s = saveStream;
  if (!Game_Character::ReadSave(false)) return false;
  int32_t count = 0;
  // Every character block takes more than four bytes: the count is checked against the data left.
  if (!s.ReadCount(count, 4)) return false;
  followers.resize(kFollowers);
  for (int k = 0; k < count; ++k) {
    if (k < kFollowers) {
      if (!followers[static_cast<size_t>(k)].ReadSave(false)) return false;
    } else {
      // Followers past the fifth are still read, so that the stream stands at followersHold
      // afterwards. A count of 7 reads two blocks into this throwaway.
      Game_Character dropped;
      if (!dropped.ReadSave(false)) return false;
    }
  }
  if (!s.ReadByte(followersHold) || !s.ReadByte(stepped)) return false;
  int32_t steps = 0;
  if (!s.ReadCount(steps, 4)) return false;
  stepHistory.assign(static_cast<size_t>(steps), 0);
  for (int& v : stepHistory) {
    int32_t x = 0;
    if (!s.ReadInt32(x)) return false;
    v = x;
  }
  // Data below version 138 is read without a shift list, and followerShifts keeps what it held.
  if (s.saveVersion >= 138) {
    int32_t shifts = 0;
    // Eight bytes is one entry: two 32-bit shifts.
    if (!s.ReadCount(shifts, 8)) return false;
    followerShifts.AssignZeros(static_cast<size_t>(shifts));
    for (int32_t i = 0; i < shifts; ++i) {
      int32_t dx = 0, dy = 0;
      if (!s.ReadInt32(dx) || !s.ReadInt32(dy)) return false;
      followerShifts.Set(static_cast<size_t>(i), dx, dy);
    }
  }
  return true;
}

void PlayerSavePartRegister() {
  SavePartHooks hooks;
  hooks.create = &Create;
  hooks.clone = &Clone;
  hooks.write = &Write;
  hooks.read = &Read;
  hooks.capture = &Capture;
  hooks.apply = &Apply;
  SavePartRegister(kSavePartPlayer, hooks);
}
