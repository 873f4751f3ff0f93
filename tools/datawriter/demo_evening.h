#pragma once

#include <string>

#include "data/map_file.h"

// The lamplighter's corner of the first map. Spoken to, he lets the evening come (the screen's tone
// darkens), lights the lamp posts along the path one after another (each post turns to its lit page
// and a warm glow picture rises around its lantern), keeps the evening a while, and then puts the
// lamps out and brings back the tone the music box had set. Writes CharaChip/lamppost.png; false with
// a reason in error when it cannot be written.
bool DemoEveningAdd(const std::string& dataFolder, MapFileRecord& map, std::string* error);

// The variable that counts the lit posts (0 while they are out), and the glow picture of the first
// post; the others follow it.
inline constexpr int kDemoLampsLitVariable = 2000041;
inline constexpr int kDemoFirstGlowPicture = 11;
// The tiles of the posts, in the order they are lit.
inline constexpr int kDemoLampPosts[4][2] = {{2, 6}, {8, 6}, {13, 6}, {18, 8}};
