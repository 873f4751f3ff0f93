#pragma once

#include <string>
#include <vector>

#include "platform/system/kit_system.h"

// What start-up read from "Game.ini", the command line and the machine, kept for the whole run. The
// shell writes these; the game logic only reads them (system values and strings).

// Settings read from Game.ini; soft mode, window mode and sound mode are the globals of
// core/globals.h.
extern std::string proxyHost;
extern std::string proxyPort;
extern int screenShotFlag;             // the screenshot key is allowed
extern int f12ResetFlag;               // F12 may reset the game
extern int displayNumber;              // 0 the display under the mouse, n display n
extern int oldDirectXUse;              // 1 asks for the older graphics back end
extern int clipboardUse;               // the clipboard may be used
extern int mainTextToClipboard;        // message texts are copied to the clipboard
extern int selectedTextToClipboardF2;  // F2 copies the selected text
extern int gameIniFrameSkip;           // the frame-skip level read at start-up and kept by SetFrameSkipLevel

// These settings, soft, window and sound mode and the running frame-skip level (frameClock) are what
// Game.ini keeps. Whatever changes one of them while the game runs calls SettingsChanged right after:
// the program keeps a copy of the file's text for the exit watchdog, which writes it when a close
// cuts a frame short (runtime/game_ini.h). The hook is the program's, installed while a run is on.
extern void (*settingsChangedHook)();
void SettingsChanged();

extern std::string systemLanguageName;   // the English name of the process locale's language
extern std::vector<std::string> preloadedArchives;
extern std::vector<std::string> privateFonts;
extern int startOptions;                  // bit 0: "Game_PosErrorStop.txt" lies in the game folder (test play)
extern int drawFilterMode;                // Game.dat setting byte 18 at the title point
extern int runInBackground;               // Game.dat setting byte 19 at the title point
extern std::string startClipboardText;    // the clipboard's text when the game started
extern int windowMaximised;               // 1 while the window is maximised
extern KitRect startMonitorRect;          // the display under the mouse at start (no display number set)
