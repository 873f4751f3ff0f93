#pragma once

#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/game_database.h"
#include "data/map_file.h"

// The demo's talking guide: icons "icon001.png" to "icon004.png" in BasicData/, the window images of
// the message and choice windows, text colours up to the ruby colour 13, a common event "Talk" with
// several pages of coloured text with icons and ruby and the question "Shall I show you around?"
// (three answers, each with its own reply, kept in variable 2,000,030, which changes the greeting
// next time), and the guide on the map who calls it when the player presses confirm in front of it.
inline constexpr int kDemoTalkVariable = 2000030;

// Writes the icons and window images below the data folder; false with a reason when one fails.
bool DemoTalkImages(const std::string& dataFolder, std::string* error);
// Window images (type 10) and the text colours (type 12) of the system database.
void DemoTalkDatabase(Game_Database& systemDatabase);
// Adds the "Talk" common event; returns its number.
int DemoTalkAdd(std::vector<Game_CommonEvent>& events);
// The message window draws only its text and key-wait cursor: a parallel common event puts a framed
// backdrop (a window picture of System/message_frame.png, cut into 3 x 3 cells) behind every message
// while one is open, so that the text reads over the map. Called after DemoTalkImages.
void DemoTalkAddMessageFrame(std::vector<Game_CommonEvent>& events);
inline constexpr int kDemoMessageFramePicture = 30;
// Adds the guide to the map, facing up next to the player's start.
void DemoTalkAddGuide(MapFileRecord& map, int talkCommonEvent);
