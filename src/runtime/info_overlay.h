#pragma once

#include <cstdint>
#include <string>

// The information overlay, once per drawn frame after the game's own drawing: it counts the frames
// drawn per second (system value 32), keeps the window title (the game's caption, or a line of
// frame rates and timings as the information mode says), and shows the clock of a playing replay.
void InfoOverlayDraw();
// Forgets the counters (tests).
void InfoOverlayReset();

// The caption title: Game.dat text 12 (or the default template) with "<TITLE>", "<TITLE_PLUS>" and
// "<SOFT>" filled in; a title template set by the game replaces it whole.
std::string InfoCaptionTitle();
// The longest update time as the test-play title shows it: "31.0ms" and its bar of marks.
std::string InfoUpdateTimeText(int64_t micros);
// The replay clock "hh:mm:ss" of a count of played frames at 60 a second.
std::string InfoReplayClockText(int playedFrames);

// The running event chain as the debug page shows it: "<Ev%d ｺﾓﾝ%d %d行>" for the main runner and
// the last child of each runner, joined by " -> "; "" when the main runner runs nothing.
std::string InfoRunningEventsText();
