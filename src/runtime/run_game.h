#pragma once

#include <string>
#include <vector>

#include "platform/kit_system.h"

// The program: start-up, the title point, the main loop and exit. Returns the process exit code:
// 0 after the player quit (the window closed or the game ended), 1 when start-up stopped with a
// message or a damaged data file ended the program.
int RunGame(int argc, char** argv);

// What the title point rebuilds of the later subsystems. They install their functions here; a null
// entry is skipped.
struct TitlePointCalls {
  void (*resetScreenBuffers)() = nullptr;    // transition buffers, picture list with images, mask
  void (*resetSound)() = nullptr;            // stop and delete every sound, a fresh sound manager
  void (*resetReplay)() = nullptr;           // a fresh recorder, or the replay's first seed
  void (*selectFonts)() = nullptr;           // default fonts and the icon list
  void (*resetGameObjects)() = nullptr;      // fresh variables, system state, player, map, pictures, input
  void (*loadTilesets)() = nullptr;          // the current map's tileset list
  void (*preprocessCommonEvents)() = nullptr;
  void (*startMainRunner)() = nullptr;
  void (*clearImages)() = nullptr;           // the image caches (the kit's images are deleted anyway)
  bool (*loadMidiLibrary)(int deviceSetting) = nullptr;  // loads the MIDI player and opens its device
  void (*exitRelease)() = nullptr;           // at exit: internet request, sounds, MIDI list
};
extern TitlePointCalls titlePointCalls;

extern std::string systemLanguageName;   // the English name of the process locale's language
extern std::vector<std::string> preloadedArchives;
extern std::vector<std::string> privateFonts;
extern int startOptions;                  // bit 0: "Game_PosErrorStop.txt" lies in the game folder (test play)
extern int drawFilterMode;                // Game.dat setting byte 18 at the title point
extern int runInBackground;               // Game.dat setting byte 19 at the title point
extern std::string startClipboardText;    // the clipboard's text when the game started
extern int windowMaximised;               // 1 while the window is maximised
extern KitRect startMonitorRect;          // the display under the mouse at start (no display number set)
