#pragma once

#include <cstdint>

// The game loop of game state 1: frame pacing at the game's frame rate, frame skip, the present of
// the previous frame, input polling, one frame's update and drawing in the order of the data's
// editor version, the frame meter and the play-time clock.

// The live values of the loop's clock. FrameMeter and SetFrameSkipLevel copy them into the system
// state (gameSystem) for saves; the rebuild after a loaded save takes the play time and the skip
// level back from it.
struct FrameClock {
  float drawRate = 1.0f;     // 1.0, 0.5 or 0.25 by skip level
  int skipLevel = 0;         // frame-skip level 0..2
  int measuredFps = 0;       // frames counted in the last two half-second windows
  int playTime = 0;          // whole seconds played
  int millisIntoSecond = 0;  // milliseconds into the current play-time second
  int frameCounter = 0;      // frames run, modulo 10,000,000
};
extern FrameClock frameClock;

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

// Each subsystem's part of a frame. The later subsystems install their functions here; a null entry
// is skipped, so the loop runs (and draws an empty screen) before they exist.
struct FrameCalls {
  // update
  int (*mapId)() = nullptr;              // the current map's id, -1 before the first transfer
  void (*performTransfer)() = nullptr;  // the pending map transfer
  void (*reloadTilesetGraphics)() = nullptr;
  void (*mapUpdate)() = nullptr;
  void (*playerUpdate)(bool secondHalf, bool firstHalf) = nullptr;
  void (*backgroundsUpdate)() = nullptr;  // panorama and fog
  void (*internetPoll)() = nullptr;
  void (*mainRunnerUpdate)() = nullptr;
  void (*parallelCommonEvents)() = nullptr;
  void (*choiceUpdate)() = nullptr;
  void (*messageUpdate)() = nullptr;
  void (*picturesUpdate)() = nullptr;
  void (*soundUpdate)() = nullptr;
  void (*transitionUpdate)() = nullptr;
  void (*effectsUpdate)() = nullptr;
  void (*flushSaves)() = nullptr;
  void (*rebuildAfterLoad)() = nullptr;  // the subsystems' part of the rebuild after a save was loaded
  void (*mapScroll)(int* x, int* y) = nullptr;  // the map's scroll in quarter pixels
  // input and function keys
  void (*inputPoll)() = nullptr;
  void (*functionKeys)() = nullptr;
  bool (*replayEnded)() = nullptr;  // a replay is playing and has ended (clears its marks)
  void (*closeWindows)() = nullptr;  // closes the message and choice windows
  void (*stopSounds)() = nullptr;    // stops MIDI and sound effects and releases every sound
  // drawing
  void (*effectStage)(int stage) = nullptr;  // screen effects: 0 target, 1 layer A, 2 layer B
  void (*toneDarken)() = nullptr;
  void (*drawMap)() = nullptr;
  void (*toneBrighten)() = nullptr;
  void (*drawPictures)(int layer) = nullptr;
  void (*drawMessage)() = nullptr;
  void (*drawChoice)() = nullptr;
  void (*drawFlash)() = nullptr;
  void (*drawTransition)() = nullptr;
  void (*drawTextEntry)() = nullptr;
  void (*drawOverlay)() = nullptr;
};
extern FrameCalls frameCalls;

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
void SetFrameSkipLevel(int level);

// Frame length in ms for a frame step: frameStep x 16.6, rounded.
int FrameMillisFor(int step);
