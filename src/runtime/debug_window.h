#pragma once

#include <string>

// The debug window of test play: a small window beside the main one that shows the end of the
// debug log (debugLogText) and has a button that saves the whole log to "DebugLog.txt".

// Creates and shows the window beside the main window and starts an empty log.
void DebugWindowOpen();
// Destroys the window; debugWindowOpen becomes 0.
void DebugWindowClose();
// Shows the last 2,000 bytes of the log in the window when it is open; always clears debugLogChanged.
void DebugWindowRefresh();
// Writes the log to "DebugLog.txt" in the game folder (CR LF line ends), opens it in the desktop's
// viewer and reports the save through ErrorReport.
void DebugLogSave();

// The kit window number of the debug window, or -1.
int DebugWindowHandle();
// The text the window shows now (UTF-8, backslash codes already turned into display text).
const std::string& DebugWindowShownText();
// The save button's area in window pixels, for clicks.
void DebugWindowButtonRect(int* x, int* y, int* width, int* height);
