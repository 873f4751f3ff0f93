#pragma once

#include <string>

#include "data/game_database.h"
#include "data/map_file.h"

// The demo's transitions. DemoTransitionsDatabase writes a rule image into Data/Picture/ and names it
// in the system database's transition images (type 11, row 0); false with a reason in error when the
// file cannot be written. DemoTransitionsAdd makes the door to the second map wipe the screen through
// the rule image.
bool DemoTransitionsDatabase(const std::string& dataFolder, Game_Database& sys, std::string* error);
void DemoTransitionsAdd(MapFileRecord& map);
