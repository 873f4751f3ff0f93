#pragma once

#include <string>

#include "data/map_file.h"

// The demo's key-configuration corner: the key keeper, a person beside the path west of the start.
// Spoken to, she says what she can do and asks: "Choose a new key" shows what to press and waits for
// a keyboard key, makes it the confirm key and names it (the code read is in variable 2,000,010, and
// variable 2,000,002 counts the changes); a key the demo already uses she refuses, saying what it
// does, and asks again; "Put Z back" makes Z the confirm key again; "Leave it" (or cancel) changes
// nothing. Enter and Space confirm whatever key was chosen, so the way back is never lost.
void DemoKeysAddKeeper(MapFileRecord& map);

// 1 while the key keeper is choosing a new key, from the row that asks to her answer: the keys
// pressed then are hers, and the corners that read keys of their own leave them alone.
inline constexpr int kDemoKeeperChoosingVariable = 2000013;

// The key keeper's tile.
inline constexpr int kDemoKeeperX = 6;
inline constexpr int kDemoKeeperY = 6;

// The sign that names every key a player uses, at tile (5, 5); it must be the map's first event
// (id 0). Writes its graphic below the data folder; false with a reason when that fails.
bool DemoKeysAddSign(const std::string& dataFolder, MapFileRecord& map, std::string* error);
