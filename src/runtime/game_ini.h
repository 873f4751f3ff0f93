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
// GameIniWrite in two halves: the write (false when it failed, nothing shown) and the write-error
// message box. The end of the program writes the file (GameIniStoreCurrent, below) before anything
// may cut the process short and shows the box only afterwards.
bool GameIniStore(int start, int frameSkip);
void GameIniReportWriteFailure();

// The text GameIniWrite writes, with its CR LF line ends.
std::string GameIniFormat(int start, int frameSkip);

// The copy of Game.ini for the exit watchdog. A close that comes in a frame outlasting the watchdog's
// grace (a command that runs for seconds) has the process ended from the watchdog's thread, and the
// end of the run, which writes Game.ini, never comes. So while a run is on, the main thread keeps the
// text the end would write published (Start=0, the running frame-skip level and the settings as they
// stand), and the watchdog's last writes put it in place, whole.
// Decision: published whenever a setting changes (SettingsChanged, core/start_settings.h), not once
// a frame: a setting changed in the very frame that the close cuts short is kept too, and a frame
// that changes nothing costs nothing. A change formats the file's few hundred bytes.
// The writes of the copy (the end's, a restart's and the watchdog's) go one at a time, each taking the
// copy as it stands when it begins: the later one never puts older settings in place than the one
// before it.

// Starts the publication for a run: installs the settings hook and publishes the text as it stands.
// GameIniPublishStop removes the hook and withdraws the copy, so that the watchdog writes no Game.ini:
// after the end's own write, or for an end that leaves the file as it is. The main thread only.
void GameIniPublishStart();
void GameIniPublishStop();
// Publishes the text as the end of the run would write it now. The main thread (the settings hook).
void GameIniPublish();
// The end's write of Game.ini and a restart's: publishes the text as it stands and replaces the file
// with it, after a write of the watchdog's under way. False when the write failed (nothing shown).
bool GameIniStoreCurrent();
// The watchdog's: replaces the file with the published copy, if there is one. It waits for a write
// under way (the main thread's, which puts the same settings or newer ones) a second at most, and
// leaves it to that write then.
void GameIniWriteAtClose();
