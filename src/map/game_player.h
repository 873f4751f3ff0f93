#pragma once

#include <utility>
#include <vector>

#include "map/game_character.h"

// The character the player steers, with its five followers (ids -3 to -7) that replay its recorded
// steps and pixel shifts. Its update, input, start checks, camera and save block belong to the
// player's own code; this part is what the other characters need of it.
class Game_Player : public Game_Character {
 public:
  Game_Player();

  // Called by every step the player makes: the direction goes to the front of the step history (or
  // into heldStep while the followers hold), and `stepped` is set.
  void RecordStep(int direction);
  // Records the pixel shift of a frame for the followers.
  void RecordShift(int dx, int dy);
  // Gathers every follower on the player and starts their footsteps afresh (100 empty steps).
  void ResetFollowers();

  // One frame: the movement half (input steps and the confirm button) and the rest (motion, followers,
  // scroll, loop wrap, own route, touches). Newer data call the halves apart, older data together.
  void Update(bool movement, bool rest);
  // Places the player (half tiles) and centres the scroll on it.
  void MoveTo(int x, int y);
  void CentreScrollOn(int x, int y);
  // A step that checks the touch events of the place ahead first, so they start even when blocked.
  void TouchStep(int dir, bool face);
  // The start checks; flags are indexed by trigger (0 confirm, 1 auto, 2 parallel, 3 player touch,
  // 4 event touch). True when an event was asked to start.
  bool CheckStartHere(const bool flags[5]);
  bool CheckStartFront(const bool flags[5]);
  bool CheckTouchAt(int x, int y, int dir);
  void UpdateFollowers();
  // The pixel shift follower k (1 to 5) replays this frame: the entry k x max(1, 3 x spacing) back in
  // the history, or the newest one while the followers hold; (0, 0) when there is none.
  std::pair<int, int> FollowerShift(size_t k) const;
  // After a recorded shift: the oldest entry goes once the history is longer than 18 x spacing (the
  // whole history is kept while the followers hold).
  void TrimShifts();

  // The save block: the player's character block, the follower count and blocks, the hold mark, the
  // stepped mark, the step history and the shift lists (the last from save version 138).
  bool WriteSave() const;
  // Reads the block (no graphics are loaded into the running game). Exactly five followers are kept:
  // extra blocks are read and dropped, missing ones stay as they were. False when the data ran out.
  bool ReadSave();

  uint8_t movedByInput = 0;
  uint8_t followersHold = 0;
  int heldStep = 0;
  std::vector<Game_Character> followers;
};

extern Game_Player gamePlayer;

// Installs the player's frame into the frame's hook table and its part of saves.
void PlayerInstall();
// Registers the player as the owner of its part of every game-state set.
void PlayerSavePartRegister();

// The player (-2) or follower k (-3 - k, k 0 to 4); null for other ids.
Game_Character* PlayerOrFollower(int who);
