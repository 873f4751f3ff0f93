#pragma once

// The two screen captures that pictures can show: kind 1 the map screen ("<MAP_SCREENSHOT>", taken
// in the first drawn frame and kept), kind 2 the whole screen ("<SCREENSHOT>", taken again when a
// show asks). They live in the system state's capture fields, index 0 the map capture and 1 the
// screen capture in every one of them (the marks are never saved, so one order serves all).

// Kind 1 or 2: captures the current draw target when that kind has no image yet, or when it was
// asked and not yet captured in this frame; 1 when a new capture was made. Kind 99 re-creates both
// images from their soft images (after the graphics device was restored); 0.
int CaptureScreen(int kind);
// The image of a kind (1 map, 2 screen), -1 when none was made.
int CaptureImage(int kind);
// Asks for a new capture of the kind at its next CaptureScreen.
void CaptureRequest(int kind);
