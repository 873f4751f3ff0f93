#pragma once

#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/game_database.h"

// The demo's sounds, made in code: a looping Ogg melody with loop tags, a MIDI waltz, rain as the
// background sound and two sound effects, written below the data folder; a common event that starts
// the music and the rain, and a parallel one that chimes and cross-fades between the melody and the
// waltz at each press of the confirm key, with a flash and a dusk tone for the waltz. False with a reason in error when a file cannot be written.
bool DemoSoundAdd(const std::string& dataFolder, std::vector<Game_CommonEvent>& events, std::string* error);
// System-database types 1 to 3 (BGM, BGS, SE) with the demo's rows and the 10 spare rows.
void DemoSoundTypes(Game_Database& systemDb);
