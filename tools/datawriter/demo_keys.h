#pragma once

#include <vector>

#include "data/common_event.h"

// The demo's key-configuration corner: a parallel common event that stops the player's walking,
// waits for a keyboard key, makes it the confirm key and names it in a message, then lets the player
// walk again. It runs once: it sets variable 2,000,002 (its condition) to 1, and the key code it read
// is in variable 2,000,010.
void DemoKeysAdd(std::vector<Game_CommonEvent>& events);
