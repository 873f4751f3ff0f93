#include "core/game_random.h"

#include <chrono>

namespace {
bool randomStarted = false;
uint32_t randomState = 0;

// The state that takes the place of 0. The tick count itself could be 0 (or land on the modulus'
// fixed point); 1 keeps the sequence alive instead of handing out 0 forever.
uint32_t StateInPlaceOfZero() {
  const uint32_t state = GameRandomTickCount() % 2147483647u;
  return state != 0 ? state : 1;
}
}  // namespace

uint32_t GameRandomTickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int GameRandom(int mode, int value) {
  if (!randomStarted) {
    randomStarted = true;
    randomState = GameRandomTickCount();
  }
  if (mode == 0) {
    uint64_t next = (static_cast<uint64_t>(randomState) * 16807u) % 2147483647u;
    while (next > 2000000000u) next = (next * 16807u) % 2147483647u;
    randomState = static_cast<uint32_t>(next);
  } else if (mode == 2) {
    randomState = static_cast<uint32_t>(value);
  }
  if (randomState == 0) randomState = StateInPlaceOfZero();
  return static_cast<int>(randomState);
}

int GameRandomPeek() {
  const uint32_t state = randomStarted ? randomState : GameRandomTickCount();
  return static_cast<int>(state != 0 ? state : StateInPlaceOfZero());
}
