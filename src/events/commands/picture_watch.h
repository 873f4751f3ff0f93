#pragma once

#include <string>

// The test-play watch lines of the watched pictures in first..last for one picture operation ("New",
// "Move", "Delete", "Delay Reset" or "Effect"; the delay is shown for the first three).
void PictureWatchLines(int first, int last, const std::string& operation, int delay);
