#pragma once

#include <string>

// The one play-time error channel. With flushSaves it first writes the pending single-value saves;
// it appends the three lines to "Game_ErrorLog.txt" and the debug log, shows them over the game and
// waits for the confirm key or a left click, then returns. Callers pass an empty text for a line
// they do not need.
void ErrorReport(bool flushSaves, std::string line1, std::string line2, std::string line3);
