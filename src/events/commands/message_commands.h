#pragma once

#include <map>
#include <string>

// Variable-call ids (absolute) whose writes are logged in test play, switched by the debug-text
// command (the watched pictures are the picture subsystem's pictureWatchNumbers).
extern std::map<int, int> valueWatchIds;

// Writes the value-watch line of a write to a watched id (absolute) into the debug log.
void ValueWatchLine(int id, const std::string& value);
