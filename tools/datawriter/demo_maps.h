#pragma once

#include <string>

#include "data/game_database.h"
#include "data/map_file.h"

// The demo's second map and the ways between the two: a door on each map (a player-touch event that
// transfers to the other map and counts the doors passed in variable 2,000,031) and a walker
// on a custom route on the first map.
inline constexpr const char* kDemoSecondMapFile = "MapData/Second.mps";

// Writes the character sheets the demo map's events name (Data/CharaChip/villager.png, lamp.png).
bool DemoMapsWriteGraphics(const std::string& dataFolder, std::string* error);
// Adds the second map as row 1 of the system database's map type (type 0).
void DemoMapsRegister(Game_Database& sys);
// Adds the door and the walker to the first map.
void DemoMapsDecorateFirst(MapFileRecord& first);
// The second map, 20 x 15 tiles with its door back.
MapFileRecord DemoSecondMap();
