#pragma once

#include <vector>

#include "data/common_event.h"

// The demo's save corner: an auto-start common event on the main runner that waits for a keyboard
// key, counts the keys in variable 2,000,020, saves slot 1 on S and loads slot 1 on L, and before
// each wait reads the play time of slots 1 to 3 out of their files into variables 2,000,021 to
// 2,000,023 (a save menu's line). It never ends, so it keeps the main runner after the start events.
void DemoSavesAdd(std::vector<Game_CommonEvent>& events);
