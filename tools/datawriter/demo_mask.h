#pragma once

#include <string>

#include "data/map_file.h"

// The demo's seer: writes a round mask image and a night-sky picture into Data/Picture/ and puts the
// seer on the map. Talking to her shows the sky through a spotlight that circles the screen while the
// map's hue (filter layer A, under the pictures) turns half a turn and back. False with a reason in
// error when a file cannot be written.
bool DemoMaskAdd(const std::string& dataFolder, MapFileRecord& map, std::string* error);
