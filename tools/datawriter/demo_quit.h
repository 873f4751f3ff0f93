#pragma once

#include <vector>

#include "data/common_event.h"

// The way out of the demo. Esc pressed on the map (no message open, no event running) asks
// "Quit the demo?" with two rows, "Play on" (the first, also what cancel picks) and "Quit", which ends
// the game with the game-end command. Two common events: a parallel one that watches for Esc and
// raises the request in variable 2,000,071, and one on the main runner that asks, so that the
// player stands still while it does.
void DemoQuitAdd(std::vector<Game_CommonEvent>& events);

inline constexpr int kDemoQuitRequestVariable = 2000071;
