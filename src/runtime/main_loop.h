#pragma once

#include <cstdint>

#include "core/frame_hooks.h"

// The game loop of game state 1: frame pacing at the game's frame rate, frame skip, the present of
// the previous frame, input polling, one frame's update and drawing in the order of the data's
// editor version, the frame meter and the play-time clock.


// The frame-pacing fields of the scene.
struct FramePacing {
  bool drawThisFrame = false;
  float drawAccumulator = 1.0f;
  int lastFlipMillis = 0;
  int frameMillis = 16;
  int baseFrameMillis = 16;
  int tripleFrameMillis = 49;
  int frameHistory[3] = {16, 16, 16};
  int64_t lastFlipMicros = 0;
  bool presentPending = false;
  int lateFrames = 0;
  int lateness = 0;
  int originX = 0;  // the map's scroll in pixels, set every frame
  int originY = 0;
};


// The editor version the update order follows (231 or more: the newer order).
int FrameDataVersion();

// The game loop; returns when the window closes or the game state is no longer 1.
void MainLoopFrame(FramePacing& pacing);
// One frame of update and drawing.
void GameFrame(FramePacing& pacing);
// Counts a frame (when asked) and advances the play-time clock; returns the measured rate.
int FrameMeter(bool countFrame);
// Resets the frame meter (the next call starts its windows anew).
void FrameMeterReset();
// Clamps the level to 0..2 and sets the draw rate 1.0, 0.5 or 0.25, the level and the Game.ini value.

// Frame length in ms for a frame step: frameStep x 16.6, rounded.
int FrameMillisFor(int step);
