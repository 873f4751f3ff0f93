#pragma once

#include <vector>

#include "data/common_event.h"

// The demo's file corner: a parallel common event that waits for a keyboard key; E writes the
// variable database's party type to "Export/Party.csv" and reads it back, P saves the screen as
// "Shot.png" in the game folder; each then says in a message what it wrote. Keys pressed while the key
// keeper chooses a new confirm key are hers and do nothing here.
void DemoFilesAdd(std::vector<Game_CommonEvent>& events);
