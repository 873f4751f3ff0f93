#pragma once

#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/event_command.h"
#include "data/game_database.h"

// The demo's pictures: writes a backdrop, a 2 x 2 sheet and a soft light into Data/Picture/ and adds
// a common event that shows them once (a backdrop fading in over 60 frames, one cell of the sheet
// turned and zoomed, the light drawn additively and the key line at the foot of the screen; it also
// raises the message window clear of the key line), and a parallel common event that moves the cell
// back and forth while it turns. False with a reason in error when a file cannot be
// written.
bool DemoPicturesAdd(const std::string& dataFolder, std::vector<Game_CommonEvent>& events, std::string* error);

// The key line's picture, and the command that shows it (over the given frames) naming the keys that
// work now, the confirm key among them.
inline constexpr int kDemoKeyLinePicture = 5;
EventCommand DemoKeyLineShow(int frames);

// The text colours of the system database (type 12: red, green and blue of each colour), so that
// texts are drawn in white, black and a warm yellow.
void DemoTextColours(Game_Database& systemDatabase);
