#pragma once

#include <cstdint>

// The game's one random generator (minimal-standard Park-Miller, multiplier 16807, modulus 2^31-1):
// every random number the game's events and characters draw comes from here, so that one stored
// seed reproduces a play.
//   mode 0: next number, 1 .. 2,000,000,000
//   mode 2: state := value; returns value
//   other : returns the state unchanged
// Whatever the mode, a result of 0 is replaced by the tick count, which also becomes the state.
int GameRandom(int mode, int value = 0);

// What GameRandom (1) would return now, without starting the generator or changing its state.
int GameRandomPeek();

// Millisecond tick count that seeds the generator (wraps like a 32-bit tick counter).
uint32_t GameRandomTickCount();
