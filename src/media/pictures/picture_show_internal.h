#pragma once

#include <string>

class Game_Picture;

// Shared by the show variants.

// A colour percent as the stored offset: (percent - 100) x 2.55, truncated.
int PictureColourOffset(int percent);
// Parses "<CUT/X" x1 "-" x2 "/Y" y1 "-" y2 ">" name into the cut rectangle and the name after it.
// False when a separator is missing or out of order. Numbers saturate.
bool ParseCutTag(const std::string& text, int& cx, int& cw, int& cy, int& ch, std::string& rest);
// The window source of a show in window mode: a window image cut 3 x 3, or a shape from its tag;
// false (reported) ends the show with the picture erased.
bool PictureWindowSource(Game_Picture& p, int argX, int argY, const std::string& name);
