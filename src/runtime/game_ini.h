#pragma once

#include <string>

#include "core/start_settings.h"

// "Game.ini": the player's own settings of the game. It lies in the game folder (the folder pyrel is
// started from, which holds the game's data) and is rewritten whole from its template.


// The path of the file: the game folder followed by "Game.ini".
std::string GameIniPath();

struct GameIniValues {
  int start = 0;  // 1 when the previous start never finished
  int softMode = 0;
  int windowMode = 1;
  int soundMode = 3;
  int frameSkip = 0;
};

// Reads Game.ini (a missing file gives all defaults), sets the globals above and returns the five
// values the start-up decides with.
GameIniValues GameIniRead();

// Parses the text of a Game.ini file into the values and the globals above.
GameIniValues GameIniParse(std::string text);

// Rewrites the whole file with the given start value and frame-skip level and the current settings.
// On failure shows the write-error message box and returns false.
bool GameIniWrite(int start, int frameSkip);
// GameIniWrite in two halves, for the end of the program, which writes the file before anything may
// cut the process short and shows the box only afterwards: the write (false when it failed, nothing
// shown) and the write-error message box.
bool GameIniStore(int start, int frameSkip);
void GameIniReportWriteFailure();

// The text GameIniWrite writes, with its CR LF line ends.
std::string GameIniFormat(int start, int frameSkip);
