#pragma once

#include <map>
#include <string>

// Test-play watches switched by the debug-text command: picture numbers whose commands are logged
// (read by the picture subsystem) and variable-call ids (absolute) whose writes are logged.
extern std::map<int, int> pictureWatchNumbers;
extern std::map<int, int> valueWatchIds;

// Writes the value-watch line of a write to a watched id (absolute) into the debug log.
void ValueWatchLine(int id, const std::string& value);
