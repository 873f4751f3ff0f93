#pragma once

#include <string>

#include "data/map_file.h"
#include "data/tileset.h"

// The demo's tileset, drawn in code: a base image of 8 x 2 chips of 32 pixels and a water autotile of
// three frames, and the tiles of both demo maps that use them.
namespace demo_tiles {

// Chip numbers of the base image (the tile id of chip c is c).
enum Chip {
  kGrass = 0,
  kStone = 1,    // the first map's border: blocks every way
  kWall = 2,     // a brick wall: blocks, and is drawn by rows among the characters (priority 1)
  kTable = 3,    // drawn by rows among the characters (priority 1); blocks
  kCounter = 4,  // like the table, and the player can talk across it
  kFloor = 5,
  kSand = 6,
  kFlowers = 7,  // a transparent overlay for layer 1
  kWallFoot = 8, // the wall's foot: blocks
};

// Autotile number 2 (the first autotile image): water, which blocks.
inline constexpr int kWater = 2;

bool WriteGraphics(const std::string& dataFolder, std::string* error);
TilesetRecord Tileset();
// The pond, the wall row, the table and counter rows and the flower beds of the first map; tiles are
// placed around the events and the player's walk to the door (row 7 east of the start).
void DecorateFirst(MapFileRecord& map);
// The second map's floor and its tables; the map loops both ways (its map row in the system database).
void DecorateSecond(MapFileRecord& map);

}  // namespace demo_tiles
