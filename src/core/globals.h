#pragma once

#include <string>

// Process-wide settings of the runtime frame. Start-up fills them; every subsystem reads them.
// Other subsystems keep their own globals next to their own code.

extern int programVersion;  // the program's own version: major x 100 + minor / 10
extern int screenWidth;   // game screen width in pixels, already multiplied by screenScale
extern int screenHeight;  // game screen height in pixels, already multiplied by screenScale
extern int screenScale;   // 2 for a 320 x 240 game shown at double size, else 1
extern int tileSize;      // 16, 32, 40 or 48
extern int frameStep;     // game frames advanced per drawn frame, at least 1
extern int testPlay;      // 1 in test play
extern int softMode;      // "SoftModeFlag" of Game.ini
extern int windowMode;    // "WindowModeFlag" of Game.ini; nonzero while windowed
extern int soundMode;     // "SEandBGM": 0 none, 1 sound effects only, 2 BGM and BGS only, 3 all
extern std::string dataFolder;  // "Data/" or the name given after "-f"
extern std::string dataPath;    // prefix every loader puts before a game file name
extern std::string gameFolder;  // the folder the program runs in; file work returns to it
extern int uiLanguage;          // 0 Japanese, 1 English
extern int charSetIndex;        // index into localeNames, from Game.dat
extern const char* const localeNames[10];
extern int defaultFilterMode;  // kit filter mode for normal drawing, from Game.dat
extern int midiEnabled;
extern int debugWindowOpen;
extern std::string debugLogText;  // the debug window's log, in the game's code page
extern int debugLogChanged;

// Where the event system is now: the map event and the common event whose command runs (-1 none)
// and that command's index. The error report names them in the debug log.
extern int currentMapEventId;
extern int currentCommonEventId;
extern int currentCommandIndex;
