#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The test-play watch screens. They stop the game while they are open and wait for the author's keys
// themselves, reading the devices directly (no replay frame is recorded or played back, and the
// game's one-poll automatic input stays for the game).

// One line of the variable listing: the page it is on, its place and its text; header lines are drawn
// in yellow, the others in white.
struct ListingLine {
  int page = 0;
  int x = 0, y = 0;
  std::string text;
  bool header = false;
};
// The listing of the variable store and the system values and strings, with the names the system
// database gives them, laid out in columns 320 pixels apart and rows 10 apart on pages of the screen's
// width. first and last of each page (entries before it, entries up to its end) feed the page bar.
struct VariableListing {
  std::vector<ListingLine> lines;
  std::vector<int> pageEnds;  // entries drawn up to the end of each page
  int total = 0;              // entries of the whole listing
};
VariableListing VariableListingLayout();

// F9 in test play: the listing, page by page; confirm or a click turns the page, held it turns one a
// poll after half a second. resetOffset starts at the left edge. Nothing outside test play.
void VariableListingScreen(bool resetOffset);
