#pragma once

#include <cstdint>
#include <string>

class Game_System;

// System values (variable-call id 9,000,000 + n) and system strings (9,900,000 + n): the runtime's own
// settings and live state, read and written by the game's ordinary variable commands. Unlisted
// numbers read -1 (values) or "" (strings) and ignore writes; read-only entries ignore writes; limits
// are applied by clamping. Nothing here reports an error.
//
// The forms without a Game_System act on the global one; the store of a cached save passes its own
// copy. Effects outside Game_System (window, mouse, clipboard, fonts, the internet request, clock
// settings) always act on the running program; sound-volume and scroll writes and the backdrop
// reload requests act only for the global Game_System.
int SystemValueGet(int n);
void SystemValueSet(int n, int value);
int SystemValueGet(int n, Game_System* system);  // a null system reads 0
void SystemValueSet(int n, int value, Game_System* system);
std::string SystemStringGet(int n);
void SystemStringSet(int n, const std::string& value);
std::string SystemStringGet(int n, const Game_System* system);  // a null system reads ""
void SystemStringSet(int n, const std::string& value, Game_System* system);

// Process-wide settings behind values 75, 83 and 120 and strings 51 and 57. They survive returns to
// the title point and are not saved.
struct SystemValueGlobals {
  int clockUniversal = 0;      // value 75: the clock values use universal time
  int clockOffsetSeconds = 0;  // value 83: seconds added to the clock
  int titleReturnKind = 0;     // value 120: 0 none, 1 reset key, 2 command
  std::string keptText;        // string 51
  std::string clipboardText;   // string 57: the text the game last wrote
  bool clipboardAsked = false;    // the player was asked once in this run
  bool clipboardRefused = false;  // the player said no: refused for the rest of the run
};
extern SystemValueGlobals systemValueGlobals;

// The window work that values 69, 70, 137 and 138 do, shared with the function keys.
// The mouse pointer shown as the system state says while the window is active, else always.
void MouseFollowsSetting(const Game_System& s);
// Sets the player's confinement switch (0/1; -1 keeps it) and applies both switches to the window;
// the title is rebuilt.
void ApplyMouseConfinement(int mode);
// The window scale in percent, bounded by the usable area of the window's display.
void SetWindowMagnification(int value);
// 0 a framed window (of the last scale), 1 a maximised window without frame, 2 full screen.
void SetScreenMode(const Game_System& s, int value);
int ScreenModeValue();

// The calendar clock in seconds since 1970 (UTC). Tests install a fixed clock; null is the system's.
extern int64_t (*systemClockSeconds)();

// What the scroll values need of the current map. The map subsystem installs the two functions;
// without them (no map) the scroll reads 0 and writes are dropped.
struct SystemMapView {
  int width = 0, height = 0;  // tiles; 0 when no map is loaded
  bool loopX = false, loopY = false;
  int scrollX = 0, scrollY = 0;  // quarter pixels
};
extern bool (*systemMapView)(SystemMapView* out);
extern void (*systemMapSetScroll)(int quarterX, int quarterY);
// The scroll value in pixels that value 104 (vertical: 105) reads, and the quarter-pixel scroll a
// write of `pixels` stores; T is the tile size. Both answer 0 for a map of width or height 0.
int ScrollValueRead(const SystemMapView& map, bool vertical, int T);
int ScrollValueWrite(const SystemMapView& map, bool vertical, int T, int pixels);

// A graphic file name as strings 10 - 15 store it: every encoded backslash becomes "/", then runs of
// "/" become one.
std::string CleanGraphicName(std::string name);
