#pragma once

#include <string>

#include "data/common_event.h"
#include "data/game_database.h"
#include "data/map_file.h"
#include "data/tileset.h"

// The demo's party with shadows, a panorama drifting behind an opening of the first map onto the sky
// and a fog over the maps. The art is drawn in code.
namespace demo_backdrops {

// The start event gives the hero and one follower their graphics and sets the fog.
void AddToStart(Game_CommonEvent& start);
// Writes the hero's and the follower's sheets, the shadow, the panorama and the fog; enters the
// shadow (system database type 9), the panorama and the fog (type 13) and the maps' panorama.
bool AddToDatabase(Game_Database& sys, const std::string& dataFolder, std::string* error);
// Cells empty on every layer block, so that the sky can open in the map: the first map's top-right
// corner shows the panorama. Returns the tileset for chaining.
TilesetRecord WithSky(TilesetRecord tileset);
void OpenSky(MapFileRecord& first);

}  // namespace demo_backdrops
