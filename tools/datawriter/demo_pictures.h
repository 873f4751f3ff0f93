#pragma once

#include <string>
#include <vector>

#include "data/common_event.h"

// The demo's pictures: writes a backdrop, a 2 x 2 sheet and a soft light into Data/Picture/ and adds
// a common event that shows them once (a backdrop fading in, one cell of the sheet turned and zoomed,
// and the light drawn additively). False with a reason in error when a file cannot be written.
bool DemoPicturesAdd(const std::string& dataFolder, std::vector<Game_CommonEvent>& events, std::string* error);
