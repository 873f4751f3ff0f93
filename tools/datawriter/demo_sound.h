#pragma once

#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/game_database.h"
#include "data/map_file.h"

// The demo's sounds, made in code: a looping Ogg melody with loop tags, a MIDI waltz, rain as the
// background sound and two sound effects, written below the data folder; a common event that starts
// the music and the rain. False with a reason in error when a file cannot be written.
bool DemoSoundAdd(const std::string& dataFolder, std::vector<Game_CommonEvent>& events, std::string* error);

// The music box's tile, in front of the brick wall, a step up and right of the player's start.
inline constexpr int kDemoMusicBoxX = 10;
inline constexpr int kDemoMusicBoxY = 6;

// The sound corner: a music box on the map. The player faces it and presses confirm: it chimes,
// flashes and cross-fades between the melody and the waltz (variable 2,000,012 holds the song
// playing), with a dusk tone while the waltz plays. Confirm pressed anywhere else leaves the music
// alone. Writes its graphic below the data folder; false with a reason when that fails.
bool DemoSoundAddMusicBox(const std::string& dataFolder, MapFileRecord& map, std::string* error);

// The day's tone, the one the screen has outside the evening: red, green and blue percents in three
// variables from this one on. The sound start sets full daylight, the music box its dusk, and the
// lamplighter's evening brings it back when the lamps go out.
inline constexpr int kDemoDayToneVariable = 2000016;

// System-database types 1 to 3 (BGM, BGS, SE) with the demo's rows and the 10 spare rows.
void DemoSoundTypes(Game_Database& systemDb);
