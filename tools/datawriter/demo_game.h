#pragma once

#include <string>

// Writes the demo game's data into folder: Data/BasicData/Game.dat, CommonEvent.dat, the three
// databases, TileSetData.dat, and the one map the system database names. False with a reason in
// error when a file cannot be written.
bool DemoGameWrite(const std::string& folder, std::string* error);

// The demo's map file, relative to the data folder.
inline constexpr const char* kDemoMapFile = "MapData/Demo.mps";
