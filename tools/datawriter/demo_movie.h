#pragma once

#include <string>
#include <vector>

#include "data/common_event.h"

// The demo's movie, made in code: a lantern whose flame flickers through two seconds, with a soft
// chime on every second, written as Data/Picture/lantern_loop.ogv (the name makes it loop). A common
// event shows it once, as picture 9 in the bottom-right corner, where it plays and sounds on and on.
// False with a reason in error when the file cannot be made or written.
bool DemoMovieAdd(const std::string& dataFolder, std::vector<Game_CommonEvent>& events, std::string* error);
