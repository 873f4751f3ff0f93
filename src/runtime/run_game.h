#pragma once

#include <string>
#include <vector>

#include "core/frame_hooks.h"
#include "core/start_settings.h"
#include "platform/system/kit_system.h"

// The program: start-up, the title point, the main loop and exit. Returns the process exit code:
// 0 after the player quit (the window closed or the game ended), 1 when start-up stopped with a
// message or a damaged data file ended the program.
int RunGame(int argc, char** argv);

// The end of the process, set by the program (KitProcessEnd): once a run is over and its files (the
// pending saves, Game.ini) are written, RunGame hands the process to it with the exit code, and
// everything the run holds is left to the system. Unset (a test that runs the game in this process),
// or when it returns, RunGame frees what the run holds, ends the kit and returns the code.
extern void (*programEndHook)(int code);

// Installs the hooks of the event system, the pictures, sound, screen effects, transitions, text and
// the map, and the exit watchdog's last writes (the queued saves, then Game.ini), as the program does
// before it runs the game.
void InstallGameSystems();


