#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The test-play watch screens. They stop the game while they are open and wait for the author's keys
// themselves, reading the devices directly (no replay frame is recorded or played back, and the
// game's one-poll automatic input stays for the game). The key or click that leaves a screen is the
// screen's own: the game's next poll takes it as held since before, never as a new press.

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

// F7 in test play: every picture (with Shift or the middle button held at opening, only those under
// the mouse) with its place, size, source, opacity, angle, zoom and the events that showed and moved
// it, a page at a time; down, confirm or a click for the next page, up for the previous one, cancel,
// Ctrl or the right button to leave. The page is kept for the next opening unless the last page was
// left with confirm. Nothing outside test play.
void PictureWatchScreen();
// The block of text rows of one picture as the screen shows them (rows 1 to 3).
std::vector<std::string> PictureWatchRows(class Game_Picture& picture);
// The page the picture watch opens on next.
int PictureWatchRememberedPage();
