/*
 * Keeps the player's trail, newest entry first: the record calls add to its front and set a mark,
 * and UpdateFollowers replays older entries, then clears the marks.
 */
#include "map/game_player.h"

#include "events/store/game_system.h"

Game_Player gamePlayer;

Game_Player::Game_Player() {
  graphicName.clear();
  isPlayer = 1;
  diagonalSlide = 1;
  pageOptions.assign(1, static_cast<uint8_t>(gameSystem.playerShadowNumber & 0xFF));
  loadedShadow = -1;
  stepped = 0;
  followers.resize(5);
  for (int k = 1; k <= 5; ++k) {
    Game_Character& f = followers[static_cast<size_t>(k - 1)];
    f.id = -2 - k;
    f.passThrough = 1;
    f.isFollower = 1;
  }
}

void Game_Player::RecordStep(int direction) {
  if (followersHold == 0) {
    stepHistory.insert(stepHistory.begin(), direction);
    if (stepHistory.size() > 100) stepHistory.pop_back();
  } else {
    heldStep = direction;
  }
  stepped = 1;
}

void Game_Player::RecordShift(int dx, int dy) {
  shifted = 0;
  // A frame without a shift adds no entry, so the followers pause with the player.
  if (dx == 0 && dy == 0) return;
  followerShifts.PushFront(dx, dy);
  shifted = 1;
}

void Game_Player::ResetFollowers() {
  for (Game_Character& f : followers) {
    f.x = x;
    f.y = y;
    f.realX = realX;
    f.realY = realY;
    f.pixelShiftX = pixelShiftX;
    f.pixelShiftY = pixelShiftY;
  }
  // Direction 0 makes no step, so followers wait until a real step reaches their index.
  stepHistory.assign(100, 0);
  followerShifts.Clear();
}

Game_Character* PlayerOrFollower(int who) {
  if (who == -2) return &gamePlayer;
  // Id -3 gives 0 and -7 gives 4; -8 gives 5, past the end, hence null.
  const int k = -3 - who;
  if (k >= 0 && k < static_cast<int>(gamePlayer.followers.size())) return &gamePlayer.followers[static_cast<size_t>(k)];
  return nullptr;
}
